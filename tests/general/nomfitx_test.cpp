/*
 * Checks the helpers that judge and rewrite file names: allowed characters, device names, 8.3
 * forms, path validity, shortening for display, wildcard matching and canonical extensions. Most
 * tests loop over a local table of inputs and expected results, so a new case is usually one more
 * row. Tests that need real files make a folder with tvtest::NewFolder and pass its
 * compat::WindowsPath form to the code. Where boxes are counted, ResetUser runs first so that
 * earlier ones do not add to the total.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "compat/paths.h"
#include "general/carac.h"
#include "general/nomfitx.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

TEST(CaractersValids, AllowedByUse)
{
    for (int c = 0; c < 256; c++) {
        // Codes 0 to 31 are refused for all three uses. The flag also settles c = 0, for which
        // strchr would find the end of the list and return a non-null pointer.
        bool control = c < 32;
        bool nom = !control && !strchr("\"|*/:<>?\\", c);
        // A pattern differs from a name only in accepting * and ?. The path list below is shorter
        // still, as it also lets separators and the colon through.
        bool patro = !control && !strchr("\"|/:<>\\", c);
        bool cami = !control && !strchr("\"|<>", c);
        EXPECT_EQ(EsCaracterValidNomFitxer(c), nom ? 1 : 0) << c;
        EXPECT_EQ(EsCaracterValidPatro(c), patro ? 1 : 0) << c;
        EXPECT_EQ(EsCaracterValidCami(c), cami ? 1 : 0) << c;
    }
    // 0x100 + 'a' is 0x161; its low byte is 0x61, the letter itself, so the higher bits must be
    // dropped before the check.
    EXPECT_EQ(EsCaracterValidNomFitxer(0x100 + 'a'), 1) << "only the low byte counts";
}

TEST(ReservedNames, DeviceNames)
{
    tvtest::ObreTaulesMissatges();
    struct Cas {
        const char *cami;
        int reservat;
    };
    // Only the last component counts, without its extension: NUL.txt is reserved but the folder
    // con in C:\con\x.txt is not. Case is ignored, the port names take a single digit (com10
    // passes), and a longer word such as console is an ordinary name.
    const Cas casos[] = {{"C:\\data\\NUL.txt", 1}, {"com1", 1}, {"LPT9.dbf", 1}, {"com10", 0},
                         {"console", 0},         {"aux.", 1}, {"C:\\con\\x.txt", 0}};
    for (const auto &c : casos) {
        // Clearing per row lets the count below be exactly 0 or 1: a reserved name shows one box
        // and an accepted name shows none.
        tvtest::ResetUser();
        EXPECT_EQ(EsNomReservatDispositiu(c.cami), c.reservat) << c.cami;
        EXPECT_EQ(tvtest::User().boxes.size(), size_t(c.reservat)) << c.cami;
    }
    // This relies on the last row of the table being an accepted name: its ResetUser emptied the
    // list and nothing was added since.
    EXPECT_EQ(tvtest::DarreraCaixa(), "");
    EsNomReservatDispositiu("C:\\data\\NUL.txt");
    EXPECT_EQ(tvtest::DarreraCaixa(), "File name C:\\data\\NUL.txt\nis a device reserved name. Use a different name.");

    // EsNomFitxerValid joins both rules: a refused character or a device name fails it, and so
    // does an empty name. Spaces inside are accepted.
    EXPECT_EQ(EsNomFitxerValid("a*b"), 0);
    EXPECT_EQ(EsNomFitxerValid("a:b"), 0);
    EXPECT_EQ(EsNomFitxerValid("a b.txt"), 1);
    EXPECT_EQ(EsNomFitxerValid("prn.txt"), 0);
    EXPECT_EQ(EsNomFitxerValid(""), 0);
}

TEST(ReservedNames, ReplacingRefusedCharacters)
{
    tvtest::ObreTaulesMissatges();
    char nom[260] = "a*b?c.d";
    // The dot is replaced as well as the wildcards, so the name comes back with no extension:
    // a*b?c.d becomes a_b_c_d.
    EXPECT_TRUE(SubstitueixCaractersNoValids(nom, "_"));
    EXPECT_STREQ(nom, "a_b_c_d");
    strcpy(nom, "a:b");
    EXPECT_TRUE(SubstitueixCaractersNoValids(nom, "--"));
    EXPECT_STREQ(nom, "a--b") << "a longer replacement shifts the rest";
    strcpy(nom, "con");
    // A device name holds no refused character, so there is nothing to replace; the replacement is
    // appended instead to make the name usable.
    EXPECT_TRUE(SubstitueixCaractersNoValids(nom, "_"));
    EXPECT_STREQ(nom, "con_");
    strcpy(nom, "a*b");
    // The replacement text must itself be acceptable. With "?" or "." the call fails and the name
    // stays untouched, as the last check confirms.
    EXPECT_FALSE(SubstitueixCaractersNoValids(nom, "?"));
    EXPECT_FALSE(SubstitueixCaractersNoValids(nom, "."));
    EXPECT_STREQ(nom, "a*b");
}

TEST(ShortNames, EightDotThree)
{
    struct Cas {
        const char *cami;
        int curt;
    };
    // Each component may have up to eight characters, then one dot and up to three more. So .text
    // is too long, a space or a second dot refuses the path, and ABCDEFGHI has nine characters.
    // The server and share of a network path are exempt: server-long has eleven characters and
    // still passes.
    const Cas casos[] = {{"C:\\PROGRA~1\\FILE.TXT", 1}, {"C:\\dir\\file.text", 0}, {"C:\\my dir\\a", 0},
                         {"a.b.c", 0}, {"\\\\server-long\\share-long\\A.B", 1}, {"ABCDEFGHI", 0},
                         {"ABCDEFGH.XYZ", 1}};
    for (const auto &c : casos) EXPECT_EQ(EsNomCurt83(c.cami), c.curt) << c.cami;
}

TEST(ShortNames, ExpandingAndOwnName)
{
    std::string carpeta = tvtest::NewFolder("curts");
    // The folder's real name contains ~1, so the upper-case path below looks like a short form,
    // and the expected result is the spelling stored on disk on either system.
    tvtest::WriteFile(carpeta + "/LongName~1/Inner.txt", "x");
    std::string w = compat::WindowsPath(carpeta);
    char cami[260];
    snprintf(cami, sizeof cami, "%s\\LONGNAME~1\\INNER.TXT", w.c_str());
    ExpandeixNomsCurts(cami);
    EXPECT_EQ(std::string(cami), w + "\\LongName~1\\Inner.txt") << "names as the folder holds them";
    snprintf(cami, sizeof cami, "%s\\nothing~1", w.c_str());
    // The copy is taken before the call because ExpandeixNomsCurts works in the caller's buffer
    // and returns it.
    std::string abans = cami;
    EXPECT_EQ(std::string(ExpandeixNomsCurts(cami)), abans) << "a missing path stays";

    std::string fitxer = w + "\\LongName~1\\Inner.txt";
    EXPECT_EQ(ExisteixAmbNomPropi(fitxer.c_str()), 1);
    std::string patro = w + "\\LongName~1\\*.txt";
    // The pattern would match Inner.txt, but a wildcard is not a file's own name, so the answer is
    // 0.
    EXPECT_EQ(ExisteixAmbNomPropi(patro.c_str()), 0);
    std::string absent = w + "\\absent.txt";
    EXPECT_EQ(ExisteixAmbNomPropi(absent.c_str()), 0);

    // The short form is the system's own: Windows makes one for each long name, the Linux layer keeps
    // the long names.
    char sistema[MAX_PATH];
    // GetShortPathNameA returns 0 on failure. Stopping here keeps the comparison below from
    // reading a buffer that was never filled.
    ASSERT_GT(GetShortPathNameA(fitxer.c_str(), sistema, MAX_PATH), 0u);
    strcpy(cami, fitxer.c_str());
    EXPECT_STREQ(DonaNomCurt(cami), sistema);
    char arrel[8] = "C:\\";
    EXPECT_STREQ(DonaNomCurt(arrel), "C:\\");
}

TEST(CamiValid, ValidAndExisting)
{
    std::string carpeta = tvtest::NewFolder("valid");
    tvtest::WriteFile(carpeta + "/f.txt", "x");
    tvtest::WriteFile(carpeta + "/noext", "x");
    std::string w = compat::WindowsPath(carpeta);
    char cami[300];
    snprintf(cami, sizeof cami, "  %s/f.txt ", w.c_str());
    EXPECT_EQ(EsCamiValidExistent(cami, 1), 1);
    EXPECT_EQ(std::string(cami), w + "\\f.txt") << "trimmed and with backslashes";
    snprintf(cami, sizeof cami, "\"%s\\f.txt\"", w.c_str());
    EXPECT_EQ(EsCamiValidExistent(cami, 1), 0) << "the quote is refused before anything is trimmed";
    snprintf(cami, sizeof cami, "%s\\noext", w.c_str());
    // The second argument set to 1 demands an extension. The same existing file passes with 0 on
    // the next line.
    EXPECT_EQ(EsCamiValidExistent(cami, 1), 0);
    EXPECT_EQ(EsCamiValidExistent(cami, 0), 1);
    strcpy(cami, "http://host/f.txt");
    // This and the next two inputs fail even with the extension rule off: a URL, a refused
    // character, and spaces that leave nothing once trimmed.
    EXPECT_EQ(EsCamiValidExistent(cami, 0), 0);
    strcpy(cami, "a<b");
    EXPECT_EQ(EsCamiValidExistent(cami, 0), 0);
    strcpy(cami, "   ");
    EXPECT_EQ(EsCamiValidExistent(cami, 0), 0);
    snprintf(cami, sizeof cami, "%s\\missing.txt", w.c_str());
    EXPECT_EQ(EsCamiValidExistent(cami, 1), 0);
}

TEST(CarpetesNoms, LongNamesAndNetwork)
{
    tvtest::ObreTaulesMissatges();
    std::string carpeta = tvtest::NewFolder("llargs");
    std::string w = compat::WindowsPath(carpeta);
    EXPECT_TRUE(AdmetNomsLlargs(w.c_str()));
    // AdmetNomsLlargs finds out by creating files in the folder, so it needs one it can write to;
    // access giving -1 shows that this one is gone afterwards.
    EXPECT_EQ(access((carpeta + "/$%%$$%%$$").c_str(), F_OK), -1) << "the test files are removed";
    tvtest::ResetUser();
    std::string absent = w + "\\absent";
    EXPECT_FALSE(AdmetNomsLlargs(absent.c_str()));
    EXPECT_EQ(tvtest::DarreraCaixa(), "Invalid directory: " + absent);

    EXPECT_TRUE(PotSerCamiDeXarxa("\\\\srv\\share\\f"));
    EXPECT_FALSE(PotSerCamiDeXarxa("C:\\data\\f"));
    EXPECT_FALSE(PotSerCamiDeXarxa(nullptr));
}

TEST(CamiPerMostrar, ShortenedPaths)
{
    struct Cas {
        const char *cami;
        int16_t n;
        const char *esperat;
    };
    // The number is the greatest length allowed, and -1 means no limit. The full drive path has 38
    // characters, so 38 leaves it alone. At 30 the leading folders give way to [...], which makes
    // 28. At 16 even the backslash after the drive goes, giving exactly 16. At 10 only the last
    // ten characters of the shortened text remain. A network path keeps its server and share, and
    // a relative path starts with the mark.
    const Cas casos[] = {
        {"C:\\aaaa\\bbbbbbbbbb\\cccccccccc\\file.txt", 30, "C:\\[...]\\cccccccccc\\file.txt"},
        {"C:\\aaaa\\bbbbbbbbbb\\cccccccccc\\file.txt", -1, "C:\\aaaa\\bbbbbbbbbb\\cccccccccc\\file.txt"},
        {"C:\\aaaa\\bbbbbbbbbb\\cccccccccc\\file.txt", 38, "C:\\aaaa\\bbbbbbbbbb\\cccccccccc\\file.txt"},
        {"C:\\aaaa\\bbbbbbbbbb\\cccccccccc\\file.txt", 10, "]\\file.txt"},
        {"C:\\aaaa\\bbbbbbbbbb\\cccccccccc\\file.txt", 16, "C:[...]\\file.txt"},
        {"\\\\srv\\share\\aaaa\\bbbbbbbbbb\\file.txt", 30, "\\\\srv\\share\\[...]\\file.txt"},
        {"aaaa\\bbbbbbbbbb\\cccccccccc\\file.txt", 28, "[...]\\cccccccccc\\file.txt"},
    };
    for (const auto &c : casos) {
        char cami[260];
        strcpy(cami, c.cami);
        EscurcaCamiPerMostrar(cami, c.n);
        EXPECT_STREQ(cami, c.esperat) << c.cami << " " << c.n;
        if (c.n >= 0) {
            EXPECT_LE(strlen(cami), size_t(c.n));
        }
    }
}

TEST(CamiPerMostrar, LongPathNote)
{
    tvtest::ObreTaulesMissatges();
    // 260 is MAX_PATH on Windows, which counts the terminator too, so a path of 260 characters is
    // already too long.
    std::string llarg(260, 'a');
    char text[512] = "Cannot open.";
    AfegeixAvisCamiLlarg(llarg.c_str(), text, sizeof text);
    // "Cannot open." has 12 characters and the two line breaks make 14: the note is appended after
    // a blank line, keeping the caller's text.
    EXPECT_EQ(std::string(text).substr(0, 14), "Cannot open.\n\n");
    EXPECT_NE(std::string(text).find("The name of the file is too long"), std::string::npos);
    char curt[20] = "x";
    AfegeixAvisCamiLlarg(llarg.c_str(), curt, sizeof curt);
    // Of the 20 bytes one is for the terminator, so the note is cut at 19 characters.
    EXPECT_EQ(strlen(curt), 19u) << "never beyond the buffer";
    char res[16] = "ok";
    AfegeixAvisCamiLlarg("C:\\a", res, sizeof res);
    EXPECT_STREQ(res, "ok");
}

TEST(Patrons, Matching)
{
    struct Cas {
        const char *cami, *patro;
        int coincideix;
    };
    // A pattern may be a list separated by semicolons, with a space allowed after each. One match
    // is enough, *.* also takes a name without a dot, and an empty pattern matches nothing. Bytes
    // E0 and C0 are à and À in Windows-1252, so accented letters fold as well.
    const Cas casos[] = {{"a.txt", "*.txt", 1},        {"a.doc", "*.txt", 0},     {"A.TXT", "*.txt", 1},
                         {"C:\\d\\a.txt", "*.txt", 1}, {"a.doc", "*.txt;*.doc", 1}, {"a.doc", "*.txt; *.doc", 1},
                         {"abc", "a?c", 1},            {"ac", "a?c", 0},          {"noext", "*.*", 1},
                         {"x.tar.gz", "*.gz", 1},      {"x", "", 0},              {"\xE0.txt", "\xC0.TXT", 1}};
    for (const auto &c : casos) EXPECT_EQ(CoincideixAmbPatro(c.cami, c.patro), c.coincideix) << c.cami << " " << c.patro;
}

// Expected values as Python's fnmatch.fnmatchcase gives them on the lower-cased text and pattern (no
// brackets: this matcher has none).
TEST(Patrons, WildcardsAsFnmatch)
{
    struct Cas {
        const char *text, *patro;
        bool coincideix;
    };
    // Several rows need the matcher to reconsider an earlier choice: for *ab? on abcabd the first
    // ab? covers abc and leaves text over, so the star must stretch to the second ab. The row with
    // three ss fails because mississippi has only two. Without the fourth argument, *.* requires a
    // real dot.
    const Cas casos[] = {
        {"a.txt", "*.txt", true},        {"a.doc", "*.txt", false},      {"A.TXT", "*.txt", true},
        {"abc", "a?c", true},            {"ac", "a?c", false},           {"abbc", "a?c", false},
        {"", "*", true},                 {"", "?", false},               {"", "", true},
        {"x", "", false},                {"abc", "*", true},             {"abc", "***", true},
        {"abc", "a*", true},             {"abc", "*c", true},            {"abc", "*b*", true},
        {"abc", "*d*", false},           {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*pi*", true}, {"mississippi", "*ss*ss*", true},
        {"mississippi", "*ss*ss*ss*", false}, {"aaab", "*a*a*a*b", true}, {"aab", "*a*a*a*b", false},
        {"ab", "a*?b", false},           {"ab", "a*?", true},            {"abab", "*ab", true},
        {"abcabd", "*ab?", true},        {"abcabd", "*abc", false},      {"c:\\d\\a.txt", "*\\a.txt", true},
        {"c:\\d\\a.txt", "c:\\*.txt", true}, {"c:\\d\\a.txt", "c:\\?\\*", true}, {"x.tar.gz", "*.gz", true},
        {"x.tar.gz", "*.tar", false},    {"noext", "*.*", false},        {"a.b", "*.*", true},
        {"a.b", "?.?", true},            {"a.bc", "?.?", false},
    };
    for (const Cas &c : casos) {
        // The folding function is applied to text and pattern alike, so folding to lower or to
        // upper case has to give the same answer.
        EXPECT_EQ(CoincideixComodins(c.text, c.patro, MinusculaAmbAccents), c.coincideix) << c.text << " " << c.patro;
        EXPECT_EQ(CoincideixComodins(c.text, c.patro, MajusculaAmbAccents), c.coincideix) << c.text << " " << c.patro;
    }
    // Where Windows differs: a final "*.*" takes a name without a dot too.
    EXPECT_TRUE(CoincideixComodins("noext", "*.*", MajusculaAmbAccents, true));
    EXPECT_TRUE(CoincideixComodins("a", "a*.*", MajusculaAmbAccents, true));
    // Only the final .* becomes optional; what stands before it must still match.
    EXPECT_FALSE(CoincideixComodins("b", "a*.*", MajusculaAmbAccents, true));
    EXPECT_TRUE(CoincideixComodins("\xE0.txt", "\xC0.TXT", MinusculaAmbAccents));
}

// Patterns that made a backtracking matcher try every way to split the text: each call has to return.
TEST(Patrons, ManyStarsOnALongTextEnd)
{
    const std::string a(400, 'a');
    const std::string patro = "*a*a*a*a*a*a*a*a*a*a*a*a*b";
    // The text has no b, so the match can only fail after the stars are exhausted. There is no
    // time limit in the code: a matcher that tries every split would show as a test that never
    // ends.
    EXPECT_FALSE(CoincideixComodins(a.c_str(), patro.c_str(), MinusculaAmbAccents));
    EXPECT_TRUE(CoincideixComodins((a + "b").c_str(), patro.c_str(), MinusculaAmbAccents));
    // The text ends in g, so the first pattern of the list fails both times, and the result rests
    // on the second: .b* finds no match in .img, while .i* does.
    EXPECT_EQ(CoincideixAmbPatro((a + ".img").c_str(), (patro + ";*a*a*a*a*a*a*a*a*a*a*.b*").c_str()), 0);
    EXPECT_EQ(CoincideixAmbPatro((a + ".img").c_str(), (patro + ";*a*a*a*a*a*a*a*a*a*a*.i*").c_str()), 1);
}

TEST(ExtensionsNormalitzades, CanonicalForms)
{
    // A known extension comes back in lower case with its dot, whatever the case or dot of the
    // input. The .rel forms are the exception: they keep their prefix, with a capital T or a 2,
    // and have no dot in front. Unknown text, a doubled dot and null all give an empty string and
    // not a null pointer.
    EXPECT_STREQ(DonaExtensioNormalitzada("DBF"), ".dbf");
    EXPECT_STREQ(DonaExtensioNormalitzada(".dbf"), ".dbf");
    EXPECT_STREQ(DonaExtensioNormalitzada("t.rel"), "T.rel");
    EXPECT_STREQ(DonaExtensioNormalitzada(".2.REL"), "2.rel");
    EXPECT_STREQ(DonaExtensioNormalitzada("..dbf"), "");
    EXPECT_STREQ(DonaExtensioNormalitzada("xyz"), "");
    EXPECT_STREQ(DonaExtensioNormalitzada("GeoTiff"), ".geotiff");
    EXPECT_STREQ(DonaExtensioNormalitzada(nullptr), "");
}

TEST(TresFitxers, ThreePaths)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    // The result is -1 when all three differ, 0 when the first equals the third and 1 when the
    // second does. Case is ignored and .. is resolved before comparing, so C:\x\..\b is C:\b. The
    // two matches account for the two boxes.
    EXPECT_EQ(ComprovaTresFitxersDiferents("C:\\a", "C:\\b", "C:\\c"), -1);
    EXPECT_EQ(ComprovaTresFitxersDiferents("C:\\a", "C:\\b", "c:\\A"), 0);
    EXPECT_EQ(ComprovaTresFitxersDiferents("C:\\a", "C:\\b", "C:\\x\\..\\b"), 1);
    EXPECT_EQ(tvtest::User().boxes.size(), 2u) << "each same pair is reported";
}

} // namespace
