// XML documents checked against xmllint and xsltproc, and documents served by the test's HTTP server (a
// Python program).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "compat/paths.h"
#include "general/docxml.h"
#include "ajuts_docxml.h"
#include "servidors.h"
#include "testenv.h"

namespace {

const char kGmd[] = "http://www.isotc211.org/2005/gmd";
const char kGco[] = "http://www.isotc211.org/2005/gco";

// What xmllint's shell says of an XPath expression over a file, with the metadata namespaces set.
std::string Xmllint(const std::string &fitxer, const std::string &expressio)
{
    // The script has one fixed name in the prefix folder, so two calls must not overlap. The setns
    // lines have to come before the xpath line, since the shell knows no prefix until it is bound.
    std::string script = tvtest::PrefixFolder() + "/xmllint.txt";
    tvtest::WriteFile(script, std::string("setns gmd=") + kGmd + "\nsetns gco=" + kGco +
                                  "\nsetns xlink=http://www.w3.org/1999/xlink\nxpath " + expressio + "\n");
    std::string out = tvtest::CommandOutput("xmllint --shell '" + fitxer + "' < '" + script + "' 2>&1");
    std::filesystem::remove(script);
    // Only results that are a number or a string are understood, which is why the callers wrap
    // their expressions in count() or normalize-space().
    for (const char *marca : {"Object is a number : ", "Object is a string : "}) {
        size_t p = out.find(marca);
        if (p != std::string::npos) {
            std::string v = out.substr(p + strlen(marca));
            // The value ends where the shell's next prompt starts on a new line, so a string that
            // holds line breaks itself is kept whole.
            v = v.substr(0, v.find("\n/ >"));
            // The shell writes bytes above 127 as #XX.
            std::string o;
            // For example "#C3#A0" gives the two bytes C3 A0, still UTF-8. The extra step of 2
            // plus the loop's own skips the three characters of a code.
            for (size_t i = 0; i < v.size(); i++) {
                if (v[i] == '#' && i + 2 < v.size() && isxdigit((unsigned char)v[i + 1]) && isxdigit((unsigned char)v[i + 2])) {
                    o += char(std::stoi(v.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    o += v[i];
                }
            }
            return o;
        }
    }
    // The question mark makes an answer of another kind fail the caller's comparison, and the
    // whole output then shows in the failure message.
    return "?" + out;
}

// Converts the characters U+00C0 to U+00FF, whose UTF-8 form starts with C3: C3 A0 becomes 0x40 +
// 0xA0 = 0xE0. Other bytes pass through unchanged.
std::string Latin1(const std::string &utf8)
{
    std::string o;
    for (size_t i = 0; i < utf8.size(); i++) {
        unsigned char c = (unsigned char)utf8[i];
        if (c == 0xC3 && i + 1 < utf8.size()) o += char(0x40 + (unsigned char)utf8[++i]);
        else o += char(c);
    }
    return o;
}

} // namespace

TEST(ObreDocumentXML, XPathAgreesWithXmllint)
{
    tvtest::OpenMessageTables();
    std::string fitxer = tvtest::Fixture("xml/metadades.xml");
    Document doc;
    ASSERT_EQ(ObreDocumentXML(&doc.d, W(fitxer).c_str(), nullptr, nullptr, 0), 0);
    // The expressions are evaluated from the document, not from its root element, so the first one
    // has to name the root. One of them matches nothing, to cover the empty result.
    const char *expressions[] = {
        "gmd:MD_Metadata/gmd:fileIdentifier/gco:CharacterString",
        "//gmd:keyword/gco:CharacterString",
        "//gmd:keyword[2]/gco:CharacterString",
        "//gmd:role/@codeListValue",
        "//gmd:contact/@xlink:href",
        "//gmd:bbox/@west",
        "//gmd:organisationName",
        "//gmd:nothing",
        "/gmd:MD_Metadata/*",
    };
    for (const char *e : expressions) {
        // Starts at a count that no expression gives, so the call has to write n even when there
        // is no match.
        uint32_t n = 99;
        // A null text list asks for the count alone, and then there is nothing to free.
        EXPECT_EQ(LlegeixTextsNodesXML(doc.d.DocumentDOM, nullptr, &n, e, 0), 0) << e;
        EXPECT_EQ(std::to_string(n), Xmllint(fitxer, std::string("count(") + e + ")")) << e;
        char text[256];
        int r = LlegeixTextNodeXML(doc.d.DocumentDOM, text, sizeof text, e, 0);
        // The single reader returns 1 when nothing matches, while the list reader above returns 0
        // and reports the same case through n.
        EXPECT_EQ(r, n ? 0 : 1) << e;
        // Texts come in the internal code page; xmllint gives UTF-8.
        EXPECT_EQ(text, Latin1(Xmllint(fitxer, std::string("normalize-space(") + e + ")"))) << e;
    }
}

// The form DesaDocumentXML writes, declaration and all, is well-formed for xmllint.
TEST(DesaDocumentXML, XmllintReadsWhatIsSaved)
{
    std::string dir = tvtest::NewFolder("xmllintsave");
    Document doc;
    ASSERT_EQ(ObreDocumentXML(&doc.d, nullptr, "<r><n>x</n></r>", nullptr, 0), 0);
    // The byte E0 is a letter of the internal code page. The declaration set next names an
    // encoding in which that same byte is valid.
    ASSERT_EQ(PosaTextNodeXML(doc.d.NodeArrel, "Lleida & Girona \xe0"), 0);
    ASSERT_EQ(PosaDeclaracioXML(doc.d.DocumentDOM, "version=\"1.0\" encoding=\"ISO-8859-1\"", 0), 0);
    std::string cami = dir + "/out.xml";
    ASSERT_EQ(DesaDocumentXML(doc.d.DocumentDOM, W(cami).c_str()), 0);
    // With --noout xmllint prints nothing for a well-formed file, and 2>&1 brings its errors into
    // the output, so an empty text means that it was accepted.
    EXPECT_EQ(tvtest::CommandOutput("xmllint --noout '" + cami + "' 2>&1"), "");
}

TEST(ObreDocumentXML, FromUrlThroughATemporaryCopy)
{
    tvtest::OpenMessageTables();
    std::string docs = tvtest::NewFolder("xmldocs");
    tvtest::WriteFile(docs + "/d.xml", "<?xml version=\"1.0\"?><r><v>remote</v></r>\0");
    tvtest::Servidor http("servidor_http.py", {}, {{"TV_DOCS", docs}});
    ASSERT_NE(http.Port(), 0);
    Document doc;
    ASSERT_EQ(ObreDocumentXML(&doc.d, http.Url("/doc/d.xml").c_str(), nullptr, nullptr, 0), 0);
    ASSERT_NE(doc.d.NomFitxerLocal, nullptr);
    EXPECT_EQ(doc.d.EsCopiaTemporal, 1);
    // The path is copied now because the release below must delete the file, and the last check
    // still needs its name.
    std::string copia = compat::LinuxPath(doc.d.NomFitxerLocal);
    EXPECT_TRUE(std::filesystem::exists(copia));
    char t[32];
    EXPECT_EQ(LlegeixTextNodeXML(doc.d.NodeArrel, t, sizeof t, "v", 0), 0);
    EXPECT_STREQ(t, "remote");
    AlliberaDocumentXML(&doc.d);
    AlliberaDocumentXML(&doc.d); // twice is harmless
    EXPECT_FALSE(std::filesystem::exists(copia));
    char error[1024];
    // The address carries a user and a password, and the expected message names the document
    // without them.
    std::string url = "http://u:pw@127.0.0.1:" + std::to_string(http.Port()) + "/doc/none.xml";
    EXPECT_EQ(ObreDocumentXML(&doc.d, url.c_str(), nullptr, error, 0), 1);
    EXPECT_EQ(std::string(error), "Cannot open " + http.Url("/doc/none.xml") + " file.");
}

TEST(ObreDocumentXML, OutsideDocumentsCannotReachFilesNetworkOrMemory)
{
    tvtest::OpenMessageTables();
    std::string dir = tvtest::NewFolder("xmlsafe");
    tvtest::WriteFile(dir + "/secret.txt", "TOP-SECRET");
    char error[1024];
    // An entity expansion bomb fails at once.
    {
        Document doc;
        auto t0 = std::chrono::steady_clock::now();
        int r = ObreDocumentXML(&doc.d, W(tvtest::Fixture("xml/bomba.xml")).c_str(), nullptr, error, 0);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
        // Two outcomes are accepted: the document opens and the text of its root stays under
        // 100000 bytes, or the open returns 1.
        if (r == 0 && doc.d.NodeArrel) {
            char *text = nullptr;
            DonaTextNodeXML(doc.d.NodeArrel, &text);
            EXPECT_LT(strlen(text ? text : ""), 100000u);
            free(text);
        } else {
            EXPECT_EQ(r, 1);
        }
    }
    // External entities, local or remote, are not read.
    tvtest::Servidor http("servidor_http.py", {}, {{"TV_DOCS", dir}});
    const std::string sistemes[] = {"file://" + dir + "/secret.txt", dir + "/secret.txt",
                                    http.Url("/doc/secret.txt")};
    for (const std::string &s : sistemes) {
        std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"" + s + "\">]><r>[&x;]</r>";
        Document doc;
        int r = ObreDocumentXML(&doc.d, nullptr, xml.c_str(), error, 0);
        // A refused document passes too. Only an opened one has a tree in which the text could
        // have ended up.
        if (r == 0 && doc.d.NodeArrel) {
            char *text = nullptr;
            DonaTextXMLNode(doc.d.NodeArrel, &text, 0);
            EXPECT_EQ(std::string(text ? text : "").find("TOP-SECRET"), std::string::npos) << s;
            free(text);
        }
    }
}

TEST(TransformaXMLAmbXSL, AgreesWithXsltproc)
{
    tvtest::OpenMessageTables();
    std::string xml = tvtest::Fixture("xml/metadades.xml"), xsl = tvtest::Fixture("xml/estil.xsl");
    char *resultat = nullptr;
    ASSERT_EQ(TransformaXMLAmbXSL(&resultat, W(xml).c_str(), W(xsl).c_str(), 0), 0);
    // xsltproc takes the style sheet first and the document second, the reverse of
    // TransformaXMLAmbXSL. Its UTF-8 output is converted because the result under test is in the
    // internal code page.
    std::string esperat = Latin1(tvtest::CommandOutput("xsltproc '" + xsl + "' '" + xml + "'"));
    // Without this check two empty texts would compare equal and the test would pass with nothing
    // transformed.
    ASSERT_FALSE(esperat.empty());
    EXPECT_EQ(std::string(resultat), esperat);
    free(resultat);
}

TEST(TransformaXMLAmbXSL, StyleSheetsReadNothingFromTheNetworkAndWriteNothing)
{
    tvtest::OpenMessageTables();
    std::string dir = tvtest::NewFolder("xslsafe");
    tvtest::WriteFile(dir + "/remote.xml", "<r>REMOTE</r>");
    tvtest::Servidor http("servidor_http.py", {}, {{"TV_DOCS", dir}});
    tvtest::WriteFile(dir + "/d.xml", "<a/>");
    // document() loads a second document while the transformation runs. If it were fetched, its
    // text would appear inside the o element of the result.
    tvtest::WriteFile(dir + "/net.xsl",
                      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                      "<xsl:template match=\"/\"><o><xsl:value-of select=\"document('" +
                          http.Url("/doc/remote.xml") + "')\"/></o></xsl:template></xsl:stylesheet>");
    // exsl:document is an EXSLT element that sends output to another file, here written.txt in the
    // test's own folder.
    tvtest::WriteFile(dir + "/write.xsl",
                      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                      "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
                      "<xsl:template match=\"/\"><exsl:document href=\"" + dir +
                          "/written.txt\" method=\"text\">x</exsl:document><o/></xsl:template></xsl:stylesheet>");
    char *r = nullptr;
    int codi = TransformaXMLAmbXSL(&r, W(dir + "/d.xml").c_str(), W(dir + "/net.xsl").c_str(), 0);
    // A transformation that fails is accepted as well; r is looked at only after success.
    if (codi == 0) {
        EXPECT_EQ(std::string(r).find("REMOTE"), std::string::npos);
    }
    free(r);
    // Cleared because it still holds the freed address, which the second free must not get if the
    // next call leaves r alone.
    r = nullptr;
    TransformaXMLAmbXSL(&r, W(dir + "/d.xml").c_str(), W(dir + "/write.xsl").c_str(), 0);
    free(r);
    // The return code of that call is not checked: what counts is that no file was made.
    EXPECT_FALSE(std::filesystem::exists(dir + "/written.txt"));
}
