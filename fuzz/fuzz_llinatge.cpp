// A lineage read from a REL from outside, written to another REL and read again: whatever the sections
// and lists hold (cycles, repeated or overlong identifiers, sources naming RELs), nothing may crash, read
// out of bounds, leak or loop without end, and the second reading must equal the first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "compat/paths.h"
#include "compat/ui.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/qualitat.h"

namespace {

std::string g_carpeta_ll;

struct NetejaLlinatge {
    ~NetejaLlinatge()
    {
        if (!g_carpeta_ll.empty()) std::filesystem::remove_all(g_carpeta_ll);
    }
} g_neteja_ll;

void EscriuFitxerLlinatge(const std::string &cami, const std::string &text)
{
    FILE *f = fopen(cami.c_str(), "wb");
    if (!f) abort();
    if (!text.empty()) fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_carpeta_ll.empty()) {
        char tmpl[] = "/tmp/fuzz_llinatge_XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        g_carpeta_ll = tmpl;
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
        ModeMut = 1; // bad input is reported; the report is not under test
    }
    EscriuFitxerLlinatge(g_carpeta_ll + "/entradaP.rel", std::string((const char *)data, size));
    EscriuFitxerLlinatge(g_carpeta_ll + "/sortidaP.rel", "");
    std::string rel = compat::WindowsPath(g_carpeta_ll + "/entradaP.rel");
    std::string sortida = compat::WindowsPath(g_carpeta_ll + "/sortidaP.rel");

    LLINATGE ll{};
    LlegeixLlinatge(&ll, rel.c_str(), nullptr, 0);
    // Sources read through another REL keep their paths; written here they are named relative to the
    // output's folder, the same folder, so the second reading finds the same files.
    if (EscriuLlinatge(&ll, sortida.c_str(), nullptr, 0) == 0) {
        EscriuCadenaINI(nullptr, nullptr, nullptr, sortida.c_str());
        LLINATGE altre{};
        LlegeixLlinatge(&altre, sortida.c_str(), nullptr, 0);
        // Only a tree without sources of other RELs is compared: those are read from the REL they name,
        // which the output's reading may see differently (the input itself among them).
        bool compara = true;
        for (uint32_t i = 0; i < ll.nFonts; i++) compara = compara && !ll.Fonts[i].AssociatRel[0];
        for (uint32_t i = 0; i < ll.nProcessos; i++)
            for (uint32_t j = 0; j < ll.Processos[i].nParametres; j++)
                if (ll.Processos[i].Parametres[j].font) compara = false;
        if (compara && ComparaLlinatge(&ll, &altre, 0)) abort();
        AlliberaLlinatge(&altre);
    }
    AlliberaLlinatge(&ll);
    AlliberaCacheINI();
    for (const auto &e : std::filesystem::directory_iterator(g_carpeta_ll)) {
        std::string n = e.path().filename().string();
        if (n != "entradaP.rel" && n != "sortidaP.rel") abort();
    }
    return 0;
}
