// What the metadata ask of the vector files, whose reader stands above them: the vector layer hands this
// over at start-up (EnllacaCapes, vector/enllac_capes.h). Until then a Cut's polygon file reads as one that
// cannot be opened: a Sheet takes no extent from it.
#pragma once

#include <cstdint>

#include "geometry/env.h"

struct FUNCIONS_VECTOR_METADADES {
    // The envelope of each polygon of a polygon file whose arc file (its ArcSource) opens too, in a new heap array of *n;
    // null, after its message, when either file cannot be read.
    ENVOLUPANT *(*LlegeixEnvolupantsPoligonsTall)(const char *fitxer_pol, uint32_t *n);
};

// The functions in use; each member is never null.
extern FUNCIONS_VECTOR_METADADES FuncionsVectorMetadades;
// Takes the non-null members of the record given; null restores the defaults.
void EstableixFuncionsVectorMetadades(const FUNCIONS_VECTOR_METADADES *funcions);
