// The import of Oracle Spatial point layers through the stand-in driver, compared with what ogr2ogr reads
// from the same PostGIS tables; the point file read back by the project's vector reader, the table by
// shapelib's DBF reader.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "general/cadenes.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "oracle_pg.h"
#include "sdo/sdo_importa.h"
#include "sdo/sdotop.h"
#include "vector/LibTop.h"

using namespace oracletest;

namespace {

// Each table serves one question. FITES has plain points with a null name and a null number, MULTI
// has a repeated vertex, MIXT has points beside multipoints, GRANS has more rows than one block,
// TEXTOS has characters inside and outside code page 1252, and COTES has a third dimension. The
// coordinates are halves, quarters, eighths or whole numbers, which a double holds exactly, so the
// tests can compare them for equality.
const char kTaulesPunts[] = R"SQL(
CREATE TABLE "GIS"."FITES" ("ID" integer PRIMARY KEY, "NOM" varchar(40), "ALCADA" numeric(8,2), "GEOM" geometry);
INSERT INTO "GIS"."FITES" VALUES (1, 'Puig d''en Costa', 512.25, ST_SetSRID(ST_MakePoint(430000.5, 4580000.25), 25831)),
  (2, 'Turó', 3.5, ST_SetSRID(ST_MakePoint(431000, 4581000), 25831)),
  (3, NULL, NULL, ST_SetSRID(ST_MakePoint(432000.125, 4582500), 25831));
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'FITES', 'GEOM',
  ARRAY[ROW('X', 400000, 500000, 0.005)::sdo_dim_element, ROW('Y', 4500000, 4700000, 0.005)::sdo_dim_element], 25831);
CREATE TABLE "GIS"."MULTI" ("ID" integer PRIMARY KEY, "NOM" varchar(10), "GEOM" geometry);
INSERT INTO "GIS"."MULTI" VALUES (1, 'a', 'MULTIPOINT((1 1),(2 2),(2 2),(3 3))'), (2, 'b', 'MULTIPOINT((7 7))');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'MULTI', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."MIXT" ("ID" integer PRIMARY KEY, "NOM" varchar(10), "GEOM" geometry);
INSERT INTO "GIS"."MIXT" VALUES (1, 'p', 'POINT(1 1)'), (2, 'm', 'MULTIPOINT((2 2),(3 3))'), (3, 'q', 'POINT(4 4)'),
  (4, 'n', 'MULTIPOINT((5 5))');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'MIXT', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."GRANS" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."GRANS" SELECT i, ST_MakePoint(i, -i) FROM generate_series(1, 7000) i;
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'GRANS', 'GEOM',
  ARRAY[ROW('X', 0, 8000, 0.005)::sdo_dim_element, ROW('Y', -8000, 0, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."TEXTOS" ("ID" integer PRIMARY KEY, "NOM" varchar(12), "GEOM" geometry);
INSERT INTO "GIS"."TEXTOS" VALUES (1, 'Plaça', 'POINT(1 1)'), (2, 'Lleó', 'POINT(2 2)'),
  (3, '5 €', 'POINT(3 3)'), (4, 'Łódź →', 'POINT(4 4)'), (5, NULL, 'POINT(5 5)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'TEXTOS', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
CREATE TABLE "GIS"."COTES" ("ID" integer PRIMARY KEY, "GEOM" geometry);
INSERT INTO "GIS"."COTES" VALUES (1, 'POINT Z(1 2 300)'), (2, 'POINT Z(3 4 -5.5)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'COTES', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element,
        ROW('Z', -100, 1000, 0.005)::sdo_dim_element], NULL);
)SQL";

struct PuntLlegit {
    double x, y;
};

// The header and the points of a point file, through the project's reader.
std::vector<PuntLlegit> LlegeixPnt(const std::string &pnt, CAPCALERA_VECTOR *cap)
{
    std::vector<PuntLlegit> v;
    FILE *f = ObreFitxer(pnt.c_str(), "rb");
    // The function returns a value, so a fatal ASSERT cannot be used in it. The failure is
    // recorded and an empty vector goes back, which the callers' size checks then meet.
    if (!f) {
        ADD_FAILURE() << pnt;
        return v;
    }
    EXPECT_EQ(LlegeixCapcaleraVector(f, ".pnt", cap), 0);
    // The points are read straight on from where the header reader left the file, as pairs of
    // doubles. A short read ends the loop, so a truncated file shows up as fewer points than the
    // header's nElements.
    for (uint32_t i = 0; i < cap->nElements; i++) {
        double xy[2];
        if (fread(xy, sizeof xy, 1, f) != 1) break;
        v.push_back({xy[0], xy[1]});
    }
    fclose(f);
    return v;
}

// A point and its name as ogr2ogr gave them equal ours.
void ComparaAmbOgr(const std::string &ogr, double x, double y, const std::string &nom, size_t i)
{
    // Columns 0 and 1 are the coordinates and column 2 is the name, the order that the callers'
    // queries give. A fatal failure here leaves this helper alone, and the calling test goes on
    // with its next point.
    std::vector<std::string> c = CampsCSV(ogr);
    ASSERT_GE(c.size(), 3u) << ogr;
    EXPECT_EQ(strtod(c[0].c_str(), nullptr), x) << i;
    EXPECT_EQ(strtod(c[1].c_str(), nullptr), y) << i;
    EXPECT_EQ(c[2], nom) << i;
}

class PuntsSDO : public ProvaOracle {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
    // tables being there.
    void SetUp() override { ASSERT_TRUE(Prepara("punts_sdo", kTaulesPunts)); }
    bool Obre(CAPA_SDO *capa, const std::string &taula) { return ObreCapa(capa, taula); }
};

TEST_F(PuntsSDO, StoredPointsAsOgrReadsThem)
{
    CAPA_SDO capa;
    ASSERT_TRUE(Obre(&capa, "FITES"));
    std::string sortida = carpeta + "/fites.pnt";
    CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
    ASSERT_EQ(ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, 0, nullptr), 0) << ::testing::PrintToString(Caixes());
    CAPCALERA_VECTOR cap;
    std::vector<PuntLlegit> punts = LlegeixPnt(sortida, &cap);
    // The last argument is false where each row gives one point. The tests with multipoints pass
    // true and get one line for each point. Sorting by ID matches the order in which the import is
    // expected to write the points.
    std::vector<std::string> ogr = Ogr(base, "SELECT \"NOM\", \"GEOM\" FROM \"GIS\".\"FITES\" ORDER BY \"ID\"", false);
    ASSERT_EQ(punts.size(), ogr.size());
    EXPECT_EQ(cap.nElements, 3u);
    EXPECT_EQ(cap.flags & VEC_3D, 0);
    // The attribute table takes the output name without its extension plus a T: fites.pnt goes
    // with fitesT.dbf and fitesT.rel.
    DBFHandle h = DBFOpen((carpeta + "/fitesT.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DBFGetRecordCount(h), 3);
    int id_grafic = DBFGetFieldIndex(h, "ID_GRAFIC"), nom = DBFGetFieldIndex(h, "NOM");
    ASSERT_GE(id_grafic, 0);
    ASSERT_GE(nom, 0);
    for (size_t i = 0; i < punts.size(); i++) {
        // The table's text is in its code page, 1252: ogr2ogr's is UTF-8.
        ComparaAmbOgr(ogr[i], punts[i].x, punts[i].y, Utf8DeJoc(DBFReadStringAttribute(h, (int)i, nom), "CP1252"), i);
        // ID_GRAFIC ties a record to its point by position, counted from 0: the first point has 0
        // and the third has 2.
        EXPECT_EQ(DBFReadIntegerAttribute(h, (int)i, id_grafic), (int)i);
    }
    DBFClose(h);
    // The minimum comes from the first point and the maximum from the third, so the header's
    // extent has to be gathered over the whole layer.
    EXPECT_EQ(cap.envolupant.MinX, 430000.5);
    EXPECT_EQ(cap.envolupant.MaxY, 4582500);
    EXPECT_EQ(AccesFitxer((carpeta + "/fitesT.rel").c_str(), 0), 0);
    // The documentation's extent is the points' (the layer declares 400000 to 500000 and 4500000 to 4700000).
    const std::string rel = carpeta + "/fitesT.rel";
    const struct {
        const char *clau;
        double valor;
    } extent[] = {{"MinX", 430000.5}, {"MaxX", 432000.125}, {"MinY", 4580000.25}, {"MaxY", 4582500}};
    for (const auto &e : extent) {
        char b[64] = "";
        LlegeixCadenaINI("EXTENT", e.clau, "", b, sizeof b, tvtest::W(rel).c_str());
        EXPECT_EQ(strtod(b, nullptr), e.valor) << e.clau << " = " << b;
    }
    TancaCapaSDO(&capa);
}

// Texts come from the driver as wide text and go to the table's code page, which its language driver
// says: GDAL reads back what the server holds, but a character the page lacks is "?", counted in a message.
TEST_F(PuntsSDO, TextsInTheTablesCodePage)
{
    CAPA_SDO capa;
    ASSERT_TRUE(Obre(&capa, "TEXTOS"));
    std::string sortida = carpeta + "/textos.pnt";
    CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
    // The result is dropped on purpose: boxes shown while the layer was opened must not mix with
    // those of the import. The call inside the assertion below runs only if the assertion fails,
    // so after a good import the boxes are still there to be read at the end.
    Caixes();
    ASSERT_EQ(ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, 0, nullptr), 0) << ::testing::PrintToString(Caixes());
    TancaCapaSDO(&capa);
    const std::string dbf = carpeta + "/textosT.dbf";
    std::string cap = tvtest::ReadFile(dbf);
    ASSERT_GT(cap.size(), 32u);
    // Byte 29 of a DBF header names the language driver. The size check above makes sure the fixed
    // 32-byte part of the header is there before it is indexed.
    EXPECT_EQ((unsigned char)cap[29], 88u) << "language driver of code page 1252";
    // GDAL's reading through the language driver, against the server's own texts.
    std::vector<std::string> gdal = tvtest::CommandOutputLines("ogr2ogr -f CSV /vsistdout/ " + tvtest::QuoteForCommand(dbf) + " 2>&1");
    // Each CSV line is cut down to its last column, which holds the name. The heading line is kept
    // as element 0, so five records give six lines and record i is at gdal[i + 1].
    for (std::string &l : gdal) {
        std::vector<std::string> c = CampsCSV(l);
        l = c.empty() ? "" : c.back();
    }
    std::vector<std::string> servidor = tvtest::CommandOutputLines(
        "psql -X -q -A -t -h " + tvtest::QuoteForCommand(odbctest::DonaServidorPG().carpeta) + " -U " + odbctest::kUsuariPG +
        " -d " + base + " -c 'SELECT coalesce(\"NOM\", $$$$) FROM \"GIS\".\"TEXTOS\" ORDER BY \"ID\"' 2>&1");
    ASSERT_EQ(gdal.size(), 6u) << "ogr2ogr (Debian package gdal-bin): " << ::testing::PrintToString(gdal);
    ASSERT_EQ(servidor.size(), 5u) << ::testing::PrintToString(servidor);
    EXPECT_EQ(gdal[0], "NOM");
    // The comparison stops after three rows because the fourth holds characters that the code page
    // cannot keep. That row and the null one are checked on their own below.
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(gdal[i + 1], servidor[i]) << i;
    EXPECT_EQ(servidor[0], "Pla\u00e7a");
    EXPECT_EQ(servidor[2], "5 \u20ac");
    // "\u0141\u00f3d\u017a \u2192": the capital L with stroke, the z with acute and the arrow are not in 1252.
    EXPECT_EQ(servidor[3], "\u0141\u00f3d\u017a \u2192");
    // Three characters are replaced while the accented o, which 1252 has, survives. Those three
    // are the count that the message must give.
    EXPECT_EQ(gdal[4], "?\u00f3d? ?");
    EXPECT_EQ(gdal[5], "");
    std::vector<std::string> caixes = Caixes();
    bool comptats = false;
    // rfind with position 0 matches at the start of the text alone, so this asks whether a box
    // begins with the count. One such box among the others is enough.
    for (const std::string &c : caixes) comptats = comptats || c.rfind("3 characters of layer ", 0) == 0;
    EXPECT_TRUE(comptats) << ::testing::PrintToString(caixes);
}

// A driver that refuses wide text is read as it gives text, narrow: the import works as before, and says
// nothing of characters it never converted.
TEST_F(PuntsSDO, ADriverWithoutWideTextGivesItsNarrowText)
{
    // The data source file is rewritten before the layer is opened, because opening is what
    // connects through the driver it names.
    EscriuDSNOracle(dsn, base, "", kDriverOracleANSI);
    CAPA_SDO capa;
    ASSERT_TRUE(Obre(&capa, "TEXTOS"));
    std::string sortida = carpeta + "/estrets.pnt";
    CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
    Caixes();
    ASSERT_EQ(ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, 0, nullptr), 0) << ::testing::PrintToString(Caixes());
    TancaCapaSDO(&capa);
    std::vector<std::string> caixes = Caixes();
    for (const std::string &c : caixes) EXPECT_EQ(c.find("characters of layer"), std::string::npos) << c;
    // The narrow driver's bytes are the server's UTF-8, as psql gives them.
    std::vector<std::string> servidor = tvtest::CommandOutputLines(
        "psql -X -q -A -t -h " + tvtest::QuoteForCommand(odbctest::DonaServidorPG().carpeta) + " -U " + odbctest::kUsuariPG +
        " -d " + base + " -c 'SELECT coalesce(\"NOM\", $$$$) FROM \"GIS\".\"TEXTOS\" ORDER BY \"ID\"' 2>&1");
    ASSERT_EQ(servidor.size(), 5u) << ::testing::PrintToString(servidor);
    const std::string dbf = carpeta + "/estretsT.dbf";
    // The c with cedilla takes two bytes in UTF-8 and one in 1252, so equality with psql's bytes
    // shows that the text reached the table unconverted.
    EXPECT_EQ(CellaDbf(dbf, 0, "NOM"), servidor[0]);
    EXPECT_EQ(CellaDbf(dbf, 1, "NOM"), servidor[1]);
}

TEST_F(PuntsSDO, MultipointsComeFromTheOrdinates)
{
    CAPA_SDO capa;
    ASSERT_TRUE(Obre(&capa, "MULTI"));
    // The kind is already known once the layer is open; 5 is Oracle's geometry type for
    // multipoints.
    EXPECT_EQ(capa.TipusGeometria, 5u);
    std::string sortida = carpeta + "/multi.pnt";
    CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
    ASSERT_EQ(ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, 0, nullptr), 0) << ::testing::PrintToString(Caixes());
    CAPCALERA_VECTOR cap;
    std::vector<PuntLlegit> punts = LlegeixPnt(sortida, &cap);
    // Two identical consecutive points give one: ogr2ogr's four points of the first multipoint less one.
    std::vector<std::string> ogr = Ogr(base, "SELECT \"NOM\", \"GEOM\" FROM \"GIS\".\"MULTI\" ORDER BY \"ID\"", true);
    ASSERT_EQ(ogr.size(), 5u);
    // The five lines are (1 1), (2 2), (2 2), (3 3) and (7 7). Index 2 is the repeated vertex, and
    // without it four remain to be paired with our points by position.
    ogr.erase(ogr.begin() + 2);
    ASSERT_EQ(punts.size(), ogr.size());
    DBFHandle h = DBFOpen((carpeta + "/multiT.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    int nom = DBFGetFieldIndex(h, "NOM");
    // A multipoint's row is repeated for each of its points, so the names expected here are a, a,
    // a and b.
    for (size_t i = 0; i < punts.size(); i++)
        ComparaAmbOgr(ogr[i], punts[i].x, punts[i].y, DBFReadStringAttribute(h, (int)i, nom), i);
    DBFClose(h);
    TancaCapaSDO(&capa);
}

// A layer whose rows mix points and multipoints: every point of every row, each with its row's attributes.
TEST_F(PuntsSDO, PointsAndMultipointsOfOneLayerAllCome)
{
    // The same import runs without a window and with one that covers the whole layer. Both must
    // give the same five points, so the window's query may not lose either kind of row.
    for (const char *finestra : {"", "window"}) {
        SCOPED_TRACE(finestra);
        CAPA_SDO capa;
        ASSERT_TRUE(Obre(&capa, "MIXT"));
        std::string sortida = carpeta + "/mixt.pnt";
        CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
        // The members go MinX, MaxX, MinY, MaxY: both limits of one axis and then both of the
        // other.
        ENVOLUPANT env = {0, 10, 0, 10};
        ASSERT_EQ(ImportaPuntsSDO(&capa, 0, nullptr, *finestra ? &env : nullptr, nullptr, 0, nullptr), 0)
            << ::testing::PrintToString(Caixes());
        CAPCALERA_VECTOR cap;
        std::vector<PuntLlegit> punts = LlegeixPnt(sortida, &cap);
        std::vector<std::string> ogr = Ogr(base, "SELECT \"NOM\", \"GEOM\" FROM \"GIS\".\"MIXT\" ORDER BY \"ID\"", true);
        ASSERT_EQ(ogr.size(), 5u);
        ASSERT_EQ(punts.size(), ogr.size());
        DBFHandle h = DBFOpen((carpeta + "/mixtT.dbf").c_str(), "rb");
        ASSERT_NE(h, nullptr);
        int nom = DBFGetFieldIndex(h, "NOM");
        // Points and multipoints need not come out in the order of the rows, so both sides are
        // turned into lines of text and sorted before they are compared. Seventeen significant
        // digits keep distinct doubles distinct, and the name in the line ties each point to its
        // own row's attributes.
        std::vector<std::string> nostres, seus;
        for (size_t i = 0; i < punts.size(); i++)
            nostres.push_back(FormataText("%.17g,%.17g,%s", punts[i].x, punts[i].y, DBFReadStringAttribute(h, (int)i, nom)));
        DBFClose(h);
        for (const std::string &l : ogr) {
            std::vector<std::string> c = CampsCSV(l);
            ASSERT_GE(c.size(), 3u) << l;
            seus.push_back(FormataText("%.17g,%.17g,%s", strtod(c[0].c_str(), nullptr), strtod(c[1].c_str(), nullptr),
                                       c[2].c_str()));
        }
        std::sort(nostres.begin(), nostres.end());
        std::sort(seus.begin(), seus.end());
        EXPECT_EQ(nostres, seus);
        TancaCapaSDO(&capa);
    }
}

TEST_F(PuntsSDO, ThreeDimensionalPointsKeepTheirZ)
{
    CAPA_SDO capa;
    ASSERT_TRUE(Obre(&capa, "COTES"));
    std::string sortida = carpeta + "/cotes.pnt";
    CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
    ASSERT_EQ(ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, 0, nullptr), 0) << ::testing::PrintToString(Caixes());
    FILE *f = ObreFitxer(sortida.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(LlegeixCapcaleraVector(f, ".pnt", &cap), 0);
    EXPECT_EQ(cap.flags & VEC_3D, VEC_3D);
    // The heights are kept in a section apart from the x and y pairs, and the number of points
    // from the header is needed to find it. The header must therefore be read first.
    ASSERT_EQ(PosicionaSeccio3DPunts(f, cap.nElements), 0);
    double zmin = 0, zmax = 0;
    // The reader returns one record per point in a block that the caller must release with free,
    // and gives the range of the heights through the last two arguments.
    REGISTRE_Z *rz = LlegeixSeccio3DPunts(f, cap.nElements, &zmin, &zmax);
    ASSERT_NE(rz, nullptr);
    EXPECT_EQ(rz[0].zMinim, 300);
    // The second height is negative and lower than the first, so the minimum must come from the
    // data and not from a starting value of 0 or from the first point.
    EXPECT_EQ(rz[1].zMinim, -5.5);
    EXPECT_EQ(zmin, -5.5);
    EXPECT_EQ(zmax, 300);
    free(rz);
    fclose(f);
    TancaCapaSDO(&capa);
}

TEST_F(PuntsSDO, WindowAndStructureOnly)
{
    CAPA_SDO capa;
    ASSERT_TRUE(Obre(&capa, "FITES"));
    std::string sortida = carpeta + "/finestra.pnt";
    CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
    // The first point lies outside, since its x of 430000.5 is below 430500. The other two, at
    // 431000 and 432000.125, are within both ranges, which gives the count of 2.
    ENVOLUPANT finestra{430500, 433000, 4580500, 4583000};
    ASSERT_EQ(ImportaPuntsSDO(&capa, 0, nullptr, &finestra, nullptr, 0, nullptr), 0) << ::testing::PrintToString(Caixes());
    CAPCALERA_VECTOR cap;
    EXPECT_EQ(LlegeixPnt(sortida, &cap).size(), 2u);
    // A window that holds no point: nothing imported.
    std::string buida = carpeta + "/buida.pnt";
    CopiaCadenaAcotada(capa.NomFitxerSortida, buida.c_str(), sizeof capa.NomFitxerSortida);
    ENVOLUPANT lluny{0, 1, 0, 1};
    // The result 2 means that no point was imported, which is told apart from 0 for success and 1
    // for failure.
    EXPECT_EQ(ImportaPuntsSDO(&capa, 0, nullptr, &lluny, nullptr, 0, nullptr), 2);
    // Structure only: the three files, empty.
    std::string estructura = carpeta + "/estructura.pnt";
    CopiaCadenaAcotada(capa.NomFitxerSortida, estructura.c_str(), sizeof capa.NomFitxerSortida);
    // The second argument asks for the structure alone. The result is again 2, but here the files
    // are made: a point file with no points and a table that has its fields and no records.
    EXPECT_EQ(ImportaPuntsSDO(&capa, 1, nullptr, nullptr, nullptr, 0, nullptr), 2);
    EXPECT_EQ(LlegeixPnt(estructura, &cap).size(), 0u);
    DBFHandle h = DBFOpen((carpeta + "/estructuraT.dbf").c_str(), "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(DBFGetRecordCount(h), 0);
    EXPECT_GE(DBFGetFieldIndex(h, "NOM"), 0);
    DBFClose(h);
    EXPECT_EQ(AccesFitxer((carpeta + "/estructuraT.rel").c_str(), 0), 0);
    // Without an output name, a new folder of the temporary folder holds "punts.pnt".
    capa.NomFitxerSortida[0] = 0;
    // The import writes the name it chose back into NomFitxerSortida, which is how the caller
    // learns where the files are.
    ASSERT_EQ(ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, 0, nullptr), 0);
    std::string temporal = capa.NomFitxerSortida;
    EXPECT_NE(temporal.find("ODBCSDO"), std::string::npos) << temporal;
    // This guards the subtractions below, which are unsigned and would wrap on a short name:
    // "punts.pnt" has 9 characters and the separator before it makes 10.
    ASSERT_GT(temporal.size(), 10u);
    EXPECT_EQ(temporal.substr(temporal.size() - 9), "punts.pnt");
    EXPECT_EQ(AccesFitxer(temporal.c_str(), 0), 0);
    std::string carpeta_temporal = temporal.substr(0, temporal.size() - 10);
    // The separator is taken from the returned name itself, 10 characters from its end, so the
    // test does not depend on which slash the import used. The files have to go before their
    // folder is removed.
    for (const char *f : {"punts.pnt", "puntsT.dbf", "puntsT.rel"})
        EXPECT_EQ(EsborraFitxer((carpeta_temporal + temporal[temporal.size() - 10] + f).c_str()), 0) << f;
    EXPECT_EQ(EsborraDirectori(carpeta_temporal.c_str()), 0);
    TancaCapaSDO(&capa);
}

TEST_F(PuntsSDO, LaterBlocksAndAFailedFetch)
{
    // 7000 points come in two blocks, all of them.
    CAPA_SDO capa;
    ASSERT_TRUE(Obre(&capa, "GRANS"));
    std::string sortida = carpeta + "/grans.pnt";
    CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
    ASSERT_EQ(ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, 0, nullptr), 0) << ::testing::PrintToString(Caixes());
    CAPCALERA_VECTOR cap;
    std::vector<PuntLlegit> punts = LlegeixPnt(sortida, &cap);
    ASSERT_EQ(punts.size(), 7000u);
    // Row 7000 was made as the point (7000, -7000), so finding it at index 6999 shows that the
    // second block follows the first with no row lost or repeated.
    EXPECT_EQ(punts[6999].x, 7000);
    EXPECT_EQ(punts[6999].y, -7000);
    TancaCapaSDO(&capa);
    // The three files are kept in memory to be compared byte by byte after the failed import,
    // which is given the same output name.
    std::string antic_pnt = tvtest::ReadFile(sortida), antic_dbf = tvtest::ReadFile(carpeta + "/gransT.dbf"),
                antic_rel = tvtest::ReadFile(carpeta + "/gransT.rel");
    // A layer whose row 7000 cannot be computed fails on its second block: the import fails and the
    // layer under the same names stays as it was.
    CAPA_SDO trencada;
    std::string rel = carpeta + "/trencada.rel";
    // The condition holds for the earlier rows, as with ID 1, where 1/6999 is 0 and not null. At
    // ID 7000 the divisor is 0 and the server raises an error, by which time the first block has
    // been delivered.
    EscriuRELSDO(rel, dsn, "SELECT \"ID\", \"GEOM\" FROM \"GIS\".\"GRANS\" WHERE 1/(7000-\"ID\") IS NOT NULL OR \"ID\" > 0");
    ASSERT_EQ(ObreCapaSDO(rel.c_str(), 0, &trencada, 1), 0) << ::testing::PrintToString(Caixes());
    CopiaCadenaAcotada(trencada.NomFitxerSortida, sortida.c_str(), sizeof trencada.NomFitxerSortida);
    Caixes();
    // The boxes were emptied just before, so the server's error looked for below can come only
    // from this import.
    EXPECT_EQ(ImportaPuntsSDO(&trencada, 0, nullptr, nullptr, nullptr, 0, nullptr), 1);
    auto caixes = Caixes();
    bool divisio = false;
    for (auto &c : caixes) divisio = divisio || c.find("division by zero") != std::string::npos;
    EXPECT_TRUE(divisio) << ::testing::PrintToString(caixes);
    EXPECT_EQ(tvtest::ReadFile(sortida), antic_pnt);
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/gransT.dbf"), antic_dbf);
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/gransT.rel"), antic_rel);
    // Nothing of the failed run is left in the folder.
    EXPECT_EQ(tvtest::CommandOutput("ls " + tvtest::QuoteForCommand(carpeta) + " | grep -v -E '\\.(rel|dsn|pnt|dbf)$'"), "");
    TancaCapaSDO(&trencada);
}

} // namespace

namespace {

// CLAU differs between rows only in its leading blanks, one column name holds a blank, GRAN is a
// wide number with ten decimals, and each of the other value columns has a null in some row, which
// must arrive as an empty cell.
const char kTaulaValors[] = R"SQL(
CREATE TABLE "GIS"."VALORS" ("ID" integer PRIMARY KEY, "CLAU" varchar(10), "NOM" varchar(20), "GRAN" numeric(38,10),
  "amb espai" varchar(8), "MOMENT" timestamptz, "FET" boolean, "GEOM" geometry);
INSERT INTO "GIS"."VALORS" VALUES
  (1, ' x', 'Plaça', 12345.5, 'a b', '2024-03-05 10:11:12+00', true, 'POINT(1 1)'),
  (2, 'x', 'Ελλάδα', -123456789.0123456789, NULL, NULL, false, 'POINT(2 2)'),
  (3, '  x', NULL, NULL, 'c', '1999-12-31 23:59:59+00', NULL, 'POINT(3 3)');
INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'VALORS', 'GEOM',
  ARRAY[ROW('X', 0, 10, 0.005)::sdo_dim_element, ROW('Y', 0, 10, 0.005)::sdo_dim_element], NULL);
)SQL";

class ValorsSDO : public ProvaOracle {
  protected:
    void SetUp() override { ASSERT_TRUE(Prepara("valors_sdo", kTaulaValors)); }
};

// A column whose name holds a blank is asked for by its own name; the table gets the cleaned one. Texts keep
// their leading blanks, numbers of a wide NUMBER column are written whole: what psql gives for the rows.
TEST_F(ValorsSDO, SourceNamesLeadingBlanksAndWideNumbers)
{
    CAPA_SDO capa;
    ASSERT_TRUE(ObreCapa(&capa, "VALORS"));
    std::string sortida = carpeta + "/valors.pnt";
    CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
    ASSERT_EQ(ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, 0, nullptr), 0) << ::testing::PrintToString(Caixes());
    std::string dbf = carpeta + "/valorsT.dbf";
    // The reference is psql's unaligned output with a bar between columns. Nulls become empty
    // texts in the query, so each row still has its two bars.
    std::vector<std::string> psql = tvtest::CommandOutputLines(
        "psql -X -q -A -t -F '|' -h " + tvtest::QuoteForCommand(odbctest::DonaServidorPG().carpeta) + " -U " +
        odbctest::kUsuariPG + " -d " + base +
        " -c \"SELECT \\\"CLAU\\\", coalesce(\\\"amb espai\\\", ''), coalesce(\\\"GRAN\\\"::text, '') FROM"
        " \\\"GIS\\\".\\\"VALORS\\\" ORDER BY \\\"ID\\\"\" 2>&1");
    ASSERT_EQ(psql.size(), 3u) << ::testing::PrintToString(psql);
    for (uint32_t f = 0; f < 3; f++) {
        std::vector<std::string> v;
        size_t p = 0;
        // The split keeps empty pieces, including one at the end: "  x|c|" gives "  x", "c" and an
        // empty third value. A split that skipped them would shift the columns.
        for (;;) {
            size_t q = psql[f].find('|', p);
            v.push_back(psql[f].substr(p, q == std::string::npos ? q : q - p));
            if (q == std::string::npos) break;
            p = q + 1;
        }
        ASSERT_EQ(v.size(), 3u) << psql[f];
        EXPECT_EQ(CellaDbf(dbf, f, "CLAU"), v[0]) << f;
        // The blank in the source name becomes an underscore in the table's field name.
        EXPECT_EQ(CellaDbf(dbf, f, "amb_espai"), v[1]) << f;
        std::string gran = CellaDbf(dbf, f, "GRAN");
        // Number cells may be padded on the left. The padding is cut off, and a cell of blanks
        // alone becomes empty, so that a null can be told from a number.
        gran.erase(0, gran.find_first_not_of(' ') == std::string::npos ? gran.size() : gran.find_first_not_of(' '));
        EXPECT_EQ(gran.empty(), v[2].empty()) << f;
        if (!v[2].empty()) {
            // The values are compared as numbers because the two texts may differ in trailing
            // zeros: psql writes 12345.5 with all ten decimals of its column.
            EXPECT_EQ(strtod(gran.c_str(), nullptr), strtod(v[2].c_str(), nullptr)) << gran << " / " << v[2];
        }
    }
    TancaCapaSDO(&capa);
}

// A number wider than any DBF number field fails the import, naming its column; nothing is left behind.
// Timestamps (with or without their zone) and booleans are imported, as dates and as logical values.
TEST_F(ValorsSDO, TimestampsAndBooleansAreImported)
{
    CAPA_SDO capa;
    ASSERT_TRUE(ObreCapa(&capa, "VALORS"));
    std::string sortida = carpeta + "/temps.pnt";
    CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
    ASSERT_EQ(ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, 0, nullptr), 0) << ::testing::PrintToString(Caixes());
    std::string dbf = carpeta + "/tempsT.dbf";
    // psql's own reading of the values, in the server's zone as the driver's session has it, day first.
    std::vector<std::string> psql = tvtest::CommandOutputLines(
        "psql -X -q -A -t -F '|' -h " + tvtest::QuoteForCommand(odbctest::DonaServidorPG().carpeta) + " -U " +
        odbctest::kUsuariPG + " -d " + base +
        " -c \"SELECT coalesce(to_char(\\\"MOMENT\\\", 'DD-MM-YYYY HH24:MI:SS'), ''), coalesce(\\\"FET\\\"::int::text, '')"
        " FROM \\\"GIS\\\".\\\"VALORS\\\" ORDER BY \\\"ID\\\"\" 2>&1");
    ASSERT_EQ(psql.size(), 3u) << ::testing::PrintToString(psql);
    for (uint32_t f = 0; f < 3; f++) {
        std::string moment = psql[f].substr(0, psql[f].find('|')), fet = psql[f].substr(psql[f].find('|') + 1);
        // The comparison covers the length of psql's text, 19 characters for a full date and time,
        // so the cell may carry more after the seconds.
        EXPECT_EQ(CellaDbf(dbf, f, "MOMENT").substr(0, moment.size()), moment) << f;
        std::string nostre = CellaDbf(dbf, f, "FET");
        // A logical value may be written as a digit or as a letter, and both are accepted. The two
        // checks together also cover the null row: its psql text is empty, so the cell may be
        // neither true nor false.
        EXPECT_EQ(nostre == "1" || nostre == "T", fet == "1") << f << ": " << nostre;
        EXPECT_EQ(nostre == "0" || nostre == "F", fet == "0") << f << ": " << nostre;
    }
    TancaCapaSDO(&capa);
}

TEST_F(ValorsSDO, ANumberWiderThanAnyFieldFailsNamingItsColumn)
{
    // The new value has 22 characters with its sign and point, one more than the 21 of row 2,
    // which the tests above import. An empty answer from psql means the update raised no error.
    ASSERT_EQ(odbctest::PsqlPG(base, "UPDATE \"GIS\".\"VALORS\" SET \"GRAN\" = -1234567890.0123456789 WHERE \"ID\" = 3"), "");
    CAPA_SDO capa;
    ASSERT_TRUE(ObreCapa(&capa, "VALORS"));
    std::string sortida = carpeta + "/ample.pnt";
    CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
    EXPECT_EQ(ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, 0, nullptr), 1);
    std::vector<std::string> caixes = Caixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_NE(caixes.back().find("-1234567890.0123456789 of column GRAN"), std::string::npos) << caixes.back();
    // AccesFitxer gives 0 for a file that exists, so any other result shows that no table was left
    // under the final name.
    EXPECT_NE(AccesFitxer((carpeta + "/ampleT.dbf").c_str(), 0), 0);
    TancaCapaSDO(&capa);
}

} // namespace

namespace {

// A server that goes away in the middle of the rows: the import fails with one message naming the layer and
// the server's own error, and no box about a file that was never made.
TEST_F(PuntsSDO, AServerThatStopsIsOneMessage)
{
    // The line layer is made here because the fixture has point tables only. Like GRANS it has
    // 7000 rows, so both layers reach the row where the session ends.
    ASSERT_EQ(odbctest::PsqlPG(base, "CREATE TABLE \"GIS\".\"LL\" (\"ID\" integer PRIMARY KEY, \"GEOM\" geometry);"
                                     "INSERT INTO \"GIS\".\"LL\" SELECT i, ST_MakeLine(ST_MakePoint(i, 0), ST_MakePoint(i, 1))"
                                     " FROM generate_series(1, 7000) i; INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'LL',"
                                     " 'GEOM', ARRAY[ROW('X', 0, 8000, 0.005)::sdo_dim_element, ROW('Y', 0, 10,"
                                     " 0.005)::sdo_dim_element], NULL);"),
              "");
    // The number separates the four runs, two layers by two flag values. It goes up when the
    // output name is built, after the .rel name has used it, so both files of a run share it and
    // no run finds the output of another.
    int n = 0;
    for (const char *taula : {"GRANS", "LL"})
        for (uint32_t flags : {0u, (uint32_t)IMPORTA_SDO_ESTRUCTURA}) {
            SCOPED_TRACE(std::string(taula) + (flags ? " structured" : ""));
            CAPA_SDO capa;
            std::string rel = carpeta + "/atura" + std::to_string(n) + ".rel";
            // The session ends itself when the second block asks for row 6000.
            EscriuRELSDO(rel, dsn,
                         std::string("SELECT \"ID\", \"GEOM\" FROM \"GIS\".\"") + taula +
                             "\" WHERE CASE WHEN \"ID\" = 6000 THEN pg_terminate_backend(pg_backend_pid()) ELSE true END");
            ASSERT_EQ(ObreCapaSDO(rel.c_str(), 0, &capa, 1), 0) << ::testing::PrintToString(Caixes());
            // strcmp gives 0 for LL, so the line layer gets .arc and the point layer gets .pnt.
            std::string sortida = carpeta + "/atura" + std::to_string(n++) + (strcmp(taula, "LL") ? ".pnt" : ".arc");
            CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
            Caixes();
            EXPECT_EQ(ImportaCapaSDO(&capa, nullptr, nullptr, nullptr, nullptr, flags, 0), 1);
            int errors = 0;
            // Each remaining box must hold both the server's own words and the sentence that
            // begins with the layer's name, and the count after the loop allows just one. A second
            // box about a later step would fail the test.
            for (const std::string &c : Caixes()) {
                if (c.find("M_IdOfic") != std::string::npos) continue; // the tests' missing catalogue
                errors++;
                EXPECT_NE(c.find("terminating connection"), std::string::npos) << c;
                EXPECT_EQ(c.rfind("Cannot read layer \"GIS\".\"" + std::string(taula) + "\" from the server:", 0), 0u) << c;
            }
            EXPECT_EQ(errors, 1);
            // The output name must not exist after the failure, whichever layer and flags were
            // used.
            EXPECT_NE(AccesFitxer(sortida.c_str(), 0), 0);
            TancaCapaSDO(&capa);
        }
}

} // namespace
