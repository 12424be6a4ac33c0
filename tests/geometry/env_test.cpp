/*
 * Exercises the 2D envelope functions with small hand-computed boxes, then checks the block index
 * built over vertex lists at 20, 400 and 8000 vertices per block. The helpers build a box, compare
 * its four bounds exactly and expose a double's bit pattern. The block tests recompute each block
 * with the plain point-envelope builder, so that builder is their reference. Records are zeroed
 * before their first build, since a rebuild takes account of the arrays and capacities already
 * there, and are released at the end. The last test covers which doubles count as defined values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <algorithm>
#include <random>
#include <vector>

#include "geometry/env.h"

namespace {

ENVOLUPANT Env(double min_x, double max_x, double min_y, double max_y) { return {min_x, max_x, min_y, max_y}; }

// Bounds are compared with exact equality, so expected values must be exactly representable
// results, not approximations. EXPECT rather than ASSERT lets one failure report all the wrong
// bounds.
void EsperaEnv(const ENVOLUPANT &e, double min_x, double max_x, double min_y, double max_y, const char *what = "")
{
    EXPECT_EQ(e.MinX, min_x) << what;
    EXPECT_EQ(e.MaxX, max_x) << what;
    EXPECT_EQ(e.MinY, min_y) << what;
    EXPECT_EQ(e.MaxY, max_y) << what;
}

uint64_t Bits(double d)
{
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}

} // namespace

TEST(Envolupant, EmptyValueBitsAndWidening)
{
    ENVOLUPANT e;
    EXPECT_EQ(InicialitzaEnvolupant(&e), &e);
    // The minimum and maximum patterns differ only in the sign bit: an empty envelope is inverted,
    // with a huge positive minimum and its negation as maximum. Any ordinary coordinate therefore
    // replaces both bounds, which is why the first point added below gives 3, 3, -2, -2 without a
    // special case.
    EXPECT_EQ(Bits(e.MinX), 0x7E85A6D6DB406A95ull);
    EXPECT_EQ(Bits(e.MinY), 0x7E85A6D6DB406A95ull);
    EXPECT_EQ(Bits(e.MaxX), 0xFE85A6D6DB406A95ull);
    EXPECT_EQ(Bits(e.MaxY), 0xFE85A6D6DB406A95ull);
    ENVOLUPANT h, r;
    InicialitzaEnvolupantCapcalera(&h);
    InicialitzaEnvolupantRegistre(&r);
    EXPECT_EQ(memcmp(&h, &e, sizeof e), 0);
    EXPECT_EQ(memcmp(&r, &e, sizeof e), 0);
    // Four doubles, in file order.
    static_assert(sizeof(ENVOLUPANT) == 32);
    static_assert(offsetof(ENVOLUPANT, MaxX) == 8 && offsetof(ENVOLUPANT, MinY) == 16);

    PUNT_2D p{3, -2};
    AmpliaEnvolupantAmbPunt(&p, &e);
    EsperaEnv(e, 3, 3, -2, -2);
    PUNT_2D q[] = {{5, 1}, {-1, 0}};
    EXPECT_EQ(AmpliaEnvolupantAmbPunts(q, 2, &e), 0);
    EsperaEnv(e, -1, 5, -2, 1);
    EXPECT_EQ(AmpliaEnvolupantAmbPunts(nullptr, 2, &e), 1);
    EXPECT_EQ(AmpliaEnvolupantAmbPunts(q, 2, nullptr), 1);
    // A NaN coordinate moves no bound.
    PUNT_2D nan{std::nan(""), std::nan("")};
    AmpliaEnvolupantAmbPunt(&nan, &e);
    EsperaEnv(e, -1, 5, -2, 1);
}

TEST(Envolupant, BuildersFromSegmentsPointsAndParts)
{
    PUNT_2D a{4, 1}, b{2, 7};
    ENVOLUPANT e;
    EXPECT_EQ(CalculaEnvolupantSegment(&a, &b, &e), 0);
    EsperaEnv(e, 2, 4, 1, 7);
    // Swapping the endpoints must give the same box, because each axis is ordered separately: a
    // has the larger x but the smaller y.
    EXPECT_EQ(CalculaEnvolupantSegment(&b, &a, &e), 0);
    EsperaEnv(e, 2, 4, 1, 7);

    // One point: degenerate; none: 1 and the output untouched.
    e = Env(9, 9, 9, 9);
    EXPECT_EQ(CalculaEnvolupantPunts(&a, 0, &e), 1);
    EsperaEnv(e, 9, 9, 9, 9);
    EXPECT_EQ(CalculaEnvolupantPunts(&a, 1, &e), 0);
    EsperaEnv(e, 4, 4, 1, 1);

    PUNT_2D punts[] = {{0, 0}, {1, 5}, {-3, 2}, {10, -1}};
    // The empty middle part uses up no vertices, so the third part starts at vertex 2 and all four
    // points count.
    uint32_t parts[] = {2, 0, 2};
    EXPECT_EQ(CalculaEnvolupantPuntsPerParts(punts, parts, 3, &e), 0);
    EsperaEnv(e, -3, 10, -1, 5);
    e = Env(1, 2, 3, 4);
    EXPECT_EQ(CalculaEnvolupantPuntsPerParts(punts, parts, 0, &e), 1);
    EsperaEnv(e, 1, 2, 3, 4);
    // Parts that exist but hold no vertices count as success and yield the empty envelope, whereas
    // zero parts, just above, return 1 and leave the output alone.
    uint32_t buides[] = {0, 0};
    EXPECT_EQ(CalculaEnvolupantPuntsPerParts(punts, buides, 2, &e), 0);
    EsperaEnv(e, VALOR_INDEFINIT, -VALOR_INDEFINIT, VALOR_INDEFINIT, -VALOR_INDEFINIT);
}

TEST(Envolupant, UnionWithEmptyAndIntersection)
{
    ENVOLUPANT buit, e = Env(0, 10, 0, 10);
    InicialitzaEnvolupant(&buit);
    ENVOLUPANT u = buit;
    UneixEnvolupants(&u, &e);
    EsperaEnv(u, 0, 10, 0, 10);
    UneixEnvolupantsDeCapcalera(&u, &buit);
    EsperaEnv(u, 0, 10, 0, 10);
    ENVOLUPANT f = Env(-5, 3, 2, 20);
    UneixEnvolupants(&u, &f);
    EsperaEnv(u, -5, 10, 0, 20);

    // Intersection is closed: a shared side or corner returns 1 with a box of zero width or
    // height. When res is 0, out is only a filler and is not compared.
    struct Cas {
        ENVOLUPANT b;
        int res;
        ENVOLUPANT out;
    } casos[] = {
        {Env(10, 15, 5, 15), 1, Env(10, 10, 5, 10)},   // touching along a side
        {Env(10.1, 15, 5, 15), 0, Env(0, 0, 0, 0)},    // apart
        {Env(10, 15, 10, 15), 1, Env(10, 10, 10, 10)}, // corner
        {Env(2, 3, -4, 4), 1, Env(2, 3, 0, 4)},        // overlap
        {Env(-1, 11, -1, 11), 1, Env(0, 10, 0, 10)},   // containing
    };
    for (const Cas &c : casos) {
        ENVOLUPANT out = Env(0, 0, 0, 0);
        EXPECT_EQ(IntersecaEnvolupants(&out, &e, &c.b), c.res);
        // A null output asks only whether the boxes meet; swapping the inputs also checks that the
        // answer doesn't depend on their order.
        EXPECT_EQ(IntersecaEnvolupants(nullptr, &c.b, &e), c.res);
        if (c.res) EsperaEnv(out, c.out.MinX, c.out.MaxX, c.out.MinY, c.out.MaxY);
        // The output may be one of the inputs.
        ENVOLUPANT a = e;
        EXPECT_EQ(IntersecaEnvolupants(&a, &a, &c.b), c.res);
        if (c.res) EsperaEnv(a, c.out.MinX, c.out.MaxX, c.out.MinY, c.out.MaxY);
    }
    // An empty envelope meets nothing.
    EXPECT_EQ(IntersecaEnvolupants(nullptr, &buit, &e), 0);

    // Starting from 7 shows that z is really written as 0 and not just left as it was.
    PUNT_3D centre{7, 7, 7};
    ENVOLUPANT c = Env(1, 3, 10, 20);
    EXPECT_EQ(CentreEnvolupant(&c, &centre), 0);
    EXPECT_EQ(centre.x, 2);
    EXPECT_EQ(centre.y, 15);
    EXPECT_EQ(centre.z, 0);
    EXPECT_EQ(CentreEnvolupant(nullptr, &centre), 1);
    EXPECT_EQ(CentreEnvolupant(&c, nullptr), 1);
}

TEST(Envolupant, StrictContainment)
{
    ENVOLUPANT b = Env(0, 10, 0, 10);
    // The third argument is the value returned for equal envelopes; 7 can't be confused with 1
    // (strictly inside) or 0 (not inside).
    EXPECT_EQ(EnvolupantDinsEnvolupant(&b, &b, 7), 7);
    ENVOLUPANT a = Env(1, 9, 1, 9);
    EXPECT_EQ(EnvolupantDinsEnvolupant(&a, &b, 7), 1);
    EXPECT_EQ(EnvolupantDinsEnvolupant(&b, &a, 7), 0);
    // One shared side is enough to lose strict containment, even though the other three lie
    // inside.
    ENVOLUPANT costat = Env(0, 9, 1, 9);
    EXPECT_EQ(EnvolupantDinsEnvolupant(&costat, &b, 7), 0);
    // Equal within the double tolerance, including the near-zero band.
    ENVOLUPANT quasi = Env(1e-16, 10 * (1 + 1e-15), -1e-15, 10);
    EXPECT_EQ(EnvolupantDinsEnvolupant(&quasi, &b, 7), 7);
    // 1e-13 is already too far from 0 to count as equal, so the boxes are not equal; the other
    // three sides still coincide, so it isn't strictly inside either.
    ENVOLUPANT lluny = Env(1e-13, 10, 0, 10);
    EXPECT_EQ(EnvolupantDinsEnvolupant(&lluny, &b, 7), 0);
}

TEST(Envolupant, CoincidentSidesEveryPatternBothOrders)
{
    ENVOLUPANT a = Env(0, 10, 0, 10);
    // Pattern bits: MinX MaxX MinY MaxY equal -> expected code.
    const int codi[16] = {14, 8, 9, 13, 11, 1, 3, 7, 10, 0, 2, 6, 12, 4, 5, 15};
    for (int patro = 0; patro < 16; patro++) {
        ENVOLUPANT b = Env((patro & 8) ? 0 : -1, (patro & 4) ? 10 : 12, (patro & 2) ? 0 : 3, (patro & 1) ? 10 : 8);
        EXPECT_EQ(CostatsCoincidentsEnvolupants(&a, &b), codi[patro]) << patro;
        EXPECT_EQ(CostatsCoincidentsEnvolupants(&b, &a), codi[patro]) << patro;
    }
    // Single-precision tolerance.
    ENVOLUPANT m = Env(1000, 1000, 0, 0);
    // Against 1000, 1000.002 still matches and 1000.004 doesn't; against 0, 2.9e-6 matches and
    // 3.1e-6 doesn't. The tolerance is thus relative for large values and absolute near zero.
    ENVOLUPANT n2 = Env(1000 * (1 + 2e-6), 1000 * (1 + 4e-6), 2.9e-6, 3.1e-6);
    // MinX equal, MaxX differs, MinY equal (near zero), MaxY differs: bottom-left corner.
    EXPECT_EQ(CostatsCoincidentsEnvolupants(&m, &n2), 2);
}

TEST(EnvolupantsBlocs, BlockCountsSharedVertexAndIndexing)
{
    // The fixed seed gives the same vertices on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-1000, 1000);
    struct Cas {
        std::vector<uint32_t> parts;
    } casos[] = {{{20}}, {{21}}, {{401}}, {{45, 30}}, {{0, 7, 0}}, {{8001, 1, 16000, 399}}};
    for (const Cas &c : casos) {
        uint32_t total = 0;
        for (uint32_t n : c.parts) total += n;
        std::vector<PUNT_2D> p(total);
        for (auto &q : p) q = {d(rng), d(rng)};
        ENVOLUPANTS_BLOCS rec;
        memset(&rec, 0, sizeof rec);
        ASSERT_EQ(CreaEnvolupantsPerBlocs(&rec, p.data(), c.parts.data(), uint32_t(c.parts.size())), &rec);
        const ENVOLUPANT *nivells[3] = {rec.Env20, rec.Env400, rec.Env8000};
        const uint32_t mides[3] = {20, 400, 8000};
        const uint32_t capacitats[3] = {rec.NMaxEnv20, rec.NMaxEnv400, rec.NMaxEnv8000};
        for (int nv = 0; nv < 3; nv++) {
            // offset counts blocks and inici counts vertices over the parts already passed; each
            // level stores the blocks of all parts one after another.
            uint32_t L = mides[nv], offset = 0, inici = 0;
            for (uint32_t n : c.parts) {
                // Rounds up, and gives 0 for an empty part, so the inner loop is skipped and n - 1
                // below can't wrap around.
                uint32_t blocs = (n + L - 1) / L;
                for (uint32_t k = 0; k < blocs; k++) {
                    // Vertices kL .. kL + L, cut at the last one.
                    uint32_t fi = std::min(k * L + L, n - 1);
                    ENVOLUPANT e;
                    CalculaEnvolupantPunts(&p[inici + k * L], fi - k * L + 1, &e);
                    EXPECT_EQ(memcmp(&e, &nivells[nv][offset + k], sizeof e), 0) << L << " block " << k;
                }
                offset += blocs;
                inici += n;
            }
            EXPECT_EQ(capacitats[nv], offset) << L;
        }
        ENVOLUPANT tot;
        CalculaEnvolupantPuntsPerParts(p.data(), c.parts.data(), uint32_t(c.parts.size()), &tot);
        EXPECT_EQ(memcmp(&tot, &rec.EnvTotal, sizeof tot), 0);
        AlliberaEnvolupantsPerBlocs(&rec);
        ENVOLUPANTS_BLOCS zero;
        // memset also clears any padding, which the bytewise comparison would otherwise see.
        memset(&zero, 0, sizeof zero);
        EXPECT_EQ(memcmp(&rec, &zero, sizeof rec), 0);
    }
}

TEST(EnvolupantsBlocs, RebuildKeepsOrGrowsArraysAndZeroPartsIsNoOp)
{
    std::vector<PUNT_2D> p(900);
    for (uint32_t i = 0; i < p.size(); i++) p[i] = {double(i), double(i % 7)};
    ENVOLUPANTS_BLOCS rec;
    memset(&rec, 0, sizeof rec);
    uint32_t gran = 900, petit = 30;
    ASSERT_TRUE(CreaEnvolupantsPerBlocs(&rec, p.data(), &gran, 1));
    EXPECT_EQ(rec.NMaxEnv20, 45u);
    EXPECT_EQ(rec.NMaxEnv400, 3u);
    // 30 vertices need only 2 and 1 blocks, yet the capacities stay at 45 and 3: NMaxEnv fields
    // tell how much room there is, not how many blocks are in use. EnvTotal shows that the
    // contents were rebuilt.
    ASSERT_TRUE(CreaEnvolupantsPerBlocs(&rec, p.data(), &petit, 1));
    EXPECT_EQ(rec.NMaxEnv20, 45u);
    EXPECT_EQ(rec.NMaxEnv400, 3u);
    EXPECT_EQ(rec.EnvTotal.MaxX, 29);
    ENVOLUPANT abans = rec.EnvTotal;
    EXPECT_EQ(CreaEnvolupantsPerBlocs(&rec, p.data(), &gran, 0), &rec);
    EXPECT_EQ(memcmp(&abans, &rec.EnvTotal, sizeof abans), 0);
    // Blocks never span two parts, so 1800 vertices take 2 blocks at the 8000 level, not 1.
    // Env20[45] is the first block of the second part, where x starts again at 0.
    uint32_t mes[] = {900, 900};
    std::vector<PUNT_2D> q(p);
    q.insert(q.end(), p.begin(), p.end());
    ASSERT_TRUE(CreaEnvolupantsPerBlocs(&rec, q.data(), mes, 2));
    EXPECT_EQ(rec.NMaxEnv20, 90u);
    EXPECT_EQ(rec.NMaxEnv8000, 2u);
    EXPECT_EQ(rec.Env20[45].MinX, 0);
    AlliberaEnvolupantsPerBlocs(&rec);
    EXPECT_EQ(CreaEnvolupantsPerBlocs(nullptr, p.data(), &gran, 1), nullptr);
}

TEST(EnvolupantsBlocs, LevelsHeldByTheRecordItself)
{
    // Arc building points the higher levels at the record when a part has a single block there.
    PUNT_2D p[] = {{0, 0}, {5, 2}, {3, 9}};
    uint32_t n = 3;
    ENVOLUPANTS_BLOCS rec;
    memset(&rec, 0, sizeof rec);
    // With one block per level, that block equals the total envelope, so all three pointers can
    // share EnvTotal with a capacity of 1.
    rec.Env20 = rec.Env400 = rec.Env8000 = &rec.EnvTotal;
    rec.NMaxEnv20 = rec.NMaxEnv400 = rec.NMaxEnv8000 = 1;
    ASSERT_EQ(CreaEnvolupantsPerBlocs(&rec, p, &n, 1), &rec);
    EsperaEnv(rec.EnvTotal, 0, 5, 0, 9);
    EXPECT_EQ(rec.Env400, &rec.EnvTotal);
    // A longer geometry gets arrays of its own instead of writing past the record.
    std::vector<PUNT_2D> llarg(50);
    for (uint32_t i = 0; i < 50; i++) llarg[i] = {double(i), 0};
    uint32_t n2 = 50;
    ASSERT_EQ(CreaEnvolupantsPerBlocs(&rec, llarg.data(), &n2, 1), &rec);
    // 50 vertices need 3 blocks of 20, more than the capacity of 1, so only this level must move
    // out; 400 still needs one block and stays in the record. Block 2 starts at vertex 40.
    EXPECT_NE(rec.Env20, &rec.EnvTotal);
    EXPECT_EQ(rec.Env20[2].MinX, 40);
    EXPECT_EQ(rec.Env400, &rec.EnvTotal);
    EsperaEnv(rec.EnvTotal, 0, 49, 0, 0);
    // Env400 still points into this stack record, so release has to tell it apart from the
    // separate Env20 array and merely clear it.
    AlliberaEnvolupantsPerBlocs(&rec);
    EXPECT_EQ(rec.Env20, nullptr);
    EXPECT_EQ(rec.Env400, nullptr);
}

TEST(EnvolupantsBlocs, PerPartVector)
{
    PUNT_2D p[] = {{0, 0}, {1, 1}, {10, 10}, {12, 8}, {11, 20}};
    uint32_t parts[] = {2, 3};
    // Here each part gets a record of its own, with its own EnvTotal, and release needs the number
    // of records.
    ENVOLUPANTS_BLOCS *v = nullptr;
    ASSERT_EQ(CreaVectorEnvolupantsPerBlocs(&v, p, parts, 2), 0);
    EsperaEnv(v[0].EnvTotal, 0, 1, 0, 1);
    EsperaEnv(v[1].EnvTotal, 10, 12, 8, 20);
    AlliberaVectorEnvolupantsPerBlocs(v, 2);
    // v still holds the released address, so the null checked next must have been written by this
    // call.
    ASSERT_EQ(CreaVectorEnvolupantsPerBlocs(&v, p, parts, 0), 0);
    EXPECT_EQ(v, nullptr);
}

TEST(ValorsDefinits, TheUndefinedMarkersAndNonFiniteValuesAreNotValues)
{
    EXPECT_TRUE(EsDoubleDefinit(0.0));
    EXPECT_TRUE(EsDoubleDefinit(-1e300));
    EXPECT_TRUE(EsDoubleDefinit(2.8e301));
    EXPECT_FALSE(EsDoubleDefinit(2.9e301));
    EXPECT_FALSE(EsDoubleDefinit(-2.9e301));
    // Even the double just below 2.9e301 is rejected, so the test isn't an exact match with that
    // value; the limit lies above 2.8e301.
    EXPECT_FALSE(EsDoubleDefinit(std::nextafter(2.9e301, 0.0)));
    EXPECT_FALSE(EsDoubleDefinit(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(EsDoubleDefinit(std::numeric_limits<double>::quiet_NaN()));
}
