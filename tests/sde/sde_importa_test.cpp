// The ArcSDE import driver through the stand-in over PostGIS: layers restricted by the shapes of the
// program's own point, arc, polygon, IDRISI vector and raster files, compared with PostGIS's ST_Intersects
// against the same shapes; the window's filter; the temporary REL, the temporary folder and the structuring
// into the asked name; and failed passes, which leave nothing under the asked name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/fitxer.h"
#include "sde/enllac_sde.h"
#include "general/temporal.h"
#include "geometry/elements_vector.h"
#include "metadata/bandesmd.h"
#include "metadata/docdvc.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/srh_capa.h"
#include "vector/LibTop.h"
#include "vector/LibTop_anells.h"
#include "sde_pg.h"
#include "../sdo/ajuts_seleccio.h"
#include "elements_llegits.h"
#include "validador_topologia.h"

using namespace sdetest;

namespace {

// A grid of points, zones with a hole and two parts, and roads, in one database.
const char kCapesDriver[] =
    "CREATE TABLE punts (objectid integer PRIMARY KEY, nom varchar(10), shape geometry);"
    "INSERT INTO punts SELECT x * 100 + y, 'p' || (x * 100 + y), ST_MakePoint(x, y)"
    " FROM generate_series(0, 30) x, generate_series(0, 30) y;"
    "INSERT INTO sde.layers VALUES (1, 'punts', 'shape', 2, 0);"
    "CREATE TABLE zones (objectid integer PRIMARY KEY, nom varchar(10), shape geometry);"
    "INSERT INTO zones VALUES"
    " (1, 'forat', 'POLYGON((2 2, 12 2, 12 12, 2 12, 2 2), (5 5, 5 9, 9 9, 9 5, 5 5))'),"
    " (2, 'dues', 'MULTIPOLYGON(((20 20, 25.5 20, 25.5 26, 20 20)), ((15 1, 18 1, 18 3, 15 3, 15 1)))'),"
    " (3, 'nul', NULL);"
    "INSERT INTO sde.layers VALUES (2, 'zones', 'shape', 16, 0);"
    "CREATE TABLE vies (objectid integer PRIMARY KEY, nom varchar(10), shape geometry);"
    "INSERT INTO vies VALUES"
    " (1, 'diagonal', 'LINESTRING(0 1, 29 30)'),"
    " (2, 'curta', 'LINESTRING(3 20, 10 20)'),"
    " (3, 'lluny', 'LINESTRING(100 100, 101 101)');"
    "INSERT INTO sde.layers VALUES (3, 'vies', 'shape', 4, 0);"
    "CREATE TABLE buida (objectid integer PRIMARY KEY, shape geometry);"
    "INSERT INTO buida VALUES (1, NULL);"
    "INSERT INTO sde.layers VALUES (4, 'buida', 'shape', 2, 0);";

std::vector<std::string> LiniesDriver(const std::string &text)
{
    std::vector<std::string> v;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        if (j > i) v.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return v;
}

struct PuntDriver {
    double x, y;
    bool operator<(const PuntDriver &o) const { return x < o.x || (x == o.x && y < o.y); }
    bool operator==(const PuntDriver &o) const { return x == o.x && y == o.y; }
};

std::vector<PuntDriver> LlegeixPuntsDriver(const std::string &pnt)
{
    std::vector<PuntDriver> v;
    FILE *f = fopen(pnt.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << pnt;
        return v;
    }
    CAPCALERA_VECTOR c;
    EXPECT_EQ(LlegeixCapcaleraVector(f, ".pnt", &c), 0);
    v.resize(c.nElements);
    fseek(f, MIDA_CAPCALERA_VECTOR, SEEK_SET);
    EXPECT_EQ(fread(v.data(), 16, v.size(), f), v.size());
    fclose(f);
    std::sort(v.begin(), v.end());
    return v;
}

// The names of the files of the temporary folder that start with a prefix.
std::vector<std::string> TemporalsDriver(const char *prefix)
{
    char carpeta[MAX_PATH];
    DonaDirectoriTemporal(carpeta);
    std::vector<std::string> v;
    for (const std::string &f : tvtest::CommandOutputLines("ls -A " + tvtest::QuoteForCommand(compat::LinuxPath(carpeta))))
        if (f.rfind(prefix, 0) == 0) v.push_back(f);
    return v;
}

class ImportaSDE : public ProvaSDE {
  protected:
    CAPA_SDE capa;
    ImportaSDE() { IniciaCapaSDE(&capa); }
    void SetUp() override { EnllacaCapesBDEspacials(); }
    void TearDown() override
    {
        TancaCapaSDE(&capa);
        ProvaSDE::TearDown();
    }
    std::string Cami(const std::string &nom) const { return carpeta + "/" + nom; }
    // A context of a table with its connection and no REL: the driver writes the temporary one.
    void Capa(const char *taula, const std::string &sortida)
    {
        TancaCapaSDE(&capa);
        OmpleConnexio(&capa);
        CopiaCadenaAcotada(capa.Taula, taula, sizeof capa.Taula);
        CopiaCadenaAcotada(capa.CampAssociacio, "objectid", sizeof capa.CampAssociacio);
        CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.empty() ? "" : tvtest::W(Cami(sortida)).c_str(),
                           sizeof capa.NomFitxerSortida);
    }
    int Importa(const char *taula, const std::string &sortida, const ENVOLUPANT *finestra = nullptr,
                const char *fitxer = nullptr, uint32_t flags = 0)
    {
        Capa(taula, sortida);
        return ImportaCapaSDE(&capa, finestra, fitxer ? tvtest::W(Cami(fitxer)).c_str() : nullptr, nullptr, nullptr,
                              0, nullptr, nullptr, flags);
    }
    // What PostGIS says: the coordinates of the points that meet a geometry, sorted as ours.
    std::vector<PuntDriver> PuntsPostGIS(const std::string &geometria)
    {
        std::vector<PuntDriver> v;
        std::string s = Psql(base, "SELECT ST_X(shape) || ' ' || ST_Y(shape) FROM punts WHERE ST_Intersects(shape, " +
                                       geometria + ")");
        for (const std::string &l : LiniesDriver(s)) {
            PuntDriver p;
            if (sscanf(l.c_str(), "%lf %lf", &p.x, &p.y) == 2) v.push_back(p);
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    // The names of the table's rows that meet a geometry, sorted, and ours (field NOM of a DBF).
    std::vector<std::string> NomsPostGIS(const char *taula, const std::string &geometria)
    {
        std::vector<std::string> v = LiniesDriver(Psql(
            base, std::string("SELECT nom FROM ") + taula + " WHERE ST_Intersects(shape, " + geometria + ") ORDER BY nom"));
        v.erase(std::remove(v.begin(), v.end(), std::string()), v.end());
        return v;
    }
    // Field NOM of a table as GDAL's DBF driver reads it, sorted.
    std::vector<std::string> NomsDBF(const std::string &dbf)
    {
        std::vector<std::string> v = tvtest::CommandOutputLines("ogr2ogr -f CSV -select NOM /vsistdout/ " +
                                                                tvtest::QuoteForCommand(dbf) + " 2>&1");
        EXPECT_FALSE(v.empty()) << "ogr2ogr (Debian package gdal-bin) read nothing of " << dbf;
        if (!v.empty()) v.erase(v.begin());
        for (std::string &n : v) {
            std::vector<std::string> c = tvtest::CampsCSV(n);
            n = c.empty() ? "" : c[0];
        }
        v.erase(std::remove(v.begin(), v.end(), std::string()), v.end());
        std::sort(v.begin(), v.end());
        return v;
    }
};

} // namespace

TEST_F(ImportaSDE, PointsMeetingLocalPolygonsAreThosePostgisIntersects)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    ASSERT_EQ(Importa("zones", "zones"), 0) << ::testing::PrintToString(Caixes());
    ASSERT_EQ(Importa("punts", "dins", nullptr, "zones.pol"), 0) << ::testing::PrintToString(Caixes());
    std::vector<PuntDriver> nostres = LlegeixPuntsDriver(Cami("dins.pnt"));
    std::vector<PuntDriver> postgis = PuntsPostGIS("(SELECT ST_Collect(shape) FROM zones)");
    // The hole keeps its points out: 11 x 11 - 3 x 3 inside the first zone, and the points of the others.
    ASSERT_GT(postgis.size(), 100u);
    EXPECT_EQ(nostres, postgis);
    EXPECT_EQ(NomsDBF(Cami("dinsT.dbf")).size(), postgis.size());
}

// With a selection of a polygon file, only the selected polygons filter: the points of zone "forat" alone.
TEST_F(ImportaSDE, SelectedPolygonsOfALocalFileFilter)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    ASSERT_EQ(Importa("zones", "zones"), 0) << ::testing::PrintToString(Caixes());
    std::vector<std::string> capcalera =
        tvtest::CommandOutputLines("ogr2ogr -f CSV /vsistdout/ " + tvtest::QuoteForCommand(Cami("zonesP.dbf")) + " 2>&1");
    ASSERT_FALSE(capcalera.empty()) << "ogr2ogr (Debian package gdal-bin)";
    std::vector<std::string> camps = tvtest::CampsCSV(capcalera[0]);
    const int nom = int(std::find(camps.begin(), camps.end(), "nom") - camps.begin());
    ASSERT_LT(nom, (int)camps.size()) << capcalera[0];
    SELECCIO_REGISTRES *r = seleccioprova::SeleccioValors(nom, {"forat"}, "nom");
    SELECCIO_OBJECTES sel{};
    sel.seleccio = r;
    Capa("punts", "seleccionats");
    const int resultat = ImportaCapaSDE(&capa, nullptr, tvtest::W(Cami("zones.pol")).c_str(), &sel, nullptr, 0, nullptr,
                                        nullptr, 0);
    AlliberaLlistaObjectesSeleccionats(&sel);
    seltest::Allibera(r);
    ASSERT_EQ(resultat, 0) << ::testing::PrintToString(Caixes());
    std::vector<PuntDriver> postgis = PuntsPostGIS("(SELECT shape FROM zones WHERE nom = 'forat')");
    ASSERT_EQ(postgis.size(), 11u * 11u - 3u * 3u);
    EXPECT_EQ(LlegeixPuntsDriver(Cami("seleccionats.pnt")), postgis);
    // The selection's temporary layer went with the call.
    EXPECT_EQ(TemporalsDriver("VecSeltmp"), std::vector<std::string>{});
}

TEST_F(ImportaSDE, LayersMeetingLocalLinesAndPointsAreThosePostgisIntersects)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    // Lines: the points a road goes through.
    ASSERT_EQ(Importa("vies", "vies"), 0) << ::testing::PrintToString(Caixes());
    ASSERT_EQ(Importa("punts", "sobre", nullptr, "vies.arc"), 0) << ::testing::PrintToString(Caixes());
    std::vector<PuntDriver> postgis = PuntsPostGIS("(SELECT ST_Collect(shape) FROM vies)");
    ASSERT_FALSE(postgis.empty());
    EXPECT_EQ(LlegeixPuntsDriver(Cami("sobre.pnt")), postgis);
    // The zones the roads cross.
    ASSERT_EQ(Importa("zones", "creuades", nullptr, "vies.arc"), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(NomsDBF(Cami("creuadesP.dbf")), NomsPostGIS("zones", "(SELECT ST_Collect(shape) FROM vies)"));
    // Points: the zones and roads that hold some of the points imported above.
    ASSERT_EQ(Importa("zones", "amb_punts", nullptr, "sobre.pnt"), 0) << ::testing::PrintToString(Caixes());
    const std::string sobre = "(SELECT ST_Collect(p.shape) FROM punts p, vies v WHERE ST_Intersects(p.shape, v.shape))";
    std::vector<std::string> zones = NomsPostGIS("zones", sobre);
    EXPECT_EQ(NomsDBF(Cami("amb_puntsP.dbf")), zones);
    EXPECT_FALSE(zones.empty());
    ASSERT_EQ(Importa("vies", "vies_punts", nullptr, "sobre.pnt"), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(NomsDBF(Cami("vies_puntsA.dbf")), NomsPostGIS("vies", sobre));
}

TEST_F(ImportaSDE, FilterFilesThatGiveNoShape)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    ASSERT_EQ(Importa("buida", "buida"), 2) << ::testing::PrintToString(Caixes());
    Caixes();
    // An empty point file gives no shape, silently; the import fails.
    EXPECT_EQ(Importa("punts", "res", nullptr, "buida.pnt"), 1);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_NE(AccesFitxer(Cami("res.pnt").c_str(), 0), 0);
    // A file that is not one of the program's layers.
    tvtest::WriteFile(Cami("x.txt"), "x");
    EXPECT_EQ(Importa("punts", "res", nullptr, "x.txt"), 1);
    std::vector<std::string> opcio = Caixes();
    ASSERT_EQ(opcio.size(), 1u);
    EXPECT_EQ(opcio[0].rfind("Unavailable option", 0), 0u) << opcio[0];
    // A truncated point file is named.
    ASSERT_EQ(Importa("punts", "tots"), 0);
    Caixes();
    std::string tots = tvtest::ReadFile(Cami("tots.pnt"));
    tvtest::WriteFile(Cami("curt.pnt"), tots.substr(0, tots.size() - 8));
    EXPECT_EQ(Importa("punts", "res", nullptr, "curt.pnt"), 1);
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(caixes.size(), 1u) << ::testing::PrintToString(caixes);
    EXPECT_NE(caixes[0].find("curt.pnt"), std::string::npos) << caixes[0];
}

// A window narrower than 1 grows by 0.5 on each side, then is limited to the layer's envelope; a wider one is
// used as it is; the filter names the layer's column, "Shape" when the context has none.
TEST_F(ImportaSDE, WindowFilterAsTheDriverMakesIt)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    const std::string registre = Cami("filtres.txt");
    setenv("TALVERA_SDE_PG_FILTRES", registre.c_str(), 1);
    ENVOLUPANT estreta{9.8, 10.2, -5, 0.7};
    EXPECT_EQ(Importa("punts", "estreta", &estreta), 0) << ::testing::PrintToString(Caixes());
    ENVOLUPANT ampla{9, 10, 3, 40};
    EXPECT_EQ(Importa("punts", "ampla", &ampla), 0) << ::testing::PrintToString(Caixes());
    unsetenv("TALVERA_SDE_PG_FILTRES");
    std::vector<std::string> l = LiniesDriver(tvtest::ReadFile(registre));
    l.erase(std::remove(l.begin(), l.end(), std::string()), l.end());
    ASSERT_FALSE(l.empty());
    // Every pass of an import asks the same filter.
    EXPECT_EQ(l.front(), "0 9.3000000000000007 0 10.699999999999999 0.69999999999999996 shape");
    EXPECT_EQ(l.back(), "0 9 3 10 30 shape");
    std::vector<PuntDriver> p = LlegeixPuntsDriver(Cami("estreta.pnt"));
    EXPECT_EQ(p, (std::vector<PuntDriver>{{10, 0}}));
    EXPECT_EQ(LlegeixPuntsDriver(Cami("ampla.pnt")).size(), 2u * 28u);
}

TEST_F(ImportaSDE, WindowsThatMissTheLayerWriteNothing)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    const double u = 2.9e301;
    struct Cas {
        ENVOLUPANT e;
        int resultat;
    } casos[] = {
        {{40, 50, 0, 10}, 2},      // beyond MaxX
        {{0, 10, -20, -10}, 2},    // below MinY
        {{0, u, 0, 10}, 2},        // one bound undefined
    };
    for (const Cas &c : casos) {
        EXPECT_EQ(Importa("punts", "fora", &c.e), c.resultat) << c.e.MinX << " " << c.e.MaxX;
        EXPECT_NE(AccesFitxer(Cami("fora.pnt").c_str(), 0), 0);
        EXPECT_NE(AccesFitxer(Cami("foraT.dbf").c_str(), 0), 0);
    }
    EXPECT_TRUE(Caixes().empty());
    // All four undefined: no filter, and without a selection no feature is read.
    ENVOLUPANT cap{u, -u, u, -u};
    EXPECT_EQ(Importa("punts", "cap", &cap), 2);
    EXPECT_TRUE(LlegeixPuntsDriver(Cami("cap.pnt")).empty());
}

// The temporary REL and its connection file go with the call; an import without an output name goes to a new
// "SDETop" folder, removed with its files.
TEST_F(ImportaSDE, TemporaryRelAndFolderGoWithTheCall)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    const std::vector<std::string> rels = TemporalsDriver("SdeRelTmp"), carpetes = TemporalsDriver("SDETop");
    ASSERT_EQ(Importa("vies", ""), 0) << ::testing::PrintToString(Caixes());
    std::string sortida = capa.NomFitxerSortida;
    EXPECT_NE(sortida.find("SDETop"), std::string::npos) << sortida;
    EXPECT_EQ(sortida.substr(sortida.size() - 8), "arcs.arc");
    CAPCALERA_VECTOR cap;
    EXPECT_EQ(tvtest::LlegeixArcs(compat::LinuxPath(sortida), &cap).size(), 3u);
    EXPECT_TRUE(EsCadenaBuida(capa.NomRel));
    EXPECT_EQ(capa.RelTemporal, 0);
    EXPECT_TRUE(EsCadenaBuida(capa.FitxerSDS)) << capa.FitxerSDS;
    EXPECT_EQ(TemporalsDriver("SdeRelTmp"), rels);
    // A second import of the same context writes its temporary files anew.
    ASSERT_EQ(ImportaCapaSDE(&capa, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0), 0)
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(TemporalsDriver("SdeRelTmp"), rels);
    EXPECT_EQ(EsborraFitxersSortidaSDE(&capa), 0);
    EXPECT_EQ(TemporalsDriver("SDETop"), carpetes);
}

TEST_F(ImportaSDE, StructuredIntoTheAskedName)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    tvtest::ResWorkFolder taules;
    const std::vector<std::string> carpetes = TemporalsDriver("SDETop");
    ASSERT_EQ(Importa("zones", "estructurat", nullptr, nullptr, IMPORTA_SDE_ESTRUCTURA), 0)
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(std::string(capa.NomFitxerSortida), tvtest::W(Cami("estructurat.pol")));
    EXPECT_EQ(tvtest::ValidaTopologia(Cami("estructurat"), Cami("estructurat")).errors, "");
    ANELLS_CAPA_POLIGONS c{};
    ASSERT_EQ(LlegeixAnellsCapaPoligons(Cami("estructurat.pol").c_str(), &c, false), 1);
    EXPECT_GE(c.NPoligons, 4u);
    AlliberaAnellsCapaPoligons(&c);
    EXPECT_EQ(TemporalsDriver("SDETop"), carpetes);
    // An empty layer is copied, not structured.
    ASSERT_EQ(Importa("buida", "copiada", nullptr, nullptr, IMPORTA_SDE_ESTRUCTURA), 2)
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(AccesFitxer(Cami("copiada.pnt").c_str(), 0), 0);
    EXPECT_EQ(AccesFitxer(Cami("copiadaT.dbf").c_str(), 0), 0);
    EXPECT_EQ(AccesFitxer(Cami("copiadaT.rel").c_str(), 0), 0);
    EXPECT_EQ(TemporalsDriver("SDETop"), carpetes);
}

// A fetch that fails ends the pass as a failure, not as the end of the rows: nothing is written under the
// asked name, and the temporary folder goes.
TEST_F(ImportaSDE, AFailedPassLeavesNothingUnderTheAskedName)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    tvtest::ResWorkFolder taules;
    const std::vector<std::string> carpetes = TemporalsDriver("SDETop");
    for (const char *guio : {"SE_stream_fetch=-51@3", "SE_stream_fetch=-51@8"}) {
        for (uint32_t flags : {0u, (uint32_t)IMPORTA_SDE_ESTRUCTURA}) {
            {
                // Calls are counted anew for every script.
                ErrorsSDE errors(std::string(guio) + ",SE_guio=0@" + std::to_string(flags));
                EXPECT_EQ(Importa("zones", "fallida", nullptr, nullptr, flags), 1) << guio << " " << flags;
            }
            std::vector<std::string> caixes = Caixes();
            ASSERT_FALSE(caixes.empty()) << guio;
            EXPECT_EQ(caixes.back(), "ERROR (-51): \"Underlying DBMS error\"") << guio;
            EXPECT_EQ(tvtest::CommandOutputLines("ls -A " + tvtest::QuoteForCommand(carpeta) + " | grep fallida"),
                      std::vector<std::string>{})
                << guio << " " << flags;
            EXPECT_EQ(TemporalsDriver("SDETop"), carpetes);
        }
    }
}

TEST_F(ImportaSDE, RasterColumnIsNotImported)
{
    ASSERT_TRUE(Prepara("CREATE TABLE imatges (objectid integer PRIMARY KEY, raster integer, shape geometry);"
                        "INSERT INTO sde.layers VALUES (1, 'imatges', 'shape', 16, 0);"
                        "INSERT INTO sde.raster_columns VALUES (1, 'imatges', 'raster', NULL, 'Imatges');"));
    Capa("imatges", "imatges");
    EXPECT_EQ(ImportaCapaSDE(&capa, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0), 4)
        << ::testing::PrintToString(Caixes());
    std::vector<std::string> caixes = Caixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_EQ(caixes.back(), "Not implemented for raster layers.");
    EXPECT_EQ(tvtest::CommandOutputLines("ls -A " + tvtest::QuoteForCommand(carpeta) + " | grep imatges"),
              std::vector<std::string>{});
}

// A saved selection of an ArcSDE line layer: the layer is imported into a temporary folder, the records whose
// name is selected are saved as an arc layer with exactly their lines (the vertices of the table's rows) and
// records, sound for the topology validator, and the temporaries go. Structured first (option 0x100) gives
// the same lines as arcs and nodes; a selection of nothing saves nothing.
TEST_F(ImportaSDE, SavedSelectionOfAnArcSDELineLayer)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    tvtest::ResWorkFolder taules; // the saved layer's documentation reads the product's tables
    Capa("vies", "");
    const std::string rel = tvtest::W(Cami("vies.rel"));
    CopiaCadenaAcotada(capa.NomRel, rel.c_str(), sizeof capa.NomRel);
    ASSERT_EQ(EscriuRelCapaSDE(&capa), 0) << ::testing::PrintToString(Caixes());
    ASSERT_EQ(EsCapaDeGeoDatabaseSDE(rel.c_str()), 1);
    const std::vector<std::string> carpetes = TemporalsDriver("SDETop"), rels = TemporalsDriver("SdeRelTmp");
    const struct {
        const char *nom;
        int opcions;
    } casos[] = {{"sel", 0}, {"selest", SELECCIO_ESTRUCTURA_IMPORTADA}};
    for (const auto &cas : casos) {
        SCOPED_TRACE(cas.nom);
        const std::string desti = Cami(cas.nom);
        ASSERT_EQ(seleccioprova::DesaSeleccio(desti + ".arc", rel, seleccioprova::SeleccioValors(0, {"lluny", "diagonal"}, "nom"),
                                              cas.opcions),
                  0)
            << ::testing::PrintToString(Caixes());
        EXPECT_EQ(TemporalsDriver("SDETop"), carpetes);
        EXPECT_EQ(TemporalsDriver("SdeRelTmp"), rels);
        CAPCALERA_VECTOR cap;
        std::vector<tvtest::ArcLlegit> arcs = tvtest::LlegeixArcs(desti + ".arc", &cap);
        ASSERT_EQ(arcs.size(), 2u);
        // In the table's order: the rows' own vertices.
        const std::vector<std::vector<PUNT_2D>> esperats = {{{0, 1}, {29, 30}}, {{100, 100}, {101, 101}}};
        for (size_t i = 0; i < 2; i++) {
            ASSERT_EQ(arcs[i].vertexs.size(), esperats[i].size()) << i;
            for (size_t k = 0; k < esperats[i].size(); k++) {
                EXPECT_EQ(arcs[i].vertexs[k].x, esperats[i][k].x) << i << " " << k;
                EXPECT_EQ(arcs[i].vertexs[k].y, esperats[i][k].y) << i << " " << k;
            }
        }
        EXPECT_EQ(cap.envolupant.MinX, 0);
        EXPECT_EQ(cap.envolupant.MinY, 1);
        EXPECT_EQ(cap.envolupant.MaxX, 101);
        EXPECT_EQ(cap.envolupant.MaxY, 101);
        EXPECT_EQ(tvtest::ValidaTopologia(desti, "").errors, "");
        EXPECT_EQ(NomsDBF(desti + "A.dbf"), (std::vector<std::string>{"diagonal", "lluny"}));
        EXPECT_EQ(Caixes(), std::vector<std::string>{});
    }
    // Nothing selected: -1, nothing written, nothing left.
    EXPECT_EQ(seleccioprova::DesaSeleccio(Cami("cap.arc"), rel, seleccioprova::SeleccioValors(0, {"cap"}, "nom")), -1);
    EXPECT_NE(AccesFitxer(Cami("cap.arc").c_str(), 0), 0);
    EXPECT_EQ(TemporalsDriver("SDETop"), carpetes);
    // A destination of another kind is refused, naming it, and the imported layer still goes.
    EXPECT_EQ(seleccioprova::DesaSeleccio(Cami("x.pnt"), rel, seleccioprova::SeleccioValors(0, {"lluny"}, "nom")), 1);
    const std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_NE(caixes[0].find("x.pnt"), std::string::npos) << caixes[0];
    EXPECT_EQ(TemporalsDriver("SDETop"), carpetes);
}

namespace {

// An IDRISI vector file of polygon rings with its documentation file (plane coordinates in metres).
void EscriuVecDriver(const std::string &vec, const std::string &contingut)
{
    tvtest::WriteFile(vec, contingut);
    DOC_VECTOR doc{};
    snprintf(doc.titol, sizeof doc.titol, "%s", "zones");
    snprintf(doc.TipusId, sizeof doc.TipusId, "%s", "integer");
    doc.CodiTipusId = 2;
    doc.TipusFitxer = FITXER_DOC_ASCII;
    snprintf(doc.TipusObjecte, sizeof doc.TipusObjecte, "%s", "polygon");
    snprintf(doc.SistemaReferencia, sizeof doc.SistemaReferencia, "%s", "plane");
    snprintf(doc.UnitatsReferencia, sizeof doc.UnitatsReferencia, "%s", "m");
    doc.UnitatDistancia = 1;
    doc.MinX = 0;
    doc.MaxX = 30;
    doc.MinY = 0;
    doc.MaxY = 30;
    snprintf(doc.ErrorPosicio, sizeof doc.ErrorPosicio, "%s", "unknown");
    snprintf(doc.resolucio, sizeof doc.resolucio, "%s", "unknown");
    const int r = EscriuDocVector(&doc, tvtest::W(vec).c_str(), ".vec");
    free(doc.comentaris);
    ASSERT_EQ(r, 0);
}

// A square with a hole (its ring inside the square's) and a triangle apart.
const char kVecDriver[] = "1 5\n2 2\n12 2\n12 12\n2 12\n2 2\n"
                          "2 5\n5 5\n5 9\n9 9\n9 5\n5 5\n"
                          "3 4\n20 20\n25.5 20\n25.5 26\n20 20\n"
                          "0 0\n";

} // namespace

// Each line of the file is a ring: the hole keeps its points out, as PostGIS's area of the same rings does.
TEST_F(ImportaSDE, LayersMeetingTheRingsOfAVectorFileAreThosePostgisIntersects)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    EscriuVecDriver(Cami("zones.vec"), kVecDriver);
    const std::string area = "ST_GeomFromText('MULTIPOLYGON(((2 2, 12 2, 12 12, 2 12, 2 2), (5 5, 5 9, 9 9, 9 5, 5 5)),"
                             " ((20 20, 25.5 20, 25.5 26, 20 20)))')";
    ASSERT_EQ(Importa("punts", "dins_vec", nullptr, "zones.vec"), 0) << ::testing::PrintToString(Caixes());
    std::vector<PuntDriver> postgis = PuntsPostGIS(area);
    ASSERT_GT(postgis.size(), 100u);
    EXPECT_EQ(LlegeixPuntsDriver(Cami("dins_vec.pnt")), postgis);
    // The roads that cross the area.
    ASSERT_EQ(Importa("vies", "vies_vec", nullptr, "zones.vec"), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(NomsDBF(Cami("vies_vecA.dbf")), NomsPostGIS("vies", area));
}

// A polygon that ArcSDE refuses as not simple (-154, -155) becomes the rectangle of all the file's vertices;
// another refusal fails the import.
TEST_F(ImportaSDE, ARefusedVectorPolygonBecomesTheRectangleOfItsVertices)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    EscriuVecDriver(Cami("zones.vec"), kVecDriver);
    for (const char *codi : {"-154", "-155"}) {
        SCOPED_TRACE(codi);
        {
            ErrorsSDE errors(std::string("SE_shape_generate_polygon=") + codi);
            ASSERT_EQ(Importa("punts", "rectangle", nullptr, "zones.vec"), 0) << ::testing::PrintToString(Caixes());
        }
        EXPECT_EQ(LlegeixPuntsDriver(Cami("rectangle.pnt")), PuntsPostGIS("ST_MakeEnvelope(2, 2, 25.5, 26)"));
    }
    {
        ErrorsSDE errors("SE_shape_generate_polygon=-51");
        EXPECT_EQ(Importa("punts", "refusat", nullptr, "zones.vec"), 1);
    }
    std::vector<std::string> caixes = Caixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_EQ(caixes.back(), "ERROR (-51): \"Underlying DBMS error\"");
    EXPECT_NE(AccesFitxer(Cami("refusat.pnt").c_str(), 0), 0);
}

// A raster's data cells, vectorised beside it, filter as the union of those cells does in PostGIS; the
// temporary "MRC" layer is gone after the call.
TEST_F(ImportaSDE, LayersMeetingTheCellsOfARasterAreThosePostgisIntersects)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    // 6 x 5 byte cells of 2 m from (1, 1), rows from the top; 0 is NODATA.
    const int columnes = 6, files = 5;
    const unsigned char celes[files][columnes] = {{0, 0, 3, 3, 0, 0}, {0, 1, 1, 3, 0, 0}, {0, 1, 1, 0, 0, 7},
                                                  {0, 0, 0, 0, 7, 7}, {5, 0, 0, 0, 0, 0}};
    const std::string raster = Cami("rasters/celes.img");
    tvtest::WriteFile(raster, std::string((const char *)&celes[0][0], sizeof celes));
    METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, tvtest::W(raster).c_str(), columnes, files,
                                             1, 1, nullptr);
    ASSERT_NE(md, nullptr) << ::testing::PrintToString(Caixes());
    DESCRIPCIO_BANDA &b = DonaBandesCapa(md)->banda[0];
    b.HiHaNoData = 1;
    b.NoData = 0;
    free(b.TextNoData);
    b.TextNoData = strdup("0");
    b.estadistics.Minim = 1;
    b.estadistics.Maxim = 7;
    b.DescEspacial.env = {1, 13, 1, 11};
    b.AmpladaCella = b.AlcadaCella = 2;
    ActualitzaMetadadesGlobalsDeBandes(md);
    ActualitzaExtensioGlobal(md);
    ASSERT_EQ(EscriuMetadades(tvtest::W(raster).c_str(), md, 0), 0) << ::testing::PrintToString(Caixes());
    AlliberaMetadades(md);
    std::string quadres;
    for (int j = 0; j < files; j++)
        for (int i = 0; i < columnes; i++)
            if (celes[j][i])
                quadres += FormataText("%sST_MakeEnvelope(%d, %d, %d, %d)", quadres.empty() ? "" : ", ", 1 + 2 * i,
                                       11 - 2 * (j + 1), 1 + 2 * (i + 1), 11 - 2 * j);
    const std::string area = "ST_Union(ARRAY[" + quadres + "])";
    ASSERT_EQ(Importa("punts", "dins_raster", nullptr, "rasters/celes.img"), 0) << ::testing::PrintToString(Caixes());
    std::vector<PuntDriver> postgis = PuntsPostGIS(area);
    ASSERT_FALSE(postgis.empty());
    EXPECT_EQ(LlegeixPuntsDriver(Cami("dins_raster.pnt")), postgis);
    EXPECT_EQ(tvtest::CommandOutputLines("ls " + tvtest::QuoteForCommand(Cami("rasters"))),
              (std::vector<std::string>{"celes.img", "celesI.rel"}));
}

// A killed import leaves its temporary REL and connection file: the next import removes them, and leaves
// those of a run that still goes on.
TEST_F(ImportaSDE, ADeadRunsTemporaryFilesGoAndALiveRunsStay)
{
    ASSERT_TRUE(Prepara(kCapesDriver));
    char temporal[MAX_PATH];
    DonaDirectoriTemporal(temporal);
    const std::string carpeta_tmp = compat::LinuxPath(temporal);
    // A process that has ended, and one that runs until the test ends it.
#ifdef _WIN32
    std::string acaba = "cmd /c exit 0", dura = "cmd /c ping -n 3600 127.0.0.1";
#else
    std::string acaba = "/bin/sh -c \"exit 0\"", dura = "/bin/sleep 3600"; // ended below, whatever the machine's load
#endif
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION mort{}, viu{};
    ASSERT_TRUE(CreateProcessA(nullptr, acaba.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &mort));
    ASSERT_EQ(WaitForSingleObject(mort.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(mort.hThread);
    CloseHandle(mort.hProcess);
    ASSERT_TRUE(CreateProcessA(nullptr, dura.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &viu));
    const std::string de_mort = FormataText("SdeRelTmp%lx-mort", (unsigned long)mort.dwProcessId);
    const std::string de_viu = FormataText("SdeRelTmp%lx-viu", (unsigned long)viu.dwProcessId);
    for (const std::string &n : {de_mort, de_viu})
        for (const char *ext : {".rel", ".sds"}) tvtest::WriteFile(carpeta_tmp + "/" + n + ext, "[x]\n");
    EXPECT_EQ(Importa("vies", ""), 0) << ::testing::PrintToString(Caixes());
    std::vector<std::string> resten = TemporalsDriver("SdeRelTmp");
    TerminateProcess(viu.hProcess, 0);
    WaitForSingleObject(viu.hProcess, INFINITE);
    CloseHandle(viu.hThread);
    CloseHandle(viu.hProcess);
    EXPECT_EQ(resten, (std::vector<std::string>{de_viu + ".rel", de_viu + ".sds"}));
    for (const char *ext : {".rel", ".sds"}) remove((carpeta_tmp + "/" + de_viu + ext).c_str());
    EXPECT_EQ(EsborraFitxersSortidaSDE(&capa), 0);
}
