// Vector element files from outside bytes: the same bytes are read as a point, arc, node and polygon file
// (header, element records, Z section and values), and the Z ranges of the point and arc layers are checked
// and repaired (the repair writes beside the file, in a scratch folder).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "carpeta_fuzz.h"
#include "vector/LibTop.h"

namespace {

void LlegeixZ(FILE *f, REGISTRE_Z *rz, uint32_t n, const REGISTRE_ARC *arcs)
{
    std::vector<double> z;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t v = arcs ? arcs[i].N_VERTEXS : 1;
        DonaValorZElement(f, &rz[i], COMBINA_Z_PRIMER);
        DonaValorZVertex(f, v ? v - 1 : 0, v, &rz[i], COMBINA_Z_MAXIM);
        if (v > 4096) continue; // the output array is the caller's: kept small here
        z.resize(v ? v : 1);
        LlegeixZVertexs(z.data(), f, v, &rz[i], COMBINA_Z_MINIM);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_vector_elements");
    for (const char *ext : {"pnt", "arc", "nod", "pol"}) {
        carpetafuzz::EscriuFitxer(carpetafuzz::g_carpeta + "/input." + ext, (const char *)data, size);
    }
    for (const char *ext : {"pnt", "arc", "nod", "pol"}) {
        std::string cami = carpetafuzz::g_carpeta + "/input." + ext;
        FILE *f = ::fopen(cami.c_str(), "rb");
        if (!f) abort();
        CAPCALERA_VECTOR c;
        if (LlegeixCapcaleraVector(f, ext, &c) == 0) {
            std::string e = ext;
            if (e == "pnt") {
                if (REGISTRE_Z *rz = LlegeixSeccio3DPunts(f, c.nElements, nullptr, nullptr)) {
                    LlegeixZ(f, rz, c.nElements, nullptr);
                    free(rz);
                }
            } else if (e == "arc") {
                if (REGISTRE_ARC *arcs = LlegeixArcsVector(f, c.nElements, "input.arc", true)) {
                    if (REGISTRE_Z *rz = LlegeixSeccio3DArcs(f, arcs, c.nElements, nullptr, nullptr)) {
                        LlegeixZ(f, rz, c.nElements, arcs);
                        free(rz);
                    }
                    free(arcs);
                }
            } else if (e == "nod") {
                free(LlegeixNodesVector(f, c.nElements, nullptr, true));
            } else {
                uint32_t a = size > 48 ? data[size - 1] : 0; // the arc source's count, from the input
                free(LlegeixCostatsArcsPol(f, a, nullptr, true));
                if (REGISTRE_POLIGON *p = LlegeixPoligonsVector(f, c.nElements, a, nullptr, true)) {
                    AssignaAdrecesLlistesArcs(p, c.nElements, a);
                    free(p);
                }
            }
        }
        double minim, maxim;
        LlegeixEnvolupantCapcaleraVector(nullptr, f, &c.envolupant);
        fclose(f);
        if (std::string(ext) != "pol") {
            ComprovaRangsZ(cami.c_str(), &minim, &maxim, nullptr, nullptr, false);
            ComprovaRangsZ(cami.c_str(), nullptr, nullptr, &minim, &maxim, true);
            DonaRangZCapa(cami.c_str(), &minim, &maxim);
        }
    }
    return 0;
}
