// Editing of polygon layers in place: the vertex rings of polygons and of arc lists held in memory, their
// measures, the test whether a chain of arcs lies inside a polygon, the comparators of arc-list entries, and
// the empty arc-node set that new layers start from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
// The same as the split runs it: every cut that splits no polygon answers 9 (the analysis above answers
// some of them 1 without a message).
int AnalitzaTallPoligonDivisio(CONJUNT_FITXERS_VECTOR *c, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena, uint32_t n_cadenes,
                               ESTRUCTURA_TOPOLOGICA *e, int informa, uint8_t **sentits, uint32_t *n_total, uint8_t *tancat,
                               uint32_t *poligon, PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_v,
                               uint32_t *cap_a, ENTRADA_LLISTA_ARCS **llista_pol, ENTRADA_LLISTA_ARCS **tocats,
                               ENTRADA_LLISTA_ARCS **no_tocats, uint32_t *toca_exterior, uint32_t *toca_interior, uint32_t *n_tocats,
                               uint32_t *n_no_tocats, uint32_t donat, int permissiu);

// ---- Polygons built from selected arcs ----

struct CONTEXT_CICLAR;

// The polygon builder run over the chosen arcs of the set (dangling ones dropped first, opcio_penjants
// passed to their removal): the context, zeroed here, then holds the polygons, their arc lists (polygon
// after polygon) and the arcs' sides. With escriu the polygons are also written to a temporary polygon file
// named by the context. 0 built (or nothing left to build), 1 after a message; either way the context is
// released by AlliberaPoligonsArcsSeleccionats.
int ConstrueixPoligonsArcsSeleccionats(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, CONTEXT_CICLAR *ctx, uint32_t n_arcs,
                                       const uint32_t *arcs, uint8_t escriu, uint8_t opcio_penjants);
void AlliberaPoligonsArcsSeleccionats(CONTEXT_CICLAR *ctx);
// The same over the chosen arcs alone, as a layer of their own (nothing written, dangling arcs dropped as
// above): the arcs renumbered in their order, *arcs_context[k] being the layer's number of the context's arc
// k, with the nodes they end at and those nodes' lists of them in temporary files removed before it returns;
// so that the build costs what the chosen arcs are, not the layer. 0 built, 1 after a message; released by
// AlliberaPoligonsArcsSeleccionats.
int ConstrueixPoligonsSubxarxa(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, CONTEXT_CICLAR *ctx, uint32_t n_arcs,
                               const uint32_t *arcs, uint8_t opcio_penjants, std::vector<uint32_t> *arcs_context);
// The polygon-building context over just the given arcs of the set (opened and closed here), for callers
// that read the built polygons: ConstrueixPoligonsArcsSeleccionats writing nothing and keeping dangling
// arcs' removal plain. 0 built, 1 after a message; released by AlliberaPoligonsArcsSeleccionats.
int PreparaCiclarArcs(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, CONTEXT_CICLAR *ctx, uint32_t n_arcs, const uint32_t *arcs);
// The polygon that the ring (one closed vertex ring) makes with the arcs of polygon 0's list inside or on
// it: the one holding the point, or without a point the one beside the reference arc (resultat[0].arc on
// entry). Its entries go to resultat (room for n_llista0 entries), its number in the context to *poligon
// (-1: nothing built). 0, or 1 after a message.
int ConstrueixPoligonArcsInteriors(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, const PUNT_2D *punt, const PUNT_2D *anell,
                                   uint32_t n_anell, ENTRADA_LLISTA_ARCS *resultat, uint32_t *n_resultat,
                                   const ENTRADA_LLISTA_ARCS *llista0, uint32_t n_llista0, CONTEXT_CICLAR *ctx,
                                   int32_t *poligon, uint8_t escriu);
// The polygon closed by the ring of polygon `poligon` that the reference arc closes (ring 0 when none), with
// polygon 0's arcs inside it: its vertex rings into the caller's buffers (those of
// LlegeixAnellsRegistrePoligon) and, when asked, its arc list (a heap block the caller frees). Nothing is
// left on disk. 0 (no rings when either list is empty), 1 after a message.
int ConstrueixPoligonTancatPerAnell(CONJUNT_FITXERS_VECTOR *c, uint32_t poligon, uint32_t arc_referencia, const PUNT_2D *punt,
                                    ESTRUCTURA_TOPOLOGICA *e, PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells,
                                    uint32_t *cap_v, uint32_t *cap_a, ENTRADA_LLISTA_ARCS **resultat, uint32_t *n_resultat);

// ---- Polygon split ----

// Results of the split (and TALL_NO_PARTEIX from the analysis).
#define PARTEIX_POL_FET 0
#define PARTEIX_POL_ERROR 1
#define PARTEIX_POL_SENSE_AMPLADA 2

// Polygon `poligon` (0: the one the cut crosses) split along the cut: it keeps its number and records and
// becomes the first piece, the second piece a new last polygon with copies of its records; the shared field
// (any index not below the field count: none) shared out by area. The layer's files change all together or
// not at all; the structure follows them. 0, 1 after a message, 2 a count field could not be widened, 9 the
// cut splits no polygon (nothing written).
int ParteixPoligon(const char *pol, const char *arc, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena, uint32_t n_cadenes,
                   BDXP *taula_pol, uint32_t n_registres, char **registres, uint32_t camp_repartit,
                   const TRANSFORMACIO_COORD *transformacio, ESTRUCTURA_TOPOLOGICA *e, uint32_t poligon, int permissiu);
// The split offered beside the merge: the polygon found by the analysis, lenient. 0 split, 1 the cut splits
// no polygon (nothing written), 2 failure after its message.
int ParteixPoligonPerTall(const char *pol, const char *arc, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena,
                          uint32_t n_cadenes, BDXP *taula_pol, uint32_t camp_repartit, const TRANSFORMACIO_COORD *transformacio,
                          ESTRUCTURA_TOPOLOGICA *e);
// The ring's entries turned, when needed, to run clockwise (exterior) or counterclockwise: 0 kept, 1
// reversed, 2 after message 256.
int OrientaAnell(ENTRADA_LLISTA_ARCS *entrades, uint32_t n, int exterior, FILE *farc, const REGISTRE_ARC *arcs);
// The new polygon holding the pool entry's side appended to the destination list, its arcs taken out of
// the pool: 0, or 1 after a message.
int AfegeixPoligonDeReservaArcs(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, ENTRADA_LLISTA_ARCS *desti, uint32_t *n_desti,
                                ENTRADA_LLISTA_ARCS *reserva, uint32_t *n_reserva, uint32_t index);
int AfegeixPoligonConstruitAmbArc(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, CONTEXT_CICLAR *ctx, ENTRADA_LLISTA_ARCS *desti,
                                  uint32_t *n_desti, ENTRADA_LLISTA_ARCS *reserva, uint32_t *n_reserva);
// The cut analysis on a layer given by its file names (given polygon: null to search). 0 analysed, 1 or 9
// as AnalitzaTallPoligon, file and memory failures 9.
int AnalitzaTallPoligonFitxers(const char *pol, const char *arc, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena,
                               uint32_t n_cadenes, ESTRUCTURA_TOPOLOGICA *e, int informa, uint8_t **sentits, uint32_t *n_total,
                               uint8_t *tancat, PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_v,
                               uint32_t *cap_a, ENTRADA_LLISTA_ARCS **llista_pol, ENTRADA_LLISTA_ARCS **tocats,
                               ENTRADA_LLISTA_ARCS **no_tocats, uint32_t *toca_exterior, uint32_t *toca_interior, uint32_t *n_tocats,
                               uint32_t *n_no_tocats, const uint32_t *donat, int permissiu);
// 1 when the cut splits a polygon of the layer, else 0; silent.
int EsPotParteixPoligon(const char *pol, const char *arc, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena,
                        uint32_t n_cadenes, ESTRUCTURA_TOPOLOGICA *e);

// ---- Rewriting the polygon file ----

// One polygon of a rewritten polygon file: the bytes of an old polygon's list kept as they stand (origen),
// or a new list (origen -1).
struct LLISTA_POL_NOVA {
    int64_t origen;
    const ENTRADA_LLISTA_ARCS *entrades;
    uint32_t n;
};
// The polygon file's new bytes: its header with the polygon count and flags, the sides, the records (their
// list offsets set here) and the lists, each at a multiple of 8. False after message 20 when the old bytes do
// not hold what their records say.
bool ComposaFitxerPolGiraPol(const std::vector<uint8_t> &vell, uint32_t n_arcs, const std::vector<COSTATS_ARC> &costats,
                             std::vector<REGISTRE_POLIGON> *registres, const std::vector<LLISTA_POL_NOVA> &llistes,
                             uint8_t flags, const char *nom, std::vector<uint8_t> *nou);
// The structure's polygons kept before an edit that changes only the polygon file and table, and put back
// unless the edit is made: its arcs and nodes, which such an edit leaves alone, are not copied. Guarda first
// checks that the structure is still that of the layer's files (read before the layer was held, another
// editor may have changed them since): false after a message.
class PoligonsGuardatsGiraPol {
  public:
    PoligonsGuardatsGiraPol() = default;
    PoligonsGuardatsGiraPol(const PoligonsGuardatsGiraPol &) = delete;
    PoligonsGuardatsGiraPol &operator=(const PoligonsGuardatsGiraPol &) = delete;
    ~PoligonsGuardatsGiraPol();
    bool Guarda(ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc);
    // The edit was made: the structure stays as it is.
    void Fet() { e_ = nullptr; }

  private:
    ESTRUCTURA_TOPOLOGICA *e_ = nullptr;
    std::vector<REGISTRE_POLIGON> poligons_;
    uint32_t n_ = 0;
    bool tenia_ = false;
};
// Heap copies of record images, each mida bytes, appended to *copies (false after message 264).
bool CopiaImatgesRegistresGiraPol(char **imatges, uint32_t n, uint32_t mida, std::vector<char *> *copies);
// n records of the open table from record primer, each one record long: false after message 20 (256 when
// they cannot be held).
bool LlegeixRegistresGiraPol(BDXP *t, uint32_t primer, uint32_t n, std::vector<std::string> *r);
// The records from record primer written over with these, then either nous appended or the last treure
// records taken off (with the count, the end mark and the file's length), every range noted in the edit's
// journal with one sync: false after message 68. The rest of the table is not read.
bool EscriuRegistresGiraPol(BDXP *t, uint32_t primer, const std::vector<std::string> &registres, const std::vector<std::string> &nous,
                            uint32_t treure = 0);
// A real column widened (its decimals kept) so that the value fits, in the file and in the record images.
// False after a message.
bool AsseguraAmpladaRealGiraPol(BDXP *t, uint32_t camp, double valor, uint32_t n_registres, char **registres);
