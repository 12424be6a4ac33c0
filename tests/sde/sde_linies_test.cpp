// Lines and polygons imported from an ArcSDE layer through the stand-in over PostGIS, compared with what
// ogr2ogr reads from the same tables (vertices, attributes), with PostGIS's lengths, areas and perimeters, with
// GDAL's reading of the tables written, and checked by the independent topology validator (GEOS validity).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/odbc_dbf.h"
#include "general/fitxer.h"
#include "general/ordres.h"
#include "refsys/cataleg_sr.h"
#include "rel/f_dbf_seleccio.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "vector/LibTop_estructurat.h"
#include "sde_pg.h"
#include "elements_llegits.h"
#include "validador_topologia.h"

using namespace sdetest;
using tvtest::AnellsWKT;
using tvtest::CampsCSV;
using tvtest::MateixAnell;

namespace {

// The rows yield six arcs, numbered from 0 in objectid order: 'recta' is arc 0, the three parts of
// 'triple' are arcs 1 to 3, 'tancada' is arc 4 and 'toca' arc 5. The null and the empty shape
// yield none. 'toca' starts at (20, 10.25), exactly where 'recta' ends, and the node checks depend
// on that. The value 9000000000 does not fit in 32 bits.
const char kVies[] =
    "CREATE TABLE vies (objectid integer PRIMARY KEY, nom varchar(20), ample numeric(6,2), h smallint, gran bigint,"
    " r real, d double precision, alta date, retol nstring, shape geometry);"
    "INSERT INTO vies VALUES"
    " (1, 'recta', 4.5, 3, 9000000000, 1.25, -2.5, '2024-03-09', 'caf\u00e9', 'LINESTRING(0 0, 10 0, 10 10, 20 10.25)'),"
    " (2, 'triple', NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
    "  'MULTILINESTRING((100 100, 110 110),(120 120, 130 120, 140 130),(150 150, 151 150))'),"
    " (3, 'nul', 1, 1, 1, 1, 1, '2000-01-01', 'n', NULL),"
    " (4, 'buida', 2, 2, 2, 2, 2, '2000-01-02', 'b', 'LINESTRING EMPTY'),"
    " (5, 'tancada', 2.25, -7, -3, 0.5, 1e10, '1999-12-31', 'x', 'LINESTRING(50 50, 60 50, 60 60, 50 50)'),"
    " (6, 'toca', 0, 0, 0, 0, 0, '2010-06-15', 'y', 'LINESTRING(20 10.25, 0 20)');"
    "INSERT INTO sde.layers VALUES (1, 'vies', 'shape', 4, 0);";

// Outer rings both ways round, holes both ways round, a feature of two parts each with a hole, and an island
// inside a hole of another feature.
const char kParceles[] =
    "CREATE TABLE parceles (objectid integer PRIMARY KEY, nom varchar(20), \"ID_GRAFIC2\" integer, superficie float8,"
    " shape geometry);"
    "INSERT INTO parceles VALUES"
    " (1, 'forats', 7, 1.5, 'POLYGON((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2), (6 6, 8 6, 8 8, 6 6))'),"
    " (2, 'illa', 8, NULL, 'POLYGON((2.5 2.5, 3.5 2.5, 3.5 3.5, 2.5 3.5, 2.5 2.5))'),"
    " (3, 'nul', 9, 3, NULL),"
    " (4, 'dues', NULL, 4, 'MULTIPOLYGON(((20 0, 30 0, 30 10, 20 10, 20 0), (22 2, 24 2, 24 4, 22 2)),"
    "   ((40 0, 40 10, 50 10, 50 0, 40 0), (42 2, 42 4, 44 4, 42 2)))'),"
    " (5, 'horari', 10, 5, 'POLYGON((100 0, 100 10, 110 10, 110 0, 100 0), (104 4, 104 6, 106 6, 106 4, 104 4))'),"
    " (6, 'buida', 11, 6, 'POLYGON EMPTY');"
    "INSERT INTO sde.layers VALUES (1, 'parceles', 'shape', 16, 0);";

// Holds one layer description, capa, that Obre fills and the imports of a test then share, so a
// field changed between two imports affects the later one. Output goes to the test's own folder
// under a base name, and the helpers read it back through ogr2ogr to compare it with what the
// database holds.
class LiniesSDE : public ProvaSDE {
  protected:
    CAPA_SDE capa;
    LiniesSDE() { IniciaCapaSDE(&capa); }
    // Loads the SQL, points capa at the table with objectid as the tied field, connects, and reads
    // the column descriptions into capa.TaulaAtributs. The table name and connection data must be
    // in place before connecting. The last two calls return 0 on success, so the result is true
    // only when each step worked; wrap it in ASSERT_TRUE, since an import needs the connection.
    bool Obre(const char *sql, const char *taula)
    {
        if (!Prepara(sql)) return false;
        OmpleConnexio(&capa);
        CopiaCadenaAcotada(capa.Taula, taula, sizeof capa.Taula);
        CopiaCadenaAcotada(capa.CampAssociacio, "objectid", sizeof capa.CampAssociacio);
        if (ConnectaCapaSDE(&capa)) return false;
        return DescriuColumnesTaulaSDE(&capa, &capa.TaulaAtributs, nullptr, nullptr, nullptr, 1) == 0;
    }
    std::string Cami(const std::string &nom) const { return carpeta + "/" + nom; }
    // Imports into the base name nom, given without extension; the import adds .arc, .pol, A.dbf,
    // P.dbf and the like. The tests expect 0 when features were written, 1 on an error, and 2 when
    // there was nothing to import, although the files are still written then.
    int Importa(const std::string &nom, int poligons, int copia_id = 0, const ENVOLUPANT *finestra = nullptr,
                int estructura = 0, int es_3d = 0, const SE_FILTER *filtre = nullptr,
                SELECCIO_REGISTRES *seleccio = nullptr, BD_TAULA *taula = nullptr, const char *sr = "plane")
    {
        CopiaCadenaAcotada(capa.NomFitxerSortida, tvtest::W(Cami(nom)).c_str(), sizeof capa.NomFitxerSortida);
        // The zero just before filtre is the argument that ARefusedOverwriteWritesNothing sets to
        // 1 to have an overwrite put to the user. With 0, a second import over the same name goes
        // ahead without a queued answer.
        return ImportaLiniesPoligonsSDE(&capa, es_3d, poligons, sr, copia_id, finestra, estructura, 0, 0, filtre,
                                        seleccio, taula, 0, nullptr);
    }
    // Runs a query through GDAL's PostgreSQL driver and returns one CSV line per feature.
    // GEOMETRY=AS_WKT puts the geometry first, so field 0 of a line is the WKT and the other
    // selected columns follow from 1 in query order. Error output is merged into the lines, so a
    // failed query shows up in the size checks and their messages.
    std::vector<std::string> Ogr(const std::string &sql, bool explota)
    {
        std::string pg = "PG:host=" + odbctest::DonaServidorPG().carpeta + " user=" + odbctest::kUsuariPG +
                         " dbname=" + base;
        std::vector<std::string> v = tvtest::CommandOutputLines(
            "ogr2ogr -f CSV /vsistdout/ " + tvtest::QuoteForCommand(pg) + " -sql " + tvtest::QuoteForCommand(sql) +
            " -lco GEOMETRY=AS_WKT" + (explota ? " -explodecollections" : "") + " 2>&1");
        EXPECT_FALSE(v.empty()) << "ogr2ogr (Debian package gdal-bin) gave nothing";
        // Without the CSV header, element i is the i-th feature.
        if (!v.empty()) v.erase(v.begin());
        return v;
    }
    // The records of a table as GDAL's DBF driver reads them, with the header.
    std::vector<std::vector<std::string>> Dbf(const std::string &dbf)
    {
        // The header stays as element 0, unlike in Ogr, so record i of the table is element i + 1.
        std::vector<std::vector<std::string>> r;
        for (const std::string &l :
             tvtest::CommandOutputLines("ogr2ogr -f CSV /vsistdout/ " + tvtest::QuoteForCommand(dbf) + " 2>&1"))
            r.push_back(CampsCSV(l));
        EXPECT_FALSE(r.empty()) << "ogr2ogr (Debian package gdal-bin) read nothing of " << dbf;
        return r;
    }
    // The layer is closed first, while what the base fixture set up still stands.
    void TearDown() override
    {
        TancaCapaSDE(&capa);
        ProvaSDE::TearDown();
    }
};

// Finds a field by exact, case-sensitive name and gives its index, the first one if the name were
// repeated. An unknown name records a failure and returns 0, so the caller's indexing stays in
// range and the test goes on to report its other differences.
size_t Columna(const std::vector<std::string> &capcalera, const std::string &nom)
{
    for (size_t i = 0; i < capcalera.size(); i++)
        if (capcalera[i] == nom) return i;
    ADD_FAILURE() << "no field " << nom;
    return 0;
}

} // namespace

// Three readings are matched by position: feature i of the query, arc i of the arc file and record
// i + 1 of the table. This holds only because the query orders by objectid and then by the part's
// path, the order in which the arcs are expected.
TEST_F(LiniesSDE, LinesAsOgr2ogrReadsThem)
{
    ASSERT_TRUE(Obre(kVies, "vies"));
    ASSERT_EQ(Importa("vies", 0), 0) << ::testing::PrintToString(Caixes());
    // Every line string of the rows with a shape, multi-part lines exploded, with PostGIS's measures.
    std::vector<std::string> ogr = Ogr("SELECT objectid, nom, ample, h, gran, r, d, to_char(alta, 'YYYYMMDD') AS alta,"
                                       " retol, ST_Length((g).geom) AS l, ST_NPoints((g).geom) AS n, (g).geom FROM"
                                       " (SELECT *, ST_Dump(shape) AS g FROM vies) t ORDER BY objectid, (g).path",
                                       false);
    CAPCALERA_VECTOR cap;
    std::vector<tvtest::ArcLlegit> arcs = tvtest::LlegeixArcs(Cami("vies.arc"), &cap);
    // Rows 1, 5 and 6 give one line each and row 2 gives three; the null and the empty shape
    // produce no row in ST_Dump.
    ASSERT_EQ(ogr.size(), 6u) << ::testing::PrintToString(ogr);
    ASSERT_EQ(arcs.size(), ogr.size());
    std::vector<std::vector<std::string>> dbf = Dbf(Cami("viesA.dbf"));
    ASSERT_EQ(dbf.size(), ogr.size() + 1) << ::testing::PrintToString(dbf);
    const std::vector<std::string> &c = dbf[0];
    // Opposite infinities let the first vertex set all four limits.
    double minx = HUGE_VAL, maxx = -HUGE_VAL, miny = HUGE_VAL, maxy = -HUGE_VAL;
    const char *atributs[] = {"objectid", "nom", "ample", "h", "gran", "r", "d", "alta", "retol"};
    for (size_t i = 0; i < ogr.size(); i++) {
        std::vector<std::string> o = CampsCSV(ogr[i]);
        // The WKT and eleven selected columns: the nine attributes are at 1 to 9, the length at 10
        // and the number of points at 11.
        ASSERT_EQ(o.size(), 12u) << ogr[i];
        std::vector<tvtest::AnellLlegit> w = AnellsWKT(o[0]);
        ASSERT_EQ(w.size(), 1u) << o[0];
        // The vertices as they stand, in their order.
        EXPECT_TRUE(MateixAnell(arcs[i].vertexs, w[0], false)) << i;
        for (const PUNT_2D &p : w[0])
            minx = std::min(minx, p.x), maxx = std::max(maxx, p.x), miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
        const std::vector<std::string> &d = dbf[i + 1];
        ASSERT_EQ(d.size(), c.size());
        // Lines are numbered from 0 with no reserved record, whereas a polygon table starts with
        // polygon 0.
        EXPECT_EQ(atol(d[Columna(c, "ID_GRAFIC")].c_str()), (long)i);
        EXPECT_EQ(atol(d[Columna(c, "N_VERTEXS")].c_str()), atol(o[11].c_str())) << i;
        EXPECT_NEAR(strtod(d[Columna(c, "LONG_ARC")].c_str(), nullptr), strtod(o[10].c_str(), nullptr), 1e-6) << i;
        // The end nodes are stored twice, in the arc's own record and in its table, and the two
        // must agree.
        EXPECT_EQ((uint32_t)atol(d[Columna(c, "NODE_INI")].c_str()), arcs[i].reg.NODE_INI) << i;
        EXPECT_EQ((uint32_t)atol(d[Columna(c, "NODE_FI")].c_str()), arcs[i].reg.NODE_FI) << i;
        // The attributes as ogr2ogr gives them; a null number is 0, a null text blank.
        for (size_t k = 0; k < sizeof atributs / sizeof *atributs; k++) {
            // Attribute k is at 1 + k in the query's line. Texts (k 1 and 8) are compared as they
            // are. The date (k 7) loses its separators, so 2024/03/09 becomes 20240309, the form
            // that to_char gives. Numbers go through strtod, which reads the blank that ogr2ogr
            // gives for a null as 0, equal to the stored 0.
            std::string nostre = d[Columna(c, atributs[k])], seu = o[1 + k];
            if (k == 1 || k == 8) EXPECT_EQ(nostre, seu) << atributs[k] << " " << i;
            else if (k == 7) EXPECT_EQ(nostre == "" ? "" : nostre.substr(0, 4) + nostre.substr(5, 2) + nostre.substr(8, 2), seu) << i;
            else EXPECT_DOUBLE_EQ(strtod(nostre.c_str(), nullptr), strtod(seu.c_str(), nullptr)) << atributs[k] << " " << i;
        }
    }
    // The three parts of one row: consecutive arcs with the row's attributes.
    EXPECT_EQ(dbf[2][Columna(c, "nom")], "triple");
    EXPECT_EQ(dbf[3][Columna(c, "nom")], "triple");
    EXPECT_EQ(dbf[4][Columna(c, "nom")], "triple");
    // A closed line starts and ends at one node; lines that touch end at one node.
    EXPECT_EQ(arcs[4].reg.NODE_INI, arcs[4].reg.NODE_FI);
    // Arc 0 ends at (20, 10.25) and arc 5 starts there, so both must refer to the same node.
    EXPECT_EQ(arcs[0].reg.NODE_FI, arcs[5].reg.NODE_INI);
    // The limits are compared exactly: the header must hold the vertices' own coordinates, with no
    // rounding or margin.
    EXPECT_EQ(cap.envolupant.MinX, minx);
    EXPECT_EQ(cap.envolupant.MaxX, maxx);
    EXPECT_EQ(cap.envolupant.MinY, miny);
    EXPECT_EQ(cap.envolupant.MaxY, maxy);
    EXPECT_EQ(tvtest::ValidaTopologia(Cami("vies"), "").errors, "");
    std::string rel = tvtest::ReadFile(Cami("viesA.rel"));
    EXPECT_NE(rel.find("vies ("), std::string::npos) << rel;
    EXPECT_NE(tvtest::ReadFile(Cami("viesN.rel")), "");
    // Nothing of the work is left beside the layer.
    std::vector<std::string> resta = tvtest::CommandOutputLines("ls -A " + tvtest::QuoteForCommand(carpeta));
    // Besides the layer's own files, whose names begin with vies, only two entries of the test
    // folder are accepted; a temporary file under another name fails here.
    for (const std::string &f : resta) EXPECT_TRUE(f.rfind("vies", 0) == 0 || f == ".carpeta" || f == "sde.dll") << f;
}

// Polygon 0 comes before the imported features, which shifts the indices: polygon p is feature p -
// 1 of the query and element p + 1 of the table as read with its header.
TEST_F(LiniesSDE, PolygonsWithHolesAndIslandsAsOgr2ogrReadsThem)
{
    ASSERT_TRUE(Obre(kParceles, "parceles"));
    ASSERT_EQ(Importa("parceles", 1, 1), 0) << ::testing::PrintToString(Caixes());
    std::vector<std::string> ogr =
        Ogr("SELECT objectid, nom, \"ID_GRAFIC2\", superficie, ST_Area(shape) AS a, ST_Perimeter(shape) AS p,"
            " ST_NRings(shape) AS r, ST_NPoints(shape) AS n, ST_NumGeometries(shape) AS g, shape FROM parceles WHERE"
            " NOT ST_IsEmpty(shape) ORDER BY objectid",
            false);
    // Six rows less two. NOT ST_IsEmpty of a null shape is null, so WHERE drops that row as well
    // as the empty polygon.
    ASSERT_EQ(ogr.size(), 4u) << ::testing::PrintToString(ogr);
    // The independent check: arcs, nodes, lists, sides and orientation; every polygon valid for GEOS.
    tvtest::ResultatValidacio v = tvtest::ValidaTopologia(Cami("parceles"), Cami("parceles"));
    EXPECT_EQ(v.errors, "");
    std::string total = Psql(base, "SELECT sum(ST_Area(shape)) FROM parceles");
    // The areas are 94, 1, 196 and 96, in all 387. The first is 100 less holes of 4 and 2. The
    // island of 1 lies inside the hole of 4 and counts as a feature of its own, so a hole that was
    // filled in or an island that was lost would change the sum.
    EXPECT_NEAR(v.area, strtod(total.c_str(), nullptr), 1e-9);
    ANELLS_CAPA_POLIGONS anells{};
    // Frees the rings on leaving the test, also when a failed ASSERT returns from the middle of
    // it.
    struct Allibera {
        ANELLS_CAPA_POLIGONS *a;
        ~Allibera() { AlliberaAnellsCapaPoligons(a); }
    } allibera{&anells};
    ASSERT_EQ(LlegeixAnellsCapaPoligons(Cami("parceles.pol").c_str(), &anells, false), 1)
        << ::testing::PrintToString(Caixes());
    // Polygon 0 and the four features with a shape. The table adds its header, hence six lines
    // below.
    ASSERT_EQ(anells.NPoligons, 5u);
    std::vector<std::vector<std::string>> dbf = Dbf(Cami("parcelesP.dbf"));
    ASSERT_EQ(dbf.size(), 6u) << ::testing::PrintToString(dbf);
    const std::vector<std::string> &c = dbf[0];
    // The identifier's copy is last, under a name the table does not have yet.
    EXPECT_EQ(c.back(), "ID_GRAFIC3");
    EXPECT_EQ(c[Columna(c, "ID_GRAFIC2")], "ID_GRAFIC2");
    // Polygon 0 belongs to no row: its identifier is 0 and its attributes are blank.
    EXPECT_EQ(dbf[1][Columna(c, "ID_GRAFIC")], "0");
    EXPECT_EQ(dbf[1][Columna(c, "nom")], "");
    for (uint32_t p = 1; p < anells.NPoligons; p++) {
        std::vector<std::string> o = CampsCSV(ogr[p - 1]);
        // The WKT and nine columns: nom is at 2, ID_GRAFIC2 at 3, superficie at 4, area at 5,
        // perimeter at 6, rings at 7, points at 8 and parts at 9.
        ASSERT_EQ(o.size(), 10u) << ogr[p - 1];
        std::vector<tvtest::AnellLlegit> w = AnellsWKT(o[0]);
        const ANELLS_POLIGON_CAPA &pc = anells.Poligons[p];
        ASSERT_EQ(pc.NAnells, w.size()) << p;
        // The rings of a polygon lie end to end in one vertex array, so vx must advance by the
        // length of each ring before the next is taken. The ring order is that of the WKT, across
        // the parts of a multi-part shape too.
        const PUNT_2D *vx = pc.Vertexs;
        for (uint32_t r = 0; r < pc.NAnells; r++) {
            std::vector<PUNT_2D> nostre(vx, vx + pc.NVertexsAnell[r]);
            vx += pc.NVertexsAnell[r];
            EXPECT_TRUE(MateixAnell(nostre, w[r], true)) << p << " " << r;
        }
        const std::vector<std::string> &d = dbf[p + 1];
        EXPECT_EQ(d[Columna(c, "ID_GRAFIC")], std::to_string(p));
        EXPECT_EQ(d.back(), std::to_string(p));
        EXPECT_EQ(d[Columna(c, "nom")], o[2]);
        EXPECT_EQ(atol(d[Columna(c, "ID_GRAFIC2")].c_str()), atol(o[3].c_str()));
        EXPECT_DOUBLE_EQ(strtod(d[Columna(c, "superficie")].c_str(), nullptr), strtod(o[4].c_str(), nullptr));
        EXPECT_NEAR(strtod(d[Columna(c, "AREA")].c_str(), nullptr), strtod(o[5].c_str(), nullptr), 1e-6) << p;
        EXPECT_NEAR(strtod(d[Columna(c, "PERIMETRE")].c_str(), nullptr), strtod(o[6].c_str(), nullptr), 1e-6) << p;
        // A ring comes in as one closed arc, so the number of arcs equals PostGIS's number of
        // rings: 3 for 'forats', 4 for 'dues'.
        EXPECT_EQ(d[Columna(c, "N_ARCS")], o[7]) << p;
        EXPECT_EQ(d[Columna(c, "N_POLIG")], o[7]) << p;
        // Closing vertices count, as they do in ST_NPoints: 'forats' has 5 + 5 + 4 = 14.
        EXPECT_EQ(d[Columna(c, "N_VERTEXS")], o[8]) << p;
        // The number of parts after N_ARCS in the polygon's record.
        FILE *f = fopen(Cami("parceles.pol").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(LlegeixCapcaleraVector(f, ".pol", &cap), 0);
        uint32_t n_arcs_tot = 0;
        // The polygon records come after the arc lists of the whole layer, so the length of those
        // lists must be summed first, polygon 0 included.
        for (uint32_t k = 0; k < anells.NPoligons; k++) n_arcs_tot += anells.Poligons[k].NArcs;
        // Skips the header, 8 bytes for each list entry and 64 for each polygon record before p,
        // and lands 36 bytes into the record of p. A change in the size of any of these structures
        // moves this offset.
        fseek(f, MIDA_CAPCALERA_VECTOR + 8 * (long)n_arcs_tot + 64 * (long)p + 36, SEEK_SET);
        int32_t exteriors = 0;
        ASSERT_EQ(fread(&exteriors, 4, 1, f), 1u);
        EXPECT_EQ(exteriors, atoi(o[9].c_str())) << p;
        EXPECT_EQ(cap.flags, VEC_POL_INDEPENDENTS | VEC_POL_GRUPS);
        fclose(f);
    }
    // A square of side 10 with a hole of side 2 that runs its own way round: 96, not 104.
    EXPECT_EQ(dbf[5][Columna(c, "AREA")].substr(0, 9), "96.000000");
    // An outer ring walked clockwise whichever way it came: the first, counterclockwise, backwards.
    EXPECT_EQ(anells.Poligons[1].Llista[0].flags, LLISTA_ARC_TANCA_ANELL | LLISTA_ARC_EXTERIOR | LLISTA_ARC_INVERTIT);
    // The outer ring of 'horari' goes (100 0), (100 10), (110 10), which is clockwise already, so
    // its arc is used forwards and carries no inversion flag.
    EXPECT_EQ(anells.Poligons[4].Llista[0].flags, LLISTA_ARC_TANCA_ANELL | LLISTA_ARC_EXTERIOR);
    // The arc file lists the polygon file by its own name; the polygon file names its arcs.
    std::string arel = tvtest::ReadFile(Cami("parcelesA.rel"));
    EXPECT_NE(arel.find("Ciclat1=parceles.pol"), std::string::npos) << arel;
    std::string prel = tvtest::ReadFile(Cami("parcelesP.rel"));
    EXPECT_NE(prel.find("parceles.arc"), std::string::npos) << prel;
}

// The two lines share the vertex (5, 0, 20). Their Z values are stored in a section of the arc
// file apart from the x and y, and are read back through the arc records.
TEST_F(LiniesSDE, ZValuesOfA3DLayerAsOgr2ogrReadsThem)
{
    ASSERT_TRUE(Obre("CREATE TABLE cotes (objectid integer PRIMARY KEY, shape geometry);"
                     "INSERT INTO cotes VALUES (1, 'LINESTRING Z(0 0 10, 5 0 20)'),"
                     " (2, 'LINESTRING Z(5 0 20, 5 5 -1.5, 9 9 300.25)');"
                     "INSERT INTO sde.layers VALUES (1, 'cotes', 'shape', 4, 0, true);",
                     "cotes"));
    ASSERT_EQ(Importa("cotes", 0, 0, nullptr, 0, 1), 0) << ::testing::PrintToString(Caixes());
    std::vector<std::string> ogr = Ogr("SELECT objectid, shape FROM cotes ORDER BY objectid", false);
    ASSERT_EQ(ogr.size(), 2u);
    CAPCALERA_VECTOR cap;
    std::vector<tvtest::ArcLlegit> arcs = tvtest::LlegeixArcs(Cami("cotes.arc"), &cap);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(cap.flags & VEC_3D, VEC_3D);
    FILE *f = fopen(Cami("cotes.arc").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The section reader takes a contiguous array of arc records, while arcs holds each record
    // beside its vertices, so the records are copied out.
    std::vector<REGISTRE_ARC> regs{arcs[0].reg, arcs[1].reg};
    double zmin = 0, zmax = 0;
    REGISTRE_Z *rz = LlegeixSeccio3DArcs(f, regs.data(), 2, &zmin, &zmax);
    ASSERT_NE(rz, nullptr);
    // One value per vertex: the second arc's values 16 bytes after the first's, five in all.
    EXPECT_EQ(rz[0].nValors, 1);
    EXPECT_EQ(rz[1].nValors, 1);
    EXPECT_EQ(rz[1].OffsetValors - rz[0].OffsetValors, 16u);
    // Both extremes come from the second arc, so the range must cover the whole layer and not just
    // its first arc.
    EXPECT_EQ(zmin, -1.5);
    EXPECT_EQ(zmax, 300.25);
    for (size_t i = 0; i < 2; i++) {
        // ogr2ogr's WKT holds x y z triples.
        std::string wkt = CampsCSV(ogr[i])[0];
        // The parser starts one character after p. At first p is the opening parenthesis; after
        // each vertex it is the comma where the last strtod stopped, so the separator is skipped
        // in both cases.
        const char *p = strchr(wkt.c_str(), '(');
        ASSERT_NE(p, nullptr) << wkt;
        for (uint32_t k = 0; k < arcs[i].reg.N_VERTEXS; k++) {
            char *q = nullptr;
            // The three calls run from left to right, each starting where the one before stopped,
            // so their order cannot change.
            double x = strtod(p + 1, &q), y = strtod(q, &q), z = strtod(q, &q);
            EXPECT_EQ(arcs[i].vertexs[k].x, x);
            EXPECT_EQ(arcs[i].vertexs[k].y, y);
            // The value is read from the file at this moment, so f must stay open until the loop
            // ends, and rz must not be freed before that.
            EXPECT_EQ(DonaValorZVertex(f, k, arcs[i].reg.N_VERTEXS, &rz[i], COMBINA_Z_PRIMER), z) << i << " " << k;
            p = q;
        }
    }
    free(rz);
    fclose(f);
    EXPECT_EQ(tvtest::ValidaTopologia(Cami("cotes"), "").errors, "");
}

// Two ways of having nothing to read: an undefined window without a selection, and a request for
// the structure alone. Both return 2 and write a layer that passes the validator. A DECLARE in the
// SQL log would mean that a cursor was opened to read rows.
TEST_F(LiniesSDE, NothingToImportStillWritesTheLayer)
{
    ASSERT_TRUE(Obre(kParceles, "parceles"));
    RegistreSDE registre(carpeta + "/sql.log");
    // A window whose four values are undefined and no selection: nothing is read.
    ENVOLUPANT indefinida = {VALOR_INDEFINIT, -VALOR_INDEFINIT, VALOR_INDEFINIT, -VALOR_INDEFINIT};
    EXPECT_EQ(Importa("buida", 1, 0, &indefinida), 2) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(registre.Text().find("DECLARE"), std::string::npos) << registre.Text();
    std::vector<std::vector<std::string>> dbf = Dbf(Cami("buidaP.dbf"));
    // The header and polygon 0, which is written even when no feature is.
    ASSERT_EQ(dbf.size(), 2u);
    EXPECT_EQ(dbf[1][0], "0");
    EXPECT_EQ(tvtest::ValidaTopologia(Cami("buida"), Cami("buida")).errors, "");
    EXPECT_NE(tvtest::ReadFile(Cami("buidaP.rel")), "");
    EXPECT_NE(tvtest::ReadFile(Cami("buidaA.rel")), "");
    // Structure only, lines: no query, the header takes the layer's envelope.
    capa.EnvolupantCapcalera = {1, 2, 3, 4};
    EXPECT_EQ(Importa("estructura", 0, 0, nullptr, 1), 2);
    CAPCALERA_VECTOR cap;
    EXPECT_TRUE(tvtest::LlegeixArcs(Cami("estructura.arc"), &cap).empty());
    EXPECT_EQ(cap.nElements, 0u);
    // The envelope's fields run MinX, MaxX, MinY, MaxY, so {1, 2, 3, 4} gives a MinX of 1, a MaxX
    // of 2 and a MaxY of 4. With no vertices to measure, the header can only take these values
    // from capa.
    EXPECT_EQ(cap.envolupant.MinX, 1);
    EXPECT_EQ(cap.envolupant.MaxX, 2);
    EXPECT_EQ(cap.envolupant.MaxY, 4);
    // An empty line table has just its header, as lines have no counterpart of polygon 0.
    EXPECT_EQ(Dbf(Cami("estructuraA.dbf")).size(), 1u);
    EXPECT_EQ(tvtest::ValidaTopologia(Cami("estructura"), "").errors, "");
    EXPECT_EQ(registre.Text().find("DECLARE"), std::string::npos) << registre.Text();
    // Returning 2 is not an error, so no message box may say that it was.
    for (const std::string &caixa : Caixes()) EXPECT_EQ(caixa.find("ERROR"), std::string::npos) << caixa;
}

// A fetch that fails while counting or while reading fails the import; the layer already there stays whole and
// nothing of the work is left.
TEST_F(LiniesSDE, AFailedFetchLeavesTheOldLayerWhole)
{
    ASSERT_TRUE(Obre(kParceles, "parceles"));
    ASSERT_EQ(Importa("parceles", 1), 0) << ::testing::PrintToString(Caixes());
    const char *fitxers[] = {"parceles.pol", "parceles.arc", "parceles.nod", "parcelesP.dbf", "parcelesA.dbf",
                             "parcelesN.dbf", "parcelesP.rel", "parcelesA.rel"};
    // Contents and folder listing are both recorded after the good import. The contents show that
    // the old files were not touched, the listing that no temporary file stayed behind.
    std::vector<std::string> abans;
    for (const char *f : fitxers) abans.push_back(tvtest::ReadFile(Cami(f)));
    std::vector<std::string> llista = tvtest::CommandOutputLines("ls -A " + tvtest::QuoteForCommand(carpeta));
    // The counting fetches 6 rows and the end; then the reading.
    for (const char *guio : {"SE_stream_fetch=-51@2", "SE_stream_fetch=-51@10", "SE_stream_get_shape=-51@11",
                             "SE_shape_get_all_points=-51@2"}) {
        {
            // The inner block keeps the scripted error alive for this import alone. With six rows
            // and the end of data, the count makes seven fetches, so a fetch failure at 2 falls in
            // the count and one at 10 in the reading.
            ErrorsSDE errors(guio);
            EXPECT_EQ(Importa("parceles", 1), 1) << guio;
        }
        std::vector<std::string> caixes = Caixes();
        ASSERT_FALSE(caixes.empty()) << guio;
        EXPECT_EQ(caixes.back(), "ERROR (-51): \"Underlying DBMS error\"") << guio;
        for (size_t i = 0; i < abans.size(); i++) EXPECT_EQ(tvtest::ReadFile(Cami(fitxers[i])), abans[i]) << guio << fitxers[i];
        EXPECT_EQ(tvtest::CommandOutputLines("ls -A " + tvtest::QuoteForCommand(carpeta)), llista) << guio;
    }
}

// The first row is a valid line and the second a point, so the refusal comes after a usable shape
// has been met. Even so, neither the arc file nor its table may exist afterwards.
TEST_F(LiniesSDE, AShapeOfAnotherKindIsRefused)
{
    ASSERT_TRUE(Obre("CREATE TABLE mixta (objectid integer PRIMARY KEY, shape geometry);"
                     "INSERT INTO mixta VALUES (1, 'LINESTRING(0 0, 1 1)'), (2, 'POINT(5 5)');"
                     "INSERT INTO sde.layers VALUES (1, 'mixta', 'shape', 4, 0);",
                     "mixta"));
    EXPECT_EQ(Importa("mixta", 0), 1);
    std::vector<std::string> caixes = Caixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_EQ(caixes.back(), "Different types of elements in the same file: 1\nCase not foreseen.");
    EXPECT_EQ(AccesFitxer(Cami("mixta.arc").c_str(), 0), -1);
    EXPECT_EQ(AccesFitxer(Cami("mixtaA.dbf").c_str(), 0), -1);
}

TEST_F(LiniesSDE, TheTiedFieldMustBeInTheTable)
{
    ASSERT_TRUE(Obre(kVies, "vies"));
    struct Cas {
        const char *camp, *missatge;
    } casos[] = {{"", "4257"}, {"no_hi_es", "4246"}};
    // The field is changed after Obre has connected with objectid, so it is the import that must
    // notice an empty name or one that the table lacks. The two cases give different message
    // numbers, and no arc file may be left by either.
    for (const Cas &c : casos) {
        CopiaCadenaAcotada(capa.CampAssociacio, c.camp, sizeof capa.CampAssociacio);
        EXPECT_EQ(Importa("vies", 0), 1) << c.camp;
        std::vector<std::string> caixes = Caixes();
        ASSERT_FALSE(caixes.empty());
        EXPECT_NE(caixes.back().find(c.missatge), std::string::npos) << caixes.back();
        EXPECT_NE(caixes.back().find("SDETop"), std::string::npos) << caixes.back();
        EXPECT_EQ(AccesFitxer(Cami("vies.arc").c_str(), 0), -1);
    }
}

TEST_F(LiniesSDE, ARefusedOverwriteWritesNothing)
{
    ASSERT_TRUE(Obre(kVies, "vies"));
    ASSERT_EQ(Importa("vies", 0), 0);
    std::string arc = tvtest::ReadFile(Cami("vies.arc"));
    // The answer must be queued before the import that asks for it.
    tvtest::User().QueueAnswer(IDNO);
    CopiaCadenaAcotada(capa.NomFitxerSortida, tvtest::W(Cami("vies")).c_str(), sizeof capa.NomFitxerSortida);
    // Called directly because Importa passes 0 for the ninth argument. The refusal returns 2, not
    // the 1 of an error, and the arc file keeps its bytes.
    EXPECT_EQ(ImportaLiniesPoligonsSDE(&capa, 0, 0, "plane", 0, nullptr, 0, 0, 1, nullptr, nullptr, nullptr, 0, nullptr), 2);
    EXPECT_EQ(tvtest::ReadFile(Cami("vies.arc")), arc);
}

// The rows in the window that the selection leaves out, then every row the selection takes: each once.
TEST_F(LiniesSDE, AWindowAndASelectionTakeTheirUnion)
{
    ASSERT_TRUE(Obre(kParceles, "parceles"));
    SeleccioIgualSDE s(&capa, 1, "horari");
    FiltreRectangleSDE f(capa, "parceles", "shape", {0, 0, 25, 5});
    // The same rectangle as in the filter, but in another order: the filter takes x and y of one
    // corner and then of the other, the envelope both x limits and then both y limits.
    ENVOLUPANT finestra = {0, 25, 0, 5};
    // 'forats' and 'illa' lie in the window and 'dues' reaches into it from x = 20, while 'horari'
    // starts at x = 100 and can come only from the selection.
    EXPECT_EQ(Importa("unio", 1, 0, &finestra, 0, 0, &f.filtre, &s.seleccio, &s.bd), 0)
        << ::testing::PrintToString(Caixes());
    // With the window and no usable coordinate, only the selection.
    ENVOLUPANT indefinida = {VALOR_INDEFINIT, -VALOR_INDEFINIT, VALOR_INDEFINIT, -VALOR_INDEFINIT};
    // The rectangle filter is still passed here, but the undefined window must keep it from adding
    // rows.
    EXPECT_EQ(Importa("seleccio", 1, 0, &indefinida, 0, 0, &f.filtre, &s.seleccio, &s.bd), 0)
        << ::testing::PrintToString(Caixes());
    // The column pas puts the rows of the window before those of the selection, and the NOT in the
    // first branch keeps a selected row from appearing twice.
    std::string esperat = Psql(base, "SELECT string_agg(nom, ',' ORDER BY pas, objectid) FROM (SELECT 1 AS pas, objectid, nom"
                                     " FROM parceles WHERE shape && ST_MakeEnvelope(0, 0, 25, 5) AND NOT ST_IsEmpty(shape)"
                                     " AND NOT nom = 'horari' UNION ALL SELECT 2, objectid, nom FROM parceles WHERE"
                                     " nom = 'horari') u");
    std::string nostre;
    std::vector<std::vector<std::string>> dbf = Dbf(Cami("unioP.dbf"));
    ASSERT_GT(dbf.size(), 2u);
    // Starts at 2 to skip the header and polygon 0.
    for (size_t i = 2; i < dbf.size(); i++) nostre += (nostre.empty() ? "" : ",") + dbf[i][Columna(dbf[0], "nom")];
    // psql ends its output with a line break, which is added here for the comparison.
    EXPECT_EQ(nostre + "\n", esperat);
    EXPECT_EQ(nostre, "forats,illa,dues,horari");
    dbf = Dbf(Cami("seleccioP.dbf"));
    ASSERT_EQ(dbf.size(), 3u);
    EXPECT_EQ(dbf[2][Columna(dbf[0], "nom")], "horari");
    EXPECT_EQ(tvtest::ValidaTopologia(Cami("unio"), Cami("unio")).errors, "");
}

// The sizing figures of the counting pass.
TEST_F(LiniesSDE, CountingFigures)
{
    ASSERT_TRUE(Obre("CREATE TABLE multi (objectid integer PRIMARY KEY, shape geometry);"
                     "INSERT INTO multi VALUES (1, 'MULTIPOLYGON(((0 0, 10 0, 10 10, 0 0), (5 1, 9 1, 9 5, 5 1)),"
                     " ((20 0, 30 0, 30 10, 20 0), (25 1, 29 1, 29 5, 25 1)), ((40 0, 50 0, 50 10, 40 0)))'),"
                     " (2, NULL), (3, 'POLYGON EMPTY');"
                     "CREATE TABLE rius (objectid integer PRIMARY KEY, shape geometry);"
                     "INSERT INTO rius VALUES (1, 'LINESTRING(0 0, 1 1)'), (2, 'MULTILINESTRING((0 0, 1 1), (2 2, 3 3))');"
                     "INSERT INTO sde.layers VALUES (1, 'multi', 'shape', 16, 0), (2, 'rius', 'shape', 4, 0);",
                     "multi"));
    BDXP *atributs = nullptr;
    int16_t posicio = 0;
    int32_t *tipus = nullptr;
    uint32_t text = 0;
    ASSERT_EQ(PreparaTaulaAtributsSDE(&capa, &atributs, nullptr, 0, nullptr, &posicio, &tipus, &text), 0);
    SE_STREAM stream = nullptr;
    ASSERT_EQ(FnSDE.SE_stream_create(capa.Connexio, &stream), 0);
    // Only the polygon file is asked to be presized, so the count must report 1 for polygons and 0
    // for arcs.
    capa.PredimensionaPol = 1;
    struct Figures {
        uint32_t pas = 0, poligons = 0, arcs = 0, progres = 0, elements = 0;
        uint8_t ppol = 0, parc = 0;
        int estimat = 0;
        CAPACITAT_VECTOR_ESTRUCTURAT cap{};
        int r = -1;
    };
    // Runs the count on fresh figures, starting the polygons at 1 for a polygon layer, because
    // polygon 0 always exists, and at 0 for lines. It captures by reference, so after the switch
    // to the second table it uses the new stream, attribute table and shape position.
    auto compta = [&](int poligons, int estimat, const ENVOLUPANT *finestra, int estructura = 0) {
        Figures f;
        f.poligons = poligons ? 1 : 0;
        f.estimat = estimat;
        int16_t columna = 0;
        f.r = CompteFormesSDE(estructura, stream, &capa, poligons, finestra, nullptr, nullptr, nullptr, atributs, posicio,
                              &columna, &f.pas, &f.poligons, &f.arcs, &f.ppol, &f.parc, &f.progres, &f.estimat,
                              &f.elements, &f.cap);
        return f;
    };
    // A multi-part area of 3 parts and 5 rings: 1 feature, 3 polygons beside polygon 0, 5 arcs.
    Figures f = compta(1, 0, nullptr);
    EXPECT_EQ(f.r, 0);
    EXPECT_EQ(f.elements, 1u);
    // Polygon 0 and three parts make 4. The parts have 2, 2 and 1 rings, hence 5 arcs. Such small
    // counts are raised to a least capacity of 50.
    EXPECT_EQ(f.poligons, 4u);
    EXPECT_EQ(f.arcs, 5u);
    EXPECT_EQ(f.cap.poligons, 50u);
    EXPECT_EQ(f.cap.arcs, 50u);
    EXPECT_EQ(f.pas, 100u);
    EXPECT_EQ(f.progres, 10u);
    EXPECT_EQ(f.ppol, 1);
    EXPECT_EQ(f.parc, 0);
    // Estimated: fixed figures, progress every 100 features, every 10 with a window.
    f = compta(1, 1, nullptr);
    EXPECT_EQ(f.r, 0);
    // The fixed figure is 1500000, plus one for polygon 0; the line layer below gets it without
    // the extra one.
    EXPECT_EQ(f.cap.poligons, 1500001u);
    EXPECT_EQ(f.cap.arcs, 1500001u);
    EXPECT_EQ(f.progres, 100u);
    ENVOLUPANT finestra = {0, 1, 0, 1};
    EXPECT_EQ(compta(1, 1, &finestra).progres, 10u);
    f = compta(0, 1, nullptr);
    EXPECT_EQ(f.cap.arcs, 1500000u);
    EXPECT_EQ(f.poligons, 0u);
    // Structure only: nothing read, the least capacities.
    f = compta(1, 0, nullptr, 1);
    EXPECT_EQ(f.r, 2);
    EXPECT_EQ(f.cap.poligons, 50u);
    EXPECT_EQ(f.cap.arcs, 50u);
    // What was made for the first table is released before its connection is closed, as the same
    // variables are filled again for the second.
    FnSDE.SE_stream_free(stream);
    AlliberaBDXP(atributs);
    AlliberaMemoriaGlobal(tipus);
    // A polygon layer whose shapes are all lines is empty, though its arcs are counted.
    TancaCapaSDE(&capa);
    IniciaCapaSDE(&capa);
    OmpleConnexio(&capa);
    CopiaCadenaAcotada(capa.Taula, "rius", sizeof capa.Taula);
    CopiaCadenaAcotada(capa.CampAssociacio, "objectid", sizeof capa.CampAssociacio);
    ASSERT_EQ(ConnectaCapaSDE(&capa), 0);
    ASSERT_EQ(DescriuColumnesTaulaSDE(&capa, &capa.TaulaAtributs, nullptr, nullptr, nullptr, 1), 0);
    ASSERT_EQ(PreparaTaulaAtributsSDE(&capa, &atributs, nullptr, 0, nullptr, &posicio, &tipus, &text), 0);
    ASSERT_EQ(FnSDE.SE_stream_create(capa.Connexio, &stream), 0);
    f = compta(1, 0, nullptr);
    EXPECT_EQ(f.r, 2);
    // Only polygon 0 remains, while the single line and the two parts of the other row still count
    // as 3 arcs. The result is 2 because no polygon was found; counted as lines, the same rows
    // give 2 features and 0.
    EXPECT_EQ(f.poligons, 1u);
    EXPECT_EQ(f.arcs, 3u);
    f = compta(0, 0, nullptr);
    EXPECT_EQ(f.r, 0);
    EXPECT_EQ(f.elements, 2u);
    EXPECT_EQ(f.arcs, 3u);
    FnSDE.SE_stream_free(stream);
    AlliberaBDXP(atributs);
    AlliberaMemoriaGlobal(tipus);
    // And imported, such a layer writes polygon 0 alone.
    EXPECT_EQ(Importa("rius", 1), 2) << ::testing::PrintToString(Caixes());
    // The header and polygon 0.
    EXPECT_EQ(Dbf(Cami("riusP.dbf")).size(), 2u);
}

// Ellipsoidal measures for a layer in a projected system, against PostGIS's measures on the ellipsoid; none
// for a layer without georeference, however its name is written.
TEST_F(LiniesSDE, EllipsoidalMeasuresAsPostgisTakesThemOnTheEllipsoid)
{
    ASSERT_TRUE(Obre("CREATE TABLE finques (objectid integer PRIMARY KEY, shape geometry);"
                     "INSERT INTO finques VALUES (1, 'POLYGON((430000 4580000, 431000 4580000, 431000 4581500,"
                     " 430000 4581500, 430000 4580000), (430200 4580200, 430200 4580400, 430400 4580400, 430200 4580200))'),"
                     " (2, 'POLYGON((300000 4600000, 302000 4600000, 301000 4605000, 300000 4600000))');"
                     "INSERT INTO sde.layers VALUES (1, 'finques', 'shape', 16, 25831);",
                     "finques"));
    // Drops any reference system tables already loaded, so that they are read again from the
    // folder set below. They are dropped once more after the imports, so that later tests do not
    // keep them.
    AlliberaTaulesCatalegSR();
    char *treball = DirectoriTreball;
    std::string res = tvtest::W(tvtest::ResFolder());
    // The global points into the buffer of res, so res must outlive its use. The old pointer is
    // put back before the first ASSERT on the results; otherwise a failure there would leave the
    // global pointing at freed memory.
    DirectoriTreball = res.data();
    int r = Importa("finques", 1, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, "UTM-31N-ETRS89");
    int r_pla = Importa("pla", 1, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, "PLANE");
    AlliberaTaulesCatalegSR();
    DirectoriTreball = treball;
    ASSERT_EQ(r, 0) << ::testing::PrintToString(Caixes());
    ASSERT_EQ(r_pla, 0) << ::testing::PrintToString(Caixes());
    // The reference values come from turning the shapes into longitude and latitude and measuring
    // them as geography, which PostGIS does on the ellipsoid. The order by objectid matches the
    // order of the records.
    std::vector<std::string> pg = tvtest::CommandOutputLines(
        "echo " + tvtest::QuoteForCommand("SELECT ST_Perimeter(g::geography) || ' ' || ST_Area(g::geography) FROM"
                                          " (SELECT ST_Transform(ST_SetSRID(shape, 25831), 4326) AS g, objectid FROM"
                                          " finques) t ORDER BY objectid") +
        " | psql -X -q -A -t -h " + tvtest::QuoteForCommand(odbctest::DonaServidorPG().carpeta) + " -U " +
        odbctest::kUsuariPG + " -d " + base);
    ASSERT_EQ(pg.size(), 2u) << ::testing::PrintToString(pg);
    std::vector<std::vector<std::string>> dbf = Dbf(Cami("finquesP.dbf"));
    ASSERT_EQ(dbf.size(), 4u);
    const std::vector<std::string> &c = dbf[0];
    // The area's edges run straight in longitude and latitude, PostGIS's along geodesics: a few kilometres
    // apart, they part by a little.
    const double tolerancia_area[] = {1e-4, 1e-3};
    for (size_t i = 0; i < 2; i++) {
        double perimetre = 0, area = 0;
        ASSERT_EQ(sscanf(pg[i].c_str(), "%lf %lf", &perimetre, &area), 2) << pg[i];
        const std::vector<std::string> &d = dbf[i + 2];
        // The tolerance is relative: the first perimeter is about 5683 m with its hole, so about 6
        // mm are allowed.
        EXPECT_NEAR(strtod(d[Columna(c, "PERIMETREE")].c_str(), nullptr), perimetre, perimetre * 1e-6) << i;
        // The first area is about 1480000 square metres, which allows 148; the second, about
        // 5000000 with longer edges, allows 5000.
        EXPECT_NEAR(strtod(d[Columna(c, "AREAE")].c_str(), nullptr), area, area * tolerancia_area[i]) << i;
    }
    std::vector<std::vector<std::string>> pla = Dbf(Cami("plaP.dbf"));
    ASSERT_FALSE(pla.empty());
    // The fields must be absent, not just zero. The name is given in capitals here, while the
    // other tests use "plane".
    EXPECT_EQ(std::find(pla[0].begin(), pla[0].end(), "PERIMETREE"), pla[0].end());
    EXPECT_EQ(std::find(pla[0].begin(), pla[0].end(), "AREAE"), pla[0].end());
}

// Files opened with room for the counted records are completed in place and come out as those written
// without it, byte for byte.
TEST_F(LiniesSDE, PresizedFilesAreTheSame)
{
    ASSERT_TRUE(Obre(kParceles, "parceles"));
    ASSERT_EQ(Importa("sense", 1), 0) << ::testing::PrintToString(Caixes());
    // Set between the two imports, so the same table is written first without presizing and then
    // with it for both polygons and arcs.
    capa.PredimensionaPol = capa.PredimensionaArc = 1;
    ASSERT_EQ(Importa("amb", 1), 0) << ::testing::PrintToString(Caixes());
    for (const char *e : {".arc", ".pol", ".nod", "P.dbf", "A.dbf", "N.dbf"})
        EXPECT_EQ(tvtest::ReadFile(Cami(std::string("amb") + e)), tvtest::ReadFile(Cami(std::string("sense") + e))) << e;
    EXPECT_EQ(tvtest::ValidaTopologia(Cami("amb"), Cami("amb")).errors, "");
}

// Many rows: the table's records go out in blocks, and every one lands in its place.
TEST_F(LiniesSDE, ManyLinesFillSeveralBlocks)
{
    ASSERT_TRUE(Obre("CREATE TABLE trams (objectid integer PRIMARY KEY, nom varchar(12), shape geometry);"
                     "INSERT INTO trams SELECT i, 't' || i, ST_MakeLine(ST_MakePoint(i, 0), ST_MakePoint(i, i % 7 + 1))"
                     " FROM generate_series(1, 1500) i;"
                     "INSERT INTO sde.layers VALUES (1, 'trams', 'shape', 4, 0);",
                     "trams"));
    ASSERT_EQ(Importa("trams", 0), 0) << ::testing::PrintToString(Caixes());
    std::vector<std::vector<std::string>> dbf = Dbf(Cami("tramsA.dbf"));
    ASSERT_EQ(dbf.size(), 1501u);
    std::vector<std::string> pg = tvtest::CommandOutputLines(
        "echo " + tvtest::QuoteForCommand("SELECT nom || ' ' || ST_Length(shape) FROM trams ORDER BY objectid") +
        " | psql -X -q -A -t -h " + tvtest::QuoteForCommand(odbctest::DonaServidorPG().carpeta) + " -U " +
        odbctest::kUsuariPG + " -d " + base);
    ASSERT_EQ(pg.size(), 1500u);
    const std::vector<std::string> &c = dbf[0];
    for (size_t i = 0; i < pg.size(); i++) {
        const std::vector<std::string> &d = dbf[i + 1];
        // Identifiers start at 0 and names at t1, so record 0 holds 't1'. A block written out of
        // place would break this pairing.
        EXPECT_EQ(d[Columna(c, "ID_GRAFIC")], std::to_string(i)) << i;
        // Whole lengths make the text comparison exact: %g prints 2.000000 as 2, just as the
        // database writes it.
        EXPECT_EQ(d[Columna(c, "nom")] + " " + FormataText("%g", strtod(d[Columna(c, "LONG_ARC")].c_str(), nullptr)),
                  pg[i]) << i;
    }
    EXPECT_EQ(tvtest::ValidaTopologia(Cami("trams"), "").errors, "");
}
