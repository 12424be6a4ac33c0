#include "topogen/enllac_analisi.h"

#include "metadata/funcions_imatges.h"
#include "raster/funcions_estructuracio.h"
#include "topogen/estructuracio.h"
#include "topogen/rasteritzacio.h"
#include "vector/enllac_capes.h"
#include "tiff/descripcio_tiff.h"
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
                                                CreaDescripcioRasterDesDeGIF, CreaDescripcioRasterDesDeTIFF};
#else
    // TIFFs are read by the program's own reader in every build.
    const FUNCIONS_IMATGES_METADADES imatges = {nullptr, nullptr, nullptr, CreaDescripcioRasterDesDeTIFF};
#endif
    EstableixFuncionsImatgesMetadades(&imatges);
    const FUNCIONS_ESTRUCTURACIO estructuracio = {EstructuraCapesVectorials};
    EstableixFuncionsEstructuracio(&estructuracio);
}
