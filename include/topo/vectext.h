// Editing of IDRISI vector text files (".vec") through the topology-editing tools.
#pragma once

#include <cstdint>

#include "geometry/env.h"

#define OPERACIO_UNEIX_LINIES_VEC 9
#define UNEIX_LINIES_VEC_ERROR 0x7FFFFFFF

// The joined feature, when the caller asks for it: its vertex count and its vertices (heap, the caller frees).
struct LINIA_VEC_UNIDA {
    uint32_t NVertexs;
    PUNT_2D *Vertexs;
};

// Joins the two line features whose header lines start at the offsets, when their ends meet (within 1e-5):
// the joined feature takes the first one's place and identifier, the second one leaves the file. Digits
// and decimals as the writers of the format take them (decimals below 0: each coordinate with its digit
// count of significant digits, or "%f" for a count below 0). 0 joined; 1 the ends do not meet (the file
// unchanged); UNEIX_LINIES_VEC_ERROR after a message, the file as it was.
int UneixLiniesVecFitxer(const char *fitxer, uint32_t primer, uint32_t segon, int xifres_x, int xifres_y, int xifres_z,
                         int decimals, const char *terminador, LINIA_VEC_UNIDA *unida);
// The same, recording an undo step first when the options ask for it.
int UneixLiniesVec(const char *fitxer, uint32_t primer, uint32_t segon, int xifres_x, int xifres_y, int xifres_z,
                   int decimals, const char *terminador, LINIA_VEC_UNIDA *unida, const uint8_t *opcions);
