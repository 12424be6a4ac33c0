/*
 * Tests the reading of WPS process descriptions that lie beside a program. The steps form a chain:
 * the program path gives the description file, the process's parameters pick the variant in it, a
 * parameter's name finds its input or output node, and that node gives units, kind, direction and
 * default. DescripcioMode2 carries the chain as far as the node list, while DonaDescripcioProces
 * goes from the process to the variant's abstract in one call. Nodes belong to the open document,
 * so they are used only until it is released. The language that decides the file extension is
 * global state, and the test that changes it puts it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "general/stb.h"
#include "metadata/qualitat.h"
#include "testenv.h"

namespace {

// The program path (library form) of a program whose description is the fixture, under the extension.
std::string ProgramaAmbDescripcioWPS(const std::string &fixture, const std::string &extensio,
                                     const std::string &carpeta)
{
    std::string dir = tvtest::NewFolder(carpeta);
    // The extension comes from the caller, not from the fixture, so variants.wca can serve as
    // eina.wus.
    std::filesystem::copy_file(tvtest::Fixture("wps/" + fixture), dir + "/eina." + extensio);
    // The program itself is not created: its path is only used to work out the name of the
    // description.
    return tvtest::W(dir + "/eina.exe");
}

// A process whose parameters are the pairs (identifier, value); a null value: no value.
PROCES_LLINATGE ProcesWPS(const std::vector<std::pair<const char *, const char *>> &parametres)
{
    PROCES_LLINATGE p{};
    // An empty list leaves a null array and a count of 0, which is a valid process without
    // parameters.
    if (parametres.empty()) return p;
    // Zeroed memory makes a parameter without a value look like a recorded one: empty text and
    // kind 0. The array belongs to the returned record, so each test hands it to
    // AlliberaProcesLlinatge once.
    p.Parametres = static_cast<PARAMETRE_PROCES *>(calloc(parametres.size(), sizeof(PARAMETRE_PROCES)));
    p.nParametres = (uint32_t)parametres.size();
    for (size_t i = 0; i < parametres.size(); i++) {
        // The copies are not bounded, so the identifiers and values in the tables must fit the
        // record's fixed arrays.
        strcpy(p.Parametres[i].identifier, parametres[i].first);
        if (parametres[i].second) {
            strcpy(p.Parametres[i].ResultValue, parametres[i].second);
            p.Parametres[i].TypeValues = 'C';
        }
    }
    return p;
}

// Carries a name and nothing allocated, so the tests never release it.
PARAMETRE_PROCES ParametreWPS(const char *id)
{
    PARAMETRE_PROCES p{};
    strcpy(p.identifier, id);
    return p;
}

std::string AbstractDe(DOCUMENT_XML *doc, const PROCES_LLINATGE &p)
{
    NODE_XML *d = CercaDescripcioProcesWPS(doc, &p);
    // The marker keeps "no variant applies" apart from a variant whose abstract is empty.
    if (!d) return "(none)";
    char text[256];
    LlegeixTextNodeXML(d, text, sizeof text, "ows:Abstract", 0);
    return text;
}

// The variant "Mode two" of the fixture, with its list of inputs and outputs.
struct DescripcioMode2 {
    DOCUMENT_XML doc;
    PROCES_LLINATGE proces = ProcesWPS({{"MODE", "2"}});
    NODE_XML *descripcio = nullptr;
    LLISTA_NODES_XML *nodes = nullptr;
    DescripcioMode2()
    {
        std::string prog = ProgramaAmbDescripcioWPS("variants.wca", "wus", "wps_mode2");
        // A failed open leaves descripcio null, which the tests assert on before going further.
        // The document has been set even then, with a null DocumentDOM, as the destructor releases
        // it in either case.
        if (ObreDescripcioWPS(&doc, prog.c_str()) != 0) return;
        descripcio = CercaDescripcioProcesWPS(&doc, &proces);
        // Inputs and outputs share one list, so an index into it may mean either kind.
        HiHaNodesXML(descripcio, &nodes, "DataInputs/Input | ProcessOutputs/Output", 0);
    }
    ~DescripcioMode2()
    {
        // The list goes before the document that its nodes were taken from.
        AlliberaLlistaNodesXML(&nodes);
        AlliberaDocumentXML(&doc);
        AlliberaProcesLlinatge(&proces);
    }
    // Turns an index into an identifier so that the tables can compare plain text, with -1 for not
    // found. Indexes from DonaNomPosicionalWPS and DonaNomParametreWPS, which take the description
    // and not this list, are looked up here too, so they must count in the same order.
    std::string Identificador(int i)
    {
        if (i < 0) return "-1";
        char id[64];
        LlegeixTextNodeXML(DonaNodeLlistaXML(nodes, (uint32_t)i), id, sizeof id, "ows:Identifier", 0);
        return id;
    }
};

} // namespace

TEST(DonaNomDescripcioWPS, ExtensionByLanguageAndTheNTFolderDropped)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string dir = tvtest::NewFolder("wps_nom");
    // All three languages have a description, so the extension chosen depends on the language and
    // not on which file exists.
    for (const char *e : {"wca", "wus", "wes"}) tvtest::WriteFile(dir + "/eina." + e, "<x/>");
    // The folder stays empty: a program inside NT must be led to the description in the parent
    // folder.
    std::filesystem::create_directories(dir + "/NT");
    const int32_t idioma = TaulesStb.IdiomaActual;
    // Language 7 has no extension of its own here and ends at wca, as language 0 does.
    struct Cas {
        int32_t idioma;
        const char *programa;
        const char *esperat;
    } casos[] = {
        {0, "/eina.exe", "/eina.wca"}, {1, "/eina.exe", "/eina.wus"}, {2, "/eina.exe", "/eina.wes"},
        {7, "/eina.exe", "/eina.wca"}, {1, "/NT/eina.exe", "/eina.wus"},
    };
    for (const Cas &c : casos) {
        TaulesStb.IdiomaActual = c.idioma;
        char out[MAX_PATH];
        // The two functions answer in opposite senses: the one that gives the name returns 0 when
        // the description is found, ExisteixDescripcioWPS returns 1.
        EXPECT_EQ(DonaNomDescripcioWPS(out, tvtest::W(dir + c.programa).c_str()), 0) << c.programa;
        EXPECT_STREQ(out, tvtest::W(dir + c.esperat).c_str());
        EXPECT_EQ(ExisteixDescripcioWPS(tvtest::W(dir + c.programa).c_str()), 1);
    }
    // Put back because the language is shared with every test that runs later in this program.
    TaulesStb.IdiomaActual = idioma;
    char out[MAX_PATH];
    EXPECT_EQ(DonaNomDescripcioWPS(out, tvtest::W(dir + "/altra.exe").c_str()), 1);
    EXPECT_EQ(ExisteixDescripcioWPS(tvtest::W(dir + "/altra.exe").c_str()), 0);
    DOCUMENT_XML doc;
    EXPECT_EQ(ObreDescripcioWPS(&doc, tvtest::W(dir + "/altra.exe").c_str()), 1);
    // The local was never initialised, so the null must come from the failed open itself.
    EXPECT_EQ(doc.DocumentDOM, nullptr);
    // A description that is no XML document.
    tvtest::WriteFile(dir + "/trencada.wus", "<wps:ProcessDescriptions");
    // The root tag lacks its closing bracket, so parsing fails and gives the same 1 as a missing
    // file.
    EXPECT_EQ(ObreDescripcioWPS(&doc, tvtest::W(dir + "/trencada.exe").c_str()), 1);
    EXPECT_EQ(doc.DocumentDOM, nullptr);
}

// The first variant whose condition holds, in document order; identifiers and values compared with case.
TEST(CercaDescripcioProcesWPS, ChoosesTheFirstVariantWhoseConditionHolds)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string prog = ProgramaAmbDescripcioWPS("variants.wca", "wus", "wps_variants");
    DOCUMENT_XML doc;
    ASSERT_EQ(ObreDescripcioWPS(&doc, prog.c_str()), 0);
    // MODE=2 also differs from 3, yet "Mode two" is taken, as it comes first. Values are compared
    // as text, so 02 is not 2 and falls to "Mode other than 3". A MODE without a value still
    // counts as present and lands there too, while a lower-case mode counts as absent and gives
    // "Without mode".
    struct Cas {
        std::vector<std::pair<const char *, const char *>> parametres;
        const char *esperat;
    } casos[] = {
        {{}, "Without mode"},
        {{{"MODE", "2"}}, "Mode two"},
        {{{"MODE", "02"}}, "Mode other than 3"},
        {{{"MODE", "3"}, {"V", nullptr}}, "With V"},
        {{{"MODE", "2"}, {"V", nullptr}}, "Mode two"},
        {{{"MODE", "3"}}, "(none)"},
        {{{"mode", "2"}}, "Without mode"},
        {{{"MODE", nullptr}}, "Mode other than 3"},
    };
    for (const Cas &c : casos) {
        PROCES_LLINATGE p = ProcesWPS(c.parametres);
        EXPECT_EQ(AbstractDe(&doc, p), c.esperat) << c.parametres.size();
        AlliberaProcesLlinatge(&p);
    }
    AlliberaDocumentXML(&doc);
    DOCUMENT_XML buit;
    InicialitzaDocumentXML(&buit);
    // A document with nothing in it and a null process give null.
    EXPECT_EQ(CercaDescripcioProcesWPS(&buit, nullptr), nullptr);
}

// A name-only variant never applies: recording then takes nothing from the file.
TEST(CercaDescripcioProcesWPS, AVariantWithoutConditionNeverApplies)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string dir = tvtest::NewFolder("wps_nomes");
    tvtest::WriteFile(dir + "/eina.wus",
                      "<wps:ProcessDescriptions xmlns:wps='http://www.opengis.net/wps/1.0.0' "
                      "xmlns:ows='http://www.opengis.net/ows/1.1'><ProcessDescription>"
                      "<ows:Identifier>Talvera:Eina</ows:Identifier><ows:Abstract>x</ows:Abstract>"
                      "</ProcessDescription></wps:ProcessDescriptions>");
    DOCUMENT_XML doc;
    // The file opens well, so the null results below come from the choice of variant and not from
    // a failed read.
    ASSERT_EQ(ObreDescripcioWPS(&doc, tvtest::W(dir + "/eina.exe").c_str()), 0);
    // Tried without parameters and with one named after the program, since neither may be mistaken
    // for a condition that holds.
    for (auto params : {std::vector<std::pair<const char *, const char *>>{},
                        std::vector<std::pair<const char *, const char *>>{{"Eina", "1"}}}) {
        PROCES_LLINATGE p = ProcesWPS(params);
        EXPECT_EQ(CercaDescripcioProcesWPS(&doc, &p), nullptr);
        AlliberaProcesLlinatge(&p);
    }
    AlliberaDocumentXML(&doc);
}

// Unlike the conditions of the variants, names are matched here without regard to case and with a
// leading slash ignored.
TEST(CercaEntradaSortidaWPS, IdentifierPositionalTitleAndNumberedFamily)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    DescripcioMode2 d;
    ASSERT_NE(d.descripcio, nullptr);
    // FILE# needs digits in place of its sign: FILE3 and FILE12 match, FILE alone does not.
    // Positional entries answer to ParamN and not to their own title, so Param1 finds ENTRADA
    // while ENTRADA finds nothing. The count runs on from inputs into outputs, which makes SORTIDA
    // Param2.
    struct Cas {
        const char *parametre, *esperat;
    } casos[] = {
        {"DIST", "DIST"},     {"dist", "DIST"},       {"/DIST", "DIST"},        {"FILE3", "FILE#"},
        {"FILE12", "FILE#"},  {"FILE", "-1"},         {"Param1", "ENTRADA"},    {"ENTRADA", "-1"},
        {"param2", "SORTIDA"}, {"SORTIDA", "-1"},     {"CAPA", "CAPA"},         {"ABSENT", "-1"},
        {"A1B22", "-1"},
    };
    for (const Cas &c : casos) {
        PARAMETRE_PROCES p = ParametreWPS(c.parametre);
        EXPECT_EQ(d.Identificador(CercaEntradaSortidaWPS(d.nodes, &p)), c.esperat) << c.parametre;
        // The lookup by description must agree with the lookup by list: a node exactly when the
        // index is not -1.
        NODE_XML *node = DonaEntradaSortidaWPS(d.descripcio, &p);
        EXPECT_EQ(node != nullptr, strcmp(c.esperat, "-1") != 0) << c.parametre;
    }
    PARAMETRE_PROCES p = ParametreWPS("DIST");
    EXPECT_EQ(DonaEntradaSortidaWPS(nullptr, &p), nullptr);
    EXPECT_EQ(CercaEntradaSortidaWPS(nullptr, &p), -1);
}

TEST(LlegeixTipusParametreWPS, UnitsKindAndDirectionOfEachInputAndOutput)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    DescripcioMode2 d;
    ASSERT_NE(d.descripcio, nullptr);
    // The default tells two cases apart: null for the entries of kind 'S', and empty text for the
    // others when they state no default, as for BOOL.
    struct Cas {
        const char *parametre, *unitats;
        char tipus;
        uint8_t sentit;
        const char *defecte;
    } casos[] = {
        {"Param1", "", 'S', 0, nullptr},   {"FILE2", "", 'S', 0, nullptr},   {"DIST", "m", 'F', 0, "1.5"},
        {"N", "", 0, 0, ""},               {"NB", "", 'N', 0, "5"},          {"BOOL", "", 'L', 0, ""},
        {"NOM", "", 'C', 0, ""},           {"URL", "", 'S', 0, nullptr},     {"SENSE", "", 'C', 0, ""},
        {"CAPA", "", 'S', 2, nullptr},     {"Param2", "", 'S', 1, nullptr},
    };
    for (const Cas &c : casos) {
        PARAMETRE_PROCES p = ParametreWPS(c.parametre);
        NODE_XML *node = DonaEntradaSortidaWPS(d.descripcio, &p);
        ASSERT_NE(node, nullptr) << c.parametre;
        // The results start from values that no row expects, so one that the call leaves untouched
        // shows up as a failure.
        char unitats[66] = "?";
        char tipus = '?';
        uint8_t sentit = 9;
        char *defecte = nullptr;
        LlegeixTipusParametreWPS(d.descripcio, node, &p, unitats, sizeof unitats, &tipus, &sentit, &defecte);
        EXPECT_STREQ(unitats, c.unitats) << c.parametre;
        EXPECT_EQ(tipus, c.tipus) << c.parametre;
        EXPECT_EQ(sentit, c.sentit) << c.parametre;
        EXPECT_STREQ(defecte ? defecte : "", c.defecte ? c.defecte : "") << c.parametre;
        // The comparison above treats null and empty text alike, so null needs a check of its own.
        if (!c.defecte) {
            EXPECT_EQ(defecte, nullptr) << c.parametre;
        }
        // The default is allocated for the caller, who frees it; null is fine for free.
        free(defecte);
    }
    // Units cut at the caller's size; without a parameter and with direction 0 the direction stays.
    PARAMETRE_PROCES p = ParametreWPS("DIST");
    NODE_XML *node = DonaEntradaSortidaWPS(d.descripcio, &p);
    // One byte has room for the terminator only, so the unit m is cut to empty text.
    char curt[1] = {'x'};
    char tipus = 0;
    uint8_t sentit = 0;
    LlegeixTipusParametreWPS(d.descripcio, node, nullptr, curt, sizeof curt, &tipus, &sentit, nullptr);
    EXPECT_EQ(curt[0], 0);
    // The kind comes from the node alone and needs no parameter.
    EXPECT_EQ(tipus, 'F');
    EXPECT_EQ(sentit, 0);
}

// Identifier to positional name and back; the caller's buffer bounds what is written.
TEST(DonaNomParametreWPS, PositionalNamesBothWays)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    DescripcioMode2 d;
    ASSERT_NE(d.descripcio, nullptr);
    // With size 5, ABCD becomes /ABC: the added slash and the terminator take two of the five
    // bytes. A cut name does not spoil the lookup: Param1 with size 4 yields ENT and still gives
    // the index of ENTRADA. DonaNomParametreWPS returns -1 for any name that is not positional,
    // even DIST, which the other direction does find.
    struct Cas {
        const char *nom;
        size_t mida;
        int positional; // 1 DonaNomPosicionalWPS, 0 DonaNomParametreWPS
        const char *esperat_nom, *esperat_node;
    } casos[] = {
        {"ENTRADA", 64, 1, "Param1", "ENTRADA"}, {"/sortida", 64, 1, "Param2", "SORTIDA"},
        {"DIST", 64, 1, "DIST", "DIST"},         {"XYZ", 64, 1, "XYZ", "-1"},
        {"Param1", 64, 0, "ENTRADA", "ENTRADA"}, {"param2", 64, 0, "SORTIDA", "SORTIDA"},
        {"DIST", 64, 0, "/DIST", "-1"},          {"ABCD", 5, 0, "/ABC", "-1"},
        {"Param1", 4, 0, "ENT", "ENTRADA"},      {"ENTRADA", 4, 1, "Par", "ENTRADA"},
    };
    for (const Cas &c : casos) {
        char nom[64];
        // Fills the buffer with a mark so that stray writes can be seen. The check starts after
        // the larger of the given size and the bytes strcpy itself used: for Param1 with size 4
        // that is 7, six letters and the terminator.
        memset(nom, '#', sizeof nom);
        strcpy(nom, c.nom);
        int i = c.positional ? DonaNomPosicionalWPS(nom, c.mida, d.descripcio)
                             : DonaNomParametreWPS(nom, c.mida, d.descripcio);
        EXPECT_STREQ(nom, c.esperat_nom) << c.nom;
        EXPECT_EQ(d.Identificador(i), c.esperat_node) << c.nom;
        // Nothing written past the size given.
        for (size_t k = std::max(c.mida, strlen(c.nom) + 1); k < sizeof nom; k++) ASSERT_EQ(nom[k], '#') << c.nom;
    }
    char nom[16] = "Param1";
    EXPECT_EQ(DonaNomParametreWPS(nom, sizeof nom, nullptr), -1);
    // Without a description the name stays as it was.
    EXPECT_STREQ(nom, "Param1");
}

TEST(DonaDescripcioProces, PurposeElseTheAbstractOfTheFittingVariant)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string prog = ProgramaAmbDescripcioWPS("variants.wca", "wus", "wps_descripcio");
    PROCES_LLINATGE p = ProcesWPS({{"MODE", "2"}});
    // The description is reached through the process's own program path, so no document is passed
    // in.
    strcpy(p.NomFitxer, prog.c_str());
    char *t = DonaDescripcioProces(&p);
    EXPECT_STREQ(t, "Mode two");
    free(t);
    p.purpose = strdup("Own purpose");
    // The process's own purpose wins although MODE=2 still fits a variant. The text returned is a
    // separate allocation, freed apart from the purpose.
    t = DonaDescripcioProces(&p);
    EXPECT_STREQ(t, "Own purpose");
    free(t);
    free(p.purpose);
    // A purpose of blanks counts as none, so the description is asked; changing the value from 2
    // to 3 then leaves no variant that applies. This last copy is released with the process.
    p.purpose = strdup("  ");
    p.Parametres[0].ResultValue[0] = '3'; // MODE 3: no variant
    EXPECT_EQ(DonaDescripcioProces(&p), nullptr);
    // Without a program path there is nowhere to look for a description, so the result is null
    // again.
    p.NomFitxer[0] = 0;
    EXPECT_EQ(DonaDescripcioProces(&p), nullptr);
    AlliberaProcesLlinatge(&p);
    EXPECT_EQ(DonaDescripcioProces(nullptr), nullptr);
}

// A DescribeProcess response as the OGC schema has it: literal and complex inputs and outputs.
TEST(LlegeixTipusParametreWPS, AWps100DescribeProcessResponse)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    std::string prog = ProgramaAmbDescripcioWPS("buffer.wus", "wus", "wps_buffer");
    PROCES_LLINATGE proces = ProcesWPS({{"InputPolygon", "c:\\dades\\p.gml"}});
    strcpy(proces.NomFitxer, prog.c_str());
    char *abstract = DonaDescripcioProces(&proces);
    EXPECT_STREQ(abstract, "Create a buffer around a single polygon. Accepts the polygon as GML and provides GML "
                           "output for the buffered feature.");
    free(abstract);
    DOCUMENT_XML doc;
    // Opened here as well because the call above hands back only a text, and the nodes are needed
    // now.
    ASSERT_EQ(ObreDescripcioWPS(&doc, prog.c_str()), 0);
    NODE_XML *desc = CercaDescripcioProcesWPS(&doc, &proces);
    ASSERT_NE(desc, nullptr);
    // These entries are found by their identifiers directly, with no positional names involved.
    struct Cas {
        const char *parametre, *unitats;
        char tipus;
        uint8_t sentit;
        const char *defecte;
    } casos[] = {
        {"InputPolygon", "", 'S', 0, nullptr}, {"BufferDistance", "meters", 'F', 0, "100"},
        {"Segments", "", 'N', 0, "8"},         {"BufferedPolygon", "", 'S', 1, nullptr},
        // A literal output's type sits in LiteralOutput, which the kinds are not read from.
        {"Area", "", 'C', 1, ""},
    };
    for (const Cas &c : casos) {
        PARAMETRE_PROCES p = ParametreWPS(c.parametre);
        NODE_XML *node = DonaEntradaSortidaWPS(desc, &p);
        ASSERT_NE(node, nullptr) << c.parametre;
        // Left without a starting value, so the call must write a terminator even where there are
        // no units.
        char unitats[66];
        char tipus = '?';
        uint8_t sentit = 0;
        char *defecte = nullptr;
        LlegeixTipusParametreWPS(desc, node, &p, unitats, sizeof unitats, &tipus, &sentit, &defecte);
        EXPECT_STREQ(unitats, c.unitats) << c.parametre;
        EXPECT_EQ(tipus, c.tipus) << c.parametre;
        EXPECT_EQ(sentit, c.sentit) << c.parametre;
        EXPECT_STREQ(defecte ? defecte : "", c.defecte ? c.defecte : "") << c.parametre;
        free(defecte);
    }
    // From here on desc and the nodes found through it must not be used.
    AlliberaDocumentXML(&doc);
    AlliberaProcesLlinatge(&proces);
}
