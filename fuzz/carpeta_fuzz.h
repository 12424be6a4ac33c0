// The scratch folder of a fuzz target: made at the first input, with the silent driver, and removed when the
// process ends; files are written into it whole.
#pragma once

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

} // namespace carpetafuzz
