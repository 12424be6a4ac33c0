// Envelopes and plane points in the least form the layer documentation needs: it compares them. The
// geometry and numerics library owns the full form; this file stands in until that one exists.
#pragma once

#define VALOR_INDEFINIT 2.9e301

struct ENVOLUPANT {
    double MinX, MaxX, MinY, MaxY;
};

struct PUNT_2D {
    double x, y;
};
