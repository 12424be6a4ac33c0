// Pictures seen as raster layers without a REL: the layer metadata of a JPEG (one band, or three colour
// bands), a PNG (three colour bands) or a GIF (one palette band), placed by the world file beside the picture
// when there is one; and the linear map that brings a band's values into a number of palette classes.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// 0 and a new record in *md (released with AlliberaMetadades), or 1 after the message.
int CreaDescripcioRasterDesDeJPEG(const char *nom, METADADES_CAPA **md);
// The same for the JPEG nom with the picture read from llegit (a working file about to take nom's place).
int CreaDescripcioRasterDesDeJPEGLlegit(const char *nom, const char *llegit, METADADES_CAPA **md);
int CreaDescripcioRasterDesDePNG(const char *nom, METADADES_CAPA **md);
int CreaDescripcioRasterDesDeGIF(const char *nom, METADADES_CAPA **md);

// 0 with factor 1 and offset 0 when the band's values already fit classes 0 to k, else 1 with the factor and
// offset that map the band's range onto 0 to k (class = value x factor + offset).
int CalculaTransformacioLinealBanda(double *factor, double *desplacament, const METADADES_CAPA *md, uint32_t banda,
                                    uint32_t k);
