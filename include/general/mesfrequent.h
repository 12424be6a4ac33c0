// The most frequent of n elements laid out every `pas` bytes: the rule that a layer's summary of its bands
// follows for every value (the first of equally frequent ones), and its plain selectors.
#pragma once

#include <cstddef>
#include <cstdint>

// Counts from each element that differs from the choice, stopping once no later element can be more
// frequent. Elements that are not valid are neither counted nor chosen; unconditioned, every element is
// valid and the first one is chosen when there are fewer than two.
template <class T, class Igual, class Valid>
const T *MesFrequentValid(const T *primer, size_t pas, uint32_t n, Igual igual, Valid valid, bool condicionat = true)
{
    if (!primer) return nullptr;
    auto element = [&](uint32_t i) { return (const T *)((const char *)primer + size_t(i) * pas); };
    const T *tria = nullptr;
    if (n < 2 && !condicionat) return element(0);
    if (n == 0) return nullptr;
    uint32_t millor = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (!valid(i)) continue;
        const T *e = element(i);
        if (tria && igual(e, tria)) continue;
        uint32_t compte = 1;
        for (uint32_t j = i + 1; j < n; j++)
            if (valid(j) && igual(element(j), e)) compte++;
        if (compte > millor) {
            millor = compte;
            tria = e;
        }
        if (i + compte >= n) break;
    }
    return tria;
}

template <class T, class Igual> const T *MesFrequent(const T *primer, size_t pas, uint32_t n, Igual igual)
{
    return MesFrequentValid(primer, pas, n, igual, [](uint32_t) { return true; }, false);
}

// Most frequent element of n elements laid out every `pas` bytes from `primer`: a pointer to it (the
// first of equally frequent ones); the first element when n < 2.
const double *DonaValorMesFrequentDouble(const double *primer, size_t pas, uint32_t n);
const int32_t *DonaValorMesFrequentEnter(const int32_t *primer, size_t pas, uint32_t n);
const uint8_t *DonaValorMesFrequentByte(const uint8_t *primer, size_t pas, uint32_t n);
const char *DonaTextInternMesFrequent(const char *primer, size_t pas, uint32_t n);
// Two 32-bit words per element, equal when both are.
const uint32_t *DonaValorMesFrequent64(const uint32_t *primer, size_t pas, uint32_t n);
// The same pointer.
void *const *DonaPunterMesFrequent(void *const *primer, size_t pas, uint32_t n);
// Both null, or both set and equal.
char *const *DonaTextMesFrequent(char *const *primer, size_t pas, uint32_t n);
