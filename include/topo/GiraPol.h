// Editing of polygon layers in place: the vertex rings of polygons and of arc lists held in memory, their
// measures, the test whether a chain of arcs lies inside a polygon, the comparators of arc-list entries, and
// the empty arc-node set that new layers start from.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dbf/CapcaDBF.h"
#include "geometry/elements_vector.h"
#include "geometry/env.h"
#include "topo/girapol.h"
#include "vector/LibTop_topologia.h"
#include "vector/pol_arc.h"

struct TRANSFORMACIO_COORD;

// ---- Empty arc-node set ----

// Options of CreaConjuntArcNodBuit.
#define CONJUNT_BUIT_3D 0x10
#define CONJUNT_BUIT_LONG_ELLIPSOIDAL 0x100
#define CONJUNT_BUIT_SENSE_ESTRUCTURAT 0x400
// What it creates.
#define CONJUNT_BUIT_TOT 0
#define CONJUNT_BUIT_ARCS 1
#define CONJUNT_BUIT_NODES 2

// The node file, N.dbf and N.rel, and/or the arc file, A.dbf and A.rel, holding no element. A file of those
// names that exists already is written over only when the user agrees (nothing is created otherwise).
// 0 created, 1 after a message.
int CreaConjuntArcNodBuit(const char *arc, const char *titol, uint8_t decimals, uint32_t opcions, int que);

// ---- Polygon rings and measures ----

#pragma pack(push, 1)
// An arc-list entry with the number of the ring it belongs to.
struct ENTRADA_ARC_ANELL {
    uint8_t flags;
    uint32_t arc;
    uint32_t anell;
};
#pragma pack(pop)
static_assert(sizeof(ENTRADA_ARC_ANELL) == 9, "packed");

// The rings of a polygon whose arc list is in the .pol file (closed rings one after another, and their
// sizes), into buffers of the caller (heap, grown here and kept with their capacities, null ones made).
// 0 read; 1 after message 256 (out of memory) or 20 (a file cannot be read), the buffers still valid.
int LlegeixAnellsRegistrePoligon(PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_vertexs,
                                 uint32_t *cap_anells, FILE *fpol, const REGISTRE_POLIGON *pol, FILE *farc,
                                 const REGISTRE_ARC *arcs, uint32_t n_arcs);
// The same for an arc list held in memory.
int LlegeixAnellsLlistaArcs(PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_vertexs,
                            uint32_t *cap_anells, const ENTRADA_LLISTA_ARCS *entrades, uint32_t n_entrades, FILE *farc,
                            const REGISTRE_ARC *arcs, uint32_t n_arcs);
// The start node of each entry of the polygon's arc list, in list order, into a heap buffer of the caller.
int LlegeixNodesInicialsPoligon(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, uint32_t **nodes,
                                uint32_t *cap_nodes, uint32_t *n_nodes, const REGISTRE_POLIGON *pol, const REGISTRE_ARC *arcs);
// Planar perimeter and area of polygon p, and with a transformation the ellipsoidal ones. 0, or 1 after a
// message; polygon 0 without rings leaves the outputs untouched.
int CalculaMesuresPoligon(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, const TRANSFORMACIO_COORD *t,
                          uint32_t p, double *perimetre, double *perimetre_e, double *area, double *area_e);
// 1 when every vertex and segment midpoint of the arcs lies inside the polygon (polygon 0: outside the rings
// that bound the layer), 0 otherwise.
int CadenaDinsPoligon(const PUNT_2D *vertexs, const uint32_t *n_vertexs, uint32_t n_anells, uint32_t poligon,
                      const uint32_t *llista_arcs, uint32_t n_llista, FILE *farc, const REGISTRE_ARC *arcs, uint32_t n_arcs,
                      const ENVOLUPANT *env_poligon);
// The record of the polygon that the arc list would make (its list offset 0), its vertex count, and with a
// transformation the ellipsoidal perimeter and area. 0, or 1 after a message.
int CalculaRegistrePoligonDeLlista(REGISTRE_POLIGON *pol, uint64_t *n_vertexs, double *perimetre_e, double *area_e,
                                   const TRANSFORMACIO_COORD *t, const ENTRADA_LLISTA_ARCS *entrades, uint32_t n_entrades,
                                   const REGISTRE_ARC *arcs, uint32_t n_arcs, FILE *farc);
// Comparators of arc-list entries (ENTRADA_LLISTA_ARCS or ENTRADA_ARC_ANELL, whose first five bytes are
// alike) by arc number (ComparaEntradesLlistaArcs, vector/pol_arc.h), and of a ring number with an
// ENTRADA_ARC_ANELL.
int ComparaArcAmbEntrada(const void *arc, const void *entrada);
int ComparaAnellAmbEntrada(const void *anell, const void *entrada);
// The flags of the arc's entry in the first array, else in the second (both sorted by arc); 255 after the
// internal error when it is in neither.
uint8_t DonaIndicadorsArcEnLlistes(uint32_t arc, const ENTRADA_ARC_ANELL *a, uint32_t n_a, const ENTRADA_ARC_ANELL *b,
                                   uint32_t n_b);

// ---- Adding a polygon made of rings ----

struct COPIA_REGISTRE_ARC;
struct CAMPS_EIXAMPLATS;

// One new polygon from its closed rings (each ring a new closed arc of the set, polygon 0 outside it): the
// polygon record, its arc list, its arcs' sides and its table record; the layer is then no longer
// topologically structured. Outer flags: one byte per ring, non-zero for an outer ring (null: ring 0 outer,
// the others holes). Z values and counts per ring as the arc writer takes them (or null); record images of
// the polygon table, and per ring of the arc table (or null). By file names the edit is whole or not at
// all; without a structure one is read for the call. 0 added, 1 after a message.
int AfegeixPoligonAnells(const char *pol, const char *arc, const PUNT_2D *vertexs, const uint32_t *n_vertexs, uint32_t n_anells,
                         const uint8_t *exteriors, const double *z, const int32_t *n_z, BDXP *taula_pol, uint32_t n_registres_pol,
                         char **registres_pol, BDXP *taula_arcs, const uint32_t *n_registres_arcs, char **registres_arcs,
                         const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                         ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions);
// On a set the caller holds open (the caller makes the edit whole); the structure is required.
int AfegeixPoligonAnellsConjunt(CONJUNT_FITXERS_VECTOR *c, const PUNT_2D *vertexs, const uint32_t *n_vertexs, uint32_t n_anells,
                                const uint8_t *exteriors, const double *z, const int32_t *n_z, BDXP *taula_pol,
                                uint32_t n_registres_pol, char **registres_pol, BDXP *taula_arcs,
                                const uint32_t *n_registres_arcs, char **registres_arcs, const TRANSFORMACIO_COORD *transformacio,
                                COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs, ESTRUCTURA_TOPOLOGICA *e,
                                const uint8_t *opcions);

// ---- Cut analysis for polygon splitting ----

// Results of the analysis.
#define TALL_ANALITZAT 0
#define TALL_ERROR 1
#define TALL_NO_PARTEIX 9

// The cut (arcs chain after chain, the arcs per chain) checked against the polygon it splits (the given one,
// or 0 to search it): each cut arc's direction (4 walked backwards), the closed kind (0 open, 1 a chain that
// closes, 2 a chain joining two nodes of one hole), the polygon's arc list and its rings sorted into those
// a cut end touches and the others. The lists are heap blocks the caller frees; the ring buffers are those
// of LlegeixAnellsRegistrePoligon. The structure's polygon array gets room for one record more. 0, 1 after
// a message, 9 when the cut does not split one polygon (internal errors shown only with informa).
int AnalitzaTallPoligon(CONJUNT_FITXERS_VECTOR *c, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena, uint32_t n_cadenes,
                        ESTRUCTURA_TOPOLOGICA *e, int informa, uint8_t **sentits, uint32_t *n_total, uint8_t *tancat,
                        uint32_t *poligon, PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_v,
                        uint32_t *cap_a, ENTRADA_LLISTA_ARCS **llista_pol, ENTRADA_LLISTA_ARCS **tocats,
                        ENTRADA_LLISTA_ARCS **no_tocats, uint32_t *toca_exterior, uint32_t *toca_interior, uint32_t *n_tocats,
                        uint32_t *n_no_tocats, uint32_t donat, int permissiu);
