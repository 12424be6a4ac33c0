// "Mercator": the normal conformal Mercator with a latitude of true scale, on the sphere and on the
// ellipsoid (USGS Professional Paper 1395). The ellipsoidal inverse is the conformal-latitude series in
// nested form. Northings are limited to plus or minus pi times the radius, with result 1.

#include "refsys/prj_comu.h"

namespace {

// Same order as the enum of indices below. With the default fi_1 of 0 the scale is true on the
// equator.
const PARAMETRE_PER_DEFECTE kParametresPrjMercator[] = {{"lambda_0", 0}, {"fi_1", 0}, {"fals_est", 0}, {"fals_nord", 0}};
const uint32_t kNPrjMercator = sizeof kParametresPrjMercator / sizeof *kParametresPrjMercator;
enum { LAMBDA0_PRJ_MERCATOR, FI1_PRJ_MERCATOR, FE_PRJ_MERCATOR, FN_PRJ_MERCATOR };

int NParametresPrjMercator(void) { return (int)kNPrjMercator; }
const char *NomParametrePrjMercator(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjMercator, kNPrjMercator, defecte, i); }

char *TextParametresPrjMercator(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    static const PECA_TEXT_PRJ peces[] = {
        {"lambda_0: ", LAMBDA0_PRJ_MERCATOR, true, 3},
        {" fi_1: ", FI1_PRJ_MERCATOR, true, 2},
        {"\nfals est: ", FE_PRJ_MERCATOR, false, 2},
        {", fals nord: ", FN_PRJ_MERCATOR, false, 2}};
    return TextParametresPrj(sr, text, size, peces);
}

// The northing y kept within plus or minus the limit: 0 when it lay inside, 1 when it was cut to the limit.
int NordLimitatMercator(PUNT_3D *out, double y, double limit)
{
    // The limit applies to the final northing, false northing included, so the latitude where the
    // cut begins shifts with fals_nord and fi_1.
    if (y > limit || y < -limit) {
        out->y = y > limit ? limit : -limit;
        return 1;
    }
    out->y = y;
    return 0;
}

int DirectaEsferaPrjMercator(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    double R = sr->Ellipsoide.a, limit = PI_SR * R;
    out->z = in->z;
    // The reduced difference keeps points across the antimeridian next to their neighbours: with
    // lambda_0 at 170 degrees, longitude -170 lies 20 degrees east, not 340 west.
    out->x = k[0] * ReduceixDiferenciaLongitud(in->x - ParametrePrj(sr, LAMBDA0_PRJ_MERCATOR)) + ParametrePrj(sr, FE_PRJ_MERCATOR);
    double s = std::sin(in->y);
    // Near a pole, from about 89.92 degrees, the logarithm below runs towards a division by zero,
    // so the limit is stored directly, without the false northing.
    if (s >= 0.999999) {
        out->y = limit;
        return 1;
    }
    if (s <= -0.999999) {
        out->y = -limit;
        return 1;
    }
    // The logarithm is twice the northing on a unit sphere, and k[1] holds the halved scale. At 30
    // degrees s is 0.5 and half of ln 3 is 0.5493.
    double y = k[1] * std::log((1 + s) / (1 - s)) + ParametrePrj(sr, FN_PRJ_MERCATOR);
    return NordLimitatMercator(out, y, limit);
}

int InversaEsferaPrjMercator(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    // Exact inverse of the forward logarithm: sinh(0.5493) is 0.5774, whose arc tangent is 30
    // degrees. No northing can lead beyond a pole.
    out->y = std::atan(std::sinh((in->y - ParametrePrj(sr, FN_PRJ_MERCATOR)) / k[0]));
    out->x = (in->x - ParametrePrj(sr, FE_PRJ_MERCATOR)) / k[0] + ParametrePrj(sr, LAMBDA0_PRJ_MERCATOR);
    out->z = in->z;
    return 0;
}

int DirectaEllipsoidePrjMercator(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    const double e = sr->Ellipsoide.e, limit = k[1];
    double phi = in->y;
    out->z = in->z;
    out->x = k[0] * ReduceixDiferenciaLongitud(in->x - ParametrePrj(sr, LAMBDA0_PRJ_MERCATOR)) + ParametrePrj(sr, FE_PRJ_MERCATOR);
    if (std::fabs(phi - MIG_PI_SR) < 1.1920929e-7) {
        out->y = limit;
        return 1;
    }
    if (std::fabs(phi + MIG_PI_SR) < 1.1920929e-7) {
        out->y = -limit;
        return 1;
    }
    double es = e * std::sin(phi);
    // This t grows northwards, from 0 at the south pole through 1 at the equator. The inverse uses
    // the reciprocal, hence the minus sign in its exponential.
    double t = std::tan(PI_SR / 4 + phi / 2) * std::pow((1 - es) / (1 + es), e / 2);
    // Keeps the logarithm away from zero.
    if (t < 1.1920928955078125e-7) {
        out->y = -limit;
        return 1;
    }
    double y = k[0] * std::log(t) + ParametrePrj(sr, FN_PRJ_MERCATOR);
    return NordLimitatMercator(out, y, limit);
}

int InversaEllipsoidePrjMercator(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    out->x = (in->x - ParametrePrj(sr, FE_PRJ_MERCATOR)) / k[0] + ParametrePrj(sr, LAMBDA0_PRJ_MERCATOR);
    double t = std::exp(-(in->y - ParametrePrj(sr, FN_PRJ_MERCATOR)) / k[0]);
    double chi = MIG_PI_SR - 2 * std::atan(t);
    double c2 = std::cos(2 * chi);
    // Sum of sines of 2, 4, 6 and 8 times chi, written as a polynomial in cos(2 chi) so that one
    // sine and one cosine suffice. It holds only with the regrouped coefficients stored by
    // PreparaProjeccioMercator.
    out->y = chi + std::sin(2 * chi) * (k[2] + c2 * (k[3] + c2 * (k[4] + k[5] * c2)));
    out->z = in->z;
    return 0;
}

} // namespace

int PreparaProjeccioMercator(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kNPrjMercator)) return 1;
    const uint32_t angles[] = {LAMBDA0_PRJ_MERCATOR, FI1_PRJ_MERCATOR};
    ParametresARadians(sr, angles, 2);
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    double phi1 = ParametrePrj(sr, FI1_PRJ_MERCATOR);
    if (EsEsfera(sr)) {
        // The array layout depends on the model: k[1] is half the scale here but the northing
        // limit on the ellipsoid. Each pair of routines must therefore stay with its own branch.
        double *k = CreaDerivatsProjeccio(sr, 2);
        if (!k) return 1;
        k[0] = ell.a * std::cos(phi1);
        k[1] = k[0] / 2;
        sr->Projeccio.Directa = DirectaControlada<DirectaEsferaPrjMercator>;
        sr->Projeccio.Inversa = InversaControlada<InversaEsferaPrjMercator>;
        return 0;
    }
    double *k = CreaDerivatsProjeccio(sr, 6);
    if (!k) return 1;
    double e2 = ell.e2, e4 = ell.e4, e6 = ell.e6, e8 = ell.e8;
    double c2 = e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360;
    double c4 = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
    double c6 = 7 * e6 / 120 + 81 * e8 / 1120;
    double c8 = 4279 * e8 / 161280;
    k[0] = ell.a * CalculaFactorM(ell, phi1);
    k[1] = ell.a * PI_SR;
    // Regrouping for the nested form, with s and c the sine and cosine of 2 chi: sin(4 chi) = 2sc,
    // sin(6 chi) = s(4c^2 - 1) and sin(8 chi) = s(8c^3 - 4c). Collecting powers of c gives these
    // four values, so changing one series coefficient can affect two slots.
    k[2] = c2 - c6;
    k[3] = 2 * c4 - 4 * c8;
    k[4] = 4 * c6;
    k[5] = 8 * c8;
    sr->Projeccio.Directa = DirectaControlada<DirectaEllipsoidePrjMercator>;
    sr->Projeccio.Inversa = InversaControlada<InversaEllipsoidePrjMercator>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupMercator = {"Mercator", NParametresPrjMercator, NomParametrePrjMercator, TextParametresPrjMercator,
                                              PreparaProjeccioMercator};
