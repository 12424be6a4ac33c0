// Points imported from an ArcSDE layer through the stand-in over PostGIS, compared with what ogr2ogr reads from
// the same table (multipoints exploded) and with dbfread's reading of the table written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/elements_vector.h"
#include "dbf/fdbf_inc.h"
#include "dbf/odbc_dbf.h"
#include "general/codipag.h"
#include "general/fitxer.h"
#include "vector/LibTop.h"
#include "sde_pg.h"

using namespace sdetest;

namespace {

// Of the six rows only 1, 2 and 6 give points: one, three and one, five in all. Row 3 has a null
// shape, row 4 an empty one and row 5 is a line, so each stands for a kind of row the import must
// pass over. Nulls in alcada, h and nom sit in different rows. Tests below count on these numbers,
// so a new row changes their expectations.
const char kLlocs[] =
    "CREATE TABLE llocs (objectid integer PRIMARY KEY, nom varchar(20), alcada numeric(8,2), h smallint,"
    " shape geometry);"
    "INSERT INTO llocs VALUES (1, 'Puig', 1.5, 3, ST_GeomFromText('POINT(430000.125 4580000.5)')),"
    " (2, 'Tres', -2.25, NULL, ST_GeomFromText('MULTIPOINT((1 2),(3 4),(5.5 -6))')),"
    " (3, 'Nul', 4, 1, NULL),"
    " (4, 'Buit', 5, 2, ST_GeomFromText('POINT EMPTY')),"
    " (5, NULL, 6, 7, ST_GeomFromText('LINESTRING(0 0, 1 1)')),"
    " (6, 'Font', NULL, -1, ST_GeomFromText('POINT(10.5 -3.25)'));"
    "INSERT INTO sde.layers VALUES (1, 'llocs', 'shape', 2, 0);";

struct PuntLlegit {
    double x, y;
};

class PuntsSDE : public ProvaSDE {
  protected:
    // One layer structure serves a whole test: Obre fills its connection and columns, Importa sets
    // its output name, and a test may import from it several times.
    CAPA_SDE capa;
    // Started here rather than in Obre, so that TearDown has an initialised structure to close
    // even when Obre stops early.
    PuntsSDE() { IniciaCapaSDE(&capa); }
    // Must come before any import. It runs the SQL, fills the connection, names the table,
    // connects and describes the columns, in that order, and gives false at the first step that
    // fails. The library calls report failure as nonzero, hence the opposite senses of the tests.
    bool Obre(const char *sql, const char *taula)
    {
        if (!Prepara(sql)) return false;
        OmpleConnexio(&capa);
        CopiaCadenaAcotada(capa.Taula, taula, sizeof capa.Taula);
        if (ConnectaCapaSDE(&capa)) return false;
        // The layer's table as its REL would give it.
        return DescriuColumnesTaulaSDE(&capa, &capa.TaulaAtributs, nullptr, nullptr, nullptr, 1) == 0;
    }
    // The name is given without extension: "llocs" comes out as llocs.pnt, llocsT.dbf and
    // llocsT.rel. The tests rely on three results: 0 for points imported, 1 for a failure and 2
    // for a layer written with nothing in it. Importing again under the same name aims at the same
    // files.
    int Importa(const std::string &nom, const ENVOLUPANT *finestra = nullptr, int estructura = 0)
    {
        CopiaCadenaAcotada(capa.NomFitxerSortida, tvtest::W(carpeta + "/" + nom).c_str(), sizeof capa.NomFitxerSortida);
        return ImportaPuntsSDE(&capa, 0, "plane", finestra, estructura, 0, 0, nullptr, nullptr, nullptr, 0, nullptr);
    }
    // Reads the header and, when punts is not null, the coordinates that follow it. Points are
    // appended, so the vector should come in empty. A file that can't be opened gives the
    // initialised header back.
    CAPCALERA_VECTOR Capcalera(const std::string &pnt, std::vector<PuntLlegit> *punts)
    {
        CAPCALERA_VECTOR c;
        InicialitzaCapcaleraVector(&c);
        FILE *f = fopen(pnt.c_str(), "rb");
        // EXPECT and not ASSERT, because a fatal assertion of GoogleTest can only return from a
        // void function; the next line leaves by hand.
        EXPECT_NE(f, nullptr) << pnt;
        if (!f) return c;
        EXPECT_EQ(LlegeixCapcaleraVector(f, ".pnt", &c), 0);
        // The coordinates are read from where the header reading left the file, 16 bytes a point,
        // x before y.
        for (uint32_t i = 0; punts && i < c.nElements; i++) {
            // Zeroed, so that a short read compares as 0 and not as leftover memory.
            PuntLlegit p{};
            EXPECT_EQ(fread(&p.x, 8, 1, f), 1u);
            EXPECT_EQ(fread(&p.y, 8, 1, f), 1u);
            punts->push_back(p);
        }
        fclose(f);
        return c;
    }
    std::string Pg() const
    {
        return "PG:host=" + odbctest::DonaServidorPG().carpeta + " dbname=" + base + " user=" + odbctest::kUsuariPG;
    }
    // The layer is closed first, while what the base fixture set up is still there.
    void TearDown() override
    {
        TancaCapaSDE(&capa);
        ProvaSDE::TearDown();
    }
};

// The rows of a table as GDAL's DBF driver reads them (ogr2ogr to CSV, header dropped), values separated by
// "|" and trimmed.
std::vector<std::string> FilesDbf(const std::string &dbf)
{
    // Standard error is merged in, so a message from ogr2ogr turns up among the lines and shows in
    // the failure text. A table with fields but no rows still gives its header line, so an empty
    // answer means the reading failed.
    std::vector<std::string> l = tvtest::CommandOutputLines(
        "ogr2ogr -f CSV /vsistdout/ " + tvtest::QuoteForCommand(dbf) + " -lco SEPARATOR=SEMICOLON 2>&1");
    EXPECT_FALSE(l.empty()) << "ogr2ogr (Debian package gdal-bin) read nothing of " << dbf;
    if (l.empty()) return l;
    l.erase(l.begin());
    for (std::string &r : l) {
        std::string net;
        for (char c : r)
            if (c != '"') net += c == ';' ? '|' : c;
        r = net;
    }
    return l;
}

} // namespace

TEST_F(PuntsSDE, PointsAndMultipointsAsOgr2ogrReadsThem)
{
    ASSERT_TRUE(Obre(kLlocs, "llocs"));
    ASSERT_EQ(Importa("llocs"), 0) << ::testing::PrintToString(Caixes());
    // ogr2ogr's points of the point rows, multipoints exploded, in the table's order.
    std::vector<std::string> ogr = tvtest::CommandOutputLines(
        "ogr2ogr -f CSV /vsistdout/ " + tvtest::QuoteForCommand(Pg()) +
        " -sql \"SELECT objectid, nom, alcada, h, shape FROM llocs WHERE GeometryType(shape) IN ('POINT', 'MULTIPOINT')"
        " AND NOT ST_IsEmpty(shape)\" -explodecollections -lco GEOMETRY=AS_XY 2>&1");
    ASSERT_FALSE(ogr.empty()) << "ogr2ogr (Debian package gdal-bin) gave nothing";
    // The whole header is compared because an error message would otherwise pass for the first
    // line, and because the splitting below depends on this order of columns.
    ASSERT_EQ(ogr[0], "X,Y,objectid,nom,alcada,h") << "ogr2ogr (Debian package gdal-bin) failed";
    std::vector<PuntLlegit> punts;
    CAPCALERA_VECTOR c = Capcalera(carpeta + "/llocs.pnt", &punts);
    // Fatal, since the loop indexes punts by ogr's rows; the one taken off is the CSV header.
    ASSERT_EQ(c.nElements, ogr.size() - 1);
    EXPECT_STREQ(c.tipus, "PNT");
    EXPECT_EQ(c.VersioMajor, 1);
    EXPECT_EQ(c.VersioMinor, 1);
    EXPECT_EQ(c.flags, 0);
    std::vector<std::string> dbf = FilesDbf(carpeta + "/llocsT.dbf");
    ASSERT_EQ(dbf.size(), ogr.size() - 1) << ::testing::PrintToString(dbf);
    // Starting from the opposite infinities lets the first point set all four limits.
    double minx = HUGE_VAL, maxx = -HUGE_VAL, miny = HUGE_VAL, maxy = -HUGE_VAL;
    for (size_t i = 1; i < ogr.size(); i++) {
        double x = 0, y = 0;
        char resta[256] = "";
        ASSERT_EQ(sscanf(ogr[i].c_str(), "%lf,%lf,%255[^\n]", &x, &y, resta), 3) << ogr[i];
        // Exact equality is meant: the coordinates are stored as doubles, and the values in kLlocs
        // are binary fractions that survive the CSV text without rounding.
        EXPECT_EQ(punts[i - 1].x, x) << i;
        EXPECT_EQ(punts[i - 1].y, y) << i;
        minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
        // ID_GRAFIC from 0, then the attributes as ogr2ogr gives them (numbers as numbers).
        std::string esperat = std::to_string(i - 1);
        std::string camps = resta;
        size_t p = 0;
        std::vector<std::string> v;
        // Splits by hand so that empty pieces are kept. The row 6,Font,,-1 must give four values
        // with the third empty, and a null h at the end of row 2 must still give a fourth.
        for (;;) {
            size_t q = camps.find(',', p);
            v.push_back(camps.substr(p, q == std::string::npos ? std::string::npos : q - p));
            if (q == std::string::npos) break;
            p = q + 1;
        }
        ASSERT_EQ(v.size(), 4u) << ogr[i];
        // ogr2ogr quotes some numbers; a null is an empty value.
        for (std::string &t : v)
            if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
        std::vector<std::string> nostres;
        p = 0;
        for (;;) {
            size_t q = dbf[i - 1].find('|', p);
            nostres.push_back(dbf[i - 1].substr(p, q == std::string::npos ? std::string::npos : q - p));
            if (q == std::string::npos) break;
            p = q + 1;
        }
        // ID_GRAFIC and the four attributes; the shape is not a field of the table.
        ASSERT_EQ(nostres.size(), 5u) << dbf[i - 1];
        EXPECT_EQ(nostres[0], esperat);
        EXPECT_EQ(atoi(nostres[1].c_str()), atoi(v[0].c_str())) << dbf[i - 1] << " / " << ogr[i];
        EXPECT_EQ(nostres[2], v[1]) << dbf[i - 1];
        // A null number is written as 0.
        EXPECT_EQ(strtod(nostres[3].c_str(), nullptr), strtod(v[2].c_str(), nullptr)) << dbf[i - 1];
        // Row 2 has a null h: atoi makes 0 of ogr2ogr's empty value, which matches the 0 written
        // in the table.
        EXPECT_EQ(atoi(nostres[4].c_str()), atoi(v[3].c_str())) << dbf[i - 1];
    }
    // The envelope must cover the imported points alone. MinX is 1, from the point (1 2); had the
    // line of row 5 been counted it would be 0.
    EXPECT_EQ(c.envolupant.MinX, minx);
    EXPECT_EQ(c.envolupant.MaxX, maxx);
    EXPECT_EQ(c.envolupant.MinY, miny);
    EXPECT_EQ(c.envolupant.MaxY, maxy);
    // Five points: the identifier narrowed to one digit.
    std::string cap = tvtest::ReadFile(carpeta + "/llocsT.dbf");
    // The first field descriptor starts at byte 32 of a DBF, with the name first and the width at
    // its byte 16, so byte 48 is the last one read here.
    ASSERT_GT(cap.size(), 49u);
    EXPECT_EQ(cap.substr(32, 9), "ID_GRAFIC");
    EXPECT_EQ((unsigned char)cap[32 + 16], 1u);
    std::string rel = tvtest::ReadFile(carpeta + "/llocsT.rel");
    EXPECT_NE(rel.find("llocs (Points)"), std::string::npos) << rel;
}

TEST_F(PuntsSDE, AFailedFetchLeavesTheOldLayerWhole)
{
    ASSERT_TRUE(Obre(kLlocs, "llocs"));
    ASSERT_EQ(Importa("llocs"), 0) << ::testing::PrintToString(Caixes());
    // Both files are kept byte for byte before the second import, which writes to the same name,
    // so even a partial rewrite would show.
    std::string pnt = tvtest::ReadFile(carpeta + "/llocs.pnt"), dbf = tvtest::ReadFile(carpeta + "/llocsT.dbf");
    {
        ErrorsSDE errors("SE_stream_fetch=-51@3");
        EXPECT_EQ(Importa("llocs"), 1);
    }
    EXPECT_EQ(Caixes().back(), "ERROR (-51): \"Underlying DBMS error\"");
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/llocs.pnt"), pnt);
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/llocsT.dbf"), dbf);
}

TEST_F(PuntsSDE, NothingToImport)
{
    ASSERT_TRUE(Obre(kLlocs, "llocs"));
    // One log serves both imports below, so the single search for DECLARE at the end covers the
    // window case and the structure case.
    RegistreSDE registre(carpeta + "/sql.log");
    // A window with its four values undefined and no selection: nothing is asked, nothing imported.
    ENVOLUPANT indefinida = {VALOR_INDEFINIT, VALOR_INDEFINIT, VALOR_INDEFINIT, VALOR_INDEFINIT};
    // Result 2 is no failure: the point file, the table and the REL are written, with no elements
    // and no rows.
    EXPECT_EQ(Importa("buida", &indefinida), 2);
    CAPCALERA_VECTOR c = Capcalera(carpeta + "/buida.pnt", nullptr);
    EXPECT_EQ(c.nElements, 0u);
    EXPECT_EQ(FilesDbf(carpeta + "/buidaT.dbf").size(), 0u);
    EXPECT_NE(tvtest::ReadFile(carpeta + "/buidaT.rel"), "");
    // Structure only: no query either, the header carries the layer's envelope.
    capa.EnvolupantCapcalera = {1, 2, 3, 4};
    EXPECT_EQ(Importa("estructura", nullptr, 1), 2);
    c = Capcalera(carpeta + "/estructura.pnt", nullptr);
    EXPECT_EQ(c.nElements, 0u);
    // ENVOLUPANT goes MinX, MaxX, MinY, MaxY, so {1, 2, 3, 4} has 1 as MinX and 4 as MaxY.
    // Checking the first and the last shows the four were carried over in their places.
    EXPECT_EQ(c.envolupant.MinX, 1);
    EXPECT_EQ(c.envolupant.MaxY, 4);
    EXPECT_EQ(registre.Text().find("DECLARE"), std::string::npos) << registre.Text();
    // Message boxes may appear, but none may call an empty result an error.
    for (const std::string &caixa : Caixes()) EXPECT_EQ(caixa.find("ERROR"), std::string::npos) << caixa;
}

TEST_F(PuntsSDE, ZValuesOfA3DLayerAsOgr2ogrReadsThem)
{
    ASSERT_TRUE(Obre("CREATE TABLE cims (objectid integer PRIMARY KEY, shape geometry);"
                     "INSERT INTO cims VALUES (1, ST_GeomFromText('POINT Z(1 2 300.5)')),"
                     " (2, ST_GeomFromText('MULTIPOINT Z((3 4 -7),(5 6 8.25))'));"
                     "INSERT INTO sde.layers VALUES (1, 'cims', 'shape', 2, 0, true);",
                     "cims"));
    // The name is set here because Importa passes 0 as the second argument of ImportaPuntsSDE, and
    // this test needs 1 there.
    CopiaCadenaAcotada(capa.NomFitxerSortida, tvtest::W(carpeta + "/cims").c_str(), sizeof capa.NomFitxerSortida);
    ASSERT_EQ(ImportaPuntsSDE(&capa, 1, "plane", nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr), 0)
        << ::testing::PrintToString(Caixes());
    std::vector<std::string> ogr = tvtest::CommandOutputLines(
        "ogr2ogr -f CSV /vsistdout/ " + tvtest::QuoteForCommand(Pg()) +
        " -sql \"SELECT objectid, shape FROM cims\" -explodecollections -lco GEOMETRY=AS_XYZ 2>&1");
    ASSERT_FALSE(ogr.empty());
    ASSERT_EQ(ogr[0].substr(0, 14), "X,Y,Z,objectid") << "ogr2ogr (Debian package gdal-bin) failed";
    std::vector<PuntLlegit> punts;
    CAPCALERA_VECTOR c = Capcalera(carpeta + "/cims.pnt", &punts);
    ASSERT_EQ(c.nElements, ogr.size() - 1);
    // Masked, so other flags in the header do not matter.
    EXPECT_EQ(c.flags & VEC_3D, VEC_3D);
    // Capcalera closed its own handle, so the file is opened again for the heights.
    FILE *f = fopen((carpeta + "/cims.pnt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    double zmin = 0, zmax = 0;
    // Gives one record per point, in the order of the points, and sets the lowest and highest z.
    // The caller owns the array and frees it; the file stays open because DonaValorZElement below
    // is given it too.
    REGISTRE_Z *rz = LlegeixSeccio3DPunts(f, c.nElements, &zmin, &zmax);
    ASSERT_NE(rz, nullptr);
    for (size_t i = 1; i < ogr.size(); i++) {
        double x = 0, y = 0, z = 0;
        ASSERT_EQ(sscanf(ogr[i].c_str(), "%lf,%lf,%lf", &x, &y, &z), 3) << ogr[i];
        EXPECT_EQ(punts[i - 1].x, x);
        EXPECT_EQ(punts[i - 1].y, y);
        EXPECT_EQ(DonaValorZElement(f, &rz[i - 1], COMBINA_Z_PRIMER), z) << ogr[i];
    }
    // The heights are 300.5, -7 and 8.25, so the limits come from different rows and from inside a
    // multipoint.
    EXPECT_EQ(zmin, -7);
    EXPECT_EQ(zmax, 300.5);
    free(rz);
    fclose(f);
}

TEST_F(PuntsSDE, AWindowFilterTakesThePointsPostgisFindsInIt)
{
    ASSERT_TRUE(Obre(kLlocs, "llocs"));
    // The rectangle here goes x min, y min, x max, y max, as ST_MakeEnvelope takes it, while the
    // ENVOLUPANT below holds both x values before the y values. The two must describe the same
    // window: x from 0 to 11, y from 0 to 5.
    FiltreRectangleSDE f(capa, "llocs", "shape", {0, 0, 11, 5});
    CopiaCadenaAcotada(capa.NomFitxerSortida, tvtest::W(carpeta + "/finestra").c_str(), sizeof capa.NomFitxerSortida);
    ENVOLUPANT finestra = {0, 11, 0, 5};
    EXPECT_EQ(ImportaPuntsSDE(&capa, 0, "plane", &finestra, 0, 0, 0, &f.filtre, nullptr, nullptr, 0, nullptr), 0)
        << ::testing::PrintToString(Caixes());
    // PostGIS's points of the point rows that meet the same rectangle, multipoints exploded.
    std::string esperat = Psql(base, "SELECT string_agg(ST_X(g) || ' ' || ST_Y(g), ',') FROM (SELECT (ST_Dump(shape)).geom"
                                     " AS g FROM llocs WHERE GeometryType(shape) IN ('POINT', 'MULTIPOINT') AND"
                                     " ST_Intersects(shape, ST_MakeEnvelope(0, 0, 11, 5))) d");
    std::vector<PuntLlegit> punts;
    CAPCALERA_VECTOR c = Capcalera(carpeta + "/finestra.pnt", &punts);
    std::string nostres;
    // The text %.17g gives equals PostGIS's only for numbers such as 5.5 or -6. A coordinate of
    // 0.1 would come out as 0.10000000000000001 and break the comparison, so keep the data to
    // short binary fractions.
    for (const PuntLlegit &p : punts) nostres += (nostres.empty() ? "" : ",") + FormataText("%.17g %.17g", p.x, p.y);
    EXPECT_EQ(nostres + "\n", esperat);
    // The filter chooses rows, not single points. Row 2 enters because (1 2) and (3 4) lie in the
    // window, and brings (5.5 -6) with it although that one is outside. Row 6, at y -3.25, stays
    // out.
    EXPECT_EQ(c.nElements, 3u);
}

TEST_F(PuntsSDE, AWindowAndASelectionTakeTheirUnion)
{
    ASSERT_TRUE(Obre(kLlocs, "llocs"));
    // The selection is the rows whose nom is Font, that is row 6, which the window alone would
    // leave out.
    SeleccioIgualSDE s(&capa, 1, "Font");
    FiltreRectangleSDE f(capa, "llocs", "shape", {0, 0, 11, 5});
    CopiaCadenaAcotada(capa.NomFitxerSortida, tvtest::W(carpeta + "/unio").c_str(), sizeof capa.NomFitxerSortida);
    ENVOLUPANT finestra = {0, 11, 0, 5};
    // Window filter and selection go together here. A row that meets both must be imported once,
    // so the expected query takes the selected rows out of its first part before adding them in
    // the second.
    EXPECT_EQ(ImportaPuntsSDE(&capa, 0, "plane", &finestra, 0, 0, 0, &f.filtre, &s.seleccio, &s.bd, 0, nullptr), 0)
        << ::testing::PrintToString(Caixes());
    // The rows in the window that the selection leaves out, then the selection's rows.
    std::string esperat =
        Psql(base, "SELECT string_agg(ST_X((d).geom) || ' ' || ST_Y((d).geom), ',' ORDER BY pas, objectid, (d).path) FROM"
                   " (SELECT 1 AS pas, objectid, ST_Dump(shape) AS d FROM llocs WHERE GeometryType(shape) IN ('POINT',"
                   " 'MULTIPOINT') AND ST_Intersects(shape, ST_MakeEnvelope(0, 0, 11, 5)) AND NOT nom = 'Font' UNION ALL"
                   " SELECT 2, objectid, ST_Dump(shape) FROM llocs WHERE nom = 'Font') u");
    std::vector<PuntLlegit> punts;
    Capcalera(carpeta + "/unio.pnt", &punts);
    std::string nostres;
    for (const PuntLlegit &p : punts) nostres += (nostres.empty() ? "" : ",") + FormataText("%.17g %.17g", p.x, p.y);
    EXPECT_EQ(nostres + "\n", esperat);
    // Three points of row 2 from the window, then the one of row 6 from the selection.
    EXPECT_EQ(punts.size(), 4u);
}

// Every value of a number column's type is written whole, sign included, as the server gives it; a null
// number is 0. GDAL's DBF reading of the table is compared with psql's answer for the same rows.
TEST_F(PuntsSDE, NumbersAreWrittenWholeAsTheServerGivesThem)
{
    // The integers are the two ends of each type, the longest being -9223372036854775808 with 20
    // characters. The decimals mix values a double holds exactly, such as 0.125, with others it
    // can't, such as 0.1. Row 3 is all nulls.
    ASSERT_TRUE(Obre("CREATE TABLE nums (objectid integer PRIMARY KEY, s smallint, i integer, b bigint,"
                     " n numeric(38,10), r real, d double precision, shape geometry);"
                     "INSERT INTO nums VALUES"
                     " (1, -32768, -2147483648, -9223372036854775808, -123456.5, -1.5, -98765.4321, 'POINT(1 1)'),"
                     " (2, 32767, 2147483647, 9223372036854775807, 123456789.0123456789, 0.1, 0.125, 'POINT(2 2)'),"
                     " (3, NULL, NULL, NULL, NULL, NULL, NULL, 'POINT(3 3)');"
                     "INSERT INTO sde.layers VALUES (1, 'nums', 'shape', 2, 0);",
                     "nums"));
    ASSERT_EQ(Importa("nums"), 0) << ::testing::PrintToString(Caixes());
    for (const std::string &caixa : Caixes()) EXPECT_EQ(caixa.find("ERROR"), std::string::npos) << caixa;
    // COALESCE turns the nulls into 0 on the server's side, to match what the import writes, and
    // the ORDER BY gives the rows in the order they were inserted.
    std::vector<std::string> servidor = tvtest::CommandOutputLines(
        "psql -X -q -A -t -F '|' -h " + tvtest::QuoteForCommand(odbctest::DonaServidorPG().carpeta) + " -U " +
        odbctest::kUsuariPG + " -d " + base +
        " -c \"SELECT objectid, COALESCE(s, 0), COALESCE(i, 0), COALESCE(b, 0), COALESCE(n, 0), COALESCE(r, 0),"
        " COALESCE(d, 0) FROM nums ORDER BY objectid\" 2>&1");
    std::vector<std::string> dbf = FilesDbf(carpeta + "/numsT.dbf");
    ASSERT_EQ(servidor.size(), 3u) << ::testing::PrintToString(servidor);
    ASSERT_EQ(dbf.size(), 3u) << ::testing::PrintToString(dbf);
    // The raw fields of the table, trimmed, to see the digits themselves.
    std::string cap = tvtest::ReadFile(carpeta + "/numsT.dbf");
    ASSERT_GT(cap.size(), 32u);
    // Bytes 8 and 9 of a DBF hold the length of its header and bytes 10 and 11 that of a record,
    // low byte first. Bytes 33 and 1 give 33 + 256 = 289, which is 32 bytes, eight descriptors of
    // 32 and the end mark.
    const uint16_t capcalera = (uint16_t)((unsigned char)cap[8] | (unsigned char)cap[9] << 8);
    const uint16_t longitud = (uint16_t)((unsigned char)cap[10] | (unsigned char)cap[11] << 8);
    std::vector<std::pair<size_t, size_t>> camps;
    // Collects offset and width of each field. Offsets start at 1 because the first byte of a
    // record is its deletion mark, and each field begins where the widths before it end. A
    // carriage return closes the list.
    for (size_t p = 32, off = 1; p + 32 <= capcalera && cap[p] != '\r'; p += 32) {
        camps.push_back({off, (unsigned char)cap[p + 16]});
        off += (unsigned char)cap[p + 16];
    }
    ASSERT_EQ(camps.size(), 8u);
    for (size_t fila = 0; fila < 3; fila++) {
        std::vector<std::string> v;
        size_t p = 0;
        for (;;) {
            size_t q = servidor[fila].find('|', p);
            v.push_back(servidor[fila].substr(p, q == std::string::npos ? q : q - p));
            if (q == std::string::npos) break;
            p = q + 1;
        }
        ASSERT_EQ(v.size(), 7u);
        // Makes sure the whole record lies inside the file, so that substr below can't be cut
        // short or throw.
        ASSERT_LE(capcalera + (fila + 1) * longitud, cap.size());
        std::vector<std::string> nostres;
        // Field 0 is ID_GRAFIC, which psql's rows don't have. Starting at 1 lines nostres[k] up
        // with v[k]: 0 to 3 are the integers, 4 to 6 are n, r and d.
        for (size_t k = 1; k < camps.size(); k++) {
            std::string t = cap.substr(capcalera + fila * longitud + camps[k].first, camps[k].second);
            // Drops the blanks on the left that pad a number to its field's width.
            t.erase(0, t.find_first_not_of(' '));
            nostres.push_back(t);
        }
        // Integers: the server's very digits.
        for (size_t k = 0; k < 4; k++) EXPECT_EQ(nostres[k], v[k]) << "row " << fila << " field " << k;
        // Decimals: the same number, and no digit beyond those the double holds but zeros.
        for (size_t k = 4; k < 7; k++) {
            EXPECT_EQ(strtod(nostres[k].c_str(), nullptr), strtod(v[k].c_str(), nullptr))
                << "row " << fila << " field " << k << ": " << nostres[k] << " / " << v[k];
            // Counts significant digits from the first that is not zero, walking both texts in
            // step. The first 15 must be the server's, as a double keeps that many; the 16th and
            // 17th are left free; later ones must be 0. In 123456789.0123456789 the final 8 and 9
            // are digits 18 and 19, so the table must show 0 for both.
            int significatives = 0;
            for (size_t j = 0; j < nostres[k].size() && j < v[k].size(); j++) {
                char a = nostres[k][j];
                if (isdigit((unsigned char)a) && (a != '0' || significatives)) significatives++;
                if (significatives > 17) {
                    EXPECT_EQ(a, '0') << nostres[k];
                } else if (significatives > 0 && significatives <= 15) {
                    EXPECT_EQ(a, v[k][j]) << nostres[k] << " / " << v[k];
                }
            }
        }
    }
    // GDAL reads the same integers back.
    EXPECT_NE(dbf[0].find("|-32768|-2147483648|-9223372036854775808|"), std::string::npos) << dbf[0];
}

// A value that no field of its column can hold whole fails the import, naming the column and the value.
TEST_F(PuntsSDE, ANumberTooWideForItsFieldFailsTheImport)
{
    // Each value is valid in its column on the server but needs many digits before the point: 301,
    // 39 and 22.
    const struct {
        const char *tipus, *valor, *columna;
    } casos[] = {{"double precision", "1e300", "gran"}, {"real", "-3.4e38", "gran"}, {"numeric(38,10)", "-1e21", "gran"}};
    for (const auto &cas : casos) {
        SCOPED_TRACE(cas.tipus);
        // Each case starts from a fresh layer, so nothing of the previous table's columns stays in
        // capa.
        TancaCapaSDE(&capa);
        IniciaCapaSDE(&capa);
        // Row 1 holds a 5, which fits, so the failure comes after a good row. The formatted text
        // is a temporary that lives until the whole call ends, which keeps its c_str() valid
        // inside Obre.
        ASSERT_TRUE(Obre(FormataText("CREATE TABLE ample (objectid integer PRIMARY KEY, gran %s, shape geometry);"
                                     "INSERT INTO ample VALUES (1, 5, 'POINT(1 1)'), (2, %s, 'POINT(2 2)');"
                                     "INSERT INTO sde.layers VALUES (1, 'ample', 'shape', 2, 0);",
                                     cas.tipus, cas.valor)
                             .c_str(),
                         "ample"));
        EXPECT_EQ(Importa("ample"), 1);
        std::vector<std::string> caixes = Caixes();
        ASSERT_FALSE(caixes.empty());
        EXPECT_NE(caixes.back().find("column gran"), std::string::npos) << caixes.back();
        EXPECT_EQ(tvtest::ReadFile(carpeta + "/ampleT.dbf"), "") << "no table is left behind";
        TearDown();
    }
}

// A timestamp with its zone is a date; a boolean, which ArcSDE has no column kind for, is named as left out.
TEST_F(PuntsSDE, TimestampsComeAndColumnsLeftOutAreNamed)
{
    // The day of a timestamptz depends on the session's zone: 23:59:59+00 on 31 December 1999 is
    // already 1 January 2000 further east. That is why the expected dates are asked of psql and
    // not written here.
    ASSERT_TRUE(Obre("CREATE TABLE temps (objectid integer PRIMARY KEY, moment timestamptz, fet boolean, shape geometry);"
                     "INSERT INTO temps VALUES (1, '2024-03-05 10:11:12+00', true, 'POINT(1 1)'),"
                     " (2, NULL, false, 'POINT(2 2)'), (3, '1999-12-31 23:59:59+00', NULL, 'POINT(3 3)');"
                     "INSERT INTO sde.layers VALUES (1, 'temps', 'shape', 2, 0);",
                     "temps"));
    ASSERT_EQ(Importa("temps"), 0) << ::testing::PrintToString(Caixes());
    std::vector<std::string> caixes = Caixes();
    bool nomenada = false;
    // The table and the column must be named in the same message.
    for (const std::string &c : caixes) nomenada = nomenada || (c.find("temps") != std::string::npos && c.find(": fet") != std::string::npos);
    EXPECT_TRUE(nomenada) << ::testing::PrintToString(caixes);
    // psql's reading in the same session zone as the stand-in's, as a DBF date; a null date is blanks.
    std::vector<std::string> servidor = tvtest::CommandOutputLines(
        "psql -X -q -A -t -h " + tvtest::QuoteForCommand(odbctest::DonaServidorPG().carpeta) + " -U " + odbctest::kUsuariPG +
        " -d " + base + " -c \"SELECT coalesce(to_char(moment, 'YYYYMMDD'), '') FROM temps ORDER BY objectid\" 2>&1");
    ASSERT_EQ(servidor.size(), 3u) << ::testing::PrintToString(servidor);
    std::string cap = tvtest::ReadFile(carpeta + "/tempsT.dbf");
    ASSERT_GT(cap.size(), 32u);
    const uint16_t capcalera = (uint16_t)((unsigned char)cap[8] | (unsigned char)cap[9] << 8);
    const uint16_t longitud = (uint16_t)((unsigned char)cap[10] | (unsigned char)cap[11] << 8);
    // A width of 0 means the field was not found, which the assertion after the loop catches.
    size_t off = 1, w = 0;
    for (size_t p = 32; p + 32 <= capcalera && cap[p] != '\r'; p += 32) {
        if (cap.compare(p, 6, "MOMENT") == 0 || cap.compare(p, 6, "moment") == 0) {
            // Leaves before the field's own width is added, so off stays at the start of this
            // field.
            w = (unsigned char)cap[p + 16];
            break;
        }
        off += (unsigned char)cap[p + 16];
    }
    ASSERT_GT(w, 0u) << "no date field";
    for (size_t f = 0; f < 3; f++) {
        ASSERT_LE(capcalera + (f + 1) * longitud, cap.size());
        std::string v = cap.substr(capcalera + f * longitud + off, w);
        // On a field of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole text
        // is erased.
        v.erase(v.find_last_not_of(' ') + 1);
        // Compares only as many characters as the server gave. For a null that is none, which
        // would match whatever was written, so the next line also asks that both be empty or
        // neither.
        EXPECT_EQ(v.substr(0, servidor[f].size()), servidor[f]) << f;
        EXPECT_EQ(v.empty(), servidor[f].empty()) << f;
    }
}

// Texts come as wide text and go to the table's code page, which the table says: GDAL reads them back as
// the server holds them, and a character the page lacks is "?", counted in a message.
TEST_F(PuntsSDE, TextsInTheTablesCodePage)
{
    // Row 2 is six Greek letters, which neither 850 nor 1252 has; row 3 ends in a euro sign, which
    // depends on the page.
    ASSERT_TRUE(Obre("CREATE TABLE textos (objectid integer PRIMARY KEY, nom varchar(12), shape geometry);"
                     "INSERT INTO textos VALUES (1, 'Pla\u00e7a', 'POINT(1 1)'), (2, '\u0395\u03bb\u03bb\u03ac\u03b4\u03b1', 'POINT(2 2)'),"
                     " (3, 'caf\u00e9 \u20ac', 'POINT(3 3)');"
                     "INSERT INTO sde.layers VALUES (1, 'textos', 'shape', 2, 0);",
                     "textos"));
    ASSERT_EQ(Importa("textos"), 0) << ::testing::PrintToString(Caixes());
    // The table's page, as its language driver says: 850 (DOS Latin 1) has no euro sign, 1252 has.
    std::string cap = tvtest::ReadFile(carpeta + "/textosT.dbf");
    ASSERT_GT(cap.size(), 32u);
    // Byte 29 of a DBF header is its language driver. The test accepts either page and adapts what
    // it expects.
    const int pagina = DonaJocCaracDeLanguageDriverDBF((uint8_t)cap[29], 0);
    ASSERT_TRUE(pagina == 850 || pagina == 1252) << pagina;
    const bool sense_euro = pagina == 850;
    std::vector<std::string> caixes = Caixes();
    bool comptats = false;
    // Six Greek letters are lost in both pages, and the euro sign makes seven in 850.
    const std::string compte = sense_euro ? "7 characters of layer textos" : "6 characters of layer textos";
    // Searching backwards from position 0 asks whether the message begins with the text, so a
    // count of 17 can't pass for 7.
    for (const std::string &c : caixes) comptats = comptats || c.rfind(compte, 0) == 0;
    EXPECT_TRUE(comptats) << ::testing::PrintToString(caixes);
    // What GDAL reads, in UTF-8 through the table's language driver, against the server's texts.
    std::vector<std::string> dbf = FilesDbf(carpeta + "/textosT.dbf");
    std::vector<std::string> servidor = tvtest::CommandOutputLines(
        "psql -X -q -A -t -h " + tvtest::QuoteForCommand(odbctest::DonaServidorPG().carpeta) + " -U " + odbctest::kUsuariPG +
        " -d " + base + " -c \"SELECT nom FROM textos ORDER BY objectid\" 2>&1");
    ASSERT_EQ(dbf.size(), 3u) << ::testing::PrintToString(dbf);
    ASSERT_EQ(servidor.size(), 3u);
    EXPECT_EQ(dbf[0], "0|1|" + servidor[0]);
    EXPECT_EQ(dbf[1], "1|2|??????");
    std::string cafe = servidor[2];
    // The euro sign takes three bytes in UTF-8, and all three give way to a single question mark.
    if (sense_euro) cafe.replace(cafe.find("\u20ac"), strlen("\u20ac"), "?");
    EXPECT_EQ(dbf[2], "2|3|" + cafe);
}
