// The sorted point list of snapping against a brute-force list that keeps the accepted points in insertion
// order and answers each question by looking at all of them, on random points, plus the cases that the
// list's rules fix by hand (growth steps, the oldest point winning, the relative margin).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "ajuts_tessim.h"
#include "testenv.h"
#include "topo/llistapunts.h"

namespace {

// The brute force: the points in insertion order. A point equal to an accepted one within 25 machine
// epsilons of the larger magnitude on both axes is that point; else the oldest accepted point strictly
// within the tolerance wins; else the point is accepted.
struct LlistaBruta {
    std::vector<PUNT_2D> punts;
    // -1 inserted; else the index (insertion number) of the accepted point that answers.
    int64_t Cerca(const PUNT_2D &p, double t)
    {
        for (size_t i = 0; i < punts.size(); i++) {
            const PUNT_2D &q = punts[i];
            if (std::fabs(p.x - q.x) <= 25 * DBL_EPSILON * std::fmax(std::fabs(p.x), std::fabs(q.x)) &&
                std::fabs(p.y - q.y) <= 25 * DBL_EPSILON * std::fmax(std::fabs(p.y), std::fabs(q.y)))
                return int64_t(i);
        }
        for (size_t i = 0; i < punts.size(); i++)
            if (std::hypot(p.x - punts[i].x, p.y - punts[i].y) < t) return int64_t(i);
        punts.push_back(p);
        return -1;
    }
};

} // namespace

// Both forms of the list, the flat one and the one in blocks (which a step that inserts many points uses and
// flattens at its end), answer as the brute force; flattened, the blocks give the flat list's arrays.
TEST(LlistaPuntsOrdenada, AgreesWithBruteForceOnRandomPoints)
{
    struct Cas {
        double tolerancia;
        double costat;
        int n;
        bool enters; // points on a coarse grid, so that exact repeats happen
        bool en_ordre = false; // X growing from point to point, so that each new point goes last
        bool barrejat = false; // the points of an X-growing run, then shuffled: blocks split all over
    } casos[] = {{0.0f, 100, 3000, true},  {0.5f, 100, 3000, false}, {2.0f, 100, 2000, false},
                 {1.0f, 20, 2000, true},   {1e-5f, 1e6, 3000, false}, {0.5f, 100, 5000, false, true},
                 {0.5f, 100, 6000, false, true, true}, {0.0f, 100, 6000, true, true, true}};
    std::mt19937_64 gen(58);
    for (const Cas &cas : casos) {
        LLISTA_PUNTS_ORDENADA llista{}, aplanada{};
        ASSERT_EQ(InicialitzaLlistaPuntsOrdenada(&llista), 0);
        ASSERT_EQ(InicialitzaLlistaPuntsOrdenada(&aplanada), 0);
        LlistaPuntsBlocs blocs;
        LlistaBruta bruta;
        std::uniform_real_distribution<double> d(-cas.costat, cas.costat);
        // The blocks start from a flat list that already holds a quarter of the points.
        const int carregats = cas.n / 4;
        std::vector<PUNT_2D> punts;
        for (int i = 0; i < cas.n; i++) {
            PUNT_2D p{d(gen), d(gen)};
            if (cas.en_ordre) p.x = -cas.costat + 2 * cas.costat * i / cas.n + 0.1 * d(gen) / cas.costat;
            if (cas.enters) p = {std::round(p.x), std::round(p.y)};
            punts.push_back(p);
        }
        if (cas.barrejat) std::shuffle(punts.begin(), punts.end(), gen);
        for (int i = 0; i < cas.n; i++) {
            const PUNT_2D p = punts[size_t(i)];
            const float t = float(cas.tolerancia);
            const int64_t esperat = bruta.Cerca(p, t);
            llista.MarcaActual = uint8_t(1u << (i % 3));
            aplanada.MarcaActual = llista.MarcaActual;
            blocs.FixaMarcaActual(llista.MarcaActual);
            if (i == carregats) {
                ASSERT_EQ(blocs.Carrega(&aplanada), 0);
            }
            uint32_t index = 0, index_blocs = 0;
            const int r = CercaOInsereixPuntAmbTolerancia(&p, &index, &llista, t);
            const int r_blocs = i < carregats ? CercaOInsereixPuntAmbTolerancia(&p, &index_blocs, &aplanada, t)
                                              : blocs.CercaOInsereix(&p, &index_blocs, t);
            ASSERT_LT(index, llista.NPunts);
            ASSERT_EQ(r_blocs, r) << "tolerance " << cas.tolerancia << " point " << i;
            ASSERT_EQ(index_blocs, index) << "tolerance " << cas.tolerancia << " point " << i;
            if (esperat < 0) {
                ASSERT_EQ(r, PUNT_LLISTA_ACCEPTAT) << "tolerance " << cas.tolerancia << " point " << i;
                ASSERT_EQ(llista.Sequencia[index], bruta.punts.size() - 1) << "a new point gets the next number";
            } else {
                const PUNT_2D &q = bruta.punts[size_t(esperat)];
                ASSERT_EQ(llista.Sequencia[index], uint32_t(esperat)) << "tolerance " << cas.tolerancia << " point " << i;
                ASSERT_EQ(r, p.x == q.x && p.y == q.y ? PUNT_LLISTA_ACCEPTAT : PUNT_LLISTA_SUBSTITUEIX);
            }
            ASSERT_EQ(llista.NPunts, bruta.punts.size());
            ASSERT_EQ(i < carregats ? aplanada.NPunts : blocs.N(), bruta.punts.size());
        }
        // Sorted by X, then Y.
        for (uint32_t i = 1; i < llista.NPunts; i++)
            ASSERT_TRUE(llista.Punt[i - 1].x < llista.Punt[i].x ||
                        (llista.Punt[i - 1].x == llista.Punt[i].x && llista.Punt[i - 1].y <= llista.Punt[i].y));
        // Every position reads the flat list's entry, in order and out of it.
        std::vector<uint32_t> posicions(llista.NPunts);
        for (uint32_t i = 0; i < llista.NPunts; i++) posicions[i] = i;
        for (int volta = 0; volta < 2; volta++) {
            for (uint32_t i : posicions) {
                ASSERT_EQ(blocs.Element(i).punt.x, llista.Punt[i].x) << i;
                ASSERT_EQ(blocs.Element(i).punt.y, llista.Punt[i].y) << i;
                ASSERT_EQ(blocs.Element(i).sequencia, llista.Sequencia[i]) << i;
            }
            std::shuffle(posicions.begin(), posicions.end(), gen);
        }
        ASSERT_EQ(blocs.Aplana(&aplanada), 0);
        ASSERT_EQ(aplanada.NPunts, llista.NPunts);
        EXPECT_EQ(aplanada.NPuntsReservats, llista.NPuntsReservats) << "the capacity the flat list grew to";
        for (uint32_t i = 0; i < llista.NPunts; i++) {
            ASSERT_EQ(aplanada.Punt[i].x, llista.Punt[i].x) << i;
            ASSERT_EQ(aplanada.Punt[i].y, llista.Punt[i].y) << i;
            ASSERT_EQ(aplanada.Sequencia[i], llista.Sequencia[i]) << i;
            ASSERT_EQ(aplanada.Marca[i], llista.Marca[i]) << i;
        }
        AlliberaLlistaPuntsOrdenada(&llista);
        AlliberaLlistaPuntsOrdenada(&aplanada);
    }
}

TEST(LlistaPuntsOrdenada, OldestWinsMarksAndGrowth)
{
    LLISTA_PUNTS_ORDENADA llista{};
    ASSERT_EQ(InicialitzaLlistaPuntsOrdenada(&llista), 0);
    EXPECT_EQ(llista.NPuntsReservats, 500u);
    uint32_t i = 9;
    PUNT_2D a{10, 10}, b{10.8, 10}, p{10.9, 10};
    llista.MarcaActual = 1;
    EXPECT_EQ(CercaOInsereixPuntAmbTolerancia(&a, &i, &llista, 0.5f), 0);
    EXPECT_EQ(i, 0u);
    EXPECT_EQ(CercaOInsereixPuntAmbTolerancia(&b, &i, &llista, 0.5f), 0); // 0.8 apart: a new point
    llista.MarcaActual = 2;
    // p is 0.1 from b and 0.9 from a: with tolerance 1 both are candidates and the older, a, wins.
    EXPECT_EQ(CercaOInsereixPuntAmbTolerancia(&p, &i, &llista, 1.0f), 1);
    EXPECT_EQ(llista.Punt[i].x, 10);
    EXPECT_EQ(llista.Marca[i], 3) << "the mark gathers both searches";
    // The same coordinates twice: found, nothing inserted.
    EXPECT_EQ(CercaOInsereixPuntAmbTolerancia(&b, &i, &llista, 0.0f), 0);
    EXPECT_EQ(llista.NPunts, 2u);
    // Within the relative margin but not identical: replaced whatever the tolerance.
    PUNT_2D gairebe{10 * (1 + 4 * DBL_EPSILON), 10};
    EXPECT_EQ(CercaOInsereixPuntAmbTolerancia(&gairebe, &i, &llista, 0.0f), 1);
    EXPECT_EQ(llista.Punt[i].x, 10);
    // Left of every point: position 0.
    PUNT_2D esquerra{-5, 0};
    EXPECT_EQ(CercaOInsereixPuntAmbTolerancia(&esquerra, &i, &llista, 0.0f), 0);
    EXPECT_EQ(i, 0u);
    // Exactly the tolerance away along X: scanned, not snapped.
    PUNT_2D lluny{9.5, 10};
    EXPECT_EQ(CercaOInsereixPuntAmbTolerancia(&lluny, &i, &llista, 0.5f), 0);
    // Growth: 500, then 750 at the 501st point, 1,000 at the 751st.
    const uint32_t capacitats[][2] = {{500, 500}, {501, 750}, {750, 750}, {751, 1000}};
    for (const auto &cap : capacitats) {
        for (uint32_t k = llista.NPunts; k < cap[0]; k++) {
            PUNT_2D q{1000.0 + k, 0};
            ASSERT_EQ(CercaOInsereixPuntAmbTolerancia(&q, &i, &llista, 0.0f), 0);
        }
        EXPECT_EQ(llista.NPuntsReservats, cap[1]) << cap[0] << " points";
    }
    AlliberaLlistaPuntsOrdenada(&llista);
    EXPECT_EQ(llista.Punt, nullptr);
    EXPECT_EQ(llista.NPuntsReservats, 0u);
}

TEST(LlistaPuntsOrdenada, FailedGrowthInsertsNothing)
{
    LLISTA_PUNTS_ORDENADA llista{};
    ASSERT_EQ(InicialitzaLlistaPuntsOrdenada(&llista), 0);
    uint32_t i = 0;
    for (uint32_t k = 0; k < 500; k++) {
        PUNT_2D q{double(k), 0};
        ASSERT_EQ(CercaOInsereixPuntAmbTolerancia(&q, &i, &llista, 0.0f), 0);
    }
    // Each of the three arrays in turn fails to grow.
    for (uint64_t n = 1; n <= 3; n++) {
        tvtest::ResetUser();
        PUNT_2D q{-1, 0};
        {
            tessimtest::FallaAssignacio falla(n);
            EXPECT_EQ(CercaOInsereixPuntAmbTolerancia(&q, &i, &llista, 0.0f), PUNT_LLISTA_SENSE_MEMORIA) << n;
        }
        EXPECT_EQ(llista.NPunts, 500u);
        EXPECT_EQ(llista.NPuntsReservats, 500u);
        ASSERT_FALSE(tvtest::User().boxes.empty());
        for (uint32_t k = 0; k < 500; k++) ASSERT_EQ(llista.Punt[k].x, double(k));
    }
    AlliberaLlistaPuntsOrdenada(&llista);
}
