// Plane geometry on vertex arrays: point in polygon (with the block-envelope index) and in ellipse, ring
// orientation, distance from a point to a line, three centres of a vertex array and an ascending
// comparison of doubles. Polygons are one point array with unsigned 32-bit vertex counts per ring; rings
// are closed by repeating their first vertex. Location tests: 0 outside, 1 inside, 2 on the boundary.
#pragma once

#include <cstdint>

#include "geometry/env.h"

#define FORA_POLIGON 0
#define DINS_POLIGON 1
#define SOBRE_VORA_POLIGON 2
// A point or a tolerance that is not a number has no place.
#define ERROR_PUNT_POLIGON (-1)

// Inside means inside an odd number of rings. blocs, when given, was built over the same points. With
// tolerance 0 the answer is exact for every point and vertex; ERROR_PUNT_POLIGON for a NaN point or tolerance.
int PuntDinsPoligon(const PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_anells, const PUNT_2D *p,
                    const ENVOLUPANTS_BLOCS *blocs, double tolerancia);
// Semi-axes in either order; rotation in radians or null. The flat case sets the topology tolerances.
int PuntDinsEllipse(const PUNT_2D *p, const PUNT_2D *centre, double semieix_a, double semieix_b, const double *rotacio,
                    double tolerancia);
// 1 counterclockwise (Y upwards); 0 clockwise or undecided. unitats: the coordinates' units or null.
int EsAnellAntihorari(const PUNT_2D *punts, uint32_t n, const char *unitats);
// 1 when A and B coincide (distance to A, foot not written); else 0 with the distance to the line AB.
int DistanciaPuntRecta(const PUNT_2D *a, const PUNT_2D *b, const PUNT_2D *p, double *distancia, double *angle,
                       PUNT_2D *peu);
// 0; 1 with (0, 0) when n is 0 (PuntMigLinia also 1 after message 264, out untouched).
int CentreMitjanaPunts(const PUNT_2D *punts, uint32_t n, PUNT_2D *out);
int CentreEnvolupantPunts(const PUNT_2D *punts, uint32_t n, PUNT_2D *out);
int PuntMigLinia(const PUNT_2D *punts, uint32_t n, PUNT_2D *out);
// 1 when a > b, 0 when equal, -1 otherwise.
int ComparaDoublesAscendent(const void *a, const void *b);
