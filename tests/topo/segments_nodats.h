// Noded line sets compared as undirected sets of segments within a tolerance, shared by the tests of the
// sweep and of the pairwise search against GEOS's noder (GEOSNode of the same lines).
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../geometry/peer_geos.h"
#include "geometry/env.h"

namespace nodattest {

using Linia = std::vector<PUNT_2D>;
struct Segment {
    PUNT_2D a, b;
};

inline double Dist(const PUNT_2D &a, const PUNT_2D &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Whether y matches x within tol at both ends, in either direction: a segment whose ends differ in X by
// about tol may be put in order by X on one side and by Y on the other. Segments are kept sorted by the X
// of their first end, so only a window of them is looked at (three times tol wide: a reversed match has
// its first end within the X difference of the ends plus tol). A search over every pair cost the random
// line sets most of their time.
inline bool Coincideix(const Segment &x, const Segment &y, double tol)
{
    return (Dist(x.a, y.a) < tol && Dist(x.b, y.b) < tol) || (Dist(x.a, y.b) < tol && Dist(x.b, y.a) < tol);
}

inline bool HiEs(const std::vector<Segment> &ordenats, const Segment &x, double tol)
{
    auto it = std::lower_bound(ordenats.begin(), ordenats.end(), x.a.x - 3 * tol,
                               [](const Segment &s, double v) { return s.a.x < v; });
    for (; it != ordenats.end() && it->a.x <= x.a.x + 3 * tol; ++it)
        if (Coincideix(x, *it, tol)) return true;
    return false;
}

// Undirected, ends in order, without zero-length ones and without repeats within tol; sorted by first X.
inline std::vector<Segment> Normalitza(std::vector<Segment> s, double tol)
{
    std::vector<Segment> r;
    for (Segment &x : s)
        if (x.b.x < x.a.x - tol || (std::fabs(x.b.x - x.a.x) <= tol && x.b.y < x.a.y)) std::swap(x.a, x.b);
    std::sort(s.begin(), s.end(), [](const Segment &p, const Segment &q) { return p.a.x < q.a.x; });
    for (const Segment &x : s) {
        if (Dist(x.a, x.b) < tol || HiEs(r, x, tol)) continue;
        r.push_back(x);
    }
    std::sort(r.begin(), r.end(), [](const Segment &p, const Segment &q) { return p.a.x < q.a.x; });
    return r;
}

// The segments of `de` that `a` lacks, one line each, naming `on`.
inline std::string Falten(const std::vector<Segment> &de, const std::vector<Segment> &a, double tol, const char *on)
{
    std::string r;
    for (const Segment &x : de)
        if (!HiEs(a, x, tol))
            r += "missing in " + std::string(on) + ": (" + std::to_string(x.a.x) + "," + std::to_string(x.a.y) + ")-(" +
                 std::to_string(x.b.x) + "," + std::to_string(x.b.y) + ")\n";
    return r;
}

// The segments of the lines among the parts of a GEOS geometry (null: none).
inline std::vector<Segment> SegmentsDeLinies(const geotest::Geos &g, const GEOSGeometry *geom)
{
    std::vector<Segment> s;
    for (int i = 0; geom && i < GEOSGetNumGeometries_r(g.h(), geom); i++) {
        const GEOSGeometry *gi = GEOSGetGeometryN_r(g.h(), geom, i);
        if (GEOSGeomTypeId_r(g.h(), gi) != GEOS_LINESTRING) continue;
        const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(g.h(), gi);
        unsigned n = 0;
        GEOSCoordSeq_getSize_r(g.h(), seq, &n);
        std::vector<PUNT_2D> p(n);
        for (unsigned k = 0; k < n; k++) GEOSCoordSeq_getXY_r(g.h(), seq, k, &p[k].x, &p[k].y);
        for (unsigned k = 0; k + 1 < n; k++) s.push_back({p[k], p[k + 1]});
    }
    return s;
}

// GEOS's noding of the lines, as segments.
inline std::vector<Segment> NodaGeos(const std::vector<Linia> &linies)
{
    geotest::Geos g;
    std::vector<GEOSGeometry *> gs;
    for (const Linia &l : linies) gs.push_back(g.Linia(l.data(), uint32_t(l.size())));
    GEOSGeometry *col = GEOSGeom_createCollection_r(g.h(), GEOS_MULTILINESTRING, gs.data(), uint32_t(gs.size()));
    GEOSGeometry *nodat = GEOSNode_r(g.h(), col);
    std::vector<Segment> s = SegmentsDeLinies(g, nodat);
    g.Allibera(nodat);
    g.Allibera(col);
    return s;
}

} // namespace nodattest
