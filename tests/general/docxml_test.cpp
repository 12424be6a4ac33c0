/*
 * Opens XML documents from files and texts, then reads, changes, transforms and saves them,
 * comparing exact texts and return codes. Texts passed in and read back are in the internal code
 * page, one byte for an accented letter, while a saved file follows the encoding of its
 * declaration. Failures come back as codes, with a message in the caller's error buffer or in a
 * message box that the test environment records. Tests that count boxes reset that record first,
 * because it is shared state. Lists and strings handed out through a pointer belong to the caller,
 * who frees them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/docxml.h"
#include "ajuts_docxml.h"
#include "obre_taules.h"
#include "testenv.h"

TEST(ObreDocumentXML, ReadsTextsNamesAndAttributes)
{
    tvtest::OpenMessageTables();
    std::string fitxer = tvtest::Fixture("xml/metadades.xml");
    Document doc;
    ASSERT_EQ(ObreDocumentXML(&doc.d, W(fitxer).c_str(), nullptr, nullptr, 0), 0);
    ASSERT_NE(doc.d.NodeArrel, nullptr);
    char **textos = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(LlegeixTextsNodesXML(doc.d.NodeArrel, &textos, &n, "//gmd:keyword/gco:CharacterString", 0), 0);
    // An assertion rather than an expectation, because the lines below index the list up to
    // textos[2].
    ASSERT_EQ(n, 3u);
    EXPECT_STREQ(textos[0], "rius");
    EXPECT_STREQ(textos[2], "aigua & s\xf2l");
    // The strings and the list that holds them are separate allocations, so the strings go first.
    for (uint32_t i = 0; i < n; i++) free(textos[i]);
    free(textos);
    char nom[512];
    // With XML_DONA_NOM the reader gives the qualified name of the selected node in place of its
    // text.
    ASSERT_EQ(LlegeixTextNodeXML(doc.d.NodeArrel, nom, sizeof nom, "gmd:language", XML_DONA_NOM), 0);
    EXPECT_STREQ(nom, "gmd:language");
    NODE_XML *node;
    ASSERT_EQ(SeleccionaNodeXML(doc.d.NodeArrel, &node, "gmd:language", 0), 0);
    EXPECT_EQ(DonaNomBaseNodeXML(node, nom, sizeof nom), 0);
    EXPECT_STREQ(nom, "language");
    EXPECT_EQ(DonaPrefixNodeXML(node, nom), 0);
    EXPECT_STREQ(nom, "gmd");
    NODE_XML *pare;
    EXPECT_EQ(DonaPareNodeXML(node, &pare, 0), 0);
    // Comparing pointers works because a node reached by another way is the same object, not a new
    // wrapper.
    EXPECT_EQ(pare, doc.d.NodeArrel);
    NODE_XML *fill;
    // Child elements are counted from 0, so index 1 is the second one, gmd:language. An index past
    // the end, such as 9 below, returns 1.
    EXPECT_EQ(DonaFillElementXML(doc.d.NodeArrel, &fill, 1, 0), 0);
    EXPECT_EQ(fill, node);
    EXPECT_EQ(DonaFillElementXML(doc.d.NodeArrel, &fill, 9, 0), 1);
    char valor[32];
    ASSERT_EQ(SeleccionaNodeXML(doc.d.NodeArrel, &node, "//gmd:contact", 0), 0);
    EXPECT_EQ(LlegeixAtributXML(node, "xlink:href", valor, sizeof valor), 0);
    EXPECT_STREQ(valor, "#org1");
    // A missing attribute returns 2, not the 1 that a missing element gives.
    EXPECT_EQ(LlegeixAtributXML(node, "missing", valor, sizeof valor), 2);
    char codificacio[32];
    EXPECT_EQ(DonaCodificacioXML(doc.d.DocumentDOM, codificacio, sizeof codificacio, 0), 0);
    EXPECT_STREQ(codificacio, "UTF-8");
}

TEST(ObreDocumentXML, NotFoundIsReportedByFlag)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    Document doc;
    ASSERT_EQ(ObreDocumentXML(&doc.d, nullptr, "<a><b>x</b></a>", nullptr, 0), 0);
    char out[16];
    // A missing element is an ordinary answer: code 1 and no box, unless XML_INFORMA_NO_TROBAT
    // asks for one.
    EXPECT_EQ(LlegeixTextNodeXML(doc.d.NodeArrel, out, sizeof out, "c", 0), 1);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(LlegeixTextNodeXML(doc.d.NodeArrel, out, sizeof out, "c", XML_INFORMA_NO_TROBAT), 1);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Unexpected content of the XML document.\nThe element named \"c\" must exist.");
    // Starts at 7 so that the zero has to come from the call. For the list reader an empty
    // selection is success.
    uint32_t n = 7;
    EXPECT_EQ(LlegeixTextsNodesXML(doc.d.NodeArrel, nullptr, &n, "c", 0), 0);
    EXPECT_EQ(n, 0u);
    DOM_XML *buit = nullptr;
    NODE_XML *node;
    // A null starting point has its own code, 3, so it cannot be taken for an element that was not
    // found.
    EXPECT_EQ(SeleccionaNodeXML(buit, &node, "a", 0), 3);
}

TEST(ObreDocumentXML, SourcesAndFailures)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    std::string dir = tvtest::NewFolder("xmlopen");
    // A text holds characters of the internal code page, whatever its declaration says.
    {
        Document doc;
        ASSERT_EQ(ObreDocumentXML(&doc.d, nullptr, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Catal\xe0</a>",
                                  nullptr, 0),
                  0);
        char t[32];
        // If the byte E0 were taken as UTF-8 it would not be a valid character, and the text could
        // not come back unchanged.
        EXPECT_EQ(CopiaTextNodeXML(doc.d.NodeArrel, t, sizeof t), 0);
        EXPECT_STREQ(t, "Catal\xe0");
    }
    // Only comments: opened, but the handle stays empty.
    {
        Document doc;
        EXPECT_EQ(ObreDocumentXML(&doc.d, nullptr, "<?xml version=\"1.0\"?><!-- nothing -->", nullptr, 0), 0);
        EXPECT_EQ(doc.d.DocumentDOM, nullptr);
        EXPECT_EQ(doc.d.NodeArrel, nullptr);
    }
    // Neither a path nor a text; a missing file; a broken document with its parser report.
    char error[1024];
    {
        Document doc;
        // With no path to name, the message speaks of the original file.
        EXPECT_EQ(ObreDocumentXML(&doc.d, nullptr, nullptr, error, 0), 1);
        EXPECT_STREQ(error, "Cannot open the original file.");
        std::string falta = W(dir + "/missing.xml");
        EXPECT_EQ(ObreDocumentXML(&doc.d, falta.c_str(), nullptr, error, 0), 1);
        EXPECT_EQ(std::string(error), "Cannot open " + falta + " file.");
        // The wrong end tag is on the second line, which is the line that the report has to give
        // and quote.
        tvtest::WriteFile(dir + "/broken.xml", "<a>\n  <b>x</c>\n</a>\n");
        EXPECT_EQ(ObreDocumentXML(&doc.d, W(dir + "/broken.xml").c_str(), nullptr, error, XML_MOSTRA_ERROR_PARSER), 1);
        std::string e = error;
        // The first line of the message is 39 characters and its line break, 40 in all; the
        // parser's report follows it.
        EXPECT_EQ(e.substr(0, 40), "Unexpected content of the XML document.\n");
        EXPECT_NE(e.find("Line: 2; Char: "), std::string::npos) << e;
        EXPECT_NE(e.find("Source code:\n  <b>x</c>\n"), std::string::npos) << e;
        // A failed open leaves the handle empty, so the same document can be used for the next
        // attempt.
        EXPECT_EQ(doc.d.DocumentDOM, nullptr);
        EXPECT_TRUE(tvtest::User().boxes.empty());
        // Without an error text the failure goes to a box.
        EXPECT_EQ(ObreDocumentXML(&doc.d, nullptr, "<a>", nullptr, XML_MOSTRA_ERROR_PARSER), 1);
        // The count is exactly 1 because the failures above, which had an error buffer, opened no
        // box.
        EXPECT_EQ(tvtest::User().boxes.size(), 1u);
    }
}

TEST(TransformaXMLAmbXSL, TransformsAFixtureAndFailsWithoutItsStyleSheet)
{
    tvtest::OpenMessageTables();
    std::string xml = tvtest::Fixture("xml/metadades.xml"), xsl = tvtest::Fixture("xml/estil.xsl");
    char *resultat = nullptr;
    ASSERT_EQ(TransformaXMLAmbXSL(&resultat, W(xml).c_str(), W(xsl).c_str(), 0), 0);
    // The letter comes as one byte of the internal code page, while the ampersand keeps its
    // escaped form because the result is markup.
    EXPECT_NE(std::string(resultat).find("<clau n=\"3\">aigua &amp; s\xf2l</clau>"), std::string::npos) << resultat;
    free(resultat);
    // resultat still holds the address just freed, so the null checked next can only come from the
    // failing call.
    EXPECT_EQ(TransformaXMLAmbXSL(&resultat, W(xml).c_str(), "C:\\none.xsl", 0), 1);
    EXPECT_EQ(resultat, nullptr);
}

TEST(EscriuElementXML, SchemaOrderValuesAndAttributes)
{
    tvtest::OpenMessageTables();
    Document doc;
    ASSERT_EQ(ObreDocumentXML(&doc.d, nullptr, "<?xml version=\"1.0\"?><r xmlns:g=\"urn:g\"><g:a>1</g:a><g:d>4</g:d></r>",
                              nullptr, 0),
              0);
    // The order that the children of r must keep, given by names without prefix. The functions
    // below take its length, 4, as a separate argument.
    const NOM_ORDRE_XML ordre[] = {"a", "b", "c", "d"};
    DOM_XML *dom = doc.d.DocumentDOM;
    NODE_XML *r = doc.d.NodeArrel;
    // c is written before b on purpose. It has to land between the existing a and d, and b then
    // between a and c, whatever the order of the calls. The prefix may be given with or without
    // its colon.
    EXPECT_EQ(EscriuElementXML("c", "g", "3", nullptr, 0, r, dom, 0, 4, ordre), 0);
    EXPECT_EQ(EscriuElementXML("b", "g:", "2", nullptr, 0, r, dom, 0, 4, ordre), 0);
    EXPECT_EQ(EscriuElementXML("a", "g", "one", nullptr, 0, r, dom, 0, 4, ordre), 0); // changes the existing one
    ATRIBUT_XML at[2] = {};
    strcpy(at[0].Nom, "unit");
    at[0].Valor = "m";
    strcpy(at[1].Nom, "gone");
    // An attribute with a blank value is not written: the text expected below has unit and no
    // gone.
    at[1].Valor = " ";
    // A name outside the order table has no place among the children, so the call returns 1 and
    // the tree stays as it was.
    EXPECT_EQ(EscriuElementXML("e", "g", "5", at, 2, r, dom, 0, 4, ordre), 1); // not in the table
    EXPECT_EQ(EscriuElementXML("d", "g", "four", at, 2, r, dom, 0, 4, ordre), 0);
    char *text = nullptr;
    ASSERT_EQ(DonaTextXMLNode(r, &text, 0), 0);
    EXPECT_STREQ(text, "<r xmlns:g=\"urn:g\"><g:a>one</g:a><g:b>2</g:b><g:c>3</g:c><g:d unit=\"m\">four</g:d></r>");
    free(text);
    // New elements are in the namespace of their prefix: a selection finds them.
    char v[16];
    EXPECT_EQ(LlegeixTextNodeXML(r, v, sizeof v, "g:b", 0), 0);
    EXPECT_STREQ(v, "2");
    // A blank value without attributes removes the element; with keep it stays.
    EXPECT_EQ(EscriuElementXML("c", "g", " ", nullptr, 0, r, dom, 1, 4, ordre), 0);
    EXPECT_EQ(LlegeixTextNodeXML(r, v, sizeof v, "g:c", 0), 0);
    EXPECT_EQ(EscriuElementXML("c", "g", "", nullptr, 0, r, dom, 0, 4, ordre), 0);
    EXPECT_EQ(LlegeixTextNodeXML(r, v, sizeof v, "g:c", 0), 1);
    EXPECT_EQ(EscriuElementXML("x", nullptr, nullptr, nullptr, 0, r, dom, 0, 0, nullptr), 0); // nothing made
    EXPECT_EQ(LlegeixTextNodeXML(r, v, sizeof v, "x", 0), 1);
    // Two levels; then an appended pair.
    EXPECT_EQ(EscriuElementXMLDosNivells("c", "g", "v", nullptr, "in", nullptr, 0, r, dom, 0, 4, ordre), 0);
    NODE_XML *intern = nullptr;
    // An existing g:b does not stop this call: it adds a second one right after the first, whereas
    // EscriuElementXML changes the element that it finds.
    EXPECT_EQ(AfegeixElementXMLDosNivells(&intern, "b", "g", "w", nullptr, "in2", nullptr, 0, r, dom, 4, ordre), 0);
    ASSERT_NE(intern, nullptr);
    ASSERT_EQ(DonaTextXMLNode(r, &text, 0), 0);
    EXPECT_STREQ(text, "<r xmlns:g=\"urn:g\"><g:a>one</g:a><g:b>2</g:b><g:b><w>in2</w></g:b><g:c><v>in</v></g:c>"
                       "<g:d unit=\"m\">four</g:d></r>");
    free(text);
    // Names that are not XML names are refused rather than written.
    NODE_XML *node = nullptr;
    EXPECT_EQ(CreaElementXML(dom, "a b", nullptr, &node), 10);
    // By the rule that DonaNomQualificatXML follows, a lone colon as prefix would give "::x",
    // which is not a valid qualified name.
    EXPECT_EQ(CreaElementXML(dom, "x", ":", &node), 10);
    EXPECT_EQ(AfegeixAtributXML(dom, r, "a\"b", nullptr, "x"), 10);
}

TEST(DesaDocumentXML, DeclarationEncodingAndRoundTrip)
{
    tvtest::OpenMessageTables();
    std::string dir = tvtest::NewFolder("xmlsave");
    Document doc;
    ASSERT_EQ(ObreDocumentXML(&doc.d, nullptr, "<r><n>x</n></r>", nullptr, 0), 0);
    DOM_XML *dom = doc.d.DocumentDOM;
    NODE_XML *decl;
    // The document was opened without a declaration, so there is none to give until
    // PosaDeclaracioXML adds it.
    EXPECT_EQ(DonaDeclaracioXML(dom, &decl, 0), 1);
    NODE_XML *n = nullptr;
    ASSERT_EQ(DonaFillElementXML(doc.d.NodeArrel, &n, 0, 0), 0);
    EXPECT_EQ(PosaTextNodeXML(n, "Lleida & Girona \xe0"), 0);
    EXPECT_EQ(AfegeixAtributXML(dom, doc.d.NodeArrel, "q", nullptr, "a\"<b"), 0);
    std::string cami = dir + "/out.xml";
    ASSERT_EQ(DesaDocumentXML(dom, W(cami).c_str()), 0);
    // Without a declaration the file is written in UTF-8, so the byte E0 becomes C3 A0. In the
    // attribute both the quote and the less-than sign are escaped, since either would break the
    // markup.
    EXPECT_EQ(tvtest::ReadFile(cami), "<r q=\"a&quot;&lt;b\"><n>Lleida &amp; Girona \xc3\xa0</n></r>\n");
    ASSERT_EQ(PosaDeclaracioXML(dom, "version=\"1.0\" encoding=\"ISO-8859-1\"", 0), 0);
    char *t = nullptr;
    EXPECT_EQ(DonaTextDeclaracioXML(dom, &t, 0), 0);
    EXPECT_STREQ(t, "version=\"1.0\" encoding=\"ISO-8859-1\"");
    free(t);
    // The same tree is saved again over the same file. Only the declaration has changed, and now
    // the letter is written as the single byte E0.
    ASSERT_EQ(DesaDocumentXML(dom, W(cami).c_str()), 0);
    EXPECT_EQ(tvtest::ReadFile(cami), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                      "<r q=\"a&quot;&lt;b\"><n>Lleida &amp; Girona \xe0</n></r>\n");
    Document torna;
    ASSERT_EQ(ObreDocumentXML(&torna.d, W(cami).c_str(), nullptr, nullptr, 0), 0);
    char v[64];
    EXPECT_EQ(LlegeixTextNodeXML(torna.d.NodeArrel, v, sizeof v, "n", 0), 0);
    EXPECT_STREQ(v, "Lleida & Girona \xe0");
    // An encoding that is not known is refused when the declaration is set, before a save could
    // depend on it.
    EXPECT_EQ(PosaDeclaracioXML(dom, "version=\"1.0\" encoding=\"no-such-enc\"", 0), 7);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST(EsborraNodesXML, RemovesChildrenLastFirst)
{
    Document doc;
    ASSERT_EQ(ObreDocumentXML(&doc.d, nullptr, "<r><k>1</k><o/><k>2</k><s><k>3</k></s></r>", nullptr, 0), 0);
    int esborrat = 0;
    EXPECT_EQ(EsborraNodesXML(doc.d.NodeArrel, "k", &esborrat), 0);
    // The value tells whether something was removed and is not a count: two k elements are gone
    // and it is 1.
    EXPECT_EQ(esborrat, 1);
    // The path finds the k inside s, but only direct children of the given node can be removed, so
    // the call returns 5 and that k stays.
    EXPECT_EQ(EsborraNodesXML(doc.d.NodeArrel, "s/k", &esborrat), 5); // not a child
    EXPECT_EQ(EsborraNodesXML(doc.d.NodeArrel, "none", &esborrat), 0);
    // Finding nothing is success, and the 1 left from before is set back to 0.
    EXPECT_EQ(esborrat, 0);
    char *t = nullptr;
    DonaTextXMLNode(doc.d.NodeArrel, &t, 0);
    EXPECT_STREQ(t, "<r><o/><s><k>3</k></s></r>");
    free(t);
    NODE_XML *o, *clon, *s;
    ASSERT_EQ(SeleccionaNodeXML(doc.d.NodeArrel, &o, "o", 0), 0);
    ASSERT_EQ(SeleccionaNodeXML(doc.d.NodeArrel, &s, "s", 0), 0);
    // The last argument asks for a deep copy; the k inside s is in the clone as well.
    ASSERT_EQ(ClonaNodeXML(s, &clon, 1), 0);
    EXPECT_EQ(SubstitueixNodeXML(doc.d.NodeArrel, o, clon), 0);
    // s is a descendant of the root, so putting the root into it would close the tree into a loop.
    // The call returns 6 and changes nothing.
    EXPECT_EQ(InsereixNodeXML(s, doc.d.NodeArrel, nullptr), 6); // not inside itself
    DonaTextXMLNode(doc.d.NodeArrel, &t, 0);
    EXPECT_STREQ(t, "<r><s><k>3</k></s><s><k>3</k></s></r>");
    free(t);
}

TEST(TextXML, EscapesSectionsAndNames)
{
    struct Escapa {
        const char *text;
        // The size of the buffer including the final null, not the length of the text.
        size_t mida;
        bool complet;
        // Expected return value: 1 when something did not fit and was left out, 0 when the whole
        // text was escaped.
        int trets;
        const char *resultat;
    };
    const Escapa casos[] = {
        {"a&b", 5, false, 1, "ab"},
        {"a&b", 8, false, 0, "a&amp;b"},
        {"<a>", 9, false, 0, "&lt;a>"},
        {"\"x\"", 20, true, 0, "&quot;x&quot;"},
        {"it's \x92", 30, true, 0, "it&apos;s &apos;"},
        {"<>", 6, true, 1, "&lt;"},
    };
    for (const Escapa &c : casos) {
        char b[64];
        strcpy(b, c.text);
        EXPECT_EQ(c.complet ? EscapaTextXMLCompletEnLloc(b, c.mida) : EscapaTextXMLEnLloc(b, c.mida), c.trets) << c.text;
        EXPECT_STREQ(b, c.resultat) << c.text;
        // The size function counts the final null, so a buffer of exactly that size must be
        // enough, which the second escape proves.
        size_t mida = c.complet ? MidaTextXMLEscapat(c.text) : MidaTextXMLEscapatBasic(c.text);
        strcpy(b, c.text);
        EXPECT_EQ(c.complet ? EscapaTextXMLCompletEnLloc(b, mida) : EscapaTextXMLEnLloc(b, mida), 0) << c.text;
        EXPECT_EQ(strlen(b) + 1, mida) << c.text;
    }
    struct Cdata {
        const char *text, *resultat;
    };
    const Cdata seccions[] = {
        {"x]]>y", "<![CDATA[x]]&gt;y]]>"},
        {"<![CDATA[a]]>", "<![CDATA[<![CDATA[a]]]]><![CDATA[>]]>"},
        {"", "<![CDATA[]]>"},
        {"[Seccio]\nclau=1", "<![CDATA[[Seccio]\nclau=1]]>"},
    };
    for (const Cdata &c : seccions) {
        // Text and capacity go in by address because the wrapped text is longer than the buffer,
        // which has to grow. This is why t comes from strdup and not from a literal.
        size_t cap = strlen(c.text) + 1;
        char *t = strdup(c.text);
        ASSERT_EQ(EmbolcallaCDATA(&t, &cap), 0);
        EXPECT_STREQ(t, c.resultat);
        EXPECT_GE(cap, strlen(t) + 1);
        // The returned text is only read here; t remains the pointer to free.
        EXPECT_STREQ(DesembolcallaCDATA(t), c.text);
        free(t);
    }
    struct Nom {
        const char *text, *nom;
    };
    const Nom noms[] = {
        {"XMLdata 1", "data_1"}, {"XML 2", "__2"}, {"1abc", "_1abc"}, {" XMLx", "XMLx"},
        {"a\xe0\xe7-b.c", "a\xe0\xe7-b.c"}, {"a/b:c", "a_b_c"},
    };
    for (const Nom &c : noms) {
        char *n = DonaNomXMLDeText(c.text);
        EXPECT_STREQ(n, c.nom) << c.text;
        free(n);
    }
    EXPECT_EQ(DonaNomXMLDeText(nullptr), nullptr);
    struct Qualificat {
        const char *nom, *prefix, *qn;
    };
    // A colon already at the end of the prefix is not doubled, and a blank or null prefix adds
    // nothing.
    const Qualificat qns[] = {{"pos", "gml:", "gml:pos"}, {"pos", "gml", "gml:pos"}, {"pos", ":", "::pos"},
                              {"pos", " ", "pos"},        {"pos", nullptr, "pos"},   {"pos", "g", "g:pos"}};
    for (const Qualificat &q : qns) {
        char *n = DonaNomQualificatXML(q.nom, q.prefix);
        EXPECT_STREQ(n, q.qn);
        free(n);
    }
}

TEST(ObreDocumentXML, ValidationAndTheOfferToLoadWithoutIt)
{
    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    // Well-formed but not valid: the declaration asks for an a inside r, and the document has b.
    // Only validation can reject it.
    const char *xml = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ELEMENT r (a)><!ELEMENT a (#PCDATA)>]><r><b/></r>";
    char error[1024];
    {
        Document doc;
        EXPECT_EQ(ObreDocumentXML(&doc.d, nullptr, xml, error, 0), 0); // not validated unless asked
        ASSERT_NE(doc.d.NodeArrel, nullptr);
    }
    {
        Document doc;
        EXPECT_EQ(ObreDocumentXML(&doc.d, nullptr, xml, error, XML_VALIDA), 1);
        EXPECT_TRUE(tvtest::User().boxes.empty());
    }
    {
        Document doc;
        // The answer is queued before the call because the box opens, and needs its answer, while
        // the document is being opened.
        tvtest::User().QueueAnswer(IDCANCEL);
        EXPECT_EQ(ObreDocumentXML(&doc.d, nullptr, xml, error, XML_VALIDA | XML_PREGUNTA_SENSE_VALIDAR), 1);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::DarreraCaixa(), "Do you want to try to load XML document even if it has parser errors?");
        tvtest::User().QueueAnswer(IDOK);
        // Accepting loads the document that validation refused, so the call ends in success with a
        // usable root.
        EXPECT_EQ(ObreDocumentXML(&doc.d, nullptr, xml, error, XML_VALIDA | XML_PREGUNTA_SENSE_VALIDAR), 0);
        EXPECT_NE(doc.d.NodeArrel, nullptr);
    }
}
