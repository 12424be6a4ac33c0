// "Azimuthal_Equidistant": the azimuthal equidistant projection on the sphere (USGS Professional Paper
// 1395), with polar forward formulas when the centre is at a pole and the general formula elsewhere; one
// inverse for every aspect.

#include "refsys/prj_comu.h"

namespace {

const PARAMETRE_PER_DEFECTE kParametresPrjAzimutalEquidistant[] = {{"lambda_0", 0}, {"fi_1", 90}, {"fals_est", 0}, {"fals_nord", 0}};
const uint32_t kNPrjAzimutalEquidistant = sizeof kParametresPrjAzimutalEquidistant / sizeof *kParametresPrjAzimutalEquidistant;
enum { LAMBDA0_PRJ_AZIMUTAL_EQUIDISTANT, FI1_PRJ_AZIMUTAL_EQUIDISTANT, FE_PRJ_AZIMUTAL_EQUIDISTANT, FN_PRJ_AZIMUTAL_EQUIDISTANT };
enum { SIN1_PRJ_AZIMUTAL_EQUIDISTANT, COS1_PRJ_AZIMUTAL_EQUIDISTANT };

int NParametresPrjAzimutalEquidistant(void) { return (int)kNPrjAzimutalEquidistant; }
const char *NomParametrePrjAzimutalEquidistant(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjAzimutalEquidistant, kNPrjAzimutalEquidistant, defecte, i); }

char *TextParametresPrjAzimutalEquidistant(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    static const PECA_TEXT_PRJ peces[] = {
        {"lambda_0: ", LAMBDA0_PRJ_AZIMUTAL_EQUIDISTANT, true, 3},
        {"\nfi_1=", FI1_PRJ_AZIMUTAL_EQUIDISTANT, true, 3},
        {"\nfals est: ", FE_PRJ_AZIMUTAL_EQUIDISTANT, false, 2},
        {", fals nord: ", FN_PRJ_AZIMUTAL_EQUIDISTANT, false, 2}};
    return TextParametresPrj(sr, text, size, peces);
}

int DirectaNord(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a, d = in->x - ParametrePrj(sr, LAMBDA0_PRJ_AZIMUTAL_EQUIDISTANT);
    double rho = R * (MIG_PI_SR - in->y);
    out->x = rho * std::sin(d) + ParametrePrj(sr, FE_PRJ_AZIMUTAL_EQUIDISTANT);
    out->y = -rho * std::cos(d) + ParametrePrj(sr, FN_PRJ_AZIMUTAL_EQUIDISTANT);
    out->z = in->z;
    return 0;
}

int DirectaSud(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a, d = in->x - ParametrePrj(sr, LAMBDA0_PRJ_AZIMUTAL_EQUIDISTANT);
    double rho = R * (MIG_PI_SR + in->y);
    out->x = rho * std::sin(d) + ParametrePrj(sr, FE_PRJ_AZIMUTAL_EQUIDISTANT);
    out->y = rho * std::cos(d) + ParametrePrj(sr, FN_PRJ_AZIMUTAL_EQUIDISTANT);
    out->z = in->z;
    return 0;
}

int DirectaObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    double R = sr->Ellipsoide.a, d = in->x - ParametrePrj(sr, LAMBDA0_PRJ_AZIMUTAL_EQUIDISTANT), phi = in->y;
    double sp = std::sin(phi), cp = std::cos(phi), cd = std::cos(d);
    double g = k[SIN1_PRJ_AZIMUTAL_EQUIDISTANT] * sp + k[COS1_PRJ_AZIMUTAL_EQUIDISTANT] * cp * cd;
    out->z = in->z;
    if (g >= 1) {
        out->x = ParametrePrj(sr, FE_PRJ_AZIMUTAL_EQUIDISTANT);
        out->y = ParametrePrj(sr, FN_PRJ_AZIMUTAL_EQUIDISTANT);
        return 0;
    }
    if (g <= -1) {
        out->x = ParametrePrj(sr, FE_PRJ_AZIMUTAL_EQUIDISTANT) + PI_SR * R;
        out->y = ParametrePrj(sr, FN_PRJ_AZIMUTAL_EQUIDISTANT);
        return 0;
    }
    // c = acos g and k = c / sin c, with sin c taken as the length of the direction vector and c as the arc
    // tangent of it and g: the same values, but precise next to the antipode, where acos g and sin c lose
    // their digits.
    double X = cp * std::sin(d), Y = k[COS1_PRJ_AZIMUTAL_EQUIDISTANT] * sp - k[SIN1_PRJ_AZIMUTAL_EQUIDISTANT] * cp * cd;
    double sc = std::hypot(X, Y);
    if (sc == 0) {
        out->x = ParametrePrj(sr, FE_PRJ_AZIMUTAL_EQUIDISTANT) + (g > 0 ? 0 : PI_SR * R);
        out->y = ParametrePrj(sr, FN_PRJ_AZIMUTAL_EQUIDISTANT);
        return 0;
    }
    double kk = std::atan2(sc, g) / sc;
    out->x = R * kk * X + ParametrePrj(sr, FE_PRJ_AZIMUTAL_EQUIDISTANT);
    out->y = R * kk * Y + ParametrePrj(sr, FN_PRJ_AZIMUTAL_EQUIDISTANT);
    return 0;
}

// A map point farther than half the circumference from the centre lies beyond the antipode: its formula
// values come with result 1.
int InversaPrjAzimutalEquidistant(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    const double *k = DerivatsPrj(sr);
    double R = sr->Ellipsoide.a, lambda0 = ParametrePrj(sr, LAMBDA0_PRJ_AZIMUTAL_EQUIDISTANT);
    double xp = in->x - ParametrePrj(sr, FE_PRJ_AZIMUTAL_EQUIDISTANT), yp = in->y - ParametrePrj(sr, FN_PRJ_AZIMUTAL_EQUIDISTANT);
    double rho = std::sqrt(xp * xp + yp * yp);
    out->z = in->z;
    if (EsZeroTol(rho)) {
        out->x = lambda0;
        out->y = ParametrePrj(sr, FI1_PRJ_AZIMUTAL_EQUIDISTANT);
        return 0;
    }
    double c = rho / R, sc = std::sin(c), cc = std::cos(c);
    // phi = asin(cos c sin phi1 + y' sin c cos phi1 / rho), evaluated as the arc tangent of the sine and
    // cosine of phi, which keeps its precision near the poles.
    double sx = xp * sc, sy = rho * k[COS1_PRJ_AZIMUTAL_EQUIDISTANT] * cc - yp * k[SIN1_PRJ_AZIMUTAL_EQUIDISTANT] * sc;
    out->y = std::atan2(rho * cc * k[SIN1_PRJ_AZIMUTAL_EQUIDISTANT] + yp * sc * k[COS1_PRJ_AZIMUTAL_EQUIDISTANT], std::hypot(sx, sy));
    out->x = lambda0 + std::atan2(sx, sy);
    return c > PI_SR * (1 + 1e-12) ? 1 : 0;
}

} // namespace

int PreparaProjeccioAzimutalEquidistant(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kNPrjAzimutalEquidistant) || !ComprovaModelProjeccio(sr, MODEL_PRJ_ESFERA)) return 1;
    const uint32_t angles[] = {LAMBDA0_PRJ_AZIMUTAL_EQUIDISTANT, FI1_PRJ_AZIMUTAL_EQUIDISTANT};
    ParametresARadians(sr, angles, 2);
    double *k = CreaDerivatsProjeccio(sr, 2);
    if (!k) return 1;
    double phi1 = ParametrePrj(sr, FI1_PRJ_AZIMUTAL_EQUIDISTANT);
    k[SIN1_PRJ_AZIMUTAL_EQUIDISTANT] = std::sin(phi1);
    k[COS1_PRJ_AZIMUTAL_EQUIDISTANT] = std::cos(phi1);
    if (EsQuasiMigPi(phi1)) sr->Projeccio.Directa = DirectaControlada<DirectaNord>;
    else if (EsQuasiMigPi(-phi1)) sr->Projeccio.Directa = DirectaControlada<DirectaSud>;
    else sr->Projeccio.Directa = DirectaControlada<DirectaObliqua>;
    sr->Projeccio.Inversa = InversaControlada<InversaPrjAzimutalEquidistant>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupAzimutalEquidistant = {"Azimuthal_Equidistant", NParametresPrjAzimutalEquidistant, NomParametrePrjAzimutalEquidistant,
                                                         TextParametresPrjAzimutalEquidistant, PreparaProjeccioAzimutalEquidistant};
