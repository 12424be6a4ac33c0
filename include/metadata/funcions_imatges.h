// What the metadata reader asks of the picture modules, which stand above it in the raster layer: the
// description of a JPEG, PNG, GIF, TIFF, ECW, JPEG 2000 or MrSID image without a REL as a raster layer. The start-up call of the programs that
// link the raster layer hands these over (EnllacaCapesAnalisi, topogen/enllac_analisi.h); until then such a
// picture answers that its description is not available yet.
#pragma once

struct METADADES_CAPA;

struct FUNCIONS_IMATGES_METADADES {
    // 0 and a new record in *md, or 1 after the message.
    int (*CreaDescripcioRasterDesDeJPEG)(const char *nom, METADADES_CAPA **md);
    int (*CreaDescripcioRasterDesDePNG)(const char *nom, METADADES_CAPA **md);
    int (*CreaDescripcioRasterDesDeGIF)(const char *nom, METADADES_CAPA **md);
    // A TIFF by the imagery layer's own reader.
    int (*CreaDescripcioRasterDesDeTIFF)(const char *nom, METADADES_CAPA **md);
    // ECW and JPEG 2000 images (and "ecwp://" streams), and MrSID images, through the vendor libraries.
    int (*CreaDescripcioRasterDesDeECW)(const char *nom, METADADES_CAPA **md);
    int (*CreaDescripcioRasterDesDeMrSID)(const char *nom, METADADES_CAPA **md);
};

// The functions in use; each member is never null.
extern FUNCIONS_IMATGES_METADADES FuncionsImatgesMetadades;
// Takes the non-null members of the record given; null restores the defaults.
void EstableixFuncionsImatgesMetadades(const FUNCIONS_IMATGES_METADADES *funcions);
