// Feature geometry of the row step: a polygon's rings from its arc list, an arc, a point, a feature of an
// ASCII ".vec", read from the layer's files when a row first meets the feature and released once the rows
// have passed it. Every offset and count of a record is checked against its file before it is read.
#include "topogen/tirafila.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat/octets.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "geometry/elements_vector.h"
#include "metadata/catgoria.h"
#include "vector/lectvec.h"

namespace {

const unsigned kNoObreGeometria = 3;
const unsigned kLecturaGeometria = 101;
const unsigned kCapcaleraVecGeometria = 174;
const unsigned kNoTancatGeometria = 177;
const unsigned kFormatGeometria = 128;
const unsigned kSenseMemoriaGeometria = 264;
const unsigned kErrorInternGeometria = 486;
const unsigned kContinuaGeometria = 527;
const unsigned kCoordenadaNoFinitaGeometria = 9772;
const unsigned kNoTINGeometria = 2017;
const char kModulGeometria[] = "..\\..\\..\\..\\..\\include\\topogen\\tirafila";
// Squared snap tolerance of consecutive vertices and of a ring's ends.
const double kToleranciaGeometria2 = 1e-10;

// The size is found by seeking to the end, and the stream is put back where it stood. When the end
// cannot be told the size is 0, so the bounds tests against it refuse every record that holds
// data.
uint64_t MidaFitxerGeometria(FILE *f)
{
    const int64_t ara = _ftelli64(f);
    _fseeki64(f, 0, SEEK_END);
    const int64_t mida = _ftelli64(f);
    _fseeki64(f, ara, SEEK_SET);
    return mida < 0 ? 0 : (uint64_t)mida;
}

// The stream placed at `offset`. The records of neighbouring features follow one another in their files,
// and a seek costs a system call even within the stream's buffer: where the stream stands already, or a
// short way before the place, it is not sought but read on.
bool SituaGeometria(FILE *f, uint64_t offset)
{
    const int64_t ara = _ftelli64(f), desti = (int64_t)offset;
    if (ara == desti) return true;
    char salt[4096];
    if (ara >= 0 && desti > ara && desti - ara <= (int64_t)sizeof salt) {
        // A stream at 1000 that is wanted at 1200 reads 200 bytes into `salt` and throws them
        // away; one wanted at 900 or at 6000 is sought.
        const size_t n = (size_t)(desti - ara);
        if (fread(salt, 1, n, f) == n) return true;
        // A short read may leave the end-of-file or error flag set, so both are cleared before the
        // absolute seek decides the result.
        clearerr(f);
    }
    return _fseeki64(f, desti, SEEK_SET) == 0;
}

// A vertex is 16 bytes, two doubles, x then y. The caller must have room for `n` of them at
// `desti`, which is written only once the whole block has been read; a failure leaves it as it
// was. The product is taken in 64 bits, so a large `n` cannot wrap past the size test.
bool LlegeixVertexsGeometria(FILE *f, uint64_t mida, uint64_t offset, uint32_t n, PUNT_2D *desti)
{
    if (offset + 16ull * n > mida || !SituaGeometria(f, offset)) return false;
    std::vector<uint8_t> b((size_t)n * 16);
    if (n && fread(b.data(), 1, b.size(), f) != b.size()) return false;
    for (uint32_t i = 0; i < n; i++) desti[i] = {octets::F64(&b[(size_t)i * 16]), octets::F64(&b[(size_t)i * 16 + 8])};
    return true;
}

// The distance stays squared to match the squared tolerance, which saves a root. The points (0, 0)
// and (0.000003, 0.000004) give 2.5e-11, below 1e-10, and so count as the same place.
double Distancia2Geometria(const PUNT_2D &a, const PUNT_2D &b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// All outputs are released and reset together, so whoever holds the pointers sees an empty
// geometry and cannot free it twice. As `free` takes null, this also serves when just some of the
// allocations succeeded. `z` itself is null for callers that keep no heights.
void BuidaSortidesGeometria(PUNT_2D **v, int32_t **n, uint32_t *a, double **z)
{
    free(*v);
    free(*n);
    *v = nullptr;
    *n = nullptr;
    *a = 0;
    if (z) {
        free(*z);
        *z = nullptr;
    }
}

// Turns the vertices in place with the 2 x 2 matrix held by rows, so it must run once per load: a
// second call would turn them again. With the matrix {0, -1, 1, 0} the vertex (3, 2) becomes (-2,
// 3). An angle that is practically zero leaves the coordinates untouched, bit for bit.
void GiraVertexsGeometria(const CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e)
{
    if (std::fabs(ct->angle) <= 5.551115e-15 || !e->vertexs) return;
    uint32_t n = 0;
    for (uint32_t a = 0; a < e->n_anells; a++) n += (uint32_t)e->n_vertexs_anell[a];
    const double *r = ct->rotacio;
    for (uint32_t i = 0; i < n; i++) {
        // Both old coordinates are copied first, because each new one needs the two of them.
        const double x = e->vertexs[i].x, y = e->vertexs[i].y;
        e->vertexs[i] = {r[0] * x + r[1] * y, r[2] * x + r[3] * y};
    }
}

// The identifier of the header line at the stream's place; false when there is none.
bool IdentificadorVecGeometria(FILE *f, std::string *id, uint32_t *n)
{
    char capcalera[MAX_LINIA_CAPCALERA_VEC + 2];
    // A header that announces no vertices counts as no header, which ends the search for further
    // rings.
    if (LlegeixLiniaCapcaleraVec(capcalera, (int)sizeof capcalera, n, f) != 1 || *n == 0) return false;
    std::string t = capcalera;
    // Blanks around the text and the line end are cut off so that identifiers compare equal
    // whatever their padding; a line of blanks alone gives the empty identifier.
    const size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t\r\n");
    *id = a == std::string::npos ? "" : t.substr(a, b - a + 1);
    return true;
}

// The rings that follow a polygon of an ASCII layer under the same identifier (its holes), after the one read
// at `posicio`. 0, 1 after a message.
int AfegeixAnellsVecGeometria(FILE *f, int64_t posicio, ENTITAT_TIRAFILA *e)
{
    // The polygon's own header is read a second time, just to learn its identifier and how many
    // vertex lines to skip. If that fails, or the file ends within those lines, the feature keeps
    // the ring it has and the result is still 0.
    std::string primer, id;
    uint32_t n = 0;
    if (_fseeki64(f, posicio, SEEK_SET) != 0 || !IdentificadorVecGeometria(f, &primer, &n)) return 0;
    char linia[MAX_LINIA_VERTEX_VEC + 3];
    for (uint32_t i = 0; i < n; i++)
        if (!fgets(linia, sizeof linia, f)) return 0;
    for (;;) {
        const int64_t aqui = _ftelli64(f);
        // The walk ends at the first header with another identifier, which has by then been
        // consumed. The stream is therefore not left at the start of a record, and the next reader
        // has to seek to its own place.
        if (!IdentificadorVecGeometria(f, &id, &n) || id != primer) return 0;
        PUNT_2D *v = nullptr;
        int32_t *na = nullptr;
        uint32_t a = 0;
        // The header is already read, so its vertex count is passed as a negative position: 5
        // vertices go as -5, and the reader takes the next 5 lines from where the stream stands.
        if (LlegeixGeometriaVecTirafila(&v, &na, &a, nullptr, f, -(int64_t)n) != 0) return 1;
        (void)aqui;
        if (!v) continue;
        // The new ring goes behind the vertices of the rings already held, so their counts are
        // added up to find the place: rings of 5 and 4 put the next one at index 9.
        size_t total = 0;
        for (uint32_t k = 0; k < e->n_anells; k++) total += (size_t)e->n_vertexs_anell[k];
        PUNT_2D *nv = (PUNT_2D *)realloc(e->vertexs, (total + (size_t)na[0]) * sizeof(PUNT_2D));
        // Each block that `realloc` returns is stored at once, since the old one is gone by then.
        // If the second request fails, the feature still has its old counts over a larger vertex
        // block, which stays valid to release.
        if (nv) e->vertexs = nv;
        int32_t *nn = nv ? (int32_t *)realloc(e->n_vertexs_anell, ((size_t)e->n_anells + 1) * sizeof(int32_t)) : nullptr;
        if (nn) e->n_vertexs_anell = nn;
        if (!nv || !nn) {
            free(v);
            free(na);
            MostraMissatgeErrorId(kSenseMemoriaGeometria);
            return 1;
        }
        memcpy(e->vertexs + total, v, (size_t)na[0] * sizeof(PUNT_2D));
        e->n_vertexs_anell[e->n_anells++] = na[0];
        free(v);
        free(na);
    }
}

// A polygon's rings, with the sizes of its two files already known.
int LlegeixPoligonMidesGeometria(PUNT_2D **vertexs, int32_t **n_vertexs_anell, uint32_t *n_anells, double **z,
                                 FILE *farc, uint64_t mida_arc, const REGISTRE_ARC *arcs, uint32_t n_arcs,
                                 const REGISTRE_Z *zarcs, FILE *fpol, uint64_t mida_pol, const REGISTRE_POLIGON *poligons,
                                 uint32_t poligon, int opcions_z)
{
    *vertexs = nullptr;
    *n_vertexs_anell = nullptr;
    *n_anells = 0;
    if (z) *z = nullptr;
    const REGISTRE_POLIGON &p = poligons[poligon];
    // A polygon with no arcs is not an error: it succeeds with null outputs, which the callers
    // take as nothing to draw.
    if (p.N_ARCS == 0) return 0;
    // An entry of the arc list takes 5 bytes, so 3 arcs at offset 100 need a file of at least 115
    // bytes.
    if ((uint64_t)p.OffsetLlistaArcs + 5ull * p.N_ARCS > mida_pol || !SituaGeometria(fpol, p.OffsetLlistaArcs)) {
        MostraMissatgeErrorId(kLecturaGeometria);
        return 1;
    }
    std::vector<uint8_t> llista((size_t)p.N_ARCS * 5);
    if (fread(llista.data(), 1, llista.size(), fpol) != llista.size()) {
        MostraMissatgeErrorId(kLecturaGeometria);
        return 1;
    }
    // The vertex total and the ring count, every arc checked against the arc file.
    uint64_t total = 0;
    uint32_t anells = 0;
    for (uint32_t k = 0; k < p.N_ARCS; k++) {
        ENTRADA_LLISTA_ARCS e;
        DescodificaEntradaLlistaArcs(&e, &llista[(size_t)k * 5]);
        if (e.arc >= n_arcs || arcs[e.arc].N_VERTEXS == 0 ||
            (uint64_t)arcs[e.arc].OffsetPrimerVertex + 16ull * arcs[e.arc].N_VERTEXS > mida_arc) {
            MostraMissatgeErrorId(kLecturaGeometria);
            return 1;
        }
        // The vertex shared by two consecutive arcs is counted once, by dropping one from each arc
        // that does not close its ring. Arcs of 4 and 3 vertices, the second closing, give 3 + 3 =
        // 6.
        total += arcs[e.arc].N_VERTEXS - ((e.flags & LLISTA_ARC_TANCA_ANELL) ? 0 : 1);
        if (e.flags & LLISTA_ARC_TANCA_ANELL) anells++;
    }
    // The bound is the largest `int32_t`, the type in which the ring counts are stored below.
    if (total == 0 || total > UINT32_MAX / 2) {
        MostraMissatgeErrorId(kLecturaGeometria);
        return 1;
    }
    // An arc that does not close its ring lends its last vertex to the next arc's first: one spare place.
    PUNT_2D *v = (PUNT_2D *)malloc(((size_t)total + 1) * sizeof(PUNT_2D));
    // At least one place is asked for, because `malloc(0)` may return null and would then be taken
    // for lack of memory.
    int32_t *na = (int32_t *)malloc(((size_t)std::max<uint32_t>(anells, 1)) * sizeof(int32_t));
    double *zz = z ? (double *)malloc(((size_t)total + 1) * sizeof(double)) : nullptr;
    if (!v || !na || (z && !zz)) {
        free(v);
        free(na);
        free(zz);
        MostraMissatgeErrorId(kSenseMemoriaGeometria);
        return 1;
    }
    // `pos` is the next free vertex, `inici` the first vertex of the ring being built and `a` the
    // number of rings finished.
    uint32_t pos = 0, inici = 0, a = 0;
    std::vector<double> zarc;
    for (uint32_t k = 0; k < p.N_ARCS; k++) {
        ENTRADA_LLISTA_ARCS e;
        DescodificaEntradaLlistaArcs(&e, &llista[(size_t)k * 5]);
        const REGISTRE_ARC &ra = arcs[e.arc];
        const uint32_t n = ra.N_VERTEXS;
        // Guards the buffer of total + 1 places before an arc is written whole, its shared last
        // vertex included.
        if ((uint64_t)pos + n > total + 1) {
            BuidaSortidesGeometria(&v, &na, &a, &zz);
            MostraMissatgeErrorId(kErrorInternGeometria, (long)__LINE__, kModulGeometria);
            return 1;
        }
        if (!LlegeixVertexsGeometria(farc, mida_arc, ra.OffsetPrimerVertex, n, v + pos)) {
            BuidaSortidesGeometria(&v, &na, &a, &zz);
            MostraMissatgeErrorId(kLecturaGeometria);
            return 1;
        }
        if (zz) {
            // Heights start as the no-value mark, so an arc keeps that mark throughout when the
            // layer has no table of heights.
            zarc.assign(n, Z_SENSE_VALOR_TIRAFILA);
            if (zarcs && LlegeixZVertexs(zarc.data(), farc, n, &zarcs[e.arc], opcions_z) != 0) {
                BuidaSortidesGeometria(&v, &na, &a, &zz);
                return 1;
            }
            std::copy(zarc.begin(), zarc.end(), zz + pos);
        }
        // The arc is turned round before the next one is joined, so that its last vertex is the
        // shared one. Heights are reversed along with the vertices, or each would end up at the
        // wrong vertex.
        if (e.flags & LLISTA_ARC_INVERTIT) {
            std::reverse(v + pos, v + pos + n);
            if (zz) std::reverse(zz + pos, zz + pos + n);
        }
        pos += n;
        if (e.flags & LLISTA_ARC_TANCA_ANELL) {
            if (a >= anells) {
                BuidaSortidesGeometria(&v, &na, &a, &zz);
                MostraMissatgeErrorId(kErrorInternGeometria, (long)__LINE__, kModulGeometria);
                return 1;
            }
            // The ring's count is whatever was written since `inici`; the next ring starts right
            // behind it.
            na[a++] = (int32_t)(pos - inici);
            inici = pos;
        } else {
            // Stepping back lets the next arc's first vertex overwrite the shared one. With arcs
            // of 4 and 3 vertices `pos` goes 4, back to 3, then 6, in agreement with the total
            // computed above.
            pos--;
        }
    }
    *vertexs = v;
    *n_vertexs_anell = na;
    *n_anells = a;
    // The outputs are filled only after everything has succeeded. From here the blocks belong to
    // the caller, who releases them with `free`.
    if (z) *z = zz;
    return 0;
}

// An arc, with the size of its file already known.
int LlegeixArcMidaGeometria(PUNT_2D **vertexs, int32_t **n_vertexs_anell, uint32_t *n_anells, double **z, FILE *farc,
                            uint64_t mida, const REGISTRE_ARC *arcs, const REGISTRE_Z *zarcs, uint32_t arc, int opcions_z)
{
    *vertexs = nullptr;
    *n_vertexs_anell = nullptr;
    *n_anells = 0;
    if (z) *z = nullptr;
    // `arc` is used as an index without a test, so the caller must have compared it with the
    // number of arcs.
    const REGISTRE_ARC &ra = arcs[arc];
    const uint32_t n = ra.N_VERTEXS;
    // An arc without vertices succeeds with null outputs, as a polygon without arcs does.
    if (n == 0) return 0;
    if ((uint64_t)ra.OffsetPrimerVertex + 16ull * n > mida) {
        MostraMissatgeErrorId(kLecturaGeometria);
        return 1;
    }
    PUNT_2D *v = (PUNT_2D *)malloc((size_t)n * sizeof(PUNT_2D));
    int32_t *na = (int32_t *)malloc(sizeof(int32_t));
    double *zz = z ? (double *)malloc((size_t)n * sizeof(double)) : nullptr;
    uint32_t a = 0;
    if (!v || !na || (z && !zz)) {
        BuidaSortidesGeometria(&v, &na, &a, &zz);
        MostraMissatgeErrorId(kSenseMemoriaGeometria);
        return 1;
    }
    if (!LlegeixVertexsGeometria(farc, mida, ra.OffsetPrimerVertex, n, v)) {
        BuidaSortidesGeometria(&v, &na, &a, &zz);
        MostraMissatgeErrorId(kLecturaGeometria);
        return 1;
    }
    if (zz) {
        for (uint32_t i = 0; i < n; i++) zz[i] = Z_SENSE_VALOR_TIRAFILA;
        if (zarcs && LlegeixZVertexs(zz, farc, n, &zarcs[arc], opcions_z) != 0) {
            BuidaSortidesGeometria(&v, &na, &a, &zz);
            return 1;
        }
    }
    // An arc is handed over as a single ring, open or not, so that the code that walks polygons by
    // rings can walk it too.
    na[0] = (int32_t)n;
    *vertexs = v;
    *n_vertexs_anell = na;
    *n_anells = 1;
    if (z) *z = zz;
    return 0;
}

}  // namespace

// Measures both files on every call. The loading of a row's features calls the inner function
// instead, with the sizes it kept when it opened the streams.
int LlegeixGeometriaPoligonTirafila(PUNT_2D **vertexs, int32_t **n_vertexs_anell, uint32_t *n_anells, double **z,
                                    FILE *farc, const REGISTRE_ARC *arcs, uint32_t n_arcs, const REGISTRE_Z *zarcs,
                                    FILE *fpol, const REGISTRE_POLIGON *poligons, uint32_t poligon, int opcions_z)
{
    return LlegeixPoligonMidesGeometria(vertexs, n_vertexs_anell, n_anells, z, farc, MidaFitxerGeometria(farc), arcs,
                                        n_arcs, zarcs, fpol, MidaFitxerGeometria(fpol), poligons, poligon, opcions_z);
}

int LlegeixGeometriaArcTirafila(PUNT_2D **vertexs, int32_t **n_vertexs_anell, uint32_t *n_anells, double **z,
                                FILE *farc, const REGISTRE_ARC *arcs, const REGISTRE_Z *zarcs, uint32_t arc,
                                int opcions_z)
{
    return LlegeixArcMidaGeometria(vertexs, n_vertexs_anell, n_anells, z, farc, MidaFitxerGeometria(farc), arcs, zarcs,
                                   arc, opcions_z);
}

// A point is one ring of one vertex, the same shape as the other geometries.
int CreaGeometriaPuntTirafila(PUNT_2D **vertexs, int32_t **n_vertexs_anell, uint32_t *n_anells, double x, double y)
{
    *vertexs = (PUNT_2D *)malloc(sizeof(PUNT_2D));
    *n_vertexs_anell = (int32_t *)malloc(sizeof(int32_t));
    *n_anells = 0;
    // Both allocations are tested together; the one that succeeded is released by the common
    // clean-up.
    if (!*vertexs || !*n_vertexs_anell) {
        BuidaSortidesGeometria(vertexs, n_vertexs_anell, n_anells, nullptr);
        MostraMissatgeErrorId(kSenseMemoriaGeometria);
        return 1;
    }
    (*vertexs)[0] = {x, y};
    (*n_vertexs_anell)[0] = 1;
    *n_anells = 1;
    return 0;
}

int LlegeixGeometriaVecTirafila(PUNT_2D **vertexs, int32_t **n_vertexs_anell, uint32_t *n_anells, double **z,
                                FILE *f, int64_t posicio)
{
    *vertexs = nullptr;
    *n_vertexs_anell = nullptr;
    *n_anells = 0;
    if (z) *z = nullptr;
    uint32_t n = 0;
    // A negative position means that the header has been consumed: its absolute value is the
    // vertex count and the stream already stands at the first vertex line. Otherwise it is the
    // byte offset of the header.
    if (posicio < 0) {
        n = (uint32_t)std::min<int64_t>(-posicio, UINT32_MAX);
    } else {
        if (_fseeki64(f, posicio, SEEK_SET) != 0) return 0;
        char capcalera[MAX_LINIA_CAPCALERA_VEC + 2];
        if (LlegeixLiniaCapcaleraVec(capcalera, (int)sizeof capcalera, &n, f) != 1) {
            MostraMissatgeErrorId(kCapcaleraVecGeometria);
            return 1;
        }
        if (n == 0) return 1;
    }
    std::vector<PUNT_2D> v;
    char linia[MAX_LINIA_VERTEX_VEC + 3];
    for (uint32_t i = 0; i < n; i++) {
        double x, y;
        if (!fgets(linia, sizeof linia, f) || LlegeixVertexVec(linia, &x, &y, nullptr) != 1) {
            MostraMissatgeErrorId(kLecturaGeometria);
            return 1;
        }
        const PUNT_2D p = {x, y};
        // A vertex less than 0.00001 from the last one kept is dropped, so no near-zero edges
        // arise between inner vertices. For the last vertex, take (0, 0), (1, 0) and (1,
        // 0.000001): the third lies next to the second but far from the first, so it replaces the
        // second and two vertices remain.
        if (i + 1 < n) {
            if (v.empty() || Distancia2Geometria(v.back(), p) >= kToleranciaGeometria2) v.push_back(p);
            continue;
        }
        // The last vertex is always kept: next to the one kept before, it takes that one's place, unless that
        // one is the first or the vertex before it is next to the last one as well.
        if (v.size() >= 2 && Distancia2Geometria(v.back(), p) < kToleranciaGeometria2 &&
            Distancia2Geometria(v[v.size() - 2], p) >= kToleranciaGeometria2)
            v.back() = p;
        else
            v.push_back(p);
    }
    if (v.empty()) return 0;
    *vertexs = (PUNT_2D *)malloc(v.size() * sizeof(PUNT_2D));
    *n_vertexs_anell = (int32_t *)malloc(sizeof(int32_t));
    if (!*vertexs || !*n_vertexs_anell) {
        BuidaSortidesGeometria(vertexs, n_vertexs_anell, n_anells, nullptr);
        MostraMissatgeErrorId(kSenseMemoriaGeometria);
        return 1;
    }
    memcpy(*vertexs, v.data(), v.size() * sizeof(PUNT_2D));
    (*n_vertexs_anell)[0] = (int32_t)v.size();
    *n_anells = 1;
    return 0;
}

// Returns 1 at the first ring that is empty or whose ends lie apart by the snap tolerance or more,
// and 0 when there is none. With rings of 5 and 4 vertices it compares vertex 0 with 4, then 5
// with 8. A ring of one vertex passes, being compared with itself.
int ComprovaAnellsTancatsTirafila(const PUNT_2D *vertexs, const int32_t *n_vertexs_anell, uint32_t n_anells)
{
    size_t k = 0;
    for (uint32_t a = 0; a < n_anells; a++) {
        const int32_t n = n_vertexs_anell[a];
        if (n <= 0) return 1;
        if (Distancia2Geometria(vertexs[k], vertexs[k + (size_t)n - 1]) >= kToleranciaGeometria2) return 1;
        k += (size_t)n;
    }
    return 0;
}

// Reads the geometry by layer type, turns it into the grid's frame, and then checks it and
// prepares what the mode needs. A result of 0 does not mean that there is something to draw: the
// feature may have no vertices, or may have been withdrawn, which shows in its `posicio`.
int CarregaGeometriaEntitatTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e)
{
    // The triangle mode needs heights even when the flag does not ask for them.
    const bool z = (ct->flags & TIRAFILA_VALORS_Z) != 0 || ct->mode == MODE_TIRAFILA_TRIANGLES;
    const ESTRUCTURA_TOPOLOGICA &t = ct->topologia;
    const std::string nom = std::string(ct->nom_base) + ct->extensio;
    // The row's streams: opened by the first feature the row loads, closed by the row step.
    auto Flux = [ct](int k, const std::string &n) {
        // A slot is opened once and then reused, so the name matters only on the first call. The
        // size is measured at that moment and serves the bounds checks of the features that
        // follow.
        if (!ct->fluxos_fila[k]) {
            ct->fluxos_fila[k] = ObreFitxer(n.c_str(), "rb");
            if (!ct->fluxos_fila[k]) MostraMissatgeErrorId(kNoObreGeometria, n.c_str());
            else ct->mides_fluxos_fila[k] = MidaFitxerGeometria(ct->fluxos_fila[k]);
        }
        return ct->fluxos_fila[k];
    };
    int r = 0;
    // In polygon, arc and type 3 point layers this is an index into the layer's tables; in the
    // ASCII layers it is the byte offset of the feature's header.
    const uint32_t u = e->posicio;
    switch (ct->tipus_capa) {
    case 0: {
        FILE *farc = Flux(0, std::string(ct->nom_arcs) + ".arc");
        FILE *fpol = farc ? Flux(1, nom) : nullptr;
        if (!farc || !fpol) r = 1;
        else if (u >= t.NPoligons) r = 1;
        else r = LlegeixPoligonMidesGeometria(&e->vertexs, &e->n_vertexs_anell, &e->n_anells, z ? &e->z : nullptr, farc,
                                              ct->mides_fluxos_fila[0], t.Arcs, t.NArcs, t.ZArcs, fpol,
                                              ct->mides_fluxos_fila[1], t.Poligons, u, ct->opcions_z);
        // A triangle must be one ring of 4 vertices: three corners and the place for the repeated
        // first one.
        if (!r && ct->mode == MODE_TIRAFILA_TRIANGLES && e->vertexs && (e->n_anells != 1 || e->n_vertexs_anell[0] != 4)) {
            MostraMissatgeErrorId(kNoTINGeometria);
            r = 1;
        }
        break;
    }
    case 1: {
        FILE *farc = Flux(0, nom);
        if (!farc || u >= t.NArcs) r = 1;
        else r = LlegeixArcMidaGeometria(&e->vertexs, &e->n_vertexs_anell, &e->n_anells, z ? &e->z : nullptr, farc,
                                         ct->mides_fluxos_fila[0], t.Arcs, t.ZArcs, u, ct->opcions_z);
        break;
    }
    case 2:
    case 3: {
        // The point is taken from the upper corner of its envelope, less the point size: a maximum
        // of 105 with size 5 gives 100. A negligible size counts as zero.
        const double m = std::fabs(ct->mida_punt) > 2.9802322e-6 ? ct->mida_punt : 0;
        r = CreaGeometriaPuntTirafila(&e->vertexs, &e->n_vertexs_anell, &e->n_anells, e->env.MaxX - m, e->env.MaxY - m);
        if (!r && z && ct->tipus_capa == 3 && ct->z_punts) {
            FILE *f = Flux(1, nom);
            if (!f) r = 1;
            else {
                e->z = (double *)malloc(sizeof(double));
                if (!e->z) {
                    MostraMissatgeErrorId(kSenseMemoriaGeometria);
                    r = 1;
                } else {
                    e->z[0] = ct->z_punts[u].nValors ? DonaValorZElement(f, &ct->z_punts[u], ct->opcions_z)
                                                     : Z_SENSE_VALOR_TIRAFILA;
                }
            }
        }
        break;
    }
    default: {
        FILE *f = Flux(0, std::string(ct->nom_base) + ".vec");
        r = f ? LlegeixGeometriaVecTirafila(&e->vertexs, &e->n_vertexs_anell, &e->n_anells, nullptr, f, (int64_t)u) : 1;
        // Only ASCII layers of type 4 gather further rings, and only after the first was read
        // without error.
        if (!r && ct->tipus_capa == 4) r = AfegeixAnellsVecGeometria(f, (int64_t)u, e);
        break;
    }
    }
    // Releases whatever part was loaded before the failure, such as a first ring whose holes could
    // not be read.
    if (r) {
        AlliberaGeometriaEntitatTirafila(e);
        return 1;
    }
    // Turning comes before the test for finite numbers, so a coordinate that overflows in the
    // product is caught as well.
    GiraVertexsGeometria(ct, e);
    if (!e->vertexs) return 0;
    // A vertex that is not a finite number has no cell: the feature is left out, and the run goes on.
    size_t n_vertexs = 0;
    // Ring counts are signed; a negative one is taken as zero so that it cannot turn into a huge
    // unsigned total.
    for (uint32_t a = 0; a < e->n_anells; a++) n_vertexs += (size_t)std::max(e->n_vertexs_anell[a], 0);
    for (size_t i = 0; i < n_vertexs; i++)
        if (!std::isfinite(e->vertexs[i].x) || !std::isfinite(e->vertexs[i].y)) {
            MostraMissatgeErrorId(kCoordenadaNoFinitaGeometria,
                                  (unsigned long)(ct->tipus_capa <= 3 ? u : (uint32_t)(e - ct->entitats)), nom.c_str());
            AlliberaGeometriaEntitatTirafila(e);
            // The mark is what makes later rows pass over this feature instead of loading it
            // again.
            e->posicio = ENTITAT_RETIRADA_TIRAFILA;
            return 0;
        }
    // The per-vertex values are created only if the feature does not have them yet, so an existing
    // set is not replaced.
    if (ct->mode == MODE_TIRAFILA_VALOR_VERTEXS && !e->acumulador && CreaValorsVertexsTirafila(e)) return 1;
    if ((ct->mode == MODE_TIRAFILA_ZONAL_POLIGONS || ct->mode == MODE_TIRAFILA_ZONAL_ARCS) && CreaAcumuladorZonalTirafila(ct, e))
        return 1;
    if ((ct->mode == MODE_TIRAFILA_POLIGONS || ct->mode == MODE_TIRAFILA_POLIGONS_VORES) &&
        ComprovaAnellsTancatsTirafila(e->vertexs, e->n_vertexs_anell, e->n_anells)) {
        // An open polygon is refused and the run goes on.
        std::string text = FormataMissatge(kNoTancatGeometria, (unsigned long)(ct->tipus_capa <= 3 ? u : (uint32_t)(e - ct->entitats))) +
                           "\n" + FormataMissatge(kFormatGeometria, nom.c_str());
        // Only the ASCII layers have a byte offset to show, which leads to the record in the text;
        // the others show the coordinates of the first ring's ends.
        if (ct->tipus_capa <= 3) {
            const PUNT_2D &p0 = e->vertexs[0], &pn = e->vertexs[e->n_vertexs_anell[0] - 1];
            text += FormataText("\ncood[0  ]: %25.15f,%25.15f\ncood[n-1]: %25.15f,%25.15f", p0.x, p0.y, pn.x, pn.y);
        } else {
            text += FormataText("\noffset: %ld", (long)u);
        }
        text += "\n" + FormataMissatge(kContinuaGeometria);
        MostraMissatgeError(text.c_str());
        AlliberaGeometriaEntitatTirafila(e);
        e->posicio = ENTITAT_RETIRADA_TIRAFILA;
        ct->n_no_tancats++;
    }
    return 0;
}
