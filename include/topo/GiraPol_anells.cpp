// The vertex rings of a polygon (from its arc list in the .pol or from a list in memory), its measures, the
// start nodes of its arc list, whether a chain of arcs lies inside it, and the arc-list comparators.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "general/cerca.h"
#include "general/missatge.h"
#include "geometry/ellipsoi.h"
#include "geometry/geometri.h"
#include "geometry/mesurpla.h"
#include "refsys/f_snyder.h"
#include "refsys/transf_sr.h"
#include "refsys/unitats_sr.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol.h"

namespace {

// A heap buffer grown to n elements, the new part zero-filled; false after message 256, the old one kept.
template <class T> bool CreixBufferAnells(T **b, uint32_t *cap, uint64_t n)
{
    // Capacities are kept in 32 bits, so a larger count is refused before it could be cut short.
    if (n > UINT32_MAX) {
        MostraMissatgeErrorId(256, (unsigned long long)(n * sizeof(T)));
        return false;
    }
    // The result goes to a separate pointer: on failure realloc leaves the old block alive, and *b
    // must still point to it for the caller to free.
    T *nou = static_cast<T *>(realloc(*b, size_t(n) * sizeof(T)));
    if (!nou) {
        MostraMissatgeErrorId(256, (unsigned long long)(n * sizeof(T)));
        return false;
    }
    if (n > *cap) memset(static_cast<void *>(nou + *cap), 0, size_t(n - *cap) * sizeof(T));
    *b = nou;
    *cap = uint32_t(n);
    return true;
}

// The arc of an entry, which must be one of the set's arcs (the number comes from a file).
const REGISTRE_ARC *ArcEntradaAnells(const ENTRADA_LLISTA_ARCS &e, const REGISTRE_ARC *arcs, uint32_t n_arcs)
{
    if (e.arc >= n_arcs) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return nullptr;
    }
    return &arcs[e.arc];
}

// The rings of the entries read into the buffers, which hold enough room when grow is false.
int LlegeixAnellsEntrades(PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_v, uint32_t *cap_a,
                          const ENTRADA_LLISTA_ARCS *entrades, uint32_t n_entrades, FILE *farc, const REGISTRE_ARC *arcs,
                          uint32_t n_arcs, bool creix)
{
    *n_anells = 0;
    // pos is where the next arc is read and mida the vertices so far in the open ring. Arcs of 4
    // and 3 vertices forming one ring: the first fills 0 to 3 and pos becomes 3, the second fills
    // 3 to 5, and the ring closes with 6.
    uint64_t pos = 0;
    uint32_t mida = 0;
    for (uint32_t i = 0; i < n_entrades; i++) {
        const ENTRADA_LLISTA_ARCS &e = entrades[i];
        const REGISTRE_ARC *a = ArcEntradaAnells(e, arcs, n_arcs);
        if (!a) return 1;
        const uint32_t n = a->N_VERTEXS;
        // An arc without vertices is refused, since n - 1 below would wrap round to a huge
        // unsigned number.
        if (n == 0) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
            return 1;
        }
        if (pos + n > *cap_v) {
            // Growing by at least 100000 vertices keeps reallocations rare: at pos 9999 an arc of
            // 10 raises the room to 109999. Without creix the caller has already measured the
            // need, so lack of room is an internal error.
            if (!creix || !CreixBufferAnells(vertexs, cap_v, pos + std::max<uint64_t>(n, 100000))) {
                if (!creix) MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
                return 1;
            }
        }
        if (!LlegeixAGiraArc(farc, a->OffsetPrimerVertex, *vertexs + pos, size_t(n) * sizeof(PUNT_2D), "arc")) return 1;
        // The whole arc is turned round after reading, so that its first vertex is the one that
        // joins the previous arc of the walk.
        if (e.flags & LLISTA_ARC_INVERTIT) std::reverse(*vertexs + pos, *vertexs + pos + n);
        // Only the arc that closes a ring keeps its last vertex, which repeats the ring's first.
        // Vertices after the last closing entry belong to no counted ring.
        if (e.flags & LLISTA_ARC_TANCA_ANELL) {
            pos += n;
            mida += n;
            if (*n_anells >= *cap_a && (!creix || !CreixBufferAnells(n_vertexs, cap_a, uint64_t(*cap_a) + 2000))) {
                if (!creix) MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
                return 1;
            }
            (*n_vertexs)[(*n_anells)++] = mida;
            mida = 0;
        } else {
            // Stepping back by one makes the next arc's first vertex overwrite this arc's last, as
            // both are the same node; otherwise each joint would appear twice.
            pos += n - 1;
            mida += n - 1;
        }
    }
    return 0;
}

} // namespace

// The buffers belong to the caller, who may pass them again for the next polygon and must release
// them with free, also after a failure, since they may have been allocated or grown by then. A
// null buffer is allocated here and its capacity on entry is ignored.
int LlegeixAnellsRegistrePoligon(PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_vertexs,
                                 uint32_t *cap_anells, FILE *fpol, const REGISTRE_POLIGON *pol, FILE *farc,
                                 const REGISTRE_ARC *arcs, uint32_t n_arcs)
{
    *n_anells = 0;
    // A polygon without arcs succeeds with zero rings and leaves the buffers as they came,
    // possibly null.
    if (pol->N_ARCS == 0) return 0;
    if (!*vertexs) {
        *cap_vertexs = 0;
        if (!CreixBufferAnells(vertexs, cap_vertexs, 10000)) return 1;
    }
    if (!*n_vertexs) {
        *cap_anells = 0;
        if (!CreixBufferAnells(n_vertexs, cap_anells, 2500)) return 1;
    }
    // The list is checked against the file before it is held in memory.
    const int64_t mida = MidaFitxerGiraArc(fpol, "pol");
    if (mida < 0) return 1;
    // Both terms are widened to 64 bits, so a damaged offset or count cannot wrap round and pass
    // the test.
    if (uint64_t(pol->OffsetLlistaArcs) + uint64_t(pol->N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS > uint64_t(mida)) {
        MostraMissatgeErrorId(20, "pol");
        return 1;
    }
    std::vector<ENTRADA_LLISTA_ARCS> llista;
    try {
        llista.resize(pol->N_ARCS);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(256, (unsigned long long)pol->N_ARCS * MIDA_ENTRADA_LLISTA_ARCS);
        return 1;
    }
    if (!LlegeixAGiraArc(fpol, pol->OffsetLlistaArcs, llista.data(), llista.size() * MIDA_ENTRADA_LLISTA_ARCS, "pol"))
        return 1;
    return LlegeixAnellsEntrades(vertexs, n_vertexs, n_anells, cap_vertexs, cap_anells, llista.data(), pol->N_ARCS, farc,
                                 arcs, n_arcs, true);
}

// Unlike the reader by record, this one first adds up the room the list needs and then reads with
// growth turned off. The caller owns the buffers in the same way.
int LlegeixAnellsLlistaArcs(PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells, uint32_t *cap_vertexs,
                            uint32_t *cap_anells, const ENTRADA_LLISTA_ARCS *entrades, uint32_t n_entrades, FILE *farc,
                            const REGISTRE_ARC *arcs, uint32_t n_arcs)
{
    *n_anells = 0;
    if (n_entrades == 0) return 0;
    // The extra vertex is for a list that ends without closing its ring: one arc of 4 vertices
    // adds 3, yet all 4 are read, and 1 + 3 is just enough.
    uint64_t cal_v = 1, cal_a = 0;
    for (uint32_t i = 0; i < n_entrades; i++) {
        const REGISTRE_ARC *a = ArcEntradaAnells(entrades[i], arcs, n_arcs);
        if (!a) return 1;
        if (entrades[i].flags & LLISTA_ARC_TANCA_ANELL) {
            cal_v += a->N_VERTEXS;
            cal_a++;
        } else cal_v += a->N_VERTEXS ? a->N_VERTEXS - 1 : 0;
    }
    if (!*vertexs) *cap_vertexs = 0;
    if (!*n_vertexs) *cap_anells = 0;
    // A first allocation gets at least 100 vertices, so that small polygons read later can reuse
    // it; an existing buffer grows only to what is needed.
    if (*cap_vertexs < cal_v && !CreixBufferAnells(vertexs, cap_vertexs, *vertexs ? cal_v : std::max<uint64_t>(cal_v, 100)))
        return 1;
    if (*cap_anells < cal_a && !CreixBufferAnells(n_vertexs, cap_anells, *n_vertexs ? cal_a : std::max<uint64_t>(cal_a, 25)))
        return 1;
    // A list with no closing entry needs no ring counts, so the line above may leave the buffer
    // null; this gives the caller a real one even then.
    if (!*n_vertexs && !CreixBufferAnells(n_vertexs, cap_anells, 25)) return 1;
    return LlegeixAnellsEntrades(vertexs, n_vertexs, n_anells, cap_vertexs, cap_anells, entrades, n_entrades, farc, arcs,
                                 n_arcs, false);
}

// Gives one node per list entry, the one where the walk enters that arc. The buffer is the
// caller's and is kept between calls; arcs must hold e->NArcs records, as that is the limit each
// entry is checked against.
int LlegeixNodesInicialsPoligon(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, uint32_t **nodes,
                                uint32_t *cap_nodes, uint32_t *n_nodes, const REGISTRE_POLIGON *pol, const REGISTRE_ARC *arcs)
{
    *n_nodes = 0;
    if (!*nodes) *cap_nodes = 0;
    if (*cap_nodes < 2ull * pol->N_ARCS) {
        // Two numbers of 4 bytes per arc make 8 bytes, so dividing the limit by 8 keeps both the
        // byte count and the new capacity within 32 bits.
        uint32_t *nou = pol->N_ARCS > UINT32_MAX / 8 ? nullptr
                                                     : static_cast<uint32_t *>(realloc(*nodes, sizeof(uint32_t) * 2 * pol->N_ARCS));
        if (!nou) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        *nodes = nou;
        *cap_nodes = 2 * pol->N_ARCS;
    }
    PETICIO_OBERTURA pet;
    InicialitzaPeticioObertura(&pet);
    // Only the polygon file is read here; the node numbers come from the arc records already in
    // memory.
    pet.Obre[SLOT_CONJUNT_ARC] = pet.Obre[SLOT_CONJUNT_NOD] = 0;
    strcpy(pet.Mode[SLOT_CONJUNT_POL], "rb");
    if (!c || !e) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    if (ObreConjuntFitxersVector(c, e, &pet)) return 1;
    std::vector<ENTRADA_LLISTA_ARCS> llista(pol->N_ARCS);
    // Failures from here on are gathered in r instead of returning, so that the set is closed in
    // one place.
    int r = 0;
    const int64_t mida = MidaFitxerGiraArc(c->Pol.Fitxer, c->Pol.NomFitxer);
    if (mida < 0 ||
        uint64_t(pol->OffsetLlistaArcs) + uint64_t(pol->N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS > uint64_t(mida)) {
        if (mida >= 0) MostraMissatgeErrorId(20, c->Pol.NomFitxer);
        r = 1;
    } else if (!LlegeixAGiraArc(c->Pol.Fitxer, pol->OffsetLlistaArcs, llista.data(), llista.size() * MIDA_ENTRADA_LLISTA_ARCS,
                                c->Pol.NomFitxer))
        r = 1;
    for (uint32_t i = 0; r == 0 && i < pol->N_ARCS; i++) {
        const REGISTRE_ARC *a = ArcEntradaAnells(llista[i], arcs, e->NArcs);
        if (!a) r = 1;
        else (*nodes)[(*n_nodes)++] = (llista[i].flags & LLISTA_ARC_INVERTIT) ? a->NODE_FI : a->NODE_INI;
    }
    TancaConjuntFitxersVector(c, &pet);
    return r;
}

// Reads the polygon's rings and measures them in the plane and, when t is given, on the ellipsoid.
// area and perimetre must be valid pointers, while area_e and perimetre_e may be null.
int CalculaMesuresPoligon(CONJUNT_FITXERS_VECTOR *c, const ESTRUCTURA_TOPOLOGICA *e, const TRANSFORMACIO_COORD *t,
                          uint32_t p, double *perimetre, double *perimetre_e, double *area, double *area_e)
{
    PETICIO_OBERTURA pet;
    InicialitzaPeticioObertura(&pet);
    pet.Obre[SLOT_CONJUNT_NOD] = 0;
    strcpy(pet.Mode[SLOT_CONJUNT_POL], "rb");
    strcpy(pet.Mode[SLOT_CONJUNT_ARC], "rb");
    if (!c || !e) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    if (ObreConjuntFitxersVector(c, e, &pet)) return 1;
    if (!e->Poligons || p >= e->NPoligons) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        TancaConjuntFitxersVector(c, &pet);
        return 1;
    }
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr, n_anells = 0, cap_v = 0, cap_a = 0;
    int r = LlegeixAnellsRegistrePoligon(&v, &nv, &n_anells, &cap_v, &cap_a, c->Pol.Fitxer, &e->Poligons[p], c->Arc.Fitxer,
                                         e->Arcs, e->NArcs);
    // Polygon 0 without rings leaves the outputs untouched. Another polygon without rings gets 0
    // for the plane measures, and its ellipsoidal ones are not written.
    if (r == 0 && !(p == 0 && n_anells == 0)) {
        *area = n_anells ? AreaPoligonPla(v, nv, n_anells) : 0;
        double per = 0;
        uint64_t k = 0;
        // Each ring is measured separately, so that no length is counted between the end of one
        // ring and the start of the next.
        for (uint32_t i = 0; i < n_anells; k += nv[i], i++) {
            double l = 0;
            LongitudPolilinia(v + k, nv[i], &l);
            per += l;
        }
        *perimetre = per;
        if (t && n_anells) {
            // This overwrites v with the transformed points, which is why the plane area and
            // perimeter have to be taken first.
            TransformaPuntsPerParts(t, v, nv, n_anells);
            if (area_e) *area_e = AreaEllipsoidalPoligon(v, nv, n_anells);
            if (perimetre_e) *perimetre_e = LongitudGeodesicaPerParts(v, nv, n_anells);
        }
    }
    // Reached on success and failure alike; the reader may have allocated before failing, and free
    // accepts null.
    free(v);
    free(nv);
    TancaConjuntFitxersVector(c, &pet);
    return r;
}

// Returns 1 when the chain passes and 0 when it does not, but also 0 after an error, so the two
// cannot be told apart by the result. An empty chain passes.
int CadenaDinsPoligon(const PUNT_2D *vertexs, const uint32_t *n_vertexs, uint32_t n_anells, uint32_t poligon,
                      const uint32_t *llista_arcs, uint32_t n_llista, FILE *farc, const REGISTRE_ARC *arcs, uint32_t n_arcs,
                      const ENVOLUPANT *env_poligon)
{
    ENVOLUPANTS_BLOCS blocs{};
    if (!CreaEnvolupantsPerBlocs(&blocs, vertexs, n_vertexs, n_anells)) {
        AlliberaEnvolupantsPerBlocs(&blocs);
        return 0;
    }
    const double tol = 0.00001;
    // Inside a polygon: no point outside it; polygon 0: no point inside the rings that bound the layer.
    auto Fora = [&](const PUNT_2D &q) {
        const int d = PuntDinsPoligon(vertexs, n_vertexs, n_anells, &q, &blocs, tol);
        // A point on the boundary is accepted in both cases, because arcs of the chain may touch
        // the polygon's rings. A failed point test counts as outside.
        return poligon != 0 ? d == FORA_POLIGON || d == ERROR_PUNT_POLIGON : d == DINS_POLIGON || d == ERROR_PUNT_POLIGON;
    };
    int r = 1;
    std::vector<PUNT_2D> v;
    for (uint32_t i = 0; r && i < n_llista; i++) {
        if (llista_arcs[i] >= n_arcs) {
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
            r = 0;
            break;
        }
        const REGISTRE_ARC &a = arcs[llista_arcs[i]];
        // An arc whose envelope is apart from the polygon's by more than the tolerance cannot lie
        // inside it, so its vertices need not be read. For polygon 0 the test is skipped and
        // env_poligon is not used.
        if (poligon != 0 && !(a.envolupant.MaxX + tol > env_poligon->MinX && env_poligon->MaxX + tol > a.envolupant.MinX &&
                              a.envolupant.MaxY + tol > env_poligon->MinY && env_poligon->MaxY + tol > a.envolupant.MinY)) {
            r = 0;
            break;
        }
        v.resize(a.N_VERTEXS);
        if (!LlegeixAGiraArc(farc, a.OffsetPrimerVertex, v.data(), v.size() * sizeof(PUNT_2D), "arc")) {
            r = 0;
            break;
        }
        for (const PUNT_2D &q : v)
            if (Fora(q)) r = 0;
        // Both ends of a segment may touch the boundary while its middle runs outside. In a U with
        // arms at x 0 to 1 and 3 to 4, the segment from (1,5) to (3,5) has accepted ends, but its
        // midpoint (2,5) falls in the gap.
        for (size_t k = 1; r && k < v.size(); k++) {
            const PUNT_2D m{(v[k - 1].x + v[k].x) * 0.5, (v[k - 1].y + v[k].y) * 0.5};
            if (Fora(m)) r = 0;
        }
    }
    AlliberaEnvolupantsPerBlocs(&blocs);
    return r;
}

// Fills a polygon record from a list in memory: counts, envelope and perimeter come from the arc
// records, and only the areas and the ellipsoidal length need the vertices. After a failure the
// record may be partly filled.
int CalculaRegistrePoligonDeLlista(REGISTRE_POLIGON *pol, uint64_t *n_vertexs, double *perimetre_e, double *area_e,
                                   const TRANSFORMACIO_COORD *t, const ENTRADA_LLISTA_ARCS *entrades, uint32_t n_entrades,
                                   const REGISTRE_ARC *arcs, uint32_t n_arcs, FILE *farc)
{
    // The list has no place in a file yet, so the offset is left at 0 for the caller to set.
    pol->OffsetLlistaArcs = 0;
    if (n_entrades == 0) {
        // The minimum is above the maximum, so the first real envelope merged by comparisons
        // replaces all four values.
        pol->envolupant = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
        pol->N_ARCS = pol->N_POLIG = 0;
        pol->NArcsExterior = 0;
        pol->PERIMETRE = pol->AREA = 0;
        *n_vertexs = 0;
        if (perimetre_e) *perimetre_e = 0;
        if (area_e) *area_e = 0;
        return 0;
    }
    double per = 0;
    uint32_t exteriors = 0, anells = 0;
    uint64_t nv = 0;
    for (uint32_t i = 0; i < n_entrades; i++) {
        const REGISTRE_ARC *a = ArcEntradaAnells(entrades[i], arcs, n_arcs);
        if (!a) return 1;
        if (i == 0) pol->envolupant = a->envolupant;
        else {
            ENVOLUPANT &env = pol->envolupant;
            if (a->envolupant.MinX < env.MinX) env.MinX = a->envolupant.MinX;
            if (a->envolupant.MaxX > env.MaxX) env.MaxX = a->envolupant.MaxX;
            if (a->envolupant.MinY < env.MinY) env.MinY = a->envolupant.MinY;
            if (a->envolupant.MaxY > env.MaxY) env.MaxY = a->envolupant.MaxY;
        }
        per += a->LONG_ARC;
        if (entrades[i].flags & LLISTA_ARC_EXTERIOR) exteriors++;
        // Counts as the ring reader does, each joint once and the closing vertex of each ring:
        // arcs of 4 and 3 vertices in one ring give 3 + 2 + 1 = 6.
        nv += a->N_VERTEXS ? a->N_VERTEXS - 1 : 0;
        if (entrades[i].flags & LLISTA_ARC_TANCA_ANELL) {
            anells++;
            nv++;
        }
    }
    pol->N_ARCS = n_entrades;
    pol->NArcsExterior = int32_t(exteriors);
    pol->N_POLIG = anells;
    pol->PERIMETRE = per;
    *n_vertexs = nv;
    PUNT_2D *v = nullptr;
    uint32_t *mv = nullptr, n_anells = 0, cap_v = 0, cap_a = 0;
    if (LlegeixAnellsLlistaArcs(&v, &mv, &n_anells, &cap_v, &cap_a, entrades, n_entrades, farc, arcs, n_arcs)) {
        free(v);
        free(mv);
        return 1;
    }
    // Taken before the transformation below, which overwrites v.
    pol->AREA = n_anells ? AreaPoligonPla(v, mv, n_anells) : 0;
    // The ellipsoidal area depends on this condition too: without perimetre_e or without t, area_e
    // is not written for a list that has entries.
    if (perimetre_e && t) {
        TransformaPuntsPerParts(t, v, mv, n_anells);
        *perimetre_e = LongitudGeodesicaPerParts(v, mv, n_anells);
        if (area_e) {
            const char *id = t->Origen ? t->Origen->IdGeodes : nullptr;
            // The same choice as when a polygon is added: an answer from 0 to 2 measures on the
            // ellipsoid, another one repeats the plane area. The length is taken before this, as
            // the area call is handed v itself to work on.
            const int eq = id && id[0] ? DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIVALENT) : PROPIETAT_PRJ_DESCONEGUDA;
            *area_e = eq >= 0 && eq <= 2 ? AreaEllipsoidalPoligonSobreescrivint(v, mv, n_anells) : pol->AREA;
        }
    }
    free(v);
    free(mv);
    return 0;
}

// The arc number sits behind one byte of flags, at an unaligned address, hence memcpy. The result
// comes from comparisons because a difference of unsigned numbers, such as 1 and 4000000000, does
// not fit in an int.
int ComparaArcAmbEntrada(const void *arc, const void *entrada)
{
    uint32_t x, y;
    memcpy(&x, arc, 4);
    memcpy(&y, static_cast<const uint8_t *>(entrada) + 1, 4);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The ring number follows the flags byte and the 4 bytes of the arc number, hence offset 5. A
// search with this comparator needs the entries sorted by ring.
int ComparaAnellAmbEntrada(const void *anell, const void *entrada)
{
    uint32_t x, y;
    memcpy(&x, anell, 4);
    memcpy(&y, static_cast<const uint8_t *>(entrada) + 5, 4);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Both lists must be sorted by ascending arc number for the binary search. The first list wins
// when the arc is in both, and an empty list is not searched, so its pointer may be null.
uint8_t DonaIndicadorsArcEnLlistes(uint32_t arc, const ENTRADA_ARC_ANELL *a, uint32_t n_a, const ENTRADA_ARC_ANELL *b,
                                   uint32_t n_b)
{
    int32_t i = n_a ? CercaBinariaExacta(&arc, a, n_a, sizeof(ENTRADA_ARC_ANELL), ComparaArcAmbEntrada, -1) : -1;
    if (i >= 0) return a[i].flags;
    i = n_b ? CercaBinariaExacta(&arc, b, n_b, sizeof(ENTRADA_ARC_ANELL), ComparaArcAmbEntrada, -1) : -1;
    if (i >= 0) return b[i].flags;
    MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
    // Reached after the error message when neither list has the arc; callers have to treat 255 as
    // not found, not as a set of flags.
    return 255;
}
