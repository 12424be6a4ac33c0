// Editing the lists of a lineage tree one entry at a time (processes and sources of a node, parameters
// and tolerances of a process), appending the processes of one lineage to another, and setting the
// tolerances of the last recorded process.
#pragma once

#include <cstdint>

#include "metadata/qualitat_llinatge.h"

// Tolerance names.
#define TOLERANCIA_PRECISIO "Precision"
#define TOLERANCIA_PSEUDONODE "Pseudogen"
#define TOLERANCIA_ARC_SNAP "Arc snap"
#define TOLERANCIA_UNDERSHOOT "Undershoot"
#define TOLERANCIA_NODE_SNAP "Node snap"
#define TOLERANCIA_DANGLE "Dangle"

// The tolerance list of the last process becomes the single "Precision". 0 (also without processes); 1
// out of memory (message 264).
int AssignaParametrePrecisioProces(LLINATGE *llinatge, double precisio);
// "Precision" then, each only when not zero, "Pseudogen", "Arc snap", "Undershoot", "Node snap", "Dangle".
int AssignaParametresTopologiaProces(LLINATGE *llinatge, double precisio, double pseudonode, double arc_snap,
                                     double undershoot, double node_snap, double dangle);

// Deep copies of the source's processes after the target's. 0; 1 out of memory (those copied stay).
int AfegeixProcessosLlinatge(const LLINATGE *origen, LLINATGE *desti);
// 1 when CopiaLlinatge fails with 1, else 0.
int DuplicaLlinatge(LLINATGE *desti, const LLINATGE *origen, int flags);

// Inserting one zero-filled entry at a position from 0 to the count: 0 done; 1 out of memory (message 264,
// the list as it was); 2 a position past the count or no list holder (nothing changes).
int InsereixProcesNodeLlinatge(NODE_LLINATGE node, uint32_t posicio);
int InsereixProcesLlinatge(LLINATGE *llinatge, uint32_t posicio);
int InsereixFontLlinatge(NODE_LLINATGE node, uint32_t posicio);
int InsereixParametreProces(PROCES_LLINATGE *proces, uint32_t posicio);
// Appends a zero-filled tolerance; its index into *index. 0; 1 out of memory; 2 no process.
int AfegeixToleranciaProces(PROCES_LLINATGE *proces, uint32_t *index);

// Removing the entry at *index: 0 removed (*index names the same place, or the new last entry); 1 it was
// the only entry (the array released, *index 0); 2 no such entry (*index 0).
int EsborraParametreProces(PROCES_LLINATGE *proces, uint32_t *index);
int EsborraProcesNodeLlinatge(NODE_LLINATGE node, uint32_t *index);
int EsborraProcesLlinatge(LLINATGE *llinatge, uint32_t *index);
int EsborraFontLlinatge(NODE_LLINATGE node, uint32_t *index);
int EsborraToleranciaProces(PROCES_LLINATGE *proces, uint32_t *index);

// Drops the source record of a parameter (TypeValues becomes 0). 0; 1 no such parameter.
int TreuFontParametreProces(PROCES_LLINATGE *proces, uint32_t index);
