// Sorted arrays of fixed-size elements: the binary search from a hint that gallops, exact searches and
// runs of equal elements, plain halving, reversal, ready-made compare routines, selection of the k-th
// smallest double, releases of arrays of texts, and the utilities that keep arrays sorted, unique and
// intersected. Positions are 0-based; -1 means no position. A compare routine takes (key, element) and
// returns a negative value when the key sorts before the element, 0 when equal, positive after.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int (*FUNCIO_COMPARACIO)(const void *key, const void *element);

#define SENSE_POSICIO (-1)
#define SENSE_PISTA (-1)

// Index of the last element that does not sort after the key (an equal element met on the way is
// returned at once); -1 when the key sorts before every element or the array is empty. The hint is a
// previous result or -1; any value outside the array is ignored.
int32_t CercaBinariaAmbPista(const void *key, const void *array, uint32_t count, size_t size,
                             FUNCIO_COMPARACIO compare, int32_t hint);
// The hinted search of CercaBinariaAmbPista over elements numbered 1 to n, for sequences that are not one
// array: compare_at(j) compares the key with element j. Same probes, same result.
template <class Compara> int32_t CercaAmbPistaPosicions(uint32_t n, int32_t hint, Compara compare_at)
{
    if (n == 0) return -1;
    int64_t lo, hi;
    int64_t p = int64_t(hint) + 1;
    if (hint < 0 || p > int64_t(n)) {
        lo = 0;
        hi = int64_t(n) + 1;
    } else if (compare_at(p) >= 0) {
        // Gallop forward from the hint.
        if (p == n) return int32_t(p - 1);
        lo = p;
        hi = p + 1;
        int64_t step = 1;
        while (compare_at(hi) >= 0) {
            lo = hi;
            step *= 2;
            hi = lo + step;
            if (hi > int64_t(n)) {
                hi = int64_t(n) + 1;
                break;
            }
        }
    } else {
        // Gallop backward from the hint.
        if (p == 1) return -1;
        hi = p;
        lo = p - 1;
        int64_t step = 1;
        while (compare_at(lo) < 0) {
            hi = lo;
            step *= 2;
            if (hi <= step) {
                lo = 0;
                break;
            }
            lo = hi - step;
        }
    }
    while (hi - lo != 1) {
        int64_t mid = (lo + hi) / 2;
        int c = compare_at(mid);
        if (c == 0) return int32_t(mid - 1);
        if (c > 0) lo = mid;
        else hi = mid;
    }
    return int32_t(lo - 1);
}

// The same comparing the key with a NUL-ended copy of each record's field.
int32_t CercaBinariaCampAmbPista(const void *key, const void *records, uint32_t count, size_t record_size,
                                 size_t field_offset, size_t field_size, FUNCIO_COMPARACIO compare, int32_t hint);
int32_t CercaBinariaExacta(const void *key, const void *array, uint32_t count, size_t size,
                           FUNCIO_COMPARACIO compare, int32_t hint);
void *CercaElementOrdenat(const void *key, const void *array, uint32_t count, size_t size,
                          FUNCIO_COMPARACIO compare, int32_t hint);
// First index of the run of elements equal to the key and its length; -1 and 0 when there is none.
int32_t CercaRangIguals(const void *key, const void *array, uint32_t count, size_t size, FUNCIO_COMPARACIO compare,
                        int32_t hint, uint32_t *run_count);
// Plain halving, the bsearch contract.
void *CercaBinaria(const void *key, const void *array, uint32_t count, size_t size, FUNCIO_COMPARACIO compare);
void InverteixVector(void *array, size_t size, uint32_t count, void *scratch);
// The k-th smallest value (k from 0), reordering the array; 2.9e301 when k is not below the count.
double SeleccionaKEsim(uint32_t count, double *array, uint32_t k);
void AlliberaVectorCadenes(char ***array, uint32_t *count);
void AlliberaVectorBlocUnic(char ***array, uint32_t *count);

// Compare routines. Texts: the elements are the characters themselves; "Punter": the elements are
// pointers to texts. "Invers" twins give the opposite sign, for arrays sorted in descending order.
int ComparaCadena(const void *key, const void *element);
int ComparaCadenaInvers(const void *key, const void *element);
int ComparaCadenaSenseCas(const void *key, const void *element);
int ComparaCadenaSenseCasInvers(const void *key, const void *element);
int ComparaCadenaSenseCasANSI(const void *key, const void *element);
int ComparaCadenaSenseCasANSIInvers(const void *key, const void *element);
int ComparaCadenaSenseCasOEM(const void *key, const void *element);
int ComparaCadenaSenseCasOEMInvers(const void *key, const void *element);
int ComparaCadenaSenseCasIntern(const void *key, const void *element);
int ComparaCadenaSenseCasInternInvers(const void *key, const void *element);
int ComparaPrefixCadena(const void *key, const void *element);
int ComparaPrefixCadenaInvers(const void *key, const void *element);
int ComparaPrefixSenseCas(const void *key, const void *element);
int ComparaPrefixSenseCasInvers(const void *key, const void *element);
int ComparaPrefixSenseCasANSI(const void *key, const void *element);
int ComparaPrefixSenseCasANSIInvers(const void *key, const void *element);
int ComparaPrefixSenseCasOEM(const void *key, const void *element);
int ComparaPrefixSenseCasOEMInvers(const void *key, const void *element);
int ComparaPrefixSenseCasIntern(const void *key, const void *element);
int ComparaPrefixSenseCasInternInvers(const void *key, const void *element);
int ComparaPunterCadena(const void *key, const void *element);
int ComparaPunterCadenaSenseCas(const void *key, const void *element);
int ComparaDouble(const void *key, const void *element);
int ComparaDoubleInvers(const void *key, const void *element);
int ComparaTextNumeric(const void *key, const void *element);
int ComparaEnter(const void *key, const void *element);
int ComparaEnterInvers(const void *key, const void *element);
int ComparaEnterSenseSigne(const void *key, const void *element);
int ComparaEnterSenseSigneInvers(const void *key, const void *element);

// Utilities over sorted arrays.
// Index of an element equal to the key, else of the last element smaller than it; -1 when none is smaller.
int32_t CercaPosicioInsercio(const void *key, const void *array, uint32_t count, size_t size,
                             FUNCIO_COMPARACIO compare);
// Moves the element (inside an array sorted except for it) to its place; its new address.
void *ColocaElementOrdenat(void *element, void *scratch, void *array, uint32_t count, size_t size,
                           FUNCIO_COMPARACIO compare);
int TeRepetitsConsecutius(const void *array, uint32_t count, size_t size, FUNCIO_COMPARACIO compare);
// 1 found: *first is the second element of the first run of equal neighbours (not equal to the excluded
// value, when one is given) and *run its length; 0 none (null and 0).
int CercaRepetitsConsecutius(const void *array, uint32_t count, size_t size, FUNCIO_COMPARACIO compare,
                             const void *excluded, const void **first, uint32_t *run);
int CercaPrimerRepetit(const void *array, uint32_t count, size_t size, FUNCIO_COMPARACIO compare,
                       const void *excluded, const void **first);
void *EliminaRepetitsConsecutius(void *array, uint32_t *count, size_t size, FUNCIO_COMPARACIO compare);
// The elements of B found in A, in B's order, written to out (room for min(nA, nB) elements); their number.
uint32_t InterseccioOrdenada(void *out, size_t size, const void *a, uint32_t count_a, const void *b,
                             uint32_t count_b, FUNCIO_COMPARACIO compare);
// The same after sorting A and B in place.
uint32_t InterseccioOrdenant(void *out, size_t size, void *a, uint32_t count_a, void *b, uint32_t count_b,
                             FUNCIO_COMPARACIO compare);
int32_t RetornaIndex(int32_t index);
