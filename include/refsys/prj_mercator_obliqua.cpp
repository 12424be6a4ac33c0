// "Oblique_Mercator": the ellipsoidal Hotine oblique Mercator defined by a centre and the azimuth of the
// central line there, in the azimuth form of USGS Professional Paper 1395. u is measured from where the
// central line crosses the equator of the conformal sphere, and the rectified grid is rotated back by the
// azimuth.

#include "refsys/prj_comu.h"

namespace {

const PARAMETRE_PER_DEFECTE kParametresPrjMercatorObliqua[] = {{"fi_0", 0}, {"lambda_c", 0}, {"azimuth_c", 0},
                                             {"k_0", 0},  {"fals_est", 0}, {"fals_nord", 0}};
const uint32_t kNPrjMercatorObliqua = sizeof kParametresPrjMercatorObliqua / sizeof *kParametresPrjMercatorObliqua;
enum { FI0_PRJ_MERCATOR_OBLIQUA, LAMBDAC, AZIMUT, K0_PRJ_MERCATOR_OBLIQUA, FE_PRJ_MERCATOR_OBLIQUA, FN_PRJ_MERCATOR_OBLIQUA };
enum { CA_PRJ_MERCATOR_OBLIQUA, CB, CE, GAMMA0, LAMBDA0_PRJ_MERCATOR_OBLIQUA };

int NParametresPrjMercatorObliqua(void) { return (int)kNPrjMercatorObliqua; }
const char *NomParametrePrjMercatorObliqua(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjMercatorObliqua, kNPrjMercatorObliqua, defecte, i); }

char *TextParametresPrjMercatorObliqua(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    static const PECA_TEXT_PRJ peces[] = {
        {"fi_0: ", FI0_PRJ_MERCATOR_OBLIQUA, true, 3},
        {", lambda_c: ", LAMBDAC, true, 3},
        {", azimuth_c: ", AZIMUT, true, 3},
        {", k_0: ", K0_PRJ_MERCATOR_OBLIQUA, false, 3},
        {"\nfals est: ", FE_PRJ_MERCATOR_OBLIQUA, false, 2},
        {", fals nord: ", FN_PRJ_MERCATOR_OBLIQUA, false, 2}};
    return TextParametresPrj(sr, text, size, peces);
}

int DirectaPrjMercatorObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double A = k[CA_PRJ_MERCATOR_OBLIQUA], B = k[CB], E = k[CE], g0 = k[GAMMA0], lambda0 = k[LAMBDA0_PRJ_MERCATOR_OBLIQUA];
    double phi = in->y, e = ell.e;
    out->z = in->z;
    double es = e * std::sin(phi);
    double t = std::tan(PI_SR / 4 - phi / 2) / std::pow((1 - es) / (1 + es), e / 2);
    double Q = E / std::pow(t, B);
    if (EsZeroTol(Q)) return 1;
    double S = (Q - 1 / Q) / 2, T = (Q + 1 / Q) / 2;
    // The difference from lambda0 in [-pi, pi]: a point across the antimeridian from it is on the near side.
    double d = ReduceixDiferenciaLongitud(in->x - lambda0);
    double dl = B * d;
    double V = std::sin(dl);
    double U = (-V * std::cos(g0) + S * std::sin(g0)) / T;
    if (SonIgualsTolFloat(U, 1)) return 1;
    double u, v;
    if (EsQuasiMigPi(phi)) {
        u = A * phi / B;
        v = (A / B) * std::log(std::tan(PI_SR / 4 - g0 / 2));
    } else if (EsQuasiMigPi(-phi)) {
        u = A * phi / B;
        v = (A / B) * std::log(std::tan(PI_SR / 4 + g0 / 2));
    } else {
        v = A * std::log((1 - U) / (1 + U)) / (2 * B);
        // The arc tangent of two arguments needs no case of its own where the cosine vanishes, 90 degrees
        // from lambda0 on the conformal sphere: a substitute there (A B d as published, or A d) is off by
        // up to tens of kilometres within the band of the tolerance.
        u = A * std::atan2(S * std::cos(g0) + V * std::sin(g0), std::cos(dl)) / B;
    }
    double alpha = ParametrePrj(sr, AZIMUT), ca = std::cos(alpha), sa = std::sin(alpha);
    out->x = v * ca + u * sa + ParametrePrj(sr, FE_PRJ_MERCATOR_OBLIQUA);
    out->y = u * ca - v * sa + ParametrePrj(sr, FN_PRJ_MERCATOR_OBLIQUA);
    return 0;
}

int InversaPrjMercatorObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double A = k[CA_PRJ_MERCATOR_OBLIQUA], B = k[CB], E = k[CE], g0 = k[GAMMA0], lambda0 = k[LAMBDA0_PRJ_MERCATOR_OBLIQUA];
    double alpha = ParametrePrj(sr, AZIMUT), ca = std::cos(alpha), sa = std::sin(alpha);
    double xp = in->x - ParametrePrj(sr, FE_PRJ_MERCATOR_OBLIQUA), yp = in->y - ParametrePrj(sr, FN_PRJ_MERCATOR_OBLIQUA);
    out->z = in->z;
    if (A == 0) return 1; // scale factor 0: every point maps to the false origin, none comes back
    double v = xp * ca - yp * sa, u = yp * ca + xp * sa;
    double Q = std::exp(-B * v / A);
    double S = (Q - 1 / Q) / 2, T = (Q + 1 / Q) / 2;
    double V = std::sin(B * u / A);
    double U = (V * std::cos(g0) + S * std::sin(g0)) / T;
    if (SonIgualsTolFloat(U, 1)) {
        out->x = lambda0;
        out->y = MIG_PI_SR;
        return 0;
    }
    double t = std::pow(E / std::sqrt((1 + U) / (1 - U)), 1 / B);
    double chi = MIG_PI_SR - 2 * std::atan(t);
    out->y = LatitudGeodesicaDeConforme(ell, chi);
    out->x = lambda0 - std::atan2(S * std::cos(g0) - V * std::sin(g0), std::cos(B * u / A)) / B;
    return 0;
}

} // namespace

int PreparaProjeccioMercatorObliqua(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kNPrjMercatorObliqua) || !ComprovaModelProjeccio(sr, MODEL_PRJ_ELLIPSOIDE)) return 1;
    const uint32_t angles[] = {FI0_PRJ_MERCATOR_OBLIQUA, LAMBDAC, AZIMUT};
    ParametresARadians(sr, angles, 3);
    double *k = CreaDerivatsProjeccio(sr, 5);
    if (!k) return 1;
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    double phi0 = ParametrePrj(sr, FI0_PRJ_MERCATOR_OBLIQUA), s0 = std::sin(phi0), c0 = std::cos(phi0), e = ell.e, e2 = ell.e2;
    double B = std::sqrt(1 + e2 * c0 * c0 * c0 * c0 / (1 - e2));
    double w = 1 - e2 * s0 * s0;
    if (EsZeroTol(B) || EsZeroTol(w)) return 1;
    double A = ell.a * B * ParametrePrj(sr, K0_PRJ_MERCATOR_OBLIQUA) * std::sqrt(1 - e2) / w;
    double t0 = std::tan(PI_SR / 4 - phi0 / 2) / std::pow((1 - e * s0) / (1 + e * s0), e / 2);
    double D = B * std::sqrt(1 - e2) / (c0 * std::sqrt(w));
    if (D * D < 1) D = 1;
    double F = phi0 > 0 ? D + std::sqrt(D * D - 1) : D - std::sqrt(D * D - 1);
    double E = F * std::pow(t0, B);
    double g0 = std::asin(std::sin(ParametrePrj(sr, AZIMUT)) / D);
    double lambdac = ParametrePrj(sr, LAMBDAC), lambda0;
    if (SonIgualsTolFloat(g0, MIG_PI_SR)) lambda0 = lambdac;
    else {
        double G = (F - 1 / F) / 2;
        double x = G * std::tan(g0);
        LimitaSimetric(x, 1);
        lambda0 = lambdac - std::asin(x) / B;
    }
    k[CA_PRJ_MERCATOR_OBLIQUA] = A;
    k[CB] = B;
    k[CE] = E;
    k[GAMMA0] = g0;
    k[LAMBDA0_PRJ_MERCATOR_OBLIQUA] = lambda0;
    sr->Projeccio.Directa = DirectaControlada<DirectaPrjMercatorObliqua>;
    sr->Projeccio.Inversa = InversaControlada<InversaPrjMercatorObliqua>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupMercatorObliqua = {"Oblique_Mercator", NParametresPrjMercatorObliqua, NomParametrePrjMercatorObliqua, TextParametresPrjMercatorObliqua,
                                                     PreparaProjeccioMercatorObliqua};
