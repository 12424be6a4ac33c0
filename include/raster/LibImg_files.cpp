// Rows of ".img" rasters: layouts, run-length packets, reading, writing, packing and positioning.
#include "raster/LibImg.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "general/missatge.h"
#include "jpeg/indeximg.h"

namespace {

const unsigned kErrorLecturaLibImgFiles = 19;
const unsigned kErrorEscripturaLibImgFiles = 24;
const unsigned kFitxerCorromput = 101;
const unsigned kBitsAntics = 165;
const unsigned kSenseMemoriaLibImgFiles = 264;
const unsigned kCasNoPrevistLibImgFiles = 480;
const unsigned kErrorIntern = 486;
const unsigned kFitxerMes2GBLibImgFiles = 8962;

// The widest value and the largest packet: a literal group of 255 doubles.
const size_t kMaxLiterals = 255;

// Bytes of one value of the type (packed or not), 0 for bit rows, -1 for codes the rows refuse.
int AmpladaValor(int8_t tipus)
{
    switch (tipus) {
    case TIPUS_IMG_BIT: return 0;
    case 1: case -1: return 1;
    case 2: case -2: case 5: case -5: return 2;
    case 3: case -3: case 4: case -4: return 4;
    case 8: case -8: return 8;
    default: return -1;
    }
}

bool EsCompactatLibImgFiles(int8_t tipus)
{
    return tipus < 0 && AmpladaValor(tipus) > 0;
}

// The type's own checks: 165 for the old bit format, 480 for codes the rows do not know.
bool TipusAcceptat(int8_t tipus)
{
    if (tipus == TIPUS_IMG_BIT_ANTIC) {
        MostraMissatgeErrorId(kBitsAntics);
        return false;
    }
    if (AmpladaValor(tipus) < 0) {
        MostraMissatgeErrorId(kCasNoPrevistLibImgFiles);
        return false;
    }
    return true;
}

// Truncated toward zero, the low 32 bits kept; values beyond 64 bits keep the low bits of their whole part,
// and a NaN stores 0.
uint32_t BitsBaixos(double v)
{
    if (std::isnan(v)) return 0;
    double t = std::trunc(v);
    if (std::fabs(t) < 9.2e18) return (uint32_t)(uint64_t)(int64_t)t;
    if (std::isinf(t)) return 0;
    double r = std::fmod(t, 4294967296.0); // exact
    if (r < 0) r += 4294967296.0;
    return (uint32_t)r;
}

// One double as a value of the type, little-endian.
void DoubleAValor(int8_t tipus, double v, unsigned char *p)
{
    switch (tipus < 0 ? -tipus : tipus) {
    case 1: *p = (unsigned char)BitsBaixos(v); break;
    case 2: case 5: { uint16_t b = (uint16_t)BitsBaixos(v); memcpy(p, &b, 2); break; }
    case 3: { uint32_t b = BitsBaixos(v); memcpy(p, &b, 4); break; }
    case 4: {
        float r;
        if (std::isfinite(v) && std::fabs(v) > (double)std::numeric_limits<float>::max())
            r = v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        else
            r = (float)v;
        memcpy(p, &r, 4);
        break;
    }
    default: memcpy(p, &v, 8); break;
    }
}

// The stream's position and a seek, in 64 bits for system streams (rows of files of 2 GiB and more).
int64_t Posicio(uint32_t m, FILE *f, FITXER_MEMORIA *fm)
{
    if (m) return DonaPosicioFitxerOMemoria(m, f, fm);
    return _ftelli64(f);
}

int Situa(uint32_t m, FILE *f, FITXER_MEMORIA *fm, int64_t p)
{
    if (m) {
        if (p < 0 || p > INT32_MAX) return -1;
        return PosicionaFitxerOMemoria(m, f, fm, (int32_t)p, SEEK_SET);
    }
    if (p < 0) return -1;
    return _fseeki64(f, p, SEEK_SET);
}

int64_t MidaFlux(uint32_t m, FILE *f, FITXER_MEMORIA *fm)
{
    int64_t p = Posicio(m, f, fm);
    if (p < 0) return -1;
    int64_t mida = -1;
    if (m) {
        if (PosicionaFitxerOMemoria(m, f, fm, 0, SEEK_END) == 0) mida = DonaPosicioFitxerOMemoria(m, f, fm);
    } else if (_fseeki64(f, 0, SEEK_END) == 0) {
        mida = _ftelli64(f);
    }
    if (Situa(m, f, fm, p)) return -1;
    return mida;
}

bool Llegeix(uint32_t m, FILE *f, FITXER_MEMORIA *fm, void *b, size_t n)
{
    return n == 0 || LlegeixFitxerOMemoria(m, b, 1, n, f, fm) == n;
}

// Decodes a packed row held in memory: only within the bytes given and up to the column count. 0 done,
// 1 corrupt (message 101).
int DescomprimeixMemoria(const unsigned char *b, size_t n, int8_t tipus, int32_t columnes, unsigned char *fila,
                         uint8_t farciment)
{
    size_t s = (size_t)AmpladaValor(tipus), p = 0, cel = 0, total = (size_t)columnes;
    while (cel < total) {
        if (p >= n) break;
        unsigned c = b[p++];
        if (c) {
            if (p + s > n || cel + c > total) break;
            for (unsigned k = 0; k < c; k++) memcpy(fila + (cel + k) * s, b + p, s);
            p += s;
            cel += c;
        } else {
            if (p >= n) break;
            size_t m = b[p++];
            if (m == 0 || p + m * s > n || cel + m > total) break;
            memcpy(fila + cel * s, b + p, m * s);
            p += m * s;
            cel += m;
            if (farciment && s == 1 && (m & 1)) p++;
        }
    }
    if (cel == total) return 0;
    MostraMissatgeErrorId(kFitxerCorromput);
    return 1;
}

// Reads a packed row packet by packet from the stream. Values are kept raw, or turned into doubles when
// `doubles` is given.
int LlegeixPaquets(uint32_t m, FILE *f, FITXER_MEMORIA *fm, int8_t tipus, int32_t columnes, unsigned char *fila,
                   double *doubles, uint8_t farciment)
{
    size_t s = (size_t)AmpladaValor(tipus), cel = 0, total = (size_t)columnes;
    unsigned char valors[kMaxLiterals * 8];
    while (cel < total) {
        unsigned char c;
        if (!Llegeix(m, f, fm, &c, 1)) {
            MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
            return 1;
        }
        if (c) {
            if (cel + c > total) {
                if (s == 1 && !doubles)
                    MostraMissatgeError(FormataText("RLE: %d", (int)Posicio(m, f, fm)).c_str());
                MostraMissatgeErrorId(kFitxerCorromput);
                return 1;
            }
            if (!Llegeix(m, f, fm, valors, s)) {
                MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
                return 1;
            }
            if (doubles) {
                double v = ValorCellaIMG(tipus < 0 ? -tipus : tipus, valors);
                for (unsigned k = 0; k < c; k++) doubles[cel + k] = v;
            } else {
                for (unsigned k = 0; k < c; k++) memcpy(fila + (cel + k) * s, valors, s);
            }
            cel += c;
        } else {
            unsigned char mm;
            if (!Llegeix(m, f, fm, &mm, 1)) {
                MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
                return 1;
            }
            size_t n = mm;
            if (n == 0 || cel + n > total) {
                if (s == 1 && !doubles)
                    MostraMissatgeError(FormataText("no-RLE: %d", (int)Posicio(m, f, fm)).c_str());
                MostraMissatgeErrorId(kFitxerCorromput);
                return 1;
            }
            unsigned char *desti = doubles ? valors : fila + cel * s;
            if (!Llegeix(m, f, fm, desti, n * s)) {
                MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
                return 1;
            }
            if (doubles)
                for (size_t k = 0; k < n; k++) doubles[cel + k] = ValorCellaIMG(tipus < 0 ? -tipus : tipus, valors + k * s);
            if (farciment && s == 1 && (n & 1) && !Llegeix(m, f, fm, valors, 1)) {
                MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
                return 1;
            }
            cel += n;
        }
    }
    return 0;
}

// The packer over any kind of cell: `igual(i, j)` compares cells, `escriu(i, desti)` writes cell i as a
// value of the type.
template <class Igual, class Escriu>
size_t Compacta(int32_t columnes, int mode, size_t s, unsigned char *out, Igual igual, Escriu escriu)
{
    size_t p = 0;
    int32_t run = 0;   // the cell whose value the current run holds
    unsigned llarg = 0; // cells in the current run
    auto tanca_run = [&]() {
        out[p++] = (unsigned char)llarg;
        escriu(run, out + p);
        p += s;
    };
    for (int32_t i = 0; i < columnes; i++) {
        if (igual(i, run) && llarg < 255) {
            llarg++;
            continue;
        }
        if (mode == MODE_RLE_AMB_LITERALS && llarg == 1 && i + 2 < columnes && !igual(i, i + 1) &&
            !igual(i + 1, i + 2)) {
            out[p++] = 0;
            size_t compte = p++;
            escriu(run, out + p);
            escriu(i, out + p + s);
            escriu(i + 1, out + p + 2 * s);
            p += 3 * s;
            unsigned n = 3;
            int32_t j = i + 2;
            while (j + 1 < columnes && n <= 254 && !igual(j, j + 1)) {
                escriu(j, out + p);
                p += s;
                n++;
                j++;
            }
            if (j == columnes - 1 && n < 255) {
                escriu(j, out + p);
                p += s;
                out[compte] = (unsigned char)(n + 1);
                return p;
            }
            out[compte] = (unsigned char)n;
            run = j;
            llarg = 1;
            i = j;
            continue;
        }
        tanca_run();
        run = i;
        llarg = 1;
    }
    if (llarg) tanca_run();
    return p;
}

// The packer over raw values of S bytes, compared as bytes (a width known when compiled).
template <size_t S>
size_t CompactaCru(const unsigned char *c, int32_t columnes, unsigned char *out, int mode)
{
    return Compacta(
        columnes, mode, S, out, [c](int32_t i, int32_t j) { return memcmp(c + (size_t)i * S, c + (size_t)j * S, S) == 0; },
        [c](int32_t i, unsigned char *d) { memcpy(d, c + (size_t)i * S, S); });
}

// A packer's checks: a packed type and a known mode, else message 486 once and no bytes.
bool PotCompactar(int8_t tipus, int mode, int linia)
{
    if (EsCompactatLibImgFiles(tipus) && (mode == MODE_RLE_NOMES_RATXES || mode == MODE_RLE_AMB_LITERALS)) return true;
    MostraMissatgeErrorId(kErrorIntern, (long)linia, "LibImg");
    return false;
}

bool Escriu(FILE *f, const void *b, size_t n)
{
    if (n == 0 || fwrite(b, 1, n, f) == n) return true;
    MostraMissatgeErrorId(kErrorEscripturaLibImgFiles);
    return false;
}

// Walks the packets of one row inside b[0, n) without decoding values: the row's length in bytes, 0 when
// its packets pass the bytes given (more data is needed), -1 when they describe more cells than the row.
int64_t LlargadaFilaCompactada(const unsigned char *b, size_t n, size_t s, size_t columnes)
{
    size_t p = 0, cel = 0;
    while (cel < columnes) {
        if (p >= n) return 0;
        unsigned c = b[p];
        if (c) {
            if (cel + c > columnes) return -1;
            if (p + 1 + s > n) return 0;
            p += 1 + s;
            cel += c;
        } else {
            if (p + 1 >= n) return 0;
            size_t m = b[p + 1];
            if (m == 0 || cel + m > columnes) return -1;
            if (p + 2 + m * s > n) return 0;
            p += 2 + m * s;
            cel += m;
        }
    }
    return (int64_t)p;
}

// The offset of row `fila` of a packed file without index, scanning from the start. A window of two
// maximal rows is topped up when less than one is left, so each byte of the file is read once and moved
// at most once. -1 after a message.
int64_t EscanejaFila(uint32_t m, FILE *f, FITXER_MEMORIA *fm, int32_t columnes, int8_t tipus, int32_t fila)
{
    size_t s = (size_t)AmpladaValor(tipus);
    size_t max_fila = (size_t)columnes * (s + 2) + 2; // room for groups of one literal value too
    int64_t mida = MidaFlux(m, f, fm);
    if (mida < 0 || Situa(m, f, fm, 0)) {
        MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
        return -1;
    }
    std::vector<unsigned char> b;
    try {
        b.resize(2 * max_fila);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoriaLibImgFiles);
        return -1;
    }
    size_t inici = 0, final = 0;
    int64_t llegits = 0, desplacament = 0;
    for (int32_t r = 0; r < fila; r++) {
        if (final - inici < max_fila && llegits < mida) {
            memmove(b.data(), b.data() + inici, final - inici);
            final -= inici;
            inici = 0;
            size_t lloc = b.size() - final;
            size_t volgut = (size_t)std::min<int64_t>((int64_t)lloc, mida - llegits);
            if (!Llegeix(m, f, fm, b.data() + final, volgut)) {
                MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
                return -1;
            }
            final += volgut;
            llegits += (int64_t)volgut;
        }
        int64_t l = LlargadaFilaCompactada(b.data() + inici, final - inici, s, (size_t)columnes);
        if (l == 0 && llegits >= mida) {
            MostraMissatgeErrorId(kErrorLecturaLibImgFiles); // the file ends inside the row
            return -1;
        }
        if (l <= 0) {
            MostraMissatgeErrorId(kFitxerCorromput); // more cells than the row, or a row longer than any
            return -1;
        }
        inici += (size_t)l;
        desplacament += l;
    }
    return desplacament;
}

// Element e of the row index that CercaIndexFilesIMG left the stream at, as a file offset.
bool LlegeixElementIndex(uint32_t m, FILE *f, FITXER_MEMORIA *fm, int64_t primer, int element, int64_t e,
                         int64_t *valor)
{
    unsigned char b[8] = {};
    if (Situa(m, f, fm, primer + e * element) || !Llegeix(m, f, fm, b, (size_t)element)) return false;
    uint64_t v = 0;
    for (int k = element - 1; k >= 0; k--) v = v << 8 | b[k];
    if (v > (uint64_t)INT64_MAX) return false;
    *valor = (int64_t)v;
    return true;
}

} // namespace

int LlegeixFilaIMG(FILE *f, void *fila, int32_t columnes, int8_t tipus, uint32_t longitud, uint8_t bytes_valor,
                   uint8_t farciment)
{
    (void)bytes_valor; // the type gives the width, whatever the caller's table says
    if (!TipusAcceptat(tipus)) return 1;
    if (columnes < 0) {
        MostraMissatgeErrorId(kCasNoPrevistLibImgFiles);
        return 1;
    }
    unsigned char *sortida = (unsigned char *)fila;
    size_t s = (size_t)AmpladaValor(tipus);
    if (!EsCompactatLibImgFiles(tipus)) {
        size_t n = tipus == TIPUS_IMG_BIT ? longitud : (size_t)columnes * s;
        if (fread(sortida, 1, n, f) != n) {
            MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
            return 1;
        }
        return 0;
    }
    if (longitud) {
        unsigned char *b = (unsigned char *)malloc(longitud);
        if (!b) {
            MostraMissatgeErrorId(kSenseMemoriaLibImgFiles);
        } else {
            int64_t abans = _ftelli64(f);
            if (fread(b, 1, longitud, f) == longitud) {
                int r = DescomprimeixMemoria(b, longitud, tipus, columnes, sortida, farciment);
                free(b);
                return r;
            }
            free(b);
            clearerr(f);
            // Read packet by packet from where the row begins.
            if (abans < 0 || _fseeki64(f, abans, SEEK_SET)) {
                MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
                return 1;
            }
        }
    }
    return LlegeixPaquets(0, f, nullptr, tipus, columnes, sortida, nullptr, farciment);
}

int LlegeixFilaIMGADouble(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, double *fila, int32_t columnes,
                          int8_t tipus, uint32_t bytes_fila)
{
    if (!TipusAcceptat(tipus)) return 1;
    if (columnes < 0) {
        MostraMissatgeErrorId(kCasNoPrevistLibImgFiles);
        return 1;
    }
    size_t s = (size_t)AmpladaValor(tipus);
    if (EsCompactatLibImgFiles(tipus)) return LlegeixPaquets(es_memoria, f, fm, tipus, columnes, nullptr, fila, 0);
    if (tipus == TIPUS_IMG_DOUBLE) {
        if (!Llegeix(es_memoria, f, fm, fila, (size_t)columnes * 8)) {
            MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
            return 1;
        }
        return 0;
    }
    size_t n = tipus == TIPUS_IMG_BIT ? bytes_fila : (size_t)columnes * s;
    if (tipus == TIPUS_IMG_BIT && (size_t)bytes_fila * 8 < (size_t)columnes) {
        MostraMissatgeErrorId(kCasNoPrevistLibImgFiles); // the row cannot hold its cells
        return 1;
    }
    std::vector<unsigned char> b;
    try {
        b.resize(n);
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoriaLibImgFiles);
        return 1;
    }
    if (!Llegeix(es_memoria, f, fm, b.data(), n)) {
        MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
        return 1;
    }
    if (tipus == TIPUS_IMG_BIT) {
        for (int32_t k = 0; k < columnes; k++) fila[k] = (b[(size_t)k / 8] >> (k % 8)) & 1 ? 1.0 : 0.0;
    } else if (tipus == TIPUS_IMG_BYTE) {
        // The commonest band, in a loop the compiler can widen.
        for (int32_t k = 0; k < columnes; k++) fila[k] = b[(size_t)k];
    } else {
        for (int32_t k = 0; k < columnes; k++) fila[k] = ValorCellaIMG(tipus < 0 ? -tipus : tipus, b.data() + (size_t)k * s);
    }
    return 0;
}

size_t CompactaFilaRLE(int8_t tipus, const void *fila, int32_t columnes, void *sortida, int mode)
{
    if (!PotCompactar(tipus, mode, __LINE__)) return 0;
    const unsigned char *c = (const unsigned char *)fila;
    unsigned char *out = (unsigned char *)sortida;
    switch (AmpladaValor(tipus)) {
    case 1: return CompactaCru<1>(c, columnes, out, mode);
    case 2: return CompactaCru<2>(c, columnes, out, mode);
    case 4: return CompactaCru<4>(c, columnes, out, mode);
    default: return CompactaCru<8>(c, columnes, out, mode);
    }
}

size_t CompactaFilaDoubleRLE(int8_t tipus, const double *fila, int32_t columnes, void *sortida, int mode)
{
    if (!PotCompactar(tipus, mode, __LINE__)) return 0;
    size_t s = (size_t)AmpladaValor(tipus);
    return Compacta(
        columnes, mode, s, (unsigned char *)sortida, [&](int32_t i, int32_t j) { return fila[i] == fila[j]; },
        [&](int32_t i, unsigned char *d) { DoubleAValor(tipus, fila[i], d); });
}

int EscriuFilaIMG(FILE *f, const void *fila, int mode, int32_t columnes, int8_t tipus, uint32_t bytes_fila,
                  uint8_t bytes_valor)
{
    (void)bytes_valor;
    if (!TipusAcceptat(tipus)) return 1;
    if (columnes < 0) {
        MostraMissatgeErrorId(kCasNoPrevistLibImgFiles);
        return 1;
    }
    size_t s = (size_t)AmpladaValor(tipus);
    if (tipus == TIPUS_IMG_BIT) return Escriu(f, fila, bytes_fila) ? 0 : 1;
    if (!EsCompactatLibImgFiles(tipus)) return Escriu(f, fila, (size_t)columnes * s) ? 0 : 1;
    unsigned char *b = (unsigned char *)malloc((size_t)columnes * (s + 1) + 1);
    if (!b) {
        MostraMissatgeErrorId(kSenseMemoriaLibImgFiles);
        return 1;
    }
    size_t n = CompactaFilaRLE(tipus, fila, columnes, b, mode);
    int r = (n == 0 && columnes > 0) || !Escriu(f, b, n) ? 1 : 0;
    free(b);
    return r;
}

int EscriuFilaIMGDesDeDouble(FILE *f, const double *fila, int mode, int32_t columnes, int8_t tipus,
                             uint32_t bytes_fila)
{
    if (!TipusAcceptat(tipus)) return 1;
    if (columnes < 0) {
        MostraMissatgeErrorId(kCasNoPrevistLibImgFiles);
        return 1;
    }
    size_t s = (size_t)AmpladaValor(tipus);
    std::vector<unsigned char> b;
    try {
        if (tipus == TIPUS_IMG_BIT) {
            if ((size_t)bytes_fila * 8 < (size_t)columnes) {
                MostraMissatgeErrorId(kCasNoPrevistLibImgFiles);
                return 1;
            }
            b.assign(bytes_fila, 0);
        } else {
            b.resize((size_t)columnes * (s + 1) + 1);
        }
    } catch (const std::bad_alloc &) {
        MostraMissatgeErrorId(kSenseMemoriaLibImgFiles);
        return 1;
    }
    if (tipus == TIPUS_IMG_BIT) {
        for (int32_t k = 0; k < columnes; k++)
            if (fila[k] != 0) b[(size_t)k / 8] |= (unsigned char)(1u << (k % 8));
        return Escriu(f, b.data(), bytes_fila) ? 0 : 1;
    }
    if (tipus == TIPUS_IMG_BYTE) {
        // A value of the byte range is its own truncation; any other takes the general rule.
        for (int32_t k = 0; k < columnes; k++) {
            const double v = fila[k];
            b[(size_t)k] = v >= 0 && v < 256 ? (unsigned char)v : (unsigned char)BitsBaixos(v);
        }
        return Escriu(f, b.data(), (size_t)columnes) ? 0 : 1;
    }
    if (!EsCompactatLibImgFiles(tipus)) {
        for (int32_t k = 0; k < columnes; k++) DoubleAValor(tipus, fila[k], b.data() + (size_t)k * s);
        return Escriu(f, b.data(), (size_t)columnes * s) ? 0 : 1;
    }
    size_t n = CompactaFilaDoubleRLE(tipus, fila, columnes, b.data(), mode);
    if (n == 0 && columnes > 0) return 1;
    return Escriu(f, b.data(), n) ? 0 : 1;
}

int SituaFilaIMG(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, int32_t columnes, int32_t files, int8_t tipus,
                 uint32_t bytes_fila, uint8_t bytes_valor, int32_t fila, const int32_t *desplacaments)
{
    (void)bytes_valor;
    if (!TipusAcceptat(tipus)) return 1;
    if (fila < 0 || columnes < 0 || files < 0) {
        MostraMissatgeErrorId(kCasNoPrevistLibImgFiles);
        return 1;
    }
    // Offsets of 2 GiB and more are reached with 64-bit seeks; the table holds them as unsigned 32 bits.
    if (desplacaments) return Situa(es_memoria, f, fm, (int64_t)(uint32_t)desplacaments[fila]);
    int64_t s = AmpladaValor(tipus);
    if (tipus == TIPUS_IMG_BIT) return Situa(es_memoria, f, fm, (int64_t)fila * bytes_fila);
    if (!EsCompactatLibImgFiles(tipus)) return Situa(es_memoria, f, fm, (int64_t)fila * columnes * s);
    if (fila == 0) return Situa(es_memoria, f, fm, 0);
    if (fila > files) {
        MostraMissatgeErrorId(kCasNoPrevistLibImgFiles);
        return 1;
    }
    // The index holds the start of each row, not the end of the last one.
    int element = fila < files ? CercaIndexFilesIMG(es_memoria, f, fm, (uint32_t)files, nullptr, nullptr) : 0;
    if (element) {
        int64_t primer = Posicio(es_memoria, f, fm), valor = 0;
        if (primer < 0 || !LlegeixElementIndex(es_memoria, f, fm, primer, element, fila, &valor) ||
            Situa(es_memoria, f, fm, valor)) {
            MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
            return 1;
        }
        return 0;
    }
    int64_t d = EscanejaFila(es_memoria, f, fm, columnes, tipus, fila);
    if (d < 0) return 1;
    if (Situa(es_memoria, f, fm, d)) {
        MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
        return 1;
    }
    return 0;
}

int32_t *DonaTaulaDesplacamentsFilesIMG(FILE *f, int32_t columnes, int32_t files, int8_t tipus, uint32_t bytes_fila,
                                        uint8_t bytes_valor)
{
    if (!TipusAcceptat(tipus)) return nullptr;
    if (columnes < 0 || files < 0) {
        MostraMissatgeErrorId(kCasNoPrevistLibImgFiles);
        return nullptr;
    }
    int64_t abans = _ftelli64(f);
    if (abans < 0) {
        MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
        return nullptr;
    }
    int32_t *t = (int32_t *)calloc((size_t)files + 1, sizeof(int32_t));
    if (!t) {
        MostraMissatgeErrorId(kSenseMemoriaLibImgFiles);
        return nullptr;
    }
    // The table holds signed 32-bit offsets: a file that reaches past them gets no table rather than wrong
    // offsets.
    auto guarda = [&](int32_t i, int64_t v) {
        if (v < 0 || v > INT32_MAX) {
            MostraMissatgeErrorId(kFitxerMes2GBLibImgFiles);
            return false;
        }
        t[i] = (int32_t)v;
        return true;
    };
    auto falla = [&]() {
        free(t);
        return nullptr;
    };
    int64_t s = AmpladaValor(tipus);
    if (!EsCompactatLibImgFiles(tipus)) {
        int64_t pas = tipus == TIPUS_IMG_BIT ? (int64_t)bytes_fila : (int64_t)columnes * s;
        for (int32_t i = 0; i <= files; i++)
            if (!guarda(i, i * pas)) return falla();
        return t;
    }
    int element = CercaIndexFilesIMG(0, f, nullptr, (uint32_t)files, nullptr, nullptr);
    if (element) {
        // The whole table in one read (the lookup checked that the file holds it).
        std::vector<unsigned char> b;
        try {
            b.resize((size_t)files * (size_t)element);
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(kSenseMemoriaLibImgFiles);
            return falla();
        }
        if (!Llegeix(0, f, nullptr, b.data(), b.size())) {
            MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
            return falla();
        }
        for (int32_t i = 0; i < files; i++) {
            uint64_t v = 0;
            for (int k = element - 1; k >= 0; k--) v = v << 8 | b[(size_t)i * element + (size_t)k];
            if (!guarda(i, v > (uint64_t)INT64_MAX ? -1 : (int64_t)v)) return falla();
        }
    } else {
        std::vector<unsigned char> fila;
        try {
            fila.resize((size_t)columnes * (size_t)s + 1);
        } catch (const std::bad_alloc &) {
            MostraMissatgeErrorId(kSenseMemoriaLibImgFiles);
            return falla();
        }
        if (_fseeki64(f, 0, SEEK_SET)) {
            MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
            return falla();
        }
        for (int32_t i = 0; i < files; i++) {
            if (LlegeixFilaIMG(f, fila.data(), columnes, tipus, 0, (uint8_t)s, 0)) return falla();
            if (!guarda(i + 1, _ftelli64(f))) return falla();
        }
    }
    if (_fseeki64(f, abans, SEEK_SET)) {
        MostraMissatgeErrorId(kErrorLecturaLibImgFiles);
        return falla();
    }
    return t;
}

int EsPotSituarFilaIMG(FILE *f, int32_t files, int8_t tipus)
{
    if (!TipusAcceptat(tipus)) return 1;
    if (!EsCompactatLibImgFiles(tipus)) return 0;
    int64_t abans = _ftelli64(f);
    int element = CercaIndexFilesIMG(0, f, nullptr, (uint32_t)(files < 0 ? 0 : files), nullptr, nullptr);
    if (abans >= 0) _fseeki64(f, abans, SEEK_SET);
    return element ? 0 : 1;
}
