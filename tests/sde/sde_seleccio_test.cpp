// A saved selection of an ArcSDE line layer, read through the stand-in over PostGIS: only the rows that the
// selection's conditions take are read from the server, and the saved layer holds what ogr2ogr -where gives
// on the same PostGIS table, for names holding quotes and SQL words as well as for numbers; the values
// reach the server as literals and change nothing else of the query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "compat/paths.h"
#include "general/cadenes.h"
#include "general/fitxer.h"
#include "sde/enllac_sde.h"
#include "vector/LibTop.h"
#include "sde_pg.h"
#include "../sdo/ajuts_seleccio.h"
#include "elements_llegits.h"
#include "validador_topologia.h"

using namespace sdetest;

namespace {

// Names that a WHERE clause pasted together would read as SQL.
const char kViesSel[] =
    "CREATE TABLE vies (objectid integer PRIMARY KEY, nom varchar(40), shape geometry);"
    "INSERT INTO vies VALUES"
    " (1, 'diagonal', 'LINESTRING(0 1, 29 30)'),"
    " (2, 'l''any', 'LINESTRING(3 20, 10 20)'),"
    " (3, 'x'' OR ''x''=''x', 'LINESTRING(100 100, 101 101)'),"
    " (4, 'a\\''); DROP TABLE vies; --', 'LINESTRING(40 40, 45 41, 50 40)'),"
    " (5, 'curta', 'LINESTRING(50 50, 60 55, 70 50)');"
    "INSERT INTO sde.layers VALUES (1, 'vies', 'shape', 4, 0);";

// A line as its name and vertices.
struct LiniaSel {
    std::string nom;
    std::vector<std::pair<double, double>> v;
    bool operator<(const LiniaSel &o) const { return nom < o.nom; }
    bool operator==(const LiniaSel &o) const { return nom == o.nom && v == o.v; }
};

std::vector<std::pair<double, double>> VertexsWKTSel(const std::string &wkt)
{
    std::vector<std::pair<double, double>> v;
    size_t p = wkt.find('(');
    while (p != std::string::npos && p < wkt.size()) {
        double x, y;
        int n = 0;
        if (sscanf(wkt.c_str() + p + 1, "%lf %lf%n", &x, &y, &n) != 2) break;
        v.emplace_back(x, y);
        p = wkt.find(',', p + 1 + size_t(n));
    }
    return v;
}

class SeleccioSDE : public ProvaSDE {
  protected:
    CAPA_SDE capa;
    SeleccioSDE() { IniciaCapaSDE(&capa); }
    void SetUp() override { EnllacaCapesBDEspacials(); }
    void TearDown() override
    {
        TancaCapaSDE(&capa);
        ProvaSDE::TearDown();
    }
    // The REL of the stand-in's layer "vies", keyed by objectid.
    std::string EscriuRelVies()
    {
        OmpleConnexio(&capa);
        CopiaCadenaAcotada(capa.Taula, "vies", sizeof capa.Taula);
        CopiaCadenaAcotada(capa.CampAssociacio, "objectid", sizeof capa.CampAssociacio);
        const std::string rel = tvtest::W(carpeta + "/vies.rel");
        CopiaCadenaAcotada(capa.NomRel, rel.c_str(), sizeof capa.NomRel);
        EXPECT_EQ(EscriuRelCapaSDE(&capa), 0) << ::testing::PrintToString(Caixes());
        return rel;
    }
    // What ogr2ogr -where reads of the PostGIS table, sorted by name.
    std::vector<LiniaSel> LiniesOgr(const std::string &on)
    {
        odbctest::ServidorPG &s = odbctest::DonaServidorPG();
        const std::string pg = "PG:host=" + s.carpeta + " dbname=" + base + " user=" + odbctest::kUsuariPG;
        const std::vector<std::string> linies = tvtest::CommandOutputLines(
            "ogr2ogr -f CSV -lco GEOMETRY=AS_WKT -select nom -where " + tvtest::QuoteForCommand(on) + " /vsistdout/ " +
            tvtest::QuoteForCommand(pg) + " vies 2>&1");
        EXPECT_FALSE(linies.empty()) << "ogr2ogr (Debian package gdal-bin) read nothing";
        std::vector<LiniaSel> v;
        for (size_t i = 1; i < linies.size(); i++) {
            const std::vector<std::string> c = tvtest::CampsCSV(linies[i]);
            EXPECT_EQ(c.size(), 2u) << linies[i];
            if (c.size() == 2) v.push_back({c[1], VertexsWKTSel(c[0])});
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    // Ours: the saved arcs with field NOM of their records (one record per arc, in the arcs' order).
    std::vector<LiniaSel> LiniesNostres(const std::string &arrel)
    {
        CAPCALERA_VECTOR cap;
        const std::vector<tvtest::ArcLlegit> arcs = tvtest::LlegeixArcs(arrel + ".arc", &cap);
        std::vector<std::string> noms = tvtest::CommandOutputLines("ogr2ogr -f CSV -select NOM /vsistdout/ " +
                                                                   tvtest::QuoteForCommand(arrel + "A.dbf") + " 2>&1");
        EXPECT_FALSE(noms.empty()) << "ogr2ogr (Debian package gdal-bin) read nothing of " << arrel << "A.dbf";
        if (!noms.empty()) noms.erase(noms.begin());
        EXPECT_EQ(noms.size(), arcs.size());
        std::vector<LiniaSel> v;
        for (size_t i = 0; i < arcs.size() && i < noms.size(); i++) {
            const std::vector<std::string> c = tvtest::CampsCSV(noms[i]);
            LiniaSel l{c.empty() ? "" : c[0], {}};
            for (const PUNT_2D &p : arcs[i].vertexs) l.v.emplace_back(p.x, p.y);
            v.push_back(l);
        }
        std::sort(v.begin(), v.end());
        return v;
    }
};

} // namespace

TEST_F(SeleccioSDE, SavedSelectionIsWhatOgr2ogrWhereReads)
{
    ASSERT_TRUE(Prepara(kViesSel));
    tvtest::ResWorkFolder taules; // the saved layer's documentation reads the product's tables
    const std::string rel = EscriuRelVies();
    const struct {
        const char *desti;
        std::vector<seltest::Cond> conds;
        const char *camp;
        const char *on; // the same rows for ogr2ogr
    } casos[] = {
        {"cometes", {{0, EQ, "l'any"}, {0, EQ, "x' OR 'x'='x"}}, "nom", "nom IN ('l''any', 'x'' OR ''x''=''x')"},
        {"ordre", {{0, EQ, "a\\'); DROP TABLE vies; --"}}, "nom", "nom = 'a\\''); DROP TABLE vies; --'"},
        {"nombre", {{0, LT_EQ, "2"}}, "objectid", "objectid <= 2"},
        {"interval", {{0, INTERVAL, "2,4"}}, "objectid", "objectid >= 2 AND objectid <= 4"},
    };
    for (const auto &cas : casos) {
        SCOPED_TRACE(cas.desti);
        RegistreSDE registre(carpeta + "/registre.txt");
        std::vector<uint8_t> nexes(cas.conds.size() - 1, NEXE_OR);
        SELECCIO_REGISTRES *s = seltest::Crea(cas.conds, nexes);
        for (size_t i = 0; i < cas.conds.size(); i++) s->condicio[i].NomCamp = strdup(cas.camp);
        const std::string desti = carpeta + "/" + cas.desti;
        ASSERT_EQ(seleccioprova::DesaSeleccio(desti + ".arc", rel, s), 0) << ::testing::PrintToString(Caixes());
        const std::vector<LiniaSel> ogr = LiniesOgr(cas.on), nostres = LiniesNostres(desti);
        EXPECT_FALSE(ogr.empty());
        EXPECT_EQ(nostres, ogr);
        EXPECT_EQ(tvtest::ValidaTopologia(desti, "").errors, "");
        // Every cursor over the layer's rows carried the selection: none read the whole table.
        int consultes = 0;
        for (const std::string &l : tvtest::CommandOutputLines("cat " + tvtest::QuoteForCommand(carpeta + "/registre.txt")))
            if (l.find(" CURSOR FOR SELECT ") != std::string::npos && l.find(" FROM \"vies\"") != std::string::npos) {
                consultes++;
                EXPECT_NE(l.find(" WHERE ("), std::string::npos) << l;
            }
        EXPECT_GT(consultes, 0) << registre.Text();
        EXPECT_EQ(Caixes(), std::vector<std::string>{});
    }
    // The table is still whole, and a value that no row holds saves nothing.
    EXPECT_EQ(Psql(base, "SELECT count(*) FROM vies"), "5\n");
    SELECCIO_REGISTRES *s = seltest::Crea({{0, EQ, "x"}});
    s->condicio[0].NomCamp = strdup("nom");
    EXPECT_EQ(seleccioprova::DesaSeleccio(carpeta + "/cap.arc", rel, s), -1);
    EXPECT_NE(AccesFitxer((carpeta + "/cap.arc").c_str(), 0), 0);
    EXPECT_TRUE(LiniesOgr("nom = 'x'").empty());
}

// A selection that takes nothing saves nothing: quietly when asked, else saying how many records the server
// holds, which only then is asked of it.
TEST_F(SeleccioSDE, NoMatchSaysHowManyRecordsTheServerHolds)
{
    ASSERT_TRUE(Prepara(kViesSel));
    tvtest::ResWorkFolder taules;
    const std::string rel = EscriuRelVies();
    ASSERT_EQ(Psql(base, "SELECT count(*) FROM vies"), "5\n");
    EXPECT_TRUE(LiniesOgr("nom = 'x'").empty());
    Caixes();
    // The statements that count rows.
    auto compta = [](const RegistreSDE &r) {
        const std::string t = r.Text();
        int n = 0;
        for (size_t p = t.find("SELECT COUNT("); p != std::string::npos; p = t.find("SELECT COUNT(", p + 1)) n++;
        return n;
    };
    for (const uint8_t silenci : {1, 0}) {
        SCOPED_TRACE(int(silenci));
        RegistreSDE registre(carpeta + "/registre.txt");
        SELECCIO_REGISTRES *s = seltest::Crea({{0, EQ, "x"}});
        s->condicio[0].NomCamp = strdup("nom");
        const std::string desti = carpeta + "/cap" + std::to_string(silenci);
        EXPECT_EQ(seleccioprova::DesaSeleccio(desti + ".arc", rel, s, 0, silenci), -1);
        EXPECT_NE(AccesFitxer((desti + ".arc").c_str(), 0), 0);
        EXPECT_EQ(Caixes(), silenci ? std::vector<std::string>{}
                                    : std::vector<std::string>{"No correspondence with any of the 5 database records."});
        EXPECT_EQ(compta(registre), silenci ? 0 : 1) << registre.Text();
    }
    // A count that the server refuses is said, naming the layer, and the save fails: its statement is the
    // last that the run above executed.
    int execucions = 0;
    {
        RegistreSDE registre(carpeta + "/registre.txt");
        SELECCIO_REGISTRES *s = seltest::Crea({{0, EQ, "x"}});
        s->condicio[0].NomCamp = strdup("nom");
        ASSERT_EQ(seleccioprova::DesaSeleccio(carpeta + "/cap.arc", rel, s, 0, 0), -1);
        Caixes();
        const std::string t = registre.Text();
        for (size_t p = t.find(" CURSOR FOR "); p != std::string::npos; p = t.find(" CURSOR FOR ", p + 1)) execucions++;
        ASSERT_GT(execucions, 0) << t;
    }
    {
        ErrorsSDE errors("SE_stream_execute=-51@" + std::to_string(execucions));
        SELECCIO_REGISTRES *s = seltest::Crea({{0, EQ, "x"}});
        s->condicio[0].NomCamp = strdup("nom");
        EXPECT_EQ(seleccioprova::DesaSeleccio(carpeta + "/cap.arc", rel, s, 0, 0), 1);
        const std::vector<std::string> c = Caixes();
        ASSERT_EQ(c.size(), 1u) << ::testing::PrintToString(c);
        EXPECT_NE(c[0].find(rel), std::string::npos) << c[0];
        EXPECT_EQ(c[0].find("No correspondence"), std::string::npos) << c[0];
    }
    // A selection that takes rows asks for no count.
    RegistreSDE registre(carpeta + "/registre.txt");
    SELECCIO_REGISTRES *s = seltest::Crea({{0, EQ, "curta"}});
    s->condicio[0].NomCamp = strdup("nom");
    EXPECT_EQ(seleccioprova::DesaSeleccio(carpeta + "/curta.arc", rel, s, 0, 0), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(compta(registre), 0) << registre.Text();
    EXPECT_EQ(Caixes(), std::vector<std::string>{});
}
