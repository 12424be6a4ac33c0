// "Transverse_Mercator": the ellipsoidal transverse Mercator with free central meridian, origin latitude,
// scale factor and false origin, by the series of USGS Professional Paper 1395 (forward to the sixth power
// of the longitude difference, inverse through the footpoint latitude and refined on the forward). Within
// 3 degrees of the central meridian the series stay within about a millimetre of the exact projection; the
// error grows away from it.

#include "refsys/prj_comu.h"

namespace {

const PARAMETRE_PER_DEFECTE kParametresPrjTransversaMercator[] = {
    {"lambda_0", 0}, {"fi_0", 0}, {"c_tissot", 1}, {"fals_est", 0}, {"fals_nord", 0}};
const uint32_t kNPrjTransversaMercator = sizeof kParametresPrjTransversaMercator / sizeof *kParametresPrjTransversaMercator;
enum { LAMBDA0_PRJ_TRANSVERSA_MERCATOR, FI0_PRJ_TRANSVERSA_MERCATOR, K0_PRJ_TRANSVERSA_MERCATOR, FE_PRJ_TRANSVERSA_MERCATOR, FN_PRJ_TRANSVERSA_MERCATOR };
enum { M0, E1_PRJ_TRANSVERSA_MERCATOR }; // E1_PRJ_TRANSVERSA_MERCATOR .. E1_PRJ_TRANSVERSA_MERCATOR + 3: e1 and its powers

int NParametresPrjTransversaMercator(void) { return (int)kNPrjTransversaMercator; }
const char *NomParametrePrjTransversaMercator(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjTransversaMercator, kNPrjTransversaMercator, defecte, i); }

char *TextParametresPrjTransversaMercator(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    static const PECA_TEXT_PRJ peces[] = {
        {"lambda_0: ", LAMBDA0_PRJ_TRANSVERSA_MERCATOR, true, 3},
        {", fi_0: ", FI0_PRJ_TRANSVERSA_MERCATOR, true, 3},
        {", c_tissot: ", K0_PRJ_TRANSVERSA_MERCATOR, false, 7},
        {"\nfals est: ", FE_PRJ_TRANSVERSA_MERCATOR, false, 2},
        {", fals nord: ", FN_PRJ_TRANSVERSA_MERCATOR, false, 2}};
    return TextParametresPrj(sr, text, size, peces);
}

// The forward series at the longitude difference d and the latitude phi, without the false origin; with
// the derivatives of x and y by d, and the estimate of the series' error in metres, when asked.
void Serie(const SISTEMA_REFERENCIA *sr, double d, double phi, double *x, double *y, double *dx_dd = nullptr,
           double *dy_dd = nullptr, double *error = nullptr)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    double k0 = ParametrePrj(sr, K0_PRJ_TRANSVERSA_MERCATOR), ep2 = ell.e2prima;
    double c = std::cos(phi), tn = std::tan(phi);
    double T = tn * tn, C = ep2 * c * c, A = d * c, N = RadiCurvaturaPrimerVertical(ell, phi);
    double A2 = A * A, A3 = A2 * A, A4 = A2 * A2, A5 = A4 * A, A6 = A4 * A2;
    double cx3 = 1 - T + C, cx5 = 5 - 18 * T + T * T + 72 * C - 58 * ep2;
    double cy4 = 5 - T + 9 * C + 4 * C * C, cy6 = 61 - 58 * T + T * T + 600 * C - 330 * ep2;
    *x = k0 * N * (A + cx3 * A3 / 6 + cx5 * A5 / 120);
    *y = k0 * (CalculaArcMeridia(ell, phi) - DerivatsPrj(sr)[M0] + N * tn * (A2 / 2 + cy4 * A4 / 24 + cy6 * A6 / 720));
    if (dx_dd) *dx_dd = k0 * N * c * (1 + cx3 * A2 / 2 + cx5 * A4 / 24);
    if (dy_dd) *dy_dd = k0 * N * tn * c * (A + cy4 * A3 / 6 + cy6 * A5 / 120);
    if (error) *error = k0 * N * TermesOmesosTM(A, tn, C, ep2, false);
}

// The longitude difference is taken in (-pi, pi], so that points across the antimeridian from the central
// meridian project. Far from the central meridian the series lose their accuracy (beyond 90 degrees they
// mean nothing): where their error passes ERROR_SERIE_TM, result 1.
int DirectaPrjTransversaMercator(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    double k0 = ParametrePrj(sr, K0_PRJ_TRANSVERSA_MERCATOR), phi = in->y;
    double d = ReduceixDiferenciaLongitud(in->x - ParametrePrj(sr, LAMBDA0_PRJ_TRANSVERSA_MERCATOR));
    out->z = in->z;
    if (EsQuasiMigPi(phi) || EsQuasiMigPi(-phi)) {
        out->x = ParametrePrj(sr, FE_PRJ_TRANSVERSA_MERCATOR);
        out->y = k0 * (CalculaArcMeridia(sr->Ellipsoide, phi) - k[M0]) + ParametrePrj(sr, FN_PRJ_TRANSVERSA_MERCATOR);
        return 0;
    }
    double x, y, error;
    Serie(sr, d, phi, &x, &y, nullptr, nullptr, &error);
    out->x = x + ParametrePrj(sr, FE_PRJ_TRANSVERSA_MERCATOR);
    out->y = y + ParametrePrj(sr, FN_PRJ_TRANSVERSA_MERCATOR);
    return std::fabs(d) > MIG_PI_SR || !(error <= ERROR_SERIE_TM) ? 1 : 0;
}

// Newton steps on the forward series from (d, phi) towards the map point (xp, yp) (false origin taken
// off), until the series give the point back within a micrometre. The series are conformal to their order,
// so that the derivatives by phi follow from those by d: dx/dphi = -s dy/dd and dy/dphi = s dx/dd, with s
// the meridian's radius of curvature over the parallel's radius. Result 1 when they do not converge.
int RefinaInversa(const SISTEMA_REFERENCIA *sr, double xp, double yp, double *d, double *phi)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    for (int i = 0; i < 8; i++) {
        double x, y, a, b;
        Serie(sr, *d, *phi, &x, &y, &a, &b);
        double rx = xp - x, ry = yp - y;
        if (std::hypot(rx, ry) <= 1e-6) return 0;
        double sp = std::sin(*phi), w = 1 - ell.e2 * sp * sp;
        double s = (1 - ell.e2) / (w * std::cos(*phi)); // rho / (N cos phi)
        double q = a * a + b * b;
        if (!(q > 0) || !std::isfinite(s)) return 1;
        *d += (a * rx + b * ry) / q;
        *phi += (a * ry - b * rx) / (s * q);
    }
    return 1;
}

// A northing beyond a pole has no point, and the series mean nothing beyond 90 degrees from the central
// meridian: there the series' values come with result 1. Elsewhere the footpoint series give the start,
// which Newton steps on the forward then bring to the point whose forward is the map point: the inverse
// undoes the forward to its accuracy, where the footpoint series alone were four times worse; where the
// forward's error passes ERROR_SERIE_TM, result 1.
int InversaPrjTransversaMercator(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double k0 = ParametrePrj(sr, K0_PRJ_TRANSVERSA_MERCATOR), lambda0 = ParametrePrj(sr, LAMBDA0_PRJ_TRANSVERSA_MERCATOR);
    double xp = in->x - ParametrePrj(sr, FE_PRJ_TRANSVERSA_MERCATOR), yp = in->y - ParametrePrj(sr, FN_PRJ_TRANSVERSA_MERCATOR);
    double mu = (k[M0] + yp / k0) / (ell.a * (1 - ell.e2 / 4 - 3 * ell.e4 / 64 - 5 * ell.e6 / 256));
    double phi1 = LatitudPeuDeMeridia(k + E1_PRJ_TRANSVERSA_MERCATOR, mu);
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
    double phi = phi1 - (N1 * t / R1) * (D2 / 2 - (5 + 3 * T1 + 10 * C1 - 4 * C1 * C1 - 9 * ep2) * D4 / 24 +
                                         (61 + 90 * T1 + 298 * C1 + 45 * T1 * T1 - 252 * ep2 - 3 * C1 * C1) * D6 / 720);
    double d = (D - (1 + 2 * T1 + C1) * D3 / 6 +
                (5 - 2 * C1 + 28 * T1 - 3 * C1 * C1 + 8 * ep2 + 24 * T1 * T1) * D5 / 120) /
               c;
    int r = std::fabs(mu) > MIG_PI_SR || !(std::fabs(d) <= MIG_PI_SR) ? 1 : 0;
    if (r == 0) r = RefinaInversa(sr, xp, yp, &d, &phi);
    if (r == 0) {
        double x, y, error;
        Serie(sr, d, phi, &x, &y, nullptr, nullptr, &error);
        if (!(error <= ERROR_SERIE_TM)) r = 1;
    }
    out->x = lambda0 + d;
    out->y = phi;
    return r;
}

} // namespace

int PreparaProjeccioTransversaMercator(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kNPrjTransversaMercator) || !ComprovaModelProjeccio(sr, MODEL_PRJ_ELLIPSOIDE)) return 1;
    const uint32_t angles[] = {LAMBDA0_PRJ_TRANSVERSA_MERCATOR, FI0_PRJ_TRANSVERSA_MERCATOR};
    ParametresARadians(sr, angles, 2);
    double *k = CreaDerivatsProjeccio(sr, 5);
    if (!k) return 1;
    k[M0] = CalculaArcMeridia(sr->Ellipsoide, ParametrePrj(sr, FI0_PRJ_TRANSVERSA_MERCATOR));
    CalculaPotenciesE1(sr->Ellipsoide, k + E1_PRJ_TRANSVERSA_MERCATOR);
    sr->Projeccio.Directa = DirectaControlada<DirectaPrjTransversaMercator>;
    sr->Projeccio.Inversa = InversaControlada<InversaPrjTransversaMercator>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupTransversaMercator = {"Transverse_Mercator", NParametresPrjTransversaMercator, NomParametrePrjTransversaMercator,
                                                        TextParametresPrjTransversaMercator, PreparaProjeccioTransversaMercator};
