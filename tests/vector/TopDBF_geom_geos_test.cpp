// The tolerant plane geometry of topology against GEOS on the same random inputs: segment crossings
// (GEOS's segment intersection and orientation index), distances from points to segments, points on
// segments, and whether a line crosses itself (GEOS's simplicity test).
#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/TopDBF_geom.h"

namespace {

// Checks the tolerant geometry against GEOS on pseudo-random input with fixed seeds, so a failing
// round number can be repeated. Each test owns one GEOS context, through which its geometries are
// made and destroyed. The two sides agree only where tolerance plays no part, so the radii are
// kept tiny or the borderline inputs are skipped. The tolerances are state shared by the library's
// functions and have to be set before the calls that depend on them.
class GeosTopo {
public:
    GeosTopo() : h(GEOS_init_r()) {}
    ~GeosTopo() { GEOS_finish_r(h); }
    // The destructor finishes the handle, so a copy would finish it a second time.
    GeosTopo(const GeosTopo &) = delete;
    GeosTopo &operator=(const GeosTopo &) = delete;
    // The line takes over the coordinate sequence, so only the returned geometry has to be
    // destroyed, by the caller and with the same context.
    GEOSGeometry *Linia(const PUNT_2D *p, uint32_t n) const
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, n, 2);
        for (uint32_t i = 0; i < n; i++) GEOSCoordSeq_setXY_r(h, s, i, p[i].x, p[i].y);
        return GEOSGeom_createLineString_r(h, s);
    }
    GEOSContextHandle_t h;
};

// Braces evaluate from left to right, so X is drawn before Y and the sequence of points is fixed
// by the seed.
PUNT_2D PuntAtzar(std::mt19937_64 &g)
{
    std::uniform_real_distribution<double> d(-100, 100);
    return {d(g), d(g)};
}

} // namespace

TEST(GeometriaTolerantGeos, CrossingsAgreeWithGeos)
{
    GeosTopo geos;
    ASSERT_NE(geos.h, nullptr) << "GEOS";
    std::mt19937_64 g(40121);
    EstableixToleranciesTopologia(1e-7, 1e-7);
    int creuaments = 0;
    for (int k = 0; k < 4000; k++) {
        PUNT_2D p[4] = {PuntAtzar(g), PuntAtzar(g), PuntAtzar(g), PuntAtzar(g)};
        double cx = 0, cy = 0;
        // GEOS answers 1 for a crossing, -1 for none and 0 for an error.
        int r = GEOSSegmentIntersection_r(geos.h, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y,
                                          &cx, &cy);
        ASSERT_NE(r, 0) << "GEOS";
        int o1 = GEOSOrientationIndex_r(geos.h, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        int o2 = GEOSOrientationIndex_r(geos.h, p[0].x, p[0].y, p[1].x, p[1].y, p[3].x, p[3].y);
        int o3 = GEOSOrientationIndex_r(geos.h, p[2].x, p[2].y, p[3].x, p[3].y, p[0].x, p[0].y);
        int o4 = GEOSOrientationIndex_r(geos.h, p[2].x, p[2].y, p[3].x, p[3].y, p[1].x, p[1].y);
        // The segments cross properly when the ends of each lie on opposite sides of the other,
        // which makes both products negative; a zero would mean an end on the other's line. This
        // confirms GEOS's own answer before ours is compared with it.
        bool propi = o1 * o2 < 0 && o3 * o4 < 0;
        EXPECT_EQ(propi, r == 1) << k;
        PUNT_2D x{};
        int nostre = InterseccioSegments(&p[0], &p[1], &p[2], &p[3], &x);
        EXPECT_EQ(nostre, r == 1 ? 1 : 0) << k;
        if (nostre && r == 1) {
            creuaments++;
            // The margin is absolute near zero and relative for large values: at 99 it is 1e-7.
            EXPECT_NEAR(x.x, cx, 1e-9 * (1 + std::fabs(cx))) << k;
            EXPECT_NEAR(x.y, cy, 1e-9 * (1 + std::fabs(cy))) << k;
        }
        // Either order of the segments and of their ends gives the same answer.
        EXPECT_EQ(InterseccioSegments(&p[3], &p[2], &p[1], &p[0], nullptr), nostre) << k;
    }
    // Without any crossing the comparison of positions above would have passed without being
    // tried.
    EXPECT_GT(creuaments, 0);
}

TEST(GeometriaTolerantGeos, DistancesAndPointsOnSegmentsAgreeWithGeos)
{
    GeosTopo geos;
    ASSERT_NE(geos.h, nullptr) << "GEOS";
    std::mt19937_64 g(40122);
    // The fraction keeps the foot away from the ends, and the offset reaches twice the radius of
    // 0.25, so points fall on both sides of it.
    std::uniform_real_distribution<double> fraccio(0.05, 0.95), marge(-0.5, 0.5);
    for (int k = 0; k < 3000; k++) {
        PUNT_2D s[2] = {PuntAtzar(g), PuntAtzar(g)}, p = PuntAtzar(g);
        GEOSGeometry *linia = geos.Linia(s, 2);
        GEOSGeometry *punt = GEOSGeom_createPointFromXY_r(geos.h, p.x, p.y);
        double d = -1;
        ASSERT_EQ(GEOSDistance_r(geos.h, linia, punt, &d), 1) << "GEOS";
        // Set again in every round, because the second half of the round leaves the radius at
        // 0.25.
        EstableixToleranciesTopologia(1e-9, 1e-9);
        EXPECT_NEAR(DistanciaQuadratPuntSegment(&p, &s[0], &s[1], nullptr, nullptr), d * d, 1e-9 * (1 + d * d)) << k;
        GEOSGeom_destroy_r(geos.h, punt);

        // A point beside the segment's interior, nearer or farther than the radius.
        double f = fraccio(g), dx = s[1].x - s[0].x, dy = s[1].y - s[0].y, l = std::hypot(dx, dy);
        double desviacio = marge(g);
        // (-dy, dx) / l is the unit normal, so q lies |desviacio| away from the point at fraction
        // f. On a segment from (0, 0) to (10, 0) that is (10f, desviacio).
        PUNT_2D q{s[0].x + f * dx - dy / l * desviacio, s[0].y + f * dy + dx / l * desviacio};
        punt = GEOSGeom_createPointFromXY_r(geos.h, q.x, q.y);
        ASSERT_EQ(GEOSDistance_r(geos.h, linia, punt, &d), 1) << "GEOS";
        const double radi = 0.25;
        EstableixToleranciesTopologia(radi, 1e-9);
        // Distances within 1e-9 of the radius are skipped because rounding would decide them. With
        // l above 10 the foot is over 0.5 from either end, outside the end's radius, and nearly
        // flat or upright segments are left out because they have rules of their own.
        if (std::fabs(d - radi) > 1e-9 && l > 10 && std::fabs(dx) > 1e-6 && std::fabs(dy) > 1e-6) {
            PUNT_2D peu{};
            EXPECT_EQ(PuntSobreSegment(&q, &s[0], &s[1], &peu), d < radi ? 1 : 0) << k;
            if (d < radi) {
                // The foot is GEOS's nearest point of the segment.
                GEOSCoordSequence *c = GEOSNearestPoints_r(geos.h, linia, punt);
                ASSERT_NE(c, nullptr) << "GEOS";
                double nx = 0, ny = 0;
                GEOSCoordSeq_getXY_r(geos.h, c, 0, &nx, &ny);
                EXPECT_NEAR(peu.x, nx, 1e-9 * (1 + std::fabs(nx))) << k;
                EXPECT_NEAR(peu.y, ny, 1e-9 * (1 + std::fabs(ny))) << k;
                GEOSCoordSeq_destroy_r(geos.h, c);
            }
        }
        GEOSGeom_destroy_r(geos.h, punt);
        GEOSGeom_destroy_r(geos.h, linia);
    }
}

TEST(GeometriaTolerantGeos, SelfCrossingAgreesWithGeosSimplicity)
{
    GeosTopo geos;
    ASSERT_NE(geos.h, nullptr) << "GEOS";
    std::mt19937_64 g(40123);
    std::uniform_int_distribution<int> mida(3, 60);
    int simples = 0, no_simples = 0;
    for (int k = 0; k < 400; k++) {
        // Short random walks: some stay simple, most cross themselves.
        std::vector<PUNT_2D> v{PuntAtzar(g)};
        int n = mida(g);
        // Made anew for each walk, so no value cached by the distribution passes from one walk to
        // the next.
        std::normal_distribution<double> pas(0, 5);
        for (int i = 1; i < n; i++) v.push_back({v.back().x + pas(g), v.back().y + pas(g)});
        GEOSGeometry *linia = geos.Linia(v.data(), uint32_t(v.size()));
        char es_simple = GEOSisSimple_r(geos.h, linia);
        ASSERT_NE(es_simple, 2) << "GEOS";
        GEOSGeom_destroy_r(geos.h, linia);
        // Zeroed fields mean no block envelopes and no other lines: the line is checked only
        // against itself.
        COMPROVACIO_LINIA c{};
        c.Vertexs = v.data();
        c.NVertexs = uint32_t(v.size());
        ComprovaAutoInterseccionsLinia(&c, 0.00001);
        // Codes 0 and 1 are an open line and a closed ring, and GEOS also calls a ring simple when
        // it touches itself only at its closure. Any other code must match a line that is not
        // simple.
        EXPECT_EQ(c.Resultat == 0 || c.Resultat == 1, es_simple == 1) << k << " code " << int(c.Resultat);
        (es_simple ? simples : no_simples)++;
    }
    // Both outcomes have to occur, or half of the comparison would not have been tested.
    EXPECT_GT(simples, 0);
    EXPECT_GT(no_simples, 0);
}
