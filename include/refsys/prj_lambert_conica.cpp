// "Lambert_Conformal_Conic": Lambert's conformal conic with two standard parallels, on the sphere and on the
// ellipsoid (USGS Professional Paper 1395). The forward clamps latitudes beyond 33.75 degrees on the side
// away from the apex, with result 1; the ellipsoidal inverse is the conformal-latitude series.

#include "refsys/prj_comu.h"

namespace {

// The order must match the enum of parameter indices below, which ParametrePrj uses to pick
// values. Angles are in degrees here and become radians only in PreparaProjeccioLambertConica.
const PARAMETRE_PER_DEFECTE kParametresPrjLambertConica[] = {{"lambda_0", 0}, {"fi_0", 0},     {"fi_1", 33},
                                             {"fi_2", 45},    {"fals_est", 0}, {"fals_nord", 0}};
const uint32_t kNPrjLambertConica = sizeof kParametresPrjLambertConica / sizeof *kParametresPrjLambertConica;
enum { LAMBDA0_PRJ_LAMBERT_CONICA, FI0_PRJ_LAMBERT_CONICA, FI1_PRJ_LAMBERT_CONICA, FI2_PRJ_LAMBERT_CONICA, FE_PRJ_LAMBERT_CONICA, FN_PRJ_LAMBERT_CONICA };
// Slots of the derived array. The sphere allocates three, so the cone constant, CF and rho0 must
// stay first; the other five exist only on the ellipsoid, where M2 and T2 are left unset if the
// two parallels are equal.
enum { CN_PRJ_LAMBERT_CONICA, CF, RHO0_PRJ_LAMBERT_CONICA, M1_PRJ_LAMBERT_CONICA, T1, M2, T2, T0 };
const double kLatitudLimit = 0.5890486225480862; // 33.75 degrees

int NParametresPrjLambertConica(void) { return (int)kNPrjLambertConica; }
const char *NomParametrePrjLambertConica(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjLambertConica, kNPrjLambertConica, defecte, i); }

char *TextParametresPrjLambertConica(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    static const PECA_TEXT_PRJ peces[] = {
        {"lambda_0: ", LAMBDA0_PRJ_LAMBERT_CONICA, true, 3},
        {"\nfi_0: ", FI0_PRJ_LAMBERT_CONICA, true, 3},
        {", fi_1: ", FI1_PRJ_LAMBERT_CONICA, true, 3},
        {", fi_2: ", FI2_PRJ_LAMBERT_CONICA, true, 3},
        {"\nfals est: ", FE_PRJ_LAMBERT_CONICA, false, 2},
        {", fals nord: ", FN_PRJ_LAMBERT_CONICA, false, 2}};
    return TextParametresPrj(sr, text, size, peces);
}

// Turns polar coordinates about the apex into map ones. At fi_0 on the central meridian rho equals
// rho0 and theta is 0, so the point falls on the false origin. With n < 0 both radii are negative,
// so the same formulas serve a southern cone.
inline void PuntDelCon(const SISTEMA_REFERENCIA *sr, double rho, double theta, PUNT_3D *out)
{
    out->x = rho * std::sin(theta) + ParametrePrj(sr, FE_PRJ_LAMBERT_CONICA);
    out->y = DerivatsPrj(sr)[RHO0_PRJ_LAMBERT_CONICA] - rho * std::cos(theta) + ParametrePrj(sr, FN_PRJ_LAMBERT_CONICA);
}

// Polar angle and longitude of a map point, for either sign of the cone constant.
inline double LongitudDelCon(const SISTEMA_REFERENCIA *sr, double xp, double yp)
{
    double n = DerivatsPrj(sr)[CN_PRJ_LAMBERT_CONICA], rho0 = DerivatsPrj(sr)[RHO0_PRJ_LAMBERT_CONICA];
    // With n < 0 the radius is negative, so both arguments change sign to recover the angle. On
    // the central meridian rho0 - yp is then negative, and without the flip atan2 would give half
    // a turn instead of 0.
    double theta = n >= 0 ? std::atan2(xp, rho0 - yp) : std::atan2(-xp, -(rho0 - yp));
    // The quotient can leave the half-turn range, as n is below 1 in size: with n = 0.5 a theta of
    // 2 radians becomes 4 radians of longitude.
    return theta / n + ParametrePrj(sr, LAMBDA0_PRJ_LAMBERT_CONICA);
}

int DirectaEsferaPrjLambertConica(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    double R = sr->Ellipsoide.a, n = k[CN_PRJ_LAMBERT_CONICA], phi = in->y;
    // The reduction must come before the product with n: a surplus whole turn would not cancel
    // afterwards. With n = 0.5 it would swing the point half a turn round the apex.
    double d = ReduceixDiferenciaLongitud(in->x - ParametrePrj(sr, LAMBDA0_PRJ_LAMBERT_CONICA));
    int r = 0;
    double rho;
    // The apex is the pole on the cone's side; the clamp is mirrored for a cone with n < 0.
    double s = n >= 0 ? 1 : -1;
    // The factor, one machine epsilon above 1, lets a latitude a rounding step or two short of the
    // pole count as the apex.
    if (s * phi * (1 + 2.220446049250313e-16) >= MIG_PI_SR) rho = 0;
    else {
        // The radius grows without bound towards the pole away from the apex, hence the cut. With
        // s = 1 a latitude of -1 radian becomes -0.589; with s = -1 a latitude of 1 becomes 0.589.
        // The point is still projected, from the cut latitude.
        if (s * phi < -kLatitudLimit) {
            phi = -s * kLatitudLimit;
            r = 1;
        }
        rho = R * k[CF] / std::pow(std::tan(PI_SR / 4 + phi / 2), n);
    }
    PuntDelCon(sr, rho, n * d, out);
    out->z = in->z;
    return r;
}

int InversaEsferaPrjLambertConica(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    double R = sr->Ellipsoide.a, n = k[CN_PRJ_LAMBERT_CONICA];
    double xp = in->x - ParametrePrj(sr, FE_PRJ_LAMBERT_CONICA), yp = in->y - ParametrePrj(sr, FN_PRJ_LAMBERT_CONICA);
    // The radius takes the sign of n, which CF also has, so that R * CF / rho is positive; a
    // negative base with a fractional exponent would give NaN.
    double rho = SigneUnitari(n) * std::sqrt(xp * xp + (k[RHO0_PRJ_LAMBERT_CONICA] - yp) * (k[RHO0_PRJ_LAMBERT_CONICA] - yp));
    double lambda = LongitudDelCon(sr, xp, yp);
    double phi;
    // Within 1e-8 map units of the apex the latitude is set to the pole directly, which avoids
    // dividing by a zero radius.
    if (std::fabs(rho) < 1e-8) phi = n >= 0 ? MIG_PI_SR : -MIG_PI_SR;
    else phi = 2 * std::atan(std::pow(R * k[CF] / rho, 1 / n)) - MIG_PI_SR;
    out->x = TreuUnaVolta(lambda);
    out->y = phi;
    out->z = in->z;
    return 0;
}

int DirectaEllipsoidePrjLambertConica(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double n = k[CN_PRJ_LAMBERT_CONICA], phi = in->y;
    int r = 0;
    if ((n > 0 && phi < -kLatitudLimit) || (n < 0 && phi > kLatitudLimit)) {
        phi = SigneUnitari(n) * -kLatitudLimit;
        r = 1;
    }
    // A cone with n < 0 has its apex at the south pole, where t is undefined: t(phi)^n is taken as
    // t(-phi)^-n (t(phi) t(-phi) = 1), which stays defined up to the apex.
    double t = n >= 0 ? CalculaFactorT(ell, phi) : CalculaFactorT(ell, -phi);
    // An undefined t is read as the apex, radius 0. Elsewhere the exponent is the absolute value
    // of n, matching the mirrored latitude above, and CF still gives the radius its sign.
    double rho = t == -VALOR_INDEFINIT ? 0 : ell.a * k[CF] * std::pow(t, n >= 0 ? n : -n);
    PuntDelCon(sr, rho, n * ReduceixDiferenciaLongitud(in->x - ParametrePrj(sr, LAMBDA0_PRJ_LAMBERT_CONICA)), out);
    out->z = in->z;
    return r;
}

int InversaEllipsoidePrjLambertConica(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double n = k[CN_PRJ_LAMBERT_CONICA];
    double xp = in->x - ParametrePrj(sr, FE_PRJ_LAMBERT_CONICA), yp = in->y - ParametrePrj(sr, FN_PRJ_LAMBERT_CONICA);
    double rho = SigneUnitari(n) * std::sqrt(xp * xp + (k[RHO0_PRJ_LAMBERT_CONICA] - yp) * (k[RHO0_PRJ_LAMBERT_CONICA] - yp));
    // The apex needs no case of its own: a zero radius gives t = 0 for n > 0 and infinity for n <
    // 0, so chi comes out as plus or minus 90 degrees.
    double t = std::pow(rho / (ell.a * k[CF]), 1 / n);
    double chi = MIG_PI_SR - 2 * std::atan(t);
    out->x = LongitudDelCon(sr, xp, yp);
    out->y = LatitudGeodesicaDeConforme(ell, chi);
    out->z = in->z;
    return 0;
}

// Zero is refused along with the undefined marker because the preparation takes the logarithm of t
// and raises it to powers of either sign.
bool EsFactorTValid(double t) { return t != -VALOR_INDEFINIT && t != 0 && std::isfinite(t); }

} // namespace

// Converts the angles first, since everything derived from them expects radians, and installs the
// two routines only after the last check. They rely on those checks: n is nonzero and CF and rho0
// are finite.
int PreparaProjeccioLambertConica(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kNPrjLambertConica)) return 1;
    const uint32_t angles[] = {LAMBDA0_PRJ_LAMBERT_CONICA, FI0_PRJ_LAMBERT_CONICA, FI1_PRJ_LAMBERT_CONICA, FI2_PRJ_LAMBERT_CONICA};
    ParametresARadians(sr, angles, 4);
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    double phi0 = ParametrePrj(sr, FI0_PRJ_LAMBERT_CONICA), phi1 = ParametrePrj(sr, FI1_PRJ_LAMBERT_CONICA), phi2 = ParametrePrj(sr, FI2_PRJ_LAMBERT_CONICA);
    if (EsEsfera(sr)) {
        double *k = CreaDerivatsProjeccio(sr, 3);
        if (!k) return 1;
        // Equal parallels would make the quotient 0 / 0, so its limit, the sine of the parallel,
        // is used. The default parallels of 33 and 45 degrees give 0.1706 / 0.2706, about 0.630.
        double n = phi1 == phi2 ? std::sin(phi1)
                                : std::log(std::cos(phi1) / std::cos(phi2)) /
                                      std::log(std::tan(PI_SR / 4 + phi2 / 2) / std::tan(PI_SR / 4 + phi1 / 2));
        k[CN_PRJ_LAMBERT_CONICA] = n;
        k[CF] = std::cos(phi1) * std::pow(std::tan(PI_SR / 4 + phi1 / 2), n) / n;
        k[RHO0_PRJ_LAMBERT_CONICA] = ell.a * k[CF] / std::pow(std::tan(PI_SR / 4 + phi0 / 2), n);
        // A flat cone (n = 0, parallels symmetric about the equator) or a parallel at a pole has no map.
        if (n == 0 || !std::isfinite(k[CF]) || !std::isfinite(k[RHO0_PRJ_LAMBERT_CONICA])) return 1;
        sr->Projeccio.Directa = DirectaControlada<DirectaEsferaPrjLambertConica>;
        sr->Projeccio.Inversa = InversaControlada<InversaEsferaPrjLambertConica>;
        return 0;
    }
    double *k = CreaDerivatsProjeccio(sr, 8);
    if (!k) return 1;
    k[M1_PRJ_LAMBERT_CONICA] = CalculaFactorM(ell, phi1);
    k[T1] = CalculaFactorT(ell, phi1);
    if (!EsFactorTValid(k[T1])) return 1;
    double n;
    if (phi1 == phi2) n = std::sin(phi1);
    else {
        k[M2] = CalculaFactorM(ell, phi2);
        k[T2] = CalculaFactorT(ell, phi2);
        if (!EsFactorTValid(k[T2])) return 1;
        n = (std::log(k[M1_PRJ_LAMBERT_CONICA]) - std::log(k[M2])) / (std::log(k[T1]) - std::log(k[T2]));
    }
    k[CN_PRJ_LAMBERT_CONICA] = n;
    // Must precede the division by n below. Parallels at plus and minus 30 degrees, for example,
    // have equal M factors, so the numerator is 0.
    if (n == 0 || !std::isfinite(n)) return 1;
    k[CF] = k[M1_PRJ_LAMBERT_CONICA] / (n * std::pow(k[T1], n));
    if (k[CF] == 0 || !std::isfinite(k[CF])) return 1;
    k[T0] = CalculaFactorT(ell, phi0);
    // Unlike T1 and T2, a zero is not refused here: no logarithm is taken, and for n > 0 it simply
    // puts the origin at the apex with rho0 = 0.
    if (k[T0] == -VALOR_INDEFINIT) return 1;
    k[RHO0_PRJ_LAMBERT_CONICA] = ell.a * k[CF] * std::pow(k[T0], n);
    if (!std::isfinite(k[RHO0_PRJ_LAMBERT_CONICA])) return 1;
    sr->Projeccio.Directa = DirectaControlada<DirectaEllipsoidePrjLambertConica>;
    sr->Projeccio.Inversa = InversaControlada<InversaEllipsoidePrjLambertConica>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupLambertConica = {"Lambert_Conformal_Conic", NParametresPrjLambertConica, NomParametrePrjLambertConica,
                                                   TextParametresPrjLambertConica, PreparaProjeccioLambertConica};
