// Plane geometry, compared with GEOS on random and degenerate polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "caixes.h"
#include "geometry/geometri.h"
#include "peer_geos.h"
#include "geometry/TopDBF_geom.h"

namespace {

// Rings are closed: the first vertex is repeated at the end, so a square has five entries. This
// one runs counterclockwise.
const std::vector<PUNT_2D> kQuadrat = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

// The vertices of all the rings lie one after another in punts, and n holds the length of each
// ring, its closing vertex included. The object owns blocs and releases it in the destructor, so
// it is used as a local and not copied.
struct Poligon {
    std::vector<PUNT_2D> punts;
    std::vector<uint32_t> n;
    ENVOLUPANTS_BLOCS blocs;
    // The zeroed structure lets Index and the destructor call the release function even when no
    // index has been built.
    Poligon() { memset(&blocs, 0, sizeof blocs); }
    ~Poligon() { AlliberaEnvolupantsPerBlocs(&blocs); }
    void Afegeix(const std::vector<PUNT_2D> &anell)
    {
        punts.insert(punts.end(), anell.begin(), anell.end());
        n.push_back(uint32_t(anell.size()));
    }
    const ENVOLUPANTS_BLOCS *Index()
    {
        // The earlier index is released before a new one is built over the same structure. Call
        // this after the last Afegeix, since the index describes the rings as they are at this
        // moment.
        AlliberaEnvolupantsPerBlocs(&blocs);
        return CreaEnvolupantsPerBlocs(&blocs, punts.data(), n.data(), uint32_t(n.size()));
    }
    int Prova(double x, double y, double tol, bool index)
    {
        PUNT_2D p{x, y};
        // With index true the stored blocks are passed on, so Index must have been called first. A
        // null index asks for the plain walk over the vertices.
        return PuntDinsPoligon(punts.data(), n.data(), uint32_t(n.size()), &p, index ? &blocs : nullptr, tol);
    }
};

// A simple star-shaped ring around (cx, cy), counterclockwise, closed.
std::vector<PUNT_2D> Estrella(std::mt19937 &rng, uint32_t n, double cx, double cy, double r0, double r1, bool horari)
{
    std::uniform_real_distribution<double> d(r0, r1);
    std::vector<PUNT_2D> a(n + 1);
    for (uint32_t i = 0; i < n; i++) {
        // The angle advances steadily around the centre, so the ring cannot cross itself whatever
        // radii are drawn. With horari set, the angle is negated and the ring runs clockwise.
        double t = 2 * M_PI * i / n * (horari ? -1 : 1);
        double r = d(rng);
        a[i] = {cx + r * std::cos(t), cy + r * std::sin(t)};
    }
    // The first vertex is copied, not computed again: a new random radius and the rounding of a
    // full turn would leave the ring open.
    a[n] = a[0];
    return a;
}

// GEOS's answer: 0 outside, 1 inside, 2 on the boundary.
int PosicioGeos(const geotest::Geos &g, const GEOSPreparedGeometry *prep, const GEOSGeometry *pol, double x, double y)
{
    GEOSGeometry *p = g.Punt(x, y);
    // Proper containment excludes the boundary, so a point that fails it but still intersects the
    // polygon must lie on the boundary.
    int r = GEOSPreparedContainsProperly_r(g.h(), prep, p) ? 1 : (GEOSPreparedIntersects_r(g.h(), prep, p) ? 2 : 0);
    (void)pol;
    g.Allibera(p);
    return r;
}

} // namespace

TEST(PuntDinsPoligon, SquareCasesWithAndWithoutIndex)
{
    Poligon q;
    q.Afegeix(kQuadrat);
    ASSERT_TRUE(q.Index());
    // The points with Y equal to 0 or 10 but X outside the square lie on the line of a horizontal
    // edge without touching it, and must be 0. A height of 10.0000001 is 1e-7 off the edge:
    // outside with tolerance 0, on the boundary with 1e-6. A NaN in either coordinate or in the
    // tolerance is an error, whereas an infinite coordinate is just outside.
    struct Cas {
        double x, y, tol;
        int res;
    } casos[] = {
        {5, 5, 0, 1},
        {15, 5, 0, 0},
        {-1, 5, 0, 0},
        {10, 5, 0, 2},
        {0, 5, 0, 2},
        {5, 0, 0, 2},
        {5, 10, 0, 2},
        {0, 0, 0, 2},
        {10, 10, 0, 2},
        {5, 10.0000001, 0, 0},
        {5, 10.0000001, 1e-6, 2},
        {10.0000001, 5, 1e-6, 2},
        {-5, 0, 0, 0},
        {15, 10, 0, 0},
        {-5, 10, 0, 0},
        {NAN, 5, 0, ERROR_PUNT_POLIGON},
        {5, NAN, 0, ERROR_PUNT_POLIGON},
        {5, 5, NAN, ERROR_PUNT_POLIGON},
        {5, INFINITY, 0, 0},
    };
    for (const Cas &c : casos)
        for (bool index : {false, true})
            EXPECT_EQ(q.Prova(c.x, c.y, c.tol, index), c.res) << c.x << "," << c.y << " " << index;

    // Every vertex within the tolerance of the point's line: on the boundary whatever X is.
    Poligon pla;
    pla.Afegeix({{0, 5}, {10, 5.0000001}, {20, 5}, {0, 5}});
    // No index has been built for this ring, so both points are tried by the plain walk.
    EXPECT_EQ(pla.Prova(100, 5, 1e-6, false), 2);
    EXPECT_EQ(pla.Prova(-100, 5, 1e-6, false), 2);

    // A hole: two crossings.
    Poligon forat;
    forat.Afegeix(kQuadrat);
    forat.Afegeix({{3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}});
    forat.Index();
    // A ray to the right from (5, 5) meets X = 7 and X = 10, an even count, so the point is
    // outside. From (2, 5) it meets 3, 7 and 10, an odd count, so the point is inside.
    for (bool index : {false, true}) {
        EXPECT_EQ(forat.Prova(5, 5, 0, index), 0);
        EXPECT_EQ(forat.Prova(2, 5, 0, index), 1);
        EXPECT_EQ(forat.Prova(3, 5, 0, index), 2);
    }
}

TEST(PuntDinsPoligon, RunsOfVerticesOnTheRayLine)
{
    // Horizontal edges and vertices exactly at the point's height, at the ring's start and inside the walk.
    Poligon p;
    // Two boxes that share the stretch from X = 5 to 10 at height 5. On that height (7, 5) is
    // inside, (12, 5) is on an edge and (16, 5) is outside, so a run of vertices on the ray must
    // be counted by whether the ring really crosses there. The run (5, 5), (0, 5) also joins the
    // end of the ring to its start.
    p.Afegeix({{0, 5}, {0, 0}, {10, 0}, {10, 5}, {15, 5}, {15, 10}, {5, 10}, {5, 5}, {0, 5}});
    geotest::Geos g;
    uint32_t nv = uint32_t(p.punts.size());
    GEOSGeometry *pol = g.Poligon(p.punts.data(), &nv, 1);
    ASSERT_TRUE(pol);
    const GEOSPreparedGeometry *prep = GEOSPrepare_r(g.h(), pol);
    p.Index();
    // Steps of 0.5 are exact in doubles, so the walk along X hits vertices and edges exactly.
    for (double y : {0.0, 5.0, 10.0, 2.5, 7.5})
        for (double x = -2; x <= 17; x += 0.5)
            for (bool index : {false, true})
                EXPECT_EQ(p.Prova(x, y, 0, index), PosicioGeos(g, prep, pol, x, y)) << x << "," << y;
    // The prepared geometry refers to the polygon it was made from, so it has to be destroyed
    // first.
    GEOSPreparedGeom_destroy_r(g.h(), prep);
    g.Allibera(pol);
}

TEST(PuntDinsPoligon, RandomPolygonsAgreeWithGeos)
{
    geotest::Geos g;
    std::mt19937 rng(1234);
    // The same shapes at very different sizes show that the test with tolerance 0 does not depend
    // on the magnitude of the coordinates.
    for (double escala : {1e-7, 1.0, 1e9}) {
        for (int cas = 0; cas < 12; cas++) {
            Poligon p;
            // The last two cases may have up to 9004 vertices, long enough to reach the upper
            // level of the index. At least 5 vertices keep the hole clear of the outer ring: edges
            // between vertices at radius 2 pass no nearer the centre than 2 * cos(36 degrees),
            // about 1.62, and the hole reaches 1.5 at most.
            uint32_t n = 5 + rng() % (cas < 10 ? 200 : 9000);
            p.Afegeix(Estrella(rng, n, 3 * escala, -2 * escala, 2 * escala, 10 * escala, cas % 2));
            // The hole runs the opposite way to the outer ring, and the directions swap from one
            // case to the next, so both combinations are tried.
            p.Afegeix(Estrella(rng, 7 + rng() % 30, 3 * escala, -2 * escala, 0.3 * escala, 1.5 * escala, !(cas % 2)));
            GEOSGeometry *pol = g.Poligon(p.punts.data(), p.n.data(), 2);
            ASSERT_TRUE(pol);
            const GEOSPreparedGeometry *prep = GEOSPrepare_r(g.h(), pol);
            p.Index();
            std::uniform_real_distribution<double> d(-12 * escala, 18 * escala);
            for (int k = 0; k < 300; k++) {
                // The shift of Y centres the sample on the polygon: X covers 3 ± 15 and Y covers
                // -2 ± 15, in units of escala, against an outer radius of 10. Points outside the
                // envelope are therefore drawn too.
                double x = d(rng), y = d(rng) - 5 * escala;
                int ref = PosicioGeos(g, prep, pol, x, y);
                if (ref == 2) continue;
                EXPECT_EQ(p.Prova(x, y, 0, false), ref) << escala << " " << x << "," << y;
                EXPECT_EQ(p.Prova(x, y, 0, true), ref) << escala << " " << x << "," << y;
            }
            // Vertices are on the boundary; so is the middle of a vertical or horizontal run.
            for (uint32_t k = 0; k < p.punts.size(); k += 7) {
                EXPECT_EQ(p.Prova(p.punts[k].x, p.punts[k].y, 0, false), 2);
                EXPECT_EQ(p.Prova(p.punts[k].x, p.punts[k].y, 0, true), 2);
            }
            GEOSPreparedGeom_destroy_r(g.h(), prep);
            g.Allibera(pol);
        }
    }
}

// With tolerance 0 the test is exact: points exactly on an edge (lattice points and binary fractions of
// edges between integer vertices) are on the boundary, as GEOS's robust predicates find them, and points
// off the edges agree with GEOS too.
TEST(PuntDinsPoligon, ExactBoundaryPointsWithToleranceZeroAgreeWithGeos)
{
    geotest::Geos g;
    // The middle of the edge (-77, 995) (29, 813) of a triangle.
    {
        Poligon t;
        t.Afegeix({{-77, 995}, {29, 813}, {-200, 700}, {-77, 995}});
        t.Index();
        for (bool index : {false, true}) {
            // The middle is ((-77 + 29) / 2, (995 + 813) / 2) = (-24, 904), exact in doubles. The
            // next two heights are the neighbouring doubles; the third vertex lies below the edge,
            // so the lower one is inside and the upper one outside.
            EXPECT_EQ(t.Prova(-24, 904, 0, index), 2) << index;
            EXPECT_EQ(t.Prova(-24, 903.9999999999999, 0, index), 1) << index;
            EXPECT_EQ(t.Prova(-24, 904.0000000000001, 0, index), 0) << index;
        }
    }
    std::mt19937 rng(29);
    // Large radii matter because the products of coordinate differences can pass 2^53, beyond
    // which a double no longer holds every integer; a plain cross product may then round.
    struct Cas {
        double origen, radi; // integer vertices around (origen, -origen)
        uint32_t vertexs;
    } casos[] = {{0, 1000, 40}, {0, 50, 13}, {500000, 30000, 200}, {4.5e6, 1e6, 90}, {0, 1e9, 500}};
    for (const Cas &c : casos) {
        Poligon p;
        std::vector<PUNT_2D> anell = Estrella(rng, c.vertexs, 0, 0, 0.2 * c.radi, c.radi, rng() % 2);
        // Rounding comes before the shift, and the origins are whole numbers, so the vertices stay
        // integers. The closing vertex gets the same result as the first, and the ring remains
        // closed.
        for (PUNT_2D &v : anell) v = {std::round(v.x) + c.origen, std::round(v.y) - c.origen};
        p.Afegeix(anell);
        uint32_t nv = uint32_t(anell.size());
        GEOSGeometry *pol = g.Poligon(anell.data(), &nv, 1);
        ASSERT_TRUE(pol);
        const GEOSPreparedGeometry *prep = GEOSPrepare_r(g.h(), pol);
        p.Index();
        // On each edge: its lattice points, its middle and its quarters (all exact in doubles); beside
        // them, the nearest doubles off the edge.
        std::vector<PUNT_2D> proves;
        for (uint32_t k = 0; k + 1 < nv; k++) {
            const PUNT_2D &a = anell[k], &b = anell[k + 1];
            double dx = b.x - a.x, dy = b.y - a.y;
            // The greatest common divisor gives the number of equal integer steps along the edge.
            // For the edge (-77, 995) (29, 813) the differences are 106 and -182, the divisor is
            // 2, and the one lattice point between the ends is (-24, 904). A divisor of 1 gives
            // none.
            long long mcd = std::gcd((long long)std::fabs(dx), (long long)std::fabs(dy));
            for (long long i = 1; i < mcd && i < 50; i++) proves.push_back({a.x + dx / mcd * i, a.y + dy / mcd * i});
            for (double t : {0.25, 0.5, 0.75}) {
                PUNT_2D q{a.x + dx * t, a.y + dy * t};
                proves.push_back(q);
                // Moving Y leaves a point on a vertical edge, and moving X leaves it on a
                // horizontal one. The expected answer is therefore taken from GEOS and not assumed
                // to be off the boundary.
                proves.push_back({q.x, std::nextafter(q.y, INFINITY)});
                proves.push_back({std::nextafter(q.x, -INFINITY), q.y});
            }
        }
        for (const PUNT_2D &q : proves) {
            int ref = PosicioGeos(g, prep, pol, q.x, q.y);
            EXPECT_EQ(p.Prova(q.x, q.y, 0, false), ref) << c.origen << " " << q.x << "," << q.y;
            EXPECT_EQ(p.Prova(q.x, q.y, 0, true), ref) << c.origen << " " << q.x << "," << q.y;
        }
        GEOSPreparedGeom_destroy_r(g.h(), prep);
        g.Allibera(pol);
    }
}

TEST(PuntDinsPoligon, IndexRejectsOutsideTheWholeEnvelopeFirst)
{
    Poligon p;
    p.Afegeix(kQuadrat);
    p.Index();
    // Beyond the envelope widened by the tolerance: 0 even with a huge tolerance elsewhere impossible.
    EXPECT_EQ(p.Prova(10.5, 5, 0.4, true), 0);
    // The point is 0.5 beyond the edge X = 10, so a tolerance of 0.6 reaches it, and both ways of
    // asking must agree.
    EXPECT_EQ(p.Prova(10.5, 5, 0.6, true), 2);
    EXPECT_EQ(p.Prova(10.5, 5, 0.6, false), 2);
}

TEST(PuntDinsEllipse, AxesRotationAndDegenerateCases)
{
    PUNT_2D c{0, 0};
    // With both semi-axes 0 or one of them 0, the shape has no interior: the answer is 2 on it,
    // within the tolerance, and 0 elsewhere, never 1. The point (0, 1.5) is outside for semi-axes
    // 2, 1 and inside for 1, 2, since 1.5 is then measured against 2.
    struct Cas {
        double x, y, a, b;
        int res;
    } casos[] = {
        {0, 0, 2, 1, 1}, {2, 0, 2, 1, 2},     {3, 0, 2, 1, 0},   {0, 1, 2, 1, 2}, {0, 1.5, 2, 1, 0},
        {0, 2, 1, 2, 2}, {0, 1.5, 1, 2, 1},   {1.5, 0, 1, 2, 0}, // semi-axes given as 1, 2: turned by pi/2
        {1, 0, 1, 1, 2}, {0.5, 0.5, 1, 1, 1},                    // a circle
        {0, 0, 0, 0, 2}, {1e-12, 0, 0, 0, 2}, {1, 0, 0, 0, 0},   // a point
        {2, 0, 2, 0, 2}, {1, 0, 2, 0, 2},     {0, 0.1, 2, 0, 0}, {3, 0, 2, 0, 0}, // a segment
    };
    for (const Cas &k : casos) {
        PUNT_2D p{k.x, k.y};
        EXPECT_EQ(PuntDinsEllipse(&p, &c, k.a, k.b, nullptr, 1e-9), k.res)
            << k.x << "," << k.y << " " << k.a << "," << k.b;
    }
    // A rotation of either sign turns the ellipse.
    for (double gir : {M_PI / 4, -M_PI / 4}) {
        double s = std::sqrt(2.0);
        // Turned by pi/4, the end of the long semi-axis is at (sqrt 2, sqrt 2). The mirrored point
        // is also 2 from the centre but along the short semi-axis of 1, so it is outside. A
        // negative angle exchanges the two.
        PUNT_2D sobre{s, gir > 0 ? s : -s}, fora{s, gir > 0 ? -s : s};
        EXPECT_EQ(PuntDinsEllipse(&sobre, &c, 2, 1, &gir, 1e-9), 2) << gir;
        EXPECT_EQ(PuntDinsEllipse(&fora, &c, 2, 1, &gir, 1e-9), 0) << gir;
    }
    // The flat case leaves the topology tolerances set to its tolerance.
    PUNT_2D p{1, 0};
    PuntDinsEllipse(&p, &c, 2, 0, nullptr, 0.25);
    EXPECT_EQ(DonaToleranciaCoordenadesTopologia(), 0.25);
    EXPECT_EQ(DonaRadiCapturaTopologia(), 0.25);
}

TEST(Anells, OrientationAgainstGeos)
{
    std::vector<PUNT_2D> invers(kQuadrat.rbegin(), kQuadrat.rend());
    EXPECT_EQ(EsAnellAntihorari(kQuadrat.data(), 5, nullptr), 1);
    EXPECT_EQ(EsAnellAntihorari(invers.data(), 5, nullptr), 0);
    // Collinear points and lists too short to be a ring also give 0, so 0 alone does not prove
    // that a ring is clockwise.
    PUNT_2D colineals[] = {{0, 0}, {1, 1}, {2, 2}};
    EXPECT_EQ(EsAnellAntihorari(colineals, 3, nullptr), 0);
    EXPECT_EQ(EsAnellAntihorari(colineals, 2, nullptr), 0);
    EXPECT_EQ(EsAnellAntihorari(colineals, 0, nullptr), 0);
    // In degrees the tolerance is 1e-5 metre: a tiny ring still has an orientation.
    std::vector<PUNT_2D> petit;
    for (auto q : kQuadrat) petit.push_back({q.x * 1e-4, q.y * 1e-4});
    EXPECT_EQ(EsAnellAntihorari(petit.data(), 5, nullptr), 0); // below the metric tolerance
    EXPECT_EQ(EsAnellAntihorari(petit.data(), 5, "\xB0"), 1);
    EXPECT_EQ(EsAnellAntihorari(petit.data(), 5, "deg"), 1);

    geotest::Geos g;
    std::mt19937 rng(77);
    for (int k = 0; k < 200; k++) {
        bool horari = k % 2;
        // Three vertices and the closing one make four points, the smallest closed ring for GEOS.
        auto a = Estrella(rng, 3 + rng() % 50, 100, 50, 1, 30, horari);
        char ccw = 0;
        GEOSCoordSequence *s = g.Seq(a.data(), uint32_t(a.size()));
        GEOSCoordSeq_isCCW_r(g.h(), s, &ccw);
        // The sequence is not handed over to a geometry, so it must be destroyed here.
        GEOSCoordSeq_destroy_r(g.h(), s);
        EXPECT_EQ(EsAnellAntihorari(a.data(), uint32_t(a.size()), nullptr), ccw ? 1 : 0) << k;
    }
}

TEST(DistanciaPuntRecta, FootAngleAndCoincidentEnds)
{
    PUNT_2D a{0, 0}, b{10, 0}, p{5, 3}, peu{-1, -1};
    double d = 0, angle = 0;
    EXPECT_EQ(DistanciaPuntRecta(&a, &b, &p, &d, &angle, &peu), 0);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(peu.x, 5);
    EXPECT_EQ(peu.y, 0);
    EXPECT_EQ(angle, M_PI / 2); // the near-zero rule on the X difference
    PUNT_2D q{13, 4};
    EXPECT_EQ(DistanciaPuntRecta(&a, &b, &q, &d, &angle, nullptr), 0);
    EXPECT_EQ(d, 4);            // the infinite line, beyond B
    EXPECT_EQ(angle, M_PI / 2); // the X difference is exactly 0: pi/2 by the rule, whatever side P lies on
    // With coincident ends there is no line: the function returns 1, yet still gives the distance
    // to that point, 5 by the 3-4-5 triangle, and the angle from P towards it. The foot is left
    // alone, so peu is reset beforehand to make a write visible.
    PUNT_2D s{3, 4};
    peu = {-1, -1};
    EXPECT_EQ(DistanciaPuntRecta(&a, &a, &s, &d, &angle, &peu), 1);
    EXPECT_EQ(d, 5);
    EXPECT_EQ(peu.x, -1); // not written
    EXPECT_NEAR(angle, std::atan2(-4.0, -3.0), 1e-15);

    geotest::Geos g;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    for (int k = 0; k < 200; k++) {
        PUNT_2D s[2] = {{u(rng), u(rng)}, {u(rng), u(rng)}}, pt{u(rng), u(rng)}, f;
        ASSERT_EQ(DistanciaPuntRecta(&s[0], &s[1], &pt, &d, nullptr, &f), 0);
        // Position of the foot along the segment, 0 at the first end and 1 at the second. Outside
        // that range the distance to the line is shorter than the distance to the segment.
        double t = ((f.x - s[0].x) * (s[1].x - s[0].x) + (f.y - s[0].y) * (s[1].y - s[0].y)) /
                   (std::pow(s[1].x - s[0].x, 2) + std::pow(s[1].y - s[0].y, 2));
        if (t < 0 || t > 1) continue; // GEOS measures to the segment only
        GEOSGeometry *l = g.Linia(s, 2), *gp = g.Punt(pt.x, pt.y);
        double ref;
        GEOSDistance_r(g.h(), l, gp, &ref);
        EXPECT_NEAR(d, ref, 1e-9 * (1 + ref));
        g.Allibera(l);
        g.Allibera(gp);
    }
}

TEST(Centres, MeanEnvelopeAndMiddleOfLine)
{
    PUNT_2D p[] = {{0, 0}, {10, 0}, {10, 10}}, out{7, 7};
    EXPECT_EQ(CentreMitjanaPunts(p, 3, &out), 0);
    EXPECT_NEAR(out.x, 20.0 / 3, 1e-15);
    EXPECT_NEAR(out.y, 10.0 / 3, 1e-15);
    // Without points both centres return 1 but still write (0, 0), so the earlier contents of the
    // output are lost.
    EXPECT_EQ(CentreMitjanaPunts(p, 0, &out), 1);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(CentreEnvolupantPunts(p, 3, &out), 0);
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 5);
    out = {7, 7};
    EXPECT_EQ(CentreEnvolupantPunts(p, 0, &out), 1);
    EXPECT_EQ(out.y, 0);
    // The middle is measured along the line: 10 + 10 = 20, and half of it ends exactly at the
    // corner (10, 0).
    EXPECT_EQ(PuntMigLinia(p, 3, &out), 0);
    EXPECT_EQ(out.x, 10);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(PuntMigLinia(p, 1, &out), 0);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(PuntMigLinia(p, 0, &out), 1);
    // A line of zero length is no failure: its repeated point is the middle.
    PUNT_2D repetits[] = {{1, 1}, {1, 1}, {1, 1}};
    EXPECT_EQ(PuntMigLinia(repetits, 3, &out), 0);
    EXPECT_EQ(out.x, 1);
    // Half of the length, 4, falls exactly on the repeated vertex, where segments of zero length
    // must not upset the interpolation.
    PUNT_2D amb_repetits[] = {{0, 0}, {4, 0}, {4, 0}, {4, 0}, {8, 0}};
    EXPECT_EQ(PuntMigLinia(amb_repetits, 5, &out), 0);
    EXPECT_EQ(out.x, 4);
    // The length is 3 + 4 = 7; half, 3.5, uses up the first segment and goes 0.5 into the second.
    PUNT_2D l[] = {{0, 0}, {3, 0}, {3, 4}};
    EXPECT_EQ(PuntMigLinia(l, 3, &out), 0);
    EXPECT_EQ(out.x, 3);
    EXPECT_NEAR(out.y, 0.5, 1e-15);

    double a = 1, b = 2;
    EXPECT_EQ(ComparaDoublesAscendent(&b, &a), 1);
    EXPECT_EQ(ComparaDoublesAscendent(&a, &b), -1);
    EXPECT_EQ(ComparaDoublesAscendent(&a, &a), 0);
}

TEST(ToleranciesTopologia, PointTests)
{
    // The tolerances are shared state that other calls change, such as the flat ellipse, so this
    // test sets its own before it measures anything.
    EstableixToleranciesTopologia(0.5, 0.1);
    PUNT_2D a{0, 0}, b{10, 0}, peu{-1, -1};
    // The point extrem is on the line but 0.3 from the end a, closer than 0.5, and gets 0: a point
    // that near an end is not reported as on the segment.
    PUNT_2D sobre{5, 0.05}, lluny{5, 0.6}, extrem{0.3, 0}, fora{11, 0};
    EXPECT_EQ(PuntSobreSegment(&sobre, &a, &b, &peu), 1);
    EXPECT_EQ(peu.x, 5);
    EXPECT_EQ(peu.y, 0);
    EXPECT_EQ(PuntSobreSegment(&lluny, &a, &b, nullptr), 0);
    EXPECT_EQ(PuntSobreSegment(&extrem, &a, &b, nullptr), 0);
    EXPECT_EQ(PuntSobreSegment(&fora, &a, &b, nullptr), 0);
    // The comparison is strict: a distance of exactly 5 is not within a tolerance of 5. The circle
    // test below treats its radius in the same way.
    EXPECT_EQ(PuntsDinsTolerancia(0, 0, 3, 4, 5), 0);
    EXPECT_EQ(PuntsDinsTolerancia(0, 0, 3, 4, 5.0001), 1);
    double r = 5;
    PUNT_2D c{3, 4};
    EXPECT_EQ(EsPuntDinsCercle(&a, &c, &r), 0);
    r = 5.0001;
    EXPECT_EQ(EsPuntDinsCercle(&a, &c, &r), 1);
}

TEST(PuntDinsPoligon, LongRingSameAnswerWithAndWithoutIndex)
{
    // Rings of more than 8000 vertices use all three levels of the index.
    std::mt19937 rng(99);
    Poligon p;
    p.Afegeix(Estrella(rng, 20000, 0, 0, 50, 100, false));
    // A clockwise hole whose radii, 10 to 20, stay well inside the outer ring's 50 to 100.
    p.Afegeix(Estrella(rng, 9000, 0, 0, 10, 20, true));
    ASSERT_TRUE(p.Index());
    std::uniform_real_distribution<double> d(-110, 110);
    // The plain walk serves as the reference here. The sample reaches 110, past the outer radius,
    // so the early rejection by the envelope is exercised too.
    for (int k = 0; k < 1000; k++) {
        double x = d(rng), y = d(rng);
        EXPECT_EQ(p.Prova(x, y, 0, true), p.Prova(x, y, 0, false)) << x << "," << y;
    }
    // Vertices and points on the horizontal line of a vertex.
    for (uint32_t k = 0; k < p.punts.size(); k += 997) {
        EXPECT_EQ(p.Prova(p.punts[k].x, p.punts[k].y, 0, true), 2);
        // A point 1 to the left of a vertex has that vertex exactly on its horizontal line, but
        // may be inside, outside or on another edge, so the two answers are compared with each
        // other and not with a fixed value.
        EXPECT_EQ(p.Prova(p.punts[k].x - 1, p.punts[k].y, 1e-9, true),
                  p.Prova(p.punts[k].x - 1, p.punts[k].y, 1e-9, false));
    }
}
