// The context of an Oracle Spatial layer opened from its REL through the stand-in Oracle driver: keys,
// geometry column, dimensions, type, bounds and SRID as the dictionary gives them, its failures, and the
// copy, comparison and closing of contexts.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <cstring>
#include <string>

#include "../refsys/cataleg_prova.h"
#include "general/cadenes.h"
#include "general/fitxer.h"
#include "odbc/odbc_c.h"
#include "oracle_pg.h"
#include "sdo/sdo_importa.h"
#include "sdo/sdotop.h"

using namespace oracletest;

namespace {

// Points of ETRS89 / UTM 31N, a table without key, and tables of other kinds, with their metadata.
const char kTaulesCapa[] = R"SQL(
CREATE TABLE "GIS"."PUNTS" ("ID" integer PRIMARY KEY, "NOM" varchar(40), "ALCADA" numeric(8,2), "GEOM" geometry);
INSERT INTO "GIS"."PUNTS" VALUES (1, 'u', 10.5, ST_SetSRID(ST_MakePoint(430000, 4580000), 25831)),
                                 (2, 'dos', 20.25, ST_SetSRID(ST_MakePoint(431000, 4581000), 25831)),
                                 (3, 'tres', NULL, ST_SetSRID(ST_MakePoint(432000, 4582500), 25831));
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'PUNTS', 'GEOM',
  ARRAY[ROW('X', 400000, 500000, 0.005)::sdo_dim_element, ROW('Y', 4500000, 4700000, 0.005)::sdo_dim_element], 25831);
CREATE TABLE "GIS"."SENSECLAU" ("NOM" varchar(10), "G" geometry);
INSERT INTO "GIS"."SENSECLAU" VALUES ('a', 'LINESTRING(0 0, 1 1)'), ('b', 'LINESTRING(1 1, 2 0)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'SENSECLAU', 'G',
  ARRAY[ROW('Longitude', -180, 180, 0.05)::sdo_dim_element, ROW('Latitude', -90, 90, 0.05)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."ILLES" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."ILLES" VALUES (7, 'POLYGON((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 2 2))');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'ILLES', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], 8307);
CREATE TABLE "GIS"."RIUS" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."RIUS" VALUES (1, 'MULTILINESTRING((0 0, 1 1), (2 2, 3 3))');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'RIUS', 'GEOM',
  ARRAY[ROW('X', 0, 3, 0.005)::sdo_dim_element, ROW('Y', 0, 3, 0.005)::sdo_dim_element], 999999);
CREATE TABLE "GIS"."BARREJA" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."BARREJA" VALUES (1, 'GEOMETRYCOLLECTION(POINT(0 0), LINESTRING(0 0, 1 1))');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'BARREJA', 'GEOM',
  ARRAY[ROW('X', 0, 1, 0.005)::sdo_dim_element, ROW('Y', 0, 1, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."COTES" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."COTES" VALUES (1, 'POINT Z(1 2 300)'), (2, 'POINT Z(3 4 -5)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'COTES', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element,
        ROW('Z', -100, 1000, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."BUIDA" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'BUIDA', 'GEOM',
  ARRAY[ROW('X', 0, 1, 0.005)::sdo_dim_element, ROW('Y', 0, 1, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."PRIMERANULA" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."PRIMERANULA" VALUES (1, NULL), (2, 'POINT(1 1)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'PRIMERANULA', 'GEOM',
  ARRAY[ROW('X', 0, 1, 0.005)::sdo_dim_element, ROW('Y', 0, 1, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "ALTRE"."PUNTS" ("CODI" varchar(8) PRIMARY KEY, "FORMA" geometry);
INSERT INTO "ALTRE"."PUNTS" VALUES ('k1', 'POINT(5 5)');
INSERT INTO sdo_geom_metadata_table VALUES ('ALTRE', 'PUNTS', 'FORMA',
  ARRAY[ROW('X', 0, 9, 0.005)::sdo_dim_element, ROW('Y', 1, 8, 0.005)::sdo_dim_element], 4326);
)SQL";

// Gives each test a new database with the tables of kTaulesCapa, and puts DSN and REL in sibling
// folders so that a relative DSN path has to be resolved from the REL's folder. No context is kept
// here; the tests open and close their own.
class CapaSDO : public ::testing::Test {
  protected:
    std::string carpeta, base, dsn;
    void SetUp() override
    {
        ASSERT_TRUE(PreparaOracle());
        carpeta = tvtest::NewFolder("capa_sdo");
        base = CreaBaseOracle(NomBase(), kTaulesCapa);
        ASSERT_FALSE(base.empty());
        tvtest::RunCommand("mkdir -p " + tvtest::QuoteForCommand(carpeta + "/dsn") + " " +
                           tvtest::QuoteForCommand(carpeta + "/rel"));
        dsn = carpeta + "/dsn/oracle.dsn";
        EscriuDSNOracle(dsn, base);
    }
    // A REL in the folder "rel" naming the DSN through a path that climbs one folder.
    std::string Rel(const std::string &taula, const std::string &associat = "", const std::string &nom = "capa.rel")
    {
        std::string rel = carpeta + "/rel/" + nom;
        EscriuRELSDO(rel, "../dsn/oracle.dsn", taula, associat);
        return rel;
    }
};

// The REL names the table in lower case. Taula keeps that text, while Propietari and NomTaula hold
// the upper-case forms found in the dictionary. The one call to ObreCapaSDO fills in all that is
// checked here except the record count.
TEST_F(CapaSDO, OpensAPointLayerFromItsRel)
{
    CAPA_SDO capa;
    std::string rel = Rel("gis.punts");
    // The 0 leaves the REL on disk at closing, where CopyTakesOverTheTemporaryRel passes 1; the
    // last argument lets failures show their message.
    ASSERT_EQ(ObreCapaSDO(rel.c_str(), 0, &capa, 1), 0) << ::testing::PrintToString(Caixes());
    EXPECT_STREQ(capa.VersioSDO, "19.0.0.0.0");
    EXPECT_STREQ(capa.NomFitxerDSN, dsn.c_str());
    EXPECT_STREQ(capa.Taula, "gis.punts");
    EXPECT_STREQ(capa.Propietari, "GIS");
    EXPECT_STREQ(capa.NomTaula, "PUNTS");
    EXPECT_EQ(capa.SubconsultaSQL, nullptr);
    EXPECT_STREQ(capa.CampClauPrimaria, "ID");
    EXPECT_EQ(capa.ClauEsROWID, 0);
    EXPECT_STREQ(capa.CampAssociacio, "ID");
    EXPECT_STREQ(capa.CampGeometria, "GEOM");
    EXPECT_EQ(capa.NDimensions, 2);
    EXPECT_EQ(capa.TipusGeometria, 1u);
    // The bounds are those declared in the metadata, not those of the points, whose X runs from
    // 430000 to 432000.
    EXPECT_EQ(capa.EnvolupantCapa.MinX, 400000);
    EXPECT_EQ(capa.EnvolupantCapa.MaxX, 500000);
    EXPECT_EQ(capa.EnvolupantCapa.MinY, 4500000);
    EXPECT_EQ(capa.EnvolupantCapa.MaxY, 4700000);
    EXPECT_STREQ(capa.TextSRID, "25831");
    EXPECT_STREQ(DonaExtensioCapaSDO(&capa), ".pnt");
    // Opening does not count the records: 0xFFFFFFFF stands for a count not yet made, until
    // ComptaRegistresCapaSDO sets it.
    EXPECT_EQ(capa.NRegistres, 0xFFFFFFFFu);
    ASSERT_EQ(ComptaRegistresCapaSDO(&capa), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(capa.NRegistres, 3u);
    TancaCapaSDO(&capa);
    EXPECT_EQ(capa.Connexio, nullptr);
    TancaCapaSDO(&capa); // closing twice is harmless
}

// The extension is accepted in either case, and the path is kept as written, which matters on a
// file system that tells upper from lower case.
TEST_F(CapaSDO, DsnFileWithAnUpperCaseExtensionOpens)
{
    std::string majuscules = carpeta + "/dsn/ORACLE.DSN";
    EscriuDSNOracle(majuscules, base);
    std::string rel = carpeta + "/rel/majuscules.rel";
    EscriuRELSDO(rel, "../dsn/ORACLE.DSN", "PUNTS");
    CAPA_SDO capa;
    ASSERT_EQ(ObreCapaSDO(rel.c_str(), 0, &capa, 1), 0) << ::testing::PrintToString(Caixes());
    EXPECT_STREQ(capa.NomFitxerDSN, majuscules.c_str());
    EXPECT_STREQ(capa.CampGeometria, "GEOM");
    TancaCapaSDO(&capa);
}

// Single and multiple lines, 2 and 6, share ".arc". A collection, 4, may mix kinds, so it opens
// but has no extension. COTES shows that a third dimension leaves the type at 1. The table names
// also vary in case and in naming the owner.
TEST_F(CapaSDO, ReadsTheKindOfEachGeometryType)
{
    struct Cas {
        const char *taula;
        uint32_t tipus;
        const char *extensio;
    } casos[] = {{"PUNTS", 1, ".pnt"}, {"GIS.SENSECLAU", 2, ".arc"}, {"illes", 3, ".pol"}, {"RIUS", 6, ".arc"},
                 {"BARREJA", 4, ""},   {"COTES", 1, ".pnt"}};
    for (const Cas &c : casos) {
        CAPA_SDO capa;
        std::string rel = Rel(c.taula, "", std::string(c.taula) + ".rel");
        ASSERT_EQ(ObreCapaSDO(rel.c_str(), 0, &capa, 1), 0) << c.taula << ::testing::PrintToString(Caixes());
        EXPECT_EQ(capa.TipusGeometria, c.tipus) << c.taula;
        EXPECT_STREQ(DonaExtensioCapaSDO(&capa), c.extensio) << c.taula;
        // The same answer has to come from the path of the REL, without being given the open
        // context.
        EXPECT_STREQ(DonaExtensioCapaSDODeREL(rel.c_str()), c.extensio) << c.taula;
        TancaCapaSDO(&capa);
    }
}

// With no primary key in the dictionary, ROWID serves both as key and as association field, and
// ClauEsROWID records it.
TEST_F(CapaSDO, TableWithoutPrimaryKeyStandsOnRowid)
{
    CAPA_SDO capa;
    std::string rel = Rel("SENSECLAU");
    ASSERT_EQ(ObreCapaSDO(rel.c_str(), 0, &capa, 1), 0) << ::testing::PrintToString(Caixes());
    EXPECT_STREQ(capa.CampClauPrimaria, "ROWID");
    EXPECT_EQ(capa.ClauEsROWID, 1);
    EXPECT_STREQ(capa.CampAssociacio, "ROWID");
    // The REL gives a bare table name, so the owner stays null and is not filled in with "GIS".
    EXPECT_EQ(capa.Propietari, nullptr);
    // Longitude and latitude name the dimensions; a null SRID is an empty text.
    EXPECT_EQ(capa.EnvolupantCapa.MinX, -180);
    EXPECT_EQ(capa.EnvolupantCapa.MaxY, 90);
    ASSERT_NE(capa.TextSRID, nullptr);
    EXPECT_STREQ(capa.TextSRID, "");
    ASSERT_EQ(ComptaRegistresCapaSDO(&capa), 0);
    EXPECT_EQ(capa.NRegistres, 2u);
    TancaCapaSDO(&capa);
}

TEST_F(CapaSDO, OwnerFiltersTheDictionary)
{
    // "ALTRE"."PUNTS" has its own key, column and bounds, though "GIS" comes first in the search path.
    CAPA_SDO capa;
    std::string rel = Rel("altre.punts");
    ASSERT_EQ(ObreCapaSDO(rel.c_str(), 0, &capa, 1), 0) << ::testing::PrintToString(Caixes());
    EXPECT_STREQ(capa.Propietari, "ALTRE");
    EXPECT_STREQ(capa.CampClauPrimaria, "CODI");
    EXPECT_STREQ(capa.CampGeometria, "FORMA");
    EXPECT_EQ(capa.EnvolupantCapa.MaxX, 9);
    // GIS.PUNTS declares a Y from 4500000, so a lookup that ignored the owner would show here.
    EXPECT_EQ(capa.EnvolupantCapa.MinY, 1);
    EXPECT_STREQ(capa.TextSRID, "4326");
    TancaCapaSDO(&capa);
}

TEST_F(CapaSDO, ThreeDimensionalLayerHasItsZRange)
{
    CAPA_SDO capa;
    std::string rel = Rel("COTES");
    ASSERT_EQ(ObreCapaSDO(rel.c_str(), 0, &capa, 1), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(capa.NDimensions, 3);
    // The range is the third declared dimension, -100 to 1000; the heights stored in the table go
    // from -5 to 300.
    EXPECT_EQ(capa.RangZ[0], -100);
    EXPECT_EQ(capa.RangZ[1], 1000);
    TancaCapaSDO(&capa);
}

// The REL may give a SELECT in place of a table. It is kept in parentheses, and the table after
// its FROM supplies the name, since the dictionary describes tables and not queries.
TEST_F(CapaSDO, QueryLayerKeepsItsSelectAndTable)
{
    CAPA_SDO capa;
    std::string rel = Rel("SELECT * FROM gis.punts WHERE ID > 1");
    ASSERT_EQ(ObreCapaSDO(rel.c_str(), 0, &capa, 1), 0) << ::testing::PrintToString(Caixes());
    EXPECT_STREQ(capa.SubconsultaSQL, "(SELECT * FROM gis.punts WHERE ID > 1)");
    EXPECT_STREQ(capa.Taula, "gis.punts");
    EXPECT_STREQ(capa.NomTaula, "PUNTS");
    EXPECT_STREQ(capa.CampGeometria, "GEOM");
    TancaCapaSDO(&capa);
}

// The session's characters are set through the DSN and read back on opening. The first is the
// decimal mark and the second the thousands mark: ",." gives "," and ".". A single "," leaves the
// thousands mark as an empty text, not null.
TEST_F(CapaSDO, NumericCharactersOfTheSession)
{
    struct Cas {
        const char *nls, *decimal, *milers;
    } casos[] = {{",.", ",", "."}, {",", ",", ""}, {".,", ".", ","}};
    for (const Cas &c : casos) {
        // A DSN file of its own each time: the driver manager may keep what it read.
        std::string d = carpeta + "/dsn/nls" + std::to_string(&c - casos) + ".dsn";
        EscriuDSNOracle(d, base, c.nls);
        CAPA_SDO capa;
        // c refers to an element of casos, so &c - casos is its index: 0, 1 or 2.
        std::string rel = carpeta + "/rel/nls" + std::to_string(&c - casos) + ".rel";
        EscriuRELSDO(rel, d, "PUNTS");
        ASSERT_EQ(ObreCapaSDO(rel.c_str(), 0, &capa, 1), 0) << c.nls << ::testing::PrintToString(Caixes());
        const CONNEXIO_ODBC &cn = capa.Connexio->connexions[0];
        ASSERT_NE(cn.SeparadorDecimal, nullptr);
        ASSERT_NE(cn.SeparadorMilers, nullptr);
        EXPECT_STREQ(cn.SeparadorDecimal, c.decimal) << c.nls;
        EXPECT_STREQ(cn.SeparadorMilers, c.milers) << c.nls;
        TancaCapaSDO(&capa);
    }
}

// A failed opening has to leave the context closed, which is why the same capa is opened again
// below with no TancaCapaSDO in between.
TEST_F(CapaSDO, FailuresAreReportedAndCloseTheContext)
{
    std::string sense_dsn = carpeta + "/rel/sense.rel";
    // Written by hand, because EscriuRELSDO puts in a NomFitxer line whatever it is given.
    tvtest::WriteFile(sense_dsn, "[TAULA_PRINCIPAL]\nTaula=PUNTS\n");
    std::string txt = carpeta + "/rel/txt.rel";
    // No oracle.txt is written, so the message about the extension shows that the name is judged
    // before the file's absence matters.
    EscriuRELSDO(txt, "../dsn/oracle.txt", "PUNTS");
    std::string sense_taula = carpeta + "/rel/buida.rel";
    // A blank name counts as a missing one and gives the same message 397 as an absent key.
    EscriuRELSDO(sense_taula, "../dsn/oracle.dsn", " ");
    // The REL is complete here: opening gets as far as the dictionary, which has no geometry
    // column for this table.
    std::string inexistent = Rel("NO_HI_ES", "", "inexistent.rel");
    std::string buida = Rel("BUIDA", "", "buida_taula.rel");
    struct Cas {
        std::string rel, missatge;
    } casos[] = {
        {sense_dsn, FormataMissatge(397, "NomFitxer", "TAULA_PRINCIPAL", sense_dsn.c_str())},
        {txt, "Wrong file extension. The file cannot be opened. -> txt (" + carpeta + "/dsn/oracle.txt)"},
        {sense_taula, FormataMissatge(397, "Taula", "TAULA_PRINCIPAL", sense_taula.c_str())},
        {inexistent, "Cannot get the field name that contains the graphic objects of the layer."},
    };
    for (const Cas &c : casos) {
        CAPA_SDO capa;
        // Empties the list of boxes, so that those collected after the call belong to it.
        Caixes();
        EXPECT_EQ(ObreCapaSDO(c.rel.c_str(), 0, &capa, 1), 1) << c.rel;
        auto caixes = Caixes();
        ASSERT_FALSE(caixes.empty()) << c.rel;
        EXPECT_EQ(caixes.back(), c.missatge);
        EXPECT_EQ(capa.Connexio, nullptr);
        EXPECT_EQ(capa.Taula, nullptr);
        // Without the report flag, the same failure shows nothing.
        EXPECT_EQ(ObreCapaSDO(c.rel.c_str(), 0, &capa, 0), 1) << c.rel;
        // Other boxes are tolerated; it is this message that must be absent.
        for (auto &t : Caixes()) EXPECT_EQ(t.find(c.missatge), std::string::npos) << t;
    }
    // An empty table is no failure: it opens with two dimensions and no type, and has nothing to import.
    CAPA_SDO capa;
    EXPECT_EQ(ObreCapaSDO(buida.c_str(), 0, &capa, 1), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(capa.NDimensions, 2);
    EXPECT_EQ(capa.TipusGeometria, 0u);
    TancaCapaSDO(&capa);
}

// The context is filled by hand with table, geometry column and connection, to try
// LlegeixDimensionsSDO apart from the full opening.
TEST_F(CapaSDO, FirstNullGeometryLeavesTwoDimensions)
{
    CAPA_SDO capa;
    IniciaCapaSDO(&capa);
    capa.Taula = strdup("PRIMERANULA");
    strcpy(capa.CampGeometria, "GEOM");
    ASSERT_EQ(ObreConnexioODBC(&capa.Connexio, dsn.c_str(), nullptr, nullptr, nullptr, 0, nullptr), 0);
    // 7 is no possible outcome, so the 2 checked below has to come from the call and not from the
    // initialisation.
    capa.NDimensions = 7;
    EXPECT_EQ(LlegeixDimensionsSDO(&capa), 0);
    EXPECT_EQ(capa.NDimensions, 2);
    TancaCapaSDO(&capa);
}

// The type comes from the first element and not from the geometry's own type, so RIUS gives 2 here
// and 6 in ReadsTheKindOfEachGeometryType: a multiple line begins with a plain line. A table
// without rows is no failure and gives type 0.
TEST_F(CapaSDO, TypeIsDeducedFromTheFirstElement)
{
    struct Cas {
        const char *taula, *clau;
        int resultat;
        uint32_t tipus;
    } casos[] = {{"ILLES", "ID", 0, 3}, {"RIUS", "ID", 0, 2}, {"PUNTS", "ID", 0, 1}, {"BUIDA", "ID", 0, 0}};
    for (const Cas &c : casos) {
        CAPA_SDO capa;
        IniciaCapaSDO(&capa);
        capa.Taula = strdup(c.taula);
        strcpy(capa.CampGeometria, "GEOM");
        strcpy(capa.CampClauPrimaria, c.clau);
        ASSERT_EQ(ObreConnexioODBC(&capa.Connexio, dsn.c_str(), nullptr, nullptr, nullptr, 0, nullptr), 0);
        EXPECT_EQ(DeduceixTipusGeometriaSDO(&capa), c.resultat) << c.taula;
        EXPECT_EQ(capa.TipusGeometria, c.tipus) << c.taula;
        TancaCapaSDO(&capa);
    }
}

// Stands on the catalogue fixture instead of CapaSDO, so its test makes the database and the DSN
// itself.
class CapaSDOCataleg : public tvcat::CatalegProva {};

TEST_F(CapaSDOCataleg, ReferenceSystemFromTheSrid)
{
    ASSERT_TRUE(PreparaOracle());
    // Oracle's own code 8307 is WGS 84 in longitude and latitude; EPSG 25831 is ETRS89 / UTM zone 31N.
    Escriu("M_IdOfic.dbf", tvcat::Taula{{{"PSIDGEODES", 60}, {"ID_GEODES", 40}},
                                        {{"ORA:8307", "lat/long-WGS84"}, {"EPSG:25831", "UTM-31N-ETRS89"},
                                         {"EPSG:8307", "NO-AQUEST"}}});
    std::string base = CreaBaseOracle(NomBase(), kTaulesCapa);
    ASSERT_FALSE(base.empty());
    std::string dsn = carpeta + "/o.dsn";
    EscriuDSNOracle(dsn, base);
    // 8307 has both an ORA and an EPSG row, and Oracle's must win, or ILLES would give
    // "NO-AQUEST". 25831 has just the EPSG row and is found there. RIUS has 999999, which is in
    // neither form, and SENSECLAU has a null SRID; both end as "plane".
    struct Cas {
        const char *taula, *sistema;
    } casos[] = {{"PUNTS", "UTM-31N-ETRS89"}, {"ILLES", "lat/long-WGS84"}, {"RIUS", "plane"}, {"SENSECLAU", "plane"}};
    for (const Cas &c : casos) {
        std::string rel = carpeta + "/" + c.taula + ".rel";
        EscriuRELSDO(rel, dsn, c.taula);
        CAPA_SDO capa;
        ASSERT_EQ(ObreCapaSDO(rel.c_str(), 0, &capa, 1), 0) << c.taula;
        char id[80];
        EXPECT_STREQ(DonaSistemaReferenciaCapaSDO(&capa, id), c.sistema) << c.taula;
        TancaCapaSDO(&capa);
    }
    // A context initialised but not opened is accepted and answers like a layer without SRID.
    CAPA_SDO tancada;
    IniciaCapaSDO(&tancada);
    char id[80];
    EXPECT_STREQ(DonaSistemaReferenciaCapaSDO(&tancada, id), "plane");
}

// Follows the duty to delete the REL: it starts in origen, passes to copia, and does not reach
// moguda because origen no longer has it by then. The comparisons change the flag for a while, and
// it must be back at 0 in origen and 1 in copia before they are closed.
TEST_F(CapaSDO, CopyTakesOverTheTemporaryRel)
{
    std::string rel = Rel("PUNTS", "", "temporal.rel");
    CAPA_SDO origen, copia;
    // The 1 marks the REL as temporary, to be deleted on closing.
    ASSERT_EQ(ObreCapaSDO(rel.c_str(), 1, &origen, 1), 0);
    memset(&copia, 0, sizeof copia); // a zeroed block is a valid closed context
    // With 0 as last argument the copy gets a connection of its own, so that each context can be
    // closed without the other.
    ASSERT_EQ(CopiaCapaSDO(&copia, &origen, 0), 0);
    EXPECT_EQ(origen.EsborraRelEnTancar, 0);
    EXPECT_EQ(copia.EsborraRelEnTancar, 1);
    ASSERT_NE(copia.Connexio, nullptr);
    EXPECT_NE(copia.Connexio, origen.Connexio);
    // Bits choosing what is compared: 7 takes in the record count, while 3, which lacks the bit of
    // value 4, leaves it out.
    uint8_t totes = 7;
    // The duty to delete the REL moved: the two differ in it alone.
    EXPECT_EQ(ComparaCapaSDO(&origen, &copia, &totes), 1);
    // With the flag made equal for a moment the result drops to 0, so nothing else differs. It is
    // then cleared again, or closing origen would delete the file.
    origen.EsborraRelEnTancar = 1;
    EXPECT_EQ(ComparaCapaSDO(&origen, &copia, &totes), 0);
    origen.EsborraRelEnTancar = 0;
    // Progress window and control take no part.
    copia.hDlgProgres = (HWND)0x1234;
    copia.IdControlProgres = 77;
    copia.EsborraRelEnTancar = 0;
    EXPECT_EQ(ComparaCapaSDO(&origen, &copia, &totes), 0);
    copia.EsborraRelEnTancar = 1;
    // The source still holds 0xFFFFFFFF, as its records were not counted, so 5 makes a difference.
    copia.NRegistres = 5;
    uint8_t sense_recompte = 3;
    copia.EsborraRelEnTancar = 0;
    EXPECT_EQ(ComparaCapaSDO(&origen, &copia, &sense_recompte), 0);
    EXPECT_EQ(ComparaCapaSDO(&origen, &copia, &totes), 1);
    // Gives the duty back, since the last check expects the copy to delete the file.
    copia.EsborraRelEnTancar = 1;
    EXPECT_EQ(ComparaCapaSDO(nullptr, nullptr, &totes), 0);
    EXPECT_EQ(ComparaCapaSDO(&origen, nullptr, &totes), 1);
    // Moving the connection leaves the source without one.
    CAPA_SDO moguda;
    IniciaCapaSDO(&moguda);
    // Kept beforehand, because the move clears the pointer in origen.
    BDODBC *connexio = origen.Connexio;
    ASSERT_EQ(CopiaCapaSDO(&moguda, &origen, 1), 0);
    EXPECT_EQ(moguda.Connexio, connexio);
    EXPECT_EQ(origen.Connexio, nullptr);
    EXPECT_STREQ(DonaExtensioCapaSDO(&origen), ""); // no connection
    // The order of closing is part of the test: the file must outlive origen and moguda, and go
    // with copia.
    TancaCapaSDO(&origen);
    TancaCapaSDO(&moguda);
    EXPECT_EQ(AccesFitxer(rel.c_str(), 0), 0); // the source kept the file
    TancaCapaSDO(&copia);
    EXPECT_NE(AccesFitxer(rel.c_str(), 0), 0); // the copy deleted it
}

} // namespace

namespace {

// A delimited name is the table as written (mixed case, a blank); an undelimited one is folded to upper case.
class NomsSDO : public ProvaOracle {};

// The two tables differ in name by case alone, and a mix-up shows twice: TOrder has two points and
// a field NOM, TORDER one point and no NOM.
TEST_F(NomsSDO, ADelimitedTableNameIsLookedUpAsWritten)
{
    ASSERT_TRUE(Prepara("noms_sdo", R"SQL(
CREATE TABLE "GIS"."TOrder" ("ID" integer PRIMARY KEY, "NOM" varchar(5), "GEOM" geometry);
INSERT INTO "GIS"."TOrder" VALUES (1, 'a', 'POINT(1 2)'), (2, 'b', 'POINT(3 4)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'TOrder', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."TORDER" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."TORDER" VALUES (1, 'POINT(5 5)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'TORDER', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
)SQL"));
    // Quotes keep the case, whether single, doubled or after an owner. The last name has the right
    // capitals but no quotes, so it is folded to TORDER and gives 1 point.
    const struct {
        const char *taula;
        uint32_t punts;
        bool nom;
    } casos[] = {{"\"TOrder\"", 2, true}, {"\"\"TOrder\"\"", 2, true}, {"GIS.\"TOrder\"", 2, true},
                 {"torder", 1, false}, {"TOrder", 1, false}};
    int n = 0;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.taula);
        CAPA_SDO capa;
        ASSERT_TRUE(ObreCapa(&capa, c.taula)) << ::testing::PrintToString(Caixes());
        std::string sortida = carpeta + "/noms" + std::to_string(n++) + ".pnt";
        // The output name has to be in the context before ImportaCapaSDO runs; the field is a
        // fixed array, so the copy is bounded by its size.
        CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
        EXPECT_EQ(ImportaCapaSDO(&capa, nullptr, nullptr, nullptr, nullptr, 0, 0), 0) << ::testing::PrintToString(Caixes());
        ASSERT_NE(capa.TaulaAtributs, nullptr);
        bool te_nom = false;
        // Looks for the field in the table that the import left in the context, so the context
        // must still be open.
        for (uint32_t i = 0; i < capa.TaulaAtributs->ncamps; i++) te_nom = te_nom || !strcmp(capa.TaulaAtributs->Camp[i].NomCamp, "NOM");
        EXPECT_EQ(te_nom, c.nom);
        // The records stand in a table beside the points: "noms0.pnt" loses its four-character
        // extension and gains "T.dbf", which gives "noms0T.dbf".
        DBFHandle h = DBFOpen((sortida.substr(0, sortida.size() - 4) + "T.dbf").c_str(), "rb");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ((uint32_t)DBFGetRecordCount(h), c.punts);
        DBFClose(h);
        TancaCapaSDO(&capa);
    }
}

} // namespace

namespace {

// A password kept in the DSN file that holds ';' and braces logs in, as the same password given on the
// connection does.
TEST_F(NomsSDO, APasswordInTheDsnFileHoldingSemicolonsLogsIn)
{
    // The SQL is empty because the test needs a database to connect to but no tables.
    ASSERT_TRUE(Prepara("clau_sdo", ""));
    const char kClau[] = "p;w{d}}=x";
    // Users belong to the whole server and not to one database, so this one may already exist. The
    // block passes over duplicate_object, and the ALTER USER that follows sets the password either
    // way.
    ASSERT_EQ(odbctest::PsqlPG("postgres", std::string("DO $$ BEGIN CREATE USER ") + odbctest::kUsuariPGClau +
                                               "; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"),
              "");
    ASSERT_EQ(odbctest::PsqlPG("postgres", std::string("ALTER USER ") + odbctest::kUsuariPGClau + " PASSWORD 'p;w{d}}=x'"), "");
    std::string text = tvtest::ReadFile(dsn);
    // The replacement runs from "Username=" up to, but not including, the line break, so the lines
    // after it stay as they were and the password gets a line of its own.
    size_t u = text.find("Username=");
    ASSERT_NE(u, std::string::npos);
    text.replace(u, text.find('\n', u) - u, std::string("Username=") + odbctest::kUsuariPGClau + "\nPassword=" + kClau);
    std::string dsn_clau = carpeta + "/clau.dsn";
    tvtest::WriteFile(dsn_clau, text);
    // Both rounds use the same DSN file. In the first, user and password are passed as null and
    // have to come from the file; in the second they are arguments.
    for (bool al_fitxer : {true, false}) {
        SCOPED_TRACE(al_fitxer ? "in the file" : "on the connection");
        BDODBC *bd = nullptr;
        // A failure here is not fatal, so the other round still runs and the file with the
        // password is removed at the end.
        EXPECT_EQ(ObreConnexioODBC(&bd, tvtest::W(dsn_clau).c_str(), al_fitxer ? nullptr : odbctest::kUsuariPGClau,
                                   al_fitxer ? nullptr : kClau, nullptr, 0, nullptr),
                  0)
            << ::testing::PrintToString(Caixes());
        // Searches for a piece from the middle of the password, so a box that shows it cut short
        // at either end is noticed too.
        for (const std::string &c : Caixes()) EXPECT_EQ(c.find("w{d"), std::string::npos) << "a box shows the password";
        if (bd) AlliberaBDODBC(bd);
    }
    remove(dsn_clau.c_str());
}

} // namespace
