// Rings and measures of polygons: the rings read from a polygon's arc list and from lists in memory, their
// areas and perimeters against GEOS's polygonize of the same lines, the start nodes of an arc list, the
// test of a chain inside a polygon, and the arc-list comparators.
#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraPol.h"
#include "validador_topologia.h"
#include "vector/LibTop_topologia.h"

namespace {

using Linia = std::vector<PUNT_2D>;

struct CaraGeosAnells {
    ENVOLUPANT env{};
    double area = 0, perimetre = 0;
    int anells = 0;
};

// GEOS's faces of the lines.
std::vector<CaraGeosAnells> CaresGeosAnells(const std::vector<Linia> &linies)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const Linia &l : linies) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
        for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry *r = GEOSPolygonize_r(h, g.data(), unsigned(g.size()));
    std::vector<CaraGeosAnells> cares;
    for (int i = 0; r && i < GEOSGetNumGeometries_r(h, r); i++) {
        const GEOSGeometry *p = GEOSGetGeometryN_r(h, r, i);
        CaraGeosAnells c;
        GEOSArea_r(h, p, &c.area);
        GEOSLength_r(h, p, &c.perimetre);
        GEOSGeom_getXMin_r(h, p, &c.env.MinX);
        GEOSGeom_getXMax_r(h, p, &c.env.MaxX);
        GEOSGeom_getYMin_r(h, p, &c.env.MinY);
        GEOSGeom_getYMax_r(h, p, &c.env.MaxY);
        c.anells = 1 + GEOSGetNumInteriorRings_r(h, p);
        cares.push_back(c);
    }
    if (r) GEOSGeom_destroy_r(h, r);
    for (GEOSGeometry *x : g) GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
    return cares;
}

// GEOS's orientation of one ring (1 counterclockwise), or -1 when GEOS cannot tell.
int AntihorariGeosAnells(const PUNT_2D *v, uint32_t n)
{
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, n, 2);
    for (uint32_t i = 0; i < n; i++) GEOSCoordSeq_setXY_r(h, s, i, v[i].x, v[i].y);
    char ccw = 0;
    const int r = GEOSCoordSeq_isCCW_r(h, s, &ccw) ? (ccw ? 1 : 0) : -1;
    GEOSCoordSeq_destroy_r(h, s);
    GEOS_finish_r(h);
    return r;
}

class AnellsPoligon : public giratest::CarpetaGira {
  protected:
    AnellsPoligon() : CarpetaGira("anells_pol") {}
    void TearDown() override
    {
        if (fpol) fclose(fpol);
        if (farc) fclose(farc);
        AlliberaEstructuraTopologica(&e);
        free(v);
        free(nv);
        CarpetaGira::TearDown();
    }
    // The layer of the lines built and loaded, its .pol and .arc open for reading.
    void Carrega(const std::string &nom, const std::vector<Linia> &linies)
    {
        if (fpol) fclose(fpol);
        if (farc) fclose(farc);
        fpol = farc = nullptr;
        AlliberaEstructuraTopologica(&e);
        e = ESTRUCTURA_TOPOLOGICA{};
        FesCapa(nom, linies, &arcs, &pol);
        ASSERT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
        ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e),
                  0)
            << Caixes();
        fpol = fopen((pol + ".pol").c_str(), "rb");
        farc = fopen((arcs + ".arc").c_str(), "rb");
        ASSERT_TRUE(fpol && farc);
    }
    // The polygon's arc list as it is in the file.
    std::vector<ENTRADA_LLISTA_ARCS> Llista(uint32_t p)
    {
        const std::string b = tvtest::ReadFile(pol + ".pol");
        std::vector<ENTRADA_LLISTA_ARCS> l(e.Poligons[p].N_ARCS);
        memcpy(l.data(), b.data() + e.Poligons[p].OffsetLlistaArcs, l.size() * 5);
        return l;
    }
    std::string arcs, pol;
    ESTRUCTURA_TOPOLOGICA e{};
    FILE *fpol = nullptr, *farc = nullptr;
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr, n_anells = 0, cap_v = 0, cap_a = 0;
};

} // namespace

// Every polygon of jittered grids with an island, and of nested rings with a hole touching the outline: its
// rings, area and perimeter (from the file's list, from the same list in memory, and from the measures)
// equal GEOS's face; outer rings run clockwise and holes counterclockwise by GEOS's orientation.
TEST_F(AnellsPoligon, RingsAndMeasuresEqualGeosFaces)
{
    const std::vector<std::vector<Linia>> capes = {
        giratest::Xarxa(7, 3),
        giratest::Xarxa(11, 4),
        // Nested rings: a square in a square, a triangle and a square in the inner one.
        {ciclartest::Quadrat(0, 0, 30), ciclartest::Quadrat(5, 5, 20), {{6, 6}, {11, 7}, {7, 11}, {6, 6}},
         ciclartest::Quadrat(14, 14, 2)},
    };
    for (size_t k = 0; k < capes.size(); k++) {
        SCOPED_TRACE(k);
        Carrega("c" + std::to_string(k), capes[k]);
        const std::vector<CaraGeosAnells> cares = CaresGeosAnells(capes[k]);
        ASSERT_EQ(cares.size() + 1, e.NPoligons);
        for (uint32_t p = 1; p < e.NPoligons; p++) {
            SCOPED_TRACE(p);
            const REGISTRE_POLIGON &r = e.Poligons[p];
            const CaraGeosAnells *c = nullptr;
            for (const CaraGeosAnells &x : cares)
                if (std::fabs(x.env.MinX - r.envolupant.MinX) < 1e-9 && std::fabs(x.env.MinY - r.envolupant.MinY) < 1e-9 &&
                    std::fabs(x.env.MaxX - r.envolupant.MaxX) < 1e-9 && std::fabs(x.env.MaxY - r.envolupant.MaxY) < 1e-9 &&
                    std::fabs(x.area - r.AREA) < 1e-6)
                    c = &x;
            ASSERT_NE(c, nullptr);
            ASSERT_EQ(LlegeixAnellsRegistrePoligon(&v, &nv, &n_anells, &cap_v, &cap_a, fpol, &r, farc, e.Arcs, e.NArcs), 0);
            EXPECT_EQ(int(n_anells), c->anells);
            // The rings close, and each arc list ring's flag says its orientation.
            const std::vector<ENTRADA_LLISTA_ARCS> l = Llista(p);
            uint64_t o = 0;
            for (uint32_t a = 0, j = 0; a < n_anells; o += nv[a], a++) {
                EXPECT_EQ(v[o].x, v[o + nv[a] - 1].x);
                EXPECT_EQ(v[o].y, v[o + nv[a] - 1].y);
                while (j < l.size() && !(l[j].flags & LLISTA_ARC_TANCA_ANELL)) j++;
                const bool exterior = l[j].flags & LLISTA_ARC_EXTERIOR;
                EXPECT_EQ(AntihorariGeosAnells(v + o, nv[a]), exterior ? 0 : 1);
                j++;
            }
            double per = 0, area = 0;
            CONJUNT_FITXERS_VECTOR cj;
            InicialitzaConjuntFitxersVector(&cj, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
            ASSERT_EQ(CalculaMesuresPoligon(&cj, &e, nullptr, p, &per, nullptr, &area, nullptr), 0) << Caixes();
            EXPECT_NEAR(area, c->area, 1e-7 * c->area);
            EXPECT_NEAR(per, c->perimetre, 1e-9 * c->perimetre);
            REGISTRE_POLIGON q{};
            uint64_t n_v = 0;
            ASSERT_EQ(CalculaRegistrePoligonDeLlista(&q, &n_v, nullptr, nullptr, nullptr, l.data(), uint32_t(l.size()), e.Arcs,
                                                     e.NArcs, farc),
                      0);
            EXPECT_NEAR(q.AREA, c->area, 1e-7 * c->area);
            EXPECT_NEAR(q.PERIMETRE, c->perimetre, 1e-9 * c->perimetre);
            EXPECT_EQ(int(q.N_POLIG), c->anells);
            EXPECT_EQ(q.N_ARCS, r.N_ARCS);
            EXPECT_EQ(q.NArcsExterior, r.NArcsExterior);
            EXPECT_EQ(q.OffsetLlistaArcs, 0u);
            EXPECT_EQ(q.envolupant.MinX, c->env.MinX);
            EXPECT_EQ(q.envolupant.MaxY, c->env.MaxY);
            EXPECT_EQ(n_v, uint64_t(o));
            // The start nodes walk each ring: an entry starts where the one before it ended.
            uint32_t *nodes = nullptr, cap_n = 0, n_n = 0;
            ASSERT_EQ(LlegeixNodesInicialsPoligon(&cj, &e, &nodes, &cap_n, &n_n, &r, e.Arcs), 0) << Caixes();
            ASSERT_EQ(n_n, r.N_ARCS);
            for (uint32_t j = 0, inici = 0; j < n_n; j++) {
                const REGISTRE_ARC &a = e.Arcs[l[j].arc];
                const uint32_t fi = (l[j].flags & LLISTA_ARC_INVERTIT) ? a.NODE_INI : a.NODE_FI;
                const bool tanca = l[j].flags & LLISTA_ARC_TANCA_ANELL;
                EXPECT_EQ(fi, tanca ? nodes[inici] : nodes[j + 1]);
                if (tanca) inici = j + 1;
            }
            free(nodes);
        }
    }
}

// Rings assembled from lists in memory: one closed arc of 5 vertices, two arcs of 3 and 4 vertices (the
// shared node once, the second one walked backwards), and a count of vertices and rings given exactly.
TEST_F(AnellsPoligon, RingsOfListsInMemory)
{
    arcs = EscriuArcs("m", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                            {{20, 0}, {20, 10}, {30, 10}},
                            {{20, 0}, {25, -5}, {30, -2}, {30, 10}}});
    ASSERT_EQ(ObreILlegeixEstructuraTopologica(nullptr, nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0) << Caixes();
    farc = fopen((arcs + ".arc").c_str(), "rb");
    ASSERT_TRUE(farc);
    const ENTRADA_LLISTA_ARCS l[] = {{0x03, 0}, {0x01, 1}, {0x07, 2}};
    ASSERT_EQ(LlegeixAnellsLlistaArcs(&v, &nv, &n_anells, &cap_v, &cap_a, l, 3, farc, e.Arcs, e.NArcs), 0);
    ASSERT_EQ(n_anells, 2u);
    EXPECT_EQ(nv[0], 5u);
    EXPECT_EQ(nv[1], 6u);
    EXPECT_EQ(cap_v, 100u); // at least 100 when made here
    const std::vector<std::pair<double, double>> esperat = {{20, 0}, {20, 10}, {30, 10}, {30, -2}, {25, -5}, {20, 0}};
    for (size_t i = 0; i < esperat.size(); i++) {
        EXPECT_EQ(v[5 + i].x, esperat[i].first);
        EXPECT_EQ(v[5 + i].y, esperat[i].second);
    }
    REGISTRE_POLIGON q{};
    uint64_t n_v = 0;
    ASSERT_EQ(CalculaRegistrePoligonDeLlista(&q, &n_v, nullptr, nullptr, nullptr, l, 3, e.Arcs, e.NArcs, farc), 0);
    EXPECT_EQ(n_v, 11u);
    EXPECT_EQ(q.N_POLIG, 2u);
    EXPECT_EQ(q.NArcsExterior, 3);
    EXPECT_DOUBLE_EQ(q.AREA, 100.0 + 130.0); // both rings clockwise
    // An empty list: an empty envelope and zeros.
    double pe = -1, ae = -1;
    ASSERT_EQ(CalculaRegistrePoligonDeLlista(&q, &n_v, &pe, &ae, nullptr, l, 0, e.Arcs, e.NArcs, farc), 0);
    EXPECT_EQ(q.envolupant.MinX, 2.9e301);
    EXPECT_EQ(q.envolupant.MaxY, -2.9e301);
    EXPECT_EQ(q.N_ARCS, 0u);
    EXPECT_EQ(q.AREA, 0);
    EXPECT_EQ(n_v, 0u);
    EXPECT_EQ(pe, 0);
    EXPECT_EQ(ae, 0);
    // An arc number beyond the set is refused, not read.
    const ENTRADA_LLISTA_ARCS dolenta[] = {{0x03, 7}};
    EXPECT_EQ(LlegeixAnellsLlistaArcs(&v, &nv, &n_anells, &cap_v, &cap_a, dolenta, 1, farc, e.Arcs, e.NArcs), 1);
    EXPECT_NE(Caixes(), "");
}

// A chain whose vertices all lie inside a U-shaped polygon but whose segment crosses the notch is outside;
// one that stays in an arm is inside; for polygon 0 the answer is the other way round.
TEST_F(AnellsPoligon, ChainInsidePolygonTestsMidpoints)
{
    arcs = EscriuArcs("u", {{{0, 0}, {0, 10}, {3, 10}, {3, 3}, {7, 3}, {7, 10}, {10, 10}, {10, 0}, {0, 0}},
                            {{1, 8}, {9, 8}},
                            {{1, 8}, {1, 2}, {9, 1}},
                            {{20, 20}, {25, 25}}});
    ASSERT_EQ(ObreILlegeixEstructuraTopologica(nullptr, nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0) << Caixes();
    farc = fopen((arcs + ".arc").c_str(), "rb");
    ASSERT_TRUE(farc);
    const ENTRADA_LLISTA_ARCS l[] = {{0x03, 0}};
    ASSERT_EQ(LlegeixAnellsLlistaArcs(&v, &nv, &n_anells, &cap_v, &cap_a, l, 1, farc, e.Arcs, e.NArcs), 0);
    const ENVOLUPANT env{0, 10, 0, 10};
    struct Cas {
        uint32_t arc, poligon;
        int esperat;
    };
    for (const Cas &c : {Cas{1, 1, 0}, Cas{2, 1, 1}, Cas{3, 1, 0}, Cas{3, 0, 1}, Cas{2, 0, 0}}) {
        SCOPED_TRACE(c.arc * 10 + c.poligon);
        EXPECT_EQ(CadenaDinsPoligon(v, nv, n_anells, c.poligon, &c.arc, 1, farc, e.Arcs, e.NArcs, &env), c.esperat);
    }
}

TEST(ComparadorsLlistaArcs, FlagsOfAnArcInTwoListsAndComparators)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    tvtest::ResetUser();
    std::vector<ENTRADA_ARC_ANELL> a = {{0x03, 9, 0}, {0x01, 2, 0}, {0x06, 5, 1}};
    const std::vector<ENTRADA_ARC_ANELL> b = {{0x02, 4, 0}, {0x07, 5, 0}};
    std::qsort(a.data(), a.size(), sizeof a[0], ComparaEntradesLlistaArcs);
    EXPECT_EQ(a[0].arc, 2u);
    EXPECT_EQ(a[2].arc, 9u);
    EXPECT_EQ(DonaIndicadorsArcEnLlistes(5, a.data(), 3, b.data(), 2), 0x06);
    EXPECT_EQ(DonaIndicadorsArcEnLlistes(4, a.data(), 3, b.data(), 2), 0x02);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(DonaIndicadorsArcEnLlistes(3, a.data(), 3, b.data(), 2), 255);
    EXPECT_FALSE(tvtest::User().boxes.empty());
    const uint32_t arc = 5, anell = 1;
    EXPECT_EQ(ComparaArcAmbEntrada(&arc, &a[0]), 1);
    EXPECT_EQ(ComparaArcAmbEntrada(&arc, &a[1]), 0);
    EXPECT_EQ(ComparaArcAmbEntrada(&arc, &a[2]), -1);
    EXPECT_EQ(ComparaAnellAmbEntrada(&anell, &a[1]), 0);
    EXPECT_EQ(ComparaAnellAmbEntrada(&anell, &a[0]), 1);
}
