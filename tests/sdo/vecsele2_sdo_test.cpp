// A selection of an Oracle Spatial layer (through the stand-in driver over PostGIS): the layer is imported
// into a temporary layer, the selection is saved from it, and the temporary is removed; ArcSDE layers are
// refused as not available in this build.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <cstdio>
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

// Names that a WHERE clause pasted together would read as SQL: quotes, a statement's end, comment markers.
const char kViesSDO[] = R"SQL(
CREATE TABLE "GIS"."VIES" ("ID" integer PRIMARY KEY, "NOM" varchar(40), "GEOM" geometry);
INSERT INTO "GIS"."VIES" VALUES
  (1, 'diagonal', 'LINESTRING(0 1, 29 30)'),
  (2, 'l''any', 'LINESTRING(3 20, 10 20)'),
  (3, 'x'' OR ''x''=''x', 'LINESTRING(100 100, 101 101)'),
  (4, 'a\''); DROP TABLE "GIS"."VIES"; --', 'LINESTRING(40 40, 45 41, 50 40)'),
  (5, '/* c */ curta -- x', 'LINESTRING(50 50, 60 55, 70 50)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'VIES', 'GEOM',
  ARRAY[ROW('X', 0, 200, 0.005)::sdo_dim_element, ROW('Y', 0, 200, 0.005)::sdo_dim_element], NULL);
)SQL";

// A line as its name and vertices.
struct LiniaSDOSel {
    std::string nom;
    std::vector<double> v;
    bool operator<(const LiniaSDOSel &o) const { return nom < o.nom; }
    bool operator==(const LiniaSDOSel &o) const { return nom == o.nom && v == o.v; }
};

std::vector<double> VertexsWKTSDOSel(const std::string &wkt)
{
    std::vector<double> v;
    size_t p = wkt.find('(');
    while (p != std::string::npos && p < wkt.size()) {
        double x, y;
        int n = 0;
        if (sscanf(wkt.c_str() + p + 1, "%lf %lf%n", &x, &y, &n) != 2) break;
        v.push_back(x);
        v.push_back(y);
        p = wkt.find(',', p + 1 + size_t(n));
    }
    return v;
}

// Every box shown since the last call but the driver's notice that it was not tried with the product.
std::vector<std::string> CaixesSenseAvisDriver()
{
    std::vector<std::string> v;
    for (const std::string &c : oracletest::Caixes())
        if (c.find("not tested") == std::string::npos) v.push_back(c);
    return v;
}

class SeleccioSDOWhere : public SeleccioSDO {
  protected:
    void SetUp() override
    {
        EnllacaCapesSDO();
        ASSERT_TRUE(Prepara("vecsele2_sdo_where", kViesSDO));
        rel = carpeta + "/vies.rel";
        ASSERT_EQ(EscriuRelCapaSDO(rel.c_str(), dsn.c_str(), "VIES", 0), 0);
    }
    std::string rel;
    // What ogr2ogr reads of the PostGIS table with the same condition, sorted by name.
    std::vector<LiniaSDOSel> LiniesOgr(const std::string &on)
    {
        std::vector<LiniaSDOSel> v;
        for (const std::string &l : oracletest::Ogr(base, "SELECT \"NOM\", \"GEOM\" FROM \"GIS\".\"VIES\" WHERE " + on, false, true)) {
            const std::vector<std::string> c = oracletest::CampsCSV(l);
            EXPECT_EQ(c.size(), 2u) << l;
            if (c.size() == 2) v.push_back({c[1], VertexsWKTSDOSel(c[0])});
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    // Ours: each saved arc with field NOM of the record whose ID_GRAFIC names it, read by shapelib.
    std::vector<LiniaSDOSel> LiniesNostres(const std::string &arrel)
    {
        std::vector<LiniaSDOSel> v;
        std::string b;
        if (!tvtest::validador::LlegeixTot(arrel + ".arc", &b)) {
            ADD_FAILURE() << arrel << ".arc";
            return v;
        }
        const uint32_t n = tvtest::validador::U32(b, 40);
        DBFHandle h = DBFOpen((arrel + "A.dbf").c_str(), "rb");
        if (!h) {
            ADD_FAILURE() << arrel << "A.dbf";
            return v;
        }
        EXPECT_EQ(uint32_t(DBFGetRecordCount(h)), n);
        const int nom = DBFGetFieldIndex(h, "NOM"), id = DBFGetFieldIndex(h, "ID_GRAFIC");
        for (int r = 0; r < DBFGetRecordCount(h); r++) {
            const uint32_t i = uint32_t(DBFReadIntegerAttribute(h, r, id));
            EXPECT_LT(i, n);
            if (i >= n) continue;
            const uint32_t nv = tvtest::validador::U32(b, 48 + 56ull * i + 32), off = tvtest::validador::U32(b, 48 + 56ull * i + 36);
            LiniaSDOSel l{DBFReadStringAttribute(h, r, nom), {}};
            for (uint32_t k = 0; k < 2 * nv; k++) l.v.push_back(tvtest::validador::F64(b, off + 8ull * k));
            v.push_back(l);
        }
        DBFClose(h);
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(SeleccioSDOWhere, SavedSelectionIsWhatTheSameWhereReads)
{
    const struct {
        const char *desti;
        std::vector<seltest::Cond> conds;
        const char *camp;
        const char *on; // the same rows for ogr2ogr
    } casos[] = {
        {"cometes", {{0, EQ, "l'any"}, {0, EQ, "x' OR 'x'='x"}}, "NOM", "\"NOM\" IN ('l''any', 'x'' OR ''x''=''x')"},
        {"ordre", {{0, EQ, "a\\'); DROP TABLE \"GIS\".\"VIES\"; --"}}, "NOM", "\"NOM\" = 'a\\''); DROP TABLE \"GIS\".\"VIES\"; --'"},
        {"comentari", {{0, EQ, "/* c */ curta -- x"}, {0, EQ, "diagonal"}}, "NOM", "\"NOM\" IN ('/* c */ curta -- x', 'diagonal')"},
        {"nombre", {{0, LT_EQ, "2"}}, "ID", "\"ID\" <= 2"},
        {"interval", {{0, INTERVAL, "2,4"}}, "ID", "\"ID\" >= 2 AND \"ID\" <= 4"},
    };
    for (const auto &cas : casos) {
        SCOPED_TRACE(cas.desti);
        oracletest::RegistreDriver registre(carpeta + "/registre.txt");
        std::vector<uint8_t> nexes(cas.conds.size() - 1, NEXE_OR);
        SELECCIO_REGISTRES *s = seltest::Crea(cas.conds, nexes);
        for (size_t i = 0; i < cas.conds.size(); i++) s->condicio[i].NomCamp = strdup(cas.camp);
        const std::string desti = carpeta + "/" + cas.desti;
        ASSERT_EQ(seleccioprova::DesaSeleccio(desti + ".arc", rel, s), 0) << ::testing::PrintToString(oracletest::Caixes());
        const std::vector<LiniaSDOSel> ogr = LiniesOgr(cas.on), nostres = LiniesNostres(desti);
        EXPECT_FALSE(ogr.empty());
        EXPECT_EQ(nostres, ogr);
        EXPECT_EQ(tvtest::ValidaTopologia(desti, "").errors, "");
        // Every statement that read the layer's geometries or the records imported carried the selection:
        // none read the whole table. Apart from them, the opening looks at one row for the geometry's kind,
        // and the import fits the decimals of its fields to a few rows as they come, at most a third of the
        // element rows that the selection took.
        int consultes = 0, mostres = 0;
        for (const std::string &t : registre.Textos()) {
            if (t.find(" KK") == std::string::npos || t.find("\"VIES\"") == std::string::npos) continue;
            if (t.find(" KK WHERE rownum<=1") != std::string::npos) continue;
            if (t == "SELECT KK.\"ID\", KK.\"NOM\" FROM \"VIES\" KK") {
                mostres++;
                continue;
            }
            consultes++;
            const size_t w = t.find(" WHERE (");
            EXPECT_NE(w, std::string::npos) << t;
            if (w != std::string::npos) {
                EXPECT_NE(t.find(std::string("KK.\"") + cas.camp + "\"", w), std::string::npos) << t;
            }
        }
        EXPECT_GE(consultes, 3) << ::testing::PrintToString(registre.Textos());
        EXPECT_LE(mostres, 1);
        EXPECT_EQ(CaixesSenseAvisDriver(), std::vector<std::string>{});
    }
    // The table is still whole.
    EXPECT_EQ(odbctest::PsqlPG(base, "SELECT count(*) FROM \"GIS\".\"VIES\""), "5\n");
}

// A value that no row holds imports nothing and saves nothing: quietly when asked, else with the number of
// records that the server holds.
TEST_F(SeleccioSDOWhere, NoMatchSaysHowManyRecordsTheServerHolds)
{
    const std::string n = odbctest::PsqlPG(base, "SELECT count(*) FROM \"GIS\".\"VIES\"");
    ASSERT_EQ(n, "5\n");
    EXPECT_TRUE(LiniesOgr("\"NOM\" = 'x'").empty());
    for (const uint8_t silenci : {1, 0}) {
        SCOPED_TRACE(int(silenci));
        CaixesSenseAvisDriver();
        const std::string desti = carpeta + "/cap" + std::to_string(silenci);
        EXPECT_EQ(seleccioprova::DesaSeleccio(desti + ".arc", rel, seleccioprova::SeleccioValors(0, {"x"}, "NOM"), 0, silenci), -1);
        EXPECT_FALSE(std::filesystem::exists(desti + ".arc"));
        const std::vector<std::string> esperades =
            silenci ? std::vector<std::string>{} : std::vector<std::string>{"No correspondence with any of the 5 database records."};
        EXPECT_EQ(CaixesSenseAvisDriver(), esperades);
    }
    // The same with the local copy of the layer: the message the product shows for its own files.
    const std::string copia = carpeta + "/copia";
    SELECCIO_REGISTRES *tot = seltest::Crea({{0, GT_EQ, "1"}});
    tot->condicio[0].NomCamp = strdup("ID");
    ASSERT_EQ(seleccioprova::DesaSeleccio(copia + ".arc", rel, tot), 0) << ::testing::PrintToString(oracletest::Caixes());
    CaixesSenseAvisDriver();
    EXPECT_EQ(seleccioprova::DesaSeleccio(carpeta + "/cap_local.arc", copia + ".arc", seleccioprova::SeleccioValors(0, {"x"}, "NOM"), 0, 0), -1);
    EXPECT_EQ(CaixesSenseAvisDriver(), std::vector<std::string>{"No correspondence with any of the 5 database records."});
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
