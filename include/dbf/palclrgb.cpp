// Palettes and text palette files: see palclrgb.h.
#include "dbf/palclrgb.h"
#include "dbf/palclrgb_intern.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/aleator.h"
#include "general/cadenes.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"

namespace {

// Reads and writes colour palettes and works on the colours in them. The path's extension picks
// the format: the three text kinds are handled here, a DBF path goes to the symbolisation table
// functions. ReservaPaleta and AlliberaPaleta bracket the life of a record and need the same
// flags, since these decide which arrays exist. The text reader reserves room for the most entries
// it accepts and then counts up from 0, so that a release after a failure finds a true count. The
// colour reduction takes a cube of counts instead of a palette and merges it in place.
enum class TipusPaleta { Cap, P25, Pal, P65, Dbf };

// A dot counts only after the last separator of either kind, so C:\dades.v2\paleta gives Cap
// instead of an extension "v2\paleta". The match ignores case.
TipusPaleta TipusDeCami(const char *path)
{
    const char *barra = strrchr(path, '\\');
    const char *barra2 = strrchr(path, '/');
    if (barra2 && (!barra || barra2 > barra)) barra = barra2;
    const char *punt = strrchr(path, '.');
    if (!punt || (barra && punt < barra)) return TipusPaleta::Cap;
    punt++;
    if (!_stricmp(punt, "p25")) return TipusPaleta::P25;
    if (!_stricmp(punt, "pal")) return TipusPaleta::Pal;
    if (!_stricmp(punt, "p65")) return TipusPaleta::P65;
    if (!_stricmp(punt, "dbf")) return TipusPaleta::Dbf;
    return TipusPaleta::Cap;
}

// Stored component to the palette's width, truncated toward zero.
unsigned LlegeixComponent(TipusPaleta tipus, unsigned v, bool setze)
{
    // For example, 255 in a p25 file becomes 255 * 257 = 65535 at 16 bits, and 63 in a pal file
    // becomes 63 * 4 = 252 or 63 * 1040 = 65520. The default case serves p65, whose 65535 comes
    // down to 65535 / 257 = 255 at 8 bits.
    switch (tipus) {
    case TipusPaleta::P25: return setze ? v * 257 : v;
    case TipusPaleta::Pal: return setze ? v * 1040 : v * 4;
    default: return setze ? v : v / 257;
    }
}

// Undoes the scaling of LlegeixComponent by integer division: a pal component of 63, read as 252,
// is written as 252 / 4 = 63. Values between two steps lose their remainder, so 255 goes to a pal
// file as 63 and comes back as 252.
unsigned EscriuComponent(TipusPaleta tipus, unsigned v, bool setze)
{
    switch (tipus) {
    case TipusPaleta::P25: return setze ? v / 257 : v;
    case TipusPaleta::Pal: return setze ? v / 1040 : v / 4;
    default: return setze ? v : v * 257;
    }
}

template <typename T> int Reserva(T **p, uint32_t n)
{
    *p = static_cast<T *>(calloc(n ? n : 1, sizeof(T)));
    // At least one element is requested because calloc may answer a request for none with null,
    // which would pass for a failure here.
    return *p ? 0 : 1;
}

// Nulls the pointer after freeing it, which lets AlliberaPaleta run again on a record already
// released.
template <typename T> void Allibera(T **p)
{
    free(*p);
    *p = nullptr;
}

int LlegeixPaletaText(const char *path, TipusPaleta tipus, PALETA *paleta, int flags, int mostra)
{
    if (ComprovaFitxerLlegible(path, 1)) return 1;
    FILE *f = ObreFitxer(path, "rt");
    if (!f) {
        if (mostra) MostraMissatgeErrorId(3, path);
        return 1;
    }
    // The number of lines is not known yet, so room is made for the 256 entries the loop accepts
    // at most. The count then restarts at 0 and grows with each complete entry.
    paleta->n_colors = 256;
    if (ReservaPaleta(paleta, flags)) {
        fclose(f);
        return 1;
    }
    paleta->n_colors = 0;
    bool setze = (flags & PALETA_COLORS_16BITS) != 0;
    char linia[80];
    while (paleta->n_colors < 256 && fgets(linia, sizeof linia, f)) {
        unsigned r, g, b;
        // The first line that is too short or lacks its numbers ends the reading without an error,
        // so a file with no usable line gives an empty palette and 0. The leading number is
        // skipped: an entry's index is its position in the file.
        if (strlen(linia) <= 6 || sscanf(linia, "%*u %u %u %u", &r, &g, &b) != 3) break;
        uint32_t i = paleta->n_colors;
        if (setze) {
            paleta->r16[i] = uint16_t(LlegeixComponent(tipus, r, true));
            paleta->g16[i] = uint16_t(LlegeixComponent(tipus, g, true));
            paleta->b16[i] = uint16_t(LlegeixComponent(tipus, b, true));
        } else {
            paleta->r[i] = uint8_t(LlegeixComponent(tipus, r, false));
            paleta->g[i] = uint8_t(LlegeixComponent(tipus, g, false));
            paleta->b[i] = uint8_t(LlegeixComponent(tipus, b, false));
        }
        // A text palette has no values or texts of its own, so the position stands for both.
        // Descriptions stay null and the states stay ordinary, as the zeroed allocation left them.
        if (flags & PALETA_VALORS) paleta->valors[i] = double(i);
        if (flags & PALETA_TEXTS) {
            paleta->texts[i] = strdup(std::to_string(i).c_str());
            // Entry i is not counted yet, but its text is null, so releasing the i entries before
            // it leaves nothing behind.
            if (!paleta->texts[i]) {
                fclose(f);
                if (mostra) MostraMissatgeErrorId(264);
                return 1;
            }
        }
        paleta->n_colors++;
    }
    fclose(f);
    return 0;
}

int EscriuPaletaText(const char *path, TipusPaleta tipus, const PALETA *paleta, int flags)
{
    char temporal[MAX_PATH + 32];
    FILE *f = ObreFitxerAlCostat(path, temporal, sizeof temporal);
    if (!f) {
        MostraMissatgeErrorId(51, path);
        return 1;
    }
    bool setze = (flags & PALETA_COLORS_16BITS) != 0;
    bool be = true;
    for (uint32_t i = 0; i < paleta->n_colors && be; i++) {
        unsigned r = setze ? paleta->r16[i] : paleta->r[i];
        unsigned g = setze ? paleta->g16[i] : paleta->g[i];
        unsigned b = setze ? paleta->b16[i] : paleta->b[i];
        // Text files end their lines as a Windows program writes them.
        be = fprintf(f, "%*u %5lu %5lu %5lu\r\n", 3, i, (unsigned long)EscriuComponent(tipus, r, setze),
                     (unsigned long)EscriuComponent(tipus, g, setze),
                     (unsigned long)EscriuComponent(tipus, b, setze)) > 0;
    }
    // Output is buffered, so a write error may appear only at the flush or the close. Both results
    // must be known before the temporary file may replace the old palette.
    if (fflush(f) != 0 || ferror(f)) be = false;
    if (fclose(f) != 0) be = false;
    if (!be) {
        EsborraFitxer(temporal);
        MostraMissatgeErrorId(40, path);
        return 1;
    }
    if (SubstitueixFitxer(path, temporal) != 0) {
        MostraMissatgeErrorId(40, path);
        return 1;
    }
    return 0;
}

} // namespace

int ReservaPaleta(PALETA *p, int flags)
{
    // The pointers are cleared before the first allocation so that AlliberaPaleta can follow a
    // failure half-way. Arrays already in the record are forgotten, not freed: release a palette
    // before reserving it again.
    uint32_t n = p->n_colors;
    p->valors = nullptr;
    p->texts = p->descripcions = nullptr;
    p->r = p->g = p->b = nullptr;
    p->r16 = p->g16 = p->b16 = nullptr;
    p->estat = nullptr;
    int error = 0;
    if (flags & PALETA_COLORS_16BITS)
        error = Reserva(&p->r16, n) || Reserva(&p->g16, n) || Reserva(&p->b16, n);
    else
        error = Reserva(&p->r, n) || Reserva(&p->g, n) || Reserva(&p->b, n);
    // The states are allocated whatever the flags, and their zeroes mean ESTAT_PALETA_ORDINARI.
    if (!error) error = Reserva(&p->estat, n);
    if (!error && (flags & PALETA_VALORS)) error = Reserva(&p->valors, n);
    if (!error && (flags & PALETA_TEXTS)) error = Reserva(&p->texts, n);
    if (!error && (flags & PALETA_DESCRIPCIONS)) error = Reserva(&p->descripcions, n);
    if (error) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    return 0;
}

void AlliberaPaleta(PALETA *p, int flags)
{
    if (flags & PALETA_COLORS_16BITS) {
        Allibera(&p->r16);
        Allibera(&p->g16);
        Allibera(&p->b16);
    } else {
        Allibera(&p->r);
        Allibera(&p->g);
        Allibera(&p->b);
    }
    Allibera(&p->estat);
    // The single texts go before the array that points to them, while the count is still intact.
    // The null test covers a reservation that failed before it reached this array.
    if ((flags & PALETA_TEXTS) && p->texts)
        for (uint32_t i = 0; i < p->n_colors; i++) Allibera(&p->texts[i]);
    if ((flags & PALETA_DESCRIPCIONS) && p->descripcions)
        for (uint32_t i = 0; i < p->n_colors; i++) Allibera(&p->descripcions[i]);
    if (flags & PALETA_VALORS) Allibera(&p->valors);
    if (flags & PALETA_TEXTS) Allibera(&p->texts);
    if (flags & PALETA_DESCRIPCIONS) Allibera(&p->descripcions);
    p->n_colors = 0;
}

// Some failures come before ReservaPaleta and leave the record untouched, so a caller that
// releases after any failure must pass a zeroed record, as LlegeixPaletaComLlistaColors does.
int LlegeixPaleta(const char *path, PALETA *paleta, int flags, int mostra_missatges)
{
    TipusPaleta tipus = TipusDeCami(path);
    if (tipus == TipusPaleta::Cap) {
        if (mostra_missatges) MostraMissatgeErrorId(508);
        return 1;
    }
    if (tipus == TipusPaleta::Dbf) return LlegeixPaletaTaula(path, paleta, flags, mostra_missatges);
    return LlegeixPaletaText(path, tipus, paleta, flags, mostra_missatges);
}

int EscriuPaleta(const char *path, const PALETA *paleta, int flags)
{
    TipusPaleta tipus = TipusDeCami(path);
    if (tipus == TipusPaleta::Cap) {
        MostraMissatgeErrorId(508);
        return 1;
    }
    if (ComprovaFitxerEscrivible(path, 1)) return 1;
    if (tipus == TipusPaleta::Dbf) return EscriuPaletaTaula(path, paleta, flags);
    return EscriuPaletaText(path, tipus, paleta, flags);
}

uint32_t CompteEntradesPaletaText(FILE *f)
{
    // The key is skipped as a word, so text keys count like numeric ones. The stream is not
    // rewound: a caller that wants the entries themselves has to reposition it.
    uint32_t n = 0;
    unsigned short r, g, b;
    while (n < 65536 && fscanf(f, "%*s %hu %hu %hu", &r, &g, &b) == 3) n++;
    return n;
}

uint32_t DonaIndexNoDataPaleta(const PALETA *p)
{
    for (uint32_t i = 0; i < p->n_colors; i++)
        if (p->estat[i] == ESTAT_PALETA_NODATA) return i;
    // The count is no valid index, so test for it before using the result. EscriuPaletaTaula
    // relies on it: without a NODATA entry no index equals it.
    return p->n_colors;
}

// Needs a palette that holds its values. The table comes from malloc and passes to the caller.
int CreaTaulaValorsPaleta(const PALETA *p, int32_t **taula, uint32_t *longitud)
{
    *taula = nullptr;
    *longitud = 0;
    if (p->n_colors == 0) return 1;
    // Both comparisons fail for a NaN too, and the upper bound keeps the conversion to uint32_t
    // and the + 1 below in range.
    auto cabuda = [](double v) { return v >= 0 && v < 2147483647.0; };
    double maxim = 0;
    for (uint32_t i = 0; i < p->n_colors; i++)
        if (p->estat[i] != ESTAT_PALETA_NODATA && cabuda(p->valors[i])) maxim = std::max(maxim, std::trunc(p->valors[i]));
    // With three entries of values 2, 5 and 9.7 the largest whole value is 9, so n = max(3, 10) =
    // 10, and cells 2, 5 and 9 will hold 0, 1 and 2.
    uint32_t n = std::max(p->n_colors, uint32_t(maxim) + 1);
    auto *t = static_cast<int32_t *>(malloc(size_t(n) * sizeof(int32_t)));
    if (!t) {
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (uint32_t i = 0; i < n; i++) t[i] = -1;
    // When two entries share a whole value, the later one stays in the table.
    for (uint32_t i = 0; i < p->n_colors; i++)
        if (p->estat[i] != ESTAT_PALETA_NODATA && cabuda(p->valors[i])) t[uint32_t(p->valors[i])] = int32_t(i);
    *taula = t;
    *longitud = n;
    return 0;
}

// ------------------------------------------------------------------------------------ colour reduction

namespace {

constexpr uint32_t kMaximColors = 2500;

// Blue runs fastest: with n = 6 the colour (1, 2, 3) is cell (1 * 6 + 2) * 6 + 3 = 51. The
// reference lets callers merge cells in place.
uint64_t &CellaPalclrgb(uint64_t *cub, int n, int r, int g, int b)
{
    return cub[(size_t(r) * size_t(n) + size_t(g)) * size_t(n) + size_t(b)];
}

// The text is a temporary that dies when the callback returns, so a callback that needs it later
// must copy it.
void Progres(FUNCIO_PROGRES_COLORS progres, void *argument, unsigned missatge, long c)
{
    if (progres) progres(argument, FormataMissatge(missatge, c).c_str());
}

struct ColorBarrejat {
    uint8_t r, g, b;
    uint32_t clau;
};

} // namespace

COLOR_LLISTA *RedueixColorsAPaleta(uint32_t *n_colors, uint64_t *cub, int n, void *argument,
                                   FUNCIO_PROGRES_COLORS progres, int flags)
{
    *n_colors = 0;
    // Levels are kept in a uint8_t, hence the upper limit. A size out of range returns null
    // without a message.
    if (n < 1 || n > 255) return nullptr;
    const bool reserva = !(flags & REDUCCIO_SENSE_BLANC_I_NEGRE);
    uint64_t &negre = CellaPalclrgb(cub, n, 0, 0, 0);
    uint64_t &blanc = CellaPalclrgb(cub, n, n - 1, n - 1, n - 1);
    size_t total = size_t(n) * size_t(n) * size_t(n);
    uint64_t c = 0;
    for (size_t i = 0; i < total; i++)
        if (cub[i]) c++;
    // Black and white are about to get a count even where their cells are empty, so they are
    // counted first. With n = 1 both are the same cell, which must not count twice.
    if (reserva) {
        if (!negre) c++;
        if (!blanc && n > 1) c++;
    }
    const uint64_t c_inicial = c;
    // These marks replace the real counts, so that the final sort by descending count puts black
    // and then white ahead of every smaller count.
    auto dona_reservats = [&] {
        negre = 0xFFFFFFFFull - 1 - c_inicial;
        if (n > 1) blanc = 0xFFFFFFFFull - 2 - c_inicial;
    };
    if (reserva) dona_reservats();
    if (c <= kMaximColors) {
        Progres(progres, argument, 962, long(c));
    } else {
        Progres(progres, argument, 960, long(c));
        std::vector<ColorBarrejat> barreja;
        barreja.reserve(size_t(c));
        // The generator starts from a fixed number, so the same cube gives the same order, and the
        // same reduction, on each run.
        uint64_t s = 1;
        for (int r = 0; r < n; r++)
            for (int g = 0; g < n; g++)
                for (int b = 0; b < n; b++)
                    if (CellaPalclrgb(cub, n, r, g, b)) {
                        s = s * ((346ull << 32) + 20021ull) + 1;
                        uint32_t tirada = uint32_t(s >> 32) & 0x7FFFFFFFu;
                        barreja.push_back({uint8_t(r), uint8_t(g), uint8_t(b), tirada % 2147483647u});
                    }
        std::stable_sort(barreja.begin(), barreja.end(),
                         [](const ColorBarrejat &a, const ColorBarrejat &b) { return a.clau < b.clau; });
        // Each merge empties one cell, so 2600 colours need 100 merges.
        const uint64_t cal = c - kMaximColors;
        uint64_t fetes = 0;
        // k is the distance at which a colour absorbs others: the nearest cells go first, and
        // wider shells are tried only while merges are still owed.
        for (int k = 1; k < n && fetes < cal; k++) {
            // An earlier pass may have merged white away, since (n-2, n-2, n-2) reaches it at k =
            // 1, and black has gathered its neighbours' counts. Both get their marks again.
            if (reserva) dona_reservats();
            for (const ColorBarrejat &col : barreja) {
                if (fetes >= cal) break;
                int i = col.r, j = col.g, l = col.b;
                uint64_t &desti = CellaPalclrgb(cub, n, i, j, l);
                // The shuffled list is not updated as cells merge, so a colour emptied meanwhile
                // is skipped here, as is one whose block would leave the cube.
                if (!desti || i + k >= n || j + k >= n || l + k >= n) continue;
                auto fusiona = [&](int a, int b2, int d) {
                    if (fetes >= cal) return;
                    uint64_t &cella = CellaPalclrgb(cub, n, a, b2, d);
                    if (!cella) return;
                    desti += cella;
                    cella = 0;
                    fetes++;
                };
                // Visits each cell at distance exactly k once: the l + k face, the j + k face
                // without the edge they share, then the whole i + k face. That is 7 cells for k =
                // 1 and 19 for k = 2.
                for (int m = 0; m < k; m++) {
                    for (int e = 0; e <= k; e++) fusiona(i + m, j + e, l + k);
                    for (int e = 0; e < k; e++) fusiona(i + m, j + k, l + e);
                }
                for (int m = 0; m <= k; m++)
                    for (int e = 0; e <= k; e++) fusiona(i + k, j + m, l + e);
            }
        }
        if (fetes < cal) {
            MostraMissatgeErrorId(486, long(__LINE__), __FILE__);
            return nullptr;
        }
        negre = 0xFFFFFFFFull - 1;
        if (n > 1) blanc = 0xFFFFFFFFull - 2;
        Progres(progres, argument, 961, 0);
        c = kMaximColors;
    }
    // The spare slots leave room for black and white set again after the merging. The same
    // capacity bounds the loops below, so the filling cannot run past the block.
    size_t capacitat = size_t(c) + 2;
    auto *llista = static_cast<COLOR_LLISTA *>(malloc(capacitat * sizeof(COLOR_LLISTA)));
    if (!llista) {
        MostraMissatgeErrorId(264);
        return nullptr;
    }
    size_t k = 0;
    for (int r = 0; r < n && k < capacitat; r++)
        for (int g = 0; g < n && k < capacitat; g++)
            for (int b = 0; b < n && k < capacitat; b++)
                if (uint64_t v = CellaPalclrgb(cub, n, r, g, b)) llista[k++] = {uint8_t(r), uint8_t(g), uint8_t(b), v};
    // Colours with equal counts keep their cube order, because the sort is stable.
    std::stable_sort(llista, llista + k, [](const COLOR_LLISTA &a, const COLOR_LLISTA &b) { return a.n > b.n; });
    *n_colors = uint32_t(k);
    return llista;
}

COLOR_LLISTA *LlegeixPaletaComLlistaColors(uint32_t *n_colors, int32_t *index_nodata, int nivells, const char *path)
{
    *n_colors = 0;
    *index_nodata = -1;
    PALETA p{};
    if (LlegeixPaleta(path, &p, 0, 1)) {
        AlliberaPaleta(&p, 0);
        return nullptr;
    }
    auto *llista = static_cast<COLOR_LLISTA *>(malloc((p.n_colors ? p.n_colors : 1) * sizeof(COLOR_LLISTA)));
    if (!llista) {
        MostraMissatgeErrorId(264);
        AlliberaPaleta(&p, 0);
        return nullptr;
    }
    for (uint32_t i = 0; i < p.n_colors; i++) {
        // Integer scaling to 0..nivells-1: with 6 levels 255 gives 5, and 128 gives 128 * 5 / 255
        // = 2.
        llista[i].r = uint8_t(unsigned(p.r[i]) * unsigned(nivells - 1) / 255);
        llista[i].g = uint8_t(unsigned(p.g[i]) * unsigned(nivells - 1) / 255);
        llista[i].b = uint8_t(unsigned(p.b[i]) * unsigned(nivells - 1) / 255);
        // There are no pixel counts here. Falling numbers (3, 2, 1 for three entries) keep the
        // file's order and still satisfy the descending order of a colour list.
        llista[i].n = p.n_colors - i;
        if (p.estat[i] == ESTAT_PALETA_NODATA && *index_nodata < 0) *index_nodata = int32_t(i);
    }
    *n_colors = p.n_colors;
    AlliberaPaleta(&p, 0);
    return llista;
}

uint32_t CercaColorMesProper(const COLOR_LLISTA *llista, uint32_t n, int t, int r, int g, int b)
{
    int limit = 3 * t;
    uint32_t millor = 0;
    for (uint32_t i = 0; i < n; i++) {
        // The sum is tested after each component to drop far colours early. An entry exactly at
        // the limit passes, so among equally near ones the last wins: for (10, 10, 10), the entry
        // (10, 10, 13) replaces an earlier (12, 11, 10), both at 3. An exact match returns at
        // once.
        int d = std::abs(int(llista[i].r) - r);
        if (d > limit) continue;
        d += std::abs(int(llista[i].g) - g);
        if (d > limit) continue;
        d += std::abs(int(llista[i].b) - b);
        if (d > limit) continue;
        if (d == 0) return i;
        millor = i;
        limit = d;
    }
    return millor;
}

double CercaValorColorMesProper(const PALETA *p, double valor)
{
    if (p->n_colors == 0) return valor;
    // The last entry whose value does not exceed the one given.
    uint32_t baix = 0, alt = p->n_colors;
    // With values 10, 20, 30 and 25 given, baix moves to 1, alt drops to 2 and entry 1 is taken. A
    // value below them all leaves baix at 0.
    while (alt - baix > 1) {
        uint32_t mig = baix + (alt - baix) / 2;
        if (p->valors[mig] <= valor)
            baix = mig;
        else
            alt = mig;
    }
    uint32_t propi = baix;
    long millor = -1;
    uint32_t index = 0;
    for (uint32_t i = 0; i < p->n_colors; i++) {
        if (i == propi || p->estat[i] == ESTAT_PALETA_SENSE_COLOR || p->estat[i] == ESTAT_PALETA_NODATA) continue;
        // Squared distance over the 8-bit arrays, so the palette must have been read without
        // PALETA_COLORS_16BITS. It is at most 3 * 255 * 255 = 195075.
        long dr = long(p->r[i]) - p->r[propi], dg = long(p->g[i]) - p->g[propi], db = long(p->b[i]) - p->b[propi];
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the first of several equally near entries.
        if (millor < 0 || d < millor) {
            millor = d;
            index = i;
        }
    }
    return p->valors[index];
}

namespace {

constexpr double kPi = 3.14159265358979323846;

uint8_t LimitaByte(double v)
{
    // Fractions are cut off, so callers that want rounding must round before the call.
    if (v > 255) return 255;
    if (v <= 0) return 0;
    return uint8_t(v);
}

} // namespace

int ConverteixRGBAIHS(uint8_t r8, uint8_t g8, uint8_t b8, double *h, double *s, double *i)
{
    double r = r8, g = g8, b = b8;
    *i = (r + g + b) / std::sqrt(3.0);
    double v1 = (r + g - 2 * b) / std::sqrt(6.0);
    // The numerator is a whole number, so the test for zero is exact. It also catches colours off
    // the grey axis where r + g = 2b, such as (200, 0, 100). The intensity is already set and does
    // not feel the change: white keeps 765 / sqrt(3) but takes hue 0 from (255, 255, 254).
    if (v1 == 0) {
        // A colour on the grey axis has no hue: a neighbour of it gives one.
        if (b > 0)
            b -= 1;
        else if (r < 255)
            r += 1;
        else if (g < 255)
            g += 1;
        v1 = (r + g - 2 * b) / std::sqrt(6.0);
    }
    double v2 = (r - g) / std::sqrt(2.0);
    if (v1 == 0) {
        *h = 0;
        *s = 0;
    } else {
        *h = std::atan2(v2, v1);
        *s = std::sqrt(v1 * v1 + v2 * v2);
    }
    return 0;
}

int ConverteixIHSARGB(double h, double s, double i, uint8_t *r, uint8_t *g, uint8_t *b)
{
    // Turns the polar pair back into the two colour axes and adds the grey part. With s = 0 all
    // three components equal i / sqrt(3): i = 173.3 gives 100 after truncation.
    double a = std::cos(h) * s / std::sqrt(6.0), bb = std::sin(h) * s / std::sqrt(2.0), m = i / std::sqrt(3.0);
    *r = LimitaByte(m + a + bb);
    *g = LimitaByte(m + a - bb);
    *b = LimitaByte(m - 2 * a);
    return 0;
}

int ConverteixRGBAIHS8(uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *h, uint8_t *s, uint8_t *i)
{
    double r = r8, g = g8, b = b8;
    *i = LimitaByte(ArrodoneixMeitatsEnfora((r + g + b) / 3));
    double v1 = (r + g - 2 * b) / std::sqrt(6.0), v2 = (r - g) / std::sqrt(2.0);
    // Unlike the version in doubles, no neighbour is tried: hue and saturation are both 0.
    if (v1 == 0) {
        *h = 0;
        *s = 0;
        return 0;
    }
    double hh = std::atan2(v2, v1);
    // Pi and -pi are the same direction, but the formula would give 256, cut to 255, for one and 0
    // for the other. Pure blue has hue pi and gets 0. The margin absorbs rounding in atan2.
    bool es_pi = std::fabs(hh - kPi) <= 25 * std::ldexp(1.0, -23) * kPi;
    *h = es_pi ? 0 : LimitaByte(ArrodoneixMeitatsEnfora((hh / kPi + 1) * 128));
    *s = LimitaByte(ArrodoneixMeitatsEnfora(std::sqrt(1.5 * (v1 * v1 + v2 * v2))));
    return 0;
}

int ConverteixIHS8ARGB(uint8_t h8, uint8_t s8, uint8_t i8, uint8_t *r, uint8_t *g, uint8_t *b)
{
    // Reverses the byte scales: 128 is hue 0, and saturation 255 becomes 255 * sqrt(2/3) = 208.2.
    // Pure blue, stored as (0, 255, 85), gives a = -85, hence 85 - 85 = 0 for red and green and 85
    // + 170 = 255 for blue.
    double h = (h8 / 128.0 - 1) * kPi, s = s8 * std::sqrt(2.0 / 3.0), m = i8;
    double a = std::cos(h) * s / std::sqrt(6.0), bb = std::sin(h) * s / std::sqrt(2.0);
    *r = LimitaByte(ArrodoneixMeitatsEnfora(m + a + bb));
    *g = LimitaByte(ArrodoneixMeitatsEnfora(m + a - bb));
    *b = LimitaByte(ArrodoneixMeitatsEnfora(m - 2 * a));
    return 0;
}
