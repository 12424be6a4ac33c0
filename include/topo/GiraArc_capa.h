// An arc-node set read whole into memory for an edit that adds or removes elements: arc records, vertices
// and Z values, node records and lists. Written back whole, laid out as the readers expect it (vertices in
// arc order behind the records, the Z section behind the last vertices, node lists in node order, each on a
// multiple of 8), so that the cost of an edit is that of moving the file's tail, as it would be in place.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "topo/girapol.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

struct CapaArcsGiraArc {
    std::vector<uint8_t> cap_arcs, cap_nodes; // the 48-byte headers
    std::vector<REGISTRE_ARC> arcs;
    std::vector<std::vector<PUNT_2D>> vertexs;
    bool es_3d = false; // the arc file's flag
    double z_seccio[2] = {VALOR_Z_NUL, VALOR_Z_NUL};
    std::vector<REGISTRE_Z> rz; // one per arc in a 3-D file
    std::vector<std::vector<double>> z;
    std::vector<REGISTRE_NODE> nodes;
    std::vector<std::vector<uint32_t>> llistes;
};

// The set's open arc (and node) file read: false after message 20 with the file's name.
bool LlegeixArcsCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k);
bool LlegeixNodesCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k);
// The layer's element files checked before an edit writes anything: every count and offset of the arc
// file (records, vertices, Z section), the node file (records, lists, the arcs' nodes) and the polygon file
// (sides, records, lists) within its file and naming elements that exist. A file other than an arc file
// (a point layer's) is not looked at. False after message 20 (or 3) naming the file.
// Files in the states in which they were last found sound here (checked, or as an edit of this process
// left them, RecordaFitxersComprovatsGiraArc) are not read again: another writer's change, of any of them,
// has them checked whole.
bool ComprovaFitxersCapaGiraArc(const char *pol, const char *arc);
void RecordaFitxersComprovatsGiraArc(const char *pol, const char *arc);
// The caller's structure against the layer's files: the element counts, and each arc's, node's and
// polygon's vertices, nodes and lists where the files have them; a structure read before another writer
// changed the layer differs. False after message 125 (with 494) naming the file, or 20.
bool EstructuraEsDeFitxersGiraArc(const ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc);
// A structure that matched files in their present states here (compared, or as an edit of this process left
// both, RecordaEstructuraGiraArc) matches them again without reading them while neither changes: another
// writer's change of a file, or the caller's of the structure, has it compared whole.
void RecordaEstructuraGiraArc(const ESTRUCTURA_TOPOLOGICA *e, const char *pol, const char *arc);
// Written back whole (offsets, counts and the set's headers follow): false after message 68.
bool EscriuArcsCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k);
bool EscriuNodesCapaGiraArc(CONJUNT_FITXERS_VECTOR *c, CapaArcsGiraArc *k);
// The structure's arc and node arrays made those of the model: false after message 264 (the structure as
// it was).
bool PosaEstructuraCapaGiraArc(ESTRUCTURA_TOPOLOGICA *e, const CapaArcsGiraArc &k, bool arcs, bool nodes);
// A header's envelope (bytes 8 to 40) widened to hold env, or set to it when buit; true when it changed.
bool EixamplaCapcaleraCapaGiraArc(std::vector<uint8_t> &cap, const ENVOLUPANT &env, bool buit);
ENVOLUPANT EnvolupantCapcaleraCapaGiraArc(const std::vector<uint8_t> &cap);

void MostraSenseMemoriaCapaGiraArc(void);
// A heap array (malloc) replaced by a copy of the vector: false after message 264, the old one kept.
template <class T> bool SubstitueixArrayGiraArc(T **desti, const std::vector<T> &origen)
{
    T *nou = static_cast<T *>(malloc(origen.empty() ? 1 : origen.size() * sizeof(T)));
    if (!nou) {
        MostraSenseMemoriaCapaGiraArc();
        return false;
    }
    if (!origen.empty()) memcpy(nou, origen.data(), origen.size() * sizeof(T));
    free(*desti);
    *desti = nou;
    return true;
}
