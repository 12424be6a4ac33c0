// One record per graphic identifier: the main table of a vector layer, whose records are sorted by their
// graphic identifier, rewritten so that each element keeps one record (mode 1, by removing the fields
// whose values differ among an element's records; mode 3, by keeping a chosen record) or loses the
// records that repeat an earlier one (mode 2).
#pragma once

#include <cstdint>

#define UNIFICA_PER_CAMPS 1     // mode bit: remove the fields that differ
#define UNIFICA_REPETITS 2      // mode bit: remove repeated records
// Any other mode keeps the record chosen by the selector.

// 0 done or nothing to do (apply 0 only checks the layer), 1 failed (reported; the table is as it was).
// The field list (mode 2 only) names fields left out of the comparison; null compares whole records.
int UnificaRegistresPerIdGrafic(const char *nom_taula, int aplica, int16_t selector, int mode,
                                const uint32_t *camps, uint32_t n_camps);
