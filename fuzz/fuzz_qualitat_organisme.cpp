// A party (section [P]) and a quality tree (section [Q]) read from a REL from outside, written to another
// REL and read again. Whatever the input holds, nothing may crash, read out of bounds, leak, size an
// array from a count the file cannot back, or write outside the working folder; a party written and read
// back must be the party that was read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "compat/paths.h"
#include "carpeta_fuzz.h"
#include "compat/ui.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/metadades.h"
#include "metadata/qualitat.h"

using carpetafuzz::EscriuFitxer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_qualitat_organisme");
    const std::string &carpeta = carpetafuzz::g_carpeta;
    EscriuFitxer(carpeta + "/entrada.rel", std::string((const char *)data, size));
    std::string rel = compat::WindowsPath(carpeta + "/entrada.rel");
    std::string sortida = compat::WindowsPath(carpeta + "/sortida.rel");
    IDIOMA_MD idiomes[N_IDIOMES_MD] = {};
    strcpy(idiomes[0].codi, "cat");
    strcpy(idiomes[1].codi, "spa");
    strcpy(idiomes[2].codi, "xyz");

    DADES_ORGANISME a, b;
    InicialitzaOrganisme(&a);
    InicialitzaOrganisme(&b);
    int r = LlegeixOrganisme(&a, "P", rel.c_str(), 13, idiomes, 0, 0, nullptr, 0, nullptr);
    if (r == 0 && EscriuOrganisme(&a, "P", sortida.c_str(), 13, idiomes, 0) == 0) {
        EscriuCadenaINI(nullptr, nullptr, nullptr, sortida.c_str());
        if (LlegeixOrganisme(&b, "P", sortida.c_str(), 13, idiomes, 0, 0, nullptr, 0, nullptr) != 0 ||
            ComparaOrganisme(&a, &b, 0) != 0)
            abort();
    }
    AlliberaOrganisme(&a);
    AlliberaOrganisme(&b);

    PARAMETRES_QUALITAT q{}, q2{};
    LlegeixQualitat(&q, "Q", rel.c_str());
    if (EscriuQualitat(&q, "Q", sortida.c_str()) == 0) {
        EscriuCadenaINI(nullptr, nullptr, nullptr, sortida.c_str());
        LlegeixQualitat(&q2, "Q", sortida.c_str());
        ComparaQualitat(&q, &q2);
        FusionaMesuresQualitatMaxim(&q2, &q);
    }
    AlliberaQualitat(&q);
    AlliberaQualitat(&q2);
    for (const auto &e : std::filesystem::directory_iterator(carpeta)) {
        std::string n = e.path().filename().string();
        if (n != "entrada.rel" && n != "sortida.rel") abort();
    }
    std::filesystem::remove(carpeta + "/sortida.rel");
    AlliberaCacheINI();
    return 0;
}
