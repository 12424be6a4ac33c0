// "Albers_Equal_Area_Conic": Albers' equal-area conic with two standard parallels, on the sphere and on the
// ellipsoid (USGS Professional Paper 1395). The ellipsoidal inverse goes through the authalic-latitude
// series. The default parallels (both 0) make no cone: the set-up fails until the catalogue gives values.

#include "refsys/prj_comu.h"

namespace {

// Maps longitude and latitude onto a cone that keeps areas, and back. The set-up turns the
// parallels into the cone constant n, the constant C and the radius rho0 of the origin's parallel,
// stores them in the record's derived block and then installs the two point routines. Both read
// that block at each point, so the set-up must have succeeded first. On the sphere 2 sin(phi)
// stands where the ellipsoid has the authalic q; the rest of the forward formula is shared.
const PARAMETRE_PER_DEFECTE kParametresPrjAlbers[] = {{"lambda_0", 0}, {"fi_0", 0},     {"fi_1", 0},
                                             {"fi_2", 0},     {"fals_est", 0}, {"fals_nord", 0}};
const uint32_t kNPrjAlbers = sizeof kParametresPrjAlbers / sizeof *kParametresPrjAlbers;
// Same order as the defaults table above, since one number picks a parameter in both: reorder them
// together.
enum { LAMBDA0_PRJ_ALBERS, FI0_PRJ_ALBERS, FI1_PRJ_ALBERS, FI2_PRJ_ALBERS, FE_PRJ_ALBERS, FN_PRJ_ALBERS };
enum { CN_PRJ_ALBERS, CC, RHO0_PRJ_ALBERS };

int NParametresPrjAlbers(void) { return (int)kNPrjAlbers; }
const char *NomParametrePrjAlbers(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjAlbers, kNPrjAlbers, defecte, i); }

char *TextParametresPrjAlbers(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    // The entries marked true are turned from radians to degrees when printed, so the text is
    // right once the set-up has converted the angles.
    static const PECA_TEXT_PRJ peces[] = {
        {"lambda_0: ", LAMBDA0_PRJ_ALBERS, true, 3},
        {", fi_0: ", FI0_PRJ_ALBERS, true, 3},
        {", fi_1: ", FI1_PRJ_ALBERS, true, 3},
        {", fi_2: ", FI2_PRJ_ALBERS, true, 3},
        {"\nfals est: ", FE_PRJ_ALBERS, false, 2},
        {", fals nord: ", FN_PRJ_ALBERS, false, 2}};
    return TextParametresPrj(sr, text, size, peces);
}

// A latitude whose radius would be imaginary lies beyond the map: result 1, output unspecified.
int DirectaPrjAlbers(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double n = k[CN_PRJ_ALBERS];
    double radicand = EsEsfera(sr) ? k[CC] - 2 * n * std::sin(in->y) : k[CC] - n * CalculaQAutalica(ell, in->y);
    out->z = in->z;
    if (radicand < 0) return 1;
    // rho takes the sign of n, as rho0 does, so a cone with n < 0 needs no case of its own here.
    double rho = ell.a * std::sqrt(radicand) / n;
    // The difference is reduced before n scales it, because n times a full turn is not a full
    // turn: with n = 0.75, 350 degrees counts as -10 and gives -7.5, not 262.5.
    double theta = n * ReduceixDiferenciaLongitud(in->x - ParametrePrj(sr, LAMBDA0_PRJ_ALBERS));
    out->x = rho * std::sin(theta) + ParametrePrj(sr, FE_PRJ_ALBERS);
    out->y = k[RHO0_PRJ_ALBERS] - rho * std::cos(theta) + ParametrePrj(sr, FN_PRJ_ALBERS);
    return 0;
}

// Beyond the poles of the map the sine of the latitude leaves [-1, 1]: the pole with result 1.
int InversaPrjAlbers(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double n = k[CN_PRJ_ALBERS], rho0 = k[RHO0_PRJ_ALBERS];
    double xp = in->x - ParametrePrj(sr, FE_PRJ_ALBERS), yp = in->y - ParametrePrj(sr, FN_PRJ_ALBERS);
    out->z = in->z;
    if (rho0 - yp == 0) return 1;
    double rho = std::sqrt(xp * xp + (rho0 - yp) * (rho0 - yp));
    // This rho is a root and never negative, while the forward one follows the sign of n: for n <
    // 0 both arguments change sign so that the same theta comes back.
    double theta = n >= 0 ? std::atan2(xp, rho0 - yp) : std::atan2(-xp, -(rho0 - yp));
    out->x = theta / n + ParametrePrj(sr, LAMBDA0_PRJ_ALBERS);
    double rn = rho * n / ell.a;
    int r = 0;
    if (EsEsfera(sr)) {
        double s = (k[CC] - rn * rn) / (2 * n);
        if (LimitaSimetric(s, 1)) r = 1;
        out->y = std::asin(s);
        return r;
    }
    double e = ell.e;
    double q = (k[CC] - rn * rn) / n;
    // q at the pole, the largest q there is; q / qp is the sine of the authalic latitude. The
    // division by e is possible because the sphere has already returned.
    double qp = 1 - ((1 - ell.e2) / (2 * e)) * std::log((1 - e) / (1 + e));
    double s = q / qp;
    if (LimitaSimetric(s, 1)) r = 1;
    out->y = LatitudGeodesicaDeAutalica(ell, std::asin(s));
    return r;
}

} // namespace

int PreparaProjeccioAlbers(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kNPrjAlbers)) return 1;
    const uint32_t angles[] = {LAMBDA0_PRJ_ALBERS, FI0_PRJ_ALBERS, FI1_PRJ_ALBERS, FI2_PRJ_ALBERS};
    ParametresARadians(sr, angles, 4);
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    double phi0 = ParametrePrj(sr, FI0_PRJ_ALBERS), phi1 = ParametrePrj(sr, FI1_PRJ_ALBERS), phi2 = ParametrePrj(sr, FI2_PRJ_ALBERS);
    double *k = CreaDerivatsProjeccio(sr, 3);
    if (!k) return 1;
    if (EsEsfera(sr)) {
        // With parallels at 30 and 90 degrees n = (0.5 + 1) / 2 = 0.75 and C = 0.75 + 2 * 0.75 *
        // 0.5 = 1.5; the radius is then 0 at the pole and 1.155 a at 30 degrees. Parallels
        // symmetric about the equator give n = 0, a cylinder, which these formulas would divide
        // by.
        double n = (std::sin(phi1) + std::sin(phi2)) / 2;
        if (n == 0) return 1;
        k[CN_PRJ_ALBERS] = n;
        k[CC] = std::cos(phi1) * std::cos(phi1) + 2 * n * std::sin(phi1);
        k[RHO0_PRJ_ALBERS] = ell.a * std::sqrt(k[CC] - 2 * n * std::sin(phi0)) / n;
    } else {
        double q0 = CalculaQAutalica(ell, phi0), q1 = CalculaQAutalica(ell, phi1), q2 = CalculaQAutalica(ell, phi2);
        double m1 = CalculaFactorM(ell, phi1), m2 = CalculaFactorM(ell, phi2);
        // q2 - q1 is the divisor of n, so parallels with the same q are refused before it is used.
        if (SonIgualsTolDouble(q1, q2)) return 1;
        double n = (m1 * m1 - m2 * m2) / (q2 - q1);
        if (n == 0) return 1;
        k[CN_PRJ_ALBERS] = n;
        k[CC] = m1 * m1 + n * q1;
        k[RHO0_PRJ_ALBERS] = ell.a * std::sqrt(k[CC] - n * q0) / n;
    }
    sr->Projeccio.Directa = DirectaControlada<DirectaPrjAlbers>;
    sr->Projeccio.Inversa = InversaControlada<InversaPrjAlbers>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupAlbers = {"Albers_Equal_Area_Conic", NParametresPrjAlbers, NomParametrePrjAlbers, TextParametresPrjAlbers,
                                            PreparaProjeccioAlbers};
