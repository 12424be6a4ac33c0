// Line generalisation on hand-worked lines: Douglas-Peucker's ties, collinear points and near-closed chords,
// smoothing with uniform, given and adaptive weights, the displacement check and the ends of lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testenv.h"
#include "topogen/gen_lin.h"

namespace {

// Checks line simplification and smoothing against coordinates worked out by hand. If loading the
// message tables fails, the fatal assertion in SetUp keeps the test body from running. The user
// state is reset before each test, so the message boxes a test inspects are those raised since its
// own start.
class GeneralitzacioLinies : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
    }
};

// Writes vertices into failure messages. std::to_string gives six decimals, so two lists that
// differ by less than that can print alike and still fail ExpectPunts.
std::string Text(const std::vector<PUNT_2D> &v)
{
    std::string s;
    for (const PUNT_2D &p : v) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

// The returned options keep the caller's pointer to the weights, not a copy, so that array must
// outlive them and hold one weight per window position.
OPCIONS_GENERALITZACIO Opcions(double *pesos, uint32_t finestra, double tol)
{
    // Value initialisation zeroes the fields not set below, so closed lines, shrinking ends, short
    // lines and skipping the displacement check are off until a test sets them.
    OPCIONS_GENERALITZACIO o{};
    o.Suavitza = 1;
    o.ToleranciaDesplacament = tol;
    o.TipusPesos = PESOS_DONATS;
    o.Pesos = pesos;
    o.MidaFinestra = finestra;
    return o;
}

void ExpectPunts(const std::vector<PUNT_2D> &nostres, const std::vector<PUNT_2D> &esperat)
{
    // Stops the loop from indexing past the shorter list. The assertion leaves only this helper,
    // and the calling test carries on after it.
    ASSERT_EQ(nostres.size(), esperat.size()) << Text(nostres);
    for (size_t i = 0; i < esperat.size(); i++) {
        EXPECT_NEAR(nostres[i].x, esperat[i].x, 1e-12) << "vertex " << i;
        EXPECT_NEAR(nostres[i].y, esperat[i].y, 1e-12) << "vertex " << i;
    }
}

} // namespace

TEST_F(GeneralitzacioLinies, DouglasPeuckerCases)
{
    struct Cas {
        const char *nom;
        std::vector<PUNT_2D> entrada;
        double tol;
        std::vector<PUNT_2D> esperat;
    };
    // The ring's first chord has no length, so distances are taken from (0,0): 4, 5 and 3. The 5
    // of (4,3) exceeds 3.5 and splits the ring; (4,0) and (0,3) then lie 12/5 = 2.4 from the chord
    // (0,0)-(4,3) and go.
    const std::vector<Cas> casos = {
        {"two points stay", {{0, 0}, {5, 5}}, 1, {{0, 0}, {5, 5}}},
        {"the middle of three collinear points goes even at tolerance 0", {{0, 0}, {1, 1}, {2, 2}}, 0, {{0, 0}, {2, 2}}},
        // (1,1) and (3,1) are both 1 from the first chord; splitting at (1,1) leaves (2,0) and (3,1) 0.632 from the
        // chord (1,1)-(4,0), below the tolerance (splitting at (3,1) would have kept (3,1) instead).
        {"of two vertices at the same largest distance the first splits", {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}, 0.9,
         {{0, 0}, {1, 1}, {4, 0}}},
        {"a closed ring measures from its start and keeps its farthest vertex", {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}}, 3.5,
         {{0, 0}, {4, 3}, {0, 0}}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        std::vector<PUNT_2D> v = c.entrada;
        uint32_t n = uint32_t(v.size());
        std::vector<uint32_t> treball(n + 1);
        ASSERT_EQ(SimplificaDouglasPeucker(v.data(), &n, treball.data(), c.tol, 1e-5), 1);
        // The simplifier packs the kept vertices at the front of the array and lowers n, so the
        // leftover tail has to be cut before comparing.
        v.resize(n);
        ExpectPunts(v, c.esperat);
    }
}

TEST_F(GeneralitzacioLinies, SmoothingWorkedByHand)
{
    double terc[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3};
    double cinque[5] = {0.2, 0.2, 0.2, 0.2, 0.2};
    {
        SCOPED_TRACE("uniform weights leave an evenly spaced straight line as it is");
        const std::vector<PUNT_2D> l = {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {4, 8}, {5, 10}, {6, 12}};
        std::vector<PUNT_2D> q(l.size());
        OPCIONS_GENERALITZACIO o = Opcions(cinque, 5, 1);
        EXPECT_EQ(SuavitzaPerFinestra(q.data(), l.data(), uint32_t(l.size()), &o, 1e-5), 1);
        ExpectPunts(q, l);
    }
    {
        SCOPED_TRACE("a vertex moved too far and off its neighbours' segment goes back");
        // Each smoothed vertex lands 2 from its neighbours' segment, beyond the snap radius 0.9 x 1.
        const std::vector<PUNT_2D> l = {{0, 0}, {1, 6}, {2, 0}, {3, 6}, {4, 0}};
        std::vector<PUNT_2D> q(l.size());
        OPCIONS_GENERALITZACIO o = Opcions(terc, 3, 1);
        EXPECT_EQ(SuavitzaPerFinestra(q.data(), l.data(), 5, &o, 1e-5), 1);
        ExpectPunts(q, l);
        // With the check off the plain averages stay: the second vertex gets y = (0 + 6 + 0) / 3 =
        // 2, the third (6 + 0 + 6) / 3 = 4.
        o.SenseControlDesplacament = 1;
        EXPECT_EQ(SuavitzaPerFinestra(q.data(), l.data(), 5, &o, 1e-5), 1);
        ExpectPunts(q, {{0, 0}, {1, 2}, {2, 4}, {3, 2}, {4, 0}});
    }
    {
        SCOPED_TRACE("a closed square wraps around");
        const std::vector<PUNT_2D> l = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
        std::vector<PUNT_2D> q(l.size());
        OPCIONS_GENERALITZACIO o = Opcions(terc, 3, 10);
        o.Opcions = GENERALITZACIO_TANCADA;
        EXPECT_EQ(SuavitzaPerFinestra(q.data(), l.data(), 5, &o, 1e-5), 1);
        // The first corner averages (0,2), (0,0) and (2,0), which gives 2/3 in both coordinates.
        // The repeated closing vertex is not counted as a neighbour of the first, and it receives
        // the same result so the ring stays closed.
        ExpectPunts(q, {{2.0 / 3, 2.0 / 3}, {4.0 / 3, 2.0 / 3}, {4.0 / 3, 4.0 / 3}, {2.0 / 3, 4.0 / 3}, {2.0 / 3, 2.0 / 3}});
    }
    {
        SCOPED_TRACE("shrinking ends: the second vertex averages the two it has of its window of five");
        const std::vector<PUNT_2D> l = {{0, 0}, {1, 3}, {2, 0}, {3, 3}, {4, 0}, {5, 3}};
        std::vector<PUNT_2D> q(l.size());
        OPCIONS_GENERALITZACIO o = Opcions(cinque, 5, 10);
        o.Opcions = GENERALITZACIO_REDUEIX_EXTREMS;
        // At the second vertex four weights of 0.2 add up to 0.8; dividing by that sum gives y =
        // (0 + 3 + 0 + 3) / 4 = 1.5.
        EXPECT_EQ(SuavitzaPerFinestra(q.data(), l.data(), 6, &o, 1e-5), 1);
        // q1: (p0+p1+p2+p3)/4; q2, q3: the full window; q4: (p2+p3+p4+p5)/4; the ends stay.
        ExpectPunts(q, {{0, 0}, {1.5, 1.5}, {2, 1.2}, {3, 1.8}, {3.5, 1.5}, {5, 3}});
    }
    {
        SCOPED_TRACE("lines shorter than the window");
        const std::vector<PUNT_2D> l = {{0, 0}, {1, 3}, {2, 0}, {3, 3}};
        std::vector<PUNT_2D> q(l.size());
        OPCIONS_GENERALITZACIO o = Opcions(cinque, 5, 10);
        EXPECT_EQ(SuavitzaPerFinestra(q.data(), l.data(), 4, &o, 1e-5), 1);
        ExpectPunts(q, l);
        o.AdmetLiniesCurtes = 1;
        EXPECT_EQ(SuavitzaPerFinestra(q.data(), l.data(), 4, &o, 1e-5), 1);
        ExpectPunts(q, l);
        // Even with short lines admitted, two vertices are refused with 0, while four under a
        // window of five succeed and come back unchanged.
        EXPECT_EQ(SuavitzaPerFinestra(q.data(), l.data(), 2, &o, 1e-5), 0);
    }
    // Covers every call above, so the refusal of the two-vertex line must also be silent.
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(GeneralitzacioLinies, AdaptiveWeights)
{
    // The previous vertex 1 away, the next 3 (Manhattan): 0.375, 0.5, 0.125.
    const std::vector<PUNT_2D> l = {{0, 0}, {1, 0}, {2, 2}};
    double pesos[3] = {0, 0, 0};
    OPCIONS_GENERALITZACIO o = Opcions(pesos, 3, 10);
    o.TipusPesos = PESOS_ADAPTATIUS;
    // Weights the middle vertex, index 1 of 3, writing into pesos through the options. The centre
    // takes 0.5 and the neighbours share the rest in inverse order of distance: 0.5 x 3/4 = 0.375
    // for the nearer, 0.5 x 1/4 = 0.125 for the farther.
    ASSERT_EQ(CalculaPesosAdaptatius(l.data(), &o, 1, 3), 0);
    EXPECT_DOUBLE_EQ(pesos[0], 0.375);
    EXPECT_DOUBLE_EQ(pesos[1], 0.5);
    EXPECT_DOUBLE_EQ(pesos[2], 0.125);
    // A window without length leaves the vertex.
    const std::vector<PUNT_2D> punt = {{1, 1}, {1, 1}, {1, 1}};
    EXPECT_EQ(CalculaPesosAdaptatius(punt.data(), &o, 1, 3), 2);
    // With the closed-line handling adaptive weights are refused.
    const std::vector<PUNT_2D> anell = {{0, 0}, {2, 0}, {2, 2}, {0, 0}};
    std::vector<PUNT_2D> q(4);
    o.Opcions = GENERALITZACIO_TANCADA;
    EXPECT_EQ(SuavitzaPerFinestra(q.data(), anell.data(), 4, &o, 1e-5), 0);
    // q started as zeros, so this shows that a refused call still copies the source line to the
    // output.
    ExpectPunts(q, anell);
    // Must be fatal, since the next line reads the first box.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Unavailable option");
}

TEST_F(GeneralitzacioLinies, VectorisedBoundaryPreset)
{
    // A staircase of unit cells: smoothed with the preset weights, then simplified to 0.35 cells.
    std::vector<PUNT_2D> l;
    // Adds (i,i) and (i+1,i) for each step; with the final (10,10) that makes 21 vertices, each
    // with x - y equal to 0 or 1.
    for (int i = 0; i < 10; i++) {
        l.push_back({double(i), double(i)});
        l.push_back({double(i + 1), double(i)});
    }
    l.push_back({10, 10});
    std::vector<PUNT_2D> q(l.size());
    std::vector<uint32_t> index(l.size() + 1);
    // Goes in as the source count and comes back as the number of vertices kept in q.
    uint32_t n = uint32_t(l.size());
    EXPECT_EQ(GeneralitzaLiniaVectoritzada(q.data(), l.data(), &n, index.data(), 1.0, 0), 1);
    q.resize(n);
    // The steps smooth into a line close to the diagonal that the simplification reduces to few vertices, the
    // ends kept.
    ASSERT_GE(n, 2u);
    EXPECT_LT(n, 8u) << Text(q);
    ExpectPunts({q.front()}, {l.front()});
    ExpectPunts({q.back()}, {l.back()});
    // One cell is the largest offset the source corners have from the diagonal, so the result may
    // not stray further than the staircase did.
    for (const PUNT_2D &p : q) EXPECT_LE(std::fabs(p.x - p.y), 1.0) << Text(q);
}
