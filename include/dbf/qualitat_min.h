// The quality parameters of a field, in the least form the table engine needs: it zeroes, copies,
// compares and frees them. The metadata sections own the full tree of parameters, indicators and
// measures; this flat form (one entry per measure) stands in until that one exists.
#pragma once

#include <cstdint>

struct MESURA_QUALITAT {
    char *parametre;  // heap texts, possibly null
    char *indicador;
    char *mesura;
    double valor;     // numeric measure
};

struct PARAMETRES_QUALITAT {
    uint32_t n;
    MESURA_QUALITAT *mesures; // heap array of n
};

// Merges every measure of the source into the destination (a measure with the same three names is
// replaced); an empty destination gets a copy. 0 done, 1 out of memory (message 264). The third
// argument is kept for the callers and not used here.
int CopiaMesuresQualitat(PARAMETRES_QUALITAT *dest, const PARAMETRES_QUALITAT *src, const void *flag);
// Non-zero when both trees hold the same measures (names equal; values within 25 float epsilons,
// relative), 0 when they differ.
int ComparaQualitat(const PARAMETRES_QUALITAT *a, const PARAMETRES_QUALITAT *b);
// Frees every measure; the count becomes 0.
void AlliberaQualitat(PARAMETRES_QUALITAT *tree);
