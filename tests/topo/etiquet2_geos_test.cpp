// Label points of rings with holes, checked by GEOS: every label lies inside its outer ring and outside its
// holes, away from the boundary; the literal cases are worked by hand.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "testenv.h"
#include "topo/etiquet2.h"

namespace {

using AnellEtiq = std::vector<PUNT_2D>;

AnellEtiq RectangleEtiq(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

// A regular polygon approximating a circle, closed.
AnellEtiq CercleEtiq(double cx, double cy, double r, int n)
{
    AnellEtiq a;
    for (int i = 0; i <= n; i++) {
        const double t = -2 * M_PI * (i % n) / n;
        a.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return a;
}

class EtiquetesGeos : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        h = GEOS_init_r();
        ASSERT_NE(h, nullptr) << "GEOS is missing";
    }
    void TearDown() override
    {
        free(talls);
        AlliberaTallsEtiquetes();
        GEOS_finish_r(h);
    }
    // The label of the group (outer ring first), by the given rule.
    int Etiqueta(const std::vector<AnellEtiq> &anells, PUNT_2D *p, int regla = REGLA_ETIQUETA_AMPLE,
                 float tol = 1e-5f)
    {
        vertexs.clear();
        n.clear();
        for (const AnellEtiq &a : anells) {
            vertexs.insert(vertexs.end(), a.begin(), a.end());
            n.push_back(uint32_t(a.size()));
        }
        double baix = 1e300, alt = -1e300;
        for (const PUNT_2D &q : anells[0]) {
            baix = std::min(baix, q.y);
            alt = std::max(alt, q.y);
        }
        uint32_t nt = 0;
        return TrobaPuntInterior(p, vertexs.data(), n.data(), uint32_t(n.size()), baix, alt, &talls, &nt, tol,
                                 float(0.001 * double(tol)), 1, regla, ETIQUETA_SALTA_SENSE_TALLS);
    }
    GEOSGeometry *Anell(const AnellEtiq &a)
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(a.size()), 2);
        for (size_t i = 0; i < a.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), a[i].x, a[i].y);
        return GEOSGeom_createLinearRing_r(h, s);
    }
    // GEOS's answer: the polygon contains the point, and how far the point is from its boundary.
    bool Conte(const std::vector<AnellEtiq> &anells, const PUNT_2D &p, double *distancia)
    {
        std::vector<GEOSGeometry *> forats;
        for (size_t i = 1; i < anells.size(); i++) forats.push_back(Anell(anells[i]));
        GEOSGeometry *pol = GEOSGeom_createPolygon_r(h, Anell(anells[0]), forats.data(), unsigned(forats.size()));
        GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(h, p.x, p.y);
        const bool dins = GEOSContains_r(h, pol, pt) == 1;
        GEOSGeometry *vora = GEOSBoundary_r(h, pol);
        GEOSDistance_r(h, vora, pt, distancia);
        GEOSGeom_destroy_r(h, vora);
        GEOSGeom_destroy_r(h, pt);
        GEOSGeom_destroy_r(h, pol);
        return dins;
    }
    void ComprovaDins(const std::vector<AnellEtiq> &anells, const char *nom)
    {
        PUNT_2D p{};
        ASSERT_EQ(Etiqueta(anells, &p), 0) << nom;
        double d = 0;
        EXPECT_TRUE(Conte(anells, p, &d)) << nom << " at " << p.x << "," << p.y;
        EXPECT_GE(d, 1e-8) << nom;
    }
    GEOSContextHandle_t h = nullptr;
    double *talls = nullptr;
    std::vector<PUNT_2D> vertexs;
    std::vector<uint32_t> n;
};

TEST_F(EtiquetesGeos, HandWorkedPlacements)
{
    struct Cas {
        const char *nom;
        std::vector<AnellEtiq> anells;
        int regla;
        PUNT_2D esperat;
    };
    const double tol = 1e-5, petita = float(0.001 * double(1e-5f));
    // A vertex at the middle height (y = 5 of 0..10) moves the line up by max(small, 0.001 x 10) / 2.
    const AnellEtiq amb_vertex = {{0, 0}, {0, 10}, {10, 10}, {10, 5}, {10, 0}, {0, 0}};
    const Cas casos[] = {
        {"square: its centre", {RectangleEtiq(0, 0, 10, 10)}, REGLA_ETIQUETA_AMPLE, {5, 5}},
        // Two side intervals of 0..3 and 7..10: equal widths, the left one.
        {"square with a centred hole", {RectangleEtiq(0, 0, 10, 10), RectangleEtiq(3, 3, 7, 7)}, REGLA_ETIQUETA_AMPLE, {1.5, 5}},
        // The right interval 6..10 is wider than the left 0..3.
        {"hole off centre", {RectangleEtiq(0, 0, 10, 10), RectangleEtiq(3, 3, 6, 7)}, REGLA_ETIQUETA_AMPLE, {8, 5}},
        {"first interval at the tolerance", {RectangleEtiq(0, 0, 10, 10), RectangleEtiq(3, 3, 6, 7)}, REGLA_ETIQUETA_PRIMER, {tol, 5}},
        {"last interval at the tolerance", {RectangleEtiq(0, 0, 10, 10), RectangleEtiq(3, 3, 6, 7)}, REGLA_ETIQUETA_DARRER, {10 - tol, 5}},
        {"vertex at the middle", {amb_vertex}, REGLA_ETIQUETA_AMPLE, {5, 5 + std::max(petita, 0.01) / 2}},
    };
    for (const Cas &c : casos) {
        PUNT_2D p{};
        ASSERT_EQ(Etiqueta(c.anells, &p, c.regla), 0) << c.nom;
        EXPECT_NEAR(p.x, c.esperat.x, 1e-9) << c.nom;
        EXPECT_NEAR(p.y, c.esperat.y, 1e-9) << c.nom;
    }
}

TEST_F(EtiquetesGeos, UShapeWithScanLineAlongItsBase)
{
    // The middle height runs along the inner base of the U (y = 5): both neighbours of the run lie above,
    // the boundary only touches the line there, and the inside interval 0..10 is interrupted at 3..7.
    const AnellEtiq u = {{0, 0}, {0, 10}, {3, 10}, {3, 5}, {7, 5}, {7, 10}, {10, 10}, {10, 0}, {0, 0}};
    double *llista = nullptr;
    uint32_t nt = 0;
    const uint32_t nv = uint32_t(u.size());
    ASSERT_NE(CalculaTallsLinia(&llista, &nt, 5, u.data(), &nv, 1), nullptr);
    ASSERT_EQ(nt, 4u);
    EXPECT_EQ(llista[0], 0);
    EXPECT_EQ(llista[1], 3);
    EXPECT_EQ(llista[2], 7);
    EXPECT_EQ(llista[3], 10);
    // A run whose neighbours lie on both sides is one crossing: a step.
    const AnellEtiq escala = {{0, 0}, {0, 10}, {5, 10}, {5, 5}, {10, 5}, {10, 0}, {0, 0}};
    const uint32_t ne = uint32_t(escala.size());
    ASSERT_NE(CalculaTallsLinia(&llista, &nt, 5, escala.data(), &ne, 1), nullptr);
    ASSERT_EQ(nt, 2u);
    EXPECT_EQ(llista[0], 0);
    EXPECT_EQ(llista[1], 5);
    free(llista);
    ComprovaDins({u}, "U");
}

TEST_F(EtiquetesGeos, HardShapesAreLabelledInside)
{
    const struct {
        const char *nom;
        std::vector<AnellEtiq> anells;
    } casos[] = {
        // C-shaped: the centroid falls in the opening.
        {"C", {{{0, 0}, {0, 10}, {10, 10}, {10, 8}, {2, 8}, {2, 2}, {10, 2}, {10, 0}, {0, 0}}}},
        // Ring-shaped: the centroid falls in the hole.
        {"annulus", {CercleEtiq(0, 0, 10, 64), CercleEtiq(0, 0, 9, 64)}},
        // Very thin, slanted.
        {"thin", {{{0, 0}, {0, 1e-3}, {1000, 1000.001}, {1000, 1000}, {0, 0}}}},
        // Island hole cutting every middle line but for a thin rim.
        {"rim", {RectangleEtiq(0, 0, 10, 10), RectangleEtiq(0.001, 0.001, 9.999, 9.999)}},
        // A comb whose teeth start at the middle height.
        {"comb", {{{0, 0}, {0, 10}, {1, 10}, {1, 5}, {2, 5}, {2, 10}, {3, 10}, {3, 5}, {4, 5}, {4, 10}, {5, 10}, {5, 0}, {0, 0}}}},
    };
    for (const auto &c : casos) ComprovaDins(c.anells, c.nom);
}

TEST_F(EtiquetesGeos, RandomStarPolygonsAgreeWithGeos)
{
    std::mt19937 gen(85);
    std::uniform_real_distribution<double> radi(0.5, 10);
    for (int k = 0; k < 200; k++) {
        const int nv = 5 + k % 40;
        AnellEtiq a;
        for (int i = 0; i <= nv; i++) {
            const double t = -2 * M_PI * (i % nv) / nv;
            const double r = i == nv ? 0 : radi(gen);
            a.push_back({r * std::cos(t), r * std::sin(t)});
        }
        a.back() = a.front();
        ComprovaDins({a}, ("star " + std::to_string(k)).c_str());
    }
}

TEST_F(EtiquetesGeos, GroupWithoutCrossingsIsSkippedOrReported)
{
    // A flat ring leaves no room for a scan line: reported as a point too close to the boundary.
    const AnellEtiq plana = {{0, 0}, {10, 0}, {20, 0}, {0, 0}};
    PUNT_2D p{};
    EXPECT_EQ(Etiqueta({plana}, &p), 1);
    ASSERT_FALSE(tvtest::User().boxes.empty());
    EXPECT_NE(tvtest::User().boxes[0].text.find("very close to the boundary of polygon 1"), std::string::npos);
    // A range of heights that misses the ring meets nothing: skipped with the option, reported without it.
    tvtest::ResetUser();
    const AnellEtiq quadrat = RectangleEtiq(0, 0, 10, 10);
    vertexs = quadrat;
    n = {uint32_t(quadrat.size())};
    uint32_t nt = 0;
    EXPECT_EQ(TrobaPuntInterior(&p, vertexs.data(), n.data(), 1, 20, 30, &talls, &nt, 1e-5f, 1e-8f, 4,
                                REGLA_ETIQUETA_AMPLE, ETIQUETA_SALTA_SENSE_TALLS), 2);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(TrobaPuntInterior(&p, vertexs.data(), n.data(), 1, 20, 30, &talls, &nt, 1e-5f, 1e-8f, 4,
                                REGLA_ETIQUETA_AMPLE, 0), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("etiquet2"), std::string::npos);
}

} // namespace
