// Packing a DBF table (the records marked deleted go, the others close up) and copying a list of its
// records into a new table with the same fields. Both write beside their destination and rename over it.
#pragma once

#include <cstdint>

// 0 done or nothing to do, 1 failed (reported; the table as it was).
int EliminaRegistresEsborratsDBF(const char *cami);
// True done (also for an empty list), false failed (reported; the destination as it was).
bool CopiaRegistresDBF(const char *cami_origen, const char *cami_nou, uint32_t n_registres, const uint32_t *registres);
