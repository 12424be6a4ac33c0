// "Cylindrical_Equidistant": the equirectangular projection on the sphere, with a latitude of true scale
// (90 by default) and no false origin.

#include "refsys/prj_comu.h"

namespace {

// Places points on a plain grid on the sphere: the easting is the longitude difference times R
// times the cosine of fi_1, the northing is R times the latitude. The set-up converts the angles,
// stores that cosine as the single derived value and installs both routines, which read it at each
// point. An ellipsoid is refused during the set-up, so the routines can take the semi-axis a as
// the radius.
const PARAMETRE_PER_DEFECTE kParametresPrjCilindricaEquidistant[] = {{"lambda_0", 0}, {"fi_1", 90}};
const uint32_t kNPrjCilindricaEquidistant = sizeof kParametresPrjCilindricaEquidistant / sizeof *kParametresPrjCilindricaEquidistant;
enum { LAMBDA0_PRJ_CILINDRICA_EQUIDISTANT, FI1_PRJ_CILINDRICA_EQUIDISTANT };

int NParametresPrjCilindricaEquidistant(void) { return (int)kNPrjCilindricaEquidistant; }
const char *NomParametrePrjCilindricaEquidistant(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjCilindricaEquidistant, kNPrjCilindricaEquidistant, defecte, i); }

char *TextParametresPrjCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    static const PECA_TEXT_PRJ peces[] = {
        {"lambda_0: ", LAMBDA0_PRJ_CILINDRICA_EQUIDISTANT, true, 2},
        {"\nfi_1: ", FI1_PRJ_CILINDRICA_EQUIDISTANT, true, 2}};
    return TextParametresPrj(sr, text, size, peces);
}

// Each output coordinate comes from its own input coordinate. With fi_1 = 60 the factor is 0.5, so
// a point 90 degrees east of lambda_0 at latitude 30 lands at x = 0.785 R, y = 0.524 R.
int DirectaPrjCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a;
    out->x = ReduceixDiferenciaLongitud(in->x - ParametrePrj(sr, LAMBDA0_PRJ_CILINDRICA_EQUIDISTANT)) * R * DerivatsPrj(sr)[0];
    out->y = R * in->y;
    out->z = in->z;
    return 0;
}

// A northing beyond a pole has no point: the formula's latitude comes with result 1.
int InversaPrjCilindricaEquidistant(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a;
    // The latitude is kept as computed, not limited, so the caller must look at the result before
    // using it.
    out->y = in->y / R;
    out->x = in->x / (R * DerivatsPrj(sr)[0]) + ParametrePrj(sr, LAMBDA0_PRJ_CILINDRICA_EQUIDISTANT);
    out->z = in->z;
    return std::fabs(out->y) > MIG_PI_SR ? 1 : 0;
}

} // namespace

int PreparaProjeccioCilindricaEquidistant(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kNPrjCilindricaEquidistant) || !ComprovaModelProjeccio(sr, MODEL_PRJ_ESFERA)) return 1;
    const uint32_t angles[] = {LAMBDA0_PRJ_CILINDRICA_EQUIDISTANT, FI1_PRJ_CILINDRICA_EQUIDISTANT};
    // From here on the record holds radians; the cosine below and both routines depend on it.
    ParametresARadians(sr, angles, 2);
    double *k = CreaDerivatsProjeccio(sr, 1);
    if (!k) return 1;
    k[0] = std::cos(ParametrePrj(sr, FI1_PRJ_CILINDRICA_EQUIDISTANT));
    if (k[0] == 0) {
        k[0] = 1;
        return 1;
    }
    sr->Projeccio.Directa = DirectaControlada<DirectaPrjCilindricaEquidistant>;
    sr->Projeccio.Inversa = InversaControlada<InversaPrjCilindricaEquidistant>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupCilindricaEquidistant = {"Cylindrical_Equidistant", NParametresPrjCilindricaEquidistant, NomParametrePrjCilindricaEquidistant,
                                                           TextParametresPrjCilindricaEquidistant, PreparaProjeccioCilindricaEquidistant};
