// Units of length and area: fixed tables, aliases, factors and the user's converters.
#include "general/unitats.h"

#include <cstring>
#include <string>

#include "general/LecQXPar.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/stb.h"

namespace {

// Turns unit names into positions in fixed tables and works out conversion factors between lengths
// or between areas. A text is sought first among the standard names and then among the aliases,
// byte for byte; the unit index obtained also selects the row or column of the numeric tables, so
// these must keep the order of the names. Length factors are laid out in a matrix at compile time,
// while area factors are divided out on request. Names for unknown units and pixels are recognised
// apart from the tables. The last functions read the user's converters from an INI file into the
// application's parameters, independently of the tables.
struct ALIES_UNITAT {
    const char *alies;
    // Index in the name table of the same kind, not in the alias table: 5 is "m" for a length
    // alias and "m\262" for an area alias.
    int unitat;
};

// Windows-1252 bytes, written in octal: 0xB5 micro, 0xB0 degree, 0xB2 squared, 0xE0 0xE1 accented a,
// 0xF8 0xFD the degree sign and the squared-degree pair of code page 850 read as Windows-1252.
const char *const kNomsLongitud[] = {"nm", "\265m", "mm", "cm", "dm",   "m",    "dam", "hm",
                                     "km", "inch",  "ft", "yd", "S.M.", "N.M.", "\260"};
// The first 15 names are the length names in the same order with \262 added, which
// DonaUnitatSuperficie relies on when it builds an area name. The last three have no length
// counterpart.
const char *const kNomsSuperficie[] = {"nm\262",   "\265m\262", "mm\262",   "cm\262",   "dm\262", "m\262",
                                       "dam\262",  "hm\262",    "km\262",   "inch\262", "ft\262", "yd\262",
                                       "S.M.\262", "N.M.\262",  "\260\262", "ac",       "a",      "ha"};
// Matching is case-sensitive, so each accepted capitalisation needs its own row. Folding case
// would confuse "nm", the name at index 0 (1e-9 m), with "NM", an alias of index 13 (1852 m).
const ALIES_UNITAT kAliesLongitud[] = {
    {"Cm", 3},
    {"CM", 3},
    {"Dm", 4},
    {"DM", 4},
    {"DAm", 6},
    {"Dam", 6},
    {"DAM", 6},
    {"DaM", 6},
    {"Hm", 7},
    {"HM", 7},
    {"Km", 8},
    {"KM", 8},
    {"M", 5},
    {"EPSG:9001", 5},
    {"metre", 5},
    {"inch", 9},
    {"inches", 9},
    {"polzada", 9},
    {"polzades", 9},
    {"pulgada", 9},
    {"pulgadas", 9},
    {"pz", 9},
    {"\"", 9},
    {"''", 9},
    {"feet", 10},
    {"foot", 10},
    {"peu", 10},
    {"peus", 10},
    {"pie", 10},
    {"pies", 10},
    {"'", 10},
    {"EPSG:9002", 10},
    {"yard", 11},
    {"yards", 11},
    {"iarda", 11},
    {"iardes", 11},
    {"yarda", 11},
    {"yardas", 11},
    {"statute mile", 12},
    {"statute miles", 12},
    {"milla", 12},
    {"millas", 12},
    {"milles", 12},
    {"mile", 12},
    {"miles", 12},
    {"milla terrestre", 12},
    {"milles terrestres", 12},
    {"millas terrestres", 12},
    {"SM", 12},
    {"M.T.", 12},
    {"nautical mile", 13},
    {"nautical miles", 13},
    {"milla n\340utica", 13},
    {"milles n\340utiques", 13},
    {"milla n\341utica", 13},
    {"millas n\341uticas", 13},
    {"NM", 13},
    {"M.N.", 13},
    {"MN", 13},
    {"EPSG:9015", 13},
    {"degree", 14},
    {"degrees", 14},
    {"grau", 14},
    {"graus", 14},
    {"grado", 14},
    {"grados", 14},
    {"deg", 14},
    {"\370", 14},
    {"g", 14},
};
// Nothing strips "sq", "2" or "^2" from a text, so each accepted spelling must stand here whole.
// An octal escape takes at most three digits, so "\2602" is the byte 0xB0 followed by the
// character 2.
const ALIES_UNITAT kAliesSuperficie[] = {
    {"Cm2", 3},
    {"Cm^2", 3},
    {"sq Cm", 3},
    {"sq. Cm", 3},
    {"sq.Cm", 3},
    {"Cm\262", 3},
    {"CM2", 3},
    {"CM^2", 3},
    {"sq CM", 3},
    {"sq. CM", 3},
    {"sq.CM", 3},
    {"CM\262", 3},
    {"Dm2", 4},
    {"Dm^2", 4},
    {"sq Dm", 4},
    {"sq. Dm", 4},
    {"sq.Dm", 4},
    {"Dm\262", 4},
    {"DM2", 4},
    {"DM^2", 4},
    {"sq DM", 4},
    {"sq. DM", 4},
    {"sq.DM", 4},
    {"DM\262", 4},
    {"DAm2", 6},
    {"DAm^2", 6},
    {"sq DAm", 6},
    {"sq. DAm", 6},
    {"sq.DAm", 6},
    {"DAm\262", 6},
    {"Dam2", 6},
    {"Dam^2", 6},
    {"sq Dam", 6},
    {"sq. Dam", 6},
    {"sq.Dam", 6},
    {"Dam\262", 6},
    {"DAM2", 6},
    {"DAM^2", 6},
    {"sq DAM", 6},
    {"sq. DAM", 6},
    {"sq.DAM", 6},
    {"DAM\262", 6},
    {"DaM2", 6},
    {"DaM^2", 6},
    {"sq DaM", 6},
    {"sq. DaM", 6},
    {"sq.DaM", 6},
    {"DaM\262", 6},
    {"Hm2", 7},
    {"Hm^2", 7},
    {"sq Hm", 7},
    {"sq. Hm", 7},
    {"sq.Hm", 7},
    {"Hm\262", 7},
    {"HM2", 7},
    {"HM^2", 7},
    {"sq HM", 7},
    {"sq. HM", 7},
    {"sq.HM", 7},
    {"HM\262", 7},
    {"Km2", 8},
    {"Km^2", 8},
    {"sq Km", 8},
    {"sq. Km", 8},
    {"sq.Km", 8},
    {"Km\262", 8},
    {"KM2", 8},
    {"KM^2", 8},
    {"sq KM", 8},
    {"sq. KM", 8},
    {"sq.KM", 8},
    {"KM\262", 8},
    {"M2", 5},
    {"M^2", 5},
    {"sq M", 5},
    {"sq. M", 5},
    {"sq.M", 5},
    {"M\262", 5},
    {"inch2", 9},
    {"inch^2", 9},
    {"sq inch", 9},
    {"sq. inch", 9},
    {"sq.inch", 9},
    {"inches2", 9},
    {"inches^2", 9},
    {"sq inches", 9},
    {"sq. inches", 9},
    {"sq.inches", 9},
    {"inches\262", 9},
    {"polzada2", 9},
    {"polzada^2", 9},
    {"polzada\262", 9},
    {"polzades2", 9},
    {"polzades^2", 9},
    {"polzades\262", 9},
    {"pulgada2", 9},
    {"pulgada^2", 9},
    {"pulgada\262", 9},
    {"pulgadas2", 9},
    {"pulgadas^2", 9},
    {"pulgadas\262", 9},
    {"pz2", 9},
    {"pz^2", 9},
    {"pz\262", 9},
    {"feet2", 10},
    {"feet^2", 10},
    {"sq feet", 10},
    {"sq. feet", 10},
    {"sq.feet", 10},
    {"feet\262", 10},
    {"foot2", 10},
    {"foot^2", 10},
    {"sq foot", 10},
    {"sq. foot", 10},
    {"sq.foot", 10},
    {"foot\262", 10},
    {"peu2", 10},
    {"peu^2", 10},
    {"peu\262", 10},
    {"peus2", 10},
    {"peus^2", 10},
    {"peus\262", 10},
    {"pie2", 10},
    {"pie^2", 10},
    {"pie\262", 10},
    {"pies2", 10},
    {"pies^2", 10},
    {"pies\262", 10},
    {"yard2", 11},
    {"yard^2", 11},
    {"sq yard", 11},
    {"sq. yard", 11},
    {"sq.yard", 11},
    {"yard\262", 11},
    {"yards2", 11},
    {"yards^2", 11},
    {"sq yards", 11},
    {"sq. yards", 11},
    {"sq.yards", 11},
    {"yards\262", 11},
    {"iarda2", 11},
    {"iarda^2", 11},
    {"iarda\262", 11},
    {"iardes2", 11},
    {"iardes^2", 11},
    {"iardes\262", 11},
    {"yarda2", 11},
    {"yarda^2", 11},
    {"yarda\262", 11},
    {"yardas2", 11},
    {"yardas^2", 11},
    {"yardas\262", 11},
    {"statute mile2", 12},
    {"statute mile^2", 12},
    {"sq statute mile", 12},
    {"sq. statute mile", 12},
    {"sq.statute mile", 12},
    {"statute mile\262", 12},
    {"statute miles2", 12},
    {"statute miles^2", 12},
    {"sq statute miles", 12},
    {"sq. statute miles", 12},
    {"sq.statute miles", 12},
    {"statute miles\262", 12},
    {"milla2", 12},
    {"milla^2", 12},
    {"milla\262", 12},
    {"millas2", 12},
    {"millas^2", 12},
    {"millas\262", 12},
    {"milles2", 12},
    {"milles^2", 12},
    {"milles\262", 12},
    {"mile2", 12},
    {"mile^2", 12},
    {"sq mile", 12},
    {"sq. mile", 12},
    {"sq.mile", 12},
    {"mile\262", 12},
    {"miles2", 12},
    {"miles^2", 12},
    {"sq miles", 12},
    {"sq. miles", 12},
    {"sq.miles", 12},
    {"miles\262", 12},
    {"milla terrestre2", 12},
    {"milla terrestre^2", 12},
    {"milla terrestre\262", 12},
    {"milles terrestres2", 12},
    {"milles terrestres^2", 12},
    {"milles terrestres\262", 12},
    {"millas terrestres2", 12},
    {"millas terrestres^2", 12},
    {"millas terrestres\262", 12},
    {"SM2", 12},
    {"SM^2", 12},
    {"sq SM", 12},
    {"sq. SM", 12},
    {"sq.SM", 12},
    {"SM\262", 12},
    {"M.T.2", 12},
    {"M.T.^2", 12},
    {"M.T.\262", 12},
    {"nautical mile2", 13},
    {"nautical mile^2", 13},
    {"sq nautical mile", 13},
    {"sq. nautical mile", 13},
    {"sq.nautical mile", 13},
    {"nautical miles2", 13},
    {"nautical miles^2", 13},
    {"sq nautical miles", 13},
    {"sq. nautical miles", 13},
    {"sq.nautical miles", 13},
    {"milla n\340utica2", 13},
    {"milla n\340utica^2", 13},
    {"milles n\340utiques2", 13},
    {"milles n\340utiques^2", 13},
    {"milla n\341utica2", 13},
    {"milla n\341utica^2", 13},
    {"millas n\341uticas2", 13},
    {"millas n\341uticas^2", 13},
    {"NM2", 13},
    {"NM^2", 13},
    {"M.N.2", 13},
    {"M.N.^2", 13},
    {"MN2", 13},
    {"MN^2", 13},
    {"are", 16},
    {"ares", 16},
    {"areas", 16},
    {"arees", 16},
    {"\341reas", 16},
    {"\340rees", 16},
    {"hectare", 17},
    {"hectares", 17},
    {"hect\340rea", 17},
    {"hect\341rea", 17},
    {"hect\340rees", 17},
    {"hect\341reas", 17},
    {"hectarea", 17},
    {"hectarees", 17},
    {"hectareas", 17},
    {"\2602", 14},
    {"\260^2", 14},
    {"degree2", 14},
    {"degree^2", 14},
    {"sq degree", 14},
    {"sq. degree", 14},
    {"sq.degree", 14},
    {"degrees2", 14},
    {"degrees^2", 14},
    {"sq degrees", 14},
    {"sq. degrees", 14},
    {"sq.degrees", 14},
    {"grau2", 14},
    {"grau^2", 14},
    {"graus2", 14},
    {"graus^2", 14},
    {"grado2", 14},
    {"grado^2", 14},
    {"grados2", 14},
    {"grados^2", 14},
    {"deg2", 14},
    {"deg^2", 14},
    {"sq deg", 14},
    {"sq. deg", 14},
    {"sq.deg", 14},
    {"\370\375", 14},
    {"g2", 14},
    {"g^2", 14},
};

// The counts come from outside these tables, and a row added or removed without changing them
// stops the build here. A new area unit also needs its value in kPerMetreQuadrat: that array is
// sized by the count, so a missing last value would silently become 0.
static_assert(sizeof kNomsLongitud / sizeof *kNomsLongitud == N_UNITATS_LONGITUD);
static_assert(sizeof kNomsSuperficie / sizeof *kNomsSuperficie == N_UNITATS_SUPERFICIE);
static_assert(sizeof kAliesLongitud / sizeof *kAliesLongitud == N_ALIES_LONGITUD);
static_assert(sizeof kAliesSuperficie / sizeof *kAliesSuperficie == N_ALIES_SUPERFICIE);

// Length of each unit in metres.
constexpr double kMetres[N_UNITATS_LONGITUD] = {1e-9,   1e-6,   0.001,  0.01, 0.1,           1, 10, 100, 1000, 0.0254,
                                                0.3048, 0.9144, 1609.3, 1852, 111136.5443079};

// Factor table, row the unit converted from, column the unit converted to; the diagonal is exactly 1.
struct TAULA_FACTORS {
    // A quantity in unit i times f[i][j] gives the quantity in unit j. From km (8) to m (5) the
    // factor is 1000 / 1 = 1000, so 2 km become 2000 m.
    double f[N_UNITATS_LONGITUD][N_UNITATS_LONGITUD];
    // Before C++20 a constexpr constructor has to initialise its members, hence the f() ahead of
    // the loops that fill them.
    constexpr TAULA_FACTORS() : f()
    {
        for (int i = 0; i < N_UNITATS_LONGITUD; i++)
            for (int j = 0; j < N_UNITATS_LONGITUD; j++) f[i][j] = i == j ? 1.0 : kMetres[i] / kMetres[j];
    }
};
// Being constexpr, the matrix is ready before any start-up code runs, so static initialisers
// elsewhere may ask for factors.
constexpr TAULA_FACTORS kFactorsLongitud;

// Number of each area unit in one square metre.
const double kPerMetreQuadrat[N_UNITATS_SUPERFICIE] = {1e18,
                                                       1e12,
                                                       1e6,
                                                       1e4,
                                                       100,
                                                       1,
                                                       0.01,
                                                       0.0001,
                                                       1e-6,
                                                       1550.0031000062,
                                                       10.763910416709722,
                                                       1.1959900463010802,
                                                       3.8612327173105923e-7,
                                                       2.9155334959812285e-7,
                                                       8.096293112709648e-11,
                                                       0.000247107,
                                                       0.01,
                                                       0.0001};

// The text must not be null; the callers test that first. The result is the unit index itself, or
// -1.
int PosicioNom(const char *t, const char *const *noms, int n)
{
    for (int i = 0; i < n; i++)
        if (strcmp(t, noms[i]) == 0) return i;
    return -1;
}

// Gives the row of the alias, not the unit: the length alias "M" is in row 12 and its unit is 5.
// Callers that need the unit must go through alies[row].unitat.
int PosicioAlies(const char *t, const ALIES_UNITAT *alies, int n)
{
    for (int i = 0; i < n; i++)
        if (strcmp(t, alies[i].alies) == 0) return i;
    return -1;
}

// The unit a text names: by name, else by the first equal alias; -1 when unknown.
int Resol(const char *t, const char *const *noms, int n_noms, const ALIES_UNITAT *alies, int n_alies)
{
    // Null counts as an unknown unit, so the public conversion functions accept null names and
    // answer 0.
    if (!t) return -1;
    // Names go first, so a text present in both tables, such as "inch", is settled here.
    int p = PosicioNom(t, noms, n_noms);
    if (p >= 0) return p;
    int a = PosicioAlies(t, alies, n_alies);
    return a >= 0 ? alies[a].unitat : -1;
}

int ResolLongitud(const char *t)
{
    return Resol(t, kNomsLongitud, N_UNITATS_LONGITUD, kAliesLongitud, N_ALIES_LONGITUD);
}

int ResolSuperficie(const char *t)
{
    return Resol(t, kNomsSuperficie, N_UNITATS_SUPERFICIE, kAliesSuperficie, N_ALIES_SUPERFICIE);
}

// Case folding of Windows-1252 letters, accented ones included.
unsigned char MinusculaUnitats(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c + 32;
    // Capitals and small letters lie 32 apart in this range too: 0xCD becomes 0xED. 0xD7 is the
    // multiplication sign, which has no small form, and 0xDF is already a small letter.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}

// Compares whole texts by default, or at most the first n bytes. Neither pointer may be null.
bool IgualSenseCas(const char *a, const char *b, size_t n = SIZE_MAX)
{
    for (size_t i = 0; i < n; i++) {
        if (MinusculaUnitats((unsigned char)a[i]) != MinusculaUnitats((unsigned char)b[i])) return false;
        // Only NUL folds to NUL, so at this point both texts have ended together.
        if (!a[i]) return true;
    }
    return true;
}

bool EsInterrogant(const char *t) { return t && strcmp(t, "?") == 0; }
bool EsUnknown(const char *t) { return t && IgualSenseCas(t, "unknown"); }
// Only the first five bytes count, so "Pixels" is accepted too, whereas "unknown" has to match in
// full. \355 is the accented i.
bool EsPixel(const char *t) { return t && (IgualSenseCas(t, "p\355xel", 5) || IgualSenseCas(t, "pixel", 5)); }

// Replaces an alias with its standard name in the caller's own buffer and returns 1; a standard
// name stays as it is, and an unknown one gives 0 unchanged. The standard name can be longer than
// the alias ("SM" becomes "S.M."), so mida must be the size of the buffer and not the length of
// the text.
int Normalitza(char *t, size_t mida, const char *const *noms, int n_noms, const ALIES_UNITAT *alies, int n_alies)
{
    if (!t) return 0;
    if (PosicioNom(t, noms, n_noms) >= 0) return 1;
    int a = PosicioAlies(t, alies, n_alies);
    if (a < 0) return 0;
    // With a size of 0 nothing is written, yet the result is still 1 because the unit is known.
    if (mida) CopiaCadenaAcotada(t, noms[alies[a].unitat], mida);
    return 1;
}

// The position is a row of whichever table matched: as lengths, "km" gives 8 from the names and
// "KM" gives 11 from the aliases. It is therefore not a unit index by itself. On failure *posicio
// is left untouched, and a null posicio just asks whether the unit is known.
int CercaUnitats(const char *t, int *posicio, const char *const *noms, int n_noms, const ALIES_UNITAT *alies, int n_alies)
{
    if (!t) return 0;
    int p = PosicioNom(t, noms, n_noms);
    if (p < 0) p = PosicioAlies(t, alies, n_alies);
    if (p < 0) return 0;
    if (posicio) *posicio = p;
    return 1;
}

} // namespace

// Multiply a value in `de` by the factor to get it in `a`. The factor is set to 1 before any test,
// so a caller that ignores a 0 result leaves its values unscaled.
int DonaFactorConversioUnitats(const char *de, double *factor, const char *a)
{
    *factor = 1.0;
    // Identical texts succeed without a lookup, so even a unit absent from the tables converts to
    // itself. Two nulls do not pass here and end in 0.
    if (de && a && strcmp(de, a) == 0) return 1;
    int j = ResolLongitud(a);
    if (j < 0) return 0;
    int i = ResolLongitud(de);
    if (i < 0) return 0;
    *factor = kFactorsLongitud.f[i][j];
    return 1;
}

// The table holds units per square metre, so the division is the reverse of the one for lengths:
// from "ha" (17) to "m\262" (5) it is 1 / 0.0001, about 10000.
int DonaFactorConversioUnitatsSuperficie(const char *de, double *factor, const char *a)
{
    *factor = 1.0;
    if (de && a && strcmp(de, a) == 0) return 1;
    int j = ResolSuperficie(a);
    if (j < 0) return 0;
    int i = ResolSuperficie(de);
    if (i < 0) return 0;
    *factor = i == j ? 1.0 : kPerMetreQuadrat[j] / kPerMetreQuadrat[i];
    return 1;
}

int FactorConversioUnitatsEsU(const char *a, const char *b)
{
    double f;
    // Both tests are needed, because a failed conversion also leaves 1 in f. Comparing exactly
    // works for two spellings of one unit, such as "M" and "metre", since the diagonal holds
    // exactly 1.
    return DonaFactorConversioUnitats(a, &f, b) == 1 && f == 1.0;
}

// Different units of the same size count as well: "ha" and "hm\262" both have 0.0001 per square
// metre, and their quotient is exactly 1.
int FactorConversioSuperficieEsU(const char *a, const char *b)
{
    double f;
    return DonaFactorConversioUnitatsSuperficie(a, &f, b) == 1 && f == 1.0;
}

// Lengths are tried before areas, and a length against an area fails in both. Of the unknown
// markers only "?" with "unknown" is matched specially; "?" with "pixel" gives 0 here but 1 in
// SonParellUnitatsDesconegudes.
int SonUnitatsEquivalents(const char *a, const char *b)
{
    if ((EsInterrogant(a) && EsUnknown(b)) || (EsUnknown(a) && EsInterrogant(b))) return 1;
    if (FactorConversioUnitatsEsU(a, b)) return 1;
    return FactorConversioSuperficieEsU(a, b);
}

int SonParellUnitatsDesconegudes(const char *a, const char *b)
{
    // Lists the three mixed pairs in one order only; the two calls below cover both orders. Two
    // markers of the same kind, such as "?" and "?", are not a pair and give 0.
    auto parell = [](const char *x, const char *y) {
        return (EsInterrogant(x) && EsUnknown(y)) || (EsInterrogant(x) && EsPixel(y)) || (EsUnknown(x) && EsPixel(y));
    };
    return parell(a, b) || parell(b, a);
}

// Recognises just these markers: a name missing from the tables gives 0, and so does null.
int EsUnitatDesconeguda(const char *unitat) { return EsInterrogant(unitat) || EsUnknown(unitat) || EsPixel(unitat); }

int NormalitzaNomUnitatLongitud(char *unitat, size_t mida)
{
    return Normalitza(unitat, mida, kNomsLongitud, N_UNITATS_LONGITUD, kAliesLongitud, N_ALIES_LONGITUD);
}

int NormalitzaNomUnitatSuperficie(char *unitat, size_t mida)
{
    return Normalitza(unitat, mida, kNomsSuperficie, N_UNITATS_SUPERFICIE, kAliesSuperficie, N_ALIES_SUPERFICIE);
}

int CercaNomUnitatLongitud(const char *unitat, int *posicio)
{
    return CercaUnitats(unitat, posicio, kNomsLongitud, N_UNITATS_LONGITUD, kAliesLongitud, N_ALIES_LONGITUD);
}

int CercaNomUnitatSuperficie(const char *unitat, int *posicio)
{
    return CercaUnitats(unitat, posicio, kNomsSuperficie, N_UNITATS_SUPERFICIE, kAliesSuperficie, N_ALIES_SUPERFICIE);
}

// Builds the area unit of a length unit: "KM" is copied, becomes "km", then "km\262", which is the
// name at index 8 of the area table. The buffer may already have been written when the result is
// 0.
int DonaUnitatSuperficie(char *out, const char *unitat_longitud, size_t mida)
{
    if (!out || !unitat_longitud || mida == 0) return 0;
    CopiaCadenaAcotada(out, unitat_longitud, mida);
    // The standard form has to come before the suffix: "metre" with \262 added is in neither area
    // table, while "m\262" is.
    if (!NormalitzaNomUnitatLongitud(out, mida)) return 0;
    ConcatenaCadenaAcotada(out, "\262", mida);
    return NormalitzaNomUnitatSuperficie(out, mida);
}

// Returns either the argument itself or a literal, so the result must not be freed or written to,
// and may live only as long as the argument. Only the exact text "deg" is changed.
const char *CanviaDegPerGrau(const char *unitat) { return unitat && strcmp(unitat, "deg") == 0 ? "\260" : unitat; }

namespace {

// One converter: a factor (negative becomes 0) and, when it is not 0, the name of its unit.
void LlegeixConversor(const char *fitxer, const char *seccio, const char *clau_factor, const char *clau_unitat,
                      double *factor, char *unitat, size_t mida)
{
    *factor = LlegeixDoubleINI(fitxer, seccio, clau_factor, *factor, 15);
    if (*factor < 0) *factor = 0;
    // A factor of 0 leaves the unit name as it was, without reading its key.
    if (*factor == 0) return;
    // The unit held stays when the file lacks the key, so a later file of the layering does not lose it.
    std::string per_defecte = EsCadenaBuida(unitat) ? stb(0, 1630, IDIOMA_ACTUAL) : unitat;
    // The default is held in a std::string of its own because unitat is also the buffer to be
    // filled; passing it as both would make source and destination overlap.
    LlegeixCadenaINI(seccio, clau_unitat, per_defecte.c_str(), unitat, (DWORD)mida, fitxer);
}

} // namespace

// The values already in *p are read as well as written, so they must be initialised before the
// first call.
void LlegeixConversorsUnitats(const char *fitxer, PARAMETRES_APLICACIO *p)
{
    // The presence of ConversorLong alone chooses the section for both converters. A file that has
    // only ConversorArea under "Metrica" is therefore read from SECCIO_PARAMETRES.
    const char *seccio = HiHaClauINI("Metrica", "ConversorLong", fitxer) ? "Metrica" : SECCIO_PARAMETRES;
    LlegeixConversor(fitxer, seccio, "ConversorLong", "UnitLong", &p->ConversorLong, p->UnitLong, sizeof p->UnitLong);
    LlegeixConversor(fitxer, seccio, "ConversorArea", "UnitArea", &p->ConversorArea, p->UnitArea, sizeof p->UnitArea);
}
