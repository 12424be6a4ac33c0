// XML written by xmllint (tests/fixtures/externs/xml, remade by its fes.sh): one metadata document indented
// and declared ISO-8859-1, the same declared windows-1252, and its canonical form (no declaration, UTF-8,
// attributes sorted, empty elements written out). Each reads back as the texts xmllint was given, in the
// internal code page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "general/docxml.h"
#include "testenv.h"

TEST(DocumentsXMLExterns, EveryFormOfXmllintReadsBackTheSameTexts)
{
    tvtest::OpenMessageTables();
    const struct {
        const char *fitxer;
        const char *codificacio; // of the declaration; the canonical form has none
        int declaracio;          // DonaCodificacioXML's answer: 0 read, 1 no declaration
        const char *euro;        // the abstract's end as the document is written again in its encoding
    } formes[] = {{"metadades_latin1.xml", "ISO-8859-1", 0, "cost 12 &#8364;)"},
                  {"metadades_1252.xml", "windows-1252", 0, "cost 12 \x80)"},
                  {"metadades_c14n.xml", "", 1, "cost 12 \xE2\x82\xAC)"}};
    const struct {
        const char *cami;
        const char *text;
    } esperats[] = {
        {"/gmd:MD_Metadata/gmd:fileIdentifier/gco:CharacterString", "poblacions-2021"},
        {"//gmd:organisationName/gco:CharacterString", "Servei de Cartografia de l'Alt Pirineu"},
        {"//gmd:role/@codeListValue", "pointOfContact"},
        {"//gmd:abstract/gco:CharacterString", "Nuclis de poblaci\xF3: nom, altitud & data del padr\xF3 (cost 12 \x80)."},
        {"//gmd:keyword[1]/gco:CharacterString", "poblaci\xF3"},
        {"//gmd:keyword[2]/gco:CharacterString", "muntanya"},
        {"//gmd:bbox/@west", "0.62"},
        {"//gmd:bbox/@north", "42.1669"},
    };
    for (const auto &f : formes) {
        tvtest::ResetUser();
        DOCUMENT_XML doc;
        InicialitzaDocumentXML(&doc);
        const std::string cami = tvtest::W(tvtest::Fixture(std::string("externs/xml/") + f.fitxer));
        ASSERT_EQ(ObreDocumentXML(&doc, cami.c_str(), nullptr, nullptr, XML_MOSTRA_ERROR_PARSER), 0) << f.fitxer;
        for (const auto &e : esperats) {
            char text[256] = "?";
            EXPECT_EQ(LlegeixTextNodeXML(doc.DocumentDOM, text, sizeof text, e.cami, 0), 0) << f.fitxer << " " << e.cami;
            EXPECT_STREQ(text, e.text) << f.fitxer << " " << e.cami;
        }
        uint32_t n = 0;
        EXPECT_EQ(LlegeixTextsNodesXML(doc.DocumentDOM, nullptr, &n, "//gmd:keyword", 0), 0) << f.fitxer;
        EXPECT_EQ(n, 2u) << f.fitxer;
        char codificacio[32] = "?";
        EXPECT_EQ(DonaCodificacioXML(doc.DocumentDOM, codificacio, sizeof codificacio, 0), f.declaracio) << f.fitxer;
        EXPECT_STREQ(codificacio, f.codificacio) << f.fitxer;
        // Written again, in the encoding it came in.
        const std::string copia = tvtest::NewFolder("xml_extern") + "/copia.xml";
        EXPECT_EQ(DesaDocumentXML(doc.DocumentDOM, tvtest::W(copia).c_str()), 0) << f.fitxer;
        EXPECT_NE(tvtest::ReadFile(copia).find(f.euro), std::string::npos) << f.fitxer << "\n" << tvtest::ReadFile(copia);
        EXPECT_TRUE(tvtest::User().boxes.empty()) << f.fitxer;
        AlliberaDocumentXML(&doc);
    }
}
