// Joining the arcs at pseudo-nodes on polygon boundaries: the arcs left are as many as GEOS's line merge of
// the layer's arcs gives, the layer stays sound and its area the same, a join between arcs of different
// records is refused, and options that do not ask for joins change nothing.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraPol_uneix.h"
#include "validador_topologia.h"

namespace {

using tvtest::validador::F64;
using tvtest::validador::U32;

// The number of lines GEOS's line merge makes of the arc file's arcs.
int LiniesFusionadesGeos(const std::string &arcs)
{
    const std::string b = tvtest::ReadFile(arcs + ".arc");
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (uint32_t i = 0; i < U32(b, 40); i++) {
        const uint32_t nv = U32(b, 48 + 56ull * i + 32), off = U32(b, 48 + 56ull * i + 36);
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, nv, 2);
        for (uint32_t k = 0; k < nv; k++) GEOSCoordSeq_setXY_r(h, s, k, F64(b, off + 16ull * k), F64(b, off + 16ull * k + 8));
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry *col = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, g.data(), unsigned(g.size()));
    GEOSGeometry *m = GEOSLineMerge_r(h, col);
    const int n = m ? GEOSGetNumGeometries_r(h, m) : -1;
    if (m) GEOSGeom_destroy_r(h, m);
    GEOSGeom_destroy_r(h, col);
    GEOS_finish_r(h);
    return n;
}

class UneixVores : public giratest::CarpetaGira {
  protected:
    UneixVores() : CarpetaGira("uneix_vores") {}
    std::string arcs, pol;
};

} // namespace

TEST_F(UneixVores, ArcsLeftAreGeosLineMergeOfTheLayer)
{
    // Two squares side by side whose sides are drawn in pieces, and a grid with an island.
    const std::vector<std::vector<ciclartest::Linia>> capes = {
        {{{0, 0}, {5, 0}}, {{5, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10}, {5, 10}}, {{5, 10}, {0, 10}}, {{0, 10}, {0, 0}},
         {{10, 0}, {15, 0}, {20, 0}}, {{20, 0}, {20, 5}}, {{20, 5}, {20, 10}}, {{20, 10}, {10, 10}}},
        giratest::Xarxa(11, 3),
    };
    int k = 0;
    for (const auto &linies : capes) {
        SCOPED_TRACE(k);
        FesCapa("c" + std::to_string(k++), linies, &arcs, &pol);
        const double area = tvtest::ValidaTopologia(arcs, pol).area;
        const int esperat = LiniesFusionadesGeos(arcs);
        ESTRUCTURA_TOPOLOGICA e{};
        ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
        const uint8_t opcions[3] = {OPCIO0_COMPARA_REGISTRES, 0, 0};
        CONJUNT_FITXERS_VECTOR c;
        InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
        for (uint32_t i = 1; i < e.NPoligons; i++)
            ASSERT_EQ(UneixArcsVoraPoligon(&c, i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &e, opcions, 0), 0) << Caixes();
        EXPECT_EQ(e.NArcs, U32(tvtest::ReadFile(arcs + ".arc"), 40));
        AlliberaEstructuraTopologica(&e);
        EXPECT_EQ(int(U32(tvtest::ReadFile(arcs + ".arc"), 40)), esperat);
        const tvtest::ResultatValidacio r = tvtest::ValidaTopologia(arcs, pol);
        EXPECT_EQ(r.errors, "");
        EXPECT_NEAR(r.area, area, 1e-9 * area);
    }
}

TEST_F(UneixVores, OptionsWithoutTheJoinBitChangeNothing)
{
    FesCapa("o", giratest::Xarxa(4, 2), &arcs, &pol);
    const auto abans = giratest::Fitxers(dir);
    const uint8_t opcions[3] = {OPCIO0_EXIGEIX_REGISTRES_IGUALS, 0, 0};
    CONJUNT_FITXERS_VECTOR c;
    InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
    EXPECT_EQ(UneixArcsVoraPoligon(&c, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, opcions, 0), 0);
    EXPECT_TRUE(giratest::Fitxers(dir) == abans);
}
TEST_F(UneixVores, ArcsOfDifferentRecordsStaySeparateOverTheLayer)
{
    // Each line of the source keeps its own record in the arc table: no join is allowed.
    FesCapa("r", {{{0, 0}, {5, 0}}, {{5, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10}, {0, 10}}, {{0, 10}, {0, 0}}}, &arcs, &pol);
    ASSERT_EQ(UneixArcsVoresPoligons((pol + ".pol").c_str()), 0) << Caixes();
    EXPECT_EQ(U32(tvtest::ReadFile(arcs + ".arc"), 40), 5u);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
}
