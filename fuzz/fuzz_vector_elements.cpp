// Vector element files from outside bytes: the same bytes are read as a point, arc, node and polygon file
// (header, element records, Z section and values), and the Z ranges of the point and arc layers are checked
// and repaired (the repair writes beside the file, in a scratch folder). The header and the element records
// read are written back with the library's writer and encoders and read again: the second reading must give
// what the first gave, byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "carpeta_fuzz.h"
#include "vector/LibTop.h"

namespace {

// The header and blocks of encoded records (offset, bytes), written to a copy; its header read back must be
// the same, and `llegeix` reads the records back and says whether they encode to the same bytes.
template <class T, class Llegeix>
void ComprovaRegistres(const char *ext, const CAPCALERA_VECTOR &c, const std::vector<std::pair<uint64_t, std::string>> &blocs,
                       Llegeix llegeix)
{
    const std::string copia = carpetafuzz::g_carpeta + "/copia." + ext;
    FILE *f = fopen(copia.c_str(), "w+b");
    if (!f) abort();
    // What the header reader accepts, its writer writes.
    if (EscriuCapcaleraVector(f, &c) != 0) abort();
    for (const auto &b : blocs)
        if (fseek(f, (long)b.first, SEEK_SET) != 0 || fwrite(b.second.data(), 1, b.second.size(), f) != b.second.size())
            abort();
    CAPCALERA_VECTOR c2;
    if (fflush(f) != 0 || LlegeixCapcaleraVector(f, ext, &c2) != 0) abort();
    if (strcmp(c.tipus, c2.tipus) != 0 || c.VersioMajor != c2.VersioMajor || c.VersioMinor != c2.VersioMinor ||
        c.flags != c2.flags || memcmp(&c.envolupant, &c2.envolupant, sizeof c.envolupant) != 0 ||
        c.nElements != c2.nElements)
        abort();
    if (!llegeix(f, blocs)) abort();
    fclose(f);
}

template <class T> std::string Codifica(const T *r, uint32_t n, size_t mida, void (*codifica)(uint8_t *, const T *))
{
    std::string s(mida * n, '\0');
    for (uint32_t i = 0; i < n; i++) codifica((uint8_t *)&s[mida * i], &r[i]);
    return s;
}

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
                ComprovaRegistres<PUNT_2D>(ext, c, {}, [](FILE *, const auto &) { return true; });
                if (REGISTRE_Z *rz = LlegeixSeccio3DPunts(f, c.nElements, nullptr, nullptr)) {
                    LlegeixZ(f, rz, c.nElements, nullptr);
                    free(rz);
                }
            } else if (e == "arc") {
                if (REGISTRE_ARC *arcs = LlegeixArcsVector(f, c.nElements, "input.arc", true)) {
                    ComprovaRegistres<REGISTRE_ARC>(ext, c, {{48, Codifica(arcs, c.nElements, MIDA_REGISTRE_ARC, CodificaRegistreArc)}},
                                                    [&](FILE *g, const auto &blocs) {
                                                        REGISTRE_ARC *r = LlegeixArcsVector(g, c.nElements, nullptr, true);
                                                        bool igual = r && Codifica(r, c.nElements, MIDA_REGISTRE_ARC, CodificaRegistreArc) == blocs[0].second;
                                                        free(r);
                                                        return igual;
                                                    });
                    if (REGISTRE_Z *rz = LlegeixSeccio3DArcs(f, arcs, c.nElements, nullptr, nullptr)) {
                        LlegeixZ(f, rz, c.nElements, arcs);
                        free(rz);
                    }
                    free(arcs);
                }
            } else if (e == "nod") {
                if (REGISTRE_NODE *nodes = LlegeixNodesVector(f, c.nElements, nullptr, true)) {
                    ComprovaRegistres<REGISTRE_NODE>(ext, c, {{48, Codifica(nodes, c.nElements, MIDA_REGISTRE_NODE, CodificaRegistreNode)}},
                                                     [&](FILE *g, const auto &blocs) {
                                                         REGISTRE_NODE *r = LlegeixNodesVector(g, c.nElements, nullptr, true);
                                                         bool igual = r && Codifica(r, c.nElements, MIDA_REGISTRE_NODE, CodificaRegistreNode) == blocs[0].second;
                                                         free(r);
                                                         return igual;
                                                     });
                    free(nodes);
                }
            } else {
                uint32_t a = size > 48 ? data[size - 1] : 0; // the arc source's count, from the input
                COSTATS_ARC *costats = LlegeixCostatsArcsPol(f, a, nullptr, true);
                REGISTRE_POLIGON *p = LlegeixPoligonsVector(f, c.nElements, a, nullptr, true);
                if (costats && p)
                    ComprovaRegistres<REGISTRE_POLIGON>(
                        ext, c,
                        {{48, Codifica(costats, a, MIDA_COSTATS_ARC, CodificaCostatsArc)},
                         {48 + 8 * (uint64_t)a, Codifica(p, c.nElements, MIDA_REGISTRE_POLIGON, CodificaRegistrePoligon)}},
                        [&](FILE *g, const auto &blocs) {
                            COSTATS_ARC *k = LlegeixCostatsArcsPol(g, a, nullptr, true);
                            REGISTRE_POLIGON *r = LlegeixPoligonsVector(g, c.nElements, a, nullptr, true);
                            bool igual = k && r && Codifica(k, a, MIDA_COSTATS_ARC, CodificaCostatsArc) == blocs[0].second &&
                                         Codifica(r, c.nElements, MIDA_REGISTRE_POLIGON, CodificaRegistrePoligon) == blocs[1].second;
                            free(k);
                            free(r);
                            return igual;
                        });
                free(costats);
                if (p) {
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
