// The analysis of a cut made of arcs before a polygon is split: the direction of each cut arc, the polygon
// the cut splits, and that polygon's rings sorted into those that a cut end touches and the others.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "general/cerca.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "geometry/geometri.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol.h"

namespace {

// Takes a cut made of chains of arcs and works out how each chain runs, which polygon it splits
// and which of that polygon's rings its ends reach. Three entry points lead to one common routine,
// which fills a shared state and passes it through the steps in a fixed order: arcs, directions,
// polygon, chain ends, arc list, rings. Each step answers either "go on" or the final result, so a
// later step can rely on what the earlier ones checked. The caller gets heap copies of the lists,
// made after the last step has passed.
struct ExtremTallCadena {
    // -1 marks a free slot; the other two fields mean something only when this one is set.
    int32_t cadena = -1;
    uint8_t extrem = 0;
    int32_t node = -1;
};

// A heap copy of the vector with room for at least `reserva` elements; null after message 256.
template <class T> T *CopiaHeapTall(const std::vector<T> &v, size_t reserva)
{
    // At least one element is asked for, even for an empty vector with no reserve, because calloc
    // of zero bytes may return null and null here must mean lack of memory.
    const size_t n = std::max<size_t>({v.size(), reserva, 1});
    T *r = static_cast<T *>(calloc(n, sizeof(T)));
    if (!r) {
        MostraMissatgeErrorId(256, (unsigned long long)(n * sizeof(T)));
        return nullptr;
    }
    // The data pointer of an empty vector may be null, which memcpy does not accept even for zero
    // bytes. The elements past the copied ones stay zero from calloc.
    if (!v.empty()) memcpy(static_cast<void *>(r), v.data(), v.size() * sizeof(T));
    return r;
}

} // namespace

namespace {

// What the steps of one cut analysis share: the caller's request, the values found so far and where the
// answers go.
struct EstatAnalisiTall {
    // The pointers of this struct are borrowed from the caller, except `nodes`, which the state
    // owns.
    CONJUNT_FITXERS_VECTOR *c;
    ESTRUCTURA_TOPOLOGICA *e;
    const uint32_t *arcs_tall;
    const uint32_t *arcs_per_cadena;
    uint32_t n_cadenes;
    int informa;
    int permissiu;
    bool per_fitxers;
    // The polygon's rings, read into the caller's buffers.
    PUNT_2D **vertexs;
    uint32_t **n_vertexs;
    uint32_t *n_anells, *cap_v, *cap_a;
    uint32_t *n_total;
    uint8_t *tancat;
    bool *un, *cap;
    uint32_t total = 0;
    ENVOLUPANT env_tall{};
    // One entry per cut arc, in the order of arcs_tall across all chains: 0 when walked as stored,
    // LLISTA_ARC_INVERTIT when walked backwards.
    std::vector<uint8_t> sentit;
    // Indexed by chain: the node where the walk of the chain begins and the one where it ends.
    std::vector<uint32_t> inici, fi;
    // Buffer of the polygon's initial nodes, with its capacity and its count in use; it is kept
    // between reads and refilled for each polygon.
    uint32_t *nodes = nullptr, cap_n = 0, n_n = 0;
    // 0 stands for "no polygon given" until the search has run.
    uint32_t p = 0;
    // The polygon's whole arc list, then its entries split by entire rings: those that the cut
    // touches and those it does not.
    std::vector<ENTRADA_LLISTA_ARCS> llista, toc, no_toc;
    uint32_t toca_e = 0, toca_i = 0;
    std::vector<std::pair<int, int>> anells_plens; // slots filled per ring

    EstatAnalisiTall() = default;
    // A copy would hold the same `nodes` pointer and the destructor would free it twice.
    EstatAnalisiTall(const EstatAnalisiTall &) = delete;
    EstatAnalisiTall &operator=(const EstatAnalisiTall &) = delete;
    ~EstatAnalisiTall() { free(nodes); }
};

// A step's answer when the analysis goes on.
constexpr int kSegueixAnalisiTall = -1;

// Hands `resultat` back unchanged, so that a step can report and return in one statement; the
// message appears only when the caller asked to be informed.
int InternAnalisiTall(const EstatAnalisiTall &t, long linia, int resultat)
{
    if (t.informa) MostraMissatgeErrorId(486, linia, MODUL_GIRAPOL);
    return resultat;
}

// The count of cut arcs, each arc checked (in the structure, and free on both sides unless permissive) and
// the envelope of them all.
int ComprovaArcsTall(EstatAnalisiTall &t)
{
    // Summed in 64 bits so that large counts cannot wrap: two chains of 3,000,000,000 arcs give
    // 6,000,000,000 and are refused, where 32 bits would hold 1,705,032,704.
    uint64_t total = 0;
    for (uint32_t k = 0; k < t.n_cadenes; k++) total += t.arcs_per_cadena[k];
    // The upper limit also keeps the later 2 * total within 32 bits: 1,073,741,823 doubled is
    // 2,147,483,646.
    if (total == 0 || total > UINT32_MAX / 4) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return TALL_ERROR;
    }
    t.total = uint32_t(total);
    *t.n_total = t.total;
    const double inf = std::numeric_limits<double>::infinity();
    // An inverted, empty box: the first arc replaces all four limits, and there is at least one
    // arc because a total of 0 was refused above.
    t.env_tall = ENVOLUPANT{inf, -inf, inf, -inf};
    for (uint32_t i = 0; i < total; i++) {
        const uint32_t a = t.arcs_tall[i];
        // This is the only range test on the cut's arcs; the later steps index e->Arcs with them
        // directly.
        if (a >= t.e->NArcs) {
            MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
            return TALL_ERROR;
        }
        // The sides are read from the polygon file, where the record of arc `a` lies at a fixed
        // distance after the header.
        if (!t.permissiu && !t.per_fitxers) {
            COSTATS_ARC s;
            if (!LlegeixAGiraArc(t.c->Pol.Fitxer, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_COSTATS_ARC) * a, &s, sizeof s,
                                 t.c->Pol.NomFitxer))
                return TALL_ERROR;
            // A polygon on just one side is enough to refuse the arc.
            if (s.PolEsquerre != -1 || s.PolDret != -1) {
                MostraMissatgeError(FormataText("%s %u (%s)", FormataMissatge(7100).c_str(), a, "ParteixPoligon").c_str());
                return TALL_ERROR;
            }
        }
        const ENVOLUPANT &ea = t.e->Arcs[a].envolupant;
        if (ea.MinX < t.env_tall.MinX) t.env_tall.MinX = ea.MinX;
        if (ea.MaxX > t.env_tall.MaxX) t.env_tall.MaxX = ea.MaxX;
        if (ea.MinY < t.env_tall.MinY) t.env_tall.MinY = ea.MinY;
        if (ea.MaxY > t.env_tall.MaxY) t.env_tall.MaxY = ea.MaxY;
    }
    return kSegueixAnalisiTall;
}

// Directions: each chain walked from its first arc through the nodes its arcs share; its end nodes kept.
int OrientaCadenesTall(EstatAnalisiTall &t)
{
    const ESTRUCTURA_TOPOLOGICA *e = t.e;
    const uint32_t *arcs_tall = t.arcs_tall;
    t.sentit.assign(t.total, 0);
    t.inici.assign(t.n_cadenes, 0);
    t.fi.assign(t.n_cadenes, 0);
    // `o` is the position of the chain's first arc in arcs_tall: chains of 3 and 2 arcs start at 0
    // and 3. It must advance before k does, since it adds the length of the chain just walked.
    for (uint32_t k = 0, o = 0; k < t.n_cadenes; o += t.arcs_per_cadena[k], k++) {
        // A nonzero total can still hide an empty chain, and arcs_tall[o] would then be the next
        // chain's arc or lie past the end.
        if (t.arcs_per_cadena[k] == 0) return InternAnalisiTall(t, __LINE__, TALL_NO_PARTEIX);
        const REGISTRE_ARC &a0 = e->Arcs[arcs_tall[o]];
        uint32_t actual;
        // The first arc has no predecessor, so the second one decides. With arcs 5-7 and 5-9, the
        // start node 5 is the shared one: the first arc is walked backwards, the chain begins at
        // 7, goes through 5 and ends at 9. A chain of one arc is walked as stored.
        if (t.arcs_per_cadena[k] > 1 &&
            (a0.NODE_INI == e->Arcs[arcs_tall[o + 1]].NODE_INI || a0.NODE_INI == e->Arcs[arcs_tall[o + 1]].NODE_FI)) {
            t.sentit[o] = LLISTA_ARC_INVERTIT;
            actual = a0.NODE_INI;
            t.inici[k] = a0.NODE_FI;
        } else {
            actual = a0.NODE_FI;
            t.inici[k] = a0.NODE_INI;
        }
        for (uint32_t j = 1; j < t.arcs_per_cadena[k]; j++) {
            const REGISTRE_ARC &a = e->Arcs[arcs_tall[o + j]];
            // The forward case is tried first, so an arc with the same node at both ends is walked
            // as stored.
            if (a.NODE_INI == actual) actual = a.NODE_FI;
            else if (a.NODE_FI == actual) {
                t.sentit[o + j] = LLISTA_ARC_INVERTIT;
                actual = a.NODE_INI;
            } else {
                // Arcs that do not follow one another.
                if (t.per_fitxers) {
                    *t.un = true;
                    // `un` makes the variant by file names keep this answer instead of turning it
                    // into TALL_NO_PARTEIX.
                    return TALL_ERROR;
                }
                MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
                return TALL_ERROR;
            }
        }
        t.fi[k] = actual;
    }
    *t.tancat = 0;
    // A chain is closed when its walk ends where it began; one closed chain marks the whole cut.
    for (uint32_t k = 0; k < t.n_cadenes; k++)
        if (t.inici[k] == t.fi[k]) {
            *t.tancat = 1;
            // On a set, a closed chain is accepted only when it is a single arc.
            if (t.arcs_per_cadena[k] > 1 && !t.per_fitxers) return InternAnalisiTall(t, __LINE__, TALL_NO_PARTEIX);
        }
    return kSegueixAnalisiTall;
}

// With no polygon given: the one whose initial nodes hold an end of the first chain (the one holding that
// chain when several do), else the one holding the first vertex of a closed cut. *sentits is given when a
// permissive analysis finds none.
int CercaPoligonTallat(EstatAnalisiTall &t, uint8_t **sentits, uint32_t *poligon)
{
    ESTRUCTURA_TOPOLOGICA *e = t.e;
    CONJUNT_FITXERS_VECTOR *c = t.c;
    bool trobat = false;
    // Only the first chain chooses the polygon; the ends of the others are compared with it in the
    // next step.
    const uint32_t claus[2] = {t.inici[0], t.fi[0]};
    const int n_claus = *t.tancat ? 1 : 2;
    for (uint32_t q = 0; q < e->NPoligons; q++) {
        // The envelopes are compared first because they are in memory, while the nodes and rings
        // have to be read from the files.
        if (RelacioEntreEnvolupants(&e->Poligons[q].envolupant, &t.env_tall, 1e-5) == 0) continue;
        if (LlegeixNodesInicialsPoligon(c, e, &t.nodes, &t.cap_n, &t.n_n, &e->Poligons[q], e->Arcs)) return TALL_ERROR;
        bool coincideix = false;
        for (uint32_t j = 0; j < t.n_n && !coincideix; j++)
            for (int k = 0; k < n_claus; k++)
                if (t.nodes[j] == claus[k]) coincideix = true;
        if (!coincideix) continue;
        // The first match is kept untested, as it is often not worth reading rings unless a second
        // one appears. With matches 4, 9 and 12, polygon 4 is tested on reaching 9; if the chain
        // is not inside it, 9 is kept and tested on reaching 12. The last match left is accepted
        // without a test.
        if (!trobat) {
            t.p = q;
            trobat = true;
            continue;
        }
        // The rings read are those of the polygon held so far, t.p, not those of the new match q.
        if (LlegeixAnellsRegistrePoligon(t.vertexs, t.n_vertexs, t.n_anells, t.cap_v, t.cap_a, c->Pol.Fitxer,
                                         &e->Poligons[t.p], c->Arc.Fitxer, e->Arcs, e->NArcs))
            return TALL_ERROR;
        if (CadenaDinsPoligon(*t.vertexs, *t.n_vertexs, *t.n_anells, t.p, t.arcs_tall, t.arcs_per_cadena[0], c->Arc.Fitxer,
                              e->Arcs, e->NArcs, &e->Poligons[t.p].envolupant))
            break;
        t.p = q;
    }
    // An open cut has to start or end on some polygon's nodes, so there is nothing more to try. No
    // message is given here; `cap` tells the callers why.
    if (!trobat && !*t.tancat) {
        *t.cap = true;
        return TALL_ERROR;
    }
    if (trobat) return kSegueixAnalisiTall;
    // A closed cut that meets no initial node is placed by one of its points, the first vertex of
    // its first arc.
    PUNT_2D v0;
    const REGISTRE_ARC &a0 = e->Arcs[t.arcs_tall[0]];
    if (!LlegeixAGiraArc(c->Arc.Fitxer, a0.OffsetPrimerVertex, &v0, sizeof v0, c->Arc.NomFitxer)) return TALL_ERROR;
    // Starts at 1 because 0 is the answer for "no polygon".
    for (uint32_t q = 1; q < e->NPoligons && !trobat; q++) {
        if (RelacioEntreEnvolupants(&e->Poligons[q].envolupant, &t.env_tall, 1e-5) == 0) continue;
        if (LlegeixAnellsRegistrePoligon(t.vertexs, t.n_vertexs, t.n_anells, t.cap_v, t.cap_a, c->Pol.Fitxer,
                                         &e->Poligons[q], c->Arc.Fitxer, e->Arcs, e->NArcs))
            return TALL_ERROR;
        if (*t.n_anells && PuntDinsPoligon(*t.vertexs, *t.n_vertexs, *t.n_anells, &v0, nullptr, 0) == DINS_POLIGON) {
            t.p = q;
            trobat = true;
        }
    }
    if (trobat) return kSegueixAnalisiTall;
    *poligon = 0;
    // In a permissive analysis this counts as success with polygon 0: only the directions are
    // given, and the lists stay null with their counts at 0.
    if (!t.permissiu) return TALL_NO_PARTEIX;
    *sentits = CopiaHeapTall(t.sentit, 0);
    return *sentits ? TALL_ANALITZAT : TALL_ERROR;
}

// The ends of every further chain lie among the polygon's initial nodes.
int ComprovaExtremsCadenesTall(EstatAnalisiTall &t, const REGISTRE_POLIGON &rp)
{
    // The first chain is not tested here, so a cut of one chain needs no read at all.
    if (t.n_cadenes <= 1) return kSegueixAnalisiTall;
    if (LlegeixNodesInicialsPoligon(t.c, t.e, &t.nodes, &t.cap_n, &t.n_n, &rp, t.e->Arcs)) return TALL_ERROR;
    // Sorted once for the binary searches below; the order of the shared buffer does not matter to
    // anyone else, since each read refills it.
    std::sort(t.nodes, t.nodes + t.n_n);
    for (uint32_t k = 1; k < t.n_cadenes; k++) {
        if (!std::binary_search(t.nodes, t.nodes + t.n_n, t.inici[k])) return InternAnalisiTall(t, __LINE__, TALL_NO_PARTEIX);
        if (!std::binary_search(t.nodes, t.nodes + t.n_n, t.fi[k])) return InternAnalisiTall(t, __LINE__, TALL_NO_PARTEIX);
    }
    return kSegueixAnalisiTall;
}

// The polygon's list, checked against the file.
int LlegeixLlistaPoligonTall(EstatAnalisiTall &t, const REGISTRE_POLIGON &rp)
{
    CONJUNT_FITXERS_VECTOR *c = t.c;
    t.llista.assign(rp.N_ARCS, ENTRADA_LLISTA_ARCS{});
    const int64_t mida = MidaFitxerGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer);
    if (mida < 0) return TALL_ERROR;
    // Offset and length are added in 64 bits, and a list that would run past the end of the file
    // is refused before it is read.
    if (uint64_t(rp.OffsetLlistaArcs) + uint64_t(rp.N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS > uint64_t(mida)) {
        MostraMissatgeErrorId(20, c->Pol.NomFitxer);
        return TALL_ERROR;
    }
    // A polygon without arcs has nothing to read and goes on with an empty list.
    if (!t.llista.empty() && !LlegeixAGiraArc(c->Pol.Fitxer, rp.OffsetLlistaArcs, t.llista.data(),
                                              t.llista.size() * MIDA_ENTRADA_LLISTA_ARCS, c->Pol.NomFitxer))
        return TALL_ERROR;
    return kSegueixAnalisiTall;
}

// The polygon's rings sorted into those that the cut's ends touch (two ends each) and the others.
int ClassificaAnellsTall(EstatAnalisiTall &t)
{
    // The cut ends found on the ring being walked, two at most; emptied again when the ring
    // closes.
    ExtremTallCadena slots[2];
    uint32_t primer_entrada = 0;
    const std::vector<ENTRADA_LLISTA_ARCS> &llista = t.llista;
    for (uint32_t j = 0; j < llista.size(); j++) {
        const ENTRADA_LLISTA_ARCS &en = llista[j];
        // These indices come from the file, so they are tested before they reach e->Arcs.
        if (en.arc >= t.e->NArcs) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
            return TALL_ERROR;
        }
        const REGISTRE_ARC &a = t.e->Arcs[en.arc];
        // The node where the ring enters this arc, in the ring's own direction. Looking at the
        // entry node alone visits the nodes of a ring without seeing each one from both of its
        // arcs.
        const uint32_t node = (en.flags & LLISTA_ARC_INVERTIT) ? a.NODE_FI : a.NODE_INI;
        for (uint32_t k = 0; k < t.n_cadenes; k++)
            for (uint8_t extrem = 0; extrem < 2; extrem++) {
                // Both ends of a closed chain match the same node: one closed at node 5 fills the
                // two slots, as end 0 and end 1, and the ring counts as touched twice.
                if ((extrem ? t.fi[k] : t.inici[k]) != node) continue;
                bool ja = false;
                for (const ExtremTallCadena &s : slots)
                    if (s.cadena == int32_t(k) && s.extrem == extrem && s.node == int32_t(node)) ja = true;
                // A ring that passes again through the same node must not count the same chain end
                // a second time.
                if (ja) continue;
                // A third end on one ring is more than the split accepts.
                if (slots[1].cadena != -1) return InternAnalisiTall(t, __LINE__, TALL_NO_PARTEIX);
                ExtremTallCadena &s = slots[0].cadena == -1 ? slots[0] : slots[1];
                s = ExtremTallCadena{int32_t(k), extrem, int32_t(node)};
                if (en.flags & LLISTA_ARC_EXTERIOR) t.toca_e = 1;
                else t.toca_i = 1;
            }
        // Rings follow one another in the list, and this flag marks the last entry of each; until
        // then the ends are only gathered.
        if (!(en.flags & LLISTA_ARC_TANCA_ANELL)) continue;
        const int plens = (slots[0].cadena != -1) + (slots[1].cadena != -1);
        // The whole ring is copied in its order, from its first entry to j inclusive.
        if (plens == 0) t.no_toc.insert(t.no_toc.end(), llista.begin() + primer_entrada, llista.begin() + j + 1);
        else {
            // A ring reached by a single end is not divided. A permissive analysis answers
            // TALL_ERROR with `cap` set, which the division entry point turns into
            // TALL_NO_PARTEIX.
            if (plens == 1) {
                *t.cap = t.permissiu != 0;
                return InternAnalisiTall(t, __LINE__, t.permissiu ? TALL_ERROR : TALL_NO_PARTEIX);
            }
            // One chain that leaves an inner ring and returns to it at another node encloses an
            // area together with that ring; this is marked with 2, apart from the 1 of a chain
            // closed on itself, and accepts no further chains.
            if (slots[0].cadena == slots[1].cadena && slots[0].node != slots[1].node && !(en.flags & LLISTA_ARC_EXTERIOR)) {
                *t.tancat = 2;
                if (t.n_cadenes > 1) {
                    *t.cap = t.permissiu != 0;
                    return InternAnalisiTall(t, __LINE__, t.permissiu ? TALL_ERROR : TALL_NO_PARTEIX);
                }
            }
            t.toc.insert(t.toc.end(), llista.begin() + primer_entrada, llista.begin() + j + 1);
        }
        t.anells_plens.push_back({plens, 0});
        // Without this reset the ends found on one ring would count for the next.
        slots[0] = slots[1] = ExtremTallCadena{};
        primer_entrada = j + 1;
    }
    return kSegueixAnalisiTall;
}

// An open cut that touches no outer ring takes two chains, each touching two rings.
int ComprovaTallInteriorTall(EstatAnalisiTall &t)
{
    // Closed cuts, cuts marked 2 and those that touch an outer ring need no such test, nor does a
    // permissive analysis by file names.
    if (*t.tancat != 0 || t.toca_e || (t.per_fitxers && t.permissiu)) return kSegueixAnalisiTall;
    uint32_t dos = 0;
    bool falla = false;
    for (const auto &x : t.anells_plens) {
        if (x.first == 2) dos++;
        if (x.first == 1) falla = true;
    }
    // A single chain between two inner rings only joins them; a second one is needed to separate
    // an area. With chains 0 and 1 both going from ring A to ring B, A holds the two starts and B
    // the two ends, so two rings have two ends each.
    if (falla || t.n_cadenes != 2 || dos != 2) {
        *t.un = t.per_fitxers;
        return InternAnalisiTall(t, __LINE__, t.per_fitxers ? TALL_ERROR : TALL_NO_PARTEIX);
    }
    return kSegueixAnalisiTall;
}

// Room in the structure for the polygon the split adds.
bool ReservaPoligonNouTall(ESTRUCTURA_TOPOLOGICA *e)
{
    // Only the room grows: NPoligons stays as it is and the new record is not filled in here.
    REGISTRE_POLIGON *mes = static_cast<REGISTRE_POLIGON *>(realloc(e->Poligons, sizeof(REGISTRE_POLIGON) * (size_t(e->NPoligons) + 1)));
    if (!mes) {
        MostraMissatgeErrorId(256, (unsigned long long)sizeof(REGISTRE_POLIGON) * (e->NPoligons + 1ull));
        return false;
    }
    // Replaced only after success, so that on failure the structure keeps its old, still valid
    // array.
    e->Poligons = mes;
    return true;
}

// The answers' copies freed when one of them could not be made: the caller gets none.
void AlliberaCopiesTall(uint8_t **sentits, ENTRADA_LLISTA_ARCS **llista_pol, ENTRADA_LLISTA_ARCS **tocats,
                        ENTRADA_LLISTA_ARCS **no_tocats)
{
    // The pointers that could not be filled are null, which free accepts.
    free(*sentits);
    free(*llista_pol);
    free(*tocats);
    free(*no_tocats);
    *sentits = nullptr;
    *llista_pol = *tocats = *no_tocats = nullptr;
}

// The analysis on the set; per_fitxers, the variant on a layer given by its names: no structured-file or
// side test, closed chains of any length, and a failure that is not the cut's own answered 9 (*un set when
// the answer is to stay 1). *cap is set when a 1 without a message means that the cut splits no polygon.
int AnalitzaTallComu(CONJUNT_FITXERS_VECTOR *c, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena, uint32_t n_cadenes,
                     ESTRUCTURA_TOPOLOGICA *e, int informa, uint8_t **sentits, uint32_t *n_total, uint8_t *tancat, uint32_t *poligon,
                     PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_v, uint32_t *cap_a,
                     ENTRADA_LLISTA_ARCS **llista_pol, ENTRADA_LLISTA_ARCS **tocats, ENTRADA_LLISTA_ARCS **no_tocats,
                     uint32_t *toca_exterior, uint32_t *toca_interior, uint32_t *n_tocats, uint32_t *n_no_tocats, uint32_t donat,
                     int permissiu, bool per_fitxers, bool *un, bool *cap)
{
    *sentits = nullptr;
    *llista_pol = *tocats = *no_tocats = nullptr;
    *toca_exterior = *toca_interior = *n_tocats = *n_no_tocats = 0;
    // The lists and their counts have been cleared above, before any test, so an early failure
    // leaves no stale pointers in them.
    if (!c || !e || !arcs_tall || !arcs_per_cadena || n_cadenes == 0) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return TALL_ERROR;
    }
    PETICIO_OBERTURA pet;
    if (ObrePoligonsArcsLecturaConjunt(c, e, &pet)) return TALL_ERROR;
    // Guards the returns from here on, so the steps can fail without closing the set themselves.
    TancaConjuntAlSortir tanca(c, &pet);
    if (!per_fitxers && !(c->Pol.Capcalera.flags & VEC_ESTRUCTURAT)) {
        MostraMissatgeError(FormataText("%s %s", FormataMissatge(7305).c_str(), FormataMissatge(509).c_str()).c_str());
        return TALL_ERROR;
    }
    EstatAnalisiTall t;
    t.c = c;
    t.e = e;
    t.arcs_tall = arcs_tall;
    t.arcs_per_cadena = arcs_per_cadena;
    t.n_cadenes = n_cadenes;
    t.informa = informa;
    t.permissiu = permissiu;
    t.per_fitxers = per_fitxers;
    t.vertexs = vertexs;
    t.n_vertexs = n_vertexs;
    t.n_anells = n_anells;
    t.cap_v = cap_v;
    t.cap_a = cap_a;
    t.n_total = n_total;
    t.tancat = tancat;
    t.un = un;
    t.cap = cap;
    int r = ComprovaArcsTall(t);
    if (r != kSegueixAnalisiTall) return r;
    // The search needs the chain ends and the closed mark that this step leaves.
    if ((r = OrientaCadenesTall(t)) != kSegueixAnalisiTall) return r;
    // Done before any reference to a polygon record is taken, because realloc may move the array
    // and `rp` below would be left pointing to freed memory.
    if (!ReservaPoligonNouTall(e)) return TALL_ERROR;
    t.p = donat;
    // A polygon given by the caller skips the search and the reading of rings that goes with it.
    if (t.p == 0 && (r = CercaPoligonTallat(t, sentits, poligon)) != kSegueixAnalisiTall) return r;
    // Concerns a polygon given by the caller; one found by the search is always below NPoligons.
    if (t.p >= e->NPoligons) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return TALL_ERROR;
    }
    *poligon = t.p;
    const REGISTRE_POLIGON &rp = e->Poligons[t.p];
    if ((r = ComprovaExtremsCadenesTall(t, rp)) != kSegueixAnalisiTall) return r;
    if ((r = LlegeixLlistaPoligonTall(t, rp)) != kSegueixAnalisiTall) return r;
    // The arc list was the last thing read from the files; the remaining steps work in memory.
    tanca.Ara();
    if ((r = ClassificaAnellsTall(t)) != kSegueixAnalisiTall) return r;
    if ((r = ComprovaTallInteriorTall(t)) != kSegueixAnalisiTall) return r;
    *sentits = CopiaHeapTall(t.sentit, 0);
    *llista_pol = CopiaHeapTall(t.llista, 0);
    *tocats = CopiaHeapTall(t.toc, size_t(rp.N_ARCS) + 2 * t.total);
    *no_tocats = CopiaHeapTall(t.no_toc, rp.N_ARCS);
    // Every copy has at least one element, so null means lack of memory even for an empty list.
    // `tocats` has spare room for each cut arc twice: a polygon of 10 arcs and a cut of 3 give 16
    // entries. The counts given below are those in use, not the room.
    if (!*sentits || !*llista_pol || !*tocats || !*no_tocats) {
        AlliberaCopiesTall(sentits, llista_pol, tocats, no_tocats);
        return TALL_ERROR;
    }
    *toca_exterior = t.toca_e;
    *toca_interior = t.toca_i;
    *n_tocats = uint32_t(t.toc.size());
    *n_no_tocats = uint32_t(t.no_toc.size());
    return TALL_ANALITZAT;
}

} // namespace

int AnalitzaTallPoligon(CONJUNT_FITXERS_VECTOR *c, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena, uint32_t n_cadenes,
                        ESTRUCTURA_TOPOLOGICA *e, int informa, uint8_t **sentits, uint32_t *n_total, uint8_t *tancat,
                        uint32_t *poligon, PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_v,
                        uint32_t *cap_a, ENTRADA_LLISTA_ARCS **llista_pol, ENTRADA_LLISTA_ARCS **tocats,
                        ENTRADA_LLISTA_ARCS **no_tocats, uint32_t *toca_exterior, uint32_t *toca_interior, uint32_t *n_tocats,
                        uint32_t *n_no_tocats, uint32_t donat, int permissiu)
{
    // Both marks are dropped here, so an open cut that finds no polygon is answered with
    // TALL_ERROR.
    bool un = false, cap = false;
    return AnalitzaTallComu(c, arcs_tall, arcs_per_cadena, n_cadenes, e, informa, sentits, n_total, tancat, poligon, vertexs, n_vertexs,
                            n_anells, cap_v, cap_a, llista_pol, tocats, no_tocats, toca_exterior, toca_interior, n_tocats, n_no_tocats,
                            donat, permissiu, false, &un, &cap);
}

int AnalitzaTallPoligonDivisio(CONJUNT_FITXERS_VECTOR *c, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena, uint32_t n_cadenes,
                               ESTRUCTURA_TOPOLOGICA *e, int informa, uint8_t **sentits, uint32_t *n_total, uint8_t *tancat,
                               uint32_t *poligon, PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_v,
                               uint32_t *cap_a, ENTRADA_LLISTA_ARCS **llista_pol, ENTRADA_LLISTA_ARCS **tocats,
                               ENTRADA_LLISTA_ARCS **no_tocats, uint32_t *toca_exterior, uint32_t *toca_interior, uint32_t *n_tocats,
                               uint32_t *n_no_tocats, uint32_t donat, int permissiu)
{
    bool un = false, cap = false;
    const int r = AnalitzaTallComu(c, arcs_tall, arcs_per_cadena, n_cadenes, e, informa, sentits, n_total, tancat, poligon, vertexs,
                                   n_vertexs, n_anells, cap_v, cap_a, llista_pol, tocats, no_tocats, toca_exterior, toca_interior, n_tocats,
                                   n_no_tocats, donat, permissiu, false, &un, &cap);
    // Unlike the plain entry point, this one tells a cut that splits no polygon from a real
    // failure, by means of `cap`.
    return r == TALL_ERROR && cap ? TALL_NO_PARTEIX : r;
}

int AnalitzaTallPoligonFitxers(const char *pol, const char *arc, const uint32_t *arcs_tall, const uint32_t *arcs_per_cadena,
                               uint32_t n_cadenes, ESTRUCTURA_TOPOLOGICA *e, int informa, uint8_t **sentits, uint32_t *n_total,
                               uint8_t *tancat, PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_v,
                               uint32_t *cap_a, ENTRADA_LLISTA_ARCS **llista_pol, ENTRADA_LLISTA_ARCS **tocats,
                               ENTRADA_LLISTA_ARCS **no_tocats, uint32_t *toca_exterior, uint32_t *toca_interior, uint32_t *n_tocats,
                               uint32_t *n_no_tocats, const uint32_t *donat, int permissiu)
{
    // Without both names there is no layer to open, and the answer is given before the common
    // routine runs.
    if (!pol || !pol[0] || !arc || !arc[0]) return TALL_NO_PARTEIX;
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, pol, arc, nullptr);
    // A null `donat` and a value of 0 both ask for the search. The polygon chosen stays in this
    // local copy and is not given back to the caller.
    uint32_t p = donat ? *donat : 0;
    bool un = false, cap = false;
    const int r = AnalitzaTallComu(&c, arcs_tall, arcs_per_cadena, n_cadenes, e, informa, sentits, n_total, tancat, &p, vertexs, n_vertexs,
                                   n_anells, cap_v, cap_a, llista_pol, tocats, no_tocats, toca_exterior, toca_interior, n_tocats,
                                   n_no_tocats, donat ? *donat : 0, permissiu, true, &un, &cap);
    // Only arcs that do not follow one another and the final test answer 1 here; every other failure, 9.
    return r == TALL_ERROR && !un ? TALL_NO_PARTEIX : r;
}
