// The analysis of a cut before a polygon split, on layers whose cut arcs were just added through the arc
// editing: the polygon found is GEOS's face holding the cut, the rings sorted into touched and untouched,
// closed cuts found by the point test, and cuts that split nothing refused.
#include <gtest/gtest.h>
#include <geos_c.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraPol.h"
#include "validador_topologia.h"
#include "vector/LibTop_topologia.h"

namespace {

using Linia = std::vector<PUNT_2D>;

struct ResultatTall {
    int r = -1;
    uint32_t poligon = 99, tocats = 0, no_tocats = 0, toca_ext = 9, toca_int = 9;
    uint8_t tancat = 9;
    std::vector<uint8_t> sentits;
};

class TallPoligon : public giratest::CarpetaGira {
  protected:
    TallPoligon() : CarpetaGira("tall_pol") {}
    void TearDown() override
    {
        AlliberaEstructuraTopologica(&e);
        CarpetaGira::TearDown();
    }
    // The line added to the layer through the arc editing (noded against the arcs it meets); the numbers of
    // the arcs that lie along it.
    std::vector<uint32_t> AfegeixTall(const Linia &l)
    {
        const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
        Linia v = l;
        EXPECT_EQ(AfegeixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), v.data(), uint32_t(v.size()), nullptr, 0, nullptr,
                             nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, opcions),
                  0)
            << Caixes();
        AlliberaEstructuraTopologica(&e);
        e = ESTRUCTURA_TOPOLOGICA{};
        EXPECT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
        ENVOLUPANT env{1e300, -1e300, 1e300, -1e300};
        for (const PUNT_2D &p : l) {
            env.MinX = std::min(env.MinX, p.x);
            env.MaxX = std::max(env.MaxX, p.x);
            env.MinY = std::min(env.MinY, p.y);
            env.MaxY = std::max(env.MaxY, p.y);
        }
        // Arcs inside the line's envelope whose sides name no polygon yet.
        const std::string b = tvtest::ReadFile(pol + ".pol");
        std::vector<uint32_t> r;
        for (uint32_t a = 0; a < e.NArcs; a++) {
            const ENVOLUPANT &x = e.Arcs[a].envolupant;
            const int32_t s0 = int32_t(tvtest::validador::U32(b, 48 + 8ull * a)), s1 = int32_t(tvtest::validador::U32(b, 52 + 8ull * a));
            if (x.MinX >= env.MinX - 1e-9 && x.MaxX <= env.MaxX + 1e-9 && x.MinY >= env.MinY - 1e-9 && x.MaxY <= env.MaxY + 1e-9 &&
                s0 < 0 && s1 < 0)
                r.push_back(a);
        }
        return r;
    }
    ResultatTall Analitza(const std::vector<uint32_t> &tall, const std::vector<uint32_t> &per_cadena, int permissiu, uint32_t donat = 0)
    {
        ResultatTall t;
        CONJUNT_FITXERS_VECTOR c;
        InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
        uint8_t *sentits = nullptr;
        uint32_t total = 0, n_anells = 0, cap_v = 0, cap_a = 0;
        PUNT_2D *v = nullptr;
        uint32_t *nv = nullptr;
        ENTRADA_LLISTA_ARCS *llista = nullptr, *tocats = nullptr, *no_tocats = nullptr;
        t.r = AnalitzaTallPoligon(&c, tall.data(), per_cadena.data(), uint32_t(per_cadena.size()), &e, 1, &sentits, &total, &t.tancat,
                                  &t.poligon, &v, &nv, &n_anells, &cap_v, &cap_a, &llista, &tocats, &no_tocats, &t.toca_ext,
                                  &t.toca_int, &t.tocats, &t.no_tocats, donat, permissiu);
        if (sentits) t.sentits.assign(sentits, sentits + total);
        for (void *p : {(void *)sentits, (void *)v, (void *)nv, (void *)llista, (void *)tocats, (void *)no_tocats}) free(p);
        return t;
    }
    // The arc's sides made -1 (no polygon), as a cut that the caller has not yet given sides has them.
    void SenseCostats(const std::vector<uint32_t> &tall)
    {
        std::string b = tvtest::ReadFile(pol + ".pol");
        for (uint32_t a : tall) b.replace(48 + 8ull * a, 8, 8, char(0xFF));
        tvtest::WriteFile(pol + ".pol", b);
    }
    std::string arcs, pol;
    ESTRUCTURA_TOPOLOGICA e{};
};

// GEOS's face of the lines that holds the point: its area (0 for none).
double AreaCaraGeosTall(const std::vector<Linia> &linies, PUNT_2D p)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const Linia &l : linies) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
        for (size_t i = 0; i < l.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), l[i].x, l[i].y);
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry *r = GEOSPolygonize_r(h, g.data(), unsigned(g.size()));
    GEOSGeometry *pt = GEOSGeom_createPointFromXY_r(h, p.x, p.y);
    double area = 0;
    for (int i = 0; r && i < GEOSGetNumGeometries_r(h, r); i++)
        if (GEOSContains_r(h, GEOSGetGeometryN_r(h, r, i), pt) == 1) GEOSArea_r(h, GEOSGetGeometryN_r(h, r, i), &area);
    GEOSGeom_destroy_r(h, pt);
    if (r) GEOSGeom_destroy_r(h, r);
    for (GEOSGeometry *x : g) GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
    return area;
}

} // namespace

// A cut across a cell of a jittered grid from one straight border to the other: the polygon found is GEOS's
// face holding the cut's middle, its outer ring touched, nothing left untouched but its holes.
TEST_F(TallPoligon, OpenCutAcrossACellFindsGeosFace)
{
    const std::vector<Linia> linies = giratest::Xarxa(3, 2);
    FesCapa("g", linies, &arcs, &pol);
    // The left border cell: x = 0 is straight, the cut runs from it to its right neighbour's line... along
    // y = 1, below the jittered vertices of the first horizontal line, to the bottom border's cell corner.
    const Linia cut = {{0, 1}, {5, 0}};
    const std::vector<uint32_t> tall = AfegeixTall(cut);
    ASSERT_EQ(tall.size(), 1u);
    const ResultatTall t = Analitza(tall, {1}, 1);
    ASSERT_EQ(t.r, TALL_ANALITZAT) << Caixes();
    EXPECT_EQ(t.tancat, 0);
    EXPECT_EQ(t.toca_ext, 1u);
    EXPECT_EQ(t.toca_int, 0u);
    ASSERT_LT(t.poligon, e.NPoligons);
    EXPECT_NEAR(e.Poligons[t.poligon].AREA, AreaCaraGeosTall(linies, {1.0, 0.5}), 1e-6);
    EXPECT_EQ(t.tocats + t.no_tocats, e.Poligons[t.poligon].N_ARCS);
    EXPECT_GT(t.tocats, 0u);
    // Not lenient: the new arc's sides (-2) are refused.
    tvtest::ResetUser();
    EXPECT_EQ(Analitza(tall, {1}, 0).r, TALL_ERROR);
    EXPECT_NE(Caixes().find("INCONSISTENT"), std::string::npos) << Caixes();
}

// Loops: one inside a polygon, touching nothing, is found by the point test with every ring untouched; one
// outside every polygon splits nothing (lenient: analysed with polygon 0 and no touch).
TEST_F(TallPoligon, ClosedCutsInsideAndOutside)
{
    FesCapa("q", {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(20, 0, 10)}, &arcs, &pol);
    std::vector<uint32_t> tall = AfegeixTall(ciclartest::Quadrat(23, 3, 4));
    ASSERT_EQ(tall.size(), 1u);
    ResultatTall t = Analitza(tall, {1}, 1);
    ASSERT_EQ(t.r, TALL_ANALITZAT) << Caixes();
    EXPECT_EQ(t.tancat, 1);
    EXPECT_EQ(e.Poligons[t.poligon].envolupant.MinX, 20);
    EXPECT_EQ(t.tocats, 0u);
    EXPECT_EQ(t.no_tocats, e.Poligons[t.poligon].N_ARCS);
    EXPECT_EQ(t.toca_ext + t.toca_int, 0u);
    tall = AfegeixTall(ciclartest::Quadrat(40, 40, 2));
    ASSERT_EQ(tall.size(), 1u);
    SenseCostats(tall);
    t = Analitza(tall, {1}, 0);
    EXPECT_EQ(t.r, TALL_NO_PARTEIX) << Caixes();
    EXPECT_EQ(t.poligon, 0u);
    t = Analitza(tall, {1}, 1);
    EXPECT_EQ(t.r, TALL_ANALITZAT);
    EXPECT_EQ(t.poligon, 0u);
    EXPECT_EQ(t.toca_ext + t.toca_int, 0u);
}

// An open cut whose ends touch no boundary fails without a message; a layer that is not topologically
// structured is refused with its message.
TEST_F(TallPoligon, CutTouchingNothingAndUnstructuredLayer)
{
    FesCapa("n", {ciclartest::Quadrat(0, 0, 10)}, &arcs, &pol);
    const std::vector<uint32_t> tall = AfegeixTall({{2, 2}, {4, 4}});
    ASSERT_EQ(tall.size(), 1u);
    tvtest::ResetUser();
    EXPECT_EQ(Analitza(tall, {1}, 1).r, TALL_ERROR);
    EXPECT_EQ(Caixes(), "");
    std::string b = tvtest::ReadFile(pol + ".pol");
    b[7] = char(b[7] & ~0x01);
    tvtest::WriteFile(pol + ".pol", b);
    EXPECT_EQ(Analitza(tall, {1}, 1).r, TALL_ERROR);
    EXPECT_NE(Caixes().find("NON-topological"), std::string::npos) << Caixes();
}

// Two chains each joining the two holes of a polygon, touching no outer ring: analysed with only holes
// touched; one such chain alone splits nothing.
TEST_F(TallPoligon, TwoChainsBetweenHoles)
{
    FesCapa("h", {ciclartest::Quadrat(0, 0, 30), ciclartest::Quadrat(5, 10, 5), ciclartest::Quadrat(20, 10, 5)}, &arcs, &pol);
    const std::vector<uint32_t> a = AfegeixTall({{10, 12}, {20, 12}});
    ASSERT_EQ(a.size(), 1u);
    // Each hole touched at one end only: not lenient, the cut splits nothing; lenient, a failure.
    ResultatTall t = Analitza(a, {1}, 1);
    EXPECT_EQ(t.r, TALL_ERROR) << Caixes();
    SenseCostats(a);
    t = Analitza(a, {1}, 0);
    EXPECT_EQ(t.r, TALL_NO_PARTEIX) << Caixes();
    const std::vector<uint32_t> b = AfegeixTall({{10, 14}, {20, 14}});
    ASSERT_EQ(b.size(), 1u);
    // The first chain's arc number may have moved with the second addition: it is looked up again.
    std::vector<uint32_t> tall;
    for (uint32_t k = 0; k < e.NArcs; k++)
        if (e.Arcs[k].envolupant.MinY == e.Arcs[k].envolupant.MaxY && e.Arcs[k].envolupant.MinX == 10 && e.Arcs[k].envolupant.MaxX == 20)
            tall.push_back(k);
    ASSERT_EQ(tall.size(), 2u);
    t = Analitza(tall, {1, 1}, 1);
    ASSERT_EQ(t.r, TALL_ANALITZAT) << Caixes();
    EXPECT_EQ(t.toca_ext, 0u);
    EXPECT_EQ(t.toca_int, 1u);
    EXPECT_EQ(e.Poligons[t.poligon].envolupant.MaxX, 30);
}
