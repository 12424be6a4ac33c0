// The arc sides of a polygon file: two entries per arc of the arc source, each naming the polygon on that
// side and the arc's place in that polygon's list; read from a polygon file, completed with the arcs no
// polygon uses, and written back as polygon records with their arc lists.
#pragma once

#include <cstdint>
#include <cstdio>

#include "vector/LibTop.h"

#pragma pack(push, 1)
struct COSTAT_ARC_POLIGON {
    uint32_t Arc;
    uint8_t Indicadors; // the flag byte of the arc-list entry
    int32_t Poligon;    // -1 when no polygon lies on that side
    int32_t Posicio;    // of the arc in that polygon's list
    int32_t Construccio; // the polygon builder's own; zero here
};
#pragma pack(pop)
static_assert(sizeof(COSTAT_ARC_POLIGON) == 17);

// The table of 2 a entries from the polygons' lists, in polygon and list order; the rest of the table is
// left with polygon -1 when asked, or else completed with ReompleLaRestaDePolArc. Every list offset and
// length, and every arc number, is checked against the file and the arc count before anything is read.
// Null after message 264, 101, or 128 with 511 (the table overflows or cannot be completed).
COSTAT_ARC_POLIGON *Llegeix_pol_arc(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t p, uint32_t a,
                                    bool deixa_resta_oberta);
// The same in a zeroed block of global memory (released with AlliberaMemoriaGlobal).
COSTAT_ARC_POLIGON *Llegeix_pol_arc_QX_calloc(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t p, uint32_t a,
                                              bool deixa_resta_oberta);
// The same, reading each list at once.
COSTAT_ARC_POLIGON *Llegeix_pol_arc_rapid(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t p, uint32_t a,
                                          bool deixa_resta_oberta);
// Appends two sides (polygon -1) for every arc that the n filled entries do not name, so that the table
// holds 2 a entries. 0 done; 1 after message 128 with 511 ("2, " an arc with one side, "4, " one with more
// than two, "3, " no room or not 2 a at the end) or internal error 486.
int ReompleLaRestaDePolArc(COSTAT_ARC_POLIGON *taula, uint32_t n, uint32_t a);
// At the current position: the p polygon records, then the table's entries in order, each non-empty list
// as its N_ARCS 5-byte entries padded with zeros to a multiple of 8. The list offsets must have been set
// (AssignaAdrecesLlistesArcs). 0 done, 1 on a write failure (no message; the file as far as written).
int EscriuPoligonsILlistesArcs(FILE *f, const COSTAT_ARC_POLIGON *taula, const REGISTRE_POLIGON *poligons,
                               uint32_t p);
// qsort order of 5-byte arc-list entries by arc number.
int ComparaEntradesLlistaArcs(const void *a, const void *b);
