// The clean-up steps of the arc list, end snapping, the joining at pseudo-nodes and the clean-up without
// crossing search. The cases and their expected rows are the documented ones, written out as literals; the
// list's invariants are checked after each step, and every allocation of a join is failed once in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_tessim.h"
#include "testenv.h"
#include "topo/distancies_properes.h"
#include "topo/tessim2.h"
#include "topo/tessimf.h"

using tessimtest::Fila;

namespace {

ENTRADA_TESSIM EntradesNeteja[2];

class NetejaTessim : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        c.Opcions = TESSIM_ARCS;
        c.Tolerancies.Precisio = 1e-5f;
        ASSERT_EQ(InicialitzaMagatzemEnvBlocs(&c.EnvBlocs, 10), 0);
        ASSERT_EQ(InicialitzaLlistaPuntsOrdenada(&c.Punts), 0);
    }
    void TearDown() override { AlliberaContextTessim(&c); }
    void Afegeix(std::vector<PUNT_2D> v, int32_t registre = 0, std::vector<double> z = {}, int32_t nz = 0)
    {
        Fila f;
        f.v = std::move(v);
        f.z = std::move(z);
        f.nz = nz;
        f.enllacos = {{registre, &EntradesNeteja[0]}};
        tessimtest::AfegeixFila(c, f);
    }
    std::vector<PUNT_2D> V(uint32_t r) { return tessimtest::LlegeixFila(c, r).v; }
    std::string Caixes()
    {
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + ";";
        return s;
    }
    CONTEXT_TESSIM c{};
};

bool MateixosPunts(const std::vector<PUNT_2D> &a, const std::vector<PUNT_2D> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

} // namespace

TEST_F(NetejaTessim, ThinningRemovesNearlyStraightVertices)
{
    c.Tolerancies.Pseudogeneralitzacio = 0.001f;
    Afegeix({{0, 0}, {1, 0.0000001}, {2, 0}});
    Afegeix({{0, 10}, {0.0005, 10.0001}, {2, 10}}); // the middle one within the radius of a neighbour
    std::vector<PUNT_2D> zig;
    for (int i = 0; i <= 40; i++) zig.push_back({double(i), 20 + (i % 2 ? 1e-7 : 0)});
    Afegeix(zig);
    ASSERT_EQ(PseudogeneralitzaArcs(&c), 0) << Caixes();
    EXPECT_TRUE(MateixosPunts(V(0), {{0, 0}, {2, 0}}));
    EXPECT_EQ(V(1).size(), 3u);
    EXPECT_TRUE(MateixosPunts(V(2), {{0, 20}, {40, 20}})) << V(2).size();
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

TEST_F(NetejaTessim, RepeatedTwoVertexRowsMerge)
{
    Afegeix({{0, 0}, {1, 1}}, 100);
    Afegeix({{5, 5}, {6, 6}}, 300);
    Afegeix({{1, 1}, {0, 0}}, 200);
    ASSERT_EQ(EliminaArcsDosVertexsDuplicats(&c), 0);
    ASSERT_EQ(c.NArcs, 2u);
    EXPECT_TRUE(MateixosPunts(V(0), {{0, 0}, {1, 1}}));
    const Fila f = tessimtest::LlegeixFila(c, 0);
    ASSERT_EQ(f.enllacos.size(), 2u);
    EXPECT_EQ(f.enllacos[0].Registre + f.enllacos[1].Registre, 300);
    EXPECT_EQ(c.NArcsEliminats, 1);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

// Repeats are equal within the precision (1e-5, strictly), wherever they lie: pairs 0.9e-5 apart on each
// axis merge and pairs 1.1e-5 apart stay, at a run of positions near the origin, on both sides of it and
// near five million, once the same way and once reversed.
TEST_F(NetejaTessim, RepeatedTwoVertexRowsMergeWithinThePrecisionAnywhere)
{
    const double bases[3] = {0, -3.3e-4, 5e6};
    uint32_t esperades = 0;
    for (double base : bases)
        for (int k = 0; k < 100; k++) {
            const double x = base + k * 0.37e-5, y = 2 * k;
            Afegeix({{x, y}, {x + 1, y}}, 1);
            Afegeix({{x + 1 + 0.6e-5, y - 0.6e-5}, {x + 0.6e-5, y + 0.6e-5}}, 2); // reversed, 0.85e-5 off: merged
            Afegeix({{x + 1.1e-5, y}, {x + 1, y}}, 3);                            // one end 1.1e-5 off: stays
            Afegeix({{x, y + 1}, {x + 1, y + 1}}, 4);
            Afegeix({{x - 0.9e-5, y + 1}, {x + 1 + 0.9e-5, y + 1}}, 5); // 0.9e-5 off at both ends: merged
            esperades += 3;
        }
    ASSERT_EQ(EliminaArcsDosVertexsDuplicats(&c), 0);
    ASSERT_EQ(c.NArcs, esperades);
    EXPECT_EQ(c.NArcsEliminats, int32_t(esperades / 3 * 2));
    for (uint32_t r = 0; r < c.NArcs; r++) {
        const Fila f = tessimtest::LlegeixFila(c, r);
        ASSERT_FALSE(f.enllacos.empty());
        const int32_t primer = f.enllacos[0].Registre;
        // Each survivor is the first of its group and holds the links of the rows merged into it.
        if (primer == 1 || primer == 4) {
            ASSERT_EQ(f.enllacos.size(), 2u) << r;
            EXPECT_EQ(f.enllacos[1].Registre, primer + 1) << r;
        } else {
            EXPECT_EQ(primer, 3) << r;
            EXPECT_EQ(f.enllacos.size(), 1u) << r;
        }
    }
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

// Equal within the precision is not transitive: a row takes the later rows equal to it, in their order, and a
// row equal only to one taken stays.
TEST_F(NetejaTessim, RepeatsMergeIntoTheFirstRowEqualToThem)
{
    Afegeix({{0, 0}, {1, 0}}, 10);             // 0
    Afegeix({{1.2e-5, 0}, {1 + 1.2e-5, 0}}, 20); // 1: equal to 2 only
    Afegeix({{0.6e-5, 0}, {1 + 0.6e-5, 0}}, 30); // 2: equal to 0 and 1
    Afegeix({{1, 0}, {0, 0}}, 40);             // 3: equal to 0 and 2
    ASSERT_EQ(EliminaArcsDosVertexsDuplicats(&c), 0);
    ASSERT_EQ(c.NArcs, 2u);
    const Fila a = tessimtest::LlegeixFila(c, 0), b = tessimtest::LlegeixFila(c, 1);
    ASSERT_EQ(a.enllacos.size(), 3u);
    EXPECT_EQ(a.enllacos[0].Registre, 10);
    EXPECT_EQ(a.enllacos[1].Registre, 30);
    EXPECT_EQ(a.enllacos[2].Registre, 40);
    ASSERT_EQ(b.enllacos.size(), 1u);
    EXPECT_EQ(b.enllacos[0].Registre, 20);
    EXPECT_TRUE(MateixosPunts(b.v, {{1.2e-5, 0}, {1 + 1.2e-5, 0}}));
}

// Short dangles go in row order, and a row after a removed one sees it gone: of two short rows in a chain off
// a long row, the outer one goes when it comes last, and both when it comes first.
TEST_F(NetejaTessim, ShortDanglesGoInRowOrder)
{
    c.Tolerancies.Allargades = 1;
    Afegeix({{-10, 0}, {0, 0}});      // long
    Afegeix({{0, 0}, {0.5, 0}});      // inner
    Afegeix({{0.5, 0}, {1, 0}});      // outer
    Afegeix({{-10, 5}, {0, 5}});      // the same chain, the outer row first
    Afegeix({{0.5 + 0.9e-5, 5}, {1, 5}});
    Afegeix({{0, 5}, {0.5, 5}});
    for (uint32_t r = 0; r < c.NArcs; r++) c.Arc[r].Longitud = r % 3 == 0 ? 10 : 0.5;
    ASSERT_EQ(EliminaPenjantsCurts(&c), 0);
    ASSERT_EQ(c.NArcs, 3u);
    EXPECT_TRUE(MateixosPunts(V(0), {{-10, 0}, {0, 0}}));
    EXPECT_TRUE(MateixosPunts(V(1), {{0, 0}, {0.5, 0}}));
    EXPECT_TRUE(MateixosPunts(V(2), {{-10, 5}, {0, 5}}));
    EXPECT_EQ(c.NArcsEliminats, 3);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

TEST_F(NetejaTessim, FreeEndsAndShortDangles)
{
    Afegeix({{0, 0}, {1, 0}, {1, 1}, {0, 0}});  // 0: closed
    Afegeix({{10, 0}, {20, 0}, {30, 0}});       // 1
    Afegeix({{20, 0}, {20, 1}});                // 2: meets only an interior vertex of 1
    Afegeix({{30, 0}, {30, 0.5}});              // 3: short, hangs from the end of 1
    Afegeix({{50, 0}, {50, 0.5}});              // 4: short, both ends free
    EXPECT_EQ(EsExtremLliure(&c, 0, 0), 0);
    EXPECT_EQ(EsExtremLliure(&c, 0, 1), 0);
    EXPECT_EQ(EsExtremLliure(&c, 2, 0), 1);
    EXPECT_EQ(EsExtremLliure(&c, 1, 1), 0);
    c.Tolerancies.Allargades = 1;
    for (uint32_t r = 0; r < c.NArcs; r++) c.Arc[r].Longitud = r >= 3 ? 0.5 : 10;
    ASSERT_EQ(EliminaPenjantsCurts(&c), 0);
    ASSERT_EQ(c.NArcs, 4u);
    EXPECT_TRUE(MateixosPunts(V(3), {{50, 0}, {50, 0.5}}));
    EXPECT_EQ(c.NArcsEliminats, 1);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

// Rows with an end that no other row reaches go, in one pass; the rows of a closed ring stay, with the row
// that hung from it gone.
TEST_F(NetejaTessim, RowsWithAFreeEndGo)
{
    Afegeix({{0, 0}, {1, 0}});          // hangs from the ring: goes
    Afegeix({{1, 0}, {2, 0}});          // the ring
    Afegeix({{2, 0}, {1, 1}});
    Afegeix({{1, 1}, {1 + 0.6e-5, 0}}); // reaches (1, 0) within the precision
    Afegeix({{5, 5}, {6, 5}});          // alone: goes
    ASSERT_EQ(AjustaExtremsIEliminaArcsAmbExtremLliure(&c), 0) << Caixes();
    ASSERT_EQ(c.NArcs, 3u);
    EXPECT_TRUE(MateixosPunts(V(0), {{1, 0}, {2, 0}}));
    EXPECT_TRUE(MateixosPunts(V(1), {{2, 0}, {1, 1}}));
    EXPECT_TRUE(MateixosPunts(V(2), {{1, 1}, {1, 0}}));
    EXPECT_EQ(c.NArcsEliminats, 2);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

TEST_F(NetejaTessim, PseudoNodesJoinRowsOfEqualAttributes)
{
    Afegeix({{0, 0}, {1, 0}}, 100);   // A to B
    Afegeix({{2, 0}, {1, 0}}, 100);   // C to B: appended reversed
    Afegeix({{0, 5}, {1, 5}}, 100);   // different attributes at a pseudo-node: stay two
    Afegeix({{1, 5}, {2, 5}}, 200);
    Afegeix({{0, 9}, {1, 9}}, 100);   // three rows at (1, 9): no join
    Afegeix({{1, 9}, {2, 9}}, 100);
    Afegeix({{1, 9}, {1, 10}}, 100);
    c.Arc[0].Longitud = 1;
    c.Arc[1].Longitud = 1;
    ASSERT_EQ(AjustaExtremsIEliminaPseudonodes(&c), 0) << Caixes();
    ASSERT_EQ(c.NArcs, 6u);
    EXPECT_TRUE(MateixosPunts(V(0), {{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(c.Arc[0].Longitud, 2);
    EXPECT_EQ(c.NArcsEliminats, 1);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

TEST_F(NetejaTessim, RingThroughPseudoNodesBecomesOneClosedRow)
{
    Afegeix({{0, 0}, {1, 0}});
    Afegeix({{1, 1}, {1, 0}});
    Afegeix({{1, 1}, {0, 1}});
    Afegeix({{0, 0}, {0, 1}});
    ASSERT_EQ(AjustaExtremsIEliminaPseudonodes(&c), 0) << Caixes();
    ASSERT_EQ(c.NArcs, 1u);
    const std::vector<PUNT_2D> v = V(0);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v.front().x, v.back().x);
    EXPECT_EQ(v.front().y, v.back().y);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

// A long line digitised as one-segment rows in shuffled order, every other one drawn backwards: the joins
// give back the line itself, one row of all its vertices in their order (either way round); a row of other
// attributes in the middle leaves two rows that meet at its ends.
TEST_F(NetejaTessim, LongChainOfPseudoNodesBecomesTheLine)
{
    const int n = 3000, distinta = 1700;
    std::vector<PUNT_2D> linia;
    for (int i = 0; i <= n; i++) linia.push_back({double(i), (i % 7) * 0.25 - double(i % 3)});
    std::vector<int> ordre(n);
    for (int i = 0; i < n; i++) ordre[size_t(i)] = int((int64_t(i) * 1103 + 17) % n); // 1103 is prime to 3000
    for (int pas = 0; pas < 2; pas++) {
        AlliberaContextTessim(&c);
        c = CONTEXT_TESSIM{};
        SetUp();
        for (int k : ordre) {
            const PUNT_2D a = linia[size_t(k)], b = linia[size_t(k) + 1];
            Afegeix(k % 2 ? std::vector<PUNT_2D>{b, a} : std::vector<PUNT_2D>{a, b}, pas && k == distinta ? 200 : 100);
            c.Arc[c.NArcs - 1].Longitud = 1;
        }
        ASSERT_EQ(AjustaExtremsIEliminaPseudonodes(&c), 0) << Caixes();
        EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
        std::vector<std::vector<PUNT_2D>> trossos = pas ? std::vector<std::vector<PUNT_2D>>{
                                                              {linia.begin(), linia.begin() + distinta + 1},
                                                              {linia.begin() + distinta, linia.begin() + distinta + 2},
                                                              {linia.begin() + distinta + 1, linia.end()}}
                                                        : std::vector<std::vector<PUNT_2D>>{linia};
        ASSERT_EQ(c.NArcs, uint32_t(trossos.size()));
        EXPECT_EQ(c.NArcsEliminats, n - int(trossos.size()));
        for (const std::vector<PUNT_2D> &t : trossos) {
            const std::vector<PUNT_2D> invers(t.rbegin(), t.rend());
            bool trobat = false;
            for (uint32_t r = 0; r < c.NArcs && !trobat; r++)
                if (MateixosPunts(V(r), t) || MateixosPunts(V(r), invers)) {
                    trobat = true;
                    EXPECT_EQ(c.Arc[r].Longitud, double(t.size() - 1));
                    EXPECT_EQ(c.Arc[r].EnvBlocs.EnvTotal.MinX, std::min(t.front().x, t.back().x));
                    EXPECT_EQ(c.Arc[r].EnvBlocs.EnvTotal.MaxX, std::max(t.front().x, t.back().x));
                }
            EXPECT_TRUE(trobat) << "the piece from x = " << t.front().x << " to " << t.back().x;
        }
    }
}

TEST_F(NetejaTessim, JoinMergesHeightsAtTheSharedVertex)
{
    Afegeix({{0, 0}, {1, 0}}, 0, {5, 10}, 1);
    Afegeix({{1, 0}, {2, 0}}, 0, {10, 12, 7, -1e300}, 2);
    ASSERT_EQ(ConcatenaArcs(&c, 0, 1, 1, 0), 0);
    const Fila f = tessimtest::LlegeixFila(c, 0);
    ASSERT_EQ(f.nz, 2);
    EXPECT_EQ(f.z, (std::vector<double>{5, -1e300, 10, 12, 7, -1e300}));
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

TEST_F(NetejaTessim, RowCollapsingOntoItselfIsRemovedAndTheNextSnapped)
{
    c.Tolerancies.Precisio = 0.1f;
    Afegeix({{0, 0}, {0.05, 0}});
    Afegeix({{5, 5}, {6, 6}});
    ASSERT_EQ(AjustaExtremsArcs(&c), 0);
    ASSERT_EQ(c.NArcs, 1u);
    EXPECT_TRUE(MateixosPunts(V(0), {{5, 5}, {6, 6}}));
    EXPECT_EQ(c.Punts.NPunts, 3u) << "(0,0), (5,5), (6,6)";
}

// Each allocation of a join failed in turn: the step reports it and the list stays consistent.
TEST_F(NetejaTessim, OutOfMemoryWhileJoiningIsReported)
{
    for (int i = 0; i < 30; i++) Afegeix({{double(i), 0}, {double(i) + 0.5, 0.5}, {double(i + 1), 0}}, 0, {1, 2, 3}, 1);
    const CONTEXT_TESSIM base = tessimtest::CopiaAjustada(c);
    AlliberaContextTessim(&c);
    uint64_t fetes = 0;
    {
        c = tessimtest::CopiaAjustada(base);
        tessimtest::FallaAssignacio cap(0);
        ASSERT_EQ(AjustaExtremsIEliminaPseudonodes(&c), 0);
        fetes = cap.Fetes();
        EXPECT_EQ(c.NArcs, 1u);
        AlliberaContextTessim(&c);
    }
    for (uint64_t n = 1; n <= fetes; n++) {
        c = tessimtest::CopiaAjustada(base);
        tvtest::User().boxes.clear();
        int r;
        {
            tessimtest::FallaAssignacio falla(n);
            r = AjustaExtremsIEliminaPseudonodes(&c);
        }
        EXPECT_EQ(r, 1) << "allocation " << n;
        EXPECT_NE(Caixes().find("memory"), std::string::npos) << "allocation " << n;
        EXPECT_EQ(tessimtest::ComprovaInvariants(c), "") << "allocation " << n;
        AlliberaContextTessim(&c);
    }
    CONTEXT_TESSIM b = base;
    AlliberaContextTessim(&b);
}

// A closed three-vertex row whose repair cannot get memory: reported once, not retried for ever.
TEST_F(NetejaTessim, DegenerateRepairOutOfMemoryEndsTheStep)
{
    Afegeix({{0, 0}, {1, 0}, {0, 0}}, 0, {1, 2, 3}, 1);
    const CONTEXT_TESSIM base = tessimtest::CopiaAjustada(c);
    AlliberaContextTessim(&c);
    c = tessimtest::CopiaAjustada(base);
    int r;
    {
        tessimtest::FallaAssignacio falla(1);
        r = TancaArcsDegenerats(&c);
    }
    EXPECT_EQ(r, 1);
    EXPECT_NE(Caixes().find("memory"), std::string::npos) << Caixes();
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
    CONTEXT_TESSIM b = base;
    AlliberaContextTessim(&b);
}

TEST_F(NetejaTessim, CleanUpWithoutCrossingSearch)
{
    c.Opcions = TESSIM_ARCS | TESSIM_SENSE_ESCRIPTURA;
    Afegeix({{0, 0}, {1, 0}, {2, 1}}, 100);
    Afegeix({{2, 1}, {1, 0}, {0, 0}}, 200);   // the same line the other way: merged
    Afegeix({{0, 5}, {1, 5}, {2, 6}}, 300);   // same count and envelope, different middle: both stay
    Afegeix({{0, 6}, {1, 6}, {2, 5}}, 300);
    Afegeix({{0, 20}, {1, 20}, {2, 20}, {3, 20}}, 400); // and with one vertex more: both stay
    Afegeix({{0, 20}, {1.5, 20}, {3, 20}}, 500); // (other attributes: not joined at their ends)
    ASSERT_EQ(DepuraArcsTessim(&c), 0) << Caixes();
    ASSERT_EQ(c.NArcs, 5u);
    const Fila f = tessimtest::LlegeixFila(c, 0);
    EXPECT_EQ(f.enllacos.size(), 2u);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

// The clean-up of an edited file merges repeats of any length within the precision, reversed or not, far
// from the origin too, and keeps rows whose envelope matches but whose vertices do not.
TEST_F(NetejaTessim, CleanUpWithoutCrossingSearchMergesRepeatsWithinThePrecision)
{
    c.Opcions = TESSIM_ARCS | TESSIM_SENSE_ESCRIPTURA;
    const double x = 4e6, y = -2e6;
    Afegeix({{x, y}, {x + 1, y}, {x + 2, y + 1}, {x + 3, y}}, 100);
    Afegeix({{x + 3 + 0.6e-5, y}, {x + 2, y + 1 - 0.6e-5}, {x + 1, y}, {x - 0.6e-5, y}}, 200); // merged
    Afegeix({{x, y}, {x + 1, y + 1}, {x + 2, y + 1}, {x + 3, y}}, 300); // other middle: stays
    Afegeix({{x, y - 1.1e-5}, {x + 1, y}, {x + 2, y + 1}, {x + 3, y}}, 400); // first vertex 1.1e-5 lower: stays
    ASSERT_EQ(DepuraArcsTessim(&c), 0) << Caixes();
    ASSERT_EQ(c.NArcs, 3u);
    const Fila f = tessimtest::LlegeixFila(c, 0);
    ASSERT_EQ(f.enllacos.size(), 2u);
    EXPECT_EQ(f.enllacos[0].Registre + f.enllacos[1].Registre, 300);
    EXPECT_EQ(tessimtest::LlegeixFila(c, 1).enllacos[0].Registre, 300);
    EXPECT_EQ(tessimtest::LlegeixFila(c, 2).enllacos[0].Registre, 400);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

TEST_F(NetejaTessim, CleanUpOfNothingSaysSo)
{
    c.Opcions = TESSIM_ARCS | TESSIM_SENSE_ESCRIPTURA;
    c.MostraMissatges = 1;
    EXPECT_EQ(DepuraArcsTessim(&c), 1);
    EXPECT_NE(Caixes().find("collapses all vectors"), std::string::npos) << Caixes();
}

// A row ending inside a segment of another: that one is split there and three rows meet at the node.
TEST_F(NetejaTessim, PairwiseTouchSplitsTheTouchedRow)
{
    c.Opcions |= TESSIM_PARELLES;
    Afegeix({{0, 0}, {10, 0}});
    Afegeix({{5, 5}, {5, 0}});
    uint8_t canvi = 0;
    ASSERT_EQ(CalculaInterseccionsParelles(&c, &canvi), 0);
    EXPECT_EQ(canvi, 1);
    ASSERT_EQ(c.NArcs, 3u);
    int al_node = 0;
    for (uint32_t r = 0; r < c.NArcs; r++)
        for (const PUNT_2D &p : {V(r).front(), V(r).back()}) al_node += p.x == 5 && p.y == 0;
    EXPECT_EQ(al_node, 3);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

// Each allocation of the search failed in turn: reported as a failure, the list consistent.
TEST_F(NetejaTessim, PairwiseOutOfMemoryIsAFailure)
{
    c.Opcions |= TESSIM_PARELLES;
    for (int i = 0; i < 12; i++) {
        Afegeix({{double(i), -1}, {double(i) + 0.5, 20}, {double(i) + 0.2, 40}}, i, {1, 2, 3}, 1);
        Afegeix({{-1, double(i) * 3}, {30, double(i) * 3 + 0.5}}, 100 + i);
    }
    const CONTEXT_TESSIM base = tessimtest::CopiaAjustada(c);
    AlliberaContextTessim(&c);
    uint64_t fetes = 0;
    {
        c = tessimtest::CopiaAjustada(base);
        tessimtest::FallaAssignacio cap(0);
        ASSERT_EQ(CalculaInterseccionsParelles(&c, nullptr), 0);
        fetes = cap.Fetes();
        AlliberaContextTessim(&c);
    }
    ASSERT_GT(fetes, 3u);
    for (uint64_t n = 1; n <= fetes; n++) {
        c = tessimtest::CopiaAjustada(base);
        tvtest::User().boxes.clear();
        int r;
        {
            tessimtest::FallaAssignacio falla(n);
            r = CalculaInterseccionsParelles(&c, nullptr);
        }
        EXPECT_EQ(r, 1) << "allocation " << n;
        EXPECT_NE(Caixes().find("memory"), std::string::npos) << "allocation " << n << ": " << Caixes();
        EXPECT_EQ(tessimtest::ComprovaInvariants(c), "") << "allocation " << n;
        AlliberaContextTessim(&c);
    }
    CONTEXT_TESSIM b = base;
    AlliberaContextTessim(&b);
}

TEST_F(NetejaTessim, LongRowsCutIntoRowsOfAtMostKVertices)
{
    Afegeix({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
    ASSERT_EQ(DivideixArcsLlargs(&c, 3), 0) << Caixes();
    ASSERT_EQ(c.NArcs, 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(c.RegistreArc[i].N_VERTEXS, 3u) << i;
        EXPECT_EQ(c.RegistreArc[i].OffsetPrimerVertex, 48u * i) << i;
        EXPECT_EQ(c.ExtremArc[2 * i].X, 2.0 * i) << "rows of vertices 0-2, 2-4 and 4-6";
        EXPECT_EQ(c.ExtremArc[2 * i + 1].X, 2.0 * i + 2);
    }
}

TEST_F(NetejaTessim, RowsOfLayersThatOnlyCutAreRemoved)
{
    ENTRADA_TESSIM talla{};
    talla.AportaElements = 0;
    EntradesNeteja[0].AportaElements = 1;
    Afegeix({{0, 0}, {1, 0}}, 7);
    tessimtest::Fila f;
    f.v = {{0, 5}, {1, 5}};
    f.enllacos = {{0, &talla}};
    tessimtest::AfegeixFila(c, f);
    f.enllacos.clear();
    f.v = {{0, 9}, {1, 9}};
    tessimtest::AfegeixFila(c, f);
    EXPECT_EQ(EliminaArcsNoAportats(&c), 0);
    ASSERT_EQ(c.NArcs, 2u);
    EXPECT_EQ(V(1)[0].y, 9) << "a row without links stays";
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

// ---- Near-approach snapping: the documented cases ----

TEST_F(NetejaTessim, NearApproachWithoutTolerancesDoesNothing)
{
    Afegeix({{0, 0}, {10, 0}});
    Afegeix({{5, 5}, {5, 0.5}});
    ASSERT_EQ(AjustaExtremsArcs(&c), 0);
    EXPECT_EQ(AjustaArcsPropers(&c), 0);
    EXPECT_EQ(c.NArcs, 2u);
}

// An end 0.5 short of another row: closed by the undershoot tolerance whenever it is set, by the arc snap
// tolerance only when it is not.
TEST_F(NetejaTessim, UndershootIsJudgedByItsOwnTolerance)
{
    struct Cas {
        float escurcades, snap_arcs;
        bool tanca;
    } casos[] = {{1, 0.1f, true}, {0.1f, 1, false}, {0, 1, true}};
    for (const Cas &k : casos) {
        AlliberaContextTessim(&c);
        c = CONTEXT_TESSIM{};
        c.Opcions = TESSIM_ARCS;
        c.Tolerancies.Precisio = 1e-5f;
        c.Tolerancies.Escurcades = k.escurcades;
        c.Tolerancies.SnapArcs = k.snap_arcs;
        ASSERT_EQ(InicialitzaMagatzemEnvBlocs(&c.EnvBlocs, 10), 0);
        ASSERT_EQ(InicialitzaLlistaPuntsOrdenada(&c.Punts), 0);
        Afegeix({{0, 0}, {10, 0}});
        Afegeix({{5, 5}, {5, 0.5}});
        ASSERT_EQ(AjustaExtremsArcs(&c), 0);
        EXPECT_EQ(AjustaArcsPropers(&c), k.tanca ? 1 : 0) << k.escurcades << " " << k.snap_arcs;
        EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
        bool tancat = false;
        int al_peu = 0;
        for (uint32_t r = 0; r < c.NArcs; r++) {
            const std::vector<PUNT_2D> v = V(r);
            if (v.front().x == 5 && v.front().y == 5) tancat = v.back().x == 5 && v.back().y == 0;
            for (const PUNT_2D &p : {v.front(), v.back()}) al_peu += p.x == 5 && p.y == 0;
        }
        EXPECT_EQ(tancat, k.tanca) << k.escurcades << " " << k.snap_arcs << ": the end onto the foot";
        EXPECT_EQ(al_peu, k.tanca ? 3 : 0) << "the other row split at the foot";
    }
}

// Arc ends 0.3 apart with a node snap of 0.5: the later moves onto the earlier.
TEST_F(NetejaTessim, NodeSnapMovesTheLaterEnd)
{
    c.Tolerancies.SnapNodes = 0.5f;
    Afegeix({{0, 0}, {10, 0}});
    Afegeix({{10.3, 0}, {20, 5}});
    ASSERT_EQ(AjustaExtremsArcs(&c), 0);
    EXPECT_EQ(AjustaArcsPropers(&c), 1);
    EXPECT_TRUE(MateixosPunts(V(1), {{10, 0}, {20, 5}}));
    EXPECT_TRUE(MateixosPunts(V(0), {{0, 0}, {10, 0}}));
}

// Three ends A, B, C in a row, inserted in that order, with a node snap of 0.5: 0.2 apart both B and C end at
// A; 0.3 apart B moves to A and C stays (A is 0.6 from it, and it does not stop at B).
TEST_F(NetejaTessim, NodeSnapChains)
{
    for (double pas : {0.2, 0.3}) {
        AlliberaContextTessim(&c);
        c = CONTEXT_TESSIM{};
        c.Opcions = TESSIM_ARCS;
        c.Tolerancies.Precisio = 1e-5f;
        c.Tolerancies.SnapNodes = 0.5f;
        ASSERT_EQ(InicialitzaMagatzemEnvBlocs(&c.EnvBlocs, 10), 0);
        ASSERT_EQ(InicialitzaLlistaPuntsOrdenada(&c.Punts), 0);
        Afegeix({{0, 0}, {-10, 0}});
        Afegeix({{pas, 0}, {pas, 10}});
        Afegeix({{2 * pas, 0}, {2 * pas, -10}});
        ASSERT_EQ(AjustaExtremsArcs(&c), 0);
        EXPECT_EQ(AjustaArcsPropers(&c), 1);
        EXPECT_EQ(V(1).front().x, 0) << pas;
        EXPECT_EQ(V(2).front().x, pas == 0.2 ? 0 : 2 * pas) << pas;
    }
}

// Each allocation of the near-approach snapping failed in turn: reported as a failure (2), the list consistent.
TEST_F(NetejaTessim, NearApproachOutOfMemoryIsAFailure)
{
    c.Tolerancies.Escurcades = 1;
    c.Tolerancies.SnapArcs = 0.5f;
    c.Tolerancies.SnapNodes = 0.3f;
    for (int i = 0; i < 10; i++) {
        Afegeix({{double(i) * 3, 0}, {double(i) * 3 + 2, 0}, {double(i) * 3 + 2.5, 0}}, i);
        Afegeix({{double(i) * 3 + 1, 4}, {double(i) * 3 + 1, 0.4}}, 50 + i);
    }
    ASSERT_EQ(AjustaExtremsArcs(&c), 0);
    const CONTEXT_TESSIM base = tessimtest::CopiaAjustada(c);
    AlliberaContextTessim(&c);
    uint64_t fetes = 0;
    {
        c = tessimtest::CopiaAjustada(base);
        LLISTA_PUNTS_ORDENADA buida = c.Punts;
        c.Punts = LLISTA_PUNTS_ORDENADA{};
        AlliberaLlistaPuntsOrdenada(&buida);
        ASSERT_EQ(InicialitzaLlistaPuntsOrdenada(&c.Punts), 0);
        ASSERT_EQ(AjustaExtremsArcs(&c), 0);
        tessimtest::FallaAssignacio cap(0);
        ASSERT_EQ(AjustaArcsPropers(&c), 1);
        fetes = cap.Fetes();
        AlliberaContextTessim(&c);
    }
    ASSERT_GT(fetes, 0u);
    for (uint64_t n = 1; n <= fetes; n++) {
        c = tessimtest::CopiaAjustada(base);
        AlliberaLlistaPuntsOrdenada(&c.Punts);
        ASSERT_EQ(InicialitzaLlistaPuntsOrdenada(&c.Punts), 0);
        ASSERT_EQ(AjustaExtremsArcs(&c), 0);
        tvtest::User().boxes.clear();
        int r;
        {
            tessimtest::FallaAssignacio falla(n);
            r = AjustaArcsPropers(&c);
        }
        EXPECT_EQ(r, 2) << "allocation " << n;
        EXPECT_NE(Caixes().find("memory"), std::string::npos) << "allocation " << n << ": " << Caixes();
        EXPECT_EQ(tessimtest::ComprovaInvariants(c), "") << "allocation " << n;
        AlliberaContextTessim(&c);
    }
    CONTEXT_TESSIM b = base;
    AlliberaContextTessim(&b);
}

// ---- Near-distance analysis ----

namespace {

std::string LlegeixText(const std::string &f)
{
    std::string s;
    if (FILE *h = fopen(f.c_str(), "rb")) {
        char b[4096];
        size_t n;
        while ((n = fread(b, 1, sizeof b, h)) > 0) s.append(b, n);
        fclose(h);
    }
    return s;
}

} // namespace

TEST_F(NetejaTessim, NearDistanceAnalysisClassesAndApproaches)
{
    const std::string dir = tvtest::NewFolder("distancies");
    Afegeix({{0, 0}, {10, 0}});
    Afegeix({{0, 5}, {10, 5}});         // parallel, 5 apart
    Afegeix({{200, -1}, {200, 1}});
    Afegeix({{199, 0}, {201, 0}});      // crossing: nothing
    std::string nom = dir + "/d";
    std::string ext = ".txt";
    PARAMETRES_DISTANCIES p{nom.data(), ext.data(), nullptr, 2, 0.3, 20};
    ASSERT_EQ(AnalitzaDistanciesProperes(&c, &p), 0) << Caixes();
    EXPECT_NEAR(p.DistanciaMinima, 0.31622776601683794, 1e-12);
    EXPECT_NEAR(p.DistanciaMaxima, 31.622776601683793, 1e-9);
    const std::string taula = LlegeixText(nom + ".txt");
    // Text files are written with the product's line ends.
    EXPECT_EQ(taula, "\"Distance\";\"Frequency\"\r\n0.316228;0\r\n1.000000;0\r\n3.162278;1\r\n10.000000;0\r\n");
    const std::string vec = LlegeixText(nom + ".vec");
    EXPECT_EQ(vec, "5.000000 2\r\n0.000000 0.000000\r\n0.000000 5.000000\r\n0 0\r\n");
    std::filesystem::remove_all(dir);
}

TEST_F(NetejaTessim, NearDistanceAnalysisOfNothingSaysSo)
{
    c.MostraMissatges = 1;
    std::string nom = "never_written", ext = ".txt";
    PARAMETRES_DISTANCIES p{nom.data(), ext.data(), nullptr, 2, 0.3, 20};
    EXPECT_EQ(AnalitzaDistanciesProperes(&c, &p), 1);
    EXPECT_NE(Caixes().find("collapses all vectors"), std::string::npos) << Caixes();
    EXPECT_FALSE(std::filesystem::exists(nom + ".vec"));
}
