// The map server's configuration: the version rule, the service description and the tile matrix sets,
// from configuration files written for each case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cgi/qxs_qxn.h"
#include "testenv.h"

namespace {

// Gives a test a folder and writes the configuration files it needs, each under a new name. The
// tests pass the Windows path of such a file to the readers and compare the records they fill.
// Those records own allocated memory: they are initialized first, read, and released with their
// own Allibera function.
class ConfiguracioServidor : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        carpeta = tvtest::NewFolder("config_servidor");
    }
    // A configuration file of its own name (the profile cache keeps each file it read).
    std::string Fitxer(const std::string &text)
    {
        const std::string nom = carpeta + "/c" + std::to_string(n++) + ".ini";
        tvtest::WriteFile(nom, text);
        return tvtest::W(nom);
    }
    std::string carpeta;
    int n = 0;
};

TEST_F(ConfiguracioServidor, VersionRule)
{
    // A missing section, a star, an empty value and 4 give 0, and 5 gives 1. The row with 12 shows
    // that the value is compared as a number: as text, "12" would come before "5".
    const struct {
        const char *text;
        int esperat;
    } casos[] = {{"[X]\n", 0}, {"[VERSIO]\nVers=*\n", 0}, {"[VERSIO]\nVers=4\n", 0}, {"[VERSIO]\nVers=\n", 0},
                 {"[VERSIO]\nVers=5\n", 1}, {"[VERSIO]\nVers=12\n", 1}};
    for (const auto &c : casos) EXPECT_EQ(ComprovaVersioConfigServei(Fitxer(c.text).c_str()), c.esperat) << c.text;
}

TEST_F(ConfiguracioServidor, ServiceDescription)
{
    // Keyword types go by position, counting the blank parts: "rius" takes theme, the blank second
    // part is dropped along with x, "costa" takes place once its blanks and tab are trimmed, and
    // "mar" finds no fourth type. Three keywords are left of four parts.
    const std::string f = Fitxer("[Service]\nTitle=Mapes\nAbstract=" + std::string(700, 'a') +
                                 "\nKeywords=rius, ,  costa\t,mar\nKW_TypeCode=theme,x,place\n"
                                 "OnlineResourceOGCWMS=http://s/wms\nOnlineResourceOGC_REST=http://s/rest/\n"
                                 "ContactPostCode=0800012345678901234\nServidorIDirectoriSchemas=esq\nServidorIDirectoriXSD=xsd\n"
                                 "[limits]\nncol=2048\n");
    DESCRIPCIO_SERVEI s;
    InicialitzaDescripcioServei(&s);
    ASSERT_EQ(LlegeixSeccioServei(f.c_str(), &s), 0);
    EXPECT_STREQ(s.titol, "Mapes");
    ASSERT_NE(s.resum, nullptr);
    EXPECT_EQ(strlen(s.resum), 700u);
    ASSERT_EQ(s.n_paraules_clau, 3u);
    EXPECT_STREQ(s.paraules_clau[0].paraula, "rius");
    EXPECT_STREQ(s.paraules_clau[0].codi_tipus, "theme");
    EXPECT_EQ(s.paraules_clau[0].espai_codis, nullptr); // no KW_CodeSpace
    EXPECT_STREQ(s.paraules_clau[1].paraula, "costa");
    EXPECT_STREQ(s.paraules_clau[1].codi_tipus, "place");
    EXPECT_STREQ(s.paraules_clau[2].paraula, "mar");
    EXPECT_EQ(s.paraules_clau[2].codi_tipus, nullptr); // the type codes ran out
    // With just the WMS address given, the other online resources take it as well, and a "?" is
    // added because the address has none.
    for (char *r : s.recursos_en_linia) EXPECT_STREQ(r, "http://s/wms?");
    EXPECT_STREQ(s.capacitats_wmts_rest, "http://s/rest/1.0.0/WMTSCapabilities.xml");
    EXPECT_STREQ(s.directori_esquemes, "esq");
    EXPECT_STREQ(s.ContactPostCode, "08000123456789"); // 14 characters and the terminator
    EXPECT_EQ(s.ncol, 2048.0);
    // A limit that the section does not give stays at 0.
    EXPECT_EQ(s.nfil, 0.0);
    DESCRIPCIO_SERVEI copia;
    InicialitzaDescripcioServei(&copia);
    // The copy holds its own texts: both records are released below, which would free the same
    // memory twice if the pointers were shared.
    ASSERT_EQ(CopiaDescripcioServei(&s, &copia), 0);
    EXPECT_STREQ(copia.resum, s.resum);
    ASSERT_EQ(copia.n_paraules_clau, 3u);
    EXPECT_STREQ(copia.paraules_clau[1].codi_tipus, "place");
    EXPECT_STREQ(copia.recursos_en_linia[8], "http://s/wms?");
    EXPECT_STREQ(copia.ContactPostCode, "08000123456789");
    EXPECT_STREQ(copia.capacitats_wmts_rest, s.capacitats_wmts_rest);
    EXPECT_EQ(copia.ncol, 2048.0);
    AlliberaDescripcioServei(&copia);
    AlliberaDescripcioServei(&s);
    // Releasing clears the pointers, which lets the same record be read into again further down
    // without initializing it.
    EXPECT_EQ(s.titol, nullptr);
    AlliberaDescripcioServei(nullptr);

    const std::string g = Fitxer("[Service]\nOnlineResourceOGCWMS=http://s/wms?map=x\nOnlineResourceOGC_REST=http://s/rest\n"
                                 "Keywords=\n");
    ASSERT_EQ(LlegeixSeccioServei(g.c_str(), &s), 0);
    // An address that already has a "?" is left as it is. The REST address gives the same result
    // with or without its final slash, as the previous file shows.
    EXPECT_STREQ(s.recursos_en_linia[4], "http://s/wms?map=x");
    EXPECT_STREQ(s.capacitats_wmts_rest, "http://s/rest/1.0.0/WMTSCapabilities.xml");
    // An empty keyword list leaves a null pointer, not an array of no elements, and a missing
    // schema folder becomes "schemas".
    EXPECT_EQ(s.paraules_clau, nullptr);
    EXPECT_STREQ(s.directori_esquemes, "schemas");
    AlliberaDescripcioServei(&s);
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixSeccioServei(tvtest::W(carpeta + "/no_hi_es.ini").c_str(), &s), 1);
    EXPECT_FALSE(tvtest::User().boxes.empty());
}

TEST_F(ConfiguracioServidor, TileMatrixSets)
{
    CONFIGURACIO_SERVIDOR c;
    memset(&c, 0, sizeof c);
    InicialitzaConfiguracioServidor(&c, 1);
    // The reader takes its file from c.fitxer, so the path must be copied there before the call.
    strcpy(c.fitxer, Fitxer("[Service]\nTitle=x\n").c_str());
    ASSERT_EQ(LlegeixJocsMatriusTessels(&c), 0);
    EXPECT_EQ(c.n_jocs_matrius, 0);
    // The section prefix matches in either case, [tilematrixset:UTM31] included, while the
    // identifier after the colon keeps its own; [Altre] is not a set.
    strcpy(c.fitxer, Fitxer("[TileMatrixSet:GM]\nTitle=Google\nCRS=EPSG:3857\n[tilematrixset:UTM31]\nCRS=EPSG:25831\n"
                            "[Altre]\n").c_str());
    ASSERT_EQ(LlegeixJocsMatriusTessels(&c), 0);
    ASSERT_EQ(c.n_jocs_matrius, 2);
    EXPECT_STREQ(c.jocs_matrius[0].identificador, "GM");
    EXPECT_STREQ(c.jocs_matrius[0].titol, "Google");
    EXPECT_STREQ(c.jocs_matrius[0].crs, "EPSG:3857");
    // The minimum starts at a huge value so that the first tile's coordinate will be lower. The
    // configuration alone gives neither extent nor matrices; reading a tiled pyramid fills them.
    EXPECT_EQ(c.jocs_matrius[0].envolupant.MinX, 2.9e301);
    EXPECT_EQ(c.jocs_matrius[0].n_matrius, 0u);
    EXPECT_STREQ(c.jocs_matrius[1].identificador, "UTM31");
    EXPECT_EQ(c.jocs_matrius[1].titol, nullptr);
    AlliberaConfiguracioServidor(&c);
    EXPECT_EQ(c.jocs_matrius, nullptr);
    EXPECT_EQ(c.n_jocs_matrius, 0);
}

} // namespace
