// The import of Oracle Spatial line and polygon layers through the stand-in driver, compared with what
// ogr2ogr reads from the same PostGIS tables (coordinates, attributes) and with PostGIS's own lengths,
// perimeters and areas; the files read back by the project's vector readers, the tables by shapelib.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/memoria.h"
#include "general/temporal.h"
#include "oracle_pg.h"
#include "sdo/sdo_geometria.h"
#include "sdo/sdo_importa.h"
#include "general/ini.h"
#include "sdo/sdotop.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "validador_topologia.h"

using namespace oracletest;

namespace {

// Row 3 of LINIES and of POLIGONS has a NULL geometry, so record numbers fall behind the
// identifiers after it: POLIGONS 4 becomes polygon 3. The areas of POLIGONS are 100 - 4 - 2 = 94,
// 50 + 100 = 150, 100 and 100 - 4 = 96. Each layer also needs its row in sdo_geom_metadata_table,
// with the range and tolerance of its axes. Changing a row here changes the counts and extents
// expected below.
const char kTaulesLinies[] = R"SQL(
CREATE TABLE "GIS"."LINIES" ("ID" integer PRIMARY KEY, "NOM" varchar(20), "AMPLE" numeric(6,2), "GEOM" geometry);
INSERT INTO "GIS"."LINIES" VALUES
  (1, 'recta', 4.5, 'LINESTRING(0 0, 10 0, 10 10, 20 10.25)'),
  (2, 'doble', NULL, 'MULTILINESTRING((100 100, 110 110),(120 120, 130 120, 140 130))'),
  (3, 'nul', 1, NULL),
  (4, 'tancada', 2.25, 'LINESTRING(50 50, 60 50, 60 60, 50 50)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'LINIES', 'GEOM',
  ARRAY[ROW('X', 0, 200, 0.005)::sdo_dim_element, ROW('Y', 0, 200, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."CARRERS" ("ID" integer PRIMARY KEY, "NOM" varchar(20), "GEOM" geometry);
INSERT INTO "GIS"."CARRERS" VALUES (1, 'Plaça del Lleó', 'LINESTRING(0 0, 1 1)'),
  (2, 'Nord → Sud', 'LINESTRING(2 2, 3 3)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'CARRERS', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."POLIGONS" ("ID" integer PRIMARY KEY, "NOM" varchar(20), "GEOM" geometry);
INSERT INTO "GIS"."POLIGONS" VALUES
  (1, 'forats', 'POLYGON((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2), (6 6, 6 8, 8 8, 6 6))'),
  (2, 'multi', 'MULTIPOLYGON(((20 0, 30 0, 30 10, 20 0)), ((40 0, 50 0, 50 10, 40 10, 40 0)))'),
  (3, 'nul', NULL),
  (4, 'horari', 'POLYGON((100 0, 100 10, 110 10, 110 0, 100 0))'),
  (5, 'mateix', 'POLYGON((150 0, 160 0, 160 10, 150 10, 150 0), (152 2, 154 2, 154 4, 152 4, 152 2))');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'POLIGONS', 'GEOM',
  ARRAY[ROW('X', 0, 200, 0.005)::sdo_dim_element, ROW('Y', 0, 200, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."CLAUS" ("CODI" varchar(40) PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."CLAUS" VALUES
  ('a''; DROP TABLE "GIS"."LINIES"; --', 'POLYGON((0 0, 1 0, 1 1, 0 0))'),
  ('b /* c */ '' OR ''1''=''1', 'POLYGON((5 5, 6 5, 6 6, 5 5))');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'CLAUS', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."BLANCS" ("CODI" varchar(10) PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."BLANCS" VALUES ('x', 'LINESTRING(0 0, 1 1)'), (' x', 'LINESTRING(2 2, 3 3)'),
  ('  x', 'LINESTRING(4 4, 5 5)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'BLANCS', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."ZONES" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."ZONES" VALUES (1, ST_SetSRID('POLYGON((430000 4580000, 431000 4580000, 431000 4581000, 430000 4580000))'::geometry, 25831));
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'ZONES', 'GEOM',
  ARRAY[ROW('X', 400000, 500000, 0.005)::sdo_dim_element, ROW('Y', 4500000, 4700000, 0.005)::sdo_dim_element], 25831);
CREATE TABLE "GIS"."BUIDA" ("ID" integer PRIMARY KEY, "NOM" varchar(5), "GEOM" geometry);
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'BUIDA', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."MOLTES" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."MOLTES" SELECT i, ST_MakeLine(ST_MakePoint(i, 0), ST_MakePoint(i, 1)) FROM generate_series(1, 60000) i;
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'MOLTES', 'GEOM',
  ARRAY[ROW('X', 0, 70000, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."DOBLES" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."DOBLES" SELECT i, ST_Collect(ST_MakeLine(ST_MakePoint(i, 0), ST_MakePoint(i, 1)),
  ST_MakeLine(ST_MakePoint(i, 2), ST_MakePoint(i, 3))) FROM generate_series(1, 30000) i;
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'DOBLES', 'GEOM',
  ARRAY[ROW('X', 0, 40000, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."LINIES3D" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."LINIES3D" VALUES (1, 'LINESTRING Z(0 0 10, 5 0 20, 5 5 -1.5)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'LINIES3D', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element,
        ROW('Z', -100, 100, 0.005)::sdo_dim_element], NULL);
)SQL";

using tvtest::AnellLlegit;
using tvtest::AnellsWKT;
using tvtest::ArcLlegit;
using tvtest::LlegeixArcs;
using tvtest::MateixAnell;

// Every test starts from the tables above, prepared by SetUp, and writes its output under the
// fixture's folder. The tests open their own context and must close it themselves.
class LiniesSDO : public ProvaOracle {
  protected:
    void SetUp() override { ASSERT_TRUE(Prepara("linies_sdo", kTaulesLinies)); }
    int Importa(CAPA_SDO *capa, const std::string &taula, const std::string &sortida, uint8_t nomes_estructura = 0,
                const ENVOLUPANT *finestra = nullptr, uint8_t id_extra = 0)
    {
        // A function that returns a value cannot use ASSERT, so a failed opening is recorded here
        // and the import is still tried. The context stays open for the caller, who reads from it
        // and then closes it.
        EXPECT_TRUE(ObreCapa(capa, taula));
        CopiaCadenaAcotada(capa->NomFitxerSortida, sortida.c_str(), sizeof capa->NomFitxerSortida);
        // The answer is passed on unchanged: the tests expect 0 when geometries were imported and
        // 2 when there were none.
        return ImportaLiniesPoligonsSDO(capa, nomes_estructura, nullptr, finestra, id_extra, nullptr, 0, nullptr);
    }
};

TEST_F(LiniesSDO, LinesAsOgrReadsThem)
{
    CAPA_SDO capa;
    std::string sortida = carpeta + "/linies.arc";
    ASSERT_EQ(Importa(&capa, "LINIES", sortida), 0) << ::testing::PrintToString(Caixes());
    CAPCALERA_VECTOR cap;
    std::vector<ArcLlegit> arcs = LlegeixArcs(sortida, &cap);
    // One line per line string, the NULL geometry left out; PostGIS measures each.
    std::vector<std::string> ogr =
        Ogr(base, "SELECT \"NOM\", ST_Length(g.geom) AS l, ST_NPoints(g.geom) AS n, g.geom FROM \"GIS\".\"LINIES\", "
                  "ST_Dump(\"GEOM\") g ORDER BY \"ID\", g.path",
            false, true);
    ASSERT_EQ(arcs.size(), ogr.size());
    // One line from row 1, two from row 2, none from the NULL row and one from row 4.
    ASSERT_EQ(arcs.size(), 4u);
    DBFHandle h = DBFOpen((carpeta + "/liniesA.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DBFGetRecordCount(h), 4);
    int nom = DBFGetFieldIndex(h, "NOM"), llarg = DBFGetFieldIndex(h, "LONG_ARC"), nv = DBFGetFieldIndex(h, "N_VERTEXS");
    int ini = DBFGetFieldIndex(h, "NODE_INI"), fi = DBFGetFieldIndex(h, "NODE_FI"), ample = DBFGetFieldIndex(h, "AMPLE");
    // shapelib gives -1 for a field that is not there, so the columns are checked before they are
    // read by index.
    ASSERT_GE(nom, 0);
    ASSERT_GE(ample, 0);
    for (size_t i = 0; i < arcs.size(); i++) {
        std::vector<std::string> c = CampsCSV(ogr[i]);
        ASSERT_EQ(c.size(), 4u) << ogr[i];
        // The geometry comes first in the CSV, then NOM, the length and the vertex count. Arc i,
        // record i and output row i are the same line because the query orders by ID and then by
        // part.
        std::vector<AnellLlegit> o = AnellsWKT(c[0]);
        ASSERT_EQ(o.size(), 1u) << c[0];
        EXPECT_TRUE(MateixAnell(arcs[i].vertexs, o[0])) << i;
        EXPECT_EQ(arcs[i].reg.N_VERTEXS, (uint32_t)atoi(c[3].c_str()));
        // The arc record is held to 1e-9 and the table to 1e-6, since a DBF keeps its numbers as
        // decimal text of limited width.
        EXPECT_NEAR(arcs[i].reg.LONG_ARC, strtod(c[2].c_str(), nullptr), 1e-9) << i;
        EXPECT_STREQ(DBFReadStringAttribute(h, (int)i, nom), c[1].c_str());
        EXPECT_NEAR(DBFReadDoubleAttribute(h, (int)i, llarg), strtod(c[2].c_str(), nullptr), 1e-6);
        EXPECT_EQ(DBFReadIntegerAttribute(h, (int)i, nv), atoi(c[3].c_str()));
        // The table names the nodes of the node file.
        EXPECT_EQ((uint32_t)DBFReadIntegerAttribute(h, (int)i, ini), arcs[i].reg.NODE_INI) << i;
        EXPECT_EQ((uint32_t)DBFReadIntegerAttribute(h, (int)i, fi), arcs[i].reg.NODE_FI) << i;
    }
    // Both line strings of one row carry its attributes; a closed line starts and ends at one node.
    EXPECT_STREQ(DBFReadStringAttribute(h, 1, nom), "doble");
    EXPECT_STREQ(DBFReadStringAttribute(h, 2, nom), "doble");
    EXPECT_EQ(DBFReadDoubleAttribute(h, 0, ample), 4.5);
    EXPECT_EQ(arcs[3].reg.NODE_INI, arcs[3].reg.NODE_FI);
    DBFClose(h);
    // X runs from 0, in row 1, to 140, the last vertex of the second part of row 2.
    EXPECT_EQ(cap.envolupant.MinX, 0);
    EXPECT_EQ(cap.envolupant.MaxX, 140);
    // An answer of 0 means that the file is there: the nodes and the REL of the lines must come
    // with the arcs.
    EXPECT_EQ(AccesFitxer((carpeta + "/linies.nod").c_str(), 0), 0);
    EXPECT_EQ(AccesFitxer((carpeta + "/liniesA.rel").c_str(), 0), 0);
    TancaCapaSDO(&capa);
}

// The lines' table is in its code page, 1252, as GDAL reads it; the arrow, which the page lacks, is "?", counted.
TEST_F(LiniesSDO, TextsInTheTablesCodePage)
{
    CAPA_SDO capa;
    // Boxes from the setup are taken away first, so that the search below sees those of the
    // import.
    Caixes();
    ASSERT_EQ(Importa(&capa, "CARRERS", carpeta + "/carrers.arc"), 0) << ::testing::PrintToString(Caixes());
    TancaCapaSDO(&capa);
    std::vector<std::string> caixes = Caixes();
    bool comptat = false;
    // rfind with position 0 matches only at the start of the text, so "11 characters of layer"
    // would not pass for a count of 1.
    for (const std::string &c : caixes) comptat = comptat || c.rfind("1 characters of layer ", 0) == 0;
    EXPECT_TRUE(comptat) << ::testing::PrintToString(caixes);
    // The error output is joined to the rows so that a failing ogr2ogr shows its reason in the
    // message below.
    std::vector<std::string> gdal = tvtest::CommandOutputLines(
        "ogr2ogr -f CSV /vsistdout/ " + tvtest::QuoteForCommand(carpeta + "/carrersA.dbf") + " -sql 'SELECT NOM FROM carrersA' 2>&1");
    // The header line and two rows.
    ASSERT_EQ(gdal.size(), 3u) << "ogr2ogr (Debian package gdal-bin): " << ::testing::PrintToString(gdal);
    EXPECT_EQ(CampsCSV(gdal[1]).back(), "Pla\u00e7a del Lle\u00f3");
    EXPECT_EQ(CampsCSV(gdal[2]).back(), "Nord ? Sud");
}

TEST_F(LiniesSDO, PolygonsWithHolesAsOgrReadsThem)
{
    CAPA_SDO capa;
    std::string sortida = carpeta + "/poligons.pol";
    // The last argument asks for the extra identifier, which appears below as ID_GRAFIC2.
    ASSERT_EQ(Importa(&capa, "POLIGONS", sortida, 0, nullptr, 1), 0) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(capa.TipusGeometria == 3 || capa.TipusGeometria == 7) << capa.TipusGeometria;
    std::vector<std::string> ogr = Ogr(base,
                                       "SELECT \"NOM\", ST_Area(\"GEOM\") AS a, ST_Perimeter(\"GEOM\") AS p, "
                                       "ST_NRings(\"GEOM\") AS r, \"GEOM\" FROM \"GIS\".\"POLIGONS\" WHERE "
                                       "\"GEOM\" IS NOT NULL ORDER BY \"ID\"",
                                       false, true);
    ASSERT_EQ(ogr.size(), 4u);
    // The structure starts zeroed and is released by AlliberaAnellsCapaPoligons once its rings
    // have been compared. This reader answers 1 on success, where most calls of these tests answer
    // 0.
    ANELLS_CAPA_POLIGONS c{};
    ASSERT_EQ(LlegeixAnellsCapaPoligons(sortida.c_str(), &c, false), 1) << ::testing::PrintToString(Caixes());
    // Four rows have a geometry, and polygon 0 is the outside, which has a record in the table
    // too.
    ASSERT_EQ(c.NPoligons, 5u);
    DBFHandle h = DBFOpen((carpeta + "/poligonsP.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DBFGetRecordCount(h), 5);
    int nom = DBFGetFieldIndex(h, "NOM"), area = DBFGetFieldIndex(h, "AREA"), per = DBFGetFieldIndex(h, "PERIMETRE");
    int npolig = DBFGetFieldIndex(h, "N_POLIG"), id = DBFGetFieldIndex(h, "ID_GRAFIC"), id2 = DBFGetFieldIndex(h, "ID_GRAFIC2");
    ASSERT_GE(id2, 0);
    // The extra identifier is added after the layer's own columns, so it must be the last field.
    EXPECT_EQ(id2, DBFGetFieldCount(h) - 1);
    EXPECT_EQ(DBFReadIntegerAttribute(h, 0, id), 0);
    // Polygon 0 has no row in the database, so polygon p is compared with output row p - 1.
    for (uint32_t p = 1; p < c.NPoligons; p++) {
        std::vector<std::string> o = CampsCSV(ogr[p - 1]);
        ASSERT_EQ(o.size(), 5u) << ogr[p - 1];
        std::vector<AnellLlegit> anells = AnellsWKT(o[0]);
        const ANELLS_POLIGON_CAPA &pc = c.Poligons[p];
        // The ring counts must agree before the loop, which uses the same index on both lists.
        ASSERT_EQ(pc.NAnells, anells.size()) << p;
        // The rings of a polygon lie one after another in a single array, so the pointer moves on
        // by the vertex count of each ring to reach the next.
        const PUNT_2D *v = pc.Vertexs;
        for (uint32_t r = 0; r < pc.NAnells; r++) {
            AnellLlegit nostre(v, v + pc.NVertexsAnell[r]);
            v += pc.NVertexsAnell[r];
            EXPECT_TRUE(MateixAnell(nostre, anells[r])) << p << " " << r;
        }
        EXPECT_STREQ(DBFReadStringAttribute(h, (int)p, nom), o[1].c_str());
        EXPECT_NEAR(DBFReadDoubleAttribute(h, (int)p, area), strtod(o[2].c_str(), nullptr), 1e-6) << p;
        EXPECT_NEAR(DBFReadDoubleAttribute(h, (int)p, per), strtod(o[3].c_str(), nullptr), 1e-6) << p;
        EXPECT_EQ(DBFReadIntegerAttribute(h, (int)p, npolig), atoi(o[4].c_str())) << p;
        // With no polygon split or joined, the extra identifier is the record number itself.
        EXPECT_EQ(DBFReadIntegerAttribute(h, (int)p, id2), (int)p);
    }
    // The server hands outer rings counter-clockwise and holes clockwise, however they are stored; the
    // polygon lies on the right of its walk, so every ring is walked backwards (0x04). The stored hole that
    // runs the way of its outer ring is taken away: PostGIS's 96, not 104.
    const ANELLS_POLIGON_CAPA &forats = c.Poligons[1];
    // One arc for each ring: the outer one and two holes. The values 0x07 and 0x06 differ only in
    // the bit 0x01, which is set on the outer ring and clear on the holes.
    ASSERT_EQ(forats.NArcs, 3u);
    EXPECT_EQ(forats.Llista[0].flags, 0x07);
    EXPECT_EQ(forats.Llista[1].flags, 0x06);
    EXPECT_EQ(forats.Llista[2].flags, 0x06);
    // Polygon 3 is the row 'horari', stored clockwise. Its flags are those of polygon 1, stored
    // the other way round, because the server has already turned the ring.
    EXPECT_EQ(c.Poligons[3].Llista[0].flags, 0x07);
    // Polygon 4 is the row 'mateix', whose hole is stored counter-clockwise like its outer ring.
    // It must still come out flagged as a hole, and its area as 100 - 4.
    const ANELLS_POLIGON_CAPA &mateix = c.Poligons[4];
    ASSERT_EQ(mateix.NArcs, 2u);
    EXPECT_EQ(mateix.Llista[0].flags, 0x07);
    EXPECT_EQ(mateix.Llista[1].flags, 0x06);
    EXPECT_NEAR(DBFReadDoubleAttribute(h, 4, area), 96, 1e-9);
    AlliberaAnellsCapaPoligons(&c);
    DBFClose(h);
    // The independent check: arcs, nodes, lists, sides and orientation; every polygon valid for GEOS.
    EXPECT_EQ(tvtest::ValidaTopologia(carpeta + "/poligons", carpeta + "/poligons").errors, "");
    // The two outer rings of one polygon mark the file.
    FILE *f = ObreFitxer(sortida.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(LlegeixCapcaleraVector(f, ".pol", &cap), 0);
    fclose(f);
    // Both bits have to be set, so the masked value is compared with the pair and not just with
    // zero.
    EXPECT_EQ(cap.flags & (VEC_POL_GRUPS | VEC_POL_INDEPENDENTS), VEC_POL_GRUPS | VEC_POL_INDEPENDENTS);
    // A polygon layer is written together with the arcs that bound it, their table and the REL of
    // the polygons.
    EXPECT_EQ(AccesFitxer((carpeta + "/poligons.arc").c_str(), 0), 0);
    EXPECT_EQ(AccesFitxer((carpeta + "/poligonsA.dbf").c_str(), 0), 0);
    EXPECT_EQ(AccesFitxer((carpeta + "/poligonsP.rel").c_str(), 0), 0);
    TancaCapaSDO(&capa);
}

TEST_F(LiniesSDO, StructureOnlyAndAnEmptyWindow)
{
    CAPA_SDO capa;
    // The log is opened before the import so that it holds the statements the import sends.
    RegistreDriver registre(carpeta + "/driver.log");
    std::string sortida = carpeta + "/buida.arc";
    // Asking for the structure alone gives the same answer as a layer with nothing to import, 2,
    // although the table has lines.
    ASSERT_EQ(Importa(&capa, "LINIES", sortida, 1), 2) << ::testing::PrintToString(Caixes());
    // The element query names SDO_ELEM_INFO, so its absence from every logged statement shows that
    // no geometry was asked for.
    for (const std::string &t : registre.Textos()) EXPECT_EQ(t.find("SDO_ELEM_INFO"), std::string::npos) << t;
    DBFHandle h = DBFOpen((carpeta + "/buidaA.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    // The table has no records but keeps its fields, both the layer's own (NOM) and those added
    // for the arcs (NODE_FI).
    EXPECT_EQ(DBFGetRecordCount(h), 0);
    EXPECT_GE(DBFGetFieldIndex(h, "NOM"), 0);
    EXPECT_GE(DBFGetFieldIndex(h, "NODE_FI"), 0);
    DBFClose(h);
    TancaCapaSDO(&capa);
    // No geometry in the window: polygon 0 alone, its record identifier 0.
    CAPA_SDO pol;
    // The layer lies within 0 to 200 on both axes, so this window meets none of its polygons.
    ENVOLUPANT fora{1000, 2000, 1000, 2000};
    std::string sortida_pol = carpeta + "/fora.pol";
    ASSERT_EQ(Importa(&pol, "POLIGONS", sortida_pol, 0, &fora), 2) << ::testing::PrintToString(Caixes());
    h = DBFOpen((carpeta + "/foraP.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    // A polygon table is never without the record of the outside here, so an empty result has one
    // record where the line table above had none.
    ASSERT_EQ(DBFGetRecordCount(h), 1);
    EXPECT_EQ(DBFReadIntegerAttribute(h, 0, DBFGetFieldIndex(h, "ID_GRAFIC")), 0);
    DBFClose(h);
    TancaCapaSDO(&pol);
}

TEST_F(LiniesSDO, KeysWithQuotesAndCommentsStayValues)
{
    CAPA_SDO capa;
    RegistreDriver registre(carpeta + "/driver.log");
    std::string sortida = carpeta + "/claus.pol";
    ASSERT_EQ(Importa(&capa, "CLAUS", sortida), 0) << ::testing::PrintToString(Caixes());
    ANELLS_CAPA_POLIGONS c{};
    ASSERT_EQ(LlegeixAnellsCapaPoligons(sortida.c_str(), &c, false), 1);
    // Two rows and the outside. A key that broke its statement would lose its geometry or fail the
    // import.
    EXPECT_EQ(c.NPoligons, 3u);
    AlliberaAnellsCapaPoligons(&c);
    DBFHandle h = DBFOpen((carpeta + "/clausP.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    int codi = DBFGetFieldIndex(h, "CODI");
    ASSERT_GE(codi, 0);
    // The doubled quotes of the SQL are single in the stored value, and that is how they must
    // return. Records 1 and 2 follow the order of the keys, with record 0 for the outside.
    EXPECT_STREQ(DBFReadStringAttribute(h, 1, codi), "a'; DROP TABLE \"GIS\".\"LINIES\"; --");
    EXPECT_STREQ(DBFReadStringAttribute(h, 2, codi), "b /* c */ ' OR '1'='1");
    DBFClose(h);
    // The table is still there.
    EXPECT_EQ(odbctest::PsqlPG(base, "SELECT count(*) FROM \"GIS\".\"LINIES\""), "4\n");
    TancaCapaSDO(&capa);
}

// Keys that differ only by their leading blanks are three rows, each with its own line and its key whole.
TEST_F(LiniesSDO, LeadingBlanksOfKeysAreTheirOwn)
{
    CAPA_SDO capa;
    std::string sortida = carpeta + "/blancs.arc";
    ASSERT_EQ(Importa(&capa, "BLANCS", sortida), 0) << ::testing::PrintToString(Caixes());
    CAPCALERA_VECTOR cap;
    std::vector<ArcLlegit> arcs = LlegeixArcs(sortida, &cap);
    std::vector<std::string> ogr = Ogr(base, "SELECT \"CODI\", \"GEOM\" FROM \"GIS\".\"BLANCS\"", false, true);
    // If blanks were trimmed when keys are compared, lines would be joined or repeated and this
    // count would differ.
    ASSERT_EQ(arcs.size(), ogr.size());
    std::vector<std::string> claus;
    // The cell is read with CellaDbf because shapelib's string reader, in its usual build, drops
    // the leading blanks that are being tested.
    for (size_t i = 0; i < arcs.size(); i++) claus.push_back(CellaDbf(carpeta + "/blancsA.dbf", (uint32_t)i, "CODI"));
    // Sorting makes the check independent of the order in which the server gave the keys. A blank
    // sorts before "x", so the key with most blanks comes first.
    std::sort(claus.begin(), claus.end());
    EXPECT_EQ(claus, (std::vector<std::string>{"  x", " x", "x"}));
    TancaCapaSDO(&capa);
}

TEST_F(LiniesSDO, ThreeDimensionalLinesKeepTheirZ)
{
    CAPA_SDO capa;
    std::string sortida = carpeta + "/z.arc";
    ASSERT_EQ(Importa(&capa, "LINIES3D", sortida), 0) << ::testing::PrintToString(Caixes());
    FILE *f = ObreFitxer(sortida.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(LlegeixCapcaleraVector(f, ".arc", &cap), 0);
    // A layer whose metadata has a third axis must give a file marked as 3D, or the section read
    // below would not be there.
    EXPECT_EQ(cap.flags & VEC_3D, VEC_3D);
    // The arc records start right after the header, so the file is placed there before they are
    // read.
    fseek(f, MIDA_CAPCALERA_VECTOR, SEEK_SET);
    // The records come first because the reader of the Z section takes them to find the heights of
    // each arc.
    REGISTRE_ARC *arcs = LlegeixArcsVector(f, cap.nElements, sortida.c_str(), false);
    ASSERT_NE(arcs, nullptr);
    double zmin = 0, zmax = 0;
    REGISTRE_Z *rz = LlegeixSeccio3DArcs(f, arcs, cap.nElements, &zmin, &zmax);
    ASSERT_NE(rz, nullptr);
    // The heights of the line are 10, 20 and -1.5. The lowest is on the last vertex, so a range
    // taken from the first ones would be wrong.
    EXPECT_EQ(zmin, -1.5);
    EXPECT_EQ(zmax, 20);
    // These two arrays are released with the C library's free, unlike the vertex buffers, which go
    // back to the project's allocator.
    free(rz);
    free(arcs);
    fclose(f);
    TancaCapaSDO(&capa);
}

TEST_F(LiniesSDO, LargeLayerIsReadInBlocksOfKeys)
{
    CAPA_SDO capa;
    // The number of blocks does not show in the output files, so it is taken from the statements
    // in the driver's log.
    RegistreDriver registre(carpeta + "/driver.log");
    std::string sortida = carpeta + "/moltes.arc";
    ASSERT_EQ(Importa(&capa, "MOLTES", sortida), 0) << ::testing::PrintToString(Caixes());
    // Two blocks: the keys below the key of row 50,000 of the ordered keys, then the rest.
    int blocs = 0;
    // A block is recognised by two marks together: the element column and a comparison of the key
    // with a quoted bound, either below it or from it upwards. Other statements may have one of
    // the marks and are not counted.
    for (const std::string &t : registre.Textos())
        if (t.find("SDO_ELEM_INFO") != std::string::npos && (t.find(" < '") != std::string::npos || t.find(" >= '") != std::string::npos))
            blocs++;
    // 60,000 keys with a limit of 50,000 need a single bound, which gives one block below it and
    // one from it on.
    EXPECT_EQ(blocs, 2);
    FILE *f = ObreFitxer(sortida.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(LlegeixCapcaleraVector(f, ".arc", &cap), 0);
    fclose(f);
    // One arc for each key. A bound taken in both blocks would give 60,001 and a bound taken in
    // neither 59,999.
    EXPECT_EQ(cap.nElements, 60000u);
    EXPECT_EQ(cap.envolupant.MinX, 1);
    EXPECT_EQ(cap.envolupant.MaxX, 60000);
    DBFHandle h = DBFOpen((carpeta + "/moltesA.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetRecordCount(h), 60000);
    // Every key once.
    int id = DBFGetFieldIndex(h, "ID");
    ASSERT_GE(id, 0);
    // The key is used as the index, so there is one place more than keys and place 0 stays unused.
    std::vector<bool> vist(60001, false);
    for (int i = 0; i < DBFGetRecordCount(h); i++) {
        int k = DBFReadIntegerAttribute(h, i, id);
        // The range is asserted, not just expected, because the next lines index the vector with
        // this value.
        ASSERT_TRUE(k >= 1 && k <= 60000) << k;
        // No key twice, and 60,000 records within 1 to 60,000, leave no room for a missing key.
        EXPECT_FALSE(vist[k]) << k;
        vist[k] = true;
    }
    DBFClose(h);
    TancaCapaSDO(&capa);
}

// 30,000 geometries of two lines each: more element rows than one counting block holds, fewer keys than a
// block of keys, so the rows are read again as one block of keys.
TEST_F(LiniesSDO, ManyElementsUnderOneBlockOfKeysAreAllRead)
{
    CAPA_SDO capa;
    std::string sortida = carpeta + "/dobles.arc";
    ASSERT_EQ(Importa(&capa, "DOBLES", sortida), 0) << ::testing::PrintToString(Caixes());
    FILE *f = ObreFitxer(sortida.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(LlegeixCapcaleraVector(f, ".arc", &cap), 0);
    fclose(f);
    // 30,000 keys by two lines. Stopping at the end of the first counting block would give fewer
    // arcs.
    EXPECT_EQ(cap.nElements, 60000u);
    EXPECT_EQ(cap.envolupant.MinX, 1);
    EXPECT_EQ(cap.envolupant.MaxX, 30000);
    EXPECT_EQ(cap.envolupant.MinY, 0);
    // The second line of each geometry goes from Y 2 to Y 3, so a maximum of 1 would mean that the
    // second lines were lost.
    EXPECT_EQ(cap.envolupant.MaxY, 3);
    DBFHandle h = DBFOpen((carpeta + "/doblesA.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DBFGetRecordCount(h), 60000);
    // Each key on two records.
    int id = DBFGetFieldIndex(h, "ID");
    ASSERT_GE(id, 0);
    std::vector<int> vist(30001, 0);
    for (int i = 0; i < DBFGetRecordCount(h); i++) {
        int k = DBFReadIntegerAttribute(h, i, id);
        ASSERT_TRUE(k >= 1 && k <= 30000) << k;
        vist[k]++;
    }
    DBFClose(h);
    // Place 0 is skipped because no key has that number. A total of 60,000 could hide a key with
    // three records and another with one; this count cannot.
    EXPECT_EQ(std::count(vist.begin() + 1, vist.end(), 2), 30000);
    TancaCapaSDO(&capa);
}

// ---- Arcs of circle ----

struct VertexsSDO {
    // Null pointers and capacity 0 tell DensificaArcsSDO to make the buffers. They grow in step,
    // so one capacity serves both.
    PUNT_2D *v = nullptr;
    double *z = nullptr;
    uint32_t n = 0, capacitat = 0;
    // The buffers come from the project's global allocator and must go back to it, also when an
    // ASSERT ends the test early.
    ~VertexsSDO()
    {
        AlliberaMemoriaGlobal(v);
        AlliberaMemoriaGlobal(z);
    }
};

TEST(ArcsSDO, CircleThroughThreePoints)
{
    // The circle of radius 5 about (1, 2), given counter-clockwise.
    const PUNT_2D p[3] = {{6, 2}, {1, 7}, {-4, 2}};
    VertexsSDO u;
    // The second flag asks for the whole circle through the three points and not for the arc
    // between the first and the last. The first flag is false because there are no heights.
    ASSERT_EQ(DensificaArcsSDO(p, nullptr, 3, &u.v, &u.z, &u.n, &u.capacitat, false, true, "m"), 0);
    // Chords of 5/1050 at most: 2 pi / (2 asin(1/2100)) = 6597.34... chords.
    ASSERT_EQ(u.n, 6599u);
    // 6597.34 is rounded up to 6598 chords, which take 6599 vertices with the first one repeated.
    // Both ends are compared exactly, so they must be the given point and not one computed from an
    // angle.
    EXPECT_EQ(u.v[0].x, 6);
    EXPECT_EQ(u.v[u.n - 1].x, 6);
    EXPECT_EQ(u.v[u.n - 1].y, 2);
    // This adds up twice the signed area, as cross products of consecutive vertices. The ring is
    // closed by its repeated vertex, so no last term has to be added.
    double area2 = 0;
    for (uint32_t i = 0; i < u.n; i++) {
        // The centre (1, 2) is taken away first, so the distance left is the radius, whatever the
        // length of the chord.
        EXPECT_NEAR(std::hypot(u.v[i].x - 1, u.v[i].y - 2), 5, 1e-9) << i;
        if (i) {
            // The small margin allows for rounding, since a chord may be just as long as the
            // limit.
            EXPECT_LE(std::hypot(u.v[i].x - u.v[i - 1].x, u.v[i].y - u.v[i - 1].y), 5.0 / 1050 + 1e-12) << i;
            area2 += u.v[i - 1].x * u.v[i].y - u.v[i].x * u.v[i - 1].y;
        }
    }
    // Counter-clockwise, as the points: the area of the circle, 25 pi, positive.
    EXPECT_NEAR(area2 / 2, 25 * M_PI, 1e-3);
}

TEST(ArcsSDO, StringsOfArcsAndWhatIsRefused)
{
    // Two arcs, clockwise, of the unit circle: (0,1) -> (1,0) -> (0,-1) -> (-1,0) -> (0,1).
    const PUNT_2D p[5] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    const double z[5] = {0, 10, 20, 30, 40};
    VertexsSDO u;
    // Five points make two arcs because the third is the end of one and the start of the next. The
    // first flag is now true, as heights are given.
    ASSERT_EQ(DensificaArcsSDO(p, z, 5, &u.v, &u.z, &u.n, &u.capacitat, true, false, "m"), 0);
    EXPECT_EQ(u.v[0].x, 0);
    EXPECT_EQ(u.v[0].y, 1);
    EXPECT_EQ(u.v[u.n - 1].x, 0);
    EXPECT_EQ(u.v[u.n - 1].y, 1);
    // The first and last vertices are at the same place but keep their own heights, 0 and 40, so a
    // closed string must not take its end from its start.
    EXPECT_EQ(u.z[0], 0);
    EXPECT_EQ(u.z[u.n - 1], 40);
    // The defining point at the joint of the two arcs keeps its Z.
    bool junta = false;
    for (uint32_t i = 1; i < u.n; i++) {
        // Clockwise: each vertex turns right of the one before.
        EXPECT_LE(u.v[i - 1].x * u.v[i].y - u.v[i].x * u.v[i - 1].y, 0) << i;
        // The comparison is exact on purpose: the joint must be the given point, copied, and not
        // one computed near it.
        if (u.v[i].x == 0 && u.v[i].y == -1) {
            junta = true;
            EXPECT_EQ(u.z[i], 20);
        }
    }
    // Without this the height check inside the loop could be skipped unnoticed, when no vertex
    // falls exactly on the joint.
    EXPECT_TRUE(junta);
    // Three points on a line are the arc themselves.
    const PUNT_2D recta[3] = {{0, 0}, {1, 1}, {2, 2}};
    VertexsSDO r;
    // Points on a line have no centre, so there is nothing to divide, and the three points come
    // back as they are.
    ASSERT_EQ(DensificaArcsSDO(recta, nullptr, 3, &r.v, &r.z, &r.n, &r.capacitat, false, false, "m"), 0);
    EXPECT_EQ(r.n, 3u);
    VertexsSDO x;
    // A string of arcs takes three points and two more for each further arc, so four leave an arc
    // unfinished.
    EXPECT_EQ(DensificaArcsSDO(p, nullptr, 4, &x.v, &x.z, &x.n, &x.capacitat, false, false, "m"), 1);
    // A circle is given by exactly three points, so the five that were good as arcs are refused
    // here.
    EXPECT_EQ(DensificaArcsSDO(p, nullptr, 5, &x.v, &x.z, &x.n, &x.capacitat, false, true, "m"), 1);
    // The same three points that pass as an arc are refused as a circle, because no circle goes
    // through them.
    EXPECT_EQ(DensificaArcsSDO(recta, nullptr, 3, &x.v, &x.z, &x.n, &x.capacitat, false, true, "m"), 1);
    // The three refused calls share one set of buffers, and none of them may leave vertices there.
    EXPECT_EQ(x.n, 0u);
}

// ---- The import driver ----

class ImportaSDO : public LiniesSDO {
  protected:
    // A context that knows its data source and table but has no REL of its own.
    void SenseRel(CAPA_SDO *capa, const std::string &taula)
    {
        // An ASSERT in a helper leaves only the helper, so after a failed opening the test itself
        // goes on and the import reports the failure.
        ASSERT_TRUE(ObreCapa(capa, taula));
        // An empty name is how the import sees that the context has no REL, and it then makes a
        // temporary one.
        capa->NomRel[0] = '\0';
    }
};

TEST_F(ImportaSDO, LayerWithoutRelGoesToATemporaryFolder)
{
    CAPA_SDO capa;
    SenseRel(&capa, "LINIES");
    ASSERT_EQ(ImportaCapaSDO(&capa, nullptr, nullptr, nullptr, nullptr, 0, 0), 0) << ::testing::PrintToString(Caixes());
    // No output name was given, so the import writes the one it chose into the context. It is
    // copied here because the file is looked for again after it has been deleted.
    std::string sortida = capa.NomFitxerSortida;
    EXPECT_NE(sortida.find("ODBCSDO"), std::string::npos) << sortida;
    // "arcs.arc" has 8 characters and the separator before it makes 9. A shorter name would make
    // the subtractions below go out of range.
    ASSERT_GE(sortida.size(), 9u);
    EXPECT_EQ(sortida.substr(sortida.size() - 8), "arcs.arc");
    // Either separator is accepted, so the check holds for both kinds of path.
    EXPECT_NE(strchr("/\\", sortida[sortida.size() - 9]), nullptr) << sortida;
    CAPCALERA_VECTOR cap;
    EXPECT_EQ(LlegeixArcs(sortida, &cap).size(), 4u);
    // The temporary REL went at the end of the call.
    EXPECT_TRUE(EsCadenaBuida(capa.NomRel));
    // The output in the temporary folder outlives the import, and the caller has to remove it. The
    // context must still be open, as it holds the name.
    EXPECT_EQ(EsborraSortidaImportacioSDO(&capa), 0);
    EXPECT_NE(AccesFitxer(sortida.c_str(), 0), 0);
    TancaCapaSDO(&capa);
}

TEST_F(ImportaSDO, StructuredIntoTheFinalName)
{
    CAPA_SDO capa;
    ASSERT_TRUE(ObreCapa(&capa, "POLIGONS"));
    // The name is given without an extension, since the kind of layer decides it. The import adds
    // ".pol" and leaves the full name in the context.
    std::string final = carpeta + "/estructurat";
    CopiaCadenaAcotada(capa.NomFitxerSortida, final.c_str(), sizeof capa.NomFitxerSortida);
    ASSERT_EQ(ImportaCapaSDO(&capa, nullptr, nullptr, nullptr, nullptr, IMPORTA_SDO_ESTRUCTURA, 0), 0)
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(std::string(capa.NomFitxerSortida), final + ".pol");
    ANELLS_CAPA_POLIGONS c{};
    ASSERT_EQ(LlegeixAnellsCapaPoligons((final + ".pol").c_str(), &c, false), 1);
    // The four rows with a geometry, each one polygon (the outside too): the one of two parts has both
    // outer rings, the one with two holes keeps them.
    EXPECT_EQ(c.NPoligons, 5u);
    std::vector<uint32_t> anells;
    // The count starts at 1 because polygon 0, the outside, is not one of the rows.
    for (uint32_t p = 1; p < c.NPoligons; p++) anells.push_back(c.Poligons[p].NAnells);
    // Structuring may number the polygons in another order, so the ring counts are compared
    // sorted: 1 for 'horari', 2 for 'multi', 2 for 'mateix' and 3 for 'forats'.
    std::sort(anells.begin(), anells.end());
    EXPECT_EQ(anells, (std::vector<uint32_t>{1, 2, 2, 3}));
    AlliberaAnellsCapaPoligons(&c);
    TancaCapaSDO(&capa);
}

TEST_F(ImportaSDO, EmptyStructuredImportIsCopied)
{
    CAPA_SDO capa;
    ASSERT_TRUE(ObreCapa(&capa, "LINIES"));
    std::string final = carpeta + "/buit.arc";
    CopiaCadenaAcotada(capa.NomFitxerSortida, final.c_str(), sizeof capa.NomFitxerSortida);
    ENVOLUPANT fora{1000, 2000, 1000, 2000};
    // Nothing falls in the window, so the answer is 2, but the structured path must still leave an
    // output under the final name.
    ASSERT_EQ(ImportaCapaSDO(&capa, nullptr, &fora, nullptr, nullptr, IMPORTA_SDO_ESTRUCTURA, 0), 2)
        << ::testing::PrintToString(Caixes());
    CAPCALERA_VECTOR cap;
    // The file can be read and has no arcs; with the table checked next, an empty layer can be
    // opened like any other.
    EXPECT_EQ(LlegeixArcs(final, &cap).size(), 0u);
    EXPECT_EQ(AccesFitxer((carpeta + "/buitA.dbf").c_str(), 0), 0);
    TancaCapaSDO(&capa);
}

TEST_F(ImportaSDO, KeptOutputIsLeftWhole)
{
    CAPA_SDO capa;
    std::string sortida = carpeta + "/vella.arc";
    ASSERT_EQ(Importa(&capa, "LINIES", sortida), 0);
    TancaCapaSDO(&capa);
    // The whole file is kept as bytes, so that a change in its header alone would show as well.
    std::string abans = tvtest::ReadFile(sortida);
    CAPA_SDO capa2;
    // Another layer is used on purpose: importing LINIES again could write the same bytes and hide
    // that the file had been replaced.
    ASSERT_TRUE(ObreCapa(&capa2, "LINIES3D"));
    CopiaCadenaAcotada(capa2.NomFitxerSortida, sortida.c_str(), sizeof capa2.NomFitxerSortida);
    // The answer has to be waiting before the import asks about the existing file.
    tvtest::User().QueueAnswer(IDNO);
    // Saying no ends the import with 1, distinct from the 2 of an import that found nothing.
    EXPECT_EQ(ImportaCapaSDO(&capa2, nullptr, nullptr, nullptr, nullptr, IMPORTA_SDO_PREGUNTA_SOBREESCRIURE, 0), 1);
    EXPECT_EQ(tvtest::ReadFile(sortida), abans);
    TancaCapaSDO(&capa2);
}

TEST_F(ImportaSDO, CollectionsAreNotImported)
{
    CAPA_SDO capa;
    ASSERT_TRUE(ObreCapa(&capa, "LINIES"));
    // The type is changed in the open context, so an ordinary line layer reaches the refusal and
    // no table of collections is needed.
    capa.TipusGeometria = 4;
    // Earlier boxes are taken away because the count below must be of the import alone.
    Caixes();
    EXPECT_EQ(ImportaGeometriesSDO(&capa, 0, nullptr, nullptr, 0, nullptr, 0, nullptr), 1);
    std::vector<std::string> c = Caixes();
    ASSERT_EQ(c.size(), 1u) << ::testing::PrintToString(c);
    // The text is in a single-byte code page, where 0xF3 is the accented "o". The space after it
    // ends the escape sequence.
    EXPECT_EQ(c[0], "opci\xF3 no implementada");
    TancaCapaSDO(&capa);
}

TEST_F(ImportaSDO, MinimalRelOpensTheLayer)
{
    // The REL goes one folder below the data source, so that a relative path has to climb with
    // "..".
    std::string rel = carpeta + "/sub/minim.rel";
    ASSERT_EQ(CreaDirectori((carpeta + "/sub").c_str()), 0);
    ASSERT_EQ(EscriuRelCapaSDO(rel.c_str(), dsn.c_str(), "LINIES", 0), 0);
    char valor[MAX_PATH] = "";
    // The default is empty, so a key that was not written fails the comparison after it.
    LlegeixCadenaINI("TAULA_PRINCIPAL", "NomFitxer", "", valor, sizeof valor, rel.c_str());
    EXPECT_STREQ(valor, "../oracle.dsn");
    LlegeixCadenaINI("METADADES", "hierarchyLevelName", "", valor, sizeof valor, rel.c_str());
    EXPECT_STREQ(valor, "##CapaFullDeGeoDatabase##");
    LlegeixCadenaINI("COLOR_TEXT", "Simb_SubVers", "", valor, sizeof valor, rel.c_str());
    EXPECT_STREQ(valor, "10");
    CAPA_SDO capa;
    // The REL just written is the only description given here: the data source must be found from
    // its folder and the table from its keys.
    ASSERT_EQ(ObreCapaSDO(rel.c_str(), 0, &capa, 1), 0) << ::testing::PrintToString(Caixes());
    EXPECT_STREQ(DonaExtensioCapaSDO(&capa), ".arc");
    TancaCapaSDO(&capa);
}

} // namespace

// ---- Layers of a dataset list ----

#include "qxz/conjdades.h"
#include "qxz/conjdades_bdespacial.h"
#include "sde/enllac_sde.h"

namespace {

TEST_F(ImportaSDO, DatasetListTakesTheLayersNames)
{
    // The dataset code reaches the spatial layers through functions registered by this call, so it
    // has to come before the import into the list.
    EnllacaCapesBDEspacials();
    std::string rel = carpeta + "/parcels.rel";
    EscriuRELSDO(rel, dsn, "POLIGONS");
    // The list starts empty and the import adds to it, so the layer's main file is expected at
    // index 0.
    LLISTA_FITXERS_CONJUNT_DADES l{};
    int32_t principal = -1;
    ASSERT_EQ(ImportaCapaBDEspacial(&l, rel.c_str(), nullptr, -1, 0, 0, &principal, nullptr), 0)
        << ::testing::PrintToString(Caixes());
    ASSERT_EQ(principal, 0);
    std::vector<std::string> esperats;
    // Three groups of three names: the polygons, the arcs and the nodes, each with its file, its
    // table and its REL.
    for (const char *s : {".pol", "P.dbf", "P.rel", ".arc", "A.dbf", "A.rel", ".nod", "N.dbf", "N.rel"})
        esperats.push_back(carpeta + "/parcels" + s);
    std::vector<std::string> noms;
    for (int32_t i = 0; i < l.n; i++) noms.push_back(l.noms[i]);
    // Each under the layer's name, a temporary file standing in for it.
    for (const std::string &e : esperats) {
        auto i = std::find(noms.begin(), noms.end(), e);
        // The position found is used as an index into the substitutes, so a missing name must stop
        // the test here.
        ASSERT_NE(i, noms.end()) << e << " in " << ::testing::PrintToString(noms);
        EXPECT_NE(l.substituts[i - noms.begin()], nullptr) << e;
    }
    // The key is read from the substitute, as the file under the layer's name need not exist. A
    // REL that is not in the list gives "(none)", which no expected value matches.
    auto clau = [&](const std::string &nom, const char *k) {
        for (int32_t i = 0; i < l.n; i++)
            if (nom == l.noms[i] && l.substituts[i]) {
                char v[MAX_PATH] = "";
                LlegeixCadenaINI("OVERVIEW:ASPECTES_TECNICS", k, "", v, sizeof v, l.substituts[i]);
                return std::string(v);
            }
        return std::string("(none)");
    };
    // The RELs point at each other by the layer's names. Names of temporary files here would be of
    // no use once those files are deleted.
    EXPECT_EQ(clau(carpeta + "/parcelsP.rel", "ArcSource"), "parcels.arc");
    EXPECT_EQ(clau(carpeta + "/parcelsA.rel", "Ciclat1"), "parcels.pol");
    // The files are deleted while the list still holds their names, and only those within the
    // temporary folder, so that a real file of the layer is never touched.
    for (int32_t i = 0; i < l.n; i++)
        if (l.substituts[i] && EsFitxerDelDirectoriTemporal(l.substituts[i])) EsborraFitxer(l.substituts[i]);
    AlliberaLlistaFitxersConjuntDades(&l);
    // The registration is global to the process and is taken back so that later tests do not
    // depend on this one.
    EstableixFuncionsBDEspacialConjunt(nullptr);
}

} // namespace

// ---- The metadata of a layer ----

#include "metadata/copiamd.h"
#include "metadata/escriumd.h"
#include "rel/origen_bd_espacial.h"
#include "rel/versrel.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"

namespace {

// As a program that never made the start-up call.
void OblidaModulsBDSDO()
{
    // The methods for both kinds of source and the functions of the dataset list are registered
    // apart, so the three are cleared. Leaving one would let a test pass thanks to an earlier one.
    EstableixMetodesOrigenBDEspacial(ORIGEN_BD_ESPACIAL_SDE, nullptr);
    EstableixMetodesOrigenBDEspacial(ORIGEN_BD_ESPACIAL_SDO, nullptr);
    EstableixFuncionsBDEspacialConjunt(nullptr);
}

TEST_F(ImportaSDO, MetadataReadFromTheLayer)
{
    EnllacaCapesBDEspacials();
    std::string rel = carpeta + "/capa_md.rel";
    ASSERT_EQ(EscriuRelCapaSDO(rel.c_str(), dsn.c_str(), "POLIGONS", 0), 0);
    // This second context is opened directly from the table. The extent and reference system read
    // through the metadata are compared with it.
    CAPA_SDO capa;
    ASSERT_TRUE(ObreCapa(&capa, "POLIGONS"));
    Caixes();
    METADADES_CAPA *md = nullptr;
    int r = LlegeixMetadades(rel.c_str(), &md, nullptr, 0);
    // Only the three failure bits are looked at, so other bits in the answer do not fail the test.
    EXPECT_EQ(r & (MD_ERROR | MD_NO_LLEGIT | MD_BD_ESPACIAL_NO_OBERTA), 0) << r << ::testing::PrintToString(Caixes());
    ASSERT_NE(md, nullptr);
    ASSERT_NE(md->OrigenBDEspacial, nullptr);
    EXPECT_EQ(md->OrigenBDEspacial->tipus, ORIGEN_BD_ESPACIAL_SDO);
    ASSERT_NE(md->OrigenBDEspacial->context, nullptr);
    EXPECT_EQ(md->VisioGeneral.objects, 'P');
    // The extent and the reference system are the layer's.
    EXPECT_EQ(md->DescEspacial.env.MinX, capa.EnvolupantCapa.MinX);
    EXPECT_EQ(md->DescEspacial.env.MaxY, capa.EnvolupantCapa.MaxY);
    char id[80];
    DonaSistemaReferenciaCapaSDO(&capa, id);
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, id);
    // The main table is described from the layer's columns.
    ASSERT_EQ(md->taula.TipusBD, BD_DBF);
    const BDXP *t = (const BDXP *)md->taula.descriptor;
    ASSERT_NE(t, nullptr);
    bool nom = false;
    for (uint32_t i = 0; i < t->ncamps; i++) nom = nom || !strcmp(t->Camp[i].NomCamp, "NOM");
    EXPECT_TRUE(nom);
    // A copy holds a context of its own, equal to the first, made by the module through the record's own
    // methods: the start-up call is not needed once the record holds its source.
    OblidaModulsBDSDO();
    // The list of boxes is emptied here so that the check after the comparisons covers just the
    // copy and the comparing.
    Caixes();
    METADADES_CAPA *copia = CopiaMetadades(md, 0);
    ASSERT_NE(copia, nullptr) << ::testing::PrintToString(Caixes());
    ASSERT_NE(copia->OrigenBDEspacial, nullptr);
    // Two different contexts that compare equal: sharing one pointer would close the same
    // connection twice when both records are freed.
    EXPECT_NE(copia->OrigenBDEspacial->context, md->OrigenBDEspacial->context);
    EXPECT_EQ(ComparaOrigenBDEspacial(copia->OrigenBDEspacial, md->OrigenBDEspacial), 0);
    // A different table compares different.
    CAPA_SDO *altre = (CAPA_SDO *)copia->OrigenBDEspacial->context;
    // The copy's own string is set aside and put back afterwards, so that closing the context
    // releases what it allocated and not the strdup made here.
    char *taula = altre->Taula;
    altre->Taula = strdup("PUNTS");
    // The contexts now differ in nothing but the table name, which must be enough to tell them
    // apart.
    EXPECT_EQ(ComparaOrigenBDEspacial(copia->OrigenBDEspacial, md->OrigenBDEspacial), 1);
    free(altre->Taula);
    altre->Taula = taula;
    std::vector<std::string> caixes = Caixes();
    EXPECT_TRUE(caixes.empty()) << ::testing::PrintToString(caixes);
    // Both contexts are closed by their module: the sanitizers' leak check sees no connection left.
    AlliberaMetadades(copia);
    AlliberaMetadades(md);
    TancaCapaSDO(&capa);
}

// A record written to a REL of its own names its layer's context there: the REL opens the same layer again.
TEST_F(ImportaSDO, MetadataWrittenAnewNamesTheLayer)
{
    EnllacaCapesBDEspacials();
    std::string rel = carpeta + "/origen.rel";
    ASSERT_EQ(EscriuRelCapaSDO(rel.c_str(), dsn.c_str(), "POLIGONS", 0), 0);
    // The association key is written by hand into the REL, to see it carried through the metadata
    // into the new one.
    EscriuCadenaINI("TAULA_PRINCIPAL", "AssociatRel", "ID", rel.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    Caixes();
    METADADES_CAPA *md = nullptr;
    int r = LlegeixMetadades(rel.c_str(), &md, nullptr, 0);
    ASSERT_EQ(r & (MD_ERROR | MD_NO_LLEGIT | MD_BD_ESPACIAL_NO_OBERTA), 0) << r << ::testing::PrintToString(Caixes());
    ASSERT_NE(md, nullptr);
    // The new REL is put in a folder of its own, so the path to the data source cannot simply be
    // copied: it has to be worked out again from there.
    std::string nou = carpeta + "/escrit/nova.rel";
    ASSERT_EQ(CreaDirectori((carpeta + "/escrit").c_str()), 0);
    EXPECT_EQ(EscriuMetadades(nou.c_str(), md, 0), 0) << ::testing::PrintToString(Caixes());
    // The first record is gone before the new REL is read, so whatever is found below comes from
    // the file.
    AlliberaMetadades(md);
    OblidaFitxerINI(nou.c_str());
    // The default "(none)" tells a missing key from one written empty.
    auto clau = [&](const char *k) {
        char v[MAX_PATH] = "";
        LlegeixCadenaINI("TAULA_PRINCIPAL", k, "(none)", v, sizeof v, nou.c_str());
        return std::string(v);
    };
    EXPECT_EQ(clau("via"), "ODBC_SDO");
    EXPECT_EQ(clau("Taula"), "POLIGONS");
    EXPECT_EQ(clau("AssociatRel"), "ID");
    // The data source, relative to the new REL's folder.
    std::string nom_dsn = dsn.substr(dsn.find_last_of('/') + 1);
    EXPECT_EQ(clau("NomFitxer"), "../" + nom_dsn);
    EXPECT_EQ(EsCapaDeGeoDatabaseODBC_SDO(nou.c_str()), 1);
    // Read back, the layer is the same table, whose key psql names.
    EXPECT_EQ(odbctest::PsqlPG(base, "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid"
                                     " AND a.attnum = ANY(i.indkey) WHERE i.indrelid = '\"GIS\".\"POLIGONS\"'::regclass"
                                     " AND i.indisprimary"),
              "ID\n");
    METADADES_CAPA *llegit = nullptr;
    r = LlegeixMetadades(nou.c_str(), &llegit, nullptr, 0);
    EXPECT_EQ(r & (MD_ERROR | MD_NO_LLEGIT | MD_BD_ESPACIAL_NO_OBERTA), 0) << r << ::testing::PrintToString(Caixes());
    ASSERT_NE(llegit, nullptr);
    ASSERT_NE(llegit->OrigenBDEspacial, nullptr);
    // The context is cast to CAPA_SDO just below, which is right only for a source of this kind,
    // so another kind must stop the test.
    ASSERT_EQ(llegit->OrigenBDEspacial->tipus, ORIGEN_BD_ESPACIAL_SDO);
    const CAPA_SDO *c = (const CAPA_SDO *)llegit->OrigenBDEspacial->context;
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->Taula, "POLIGONS");
    // The association survives the whole way: from the first REL to the record, to the new REL,
    // and back into an open context.
    EXPECT_STREQ(c->CampAssociacio, "ID");
    EXPECT_EQ(llegit->VisioGeneral.objects, 'P');
    AlliberaMetadades(llegit);
    OblidaModulsBDSDO();
}

TEST_F(ImportaSDO, MetadataOfALayerWithoutTheModuleIsNotAvailable)
{
    // An earlier test in the same process may have registered the modules, so they are cleared
    // before anything is read.
    OblidaModulsBDSDO();
    std::string rel = carpeta + "/sense.rel";
    ASSERT_EQ(EscriuRelCapaSDO(rel.c_str(), dsn.c_str(), "POLIGONS", 0), 0);
    Caixes();
    METADADES_CAPA *md = nullptr;
    // The bit must be set by itself, whatever else the answer carries, so that a caller can tell
    // an unopened database layer from other failures.
    EXPECT_NE(LlegeixMetadades(rel.c_str(), &md, nullptr, 0) & MD_BD_ESPACIAL_NO_OBERTA, 0);
    AlliberaMetadades(md);
    // One box and no more: the user is told once, not again for each part of the metadata that
    // depends on the layer.
    EXPECT_EQ(Caixes().size(), 1u);
}

} // namespace

namespace {

// Nothing to import, structured or not: lines, points and polygons give the same answer, 2, and no error.
TEST_F(ImportaSDO, NothingToImportIsTheSameAnswerForEveryKind)
{
    tvtest::ResWorkFolder taules; // the reference system of a projected layer: its lengths on the ellipsoid
    // Three tables, plain and structured, make six imports. ZONES is the one with a reference
    // system, 25831.
    for (const char *taula : {"LINIES", "POLIGONS", "ZONES"})
        for (uint32_t flags : {0u, (uint32_t)IMPORTA_SDO_ESTRUCTURA}) {
            // The trace adds the table and the mode to any failure, as the six imports share the
            // same lines.
            SCOPED_TRACE(std::string(taula) + (flags ? " structured" : ""));
            CAPA_SDO capa;
            ASSERT_TRUE(ObreCapa(&capa, taula));
            // strcmp gives 0 for LINIES, so that table takes ".arc" and the two polygon tables
            // ".pol". The "_e" keeps the structured output apart from the plain one.
            std::string final = carpeta + "/res_" + taula + (flags ? "_e" : "") + (strcmp(taula, "LINIES") ? ".pol" : ".arc");
            CopiaCadenaAcotada(capa.NomFitxerSortida, final.c_str(), sizeof capa.NomFitxerSortida);
            // The window is outside the three layers: two end at 200, and ZONES starts at 400,000.
            ENVOLUPANT fora{1000, 2000, 1000, 2000};
            EXPECT_EQ(ImportaCapaSDO(&capa, nullptr, &fora, nullptr, nullptr, flags, 0), 2);
            // An empty result may still be announced in a box, but not as an unexpected error.
            for (const std::string &c : Caixes()) EXPECT_EQ(c.find("Unexpected"), std::string::npos) << c;
            TancaCapaSDO(&capa);
        }
    // An empty table opens, and imports nothing, structured or not.
    for (uint32_t flags : {0u, (uint32_t)IMPORTA_SDO_ESTRUCTURA}) {
        CAPA_SDO capa;
        // The table has no rows at all, so opening it must work from its columns and its metadata,
        // with no geometry to look at.
        ASSERT_TRUE(ObreCapa(&capa, "BUIDA")) << ::testing::PrintToString(Caixes());
        // The number of the flag goes into the name, which keeps the two outputs apart. No
        // extension is given.
        std::string final = carpeta + "/buida" + std::to_string(flags);
        CopiaCadenaAcotada(capa.NomFitxerSortida, final.c_str(), sizeof capa.NomFitxerSortida);
        // No window is passed here: the answer is 2 because the table is empty, not because its
        // geometries were left out.
        EXPECT_EQ(ImportaCapaSDO(&capa, nullptr, nullptr, nullptr, nullptr, flags, 0), 2);
        for (const std::string &c : Caixes()) EXPECT_EQ(c.find("Cannot get"), std::string::npos) << c;
        TancaCapaSDO(&capa);
    }
}

} // namespace
