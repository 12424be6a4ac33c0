// Lists of Oracle Spatial layers in their profile file: numbered keys, owners, kinds, order and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/ini.h"
#include "sdo/sdotop.h"
#include "testenv.h"

namespace {

// One pointer and one count pass through reading, sorting, writing, releasing and reading again,
// so the steps depend on their order: the file written halfway holds the sorted list, and the
// second read starts from a list that was released before.
TEST(LlistesSDO, ReadsConsecutiveLayersWithTheirOwnersAndKinds)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string carpeta = tvtest::NewFolder("llistes_sdo");
    std::string fitxer = carpeta + "/capes.ini";
    // The values probe the reader: blanks around RIUS must be trimmed, Propietari2 is absent, "1x"
    // must give kind 1 from its leading digit, and Layer4 stands after a gap in the numbering.
    tvtest::WriteFile(fitxer, "[INI_SDO]\nNomFitxer=c:\\dades\\oracle.dsn\nordre=1\n[CAPES_SDO]\nLayer1= RIUS \n"
                              "Propietari1=GIS\nTipus1=2\nLayer2=PUNTS\nTipus2=1x\nLayer4=PERDUDA\n");
    ENTRADA_CAPA_SDO *e = nullptr;
    uint32_t n = 0;
    char dsn[MAX_PATH] = "";
    ASSERT_EQ(LlegeixLlistaCapesSDO(fitxer.c_str(), &e, &n, 1, dsn), 0);
    ASSERT_EQ(n, 2u); // key 3 is missing: key 4 is not reached
    EXPECT_STREQ(e[0].taula, "RIUS");
    EXPECT_STREQ(e[0].propietari, "GIS");
    EXPECT_EQ(e[0].tipus, 2);
    EXPECT_STREQ(e[1].taula, "PUNTS");
    ASSERT_NE(e[1].propietari, nullptr);
    EXPECT_STREQ(e[1].propietari, ""); // absent: empty, not none
    EXPECT_EQ(e[1].tipus, 1);
    // The profile has no key for the geometry column, so this member stays null, unlike an absent
    // owner, which is read as an empty string.
    EXPECT_EQ(e[0].CampGeometria, nullptr);
    EXPECT_STREQ(dsn, "c:\\dades\\oracle.dsn");
    // The order of full names: ".PUNTS" (an empty owner) before "GIS.RIUS".
    std::sort(e, e + n, [](const ENTRADA_CAPA_SDO &a, const ENTRADA_CAPA_SDO &b) { return ComparaEntradesCapaSDO(&a, &b) < 0; });
    EXPECT_STREQ(e[0].taula, "PUNTS");
    // Written without kinds and read back with them: kind 0 everywhere; the two display keys agree.
    std::string altre = carpeta + "/altre.ini";
    // The list is written in its sorted order, so key 1 now belongs to PUNTS, whose owner is
    // empty. That is why the text is searched for "Propietari1=" further down.
    ASSERT_EQ(EscriuLlistaCapesSDO("x.dsn", altre.c_str(), e, n, 1, 0), 0);
    std::string text = tvtest::ReadFile(altre);
    EXPECT_NE(text.find("ordre=1"), std::string::npos) << text;
    EXPECT_NE(text.find("mostra_tipus_capa=1"), std::string::npos) << text;
    EXPECT_EQ(text.find("Tipus"), std::string::npos) << text;
    EXPECT_NE(text.find("Propietari1="), std::string::npos) << text; // the empty owner is written empty
    // The release takes the addresses of both variables because it also resets them: the pointer
    // goes back to null and the count to 0, and both can be handed to the next read.
    AlliberaLlistaCapesSDO(&e, &n);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(LlegeixLlistaCapesSDO(altre.c_str(), &e, &n, 1, nullptr), 0);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(e[0].tipus, 0);
    EXPECT_EQ(e[1].tipus, 0);
    AlliberaLlistaCapesSDO(&e, &n);
    // A file without layers: count 0, the pointer untouched; a file that is not there fails.
    std::string buit = carpeta + "/buit.ini";
    tvtest::WriteFile(buit, "[INI_SDO]\nordre=0\n");
    // A local entry serves as a marker: if the pointer still holds its address after the call, the
    // reader assigned nothing. It lives on the stack, so this pointer must not be given to
    // AlliberaLlistaCapesSDO.
    ENTRADA_CAPA_SDO marca{};
    e = &marca;
    n = 7;
    EXPECT_EQ(LlegeixLlistaCapesSDO(buit.c_str(), &e, &n, 0, nullptr), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(e, &marca);
    EXPECT_EQ(LlegeixLlistaCapesSDO((carpeta + "/cap.ini").c_str(), &e, &n, 0, nullptr), 1);
}

} // namespace

#include "oracle_pg.h"

namespace {

// Three tables with one geometry each, a point, a line and a multipolygon, plus a metadata row for
// FANTASMA, which has no table. ILLES has another owner and another geometry column name, so
// neither can be taken as fixed.
const char kTaulesLlista[] = R"SQL(
CREATE TABLE "GIS"."PUNTS" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."PUNTS" VALUES (1, 'POINT(1 1)');
CREATE TABLE "GIS"."RIUS" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."RIUS" VALUES (1, 'LINESTRING(0 0, 1 1)');
CREATE TABLE "ALTRE"."ILLES" ("ID" integer PRIMARY KEY, "FORMA" geometry);
INSERT INTO "ALTRE"."ILLES" VALUES (1, 'MULTIPOLYGON(((0 0, 1 0, 1 1, 0 0)))');
INSERT INTO sdo_geom_metadata_table VALUES
  ('GIS', 'PUNTS', 'GEOM', ARRAY[ROW('X', 0, 1, 0.1)::sdo_dim_element, ROW('Y', 0, 1, 0.1)::sdo_dim_element], NULL),
  ('GIS', 'RIUS', 'GEOM', ARRAY[ROW('X', 0, 1, 0.1)::sdo_dim_element, ROW('Y', 0, 1, 0.1)::sdo_dim_element], NULL),
  ('ALTRE', 'ILLES', 'FORMA', ARRAY[ROW('X', 0, 1, 0.1)::sdo_dim_element, ROW('Y', 0, 1, 0.1)::sdo_dim_element], NULL),
  ('GIS', 'FANTASMA', 'GEOM', ARRAY[ROW('X', 0, 1, 0.1)::sdo_dim_element, ROW('Y', 0, 1, 0.1)::sdo_dim_element], NULL);
)SQL";

// It adds nothing to its base; a class of its own gives these tests their own suite name.
class LlistesSDOBase : public oracletest::ProvaOracle {};

TEST_F(LlistesSDOBase, LayersOfTheDataSourceWithTheirKinds)
{
    ASSERT_TRUE(Prepara("llistes_bd", kTaulesLlista));
    CAPA_SDO capa;
    IniciaCapaSDO(&capa);
    CopiaCadenaAcotada(capa.NomFitxerDSN, dsn.c_str(), sizeof capa.NomFitxerDSN);
    ENTRADA_CAPA_SDO *e = nullptr;
    uint32_t n = 0;
    // The layer carries just the data source's file name here, so the listing itself has to
    // connect. The last argument asks for the kinds.
    ASSERT_EQ(LlistaCapesBaseDadesSDO(&capa, &e, &n, 0, 1), 0);
    // The registered table that does not exist is left out.
    ASSERT_EQ(n, 3u);
    std::sort(e, e + n, [](const ENTRADA_CAPA_SDO &a, const ENTRADA_CAPA_SDO &b) { return ComparaEntradesCapaSDO(&a, &b) < 0; });
    EXPECT_STREQ(e[0].propietari, "ALTRE");
    EXPECT_STREQ(e[0].taula, "ILLES");
    EXPECT_STREQ(e[0].CampGeometria, "FORMA");
    // Kinds follow the stored geometry: 1 for the point, 2 for the line and 3 for the
    // multipolygon.
    EXPECT_EQ(e[0].tipus, 3);
    EXPECT_STREQ(e[1].taula, "PUNTS");
    EXPECT_EQ(e[1].tipus, 1);
    EXPECT_STREQ(e[2].taula, "RIUS");
    EXPECT_EQ(e[2].tipus, 2);
    EXPECT_NE(capa.Connexio, nullptr); // the connection stays open
    AlliberaLlistaCapesSDO(&e, &n);
    // Without kinds every registered layer comes, of kind 0.
    ASSERT_EQ(LlistaCapesBaseDadesSDO(&capa, &e, &n, 0, 0), 0);
    // FANTASMA is counted now: 3 layers with a table and 1 without.
    ASSERT_EQ(n, 4u);
    for (uint32_t i = 0; i < n; i++) EXPECT_EQ(e[i].tipus, 0);
    AlliberaLlistaCapesSDO(&e, &n);
    TancaCapaSDO(&capa);
}

TEST_F(LlistesSDOBase, ManyLayersComeInBlocks)
{
    // The 2300 metadata rows name tables T1 to T2300, which are not created. The listing below
    // must therefore be asked for without kinds, since with them a layer whose table does not
    // exist is left out.
    ASSERT_TRUE(Prepara("llistes_blocs", "INSERT INTO sdo_geom_metadata_table SELECT 'GIS', 'T' || i, 'GEOM', NULL, NULL "
                                         "FROM generate_series(1, 2300) i;"));
    CAPA_SDO capa;
    IniciaCapaSDO(&capa);
    CopiaCadenaAcotada(capa.NomFitxerDSN, dsn.c_str(), sizeof capa.NomFitxerDSN);
    ENTRADA_CAPA_SDO *e = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(LlistaCapesBaseDadesSDO(&capa, &e, &n, 0, 0), 0) << ::testing::PrintToString(oracletest::Caixes());
    EXPECT_EQ(n, 2300u);
    AlliberaLlistaCapesSDO(&e, &n);
    TancaCapaSDO(&capa);
}

} // namespace
