#include "topogen/enllac_analisi.h"

#include "metadata/funcions_imatges.h"
#include "raster/funcions_estructuracio.h"
#include "topogen/estructuracio.h"
#include "topogen/rasteritzacio.h"
#include "vector/enllac_capes.h"
#ifndef _WIN32
#include "raster/imatges_md.h"
#endif

void EnllacaCapesAnalisi(void)
{
    EnllacaCapes();
    EnllacaRasteritzacio();
#ifndef _WIN32
    // The metadata reader describes pictures without a REL through the picture modules (not yet in the
    // Windows build, whose readers answer that they are not available).
    const FUNCIONS_IMATGES_METADADES imatges = {CreaDescripcioRasterDesDeJPEG, CreaDescripcioRasterDesDePNG,
                                                CreaDescripcioRasterDesDeGIF};
    EstableixFuncionsImatgesMetadades(&imatges);
#endif
    const FUNCIONS_ESTRUCTURACIO estructuracio = {EstructuraCapesVectorials};
    EstableixFuncionsEstructuracio(&estructuracio);
}
