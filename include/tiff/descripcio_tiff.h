// A TIFF as the rest of the library sees a raster that has no REL: its complete layer description (one
// band per sample, placed by its georeference, with its reference system and NODATA), and the row of the
// data-type table of a band.
#pragma once

#include <cstdint>

struct BD_GENERICA;
struct DIRECTORI_TIFF;
struct METADADES_CAPA;
struct TIPUS_DADA;

// 0 when the row was found, 1 for a null directory or an unknown code.
int DonaFilaTipusDadaBandaTIFF(const TIPUS_DADA **fila, const DIRECTORI_TIFF *d, uint16_t banda);
// 0 and a new record (released with AlliberaMetadades) in *md; 1 after the message, nothing handed out.
int CreaDescripcioRasterDesDeTIFF(const char *nom, METADADES_CAPA **md);
// A new band table with one band per sample of the directory, placed by its georeference; 0, or 1 with the
// table left null (after the message). `nom` (the TIFF) and `unitats` may be null.
int CreaBandesDesDeTIFF(BD_GENERICA **bd, const DIRECTORI_TIFF *d, const char *nom, const char *unitats);
