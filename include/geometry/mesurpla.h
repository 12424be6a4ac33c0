// Plane measures: the signed area of rings and the length of polylines in plane coordinates, the area of
// rings of integer points, and the perimeter and area of a triangle in space. A ring is closed by
// repeating its first vertex; several rings follow one another with an array of vertex counts. Areas
// are positive for clockwise rings (Y upwards) and negative for counter-clockwise ones.
#pragma once

#include <cstdint>

#include "geometry/env.h"

// The missing height of a PUNT_3D.
#define ALCADA_NO_DEFINIDA (-1e300)

struct PUNT_ENTER {
    int32_t x, y;
};

struct POLIGON_ENTERS {
    PUNT_ENTER *Punts;
    uint32_t *NVertexs;
    uint32_t NAnells;
};

double AreaPoligonPla(const PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_anells);
// 1 when n is 0 (longitud unchanged); else the sum of the segment lengths and 0.
int LongitudPolilinia(const PUNT_2D *punts, uint32_t n, double *longitud);
double AreaPoligonEnters(const POLIGON_ENTERS *poligon);
// VALOR_INDEFINIT when a height is ALCADA_NO_DEFINIDA.
double PerimetreTriangle3D(const PUNT_3D *p1, const PUNT_3D *p2, const PUNT_3D *p3);
double AreaTriangle3D(const PUNT_3D *p1, const PUNT_3D *p2, const PUNT_3D *p3);
