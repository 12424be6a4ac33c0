// Key resolution: the record-level keys, their bounds and escaping, the quality-report keys with the
// modal-data note of rasters of several bands, and the keys of table and field blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "general/memoria.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_claus.h"
#include "mdhtml/htm_md_serveis.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_parametres.h"
#include "rel/BDGneric.h"
#include "testenv.h"

namespace {

// A label that carries its text directly, so keys return it as written. The text is duplicated
// because the label holds a heap pointer, not the caller's literal.
ETIQUETA_STB EtiquetaLiteral(const char *text) { return ETIQUETA_STB{ETIQUETA_STB_LITERAL, strdup(text), 0}; }

// One parameter with one indicator of one measure.
void UnParametre(PARAMETRES_QUALITAT *q, const char *nom)
{
    // At each of the three levels the count has to agree with the array allocated beside it, since
    // the keys use it as their bound: with n at 1, parameter 1 already gives an empty value.
    q->n = 1;
    q->Parametres = (PARAMETRE_QUALITAT *)calloc(1, sizeof(PARAMETRE_QUALITAT));
    q->Parametres[0].etiqueta = EtiquetaLiteral(nom);
    q->Parametres[0].nIndicadors = 1;
    q->Parametres[0].Indicadors = (INDICADOR_QUALITAT *)calloc(1, sizeof(INDICADOR_QUALITAT));
    INDICADOR_QUALITAT &i = q->Parametres[0].Indicadors[0];
    i.etiqueta = EtiquetaLiteral("ind");
    i.nMesures = 1;
    i.Mesures = (MESURA_QUALITAT *)calloc(1, sizeof(MESURA_QUALITAT));
    i.Mesures[0].etiqueta = EtiquetaLiteral("mes");
    // Value and units are separate texts in fixed arrays. The result value key returns "0.5"
    // exactly as stored, without the "m".
    strcpy(i.Mesures[0].valor, "0.5");
    strcpy(i.Mesures[0].unitats, "m");
}

// Gives each test a new, otherwise unfilled record and clears the global state that resolving keys
// can leave behind.
class ClausMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
    }
    void TearDown() override
    {
        // This flag is global and the test of the insufficient record leaves it at 1; without the
        // reset, later tests would start with a stop already requested.
        AlliberaMetadades(md);
        AturaGeneracioMD = 0;
    }
    // The meaning of the indices depends on the key. For languageISO i1 is the language; for the
    // quality keys i2 is the parameter and i4 the measure, while i1 picks the band in the keys
    // ending in Banda.
    std::string Valor(const char *clau, uint8_t sortida = 1, uint32_t i1 = 0, uint32_t i2 = 0, uint32_t i3 = 0,
                      uint32_t i4 = 0)
    {
        char *v = ValorClauMetadades(clau, md, "dades.rel", i1, i2, i3, i4, nullptr, 0, "Prova", sortida,
                                     IDIOMA_ANGLES, 0, 1, nullptr, nullptr);
        // The text is copied before its buffer is released. A key without a value must give an
        // empty string, not null, because std::string cannot be built from null.
        std::string r = v;
        AlliberaValorMD(v);
        return r;
    }
    METADADES_CAPA *md = nullptr;
};

TEST_F(ClausMD, RecordKeysTheirBoundsAndEscaping)
{
    // The list that came with the new record is freed before being replaced by one of two entries,
    // so that index 1 is the last valid one and index 2 tests the bound.
    free(md->metadades.language);
    md->metadades.nLanguage = 2;
    md->metadades.language = (IDIOMA_DADES *)calloc(2, sizeof(IDIOMA_DADES));
    strcpy(md->metadades.language[0].codi, "cat");
    strcpy(md->metadades.language[1].codi, "eng");
    strcpy(md->FileIdentifier, "a<b&c");
    md->hierarchyLevel = 2;
    // Output 0 is raw text, 1 HTML and 2 XML. They differ in the apostrophe (&#39; against &apos;)
    // and in ">", which only XML escapes. Key names are case sensitive: one wrong letter makes the
    // key unknown, and an unknown key comes back as its own text, escaped like any value.
    const struct {
        const char *clau;
        uint8_t sortida;
        uint32_t i1;
        const char *esperat;
    } casos[] = {
        {"METADADES:languageISO", 1, 1, "eng"},
        {"METADADES:languageISO", 1, 2, ""},
        {"METADADES:FileIdentifier", 1, 0, "a&lt;b&amp;c"},
        {"METADADES:FileIdentifier", 2, 0, "a&lt;b&amp;c"},
        {"METADADES:FileIdentifier", 0, 0, "a<b&c"},
        {"METADADES:filEIdentifier", 1, 0, "METADADES:filEIdentifier"},
        {"Clau \"x\" > 'y'", 2, 0, "Clau &quot;x&quot; &gt; &apos;y&apos;"},
        // In HTML a value may stand inside an attribute: its quotes are escaped too.
        {"Clau \"x\" > 'y'", 1, 0, "Clau &quot;x&quot; > &#39;y&#39;"},
        {"ElementMDArrel", 2, 0, "MD_Metadata"},
        {"ElementMDArrel_AmbPrefix", 2, 0, "gmd:MD_Metadata"},
        {"METADADES:StandardName", 2, 0, "KestoQX (ISO 19115, KestoQX profile)"},
        {"METADADES:hierarchyLevelISO", 2, 0, "dataset"},
        {"NomFitxerMetadades", 1, 0, "dades.rel"},
    };
    for (const auto &c : casos) EXPECT_EQ(Valor(c.clau, c.sortida, c.i1), c.esperat) << c.clau << " " << int(c.sortida);
    // The mere presence of platform and instrument data moves the root element from
    // gmd:MD_Metadata to gmi:MI_Metadata.
    md->VisioGeneral.AspectesTecnics.PlataformaInstrument = CreaInfoPlataformaInstrument();
    EXPECT_EQ(Valor("ElementMDArrel_AmbPrefix"), "gmi:MI_Metadata");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(ClausMD, AnInsufficientRecordAsksToStopAndYieldsNothing)
{
    // A record without a language is not sufficient. Pointer and count are cleared together, so
    // that TearDown does not meet the freed list again.
    free(md->metadades.language);
    md->metadades.language = nullptr;
    md->metadades.nLanguage = 0;
    char *informe = nullptr;
    // While this global points to a variable, the report is left there. It is set back to null
    // right after the call because informe is a local of this test.
    InformeMDInsuficients = &informe;
    EXPECT_EQ(Valor("HiHaMDSuficientsPerXML_INSPIRE_2008"), "");
    InformeMDInsuficients = nullptr;
    EXPECT_EQ(AturaGeneracioMD, 1);
    ASSERT_NE(informe, nullptr);
    // The report comes from the program's own global memory functions, so it is not released with
    // free.
    AlliberaMemoriaGlobal(informe);
}

TEST_F(ClausMD, QualityReportKeysCarryTheModalNoteOnlyAtLayerLevelOfSeveralBands)
{
    UnParametre(&md->SRH.qualitat, "p1");
    EXPECT_EQ(Valor("ParameterHori", 1, 0, 0), "p1");
    EXPECT_EQ(Valor("ParameterIndicadorMeasureHori", 1, 0, 0, 0, 0), "mes");
    EXPECT_EQ(Valor("ParameterIndicadorMeasureHori", 1, 0, 0, 0, 1), "");
    EXPECT_EQ(Valor("ParameterIndicadorMeasureResultValueHori", 1, 0, 0, 0, 0), "0.5");
    EXPECT_EQ(Valor("ParameterHori", 1, 0, 1), "");
    EXPECT_EQ(Valor("ParameterVert"), "");
    EXPECT_EQ(Valor("ParameterHoriBanda"), ""); // no band table
    // A raster of four bands.
    BD_GENERICA *g = CreaBDGenerica();
    // Only band 0 gets a parameter; the zeroed bands have none, which is why the same key for band
    // 1 is empty.
    g->nBandes = 4;
    g->banda = (DESCRIPCIO_BANDA *)calloc(4, sizeof(DESCRIPCIO_BANDA));
    UnParametre(&g->banda[0].QualitatHoritzontal, "b1");
    InicialitzaBD(&md->taula, BD_BANDES, g, 0);
    // The layer's parameter has not changed: the note appears because the table now has several
    // bands. The keys of a single band stay without it.
    EXPECT_EQ(Valor("ParameterHori"), "p1 (modal data)");
    EXPECT_EQ(Valor("ParameterIndicadorHori"), "ind (modal data)");
    EXPECT_EQ(Valor("ParameterHoriBanda", 1, 0, 0), "b1");
    EXPECT_EQ(Valor("ParameterHoriBanda", 1, 1, 0), "");
}

TEST_F(ClausMD, TableAndFieldKeys)
{
    BDXP *b = CreaBDXP(2);
    ASSERT_TRUE(OmpleCampBDXP(&b->Camp[0], "CODI", "Code", 'N', 6, 2, 1));
    ASSERT_TRUE(OmpleCampBDXP(&b->Camp[1], "NOM", "", 'C', 20, 0, 1));
    // This table is a local outside the record, so TearDown does not reach it and the test
    // releases it itself at the end.
    BD_TAULA t{};
    InicialitzaBD(&t, BD_DBF, b, 0);
    t.alies = strdup("MUNIC");
    auto valor = [&](const char *clau, uint32_t camp, int ancores, uint8_t sortida = 1) {
        char *v = ValorClauTaulaCamp(clau, &t, camp, nullptr, 0, 0, ancores, "Prova", sortida, IDIOMA_ANGLES, 0, 0);
        std::string r = v;
        AlliberaValorMD(v);
        return r;
    };
    // Field 1 has no description and no decimals: descriptor_o_nom falls back to NOM and
    // ClauDeduida_DecCamp is empty instead of "0". Field 2 is one past the end and gives an empty
    // value.
    const struct {
        const char *clau;
        uint32_t camp;
        const char *esperat;
    } casos[] = {
        {"NomTaula", 0, "MUNIC (DBF)"},          {"ClauDeduida_NRegistres", 0, ""},
        {"ClauDeduida_NCamps", 0, "2"},           {"NomCamp", 1, "NOM"},
        {"NomCampComID", 0, "ID_CODI"},           {"descriptor", 0, "Code"},
        {"descriptor_o_nom", 1, "NOM"},           {"ClauDeduida_MidaCamp", 1, "20"},
        {"ClauDeduida_DecCamp", 0, "2"},          {"ClauDeduida_DecCamp", 1, ""},
        {"NomCamp", 2, ""},                       {"Clau desconeguda", 0, "Clau desconeguda"},
    };
    for (const auto &c : casos) EXPECT_EQ(valor(c.clau, c.camp, 0), c.esperat) << c.clau;
    // Anchors outside a document run name the object by its address; a tree row links back to the same.
    char id[32], idc[32];
    // Addresses change from run to run, so the expected identities are computed here from the same
    // objects that the keys describe.
    DonaIdentitatAncoraMD(b, id, sizeof id);
    DonaIdentitatAncoraMD(DonaDescriptorCampBD(&t, 1), idc, sizeof idc);
    EXPECT_EQ(valor("NomTaula", 0, 1), std::string("<A HREF='#A") + id + "' NAME='" + id + "'>MUNIC (DBF)</A>");
    EXPECT_EQ(valor("NomCamp_enllac", 1, 1), std::string("<A HREF='#A") + idc + "' NAME='" + idc + "'>NOM</A>");
    // Reading this key has a side effect: each call advances the global counter, which is set back
    // to 0 below so that later numbering starts again at ID1.
    EXPECT_EQ(valor("ContadorID", 0, 0), "ID1");
    EXPECT_EQ(valor("ContadorID", 0, 0), "ID2");
    ComptadorIDMD = 0;
    AlliberaBD(&t);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

} // namespace
