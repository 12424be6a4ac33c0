// Where a TIFF lies on the ground: its GeoTIFF tie point and pixel scale, its model transformation or the
// world file beside it give a cell size and an envelope; its GeoTIFF keys give the reference system and
// units of a metadata record.
#pragma once

#include <cstdint>

struct DIRECTORI_TIFF;
struct ENVOLUPANT;
struct METADADES_CAPA;

// How a georeference was found.
enum GEOREFERENCIA_TIFF : int {
    GEOREF_TIFF_PIXELS = 0,        // none: the pixel geometry
    GEOREF_TIFF_PUNT_LLIGAM = 1,   // tie point and pixel scale
    GEOREF_TIFF_TRANSFORMACIO = 2, // model transformation
    GEOREF_TIFF_FITXER_MON = 3,    // world file beside the image
};

// The georeference rule: envelope, cell width and height (positive), the X and Y steps as the source
// states them (the Y step keeps its sign) and, for a world file, whether its extent looks geographic.
// Every output may be null. `nom` is the image whose world file is looked for.
GEOREFERENCIA_TIFF AplicaGeoreferenciaTIFF(const char *nom, const DIRECTORI_TIFF *d, ENVOLUPANT *env,
                                           double *amplada_cella, double *alcada_cella, double *pas_x,
                                           double *pas_y, int *geografiques);
// When the placement that the GeoTIFF tags give cannot be held by a layer's grid (a rotated, sheared or
// mirrored model transformation, rows running northwards, ground control points only) and so `cas` is
// the pixel geometry, the one message that says the layer has no placement, naming `nom`. 1 when shown.
int AvisaGeoreferenciaNoUsadaTIFF(const char *nom, const DIRECTORI_TIFF *d, GEOREFERENCIA_TIFF cas);
// The same, as the library offers it: 0.
int DonaGeoreferenciaTIFF(const char *nom, const DIRECTORI_TIFF *d, ENVOLUPANT *env, double *amplada_cella,
                          double *alcada_cella, double *pas_x);
// A horizontal reference system and units for the record from the GeoTIFF keys, the parameter file's
// defaults filling in what the keys leave unknown when `per_defecte` is 1.
void AssignaSRHDesDeEPSGTIFF(const DIRECTORI_TIFF *d, METADADES_CAPA *md, int per_defecte);
// Writes the directory's list of tie points (two or more) as a DBF table of LON, LAT, Z, COL, ROW, K and
// ROW_Y, then says so in an information box. 0 done or nothing to write; 1 after message 51.
int EscriuFitxerPuntsControl(const DIRECTORI_TIFF *d, const char *nom_dbf);
