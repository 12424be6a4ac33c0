// Pictures (JPEG, PNG, GIF) and palette-coloured ".img" rasters of one size drawn over each other, in order,
// into one JPEG, PNG or GIF picture: later inputs cover earlier ones except where they are transparent (a
// PNG's alpha below 25, a GIF's transparent index, an ".img" cell of NODATA or without palette entry).
#pragma once

#include <cstdint>

#include "jpeg/conversio_imatges.h"

struct TIPUS_DADA;

// The output's extension chooses JPEG ("jpg", "jpeg"), PNG ("png") or GIF (any other). Width and height -1
// take the size of the first input; every input must have the picture's size. Palettes, NODATA values (-1
// none) and data types are parallel to the inputs and used for the ".img" ones (palettes required; the other
// two, when null, come from each raster's documentation). An ".img" input must hold bytes. The background
// colour (null: none) is laid first; in a GIF it is the transparent entry. The output is written beside its
// name and put in place when whole. 0 done; 1 after a message (none for no input).
int ConverteixRasterImatge(const char *nom_sortida, int32_t amplada, int32_t alcada, const char *const *noms,
                           const char *const *paletes, const int32_t *nodata, const TIPUS_DADA *const *tipus,
                           uint32_t n, uint16_t qualitat, const COLOR_RGB *fons);
