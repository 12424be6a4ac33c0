// The scrambling of the password kept in a connection description. It is reversible and protects
// nothing: the description keeps a password only when the user asked to keep it.
#include "sde/sdetop.h"

#include <array>
#include <cstring>

namespace {

// Entry (b, i) of the bit table: whether bit i of the byte b counts as set. Any table for which mixing a
// byte twice with the same key byte gives it back will do; this one takes the byte's own bits.
constexpr std::array<std::array<uint8_t, 8>, 256> FesTaulaBitsSDE()
{
    std::array<std::array<uint8_t, 8>, 256> t{};
    for (int b = 0; b < 256; b++)
        for (int i = 0; i < 8; i++) t[b][i] = (uint8_t)((b >> i) & 1);
    return t;
}
constexpr std::array<std::array<uint8_t, 8>, 256> kTaulaBitsSDE = FesTaulaBitsSDE();

} // namespace

char *ConverteixBytesALletres(char *sortida, const unsigned char *bytes, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        sortida[2 * i] = (char)('A' + (bytes[i] >> 4));
        sortida[2 * i + 1] = (char)('A' + (bytes[i] & 0x0F));
    }
    sortida[2 * n] = 0;
    return sortida;
}

unsigned char *ConverteixLletresABytes(unsigned char *sortida, const char *lletres)
{
    size_t j = 0;
    for (const char *p = lletres; p[0] && p[1]; p += 2)
        sortida[j++] = (unsigned char)(((unsigned char)p[0] - 'A') * 16 + ((unsigned char)p[1] - 'A'));
    sortida[j] = 0;
    return sortida;
}

unsigned char *BarrejaBitsAmbClau(unsigned char *sortida, const unsigned char *entrada, size_t n, const char *clau)
{
    const char *k = clau ? clau : "";
    const char *p = k;
    for (size_t j = 0; j < n; j++) {
        if (!*p) p = k;
        unsigned b = entrada[j], c = (unsigned char)*p;
        unsigned char o = 0;
        for (int i = 0; i < 8; i++)
            if ((kTaulaBitsSDE[b][i] != 0) != (kTaulaBitsSDE[c][i] != 0)) o |= (unsigned char)(1u << i);
        sortida[j] = o;
        if (*p) p++;
    }
    sortida[n] = 0;
    return sortida;
}

int32_t SumaPonderadaText(const char *text)
{
    if (!text) return 0;
    size_t n = strlen(text);
    uint32_t s = (uint32_t)n;
    for (size_t i = 0; i < n && i < 24; i++) s += (uint32_t)(int32_t)(signed char)text[i] * (uint32_t)(1u << (i + 1));
    return (int32_t)s;
}
