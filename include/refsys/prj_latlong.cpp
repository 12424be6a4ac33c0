// "lat/long": geographic coordinates, map x and y in degrees of longitude and latitude. Both models; no
// parameters and no derived constants. Latitudes beyond a pole and, in the forward, longitudes beyond 180
// degrees are clamped with result 1; the inverse takes a longitude past 180 degrees one turn back.

#include "refsys/prj_comu.h"

namespace {

int NParametresPrjLatlong(void) { return 0; }
const char *NomParametrePrjLatlong(double *, uint32_t) { return nullptr; }

// A longitude past 180 degrees is the same meridian one turn back (the check around the routine brings it
// into (-180, 180]); a latitude beyond a pole is limited to it with result 1.
int InversaPrjLatlong(const SISTEMA_REFERENCIA *, PUNT_3D *out, const PUNT_3D *in)
{
    int r = 0;
    double lambda = in->x * GRAUS_A_RADIANS, phi = in->y * GRAUS_A_RADIANS;
    if (LimitaSimetric(phi, MIG_PI_SR)) r = 1;
    out->x = lambda;
    out->y = phi;
    out->z = in->z;
    return r;
}

// Values beyond the range of a longitude or a latitude are limited with result 1; a coordinate that is not
// finite has no point.
int DirectaPrjLatlong(const SISTEMA_REFERENCIA *, PUNT_3D *out, const PUNT_3D *in)
{
    if (!std::isfinite(in->x) || !std::isfinite(in->y)) return PuntRefusat(out, in);
    int r = 0;
    if (in->x > PI_SR) out->x = 180, r = 1;
    else if (in->x < -PI_SR) out->x = -180, r = 1;
    else out->x = in->x * RADIANS_A_GRAUS;
    if (in->y > MIG_PI_SR) out->y = 90, r = 1;
    else if (in->y < -MIG_PI_SR) out->y = -90, r = 1;
    else out->y = in->y * RADIANS_A_GRAUS;
    out->z = in->z;
    return r;
}

} // namespace

int PreparaProjeccioLatLong(SISTEMA_REFERENCIA *sr)
{
    CreaDerivatsProjeccio(sr, 0);
    sr->Projeccio.Directa = DirectaPrjLatlong;
    sr->Projeccio.Inversa = InversaControlada<InversaPrjLatlong>;
    return 0;
}

const GRUP_FUNCIONS_PROJECCIO GrupLatLong = {"lat/long", NParametresPrjLatlong, NomParametrePrjLatlong, TextParametresBuit,
                                             PreparaProjeccioLatLong};
