// The mosaic's parameter record and the structuring options of the vector mosaic.
#include "raster/mosaic2.h"

#include <cstring>

#include "raster/LibImg.h"

// Gives the mosaic its starting parameters and turns the vector options into a structuring mask
// and mark.
void InicialitzaParametresMosaic(PARAMETRES_MOSAIC *p)
{
    memset(p, 0, sizeof *p);
    // Left at this value, raster passes set no output NODATA; a zero would be taken as one.
    p->nodata_sortida = NODATA_INTERN_IMG;
}

uint32_t DonaOpcionsEstructuracioMosaic(const OPCIONS_MOSAIC_VECTORIAL *opcions)
{
    uint32_t o = 64;
    if (opcions->opcions_triades) {
        // Replaces the 64; 0x8000 wins over 0x10000. With neither, and 0x40000 not suppressed, the
        // result is 0x60000.
        o = opcions->opcio_8000 ? 0x8000u : opcions->opcio_10000 ? 0x10000u : 0x20000u;
        if (!opcions->sense_opcio_40000) o += 0x40000u;
    }
    if (opcions->opcio_1000000) o += 0x1000000u;
    return o;
}

int DonaMarcaEstructuracioMosaic(const OPCIONS_MOSAIC_VECTORIAL *opcions)
{
    return opcions->sense_marca_estructuracio ? 0 : 1;
}
