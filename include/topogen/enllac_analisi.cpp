#include "topogen/enllac_analisi.h"

#include "raster/funcions_estructuracio.h"
#include "topogen/estructuracio.h"
#include "vector/enllac_capes.h"

void EnllacaCapesAnalisi(void)
{
    EnllacaCapes();
    FUNCIONS_ESTRUCTURACIO estructuracio = {EstructuraCapesVectorials};
    EstableixFuncionsEstructuracio(&estructuracio);
}
