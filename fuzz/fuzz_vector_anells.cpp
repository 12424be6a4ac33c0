// A polygon file and its arc file from outside bytes (the first four bytes give the arc file's length): the
// rings of its polygons are read one by one (with Z, ring flags and vertex origins, appending every other
// one, the arc records from memory or from the file), then the whole layer's rings and the file's summary.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "carpeta_fuzz.h"
#include "vector/LibTop_anells.h"
#include "vector/LibTop_topologia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_vector_anells");
    const std::string base = carpetafuzz::g_carpeta + "/capa";
    if (!carpetafuzz::EscriuDosFitxers(data, size, base + ".arc", base + ".pol")) return 0;
    carpetafuzz::EscriuFitxer(base + ".nod", std::string("NOD 1.1\x03", 8) + std::string(40, '\0'));
    carpetafuzz::EscriuFitxer(base + "P.rel",
                              "[VERSIO]\nVers=4\nSubVers=3\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=capa.arc\n");

    FILE *fpol = ::fopen((base + ".pol").c_str(), "rb"), *farc = ::fopen((base + ".arc").c_str(), "rb");
    if (fpol && farc) {
        CAPCALERA_VECTOR ca, cp;
        REGISTRE_ARC *arcs = nullptr;
        REGISTRE_Z *zarcs = nullptr;
        if (LlegeixCapcaleraVector(farc, "arc", &ca) == 0) {
            arcs = LlegeixArcsVector(farc, ca.nElements, nullptr, false);
            if (arcs && (ca.flags & VEC_3D)) zarcs = LlegeixSeccio3DArcs(farc, arcs, ca.nElements, nullptr, nullptr);
        }
        if (LlegeixCapcaleraVector(fpol, "pol", &cp) == 0) {
            PUNT_2D *v = nullptr;
            uint32_t *nva = nullptr, n = 0, ext = 0, cap_v = 0, cap_a = 0;
            double *z = nullptr;
            INDICADOR_ANELL *ind = nullptr;
            ORIGEN_VERTEX_ANELL *orig = nullptr;
            CAPACITAT_ANELLS cap{};
            for (uint32_t i = 0; i < cp.nElements && i < 64; i++)
                LlegeixAnellsPoligon(&v, &nva, &n, &ext, zarcs ? &z : nullptr, &ind, &orig, &cap_v, &cap_a, fpol, farc,
                                     (i & 2) ? arcs : nullptr, zarcs, nullptr, i, (i & 1) != 0, (int)(i % 3), &cap);
            AlliberaAnellsPoligon(&v, &nva, &z, &ind, &orig, &n, &cap_v, &cap_a, &cap);
        }
        free(arcs);
        free(zarcs);
    }
    if (fpol) fclose(fpol);
    if (farc) fclose(farc);

    ANELLS_CAPA_POLIGONS capa;
    LlegeixAnellsCapaPoligons((base + ".pol").c_str(), &capa, false);
    AlliberaAnellsCapaPoligons(&capa);
    RESUM_FITXER_POLIGONS resum;
    ResumFitxerPoligons((base + ".pol").c_str(), &resum);
    return 0;
}
