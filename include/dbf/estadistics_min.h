// The statistics summary of a field, in the least form the table engine needs: it only initialises,
// copies (as bytes) and compares it. The geometry and numerics library owns the full form; this file
// stands in until that one exists.
#pragma once

#include <cstdint>

#define VALOR_ESTADISTIC_INDEFINIT 2.9e301

struct RESUM_ESTADISTIC {
    uint32_t n;           // values counted
    uint32_t n_valids;    // of them, valid
    uint32_t reservat[2]; // zeroed
    double suma;          // running values
    double suma_quadrats;
    double minim;
    double maxim;
};

// Both counts 0; the two running values and the minimum undefined (2.9e301), the maximum -2.9e301.
void InicialitzaEstadistics(RESUM_ESTADISTIC *resum);
// 0 when both are null or their counts and four values are equal (relative tolerance of the double
// comparison); 1 otherwise.
int SonDiferentsEstadistics(const RESUM_ESTADISTIC *a, const RESUM_ESTADISTIC *b);
