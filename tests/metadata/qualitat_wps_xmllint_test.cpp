// The paths of the process descriptions, answered by xmllint on the same files with the WPS, OWS and
// XLink namespaces set, against what the module reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "metadata/qualitat.h"
#include "testenv.h"

namespace {

// What xmllint's shell says of an XPath expression (a string or a number) over a file.
std::string XmllintWPS(const std::string &fitxer, const std::string &expressio)
{
    // The script has one fixed name in the prefix folder, so each call overwrites it and removes
    // it after use; two calls at the same time would read each other's expression.
    std::string script = tvtest::PrefixFolder() + "/xmllint_wps.txt";
    tvtest::WriteFile(script, "setns wps=http://www.opengis.net/wps/1.0.0\nsetns ows=http://www.opengis.net/ows/1.1\n"
                              "setns xlink=http://www.w3.org/1999/xlink\nxpath " + expressio + "\n");
    // Standard error is joined to the output so that a complaint from xmllint reaches the returned
    // text. Both paths go between single quotes, so neither may contain one.
    std::string out = tvtest::CommandOutput("xmllint --shell '" + fitxer + "' < '" + script + "' 2>&1");
    std::filesystem::remove(script);
    // The shell prints the kind of result, the value and then its next prompt: from "Object is a
    // number : 3", a line break and "/ >", only "3" is kept. Line breaks inside a string value
    // survive, as the cut is at the prompt.
    for (const char *marca : {"Object is a number : ", "Object is a string : "}) {
        size_t p = out.find(marca);
        if (p != std::string::npos) {
            std::string v = out.substr(p + strlen(marca));
            return v.substr(0, v.find("\n/ >"));
        }
    }
    // The leading "?" keeps a failed query from passing for a real answer: it never equals "0" or
    // "1", and atoi turns it into 0, which the count assertions refuse.
    return "?" + out;
}

// The kind of value by the table of data types, from what xmllint reads of the node.
char TipusSegonsXmllint(const std::string &fitxer, const std::string &node)
{
    // Without a data type the node's children decide: a complex child gives 'S', anything else,
    // such as literal data with no type named, gives 'C'.
    std::string n = XmllintWPS(fitxer, "count(" + node + "/LiteralData/ows:DataType)");
    if (n == "0")
        return XmllintWPS(fitxer, "count(" + node + "/*[self::ComplexData or self::ComplexOutput])") == "0" ? 'C' : 'S';
    std::string t = XmllintWPS(fitxer, "string(" + node + "/LiteralData/ows:DataType)");
    for (const char *e : {"integer", "long", "int", "short", "byte", "unsignedLong", "unsignedInt", "unsignedShort",
                          "unsignedByte"})
        if (strcasecmp(t.c_str(), e) == 0) return 'N';
    // Takes the longer integer names, such as nonNegativeInteger. This search is case-sensitive,
    // unlike the whole-name comparisons around it.
    if (t.find("Integer") != std::string::npos) return 'N';
    for (const char *r : {"float", "double", "decimal"})
        if (strcasecmp(t.c_str(), r) == 0) return 'F';
    if (strcasecmp(t.c_str(), "boolean") == 0) return 'L';
    if (strcasecmp(t.c_str(), "string") == 0) return 'C';
    if (strcasecmp(t.c_str(), "anyURI") == 0) return 'S';
    return 0;
}

} // namespace

TEST(DescripcioWPSXmllint, EveryInputAndOutputReadsAsXmllintAnswers)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    ASSERT_EQ(tvtest::RunCommand("xmllint --version > /dev/null 2>&1"), 0) << "xmllint is missing";
    struct Cas {
        const char *fixture, *parametre, *valor;
    } casos[] = {{"variants.wca", "MODE", "2"}, {"buffer.wus", "InputPolygon", "p.gml"}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.fixture);
        std::string fitxer = tvtest::Fixture(std::string("wps/") + c.fixture);
        std::string dir = tvtest::NewFolder(std::string("wps_xmllint_") + c.parametre);
        // The description is copied beside the name given to the program, eina.exe, which is never
        // created. xmllint goes on reading the fixture itself.
        std::filesystem::copy_file(fitxer, dir + "/eina.wus");
        PROCES_LLINATGE proces{};
        proces.Parametres = static_cast<PARAMETRE_PROCES *>(calloc(1, sizeof(PARAMETRE_PROCES)));
        proces.nParametres = 1;
        strcpy(proces.Parametres[0].identifier, c.parametre);
        strcpy(proces.Parametres[0].ResultValue, c.valor);
        strcpy(proces.NomFitxer, tvtest::W(dir + "/eina.exe").c_str());
        DOCUMENT_XML doc;
        ASSERT_EQ(ObreDescripcioWPS(&doc, proces.NomFitxer), 0);
        NODE_XML *desc = CercaDescripcioProcesWPS(&doc, &proces);
        ASSERT_NE(desc, nullptr);
        char id[512];
        LlegeixTextNodeXML(desc, id, sizeof id, "ows:Identifier", 0);
        // The shell takes short lines: the description by its position.
        int k = 0, nd = std::atoi(XmllintWPS(fitxer, "count(/wps:ProcessDescriptions/ProcessDescription)").c_str());
        // XPath positions start at 1, so k at 0 means that no description has the identifier the
        // module chose; the first match ends the loop.
        for (int j = 1; j <= nd && !k; j++)
            if (XmllintWPS(fitxer, "string(/wps:ProcessDescriptions/ProcessDescription[" + std::to_string(j) +
                                       "]/ows:Identifier)") == id)
                k = j;
        ASSERT_GT(k, 0);
        std::string d = "/wps:ProcessDescriptions/ProcessDescription[" + std::to_string(k) + "]";
        // Long texts are cut by the shell: the abstract through --xpath, by local names.
        char *abstract = DonaDescripcioProces(&proces);
        // xmllint ends its output with a line break, hence the one added here; a null abstract
        // counts as an empty one.
        EXPECT_EQ(std::string(abstract ? abstract : "") + "\n",
                  tvtest::CommandOutput("xmllint --xpath \"string(/*[local-name()='ProcessDescriptions']/ProcessDescription[" +
                                        std::to_string(k) + "]/*[local-name()='Abstract'])\" '" + fitxer + "'"));
        free(abstract);
        int n = std::atoi(XmllintWPS(fitxer, "count(" + d + "/DataInputs/Input | " + d + "/ProcessOutputs/Output)").c_str());
        ASSERT_GT(n, 0);
        for (int i = 1; i <= n; i++) {
            // The parentheses make the position count over the whole union in document order.
            // Without them the index would apply only to the outputs, within their parent.
            std::string node = "(" + d + "/DataInputs/Input | " + d + "/ProcessOutputs/Output)[" + std::to_string(i) + "]";
            std::string ident = XmllintWPS(fitxer, "string(" + node + "/ows:Identifier)");
            std::string titol = XmllintWPS(fitxer, "string(" + node + "/ows:Metadata/@xlink:title)");
            // A positional input answers to its title; a numbered family to a number in place of "#".
            std::string nom = titol.rfind("Param", 0) == 0 ? titol : ident;
            // Ends because the replacement holds no "#". The k here is a text position and hides
            // the description's number outside the loop.
            for (size_t k; (k = nom.find('#')) != std::string::npos;) nom.replace(k, 1, "7");
            PARAMETRE_PROCES par{};
            strcpy(par.identifier, nom.c_str());
            NODE_XML *es = DonaEntradaSortidaWPS(desc, &par);
            ASSERT_NE(es, nullptr) << nom;
            char llegit[512];
            LlegeixTextNodeXML(es, llegit, sizeof llegit, "ows:Identifier", 0);
            // Compared with the identifier as written in the file, not with the name searched for:
            // a family found through its "7" must still read back with its "#".
            EXPECT_EQ(llegit, ident);
            char unitats[66];
            // A mark that the xmllint side never returns, so a type left unset fails the
            // comparison.
            char tipus = '?';
            uint8_t sentit = 0;
            LlegeixTipusParametreWPS(desc, es, &par, unitats, sizeof unitats, &tipus, &sentit, nullptr);
            EXPECT_EQ(unitats, XmllintWPS(fitxer, "string(" + node + "/LiteralData/UOMs/Default/ows:UOM)")) << nom;
            EXPECT_EQ(tipus, TipusSegonsXmllint(fitxer, node)) << nom;
            std::string iguals = XmllintWPS(
                fitxer, "count(" + d + "/*/*[self::Input or self::Output][ows:Identifier='" + ident + "'])");
            std::string es_entrada = XmllintWPS(fitxer, "count(" + node + "/self::Input)");
            // An identifier found once gives 0 for an input and 1 for an output. One found twice
            // gives 2, but only when the search was by that identifier; a title or a numbered name
            // falls through to the node's own side.
            uint8_t esperat = iguals != "1" && strchr(nom.c_str(), '#') == nullptr && nom == ident ? 2
                              : es_entrada == "1"                                                    ? 0
                                                                                                     : 1;
            EXPECT_EQ(sentit, esperat) << nom;
        }
        AlliberaDocumentXML(&doc);
        AlliberaProcesLlinatge(&proces);
    }
}
