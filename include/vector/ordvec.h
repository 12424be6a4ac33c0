// Comparators for the standard library's sort over lists of related element pairs and of near elements,
// and the distance test that finds the nearest element within a search distance.
#pragma once

#include "geometry/env.h"

// Each returns 1 when the first record sorts after the second, -1 before, 0 equal; ascending, the 32-bit
// numbers compared as unsigned.
int ComparaPrimerEnter(const void *a, const void *b);       // the first u32
int ComparaSegonEnter(const void *a, const void *b);        // the second u32
int ComparaSegonIPrimerEnter(const void *a, const void *b); // the second u32, then the first
int ComparaDistanciaElement(const void *a, const void *b);  // the f64 after the leading u32 (packed)
int ComparaPrimerEnter2(const void *a, const void *b);      // the first u32 of a near record

// 1 when the other point lies within the distance of the point (a point at exactly the distance passes),
// and the distance becomes the one found; otherwise 0 and the distance is left.
int PuntDinsDistancia(const PUNT_2D *p, const PUNT_2D *q, double *distancia);
