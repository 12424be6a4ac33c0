// Quality reports in the documents: the ISO 19115 data-quality element that opens and closes a report (the
// names are ISO 19115's own), the texts of a measure, and the ISO element groups of a field's or band's
// quality blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rel/odbc_dbf.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_claus.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_plantilla.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_parametres.h"
#include "rel/BDGneric.h"
#include "testenv.h"
#include "valor_md.h"

namespace fs = std::filesystem;

namespace {

// Gives the label a heap copy of the text, so it owns its memory and does not point into a string
// literal. Such a label has no message number, which is why literal labels alone cannot lead to an
// ISO element.
ETIQUETA_STB LiteralQ(const char *text) { return ETIQUETA_STB{ETIQUETA_STB_LITERAL, strdup(text), 0}; }
// Holds no text, only the message number; the words come from the message tables, so these have to
// be open before such a label is read.
ETIQUETA_STB MissatgeQ(uint16_t id) { return ETIQUETA_STB{ETIQUETA_STB_NUMERO, nullptr, id}; }

// One row of a measure as the tests write it. The kind letter decides how the value is shown: 'L'
// comes out as a logical word, while 'F' shows the stored text with its units.
struct MesuraProva {
    const char *nom;
    char tipus;
    const char *valor, *unitats;
};

// Appends a parameter with one indicator per label given, each with the measures given.
void AfegeixParametre(PARAMETRES_QUALITAT *q, ETIQUETA_STB etiqueta, std::vector<ETIQUETA_STB> indicadors,
                      std::vector<MesuraProva> mesures)
{
    // Grows the list by one entry; a zeroed list works too, since realloc of a null pointer
    // allocates. The block may move, so a pointer to an earlier parameter must not be kept across
    // calls.
    q->Parametres = (PARAMETRE_QUALITAT *)realloc(q->Parametres, (q->n + 1) * sizeof(PARAMETRE_QUALITAT));
    // Taken only after the realloc, so the reference points into the new block. The index is the
    // old count: with n at 0 it names entry 0 and leaves n at 1.
    PARAMETRE_QUALITAT &p = q->Parametres[q->n++];
    p = PARAMETRE_QUALITAT{etiqueta, (uint32_t)indicadors.size(),
                           (INDICADOR_QUALITAT *)calloc(indicadors.size(), sizeof(INDICADOR_QUALITAT))};
    // Each indicator gets its own copy of the measures, names included, so no two indicators share
    // memory. Two labels with three measures make six measure entries.
    for (size_t i = 0; i < indicadors.size(); i++) {
        INDICADOR_QUALITAT &ind = p.Indicadors[i];
        ind.etiqueta = indicadors[i];
        ind.nMesures = (uint32_t)mesures.size();
        // Allocates one entry more than nMesures, zeroed and not counted. With four measures,
        // index 4 is therefore beyond the list although its memory exists.
        ind.Mesures = (MESURA_QUALITAT *)calloc(mesures.size() + 1, sizeof(MESURA_QUALITAT));
        for (size_t m = 0; m < mesures.size(); m++) {
            ind.Mesures[m].etiqueta = LiteralQ(mesures[m].nom);
            ind.Mesures[m].TipusValor = mesures[m].tipus;
            // Value and units are copied into the measure itself, not pointed to, so the texts of
            // a test row have to fit in those members.
            strcpy(ind.Mesures[m].valor, mesures[m].valor);
            strcpy(ind.Mesures[m].unitats, mesures[m].unitats);
        }
    }
}

// Base of the quality tests: each starts from an empty record, appends parameters to one of its
// quality lists and reads keys back as text through Valor. The list that is read depends on the
// quality type passed with the key, so key and type have to match where the key also ends in Hori,
// Vert or Temp.
class QualitatMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
    }
    void TearDown() override { AlliberaMetadades(md); }
    // The indices i2, i3 and i4 select the parameter, the indicator and the measure; the first
    // index stays 0 here. The language defaults to English, so expected texts are English unless a
    // test passes another one.
    std::string Valor(const char *clau, uint8_t tipus_qualitat, uint32_t i2, uint32_t i3, uint32_t i4 = 0,
                      uint8_t sortida = 2, int llengua = IDIOMA_ANGLES)
    {
        return tvtest::PrenValorMD(ValorClauMetadades(clau, md, "dades.rel", 0, i2, i3, i4, nullptr, 0, "Prova", sortida, llengua,
                                       0, tipus_qualitat, nullptr, nullptr));
    }
    // Starts as null because googletest runs TearDown even when an assertion in SetUp has failed,
    // and the pointer must hold a defined value by then.
    METADADES_CAPA *md = nullptr;
};

// Positional accuracy (message 6000) with its absolute (6039) and relative (6004) indicators.
void ExactitudPosicional(PARAMETRES_QUALITAT *q)
{
    // Both indicators receive the same three measures: a number with units, a logical value that
    // also has units stored, and one with an empty name. The tests use the last one to see what a
    // nameless measure writes.
    AfegeixParametre(q, MissatgeQ(6000), {MissatgeQ(6039), MissatgeQ(6004)},
                     {{"RMSE", 'F', "0.5", "m"}, {"Passed", 'L', "0", "m"}, {"", 'C', "x", ""}});
}

TEST_F(QualitatMD, ReportElementsAreTheIso19115DataQualityElementsOfTheIndicator)
{
    ExactitudPosicional(&md->SRH.qualitat);
    // Rows with index 0,0 reach message 6039 and give the absolute element; 0,1 reaches 6004 and
    // gives the relative one. Only the keys ending in AmbPrefix add "gmd:". Indicator 2 and
    // parameter 1 are each the first index past the end and have to give an empty text.
    const struct {
        const char *clau;
        uint8_t tipus;
        uint32_t parametre, indicador;
        const char *esperat;
    } casos[] = {
        {"TipusReportISO_Ini_AmbPrefix", QUALITAT_MD_HORITZONTAL, 0, 0, "<gmd:DQ_AbsoluteExternalPositionalAccuracy>"},
        {"TipusReportISO_Fi", QUALITAT_MD_HORITZONTAL, 0, 0, "</DQ_AbsoluteExternalPositionalAccuracy>"},
        {"TipusReportISO_Ini", QUALITAT_MD_HORITZONTAL, 0, 1, "<DQ_RelativeInternalPositionalAccuracy>"},
        {"TipusReportISO_Fi_AmbPrefix", QUALITAT_MD_HORITZONTAL, 0, 1, "</gmd:DQ_RelativeInternalPositionalAccuracy>"},
        {"TipusReportISO_Ini", QUALITAT_MD_HORITZONTAL, 0, 2, ""}, // no such indicator
        {"TipusReportISO_Ini", QUALITAT_MD_HORITZONTAL, 1, 0, ""}, // no such parameter
        {"TipusReportISO_Fi_AmbPrefix", QUALITAT_MD_VERTICAL, 0, 0, ""}, // no vertical quality
        {"TipusReportISO_Ini", QUALITAT_MD_TEMPORAL, 0, 0, ""},
    };
    for (const auto &c : casos)
        EXPECT_EQ(Valor(c.clau, c.tipus, c.parametre, c.indicador), c.esperat)
            << c.clau << " " << int(c.tipus) << " " << c.parametre << " " << c.indicador;
    // The same list moved to the vertical system.
    std::swap(md->SRH.qualitat, md->SRVertical.qualitat);
    // After the swap the same labels are found under the vertical type, so the element follows
    // from the labels and not from the kind of quality that holds them.
    EXPECT_EQ(Valor("TipusReportISO_Fi_AmbPrefix", QUALITAT_MD_VERTICAL, 0, 0),
              "</gmd:DQ_AbsoluteExternalPositionalAccuracy>");
    // A parameter whose labels name no ISO element writes no element at all.
    AfegeixParametre(&md->SRVertical.qualitat, LiteralQ("own"), {LiteralQ("ind")}, {{"m", 'F', "1", ""}});
    // Index 1 is the parameter just appended behind the positional one. It exists, unlike the
    // out-of-range rows above, yet gives the same empty text.
    EXPECT_EQ(Valor("TipusReportISO_Ini", QUALITAT_MD_VERTICAL, 1, 0), "");
    // The function returns the bare element name, without brackets or prefix, and the caller
    // releases it. The parameter's address is taken after the append, which may have moved the
    // list.
    char *nom = DonaNomElementQualitatISO(&md->SRVertical.qualitat.Parametres[0], 1);
    EXPECT_STREQ(nom, "DQ_RelativeInternalPositionalAccuracy");
    AlliberaValorMD(nom);
    // Indices out of range and labels without an element are ordinary cases: they must not raise a
    // message box.
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(QualitatMD, TextsOfAMeasureAtLayerLevel)
{
    AfegeixParametre(&md->SRH.qualitat, LiteralQ("Positional accuracy"), {LiteralQ("Absolute")},
                     {{"RMSE", 'F', "0.5", "m"}, {"Passed", 'L', "0", "m"}, {"", 'C', "x", ""}, {"Count", 'N', "7", ""}});
    // Temporal quality is kept with the spatial description, not with a reference system. A
    // description joins its parts with colons, and the blank indicator here drops out together
    // with its colon.
    AfegeixParametre(&md->DescEspacial.qualitat, LiteralQ("Temporal"), {LiteralQ("")}, {{"Days", 'S', "1", "d"}});
    // The types are written as numbers: 1 goes with the Hori keys, 16 with Vert and 32 with Temp.
    // The last row is a key that is not recognised at this level, and its result is the key's own
    // name rather than an empty text.
    const struct {
        const char *clau;
        uint8_t tipus;
        uint32_t indicador, mesura;
        const char *esperat;
    } casos[] = {
        {"DescripcioParameterIndicadorMeasureHori", 1, 0, 0, "Positional accuracy:Absolute:RMSE"},
        {"DescripcioParameterIndicadorMeasureHori", 1, 0, 2, ""}, // a measure without name
        {"DescripcioParameterIndicadorMeasureTemp", 32, 0, 0, "Temporal:Days"}, // blank indicator left out
        {"DescripcioParameterIndicadorMeasureVert", 16, 0, 0, ""},
        {"ParameterIndicadorMeasureResultValueHori", 1, 0, 0, "0.5"},
        {"ParameterIndicadorMeasureResultUnitsHori", 1, 0, 0, "m"},
        {"ParameterIndicadorMeasureResultUnitsHori", 1, 0, 1, ""}, // a logical measure has no units
        {"ParameterIndicadorMeasureTypeValuesHori", 1, 0, 1, "Logic"},
        {"ParameterIndicadorMeasureTypeValuesHori", 1, 0, 4, ""},
        {"ParameterIndicadorMeasureTypeValuesTemp", 32, 0, 0, "Font"},
        {"DescripcioParameterIndicadorMeasureHoriBanda", 1, 0, 0, "DescripcioParameterIndicadorMeasureHoriBanda"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(Valor(c.clau, c.tipus, 0, c.indicador, c.mesura), c.esperat) << c.clau << " " << c.mesura;
    // A logical value is the word "False" (for "0") or "True" in the program's language whatever the
    // document's, never the stored digit.
    EXPECT_EQ(Valor("ParameterIndicadorMeasureResultValueHori", 1, 0, 0, 1, 2, IDIOMA_CASTELLA),
              stb(0, 51321, IDIOMA_ACTUAL));
    // Changes the stored digit of the same measure from "0" to "1", so the next call differs from
    // the previous one only in the value.
    strcpy(md->SRH.qualitat.Parametres[0].Indicadors[0].Mesures[1].valor, "1");
    EXPECT_EQ(Valor("ParameterIndicadorMeasureResultValueHori", 1, 0, 0, 1, 2, IDIOMA_CASTELLA),
              stb(0, 51320, IDIOMA_ACTUAL));
    // The kind of values is in the message language.
    EXPECT_EQ(Valor("ParameterIndicadorMeasureTypeValuesTemp", 32, 0, 0, 0, 2, IDIOMA_CASTELLA), "Fuente");
}

// The field keys take a pointer to the parameter instead of an index into a record, so they can be
// tried on a list that belongs to no record. The table is zeroed and has no fields.
TEST_F(QualitatMD, TheKeysOfAFieldsQualityBlock)
{
    PARAMETRES_QUALITAT q{};
    ExactitudPosicional(&q);
    BD_TAULA taula{};
    auto valor = [&](const char *clau, uint32_t ind, uint32_t mes, uint8_t sortida = 2) {
        return tvtest::PrenValorMD(ValorClauTaulaCamp(clau, &taula, 0, &q.Parametres[0], ind, mes, 0, "Prova", sortida,
                                       IDIOMA_ANGLES, 0, 0));
    };
    // Markup: the element comes unescaped into an XML document.
    EXPECT_EQ(valor("TipusReportISO_Ini_AmbPrefix", 0, 0), "<gmd:DQ_AbsoluteExternalPositionalAccuracy>");
    EXPECT_EQ(valor("TipusReportISO_Fi", 1, 0), "</DQ_RelativeInternalPositionalAccuracy>");
    EXPECT_EQ(valor("TipusReportISO_Fi", 2, 0), "");
    EXPECT_EQ(valor("DescripcioParameterIndicadorMeasure", 0, 0), "Positional accuracy:Absolute horizontal accuracy:RMSE");
    EXPECT_EQ(valor("DescripcioParameterIndicadorMeasure", 1, 1), "Positional accuracy:Relative horizontal accuracy:Passed");
    // Measure 2 has an empty name, and then the whole description is empty: the parameter and
    // indicator are not written on their own.
    EXPECT_EQ(valor("DescripcioParameterIndicadorMeasure", 1, 2), "");
    EXPECT_EQ(valor("ParameterIndicadorMeasureResultValue", 0, 0), "0.5");
    EXPECT_EQ(valor("ParameterIndicadorMeasureTypeValues", 0, 1), "Logic");
    // Outside a quality block there is no parameter to read.
    EXPECT_EQ(tvtest::PrenValorMD(ValorClauTaulaCamp("TipusReportISO_Ini", &taula, 0, nullptr, 0, 0, 0, "Prova", 2, 1, 0, 0)), "");
    EXPECT_EQ(tvtest::PrenValorMD(ValorClauTaulaCamp("DescripcioParameterIndicadorMeasure", &taula, 0, nullptr, 0, 0, 0, "Prova", 2,
                                      1, 0, 0)),
              "");
    // This list is local and not part of the record, so TearDown does not reach it.
    AlliberaQualitat(&q);
}

// An image of two bands: the positional group walks each band's reference-system quality, the thematic
// and completeness groups and "every element" the band's own quality, each keeping only its elements.
TEST_F(QualitatMD, ElementGroupsOfTheBandsKeepOnlyTheirIsoElements)
{
    std::string dir = tvtest::NewFolder("qualitat_md");
    md->VisioGeneral.objects = 'I';
    BD_GENERICA *g = CreaBDGenericaDeTaula(&md->taula);
    ASSERT_NE(g, nullptr);
    g->banda = CreaBandes(2);
    g->nBandes = 2;
    // Both bands get the positional list, but only the first gets quality of its own below. The
    // second must therefore write positional lines and nothing else.
    for (uint32_t b = 0; b < 2; b++) {
        g->banda[b].nom = strdup(b ? "b2" : "b1");
        ExactitudPosicional(&g->banda[b].QualitatHoritzontal);
    }
    // Band 1: thematic classification correctness (6002) and completeness omission (6003, 6007).
    AfegeixParametre(&g->banda[0].qualitat, MissatgeQ(6002), {LiteralQ("x")}, {{"kappa", 'F', "0.9", ""}});
    AfegeixParametre(&g->banda[0].qualitat, MissatgeQ(6003), {MissatgeQ(6007)}, {{"omitted", 'N', "3", ""}});
    // The outer block repeats for each band and the inner ones for each measure that belongs to
    // their group. The letters P, T, C and A show which block wrote a line. The markers stand on
    // lines of their own, which leave no blank lines in the result.
    const std::string plantilla =
        "<!-- ##QUALITATISO:CAMP## -->\n"
        "B=<!-- ##ReadClauText:NomCamp## -->\n"
        "<!-- ##QUALITATISO:CAMP:POSITIONALACCURACY## -->\n"
        "P <!-- ##ReadClauText:TipusReportISO_Ini_AmbPrefix## --><!-- ##ReadClauText:ParameterIndicadorMeasure## -->"
        "<!-- ##ReadClauText:TipusReportISO_Fi_AmbPrefix## -->\n"
        "<!-- ##FiQUALITATISO:CAMP:POSITIONALACCURACY## -->\n"
        "<!-- ##QUALITATISO:CAMP:THEMATICACCURACY## -->\n"
        "T <!-- ##ReadClauText:TipusReportISO_Ini## --><!-- ##ReadClauText:ParameterIndicadorMeasure## -->\n"
        "<!-- ##FiQUALITATISO:CAMP:THEMATICACCURACY## -->\n"
        "<!-- ##QUALITATISO:CAMP:COMPLETENESS## -->\n"
        "C <!-- ##ReadClauText:TipusReportISO_Ini## --><!-- ##ReadClauText:ParameterIndicadorMeasure## -->\n"
        "<!-- ##FiQUALITATISO:CAMP:COMPLETENESS## -->\n"
        "<!-- ##QUALITATISO:CAMP:TOTS_PQ## -->\n"
        "A <!-- ##ReadClauText:ParameterIndicadorMeasure## -->\n"
        "<!-- ##FiQUALITATISO:CAMP:TOTS_PQ## -->\n"
        "<!-- ##FiQUALITATISO:CAMP## -->end\n";
    tvtest::WriteFile(dir + "/q.xml", plantilla);
    char *t = ExpandeixPlantillaMD(md, tvtest::W(dir + "/q.xml").c_str(), "dades.rel", 1, nullptr, 0, "Prova", 0, 0, 1,
                                   nullptr);
    ASSERT_NE(t, nullptr);
    std::string esperat;
    // Builds the expected text in the order of the walk: band, indicator, measure. That gives 2 x
    // 2 x 3 = 12 positional lines. The nameless measure still writes its opening and closing
    // elements with nothing between them.
    for (const char *b : {"b1", "b2"}) {
        esperat += std::string("B=") + b + "\n";
        for (const char *e : {"Absolute", "Relative"})
            for (const char *m : {"RMSE", "Passed", ""})
                esperat += std::string("P <gmd:DQ_") + e + (e[0] == 'A' ? "External" : "Internal") +
                           "PositionalAccuracy>" + m + "</gmd:DQ_" + e + (e[0] == 'A' ? "External" : "Internal") +
                           "PositionalAccuracy>\n";
        // The "every element" block lists kappa and omitted but not the positional measures,
        // because those are in the band's separate horizontal list.
        if (!strcmp(b, "b1"))
            esperat += "T <DQ_ThematicClassificationCorrectness>kappa\nC <DQ_CompletenessOmission>omitted\n"
                       "A kappa\nA omitted\n";
    }
    esperat += "end\n";
    EXPECT_EQ(t, esperat);
    // The expanded document is a heap block that passes to the caller.
    free(t);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    fs::remove_all(dir);
}

} // namespace
