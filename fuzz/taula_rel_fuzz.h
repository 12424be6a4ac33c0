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
#include "compat/paths.h"
#include "general/ini.h"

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

// Makes the scratch folder on the first call, with the layer's fixed tables ("tA.dbf" of five fields, "d.dbf"
// of two and an arc file); `copia`: those of a copy of the layer ("cA") too.
inline void PreparaTaules(const char *nom, bool copia)
{
    if (!carpetafuzz::Prepara(nom)) return;
    const char *const noms[] = {"ID_GRAFIC", "CODI", "NOM", "AREA", "LINK"};
    const char tipus[] = {'N', 'C', 'C', 'N', 'C'};
    const uint8_t amplades[] = {5, 4, 20, 10, 30};
    std::string t = DBF(noms, tipus, amplades, 5);
    Escriu("tA.dbf", t.data(), t.size());
    Escriu("t.arc", "x", 1);
    if (copia) {
        Escriu("cA.dbf", t.data(), t.size());
        Escriu("c.arc", "x", 1);
    }
    std::string d = DBF(noms + 1, tipus + 1, amplades + 1, 2);
    Escriu("d.dbf", d.data(), d.size());
}

// Writes the input's two RELs: two bytes of flags (little-endian), so that every flag and a target's own
// choice (0x200) can be reached, then the layer's REL ("tA.rel") and the one it may name ("b.rel"), split at
// the first NUL byte. Returns the flags.
inline int EscriuRELs(const uint8_t *data, size_t size)
{
    int flags = size >= 2 ? data[0] | data[1] << 8 : 0;
    const char *texte = size >= 2 ? (const char *)data + 2 : "";
    size_t resta = size >= 2 ? size - 2 : 0;
    const char *zero = (const char *)memchr(texte, 0, resta);
    size_t primer = zero ? size_t(zero - texte) : resta;
    Escriu("tA.rel", texte, primer);
    if (zero) Escriu("b.rel", zero + 1, resta - primer - 1);
    else Escriu("b.rel", "", 0);
    return flags;
}

// The next input is read afresh: nothing of this one stays in the cache or is written back.
inline void OblidaRELs(const std::string &rel)
{
    OblidaFitxerINI(rel.c_str());
    OblidaFitxerINI(compat::WindowsPath(carpetafuzz::g_carpeta + "/b.rel").c_str());
    AlliberaCacheINI();
}

} // namespace taulafuzz
