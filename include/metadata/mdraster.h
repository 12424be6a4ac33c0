// The metadata record of a raster layer that has no REL yet: one band table of bands in one data file,
// sized, typed and placed on a grid of unit cells, for the caller to refine and write.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// A new record (released with AlliberaMetadades), or null after a reported failure. tipus_srh: 0
// cartographic, 1 local, 2 without georeference; numerades: bands named by number rather than as colour
// channels; codi: the data type of every band.
METADADES_CAPA *CreaMetadadesRaster(uint8_t tipus_srh, const char *id_srh, const char *unitats, uint32_t n_bandes,
                                    const char *fitxer, int32_t columnes, int32_t files, int numerades, int8_t codi,
                                    const char *unitats_bandes);
