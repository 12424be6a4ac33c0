// Units of length and area in the least form the layer documentation needs: whether two unit names are
// the same unit, and the area unit of a length unit. The geometry and numerics library owns the full
// catalogue of units; these stand in until it exists.
#pragma once

#include <cstddef>

// 1 when the names denote the same unit ("" and "unknown" match each other; aliases of one unit match).
int SonUnitatsEquivalentsMin(const char *a, const char *b);
// Writes the length unit followed by "²" and gives 1 when that is a known area unit, else 0.
int DonaUnitatSuperficieMin(char *sortida, const char *unitat, size_t mida);
