// Record values from raster bands: the most frequent value over the bands, and the NODATA value of a band
// by its data type.
#pragma once

#include <cstddef>
#include <cstdint>

// Most frequent element of n elements laid out every `pas` bytes from `primer`: a pointer to it (the
// first of equally frequent ones); the first element when n < 2.
const double *DonaValorMesFrequentDouble(const double *primer, size_t pas, uint32_t n);
const int32_t *DonaValorMesFrequentEnter(const int32_t *primer, size_t pas, uint32_t n);
const uint8_t *DonaValorMesFrequentByte(const uint8_t *primer, size_t pas, uint32_t n);
const char *DonaTextInternMesFrequent(const char *primer, size_t pas, uint32_t n);

// The default NODATA of a data-type code and its text (the previous text freed); 1 for a code of no group.
int DonaNoDataPerDefecte(int8_t codi, double *valor, char **text);
// A NODATA value clamped to the range of the data type's group, with its text (the previous text freed).
// A value that is not a number stays so for the real types, which hold it; an integer type cannot hold
// it and refuses it. 0 done; 1 for a code of no group or a refused value (nothing changed).
int AjustaNoDataATipus(int8_t codi, double valor, double *ajustat, char **text);
