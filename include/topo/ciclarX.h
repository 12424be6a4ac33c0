// Polygon building ("cycling"): an arc-node set (.arc, .nod) becomes a polygon layer (.pol, P.dbf, P.rel).
// One context record, owned by the caller and cleared to zero, runs through the stages IniciaCiclar,
// PreparaCiclar, ConstrueixAnells and FinalitzaCiclar; each returns 0 or 1 and reports its own failure.
//
// The side table and the arc lists are arrays of 9-byte packed entries (ENTRADA_ARC_CICLAR). The polygon
// file holds 5-byte entries (ENTRADA_LLISTA_ARCS); the 17-byte side entries of pol_arc.h are only the
// shape the shared list writer takes, made from the 9-byte table when the file is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "rel/accescamp.h"
#include "dbf/fdbf_inc.h"
#include "geometry/env.h"
#include "vector/LibTop.h"

struct METADADES_CAPA;
struct INDEX_ID_GRAFIC;
struct BD_TAULA;
struct TRANSFORMACIO_COORD;

#define MODUL_CICLAR "ciclarX"

// Work modes (ModeCiclat) built here.
#define MODE_CICLAT_NOU 1
#define MODE_CICLAT_SELECCIO 2
#define MODE_CICLAT_REFA_PER_VALOR 3
#define MODE_CICLAT_REFA 4
#define MODE_CICLAT_REFA_FUSIONANT 5
#define MODE_CICLAT_GRUPS 6
#define MODE_CICLAT_MICROPOLIGONS 10
#define MODE_CICLAT_REFA_COPIANT_TAULA 11
#define MODE_CICLAT_REFA_SENSE_GRUPS 12

// Option bits (Opcions).
#define CICLAR_MANTE_ARCS_ENTRE_ORIGENS 0x01
#define CICLAR_INDICADORS_POL_3 0x02
#define CICLAR_PENJANTS 0x04
#define CICLAR_SUBSTITUEIX_AMBIT 0x10
#define CICLAR_POLIGON_0_AMB_ANELL_EXTERIOR 0x20
#define CICLAR_ANELLS_EXTERIORS_MULTIPLES 0x40
#define CICLAR_SENSE_AREES 0x80
#define CICLAR_SENSE_CICLAT_A_ARC 0x100

// Options of ConstrueixPoligonsDesDArcs.
#define CONSTRUEIX_POL_PENJANTS_ERROR 0x01
#define CONSTRUEIX_POL_SENSE_CARES_ES_EXIT 0x02

// Polygon value of a side.
#define POLIGON_TRET (-1)     // the arc takes no part
#define POLIGON_PENDENT (-2)  // not traced yet

#pragma pack(push, 1)
// One side of an arc, or one entry of a polygon's arc list (9 bytes).
struct ENTRADA_ARC_CICLAR {
    uint32_t Arc;
    uint8_t Indicadors; // LLISTA_ARC_EXTERIOR, LLISTA_ARC_TANCA_ANELL, LLISTA_ARC_INVERTIT
    int32_t Poligon;
};
#pragma pack(pop)
static_assert(sizeof(ENTRADA_ARC_CICLAR) == 9);

struct DADES_POLIGON_CICLAR {
    uint32_t NVertexs;
    int32_t Nivell;
    double PerimetreE;
    double AreaE;
};

struct LECTOR_VERTEXS;
typedef int (*POSICIONA_VERTEXS)(LECTOR_VERTEXS *lector, uint32_t offset);
typedef int (*LLEGEIX_VERTEXS)(PUNT_2D *desti, uint32_t n, LECTOR_VERTEXS *lector);

// The vertices of any arc. Building needs the whole vertex block in memory: Vertexs is never null once
// IniciaCiclar has succeeded.
struct LECTOR_VERTEXS {
    PUNT_2D *Vertexs;
    POSICIONA_VERTEXS Posiciona;
    LLEGEIX_VERTEXS Llegeix;
    const PUNT_2D *Cursor;
    uint32_t DesplacamentBase;
    uint64_t NVertexs; // points in Vertexs
};

struct ENVOLUPANT_PUNTERS {
    const double *MinX;
    const double *MaxX;
    const double *MinY;
    const double *MaxY;
};

// One per ring of every polygon while the rings are traced: its counts stand together, so that the record
// takes no padding.
struct ANELL_VERTEXS {
    const PUNT_2D **Vertexs;
    ENVOLUPANT_PUNTERS Extrems;
    ENVOLUPANT_PUNTERS *Blocs20;
    ENVOLUPANT_PUNTERS *Blocs400;
    ENVOLUPANT_PUNTERS *Blocs8000;
    ANELL_VERTEXS *Seguent;
    uint32_t NVertexs; // the closing vertex included
    uint32_t NBlocs20;
    uint32_t NBlocs400;
    uint32_t NBlocs8000;
};

struct ANELLS_POLIGON {
    ANELL_VERTEXS *PrimerAnell;
    uint32_t NAnells;
    ENVOLUPANT_PUNTERS Extrems;
    ANELL_VERTEXS *DarrerAnell;
};

struct RESERVA_ANELLS {
    ANELL_VERTEXS *Anells;
    const PUNT_2D **PunterVertexs;
    ENVOLUPANT_PUNTERS *Blocs20;
    ENVOLUPANT_PUNTERS *Blocs400;
    ENVOLUPANT_PUNTERS *Blocs8000;
    uint32_t CapacitatBlocs20, CapacitatBlocs400, CapacitatBlocs8000;
    uint32_t NBlocs20, NBlocs400, NBlocs8000;
    uint32_t IncrementBlocs20, IncrementBlocs400, IncrementBlocs8000;
    ANELL_VERTEXS *SeguentAnell;
    const PUNT_2D **SeguentPunter;
    uint64_t NAnellsReservats;   // room in Anells
    uint64_t NPuntersReservats;  // room in PunterVertexs
};

#pragma pack(push, 1)
struct EXTREM_NODE {
    int32_t Arc;
    double Dx;
    double Dy;
    uint8_t Quadrant;
    uint8_t ExtremFinal;
};
#pragma pack(pop)

// Removal options of micropolygons (mode 10), as a structuring call hands them over. Held in memory only, so
// aligned: the access path inside it is handed to code that reads it through aligned pointers.
struct OPCIONS_ESTRUCTURACIO {
    uint8_t OpcionsEliminacio;      // ELIMINA_*
    uint8_t CriterisEliminacio;     // CRITERI_ELIMINA_*
    uint8_t OpcionsTaulaEliminacio; // 0x01: the removed polygons' records join the absorbing polygon's
    int32_t IndexTaulaLogic, IndexCampLogic;
    AccesACampBD4 CamiLogic;
    char *AccesLogic;
    int32_t IndexTaulaArcsAdmesos, IndexCampArcsAdmesos;
    char *AccesArcsAdmesos;
    uint8_t *ArcsAdmesos;
    double AreaMinima;
    double RaoAreaPerimetreMinima;
};
#define ELIMINA_FRONTERA_MES_LLARGA 0x02
#define ELIMINA_NOMES_ARCS_ADMESOS 0x04
#define CRITERI_ELIMINA_AREA 0x01
#define CRITERI_ELIMINA_RAO_AREA_PERIMETRE 0x02
#define CRITERI_ELIMINA_SENSE_ATRIBUTS 0x04
#define CRITERI_ELIMINA_CAMP_LOGIC 0x08
#define CRITERI_ELIMINA_QUALSEVOL 0x80
#define TAULA_ELIMINA_AMB_REGISTRES_ELIMINATS 0x01

// A removed polygon and the polygon that absorbed it.
struct FUSIO_POLIGONS {
    int32_t Eliminat;
    int32_t Absorbent;
};

struct CONTEXT_CICLAR {
    int32_t ModeCiclat;
    char *NomArcs;
    REGISTRE_ARC *Arcs;
    uint32_t NArcs;
    uint32_t NCostats;
    uint32_t NArcsActius;
    FILE *FitxerArcs;
    REGISTRE_NODE *Nodes;
    uint32_t NNodes;
    FILE *FitxerNodes;
    char *NomPoligons;
    FILE *FitxerPoligons;
    uint32_t NPoligons;
    ENVOLUPANT Envolupant;
    REGISTRE_POLIGON *Poligons;
    DADES_POLIGON_CICLAR *DadesPoligons;
    ANELLS_POLIGON *AnellsPoligons;
    RESERVA_ANELLS ReservaAnells;
    ENTRADA_ARC_CICLAR *LlistaArcsPoligons;
    ENTRADA_ARC_CICLAR *CostatsArcs;
    uint32_t CapacitatPoligons;
    uint32_t IncrementPoligons;
    int32_t PropietatEquidistant;
    LECTOR_VERTEXS LectorVertexs;
    BDXP *TaulaPoligons;
    int32_t TractamentPenjants;
    EXTREM_NODE *ExtremsNode;
    int32_t (*SeguentExtrem)[2];
    int32_t (*AnteriorExtrem)[2];
    uint32_t NivellMaxim;
    int32_t NArcsActiusPrevis;
    METADADES_CAPA *Metadades;
    uint32_t OpcionsMetadades;
    uint32_t Opcions;
    // Work of the tracer: entries appended to LlistaArcsPoligons so far, and room for the ring move.
    uint32_t NEntradesLlista;
    uint32_t CapacitatExtremsNode;
    // Rebuilds: the existing polygon layer, the old polygon pair of every arc, and the compared value.
    char *NomPoligonsOrigen;
    uint32_t NPoligonsOrigen;
    COSTATS_ARC *CostatsArcsOrigen;
    BDXP *TaulaPoligonsOrigen;
    INDEX_ID_GRAFIC *IndexPoligonsOrigen;
    int32_t IndexTaulaAgrupacio; // -1: the main table
    int32_t IndexCampAgrupacio;  // -1 or -4: whole records
    const char *AccesAgrupacio;  // an access path compared instead (null: none), and its parsed form
    AccesACampBD4 CamiAgrupacio;
    uint8_t OpcionsGrups;
    // Rebuilds, as ObrePoligonsExistents opened them (released by AlliberaCiclar only when it opened them).
    FILE *FitxerPoligonsOrigen;
    BD_TAULA *BDPoligonsOrigen;
    REGISTRE_POLIGON *PoligonsOrigen;
    uint8_t OrigenDeGrups;
    uint8_t PoligonsExistentsOberts;
    uint8_t TaulaOrigenREL1; // the old table read with an old REL1 file: its descriptor is ours to release
    uint32_t MaxRegistresPoligon;
    uint32_t NBuffersEsquerra, NBuffersDreta;
    char **BuffersEsquerra, **BuffersDreta;
    // Carry-over: optional partial-area and area-percentage fields of the rebuilt table (null: none).
    const char *NomCampAreaParcial;
    const char *NomCampPercentatgeArea;
    int32_t ICampArea, ICampAreaParcial, ICampPercentatgeArea; // fields of the new table found for them
    // Mode 10: the removal options, and the pairs {removed, absorbing} in ascending order of the removed.
    OPCIONS_ESTRUCTURACIO OpcionsEstructuracio;
    uint32_t NFusions, CapacitatFusions;
    FUSIO_POLIGONS *Fusions;
    // The resolved access path of the logical criterion of mode 10, and its rows per old polygon.
    RESOLUCIO_ACCES_CAMP_BD4 *ResolucioAgrupacio;
    ID_RESOLUCIO *IndexResolucioOrigen;
    // The arc layer's table (A.dbf through A.rel), when a stage opened it.
    BD_TAULA *BDArcs;
    BDXP *TaulaArcs;
    // Modes 2 and 6: the arcs' records. The selecting or grouping field (IndexTaulaSeleccio -1: A.dbf
    // itself), or an access path used instead, or (mode 2) record-selection conditions.
    int32_t IndexTaulaSeleccio, IndexCampSeleccio;
    char *AccesSeleccio;
    int16_t NCondicionsSeleccio;
    SELECCIO_REGISTRES CondicionsSeleccio;
    uint32_t NArcsSeleccionats;
    uint32_t *ArcsSeleccionats; // ascending
    RESOLUCIO_ACCES_CAMP_BD4 *ResolucioSeleccio;
    INDEX_ID_GRAFIC *IndexArcsDBF;    // each arc's records in A.dbf
    ID_RESOLUCIO *IndexArcsResolucio; // each arc's rows in ResolucioSeleccio
    uint8_t AtributsArcsPreparats;
    // Mode 6: the grouping field, its distinct values (column order) and their ranks ({order, value index}),
    // and one pair {arc, rank} per arc record with a value, by rank and then arc.
    CAMP_BDXP CampGrup;
    uint8_t TeCampGrup;
    uint8_t CampGrupNumeric;
    char **ValorsGrup;
    uint32_t NValorsGrup;
    uint32_t (*OrdreValorsGrup)[2];
    uint32_t NParellsGrup;
    uint32_t (*ParellsArcGrup)[2];
    const char *FitxerOrdreGrups; // profile file with [ORDRE_GRUP], or null
    uint32_t *NPoligonsPerValor;
    uint32_t NPoligonsGrups;
    REGISTRE_POLIGON *PoligonsGrups;
    DADES_POLIGON_CICLAR *DadesPoligonsGrups;
};

// Allocations of polygon building go through a hook that a test may set to make one fail (null: none).
typedef bool (*FUNCIO_CONTROL_ASSIGNACIO_CICLAR)(size_t mida);
void EstableixControlAssignacioCiclar(FUNCIO_CONTROL_ASSIGNACIO_CICLAR control);
void *AssignaMemoriaCiclar(size_t mida);
void *AssignaZerosCiclar(size_t n, size_t mida);

// Opens the arc-node set named by NomArcs, read only, and reads its arcs and nodes. 0, or 1 after a message:
// 3 a file that cannot be opened, 62 a header that cannot be read, 167 (with comprova_versio) a version other
// than 1.0 or 1.1, 7119 a set without arcs (nothing to build), 20 an arc naming a node that does not exist.
int LlegeixArcsINodesCiclar(CONTEXT_CICLAR *c, bool comprova_versio);

// The table file `nom` made empty with the table's fields and opened for writing. 0, or 1 (message 3 when it
// cannot be opened again).
int ObreTaulaBuidaCiclar(BDXP *t, const char *nom);

// Whether the polygons get ellipsoidal perimeter and area fields: the layer's projection keeps distances
// (property 0, 1 or 2).
inline bool AmbCampsEllipsoidalsCiclar(int32_t propietat_equidistant) { return propietat_equidistant >= 0 && propietat_equidistant <= 2; }

// The module's internal error: message 486 with the line. Returns 1, the code the caller passes on.
int ErrorInternCiclarX(long linia);

// ---- Context ----
int IniciaCiclar(CONTEXT_CICLAR *c);
int AlliberaCiclar(CONTEXT_CICLAR *c);
// Everything a build's driver holds in its context, on every way out: the build's tables when IniciaCiclar ran
// (iniciat), else only a source layer ObrePoligonsExistents opened; the arc and node files; the records and the
// names the driver allocated. Safe on a zeroed context; leaves every pointer null.
void AlliberaContextCiclar(CONTEXT_CICLAR *c, bool iniciat);
// 0 ready; 1 after message 264 (with 8138) when the vertex block cannot be held in memory, or message 101
// when the arc records name vertices that the file does not hold.
int IniciaLectorVertexs(LECTOR_VERTEXS *lector, FILE *farc, const REGISTRE_ARC *arcs, uint32_t n_arcs);
void AlliberaLectorVertexs(LECTOR_VERTEXS *lector);
int IniciaReservaAnells(RESERVA_ANELLS *reserva, uint32_t n_arcs, uint64_t n_vertexs);
void BuidaReservaAnells(RESERVA_ANELLS *reserva);
void AlliberaReservaAnells(RESERVA_ANELLS *reserva);
// The number of vertices of the arc file's vertex block, from the first and last arc records.
uint64_t NombreVertexsArcs(const REGISTRE_ARC *arcs, uint32_t n_arcs);

// ---- Arc selection ----
int PreparaCiclar(CONTEXT_CICLAR *c);
struct INDEX_ID_GRAFIC;
// Whether a record's attribute fields (all but the graphic identifier and the geometry and topology fields)
// are blank; whether two records agree in them, byte for byte, or where neither is blank.
int EsRegistreBuit(const BDXP *taula, const char *registre);
int SonRegistresIgualsAmbBlancs(const BDXP *taula, const char *a, const char *b);
int SonRegistresIguals(const BDXP *taula, const char *a, const char *b);
// 1 the two value lists hold the same set of values, 0 they differ.
int ComparaValorsPoligons(uint32_t n_esquerra, char *const *esquerra, uint32_t n_dreta, char *const *dreta);
// One field of every record of the two old polygons of an arc: 1 same set of values, 0 different, -1 a cell
// could not be read (reported by the reader; never taken for equal).
int ComparaValorsCampPoligons(BDXP *taula, const INDEX_ID_GRAFIC *index, const COSTATS_ARC &parell, char **esquerra,
                              char **dreta, int32_t taula_camp, uint32_t camp);
// The values of the rows of an access path of the two old polygons of an arc: 1 same set, 0 different.
int ComparaValorsAccesPoligons(const RESOLUCIO_ACCES_CAMP_BD4 *resolucio, const ID_RESOLUCIO *index, const COSTATS_ARC &parell,
                               char **dreta, char **esquerra);
// 0 same records, 1 or 2 different, 3 read failure. `registres`, when given, holds the table's first
// `n_registres` records as in the file (read once by the caller), and the records are taken from there.
int ComparaRegistresPoligons(BDXP *taula, const INDEX_ID_GRAFIC *index, const COSTATS_ARC &parell, char **dreta,
                             char **esquerra, const char *registres = nullptr, uint32_t n_registres = 0);
// With the same records on both sides, whether an arc between polygon 0 and another is kept: 1 when the
// second side's first record is not blank; a side without records counts as blank.
int MantenirArcEntreRegistresIguals(const BDXP *taula, const COSTATS_ARC &parell, uint32_t n_registres_dreta,
                                    char *const *dreta);

// The arc layer's main table through its documentation file NomArcs + "A.rel"; 0 done, 1 failure (reported).
int ObreTaulaArcs(CONTEXT_CICLAR *c);
void TancaTaulaArcs(CONTEXT_CICLAR *c);
// Whether a value is true: its first character is one of 1, O, S, T, Y, o, s, t, y.
bool EsValorLogicCert(const char *valor);

// ---- Arc attribute preparation (modes 2 and 6) ----
// The selected arcs (mode 2 with conditions), each arc's records or rows, and in mode 6 the values of the
// grouping field with their ranks. 0 done, 1 failure (reported; what was built stays for the release).
int PreparaAtributsArcs(CONTEXT_CICLAR *c);
void AlliberaAtributsArcs(CONTEXT_CICLAR *c);
// The selecting or grouping field of the arcs' records (IndexTaulaSeleccio, IndexCampSeleccio), cell by
// cell: the arcs' table, and the linked one, open for reading while the reader lives.
class LectorCampArcsCiclar {
  public:
    explicit LectorCampArcsCiclar(CONTEXT_CICLAR *c);
    ~LectorCampArcsCiclar();
    LectorCampArcsCiclar(const LectorCampArcsCiclar &) = delete;
    LectorCampArcsCiclar &operator=(const LectorCampArcsCiclar &) = delete;
    // False when a table could not be opened (message 3 for the arcs' own).
    bool Obert() const { return obert_; }
    // The cell of the arc's record k (below its count of records), or null when it cannot be read.
    const char *Cella(uint32_t arc, uint32_t k);
    size_t Mida() const { return cella_.size(); }

  private:
    CONTEXT_CICLAR *c_;
    bool obert_ = false, associada_ = false;
    std::vector<char> cella_;
};
int ComparaOrdreValor(const void *a, const void *b);
int ComparaRangArc(const void *a, const void *b);
int ComparaOrdreIValor(const void *a, const void *b);

// ---- Removal of micropolygons (mode 10) ----
// The pass that ends PreparaCiclar in mode 10. 0 done, 1 failure (reported).
int EliminaMicropoligons(CONTEXT_CICLAR *c);
int EsPoligonSenseAtributs(CONTEXT_CICLAR *c, uint32_t poligon);
// Merges the old polygon into a neighbour (and what lies in its holes too); 0 done, 1 not done or failure.
int EliminaPoligon(CONTEXT_CICLAR *c, int32_t poligon);
int AfegeixFusio(CONTEXT_CICLAR *c, int32_t eliminat, int32_t absorbent);
// Everything inside the holes of the polygon, and what touches it there, goes to the absorbing polygon.
// Walks with its own stack, so deep nesting cannot exhaust the stack. 0 or 1.
int AbsorbeixIlles(CONTEXT_CICLAR *c, int32_t poligon, int32_t absorbent);
// The absorbing polygon of an old polygon removed, or -1 when it was not removed.
int32_t AbsorbentDeFusio(const CONTEXT_CICLAR *c, int32_t poligon);

// ---- Arc ends around nodes ----
int ReservaTaulesNodes(CONTEXT_CICLAR *c);
void AlliberaTaulesNodes(CONTEXT_CICLAR *c);
int OrdenaExtremsNodes(CONTEXT_CICLAR *c);
// The arc of the chosen end (the out flag 1 when it is that arc's initial end); -1 after a reported failure.
int32_t DonaExtremVeiNode(CONTEXT_CICLAR *c, uint32_t node, uint32_t arc, uint8_t extrem_final, uint8_t *inicial,
                          int tipus);
void TreuArcDeNodes(CONTEXT_CICLAR *c, uint32_t arc);
int CercaArcMesAlt(const CONTEXT_CICLAR *c, uint32_t *arc);
// 0 decided at an inner vertex, 1 decided by the arc's ends, -1 after a reported failure.
int16_t CostatSuperiorArc(LECTOR_VERTEXS *lector, uint32_t arc, uint8_t *costat, const REGISTRE_ARC *arcs);
void DesfaAnell(CONTEXT_CICLAR *c, uint32_t final_llista, uint32_t inici_anell);

// ---- Ring vertex lists and point location ----
int DonaExtremsPunts(const PUNT_2D *const *punts, uint32_t n, ENVOLUPANT_PUNTERS *e);
int AfegeixAnellPoligon(ANELLS_POLIGON *ap, RESERVA_ANELLS *reserva, const LECTOR_VERTEXS *lector,
                        const ENTRADA_ARC_CICLAR *primera, uint32_t n_entrades, const REGISTRE_ARC *arcs,
                        const REGISTRE_POLIGON *pol);
int CalculaBlocsAnell(ANELLS_POLIGON *ap, RESERVA_ANELLS *reserva);
ENVOLUPANT_PUNTERS *ReservaBlocs20(RESERVA_ANELLS *reserva, uint32_t n);
ENVOLUPANT_PUNTERS *ReservaBlocs400(RESERVA_ANELLS *reserva, uint32_t n);
ENVOLUPANT_PUNTERS *ReservaBlocs8000(RESERVA_ANELLS *reserva, uint32_t n);
void ComptaBlocs20(RESERVA_ANELLS *reserva, uint32_t n);
void ComptaBlocs400(RESERVA_ANELLS *reserva, uint32_t n);
void ComptaBlocs8000(RESERVA_ANELLS *reserva, uint32_t n);
int PuntDinsAnellsPoligon(const ANELLS_POLIGON *ap, const PUNT_2D *p, float tolerancia);
int CercaPoligonDelPunt(uint32_t *poligon, const ANELLS_POLIGON *anells, uint32_t n_poligons, const PUNT_2D *p,
                        const char *unitats);
float ToleranciaCiclar(const char *unitats);

// ---- Measures ----
int CalculaMesuresPoligons(CONTEXT_CICLAR *c);
double AreaAnellsPoligon(const ANELLS_POLIGON *ap);
int CopiaAnellsPoligon(PUNT_2D **punts, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *capacitat_punts,
                       uint32_t *capacitat_anells, const ANELLS_POLIGON *ap);

// ---- Ring tracing ----
// Polygons tested while placing components, counted for the tests of how the work grows.
extern uint64_t ProvesPoligonsCiclar;
int ConstrueixAnells(CONTEXT_CICLAR *c);
// The three polygon tables (records, measures, rings) made anew for n polygons, zeroed; with conserva the
// first NPoligons rows kept. 0, or 1 after message 264 with the old tables untouched.
int CanviaCapacitatPoligonsCiclar(CONTEXT_CICLAR *c, uint32_t n, bool conserva);
// After ConstrueixAnells, what only the tracing needed: the node records and tables, the arc and node files,
// the rings of every polygon and their reserve, and the vertex block unless a source layer's polygons are
// still to be placed by their vertices. The polygons, their measures and the arc lists stay. These are a
// build's largest tables: released before the renumbering and the writing, so that the two do not add up.
void AlliberaTracatCiclar(CONTEXT_CICLAR *c);
void EliminaArcsPenjants(FILE *fnod, uint32_t n_arcs, uint32_t n_nodes, const REGISTRE_ARC *arcs,
                         const REGISTRE_NODE *nodes, ENTRADA_ARC_CICLAR *costats, uint32_t *n_actius, int flag);
// Arcs with a dangling end: with a side table, the live arcs free at one of their nodes; without it, from the
// files (or the records given), the nodes reached by one arc that is not a loop. -1 after message 101.
int ComptaArcsPenjants(FILE *farc, FILE *fnod, uint32_t n_arcs, uint32_t n_nodes, const REGISTRE_ARC *arcs,
                       const REGISTRE_NODE *nodes, const ENTRADA_ARC_CICLAR *costats);
int EsArcPenjantANode(FILE *fnod, uint32_t n_arcs, uint32_t n_nodes, const REGISTRE_ARC *arcs,
                      const REGISTRE_NODE *nodes, const ENTRADA_ARC_CICLAR *costats, uint32_t arc, int extrem);

// ---- Output ----
int FinalitzaCiclar(CONTEXT_CICLAR *c);
int EscriuFitxerPoligons(CONTEXT_CICLAR *c);
int EscriuTaulaPoligons(CONTEXT_CICLAR *c);
BDXP *CreaTaulaPoligonsCiclar(CONTEXT_CICLAR *c, int n_camps);
int EscriuRegistrePoligon(BDXP *taula, uint32_t mida_registre, uint32_t poligon, uint32_t n_vertexs,
                          double perimetre, double perimetre_e, double area, double area_e, uint32_t n_arcs,
                          uint32_t n_polig, int32_t propietat_equidistant);
int EscriuMetadadesPoligons(CONTEXT_CICLAR *c);
// Mode 6: one record per group polygon of PoligonsGrups with the standard fields and the group's value, the
// values taken by rank, each for as many polygons as NPoligonsPerValor gives it (indexed by value). 0 or 1.
int EscriuTaulaGrups(CONTEXT_CICLAR *c);
// Mode 6, after PreparaCiclar: the arcs of each value, by rank, traced on their own; their faces are the
// value's group polygons (PoligonsGrups, counted per value in NPoligonsPerValor), group polygon 0 the outside
// of them all. The group polygons then are the context's polygons, arc lists and sides. 0 or 1 (reported).
int ConstrueixPoligonsGrups(CONTEXT_CICLAR *c);
// A layer of group polygons from an arc-node set, grouped by a field of its arc table (index_taula -1: the
// arc table itself) or by an access path, the values ordered by the [ORDRE_GRUP] section of fitxer_ordre when
// given. Options as ConstrueixPoligonsDesDArcs's 0x02. 0 done, 1 failure (reported).
int ConstrueixGrupsDesDArcs(const char *fitxer_pol, const char *fitxer_arc, int32_t index_taula, int32_t index_camp,
                            const char *acces, const char *fitxer_ordre, uint32_t opcions);

// ---- Standard fields of an existing polygon table ----
// Recomputes N_VERTEXS, PERIMETRE and AREA, and PERIMETREE and AREAE on the ellipsoid when the layer's
// system allows, for every polygon from its files. 0 done, 1 failure (reported).
int ActualitzaCampsPoligons(const char *fitxer_pol, int64_t n_poligons, const REGISTRE_POLIGON *poligons,
                            const TRANSFORMACIO_COORD *transformacio);
// The identifier of the reference system a layer's measures are taken in: "Grafic-Talvera" for a layer
// without georeference, "plane" for a local one without identifier, else its identifier.
std::string NomSistemaCapa(const METADADES_CAPA *md);
bool Poligon0TeArcs(FILE *fpol, const CAPCALERA_VECTOR *cap_pol, const CAPCALERA_VECTOR *cap_arc);

// ---- Polygon ordering and renumbering ----
struct REGISTRE_POLIGON_ORIGEN {
    int32_t PoligonNou;
    uint32_t NValors;
    int32_t Grup;
    char **Valors;
    uint32_t NNodesFrontera;
    uint32_t *NodesFrontera;
    int32_t ValorsBuits;
};
#pragma pack(push, 1)
struct CONNEXIO_NODE {
    int32_t Node;
    int32_t PoligonNou;
    uint8_t Visitat;
    int32_t Fila;
};
#pragma pack(pop)
struct NUMERACIO_POLIGON {
    uint32_t Poligon;
    uint32_t NouNumero;
};
struct TRAM_LLISTA {
    uint32_t Poligon;
    uint32_t PrimeraEntrada;
    uint32_t NEntrades;
};
// 0 done, 1 failure (reported).
int RenumeraPoligons(CONTEXT_CICLAR *c);
void DetectaAnellsMultiples(const ENTRADA_ARC_CICLAR *llista, uint32_t n_arcs, int *multiples, int *poligon0_exterior);
// Gives group g to row r and to every row of the table joined to it through shared nodes; 1 when a row of
// another group was met, else 0. Walks with its own stack, so a long chain of rows cannot exhaust the stack.
int MarcaGrupConnex(CONNEXIO_NODE *taula, uint32_t n, REGISTRE_POLIGON_ORIGEN *files, uint32_t r, int32_t g);
// Record length of the whole-record comparators, set while RenumeraPoligons runs.
void EstableixMidaRegistreComparacio(uint32_t mida);
int ComparaValorsPresents(const void *a, const void *b);
int ComparaValorsText(const void *a, const void *b);
int ComparaValorsBuits(const void *a, const void *b);
int ComparaValorsRegistre(const void *a, const void *b);
int ComparaValorsRegistreBuits(const void *a, const void *b);
int ComparaRegistres(const void *a, const void *b);
int ComparaPoligonNou(const void *a, const void *b);
int ComparaPrimerNode(const void *a, const void *b);
int ComparaNodeConnexio(const void *a, const void *b);
int ComparaPoligonEntrada(const void *a, const void *b);
int ComparaTramPoligon(const void *a, const void *b);
int ComparaPunterNoNul(const void *a, const void *b);
int ComparaPoligonOrigen(const void *a, const void *b);

// ---- Rebuilds of an existing polygon layer ----
// Only-0x08 flag: whether a groups file (header flag 0x40) is acceptable outside modes 4 and 5.
int ObrePoligonsExistents(CONTEXT_CICLAR *c, uint8_t nomes_grups);
int AlliberaPoligonsExistents(CONTEXT_CICLAR *c);
// Old polygon -> new polygon, in ascending order of the new polygon and then of the old; null on failure.
COSTATS_ARC *MapaPoligonsOrigen(CONTEXT_CICLAR *c);
// The table of a rebuilt layer made from the old table's records (modes 3, 4, 5 and 12). 0 or 1.
int EscriuTaulaPoligonsRefeta(CONTEXT_CICLAR *c);
// Modes 10 and 11: a copy of the old table whose records are gathered per new polygon, their standard
// fields rewritten, without blank and repeated records. 0 or 1.
int EscriuTaulaPoligonsCopiada(CONTEXT_CICLAR *c);
// Rewrites the standard fields of a record laid out as the old table for new polygon g.
void ActualitzaCampsRegistre(char *registre, const CONTEXT_CICLAR *c, uint32_t g);
// 1 when every attribute field of a record of the old table holds only spaces, tabs or NUL bytes.
int EsRegistreSenseAtributs(const CONTEXT_CICLAR *c, const char *registre);
// The rings of one polygon of the arc list (grouped by polygon, as renumbering leaves it) read from its arcs:
// points, and the vertex count of each ring.
int LlegeixAnellsPoligonCiclat(PUNT_2D **punts, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *capacitat_punts,
                               uint32_t *capacitat_anells, LECTOR_VERTEXS *lector, const ENTRADA_ARC_CICLAR *llista,
                               const REGISTRE_ARC *arcs, uint32_t n_entrades, uint32_t poligon);
// As CercaPoligonDelPunt, reading the candidate polygons' rings from their arcs: 1 inside *poligon, 2 on
// its boundary, 0 in none (polygon 0), -1 after a reported failure.
int CercaPoligonDelPuntPerArcs(uint32_t *poligon, LECTOR_VERTEXS *lector, const ENTRADA_ARC_CICLAR *llista,
                               uint32_t n_arcs, const REGISTRE_POLIGON *poligons, const PUNT_2D *p,
                               const REGISTRE_ARC *arcs, const char *unitats);

// ---- Drivers ----
int ConstrueixPoligonsDesDArcs(const char *fitxer_pol, const char *fitxer_arc, uint32_t opcions);
// Option bits of ReconstrueixPoligons.
#define REFA_POL_INDICADORS_POL_3 0x02
#define REFA_POL_PENJANTS 0x04
#define REFA_POL_SENSE_GRUPS 0x08
#define REFA_POL_SUBSTITUEIX_AMBIT 0x10
// Rebuilds an existing polygon layer from its arc source; a null target (or the source itself) rebuilds it
// in place. 0 done; 1 failure (reported), the existing layer left whole.
int ReconstrueixPoligons(const char *fitxer_pol, const char *fitxer_origen, int opcions);

// ---- Polygon passes of structuring ----
// A path's file name, and its folder (with its separator).
std::string NomFitxerDeCami(const std::string &cami);
std::string CarpetaDeCami(const std::string &cami);
// A numbered free name from the pattern ("NAME.EXT", a four-digit counter put before the extension) in the
// folder, without its extension; "" after message 42 with mostra.
std::string NomNumeratEstructura(const std::string &carpeta, const char *patro, const char *mostra);
// The polygon layer treball (with an arc-node set of its own) given as poligons (stem) with an arc-node set
// arcs (stem) holding only the arcs its polygons use; written beside them and put in place as one when
// both are in one folder. 0 done, 1 failure (reported), the old files whole.
int PosaPoligonsEmancipats(const char *treball, const char *poligons, const char *arcs);
// desti (stem or .pol) built from origen's polygons, adjacent polygons with equal values of field camp
// (counted from 0 in origen's P.dbf) merged; desti gets an arc-node set of its own under its name. 0 done,
// 1 failure (reported).
int ReagrupaPoligonsPerCamp(const char *desti, const char *origen, int camp);
// desti built from origen (both .pol, different files), adjacent polygons with equal records merged, and
// its standard fields recomputed. With missatges 0 the pass's own messages are not shown. 0 done, 1 failure.
int ReconstrueixPoligonsDePoligons(const char *desti, const char *origen, uint8_t missatges);
// The removal options applied to a polygon layer (mode 10), the result dissolved by equal records, and the
// layer replaced by it with an arc-node set of its own name. 0 done, 1 failure (reported), the layer whole.
int AplicaOpcionsEstructuracio(const char *fitxer_pol, const OPCIONS_ESTRUCTURACIO *opcions);
// The faces of a polygon layer whose byte of cobertes (n bytes, one per polygon) is 0 merged into the
// outside (arcs between two uncovered faces, or between one and the outside, dropped); with absorbeix, the
// uncovered faces the outside does not reach go into the covered face they share the longest boundary with.
// The layer is replaced by the result with the arc-node set arcs (stem) holding only the arcs it uses. 0
// done, 1 failure (reported).
int EliminaCaresNoCobertes(const char *construida, const char *arcs, const uint8_t *cobertes, uint32_t n, int absorbeix);
