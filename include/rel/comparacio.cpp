// Tolerant comparison of envelopes and points (module "L_REL_qx").
#include "general/numeric.h"
#include "rel/comparacio.h"

#include <cfloat>
#include <cmath>

namespace {

bool EsEspecial(double v)
{
    // A NaN is unequal even to itself, so values that are not finite are recognised here, before
    // DoublesIguals is asked.
    if (!std::isfinite(v)) return true;
    return DoublesIguals(v, VALOR_INDEFINIT) || DoublesIguals(v, -VALOR_INDEFINIT);
}

} // namespace

int SonDiferentsDoublesAmbIndefinits(double a, double b)
{
    bool ea = EsEspecial(a), eb = EsEspecial(b);
    // NaN against minus infinity gives 0, and NaN against 5.0 gives 1; neither reaches the
    // tolerance test below.
    if (ea || eb) return ea && eb ? 0 : 1;
    return DoublesIguals(a, b) ? 0 : 1;
}

int SonDiferentsEnvolupants(const ENVOLUPANT *a, const ENVOLUPANT *b)
{
    // With a null on either side the pointers themselves are compared, and nothing is
    // dereferenced.
    if (!a || !b) return a == b ? 0 : 1;
    if (SonDiferentsDoublesAmbIndefinits(a->MinX, b->MinX)) return 1;
    if (SonDiferentsDoublesAmbIndefinits(a->MaxX, b->MaxX)) return 1;
    if (SonDiferentsDoublesAmbIndefinits(a->MinY, b->MinY)) return 1;
    return SonDiferentsDoublesAmbIndefinits(a->MaxY, b->MaxY);
}

int SonDiferentsPunts2D(const PUNT_2D *a, const PUNT_2D *b)
{
    if (!a || !b) return a == b ? 0 : 1;
    if (SonDiferentsDoublesAmbIndefinits(a->x, b->x)) return 1;
    return SonDiferentsDoublesAmbIndefinits(a->y, b->y);
}
