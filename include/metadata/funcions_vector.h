// What the metadata ask of the vector files, whose reader stands above them: the vector layer hands this
// over at start-up (EnllacaCapes, vector/enllac_capes.h): the extents of a Cut's polygons for a Sheet, and
// the old documentation headers of a layer without a metadata REL. Until then the first use stops the
// program, naming the function that was not handed over (general/enllac.h).
#pragma once

#include <cstdint>

#include "geometry/env.h"

struct METADADES_CAPA;

struct FUNCIONS_VECTOR_METADADES {
    // The envelope of each polygon of a polygon file whose arc file (its ArcSource) opens too, in a new heap array of *n;
    // null, after its message, when either file cannot be read.
    ENVOLUPANT *(*LlegeixEnvolupantsPoligonsTall)(const char *fitxer_pol, uint32_t *n);
    // The record of a layer without a metadata REL, from its old documentation headers (kind letter of the
    // REL; nom_rel: the reader was given the REL itself): 0, or the reader's result bits (5 a header that
    // does not read, 6 no data file).
    int (*LlegeixMetadadesDeDocumentacio)(const char *rel, char lletra, int nom_rel, METADADES_CAPA **md,
                                          void **documentacio, int flags);
};

// The functions in use; each member is never null.
extern FUNCIONS_VECTOR_METADADES FuncionsVectorMetadades;
// Takes the non-null members of the record given; null leaves every member unset (the state before start-up).
void EstableixFuncionsVectorMetadades(const FUNCIONS_VECTOR_METADADES *funcions);
