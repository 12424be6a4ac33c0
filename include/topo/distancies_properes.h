// The near-distance analysis of an arc list: how close its lines come to each other without touching, as an
// ASCII vector file of the approaches and a table of their counts by logarithmic distance class.
#pragma once

#include <cstdint>
#include <cstdio>

#include "topo/tessimf.h"

struct PARAMETRES_DISTANCIES {
    char *Nom;             // path of the results without extension
    char *ExtensioTaula;   // appended to Nom to name the class table (with its dot)
    FILE *Fitxer;          // the file being written
    int32_t ClassesPerDecada;
    double DistanciaMinima; // on return, the first class bound
    double DistanciaMaxima; // on return, the upper bound of the last class
};

// 0, or 1 after a message (480 for bounds that make no classes: a lower bound not above 0, an upper bound not
// above it, or no class per decade).
int AnalitzaDistanciesProperes(CONTEXT_TESSIM *c, PARAMETRES_DISTANCIES *p);
