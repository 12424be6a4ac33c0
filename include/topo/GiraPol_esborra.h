// Deleting one polygon of a polygon layer: its record, its arc list and its table records go; the polygons
// above it move down one number.
#pragma once

#include <cstdint>

#include "dbf/CapcaDBF.h"
#include "topo/girapol.h"
#include "vector/LibTop_topologia.h"

// 0 removed, 1 failure after its message. The layer's files change all together or not at all; the
// structure (when given) follows the files.
int EsborraPoligon(const char *pol, uint32_t poligon, BDXP *taula_pol, ESTRUCTURA_TOPOLOGICA *e);
// The same on an open file set whose files are the ones to change.
int EsborraPoligonConjunt(CONJUNT_FITXERS_VECTOR *c, uint32_t poligon, BDXP *taula_pol, ESTRUCTURA_TOPOLOGICA *e);
