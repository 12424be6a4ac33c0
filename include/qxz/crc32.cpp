// CRC-32 of packages: a slicing-by-16 table method, with carry-less multiplication folding 64 bytes a step
// where the processor has it (PCLMUL), and the running value that the copier and the writers fold into.
#include "qxz/crc32.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "compat/cpu.h"
#define CRC32_AMB_PCLMUL 1
#endif

namespace {

// Sixteen tables, so that sixteen bytes are folded per step (the "slicing" form of the byte-wise table).
constexpr std::array<std::array<uint32_t, 256>, 16> FesTaulesCRC()
{
    std::array<std::array<uint32_t, 256>, 16> t{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; n++)
        for (int k = 1; k < 16; k++) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr auto TaulesCRC = FesTaulesCRC();

// The running value of ActualitzaCRC32, kept complemented as the table method works on it.
uint32_t CRCEnCurs = 0xFFFFFFFFu;

#ifdef CRC32_AMB_PCLMUL
// Folding with carry-less multiplication, 64 bytes per step, where the processor has it. The constants
// are x^(512+32), x^(512-32), x^(128+32), x^(128-32) and x^64 modulo the polynomial, bit-reflected and
// shifted left by one, and the Barrett pair (x^64 / P and P, reflected). n is at least 64 and a multiple
// of 16; c is the running (complemented) value.
__attribute__((target("pclmul,sse2"))) inline __m128i Llegeix128(const uint8_t *q)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Plega128(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) uint32_t PlegaPclmul(uint32_t c, const uint8_t *p, size_t n)
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i mascara32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x0 = _mm_xor_si128(Llegeix128(p), _mm_cvtsi32_si128(int(c)));
    __m128i x1 = Llegeix128(p + 16), x2 = Llegeix128(p + 32), x3 = Llegeix128(p + 48);
    p += 64;
    n -= 64;
    while (n >= 64) {
        x0 = _mm_xor_si128(Plega128(x0, k1k2), Llegeix128(p));
        x1 = _mm_xor_si128(Plega128(x1, k1k2), Llegeix128(p + 16));
        x2 = _mm_xor_si128(Plega128(x2, k1k2), Llegeix128(p + 32));
        x3 = _mm_xor_si128(Plega128(x3, k1k2), Llegeix128(p + 48));
        p += 64;
        n -= 64;
    }
    x0 = _mm_xor_si128(Plega128(x0, k3k4), x1);
    x0 = _mm_xor_si128(Plega128(x0, k3k4), x2);
    x0 = _mm_xor_si128(Plega128(x0, k3k4), x3);
    while (n >= 16) {
        x0 = _mm_xor_si128(Plega128(x0, k3k4), Llegeix128(p));
        p += 16;
        n -= 16;
    }
    // 128 bits to 64, 64 to 32, then the Barrett reduction.
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, k3k4, 0x10), _mm_srli_si128(x0, 8));
    __m128i t = _mm_srli_si128(x0, 4);
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, mascara32), k5, 0x00), t);
    t = _mm_clmulepi64_si128(_mm_and_si128(x0, mascara32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mascara32), barrett, 0x00);
    x0 = _mm_xor_si128(x0, t);
    return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(x0, 4)));
}

bool TePclmul()
{
    static const bool te = compat::CpuTePclmul();
    return te;
}
#endif

uint32_t PlegaBytes(uint32_t c, const uint8_t *p, size_t n)
{
#ifdef CRC32_AMB_PCLMUL
    if (n >= 64 && TePclmul()) {
        size_t k = n & ~size_t(15);
        c = PlegaPclmul(c, p, k);
        p += k;
        n -= k;
    }
#endif
    const auto &t = TaulesCRC;
    // Bytes are assembled explicitly so that the result does not depend on the host's byte order.
    auto paraula = [](const uint8_t *q) {
        return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
    };
    while (n >= 16) {
        uint32_t a = paraula(p) ^ c, b = paraula(p + 4), d = paraula(p + 8), e = paraula(p + 12);
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^
            t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
        p += 16;
        n -= 16;
    }
    while (n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

} // namespace

uint32_t CalculaCRC32Bloc(uint32_t crc, const void *block, size_t length)
{
    if (!block || length == 0) return crc;
    return ~PlegaBytes(~crc, static_cast<const uint8_t *>(block), length);
}

uint32_t ActualitzaCRC32(const void *block, size_t length)
{
    if (!block) {
        CRCEnCurs = 0xFFFFFFFFu;
        return 0;
    }
    CRCEnCurs = PlegaBytes(CRCEnCurs, static_cast<const uint8_t *>(block), length);
    return ~CRCEnCurs;
}
