// Strip and tile decoding of the program's TIFF reader. The stream decoders read the stream of the open
// file through zlib; the block readers read a block whole (its offset and byte count checked against the
// file first) and decode it from memory with the library's own inflater, so that a byte count that lies can
// neither make a decoder read another block's bytes nor size an allocation beyond the file. An image read
// block after block keeps one open file and one buffer for the compressed bytes.
#include "tiff/blocs_tiff.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "compat/cpu.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "jpeg/libtif.h"
#include "qxz/inflate.h"

namespace {

const char kModulBlocsTIFF[] = "..\\..\\..\\..\\..\\include\\tiff\\libtif";
const unsigned kMsgNoPotObrirBlocTIFF = 3, kMsgLlegintBlocTIFF = 20, kMsgDadesComprimidesTIFF = 199, kMsgTipusRasterTIFF = 251,
               kMsgInesperatBlocsTIFF = 486, kMsgCompressioTIFF = 1009, kMsgCompressioIllegibleTIFF = 9453,
               kMsgBitsIllegiblesTIFF = 9454;
const int kLiniaPackBitsTIFF = 6058, kLiniaDeflateTIFF = 6226;
const uint32_t kTrosDeflateTIFF = 16384;

// Bytes from a stream; -1 (or a short count) at the end.
struct FontBytesTIFF {
    FILE *f;
    int Byte() { return fgetc(f); }
    size_t Bytes(uint8_t *desti, size_t k) { return fread(desti, 1, k, f); }
};

// Writes up to the limit, reads (and drops) what lies beyond it.
bool CopiaLiteralTIFF(FontBytesTIFF &font, uint8_t *sortida, uint32_t pos, uint32_t k, uint32_t limit)
{
    for (uint32_t i = 0; i < k; i++) {
        int c = font.Byte();
        if (c < 0) return false;
        if (pos + i < limit) sortida[pos + i] = (uint8_t)c;
    }
    return true;
}

void OmpleRepeticioTIFF(uint8_t *sortida, uint32_t pos, uint32_t k, uint32_t limit, uint8_t b)
{
    if (pos < limit) memset(sortida + pos, b, std::min<uint64_t>(k, limit - pos));
}

int PackBitsTIFF(FontBytesTIFF &font, uint8_t *sortida, uint32_t n_entrada, uint32_t limit)
{
    if (n_entrada == 0) return 0;
    uint32_t compte = 0;
    uint64_t pos = 0;
    for (;;) {
        int c = font.Byte();
        if (c < 0) break;
        if (++compte >= n_entrada) break;
        int8_t n = (int8_t)c;
        if (n >= 0) {
            if (!CopiaLiteralTIFF(font, sortida, (uint32_t)std::min<uint64_t>(pos, limit), uint32_t(n) + 1, limit)) break;
            compte++;
            pos += uint32_t(n) + 1;
        } else if (n != -128) {
            int b = font.Byte();
            if (b < 0) break;
            OmpleRepeticioTIFF(sortida, (uint32_t)std::min<uint64_t>(pos, limit), uint32_t(1 - n), limit, (uint8_t)b);
            compte++;
            pos += uint32_t(1 - n);
        }
        if (compte >= n_entrada || pos >= limit) break;
    }
    return 0;
}

// To exactly `mida` bytes; false when the runs end elsewhere (or the bytes run out).
bool PackBitsExacteTIFF(FontBytesTIFF &font, uint8_t *sortida, uint32_t mida, uint32_t *llegits)
{
    uint64_t pos = 0;
    while (pos < mida) {
        int c = font.Byte();
        if (c < 0) break;
        if (llegits) ++*llegits;
        int8_t n = (int8_t)c;
        if (n >= 0) {
            if (!CopiaLiteralTIFF(font, sortida, (uint32_t)pos, uint32_t(n) + 1, mida)) break;
            pos += uint32_t(n) + 1;
        } else if (n != -128) {
            int b = font.Byte();
            if (b < 0) break;
            OmpleRepeticioTIFF(sortida, (uint32_t)pos, uint32_t(1 - n), mida, (uint8_t)b);
            pos += uint32_t(1 - n);
        } else
            continue;
        if (llegits) ++*llegits;
    }
    return pos == mida;
}

// Inflates the stream's next `comprimit` bytes into `desti`, exactly `esperat` bytes, through zlib; 0, or the
// codes of DescomprimeixDeflateTIFF (`mida_erronia` set when the only fault is the size).
int DeflateTIFF(FontBytesTIFF &font, uint8_t *desti, uint32_t esperat, uint32_t comprimit, bool *mida_erronia)
{
    *mida_erronia = false;
    z_stream zs{};
    int r = inflateInit(&zs);
    if (r != Z_OK) return r;
    const uint32_t tros = std::min(comprimit, kTrosDeflateTIFF);
    std::vector<uint8_t> entrada(kTrosDeflateTIFF), sortida(kTrosDeflateTIFF);
    uint64_t consumit = 0, produit = 0;
    r = Z_OK;
    while (consumit < comprimit && r != Z_STREAM_END) {
        size_t llegit = font.Bytes(entrada.data(), (size_t)std::min<uint64_t>(tros, comprimit - consumit));
        if (!llegit) break;
        zs.next_in = entrada.data();
        zs.avail_in = (uInt)llegit;
        do {
            zs.next_out = sortida.data();
            zs.avail_out = tros;
            r = inflate(&zs, Z_NO_FLUSH);
            if (r == Z_STREAM_ERROR || r == Z_NEED_DICT || r == Z_DATA_ERROR || r == Z_MEM_ERROR) {
                inflateEnd(&zs);
                return r == Z_STREAM_ERROR ? -1 : r == Z_MEM_ERROR ? -4 : -3;
            }
            uint64_t fet = tros - zs.avail_out;
            if (produit < esperat) memcpy(desti + produit, sortida.data(), (size_t)std::min<uint64_t>(fet, esperat - produit));
            produit += fet;
        } while (zs.avail_out == 0 && r != Z_STREAM_END);
        consumit += tros;
    }
    inflateEnd(&zs);
    if (produit != esperat) {
        *mida_erronia = true;
        return -3;
    }
    return r == Z_STREAM_END ? 0 : -3;
}

constexpr uint32_t kModulAdler = 65521;

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) inline uint64_t SumaCarrilsAVX2(__m256i v)
{
    alignas(32) uint32_t x[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(x), v);
    uint64_t t = 0;
    for (uint32_t e : x) t += e;
    return t;
}

// Adler-32 thirty-two bytes at a step: the sums of the bytes by lane (sad), the bytes weighted by their
// distance from the end of the step (maddubs), and the running sum of the first sums, which each later byte
// adds to the second sum once more. Steps of 1,024 keep every lane within 32 bits; the module is taken
// after each run of them.
__attribute__((target("avx2"))) uint32_t Adler32AVX2(uint32_t adler, const uint8_t *p, size_t n)
{
    uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    const __m256i zero = _mm256_setzero_si256(), uns = _mm256_set1_epi16(1);
    const __m256i pesos = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                           13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    while (n >= 32) {
        const size_t passos = std::min<size_t>(n / 32, 1024);
        __m256i v1 = zero, v2 = zero, anteriors = zero;
        for (size_t k = 0; k < passos; k++) {
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * k));
            anteriors = _mm256_add_epi32(anteriors, v1);
            v1 = _mm256_add_epi32(v1, _mm256_sad_epu8(b, zero));
            v2 = _mm256_add_epi32(v2, _mm256_madd_epi16(_mm256_maddubs_epi16(b, pesos), uns));
        }
        s2 = (s2 + s1 * 32 * passos + 32 * SumaCarrilsAVX2(anteriors) + SumaCarrilsAVX2(v2)) % kModulAdler;
        s1 = (s1 + SumaCarrilsAVX2(v1)) % kModulAdler;
        p += 32 * passos;
        n -= 32 * passos;
    }
    for (size_t i = 0; i < n; i++) {
        s1 += p[i];
        s2 += s1;
    }
    return uint32_t((s2 % kModulAdler) << 16 | (s1 % kModulAdler));
}
#endif

// The Adler-32 of a zlib stream's data (RFC 1950), which zlib computes a byte at a time: on a large raster
// it cost half as much as inflating.
uint32_t Adler32TIFF(const uint8_t *p, size_t n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (compat::CpuTeAvx2()) return Adler32AVX2(1, p, n);
#endif
    uLong a = adler32(0, nullptr, 0);
    while (n) {
        const uInt k = (uInt)std::min<size_t>(n, 1u << 30);
        a = adler32(a, p, k);
        p += k;
        n -= k;
    }
    return uint32_t(a);
}

// A zlib stream (RFC 1950) held in memory inflated into exactly `esperat` bytes by the library's own
// inflater, its header and Adler-32 checked as zlib checks them; 0, or the codes of DescomprimeixDeflateTIFF
// (`mida_erronia` set when the stream holds more or fewer bytes than expected).
int InflaZlibTIFF(const uint8_t *p, size_t n, uint8_t *desti, uint32_t esperat, bool *mida_erronia)
{
    *mida_erronia = false;
    if (n < 2) return -3;
    const unsigned cmf = p[0], flg = p[1];
    // Deflate, a window of at most 32 KiB, the check bits, and no preset dictionary (zlib's Z_NEED_DICT).
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20)) return -3;
    size_t escrits = 0, consumits = 0;
    const int r = InflaMemoria(p + 2, n - 2, desti, esperat, &escrits, &consumits);
    if (r == INFLAT_SENSE_MEMORIA) return -4;
    if (r == INFLAT_SORTIDA_PLENA || (r == INFLAT_CORRECTE && escrits != esperat)) {
        *mida_erronia = true;
        return -3;
    }
    if (r != INFLAT_CORRECTE) return -3;
    const size_t fi = 2 + consumits;
    if (n - fi < 4) return -3;
    const uint32_t adler = uint32_t(p[fi]) << 24 | uint32_t(p[fi + 1]) << 16 | uint32_t(p[fi + 2]) << 8 | p[fi + 3];
    return adler == Adler32TIFF(desti, esperat) ? 0 : -3;
}

// PackBits from memory to exactly `mida` bytes, each run copied or filled whole: the result of
// PackBitsExacteTIFF on the same bytes. Away from the ends of input and output a run is copied or filled as
// the longest one, 128 bytes, in a few wide moves in place of a call sized to the run: the bytes past the
// run are written again by the runs after it.
bool PackBitsMemoriaTIFF(const uint8_t *p, size_t n, uint8_t *sortida, uint32_t mida)
{
    constexpr uint32_t kRunMaxim = 128;
    size_t i = 0;
    uint64_t pos = 0;
    while (pos < mida) {
        if (i >= n) return false;
        const int8_t c = (int8_t)p[i++];
        const bool marge = mida - pos >= kRunMaxim;
        if (c >= 0) {
            const uint32_t k = uint32_t(c) + 1;
            if (n - i < k) return false;
            if (marge && n - i >= kRunMaxim) memcpy(sortida + pos, p + i, kRunMaxim);
            else memcpy(sortida + pos, p + i, (size_t)std::min<uint64_t>(k, mida - pos));
            i += k;
            pos += k;
        } else if (c != -128) {
            if (i >= n) return false;
            const uint32_t k = uint32_t(1 - c);
            if (marge) memset(sortida + pos, p[i++], kRunMaxim);
            else memset(sortida + pos, p[i++], (size_t)std::min<uint64_t>(k, mida - pos));
            pos += k;
        }
    }
    return pos == mida;
}

// Adds the B-byte sample at `a` to the one at `b` (wrapping), both in the file's byte order.
void SumaMostraTIFF(uint8_t *a, const uint8_t *b, uint32_t bytes, bool big)
{
    unsigned carry = 0;
    for (uint32_t i = 0; i < bytes; i++) {
        uint32_t k = big ? bytes - 1 - i : i;
        unsigned s = unsigned(a[k]) + b[k] + carry;
        a[k] = (uint8_t)s;
        carry = s >> 8;
    }
}

#ifdef __SSE2__
// One sample a pixel: each value the sum of those before it, eight or sixteen at a time (the sums within a
// register by three or four shifted additions, then the last sum of the register before).
template <typename T>
void SumaPrefixSSE2(uint8_t *fila, size_t n)
{
    constexpr size_t carrils = 16 / sizeof(T);
    __m128i abans = _mm_setzero_si128();
    size_t i = 0;
    for (; i + carrils <= n; i += carrils) {
        __m128i *q = reinterpret_cast<__m128i *>(fila + i * sizeof(T));
        __m128i x = _mm_loadu_si128(q);
        if constexpr (sizeof(T) == 1) {
            x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
            x = _mm_add_epi8(x, abans);
            abans = _mm_set1_epi8(char(_mm_extract_epi16(x, 7) >> 8));
        } else {
            x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
            x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
            x = _mm_add_epi16(x, _mm_slli_si128(x, 8));
            x = _mm_add_epi16(x, abans);
            abans = _mm_set1_epi16(short(_mm_extract_epi16(x, 7)));
        }
        _mm_storeu_si128(q, x);
    }
    T suma = 0;
    if (i) memcpy(&suma, fila + (i - 1) * sizeof(T), sizeof(T));
    for (; i < n; i++) {
        T a;
        memcpy(&a, fila + i * sizeof(T), sizeof(T));
        suma = T(suma + a);
        memcpy(fila + i * sizeof(T), &suma, sizeof(T));
    }
}
#endif

// S samples a pixel known when compiled: the running sums of a pixel's samples stay in registers, where
// reading each back from the value just stored waited on that store at every sample.
template <typename T, size_t S>
void AcumulaFilaPixelsTIFF(uint8_t *fila, size_t n)
{
    if (n < S) return;
    T suma[S];
    memcpy(suma, fila, sizeof suma);
    for (size_t i = S; i + S <= n; i += S)
        for (size_t k = 0; k < S; k++) {
            T a;
            memcpy(&a, fila + (i + k) * sizeof(T), sizeof(T));
            suma[k] = T(suma[k] + a);
            memcpy(fila + (i + k) * sizeof(T), &suma[k], sizeof(T));
        }
    // A row that ends inside a pixel (n not a multiple of S) has its last values summed alike.
    for (size_t i = n - n % S; i < n; i++) {
        T a, b;
        memcpy(&a, fila + i * sizeof(T), sizeof(T));
        memcpy(&b, fila + (i - S) * sizeof(T), sizeof(T));
        a = T(a + b);
        memcpy(fila + i * sizeof(T), &a, sizeof(T));
    }
}

// Horizontal differencing undone over one row of samples of type T in the platform's order.
template <typename T>
void AcumulaFilaTIFF(uint8_t *fila, size_t n, size_t s)
{
    switch (s) {
#ifdef __SSE2__
    case 1:
        if constexpr (sizeof(T) <= 2) return SumaPrefixSSE2<T>(fila, n);
        else return AcumulaFilaPixelsTIFF<T, 1>(fila, n);
#else
    case 1: return AcumulaFilaPixelsTIFF<T, 1>(fila, n);
#endif
    case 2: return AcumulaFilaPixelsTIFF<T, 2>(fila, n);
    case 3: return AcumulaFilaPixelsTIFF<T, 3>(fila, n);
    case 4: return AcumulaFilaPixelsTIFF<T, 4>(fila, n);
    default: break;
    }
    for (size_t i = s; i < n; i++) {
        T a, b;
        memcpy(&a, fila + i * sizeof(T), sizeof(T));
        memcpy(&b, fila + (i - s) * sizeof(T), sizeof(T));
        a = T(a + b);
        memcpy(fila + i * sizeof(T), &a, sizeof(T));
    }
}

// Undoes the predictor over every row of a block in place.
void DesfesPredictorBlocTIFF(uint8_t *bloc, size_t mida, const PARAMETRES_PREDICTOR_TIFF *p)
{
    const size_t fila = size_t(p->mostres_fila) * p->bytes_mostra;
    if (!fila) return;
    // Predictor 2 on samples in the platform's order, a whole row at a time: the same sums as the byte walk.
    if (p->predictor == 2 && p->mostres_pixel && (p->bytes_mostra == 1 || p->ordre_bytes == TIFF_LITTLE_ENDIAN) &&
        (p->bytes_mostra == 1 || p->bytes_mostra == 2 || p->bytes_mostra == 4 || p->bytes_mostra == 8)) {
        for (size_t inici = 0; inici + fila <= mida; inici += fila) {
            uint8_t *f = bloc + inici;
            const size_t n = p->mostres_fila, s = p->mostres_pixel;
            switch (p->bytes_mostra) {
            case 1: AcumulaFilaTIFF<uint8_t>(f, n, s); break;
            case 2: AcumulaFilaTIFF<uint16_t>(f, n, s); break;
            case 4: AcumulaFilaTIFF<uint32_t>(f, n, s); break;
            default: AcumulaFilaTIFF<uint64_t>(f, n, s); break;
            }
        }
        return;
    }
    PARAMETRES_PREDICTOR_TIFF q = *p;
    std::vector<uint8_t> treball;
    if (p->predictor == 3 && !q.treball) {
        treball.resize(fila);
        q.treball = treball.data();
    }
    for (size_t inici = 0; inici + fila <= mida; inici += fila) DesfesPredictorHoritzontal(bloc + inici, bloc + inici, (uint32_t)fila, &q);
}

} // namespace

int DescomprimeixPackBits(FILE *f, uint8_t *sortida, uint32_t n_entrada, uint32_t limit)
{
    FontBytesTIFF font{f};
    return PackBitsTIFF(font, sortida, n_entrada, limit);
}

int DescomprimeixPackBitsExacte(FILE *f, uint8_t *sortida, uint32_t mida, uint32_t *llegits)
{
    FontBytesTIFF font{f};
    if (PackBitsExacteTIFF(font, sortida, mida, llegits)) return 0;
    MostraMissatgeErrorId(kMsgInesperatBlocsTIFF, (long)kLiniaPackBitsTIFF, kModulBlocsTIFF);
    return 1;
}

int DescomprimeixDeflateTIFF(FILE *f, uint8_t *sortida, uint32_t esperat, uint32_t comprimit,
                             const PARAMETRES_PREDICTOR_TIFF *p)
{
    FontBytesTIFF font{f};
    const bool predictor = p && (p->predictor == 2 || p->predictor == 3);
    bool mida_erronia = false;
    int r = DeflateTIFF(font, sortida, esperat, comprimit, &mida_erronia);
    if (mida_erronia) MostraMissatgeErrorId(kMsgInesperatBlocsTIFF, (long)kLiniaDeflateTIFF, kModulBlocsTIFF);
    if (r) return r;
    // Every row of the block, not only the first, has its predictor undone.
    if (predictor) DesfesPredictorBlocTIFF(sortida, esperat, p);
    return 0;
}

void AcumulaDiferenciesBytes(uint8_t *buffer, uint32_t grups, uint32_t pas)
{
    for (uint64_t g = 1; g < grups; g++)
        for (uint32_t j = 0; j < pas; j++) buffer[g * pas + j] = uint8_t(buffer[g * pas + j] + buffer[(g - 1) * pas + j]);
}

void DesfesPredictorComaFlotant(const uint8_t *origen, uint8_t *sortida, uint32_t n, uint32_t s, uint32_t b,
                                uint16_t ordre)
{
    const size_t valors = size_t(n) * s;
    std::vector<uint8_t> t(origen, origen + valors * b);
    AcumulaDiferenciesBytes(t.data(), n * b, s);
    for (size_t i = 0; i < valors; i++)
        for (uint32_t j = 0; j < b; j++)
            sortida[i * b + j] = ordre == TIFF_BIG_ENDIAN ? t[j * valors + i] : t[(b - 1 - j) * valors + i];
}

int DesfesPredictorHoritzontal(uint8_t *sortida, const uint8_t *origen, uint32_t n, const PARAMETRES_PREDICTOR_TIFF *p)
{
    const uint32_t B = p->bytes_mostra, S = p->mostres_pixel;
    const uint64_t fila = uint64_t(p->mostres_fila) * B;
    const bool big = p->ordre_bytes == TIFF_BIG_ENDIAN;
    for (uint64_t k = 1; k <= n; k++) {
        sortida[k - 1] = origen[k - 1];
        if (p->predictor == 2 && B && k % B == 0 && k > uint64_t(S) * B)
            SumaMostraTIFF(sortida + k - B, sortida + k - B - uint64_t(S) * B, B, big);
        if (k == fila) {
            if (p->predictor == 3 && S && B) {
                std::vector<uint8_t> propi;
                uint8_t *desti = p->treball;
                if (!desti) {
                    propi.resize((size_t)fila);
                    desti = propi.data();
                }
                DesfesPredictorComaFlotant(sortida, desti, p->mostres_fila / S, S, B, p->ordre_bytes);
                memcpy(sortida, desti, (size_t)fila);
            }
            return 1;
        }
    }
    return 0;
}

namespace {

// What a block is: its place in the tables, its rows and the bytes of one of its rows.
struct FormaBlocTIFF {
    uint32_t offset, bytes;
    uint64_t files, bytes_fila, mostres_fila, bytes_mostra, mostres_pixel;
};

bool DonaFormaBlocTIFF(const DIRECTORI_TIFF *d, uint32_t index, FormaBlocTIFF *f)
{
    if (!d || !d->nBitsPerSample || !d->BitsPerSample || !d->SamplesPerPixel || !d->ImageWidth || !d->ImageLength)
        return false;
    const uint32_t bits = d->BitsPerSample[0];
    if (bits != 8 && bits != 16 && bits != 32 && bits != 64) return false;
    for (uint32_t i = 1; i < d->nBitsPerSample; i++)
        if (d->BitsPerSample[i] != bits) return false;
    const bool plans = d->PlanarConfiguration == 2;
    const uint64_t mostres = plans ? 1 : d->SamplesPerPixel, per_pla = plans ? d->SamplesPerPixel : 1;
    f->bytes_mostra = bits / 8;
    f->mostres_pixel = mostres;
    uint64_t amplada;
    if (d->Tiled) {
        if (index >= uint64_t(d->TilesPerImage) * per_pla || index >= d->nTileOffsets || index >= d->nTileByteCounts)
            return false;
        f->offset = d->TileOffsets[index];
        f->bytes = d->TileByteCounts[index];
        amplada = d->TileWidth;
        f->files = d->TileLength;
    } else {
        const uint64_t tires = d->StripsPerImage;
        if (!tires || index >= tires * per_pla || index >= d->nStripOffsets || index >= d->nStripByteCounts)
            return false;
        const uint64_t rps = d->RowsPerStrip == 0xFFFFFFFF || d->RowsPerStrip == 0 ? d->ImageLength : d->RowsPerStrip;
        const uint64_t primera = (index % tires) * rps;
        if (primera >= d->ImageLength) return false;
        f->offset = d->StripOffsets[index];
        f->bytes = d->StripByteCounts[index];
        amplada = d->ImageWidth;
        f->files = std::min<uint64_t>(rps, d->ImageLength - primera);
    }
    f->mostres_fila = amplada * mostres;
    f->bytes_fila = f->mostres_fila * f->bytes_mostra;
    return true;
}

// The most a compression can make of n bytes: a bound on a block's size that a directory cannot lie past.
uint64_t MaximDescomprimitTIFF(int16_t compressio, uint64_t n)
{
    switch ((uint16_t)compressio) {
    case 1: return n;
    case 32773: return n * 64;              // 2 bytes give at most 128
    case 8: case 32946: return n * 1032 + 1024; // deflate's largest ratio
    default: return 0;
    }
}

uint64_t MidaBlocTIFF(const FormaBlocTIFF &f)
{
    if (f.bytes_fila && f.files > UINT64_MAX / f.bytes_fila) return 0;
    uint64_t mida = f.files * f.bytes_fila;
    if (mida > 0xFFFFFFFFu) return 0;
    return mida;
}

void GiraOrdreTIFF(uint8_t *bloc, size_t mida, uint64_t bytes)
{
    for (size_t i = 0; i + bytes <= mida; i += bytes) std::reverse(bloc + i, bloc + i + bytes);
}

} // namespace

namespace {

bool CompressioDescodificadaTIFF(uint16_t c) { return c == 1 || c == 8 || c == 32946 || c == 32773; }

// The usual name of a TIFF compression code, for messages.
const char *NomCompressioTIFF(uint16_t c)
{
    switch (c) {
    case 2: return "CCITT RLE";
    case 3: return "CCITT Group 3";
    case 4: return "CCITT Group 4";
    case 5: return "LZW";
    case 6: return "old JPEG";
    case 7: return "JPEG";
    case 32771: return "NeXT";
    case 32809: return "ThunderScan";
    case 34661: return "JBIG";
    case 34676: return "SGI LogLuv";
    case 34712: return "JPEG 2000";
    case 34887: return "LERC";
    case 34925: return "LZMA";
    case 50000: return "Zstandard";
    case 50001: return "WebP";
    case 50002: return "JPEG XL";
    default: return "";
    }
}

} // namespace

int AvisaCellesIllegiblesTIFF(const char *nom, const DIRECTORI_TIFF *d)
{
    if (!d) return 0;
    if (!nom) nom = "";
    const uint16_t c = (uint16_t)d->Compression;
    if (!CompressioDescodificadaTIFF(c)) {
        const char *n = NomCompressioTIFF(c);
        const std::string text = *n ? std::string(n) + " (" + std::to_string(c) + ")" : std::to_string(c);
        MostraMissatgeErrorId(kMsgCompressioIllegibleTIFF, nom, text.c_str());
        return 1;
    }
    // Whole bytes a sample, the same in every sample: what the block decoder takes.
    const uint32_t n = d->nBitsPerSample && d->BitsPerSample ? d->nBitsPerSample : 0;
    const unsigned bits = n ? d->BitsPerSample[0] : 1;
    bool iguals = true;
    for (uint32_t i = 1; i < n; i++) iguals &= d->BitsPerSample[i] == bits;
    if (!iguals || (bits != 8 && bits != 16 && bits != 32 && bits != 64)) {
        std::string text;
        for (uint32_t i = 0; i < (n ? n : 1); i++) text += (i ? ", " : "") + std::to_string(n ? d->BitsPerSample[i] : 1);
        MostraMissatgeErrorId(kMsgBitsIllegiblesTIFF, nom, text.c_str());
        return 1;
    }
    return 0;
}

size_t DonaMidaBlocTIFF(const DIRECTORI_TIFF *d, uint32_t index)
{
    FormaBlocTIFF f;
    if (!DonaFormaBlocTIFF(d, index, &f)) return 0;
    const uint64_t mida = MidaBlocTIFF(f);
    return mida <= MaximDescomprimitTIFF(d->Compression, f.bytes) ? (size_t)mida : 0;
}

struct LECTOR_BLOCS_TIFF {
    FILE *f = nullptr;
    uint64_t mida_fitxer = 0;
    const DIRECTORI_TIFF *d = nullptr;
    std::string nom;
    std::vector<uint8_t> comprimit; // the compressed bytes of the block in hand, its room kept for the next
};

namespace {

// Whether block `index` of the directory is one the reader decodes into `mida` bytes at `sortida`; if not,
// the message that says why. `f` and `esperat` get the block's shape and decoded size.
bool ComprovaBlocTIFF(const char *nom, const DIRECTORI_TIFF *d, uint32_t index, const uint8_t *sortida, size_t mida,
                      FormaBlocTIFF *f, uint64_t *esperat)
{
    if (!DonaFormaBlocTIFF(d, index, f) || d->BlocsMesEnllaDe4GB) {
        MostraMissatgeErrorId(kMsgTipusRasterTIFF);
        return false;
    }
    *esperat = MidaBlocTIFF(*f);
    const uint16_t compressio = (uint16_t)d->Compression;
    if (!CompressioDescodificadaTIFF(compressio)) {
        MostraMissatgeErrorId(kMsgCompressioTIFF, (int)compressio);
        return false;
    }
    // A byte count that could not hold the block, or that runs past the end of the file, is a lie: the
    // file is damaged (checked first, as DonaMidaBlocTIFF gives such a block no size).
    if (*esperat && *esperat > MaximDescomprimitTIFF(d->Compression, f->bytes)) {
        MostraMissatgeErrorId(kMsgLlegintBlocTIFF, nom);
        return false;
    }
    if (!sortida || !*esperat || *esperat > mida) {
        MostraMissatgeErrorId(kMsgTipusRasterTIFF);
        return false;
    }
    return true;
}

// Whether the block's bytes, as its offset and byte count give them, lie inside the file: checked before
// anything is read or allocated for them.
bool BlocDinsFitxerTIFF(const LECTOR_BLOCS_TIFF *l, const FormaBlocTIFF &f)
{
    return uint64_t(f.offset) + f.bytes <= l->mida_fitxer;
}

// The first `n` bytes of the block, which lies inside the file.
bool LlegeixBytesBlocTIFF(LECTOR_BLOCS_TIFF *l, const FormaBlocTIFF &f, uint8_t *desti, size_t n)
{
    return _fseeki64(l->f, f.offset, SEEK_SET) == 0 && fread(desti, 1, n, l->f) == n;
}

// Decodes the compressed bytes of a block into exactly `esperat` bytes.
bool DescodificaBlocTIFF(uint16_t compressio, const std::vector<uint8_t> &bloc, uint8_t *sortida, uint32_t esperat)
{
    if (compressio == 32773) return PackBitsMemoriaTIFF(bloc.data(), bloc.size(), sortida, esperat);
    bool mida_erronia;
    return InflaZlibTIFF(bloc.data(), bloc.size(), sortida, esperat, &mida_erronia) == 0;
}

// The predictor undone and the values put in the platform's byte order, as the rest of the program reads them.
void AcabaBlocTIFF(const DIRECTORI_TIFF *d, const FormaBlocTIFF &f, uint8_t *sortida, size_t esperat)
{
    const uint16_t compressio = (uint16_t)d->Compression;
    if ((compressio == 8 || compressio == 32946) && (d->Predictor == 2 || d->Predictor == 3)) {
        PARAMETRES_PREDICTOR_TIFF p{d->Predictor, (uint32_t)f.mostres_fila, (uint32_t)f.bytes_mostra,
                                    (uint32_t)f.mostres_pixel, nullptr, d->OrdreBytes};
        DesfesPredictorBlocTIFF(sortida, esperat, &p);
    }
    if (d->OrdreBytes == TIFF_BIG_ENDIAN && f.bytes_mostra > 1) GiraOrdreTIFF(sortida, esperat, f.bytes_mostra);
}

} // namespace

LECTOR_BLOCS_TIFF *ObreBlocsTIFF(const char *nom, const DIRECTORI_TIFF *d)
{
    if (!nom || !d) return nullptr;
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraMissatgeErrorId(kMsgNoPotObrirBlocTIFF, nom);
        return nullptr;
    }
    // Unbuffered: each block goes from the file straight into its buffer, read when asked for (no bytes kept
    // from an earlier read of the file as it then was).
    setvbuf(f, nullptr, _IONBF, 0);
    const int64_t mida = _fseeki64(f, 0, SEEK_END) == 0 ? _ftelli64(f) : -1;
    if (mida < 0) {
        fclose(f);
        MostraMissatgeErrorId(kMsgLlegintBlocTIFF, nom);
        return nullptr;
    }
    LECTOR_BLOCS_TIFF *l = new LECTOR_BLOCS_TIFF;
    l->f = f;
    l->mida_fitxer = uint64_t(mida);
    l->d = d;
    l->nom = nom;
    return l;
}

void TancaBlocsTIFF(LECTOR_BLOCS_TIFF *l)
{
    if (!l) return;
    fclose(l->f);
    delete l;
}

int LlegeixBlocObertTIFF(LECTOR_BLOCS_TIFF *l, uint32_t index, uint8_t *sortida, size_t mida)
{
    if (!l) return 1;
    const DIRECTORI_TIFF *d = l->d;
    const char *nom = l->nom.c_str();
    FormaBlocTIFF f;
    uint64_t esperat;
    if (!ComprovaBlocTIFF(nom, d, index, sortida, mida, &f, &esperat)) return 1;
    const uint16_t compressio = (uint16_t)d->Compression;
    bool llegit = BlocDinsFitxerTIFF(l, f);
    if (llegit && compressio == 1) {
        // Uncompressed: straight into its place (the byte count holds at least the block).
        llegit = LlegeixBytesBlocTIFF(l, f, sortida, (size_t)esperat);
    } else if (llegit) {
        l->comprimit.resize(f.bytes);
        llegit = LlegeixBytesBlocTIFF(l, f, l->comprimit.data(), f.bytes);
    }
    if (!llegit) {
        MostraMissatgeErrorId(kMsgLlegintBlocTIFF, nom);
        return 1;
    }
    if (compressio != 1 && !DescodificaBlocTIFF(compressio, l->comprimit, sortida, (uint32_t)esperat)) {
        MostraMissatgeErrorId(kMsgDadesComprimidesTIFF);
        return 1;
    }
    AcabaBlocTIFF(d, f, sortida, (size_t)esperat);
    return 0;
}

int LlegeixBlocTIFF(const char *nom, const DIRECTORI_TIFF *d, uint32_t index, uint8_t *sortida, size_t mida)
{
    FormaBlocTIFF f;
    uint64_t esperat;
    if (!nom || !d) return 1;
    // The block's own faults are told before the file is opened.
    if (!ComprovaBlocTIFF(nom, d, index, sortida, mida, &f, &esperat)) return 1;
    LECTOR_BLOCS_TIFF *l = ObreBlocsTIFF(nom, d);
    if (!l) return 1;
    const int r = LlegeixBlocObertTIFF(l, index, sortida, mida);
    TancaBlocsTIFF(l);
    return r;
}
