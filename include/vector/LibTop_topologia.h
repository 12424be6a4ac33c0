// A layer's topology in memory: every record of its arc, node and polygon files, with the vertices and
// lists left in the files; where a node lies, its Z, the direction in which each arc leaves it, and the
// tolerant order of points.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "vector/LibTop.h"

struct ESTRUCTURA_TOPOLOGICA {
    uint32_t NNodes;
    REGISTRE_NODE *Nodes;
    uint32_t NArcs;
    REGISTRE_ARC *Arcs;
    REGISTRE_Z *ZArcs; // null for a two-dimensional arc file
    uint32_t NPoligons;
    REGISTRE_POLIGON *Poligons; // null when no polygon file was loaded
};

// A header of version 1.0 or 1.1 with the extension's type; false after its message (62 or 167).
bool LlegeixCapcaleraTopologia(FILE *f, const char *extensio, CAPCALERA_VECTOR *c);

// 0 loaded; 1 the arcs, 2 the nodes, 3 the polygons failed (every count checked against its file).
int LlegeixEstructuraTopologica(FILE *fpol, FILE *farc, FILE *fnod, ESTRUCTURA_TOPOLOGICA *e);
// The files come from the streams given or are opened here (and closed before returning): 0 loaded; 1
// failure before loading; otherwise the code above after message 20 with the file's name.
int ObreILlegeixEstructuraTopologica(const char *nom_pol, FILE *fpol, const char *nom_arc, FILE *farc, FILE *fnod,
                                     ESTRUCTURA_TOPOLOGICA *e);
void AlliberaEstructuraTopologica(ESTRUCTURA_TOPOLOGICA *e);

// Where the node lies (and its Z combined by the mode over the ends of its arcs when z is given). 0, or 1
// after a message (7096 for a place that is not a finite number).
int DonaCoordenadesNode(PUNT_2D *p, double *z, uint32_t node, const REGISTRE_NODE *nodes, uint32_t n_nodes,
                        FILE *fnod, const REGISTRE_ARC *arcs, const REGISTRE_Z *zarcs, uint32_t n_arcs, FILE *farc,
                        int mode);
// The angle in [0, 2 pi) of the arc's first segment seen from the end that the exclusive or of the two
// flags selects (set: the initial end).
double DireccioArcANode(FILE *farc, const REGISTRE_ARC *arcs, uint32_t arc, bool a, bool b);
// The number of other arc ends at the node whose direction is smaller than the reference one, or 0 when
// all of them are. The reference is the direction from the node to p, or that of the reference arc at its
// end. The counts bound the node and arc numbers read from the files.
uint32_t PosicioDireccioANode(const PUNT_2D *p, uint32_t node, uint32_t arc_ref, bool ref_inicial, FILE *fnod,
                              const REGISTRE_NODE *nodes, FILE *farc, const REGISTRE_ARC *arcs, uint32_t n_nodes,
                              uint32_t n_arcs);
// -1, 0 or 1: X first, with 25 machine epsilons of the larger magnitude; within that, the exact X decides
// before Y does. In line: the sorted point lists of arc-node building run it at every probe of their searches.
inline int ComparaPunts(const PUNT_2D *a, const PUNT_2D *b)
{
    // fmax of two magnitudes, written out: the library call is not inlined, and it answers the same (a NaN
    // gives way to the other value).
    const auto Major = [](double u, double v) { return v != v ? u : u > v ? u : v; };
    const double tx = Major(std::fabs(a->x), std::fabs(b->x)) * (25 * DBL_EPSILON);
    const double ty = Major(std::fabs(a->y), std::fabs(b->y)) * (25 * DBL_EPSILON);
    if (a->x > b->x + tx) return 1;
    if (a->x < b->x - tx) return -1;
    if (a->y > b->y + ty) return a->x < b->x ? -1 : 1;
    if (a->y < b->y - ty) return a->x > b->x ? 1 : -1;
    return 0;
}

// Options of ConverteixNodesAPunts.
#define NODES_A_PUNTS_SENSE_TAULA 1
#define NODES_A_PUNTS_SENSE_METADADES 2
// The nodes of an arc-node layer as the points of a new point file (written beside and put in place whole),
// with the node table as its table and the node REL as its REL unless the options leave them out. 0 or 1.
int ConverteixNodesAPunts(const char *fitxer_pnt, const char *capa, int opcions);
