// The linear map that brings a band's values into palette classes: see imatges_md.h.
#include "raster/imatges_md.h"

#include <cmath>

#include "rel/odbc_dbf.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

namespace {

bool EsTipusReal(const TIPUS_DADA *t)
{
    if (!t) return false;
    // Every floating-point kind: single and double precision, plain or packed, and the image containers'.
    switch (t->codi) {
    case 4: case -4: case 8: case -8: case 40: case 50: case 42: case 43: case 44: return true;
    default: return false;
    }
}

} // namespace

int CalculaTransformacioLinealBanda(double *factor, double *desplacament, const METADADES_CAPA *md, uint32_t banda,
                                    uint32_t k)
{
    *factor = 1;
    *desplacament = 0;
    const BD_GENERICA *bd = md && md->taula.TipusBD == BD_BANDES ? static_cast<const BD_GENERICA *>(md->taula.descriptor) : nullptr;
    if (!bd || banda >= bd->nBandes) return 0;
    const DESCRIPCIO_BANDA &b = bd->banda[banda];
    const double minim = b.estadistics.Minim, maxim = b.estadistics.Maxim;
    const bool real = EsTipusReal(b.TipusDada);
    double d;
    if (minim > maxim) d = 1;
    else d = real ? maxim - minim : maxim - minim + 1;
    const double eps = std::ldexp(1.0, -23);
    if (b.HiHaNoData && (b.NoData < minim * (1 - eps) || b.NoData > maxim * (1 + eps))) d += 1;
    if (double(k) >= d && maxim <= double(k) && minim >= 0 && !real) return 0;
    *factor = double(k) / d;
    *desplacament = -double(k) * minim / d;
    return 1;
}
