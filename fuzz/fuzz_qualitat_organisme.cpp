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
#include "compat/ui.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/metadades.h"
#include "metadata/qualitat.h"

namespace {

std::string g_carpeta_qo;

struct NetejaQO {
    ~NetejaQO()
    {
        if (!g_carpeta_qo.empty()) std::filesystem::remove_all(g_carpeta_qo);
    }
} g_neteja_qo;

void EscriuFitxerQO(const std::string &cami, const std::string &text)
{
    FILE *f = fopen(cami.c_str(), "wb");
    if (!f) abort();
    if (!text.empty()) fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_carpeta_qo.empty()) {
        char tmpl[] = "/tmp/fuzz_qualitat_organisme_XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        g_carpeta_qo = tmpl;
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
        ModeMut = 1; // bad input is reported; the report is not under test
    }
    EscriuFitxerQO(g_carpeta_qo + "/entrada.rel", std::string((const char *)data, size));
    std::string rel = compat::WindowsPath(g_carpeta_qo + "/entrada.rel");
    std::string sortida = compat::WindowsPath(g_carpeta_qo + "/sortida.rel");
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
    for (const auto &e : std::filesystem::directory_iterator(g_carpeta_qo)) {
        std::string n = e.path().filename().string();
        if (n != "entrada.rel" && n != "sortida.rel") abort();
    }
    std::filesystem::remove(g_carpeta_qo + "/sortida.rel");
    AlliberaCacheINI();
    return 0;
}
