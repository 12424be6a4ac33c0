// Layer parameters of the map server: names, defaults, units and values from a layer file, the key prefix
// they compose and the substitution of their defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cgi/qxs_qxn.h"
#include "testenv.h"

namespace {

// Checks how a layer file's parameters are read and what is then made of them. Each test writes a
// small file with Capa and reads it into the shared p and n, which the prefix composer and the
// substitution of defaults then take together. TearDown frees what the last read left, so a test
// that reads several files frees p and n itself before the next read.
class ParametresCapa : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown, which then gets a null p and
        // a zero n.
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        carpeta = tvtest::NewFolder("parametres_capa");
    }
    void TearDown() override { AlliberaParametresCapa(&p, &n); }
    // The counter k gives each call its own file name, so a second text in the same test does not
    // overwrite the first.
    std::string Capa(const std::string &text)
    {
        const std::string f = carpeta + "/capa" + std::to_string(k++) + ".rel";
        tvtest::WriteFile(f, text);
        return tvtest::W(f);
    }
    std::string DarreraCaixa() const
    {
        return tvtest::User().boxes.empty() ? std::string() : tvtest::User().boxes.back().text;
    }
    std::string carpeta;
    int k = 0;
    PARAMETRE_CAPA *p = nullptr;
    int32_t n = 0;
};

TEST_F(ParametresCapa, NamesDefaultsUnitsAndValues)
{
    // The blanks and the tab around the values must be trimmed, and the lower-case
    // [param:time:2011] must still count as a value of TIME.
    const std::string f = Capa("[GetMap]\nParamNames= TIME ,BAND\nParamDefaults=2010,\nParamUnits=any,\t nm \n"
                               "[Param:TIME:2010]\ndesc= Any 2010 \n[param:time:2011]\ndesc=Any 2011\n[Param:BAND:3]\n");
    ASSERT_EQ(LlegeixParametresCapa(f.c_str(), &p, &n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(p[0].nom, "TIME");
    EXPECT_STREQ(p[0].defecte, "2010");
    EXPECT_STREQ(p[0].unitats, "any");
    ASSERT_EQ(p[0].n_valors, 2u);
    EXPECT_STREQ(p[0].valors[1], "2011");
    EXPECT_STREQ(p[0].descripcions[0], "Any 2010");
    EXPECT_STREQ(p[1].nom, "BAND");
    EXPECT_EQ(p[1].defecte, nullptr); // an empty second part: no default
    EXPECT_STREQ(p[1].unitats, "nm");
    char prefix[64];
    EXPECT_STREQ(ComposaPrefixParametres(n, p, prefix, sizeof prefix, "Fitxer_"), "%TIME%:%BAND%:Fitxer_");
    // The whole prefix needs 22 bytes with its terminator; a buffer of 10 gives null, not a cut
    // prefix.
    EXPECT_EQ(ComposaPrefixParametres(n, p, prefix, 10, "Fitxer_"), nullptr);
    char text[MAX_PATH] = "img\\%TIME%\\%TIME_desc%_%BAND%.lst";
    // TIME_desc stands for the description of the value chosen for TIME: the default 2010 leads to
    // "Any 2010".
    SubstitueixParametresPerDefecte(text, p, n, f.c_str());
    EXPECT_STREQ(text, "img\\2010\\Any 2010_3.lst"); // BAND: its first value
}

TEST_F(ParametresCapa, MissingDefaultsOrUnits)
{
    const std::string una = Capa("[GetMap]\nParamNames=TIME\nParamDefaults=2010\n");
    ASSERT_EQ(LlegeixParametresCapa(una.c_str(), &p, &n), 0);
    // A single parameter may go without units and gets an empty text with no message; with two
    // names the missing list is an error.
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(p[0].unitats, "");
    EXPECT_TRUE(tvtest::User().boxes.empty());
    AlliberaParametresCapa(&p, &n);
    const std::string dues = Capa("[GetMap]\nParamNames=A,B\nParamDefaults=1,2\n");
    EXPECT_EQ(LlegeixParametresCapa(dues.c_str(), &p, &n), 1);
    EXPECT_NE(DarreraCaixa().find("Cal definir les unitats"), std::string::npos) << DarreraCaixa();
    AlliberaParametresCapa(&p, &n);
    // Without a comma the second default is missing altogether, which is refused, while the empty
    // part in "2010," is accepted as no default.
    const std::string sense = Capa("[GetMap]\nParamNames=A,B\nParamDefaults=1\nParamUnits=m,m\n");
    EXPECT_EQ(LlegeixParametresCapa(sense.c_str(), &p, &n), 1);
    EXPECT_NE(DarreraCaixa().find("Cal definir el valor per defecte"), std::string::npos) << DarreraCaixa();
    AlliberaParametresCapa(&p, &n);
    // A file that names no parameters is read successfully and leaves an empty array.
    EXPECT_EQ(LlegeixParametresCapa(Capa("[GetFeatureInfo]\nX=1\n").c_str(), &p, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(p, nullptr);
}

} // namespace
