// An arc file and a node file from outside bytes (the first four bytes give the arc file's length): the
// topology is loaded, its nodes placed and their directions ordered, and the node file checked against the
// arcs and repaired (writing beside the files, in a scratch folder). The nodes written as a point file are
// read back: every point must be where its node was placed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carpeta_fuzz.h"
#include "geometry/elements_vector_bytes.h"
#include "metadata/qualitat_procesactual.h"
#include "vector/LibTop_nodes.h"
#include "vector/LibTop_topologia.h"

namespace {

// The point file made of the nodes, read back against the nodes' own places.
void ComprovaPunts(const std::string &base, const ESTRUCTURA_TOPOLOGICA &t, FILE *farc, FILE *fnod)
{
    const std::string pnt = base + "_nodes.pnt";
    if (ConverteixNodesAPunts(pnt.c_str(), (base + ".arc").c_str(),
                              NODES_A_PUNTS_SENSE_TAULA | NODES_A_PUNTS_SENSE_METADADES) != 0)
        return;
    FILE *f = fopen(pnt.c_str(), "rb");
    if (!f) abort();
    CAPCALERA_VECTOR c;
    if (LlegeixCapcaleraVector(f, "pnt", &c) != 0 || c.nElements != t.NNodes) abort();
    for (uint32_t j = 0; j < t.NNodes && j < 4096; j++) {
        uint8_t b[16];
        PUNT_2D p;
        if (fread(b, 1, 16, f) != 16 ||
            DonaCoordenadesNode(&p, nullptr, j, t.Nodes, t.NNodes, fnod, t.Arcs, t.ZArcs, t.NArcs, farc, 0) != 0)
            abort();
        const double x = libtop::F64(b), y = libtop::F64(b + 8);
        if (memcmp(&x, &p.x, 8) != 0 || memcmp(&y, &p.y, 8) != 0) abort();
    }
    fclose(f);
    remove(pnt.c_str());
}

} // namespace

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
            ComprovaPunts(base, t, farc, fnod);
        }
        if (farc) fclose(farc);
        if (fnod) fclose(fnod);
    }
    AlliberaEstructuraTopologica(&t);
    ComprovaFitxerNodes(base.c_str(), true);
    return 0;
}
