// GEOS through its reentrant C API, as the outside implementation the plane geometry is compared with.
#pragma once

#include <geos_c.h>

#include <cstdint>
#include <vector>

#include "geometry/env.h"

namespace geotest {

class Geos {
public:
    Geos() : h_(GEOS_init_r()) {}
    ~Geos() { GEOS_finish_r(h_); }
    Geos(const Geos &) = delete;
    Geos &operator=(const Geos &) = delete;
    GEOSContextHandle_t h() const { return h_; }

    GEOSCoordSequence *Seq(const PUNT_2D *p, uint32_t n) const
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h_, n, 2);
        for (uint32_t i = 0; i < n; i++) GEOSCoordSeq_setXY_r(h_, s, i, p[i].x, p[i].y);
        return s;
    }
    // A polygon of the first ring as shell and the others as holes; null when GEOS refuses it.
    GEOSGeometry *Poligon(const PUNT_2D *p, const uint32_t *n, uint32_t anells) const
    {
        GEOSGeometry *shell = GEOSGeom_createLinearRing_r(h_, Seq(p, n[0]));
        if (!shell) return nullptr;
        std::vector<GEOSGeometry *> forats;
        const PUNT_2D *q = p + n[0];
        for (uint32_t r = 1; r < anells; r++) {
            forats.push_back(GEOSGeom_createLinearRing_r(h_, Seq(q, n[r])));
            q += n[r];
        }
        return GEOSGeom_createPolygon_r(h_, shell, forats.data(), uint32_t(forats.size()));
    }
    GEOSGeometry *Linia(const PUNT_2D *p, uint32_t n) const { return GEOSGeom_createLineString_r(h_, Seq(p, n)); }
    GEOSGeometry *Punt(double x, double y) const { return GEOSGeom_createPointFromXY_r(h_, x, y); }
    void Allibera(GEOSGeometry *g) const
    {
        if (g) GEOSGeom_destroy_r(h_, g);
    }

private:
    GEOSContextHandle_t h_;
};

} // namespace geotest
