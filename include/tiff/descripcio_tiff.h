// A TIFF as the rest of the library sees a raster that has no REL: its complete layer description (one
// band per sample, placed by its georeference, with its reference system and NODATA), and the row of the
// data-type table of a band.
#pragma once

#include <cstdint>

struct DIRECTORI_TIFF;
struct METADADES_CAPA;
struct TIPUS_DADA;

// 0 when the row was found, 1 for a null directory or an unknown code.
int DonaFilaTipusDadaBandaTIFF(const TIPUS_DADA **fila, const DIRECTORI_TIFF *d, uint16_t banda);
// 0 and a new record (released with AlliberaMetadades) in *md; 1 after the message, nothing handed out.
int CreaDescripcioRasterDesDeTIFF(const char *nom, METADADES_CAPA **md);
