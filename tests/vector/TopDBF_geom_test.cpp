// The tolerant plane geometry of topology on hand-made cases whose answers follow from the tolerances:
// equal points, envelope relations, points on segments, crossings, distances and the two line checks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/env.h"
#include "geometry/TopDBF_geom.h"

namespace {

// Runs tables of small cases, worked out by hand, through the tolerant geometry, from single
// points up to whole lines. Two shared tolerances steer the results: r is the capture radius and t
// the tolerance on coordinates. They stay in force until set again, so tests set them before their
// calls, while the line checks replace them with their own argument. Those checks report through
// the fields of the line structure, not through their return value. The last test compares runs
// with and without block envelopes.
struct CasCreuament {
    PUNT_2D p1, p2, p3, p4;
    double r, t;
    int esperat;
    PUNT_2D x;
    const char *que;
};

// The result points into v, so v must outlive it and keep its size; the non-const reference also
// keeps a temporary from being passed. All other fields start at zero, meaning no options, no
// blocks and no other lines.
COMPROVACIO_LINIA LiniaGeom(std::vector<PUNT_2D> &v)
{
    COMPROVACIO_LINIA c{};
    c.Vertexs = v.data();
    c.NVertexs = uint32_t(v.size());
    return c;
}

} // namespace

TEST(GeometriaTolerant, EqualPointsAndProximity)
{
    // Equality is relative to the size of the numbers, with no absolute floor: 1e5 apart at 1e20
    // is equal, while 0 and 1e-300 are not. Next to 1, the adjacent double is equal and a
    // difference of 1e-11 is not.
    struct Cas {
        PUNT_2D a, b;
        int iguals;
    } casos[] = {
        {{1e20, 0}, {1e20 + 1e5, 0}, 1},
        {{0, 0}, {1e-300, 0}, 0},
        {{0, 0}, {0, 0}, 1},
        {{1, 1}, {1, 1.0000000000000002}, 1},
        {{1, 1}, {1, 1.00000000001}, 0},
    };
    for (const Cas &c : casos) EXPECT_EQ(SonPuntsIguals(&c.a, &c.b), c.iguals) << c.a.x << " " << c.b.x;
    EXPECT_EQ(PuntsDinsTolerancia(0, 0, 3, 4, 5), 0); // exactly at the radius is not within it
    EXPECT_EQ(PuntsDinsTolerancia(0, 0, 3, 4, 5.0001), 1);
    PUNT_2D a{0, 0}, b{3, 4};
    // This form takes the radius already squared: 3 and 4 give 9 + 16 = 25, which again is not
    // within 25.
    double r2 = 25;
    EXPECT_EQ(PuntsDinsToleranciaQuadrat(&a, &b, &r2), 0);
    r2 = 25.0001;
    EXPECT_EQ(PuntsDinsToleranciaQuadrat(&a, &b, &r2), 1);
    EXPECT_EQ(RADI_QUADRAT_PUNTS_FIX, 1.0000000000000002e-10);
}

TEST(GeometriaTolerant, EnvelopeRelations)
{
    // Fields run MinX, MaxX, MinY, MaxY. The answers are 0 for apart, 1 when the second lies
    // inside the first, 3 when the first lies inside the second, and 2 for any other overlap,
    // equal envelopes included.
    ENVOLUPANT a{0, 10, 0, 10}, dins{2, 8, 2, 8}, creua{5, 15, 5, 15}, lluny{20, 30, 0, 10}, toca{10, 20, 0, 10};
    EXPECT_EQ(RelacioEntreEnvolupants(&a, &a, 0), 2);
    // The envelope is 10 wide, so with a margin of 10 its overlap with itself no longer counts.
    EXPECT_EQ(RelacioEntreEnvolupants(&a, &a, 10), 0);
    EXPECT_EQ(RelacioEntreEnvolupants(&a, &dins, 0), 1);
    EXPECT_EQ(RelacioEntreEnvolupants(&dins, &a, 0), 3);
    EXPECT_EQ(RelacioEntreEnvolupants(&a, &dins, 2), 2); // inside by no more than the margin
    EXPECT_EQ(RelacioEntreEnvolupants(&a, &creua, 0), 2);
    EXPECT_EQ(RelacioEntreEnvolupants(&a, &lluny, 0), 0);
    // They share only the edge X = 10, which counts as apart.
    EXPECT_EQ(RelacioEntreEnvolupants(&a, &toca, 0), 0);
}

TEST(GeometriaTolerant, PointOnSegment)
{
    // An end's surroundings belong to the end: (0.3, 0) lies on the segment but within 0.5 of (0,
    // 0), so the answer is 0. A segment whose X changes by less than t is treated as vertical, and
    // the foot takes the X of the farther end: (0.2, 4) is nearer (0, 0), hence X = 0.05. For
    // oblique ones the true distance counts: (1.1, 0.9) is 0.14 from the diagonal and (1.5, 0.5)
    // is 0.71, against a radius of 0.5.
    struct Cas {
        double r, t;
        PUNT_2D p, a, b;
        int esperat;
        PUNT_2D peu;
        const char *que;
    } casos[] = {
        {0, 0, {0, 0}, {0, 0}, {10, 0}, 0, {}, "an end, no tolerance"},
        {0, 0, {5, 0}, {0, 0}, {10, 0}, 0, {}, "nothing lies strictly inside a flat envelope"},
        {0, 0, {1, 1}, {0, 0}, {2, 2}, 0, {}, "oblique segments need a radius"},
        {0.5, 0.1, {5, 0.05}, {0, 0}, {10, 0}, 1, {5, 0}, "near a horizontal segment"},
        {0.5, 0.1, {5, 0.2}, {0, 0}, {10, 0}, 1, {5, 0}, "within the radius of a horizontal segment"},
        {0.5, 0.1, {5, 0.6}, {0, 0}, {10, 0}, 0, {}, "beyond the radius"},
        {0.5, 0.1, {0.3, 0}, {0, 0}, {10, 0}, 0, {}, "within the radius of an end"},
        {0.5, 0.1, {11, 0}, {0, 0}, {10, 0}, 0, {}, "past an end"},
        {0.01, 0.1, {0.05, 10}, {0, 0}, {0.08, 10}, 0, {}, "a near-vertical segment at its end's Y"},
        {0.01, 0.1, {0.05, 9.99}, {0, 0}, {0.08, 10}, 1, {0, 9.99}, "near-vertical: the X of the farther end"},
        {0.5, 0.1, {0.2, 4}, {0, 0}, {0.05, 10}, 1, {0.05, 4}, "near-vertical, nearer its first end"},
        {0.5, 0.1, {1.1, 0.9}, {0, 0}, {2, 2}, 1, {1, 1}, "oblique, within the radius"},
        {0.5, 0.1, {1.5, 0.5}, {0, 0}, {2, 2}, 0, {}, "oblique, beyond the radius"},
    };
    for (const Cas &c : casos) {
        EstableixToleranciesTopologia(c.r, c.t);
        // Values no case expects, so a foot that was never written would fail the comparison.
        PUNT_2D peu{-99, -99};
        EXPECT_EQ(PuntSobreSegment(&c.p, &c.a, &c.b, &peu), c.esperat) << c.que;
        if (c.esperat) {
            EXPECT_NEAR(peu.x, c.peu.x, 1e-12) << c.que;
            EXPECT_NEAR(peu.y, c.peu.y, 1e-12) << c.que;
        }
    }
}

TEST(GeometriaTolerant, SegmentCrossings)
{
    // For oblique segments a crossing within T of an end is dropped, measured as true distance:
    // (0.005, 0.005) is 0.0071 from the end and (0.0075, 0.0075) is 0.0106, against 0.01. With a
    // vertical segment only the radius counts, so X = 3.995 still crosses, 0.005 short of the end.
    // A near-vertical one is taken at the X of its first end, which gives (5, 0.5) and not the
    // exact 5.00075.
    const CasCreuament casos[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 0.01, 0.01, 1, {1, 1}, "an X"},
        {{0, 0}, {2, 0}, {0, 0}, {3, 0}, 0.01, 0.01, 0, {}, "overlapping, sharing an end"},
        {{0, 0}, {2, 2}, {2.005, 2}, {3, 0}, 0.01, 0.01, 0, {}, "an end within the radius of an end"},
        {{0, 0}, {0.005, 5}, {0.001, 1}, {0, 4}, 0.001, 0.01, 0, {}, "two near-vertical segments"},
        {{0, 0}, {2, 2}, {1, 1}, {3, 3}, 0.001, 0.001, 0, {}, "collinear oblique segments are parallel"},
        {{0, 0}, {4, 0}, {3.995, -1}, {3.995, 1}, 0.001, 0.01, 1, {3.995, 0}, "a vertical one: only the radius of its ends"},
        {{1, -1}, {1, 3}, {0, 0}, {4, 2}, 0.001, 0.001, 1, {1, 0.5}, "vertical first"},
        {{0, 0}, {4, 2}, {1, -1}, {1, 3}, 0.001, 0.001, 1, {1, 0.5}, "vertical second"},
        {{0, 0}, {10, 1}, {5, -1}, {5.001, 1}, 0.001, 0.01, 1, {5, 0.5}, "near-vertical second"},
        {{0, 0}, {10, 10}, {0, 0.01}, {10, -9.99}, 0.001, 0.01, 0, {}, "crossing within T of an end"},
        {{0, 0}, {10, 10}, {0, 0.015}, {10, -9.985}, 0.001, 0.01, 1, {0.0075, 0.0075}, "crossing just beyond T"},
        {{0, 0}, {10, 10}, {0, 10}, {4, 6.5}, 0.001, 0.001, 0, {}, "apart"},
    };
    for (const CasCreuament &c : casos) {
        EstableixToleranciesTopologia(c.r, c.t);
        PUNT_2D x{-99, -99};
        EXPECT_EQ(InterseccioSegments(&c.p1, &c.p2, &c.p3, &c.p4, &x), c.esperat) << c.que;
        if (c.esperat) {
            EXPECT_NEAR(x.x, c.x.x, 1e-9) << c.que;
            EXPECT_NEAR(x.y, c.x.y, 1e-9) << c.que;
        }
    }
    // The integer form truncates the crossing toward zero.
    EstableixToleranciesTopologia(0.001, 0.001);
    // The two diagonals of a 3 by 2 box meet at its centre. The negative box below tells
    // truncation from rounding down, since -1.5 becomes -1 and not -2.
    PUNT_ENTER e1{0, 0}, e2{3, 2}, e3{0, 2}, e4{3, 0}, ex{};
    EXPECT_EQ(InterseccioSegmentsEnters(&e1, &e2, &e3, &e4, &ex), 1);
    EXPECT_EQ(ex.x, 1); // (1.5, 1)
    EXPECT_EQ(ex.y, 1);
    PUNT_ENTER n1{0, 0}, n2{-3, -2}, n3{0, -2}, n4{-3, 0};
    EXPECT_EQ(InterseccioSegmentsEnters(&n1, &n2, &n3, &n4, &ex), 1);
    EXPECT_EQ(ex.x, -1); // (-1.5, -1)
    EXPECT_EQ(ex.y, -1);
}

TEST(GeometriaTolerant, SquaredDistanceToSegment)
{
    // quin tells where the nearest point lies: 0 inside the segment, 1 at the first end, 2 at the
    // second. Distances within T count as zero: (1.05, 1) is 0.035 from the diagonal, so it gives
    // 0 but keeps its foot (1.025, 1.025). Beside a vertical segment an excess in Y within T is
    // dropped as well: (3, 10.05) gives 9, not 9.0025.
    struct Cas {
        PUNT_2D p, a, b;
        double distancia;
        int quin;
        PUNT_2D proper;
        const char *que;
    } casos[] = {
        {{5, 3}, {0, 0}, {10, 0}, 9, 0, {5, 0}, "above a horizontal segment"},
        {{-3, 4}, {0, 0}, {10, 0}, 25, 1, {0, 0}, "past the first end"},
        {{13, 4}, {0, 0}, {10, 0}, 25, 2, {10, 0}, "past the second end"},
        {{0.05, 0}, {0, 0}, {10, 10}, 0, 1, {0, 0}, "within T of the first end"},
        {{3, 5}, {0, 0}, {0, 10}, 9, 0, {0, 5}, "beside a vertical segment"},
        {{3, 10.05}, {0, 0}, {0, 10}, 9, 2, {0, 10}, "beside a vertical segment's end"},
        {{0.05, 5}, {0, 0}, {0, 10}, 0, 0, {0, 5}, "on a vertical segment"},
        {{0.05, 9.97}, {0, 0}, {0, 10}, 0, 2, {0, 10}, "on a vertical segment near its end"},
        {{0, 2}, {0, 0}, {2, 2}, 2, 0, {1, 1}, "beside an oblique segment"},
        {{1.05, 1}, {0, 0}, {2, 2}, 0, 0, {1.025, 1.025}, "on an oblique segment"},
    };
    // Stays in force for the whole table; the distances in it hold for T = 0.1 only.
    EstableixToleranciesTopologia(0.1, 0.1);
    for (const Cas &c : casos) {
        int16_t quin = -1;
        PUNT_2D proper{-99, -99};
        EXPECT_NEAR(DistanciaQuadratPuntSegment(&c.p, &c.a, &c.b, &quin, &proper), c.distancia, 1e-12) << c.que;
        EXPECT_EQ(quin, c.quin) << c.que;
        EXPECT_NEAR(proper.x, c.proper.x, 1e-12) << c.que;
        EXPECT_NEAR(proper.y, c.proper.y, 1e-12) << c.que;
    }
}

// Without a tolerance, a point on a horizontal or vertical segment lies on it, not at an end's distance
// (the sweep line asks this of an event on a segment passing over it).
TEST(GeometriaTolerant, SquaredDistanceToSegmentWithoutTolerance)
{
    // (5, 0) on the segment from (0, 0) to (10, 0) has to give 0 with its foot inside, not the 25
    // it would have from an end.
    struct Cas {
        PUNT_2D p, a, b;
        double distancia;
        PUNT_2D proper;
    } casos[] = {
        {{5, 0}, {0, 0}, {10, 0}, 0, {5, 0}},
        {{5, 2}, {0, 0}, {10, 0}, 4, {5, 0}},
        {{0, 5}, {0, 0}, {0, 10}, 0, {0, 5}},
        {{1, 1}, {0, 0}, {2, 2}, 0, {1, 1}},
    };
    EstableixToleranciesTopologia(0, 0);
    for (const Cas &c : casos) {
        int16_t quin = -1;
        PUNT_2D proper{-99, -99};
        EXPECT_NEAR(DistanciaQuadratPuntSegment(&c.p, &c.a, &c.b, &quin, &proper), c.distancia, 1e-12)
            << c.p.x << "," << c.p.y;
        EXPECT_EQ(quin, 0);
        EXPECT_NEAR(proper.x, c.proper.x, 1e-12);
        EXPECT_NEAR(proper.y, c.proper.y, 1e-12);
    }
}

TEST(GeometriaTolerant, SelfCheckOfALine)
{
    // i and j are vertices or segments depending on the code; segment k goes from vertex k to k +
    // 1. Code 1 gives the first and last vertex of a ring, 8 two equal vertices, 9 the first
    // vertex and the segment it lies on, 10 a segment and the last vertex, and 11 two crossing
    // segments. In the figure eight, segments 0 and 2 cross at (5, 5).
    struct Cas {
        std::vector<PUNT_2D> v;
        int codi;
        uint32_t i, j;
        const char *que;
    } casos[] = {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 1, 0, 4, "a closed ring"},
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0, 0, 0, "an open line"},
        {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 11, 0, 2, "a figure eight"},
        {{{0, 0}, {10, 0}, {10, 5}, {5, 0}}, 10, 0, 3, "its end comes back onto its first segment"},
        {{{5, 0}, {5, 5}, {0, 0}, {10, 0}}, 9, 0, 2, "its first vertex lies on a later segment"},
        {{{0, 0}, {10, 0}, {10, 10}, {10, 10}}, 8, 2, 3, "a repeated last vertex"},
        {{{0, 0}, {10, 0}, {10, 10}, {10, 0}, {20, 0}}, 8, 1, 3, "a vertex visited twice"},
        {{{0, 0}, {0, 0}}, 1, 0, 1, "two equal vertices"},
    };
    for (Cas &c : casos) {
        COMPROVACIO_LINIA l = LiniaGeom(c.v);
        // The call returns 0 even when it finds a crossing; the finding itself is in Resultat.
        EXPECT_EQ(ComprovaAutoInterseccionsLinia(&l, 0.00001), 0);
        EXPECT_EQ(l.Resultat, c.codi) << c.que;
        if (c.codi) {
            // The positions are compared only when something was found.
            EXPECT_EQ(l.IVertex, c.i) << c.que;
            EXPECT_EQ(l.JVertex, c.j) << c.que;
        }
    }
    // The argument of the check has replaced both shared tolerances, so code that needs other
    // values must set them again afterwards.
    EXPECT_EQ(DonaRadiCapturaTopologia(), 0.00001);
    EXPECT_EQ(DonaToleranciaCoordenadesTopologia(), 0.00001);
}

TEST(GeometriaTolerant, CheckAgainstOtherLines)
{
    // i refers to the line checked and j to the other one. Option 1 turns contacts of an end with
    // the other line's interior into codes of their own: on a vertex 8 becomes 4 for the start and
    // 5 for the end, and on a segment 9 becomes 6 and 7. Two lines that start at the same point
    // are not reported, while a start or an end on the other's last vertex gives 2 or 3.
    struct Cas {
        std::vector<PUNT_2D> linia, altra;
        uint8_t opcions;
        int codi;
        uint32_t i, j;
        const char *que;
    } casos[] = {
        {{{10, 0}, {20, 0}}, {{0, 0}, {10, 0}}, 0, 2, 0, 1, "starts where the other ends"},
        {{{0, 0}, {10, 5}}, {{0, 0}, {-10, 0}}, 0, 0, 0, 0, "starts where the other starts"},
        {{{0, 5}, {10, 0}}, {{20, 0}, {10, 0}}, 0, 3, 1, 1, "ends where the other ends"},
        {{{5, 0}, {5, 5}}, {{0, 0}, {5, 0}, {10, 0}}, 0, 8, 0, 1, "starts on an interior vertex"},
        {{{5, 0}, {5, 5}}, {{0, 0}, {5, 0}, {10, 0}}, 1, 4, 0, 1, "starts on an interior vertex, allowed"},
        {{{5, 5}, {5, 0}}, {{0, 0}, {5, 0}, {10, 0}}, 1, 5, 1, 1, "ends on an interior vertex, allowed"},
        {{{5, 0}, {5, 5}}, {{0, 0}, {10, 0}}, 0, 9, 0, 0, "starts on a segment"},
        {{{5, 0}, {5, 5}}, {{0, 0}, {10, 0}}, 1, 6, 0, 0, "starts on a segment, allowed"},
        {{{5, 5}, {5, 0}}, {{0, 0}, {10, 0}}, 1, 7, 1, 0, "ends on a segment, allowed"},
        {{{5, 5}, {5, 0}}, {{0, 0}, {10, 0}}, 0, 9, 1, 0, "ends on a segment"},
        {{{0, 0}, {10, 0}}, {{5, 5}, {5, 0}, {6, 5}}, 0, 10, 0, 1, "another line's vertex on a segment"},
        {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, 0, 11, 0, 0, "crossing"},
        {{{0, 0}, {10, 10}}, {{20, 0}, {30, 0}}, 0, 0, 0, 0, "apart"},
    };
    for (Cas &c : casos) {
        COMPROVACIO_LINIA l = LiniaGeom(c.linia);
        uint32_t n_altra = uint32_t(c.altra.size());
        l.VertexsAltres = c.altra.data();
        // Points at one count per other line. With NAltres at 1 a single local is enough, but it
        // has to live until the check returns.
        l.NVertexsAltres = &n_altra;
        l.NAltres = 1;
        l.Opcions = c.opcions;
        EXPECT_EQ(ComprovaInterseccionsAmbLinies(&l, 0.00001), 0);
        EXPECT_EQ(l.Resultat, c.codi) << c.que;
        if (c.codi) {
            EXPECT_EQ(l.IVertex, c.i) << c.que;
            EXPECT_EQ(l.JVertex, c.j) << c.que;
            // There is just one other line, so the index reported must be 0.
            EXPECT_EQ(l.IAltra, 0u) << c.que;
        }
    }
}

TEST(GeometriaTolerant, BlockPruningChangesNoAnswer)
{
    // Long zigzags, one of which comes back across itself near its end: the same answer with block
    // envelopes as without, on the line itself and against a second line.
    for (uint32_t n : {25u, 430u, 8100u}) {
        for (int creua : {0, 1}) {
            std::vector<PUNT_2D> v;
            // Height alternates between 0 and 1, so neighbouring segments meet only at their
            // shared vertex.
            for (uint32_t k = 0; k < n; k++) v.push_back({double(k), (k % 2) ? 1.0 : 0.0});
            // Adds one long segment from the last vertex back to the middle at height 0.3, below
            // the peaks, so it cuts through about half of the zigzag.
            if (creua) v.push_back({double(n) / 2 + 0.5, 0.3});
            COMPROVACIO_LINIA sense = LiniaGeom(v);
            ComprovaAutoInterseccionsLinia(&sense, 0.00001);
            ENVOLUPANTS_BLOCS blocs{};
            uint32_t nv = uint32_t(v.size());
            // The envelopes describe exactly the vertices in v, so they are built after the last
            // one has been added.
            ASSERT_NE(CreaEnvolupantsPerBlocs(&blocs, v.data(), &nv, 1), nullptr);
            COMPROVACIO_LINIA amb = LiniaGeom(v);
            amb.Blocs = &blocs;
            ComprovaAutoInterseccionsLinia(&amb, 0.00001);
            EXPECT_EQ(amb.Resultat, creua ? 11 : 0) << n;
            EXPECT_EQ(amb.Resultat, sense.Resultat) << n;
            // With many crossings on the returning segment, pruning must lead to the same pair and
            // not merely to the same code.
            EXPECT_EQ(amb.IVertex, sense.IVertex) << n;
            EXPECT_EQ(amb.JVertex, sense.JVertex) << n;

            // An upright segment halfway between the last two zigzag vertices, where the zigzag is
            // at height 0.5. Coming down from 3 to 0.2 it crosses; stopping at 2 it stays above
            // the peaks.
            std::vector<PUNT_2D> prova{{double(n) - 1.5, 3}, {double(n) - 1.5, creua ? 0.2 : 2.0}};
            COMPROVACIO_LINIA a1 = LiniaGeom(prova), a2 = LiniaGeom(prova);
            a1.VertexsAltres = a2.VertexsAltres = v.data();
            a1.NVertexsAltres = a2.NVertexsAltres = &nv;
            a1.NAltres = a2.NAltres = 1;
            // The only difference between the two structures, so any difference in the answers
            // comes from the block envelopes.
            a2.BlocsAltres = &blocs;
            ComprovaInterseccionsAmbLinies(&a1, 0.00001);
            ComprovaInterseccionsAmbLinies(&a2, 0.00001);
            EXPECT_EQ(a2.Resultat, creua ? 11 : 0) << n;
            EXPECT_EQ(a1.Resultat, a2.Resultat) << n;
            EXPECT_EQ(a1.JVertex, a2.JVertex) << n;
            // Released in every round, and only after the last check that points to them.
            AlliberaEnvolupantsPerBlocs(&blocs);
        }
    }
}
