// Metadata pages as a browser reads them, checked by libxml2's HTML parser: a value inside an attribute
// stays inside it whichever marker writes it, the page's bytes agree with the charset it declares (texts of a
// REL written in UTF-8, Windows-1252 texts and the engine's degree sign alike), upper-casing keeps every
// character whole, the paragraphs of a text stay apart, and the theme tree of a raster labels its band table.
#include <gtest/gtest.h>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_plantilla.h"
#include "metadata/metadades.h"
#include "refsys/cataleg_sr.h"
#include "refsys/f_snyder.h"
#include "registre_complet_md.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

// A parsed page: elements by name, their attributes, the text of an element.
class PaginaHTML {
  public:
    explicit PaginaHTML(const std::string &html)
    {
        doc = htmlReadMemory(html.data(), (int)html.size(), "pagina.htm", nullptr,
                             HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    }
    ~PaginaHTML() { xmlFreeDoc(doc); }
    PaginaHTML(const PaginaHTML &) = delete;
    PaginaHTML &operator=(const PaginaHTML &) = delete;

    std::vector<xmlNodePtr> Elements(const char *nom) const
    {
        std::vector<xmlNodePtr> v;
        if (doc) Recull(xmlDocGetRootElement(doc), nom, v);
        return v;
    }
    static std::string Atribut(xmlNodePtr n, const char *nom)
    {
        xmlChar *a = xmlGetProp(n, BAD_CAST nom);
        std::string s = a ? (const char *)a : "<none>";
        xmlFree(a);
        return s;
    }
    static std::string Text(xmlNodePtr n)
    {
        xmlChar *t = xmlNodeGetContent(n);
        std::string s = t ? (const char *)t : "";
        xmlFree(t);
        return s;
    }
    std::string Cos() const
    {
        auto cos = Elements("body");
        return cos.empty() ? "" : Text(cos[0]);
    }
    htmlDocPtr doc = nullptr;

  private:
    static void Recull(xmlNodePtr n, const char *nom, std::vector<xmlNodePtr> &v)
    {
        for (; n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE && !xmlStrcasecmp(n->name, BAD_CAST nom)) v.push_back(n);
            Recull(n->children, nom, v);
        }
    }
};

// Windows-1252 text as UTF-8, to compare with what the parser gives.
std::string UTF8(const std::string &text1252)
{
    int n = MultiByteToWideChar(1252, 0, text1252.data(), (int)text1252.size(), nullptr, 0);
    std::vector<WCHAR> w((size_t)n);
    MultiByteToWideChar(1252, 0, text1252.data(), (int)text1252.size(), w.data(), n);
    int m = WideCharToMultiByte(CP_UTF8, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
    std::string s((size_t)m, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), n, s.data(), m, nullptr, nullptr);
    return s;
}

const char kCapcalera[] =
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=<!-- ##ReadClauText:METADADES:characterSetXMLEncoding## -->\"></head><body>\n";

class PaginaMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("pagina_md");
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        AlliberaTaulesCatalegSR();
        RegistreComplet(md);
    }
    void TearDown() override
    {
        AlliberaMetadades(md);
        AturaGeneracioMD = 0;
        AlliberaTaulesCatalegSR();
        fs::remove_all(dir);
    }
    std::string Expandeix(const std::string &nom, const std::string &plantilla)
    {
        std::string cami = dir + "/" + nom;
        tvtest::WriteFile(cami, plantilla);
        char *t = ExpandeixPlantillaMD(md, tvtest::W(cami).c_str(), "dades.rel", 1, nullptr, 0, "Prova", 0, 0, 0,
                                       nullptr);
        std::string r = t ? t : "<null>";
        free(t);
        return r;
    }
    tvtest::ResWorkFolder res; // the reference-system catalogue
    std::string dir;
    METADADES_CAPA *md = nullptr;
};

// A URL holding quotes and markup stays inside its attribute, written by either value marker and between
// double or single quotes; nothing of it reaches the page's text.
TEST_F(PaginaMD, AValueInsideAnAttributeStaysThere)
{
    const std::string url = "https://example.org/q?a=\"1\"&b='2' onmouseover=\"alert(1)\"><i>x</i>";
    snprintf(md->VisioGeneral.Organismes[0].Recursos[0].linkage, MIDA_LINKAGE, "%s", url.c_str());
    const std::string html =
        Expandeix("url.htm", std::string(kCapcalera) +
                                 "<a href=\"<!-- ##ReadClauText:OVERVIEW:ORGANISME:ONLINE_RESOURCE:linkage## -->\">"
                                 "one</a>\n"
                                 "<a href=\"!-- ##ReadClauText:OVERVIEW:ORGANISME:ONLINE_RESOURCE:linkage## --!\">"
                                 "two</a>\n"
                                 "<a href='!-- ##ReadClauText:OVERVIEW:ORGANISME:ONLINE_RESOURCE:linkage## --!'>"
                                 "three</a>\n</body></html>\n");
    PaginaHTML p(html);
    ASSERT_TRUE(p.doc) << html;
    const auto enllacos = p.Elements("a");
    ASSERT_EQ(enllacos.size(), 3u) << html;
    for (xmlNodePtr a : enllacos) {
        EXPECT_EQ(PaginaHTML::Atribut(a, "href"), url) << html;
        EXPECT_EQ(PaginaHTML::Atribut(a, "onmouseover"), "<none>") << html;
    }
    EXPECT_TRUE(p.Elements("i").empty()) << html;
    EXPECT_EQ(p.Cos(), "\none\ntwo\nthree\n") << html;
}

// A title read from a REL written in UTF-8, a summary in Windows-1252 (with characters outside Latin-1) and
// the degree signs of the geographic extent all read back as the same characters under the declared charset.
TEST_F(PaginaMD, BytesAgreeWithTheDeclaredCharset)
{
    const std::string titol = "\xC3\x80rea del \xCE\x94" "elta \xE2\x80\x94 \xE6\xB2\xB3";          // UTF-8
    snprintf(md->identificacio.DatasetTitle[0], MIDA_TEXT_MD, "%s", titol.c_str());
    free(md->VisioGeneral.summary.text[0]);
    md->VisioGeneral.summary.text[0] = strdup("Cam\xED de 5 \x80 \x93 \x84" "cites\x93"); // Windows-1252
    const std::string html = Expandeix(
        "cp.htm", std::string(kCapcalera) +
                      "<h1><!-- ##ReadClauText:IDENTIFICATION:DatasetTitle## --></h1>\n"
                      "<h2><!-- ##ReadClauText:MAJ:IDENTIFICATION:DatasetTitle## --></h2>\n"
                      "<p><!-- ##ReadClauText:OVERVIEW:summary## --></p>\n"
                      "<p><!-- ##ReadClauText:EXTENT:MinLat## --></p>\n</body></html>\n");
    PaginaHTML p(html);
    ASSERT_TRUE(p.doc) << html;
    auto meta = p.Elements("meta");
    ASSERT_EQ(meta.size(), 1u);
    EXPECT_EQ(PaginaHTML::Atribut(meta[0], "content"), "text/html; charset=ISO-8859-1");
    // Every byte of the page is one of the declared code page's characters.
    for (unsigned char c : html) EXPECT_FALSE(c >= 0x80 && c < 0xA0) << html;
    ASSERT_EQ(p.Elements("h1").size(), 1u);
    EXPECT_EQ(PaginaHTML::Text(p.Elements("h1")[0]), titol);
    EXPECT_EQ(PaginaHTML::Text(p.Elements("h2")[0]), "\xC3\x80REA DEL \xCE\x94" "ELTA \xE2\x80\x94 \xE6\xB2\xB3");
    const auto paragrafs = p.Elements("p");
    ASSERT_EQ(paragrafs.size(), 2u);
    EXPECT_EQ(PaginaHTML::Text(paragrafs[0]), UTF8("Cam\xED de 5 \x80 \x93 \x84" "cites\x93"));
    EXPECT_EQ(PaginaHTML::Text(paragrafs[1]), "40\xC2\xB0 30' 0''");
}

// Upper-casing a UTF-8 value in a page of another kind keeps each of its characters whole.
TEST_F(PaginaMD, UpperCaseKeepsEveryCharacterWhole)
{
    snprintf(md->identificacio.DatasetTitle[0], MIDA_TEXT_MD, "%s", "\xC3\xA0rea \xC3\xBF \xE6\xB2\xB3 \xC5\xA1");
    const std::string t = Expandeix("titol.txt", "<!-- ##ReadClauText:MAJ:IDENTIFICATION:DatasetTitle## -->\n");
    EXPECT_EQ(t, "\xC3\x80REA \xC3\xBF \xE6\xB2\xB3 \xC5\xA1\n");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, t.data(), (int)t.size(), nullptr, 0) > 0, true);
}

// The paragraphs of a multi-line text stay apart: each line end becomes a line break.
TEST_F(PaginaMD, ParagraphsOfAText)
{
    free(md->VisioGeneral.summary.text[0]);
    md->VisioGeneral.summary.text[0] = strdup("First paragraph.\r\nSecond paragraph.\nThird.");
    const std::string html =
        Expandeix("par.htm", std::string(kCapcalera) +
                                 "<p><!-- ##ReadClauText:OVERVIEW:summary## --></p>\n</body></html>\n");
    PaginaHTML p(html);
    ASSERT_TRUE(p.doc) << html;
    const auto paragrafs = p.Elements("p");
    ASSERT_EQ(paragrafs.size(), 1u) << html;
    std::vector<std::string> linies;
    int salts = 0;
    for (xmlNodePtr n = paragrafs[0]->children; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && !xmlStrcasecmp(n->name, BAD_CAST "br")) salts++;
        else if (n->type == XML_TEXT_NODE) {
            std::string t = PaginaHTML::Text(n);
            while (!t.empty() && (t.back() == '\n' || t.front() == '\n'))
                t.back() == '\n' ? t.pop_back() : (void)t.erase(0, 1);
            if (!t.empty()) linies.push_back(t);
        }
    }
    EXPECT_EQ(salts, 2) << html;
    EXPECT_EQ(linies, (std::vector<std::string>{"First paragraph.", "Second paragraph.", "Third."})) << html;
}

// The theme tree of a raster of two bands shows its band table as a labelled row, with no error box, and its
// band names as text in the page's code page.
TEST_F(PaginaMD, ThemeTreeOfARaster)
{
    BD_GENERICA *g = (BD_GENERICA *)md->taula.descriptor;
    ASSERT_EQ(md->taula.TipusBD, BD_BANDES);
    g->banda = CreaBandes(2);
    g->nBandes = 2;
    g->banda[0].nom = strdup("red");
    g->banda[1].nom = strdup("n\xC3\xADr<2>"); // a name of a REL written in UTF-8
    md->VisioGeneral.objects = 'I';
    const std::string html =
        Expandeix("arbre.htm", std::string(kCapcalera) + "<!-- ##ArbreTematica## -->\n</body></html>\n");
    PaginaHTML p(html);
    ASSERT_TRUE(p.doc) << html;
    EXPECT_NE(p.Cos().find("Multiband image"), std::string::npos) << html;
    EXPECT_NE(p.Cos().find("n\xC3\xADr<2>"), std::string::npos) << html;
    for (unsigned char c : html) EXPECT_FALSE(c >= 0x80 && c < 0xA0) << html;
    const auto &caixes = tvtest::User().boxes;
    EXPECT_TRUE(caixes.empty()) << (caixes.empty() ? std::string() : caixes[0].text);
}

} // namespace
