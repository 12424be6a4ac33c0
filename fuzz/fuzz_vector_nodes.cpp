// An arc file and a node file from outside bytes (the first four bytes give the arc file's length): the
// topology is loaded, its nodes placed and their directions ordered, and the node file checked against the
// arcs and repaired (writing beside the files, in a scratch folder).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "carpeta_fuzz.h"
#include "metadata/qualitat_procesactual.h"
#include "vector/LibTop_nodes.h"
#include "vector/LibTop_topologia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (carpetafuzz::Prepara("fuzz_vector_nodes"))
        EnregistraLlinatge = 0; // recording the process would ask this program for its build date
    const std::string base = carpetafuzz::g_carpeta + "/capa";
    if (!carpetafuzz::EscriuDosFitxers(data, size, base + ".arc", base + ".nod")) return 0;

    ESTRUCTURA_TOPOLOGICA t;
    if (ObreILlegeixEstructuraTopologica(nullptr, nullptr, (base + ".arc").c_str(), nullptr, nullptr, &t) == 0) {
        FILE *farc = ::fopen((base + ".arc").c_str(), "rb"), *fnod = ::fopen((base + ".nod").c_str(), "rb");
        if (farc && fnod) {
            for (uint32_t j = 0; j < t.NNodes && j < 64; j++) {
                PUNT_2D p;
                double z;
                DonaCoordenadesNode(&p, &z, j, t.Nodes, t.NNodes, fnod, t.Arcs, t.ZArcs, t.NArcs, farc, 0);
                PUNT_2D q{p.x + 1, p.y + 1};
                PosicioDireccioANode(&q, j, 0, false, fnod, t.Nodes, farc, t.Arcs, t.NNodes, t.NArcs);
            }
            for (uint32_t i = 0; i < t.NArcs && i < 64; i++)
                PosicioDireccioANode(nullptr, 0, i, (i & 1) != 0, fnod, t.Nodes, farc, t.Arcs, t.NNodes, t.NArcs);
        }
        if (farc) fclose(farc);
        if (fnod) fclose(fnod);
    }
    AlliberaEstructuraTopologica(&t);
    ComprovaFitxerNodes(base.c_str(), true);
    return 0;
}
