// Raster data types (module "BDGneric").
#include "rel/tipusdada.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/stb.h"

// Maps one-byte raster type codes to their table rows and derives from a code the row sizes, value
// ranges, NODATA values and text widths. The two lookups scan the rows in order and hand out
// pointers into the table, so callers own nothing. EspecieDeCodi folds plain, run-length and file
// codes into value kinds; DonaRangTipusDada and DonaAmpladaTextCodiTipusDada work from that kind,
// and NoDataDeText checks a NODATA text against that range. The row-size functions switch on the
// code itself, so a new code has to be added there as well as to the table.
const TIPUS_DADA TaulaTipusDada[N_TIPUS_DADA] = {
    {127, "string", 0, 0, 0},
    {0, "bit", 0, 0, 0},
    {10, "bit", 0, 0, 0},
    {1, "byte", 1, 1, 0},
    {-1, "byte-RLE", 1, -1, -1},
    {2, "integer", 2, 2, 0},
    {-2, "integer-RLE", 2, -2, -1},
    {5, "uinteger", 2, 2, 0},
    {-5, "uinteger-RLE", 2, -2, -1},
    {3, "long", 4, 4, 0},
    {-3, "long-RLE", 4, -4, -1},
    {30, "integer", 4, 2, 0},
    {4, "real", 4, 4, 0},
    {-4, "real-RLE", 4, -4, -1},
    {8, "double", 8, 8, 0},
    {-8, "double-RLE", 8, -8, -1},
    {40, "real", 4, 4, 0},
    {50, "double", 8, 8, 0},
    {11, "byte-JPEG", 1, 1, 0},
    {12, "byte-JPEG2000", 1, 1, 0},
    {13, "byte-MrSID", 1, 1, 0},
    {14, "byte-ECW", 1, 1, 0},
    {15, "byte-TIFF", 1, 1, 0},
    {22, "integer-JPEG2000", 2, 2, 0},
    {23, "integer-MrSID", 2, 2, 0},
    {24, "integer-ECW", 2, 2, 0},
    {25, "integer-TIFF", 2, 2, 0},
    {52, "uinteger-JPEG2000", 2, 2, 0},
    {53, "uinteger-MrSID", 2, 2, 0},
    {54, "uinteger-ECW", 2, 2, 0},
    {55, "uinteger-TIFF", 2, 2, 0},
    {32, "long-JPEG2000", 4, 4, 0},
    {33, "long-MrSID", 4, 4, 0},
    {34, "long-ECW", 4, 4, 0},
    {35, "long-TIFF", 4, 4, 0},
    {42, "real-JPEG2000", 4, 4, 0},
    {43, "real-MrSID", 4, 4, 0},
    {44, "real-ECW", 4, 4, 0},
    {45, "real-TIFF", 4, 4, 0},
    // Stored files carry these rows as they are: value size 4 for the double file kinds.
    {82, "double-JPEG2000", 4, 8, 0},
    {83, "double-MrSID", 4, 8, 0},
    {84, "double-ECW", 4, 8, 0},
    {85, "double-TIFF", 4, 8, 0},
    {20, "4 bits", 0, 20, 0},
    {-20, "4 bits-RLE", 0, -20, -1},
};

namespace {

const char kModulTipusdada[] = "BDGneric";

void ErrorInternTipusdada(long linia) { MostraMissatgeErrorId(486, linia, kModulTipusdada); }

// Value kinds by the tens digit of the file-kind codes and by the plain codes.
enum class Especie { cap, bit, byte, integer, uinteger, llarg, real, doble };

// The tens digit gives the value kind and the units digit the file format, which starts at 1 only
// for bytes. Round codes such as 20, 30, 40 and 50 are not file kinds.
bool EsCodiFitxer(int c)
{
    return (c >= 11 && c <= 15) || (c >= 22 && c <= 25) || (c >= 32 && c <= 35) || (c >= 42 && c <= 45) ||
           (c >= 52 && c <= 55) || (c >= 82 && c <= 85);
}

// Codes 127, 20, -20, 30, 40 and 50 end as cap, so they have neither a range nor a text width.
Especie EspecieDeCodi(int c)
{
    switch (c) {
    case 0: case 10: return Especie::bit;
    case 1: case -1: return Especie::byte;
    case 2: case -2: return Especie::integer;
    case 5: case -5: return Especie::uinteger;
    case 3: case -3: return Especie::llarg;
    case 4: case -4: return Especie::real;
    case 8: case -8: return Especie::doble;
    default: break;
    }
    // Must come before the division: 20 / 10 would otherwise make the 4-bit kind an integer, and
    // 30 / 10 would make code 30 a long.
    if (!EsCodiFitxer(c)) return Especie::cap;
    switch (c / 10) {
    case 1: return Especie::byte;
    case 2: return Especie::integer;
    case 5: return Especie::uinteger;
    case 3: return Especie::llarg;
    case 4: return Especie::real;
    case 8: return Especie::doble;
    default: return Especie::cap;
    }
}

} // namespace

int DonaTipusDada(const TIPUS_DADA **fila, int8_t codi)
{
    for (const TIPUS_DADA &t : TaulaTipusDada)
        if (t.codi == codi) {
            if (fila) *fila = &t;
            return 1;
        }
    return 0;
}

// Several names occur twice, and the first row wins: "bit" gives code 0 and not 10, "integer" 2
// and not 30, "real" 4 and not 40, "double" 8 and not 50.
int DonaTipusDadaDeNom(const TIPUS_DADA **fila, const char *nom)
{
    if (!nom) return 0;
    for (const TIPUS_DADA &t : TaulaTipusDada)
        if (strncmp(t.nom, nom, MIDA_NOM_TIPUS_DADA) == 0 && strlen(nom) < MIDA_NOM_TIPUS_DADA) {
            if (fila) *fila = &t;
            return 1;
        }
    return 0;
}

// Lists the same codes that have -1 in the rle column of the table; the two must change together.
int EsTipusDadaRLE(int8_t codi)
{
    switch (codi) {
    case -1: case -2: case -3: case -4: case -5: case -8: case -20: return 1;
    default: return 0;
    }
}

// Code 0 packs eight cells in a byte, so 9 columns take 2 bytes. A result of 1 with 0 bytes means
// the kind has no fixed row length: run-length, text, continuous bit and file kinds. Codes 20,
// -20, 30, 40 and 50 are refused here, although DonaBytesPerFilaBanda sizes them.
int DonaBytesPerFila(uint32_t *bytes, int8_t codi, int32_t columnes)
{
    if (columnes < 0) {
        // A negative count would give a meaningless size: report it and give no row length.
        ErrorInternTipusdada(415);
        return 0;
    }
    // Computed in 64 bits so that the check against UINT32_MAX sees the true size: 1073741824
    // columns of 4 bytes make 4294967296, one more than fits.
    uint64_t c = uint64_t(columnes), b;
    switch (codi) {
    case 0: b = (c + 7) / 8; break;
    case 1: b = c; break;
    case 2: case 5: b = 2 * c; break;
    case 3: case 4: b = 4 * c; break;
    case 8: b = 8 * c; break;
    case 10: case 127: case -1: case -2: case -3: case -4: case -5: case -8: b = 0; break;
    default:
        if (!EsCodiFitxer(codi)) return 0;
        b = 0;
        break;
    }
    if (b > UINT32_MAX) return 0;
    if (bytes) *bytes = uint32_t(b);
    return 1;
}

int DonaBytesPerFilaBanda(uint32_t *bytes, const TIPUS_DADA **fila, int32_t columnes, int32_t files,
                          const char *nom_fitxer)
{
    if (!bytes || !fila || !*fila) return 0;
    if (columnes < 0 || files < 0) {
        // Sizes are never made from negative counts.
        ErrorInternTipusdada(490);
        return 0;
    }
    uint64_t c = uint64_t(columnes), f = uint64_t(files), b;
    int codi = (*fila)->codi;
    if (codi == 0) {
        b = (c + 7) / 8;
        FILE *fp = nom_fitxer ? ObreFitxer(nom_fitxer, "rb") : nullptr;
        if (fp) {
            // Stays -1 when the seek fails, which skips the length check, just as a file that
            // cannot be opened does; the band then keeps code 0.
            int64_t llarg = -1;
            if (_fseeki64(fp, 0, SEEK_END) == 0) llarg = int64_t(_ftelli64(fp));
            fclose(fp);
            if (llarg >= 0 && uint64_t(llarg) != b * f) {
                // With 10 columns and 3 rows, padded rows take 2 * 3 = 6 bytes and a continuous
                // stream (30 + 7) / 8 = 4. When the columns are a multiple of 8 both lengths agree
                // and the band stays code 0.
                if ((c * f + 7) / 8 == uint64_t(llarg)) {
                    DonaTipusDada(fila, TIPUS_DADA_BIT_CONTINU);
                } else {
                    MostraMissatgeErrorId(128, "bit");
                    return 0;
                }
            }
        }
    } else if (codi == 20 || codi == -20) {
        // Two cells share a byte, so 3 columns take 2 bytes. Tested before the negative codes,
        // which would give -20 no row length.
        b = (c + 1) / 2;
    } else if (EsCodiFitxer(codi) || codi < 0) {
        // File kinds have a value size in the table, so they must be caught before the
        // multiplication below.
        b = 0;
    } else {
        b = uint64_t((*fila)->mida_valor) * c;
    }
    if (b > UINT32_MAX) {
        MostraMissatgeErrorId(128, nom_fitxer ? nom_fitxer : "");
        return 0;
    }
    *bytes = uint32_t(b);
    return 1;
}

int DonaRangTipusDada(int8_t codi, double *minim, double *maxim)
{
    double lo, hi;
    switch (EspecieDeCodi(codi)) {
    case Especie::bit: lo = 0; hi = 1; break;
    case Especie::byte: lo = 0; hi = 255; break;
    case Especie::integer: lo = -32768; hi = 32767; break;
    case Especie::uinteger: lo = 0; hi = 65535; break;
    case Especie::llarg: lo = -2147483648.0; hi = 2147483647.0; break;
    case Especie::real: lo = -double(FLT_MAX); hi = double(FLT_MAX); break;
    case Especie::doble: lo = -HUGE_VAL; hi = HUGE_VAL; break;
    default: return 0;
    }
    if (minim) *minim = lo;
    if (maxim) *maxim = hi;
    return 1;
}

// A null text clears only the flag and leaves the other outputs as they were. A clear definit
// frees the stored text and empties the definition, but does not touch valor.
int NoDataDeText(const TIPUS_DADA *fila, int definit, const char *text, const char *definicio, uint8_t *definit_sortida,
                 char **text_nodata, double *valor, char definicio_sortida[MIDA_DEFINICIO_NODATA])
{
    double v = double(FLT_MAX);
    int resultat = 0;
    uint8_t def = definit ? 1 : 0;
    if (!text) {
        if (definit_sortida) *definit_sortida = 0;
        return 2;
    }
    auto sense_nodata = [&]() {
        if (text_nodata) {
            free(*text_nodata);
            *text_nodata = nullptr;
        }
        if (definicio_sortida) definicio_sortida[0] = 0;
        if (definit_sortida) *definit_sortida = 0;
    };
    if (!def) {
        sense_nodata();
        return 0;
    }
    // A null row counts as text, which has no range, and so ends with result 1.
    int codi = fila ? fila->codi : 127;
    Especie e = EspecieDeCodi(codi);
    const bool real = e == Especie::real || e == Especie::doble;
    std::string triat = text;
    bool llegit_ok = false;
    if (_stricmp(text, "nan") == 0) {
        // Not a number is a value of the real kinds only.
        v = std::nan("");
        llegit_ok = true;
    } else {
        double llegit;
        if (sscanf(text, "%lf", &llegit) == 1) {
            v = llegit;
            llegit_ok = true;
        } else {
            // The flag goes down, yet the text is still stored below and valor still gets a
            // number: the FLT_MAX start value cut to the range, which is 255 for a byte.
            def = 0;
            resultat = 2;
        }
    }
    double lo, hi;
    if (e == Especie::cap) {
        v = 0;
        def = 0;
        MostraMissatgeErrorId(480);
        resultat = 1;
    } else if (llegit_ok && e != Especie::doble && DonaRangTipusDada(int8_t(codi), &lo, &hi)) {
        // A value the type cannot hold marks no cell: clamped to the range it would mask real values
        // (-1 on a byte band would hide every 0), so the band has no NODATA.
        const bool fora = std::isnan(v) ? !real
                                        : (std::isfinite(v) && (v < lo || v > hi)) ||
                                              (!real && (!std::isfinite(v) || v != std::floor(v)));
        // On a byte band 300, -1, 255.5 and NaN are all refused. Real kinds accept NaN and
        // infinities and refuse only finite values beyond FLT_MAX.
        if (fora) {
            sense_nodata();
            return 3;
        }
    } else if (!llegit_ok && e != Especie::doble && DonaRangTipusDada(int8_t(codi), &lo, &hi)) {
        // A text that is no number leaves the working value, within the type's range.
        if (v > hi) v = hi;
        else if (!(v >= lo)) v = lo;
    }
    if (valor) *valor = v;
    if (text_nodata) {
        // Copied before the old text is freed, so the caller may pass the stored text itself as
        // the new one.
        char *copia = strdup(triat.c_str());
        if (!copia) {
            MostraMissatgeErrorId(264);
            resultat = resultat ? resultat : 1;
        }
        free(*text_nodata);
        *text_nodata = copia;
    }
    if (definicio && definicio_sortida) {
        strncpy(definicio_sortida, definicio, MIDA_DEFINICIO_NODATA - 1);
        definicio_sortida[MIDA_DEFINICIO_NODATA - 1] = 0;
    }
    if (definit_sortida) *definit_sortida = def;
    return resultat;
}

// 9 and 17 significant digits are enough to read a float and a double back unchanged.
int DonaXifresValorsTipusDada(int8_t codi, int *xifres, int *retalla)
{
    if (!xifres || !retalla) return 1;
    switch (codi) {
    case 4: case 40: case 42: case 43: case 44: case 45: case -4:
        *xifres = 9;
        *retalla = 0;
        break;
    case 8: case 50: case 82: case 83: case 84: case 85: case -8:
        *xifres = 17;
        *retalla = 0;
        break;
    default:
        *xifres = 15;
        *retalla = 1;
        break;
    }
    return 0;
}

// Widths leave room for the sign: -32768 takes 6 characters and -2147483648 takes 11.
int DonaAmpladaTextCodiTipusDada(int8_t codi)
{
    if (codi == 30 || codi == 40 || codi == 50) return 0;
    switch (EspecieDeCodi(codi)) {
    case Especie::bit: return 1;
    case Especie::byte: return 3;
    case Especie::integer: case Especie::uinteger: return 6;
    case Especie::llarg: return 11;
    case Especie::real: return 20;
    case Especie::doble: return 40;
    default: return 0;
    }
}
