// Renumbering after a rebuild's tracing: each new polygon takes an old polygon's values, equal polygons are
// grouped (by shared nodes in the merging modes), polygon 0 stays 0, and the header bits say whether a
// polygon has several outer rings or polygon 0 took others in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ajuts_ciclar.h"
#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "vector/LibTop.h"
#include "vector/TopDBF.h"

namespace {

using ciclartest::Linia;

class RenumeraCiclar : public ciclartest::RefaCiclar {
  protected:
    RenumeraCiclar() : RefaCiclar("ciclar_renumera") {}
};

// A square from (0,0) cut in two arcs at its corner (10,10), a square from that corner, and one apart.
std::vector<Linia> TresQuadrats()
{
    return {{{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {0, 10}, {0, 0}}, ciclartest::Quadrat(10, 10, 10), ciclartest::Quadrat(30, 0, 5)};
}

} // namespace

TEST_F(RenumeraCiclar, EqualPolygonsGroupedWhenTheyShareANode)
{
    struct Cas {
        const char *nom;
        int32_t mode;
        uint32_t opcions;
        int32_t camp; // compared field, or -1 for whole records
        const char *a, *b, *c; // values of the square at 0, the one at its corner, the one apart
        uint32_t n_poligons;
        std::vector<double> arees;
        bool multiples, poligon0;
    };
    const std::vector<Cas> casos = {
        // Mode 12: the two touching squares become one polygon of two outer rings; the one apart stays.
        {"m12", MODE_CICLAT_REFA_SENSE_GRUPS, 0, 1, "ROURE", "ROURE", "ROURE", 3, {25, 200}, true, false},
        {"m12reg", MODE_CICLAT_REFA_SENSE_GRUPS, 0, -1, "ROURE", "ROURE", "ROURE", 3, {25, 200}, true, false},
        // Different values: nothing joins.
        {"m12dif", MODE_CICLAT_REFA_SENSE_GRUPS, 0, 1, "ROURE", "PI", "ROURE", 4, {25, 100, 100}, false, false},
        // Mode 4 without keeping: every equal polygon joins, touching or not.
        {"m4", MODE_CICLAT_REFA, 0, 1, "ROURE", "PI", "ROURE", 3, {100, 125}, true, false},
        // Mode 4 keeping arcs: blank polygons join the blank polygon 0, which then has outer rings.
        {"m4buits", MODE_CICLAT_REFA, CICLAR_MANTE_ARCS_ENTRE_ORIGENS, -1, "", "", "PI", 2, {25}, false, true},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.nom);
        CONTEXT_CICLAR c;
        ASSERT_TRUE(Prepara(c, k.nom, TresQuadrats())) << Caixes();
        ASSERT_EQ(c.NPoligons, 4u);
        std::vector<std::string> noms(4, "-");
        noms[PerX(c, 0)] = k.a;
        noms[PerX(c, 10)] = k.b;
        noms[PerX(c, 30)] = k.c;
        Taula(c, noms);
        c.ModeCiclat = k.mode;
        c.Opcions = k.opcions;
        c.IndexCampAgrupacio = k.camp;
        ASSERT_EQ(RenumeraPoligons(&c), 0) << Caixes();
        EXPECT_EQ(c.NPoligons, k.n_poligons);
        EXPECT_EQ(Arees(c), k.arees);
        EXPECT_EQ((c.Opcions & CICLAR_ANELLS_EXTERIORS_MULTIPLES) != 0, k.multiples);
        EXPECT_EQ((c.Opcions & CICLAR_INDICADORS_POL_3) != 0, !k.multiples);
        EXPECT_EQ((c.Opcions & CICLAR_POLIGON_0_AMB_ANELL_EXTERIOR) != 0, k.poligon0);
        // Every side and list entry names a polygon of the new count, and the lists are grouped in order.
        for (uint32_t i = 0; i < c.NCostats; i++) EXPECT_LT(c.CostatsArcs[i].Poligon, int32_t(c.NPoligons)) << i;
        for (uint32_t i = 1; i < c.NCostats && c.LlistaArcsPoligons[i].Poligon >= 0; i++)
            EXPECT_LE(c.LlistaArcsPoligons[i - 1].Poligon, c.LlistaArcsPoligons[i].Poligon) << i;
        EXPECT_EQ(Caixes().find("Polygon 0 in file"), std::string::npos) << Caixes();
        TancaIAlliberaBDXP(t);
        t = nullptr;
        Tanca(c);
    }
}

TEST_F(RenumeraCiclar, Polygon0WithValuesOfOthersIsReported)
{
    CONTEXT_CICLAR c;
    ASSERT_TRUE(Prepara(c, "p0", TresQuadrats())) << Caixes();
    std::vector<std::string> noms(4, "PI");
    noms[0] = "ROURE";
    noms[PerX(c, 30)] = "ROURE";
    Taula(c, noms);
    c.ModeCiclat = MODE_CICLAT_REFA;
    c.IndexCampAgrupacio = 1;
    ASSERT_EQ(RenumeraPoligons(&c), 0) << Caixes();
    // The square apart joins polygon 0; the two PI squares become one polygon.
    EXPECT_EQ(c.NPoligons, 2u);
    EXPECT_EQ(Arees(c), std::vector<double>{200});
    EXPECT_NE(c.Opcions & CICLAR_POLIGON_0_AMB_ANELL_EXTERIOR, 0u);
    const std::string m = "Polygon 0 in file " + dir + "/vell has attributes. There are other polygons with the same "
                          "attributes that will be grouped to polygon 0.";
    EXPECT_NE(Caixes().find(m), std::string::npos) << Caixes();
    TancaIAlliberaBDXP(t);
    t = nullptr;
    Tanca(c);
}

TEST_F(RenumeraCiclar, LayerOfOnePolygonChangesNothing)
{
    CONTEXT_CICLAR c;
    ASSERT_TRUE(Prepara(c, "un", {ciclartest::Quadrat(0, 0, 10)})) << Caixes();
    ASSERT_EQ(c.NPoligons, 2u);
    const std::vector<ENTRADA_ARC_CICLAR> abans(c.LlistaArcsPoligons, c.LlistaArcsPoligons + c.NCostats);
    ASSERT_EQ(RenumeraPoligons(&c), 0);
    EXPECT_EQ(c.NPoligons, 2u);
    EXPECT_NE(c.Opcions & CICLAR_INDICADORS_POL_3, 0u);
    EXPECT_EQ(memcmp(abans.data(), c.LlistaArcsPoligons, abans.size() * sizeof abans[0]), 0);
    Tanca(c);
}

TEST(RenumeraCiclarTaules, SeveralOuterRingsAndPolygon0Ring)
{
    const uint8_t E = LLISTA_ARC_EXTERIOR, T = LLISTA_ARC_TANCA_ANELL;
    struct Cas {
        std::vector<ENTRADA_ARC_CICLAR> llista;
        int multiples, poligon0;
    };
    const std::vector<Cas> casos = {
        {{{0, T, 0}, {1, E | T, 1}, {2, E | T, 2}, {3, T, 2}}, 0, 0},      // one outer ring each; a hole in 2
        {{{0, T, 0}, {1, E, 1}, {2, E | T, 1}, {3, E | T, 1}}, 1, 0},      // polygon 1 closes two outer rings
        {{{0, E | T, 0}, {1, E | T, 0}, {2, E | T, 1}, {3, 0, -1}}, 0, 1}, // outer rings of polygon 0 count apart
        {{{0, E | T, 1}, {1, E | T, 2}, {2, 0, -1}, {3, 0, -1}}, 0, 0},
    };
    for (size_t i = 0; i < casos.size(); i++) {
        int m = 7, p = 7;
        DetectaAnellsMultiples(casos[i].llista.data(), uint32_t(casos[i].llista.size() / 2), &m, &p);
        EXPECT_EQ(m, casos[i].multiples) << i;
        EXPECT_EQ(p, casos[i].poligon0) << i;
    }
    int m = 7;
    DetectaAnellsMultiples(nullptr, 0, &m, nullptr);
    EXPECT_EQ(m, 0);
}

TEST(RenumeraCiclarTaules, LongChainOfTouchingRowsIsOneGroup)
{
    // Row i shares node i+1 with row i+1: one group through 200,000 rows, marked without deep recursion.
    const uint32_t n = 200000;
    std::vector<uint32_t> nodes(2 * size_t(n));
    std::vector<REGISTRE_POLIGON_ORIGEN> files(n);
    std::vector<CONNEXIO_NODE> taula;
    for (uint32_t i = 0; i < n; i++) {
        files[i] = {};
        files[i].PoligonNou = int32_t(i + 1);
        files[i].NNodesFrontera = 2;
        files[i].NodesFrontera = &nodes[2 * size_t(i)];
        nodes[2 * size_t(i)] = i;
        nodes[2 * size_t(i) + 1] = i + 1;
        taula.push_back({int32_t(i), int32_t(i + 1), 0, int32_t(i)});
        taula.push_back({int32_t(i + 1), int32_t(i + 1), 0, int32_t(i)});
    }
    std::stable_sort(taula.begin(), taula.end(), [](const CONNEXIO_NODE &a, const CONNEXIO_NODE &b) { return a.Node < b.Node; });
    EXPECT_EQ(MarcaGrupConnex(taula.data(), uint32_t(taula.size()), files.data(), n / 2, 3), 0);
    for (uint32_t i = 0; i < n; i++) ASSERT_EQ(files[i].Grup, 3) << i;
    // A row already in another group is told apart from one in the same group.
    EXPECT_EQ(MarcaGrupConnex(taula.data(), uint32_t(taula.size()), files.data(), 0, 3), 0);
    EXPECT_EQ(MarcaGrupConnex(taula.data(), uint32_t(taula.size()), files.data(), 0, 4), 1);
}
