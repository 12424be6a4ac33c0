// A polygon shapefile written by shapelib as a clip input of arc-node building clips like GEOS's intersection
// with its polygons.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../geometry/peer_geos.h"
#include "ajuts_tessim.h"
#include "ajuts_tessim_shp.h"
#include "segments_nodats.h"
#include "general/temporal.h"
#include "testenv.h"
#include "topo/tessim2.h"
#include "vector/LibTop.h"

namespace tessim_shp_prova {

namespace {

using SegmentShp = nodattest::Segment;

// Puts segments in a form that can be compared end by end: pieces shorter than tol are dropped,
// and the rest run from the lower X to the higher, with Y breaking a tie. For example, (12,
// 1.5)-(9, 1.5) becomes (9, 1.5)-(12, 1.5).
std::vector<SegmentShp> NormalitzaSegmentsShp(std::vector<SegmentShp> s, double tol)
{
    std::vector<SegmentShp> r;
    for (SegmentShp x : s) {
        if (std::hypot(x.a.x - x.b.x, x.a.y - x.b.y) < tol) continue;
        if (x.b.x < x.a.x || (x.b.x == x.a.x && x.b.y < x.a.y)) std::swap(x.a, x.b);
        r.push_back(x);
    }
    return r;
}

// Checks one direction only, so a full comparison needs a second call with the lists swapped.
// Whole segments are matched, first end to first end, so both lists must be normalised and cut at
// the same nodes. An empty result means nothing is missing.
std::string FaltenSegmentsShp(const std::vector<SegmentShp> &de, const std::vector<SegmentShp> &a, double tol, const char *on)
{
    std::string r;
    for (const SegmentShp &x : de) {
        bool trobat = false;
        // A match is not used up: two equal segments in one list can both match a single one in
        // the other, so repeats go unnoticed.
        for (const SegmentShp &y : a)
            trobat = trobat || (std::hypot(x.a.x - y.a.x, x.a.y - y.a.y) < tol && std::hypot(x.b.x - y.b.x, x.b.y - y.b.y) < tol);
        if (!trobat)
            r += "missing in " + std::string(on) + ": (" + std::to_string(x.a.x) + "," + std::to_string(x.a.y) + ")-(" +
                 std::to_string(x.b.x) + "," + std::to_string(x.b.y) + ")\n";
    }
    return r;
}

std::vector<SegmentShp> RetallaGeosShp(const std::vector<LiniaShp> &linies)
{
    const geotest::Geos g;
    std::vector<PUNT_2D> v = kExteriorShp;
    v.insert(v.end(), kForatShp.begin(), kForatShp.end());
    // Vertex counts of the two rings laid end to end in v, the outer one first; they must agree
    // with the sizes of kExteriorShp and kForatShp.
    const uint32_t n[2] = {5, 5};
    GEOSGeometry *pol = g.Poligon(v.data(), n, 2);
    std::vector<GEOSGeometry *> gs;
    for (const LiniaShp &l : linies) gs.push_back(g.Linia(l.data(), uint32_t(l.size())));
    // The collection takes ownership of the lines in gs, so freeing col frees them too.
    GEOSGeometry *col = GEOSGeom_createCollection_r(g.h(), GEOS_MULTILINESTRING, gs.data(), uint32_t(gs.size()));
    GEOSGeometry *tall = GEOSIntersection_r(g.h(), col, pol);
    // Noding cuts the clipped lines where they cross each other, as the job does with its rows;
    // without it the whole-segment comparison would fail at each crossing.
    GEOSGeometry *nodat = tall ? GEOSNode_r(g.h(), tall) : nullptr;
    std::vector<SegmentShp> s = nodattest::SegmentsDeLinies(g, nodat);
    g.Allibera(nodat);
    g.Allibera(tall);
    g.Allibera(col);
    g.Allibera(pol);
    return s;
}

} // namespace

// A polygon shapefile as clip input: its rings (the hole too) are the clip region, and the lines are clipped
// like GEOS's intersection with its polygon; no temporary file is left.
TEST_F(TessimShp, APolygonShapefileClipsLikeGeos)
{
    // A folder of its own, so that the emptiness check at the end sees only what the job leaves
    // there.
    const std::string temporal = dir + "/tmp";
    std::filesystem::create_directory(temporal);
    ASSERT_EQ(DefineixDirectoriTemporal(temporal.c_str()), 0);
    EscriuShp(dir + "/retall", SHPT_POLYGON, {{{kExteriorShp, kForatShp}, {}}}, 1);
    const std::vector<LiniaShp> linies = {
        {{-2, 1.5}, {12, 1.5}}, {{-2, 5.2}, {12, 5.3}}, {{5, 5}, {6, 6}},         {{1, 1}, {2, 2.5}},
        {{-5, -5}, {-1, 20}},   {{-1, 9}, {1, 11}},     {{5.5, -3}, {5.5, 5}},    {{8.5, 2}, {8.5, 8}, {1.5, 8.2}},
    };
    // Each line is written as its number and vertex count, then one vertex per row: the first
    // gives "1 2", "-2.000000 1.500000", "12.000000 1.500000". The pair "0 0" closes the text.
    std::string text;
    for (size_t i = 0; i < linies.size(); i++) {
        text += std::to_string(i + 1) + " " + std::to_string(linies[i].size()) + "\n";
        for (const PUNT_2D &p : linies[i]) text += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    }
    EscriuVec(dir + "/linies", text + "0 0\n");
    c = CONTEXT_TESSIM{};
    c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(2, sizeof(ENTRADA_TESSIM)));
    c.NEntrades = 2;
    ASSERT_EQ(InicialitzaEntradaTessim(&c.Entrada[0], (dir + "/linies.vec").c_str(), 1), 0) << Caixes();
    ASSERT_EQ(InicialitzaEntradaTessim(&c.Entrada[1], (dir + "/retall.shp").c_str(), 0), 0) << Caixes();
    c.Entrada[0].TipusElements = 1;
    c.Entrada[1].EsRetall = 1;
    c.Entrada[1].TipusElements = 3;
    c.Opcions = TESSIM_ARCS | TESSIM_PARELLES;
    c.ExtensioSortida = ExtensioArcTessim;
    c.Tolerancies.Precisio = 1e-5f;
    c.Tolerancies.OpcionsTolerancies = TOLERANCIA_UNICA;
    ASSERT_EQ(LlegeixEntradesTessim(&c, 0), 0) << Caixes();
    // The single shape gives two rings, its exterior and its hole.
    EXPECT_EQ(c.NAnellsRetall, 2u);
    c.Opcions |= TESSIM_CONSERVA_RETALL | TESSIM_SENSE_ESCRIPTURA;
    ASSERT_EQ(CalculaInterseccionsTessim(&c), 0) << Caixes();
    std::vector<SegmentShp> s;
    for (uint32_t r = 0; r < c.NArcs; r++) {
        const PUNT_2D *v = VertexsArc(&c, &c.Arc[r]);
        // A row of three vertices gives two segments; one with fewer than two gives none.
        for (uint32_t k = 0; k + 1 < c.Arc[r].NVertexs; k++) s.push_back({v[k], v[k + 1]});
    }
    // Four times the job's precision of 1e-5, since snapping may shift nodes slightly from GEOS's
    // exact ones.
    const double tol = 4e-5;
    const std::vector<SegmentShp> g = NormalitzaSegmentsShp(RetallaGeosShp(linies), tol), t = NormalitzaSegmentsShp(s, tol);
    // The first call finds pieces the clipping lost, the second pieces it should have removed,
    // such as a stretch inside the hole.
    EXPECT_EQ(FaltenSegmentsShp(g, t, tol, "the clipped rows") + FaltenSegmentsShp(t, g, tol, "GEOS"), "");
    EXPECT_TRUE(std::filesystem::is_empty(temporal)) << "temporary files left behind";
    AlliberaDirectoriTemporal();
}

} // namespace tessim_shp_prova
