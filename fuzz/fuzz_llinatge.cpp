// A lineage read from a REL from outside, written to another REL and read again: whatever the sections
// and lists hold (cycles, repeated or overlong identifiers, sources naming RELs), nothing may crash, read
// out of bounds, leak or loop without end, and the second reading must equal the first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "compat/paths.h"
#include "carpeta_fuzz.h"
#include "compat/ui.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/qualitat.h"

using carpetafuzz::EscriuFitxer;

namespace {

bool SenseRelsAssociats(const PROCES_LLINATGE *processos, uint32_t np, const FONT_LLINATGE *fonts, uint32_t nf,
                        int fondaria);

// Does no source of the tree, at any depth, come from another REL? Those are read from the REL they name,
// which the output's reading may see differently (the output itself among them). A tree too deep to walk
// counts as one that does.
bool SenseRelsAssociats(const FONT_LLINATGE *fonts, uint32_t nf, int fondaria)
{
    for (uint32_t i = 0; i < nf; i++)
        if (fonts[i].AssociatRel[0] ||
            !SenseRelsAssociats(fonts[i].Processos, fonts[i].nProcessos, fonts[i].Fonts, fonts[i].nFonts, fondaria + 1))
            return false;
    return true;
}

bool SenseRelsAssociats(const PROCES_LLINATGE *processos, uint32_t np, const FONT_LLINATGE *fonts, uint32_t nf,
                        int fondaria)
{
    if (fondaria > 64) return false;
    for (uint32_t i = 0; i < np; i++)
        for (uint32_t j = 0; j < processos[i].nParametres; j++)
            if (processos[i].Parametres[j].font) return false;
    return SenseRelsAssociats(fonts, nf, fondaria);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_llinatge");
    const std::string &carpeta = carpetafuzz::g_carpeta;
    EscriuFitxer(carpeta + "/entradaP.rel", std::string((const char *)data, size));
    // The metadata writer puts the version that says parties are counted; the lineage alone does not.
    EscriuFitxer(carpeta + "/sortidaP.rel", "[VERSIO]\nVersMetaDades=5\n");
    std::string rel = compat::WindowsPath(carpeta + "/entradaP.rel");
    std::string sortida = compat::WindowsPath(carpeta + "/sortidaP.rel");

    LLINATGE ll{};
    LlegeixLlinatge(&ll, rel.c_str(), nullptr, 0);
    // Sources read through another REL keep their paths; written here they are named relative to the
    // output's folder, the same folder, so the second reading finds the same files.
    if (EscriuLlinatge(&ll, sortida.c_str(), nullptr, 0) == 0) {
        EscriuCadenaINI(nullptr, nullptr, nullptr, sortida.c_str());
        LLINATGE altre{};
        LlegeixLlinatge(&altre, sortida.c_str(), nullptr, 0);
        // Only a tree without sources of other RELs is compared.
        bool compara = SenseRelsAssociats(ll.Processos, ll.nProcessos, ll.Fonts, ll.nFonts, 0);
        if (compara && ComparaLlinatge(&ll, &altre, 0)) abort();
        AlliberaLlinatge(&altre);
    }
    AlliberaLlinatge(&ll);
    AlliberaCacheINI();
    for (const auto &e : std::filesystem::directory_iterator(carpeta)) {
        std::string n = e.path().filename().string();
        if (n != "entradaP.rel" && n != "sortidaP.rel") abort();
    }
    return 0;
}
