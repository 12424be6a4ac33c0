// Arc-node building: the job record (CONTEXT_TESSIM) with its options, tolerances and inputs, the arc list
// whose rows share pools of vertices, Z values, attribute links and block envelopes, the operations on the
// rows, the tolerance and input checks, and the attribute table of the result.
//
// The pools. A row's vertices, Z values, links and block envelopes live in shared growing arrays of the
// context, one per kind; a row holds the OFFSET of its stretch in each pool (an element index) and its
// length, never a pointer. A pool that grows into a new block or closes a gap therefore leaves every row
// valid without re-pointing anything, and a row array that moves (rows inserted or removed) needs no
// fix-up of block pointers: a level with one block simply reads as the row's own envelope. This holds for
// the whole subsystem; VertexsArc, ValorsZArc, EnllacosArc and EnvBlocArc give the current address of a
// stretch, valid until the next operation that may grow a pool.
#pragma once

#include <cstdint>
#include <cstdio>

#include "geometry/env.h"
#include "topo/llistapunts.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "vector/LibTop_nodes.h"

struct BDXP;
struct METADADES_CAPA;
struct ORDRE_FILES_TESSIM;
struct SISTEMA_REFERENCIA;
struct TRANSFORMACIO_COORD;

// Option and state bits of CONTEXT_TESSIM::Opcions.
#define TESSIM_ARCS 0x1
#define TESSIM_PUNTS 0x2
#define TESSIM_LINIES 0x4
#define TESSIM_VORA_ESQUERRA 0x8
#define TESSIM_VORA_DRETA 0x10
#define TESSIM_SENSE_INTERSECCIONS 0x40
#define TESSIM_INTERSECCIONS_FETES 0x100
#define TESSIM_3D 0x400
#define TESSIM_CONSERVA_RETALL 0x1000
#define TESSIM_SENSE_ESCRIPTURA 0x2000
#define TESSIM_ENTRADES_ESTRUCTURADES 0x4000
#define TESSIM_PARELLES 0x8000
#define TESSIM_ESCOMBRATGE 0x10000
#define TESSIM_AUTOMATIC 0x20000
#define TESSIM_SENSE_PSEUDOGENERALITZACIO 0x40000
#define TESSIM_CONSERVA_PSEUDONODES 0x80000
#define TESSIM_RETALLANT 0x100000
#define TESSIM_RETALL_CONTORN 0x800000
#define TESSIM_SENSE_Z 0x2000000

// Options of TOLERANCIES_TOPOLOGIA::OpcionsTolerancies.
#define TOLERANCIA_UNICA 0x01
#define TOLERANCIA_AVISA_ORDRE 0x02

// Pool sizes: first size and growth step.
#define N_ARCS_INICIALS_TESSIM 10000
#define N_ARCS_AMPLIACIO_TESSIM 15000
#define N_VERTEXS_INICIALS_TESSIM 20000
#define N_VERTEXS_AMPLIACIO_TESSIM 60000
// The Z pool has one first size, whoever takes its first values (the reading phase or a row operation).
#define N_VALORS_Z_INICIALS_TESSIM 20000
#define N_VALORS_Z_AMPLIACIO_TESSIM 10000
#define N_ENLLACOS_INICIALS_TESSIM 5000
#define N_ENLLACOS_AMPLIACIO_TESSIM 10000

struct TOLERANCIES_TOPOLOGIA {
    float Precisio;
    float Pseudogeneralitzacio;
    float SnapArcs;
    float Escurcades;
    float SnapNodes;
    float Allargades;
    uint8_t OpcionsTolerancies;
};

struct ENTRADA_TESSIM;

struct ENLLAC_ATRIBUT {
    int32_t Registre; // offset of the attribute record in the input's table (an ASCII input: of the header line)
    ENTRADA_TESSIM *Entrada;
};

// A row's envelope and block counts, with the offsets of its block envelopes in the three level pools. For
// each level: count 0, the row has no segment; count 1, the level's only block is the row's envelope
// (EnvTotal) and the offset means nothing; count 2 or more, that many envelopes at the offset.
struct ENVOLUPANTS_BLOCS_TESSIM {
    ENVOLUPANT EnvTotal;
    uint32_t Env20;
    uint32_t Env400;
    uint32_t Env8000;
    uint32_t NMaxEnv20;
    uint32_t NMaxEnv400;
    uint32_t NMaxEnv8000;
};

struct ARC_TESSIM {
    uint32_t NVertexs; // 0 for a point row (its point is its envelope) and for an emptied row
    uint32_t Vertex;   // offset of its first point in the vertex pool
    uint32_t Ordre;
    ENVOLUPANTS_BLOCS_TESSIM EnvBlocs;
    double Longitud;
    uint32_t NEnllacos;
    uint32_t Enllac; // offset of its first link in the link pool
    int32_t NValorsZ; // Z values per vertex; 0 = no Z
    uint32_t ValorZ;  // offset of its first value in the Z pool: NVertexs x NValorsZ values, vertex-major
    uint8_t Indicadors;
};

// The three pools of block envelopes, levels of 20, 400 and 8,000 segments (index 0, 1, 2).
struct MAGATZEM_ENVOLUPANTS_BLOCS {
    ENVOLUPANT *Env[3];
    uint32_t NReservats[3];
    uint32_t NUsats[3];
    uint32_t Pas[3];
    uint32_t NLliures[3]; // envelopes given back below the end, not yet closed up (see NVertexsLliures)
};

struct ENTRADA_TESSIM {
    char *Nom;
    char *NomPoligons;
    const char *Extensio; // ExtensioVecTessim, ExtensioArcTessim, ExtensioPntTessim, ExtensioNodTessim or ExtensioShpTessim
    FILE *Fitxer;
    uint8_t EsRetall;
    uint8_t AportaElements;
    uint8_t TipusElements; // 1 lines, 2 points, 3 polygons
    void *Seleccio;        // the caller's, never freed here
    uint32_t NArcsSeleccio;
    uint32_t *ArcsSeleccio;
    uint32_t NPoligonsSeleccio;
    uint32_t *PoligonsSeleccio;
    char NomCampZ[129];
    int16_t CampZ;
    BDXP *Taula;
    int32_t *CampSortida;
    char *Registre;
    uint8_t Es3D;
    char *MemoriaFont;        // the attribute source read whole while it is open (see ObreFontEntrada), or null
    uint64_t MidaMemoriaFont; // its bytes
};

struct CONTEXT_TESSIM {
    ARC_TESSIM *Arc;
    uint32_t NArcs;
    uint32_t NArcsReservats;
    int32_t NArcsEliminats;
    uint32_t NVertexsReservats;
    uint32_t NVertexs;
    PUNT_2D *Vertex;
    MAGATZEM_ENVOLUPANTS_BLOCS EnvBlocs;
    TOLERANCIES_TOPOLOGIA Tolerancies;
    uint32_t NEntrades;
    ENTRADA_TESSIM *Entrada;
    char *NomSortida;
    const char *ExtensioSortida; // ExtensioArcTessim or ExtensioPntTessim
    FILE *FitxerSortida;
    EXTREM_ARC *ExtremArc;
    REGISTRE_ARC *RegistreArc;
    double *LongitudEllipsoidal;
    METADADES_CAPA *Metadades;
    BDXP *TaulaSortida;
    char *Registre;
    char *Registre2;
    uint32_t NEnllacosReservats;
    uint32_t NEnllacos;
    ENLLAC_ATRIBUT *Enllac;
    uint32_t NValorsZReservats;
    uint32_t NValorsZ;
    double *ValorZ;
    // Elements given back inside a pool (below its end) and not yet closed up: a pool's used count is what
    // its rows hold plus these. Gaps are closed in one pass (CompactaMagatzemsTessim) instead of at every
    // give-back, which would cost a move of the tail and a walk over every row each time.
    uint32_t NVertexsLliures;
    uint32_t NValorsZLliures;
    uint32_t NEnllacosLliures;
    uint32_t Opcions;
    uint8_t ReemplacaAmbit;
    uint8_t MostraMissatges;
    uint32_t PropietatProjeccio;
    SISTEMA_REFERENCIA *SistemaReferencia;
    TRANSFORMACIO_COORD *TransformacioGeografiques;
    int32_t NArcsLlegits;
    LLISTA_PUNTS_ORDENADA Punts;
    double DistanciaMinima2;
    double DistanciaMaxima2;
    double DistanciaMaxima;
    int32_t ModeCreuament;
    // Filled by the direct input stage for the writer: the Z record of every result arc and the temporary
    // file that holds their values.
    REGISTRE_Z *RegistreZ;
    FILE *FitxerZ;
    char *NomFitxerZ;
    // The clip rings of every clip input, one after the other (0 rings: no clipping), with the envelope of
    // them all and of their blocks of 20, 400 and 8,000 vertices for the point-in-polygon tests.
    PUNT_2D *VertexRetall;
    uint32_t *NVertexsAnellRetall;
    uint32_t NAnellsRetall;
    CAPACITAT_ANELLS CapacitatRetall;
    ENVOLUPANTS_BLOCS EnvBlocsRetall;
    // While the pairwise search runs, the rows' order is a linked list (topo/tessimf_ordre.h): inserting
    // and removing a row keeps every other row in its place. Null otherwise.
    ORDRE_FILES_TESSIM *OrdreFiles;
};

// The program's constant extension texts, compared by identity.
extern const char ExtensioVecTessim[];
extern const char ExtensioArcTessim[];
extern const char ExtensioPntTessim[];
extern const char ExtensioShpTessim[];
extern const char ExtensioNodTessim[];

// ---- The context and its inputs ----

// 0, or 1 after its message (49, 264, 9074, or those of the readability and metadata checks).
int InicialitzaEntradaTessim(ENTRADA_TESSIM *entrada, const char *nom, uint8_t aporta_elements);
void AlliberaEntradaTessim(ENTRADA_TESSIM *entrada);
void AlliberaArcTessim(ARC_TESSIM *arc);
void AlliberaContextTessim(CONTEXT_TESSIM *c);
// Frees the records made for writing the arcs (arc and end records, ellipsoidal lengths, Z records).
void AlliberaRegistresSortidaTessim(CONTEXT_TESSIM *c);
void AlliberaArcsIVertexs(CONTEXT_TESSIM *c, ENTRADA_TESSIM *entrada);
// The arcs used by a list of polygons of a .pol: read from the stream at each polygon's arc-list offset,
// sorted and without repeats. Every list is checked against the file before it is read or anything is
// sized from it: its entries must lie inside the file and name arcs below n_arcs_fitxer. 0, or 1 after
// message 264, or message 62 for a list that the file does not hold.
int LlegeixArcsPoligonsSeleccionats(uint32_t *n_arcs, uint32_t **arcs, FILE *f_pol, const REGISTRE_POLIGON *poligons,
                                    uint32_t n_poligons, const uint32_t *numeros, uint32_t n_poligons_fitxer,
                                    uint32_t n_arcs_fitxer);
// The clip rings from the clip inputs of the context: of a polygon layer, the polygons its selection chooses
// (each with its holes; the arcs that bound them in ArcsSeleccio), or without one every polygon but the outer
// one, or only the outer one (the layer's outline) under TESSIM_RETALL_CONTORN when the layer's polygon file
// has it built (flag 0x01); of an ASCII clip input, its first element read as a polygon; of a polygon
// shapefile, every ring of its shapes. 0, or 1 after its
// message (3, 62, 264, 7053 when a selection chooses no polygon, those of the readers, 480 with the input's
// name for a clip input of another kind or a selection on a shapefile); what was read stays for
// AlliberaRetallTessim.
int ConstrueixRetallTessim(CONTEXT_TESSIM *c);
void AlliberaRetallTessim(CONTEXT_TESSIM *c);
// Removes the rows that lie outside the clip rings (a row of a clip input stays); nothing without clip rings.
// First the rings are rebuilt from the clip rows as the crossing search left them (RefaRetallAmbPoligons);
// a failed rebuild keeps the rings of the reading phase. Always 0.
int RetallaArcsTessim(CONTEXT_TESSIM *c);

// Current addresses of a row's stretches (null when the row has none).
PUNT_2D *VertexsArc(const CONTEXT_TESSIM *c, const ARC_TESSIM *arc);
double *ValorsZArc(const CONTEXT_TESSIM *c, const ARC_TESSIM *arc);
ENLLAC_ATRIBUT *EnllacosArc(const CONTEXT_TESSIM *c, const ARC_TESSIM *arc);
// Block b of a level (0, 1, 2) of the row: the row's own envelope when that level has one block.
const ENVOLUPANT *EnvBlocArc(const CONTEXT_TESSIM *c, const ARC_TESSIM *arc, int nivell, uint32_t b);

// ---- Pools ----

// Room for n points (or Z values) at the end of the pool; the result is valid until the pool next grows.
// With a source the n are copied from it and the count grows by n (a source inside the pool is read after
// the growth, from its new place); without one they are zero-filled and the caller commits them by adding n
// to NVertexs (NValorsZ). Null after message 264: the pool is as it was.
PUNT_2D *ReservaVertexs(CONTEXT_TESSIM *c, uint32_t n, const PUNT_2D *font);
double *ReservaValorsZ(CONTEXT_TESSIM *c, uint32_t n, const double *font);
// Gives back n points (values) from an offset: the last stretch of the pool shortens it, any other stays a
// gap counted in NVertexsLliures (NValorsZLliures) until the pool is compacted; no row moves.
// 0, or 1 after internal error 486 when the stretch is not inside the used part of the pool.
int AlliberaVertexsArc(CONTEXT_TESSIM *c, uint32_t n, uint32_t offset);
int AlliberaValorsZArc(CONTEXT_TESSIM *c, uint32_t n, uint32_t offset);
// Makes room for n more without using it (nothing changes on failure): 0, or 1 after message 264.
int AmpliaVertexs(CONTEXT_TESSIM *c, uint32_t n);
int AmpliaValorsZ(CONTEXT_TESSIM *c, uint32_t n);
int AmpliaEnllacos(CONTEXT_TESSIM *c, uint32_t n);
int AmpliaEnvBlocs(MAGATZEM_ENVOLUPANTS_BLOCS *m, int nivell, uint32_t n);
// Closes every gap of the pools: the rows' stretches keep their order and move down, and each pool's used
// count becomes what its rows hold. Row offsets change, so nobody may hold one across the call. A failed
// work allocation leaves the pools as they were (still valid, with their gaps).
void CompactaMagatzemsTessim(CONTEXT_TESSIM *c);
// The same, only for the pools whose gaps have grown to half of them: called between row operations by
// the steps that edit many rows, it keeps their cost linear and their memory bounded.
void CompactaMagatzemsTessimSiCal(CONTEXT_TESSIM *c);

int InicialitzaMagatzemEnvBlocs(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n);
// n envelopes at the end of a level's pool; with a source they are copied and counted. Null after 264.
ENVOLUPANT *ReservaEnvBlocsNivell1(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n, const ENVOLUPANT *font);
ENVOLUPANT *ReservaEnvBlocsNivell2(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n, const ENVOLUPANT *font);
ENVOLUPANT *ReservaEnvBlocsNivell3(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n, const ENVOLUPANT *font);
void SumaUsatsEnvBlocsNivell1(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n);
void SumaUsatsEnvBlocsNivell2(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n);
void SumaUsatsEnvBlocsNivell3(MAGATZEM_ENVOLUPANTS_BLOCS *m, uint32_t n);
void AlliberaEnvBlocsArc(MAGATZEM_ENVOLUPANTS_BLOCS *m, ENVOLUPANTS_BLOCS_TESSIM *env, ARC_TESSIM *arcs,
                         uint32_t n_arcs);
// 1 when for some level the rows' block counts other than 1 and the gaps do not add up to its used count.
int ComprovaMagatzemEnvBlocs(const MAGATZEM_ENVOLUPANTS_BLOCS *m, const ARC_TESSIM *arcs, uint32_t n_arcs);
void BuidaEnvBlocsArc(ENVOLUPANTS_BLOCS_TESSIM *env);
void AlliberaMagatzemEnvBlocs(MAGATZEM_ENVOLUPANTS_BLOCS *m);

// The link pool: n links copied to its end (NULL source or n 0: nothing taken, the end of the pool). The
// source may lie inside the pool. Null after message 264, the pool as it was.
ENLLAC_ATRIBUT *ReservaEnllacosAtribut(CONTEXT_TESSIM *c, uint32_t n, const ENLLAC_ATRIBUT *font);
// 0, or 1 after internal error 486 when the stretch is not inside the used part of the pool.
int AlliberaEnllacosAtribut(CONTEXT_TESSIM *c, uint32_t n, uint32_t offset);
void AlliberaEnllacosArc(CONTEXT_TESSIM *c, uint32_t arc);
void AlliberaValorsZDeArc(CONTEXT_TESSIM *c, uint32_t arc);
void AlliberaVertexsIEnvBlocsArc(CONTEXT_TESSIM *c, uint32_t arc);

// ---- Rows ----

void EliminaArc(CONTEXT_TESSIM *c, uint32_t arc);
// What EliminaArc gives back to the pools, without taking the row out of the list (it stays, empty).
void AlliberaContingutArc(CONTEXT_TESSIM *c, uint32_t arc);
// 0; 1 out of memory (row a as it was before the call).
int AfegeixVertexsArc(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, uint32_t k);
// 1 when the row has no vertices; 2 after message 264 (the row keeps its envelope, its block counts are 0
// and its block envelopes none); else 0.
int CalculaEnvBlocsArc(CONTEXT_TESSIM *c, uint32_t arc);
// The same after the row's vertices changed: in the row's own block stretches when they are large enough
// (what is left of them goes back), else by giving them back and taking new ones. Same results.
int RecalculaEnvBlocsArc(CONTEXT_TESSIM *c, uint32_t arc);

// Internal error 486 of the arc-list code, at the given source line.
void ErrorInternTessimf(long linia);

// Results of the row operations that can run out of memory: message 264 shown, the list consistent.
#define TESSIM_SENSE_MEMORIA 2

// The rows grow to at least `nova` (never beyond what 32 bits count); nothing changes on failure.
// 0, or 1 after message 264.
int AmpliaFilesArcs(CONTEXT_TESSIM *c, uint64_t nova);
int InsereixArc(CONTEXT_TESSIM *c, uint32_t p);
// A new empty row right after row r in the rows' order, at *nou (r + 1, or a free place while an order
// list is hung on c). 0, or 1 after message 264.
int InsereixArcDespres(CONTEXT_TESSIM *c, uint32_t r, uint32_t *nou);
// The rows in the list: NArcs, less the empty places of an order list.
uint32_t NArcsVius(const CONTEXT_TESSIM *c);
void BuidaArc(CONTEXT_TESSIM *c, uint32_t arc);
void BuidaVertexsArc(CONTEXT_TESSIM *c, uint32_t arc);
void BuidaEnllacosArc(CONTEXT_TESSIM *c, uint32_t arc);
void BuidaValorsZArc(CONTEXT_TESSIM *c, uint32_t arc);
// 0, or TESSIM_SENSE_MEMORIA (the row shortened, its block index not rebuilt).
int TrencaArc(CONTEXT_TESSIM *c, uint32_t arc, uint32_t m);
int EliminaVertexArc(CONTEXT_TESSIM *c, uint32_t arc, uint32_t k);
// 1 the row collapsed and was removed; 0 done; TESSIM_SENSE_MEMORIA.
int ReemplacaVertexArc(CONTEXT_TESSIM *c, uint32_t arc, uint32_t *k, const PUNT_2D *punt);
// 0 nothing or done; 1 collapsed and removed; 2 out of memory.
int TancaArcDegenerat(CONTEXT_TESSIM *c, uint32_t arc, uint32_t *index);
int CreaArcPunt(CONTEXT_TESSIM *c, uint32_t nou, uint32_t origen, uint32_t k, const PUNT_2D *punt);
// 0; 1 out of memory (row a as it was).
int AfegeixVertexArc(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, uint32_t k);
// 1: row r + 1 now follows r. TESSIM_SENSE_MEMORIA: no row was added and r is as it was (every pool is
// made large enough before any row changes).
// TESSIM_DIVIDIT_SENSE_MEMORIA: the split took place (r + 1 follows r) but closing a spike after it ran out of
// memory; the list is consistent and the caller stops.
#define TESSIM_DIVIDIT_SENSE_MEMORIA 3
int DivideixArc(CONTEXT_TESSIM *c, uint32_t r, uint32_t k, const PUNT_2D *punt);
int CopiaIndicadorsArc(CONTEXT_TESSIM *c, uint32_t a, uint32_t b);
int EnllacosIguals(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, uint32_t i, uint32_t j);
void IntercanviaEnllacos(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, uint32_t i, uint32_t j);
// 0; TESSIM_SENSE_MEMORIA (the links added so far stay, nothing is lost).
int FusionaEnllacosArcs(CONTEXT_TESSIM *c, uint32_t a, uint32_t b);
// 0; 1 internal error (rows of different lengths); 2 out of memory (row a as it was).
int FusionaValorsZArcs(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, bool invertit);

// Z values: missing (infinite or the no-Z value) and the same height, within 25 single-precision epsilons.
bool EsValorZNul(double z);
bool SonValorsZIguals(double a, double b);

// ---- Tolerances ----

// Completes and checks the tolerances; always 0.
int ComprovaTolerancies(TOLERANCIES_TOPOLOGIA *t, const char *unitats);

// ---- Input check ----

int ComprovaSistemaReferenciaEntrades(CONTEXT_TESSIM *c, int mode, uint32_t entrada_referencia);

// ---- Attribute table of the result ----

int PreparaTaulaSortidaTessim(CONTEXT_TESSIM *c);
int OmpleCampsEstandardArcs(CONTEXT_TESSIM *c, uint32_t n_vertexs, uint32_t n_nodes, double longitud_maxima,
                            double longitud_ellipsoidal_maxima);
struct CAMP_BDXP;
int FusionaDescripcioCamp(CAMP_BDXP *a, const CAMP_BDXP *b);
// `estandard`, when given, holds CampEstandardArcsTessim of each field of the result's table, worked out once
// for a writer that composes a record per row.
int ComposaRegistreSortidaTessim(CONTEXT_TESSIM *c, char *registre, uint32_t arc, uint32_t enllac,
                                 const uint8_t *estandard = nullptr);
// The standard field of the result's table that a field name names, compared as _stricmp compares: 1
// ID_GRAFIC, 2 N_VERTEXS, 3 NODE_INI, 4 NODE_FI, 5 LONG_ARC, 6 LONG_ARCE; 0 another field.
int CampEstandardArcsTessim(const char *nom);
void TancaTaulaEntradaTessim(ENTRADA_TESSIM *entrada);
// The character cells of a composed result record from the program's text to the result table's code page.
void ConverteixCampsInternADBF(const BDXP *t, char *registre);
// The record length of the result's table (0 without one).
size_t LongitudRegistreTaulaSortida(const CONTEXT_TESSIM *c);

// ---- Clean-up steps (each counts the rows it removes in NArcsEliminats) ----

// Thinning of nearly straight vertices: 0; 1 after internal error 486 or out of memory.
int PseudogeneralitzaArcs(CONTEXT_TESSIM *c);
// 0; 1 out of memory while merging (message 264 shown).
int EliminaArcsDosVertexsDuplicats(CONTEXT_TESSIM *c);
// Row j, a repeat of row i (reversed or not), merged into i (links, side flags, heights) and removed.
// 0; 1 out of memory (message 264 shown).
int FusionaFilaRepetida(CONTEXT_TESSIM *c, uint32_t i, uint32_t j, bool invertit);
// 0; 1 when a repair ran out of memory (message 264 shown; that row is left as it was).
int TancaArcsDegenerats(CONTEXT_TESSIM *c);
// 1 when end e (0 first vertex, else last) of row r touches no end of another row.
int EsExtremLliure(CONTEXT_TESSIM *c, uint32_t r, int e);
int EliminaPenjantsCurts(CONTEXT_TESSIM *c);

// ---- End snapping and pseudo-node joining ----

// Snaps both ends of every row through the started point list. 0; 1 out of memory (message 264 shown).
int AjustaExtremsArcs(CONTEXT_TESSIM *c);
int AjustaExtremsIEliminaPseudonodes(CONTEXT_TESSIM *c);
int EliminaPseudonodes(CONTEXT_TESSIM *c);
int EnllacosArcsIguals(CONTEXT_TESSIM *c, uint32_t a, uint32_t b);
void AlineaEnllacosArcs(CONTEXT_TESSIM *c, uint32_t a, uint32_t b);
// Row a (meeting b at its end ea, b at its end eb) becomes the joined row; b is removed. 0; 1 out of memory.
int ConcatenaArcs(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, int ea, int eb);
int EliminaArcsAmbExtremLliure(CONTEXT_TESSIM *c);
int AjustaExtremsIEliminaArcsAmbExtremLliure(CONTEXT_TESSIM *c);

// The clean-up of an edited ASCII file's rows without crossing search. 0, or 1 after its message.
int DepuraArcsTessim(CONTEXT_TESSIM *c);

// ---- Pairwise crossing search ----

// Every row against itself and every later row: crossings, vertices on segments, coinciding vertices and
// shared stretches become nodes. The change byte, when given, is set to 1 after every change. 0; 1 when a row
// operation ran out of memory (message 264 shown; the list stays consistent).
int CalculaInterseccionsParelles(CONTEXT_TESSIM *c, uint8_t *canvi);

// ---- Near-approach snapping ----

#pragma pack(push, 1)
struct APROPAMENT_SEGMENTS {
    PUNT_2D PuntA;   // nearest point on segment s of row a
    PUNT_2D PuntB;   // nearest point on segment t of row b
    uint8_t TipusA;  // 1 the segment's first vertex, 2 its second, 0 inside
    uint8_t TipusB;
    uint8_t Valid;   // 1 when the pair is a place where the rows approach each other
    double Distancia2;
};
#pragma pack(pop)

// 0 nothing changed; 1 an end or vertex moved or a near pair became nodes; 2 failure after its message
// (out of memory, or internal error 486).
int AjustaArcsPropers(CONTEXT_TESSIM *c);
void CalculaApropamentSegments(APROPAMENT_SEGMENTS *r, CONTEXT_TESSIM *c, uint32_t a, uint32_t b, uint32_t s, uint32_t t);
PUNT_2D *DesplacaPuntSobreArc(PUNT_2D *sortida, CONTEXT_TESSIM *c, uint32_t r, uint32_t k, const PUNT_2D *x, double d,
                              int direccio);
// Every near approach of two segments of the arc list (no order list hung on it) whose envelopes come within m
// of each other, as the near-distance analysis looks for them: the rows a <= b in row order whose envelopes
// come within m, their segments s of a and t of b in order, the pair taken when CalculaApropamentSegments
// finds it valid, not at a vertex looked at as the end of the segment before, and with its squared distance
// strictly between DistanciaMinima2 and DistanciaMaxima2; f gets each with `dades`. The rows near a row are
// found through cells. 0, or 1 after message 264.
int RecorreApropamentsSegments(CONTEXT_TESSIM *c, double m, void (*f)(void *, const APROPAMENT_SEGMENTS *), void *dades);
// 0; 1 after internal error 486 when an end is not in the point list.
int CercaExtremsArcALlista(int32_t *p0, int32_t *p1, CONTEXT_TESSIM *c, uint32_t r, double f);
uint32_t CercaPuntAnteriorMesProper(CONTEXT_TESSIM *c, const uint8_t *indicadors, const uint32_t *origen, uint32_t p,
                                    uint8_t mascara, double d);
