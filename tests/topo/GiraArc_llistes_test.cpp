// The integer lists and line vertex lists of the line insertion when an array cannot grow: each list stays
// as it was (no count ahead of its array, no array given back while the list still points at it), and an
// insertion whose lists cannot grow fails and leaves the layer as it was. And the heights of a new line
// noded against the layer: each piece takes them along its own segment.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraArc.h"
#include "topo/GiraArc_es.h"
#include "topo/GiraPol.h"
#include "validador_topologia.h"
#include "vector/LibTop.h"
#include "vector/LibTop_topologia.h"

namespace {

using tvtest::validador::U32;

// The k-th growth of the lists fails (k counted from 1); 0: none.
int creixement_llistes = 0, fallida_llistes = 0;
bool FallaCreixementLlistes()
{
    return ++creixement_llistes != fallida_llistes;
}

struct GanxoLlistes {
    explicit GanxoLlistes(int k)
    {
        creixement_llistes = 0;
        fallida_llistes = k;
        GanxoCreixementLlistesGiraArc = FallaCreixementLlistes;
    }
    ~GanxoLlistes() { GanxoCreixementLlistesGiraArc = nullptr; }
};

// Bytes a global block holds.
size_t MidaBloc(const void *p)
{
    return p ? size_t(GlobalSize(GlobalHandle(const_cast<void *>(p)))) : 0;
}

class LlistesCreixement : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
    }
    void TearDown() override { GanxoCreixementLlistesGiraArc = nullptr; }
};

} // namespace

// An integer list whose array cannot grow: 1 after message 264, its values and count as before, its array
// still the one it had; the list goes on being used and is released.
TEST_F(LlistesCreixement, IntegerListStaysWhole)
{
    for (uint32_t antics : {0u, 1u, 5u}) {
        SCOPED_TRACE(antics);
        LLISTA_ENTERS l;
        InicialitzaLlistaEnters(&l);
        for (uint32_t v = 0; v < antics; v++) ASSERT_EQ(AfegeixEnterLlistaEnters(&l, 10 + v), 0);
        const uint32_t *abans = l.Valors;
        tvtest::ResetUser();
        {
            GanxoLlistes g(1);
            EXPECT_EQ(AfegeixEnterLlistaEnters(&l, 99), 1);
        }
        EXPECT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(l.NValors, antics);
        EXPECT_EQ(l.Valors, abans);
        if (antics) {
            EXPECT_GE(MidaBloc(l.Valors), antics * sizeof(uint32_t));
        }
        for (uint32_t v = 0; v < antics; v++) EXPECT_EQ(l.Valors[v], 10 + v);
        // A value already there needs no growth and is no failure.
        if (antics) {
            GanxoLlistes g(1);
            EXPECT_EQ(AfegeixEnterLlistaEnters(&l, 10), 0);
        }
        ASSERT_EQ(AfegeixEnterLlistaEnters(&l, 99), 0);
        EXPECT_EQ(l.NValors, antics + 1);
        EXPECT_EQ(l.Valors[antics], 99u);
        // Removing repeats through a temporary list that cannot grow: the list unchanged.
        if (antics) {
            l.Valors[0] = 99;
            const std::vector<uint32_t> tal(l.Valors, l.Valors + l.NValors);
            GanxoLlistes g(1);
            EXPECT_EQ(EliminaRepetitsLlistaEnters(&l), 1);
            EXPECT_EQ(std::vector<uint32_t>(l.Valors, l.Valors + l.NValors), tal);
        }
        AlliberaLlistaEnters(&l);
        EXPECT_EQ(l.Valors, nullptr);
        EXPECT_EQ(l.NValors, 0u);
    }
}

// A vertex list whose first, second or third array cannot grow: 1, count and capacity as before, every
// array still holding at least the capacity (the grown ones bigger, none given back), the vertices and
// flags unchanged; growing again then works.
TEST_F(LlistesCreixement, VertexListStaysWhole)
{
    const PUNT_2D p[3] = {{0, 0}, {1, 0}, {2, 0}};
    for (int k = 1; k <= 3; k++) {
        SCOPED_TRACE(k);
        LLISTA_VERTEXS_LINIA l;
        ASSERT_EQ(InicialitzaLlistaVertexsLinia(&l, 3, p), 0);
        l.Tall[1] = 1;
        l.SegmentNou[2] = 0;
        const PUNT_2D q{5, 5};
        {
            GanxoLlistes g(k);
            EXPECT_EQ(AfegeixVertexLlistaVertexsLinia(&l, &q), 1);
        }
        {
            GanxoLlistes g(k);
            EXPECT_EQ(InsereixVertexLlistaVertexsLinia(&l, 0, &q, 0), 1);
        }
        EXPECT_EQ(l.NVertexs, 3u);
        EXPECT_EQ(l.MaxVertexs, 3u);
        ASSERT_NE(l.Vertexs, nullptr);
        ASSERT_NE(l.SegmentNou, nullptr);
        ASSERT_NE(l.Tall, nullptr);
        EXPECT_GE(MidaBloc(l.Vertexs), l.MaxVertexs * sizeof(PUNT_2D));
        EXPECT_GE(MidaBloc(l.SegmentNou), l.MaxVertexs * sizeof(int32_t));
        EXPECT_GE(MidaBloc(l.Tall), l.MaxVertexs * sizeof(int32_t));
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(l.Vertexs[i].x, p[i].x);
            EXPECT_EQ(l.Tall[i], i == 1 ? 1 : 0);
            EXPECT_EQ(l.SegmentNou[i], i == 2 ? 0 : 1);
        }
        ASSERT_EQ(AfegeixVertexLlistaVertexsLinia(&l, &q), 0);
        EXPECT_EQ(l.NVertexs, 4u);
        EXPECT_EQ(l.MaxVertexs, 13u);
        EXPECT_EQ(l.Vertexs[3].x, 5);
        EXPECT_EQ(l.SegmentNou[3], 1);
        EXPECT_EQ(l.Tall[3], 0);
        AlliberaLlistaVertexsLinia(&l);
        EXPECT_EQ(l.Vertexs, nullptr);
    }
    // A new list whose arrays cannot be made: 1, and a list that can still be released.
    for (int k = 1; k <= 3; k++) {
        LLISTA_VERTEXS_LINIA l;
        {
            GanxoLlistes g(k);
            EXPECT_EQ(InicialitzaLlistaVertexsLinia(&l, 3, p), 1);
        }
        EXPECT_EQ(l.NVertexs, 0u);
        EXPECT_EQ(l.MaxVertexs, 0u);
        AlliberaLlistaVertexsLinia(&l);
    }
}

namespace {

class NodatLlistes : public giratest::CarpetaGira {
  protected:
    NodatLlistes() : CarpetaGira("llistes_nodat") {}
    void TearDown() override
    {
        GanxoCreixementLlistesGiraArc = nullptr;
        GanxoEscripturaGiraArc = nullptr;
        CarpetaGira::TearDown();
    }
    int Afegeix(std::vector<PUNT_2D> l, std::vector<double> z, const uint8_t *opcions)
    {
        return AfegeixArc(nullptr, (arcs + ".arc").c_str(), l.data(), uint32_t(l.size()), z.empty() ? nullptr : z.data(),
                          z.empty() ? 0 : 1, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, opcions);
    }
    // Every arc's vertices with their heights, read from the arc file and its Z section.
    std::vector<std::vector<std::array<double, 3>>> ArcsAmbZ()
    {
        std::vector<std::vector<std::array<double, 3>>> r;
        FILE *f = fopen((arcs + ".arc").c_str(), "rb");
        EXPECT_NE(f, nullptr);
        if (!f) return r;
        CAPCALERA_VECTOR cap{};
        EXPECT_EQ(LlegeixCapcaleraVector(f, ".arc", &cap), 0);
        REGISTRE_ARC *a = LlegeixArcsVector(f, cap.nElements, nullptr, false);
        double zmin, zmax;
        REGISTRE_Z *rz = a ? LlegeixSeccio3DArcs(f, a, cap.nElements, &zmin, &zmax) : nullptr;
        EXPECT_NE(rz, nullptr);
        for (uint32_t i = 0; rz && i < cap.nElements; i++) {
            std::vector<PUNT_2D> v(a[i].N_VERTEXS);
            std::vector<double> z(a[i].N_VERTEXS);
            EXPECT_EQ(_fseeki64(f, a[i].OffsetPrimerVertex, SEEK_SET), 0);
            EXPECT_EQ(fread(v.data(), sizeof(PUNT_2D), v.size(), f), v.size());
            EXPECT_EQ(LlegeixZVertexs(z.data(), f, a[i].N_VERTEXS, &rz[i], 0), 0);
            r.emplace_back();
            for (size_t k = 0; k < v.size(); k++) r.back().push_back({v[k].x, v[k].y, z[k]});
        }
        free(rz);
        free(a);
        fclose(f);
        return r;
    }
    std::string arcs;
};

} // namespace

// A new line with a height per vertex (Z = 10 x along it) noded against an existing arc that it crosses
// inside its second segment: every vertex of the new arcs keeps Z = 10 x, the crossing point included,
// where the old rule handed the pieces no height at all.
TEST_F(NodatLlistes, NodedPiecesTakeTheirHeights)
{
    arcs = dir + "/z3";
    ASSERT_EQ(CreaConjuntArcNodBuit((arcs + ".arc").c_str(), "", 6, CONJUNT_BUIT_3D, CONJUNT_BUIT_TOT), 0) << Caixes();
    const uint8_t pla[3] = {0, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(Afegeix({{5, -5}, {5, 5}}, {1, 2}, pla), 0) << Caixes();
    const uint8_t nodat[3] = {OPCIO0_INTERSECCIONS | OPCIO0_UNEIX_PSEUDONODES, OPCIO2_SENSE_DIARI, 0};
    ASSERT_EQ(Afegeix({{0, 0}, {4, 0}, {10, 0}}, {0, 40, 100}, nodat), 0) << Caixes();
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
    int vistos = 0;
    bool creuament = false;
    for (const auto &arc : ArcsAmbZ()) {
        // The new line's arcs lie along y = 0; the crossed arc's pieces keep heights of their own.
        bool nova = true;
        for (const auto &v : arc) nova = nova && v[1] == 0;
        if (!nova) continue;
        for (const auto &v : arc) {
            vistos++;
            EXPECT_NEAR(v[2], 10 * v[0], 1e-9) << v[0];
            creuament = creuament || v[0] == 5;
        }
    }
    EXPECT_TRUE(creuament);
    // (0,0), (4,0) and the crossing on one side, the crossing and (10,0) on the other.
    EXPECT_EQ(vistos, 5);
}

// An insertion with noding whose lists cannot grow, at each growth in turn: 1, and the layer's files as
// they were; once no growth fails it is done.
TEST_F(NodatLlistes, InsertionWhoseListsCannotGrowLeavesTheLayer)
{
    arcs = FesArcs("x", {{{5, -5}, {5, 5}}, {{-5, 2}, {15, 2}}});
    const auto abans = giratest::Fitxers(dir);
    const uint8_t nodat[3] = {OPCIO0_INTERSECCIONS | OPCIO0_UNEIX_PSEUDONODES, OPCIO2_SENSE_DIARI, 0};
    bool fet = false;
    for (int k = 1; k < 400 && !fet; k++) {
        SCOPED_TRACE(k);
        tvtest::ResetUser();
        int r;
        {
            GanxoLlistes g(k);
            r = Afegeix({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {}, nodat);
            fet = creixement_llistes < k;
        }
        if (fet) {
            EXPECT_EQ(r, 0) << Caixes();
            break;
        }
        EXPECT_EQ(r, 1);
        EXPECT_FALSE(tvtest::User().boxes.empty());
        EXPECT_TRUE(giratest::Fitxers(dir) == abans);
    }
    EXPECT_TRUE(fet);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, "").errors, "");
}

// Emptying a vertex list gives its arrays back and forgets them: no pointer is left to freed memory, the
// list takes vertices again and is released (twice) without harm.
TEST_F(LlistesCreixement, EmptiedVertexListKeepsNoPointer)
{
    const PUNT_2D p[3] = {{0, 0}, {1, 0}, {2, 0}};
    LLISTA_VERTEXS_LINIA l;
    ASSERT_EQ(InicialitzaLlistaVertexsLinia(&l, 3, p), 0);
    BuidaLlistaVertexsLinia(&l);
    EXPECT_EQ(l.Vertexs, nullptr);
    EXPECT_EQ(l.SegmentNou, nullptr);
    EXPECT_EQ(l.Tall, nullptr);
    EXPECT_EQ(l.NVertexs, 0u);
    EXPECT_EQ(l.MaxVertexs, 0u);
    ASSERT_EQ(AfegeixVertexLlistaVertexsLinia(&l, &p[2]), 0);
    EXPECT_EQ(l.NVertexs, 1u);
    EXPECT_EQ(l.Vertexs[0].x, 2);
    AlliberaLlistaVertexsLinia(&l);
    AlliberaLlistaVertexsLinia(&l);
    EXPECT_EQ(l.Vertexs, nullptr);
}

// An insertion into a layer whose structure the caller holds, with a write failing at each step in turn:
// the structure stays the one the untouched files give (counts and records), never a count behind a grown
// array or records of an arc that was not written.
TEST_F(NodatLlistes, FailedInsertionLeavesTheCallersStructureAsTheFiles)
{
    arcs = FesArcs("s", {{{0, 0}, {10, 0}}, {{5, -5}, {5, 5}}});
    auto Carrega = [&](ESTRUCTURA_TOPOLOGICA *e) {
        *e = ESTRUCTURA_TOPOLOGICA{};
        return ObreILlegeixEstructuraTopologica(nullptr, nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, e);
    };
    auto Iguals = [](const ESTRUCTURA_TOPOLOGICA &a, const ESTRUCTURA_TOPOLOGICA &b) {
        return a.NArcs == b.NArcs && a.NNodes == b.NNodes && !memcmp(a.Arcs, b.Arcs, sizeof(REGISTRE_ARC) * a.NArcs) &&
               !memcmp(a.Nodes, b.Nodes, sizeof(REGISTRE_NODE) * a.NNodes);
    };
    const uint8_t nodat[3] = {OPCIO0_INTERSECCIONS | OPCIO0_UNEIX_PSEUDONODES, OPCIO2_SENSE_DIARI, 0};
    GanxoEscripturaGiraArc = giratest::FallaEscripturaGira;
    bool fet = false;
    for (int k = 1; k < 200 && !fet; k++) {
        SCOPED_TRACE(k);
        ESTRUCTURA_TOPOLOGICA e, fitxers;
        ASSERT_EQ(Carrega(&e), 0) << Caixes();
        giratest::escriptura_gira = 0;
        giratest::fallida_gira = k;
        tvtest::ResetUser();
        std::vector<PUNT_2D> l = {{2, -3}, {2, 3}, {8, 3}, {8, -3}};
        const int r = AfegeixArc(nullptr, (arcs + ".arc").c_str(), l.data(), uint32_t(l.size()), nullptr, 0, nullptr, nullptr, 0, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, &e, nodat);
        fet = giratest::escriptura_gira < k;
        GanxoEscripturaGiraArc = nullptr;
        ASSERT_EQ(Carrega(&fitxers), 0) << Caixes();
        GanxoEscripturaGiraArc = giratest::FallaEscripturaGira;
        if (fet) EXPECT_EQ(r, 0) << Caixes();
        else EXPECT_EQ(r, 1);
        EXPECT_TRUE(Iguals(e, fitxers));
        AlliberaEstructuraTopologica(&e);
        AlliberaEstructuraTopologica(&fitxers);
    }
    GanxoEscripturaGiraArc = nullptr;
    EXPECT_TRUE(fet);
}
