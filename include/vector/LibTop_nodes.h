// The node file of an arc set: built from the two ends of every arc, with its node table and its REL.
#pragma once

#include <cstdint>

#include "vector/LibTop.h"

struct METADADES_CAPA;
struct DOC_VECTOR;

#pragma pack(push, 1)
struct EXTREM_ARC {
    double X;
    double Y;
    uint8_t extrem; // 0 the arc's first vertex, 1 its last
    uint32_t arc;
    uint32_t node; // filled by the node building
};
#pragma pack(pop)
static_assert(sizeof(EXTREM_ARC) == 25);

#define EXTREM_INICIAL 0
#define EXTREM_FINAL 1

// Fills an end; an arc or node number of -1 (as unsigned) leaves that member as it was.
void OmpleExtremArc(EXTREM_ARC *e, double x, double y, uint8_t extrem, uint32_t arc, uint32_t node);

// Groups the 2 n ends into nodes (coincident ends exactly equal, with the grouping flag; else one node per
// end), writes base + ".nod" (written beside and put in place whole), base + "N.dbf" and base + "N.rel",
// and puts the node numbers into the arc records. 0 done; 1 failure after its message; 2 the node lists
// would pass 2^31 - 1 bytes (no message). Afterwards the ends are in arc order, each with its node.
int ConstrueixFitxerNodes(const char *capa, REGISTRE_ARC *arcs, uint32_t *n_nodes, EXTREM_ARC *extrems, uint32_t n,
                          CAPCALERA_VECTOR *capcalera, const METADADES_CAPA *md_arcs, const DOC_VECTOR *doc,
                          bool substitueix_envolupant, float precisio, float pseudogen, float arc_snap,
                          float undershoot, float node_snap, float dangle, uint8_t sense_dades, bool agrupa);

// The node type from the number of ends e and of distinct arcs d at a node, or -1 for an impossible pair.
int TipusNodeDeExtrems(uint32_t e, uint32_t d);

// Checks base + ".nod" against the nodes that the arc records of base + ".arc" name, and rebuilds or patches
// it when they disagree (the arc file is the truth); renumbers the arcs' nodes when only their numbering is
// wrong, keeping the node file in agreement; makes a missing node table and node REL. Every file is
// rewritten beside and put in place whole. 0 when the check ended, 1 after a failure message.
int ComprovaFitxerNodes(const char *base, bool anuncia);
