// The fixed world of the fuzz targets of a layer's table: files of the scratch folder and classical DBF
// tables of blank records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "carpeta_fuzz.h"

namespace taulafuzz {

// A file of the scratch folder.
inline void Escriu(const std::string &nom, const char *dades, size_t mida)
{
    carpetafuzz::EscriuFitxer(carpetafuzz::g_carpeta + "/" + nom, dades, mida);
}

// A classical DBF with the given fields (name, type, width) and two records of blanks.
inline std::string DBF(const char *const *noms, const char *tipus, const uint8_t *amplades, int n)
{
    std::string h(32, '\0');
    h[0] = 3;
    h[1] = 126;
    h[2] = 1;
    h[3] = 1;
    h[4] = 2;
    unsigned llarg = 1;
    for (int i = 0; i < n; i++) llarg += amplades[i];
    unsigned cap = 32 * unsigned(n) + 33;
    h[8] = char(cap & 0xFF);
    h[9] = char(cap >> 8);
    h[10] = char(llarg & 0xFF);
    h[11] = char(llarg >> 8);
    std::string s = h;
    for (int i = 0; i < n; i++) {
        std::string d(32, '\0');
        memcpy(&d[0], noms[i], strlen(noms[i]));
        d[11] = tipus[i];
        d[16] = char(amplades[i]);
        s += d;
    }
    s += '\r';
    s += std::string(2 * llarg, ' ');
    s += '\x1a';
    return s;
}

} // namespace taulafuzz
