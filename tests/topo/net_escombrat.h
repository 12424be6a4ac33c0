// Whether a noded line set is clean, shared by the sweep's tests and its fuzz target: no two segments
// crossing, and no vertex lying on a segment, clearly away (twice the tolerance) from that segment's ends at
// less than half the tolerance: inside the square and the circle of the tolerance alike, so that any
// crossing search must have made such a place a node.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/env.h"

namespace escombratnet {

struct Segment {
    PUNT_2D a, b;
};

inline double DistanciaPuntSegment(const PUNT_2D &p, const Segment &s)
{
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, l2 = dx * dx + dy * dy;
    double u = l2 > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / l2 : 0.0;
    u = u < 0 ? 0 : u > 1 ? 1 : u;
    return std::hypot(p.x - (s.a.x + u * dx), p.y - (s.a.y + u * dy));
}

// The first fault found, or empty.
inline std::string NoEsNet(const std::vector<Segment> &s, double t)
{
    auto lluny = [&](const PUNT_2D &p, const Segment &y) {
        return std::hypot(p.x - y.a.x, p.y - y.a.y) > 2 * t && std::hypot(p.x - y.b.x, p.y - y.b.y) > 2 * t;
    };
    char m[200] = "";
    for (const Segment &x : s)
        for (const Segment &y : s) {
            for (const PUNT_2D &p : {x.a, x.b})
                if (lluny(p, y) && DistanciaPuntSegment(p, y) < 0.5 * t) {
                    snprintf(m, sizeof m, "vertex (%.6f %.6f) on (%.6f %.6f)-(%.6f %.6f)", p.x, p.y, y.a.x, y.a.y, y.b.x, y.b.y);
                    return m;
                }
            const double rx = x.b.x - x.a.x, ry = x.b.y - x.a.y, sx = y.b.x - y.a.x, sy = y.b.y - y.a.y;
            const double den = rx * sy - ry * sx;
            if (den == 0) continue;
            const double u = ((y.a.x - x.a.x) * sy - (y.a.y - x.a.y) * sx) / den;
            const double w = ((y.a.x - x.a.x) * ry - (y.a.y - x.a.y) * rx) / den;
            if (u <= 0 || u >= 1 || w <= 0 || w >= 1) continue;
            const PUNT_2D p{x.a.x + u * rx, x.a.y + u * ry};
            // Nearly parallel segments give a point from rounding alone: it must lie on both.
            if (lluny(p, x) && lluny(p, y) && DistanciaPuntSegment(p, x) < 0.5 * t && DistanciaPuntSegment(p, y) < 0.5 * t) {
                snprintf(m, sizeof m, "crossing at (%.6f %.6f) of (%.6f %.6f)-(%.6f %.6f) and (%.6f %.6f)-(%.6f %.6f)", p.x, p.y,
                         x.a.x, x.a.y, x.b.x, x.b.y, y.a.x, y.a.y, y.b.x, y.b.y);
                return m;
            }
        }
    return "";
}

} // namespace escombratnet
