#include "topogen/enllac_analisi.h"

#include "topogen/rasteritzacio.h"
#include "vector/enllac_capes.h"

void EnllacaCapesAnalisi(void)
{
    EnllacaCapes();
    EnllacaRasteritzacio();
}
