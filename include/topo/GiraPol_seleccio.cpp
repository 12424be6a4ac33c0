// The polygons that a chosen subset of a layer's arcs encloses, built by the polygon builder without
// touching the layer, and the polygon that one ring of a polygon closes together with the outer polygon's
// arcs that lie inside it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/temporal.h"
#include "geometry/elements_vector_bytes.h"
#include "geometry/geometri.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol.h"
#include "topo/ciclarX.h"

namespace {

// The layer's arc and node files, opened for reading, closed and the context's node table freed at the end.
struct TancaArcsNodesSeleccio {
    CONJUNT_FITXERS_VECTOR *c;
    PETICIO_OBERTURA *p;
    CONTEXT_CICLAR *ctx;
    // Nodes is set to null after the free because AlliberaPoligonsArcsSeleccionats frees it again
    // later. The streams belong to other owners, so they are only forgotten here. A caller
    // therefore can't use the node table or the two streams of the context once a build has
    // returned.
    ~TancaArcsNodesSeleccio()
    {
        free(ctx->Nodes);
        ctx->Nodes = nullptr;
        ctx->FitxerArcs = ctx->FitxerNodes = nullptr;
        TancaConjuntFitxersVector(c, p);
    }
};

} // namespace

// Releases what a build left in the context, including one that returned 1 half way, since the
// builds keep their partial tables for this call. AlliberaCiclar goes first, while the tables it
// may look at are still there. The pointers end as null, so their frees can be repeated.
// ConstrueixPoligonTancatPerAnell also runs it on a context that is still all zero.
void AlliberaPoligonsArcsSeleccionats(CONTEXT_CICLAR *ctx)
{
    AlliberaCiclar(ctx);
    free(ctx->Nodes);
    free(ctx->NomArcs);
    free(ctx->NomPoligons);
    free(ctx->Poligons);
    free(ctx->Arcs);
    ctx->Nodes = nullptr;
    ctx->NomArcs = ctx->NomPoligons = nullptr;
    ctx->Poligons = nullptr;
    ctx->Arcs = nullptr;
}

// Gives the builder private copies of the whole arc and node tables plus the sorted selection,
// then runs its stages in order: start, prepare, prune dangling arcs, build rings and, if asked,
// write the polygon file. Because the whole tables are copied, arc numbers in the result are the
// layer's own. Returns 0 both for a finished build and when no active arc remains, and 1 on
// failure. The caller releases the context in either case.
int ConstrueixPoligonsArcsSeleccionats(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, CONTEXT_CICLAR *ctx, uint32_t n_arcs,
                                       const uint32_t *arcs, uint8_t escriu, uint8_t opcio_penjants)
{
    // Comes before the checks so that even a refused call leaves a context that can be released.
    // It also drops whatever the context held, so a used one has to be released before it is
    // passed in again.
    memset(ctx, 0, sizeof *ctx);
    if (!c || !e || !e->Arcs || (n_arcs && !arcs)) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    PETICIO_OBERTURA pet;
    if (ObreArcsNodesLecturaConjunt(c, e, &pet)) return 1;
    // From here on every return closes the files and frees the node table. The guard is created
    // only after a successful opening, because a failed one returns without it.
    TancaArcsNodesSeleccio tanca{c, &pet, ctx};
    ctx->ModeCiclat = MODE_CICLAT_SELECCIO;
    ctx->NCondicionsSeleccio = 1;
    ctx->AtributsArcsPreparats = 1; // the selection is given, not read from the arc table
    ctx->TractamentPenjants = 2;
    ctx->Opcions = (opcio_penjants ? CICLAR_PENJANTS : 0u) | (escriu ? 0u : CICLAR_SENSE_AREES);
    const CAPCALERA_VECTOR &ca = c->Arc.Capcalera;
    // Once per run: every split and merge builds over the arcs, twice for a split.
    static bool avisat = false;
    if (ca.VersioMajor == 1 && ca.VersioMinor == 1 && !(ca.flags & VEC_ESTRUCTURAT) && !avisat) {
        avisat = true;
        MostraMissatgeInformacio(FormataMissatge(7964).c_str());
    }
    // A null name is not reported here: it stays null through the copy and is caught with the
    // failed allocations further down.
    char *tmp = CreaNomFitxerTemporal("TMP$", nullptr, 10, 0);
    ctx->NomPoligons = tmp ? strdup(tmp) : nullptr;
    free(tmp);
    ctx->NomArcs = strdup(NomSenseExtensio(c->Arc.NomFitxer).c_str());
    ctx->FitxerArcs = c->Arc.Fitxer;
    ctx->FitxerNodes = c->Nod.Fitxer;
    ctx->NArcs = ca.nElements;
    ctx->NNodes = c->Nod.Capcalera.nElements;
    // The copies below take as many records as the file headers announce, but from the tables in
    // memory. With different counts they would read past the end of those tables or leave part of
    // the layer out.
    if (ctx->NArcs != e->NArcs || ctx->NNodes != e->NNodes) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    // At least one byte is requested, because malloc(0) may return null and the check below would
    // take that for lack of memory.
    ctx->Arcs = static_cast<REGISTRE_ARC *>(malloc(std::max<size_t>(1, size_t(ctx->NArcs) * sizeof(REGISTRE_ARC))));
    ctx->Nodes = static_cast<REGISTRE_NODE *>(malloc(std::max<size_t>(1, size_t(ctx->NNodes) * sizeof(REGISTRE_NODE))));
    std::vector<uint32_t> triats(arcs, arcs + n_arcs);
    // Sorting serves two purposes: unique only drops neighbouring duplicates, and the last element
    // becomes the largest, so one comparison checks the whole range. A selection of 7, 3, 7
    // becomes 3, 7, and it is refused if the layer has 7 arcs, whose last number is 6.
    std::sort(triats.begin(), triats.end());
    triats.erase(std::unique(triats.begin(), triats.end()), triats.end());
    if (!triats.empty() && triats.back() >= ctx->NArcs) {
        MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
        return 1;
    }
    ctx->ArcsSeleccionats = static_cast<uint32_t *>(malloc(std::max<size_t>(1, triats.size() * sizeof(uint32_t))));
    if (!ctx->NomPoligons || !ctx->NomArcs || !ctx->Arcs || !ctx->Nodes || !ctx->ArcsSeleccionats) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // The pruning below receives these tables to work on, so it must get copies and not the
    // layer's own arrays.
    if (ctx->NArcs) memcpy(ctx->Arcs, e->Arcs, size_t(ctx->NArcs) * sizeof(REGISTRE_ARC));
    if (ctx->NNodes) memcpy(ctx->Nodes, e->Nodes, size_t(ctx->NNodes) * sizeof(REGISTRE_NODE));
    if (!triats.empty()) memcpy(ctx->ArcsSeleccionats, triats.data(), triats.size() * sizeof(uint32_t));
    ctx->NArcsSeleccionats = uint32_t(triats.size());
    if (IniciaCiclar(ctx) || PreparaCiclar(ctx)) return 1;
    // Nothing to enclose is a success: the function leaves before any ring is built or any file
    // written.
    if (ctx->NArcsActius == 0) return 0;
    // The count of active arcs goes in by address and can drop to zero here, which is why it is
    // tested again straight after.
    EliminaArcsPenjants(ctx->FitxerNodes, ctx->NArcs, ctx->NNodes, ctx->Arcs, ctx->Nodes, ctx->CostatsArcs, &ctx->NArcsActius,
                        opcio_penjants ? 1 : 0);
    if (ctx->NArcsActius == 0) return 0;
    if (ConstrueixAnells(ctx)) return 1;
    if (escriu) {
        // The polygon-file writer reads the arc file again through the context's stream.
        if (EscriuFitxerPoligons(ctx)) return 1;
    }
    return 0;
}

namespace {

// A temporary file of the build, closed and removed when it goes.
struct TemporalSubxarxa {
    // The two members are owned together, and the destructor acts if either is set, so a name left
    // by a failed opening is handled too.
    FILE *f = nullptr;
    char *nom = nullptr;
    TemporalSubxarxa() = default;
    // Copies are forbidden because each copy would close and remove the same file on destruction.
    TemporalSubxarxa(const TemporalSubxarxa &) = delete;
    TemporalSubxarxa &operator=(const TemporalSubxarxa &) = delete;
    ~TemporalSubxarxa()
    {
        if (f || nom) TancaFitxerTemporal(f, nom);
    }
    bool Obre()
    {
        f = ObreFitxerTemporal(&nom);
        if (!f) MostraMissatgeErrorId(68, "TMP");
        return f != nullptr;
    }
    // Needs a successful Obre first. The flush brings out write errors still held in the buffer,
    // and C requires a flush or a repositioning between writing and reading on one stream: the
    // builder later reads through this same one.
    bool Escriu(const std::vector<uint8_t> &b)
    {
        if (fwrite(b.data(), 1, b.size(), f) != b.size() || fflush(f) != 0) {
            MostraMissatgeErrorId(68, nom);
            return false;
        }
        return true;
    }
};

} // namespace

// Does the same build as ConstrueixPoligonsArcsSeleccionats, but over a small network written to
// temporary files, so the builder's tables grow with the selection and not with the layer. Arcs
// and nodes are renumbered from 0, and arcs_context translates back: for a selection of 12, 5, 12
// it holds 5, 12, so arc 1 of the context is arc 12 of the layer. No polygon file is written. The
// input array must not lie inside arcs_context, which is emptied first.
int ConstrueixPoligonsSubxarxa(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, CONTEXT_CICLAR *ctx, uint32_t n_arcs,
                               const uint32_t *arcs, uint8_t opcio_penjants, std::vector<uint32_t> *arcs_context)
{
    memset(ctx, 0, sizeof *ctx);
    arcs_context->clear();
    if (!c || !e || !e->Arcs || !e->Nodes || (n_arcs && !arcs)) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    // An alias of the caller's vector: the sorted list without duplicates is itself the
    // translation table handed back.
    std::vector<uint32_t> &triats = *arcs_context;
    triats.assign(arcs, arcs + n_arcs);
    std::sort(triats.begin(), triats.end());
    triats.erase(std::unique(triats.begin(), triats.end()), triats.end());
    if (!triats.empty() && triats.back() >= e->NArcs) {
        MostraMissatgeError(FormataText("%s >= %s", FormataMissatge(371).c_str(), FormataMissatge(7242).c_str()).c_str());
        return 1;
    }
    PETICIO_OBERTURA pet;
    if (ObreArcsNodesLecturaConjunt(c, e, &pet)) return 1;
    // Declared before the guard so that they are destroyed after it: the context forgets its
    // streams first, and only then are the temporary files closed and removed.
    TemporalSubxarxa farc, fnod;
    TancaArcsNodesSeleccio tanca{c, &pet, ctx};
    const uint32_t k = uint32_t(triats.size());
    // The nodes the chosen arcs end at, renumbered in their order.
    std::vector<uint32_t> nodes;
    for (uint32_t a : triats)
        for (uint32_t n : {e->Arcs[a].NODE_INI, e->Arcs[a].NODE_FI}) {
            if (n >= e->NNodes) {
                MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
                return 1;
            }
            nodes.push_back(n);
        }
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    const uint32_t m = uint32_t(nodes.size());
    // The new number of a node is its position in the sorted list: with nodes 4, 9, 20, node 9
    // becomes 1. It is only right for nodes in the list, since an absent one would get the
    // position of the next larger.
    auto Node = [&](uint32_t n) { return uint32_t(std::lower_bound(nodes.begin(), nodes.end(), n) - nodes.begin()); };
    // The arcs as an arc file of their own: header, records, and their vertices one arc after another.
    uint8_t capcalera[MIDA_CAPCALERA_VECTOR];
    if (!LlegeixAGiraArc(c->Arc.Fitxer, 0, capcalera, sizeof capcalera, c->Arc.NomFitxer)) return 1;
    ctx->Arcs = static_cast<REGISTRE_ARC *>(malloc(std::max<size_t>(1, size_t(k) * sizeof(REGISTRE_ARC))));
    ctx->Nodes = static_cast<REGISTRE_NODE *>(malloc(std::max<size_t>(1, size_t(m) * sizeof(REGISTRE_NODE))));
    ctx->ArcsSeleccionats = static_cast<uint32_t *>(malloc(std::max<size_t>(1, size_t(k) * sizeof(uint32_t))));
    char *tmp = CreaNomFitxerTemporal("TMP$", nullptr, 10, 0);
    ctx->NomPoligons = tmp ? strdup(tmp) : nullptr;
    free(tmp);
    ctx->NomArcs = strdup(NomSenseExtensio(c->Arc.NomFitxer).c_str());
    if (!ctx->Arcs || !ctx->Nodes || !ctx->ArcsSeleccionats || !ctx->NomPoligons || !ctx->NomArcs) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    // The layer's own header is reused, and only the record count at byte 40 is replaced.
    std::vector<uint8_t> b(capcalera, capcalera + sizeof capcalera);
    libtop::PosaU32(&b[40], k);
    // Room for all the records is reserved now, filled with zeros, so the first vertices land
    // right behind them and each record can be encoded in its place once its offset is known.
    b.resize(MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * k, 0);
    std::vector<std::vector<uint32_t>> llistes(m);
    for (uint32_t i = 0; i < k; i++) {
        // Taken by value: the offset and both node numbers are rewritten below, and the layer's
        // record must keep its own.
        REGISTRE_ARC a = e->Arcs[triats[i]];
        const size_t des = b.size(), bytes = size_t(a.N_VERTEXS) * sizeof(PUNT_2D);
        // An arc needs two vertices to have a segment, and vertex offsets are stored in 32 bits,
        // so the file being assembled has to stay within that range before the offset is narrowed.
        if (a.N_VERTEXS < 2 || b.size() + bytes > UINT32_MAX) {
            MostraMissatgeErrorId(101);
            return 1;
        }
        b.resize(des + bytes);
        // The address is taken after the resize, which may have moved the buffer.
        if (!LlegeixAGiraArc(c->Arc.Fitxer, a.OffsetPrimerVertex, &b[des], bytes, c->Arc.NomFitxer)) return 1;
        a.OffsetPrimerVertex = uint32_t(des);
        a.NODE_INI = Node(a.NODE_INI);
        a.NODE_FI = Node(a.NODE_FI);
        ctx->Arcs[i] = a;
        // Encoded only after the offset and both nodes have their new values, so that the file and
        // the context's table agree.
        CodificaRegistreArc(&b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_ARC) * i], &a);
        // An arc that starts and ends at the same node is listed there once, not twice. The arcs
        // are visited in order, so each list is ascending.
        llistes[a.NODE_INI].push_back(i);
        if (a.NODE_FI != a.NODE_INI) llistes[a.NODE_FI].push_back(i);
        ctx->ArcsSeleccionats[i] = i;
    }
    if (!farc.Obre() || !farc.Escriu(b)) return 1;
    // The nodes as a node file of their own: each one's list holds the chosen arcs that end there.
    if (!LlegeixAGiraArc(c->Nod.Fitxer, 0, capcalera, sizeof capcalera, c->Nod.NomFitxer)) return 1;
    b.assign(capcalera, capcalera + sizeof capcalera);
    libtop::PosaU32(&b[40], m);
    b.resize(MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * m, 0);
    for (uint32_t j = 0; j < m; j++) {
        REGISTRE_NODE &n = ctx->Nodes[j];
        n = REGISTRE_NODE{};
        n.ARCS_A_NOD = uint16_t(llistes[j].size());
        uint32_t extrems = 0;
        // Counts arc ends, not arcs: a closed arc contributes two, which tells it from an arc that
        // merely ends here.
        for (uint32_t i : llistes[j]) extrems += (ctx->Arcs[i].NODE_INI == j) + (ctx->Arcs[i].NODE_FI == j);
        // More than two arcs give type 0 and exactly two give 1. A single arc gives 2 if it closes
        // on this node and 3 if only one of its ends is here. No list is empty, because the nodes
        // were gathered from the ends of these arcs.
        n.TIPUS_NODE = uint8_t(llistes[j].size() > 2 ? 0 : llistes[j].size() == 2 ? 1 : extrems == 2 ? 2 : 3);
        n.OffsetLlistaArcs = uint32_t(b.size());
        for (uint32_t i : llistes[j]) {
            b.resize(b.size() + 4);
            libtop::PosaU32(&b[b.size() - 4], i);
        }
        // Pads to a multiple of 8 so that the next list starts on one: a size of 100 becomes 104,
        // and 104 stays as it is.
        b.resize((b.size() + 7) / 8 * 8, 0);
        CodificaRegistreNode(&b[MIDA_CAPCALERA_VECTOR + size_t(MIDA_REGISTRE_NODE) * j], &n);
    }
    if (!fnod.Obre() || !fnod.Escriu(b)) return 1;
    ctx->ModeCiclat = MODE_CICLAT_SELECCIO;
    ctx->NCondicionsSeleccio = 1;
    ctx->AtributsArcsPreparats = 1; // the selection is given, not read from the arc table
    ctx->TractamentPenjants = 2;
    ctx->Opcions = (opcio_penjants ? CICLAR_PENJANTS : 0u) | CICLAR_SENSE_AREES;
    // Only lent to the context: farc and fnod still own the streams, which last until this
    // function returns.
    ctx->FitxerArcs = farc.f;
    ctx->FitxerNodes = fnod.f;
    ctx->NArcs = k;
    ctx->NNodes = m;
    ctx->NArcsSeleccionats = k;
    if (IniciaCiclar(ctx) || PreparaCiclar(ctx)) return 1;
    if (ctx->NArcsActius == 0) return 0;
    EliminaArcsPenjants(ctx->FitxerNodes, ctx->NArcs, ctx->NNodes, ctx->Arcs, ctx->Nodes, ctx->CostatsArcs, &ctx->NArcsActius,
                        opcio_penjants ? 1 : 0);
    if (ctx->NArcsActius == 0) return 0;
    return ConstrueixAnells(ctx) ? 1 : 0;
}

// Runs the whole build up to the rings, not just the preparation, with no polygon file and with
// the dangling-arc option off.
int PreparaCiclarArcs(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, CONTEXT_CICLAR *ctx, uint32_t n_arcs, const uint32_t *arcs)
{
    return ConstrueixPoligonsArcsSeleccionats(c, e, ctx, n_arcs, arcs, 0, 0);
}

// Keeps the arcs of llista0 that lie inside the ring, builds polygons from them and returns the
// arc list of one: the polygon holding punt or, without a point, one bounded by the reference arc.
// That arc comes in through resultat[0], which is then overwritten, so the array must have an
// entry on input and room for the whole list on output. poligon stays at -1 on failure or with an
// empty llista0, and in the latter case the context is not touched.
int ConstrueixPoligonArcsInteriors(CONJUNT_FITXERS_VECTOR *c, ESTRUCTURA_TOPOLOGICA *e, const PUNT_2D *punt, const PUNT_2D *anell,
                                   uint32_t n_anell, ENTRADA_LLISTA_ARCS *resultat, uint32_t *n_resultat,
                                   const ENTRADA_LLISTA_ARCS *llista0, uint32_t n_llista0, CONTEXT_CICLAR *ctx,
                                   int32_t *poligon, uint8_t escriu)
{
    *poligon = -1;
    if (n_llista0 == 0) return 0;
    // Four vertices is the least a closed ring can have: a triangle with its first vertex
    // repeated.
    if (!c || !e || !e->Arcs || !anell || n_anell < 4 || !resultat || !n_resultat) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    // Read now because the result is written over this same entry at the end.
    const uint32_t referencia = resultat[0].arc;
    PETICIO_OBERTURA pet;
    InicialitzaPeticioObertura(&pet);
    pet.Obre[SLOT_CONJUNT_POL] = pet.Obre[SLOT_CONJUNT_NOD] = 0;
    CopiaCadenaAcotada(pet.Mode[SLOT_CONJUNT_ARC], "rb", sizeof pet.Mode[SLOT_CONJUNT_ARC]);
    if (ObreConjuntFitxersVector(c, e, &pet)) return 1;
    TancaConjuntAlSortir tanca(c, &pet);
    ENVOLUPANTS_BLOCS blocs{};
    // No guard object holds these blocks, so each return up to the release after the loop has to
    // free them by itself.
    if (!CreaEnvolupantsPerBlocs(&blocs, anell, &n_anell, 1)) {
        AlliberaEnvolupantsPerBlocs(&blocs);
        return 1;
    }
    std::vector<uint32_t> triats;
    for (uint32_t k = 0; k < n_llista0; k++) {
        const uint32_t a = llista0[k].arc;
        if (a >= e->NArcs) {
            AlliberaEnvolupantsPerBlocs(&blocs);
            MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
            return 1;
        }
        const REGISTRE_ARC &ra = e->Arcs[a];
        PUNT_2D v[3];
        const uint32_t quants = std::min<uint32_t>(ra.N_VERTEXS, 3);
        if (quants < 2 || !LlegeixAGiraArc(c->Arc.Fitxer, ra.OffsetPrimerVertex, v, sizeof(PUNT_2D) * quants, c->Arc.NomFitxer)) {
            AlliberaEnvolupantsPerBlocs(&blocs);
            if (quants < 2) MostraMissatgeErrorId(101, c->Arc.NomFitxer);
            return 1;
        }
        // One point decides for the whole arc, which relies on arcs not crossing the ring between
        // their ends. An end vertex may lie on the ring itself, so the second vertex is used, or
        // the midpoint when there are only two: from (0,0) to (4,2) it is (2,1).
        const PUNT_2D p = ra.N_VERTEXS > 2 ? v[1] : PUNT_2D{(v[0].x + v[1].x) / 2, (v[0].y + v[1].y) / 2};
        const int r = PuntDinsPoligon(anell, &n_anell, 1, &p, &blocs, 0.00001);
        if (r == 9 || r == ERROR_PUNT_POLIGON) {
            AlliberaEnvolupantsPerBlocs(&blocs);
            return 1;
        }
        if (r == 1 || r == 2) triats.push_back(a);
    }
    AlliberaEnvolupantsPerBlocs(&blocs);
    if (ConstrueixPoligonsArcsSeleccionats(c, e, ctx, uint32_t(triats.size()), triats.data(), escriu, 0)) return 1;
    uint32_t tria = 0;
    bool trobat = false;
    // Running totals of the arc counts, because the lists of all polygons sit one after another in
    // a single array. Counts of 3, 2, 4 give 0, 3, 5, 9, so polygon 1 owns entries 3 and 4.
    std::vector<uint32_t> inici(size_t(ctx->NPoligons) + 1, 0);
    for (uint32_t q = 0; q < ctx->NPoligons; q++) inici[q + 1] = inici[q] + ctx->Poligons[q].N_ARCS;
    if (punt && ctx->NPoligons > 0) {
        const char *unitats = nullptr;
        // Polygon 0 is not accepted as an answer: a point that falls there counts as not found.
        if (CercaPoligonDelPunt(&tria, ctx->AnellsPoligons, ctx->NPoligons, punt, unitats) > 0 && tria > 0) trobat = true;
    } else if (referencia < ctx->NArcs && ctx->CostatsArcs) {
        // Each arc has two consecutive entries, one per side, at 2a and 2a+1. Indexing them with
        // the layer's arc number works because this build keeps the layer's numbering.
        const int32_t s0 = ctx->CostatsArcs[2 * referencia].Poligon, s1 = ctx->CostatsArcs[2 * referencia + 1].Poligon;
        // Starts at 1 to leave out polygon 0. If the arc has a valid polygon on both sides, the
        // lower number wins, provided its list really names the arc.
        for (uint32_t q = 1; q < ctx->NPoligons && !trobat; q++) {
            if (int32_t(q) != s0 && int32_t(q) != s1) continue;
            for (uint32_t k = inici[q]; k < inici[q + 1] && !trobat; k++)
                if (ctx->LlistaArcsPoligons[k].Arc == referencia) {
                    tria = q;
                    trobat = true;
                }
        }
    }
    // The second test keeps the copy below within the entry array, should the arc counts add up to
    // more than it holds.
    if (!trobat || inici[ctx->NPoligons] > ctx->NEntradesLlista) {
        // The polygon file written for this query goes with the failure.
        if (escriu && ctx->NomPoligons) {
            const std::string f = std::string(ctx->NomPoligons) + ".pol";
            if (AccesFitxer(f.c_str(), 0) == 0) EsborraFitxer(f.c_str());
        }
        MostraMissatgeErrorId(486, 11540L, MODUL_GIRAPOL);
        return 1;
    }
    *n_resultat = 0;
    for (uint32_t k = inici[tria]; k < inici[tria + 1]; k++)
        resultat[(*n_resultat)++] = ENTRADA_LLISTA_ARCS{ctx->LlistaArcsPoligons[k].Indicadors, ctx->LlistaArcsPoligons[k].Arc};
    *poligon = int32_t(tria);
    return 0;
}

// Picks the ring of the polygon that the reference arc closes, lets ConstrueixPoligonArcsInteriors
// build with the arcs of polygon 0 inside it, and reads the rings of the chosen polygon into the
// caller's buffers. A return of 0 with no rings means there was nothing to close. The optional
// resultat gets a new malloc block that the caller frees. Its old pointer is overwritten on entry
// without being freed.
int ConstrueixPoligonTancatPerAnell(CONJUNT_FITXERS_VECTOR *c, uint32_t poligon, uint32_t arc_referencia, const PUNT_2D *punt,
                                    ESTRUCTURA_TOPOLOGICA *e, PUNT_2D **vertexs, uint32_t **n_vertexs, uint32_t *n_anells,
                                    uint32_t *cap_v, uint32_t *cap_a, ENTRADA_LLISTA_ARCS **resultat, uint32_t *n_resultat)
{
    *n_anells = 0;
    if (n_resultat) *n_resultat = 0;
    if (resultat) *resultat = nullptr;
    if (!c || !e || !e->Poligons || poligon >= e->NPoligons) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAPOL);
        return 1;
    }
    const REGISTRE_POLIGON &rp = e->Poligons[poligon], &r0 = e->Poligons[0];
    if (rp.N_ARCS == 0 || r0.N_ARCS == 0) return 0;
    PETICIO_OBERTURA pet;
    InicialitzaPeticioObertura(&pet);
    pet.Obre[SLOT_CONJUNT_NOD] = 0;
    CopiaCadenaAcotada(pet.Mode[SLOT_CONJUNT_POL], "rb", sizeof pet.Mode[SLOT_CONJUNT_POL]);
    CopiaCadenaAcotada(pet.Mode[SLOT_CONJUNT_ARC], "rb", sizeof pet.Mode[SLOT_CONJUNT_ARC]);
    if (ObreConjuntFitxersVector(c, e, &pet)) return 1;
    // Zeroed here because the guard releases it even on returns that come before any build has
    // prepared it.
    CONTEXT_CICLAR ctx{};
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr, na = 0, cv = 0, ca = 0;
    struct Tanca {
        CONJUNT_FITXERS_VECTOR *c;
        PETICIO_OBERTURA *p;
        CONTEXT_CICLAR *ctx;
        // Addresses of the pointers, not their values: the arrays are allocated after the guard is
        // created.
        PUNT_2D **v;
        uint32_t **nv;
        ~Tanca()
        {
            AlliberaPoligonsArcsSeleccionats(ctx);
            free(*v);
            free(*nv);
            TancaConjuntFitxersVector(c, p);
        }
    } tanca{c, &pet, &ctx, &v, &nv};
    std::vector<ENTRADA_LLISTA_ARCS> llista(rp.N_ARCS), llista0(r0.N_ARCS);
    // The entries are read straight into the vectors, so the struct must have exactly the layout
    // and size of an entry in the file.
    for (auto [r, l] : {std::pair{&rp, &llista}, std::pair{&r0, &llista0}})
        if (!LlegeixAGiraArc(c->Pol.Fitxer, r->OffsetLlistaArcs, l->data(), size_t(r->N_ARCS) * MIDA_ENTRADA_LLISTA_ARCS,
                             c->Pol.NomFitxer))
            return 1;
    if (LlegeixAnellsRegistrePoligon(&v, &nv, &na, &cv, &ca, c->Pol.Fitxer, &rp, c->Arc.Fitxer, e->Arcs, e->NArcs)) return 1;
    // The ring whose closing entry carries the reference arc (ring 0 when none does).
    uint32_t anell = 0, comptador = 0;
    for (uint32_t k = 0; k < rp.N_ARCS; k++)
        if (llista[k].flags & LLISTA_ARC_TANCA_ANELL) {
            // Only closing entries are compared, and the counter is the number of rings closed so
            // far. If entries 2 and 5 close rings and entry 5 holds the reference arc, the ring is
            // 1.
            if (llista[k].arc == arc_referencia) anell = comptador;
            comptador++;
        }
    if (anell >= na) anell = 0;
    // The vertices of all rings are stored in a row, so the chosen one starts after the sum of the
    // earlier sizes: with 5, 8, 4 vertices, ring 2 starts at 13.
    uint64_t o = 0;
    for (uint32_t k = 0; k < anell; k++) o += nv[k];
    // Works as input and output: entry 0 carries the reference arc in, and the chosen polygon's
    // list comes back over it.
    std::vector<ENTRADA_LLISTA_ARCS> tria(r0.N_ARCS + 1);
    tria[0] = ENTRADA_LLISTA_ARCS{0, arc_referencia};
    uint32_t n_tria = 0;
    int32_t triat = -1;
    // Nothing is written: the chosen polygon's rings come from its arc list.
    if (ConstrueixPoligonArcsInteriors(c, e, punt, v + o, nv[anell], tria.data(), &n_tria, llista0.data(), r0.N_ARCS, &ctx, &triat, 0))
        return 1;
    if (triat < 0) return 0;
    // The list holds arc numbers of the layer, so its rings can be read with the layer's own arc
    // table.
    if (LlegeixAnellsLlistaArcs(vertexs, n_vertexs, n_anells, cap_v, cap_a, tria.data(), n_tria, c->Arc.Fitxer, e->Arcs, e->NArcs))
        return 1;
    if (resultat && n_resultat) {
        *resultat = static_cast<ENTRADA_LLISTA_ARCS *>(malloc(std::max<size_t>(1, size_t(n_tria) * sizeof(ENTRADA_LLISTA_ARCS))));
        if (!*resultat) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        if (n_tria) memcpy(*resultat, tria.data(), size_t(n_tria) * sizeof(ENTRADA_LLISTA_ARCS));
        *n_resultat = n_tria;
    }
    return 0;
}
