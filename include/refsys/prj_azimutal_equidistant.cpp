// "Azimuthal_Equidistant": the azimuthal equidistant projection on the sphere (USGS Professional Paper
// 1395), with polar forward formulas when the centre is at a pole and the general formula elsewhere; one
// inverse for every aspect.
#include <cstdio>

#include "refsys/prj_comu.h"

namespace {

const PARAMETRE_PER_DEFECTE kParametres[] = {{"lambda_0", 0}, {"fi_1", 90}, {"fals_est", 0}, {"fals_nord", 0}};
const uint32_t kN = sizeof kParametres / sizeof *kParametres;
enum { LAMBDA0, FI1, FE, FN };
enum { SIN1, COS1 };

int NParametres(void) { return (int)kN; }
const char *NomParametre(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametres, kN, defecte, i); }

char *TextParametres(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    snprintf(text, size, "lambda_0: %.3f\nfi_1=%.3f\nfals est: %.2f, fals nord: %.2f\n",
             ValorParametreOZero(sr, LAMBDA0) * RADIANS_A_GRAUS, ValorParametreOZero(sr, FI1) * RADIANS_A_GRAUS,
             ValorParametreOZero(sr, FE), ValorParametreOZero(sr, FN));
    return text;
}

int DirectaNord(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a, d = in->x - ParametrePrj(sr, LAMBDA0);
    double rho = R * (MIG_PI_SR - in->y);
    out->x = rho * std::sin(d) + ParametrePrj(sr, FE);
    out->y = -rho * std::cos(d) + ParametrePrj(sr, FN);
    out->z = in->z;
    return 0;
}

int DirectaSud(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a, d = in->x - ParametrePrj(sr, LAMBDA0);
    double rho = R * (MIG_PI_SR + in->y);
    out->x = rho * std::sin(d) + ParametrePrj(sr, FE);
    out->y = rho * std::cos(d) + ParametrePrj(sr, FN);
    out->z = in->z;
    return 0;
}

int DirectaObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    double R = sr->Ellipsoide.a, d = in->x - ParametrePrj(sr, LAMBDA0), phi = in->y;
    double sp = std::sin(phi), cp = std::cos(phi), cd = std::cos(d);
    double g = k[SIN1] * sp + k[COS1] * cp * cd;
    out->z = in->z;
    if (g >= 1) {
        out->x = ParametrePrj(sr, FE);
        out->y = ParametrePrj(sr, FN);
        return 0;
    }
    if (g <= -1) {
        out->x = ParametrePrj(sr, FE) + PI_SR * R;
        out->y = ParametrePrj(sr, FN);
        return 0;
    }
    // c = acos g and k = c / sin c, with sin c taken as the length of the direction vector and c as the arc
    // tangent of it and g: the same values, but precise next to the antipode, where acos g and sin c lose
    // their digits.
    double X = cp * std::sin(d), Y = k[COS1] * sp - k[SIN1] * cp * cd;
    double sc = std::hypot(X, Y);
    if (sc == 0) {
        out->x = ParametrePrj(sr, FE) + (g > 0 ? 0 : PI_SR * R);
        out->y = ParametrePrj(sr, FN);
        return 0;
    }
    double kk = std::atan2(sc, g) / sc;
    out->x = R * kk * X + ParametrePrj(sr, FE);
    out->y = R * kk * Y + ParametrePrj(sr, FN);
    return 0;
}

// A map point farther than half the circumference from the centre lies beyond the antipode: its formula
// values come with result 1.
int Inversa(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    double R = sr->Ellipsoide.a, lambda0 = ParametrePrj(sr, LAMBDA0);
    double xp = in->x - ParametrePrj(sr, FE), yp = in->y - ParametrePrj(sr, FN);
    double rho = std::sqrt(xp * xp + yp * yp);
    out->z = in->z;
    if (EsZeroTol(rho)) {
        out->x = lambda0;
        out->y = ParametrePrj(sr, FI1);
        return 0;
    }
    double c = rho / R, sc = std::sin(c), cc = std::cos(c);
    // phi = asin(cos c sin phi1 + y' sin c cos phi1 / rho), evaluated as the arc tangent of the sine and
    // cosine of phi, which keeps its precision near the poles.
    double sx = xp * sc, sy = rho * k[COS1] * cc - yp * k[SIN1] * sc;
    out->y = std::atan2(rho * cc * k[SIN1] + yp * sc * k[COS1], std::hypot(sx, sy));
    out->x = lambda0 + std::atan2(sx, sy);
    return c > PI_SR * (1 + 1e-12) ? 1 : 0;
}

} // namespace

int PreparaProjeccioAzimutalEquidistant(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kN) || !ComprovaModelProjeccio(sr, MODEL_PRJ_ESFERA)) return 1;
    const uint32_t angles[] = {LAMBDA0, FI1};
    ParametresARadians(sr, angles, 2);
    double *k = CreaDerivatsProjeccio(sr, 2);
    if (!k) return 1;
    double phi1 = ParametrePrj(sr, FI1);
    k[SIN1] = std::sin(phi1);
    k[COS1] = std::cos(phi1);
    if (EsQuasiMigPi(phi1)) sr->Projeccio.Directa = DirectaControlada<DirectaNord>;
    else if (EsQuasiMigPi(-phi1)) sr->Projeccio.Directa = DirectaControlada<DirectaSud>;
    else sr->Projeccio.Directa = DirectaControlada<DirectaObliqua>;
    sr->Projeccio.Inversa = InversaControlada<Inversa>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupAzimutalEquidistant = {"Azimuthal_Equidistant", NParametres, NomParametre,
                                                         TextParametres, PreparaProjeccioAzimutalEquidistant};
