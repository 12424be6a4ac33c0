// Text services of the metadata documents: appending with a format, escaping for HTML and XML, the ISO
// 639-1 codes of the language table and the message language of a record's slot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../dbf/dbf_util.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_text.h"
#include "metadata/idiomes.h"
#include "metadata/metadades.h"
#include "carpeta_idiomes.h"
#include "testenv.h"

namespace {

// Runs the escaping on a heap copy and returns the result as a string. The copy is handed over to
// EscapaTextPerSortida: only the pointer that comes back is freed here, whether it is the copy
// itself or a new block.
std::string Escapa(const std::string &text, int tipus)
{
    char *t = strdup(text.c_str());
    char *r = EscapaTextPerSortida(t, tipus);
    std::string s = r;
    // CadenaBuidaMD is the shared empty text, not a heap block, so it must not reach free.
    if (r != CadenaBuidaMD) free(r);
    return s;
}

} // namespace

TEST(TextMD, AppendingThroughAFormat)
{
    char *text = nullptr;
    size_t capacitat = 0;
    // The first %s of the format stands for the text gathered so far and the second for the new
    // value. A null text counts as empty, so this call gives "first" and the next, with ", *"
    // between the two, gives "first, *second".
    AfegeixTextAmbFormat(&text, &capacitat, "%s%s", "first");
    AfegeixTextAmbFormat(&text, &capacitat, "%s, *%s", "second");
    EXPECT_STREQ(text, "first, *second");
    // A value is never read as a conversion; "%%" is a percent sign.
    AfegeixTextAmbFormat(&text, &capacitat, "%s (100%%) %s", "%s%n%d");
    EXPECT_STREQ(text, "first, *second (100%) %s%n%d");
    EXPECT_GE(capacitat, strlen(text));
    // A long value is taken whole.
    std::string llarg(100000, 'x');
    AfegeixTextAmbFormat(&text, &capacitat, "%s%s", llarg.c_str());
    EXPECT_EQ(strlen(text), strlen("first, *second (100%) %s%n%d") + llarg.size());
    free(text);
}

TEST(TextMD, EscapingForHtmlAndXml)
{
    // Kind 1 escapes "<" and an ampersand that opens no entity, leaving ">" and quotes alone. Kind
    // 2 escapes the five XML markup characters, even the ampersand of an existing entity, and
    // turns byte 0x92 into an apostrophe entity. Kinds 0 and 3 change nothing.
    const struct {
        std::string text;
        int tipus;
        std::string esperat;
    } casos[] = {
        {"a < b & c &amp; d", 1, "a &lt; b &amp; c &amp; d"},
        {"a > b \"q\" 'x'", 1, "a > b \"q\" 'x'"},
        {"x &copy; y & z;", 1, "x &copy; y &amp; z;"},
        {"&&;", 1, "&&;"},
        {"a & b", 2, "a &amp; b"},
        {"it's <x> \"q\" &amp;", 2, "it&apos;s &lt;x&gt; &quot;q&quot; &amp;amp;"},
        {"it\x92s \x95 item", 2, "it&apos;s \x95 item"},
        {"\x95 only", 2, "\x95 only"},
        {"a < b", 0, "a < b"},
        {"a < b", 3, "a < b"},
        {"", 1, ""},
    };
    for (const auto &c : casos) EXPECT_EQ(Escapa(c.text, c.tipus), c.esperat) << c.text << " kind " << c.tipus;
    // The same pointer comes back when nothing changes.
    char *t = strdup("plain > text");
    // Pointers are compared, not texts: no new block may be made for an unchanged value, and the
    // caller still has only one to free.
    EXPECT_EQ(EscapaTextPerSortida(t, 1), t);
    free(t);
    EXPECT_EQ(EscapaTextPerSortida(CadenaBuidaMD, 2), CadenaBuidaMD);
}

// Many markup characters in one value: every one is replaced. An ampersand opens an entity when a ";"
// comes before the next blank.
TEST(TextMD, EscapingAValueFullOfMarkup)
{
    // In the first text no blank separates the pairs, so the one ";" at the end makes every
    // ampersand an entity opener for kind 1, which keeps them all. In text_blancs a blank follows
    // each ampersand before that ";", so each becomes "&amp;". Kind 2 ignores the ";" and grows
    // 40000 characters to 180000.
    std::string text, xml, html, text_blancs, html_blancs;
    for (int i = 0; i < 20000; i++) {
        text += "&<";
        xml += "&amp;&lt;";
        html += "&&lt;";
        text_blancs += "& <";
        html_blancs += "&amp; &lt;";
    }
    EXPECT_EQ(Escapa(text + ";", 2), xml + ";");
    EXPECT_EQ(Escapa(text + ";", 1), html + ";");
    EXPECT_EQ(Escapa(text_blancs + ";", 1), html_blancs + ";");
}

namespace {

// Fixture for the tests that read the language table or switch the program's language.
class IdiomesMD : public tvtest::CarpetaIdiomes {
  protected:
    void TearDown() override
    {
        tvtest::CarpetaIdiomes::TearDown();
        // The language is global state, so a test that changes it must not leave it changed for
        // the next one.
        CanviaIdiomaStb(IDIOMA_ANGLES);
    }
    void Taula(const std::vector<dbftest::CampCru> &camps, const std::vector<std::string> &files)
    {
        tvtest::CarpetaIdiomes::Taula("language.dbf", camps, files);
    }
};

} // namespace

TEST_F(IdiomesMD, IsoCodesBothWaysIgnoringCase)
{
    // Each record is its fields packed at their widths: "catCatalan ca" is 3 characters of code, 8
    // of name padded with a blank, and 2 of ISO code.
    Taula({{"ID_LANG", 'C', 3}, {"NOM_US", 'C', 8}, {"639_1", 'C', 2}},
          {"catCatalan ca", "engEnglish en", "spaSpanish es", "fraFrench  fr"});
    const struct {
        const char *codi, *idioma;
    } a_idioma[] = {{"en", "eng"}, {"EN", "eng"}, {"Fr", "fra"}, {"xx", ""}, {nullptr, ""}};
    for (const auto &c : a_idioma)
        EXPECT_STREQ(DonaIdiomaDeCodi639_1(c.codi), c.idioma) << (c.codi ? c.codi : "null");
    const struct {
        const char *idioma, *codi;
    } a_codi[] = {{"spa", "es"}, {"SPA", "es"}, {"cat", "ca"}, {"deu", ""}, {nullptr, ""}};
    for (const auto &c : a_codi)
        EXPECT_STREQ(DonaCodi639_1DIdioma(c.idioma), c.codi) << (c.idioma ? c.idioma : "null");
    // Not found means the shared empty text itself, so callers may compare the pointer.
    EXPECT_EQ(DonaCodi639_1DIdioma("deu"), CadenaBuidaMD);
}

TEST_F(IdiomesMD, WithoutTheIsoFieldNothingIsFound)
{
    Taula({{"ID_LANG", 'C', 3}, {"NOM_US", 'C', 8}}, {"catCatalan ", "engEnglish "});
    EXPECT_EQ(DonaIdiomaDeCodi639_1("en"), CadenaBuidaMD);
    EXPECT_EQ(DonaCodi639_1DIdioma("eng"), CadenaBuidaMD);
}

TEST_F(IdiomesMD, NoTableNoCode)
{
    EXPECT_EQ(DonaIdiomaDeCodi639_1("en"), CadenaBuidaMD);
}

TEST_F(IdiomesMD, MessageLanguageOfASlot)
{
    IDIOMES_METADADES idiomes;
    InicialitzaIdiomesMetadades(&idiomes);
    const char *codis[4] = {"cat", "fra", "eng", "   "};
    for (int i = 0; i < 4; i++) strcpy(idiomes.idioma[i].codi, codis[i]);
    // The slot fields say where each program language sits in the record: Catalan first, English
    // third, Spanish nowhere.
    idiomes.slot_catala = 0;
    idiomes.slot_angles = 2;
    idiomes.slot_castella = SLOT_IDIOMA_ABSENT;
    ASSERT_EQ(TaulesStb.IdiomaActual, IDIOMA_ANGLES);
    // Slot 0 is the Catalan one and gives Catalan. French, the blank slot 3 and slot 4, past the
    // codes filled above, have no message language of their own and fall back to the program's,
    // English here.
    const struct {
        int slot, llengua;
    } casos[] = {{0, IDIOMA_CATALA}, {1, IDIOMA_ANGLES}, {2, IDIOMA_ANGLES}, {3, IDIOMA_ANGLES}, {4, IDIOMA_ANGLES}};
    for (const auto &c : casos) EXPECT_EQ(DonaLlenguaMissatgesMD(&idiomes, c.slot), c.llengua) << c.slot;
    // A slot of Spanish whose code is not exactly "spa" gives the program's language.
    strcpy(idiomes.idioma[1].codi, "SPA");
    EXPECT_EQ(DonaLlenguaMissatgesMD(&idiomes, 1), IDIOMA_ANGLES);
    strcpy(idiomes.idioma[1].codi, "spa");
    EXPECT_EQ(DonaLlenguaMissatgesMD(&idiomes, 1), IDIOMA_CASTELLA);

    EXPECT_EQ(DonaPosicioIdiomaPrograma(&idiomes), 2);
    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_CATALA), 0);
    EXPECT_EQ(DonaPosicioIdiomaPrograma(&idiomes), 0);
    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_CASTELLA), 0);
    // Spanish gives 4 although slot 1 now holds "spa": the position follows slot_castella, which
    // is still absent, and not the codes.
    EXPECT_EQ(DonaPosicioIdiomaPrograma(&idiomes), 4);
}
