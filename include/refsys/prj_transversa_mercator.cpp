// "Transverse_Mercator": the ellipsoidal transverse Mercator with free central meridian, origin latitude,
// scale factor and false origin, by the series of USGS Professional Paper 1395 (forward to the sixth power
// of the longitude difference, inverse through the footpoint latitude). Within 3 degrees of the central
// meridian the series stay within about a millimetre of the exact projection; the error grows away from it.
#include <cstdio>

#include "refsys/prj_comu.h"

namespace {

const PARAMETRE_PER_DEFECTE kParametres[] = {
    {"lambda_0", 0}, {"fi_0", 0}, {"c_tissot", 1}, {"fals_est", 0}, {"fals_nord", 0}};
const uint32_t kN = sizeof kParametres / sizeof *kParametres;
enum { LAMBDA0, FI0, K0, FE, FN };
enum { M0, E1 }; // E1 .. E1 + 3: e1 and its powers

int NParametres(void) { return (int)kN; }
const char *NomParametre(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametres, kN, defecte, i); }

char *TextParametres(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    snprintf(text, size, "lambda_0: %.3f, fi_0: %.3f, c_tissot: %.7f\nfals est: %.2f, fals nord: %.2f\n",
             ValorParametreOZero(sr, LAMBDA0) * RADIANS_A_GRAUS, ValorParametreOZero(sr, FI0) * RADIANS_A_GRAUS,
             ValorParametreOZero(sr, K0), ValorParametreOZero(sr, FE), ValorParametreOZero(sr, FN));
    return text;
}

// The longitude difference is taken in (-pi, pi], so that points across the antimeridian from the central
// meridian project; beyond 90 degrees from the central meridian the series mean nothing: result 1.
int Directa(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double k0 = ParametrePrj(sr, K0), phi = in->y;
    double d = AjustaLongitud(in->x - ParametrePrj(sr, LAMBDA0));
    double M = CalculaArcMeridia(ell, phi);
    out->z = in->z;
    if (EsQuasiMigPi(phi) || EsQuasiMigPi(-phi)) {
        out->x = ParametrePrj(sr, FE);
        out->y = k0 * (M - k[M0]) + ParametrePrj(sr, FN);
        return 0;
    }
    double c = std::cos(phi), tn = std::tan(phi);
    double T = tn * tn, C = ell.e2prima * c * c, A = d * c, N = RadiCurvaturaPrimerVertical(ell, phi);
    double A2 = A * A, A3 = A2 * A, A4 = A2 * A2, A5 = A4 * A, A6 = A4 * A2;
    out->x = k0 * N * (A + (1 - T + C) * A3 / 6 + (5 - 18 * T + T * T + 72 * C - 58 * ell.e2prima) * A5 / 120) +
             ParametrePrj(sr, FE);
    out->y = k0 * (M - k[M0] +
                   N * tn * (A2 / 2 + (5 - T + 9 * C + 4 * C * C) * A4 / 24 +
                             (61 - 58 * T + T * T + 600 * C - 330 * ell.e2prima) * A6 / 720)) +
             ParametrePrj(sr, FN);
    return std::fabs(d) > MIG_PI_SR ? 1 : 0;
}

// A northing beyond a pole has no point, and the series mean nothing beyond 90 degrees from the central
// meridian: there the series' values come with result 1.
int Inversa(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double k0 = ParametrePrj(sr, K0), lambda0 = ParametrePrj(sr, LAMBDA0);
    double xp = in->x - ParametrePrj(sr, FE), yp = in->y - ParametrePrj(sr, FN);
    double mu = (k[M0] + yp / k0) / (ell.a * (1 - ell.e2 / 4 - 3 * ell.e4 / 64 - 5 * ell.e6 / 256));
    double phi1 = LatitudPeuDeMeridia(k + E1, mu);
    out->z = in->z;
    if (SonIgualsTolDouble(phi1, MIG_PI_SR) || SonIgualsTolDouble(phi1, -MIG_PI_SR)) {
        out->x = lambda0;
        out->y = phi1;
        return 0;
    }
    double s = std::sin(phi1), c = std::cos(phi1), t = std::tan(phi1);
    double N1 = RadiCurvaturaPrimerVertical(ell, phi1);
    double T1 = t * t, C1 = ell.e2prima * c * c;
    double R1 = ell.a * (1 - ell.e2) / std::pow(1 - ell.e2 * s * s, 1.5);
    double D = N1 == 0 ? xp : xp / (N1 * k0);
    double D2 = D * D, D3 = D2 * D, D4 = D2 * D2, D5 = D4 * D, D6 = D4 * D2;
    double ep2 = ell.e2prima;
    out->y = phi1 - (N1 * t / R1) * (D2 / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 * C1 - 9 * ep2) * D4 / 24 +
                                     (61 + 90 * T1 + 298 * C1 + 45 * T1 * T1 - 252 * ep2 - 3 * C1 * C1) * D6 / 720);
    out->x = lambda0 + (D - (1 + 2 * T1 + C1) * D3 / 6 +
                        (5 - 2 * C1 + 28 * T1 - 3 * C1 * C1 + 8 * ep2 + 24 * T1 * T1) * D5 / 120) /
                           c;
    return std::fabs(mu) > MIG_PI_SR || !(std::fabs(out->x - lambda0) <= MIG_PI_SR) ? 1 : 0;
}

} // namespace

int PreparaProjeccioTransversaMercator(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kN) || !ComprovaModelProjeccio(sr, MODEL_PRJ_ELLIPSOIDE)) return 1;
    const uint32_t angles[] = {LAMBDA0, FI0};
    ParametresARadians(sr, angles, 2);
    double *k = CreaDerivatsProjeccio(sr, 5);
    if (!k) return 1;
    k[M0] = CalculaArcMeridia(sr->Ellipsoide, ParametrePrj(sr, FI0));
    CalculaPotenciesE1(sr->Ellipsoide, k + E1);
    sr->Projeccio.Directa = Directa;
    sr->Projeccio.Inversa = Inversa;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupTransversaMercator = {"Transverse_Mercator", NParametres, NomParametre,
                                                        TextParametres, PreparaProjeccioTransversaMercator};
