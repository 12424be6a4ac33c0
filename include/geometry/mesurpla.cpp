// Plane measures.
#include "geometry/mesurpla.h"

#include <cmath>

// Measures polygons, polylines and triangles from their vertices. The polygon routines walk one
// pointer through rings stored end to end, add the cross terms of consecutive vertices and halve
// the total, so a ring drawn in the opposite sense subtracts its area. The triangle routines first
// check that the three heights are defined.
double AreaPoligonPla(const PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_anells)
{
    double total = 0;
    const PUNT_2D *v = punts;
    for (uint32_t r = 0; r < n_anells; r++) {
        uint32_t n = n_vertexs[r];
        if (n == 0) continue;
        // Measured from the ring's own lower-left corner, so that large map coordinates do not cancel.
        double mx = v[0].x, my = v[0].y;
        for (uint32_t k = 1; k < n; k++) {
            if (v[k].x < mx) mx = v[k].x;
            if (v[k].y < my) my = v[k].y;
        }
        double s = 0;
        // The clockwise square (0,0), (0,2), (2,2), (2,0), (0,0) gives terms 0, 4, 4, 0, hence an
        // area of 4. Writing k + 1 < n avoids the unsigned wrap of n - 1.
        for (uint32_t k = 0; k + 1 < n; k++) s += (v[k + 1].x - mx) * (v[k].y - my) - (v[k].x - mx) * (v[k + 1].y - my);
        total += s;
        v += n;
    }
    return total * 0.5;
}

int LongitudPolilinia(const PUNT_2D *punts, uint32_t n, double *longitud)
{
    if (n == 0) return 1;
    double l = 0;
    // A single point has no segments and gives length 0.
    for (uint32_t i = 1; i < n; i++) l += std::hypot(punts[i].x - punts[i - 1].x, punts[i].y - punts[i - 1].y);
    *longitud = l;
    return 0;
}

double AreaPoligonEnters(const POLIGON_ENTERS *poligon)
{
    if (!poligon || !poligon->Punts || !poligon->NVertexs) return 0;
    double total = 0;
    const PUNT_ENTER *v = poligon->Punts;
    for (uint32_t r = 0; r < poligon->NAnells; r++) {
        uint32_t n = poligon->NVertexs[r];
        // Each term in 64 bits: exact for every pair of 32-bit coordinates, where 32 bits would overflow.
        for (uint32_t k = 0; k + 1 < n; k++)
            total += double(int64_t(v[k + 1].x) * v[k].y - int64_t(v[k].x) * v[k + 1].y);
        v += n;
    }
    return total * 0.5;
}

namespace {

bool SenseAlcada(const PUNT_3D *a, const PUNT_3D *b, const PUNT_3D *c)
{
    // The missing height is an exact marker, so plain equality is enough.
    return a->z == ALCADA_NO_DEFINIDA || b->z == ALCADA_NO_DEFINIDA || c->z == ALCADA_NO_DEFINIDA;
}

double Distancia(const PUNT_3D *a, const PUNT_3D *b)
{
    double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

double PerimetreTriangle3D(const PUNT_3D *p1, const PUNT_3D *p2, const PUNT_3D *p3)
{
    if (SenseAlcada(p1, p2, p3)) return VALOR_INDEFINIT;
    return Distancia(p2, p1) + Distancia(p2, p3) + Distancia(p3, p1);
}

double AreaTriangle3D(const PUNT_3D *p1, const PUNT_3D *p2, const PUNT_3D *p3)
{
    if (SenseAlcada(p1, p2, p3)) return VALOR_INDEFINIT;
    double ux = p2->x - p1->x, uy = p2->y - p1->y, uz = p2->z - p1->z;
    double vx = p3->x - p1->x, vy = p3->y - p1->y, vz = p3->z - p1->z;
    // The cross product of two sides is as long as twice the area: perpendicular sides of 3 and 4
    // give 12, hence 6.
    double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}
