// ASCII vector files from outside bytes: the three-dimensional test, the feature count, every feature read
// into growable arrays (as polygons and as lines, with and without a filter), the parts of each identifier,
// the whole-file queries and the index of a point file. The features read one by one are written back with
// the library's writers and read again: the second reading must give what the first gave.
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "carpeta_fuzz.h"
#include "general/memoria.h"
#include "vector/lectvec.h"
#include "vector/lectvec_comu.h"

namespace {

struct ElementVec {
    std::string id;
    std::vector<PUNT_2D> v;
    std::vector<double> z;
};

// The features read one call at a time up to the end line or the first failure.
std::vector<ElementVec> LlegeixElements(const std::string &cami, uint8_t flags)
{
    std::vector<ElementVec> r;
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) abort();
    PUNT_2D *v = nullptr;
    double *z = nullptr;
    uint32_t *parts = nullptr, n = 0, cv = 0, cp = 0;
    uint64_t inici = 0;
    char id[256];
    for (int k = 0; k < 100000; k++) {
        uint32_t abans = n;
        id[0] = 0;
        if (LlegeixElementVec(&v, &z, &parts, &n, &cv, &cp, f, nullptr, id, flags) != 0 || n != abans + 1) break;
        ElementVec e;
        e.id = id;
        e.v.assign(v + inici, v + inici + parts[abans]);
        e.z.assign(z + inici, z + inici + parts[abans]);
        inici += parts[abans];
        r.push_back(std::move(e));
    }
    AlliberaMemoriaGlobal(v);
    AlliberaMemoriaGlobal(z);
    AlliberaMemoriaGlobal(parts);
    fclose(f);
    return r;
}

bool MateixaZ(double a, double b)
{
    // NODATA stands for every value that the writers take for no Z.
    return a == b || (std::isnan(a) && std::isnan(b)) || (lectvec::EsZSenseValor(a) && lectvec::EsZSenseValor(b));
}

// The features written as the editors write them ("%s %u", vertex lines of 17 significant digits, "0 0")
// and read back.
void ComprovaAnadaTornada(const std::string &cami, const std::string &copia, uint8_t flags)
{
    std::vector<ElementVec> primers = LlegeixElements(cami, flags);
    // Left out of the comparison, with what follows them:
    // - an identifier that is empty once its leading blanks and tabs are removed: no header line holds it;
    // - a polygon left with fewer than 4 vertices once near vertices were dropped: the minimum is checked on
    //   the header's count, before the dropping.
    for (size_t i = 0; i < primers.size(); i++)
        if (primers[i].id.empty() || (!(flags & ELEMENT_VEC_LINIES) && primers[i].v.size() < 4)) {
            primers.resize(i);
            break;
        }
    FILE *f = fopen(copia.c_str(), "wb");
    if (!f) abort();
    for (const ElementVec &e : primers) {
        fprintf(f, "%s %u\n", e.id.c_str(), (unsigned)e.v.size());
        for (size_t k = 0; k < e.v.size(); k++)
            EscriuVertexVecXifres(f, e.v[k].x, e.v[k].y, &e.z[k], 17, 17, 17, "\n");
    }
    fprintf(f, "0 0\n");
    fclose(f);
    std::vector<ElementVec> segons = LlegeixElements(copia, flags);
    if (segons.size() != primers.size()) abort();
    for (size_t i = 0; i < primers.size(); i++) {
        const ElementVec &a = primers[i], &b = segons[i];
        if (a.id != b.id || a.v.size() != b.v.size()) abort();
        for (size_t k = 0; k < a.v.size(); k++)
            if (memcmp(&a.v[k], &b.v[k], sizeof a.v[k]) != 0 || !MateixaZ(a.z[k], b.z[k])) abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_lectvec");
    std::string cami = carpetafuzz::g_carpeta + "/capa.vec";
    carpetafuzz::EscriuFitxer(cami, (const char *)data, size);
    for (uint8_t flags : {uint8_t(0), uint8_t(ELEMENT_VEC_LINIES)})
        ComprovaAnadaTornada(cami, carpetafuzz::g_carpeta + "/copia.vec", flags);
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
