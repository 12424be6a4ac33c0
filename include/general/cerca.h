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
