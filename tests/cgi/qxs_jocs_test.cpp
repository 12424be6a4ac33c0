// Parameter sets, resolution sets, accepted combinations and the GetCoverage entries and keys they give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cgi/qxs_qxn.h"
#include "testenv.h"

namespace {

// Writes layer files with sets of parameters and resolutions, reads them, and checks what is built
// from them. The combinations point into the parameter values by index, and the GetCoverage
// entries cross those combinations with the resolutions. That is why the sets are read first and
// passed along with the entries when a key is composed.
class JocsParamRes : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        carpeta = tvtest::NewFolder("jocs_param_res");
    }
    std::string Capa(const std::string &text)
    {
        // A new name for each file, since the profile cache would answer for a repeated one with
        // its first contents.
        const std::string f = carpeta + "/capa" + std::to_string(k++) + ".rel";
        tvtest::WriteFile(f, text);
        return tvtest::W(f);
    }
    std::string Clau(const JOCS_PARAM_RES *j, const DESCRIPCIO_GETCOVERAGE *gc, uint32_t i)
    {
        // The key is an allocated string, freed here after it is copied. A null result gets a text
        // of its own, because a std::string cannot be built from a null pointer.
        char *c = DonaClauFitxerGetCoverage(j, gc, i);
        std::string r = c ? c : "<none>";
        free(c);
        return r;
    }
    std::string carpeta;
    int k = 0;
};

TEST_F(JocsParamRes, SetsCombinationsAndGetCoverageKeys)
{
    // Only two of the five combinations hold. Valor1 uses %NomCamp% in place of a BANDA value, and
    // Valor4 is accepted with blanks around its colon. Valor2 has one value for two parameters,
    // Valor3 is empty, and Valor5 names 2012, which has no section.
    const std::string f = Capa("[JOC_PARAM]\nName=Any i banda\nParamNames=ANY, ,BANDA\n[JOC_PARAM:ANY]\nTitle=Any\n"
                               "[JOC_PARAM:ANY:2010]\nTitle=Any 2010\n[JOC_PARAM:ANY:2011]\n[JOC_PARAM:BANDA:1]\n"
                               "[JOC_PARAM:BANDA:2]\n[JOC_RES]\nValors=25, ,0.5,2.50\n[JOC_PARAM_COMBINACIONS]\n"
                               "Valor1=2010:%NomCamp%\nValor2=2010\nValor3=\nValor4=2011 : 2\nValor5=2012:1\n"
                               "[GetCoverage]\n2010:%NomCamp%:Fitxer_25=a.img\n2011:2:Fitxer_0.5=b.img\n");
    JOCS_PARAM_RES *j = LlegeixJocsParamRes(f.c_str());
    ASSERT_NE(j, nullptr);
    ASSERT_NE(j->joc_parametres, nullptr);
    EXPECT_STREQ(j->joc_parametres->nom, "Any i banda");
    ASSERT_EQ(j->joc_parametres->n_parametres, 2u);
    EXPECT_STREQ(j->joc_parametres->parametres[0].titol, "Any");
    ASSERT_EQ(j->joc_parametres->parametres[0].n_valors, 2u);
    EXPECT_STREQ(j->joc_parametres->parametres[0].valors[0].text2, "Any 2010");
    EXPECT_EQ(j->joc_parametres->parametres[0].valors[1].text2, nullptr);
    ASSERT_NE(j->joc_resolucions, nullptr);
    ASSERT_EQ(j->joc_resolucions->n_resolucions, 3u); // the blank part is skipped
    ASSERT_NE(j->combinacions, nullptr);
    ASSERT_EQ(j->combinacions->n_combinacions, 2u);
    // An index is the position among the values of its parameter: 2010 is 0 and 2011 is 1 in ANY,
    // and 2 is 1 in BANDA. %NomCamp% has no position and takes the mark VALOR_NOM_CAMP.
    EXPECT_EQ(j->combinacions->combinacions[0].index[0], 0);
    EXPECT_EQ(j->combinacions->combinacions[0].index[1], VALOR_NOM_CAMP);
    EXPECT_EQ(j->combinacions->combinacions[1].index[0], 1);
    EXPECT_EQ(j->combinacions->combinacions[1].index[1], 1);
    DESCRIPCIO_GETCOVERAGE *gc = LlegeixDescripcioGetCoverage(f.c_str(), j);
    ASSERT_NE(gc, nullptr);
    // Two combinations by three resolutions give 6 entries. Entry 4 is combination 4 / 3 = 1 with
    // resolution 4 % 3 = 1, that is 2011:2 at 0.5.
    ASSERT_EQ(gc->n_entrades, 6u); // combination-major
    EXPECT_EQ(Clau(j, gc, 0), "2010:%NomCamp%:Fitxer_25");
    EXPECT_EQ(Clau(j, gc, 1), "2010:%NomCamp%:Fitxer_0.5");
    // The key is composed from the number, so the 2.50 of the file comes back as 2.5.
    EXPECT_EQ(Clau(j, gc, 2), "2010:%NomCamp%:Fitxer_2.5");
    EXPECT_EQ(Clau(j, gc, 4), "2011:2:Fitxer_0.5");
    EXPECT_NE(std::string(gc->entrades[0].fitxer).find("a.img"), std::string::npos);
    EXPECT_NE(std::string(gc->entrades[4].fitxer).find("b.img"), std::string::npos);
    // An entry stays in the list although the file has no key for it; its file name is then empty.
    EXPECT_STREQ(gc->entrades[1].fitxer, "");
    // Copies compare equal; a resolution within 25 epsilons too, an index never.
    JOCS_PARAM_RES copia{};
    ASSERT_EQ(CopiaJocsParamRes(j, &copia), 0);
    EXPECT_EQ(ComparaJocsParamRes(j, &copia), 0);
    // A relative change of 1e-15 is about 4.5 times the double epsilon of 2.2e-16, well within the
    // tolerance.
    copia.joc_resolucions->resolucions[0] = 25 * (1 + 1e-15);
    EXPECT_EQ(ComparaJocsParamRes(j, &copia), 0);
    copia.combinacions->combinacions[1].index[1] = 0;
    EXPECT_EQ(ComparaCombinacionsParametres(j->combinacions, copia.combinacions), 1);
    AlliberaJocsParamRes(&copia);
    DESCRIPCIO_GETCOVERAGE gc2{};
    ASSERT_EQ(CopiaDescripcioGetCoverage(gc, &gc2), 0);
    EXPECT_EQ(ComparaDescripcioGetCoverage(gc, &gc2), 0);
    gc2.entrades[5].fitxer[0] = 'x';
    EXPECT_EQ(ComparaDescripcioGetCoverage(gc, &gc2), 1);
    AlliberaDescripcioGetCoverage(&gc2);
    AlliberaDescripcioGetCoverage(gc);
    free(gc);
    // The Allibera functions release what a record holds, not the record: j was allocated by the
    // reader and needs its own free, while copia is a local variable and must not get one.
    AlliberaJocsParamRes(j);
    free(j);
}

TEST_F(JocsParamRes, PrefixedNamesAndNoSets)
{
    const std::string f = Capa("[JOC_PARAM]\nParamNames=A,AB\n[JOC_PARAM:A:1]\n[JOC_PARAM:AB:2]\n");
    JOC_PARAMETRES *jp = LlegeixJocParametres(f.c_str());
    ASSERT_NE(jp, nullptr);
    ASSERT_EQ(jp->n_parametres, 2u);
    EXPECT_EQ(jp->parametres[0].n_valors, 2u); // the sections of AB count for A too
    EXPECT_EQ(jp->parametres[1].n_valors, 1u);
    AlliberaJocParametres(jp);
    free(jp);
    EXPECT_EQ(LlegeixJocsParamRes(Capa("[GetMap]\nX=1\n").c_str()), nullptr);
    // Without sets there is still one entry, with the plain key "Fitxer", so a layer without
    // parameters is handled like the others.
    DESCRIPCIO_GETCOVERAGE *gc = DonaEntradesGetCoverage(nullptr);
    ASSERT_NE(gc, nullptr);
    ASSERT_EQ(gc->n_entrades, 1u);
    EXPECT_EQ(Clau(nullptr, gc, 0), "Fitxer");
    AlliberaDescripcioGetCoverage(gc);
    free(gc);
}

} // namespace
