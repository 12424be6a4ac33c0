// Adding lines to an arc-node layer: the growable lists, the plain insertion and its node types, the noding
// of a line against the layer compared with the arc-node job over all lines at once (the same nodes with
// the same arc ends, the same faces by GEOS polygonize), the validator after every edit, a failed write
// leaving the layer as it was, and the journal's undo giving the files back.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "validador_topologia.h"

namespace {

using giratest::Fitxers;
using tvtest::validador::F64;
using tvtest::validador::U32;
using Linia = std::vector<PUNT_2D>;

// The arcs of a layer as read from its file.
std::vector<Linia> ArcsAfegeix(const std::string &base)
{
    const std::string b = tvtest::ReadFile(base + ".arc");
    std::vector<Linia> r;
    const uint32_t n = U32(b, 40);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t nv = U32(b, 48 + 56ull * i + 32), off = U32(b, 48 + 56ull * i + 36);
        Linia l;
        for (uint32_t k = 0; k < nv; k++) l.push_back({F64(b, off + 16ull * k), F64(b, off + 16ull * k + 8)});
        r.push_back(l);
    }
    return r;
}

// Every node of some arcs as its place with its count of arc ends; the places where two ends meet are no
// topological nodes and are left out.
std::vector<std::tuple<double, double, int>> NodesAfegeix(const std::vector<Linia> &arcs)
{
    std::map<std::pair<double, double>, int> extrems;
    for (const Linia &l : arcs)
        for (const PUNT_2D &p : {l.front(), l.back()}) extrems[{p.x, p.y}]++;
    std::vector<std::tuple<double, double, int>> r;
    for (const auto &[p, n] : extrems)
        if (n != 2) r.emplace_back(p.first, p.second, n);
    return r;
}

// The same nodes within the tolerance (1e-5) with the same counts of ends: "" or the nodes that have no partner.
std::string DiferenciaNodes(std::vector<std::tuple<double, double, int>> a, std::vector<std::tuple<double, double, int>> b)
{
    std::string r;
    std::vector<bool> usat(b.size(), false);
    for (const auto &[x, y, n] : a) {
        size_t k = 0;
        for (; k < b.size(); k++)
            if (!usat[k] && std::get<2>(b[k]) == n && std::fabs(std::get<0>(b[k]) - x) <= 1e-5 && std::fabs(std::get<1>(b[k]) - y) <= 1e-5)
                break;
        if (k < b.size()) usat[k] = true;
        else r += "ours (" + std::to_string(x) + " " + std::to_string(y) + ") " + std::to_string(n) + "; ";
    }
    for (size_t k = 0; k < b.size(); k++)
        if (!usat[k])
            r += "peer (" + std::to_string(std::get<0>(b[k])) + " " + std::to_string(std::get<1>(b[k])) + ") " +
                 std::to_string(std::get<2>(b[k])) + "; ";
    return r;
}

std::vector<GEOSGeometry *> LiniesGeos(GEOSContextHandle_t h, const std::vector<Linia> &linies)
{
    std::vector<GEOSGeometry *> g;
    for (const Linia &l : linies) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(l.size()), 2);
        for (size_t k = 0; k < l.size(); k++) GEOSCoordSeq_setXY_r(h, s, unsigned(k), l[k].x, l[k].y);
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    return g;
}

// The lines noded by GEOS (snap-rounded to a grid far below the tolerance, so that a place computed to lie on
// a segment counts as lying there), as edges.
std::vector<Linia> NodaGeos(const std::vector<Linia> &linies)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g = LiniesGeos(h, linies);
    GEOSGeometry *col = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, g.data(), unsigned(g.size()));
    GEOSGeometry *noded = GEOSUnaryUnionPrec_r(h, col, 1e-7);
    std::vector<Linia> r;
    for (int i = 0; noded && i < GEOSGetNumGeometries_r(h, noded); i++) {
        const GEOSCoordSequence *s = GEOSGeom_getCoordSeq_r(h, GEOSGetGeometryN_r(h, noded, i));
        unsigned n = 0;
        GEOSCoordSeq_getSize_r(h, s, &n);
        Linia l(n);
        for (unsigned k = 0; k < n; k++) GEOSCoordSeq_getXY_r(h, s, k, &l[k].x, &l[k].y);
        r.push_back(l);
    }
    if (noded) GEOSGeom_destroy_r(h, noded);
    GEOSGeom_destroy_r(h, col);
    GEOS_finish_r(h);
    return r;
}

// The faces GEOS makes of the arcs, as sorted areas.
std::vector<double> CaresGeos(const std::vector<Linia> &arcs)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g = LiniesGeos(h, arcs);
    GEOSGeometry *p = GEOSPolygonize_r(h, g.data(), unsigned(g.size()));
    std::vector<double> areas;
    for (int i = 0; p && i < GEOSGetNumGeometries_r(h, p); i++) {
        double a = 0;
        GEOSArea_r(h, GEOSGetGeometryN_r(h, p, i), &a);
        areas.push_back(a);
    }
    if (p) GEOSGeom_destroy_r(h, p);
    for (GEOSGeometry *x : g) GEOSGeom_destroy_r(h, x);
    GEOS_finish_r(h);
    std::sort(areas.begin(), areas.end());
    return areas;
}

class AfegeixGeos : public giratest::CarpetaGira {
  protected:
    AfegeixGeos() : CarpetaGira("afegeix_geos") {}
    void TearDown() override
    {
        GanxoEscripturaGiraArc = nullptr;
        AlliberaDiariDesfer(&diari);
        CarpetaGira::TearDown();
    }
    int Afegeix(Linia l, const uint8_t *opcions)
    {
        return AfegeixArc(nullptr, (arcs + ".arc").c_str(), l.data(), uint32_t(l.size()), nullptr, 0, nullptr, nullptr, 0, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, opcions);
    }
    std::string arcs;
    DIARI_DESFER diari{};
};

Linia LiniaAtzar(std::mt19937 &gen, double origen, int n)
{
    std::uniform_real_distribution<double> d(0, 100);
    Linia l;
    for (int k = 0; k < n; k++) l.push_back({origen + d(gen), origen + d(gen)});
    return l;
}

} // namespace

TEST(LlistesGiraArc, IntegerListsKeepDistinctValuesInOrder)
{
    LLISTA_ENTERS l;
    InicialitzaLlistaEnters(&l);
    for (uint32_t v : {5u, 3u, 5u, 7u}) ASSERT_EQ(AfegeixEnterLlistaEnters(&l, v), 0);
    EXPECT_EQ(std::vector<uint32_t>(l.Valors, l.Valors + l.NValors), (std::vector<uint32_t>{5, 3, 7}));
    TreuEnterLlistaEnters(&l, 3);
    TreuEnterLlistaEnters(&l, 9);
    EXPECT_EQ(std::vector<uint32_t>(l.Valors, l.Valors + l.NValors), (std::vector<uint32_t>{5, 7}));
    AlliberaLlistaEnters(&l);
    EXPECT_EQ(l.Valors, nullptr);
    EXPECT_EQ(l.NValors, 0u);
    // Repeated values put in by hand.
    LLISTA_ENTERS r;
    InicialitzaLlistaEnters(&r);
    for (uint32_t v : {4u, 2u, 9u, 1u, 8u}) ASSERT_EQ(AfegeixEnterLlistaEnters(&r, v), 0);
    const uint32_t repetits[5] = {4, 4, 2, 4, 2};
    memcpy(r.Valors, repetits, sizeof repetits);
    ASSERT_EQ(EliminaRepetitsLlistaEnters(&r), 0);
    EXPECT_EQ(std::vector<uint32_t>(r.Valors, r.Valors + r.NValors), (std::vector<uint32_t>{4, 2}));
    AlliberaLlistaEnters(&r);
}

TEST(LlistesGiraArc, LineVertexListsGrowAndInsertWithTheirFlags)
{
    const PUNT_2D p[3] = {{0, 0}, {1, 0}, {2, 0}};
    LLISTA_VERTEXS_LINIA l;
    ASSERT_EQ(InicialitzaLlistaVertexsLinia(&l, 3, p), 0);
    EXPECT_EQ(l.NVertexs, 3u);
    ASSERT_EQ(AmpliaLlistaVertexsLinia(&l, 1), 0);
    EXPECT_EQ(l.MaxVertexs, 13u);
    AlliberaLlistaVertexsLinia(&l);
    ASSERT_EQ(InicialitzaLlistaVertexsLinia(&l, 3, p), 0);
    ASSERT_EQ(AmpliaLlistaVertexsLinia(&l, 25), 0);
    EXPECT_EQ(l.MaxVertexs, 28u);
    const PUNT_2D q{1.5, 0};
    ASSERT_EQ(InsereixVertexLlistaVertexsLinia(&l, 1, &q, 0), 0);
    ASSERT_EQ(l.NVertexs, 4u);
    EXPECT_EQ(l.SegmentNou[1], 0);
    EXPECT_EQ(l.SegmentNou[2], 1);
    EXPECT_EQ(l.Vertexs[2].x, 1.5);
    EXPECT_EQ(l.Vertexs[3].x, 2.0);
    AlliberaLlistaVertexsLinia(&l);
    EXPECT_EQ(l.Vertexs, nullptr);
}

TEST_F(AfegeixGeos, ALineFromAFreeEndMakesAPseudoNodeAndANewEnd)
{
    arcs = FesArcs("a", {{{0, 0}, {10, 0}}});
    const uint8_t sense_diari[3] = {0, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(Afegeix({{10, 0}, {10, 10}}, sense_diari), 0) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    const std::string bn = tvtest::ReadFile(arcs + ".nod");
    ASSERT_EQ(U32(bn, 40), 3u);
    // The node at (10, 0) holds two arcs (type 1); the new one a single end (type 3).
    std::map<int, int> tipus;
    for (uint32_t j = 0; j < 3; j++) tipus[uint8_t(bn[48 + 8 * j + 2])]++;
    EXPECT_EQ(tipus[NODE_LINIA], 1);
    EXPECT_EQ(tipus[NODE_FINAL], 2);
    // With the join option the new arc is joined through the node it made a pseudo-node; the node left so
    // by the call before stays.
    const uint8_t uneix[3] = {OPCIO0_UNEIX_PSEUDONODES, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(Afegeix({{10, 10}, {20, 10}}, uneix), 0) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    EXPECT_EQ(U32(tvtest::ReadFile(arcs + ".arc"), 40), 2u);
    EXPECT_EQ(U32(tvtest::ReadFile(arcs + ".nod"), 40), 3u);
}

TEST_F(AfegeixGeos, AClosedLineInOpenSpaceGetsOneLoopNode)
{
    arcs = FesArcs("t", {{{0, 0}, {10, 0}}});
    const uint8_t sense_diari[3] = {0, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(Afegeix(ciclartest::Quadrat(20, 20, 5), sense_diari), 0) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    const std::string bn = tvtest::ReadFile(arcs + ".nod");
    ASSERT_EQ(U32(bn, 40), 3u);
    EXPECT_EQ(uint8_t(bn[48 + 8 * 2 + 2]), NODE_ANELL);
    // Vertices all within 1e-5 of each other write nothing.
    const auto abans = Fitxers(dir);
    ASSERT_EQ(Afegeix({{50, 50}, {50.000001, 50}, {50, 50.000002}}, sense_diari), 0);
    EXPECT_TRUE(Fitxers(dir) == abans);
}

// Lines added one by one with noding give the topology GEOS makes of all of them at once.
TEST_F(AfegeixGeos, AddingLinesOneByOneGivesTheTopologyOfTheWholeBuild)
{
    for (unsigned llavor = 1; llavor <= 8; llavor++) {
        SCOPED_TRACE(llavor);
        std::mt19937 gen(llavor);
        const double origen = llavor % 2 ? 0 : 5e5; // far from the origin too
        std::vector<Linia> linies;
        for (int i = 0; i < 6; i++) linies.push_back(LiniaAtzar(gen, origen, 2 + int(gen() % 4)));
        // Adversarial: a line through an existing vertex, one along an existing segment, one ending on one.
        const Linia l0 = linies[0];
        linies.push_back({{l0[0].x - 7, l0[0].y - 3}, l0[0], {l0[0].x + 5, l0[0].y - 11}});
        const PUNT_2D m{(l0[0].x + l0[1].x) / 2, (l0[0].y + l0[1].y) / 2};
        linies.push_back({m, l0[1], {l0[1].x + 9, l0[1].y + 2}});
        linies.push_back({{m.x + 13, m.y - 17}, {(m.x + l0[1].x) / 2, (m.y + l0[1].y) / 2}});
        // A line crossing itself, and one turning straight back along itself.
        linies.push_back({{origen + 10, origen + 10}, {origen + 60, origen + 60}, {origen + 60, origen + 10}, {origen + 10, origen + 60}});
        linies.push_back({{origen + 20, origen + 80.5}, {origen + 50, origen + 80.5}, {origen + 30, origen + 80.5}});
        // A near miss: an end 5e-6 beside the first line, inside the tolerance, which the noding puts on it;
        // GEOS is given the line ending on it.
        const PUNT_2D q{(l0[0].x * 3 + l0[1].x) / 4, (l0[0].y * 3 + l0[1].y) / 4};
        const double dx = l0[1].x - l0[0].x, dy = l0[1].y - l0[0].y, l = std::hypot(dx, dy);
        linies.push_back({{q.x + 20 * dy / l, q.y - 20 * dx / l}, q});
        const std::vector<Linia> tots = NodaGeos(linies);
        linies.back().back() = {q.x + 5e-6 * dy / l, q.y - 5e-6 * dx / l};
        arcs = FesArcs("un" + std::to_string(llavor), {linies[0]});
        const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
        for (size_t i = 1; i < linies.size(); i++) {
            ASSERT_EQ(Afegeix(linies[i], opcions), 0) << Caixes();
            ASSERT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "") << "line " << i;
        }
        EXPECT_EQ(DiferenciaNodes(NodesAfegeix(ArcsAfegeix(arcs)), NodesAfegeix(tots)), "");
        const std::vector<double> a = CaresGeos(ArcsAfegeix(arcs)), b = CaresGeos(tots);
        EXPECT_FALSE(b.empty());
        ASSERT_EQ(a.size(), b.size());
        // Places move by up to the tolerance (1e-5) on faces some 100 units round.
        for (size_t k = 0; k < a.size(); k++) EXPECT_NEAR(a[k], b[k], 1e-3);
    }
}

TEST_F(AfegeixGeos, AFailedWriteAtEachStepLeavesTheLayerAsItWas)
{
    arcs = FesArcs("w", {{{0, 0}, {10, 0}}, {{5, -5}, {5, 5}}});
    const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS | OPCIO0_UNEIX_PSEUDONODES, OPCIO2_SENSE_DIARI, 0};
    giratest::FallaACadaEscriptura(dir, [&] { return Afegeix({{2, -3}, {2, 3}, {8, 3}, {8, -3}}, opcions); }, 1);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
}

TEST_F(AfegeixGeos, UndoingAnAdditionGivesBackTheFiles)
{
    arcs = FesArcs("u", {{{0, 0}, {10, 0}}, {{5, -5}, {5, 5}}});
    const auto abans = Fitxers(dir);
    AdjuntaDiariDesfer(0, ELEMENT_DIARI_ARCS, (arcs + ".arc").c_str(), nullptr, &diari, 1);
    const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS, 0, 0};
    ASSERT_EQ(Afegeix({{2, -3}, {2, 3}, {8, 3}, {8, -3}}, opcions), 0) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    EXPECT_FALSE(Fitxers(dir) == abans);
    ASSERT_EQ(DesfesDarrerPasDesfer(&diari), 0) << Caixes();
    EXPECT_TRUE(Fitxers(dir) == abans);
}

TEST_F(AfegeixGeos, AMissingLayerFailsWithAMessage)
{
    arcs = dir + "/no_hi_es";
    const uint8_t sense_diari[3] = {0, OPCIO2_SENSE_DIARI, 0};
    tvtest::ResetUser();
    EXPECT_EQ(Afegeix({{0, 0}, {1, 1}}, sense_diari), 1);
    EXPECT_NE(Caixes(), "");
}

TEST_F(AfegeixGeos, RecordImagesGiveTheNewArcItsRecordsAndANewDigitWidensTheField)
{
    arcs = FesArcs("r", {{{0, 0}, {10, 0}}, {{0, 5}, {10, 5}}});
    tvtest::validador::Taula t;
    std::string err;
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(arcs + "A.dbf", &t, &err)) << err;
    const uint32_t ample = t.camps.at("ID_GRAFIC").second;
    // Three images (heap blocks, as the caller keeps them) of the first record: three records of the new
    // arc, numbered 2, in their order.
    std::vector<char *> p;
    for (int i = 0; i < 3; i++) {
        p.push_back(static_cast<char *>(malloc(t.registre)));
        memcpy(p.back(), t.b.data() + t.capcalera, t.registre);
    }
    Linia l{{0, 20}, {10, 20}};
    const uint8_t sense_diari[3] = {0, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(AfegeixArc(nullptr, (arcs + ".arc").c_str(), l.data(), 2, nullptr, 0, nullptr, nullptr, 3, p.data(), nullptr, nullptr,
                         nullptr, nullptr, nullptr, sense_diari),
              0)
        << Caixes();
    for (char *x : p) free(x);
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(arcs + "A.dbf", &t, &err)) << err;
    ASSERT_EQ(t.n, 5u);
    for (uint32_t r = 2; r < 5; r++) {
        long long id = -1, ini = -1;
        EXPECT_TRUE(t.Valor(r, "ID_GRAFIC", &id));
        EXPECT_EQ(id, 2);
        if (t.Valor(r, "NODE_INI", &ini)) {
            EXPECT_EQ(ini, 4);
        }
    }
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    // Arcs up to number 10 and beyond the field's width: it is widened, and the flag says so.
    uint32_t eixamplat = 0;
    for (int i = 3; i <= 11; i++) {
        Linia m{{0, 20.0 + i}, {10, 20.0 + i}};
        CAMPS_EIXAMPLATS c{};
        ASSERT_EQ(AfegeixArcFitxers(nullptr, (arcs + ".arc").c_str(), m.data(), 2, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, sense_diari, 0, nullptr, &c, 0),
                  0)
            << Caixes();
        if (c.IdGrafic) eixamplat = uint32_t(i);
        EXPECT_EQ(HiHaCampsEixamplats(&c), c.IdGrafic || c.NodeIni || c.NodeFi || c.NVertexsArc);
    }
    ASSERT_TRUE(tvtest::validador::LlegeixTaula(arcs + "A.dbf", &t, &err)) << err;
    ASSERT_EQ(ample, 1u); // the job writes the field as wide as its largest number
    EXPECT_EQ(eixamplat, 10u);
    EXPECT_EQ(t.camps.at("ID_GRAFIC").second, 2u);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
}

TEST_F(AfegeixGeos, ALineOverAnExistingArcMakesNoArc)
{
    arcs = FesArcs("c", {{{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {20, 10}}});
    const auto abans = std::make_pair(U32(tvtest::ReadFile(arcs + ".arc"), 40), U32(tvtest::ReadFile(arcs + ".nod"), 40));
    const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(Afegeix({{0, 0}, {10, 0}, {10, 10}, {20, 10}}, opcions), 0) << Caixes();
    EXPECT_EQ(std::make_pair(U32(tvtest::ReadFile(arcs + ".arc"), 40), U32(tvtest::ReadFile(arcs + ".nod"), 40)), abans);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    // Along part of an arc and off it: the arc split where the line leaves it.
    ASSERT_EQ(Afegeix({{2, 0}, {8, 0}, {8, -5}}, opcions), 0) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    EXPECT_EQ(DiferenciaNodes(NodesAfegeix(ArcsAfegeix(arcs)),
                              NodesAfegeix(NodaGeos({{{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {20, 10}}, {{2, 0}, {8, 0}, {8, -5}}}))),
              "");
}

// Splitting an arc where a point lies on it: at an inner vertex, inside a segment (within the tolerance),
// and nothing at an end or off the arc.
TEST_F(AfegeixGeos, AnArcIsSplitWhereAPointLiesOnIt)
{
    arcs = FesArcs("s", {{{0, 0}, {10, 0}, {10, 10}}});
    ESTRUCTURA_TOPOLOGICA e{};
    ASSERT_EQ(ObreILlegeixEstructuraTopologica(nullptr, nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0) << Caixes();
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, nullptr, (arcs + ".arc").c_str(), nullptr);
    uint32_t node = 99;
    const PUNT_2D extrem{10, 10}, fora{5, 3}, vertex{10, 0}, dins{5, 0.000004};
    EXPECT_EQ(TallaArcEnPunt(&c, 0, &extrem, nullptr, nullptr, nullptr, &e, &node), 2);
    EXPECT_EQ(TallaArcEnPunt(&c, 0, &fora, nullptr, nullptr, nullptr, &e, &node), 2);
    EXPECT_EQ(node, 99u);
    ASSERT_EQ(TallaArcEnPunt(&c, 0, &vertex, nullptr, nullptr, nullptr, &e, &node), 0) << Caixes();
    EXPECT_EQ(node, 2u);
    ASSERT_EQ(TallaArcEnPunt(&c, 0, &dins, nullptr, nullptr, nullptr, &e, &node), 0) << Caixes();
    EXPECT_EQ(node, 3u);
    EXPECT_EQ(e.NArcs, 3u);
    AlliberaEstructuraTopologica(&e);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    // The cut inside the segment lies on it.
    bool sobre = false;
    for (const Linia &l : ArcsAfegeix(arcs))
        for (const PUNT_2D &q : l) sobre = sobre || (q.x == 5 && q.y == 0);
    EXPECT_TRUE(sobre);
}

// In a layer in degrees the node tolerance is the degrees' one: an end 1e-6 degrees (some 0.1 m) beside an
// arc is not put on it, as it is in a layer in metres.
TEST_F(AfegeixGeos, TheToleranceFollowsTheLayersUnits)
{
    EscriuVec(dir + "/g", ciclartest::TextVec({{{1, 41}, {1.001, 41}}}), "line", "unknown", "lat/long-WGS84", "\xB0");
    const std::string graus = dir + "/g_arcs";
    ASSERT_EQ(tessimtest::FeinaDirecta({dir + "/g.vec"}, graus, 1e-9f), 0) << Caixes();
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, nullptr, (graus + ".arc").c_str(), nullptr);
    ASSERT_EQ(ToleranciaNodeGiraArc(&c), TOLERANCIA_NODE_GRAUS_GIRAARC) << tvtest::ReadFile(graus + "A.rel");
    arcs = graus;
    const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(Afegeix({{1.0005, 40.999}, {1.0005, 41 - 1e-6}}, opcions), 0) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    EXPECT_EQ(ArcsAfegeix(arcs).size(), 2u); // not split
}

// In a polygon layer the line's crossings split the polygons' boundary arcs, which keep their polygons; the
// new arcs bound none yet.
TEST_F(AfegeixGeos, ALineThroughAPolygonLayerKeepsItsPolygons)
{
    std::string pol;
    FesCapa("p", giratest::Xarxa(33, 2), &arcs, &pol);
    const double area = tvtest::ValidaTopologia(arcs, pol).area;
    const uint32_t n = U32(tvtest::ReadFile(arcs + ".arc"), 40);
    const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
    Linia l{{3, 3}, {14, 6}, {16, 17}};
    ASSERT_EQ(AfegeixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), l.data(), 3, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, opcions),
              0)
        << Caixes();
    const tvtest::ResultatValidacio r = tvtest::ValidaTopologia(arcs, pol);
    EXPECT_EQ(r.errors, "");
    EXPECT_NEAR(r.area, area, 1e-9);
    EXPECT_GT(U32(tvtest::ReadFile(arcs + ".arc"), 40), n + 2);
}

// A stretch of the line (vertices 1 to 2 of four) is added in three parts whose ends become nodes, with or
// without noding; a stretch outside the line or out of order is refused and changes nothing.
TEST_F(AfegeixGeos, AStretchIsAddedInPartsWithNodesAtItsEnds)
{
    for (const uint8_t nodat : {uint8_t(0), uint8_t(OPCIO0_INTERSECCIONS)}) {
        SCOPED_TRACE(int(nodat));
        arcs = FesArcs(nodat ? "tn" : "tp", {{{0, 50}, {10, 50}}});
        ESTRUCTURA_TOPOLOGICA e{};
        ASSERT_EQ(ObreILlegeixEstructuraTopologica(nullptr, nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0) << Caixes();
        CONJUNT_FITXERS_VECTOR c;
        InicialitzaConjuntFitxersVector(&c, nullptr, (arcs + ".arc").c_str(), nullptr);
        const uint8_t opcions[3] = {nodat, OPCIO2_SENSE_DIARI, 0};
        PUNT_2D l[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
        const auto abans = Fitxers(dir);
        for (const std::pair<int32_t, int32_t> &dolent : {std::pair<int32_t, int32_t>{2, 1}, {0, 4}, {-2, 1}}) {
            tvtest::ResetUser();
            EXPECT_EQ(AfegeixArcConjunt(&c, l, 4, dolent.first, dolent.second, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, &e, opcions, 0, nullptr, nullptr, 0),
                      1);
            EXPECT_NE(Caixes(), "");
        }
        EXPECT_TRUE(Fitxers(dir) == abans);
        ASSERT_EQ(AfegeixArcConjunt(&c, l, 4, 1, 2, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &e,
                                    opcions, 0, nullptr, nullptr, 0),
                  0)
            << Caixes();
        EXPECT_EQ(e.NArcs, 4u);
        EXPECT_EQ(e.NNodes, 6u);
        AlliberaEstructuraTopologica(&e);
        EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
        std::vector<std::pair<double, double>> trams;
        for (const Linia &x : ArcsAfegeix(arcs))
            if (x.front().y == 0) trams.push_back(std::minmax(x.front().x, x.back().x));
        std::sort(trams.begin(), trams.end());
        EXPECT_EQ(trams, (std::vector<std::pair<double, double>>{{0, 10}, {10, 20}, {20, 30}}));
    }
}
