// The symbol extents of a point layer that draws an image at each point: one rectangle per drawn symbol,
// centred on its point and as large as the symbol's columns and rows times the caller's cell size, with
// the symbol file of each. The point layer then stands in for a list of data files.
#pragma once

#include <cstdint>

#include "geometry/env.h"

// The rectangles in the order made, and the symbol files (absolute) in one block at a fixed stride behind
// the first pointer of *noms; the caller frees the array, the block and the pointer array. Null on failure
// (also when no point gives a rectangle).
ENVOLUPANT *CalculaEnvolupantsSimbolsPunts(const char *fitxer_pnt, char ***noms, uint32_t *n, double amplada_cella,
                                           double alcada_cella);
