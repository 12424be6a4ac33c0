// The clip rings of a job built from a polygon layer written byte by byte: two unit squares sharing a side,
// and the layer's outline as its outer polygon.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../vector/ajuts_anells.h"
#include "ajuts_tessim.h"
#include "dbf/f_dbf.h"
#include "dbf/fdbf_inc.h"
#include "geometry/geometri.h"
#include "testenv.h"
#include "topo/tessimf.h"

namespace {

using anellstest::ArcFix;
using anellstest::PolFix;

class RetallTessim : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tvtest::OpenMessageTables();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("tessim_retall");
        base = dir + "/quadrats";
        // Arc 0 the shared side, arc 1 the rest of the left square, arc 2 the rest of the right one.
        const std::vector<ArcFix> arcs = {{{{1, 0}, {1, 1}}, {}},
                                          {{{1, 1}, {0, 1}, {0, 0}, {1, 0}}, {}},
                                          {{{1, 0}, {2, 0}, {2, 1}, {1, 1}}, {}}};
        const std::vector<PolFix> pols = {
            {{{0x01, 1}, {0x03, 2}}, 1}, {{{0x01, 1}, {0x03, 0}}, 1}, {{{0x01, 2}, {0x07, 0}}, 1}};
        anellstest::EscriuCapa(base, arcs, pols, false, flags_pol);
        c.NEntrades = 1;
        c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
        ENTRADA_TESSIM &e = c.Entrada[0];
        e.Nom = strdup(base.c_str());
        e.NomPoligons = strdup(base.c_str());
        e.Extensio = ExtensioArcTessim;
        e.EsRetall = 1;
    }
    void TearDown() override
    {
        AlliberaContextTessim(&c);
        std::filesystem::remove_all(dir);
    }
    std::vector<std::vector<PUNT_2D>> Anells() const
    {
        std::vector<std::vector<PUNT_2D>> r;
        uint32_t k = 0;
        for (uint32_t i = 0; i < c.NAnellsRetall; i++) {
            r.emplace_back(c.VertexRetall + k, c.VertexRetall + k + c.NVertexsAnellRetall[i]);
            k += c.NVertexsAnellRetall[i];
        }
        return r;
    }
    std::string Caixes()
    {
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + ";";
        return s;
    }
    int Dins(double x, double y) const
    {
        const PUNT_2D p{x, y};
        return PuntDinsPoligon(c.VertexRetall, c.NVertexsAnellRetall, c.NAnellsRetall, &p, &c.EnvBlocsRetall, 0);
    }
    uint8_t flags_pol = 0x03;
    std::string dir, base;
    CONTEXT_TESSIM c{};
};

bool Iguals(const std::vector<PUNT_2D> &a, const std::vector<PUNT_2D> &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

} // namespace

TEST_F(RetallTessim, EveryPolygonButTheOuterOneBecomesAClipRing)
{
    ASSERT_EQ(ConstrueixRetallTessim(&c), 0) << Caixes();
    const auto r = Anells();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(Iguals(r[0], {{1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}}));
    EXPECT_TRUE(Iguals(r[1], {{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0}}));
    ASSERT_EQ(c.Entrada[0].NPoligonsSeleccio, 2u);
    EXPECT_EQ(c.Entrada[0].PoligonsSeleccio[0], 1u);
    EXPECT_EQ(c.Entrada[0].PoligonsSeleccio[1], 2u);
    EXPECT_EQ(c.EnvBlocsRetall.EnvTotal.MinX, 0);
    EXPECT_EQ(c.EnvBlocsRetall.EnvTotal.MaxX, 2);
    EXPECT_EQ(c.EnvBlocsRetall.EnvTotal.MinY, 0);
    EXPECT_EQ(c.EnvBlocsRetall.EnvTotal.MaxY, 1);
    EXPECT_EQ(Dins(0.5, 0.5), 1);
    EXPECT_EQ(Dins(1.5, 0.5), 1);
    EXPECT_EQ(Dins(2.5, 0.5), 0);
    AlliberaRetallTessim(&c);
    EXPECT_EQ(c.NAnellsRetall, 0u);
    EXPECT_EQ(c.VertexRetall, nullptr);
}

TEST_F(RetallTessim, TheOutlineAloneWhenAskedAndBuilt)
{
    c.Opcions = TESSIM_RETALL_CONTORN;
    ASSERT_EQ(ConstrueixRetallTessim(&c), 0) << Caixes();
    const auto r = Anells();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Iguals(r[0], {{1, 1}, {0, 1}, {0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}}));
    ASSERT_EQ(c.Entrada[0].NPoligonsSeleccio, 1u);
    EXPECT_EQ(c.Entrada[0].PoligonsSeleccio[0], 0u);
}

class RetallTessimSenseEstructura : public RetallTessim {
  protected:
    RetallTessimSenseEstructura() { flags_pol = 0x02; }
};

TEST_F(RetallTessimSenseEstructura, TheOutlineIsNotTakenFromALayerWithoutIt)
{
    c.Opcions = TESSIM_RETALL_CONTORN;
    ASSERT_EQ(ConstrueixRetallTessim(&c), 0) << Caixes();
    EXPECT_EQ(Anells().size(), 2u);
}

TEST_F(RetallTessim, AMissingPolygonFileFailsNamingIt)
{
    std::filesystem::remove(base + ".pol");
    EXPECT_EQ(ConstrueixRetallTessim(&c), 1);
    EXPECT_NE(Caixes().find("Cannot open " + base + ".pol file."), std::string::npos) << Caixes();
    EXPECT_EQ(c.NAnellsRetall, 0u);
}

// A selection is applied to the layer's table: a layer written without one gives no clip region, a failure
// rather than clipping to every polygon.
TEST_F(RetallTessim, ASelectionOnALayerWithoutItsTableFails)
{
    SELECCIO_REGISTRES *s = static_cast<SELECCIO_REGISTRES *>(calloc(1, sizeof(SELECCIO_REGISTRES)));
    s->condicio[0].taula = TAULA_CONDICIO_PRINCIPAL;
    s->condicio[0].operador = EQ;
    s->condicio[0].valor = strdup("1");
    s->condicio[0].acces.n_passos = 1;
    s->condicio[0].acces.pas = static_cast<PAS_ACCES_CAMP_BD4 *>(calloc(1, sizeof(PAS_ACCES_CAMP_BD4)));
    s->condicio[0].acces.pas[0].taula = -1;
    s->estat = 0;
    c.Entrada[0].Seleccio = s;
    EXPECT_EQ(ConstrueixRetallTessim(&c), 1);
    EXPECT_EQ(c.NAnellsRetall, 0u);
    EXPECT_NE(Caixes(), "") << "the failure is shown";
    AlliberaRetallTessim(&c);
    c.Entrada[0].Seleccio = nullptr;
    BuidaSeleccioRegistres(s, 1);
    free(s);
}

// A shapefile has no polygon file to take rings from: it is read by shapelib, and a missing one is a failure
// naming it, rather than clipping to nothing.
TEST_F(RetallTessim, AShapefileClipInputIsRefusedNamingIt)
{
    free(c.Entrada[0].NomPoligons);
    c.Entrada[0].NomPoligons = nullptr;
    c.Entrada[0].Extensio = ExtensioShpTessim;
    EXPECT_EQ(ConstrueixRetallTessim(&c), 1);
    EXPECT_EQ(c.NAnellsRetall, 0u);
    EXPECT_NE(Caixes().find("Cannot open " + base + ".shp file."), std::string::npos) << Caixes();
}

namespace {

ENTRADA_TESSIM EntradaLinies;

class RetallFilesTessim : public RetallTessim {
  protected:
    void SetUp() override
    {
        RetallTessim::SetUp();
        c.Opcions = TESSIM_ARCS;
        c.Tolerancies.Precisio = 1e-5f;
        ASSERT_EQ(InicialitzaMagatzemEnvBlocs(&c.EnvBlocs, 10), 0);
    }
    void Afegeix(std::vector<PUNT_2D> v, ENTRADA_TESSIM *e)
    {
        tessimtest::Fila f;
        f.v = std::move(v);
        f.enllacos = {{0, e}};
        tessimtest::AfegeixFila(c, f);
    }
};

} // namespace

// The two squares [0,1]x[0,1] and [1,2]x[0,1] clip rows by their vertices strictly inside, then by the middles
// of their segments; a row of the clip layer stays wherever it lies.
TEST_F(RetallFilesTessim, RowsOutsideTheClipRingsAreRemoved)
{
    ASSERT_EQ(ConstrueixRetallTessim(&c), 0) << Caixes();
    Afegeix({{0.2, 0.2}, {0.8, 0.8}}, &EntradaLinies);     // inside: stays
    Afegeix({{3, 0}, {4, 1}}, &EntradaLinies);             // beyond the envelope: removed
    Afegeix({{0, 0}, {1, 1}}, &EntradaLinies);             // ends on the boundary, middle inside: stays
    Afegeix({{0, 0}, {2, 0}}, &EntradaLinies);             // along the boundary, middle on it: removed
    Afegeix({{0, 1}, {2, 1}}, &c.Entrada[0]);              // the same, a clip row: stays
    Afegeix({{1.5, 1.5}, {1.5, 3}}, &EntradaLinies);       // above, within reach of nothing: removed
    Afegeix({{-1, 0.5}, {0.5, 0.5}, {3, 0.5}}, &EntradaLinies); // a vertex inside: stays
    ASSERT_EQ(RetallaArcsTessim(&c), 0);
    const std::vector<tessimtest::Fila> f = tessimtest::LlegeixFiles(c);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_TRUE(Iguals(f[0].v, {{0.2, 0.2}, {0.8, 0.8}}));
    EXPECT_TRUE(Iguals(f[1].v, {{0, 0}, {1, 1}}));
    EXPECT_TRUE(Iguals(f[2].v, {{0, 1}, {2, 1}}));
    EXPECT_TRUE(Iguals(f[3].v, {{-1, 0.5}, {0.5, 0.5}, {3, 0.5}}));
    EXPECT_EQ(c.NArcsEliminats, 3);
    EXPECT_EQ(tessimtest::ComprovaInvariants(c), "");
}

TEST_F(RetallFilesTessim, NothingIsRemovedWithoutClipRings)
{
    Afegeix({{3, 0}, {4, 1}}, &EntradaLinies);
    ASSERT_EQ(RetallaArcsTessim(&c), 0);
    EXPECT_EQ(c.NArcs, 1u);
}
