// The keys of a raster's bands inside the table blocks of a document: a raster of eight bands of different
// kinds (statistics, no-data values, radiometry, illumination, compressed and run-length files), each band's
// keys in English and in Spanish, the description of all bands, and the keys that do not apply to a band.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dbf/CapcaDBF.h"
#include "rel/odbc_dbf.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_claus.h"
#include "mdhtml/htm_md_families.h"
#include "mdhtml/htm_md_plantilla.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/md_niv2_plataforma.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "raster_vuit_bandes_md.h"
#include "testenv.h"
#include "valor_md.h"

namespace {

// Every test runs on its own freshly built record, made and filled in SetUp and released in
// TearDown, so a test may overwrite bands or layer fields through md without touching the next
// one.
class BandesMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        // Empties the list of message boxes, so the checks on boxes that close the tests count
        // only what this test raised.
        tvtest::ResetUser();
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        VuitBandes(md);
    }
    void TearDown() override { AlliberaMetadades(md); }
    // A band key in the message language and language slot given (English 0, Spanish 1).
    std::string Valor(const char *clau, uint32_t banda, int llengua = IDIOMA_ANGLES, uint32_t slot = 0,
                      uint8_t sortida = 1)
    {
        // Language and slot are separate arguments: the language picks the program's own words,
        // such as Yes or Not applicable, and the slot picks which stored description is read.
        // Asking for Spanish texts throughout therefore takes both IDIOMA_CASTELLA and slot 1.
        return tvtest::PrenValorMD(ValorClauTaulaCamp(clau, &md->taula, banda, nullptr, 0, 0, 0, "Prova", sortida, llengua, slot, 0));
    }
    METADADES_CAPA *md = nullptr;
};

TEST_F(BandesMD, EachBandsKeysInEnglish)
{
    // Bands count from 0 (blue) to 7 (slope). An empty expected value means that the key has
    // nothing to say for that band, which differs from the words "Not applicable" and from a real
    // zero: MinL is "0" in band 2 but empty in band 3. Band 7 has no English description, so
    // descriptor is empty and descriptor_o_nom falls back to the name. Band 6 has only an
    // elevation angle, and that is enough for Ilumination to answer yes.
    const struct {
        const char *clau;
        uint32_t banda;
        const char *esperat;
    } casos[] = {
        {"NomCamp", 3, "nir"},
        {"descriptor", 3, "Near infrared"},
        {"descriptor", 7, ""},
        {"descriptor_o_nom", 7, "slope"},
        {"ClauDeduida_TipusCamp", 0, "byte-JPEG"},
        {"TipusCompressio", 5, "real"},
        {"ClauDeduida_Indexacio", 3, "Not applicable"},
        {"ClauDeduida_Indexacio", 4, ""}, // a run-length band whose file is missing
        {"ClauDeduida_MidaCamp", 0, ""},
        {"TractamentVariable", 5, "Quantitative continuous"},
        {"unitats", 5, "index"},
        {"EsHipervincle", 0, "Not applicable"},
        {"simbolitzable", 0, "Yes"},
        {"CampEspecial", 0, ""},
        {"Hihaestadistica", 5, "Yes"},
        {"Hihaestadistica", 4, ""},
        {"min", 5, "-0.25"},
        {"max", 5, "0.875"},
        {"min", 4, ""},
        {"HiHaNODATA", 3, "Yes"},
        {"HiHaNODATA", 2, "No"},
        {"NODATA", 3, "-9999"},
        {"NODATA", 2, ""},
        {"NODATADef", 3, "Sea"},
        {"NODATADef", 2, "Not applicable"},
        {"Radiometria", 0, "yes"},
        {"Radiometria", 3, ""},
        {"NoRadiometria", 3, "yes"},
        {"HihaLongitudOna", 1, "yes"},
        {"MinimumWavelength", 1, "0.55"},
        {"MaximumWavelength", 2, "0.72"},
        {"PeakResponse", 0, ""},
        {"unitatsWavelength", 0, "um"},
        {"HihaRectaRegressio", 0, "yes"},
        {"HihaRectaRegressio", 1, ""},
        {"DN2L_ScaleFactorCoefficient", 0, "0.0125"},
        {"DN2L_OffsetCoefficient", 0, "-1.5"},
        {"HihaTRadiancies", 2, "yes"},
        {"HihaCalibracioRadiancies", 1, ""},
        {"HihaCalibracioRadiancies", 2, "yes"},
        {"MinL", 2, "0"},
        {"MaxL", 2, "310.25"},
        {"unitatsL", 2, "W/(m2 sr um)"},
        {"BitsPerValue", 0, "8"},
        {"CalibRadiom", 0, ""},
        {"ToneGradation", 0, "0"},
        {"MinL", 3, ""}, // no radiometry
        {"Ilumination", 6, "yes"},
        {"NoIlumination", 6, ""},
        {"Ilumination", 7, ""},
        {"NoIlumination", 7, "yes"},
        {"IluminationAzimuthAngle", 6, ""},
        {"IluminationElevationAngle", 6, "45"},
        {"IluminationElevationAngle", 7, ""},
        {"QualitatCamp", 0, ""},
        {"min", 8, ""}, // no ninth band
    };
    // All rows share one EXPECT, so the key and band are printed to tell which row failed, and the
    // remaining rows still run.
    for (const auto &c : casos) EXPECT_EQ(Valor(c.clau, c.banda), c.esperat) << c.clau << " band " << c.banda;
    // A key without a value has to resolve silently, even for the band whose file is missing; each
    // box raised is reported as a failure with its own text.
    for (const auto &b : tvtest::User().boxes) ADD_FAILURE() << b.text;
}

// Band 7 shows that the slot is really read: its description is empty in slot 0 and "Pendiente" in
// slot 1. Numbers do not follow the language, so MaxL keeps its decimal point.
TEST_F(BandesMD, EachBandsKeysInSpanishReadTheSpanishSlot)
{
    const struct {
        const char *clau;
        uint32_t banda;
        const char *esperat;
    } casos[] = {
        {"descriptor", 3, "Infrarrojo"},
        {"descriptor", 7, "Pendiente"},
        {"TractamentVariable", 5, "Cuantitativo continuo"},
        {"EsHipervincle", 0, "No aplicable"},
        {"NODATADef", 2, "No aplicable"},
        {"HiHaNODATA", 2, "No"},
        {"MaxL", 2, "310.25"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(Valor(c.clau, c.banda, IDIOMA_CASTELLA, 1), c.esperat) << c.clau << " band " << c.banda;
    // The accented letter is expected as one byte, ED, not as a two-byte UTF-8 sequence.
    EXPECT_EQ(Valor("simbolitzable", 0, IDIOMA_CASTELLA, 1), "S\xED");
}

TEST_F(BandesMD, TheDescriptionOfAllBandsAtTableAndLayerLevel)
{
    // Each band gives "name: description (type-compression)", joined by "; ", with no suffix when
    // the band is uncompressed. The last band has no English description but keeps its separators,
    // hence the two spaces before "(long-TIFF)".
    const std::string en = "blue: Blue (byte-JPEG); green: Green (byte-JPEG); red: Red (byte-JPEG); nir: Near "
                           "infrared (byte); mask: Cloud mask (byte-RLE); ndvi: Vegetation index (real); dem: "
                           "Elevation (long); slope:  (long-TIFF)";
    EXPECT_EQ(Valor("ATTRIBUTE_DATA:DescripcioTotesBandesRaster", 0), en);
    // The escape F3 ends at the "n" because that is not a hexadecimal digit; a letter from a to f
    // in its place would be read as part of the escape.
    const std::string es = "blue: Azul (byte-JPEG); green: Verde (byte-JPEG); red: Rojo (byte-JPEG); nir: "
                           "Infrarrojo (byte); mask: Nubes (byte-RLE); ndvi: Vegetaci\xF3n (real); dem: "
                           "Elevaci\xF3n (long); slope: Pendiente (long-TIFF)";
    EXPECT_EQ(Valor("ATTRIBUTE_DATA:DescripcioTotesBandesRaster", 0, IDIOMA_CASTELLA, 1), es);
    // The same key asked at layer level. The language stays English here and only the slot
    // changes, yet slot 1 must give the Spanish text, so the descriptions depend on the slot
    // alone.
    auto capa = [&](uint32_t slot) {
        return tvtest::PrenValorMD(ValorClauMetadades("ATTRIBUTE_DATA:DescripcioTotesBandesRaster", md, "dades.rel", 0, 0, 0, 0,
                                        nullptr, 0, "Prova", 1, IDIOMA_ANGLES, slot, 1, nullptr, nullptr));
    };
    EXPECT_EQ(capa(0), en);
    EXPECT_EQ(capa(1), es);
    // With this value in the layer's overview the layer key yields nothing, although the eight
    // bands are still in the table.
    md->VisioGeneral.objects = 'P';
    EXPECT_EQ(capa(0), "");
}

// The coverage content of the layer, given to the table keys by the engine: ISO's MD_CoverageContentTypeCode.
TEST_F(BandesMD, CoverageContentInsideABandBlock)
{
    // The content code travels as the last argument instead of being read from the record. Codes 0
    // to 8 have a text; 9 is the first one out of range and gives an empty value in both the ISO
    // and the readable key.
    auto valor = [&](const char *clau, uint8_t cobertura) {
        return tvtest::PrenValorMD(ValorClauTaulaCamp(clau, &md->taula, 0, nullptr, 0, 0, 0, "Prova", 2, IDIOMA_ANGLES, 0, cobertura));
    };
    EXPECT_EQ(valor("OVERVIEW:CoverageContentTypeISO", 0), "image");
    EXPECT_EQ(valor("OVERVIEW:CoverageContentTypeISO", 3), "physicalMeasurement");
    EXPECT_EQ(valor("OVERVIEW:CoverageContentTypeISO", 8), "thematicClassification");
    EXPECT_EQ(valor("OVERVIEW:CoverageContentTypeISO", 9), "");
    EXPECT_EQ(valor("OVERVIEW:CoverageContentType", 9), "");
    // The readable rows are those of the layer's own key.
    for (uint8_t r = 0; r < 9; r++) {
        // The layer key reads the code from the record while the table key takes it as an
        // argument, so both must be set to the same r before their texts are compared.
        md->VisioGeneral.CoverageContentType = r;
        EXPECT_EQ(valor("OVERVIEW:CoverageContentType", r),
                  tvtest::PrenValorMD(ValorClauMetadades("OVERVIEW:CoverageContentType", md, "dades.rel", 0, 0, 0, 0, nullptr, 0,
                                           "Prova", 2, IDIOMA_ANGLES, 0, 1, nullptr, nullptr)))
            << int(r);
    }
    for (const auto &b : tvtest::User().boxes) ADD_FAILURE() << b.text;
}

// The second argument selects the question: 0 asks whether the bands share one illumination, 1
// whether they do not. The answers are opposite for a raster, but both are 0 for a table without
// bands, so one cannot be replaced by the negation of the other.
TEST_F(BandesMD, IlluminationCommonToEveryBand)
{
    BD_GENERICA *g = (BD_GENERICA *)md->taula.descriptor;
    for (uint32_t i = 0; i < g->nBandes; i++) {
        g->banda[i].IluminationAzimuthAngle = 135.5;
        g->banda[i].IluminationElevationAngle = 42;
    }
    // The raster keeps its own copy of the angles beside those of the bands, and it is set to the
    // same 135.5 and 42.
    g->IluminationAzimuthAngle = 135.5;
    g->IluminationElevationAngle = 42;
    EXPECT_EQ(EsIluminacioComunaBandes(&md->taula, 0), 1);
    EXPECT_EQ(EsIluminacioComunaBandes(&md->taula, 1), 0);
    // One degree of elevation in a single band is enough to turn both answers round.
    g->banda[5].IluminationElevationAngle = 43;
    EXPECT_EQ(EsIluminacioComunaBandes(&md->taula, 0), 0);
    EXPECT_EQ(EsIluminacioComunaBandes(&md->taula, 1), 1);
    BD_TAULA dbf{};
    EXPECT_EQ(EsIluminacioComunaBandes(&dbf, 0), 0);
    EXPECT_EQ(EsIluminacioComunaBandes(&dbf, 1), 0);
}

} // namespace

namespace {

// A legend joined to band 5: a DBF table of two fields.
void TaulaUnida(METADADES_CAPA *md)
{
    // The fifth band has index 4, the one named "mask".
    DESCRIPCIO_BANDA &b = ((BD_GENERICA *)md->taula.descriptor)->banda[4];
    b.visible = 3;
    b.NTaulesAssociades = 1;
    // Zeroed heap memory handed over to the record: the count above must match the entries
    // allocated, and nothing in this test frees them.
    b.TaulesAssociades = (BD_TAULA *)calloc(1, sizeof(BD_TAULA));
    BDXP *x = CreaBDXP(2);
    ASSERT_NE(x, nullptr);
    // After the name, description and type come the width and the decimals. The types N and C are
    // what the template later prints as Number and Character.
    ASSERT_TRUE(OmpleCampBDXP(&x->Camp[0], "CLASS", "Class", 'N', 3, 0, 1));
    ASSERT_TRUE(OmpleCampBDXP(&x->Camp[1], "LABEL", "Label", 'C', 40, 0, 1));
    InicialitzaBD(&b.TaulesAssociades[0], BD_DBF, x, RELACIO_N_1_DICC);
    // The alias is what NomTaula prints, followed by the kind of table: "legend (DBF)".
    b.TaulesAssociades[0].alies = strdup("legend");
}

} // namespace

// The tables joined to a band are described in the TAULA block, with their fields, like those of a field.
TEST_F(BandesMD, ATableJoinedToABandIsDescribed)
{
    TaulaUnida(md);
    std::string dir = tvtest::NewFolder("bandes_taula_md");
    // Two nested blocks: the outer one is repeated for each table and the inner one for each field
    // of that table, so a single joined table with two fields must give one T line and two C
    // lines.
    tvtest::WriteFile(dir + "/t.htm", "<!-- ##TAULA## -->\nT=<!-- ##ReadClauText:NomTaula## -->\n"
                                      "<!-- ##TAULA:CAMP## -->\nC=<!-- ##ReadClauText:NomCamp## --> "
                                      "<!-- ##ReadClauText:ClauDeduida_TipusCamp## -->\n"
                                      "<!-- ##FiTAULA:CAMP## -->\n<!-- ##FiTAULA## -->\n");
    char *t = ExpandeixPlantillaMD(md, tvtest::W(dir + "/t.htm").c_str(), "dades.rel", 1, nullptr, 0, "Prova", 0, 0, 1,
                                   nullptr);
    ASSERT_NE(t, nullptr);
    // The leading break is added by the expansion, as the template has none, and the lines that
    // hold only block marks leave no blank lines behind.
    EXPECT_STREQ(t, "<br>T=legend (DBF)\nC=CLASS Number\nC=LABEL Character\n");
    // The expanded text is a heap buffer that belongs to the caller.
    free(t);
    for (const auto &b : tvtest::User().boxes) ADD_FAILURE() << b.text;
    std::filesystem::remove_all(dir);
}
