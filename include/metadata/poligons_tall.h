// The polygon envelopes of a Cut's polygon file, which the aggregation sections of the metadata read to
// give a Sheet its extent.
#pragma once

#include <cstdint>

#include "geometry/env.h"

// The envelope of each polygon of a polygon file of the versions a Cut may have (1.0 and 1.1), whose arc
// file opens too, in a new heap array of *n; null, after its message, when either file cannot be read.
ENVOLUPANT *LlegeixEnvolupantsPoligonsTall(const char *fitxer_pol, uint32_t *n);
