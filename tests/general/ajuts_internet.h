// What the transfer tests share: the bytes and the date the test server sends, and the boxes shown.
#pragma once

#include <ctime>
#include <string>

#include "testenv.h"

namespace {

const time_t kLastModified = 784887151; // Tue, 15 Nov 1994 08:12:31 GMT

// The bytes the server sends from an offset.
inline std::string Patro(size_t n, size_t inici = 0)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = char(((inici + i) % 65536 * 7 + 3) & 0xFF);
    return s;
}

inline std::string TotesLesCaixes()
{
    std::string t;
    for (auto &b : tvtest::User().boxes) t += b.text + "\n";
    return t;
}

} // namespace
