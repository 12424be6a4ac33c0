// Near-approach snapping over a few hundred segments, the rows given in a shuffled order: every undershoot of
// a comb is closed at its foot on the base line, and every pair of nearby arc ends becomes one node at the
// end inserted first. The expected rows are worked out by hand from the geometry of the fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "ajuts_tessim.h"
#include "testenv.h"
#include "topo/tessimf.h"

using tessimtest::Fila;

namespace {

ENTRADA_TESSIM EntradaPropers;

class PropersTessim : public ::testing::Test {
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
    // The rows in a shuffled order (fixed seed), so that rows near each other are far apart in the list.
    void AfegeixBarrejades(std::vector<std::vector<PUNT_2D>> files, uint64_t llavor)
    {
        std::mt19937_64 gen{llavor};
        std::shuffle(files.begin(), files.end(), gen);
        for (size_t k = 0; k < files.size(); k++) {
            Fila f;
            f.v = files[k];
            f.enllacos = {{int32_t(k + 1), &EntradaPropers}};
            tessimtest::AfegeixFila(c, f);
        }
    }
    std::vector<std::vector<PUNT_2D>> Files()
    {
        std::vector<std::vector<PUNT_2D>> f;
        for (uint32_t r = 0; r < c.NArcs; r++)
            if (c.Arc[r].NVertexs) f.push_back(tessimtest::LlegeixFila(c, r).v);
        return f;
    }
    CONTEXT_TESSIM c{};
};

bool Igual(const PUNT_2D &a, const PUNT_2D &b) { return a.x == b.x && a.y == b.y; }

} // namespace

// A base line of 200 unit segments on y = 0 and 100 teeth, every other one from above and from below, whose
// free ends stop 0.5 short of it at x = 2k + 0.5 (inside a base segment). With an undershoot tolerance of 1
// (the teeth are 2 apart, the gaps 0.5): every tooth ends at its foot (2k + 0.5, 0), and the base line is cut
// at the 100 feet into 101 rows that join end to end from (0, 0) to (200, 0) through the feet.
TEST_F(PropersTessim, EveryUndershootOfACombClosesAtItsFoot)
{
    for (uint64_t llavor : {1u, 2u, 3u}) {
        AlliberaContextTessim(&c);
        c = CONTEXT_TESSIM{};
        c.Opcions = TESSIM_ARCS;
        c.Tolerancies.Precisio = 1e-5f;
        c.Tolerancies.Escurcades = 1;
        c.Tolerancies.SnapArcs = 0.1f;
        ASSERT_EQ(InicialitzaMagatzemEnvBlocs(&c.EnvBlocs, 10), 0);
        ASSERT_EQ(InicialitzaLlistaPuntsOrdenada(&c.Punts), 0);
        std::vector<std::vector<PUNT_2D>> files;
        std::vector<PUNT_2D> base;
        for (int x = 0; x <= 200; x++) base.push_back({double(x), 0});
        files.push_back(base);
        for (int k = 0; k < 100; k++) {
            const double x = 2 * k + 0.5, s = k % 2 ? -1 : 1;
            files.push_back({{x, 6 * s}, {x + 0.25, 3 * s}, {x, 0.5 * s}});
        }
        AfegeixBarrejades(files, llavor);
        ASSERT_EQ(AjustaExtremsArcs(&c), 0);
        EXPECT_EQ(AjustaArcsPropers(&c), 1) << llavor;
        EXPECT_EQ(tessimtest::ComprovaInvariants(c), "") << llavor;
        int dents = 0;
        std::map<double, double> trams; // the base pieces by their left end
        for (const std::vector<PUNT_2D> &v : Files()) {
            if (v.front().y == 6 || v.front().y == -6) {
                const double x = v.front().x;
                EXPECT_TRUE(Igual(v.back(), {x, 0})) << llavor << ": tooth at " << x << " ends at " << v.back().x << " "
                                                     << v.back().y;
                dents++;
                continue;
            }
            for (const PUNT_2D &p : v) EXPECT_EQ(p.y, 0) << llavor;
            const double a = std::min(v.front().x, v.back().x), b = std::max(v.front().x, v.back().x);
            EXPECT_TRUE(trams.emplace(a, b).second) << llavor << ": two base pieces start at " << a;
        }
        EXPECT_EQ(dents, 100) << llavor;
        ASSERT_EQ(trams.size(), 101u) << llavor;
        double x = 0;
        for (const auto &[a, b] : trams) {
            EXPECT_EQ(a, x) << llavor;
            x = b;
            if (x < 200) {
                EXPECT_EQ(std::fmod(x, 2), 0.5) << llavor << ": a cut off a foot";
            }
        }
        EXPECT_EQ(x, 200) << llavor;
    }
}

// 60 places with three arc ends each, on a horizontal line and inserted from left to right, 0.2 or 0.3
// apart by place, with a node snap of 0.5 (the places 10 apart): 0.2 apart, the middle and the right end both
// move onto the left one; 0.3 apart, the middle one moves onto the left one and the right one stays, 0.6
// away from it.
TEST_F(PropersTessim, NearbyArcEndsBecomeTheNodeInsertedFirst)
{
    c.Tolerancies.SnapNodes = 0.5f;
    std::vector<std::vector<PUNT_2D>> files;
    std::vector<std::pair<double, double>> llocs;
    for (int k = 0; k < 60; k++) {
        const double x0 = 10.0 * k, y = 3 * (k % 7), pas = k % 3 ? 0.2 : 0.3;
        llocs.push_back({x0, pas});
        files.push_back({{x0, y}, {x0 - 2, y + 2}, {x0 - 4, y + 1}});
        files.push_back({{x0 + pas, y}, {x0 + pas + 1, y + 3}});
        files.push_back({{x0 + 2 * pas, y}, {x0 + 2 * pas + 1, y - 2}, {x0 + 2 * pas + 3, y - 3}});
    }
    // The ends are inserted in the list in row order: the rows go in left to right here, each place's rows
    // in turn.
    for (size_t k = 0; k < files.size(); k++) {
        Fila f;
        f.v = files[k];
        f.enllacos = {{int32_t(k + 1), &EntradaPropers}};
        tessimtest::AfegeixFila(c, f);
    }
    ASSERT_EQ(AjustaExtremsArcs(&c), 0);
    EXPECT_EQ(AjustaArcsPropers(&c), 1);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
    ASSERT_EQ(c.NArcs, 180u);
    for (int k = 0; k < 60; k++) {
        const double x0 = llocs[size_t(k)].first, pas = llocs[size_t(k)].second, y = 3 * (k % 7);
        const std::vector<PUNT_2D> a = tessimtest::LlegeixFila(c, 3 * k).v, b = tessimtest::LlegeixFila(c, 3 * k + 1).v,
                                   d = tessimtest::LlegeixFila(c, 3 * k + 2).v;
        EXPECT_TRUE(Igual(a.front(), {x0, y})) << k;
        EXPECT_TRUE(Igual(b.front(), {x0, y})) << k << " " << pas;
        EXPECT_TRUE(Igual(d.front(), {pas == 0.2 ? x0 : x0 + 2 * pas, y})) << k << " " << pas;
    }
}

// Twenty forks over a base line of 200 unit segments: a tooth from above stops at P = (x, 0.5) with x = 10k +
// 2.5, where a short row leaves it and runs down to (x + 3, 0.2). Seen from the tooth, the nearest approach at P
// fails its probe into the other row at P (it comes closer to the base line): P stays where it is, and the
// short row's free end, 0.2 short, closes at its foot (x + 3, 0), the base line cut there alone.
TEST_F(PropersTessim, AnEndSharedWithARowThatComesCloserDoesNotSnap)
{
    for (uint64_t llavor : {4u, 5u}) {
        AlliberaContextTessim(&c);
        c = CONTEXT_TESSIM{};
        c.Opcions = TESSIM_ARCS;
        c.Tolerancies.Precisio = 1e-5f;
        c.Tolerancies.Escurcades = 1;
        c.Tolerancies.SnapArcs = 0.1f;
        ASSERT_EQ(InicialitzaMagatzemEnvBlocs(&c.EnvBlocs, 10), 0);
        ASSERT_EQ(InicialitzaLlistaPuntsOrdenada(&c.Punts), 0);
        std::vector<std::vector<PUNT_2D>> files;
        std::vector<PUNT_2D> base;
        for (int x = 0; x <= 200; x++) base.push_back({double(x), 0});
        files.push_back(base);
        for (int k = 0; k < 20; k++) {
            const double x = 10 * k + 2.5;
            files.push_back({{x, 6}, {x + 0.25, 3}, {x, 0.5}});
            files.push_back({{x, 0.5}, {x + 3, 0.2}});
        }
        AfegeixBarrejades(files, llavor);
        ASSERT_EQ(AjustaExtremsArcs(&c), 0);
        EXPECT_EQ(AjustaArcsPropers(&c), 1) << llavor;
        EXPECT_EQ(tessimtest::ComprovaInvariants(c), "") << llavor;
        int dents = 0, curtes = 0;
        std::map<double, double> trams;
        for (const std::vector<PUNT_2D> &v : Files()) {
            if (v.front().y == 6) {
                EXPECT_TRUE(Igual(v.back(), {v.front().x, 0.5})) << llavor << ": tooth at " << v.front().x;
                dents++;
            } else if (v.front().y == 0.5) {
                EXPECT_TRUE(Igual(v.back(), {v.front().x + 3, 0})) << llavor << ": short row from " << v.front().x
                                                                   << " ends at " << v.back().x << " " << v.back().y;
                curtes++;
            } else {
                for (const PUNT_2D &p : v) EXPECT_EQ(p.y, 0) << llavor;
                trams.emplace(std::min(v.front().x, v.back().x), std::max(v.front().x, v.back().x));
            }
        }
        EXPECT_EQ(dents, 20) << llavor;
        EXPECT_EQ(curtes, 20) << llavor;
        ASSERT_EQ(trams.size(), 21u) << llavor;
        double x = 0;
        for (const auto &[a, b] : trams) {
            EXPECT_EQ(a, x) << llavor;
            x = b;
            if (x < 200) {
                EXPECT_EQ(std::fmod(x, 10), 5.5) << llavor << ": a cut off a short row's foot";
            }
        }
        EXPECT_EQ(x, 200) << llavor;
    }
}
