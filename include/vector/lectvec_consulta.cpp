// Whole-file questions of an ASCII vector file (decimals, identifiers, ranges, vertices, counts, mean and
// centre) and the in-memory index of a point file.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "general/winsis.h"
#include "geometry/env.h"
#include "metadata/docdvc.h"
#include "vector/lectvec.h"
#include "vector/lectvec_comu.h"

using lectvec::LlegeixLinia;

namespace {

// Heap texts in a heap array, released on every path that does not hand them over.
struct LlistaTextos {
    std::vector<char *> t;
    ~LlistaTextos()
    {
        for (char *s : t) free(s);
    }
    // The texts as a heap array of exactly their count; false when out of memory (nothing handed over).
    bool Lliura(char ***out)
    {
        // Room for one pointer even when the list is empty: malloc(0) may return null, which would
        // pass for lack of memory.
        char **a = (char **)malloc((t.empty() ? 1 : t.size()) * sizeof(char *));
        if (!a) return false;
        std::copy(t.begin(), t.end(), a);
        // Emptied so that the destructor does not free the texts that now belong to the caller.
        // Callers must therefore take the size before calling.
        t.clear();
        *out = a;
        return true;
    }
};

bool Afegeix(LlistaTextos &l, const char *text)
{
    // Copied because callers pass their line buffer, which the next read overwrites.
    char *c = strdup(text);
    if (!c) return false;
    l.t.push_back(c);
    return true;
}

// Reads past n vertex lines; false when one is missing.
bool SaltaVertexs(FILE *f, uint32_t n)
{
    // The lines are not parsed, so a malformed vertex passes unnoticed here; what matters is that
    // the stream ends up at the next header.
    char b[MAX_LINIA_SCAN_VEC + 2];
    for (uint32_t k = 0; k < n; k++)
        if (!LlegeixLinia(f, b, sizeof b)) return false;
    return true;
}

// Closes the file on every return of the functions that open it themselves. Those that receive a
// FILE leave it open for their caller.
struct TancaFitxer {
    FILE *f;
    ~TancaFitxer()
    {
        if (f) fclose(f);
    }
};

} // namespace

// Judges by the first vertex alone and takes the larger of its two coordinates; -1 means there was
// none to look at. The stream is rewound first and is left after that vertex.
int DonaDecimalsFitxerVec(FILE *f)
{
    if (!f || fseek(f, 0, SEEK_SET) != 0) return -1;
    char b[MAX_LINIA_CAPCALERA_VEC + 2];
    if (!LlegeixLinia(f, b, sizeof b) || LlegeixCapcaleraElementVec(b, false) == 0) return -1;
    if (!LlegeixLinia(f, b, MAX_LINIA_VERTEX_VEC + 2)) return -1;
    char x[MAX_LINIA_VERTEX_VEC + 3], y[MAX_LINIA_VERTEX_VEC + 3];
    // The width leaves room for the NUL in arrays of 162, and the line itself has at most 160
    // characters.
    if (sscanf(b, "%161s %161s", x, y) != 2) return -1;
    return std::max(DonaNombreDecimals(x), DonaNombreDecimals(y));
}

// A file with no feature is a success with a null list and a count of 0, so the result alone does
// not promise a list. The stream is rewound first, whatever its position.
int LlistaIdentificadorsVec(FILE *f, char ***list, uint32_t *count)
{
    if (list) *list = nullptr;
    if (count) *count = 0;
    if (!f || !list || !count || fseek(f, 0, SEEK_SET) != 0) return 0;
    LlistaTextos l;
    char b[MAX_LINIA_CAPCALERA_VEC + 2];
    for (;;) {
        if (!LlegeixLinia(f, b, sizeof b)) return MostraMissatgeErrorId(19), 0;
        // The cut turns b into the identifier, which is what gets stored. A refused count also
        // gives 0 and ends the list like the end line.
        uint32_t n = LlegeixCapcaleraElementVec(b, true);
        if (n == 0) break;
        if (!Afegeix(l, b)) return MostraMissatgeErrorId(264), 0;
        if (!SaltaVertexs(f, n)) return MostraMissatgeErrorId(19), 0;
    }
    if (l.t.empty()) return 1;
    // Taken now because Lliura empties the vector.
    uint32_t n = (uint32_t)l.t.size();
    if (!l.Lliura(list)) return MostraMissatgeErrorId(264), 0;
    *count = n;
    // Both are passed by address, so the caller receives the list and count as they stand after
    // sorting and removing repeats.
    return OrdenaIEliminaRepetitsCadenes(list, count);
}

int LlistaIdentificadorsFitxerVec(const char *path, char ***list, uint32_t *count)
{
    // Cleared before the file is opened, so a failure to open leaves a null list and a count of 0
    // rather than old values.
    if (list) *list = nullptr;
    if (count) *count = 0;
    FILE *f = path ? ObreFitxer(path, "rb") : nullptr;
    if (!f) return MostraMissatgeErrorId(3, path ? path : ""), 0;
    int r = LlistaIdentificadorsVec(f, list, count);
    fclose(f);
    return r;
}

int DonaAmbitVec(FILE *f, double *min_x, double *max_x, double *min_y, double *max_y, double *min_z, double *max_z)
{
    // Minimums start at VALOR_INDEFINIT and maximums at its negative. A file with no feature
    // returns 0 with these still in place, so callers have to recognise them.
    for (double *m : {min_x, min_y, min_z})
        if (m) *m = VALOR_INDEFINIT;
    for (double *m : {max_x, max_y, max_z})
        if (m) *m = -VALOR_INDEFINIT;
    if (!f || fseek(f, 0, SEEK_SET) != 0) return 1;
    // Two separate tests, not an else: the first vertex has to set both the minimum and the
    // maximum.
    auto amplia = [](double v, double *mn, double *mx) {
        if (mn && v < *mn) *mn = v;
        if (mx && v > *mx) *mx = v;
    };
    char b[MAX_LINIA_CAPCALERA_VEC + 2];
    for (;;) {
        if (!LlegeixLinia(f, b, sizeof b)) return 1;
        uint32_t n = LlegeixCapcaleraElementVec(b, false);
        if (n == 0) return 0;
        bool z3 = false;
        for (uint32_t k = 0; k < n; k++) {
            if (!LlegeixLinia(f, b, MAX_LINIA_VERTEX_VEC + 2)) return 1;
            double x, y, z;
            // The first vertex decides for its whole feature, so features with and without Z may
            // share a file. If it has a Z, a later line of the feature without one is a failure;
            // if not, later third values are ignored.
            if (k == 0) z3 = LlegeixVertexVec(b, &x, &y, &z) == 1;
            if (!LlegeixVertexVec(b, &x, &y, z3 ? &z : nullptr)) return 1;
            amplia(x, min_x, max_x);
            amplia(y, min_y, max_y);
            // NODATA is read as exactly Z_SENSE_VALOR_VEC, so an equality test is enough. Letting
            // it in would pull the minimum down to -1e300.
            if (z3 && z != Z_SENSE_VALOR_VEC) amplia(z, min_z, max_z);
        }
    }
}

int DonaRangZVec(FILE *f, double *min_z, double *max_z)
{
    // For a layer without Z the result is still 0, and both limits keep the starting values set by
    // DonaAmbitVec.
    return DonaAmbitVec(f, nullptr, nullptr, nullptr, nullptr, min_z, max_z);
}

// Reads everything into vectors first and copies at the end, so that each early return frees what
// was gathered and the outputs keep their cleared values. The caller releases the array, and with
// headers requested their array and each text, with free.
PUNT_2D *LlegeixVertexsFitxerVec(const char *path, int64_t *n_vertexs, int32_t *n_headers, char ***headers)
{
    if (n_vertexs) *n_vertexs = 0;
    if (n_headers) *n_headers = 0;
    if (headers) *headers = nullptr;
    FILE *f = path ? ObreFitxer(path, "rb") : nullptr;
    if (!f) return MostraMissatgeErrorId(3, path ? path : ""), nullptr;
    TancaFitxer tanca{f};
    std::vector<PUNT_2D> v;
    LlistaTextos l;
    char b[MAX_LINIA_SCAN_VEC + 2];
    bool amb_textos = n_headers && headers;
    for (;;) {
        if (!LlegeixLinia(f, b, sizeof b)) return MostraMissatgeErrorId(62), nullptr;
        // With headers requested the tolerant parser is used, which cuts b to the identifier;
        // without them the strict one leaves the line whole and shows a message for a bad count.
        uint32_t n = amb_textos ? LlegeixCapcaleraElementVecTolerant(b) : LlegeixCapcaleraElementVec(b, false);
        if (n == 0) break;
        if (amb_textos && !Afegeix(l, b)) return MostraMissatgeErrorId(264), nullptr;
        // The vertices held grow with the lines read, never ahead of them on the header's word.
        for (uint32_t k = 0; k < n; k++) {
            PUNT_2D p;
            if (!LlegeixLinia(f, b, sizeof b) || !LlegeixVertexVec(b, &p.x, &p.y, nullptr))
                return MostraMissatgeErrorId(62), nullptr;
            try {
                v.push_back(p);
            } catch (const std::bad_alloc &) {
                return MostraMissatgeErrorId(264), nullptr;
            }
        }
    }
    // Each feature accepted brings at least one vertex, so an empty vector means the first header
    // was the end line or unusable.
    if (v.empty()) {
        if (n_vertexs) *n_vertexs = -1;
        return nullptr;
    }
    PUNT_2D *r = (PUNT_2D *)malloc(v.size() * sizeof(PUNT_2D));
    if (!r) return MostraMissatgeErrorId(264), nullptr;
    std::copy(v.begin(), v.end(), r);
    if (amb_textos) {
        int32_t nh = (int32_t)std::min<size_t>(l.t.size(), INT32_MAX);
        // The last step that can fail, so the texts pass to the caller when nothing remains to go
        // wrong. If it fails the vertex copy is freed here, while the texts are still released by
        // l.
        if (!l.Lliura(headers)) return free(r), MostraMissatgeErrorId(264), nullptr;
        *n_headers = nh;
    }
    if (n_vertexs) *n_vertexs = (int64_t)v.size();
    return r;
}

// The totals are written at the end, so a failure leaves them at 0. Vertex lines are counted by
// the headers' word and passed over, not parsed.
bool CompteVertexsFitxerVec(const char *path, uint32_t *n_vertexs, uint32_t *n_features, uint8_t *longest_id)
{
    if (n_vertexs) *n_vertexs = 0;
    if (n_features) *n_features = 0;
    if (longest_id) *longest_id = 0;
    FILE *f = path ? ObreFitxer(path, "rb") : nullptr;
    if (!f) return MostraMissatgeErrorId(3, path ? path : ""), false;
    TancaFitxer tanca{f};
    uint64_t total = 0;
    uint32_t elements = 0;
    size_t llarg = 0;
    char b[MAX_LINIA_SCAN_VEC + 2];
    for (;;) {
        if (!LlegeixLinia(f, b, sizeof b)) {
            MostraMissatgeErrorId(62);
            if (n_vertexs) *n_vertexs = 0;
            return false;
        }
        // Asking for n_features also selects the tolerant parser, whose cut makes the strlen below
        // the length of the identifier. Without n_features the longest identifier is not measured
        // and stays 0.
        uint32_t n = n_features ? LlegeixCapcaleraElementVecTolerant(b) : LlegeixCapcaleraElementVec(b, false);
        if (n == 0) break;
        if (n_features) {
            elements++;
            llarg = std::max(llarg, strlen(b));
        }
        total += n;
        if (!SaltaVertexs(f, n)) {
            MostraMissatgeErrorId(62);
            return false;
        }
    }
    // The sum is kept in 64 bits and limited to the largest 32-bit value instead of wrapping.
    if (n_vertexs) *n_vertexs = (uint32_t)std::min<uint64_t>(total, UINT32_MAX);
    if (n_features) *n_features = elements;
    // One byte holds the length, so an identifier of 300 characters is given as 255.
    if (longest_id) *longest_id = (uint8_t)std::min<size_t>(llarg, 255);
    return true;
}

namespace {

// Calls the function on every vertex of the file; 0 done, 1 after the message of the failure (148 for a
// header at the end of the stream, 62 for a missing vertex line).
template <class F> int RecorreVertexsVec(const char *path, F fes)
{
    FILE *f = path ? ObreFitxer(path, "rb") : nullptr;
    if (!f) return MostraMissatgeErrorId(3, path ? path : ""), 1;
    TancaFitxer tanca{f};
    char b[MAX_LINIA_SCAN_VEC + 2];
    for (;;) {
        // Reading a last line that has no line end sets feof, so the end line "0 0" must be
        // followed by a line break to be accepted here; DonaAmbitVec takes it either way.
        if (!LlegeixLinia(f, b, sizeof b) || feof(f)) return MostraMissatgeErrorId(148), 1;
        uint32_t n = LlegeixCapcaleraElementVec(b, false);
        if (n == 0) return 0;
        for (uint32_t k = 0; k < n; k++) {
            PUNT_2D p;
            if (!LlegeixLinia(f, b, sizeof b) || !LlegeixVertexVec(b, &p.x, &p.y, nullptr))
                return MostraMissatgeErrorId(62), 1;
            fes(p);
        }
    }
}

} // namespace

// Every vertex line weighs the same, so the repeated first vertex of a closed polygon counts
// twice. For (0,0), (4,0) and (2,6) the mean is (2,2).
int DonaMitjanaVertexsVec(const char *path, PUNT_2D *mean)
{
    double sx = 0, sy = 0;
    uint64_t n = 0;
    if (RecorreVertexsVec(path, [&](const PUNT_2D &p) {
            sx += p.x;
            sy += p.y;
            n++;
        }))
        return 1;
    // A file with no feature is read without failure, so this case must be caught here, before the
    // division; no message is shown for it.
    if (n == 0) return 1;
    if (mean) *mean = {sx / (double)n, sy / (double)n};
    return 0;
}

// With an envelope given the file is not opened and path is not used. The centre is that of the
// extent, not of the vertices: (0,0), (4,0) and (2,6) give (2,3).
int DonaCentreAmbitVec(const char *path, PUNT_2D *centre, const ENVOLUPANT *envelope)
{
    ENVOLUPANT e;
    if (envelope)
        e = *envelope;
    else {
        e = {VALOR_INDEFINIT, -VALOR_INDEFINIT, VALOR_INDEFINIT, -VALOR_INDEFINIT};
        uint64_t n = 0;
        // Each coordinate may move its minimum and its maximum at once (a falling run moves both).
        if (RecorreVertexsVec(path, [&](const PUNT_2D &p) {
                AmpliaEnvolupantAmbPunt(&p, &e);
                n++;
            }))
            return 1;
        if (n == 0) return 1;
    }
    if (centre) *centre = {e.MinX + (e.MaxX - e.MinX) / 2, e.MinY + (e.MaxY - e.MinY) / 2};
    return 0;
}

// Takes an index that is built, half built or all zeros, since free accepts null, and leaves it
// zeroed so that a second call does nothing. The identifiers are not freed singly: ids and
// ids_ordenats point into bloc.
void AlliberaIndexPuntsVec(INDEX_PUNTS_VEC *index)
{
    if (!index) return;
    free(index->punts);
    free(index->ids);
    free(index->ids_ordenats);
    free(index->bloc);
    memset(index, 0, sizeof *index);
}

int ConstrueixIndexPuntsVec(INDEX_PUNTS_VEC *index, const char *path)
{
    if (!index) return 1;
    // The old contents are overwritten, not freed, so an index already built must go through
    // AlliberaIndexPuntsVec first. After a failure the index is left zeroed.
    memset(index, 0, sizeof *index);
    std::vector<PUNT_3D> punts;
    std::vector<int32_t> desplacaments; // into the text block, turned into pointers once it stops moving
    std::string bloc;
    try {
        punts.reserve(128);
        desplacaments.reserve(128);
        bloc.reserve(3200);
    } catch (const std::bad_alloc &) {
        return MostraMissatgeErrorId(264), 1;
    }
    // Asked before the file is opened here, as EsVector3D opens and closes it on its own, and
    // without messages, so a missing file is reported once, below. The first point's answer holds
    // for the file: if it has a Z, all the others need one.
    bool z3 = path && EsVector3D(path, false) == 1;
    FILE *f = path ? ObreFitxer(path, "rb") : nullptr;
    if (!f) return MostraMissatgeErrorId(3, path ? path : ""), 1;
    {
        TancaFitxer tanca{f};
        char b[MAX_LINIA_CAPCALERA_VEC + 2];
        unsigned long linia = 0;
        for (;;) {
            linia++;
            if (!LlegeixLinia(f, b, sizeof b)) {
                MostraMissatgeError(FormataText(lectvec::MissatgeVec(174).c_str(), linia).c_str());
                return 1;
            }
            uint32_t n = LlegeixCapcaleraElementVec(b, true);
            if (n == 0) break;
            // The index pairs identifier i with point i, which works when each feature has a
            // single vertex.
            if (n != 1) {
                std::string format = lectvec::MissatgeVec(180);
                MostraMissatgeError(FormataText(format.c_str(), path, linia).c_str());
                return 1;
            }
            const char *id = b;
            while (*id == ' ' || *id == '\t') id++;
            // Offsets into the text are kept as int32_t, so the block may not outgrow that type.
            if (bloc.size() + strlen(id) + 1 > (size_t)INT32_MAX) return MostraMissatgeErrorId(264), 1;
            PUNT_3D p{0, 0, 0};
            linia++;
            // A buffer of its own, because id still points into b and is stored after the vertex
            // has been read.
            char v[MAX_LINIA_VERTEX_VEC + 2];
            if (!LlegeixLinia(f, v, sizeof v) || !LlegeixVertexVec(v, &p.x, &p.y, z3 ? &p.z : nullptr)) {
                MostraMissatgeError(FormataText(stb(0, 576, IDIOMA_ACTUAL), linia).c_str());
                return 1;
            }
            try {
                // The offset is the size before the text is added: "A1" and "B22" get offsets 0
                // and 3, and the block ends with 7 bytes, NULs included.
                desplacaments.push_back((int32_t)bloc.size());
                bloc.append(id);
                bloc.push_back('\0');
                punts.push_back(p);
            } catch (const std::bad_alloc &) {
                return MostraMissatgeErrorId(264), 1;
            }
        }
    }
    size_t n = punts.size();
    // Rounded up to a multiple of 128, with 128 as the minimum: 0 and 128 points give 128, 129
    // give 256.
    uint32_t capacitat = (uint32_t)std::max<size_t>(128, (n + 127) / 128 * 128);
    index->punts = (PUNT_3D *)malloc(capacitat * sizeof(PUNT_3D));
    index->ids = (char **)malloc(capacitat * sizeof(char *));
    index->ids_ordenats = (char **)malloc(capacitat * sizeof(char *));
    size_t mida = std::max<size_t>(3200, bloc.size());
    index->bloc = (char *)malloc(mida);
    if (!index->punts || !index->ids || !index->ids_ordenats || !index->bloc) {
        AlliberaIndexPuntsVec(index);
        return MostraMissatgeErrorId(264), 1;
    }
    if (!bloc.empty()) memcpy(index->bloc, bloc.data(), bloc.size());
    if (n) memcpy(index->punts, punts.data(), n * sizeof(PUNT_3D));
    // Both arrays start with the same pointers. ids must stay in file order, because its position
    // is what leads back to the point; the other one alone is sorted.
    for (size_t i = 0; i < n; i++) index->ids[i] = index->ids_ordenats[i] = index->bloc + desplacaments[i];
    // Stable, so identifiers that are equal without regard to case keep their file order.
    std::stable_sort(index->ids_ordenats, index->ids_ordenats + n,
                     [](const char *a, const char *b) { return _stricmp(a, b) < 0; });
    index->n = (uint32_t)n;
    index->capacitat = capacitat;
    index->mida_bloc = (int32_t)mida;
    index->ple_bloc = (int32_t)bloc.size();
    // The documentation is optional: without it SistemaReferencia stays empty from the memset and
    // the index is still good.
    if (DOC_VECTOR *d = LlegeixDocVector(path, nullptr, 0)) {
        CopiaCadenaAcotada(index->SistemaReferencia, d->SistemaReferencia, sizeof index->SistemaReferencia);
        AlliberaDocVector(d);
    }
    return 0;
}

// Gathers all the points whose identifier matches, case ignored. With "A" at (1,1), "b" at (5,5)
// and "a" at (3,7), asking for "a" gives X from 1 to 3 and Y from 1 to 7. With no match the result
// is 1 and the envelope is untouched.
int DonaAmbitIdentificadorIndexPuntsVec(ENVOLUPANT *envelope, const INDEX_PUNTS_VEC *index, const char *id)
{
    if (!envelope || !index || !id || !index->ids_ordenats) return 1;
    // Must be the same comparison that ConstrueixIndexPuntsVec sorted with, or the binary search
    // would miss entries.
    auto menor = [](const char *a, const char *b) { return _stricmp(a, b) < 0; };
    auto rang = std::equal_range(index->ids_ordenats, index->ids_ordenats + index->n, id, menor);
    if (rang.first == rang.second) return 1;
    *envelope = {VALOR_INDEFINIT, -VALOR_INDEFINIT, VALOR_INDEFINIT, -VALOR_INDEFINIT};
    for (char **p = rang.first; p != rang.second; p++) {
        // The file-order pointers ascend with the block: the point's position by a search on the pointer.
        char **on = std::lower_bound(index->ids, index->ids + index->n, *p,
                                     [](const char *a, const char *b) { return std::less<const char *>()(a, b); });
        // Every identifier takes at least its NUL, so no two share an address and the search finds
        // the exact one. A pointer absent from ids means the two arrays no longer belong together.
        if (on == index->ids + index->n || *on != *p) {
            MostraMissatgeErrorId(486, (long)__LINE__, "lectvec");
            return 1;
        }
        // The position in ids is also the position in punts, as both were filled in file order.
        const PUNT_3D &q = index->punts[on - index->ids];
        envelope->MinX = std::min(envelope->MinX, q.x);
        envelope->MaxX = std::max(envelope->MaxX, q.x);
        envelope->MinY = std::min(envelope->MinY, q.y);
        envelope->MaxY = std::max(envelope->MaxY, q.y);
    }
    return 0;
}
