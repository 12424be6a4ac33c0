// Whether two raster bands lie on the same grid.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include <windows.h>

#include "general/numeric.h"
#include "metadata/bandesmd.h"
#include "metadata/copiamd.h"
#include "rel/BDGneric.h"

namespace {

} // namespace

// Column and row counts and extents come from the two bands, but the horizontal system comes from
// the records that hold them. The tests run in sequence and the first mismatch returns 0.
int TenenMateixaMallaBandes(const METADADES_CAPA *a, uint32_t ia, const METADADES_CAPA *b, uint32_t ib, int flag)
{
    const DESCRIPCIO_BANDA *x = DonaBandaMD(a, ia), *y = DonaBandaMD(b, ib);
    if (!x || !y) return 0;
    if (x->columnes != y->columnes || x->files != y->files) return 0;
    const ENVOLUPANT &e = x->DescEspacial.env, &f = y->DescEspacial.env;
    if (!DoublesIgualsTolFloat(e.MinX, f.MinX) || !DoublesIgualsTolFloat(e.MinY, f.MinY) || !DoublesIgualsTolFloat(e.MaxX, f.MaxX) ||
        !DoublesIgualsTolFloat(e.MaxY, f.MaxY))
        return 0;
    const SRH_CAPA &s = a->SRH, &t = b->SRH;
    // The distortion factor is compared exactly, without the tolerance given to the extents, so a
    // difference in its last digit already separates two grids.
    if (s.tipus != t.tipus || _stricmp(s.HorizontalSystemIdentifier, t.HorizontalSystemIdentifier) ||
        _stricmp(s.unitats, t.unitats) || _stricmp(s.unitatsY, t.unitatsY) || s.FactorDistorsio != t.FactorDistorsio)
        return 0;
    if (flag && !DoublesIgualsTolFloat(x->AmpladaCella, y->AmpladaCella)) return 0;
    return 1;
}
