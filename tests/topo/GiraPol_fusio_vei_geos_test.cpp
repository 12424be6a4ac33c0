// The merge worker asked to choose the partner itself: a polygon inside the layer goes into the neighbour
// along which it runs longest (the merged polygon GEOS's union of the two), one that touches the outside
// goes into the outside and leaves the layer; the layer stays sound for the validator.
#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ajuts_gira.h"
#include "testenv.h"
#include "topo/GiraPol.h"
#include "topo/GiraPol_fusio.h"
#include "topo/girapol.h"
#include "validador_topologia.h"
#include "vector/LibTop_topologia.h"

namespace {

using Linia = std::vector<PUNT_2D>;

// GEOS's area of the union of the rings as polygons.
double AreaUnioVei(const std::vector<Linia> &anells)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const Linia &a : anells) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, unsigned(a.size()), 2);
        for (size_t i = 0; i < a.size(); i++) GEOSCoordSeq_setXY_r(h, s, unsigned(i), a[i].x, a[i].y);
        g.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0));
    }
    GEOSGeometry *col = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, g.data(), unsigned(g.size()));
    GEOSGeometry *u = GEOSUnaryUnion_r(h, col);
    double area = 0;
    GEOSArea_r(h, u, &area);
    GEOSGeom_destroy_r(h, u);
    GEOSGeom_destroy_r(h, col);
    GEOS_finish_r(h);
    return area;
}

class FusioVei : public giratest::CarpetaGira {
  protected:
    FusioVei() : CarpetaGira("fusio_vei") {}
    void TearDown() override
    {
        AlliberaEstructuraTopologica(&e);
        CarpetaGira::TearDown();
    }
    void Llegeix()
    {
        AlliberaEstructuraTopologica(&e);
        e = ESTRUCTURA_TOPOLOGICA{};
        ASSERT_EQ(ObreILlegeixEstructuraTopologica((pol + ".pol").c_str(), nullptr, (arcs + ".arc").c_str(), nullptr, nullptr, &e), 0);
    }
    // The polygon of the area (within 1e-9).
    uint32_t DeArea(double area)
    {
        for (uint32_t p = 1; p < e.NPoligons; p++)
            if (std::fabs(std::fabs(e.Poligons[p].AREA) - area) < 1e-9) return p;
        ADD_FAILURE() << "no polygon of area " << area;
        return 0;
    }
    int UneixAmbVei(uint32_t p)
    {
        CONJUNT_FITXERS_VECTOR c;
        InicialitzaConjuntFitxersVector(&c, (pol + ".pol").c_str(), (arcs + ".arc").c_str(), nullptr);
        const uint8_t opcions[3] = {0, OPCIO1_AGRUPA_SENSE_ARCS, 0};
        return UneixPoligonsConjunt(&c, p, UNEIX_POL_VEI, nullptr, 9999, 9999, -1, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, &e, opcions, 0, 1);
    }
    std::vector<double> Arees()
    {
        std::vector<double> a;
        for (uint32_t p = 1; p < e.NPoligons; p++) a.push_back(std::fabs(e.Poligons[p].AREA));
        std::sort(a.begin(), a.end());
        return a;
    }
    std::string arcs, pol;
    ESTRUCTURA_TOPOLOGICA e{};
};

} // namespace

TEST_F(FusioVei, ThePartnerIsTheLongestNeighbourOrTheOutside)
{
    // A column on the left (300); a notched block on the right (550) that wraps a small polygon (50) on
    // three sides, 20 units of its boundary against 10 along the column.
    const Linia bloc = {{10, 0}, {30, 0}, {30, 30}, {10, 30}, {10, 20}, {15, 20}, {15, 10}, {10, 10}, {10, 0}};
    const Linia petit = {{10, 10}, {15, 10}, {15, 20}, {10, 20}, {10, 10}};
    // The layer from the lines of its boundaries, which meet only at their ends.
    FesCapa("c",
            {{{0, 0}, {10, 0}}, {{10, 0}, {30, 0}, {30, 30}, {10, 30}}, {{10, 30}, {0, 30}, {0, 0}}, {{10, 0}, {10, 10}},
             {{10, 10}, {10, 20}}, {{10, 20}, {10, 30}}, {{10, 10}, {15, 10}, {15, 20}, {10, 20}}},
            &arcs, &pol);
    Llegeix();
    ASSERT_EQ(e.NPoligons, 4u);
    ASSERT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    ASSERT_EQ(UneixAmbVei(DeArea(50)), UNEIX_POL_FET) << Caixes();
    ASSERT_EQ(e.NPoligons, 3u);
    const std::vector<double> a = Arees();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(a[0], 300, 1e-9);
    EXPECT_NEAR(a[1], AreaUnioVei({bloc, petit}), 1e-9);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
    // The column touches the outside: it goes, the block stays as it was.
    ASSERT_EQ(UneixAmbVei(DeArea(300)), UNEIX_POL_FET) << Caixes();
    ASSERT_EQ(e.NPoligons, 2u);
    EXPECT_NEAR(std::fabs(e.Poligons[1].AREA), 600, 1e-9);
    EXPECT_EQ(tvtest::ValidaTopologia(arcs, pol).errors, "");
}
