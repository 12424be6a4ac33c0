// The sweep-line crossing search on small line sets whose rebuilt rows are fixed by hand: crossings, shared
// ends, duplicate vertices, rings, stretches shared by two rows, Z widths, rows carried over, the give-up
// with the pairwise search taking over, failed allocations, and the growth of the result rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ajuts_tessim.h"
#include "testenv.h"
#include "topo/tessim2r.h"
#include "topo/tessimf.h"

namespace {

using tessimtest::Fila;

Fila FilaEsc2r(std::vector<PUNT_2D> v, std::vector<ENLLAC_ATRIBUT> l = {}, int32_t nz = 0, std::vector<double> z = {})
{
    Fila f;
    f.v = std::move(v);
    f.enllacos = std::move(l);
    f.nz = nz;
    f.z = std::move(z);
    return f;
}

struct ContextEsc2r {
    CONTEXT_TESSIM c{};
    explicit ContextEsc2r(const std::vector<Fila> &files, float precisio = 1e-5f, uint32_t opcions = 0)
    {
        c.Opcions = TESSIM_ARCS | opcions;
        c.Tolerancies.Precisio = precisio;
        EXPECT_EQ(InicialitzaMagatzemEnvBlocs(&c.EnvBlocs, 10), 0);
        EXPECT_EQ(InicialitzaLlistaPuntsOrdenada(&c.Punts), 0);
        for (const Fila &f : files) tessimtest::AfegeixFila(c, f);
        for (uint32_t i = 0; i < c.NArcs; i++) c.Arc[i].Ordre = i;
    }
    ~ContextEsc2r() { AlliberaContextTessim(&c); }
    ContextEsc2r(const ContextEsc2r &) = delete;
    ContextEsc2r &operator=(const ContextEsc2r &) = delete;
    int Escombra()
    {
        double x = 0;
        const int r = EscombraInterseccions(estat, &c, &x);
        EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
        return r;
    }
    std::vector<Fila> Files() const { return tessimtest::LlegeixFiles(c); }
    ESTAT_ESCOMBRAT estat; // the counts of the last run
};

bool Extrem(const Fila &f, PUNT_2D p)
{
    return (f.v.front().x == p.x && f.v.front().y == p.y) || (f.v.back().x == p.x && f.v.back().y == p.y);
}

std::vector<PUNT_2D> Endreca(std::vector<PUNT_2D> v)
{
    if (v.back().x < v.front().x || (v.back().x == v.front().x && v.back().y < v.front().y)) std::reverse(v.begin(), v.end());
    return v;
}

bool IgualsV(const std::vector<PUNT_2D> &a, const std::vector<PUNT_2D> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

} // namespace

TEST(Escombrat, TwoArcsCrossingGiveFourRowsAtOneNewVertex)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    ContextEsc2r s({FilaEsc2r({{0, 0}, {10, 10}}), FilaEsc2r({{0, 10}, {10, 0}})});
    ASSERT_EQ(s.Escombra(), 0);
    const auto f = s.Files();
    ASSERT_EQ(f.size(), 4u);
    for (const Fila &x : f) {
        EXPECT_EQ(x.v.size(), 2u);
        EXPECT_TRUE(Extrem(x, {5, 5})) << "every row meets the crossing";
    }
}

TEST(Escombrat, ArcsMeetingEndToEndJoinOnlyWithEqualLinks)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const ENLLAC_ATRIBUT l1{1, nullptr}, l2{2, nullptr};
    {
        ContextEsc2r s({FilaEsc2r({{0, 0}, {5, 1}}, {l1}), FilaEsc2r({{5, 1}, {10, 0}}, {l2})});
        ASSERT_EQ(s.Escombra(), 0);
        const auto f = s.Files();
        ASSERT_EQ(f.size(), 2u);
        for (const Fila &x : f) EXPECT_TRUE(Extrem(x, {5, 1}));
    }
    {
        ContextEsc2r s({FilaEsc2r({{0, 0}, {5, 1}}, {l1}), FilaEsc2r({{5, 1}, {10, 0}}, {l1})});
        ASSERT_EQ(s.Escombra(), 0);
        const auto f = s.Files();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_TRUE(IgualsV(Endreca(f[0].v), {{0, 0}, {5, 1}, {10, 0}}));
        ASSERT_EQ(f[0].enllacos.size(), 1u);
        EXPECT_EQ(f[0].enllacos[0].Registre, 1);
    }
}

TEST(Escombrat, DuplicateVerticesShortRowsAndCarriedRows)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const ENLLAC_ATRIBUT l7{7, nullptr};
    ContextEsc2r s({FilaEsc2r({{0, 0}, {4, 0}, {4.000001, 0.000001}, {8, 3}}), FilaEsc2r({{50, 50}})});
    // A row without a vertex array (a point row) with a link, flags and an order number of its own.
    tessimtest::AfegeixFila(s.c, FilaEsc2r({{20, 20}, {21, 21}}, {l7}));
    BuidaVertexsArc(&s.c, 2);
    s.c.Arc[2].Indicadors = 3;
    s.c.Arc[2].Ordre = 1;
    ASSERT_EQ(s.Escombra(), 0);
    const auto f = s.Files();
    ASSERT_EQ(f.size(), 2u) << "the one-vertex row is gone";
    // Sorted by order: the carried row (order 1) after the line (order 0).
    EXPECT_TRUE(IgualsV(Endreca(f[0].v), {{0, 0}, {4, 0}, {8, 3}})) << "the vertex within the tolerance is dropped";
    EXPECT_EQ(s.c.Arc[1].NVertexs, 0u);
    EXPECT_EQ(s.c.Arc[1].Indicadors, 3);
    EXPECT_EQ(s.c.Arc[1].Ordre, 1u);
    ASSERT_EQ(f[1].enllacos.size(), 1u);
    EXPECT_EQ(f[1].enllacos[0].Registre, 7);
}

TEST(Escombrat, EmptyContextMakesNoEvents)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    ContextEsc2r s({});
    EXPECT_EQ(s.Escombra(), 0);
    EXPECT_EQ(s.estat.NEsdeveniments, 0u);
    EXPECT_EQ(s.c.NArcs, 0u);
}

// A line first reached at an inner vertex comes back as one row; a ring without a node as one closed row.
TEST(Escombrat, LinesStartedInTheMiddleAndRingsComeBackWhole)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    {
        ContextEsc2r s({FilaEsc2r({{10, 10}, {0, 0}, {10, -10}})});
        ASSERT_EQ(s.Escombra(), 0);
        const auto f = s.Files();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_TRUE(IgualsV(Endreca(f[0].v), {{10, -10}, {0, 0}, {10, 10}}));
    }
    {
        ContextEsc2r s({FilaEsc2r({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}})});
        ASSERT_EQ(s.Escombra(), 0);
        const auto f = s.Files();
        ASSERT_EQ(f.size(), 1u);
        ASSERT_EQ(f[0].v.size(), 5u);
        EXPECT_EQ(f[0].v.front().x, f[0].v.back().x);
        EXPECT_EQ(f[0].v.front().y, f[0].v.back().y);
    }
}

TEST(Escombrat, AStretchOfTwoArcsBecomesOneRowWithBothLinks)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const ENLLAC_ATRIBUT l1{1, nullptr}, l2{2, nullptr};
    ContextEsc2r s({FilaEsc2r({{0, 0}, {10, 0}}, {l1}), FilaEsc2r({{5, 0}, {15, 0}}, {l2})});
    ASSERT_EQ(s.Escombra(), 0);
    const auto f = s.Files();
    ASSERT_EQ(f.size(), 3u);
    int comuns = 0;
    for (const Fila &x : f) {
        ASSERT_EQ(x.v.size(), 2u);
        if (IgualsV(Endreca(x.v), {{5, 0}, {10, 0}})) {
            comuns++;
            std::vector<int32_t> r;
            for (const ENLLAC_ATRIBUT &l : x.enllacos) r.push_back(l.Registre);
            std::sort(r.begin(), r.end());
            EXPECT_EQ(r, (std::vector<int32_t>{1, 2}));
        } else {
            EXPECT_EQ(x.enllacos.size(), 1u);
        }
    }
    EXPECT_EQ(comuns, 1);
}

// A 3D arc crossed by a flat one: each piece of the 3D arc carries its own and interpolated heights; the
// flat arc's rows carry none.
TEST(Escombrat, ZValuesAreCarriedOverAndInterpolated)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    ContextEsc2r s({FilaEsc2r({{0, 0}, {10, 0}}, {}, 1, {100, 200}), FilaEsc2r({{4, -5}, {4, 5}})});
    ASSERT_EQ(s.Escombra(), 0);
    const auto f = s.Files();
    ASSERT_EQ(f.size(), 4u);
    for (const Fila &x : f) {
        if (x.v[0].y == 0 && x.v[1].y == 0) {
            ASSERT_EQ(x.nz, 1);
            for (size_t k = 0; k < 2; k++) {
                const double esperat = x.v[k].x == 0 ? 100 : x.v[k].x == 10 ? 200 : 140; // 100 + 0.4 x 100
                EXPECT_DOUBLE_EQ(x.z[k], esperat) << x.v[k].x;
            }
        } else {
            EXPECT_EQ(x.nz, 0);
        }
    }
}

// A row passing from a flat arc to a 3D one (equal links, end to end) takes the wider width; the flat
// part's vertices hold -1e300 and the shared vertex the 3D arc's height.
TEST(Escombrat, ARowThroughFlatAndThreeDimensionalArcsHasTheWiderWidth)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const ENLLAC_ATRIBUT l1{1, nullptr};
    ContextEsc2r s({FilaEsc2r({{0, 0}, {5, 1}}, {l1}), FilaEsc2r({{5, 1}, {10, 0}}, {l1}, 1, {7, 9})});
    ASSERT_EQ(s.Escombra(), 0);
    const auto f = s.Files();
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0].nz, 1);
    ASSERT_EQ(f[0].v.size(), 3u);
    for (size_t k = 0; k < 3; k++) {
        const double esperat = f[0].v[k].x == 0 ? -1e300 : f[0].v[k].x == 5 ? 7 : 9;
        EXPECT_EQ(f[0].z[k], esperat) << f[0].v[k].x;
    }
}

// Joining two halves of different Z widths: the joined row holds the wider width, each vertex its own values.
TEST(Escombrat, JoinedHalvesOfDifferentZWidthsKeepTheirValues)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const ENLLAC_ATRIBUT l1{1, nullptr};
    // Both rows leave the leftmost point (0,0) with equal links: one flat, one with two values per vertex.
    ContextEsc2r s({FilaEsc2r({{0, 0}, {10, 10}}, {l1}), FilaEsc2r({{0, 0}, {10, -10}}, {l1}, 2, {1, 2, 3, 4})});
    ASSERT_EQ(s.Escombra(), 0);
    const auto f = s.Files();
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0].v.size(), 3u);
    ASSERT_EQ(f[0].nz, 2);
    for (size_t k = 0; k < 3; k++) {
        const PUNT_2D p = f[0].v[k];
        const double *z = &f[0].z[k * 2];
        if (p.y == 10) {
            EXPECT_EQ(z[0], -1e300);
            EXPECT_EQ(z[1], -1e300);
        } else if (p.y == -10) {
            EXPECT_EQ(z[0], 3);
            EXPECT_EQ(z[1], 4);
        } else {
            EXPECT_EQ(z[0], 1);
            EXPECT_EQ(z[1], 2);
        }
    }
}

// In automatic mode the sweep does the work wherever the crossings lie (it gave up where the first tenth of
// the X range showed none), and the phase then keeps the sweep's mode; where the sweep gives the rows up (a
// ring's end 0.8 tolerances in X and in Y from its start, with no event of its own there: just past the
// tolerance along X lies the event of another row's vertex, 1.56 tolerances from the end), the pairwise
// search splits the crossing and the phase leaves the pairwise mode set.
TEST(Escombrat, AutomaticModeSweepsAndThePairwiseSearchTakesOverWhereItGivesUp)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const std::vector<Fila> files = {FilaEsc2r({{0, 0}, {100, 0}}), FilaEsc2r({{90, -5}, {95, 5}})};
    {
        ContextEsc2r s(files, 1e-5f, TESSIM_AUTOMATIC);
        EXPECT_EQ(s.Escombra(), 0);
        EXPECT_EQ(s.c.NArcs, 4u) << "the crossing at x = 92.5, beyond the first tenth";
    }
    {
        ContextEsc2r s(files, 1e-5f, TESSIM_AUTOMATIC | TESSIM_SENSE_ESCRIPTURA | TESSIM_CONSERVA_PSEUDONODES);
        ASSERT_EQ(CalculaInterseccionsTessim(&s.c), 0);
        EXPECT_TRUE(s.c.Opcions & TESSIM_ESCOMBRATGE);
        EXPECT_FALSE(s.c.Opcions & (TESSIM_AUTOMATIC | TESSIM_PARELLES));
        EXPECT_EQ(s.c.NArcs, 4u);
    }
    {
        std::vector<Fila> prop = files;
        prop.push_back(FilaEsc2r({{200.00002, 0.0000179}, {200.00002, 9}}));
        prop.push_back(FilaEsc2r({{200, 0}, {210, 0}, {205, 8}, {200.000008, 0.000008}}));
        ContextEsc2r s(prop, 1e-5f, TESSIM_AUTOMATIC);
        const auto abans = s.Files();
        EXPECT_EQ(s.Escombra(), 2);
        EXPECT_EQ(tessimtest::DiferenciaFiles(abans, s.Files()), "");
    }
    {
        std::vector<Fila> prop = files;
        prop.push_back(FilaEsc2r({{200.00002, 0.0000179}, {200.00002, 9}}));
        prop.push_back(FilaEsc2r({{200, 0}, {210, 0}, {205, 8}, {200.000008, 0.000008}}));
        ContextEsc2r s(prop, 1e-5f, TESSIM_AUTOMATIC | TESSIM_SENSE_ESCRIPTURA | TESSIM_CONSERVA_PSEUDONODES);
        ASSERT_EQ(CalculaInterseccionsTessim(&s.c), 0);
        EXPECT_TRUE(s.c.Opcions & TESSIM_PARELLES);
        EXPECT_FALSE(s.c.Opcions & (TESSIM_AUTOMATIC | TESSIM_ESCOMBRATGE));
        ContextEsc2r p(prop, 1e-5f, TESSIM_PARELLES | TESSIM_SENSE_ESCRIPTURA | TESSIM_CONSERVA_PSEUDONODES);
        ASSERT_EQ(CalculaInterseccionsTessim(&p.c), 0);
        EXPECT_EQ(tessimtest::DiferenciaFiles(p.Files(), s.Files()), "") << "the pairwise search's rows";
        EXPECT_GE(s.c.NArcs, 6u) << "the crossing split";
    }
}

// The queue takes a vertex into an event within the tolerance of it in X and in Y, and first moves it onto
// an earlier event's X within the tolerance: a vertex so landing on an event whose own vertex lies the
// tolerance or farther away (a row's end by its own start, or ends of two rows) stays apart from it, as the
// pairwise search keeps it, and nearer than the tolerance it joins it (a vertex that near a segment cuts
// it). Every mode gives the rows and the row ends the pairwise rule gives, at the origin and far from it,
// and the sweep finishes by itself.
// With t = 1e-3.
TEST(Escombrat, AVertexLandingOnAnEventBeyondTheToleranceOfItsVertexStaysApart)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const double t = 1e-3;
    using Linies = std::vector<std::vector<PUNT_2D>>;
    // A ring from (0, 0) ending at f, its last side coming in along the gap (far from the start).
    const auto anell = [](PUNT_2D f) -> std::vector<PUNT_2D> {
        const double l = std::hypot(f.x, f.y);
        return {{0, 0}, {-10, 0}, {-5, -8}, {10 * f.x / l, 10 * f.y / l}, f};
    };
    // Two rows, the second starting at f by the first's end at (0, 0).
    const auto dues = [](PUNT_2D f) -> Linies { return {{{-10, 0}, {0, 0}}, {f, {10, -5}}}; };
    const std::vector<PUNT_2D> dalt = {{0.6 * t, 5}, {0.6 * t, 9}}; // a row standing at X 0.6 t far up
    struct Cas {
        const char *nom;
        Linies linies;
        size_t files, extrems; // rows and distinct row ends, by the pairwise rule
    };
    const Cas casos[] = {
        {"ring, 0.6 t in X and in Y: within the tolerance", {anell({0.6 * t, 0.6 * t})}, 1, 1},
        {"ring, 0.8 t in X and in Y: 1.13 t away", {anell({0.8 * t, 0.8 * t})}, 1, 2},
        {"ring, 1.3 t in X, both moved onto the X of an event between them", {dalt, anell({1.3 * t, 0})}, 2, 4},
        {"ring, 2.5 t in X: apart", {dalt, anell({2.5 * t, 0})}, 2, 4},
        {"two rows, 0.6 t in X and in Y: joined", dues({0.6 * t, 0.6 * t}), 1, 2},
        {"two rows, 0.8 t in X and in Y: 1.13 t away", dues({0.8 * t, 0.8 * t}), 2, 4},
        {"two rows, 0.99 t in X and 0.2 t in Y: 1.01 t away", dues({0.99 * t, 0.2 * t}), 2, 4},
        {"two rows, 1.3 t in X, both moved onto the X of an event between them",
         {dalt, dues({1.3 * t, 0})[0], dues({1.3 * t, 0})[1]}, 3, 6},
        {"an end 0.9 t from a vertical row: on it", {{{0, -5}, {0, 5}}, {{0.9 * t, 1}, {10, 1}}}, 3, 4},
        // The end lies within the tolerance in X of a row standing far up, by which it would lie within the
        // tolerance of the sloping row.
        {"an end 1.02 t from a sloping row, within the tolerance in X of an event by it: apart",
         {{{-5, -5}, {5, 5}}, {{0.8 * t, 20}, {0.8 * t, 30}}, {{1.02 * t * M_SQRT2, 0}, {10, -3}}}, 3, 6},
        {"an end 1.3 t from a sloping row, within the tolerance in X of an event by it: apart",
         {{{-5, -5}, {5, 5}}, {{(1.3 * M_SQRT2 - 0.6) * t, 20}, {(1.3 * M_SQRT2 - 0.6) * t, 30}},
          {{1.3 * t * M_SQRT2, 0}, {10, -3}}}, 3, 6},
    };
    for (const double o : {0.0, 1e7})
        for (const Cas &k : casos) {
            SCOPED_TRACE(std::string(k.nom) + (o ? " far from the origin" : ""));
            std::vector<Fila> files;
            for (const std::vector<PUNT_2D> &l : k.linies) {
                std::vector<PUNT_2D> v;
                for (const PUNT_2D &p : l) v.push_back({o + p.x, o + p.y});
                files.push_back(FilaEsc2r(v));
            }
            {
                ContextEsc2r s(files, float(t), TESSIM_ESCOMBRATGE);
                ASSERT_EQ(s.Escombra(), 0);
            }
            for (const uint32_t mode : {uint32_t(TESSIM_AUTOMATIC), uint32_t(TESSIM_PARELLES), uint32_t(TESSIM_ESCOMBRATGE)}) {
                SCOPED_TRACE(mode);
                ContextEsc2r s(files, float(t), mode | TESSIM_SENSE_ESCRIPTURA);
                ASSERT_EQ(CalculaInterseccionsTessim(&s.c), 0);
                const auto f = s.Files();
                std::vector<std::pair<double, double>> extrems;
                for (const Fila &x : f)
                    for (const PUNT_2D &p : {x.v.front(), x.v.back()}) extrems.emplace_back(p.x, p.y);
                std::sort(extrems.begin(), extrems.end());
                extrems.erase(std::unique(extrems.begin(), extrems.end()), extrems.end());
                EXPECT_EQ(f.size(), k.files);
                EXPECT_EQ(extrems.size(), k.extrems);
            }
        }
}

// All events at one X: the progress has no range to divide by and the sweep still finishes.
TEST(Escombrat, VerticalRunsWithAnXRangeOfZero)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    ContextEsc2r s({FilaEsc2r({{5, 0}, {5, 10}}), FilaEsc2r({{5, 3}, {5, 7}}), FilaEsc2r({{5, 8}, {5, 20}})});
    ASSERT_EQ(s.Escombra(), 0);
    EXPECT_EQ(s.estat.Percentatge, 100);
    std::vector<std::vector<PUNT_2D>> trams;
    for (const Fila &x : s.Files()) trams.push_back(Endreca(x.v));
    // Pieces 0-3, 3-7 (shared), 7-8, 8-10 (shared), 10-20 joined where links allow: every break point is a vertex.
    std::vector<double> ys;
    for (const auto &t : trams)
        for (const PUNT_2D &p : t) ys.push_back(p.y);
    for (double y : {0.0, 3.0, 7.0, 8.0, 10.0, 20.0}) EXPECT_NE(std::find(ys.begin(), ys.end(), y), ys.end()) << y;
}

// The growth of the result rows: the rows to come estimated from the progress, bounded at a progress of 0.
TEST(Escombrat, GrowthOfTheResultRowsIsBoundedAtZeroProgress)
{
    EXPECT_EQ(CreixementArcsResultat(50000, 0), 50000u) << "doubling, not 100 times";
    EXPECT_EQ(CreixementArcsResultat(50000, 50), 50000u);
    EXPECT_EQ(CreixementArcsResultat(50000, 100), 25000u) << "half the capacity: no fixed steps";
    EXPECT_EQ(CreixementArcsResultat(8000, 100), 10000u);
    EXPECT_EQ(CreixementArcsResultat(50000, 10), 450000u);
    EXPECT_EQ(CreixementArcsResultat(4000000000u, 1), 2147483647u) << "never past what the rows can count";
}

// Every allocation of a sweep failing in turn: the sweep reports it (1), releases what it took (the leak
// checker runs at exit) and leaves the rows as they were.
TEST(Escombrat, FailedAllocationsLeaveTheRowsAsTheyWere)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const std::vector<Fila> files = {FilaEsc2r({{0, 0}, {10, 10}, {20, 0}}), FilaEsc2r({{0, 10}, {10, 0}, {20, 10}}),
                                     FilaEsc2r({{5, -1}, {5, 11}})};
    uint64_t fetes = 0;
    {
        ContextEsc2r s(files);
        tessimtest::FallaAssignacio f(0);
        ASSERT_EQ(s.Escombra(), 0);
        fetes = f.Fetes();
    }
    ASSERT_GT(fetes, 5u);
    for (uint64_t i = 1; i <= fetes; i++) {
        ContextEsc2r s(files);
        const auto abans = s.Files();
        tvtest::ResetUser();
        int r;
        {
            tessimtest::FallaAssignacio f(i);
            r = s.Escombra();
        }
        if (r == 0) continue; // the allocation that failed was one the sweep could do without
        EXPECT_EQ(r, 1) << i;
        EXPECT_GE(tvtest::User().boxes.size(), 1u) << i;
        EXPECT_EQ(tessimtest::DiferenciaFiles(abans, s.Files()), "") << "allocation " << i;
    }
}
