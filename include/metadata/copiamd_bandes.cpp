// Whether two raster bands lie on the same grid.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include <windows.h>

#include "metadata/bandesmd.h"
#include "metadata/copiamd.h"
#include "rel/BDGneric.h"

namespace {

bool IgualsFloatMalla(double x, double y) { return fabs(x - y) <= 25 * FLT_EPSILON * std::max(fabs(x), fabs(y)); }

} // namespace

int TenenMateixaMallaBandes(const METADADES_CAPA *a, uint32_t ia, const METADADES_CAPA *b, uint32_t ib, int flag)
{
    const DESCRIPCIO_BANDA *x = DonaBandaMD(a, ia), *y = DonaBandaMD(b, ib);
    if (!x || !y) return 0;
    if (x->columnes != y->columnes || x->files != y->files) return 0;
    const ENVOLUPANT &e = x->DescEspacial.env, &f = y->DescEspacial.env;
    if (!IgualsFloatMalla(e.MinX, f.MinX) || !IgualsFloatMalla(e.MinY, f.MinY) || !IgualsFloatMalla(e.MaxX, f.MaxX) ||
        !IgualsFloatMalla(e.MaxY, f.MaxY))
        return 0;
    const SRH_CAPA &s = a->SRH, &t = b->SRH;
    if (s.tipus != t.tipus || _stricmp(s.HorizontalSystemIdentifier, t.HorizontalSystemIdentifier) ||
        _stricmp(s.unitats, t.unitats) || _stricmp(s.unitatsY, t.unitatsY) || s.FactorDistorsio != t.FactorDistorsio)
        return 0;
    if (flag && !IgualsFloatMalla(x->AmpladaCella, y->AmpladaCella)) return 0;
    return 1;
}
