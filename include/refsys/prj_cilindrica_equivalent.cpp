// "Cylindrical_Equal_Area": Lambert's normal cylindrical equal-area projection with a latitude of true
// scale, on the sphere and on the ellipsoid (USGS Professional Paper 1395). The ellipsoidal inverse starts
// from the authalic-latitude series and refines it by Newton steps on q.
#include <string>

#include "general/missatge.h"
#include "general/stb.h"
#include "refsys/prj_comu.h"

namespace {

// Projects onto a cylinder that keeps areas: whatever the true-scale latitude takes from the width
// it adds to the height. The set-up converts and limits the angles, then chooses by the ellipsoid
// between two pairs of routines, each with its own layout of the derived block. The spherical pair
// reads one cosine from slot 0, the ellipsoidal pair reads the constants listed in the enum below,
// so a pair must never be installed with the other's block. The ellipsoidal inverse gets a first
// latitude from a series and passes it through the Newton correction until the steps become
// negligible.
const PARAMETRE_PER_DEFECTE kParametresPrjCilindricaEquivalent[] = {{"lambda_0", 0}, {"fi_1", 0}, {"fals_est", 0}, {"fals_nord", 0}};
const uint32_t kNPrjCilindricaEquivalent = sizeof kParametresPrjCilindricaEquivalent / sizeof *kParametresPrjCilindricaEquivalent;
enum { LAMBDA0_PRJ_CILINDRICA_EQUIVALENT, FI1_PRJ_CILINDRICA_EQUIVALENT, FE_PRJ_CILINDRICA_EQUIVALENT, FN_PRJ_CILINDRICA_EQUIVALENT };
// Derived constants of the ellipsoid.
enum { C2, C4, C6, U_E2, INV_2E, QP_PRJ_CILINDRICA_EQUIVALENT, K0_PRJ_CILINDRICA_EQUIVALENT, A_K0, A_2K0, S_FACTOR, N_ELL };
const double kLimitFi1 = 1.5533430342749532; // 89 degrees

int NParametresPrjCilindricaEquivalent(void) { return (int)kNPrjCilindricaEquivalent; }
const char *NomParametrePrjCilindricaEquivalent(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjCilindricaEquivalent, kNPrjCilindricaEquivalent, defecte, i); }

char *TextParametresPrjCilindricaEquivalent(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    static const PECA_TEXT_PRJ peces[] = {
        {"lambda_0: ", LAMBDA0_PRJ_CILINDRICA_EQUIVALENT, true, 3},
        {"\nfi_1: ", FI1_PRJ_CILINDRICA_EQUIVALENT, true, 3},
        {"\nfals est: ", FE_PRJ_CILINDRICA_EQUIVALENT, false, 2},
        {", fals nord: ", FN_PRJ_CILINDRICA_EQUIVALENT, false, 2}};
    return TextParametresPrj(sr, text, size, peces);
}

int DirectaEsferaPrjCilindricaEquivalent(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a, c1 = DerivatsPrj(sr)[0];
    // A difference past 180 degrees is the same meridian one turn back: nothing is clamped.
    double d = ReduceixDiferenciaLongitud(in->x - ParametrePrj(sr, LAMBDA0_PRJ_CILINDRICA_EQUIVALENT));
    out->x = R * d * c1 + ParametrePrj(sr, FE_PRJ_CILINDRICA_EQUIVALENT);
    // The width was multiplied by c1 and the height is divided by it, which keeps the area. The
    // limit on fi_1 keeps c1 at or above cos 89 = 0.01745, so the height is stretched at most
    // about 57 times.
    out->y = R * std::sin(in->y) / c1 + ParametrePrj(sr, FN_PRJ_CILINDRICA_EQUIVALENT);
    out->z = in->z;
    return 0;
}

// A northing beyond the band of the map gives the nearest pole with result 1.
int InversaEsferaPrjCilindricaEquivalent(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a, c1 = DerivatsPrj(sr)[0];
    // Undoes the forward northing: s is the sine of the latitude, and must lie in [-1, 1] before
    // asin or the result would be NaN.
    double s = (in->y - ParametrePrj(sr, FN_PRJ_CILINDRICA_EQUIVALENT)) * c1 / R;
    int r = 0;
    if (LimitaSimetric(s, 1)) r = 1;
    out->y = std::asin(s);
    out->x = (in->x - ParametrePrj(sr, FE_PRJ_CILINDRICA_EQUIVALENT)) / (R * c1) + ParametrePrj(sr, LAMBDA0_PRJ_CILINDRICA_EQUIVALENT);
    out->z = in->z;
    return r;
}

int DirectaEllipsoidePrjCilindricaEquivalent(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double s = std::sin(in->y), es = ell.e * s;
    // The same q as CalculaQAutalica, written out without its guards; it divides by e, so this
    // routine is for a true ellipsoid and not for the sphere.
    double q = (1 - ell.e2) * (s / (1 - ell.e2 * s * s) - std::log((1 - es) / (1 + es)) / (2 * ell.e));
    out->x = ReduceixDiferenciaLongitud(in->x - ParametrePrj(sr, LAMBDA0_PRJ_CILINDRICA_EQUIVALENT)) * k[A_K0] + ParametrePrj(sr, FE_PRJ_CILINDRICA_EQUIVALENT);
    out->y = k[A_2K0] * q + ParametrePrj(sr, FN_PRJ_CILINDRICA_EQUIVALENT);
    out->z = in->z;
    return 0;
}

// One Newton step for the latitude whose q is given: the gap between q and q(phi), divided by the
// slope 2 (1 - e2) cos(phi) / w^2. The factor 1 - e2 is moved inside the bracket, hence q /
// k[U_E2]. The cosine in the divisor makes the step sensitive to round-off near the poles.
double CorreccioNewton(const ELLIPSOIDE &ell, const double *k, double q, double phi)
{
    double s = std::sin(phi), es = ell.e * s, w = 1 - ell.e2 * s * s;
    return (w * w / (2 * std::cos(phi))) *
           (q / k[U_E2] - s / w + std::log((1 - es) / (1 + es)) * k[INV_2E]);
}

int InversaEllipsoidePrjCilindricaEquivalent(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double xp = in->x - ParametrePrj(sr, FE_PRJ_CILINDRICA_EQUIVALENT), yp = in->y - ParametrePrj(sr, FN_PRJ_CILINDRICA_EQUIVALENT);
    int r = 0;
    double phi;
    // s is q / qp, the sine of the authalic latitude: 1 at the northing of the north pole and -1
    // at that of the south pole. Outside that range there is no arc sine, so the pole is taken
    // directly and the iteration is skipped.
    double s = yp * k[S_FACTOR];
    if (s < -1) {
        phi = -MIG_PI_SR;
        r = 1;
    } else if (s > 1) {
        phi = MIG_PI_SR;
        r = 1;
    } else {
        double q = k[QP_PRJ_CILINDRICA_EQUIVALENT] * s;
        double beta = std::asin(s);
        double phi0 = beta + k[C2] * std::sin(2 * beta) + k[C4] * std::sin(4 * beta) + k[C6] * std::sin(6 * beta);
        phi = phi0;
        double d = CorreccioNewton(ell, k, q, phi);
        // The size of the first correction is kept as the yardstick for all later ones.
        double d0 = std::fabs(d);
        phi += d;
        for (int i = 0; i < 100; i++) {
            if (std::fabs(d) <= 1e-12) break;
            d = CorreccioNewton(ell, k, q, phi);
            // A later step larger than the first means the iteration is moving away, so its result
            // is dropped and the series value stands.
            if (std::fabs(d) > d0) {
                phi = phi0;
                break;
            }
            phi += d;
        }
    }
    // Beyond the map's width (half a turn on either side of the central meridian) the longitude is limited
    // with result 1; a longitude past the antimeridian is the same meridian one turn back.
    double d = xp / k[A_K0];
    if (LimitaSimetric(d, PI_SR)) r = 1;
    // With lambda_0 = 170 and d = 20 degrees the sum 190 comes out as -170.
    double lambda = ReduceixLongitud(d + ParametrePrj(sr, LAMBDA0_PRJ_CILINDRICA_EQUIVALENT));
    out->x = lambda;
    out->y = phi;
    out->z = in->z;
    return r;
}

// A latitude of true scale beyond 89 degrees is brought to 89 with a warning; the set-up goes on.
void LimitaFi1(SISTEMA_REFERENCIA *sr)
{
    // A reference into the record: the limited value replaces the given one, so the set-up, the
    // parameter text and the warning below all use it. The limit is in radians, so the conversion
    // must come first.
    double &fi1 = sr->Projeccio.Parametres[FI1_PRJ_CILINDRICA_EQUIVALENT].Valor;
    if (!LimitaSimetric(fi1, kLimitFi1)) return;
    std::string text = FormataMissatge(8002, "fi_1", "-89", "89");
    text += FormataText("\n%s: %.3f", stb(0, 8013, IDIOMA_ACTUAL), fi1 * RADIANS_A_GRAUS);
    MostraMissatgeError(text.c_str());
}

} // namespace

int PreparaProjeccioCilindricaEquivalent(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kNPrjCilindricaEquivalent)) return 1;
    const uint32_t angles[] = {LAMBDA0_PRJ_CILINDRICA_EQUIVALENT, FI1_PRJ_CILINDRICA_EQUIVALENT};
    ParametresARadians(sr, angles, 2);
    LimitaFi1(sr);
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    double phi1 = ParametrePrj(sr, FI1_PRJ_CILINDRICA_EQUIVALENT);
    if (EsEsfera(sr)) {
        double *k = CreaDerivatsProjeccio(sr, 1);
        if (!k) return 1;
        k[0] = std::cos(phi1);
        sr->Projeccio.Directa = DirectaControlada<DirectaEsferaPrjCilindricaEquivalent>;
        sr->Projeccio.Inversa = InversaControlada<InversaEsferaPrjCilindricaEquivalent>;
        return 0;
    }
    // CreaDerivatsProjeccio frees the previous block, so constants from an earlier set-up are gone
    // after this call.
    double *k = CreaDerivatsProjeccio(sr, N_ELL);
    if (!k) return 1;
    double e = ell.e, e2 = ell.e2, e4 = ell.e4, e6 = ell.e6;
    // The coefficients of LatitudGeodesicaDeAutalica, worked out once here instead of at each
    // point.
    k[C2] = e2 / 3 + 31 * e4 / 180 + 517 * e6 / 5040;
    k[C4] = 23 * e4 / 360 + 251 * e6 / 3780;
    k[C6] = 761 * e6 / 45360;
    k[U_E2] = 1 - e2;
    k[INV_2E] = 1 / (2 * e);
    // q at latitude 90, where the sine is 1; it scales q to the sine of the authalic latitude.
    k[QP_PRJ_CILINDRICA_EQUIVALENT] = (1 - e2) * (1 / (1 - e2) - std::log((1 - e) / (1 + e)) / (2 * e));
    k[K0_PRJ_CILINDRICA_EQUIVALENT] = CalculaFactorM(ell, phi1);
    k[A_K0] = ell.a * k[K0_PRJ_CILINDRICA_EQUIVALENT];
    k[A_2K0] = ell.a / (2 * k[K0_PRJ_CILINDRICA_EQUIVALENT]);
    // Joins two steps of the inverse, northing to q (2 k0 / a) and q to sine (1 / qp), in one
    // multiplication per point.
    k[S_FACTOR] = 2 * k[K0_PRJ_CILINDRICA_EQUIVALENT] / (ell.a * k[QP_PRJ_CILINDRICA_EQUIVALENT]);
    sr->Projeccio.Directa = DirectaControlada<DirectaEllipsoidePrjCilindricaEquivalent>;
    sr->Projeccio.Inversa = InversaControlada<InversaEllipsoidePrjCilindricaEquivalent>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupCilindricaEquivalent = {"Cylindrical_Equal_Area", NParametresPrjCilindricaEquivalent, NomParametrePrjCilindricaEquivalent,
                                                          TextParametresPrjCilindricaEquivalent, PreparaProjeccioCilindricaEquivalent};
