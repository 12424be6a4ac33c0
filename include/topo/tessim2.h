// The phases of an arc-node building job over its context (tessimf.h): here the writing phase, which puts
// the arc list on disk as an arc file with its node file, attribute table and metadata, or as a point file.
#pragma once

#include <cstdint>

#include "topo/tessimf.h"

// The reading phase: every input's elements become rows of the arc list (links to their attribute records and
// the result's table too when atributs is 1). 0, or 1 after its message; what was committed before the
// failure stays consistent and AlliberaContextTessim frees it.
int LlegeixEntradesTessim(CONTEXT_TESSIM *c, int atributs);
// 0, or 1 after its message; on failure none of the result's files is left behind. The input index names
// the input whose file the lineage mentions.
int EscriuArcsNodesTessim(CONTEXT_TESSIM *c, uint32_t entrada);
int EscriuTaulaSortidaTessim(CONTEXT_TESSIM *c);
int RegistreSortidaBuit(const CONTEXT_TESSIM *c);
// The Z section of the result from the rows' Z values, at the current end of the element file. A result
// with no Z value anywhere gets the empty range of the conventions (lowest 2.9e301, highest -2.9e301).
int EscriuSeccio3DTessim(CONTEXT_TESSIM *c);
