// Events, segment records and segment relations of the sweep line, on small hand-made cases whose answers
// are fixed by the geometry (literal crossing points, feet and orders).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ajuts_escombrat.h"
#include "ajuts_tessim.h"
#include "testenv.h"
#include "geometry/TopDBF_geom.h"
#include "topo/tessim2r.h"

using escombrattest::EstatEscombrat;

TEST(EsdevenimentsEscombrat, PointsWithinTheBoxShareAnEventAndSnapTheirX)
{
    const double t = 1.0;
    EstatEscombrat s(t);
    const int32_t a = s.Esdeveniment(10, 10);
    bool nou = true;
    EXPECT_EQ(s.Esdeveniment(10 + 0.6 * t, 10 + 0.6 * t, &nou), a);
    EXPECT_FALSE(nou);
    const int32_t b = s.Esdeveniment(10 + 0.6 * t, 10 + 1.2 * t, &nou);
    EXPECT_TRUE(nou);
    EXPECT_NE(b, a);
    EXPECT_EQ(DonaEsdeveniment(s, b)->Punt.x, 10.0) << "the new event takes the X of the one it snapped to";
    EXPECT_EQ(DonaEsdeveniment(s, b)->Punt.y, 10 + 1.2 * t);
    // In queue order the larger Y comes first at one X.
    const int32_t primer = PrimerNodeArbreRB(s.Esdeveniments);
    EXPECT_EQ(s.Esdeveniments->llista[primer].element, b);
    EXPECT_EQ(s.Esdeveniments->llista[SeguentNodeArbreRB(s.Esdeveniments, primer)].element, a);
    // Snapping to a smaller X noted the first snapped X.
    EXPECT_EQ(s.XPrimerAjust, 10.0);
}

TEST(EsdevenimentsEscombrat, EventOrderTable)
{
    EstatEscombrat s(0.5);
    struct Cas {
        PUNT_2D a, b;
        int ajusta;
        int32_t esperat;
        double x_despres;
    } casos[] = {
        {{0, 0}, {0.4, -0.4}, 0, 0, 0},     // within the square box
        {{0, 0}, {0.4, 0.4}, 0, 0, 0},      // a corner of the box, not a circle
        {{2, 0}, {1, 5}, 0, 1, 2},          // X decides
        {{1, 0}, {2, -5}, 0, -1, 1},
        {{1, 3}, {1.2, 0}, 0, -1, 1},       // X within t: the larger Y first
        {{1, -3}, {1.2, 0}, 0, 1, 1},
        {{1, 3}, {1.2, 0}, 1, -3, 1.2},     // with snapping the key takes the stored X
        {{1, 3}, {1, 0}, 1, -1, 1},         // already the same X: no snap
    };
    for (const Cas &c : casos) {
        PUNT_2D a = c.a;
        EXPECT_EQ(ComparaPuntsEscombrat(s, &a, &c.b, c.ajusta, 0.5), c.esperat) << c.a.x << "," << c.a.y;
        EXPECT_EQ(a.x, c.x_despres);
    }
}

TEST(EsdevenimentsEscombrat, SegmentsAreHungBetweenTheirEventsAndRemovalRenumbers)
{
    EstatEscombrat s(0.001);
    const int32_t e = s.Esdeveniment(0, 0);
    const int32_t r1 = s.Esdeveniment(5, 1), r2 = s.Esdeveniment(5, 2), l3 = s.Esdeveniment(-5, 3);
    s.Tram(0, 0, 1, e, r1);
    s.Tram(1, 4, 5, e, r2);
    s.Tram(2, 7, 6, e, l3);
    const ESDEVENIMENT *ee = DonaEsdeveniment(s, e);
    ASSERT_EQ(ee->NTrams, 3);
    EXPECT_EQ(ee->Trams[0].Extrem, 0u);
    EXPECT_EQ(ee->Trams[2].Extrem, 1u) << "the left end of the third segment is at x = -5";
    EXPECT_EQ(ee->Trams[2].EsdevenimentEsquerre, uint32_t(l3));
    EXPECT_EQ(DonaEsdeveniment(s, r1)->Trams[0].VertexAqui, 1u);
    EXPECT_EQ(DonaEsdeveniment(s, r1)->Trams[0].VertexAltre, 0u);
    EXPECT_EQ(DonaEsdeveniment(s, r2)->Trams[0].PosicioEsquerre, 1);
    EXPECT_EQ(DonaEsdeveniment(s, l3)->Trams[0].PosicioDret, 2);
    EsborraTramDEsdeveniment(s, e, 0);
    ee = DonaEsdeveniment(s, e);
    ASSERT_EQ(ee->NTrams, 2);
    EXPECT_EQ(ee->Trams[0].Arc, 1u);
    EXPECT_EQ(ee->Trams[0].PosicioEsquerre, 0);
    EXPECT_EQ(DonaEsdeveniment(s, r2)->Trams[0].PosicioEsquerre, 0) << "the partner follows the move";
    EXPECT_EQ(ee->Trams[1].PosicioDret, 1);
    EXPECT_EQ(DonaEsdeveniment(s, l3)->Trams[0].PosicioDret, 1);
    // A segment whose two ends are one event is refused.
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    EXPECT_EQ(CreaTramEntreEsdeveniments(s, 3, 0, 1, e, e, -1), 0);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
}

TEST(EsdevenimentsEscombrat, AMissingEventIsAnInternalErrorNamingTheFirstFailure)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    EstatEscombrat s(0.001);
    tvtest::ResetUser();
    EXPECT_EQ(DonaEsdeveniment(s, -1), nullptr);
    EXPECT_EQ(DonaTramEstat(s, -1), nullptr);
    ASSERT_EQ(tvtest::User().boxes.size(), 2u);
    const std::string &t1 = tvtest::User().boxes[0].text, &t2 = tvtest::User().boxes[1].text;
    EXPECT_NE(t1.find("Unexpected error in line"), std::string::npos) << t1;
    EXPECT_NE(t1.find("tessim2r"), std::string::npos) << t1;
    EXPECT_EQ(t1, t2) << "every later message shows the line of the first failure";
    EXPECT_NE(LiniaPrimeraFallada, 0);
}

// An event's 16-bit count stops with a failure instead of wrapping.
TEST(EsdevenimentsEscombrat, AnEventFullOfSegmentEndsFailsInsteadOfWrapping)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    EstatEscombrat s(0.001);
    ESDEVENIMENT e{};
    e.NTramsReservats = 65534;
    e.NTrams = 65534;
    tvtest::ResetUser();
    EXPECT_FALSE(AmpliaTramsEsdeveniment(&e));
    EXPECT_EQ(e.NTramsReservats, 65534);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
}

// Events' lists grow from 2 entries by 4 at a time through the sizes that are handed out again once given
// back, and past them by half their size (a collinear run cut at an event gathers thousands of entries,
// which steps of 4 copied again and again): every entry written stays where it was, the new room is zeroed,
// and the lists of several events growing in turn do not overlap.
TEST(EsdevenimentsEscombrat, ListsKeepTheirEntriesAsTheyGrow)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    EstatEscombrat s(0.001);
    const int32_t evs[3] = {s.Esdeveniment(0, 0), s.Esdeveniment(1, 0), s.Esdeveniment(2, 0)};
    // Entry k of event e holds e * 1000 + k in its arc field.
    for (uint32_t k = 0; k < 100; k++)
        for (int32_t e : evs) {
            ESDEVENIMENT *ev = DonaEsdeveniment(s, e);
            ASSERT_TRUE(AmpliaTramsEsdeveniment(ev)) << "entry " << k;
            ASSERT_LT(ev->NTrams, ev->NTramsReservats);
            const uint32_t esperat_reservats = k < 2 ? 2 : k < 62 ? 2 + 4 * ((k - 2) / 4 + 1) : k < 93 ? 93 : 139;
            EXPECT_EQ(ev->NTramsReservats, esperat_reservats) << "entry " << k;
            for (uint16_t i = ev->NTrams; i < ev->NTramsReservats; i++)
                ASSERT_EQ(ev->Trams[i].Arc, 0u) << "new room is zeroed, entry " << k;
            ev->Trams[ev->NTrams].Arc = uint32_t(e) * 1000 + k;
            ev->NTrams++;
        }
    for (int32_t e : evs) {
        const ESDEVENIMENT *ev = DonaEsdeveniment(s, e);
        ASSERT_EQ(ev->NTrams, 100);
        for (uint16_t k = 0; k < 100; k++) EXPECT_EQ(ev->Trams[k].Arc, uint32_t(e) * 1000 + k) << "event " << e;
    }
    // A list given back by the rebuilding (every piece taken) and the others at the release leave nothing
    // behind (checked by the leak sanitizer).
    ESDEVENIMENT *ev = DonaEsdeveniment(s, evs[0]);
    for (uint16_t k = 0; k < ev->NTrams; k++) ev->Trams[k].Consumit = 1;
    AlliberaTramsConsumits(s.Esdeveniments, evs[0]);
    EXPECT_EQ(DonaEsdeveniment(s, evs[0])->Trams, nullptr);
    EXPECT_EQ(DonaEsdeveniment(s, evs[0])->NTramsReservats, 0);
}

// A growth refused by the allocator leaves the list as it was, with message 264.
TEST(EsdevenimentsEscombrat, ARefusedGrowthLeavesTheListWhole)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    EstatEscombrat s(0.001);
    const int32_t e = s.Esdeveniment(0, 0);
    for (uint32_t mida : {2u, 6u, 62u, 93u}) {
        ESDEVENIMENT *ev = DonaEsdeveniment(s, e);
        while (ev->NTramsReservats < mida || ev->NTrams < ev->NTramsReservats) {
            ASSERT_TRUE(AmpliaTramsEsdeveniment(ev));
            ev->Trams[ev->NTrams].Arc = 7 + ev->NTrams;
            ev->NTrams++;
        }
        ASSERT_EQ(ev->NTramsReservats, mida);
        const TRAM *abans = ev->Trams;
        tvtest::ResetUser();
        {
            tessimtest::FallaAssignacio f(1);
            EXPECT_FALSE(AmpliaTramsEsdeveniment(ev)) << "full list of " << mida;
        }
        EXPECT_EQ(ev->Trams, abans);
        EXPECT_EQ(ev->NTramsReservats, mida);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_NE(tvtest::User().boxes[0].text.find("Out of memory"), std::string::npos) << tvtest::User().boxes[0].text;
        for (uint16_t k = 0; k < ev->NTrams; k++) ASSERT_EQ(ev->Trams[k].Arc, 7u + k);
    }
}

TEST(RelacionsEscombrat, PointOnSegment)
{
    const double t = 0.01;
    EstatEscombrat s(t);
    PUNT_2D q{0, 0}, r{100, 50}, peu{};
    // 0.5 t off the middle, along the normal (-1, 2)/sqrt(5).
    const double k = 0.5 * t / std::sqrt(5.0);
    PUNT_2D p{50 - k, 25 + 2 * k};
    EXPECT_EQ(PuntSobreTramEscombrat(s, &p, &q, &r, &peu), 1);
    EXPECT_NEAR(peu.x, 50, 1e-9);
    EXPECT_NEAR(peu.y, 25, 1e-9);
    // 0.5 t from an end: within the strict distance t of it, so not on the interior.
    PUNT_2D p2{0.5 * t * 2 / std::sqrt(5.0), 0.5 * t / std::sqrt(5.0)};
    EXPECT_EQ(PuntSobreTramEscombrat(s, &p2, &q, &r, nullptr), 0);
    // 3 t off the line: not on it.
    PUNT_2D p3{50 - 6 * k, 25 + 12 * k};
    EXPECT_EQ(PuntSobreTramEscombrat(s, &p3, &q, &r, nullptr), 0);
    // A vertical segment gives the X of the end farther from p in Y.
    PUNT_2D v1{10, 0}, v2{10.004, 100}, pv{10.002, 20};
    EXPECT_EQ(PuntSobreTramEscombrat(s, &pv, &v1, &v2, &peu), 1);
    EXPECT_EQ(peu.x, 10.004);
    EXPECT_EQ(peu.y, 20);
    // A short oblique segment (4.5 t long): 0.5 t off it along the normal, at 0.7 of its length, is on it.
    PUNT_2D c1{0, 0}, c2{0.04, 0.02}, pc{0.028 - k, 0.014 + 2 * k};
    EXPECT_EQ(PuntSobreTramEscombrat(s, &pc, &c1, &c2, &peu), 1);
    EXPECT_NEAR(peu.x, 0.028, 1e-12);
    EXPECT_NEAR(peu.y, 0.014, 1e-12);
    // A short segment rising by 1.2 t over 200 t, just off the horizontal: a point on its line 1.2 t from
    // its left end (beyond the tolerance of it) is on it, its foot the point itself.
    PUNT_2D h1{0, 0}, h2{2, 0.012}, ph{0.012, 0.000072};
    EXPECT_EQ(PuntSobreTramEscombrat(s, &ph, &h1, &h2, &peu), 1);
    EXPECT_NEAR(peu.x, 0.012, 1e-12);
    EXPECT_NEAR(peu.y, 0.000072, 1e-12);
    // Off a diagonal segment along its normal: within the distance t it is on it, beyond it not, though its
    // foot then lies within t of it along both X and Y; as the pairwise search decides.
    EstableixToleranciesTopologia(t, t);
    const PUNT_2D d1{0, 0}, d2{100, 100};
    for (const auto &[fora, sobre] : {std::pair{0.9, 1}, std::pair{1.06, 0}, std::pair{1.4, 0}}) {
        const PUNT_2D pd{50 - fora * t / std::sqrt(2.0), 50 + fora * t / std::sqrt(2.0)};
        EXPECT_EQ(PuntSobreTramEscombrat(s, &pd, &d1, &d2, nullptr), sobre) << fora << " t off";
        EXPECT_EQ(PuntSobreSegment(&pd, &d1, &d2, nullptr), sobre) << fora << " t off, pairwise";
    }
}

TEST(RelacionsEscombrat, CrossingOfTwoSegments)
{
    EstatEscombrat s(1e-6);
    struct Cas {
        PUNT_2D a, b, c, d;
        int esperat;
        PUNT_2D x;
    } casos[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, {5, 5}},
        {{0, 0}, {4, 2}, {1, 3}, {3, -1}, 1, {2, 1}},
        {{5, -5}, {5, 5}, {0, 1}, {10, 3}, 1, {5, 2}},   // vertical first
        {{0, 1}, {10, 3}, {5, -5}, {5, 5}, 1, {5, 2}},   // vertical second
        {{0, 0}, {10, 10}, {5, 5}, {10, 0}, 0, {}},      // at an end: not a proper crossing
        {{0, 0}, {10, 0}, {0, 1e-7}, {10, 1e-7}, 0, {}}, // parallel and closer than t
        {{0, 0}, {1, 1}, {2, 0}, {3, -1}, 0, {}},        // apart
    };
    for (const Cas &c : casos) {
        PUNT_2D x{};
        EXPECT_EQ(CreuamentTramsEscombrat(s, &c.a, &c.b, &c.c, &c.d, &x), c.esperat) << c.a.x << "," << c.a.y;
        if (c.esperat) {
            EXPECT_NEAR(x.x, c.x.x, 1e-12);
            EXPECT_NEAR(x.y, c.x.y, 1e-12);
        }
    }
}

TEST(RelacionsEscombrat, RelationCodes)
{
    EstatEscombrat s(0.001, 8, {5, 1, 2, 3, 4, 0, 6, 7});
    // Events in a small grid.
    auto E = [&](double x, double y) { return s.Esdeveniment(x, y); };
    struct Seg {
        uint32_t arc;
        PUNT_2D p, q;
    };
    struct Cas {
        const char *nom;
        Seg a, b;
        RELACIO_TRAMS codi;
        PUNT_2D p1;
    } casos[] = {
        {"cross", {0, {0, 0}, {10, 10}}, {1, {0, 10}, {10, 0}}, RELACIO_CREUAMENT, {5, 5}},
        {"apart", {0, {0, 0}, {1, 1}}, {1, {5, 0}, {6, -1}}, RELACIO_CAP, {2.9e301, 2.9e301}},
        {"same left", {0, {0, 0}, {10, 10}}, {1, {0, 0}, {10, 0}}, RELACIO_MATEIX_ESQUERRE, {2.9e301, 2.9e301}},
        {"A left is B right", {0, {10, 10}, {20, 0}}, {1, {0, 0}, {10, 10}}, RELACIO_A1_ES_B2, {2.9e301, 2.9e301}},
        {"A right is B left", {0, {0, 0}, {10, 10}}, {1, {10, 10}, {20, 0}}, RELACIO_A2_ES_B1, {2.9e301, 2.9e301}},
        {"same right", {0, {0, 0}, {10, 10}}, {1, {0, 20}, {10, 10}}, RELACIO_MATEIX_DRET, {2.9e301, 2.9e301}},
        {"T: B left on A", {0, {0, 0}, {10, 10}}, {1, {4, 4}, {9, 0}}, RELACIO_B1_SOBRE_A, {4, 4}},
        {"B right on A", {0, {0, 0}, {10, 10}}, {1, {1, 8}, {6, 6}}, RELACIO_B2_SOBRE_A, {6, 6}},
        {"A right on B", {0, {0, 0}, {5, 5}}, {1, {0, 10}, {10, 0}}, RELACIO_A2_SOBRE_B, {5, 5}},
        {"A left on B", {0, {5, 5}, {9, 0}}, {1, {0, 10}, {10, 0}}, RELACIO_A1_SOBRE_B, {5, 5}},
        {"same ends", {0, {0, 0}, {10, 10}}, {1, {0, 0}, {10, 10}}, RELACIO_MATEIXOS_EXTREMS, {0, 0}},
        {"same left, B right on A", {0, {0, 0}, {10, 10}}, {1, {0, 0}, {5, 5}}, RELACIO_ESQUERRE_B2_SOBRE_A, {5, 5}},
        {"same left, A right on B", {0, {0, 0}, {5, 5}}, {1, {0, 0}, {10, 10}}, RELACIO_ESQUERRE_A2_SOBRE_B, {5, 5}},
        {"same right, A left on B", {0, {5, 5}, {10, 10}}, {1, {0, 0}, {10, 10}}, RELACIO_DRET_A1_SOBRE_B, {5, 5}},
        {"same right, B left on A", {0, {0, 0}, {10, 10}}, {1, {5, 5}, {10, 10}}, RELACIO_DRET_B1_SOBRE_A, {5, 5}},
        {"overlap B1 A2", {0, {0, 0}, {6, 6}}, {1, {3, 3}, {10, 10}}, RELACIO_SOLAPA_B1_A2, {3, 3}},
        {"overlap A1 B2", {0, {3, 3}, {10, 10}}, {1, {0, 0}, {6, 6}}, RELACIO_SOLAPA_A1_B2, {3, 3}},
        {"A inside B", {0, {3, 3}, {6, 6}}, {1, {0, 0}, {10, 10}}, RELACIO_A_DINS_B, {3, 3}},
        {"B inside A", {0, {0, 0}, {10, 10}}, {1, {3, 3}, {6, 6}}, RELACIO_B_DINS_A, {3, 3}},
    };
    for (const Cas &c : casos) {
        const int32_t a1 = E(c.a.p.x, c.a.p.y), a2 = E(c.a.q.x, c.a.q.y);
        const int32_t b1 = E(c.b.p.x, c.b.p.y), b2 = E(c.b.q.x, c.b.q.y);
        const uint16_t ka = s.Tram(c.a.arc, 0, 1, a1, a2);
        const uint16_t kb = s.Tram(c.b.arc, 0, 1, b1, b2);
        const TRAM A = s.Entrada(a1, ka), B = s.Entrada(b1, kb);
        PUNT_2D p1{}, p2{};
        int32_t h = 0;
        uint32_t m = 99;
        EXPECT_EQ(RelacioTramsEscombrat(s, &A, &B, &p1, &p2, nullptr, nullptr, &h, 0, &m), c.codi) << c.nom;
        EXPECT_EQ(m, 1u) << "row 1 reads before row 0";
        EXPECT_NEAR(p1.x, c.p1.x, 1e-9) << c.nom;
        EXPECT_NEAR(p1.y, c.p1.y, 1e-9) << c.nom;
    }
}

// Overlapping collinear segments: the points of the row read first stay exactly where they are.
TEST(RelacionsEscombrat, OverlapKeepsThePriorityRowsPoints)
{
    EstatEscombrat s(0.01, 2, {1, 0});
    const int32_t a1 = s.Esdeveniment(0, 0), a2 = s.Esdeveniment(10, 5.003);
    const int32_t b1 = s.Esdeveniment(4, 2.004), b2 = s.Esdeveniment(20, 10);
    const uint16_t ka = s.Tram(0, 0, 1, a1, a2), kb = s.Tram(1, 0, 1, b1, b2);
    PUNT_2D p1{}, p2{};
    int32_t e1 = 0, e2 = 0;
    const TRAM A = s.Entrada(a1, ka), B = s.Entrada(b1, kb);
    ASSERT_EQ(RelacioTramsEscombrat(s, &A, &B, &p1, &p2, &e1, &e2, nullptr, 0, nullptr), RELACIO_SOLAPA_B1_A2);
    EXPECT_EQ(p1.x, 4);
    EXPECT_EQ(p1.y, 2.004) << "B's own end: B is the priority row";
    EXPECT_EQ(e1, b1);
    EXPECT_EQ(e2, a2);
    EXPECT_NE(p2.y, 5.003) << "A's end moves onto B";
    EXPECT_NEAR(p2.y, 5.0, 0.01);
}

// A vertical segment whose lower end lies on a steep one 1.4 tolerances from that one's lower end: the
// vertical comes down from above, so it sorts first, whichever row has priority (the contact is then the end
// or its foot, each less than the tolerance from the steep segment's left end along X).
TEST(RelacionsEscombrat, EndNearTheOtherSegmentsLeftEndSortsByItsDirection)
{
    for (const std::vector<uint32_t> &ordre : {std::vector<uint32_t>{0, 1}, std::vector<uint32_t>{1, 0}}) {
        EstatEscombrat s(0.001, 2, ordre);
        const int32_t a1 = s.Esdeveniment(0, 0), a2 = s.Esdeveniment(3.177082, 6.35337);
        const int32_t b1 = s.Esdeveniment(0.001329, 8.001157), b2 = s.Esdeveniment(0.001329, 0.0009);
        const uint16_t ka = s.Tram(0, 0, 1, a1, a2), kb = s.Tram(1, 0, 1, b1, b2);
        const TRAM A = s.Entrada(a1, ka), B = s.Entrada(b1, kb);
        int32_t h = 0;
        ASSERT_EQ(RelacioTramsEscombrat(s, &A, &B, nullptr, nullptr, nullptr, nullptr, &h, 0, nullptr),
                  RELACIO_B2_SOBRE_A);
        EXPECT_EQ(h, 3) << "the vertical first, row " << ordre[0] << " with priority";
    }
}

TEST(RelacionsEscombrat, DirectionsOrder)
{
    EstatEscombrat s(1e-9);
    PUNT_2D o{0, 0}, up{1, 1}, down{1, -1}, vert{0, 5};
    EXPECT_EQ(ComparaDireccionsEscombrat(s, &o, &up, &o, &down, 0), -1);
    EXPECT_EQ(ComparaDireccionsEscombrat(s, &o, &up, &o, &down, 1), 1);
    EXPECT_EQ(ComparaDireccionsEscombrat(s, &o, &vert, &o, &down, 1), -1) << "a vertical direction sorts lowest";
    PUNT_2D lluny{2, 2};
    EXPECT_EQ(ComparaDireccionsEscombrat(s, &o, &lluny, &o, &up, 0), 1) << "same angle: the farther end decides";
}

// Pairs on both sides of the envelope margin (twice the tolerance): apart, they have no relation; a little
// closer, an end within the tolerance of the other segment is still found.
TEST(RelacionsEscombrat, RelationCodesNearTheEnvelopeMargin)
{
    const double t = 0.01;
    struct Cas {
        const char *nom;
        PUNT_2D a1, a2, b1, b2;
        RELACIO_TRAMS codi;
    } casos[] = {
        {"below by 2.5 t", {0, 0}, {10, 0}, {2, -0.025}, {8, -0.03}, RELACIO_CAP},
        {"above by 2.5 t, rising", {0, 0}, {10, 1}, {2, 1.025}, {8, 5}, RELACIO_CAP},
        {"right by 2.5 t", {0, 0}, {10, 10}, {10.025, 0}, {20, 1}, RELACIO_CAP},
        {"left end 0.5 t below the interior", {0, 0}, {10, 0}, {5, -0.005}, {9, -5}, RELACIO_B1_SOBRE_A},
        {"right end 0.5 t above the interior", {0, 0}, {10, 0}, {1, 5}, {5, 0.005}, RELACIO_B2_SOBRE_A},
        {"right end 1.5 t below the interior", {0, 0}, {10, 0}, {1, -5}, {5, -0.015}, RELACIO_CAP},
        {"crossing", {0, 0}, {10, 0.01}, {5, -0.5}, {5.5, 0.5}, RELACIO_CREUAMENT},
    };
    for (const Cas &c : casos) {
        EstatEscombrat s(t); // each case's events alone: ends of one case would snap onto another's
        const int32_t a1 = s.Esdeveniment(c.a1.x, c.a1.y), a2 = s.Esdeveniment(c.a2.x, c.a2.y);
        const int32_t b1 = s.Esdeveniment(c.b1.x, c.b1.y), b2 = s.Esdeveniment(c.b2.x, c.b2.y);
        const uint16_t ka = s.Tram(0, 0, 1, a1, a2), kb = s.Tram(1, 0, 1, b1, b2);
        const TRAM A = s.Entrada(a1, ka), B = s.Entrada(b1, kb);
        EXPECT_EQ(RelacioTramsEscombrat(s, &A, &B, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr), c.codi)
            << c.nom;
    }
}

// The order of two directions from the origin is the order of their angles as atan2 gives them (a direction
// within the tolerance of vertical counts as -pi); angles equal within the relative margin fall to the
// ends' X. With flag 1: 1 when the first angle is the greater.
TEST(RelacionsEscombrat, DirectionsOrderFollowsTheAngles)
{
    const double t = 1e-3;
    EstatEscombrat s(t);
    struct Cas {
        const char *nom;
        PUNT_2D d1, d2;
        int esperat;
    } casos[] = {
        {"right, up and down", {1, 1}, {1, -1}, 1},
        {"left up against right up", {-1, 1}, {1, 1}, 1},
        {"left down against right down", {-1, -1}, {1, -1}, -1},
        {"left, up and down", {-1, 1}, {-1, -1}, 1},
        {"left, just up and just down", {-1, 1e-6}, {-1, -1e-6}, 1},
        {"left, zero and negative zero (pi, -pi)", {-1, 0.0}, {-1, -0.0}, 1},
        {"right, nearly parallel", {1, 1}, {1, 1 + 1e-7}, -1},
        {"left up, nearly parallel", {-1, 1}, {-1, 1 - 1e-7}, -1},
        {"left down, nearly parallel", {-1, -1}, {-1, -1 - 1e-7}, -1},
        {"same angle, the farther end first", {2, 2}, {1, 1}, 1},
        {"same angle, the nearer end first", {1, 1}, {2, 2}, -1},
        {"both sides of the vertical, angles apart", {1.5e-3, 1e9}, {-1.5e-3, 1e9}, -1},
        {"both sides of the vertical, angles equal within the margin", {1.5e-3, 1e13}, {-1.5e-3, 1e13}, 1},
        {"vertical within the tolerance sorts lowest", {5e-4, 5}, {1, -1}, -1},
    };
    const PUNT_2D o{0.0, 0.0};
    for (const Cas &c : casos) {
        EXPECT_EQ(ComparaDireccionsEscombrat(s, &o, &c.d1, &o, &c.d2, 1), c.esperat) << c.nom;
        // The angles themselves, where they plainly differ, agree with the table.
        const double a1 = std::fabs(c.d1.x) < t ? -M_PI : std::atan2(c.d1.y, c.d1.x);
        const double a2 = std::fabs(c.d2.x) < t ? -M_PI : std::atan2(c.d2.y, c.d2.x);
        if (std::fabs(a1 - a2) > 1e-12) {
            EXPECT_EQ(a1 > a2 ? 1 : -1, c.esperat) << c.nom << ": atan2";
        }
    }
}

// ---- The status structure and the neighbour checks ----

namespace {

// The sweep line at event e: the current event and the sweep point.
void MouLinia(ESTAT_ESCOMBRAT &s, int32_t e)
{
    static PUNT_2D punt;
    s.EsdevenimentActual = e;
    punt = DonaEsdeveniment(s, e)->Punt;
    s.Punt = &punt;
    s.EnvolupantVertexs = {-1e9, 1e9, -1e9, 1e9};
}

// Enters the segment whose left entry is at (e, k) into the status; its element.
int32_t Entra(ESTAT_ESCOMBRAT &s, int32_t e, uint16_t k)
{
    int32_t st = -1;
    const int32_t n = PosaTramALEstat(s, e, k, &st);
    EXPECT_EQ(st, 4);
    return n >= 0 ? s.Estat->llista[n].element : -1;
}

std::vector<uint32_t> ArcsDeLEstat(ESTAT_ESCOMBRAT &s)
{
    std::vector<uint32_t> a;
    for (int32_t n = PrimerNodeArbreRB(s.Estat); n >= 0; n = SeguentNodeArbreRB(s.Estat, n))
        a.push_back(static_cast<const TRAM *>(ElementNodeArbreRB(s.Estat, n))->Arc);
    return a;
}

} // namespace

// The status holds segments from top to bottom at the sweep line.
TEST(EstatEscombrat, SegmentsAreOrderedFromTopToBottom)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    EstatEscombrat s(1e-6);
    const int32_t a = s.Esdeveniment(0, 0), b = s.Esdeveniment(0.5, 5), c = s.Esdeveniment(1, -5);
    const int32_t fi = s.Esdeveniment(20, 0.1), fi2 = s.Esdeveniment(20, 6), fi3 = s.Esdeveniment(20, -6);
    const uint16_t k0 = s.Tram(0, 0, 1, a, fi), k1 = s.Tram(1, 0, 1, b, fi2), k2 = s.Tram(2, 0, 1, c, fi3);
    MouLinia(s, a);
    Entra(s, a, k0);
    MouLinia(s, b);
    Entra(s, b, k1);
    MouLinia(s, c);
    Entra(s, c, k2);
    EXPECT_EQ(ArcsDeLEstat(s), (std::vector<uint32_t>{1, 0, 2}));
    EXPECT_TRUE(VerificaArbreRB(s.Estat));
}

// One new segment without neighbours: nothing to check, nothing changes.
TEST(EstatEscombrat, ANewSegmentAloneChangesNothing)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    EstatEscombrat s(1e-6);
    const int32_t a = s.Esdeveniment(0, 0), b = s.Esdeveniment(10, 3);
    const uint16_t k = s.Tram(0, 0, 1, a, b);
    MouLinia(s, a);
    Entra(s, a, k);
    const uint32_t events = s.NEsdeveniments;
    EXPECT_EQ(ComprovaTramsNous(s), ESCOMBRAT_FET);
    EXPECT_EQ(s.NEsdeveniments, events);
    EXPECT_EQ(DonaEsdeveniment(s, a)->NTrams, 1);
    EXPECT_EQ(ArcsDeLEstat(s), (std::vector<uint32_t>{0}));
}

// A segment of the status passing exactly over an event with new segments is cut there.
TEST(EstatEscombrat, ASegmentPassingOverAnEventWithNewSegmentsIsCutThere)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    EstatEscombrat s(1e-6);
    const int32_t l = s.Esdeveniment(0, 0), r = s.Esdeveniment(10, 0);
    const int32_t m = s.Esdeveniment(5, 0), up = s.Esdeveniment(8, 4), dn = s.Esdeveniment(8, -4);
    const uint16_t kh = s.Tram(0, 0, 1, l, r);
    const uint16_t ku = s.Tram(1, 0, 1, m, up), kd = s.Tram(2, 0, 1, m, dn);
    MouLinia(s, l);
    Entra(s, l, kh);
    MouLinia(s, m);
    Entra(s, m, ku);
    Entra(s, m, kd);
    ASSERT_EQ(ComprovaTramsNous(s), ESCOMBRAT_FET);
    // The horizontal line now ends and starts at m: pieces l-m and m-r.
    const ESDEVENIMENT *em = DonaEsdeveniment(s, m);
    int de_la_linia = 0;
    for (uint16_t i = 0; i < em->NTrams; i++) de_la_linia += em->Trams[i].Arc == 0;
    EXPECT_EQ(de_la_linia, 2);
    EXPECT_EQ(DonaEsdeveniment(s, l)->Trams[kh].EsdevenimentDret, uint32_t(m));
    EXPECT_EQ(DonaEsdeveniment(s, r)->Trams[0].EsdevenimentEsquerre, uint32_t(m));
    EXPECT_TRUE(ComprovaEnllacosTrams(s));
}

// Rewinding from an event back to an earlier touched one leaves in the status exactly the segments that
// cross the sweep line just before the touched event; rewinding to the current event redoes only it.
TEST(EstatEscombrat, RewindingRestoresTheStatusBeforeTheTouchedEvent)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    EstatEscombrat s(1e-6);
    const int32_t a = s.Esdeveniment(0, 0), b = s.Esdeveniment(2, 5), c = s.Esdeveniment(4, -5);
    const int32_t fa = s.Esdeveniment(20, 0), fb = s.Esdeveniment(3, 9), fc = s.Esdeveniment(30, -5);
    const uint16_t ka = s.Tram(0, 0, 1, a, fa), kb = s.Tram(1, 0, 1, b, fb), kc = s.Tram(2, 0, 1, c, fc);
    // The sweep as the driver leaves it after events a, b, fb (b's segment ended) and c.
    MouLinia(s, a);
    Entra(s, a, ka);
    MouLinia(s, b);
    Entra(s, b, kb);
    MouLinia(s, fb);
    ASSERT_TRUE(TreuTramsQueAcabenDeLEstat(s, fb));
    MouLinia(s, c);
    Entra(s, c, kc);
    EXPECT_EQ(ArcsDeLEstat(s), (std::vector<uint32_t>{0, 2}));
    // b was touched: back to just before it, only a's segment crosses the line.
    s.PrimerEsdevenimentTocat = b;
    int32_t cursor = -1;
    ASSERT_TRUE(RetrocedeixEscombrat(s, &cursor));
    EXPECT_EQ(cursor, b);
    EXPECT_EQ(ArcsDeLEstat(s), (std::vector<uint32_t>{0}));
    // Rewinding from an event to itself undoes only that event.
    MouLinia(s, b);
    Entra(s, b, kb);
    s.PrimerEsdevenimentTocat = b;
    ASSERT_TRUE(RetrocedeixEscombrat(s, &cursor));
    EXPECT_EQ(cursor, b);
    EXPECT_EQ(ArcsDeLEstat(s), (std::vector<uint32_t>{0}));
}

// Two ends that fall on one contact point are merged into one event, but only where the rules allow it.
// The geometry (t = 0.1): B from (0, 0) to (10, 10) has the lower row number, so the foot (0.0849, 0.0849)
// of A's left end (0.1349, 0.0349) on B is the contact point; it lies within t of both left ends, which are
// not within t of each other. Each case forces the inconsistency that the checks are for: a merge outside
// the status comparisons at an event that was already there, and a dropped current event that has an event
// with segments between it and the kept one in the queue.
TEST(EstatEscombrat, MergingEndsAtAContactIsCheckedAgainstTheQueue)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    struct Cas {
        const char *nom;
        bool comparacio;
        bool esdeveniment_entre;
        int resultat;
    };
    const Cas casos[] = {
        {"merge outside comparison mode at an existing event", false, false, ESCOMBRAT_FALLADA},
        {"dropped current event with an event between it and the kept one", true, true, ESCOMBRAT_FALLADA},
        {"dropped current event next to the kept one", true, false, ESCOMBRAT_REINICI},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        EstatEscombrat s(0.1);
        LiniaPrimeraFallada = 0;
        const int32_t b1 = s.Esdeveniment(0, 0), b2 = s.Esdeveniment(10, 10);
        const int32_t a1 = s.Esdeveniment(0.1349, 0.0349), a2 = s.Esdeveniment(10, -5);
        const uint16_t kb = s.Tram(0, 0, 1, b1, b2), ka = s.Tram(1, 0, 1, a1, a2);
        if (c.esdeveniment_entre) s.Tram(2, 0, 1, s.Esdeveniment(0, -5), s.Esdeveniment(5, -8));
        MouLinia(s, a1);
        tvtest::ResetUser();
        PUNT_2D p{};
        int32_t e = -1, codi = -1, h = 0;
        PETICIO_CONTACTE pc{};
        pc.A = s.Entrada(a1, ka);
        pc.ElementA = -1;
        pc.B = s.Entrada(b1, kb);
        pc.ElementB = -1;
        pc.TallaB = 1;
        pc.ModeComparacio = uint8_t(c.comparacio);
        pc.Punt = &p;
        pc.Esdeveniment = &e;
        pc.Relacio = &codi;
        pc.Ordre = &h;
        EXPECT_EQ(TractaContacteTrams(s, &pc), c.resultat);
        EXPECT_EQ(codi, RELACIO_A1_SOBRE_B) << "A's left end on B";
        if (c.resultat == ESCOMBRAT_FALLADA) {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u);
            EXPECT_NE(tvtest::User().boxes[0].text.find("Unexpected error in line"), std::string::npos);
            EXPECT_NE(LiniaPrimeraFallada, 0);
            EXPECT_EQ(DonaEsdeveniment(s, a1)->NTrams, 1) << "nothing merged";
        } else {
            EXPECT_TRUE(tvtest::User().boxes.empty());
            EXPECT_EQ(DonaEsdeveniment(s, a1)->NTrams, 0) << "A's left end moved to B's";
            EXPECT_EQ(s.EsdevenimentActual, b1);
            EXPECT_EQ(e, b1);
            EXPECT_EQ(p.x, 0.0);
            EXPECT_EQ(p.y, 0.0);
            EXPECT_TRUE(ComprovaEnllacosTrams(s));
        }
    }
}
