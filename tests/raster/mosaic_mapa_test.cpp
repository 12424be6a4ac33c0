// Mosaics of map documents: the layers of several maps joined into one map, renumbered by kind, each layer
// file once, maps outside a requested envelope left out, and the whole packed as the output package with
// nothing left in the working folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <filesystem>
#include <string>
#include <vector>

#include "general/ini.h"
#include "qxz/empaqueta.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"
#include "raster/mosaic2.h"
#include "img_util.h"

namespace mosaic_mapa_prova {
namespace {

namespace fs = std::filesystem;

// Fixture in which each test works in a new folder of its own. Tests either call Uneix, which
// joins maps into one map file, or fill p themselves and call FesMosaicDesDeMapa, which goes on to
// produce the package.
class MosaicMapa : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("mosaic_mapa");
        InicialitzaParametresMosaic(&p);
        // Set after the initialiser so that it is not overwritten. The union of the inputs is the
        // default here; only the envelope test switches to a requested one.
        p.mode_ambit = AMBIT_MOSAIC_UNIO;
    }
    void TearDown() override
    {
        // The cached profile files of the folder are forgotten before the folder they came from is
        // deleted.
        OblidaFitxersINIDinsCarpeta(tvtest::W(dir).c_str());
        fs::remove_all(dir);
    }
    std::string P(const std::string &nom) const { return tvtest::W(dir + "/" + nom); }
    void Escriu(const std::string &nom, const std::string &text) { tvtest::WriteFile(dir + "/" + nom, text); }
    std::string Clau(const std::string &mapa, const char *seccio, const char *clau)
    {
        char b[2048];
        LlegeixCadenaINI(seccio, clau, "<none>", b, sizeof b, P(mapa).c_str());
        return b;
    }
    // Joins the maps, named relative to the test folder, into sortida and returns the code of
    // LlegeixCapesMapa. Everything it sets in p is set again on each call, so one test can join
    // twice.
    int Uneix(const std::vector<std::string> &mapes, const std::string &sortida)
    {
        noms.clear();
        for (const std::string &m : mapes) noms.push_back(P(m));
        punters.clear();
        // Pointers are taken only once noms is complete: a push_back that reallocates the vector
        // could leave earlier ones dangling.
        for (std::string &n : noms) punters.push_back(n.data());
        p.noms_entrades = punters.data();
        p.n_entrades = (uint32_t)punters.size();
        nom_sortida = P(sortida);
        p.nom_sortida = nom_sortida.data();
        // Inverted limits, each minimum above its maximum, stand for an envelope that covers
        // nothing yet. Without this reset a second call would start from the first call's result.
        p.env_sortida = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
        int r = LlegeixCapesMapa(&p);
        // Null section, key and value are the form that flushes a file's cached contents in the
        // Windows profile API. The join's result is already held in r, so this call can't change
        // what is returned.
        EscriuCadenaINI(nullptr, nullptr, nullptr, nom_sortida.c_str());
        return r;
    }

    std::string dir;
    // Holds bare pointers into noms, punters and nom_sortida, or into a test's local strings,
    // which must therefore outlive the call that uses them.
    PARAMETRES_MOSAIC p;
    std::vector<std::string> noms;
    std::vector<char *> punters;
    std::string nom_sortida;
};

// The order line puts the vector before the rasters and has stray spaces around names, so a
// correct result needs both sorting by kind and trimming. LLEGENDA is listed there too, though it
// is not a layer.
const char kMapaV2[] = "[VERSIO]\nVers=2\nSubVers=0\n[VISTA]\nordre=VECTOR_1, RASTER_1,RASTER_RGB_1 ,LLEGENDA\n"
                       "[VISTA_GENERAL]\nMinX=0\nMaxX=10\nMinY=0\nMaxY=10\n[RASTER_1]\nFitxer=dades\\r1.img\n"
                       "[RASTER_RGB_1]\nFitxerR=dades\\r.img\nFitxerG=dades\\g.img\nFitxerB=dades\\b.img\n"
                       "[VECTOR_1]\nFitxer=dades\\v1.pol\nColor=255\n[LLEGENDA]\nTitol=Llegenda\n";

// Description that accompanies v.vec in the packaging tests: ASCII points with integer
// identifiers, whose zero limits fit the coordinates written there.
const char kDvc[] = "file title  : v\r\nid type     : integer\r\nfile type   : ascii\r\nobject type : point\r\n"
                    "ref. system : plane\r\nref. units  : m\r\nunit dist.  : 1\r\nmin. X      : 0\r\n"
                    "max. X      : 0\r\nmin. Y      : 0\r\nmax. Y      : 0\r\npos'n error : unknown\r\n"
                    "resolution  : unknown\r\n";

// Map and output lie in different folders, so relative file names copied unchanged would no longer
// lead to the layers.
TEST_F(MosaicMapa, OneMapRenumberedByKind)
{
    Escriu("in/a.qxm", kMapaV2);
    fs::create_directories(dir + "/out");
    ASSERT_EQ(Uneix({"in/a.qxm"}, "out/m.qxm"), 0) << imgtest::Caixa();
    // LLEGENDA leaves the order, yet its section is still copied, as the Titol check below shows.
    EXPECT_EQ(Clau("out/m.qxm", "VISTA", "ordre"), "RASTER_1,RASTER_RGB_1,VECTOR_1");
    // File keys hold from the new map's folder: they name the same files.
    for (auto [seccio, clau, fitxer] :
         {std::tuple{"RASTER_1", "Fitxer", "r1.img"}, std::tuple{"RASTER_RGB_1", "FitxerR", "r.img"},
          std::tuple{"RASTER_RGB_1", "FitxerB", "b.img"}, std::tuple{"VECTOR_1", "Fitxer", "v1.pol"}}) {
        std::string v = Clau("out/m.qxm", seccio, clau);
        std::replace(v.begin(), v.end(), '\\', '/');
        // The value is resolved from the output's folder. The weakly canonical form removes any
        // ".." and accepts that the layer files were never created.
        fs::path resolt = fs::weakly_canonical(fs::path(dir + "/out") / v);
        EXPECT_EQ(resolt, fs::weakly_canonical(fs::path(dir + "/in/dades") / fitxer)) << seccio << " " << clau << " " << v;
    }
    EXPECT_EQ(Clau("out/m.qxm", "VECTOR_1", "Color"), "255");
    EXPECT_EQ(Clau("out/m.qxm", "LLEGENDA", "Titol"), "Llegenda");
    EXPECT_EQ(std::stod(Clau("out/m.qxm", "VISTA_GENERAL", "MaxX")), 10.0);
}

TEST_F(MosaicMapa, SharedFilesOnceAndVersionOneMaps)
{
    Escriu("a.qxm", kMapaV2);
    // Version 1: RASTER_1, RASTER_RGB_1 and the vector sections while they have a file; its raster is the
    // first map's, written another way.
    Escriu("b.qxm", "[RASTER_1]\nFitxer=DADES\\R1.IMG\n[RASTER_RGB_1]\nFitxerR=x\\r.img\n[VECTOR_1]\nFitxer=w1.arc\n"
                    "[VECTOR_2]\nFitxer=w2.pnt\n[VECTOR_4]\nFitxer=w4.pnt\n");
    ASSERT_EQ(Uneix({"a.qxm", "b.qxm"}, "m.qxm"), 0) << imgtest::Caixa();
    // The second map's RASTER_1 differs from dades\r1.img only in case, so it adds nothing. Its
    // x\r.img is another file and becomes RASTER_RGB_2. The vectors w1 and w2 follow v1 as 2 and
    // 3, while w4 is not reached because VECTOR_3 is missing.
    EXPECT_EQ(Clau("m.qxm", "VISTA", "ordre"), "RASTER_1,RASTER_RGB_1,RASTER_RGB_2,VECTOR_1,VECTOR_2,VECTOR_3");
    EXPECT_EQ(Clau("m.qxm", "RASTER_RGB_2", "FitxerR"), "x\\r.img");
    EXPECT_EQ(Clau("m.qxm", "VECTOR_2", "Fitxer"), "w1.arc");
    EXPECT_EQ(Clau("m.qxm", "VECTOR_3", "Fitxer"), "w2.pnt");
    EXPECT_EQ(Clau("m.qxm", "RASTER_2", "Fitxer"), "<none>");
}

// VECTOR_2 has a section but no Fitxer, which ends the walk: VECTOR_3 is left out although it is
// listed and names a file.
TEST_F(MosaicMapa, WalkEndsAtALayerWithoutFile)
{
    Escriu("a.qxm", "[VERSIO]\nVers=2\n[VISTA]\nordre=VECTOR_1,VECTOR_2,VECTOR_3\n[VECTOR_1]\nFitxer=u.pnt\n"
                    "[VECTOR_2]\nColor=1\n[VECTOR_3]\nFitxer=t.pnt\n");
    ASSERT_EQ(Uneix({"a.qxm"}, "m.qxm"), 0) << imgtest::Caixa();
    EXPECT_EQ(Clau("m.qxm", "VISTA", "ordre"), "VECTOR_1");
}

TEST_F(MosaicMapa, MapsOutsideTheRequestedEnvelope)
{
    auto mapa = [&](const std::string &nom, const char *ambit, const char *fitxer) {
        Escriu(nom, std::string("[VERSIO]\nVers=2\n[VISTA]\nordre=VECTOR_1\n") + ambit + "[VECTOR_1]\nFitxer=" + fitxer + "\n");
    };
    mapa("dins.qxm", "[VISTA_GENERAL]\nMinX=0\nMaxX=10\nMinY=0\nMaxY=10\n", "dins.pnt");
    mapa("toca.qxm", "[VISTA_GENERAL]\nMinX=10\nMaxX=20\nMinY=0\nMaxY=10\n", "toca.pnt");
    mapa("quasi.qxm", "[VISTA_GENERAL]\nMinX=9.999995\nMaxX=20\nMinY=0\nMaxY=10\n", "quasi.pnt");
    mapa("lluny.qxm", "[VISTA_GENERAL]\nMinX=0\nMaxX=10\nMinY=50\nMaxY=60\n", "lluny.pnt");
    mapa("sense.qxm", "", "sense.pnt");
    const std::vector<std::string> totes = {"dins.qxm", "toca.qxm", "quasi.qxm", "lluny.qxm", "sense.qxm"};
    p.mode_ambit = AMBIT_MOSAIC_DEMANAT;
    p.env_demanat = {5, 10, 5, 10};
    ASSERT_EQ(Uneix(totes, "m.qxm"), 0) << imgtest::Caixa();
    // Against X 5 to 10, toca shares only the edge at 10 and quasi overlaps by just 0.000005, so
    // both are left out; lluny misses in Y. The map without an envelope can't be ruled out and is
    // kept, after dins.
    EXPECT_EQ(Clau("m.qxm", "VISTA", "ordre"), "VECTOR_1,VECTOR_2");
    EXPECT_EQ(Clau("m.qxm", "VECTOR_2", "Fitxer"), "sense.pnt");
    // The result takes the requested minimum of 5, not the 0 of dins.
    EXPECT_EQ(std::stod(Clau("m.qxm", "VISTA_GENERAL", "MinX")), 5.0);
    p.mode_ambit = AMBIT_MOSAIC_UNIO;
    ASSERT_EQ(Uneix(totes, "m2.qxm"), 0) << imgtest::Caixa();
    EXPECT_EQ(Clau("m2.qxm", "VISTA", "ordre"), "VECTOR_1,VECTOR_2,VECTOR_3,VECTOR_4,VECTOR_5");
    EXPECT_EQ(std::stod(Clau("m2.qxm", "VISTA_GENERAL", "MaxY")), 60.0);
}

// AfegeixFitxerCapaMapa returns 0 when it adds the file, 1 when the list already has it and 2 when
// the key gives no file.
TEST_F(MosaicMapa, LayerFileList)
{
    Escriu("sub/a.qxm", "[R]\nFitxer=..\\dades\\x.img\n[S]\nFitxer=  \n[T]\nFitxer=" + P("DADES/X.IMG") + "\n");
    char **llista = (char **)calloc(1, sizeof(char *));
    // The index starts at 99 so that the later 0 proves it was written.
    uint32_t n = 0, capacitat = 1, index = 99;
    std::string mapa = P("sub/a.qxm");
    EXPECT_EQ(AfegeixFitxerCapaMapa("R", "Fitxer", mapa.c_str(), &llista, &index, &n, &capacitat, 1), 0);
    EXPECT_EQ(index, 0u);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(std::string(llista[0]), P("dades/x.img"));
    // An absolute path in capitals matches the entry resolved from "..\dades\x.img", so the index
    // points at that entry and the count stays at 1.
    EXPECT_EQ(AfegeixFitxerCapaMapa("T", "Fitxer", mapa.c_str(), &llista, &index, &n, &capacitat, 1), 1);
    EXPECT_EQ(index, 0u);
    // A value of blanks only counts as no file, just like the missing section U below.
    EXPECT_EQ(AfegeixFitxerCapaMapa("S", "Fitxer", mapa.c_str(), &llista, &index, &n, &capacitat, 1), 2);
    EXPECT_EQ(AfegeixFitxerCapaMapa("U", "Fitxer", mapa.c_str(), &llista, &index, &n, &capacitat, 1), 2);
    EXPECT_EQ(n, 1u);
    for (uint32_t i = 0; i < n; i++) free(llista[i]);
    free(llista);
}

TEST_F(MosaicMapa, PackagedMosaic)
{
    Escriu("in/a.qxm", "[VERSIO]\nVers=2\n[VISTA]\nordre=VECTOR_1\n[VECTOR_1]\nFitxer=v.vec\n");
    Escriu("in/v.vec", "1 1\r\n0 0\r\n0 0\r\n");
    Escriu("in/v.dvc", kDvc);
    Escriu("in/b.txt", "not a map");
    fs::create_directories(dir + "/treball");
    std::string a = P("in/a.qxm"), b = P("in/b.txt");
    char *entrades[] = {a.data(), b.data()};
    p.noms_entrades = entrades;
    p.n_entrades = 2;
    std::string sortida = P("out.qxz");
    p.nom_sortida = sortida.data();
    // The text file is reported in a message and skipped; the run still succeeds with the
    // remaining map.
    ASSERT_EQ(FesMosaicDesDeMapa(&p, P("treball").c_str()), 0) << imgtest::Caixa();
    EXPECT_EQ(imgtest::Caixes(), std::vector<std::string>{"Wrong file extension 'txt'."});
    EXPECT_TRUE(fs::is_empty(dir + "/treball"));
    // What the package holds: a map whose one layer is the vector file, packed with it.
    fs::create_directories(dir + "/x");
    DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(P("x").c_str(), sortida.c_str(), 3, 0, nullptr, nullptr, nullptr,
                                              nullptr, 0, nullptr);
    ASSERT_NE(d, nullptr) << imgtest::Caixa();
    std::string mapa;
    bool vec = false;
    for (uint32_t i = 0; i < d->n_entrades; i++) {
        std::string cami = d->entrades[i].cami_disc ? d->entrades[i].cami_disc : "";
        // The root entry is the map itself. Paths are copied into strings because the directory is
        // released before they are used.
        if (d->entrades[i].arrel) mapa = cami;
        // The length test keeps the subtraction from wrapping round on a short path.
        if (cami.size() > 5 && cami.substr(cami.size() - 5) == "v.vec") vec = true;
    }
    AlliberaDirectoriQXZ(d);
    ASSERT_FALSE(mapa.empty());
    EXPECT_TRUE(vec);
    char ordre[256];
    LlegeixCadenaINI("VISTA", "ordre", "", ordre, sizeof ordre, mapa.c_str());
    EXPECT_STREQ(ordre, "VECTOR_1");
}

TEST_F(MosaicMapa, PackageWithoutAMap)
{
    Escriu("in/v.vec", "1 1\r\n0 0\r\n0 0\r\n");
    Escriu("in/v.dvc", kDvc);
    fs::create_directories(dir + "/treball");
    // A package made from the vector file alone: its root is not a map.
    std::string paquet = P("p.qxz");
    ASSERT_EQ(EmpaquetaConjuntDades(paquet.c_str(), P("in/v.vec").c_str(), nullptr, NOM_PAQUET_CARPETA_COMUNA, nullptr, 0,
                                    6, "", EMPAQUETA_CONJUNT, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              0)
        << imgtest::Caixa();
    char *entrades[] = {paquet.data()};
    p.noms_entrades = entrades;
    p.n_entrades = 1;
    std::string sortida = P("out.qxz");
    p.nom_sortida = sortida.data();
    // Here the lack of a map is a failure, unlike the skipped text file above: no package is
    // written, and the working folder still ends up empty.
    EXPECT_EQ(FesMosaicDesDeMapa(&p, P("treball").c_str()), 1);
    EXPECT_EQ(imgtest::Caixa(), "I cannot find any QXM map inside the QXZ file. (" + paquet + ") Case not foreseen. ");
    EXPECT_FALSE(fs::exists(dir + "/out.qxz"));
    EXPECT_TRUE(fs::is_empty(dir + "/treball"));
}

}  // namespace
}  // namespace mosaic_mapa_prova
