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
#include "rel/f_dbf_seleccio.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "vector/LibTop_estructurat.h"
#include "sde_pg.h"
#include "validador_topologia.h"

using namespace sdetest;

namespace {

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
    "INSERT INTO sde.layers VALUES (1, 'parceles', 'shape', 8, 0);";

struct ArcFitxer {
    REGISTRE_ARC reg;
    std::vector<PUNT_2D> v;
};

// The arcs of an arc file through the program's readers.
std::vector<ArcFitxer> LlegeixArcsFitxer(const std::string &arc, CAPCALERA_VECTOR *cap)
{
    std::vector<ArcFitxer> v;
    FILE *f = fopen(arc.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << arc;
        return v;
    }
    EXPECT_EQ(LlegeixCapcaleraVector(f, ".arc", cap), 0);
    if (cap->nElements) {
        fseek(f, MIDA_CAPCALERA_VECTOR, SEEK_SET);
        REGISTRE_ARC *r = LlegeixArcsVector(f, cap->nElements, arc.c_str(), false);
        EXPECT_NE(r, nullptr);
        for (uint32_t i = 0; r && i < cap->nElements; i++) {
            ArcFitxer a{r[i], std::vector<PUNT_2D>(r[i].N_VERTEXS)};
            fseek(f, r[i].OffsetPrimerVertex, SEEK_SET);
            EXPECT_EQ(fread(a.v.data(), sizeof(PUNT_2D), a.v.size(), f), a.v.size());
            v.push_back(a);
        }
        free(r);
    }
    fclose(f);
    return v;
}

// The coordinates of every innermost parenthesis of a WKT text, in order.
std::vector<std::vector<PUNT_2D>> AnellsWKTSDE(const std::string &wkt)
{
    std::vector<std::vector<PUNT_2D>> v;
    size_t i = 0;
    while ((i = wkt.find('(', i)) != std::string::npos) {
        size_t j = wkt.find_first_of("()", i + 1);
        if (j == std::string::npos) break;
        if (wkt[j] == '(') {
            i = j;
            continue;
        }
        std::vector<PUNT_2D> a;
        const char *p = wkt.c_str() + i + 1, *fi = wkt.c_str() + j;
        while (p < fi) {
            char *q = nullptr;
            double x = strtod(p, &q);
            if (q == p) {
                p++;
                continue;
            }
            double y = strtod(q, &q);
            a.push_back({x, y});
            p = q;
            while (p < fi && *p != ',') p++;
        }
        v.push_back(a);
        i = j + 1;
    }
    return v;
}

bool MateixosVertexs(const std::vector<PUNT_2D> &a, const std::vector<PUNT_2D> &b, bool o_invers)
{
    if (a.size() != b.size()) return false;
    bool directe = true, invers = o_invers;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].x != b[i].x || a[i].y != b[i].y) directe = false;
        const PUNT_2D &r = b[b.size() - 1 - i];
        if (a[i].x != r.x || a[i].y != r.y) invers = false;
    }
    return directe || invers;
}

// The fields of a CSV line (double quotes around a field holding a comma or a quote).
std::vector<std::string> CampsCSVSDE(const std::string &linia)
{
    std::vector<std::string> v(1);
    bool dins = false;
    for (size_t i = 0; i < linia.size(); i++) {
        char c = linia[i];
        if (dins && c == '"' && i + 1 < linia.size() && linia[i + 1] == '"') v.back() += linia[++i];
        else if (c == '"') dins = !dins;
        else if (c == ',' && !dins) v.emplace_back();
        else v.back() += c;
    }
    return v;
}

class LiniesSDE : public ProvaSDE {
  protected:
    CAPA_SDE capa;
    LiniesSDE() { IniciaCapaSDE(&capa); }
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
    int Importa(const std::string &nom, int poligons, int copia_id = 0, const ENVOLUPANT *finestra = nullptr,
                int estructura = 0, int es_3d = 0, const SE_FILTER *filtre = nullptr,
                SELECCIO_REGISTRES *seleccio = nullptr, BD_TAULA *taula = nullptr)
    {
        CopiaCadenaAcotada(capa.NomFitxerSortida, tvtest::W(Cami(nom)).c_str(), sizeof capa.NomFitxerSortida);
        return ImportaLiniesPoligonsSDE(&capa, es_3d, poligons, "plane", copia_id, finestra, estructura, 0, 0, filtre,
                                        seleccio, taula, 0, nullptr);
    }
    std::vector<std::string> Ogr(const std::string &sql, bool explota)
    {
        std::string pg = "PG:host=" + odbctest::DonaServidorPG().carpeta + " user=" + odbctest::kUsuariPG +
                         " dbname=" + base;
        std::vector<std::string> v = tvtest::CommandOutputLines(
            "ogr2ogr -f CSV /vsistdout/ " + tvtest::QuoteForCommand(pg) + " -sql " + tvtest::QuoteForCommand(sql) +
            " -lco GEOMETRY=AS_WKT" + (explota ? " -explodecollections" : "") + " 2>&1");
        EXPECT_FALSE(v.empty()) << "ogr2ogr (Debian package gdal-bin) gave nothing";
        if (!v.empty()) v.erase(v.begin());
        return v;
    }
    // The records of a table as GDAL's DBF driver reads them, with the header.
    std::vector<std::vector<std::string>> Dbf(const std::string &dbf)
    {
        std::vector<std::vector<std::string>> r;
        for (const std::string &l :
             tvtest::CommandOutputLines("ogr2ogr -f CSV /vsistdout/ " + tvtest::QuoteForCommand(dbf) + " 2>&1"))
            r.push_back(CampsCSVSDE(l));
        EXPECT_FALSE(r.empty()) << "ogr2ogr (Debian package gdal-bin) read nothing of " << dbf;
        return r;
    }
    void TearDown() override
    {
        TancaCapaSDE(&capa);
        ProvaSDE::TearDown();
    }
};

size_t Columna(const std::vector<std::string> &capcalera, const std::string &nom)
{
    for (size_t i = 0; i < capcalera.size(); i++)
        if (capcalera[i] == nom) return i;
    ADD_FAILURE() << "no field " << nom;
    return 0;
}

} // namespace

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
    std::vector<ArcFitxer> arcs = LlegeixArcsFitxer(Cami("vies.arc"), &cap);
    ASSERT_EQ(ogr.size(), 6u) << ::testing::PrintToString(ogr);
    ASSERT_EQ(arcs.size(), ogr.size());
    std::vector<std::vector<std::string>> dbf = Dbf(Cami("viesA.dbf"));
    ASSERT_EQ(dbf.size(), ogr.size() + 1) << ::testing::PrintToString(dbf);
    const std::vector<std::string> &c = dbf[0];
    double minx = HUGE_VAL, maxx = -HUGE_VAL, miny = HUGE_VAL, maxy = -HUGE_VAL;
    const char *atributs[] = {"objectid", "nom", "ample", "h", "gran", "r", "d", "alta", "retol"};
    for (size_t i = 0; i < ogr.size(); i++) {
        std::vector<std::string> o = CampsCSVSDE(ogr[i]);
        ASSERT_EQ(o.size(), 12u) << ogr[i];
        std::vector<std::vector<PUNT_2D>> w = AnellsWKTSDE(o[0]);
        ASSERT_EQ(w.size(), 1u) << o[0];
        // The vertices as they stand, in their order.
        EXPECT_TRUE(MateixosVertexs(arcs[i].v, w[0], false)) << i;
        for (const PUNT_2D &p : w[0])
            minx = std::min(minx, p.x), maxx = std::max(maxx, p.x), miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
        const std::vector<std::string> &d = dbf[i + 1];
        ASSERT_EQ(d.size(), c.size());
        EXPECT_EQ(atol(d[Columna(c, "ID_GRAFIC")].c_str()), (long)i);
        EXPECT_EQ(atol(d[Columna(c, "N_VERTEXS")].c_str()), atol(o[11].c_str())) << i;
        EXPECT_NEAR(strtod(d[Columna(c, "LONG_ARC")].c_str(), nullptr), strtod(o[10].c_str(), nullptr), 1e-6) << i;
        EXPECT_EQ((uint32_t)atol(d[Columna(c, "NODE_INI")].c_str()), arcs[i].reg.NODE_INI) << i;
        EXPECT_EQ((uint32_t)atol(d[Columna(c, "NODE_FI")].c_str()), arcs[i].reg.NODE_FI) << i;
        // The attributes as ogr2ogr gives them; a null number is 0, a null text blank.
        for (size_t k = 0; k < sizeof atributs / sizeof *atributs; k++) {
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
    EXPECT_EQ(arcs[0].reg.NODE_FI, arcs[5].reg.NODE_INI);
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
    for (const std::string &f : resta) EXPECT_TRUE(f.rfind("vies", 0) == 0 || f == ".carpeta" || f == "sde.dll") << f;
}

TEST_F(LiniesSDE, PolygonsWithHolesAndIslandsAsOgr2ogrReadsThem)
{
    ASSERT_TRUE(Obre(kParceles, "parceles"));
    ASSERT_EQ(Importa("parceles", 1, 1), 0) << ::testing::PrintToString(Caixes());
    std::vector<std::string> ogr =
        Ogr("SELECT objectid, nom, \"ID_GRAFIC2\", superficie, ST_Area(shape) AS a, ST_Perimeter(shape) AS p,"
            " ST_NRings(shape) AS r, ST_NPoints(shape) AS n, ST_NumGeometries(shape) AS g, shape FROM parceles WHERE"
            " NOT ST_IsEmpty(shape) ORDER BY objectid",
            false);
    ASSERT_EQ(ogr.size(), 4u) << ::testing::PrintToString(ogr);
    // The independent check: arcs, nodes, lists, sides and orientation; every polygon valid for GEOS.
    tvtest::ResultatValidacio v = tvtest::ValidaTopologia(Cami("parceles"), Cami("parceles"));
    EXPECT_EQ(v.errors, "");
    std::string total = Psql(base, "SELECT sum(ST_Area(shape)) FROM parceles");
    EXPECT_NEAR(v.area, strtod(total.c_str(), nullptr), 1e-9);
    ANELLS_CAPA_POLIGONS anells{};
    struct Allibera {
        ANELLS_CAPA_POLIGONS *a;
        ~Allibera() { AlliberaAnellsCapaPoligons(a); }
    } allibera{&anells};
    ASSERT_EQ(LlegeixAnellsCapaPoligons(Cami("parceles.pol").c_str(), &anells, false), 1)
        << ::testing::PrintToString(Caixes());
    ASSERT_EQ(anells.NPoligons, 5u);
    std::vector<std::vector<std::string>> dbf = Dbf(Cami("parcelesP.dbf"));
    ASSERT_EQ(dbf.size(), 6u) << ::testing::PrintToString(dbf);
    const std::vector<std::string> &c = dbf[0];
    // The identifier's copy is last, under a name the table does not have yet.
    EXPECT_EQ(c.back(), "ID_GRAFIC3");
    EXPECT_EQ(c[Columna(c, "ID_GRAFIC2")], "ID_GRAFIC2");
    EXPECT_EQ(dbf[1][Columna(c, "ID_GRAFIC")], "0");
    EXPECT_EQ(dbf[1][Columna(c, "nom")], "");
    for (uint32_t p = 1; p < anells.NPoligons; p++) {
        std::vector<std::string> o = CampsCSVSDE(ogr[p - 1]);
        ASSERT_EQ(o.size(), 10u) << ogr[p - 1];
        std::vector<std::vector<PUNT_2D>> w = AnellsWKTSDE(o[0]);
        const ANELLS_POLIGON_CAPA &pc = anells.Poligons[p];
        ASSERT_EQ(pc.NAnells, w.size()) << p;
        const PUNT_2D *vx = pc.Vertexs;
        for (uint32_t r = 0; r < pc.NAnells; r++) {
            std::vector<PUNT_2D> nostre(vx, vx + pc.NVertexsAnell[r]);
            vx += pc.NVertexsAnell[r];
            EXPECT_TRUE(MateixosVertexs(nostre, w[r], true)) << p << " " << r;
        }
        const std::vector<std::string> &d = dbf[p + 1];
        EXPECT_EQ(d[Columna(c, "ID_GRAFIC")], std::to_string(p));
        EXPECT_EQ(d.back(), std::to_string(p));
        EXPECT_EQ(d[Columna(c, "nom")], o[2]);
        EXPECT_EQ(atol(d[Columna(c, "ID_GRAFIC2")].c_str()), atol(o[3].c_str()));
        EXPECT_DOUBLE_EQ(strtod(d[Columna(c, "superficie")].c_str(), nullptr), strtod(o[4].c_str(), nullptr));
        EXPECT_NEAR(strtod(d[Columna(c, "AREA")].c_str(), nullptr), strtod(o[5].c_str(), nullptr), 1e-6) << p;
        EXPECT_NEAR(strtod(d[Columna(c, "PERIMETRE")].c_str(), nullptr), strtod(o[6].c_str(), nullptr), 1e-6) << p;
        EXPECT_EQ(d[Columna(c, "N_ARCS")], o[7]) << p;
        EXPECT_EQ(d[Columna(c, "N_POLIG")], o[7]) << p;
        EXPECT_EQ(d[Columna(c, "N_VERTEXS")], o[8]) << p;
        // The number of parts after N_ARCS in the polygon's record.
        FILE *f = fopen(Cami("parceles.pol").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        CAPCALERA_VECTOR cap;
        ASSERT_EQ(LlegeixCapcaleraVector(f, ".pol", &cap), 0);
        uint32_t n_arcs_tot = 0;
        for (uint32_t k = 0; k < anells.NPoligons; k++) n_arcs_tot += anells.Poligons[k].NArcs;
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
    EXPECT_EQ(anells.Poligons[4].Llista[0].flags, LLISTA_ARC_TANCA_ANELL | LLISTA_ARC_EXTERIOR);
    // The arc file lists the polygon file by its own name; the polygon file names its arcs.
    std::string arel = tvtest::ReadFile(Cami("parcelesA.rel"));
    EXPECT_NE(arel.find("Ciclat1=parceles.pol"), std::string::npos) << arel;
    std::string prel = tvtest::ReadFile(Cami("parcelesP.rel"));
    EXPECT_NE(prel.find("parceles.arc"), std::string::npos) << prel;
}
