// Typical queries: the file that serves a layer at a resolution, with time and parameter values, through
// another CRS of the layer, and the layer files and file lists of the configuration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cataleg_res.h"
#include "cgi/qxs_qxn.h"
#include "general/fitxer.h"
#include "testenv.h"

namespace {

// Writes a small configuration and its layer files, then asks which file serves a layer at a pixel
// size. The configuration names the layer file by layer and CRS, and the layer file names a list
// per resolution. Most of the tests replace or add files and call the lookup functions directly or
// through the Fitxer helper. Because the profile cache keeps a file as it was first read, a
// configuration must be written before its first use or take a new name.
class ConsultaTipica : public tvtest::CatalegRes {
  protected:
    void SetUp() override
    {
        tvtest::CatalegRes::SetUp();
        // The counter gives each test another folder. With a repeated path, the profile cache
        // could answer with the config.ini of an earlier test.
        carpeta = tvtest::NewFolder("consulta_" + std::to_string(comptador++));
        Escriu("orto.rel", "[VERSIO]\nVers=5\n[GetMap]\nFitxer_10=f10.lst\nFitxer_20=f20.lst\nFitxer_40=f40.lst\n");
        Escriu("config.ini", "[ortofoto:EPSG:25831]\nFitxer=orto.rel\n[ConsultaTipica]\nparcel:EPSG:25831=parc.lst\n");
        config = tvtest::W(carpeta + "/config.ini");
    }
    void Escriu(const std::string &nom, const std::string &text) { tvtest::WriteFile(carpeta + "/" + nom, text); }
    // The lookup's result, the resolution chosen and the name of the file (without its folder).
    struct Resultat {
        int r;
        double res;
        std::string nom;
    };
    // Wraps the lookup for the tests that need just the code, the resolution and the bare file
    // name. With RESOLUCIO_ALTRE_CRS the answer is a CRS, which comes in alt and not in sortida.
    // In the other cases the path must begin with the test's folder, so an empty output counts as
    // a failure.
    Resultat Fitxer(const char *crs, double rx, double ry, const char *temps = nullptr, const char *capa = "ortofoto")
    {
        char sortida[MAX_PATH] = "", alt[80] = "";
        // No layer has a resolution of -1, so the value would show up in a comparison if the
        // lookup left it unset.
        double triada = -1;
        const int r = DonaFitxerResolucio(config.c_str(), capa, nullptr, temps, crs, nullptr, "GetMap", "Fitxer_", rx, ry,
                                          &triada, nullptr, nullptr, alt, sortida, 1);
        std::string s = r == RESOLUCIO_ALTRE_CRS ? alt : sortida;
        if (r != RESOLUCIO_ALTRE_CRS) {
            EXPECT_EQ(s.rfind(tvtest::W(carpeta), 0), 0u) << s;
            s = s.substr(s.find_last_of("\\/") + 1);
        }
        return {r, triada, s};
    }
    std::string carpeta, config;
    static int comptador;
};
int ConsultaTipica::comptador = 0;

TEST_F(ConsultaTipica, ExactAndNearestResolutions)
{
    // The levels are 10, 20 and 40. A size between two of them takes the finer one, so 15 gives
    // 10, but 19.95 is close enough to take 20, still reported as nearest and not exact. Sizes
    // outside the range take the end level: 5 gives 10 and 50 gives 40. A pixel of 20 by 30
    // matches no level exactly and gets 10.
    const struct {
        double rx, ry;
        int r;
        double res;
        const char *nom;
    } casos[] = {{20, 20, RESOLUCIO_EXACTA, 20, "f20.lst"},  {15, 15, RESOLUCIO_PROPERA, 10, "f10.lst"},
                 {19.95, 19.95, RESOLUCIO_PROPERA, 20, "f20.lst"}, {5, 5, RESOLUCIO_PROPERA, 10, "f10.lst"},
                 {50, 50, RESOLUCIO_PROPERA, 40, "f40.lst"},  {20, 30, RESOLUCIO_PROPERA, 10, "f10.lst"}};
    for (const auto &c : casos) {
        const Resultat r = Fitxer("EPSG:25831", c.rx, c.ry);
        EXPECT_EQ(r.r, c.r) << c.rx;
        EXPECT_EQ(r.res, c.res) << c.rx;
        EXPECT_EQ(r.nom, c.nom) << c.rx;
    }
    double mn = 0, mx = 0;
    char fmin[MAX_PATH], fmax[MAX_PATH];
    const std::string orto = tvtest::W(carpeta + "/orto.rel");
    // Besides the two resolutions it gives the files that serve them; here fmax must be the list
    // of level 40.
    ASSERT_EQ(DonaResolucionsExtremes("GetMap", "Fitxer_", fmin, fmax, orto.c_str(), &mn, &mx), 0);
    EXPECT_EQ(mn, 10);
    EXPECT_EQ(mx, 40);
    EXPECT_NE(std::string(fmax).find("f40.lst"), std::string::npos);
    uint32_t n = 0;
    double *llista = DonaLlistaResolucions("GetMap", "Fitxer_", orto.c_str(), &n);
    ASSERT_NE(llista, nullptr);
    ASSERT_EQ(n, 3u);
    // The sum 10 + 20 + 40 checks the three values without relying on their order.
    EXPECT_EQ(llista[0] + llista[1] + llista[2], 70);
    free(llista);
    // Zero and negative resolutions are not levels, so nothing is left and the result is 1. The
    // file names may be null when only the numbers are wanted.
    Escriu("zero.rel", "[GetMap]\nFitxer_0=a\nFitxer_-5=b\n");
    EXPECT_EQ(DonaResolucionsExtremes("GetMap", "Fitxer_", nullptr, nullptr, tvtest::W(carpeta + "/zero.rel").c_str(),
                                      &mn, &mx),
              1);
}

TEST_F(ConsultaTipica, TimeLayer)
{
    // The key holds the literal %TIME%, and the value is completed from the time asked for. With
    // none given, the default 2010 is used: %TIME% becomes 2010 and %TIME_desc% the desc of
    // [Param:TIME:2010], which makes img\2010\t_Year2010.lst.
    Escriu("temps.rel", "[GetMap]\nParamNames=TIME\nParamDefaults=2010\n%TIME%:Fitxer_10=img\\%TIME%\\t_%TIME_desc%.lst\n"
                        "[Param:TIME:2010]\ndesc=Year2010\n[Param:TIME:2011]\ndesc=Year2011\n");
    // Replacing the file that SetUp wrote works only because nothing has read it yet.
    Escriu("config.ini", "[riu:EPSG:25831]\nFitxer=temps.rel\n");
    const Resultat r = Fitxer("EPSG:25831", 10, 10, nullptr, "riu");
    EXPECT_EQ(r.r, RESOLUCIO_EXACTA);
    EXPECT_EQ(r.nom, "t_Year2010.lst");
    char sortida[MAX_PATH];
    // Called directly and not through the helper, which drops the folder: the folder img\2011 must
    // follow the requested time as well.
    ASSERT_EQ(DonaFitxerResolucio(config.c_str(), "riu", nullptr, "2011", "EPSG:25831", nullptr, "GetMap", "Fitxer_", 10,
                                  10, nullptr, nullptr, nullptr, nullptr, sortida, 1),
              RESOLUCIO_EXACTA);
    EXPECT_NE(std::string(sortida).find("img\\2011\\t_Year2011.lst"), std::string::npos) << sortida;
    // A time the layer does not declare serves nothing.
    EXPECT_EQ(DonaFitxerResolucio(config.c_str(), "riu", nullptr, "..\\..\\x", "EPSG:25831", nullptr, "GetMap",
                                  "Fitxer_", 10, 10, nullptr, nullptr, nullptr, nullptr, sortida, 1),
              RESOLUCIO_CAP);
}

TEST_F(ConsultaTipica, RequestValuesNeverNameAnotherFolder)
{
    Escriu("bandes.rel", "[GetMap]\nParamNames=BAND\nParamDefaults=1\n%BAND%:Fitxer_10=b%BAND%.lst\n");
    Escriu("config.ini", "[banda:EPSG:25831]\nFitxer=bandes.rel\n");
    // Gives the result code, a blank and the file name without its folder, so one comparison
    // checks both. When the output holds no separator, find_last_of gives npos, and adding 1 wraps
    // to 0, which keeps the whole text.
    auto amb = [&](const char *valor) {
        // The request name DIM_BAND must reach the parameter declared as BAND.
        PARELL_TEXTOS v{const_cast<char *>("DIM_BAND"), const_cast<char *>(valor)};
        char sortida[MAX_PATH] = "";
        const int r = DonaFitxerResolucioParametres(config.c_str(), "banda", nullptr, &v, 1, "EPSG:25831", nullptr,
                                                    "GetMap", "Fitxer_", 10, 10, nullptr, nullptr, nullptr, nullptr,
                                                    sortida, 1);
        return std::to_string(r) + " " + std::string(sortida).substr(std::string(sortida).find_last_of("\\/") + 1);
    };
    // bandes.rel has no [Param:BAND:...] sections and the value 2 is still served. With no list of
    // declared values to check against, the form of the value itself has to be checked, as the
    // next cases do.
    EXPECT_EQ(amb("2"), "0 b2.lst");
    EXPECT_EQ(amb(""), "0 b1.lst"); // blank: the default
    // The values cover the parent folder alone, both kinds of separator and a drive letter; a
    // value with a separator is refused even without "..", as in "a/b".
    for (const char *dolent : {"..", "..\\..\\secret", "../../etc/passwd", "C:x", "a/b"})
        EXPECT_EQ(amb(dolent).substr(0, 1), "3") << dolent;
    // A value that makes the name too long for a path serves nothing, rather than a cut name.
    EXPECT_EQ(amb(std::string(300, 'x').c_str()).substr(0, 1), "3");
}

TEST_F(ConsultaTipica, AnotherCrsOfTheLayer)
{
    // buit.rel has no [GetMap], so the section for EPSG:25831 leads to a file with no level. The
    // search goes on to the layer's other section, whose bare 23031 comes back as "EPSG:23031".
    Escriu("buit.rel", "[GetFeatureInfo]\nX=1\n");
    Escriu("orto2.rel", "[GetMap]\nFitxer_10=g10.lst\n");
    Escriu("config.ini", "[ortofoto:EPSG:25831]\nFitxer=buit.rel\n[ortofoto:23031]\nFitxer=orto2.rel\n");
    const Resultat r = Fitxer("EPSG:25831", 10, 10);
    EXPECT_EQ(r.r, RESOLUCIO_ALTRE_CRS);
    EXPECT_EQ(r.nom, "EPSG:23031");
    char (*fitxers)[MAX_PATH] = nullptr;
    uint32_t n = 0;
    // The profile cache keeps each file it read: another configuration gets another name.
    Escriu("config2.ini", "[ortofoto:EPSG:25831]\nX=1\n[ortofoto:23031]\nFitxer=orto2.rel\n");
    const std::string config2 = tvtest::W(carpeta + "/config2.ini");
    // Here the section of the CRS asked for names no file at all, and the file of the other CRS is
    // given. The paths come in one allocated block, so a single free releases them.
    ASSERT_EQ(ResolConsultaTipica("ortofoto", "EPSG:25831", "GetMap", config2.c_str(), &fitxers, &n), 0);
    ASSERT_EQ(n, 1u);
    EXPECT_NE(std::string(fitxers[0]).find("orto2.rel"), std::string::npos);
    free(fitxers);
    // A REL configuration is its own layer file and never points to another CRS.
    char sortida[MAX_PATH], alt[80] = "";
    const std::string rel = tvtest::W(carpeta + "/buit.rel");
    EXPECT_EQ(DonaFitxerResolucio(rel.c_str(), "ortofoto", nullptr, nullptr, "EPSG:25831", nullptr, "GetMap", "Fitxer_",
                                  10, 10, nullptr, nullptr, nullptr, alt, sortida, 1),
              RESOLUCIO_CAP);
}

TEST_F(ConsultaTipica, LayerFilesAndSectionLists)
{
    char f[MAX_PATH];
    ASSERT_EQ(DonaFitxerCapaServei("ortofoto", "EPSG:25831", "GetMap", config.c_str(), f), 0);
    EXPECT_TRUE(ExisteixFitxer(f)) << f;
    // The section name has the bare code 25831 and must still be found for "EPSG:25831". The lists
    // in S, T and U are for the section reader below.
    Escriu("config2.ini", "[ortofoto:25831]\nFitxer=orto.rel\n[S]\nFitxer1=a\nFitxer2=b\nFitxer3=\n[T]\nFitxer=c\n[U]\nX=1\n");
    config = tvtest::W(carpeta + "/config2.ini"); // the profile cache keeps the first one as it read it
    ASSERT_EQ(DonaFitxerCapaServei("ortofoto", "EPSG:25831", "GetMap", config.c_str(), f), 0);
    EXPECT_TRUE(ExisteixFitxer(f)) << f;
    EXPECT_EQ(EsFitxerCapaVersio5("ortofoto", "EPSG:25831", nullptr, config.c_str()), 1);
    EXPECT_EQ(EsFitxerCapaVersio5("ortofoto", "EPSG:25831", "GetMap", config.c_str()), 0);
    const std::string rel = tvtest::W(carpeta + "/orto.rel");
    // When the configuration is itself a REL file, the layer and CRS are not looked up: "x" and
    // "y" exist nowhere and the same path comes back.
    ASSERT_EQ(DonaFitxerCapaServei("x", "y", "GetMap", rel.c_str(), f), 0);
    EXPECT_EQ(std::string(f), rel);
    char (*fitxers)[MAX_PATH] = nullptr;
    uint32_t n = 0;
    // Numbered keys are read in order and the empty Fitxer3 adds nothing, so S gives 2. T shows
    // that one key without a number is enough, and U, with no such key, gives the result 2.
    ASSERT_EQ(DonaFitxersSeccio("S", config.c_str(), &fitxers, &n), 0);
    EXPECT_EQ(n, 2u);
    free(fitxers);
    ASSERT_EQ(DonaFitxersSeccio("T", config.c_str(), &fitxers, &n), 0);
    EXPECT_EQ(n, 1u);
    free(fitxers);
    EXPECT_EQ(DonaFitxersSeccio("U", config.c_str(), &fitxers, &n), 2);
    config = tvtest::W(carpeta + "/config.ini");
    // For this operation the file is found under the key "parcel:EPSG:25831" of [ConsultaTipica],
    // not in a section of the layer.
    ASSERT_EQ(ResolConsultaTipica("parcel", "EPSG:25831", OperacioDonaConsultaTipica, config.c_str(), &fitxers, &n), 0);
    ASSERT_EQ(n, 1u);
    EXPECT_NE(std::string(fitxers[0]).find("parc.lst"), std::string::npos);
    free(fitxers);
}

TEST_F(ConsultaTipica, KeysOfTheServingSection)
{
    Escriu("claus.rel", "[GetMap]\ndefault=A\nTitol=general\nQXZ=paquet.qxz\n[GetMap:A]\nTitol=estil A\n"
                        "[GetFeatureInfo]\nParamNames=TIME\nParamDefaults=2010\n%TIME%:Fitxer1=a_%TIME%.dbf\n"
                        "%TIME%:Fitxer2=b.dbf\n%TIME%:Taula=t_%TIME_desc%.dbf\n[Param:TIME:2010]\ndesc=Any2010\n");
    Escriu("claus.ini", "[capa:EPSG:25831]\nFitxer=claus.rel\n");
    const std::string c = tvtest::W(carpeta + "/claus.ini");
    char v[MAX_PATH];
    // The result is the length of the text written: "per defecte" has 11 characters. The default
    // is given because the key does not exist.
    EXPECT_EQ(LlegeixClauCapaServei("capa", nullptr, nullptr, "EPSG:25831", "GetMap", "NoHiEs", "per defecte", v, sizeof v,
                                    c.c_str(), 0),
              11u);
    EXPECT_STREQ(v, "per defecte");
    // A default style without a comma leaves the key in [GetMap].
    LlegeixClauCapaServei("capa", nullptr, nullptr, "EPSG:25831", "GetMap", "Titol", "", v, sizeof v, c.c_str(), 0);
    EXPECT_STREQ(v, "general");
    // Naming the style reads the key from [GetMap:A], where the call before it, without a style,
    // got the one in [GetMap].
    LlegeixClauCapaServei("capa", "A", nullptr, "EPSG:25831", "GetMap", "Titol", "", v, sizeof v, c.c_str(), 0);
    EXPECT_STREQ(v, "estil A");
    // The last argument set to 1 turns the value into a full path in the folder of the layer file;
    // with 0, as above, the text comes as it is written.
    LlegeixClauCapaServei("capa", nullptr, nullptr, "EPSG:25831", "GetMap", "QXZ", "", v, sizeof v, c.c_str(), 1);
    EXPECT_NE(std::string(v).find("paquet.qxz"), std::string::npos);
    EXPECT_EQ(std::string(v).rfind(tvtest::W(carpeta), 0), 0u) << v;
    // The key is asked for as "Taula" though the file has "%TIME%:Taula". With no time given, 2010
    // applies and its description completes the name, t_Any2010.dbf.
    LlegeixClauCapaServei("capa", nullptr, nullptr, "EPSG:25831", "GetFeatureInfo", "Taula", "", v, sizeof v, c.c_str(), 1);
    EXPECT_NE(std::string(v).find("t_Any2010.dbf"), std::string::npos) << v;
    // Fitxer1 and Fitxer2 are counted by their common beginning. The time 2099 is not declared, so
    // the count is 0 and the default time does not step in.
    EXPECT_EQ(CompteClausCapaServei("capa", nullptr, nullptr, "EPSG:25831", "GetFeatureInfo", "Fitxer", c.c_str(), 0), 2u);
    EXPECT_EQ(CompteClausCapaServei("capa", nullptr, "2099", "EPSG:25831", "GetFeatureInfo", "Fitxer", c.c_str(), 0), 0u);
    // A value longer than the buffer is cut to it, never written past it.
    char petit[4];
    // Four bytes hold three characters and the terminator, so "general" becomes "gen".
    LlegeixClauCapaServei("capa", nullptr, nullptr, "EPSG:25831", "GetMap", "Titol", "", petit, sizeof petit, c.c_str(), 0);
    EXPECT_STREQ(petit, "gen");
}

TEST_F(ConsultaTipica, KeyValuesWithParameters)
{
    Escriu("par.rel", "[GetFeatureInfo]\nParamNames=BAND, ANY\nParamDefaults=1,2010\n"
                      "%BAND%:%ANY%:Taula=t_%BAND%_%ANY_desc%.dbf\n[Param:ANY:2011]\ndesc=Any2011\n");
    Escriu("par.ini", "[capa:EPSG:25831]\nFitxer=par.rel\n");
    const std::string c = tvtest::W(carpeta + "/par.ini");
    char v[MAX_PATH];
    // One name comes with the DIM_ prefix and the other without, and both must match. BAND gives 3
    // directly and ANY gives the desc of its value 2011, which makes t_3_Any2011.dbf.
    PARELL_TEXTOS valors[2] = {{const_cast<char *>("DIM_BAND"), const_cast<char *>("3")},
                               {const_cast<char *>("ANY"), const_cast<char *>("2011")}};
    LlegeixClauCapaServeiParametres("capa", nullptr, valors, 2, "EPSG:25831", "GetFeatureInfo", "Taula", "", v, sizeof v,
                                    c.c_str(), 1);
    EXPECT_NE(std::string(v).find("t_3_Any2011.dbf"), std::string::npos) << v;
    // A request value that names another folder gives the default instead.
    PARELL_TEXTOS dolent{const_cast<char *>("BAND"), const_cast<char *>("..\\x")};
    // ANY is not in the request, but it is the value of BAND that turns the answer into "cap": a
    // refused value does not fall back to the parameter's own default of 1.
    LlegeixClauCapaServeiParametres("capa", nullptr, &dolent, 1, "EPSG:25831", "GetFeatureInfo", "Taula", "cap", v,
                                    sizeof v, c.c_str(), 1);
    EXPECT_STREQ(v, "cap");
}

} // namespace
