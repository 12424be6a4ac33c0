// The band of a raster REL that a data file holds.
#pragma once

#include <cstdint>

// nom: 260 bytes, "" when no band of [ATTRIBUTE_DATA] has that file; n_bandes (may be null): the bands listed.
// Returns nom.
char *DonaNomBandaDeFitxerREL(char *nom, uint32_t *n_bandes, const char *fitxer_dades, const char *rel);
