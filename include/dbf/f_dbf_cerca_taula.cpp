// The search table of one field and the searches over it. Exact and logical searches sort the table once
// and take the run of equal values by bisection; the substring search is one pass in record order.
#include "dbf/f_dbf_cerca_taula.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dbf/f_dbf_cella.h"
#include "general/cadenes.h"
#include "general/cerca.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"

namespace {

// The comparison that the sort and the bisection share (one search at a time, on the caller's thread).
int g_compara = CERCA_COMPARA_TEXT;
// Both globals must be set before qsort and stay unchanged until the bisection ends, or the
// bisection would follow another order than the sort. This one counts for text comparisons;
// numbers and dates ignore it.
bool g_sense_majuscules = false;

// An entry is raw characters at any multiple of the entry size, so the double may be misaligned;
// it is copied out rather than read through a cast pointer.
int ComparaNumeroCerca(const void *a, const void *b)
{
    double x, y;
    memcpy(&x, a, sizeof x);
    memcpy(&y, b, sizeof y);
    // Cells without a number sort first and equal among themselves; they equal no number.
    const bool nx = std::isnan(x), ny = std::isnan(y);
    // Comparisons with a NaN are all false, so without this line a NaN would come out equal to
    // every number and the sort would have no consistent order.
    if (nx || ny) return nx == ny ? 0 : nx ? -1 : 1;
    return x > y ? 1 : x < y ? -1 : 0;
}

// Folds A to Z and leaves bytes above 127 alone; accented letters depend on the hook that
// MinusculesEntradaCerca calls.
int PlegaAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Whole NUL-ended texts, or only as many characters as the key holds (prefix).
int ComparaTextCerca(const char *a, const char *b, bool sense_majuscules, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        // Taken as unsigned, so that accented characters sort after the ASCII ones instead of
        // before them as negative values.
        int x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (sense_majuscules) {
            x = PlegaAscii((unsigned char)x);
            y = PlegaAscii((unsigned char)y);
        }
        // A text that ends first sorts first, since its NUL is lower than any other byte: "AB"
        // comes before "ABC".
        if (x != y) return x > y ? 1 : -1;
        if (x == 0) return 0;
    }
    return 0;
}

// Serves both qsort and the bisection, because a key starts with the same layout as an entry's
// value slot. The record number takes no part, so the order of records within a run of equal
// values is not fixed.
int ComparaEntradesCerca(const void *a, const void *b)
{
    switch (g_compara) {
    case CERCA_COMPARA_NUMERO: return ComparaNumeroCerca(a, b);
    case CERCA_COMPARA_DATA: return ComparaTextCerca((const char *)a, (const char *)b, false, 8);
    default: return ComparaTextCerca((const char *)a, (const char *)b, g_sense_majuscules, SIZE_MAX);
    }
}

// A one-character logical code against an entry's first character, without regard to case.
int ComparaCodiLogic(const void *a, const void *b) { return ComparaTextCerca((const char *)a, (const char *)b, true, 1); }

// Decides whether values must be converted before comparing; a sought text of plain ASCII leaves
// them in the table's own code page.
bool TeBytesAlts(const char *s)
{
    for (; *s; s++)
        if ((unsigned char)*s > 127) return true;
    return false;
}

int JocCaracTaula(const BDXP *b) { return DonaJocCaracDeLanguageDriverDBF(b->CharSet, FitxersDBFEn1252 ? 1252 : 850); }

// Lower-cased in place by the program's hook, accented letters included.
void MinusculesEntradaCerca(char *s)
{
    if (GanxoMinuscules) GanxoMinuscules(s);
}

// count x size bytes in 32 bits, else messages 264 and 8138.
bool CapEn32Bits(uint64_t count, uint64_t size)
{
    // The product is taken in 64 bits. With entries of 28 bytes, 153391689 of them (4294967292
    // bytes) still pass and one more does not.
    if (count * size <= UINT32_MAX) return true;
    std::string text = std::string(stb(0, 264, IDIOMA_ACTUAL)) + "\n\n" + stb(1, 8138, IDIOMA_ACTUAL);
    MostraMissatgeError(text.c_str());
    return false;
}

uint32_t RegistreEntrada(const TAULA_CERCA *e, uint32_t offset_registre)
{
    // Copied bytewise because the offset need not be a multiple of four.
    uint32_t r;
    memcpy(&r, e + offset_registre, sizeof r);
    return r;
}

// True means the request is refused: without the stride the caller could not step from one
// occurrence entry to the next.
bool IncompatibleCerca(uint8_t vol_ocurrencies, const uint32_t *stride, const char *rutina, uint32_t **registres)
{
    if (!vol_ocurrencies || stride) return false;
    MostraMissatgeError(FormataText("Incompatible arguments at %s()", rutina).c_str());
    if (registres) *registres = nullptr;
    return true;
}

// Appends a run of entries (record numbers, and exact occurrence entries when wanted) to growing arrays.
bool AfegeixTramCerca(const TAULA_CERCA *taula, uint32_t mida_entrada, uint32_t offset_registre, uint32_t inici,
                      uint32_t llargada, uint32_t *n, uint32_t **registres, int32_t **ocurrencies,
                      uint8_t vol_ocurrencies)
{
    // Summed in 64 bits, so the total cannot wrap before it is checked.
    const uint64_t total = (uint64_t)*n + llargada;
    if ((vol_ocurrencies && !CapEn32Bits(total, STRIDE_OCURRENCIES_EXACTES)) || !CapEn32Bits(total, 4)) return false;
    // The result goes to a local first: when realloc fails the old block is still valid and still
    // owned by *registres, for AfegeixIgualsCerca to free.
    uint32_t *rs = (uint32_t *)realloc(*registres, (size_t)total * 4);
    if (!rs) return MostraMissatgeErrorId(264), false;
    *registres = rs;
    int32_t *oc = nullptr;
    if (vol_ocurrencies) {
        // If this fails after the first array has grown, *registres already holds the new block
        // and *n is unchanged, so both arrays can still be released.
        oc = (int32_t *)realloc(*ocurrencies, (size_t)total * STRIDE_OCURRENCIES_EXACTES);
        if (!oc) return MostraMissatgeErrorId(264), false;
        *ocurrencies = oc;
    }
    for (uint32_t k = 0; k < llargada; k++) {
        uint32_t r = RegistreEntrada(taula + (size_t)(inici + k) * mida_entrada, offset_registre);
        rs[*n + k] = r;
        if (oc) {
            // Counted in 32-bit words, 28 / 4 = 7 to an entry: entry 2 begins at word 14.
            int32_t *e = oc + (size_t)(*n + k) * (STRIDE_OCURRENCIES_EXACTES / 4);
            // Memory gained from realloc is uninitialised; this leaves words 3 to 6 at zero.
            memset(e, 0, STRIDE_OCURRENCIES_EXACTES);
            // Same opening shape as a substring entry: record number, offsets, then -1 as the end
            // mark. An exact match has the single offset 0.
            e[0] = (int32_t)r;
            e[1] = 0;
            e[2] = -1;
        }
    }
    *n = (uint32_t)total;
    return true;
}

// The run of entries equal to the key around a found index: its first index and length.
void TramIguals(const void *clau, const TAULA_CERCA *taula, uint32_t count, uint32_t mida_entrada, int32_t trobat,
                FUNCIO_COMPARACIO compara, uint32_t *inici, uint32_t *llargada)
{
    // Requires that the found entry equals the key and that equal entries lie together. With six
    // entries, equal ones at 2 to 4 and 3 found, a stops at 2 and z at 4, giving first index 2 and
    // length 3. The bounds are tested before each comparison, so neither end leaves the table.
    uint32_t a = (uint32_t)trobat, z = (uint32_t)trobat;
    while (a > 0 && compara(clau, taula + (size_t)(a - 1) * mida_entrada) == 0) a--;
    while (z + 1 < count && compara(clau, taula + (size_t)(z + 1) * mida_entrada) == 0) z++;
    *inici = a;
    *llargada = z - a + 1;
}

// Clears the pointers as well as freeing, so the caller is left with an empty result it can
// release again without harm.
void AlliberaResultatCerca(uint32_t *n, uint32_t **registres, int32_t **ocurrencies)
{
    *n = 0;
    free(*registres);
    *registres = nullptr;
    if (ocurrencies) {
        free(*ocurrencies);
        *ocurrencies = nullptr;
    }
}

// The key looked for from the hint (which takes the index found); its run of equal entries, when there is
// one, appended. False after a failed append (reported), the arrays then freed.
bool AfegeixIgualsCerca(const void *clau, const TAULA_CERCA *taula, uint32_t count, uint32_t mida_entrada,
                        uint32_t offset_registre, FUNCIO_COMPARACIO compara, int32_t *pista, uint32_t *n,
                        uint32_t **registres, int32_t **ocurrencies, uint8_t vol_ocurrencies)
{
    // The table must hold at least one entry, since entry 0 is read even when nothing is found;
    // both searches return earlier on an empty table.
    int32_t i = CercaBinariaAmbPista(clau, taula, count, mida_entrada, compara, *pista);
    if (i < 0) i = 0;
    *pista = i;
    // The index may be just a neighbouring position, so equality is tested again. No match counts
    // as success with nothing appended.
    if (compara(clau, taula + (size_t)i * mida_entrada) != 0) return true;
    uint32_t inici, llargada;
    TramIguals(clau, taula, count, mida_entrada, i, compara, &inici, &llargada);
    if (AfegeixTramCerca(taula, mida_entrada, offset_registre, inici, llargada, n, registres, ocurrencies,
                         vol_ocurrencies))
        return true;
    // This also drops runs appended by earlier calls, such as those of T when the run of S fails.
    AlliberaResultatCerca(n, registres, ocurrencies);
    return false;
}

// The offsets of the non-overlapping occurrences of the sought text in a value.
void OcurrenciesValor(const char *valor, const char *cercat, bool sense_majuscules, std::vector<int32_t> *offsets)
{
    offsets->clear();
    const size_t l = strlen(cercat);
    // An empty sought text would be found at p without moving it forward, and the loop would not
    // end.
    if (l == 0) return;
    for (const char *p = valor; *p;) {
        const char *q = sense_majuscules ? CercaSubcadenaSenseMajuscules(p, cercat) : strstr(p, cercat);
        if (!q) break;
        // Measured from the start of the value, not from p. Searching "aa" in "aaaa" gives 0 and
        // 2; the overlapping match at 1 is skipped because p moves on by the whole length.
        offsets->push_back((int32_t)(q - valor));
        p = q + l;
    }
}

// An entry's value as the substring search sees it: converted into the program's code page when the sought
// text needs it. The conversion works on a copy, so a search run again never converts a value twice.
const char *ValorSubcadena(const TAULA_CERCA *entrada, bool converteix, int joc, std::string *copia)
{
    // The pointer returned is either the entry itself or the text in copia, so it holds only until
    // copia is next changed.
    if (!converteix) return entrada;
    copia->assign(entrada);
    ConverteixDBFaANSI(copia->data(), joc);
    return copia->c_str();
}

} // namespace

int ComparaConteSubcadena(const char *valor, const char *cercat) { return strstr(valor, cercat) ? 0 : 1; }

// Just the value is lower-cased; the sought text has to arrive in lower case already.
int ComparaConteSubcadenaMinuscules(char *valor, const char *cercat)
{
    MinusculesEntradaCerca(valor);
    return ComparaConteSubcadena(valor, cercat);
}

// The table and the sought text must come from the malloc family, as the calloc in
// LlegeixTaulaCercaCamp does.
void AlliberaCercaCamp(BDXP *bd_xp, TAULA_CERCA *taula, void *cercat)
{
    if (bd_xp) AlliberaBDXPIBuffer(bd_xp, nullptr, 0);
    free(taula);
    free(cercat);
}

// Reads the records in sequence and fills one entry for each, those marked deleted included, as
// the mark is not looked at. *taula is set at the very end, so it stays null on every failure.
int LlegeixTaulaCercaCamp(TAULA_CERCA **taula, BDXP *b, uint32_t camp, uint32_t mida_entrada, uint32_t offset_registre,
                          uint8_t numeric)
{
    *taula = nullptr;
    if (camp >= b->ncamps) return MostraMissatgeErrorId(9139), 1;
    const CAMP_BDXP &c = b->Camp[camp];
    // A character field 10 wide needs 11 bytes with its NUL, so the record number may start at 11
    // and the entry takes at least 15. A numeric slot needs 8 bytes, and its entry at least 12.
    const uint32_t w = c.BytesPerCamp;
    // The entry must hold its slot and the record number.
    if ((uint64_t)offset_registre + 4 > mida_entrada || (!numeric && (uint64_t)w + 1 > offset_registre) ||
        (numeric && offset_registre < 8) || c.BytesAcumulats + (uint64_t)w > b->BytesPerRegistre)
        return MostraMissatgeErrorId(9060), 1;
    if (!CapEn32Bits(b->nRegistres, mida_entrada)) return 1;
    strcpy(b->ModeLectura, "rb");
    if (ObreFitxerBDXP(b, -1) != 0 || !b->pfBD) {
        b->ModeAcces = MODE_ACCES_FLUX;
        return 1;
    }
    FILE *f = b->pfBD;
    // The record count read from the header bounds nothing until the file is seen to hold those records.
    const uint64_t fi = b->OffsetPrimerRegistre + (uint64_t)b->nRegistres * b->BytesPerRegistre;
    // With the first record at 97 and 10 records of 20 bytes, the file must reach byte 297; a
    // longer file passes. The last seek puts the stream on the first record for the loop below.
    if (_fseeki64(f, 0, SEEK_END) != 0 || (uint64_t)_ftelli64(f) < fi ||
        _fseeki64(f, b->OffsetPrimerRegistre, SEEK_SET) != 0)
        return MostraMissatgeErrorId(20, b->NomFitxer), 1;
    // At least one entry is allocated, so a table without records still yields a pointer and null
    // means lack of memory alone.
    TAULA_CERCA *t = (TAULA_CERCA *)calloc(b->nRegistres ? b->nRegistres : 1, mida_entrada);
    std::vector<char> reg;
    try {
        reg.resize((size_t)b->BytesPerRegistre + 1);
    } catch (const std::bad_alloc &) {
        // Turned into a null table, so both allocation failures share the one message below.
        free(t);
        t = nullptr;
    }
    if (!t) return MostraMissatgeErrorId(264), 1;
    const double sense_numero = std::numeric_limits<double>::quiet_NaN();
    for (uint32_t r = 0; r < b->nRegistres; r++) {
        if (fread(reg.data(), 1, b->BytesPerRegistre, f) != b->BytesPerRegistre) {
            free(t);
            return MostraMissatgeErrorId(20, b->NomFitxer), 1;
        }
        TAULA_CERCA *e = t + (size_t)r * mida_entrada;
        const char *cella = reg.data() + c.BytesAcumulats;
        if (numeric) {
            double v;
            if (!LlegeixNombreCellaDBF(cella, w, &v) || std::isnan(v)) v = sense_numero;
            memcpy(e, &v, sizeof v);
        } else {
            // The cell's padding blanks are copied too, and the whole-text comparison of the exact
            // search sees them.
            memcpy(e, cella, w);
            e[w] = '\0';
        }
        memcpy(e + offset_registre, &r, sizeof r);
    }
    *taula = t;
    return 0;
}

// Converts, lower-cases and sorts the caller's table in place; afterwards an entry's position no
// longer tells its record number. For CERCA_COMPARA_NUMERO the sought value is the bytes of a
// double, not text.
int Buscar_Camp_Caracter_LITERAL(TAULA_CERCA *taula, const char *cercat, BDXP *b, uint32_t mida_entrada,
                                 uint32_t offset_registre, uint32_t *n, uint32_t **registres,
                                 uint8_t sense_majuscules, uint8_t numeric, int32_t **ocurrencies, uint32_t *stride,
                                 uint8_t vol_ocurrencies)
{
    *n = 0;
    if (IncompatibleCerca(vol_ocurrencies, stride, "Buscar_Camp_Caracter_LITERAL", registres)) return CERCA_CAMP_FALLIDA;
    if (stride) *stride = STRIDE_OCURRENCIES_EXACTES;
    *registres = nullptr;
    if (ocurrencies) *ocurrencies = nullptr;
    const uint32_t count = b->nRegistres;
    if (count == 0 || !taula) return CERCA_CAMP_FETA;
    if (numeric == CERCA_COMPARA_NUMERO) {
        double v;
        memcpy(&v, cercat, sizeof v);
        // ComparaNumeroCerca holds two NaNs equal, so a NaN key would otherwise return every cell
        // without a number.
        if (std::isnan(v)) return CERCA_CAMP_FETA;
    } else {
        // Conversion comes before lower-casing, and both before the sort, because the order has to
        // be that of the final bytes.
        if (TeBytesAlts(cercat)) {
            const int joc = JocCaracTaula(b);
            for (uint32_t r = 0; r < count; r++) ConverteixDBFaANSI(taula + (size_t)r * mida_entrada, joc);
        }
        // Dates are left alone, as their comparison minds case. The comparison folds A to Z in the
        // key, but accented capitals in it must already be lower-cased to match.
        if (sense_majuscules && numeric == CERCA_COMPARA_TEXT)
            for (uint32_t r = 0; r < count; r++) MinusculesEntradaCerca(taula + (size_t)r * mida_entrada);
    }
    g_compara = numeric;
    g_sense_majuscules = sense_majuscules != 0;
    qsort(taula, count, mida_entrada, ComparaEntradesCerca);
    int32_t pista = (int32_t)(count / 2);
    return AfegeixIgualsCerca(cercat, taula, count, mida_entrada, offset_registre, ComparaEntradesCerca, &pista, n,
                              registres, ocurrencies, vol_ocurrencies)
               ? CERCA_CAMP_FETA
               : CERCA_CAMP_FALLIDA;
}

// Sorts by the whole value without regard to case, which also groups entries by first letter; the
// one-letter bisections of ComparaCodiLogic rely on that.
int Buscar_Camp_Logic_NOLITERAL(TAULA_CERCA *taula, const char *cercat, BDXP *b, uint32_t mida_entrada,
                                uint32_t offset_registre, uint32_t *n, uint32_t **registres, int32_t **ocurrencies,
                                uint32_t *stride, uint8_t vol_ocurrencies)
{
    *n = 0;
    if (IncompatibleCerca(vol_ocurrencies, stride, "Buscar_Camp_Logic_NOLITERAL", registres)) return CERCA_CAMP_FALLIDA;
    if (stride) *stride = STRIDE_OCURRENCIES_EXACTES;
    *registres = nullptr;
    if (ocurrencies) *ocurrencies = nullptr;
    const uint32_t count = b->nRegistres;
    if (count == 0 || !taula) return CERCA_CAMP_FETA;
    g_compara = CERCA_COMPARA_TEXT;
    g_sense_majuscules = true;
    qsort(taula, count, mida_entrada, ComparaEntradesCerca);
    // A null or empty key becomes a blank and so finds blank cells. It also keeps p from being
    // NUL, which strchr would find at the end of "TSY".
    const char p = cercat && cercat[0] ? (char)toupper((unsigned char)cercat[0]) : ' ';
    const char *codis = strchr("TSY", p) ? "TSY" : strchr("FN", p) ? "FN" : nullptr;
    const char sol[2] = {p, '\0'};
    // A character outside both groups, such as '?', is looked for by itself.
    if (!codis) codis = sol;
    int32_t pista = 0;
    // Runs are appended in the order of the codes. For 'y' the codes are T, S and Y: with the
    // sorted values N, t, Y the result is t, then nothing for S, then Y, two records in all.
    for (const char *c = codis; *c; c++) {
        const char clau[2] = {*c, '\0'};
        if (!AfegeixIgualsCerca(clau, taula, count, mida_entrada, offset_registre, ComparaCodiLogic, &pista, n, registres,
                                ocurrencies, vol_ocurrencies))
            return CERCA_CAMP_FALLIDA;
    }
    return CERCA_CAMP_FETA;
}

// Works on copies, so the entry stays as it was. It lets a caller whose capacity was too small
// learn how many occurrences the reported entry holds.
uint32_t ComptaOcurrenciesEntradaCerca(const TAULA_CERCA *entrada, const char *cercat, const BDXP *b,
                                       uint8_t sense_majuscules)
{
    std::string copia;
    std::string valor = ValorSubcadena(entrada, TeBytesAlts(cercat), JocCaracTaula(b), &copia);
    if (sense_majuscules) MinusculesEntradaCerca(valor.data());
    std::vector<int32_t> offsets;
    OcurrenciesValor(valor.c_str(), cercat, sense_majuscules != 0, &offsets);
    return (uint32_t)offsets.size();
}

int Buscar_Camp_Caracter_SUBCADENES(TAULA_CERCA *taula, const char *cercat, BDXP *b, uint32_t mida_entrada,
                                    uint32_t offset_registre, uint32_t *n, uint32_t **registres,
                                    uint8_t sense_majuscules, int32_t **ocurrencies, uint32_t *stride,
                                    uint8_t vol_ocurrencies)
{
    // *n carries the capacity in and the count out, so it must be read before it is cleared.
    const uint32_t capacitat = *n;
    if (IncompatibleCerca(vol_ocurrencies, stride, "Buscar_Camp_Caracter_SUBCADENES", registres)) {
        *n = 0;
        return CERCA_CAMP_FALLIDA;
    }
    // Four bytes for each offset plus three words for the record number, the -1 and the length: a
    // capacity of 5 gives 32 bytes. Computed in 64 bits because a large capacity would wrap.
    const uint64_t pas64 = 4 * (uint64_t)capacitat + 12;
    if (stride) *stride = (uint32_t)pas64;
    *n = 0;
    *registres = nullptr;
    if (ocurrencies) *ocurrencies = nullptr;
    const uint32_t count = b->nRegistres;
    if (count == 0 || !taula) return CERCA_CAMP_FETA;
    // The entry size is tested first, which keeps the later product of two 32-bit quantities
    // within 64 bits.
    if (pas64 > UINT32_MAX || !CapEn32Bits(count, 4) || (vol_ocurrencies && !CapEn32Bits(count, pas64)))
        return CERCA_CAMP_FALLIDA;
    const size_t paraules = (size_t)pas64 / 4;
    // Results gather in vectors and are copied to malloc blocks at the end, so every early return
    // releases them by itself.
    std::vector<uint32_t> rs;
    std::vector<int32_t> oc;
    const bool converteix = TeBytesAlts(cercat);
    const int joc = JocCaracTaula(b);
    std::string copia;
    std::vector<int32_t> offsets;
    try {
        for (uint32_t k = 0; k < count; k++) {
            TAULA_CERCA *e = taula + (size_t)k * mida_entrada;
            const char *valor = ValorSubcadena(e, converteix, joc, &copia);
            int conte;
            if (sense_majuscules) {
                // The value is lower-cased where it lies (or in its converted copy).
                char *v = converteix ? copia.data() : e;
                conte = ComparaConteSubcadenaMinuscules(v, cercat);
                valor = v;
            } else
                conte = ComparaConteSubcadena(valor, cercat);
            if (conte != 0) continue;
            // Read from the entry rather than taken from k, since an earlier sort may have moved
            // the entries.
            const uint32_t r = RegistreEntrada(e, offset_registre);
            if (vol_ocurrencies) {
                OcurrenciesValor(valor, cercat, sense_majuscules != 0, &offsets);
                // The capacity returned cannot be mistaken for a negative result code: the entry
                // size check limits it to 1073741820, which fits an int.
                if (offsets.size() > capacitat) {
                    *n = k;
                    return (int)capacitat;
                }
                size_t base = oc.size();
                // Zero-filled to the full entry size. With capacity 3 and offsets 0 and 5, the six
                // words are the record number, 0, 5, -1, the length and an unused 0.
                oc.resize(base + paraules, 0);
                // Taken after the resize, which may move the buffer.
                int32_t *o = oc.data() + base;
                o[0] = (int32_t)r;
                size_t q = 1;
                for (int32_t x : offsets) o[q++] = x;
                o[q++] = -1;
                size_t l = strlen(valor);
                while (l > 0 && (valor[l - 1] == ' ' || valor[l - 1] == '\t')) l--;
                // Length without trailing blanks and tabs: "AB  " gives 2, a value of blanks alone
                // gives 1, and an empty one 0.
                o[q] = (int32_t)(l == 0 && valor[0] ? 1 : l);
            }
            // Pushed once for each occurrence entry, so index i means the same record in both
            // arrays.
            rs.push_back(r);
        }
    } catch (const std::bad_alloc &) {
        return MostraMissatgeErrorId(264), CERCA_CAMP_FALLIDA;
    }
    // Nothing found is still success, with null arrays and a count of zero.
    if (rs.empty()) return CERCA_CAMP_FETA;
    uint32_t *r_out = (uint32_t *)malloc(rs.size() * 4);
    int32_t *o_out = vol_ocurrencies ? (int32_t *)malloc(oc.size() * 4) : nullptr;
    // Both blocks are obtained before any output is set, so a failure leaves the caller with
    // nulls; free accepts whichever block is null.
    if (!r_out || (vol_ocurrencies && !o_out)) {
        free(r_out);
        free(o_out);
        return MostraMissatgeErrorId(264), CERCA_CAMP_FALLIDA;
    }
    memcpy(r_out, rs.data(), rs.size() * 4);
    if (o_out) memcpy(o_out, oc.data(), oc.size() * 4);
    *registres = r_out;
    if (ocurrencies) *ocurrencies = o_out;
    else free(o_out);
    *n = (uint32_t)rs.size();
    return CERCA_CAMP_FETA;
}
