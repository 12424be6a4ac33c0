// The polygon passes of structuring against GEOS: adjacent polygons with equal records rebuilt into one (GEOS's
// union of them), small polygons removed into a neighbour with the layer replaced whole, and the refusals.
#include <gtest/gtest.h>
#include <geos_c.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ajuts_ciclar.h"
#include "ajuts_geos_estructura.h"
#include "general/missatge.h"
#include "testenv.h"
#include "topo/ciclarX.h"
#include "validador_topologia.h"

namespace {

using ciclartest::Linia;

double AreaNetaEstructura(const ciclartest::PoligonLlegit &p)
{
    double x = 0;
    for (const auto &e : p.exteriors) x += std::fabs(e.area);
    for (const auto &f : p.forats) x -= std::fabs(f.area);
    return x;
}

// GEOS's area of the union of the rectangles.
double AreaUnioRectangles(const std::vector<ENVOLUPANT> &r)
{
    std::vector<Linia> anells;
    for (const ENVOLUPANT &e : r)
        anells.push_back({{e.MinX, e.MinY}, {e.MaxX, e.MinY}, {e.MaxX, e.MaxY}, {e.MinX, e.MaxY}, {e.MinX, e.MinY}});
    return geosestructura::GeosEstructura().AreaUnio(anells);
}

class PassadesEstructura : public ciclartest::CarpetaCiclar {
  protected:
    PassadesEstructura() : CarpetaCiclar("passades_estructura") {}

    // Cells from lines: A (0..10 x 0..10), B (10..25 x 0..10), C (0..25 x 10..14)
    // and, with tira, a strip D (25..25.4 x 0..10) beside B. Each polygon gets NOM by the cell it is:
    // noms[0] for A, [1] for B, [2] for C, [3] for D. The layer's stem.
    std::string Celles(const std::string &nom, const std::vector<const char *> &noms, bool tira)
    {
        // Lines meet only at their ends.
        std::vector<Linia> l = {{{0, 0}, {10, 0}},   {{10, 0}, {25, 0}},   {{0, 10}, {10, 10}}, {{10, 10}, {25, 10}},
                                {{0, 14}, {25, 14}}, {{0, 0}, {0, 10}},    {{0, 10}, {0, 14}},  {{10, 0}, {10, 10}},
                                {{25, 0}, {25, 10}}, {{25, 10}, {25, 14}}};
        if (tira) {
            l.push_back({{25, 0}, {25.4, 0}, {25.4, 10}, {25, 10}});
        }
        const std::string arcs = FesArcs(nom, l);
        const std::string base = dir + "/" + nom;
        EXPECT_EQ(ConstrueixPoligonsDesDArcs((base + ".pol").c_str(), (arcs + ".arc").c_str(), 0), 0) << Caixes();
        const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(base, arcs);
        EXPECT_EQ(c.estat, "ok");
        DBFHandle d = DBFOpen((base + "P.dbf").c_str(), "r+b");
        EXPECT_NE(d, nullptr);
        if (!d) return base;
        const int camp = DBFAddField(d, "NOM", FTString, 8, 0), id = DBFGetFieldIndex(d, "ID_GRAFIC");
        for (int r = 0; r < DBFGetRecordCount(d); r++) {
            const int p = DBFReadIntegerAttribute(d, r, id);
            if (p <= 0 || size_t(p) >= c.poligons.size() || c.poligons[size_t(p)].exteriors.empty()) continue;
            const ENVOLUPANT &e = c.poligons[size_t(p)].exteriors[0].env;
            const int cella = e.MinY >= 10 ? 2 : e.MinX >= 25 ? 3 : e.MinX >= 10 ? 1 : 0;
            DBFWriteStringAttribute(d, r, camp, noms[size_t(cella)]);
        }
        DBFClose(d);
        return base;
    }
    std::vector<double> Arees(const std::string &base, const std::string &arcs)
    {
        const ciclartest::CapaLlegida c = ciclartest::LlegeixCapaPython(base, arcs);
        EXPECT_EQ(c.estat, "ok");
        std::vector<double> a;
        for (size_t i = 1; i < c.poligons.size(); i++) a.push_back(AreaNetaEstructura(c.poligons[i]));
        std::sort(a.begin(), a.end());
        return a;
    }
};

} // namespace

TEST_F(PassadesEstructura, AdjacentPolygonsWithEqualRecordsBecomeOne)
{
    const std::string capa = Celles("celles", {"a", "a", "b"}, false);
    const std::string sortida = dir + "/refeta";
    ASSERT_EQ(ReconstrueixPoligonsDePoligons((sortida + ".pol").c_str(), (capa + ".pol").c_str(), 1), 0) << Caixes();
    const std::vector<double> a = Arees(sortida, capa + "_arcs");
    const double ab = AreaUnioRectangles({{0, 10, 0, 10}, {10, 25, 0, 10}}), c = AreaUnioRectangles({{0, 25, 10, 14}});
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(a[0], std::min(ab, c), 1e-9);
    EXPECT_NEAR(a[1], std::max(ab, c), 1e-9);
    EXPECT_EQ(tvtest::ValidaTopologia(capa + "_arcs", sortida).errors, "");
}

TEST_F(PassadesEstructura, RebuildRefusesOtherExtensionsAndItself)
{
    const std::string capa = Celles("celles", {"a", "b", "c"}, false);
    tvtest::ResetUser();
    EXPECT_EQ(ReconstrueixPoligonsDePoligons((dir + "/x.pol").c_str(), (capa + "_arcs.arc").c_str(), 1), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Wrong file extension 'arc'.");
    // Without messages the refusal is silent.
    tvtest::ResetUser();
    EXPECT_EQ(ReconstrueixPoligonsDePoligons((dir + "/x.arc").c_str(), (capa + ".pol").c_str(), 0), 1);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    // Over itself the layer would be written while it is read: refused, and the layer stays as it was.
    const std::string abans = tvtest::ReadFile(capa + ".pol");
    tvtest::ResetUser();
    EXPECT_EQ(ReconstrueixPoligonsDePoligons((capa + ".pol").c_str(), (capa + ".pol").c_str(), 1), 1);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::ReadFile(capa + ".pol"), abans);
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.pol"));
}

// The small strip beside B goes into a neighbour; the layer is replaced whole, with an arc-node set of its own
// name that holds only the arcs its polygons use.
TEST_F(PassadesEstructura, SmallPolygonsAreRemovedAndTheLayerReplacedWhole)
{
    const std::string capa = Celles("tires", {"a", "b", "c", "d"}, true);
    ASSERT_EQ(Arees(capa, capa + "_arcs").size(), 4u);
    OPCIONS_ESTRUCTURACIO o{};
    o.CriterisEliminacio = CRITERI_ELIMINA_AREA;
    o.AreaMinima = 10;
    ASSERT_EQ(AplicaOpcionsEstructuracio((capa + ".pol").c_str(), &o), 0) << Caixes();
    const std::vector<double> a = Arees(capa, capa);
    ASSERT_EQ(a.size(), 3u);
    double total = 0;
    for (double x : a) total += x;
    EXPECT_NEAR(total, AreaUnioRectangles({{0, 10, 0, 10}, {10, 25, 0, 10}, {0, 25, 10, 14}, {25, 25.4, 0, 10}}), 1e-9);
    EXPECT_NEAR(a[0], 100, 1e-9); // A and C stay; the strip joined B or C
    EXPECT_EQ(tvtest::ValidaTopologia(capa, capa).errors, "");
    // Nothing of the passes' work is left beside the layer.
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n.rfind("MCP", 0) != 0) << n;
    }
}

// A layer that cannot be read leaves nothing made and the failure said.
TEST_F(PassadesEstructura, RemovalOnAMissingLayerFails)
{
    OPCIONS_ESTRUCTURACIO o{};
    o.CriterisEliminacio = CRITERI_ELIMINA_AREA;
    o.AreaMinima = 10;
    tvtest::ResetUser();
    EXPECT_EQ(AplicaOpcionsEstructuracio((dir + "/no_hi_es.pol").c_str(), &o), 1);
    EXPECT_FALSE(tvtest::User().boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(dir + "/no_hi_es.pol"));
}

namespace {

// The allocation of polygon building that fails (counted from 0), or none when negative.
long g_falla_estructura = -1, g_assignacions_estructura = 0;
bool ControlEstructura(size_t)
{
    return g_falla_estructura < 0 || g_assignacions_estructura++ != g_falla_estructura;
}

// Every file of the folder with its bytes (a folder with none).
std::map<std::string, std::string> FitxersEstructura(const std::string &dir)
{
    std::map<std::string, std::string> m;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        m[e.path().filename().string()] = e.is_regular_file() ? tvtest::ReadFile(e.path().string()) : "<folder>";
    return m;
}

} // namespace

// Whatever allocation of the passes fails, the layer's files are as they were and nothing is left beside them;
// once none fails, the layer is replaced.
TEST_F(PassadesEstructura, AFailedRemovalLeavesTheLayerAsItWas)
{
    const std::string capa = Celles("tires", {"a", "b", "c", "d"}, true);
    const std::map<std::string, std::string> abans = FitxersEstructura(dir);
    OPCIONS_ESTRUCTURACIO o{};
    o.CriterisEliminacio = CRITERI_ELIMINA_AREA;
    o.AreaMinima = 10;
    int fallades = 0;
    bool fet = false;
    // Allocation numbers spread over the whole run.
    for (long k = 0, pas = 1; !fet && k < 100000; k += pas, pas += pas / 2 + 1) {
        SCOPED_TRACE(k);
        g_falla_estructura = k;
        g_assignacions_estructura = 0;
        tvtest::ResetUser();
        EstableixControlAssignacioCiclar(ControlEstructura);
        const int r = AplicaOpcionsEstructuracio((capa + ".pol").c_str(), &o);
        EstableixControlAssignacioCiclar(nullptr);
        if (r == 0) {
            fet = true;
            break;
        }
        fallades++;
        EXPECT_FALSE(tvtest::User().boxes.empty());
        EXPECT_EQ(FitxersEstructura(dir), abans);
    }
    g_falla_estructura = -1;
    EXPECT_TRUE(fet);
    EXPECT_GT(fallades, 3);
    EXPECT_NE(FitxersEstructura(dir), abans);
    EXPECT_EQ(Arees(capa, capa).size(), 3u);
}
