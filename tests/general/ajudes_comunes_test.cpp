// The small helpers that several layers share: path parts, text comparisons and removals, and the output
// file written beside its name.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "general/camins.h"
#include "general/substfitx.h"
#include "general/textcomu.h"
#include "testenv.h"

namespace {

// Pins down the edge cases of small text and path helpers with fixed inputs: null against empty,
// dots in folder names, bytes after a NUL. The path cases run from a table, one test per row,
// while the output file test works on a real folder and depends on the order in which its objects
// are destroyed.
struct CasNomSenseExtensio {
    const char *cami;
    const char *sense_extensio;
    const char *extensio_minuscules;
};

class PartsDelCami : public ::testing::TestWithParam<CasNomSenseExtensio> {};

TEST_P(PartsDelCami, NameWithoutExtensionAndLowerCaseExtension)
{
    const CasNomSenseExtensio &c = GetParam();
    EXPECT_EQ(NomSenseExtensio(c.cami), c.sense_extensio);
    EXPECT_EQ(DonaExtensioMinuscules(c.cami), c.extensio_minuscules);
}

// A dot in a folder name does not start an extension, so "a/b.c/d" has none, and only the last one
// is taken off: "capa.tar.Gz" leaves "capa.tar". A null path gives two empty texts.
INSTANTIATE_TEST_SUITE_P(Taula, PartsDelCami,
                         ::testing::Values(CasNomSenseExtensio{"C:\\d.x\\f.IMG", "C:\\d.x\\f", "img"},
                                           CasNomSenseExtensio{"a/b.c/d", "a/b.c/d", ""},
                                           CasNomSenseExtensio{"capa.tar.Gz", "capa.tar", "gz"},
                                           CasNomSenseExtensio{"sense", "sense", ""},
                                           CasNomSenseExtensio{nullptr, "", ""}));

TEST(PartsDelCamiLlarg, ALongPathKeepsAllOfItsName)
{
    // 300 characters go past the 260 of MAX_PATH, so a result built in a buffer of that size would
    // fail here.
    const std::string carpeta(300, 'c');
    EXPECT_EQ(NomSenseExtensio((carpeta + "/f.arc").c_str()), carpeta + "/f");
}

TEST(TextsComuns, DifferenceTellsNullFromEmpty)
{
    EXPECT_FALSE(TextsDiferents(nullptr, nullptr));
    EXPECT_TRUE(TextsDiferents(nullptr, ""));
    EXPECT_TRUE(TextsDiferents("", nullptr));
    EXPECT_FALSE(TextsDiferents("abc", "abc"));
    EXPECT_TRUE(TextsDiferents("abc", "abC"));
}

TEST(TextsComuns, RemovalTakesOutEveryOccurrenceAndAnEmptyMarkerNothing)
{
    // Two markers stand side by side, so the search must go on from the point of the removal
    // without skipping a character.
    std::string t = "<!-- ##A## -->x<!-- ##A## --><!-- ##A## -->y";
    TreuTotesLesAparicions(t, "<!-- ##A## -->");
    EXPECT_EQ(t, "xy");
    std::string u = "abc";
    // An empty text is found at every position and erasing it changes nothing, so a plain find and
    // erase loop would not end.
    TreuTotesLesAparicions(u, "");
    EXPECT_EQ(u, "abc");
}

TEST(TextsComuns, LineEndsAndFieldsOfBlanks)
{
    EXPECT_EQ(SenseSaltsFinals("valor\r\n\n"), "valor");
    EXPECT_EQ(SenseSaltsFinals("\r\nvalor"), "\r\nvalor");
    EXPECT_TRUE(EsCampDeBlancsONuls(" \t\0 ", 4));
    // The x lies behind the NUL: the length decides how far to look, not the end of the C string.
    // With length 0 even "x" counts as blank.
    EXPECT_FALSE(EsCampDeBlancsONuls(" \t\0x", 4));
    EXPECT_TRUE(EsCampDeBlancsONuls("x", 0));
}

TEST(FitxerAlCostatProva, WrittenBesideAndPutInPlaceOnlyWhenSaved)
{
    const std::string carpeta = tvtest::NewFolder("al_costat");
    const std::string desat = tvtest::W(carpeta + "/desat.bin"), abandonat = tvtest::W(carpeta + "/abandonat.bin");
    {
        // The inner block destroys the record before the folder is inspected.
        FitxerAlCostat f;
        ASSERT_TRUE(f.Obre(desat.c_str()));
        fputs("complet", f.f);
        EXPECT_EQ(f.Desa(), 0);
    }
    EXPECT_EQ(tvtest::ReadFile(carpeta + "/desat.bin"), "complet");
    {
        FitxerAlCostat f;
        ASSERT_TRUE(f.Obre(abandonat.c_str()));
        // Leaves the block without Desa, so the destructor has to discard the half-written file.
        fputs("a mitges", f.f);
    }
    std::vector<std::string> queden;
    for (const auto &e : std::filesystem::directory_iterator(carpeta)) queden.push_back(e.path().filename().string());
    EXPECT_EQ(queden, std::vector<std::string>{"desat.bin"})
        << "an unsaved file never takes the name, and the working file goes with the record";
}

} // namespace
