// The direct input stage of arc-node building: clean line inputs (ASCII vector files, arc files and the arcs
// of polygon files) are read once, their ends snapped through the sorted point list, coinciding vertices
// dropped, and each arc's vertices written straight into the result's element file.
#pragma once

#include <cstdint>

#include "geometry/env.h"
#include "topo/tessimf.h"

// 0, or 1 after its message. Takes the place of the reading and intersection phases; the writing phase
// (EscriuArcsNodesTessim) follows.
int LlegeixEntradesTessimDirecte(CONTEXT_TESSIM *c);
// Removes point k of n (the later ones move down) and, with Z values and c > 0, vertex k's value from each of
// the c runs of n values (value j of vertex i at i + n x j); with c < 0 the values are left alone.
void EliminaVertexIZ(PUNT_2D *punts, double *z, uint32_t n, int32_t c, uint32_t k);
