// Ordering and nearest-point helpers of the attribute transfer between vector layers.
#include "vector/ordvec.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The records may sit at any alignment (near records are packed: a u32 then an f64), so fields are copied out.
uint32_t Enter(const void *registre, size_t offset)
{
    uint32_t v;
    memcpy(&v, (const char *)registre + offset, sizeof v);
    return v;
}

template <class T> int Ordre(T a, T b) { return a > b ? 1 : a < b ? -1 : 0; }

} // namespace

int ComparaPrimerEnter(const void *a, const void *b) { return Ordre(Enter(a, 0), Enter(b, 0)); }

int ComparaSegonEnter(const void *a, const void *b) { return Ordre(Enter(a, 4), Enter(b, 4)); }

int ComparaSegonIPrimerEnter(const void *a, const void *b)
{
    int r = ComparaSegonEnter(a, b);
    return r ? r : ComparaPrimerEnter(a, b);
}

int ComparaDistanciaElement(const void *a, const void *b)
{
    double da, db;
    memcpy(&da, (const char *)a + sizeof(uint32_t), sizeof da);
    memcpy(&db, (const char *)b + sizeof(uint32_t), sizeof db);
    return Ordre(da, db);
}

int ComparaPrimerEnter2(const void *a, const void *b) { return ComparaPrimerEnter(a, b); }

int PuntDinsDistancia(const PUNT_2D *p, const PUNT_2D *q, double *distancia)
{
    // The cheap tests first: a candidate farther in X or in Y alone needs no square root.
    double dx = fabs(p->x - q->x);
    if (dx > *distancia) return 0;
    double dy = fabs(p->y - q->y);
    if (dy > *distancia) return 0;
    double d = sqrt(dx * dx + dy * dy);
    if (d > *distancia) return 0;
    *distancia = d;
    return 1;
}
