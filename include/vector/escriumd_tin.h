// Whether a polygon file is a triangulated network.
#pragma once

#include "metadata/metadades.h"

// 1 when a polygon file is a triangulated network: a three-dimensional polygon file of a record of
// polygons whose main table (not a band table) has the vertex-count and polygon-count fields, and every
// polygon after the first with whole values there has 4 vertices and at most 1 polygon. 0 otherwise.
int EsPoligonsTIN(const METADADES_CAPA *md, const char *fitxer_pol);
