// Little-endian fields of files, decoded and encoded byte by byte so that a layout does not depend on the
// machine. The caller has checked that the bytes are there.
#pragma once

#include <cstdint>
#include <cstring>

namespace octets {

inline uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t U32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t I32(const uint8_t *p) { return int32_t(U32(p)); }
inline uint64_t U64(const uint8_t *p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }
inline double F64(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
    double d;
    memcpy(&d, &v, sizeof d);
    return d;
}
// The low 16 bits of v.
inline void PosaU16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PosaU32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
inline void PosaF64(uint8_t *p, double d)
{
    uint64_t v;
    memcpy(&v, &d, sizeof v);
    for (int i = 0; i < 8; i++) p[i] = uint8_t(v >> (8 * i));
}

} // namespace octets
