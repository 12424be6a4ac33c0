// A selection of an Oracle Spatial layer (through the stand-in driver over PostGIS): the layer is imported
// into a temporary layer, the selection is saved from it, and the temporary is removed; ArcSDE layers are
// refused as not available in this build.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_seleccio.h"
#include "oracle_pg.h"
#include "general/temporal.h"
#include "sdo/enllac_sdo.h"
#include "sdo/sdo_importa.h"
#include "sdo/vecsele2.h"
#include "testenv.h"
#include "validador_topologia.h"

namespace {

const char kTaulesSeleccio[] = R"SQL(
CREATE TABLE "GIS"."CAMINS" ("ID" integer PRIMARY KEY, "NOM" varchar(20), "GEOM" geometry);
INSERT INTO "GIS"."CAMINS" VALUES
  (1, 'recta', 'LINESTRING(0 0, 10 0, 10 10, 20 10.25)'),
  (2, 'corba', 'LINESTRING(20 10.25, 30 15, 40 10)'),
  (3, 'sola', 'LINESTRING(100 100, 110 110)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'CAMINS', 'GEOM',
  ARRAY[ROW('X', 0, 200, 0.005)::sdo_dim_element, ROW('Y', 0, 200, 0.005)::sdo_dim_element], NULL);
)SQL";

class SeleccioSDO : public oracletest::ProvaOracle {
  protected:
    tvtest::ResWorkFolder taules; // the layer's documentation reads the product's tables
    void SetUp() override
    {
        // The metadata reader opens the layer's context through the Oracle Spatial module.
        EnllacaCapesSDO();
        ASSERT_TRUE(Prepara("vecsele2_sdo", kTaulesSeleccio));
    }
    void TearDown() override { std::filesystem::remove_all(carpeta); }
    // The names in the temporary folder.
    std::vector<std::string> Temporals()
    {
        char tmp[MAX_PATH];
        std::string temporal = DonaDirectoriTemporal(tmp);
        std::replace(temporal.begin(), temporal.end(), '\\', '/');
        if (temporal.rfind("Z:", 0) == 0) temporal.erase(0, 2);
        std::vector<std::string> r;
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(temporal, ec)) r.push_back(e.path().filename().string());
        std::sort(r.begin(), r.end());
        return r;
    }
    int Desa(const std::string &desti, const std::string &rel, const std::vector<std::string> &noms, int opcions = 0)
    {
        return seleccioprova::DesaSeleccio(desti, rel, seleccioprova::SeleccioValors(0, noms, "NOM"), opcions);
    }
};

TEST_F(SeleccioSDO, SelectedLinesOfAnOracleLayer)
{
    const std::string rel = carpeta + "/camins.rel";
    ASSERT_EQ(EscriuRelCapaSDO(rel.c_str(), dsn.c_str(), "CAMINS", 0), 0);
    const std::string desti = carpeta + "/sel";
    const std::vector<std::string> abans = Temporals();
    ASSERT_EQ(Desa(desti + ".arc", rel, {"recta", "corba"}), 0) << ::testing::PrintToString(oracletest::Caixes());
    // The imported layer and its folder are gone.
    EXPECT_EQ(Temporals(), abans);
    std::string b;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + ".arc", &b));
    ASSERT_EQ(tvtest::validador::U32(b, 40), 2u);
    // The vertices as PostGIS holds them.
    const std::vector<std::vector<double>> esperats = {{0, 0, 10, 0, 10, 10, 20, 10.25}, {20, 10.25, 30, 15, 40, 10}};
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t nv = tvtest::validador::U32(b, 48 + 56ull * i + 32), off = tvtest::validador::U32(b, 48 + 56ull * i + 36);
        std::vector<double> v;
        for (uint32_t k = 0; k < 2 * nv; k++) v.push_back(tvtest::validador::F64(b, off + 8ull * k));
        EXPECT_EQ(v, esperats[i]);
    }
    EXPECT_EQ(tvtest::ValidaTopologia(desti, "").errors, "");
    DBFHandle h = DBFOpen((desti + "A.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DBFGetRecordCount(h), 2);
    EXPECT_STREQ(DBFReadStringAttribute(h, 0, DBFGetFieldIndex(h, "NOM")), "recta");
    EXPECT_STREQ(DBFReadStringAttribute(h, 1, DBFGetFieldIndex(h, "NOM")), "corba");
    DBFClose(h);
}

// Structured first (option 0x100): the imported lines become arcs with their nodes before the selection is
// evaluated, the temporaries are removed, and the saved arcs and nodes are sound.
TEST_F(SeleccioSDO, SelectedLinesOfAnOracleLayerStructuredFirst)
{
    const std::string rel = carpeta + "/camins.rel";
    ASSERT_EQ(EscriuRelCapaSDO(rel.c_str(), dsn.c_str(), "CAMINS", 0), 0);
    const std::string desti = carpeta + "/selest";
    const std::vector<std::string> abans = Temporals();
    ASSERT_EQ(Desa(desti + ".arc", rel, {"recta", "sola"}, SELECCIO_ESTRUCTURA_IMPORTADA), 0)
        << ::testing::PrintToString(oracletest::Caixes());
    EXPECT_EQ(Temporals(), abans);
    std::string b;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + ".arc", &b));
    ASSERT_EQ(tvtest::validador::U32(b, 40), 2u);
    // Structured: the header says so.
    EXPECT_EQ(uint8_t(b[7]) & 0x02, 0x02);
    EXPECT_EQ(tvtest::ValidaTopologia(desti, "").errors, "");
    std::string n;
    ASSERT_TRUE(tvtest::validador::LlegeixTot(desti + ".nod", &n));
    EXPECT_EQ(tvtest::validador::U32(n, 40), 4u);
    DBFHandle h = DBFOpen((desti + "A.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DBFGetRecordCount(h), 2);
    std::vector<std::string> noms;
    for (int k = 0; k < 2; k++) noms.push_back(DBFReadStringAttribute(h, k, DBFGetFieldIndex(h, "NOM")));
    std::sort(noms.begin(), noms.end());
    EXPECT_EQ(noms, (std::vector<std::string>{"recta", "sola"}));
    DBFClose(h);
}

TEST_F(SeleccioSDO, ArcSDELayerIsRefusedAsNotAvailable)
{
    const std::string rel = carpeta + "/sde.rel";
    tvtest::WriteFile(rel, "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n\n[TAULA_PRINCIPAL]\nvia=SDE\n");
    EXPECT_EQ(Desa(carpeta + "/x.arc", rel, {"recta"}), 1);
    const std::vector<std::string> c = oracletest::Caixes();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NE(c[0].find("ArcSDE"), std::string::npos) << c[0];
    EXPECT_FALSE(std::filesystem::exists(carpeta + "/x.arc"));
}


} // namespace
