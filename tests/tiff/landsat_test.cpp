// Landsat headers written after the published layouts (MTL of collections 1 and 2, NLAPS): the group walks,
// the scene and its band files on disk, the band names and wavelengths of each sensor, the calibration and
// the scene's metadata. Expected values are the headers' own and the sensors' published band ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "testenv.h"
#include "metadata/copiamd.h"
#include "metadata/bandesmd.h"
#include "metadata/md_niv2.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "tiff/descripcio_tiff.h"
#include "tiff/landsat.h"
#include "tiff_prova.h"
#include "../general/obre_taules.h"

namespace {

// A collection 1 MTL of a Landsat 8 OLI_TIRS scene, as the USGS writes it (the groups and keys the readers
// use), with a replaceable tail of PRODUCT_METADATA.
std::string MTLColleccio1(const std::string &extra_producte = "", const std::string &extra_final = "")
{
    // extra_producte goes in just before the end of PRODUCT_METADATA and extra_final just before
    // the end of the top group, so a test can add keys without repeating the header. Several tests
    // rely on exact values here, such as band 4's ranges and the saturation of band 3.
    std::string t = "GROUP = L1_METADATA_FILE\n"
                    "  GROUP = METADATA_FILE_INFO\n"
                    "    ORIGIN = \"Image courtesy of the U.S. Geological Survey\"\n"
                    "    LANDSAT_PRODUCT_ID = \"LC08_L1TP_198031_20170801_20170811_01_T1\"\n"
                    "    PRODUCT_CREATION_TIME = 2017-08-11T12:00:01Z\n"
                    "    PROCESSING_SOFTWARE_VERSION = \"LPGS_2.7.0\"\n"
                    "    COLLECTION_NUMBER = 01\n"
                    "  END_GROUP = METADATA_FILE_INFO\n"
                    "  GROUP = PRODUCT_METADATA\n"
                    "    DATA_TYPE = \"L1TP\"\n"
                    "    COLLECTION_CATEGORY = \"T1\"\n"
                    "    OUTPUT_FORMAT = \"geotiff\"\n"
                    "    SPACECRAFT_ID = \"LANDSAT_8\"\n"
                    "    SENSOR_ID = \"OLI_TIRS\"\n"
                    "    NADIR_OFFNADIR = \"NADIR\"\n"
                    "    WRS_PATH = 198\n"
                    "    WRS_ROW = 31\n"
                    "    DATE_ACQUIRED = 2017-08-01\n"
                    "    SCENE_CENTER_TIME = \"10:43:21.1234567Z\"\n";
    // The names end in ".TIF", while the tests create and ask for ".tif" files: the match must not
    // depend on the case of the extension.
    for (int b = 1; b <= 11; b++)
        t += "    FILE_NAME_BAND_" + std::to_string(b) + " = \"LC08_L1TP_198031_20170801_20170811_01_T1_B" +
             std::to_string(b) + ".TIF\"\n";
    t += "    FILE_NAME_BAND_QUALITY = \"LC08_L1TP_198031_20170801_20170811_01_T1_BQA.TIF\"\n" + extra_producte +
         "  END_GROUP = PRODUCT_METADATA\n"
         "  GROUP = IMAGE_ATTRIBUTES\n"
         "    CLOUD_COVER = 3.55\n"
         "    CLOUD_COVER_LAND = 3.10\n"
         "    SUN_AZIMUTH = 140.5\n"
         "    SUN_ELEVATION = 58.25\n"
         "    GROUND_CONTROL_POINTS_MODEL = 420\n"
         "    GEOMETRIC_RMSE_MODEL = 6.5\n"
         "    GEOMETRIC_RMSE_MODEL_Y = 4.25\n"
         "    GEOMETRIC_RMSE_MODEL_X = 5.0\n"
         "    SATURATION_BAND_3 = \"y\"\n"
         "  END_GROUP = IMAGE_ATTRIBUTES\n"
         "  GROUP = MIN_MAX_RADIANCE\n"
         "    RADIANCE_MAXIMUM_BAND_4 = 622.6\n"
         "    RADIANCE_MINIMUM_BAND_4 = -51.4\n"
         "    RADIANCE_MAXIMUM_BAND_10 = 22.0018\n"
         "    RADIANCE_MINIMUM_BAND_10 = 0.10033\n"
         "  END_GROUP = MIN_MAX_RADIANCE\n"
         "  GROUP = MIN_MAX_PIXEL_VALUE\n"
         "    QUANTIZE_CAL_MAX_BAND_4 = 65535\n"
         "    QUANTIZE_CAL_MIN_BAND_4 = 1\n"
         "  END_GROUP = MIN_MAX_PIXEL_VALUE\n"
         "  GROUP = RADIOMETRIC_RESCALING\n"
         "    RADIANCE_MULT_BAND_4 = 1.0285E-02\n"
         "    RADIANCE_ADD_BAND_4 = -51.41028\n"
         "  END_GROUP = RADIOMETRIC_RESCALING\n" +
         extra_final +
         "END_GROUP = L1_METADATA_FILE\n"
         "END\n";
    return t;
}

// Each test writes a header with Escriu, makes a record with CreaRegistre, passes both to a reader
// and then inspects the record. The fixture owns md, so a test must not free it, and pointers into
// it end with the next CreaRegistre.
class Landsat : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        tvtest_tiff::SilenciaLibtiff();
        dir = tvtest::NewFolder("landsat");
    }
    void TearDown() override { AlliberaMetadades(md); }
    // A record of `n` bands over a small TIFF.
    void CreaRegistre(uint16_t n)
    {
        // The old record is released and the pointer cleared before anything can fail; otherwise a
        // failed ASSERT below would leave TearDown to release it a second time.
        AlliberaMetadades(md);
        md = nullptr;
        const std::string tif = dir + "/bandes" + std::to_string(n) + ".tif";
        tvtest_tiff::EscriuImatgeBase(tif, {8, 6, n, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
        // A failure here leaves only this helper, with md still unset, and the test carries on.
        ASSERT_EQ(CreaDescripcioRasterDesDeTIFF(tvtest::W(tif).c_str(), &md), 0);
    }
    // Writes through the test's own path and returns the same file as a product path, the form the
    // readers are given.
    std::string Escriu(const std::string &nom, const std::string &text)
    {
        tvtest::WriteFile(dir + "/" + nom, text);
        return tvtest::W(dir + "/" + nom);
    }
    // A record without comments has a null text, read here as an empty string so that it can be
    // compared and searched.
    std::string Comentaris() const
    {
        const char *t = md->VisioGeneral.AspectesTecnics.comentari.text[0];
        return t ? t : "";
    }
    std::string dir;
    METADADES_CAPA *md = nullptr;
};

// The low-level readers, on a header built from awkward lines: CR LF endings, a blank after the
// top group's name, a quote inside a value, an overlong line and a last line without an ending.
TEST_F(Landsat, TextIGrupsDeLaCapcalera)
{
    std::string llarga(1200, 'x');
    const std::string text = "GROUP = L1_METADATA_FILE \r\n"
                             "  GROUP = PRODUCT_METADATA\r\n"
                             "    SPACECRAFT_ID = \"LAND\"SAT_8\"\r\n"
                             "    LLARGA = " + llarga + "\r\n"
                             "  END_GROUP = PRODUCT_METADATA\r\n"
                             "  RIGHT_AFTER = 1\r\n"
                             "  GROUP = IMAGE_ATTRIBUTES\r\n"
                             "    CLOUD_COVER_LAND = 2\r\n"
                             "    CLOUD_COVER = 3\r\n"
                             "    NADIR_OFFNADIR = \"OFFNADIR\"\r\n"
                             "    SATURATION_BAND_3 = \"y\"\r\n"
                             "    LATER = 5\r\n"
                             "  END_GROUP = IMAGE_ATTRIBUTES\r\n"
                             "END_GROUP = L1_METADATA_FILE\r\n"
                             "LAST = 9";
    const std::string cami = Escriu("grups_MTL.txt", text);
    // The text belongs to the caller, who releases it with free, as done below. It comes back byte
    // for byte, with its CR LF endings.
    char *t = CarregaFitxerTextMTL(cami.c_str());
    ASSERT_TRUE(t);
    EXPECT_EQ(std::string(t), text);
    // The top group with its trailing blank is accepted, under its name without it.
    ASSERT_STREQ(CercaGrupSuperiorMTL(t), "L1_METADATA_FILE");
    EXPECT_EQ(TeGrupMTL(t, "IMAGE_ATTRIBUTES"), 1);
    EXPECT_EQ(TeGrupMTL(t, "MIN_MAX_RADIANCE"), 0);
    const char *g = "L1_METADATA_FILE";
    // The sub-group is where the search starts, not a limit: a key is also found in the groups
    // after it. CLOUD_COVER must give 3 although CLOUD_COVER_LAND = 2 comes first, so the whole
    // key has to match.
    struct {
        const char *subgrup, *clau, *valor;
    } casos[] = {{"PRODUCT_METADATA", "SPACECRAFT_ID", "LANDSAT_8"},  // quotes inside go too
                 {"PRODUCT_METADATA", "CLOUD_COVER", "3"},             // from a later group
                 {"PRODUCT_METADATA", "RIGHT_AFTER", ""},              // the line after the end is not an entry
                 {"METADATA", "LATER", "5"},                           // a sub-group whose name contains the one asked
                 {"PRODUCT_METADATA", "LAST", ""},                     // a last line without LF is not examined
                 {"IMAGE_ATTRIBUTES", "ABSENT", ""}};
    for (const auto &c : casos) EXPECT_STREQ(DonaValorClauMTL(t, g, c.subgrup, c.clau), c.valor) << c.clau;
    // A line of 1,200 characters is examined as its first 999.
    EXPECT_EQ(strlen(DonaValorClauMTL(t, g, "PRODUCT_METADATA", "LLARGA")), 999u - strlen("    LLARGA = "));
    EXPECT_EQ(EsBandaSaturadaMTL(t, g, "IMAGE_ATTRIBUTES", 3), 1);
    // A band without its SATURATION_BAND key counts as not saturated.
    EXPECT_EQ(EsBandaSaturadaMTL(t, g, "IMAGE_ATTRIBUTES", 4), 0);

    CreaRegistre(1);
    AfegeixClausMTLAComentari(md, t, g, "IMAGE_ATTRIBUTES", "CLOUD_COVER", nullptr, 1);
    EXPECT_EQ(Comentaris(), "CLOUD_COVER=3\r\n");
    // The last argument asks for the exact key. With 0 the longer CLOUD_COVER_LAND matches too,
    // and the lines are added in header order after those already there, which is why
    // CLOUD_COVER=3 appears twice.
    AfegeixClausMTLAComentari(md, t, g, "IMAGE_ATTRIBUTES", "CLOUD_COVER", nullptr, 0);
    EXPECT_EQ(Comentaris(), "CLOUD_COVER=3\r\nCLOUD_COVER_LAND=2\r\nCLOUD_COVER=3\r\n");
    EXPECT_TRUE(tvtest::User().boxes.empty());
    // Adding this key also warns the user when the image was not taken at nadir. The check just
    // above shows that the earlier keys raised no box, so the single one counted next comes from
    // this call.
    AfegeixClausMTLAComentari(md, t, g, "IMAGE_ATTRIBUTES", "NADIR_OFFNADIR", nullptr, 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "ATENTION: \"OFFNADIR\" image");
    free(t);

    tvtest::ResetUser();
    // A file that cannot be opened gives null and one box with its name, so callers need not
    // report it again.
    EXPECT_EQ(CarregaFitxerTextMTL(tvtest::W(dir + "/falta_MTL.txt").c_str()), nullptr);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("falta_MTL.txt"), std::string::npos);
}

// The list of band files built from the header and matched against the disk. In each entry, trobat
// is 0 for a file found as named, 1 for a band replaced by its surface reflectance, 2 for a
// quality product that is absent and 3 for one that is present.
TEST_F(Landsat, EscenaIFitxersDeBanda)
{
    const std::string cami = Escriu("LC08_MTL.txt", MTLColleccio1());
    const std::string arrel = dir + "/LC08_L1TP_198031_20170801_20170811_01_T1_";
    // One byte is enough: the files are only looked for, and an "x" could not be read as a TIFF.
    for (int b = 1; b <= 11; b++) tvtest::WriteFile(arrel + "B" + std::to_string(b) + ".tif", "x");
    tvtest::WriteFile(arrel + "BQA.tif", "x");
    tvtest::WriteFile(arrel + "pixel_qa.tif", "x");
    INFO_ESCENA_LANDSAT escena{};
    // x.tif is never created; its path places the scene in this folder. The list returned must be
    // released with the count left in escena.
    FITXER_BANDA_LANDSAT *f = LlegeixFitxersBandaMTL(tvtest::W(dir + "/x.tif").c_str(), cami.c_str(), &escena);
    ASSERT_TRUE(f);
    EXPECT_EQ(escena.col_leccio, 1);
    EXPECT_EQ(escena.nivell, 1);
    EXPECT_STREQ(escena.nau, "8");
    EXPECT_EQ(escena.sensor, SENSOR_LANDSAT_OLI_TIRS);
    EXPECT_STREQ(escena.IdProducte, "LC08_L1TP_198031_20170801_20170811_01_T1");
    // Eleven bands and the quality file (8 bands for OLI_TIRS), then its four products: one on disk.
    ASSERT_EQ(escena.nFitxers, 16u);
    // The quality file adds 8 to the bands to load, not 1, and of its four products only the one
    // on disk adds another: 11 + 8 + 1 = 20, although the list has 16 entries.
    EXPECT_EQ(escena.BandesACarregar, 11u + 8u + 1u);
    for (uint32_t i = 0; i < 11; i++) {
        EXPECT_EQ(f[i].trobat, 0);
        EXPECT_STREQ(f[i].producte, "B");
        EXPECT_EQ(f[i].banda, int32_t(i + 1));
        // Index 2 is band 3, the one marked with SATURATION_BAND_3 in the header.
        EXPECT_EQ(f[i].saturada, i == 2 ? 1 : 0) << i;
    }
    // A tipus of 1 marks the quality file, which the header names after the eleven bands.
    EXPECT_EQ(f[11].tipus, 1);
    EXPECT_EQ(f[12].trobat, 3);
    EXPECT_STREQ(f[12].producte, "pixel_qa");
    // A product found on disk carries its own path, made from the scene's name, since the header
    // has no key for it.
    EXPECT_EQ(std::string(f[12].CamiAlternatiu), tvtest::W(arrel + "pixel_qa.tif"));
    for (uint32_t i = 13; i < 16; i++) EXPECT_EQ(f[i].trobat, 2);
    AlliberaFitxersBandaMTL(f, escena.nFitxers);

    // A missing band with its surface reflectance beside it; a collection 2 key in collection 1 is ignored.
    std::remove((arrel + "B4.tif").c_str());
    tvtest::WriteFile(arrel + "sr_band4.tif", "x");
    const std::string cami2 = Escriu("LC08b_MTL.txt", MTLColleccio1("    FILE_NAME_QUALITY_L1_PIXEL = \"q.TIF\"\n"));
    INFO_ESCENA_LANDSAT escena2{};
    f = LlegeixFitxersBandaMTL(tvtest::W(dir + "/x.tif").c_str(), cami2.c_str(), &escena2);
    ASSERT_TRUE(f);
    // The count stays at 16, which shows that the extra key added no entry.
    EXPECT_EQ(escena2.nFitxers, 16u);
    EXPECT_EQ(f[3].trobat, 1);
    EXPECT_STREQ(f[3].producte, "sr_band");
    AlliberaFitxersBandaMTL(f, escena2.nFitxers);

    // Fifty-one band files: the last one cannot be listed.
    std::string moltes;
    // The header already names 12 files, 11 bands and the quality one. With 26 and 13 more there
    // are 51, one above the 50 the list holds, and the last is b12.
    for (int i = 0; i < 26; i++) moltes += "    BAND1_FILE_NAME = \"a" + std::to_string(i) + ".TIF\"\n";
    for (int i = 0; i < 13; i++) moltes += "    BAND2_FILE_NAME = \"b" + std::to_string(i) + ".TIF\"\n";
    const std::string cami3 = Escriu("moltes_MTL.txt", MTLColleccio1(moltes));
    tvtest::ResetUser();
    INFO_ESCENA_LANDSAT escena3{};
    f = LlegeixFitxersBandaMTL(tvtest::W(dir + "/x.tif").c_str(), cami3.c_str(), &escena3);
    ASSERT_TRUE(f);
    EXPECT_EQ(escena3.nFitxers, 50u);
    ASSERT_FALSE(tvtest::User().boxes.empty());
    // Only the last box is examined, since the other absent files may have raised their own. The
    // name is expected with its extension in lower case, although the header has "b12.TIF".
    EXPECT_NE(tvtest::User().boxes.back().text.find("b12.tif"), std::string::npos) << tvtest::User().boxes.back().text;
    AlliberaFitxersBandaMTL(f, escena3.nFitxers);
}

// What a scene is taken to be when keys are missing or odd. Without a collection number or a
// processing level both default to 1; "L2SP" gives level 2. The satellite is the number at the end
// of its name, with or without an underscore, and "ETM" is accepted as well as "ETM+".
TEST_F(Landsat, IdentitatDeLEscena)
{
    struct {
        const char *atributs;
        uint8_t col_leccio, nivell;
        const char *nau;
        int32_t sensor;
    } casos[] = {
        {"GROUP = PRODUCT_METADATA\nSPACECRAFT_ID = \"Landsat7\"\nSENSOR_ID = \"ETM\"\nEND_GROUP = PRODUCT_METADATA\n", 1,
         1, "7", SENSOR_LANDSAT_ETM},
        {"GROUP = PRODUCT_CONTENTS\nCOLLECTION_NUMBER = 02\nPROCESSING_LEVEL = \"L2SP\"\nEND_GROUP = PRODUCT_CONTENTS\n"
         "GROUP = IMAGE_ATTRIBUTES\nSPACECRAFT_ID = \"LANDSAT_9\"\nSENSOR_ID = \"OLI_TIRS\"\nEND_GROUP = IMAGE_ATTRIBUTES\n",
         2, 2, "9", SENSOR_LANDSAT_OLI_TIRS},
        {"GROUP = PRODUCT_METADATA\nSPACECRAFT_ID = \"LANDSAT_5\"\nSENSOR_ID = \"TM\"\nEND_GROUP = PRODUCT_METADATA\n", 1, 1,
         "5", SENSOR_LANDSAT_TM},
        {"GROUP = PRODUCT_METADATA\nSPACECRAFT_ID = \"X\"\nSENSOR_ID = \"ABC\"\nEND_GROUP = PRODUCT_METADATA\n", 1, 1, "",
         0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.atributs);
        const std::string text = std::string("GROUP = LANDSAT_METADATA_FILE\n") + c.atributs + "END_GROUP = LANDSAT_METADATA_FILE\n";
        INFO_ESCENA_LANDSAT e{};
        // The result is 1 even for the last case, where neither the satellite nor the sensor is
        // recognised: callers must look at nau and sensor, which are then "" and 0.
        EXPECT_EQ(IdentificaEscenaMTL(text.c_str(), "LANDSAT_METADATA_FILE", &e), 1);
        EXPECT_EQ(e.col_leccio, c.col_leccio);
        EXPECT_EQ(e.nivell, c.nivell);
        EXPECT_STREQ(e.nau, c.nau);
        EXPECT_EQ(e.sensor, c.sensor);
    }
}

// The band's number comes from the header key that names the file, and its colour and range from
// the sensor and satellite together. The same key BAND4_FILE_NAME is green on the MSS of Landsat 2
// and near infrared on that of Landsat 5.
TEST_F(Landsat, DescripcioDeLesBandes)
{
    // The smallest header that can describe a band: the satellite, the sensor and one file key,
    // whose name is what varies.
    auto capcalera = [](const char *nau, const char *sensor, const char *clau, int col_leccio) {
        return std::string("GROUP = L1_METADATA_FILE\n  GROUP = PRODUCT_METADATA\n    SPACECRAFT_ID = \"LANDSAT_") + nau +
               "\"\n    SENSOR_ID = \"" + sensor + "\"\n    " + clau + " = \"f.TIF\"\n  END_GROUP = PRODUCT_METADATA\n" +
               (col_leccio == 2 ? "" : "") + "END_GROUP = L1_METADATA_FILE\n";
    };
    struct {
        const char *nau;
        int32_t sensor;
        const char *sensor_text, *clau, *designacio;
        int col_leccio;
        const char *nom, *descripcio;
        // In metres, with 0 meaning that the case does not check it. The thermal bands show why it
        // is there: 60 for B61 and 100 for B10.
        double resolucio;
    } casos[] = {
        {"5", SENSOR_LANDSAT_TM, "TM", "BAND3_FILE_NAME", "T1_B3", 1, "3-R", "Band 3 [red 0.630-0.690 \xE6m]", 0},
        {"2", SENSOR_LANDSAT_MSS, "MSS", "BAND4_FILE_NAME", "B4", 1, "4-G", "Band 4 [green 0.500-0.600 \xE6m]", 0},
        {"5", SENSOR_LANDSAT_MSS, "MSS", "BAND4_FILE_NAME", "B4", 1, "4-NIR2", "Band 4 [near infrared 0.800-1.100 \xE6m]", 0},
        {"7", SENSOR_LANDSAT_ETM, "ETM+", "FILE_NAME_BAND_6_VCID_2", "B6_VCID_2", 1, "9-TIR_HG",
         "Band 9 [thermal infrared 10.400-12.500 \xE6m]", 0},
        {"7", SENSOR_LANDSAT_ETM, "ETM+", "BAND61_FILE_NAME", "B61", 1, "6-TIR",
         "Band 6 [thermal infrared 10.400-12.500 \xE6m]", 60},
        {"8", SENSOR_LANDSAT_OLI_TIRS, "OLI_TIRS", "FILE_NAME_BAND_10", "B10", 1, "10-LWIR1",
         "Band 10 [1 large wavelength infrared 10.600-11.190 \xE6m] (TIRS)", 100},
        {"8", SENSOR_LANDSAT_OLI_TIRS, "OLI_TIRS", "FILE_NAME_BAND_6", "B6", 1, "6-SWIR1",
         "Band 6 [short wavelength infrared 1 1.560-1.660 \xE6m] (OLI)", 0},
        {"9", SENSOR_LANDSAT_OLI_TIRS, "OLI_TIRS", "FILE_NAME_BAND_1", "B1", 1, "1-CA",
         "Band 1 [coastal/aerosol 0.433-0.453 \xE6m] (OLI)", 0},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.designacio);
        CreaRegistre(1);
        DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
        RADIOMETRIA_BANDA r{};
        // The limits start as undefined, not as the 0 that r{} gives, which could be taken for a
        // real wavelength.
        r.MinimumWavelength = r.MaximumWavelength = NO_DEFINIT_MD;
        // The description writes into an existing radiometry block, so one is attached first. It
        // belongs to the record from here on, and the test does not free it.
        b->radiometria = static_cast<RADIOMETRIA_BANDA *>(malloc(sizeof r));
        *b->radiometria = r;
        const std::string text = capcalera(c.nau, c.sensor_text, c.clau, c.col_leccio);
        char curt[20] = "";
        // The short name is also copied to curt, which must be large enough for the longest one,
        // such as "10-LWIR1". The angle cases below pass null there instead.
        DescriuBandesLandsat(c.designacio, md, text.c_str(), 0, "B", c.sensor, c.nau, uint8_t(c.col_leccio),
                             "L1_METADATA_FILE", "PRODUCT_METADATA", 0, curt);
        EXPECT_STREQ(b->nom, c.nom);
        EXPECT_STREQ(curt, c.nom);
        // The escape \xE6 ends at the "m", which is not a hexadecimal digit, so the text holds
        // that one byte followed by the letter.
        EXPECT_STREQ(b->descripcio[0], c.descripcio);
        EXPECT_STREQ(b->unitats, "DN");
        EXPECT_STREQ(b->radiometria->unitatsWavelength, "\xE6m");
        if (c.resolucio) {
            EXPECT_EQ(b->resolucio, c.resolucio);
        }
    }
    // An angle file is described in collection 2 only.
    CreaRegistre(1);
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
    const std::string angle1 = capcalera("8", "OLI", "FILE_NAME_ANGLE_SENSOR_AZIMUTH_BAND_4", 1);
    DescriuBandesLandsat("T1_VAA", md, angle1.c_str(), 0, "B", SENSOR_LANDSAT_OLI, "8", 1, "L1_METADATA_FILE",
                         "PRODUCT_METADATA", 0, nullptr);
    // "1" is the name the band had from CreaRegistre, so it shows that nothing was written. The
    // next call uses the same header and changes only the collection number.
    EXPECT_STREQ(b->nom, "1");
    DescriuBandesLandsat("T1_VAA", md, angle1.c_str(), 0, "B", SENSOR_LANDSAT_OLI, "8", 2, "L1_METADATA_FILE",
                         "PRODUCT_METADATA", 0, nullptr);
    EXPECT_STREQ(b->nom, "4-VAA");
    EXPECT_STREQ(b->descripcio[0], "Band4-View azimuth angle (sensor)");
    EXPECT_STREQ(b->unitats, "\xB0*100");
    // A sensor outside the table leaves the band as it was.
    CreaRegistre(1);
    // The header names TM, but the sensor passed is 0, and it is the argument that decides.
    DescriuBandesLandsat("B3", md, capcalera("5", "TM", "BAND3_FILE_NAME", 1).c_str(), 0, "B", 0, "5", 1,
                         "L1_METADATA_FILE", "PRODUCT_METADATA", 0, nullptr);
    EXPECT_STREQ(DonaBandaMD(md, 0)->nom, "1");
}

// One complete reading of a header, as done for the first band of a scene and then for another.
// The last argument of LlegeixCapcaleraMTL is 1 for the first, which also writes the scene's
// comment lines, and 0 for the second.
TEST_F(Landsat, BandaDUnaCapcaleraMTL)
{
    const std::string mtl = Escriu("LC08_MTL.txt", MTLColleccio1());
    INFO_ESCENA_LANDSAT escena{};
    // Called for what it leaves in escena, which the header reader needs; the list itself is
    // released at once. No band file exists in this test, and the list is returned all the same.
    FITXER_BANDA_LANDSAT *f = LlegeixFitxersBandaMTL(tvtest::W(dir + "/x.tif").c_str(), mtl.c_str(), &escena);
    ASSERT_TRUE(f);
    AlliberaFitxersBandaMTL(f, escena.nFitxers);
    // An arbitrary number that must come out as the text "7" in the distribution format further
    // down.
    escena.TecnicaDescompressio = 7;
    CreaRegistre(2);
    char curt[20];
    // The walk above may have reported the absent files, and the box count below must hold only
    // those of the header reader.
    tvtest::ResetUser();
    // This file does not exist: its name, matched against the header, is what selects band 4.
    const std::string dades = tvtest::W(dir + "/LC08_L1TP_198031_20170801_20170811_01_T1_B4.tif");
    ASSERT_EQ(LlegeixCapcaleraMTL(dades.c_str(), mtl.c_str(), md, nullptr, 0, 1, "B", &escena, 0, curt, 1), 0);
    // Without a .meta file the capture times are missing: said once per band.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("There is no documentation about the image capture date"),
              std::string::npos);
    const DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
    ASSERT_TRUE(b->radiometria);
    EXPECT_STREQ(b->nom, "4-R");
    EXPECT_STREQ(curt, "4-R");
    const RADIOMETRIA_BANDA &r = *b->radiometria;
    // The header's radiance range over its quantised range, one level above zero as offset.
    const double guany = (622.6 - -51.4) / (65535 - 1);
    EXPECT_DOUBLE_EQ(r.DN2L_ScaleFactorCoefficient, guany);
    EXPECT_DOUBLE_EQ(r.DN2L_OffsetCoefficient, -51.4 - guany);
    // The limits are compared with a tolerance, since working them out from gain and offset can
    // lose the last digits.
    EXPECT_NEAR(r.MinL, -51.4, 1e-9);
    EXPECT_NEAR(r.MaxL, 622.6, 1e-9);
    EXPECT_EQ(r.BitsPerValue, 12);
    // 4095 is 2^12 - 1, from the sensor's 12 bits, although the header's quantised range reaches
    // 65535.
    EXPECT_EQ(r.ToneGradation, 4095);
    EXPECT_STREQ(r.unitatsL, "W/(m\xFD*sr*\xE6m)");
    EXPECT_EQ(b->IluminationElevationAngle, 58.25);
    EXPECT_EQ(b->IluminationAzimuthAngle, 140.5);
    ASSERT_EQ(b->DescEspacial.nContentDate, 1);
    // The day comes from DATE_ACQUIRED and the time from SCENE_CENTER_TIME, two separate keys
    // joined in one date.
    const DATA_HORA &d = b->DescEspacial.ContentDate[0].inici;
    EXPECT_EQ(d.any, 2017);
    EXPECT_EQ(d.mes, 8);
    EXPECT_EQ(d.dia, 1);
    EXPECT_EQ(d.hora, 10);
    EXPECT_EQ(d.minut, 43);
    EXPECT_EQ(d.segon, 21);
    EXPECT_EQ(d.centesimes, 100);
    EXPECT_EQ(d.tipus_hora, 2);
    // The positional accuracy of the scene: three RMS measures and the control points.
    ASSERT_EQ(b->QualitatHoritzontal.n, 1u);
    const INDICADOR_QUALITAT &ind = b->QualitatHoritzontal.Parametres[0].Indicadors[0];
    // The control points come first, then the RMS values. Only the first two of the four measures
    // are compared in full.
    ASSERT_EQ(ind.nMesures, 4u);
    EXPECT_EQ(ind.Mesures[0].etiqueta.IdMissatge, 6065);
    EXPECT_STREQ(ind.Mesures[0].valor, "420");
    EXPECT_EQ(ind.Mesures[1].TipusValor, 'F');
    EXPECT_STREQ(ind.Mesures[1].valor, "6.5");
    // The scene.
    const INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->MissionName, "Landsat-8");
    EXPECT_STREQ(p->PlatformSerialIdentifier, "8");
    EXPECT_STREQ(p->InstrumentShortName, "OLI_TIRS");
    EXPECT_STREQ(p->InstrumentFullName, "Combined Operational Land Imager and Thermal Infrared Sensor");
    EXPECT_STREQ(p->PlatformFullName, "Landsat");
    EXPECT_STREQ(p->PlatformShortName, "Landsat");
    // Path and row are kept as the header writes them, "31" and not "031"; it is the title that
    // pads them to three digits.
    EXPECT_STREQ(p->PathNumber, "198");
    EXPECT_STREQ(p->RowNumber, "31");
    // The scene-wide part read: bit 2 of the second section flag, and no other.
    EXPECT_EQ(md->MarquesSeccions[0], 0);
    EXPECT_EQ(md->MarquesSeccions[1], 2);
    EXPECT_EQ(md->MarquesSeccions[2], 0);
    // The section flags must survive a copy. The copy is a record of its own and is released apart
    // from md.
    METADADES_CAPA *copia = CopiaMetadades(md, 0);
    ASSERT_TRUE(copia);
    EXPECT_EQ(copia->MarquesSeccions[1], 2);
    AlliberaMetadades(copia);
    // The date is turned round to day-month-year, and the fraction of a second is dropped.
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Image Landsat-8 OLI_TIRS [01-08-2017 10:43:21 (UTC)] [orbit:198-031]");
    ASSERT_EQ(md->identificacio.nAlternateTitle, 1u);
    EXPECT_STREQ(md->identificacio.AlternateTitle[0].text, "LC08_L1TP_198031_20170801_20170811_01_T1");
    ASSERT_TRUE(md->VisioGeneral.Manteniment);
    EXPECT_EQ(md->VisioGeneral.Manteniment->ContentMaintenanceCode, 9);
    // The period is the satellite's revisit time: 16 days here, 18 for the Landsat 1 scene in a
    // later test.
    EXPECT_EQ(md->VisioGeneral.Manteniment->ContentMaintenancePeriode->dies, 16);
    EXPECT_EQ(md->VisioGeneral.CoverageContentType, 2);
    ASSERT_EQ(md->distribucio.nDistributors, 2u);
    // The first distributor offers the format and decompression technique of the source scene, the
    // second the IMG format.
    EXPECT_STREQ(md->distribucio.Distributors[0].organisme.OrganisationName, "NASA-USGS");
    EXPECT_STREQ(md->distribucio.Distributors[0].Format[0].name.text[0], "GeoTIFF");
    EXPECT_STREQ(md->distribucio.Distributors[0].Format[0].fileDecompressionTechnique, "7");
    EXPECT_STREQ(md->distribucio.Distributors[1].Format[0].name.text[0], "IMG");
    const std::string notes = Comentaris();
    // Each line is searched for on its own, so their order is free, but the CR LF is part of the
    // match: "CLOUD_COVER=3.55" must be a whole value and not the start of a longer one.
    for (const char *nota : {"COLLECTION_NUMER=1\r\n", "PROCESSING_LEVEL=1\r\n",
                             "Product Creation Time = 2017-08-11T12:00:01Z\r\n", "Processing Software = LPGS_2.7.0\r\n",
                             "COLLECTION_CATEGORY=T1\r\n", "NADIR_OFFNADIR=NADIR\r\n", "CLOUD_COVER=3.55\r\n",
                             "CLOUD_COVER_LAND=3.10\r\n", "SUN_ELEVATION=58.25\r\n"})
        EXPECT_NE(notes.find(nota), std::string::npos) << nota << "\nin\n" << notes;

    // A second band: no scene lines; band 10's keys win over band 1's for a B10 file.
    const std::string antes = Comentaris();
    // "B1" is also the beginning of "B10", so a loose comparison would describe this file with
    // band 1's keys and name it "1-CA".
    const std::string b10 = tvtest::W(dir + "/LC08_L1TP_198031_20170801_20170811_01_T1_B10.tif");
    ASSERT_EQ(LlegeixCapcaleraMTL(b10.c_str(), mtl.c_str(), md, nullptr, 1, 1, "B", &escena, 0, curt, 0), 0);
    // A scene has many bands and one comment: repeating its lines for each band would fill the
    // record with copies.
    EXPECT_EQ(Comentaris(), antes);
    EXPECT_STREQ(DonaBandaMD(md, 1)->nom, "10-LWIR1");
    EXPECT_EQ(DonaBandaMD(md, 1)->radiometria->ToneGradation, 4096);
    // Without quantised extremes no calibration is made.
    EXPECT_EQ(DonaBandaMD(md, 1)->radiometria->MinL, NO_DEFINIT_MD);
}

TEST_F(Landsat, CalibracioIncoherentIRangsPerDefecte)
{
    // RADIANCE_ADD_BAND_4 off by more than (LMAX - LMIN) x 0.0001: the box, and the computed values kept.
    std::string text = MTLColleccio1();
    // Both strings have 31 characters. The new value is 0.08972 away from the computed -51.41028,
    // and the tolerance is 674 x 0.0001 = 0.0674, so it is just outside.
    text.replace(text.find("RADIANCE_ADD_BAND_4 = -51.41028"), 31, "RADIANCE_ADD_BAND_4 = -51.50000");
    const std::string mtl = Escriu("inc_MTL.txt", text);
    INFO_ESCENA_LANDSAT escena{};
    // Filled by hand, without the file walk: the collection, the sensor and the satellite are
    // enough for this reading.
    escena.col_leccio = 1;
    escena.sensor = SENSOR_LANDSAT_OLI_TIRS;
    strcpy(escena.nau, "8");
    CreaRegistre(1);
    tvtest::ResetUser();
    ASSERT_EQ(LlegeixCapcaleraMTL(tvtest::W(dir + "/x_B4.tif").c_str(), mtl.c_str(), md, nullptr, 0, 0, "B", &escena, 0,
                                  nullptr, 1),
              0);
    // The inconsistency must be the first box; others may follow it.
    ASSERT_GE(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("and RADIANCE_ADD_BAND. You should review MTL values."), std::string::npos)
        << tvtest::User().boxes[0].text;
    EXPECT_NEAR(DonaBandaMD(md, 0)->radiometria->MinL, -51.4, 1e-9);

    // A Landsat 7 ETM+ band 1 in low gain with the built-in ranges.
    const std::string etm = "GROUP = L1_METADATA_FILE\n"
                            "  GROUP = PRODUCT_METADATA\n    SPACECRAFT_ID = \"LANDSAT_7\"\n    SENSOR_ID = \"ETM+\"\n"
                            "    BAND1_FILE_NAME = \"L7_B10.TIF\"\n    DATE_ACQUIRED = 2001-05-02\n"
                            "  END_GROUP = PRODUCT_METADATA\n"
                            "  GROUP = PRODUCT_PARAMETERS\n    BAND1_GAIN = \"L\"\n  END_GROUP = PRODUCT_PARAMETERS\n"
                            "END_GROUP = L1_METADATA_FILE\n";
    const std::string cami = Escriu("L7_MTL.txt", etm);
    INFO_ESCENA_LANDSAT e7{};
    e7.col_leccio = 1;
    e7.sensor = SENSOR_LANDSAT_ETM;
    strcpy(e7.nau, "7");
    CreaRegistre(1);
    // "B10" is band 1 on this sensor, as BAND1_FILE_NAME says, while on OLI_TIRS the same ending
    // is thermal band 10. The header decides, not the digits in the file name.
    ASSERT_EQ(LlegeixCapcaleraMTL(tvtest::W(dir + "/L7_B10.tif").c_str(), cami.c_str(), md, nullptr, 0, 1, "B", &e7, 0,
                                  nullptr, 1),
              0);
    const RADIOMETRIA_BANDA &r = *DonaBandaMD(md, 0)->radiometria;
    EXPECT_EQ(r.MinL, -6.2);
    EXPECT_EQ(r.MaxL, 293.7);
    EXPECT_EQ(r.CalibRadiom, 1);
    EXPECT_EQ(r.BitsPerValue, 8);
    EXPECT_STREQ(DonaBandaMD(md, 0)->nom, "1-B");
    // Without an acquisition time the title has the date alone.
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Image Landsat-7 ETM+ [02-05-2001] [orbit:000-000]");

    // A header without a top group is refused.
    tvtest::ResetUser();
    const std::string sense = Escriu("sense_MTL.txt", "GROUP = OTHER\nEND_GROUP = OTHER\n");
    // The data path is null because the header is refused before a band has to be chosen.
    EXPECT_EQ(LlegeixCapcaleraMTL(nullptr, sense.c_str(), md, nullptr, 0, 0, "B", &e7, 0, nullptr, 1), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("Wrong file format found in"), std::string::npos);
}

// The older NLAPS reports are plain text with several labelled values per line and uneven spacing.
// The reader finds each value after its label, and no list of files or scene information is needed
// beforehand.
TEST_F(Landsat, CapcaleraNLAPS)
{
    const std::string tm = "NLAPS Version: 5.2.1\n"
                           "Satellite: Landsat-4   Sensor:             TM\n"
                           "Path/Strip no.: 198  Row no:      031.0\n"
                           "Sun Elevation: 45.5 deg Azimuth:        132.25\n"
                           "Scene center date: 1988 7 21  time:  10:21:33.5\n"
                           "Completion date: 1999 3 4 Completion time: 11:12:13\n"
                           "  3 | 99 0.8 -2.0 x\n";
    const std::string cami = Escriu("tm.H1", tm);
    CreaRegistre(1);
    char curt[20];
    // The mode after the band index is 0 here: the limits come from the built-in ranges, and the
    // band table's line "3 | 99 0.8 -2.0" is not used.
    ASSERT_EQ(LlegeixCapcaleraNLAPS(tvtest::W(dir + "/scene_B3.tif").c_str(), cami.c_str(), md, 0, 0, "B", 0, curt), 0);
    const DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
    ASSERT_TRUE(b->radiometria);
    const RADIOMETRIA_BANDA &r = *b->radiometria;
    EXPECT_STREQ(b->nom, "3-R");
    EXPECT_STREQ(b->descripcio[0], "Band 3 [red 0.630-0.690 \xE6m]");
    EXPECT_EQ(r.MinL, -1.17);
    EXPECT_EQ(r.MaxL, 204.3);
    EXPECT_EQ(r.ToneGradation, 255);
    // Exact equality matters here: the fraction is about 0.80575, while (204.3 + 1.17) / 255 would
    // be about 0.80576 and would fail.
    EXPECT_DOUBLE_EQ(r.DN2L_ScaleFactorCoefficient, 255 * 102.735 / 32513);
    // The offset is the lower limit itself, since level 0 stands for MinL here. In the MTL case
    // above level 1 did, and the offset lay one step below.
    EXPECT_EQ(r.DN2L_OffsetCoefficient, -1.17);
    EXPECT_EQ(b->IluminationElevationAngle, 45.5);
    EXPECT_EQ(b->IluminationAzimuthAngle, 132.25);
    const INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    EXPECT_STREQ(p->MissionName, "Landsat-4");
    EXPECT_STREQ(p->InstrumentShortName, "TM");
    EXPECT_STREQ(p->InstrumentFullName, "Thematic Mapper");
    EXPECT_EQ(md->MarquesSeccions[1], 2);
    EXPECT_EQ(md->MarquesSeccions[0] | md->MarquesSeccions[2], 0);
    EXPECT_STREQ(p->PathNumber, "198");
    // "031.0" loses its decimals but keeps the leading zero.
    EXPECT_STREQ(p->RowNumber, "031");
    // The month and day are single numbers in the header and are padded here. The double spaces
    // are part of the title this reader writes, unlike the MTL one.
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Image Landsat-4 TM  [21-07-1988 10:21:33 (UTC)]  [orbit:198-031]");
    ASSERT_EQ(b->DescEspacial.nContentDate, 1);
    EXPECT_EQ(b->DescEspacial.ContentDate[0].inici.any, 1988);
    EXPECT_EQ(b->DescEspacial.ContentDate[0].inici.minut, 21);
    EXPECT_NE(Comentaris().find("Processing Software = 5.2.1\r\n"), std::string::npos) << Comentaris();

    // Mode 1 on an MSS header: the first band-table line of band 2 gives the gain and offset.
    const std::string mss = "Satellite: Landsat-5   Sensor:             MSS\n"
                            "  2 | 10 0.8 -2.0 a\n"
                            "  2 | 10 0.5 -9.0 b\n";
    const std::string cami2 = Escriu("mss.H1", mss);
    CreaRegistre(1);
    ASSERT_EQ(LlegeixCapcaleraNLAPS(tvtest::W(dir + "/scene_B2.tif").c_str(), cami2.c_str(), md, 0, 1, "B", 0, curt), 0);
    const RADIOMETRIA_BANDA &m = *DonaBandaMD(md, 0)->radiometria;
    EXPECT_EQ(m.ToneGradation, 127);
    EXPECT_EQ(m.MinL, -2.0);
    // 127 x 0.8 - 2.0 = 99.6. The second line of the table would give 127 x 0.5 - 9.0 = 54.5, so
    // the value tells which line was used.
    EXPECT_DOUBLE_EQ(m.MaxL, 127 * 0.8 - 2.0);
    EXPECT_STREQ(DonaBandaMD(md, 0)->nom, "2-R");
}

} // namespace

namespace {

// A collection 2 header: its groups, the DOI as the record's code, the capture times of a ".meta" file.
TEST_F(Landsat, Colleccio2IFitxerMeta)
{
    // Collection 2 renames the top group and most of the others, and moves the satellite, path and
    // date to IMAGE_ATTRIBUTES. There is no MIN_MAX_RADIANCE group here, so the radiance limits
    // have to be worked out from the gain and offset.
    const std::string mtl = "GROUP = LANDSAT_METADATA_FILE\n"
                            "  GROUP = PRODUCT_CONTENTS\n"
                            "    LANDSAT_PRODUCT_ID = \"LC09_L1TP_198031_20220101_20220101_02_T1\"\n"
                            "    COLLECTION_NUMBER = 02\n"
                            "    PROCESSING_LEVEL = \"L1TP\"\n"
                            "    OUTPUT_FORMAT = \"TIFF\"\n"
                            "    FILE_NAME_BAND_2 = \"LC09_L1TP_198031_20220101_20220101_02_T1_B2.TIF\"\n"
                            "    FILE_NAME_ANGLE_SENSOR_AZIMUTH_BAND_4 = \"LC09_02_T1_VAA.TIF\"\n"
                            "  END_GROUP = PRODUCT_CONTENTS\n"
                            "  GROUP = IMAGE_ATTRIBUTES\n"
                            "    SPACECRAFT_ID = \"LANDSAT_9\"\n"
                            "    SENSOR_ID = \"OLI_TIRS\"\n"
                            "    WRS_PATH = 198\n"
                            "    WRS_ROW = 31\n"
                            "    DATE_ACQUIRED = 2022-01-01\n"
                            "    SCENE_CENTER_TIME = \"10:43:21.1Z\"\n"
                            "  END_GROUP = IMAGE_ATTRIBUTES\n"
                            "  GROUP = LEVEL1_PROCESSING_RECORD\n"
                            "    DIGITAL_OBJECT_IDENTIFIER = \"https://doi.org/10.5066/P975CC9B\"\n"
                            "    GEOMETRIC_RMSE_MODEL = 7.25\n"
                            "  END_GROUP = LEVEL1_PROCESSING_RECORD\n"
                            "  GROUP = LEVEL1_MIN_MAX_PIXEL_VALUE\n"
                            "    QUANTIZE_CAL_MAX_BAND_2 = 65535\n"
                            "    QUANTIZE_CAL_MIN_BAND_2 = 1\n"
                            "  END_GROUP = LEVEL1_MIN_MAX_PIXEL_VALUE\n"
                            "  GROUP = LEVEL1_RADIOMETRIC_RESCALING\n"
                            "    RADIANCE_MULT_BAND_2 = 0.01\n"
                            "    RADIANCE_ADD_BAND_2 = -60.5\n"
                            "  END_GROUP = LEVEL1_RADIOMETRIC_RESCALING\n"
                            "END_GROUP = LANDSAT_METADATA_FILE\n";
    const std::string cami = Escriu("LC09_MTL.txt", mtl);
    // The times are written as year, day of the year and time of day, so 2022:001 is the first of
    // January.
    const std::string meta = Escriu("scene.meta", "start_time = \"2022:001:10:42:59.123\"\nstop_time = \"2022:001:10:43:44.5\"\n");
    INFO_ESCENA_LANDSAT escena{};
    FITXER_BANDA_LANDSAT *f = LlegeixFitxersBandaMTL(tvtest::W(dir + "/x.tif").c_str(), cami.c_str(), &escena);
    ASSERT_TRUE(f);
    EXPECT_EQ(escena.col_leccio, 2);
    EXPECT_STREQ(escena.IdProducte, "LC09_L1TP_198031_20220101_20220101_02_T1");
    ASSERT_EQ(escena.nFitxers, 2u);
    // An angle file has tipus 2 and no band number of its own, shown as 255, although its key ends
    // in BAND_4.
    EXPECT_EQ(f[1].tipus, 2);
    EXPECT_EQ(f[1].banda, 255);
    AlliberaFitxersBandaMTL(f, escena.nFitxers);
    CreaRegistre(2);
    tvtest::ResetUser();
    const std::string b2 = tvtest::W(dir + "/LC09_L1TP_198031_20220101_20220101_02_T1_B2.tif");
    ASSERT_EQ(LlegeixCapcaleraMTL(b2.c_str(), cami.c_str(), md, meta.c_str(), 0, 0, "B", &escena, 0, nullptr, 0), 0);
    // With the capture times available, the box seen in the collection 1 test does not appear.
    EXPECT_TRUE(tvtest::User().boxes.empty());
    const DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
    EXPECT_STREQ(b->nom, "2-B");
    const RADIOMETRIA_BANDA &r = *b->radiometria;
    EXPECT_EQ(r.BitsPerValue, 14);
    // 2^14 = 16384 levels: Landsat 9 gives 14 bits where the Landsat 8 scene gave 12, with the
    // same sensor name.
    EXPECT_EQ(r.ToneGradation, 16384);
    // From the quantised ends 1 and 65535 the limits are 0.01 - 60.5 = -60.49 and 655.35 - 60.5 =
    // 594.85.
    EXPECT_DOUBLE_EQ(r.MinL, 0.01 * 1 - 60.5);
    EXPECT_DOUBLE_EQ(r.MaxL, 0.01 * 65535 - 60.5);
    // The capture times of the .meta file on band 0's first period.
    const PERIODE &p = b->DescEspacial.ContentDate[0];
    EXPECT_EQ(p.inici.hora, 10);
    EXPECT_EQ(p.inici.minut, 42);
    EXPECT_EQ(p.inici.segon, 59);
    EXPECT_EQ(p.fi.minut, 43);
    EXPECT_EQ(p.fi.segon, 44);
    // The identifier is split: the resolver's address goes to the code space, and only the DOI
    // itself is the code.
    EXPECT_STREQ(md->identificacio.code, "10.5066/P975CC9B");
    EXPECT_STREQ(md->identificacio.codeSpace, "https://doi.org");
    EXPECT_STREQ(md->distribucio.Distributors[0].Format[0].name.text[0], "TIFF");
    ASSERT_EQ(b->QualitatHoritzontal.n, 1u);
    // Without a control point count in this header, the RMS value becomes the first measure; in
    // the collection 1 test it was the second.
    EXPECT_STREQ(b->QualitatHoritzontal.Parametres[0].Indicadors[0].Mesures[0].valor, "7.25");
    EXPECT_NE(Comentaris().find("COLLECTION_NUMER=2\r\n"), std::string::npos) << Comentaris();

    // The angle file of the same header.
    const std::string vaa = tvtest::W(dir + "/LC09_02_T1_VAA.tif");
    // The same header and scene serve for an angle file, on the record's second band. The name
    // takes the band number 4 from the header key and VAA from the file name.
    ASSERT_EQ(LlegeixCapcaleraMTL(vaa.c_str(), cami.c_str(), md, meta.c_str(), 1, 0, "B", &escena, 0, nullptr, 0), 0);
    EXPECT_STREQ(DonaBandaMD(md, 1)->nom, "4-VAA");
}

// The maintenance period of an old MSS scene, and the title of a scene whose sensor is not known.
TEST_F(Landsat, EscenesMSSISensorDesconegut)
{
    // An early header: the date is under ACQUISITION_DATE, there is no scene time, and the bands
    // of this MSS begin at 4.
    const std::string mss = "GROUP = L1_METADATA_FILE\n  GROUP = PRODUCT_METADATA\n    SPACECRAFT_ID = \"LANDSAT_1\"\n"
                            "    SENSOR_ID = \"MSS\"\n    BAND4_FILE_NAME = \"LM01_B4.TIF\"\n    WRS_PATH = 5\n"
                            "    WRS_ROW = 7\n    ACQUISITION_DATE = 1975-02-03\n  END_GROUP = PRODUCT_METADATA\n"
                            "END_GROUP = L1_METADATA_FILE\n";
    const std::string cami = Escriu("LM01_MTL.txt", mss);
    INFO_ESCENA_LANDSAT escena{};
    FITXER_BANDA_LANDSAT *f = LlegeixFitxersBandaMTL(tvtest::W(dir + "/x.tif").c_str(), cami.c_str(), &escena);
    ASSERT_TRUE(f);
    AlliberaFitxersBandaMTL(f, escena.nFitxers);
    CreaRegistre(1);
    ASSERT_EQ(LlegeixCapcaleraMTL(tvtest::W(dir + "/LM01_B4.tif").c_str(), cami.c_str(), md, nullptr, 0, 1, "B", &escena,
                                  0, nullptr, 1),
              0);
    EXPECT_STREQ(DonaBandaMD(md, 0)->nom, "4-G");
    EXPECT_EQ(md->VisioGeneral.Manteniment->ContentMaintenancePeriode->dies, 18);
    // Path 5 and row 7 are padded to three digits, and with no time in the header only the date is
    // written.
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Image Landsat-1 MSS [03-02-1975] [orbit:005-007]");

    // Only the sensor in escena changes; the header still says MSS. A new record is needed because
    // the first already has its title and band name.
    escena.sensor = 0;
    CreaRegistre(1);
    ASSERT_EQ(LlegeixCapcaleraMTL(tvtest::W(dir + "/LM01_B4.tif").c_str(), cami.c_str(), md, nullptr, 0, 1, "B", &escena,
                                  0, nullptr, 1),
              0);
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Image Landsat-1 STB#T_Desconegut [03-02-1975] [orbit:005-007]");
    // With no sensor to look up, the band keeps the name it was created with, yet the reading
    // succeeds and the title is still written.
    EXPECT_STREQ(DonaBandaMD(md, 0)->nom, "1");
}

} // namespace
