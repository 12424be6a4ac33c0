// GEOS as the peer of the structuring tests: lines and rings made GEOS geometries, the noded pieces of lines
// (joined where exactly two meet end to end, as arcs are), their faces by polygonize, and the area of a union.
#pragma once

#include <geos_c.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "geometry/env.h"

namespace geosestructura {

using Linia = std::vector<PUNT_2D>;

struct GeosEstructura {
    GEOSContextHandle_t h = GEOS_init_r();
    ~GeosEstructura() { GEOS_finish_r(h); }
    GEOSGeometry *LiniaGeos(const Linia &l)
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
        for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
        return GEOSGeom_createLineString_r(h, s);
    }
    GEOSGeometry *Poligon(const Linia &anell)
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(anell.size()), 2);
        for (size_t i = 0; i < anell.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), anell[i].x, anell[i].y);
        return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
    }
    // The noded pieces of the lines: their lengths, sorted.
    std::vector<double> Noding(const std::vector<Linia> &linies)
    {
        std::vector<GEOSGeometry *> g;
        for (const auto &l : linies) g.push_back(LiniaGeos(l));
        GEOSGeometry *col = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, g.data(), unsigned(g.size()));
        GEOSGeometry *nodat = GEOSNode_r(h, col);
        GEOSGeometry *fusio = GEOSLineMerge_r(h, nodat);
        std::vector<double> v;
        // Pieces are cut at every crossing and joined where exactly two meet end to end, as arcs are.
        for (int i = 0; i < GEOSGetNumGeometries_r(h, fusio); i++) {
            double l = 0;
            GEOSLength_r(h, GEOSGetGeometryN_r(h, fusio, i), &l);
            v.push_back(l);
        }
        GEOSGeom_destroy_r(h, fusio);
        GEOSGeom_destroy_r(h, nodat);
        GEOSGeom_destroy_r(h, col);
        std::sort(v.begin(), v.end());
        return v;
    }
    // The faces of the lines: {area, holes} of each, sorted.
    std::vector<std::pair<double, int>> Cares(const std::vector<Linia> &linies)
    {
        std::vector<GEOSGeometry *> g;
        for (const auto &l : linies) g.push_back(LiniaGeos(l));
        GEOSGeometry *col = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, g.data(), unsigned(g.size()));
        GEOSGeometry *nodat = GEOSNode_r(h, col);
        const GEOSGeometry *peces = nodat;
        std::vector<const GEOSGeometry *> p;
        for (int i = 0; i < GEOSGetNumGeometries_r(h, peces); i++) p.push_back(GEOSGetGeometryN_r(h, peces, i));
        GEOSGeometry *r = GEOSPolygonize_r(h, p.data(), unsigned(p.size()));
        std::vector<std::pair<double, int>> v;
        for (int i = 0; r && i < GEOSGetNumGeometries_r(h, r); i++) {
            const GEOSGeometry *q = GEOSGetGeometryN_r(h, r, i);
            double a = 0;
            GEOSArea_r(h, q, &a);
            v.emplace_back(a, GEOSGetNumInteriorRings_r(h, q));
        }
        if (r) GEOSGeom_destroy_r(h, r);
        GEOSGeom_destroy_r(h, nodat);
        GEOSGeom_destroy_r(h, col);
        std::sort(v.begin(), v.end());
        return v;
    }
    // The area of the union of the rings as polygons.
    double AreaUnio(const std::vector<Linia> &anells)
    {
        std::vector<GEOSGeometry *> g;
        for (const auto &a : anells) g.push_back(Poligon(a));
        GEOSGeometry *col = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, g.data(), unsigned(g.size()));
        GEOSGeometry *u = GEOSUnaryUnion_r(h, col);
        double a = 0;
        GEOSArea_r(h, u, &a);
        GEOSGeom_destroy_r(h, u);
        GEOSGeom_destroy_r(h, col);
        return a;
    }
};

} // namespace geosestructura
