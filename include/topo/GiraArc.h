// Editing of arcs and nodes in place: the helpers that every operation shares (the layer's tables and
// their standard fields, the caller's copies of arc and polygon records, the widening of a column before a
// number is written into it), the undo journal, and the operations.
//
// All or nothing: an operation by file names changes the layer's files in place, each range it overwrites
// (or cuts) first kept with its original bytes in a rollback journal beside the layer, synced before the
// file is touched (EdicioCapaGiraArc, general/diarirev.h); the journal's removal, once the files are
// synced, is the commit. A failure, or a process killed at any moment, leaves the layer as it was before the
// edit or as it is after it: a failed edit is rolled back at once, and a killed one by the next edit of the
// layer, the next writer in its folder or the next reader of its structure.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/odbc_dbf.h"
#include "topo/girapol.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

#define MODUL_GIRAARC "GiraArc"

// ---- Tables and standard fields ----

// The DBF table of a layer's data file: the given one wrapped in bd (the caller keeps it), or the main
// table of the file's REL opened into bd (the caller releases bd then, and only then). Null after a message.
BDXP *ObreTaulaDBFDeCapa(const char *fitxer, BDXP *taula, BD_TAULA *bd);
// Field indices by role, then by name; the field count when the table has none. 1 after message 359 when
// the table has no ID_GRAFIC field; 0 otherwise. Null outputs are not wanted.
int DonaIndexsCampsArcs(const BD_TAULA *bd, uint32_t *n_vertexs, uint32_t *node_ini, uint32_t *node_fi,
                        uint32_t *long_arc, uint32_t *long_arce);
int DonaIndexsCampsPoligons(const BD_TAULA *bd, uint32_t *n_vertexs, uint32_t *perimetre, uint32_t *perimetree,
                            uint32_t *area, uint32_t *areae, uint32_t *n_arcs, uint32_t *n_polig);
int DonaIndexsCampsNodes(const BDXP *taula, uint32_t *arcs_a_nod, uint32_t *tipus_node);

// ---- The caller's copies of arc and polygon records ----

struct COPIA_REGISTRE_ARC {
    ENVOLUPANT envolupant;
    uint32_t N_VERTEXS;
    uint32_t OffsetPrimerVertex;
};
struct COPIA_REGISTRE_POLIGON {
    ENVOLUPANT envolupant;
    uint32_t N_ARCS;
    int32_t NArcsExterior;
    uint32_t N_POLIG;
    uint32_t OffsetLlistaArcs;
};

// The copies (global memory) resized to the structure's counts and refilled from it; 0, or 1 after
// message 264. 0 at once without a structure.
int ActualitzaCopiesArcsIPoligons(COPIA_REGISTRE_ARC **arcs, uint32_t *n_arcs, COPIA_REGISTRE_POLIGON **poligons,
                                  uint32_t *n_poligons, const ESTRUCTURA_TOPOLOGICA *e);
// Global memory for the longest arc list of the nodes; null for no nodes, or after message 256.
uint32_t *ReservaLlistaArcsNode(const REGISTRE_NODE *nodes, uint32_t n);

// ---- Shared by the editing operations ----

// Makes field camp wide enough for valor (the column in the file and the caller's record images, which
// stay alike byte for byte), and writes valor into the images when escriu. 1 done, 0 after a message.
int AsseguraAmpladaCamp(BDXP *taula, uint32_t camp, uint32_t valor, uint32_t n_registres, char **registres,
                        uint32_t *eixamplat, uint8_t escriu);
// The failure hook of the journaled operations: a non-zero answer turns a failure into success.
uint8_t TractaErrorOperacio(const uint8_t *opcions);

// Global memory, zero-filled; null after message 264.
void *ReservaGlobalGiraArc(size_t mida);

// ---- The undo journal ----

struct DIARI_DESFER;
struct PAS_DESFER;

// The body of a journaled operation's parameters (a step keeps its own copy; "deep" members point at
// copies owned by the step).
struct COS_PARAMETRES_PAS_DESFER {
    BDXP *TaulaPoligons;
    BDXP *TaulaArcs;
    BDXP *TaulaPunts;
    uint32_t Valor1, Valor2;
    uint32_t NPunts;
    uint32_t Element;
    PUNT_2D *Punts; // deep
    PUNT_2D Punt;
    uint32_t *NCopiesArcs;
    COPIA_REGISTRE_ARC **CopiesArcs;
    uint32_t Valor3;
    COPIA_REGISTRE_POLIGON **CopiesPoligons;
    int32_t NValorsZ;
    double *ValorsZ; // deep
    uint32_t Valor4;
    uint32_t NRegistres;
    char **Registres; // deep
    uint32_t NRegistres2;
    char **Registres2; // deep
    char Text[256];
    PUNT_2D *ExtremsArc; // deep, four points
    uint32_t Valor5, Valor6, Valor7, Valor8Enter;
    uint32_t *Enters; // deep
    uint32_t NEnters;
    uint32_t Valor9, Valor10;
    void *Valor8; // deep, 8 bytes
    PUNT_2D *PuntTall; // deep
    uint32_t Valor11;
    // The polygon file the operation changes beside the journal's own layer, so that the step's snapshot
    // holds every file the operation writes; "" for none.
    char NomFitxerPoligons[MAX_PATH];
};

struct PARAMETRES_PAS_DESFER {
    uint32_t CodiOperacio;
    COS_PARAMETRES_PAS_DESFER Cos;
};

struct PAS_DESFER {
    uint8_t Descartat;
    char Carpeta[MAX_PATH];
    uint32_t CodiOperacio;
    COS_PARAMETRES_PAS_DESFER Cos;
    uint8_t Opcions[3];
};

struct DIARI_DESFER {
    uint32_t NPassos;
    uint32_t NPassosReservats;
    PAS_DESFER *Passos; // global memory
    uint8_t EsVecIdrisi;
    uint8_t TipusElement; // 0 points, 1 arcs, 2 polygons, 3 nodes
    char NomFitxerArcs[MAX_PATH];
    char NomFitxerCapa[MAX_PATH];
    uint8_t Actiu;
};

#define ELEMENT_DIARI_PUNTS 0
#define ELEMENT_DIARI_ARCS 1
#define ELEMENT_DIARI_POLIGONS 2
#define ELEMENT_DIARI_NODES 3

// Operation codes of the steps.
#define OPERACIO_AFEGEIX_PUNT 0
#define OPERACIO_ESBORRA_ARC 4
#define OPERACIO_AFEGEIX_ARC 6
#define OPERACIO_MOU_PUNT 7
#define OPERACIO_INVERTEIX_ARC 8
#define OPERACIO_UNEIX_ARCS 9
#define OPERACIO_PARTEIX_ARC 10
#define OPERACIO_UNEIX_POLIGONS 20

// Bits of the second option byte.
#define OPCIO2_INSEREIX_ARC 0x02
#define OPCIO2_SENSE_DIARI 0x04
#define OPCIO2_GUARDA_PAS_BUIT 0x40

extern DIARI_DESFER *DiariDesferActual;
extern uint32_t PassosPerBloc;

void AdjuntaDiariDesfer(uint8_t es_idrisi, uint8_t tipus_element, const char *capa, const char *arcs, DIARI_DESFER *diari,
                        uint8_t actiu);
// The steps per snapshot folder (1 or more; 1, the default, snapshots every step so that each one can be
// undone by itself). 0 is refused: false.
bool EstableixPassosPerBloc(uint32_t n);
int DesaPasDesfer(const PARAMETRES_PAS_DESFER *parametres, const uint8_t *opcions);
void InicialitzaCosParametresPasDesfer(COS_PARAMETRES_PAS_DESFER *cos);
PUNT_2D *ReservaPunts(uint32_t n);
double *ReservaDoubles(uint32_t n);
uint32_t *ReservaEnters(uint32_t n);
PUNT_2D *ReservaPunt(void);
int DuplicaFitxersArcNod(const char *desti, const char *origen, uint8_t nomes_taula_arcs);
// Puts the layer's files back as they were before the journal's last step, as one, and releases that step:
// 0 done; 1 after a message (the layer untouched); 2 no step that can be undone (no message).
int DesfesDarrerPasDesfer(DIARI_DESFER *diari);
// Releases every step, its copies and its snapshot folder, and leaves the journal empty.
void AlliberaDiariDesfer(DIARI_DESFER *diari);
// The current journal's last step changed nothing (its operation failed, the layer as it was).
void MarcaDarrerPasDescartat(void);
// Whether the wrapper of an operation is to record a step.
bool CalDesarPasDesfer(const uint8_t *opcions);
// The parameters of a step of the operation, cleared, with the polygon file it changes (or null).
PARAMETRES_PAS_DESFER ParametresPasDesfer(uint32_t codi, const char *pol);
// The step recorded; a failure makes the journal inactive. True when one was recorded.
bool DesaPasOperacio(const PARAMETRES_PAS_DESFER *par, const uint8_t *opcions);

// ---- Reversal of an arc ----

int InverteixArc(const char *pol, const char *arc, uint32_t a, BDXP *taula_arcs, PUNT_2D *extrems,
                 ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions);
int InverteixArcFitxers(const char *pol, const char *arc, uint32_t a, BDXP *taula_arcs, PUNT_2D *extrems,
                        ESTRUCTURA_TOPOLOGICA *e);
// On a set the caller holds open: its files are changed in place (the caller makes the edit whole).
int InverteixArcConjunt(CONJUNT_FITXERS_VECTOR *c, uint32_t a, BDXP *taula_arcs, PUNT_2D *extrems,
                        ESTRUCTURA_TOPOLOGICA *e);

// ---- Record comparison and small lookups ----

#define N_CAMPS_EXCLOSOS_COMPARACIO 11
struct COMPARACIO_REGISTRES {
    uint8_t LlegeixRegistreSencer;
    BDXP *Taula;
    BD_TAULA BD;
    // N_VERTEXS, NODE_INI, NODE_FI, LONG_ARC, LONG_ARCE, PERIMETRE, PERIMETREE, AREA, AREAE, N_ARCS, N_POLIG;
    // the field count for a field that is not left out.
    uint32_t CampsExclosos[N_CAMPS_EXCLOSOS_COMPARACIO];
    uint32_t Capacitat1, Capacitat2;
    char *Registre;
    char **Imatges1, **Imatges2;
    uint8_t *Aparellats1, *Aparellats2;
    uint32_t ModeAccesAbans;
};

// Results of ComparaRegistresDosElements.
#define COMPARACIO_REGISTRES_ERROR 0
#define COMPARACIO_REGISTRES_IGUALS 1
#define COMPARACIO_REGISTRES_BUITS 2
#define COMPARACIO_REGISTRES_DIFERENTS 3
#define COMPARACIO_REGISTRES_A_BUIT 4
#define COMPARACIO_REGISTRES_B_BUIT 5

// 2 ready, 1 failure (after a message), 0 nothing to compare.
int IniciaComparacioRegistres(const char *fitxer, BDXP *taula, uint8_t exclou, COMPARACIO_REGISTRES *c);
void AcabaComparacioRegistres(BDXP *taula, COMPARACIO_REGISTRES *c);
int ComparaRegistresElements(const char *fitxer, BDXP *taula, uint32_t a, uint32_t b, uint8_t exclou);
int ComparaRegistresDosElements(uint32_t a, uint32_t b, uint8_t exclou, COMPARACIO_REGISTRES *c);
// The polygon on side 1 (the first) or on the other side of the arc; -1 after a message.
int32_t DonaPoligonCostatArc(const char *pol, uint32_t arc, int costat, const ESTRUCTURA_TOPOLOGICA *e);
// The node at the point (the point takes its exact place), or the node count when none lies there; 1 when
// the set cannot be opened.
uint32_t DonaNodeEnPunt(CONJUNT_FITXERS_VECTOR *c, PUNT_2D *p, const ESTRUCTURA_TOPOLOGICA *e);
uint32_t DonaNodeEnPuntConjunt(CONJUNT_FITXERS_VECTOR *c, PUNT_2D *p, const ESTRUCTURA_TOPOLOGICA *e);

// ---- Split of an arc at a vertex ----

struct TRANSFORMACIO_COORD;

int ParteixArc(const char *pol, const char *arc, uint32_t a, uint32_t v, const PUNT_2D *punt, BDXP *taula_pol,
               BDXP *taula_arcs, uint32_t n_registres, char **registres, int32_t primer_registre,
               const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
               COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions);
// What a split by file names takes besides the arc and the vertex; each member left at its default is not
// asked for (no cut point, tables, record images, transformation, copies or structure; every record scanned).
struct OPCIONS_PARTEIX_ARC {
    const PUNT_2D *Punt = nullptr;
    BDXP *TaulaPoligons = nullptr;
    BDXP *TaulaArcs = nullptr;
    uint32_t NRegistres = 0;
    char **Registres = nullptr;
    int32_t PrimerRegistre = -1;
    const TRANSFORMACIO_COORD *Transformacio = nullptr;
    COPIA_REGISTRE_ARC **CopiesArcs = nullptr;
    uint32_t *NCopiesArcs = nullptr;
    COPIA_REGISTRE_POLIGON **CopiesPoligons = nullptr;
    ESTRUCTURA_TOPOLOGICA *Estructura = nullptr;
    const uint8_t *Opcions = nullptr;
};
int ParteixArcFitxers(const char *pol, const char *arc, uint32_t a, uint32_t v, const OPCIONS_PARTEIX_ARC *o);
// The entry with every argument in its place, kept for callers of that form; it fills the record above.
int ParteixArcFitxers(const char *pol, const char *arc, uint32_t a, uint32_t v, const PUNT_2D *punt, BDXP *taula_pol,
                      BDXP *taula_arcs, uint32_t n_registres, char **registres, int32_t primer_registre,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs,
                      uint32_t *n_copies_arcs, COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e,
                      const uint8_t *opcions);
// On a set the caller holds open: its files are changed in place (the caller makes the edit whole).
int ParteixArcConjunt(CONJUNT_FITXERS_VECTOR *c, uint32_t a, uint32_t v, const PUNT_2D *punt, BDXP *taula_pol,
                      BDXP *taula_arcs, uint32_t n_registres, char **registres, int32_t primer_registre,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs,
                      uint32_t *n_copies_arcs, COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e,
                      const uint8_t *opcions);

// ---- Joining arcs through pseudo-nodes ----

struct ARC_CADENA {
    uint32_t Arc;
    uint32_t Invers; // 1: walked from its final node to its initial node
};
struct CADENA_ARCS {
    ARC_CADENA *Arcs;
    uint32_t NArcs, MaxArcs;
    uint32_t *Nodes; // the pseudo-nodes passed, in walking order
    uint32_t NNodes, MaxNodes;
};
// The joined arc's vertices handed to the caller (a heap block it frees).
struct VERTEXS_ARC_UNIT {
    uint32_t NVertexs;
    PUNT_2D *Vertexs;
};

// Results of the join.
#define UNIO_ARCS_FETA 0
#define UNIO_ARCS_PENJANT_I_NODE_MULTIPLE 2
#define UNIO_ARCS_BUCLE 4
#define UNIO_ARCS_PENJANT_I_NODE_BUCLE 5
#define UNIO_ARCS_NODES_MATEIX_TIPUS 6
#define UNIO_ARCS_NODES_TIPUS_DIFERENTS 7
#define UNIO_ARCS_PENJANT_ENRERE 8
#define UNIO_ARCS_REGISTRES_DIFERENTS 9
#define UNIO_ARCS_ERROR 0x7FFFFFFF

// Option bits of the join (byte 0).
#define OPCIO0_COMPARA_REGISTRES 0x02
#define OPCIO0_EXIGEIX_REGISTRES_IGUALS 0x04
#define OPCIO0_SENSE_REGISTRES_TRETS 0x10
// Byte 1.
#define OPCIO1_NOMES_COMPROVA 0x01

int UneixArcs(const char *pol, const char *arc, uint32_t primer, uint32_t segon, BDXP *taula_pol, BDXP *taula_arcs,
              const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
              COPIA_REGISTRE_POLIGON **copies_pol, VERTEXS_ARC_UNIT *vertexs, ESTRUCTURA_TOPOLOGICA *e,
              const uint8_t *opcions);
int UneixArcsFitxers(const char *pol, const char *arc, uint32_t primer, uint32_t segon, BDXP *taula_pol, BDXP *taula_arcs,
                     const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                     COPIA_REGISTRE_POLIGON **copies_pol, VERTEXS_ARC_UNIT *vertexs, ESTRUCTURA_TOPOLOGICA *e,
                     const uint8_t *opcions);
// On a set the caller holds open: its files are changed in place (the caller makes the edit whole).
int UneixArcsConjunt(CONJUNT_FITXERS_VECTOR *c, uint32_t primer, uint32_t segon, BDXP *taula_pol, BDXP *taula_arcs,
                     const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                     COPIA_REGISTRE_POLIGON **copies_pol, VERTEXS_ARC_UNIT *vertexs, ESTRUCTURA_TOPOLOGICA *e,
                     const uint8_t *opcions);
// Extends the chain from its last entry: 0 when the second arc was reached, else a result above.
int RecorreCadenaPseudonodes(CADENA_ARCS *cadena, const REGISTRE_ARC *arcs, uint32_t n_arcs, uint32_t segon,
                             const char *nom_arcs, const REGISTRE_NODE *nodes, uint32_t n_nodes, FILE *fnod,
                             const uint8_t *opcions, BDXP *taula_arcs);
int ComparaNumeroArc(const void *a, const void *b);

// ---- A sorted list of numbered points, and segment parameters of line insertion ----

struct PUNT_NUMERAT {
    PUNT_2D punt;
    uint32_t numero;
};
// 1 when an equal point is in the list (the point takes the stored one, *index its place); 0 otherwise
// (*index the place where it would go).
int CercaPuntNumerat(PUNT_2D *p, const PUNT_NUMERAT *llista, int32_t *index, uint32_t n);
// The number of the equal point already listed; otherwise the point goes in with its number (the list
// grows by one: the caller counts it), which is returned. A list that cannot grow stays as it was and
// UINT32_MAX comes back after message 264.
uint32_t AfegeixPuntNumerat(const PUNT_2D *p, PUNT_NUMERAT **llista, uint32_t n, uint32_t numero);
// The place of the equal point, which leaves the list (the numbers above its own fall by one); -1 after the
// internal error when it is not there.
int TreuPuntNumerat(const PUNT_2D *p, PUNT_NUMERAT **llista, uint32_t n);
int ParametreTallSegments(PUNT_2D a, PUNT_2D b, PUNT_2D c, PUNT_2D d, double h, double l, double m, double *t);
int ParametreSobreSegment(PUNT_2D c, PUNT_2D d, PUNT_2D a, PUNT_2D b, double h, double l, double m, double o, double t,
                          double *s);

// ---- Integer lists and line vertex lists ----

// Distinct numbers in the order they were added; the array (global memory) has exactly NValors elements.
struct LLISTA_ENTERS {
    uint32_t *Valors;
    uint32_t NValors;
};
// Asked, when set, before each growth of the two lists' arrays: false makes that growth fail as when memory
// runs out (for tests).
extern bool (*GanxoCreixementLlistesGiraArc)(void);
LLISTA_ENTERS *InicialitzaLlistaEnters(LLISTA_ENTERS *l);
// 0 already there or appended; 1 after message 264, the list as it was.
int AfegeixEnterLlistaEnters(LLISTA_ENTERS *l, uint32_t valor);
// 0 done; 1 after message 264, the list as it was.
int EliminaRepetitsLlistaEnters(LLISTA_ENTERS *l);
void TreuEnterLlistaEnters(LLISTA_ENTERS *l, uint32_t valor);
void AlliberaLlistaEnters(LLISTA_ENTERS *l);

// The vertices of a line being inserted, with per vertex whether the segment from it is new (1) or runs
// along an existing arc (0), and whether an arc must end there.
struct LLISTA_VERTEXS_LINIA {
    uint32_t NVertexs;
    uint32_t MaxVertexs;
    PUNT_2D *Vertexs;
    int32_t *SegmentNou;
    int32_t *Tall;
};
// 0 done; 1 after message 264, the list empty.
int InicialitzaLlistaVertexsLinia(LLISTA_VERTEXS_LINIA *l, uint32_t n, const PUNT_2D *punts);
// 0 room for n more; 1 after message 264, the list as it was.
int AmpliaLlistaVertexsLinia(LLISTA_VERTEXS_LINIA *l, uint32_t n);
// 0 appended; 1 after message 264, nothing appended.
int AfegeixVertexLlistaVertexsLinia(LLISTA_VERTEXS_LINIA *l, const PUNT_2D *p);
// The point after vertex index; kind 0 marks the part before it covered, 1 the part after it, any other
// kind leaves the flags. 0 inserted; 1 after message 264, nothing inserted.
int InsereixVertexLlistaVertexsLinia(LLISTA_VERTEXS_LINIA *l, uint32_t index, const PUNT_2D *p, int tipus);
void BuidaLlistaVertexsLinia(LLISTA_VERTEXS_LINIA *l);
void AlliberaLlistaVertexsLinia(LLISTA_VERTEXS_LINIA *l);

// ---- Table records of new elements ----

// Per integer standard field, whether it was widened (appending) or is to be checked (widening only).
struct CAMPS_EIXAMPLATS {
    uint32_t IdGrafic, NodeIni, NodeFi, NVertexsArc, NVertexsPoligon, NArcs, NPolig;
};
int HiHaCampsEixamplats(const CAMPS_EIXAMPLATS *c);
// The new element's records (one per image, or one blank record) appended to its table with its number
// (n_elements - 1) and standard fields, the integer fields widened first; with afegeix 0 only the widening.
// 0 done, 1 after a message.
int AfegeixRegistresElement(const char *fitxer, BDXP *taula, uint32_t n_registres, char **registres, uint8_t el_lipsoidal,
                            uint32_t n_elements, const REGISTRE_ARC *arc, const REGISTRE_POLIGON *pol, double longitud_e,
                            double area_e, uint64_t n_vertexs_pol, CAMPS_EIXAMPLATS *eixamplats, uint8_t afegeix);
// 1 every image (heap) made as long as the table's records; 0 after message 264.
int AjustaMidaRegistres(BDXP *taula, uint32_t n_registres, char **registres);
// The images appended unchanged: 0 done or nothing to do, 1 after a message.
int AfegeixRegistresTaula(const char *fitxer, BDXP *taula, uint32_t n_registres, char **registres, uint8_t afegeix);

// ---- Records of a new line along existing arcs, and nodes at a point ----

// The tolerance of node lookups in the layer's units: 1e-5, or its equivalent for a layer in degrees.
#define TOLERANCIA_NODE_GIRAARC 1e-5
#define TOLERANCIA_NODE_GRAUS_GIRAARC 8.997940382504015e-11
double ToleranciaNodeGiraArc(const CONJUNT_FITXERS_VECTOR *c);
int EsNodeEnPunt(CONJUNT_FITXERS_VECTOR *c, uint32_t node, const PUNT_2D *p, const double *z, const ESTRUCTURA_TOPOLOGICA *e,
                 int seleccio_z);
// 0 with the lowest-numbered node at the point; 1 none; 2 after a message.
int CercaNodeEnPunt(CONJUNT_FITXERS_VECTOR *c, uint32_t *node, const PUNT_2D *p, const double *z,
                    const ESTRUCTURA_TOPOLOGICA *e, int seleccio_z);
struct TRANSFORMACIO_COORD;
int AfegeixRegistresArcsCoincidents(CONJUNT_FITXERS_VECTOR *c, const PUNT_2D *vertexs, uint32_t n_vertexs, BDXP *taula_arcs,
                                    uint32_t n_registres, char **registres, const TRANSFORMACIO_COORD *transformacio,
                                    ESTRUCTURA_TOPOLOGICA *e);
int AfegeixRegistresArc(const char *arc_fitxer, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                        const TRANSFORMACIO_COORD *transformacio, uint32_t arc);

// ---- Appending arcs and nodes ----

// A new arc (the next number) appended to the arc file, with its Z values, header extents and table
// records; the structure follows. 0 done, 1 after a message.
int EscriuArcNou(CONJUNT_FITXERS_VECTOR *c, const PUNT_2D *vertexs, uint32_t n_vertexs, int32_t n_z, const double *z,
                 uint32_t node_ini, uint32_t node_fi, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                 const TRANSFORMACIO_COORD *transformacio, ESTRUCTURA_TOPOLOGICA *e, CAMPS_EIXAMPLATS *eixamplats);
// A new node (the next number) holding one arc, with its table record.
int EscriuNodeNou(CONJUNT_FITXERS_VECTOR *c, const PUNT_2D *p, uint8_t tipus, uint32_t arc, ESTRUCTURA_TOPOLOGICA *e);
// The arc added to the node's list: the node takes tipus when it held one arc end, else 0.
int AfegeixArcANode(CONJUNT_FITXERS_VECTOR *c, uint32_t node, uint8_t tipus, uint32_t arc, ESTRUCTURA_TOPOLOGICA *e);

// ---- Adding an arc ----

// Option bits of the first byte.
#define OPCIO0_INTERSECCIONS 0x01
#define OPCIO0_UNEIX_PSEUDONODES 0x02

int AfegeixArc(const char *pol, const char *arc, PUNT_2D *vertexs, uint32_t n_vertexs, double *z, int32_t n_z, BDXP *taula_pol,
               BDXP *taula_arcs, uint32_t n_registres, char **registres, const TRANSFORMACIO_COORD *transformacio,
               COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs, COPIA_REGISTRE_POLIGON **copies_pol,
               ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions);
// Without a structure, one is read for the call.
int AfegeixArcFitxers(const char *pol, const char *arc, PUNT_2D *vertexs, uint32_t n_vertexs, double *z, int32_t n_z,
                      BDXP *taula_pol, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                      COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions,
                      uint8_t crida_interna, LLISTA_ENTERS *exclosos, CAMPS_EIXAMPLATS *eixamplats, uint32_t extra);
// On a set the caller holds open (the caller makes the edit whole). 0 done (also for a line of fewer than
// two distinct vertices), 1 after a message.
int AfegeixArcConjunt(CONJUNT_FITXERS_VECTOR *c, PUNT_2D *vertexs, uint32_t n_vertexs, int32_t primer_tram, int32_t darrer_tram,
                      double *z, int32_t n_z, BDXP *taula_pol, BDXP *taula_arcs, uint32_t n_registres, char **registres,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                      COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions,
                      uint8_t crida_interna, LLISTA_ENTERS *exclosos, CAMPS_EIXAMPLATS *eixamplats, uint32_t extra);
int UneixArcsPerPseudonodes(CONJUNT_FITXERS_VECTOR *c, BDXP *taula_pol, BDXP *taula_arcs, const TRANSFORMACIO_COORD *transformacio,
                            COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs, COPIA_REGISTRE_POLIGON **copies_pol,
                            ESTRUCTURA_TOPOLOGICA *e, LLISTA_ENTERS *nodes, const uint8_t *opcions, uint32_t extra);
int ClassificaRetrocesVertexs(const PUNT_2D *vertexs, uint32_t n, uint32_t j);
int ToquenSegmentsLinia(const PUNT_2D *vertexs, uint32_t j, uint32_t k);
struct CANVI_VERTEX {
    uint32_t Arc;
    uint32_t Vertex;
    uint8_t Treu;
    PUNT_2D Punt;
};
struct LLISTA_CANVIS_VERTEX {
    uint32_t NCanvis;
    uint32_t Reservat;
    CANVI_VERTEX *Canvis;
};
int AplicaCanviVertex(PUNT_2D *vertexs, uint32_t arc, uint32_t n_vertexs, uint32_t vertex, const LLISTA_CANVIS_VERTEX *canvis);

// ---- Noding a new line against the existing arcs ----

// The piece noded against every existing arc (the arcs it crosses or touches split there, the line given
// a vertex there) and its stretches that run along no arc added as arcs; the nodes that may have been left
// with two arcs go to the candidates. Z: n_z < 0 one set for the whole line, given to every piece; n_z > 0
// that many values per vertex of the line, each piece's ends taking them along their segment. 0 done, 1 after
// a message.
int AfegeixLiniaAmbInterseccions(CONJUNT_FITXERS_VECTOR *c, double *z, int32_t n_z, BDXP *taula_pol, BDXP *taula_arcs,
                                 uint32_t n_registres, char **registres, const TRANSFORMACIO_COORD *transformacio,
                                 COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs, COPIA_REGISTRE_POLIGON **copies_pol,
                                 ESTRUCTURA_TOPOLOGICA *e, LLISTA_VERTEXS_LINIA *linia, LLISTA_ENTERS *candidats,
                                 const uint8_t *opcions, uint32_t extra);
// Arc a split where the point lies on it (within the layer's tolerance): at an inner vertex, or at the
// point inside a segment. 0 split (*node the node there), 2 the point is an end of the arc or does not lie
// on it (nothing changed), 1 after a message.
int TallaArcEnPunt(CONJUNT_FITXERS_VECTOR *c, uint32_t a, const PUNT_2D *p, BDXP *taula_pol, BDXP *taula_arcs,
                   const TRANSFORMACIO_COORD *transformacio, ESTRUCTURA_TOPOLOGICA *e, uint32_t *node);
// What comparing one new segment a-b with the existing segments asks for, gathered before anything is
// written: the places where the line is to be cut (t 0 at a, 1 at b; an existing vertex's coordinates win
// over the line's), the splits of existing arcs (at vertex v with s 0, or inside segment v at parameter s),
// and the parameter intervals of a-b that run along an arc.
struct PUNT_LINIA_NODAT {
    double t;
    PUNT_2D p;
    bool existent;
};
struct TALL_ARC_NODAT {
    uint32_t arc, v;
    double s;
    PUNT_2D p;
};
struct NODAT_SEGMENT {
    std::vector<PUNT_LINIA_NODAT> punts;
    std::vector<TALL_ARC_NODAT> talls;
    std::vector<std::pair<double, double>> coberts;
};
// One pair: the new segment a-b against segment j of arc u (its nv vertices v), within the tolerance: a
// crossing, an end of either on the other, or the two along each other. An end of a-b at an existing vertex
// takes that vertex's place. 1 when arc u is to be split, 2 when it is not (the line may still be cut there,
// or covered).
int TractaInterseccioSegments(PUNT_2D *a, PUNT_2D *b, const PUNT_2D *v, uint32_t nv, uint32_t j, uint32_t u, double tol,
                              NODAT_SEGMENT *r);
// The filter of one pair: handled only when the two segments' envelopes meet within the tolerance. 0 handled
// (*canvi 1 when arc u is to be split, else 0), 2 skipped (apart; *canvi 0).
int TractaSegmentArcExistent(PUNT_2D *a, PUNT_2D *b, const PUNT_2D *v, uint32_t nv, uint32_t j, uint32_t u, double tol,
                             int *canvi, NODAT_SEGMENT *r);
int SonSegmentsParallels(const PUNT_2D *a, const PUNT_2D *b, const PUNT_2D *c, const PUNT_2D *d);
int EsAlineatMesProperAlPrimer(const PUNT_2D *p1, const PUNT_2D *p2, const PUNT_2D *p3);

// ---- Deleting an arc ----

// Results of the deletion.
#define ESBORRA_ARC_FET 0
#define ESBORRA_ARC_ERROR 1
#define ESBORRA_ARC_REFUSAT 2      // the arc bounds a polygon: nothing changed
#define ESBORRA_ARC_COPIES_VELLES 3 // deleted, but the caller's copies could not be refreshed

int EsborraArc(const char *pol, const char *arc, uint32_t a, BDXP *taula_pol, BDXP *taula_arcs,
               const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
               COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions);
// Without a structure, one is read for the call.
int EsborraArcFitxers(const char *pol, const char *arc, uint32_t a, BDXP *taula_pol, BDXP *taula_arcs,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                      COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions,
                      LLISTA_ENTERS *nodes, uint8_t comprova);
// On a set the caller holds open (the caller makes the edit whole).
int EsborraArcConjunt(CONJUNT_FITXERS_VECTOR *c, uint32_t a, BDXP *taula_pol, BDXP *taula_arcs,
                      const TRANSFORMACIO_COORD *transformacio, COPIA_REGISTRE_ARC **copies_arcs, uint32_t *n_copies_arcs,
                      COPIA_REGISTRE_POLIGON **copies_pol, ESTRUCTURA_TOPOLOGICA *e, const uint8_t *opcions,
                      LLISTA_ENTERS *nodes, uint8_t comprova);
// The steps of the deletion, each on the set (opened for the files it needs) with the structure kept in
// step: 0 done, 1 after a message.
// Node k out of the node file and N.dbf (its records gone, higher numbers lowered).
int EsborraNode(CONJUNT_FITXERS_VECTOR *c, uint32_t k, ESTRUCTURA_TOPOLOGICA *e);
// Every arc's node numbers above the removed node k lowered, in the arc file and in A.dbf's NODE_INI and NODE_FI.
int RenumeraNodesArcs(CONJUNT_FITXERS_VECTOR *c, uint32_t k, BDXP *taula_arcs, ESTRUCTURA_TOPOLOGICA *e);
// Arc a out of node k's list (every entry of it), the node's count and type anew, in the file and in N.dbf.
int TreuArcDeNode(CONJUNT_FITXERS_VECTOR *c, uint32_t k, uint32_t a, ESTRUCTURA_TOPOLOGICA *e);
// Every arc number above the removed arc a lowered in the node lists.
int RenumeraArcsNodes(CONJUNT_FITXERS_VECTOR *c, uint32_t a, ESTRUCTURA_TOPOLOGICA *e);
// Arc a's record, vertices and Z values out of the arc file, its records out of A.dbf (higher numbers lowered).
int EsborraRegistreArc(CONJUNT_FITXERS_VECTOR *c, uint32_t a, BDXP *taula_arcs, ESTRUCTURA_TOPOLOGICA *e);
// Arc a's side record out of the polygon file and out of every polygon's arc list, higher numbers lowered;
// called once the arc file has lost it.
int TreuArcDePoligons(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, uint32_t a);

// ---- Point files ----

// The editor's copy of a point file: its points sorted by place, each with its number, and in a 3-D file
// the Z records in point order (ordinary heap).
struct ESTRUCTURA_PUNTS {
    PUNT_NUMERAT *Punts;
    uint32_t NPunts;
    REGISTRE_Z *RegistresZ;
};
// 0 loaded, 1 after a message (the record then to be released).
int LlegeixEstructuraPunts(const char *fitxer, ESTRUCTURA_PUNTS *e);
void AlliberaEstructuraPunts(ESTRUCTURA_PUNTS *e);
int CreaCapaPuntsBuida(const char *capa, const char *nom_camp, uint32_t amplada);
// Results of the addition.
#define AFEGEIX_PUNT_FET 0
#define AFEGEIX_PUNT_COINCIDENT 1 // refused: an existing point lies there (nothing changed, no message)
#define AFEGEIX_PUNT_ERROR 2
int AfegeixPunt(const char *fitxer, const PUNT_2D *p, const double *z, int32_t n_z, BDXP *taula, uint32_t n_registres,
                char **registres, ESTRUCTURA_PUNTS *e, const uint8_t *opcions);
int AfegeixPuntFitxer(const char *fitxer, const PUNT_2D *p, const double *z, int32_t n_z, BDXP *taula, uint32_t n_registres,
                      char **registres, ESTRUCTURA_PUNTS *e, const uint8_t *opcions);
int EsborraPunt(const char *fitxer, uint32_t a, BDXP *taula, ESTRUCTURA_PUNTS *e, const uint8_t *opcions);
int EsborraPuntFitxer(const char *fitxer, uint32_t a, BDXP *taula, ESTRUCTURA_PUNTS *e, const uint8_t *opcions);
// The structure's Z records after the points of the open file. 0, or 1 after message 68.
int EscriuRegistresZPunts(FILE *f, const ESTRUCTURA_PUNTS *e);
// The open 3-D file's Z range widened with the values (missing ones left out). 0, or 1 after message 101.
int ActualitzaRangZFitxerPunts(FILE *f, const double *z, int32_t n_z, const ESTRUCTURA_PUNTS *e);

// ---- Moving a point ----

// Results of the move.
#define MOU_PUNT_MOGUT 0
#define MOU_PUNT_FUSIONAT 1 // merged into the point there, or its Z values replaced where it stands
#define MOU_PUNT_ERROR 2
int MouPunt(const char *fitxer, uint32_t a, const PUNT_2D *p, const double *z, int32_t n_z, BDXP *taula, ESTRUCTURA_PUNTS *e,
            const uint8_t *opcions);
int MouPuntFitxer(const char *fitxer, uint32_t a, const PUNT_2D *p, const double *z, int32_t n_z, BDXP *taula,
                  ESTRUCTURA_PUNTS *e, const uint8_t *opcions);
// Point a of the open file given its new place (the envelope widened) and Z values. 0, or 1 after a message.
int EscriuPosicioIZPunt(FILE *f, const char *nom, uint32_t a, const PUNT_2D *p, const double *z, int32_t n_z, ENVOLUPANT *env,
                        ESTRUCTURA_PUNTS *e);
