/*
 * Pins down how the text helpers classify, trim, copy and compare bytes, mostly with tables of
 * inputs and expected results that a loop runs through. The tests share no state, so their order
 * does not matter. Several helpers are called both with a C string and with a std::string or
 * counted view: a null pointer needs the first form, an embedded NUL the second. Bytes above 0x7F
 * are written as hex escapes, so the expectations do not depend on the encoding of the source.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "general/camins.h"
#include "general/textcomu.h"

using namespace std::string_view_literals;

TEST(TextComu, BlanksAreSpaceAndTabOnly)
{
    for (char c : {' ', '\t'}) EXPECT_TRUE(EsBlanc(c)) << int(c);
    // 0xA0 is the no-break space of the Latin code pages and must not pass for a blank. Line ends
    // do not either.
    for (char c : {'\r', '\n', '\v', '\f', '\0', '\xA0', 'a'}) EXPECT_FALSE(EsBlanc(c)) << int(c);

    struct Cas {
        const char *text;
        bool blanc;
    } casos[] = {{nullptr, true}, {"", true}, {" \t ", true}, {"\r\n", false}, {" a", false}, {"\xA0", false}};
    for (const auto &c : casos) {
        EXPECT_EQ(EsTextBlanc(c.text), c.blanc) << (c.text ? c.text : "(null)");
        // A std::string cannot be built from a null pointer, so the null row goes through the
        // pointer form alone.
        if (c.text) {
            EXPECT_EQ(EsTextBlanc(std::string(c.text)), c.blanc) << c.text;
        }
    }
    // A NUL inside a counted text is a character like any other.
    EXPECT_FALSE(EsTextBlanc(" \0 "sv));
}

TEST(TextComu, FixedWidthFieldsOfSpacesWithOrWithoutNuls)
{
    // The two answers part only where NULs appear: two spaces and two NULs fail the first check
    // and pass the second. A tab fails both, and an empty field passes both.
    struct Cas {
        std::string_view camp;
        bool espais, espais_o_nuls;
    } casos[] = {{""sv, true, true},        {"    "sv, true, true},      {"  \0\0"sv, false, true},
                 {"\0\0\0"sv, false, true}, {" \t "sv, false, false},    {"  1 "sv, false, false}};
    for (const auto &c : casos) {
        EXPECT_EQ(EsCampDEspais(c.camp.data(), c.camp.size()), c.espais) << c.camp.size();
        EXPECT_EQ(EsCampDEspaisONuls(c.camp.data(), c.camp.size()), c.espais_o_nuls) << c.camp.size();
    }
    // Only the n bytes asked for are read: what follows does not count.
    EXPECT_TRUE(EsCampDEspais("  x", 2));
}

TEST(TextComu, TrimmingKeepsWhatEachFormDoesNotTrim)
{
    // The columns go from one trimming rule to the next. For "\r\nx \r\n\t" the first takes only
    // the final tab, the second takes the whole tail of blanks and line ends but leaves the
    // leading "\r\n", and the third finds no space at either end and changes nothing.
    struct Cas {
        const char *text, *blancs, *blancs_i_salts, *espais;
    } casos[] = {
        {"", "", "", ""},
        {" \t ", "", "", "\t"},
        {" \ta b\t ", "a b", "a b", "\ta b\t"},
        {"  x  ", "x", "x", "x"},
        {"\tx\r\n", "x\r\n", "x", "\tx\r\n"},
        {"\r\nx \r\n\t", "\r\nx \r\n", "\r\nx", "\r\nx \r\n\t"},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(RetallaBlancs(c.text), c.blancs) << '"' << c.text << '"';
        EXPECT_EQ(RetallaBlancsISaltsFinals(c.text), c.blancs_i_salts) << '"' << c.text << '"';
        EXPECT_EQ(RetallaEspais(c.text), c.espais) << '"' << c.text << '"';
    }
    EXPECT_EQ(RetallaEspais(nullptr), "");
}

TEST(TextComu, TrimmingCountedCellsAndFixedWidthFields)
{
    // A table cell: spaces only go, a NUL is a byte like any other.
    struct CasCella {
        // In the last row 5 bytes become 3: the outer spaces go and both NULs stay.
        std::string_view cella, espais;
    } cel[] = {{""sv, ""sv}, {"    "sv, ""sv}, {" ab c  "sv, "ab c"sv}, {"\tx \t"sv, "\tx \t"sv},
               {" \0x\0 "sv, "\0x\0"sv}};
    for (const auto &c : cel) EXPECT_EQ(RetallaEspais(c.cella), c.espais) << c.cella.size();

    // A fixed-width field: the first NUL ends it, blanks (space and tab) go at both ends.
    struct CasCamp {
        // The width n is given apart from the view. With n = 3, "abcdef" yields "abc" although no
        // NUL ends it. The 8 given for a view of 7 bytes also takes in the literal's own
        // terminator.
        std::string_view camp;
        size_t n;
        const char *retallat;
    } camps[] = {{"  ab  "sv, 6, "ab"}, {"\t a b \t"sv, 7, "a b"}, {" ab\0cd "sv, 8, "ab"},
                 {"abcdef"sv, 3, "abc"},  {"      "sv, 6, ""},     {"x"sv, 0, ""},
                 {"\r\nx "sv, 4, "\r\nx"}};
    for (const auto &c : camps) EXPECT_EQ(RetallaBlancsCamp(c.camp.data(), c.n), c.retallat) << c.camp.size() << " " << c.n;
}

TEST(TextComu, HeapCopies)
{
    // The cast gives the null a char pointer type, which selects the C string overload.
    EXPECT_EQ(DuplicaText(static_cast<const char *>(nullptr)), nullptr);
    EXPECT_EQ(DuplicaTextOAvisa(static_cast<const char *>(nullptr)), nullptr);

    const char *original = "carpeta\\a.rel";
    // All four copies are made before the first pass of the loop. Each must be a separate block
    // that free() accepts, hence the check on the address as well as on the content.
    for (char *c : {DuplicaText(original), DuplicaTextOAvisa(original), DuplicaText(std::string(original)),
                    DuplicaTextOAvisa(std::string(original))}) {
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c, original);
        EXPECT_STREQ(c, original);
        free(c);
    }

    // The flag only ever goes up: a null text is no failure, and a later success does not hide an earlier one.
    bool falla = false;
    EXPECT_EQ(DuplicaTextAcumulant(static_cast<const char *>(nullptr), &falla), nullptr);
    EXPECT_FALSE(falla);
    char *c = DuplicaTextAcumulant(std::string("x"), &falla);
    EXPECT_STREQ(c, "x");
    EXPECT_FALSE(falla);
    free(c);
    // Set by hand to stand for an earlier failure. The copy below succeeds and must leave it true,
    // so a caller can make several copies and look at the flag once.
    falla = true;
    c = DuplicaTextAcumulant("y", &falla);
    EXPECT_STREQ(c, "y");
    EXPECT_TRUE(falla);
    free(c);
}

TEST(TextComu, CaseInsensitiveEqualityFoldsAsciiOnly)
{
    // "@" and "`" (0x40 and 0x60), like "[" and "{", differ only in bit 0x20, just as "A" and "a"
    // do, so folding by that bit alone would wrongly match them. The same holds for 0xC9 and 0xE9.
    // A null counts as an empty text.
    struct Cas {
        const char *a, *b;
        bool iguals;
    } casos[] = {{"UTM", "utm", true},    {"Zone", "zONE", true}, {"", "", true},           {"ab", "abc", false},
                 {"a", "b", false},       {"@", "`", false},      {"[", "{", false},        {"\xC9", "\xE9", false},
                 {nullptr, "", true},     {nullptr, nullptr, true}, {nullptr, "a", false}};
    for (const auto &c : casos) {
        EXPECT_EQ(IgualsSenseMajuscules(c.a, c.b), c.iguals) << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
        if (c.a && c.b) {
            EXPECT_EQ(IgualsSenseMajuscules(std::string(c.a), std::string(c.b)), c.iguals) << c.a;
        }
    }
    // Counted texts compare every byte, NULs too.
    EXPECT_TRUE(IgualsSenseMajuscules("a\0B"sv, "A\0b"sv));
    EXPECT_FALSE(IgualsSenseMajuscules("a\0b"sv, "a\0c"sv));

    EXPECT_TRUE(IgualsSenseMajusculesN("HELLO world", "hello WORLD!", 11));
    // The first 11 characters match. The twelfth sets the NUL that ends the first text against
    // "!", so a shorter text is not equal to a longer one.
    EXPECT_FALSE(IgualsSenseMajusculesN("HELLO world", "hello WORLD!", 12));
    EXPECT_TRUE(IgualsSenseMajusculesN("abc", "abd", 2));
    EXPECT_TRUE(IgualsSenseMajusculesN("x", "anything", 0));
    // A NUL in both ends the comparison: the bytes after it are not read.
    EXPECT_TRUE(IgualsSenseMajusculesN("AB\0x", "ab\0y", 4));
}

TEST(TextComu, PathSeparators)
{
    EXPECT_TRUE(EsSeparadorCami('\\'));
    EXPECT_TRUE(EsSeparadorCami('/'));
    // The NUL has to be refused too, or a scan for separators would take the end of a text for
    // one.
    for (char c : {':', '.', ' ', '\0', '|'}) EXPECT_FALSE(EsSeparadorCami(c)) << int(c);
}
