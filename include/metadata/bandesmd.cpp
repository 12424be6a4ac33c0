// Record values from raster bands.
#include "metadata/bandesmd.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/mesfrequent.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "metadata/qualitat.h"

namespace {

// The flag byte of element i.
struct MarcaIgual {
    const uint8_t *marques;
    size_t pas;
    uint8_t marca;
    // The flags share the stride of the values, so with pas 100 element 2 reads marques[200]. A
    // null marques qualifies no element.
    bool operator()(uint32_t i) const { return marques && marques[size_t(i) * pas] == marca; }
};

enum GrupTipus { G_BIT, G_BYTE, G_ENTER16, G_ENTER32, G_REAL32, G_SENSE_SIGNE16, G_REAL64, G_CAP };

// Codes are grouped by how a cell is stored, whatever the sign or second digit: 2, 22 and -2 all
// share one 16-bit range. A code not listed gives G_CAP, which both NODATA functions below answer
// with 1.
GrupTipus Grup(int8_t codi)
{
    switch (codi) {
    case 0: case 10: return G_BIT;
    case 1: case 11: case 12: case 13: case 14: case 15: case -1: return G_BYTE;
    case 2: case 22: case 23: case 24: case 25: case -2: return G_ENTER16;
    case 3: case 32: case 33: case 34: case 35: case -3: return G_ENTER32;
    case 4: case 42: case 43: case 44: case 45: case -4: return G_REAL32;
    case 5: case 52: case 53: case 54: case 55: case -5: return G_SENSE_SIGNE16;
    case 8: case 82: case 83: case 84: case 85: case -8: return G_REAL64;
    default: return G_CAP;
    }
}

// The new text is built before the old one is freed, so a failed allocation leaves *text as it
// was. *text must be null or a malloc block, since it is passed to free.
bool PosaText(char **text, GrupTipus g, double v)
{
    char b[64];
    // Nine digits for a float and seventeen for a double are enough to read back the same binary
    // value. The cast to float comes first, so the digits are those of the value a float band can
    // hold.
    if (g == G_REAL32)
        RealFloatACadenaXifresSignificatives(b, 9, float(v));
    else if (g == G_REAL64)
        RealACadenaXifresSignificatives(b, 17, v);
    else
        RealACadenaDecimals(b, 0, v);
    char *nou = strdup(b);
    if (!nou) {
        MostraErrorMancaMemoria();
        return false;
    }
    free(*text);
    *text = nou;
    return true;
}

} // namespace

const PARAMETRES_QUALITAT *DonaQualitatMesFrequent(const PARAMETRES_QUALITAT *primer, size_t pas, uint32_t n)
{
    // MesFrequent wants an equality test, and any nonzero answer of ComparaQualitat counts as
    // equal here.
    return MesFrequent(primer, pas, n,
                       [](const PARAMETRES_QUALITAT *a, const PARAMETRES_QUALITAT *b) { return ComparaQualitat(a, b) != 0; });
}

void DonaLlistaPeriodesMesFrequent(const int32_t *primer_n, PERIODE *const *primer_llista, size_t pas, uint32_t n,
                                   int32_t *n_tria, const PERIODE **tria)
{
    *n_tria = 0;
    *tria = nullptr;
    // The outputs are already 0 and null at this point, so an early return still leaves the caller
    // a usable empty list.
    if (!primer_n || !primer_llista || n == 0) return;
    // Elements are compared by index, since the count and the array sit at different places.
    auto llista = [&](const int32_t *e) {
        // The selector hands back only the address of a count. Its distance from primer_n divided
        // by pas gives the element: with pas 400, an address 800 bytes on is element 2, whose
        // array pointer lies 800 bytes after primer_llista.
        size_t i = size_t((const char *)e - (const char *)primer_n) / pas;
        return *(PERIODE *const *)((const char *)primer_llista + i * pas);
    };
    const int32_t *r = MesFrequent(primer_n, pas, n, [&](const int32_t *a, const int32_t *b) {
        return ComparaLlistesPeriodes(*a, llista(a), *b, llista(b)) == 1;
    });
    *n_tria = *r;
    *tria = llista(r);
}

const void *const *DonaValorApuntatMesFrequent(const void *const *punters, uint32_t n, size_t mida)
{
    return MesFrequent(punters, sizeof(void *), n, [mida](const void *const *a, const void *const *b) {
        // Two nulls match each other and nothing else. The test must stay first, since the next
        // line dereferences both pointers.
        if (!*a || !*b) return !*a && !*b;
        // Any size other than 1 is read as an int32_t, so the pointed values must then be four
        // readable bytes.
        return mida == 1 ? *(const uint8_t *)*a == *(const uint8_t *)*b : *(const int32_t *)*a == *(const int32_t *)*b;
    });
}

const double *DonaValorMesFrequentCondicionat(const double *primer, const uint8_t *marques, size_t pas, uint32_t n)
{
    return MesFrequentValid(primer, pas, n, [](const double *a, const double *b) { return DoublesIguals(*a, *b); },
                            MarcaIgual{marques, pas, 1});
}

const char *DonaTextMesFrequentCondicionat(const char *primer, const uint8_t *marques, uint8_t marca, size_t pas,
                                           uint32_t n)
{
    return MesFrequentValid(primer, pas, n, [](const char *a, const char *b) { return strcmp(a, b) == 0; },
                            MarcaIgual{marques, pas, marca});
}

const uint8_t *DonaByteMesFrequentCondicionat(const uint8_t *primer, const uint8_t *marques, size_t pas, uint32_t n)
{
    return MesFrequentValid(primer, pas, n, [](const uint8_t *a, const uint8_t *b) { return *a == *b; },
                            MarcaIgual{marques, pas, 3});
}

int DonaNoDataPerDefecte(int8_t codi, double *valor, char **text)
{
    GrupTipus g = Grup(codi);
    double v;
    switch (g) {
    case G_BIT: v = 1; break;
    case G_BYTE: v = 255; break;
    case G_ENTER16: v = 32767; break;
    case G_ENTER32: v = 2147483647.0; break;
    case G_SENSE_SIGNE16: v = 65535; break;
    // The constant is a float literal widened to double, so it equals exactly what a float cell
    // holds after the same rounding.
    case G_REAL32: v = double(-5.3e37f); break;
    case G_REAL64: v = -2.9e301; break;
    default: return 1;
    }
    // *valor is written only once the text is in place, so value and text change together or not
    // at all. Code 12, for example, falls in G_BYTE and yields 255 with the text "255".
    if (!PosaText(text, g, v)) return 1;
    *valor = v;
    return 0;
}

int AjustaNoDataATipus(int8_t codi, double valor, double *ajustat, char **text)
{
    GrupTipus g = Grup(codi);
    double lim[2];
    switch (g) {
    case G_BIT: lim[0] = 0, lim[1] = 1; break;
    case G_BYTE: lim[0] = 0, lim[1] = 255; break;
    case G_ENTER16: lim[0] = -32768, lim[1] = 32767; break;
    case G_ENTER32: lim[0] = -2147483648.0, lim[1] = 2147483647.0; break;
    case G_SENSE_SIGNE16: lim[0] = 0, lim[1] = 65535; break;
    // These are the largest finite floats, so an infinite value is brought down to a finite one.
    case G_REAL32: lim[0] = -3.4028234663852886e38, lim[1] = 3.4028234663852886e38; break;
    // With infinite bounds the clamp below changes nothing for a double.
    case G_REAL64: lim[0] = -HUGE_VAL, lim[1] = HUGE_VAL; break;
    default: return 1;
    }
    double v = valor;
    if (std::isnan(v)) {
        // Turned into the lower bound, a NaN would mark a real value of the band as missing.
        if (g != G_REAL32 && g != G_REAL64) return 1;
    } else {
        // For a byte type 300 becomes 255 and -5 becomes 0.
        v = v < lim[0] ? lim[0] : v > lim[1] ? lim[1] : v;
    }
    if (!PosaText(text, g, v)) return 1;
    *ajustat = v;
    return 0;
}
