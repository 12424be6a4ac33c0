// The sweep line of arc-node building: every vertex of every row becomes an event of an event queue, every
// pair of consecutive vertices a segment hung between two events, and a vertical line moves across the
// events while a status structure keeps the segments that it crosses, ordered from top to bottom. Contacts
// between segments become events; the segment graph is rebuilt into rows at the end. Both the queue and
// the status are array red-black trees (rbtree.h). The state of one run is one record (ESTAT_ESCOMBRAT) passed
// to every step.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "general/numeric.h"
#include "geometry/env.h"
#include "topo/rbtree.h"
#include "topo/tessimf.h"

// One end of one segment (also the element of the status structure).
// The narrow fields come last, so that the record packs into 36 bytes: an event's two entries are read at
// nearly every step of the sweep and of the rebuilding.
struct TRAM {
    int32_t ElementEstat;  // element slot of the segment in the status, -1 when not there
    uint32_t Arc;          // row the segment comes from
    uint32_t VertexAqui;   // input vertex on this side
    uint32_t VertexAltre;  // input vertex on the other side
    int32_t ArcResultat;   // rebuilt row that took the segment, -1 before
    uint32_t EsdevenimentEsquerre;
    uint32_t EsdevenimentDret;
    uint16_t PosicioEsquerre;
    uint16_t PosicioDret;
    uint8_t Extrem;        // 0: the event holding the entry is the left end; 1: the right end
    uint8_t Consumit;      // 1 once the rebuilding took it
};

// One event point (element of the event queue). Its point comes first: the queue's comparisons read the
// key as a point.
struct ESDEVENIMENT {
    PUNT_2D Punt;
    uint16_t NTramsReservats;
    uint16_t NTrams;
    TRAM *Trams; // owned by the event
    int16_t TipusPas; // 0 not known, 1 a node, 2 arcs pass through
    uint32_t ArcPrioritari;
};

// Results of the status and contact operations.
#define ESCOMBRAT_FALLADA 100
#define ESCOMBRAT_FET 101
#define ESCOMBRAT_REINICI 102
#define ESCOMBRAT_REINICI_2 103

// The order hint of RelacioTramsEscombrat when undecided.
#define ORDRE_TRAMS_INDECIS INT32_MAX

// Growth steps of the two trees.
#define INCREMENT_ESDEVENIMENTS 16324
#define INCREMENT_ESTAT 8162

// ---- Sweep state ----
// Cuts of a segment at an event already holding a piece of it, counted at the current event (and point).
struct TallsRepetitsEscombrat {
    int32_t esdeveniment = -1;
    PUNT_2D punt{0, 0};
    int n = 0;
};

// Everything one sweep works on, passed to each of its steps (both trees reach their comparisons through
// their `dades`). One record per run, so runs on different threads do not meet.
struct ESTAT_ESCOMBRAT {
    CONTEXT_TESSIM *Context = nullptr;
    double Tolerancia = 0;
    double Tolerancia2 = 0;            // its square
    ARBRE_RB *Esdeveniments = nullptr; // the event queue
    ARBRE_RB *Estat = nullptr;         // the status, top to bottom
    int32_t EsdevenimentActual = -1;
    TallsRepetitsEscombrat TallsRepetits;
    PUNT_2D *Punt = nullptr;              // the sweep point
    int32_t PrimerEsdevenimentTocat = -1; // the first event a contact changed, to rewind to
    ENVOLUPANT EnvolupantVertexs = {VALOR_INDEFINIT, -VALOR_INDEFINIT, VALOR_INDEFINIT, -VALOR_INDEFINIT};
    uint32_t NEsdeveniments = 0;
    uint32_t NInterseccions = 0;
    double XPrimerAjust = VALOR_INDEFINIT; // X of the first snapped point
    int Percentatge = 0;                   // the progress reached
    // A row's last vertex left on the event of its first vertex, the two the tolerance or more apart (where
    // no event of its own could be made beside), makes the sweep give the rows up (2), unless this is set
    // (to look at the sweep's own handling of such inputs, which the pairwise search otherwise settles).
    bool AcceptaVertexsLlunyans = false;
    // Per event the loading made, the vertex that made it, as read: whether a later vertex joins the event
    // is measured from there (the event's own point may have taken another event's X).
    std::vector<PUNT_2D> VertexsCarregats;
    // The leading row of the event that the loading's last vertex went into, before that vertex (a vertex
    // taken out of the event again gives it back).
    uint32_t ArcPrioritariAnterior = 0;
    // Per status element, how many event entries carry it: a segment's two, and more where a piece was
    // doubled. When none is left once the two at the segment's positions are cleared, taking the segment
    // out of the status searches no event (where a collinear run is cut, one holds thousands of entries).
    std::vector<int32_t> PortadorsElement;
    // Counts the changes to the status and to the events' entries: a border of the current event's group
    // found before and no change since is still that border.
    uint64_t Canvis = 0;
    // Counts the insertions into and deletions from the status, before and after each (a comparison of an
    // insertion's descent may look at the status while the new node is not in yet): equal, the status holds
    // the same segments in the same order. The segments in contact beside the last element looked at, with
    // the count they were found at (the neighbour checks of an event look at the same element again).
    uint64_t CanvisOrdreEstat = 0;
    // Per status element slot, the events of its segment and their points, written when the segment goes
    // in: the status's comparisons read the stored segment's ends here, in one place, instead of in two
    // events scattered over the queue (event points never move).
    // With them, the segment's Y at the sweep X last asked for (by the bits of that X), once there is one.
    struct ExtremsElement {
        uint32_t esquerre, dret;
        PUNT_2D p1, p2;
        uint64_t x_y;
        double y;
        bool amb_y;
    };
    std::vector<ExtremsElement> ExtremsEstat;
    int32_t ElementVeinsContacte = -1;
    uint64_t CanvisVeinsContacte = 0;
    std::vector<int32_t> VeinsContacte;
};

// The line of the first failure of the process; every later internal error of the sweep shows it.
extern long LiniaPrimeraFallada;

// A walk over the queue in its order finds each event's record, and then its entries, scattered over their
// arrays: this cursor runs a few nodes ahead of the walk and asks for them before it gets there (the record
// eight nodes ahead, the entries four ahead, whose record came in meanwhile). Only a hint to the memory.
class AvancadaCuaEscombrat {
  public:
    explicit AvancadaCuaEscombrat(const ARBRE_RB *cua) : cua_(cua)
    {
        lluny_ = a_prop_ = PrimerNodeArbreRB(cua);
        for (int k = 0; k < 8 && lluny_ >= 0; k++) lluny_ = SeguentNodeArbreRB(cua, lluny_);
        for (int k = 0; k < 4 && a_prop_ >= 0; k++) a_prop_ = SeguentNodeArbreRB(cua, a_prop_);
    }
    // One step of the walk.
    void Avanca()
    {
#if defined(__GNUC__)
        if (lluny_ >= 0) {
            __builtin_prefetch(ElementNodeArbreRB(cua_, lluny_));
            lluny_ = SeguentNodeArbreRB(cua_, lluny_);
        }
        if (a_prop_ >= 0) {
            const ESDEVENIMENT *e = static_cast<const ESDEVENIMENT *>(ElementNodeArbreRB(cua_, a_prop_));
            if (e->Trams) {
                __builtin_prefetch(e->Trams);
                __builtin_prefetch(reinterpret_cast<const char *>(e->Trams) + 64);
            }
            a_prop_ = SeguentNodeArbreRB(cua_, a_prop_);
        }
#endif
    }

  private:
    const ARBRE_RB *cua_;
    int32_t lluny_, a_prop_;
};

// ---- Events and segment records ----

// The body of ComparaPuntsEscombrat, for the queue's comparisons and the point tests to take in line: they
// run it for every step of a descent and every end of a relation.
[[gnu::always_inline]] inline int32_t ComparaPuntsEscombratEnLinia(ESTAT_ESCOMBRAT &esc, PUNT_2D *a, const PUNT_2D *b,
                                                                   int ajusta, double t)
{
    const double dx = std::fabs(a->x - b->x), dy = std::fabs(a->y - b->y);
    if (dx <= t && dy <= t) return 0;
    if (dx > t) {
        if (DoublesIguals(a->x, b->x)) return 0;
        return a->x > b->x ? 1 : -1;
    }
    if (ajusta && !DoublesIguals(a->x, b->x)) {
        if (a->x > b->x && (DoublesIguals(esc.XPrimerAjust, VALOR_INDEFINIT) ||
                            DoublesIguals(esc.XPrimerAjust, -VALOR_INDEFINIT) || !std::isfinite(esc.XPrimerAjust)))
            esc.XPrimerAjust = b->x;
        a->x = b->x;
        return -3;
    }
    if (DoublesIguals(a->y, b->y)) return 0;
    return a->y >= b->y ? -1 : 1;
}

// Order of two points in event order: <0 a first, 0 same event, >0 b first.
inline int32_t OrdrePuntsEscombrat(ESTAT_ESCOMBRAT &esc, const PUNT_2D *a, const PUNT_2D *b)
{
    PUNT_2D k = *a;
    return ComparaPuntsEscombratEnLinia(esc, &k, b, 0, esc.Tolerancia);
}

int32_t ComparaPuntsEscombrat(ESTAT_ESCOMBRAT &esc, PUNT_2D *a, const PUNT_2D *b, int ajusta, double t);
int32_t ComparaEsdeveniments(void *dades, void *punt, const void *esdeveniment);
int32_t ComparaEsdevenimentsAjustant(void *dades, void *punt, const void *esdeveniment);
int XDinsTolerancia(ESTAT_ESCOMBRAT &esc, const PUNT_2D *a, const PUNT_2D *b);
ESDEVENIMENT *DonaEsdeveniment(ESTAT_ESCOMBRAT &esc, int32_t e);
TRAM *DonaTramEstat(ESTAT_ESCOMBRAT &esc, int32_t element);
int ExtremDelTram(ESTAT_ESCOMBRAT &esc, const PUNT_2D *p, const PUNT_2D *a, const PUNT_2D *b);
int CreaTramEntreEsdeveniments(ESTAT_ESCOMBRAT &esc, uint32_t arc, uint32_t vertex_b, uint32_t vertex_c, int32_t b,
                               int32_t c, int32_t posicio_c);
bool AmpliaTramsEsdeveniment(ESDEVENIMENT *e);
void EsborraTramDEsdeveniment(ESTAT_ESCOMBRAT &esc, int32_t e, uint16_t k);
void AssignaElementEstatTram(ESTAT_ESCOMBRAT &esc, TRAM *t, int32_t element);
// Sets the status element (or -1) that an event's entry carries, counting the carriers of each element.
void PosaElementEntrada(ESTAT_ESCOMBRAT &esc, TRAM *t, int32_t element);
void TreuElementEstatTram(ESTAT_ESCOMBRAT &esc, TRAM *t);
int TramTallaLiniaEscombrat(ESTAT_ESCOMBRAT &esc, const TRAM *t);
void AnotaEsdevenimentTocat(ESTAT_ESCOMBRAT &esc, int32_t e);
bool AfegeixIndexUnic(int32_t **llista, uint32_t *n, uint32_t *reservats, int32_t valor);
void AlliberaTramsEsdeveniments(ARBRE_RB *arbre);
void AlliberaTramsConsumits(ARBRE_RB *arbre, int32_t node);
// The two entries of a segment: the one at its left event and the one at its right event.
TRAM *TramEsquerre(ESTAT_ESCOMBRAT &esc, const TRAM *t);
TRAM *TramDret(ESTAT_ESCOMBRAT &esc, const TRAM *t);
// Message 486 with the line of the first failure of the module.
void ErrorInternEscombrat(long linia);

// ---- Segment relations ----
// How two segments A (ends A1 left, A2 right) and B (B1, B2) meet; the values are stable (the order hint and
// the contact points of each are tabled with RelacioTramsEscombrat).
enum RELACIO_TRAMS : int {
    RELACIO_CAP = 0,                    // no contact
    RELACIO_CREUAMENT = 1,              // a proper crossing
    RELACIO_MATEIX_ESQUERRE = 2,        // same left end only
    RELACIO_A1_ES_B2 = 3,               // A's left end is B's right end
    RELACIO_A2_ES_B1 = 4,               // A's right end is B's left end
    RELACIO_MATEIX_DRET = 5,            // same right end only
    RELACIO_B1_SOBRE_A = 6,             // B1 on A, B2 not
    RELACIO_B2_SOBRE_A = 7,             // B2 on A, B1 not
    RELACIO_A2_SOBRE_B = 8,             // A2 on B, A1 not
    RELACIO_A1_SOBRE_B = 9,             // A1 on B, A2 not
    RELACIO_MATEIXOS_EXTREMS = 10,      // same two ends
    RELACIO_ESQUERRE_B2_SOBRE_A = 11,   // same left end, B2 on A
    RELACIO_ESQUERRE_A2_SOBRE_B = 12,   // same left end, A2 on B
    RELACIO_DRET_A1_SOBRE_B = 13,       // same right end, A1 on B
    RELACIO_DRET_B1_SOBRE_A = 14,       // same right end, B1 on A
    RELACIO_SOLAPA_B1_A2 = 15,          // B1 on A and A2 on B
    RELACIO_SOLAPA_A1_B2 = 16,          // A1 on B and B2 on A
    RELACIO_A_DINS_B = 17,              // A1 and A2 on B
    RELACIO_B_DINS_A = 18,              // B1 and B2 on A
};
inline constexpr int N_RELACIONS_TRAMS = 19;
// Contacts at one point (a crossing, shared ends, or one end on the other segment).
inline constexpr bool RelacioDUnPunt(int r) { return r >= RELACIO_CREUAMENT && r <= RELACIO_A1_SOBRE_B; }
// The segments share a stretch (collinear overlap, one end on the other counted with a shared end).
inline constexpr bool RelacioSolapada(int r) { return r >= RELACIO_MATEIXOS_EXTREMS && r <= RELACIO_B_DINS_A; }
// An end of one lies on the other, or they overlap: the pairs a cut at a point can touch.
inline constexpr bool RelacioAmbExtremSobreTram(int r) { return r >= RELACIO_B1_SOBRE_A && r <= RELACIO_B_DINS_A; }
// The segments start together: at most their other contact needs a cut.
inline constexpr bool RelacioAmbMateixEsquerre(int r)
{
    return r == RELACIO_MATEIXOS_EXTREMS || r == RELACIO_ESQUERRE_B2_SOBRE_A || r == RELACIO_ESQUERRE_A2_SOBRE_B;
}

// Whether segments a1-a2 and b1-b2 lie more than twice the tolerance apart along X or along Y, or b1-b2
// that far from a1-a2's line on one side of it: then no end of one is at the other or on it and they do not
// cross (relation 0), which holds for most pairs that the status compares. Only where the relative margin of point equality stays far below the tolerance (finite
// coordinates of a moderate size); elsewhere the full tests decide.
// Inline: the status runs it for nearly every comparison.
inline bool EnvolupantsSeparatsEscombrat(ESTAT_ESCOMBRAT &esc, const PUNT_2D &a1, const PUNT_2D &a2, const PUNT_2D &b1,
                                         const PUNT_2D &b2)
{
    const double t = esc.Tolerancia;
    const double mida = std::fabs(a1.x) + std::fabs(a1.y) + std::fabs(a2.x) + std::fabs(a2.y) + std::fabs(b1.x) +
                        std::fabs(b1.y) + std::fabs(b2.x) + std::fabs(b2.y);
    if (!(mida * (64 * DBL_EPSILON) < t)) return false;
    const double marge = 2 * t;
    const double min_ax = a1.x < a2.x ? a1.x : a2.x, max_ax = a1.x < a2.x ? a2.x : a1.x;
    const double min_bx = b1.x < b2.x ? b1.x : b2.x, max_bx = b1.x < b2.x ? b2.x : b1.x;
    if (min_bx > max_ax + marge || min_ax > max_bx + marge) return true;
    const double min_ay = a1.y < a2.y ? a1.y : a2.y, max_ay = a1.y < a2.y ? a2.y : a1.y;
    const double min_by = b1.y < b2.y ? b1.y : b2.y, max_by = b1.y < b2.y ? b2.y : b1.y;
    if (min_by > max_ay + marge || min_ay > max_by + marge) return true;
    // Neighbours in the status cross the sweep line together, so their envelopes overlap in X, and often in
    // Y: then B lying wholly on one side of A's line, more than twice the tolerance from it, keeps every
    // point of each farther than that from the other, so that again no end is at or on the other and they
    // do not cross.
    const double dx = a2.x - a1.x, dy = a2.y - a1.y;
    const double c1 = dx * (b1.y - a1.y) - dy * (b1.x - a1.x), c2 = dx * (b2.y - a1.y) - dy * (b2.x - a1.x);
    const double llindar = marge * marge * (dx * dx + dy * dy);
    return (c1 > 0) == (c2 > 0) && c1 * c1 > llindar && c2 * c2 > llindar;
}
int PuntSobreTramEscombrat(ESTAT_ESCOMBRAT &esc, const PUNT_2D *p, const PUNT_2D *q, const PUNT_2D *r, PUNT_2D *peu);
int CreuamentTramsEscombrat(ESTAT_ESCOMBRAT &esc, const PUNT_2D *a, const PUNT_2D *b, const PUNT_2D *c,
                            const PUNT_2D *d, PUNT_2D *x);
int ComparaDireccionsEscombrat(ESTAT_ESCOMBRAT &esc, const PUNT_2D *p1, const PUNT_2D *p2, const PUNT_2D *p3,
                               const PUNT_2D *p4, int flag);
RELACIO_TRAMS RelacioTramsEscombrat(ESTAT_ESCOMBRAT &esc, const TRAM *a, const TRAM *b, PUNT_2D *punt1, PUNT_2D *punt2,
                                    int32_t *esdeveniment1, int32_t *esdeveniment2, int32_t *ordre, int flag,
                                    uint32_t *arc_mestre);
uint32_t ArcMestreTrams(ESTAT_ESCOMBRAT &esc, const TRAM *a, const TRAM *b, uint32_t *arc);
bool EsdevenimentMestre(ESTAT_ESCOMBRAT &esc, int32_t a, int32_t b, int32_t *mestre);

// ---- Status and contacts ----

// A contact request of TractaContacteTrams. A and B are copies of the two segments' entries; their status
// elements (or -1) follow the cuts made here.
struct PETICIO_CONTACTE {
    TRAM A;
    int32_t ElementA;
    TRAM B;
    int32_t ElementB;
    uint8_t TallaB;
    uint8_t RevisaVeins;
    uint8_t ModeComparacio;
    uint8_t AturaDespresEsdeveniment;
    PUNT_2D *Punt;
    int32_t *Esdeveniment;
    int32_t *Relacio;
    int32_t *Ordre;
};

int32_t OrdreTramsEstat(ESTAT_ESCOMBRAT &esc, TRAM *a, const TRAM *b, int esborrant);
int32_t ComparaTramsEstat(ESTAT_ESCOMBRAT &esc, TRAM *a, const TRAM *b, int esborrant);
int32_t ComparaTramsInsereix(void *dades, void *a, const void *b);
// A search of the status compares as an insertion does.
inline constexpr FUNCIO_COMPARA_RB ComparaTramsCerca = ComparaTramsInsereix;
int32_t ComparaTramsEsborra(void *dades, void *a, const void *b);
// Node of a status element, -1 when it is not in the tree.
int32_t NodeElementEstat(ESTAT_ESCOMBRAT &esc, int32_t element);
// Insertion and deletion in the status that keep the index of nodes by element.
int32_t InsereixEstat(ESTAT_ESCOMBRAT &esc, TRAM *k, FUNCIO_COMPARA_RB compara, uint8_t *trobat, int32_t *estat);
bool EsborraNodeEstat(ESTAT_ESCOMBRAT &esc, int32_t node);
void BuidaElementEstat(ESTAT_ESCOMBRAT &esc, const TRAM &copia, int32_t element);
int32_t PosaTramALEstat(ESTAT_ESCOMBRAT &esc, int32_t esdeveniment, uint16_t posicio, int32_t *estat);
int TreuTramDeLEstat(ESTAT_ESCOMBRAT &esc, TRAM *t);
bool TreuTramsQueAcabenDeLEstat(ESTAT_ESCOMBRAT &esc, int32_t esdeveniment);
bool TreuTramsQueComencenDeLEstat(ESTAT_ESCOMBRAT &esc, int32_t esdeveniment);
bool RetornaTramsQueAcabenALEstat(ESTAT_ESCOMBRAT &esc, int32_t esdeveniment);
int TallaTramALEsdeveniment(ESTAT_ESCOMBRAT &esc, int32_t a, int32_t element, int32_t *element_nou);
int TractaContacteTrams(ESTAT_ESCOMBRAT &esc, PETICIO_CONTACTE *peticio);
bool FusionaEsdeveniments(ESTAT_ESCOMBRAT &esc, int32_t a, int32_t b, int32_t *descartat, int32_t *conservat);
int DobleguaTramPerEsdeveniment(ESTAT_ESCOMBRAT &esc, int32_t e, int32_t alternativa, const TRAM *tram);

// ---- Neighbour checks and rewinding ----

// Rewinds to esc.PrimerEsdevenimentTocat; the cursor (event node) to process next.
bool RetrocedeixEscombrat(ESTAT_ESCOMBRAT &esc, int32_t *cursor);
bool PrimerTramEstatDEsdeveniment(ESTAT_ESCOMBRAT &esc, int costat, int32_t *node, int32_t *vei, bool tolera);
bool DarrerTramEstatDEsdeveniment(ESTAT_ESCOMBRAT &esc, int costat, int32_t *node, int32_t *vei, bool tolera);
int ComprovaVeinsTram(ESTAT_ESCOMBRAT &esc, int32_t a, int32_t b, int talla_b, int revisa);
int ComprovaTramsNous(ESTAT_ESCOMBRAT &esc);

// ---- The sweep and the rebuilt rows ----

// 0 done (rows rebuilt), 1 not done, 2 given up where a row's last vertex would land on the event of its
// first, the two the tolerance or more apart (the rows are left as they were). The first snapped X is written
// out.
int EscombraInterseccions(CONTEXT_TESSIM *c, double *x_primer_ajust);
// The same run on a given state record, which keeps its counts; the trees are released on return.
int EscombraInterseccions(ESTAT_ESCOMBRAT &esc, CONTEXT_TESSIM *c, double *x_primer_ajust);
bool ComprovaEnllacosTrams(ESTAT_ESCOMBRAT &esc);
// The rows traced from the segment graph replace the context's; false on failure.
bool ReconstrueixArcs(ESTAT_ESCOMBRAT &esc, CONTEXT_TESSIM *c, const uint32_t *portats, uint32_t n_portats,
                      int percentatge);
int ComparaArcsPerOrdre(const void *a, const void *b);
// Growth of the result rows while rebuilding: the rows still to come estimated from the progress
// percentage p, bounded when p is 0.
uint32_t CreixementArcsResultat(uint32_t capacitat, int percentatge);
