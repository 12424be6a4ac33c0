// The rings of a polygon's arc list put in the order the system reads: each container followed at once by
// the holes it holds, every hole under its nearest container (for polygon 0 the containers are its rings
// without the outer flag).
#pragma once

#include <cstdint>

#include "topo/girapol.h"

// 0 done (the arrays reordered in place), 1 after a message (the arrays as they were). Without vertices the
// rings are read from the arc list and the set's arc file, and counts and ring count are not read.
int OrdenaAnellsPoligon(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, ENTRADA_LLISTA_ARCS *llista, uint32_t n,
                        PUNT_2D *vertexs, uint32_t *n_vertexs, uint32_t n_anells, uint32_t poligon);
// The position moved past the next entry that closes a ring: 0, or 1 when the list ends before one.
int AvancaFinalAnell(const ENTRADA_LLISTA_ARCS *llista, uint32_t n, uint32_t *posicio);
