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
#include "geometry/TopDBF_geom.h"
#include "testenv.h"
#include "topo/tessim2r.h"
#include "topo/tessimf.h"

namespace {

using LiniaEsc = std::vector<PUNT_2D>;
struct SegmentEsc {
    PUNT_2D a, b;
};

double DistEsc(const PUNT_2D &a, const PUNT_2D &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Whether y matches x within tol at both ends; segments are kept sorted by the X of their first end, so
// only a window of them is looked at.
bool CoincideixEsc(const SegmentEsc &x, const SegmentEsc &y, double tol)
{
    return DistEsc(x.a, y.a) < tol && DistEsc(x.b, y.b) < tol;
}

bool HiEsEsc(const std::vector<SegmentEsc> &ordenats, const SegmentEsc &x, double tol)
{
    auto it = std::lower_bound(ordenats.begin(), ordenats.end(), x.a.x - tol,
                               [](const SegmentEsc &s, double v) { return s.a.x < v; });
    for (; it != ordenats.end() && it->a.x <= x.a.x + tol; ++it)
        if (CoincideixEsc(x, *it, tol)) return true;
    return false;
}

// Undirected, ends in order, without zero-length ones and without repeats within tol; sorted by first X.
std::vector<SegmentEsc> NormalitzaEsc(std::vector<SegmentEsc> s, double tol)
{
    std::vector<SegmentEsc> r;
    for (SegmentEsc &x : s)
        if (x.b.x < x.a.x - tol || (std::fabs(x.b.x - x.a.x) <= tol && x.b.y < x.a.y)) std::swap(x.a, x.b);
    std::sort(s.begin(), s.end(), [](const SegmentEsc &p, const SegmentEsc &q) { return p.a.x < q.a.x; });
    for (const SegmentEsc &x : s) {
        if (DistEsc(x.a, x.b) < tol || HiEsEsc(r, x, tol)) continue;
        r.push_back(x);
    }
    std::sort(r.begin(), r.end(), [](const SegmentEsc &p, const SegmentEsc &q) { return p.a.x < q.a.x; });
    return r;
}

std::string FaltenEsc(const std::vector<SegmentEsc> &de, const std::vector<SegmentEsc> &a, double tol, const char *on)
{
    std::string r;
    for (const SegmentEsc &x : de)
        if (!HiEsEsc(a, x, tol))
            r += "missing in " + std::string(on) + ": (" + std::to_string(x.a.x) + "," + std::to_string(x.a.y) + ")-(" +
                 std::to_string(x.b.x) + "," + std::to_string(x.b.y) + ")\n";
    return r;
}

std::vector<SegmentEsc> NodaGeosEsc(const std::vector<LiniaEsc> &linies)
{
    geotest::Geos g;
    std::vector<GEOSGeometry *> gs;
    for (const LiniaEsc &l : linies) gs.push_back(g.Linia(l.data(), uint32_t(l.size())));
    GEOSGeometry *col = GEOSGeom_createCollection_r(g.h(), GEOS_MULTILINESTRING, gs.data(), uint32_t(gs.size()));
    GEOSGeometry *nodat = GEOSNode_r(g.h(), col);
    std::vector<SegmentEsc> s;
    for (int i = 0; nodat && i < GEOSGetNumGeometries_r(g.h(), nodat); i++) {
        const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(g.h(), GEOSGetGeometryN_r(g.h(), nodat, i));
        unsigned n = 0;
        GEOSCoordSeq_getSize_r(g.h(), seq, &n);
        std::vector<PUNT_2D> p(n);
        for (unsigned k = 0; k < n; k++) GEOSCoordSeq_getXY_r(g.h(), seq, k, &p[k].x, &p[k].y);
        for (unsigned k = 0; k + 1 < n; k++) s.push_back({p[k], p[k + 1]});
    }
    g.Allibera(nodat);
    g.Allibera(col);
    return s;
}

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

std::vector<SegmentEsc> NodaParellesEsc(const std::vector<LiniaEsc> &linies, float precisio)
{
    CONTEXT_TESSIM c = ContextEsc(linies, precisio, TESSIM_PARELLES);
    uint8_t canvi = 0;
    EXPECT_EQ(CalculaInterseccionsParelles(&c, &canvi), 0);
    std::vector<SegmentEsc> s = SegmentsEsc(c);
    AlliberaContextTessim(&c);
    return s;
}

// The sweep's segments; `resultat` its result code.
std::vector<SegmentEsc> NodaEscombratEsc(const std::vector<LiniaEsc> &linies, float precisio, int *resultat)
{
    CONTEXT_TESSIM c = ContextEsc(linies, precisio, TESSIM_ESCOMBRATGE);
    double x = 0;
    *resultat = EscombraInterseccions(&c, &x);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
    std::vector<SegmentEsc> s = SegmentsEsc(c);
    AlliberaContextTessim(&c);
    return s;
}

// With `amb_geos` false only the pairwise search is compared (GEOS does not snap within a tolerance).
std::string ComparaEsc(const std::vector<LiniaEsc> &linies, float precisio, bool amb_geos = true)
{
    const double tol = 4.0 * precisio;
    int r = -1;
    const std::vector<SegmentEsc> e = NormalitzaEsc(NodaEscombratEsc(linies, precisio, &r), tol);
    if (r != 0) return "the sweep gave " + std::to_string(r) + "\n";
    const std::vector<SegmentEsc> g = NormalitzaEsc(NodaGeosEsc(linies), tol);
    const std::vector<SegmentEsc> p = NormalitzaEsc(NodaParellesEsc(linies, precisio), tol);
    return (amb_geos ? FaltenEsc(g, e, tol, "sweep (from GEOS)") + FaltenEsc(e, g, tol, "GEOS") : std::string()) +
           FaltenEsc(p, e, tol, "sweep (from pairwise)") + FaltenEsc(e, p, tol, "pairwise");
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
    // A near-miss within the tolerance is a contact for both searches, not for GEOS.
    const std::vector<LiniaEsc> proper = {{{0, 0}, {10, 0}}, {{3, 0.000004}, {7, 5}}};
    for (double d : {0.0, 1e7}) EXPECT_EQ(ComparaEsc(MouEsc(proper, d), 1e-5f, false), "") << d;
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
