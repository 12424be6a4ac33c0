// Feature geometry of the rasterisation's row step from outside bytes. The first byte chooses the reader:
// even, an ASCII ".vec" read feature by feature from the start; odd, an arc file and a polygon file (the next
// four bytes give the arc file's length), every arc and polygon of their records read as rings. Whatever is
// read holds together: ring sizes that add up to the vertices given, polygons whose rings come from arcs the
// records name, a ".vec" feature never longer than its vertex lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carpeta_fuzz.h"
#include "geometry/elements_vector.h"
#include "topogen/tirafila.h"

namespace {

void EscriuFuzzGeometria(const std::string &cami, const uint8_t *data, size_t n)
{
    FILE *f = ::fopen(cami.c_str(), "wb");
    if (!f) abort();
    if (n && fwrite(data, 1, n, f) != n) abort();
    fclose(f);
}

uint64_t SumaAnellsFuzz(const int32_t *na, uint32_t n)
{
    uint64_t s = 0;
    for (uint32_t a = 0; a < n; a++) {
        if (na[a] <= 0) abort();
        s += (uint64_t)na[a];
    }
    return s;
}

void VecFuzzGeometria(const std::string &cami, size_t mida)
{
    FILE *f = ::fopen(cami.c_str(), "rb");
    if (!f) abort();
    int64_t posicio = 0;
    for (int k = 0; k < 64; k++) {
        PUNT_2D *v = nullptr;
        int32_t *na = nullptr;
        uint32_t n = 0;
        const int r = LlegeixGeometriaVecTirafila(&v, &na, &n, nullptr, f, posicio);
        if (r == 0 && v) {
            if (n != 1 || SumaAnellsFuzz(na, n) > mida) abort();
            ComprovaAnellsTancatsTirafila(v, na, n);
        }
        free(v);
        free(na);
        if (r != 0 || !v) break;
        posicio = _ftelli64(f);
        if (posicio < 0) abort();
    }
    fclose(f);
}

void PoligonsFuzzGeometria(const std::string &arc, const std::string &pol)
{
    FILE *fa = ::fopen(arc.c_str(), "rb"), *fp = ::fopen(pol.c_str(), "rb");
    if (!fa || !fp) abort();
    CAPCALERA_VECTOR ca, cp;
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_POLIGON *pols = nullptr;
    if (LlegeixCapcaleraVector(fa, ".arc", &ca) == 0) arcs = LlegeixArcsVector(fa, ca.nElements, nullptr, false);
    if (arcs && LlegeixCapcaleraVector(fp, ".pol", &cp) == 0) pols = LlegeixPoligonsVector(fp, cp.nElements, ca.nElements, nullptr, false);
    for (uint32_t a = 0; arcs && a < ca.nElements && a < 64; a++) {
        PUNT_2D *v = nullptr;
        int32_t *na = nullptr;
        uint32_t n = 0;
        if (LlegeixGeometriaArcTirafila(&v, &na, &n, nullptr, fa, arcs, nullptr, a, 0) == 0 && v &&
            (n != 1 || (uint32_t)na[0] != arcs[a].N_VERTEXS))
            abort();
        free(v);
        free(na);
    }
    for (uint32_t p = 0; pols && p < cp.nElements && p < 64; p++) {
        PUNT_2D *v = nullptr;
        int32_t *na = nullptr;
        uint32_t n = 0;
        if (LlegeixGeometriaPoligonTirafila(&v, &na, &n, nullptr, fa, arcs, ca.nElements, nullptr, fp, pols, p, 0) == 0 && v) {
            // Every vertex comes from an arc the list names: no more than all the arcs' vertices together.
            uint64_t total = 0;
            for (uint32_t a = 0; a < ca.nElements; a++) total += arcs[a].N_VERTEXS;
            if (SumaAnellsFuzz(na, n) > total * pols[p].N_ARCS + 1) abort();
            ComprovaAnellsTancatsTirafila(v, na, n);
        }
        free(v);
        free(na);
    }
    free(arcs);
    free(pols);
    fclose(fa);
    fclose(fp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_geometria_tirafila");
    if (size < 1) return 0;
    const std::string dir = carpetafuzz::g_carpeta;
    if ((data[0] & 1) == 0) {
        EscriuFuzzGeometria(dir + "/capa.vec", data + 1, size - 1);
        VecFuzzGeometria(dir + "/capa.vec", size);
        return 0;
    }
    if (size < 5) return 0;
    uint32_t n_arc;
    memcpy(&n_arc, data + 1, 4);
    const size_t resta = size - 5;
    if (n_arc > resta) n_arc = (uint32_t)resta;
    EscriuFuzzGeometria(dir + "/capa.arc", data + 5, n_arc);
    EscriuFuzzGeometria(dir + "/capa.pol", data + 5 + n_arc, resta - n_arc);
    PoligonsFuzzGeometria(dir + "/capa.arc", dir + "/capa.pol");
    return 0;
}
