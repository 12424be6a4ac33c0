// Section icons, topic categories, keyword lists, INSPIRE themes and thesauri of the metadata documents: the
// pictures the build draws for the templates, embedded as base64 data that coreutils' base64 writes the
// same; and the situation map, empty without a service.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_claus.h"
#include "mdhtml/htm_md_icones.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/md_niv2_categories.h"
#include "metadata/metadades.h"
#include "refsys/f_snyder.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

const std::string kImatgesMD = std::string(TALVERA_BINARY_DIR) + "/installer/Template";

// Gives the expected data from an encoder independent of the code under test. -w0 is needed
// because base64 otherwise breaks its output every 76 characters, which would not match an
// embedded picture. The quotes keep a path with spaces in one piece.
std::string Base64Coreutils(const std::string &fitxer)
{
    std::string s = tvtest::CommandOutput("base64 -w0 '" + fitxer + "'");
    return s;
}

std::string Img(const std::string &relatiu)
{
    return "<img src=\"data:image/png;base64," + Base64Coreutils(kImatgesMD + "/" + relatiu) + "\">";
}

// The template folder is a global variable, set here for each test and cleared in TearDown so that
// later tests of the process do not find it. A test may point it to an empty folder without
// restoring it.
class IconesMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        // Stops here with a clear reason, since a missing picture would otherwise only show as
        // empty keys.
        ASSERT_TRUE(fs::exists(kImatgesMD + "/pestanyes/metadata.png")) << "the pictures are drawn by the build";
        strcpy(DirectoriPlantillaMD, tvtest::W(kImatgesMD).c_str());
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
    }
    void TearDown() override
    {
        DirectoriPlantillaMD[0] = '\0';
        AlliberaMetadades(md);
    }
    // Asks for one key with i1 as its first index. What the index means depends on the key: a
    // position in the keyword list or a category number.
    std::string Valor(const char *clau, uint32_t i1 = 0)
    {
        char *v = ValorClauMetadades(clau, md, "dades.rel", i1, 0, 0, 0, nullptr, 0, "Prova", 1, IDIOMA_ANGLES, 0, 0,
                                     nullptr, nullptr);
        // The text is copied before it is released, because v cannot be used afterwards.
        std::string r = v;
        AlliberaValorMD(v);
        return r;
    }
    // Replaces the keywords of the record, so it can be called more than once. The extra element
    // makes the allocation non-empty even for an empty list: four keywords give a capacity of 5
    // and a count of 4. The array belongs to the record and comes from calloc to match the free
    // above it.
    void Paraules(std::initializer_list<PARAULA_CLAU_TESAURE> llista)
    {
        IDENTIFICACIO_MD &id = md->identificacio;
        free(id.ParaulesClau);
        id.ParaulesClau = static_cast<PARAULA_CLAU_TESAURE *>(calloc(llista.size() + 1, sizeof(PARAULA_CLAU_TESAURE)));
        id.nMaxParaulesClau = static_cast<uint32_t>(llista.size() + 1);
        id.nParaulesClau = 0;
        for (const auto &p : llista) id.ParaulesClau[id.nParaulesClau++] = p;
    }
    static PARAULA_CLAU_TESAURE Paraula(const char *text, int32_t tipus, uint8_t tesaure, uint32_t id)
    {
        // Starts from zero so that the other languages and fields stay empty; only the first text
        // is filled.
        PARAULA_CLAU_TESAURE p{};
        strcpy(p.keyword[0], text);
        p.keyword_type = tipus;
        p.Origen = tesaure;
        p.keyword_id = id;
        return p;
    }
    METADADES_CAPA *md = nullptr;
};

TEST_F(IconesMD, SectionIconsAreTheTemplatePicturesAsBase64)
{
    const struct {
        const char *clau, *fitxer;
    } casos[] = {{"Icon_METADATA", "pestanyes/metadata.png"}, {"Icon_IDENTIFICATION", "pestanyes/identification.png"},
                 {"Icon_EXTENT", "pestanyes/extent.png"},     {"Icon_DISTRIBUTION", "pestanyes/distribution.png"}};
    for (const auto &c : casos) EXPECT_EQ(Valor(c.clau), Img(c.fitxer)) << c.clau;
    // No section has the number 8, and the function answers null, not an empty text.
    EXPECT_EQ(DonaIconaSeccioMD(8), nullptr);
    // Without the pictures the key is empty, never an error.
    strcpy(DirectoriPlantillaMD, tvtest::W(tvtest::NewFolder("sense_imatges")).c_str());
    EXPECT_EQ(Valor("Icon_METADATA"), "");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(IconesMD, TopicCategoriesWithTheirIcons)
{
    EXPECT_EQ(Valor("IDENTIFICATION:topicsCategoryAmbIcones"), ""); // no category: not an empty list
    // The list is passed by address because adding a category may have to allocate or move it.
    AfegeixTopicCategory(&md->identificacio.topicCategory, 1, 0);
    AfegeixTopicCategory(&md->identificacio.topicCategory, 19, 0);
    EXPECT_EQ(Valor("IDENTIFICATION:topicsCategoryAmbIcones"),
              "<dl><dd>" + Img("topic_category/farming.png") + " Farming</dd><dd>" + Img("topic_category/utilities.png") +
                  " Energy and telecommunications</dd></dl>");
    // The index is the category number, not a position: 19 works with only two categories in the
    // list. 2 was not added and 20 does not exist, so both give empty text.
    EXPECT_EQ(Valor("IDENTIFICATION:topicCategoryNameISO", 19), "utilitiesCommunication");
    EXPECT_EQ(Valor("IDENTIFICATION:topicCategoryNameISO", 20), "");
    EXPECT_EQ(Valor("IDENTIFICATION:topicCategoryNameISO", 2), "");
    strcpy(DirectoriPlantillaMD, tvtest::W(tvtest::NewFolder("categories_sense")).c_str());
    EXPECT_EQ(Valor("IDENTIFICATION:topicsCategoryAmbIcones"), ""); // a missing icon empties the whole list
}

TEST_F(IconesMD, KeywordListsAndInspireThemes)
{
    EXPECT_EQ(Valor("IDENTIFICATION:KeywordsNOThemesINSPIRE"), "");
    // The last argument selects the icon of a theme: 900017 leads to HY.png and 900000 to AD.png,
    // while 123 has none. That theme is still listed by name, whereas one missing icon empties the
    // list of topic categories.
    Paraules({Paraula("rius", 1, 0, 0), Paraula("Hydrography", 5, 5, 900017), Paraula("Other theme", 5, 5, 123),
              Paraula("Addresses", 5, 5, 900000)});
    // Only "rius" remains, as the other three have type 5 and thesaurus 5.
    EXPECT_EQ(Valor("IDENTIFICATION:KeywordsNOThemesINSPIRE"), "<dl><dd>rius</dd></dl>");
    EXPECT_EQ(Valor("IDENTIFICATION:KeywordsThemesINSPIREAmbIcones"),
              "<dl><dd>" + Img("IS/HY.png") + " Hydrography</dd><dd>Other theme</dd><dd>" + Img("IS/AD.png") +
                  " Addresses</dd></dl>");
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword_INSPIREThemeIcon", 1), Img("IS/HY.png"));
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword_INSPIREThemeIcon", 0), "");
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword_typeISO", 0), "discipline");
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword_typeISO", 1), "theme");
    // Index 9 is past the four keywords and gives empty text.
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword_typeISO", 9), "");
}

TEST_F(IconesMD, ThesaurusDefaultsWithoutTheirTable)
{
    // The thesaurus number, third in each keyword, decides the answers: 4 is GEMET, 1 is the
    // Talvera thesaurus and 0 is none. The texts of the keywords play no part.
    Paraules({Paraula("aigua", 5, 4, 1), Paraula("x", 1, 0, 0), Paraula("y", 1, 1, 2)});
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword:ThesaurusName:ClauDeduida_titol", 0), "GEMET Thesaurus version 1.0");
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword:ThesaurusName:ClauDeduida_dataISOguions", 0), "2008-06-10");
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword:ThesaurusName:ClauDeduida_dataISO", 0), "20080610");
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword:ThesaurusName:ClauDeduida_organisationName", 0),
              "European Environment Information and Observation Network (Eionet)");
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword:ThesaurusName:ClauDeduida_organisationRoleISO", 0), "originator");
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword:ThesaurusName:ClauDeduida_organisationRole", 0), "Originator");
    // A keyword without a thesaurus gives "Not applicable", while an index past the list, such as
    // 7 below, gives empty text.
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword:ThesaurusName:ClauDeduida_organisationRole", 1), "Not applicable");
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword:ThesaurusName:ClauDeduida_titol", 2), "Talvera Thesaurus");
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword:ThesaurusName:ClauDeduida_organisation_functionISO", 2), "information");
    EXPECT_EQ(Valor("IDENTIFICATION:Keyword:ThesaurusName:ClauDeduida_titol", 7), "");
}

TEST_F(IconesMD, SituationMapIsEmptyWithoutAService)
{
    md->SRH.tipus = 0;
    strcpy(md->SRH.HorizontalSystemIdentifier, "lat/long-WGS84");
    // The system and a one-degree extent are filled in, so the empty map is not due to a record
    // without position.
    md->DescEspacial.env = {0, 1, 40, 41};
    EXPECT_EQ(Valor("EXTENT:ExtensioComAMapa"), "");
}

} // namespace
