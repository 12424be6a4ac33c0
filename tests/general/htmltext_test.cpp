#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compat/paths.h"
#include "general/htmltext.h"
#include "testenv.h"

namespace {

using tvtest::W;

std::string Pla(std::string text, int flags)
{
    text.resize(text.size() + 16, '\0');
    HtmlATextPla(text.data(), flags);
    return text.c_str();
}

} // namespace

TEST(HtmlText, EntityNames)
{
    struct Cas {
        const char *nom;
        int codi;
    } casos[] = {{"eacute", 233}, {"Uuml", 220}, {"yuml", 255}, {"iexcl", 161}, {"#65", 65},  {"amp", 38},
                 {"quot", 34},    {"apos", 39},  {"lt", 60},    {"gt", 62},     {"EACUTE", -1}, {"nbsp", -1},
                 {"#x41", -1},    {"", -1},      {"#", -1},     {"#300", -1},   {"bogus", -1}};
    for (const Cas &c : casos) EXPECT_EQ(DonaCaracterEntitatHTML(c.nom), c.codi) << c.nom;
    // Every Latin-1 character from 161 on has a name that leads back to it.
    char text[64] = "";
    for (int c = 161; c <= 255; c++) {
        text[0] = (char)c;
        text[1] = 0;
        ASSERT_EQ(TextAEntitatsHTML(text, sizeof text, 0), 0);
        ASSERT_EQ(text[0], '&');
        std::string nom(text + 1, strlen(text) - 2);
        EXPECT_EQ(DonaCaracterEntitatHTML(nom.c_str()), c) << nom;
    }
}

TEST(HtmlText, TextToEntitiesWithinTheBuffer)
{
    char text[32] = "caf\xE9";
    EXPECT_EQ(TextAEntitatsHTML(text, sizeof text, 0), 0);
    EXPECT_STREQ(text, "caf&eacute;");

    char curt[8] = "caf\xE9";
    EXPECT_EQ(TextAEntitatsHTML(curt, sizeof curt, 0), 1);
    EXPECT_STREQ(curt, "caf");

    char blancs[32] = "a b\xA0";
    EXPECT_EQ(TextAEntitatsHTML(blancs, sizeof blancs, 1), 0);
    EXPECT_STREQ(blancs, "a&nbsp;b\xA0"); // the no-break space itself stays
}

TEST(HtmlText, TitleOfAnHtmlFile)
{
    std::string dir = tvtest::NewFolder("html");
    struct Cas {
        const char *contingut;
        const char *titol;
    } casos[] = {
        {"<html><head>\n<title>Land\nuse</title></head>", "Land use"},
        {"<TITLE>Roads &amp; rails</TITLE>", "Roads & rails"},
        {"<Title>A&nbsp;B &eacute; &bogus; C</Title>", "A B \xE9 _ C"},
        {"x\r\n<title>Windows lines\r\nhere</title>\r\n", "Windows lines here"},
    };
    int i = 0;
    for (const Cas &c : casos) {
        std::string path = dir + "/t" + std::to_string(i++) + ".htm";
        tvtest::WriteFile(path, c.contingut);
        char out[64] = "unchanged";
        EXPECT_EQ(LlegeixTitolHTML(W(path).c_str(), out, "default", sizeof out), 0);
        EXPECT_STREQ(out, c.titol) << c.contingut;
    }

    // No title: the caller's text stays (decoded); a missing file gives the default and 1.
    std::string sense = dir + "/none.htm";
    tvtest::WriteFile(sense, "<html>no title</html>");
    char out[64] = "kept &amp; decoded";
    EXPECT_EQ(LlegeixTitolHTML(W(sense).c_str(), out, "default", sizeof out), 0);
    EXPECT_STREQ(out, "kept & decoded");
    EXPECT_EQ(LlegeixTitolHTML(W(dir + "/missing.htm").c_str(), out, "default", sizeof out), 1);
    EXPECT_STREQ(out, "default");

    // A title longer than the buffer is cut and marked.
    std::string llarg = dir + "/long.htm";
    tvtest::WriteFile(llarg, "<title>" + std::string(100, 'x') + "</title>");
    char curt[16];
    LlegeixTitolHTML(W(llarg).c_str(), curt, "", sizeof curt);
    EXPECT_STREQ(curt, "xxxxxxxxxxxx...");
}

TEST(HtmlText, HtmlToPlainText)
{
    EXPECT_EQ(Pla("a<br>b<p>c<b>d</b>", 0), "a\r\nb\r\n\r\ncd");
    EXPECT_EQ(Pla("a<br>b<p>c<b>d</b>", 2), "a\r\nb\r\n\r\ncd\r\n");
    EXPECT_EQ(Pla("x<br class=y>z<p align=c>w", 0), "x\r\nz\r\n\r\nw");
    EXPECT_EQ(Pla("a<b>b<c", 0), "ab<c");       // a "<" without ">" ends the conversion
    EXPECT_EQ(Pla("a<x>>y>b", 0), "ay>b");      // a run of ">" ends at its last
    EXPECT_EQ(Pla("a&amp;b", 0), "a&amp;b");    // entities are not decoded
    // An XML declaration goes with the line end after it; <br> means nothing in XML.
    EXPECT_EQ(Pla("<?xml version=\"1.0\"?>\r\n<a>x<br>y</a>", 0), "xy");
    // A paragraph mark at the very start has no room for a blank line in place: one line end.
    EXPECT_EQ(Pla("<p>a", 0), "\r\na");
    // A text with no tag comes back as it was, line ends, entities and a text without ">" alike; a text
    // with no tag as attribute text loses its line ends.
    for (int flags : {0, 2, 4, 6})
        for (const char *t : {"", "c:\\dades\\llegenda.htm", "a\r\nb &amp; c>d", "?xml version=\"1.0\"?>"})
            EXPECT_EQ(Pla(t, flags), t) << flags << " " << t;
    EXPECT_EQ(Pla("a\r\nb", 1), "ab");
}

TEST(HtmlText, HtmlToAttributeText)
{
    EXPECT_EQ(Pla("<a href=\"x.htm\" target=_top>link</a>", 1), "href=\"x.htm\" target=_toplink");
    EXPECT_EQ(Pla("<img src=\"a.png\" alt=b>", 5), "src=\"a.png\"\r\n alt=b");
    EXPECT_EQ(Pla("<br>\r\ntext", 1), "text");
}

TEST(HtmlText, PrepareForHtml)
{
    char t1[64] = "<HTML><pre>keep <b>this</b></pre></html>\r\n";
    EXPECT_EQ(PreparaTextPerHTML(t1, 0), 0);
    EXPECT_STREQ(t1, "keep <b>this</b>");

    char t2[32] = "a&b<c";
    EXPECT_EQ(PreparaTextPerHTML(t2, 20), 0);
    EXPECT_STREQ(t2, "a&amp;b&lt;c");

    char t3[16] = "a&b";
    EXPECT_EQ(PreparaTextPerHTML(t3, 1), 1);
    EXPECT_STREQ(t3, "ab");
}

TEST(HtmlText, Markers)
{
    char t[64] = "run <ARG=a>>b> now";
    EXPECT_STREQ(ExtreuValorMarca(t, "<arg="), "a>b");
    char sense[32] = "no marker";
    EXPECT_STREQ(ExtreuValorMarca(sense, "<ARG="), "");
    char obert[32] = "x <ARG=abc";
    EXPECT_STREQ(ExtreuValorMarca(obert, "<ARG="), "");

    EXPECT_EQ(HiHaMarca("x <ARG=a>>", "<ARG="), 0);
    EXPECT_EQ(HiHaMarca("x <arg=a>> b>", "<ARG="), 1);
    EXPECT_EQ(HiHaMarca("x", "<ARG="), 0);
}

TEST(HtmlText, Colours)
{
    struct Cas {
        const char *text;
        int resultat;
        COLORREF color;
    } casos[] = {
        {"White", 0, 0xFFFFFF},       {"darksalmon", 0, 0x7A96E9}, {"#102030", 0, 0x302010},
        {"#aBcDeF", 0, 0xEFCDAB},     {"Grey", 0, 0x808080},       {"yellowgreen", 0, 0x32CD9A},
        {"aliceblue", 0, 0xFFF8F0},   {"nocolour", 1, 0},          {"#12345", 1, 0},
        {"#12345G", 1, 0},            {"", 1, 0},
    };
    for (const Cas &c : casos) {
        COLORREF color = 0xDEAD;
        EXPECT_EQ(NomColorAHex(&color, c.text), c.resultat) << c.text;
        EXPECT_EQ(color, c.color) << c.text;
    }
    char out[8];
    EXPECT_STREQ(ColorAHex(out, 0x302010), "#102030");
    EXPECT_STREQ(ColorAHex(out, 0xFFEEDD), "#DDEEFF");
    EXPECT_EQ(HexAByte("fF"), 255);
    EXPECT_EQ(HexAByte("0a"), 10);
    EXPECT_EQ(HexAByte("g0"), -1);
    EXPECT_EQ(HexAByte("0"), -1);
}

TEST(HtmlText, BareAmpersands)
{
    char t[64] = "a & b &amp; c&d";
    EXPECT_STREQ(EscapaAmpersandsHTML(t), "a &amp; b &amp; c&amp;d");
    char u[64] = "&x;&";
    EXPECT_STREQ(EscapaAmpersandsHTML(u), "&x;&amp;");
}

TEST(HtmlText, RelLineBreaks)
{
    char t[64] = "one\ntwo\nthree";
    EscapaTextREL(t, sizeof t);
    EXPECT_STREQ(t, "one <br REL>two <br REL>three");
    DesescapaTextREL(t);
    EXPECT_STREQ(t, "one\ntwo\nthree");

    char u[64] = "say \\\"hi\\\" <BR rel>end";
    EXPECT_STREQ(DesescapaTextREL(u), "say \"hi\"\nend");

    // Short of room: the text is cut so that the result always fits.
    for (size_t mida = 10; mida < 24; mida++) {
        char v[64] = "abcdefgh\nijklmnopq";
        EscapaTextREL(v, mida);
        EXPECT_LT(strlen(v), mida) << mida;
    }
    char w[16] = "ab\ncdefghijkl";
    EscapaTextREL(w, sizeof w);
    EXPECT_STREQ(w, "ab <br REL>cdef");
}
