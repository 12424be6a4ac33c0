// ASCII vector files: header and vertex parsers, feature readers into growable arrays, vertex writers,
// the three-dimensional test and the number of features of a layer.
#include "vector/lectvec.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <charconv>
#include <string>

#include <windows.h>

#include "compat/octets.h"
#include "general/camins.h"
#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"
#include "vector/lectvec_comu.h"

namespace {

// Capacities kept between calls of LlegeixElementVec for callers that pass none.
uint32_t g_cap_vertexs = 0, g_cap_parts = 0;

// Consecutive vertices, and the ends of a polygon, closer than 1e-5 are one point.
const double kToleranciaQuadrat = 1.0000000000000002e-10;
// Compares the squared distance, so no root is needed. A step of 3e-6 by 4e-6 gives 2.5e-11, below
// 1e-10, and the two points are one; a step of 2e-5 along one axis gives 4e-10 and they stay
// apart.
bool MassaPropers(const PUNT_2D &a, const PUNT_2D &b)
{
    double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy < kToleranciaQuadrat;
}

// The blank alone separates the tokens of a header. A tab does not, so "A<tab>5" is one token and
// yields a count of 0.
bool EsEspai(char c)
{
    return c == ' ';
}

} // namespace

// The joined format takes the arguments of message id first and the line number of message 576
// last, so callers pass the line as their final argument.
std::string lectvec::MissatgeVec(unsigned id)
{
    // stb's result slot is shared: each text is copied before the next lookup.
    std::string a = stb(0, uint16_t(id), IDIOMA_ACTUAL);
    return a + stb(0, 576, IDIOMA_ACTUAL);
}

bool lectvec::LlegeixLinia(FILE *f, char *buffer, int size)
{
    if (!fgets(buffer, size, f)) return false;
    size_t n = strlen(buffer);
    // The buffer keeps its line end when the line fits. A text of exactly size - 1 characters
    // leaves just its '\n' in the stream, and the loop eats it; otherwise the next call would
    // return an empty line and shift the header and vertex lines by one. feof marks a last line
    // with no line end, where nothing remains to drop.
    if (n > 0 && buffer[n - 1] != '\n' && !feof(f)) {
        // The rest of a line longer than the buffer is not another line.
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') {
        }
    }
    return true;
}

bool lectvec::EsZSenseValor(double z)
{
    // The margin is about 2.98e294, so a value that lost digits on its way through text still
    // counts: -1.000001e300 is 1e294 away and matches, -1.00001e300 is 1e295 away and does not.
    return std::fabs(z - Z_SENSE_VALOR_VEC) <= 25 * FLT_EPSILON * 1e300;
}

// Works from the right: the last token is the count and what precedes it is the identifier, which
// may hold blanks. "Rio Grande 12" gives 12 and, when cut, "Rio Grande". A 0 means the end line as
// well as a refused one, so callers cannot tell them apart from the result.
uint32_t LlegeixCapcaleraElementVec(char *line, bool cut)
{
    if (!line) return 0;
    char *p = line;
    while (EsEspai(*p)) p++;
    // The end of the text: NUL, or the line end.
    size_t fi = strcspn(p, "\r\n");
    while (fi > 0 && EsEspai(p[fi - 1])) fi--;
    size_t primer = 0;
    while (primer < fi && !EsEspai(p[primer])) primer++;
    if (primer >= fi) return 0; // one token, or none
    size_t inici_n = fi;
    while (inici_n > 0 && !EsEspai(p[inici_n - 1])) inici_n--;
    size_t fi_id = inici_n;
    while (fi_id > 0 && EsEspai(p[fi_id - 1])) fi_id--;
    uint64_t n = 0;
    bool ok = true;
    // Summed in 64 bits so that 4294967296 is seen to exceed 32 bits instead of wrapping to 0.
    // Once ok is false it stays false, so what further digits do to n has no effect.
    for (size_t i = inici_n; i < fi; i++) {
        if (p[i] < '0' || p[i] > '9') {
            ok = false;
            break;
        }
        n = n * 10 + uint64_t(p[i] - '0');
        if (n > UINT32_MAX) ok = false;
    }
    if (!ok) {
        MostraMissatgeErrorId(148);
        return 0;
    }
    // p points into line after its leading blanks, so the cut leaves those blanks in front of the
    // identifier, and callers that compare or store it skip them themselves. The hook runs after
    // the cut and so gets the identifier without its count.
    if (cut) {
        p[fi_id] = '\0';
        if (GanxoTextDeFitxer) GanxoTextDeFitxer(line);
    }
    return (uint32_t)n;
}

// Unlike LlegeixCapcaleraElementVec it shows no message, stops at the first character that is not
// a digit ("A 12x" gives 12) and accepts an empty identifier (" 12" gives 12). The line is cut
// after the identifier whenever a blank is found, even if the count comes out as 0.
uint32_t LlegeixCapcaleraElementVecTolerant(char *line)
{
    if (!line) return 0;
    size_t n = strlen(line);
    if (n <= 2) return 0;
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
    if (n < 3) return 0;
    char *blanc = strrchr(line, ' ');
    if (!blanc) return 0;
    uint64_t v = 0;
    // The loop ends as soon as v passes 32 bits, so v cannot overflow its 64 bits however many
    // digits follow; such a count then becomes 0.
    for (const char *d = blanc + 1; *d >= '0' && *d <= '9' && v <= UINT32_MAX; d++) v = v * 10 + uint64_t(*d - '0');
    if (v > UINT32_MAX) v = 0;
    while (blanc > line && blanc[-1] == ' ') blanc--;
    *blanc = '\0';
    return (uint32_t)v;
}

// The result tells that a line was there, not that it opens a feature: the end line "0 0" and a
// refused count both return 1 with a count of 0, so callers must test the count too. On return the
// buffer holds the identifier.
int LlegeixLiniaCapcaleraVec(char *buffer, int size, uint32_t *count, FILE *f)
{
    if (count) *count = 0;
    if (!buffer || size < 2 || !f || !lectvec::LlegeixLinia(f, buffer, size)) return 0;
    size_t n = strlen(buffer);
    // Tabs go here because the header parser trims blanks and line ends alone: "A 5<tab>" would
    // otherwise have "5<tab>" as its count and be refused.
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' ' || buffer[n - 1] == '\t'))
        buffer[--n] = '\0';
    if (n == 0) return 0;
    uint32_t c = LlegeixCapcaleraElementVec(buffer, true);
    if (count) *count = c;
    return 1;
}

namespace {

bool EspaiVec(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One plain decimal number ([-]digits[.digits][e[+-]digits], as the writers put them) after blanks, read as
// "%lf" reads it (both round correctly) and followed by a blank or the end: the position after it, or null
// for anything else, which the caller leaves to sscanf.
const char *NombrePlaVec(const char *p, double *v)
{
    while (EspaiVec(*p)) p++;
    // A leading '+' is not accepted, since from_chars does not take one; "+5" therefore ends as
    // null and goes to sscanf.
    const char *q = p + (*p == '-');
    const char *inici_xifres = q;
    while (*q >= '0' && *q <= '9') q++;
    // Digits on either side of the point are enough: "5." and ".5" pass, "." and "-" do not.
    bool xifres = q != inici_xifres;
    if (*q == '.') {
        const char *d = ++q;
        while (*q >= '0' && *q <= '9') q++;
        xifres = xifres || q != d;
    }
    if (!xifres) return nullptr;
    if (*q == 'e' || *q == 'E') {
        const char *e = q + 1 + (q[1] == '+' || q[1] == '-');
        // An exponent needs a digit, so "1e" and "1e+" are left to sscanf rather than read as 1.
        if (!(*e >= '0' && *e <= '9')) return nullptr;
        while (*e >= '0' && *e <= '9') e++;
        q = e;
    }
    if (*q && !EspaiVec(*q)) return nullptr;
    // The end found by from_chars must match the end scanned above; a difference, or a value out
    // of range, means the two readings disagree and sscanf decides.
    const std::from_chars_result r = std::from_chars(p, q, *v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != q || !std::isfinite(*v)) return nullptr;
    // A value that rounds to zero or below the normal range is left to strtod.
    if (*v == 0 || std::fabs(*v) < DBL_MIN) {
        // Looks for a nonzero digit in the mantissa. "0.00" has none and is a true zero, so it is
        // kept; "4e-310" has one and is handed on. The scan stops at the exponent so that the 5 of
        // "0e5" does not count.
        for (const char *k = p; k < q && *k != 'e' && *k != 'E'; k++)
            if (*k >= '1' && *k <= '9') return nullptr;
    }
    return q;
}

} // namespace

// With z null a third token is ignored; with z given it is required, and that difference is what
// EsVector3D relies on. x and y are stored after every test has passed, while *z may already have
// been written when 0 is returned.
int LlegeixVertexVec(const char *line, double *x, double *y, double *z)
{
    if (!line) return 0;
    double a, b;
    if (!z) {
        // The common line of two plain numbers without sscanf, whose set-up costs more than the reading.
        const char *p = NombrePlaVec(line, &a);
        // The second number is searched from where the first ended. If either is not plain, sscanf
        // reads the whole line again from its start.
        if (!p || !NombrePlaVec(p, &b)) {
            if (sscanf(line, "%lf %lf", &a, &b) != 2) return 0;
        }
    } else {
        char tercer[64];
        // The third token is taken as text first because it may be the word NODATA, matched with
        // its case, and "%lf" would fail on it.
        if (sscanf(line, "%lf %lf %63s", &a, &b, tercer) != 3) return 0;
        if (!strcmp(tercer, "NODATA"))
            *z = Z_SENSE_VALOR_VEC;
        else if (sscanf(tercer, "%lf", z) != 1)
            return 0;
        // Nor is a Z: "inf", "nan" or a number beyond a double's range (-1e400 reads as -inf) is bad input,
        // which no writer could give back.
        else if (!std::isfinite(*z))
            return 0;
    }
    // "%lf" also takes "nan" and "inf": no coordinate of a layer is either.
    if (!std::isfinite(a) || !std::isfinite(b)) return 0;
    if (x) *x = a;
    if (y) *y = b;
    return 1;
}

// A binary layer answers with a bit of its eighth byte, a ".vec" with its first vertex: three
// values, NODATA included, make it three-dimensional. Later vertices are not looked at.
int EsVector3D(const char *path, bool report)
{
    if (!path) return 0;
    std::string cami = path;
    const std::string ext = DonaExtensioMinuscules(path);
    for (const char *e : {"arc", "pol", "nod", "pnt"})
        if (_stricmp(ext.c_str(), e) == 0) {
            FILE *f = ObreFitxer(path, "rb");
            if (!f) {
                if (report) MostraMissatgeErrorId(3, path);
                return 0;
            }
            unsigned char cap[8];
            bool llegit = fread(cap, 1, 8, f) == 8;
            fclose(f);
            if (!llegit) {
                if (report) MostraMissatgeErrorId(20, path);
                return 0;
            }
            return (cap[7] & 0x10) ? 1 : 0;
        }
    // Another extension is kept and ".vec" added after it: "a.txt" opens "a.txt.vec". The name
    // thus ends in four characters of extension, which the message below takes off.
    if (_stricmp(ext.c_str(), "vec") != 0) cami += ".vec";
    FILE *f = ObreFitxer(cami.c_str(), "rb");
    if (!f) {
        if (report) MostraMissatgeErrorId(7, cami.substr(0, cami.size() - 4).c_str());
        return 0;
    }
    char linia[MAX_LINIA_CAPCALERA_VEC + 2];
    int r = 0;
    // The order matters: the vertex line is read after a header with a positive count, so a layer
    // that holds just the end line "0 0" gives 0.
    if (lectvec::LlegeixLinia(f, linia, sizeof linia) && LlegeixCapcaleraElementVec(linia, false) > 0 &&
        lectvec::LlegeixLinia(f, linia, MAX_LINIA_VERTEX_VEC + 2)) {
        double x, y, z;
        r = LlegeixVertexVec(linia, &x, &y, &z);
    }
    fclose(f);
    return r;
}

namespace {

// A new or grown global block of at least n elements; false when out of memory (the old block kept).
template <class T> bool CreixGlobal(T **block, uint32_t n)
{
    void *nou;
    if (!*block) {
        // The block is handed out locked, and the locked pointer is what callers keep;
        // CapacitatGlobal gets back to the handle from it.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T)n * sizeof(T));
        nou = h ? GlobalLock(h) : nullptr;
    } else
        nou = ReassignaMemoriaGlobal(*block, (size_t)n * sizeof(T), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!nou) return false;
    *block = (T *)nou;
    return true;
}

// Elements a global block holds.
template <class T> uint32_t CapacitatGlobal(T *block)
{
    // The system may give a block more bytes than were asked for; the division rounds down to
    // whole elements.
    if (!block) return 0;
    HGLOBAL h = GlobalHandle(block);
    size_t n = h ? GlobalSize(h) / sizeof(T) : 0;
    return n > UINT32_MAX ? UINT32_MAX : (uint32_t)n;
}

} // namespace

// Appends to what the arrays already hold: parts has the vertex count of each part, and the new
// vertices start after their sum. With no filter one feature is read per call, and the end line
// shows as 0 with n_parts unchanged; with a filter the reading goes on to the end line and adds
// the features that match.
int LlegeixElementVec(PUNT_2D **vertexs, double **z, uint32_t **parts, uint32_t *n_parts, uint32_t *cap_vertexs,
                      uint32_t *cap_parts, FILE *f, const char *filter, char *id_out, uint8_t flags)
{
    if (!vertexs || !parts || !n_parts || !f) return 1;
    if (cap_vertexs) g_cap_vertexs = *cap_vertexs;
    if (cap_parts) g_cap_parts = *cap_parts;
    auto sense_memoria = [&]() {
        MostraMissatgeErrorId(264);
        return 0;
    };
    if (!*vertexs) {
        if (!CreixGlobal(vertexs, 500)) return sense_memoria();
        g_cap_vertexs = 500;
    }
    if (z && !*z && !CreixGlobal(z, 500)) return sense_memoria();
    // A new block holds no counts, so n_parts restarts at 0 whatever the caller had in it.
    if (!*parts) {
        if (!CreixGlobal(parts, 20)) return sense_memoria();
        g_cap_parts = 20;
        *n_parts = 0;
    }
    // The blocks' own sizes bound every store, whatever capacity a caller passed.
    g_cap_vertexs = CapacitatGlobal(*vertexs);
    g_cap_parts = CapacitatGlobal(*parts);
    uint32_t cap_z = z ? CapacitatGlobal(*z) : 0;
    if (*n_parts > g_cap_parts) *n_parts = g_cap_parts;
    uint64_t tinguts = 0;
    // The sum is where the next vertex goes: parts of 5 and 8 vertices put it at index 13. A sum
    // larger than the vertex block cannot describe it, and the call ends with 1 before any line is
    // read.
    for (uint32_t i = 0; i < *n_parts; i++) tinguts += (*parts)[i];
    if (tinguts > g_cap_vertexs) return 1;
    // Called on each return from here on, failures included, because the blocks may have grown and
    // the caller must see their present sizes.
    auto desa_capacitats = [&]() {
        if (cap_vertexs) *cap_vertexs = g_cap_vertexs;
        if (cap_parts) *cap_parts = g_cap_parts;
    };
    // Lines are counted from where the stream stood at the call, not from the start of the file.
    // index numbers the features for the messages and also advances over those the filter leaves
    // out.
    unsigned long n_linia = 0, index = *n_parts;
    char linia[MAX_LINIA_CAPCALERA_VEC + 2];
    for (;;) {
        n_linia++;
        if (!lectvec::LlegeixLinia(f, linia, sizeof linia)) {
            MostraMissatgeError(FormataText(lectvec::MissatgeVec(174).c_str(), n_linia).c_str());
            desa_capacitats();
            return 1;
        }
        uint32_t n = LlegeixCapcaleraElementVec(linia, true);
        if (n == 0) {
            desa_capacitats();
            return 0;
        }
        char *id = linia;
        while (*id == ' ' || *id == '\t') id++;
        // Filled before the filter is applied, so it ends up with the identifier of the last
        // feature header read, whether or not that feature was stored.
        if (id_out) CopiaCadenaAcotada(id_out, id, 256);
        // A closed ring needs three corners and the first one repeated. The test uses the header's
        // count and comes before the filter, so a short polygon stops the reading even if it would
        // have been skipped.
        if (!(flags & ELEMENT_VEC_LINIES) && n < 4) {
            MostraMissatgeError(FormataText(lectvec::MissatgeVec(175).c_str(), index, (unsigned long)n, n_linia).c_str());
            desa_capacitats();
            return 2;
        }
        bool guarda = !filter || !strcmp(filter, "*") || !strcmp(filter, id);
        char vertex[MAX_LINIA_VERTEX_VEC + 2];
        if (!guarda) {
            // The vertex lines of a feature left out must still be read, since nothing but their
            // number tells where the next header is. Their contents are not parsed.
            for (uint32_t k = 0; k < n; k++) {
                n_linia++;
                if (!lectvec::LlegeixLinia(f, vertex, sizeof vertex)) {
                    MostraMissatgeError(FormataText(lectvec::MissatgeVec(176).c_str(), (unsigned long)k + 1,
                                                    (unsigned long)n, index, n_linia)
                                            .c_str());
                    desa_capacitats();
                    return 2;
                }
            }
            index++;
            continue;
        }
        // Room for the part's count is made before its vertices are read, so storing the count
        // afterwards cannot fail.
        if (*n_parts >= g_cap_parts) {
            if (g_cap_parts > UINT32_MAX - 20 || !CreixGlobal(parts, g_cap_parts + 20)) return desa_capacitats(), sense_memoria();
            g_cap_parts = CapacitatGlobal(*parts);
        }
        // The count is the file's word: the arrays grow with the lines actually read, up to it.
        uint32_t desats = 0;
        for (uint32_t k = 0; k < n; k++) {
            n_linia++;
            PUNT_2D p;
            double pz = 0;
            // On a bad line the vertices of this feature already stored are not counted in parts,
            // so the next call would write over them.
            if (!lectvec::LlegeixLinia(f, vertex, sizeof vertex) || !LlegeixVertexVec(vertex, &p.x, &p.y, z ? &pz : nullptr)) {
                MostraMissatgeError(FormataText(lectvec::MissatgeVec(176).c_str(), (unsigned long)k + 1,
                                                (unsigned long)n, index, n_linia)
                                        .c_str());
                desa_capacitats();
                return 2;
            }
            uint64_t on = tinguts + desats;
            // Compared with the last vertex kept, not the last read, and within the feature alone:
            // desats is 0 at its start, so the first vertex is stored even when it equals the end
            // of the previous part. Five lines with one repeat give a part of 4.
            if (desats > 0 && MassaPropers((*vertexs)[on - 1], p)) continue; // one point with the one before
            if (on >= g_cap_vertexs || (z && on >= cap_z)) {
                uint64_t falta = tinguts + n, doble = (uint64_t)g_cap_vertexs * 2;
                // At least doubled or 1024 ahead, but not beyond what the header announces. With a
                // block of exactly 500, no earlier parts and 10000 announced, the first growth
                // goes to 1524 and the next to 3048.
                uint64_t nova = std::min<uint64_t>(falta, std::max<uint64_t>(doble, on + 1024));
                if (nova <= on) nova = on + 1;
                if (nova > UINT32_MAX / sizeof(PUNT_2D)) return desa_capacitats(), sense_memoria();
                if (on >= g_cap_vertexs) {
                    if (!CreixGlobal(vertexs, (uint32_t)nova)) return desa_capacitats(), sense_memoria();
                    g_cap_vertexs = CapacitatGlobal(*vertexs);
                }
                // The Z block has its own capacity and may run out at a different moment, so each
                // block is grown when it is itself short.
                if (z && on >= cap_z) {
                    if (!CreixGlobal(z, (uint32_t)nova)) return desa_capacitats(), sense_memoria();
                    cap_z = CapacitatGlobal(*z);
                }
            }
            (*vertexs)[on] = p;
            if (z) (*z)[on] = pz;
            desats++;
        }
        (*parts)[(*n_parts)++] = desats;
        // Checked on the stored vertices, after repeats were dropped. At least one is stored,
        // because the first is not compared with anything, so the index of the last one is valid.
        if (!(flags & ELEMENT_VEC_LINIES) && !MassaPropers((*vertexs)[tinguts], (*vertexs)[tinguts + desats - 1])) {
            MostraMissatgeError(FormataText(lectvec::MissatgeVec(177).c_str(), index, n_linia).c_str());
            desa_capacitats();
            return 2;
        }
        tinguts += desats;
        index++;
        if (!filter) {
            desa_capacitats();
            return 0;
        }
    }
}

// Starts afresh at the first vertex, unlike LlegeixElementVec, and keeps repeated vertices, so
// each part has exactly its header's count. Pointers and capacities are updated as soon as a block
// moves, so after a failure the caller still holds valid blocks to free.
int LlegeixElementVecParts(FILE *f, char *id, int id_size, PUNT_2D **vertexs, uint32_t *cap_vertexs,
                           uint32_t **parts, uint32_t *cap_parts, uint32_t *n_parts, bool same_id)
{
    if (!f || !id || id_size < 2 || !vertexs || !cap_vertexs || !parts || !cap_parts || !n_parts) return 0;
    *n_parts = 0;
    // Remembered before the header so that at the end line, which gives 1 with no parts, the
    // stream goes back and the line can be read again.
    long posicio = ftell(f);
    uint32_t n;
    if (!LlegeixLiniaCapcaleraVec(id, id_size, &n, f)) return 0;
    uint32_t tinguts = 0;
    char linia[MAX_LINIA_CAPCALERA_VEC + 2];
    while (n > 0) {
        if (*n_parts >= *cap_parts || !*parts) {
            uint32_t *p = (uint32_t *)realloc(*parts, ((size_t)*n_parts + 1) * sizeof(uint32_t));
            if (!p) return MostraMissatgeErrorId(264), 0;
            *parts = p;
            *cap_parts = *n_parts + 1;
        }
        (*parts)[(*n_parts)++] = n;
        for (uint32_t k = 0; k < n; k++) {
            PUNT_2D p;
            if (!lectvec::LlegeixLinia(f, linia, MAX_LINIA_VERTEX_VEC + 2) || !LlegeixVertexVec(linia, &p.x, &p.y, nullptr))
                return MostraMissatgeErrorId(19), 0;
            // Grown as lines arrive, never ahead of them: the count is the file's word.
            if (tinguts >= *cap_vertexs || !*vertexs) {
                // From an empty array, 3 announced vertices get exactly 3 elements; 5000 get 1024,
                // then 2048, and so on up to 5000.
                uint64_t nova = std::min<uint64_t>((uint64_t)tinguts + (n - k), std::max<uint64_t>(*cap_vertexs * 2ull, tinguts + 1024ull));
                if (nova > UINT32_MAX / sizeof(PUNT_2D)) return MostraMissatgeErrorId(264), 0;
                PUNT_2D *v = (PUNT_2D *)realloc(*vertexs, nova * sizeof(PUNT_2D));
                if (!v) return MostraMissatgeErrorId(264), 0;
                *vertexs = v;
                *cap_vertexs = (uint32_t)nova;
            }
            (*vertexs)[tinguts++] = p;
        }
        // Taken after the vertices and before the next header is tried, so a header of another
        // feature is given back to the stream.
        posicio = ftell(f);
        if (!same_id) break;
        uint32_t seguent = 0;
        // linia can be reused, the vertices being done. Identifiers must match exactly, case
        // included. If the feature is itself called "0", the end line "0 0" matches, but its count
        // of 0 ends the loop and the stream still returns to before it.
        if (!LlegeixLiniaCapcaleraVec(linia, sizeof linia, &seguent, f) || strcmp(linia, id) != 0) break;
        n = seguent;
    }
    if (posicio >= 0) fseek(f, posicio, SEEK_SET);
    return 1;
}

// decimals is the precision of each number: 1.5 and 2 with 2 decimals give "1.50 2.00". No line
// end is added, so callers pass it in end.
int EscriuVertexVec(FILE *f, double x, double y, const double *z, int decimals, const char *end)
{
    if (!f) return 0;
    if (!end) end = "";
    if (!z) return fprintf(f, "%.*f %.*f%s", decimals, x, decimals, y, end);
    // Written as the word that LlegeixVertexVec turns back into Z_SENSE_VALOR_VEC; as a number it
    // would take some 300 digits.
    if (lectvec::EsZSenseValor(*z)) return fprintf(f, "%.*f %.*f %s%s", decimals, x, decimals, y, "NODATA", end);
    return fprintf(f, "%.*f %.*f %.*f%s", decimals, x, decimals, y, decimals, *z, end);
}

int EscriuVertexVecPunt(FILE *f, const PUNT_2D *p, const double *z, int decimals, const char *end)
{
    return p ? EscriuVertexVec(f, p->x, p->y, z, decimals, end) : 0;
}

int EscriuVertexVecXifres(FILE *f, double x, double y, const double *z, int digits_x, int digits_y, int digits_z,
                          const char *end)
{
    if (!f) return 0;
    if (!end) end = "";
    auto text = [](double v, int digits) {
        // The longest double in "%f" takes 317 characters: sign, 309 digits, point and 6 decimals.
        // The string returned is a copy, as this buffer ends with the call.
        char b[400];
        if (digits < 0)
            snprintf(b, sizeof b, "%f", v);
        else
            RealACadenaXifresSignificatives(b, digits, v);
        return std::string(b);
    };
    std::string tx = text(x, digits_x), ty = text(y, digits_y);
    if (!z) return fprintf(f, "%s %s%s", tx.c_str(), ty.c_str(), end);
    if (lectvec::EsZSenseValor(*z)) return fprintf(f, "%s %s %s%s", tx.c_str(), ty.c_str(), "NODATA", end);
    return fprintf(f, "%s %s %s%s", tx.c_str(), ty.c_str(), text(*z, digits_z).c_str(), end);
}

// Binary layers state their number in the header; a ".vec" has to be walked from header to header.
// INT_MAX is kept for failure, so real counts stop at INT_MAX - 1.
int DonaNombreElementsVector(const char *path)
{
    if (!path) return INT_MAX;
    const std::string ext = DonaExtensioMinuscules(path);
    bool vec = _stricmp(ext.c_str(), "vec") == 0, pol = _stricmp(ext.c_str(), "pol") == 0;
    bool binari = pol || !_stricmp(ext.c_str(), "pnt") || !_stricmp(ext.c_str(), "nod") || !_stricmp(ext.c_str(), "arc");
    if (!vec && !binari) {
        MostraMissatgeErrorId(486, (long)__LINE__, "lectvec");
        return INT_MAX;
    }
    FILE *f = ObreFitxer(path, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, path);
        return INT_MAX;
    }
    if (binari) {
        unsigned char b[44];
        bool ok = fread(b, 1, sizeof b, f) == sizeof b;
        fclose(f);
        if (!ok) return INT_MAX;
        uint32_t n = octets::U32(b + 40);
        // Subtracted in 64 bits: a polygon file with 0 gives -1, raised to 0, where 32 unsigned
        // bits would wrap to a huge count.
        int64_t r = (int64_t)n - (pol ? 1 : 0);
        return r < 0 ? 0 : r > INT_MAX - 1 ? INT_MAX - 1 : (int)r;
    }
    char linia[MAX_LINIA_SCAN_VEC + 2];
    int n = 0;
    while (lectvec::LlegeixLinia(f, linia, sizeof linia)) {
        char *p = linia;
        size_t len = strlen(p);
        while (len > 0 && (p[len - 1] == '\r' || p[len - 1] == '\n' || p[len - 1] == ' ' || p[len - 1] == '\t')) p[--len] = '\0';
        // Empty lines between features are passed over here, whereas LlegeixElementVec stops at
        // one.
        if (len == 0) continue;
        uint32_t vertexs = LlegeixCapcaleraElementVec(p, false);
        if (vertexs == 0) break;
        if (n < INT_MAX - 1) n++;
        // The feature is counted before its vertices are passed, so one cut short by the end of
        // the file is included, and the outer read then ends the walk.
        for (uint32_t k = 0; k < vertexs && lectvec::LlegeixLinia(f, linia, sizeof linia); k++) {
        }
    }
    fclose(f);
    return n;
}

// Removes the layer and its ".dvc" documentation under the same base name. The result is 0 whether
// or not the files could be deleted.
int EsborraFitxersVec(const char *path)
{
    if (!path) return 0;
    const std::string cami = NomSenseExtensio(path);
    EsborraFitxer((cami + ".vec").c_str());
    EsborraFitxer((cami + ".dvc").c_str());
    return 0;
}
