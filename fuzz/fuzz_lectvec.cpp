// ASCII vector files from outside bytes: the three-dimensional test, the feature count, every feature read
// into growable arrays (as polygons and as lines, with and without a filter), the parts of each identifier,
// the whole-file queries and the index of a point file.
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
    DonaDecimalsFitxerVec(f);
    char **ids = nullptr;
    uint32_t n_ids = 0;
    if (LlistaIdentificadorsVec(f, &ids, &n_ids))
        for (uint32_t i = 0; i < n_ids; i++) free(ids[i]);
    free(ids);
    double a[6];
    DonaAmbitVec(f, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]);
    fclose(f);
    int64_t nv;
    int32_t nh = 0;
    char **caps = nullptr;
    free(LlegeixVertexsFitxerVec(cami.c_str(), &nv, &nh, &caps));
    for (int32_t i = 0; caps && i < nh; i++) free(caps[i]);
    free(caps);
    uint32_t vertexs, elements;
    uint8_t llarg;
    CompteVertexsFitxerVec(cami.c_str(), &vertexs, &elements, &llarg);
    PUNT_2D p;
    DonaMitjanaVertexsVec(cami.c_str(), &p);
    DonaCentreAmbitVec(cami.c_str(), &p, nullptr);
    INDEX_PUNTS_VEC ix;
    if (ConstrueixIndexPuntsVec(&ix, cami.c_str()) == 0) {
        ENVOLUPANT e;
        for (uint32_t i = 0; i < ix.n && i < 50; i++) DonaAmbitIdentificadorIndexPuntsVec(&e, &ix, ix.ids[i]);
        AlliberaIndexPuntsVec(&ix);
    }
    return 0;
}
