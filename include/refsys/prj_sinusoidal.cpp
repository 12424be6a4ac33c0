// "Sinusoidal": the equal-area sinusoidal projection on the sphere (USGS Professional Paper 1395), with
// its central meridian and no false origin.

#include "refsys/prj_comu.h"

namespace {

const PARAMETRE_PER_DEFECTE kParametresPrjSinusoidal[] = {{"lambda_0", 0}};
const uint32_t kNPrjSinusoidal = sizeof kParametresPrjSinusoidal / sizeof *kParametresPrjSinusoidal;

int NParametresPrjSinusoidal(void) { return (int)kNPrjSinusoidal; }
const char *NomParametrePrjSinusoidal(double *defecte, uint32_t i) { return NomIDefecteParametre(kParametresPrjSinusoidal, kNPrjSinusoidal, defecte, i); }

char *TextParametresPrjSinusoidal(const SISTEMA_REFERENCIA *sr, char *text, size_t size)
{
    static const PECA_TEXT_PRJ peces[] = {
        {"lambda_0: ", 0, true, 2}};
    return TextParametresPrj(sr, text, size, peces);
}

int DirectaPrjSinusoidal(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a;
    out->x = R * ReduceixDiferenciaLongitud(in->x - ParametrePrj(sr, 0)) * std::cos(in->y);
    out->y = R * in->y;
    out->z = in->z;
    return 0;
}

// A northing beyond the poles or an easting beyond the outline of the map has no point: the values of
// the formula are given with result 1.
int InversaPrjSinusoidal(const SISTEMA_REFERENCIA *sr, PUNT_3D *out, const PUNT_3D *in)
{
    double R = sr->Ellipsoide.a, lambda0 = ParametrePrj(sr, 0);
    double phi = in->y / R;
    int r = 0;
    double lambda;
    if (phi <= -MIG_PI_SR || phi >= MIG_PI_SR) {
        lambda = lambda0;
        if (phi < -MIG_PI_SR || phi > MIG_PI_SR) r = 1;
    } else {
        double d = in->x / (R * std::cos(phi));
        lambda = d + lambda0;
        if (std::fabs(d) > PI_SR) r = 1;
    }
    out->x = lambda;
    out->y = phi;
    out->z = in->z;
    return r;
}

} // namespace

int PreparaProjeccioSinusoidal(SISTEMA_REFERENCIA *sr)
{
    if (!TeParametres(sr, kNPrjSinusoidal) || !ComprovaModelProjeccio(sr, MODEL_PRJ_ESFERA)) return 1;
    const uint32_t angles[] = {0};
    ParametresARadians(sr, angles, 1);
    CreaDerivatsProjeccio(sr, 0);
    sr->Projeccio.Directa = DirectaControlada<DirectaPrjSinusoidal>;
    sr->Projeccio.Inversa = InversaControlada<InversaPrjSinusoidal>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupSinusoidal = {"Sinusoidal", NParametresPrjSinusoidal, NomParametrePrjSinusoidal, TextParametresPrjSinusoidal,
                                                PreparaProjeccioSinusoidal};
