// Tolerant comparison of envelopes and plane points: coordinates equal within 25 double epsilons of the
// larger magnitude, with infinite, not-a-number and the undefined values (+-2.9e301) all standing for a
// missing coordinate and equal to one another.
#pragma once

#include "geometry/env.h"

// 1 when the two doubles differ under that rule, 0 when equal.
int SonDiferentsDoublesAmbIndefinits(double a, double b);
// 1 when exactly one is null or a coordinate differs; 0 when both are null or all are equal.
int SonDiferentsEnvolupants(const ENVOLUPANT *a, const ENVOLUPANT *b);
int SonDiferentsPunts2D(const PUNT_2D *a, const PUNT_2D *b);
