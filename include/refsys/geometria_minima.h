// The few shared geometry types that the projection code needs before the geometry module is in: points of
// two and three doubles and the envelope, with the undefined value that marks an empty one. When the
// geometry module provides these types, this header gives way to it.
#pragma once

#ifndef TALVERA_TIPUS_GEOMETRIA_BASICS
#define TALVERA_TIPUS_GEOMETRIA_BASICS

// The undefined double of the whole library; an empty envelope holds it in MinX and MinY and its negative
// in MaxX and MaxY.
#ifndef VALOR_INDEFINIT
#define VALOR_INDEFINIT 2.9e301
#endif

struct PUNT_2D {
    double x, y;
};

struct PUNT_3D {
    double x, y, z;
};

struct ENVOLUPANT {
    double MinX, MaxX, MinY, MaxY;
};

#endif
