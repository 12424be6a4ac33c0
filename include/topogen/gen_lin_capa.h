// Generalisation of a whole arc layer: every arc smoothed and simplified, its end nodes kept and, unless
// asked otherwise, its topology (the order of the arcs around each node, no new crossing); the arc file and
// its table rewritten to match and the process recorded in the layer's lineage.
#pragma once

#include <cstdint>

#include "topogen/gen_lin.h"

// Bits of OPCIONS_GENERALITZACIO::Opcions for a layer.
#define GENERALITZACIO_CAPA_VORA_EXTERIOR 2 // a polygon layer's outer arcs stay as they are
#define GENERALITZACIO_CAPA_SENSE_TOPOLOGIA 4 // topology is not preserved

// Kinds of GeneralitzaCapa.
#define GENERALITZA_SEGONS_ORIGEN 0
#define GENERALITZA_ARCS_COPIA 1
#define GENERALITZA_ARCS_MATEIXA 2
#define GENERALITZA_POLIGONS_COPIA 3
#define GENERALITZA_POLIGONS_MATEIXA 4

// The arcs of the arc file, or of the polygon file's arc source, generalised in place: the arc file, its table
// and the polygon file replaced as one, then the polygon table's measures recomputed; a kept vertex keeps
// its elevations. 0 done, 1 failure (reported).
int GeneralitzaArcs(const char *fitxer_pol, const char *fitxer_arc, const OPCIONS_GENERALITZACIO *opcions);
// The source layer copied to the destination and the copy generalised (kinds 1 arcs, 3 polygons with their
// arc source), or the destination itself (kinds 2 and 4); kind 0 decides by the source's extension, an IDRISI
// vector file becoming an arc or polygon layer at the destination first. The source is never written. 0 done,
// 1 failure (reported).
int GeneralitzaCapa(const char *origen, const char *desti, const OPCIONS_GENERALITZACIO *opcions, int tipus,
                    int no_preguntis);
// A polygon layer generalised in place with the given tolerance and option bits.
int GeneralitzaPoligonsAmbTolerancia(const char *capa, double tolerancia, uint32_t opcions);
