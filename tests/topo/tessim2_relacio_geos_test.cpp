// How rectangles lie with respect to the polygons of a layer, against GEOS: two squares sharing a side,
// written as an arc layer by the direct job and a polygon file over its arcs. The answer is 2 when the
// rectangle's boundary meets the boundary of any polygon (the shared side too), else 1 when it lies within
// their union, 3 when their union lies within it, 0 otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../geometry/peer_geos.h"
#include "../vector/ajuts_anells.h"
#include "ajuts_tessim.h"
#include "ajuts_triats.h"
#include "testenv.h"
#include "topo/tessim2.h"

namespace {

using anellstest::ArcFix;
using anellstest::PolFix;

const std::vector<std::vector<PUNT_2D>> kArcs = {{{10, 0}, {10, 10}},
                                                 {{10, 10}, {0, 10}, {0, 0}, {10, 0}},
                                                 {{10, 0}, {20, 0}, {20, 10}, {10, 10}}};

class RelacioTessim : public tessimtest::CarpetaTessim {
  protected:
    RelacioTessim() : CarpetaTessim("tessim_relacio") {}
    void SetUp() override
    {
        CarpetaTessim::SetUp();
        std::string text;
        for (size_t i = 0; i < kArcs.size(); i++) {
            text += std::to_string(i + 1) + " " + std::to_string(kArcs[i].size()) + "\n";
            for (const PUNT_2D &p : kArcs[i]) text += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
        }
        EscriuVec(dir + "/arcs", text + "0 0\n");
        capa = dir + "/quadrats";
        ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/arcs.vec"}, capa, 1e-5f), 0) << Caixes();
        // The polygon file over those arcs, written beside under another name and moved in.
        std::vector<ArcFix> arcs;
        for (const auto &a : kArcs) arcs.push_back({a, {}});
        const std::vector<PolFix> pols = {
            {{{0x01, 1}, {0x03, 2}}, 1}, {{{0x01, 1}, {0x03, 0}}, 1}, {{{0x01, 2}, {0x07, 0}}, 1}};
        anellstest::EscriuCapa(dir + "/pol", arcs, pols, false);
        // The sides of each arc (left, right): the shared side runs up between the squares, the others round
        // their square counterclockwise with the outer polygon on their right.
        std::string pol = tvtest::ReadFile(dir + "/pol.pol");
        const int32_t costats[3][2] = {{1, 2}, {1, 0}, {2, 0}};
        for (int a = 0; a < 3; a++)
            for (int k = 0; k < 2; k++) {
                std::string b;
                tvtest::AppendLE32(b, uint32_t(costats[a][k]));
                pol.replace(48 + 8 * a + 4 * k, 4, b);
            }
        tvtest::WriteFile(capa + ".pol", pol);
        tvtest::WriteFile(capa + "P.rel", "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\nVers=4\nSubVers=3\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=quadrats.arc\n"
                                         "[EXTENT]\nMinX=0\nMaxX=20\nMinY=0\nMaxY=10\n");
        capa += ".pol";
    }
    // The answer GEOS gives for the rectangle.
    int Geos(const ENVOLUPANT &e) const
    {
        const geotest::Geos g;
        std::vector<GEOSGeometry *> vores, poligons;
        for (const auto &a : kArcs) vores.push_back(g.Linia(a.data(), uint32_t(a.size())));
        const PUNT_2D qa[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
        const PUNT_2D qb[5] = {{10, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 0}};
        const uint32_t cinc = 5;
        poligons.push_back(g.Poligon(qa, &cinc, 1));
        poligons.push_back(g.Poligon(qb, &cinc, 1));
        GEOSGeometry *b = GEOSGeom_createCollection_r(g.h(), GEOS_MULTILINESTRING, vores.data(), 3);
        GEOSGeometry *m = GEOSGeom_createCollection_r(g.h(), GEOS_MULTIPOLYGON, poligons.data(), 2);
        GEOSGeometry *u = GEOSUnaryUnion_r(g.h(), m);
        int r;
        if (e.MinX == e.MaxX && e.MinY == e.MaxY) {
            GEOSGeometry *p = g.Punt(e.MinX, e.MinY);
            r = GEOSIntersects_r(g.h(), p, b) ? 2 : GEOSIntersects_r(g.h(), p, u) ? 1 : 0;
            g.Allibera(p);
        } else {
            const PUNT_2D anell[5] = {{e.MinX, e.MinY}, {e.MaxX, e.MinY}, {e.MaxX, e.MaxY}, {e.MinX, e.MaxY}, {e.MinX, e.MinY}};
            GEOSGeometry *vora = g.Linia(anell, 5);
            GEOSGeometry *rect = g.Poligon(anell, &cinc, 1);
            if (GEOSIntersects_r(g.h(), vora, b)) r = 2;
            else if (GEOSRelatePattern_r(g.h(), rect, u, "T*F**F***")) r = 1;
            else if (GEOSRelatePattern_r(g.h(), u, rect, "T*F**F***")) r = 3;
            else r = 0;
            g.Allibera(vora);
            g.Allibera(rect);
        }
        g.Allibera(u);
        g.Allibera(m);
        g.Allibera(b);
        return r;
    }
    std::string capa;
};

std::string Text(const ENVOLUPANT &e)
{
    return std::to_string(e.MinX) + ".." + std::to_string(e.MaxX) + " x " + std::to_string(e.MinY) + ".." +
           std::to_string(e.MaxY);
}

} // namespace

TEST_F(RelacioTessim, ChosenRectanglesAgreeWithGeos)
{
    const ENVOLUPANT casos[] = {
        {2, 4, 2, 4},     // inside one square
        {12, 18, 1, 9},   // inside the other
        {-5, 25, -5, 15}, // around both
        {30, 40, 0, 5},   // beside
        {5, 15, 2, 8},    // across the shared side
        {-5, 5, 2, 8},    // across the outline
        {0, 5, 0, 5},     // two sides on the squares' sides
        {-5, 25, 10, 15}, // touching along the top
        {3, 3, 3, 3},     // a point inside
        {10, 10, 5, 5},   // a point on the shared side
        {0, 0, 0, 0},     // a point at a corner
        {25, 25, 5, 5},   // a point outside
    };
    for (const ENVOLUPANT &e : casos) {
        tvtest::User().boxes.clear();
        EXPECT_EQ(RelacioCapaRectangle(capa.c_str(), nullptr, &e, 0), Geos(e)) << Text(e) << " " << Caixes();
    }
}

TEST_F(RelacioTessim, RandomRectanglesAgreeWithGeos)
{
    std::mt19937 gen(59);
    std::uniform_int_distribution<int> x(-10, 50), y(-10, 30);
    for (int i = 0; i < 40; i++) {
        double x0 = x(gen) * 0.5, x1 = x(gen) * 0.5, y0 = y(gen) * 0.5, y1 = y(gen) * 0.5;
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        if (x0 == x1 || y0 == y1) continue;
        const ENVOLUPANT e{x0, x1, y0, y1};
        tvtest::User().boxes.clear();
        EXPECT_EQ(RelacioCapaRectangle(capa.c_str(), nullptr, &e, 0), Geos(e)) << Text(e) << " " << Caixes();
    }
}

TEST_F(RelacioTessim, OnlyTheRectangleCanBeReadAsThePolygon)
{
    const ENVOLUPANT e{2, 4, 2, 4};
    EXPECT_EQ(RelacioCapaRectangle(capa.c_str(), nullptr, &e, 1), 9);
}

// A rectangle reduced to a point is on the boundary within the precision times the square root of two.
TEST_F(RelacioTessim, APointNearTheBoundaryIsOnIt)
{
    const ENVOLUPANT prop{10 + 1.2e-5, 10 + 1.2e-5, 5, 5}, lluny{10 + 1e-3, 10 + 1e-3, 5, 5};
    EXPECT_EQ(RelacioCapaRectangle(capa.c_str(), nullptr, &prop, 0), 2) << Caixes();
    EXPECT_EQ(RelacioCapaRectangle(capa.c_str(), nullptr, &lluny, 0), 1) << Caixes();
}

TEST_F(RelacioTessim, AMissingLayerIsAFailure)
{
    const ENVOLUPANT e{2, 4, 2, 4};
    std::filesystem::remove(dir + "/quadrats.arc");
    EXPECT_EQ(RelacioCapaRectangle(capa.c_str(), nullptr, &e, 0), 9);
}

// Polygons: crossing or apart agree with GEOS; one inside a polygon needs the chosen polygon's holes, which
// without a selection is a failure.
TEST_F(RelacioTessim, PolygonsAgreeWithGeosOrFailInside)
{
    const std::vector<std::vector<PUNT_2D>> casos = {
        {{5, 5}, {15, 3}, {12, 8}, {5, 5}},        // across the shared side
        {{-3, 5}, {3, 4}, {3, 6}, {-3, 5}},        // across the outline
        {{30, 0}, {40, 0}, {35, 5}, {30, 0}},      // beside
        {{-1, 12}, {21, 12}, {10, 20}, {-1, 12}},  // above
    };
    const geotest::Geos g;
    std::vector<GEOSGeometry *> vores;
    for (const auto &a : kArcs) vores.push_back(g.Linia(a.data(), uint32_t(a.size())));
    GEOSGeometry *b = GEOSGeom_createCollection_r(g.h(), GEOS_MULTILINESTRING, vores.data(), 3);
    const PUNT_2D capa_anell[5] = {{0, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}};
    const uint32_t cinc = 5;
    GEOSGeometry *u = g.Poligon(capa_anell, &cinc, 1);
    for (const auto &p : casos) {
        GEOSGeometry *vora = g.Linia(p.data(), uint32_t(p.size()));
        const int esperat = GEOSIntersects_r(g.h(), vora, b) ? 2 : GEOSIntersects_r(g.h(), vora, u) ? 1 : 0;
        g.Allibera(vora);
        tvtest::User().boxes.clear();
        EXPECT_EQ(RelacioCapaPoligon(capa.c_str(), nullptr, p.data(), uint32_t(p.size()), 0), esperat)
            << p[0].x << " " << p[0].y << " " << Caixes();
    }
    g.Allibera(u);
    g.Allibera(b);
    const std::vector<PUNT_2D> dins = {{2, 2}, {4, 2}, {3, 4}, {2, 2}};
    EXPECT_EQ(RelacioCapaPoligon(capa.c_str(), nullptr, dins.data(), uint32_t(dins.size()), 0), 9);
}

// ---- Chosen polygons: a square with a hole that an island fills, and a square beside it ----

namespace {

// The answer GEOS gives for the shape (a closed ring) against the chosen polygon: 2 when the boundaries meet,
// 1 when the shape lies within the polygon, 3 (rectangles only) when the polygon lies within the shape, else 0.
int GeosTriat(const std::vector<PUNT_2D> &anell, char nom, bool rectangle)
{
    const geotest::Geos g;
    GEOSGeometry *p = triatstest::GeosPoligonTriat(g, nom);
    const uint32_t n = uint32_t(anell.size());
    GEOSGeometry *forma = g.Poligon(anell.data(), &n, 1);
    GEOSGeometry *vp = GEOSBoundary_r(g.h(), p), *vf = GEOSBoundary_r(g.h(), forma);
    int r;
    if (GEOSIntersects_r(g.h(), vp, vf)) r = 2;
    else if (GEOSRelatePattern_r(g.h(), forma, p, "T*F**F***")) r = 1;
    else if (rectangle && GEOSRelatePattern_r(g.h(), p, forma, "T*F**F***")) r = 3;
    else r = 0;
    for (GEOSGeometry *x : {p, forma, vp, vf}) g.Allibera(x);
    return r;
}

std::vector<PUNT_2D> AnellRectangle(const ENVOLUPANT &e)
{
    return {{e.MinX, e.MinY}, {e.MaxX, e.MinY}, {e.MaxX, e.MaxY}, {e.MinX, e.MaxY}, {e.MinX, e.MinY}};
}

class RelacioTriada : public triatstest::CapaTriada {
  protected:
    RelacioTriada() : CapaTriada("tessim_relacio_triada") {}
    void SetUp() override
    {
        CapaTriada::SetUp();
        FesCapaTriada();
    }
    std::string Pol() const { return capa_triada + ".pol"; }
};

struct CasTriat {
    char poligon;
    std::vector<PUNT_2D> anell;
    const char *que;
};

} // namespace

// Polygons against one chosen polygon: inside, outside, in the hole, across the hole's edge, around the
// hole, touching the hole's edge, across the outline and beside; each answer is GEOS's.
TEST_F(RelacioTriada, PolygonsAgainstAChosenPolygonAgreeWithGeos)
{
    const std::vector<CasTriat> casos = {
        {'A', {{1, 1}, {2, 1}, {1.5, 2}, {1, 1}}, "inside A"},
        {'A', {{4, 4}, {6, 4}, {5, 6}, {4, 4}}, "in A's hole"},
        {'A', {{2, 5}, {5, 5.5}, {2, 6}, {2, 5}}, "across the hole's edge"},
        {'A', {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}}, "around the hole, inside A"},
        {'A', {{1, 4}, {3, 5}, {1, 6}, {1, 4}}, "touching the hole's edge"},
        {'A', {{-2, 5}, {2, 5}, {-2, 6}, {-2, 5}}, "across A's outline"},
        {'A', {{12, 2}, {14, 2}, {13, 4}, {12, 2}}, "inside C, which is not chosen"},
        {'A', {{30, 0}, {40, 0}, {35, 5}, {30, 0}}, "beside"},
        {'B', {{4, 4}, {6, 4}, {5, 6}, {4, 4}}, "inside the island"},
        {'B', {{1, 1}, {2, 1}, {1.5, 2}, {1, 1}}, "inside A, seen from the island"},
        {'B', {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}}, "around the island"},
        {'C', {{12, 2}, {14, 2}, {13, 4}, {12, 2}}, "inside C"},
        {'C', {{8, 2}, {12, 2}, {10, 4}, {8, 2}}, "across the side A and C share"},
    };
    for (const CasTriat &k : casos) {
        tvtest::User().boxes.clear();
        const int esperat = GeosTriat(k.anell, k.poligon, false);
        EXPECT_EQ(RelacioCapaPoligon(Pol().c_str(), Tria(k.poligon), k.anell.data(), uint32_t(k.anell.size()), 0),
                  esperat)
            << k.que << " " << Caixes();
    }
}

// Rectangles against one chosen polygon, answered from its rings alone.
TEST_F(RelacioTriada, RectanglesAgainstAChosenPolygonAgreeWithGeos)
{
    const struct {
        char poligon;
        ENVOLUPANT e;
        const char *que;
    } casos[] = {
        {'A', {1, 2, 1, 2}, "inside A"},
        {'A', {4, 6, 4, 6}, "in A's hole"},
        {'A', {2, 5, 4, 6}, "across the hole's edge"},
        {'A', {1, 3, 4, 6}, "touching the hole's edge along a side"},
        {'A', {1, 9, 1, 9}, "around the hole, inside A"},
        {'A', {-5, 25, -5, 15}, "around everything"},
        {'A', {12, 14, 2, 4}, "inside C, which is not chosen"},
        {'A', {8, 12, 2, 4}, "across the side A and C share"},
        {'A', {30, 40, 0, 5}, "beside"},
        {'B', {4, 6, 4, 6}, "inside the island"},
        {'B', {2, 8, 2, 8}, "around the island"},
        {'C', {12, 14, 2, 4}, "inside C"},
        {'C', {-5, 9, -5, 15}, "around A, beside C"},
    };
    for (const auto &k : casos) {
        tvtest::User().boxes.clear();
        EXPECT_EQ(RelacioCapaRectangle(Pol().c_str(), Tria(k.poligon), &k.e, 0), GeosTriat(AnellRectangle(k.e), k.poligon, true))
            << k.que << " " << Caixes();
    }
    // A rectangle reduced to a point: in the hole it is outside A, in the island inside B.
    const ENVOLUPANT punt{5, 5, 5, 5};
    EXPECT_EQ(RelacioCapaRectangle(Pol().c_str(), Tria('A'), &punt, 0), 0) << Caixes();
    EXPECT_EQ(RelacioCapaRectangle(Pol().c_str(), Tria('B'), &punt, 0), 1) << Caixes();
}

// A selection that chooses only the outer polygon (polygon 0) of a built layer, or nothing, gives no clip
// region: failure after message 7053, which names the table.
TEST_F(RelacioTriada, ASelectionOfTheOuterPolygonOnlyFails)
{
    const ENVOLUPANT e{1, 2, 1, 2};
    for (uint32_t poligon : {0u, 99u}) {
        tvtest::User().boxes.clear();
        EXPECT_EQ(RelacioCapaRectangle(Pol().c_str(), Tria(poligon), &e, 0), 9);
        EXPECT_NE(Caixes().find("Cannot generate any clip frame from the file"), std::string::npos) << Caixes();
        EXPECT_NE(Caixes().find("triadaP."), std::string::npos) << Caixes();
    }
}

// Without a selection every polygon counts: the island fills A's hole, so a rectangle around it inside A lies
// within the layer's polygons, as GEOS finds for their union.
TEST_F(RelacioTriada, RectanglesAgainstAllPolygonsAgreeWithGeos)
{
    const geotest::Geos g;
    std::vector<GEOSGeometry *> p = {triatstest::GeosPoligonTriat(g, 'A'), triatstest::GeosPoligonTriat(g, 'B'),
                                     triatstest::GeosPoligonTriat(g, 'C')};
    GEOSGeometry *m = GEOSGeom_createCollection_r(g.h(), GEOS_MULTIPOLYGON, p.data(), 3);
    GEOSGeometry *u = GEOSUnaryUnion_r(g.h(), m);
    const ENVOLUPANT casos[] = {{1, 9, 1, 9}, {4, 6, 4, 6}, {2, 5, 4, 6}, {1, 15, 1, 9}, {-5, 25, -5, 15}, {30, 40, 0, 5}};
    for (const ENVOLUPANT &e : casos) {
        const std::vector<PUNT_2D> a = AnellRectangle(e);
        const uint32_t cinc = 5;
        GEOSGeometry *rect = g.Poligon(a.data(), &cinc, 1);
        GEOSGeometry *vr = GEOSBoundary_r(g.h(), rect);
        // The boundaries of every polygon, the shared sides and the island's too.
        bool toca = false;
        for (char nom : {'A', 'B', 'C'}) {
            GEOSGeometry *pn = triatstest::GeosPoligonTriat(g, nom), *vp = GEOSBoundary_r(g.h(), pn);
            toca = toca || GEOSIntersects_r(g.h(), vp, vr);
            g.Allibera(vp);
            g.Allibera(pn);
        }
        const int esperat = toca ? 2
                            : GEOSRelatePattern_r(g.h(), rect, u, "T*F**F***") ? 1
                            : GEOSRelatePattern_r(g.h(), u, rect, "T*F**F***") ? 3
                                                                                 : 0;
        g.Allibera(vr);
        g.Allibera(rect);
        tvtest::User().boxes.clear();
        EXPECT_EQ(RelacioCapaRectangle(Pol().c_str(), nullptr, &e, 0), esperat) << Text(e) << " " << Caixes();
    }
    g.Allibera(u);
    g.Allibera(m);
}
