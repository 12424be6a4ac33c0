// The grid record of a raster held in memory, map points as fractional grid positions, and single values
// read straight from a raster file.
#include "raster/LibImg_remostreig.h"

#include <cmath>
#include <cstdlib>

#include "general/missatge.h"
#include "general/numeric.h"
#include "raster/LibImg.h"

namespace {
const unsigned kSenseMemoriaLibImgMalla = 264;
}

// Every field is set, the median ones to none and the bounds from the arguments whatever the method: a
// record filled here never carries a value left from before.
MALLA_RASTER *OmpleMallaRaster(MALLA_RASTER *m, const void *dades, int32_t columnes, int32_t files, uint8_t te_nodata,
                               const void *nodata, double cela_x, double cela_y, double MinX, double MinY,
                               int32_t metode, uint8_t fora_rang, double minim, double maxim)
{
    m->dades = dades;
    m->columnes = columnes;
    m->files = files;
    m->te_nodata = te_nodata;
    m->nodata = nodata;
    m->cela_x = cela_x;
    m->cela_y = cela_y;
    m->MinX = MinX;
    m->MinY = MinY;
    m->mediana_treball = nullptr;
    m->mediana_opcions = 0;
    // Only the bilinear kernels read the mode.
    m->fora_rang = metode == REMOSTREIG_BILINEAL ? fora_rang : 0;
    m->minim = minim;
    m->maxim = maxim;
    return m;
}

int32_t CoordenadaAColumnaFila(double *cf, const double *punt, const MALLA_RASTER *m)
{
    cf[0] = (punt[0] - m->MinX) / m->cela_x;
    cf[1] = m->files - (punt[1] - m->MinY) / m->cela_y;
    // Written so that NaN falls outside.
    return cf[0] >= 0 && cf[0] < m->columnes && cf[1] >= 0 && cf[1] < m->files ? 0 : 1;
}

double DonaValorRasterEnPunt(const double *punt, uint8_t tipus_punt, int32_t columnes, int32_t files,
                             uint8_t te_nodata, double nodata, double cela_x, double cela_y, double MinX, double MinY,
                             uint8_t tipus, int32_t bytes_fila, uint8_t bytes_valor, FILE *f, double per_defecte)
{
    double cf[2] = {punt[0], punt[1]};
    if (tipus_punt == 1) {
        MALLA_RASTER m;
        OmpleMallaRaster(&m, nullptr, columnes, files, 0, nullptr, cela_x, cela_y, MinX, MinY, REMOSTREIG_VEI_PROPER,
                         0, 0, 0);
        if (CoordenadaAColumnaFila(cf, punt, &m)) return per_defecte;
    } else if (!(cf[0] >= 0 && cf[0] < columnes && cf[1] >= 0 && cf[1] < files)) {
        return per_defecte;
    }
    if (SituaFilaIMG(0, f, nullptr, columnes, files, (int8_t)tipus, (uint32_t)bytes_fila, bytes_valor,
                     (int32_t)cf[1], nullptr))
        return per_defecte;
    double *fila = (double *)malloc(sizeof(double) * (size_t)columnes);
    if (!fila) {
        MostraMissatgeErrorId(kSenseMemoriaLibImgMalla);
        return per_defecte;
    }
    double v = per_defecte;
    bool llegit = LlegeixFilaIMGADouble(0, f, nullptr, fila, columnes, (int8_t)tipus, (uint32_t)bytes_fila) == 0;
    if (llegit) v = fila[(int32_t)cf[0]];
    free(fila);
    if (!llegit) return per_defecte;
    if (te_nodata == 1 && !DifereixenDoublesTolFloat(v, nodata)) return per_defecte;
    return v;
}
