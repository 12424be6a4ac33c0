// Polygon building on small arc-node sets: the layout of the side table and of the polygon file's lists, the
// order of the arc ends round a node, the side that faces up, and the failures that must be reported as
// such (an empty set, a vertex block that cannot be held, a dangling arc when dangles are errors, a
// documentation file that cannot be written).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_ciclar.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "vector/LibTop.h"

namespace {

using ciclartest::Linia;

class Ciclar : public ciclartest::CarpetaCiclar {
  protected:
    Ciclar() : CarpetaCiclar("ciclar") {}
    bool Existeix(const std::string &f) { return std::filesystem::exists(f); }
    // A context started over an arc-node set (the caller releases it with Tanca).
    bool Inicia(CONTEXT_CICLAR &c, const std::string &arcs)
    {
        c = CONTEXT_CICLAR{};
        c.ModeCiclat = MODE_CICLAT_NOU;
        c.NomArcs = strdup(arcs.c_str());
        c.TractamentPenjants = 2;
        c.FitxerArcs = fopen((arcs + ".arc").c_str(), "rb");
        c.FitxerNodes = fopen((arcs + ".nod").c_str(), "rb");
        CAPCALERA_VECTOR ca, cn;
        if (!c.FitxerArcs || !c.FitxerNodes || LlegeixCapcaleraVector(c.FitxerArcs, ".arc", &ca) ||
            LlegeixCapcaleraVector(c.FitxerNodes, ".nod", &cn))
            return false;
        c.NArcs = ca.nElements;
        c.NNodes = cn.nElements;
        c.Arcs = LlegeixArcsVector(c.FitxerArcs, c.NArcs, nullptr, false);
        c.Nodes = LlegeixNodesVector(c.FitxerNodes, c.NNodes, nullptr, false);
        return c.Arcs && c.Nodes && IniciaCiclar(&c) == 0;
    }
    void Tanca(CONTEXT_CICLAR &c)
    {
        AlliberaCiclar(&c);
        fclose(c.FitxerArcs);
        fclose(c.FitxerNodes);
        free(c.Arcs);
        free(c.Nodes);
        free(c.Poligons);
        free(c.NomArcs);
    }
};

uint64_t &MidaQueFalla()
{
    static uint64_t m = 0;
    return m;
}
bool FallaUnaMida(size_t mida)
{
    if (mida != MidaQueFalla()) return true;
    MidaQueFalla() = 0;
    return false;
}

} // namespace

TEST_F(Ciclar, SideEntriesAreNineBytesAndFileListsFiveBytePadded)
{
    // The context's side table holds 9-byte packed entries; the polygon file holds 5-byte list entries, each
    // list starting on a multiple of 8. One counterclockwise loop: polygon 0 has it as a hole walked forwards
    // (0x02), polygon 1 as its outer ring walked backwards (0x01 | 0x02 | 0x04); the arc's sides are 1, 0.
    EXPECT_EQ(sizeof(ENTRADA_ARC_CICLAR), 9u);
    const std::string arcs = EscriuArcs("llac", {ciclartest::Quadrat(0, 0, 10)});
    const std::string pol = dir + "/bucle";
    ASSERT_EQ(ConstrueixPoligonsDesDArcs(pol.c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
    const std::string b = tvtest::ReadFile(pol + ".pol");
    ASSERT_EQ(b.size(), 200u); // 48 + 8 + 2 x 64 + 8 + 8
    const int32_t costats[2] = {1, 0};
    EXPECT_EQ(memcmp(b.data() + 48, costats, 8), 0);
    const uint8_t llista0[8] = {0x02, 0, 0, 0, 0, 0, 0, 0}, llista1[8] = {0x07, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(b.data() + 184, llista0, 8), 0);
    EXPECT_EQ(memcmp(b.data() + 192, llista1, 8), 0);
    uint32_t offsets[2];
    memcpy(&offsets[0], b.data() + 56 + 44, 4);
    memcpy(&offsets[1], b.data() + 56 + 64 + 44, 4);
    EXPECT_EQ(offsets[0], 184u);
    EXPECT_EQ(offsets[1], 192u);
}

TEST_F(Ciclar, EmptyArcSetHasNothingToDo)
{
    const std::string base = dir + "/buit";
    for (const char *ext : {"ARC", "NOD"}) {
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        memcpy(cap.tipus, ext, 4);
        cap.VersioMajor = 1;
        cap.VersioMinor = 1;
        FILE *f = fopen((base + (ext[0] == 'A' ? ".arc" : ".nod")).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(EscriuCapcaleraVector(f, &cap), 0);
        fclose(f);
    }
    EXPECT_EQ(ConstrueixPoligonsDesDArcs((dir + "/res").c_str(), (base + ".arc").c_str(), 0), 1);
    EXPECT_NE(Caixes().find("No arc has been selected. Nothing to do."), std::string::npos) << Caixes();
    EXPECT_FALSE(Existeix(dir + "/res.pol"));
}

TEST_F(Ciclar, LinesThatEncloseNoFaceSayWhy)
{
    // Two crossing lines and an open path: arcs that bound no face but the outside.
    const std::vector<Linia> l = {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, {{20, 0}, {25, 5}, {30, 0}}};
    const std::string arcs = FesArcs("obertes", l);
    const std::string pol = dir + "/obertes";
    tvtest::ResetUser();
    EXPECT_EQ(ConstrueixPoligonsDesDArcs(pol.c_str(), (arcs + ".arc").c_str(), 0), 1);
    const std::string caixes = Caixes();
    EXPECT_NE(caixes.find(pol + ".pol"), std::string::npos) << caixes;
    EXPECT_NE(caixes.find("Number of graphical objects = 0"), std::string::npos) << caixes;
    EXPECT_FALSE(Existeix(pol + ".pol"));
    // Asked to take an empty result as success, it says nothing.
    tvtest::ResetUser();
    EXPECT_EQ(ConstrueixPoligonsDesDArcs(pol.c_str(), (arcs + ".arc").c_str(), CONSTRUEIX_POL_SENSE_CARES_ES_EXIT), 0);
    EXPECT_EQ(Caixes(), "");
    EXPECT_FALSE(Existeix(pol + ".pol"));
}

TEST_F(Ciclar, VertexBlockThatCannotBeHeldIsRefused)
{
    // Building from the stream would leave the ring lists pointing nowhere: the build stops, saying why.
    const std::string arcs = EscriuArcs("bloc", {ciclartest::Quadrat(0, 0, 10)});
    MidaQueFalla() = 5 * 16;
    EstableixControlAssignacioCiclar(FallaUnaMida);
    const int r = ConstrueixPoligonsDesDArcs((dir + "/bloc").c_str(), (arcs + ".arc").c_str(), 0);
    EstableixControlAssignacioCiclar(nullptr);
    EXPECT_EQ(MidaQueFalla(), 0u) << "the vertex block was not asked for";
    EXPECT_EQ(r, 1);
    EXPECT_NE(Caixes().find("Out of memory. It is recommended to install the 64-bit version"), std::string::npos) << Caixes();
    EXPECT_FALSE(Existeix(dir + "/bloc.pol"));
}

TEST_F(Ciclar, DanglingArcIsAnErrorWhenAskedAndArcFileMarkedOtherwise)
{
    const std::vector<Linia> l = {{{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}, {{0, 0}, {5, 5}}};
    const std::string arcs = EscriuArcs("penja", l);
    EXPECT_EQ(ConstrueixPoligonsDesDArcs((dir + "/penja").c_str(), (arcs + ".arc").c_str(), CONSTRUEIX_POL_PENJANTS_ERROR), 1);
    EXPECT_NE(Caixes().find("There is an arc with the same polygon on both sides."), std::string::npos) << Caixes();
    EXPECT_NE(Caixes().find("Arc 2 in the polygon"), std::string::npos) << Caixes();
    // Without the dangle, dangles-as-errors builds and marks the arc file as a source of complete polygons.
    const std::string net = EscriuArcs("net", {l[0], l[1]});
    EXPECT_EQ(uint8_t(tvtest::ReadFile(net + ".arc")[7]) & VEC_ARC_POLIGONAT, 0);
    ASSERT_EQ(ConstrueixPoligonsDesDArcs((dir + "/net").c_str(), (net + ".arc").c_str(), CONSTRUEIX_POL_PENJANTS_ERROR), 0)
        << Caixes();
    EXPECT_EQ(uint8_t(tvtest::ReadFile(net + ".arc")[7]) & VEC_ARC_POLIGONAT, VEC_ARC_POLIGONAT);
}

TEST_F(Ciclar, DocumentationFileThatCannotBeWrittenFailsTheBuild)
{
    const std::string arcs = EscriuArcs("rel", {ciclartest::Quadrat(0, 0, 10)});
    std::filesystem::create_directory(dir + "/relP.rel");
    EXPECT_EQ(ConstrueixPoligonsDesDArcs((dir + "/rel").c_str(), (arcs + ".arc").c_str(), 0), 1);
    EXPECT_NE(Caixes().find("Write error in destination metadata file"), std::string::npos) << Caixes();
}

TEST_F(Ciclar, ArcEndsRoundANodeCounterclockwiseFromEast)
{
    // Five arcs leave (0, 0): east, north-east, straight up, west, straight down; counterclockwise from the
    // positive X axis they come in that order, the last followed by the first.
    const std::vector<Linia> l = {{{0, 0}, {10, 0}}, {{0, 0}, {10, 10}}, {{0, 0}, {0, 10}}, {{-10, 0}, {0, 0}}, {{0, 0}, {0, -10}}};
    const std::string arcs = EscriuArcs("estrella", l);
    CONTEXT_CICLAR c;
    ASSERT_TRUE(Inicia(c, arcs)) << Caixes();
    ASSERT_EQ(OrdenaExtremsNodes(&c), 0) << Caixes();
    // Element 1 is an arc's initial end, element 0 its final end; ~a names an initial end, a a final end.
    EXPECT_EQ(c.SeguentExtrem[0][1], ~1);
    EXPECT_EQ(c.SeguentExtrem[1][1], ~2);
    EXPECT_EQ(c.SeguentExtrem[2][1], 3);
    EXPECT_EQ(c.SeguentExtrem[3][0], ~4);
    EXPECT_EQ(c.SeguentExtrem[4][1], ~0);
    // A lone end is its own successor.
    EXPECT_EQ(c.SeguentExtrem[0][0], 0);
    // The neighbour asked for: a failure is -1, never a number that could be an arc.
    uint8_t inicial = 9;
    EXPECT_EQ(DonaExtremVeiNode(&c, c.Arcs[0].NODE_INI, 0, 0, &inicial, 1), 1);
    EXPECT_EQ(inicial, 1);
    EXPECT_EQ(DonaExtremVeiNode(&c, c.Arcs[0].NODE_INI, 0, 1, &inicial, 1), -1);
    EXPECT_NE(Caixes().find("This arc do not appear in the list of arcs converging to a node."), std::string::npos) << Caixes();
    Tanca(c);
}

TEST_F(Ciclar, SideFacingUpTellsFailureFromAnswer)
{
    struct Cas {
        Linia v;
        int16_t resultat;
        uint8_t costat;
    };
    // Costat 0: the region above the highest vertex lies left of the arc's direction; 1: right of it.
    const std::vector<Cas> casos = {
        {{{0, 0}, {10, 0}}, 1, 1},          // level, walked east: decided by its ends
        {{{10, 0}, {0, 0}}, 1, 0},          // level, walked west
        {{{0, 0}, {5, 5}, {10, 0}}, 0, 0},  // over a peak eastwards
        {{{10, 0}, {5, 5}, {0, 0}}, 0, 1},  // over a peak westwards
        {{{0, 10}, {5, 0}, {10, 5}}, 1, 0}, // highest at its start
        {{{0, 5}, {5, 0}, {10, 10}}, 1, 1}, // highest at its end
        {{{0, 0}, {5, 5}, {1, 1}}, -1, 0},  // back along itself: two coincident directions
    };
    std::vector<Linia> l;
    for (size_t i = 0; i < casos.size(); i++) {
        Linia v = casos[i].v;
        for (PUNT_2D &p : v) p.x += 100.0 * double(i); // apart from one another
        l.push_back(v);
    }
    const std::string arcs = EscriuArcs("amunt", l);
    CONTEXT_CICLAR c;
    ASSERT_TRUE(Inicia(c, arcs)) << Caixes();
    for (size_t i = 0; i < casos.size(); i++) {
        uint8_t costat = 7;
        EXPECT_EQ(CostatSuperiorArc(&c.LectorVertexs, uint32_t(i), &costat, c.Arcs), casos[i].resultat) << i;
        if (casos[i].resultat >= 0) {
            EXPECT_EQ(costat, casos[i].costat) << i;
        }
    }
    EXPECT_NE(Caixes().find("There are two coincident vertices."), std::string::npos) << Caixes();
    Tanca(c);
}

TEST_F(Ciclar, TwoLoopsOneInsideTheOtherNestLevels)
{
    const std::string arcs = EscriuArcs("anells", {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(2, 2, 6)});
    CONTEXT_CICLAR c;
    ASSERT_TRUE(Inicia(c, arcs)) << Caixes();
    ASSERT_EQ(PreparaCiclar(&c), 0);
    EXPECT_EQ(c.NArcsActius, 2u);
    EXPECT_EQ(c.CostatsArcs[0].Indicadors, LLISTA_ARC_INVERTIT);
    EXPECT_EQ(c.CostatsArcs[1].Indicadors, 0);
    EXPECT_EQ(c.CostatsArcs[0].Poligon, POLIGON_PENDENT);
    EXPECT_EQ(c.AnteriorExtrem != nullptr, true);
    ASSERT_EQ(ConstrueixAnells(&c), 0) << Caixes();
    ASSERT_EQ(c.NPoligons, 3u);
    EXPECT_EQ(c.DadesPoligons[1].Nivell, 1);
    EXPECT_EQ(c.DadesPoligons[2].Nivell, 2);
    // Polygon 1 is the band: 100 - 36; polygon 2 the inner square; polygon 0 the outside, negative.
    EXPECT_DOUBLE_EQ(c.Poligons[1].AREA, 64);
    EXPECT_DOUBLE_EQ(c.Poligons[2].AREA, 36);
    EXPECT_DOUBLE_EQ(c.Poligons[0].AREA, -100);
    EXPECT_DOUBLE_EQ(c.Poligons[1].PERIMETRE, 64);
    EXPECT_EQ(c.Poligons[1].N_POLIG, 2u);
    EXPECT_EQ(c.DadesPoligons[1].NVertexs, 10u);
    Tanca(c);
}

TEST_F(Ciclar, WrongEntryCountAtTheEndStopsTheBuild)
{
    // The context counts one live arc fewer than the sides traced: the lists cannot be written as they are.
    const std::string arcs = EscriuArcs("compte", {ciclartest::Quadrat(0, 0, 10), ciclartest::Quadrat(20, 0, 10)});
    CONTEXT_CICLAR c;
    ASSERT_TRUE(Inicia(c, arcs)) << Caixes();
    ASSERT_EQ(PreparaCiclar(&c), 0);
    c.NArcsActius--;
    EXPECT_EQ(ConstrueixAnells(&c), 1);
    EXPECT_NE(Caixes().find("application 'ciclarX'"), std::string::npos) << Caixes();
    Tanca(c);
}

TEST_F(Ciclar, DanglingChainRemovedBeforeTracing)
{
    // A square with a chain of three arcs hanging from a corner, and a loop alone at its node (not dangling).
    const std::vector<Linia> l = {{{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}, {{10, 10}, {12, 12}},
                                  {{12, 12}, {14, 12}},          {{14, 12}, {14, 15}},          ciclartest::Quadrat(30, 0, 5)};
    const std::string arcs = EscriuArcs("cadena", l);
    CONTEXT_CICLAR c;
    ASSERT_TRUE(Inicia(c, arcs)) << Caixes();
    EliminaArcsPenjants(c.FitxerNodes, c.NArcs, c.NNodes, c.Arcs, c.Nodes, c.CostatsArcs, &c.NArcsActius, 0);
    EXPECT_EQ(c.NArcsActius, 3u);
    for (uint32_t a : {2u, 3u, 4u}) EXPECT_EQ(c.CostatsArcs[2 * a].Poligon, POLIGON_TRET) << a;
    for (uint32_t a : {0u, 1u, 5u}) EXPECT_EQ(c.CostatsArcs[2 * a].Poligon, POLIGON_PENDENT) << a;
    Tanca(c);
}

TEST_F(Ciclar, DanglingArcsCountedFromTheFilesAndFromTheSides)
{
    // A square of two arcs with a dangling arc inside from its corner, a free line and a lone loop: the nodes
    // reached by one arc that is not a loop are (5,5), (20,0) and (30,0).
    const std::string arcs = EscriuArcs("compta", {{{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}, {{0, 0}, {5, 5}},
                                                   {{20, 0}, {30, 0}}, ciclartest::Quadrat(40, 0, 5)});
    CONTEXT_CICLAR c;
    ASSERT_TRUE(Inicia(c, arcs)) << Caixes();
    EXPECT_EQ(ComptaArcsPenjants(c.FitxerArcs, c.FitxerNodes, c.NArcs, c.NNodes, nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(ComptaArcsPenjants(c.FitxerArcs, c.FitxerNodes, c.NArcs, c.NNodes, c.Arcs, c.Nodes, nullptr), 3);
    // By the sides: the arcs, each once: the dangling arc and the free line; then only the dangling arc.
    EXPECT_EQ(ComptaArcsPenjants(c.FitxerArcs, c.FitxerNodes, c.NArcs, c.NNodes, c.Arcs, c.Nodes, c.CostatsArcs), 2);
    c.CostatsArcs[6].Poligon = c.CostatsArcs[7].Poligon = POLIGON_TRET;
    EXPECT_EQ(ComptaArcsPenjants(c.FitxerArcs, c.FitxerNodes, c.NArcs, c.NNodes, c.Arcs, c.Nodes, c.CostatsArcs), 1);
    Tanca(c);
    // A node file cut short is a read failure, said as such.
    const std::string nod = tvtest::ReadFile(arcs + ".nod");
    tvtest::WriteFile(dir + "/curt.nod", nod.substr(0, MIDA_CAPCALERA_VECTOR + 4));
    FILE *farc = fopen((arcs + ".arc").c_str(), "rb"), *fnod = fopen((dir + "/curt.nod").c_str(), "rb");
    EXPECT_EQ(ComptaArcsPenjants(farc, fnod, 5, 6, nullptr, nullptr, nullptr), -1);
    fclose(farc);
    fclose(fnod);
    EXPECT_NE(Caixes().find("Read error. File corrupted?"), std::string::npos) << Caixes();
}
