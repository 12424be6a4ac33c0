// The pairwise crossing search against GEOS's noder (GEOSNode of the same lines): random and adversarial line
// sets (X and T crossings, overlaps, a line crossing itself, shallow crossings, near-parallel lines, all also
// moved to coordinates of 1e7) must give the same segments, as undirected sets, within the tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../geometry/peer_geos.h"
#include "ajuts_tessim.h"
#include "segments_nodats.h"
#include "testenv.h"
#include "geometry/TopDBF_geom.h"
#include "topo/tessimf.h"

namespace {

using Linia = nodattest::Linia;
using Segment = nodattest::Segment;

std::vector<Segment> NodaParelles(const std::vector<Linia> &linies, float precisio, CONTEXT_TESSIM *sortida = nullptr)
{
    CONTEXT_TESSIM c{};
    c.Opcions = TESSIM_ARCS | TESSIM_PARELLES;
    c.Tolerancies.Precisio = precisio;
    EXPECT_EQ(InicialitzaMagatzemEnvBlocs(&c.EnvBlocs, 10), 0);
    EXPECT_EQ(InicialitzaLlistaPuntsOrdenada(&c.Punts), 0);
    for (const Linia &l : linies) {
        tessimtest::Fila f;
        f.v = l;
        tessimtest::AfegeixFila(c, f);
    }
    uint8_t canvi = 0;
    EXPECT_EQ(CalculaInterseccionsParelles(&c, &canvi), 0);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
    std::vector<Segment> s;
    for (uint32_t r = 0; r < c.NArcs; r++) {
        const PUNT_2D *v = VertexsArc(&c, &c.Arc[r]);
        for (uint32_t k = 0; k + 1 < c.Arc[r].NVertexs; k++) s.push_back({v[k], v[k + 1]});
    }
    if (sortida) *sortida = c;
    else AlliberaContextTessim(&c);
    return s;
}

std::string Compara(const std::vector<Linia> &linies, float precisio)
{
    const double tol = 4.0 * precisio;
    const std::vector<Segment> g = nodattest::Normalitza(nodattest::NodaGeos(linies), tol),
                                    p = nodattest::Normalitza(NodaParelles(linies, precisio), tol);
    return nodattest::Falten(g, p, tol, "pairwise") + nodattest::Falten(p, g, tol, "GEOS");
}

std::vector<Linia> Mou(std::vector<Linia> l, double d)
{
    for (Linia &x : l)
        for (PUNT_2D &p : x) p = {p.x + d, p.y + d};
    return l;
}

} // namespace

TEST(ParellesGeos, AdversarialLineSetsNodeLikeGeos)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const std::vector<std::vector<Linia>> casos = {
        {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}},                                   // X
        {{{0, 0}, {10, 0}}, {{5, 0}, {5, 5}}},                                      // T at an end
        {{{0, 0}, {10, 0}}, {{5, 5}, {5, 0}, {6, -5}}},                            // T at an interior vertex
        {{{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}},                                     // overlap
        {{{0, 0}, {4, 0}, {8, 0}, {12, 0}}, {{2, 0}, {6, 0}, {10, 0}, {10, 5}}},   // overlap over several vertices
        {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}},                                     // crossing itself
        {{{0, 0}, {10, 0}}, {{0, 0.001}, {10, -0.001}}},                            // shallow crossing
        {{{0, 0}, {10, 0}}, {{0, 0.01}, {10, 0.012}}, {{5, -1}, {5, 1}}},           // near-parallel, crossed
        {{{0, 0}, {5, 5}, {10, 0}}, {{0, 5}, {5, 5}, {10, 5}}, {{5, 5}, {5, 10}}},  // many rows at one vertex
        {{{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}}, {{-1, 1}, {4, 1}}},              // a ring crossed twice
    };
    for (size_t i = 0; i < casos.size(); i++)
        for (double d : {0.0, 1e7}) EXPECT_EQ(Compara(Mou(casos[i], d), 1e-5f), "") << "case " << i << " at " << d;
}

TEST(ParellesGeos, RandomLineSetsNodeLikeGeos)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    for (uint64_t llavor = 1; llavor <= 12; llavor++) {
        std::mt19937_64 g(llavor);
        std::uniform_real_distribution<double> u(0, 100);
        std::uniform_int_distribution<int> nv(2, 6);
        std::vector<Linia> l;
        for (int i = 0; i < 25; i++) {
            Linia x;
            const int n = nv(g);
            for (int k = 0; k < n; k++) x.push_back({u(g), u(g)});
            l.push_back(x);
        }
        for (double d : {0.0, 1e7}) EXPECT_EQ(Compara(Mou(l, d), 1e-5f), "") << "seed " << llavor << " at " << d;
    }
}

// The documented X: four rows meeting at the crossing, which is a point of the list, and the change noted.
TEST(ParellesGeos, CrossingMakesFourRowsAtOneNode)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    CONTEXT_TESSIM c{};
    NodaParelles({{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}}, 1e-5f, &c);
    ASSERT_EQ(c.NArcs, 4u);
    int al_node = 0;
    for (uint32_t r = 0; r < 4; r++) {
        const PUNT_2D *v = VertexsArc(&c, &c.Arc[r]);
        for (uint32_t k : {0u, c.Arc[r].NVertexs - 1})
            if (v[k].x == 5 && v[k].y == 5) al_node++;
    }
    EXPECT_EQ(al_node, 4);
    AlliberaContextTessim(&c);
}

// A crossing with a vertical segment far from the origin lies where GEOS puts it (an intercept taken at the
// origin lost the digits that both coordinates share).
TEST(ParellesGeos, CrossingWithAVerticalSegmentFarFromTheOrigin)
{
    geotest::Geos g;
    for (double d : {0.0, 1e7, 3e8}) {
        const PUNT_2D p[4] = {{d, d + 0.01}, {d + 10, d + 0.012}, {d + 5, d - 1}, {d + 5, d + 1}};
        EstableixToleranciesTopologia(1e-5, 1e-5);
        PUNT_2D x{};
        ASSERT_EQ(InterseccioSegments(&p[0], &p[1], &p[2], &p[3], &x), 1) << d;
        GEOSGeometry *a = g.Linia(p, 2), *b = g.Linia(p + 2, 2);
        GEOSGeometry *i = GEOSIntersection_r(g.h(), a, b);
        double gx = 0, gy = 0;
        ASSERT_EQ(GEOSGeomGetX_r(g.h(), i, &gx), 1);
        ASSERT_EQ(GEOSGeomGetY_r(g.h(), i, &gy), 1);
        EXPECT_NEAR(x.x, gx, 1e-6) << d;
        EXPECT_NEAR(x.y, gy, 1e-6) << d;
        g.Allibera(i);
        g.Allibera(a);
        g.Allibera(b);
    }
}

// A line whose last segment is shorter than the tolerance, near a line that it never meets: the short stretch
// closes onto the vertex before it, and neither line is lost nor joined to the other.
TEST(ParellesGeos, ShortLastSegmentNearAnotherLineKeepsBothLines)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const std::vector<Linia> l = {{{0.0004, 3.9996}, {15, 3}, {15.0004, 2.9996}}, {{15.0004, 9.9996}, {15, 11}}};
    EXPECT_EQ(Compara(l, 1e-3f), "");
}

// Pairs of lines on one line, every pair overlapping all the others: the pieces are GEOS's, one row each
// (the search used to keep a row for every line that shares a piece, about 4n^2 rows). Also with one line of
// each pair drawn backwards, with vertices inside the lines (the shared stretches then start and end between
// a row's vertices), and pairs that overlap only each other, end to end along the line.
TEST(ParellesGeos, CollinearOverlapsLeaveOneRowPerPiece)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    enum Forma { TOTS_AMB_TOTS, UN_INVERTIT, AMB_VERTEXS, EN_CADENA };
    for (Forma forma : {TOTS_AMB_TOTS, UN_INVERTIT, AMB_VERTEXS, EN_CADENA})
        for (int n : {3, 10, 40}) {
            std::vector<Linia> l;
            for (int i = 0; i < n; i++) {
                const double a = i, b = i + 0.5;
                if (forma == EN_CADENA) {
                    l.push_back({{3.0 * i, 0}, {3.0 * i + 2, 0}});
                    l.push_back({{3.0 * i + 1, 0}, {3.0 * i + 3, 0}});
                } else if (forma == AMB_VERTEXS) {
                    Linia x, y;
                    for (int v = 0; v <= 4; v++) {
                        x.push_back({a + v * n / 4.0, 0});
                        y.push_back({b + v * n / 4.0, 0});
                    }
                    l.push_back(x);
                    l.push_back(y);
                } else {
                    l.push_back(forma == UN_INVERTIT ? Linia{{a + n, 0}, {a, 0}} : Linia{{a, 0}, {a + n, 0}});
                    l.push_back({{b, 0}, {b + n, 0}});
                }
            }
            const std::vector<Segment> g = nodattest::NodaGeos(l);
            CONTEXT_TESSIM c{};
            const std::vector<Segment> p = NodaParelles(l, 1e-5f, &c);
            EXPECT_EQ(c.NArcs, g.size()) << "shape " << forma << ", " << n << " pairs";
            EXPECT_EQ(p.size(), g.size()) << "shape " << forma << ", " << n << " pairs";
            EXPECT_EQ(Compara(l, 1e-5f), "") << "shape " << forma << ", " << n << " pairs";
            AlliberaContextTessim(&c);
        }
}
