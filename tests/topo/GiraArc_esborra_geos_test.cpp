// Deleting arcs: the numbering of what stays, the only arc of a layer, a closed arc with its node, the
// refusal of an arc that bounds a polygon, deleting what was added giving back the layer's topology, a
// failed write leaving the layer as it was, and the journal's undo giving the files back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "general/memoria.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "validador_topologia.h"

namespace {

using giratest::Fitxers;
using tvtest::validador::F64;
using tvtest::validador::U32;
using Linia = std::vector<PUNT_2D>;

// The arcs as vertex lists, each walked from its smaller end, sorted, without the vertices that lie straight
// between their neighbours (a node joined away stays as one): the layer's geometry whatever the numbering.
std::vector<std::vector<std::pair<double, double>>> GeometriaEsborra(const std::string &base)
{
    const std::string b = tvtest::ReadFile(base + ".arc");
    std::vector<std::vector<std::pair<double, double>>> r;
    for (uint32_t i = 0; i < U32(b, 40); i++) {
        const uint32_t nv = U32(b, 48 + 56ull * i + 32), off = U32(b, 48 + 56ull * i + 36);
        std::vector<std::pair<double, double>> l;
        for (uint32_t k = 0; k < nv; k++) {
            const std::pair<double, double> p{F64(b, off + 16ull * k), F64(b, off + 16ull * k + 8)};
            if (l.size() >= 2) {
                const auto &a = l[l.size() - 2], &m = l.back();
                if ((m.first - a.first) * (p.second - a.second) == (m.second - a.second) * (p.first - a.first)) l.pop_back();
            }
            l.push_back(p);
        }
        if (l.back() < l.front()) std::reverse(l.begin(), l.end());
        r.push_back(l);
    }
    std::sort(r.begin(), r.end());
    return r;
}

class EsborraGeos : public giratest::CarpetaGira {
  protected:
    EsborraGeos() : CarpetaGira("esborra_geos") {}
    void TearDown() override
    {
        GanxoEscripturaGiraArc = nullptr;
        AlliberaDiariDesfer(&diari);
        CarpetaGira::TearDown();
    }
    int Esborra(uint32_t a, const uint8_t *opcions)
    {
        return EsborraArc(pol.empty() ? nullptr : (pol + ".pol").c_str(), (arcs + ".arc").c_str(), a, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, opcions);
    }
    int Afegeix(Linia l, const uint8_t *opcions)
    {
        return AfegeixArc(pol.empty() ? nullptr : (pol + ".pol").c_str(), (arcs + ".arc").c_str(), l.data(), uint32_t(l.size()),
                          nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, opcions);
    }
    std::string arcs, pol;
    DIARI_DESFER diari{};
};

const uint8_t kSenseDiari[3] = {0, OPCIO2_SENSE_DIARI, 0};

} // namespace

TEST_F(EsborraGeos, DeletingTheOnlyArcLeavesHeadersAndEmptyTables)
{
    arcs = FesArcs("u", {{{0, 0}, {10, 0}}});
    ASSERT_EQ(Esborra(0, kSenseDiari), ESBORRA_ARC_FET) << Caixes();
    EXPECT_EQ(tvtest::ReadFile(arcs + ".arc").size(), 48u);
    EXPECT_EQ(tvtest::ReadFile(arcs + ".nod").size(), 48u);
    EXPECT_EQ(U32(tvtest::ReadFile(arcs + "A.dbf"), 4), 0u);
    EXPECT_EQ(U32(tvtest::ReadFile(arcs + "N.dbf"), 4), 0u);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
}

TEST_F(EsborraGeos, DeletingRenumbersArcsNodesAndTables)
{
    arcs = FesArcs("r", {{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}, {{10, 0}, {10, 10}}, {{30, 30}, {40, 40}}});
    const auto antiga = GeometriaEsborra(arcs);
    // The arc from (10,0) to (10,10): its free end's node goes; (10,0) keeps two arcs.
    const std::string b = tvtest::ReadFile(arcs + ".arc");
    uint32_t a = 0;
    while (a < 4 && !(F64(b, U32(b, 48 + 56ull * a + 36) + 8) == 0 && F64(b, U32(b, 48 + 56ull * a + 36)) == 10 &&
                      U32(b, 48 + 56ull * a + 32) == 2 && F64(b, U32(b, 48 + 56ull * a + 36) + 24) == 10))
        a++;
    ASSERT_LT(a, 4u);
    ASSERT_EQ(Esborra(a, kSenseDiari), ESBORRA_ARC_FET) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    EXPECT_EQ(U32(tvtest::ReadFile(arcs + ".arc"), 40), 3u);
    EXPECT_EQ(U32(tvtest::ReadFile(arcs + ".nod"), 40), 5u);
    EXPECT_EQ(GeometriaEsborra(arcs).size(), antiga.size() - 1);
    // With the join option the two arcs left at (10,0) become one.
    arcs = FesArcs("j", {{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}, {{10, 0}, {10, 10}}});
    const uint8_t uneix[3] = {OPCIO0_UNEIX_PSEUDONODES, OPCIO2_SENSE_DIARI, 0};
    const std::string bj = tvtest::ReadFile(arcs + ".arc");
    for (a = 0; a < 3; a++)
        if (F64(bj, U32(bj, 48 + 56ull * a + 36)) == 10 && F64(bj, U32(bj, 48 + 56ull * a + 36) + 16) == 10) break;
    ASSERT_LT(a, 3u);
    ASSERT_EQ(Esborra(a, uneix), ESBORRA_ARC_FET) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    EXPECT_EQ(U32(tvtest::ReadFile(arcs + ".arc"), 40), 1u);
    EXPECT_EQ(U32(tvtest::ReadFile(arcs + ".nod"), 40), 2u);
}

TEST_F(EsborraGeos, AClosedArcTakesItsNodeAlong)
{
    arcs = FesArcs("t", {{{0, 0}, {10, 0}}, ciclartest::Quadrat(20, 20, 5)});
    ASSERT_EQ(U32(tvtest::ReadFile(arcs + ".nod"), 40), 3u);
    const std::string b = tvtest::ReadFile(arcs + ".arc");
    const uint32_t a = U32(b, 48 + 32) == 5 ? 0 : 1;
    ASSERT_EQ(Esborra(a, kSenseDiari), ESBORRA_ARC_FET) << Caixes();
    EXPECT_EQ(U32(tvtest::ReadFile(arcs + ".nod"), 40), 2u);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
}

TEST_F(EsborraGeos, AnArcThatBoundsAPolygonIsRefusedAndADanglingOneDeleted)
{
    FesCapa("p", giratest::Xarxa(31, 2), &arcs, &pol);
    const double area = tvtest::ValidaTopologia(arcs, pol).area;
    const auto abans = Fitxers(dir);
    tvtest::ResetUser();
    EXPECT_EQ(Esborra(0, kSenseDiari), ESBORRA_ARC_REFUSAT);
    EXPECT_NE(Caixes(), "");
    EXPECT_TRUE(Fitxers(dir) == abans);
    // A dangling arc added into a cell, deleted again.
    const auto geometria = GeometriaEsborra(arcs);
    ASSERT_EQ(Afegeix({{0, 0}, {3, 3}}, kSenseDiari), 0) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    const uint32_t n = U32(tvtest::ReadFile(arcs + ".arc"), 40);
    ASSERT_EQ(Esborra(n - 1, kSenseDiari), ESBORRA_ARC_FET) << Caixes();
    const tvtest::ResultatValidacio r = tvtest::ValidaTopologia(arcs, pol);
    EXPECT_EQ(r.errors, "");
    EXPECT_NEAR(r.area, area, 1e-9);
    EXPECT_EQ(GeometriaEsborra(arcs), geometria);
}

// Lines added with noding and their arcs deleted again, joining through the nodes left with two arcs,
// give back the layer's arcs.
TEST_F(EsborraGeos, DeletingWhatWasAddedGivesBackTheLayer)
{
    arcs = FesArcs("a", {{{0, 0}, {10, 0}, {10, 10}}, {{20, 0}, {30, 5}}});
    const auto geometria = GeometriaEsborra(arcs);
    const uint8_t afegeix[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(Afegeix({{5, -5}, {5, 5}}, afegeix), 0) << Caixes();
    ASSERT_EQ(Afegeix({{25, -5}, {25, 8}}, afegeix), 0) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    // Every arc with an end at x = 5 or x = 25 on the added lines goes.
    const uint8_t uneix[3] = {OPCIO0_UNEIX_PSEUDONODES, OPCIO2_SENSE_DIARI, 0};
    for (bool fet = false; !fet;) {
        fet = true;
        const std::string b = tvtest::ReadFile(arcs + ".arc");
        for (uint32_t a = 0; a < U32(b, 40); a++) {
            const uint32_t off = U32(b, 48 + 56ull * a + 36), nv = U32(b, 48 + 56ull * a + 32);
            const double x0 = F64(b, off), x1 = F64(b, off + 16ull * (nv - 1));
            if (x0 == x1 && (x0 == 5 || x0 == 25)) {
                ASSERT_EQ(Esborra(a, uneix), ESBORRA_ARC_FET) << Caixes();
                ASSERT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
                fet = false;
                break;
            }
        }
    }
    EXPECT_EQ(GeometriaEsborra(arcs), geometria);
}

TEST_F(EsborraGeos, AFailedWriteAtEachStepLeavesTheLayerAsItWas)
{
    FesCapa("w", giratest::Xarxa(32, 2), &arcs, &pol);
    ASSERT_EQ(Afegeix({{0, 0}, {3, 3}}, kSenseDiari), 0) << Caixes();
    const uint32_t n = U32(tvtest::ReadFile(arcs + ".arc"), 40);
    giratest::FallaACadaEscriptura(dir, [&] { return Esborra(n - 1, kSenseDiari); }, ESBORRA_ARC_ERROR, 100);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
}

TEST_F(EsborraGeos, UndoingADeletionGivesBackTheFiles)
{
    arcs = FesArcs("d", {{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}, {{10, 0}, {10, 10}}});
    const auto abans = Fitxers(dir);
    AdjuntaDiariDesfer(0, ELEMENT_DIARI_ARCS, (arcs + ".arc").c_str(), nullptr, &diari, 1);
    const uint8_t opcions[3] = {OPCIO0_UNEIX_PSEUDONODES, 0, 0};
    ASSERT_EQ(Esborra(2, opcions), ESBORRA_ARC_FET) << Caixes();
    EXPECT_FALSE(Fitxers(dir) == abans);
    ASSERT_EQ(DesfesDarrerPasDesfer(&diari), 0) << Caixes();
    EXPECT_TRUE(Fitxers(dir) == abans);
}

TEST_F(EsborraGeos, AnArcBeyondTheCountFailsWithAMessage)
{
    arcs = FesArcs("f", {{{0, 0}, {10, 0}}});
    const auto abans = Fitxers(dir);
    tvtest::ResetUser();
    EXPECT_EQ(Esborra(7, kSenseDiari), ESBORRA_ARC_ERROR);
    EXPECT_NE(Caixes(), "");
    EXPECT_TRUE(Fitxers(dir) == abans);
}

// Deleted, but the caller's copies could not be refreshed: a result of its own, the layer changed and the
// copies as they were.
TEST_F(EsborraGeos, CopiesThatCannotBeRefreshedGiveDeletedWithStaleCopies)
{
    arcs = FesArcs("c", {{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}, {{30, 30}, {40, 40}}});
    ESTRUCTURA_TOPOLOGICA e{};
    ASSERT_EQ(ObreILlegeixEstructuraTopologica(nullptr, nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0) << Caixes();
    COPIA_REGISTRE_ARC *copies = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(ActualitzaCopiesArcsIPoligons(&copies, &n, nullptr, nullptr, &e), 0) << Caixes();
    ASSERT_EQ(n, 3u);
    GanxoCopiesGiraArc = [] { return false; };
    tvtest::ResetUser();
    const int r = EsborraArc(nullptr, (arcs + ".arc").c_str(), 2, nullptr, nullptr, nullptr, &copies, &n, nullptr, &e, kSenseDiari);
    GanxoCopiesGiraArc = nullptr;
    EXPECT_EQ(r, ESBORRA_ARC_COPIES_VELLES);
    EXPECT_NE(Caixes(), "");
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(e.NArcs, 2u);
    EXPECT_EQ(U32(tvtest::ReadFile(arcs + ".arc"), 40), 2u);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    // Refreshed once memory is there again.
    EXPECT_EQ(ActualitzaCopiesArcsIPoligons(&copies, &n, nullptr, nullptr, &e), 0) << Caixes();
    EXPECT_EQ(n, 2u);
    AlliberaMemoriaGlobal(copies);
    AlliberaEstructuraTopologica(&e);
}

// The steps of a deletion run one by one on a set give the layer the whole deletion gives.
TEST_F(EsborraGeos, TheDeletionStepsOneByOneGiveTheWholeDeletion)
{
    const std::vector<Linia> linies = {{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}, {{10, 0}, {10, 10}}, {{30, 30}, {40, 40}}};
    const std::string sencera = FesArcs("s", linies);
    arcs = FesArcs("p", linies);
    ESTRUCTURA_TOPOLOGICA e{};
    ASSERT_EQ(ObreILlegeixEstructuraTopologica(nullptr, nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0) << Caixes();
    // The lone arc from (30,30) to (40,40): both its nodes go.
    uint32_t a = 0;
    while (a < e.NArcs && (e.Nodes[e.Arcs[a].NODE_INI].TIPUS_NODE != NODE_FINAL || e.Nodes[e.Arcs[a].NODE_FI].TIPUS_NODE != NODE_FINAL))
        a++;
    ASSERT_LT(a, e.NArcs);
    uint32_t i = e.Arcs[a].NODE_INI, f = e.Arcs[a].NODE_FI;
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, nullptr, (arcs + ".arc").c_str(), nullptr);
    // An arc that is not in a node's list is a wrong file.
    tvtest::ResetUser();
    const uint32_t altre = e.Arcs[(a + 1) % e.NArcs].NODE_INI;
    EXPECT_EQ(TreuArcDeNode(&c, altre == i || altre == f ? e.Arcs[(a + 2) % e.NArcs].NODE_INI : altre, a, &e), 1);
    EXPECT_NE(Caixes(), "");
    ASSERT_EQ(EsborraNode(&c, i, &e), 0) << Caixes();
    ASSERT_EQ(RenumeraNodesArcs(&c, i, nullptr, &e), 0) << Caixes();
    if (f > i) f--;
    ASSERT_EQ(EsborraNode(&c, f, &e), 0) << Caixes();
    ASSERT_EQ(RenumeraNodesArcs(&c, f, nullptr, &e), 0) << Caixes();
    ASSERT_EQ(RenumeraArcsNodes(&c, a, &e), 0) << Caixes();
    ASSERT_EQ(EsborraRegistreArc(&c, a, nullptr, &e), 0) << Caixes();
    tvtest::ResetUser();
    EXPECT_EQ(EsborraRegistreArc(&c, e.NArcs, nullptr, &e), 1);
    EXPECT_NE(Caixes(), "");
    EXPECT_EQ(e.NArcs, 3u);
    EXPECT_EQ(e.NNodes, 4u);
    AlliberaEstructuraTopologica(&e);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    const std::string antic = arcs;
    arcs = sencera;
    ASSERT_EQ(Esborra(a, kSenseDiari), ESBORRA_ARC_FET) << Caixes();
    for (const char *x : {".arc", ".nod"}) EXPECT_EQ(tvtest::ReadFile(antic + x), tvtest::ReadFile(sencera + x)) << x;
    EXPECT_EQ(GeometriaEsborra(antic), GeometriaEsborra(sencera));
}
