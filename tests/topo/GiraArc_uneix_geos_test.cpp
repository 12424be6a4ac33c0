// Joining arcs through pseudo-nodes on generated polygon layers: a split followed by the join of its two
// parts gives back the layer (the same geometry, lists and records), every join leaves the validator and
// GEOS content, the walk's results, a failed write at each step leaving the layer as it was, and undo.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "validador_topologia.h"

namespace {

using giratest::Fitxers;
using tvtest::validador::U32;

int comptador_uneix = 0, fallida_uneix = 0;
bool FallaEscripturaUneix()
{
    return ++comptador_uneix != fallida_uneix;
}

class UneixGeos : public giratest::CarpetaGira {
  protected:
    UneixGeos() : CarpetaGira("uneix_geos") {}
    void TearDown() override
    {
        GanxoEscripturaGiraArc = nullptr;
        AlliberaDiariDesfer(&diari);
        CarpetaGira::TearDown();
    }
    int Parteix(uint32_t a, uint32_t v)
    {
        return ParteixArc((pol + ".pol").c_str(), (arcs + ".arc").c_str(), a, v, nullptr, nullptr, nullptr, 0, nullptr, -1, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    int Uneix(uint32_t a, uint32_t b, const uint8_t *opcions = nullptr, ESTRUCTURA_TOPOLOGICA *e = nullptr)
    {
        return UneixArcs((pol + ".pol").c_str(), (arcs + ".arc").c_str(), a, b, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, e, opcions);
    }
    uint32_t NArcs() { return U32(tvtest::ReadFile(arcs + ".arc"), 40); }
    uint32_t Vertexs(uint32_t a) { return U32(tvtest::ReadFile(arcs + ".arc"), 48 + 56ull * a + 32); }
    // The arc file without its records' lengths: the vertices and every other field.
    std::string SenseLongituds()
    {
        std::string b = tvtest::ReadFile(arcs + ".arc");
        const uint32_t n = U32(b, 40);
        for (uint32_t i = 0; i < n; i++) memset(&b[48 + 56ull * i + 48], 0, 8);
        return b;
    }
    std::string arcs, pol;
    DIARI_DESFER diari{};
};

} // namespace

// Split then join: the same vertices, nodes, lists and node and polygon records.
TEST_F(UneixGeos, SplitThenJoinGivesBackTheLayer)
{
    for (unsigned llavor = 51; llavor <= 53; llavor++) {
        SCOPED_TRACE(llavor);
        FesCapa("s" + std::to_string(llavor), giratest::Xarxa(llavor, 3), &arcs, &pol);
        const auto abans = Fitxers(dir);
        const std::string arc_abans = SenseLongituds();
        std::mt19937 gen(llavor);
        const uint32_t n = NArcs();
        for (int k = 0; k < 3; k++) {
            const uint32_t a = gen() % n, nv = Vertexs(a);
            if (nv < 3) continue;
            ASSERT_EQ(Parteix(a, 1 + gen() % (nv - 2)), 0) << Caixes();
            ASSERT_EQ(Uneix(a, n), 0) << Caixes();
            const tvtest::ResultatValidacio r = tvtest::ValidaTopologia(arcs, pol);
            EXPECT_EQ(r.errors, "");
            const auto ara = Fitxers(dir);
            for (const auto &[nom, bytes] : abans) {
                if (nom.size() > 4 && (nom.substr(nom.size() - 4) == ".arc" || nom.substr(nom.size() - 5) == "A.dbf")) continue;
                EXPECT_TRUE(ara.at(nom) == bytes) << nom << " after arc " << a;
            }
            EXPECT_TRUE(SenseLongituds() == arc_abans) << "arc " << a;
        }
    }
}

TEST_F(UneixGeos, TheWalksResults)
{
    FesCapa("w", giratest::Xarxa(54, 2), &arcs, &pol);
    const std::string ba = tvtest::ReadFile(arcs + ".arc");
    const uint32_t n = U32(ba, 40);
    uint32_t tancat = n;
    for (uint32_t a = 0; a < n; a++)
        if (U32(ba, 48 + 56ull * a + 40) == U32(ba, 48 + 56ull * a + 44)) tancat = a;
    ASSERT_LT(tancat, n);
    const auto abans = Fitxers(dir);
    EXPECT_EQ(Uneix(tancat, 0), UNIO_ARCS_BUCLE);
    EXPECT_NE(Uneix(1, 1), 0);
    EXPECT_EQ(Uneix(n, 0), int(UNIO_ARCS_ERROR));
    EXPECT_TRUE(Fitxers(dir) == abans);
    // The closed arc split in two: its parts join again, also asked backward; check-only changes nothing.
    ASSERT_EQ(Parteix(tancat, 2), 0) << Caixes();
    const auto partit = Fitxers(dir);
    const uint8_t comprova[3] = {0, OPCIO1_NOMES_COMPROVA, 0};
    EXPECT_EQ(Uneix(tancat, n, comprova), 0);
    EXPECT_TRUE(Fitxers(dir) == partit);
    ASSERT_EQ(Uneix(n, tancat), 0) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    EXPECT_EQ(NArcs(), n);
}

// A chain of three arcs made by two splits, joined from its last arc backwards: the kept arc's number falls
// below the removed ones', the node and polygon records follow, the area stays.
TEST_F(UneixGeos, AChainJoinedBackwardKeepsTheLayerSound)
{
    FesCapa("c", giratest::Xarxa(55, 3), &arcs, &pol);
    const double area = tvtest::ValidaTopologia(arcs, pol).area;
    const uint32_t n = NArcs();
    uint32_t a = 0;
    while (a < n && Vertexs(a) < 5) a++;
    ASSERT_LT(a, n);
    ASSERT_EQ(Parteix(a, 3), 0) << Caixes();
    ASSERT_EQ(Parteix(a, 1), 0) << Caixes();
    ESTRUCTURA_TOPOLOGICA e{};
    ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
    // The chain runs a -> n + 1 -> n (and on through whatever pseudo-nodes follow); joined from n towards a,
    // at least the two parts go.
    ASSERT_EQ(Uneix(n, a, nullptr, &e), 0) << Caixes();
    const tvtest::ResultatValidacio r = tvtest::ValidaTopologia(arcs, pol);
    EXPECT_EQ(r.errors, "");
    EXPECT_NEAR(r.area, area, 1e-9);
    EXPECT_LE(NArcs(), n);
    ESTRUCTURA_TOPOLOGICA f{};
    ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &f), 0);
    ASSERT_EQ(f.NArcs, e.NArcs);
    ASSERT_EQ(f.NNodes, e.NNodes);
    EXPECT_EQ(memcmp(f.Nodes, e.Nodes, sizeof(REGISTRE_NODE) * f.NNodes), 0);
    EXPECT_EQ(memcmp(f.Poligons, e.Poligons, sizeof(REGISTRE_POLIGON) * f.NPoligons), 0);
    AlliberaEstructuraTopologica(&f);
    AlliberaEstructuraTopologica(&e);
}

TEST_F(UneixGeos, AFailedWriteAtEachStepLeavesTheLayerAsItWas)
{
    FesCapa("f", giratest::Xarxa(56, 2), &arcs, &pol);
    const uint32_t n = NArcs();
    ASSERT_EQ(Parteix(1, 1), 0) << Caixes();
    const auto abans = Fitxers(dir);
    GanxoEscripturaGiraArc = FallaEscripturaUneix;
    bool fet = false;
    for (int k = 1; k < 60 && !fet; k++) {
        SCOPED_TRACE(k);
        comptador_uneix = 0;
        fallida_uneix = k;
        tvtest::ResetUser();
        const int r = Uneix(1, n);
        if (comptador_uneix < k) {
            EXPECT_EQ(r, 0) << Caixes();
            fet = true;
            break;
        }
        EXPECT_EQ(r, int(UNIO_ARCS_ERROR));
        EXPECT_TRUE(Fitxers(dir) == abans);
    }
    EXPECT_TRUE(fet);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
}

TEST_F(UneixGeos, UndoingAJoinGivesBackTheFiles)
{
    FesCapa("u", giratest::Xarxa(57, 2), &arcs, &pol);
    const uint32_t n = NArcs();
    ASSERT_EQ(Parteix(2, 1), 0) << Caixes();
    const auto abans = Fitxers(dir);
    AdjuntaDiariDesfer(0, ELEMENT_DIARI_ARCS, (arcs + ".arc").c_str(), nullptr, &diari, 1);
    const uint8_t opcions[3] = {0, 0, 0};
    // A walk that joins nothing leaves a discarded step, which the join's step replaces.
    EXPECT_NE(Uneix(1, 1, opcions), 0);
    ASSERT_EQ(Uneix(2, n, opcions), 0) << Caixes();
    EXPECT_EQ(diari.NPassos, 1u);
    ASSERT_EQ(DesfesDarrerPasDesfer(&diari), 0) << Caixes();
    EXPECT_TRUE(Fitxers(dir) == abans);
}
