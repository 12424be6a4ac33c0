// The sweep-line crossing search against the pairwise search and GEOS's noder (GEOSNode of the same lines):
// random and adversarial line sets must give the same segments, as undirected sets within the tolerance, and
// the sweep must finish by itself (no fallback) on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../geometry/peer_geos.h"
#include "ajuts_tessim.h"
#include "net_escombrat.h"
#include "segments_nodats.h"
#include "geometry/TopDBF_geom.h"
#include "testenv.h"
#include "topo/tessim2r.h"
#include "topo/tessimf.h"

namespace {

using LiniaEsc = nodattest::Linia;
using SegmentEsc = nodattest::Segment;

CONTEXT_TESSIM ContextEsc(const std::vector<LiniaEsc> &linies, float precisio, uint32_t opcions)
{
    CONTEXT_TESSIM c{};
    c.Opcions = TESSIM_ARCS | opcions;
    c.Tolerancies.Precisio = precisio;
    EXPECT_EQ(InicialitzaMagatzemEnvBlocs(&c.EnvBlocs, 10), 0);
    EXPECT_EQ(InicialitzaLlistaPuntsOrdenada(&c.Punts), 0);
    for (const LiniaEsc &l : linies) {
        tessimtest::Fila f;
        f.v = l;
        tessimtest::AfegeixFila(c, f);
        // Rows ranked in their given order, as the callers do: an event's leading row depends on it.
        c.Arc[c.NArcs - 1].Ordre = c.NArcs - 1;
    }
    return c;
}

std::vector<SegmentEsc> SegmentsEsc(const CONTEXT_TESSIM &c)
{
    std::vector<SegmentEsc> s;
    for (uint32_t r = 0; r < c.NArcs; r++) {
        const PUNT_2D *v = VertexsArc(&c, &c.Arc[r]);
        for (uint32_t k = 0; k + 1 < c.Arc[r].NVertexs; k++) s.push_back({v[k], v[k + 1]});
    }
    return s;
}

// With `sense_degenerats` the rows first lose their stretches within the tolerance, as the sweep's do.
std::vector<SegmentEsc> NodaParellesEsc(const std::vector<LiniaEsc> &linies, float precisio, bool sense_degenerats = false)
{
    CONTEXT_TESSIM c = ContextEsc(linies, precisio, TESSIM_PARELLES);
    if (sense_degenerats) {
        EXPECT_EQ(TancaArcsDegenerats(&c), 0);
    }
    uint8_t canvi = 0;
    EXPECT_EQ(CalculaInterseccionsParelles(&c, &canvi), 0);
    std::vector<SegmentEsc> s = SegmentsEsc(c);
    AlliberaContextTessim(&c);
    return s;
}

// The sweep's segments; `resultat` its result code.
// With `llunyans`, the sweep goes on where a row's last vertex lands on the event of its first, the two a
// tolerance or more apart (it gives the rows up there otherwise).
std::vector<SegmentEsc> NodaEscombratEsc(const std::vector<LiniaEsc> &linies, float precisio, int *resultat,
                                         bool llunyans = false)
{
    CONTEXT_TESSIM c = ContextEsc(linies, precisio, TESSIM_ESCOMBRATGE);
    double x = 0;
    ESTAT_ESCOMBRAT esc;
    esc.AcceptaVertexsLlunyans = llunyans;
    *resultat = EscombraInterseccions(esc, &c, &x);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
    std::vector<SegmentEsc> s = SegmentsEsc(c);
    AlliberaContextTessim(&c);
    return s;
}

// With `amb_geos` false only the pairwise search is compared (GEOS does not snap within a tolerance).
// Ends match within `factor` times the tolerance.
std::string ComparaEsc(const std::vector<LiniaEsc> &linies, float precisio, bool amb_geos = true, double factor = 4.0)
{
    const double tol = factor * precisio;
    int r = -1;
    const std::vector<SegmentEsc> e = nodattest::Normalitza(NodaEscombratEsc(linies, precisio, &r), tol);
    if (r != 0) return "the sweep gave " + std::to_string(r) + "\n";
    const std::vector<SegmentEsc> g = nodattest::Normalitza(nodattest::NodaGeos(linies), tol);
    const std::vector<SegmentEsc> p = nodattest::Normalitza(NodaParellesEsc(linies, precisio), tol);
    return (amb_geos ? nodattest::Falten(g, e, tol, "sweep (from GEOS)") + nodattest::Falten(e, g, tol, "GEOS") : std::string()) +
           nodattest::Falten(p, e, tol, "sweep (from pairwise)") + nodattest::Falten(e, p, tol, "pairwise");
}

std::vector<LiniaEsc> MouEsc(std::vector<LiniaEsc> l, double d)
{
    for (LiniaEsc &x : l)
        for (PUNT_2D &p : x) p = {p.x + d, p.y + d};
    return l;
}

} // namespace

TEST(EscombratGeos, AdversarialLineSetsNodeLikeGeosAndPairwise)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::vector<std::vector<LiniaEsc>> casos = {
        {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}},                                  // X
        {{{0, 0}, {10, 0}}, {{5, 0}, {5, 5}}},                                     // T at an end
        {{{0, 0}, {10, 0}}, {{5, 5}, {5, 0}, {6, -5}}},                           // T at an interior vertex
        {{{0, 0}, {10, 0}}, {{5, 0}, {15, 0}}},                                    // collinear overlap
        {{{0, 0}, {4, 0}, {8, 0}, {12, 0}}, {{2, 0}, {6, 0}, {10, 0}, {10, 5}}},  // overlap over several vertices
        {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}},                                    // crossing itself
        {{{0, 0}, {10, 0}}, {{0, 0.001}, {10, -0.001}}},                           // shallow crossing
        {{{0, 0}, {10, 0}}, {{0, 0.01}, {10, 0.012}}, {{5, -1}, {5, 1}}},          // near-parallel, crossed
        {{{0, 0}, {5, 5}, {10, 0}}, {{0, 5}, {5, 5}, {10, 5}}, {{5, 5}, {5, 10}}}, // many rows at one vertex
        {{{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}}, {{-1, 1}, {4, 1}}},             // a ring crossed twice
        {{{5, 0}, {5, 10}}, {{5, 3}, {5, 7}}, {{0, 5}, {10, 5}}},                  // vertical run inside another, crossed
        {{{0, 0}, {10, 0}}, {{3, 0.0001}, {7, 5}}},                                // near-miss beyond it
        // Several segments meeting at one X: a crossing within the tolerance of a vertex's X, above or below
        // it by more than the tolerance, takes that X and the segments are re-routed through it.
        {{{5, 0}, {6, 10}}, {{0, 0.00005}, {10, 0.00005}}, {{5, -1}, {5, 1}}},
        {{{4, -5}, {5, 0}, {6, 5}}, {{0, 0.00002}, {10, 0.00002}}, {{5, 0.00003}, {9, 3}}},
        {{{5, 0}, {6, -10}}, {{0, -0.00005}, {10, -0.00005}}, {{0, 1}, {5, 0}, {10, 1}}},
    };
    // Many segments through one point.
    std::vector<LiniaEsc> estrella;
    for (int k = 0; k < 24; k++) {
        const double a = 2 * M_PI * k / 48;
        estrella.push_back({{50 - 40 * std::cos(a), 50 - 40 * std::sin(a)}, {50 + 40 * std::cos(a), 50 + 40 * std::sin(a)}});
    }
    casos.push_back(estrella);
    for (size_t i = 0; i < casos.size(); i++)
        for (double d : {0.0, 1e7}) EXPECT_EQ(ComparaEsc(MouEsc(casos[i], d), 1e-5f), "") << "case " << i << " at " << d;
    // Three rows crossing within 1e-4 of one another, two of the crossings 0.9 of the tolerance apart in X:
    // the later one takes the earlier one's X and the steep first row is bent through it, which moves that
    // row by 0.7 of the tolerance; the second row crosses the bent piece at a shallow angle, 3.9 times the
    // tolerance away from where the two rows cross. Every node must stay within twice the tolerance.
    const std::vector<LiniaEsc> tres = {
        {{25.298408190, 86.258535077}, {68.629141281, 20.944431730}},
        {{74.032162998, 28.760783758}, {30.357874613, 71.183919224}, {75.353617494, 25.036400368}},
        {{39.290974134, 71.216218592}, {63.014748372, 46.295376217}, {20.232845628, 28.294654313}, {79.510350322, 10.158213997}},
        {{49.492848268, 60.302749269}, {9.394636214, 5.992912510}, {73.048930696, 16.347745236}, {85.631385154, 8.571704819},
         {6.248892087, 91.402389898}}};
    for (double d : {0.0, 1e7}) EXPECT_EQ(ComparaEsc(MouEsc(tres, d), 1e-5f, true, 2.0), "") << d;
    // Two steep rows crossing at 1.3 degrees near (8.3332, 10.6716), one of them with an end moved by 0.4 of
    // the tolerance onto the X of another row's end: their pieces cross 0.0058 away (5.8 times the tolerance)
    // from where the rows cross, which is where GEOS and the pairwise search put the node. The end (11, 2)
    // lies within the tolerance of the fourth row: a contact for both searches, not for GEOS, which is
    // compared on the two steep rows alone.
    const std::vector<LiniaEsc> rasant = {{{9, 2}, {8.0004, 14.9996}, {13.0004, -0.0004}},
                                          {{15.0004, 12.9996}, {10.0004, 9.9996}},
                                          {{10.0004, 4.9996}, {11, 2}},
                                          {{15.0004, -0.0004}, {5, 5}, {3.0004, 6.9996}},
                                          {{6, 1}, {1.0004, 2.9996}},
                                          {{12, 4}, {9.0004, 3.9996}, {8.0004, 13.9996}}};
    for (double d : {0.0, 1e7}) {
        EXPECT_EQ(ComparaEsc(MouEsc(rasant, d), 1e-3f, false), "") << d;
        EXPECT_EQ(ComparaEsc(MouEsc({rasant[0], rasant[5]}, d), 1e-3f), "") << d;
    }
    // A row starting within the tolerance of a nearly horizontal row, just below it, and rising more
    // steeply: the contact puts it above that row in the status and cuts that row at its start. The new
    // row's real lower neighbour, a third row that it crosses at (5.333, 5.9995), must still be checked.
    const std::vector<LiniaEsc> sota_del_tall = {
        {{-0.0009, 5.9991}, {4, 6}}, {{6, 7}, {2, 1}}, {{3.9985, 5.9985}, {6, 6}}};
    for (double d : {0.0, 1e7}) EXPECT_EQ(ComparaEsc(MouEsc(sota_del_tall, d), 1e-3f), "") << d;
    // A steep row and a vertical one at one X, both vertical ends 0.5 and 0.7 of the tolerance from the
    // steep row: the two share the stretch between them. The queue meets the vertical row's upper end
    // before the steep row's piece that runs over it is made (by bending the steep row through the lower
    // end), and that piece must still be cut there. A contact for both searches, not for GEOS.
    const std::vector<LiniaEsc> tram_vertical = {{{6, 0}, {6.0014, 6.0014}}, {{6, 3}, {6, 2}}};
    for (double d : {0.0, 1e7}) EXPECT_EQ(ComparaEsc(MouEsc(tram_vertical, d), 1e-3f, false), "") << d;
    // A near-miss within the tolerance is a contact for both searches, not for GEOS.
    const std::vector<LiniaEsc> proper = {{{0, 0}, {10, 0}}, {{3, 0.000004}, {7, 5}}};
    for (double d : {0.0, 1e7}) EXPECT_EQ(ComparaEsc(MouEsc(proper, d), 1e-5f, false), "") << d;
    // Two crossings and an end at one X, closer in Y to each other than four times the tolerance: both
    // searches put them on one vertical; GEOS keeps the crossings apart.
    const std::vector<LiniaEsc> vertical = {
        {{5, 0}, {6, 10}}, {{5, 0}, {6, 11}}, {{0, 0.00005}, {10, 0.00004}}, {{4, 0.00003}, {5, 0.00003}}};
    for (double d : {0.0, 1e7}) EXPECT_EQ(ComparaEsc(MouEsc(vertical, d), 1e-5f, false), "") << d;
}

TEST(EscombratGeos, RandomLineSetsNodeLikeGeosAndPairwise)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    for (uint64_t llavor = 1; llavor <= 12; llavor++) {
        std::mt19937_64 g(llavor);
        std::uniform_real_distribution<double> u(0, 100);
        std::uniform_int_distribution<int> nv(2, 6);
        std::vector<LiniaEsc> l;
        for (int i = 0; i < 25; i++) {
            LiniaEsc x;
            const int n = nv(g);
            for (int k = 0; k < n; k++) x.push_back({u(g), u(g)});
            l.push_back(x);
        }
        // Odd seeds near the origin, even ones far from it.
        const double d = llavor % 2 ? 0.0 : 1e7;
        EXPECT_EQ(ComparaEsc(MouEsc(l, d), 1e-5f), "") << "seed " << llavor << " at " << d;
    }
}

namespace {

std::string NoNetEsc(const std::vector<SegmentEsc> &s, double t, const char *qui)
{
    std::vector<escombratnet::Segment> x;
    for (const SegmentEsc &y : s) x.push_back({y.a, y.b});
    const std::string m = escombratnet::NoEsNet(x, t);
    return m.empty() ? m : std::string(qui) + ": " + m + "\n";
}

// Every point of the segments of `de` (ends and seven points between) within tol of the segments of `a`.
std::string NoCobreixEsc(const std::vector<SegmentEsc> &de, const std::vector<SegmentEsc> &a, double tol, const char *on)
{
    for (const SegmentEsc &x : de) {
        // A stretch shorter than the margin is a point the other search may have closed.
        if (std::hypot(x.b.x - x.a.x, x.b.y - x.a.y) < tol) continue;
        for (int k = 0; k <= 8; k++) {
            const PUNT_2D p{x.a.x + (x.b.x - x.a.x) * k / 8.0, x.a.y + (x.b.y - x.a.y) * k / 8.0};
            bool trobat = false;
            for (const SegmentEsc &y : a) {
                trobat = trobat || escombratnet::DistanciaPuntSegment(p, {y.a, y.b}) < tol;
            }
            if (!trobat)
                return "not covered by " + std::string(on) + ": (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")\n";
        }
    }
    return "";
}

} // namespace

// Line sets on a unit grid with ends moved by less or a little more than the tolerance (1e-3): both
// searches must leave clean results that cover the same ground (within four times the tolerance), and,
// where no node lies near the tolerance, the same segments. Where one lies about a tolerance away (a
// square against a circle), the two may choose different nodes.
TEST(EscombratGeos, NearContactsAtOneXNodeLikePairwise)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    struct Cas {
        const char *nom;
        std::vector<LiniaEsc> linies;
        bool segments;     // the same segments
        int escombrat = 0; // the sweep's result: 1 when it must leave the work to the pairwise search, -1 either
    };
    const std::vector<Cas> casos = {
        // A piece starting at the X of an earlier event, running over it.
        {"piece from an earlier event's X", {{{4.0004, 2.9996}, {4, 0}}, {{4.001557, 5.000757}, {3.9991, 0}, {1, 3}, {7, 2}}}, true},
        // An end that takes another event's X while loading.
        {"end snapped while loading", {{{6, 7}, {6.999414, 6.998614}}, {{7, 7.001071}, {7.0015, 7.0015}, {2, 5}}}, true},
        // A row running back over itself, crossed by two others.
        {"row back over itself",
         {{{1.9985, 4.9985}, {7, 5}, {0.0004, 4.9996}}, {{5, 6}, {0, 3}}, {{4, 2}, {2.9985, 4.9985}}},
         false},
        // A stretch shared from a node whose far vertex, snapped, closes a spike back onto the node: the
        // pairwise search must go on (it failed with an internal error).
        {"shared stretch snapped back onto its node",
         {{{2, 0.9997}, {0.00132857143, 9.00132857}, {14.9989, 14.9981}, {14.9989, 14.9981}},
          {{14.9989, 14.9981}, {0, 0}, {0, -0.000471428571}, {0, 4}, {15.0015, 0.0015}},
          {{0, 0}, {0, 0}, {9.00112857, 2.00032857}}},
         false},
        // Two nearly parallel rows from an end that lies within the tolerance (as a square) of the first,
        // the first ending 1.5 tolerances away. The end (3.9985, 5.9985) lies 1.5 tolerances below the
        // nearly horizontal first row, inside its envelope grown by the tolerance: it is off that row, and
        // no row is cut far away at it.
        {"nearly parallel rows at an end",
         {{{-0.0009, 5.9991}, {4, 6}},
          {{0, 6}, {7, 2}, {1, 0}, {0, 0}, {0, 0}},
          {{0, 0}, {6.99944286, 6.99944286}},
          {{6.99944286, 6.99944286}, {6.99944286, 6.99944286}, {3.9985, 5.9985}, {6, 6}}},
         false},
        // Near contacts that re-route pieces at one X from inside the status's comparisons, round in a
        // cycle (it overflowed the stack): the sweep may give up (1), the pairwise search must be clean.
        {"re-routing at one X in a cycle",
         {{{-0.00092857142857142856, 5.9996}, {0.0015, 15.0015}, {14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}},
          {{14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}},
          {{14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}},
          {{14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}},
          {{14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}, {15.000400000000001, -0.00040000000000000002}, {4, 3}},
          {{0, 0}, {-0.00081428571428571433, -0.00081428571428571433}},
          {{8.0018142857142873, 5.0010142857142856}, {3.0004, 2.0005000000000002}, {15, 8.0008142857142861}, {14.000400000000001, 12.001014285714286}},
          {{11.9985, 9.9984999999999999}, {2, 11.000814285714286}, {12.999185714285714, 0}}},
         false, -1},
        // Events merged while a merged event's new pieces enter the status, which grows the queue under
        // them (it read freed memory).
        {"merged event's pieces growing the queue",
         {{{9, 2}, {8.0007857142857155, 14.999599999999999}, {13.000985714285715, 13.000985714285715}},
          {{3.9989285714285714, 14.998928571428571}, {13.001328571428571, 10.001328571428571}},
          {{7.9990714285714297, 9.9995999999999992}, {5.0003857142857147, 9.0003857142857147}, {13.000985714285715, 13.000985714285715}, {0.00081428571428571433, 4.0008142857142861}},
          {{13.001328571428571, 10.001328571428571}, {10.001328571428571, 8.0013285714285711}, {10.000400000000001, 4.9996}, {0, 0}, {10.000471428571428, 8.0004714285714282}},
          {{0.00078571428571428564, 8.9999857142857138}, {2.0009857142857141, 8.000985714285715}, {15, 0}},
          {{3.9989285714285714, 14.998928571428571}, {13.001328571428571, 10.001328571428571}, {10.001328571428571, 8.0013285714285711}},
          {{5.0003857142857147, 9.0003857142857147}, {11, 2}, {5.0004, -0.00040000000000000002}, {0, 0}},
          {{10, 0}, {0, 5}},
          {{0, 10}, {0, 0}},
          {{0, 0}, {8.9991000000000003, 14.9991}, {10, 8.000985714285715}, {15, 11}, {14.998900000000001, 14.998099999999999}},
          {{14.998900000000001, 14.998099999999999}, {14.999585714285715, 9.9987857142857131}, {14.998900000000001, 14.998099999999999}, {14.998900000000001, 14.998099999999999}, {3.0004, -0.00040000000000000002}},
          {{0, 0}, {2.9990714285714284, 2.9996}}},
         false, -1},
        // The current event's border segments looked up while their comparisons grow the queue (it read
        // freed memory).
        {"event border while the queue grows",
         {{{1, 0}, {-0.00089999999999999998, 5.9991000000000003}, {4, 6}},
          {{0, 0}, {0, 0}, {0.00055714285714285718, 7.0005571428571427}, {6.9994428571428573, 6.9994428571428573}, {6.9994428571428573, 6.9994428571428573}},
          {{6.9994428571428573, 6.9994428571428573}, {6.9988428571428569, -0.001157142857142857}, {0.001557142857142857, 0.00075714285714285705}, {0.001557142857142857, 0.00075714285714285705}, {1.9984999999999999, 4.9984999999999999}},
          {{5.0008999999999997, 0.00089999999999999998}, {5, 0}, {5, 6}, {0, 3}, {0.00055714285714285718, 2.0005571428571427}},
          {{7, 5}, {0.00040000000000000002, -0.00040000000000000002}, {0, 0}},
          {{0, 0}, {0, 0}},
          {{0.001557142857142857, 0.00075714285714285705}, {5, 0}},
          {{6, 8}, {3, 0}, {4.0011571428571431, 0.001157142857142857}},
          {{9.9989857142857144, 14.999599999999999}, {7, 5.0003857142857147}, {9.9989000000000008, 14.998099999999999}},
          {{1.9988999999999999, 14.998099999999999}, {0, 0}},
          {{11, 0}, {5.0004, -0.00040000000000000002}},
          {{9, 1}, {0.00078571428571428564, 8.9999857142857138}, {2.0009857142857141, 8.000985714285715}, {15, 0}},
          {{0.001557142857142857, 0.00075714285714285705}, {0.001557142857142857, 0.00075714285714285705}},
          {{0.001557142857142857, 0.00075714285714285705}, {0.001557142857142857, 0.00075714285714285705}},
          {{0.001557142857142857, 0.00075714285714285705}, {0.001557142857142857, 4.0007571428571431}},
          {{0.001557142857142857, 0.00075714285714285705}, {0.00040000000000000002, 1.9996}},
          {{4.9992428571428569, -0.001557142857142857}, {0.00038571428571428567, 7.0003857142857147}, {6.0011571428571431, 0.001157142857142857}}},
         false, -1},
        // A vertex within the tolerance of a vertical segment, its foot within the tolerance of the
        // segment's end but the vertex itself 1.15 tolerances from it: it was neither merged with the end
        // nor put into the segment, and a shallow crossing stayed next to the end.
        {"vertex near a segment's end",
         {{{7, 14.9993571}, {7.00104286, 4.00024286}},
          {{10.0013, 5.0005}, {11.9990143, 10.9990143}},
          {{5.00087143, 2.00007143}, {12.9998429, 8.99904286}, {6.00047143, 4.00047143}},
          {{1, 1.00115714}, {-0.000842857143, 3.9996}},
          {{0, 0}, {0, 8}},
          {{0, 0}, {10, 14.9987571}},
          {{0, 0}, {0.000385714286, 4.00038571}}},
         false, -1},
        // The same contact alone: the end of an oblique row next to an interior vertex of a vertical one.
        {"vertex near a segment's end, alone",
         {{{1, 1.00115714}, {-0.000842857143, 3.9996}}, {{0, 0}, {0, 4.00038571}, {0, 8}}},
         false, -1},
        // A piece bent at a later event that then passes within the tolerance of an event already swept
        // (the sweep left that event uncut).
        {"bent piece by an event already swept",
         {{{5.00095714, 9.00015714}, {6.00047143, 4.00047143}},
          {{2.99932857, 1.99852857}, {6.00172857, 0.000928571429}},
          {{12.0004, 4.9987}, {7.0004, -0.0004}, {0, 0}, {0.000385714286, 2.00038571}},
          {{5.00181429, 0.00101428571}, {0.0004, 9.99887143}}},
         false, -1},
        // A crossing 2.4 tolerances from the end of a near-horizontal piece, the other row's end 1.3
        // tolerances from that end: the crossing was left to that end, which the search then found beside
        // the piece and not on it, and the crossing stayed.
        {"crossing left to an end beside a near-horizontal piece",
         {{{3.5004749637257797, 3.9995500502578643}, {2, 3.9989285713776814}},
          {{3.3850383418738743, 3.3846515853075001}, {2.0007285714631768, 4}}},
         false, -1},
        // The same with a near-vertical segment crossed by a steep one whose end lies beside its top.
        {"crossing left to an end beside a near-vertical segment",
         {{{15, 14.998499999928754}, {14.999528571406179, 5.0014295730842004}},
          {{15.00181428580046, 5.0010142857624613}, {14.998866003140222, 14.998338048977224}}},
         false, -1},
        // A row that comes back within the tolerance of its first vertex and then runs on: split there, its
        // first piece closed as a spike and was removed inside the split, and the search, taking the rows
        // after it as moved by one, merged the row's last piece away.
        {"split whose first piece closes",
         {{{14.9989, 14.998099999999999}, {14.999414285714286, 14.998614285714284}},
          {{14.9989, 14.998099999999999}, {14.999414285714286, 14.998614285714284}, {14.999414285714286, 14.998614285714284}, {15.0007, 9.9996}, {11.000957142857144, 9.000157142857143}},
          {{15.001385714285716, 14.9996}, {15.001385714285716, 14.9996}, {14.9989, 14.998099999999999}}},
         false, -1},
        // A steep row starting 1.3 tolerances above a long near-horizontal one: the sweep cut it at a
        // crossing of two other rows 0.43 units away, moving its first segment far off its course; the
        // sweep must leave such a case to the pairwise search or node it in place.
        {"row cut at an event far from it",
         {{{5.0004, 1.9990428571428571}, {8.999328571428572, 0.9985285714285714}},
          {{0.9988428571428571, 9.998842857142858}, {7.0004, 12.9996}},
          {{8.999328571428572, 1.9985285714285714}, {2.0004, 2.0006714285714287}},
          {{2.0005571428571427, 12.000557142857144}, {6.0004, -0.0004}, {10.999328571428572, 6.9996}},
          {{7.000471428571428, 2.0004714285714287}, {9.0004, 6.999985714285715}},
          {{12.0004, 5.9981}, {8.999442857142856, 13}}},
         false, -1},
        // A row turning sharply at a node, its two segments passing within the tolerance of a near-vertical
        // row's end 1.7 tolerances from the turn: the end and the node next to it were each joined to the
        // other's segment end in turn, and the pairwise search never finished.
        {"two nodes joined back and forth",
         {{{3.0, 0.0}, {0.0, 0.0}, {9.001557142857143, 8.000757142857143}},
          {{0.001557142857142857, 0.000757142857142857}, {0.0009571428571428571, 2.0001571428571427}}},
         false, -1},
        // A near-vertical row from a node 1.03 tolerances from another node, beside the segment of a steep
        // row ending there: the rows at the first node must still be joined to the second, or the steep row
        // crosses the near-vertical one 2.3 tolerances up.
        {"rows at a node joined to a node beside it",
         {{{5.999357142857143, 11.999357142857143}, {0.0, 0.0}},
          {{0.0, 0.0}, {0.001242857142857143, 15.001242857142858}},
          {{0.0013, 0.0005}, {0.0012142857142857144, 15.000414285714285}},
          {{2.0013285714285716, 14.001328571428571}, {0.0, 0.0}},
          {{0.0009, 3.0}, {0.0, 7.0}}},
         false, -1},
        // A vertical row whose end snaps 0.73 tolerances down onto an earlier row's end only when its turn
        // comes, after a steep row ending beside it was searched against it: the moved end was not searched
        // again, and the steep row crossed the vertical one 6.6 tolerances up.
        {"row end snapped after its neighbour was searched",
         {{{1.0, -0.0007285714285714286}, {0.0, 1.0}},
          {{0.001042857142857143, 9.000242857142856}, {1.0007285714285714, 0.0}},
          {{1.0, 1.9989285714285714}, {1.0, 0.0}}},
         false, -1},
        // A merge into an event that loses its own entry towards the dropped one: the first end moved over
        // from the dropped event was left out of the status, and a crossing with it was missed.
        {"merge dropping the kept event's entry",
         {{{0.0019, 15.0011}, {14.999585714285715, 14.998785714285713}},
          {{0.001642857142857143, 10.000842857142857}, {12.0004, 14.998099999999999}, {14.999328571428572, 8.99852857142857}},
          {{14.9985, 14.9985}, {3, 14.999014285714285}, {10.001814285714287, 11.001014285714286}, {14.9989, 14.998099999999999}},
          {{1, 12.9991}, {15, 14.9985}, {14.999528571428572, 1.9995285714285713}, {3.0008142857142857, 10.000814285714286}}},
         false},
        // A cut whose piece, going into the status, met a contact that merged two events: the restart went
        // back only to the cut event, and the piece, left out of the status, was crossed unseen.
        {"cut piece left out by a restart",
         {{{0, 0}, {5.9989, 4.9981}},
          {{10, 0}, {0, 5}},
          {{4, 6.0009}, {1.4285714285714346e-05, 10.9996}},
          {{10, 5}, {0, 2}, {5.000642857142857, 14.000642857142857}, {1.9996142857142858, 1.9996142857142858}}},
         false},
        {"cut piece left out by a restart, along a shared stretch",
         {{{6.0004, 0.9999}, {0, 10.99927142857143}},
          {{15, 5.999357142857143}, {5.999357142857143, 6}},
          {{0.0014142857142857145, 2.0014142857142856}, {14.9997, 11.9997}},
          {{1.0019, 1.0011}, {14.999585714285715, 14.998785714285713}}},
         false},
        // A point 1.8 tolerances above a nearly horizontal row, inside its envelope grown by the tolerance,
        // was taken as on the row: the row, cut there, was bent across a third row that lay between.
        {"point beside a nearly horizontal row",
         {{{2.999357142857143, 14.999357142857143}, {-0.0007285714285714286, 4.999271428571428}},
          {{14.9985, 14.9985}, {3, 14.999014285714285}},
          {{6.0015, 15.0015}, {14.9989, 14.998099999999999}},
          {{13.001128571428572, 15.00032857142857}, {14.999585714285715, 14.998785714285713}}},
         false},
        // A steep piece rising to a crossing that took the X of a later vertex below it, which lies on the
        // piece: the piece left the status at the crossing before the queue reached that vertex.
        {"piece ending over a later event's X",
         {{{4.0004, 1.9996}, {4, 0}}, {{4.001557142857143, 5.000757142857143}, {3.9991, 0}}, {{1, 3}, {7, 2}}},
         false},
        // The lower end of a vertical row, an event already swept, merged into the current event 1.1
        // tolerances to its right: the row, moved off the vertical, ran by a vertex already swept at less
        // than half the tolerance, and that vertex stayed beside it.
        {"swept event merged into the current one",
         {{{5.0004, 8.9996}, {0.0014142857142857145, 5.001414285714286}},
          {{0.0004714285714285714, 0.0004714285714285714}, {0.0004714285714285714, 0.0004714285714285714}},
          {{0.0003, 14.0003}, {0, 0}},
          {{0.00038571428571428567, 0.00038571428571428567}, {9.999014285714285, 8}},
          {{0.0004714285714285714, 0.0004714285714285714}, {5.001214285714286, 3.0004142857142857}}},
         false},
        // Two rows starting at a vertex that lies within the tolerance of two nearly horizontal rows: the one
        // sorted between the new rows is cut there, and its new piece sorts below the other, which was
        // left uncut by the vertex.
        {"cut at an event sorted beyond a row by it",
         {{{3.000385714285714, 0.00038571428571428567}, {15, 15.0015}},
          {{4.0015, 15.0015}, {14.999842857142857, -0.0009571428571428571}},
          {{15, 0.001157142857142857}, {0.001557142857142857, 0.000757142857142857}},
          {{10, 0}, {0, 0}},
          {{15.0015, 0.0015}, {3.000385714285714, 0.00038571428571428567}}},
         false},
        // The upper end of a vertical row lies within the tolerance of a row, its foot within the tolerance
        // of that row's left end, itself 1.2 tolerances from it: the two rows met nowhere, the vertical one
        // was sorted above the other, and a third row that it crosses below stayed out of its reach.
        {"vertical row from beside a row's end",
         {{{0.0004, -0.0004}, {12.0013, 4.0005}},
          {{7, 1.0011571428571429}, {-0.000842857142857143, 3.9996}, {2, 0}},
          {{0, 4}, {0, 0}}},
         false},
        // Near contacts at the origin whose merges and bends put pieces into the status from inside the
        // status's own comparisons, round and round (it overflowed the stack): the sweep may give up (1),
        // the pairwise search must be clean.
        {"merges and bends inside the comparisons in a cycle",
         {{{15.0004, -0.0004}, {6, 0}},
          {{0, 0}, {2.0004, -0.0004}, {11, 5}, {0, 0}},
          {{0, 0}, {0.0013285714285714285, 10.001328571428571}},
          {{0.0007285714285714286, 0.0007285714285714286}, {0.0007285714285714286, 15.00072857142857}},
          {{0, 10}, {2, 0}, {0, 0}}},
         false, -1},
        // A row cut near its top at an event whose X a lower vertex took while loading: the cut's lower
        // piece rises to the event and runs over that vertex, 0.43 tolerances from it, which stayed uncut.
        {"cut piece rising over a later event at its X",
         {{{4.0004, 2.9996}, {6, 0}},
          {{4.001557142857143, 5.0007571428571431}, {3.9990999999999999, 0}, {8.9995285714285718, 5.9995285714285718}, {4, 2}}},
         false},
        // The same with a steep row cut at the top of a near-vertical one, whose lower vertex (0, 10) took
        // the top's X: the cut's lower piece ran over it at 0.27 tolerances.
        {"cut piece rising over a later event at its X, near-vertical",
         {{{0.00040000000000000002, 3.9996}, {15, 3}, {15.000400000000001, 2.9996}},
          {{0, 0}, {0.00047142857142857143, 11.000471428571428}, {0.00089999999999999998, 5.0008999999999997}, {0, 10}, {9, 1}},
          {{-0.00092857142857142856, 5.9996}, {0.0015, 15.0015}, {14.998900000000001, 14.998099999999999}}},
         false},
        // A vertical row whose lower end lies 0.86 tolerances below a diagonal, its foot by the diagonal's
        // end: the vertical sorted above the diagonal and the rows from its lower end below it, and the
        // row above the vertical, left next to the diagonal when the vertical ended, was never compared
        // with it (they cross 2.7 units away).
        {"rows kept apart by a vertical ending below its neighbour",
         {{{4.999528571428572, 4.999528571428572}, {0.0015, 15.0015}, {0.00038571428571428567, 6.000385714285715}, {0.00038571428571428567, 6.000385714285715}},
          {{0.0004714285714285714, 0.0004714285714285714}, {14.9989, 14.998099999999999}, {0, 0}, {0.0008142857142857143, 15.000814285714286}, {0.0007285714285714286, 0.0007285714285714286}},
          {{0.0008142857142857143, 2.0008142857142857}, {4.000642857142857, 3.000642857142857}, {0.0013, 0.0005}, {10.0004, -0.0004}}},
         false},
        // The same with the vertical doubled (a row that runs up and back down it): each copy lies next to
        // the other, and the rows that the pair kept apart were still to be compared.
        {"rows kept apart by a doubled vertical ending below its neighbour",
         {{{5.0004, 8.9996}, {0.0014142857142857145, 5.001414285714286}},
          {{1, 0}, {0.0004714285714285714, 0.0004714285714285714}},
          {{0.00038571428571428567, 0.00038571428571428567}, {9.999014285714285, 8}},
          {{0.0004714285714285714, 0.0004714285714285714}, {0.00038571428571428567, 11.000385714285715}, {0.0004714285714285714, 0.0004714285714285714}, {0.0004714285714285714, 0.0004714285714285714}},
          {{1, 0}, {-0.0014142857142857145, 3.9985857142857144}}},
         false},
        // A bend whose first piece, going into the status, restarted the sweep from inside its comparisons
        // and merged the bending event away: the second piece's stale position cleared another segment's
        // status entry, and that segment stayed in the status past its end, between two rows that cross.
        {"bend whose event merges away under its first piece",
         {{{0.0015, 15.0015}, {0.0005571428571428572, 9.000557142857144}},
          {{4, 0}, {0, 5.998842857142857}},
          {{15.0004, -0.0004}, {4, 3}, {0, 0}},
          {{-0.0008142857142857143, -0.0008142857142857143}, {14.001557142857143, 8.000757142857143}},
          {{15.000014285714286, 2.999214285714286}, {0.0003, 1.0003}},
          {{2.0004, -0.0004}, {0, 0}},
          {{0.0008142857142857143, 0.0008142857142857143}, {-0.0009, 13.9991}},
          {{15.000014285714286, 2.999214285714286}, {0, 0}}},
         false},
        // Two rows meeting at a shallow angle at one end, the lower one cut at a vertex 1.4 tolerances above
        // that end: its bent piece crosses the upper row behind the sweep line, 5 tolerances before the end,
        // where no later contact test looks. The sweep leaves the work to the pairwise search.
        {"cut bending a row across its neighbour behind the sweep line",
         {{{14, 8.999442857142856}, {6.000471428571428, 4.000471428571428}},
          {{4.001414285714286, 10.001414285714286}, {8.000957142857144, 4.9996}},
          {{8.001814285714287, 5.001014285714286}, {3.0004, 2.0005}},
          {{2, 11.000814285714286}, {12.999185714285714, 0}}},
         false, -1},
        // An event where only rows end, among them a vertical one sorted above a long row that runs between
        // it and the others: that row, left next to the row below the group, was never compared with it
        // (they cross 1.7 units away).
        {"row sorted inside a group of ending rows",
         {{{-0.0009285714285714286, 14.9996}, {0.0015, 15.0015}},
          {{0.0009, 3.0009}, {0, 0}},
          {{0.0004714285714285714, 0.0004714285714285714}, {0.0015, 15.0015}},
          {{12.001242857142858, 7}, {0.0004714285714285714, 2.0004714285714287}},
          {{1.9991, 2}, {0, 0}},
          {{0, 0}, {0.0004714285714285714, 0.0004714285714285714}},
          {{0, 0}, {7.000557142857143, 11.000557142857144}}},
         false},
        // A row from the top of a column of vertices at X 0 down to a vertex 1.4 tolerances right of the
        // column's foot, merged into the foot when the sweep reached it: the row, turned vertical, ran down
        // over the column's middle vertex, already swept, which stayed on it.
        {"swept row turned vertical by a merge at the current event",
         {{{3.999357142857143, 4}, {0, 0}},
          {{0.0004714285714285714, 1.0004714285714287}, {0, 0}, {13.999500000000001, -0.0013}, {0.0013, 0.0005}},
          {{14.999500000000001, -0.0013}, {0.0013, 0.0005}, {14.999585714285715, 14.998785714285713}, {0.0013, 0.0005},
           {0.0008714285714285714, 5.000071428571428}}},
         false},
        // A vertex 1.1 tolerances right of a nearly horizontal row's left end, on the row: its foot was put
        // within the tolerance of that end, so the vertex was taken as beside the row, the row stayed
        // uncut and sorted on the wrong side of the rows rising from the vertex, and a crossing further on
        // was missed.
        {"vertex by the end of a nearly horizontal row",
         {{{9.999614285714285, 10.999614285714285}, {0.0009571428571428571, 2.0001571428571427},
           {13.000871428571429, 11.000071428571427}},
          {{5, 6}, {0, 3}},
          {{1.9985, 4.9985}, {7, 5}}},
         false},
        // Two rows meeting at a shallow angle at a common end, and a vertex 1.5 tolerances left of that end
        // within the tolerance of both: its foot on the upper row fell within the tolerance (as a square) of
        // the common end, the contact was taken there and the upper row stayed uncut, while the lower one,
        // cut at the vertex, crossed it 20 tolerances back. Cut at the vertex, the upper row bends across the
        // lower one behind the sweep line: the sweep may leave the work to the pairwise search.
        {"vertex whose foot falls by the common end of two rows",
         {{{0.9991571428571429, 0.9983571428571429}, {15.0004, 14.998185714285713}},
          {{15.0004, 14.998185714285713}, {15.0004, 7.998871428571428}},
          {{14.9989, 14.998099999999999}, {15.0004, 14.998185714285713}},
          {{1.0004714285714287, 0.0004714285714285714}, {15.0004, 14.998185714285713}}},
         false, -1},
        // Rows from nodes about a tolerance apart by the origin, meeting at a shallow angle 3 tolerances
        // out: the pairwise search handed rows between those nodes and the origin a round at a time, and
        // its rounds again around moves stopped while the rows ended at the wrong node, crossing.
        {"rows from nodes a tolerance apart meeting at a shallow angle",
         {{{-0.0009285714285714286, 5.9996}, {0.0015, 15.0015}},
          {{8.999528571428572, 5.999528571428572}, {0, 0}},
          {{15.0004, -0.0004}, {0.0004714285714285714, 0.0004714285714285714}},
          {{0, 10}, {0.0009, 0.0009}},
          {{0.0014142857142857145, 2.0014142857142856}, {0, 0}},
          {{9.0013, 9.000499999999999}, {0, 0}}},
         false, -1},
        // The same with a row turning back up the column at X 0.
        {"rows from nodes a tolerance apart, a row turning up the column",
         {{{-0.0009285714285714286, 5.9996}, {0.0015, 15.0015}},
          {{8.999528571428572, 5.999528571428572}, {0, 0}},
          {{15.0004, -0.0004}, {0.0004714285714285714, 0.0004714285714285714}, {0, 10}},
          {{0, 1}, {0.0009, 0.0009}},
          {{0.0014142857142857145, 2.0014142857142856}, {0, 0}},
          {{14.9989, 14.998099999999999}, {0, 0}}},
         false, -1},
        // Rows fanning up from one node near the origin, re-routed down the column of a diagonal's end at
        // X 0.001414: the diagonal was held twice from that end, and the second copy, running down the
        // column, stayed uncut by the vertex at (0.0009, 4.0009) beside it. The sweep does the work itself.
        {"segment held twice down a column",
         {{{5.0004, 8.9996}, {0.00141428571, 5.00141429}},
          {{0.000471428571, 0.000471428571}, {0.000385714286, 13.0003857}},
          {{0.000471428571, 0.000471428571}, {0, 8.00038571}},
          {{0.000471428571, 0.000471428571}, {0, 1}},
          {{0.0009, 4.0009}, {0.000471428571, 0.000471428571}}},
         false, 0},
        // The same fan with a row back down from (0, 8.000386): re-routed through an event above the
        // diagonal's end by rounding only, that row was held twice down the column, and the copy running
        // past (0.0009, 4.0009) stayed uncut there. The sweep does the work itself.
        {"segment re-routed through an event level with its end",
         {{{5.0004, 8.9995999999999992}, {0.0014142857142857145, 5.0014142857142856}},
          {{0.00047142857142857143, 0.00047142857142857143}, {0.00038571428571428567, 13.000385714285715}},
          {{0.00047142857142857143, 0.00047142857142857143}, {0.0015, 15.0015}, {14.998900000000001, 14.998099999999999}},
          {{14.998900000000001, 14.998099999999999}, {0.00038571428571428567, 13.000385714285715}},
          {{0.00047142857142857143, 0.00047142857142857143}, {0, 8.0003857142857147}},
          {{0.00047142857142857143, 0.00047142857142857143}, {0, 1}},
          {{0.00089999999999999998, 4.0008999999999997}, {0.00047142857142857143, 0.00047142857142857143}},
          {{0, 8.0003857142857147}, {0.00047142857142857143, 0.00047142857142857143}}},
         false, 0},
        // A row starting 0.4 tolerances beside a steep segment, 3 tolerances short of its end, and cut
        // first by the nearly horizontal row from that end: its first piece sorted below the steep segment,
        // whose contact with the start, never compared, left the steep segment uncut there.
        {"new segment re-sorted past a segment by its start",
         {{{0.00038571428571428567, 9.0003857142857147}, {15.000400000000001, -0.00040000000000000002}, {7.9991571428571433, 12.998357142857142}, {14.998900000000001, 11.998099999999999}},
          {{14.998900000000001, 14.998099999999999}, {13.9985, 11.9985}},
          {{7.0012999999999996, 0.00050000000000000001}, {14.000400000000001, 12.001014285714286}, {1.0004, 12.000414285714285}}},
         false, 0},
        // A row whose end lies 1.1 tolerances short of the common end of two equal rows, below it: re-routed
        // through an event by that end, it turns back onto its own end, which then lies on its first piece.
        // Not a segment held twice: the sweep does the work itself.
        {"segment turned back onto its own end",
         {{{15.000785714285715, 9.9999857142857138}, {8.0004000000000008, -0.00040000000000000002}},
          {{15.000785714285715, 9.9999857142857138}, {8.0004000000000008, -0.00040000000000000002}},
          {{0, 0}, {14.99967142857143, 9.9988714285714284}}},
         false, 0},
        // Two segments of one row from a common vertex, one re-routed by the other: it turned back through
        // (9.614507 6.024152) onto its own piece, which ran on past that point uncut (a piece of the same
        // segment was already there). The sweep may leave the work to the pairwise search.
        {"segment turned back through a point of its own piece",
         {{{0.0019, 15.001099999999999}, {14.999585714285715, 14.998785714285713}},
          {{15.000400000000001, 2.9996}, {0.001642857142857143, 10.000842857142857}, {1.0008999999999999, 0.00089999999999999998}, {14.999185714285714, 14.999185714285714}},
          {{14.9985, 14.9985}, {3, 14.999014285714285}, {10.001814285714287, 11.001014285714286}},
          {{6.0004, 0.99990000000000001}, {0, 14.9985}, {14.998985714285714, 0.99818571428571434}, {1.0007285714285714, 0}},
          {{2.9988999999999999, 14.998099999999999}, {14.998900000000001, 14.998099999999999}, {6, 0}, {15.000014285714286, 13.999214285714285}},
          {{11, 0}, {1, 12.9991}, {15, 1}, {0.0012142857142857144, 15.000414285714285}}},
         false, -1},
        // Three rows converging on (15, 0) at shallow angles, a fourth turning back 1.1 tolerances right of
        // that point: each end lay within the tolerance of the next row, its foot by that row's end, and the
        // crossing just beyond both ends was cut again and again, a tolerance higher each time, up a ladder
        // ten tolerances tall. Also, the foot of a crossing 0.2 tolerances off a steep row took the X of
        // (15, 0), a tolerance away from the crossing, and rows re-routed through it climbed two columns.
        // The contact is the end, and the sweep does the work itself.
        {"rows converging by each other's ends",
         {{{10.000985714285715, 8.000985714285715}, {15, 0}},
          {{2.000985714285714, 8.000985714285715}, {15, 0}, {13.001214285714287, 3.9996}},
          {{0, 0}, {15.001128571428572, 0.00032857142857142856}, {0.0008142857142857143, 9.000814285714286}},
          {{0.0008142857142857143, 9.000814285714286}, {15.000785714285715, 9.999985714285714}}},
         false, 0},
        // Two segments of a row leave one vertex, one diagonal and one nearly level, with a run of events
        // along the level one: each event lay 1.06 to 1.16 tolerances off the diagonal (within the tolerance
        // along X and along Y), was taken on it, and the diagonal, cut there, was judged against the next
        // one from its moved piece; it crept four tolerances right, and another row beside it was drawn onto
        // it. Off by more than the tolerance, a point is off a segment, as for the pairwise search.
        {"diagonal creeping along a run of events beside it",
         {{{6, 4}, {0.0015, 15.0015}, {8, 0}},
          {{0.0015, 15.0015}, {15, 0.000557142857}},
          {{0, 0}, {0.0015, 15.0015}},
          {{15, 11}, {1, 0}},
          {{14.9991857, -0.000814285714}, {-0.0015, 14.9985}, {3, 15}, {0.000814285714, 14.0008143}, {0, 14.9985}}},
         false, 0},
        // Three nodes about a tolerance apart by (0, 0), a row through them handed back and forth until the
        // bound on such joins, and a nearly vertical row crossing another 6.4 tolerances up from them: taken
        // as the vertical line through its upper end, which passes through the other's end at (0, 0), it was
        // found not to cross, and the pairwise search left the crossing.
        {"nearly vertical row crossing by a cluster of nodes",
         {{{8.99952857, 5.99952857}, {0, 0}},
          {{15.0004, -0.0004}, {0.000471428571, 0.000471428571}, {0, 10}},
          {{0.00112857143, 0.000328571429}, {5, 0}, {2.0015, 15}, {0.00112857143, 0.000328571429}}},
         false, 0},
        // A row out to (15, 15), back to (0, 0) and out again, crossed near (15, 15) by another: cut at feet
        // there, two of its segments that meet at (15, 15) at five degrees had their ends turned a tolerance
        // or two past each other, and crossed 14 tolerances back from them. The status compared them only
        // as it put the turned piece back, which notes the crossing as an event and cuts nothing.
        {"pieces turned past each other at a shallow angle",
         {{{8.0004, -0.0004}, {3.00047143, 5}, {15.0004, 14.9981857}, {0.0004, -0.0004}, {14.9995857, 14.9987857}},
          {{14.9991857, 14.9991857}, {6, 0}, {7, 5}}},
         false, 0},
        // Rows converging on (15, 15) at shallow angles: the foot of an end on a row there took the X of an
        // event a tolerance to its right while the status compared the two, which left that event empty;
        // met again outside the comparisons, the foot found that event, the end's piece was cut there, and
        // it crossed another piece five tolerances back.
        {"foot finding an empty event made by the status's comparisons",
         {{{0.0019, 15.0011}, {14.9995857, 14.9987857}, {14.9989, 14.9981}},
          {{15.0004, 2.9996}, {8.9989, 14.9981}, {14.9985, 14.9985}, {5.0004, 4.00007143}, {15.0004, 9.9996}},
          {{0, 0}, {14.9995857, 14.9987857}},
          {{14.9985, 14.9985}, {5.0004, 0.000328571429}, {14.9989, 14.9981}, {14.9989, 14.9981}, {14.9991571, 8.99835714}},
          {{14.9989, 14.9981}, {1, 0}}},
         false, 0},
        // Two events 1.3 tolerances apart by (15, 15), merged where a contact lay within the tolerance of
        // both: the merge left one of them empty, and the foot of an end on a nearly level segment (taken
        // at the far end's Y, 1.5 tolerances from the end) found it; both segments bent through it were
        // merged away from it again, and so on until the sweep's bound on steps, which gave the work up.
        {"foot finding an event a merge left empty",
         {{{1, 0}, {0.0004, 7.9996}, {5, 0}},
          {{15.0011571, 0.00115714286}, {1.0004, -0.0004}},
          {{0.000814285714, 9.00081429}, {15.0019, 15.0011}, {14.9997571, 14.9989571}, {0, 4}},
          {{8.0004, -0.0004}, {0, 1}, {0, 8}},
          {{2.0004, 14.9981}, {2.00095714, 9.00015714}, {14.9996143, 4.99961429}, {14.9989857, 0.998185714}},
          {{0.999928571, 12.9991286}, {12.9989, 14.9981}, {14.9989, 14.9981}, {14.9985, 14.9985}, {3, 14.9990143}},
          {{0, 0}, {4, 0}},
          {{13.0009571, 9.00015714}, {6.00047143, 4.00047143}, {5.99935714, 6}, {14.9995857, 14.9987857}, {15.0004, -0.0004}},
          {{14.9990714, 14.9996}, {8.99918571, 14.9991857}, {5.99935714, 6}, {5.9985, 15}, {14.9985, 14.9985}}},
         false, 0},
        // Two rows along the diagonal from (0, 0), one crossed by a level row just below (3, 3): that crossing
        // took the X of the other diagonal's event at (3.0012, 3.0012), 1.1 tolerances below it, and was
        // merged into it as the sweep stood there. The diagonal's piece ending at it turned up onto a vertex
        // at (2.9994, 3) that the sweep had passed, 0.45 tolerances off it, and was left uncut.
        {"current event merged into a later one, a piece turned onto a swept vertex",
         {{{0, 0}, {0, 0}, {8.99952857, 5.99952857}, {4.00047143, 4.00047143}, {2.99935714, 3}},
          {{1.0004, 3.00024286}, {14.9997571, 2.99895714}, {13.0004, 11.9989571}, {0, 0}, {12.0004, 11.9996}},
          {{3.00115714, 3.00115714}, {15, 0.9997}}},
         false, 0},
        // Two copies of one vertical row (two rows), their lower end 1.4 tolerances up a steep row from its
        // start at (0, 0): the steep row's short stretch to that end, narrower than the tolerance, was taken
        // as vertical too, and the steep row sorted above one copy and below the other; a row ending on the
        // copies at (0.0013, 3.0009) then cut one of them only.
        {"two copies of a vertical row split by a steep row",
         {{{0.00132857143, 15.0013286}, {0.0015, 15.0015}},
          {{0, 0}, {3.0004, -0.0004}},
          {{0.0009, 0.0009}, {0.00115714286, 2.00115714}},
          {{6.0015, 12.0015}, {0, 0}, {3.0004, -0.0004}},
          {{0.00115714286, 8.00115714}, {0.000471428571, 0.000471428571}},
          {{15.0001, 11.9993}, {0, 0}},
          {{0, 0}, {0.000471428571, 0.000471428571}},
          {{0.0009, 3.0009}, {0, 0}},
          {{0.00115714286, 8.00115714}, {0.000471428571, 0.000471428571}},
          {{0, 0}, {7.00047143, 0.000471428571}},
          {{0.0015, 15.0015}, {12.0003, 12}},
          {{0.000557142857, 9.00055714}, {6.00047143, 4.00047143}}},
         false, 0},
        // Three nearly vertical segments within 1.6 tolerances of one another from (0, 0) up to y = 2, crossing
        // at angles of a ten-thousandth: the pairwise search made the crossing of the second and third after
        // it had searched the first, which passes by that node within the tolerance and crossed their pieces
        // 16 tolerances on.
        {"bundle of nearly vertical segments crossing at tiny angles",
         {{{0.00081428575296221036, 0.00081428575296221036}, {0, 0}, {0.00055714288360572293, 2.0005571428836055}},
          {{0, 10}, {0.001557142931103174, 0.00075714289310521298}, {0.00040000001899898052, 1.999599999981001}}},
         false, 0},
    };
    const float t = 1e-3f;
    for (const Cas &c : casos)
        for (double d : {0.0, 1e5}) {
            const std::vector<LiniaEsc> l = MouEsc(c.linies, d);
            if (c.segments) {
                EXPECT_EQ(ComparaEsc(l, t, false), "") << c.nom << " at " << d;
            }
            // As the phase runs it, the sweep gives up (2) where a row's last vertex would land on the event
            // of its first, the tolerance or more away (the pairwise search then settles it); otherwise it gives
            // what it gives when told to go on, which is what the rest looks at.
            int r = -1, r_fase = -1;
            NodaEscombratEsc(l, t, &r_fase);
            const std::vector<SegmentEsc> e = NodaEscombratEsc(l, t, &r, true), p = NodaParellesEsc(l, t, true);
            EXPECT_TRUE(r_fase == r || r_fase == 2) << c.nom << " at " << d << ": " << r_fase << " and " << r;
            if (c.escombrat >= 0) {
                EXPECT_EQ(r, c.escombrat) << c.nom << " at " << d;
            }
            else EXPECT_TRUE(r == 0 || r == 1) << c.nom << " at " << d << ": " << r;
            EXPECT_EQ(NoNetEsc(p, t, "pairwise"), "") << c.nom << " at " << d;
            if (r != 0) continue;
            EXPECT_EQ(NoNetEsc(e, t, "sweep"), "") << c.nom << " at " << d;
            EXPECT_EQ(NoCobreixEsc(e, p, 4 * t, "pairwise") + NoCobreixEsc(p, e, 4 * t, "sweep"), "") << c.nom << " at " << d;
        }
}

// Random walks that cross often, at a tolerance at which contact points land within it of other events' X:
// the queue moves such a point back to that X, and the sweep goes back to that event itself. The pairwise
// search run over the sweep's result then finds nothing to cut (seeds 35 and 47 are sets where it moved
// points within the tolerance), so the intersection phase does not run it after a sweep that snapped.
TEST(EscombratGeos, ContactsSnappedToAnEarlierXLeaveNothingToThePairwiseSearch)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const float t = 1e-3f;
    const double tol = 4.0 * t;
    std::vector<uint64_t> llavors = {35, 47};
    for (uint64_t k = 1; k <= 16; k++) llavors.push_back(k);
    int ajustats = 0;
    for (uint64_t llavor : llavors) {
        std::mt19937_64 g(llavor * 977);
        std::uniform_real_distribution<double> u(0, 1);
        std::normal_distribution<double> gir(0, 0.3);
        const double costat = 30;
        std::vector<LiniaEsc> l;
        for (int i = 0; i < 16; i++) {
            PUNT_2D p{u(g) * costat, u(g) * costat};
            double rumb = u(g) * 6.283185307179586;
            LiniaEsc x{p};
            for (int k = 0; k < 40; k++) {
                rumb += gir(g);
                p = {p.x + std::cos(rumb), p.y + std::sin(rumb)};
                // Reflected at the box's edge.
                if (p.x < 0 || p.x > costat) p.x = p.x < 0 ? -p.x : 2 * costat - p.x, rumb = 3.141592653589793 - rumb;
                if (p.y < 0 || p.y > costat) p.y = p.y < 0 ? -p.y : 2 * costat - p.y, rumb = -rumb;
                x.push_back(p);
            }
            l.push_back(x);
        }
        CONTEXT_TESSIM c = ContextEsc(l, t, TESSIM_ESCOMBRATGE);
        ESTAT_ESCOMBRAT esc;
        double x_ajust = 0;
        EXPECT_EQ(EscombraInterseccions(esc, &c, &x_ajust), 0) << "seed " << llavor;
        ajustats += std::fabs(x_ajust) < 1e300;
        const std::vector<SegmentEsc> sol = nodattest::Normalitza(SegmentsEsc(c), tol);
        uint8_t canvi = 0;
        EXPECT_EQ(CalculaInterseccionsParelles(&c, &canvi), 0) << "seed " << llavor;
        const std::vector<SegmentEsc> despres = nodattest::Normalitza(SegmentsEsc(c), tol);
        AlliberaContextTessim(&c);
        EXPECT_EQ(nodattest::Falten(despres, sol, tol, "the sweep alone") + nodattest::Falten(sol, despres, tol, "the pairwise pass"), "")
            << "seed " << llavor;
    }
    EXPECT_GE(ajustats, int(llavors.size()) - 2) << "nearly every set snaps a contact to an earlier X";
}

// Runs of collinear overlaps: n pairs of lines on one line, each pair overlapping by half a unit and every
// pair overlapping all the others, so that up to 2n rows share each piece. The sweep must leave every piece
// once (one row a piece, its links those of all the rows through it), as GEOS's noder gives them, along a
// horizontal, a vertical and a slanted line, crossed in the middle of the run, and over lines sharing a
// stretch of several vertices. A fine precision, so that GEOS's exact noding is the reference.
TEST(EscombratGeos, CollinearOverlapRunsGiveEachPieceOnceLikeGeos)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const auto solapats = [](int n, double dx, double dy) {
        std::vector<LiniaEsc> l;
        for (int i = 0; i < n; i++) {
            l.push_back({{i * dx, i * dy}, {(i + n) * dx, (i + n) * dy}});
            l.push_back({{(i + 0.5) * dx, (i + 0.5) * dy}, {(i + n + 0.5) * dx, (i + n + 0.5) * dy}});
        }
        return l;
    };
    struct Cas {
        const char *nom;
        std::vector<LiniaEsc> linies;
    };
    std::vector<Cas> casos = {{"horizontal", solapats(40, 1, 0)},
                              {"vertical", solapats(40, 0, 1)},
                              {"slanted 3:4", solapats(40, 3, 4)},
                              {"reversed rows", solapats(25, -1, 0)}};
    // Half the rows drawn the other way round.
    for (size_t i = 0; i < casos[3].linies.size(); i += 2) std::reverse(casos[3].linies[i].begin(), casos[3].linies[i].end());
    // Crossed at a point inside a piece, where every row through it is cut.
    casos.push_back({"crossed", solapats(30, 1, 0)});
    casos.back().linies.push_back({{20.25, -3}, {20.25, 3}});
    casos.back().linies.push_back({{10.75, 2}, {12.75, -2}});
    // Lines sharing a stretch of a zigzag: line i runs from vertex i to vertex i + 12.
    std::vector<PUNT_2D> zig;
    for (int k = 0; k < 40; k++) zig.push_back({double(k), k % 2 ? 1.0 : 0.0});
    casos.push_back({"zigzag", {}});
    for (int i = 0; i + 12 < 40; i++) casos.back().linies.push_back(LiniaEsc(zig.begin() + i, zig.begin() + i + 13));
    const double tol = 1e-6;
    for (const Cas &cas : casos) {
        int r = -1;
        const std::vector<SegmentEsc> e = NodaEscombratEsc(cas.linies, 1e-8f, &r);
        ASSERT_EQ(r, 0) << cas.nom;
        const std::vector<SegmentEsc> g = nodattest::NodaGeos(cas.linies);
        // Every piece once: as many segments as GEOS's, none repeated, and the same ones.
        EXPECT_EQ(e.size(), g.size()) << cas.nom;
        EXPECT_EQ(nodattest::Normalitza(e, tol).size(), e.size()) << cas.nom;
        const std::vector<SegmentEsc> en = nodattest::Normalitza(e, tol), gn = nodattest::Normalitza(g, tol);
        EXPECT_EQ(nodattest::Falten(gn, en, tol, "sweep") + nodattest::Falten(en, gn, tol, "GEOS"), "") << cas.nom;
    }
}

// A street segment from a vertex, a diagonal passing it 1.3e-4 below and crossing it 2.2e-4 past it, at
// the job's precision (1e-4), and the end of another diagonal 1.4e-4 past the vertex's X (three rows of a
// million-segment street grid). The crossing, snapped to that end's X, lies 4e-5 off the diagonal:
// cutting there bends the diagonal's piece from its left end to within the tolerance of the vertex, which
// the sweep has already passed. The sweep goes back and cuts the bent piece there itself, as the pairwise
// search does (GEOS nodes the rows exactly: its nodes agree within four times the tolerance); it used to
// give up and leave the whole set to the pairwise search.
TEST(EscombratGeos, CrossingSnappedPastAStreetVertexIsSettledByTheSweep)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const std::vector<LiniaEsc> xarxa = {
        {{1378, 1180.2887497173751}, {1379, 1180.1631241396328}},
        {{1367.4010676544447, 1192.9544771435346}, {1378.0001380495464, 1199.3418395973329}},
        {{1377.9971678026882, 1180.2869954011198}, {1388.6003284897424, 1186.2937008179504}},
    };
    for (double d : {0.0, 1e5}) EXPECT_EQ(ComparaEsc(MouEsc(xarxa, d), 1e-4f), "") << d;
}
