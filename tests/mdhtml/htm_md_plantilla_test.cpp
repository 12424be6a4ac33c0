// The template engine: line resolution (conditional regions, key markers), repeated blocks, the golden
// documents of tests/fixtures/mdhtml (each written by hand from the template's rules), the failures and
// their messages, the stop of the sufficiency check, and the run's own state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "general/memoria.h"
#include "general/fitxpar.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_plantilla.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_parametres.h"
#include "rel/BDGneric.h"
#include "registre_complet_md.h"
#include "testenv.h"

namespace fs = std::filesystem;

namespace {

class PlantillaMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("plantilla_md");
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
    }
    void TearDown() override
    {
        AlliberaMetadades(md);
        fs::remove_all(dir);
    }
    void Idiomes(std::vector<const char *> codis)
    {
        free(md->metadades.language);
        md->metadades.nLanguage = (uint32_t)codis.size();
        md->metadades.language = (IDIOMA_DADES *)calloc(codis.size() + 1, sizeof(IDIOMA_DADES));
        for (size_t i = 0; i < codis.size(); i++) strcpy(md->metadades.language[i].codi, codis[i]);
    }
    // The template written under the name (its extension gives the output kind), expanded; "<null>" for no
    // document.
    std::string Expandeix(const std::string &nom, const std::string &plantilla, int avalua = 1, int continua = 0,
                          char **informe = nullptr)
    {
        std::string cami = dir + "/" + nom;
        tvtest::WriteFile(cami, plantilla);
        char *t = ExpandeixPlantillaMD(md, tvtest::W(cami).c_str(), "dades.rel", avalua, nullptr, 0, "Prova", 0, 0,
                                       continua, informe);
        std::string r = t ? t : "<null>";
        free(t);
        return r;
    }
    std::vector<std::string> Caixes()
    {
        std::vector<std::string> v;
        for (const auto &b : tvtest::User().boxes) v.push_back(b.text);
        return v;
    }
    std::string dir;
    METADADES_CAPA *md = nullptr;
};

// Keys that no family answers yield their own text; METADADES:FileIdentifier of a record without one is
// blank; the key "Not applicable" yields that text, which regions treat as blank.
TEST_F(PlantillaMD, ConditionalRegionsAndKeyMarkersOfALine)
{
    // A raster of one band taken with a 35 mm lens.
    BD_GENERICA *g = CreaBDGenericaDeTaula(&md->taula);
    ASSERT_NE(g, nullptr);
    g->banda = CreaBandes(1);
    g->nBandes = 1;
    md->VisioGeneral.AspectesTecnics.PlataformaInstrument = CreaInfoPlataformaInstrument();
    md->VisioGeneral.AspectesTecnics.PlataformaInstrument->FocalLength_mm = 35;
    const struct {
        const char *plantilla;
        int avalua;
        const char *esperat;
    } casos[] = {
        // An outer region kept, the inner one dropped: x and z stay.
        {"<!-- ##SiNoBuida:A## -->x<!-- ##SiNoBuida:METADADES:FileIdentifier## -->y<!-- ##FiSiNoBuida## -->z"
         "<!-- ##FiSiNoBuida## -->\n", 1, "xz\n"},
        // The outer region dropped: nothing.
        {"<!-- ##SiNoBuida:METADADES:FileIdentifier## -->x<!-- ##SiNoBuida:B## -->y<!-- ##FiSiNoBuida## -->z"
         "<!-- ##FiSiNoBuida## -->\n", 1, "<null>"},
        // Two regions side by side, each on its own key.
        {"a<!-- ##SiNoBuida:K## -->b<!-- ##FiSiNoBuida## -->c<!-- ##SiNoBuida:METADADES:FileIdentifier## -->d"
         "<!-- ##FiSiNoBuida## -->e\n", 1, "abce\n"},
        // A region over lines drops them up to its closing marker; what follows that marker stays.
        {"one\n<!-- ##SiNoBuida:METADADES:FileIdentifier## -->\nhidden\nhidden too\n<!-- ##FiSiNoBuida## -->kept\n"
         "two\n", 1, "one\nkept\ntwo\n"},
        // Text before a lone opening marker is not copied, whether the region is kept or dropped.
        {"before<!-- ##SiNoBuida:K## -->\ninside\n<!-- ##FiSiNoBuida## -->\n", 1, "inside\n"},
        {"before<!-- ##SiNoBuida:METADADES:FileIdentifier## -->\ninside\n<!-- ##FiSiNoBuida## -->\nafter\n", 1,
         "after\n"},
        // A line of blanks between kept lines does not reach the document.
        {"a\n \t \nb\n", 1, "a\nb\n"},
        // Without evaluation an empty value keeps its region; "Not applicable" still drops it.
        {"<!-- ##SiNoBuida:METADADES:FileIdentifier## -->kept<!-- ##FiSiNoBuida## -->\n", 0, "kept\n"},
        {"<!-- ##SiNoBuida:Not applicable## -->gone<!-- ##FiSiNoBuida## -->\n", 0, "<null>"},
        // Upper case with accents, two occurrences of one marker, a marker without its closing text.
        {"<!-- ##ReadClauText:MAJ:abc\xe0## --> <!-- ##ReadClauText:k## -->=<!-- ##ReadClauText:k## -->\n", 1,
         "ABC\xc0 k=k\n"},
        {"x<!-- ##ReadClauText:open\n", 1, "x<!-- ##ReadClauText:open\n"},
        // An empty value leaves no trace; the form inside a tag; a message by its descriptor.
        {"[<!-- ##ReadClauText:METADADES:FileIdentifier## -->]<a title='!-- ##ReadClauText:t## --!'>"
         "<!-- ##STB:PARAULA_SI## --> <!-- ##STB:NO_DESCRIPTOR## -->\n", 1, "[]<a title='t'>yes NO_DESCRIPTOR\n"},
        // Units after the value of the focal length, in the first form only; values are escaped for HTML.
        {"<!-- ##ReadClauText:OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:FocalLength_mm## -->|"
         "!-- ##ReadClauText:a<b&c## --!\n", 1,
         "35 mm|a&lt;b&amp;c\n"},
    };
    for (const auto &c : casos) EXPECT_EQ(Expandeix("p.htm", c.plantilla, c.avalua), c.esperat) << c.plantilla;
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(PlantillaMD, MarkerTextInsideAValueIsNeverExpanded)
{
    // A title written with marker text: the value goes to the document as it stands, in both forms of
    // template, and a marker of the same text later on the line does not reach into it.
    strcpy(md->identificacio.code, "hidden code");
    strcpy(md->identificacio.DatasetTitle[0],
           "Roads !-- ##ReadClauText:IDENTIFICATION:dataSetIdentifier:code## --! and !-- ##ReadClauText:k## --!");
    const std::string linia = "<!-- ##ReadClauText:IDENTIFICATION:DatasetTitle## -->|!-- ##ReadClauText:k## --!\n";
    const std::string esperat =
        "Roads !-- ##ReadClauText:IDENTIFICATION:dataSetIdentifier:code## --! and !-- ##ReadClauText:k## --!|k\n";
    EXPECT_EQ(Expandeix("t.htm", linia), esperat);
    EXPECT_EQ(Expandeix("t.xml", linia), esperat);
    // The form that may stand inside an attribute, holding the value.
    EXPECT_EQ(Expandeix("a.htm", "<a title='!-- ##ReadClauText:IDENTIFICATION:DatasetTitle## --!'>\n"),
              "<a title='" + esperat.substr(0, esperat.size() - 3) + "'>\n");
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(PlantillaMD, ControlCharactersOfAValueStayOutOfXmlAndHtml)
{
#ifndef _WIN32
    // xmllint is a Linux program, which a Windows test cannot start under Wine: there the bytes stand for it.
    ASSERT_EQ(tvtest::CommandOutput("xmllint --version >/dev/null 2>&1 && echo si"), "si\n")
        << "xmllint (libxml2-utils) is needed to check the documents";
#endif
    strcpy(md->identificacio.DatasetTitle[0], "Form\x0c" "feed, \x1b[1mescape\x01 tab\tend");
    const struct {
        const char *nom, *plantilla, *xmllint;
    } casos[] = {
        {"iso.xml",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<gmd:MD_Metadata xmlns:gmd=\"http://www.isotc211.org/2005/gmd\">"
         "<gmd:title><!-- ##ReadClauText:IDENTIFICATION:DatasetTitle## --></gmd:title>"
         "<gmd:alt a=\"!-- ##ReadClauText:IDENTIFICATION:DatasetTitle## --!\"/></gmd:MD_Metadata>\n",
         "xmllint --noout"},
        {"doc.htm",
         "<!DOCTYPE html>\n<html><head><title>t</title></head><body><p><!-- ##ReadClauText:IDENTIFICATION:DatasetTitle## -->"
         "</p><a title=\"!-- ##ReadClauText:IDENTIFICATION:DatasetTitle## --!\">x</a></body></html>\n",
         "xmllint --html --noout"},
    };
    for (const auto &c : casos) {
        const std::string doc = Expandeix(c.nom, c.plantilla);
        ASSERT_NE(doc, "<null>") << c.nom;
        EXPECT_NE(doc.find("Formfeed, [1mescape tab\tend"), std::string::npos) << doc;
        for (unsigned char b : doc) EXPECT_TRUE(b >= 0x20 || b == '\t' || b == '\n' || b == '\r') << int(b) << doc;
#ifndef _WIN32
        const std::string cami = dir + "/sortida_" + c.nom;
        tvtest::WriteFile(cami, doc);
        EXPECT_EQ(tvtest::CommandOutput(std::string(c.xmllint) + " '" + cami + "' 2>&1"), "") << doc;
#endif
    }
}

TEST_F(PlantillaMD, RepeatedBlocks)
{
    Idiomes({"cat", "eng"});
    const struct {
        const char *plantilla;
        const char *esperat;
    } casos[] = {
        // Twenty topic repetitions whatever the record holds.
        {"<!-- ##IDENTIFICATION:TOPICCATEGORY## -->\nt\n<!-- ##FiIDENTIFICATION:TOPICCATEGORY## -->\n",
         "t\nt\nt\nt\nt\nt\nt\nt\nt\nt\nt\nt\nt\nt\nt\nt\nt\nt\nt\nt\n"},
        // A start and an end marker on one line: a later end marker closes the block.
        {"<!-- ##METADADES:LANGUAGES## --><!-- ##FiMETADADES:LANGUAGES## -->\n"
         "<!-- ##ReadClauText:METADADES:languageISO## -->\n<!-- ##FiMETADADES:LANGUAGES## -->tail\n",
         "cat\neng\ntail\n"},
        // Two start markers on one line: the first in the engine's order starts the block.
        {"<!-- ##IDENTIFICATION:KEYWORD## --><!-- ##METADADES:LANGUAGES## -->\nL\n"
         "<!-- ##FiMETADADES:LANGUAGES## -->\n<!-- ##FiIDENTIFICATION:KEYWORD## -->\n",
         "L\nL\n"},
        // A template of markers and blanks only gives no document.
        {"<!-- ##METADADES:ORGANISMES## -->\n  \n<!-- ##FiMETADADES:ORGANISMES## -->\n", "<null>"},
    };
    for (const auto &c : casos) EXPECT_EQ(Expandeix("p.htm", c.plantilla), c.esperat) << c.plantilla;
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

ETIQUETA_STB Literal(const char *text) { return ETIQUETA_STB{ETIQUETA_STB_LITERAL, strdup(text), 0}; }

TEST_F(PlantillaMD, QualityTreeRepeatsParametersAndTheirIndicators)
{
    PARAMETRES_QUALITAT &q = md->SRH.qualitat;
    q.n = 2;
    q.Parametres = (PARAMETRE_QUALITAT *)calloc(2, sizeof(PARAMETRE_QUALITAT));
    const std::vector<std::vector<const char *>> indicadors = {{"i1", "i2", "i3"}, {"j1"}};
    for (uint32_t p = 0; p < 2; p++) {
        q.Parametres[p].etiqueta = Literal(p ? "p2" : "p1");
        q.Parametres[p].nIndicadors = (uint32_t)indicadors[p].size();
        q.Parametres[p].Indicadors = (INDICADOR_QUALITAT *)calloc(indicadors[p].size(), sizeof(INDICADOR_QUALITAT));
        for (size_t i = 0; i < indicadors[p].size(); i++) q.Parametres[p].Indicadors[i].etiqueta = Literal(indicadors[p][i]);
    }
    EXPECT_EQ(Expandeix("q.htm", "<!-- ##SPATIAL_REFERENCE_SYSTEM:QUALITY## -->\nS\n<!-- ##QUALITY:PARAMETER## -->\n"
                                 "P=<!-- ##ReadClauText:ParameterHori## -->\n<!-- ##QUALITY:PARAMETER:INDICADOR## -->\n"
                                 "I=<!-- ##ReadClauText:ParameterIndicadorHori## -->\n"
                                 "<!-- ##FiQUALITY:PARAMETER:INDICADOR## -->\n<!-- ##FiQUALITY:PARAMETER## -->\n"
                                 "<!-- ##FiSPATIAL_REFERENCE_SYSTEM:QUALITY## -->end\n"),
              "S\nP=p1\nI=i1\nI=i2\nI=i3\nP=p2\nI=j1\nend\n");
    // The vertical system has no quality: its block writes nothing but its end-marker line's text.
    EXPECT_EQ(Expandeix("q.htm", "<!-- ##SPATIAL_REFERENCE_SYSTEM:VERTICAL:QUALITY## -->\nS\n"
                                 "<!-- ##FiSPATIAL_REFERENCE_SYSTEM:VERTICAL:QUALITY## -->end\n"),
              "end\n");
}

// A template's CR LF line ends and LF line ends give the same document.
TEST_F(PlantillaMD, LineEndsOfTheTemplateDoNotChangeTheDocument)
{
    Idiomes({"cat", "eng"});
    std::string lf = tvtest::ReadFile(tvtest::Fixture("mdhtml/llista.htm"));
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_NE(lf, crlf);
    std::string a = Expandeix("lf.htm", lf), b = Expandeix("crlf.htm", crlf);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, "<HTML>\n<P>Languages:\n<LI>cat\n<LI>eng\n</UL> end\n</HTML>\n");
}

TEST_F(PlantillaMD, ALongLineIsReadWholeAndAnOverlongOneIsRefusedWithABoundedMessage)
{
    std::string llarga(MAX_LINIA_PLANTILLA_MD - 1, 'a'); // with its line break, the longest allowed
    EXPECT_EQ(Expandeix("l.htm", llarga + "\n"), llarga + "\n");
    EXPECT_TRUE(Caixes().empty());
    std::string massa(3 * MAX_LINIA_PLANTILLA_MD, 'b');
    EXPECT_EQ(Expandeix("l.htm", "x\n" + massa + "\n"), "<null>");
    auto caixes = Caixes();
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_NE(caixes[0].find("is too long.\nMaximum length allowed is 655338"), std::string::npos) << caixes[0];
    EXPECT_NE(caixes[0].find("l.htm"), std::string::npos) << caixes[0];
    EXPECT_LT(caixes[0].size(), 1024u);
}

// The golden documents: each expected file was written by hand from the template's rules.
TEST_F(PlantillaMD, GoldenDocumentsAreWrittenByteForByte)
{
    tvtest::ResWorkFolder carpeta; // the reference-system catalogue of the record's extent
    RegistreComplet(md);           // sufficient for INSPIRE once it has its metadata languages
    strcpy(md->FileIdentifier, "fid-001");
    const struct {
        const char *plantilla, *esperat;
        std::vector<const char *> idiomes;
        int continua;
    } casos[] = {
        {"llista.htm", "llista_buida.esperat.htm", {}, 0},
        {"llista.htm", "llista.esperat.htm", {"cat", "eng"}, 0},
        {"document.xml", "document.esperat.xml", {"cat", "eng"}, 0},
        // Insufficient metadata (no metadata language) with "continue": the whole document.
        {"document.xml", "document_sense_idiomes.esperat.xml", {}, 1},
    };
    for (const auto &c : casos) {
        Idiomes(c.idiomes);
        std::string document = dir + "/sortida/" + fs::path(c.esperat).filename().string();
        char *informe = nullptr;
        ASSERT_EQ(EscriuDocumentMD(md, tvtest::W(document).c_str(), tvtest::W(tvtest::Fixture(std::string("mdhtml/") + c.plantilla)).c_str(),
                                   "dades.rel", 1, nullptr, 0, "Prova", 0, 0, c.continua, &informe),
                  0)
            << c.esperat << ::testing::PrintToString(Caixes());
        AlliberaMemoriaGlobal(informe);
        EXPECT_EQ(tvtest::ReadFile(document), tvtest::ReadFile(tvtest::Fixture(std::string("mdhtml/") + c.esperat))) << c.esperat;
    }
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(PlantillaMD, FailuresGiveNoDocumentAndOneMessage)
{
    md->taula.TipusBD = BD_ODBC;
    const struct {
        const char *plantilla;
        std::string missatge;
    } casos[] = {
        {"sense_marca.htm", "\n\nMissing flag: <!-- ##FiMETADADES:LANGUAGES## -->\n\n"},
        {"taula_odbc.htm", "Program compiled without ODBC support."},
        {"no_hi_es.htm", "Cannot open " + tvtest::W(tvtest::Fixture("mdhtml/no_hi_es.htm")) + " file."},
    };
    for (const auto &c : casos) {
        tvtest::ResetUser();
        std::string document = dir + "/doc.htm";
        EXPECT_EQ(EscriuDocumentMD(md, tvtest::W(document).c_str(), tvtest::W(tvtest::Fixture(std::string("mdhtml/") + c.plantilla)).c_str(),
                                   "dades.rel", 1, nullptr, 0, "Prova", 0, 0, 0, nullptr),
                  1)
            << c.plantilla;
        EXPECT_FALSE(fs::exists(document)) << c.plantilla;
        ASSERT_EQ(tvtest::User().boxes.size(), 1u) << c.plantilla << ::testing::PrintToString(Caixes());
        EXPECT_EQ(tvtest::User().boxes[0].text, c.missatge);
        EXPECT_EQ(tvtest::User().boxes[0].caption, "Prova");
    }
}

// A stop of the sufficiency check without "continue" gives no document; the stop belongs to its own run,
// so the next document of the same record, with no check in its template, is whole.
TEST_F(PlantillaMD, AStopBelongsToItsOwnRun)
{
    Idiomes({});
    strcpy(md->FileIdentifier, "fid-001");
    const std::string plantilla = tvtest::ReadFile(tvtest::Fixture("mdhtml/document.xml"));
    char *informe = nullptr;
    EXPECT_EQ(Expandeix("d.xml", plantilla, 1, 0, &informe), "<null>");
    ASSERT_NE(informe, nullptr);
    AlliberaMemoriaGlobal(informe);
    informe = nullptr;
    EXPECT_NE(Expandeix("d.xml", plantilla, 1, 1, &informe), "<null>");
    AlliberaMemoriaGlobal(informe);
    EXPECT_EQ(Expandeix("s.htm", "<P><!-- ##ReadClauText:METADADES:FileIdentifier## -->\n"), "<P>fid-001\n");
    EXPECT_EQ(AturaGeneracioMD, 0);
}

TEST_F(PlantillaMD, TwoThreadsWriteTheirDocumentsWithoutSharingAStop)
{
    Idiomes({});
    strcpy(md->FileIdentifier, "fid-001");
    std::string aturada = dir + "/a.xml", simple = dir + "/s.htm";
    tvtest::WriteFile(aturada, tvtest::ReadFile(tvtest::Fixture("mdhtml/document.xml")));
    tvtest::WriteFile(simple, "<P><!-- ##ReadClauText:METADADES:FileIdentifier## -->\n");
    const std::string wa = tvtest::W(aturada), ws = tvtest::W(simple);
    std::vector<std::string> fets;
    int nuls_aturada = 0;
    std::thread t([&] {
        for (int i = 0; i < 40; i++) {
            char *informe = nullptr;
            char *d = ExpandeixPlantillaMD(md, wa.c_str(), "dades.rel", 1, nullptr, 0, "Prova", 0, 0, i % 2, &informe);
            nuls_aturada += d == nullptr;
            free(d);
            AlliberaMemoriaGlobal(informe);
        }
    });
    for (int i = 0; i < 40; i++) {
        char *d = ExpandeixPlantillaMD(md, ws.c_str(), "dades.rel", 1, nullptr, 0, "Prova", 0, 0, 0, nullptr);
        fets.push_back(d ? d : "<null>");
        free(d);
    }
    t.join();
    EXPECT_EQ(nuls_aturada, 20);
    for (const auto &f : fets) EXPECT_EQ(f, "<P>fid-001\n");
}

// Tables associated with the fields of a table, and with theirs, depth first by field; a table associated
// with itself ends the document with the block's write error instead of recursing.
class TaulesAssociadesMD : public PlantillaMD {
  protected:
    BDXP *Taula(const char *camp1, const char *camp2)
    {
        BDXP *b = CreaBDXP(2);
        EXPECT_TRUE(OmpleCampBDXP(&b->Camp[0], camp1, "", 'C', 4, 0, 3));
        EXPECT_TRUE(OmpleCampBDXP(&b->Camp[1], camp2, "", 'C', 4, 0, 3));
        return b;
    }
    void Associa(BDXP *pare, uint32_t camp, BDXP *fill, const char *alies)
    {
        CAMP_BDXP &c = pare->Camp[camp];
        c.TaulesAssociades = (BD_TAULA *)realloc(c.TaulesAssociades, (c.NTaulesAssociades + 1) * sizeof(BD_TAULA));
        BD_TAULA &t = c.TaulesAssociades[c.NTaulesAssociades++];
        t = BD_TAULA{};
        InicialitzaBD(&t, BD_DBF, fill, 0);
        t.alies = strdup(alies);
    }
    const char *plantilla = "<!-- ##TAULA## -->\nT=<!-- ##ReadClauText:NomTaula## -->\n<!-- ##TAULA:CAMP## -->\n"
                            " F=<!-- ##ReadClauText:NomCamp## -->\n<!-- ##FiTAULA:CAMP## -->\n<!-- ##FiTAULA## -->\n";
};

TEST_F(TaulesAssociadesMD, AssociatedTablesFollowDepthFirstByField)
{
    BDXP *m = Taula("M1", "M2"), *a = Taula("A1", "A2"), *b = Taula("B1", "B2"), *c = Taula("C1", "C2");
    InicialitzaBD(&md->taula, BD_DBF, m, 0);
    Associa(m, 0, a, "A");
    Associa(m, 1, c, "C");
    Associa(a, 0, b, "B");
    EXPECT_EQ(Expandeix("t.htm", plantilla),
              "<br>T=A (DBF)\n F=A1\n F=A2\nT=C (DBF)\n F=C1\n F=C2\nT=B (DBF)\n F=B1\n F=B2\n");
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(TaulesAssociadesMD, ATableAssociatedWithItselfEndsWithAMessage)
{
    BDXP *m = Taula("M1", "M2");
    InicialitzaBD(&md->taula, BD_DBF, m, 0);
    Associa(m, 0, m, "SELF");
    EXPECT_EQ(Expandeix("t.htm", plantilla), "<null>");
    m->Camp[0].TaulesAssociades[0].descriptor = nullptr; // the cycle is not released twice
    ASSERT_EQ(Caixes().size(), 1u) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Caixes()[0], "Write error in \"<!-- ##TAULA## -->\".");
}

TEST(DocumentMD, DecimalsOfFourValues)
{
    EXPECT_EQ(DonaMaxDecimals4Valors(12.5, 0, 3.25, 0), 2);
    EXPECT_EQ(DonaMaxDecimals4Valors(0, 0, 0, 0), 0);
    EXPECT_EQ(DonaMaxDecimals4Valors(1, 0.125, 0, 7), 3);
}

} // namespace

namespace {

// The thematic tree: rows as the tree's formats give them, for a main table of three fields.
TEST_F(TaulesAssociadesMD, ThemeTreeOfAMainTableWithThreeFields)
{
    BDXP *m = CreaBDXP(3);
    ASSERT_TRUE(OmpleCampBDXP(&m->Camp[0], "F1", "", 'C', 4, 0, 1));
    ASSERT_TRUE(OmpleCampBDXP(&m->Camp[1], "F2", "Second", 'C', 4, 0, 1));
    ASSERT_TRUE(OmpleCampBDXP(&m->Camp[2], "F3", "", 'C', 4, 0, 1));
    strcpy(m->NomFitxer, "c:\\dades\\taula.dbf");
    m->CampRelacional = 0;
    InicialitzaBD(&md->taula, BD_DBF, m, 0);
    const std::string cel = " ALIGN=absmiddle BORDER=0></TD>\t\r\n";
    auto fila = [&](std::vector<const char *> sagnia, const char *icona, int colspan, const std::string &text) {
        std::string r = "<TR>\r\n";
        for (const char *s : sagnia) r += std::string("<TD><IMG SRC=") + s + cel;
        return r + "<TD><IMG SRC=\"" + icona + "\"" + cel + "<TD NOWRAP COLSPAN=" + std::to_string(colspan) +
               "><FONT FACE='Verdana' SIZE='1'>" + text + "</FONT></TD>\t\r\n</TR>\r\n";
    };
    std::string esperat = "x\n<BR><BR><TABLE CELLPADDING=0 CELLSPACING=0>\r\n<TR>\r\n";
    for (int i = 0; i < 3; i++) esperat += "<TD><IMG SRC='blanc1p1.gif' WIDTH='16' HEIGHT='1'></TD>\r\n";
    esperat += "<TD><IMG SRC='blanc1p1.gif' WIDTH='800' HEIGHT='1'></TD>\r\n</TR>\r\n";
    esperat += fila({}, "ico_rel.gif", 3, "<b>dades.rel</b>");
    esperat += fila({"l_canto.gif"}, "ico_dbf.gif", 2, DonaTextConnexioBD(&md->taula));
    esperat += fila({"blanc.gif", "l_bifurca.gif"}, "ico_camp_dbf.gif", 1, "<b>F1</b>");
    esperat += fila({"blanc.gif", "l_bifurca.gif"}, "ico_camp_dbf.gif", 1, "Second");
    esperat += fila({"blanc.gif", "l_canto.gif"}, "ico_camp_dbf.gif", 1, "F3");
    esperat += "</TABLE>\r\ny\n";
    EXPECT_EQ(Expandeix("a.htm", "x\n<!-- ##ArbreTematica## -->y\n"), esperat);
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    // Inside a dropped region: no tree.
    EXPECT_EQ(Expandeix("a.htm", "<!-- ##SiNoBuida:METADADES:FileIdentifier## -->\n<!-- ##ArbreTematica## -->\n"
                                 "<!-- ##FiSiNoBuida## -->z\n"),
              "z\n");
}

TEST_F(TaulesAssociadesMD, ThemeTreeOfATableAssociatedWithItselfEndsWithAMessage)
{
    BDXP *m = Taula("M1", "M2");
    InicialitzaBD(&md->taula, BD_DBF, m, 0);
    Associa(m, 1, m, "SELF");
    EXPECT_EQ(Expandeix("a.htm", "x\n<!-- ##ArbreTematica## -->\n"), "<null>");
    m->Camp[1].TaulesAssociades[0].descriptor = nullptr;
    ASSERT_EQ(Caixes().size(), 1u) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Caixes()[0], "Write error in \"<!-- ##ArbreTematica## -->\".");
}

// The pictures of the tree go beside the document, from the template folder of the parameter file; a
// missing one stops the copy with the ones before it in place.
TEST_F(TaulesAssociadesMD, TreePicturesAreCopiedBesideTheDocument)
{
    const char *noms[] = {"blanc.gif",   "blanc1p1.gif", "ico_banda.gif", "ico_camp_dbf.gif",
                          "ico_camp_odbc.gif", "ico_dbf.gif",  "ico_multibanda.gif", "ico_odbc.gif",
                          "ico_rel.gif", "l_bifurca.gif", "l_canto.gif",   "l_vertical.gif"};
    std::string plantilles = dir + "/plantilles";
    for (const char *n : noms) tvtest::WriteFile(plantilles + "/" + n, std::string("GIF89a ") + n);
    std::string par = dir + "/Talvera.par";
    tvtest::WriteFile(par, "[Talvera]\r\nPlantillaDir=" + tvtest::W(plantilles) + "\r\n");
    std::string wpar = tvtest::W(par);
    char *abans = NomFitxerParametres;
    NomFitxerParametres = wpar.data();
    BDXP *m = Taula("M1", "M2");
    InicialitzaBD(&md->taula, BD_DBF, m, 0);
    tvtest::WriteFile(dir + "/a.htm", "<!-- ##ArbreTematica## -->\n");
    std::string document = dir + "/doc/d.htm";
    auto escriu = [&](int amb_cami) {
        return EscriuDocumentMD(md, tvtest::W(document).c_str(), tvtest::W(dir + "/a.htm").c_str(), "dades.rel", 1,
                                nullptr, 0, "Prova", 0, amb_cami, 0, nullptr);
    };
    EXPECT_EQ(escriu(1), 0);
    EXPECT_FALSE(fs::exists(dir + "/doc/blanc.gif"));
    EXPECT_EQ(escriu(0), 0);
    // Nothing lands outside the document's folder.
    for (auto &x : fs::directory_iterator(dir)) EXPECT_TRUE(x.path().filename() == "doc" || x.path().filename() == "plantilles" ||
                                                            x.path().extension() != ".gif") << x.path();
    for (const char *n : noms) EXPECT_EQ(tvtest::ReadFile(dir + "/doc/" + n), std::string("GIF89a ") + n) << n;
    EXPECT_EQ(EsborraIconesMD(tvtest::W(document).c_str()), 0);
    for (const char *n : noms) EXPECT_FALSE(fs::exists(dir + "/doc/" + n)) << n;
    fs::remove(plantilles + "/" + noms[5]);
    EXPECT_EQ(escriu(0), 1);
    for (int i = 0; i < 12; i++) EXPECT_EQ(fs::exists(dir + "/doc/" + noms[i]), i < 5) << noms[i];
    NomFitxerParametres = abans;
}

} // namespace

namespace {

// A raster's band table: the ATTRIBUTE_DATA block over its bands; bands without image descriptions are all
// alike, so only the first of the two variants expands.
TEST_F(PlantillaMD, BandBlocksOfARaster)
{
    BD_GENERICA *g = CreaBDGenerica();
    g->nBandes = 2;
    g->banda = (DESCRIPCIO_BANDA *)calloc(2, sizeof(DESCRIPCIO_BANDA));
    g->banda[0].nom = strdup("b1");
    g->banda[1].nom = strdup("b2");
    InicialitzaBD(&md->taula, BD_BANDES, g, 0);
    EXPECT_EQ(Expandeix("r.htm", "<!-- ##ATTRIBUTE_DATA:SiTotsOCapSonImageDescriptionIguals## -->\nA\n"
                                 "<!-- ##ATTRIBUTE_DATA:CAMP## -->\nB=<!-- ##ReadClauText:NomCamp## -->\n"
                                 "<!-- ##FiATTRIBUTE_DATA:CAMP## -->\n<!-- ##FiATTRIBUTE_DATA## -->\n"
                                 "<!-- ##ATTRIBUTE_DATA:SiAlgunsSonImageDescription## -->\nS\n<!-- ##FiATTRIBUTE_DATA## -->\n"
                                 "<!-- ##ATTRIBUTE_DATA:CAMP:EXTENT## -->\nE<!-- ##ReadClauText:Index## -->\n"
                                 "<!-- ##FiATTRIBUTE_DATA:CAMP:EXTENT## -->\n<!-- ##TAULA_PRINCIPAL## -->\nno\n"
                                 "<!-- ##FiTAULA_PRINCIPAL## -->\n"),
              "A\nB=b1\nB=b2\nEIndex\nEIndex\n");
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

} // namespace
