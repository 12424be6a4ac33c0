// The language tables: opening the language table and finding "cat", "spa" and "eng" in it, refusals of a
// missing table or one without "ID_LANG", and codes normalised through the synonym table (first matching
// record, case kept, the three product codes never looked up, a missing table leaving every code).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../dbf/dbf_util.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "metadata/idiomes.h"
#include "carpeta_idiomes.h"
#include "testenv.h"

namespace {

class TaulesIdiomes : public tvtest::CarpetaIdiomes {
  protected:
    static std::string Normalitza(const char *codi)
    {
        char b[8] = {};
        strcpy(b, codi);
        return NormalitzaCodiIdioma(b);
    }
};

std::string CellaIdiomes(int32_t posicio)
{
    const DBF_EN_MEMORIA *t = DonaTaulaIdiomes();
    char b[16] = {};
    if (!t || posicio < 0) return "<none>";
    DonaCellaDBFEnMemoria(t, DonaCampIdLangTaulaIdiomes(), uint32_t(posicio), b);
    return b;
}

} // namespace

TEST_F(TaulesIdiomes, LanguageTableFindsTheProductLanguagesByCode)
{
    Taula("language.dbf", {{"NOM_US", 'C', 8}, {"ID_LANG", 'C', 3}},
          {"German  ger", "English eng", "Catalan cat", "Basque  baq"});
    ASSERT_EQ(ObreTaulaIdiomes(), 0);
    EXPECT_EQ(DonaCampIdLangTaulaIdiomes(), 1u);
    EXPECT_EQ(CellaIdiomes(DonaRegistreIdiomaPrincipal("cat")), "cat");
    EXPECT_EQ(CellaIdiomes(DonaRegistreIdiomaPrincipal("eng")), "eng");
    EXPECT_EQ(DonaRegistreIdiomaPrincipal("spa"), -1);
    EXPECT_EQ(DonaRegistreIdiomaPrincipal("ger"), -1);
    // Opened once: a second call finds it open.
    EXPECT_EQ(ObreTaulaIdiomes(), 0);
    TancaTaulesIdiomes();
    EXPECT_EQ(DonaTaulaIdiomes(), nullptr);
    EXPECT_EQ(DonaRegistreIdiomaPrincipal("cat"), -1);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(TaulesIdiomes, MissingTableOrCodeFieldIsRefused)
{
    EXPECT_EQ(ObreTaulaIdiomes(), 1);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(DonaTaulaIdiomes(), nullptr);
    Taula("language.dbf", {{"CODI", 'C', 3}, {"NOM_US", 'C', 8}}, {"catCatalan"});
    EXPECT_EQ(ObreTaulaIdiomes(), 2);
    EXPECT_EQ(DonaTaulaIdiomes(), nullptr);
    // Without a synonym table every code stays as written.
    EXPECT_EQ(ObreTaulaSinonimsIdiomes(), 1);
    EXPECT_EQ(Normalitza("de"), "de");
}

TEST_F(TaulesIdiomes, CodesAreNormalisedThroughTheSynonymTable)
{
    Taula("lang_sin.dbf", {{"CODI", 'C', 3}, {"ID_LANG", 'C', 7}},
          {"cat zzz    ", "de ger    ", "deuger    ", "de deu    ", "xx toolong"});
    struct Cas {
        const char *codi, *esperat;
    } casos[] = {
        {"cat", "cat"}, // the product's own codes are never looked up
        {"eng", "eng"},
        {"de", "ger"},  // the first record that matches
        {"deu", "ger"},
        {"DE", "DE"},   // compared with case
        {"fre", "fre"}, // in no record
        {"", ""},
        {"xx", "too"},  // a longer value is cut to a code
    };
    for (const Cas &c : casos) EXPECT_EQ(Normalitza(c.codi), c.esperat) << c.codi;
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(TaulesIdiomes, CodesLookedUpAgainGiveTheTableOpenAtTheTime)
{
    // The same codes asked many times, in either case and for other name fields, and again once the table
    // was closed and another one opened in its place.
    Taula("language.dbf", {{"ID_LANG", 'C', 3}, {"NOM_CA", 'C', 8}, {"NOM_US", 'C', 8}},
          {"catcatala  Catalan ", "engangles  English "});
    ASSERT_EQ(ObreTaulaIdiomes(), 0);
    struct Cas {
        const char *codi, *camp, *codi_taula, *nom;
    } casos[] = {
        {"cat", "NOM_US", "cat", "Catalan"}, {"CAT", "NOM_CA", "cat", "catala"}, {"eng", "NOM_US", "eng", "English"},
        {"cat", "NOM_US", "cat", "Catalan"}, {"Eng", nullptr, "eng", "English"}, {"cat", "NOM_CA", "cat", "catala"},
    };
    auto comprova = [](const Cas &c) {
        char codi[8] = "", nom[16] = "";
        EXPECT_EQ(CercaCodiTaulaIdiomes(c.codi, c.camp, codi, sizeof codi, nom, sizeof nom), 1) << c.codi;
        EXPECT_STREQ(codi, c.codi_taula) << c.codi;
        EXPECT_STREQ(nom, c.nom) << c.codi << " " << (c.camp ? c.camp : "");
    };
    for (int volta = 0; volta < 2; volta++)
        for (const Cas &c : casos) comprova(c);
    char codi[8] = "", nom[16] = "";
    EXPECT_EQ(CercaCodiTaulaIdiomes("ger", "NOM_US", codi, sizeof codi, nom, sizeof nom), 0);
    TancaTaulesIdiomes();
    Taula("language.dbf", {{"ID_LANG", 'C', 3}, {"NOM_CA", 'C', 8}, {"NOM_US", 'C', 8}},
          {"catcatala  Catala  ", "geralemany German  "});
    ASSERT_EQ(ObreTaulaIdiomes(), 0);
    comprova({"cat", "NOM_US", "cat", "Catala"});
    comprova({"ger", "NOM_US", "ger", "German"});
    EXPECT_EQ(CercaCodiTaulaIdiomes("eng", "NOM_US", codi, sizeof codi, nom, sizeof nom), 0);
    TancaTaulesIdiomes();
}
