// Topic-category and restriction sets, ISO 8601 durations and maintenance frequencies: the cases of
// parsing and formatting, and the code lists checked against the published ISO 19115 lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "general/stb.h"
#include "rel/codisiso.h"
#include "metadata/metadades.h"
#include "testenv.h"

namespace {

// Checks the coded fields of a metadata record in both directions, from text to value and from
// value to text, and compares the program's code tables with a fixture of the published lists.
// Most tests walk a table of cases; category sets are filled by AfegeixTopicCategory or
// LlegeixTopicCategories and read back through the formatting functions. SetUp opens the message
// tables and clears the recorded message boxes, so a box seen in a test was raised by that test.
class CodisNivell2 : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A fatal failure here keeps GoogleTest from running the test body.
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
    }
};

// Gives null a printable form, because a std::string cannot be built from a null pointer; a case
// can then expect "<null>" like any other text.
std::string TextOBuit(const char *t)
{
    return t ? t : "<null>";
}

// list name -> code -> ISO name, from the fixture written from the standard.
std::map<std::string, std::map<int, std::string>> LlistesISOPublicades()
{
    std::map<std::string, std::map<int, std::string>> llistes;
    // A file that cannot be opened yields an empty map, which the caller's first assertion
    // reports.
    std::ifstream f(tvtest::Fixture("iso19115/md_codelists.tsv"));
    std::string linia;
    while (std::getline(f, linia)) {
        if (linia.empty() || linia[0] == '#') continue;
        std::istringstream s(linia);
        std::string llista, codi, nom;
        std::getline(s, llista, '\t');
        std::getline(s, codi, '\t');
        std::getline(s, nom, '\t');
        // A line with a list and code already seen replaces the earlier name.
        llistes[llista][atoi(codi.c_str())] = nom;
    }
    return llistes;
}

TEST_F(CodisNivell2, CodeListsMatchThePublishedIsoLists)
{
    // Not const, because operator[] inserts an empty entry for a missing key. A code absent from
    // the fixture therefore compares as an empty name and fails, and the sizes are checked before
    // the lookups, which could add entries.
    auto iso = LlistesISOPublicades();
    ASSERT_FALSE(iso["MD_TopicCategoryCode"].empty()) << "fixture iso19115/md_codelists.tsv not read";
    ASSERT_EQ(iso["MD_TopicCategoryCode"].size(), size_t(N_MD_TopicCategoryCode));
    for (int k = 0; k < N_MD_TopicCategoryCode; k++) {
        EXPECT_EQ(iso["MD_TopicCategoryCode"][MD_TopicCategoryCode[k].CodiISO], MD_TopicCategoryCode[k].NomISO) << k;
        EXPECT_EQ(k + 1, MD_TopicCategoryCode[k].CodiISO); // row k is category k + 1
        // The message numbers follow the rows without gaps: category 1 is message 6300 and
        // category 19 is message 6318.
        EXPECT_EQ(6300 + k, MD_TopicCategoryCode[k].IdMissatge);
    }
    // The model's restriction list has the unknown row 0 in front of the eight ISO codes.
    ASSERT_EQ(iso["MD_RestrictionCode"].size() + 1, size_t(N_MD_RestrictionCode));
    // Starts at 1 because row 0 has no counterpart in the published list.
    for (int k = 1; k < N_MD_RestrictionCode; k++) {
        EXPECT_EQ(k, MD_RestrictionCode[k].CodiISO);
        EXPECT_EQ(iso["MD_RestrictionCode"][k], MD_RestrictionCode[k].NomISO) << k;
    }
    // Maintenance frequencies: row 0 is ISO's code 12, unknown, moved to the front. The names are ISO's,
    // "fortnightly" included (the product's English message text spells it "Forthnightly").
    ASSERT_EQ(iso["MD_MaintenanceFrequencyCode"].size(), size_t(N_MD_MaintenanceFrequencyCode));
    // Looked up by the row's own CodiISO and not by k, since the unknown row at the front breaks
    // the match between position and code.
    for (int k = 0; k < N_MD_MaintenanceFrequencyCode; k++)
        EXPECT_EQ(iso["MD_MaintenanceFrequencyCode"][MD_MaintenanceFrequencyCode[k].CodiISO],
                  MD_MaintenanceFrequencyCode[k].NomISO)
            << k;
    EXPECT_EQ(12, MD_MaintenanceFrequencyCode[0].CodiISO);
}

TEST_F(CodisNivell2, TopicCategoryListsParsed)
{
    struct Cas {
        const char *text;
        // 1 reports a flaw somewhere in the list, not that nothing was read. An out-of-range
        // number is skipped and reading goes on, so "7,25,3" keeps 3 and 7; an empty or
        // non-numeric element ends the reading, so "7,,3" and "7,x,3" keep only 7.
        int resultat;
        const char *codis;
    } casos[] = {
        {"1,7, 19", 0, "001,007,019"},
        {"7,25,3", 1, "003,007"},
        {"7,,3", 1, "007"},
        {"7,x,3", 1, "007"},
        {" 4 ", 0, "004"},
        {"0", 1, "<null>"},
        {"", 1, "<null>"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.text);
        CATEGORIES_TEMA tema{};
        // Category 2 is put in beforehand and appears in no expected result, which shows that
        // reading a list replaces the set instead of adding to it.
        AfegeixTopicCategory(&tema, 2, 0);
        EXPECT_EQ(c.resultat, LlegeixTopicCategories(c.text, &tema));
        // For the empty text only the result is checked, not what is left in the set.
        if (c.text[0]) {
            EXPECT_EQ(c.codis, TextOBuit(DonaCodisTopicCategory(&tema)));
        }
    }
    EXPECT_EQ(1, LlegeixTopicCategories("1", nullptr));
    EXPECT_EQ(1, LlegeixTopicCategories(nullptr, nullptr));
}

TEST_F(CodisNivell2, TopicCategoriesFormatted)
{
    CATEGORIES_TEMA tema{};
    AfegeixTopicCategory(&tema, 1, 0);
    AfegeixTopicCategory(&tema, 7, 0);
    EXPECT_STREQ("001,007", DonaCodisTopicCategory(&tema));
    CATEGORIES_TEMA noms{};
    AfegeixTopicCategory(&noms, 1, 0);
    AfegeixTopicCategory(&noms, 19, 0);
    // With null as the last argument the names are joined by a comma and a space.
    EXPECT_EQ("Farming, Energy and telecommunications", TextOBuit(DonaTextTopicCategoryIdioma(&noms, IDIOMA_ANGLES, nullptr)));
    EXPECT_EQ("Farming; Energy and telecommunications",
              TextOBuit(DonaTextConjuntTopicCategory(&noms, TEXT_CONJUNT_NOMS_IDIOMA, IDIOMA_ANGLES, "; ", 1)));
    // A kind of text that does not exist and a null set both give null, not an empty string.
    EXPECT_EQ(nullptr, DonaTextConjuntTopicCategory(&noms, 4, IDIOMA_ANGLES, nullptr, 1));
    EXPECT_EQ(nullptr, DonaTextConjuntTopicCategory(nullptr, 1, IDIOMA_ANGLES, nullptr, 1));

    // Categories that all come from another record: nothing to write, but listed for a document.
    CATEGORIES_TEMA heretades{};
    // The third argument is the level a category comes from, 0 being the record's own. Levels are
    // stored at code - 1, so categories 3 and 5 sit at NivellTema[2] and NivellTema[4], the two
    // checked below.
    AfegeixTopicCategory(&heretades, 3, 2);
    AfegeixTopicCategory(&heretades, 5, 7);
    EXPECT_EQ(nullptr, DonaCodisTopicCategory(&heretades));
    EXPECT_EQ("003,005", TextOBuit(DonaTextConjuntTopicCategory(&heretades, TEXT_CONJUNT_CODIS, IDIOMA_ANGLES, ",", 1)));
    // Clearing must reset the levels along with the bits, or a category added later could look
    // inherited.
    EstableixTotesTopicCategory(&heretades, 0);
    EXPECT_EQ(0u, heretades.bits);
    EXPECT_EQ(0, heretades.NivellTema[2] | heretades.NivellTema[4]);
}

// A long separator once overflowed the fixed result buffer: the result now holds every member whole.
TEST_F(CodisNivell2, LongSeparatorDoesNotOverflowTheResult)
{
    CATEGORIES_TEMA tema{};
    EstableixTotesTopicCategory(&tema, 1);
    // 19 codes of 3 characters and 18 separators of 200 make a result of 3657 characters.
    std::string separador(200, '-');
    const char *t = DonaTextConjuntTopicCategory(&tema, TEXT_CONJUNT_CODIS, IDIOMA_ANGLES, separador.c_str(), 1);
    ASSERT_NE(nullptr, t);
    std::string esperat = "001";
    for (const char *c : {"002", "003", "004", "005", "006", "007", "008", "009", "010", "011", "012", "013", "014",
                          "015", "016", "017", "018", "019"})
        esperat += separador + c;
    EXPECT_EQ(esperat, t);
    // The names are checked only at their start, which is enough to see that the list begins with
    // the first category in Catalan.
    t = DonaTextConjuntTopicCategory(&tema, TEXT_CONJUNT_NOMS_IDIOMA, IDIOMA_CATALA, separador.c_str(), 1);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0u, std::string(t).find("Agricultura"));
}

TEST_F(CodisNivell2, RestrictionSets)
{
    uint8_t r = 0;
    EXPECT_EQ(nullptr, DonaCodisRestriccio(&r));
    r = 0x11; // copyright, license
    EXPECT_STREQ("001,005", DonaCodisRestriccio(&r));
    struct Cas {
        const char *text;
        int resultat;
        // Code n is bit n - 1, so 8 gives 0x80. In "2,9,3" the 9 is skipped, leaving 0x02 | 0x04 =
        // 0x06; "2,,3" stops at the gap with 0x02.
        uint8_t conjunt;
    } casos[] = {
        {"1,5", 0, 0x11}, {"8", 0, 0x80}, {"2,9,3", 1, 0x06}, {"2,,3", 1, 0x02}, {"", 1, 0xAA},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.text);
        // A recognisable start value: it must survive the empty text and be replaced by the other
        // cases.
        uint8_t conjunt = 0xAA;
        EXPECT_EQ(c.resultat, LlegeixCodisRestriccio(c.text, &conjunt));
        EXPECT_EQ(c.conjunt, conjunt);
    }
}

TEST_F(CodisNivell2, DurationsFormatted)
{
    struct Cas {
        // Years, months, days, hours, minutes, seconds. Zero fields are left out, T appears only
        // when a time field follows, and a duration of nothing is a bare P.
        DURADA d;
        const char *text;
    } casos[] = {
        {{1, 6, 0, 0, 0, 0}, "P1Y6M"},
        {{0, 0, 0, 2, 0, 0}, "PT2H"},
        {{0, 0, 0, 0, 0, 90.5}, "PT90.500000S"},
        {{0, 0, 0, 0, 0, 0}, "P"},
        {{0, 0, 0, 0, 0, 1e-15}, "P"},
        {{0, 0, 0, 0, 0, 1e-12}, "PT0.000000S"}, // beyond 25 x 2^-52: not zero
        {{1, 1, 1, 1, 1, 1.1}, "P1Y1M1DT1H1M1.100000S"},
        {{0, 0, 3, 0, 30, 0}, "P3DT30M"},
    };
    for (const Cas &c : casos) {
        char b[100];
        FormataDuradaISO8601(b, sizeof b, &c.d);
        EXPECT_STREQ(c.text, b);
    }
}

TEST_F(CodisNivell2, DurationsParsed)
{
    struct Cas {
        const char *text;
        // M means months before the T and minutes after it, as P3M and PT3M show. Values are kept
        // as written: 36 hours do not become a day and a half.
        int32_t a, m, d, h, mi;
        double s;
    } casos[] = {
        {"P1Y2M10DT2H30M", 1, 2, 10, 2, 30, 0},
        {"PT36H", 0, 0, 0, 36, 0, 0},
        {"P3M", 0, 3, 0, 0, 0, 0},
        {"PT3M", 0, 0, 0, 0, 3, 0},
        {"  P1Y1M1DT1H1M1.1S ", 1, 1, 1, 1, 1, 1.1},
        {"P2D", 0, 0, 2, 0, 0, 0},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.text);
        // The parser gets a writable copy, not the literal itself.
        char text[64];
        strcpy(text, c.text);
        // The result is allocated for the caller, who releases it with free.
        DURADA *d = LlegeixDuradaISO8601(text);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(c.a, d->anys);
        EXPECT_EQ(c.m, d->mesos);
        EXPECT_EQ(c.d, d->dies);
        EXPECT_EQ(c.h, d->hores);
        EXPECT_EQ(c.mi, d->minuts);
        EXPECT_DOUBLE_EQ(c.s, d->segons);
        free(d);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
    // One has a number without its unit letter, the other lacks the leading P; each must raise
    // exactly one box.
    for (const char *dolent : {"P1", "X1Y"}) {
        tvtest::ResetUser();
        char text[16];
        strcpy(text, dolent);
        EXPECT_EQ(nullptr, LlegeixDuradaISO8601(text)) << dolent;
        ASSERT_EQ(1u, tvtest::User().boxes.size()) << dolent;
        EXPECT_NE(std::string::npos, tvtest::User().boxes[0].text.find("Invalid duration format (TM_PeriodDuration)"));
    }
    tvtest::ResetUser();
    // Blank and null texts also give null, but silently: a missing duration is not a malformed
    // one.
    char buit[4] = " ";
    EXPECT_EQ(nullptr, LlegeixDuradaISO8601(buit));
    EXPECT_EQ(nullptr, LlegeixDuradaISO8601(nullptr));
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(CodisNivell2, MaintenanceFrequencyRecognisedByName)
{
    struct Cas {
        const char *text;
        // 12 is the ISO code for unknown, which the table keeps in row 0; empty, blank and
        // unrecognised texts give it.
        int fila;
    } casos[] = {
        {"Monthly", 5},       {"Mensualment", 5},        {"mon", 5},   {"annually updated", 8},
        {"notPlanned", 11},   {"asneeded", 9},           {"", 12},     {"   ", 12},
        {"Forthnightly", 4},  {"fortnightly", 4},        {"zz", 12},   {"Quincenal", 4},
    };
    // Case is ignored, a shortened name such as "mon" is enough, words after the name do no harm,
    // and Catalan, Spanish and English names all lead to the same value.
    for (const Cas &c : casos) EXPECT_EQ(c.fila, DonaCodiFrequenciaManteniment(c.text)) << c.text;
}

} // namespace
