// The sorted list of numbered points and the segment parameters of line insertion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "geometry/TopDBF_geom.h"
#include "topo/GiraArc.h"

namespace {

std::vector<uint32_t> NumerosPunts(const PUNT_NUMERAT *l, uint32_t n)
{
    std::vector<uint32_t> r;
    for (uint32_t i = 0; i < n; i++) r.push_back(l[i].numero);
    return r;
}

} // namespace

TEST(GiraArcPunts, AddFindAndRemoveNumberedPoints)
{
    PUNT_NUMERAT *l = nullptr;
    uint32_t n = 0;
    const PUNT_2D punts[] = {{3, 1}, {1, 1}, {2, 5}, {2, 4}, {5, 0}};
    for (uint32_t i = 0; i < 5; i++) {
        ASSERT_EQ(AfegeixPuntNumerat(&punts[i], &l, n, i + 1), i + 1);
        n++;
    }
    // Sorted by X, then Y.
    EXPECT_EQ(NumerosPunts(l, n), (std::vector<uint32_t>{2, 4, 3, 1, 5}));
    // An equal point (a few ulps away) is found, takes the stored place and keeps its number.
    PUNT_2D q{std::nextafter(2.0, 3.0), 4};
    int32_t i = -1;
    EXPECT_EQ(CercaPuntNumerat(&q, l, &i, n), 1);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(q.x, 2.0);
    EXPECT_EQ(AfegeixPuntNumerat(&q, &l, n, 99), 4u);
    // A point not there: its place.
    PUNT_2D r{2.5, 0};
    EXPECT_EQ(CercaPuntNumerat(&r, l, &i, n), 0);
    EXPECT_EQ(i, 3);
    PUNT_2D abans{0, 0};
    EXPECT_EQ(CercaPuntNumerat(&abans, l, &i, n), 0);
    EXPECT_EQ(i, 0);
    // Removing the point numbered 3 leaves the numbers 1 to 4.
    EXPECT_EQ(TreuPuntNumerat(&punts[2], &l, n), 2);
    n--;
    EXPECT_EQ(NumerosPunts(l, n), (std::vector<uint32_t>{2, 3, 1, 4}));
    EXPECT_EQ(TreuPuntNumerat(&r, &l, n), -1);
    free(l);
}

TEST(GiraArcPunts, EqualPointsWithSeveralNumbersAndAllAtOneX)
{
    // Two equal points under the tolerance with different numbers: the last one not greater is the answer
    // when it is equal, whatever its number.
    PUNT_NUMERAT l[] = {{{1, 1}, 7}, {{1, 1}, 4}, {{1, 2}, 1}};
    PUNT_2D p{1, 1};
    int32_t i = -1;
    EXPECT_EQ(CercaPuntNumerat(&p, l, &i, 3), 1);
    EXPECT_EQ(l[i].numero == 7 || l[i].numero == 4, true);
    PUNT_2D q{1, 3};
    EXPECT_EQ(CercaPuntNumerat(&q, l, &i, 3), 0);
    EXPECT_EQ(i, 3);
    PUNT_NUMERAT *u = nullptr;
    EXPECT_EQ(AfegeixPuntNumerat(&p, &u, 0, 5), 5u);
    EXPECT_EQ(TreuPuntNumerat(&p, &u, 1), 0);
    EXPECT_EQ(u, nullptr);
}

TEST(GiraArcPunts, SegmentParameters)
{
    // The default tolerances of a layer in map units, as a topology job sets them.
    const double radi = DonaRadiCapturaTopologia(), tolerancia = DonaToleranciaCoordenadesTopologia();
    EstableixToleranciesTopologia(1e-5, 1e-5);
    const PUNT_2D c{0, 0}, d{10, 0};
    double t = -1;
    // A on CD: 0; B on CD: 1; otherwise the formula ((C.y - A.y) h + (A.x - C.x) l) / m.
    ParametreTallSegments({5, 0}, {5, 5}, c, d, 1, 2, 4, &t);
    EXPECT_EQ(t, 0);
    ParametreTallSegments({5, 5}, {5, 0}, c, d, 1, 2, 4, &t);
    EXPECT_EQ(t, 1);
    ParametreTallSegments({3, 5}, {4, 6}, c, d, 1, 2, 4, &t);
    EXPECT_DOUBLE_EQ(t, ((0 - 5) * 1.0 + (3 - 0) * 2.0) / 4);
    double s = -1;
    ParametreSobreSegment(c, d, {4, 0}, {4, 3}, 1, 1, 1, 1, 0, &s);
    EXPECT_EQ(s, 0);
    ParametreSobreSegment(c, d, {4, 3}, {4, 0}, 1, 1, 1, 1, 0, &s);
    EXPECT_EQ(s, 1);
    ParametreSobreSegment(c, d, {0, 0}, {4, 3}, 1, 1, 1, 1, 0, &s);
    EXPECT_EQ(s, 0);
    ParametreSobreSegment(c, d, {3, 3}, {4, 4}, 2, 3, 4, 5, 0.5, &s);
    EXPECT_DOUBLE_EQ(s, (0.5 * 2 + 0 - 3) / 4);
    ParametreSobreSegment(c, d, {3, 3}, {4, 4}, 2, 3, 0, 5, 0.5, &s);
    EXPECT_DOUBLE_EQ(s, (0.5 * 3 + 0 - 3) / 5);
    EstableixToleranciesTopologia(radi, tolerancia);
}
