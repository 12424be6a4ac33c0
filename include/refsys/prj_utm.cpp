// "UTM": the Universal Transverse Mercator grid by zone and hemisphere, with the classical meridian-arc
// series to e10, short forward series (third power of the longitude difference in x, fourth in y), an
// iterated footpoint latitude and grid limits. "auto" zone and hemisphere come from the envelope of use.
#include <climits>

#include "refsys/prj_comu.h"

namespace {

const PARAMETRE_PER_DEFECTE kParametresPrjUtm[] = {{"c_tissot", 0.9996}, {"zone", 31}, {"hemisphere", 0}};
const uint32_t kNPrjUtm = sizeof kParametresPrjUtm / sizeof *kParametresPrjUtm;
enum { K0_PRJ_UTM, ZONA, HEMISFERI };
// The twelve classical constants, then the start of the footpoint iteration: 1 / ((1 - e2) a k0 A), which
// turns a northing into the rectifying latitude, the four coefficients of the footpoint series in e1, and
// 1 / (a k0), and the footpoint step's scale 1 / sqrt(a2 + b2).
enum { AK0, BK0, CA_PRJ_UTM, CB2, CC4, CD6, INV_MITJA, U_E2_AK0, INV_A2B2, FN_PRJ_UTM, LAMBDA0_PRJ_UTM, LIMIT_Y, INV_RECT, J1, J2, J3, J4,
       INV_AK0, ESCALA_PAS, N_DERIVATS };
const double kFalsEst = 500000.0;

int NParametresPrjUtm(void) { return (int)kNPrjUtm; }
const char *NomParametrePrjUtm(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjUtm, kNPrjUtm, defecte, i); }

char *TextParametresPrjUtm(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    static const PECA_TEXT_PRJ peces[] = {
        {"c_tissot: ", K0_PRJ_UTM, false, 4}};
    return TextParametresPrj(sr, text, size, peces);
}

// MU(phi) from phi and the sine and cosine of 2 phi (sin 4x = 2 sin 2x cos 2x, sin 6x = sin 2x (3 - 4 sin^2 2x)).
inline double DistanciaMeridianaSC(const double *k, double phi, double s2, double c2)
{
    return k[U_E2_AK0] * (k[CA_PRJ_UTM] * phi - k[CB2] * s2 + k[CC4] * (2 * s2 * c2) - k[CD6] * s2 * (3 - 4 * s2 * s2));
}

// Turns the sine and cosine of 2 phi by the angle x = 2 delta of one footpoint step. The steps are small
// (below a few thousandths of a radian), where the Taylor series to the eighth power are exact in double
// precision; a larger step takes the library's sine and cosine.
inline void GiraAngle(double x, double *s2, double *c2)
{
    double sx, cx;
    if (std::fabs(x) < 1e-6) {
        // The correcting steps: x^3 / 6 is below a thousandth of the last bit of a sine or cosine.
        sx = x;
        cx = 1 - x * x * 0.5;
    } else if (std::fabs(x) < 1e-2) {
        // Multiplications by the reciprocals: a division by a constant is not turned into one by the
        // compiler, and a chain of them would cost more than the library call it replaces.
        double x2 = x * x;
        sx = x * (1 - x2 * (1.0 / 6) * (1 - x2 * (1.0 / 20) * (1 - x2 * (1.0 / 42))));
        cx = 1 - x2 * 0.5 * (1 - x2 * (1.0 / 12) * (1 - x2 * (1.0 / 30) * (1 - x2 * (1.0 / 56))));
    } else {
        sx = std::sin(x);
        cx = std::cos(x);
    }
    double s = *s2 * cx + *c2 * sx;
    *c2 = *c2 * cx - *s2 * sx;
    *s2 = s;
}

// The terms that the inverse series leave out (USGS Professional Paper 1395, 8-18 and 8-19: the latitude's
// in D^6, the longitude's in D^7 and the C terms of its D^5), over N1, with D = x' / N1: an estimate of the
// inverse's error.
double TermesOmesosInversa(double D, double t, double C, double ep2)
{
    double T = t * t, D2 = D * D, D5 = D2 * D2 * D;
    return std::fabs((-2 * C - 3 * C * C + 8 * ep2) * D5 / 120 -
                     (61 + 662 * T + 1320 * T * T + 720 * T * T * T) * D5 * D2 / 5040) +
           std::fabs(t * (61 + 90 * T + 298 * C + 45 * T * T - 252 * ep2 - 3 * C * C) * D5 * D / 720);
}

// The longitude difference is taken in (-pi, pi] (zones 1 and 60 reach across the antimeridian). Far from
// the central meridian the short series lose their accuracy (beyond 90 degrees they mean nothing): where
// their error passes ERROR_SERIE_TM, result 1.
int DirectaPrjUtm(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double phi = in->y;
    out->z = in->z;
    if (phi <= -MIG_PI_SR) {
        out->x = kFalsEst;
        out->y = -k[LIMIT_Y] + k[FN_PRJ_UTM];
        return 0;
    }
    if (phi >= MIG_PI_SR) {
        out->x = kFalsEst;
        out->y = k[LIMIT_Y] + k[FN_PRJ_UTM];
        return 0;
    }
    double d = ReduceixDiferenciaLongitud(in->x - k[LAMBDA0_PRJ_UTM]);
    double s = std::sin(phi), c = std::cos(phi), t = s / c;
    double N = k[AK0] / std::sqrt(1 - ell.e2 * s * s);
    double c2 = c * c, t2 = t * t, ep2c2 = ell.e2prima * c2;
    double d2 = d * d;
    out->x = kFalsEst + d * N * c + d2 * d * (N * c2 * c * (1.0 / 6)) * (1 - t2 + ep2c2);
    // sin 2 phi and cos 2 phi from those of phi: one library call per point.
    out->y = DistanciaMeridianaSC(k, phi, 2 * s * c, c2 - s * s) + d2 * N * t * c2 / 2 +
             d2 * d2 * (N * t * c2 * c2 * (1.0 / 24)) * (5 - t2 + 9 * ep2c2 + 4 * ep2c2 * ep2c2) + k[FN_PRJ_UTM];
    // Whatever the latitude, the estimate stays below 6.4e6 (0.21 |d|^5 + 0.18 d^6) metres: within 0.045
    // radians (2.6 degrees) of the central meridian, where most points of a zone lie, it needs no reckoning.
    if (std::fabs(d) <= 0.045) return 0;
    return std::fabs(d) > MIG_PI_SR || !(N * TermesOmesosTM(d * c, t, ep2c2, ell.e2prima, true) <= ERROR_SERIE_TM)
               ? 1
               : 0;
}

int InversaPrjUtm(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double xp = in->x - kFalsEst, yp = in->y - k[FN_PRJ_UTM];
    out->z = in->z;
    if (yp > k[LIMIT_Y] || yp < -k[LIMIT_Y] || xp > 2e7 || xp < -2e7) {
        if (yp > k[LIMIT_Y]) out->x = 0, out->y = MIG_PI_SR;
        else if (yp < -k[LIMIT_Y]) out->x = 0, out->y = -MIG_PI_SR;
        else if (xp > 2e7) out->x = PI_SR, out->y = 0;
        else out->x = -PI_SR, out->y = 0;
        return 1;
    }
    if (!(std::fabs(yp) <= k[LIMIT_Y]) || !(std::fabs(xp) <= 2e7)) { // NaN
        out->x = k[LAMBDA0_PRJ_UTM];
        out->y = 0;
        return 1;
    }
    const double escala = k[ESCALA_PAS];
    // Start from the footpoint series of the rectifying latitude mu (USGS PP 1395, 3-26), within a few
    // hundredths of a millimetre of the root, and one Newton correction with the meridian's radius of
    // curvature: the residual is then far below the loop's 1e-5 m and the iteration below is left at once.
    // The sine and cosine of 2 phi follow from those of 2 mu by small rotations.
    double mu = yp * k[INV_RECT];
    double S = std::sin(2 * mu), C = std::cos(2 * mu);
    double S4 = 2 * S * C, C4 = 1 - 2 * S * S;
    double dphi = k[J1] * S + k[J2] * S4 + k[J3] * S * (3 - 4 * S * S) + k[J4] * 2 * S4 * C4;
    double phi = mu + dphi;
    double s2 = S, c2 = C;
    GiraAngle(2 * dphi, &s2, &c2);
    double w = 1 - ell.e2 * (1 - c2) / 2;
    double newton = -(DistanciaMeridianaSC(k, phi, s2, c2) - yp) * w * std::sqrt(w) * k[INV_RECT] * k[CA_PRJ_UTM];
    phi += newton;
    GiraAngle(2 * newton, &s2, &c2);
    double r0 = DistanciaMeridianaSC(k, phi, s2, c2) - yp, r = r0;
    int i = 0;
    for (; i < 100; i++) {
        if (std::fabs(r) <= 1e-5) break;
        // The step is the residual scaled by 1 / sqrt(a2 + b2), towards the root: from the equator's side
        // it moves away from the equator, as the classical iteration does.
        double pas = -r * escala;
        phi += pas;
        GiraAngle(2 * pas, &s2, &c2);
        r = DistanciaMeridianaSC(k, phi, s2, c2) - yp;
        if (std::fabs(r) > std::fabs(r0)) {
            out->x = k[LAMBDA0_PRJ_UTM];
            out->y = 0;
            return 1;
        }
    }
    double pas = -r * escala, phi1 = phi + pas;
    GiraAngle(2 * pas, &s2, &c2);
    // sin and cos of phi1 by the half angle while cos 2 phi1 keeps its digits (below about 84 degrees),
    // else from the library.
    double s, c, ic, ss, cc;
    if (c2 > -0.98) {
        cc = (1 + c2) * 0.5;
        ss = (1 - c2) * 0.5;
        c = std::sqrt(cc);
        ic = 1 / c;
        s = s2 * ic * 0.5;
    } else {
        s = std::sin(phi1);
        c = std::cos(phi1);
        ic = 1 / c;
        ss = s * s;
        cc = c * c;
    }
    // 1 / N1 = sqrt(1 - e2 sin2 phi1) / (a k0) and 1 / cos phi1: the series below need no other division.
    double t = s * ic;
    double iN = std::sqrt(1 - ell.e2 * ss) * k[INV_AK0];
    double t2 = t * t, ep2 = ell.e2prima;
    double x2 = xp * xp, iN2 = iN * iN;
    double lat = phi1 - x2 * t * (1 + ep2 * cc) * iN2 * 0.5 +
                 x2 * x2 * t * (5 + 3 * t2 + 6 * ep2 * cc - 6 * ep2 * ss) * iN2 * iN2 * (1.0 / 24);
    double lon = k[LAMBDA0_PRJ_UTM] + xp * iN * ic - x2 * xp * (1 + 2 * t2 + ep2 * cc) * iN2 * iN * ic * (1.0 / 6) +
                 x2 * x2 * xp * (5 + 28 * t2 + 24 * t2 * t2) * iN2 * iN2 * iN * ic * (1.0 / 120);
    // Beyond 90 degrees from the central meridian the series mean nothing; nearer, they are flagged where
    // their error passes ERROR_SERIE_TM.
    int res = i >= 100 || !(std::fabs(lon - k[LAMBDA0_PRJ_UTM]) <= MIG_PI_SR) ? 1 : 0;
    if (!(TermesOmesosInversa(xp * iN, t, ep2 * cc, ep2) <= ERROR_SERIE_TM * iN)) res = 1;
    if (LimitaSimetric(lat, MIG_PI_SR)) res = 1;
    // Zones 1 and 60 reach across the antimeridian: their longitudes wrap, they are not limited.
    out->x = TreuUnaVolta(lon);
    out->y = lat;
    return res;
}

// The zone whose central meridian (an odd multiple of 3 degrees) is nearest to the longitude L in degrees.
double ZonaDeLongitud(double L)
{
    double q = L / 3;
    if (!(q > -1e9 && q < 1e9)) return 31; // not a longitude: the default zone
    long kk = q >= 0 ? (long)(q + 0.5) : (long)(q - 0.5);
    long m = 3 * kk;
    if (m % 2 == 0) m = m > L ? m - 3 : m + 3;
    return m >= 0 ? (double)((m + 3) / 6 + 30) : (double)((m - 3) / 6 + 31);
}

} // namespace

int PreparaProjeccioUTM(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kNPrjUtm) || !ComprovaModelProjeccio(sr, MODEL_PRJ_ELLIPSOIDE)) return 1;
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    double *k = CreaDerivatsProjeccio(sr, N_DERIVATS);
    if (!k) return 1;
    PARAMETRE_PROJECCIO *p = sr->Projeccio.Parametres;
    double k0 = p[K0_PRJ_UTM].Valor;
    double e2 = ell.e2, e4 = e2 * e2, e6 = e4 * e2, e8 = e4 * e4, e10 = e8 * e2;
    k[AK0] = ell.a * k0;
    k[BK0] = ell.b * k0;
    k[CA_PRJ_UTM] = 1 + 3.0 / 4 * e2 + 45.0 / 64 * e4 + 175.0 / 256 * e6 + 11025.0 / 16384 * e8 + 43659.0 / 65536 * e10;
    k[CB2] = (3.0 / 4 * e2 + 15.0 / 16 * e4 + 525.0 / 512 * e6 + 2205.0 / 2048 * e8 + 72765.0 / 65536 * e10) / 2;
    k[CC4] = (15.0 / 64 * e4 + 105.0 / 256 * e6 + 2205.0 / 4096 * e8 + 10395.0 / 16384 * e10) / 4;
    k[CD6] = (35.0 / 512 * e6 + 315.0 / 2048 * e8 + 31185.0 / 131072 * e10) / 6;
    k[INV_MITJA] = 2 / (k[AK0] + k[BK0]);
    k[U_E2_AK0] = (1 - e2) * k[AK0];
    k[INV_A2B2] = 1 / (ell.a * ell.a + ell.b * ell.b);
    k[INV_RECT] = 1 / (k[U_E2_AK0] * k[CA_PRJ_UTM]);
    double e1v[4];
    CalculaPotenciesE1(ell, e1v);
    const double e1 = e1v[0], e1_2 = e1v[1], e1_3 = e1v[2], e1_4 = e1v[3];
    k[J1] = 3 * e1 / 2 - 27 * e1_3 / 32;
    k[J2] = 21 * e1_2 / 16 - 55 * e1_4 / 32;
    k[J3] = 151 * e1_3 / 96;
    k[J4] = 1097 * e1_4 / 512;
    k[INV_AK0] = 1 / k[AK0];
    k[ESCALA_PAS] = std::sqrt(k[INV_A2B2]);

    const ENVOLUPANT &env = sr->Projeccio.EnvolupantUs;
    if (std::isinf(p[ZONA].Valor) && p[ZONA].Valor < 0)
        p[ZONA].Valor = ZonaDeLongitud((env.MinX + env.MaxX) / 2 * RADIANS_A_GRAUS);
    if (!(p[ZONA].Valor > 0)) p[ZONA].Valor = 1;
    else if (p[ZONA].Valor > 60) p[ZONA].Valor = 60;
    k[LAMBDA0_PRJ_UTM] = (6 * p[ZONA].Valor - 183) * GRAUS_A_RADIANS;
    if (std::isinf(p[HEMISFERI].Valor) && p[HEMISFERI].Valor < 0)
        p[HEMISFERI].Valor = (env.MinY + env.MaxY) / 2 < 0 ? 1 : 0;
    k[FN_PRJ_UTM] = p[HEMISFERI].Valor == 1 ? 10000000.0 : 0.0;
    k[LIMIT_Y] = (k[AK0] + k[BK0]) * PI_SR / 4 - 1300;
    sr->Projeccio.Directa = DirectaControlada<DirectaPrjUtm>;
    sr->Projeccio.Inversa = InversaControlada<InversaPrjUtm>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupUTM = {"UTM", NParametresPrjUtm, NomParametrePrjUtm, TextParametresPrjUtm, PreparaProjeccioUTM};
