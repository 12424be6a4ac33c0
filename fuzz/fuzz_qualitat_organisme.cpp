// A party (section [P]) and a quality tree (section [Q]) read from a REL from outside, written to another
// REL and read again. Whatever the input holds, nothing may crash, read out of bounds, leak, size an
// array from a count the file cannot back, or write outside the working folder; a party written and read
// back must be the party that was read, and a quality tree the tree that was read (but for parameters
// without a measure, which are not written).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "carpeta_fuzz.h"
#include "compat/ui.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/metadades.h"
#include "metadata/qualitat.h"

using carpetafuzz::EscriuFitxer;

namespace {

// A view of a quality tree without the indicators that hold no measure and the parameters left without
// indicators: a parameter without a measure is not written back, so it is left out of the comparison.
struct VistaQualitat {
    std::vector<std::vector<INDICADOR_QUALITAT>> indicadors;
    std::vector<PARAMETRE_QUALITAT> parametres;
    PARAMETRES_QUALITAT arbre{};
};

VistaQualitat ArbreAmbMesures(const PARAMETRES_QUALITAT &q)
{
    VistaQualitat v;
    v.indicadors.reserve(q.n);
    for (uint32_t i = 0; i < q.n; i++) {
        const PARAMETRE_QUALITAT &p = q.Parametres[i];
        std::vector<INDICADOR_QUALITAT> amb;
        for (uint32_t j = 0; j < p.nIndicadors; j++)
            if (p.Indicadors[j].nMesures) amb.push_back(p.Indicadors[j]);
        if (amb.empty()) continue;
        v.indicadors.push_back(std::move(amb));
        PARAMETRE_QUALITAT copia = p;
        copia.Indicadors = v.indicadors.back().data();
        copia.nIndicadors = (uint32_t)v.indicadors.back().size();
        v.parametres.push_back(copia);
    }
    v.arbre.n = (uint32_t)v.parametres.size();
    v.arbre.Parametres = v.parametres.data();
    return v;
}

} // namespace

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
        // ComparaQualitat gives 1 when the trees agree.
        VistaQualitat escrit = ArbreAmbMesures(q);
        if (!ComparaQualitat(&escrit.arbre, &q2)) abort();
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
