// The scratch folder of a fuzz target: made at the first input, with the silent driver, and removed when the
// process ends; files are written into it whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "compat/ui.h"
#include "general/missatge.h"

namespace carpetafuzz {

inline std::string g_carpeta;

struct Neteja {
    ~Neteja()
    {
        if (!g_carpeta.empty()) std::filesystem::remove_all(g_carpeta);
    }
};
inline Neteja g_neteja;

// Makes the folder ("/tmp/<nom>_XXXXXX") on the first call, which returns true; later calls return false.
inline bool Prepara(const char *nom)
{
    if (!g_carpeta.empty()) return false;
    std::string plantilla = std::string("/tmp/") + nom + "_XXXXXX";
    if (!mkdtemp(plantilla.data())) abort();
    g_carpeta = plantilla;
    compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
    ModeMut = 1; // bad input is reported; the report is not under test
    return true;
}

// The whole file; empty when it cannot be read.
inline std::string LlegeixFitxer(const std::string &cami)
{
    std::string t;
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) return t;
    char b[4096];
    for (size_t n; (n = fread(b, 1, sizeof b, f)) > 0;) t.append(b, n);
    fclose(f);
    return t;
}

inline void EscriuFitxer(const std::string &cami, const char *dades, size_t mida)
{
    FILE *f = fopen(cami.c_str(), "wb");
    if (!f) abort();
    if (mida) fwrite(dades, 1, mida, f);
    fclose(f);
}

inline void EscriuFitxer(const std::string &cami, const std::string &text)
{
    EscriuFitxer(cami, text.data(), text.size());
}

// An input that makes two files: its first 4 bytes (little-endian) give the length of the first, the rest
// goes to the second. The folder is emptied first. Returns false for an input too short to say.
inline bool EscriuDosFitxers(const uint8_t *data, size_t size, const std::string &primer, const std::string &segon)
{
    if (size < 4) return false;
    size_t tall = size_t(data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24));
    data += 4;
    size -= 4;
    if (tall > size) tall = size;
    std::filesystem::remove_all(g_carpeta);
    std::filesystem::create_directories(g_carpeta);
    EscriuFitxer(primer, reinterpret_cast<const char *>(data), tall);
    EscriuFitxer(segon, reinterpret_cast<const char *>(data) + tall, size - tall);
    return true;
}

} // namespace carpetafuzz
