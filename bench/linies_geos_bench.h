// A line set as one GEOS multi-line, the input of GEOS's noder in the noding benches.
#pragma once

#include <geos_c.h>

#include <cstdint>
#include <vector>

#include "geometry/env.h"

namespace tvbench {

// The caller destroys the collection (which owns the lines).
inline GEOSGeometry *MultiLiniaGEOS(GEOSContextHandle_t h, const std::vector<std::vector<PUNT_2D>> &l)
{
    std::vector<GEOSGeometry *> gs;
    gs.reserve(l.size());
    for (const std::vector<PUNT_2D> &x : l) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, uint32_t(x.size()), 2);
        for (uint32_t i = 0; i < x.size(); i++) GEOSCoordSeq_setXY_r(h, s, i, x[i].x, x[i].y);
        gs.push_back(GEOSGeom_createLineString_r(h, s));
    }
    return GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, gs.data(), uint32_t(gs.size()));
}

} // namespace tvbench
