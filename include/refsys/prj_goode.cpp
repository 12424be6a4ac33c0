// "Goode_Homolosine": Goode's interrupted homolosine on the sphere, twelve fixed lobes, sinusoidal between
// the parallels of 40 degrees 44 minutes 11.8 seconds and homolographic (Mollweide) beyond them. The lobe
// table is constant; a longitude equal to a split belongs to the western lobe.
#include <cstdio>

#include "refsys/prj_comu.h"

namespace {

const double kPhiB = 0.710987989993;
const double kTall40 = -0.698131700798;  // -40 degrees
const double kTall100 = -1.74532925199;  // -100 degrees
const double kTall20 = -0.349065850399;  // -20 degrees
const double kTall80 = 1.3962634016;     // 80 degrees
const double kCx = 0.900316316158;
const double kCy = 1.4142135623731;
const double kDy = 0.0528035274542;

struct LOBUL_GOODE {
    bool Homolografic;
    double MinLong, MaxLong; // degrees
    double Central;          // degrees
};

const LOBUL_GOODE kLobuls[12] = {
    {true, -180, -40, -100}, {false, -180, -40, -100}, {true, -40, 180, 30},    {false, -40, 180, 30},
    {false, -180, -100, -160}, {false, -100, -20, -60}, {true, -180, -100, -160}, {true, -100, -20, -60},
    {false, -20, 80, 20},     {false, 80, 180, 140},   {true, -20, 80, 20},      {true, 80, 180, 140},
};

// The lobe of a point: latitude-like and longitude-like values compared with the thresholds scaled by r
// (1 for radians, R for map coordinates).
int Lobul(double y, double x, double r)
{
    if (y >= 0) {
        bool oest = x <= kTall40 * r;
        if (y >= kPhiB * r) return oest ? 0 : 2;
        return oest ? 1 : 3;
    }
    int i;
    if (x <= kTall100 * r) i = 0;
    else if (x <= kTall20 * r) i = 1;
    else if (x <= kTall80 * r) i = 2;
    else i = 3;
    static const int kSinusoidals[4] = {4, 5, 8, 9};
    static const int kHomolografics[4] = {6, 7, 10, 11};
    return y >= -kPhiB * r ? kSinusoidals[i] : kHomolografics[i];
}

const PARAMETRE_PER_DEFECTE kParametres[] = {{"interrup", 1}};
const uint32_t kN = sizeof kParametres / sizeof *kParametres;

int NParametres(void) { return (int)kN; }
const char *NomParametre(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametres, kN, defecte, i); }

char *TextParametres(const SISTEMA_REFERENCIA *, char *text, size_t size)
{
    if (text && size) text[0] = '\0';
    return text;
}

int Directa(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a, lambda = in->x, phi = in->y;
    const LOBUL_GOODE &l = kLobuls[Lobul(phi, lambda, 1)];
    double li = l.Central * GRAUS_A_RADIANS;
    if (!l.Homolografic) {
        out->x = R * AjustaLongitud(lambda - li) * std::cos(phi) + R * li;
        out->y = R * phi;
    } else {
        double theta = phi, k = PI_SR * std::sin(phi);
        for (int i = 0; i < 31; i++) {
            double d = -(theta + std::sin(theta) - k) / (1 + std::cos(theta));
            theta += d;
            if (std::fabs(d) < 1e-10) break;
        }
        theta /= 2;
        out->x = kCx * R * AjustaLongitud(lambda - li) * std::cos(theta) + R * li;
        out->y = R * (kCy * std::sin(theta) - kDy * SigneUnitari(phi));
    }
    out->z = in->z;
    return 0;
}

int Inversa(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a, x = in->x, y = in->y;
    int i = Lobul(y, x, R);
    const LOBUL_GOODE &l = kLobuls[i];
    double li = l.Central * GRAUS_A_RADIANS;
    double xp = x - R * li;
    double lambda, phi;
    int r = 0;
    if (!l.Homolografic) {
        phi = y / R;
        if (phi > MIG_PI_SR) phi = MIG_PI_SR, r = 1;
        else if (phi < -MIG_PI_SR) phi = -MIG_PI_SR, r = 1;
        if (std::fabs(std::fabs(phi) - MIG_PI_SR) <= 1e-10) lambda = li;
        else lambda = AjustaLongitud(xp / (R * std::cos(phi)) + li);
    } else {
        double w = (y + kDy * R * SigneUnitari(y)) / (kCy * R);
        if (w > 1) w = 1, r = 1;
        else if (w < -1) w = -1, r = 1;
        double theta = std::asin(w);
        lambda = xp / (kCx * R * std::cos(theta)) + li;
        if (lambda < -PI_SR) lambda = -PI_SR, r = 1;
        double w2 = (2 * theta + std::sin(2 * theta)) / PI_SR;
        if (w2 > 1) w2 = 1, r = 1;
        else if (w2 < -1) w2 = -1, r = 1;
        phi = std::asin(w2);
    }
    if (phi > MIG_PI_SR) phi = MIG_PI_SR;
    else if (phi < -MIG_PI_SR) phi = -MIG_PI_SR;
    if (lambda > PI_SR) lambda = PI_SR;
    else if (lambda < -PI_SR) lambda = -PI_SR;
    double graus = lambda * RADIANS_A_GRAUS;
    if (graus < l.MinLong - 1e-9 || graus > l.MaxLong + 1e-9) r = 1;
    out->x = lambda;
    out->y = phi;
    out->z = in->z;
    return r;
}

} // namespace

int PreparaProjeccioGoode(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kN) || !ComprovaModelProjeccio(sr, MODEL_PRJ_ESFERA)) return 1;
    CreaDerivatsProjeccio(sr, 0);
    sr->Projeccio.Directa = Directa;
    sr->Projeccio.Inversa = Inversa;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupGoode = {"Goode_Homolosine", NParametres, NomParametre, TextParametres,
                                           PreparaProjeccioGoode};
