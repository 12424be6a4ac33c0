// The identification, overview and technical, platform and constraint keys of the metadata documents,
// each asked in English (slot 0, messages in English) and in Spanish (slot 1, messages in Spanish).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_claus.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/convrel.h"
#include "metadata/metadades.h"
#include "refsys/f_snyder.h"
#include "rel/BDGneric.h"
#include "testenv.h"

namespace {

// Checks the text that single metadata keys give for a record built in memory. Each test starts
// from the new record that SetUp creates, fills just the fields its keys read, and asks through
// Valor, which calls ValorClauMetadades and hands back a std::string. What a test hangs on the
// record comes from calloc, strdup or the library's own creators and is left for AlliberaMetadades
// in TearDown. The message tables must be open before the first question, because many expected
// values are words in the language asked. The global DinsEditorMD also changes answers, so it has
// to be 0 between tests.
class IdentificacioMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use
        // a null md or missing messages.
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
    }
    void TearDown() override
    {
        AlliberaMetadades(md);
        // The flag is global and outlives the fixture. Clearing it here, not at the end of the
        // test that sets it, keeps the next test independent of how that one ended.
        DinsEditorMD = 0;
    }
    // The language goes in twice: llengua chooses the messages, and the slot derived from it
    // chooses the record's texts, 1 for IDIOMA_CASTELLA and 0 for anything else. i1 and i2 are the
    // repetition indexes of the key. A sortida of 1 gives the HTML form of a text and 2 the XML
    // form.
    std::string Valor(const char *clau, int llengua = IDIOMA_ANGLES, uint32_t i1 = 0, uint32_t i2 = 0,
                      uint8_t sortida = 1)
    {
        char *v = ValorClauMetadades(clau, md, "c:\\dades\\capa.rel", i1, i2, 0, 0, nullptr, 0, "Prova", sortida,
                                     llengua, llengua == IDIOMA_CASTELLA ? 1 : 0, 1, nullptr, nullptr);
        // The text is copied before its buffer is released. A std::string cannot be built from a
        // null pointer, so this relies on a key without a value giving an empty string, which is
        // what the tests expect of it.
        std::string r = v;
        AlliberaValorMD(v);
        return r;
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so the folder is
    // there for as long as the record is.
    tvtest::ResWorkFolder carpeta; // the language table
    METADADES_CAPA *md = nullptr;
};

// Builds a party by value; assigning it to an array element copies the whole struct. The name is
// copied without a length check, so it must fit in OrganisationName.
DADES_ORGANISME Part(const char *nom, uint8_t rol)
{
    DADES_ORGANISME o;
    // The zeroing has to come first, since after InicialitzaOrganisme it would wipe whatever that
    // call had set.
    memset(&o, 0, sizeof o);
    InicialitzaOrganisme(&o);
    strcpy(o.OrganisationName, nom);
    o.role = rol;
    return o;
}

// The same questions run in both languages against one record. Titles, keywords, language names
// and yes/no words change with the language, while ISO names and codes must stay the same.
TEST_F(IdentificacioMD, IdentificationKeysInTwoLanguages)
{
    IDENTIFICACIO_MD &id = md->identificacio;
    md->hierarchyLevel = 2;
    // The expected identifier is the code space, a slash and the code with its backslash turned
    // into a slash: ES.ICC/ORTO/2019.
    strcpy(id.code, "ORTO\\2019");
    strcpy(id.codeSpace, "ES.ICC");
    strcpy(id.DatasetTitle[0], "Orthophoto");
    strcpy(id.DatasetTitle[1], "Ortofoto");
    // The list that the record already has is released before its pointer is replaced. The data
    // languages get "eng" and the metadata languages "cat", so the answer itself shows which of
    // the two lists was read.
    free(id.language);
    id.nLanguage = 1;
    id.language = (IDIOMA_DADES *)calloc(1, sizeof(IDIOMA_DADES));
    strcpy(id.language[0].codi, "eng");
    free(md->metadades.language);
    md->metadades.nLanguage = 1;
    md->metadades.language = (IDIOMA_DADES *)calloc(1, sizeof(IDIOMA_DADES));
    strcpy(md->metadades.language[0].codi, "cat");
    // Bits count from 0 but the key's index counts from 1: index 10 finds bit 9, index 9 looks at
    // bit 8, which is clear, and index 0 stands for no category.
    id.topicCategory.bits = 1u << 9; // imageryBaseMapsEarthCover, category 10
    // Only the first of the three keywords gets a text; HihaKeywords still answers 3 because it
    // reports the count, not the filled entries.
    id.nParaulesClau = id.nMaxParaulesClau = 3;
    id.ParaulesClau = (PARAULA_CLAU_TESAURE *)calloc(3, sizeof(PARAULA_CLAU_TESAURE));
    strcpy(id.ParaulesClau[0].keyword[0], "Orthoimagery");
    // Accented letters are single bytes, as in ISO-8859-1. A hex escape runs on over every hex
    // digit that follows, and this one ends because g is not one.
    strcpy(id.ParaulesClau[0].keyword[1], "Ortoim\xE1genes");
    id.nAggregationInfo = 1;
    id.AggregationInfo = (AGGREGATION_INFO *)calloc(1, sizeof(AGGREGATION_INFO));
    id.AggregationInfo[0].associationType = 3;
    id.AggregationInfo[0].initiativeType = 2;
    for (int ll : {IDIOMA_ANGLES, IDIOMA_CASTELLA}) {
        const bool es = ll == IDIOMA_CASTELLA;
        const struct {
            const char *clau;
            uint32_t i1;
            std::string esperat;
        } casos[] = {
            {"HihaIDENTIFICATION", 0, es ? "s\xED" : "yes"},
            {"IDENTIFICATION:dataSetIdentifier", 0, "ES.ICC/ORTO/2019"},
            {"IDENTIFICATION:DatasetTitle", 0, es ? "Ortofoto" : "Orthophoto"},
            {"IDENTIFICATION:topicCategoryNameISO", 10, "imageryBaseMapsEarthCover"},
            {"IDENTIFICATION:topicCategoryNameISO", 0, ""},
            {"IDENTIFICATION:topicCategoryNameISO", 9, ""},
            // A dataset answers from its identification languages.
            {"IDENTIFICATION:languageISO", 0, "eng"},
            {"IDENTIFICATION:languageISO_639_1", 0, "en"},
            {"IDENTIFICATION:language_Nom", 0, es ? "Ingl\xE9s" : "English"},
            {"IDENTIFICATION:HihaKeywords", 0, "3"},
            {"IDENTIFICATION:Keyword", 0, es ? "Ortoim\xE1genes" : "Orthoimagery"},
            {"IDENTIFICATION:HihaAggregationInfo", 0, "1"},
            {"IDENTIFICATION:AGGREGATION_INFO:associationTypeISO", 0, "partOfSeamlessDatabase"},
            {"IDENTIFICATION:AGGREGATION_INFO:initiativeTypeISO", 0, "collection"},
            {"IDENTIFICATION:AGGREGATION_INFO:EsRelDeSerieFullTall", 0, "no"},
            {"IDENTIFICATION:AGGREGATION_INFO:NomEsRelDeSerieFullTall", 0, es ? "Es REL de serie" : "Is REL of Series"},
            {"IDENTIFICATION:AGGREGATION_INFO:IdInfo:file", 1, ""},
        };
        // EXPECT_EQ lets the remaining rows run after a mismatch, so the key and language are
        // printed to tell which row failed.
        for (const auto &c : casos) EXPECT_EQ(Valor(c.clau, ll, c.i1), c.esperat) << c.clau << " " << ll;
    }
    // A series answers from its metadata languages, and a cut of it is a REL of cut.
    md->hierarchyLevel = 3;
    EXPECT_EQ(Valor("IDENTIFICATION:languageISO"), "cat");
    EXPECT_EQ(Valor("IDENTIFICATION:AGGREGATION_INFO:NomEsRelDeSerieFullTall"), "Is REL of Cut");
    // An empty title in the slot gives the data file name unchanged.
    id.DatasetTitle[0][0] = 0;
    // This is the path that Valor passes with every question. Its backslashes stay, unlike those
    // of the dataset identifier.
    EXPECT_EQ(Valor("IDENTIFICATION:DatasetTitleONomFitxer"), "c:\\dades\\capa.rel");
    // With a count of zero the key answers an empty string, not "0".
    id.nParaulesClau = 0;
    EXPECT_EQ(Valor("IDENTIFICATION:HihaKeywords"), "");
}

TEST_F(IdentificacioMD, OverviewKeysInTwoLanguages)
{
    VISIO_GENERAL &vg = md->VisioGeneral;
    // The level must be that of a series here: CreationDate is left unfilled, and the dates
    // expected below come from the metadata date stamp.
    md->hierarchyLevel = 3;
    vg.summary.text[0] = strdup("Summary");
    vg.summary.text[1] = strdup("Resumen");
    md->metadades.dateStamp.inici.any = 2021;
    md->metadades.dateStamp.inici.mes = 2;
    md->metadades.dateStamp.inici.dia = 3;
    vg.nOrganismes = 3;
    vg.Organismes = (DADES_ORGANISME *)calloc(3, sizeof(DADES_ORGANISME));
    // Role 1 answers as Promotor and role 2 as Editor. Two parties share role 2 to show that the
    // first one wins outside the editor block, and no party has the coordinator's role, so that
    // key is empty.
    vg.Organismes[0] = Part("Origin", 1);
    vg.Organismes[1] = Part("First publisher", 2);
    vg.Organismes[2] = Part("Second publisher", 2);
    // In HTML the line break becomes <br> and only the opening angle bracket is escaped; the XML
    // form below escapes both. The Spanish text is just a space and a tab, which counts as no
    // comment.
    vg.AspectesTecnics.comentari.text[0] = strdup("line one\r\nline <two>");
    vg.AspectesTecnics.comentari.text[1] = strdup(" \t");
    // The key with the SiDifX ending gives the Y resolution only when it differs from X. Both are
    // 300, so the answer is "Not applicable".
    vg.AspectesTecnics.ResolucioEscanneig_DPI = vg.AspectesTecnics.ResolucioEscanneig_Y_DPI = 300;
    vg.nConstraints = vg.nMaxConstraints = 1;
    vg.CONSTRAINTS = (RESTRICCIO *)calloc(1, sizeof(RESTRICCIO));
    vg.CONSTRAINTS[0].tipusConstraints = TIPUS_RESTRICCIO_LEGAL;
    vg.CONSTRAINTS[0].Legal = (RESTRICCIO_LEGAL *)calloc(1, sizeof(RESTRICCIO_LEGAL));
    // Here the second index is the bit number itself, counted from 0, unlike the topic categories:
    // 0 and 7 are set, 3 is clear and 9 is not set either, so the last two give nothing.
    vg.CONSTRAINTS[0].Legal->accessConstraints = 1u << 0 | 1u << 7; // copyright, otherRestrictions
    vg.objects = 'T';
    for (int ll : {IDIOMA_ANGLES, IDIOMA_CASTELLA}) {
        const bool es = ll == IDIOMA_CASTELLA;
        const struct {
            const char *clau;
            uint32_t i1, i2;
            std::string esperat;
        } casos[] = {
            {"OVERVIEW:summary", 0, 0, es ? "Resumen" : "Summary"},
            {"OVERVIEW:Editor", 0, 0, "First publisher"},
            {"OVERVIEW:Promotor", 0, 0, "Origin"},
            {"OVERVIEW:Coordinador", 0, 0, ""},
            // A series shows its date stamp as its creation date.
            {"OVERVIEW:CreationDateISOguions", 0, 0, "2021-02-03"},
            {"OVERVIEW:CreationDateISO", 0, 0, "20210203"},
            {"OVERVIEW:ASPECTES_TECNICS:comment", 0, 0, es ? "" : "line one<br>line &lt;two>"},
            {"OVERVIEW:ASPECTES_TECNICS:ResolucioEscanneig_Y_DPI_SiDifX", 0, 0, es ? "No aplicable" : "Not applicable"},
            {"OVERVIEW:ASPECTES_TECNICS:QualitatJPEG", 0, 0, es ? "No aplicable" : "Not applicable"},
            {"OVERVIEW:ASPECTES_TECNICS:columns", 0, 0, es ? "No aplicable" : "Not applicable"},
            {"OVERVIEW:ASPECTES_TECNICS:ArcSource", 0, 0, es ? "No aplicable" : "Not applicable"},
            {"OVERVIEW:HihaConstraints", 0, 0, "1"},
            {"OVERVIEW:CONSTRAINTS:ClauDeduida_HihaConstraintsLegals", 0, 0, es ? "s\xED" : "yes"},
            {"OVERVIEW:CONSTRAINTS:LEGALCONSTRAINTS:ACCESSCONSTRAINTS:accessValueISO", 0, 0, "copyright"},
            {"OVERVIEW:CONSTRAINTS:LEGALCONSTRAINTS:ACCESSCONSTRAINTS:accessValueISO", 0, 3, ""},
            {"OVERVIEW:CONSTRAINTS:LEGALCONSTRAINTS:ACCESSCONSTRAINTS:accessValueISO", 0, 7, "otherRestrictions"},
            {"OVERVIEW:CONSTRAINTS:LEGALCONSTRAINTS:ACCESSCONSTRAINTS:accessValueISO", 0, 9, ""},
            // A layer without a main table has no platform keys at all.
            {"OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:MissionName", 0, 0, ""},
        };
        for (const auto &c : casos) EXPECT_EQ(Valor(c.clau, ll, c.i1, c.i2), c.esperat) << c.clau << " " << ll;
    }
    // In an XML document the lines of a comment are joined by a blank.
    EXPECT_EQ(Valor("OVERVIEW:ASPECTES_TECNICS:comment", IDIOMA_ANGLES, 0, 0, 2), "line one line &lt;two&gt;");
    // Inside the editor block the party of the repetition decides.
    DinsEditorMD = 1;
    // Index 0 is the party with role 1, so inside the block it gives nothing as Editor, although
    // the same question outside it found "First publisher". Index 2 reaches the second publisher,
    // which cannot be had outside.
    EXPECT_EQ(Valor("OVERVIEW:Editor", IDIOMA_ANGLES, 0), "");
    EXPECT_EQ(Valor("OVERVIEW:Editor", IDIOMA_ANGLES, 2), "Second publisher");
}

// Update dates (the last one and the one at Index1), the maintenance frequency and note, the use
// limitations of a generic constraint and the cycled arcs of an arc layer.
TEST_F(IdentificacioMD, UpdatesMaintenanceLimitationsAndCycles)
{
    VISIO_GENERAL &vg = md->VisioGeneral;
    vg.nActualizationDate = 2;
    vg.ActualizationDate = (PERIODE *)calloc(2, sizeof(PERIODE));
    // Only the start of each period is filled. The second entry is both the last in the array and
    // the latest date.
    vg.ActualizationDate[0].inici.any = 2019, vg.ActualizationDate[0].inici.mes = 1, vg.ActualizationDate[0].inici.dia = 1;
    vg.ActualizationDate[1].inici.any = 2020, vg.ActualizationDate[1].inici.mes = 2, vg.ActualizationDate[1].inici.dia = 2;
    vg.nConstraints = vg.nMaxConstraints = 1;
    vg.CONSTRAINTS = (RESTRICCIO *)calloc(1, sizeof(RESTRICCIO));
    // The type stays zero from calloc and Legal stays null, so this constraint counts as generic:
    // its text is found as a use limitation and the legal keys answer with nothing.
    vg.CONSTRAINTS[0].nTexts = 1;
    vg.CONSTRAINTS[0].Texts = (TEXT_4_LLENGUES *)calloc(1, sizeof(TEXT_4_LLENGUES));
    vg.CONSTRAINTS[0].Texts[0].text[0] = strdup("Not for navigation");
    vg.objects = 'A';
    vg.AspectesTecnics.nCiclat = 2;
    // The paths are rows of MIDA_CAMI_MD characters in one block, not separate strings, so each
    // must fit in its row with its terminator.
    vg.AspectesTecnics.Ciclat = (char (*)[MIDA_CAMI_MD])calloc(2, MIDA_CAMI_MD);
    strcpy(vg.AspectesTecnics.Ciclat[0], "c:\\dades\\a.arc");
    strcpy(vg.AspectesTecnics.Ciclat[1], "c:\\dades\\b.arc");
    // These rows must run before vg.Manteniment is assigned, as they expect the maintenance keys
    // to be empty without it. Index 2 on the dates and on the cycled arcs equals the count of 2,
    // so it is the first one past the end.
    const struct {
        const char *clau;
        uint32_t i1;
        std::string esperat;
    } sense_manteniment[] = {
        {"OVERVIEW:LastActualizationDateISO", 0, "20200202"},
        {"OVERVIEW:LastActualizationDateISOguions", 0, "2020-02-02"},
        {"OVERVIEW:ActualizationDateISO", 0, "20190101"},
        {"OVERVIEW:ActualizationDateISOguions", 1, "2020-02-02"},
        {"OVERVIEW:ActualizationDateISO", 2, ""},
        {"OVERVIEW:ContentMaintenanceNameISO", 0, ""},
        {"OVERVIEW:MaintenanceInformation:maintenanceNote", 0, ""},
        {"OVERVIEW:CONSTRAINTS:useLimitation", 0, "Not for navigation"},
        {"OVERVIEW:CONSTRAINTS:LIMITATIONS:useLimitation", 0, "Not for navigation"},
        {"OVERVIEW:CONSTRAINTS:ClauDeduida_HihaUseLimitation", 0, "yes"},
        {"OVERVIEW:CONSTRAINTS:ClauDeduida_HihaConstraintsGeneriques", 0, "yes"},
        {"OVERVIEW:CONSTRAINTS:ClauDeduida_HihaConstraintsLegals", 0, ""},
        {"OVERVIEW:CONSTRAINTS:LEGALCONSTRAINTS:access", 0, ""},
        {"OVERVIEW:ASPECTES_TECNICS:HihaCiclats", 0, "2"},
        {"OVERVIEW:ASPECTES_TECNICS:ClauDeduida_NrCiclats", 0, "2"},
        {"OVERVIEW:ASPECTES_TECNICS:Ciclat", 1, "c:\\dades\\b.arc"},
        {"OVERVIEW:ASPECTES_TECNICS:Ciclat", 2, ""},
        {"OVERVIEW:ASPECTES_TECNICS:ArcSource", 0, "Not applicable"},
        {"OVERVIEW:ASPECTES_TECNICS:rowsISO", 0, "Not applicable"},
        {"OVERVIEW:ASPECTES_TECNICS:MidaUsuari", 0, ""},
        {"OVERVIEW:CoverageContentTypeISO", 0, ""},
    };
    for (const auto &c : sense_manteniment) EXPECT_EQ(Valor(c.clau, IDIOMA_ANGLES, c.i1), c.esperat) << c.clau << " " << c.i1;
    // Maintained every year (ISO 19115 code 008), with a note and no period of its own.
    vg.Manteniment = (MANTENIMENT_CONTINGUT *)calloc(1, sizeof(MANTENIMENT_CONTINGUT));
    vg.Manteniment->ContentMaintenanceCode = 8;
    vg.Manteniment->ContentMaintenance.text[0] = strdup("Flown each spring");
    // The note answers to two spellings of its key, maintenanceNote and maintenaceNote, and both
    // have to keep working.
    const struct {
        const char *clau;
        std::string esperat;
    } amb_manteniment[] = {
        {"OVERVIEW:ContentMaintenanceNameISO", "annually"},
        {"OVERVIEW:MaintenanceInformation:maintenanceAndUpdateFrequencyNameISO", "annually"},
        {"OVERVIEW:MaintenanceInformation:maintenanceNote", "Flown each spring"},
        {"OVERVIEW:MaintenanceInformation:maintenaceNote", "Flown each spring"},
        {"OVERVIEW:ContentMaintenance", "Flown each spring"},
        {"OVERVIEW:MaintenanceInformation:userDefinedMaintenanceFrequency", ""},
    };
    for (const auto &c : amb_manteniment) EXPECT_EQ(Valor(c.clau), c.esperat) << c.clau;
}

TEST_F(IdentificacioMD, PlatformKeysOfARaster)
{
    // The record needs a main table before platform keys give anything; the overview test asks for
    // MissionName without one and gets an empty string.
    BD_GENERICA *g = CreaBDGenericaDeTaula(&md->taula);
    ASSERT_NE(g, nullptr);
    // nBandes has to match the number of bands created, since it is what tells a valid band index
    // from one past the end, as index 1 is in the last check.
    g->banda = CreaBandes(1);
    g->nBandes = 1;
    g->banda[0].NomFitxer = strdup("c:\\dades\\foto.jpeg");
    md->VisioGeneral.objects = 'I';
    INFO_PLATAFORMA_INSTRUMENT *p = CreaInfoPlataformaInstrument();
    // The record holds the same pointer as p, so the fields written afterwards through p are
    // already part of the record.
    md->VisioGeneral.AspectesTecnics.PlataformaInstrument = p;
    strcpy(p->PathNumber, "198");
    // An empty row leaves the separator in place: path 198 and no row give "198-".
    p->RowNumber[0] = 0;
    strcpy(p->TipusEscena, "Q");
    EXPECT_EQ(Valor("OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:PathRowISO"), "198-");
    EXPECT_EQ(Valor("OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:HihaPlataforma", IDIOMA_CASTELLA), "s\xED");
    EXPECT_EQ(Valor("HiHaAquisitionInformationISO"), "yes");
    EXPECT_EQ(Valor("ElementMDArrel"), "MI_Metadata");
    // A lower-case ".jpeg" band file: the JPEG quality, 75 when none is stored.
    EXPECT_EQ(Valor("OVERVIEW:ASPECTES_TECNICS:QualitatJPEG"), "75");
    // Only the band's file name changes between the two quality questions, so the move from 75 to
    // "Not applicable" comes from the name alone. The old name is released first because the band
    // owns it.
    free(g->banda[0].NomFitxer);
    g->banda[0].NomFitxer = strdup("c:\\dades\\foto.JPG");
    EXPECT_EQ(Valor("OVERVIEW:ASPECTES_TECNICS:QualitatJPEG"), "Not applicable");
    EXPECT_EQ(Valor("ATTRIBUTE_DATA:CAMP:NomFitxer"), "c:\\dades\\foto.JPG");
    EXPECT_EQ(Valor("ATTRIBUTE_DATA:CAMP:NomFitxer", IDIOMA_ANGLES, 1), "");
}

} // namespace

namespace {

// An aggregated layer whose metadata are in Spanish (slot 0) and English (slot 1).
const char *const kRelAgregat =
    "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
    "[METADADES]\nFileIdentifier=agregat\nMDIdiom=spa,eng\nlanguage=spa\n"
    "[IDENTIFICATION]\ncode=AG\nDatasetTitle=Ortofoto 1:5000\nDatasetTitle_eng=Orthophoto 1:5000\n"
    "AlternateTitle1=Orto5m\n"
    "[OVERVIEW]\nCreationDate=20180412\nActualizationDate=20190101;20200202\n";

// Gives the record n zeroed entries and returns them for the caller to fill; the record keeps
// ownership. The previous pointer is overwritten, so it is meant for a record that has no entries
// yet.
AGGREGATION_INFO *Agregacions(METADADES_CAPA *md, uint32_t n)
{
    md->identificacio.nAggregationInfo = n;
    md->identificacio.AggregationInfo = (AGGREGATION_INFO *)calloc(n, sizeof(AGGREGATION_INFO));
    return md->identificacio.AggregationInfo;
}

} // namespace

// The title of the document's language, the first alternate title, the creation date and the first
// revision date of an aggregated layer read from its own metadata, in English and Spanish; an unreadable
// one gives nothing.
TEST_F(IdentificacioMD, AggregatedLayerTitleAndDatesFromItsFile)
{
    std::string dir = tvtest::NewFolder("agregada_md");
    tvtest::WriteFile(dir + "/agregat.rel", kRelAgregat);
    // The document has English in slot 0 and Spanish in slot 1, the reverse of the file's MDIdiom.
    // Titles must therefore be matched by language code: English is slot 0 here but "eng" in the
    // file, which gives "Orthophoto 1:5000".
    strcpy(md->metadades.idiomes.idioma[0].codi, "eng");
    strcpy(md->metadades.idiomes.idioma[1].codi, "spa");
    // Entry 0 names the file just written and entry 1 a file that does not exist; index 2, asked
    // below, lies past the count.
    AGGREGATION_INFO *ag = Agregacions(md, 2);
    strcpy(ag[0].aggregateDataset.Fitxer, tvtest::W(dir + "/agregat.rel").c_str());
    strcpy(ag[1].aggregateDataset.Fitxer, tvtest::W(dir + "/no_hi_es.rel").c_str());
    const std::string k = "IDENTIFICATION:AGGREGATION_INFO:IdInfo:ClauDeduida_";
    // The revision date is the first of the file's two, 20190101, and not the later one. Dates
    // come back with hyphens.
    const struct {
        const char *clau;
        int llengua;
        const char *esperat;
    } casos[] = {
        {"TitolCapaAgregada", IDIOMA_ANGLES, "Orthophoto 1:5000"},
        {"TitolCapaAgregada", IDIOMA_CASTELLA, "Ortofoto 1:5000"},
        {"1rTitolAlternatiuCapaAgregada", IDIOMA_ANGLES, "Orto5m"},
        {"CreationDateCapaAgregada", IDIOMA_ANGLES, "2018-04-12"},
        {"1aRevisionDateCapaAgregada", IDIOMA_CASTELLA, "2019-01-01"},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(Valor((k + c.clau).c_str(), c.llengua, 0), c.esperat) << c.clau;
        EXPECT_EQ(Valor((k + c.clau).c_str(), c.llengua, 1), "") << c.clau; // no such file
        EXPECT_EQ(Valor((k + c.clau).c_str(), c.llengua, 2), "") << c.clau; // no such entry
    }
    // A document language that the aggregated record does not hold has no title.
    strcpy(md->metadades.idiomes.idioma[1].codi, "cat");
    EXPECT_EQ(Valor((k + "TitolCapaAgregada").c_str(), IDIOMA_CASTELLA, 0), "");
    tvtest::ResetUser(); // the missing file's message
    std::filesystem::remove_all(dir);
}

// An entry that stands for the layer's own Sheet or Multiseries takes them from the record's cache; a
// creation date of year 9999 there gives the record's own.
TEST_F(IdentificacioMD, AggregatedLayerTitleAndDatesFromTheCachedAncestor)
{
    // This must succeed before nivell runs, because nivell writes into Components and
    // NomsComponents.
    ASSERT_EQ(CreaBlocsJerarquia(md), 0);
    // Fills one cache slot with a record that has a title in each language and a creation date of
    // 9 March in the given year. A failed ASSERT_NE leaves only the lambda, not the test.
    auto nivell = [&](int slot, const char *nom, const char *titol_en, const char *titol_es, int16_t any) {
        METADADES_CAPA *c = CreaMetadades();
        ASSERT_NE(c, nullptr);
        strcpy(c->identificacio.DatasetTitle[0], titol_en);
        strcpy(c->identificacio.DatasetTitle[1], titol_es);
        c->VisioGeneral.CreationDate.inici.any = any;
        c->VisioGeneral.CreationDate.inici.mes = 3;
        c->VisioGeneral.CreationDate.inici.dia = 9;
        // This is a shallow copy: the slot takes over every pointer inside the new record. Hence
        // only the outer block is freed, as AlliberaMetadades on c would release memory that the
        // slot still uses.
        md->Components[slot] = *c;
        free(c);
        strcpy(md->NomsComponents[slot], nom);
    };
    nivell(COMPONENT_FULL, "c:\\full.rel", "Sheet 12", "Hoja 12", 2015);
    nivell(COMPONENT_MULTISERIE, "c:\\multi.rel", "All sheets", "Todas las hojas", 9999);
    // The record's own date differs from both cached ones, so 2021-11-30 for the Multiseries entry
    // can only come from the fallback for year 9999.
    md->VisioGeneral.CreationDate.inici.any = 2021;
    md->VisioGeneral.CreationDate.inici.mes = 11;
    md->VisioGeneral.CreationDate.inici.dia = 30;
    AGGREGATION_INFO *ag = Agregacions(md, 3);
    for (int i = 0; i < 3; i++) ag[i].associationType = 2, ag[i].EsRelDeSerieOTall = 1;
    // Entry 1 is directed to the Multiseries slot by this identifier and its initiative type;
    // entry 0, which has neither, is answered from the COMPONENT_FULL slot.
    strcpy(ag[1].aggregateDataSetIdEntitat, "##Multiserie##");
    ag[1].initiativeType = 2;
    ag[2].EsRelDeSerieOTall = 0; // not the layer's own: its file is read, and there is none
    const std::string k = "IDENTIFICATION:AGGREGATION_INFO:IdInfo:ClauDeduida_";
    EXPECT_EQ(Valor((k + "TitolCapaAgregada").c_str(), IDIOMA_ANGLES, 0), "Sheet 12");
    EXPECT_EQ(Valor((k + "TitolCapaAgregada").c_str(), IDIOMA_CASTELLA, 0), "Hoja 12");
    EXPECT_EQ(Valor((k + "CreationDateCapaAgregada").c_str(), IDIOMA_ANGLES, 0), "2015-03-09");
    // The cached sheet has a creation date but was given no update dates, so there is no first
    // revision to show.
    EXPECT_EQ(Valor((k + "1aRevisionDateCapaAgregada").c_str(), IDIOMA_ANGLES, 0), "");
    EXPECT_EQ(Valor((k + "TitolCapaAgregada").c_str(), IDIOMA_CASTELLA, 1), "Todas las hojas");
    EXPECT_EQ(Valor((k + "CreationDateCapaAgregada").c_str(), IDIOMA_ANGLES, 1), "2021-11-30");
    EXPECT_EQ(Valor((k + "TitolCapaAgregada").c_str(), IDIOMA_ANGLES, 2), "");
    // No question here may raise a message, not even for entry 2, which has no file name and is
    // not answered from the cache.
    EXPECT_TRUE(tvtest::User().boxes.empty());
}
