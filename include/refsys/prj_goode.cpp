// "Goode_Homolosine": Goode's interrupted homolosine on the sphere, twelve fixed lobes, sinusoidal between
// the parallels of 40 degrees 44 minutes 11.8 seconds and homolographic (Mollweide) beyond them. The lobe
// table is constant; a longitude equal to a split belongs to the western lobe.

#include "refsys/prj_comu.h"

namespace {

// The parallel of 40 degrees 44 minutes 11.8 seconds and the split meridians, exact in radians: a
// longitude given exactly on a split (as degrees turned into radians) must compare equal to it, which a
// rounded constant breaks.
const double kPhiB = (40 + 44 / 60.0 + 11.8 / 3600.0) * GRAUS_A_RADIANS;
const double kTall40 = -40 * GRAUS_A_RADIANS;
const double kTall100 = -100 * GRAUS_A_RADIANS;
const double kTall20 = -20 * GRAUS_A_RADIANS;
const double kTall80 = 80 * GRAUS_A_RADIANS;
// Mollweide's constants 2 sqrt 2 / pi and sqrt 2.
const double kCx = 2 * std::sqrt(2.0) / PI_SR;
const double kCy = std::sqrt(2.0);

// Mollweide's auxiliary angle theta of a latitude: 2 theta + sin 2 theta = pi sin phi, by Newton steps on
// 2 theta, at most 31.
double AngleAuxiliar(double phi)
{
    double theta = phi, k = PI_SR * std::sin(phi);
    for (int i = 0; i < 31; i++) {
        double d = -(theta + std::sin(theta) - k) / (1 + std::cos(theta));
        theta += d;
        if (std::fabs(d) < 1e-10) break;
    }
    return theta / 2;
}

// The homolographic lobes' northing offset (over R): Mollweide's northing of the boundary parallel less the
// sinusoidal one, so that the bands meet there (0.0528035274542 rounded). Found at its first use: as a
// constant, every program ran the steps and the sines as it started.
double DesplacamentGoode()
{
    static const double dy = kCy * std::sin(AngleAuxiliar(kPhiB)) - kPhiB;
    return dy;
}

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

const PARAMETRE_PER_DEFECTE kParametresPrjGoode[] = {{"interrup", 1}};
const uint32_t kNPrjGoode = sizeof kParametresPrjGoode / sizeof *kParametresPrjGoode;

int NParametresPrjGoode(void) { return (int)kNPrjGoode; }
const char *NomParametrePrjGoode(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjGoode, kNPrjGoode, defecte, i); }

int DirectaPrjGoode(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    // A longitude beyond half a turn is the same meridian within it; -180 degrees stays in the western lobes.
    double R = sr->Ellipsoide.a, lambda = ReduceixDiferenciaLongitud(in->x), phi = in->y;
    const LOBUL_GOODE &l = kLobuls[Lobul(phi, lambda, 1)];
    double li = l.Central * GRAUS_A_RADIANS;
    if (!l.Homolografic) {
        out->x = R * AjustaLongitud(lambda - li) * std::cos(phi) + R * li;
        out->y = R * phi;
    } else {
        double theta = AngleAuxiliar(phi);
        out->x = kCx * R * AjustaLongitud(lambda - li) * std::cos(theta) + R * li;
        out->y = R * (kCy * std::sin(theta) - DesplacamentGoode() * SigneUnitari(phi));
    }
    out->z = in->z;
    return 0;
}

int InversaPrjGoode(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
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
        if (LimitaSimetric(phi, MIG_PI_SR)) r = 1;
        if (std::fabs(std::fabs(phi) - MIG_PI_SR) <= 1e-10) lambda = li;
        // No turn is taken off here: every lobe lies within [-pi, pi], and 180 degrees (where a turn would
        // give -180) is the edge of the eastern lobes.
        else lambda = xp / (R * std::cos(phi)) + li;
    } else {
        double w = (y + DesplacamentGoode() * R * SigneUnitari(y)) / (kCy * R);
        if (LimitaSimetric(w, 1)) r = 1;
        double theta = std::asin(w);
        lambda = xp / (kCx * R * std::cos(theta)) + li;
        if (lambda < -PI_SR) lambda = -PI_SR, r = 1;
        double w2 = (2 * theta + std::sin(2 * theta)) / PI_SR;
        if (LimitaSimetric(w2, 1)) r = 1;
        phi = std::asin(w2);
    }
    LimitaSimetric(phi, MIG_PI_SR);
    LimitaSimetric(lambda, PI_SR);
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
    if (!TeParametres(sr, kNPrjGoode) || !ComprovaModelProjeccio(sr, MODEL_PRJ_ESFERA)) return 1;
    CreaDerivatsProjeccio(sr, 0);
    sr->Projeccio.Directa = DirectaControlada<DirectaPrjGoode>;
    sr->Projeccio.Inversa = InversaControlada<InversaPrjGoode>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupGoode = {"Goode_Homolosine", NParametresPrjGoode, NomParametrePrjGoode, TextParametresBuit,
                                           PreparaProjeccioGoode};
