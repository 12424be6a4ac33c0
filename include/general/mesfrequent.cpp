// The plain selectors of the most frequent value.
#include "general/mesfrequent.h"

#include <cstring>

#include "general/numeric.h"

// Each selector passes MesFrequent the equality test for its element type and returns a pointer
// into the caller's array, so the result lasts only as long as that array. A null array gives
// null, and n = 0 gives the array's own start, which must not then be read. The first of equal
// counts wins: 3, 5, 5, 3 yields the first 3.
const double *DonaValorMesFrequentDouble(const double *primer, size_t pas, uint32_t n)
{
    return MesFrequent(primer, pas, n, [](const double *a, const double *b) { return DoublesIguals(*a, *b); });
}

const int32_t *DonaValorMesFrequentEnter(const int32_t *primer, size_t pas, uint32_t n)
{
    return MesFrequent(primer, pas, n, [](const int32_t *a, const int32_t *b) { return *a == *b; });
}

const uint8_t *DonaValorMesFrequentByte(const uint8_t *primer, size_t pas, uint32_t n)
{
    return MesFrequent(primer, pas, n, [](const uint8_t *a, const uint8_t *b) { return *a == *b; });
}

const char *DonaTextInternMesFrequent(const char *primer, size_t pas, uint32_t n)
{
    return MesFrequent(primer, pas, n, [](const char *a, const char *b) { return strcmp(a, b) == 0; });
}

const uint32_t *DonaValorMesFrequent64(const uint32_t *primer, size_t pas, uint32_t n)
{
    return MesFrequent(primer, pas, n, [](const uint32_t *a, const uint32_t *b) { return a[0] == b[0] && a[1] == b[1]; });
}

void *const *DonaPunterMesFrequent(void *const *primer, size_t pas, uint32_t n)
{
    return MesFrequent(primer, pas, n, [](void *const *a, void *const *b) { return *a == *b; });
}

char *const *DonaTextMesFrequent(char *const *primer, size_t pas, uint32_t n)
{
    // Null is tested before strcmp, which can't take it, and counts as a value of its own.
    return MesFrequent(primer, pas, n,
                       [](char *const *a, char *const *b) { return (!*a && !*b) || (*a && *b && !strcmp(*a, *b)); });
}
