// The envelope of a data file named only by its path, taken from its documentation (the REL, or the older
// per-layer documentation files) or, for image formats, from the image header, and the one writer of a
// layer's envelope into its documentation.
#pragma once

#include "geometry/env.h"

// 1 when a value read from a documentation file stands for no value: not finite, or the undefined value
// (or its negative) within the system's tolerance.
int EsValorEnvolupantIndefinit(double v);

// 0 done, non-zero failure (the result of the kind's own routine).
int CalculaEnvolupantFitxer(ENVOLUPANT *env, const char *fitxer);
// 0 (also when some bounds stay undefined), 1 failure with the envelope left empty.
int CalculaEnvolupantRaster(ENVOLUPANT *env, const char *fitxer);
int CalculaEnvolupantVector(ENVOLUPANT *env, const char *fitxer);
// 0 written, 1 failure.
int EscriuExtentAREL(const ENVOLUPANT *env, const char *fitxer);
