// ASCII vector files from outside bytes: the three-dimensional test, the feature count, every feature read
// into growable arrays (as polygons and as lines, with and without a filter) and the parts of each
// identifier.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include "carpeta_fuzz.h"
#include "general/memoria.h"
#include "vector/lectvec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_lectvec");
    std::string cami = carpetafuzz::g_carpeta + "/capa.vec";
    carpetafuzz::EscriuFitxer(cami, (const char *)data, size);
    EsVector3D(cami.c_str(), true);
    DonaNombreElementsVector(cami.c_str());
    for (const char *filtre : {(const char *)nullptr, "*", "A"})
        for (uint8_t flags : {uint8_t(0), uint8_t(ELEMENT_VEC_LINIES)}) {
            FILE *f = fopen(cami.c_str(), "rb");
            if (!f) abort();
            PUNT_2D *v = nullptr;
            double *z = nullptr;
            uint32_t *parts = nullptr, n = 0, cv = 0, cp = 0;
            char id[256];
            // Each call reads at least one line, so the loop ends with the file.
            for (int k = 0; k < 100000; k++) {
                uint32_t abans = n;
                if (LlegeixElementVec(&v, &z, &parts, &n, &cv, &cp, f, filtre, id, flags) != 0 || n == abans || feof(f)) break;
            }
            AlliberaMemoriaGlobal(v);
            AlliberaMemoriaGlobal(z);
            AlliberaMemoriaGlobal(parts);
            fclose(f);
        }
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) abort();
    PUNT_2D *v = nullptr;
    uint32_t *parts = nullptr, cv = 0, cp = 0, n = 0;
    char id[MAX_LINIA_CAPCALERA_VEC + 2];
    for (int k = 0; k < 100000; k++)
        if (!LlegeixElementVecParts(f, id, sizeof id, &v, &cv, &parts, &cp, &n, true) || n == 0) break;
    free(v);
    free(parts);
    fclose(f);
    return 0;
}
