// The two inner steps of noding a new line, one pair of segments at a time, on pairs worked by hand: what
// a crossing, a touch at an end, a run along each other and a pair apart ask of the line and of the arc.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "topo/GiraArc.h"

namespace {

const double kTolParells = 1e-3;
const uint32_t kArcParells = 3;

struct ParellNodat {
    PUNT_2D a, b;
    std::vector<PUNT_2D> arc;
    uint32_t j;
};

void EsperaPunts(const std::vector<PUNT_LINIA_NODAT> &fets, const std::vector<PUNT_LINIA_NODAT> &esperats)
{
    ASSERT_EQ(fets.size(), esperats.size());
    for (size_t k = 0; k < fets.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(fets[k].t, esperats[k].t);
        EXPECT_DOUBLE_EQ(fets[k].p.x, esperats[k].p.x);
        EXPECT_DOUBLE_EQ(fets[k].p.y, esperats[k].p.y);
        EXPECT_EQ(fets[k].existent, esperats[k].existent);
    }
}

void EsperaTalls(const std::vector<TALL_ARC_NODAT> &fets, const std::vector<TALL_ARC_NODAT> &esperats)
{
    ASSERT_EQ(fets.size(), esperats.size());
    for (size_t k = 0; k < fets.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(fets[k].arc, esperats[k].arc);
        EXPECT_EQ(fets[k].v, esperats[k].v);
        EXPECT_DOUBLE_EQ(fets[k].s, esperats[k].s);
        EXPECT_DOUBLE_EQ(fets[k].p.x, esperats[k].p.x);
        EXPECT_DOUBLE_EQ(fets[k].p.y, esperats[k].p.y);
    }
}

struct CasParell {
    const char *nom;
    ParellNodat parell;
    int resultat; // of the pair's handling
    PUNT_2D a, b; // the new segment's ends afterwards
    std::vector<PUNT_LINIA_NODAT> punts;
    std::vector<TALL_ARC_NODAT> talls;
    std::vector<std::pair<double, double>> coberts;
    bool separats; // the two envelopes are apart
};

// Worked by hand with a tolerance of 1e-3. GCC 12 takes the members of the braced list's temporaries for
// maybe uninitialized on its unwinding path when it optimises (a known false report).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
const std::vector<CasParell> &CasosParells()
{
    static const std::vector<CasParell> casos = {
        // The diagonals of a 10 x 10 square cross at their middles: both are cut at (5, 5).
        {"crossing", {{0, 0}, {10, 10}, {{0, 10}, {10, 0}}, 0}, 1, {0, 0}, {10, 10},
         {{0.5, {5, 5}, false}}, {{kArcParells, 0, 0.5, {5, 5}}}, {}, false},
        // The new segment ends 0.4e-3 from the arc's end vertex: its end takes the vertex's place; an arc's
        // end is a node already, so nothing is split.
        {"touching at the arc's end", {{0, 0}, {4.9996, 5.0002}, {{5, 5}, {10, 0}}, 0}, 2, {0, 0}, {5, 5},
         {{1, {5, 5}, true}}, {}, {}, false},
        // The new segment ends on the middle of a vertical segment: the arc is split under that end.
        {"touching inside the arc", {{0, 0}, {5, 0}, {{5, -5}, {5, 5}}, 0}, 1, {0, 0}, {5, 0},
         {{1, {5, 0}, false}}, {{kArcParells, 0, 0.5, {5, 0}}}, {}, false},
        // An inner vertex of the arc on the middle of the new segment: the arc is split at that vertex.
        {"inner vertex on the line", {{0, 0}, {10, 0}, {{5, 5}, {5, 0}, {8, -5}}, 0}, 1, {0, 0}, {10, 0},
         {{0.5, {5, 0}, true}}, {{kArcParells, 1, 0, {5, 0}}}, {}, false},
        // Along each other from x = 4 to x = 10: the line is cut at the arc's end (4, 0), the arc is split
        // under the line's end (10, 0), at 6/11 of its segment, and the stretch from t 0.4 to 1 is covered.
        {"collinear overlap", {{0, 0}, {10, 0}, {{4, 0}, {15, 0}}, 0}, 1, {0, 0}, {10, 0},
         {{0.4, {4, 0}, true}, {1, {10, 0}, false}}, {{kArcParells, 0, 6.0 / 11.0, {10, 0}}}, {{0.4, 1}}, false},
        // A segment 5 above, not parallel: their lines meet at x = -50, outside both.
        {"apart", {{0, 0}, {10, 0}, {{0, 5}, {10, 6}}, 0}, 2, {0, 0}, {10, 0}, {}, {}, {}, true},
        // Parallel, 2 apart.
        {"parallel apart", {{0, 0}, {10, 0}, {{0, 2}, {10, 2}}, 0}, 2, {0, 0}, {10, 0}, {}, {}, {}, true},
    };
    return casos;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(ParellsNodat, TractaInterseccioSegments)
{
    for (const CasParell &c : CasosParells()) {
        SCOPED_TRACE(c.nom);
        PUNT_2D a = c.parell.a, b = c.parell.b;
        NODAT_SEGMENT r;
        EXPECT_EQ(TractaInterseccioSegments(&a, &b, c.parell.arc.data(), uint32_t(c.parell.arc.size()), c.parell.j, kArcParells,
                                            kTolParells, &r),
                  c.resultat);
        EXPECT_DOUBLE_EQ(a.x, c.a.x);
        EXPECT_DOUBLE_EQ(a.y, c.a.y);
        EXPECT_DOUBLE_EQ(b.x, c.b.x);
        EXPECT_DOUBLE_EQ(b.y, c.b.y);
        EsperaPunts(r.punts, c.punts);
        EsperaTalls(r.talls, c.talls);
        EXPECT_EQ(r.coberts, c.coberts);
    }
}

// The filter hands the same pairs on (the arc to be split said by the flag), and passes over a pair whose
// envelopes are apart by more than the tolerance, even where the two lines would meet further on.
TEST(ParellsNodat, TractaSegmentArcExistent)
{
    for (const CasParell &c : CasosParells()) {
        SCOPED_TRACE(c.nom);
        PUNT_2D a = c.parell.a, b = c.parell.b;
        NODAT_SEGMENT r;
        int canvi = -1;
        EXPECT_EQ(TractaSegmentArcExistent(&a, &b, c.parell.arc.data(), uint32_t(c.parell.arc.size()), c.parell.j, kArcParells,
                                           kTolParells, &canvi, &r),
                  c.separats ? 2 : 0);
        EXPECT_EQ(canvi, c.resultat == 1 ? 1 : 0);
        EsperaPunts(r.punts, c.punts);
        EsperaTalls(r.talls, c.talls);
        EXPECT_EQ(r.coberts, c.coberts);
    }
    struct Cas {
        const char *nom;
        ParellNodat parell;
        int resultat, canvi;
        size_t talls;
    } casos[] = {
        // Far apart: skipped without a look.
        {"apart", {{0, 0}, {1, 1}, {{5, 5}, {6, 7}}, 0}, 2, 0, 0},
        // The envelopes meet, the segments do not: handled, nothing asked.
        {"envelopes meet", {{0, 0}, {10, 10}, {{6, 0}, {10, 3}}, 0}, 0, 0, 0},
        // A vertical segment 0.5e-3 beyond the line's end: within the tolerance, the arc is split under it.
        {"within the tolerance", {{0, 0}, {10, 0}, {{10.0005, -5}, {10.0005, 5}}, 0}, 0, 1, 1},
        // 2e-3 beyond it: apart.
        {"beyond the tolerance", {{0, 0}, {10, 0}, {{10.002, -5}, {10.002, 5}}, 0}, 2, 0, 0},
        // The second segment of the arc is the one crossed.
        {"second segment", {{0, 0}, {10, 0}, {{-5, 8}, {5, 5}, {5, -5}}, 1}, 0, 1, 1},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        PUNT_2D a = c.parell.a, b = c.parell.b;
        NODAT_SEGMENT r;
        int canvi = -1;
        EXPECT_EQ(TractaSegmentArcExistent(&a, &b, c.parell.arc.data(), uint32_t(c.parell.arc.size()), c.parell.j, kArcParells,
                                           kTolParells, &canvi, &r),
                  c.resultat);
        EXPECT_EQ(canvi, c.canvi);
        EXPECT_EQ(r.talls.size(), c.talls);
        if (c.resultat == 2) {
            EXPECT_TRUE(r.punts.empty() && r.coberts.empty());
        }
    }
    // The crossing of the second segment lies at (5, 0), half-way down it.
    PUNT_2D a{0, 0}, b{10, 0};
    const std::vector<PUNT_2D> arc = {{-5, 8}, {5, 5}, {5, -5}};
    NODAT_SEGMENT r;
    int canvi = 0;
    ASSERT_EQ(TractaSegmentArcExistent(&a, &b, arc.data(), 3, 1, kArcParells, kTolParells, &canvi, &r), 0);
    EsperaTalls(r.talls, {{kArcParells, 1, 0.5, {5, 0}}});
    EsperaPunts(r.punts, {{0.5, {5, 0}, false}});
}

} // namespace
