/*
 * Checks the text helpers that work on NUL-terminated buffers: searching, trimming, bounded
 * copying, cutting, replacing and line-end conversion. Most of them change the caller's buffer in
 * place, so the tests run them on writable copies and look at both the return value and the text
 * left behind. Sizes count the terminator, and search results are pointers into the text searched.
 * The last tests cover helpers that return heap blocks, which the caller frees, and the
 * out-of-memory message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// Runs an in-place operation on a copy of a text in a roomy buffer and returns the result.
template <typename F> std::string EnBuffer(const std::string &text, F op)
{
    char buf[128];
    // The filler makes a lost terminator visible: the result would run on into Z characters. The
    // text must be shorter than the buffer, as its terminator is copied too.
    memset(buf, 'Z', sizeof buf);
    memcpy(buf, text.c_str(), text.size() + 1);
    op(buf);
    return buf;
}

} // namespace

TEST(Cadenes, BlankTestCountsOnlySpacesAndTabs)
{
    struct Cas {
        const char *text;
        int buida;
    } casos[] = {{"", 1}, {" \t ", 1}, {"\r", 0}, {"\n", 0}, {"\xA0", 0}, {"  a ", 0}};
    for (const auto &c : casos) EXPECT_EQ(EsCadenaBuida(c.text), c.buida) << '"' << c.text << '"';
}

TEST(Cadenes, SearchesAndCounts)
{
    EXPECT_EQ(PosicioCaracter("abcb", 'b'), 1);
    EXPECT_EQ(PosicioCaracter("abc", 'x'), -1);
    // Unlike strchr, the search does not find the terminator when asked for character 0.
    EXPECT_EQ(PosicioCaracter("abc", 0), -1);

    const char *t = "Hello World";
    EXPECT_EQ(CercaSubcadenaSenseMajuscules(t, "WORLD"), t + 6);
    EXPECT_EQ(CercaSubcadenaSenseMajuscules(t, ""), t);
    EXPECT_EQ(CercaSubcadenaSenseMajuscules("", "a"), nullptr);
    EXPECT_EQ(CercaSubcadenaSenseMajuscules("abc", "abcd"), nullptr);
    // Only ASCII letters fold: an accented capital is not its small letter.
    EXPECT_EQ(CercaSubcadenaSenseMajuscules("caf\xE9", "CAF\xC9"), nullptr);

    const char *a = "aaaa";
    // The last match may overlap an earlier one, so it starts at 2.
    EXPECT_EQ(CercaDarreraSubcadena(a, "aa"), a + 2);
    EXPECT_EQ(CercaDarreraSubcadena(a, ""), a);
    EXPECT_EQ(CercaDarreraSubcadena(a, "b"), nullptr);
    // Counting goes on after the end of each match, so "aaaa" holds "aa" twice and not three
    // times.
    EXPECT_EQ(ComptaSubcadena(a, "aa"), 2);
    EXPECT_EQ(ComptaSubcadena("abcabc", "bc"), 2);
    EXPECT_EQ(ComptaCaracter("a.b.c", '.'), 2);
    EXPECT_EQ(ComptaCaracter("abc", 0), 0);

    const char *f = "file.REL";
    EXPECT_EQ(AcabaAmbCadena(f, ".REL"), f + 4);
    EXPECT_EQ(AcabaAmbCadena(f, ".rel"), nullptr);
    EXPECT_EQ(AcabaAmbCadenaSenseMajuscules(f, ".rel"), f + 4);
    // An empty ending matches at the terminator, so the result is a valid pointer to an empty text
    // and not null.
    EXPECT_EQ(AcabaAmbCadena(f, ""), f + 8);
    EXPECT_EQ(AcabaAmbCadena("el", "file.REL"), nullptr);
    EXPECT_EQ(AcabaAmbCadena(nullptr, "x"), nullptr);
    EXPECT_EQ(AcabaAmbCadena(f, nullptr), nullptr);
}

TEST(Cadenes, Trimming)
{
    EXPECT_EQ(EnBuffer(" \t ab c \t", [](char *b) { TreuBlancsInicials(b); }), "ab c \t");
    EXPECT_EQ(EnBuffer(" \t ab c \t", [](char *b) { TreuBlancsFinals(b); }), " \t ab c");
    EXPECT_EQ(EnBuffer(" \t ab c \t", [](char *b) { TreuBlancsExtrems(b); }), "ab c");
    EXPECT_EQ(EnBuffer("\xA0x\r\n", [](char *b) { TreuBlancsExtrems(b); }), "\xA0x\r\n");
    EXPECT_EQ(TreuBlancsInicials(nullptr), nullptr);
    EXPECT_EQ(TreuBlancsFinals(nullptr), nullptr);
    EXPECT_EQ(TreuBlancsExtrems(nullptr), nullptr);

    // n limits how many characters are looked at. Trimming the start of "  abcdef" with n = 5
    // keeps what is left of the first five, "abc". Trimming the end of "ab  x" with n = 4 gives
    // "ab" and loses the x. Without a blank to remove, the text stays whole even beyond n.
    struct CasN {
        const char *text;
        size_t n;
        const char *inicials;
        const char *finals;
    } casos[] = {
        {"  abcdef", 5, "abc", "  abcdef"},
        {"abcdef", 2, "abcdef", "abcdef"},
        {"ab  x", 4, "ab  x", "ab"},
        {"abcd  ", 3, "abcd  ", "abcd  "},
        {"    ", 4, "", ""},
        {"  ab", 0, "  ab", "  ab"},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(EnBuffer(c.text, [&](char *b) { TreuBlancsInicialsN(b, c.n); }), c.inicials) << c.text << "," << c.n;
        EXPECT_EQ(EnBuffer(c.text, [&](char *b) { TreuBlancsFinalsN(b, c.n); }), c.finals) << c.text << "," << c.n;
    }

    char b[16] = "ab\r\n\n";
    // The result says whether something was removed, not how many characters.
    EXPECT_EQ(TreuSaltsDeLiniaFinals(b), 1);
    EXPECT_STREQ(b, "ab");
    EXPECT_EQ(TreuSaltsDeLiniaFinals(b), 0);
    char c[16] = "a\r\nb\n";
    // Just the first three characters, a CR LF, are considered. Cutting after the a also drops the
    // second line.
    EXPECT_EQ(TreuSaltsDeLiniaFinalsN(c, 3), 1);
    EXPECT_STREQ(c, "a");
    EXPECT_EQ(TreuSaltsDeLiniaFinalsN(c, 0), 0);
}

TEST(Cadenes, BoundedCopyAndConcatenation)
{
    char d[8];
    memset(d, 'Z', sizeof d);
    // A size of 4 leaves room for three characters and the terminator.
    CopiaCadenaAcotada(d, "abcdef", 4);
    EXPECT_STREQ(d, "abc");
    EXPECT_EQ(d[4], 'Z'); // nothing past the size is touched
    memset(d, 'Z', sizeof d);
    CopiaCadenaAcotada(d, "ab", 6);
    // Building both strings with an explicit length makes the comparison include the NUL bytes,
    // which would otherwise end it early.
    EXPECT_EQ(std::string(d, 6), std::string("ab\0\0\0\0", 6)); // the rest is NUL-filled
    CopiaCadenaAcotada(d, "abc", 1);
    EXPECT_STREQ(d, "");
    d[0] = 'x';
    // Even size 0 writes a terminator, so the destination must have at least one byte.
    CopiaCadenaAcotada(d, "abc", 0);
    EXPECT_EQ(d[0], 0);

    struct Cas {
        const char *dest, *src;
        size_t size;
        const char *result;
    } casos[] = {
        {"abc", "def", 5, "abcd"},
        {"abcdefghij", "xyz", 5, "abcd"},
        {"abc", "def", 7, "abcdef"},
        {"abc", "def", 4, "abc"},
        {"", "def", 1, ""},
    };
    for (const auto &c : casos) {
        char buf[32];
        strcpy(buf, c.dest);
        EXPECT_STREQ(ConcatenaCadenaAcotada(buf, c.src, c.size), c.result) << c.dest << "+" << c.src << "," << c.size;
        // The first call changed the buffer, so it is filled again before the second function gets
        // the same case.
        strcpy(buf, c.dest);
        EXPECT_STREQ(ConcatenaCadenaLimitada(buf, c.src, c.size), c.result) << c.dest << "+" << c.src << "," << c.size;
    }
    char e[8] = "abc";
    ConcatenaCadenaAcotada(e, "x", 0);
    EXPECT_STREQ(e, "");
}

TEST(Cadenes, CuttingAndReplacing)
{
    char kv[32] = "key=>value";
    // The cut overwrites the first character of the separator and the result starts one byte
    // later, so with "=>" the ">" stays in front of the value.
    char *rest = TallaCadenaALaSubcadena(kv, "=>");
    EXPECT_STREQ(kv, "key");
    EXPECT_STREQ(rest, ">value");
    char nokv[8] = "abc";
    EXPECT_EQ(TallaCadenaALaSubcadena(nokv, "=>"), nullptr);
    EXPECT_STREQ(nokv, "abc");

    char kc[16] = "a=b=c";
    EXPECT_STREQ(TallaCadenaAlCaracter(kc, '='), "b=c");
    EXPECT_STREQ(kc, "a");
    EXPECT_EQ(TallaCadenaAlCaracter(kc, '#'), nullptr);

    char s[16] = "a/b/c";
    EXPECT_STREQ(SubstitueixCaracter(s, '/', '\\'), "a\\b\\c");

    struct Cas {
        const char *text, *old_s, *new_s, *result;
    } casos[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"one two one", "one", "1", "1 two 1"},
        {"x--y--", "--", "+", "x+y+"},
        {"abc", "z", "zz", "abc"},
        {"abab", "ab", "ba", "baba"},
        {"abc", "", "x", "abc"},
    };
    for (const auto &c : casos) {
        // The predicted length, without the terminator, must match what the replacement really
        // produces, since a caller can size its buffer from it. Inserted text is not searched
        // again: "aaa" with a turned into aa stops at six letters.
        EXPECT_EQ(DonaLlargadaAmbSubstitucio(c.text, c.old_s, c.new_s), int(strlen(c.result))) << c.text;
        EXPECT_EQ(EnBuffer(c.text, [&](char *b) { SubstitueixSubcadena(b, c.old_s, c.new_s); }), c.result) << c.text;
    }
}

TEST(Cadenes, LineEnds)
{
    char a[16] = "a\nb";
    // The result counts the terminator: "a\r\nb" has four characters, so it is 5, and an empty
    // text gives 1.
    EXPECT_EQ(ConverteixLFaCRLF(a), 5);
    EXPECT_STREQ(a, "a\r\nb");
    EXPECT_EQ(ConverteixLFaCRLF(a), 6); // an existing CR LF gets a second CR
    EXPECT_STREQ(a, "a\r\r\nb");
    char e[4] = "";
    EXPECT_EQ(ConverteixLFaCRLF(e), 1);

    char b[16] = "a\r\r\nb\r";
    // One CR is removed before each LF. A second CR before it, or one with no LF after it, stays.
    EXPECT_STREQ(ConverteixCRLFaLF(b), "a\r\nb\r");
    char c[16] = "x\r\ny\r\n";
    EXPECT_STREQ(ConverteixCRLFaLF(c), "x\ny\n");
}

TEST(Cadenes, HeapTexts)
{
    char *p = (char *)malloc(4);
    strcpy(p, "abc");
    // The length leaves out the terminator. The block may move when resized, so the returned
    // pointer replaces the old one.
    p = ReajustaCadena(p, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "a");
    free(p);

    char *q = DuplicaCadenaAmbPrefix("path", '@');
    EXPECT_STREQ(q, "@path");
    free(q);
    EXPECT_EQ(DuplicaCadenaAmbPrefix(nullptr, '@'), nullptr);

    char r[16] = "name";
    // The prefix is inserted into the same buffer, which must have room for both texts.
    EXPECT_STREQ(AfegeixPrefixCadena(r, "C:\\"), "C:\\name");
    EXPECT_EQ(AfegeixPrefixCadena(nullptr, "x"), nullptr);

    char *m = DuplicaCadenaAmbMidaMinima("ab", 100);
    EXPECT_STREQ(m, "ab");
    m[99] = 'x'; // ASan checks that the block has the minimum size
    free(m);

    char *dyn = nullptr;
    // Starting from null creates the text. The address of the pointer is passed because growing
    // may move the block; 0 means success.
    EXPECT_EQ(AfegeixACadenaDinamica(&dyn, "one"), 0);
    EXPECT_EQ(AfegeixACadenaDinamica(&dyn, ",two"), 0);
    EXPECT_STREQ(dyn, "one,two");
    free(dyn);
}

TEST(Cadenes, OutOfMemoryReportShowsMessage264)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    EXPECT_EQ(MostraErrorMancaMemoria(), IDOK);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Out of memory");
    EXPECT_EQ(tvtest::User().beeps, std::vector<UINT>{MB_ICONHAND});
}
