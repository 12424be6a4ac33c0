// Little-endian numbers in files that tests build or check byte by byte, independently of the library's
// own writers and readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tvtest {

// Writes v at byte `at`, the text growing when it is shorter.
inline void PutLE16(std::string &s, size_t at, uint32_t v)
{
    if (s.size() < at + 2) s.resize(at + 2);
    s[at] = char(v & 0xFF);
    s[at + 1] = char((v >> 8) & 0xFF);
}
inline void PutLE32(std::string &s, size_t at, uint32_t v)
{
    if (s.size() < at + 4) s.resize(at + 4);
    for (int i = 0; i < 4; i++) s[at + i] = char((v >> (8 * i)) & 0xFF);
}

inline void AppendLE16(std::string &s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void AppendLE32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; i++) s += char((v >> (8 * i)) & 0xFF);
}

inline uint16_t ReadLE16(const std::string &s, size_t at)
{
    return uint16_t((unsigned char)s[at] | (unsigned char)s[at + 1] << 8);
}
inline uint32_t ReadLE32(const std::string &s, size_t at)
{
    return uint32_t((unsigned char)s[at]) | uint32_t((unsigned char)s[at + 1]) << 8 |
           uint32_t((unsigned char)s[at + 2]) << 16 | uint32_t((unsigned char)s[at + 3]) << 24;
}

} // namespace tvtest
