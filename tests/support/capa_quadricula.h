// A polygon layer of any size written directly, as an editor finds it, for the tests that need a large one:
// building it from lines through the arc-node job takes near a minute under the sanitizers at 200,000 arcs.
// The layer is a grid of square cells, 10 units wide, whose edges are split into arcs of one segment each
// (each horizontal edge in 3, each vertical one in 2, so that 500 x 400 cells give 1,002,300 arcs and
// 200,000 polygons), written with the library's own writers: the structured arc writer, node building (with
// the node table), the arc table and documentation file, and the polygon builder for the polygon file, its
// table and documentation file. Linux tests only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/elements_vector.h"

namespace tvtest {

struct CapaQuadricula {
    std::string base; // base.arc, base.nod, base.pol and their tables and documentation files
    uint32_t cols = 0, files = 0;
    uint32_t n_arcs = 0, n_nodes = 0, n_poligons = 0; // polygon 0 included
    // Arc k runs from vertex inici_arc[k] to inici_arc[k + 1] - 1 of vertexs.
    std::vector<PUNT_2D> vertexs;
    std::vector<uint32_t> inici_arc;
    // The first of the 3 arcs of the horizontal edge at the bottom of cell (i, j), from left to right (j =
    // files: the top of the top row). The vertical edges' arcs follow all the horizontal ones.
    uint32_t ArcHoritzontal(uint32_t i, uint32_t j) const { return 3 * (j * cols + i); }
};

// The grid of cols x files cells with its lower left corner at (x0, y0), as base (a Linux path without
// extension, in an existing folder). Empty when written, else what failed (the library's messages went to
// the user driver).
std::string EscriuCapaQuadricula(CapaQuadricula *g, const std::string &base, uint32_t cols, uint32_t files,
                                 double x0 = 300000, double y0 = 4500000);

} // namespace tvtest
