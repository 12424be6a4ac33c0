// "Conic_Equidistant": the equidistant conic with two standard parallels, on the sphere and on the
// ellipsoid (USGS Professional Paper 1395): meridian distances are true along every meridian. Equal
// standard parallels take the published limit n = sin phi1.

#include "refsys/prj_comu.h"

namespace {

// Maps longitude and latitude to a fan of concentric arcs and back. The set-up turns the angles
// into radians, derives the cone constant n, the constant G and the radius rho0 at fi_0, and
// installs the forward and inverse through the controlled wrappers. Both routines read those
// constants from the derived array, so the set-up must succeed first. Sphere and ellipsoid differ
// in how a meridian distance is measured and undone.
const PARAMETRE_PER_DEFECTE kParametresPrjConicaEquidistant[] = {{"lambda_0", 0}, {"fi_0", 0},     {"fi_1", 33},
                                             {"fi_2", 45},    {"fals_est", 0}, {"fals_nord", 0}};
const uint32_t kNPrjConicaEquidistant = sizeof kParametresPrjConicaEquidistant / sizeof *kParametresPrjConicaEquidistant;
enum { LAMBDA0_PRJ_CONICA_EQUIDISTANT, FI0_PRJ_CONICA_EQUIDISTANT, FI1_PRJ_CONICA_EQUIDISTANT, FI2_PRJ_CONICA_EQUIDISTANT, FE_PRJ_CONICA_EQUIDISTANT, FN_PRJ_CONICA_EQUIDISTANT };
// Slots of the derived array. The last one opens a run of four, the powers of e1, so it must stay
// at the end; the sphere allocates the first three.
enum { CN_PRJ_CONICA_EQUIDISTANT, CG, RHO0_PRJ_CONICA_EQUIDISTANT, E1_PRJ_CONICA_EQUIDISTANT };
const double kPiMesTol = 3.141592663589793;

int NParametresPrjConicaEquidistant(void) { return (int)kNPrjConicaEquidistant; }
const char *NomParametrePrjConicaEquidistant(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjConicaEquidistant, kNPrjConicaEquidistant, defecte, i); }

char *TextParametresPrjConicaEquidistant(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    static const PECA_TEXT_PRJ peces[] = {
        {"lambda_0: ", LAMBDA0_PRJ_CONICA_EQUIDISTANT, true, 3},
        {"\nfi_0: ", FI0_PRJ_CONICA_EQUIDISTANT, true, 3},
        {", fi_1: ", FI1_PRJ_CONICA_EQUIDISTANT, true, 3},
        {", fi_2: ", FI2_PRJ_CONICA_EQUIDISTANT, true, 3},
        {"\nfals est: ", FE_PRJ_CONICA_EQUIDISTANT, false, 2},
        {", fals nord: ", FN_PRJ_CONICA_EQUIDISTANT, false, 2}};
    return TextParametresPrj(sr, text, size, peces);
}

// Signed meridian distance from the equator, in the unit of a; the forward takes it from a G to
// get the radius of a parallel.
inline double DistanciaMeridiana(const SISTEMA_REFERENCIA *sr, double phi)
{
    return EsEsfera(sr) ? sr->Ellipsoide.a * phi : CalculaArcMeridia(sr->Ellipsoide, phi);
}

int DirectaPrjConicaEquidistant(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    double n = k[CN_PRJ_CONICA_EQUIDISTANT];
    double rho = sr->Ellipsoide.a * k[CG] - DistanciaMeridiana(sr, in->y);
    // Reduced before n multiplies it, since a full turn of longitude is not a full turn of theta:
    // 179 degrees seen from a lambda_0 of -179 must count as -2, not 358.
    double theta = n * ReduceixDiferenciaLongitud(in->x - ParametrePrj(sr, LAMBDA0_PRJ_CONICA_EQUIDISTANT));
    out->x = rho * std::sin(theta) + ParametrePrj(sr, FE_PRJ_CONICA_EQUIDISTANT);
    out->y = k[RHO0_PRJ_CONICA_EQUIDISTANT] - rho * std::cos(theta) + ParametrePrj(sr, FN_PRJ_CONICA_EQUIDISTANT);
    out->z = in->z;
    return 0;
}

int InversaPrjConicaEquidistant(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    const double *k = DerivatsPrj(sr);
    double n = k[CN_PRJ_CONICA_EQUIDISTANT], rho0 = k[RHO0_PRJ_CONICA_EQUIDISTANT];
    double xp = in->x - ParametrePrj(sr, FE_PRJ_CONICA_EQUIDISTANT), yp = in->y - ParametrePrj(sr, FN_PRJ_CONICA_EQUIDISTANT);
    double rho = SigneUnitari(n) * std::sqrt(xp * xp + (rho0 - yp) * (rho0 - yp));
    // With n negative the radii are negative too; negating both arguments keeps theta near 0 on
    // the central meridian instead of near pi.
    double theta = n >= 0 ? std::atan2(xp, rho0 - yp) : std::atan2(-xp, -(rho0 - yp));
    double lambda = theta / n + ParametrePrj(sr, LAMBDA0_PRJ_CONICA_EQUIDISTANT);
    out->z = in->z;
    // A radius beyond those of the poles has no point: the formula's latitude comes with result 1.
    if (EsEsfera(sr)) {
        out->x = lambda;
        out->y = k[CG] - rho / ell.a;
        return std::fabs(out->y) > MIG_PI_SR ? 1 : 0;
    }
    // The meridian distance a G - rho becomes the angle that the series takes; it is pi / 2 at a
    // pole, hence the test on mu below.
    double mu = (ell.a * k[CG] - rho) / (ell.a * (1 - ell.e2 / 4 - 3 * ell.e4 / 64 - 5 * ell.e6 / 256));
    out->y = LatitudPeuDeMeridia(k + E1_PRJ_CONICA_EQUIDISTANT, mu);
    int r = std::fabs(mu) > MIG_PI_SR ? 1 : 0;
    // The step count, shared by both loops, ends them even for a longitude so large that a turn no
    // longer changes it.
    int passos = 0;
    while (lambda > kPiMesTol && passos < 100) lambda -= 2 * PI_SR, passos++;
    while (lambda < -kPiMesTol && passos < 200) lambda += 2 * PI_SR, passos++;
    out->x = lambda;
    return r;
}

} // namespace

int PreparaProjeccioConicaEquidistant(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kNPrjConicaEquidistant)) return 1;
    const uint32_t angles[] = {LAMBDA0_PRJ_CONICA_EQUIDISTANT, FI0_PRJ_CONICA_EQUIDISTANT, FI1_PRJ_CONICA_EQUIDISTANT, FI2_PRJ_CONICA_EQUIDISTANT};
    ParametresARadians(sr, angles, 4);
    const ELLIPSOIDE &ell = sr->Ellipsoide;
    double phi0 = ParametrePrj(sr, FI0_PRJ_CONICA_EQUIDISTANT), phi1 = ParametrePrj(sr, FI1_PRJ_CONICA_EQUIDISTANT), phi2 = ParametrePrj(sr, FI2_PRJ_CONICA_EQUIDISTANT);
    bool esfera = EsEsfera(sr);
    double *k = CreaDerivatsProjeccio(sr, esfera ? 3 : 7);
    if (!k) return 1;
    double n;
    if (esfera) {
        // Equal parallels would make the quotient 0 / 0. The defaults 33 and 45 degrees give
        // (0.8387 - 0.7071) / 0.2094 = 0.628.
        n = phi1 == phi2 ? std::sin(phi1) : (std::cos(phi1) - std::cos(phi2)) / (phi2 - phi1);
        // Parallels symmetric about the equator, such as -30 and 30, give n = 0, and G would
        // divide by it.
        if (n == 0 || !std::isfinite(n)) return 1;
        // This G makes the radius at phi1 equal to a cos(phi1) / n, so that parallel keeps its
        // true length.
        k[CG] = std::cos(phi1) / n + phi1;
        k[RHO0_PRJ_CONICA_EQUIDISTANT] = ell.a * (k[CG] - phi0);
    } else {
        double m1 = CalculaFactorM(ell, phi1);
        n = phi1 == phi2 ? std::sin(phi1)
                         : ell.a * (m1 - CalculaFactorM(ell, phi2)) /
                               (CalculaArcMeridia(ell, phi2) - CalculaArcMeridia(ell, phi1));
        if (n == 0 || !std::isfinite(n)) return 1;
        k[CG] = m1 / n + CalculaArcMeridia(ell, phi1) / ell.a;
        // The radius at fi_0, so that the point (lambda_0, fi_0) lands exactly on the false
        // origin.
        k[RHO0_PRJ_CONICA_EQUIDISTANT] = ell.a * k[CG] - CalculaArcMeridia(ell, phi0);
        CalculaPotenciesE1(ell, k + E1_PRJ_CONICA_EQUIDISTANT);
    }
    k[CN_PRJ_CONICA_EQUIDISTANT] = n;
    sr->Projeccio.Directa = DirectaControlada<DirectaPrjConicaEquidistant>;
    sr->Projeccio.Inversa = InversaControlada<InversaPrjConicaEquidistant>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupConicaEquidistant = {"Conic_Equidistant", NParametresPrjConicaEquidistant, NomParametrePrjConicaEquidistant,
                                                       TextParametresPrjConicaEquidistant, PreparaProjeccioConicaEquidistant};
