// Row operations of the arc list: inserting, emptying, shortening, splitting and joining rows, snapping a
// vertex, closing spikes and merging the links and heights of duplicate rows. An operation that needs more
// room takes it from the pools before it changes any row, so that running out of memory leaves the list
// as it was (or, where said, consistent and reported).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "topo/memoria_tessim.h"
#include "topo/tessimf.h"
#include "topo/tessimf_ordre.h"

namespace {
const char kModulTessimfArcs[] = "tessimf";

constexpr double kMargeZ = 25.0 / 8388608.0; // 25 single-precision epsilons (2^-23)

// A work array from the hooked allocator, freed on scope exit.
template <typename T> class TreballTessimfArcs {
  public:
    // A request for zero elements still allocates one, so a null pointer can only mean that memory
    // ran out. The elements are raw memory without constructors or destructors, which limits T to
    // plain types such as double.
    explicit TreballTessimfArcs(size_t n) : p_(static_cast<T *>(AssignaMemoriaTessim((n ? n : 1) * sizeof(T)))) {}
    ~TreballTessimfArcs() { free(p_); }
    TreballTessimfArcs(const TreballTessimfArcs &) = delete;
    TreballTessimfArcs &operator=(const TreballTessimfArcs &) = delete;
    T *get() { return p_; }
    T &operator[](size_t i) { return p_[i]; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T *p_;
};

// Blocks at a given level of a row: n vertices have n - 1 segments, grouped by twenty and rounded
// up, and each higher level groups twenty blocks of the one below. With 402 vertices, 401 segments
// give 21 blocks at level 0, 2 at level 1 and 1 at level 2. Fewer than two vertices have no
// segment and so no block.
uint32_t NivellsBlocs(uint32_t n_vertexs, int nivell)
{
    if (n_vertexs < 2) return 0;
    uint32_t l = (n_vertexs - 1 + 19) / 20;
    for (int i = 0; i < nivell; i++) l = (l + 19) / 20;
    return l;
}

// Room in the block pools for rows of the given vertex counts (levels of one block take none).
int AmpliaEnvBlocsPerFiles(CONTEXT_TESSIM *c, std::initializer_list<uint32_t> n_vertexs)
{
    for (int nivell = 0; nivell < 3; nivell++) {
        // The sum is kept in 64 bits so that several long rows cannot wrap it before the limit
        // check below.
        uint64_t cal = 0;
        for (uint32_t n : n_vertexs) {
            const uint32_t l = NivellsBlocs(n, nivell);
            if (l >= 2) cal += l;
        }
        if (cal > UINT32_MAX) {
            MostraMissatgeErrorId(264);
            return 1;
        }
        if (cal && AmpliaEnvBlocs(&c->EnvBlocs, nivell, uint32_t(cal))) return 1;
    }
    return 0;
}

// Appends vertices k .. k + m - 1 of row b, with their heights, to row a. Everything is taken before a's
// old stretches are given back, so a failure leaves a as it was.
int AfegeixTram(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, uint32_t k, uint32_t m)
{
    // Both descriptors are copied because the row's fields are overwritten further down, while its
    // old offsets and lengths are still needed to release the old stretches.
    const ARC_TESSIM ra = c->Arc[a], rb = c->Arc[b];
    if (uint64_t(k) + m > rb.NVertexs) {
        ErrorInternTessimf(__LINE__);
        return 1;
    }
    const uint32_t na = ra.NVertexs, total = na + m;
    // A row without vertices has no heights to carry over, so its width is taken as zero whatever
    // NValorsZ says.
    const int32_t nza = ra.NVertexs ? ra.NValorsZ : 0, nzb = rb.NValorsZ;
    // The joined row needs a single width, so the wider of the two wins. If a has 2 vertices with
    // 1 height and receives 1 vertex with 3 heights, w is 3 and the new stretch holds 3 * 3 = 9
    // values.
    const uint32_t w = uint32_t(std::max(std::max(nza, nzb), 0));
    if (AmpliaVertexs(c, total) || (w && AmpliaValorsZ(c, total * w)) || AmpliaEnvBlocsPerFiles(c, {total}))
        return 1;
    const uint32_t off_v = c->NVertexs;
    PUNT_2D *v = c->Vertex + off_v;
    if (na) memcpy(v, c->Vertex + ra.Vertex, size_t(na) * sizeof(PUNT_2D));
    memcpy(v + na, c->Vertex + rb.Vertex + k, size_t(m) * sizeof(PUNT_2D));
    c->NVertexs += total;
    const uint32_t off_z = c->NValorsZ;
    if (w) {
        double *z = c->ValorZ + off_z;
        for (uint32_t i = 0; i < total; i++) {
            const bool de_a = i < na;
            const int32_t nz = de_a ? nza : nzb;
            const double *origen = nz > 0 ? c->ValorZ + (de_a ? ra.ValorZ + size_t(i) * nz
                                                              : rb.ValorZ + size_t(k + i - na) * nz)
                                          : nullptr;
            // Columns that the source row lacks are filled with the missing-height value; with no
            // heights at all, nz is 0 and origen is not read.
            for (uint32_t j = 0; j < w; j++) z[size_t(i) * w + j] = int32_t(j) < nz ? origen[j] : VALOR_Z_NUL;
        }
        c->NValorsZ += total * w;
    }
    ARC_TESSIM &fa = c->Arc[a];
    const uint32_t z_vells = nza > 0 ? na * uint32_t(nza) : 0, off_z_vell = ra.ValorZ;
    fa.NVertexs = total;
    fa.Vertex = off_v;
    fa.NValorsZ = int32_t(w);
    fa.ValorZ = off_z;
    if (z_vells) AlliberaValorsZArc(c, z_vells, off_z_vell);
    if (na) AlliberaVertexsArc(c, na, ra.Vertex);
    RecalculaEnvBlocsArc(c, a);
    return 0;
}

// The heights of a vertex that are not missing, added to a set when not already there.
void AfegeixAlcades(std::vector<double> &conjunt, const double *z, int32_t n)
{
    // Values join in order of arrival and the first of several equal ones is kept, so the callers
    // get the first row's heights ahead of the second's. Repeats inside z itself collapse too,
    // which means the set can end up smaller than n.
    for (int32_t i = 0; i < n; i++) {
        if (EsValorZNul(z[i])) continue;
        bool hi_es = false;
        for (double x : conjunt) hi_es = hi_es || SonValorsZIguals(x, z[i]);
        if (!hi_es) conjunt.push_back(z[i]);
    }
}
} // namespace

// The margin is relative but never below that of 1e300, about 3e294. VALOR_Z_NUL therefore has to
// lie much further out than that, or ordinary heights would count as missing. Infinities count as
// missing as well.
bool EsValorZNul(double z)
{
    if (std::isinf(z)) return true;
    return std::fabs(z - VALOR_Z_NUL) <= kMargeZ * std::fmax(std::fabs(z), 1e300);
}

bool SonValorsZIguals(double a, double b) { return std::fabs(a - b) <= kMargeZ * std::fmax(std::fabs(a), std::fabs(b)); }

// Only the row's own fields are cleared; the stretch is not given back to the pool. A row that
// still owns vertices must have them released first, as TrencaArc does. The same holds for the
// links and heights below.
void BuidaVertexsArc(CONTEXT_TESSIM *c, uint32_t arc)
{
    c->Arc[arc].NVertexs = 0;
    c->Arc[arc].Vertex = 0;
}
void BuidaEnllacosArc(CONTEXT_TESSIM *c, uint32_t arc)
{
    c->Arc[arc].NEnllacos = 0;
    c->Arc[arc].Enllac = 0;
}
void BuidaValorsZArc(CONTEXT_TESSIM *c, uint32_t arc)
{
    c->Arc[arc].NValorsZ = 0;
    c->Arc[arc].ValorZ = 0;
}

// Resets the row without releasing anything, so it suits a slot that owns nothing, such as the one
// InsereixArc has just opened.
void BuidaArc(CONTEXT_TESSIM *c, uint32_t arc)
{
    BuidaEnllacosArc(c, arc);
    BuidaVertexsArc(c, arc);
    BuidaEnvBlocsArc(&c->Arc[arc].EnvBlocs);
    BuidaValorsZArc(c, arc);
    c->Arc[arc].Indicadors = 0;
}

// Makes the row table at least nova rows long, with the added rows zeroed. A count beyond 32 bits
// is treated like lack of memory. The table can move, so a reference or pointer to a row must be
// fetched again after a call; c->Arc and the reserved count change only on success.
int AmpliaFilesArcs(CONTEXT_TESSIM *c, uint64_t nova)
{
    if (nova <= c->NArcsReservats && c->Arc) return 0;
    void *n = nova > UINT32_MAX ? nullptr
                                : ReassignaZerosTessim(c->Arc, size_t(nova) * sizeof(ARC_TESSIM),
                                                       size_t(c->NArcsReservats) * sizeof(ARC_TESSIM));
    if (!n) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    c->Arc = static_cast<ARC_TESSIM *>(n);
    c->NArcsReservats = uint32_t(nova);
    return 0;
}

// A position past the end appends: with 5 rows, p = 9 becomes 5. Otherwise the rows from p on move
// up by one, so with p = 2 the old rows 2 to 4 become 3 to 5 and row numbers held by a caller must
// be adjusted.
int InsereixArc(CONTEXT_TESSIM *c, uint32_t p)
{
    if (p > c->NArcs) p = c->NArcs;
    if ((c->NArcs >= c->NArcsReservats || !c->Arc) &&
        AmpliaFilesArcs(c, uint64_t(c->NArcsReservats) + N_ARCS_AMPLIACIO_TESSIM))
        return 1;
    memmove(c->Arc + p + 1, c->Arc + p, size_t(c->NArcs - p) * sizeof(ARC_TESSIM));
    // The old contents of this slot now live in the next row, which keeps owning their pool
    // stretches; they are wiped here and must not be released.
    memset(&c->Arc[p], 0, sizeof(ARC_TESSIM));
    BuidaArc(c, p);
    c->NArcs++;
    return 0;
}

// Where the new row lands depends on whether an order structure is in use, so callers must go by
// *nou and not assume r + 1. Without one, *nou is written only on success.
int InsereixArcDespres(CONTEXT_TESSIM *c, uint32_t r, uint32_t *nou)
{
    if (c->OrdreFiles) return InsereixFilaOrdreTessim(c, r, nou);
    if (InsereixArc(c, r + 1)) return 1;
    *nou = r + 1;
    return 0;
}

uint32_t NArcsVius(const CONTEXT_TESSIM *c) { return c->OrdreFiles ? c->OrdreFiles->NVives : c->NArcs; }

// Keeps the first m vertices and gives the tail back to the pools; m at or above the current count
// changes nothing. Cutting 5 vertices to 3 with 2 heights each releases 2 vertices from offset 3
// and 4 heights from offset 6 of the row's stretches. With m = 0 the row stays in the list, empty
// but with its links.
int TrencaArc(CONTEXT_TESSIM *c, uint32_t arc, uint32_t m)
{
    ARC_TESSIM &a = c->Arc[arc];
    if (m >= a.NVertexs) return 0;
    const uint32_t n = a.NVertexs;
    if (a.NValorsZ > 0) AlliberaValorsZArc(c, (n - m) * uint32_t(a.NValorsZ), a.ValorZ + m * uint32_t(a.NValorsZ));
    AlliberaVertexsArc(c, n - m, a.Vertex + m);
    a.NVertexs = m;
    if (!m) {
        AlliberaEnvBlocsArc(&c->EnvBlocs, &a.EnvBlocs, c->Arc, c->NArcs);
        BuidaVertexsArc(c, arc);
        BuidaValorsZArc(c, arc);
        return 0;
    }
    // Fewer blocks than before: they are computed in the row's own stretches, so nothing is allocated.
    return RecalculaEnvBlocsArc(c, arc) == 2 ? TESSIM_SENSE_MEMORIA : 0;
}

// Closes the gap by moving the later vertices, and their heights in step, down one place, then
// lets TrencaArc drop the last place and recompute the blocks. Removing vertex 1 of 4 moves 2 and
// 3 to 1 and 2 and cuts to 3. An index out of range does nothing.
int EliminaVertexArc(CONTEXT_TESSIM *c, uint32_t arc, uint32_t k)
{
    ARC_TESSIM &a = c->Arc[arc];
    if (k >= a.NVertexs) return 0;
    PUNT_2D *v = VertexsArc(c, &a);
    memmove(v + k, v + k + 1, size_t(a.NVertexs - k - 1) * sizeof(PUNT_2D));
    if (a.NValorsZ > 0) {
        double *z = ValorsZArc(c, &a);
        const size_t nz = size_t(a.NValorsZ);
        memmove(z + k * nz, z + (k + 1) * nz, size_t(a.NVertexs - k - 1) * nz * sizeof(double));
    }
    return TrencaArc(c, arc, a.NVertexs - 1);
}

// Moves vertex *k to the point and drops neighbours that now fall within tolerance, keeping *k on
// the moved vertex. With tolerance 1 and x at 0, 3.2, 3.5, 4.1, 9, moving vertex 2 to 3.8 removes
// 3.2 and 4.1, leaving 0, 3.8, 9 and *k = 1. Returns 1 when the row itself was removed, after
// which *k has no meaning, and TESSIM_SENSE_MEMORIA when a block update ran out of memory.
int ReemplacaVertexArc(CONTEXT_TESSIM *c, uint32_t arc, uint32_t *k, const PUNT_2D *punt)
{
    const double t = c->Tolerancies.Precisio;
    const PUNT_2D p = *punt;
    VertexsArc(c, &c->Arc[arc])[*k] = p;
    bool eliminat = false, treu = true;
    int r = 0;
    // Removing a neighbour brings a new one next to the moved vertex, so both sides are tested
    // again until a pass removes nothing.
    while (treu) {
        treu = false;
        PUNT_2D *v = VertexsArc(c, &c->Arc[arc]);
        if (*k > 0 && PuntsDinsTolerancia(v[*k - 1].x, v[*k - 1].y, v[*k].x, v[*k].y, t)) {
            r |= EliminaVertexArc(c, arc, *k - 1);
            (*k)--;
            eliminat = treu = true;
        }
        // One vertex no longer makes an arc, so the row goes and is counted as eliminated; the
        // caller must not touch it after the result 1.
        if (c->Arc[arc].NVertexs <= 1) {
            EliminaArc(c, arc);
            c->NArcsEliminats++;
            return 1;
        }
        v = VertexsArc(c, &c->Arc[arc]);
        if (*k + 1 < c->Arc[arc].NVertexs && PuntsDinsTolerancia(v[*k + 1].x, v[*k + 1].y, v[*k].x, v[*k].y, t)) {
            r |= EliminaVertexArc(c, arc, *k + 1);
            eliminat = treu = true;
        }
        if (c->Arc[arc].NVertexs <= 1) {
            EliminaArc(c, arc);
            c->NArcsEliminats++;
            return 1;
        }
    }
    // Each removal has already recomputed the blocks through TrencaArc; when there was none, the
    // moved vertex still has to be taken into them here.
    if (!eliminat && RecalculaEnvBlocsArc(c, arc) == 2) return TESSIM_SENSE_MEMORIA;
    return r ? TESSIM_SENSE_MEMORIA : 0;
}

// Folds a row A-B-A, exactly three vertices with coinciding ends, into A-B and merges the heights
// of the third vertex into the first. Returns 0 when the row is kept, closed or not, 1 when
// snapping B removed it, and 2 when memory ran out.
int TancaArcDegenerat(CONTEXT_TESSIM *c, uint32_t arc, uint32_t *index)
{
    const double t = c->Tolerancies.Precisio;
    {
        const ARC_TESSIM &a = c->Arc[arc];
        if (a.NVertexs != 3) return 0;
        const PUNT_2D *v = VertexsArc(c, &a);
        if (!PuntsDinsTolerancia(v[0].x, v[0].y, v[2].x, v[2].y, t)) return 0;
    }
    // The merged heights of the first vertex, and the room for them, before the row changes.
    std::vector<double> conjunt;
    bool fusiona = false;
    uint32_t w = 0;
    const int32_t nz = c->Arc[arc].NValorsZ;
    // With two heights per vertex, a first vertex holding 10 and a missing value and a third
    // holding 12 and 10 give the set 10, 12. The width never drops below nz, so the heights of the
    // middle vertex always fit. If the third vertex adds nothing new, the row's heights can stay
    // where they are.
    if (nz > 0) {
        const double *z = ValorsZArc(c, &c->Arc[arc]);
        AfegeixAlcades(conjunt, z, nz);
        const size_t abans = conjunt.size();
        AfegeixAlcades(conjunt, z + 2 * nz, nz);
        fusiona = conjunt.size() > abans;
        w = std::max<uint32_t>(uint32_t(conjunt.size()), uint32_t(nz));
    }
    TreballTessimfArcs<double> nous(fusiona ? 2 * size_t(w) : 1);
    if (!nous || (fusiona && AmpliaValorsZ(c, 2 * w))) {
        if (!nous) MostraMissatgeErrorId(264);
        return 2;
    }
    // The new heights of both remaining vertices are built now, while the row still has its old
    // stretch and before the third vertex is cut off.
    if (fusiona) {
        const double *z = ValorsZArc(c, &c->Arc[arc]);
        for (uint32_t j = 0; j < w; j++) {
            nous[j] = j < conjunt.size() ? conjunt[j] : VALOR_Z_NUL;
            nous[w + j] = int32_t(j) < nz ? z[nz + j] : VALOR_Z_NUL;
        }
    }
    if (TrencaArc(c, arc, 2)) return 2;
    // A caller's index to the third vertex now has to mean the first, which is the same point
    // within tolerance.
    if (index && *index == 2) *index = 0;
    PUNT_2D final = VertexsArc(c, &c->Arc[arc])[1];
    uint32_t i = 0;
    // B was an inner vertex and is now the end of the row, so it goes through the point list; if
    // the list answers with a point to use instead, the row is moved onto it.
    const int r = CercaOInsereixPuntAmbTolerancia(&final, &i, &c->Punts, c->Tolerancies.Precisio);
    if (r == PUNT_LLISTA_SENSE_MEMORIA) return 2;
    if (r == PUNT_LLISTA_SUBSTITUEIX) {
        const PUNT_2D p = c->Punts.Punt[i];
        uint32_t k = 1;
        const int rr = ReemplacaVertexArc(c, arc, &k, &p);
        if (rr == 1) return 1;
        if (rr) return 2;
    }
    // The row still has exactly two vertices here, because losing one in ReemplacaVertexArc would
    // have removed it and returned above. The two groups of w heights therefore match it, and
    // their room was taken before the row changed.
    if (fusiona) {
        ARC_TESSIM &a = c->Arc[arc];
        const uint32_t vell = a.NVertexs * uint32_t(a.NValorsZ), off_vell = a.ValorZ;
        const uint32_t off = c->NValorsZ;
        memcpy(c->ValorZ + off, nous.get(), 2 * size_t(w) * sizeof(double));
        c->NValorsZ += 2 * w;
        a.ValorZ = off;
        a.NValorsZ = int32_t(w);
        AlliberaValorsZArc(c, vell, off_vell);
    }
    return 0;
}

// Starts row nou with one vertex on segment k to k + 1 of origen. The pool fields of nou are
// overwritten without release, so it must be empty, and k + 1 must be a vertex of origen.
int CreaArcPunt(CONTEXT_TESSIM *c, uint32_t nou, uint32_t origen, uint32_t k, const PUNT_2D *punt)
{
    const int32_t nz = c->Arc[origen].NValorsZ;
    if (AmpliaVertexs(c, 1) || (nz > 0 && AmpliaValorsZ(c, uint32_t(nz)))) return TESSIM_SENSE_MEMORIA;
    const PUNT_2D p = *punt;
    if (nz > 0) {
        const ARC_TESSIM &o = c->Arc[origen];
        const PUNT_2D *v = VertexsArc(c, &o);
        const double *z = ValorsZArc(c, &o);
        double *desti = c->ValorZ + c->NValorsZ;
        // Heights are interpolated column by column: the j-th of vertex k with the j-th of vertex
        // k + 1.
        for (int32_t j = 0; j < nz; j++) desti[j] = InterpolaZ(z[k * nz + j], z[(k + 1) * nz + j], &v[k], &p, &v[k + 1]);
        c->Arc[nou].ValorZ = c->NValorsZ;
        c->NValorsZ += uint32_t(nz);
    }
    c->Arc[nou].Vertex = c->NVertexs;
    c->Vertex[c->NVertexs++] = p;
    c->Arc[nou].NVertexs = 1;
    c->Arc[nou].NValorsZ = nz > 0 ? nz : 0;
    CalculaEnvBlocsArc(c, nou);
    return 0;
}

int AfegeixVertexArc(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, uint32_t k) { return AfegeixTram(c, a, b, k, 1); }

int AfegeixVertexsArc(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, uint32_t k)
{
    const uint32_t n = c->Arc[b].NVertexs;
    // Nothing lies from k on, so row a stays as it is and this counts as success.
    if (k >= n) return 0;
    return AfegeixTram(c, a, b, k, n - k);
}

// Splits row r and puts the second part in a new row. With 5 vertices, k = 1 and a point P, r
// becomes v0, v1, P and the new row P, v2, v3, v4. Without a point the rows share vertex k, so k =
// 2 gives v0, v1, v2 and v2, v3, v4. Returns 1 once split, even if closing a spike then removes a
// part.
int DivideixArc(CONTEXT_TESSIM *c, uint32_t r, uint32_t k, const PUNT_2D *punt)
{
    const ARC_TESSIM ar = c->Arc[r];
    const uint32_t n = ar.NVertexs;
    // The split needs a segment after vertex k, and without a point k = 0 would leave r with a
    // single vertex.
    if (n < 2 || k + 1 >= n || (!punt && k == 0)) {
        ErrorInternTessimf(__LINE__);
        return TESSIM_SENSE_MEMORIA;
    }
    const uint32_t nz = ar.NValorsZ > 0 ? uint32_t(ar.NValorsZ) : 0;
    // The most that the steps below hold at once, taken now: once a row changes, nothing can fail.
    const uint32_t n_nou = punt ? n - k : n - k, n_r = punt ? k + 2 : k + 1;
    // With a point, the steps append 1 vertex for the new row's start, n - k for that row with its
    // tail and k + 2 for the extended r. That makes n + 3 even if no released stretch is reused,
    // and the heights follow at nz per vertex.
    if (AmpliaVertexs(c, n + 3) || (nz && AmpliaValorsZ(c, (n + 3) * nz)) || AmpliaEnllacos(c, ar.NEnllacos) ||
        AmpliaEnvBlocsPerFiles(c, {n_nou, n_r}))
        return TESSIM_SENSE_MEMORIA;
    uint32_t nou = 0;
    if (InsereixArcDespres(c, r, &nou)) return TESSIM_SENSE_MEMORIA;
    // Both parts carry the full set of links, each in a stretch of its own, so that later changes
    // to one row's links leave the other's alone.
    if (c->Arc[r].NEnllacos) {
        const uint32_t off = c->NEnllacos;
        ReservaEnllacosAtribut(c, c->Arc[r].NEnllacos, EnllacosArc(c, &c->Arc[r]));
        c->Arc[nou].Enllac = off;
        c->Arc[nou].NEnllacos = c->Arc[r].NEnllacos;
    }
    CopiaIndicadorsArc(c, nou, r);
    if (punt) {
        // The order matters. The point's heights need vertices k and k + 1 of r, and the tail must
        // be copied before r is cut. Row r then takes the point from the new row's vertex 0, so
        // both parts meet with the same coordinates and heights.
        CreaArcPunt(c, nou, r, k, punt);
        AfegeixVertexsArc(c, nou, r, k + 1);
        TrencaArc(c, r, k + 1);
        AfegeixVertexArc(c, r, nou, 0);
    } else {
        AfegeixVertexsArc(c, nou, r, k);
        TrencaArc(c, r, k + 1);
    }
    const double t = c->Tolerancies.Precisio;
    for (uint32_t fila : {nou, r}) {
        const ARC_TESSIM &a = c->Arc[fila];
        const PUNT_2D *v = VertexsArc(c, &a);
        // A part that is only a segment shorter than the tolerance is reported, but the split has
        // been made and the result is still 1.
        if (a.NVertexs == 2 && PuntsDinsTolerancia(v[0].x, v[0].y, v[1].x, v[1].y, t)) {
            MostraMissatgeError((FormataMissatge(486, long(__LINE__), kModulTessimfArcs) + FormataText("\nX: %f, Y: %f", v[0].x, v[0].y)).c_str());
            return 1;
        }
    }
    // A spike closed here may remove its row; the result still says that the split took place.
    const int r_nou = TancaArcDegenerat(c, nou, nullptr);
    const int r_r = TancaArcDegenerat(c, r, nullptr);
    return r_nou == 2 || r_r == 2 ? TESSIM_DIVIDIT_SENSE_MEMORIA : 1;
}

int CopiaIndicadorsArc(CONTEXT_TESSIM *c, uint32_t a, uint32_t b)
{
    c->Arc[a].Indicadors = c->Arc[b].Indicadors;
    return 0;
}

// Compares link i of row a with link j of row b. Links to the same record of the same entry match
// at once; otherwise the output records are composed and compared byte by byte, which overwrites
// c->Registre and c->Registre2. Without those buffers or an output table, or when composing fails,
// the links count as different. Under TESSIM_RETALLANT a link with record 0 matches nothing.
int EnllacosIguals(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, uint32_t i, uint32_t j)
{
    const ENLLAC_ATRIBUT la = EnllacosArc(c, &c->Arc[a])[i], lb = EnllacosArc(c, &c->Arc[b])[j];
    if ((c->Opcions & TESSIM_RETALLANT) && (la.Registre == 0 || lb.Registre == 0)) return 0;
    if (la.Registre == lb.Registre && la.Entrada == lb.Entrada) return 1;
    if (!c->Registre || !c->Registre2 || !c->TaulaSortida) return 0;
    if (ComposaRegistreSortidaTessim(c, c->Registre, a, i) || ComposaRegistreSortidaTessim(c, c->Registre2, b, j))
        return 0;
    return memcmp(c->Registre, c->Registre2, LongitudRegistreTaulaSortida(c)) == 0;
}

// Decides which of two matching links row a ends up with. It takes b's when that comes from a clip
// entry that contributes elements, or when its own comes from a clip entry that does not; b then
// holds the other one.
void IntercanviaEnllacos(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, uint32_t i, uint32_t j)
{
    ENLLAC_ATRIBUT &la = EnllacosArc(c, &c->Arc[a])[i];
    ENLLAC_ATRIBUT &lb = EnllacosArc(c, &c->Arc[b])[j];
    const bool j_aporta = lb.Entrada && lb.Entrada->EsRetall == 1 && lb.Entrada->AportaElements == 1;
    const bool i_retalla = la.Entrada && la.Entrada->EsRetall == 1 && la.Entrada->AportaElements == 0;
    if (j_aporta || i_retalla) std::swap(la, lb);
}

int FusionaEnllacosArcs(CONTEXT_TESSIM *c, uint32_t a, uint32_t b)
{
    const uint32_t na0 = c->Arc[a].NEnllacos, nb = c->Arc[b].NEnllacos;
    if (!nb) return 0;
    // Worst case: a's links are moved once to the end of the pool and all of b's are added behind
    // them.
    if (AmpliaEnllacos(c, na0 + nb)) return TESSIM_SENSE_MEMORIA;
    bool mogut = false;
    for (uint32_t i = 0; i < c->Arc[b].NEnllacos; i++) {
        bool trobat = false;
        // Only the links a had at the start are compared, so two equal links within b are both
        // appended if a had no match. The move of a's links waits for the first unmatched link and
        // is skipped if there is none.
        for (uint32_t j = 0; j < na0 && !trobat; j++)
            if (EnllacosIguals(c, a, b, j, i)) {
                IntercanviaEnllacos(c, a, b, j, i);
                trobat = true;
            }
        if (trobat) continue;
        if (!mogut) {
            // a's links go to the end of the pool, where its stretch can grow in place.
            ARC_TESSIM &fa = c->Arc[a];
            if (fa.NEnllacos) {
                const uint32_t vell = fa.Enllac, n = fa.NEnllacos, off = c->NEnllacos;
                ReservaEnllacosAtribut(c, n, c->Enllac + vell);
                fa.Enllac = off;
                AlliberaEnllacosAtribut(c, n, vell);
            } else fa.Enllac = c->NEnllacos;
            mogut = true;
        }
        const ENLLAC_ATRIBUT l = EnllacosArc(c, &c->Arc[b])[i];
        // This extends a's stretch only because that stretch is the last in the pool; nothing else
        // may reserve links during the loop.
        ReservaEnllacosAtribut(c, 1, &l);
        c->Arc[a].NEnllacos++;
    }
    return 0;
}

// Gives each vertex of a the union of its heights and those of the matching vertex of b, which is
// left unchanged. Returns 1 when the vertex counts differ and 2 when memory runs out, in both
// cases with a's heights untouched.
int FusionaValorsZArcs(CONTEXT_TESSIM *c, uint32_t a, uint32_t b, bool invertit)
{
    const uint32_t n = c->Arc[a].NVertexs;
    if (n != c->Arc[b].NVertexs) {
        ErrorInternTessimf(__LINE__);
        return 1;
    }
    const int32_t nza = c->Arc[a].NValorsZ, nzb = c->Arc[b].NValorsZ;
    if (nzb <= 0 || !n) return 0;
    std::vector<std::vector<double>> conjunts(n);
    bool aporta = false;
    size_t w = 0;
    const double *za = ValorsZArc(c, &c->Arc[a]), *zb = ValorsZArc(c, &c->Arc[b]);
    for (uint32_t s = 0; s < n; s++) {
        if (nza > 0) AfegeixAlcades(conjunts[s], za + size_t(s) * nza, nza);
        const size_t abans = conjunts[s].size();
        // A reversed duplicate is read from its other end: with 4 vertices, vertex 0 of a pairs
        // with vertex 3 of b.
        const uint32_t sb = invertit ? n - 1 - s : s;
        AfegeixAlcades(conjunts[s], zb + size_t(sb) * nzb, nzb);
        aporta = aporta || conjunts[s].size() > abans;
        w = std::max(w, conjunts[s].size());
    }
    // If b brings no new height, a keeps its stretch and its width.
    if (!aporta) return 0;
    // Every vertex gets the width of the largest set: sets of 1, 3 and 2 heights give w = 3 and 9
    // values, the short ones padded as missing. Since missing and repeated heights were dropped, w
    // can be smaller than a's old width.
    TreballTessimfArcs<double> nous(size_t(n) * w);
    if (!nous || AmpliaValorsZ(c, uint32_t(n * w))) {
        if (!nous) MostraMissatgeErrorId(264);
        return 2;
    }
    for (uint32_t s = 0; s < n; s++)
        for (size_t j = 0; j < w; j++) nous[s * w + j] = j < conjunts[s].size() ? conjunts[s][j] : VALOR_Z_NUL;
    ARC_TESSIM &fa = c->Arc[a];
    // The old offset and size are noted before the row is pointed at its new stretch, and the old
    // stretch is released last.
    const uint32_t vell = nza > 0 ? n * uint32_t(nza) : 0, off_vell = fa.ValorZ, off = c->NValorsZ;
    memcpy(c->ValorZ + off, nous.get(), size_t(n) * w * sizeof(double));
    c->NValorsZ += uint32_t(n * w);
    fa.ValorZ = off;
    fa.NValorsZ = int32_t(w);
    if (vell) AlliberaValorsZArc(c, vell, off_vell);
    return 0;
}
