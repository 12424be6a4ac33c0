// SPOT DIMAP documents beside a TIFF: a hand-written DIMAP 1.1 document of the published layout enriches the
// image's record, and what GDAL's DIMAP driver reads from the same document (size, bands, reference
// system, mission, instrument, dates, gains and biases) is what the record holds. Refused profiles,
// dimensions and tables end the reading with their boxes; missing and repeated elements are reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "testenv.h"
#include "metadata/bandesmd.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_llinatge.h"
#include "metadata/qualitat_organisme.h"
#include "refsys/ids_sr.h"
#include "rel/BDGneric.h"
#include "tiff/conversio_tiff.h"
#include "tiff/descripcio_tiff.h"
#include "tiff/dimap.h"
#include "tiff_prova.h"
#include "../general/obre_taules.h"

namespace {

// Base document of all the tests below, which make their variants by replacing pieces of its text;
// changing an element here can leave a replacement without its target. Some values are there for
// special cases: band 2 has a gain of 0, band 4 another unit, and the name says 052-269 where
// GRID_REFERENCE says 052270.
const char kDocumentDIMAP[] = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<Dimap_Document name="scene.dim">
 <Metadata_Id>
  <METADATA_FORMAT version="1.1">DIMAP</METADATA_FORMAT>
  <METADATA_PROFILE>SPOTSCENE_1A</METADATA_PROFILE>
 </Metadata_Id>
 <Dataset_Id>
  <DATASET_NAME>SCENE 5 052-269 03/04/14 10:44:36 2 I</DATASET_NAME>
  <COPYRIGHT>Copyright CNES 2003</COPYRIGHT>
 </Dataset_Id>
 <Dataset_Frame>
  <Scene_Center><FRAME_LON>2.5</FRAME_LON><FRAME_LAT>41.3875</FRAME_LAT></Scene_Center>
  <SCENE_ORIENTATION>11.5</SCENE_ORIENTATION>
 </Dataset_Frame>
 <Coordinate_Reference_System>
  <GEO_TABLES version="5.2">EPSG</GEO_TABLES>
  <Horizontal_CS><HORIZONTAL_CS_CODE>EPSG:32631</HORIZONTAL_CS_CODE></Horizontal_CS>
 </Coordinate_Reference_System>
 <Production>
  <DATASET_PRODUCER_NAME>SPOT Image</DATASET_PRODUCER_NAME>
  <DATASET_PRODUCER_URL href="http://www.spotimage.fr"/>
  <DATASET_PRODUCTION_DATE>2003-06-13T09:20:30.450000</DATASET_PRODUCTION_DATE>
  <PRODUCT_TYPE>SCENE</PRODUCT_TYPE>
  <PRODUCT_INFO>X</PRODUCT_INFO>
  <JOB_ID>7</JOB_ID>
  <Production_Facility><SOFTWARE_NAME>ABC</SOFTWARE_NAME><SOFTWARE_VERSION>1.0</SOFTWARE_VERSION><PROCESSING_CENTER>TLS</PROCESSING_CENTER></Production_Facility>
 </Production>
 <Raster_Dimensions><NCOLS>60</NCOLS><NROWS>40</NROWS><NBANDS>4</NBANDS></Raster_Dimensions>
 <Data_Access><DATA_FILE_FORMAT version="6.0">TIFF</DATA_FILE_FORMAT><Data_File><DATA_FILE_PATH href="scene.tif"/></Data_File></Data_Access>
 <Image_Display>
  <Band_Display_Order><RED_CHANNEL>3</RED_CHANNEL><GREEN_CHANNEL>2</GREEN_CHANNEL><BLUE_CHANNEL>1</BLUE_CHANNEL></Band_Display_Order>
  <Special_Value><SPECIAL_VALUE_INDEX>0</SPECIAL_VALUE_INDEX><SPECIAL_VALUE_TEXT>NODATA</SPECIAL_VALUE_TEXT></Special_Value>
  <Special_Value><SPECIAL_VALUE_INDEX>255</SPECIAL_VALUE_INDEX><SPECIAL_VALUE_TEXT>SATURATED</SPECIAL_VALUE_TEXT></Special_Value>
 </Image_Display>
 <Data_Processing><PROCESSING_LEVEL>1A</PROCESSING_LEVEL><GEOMETRIC_PROCESSING>RAW</GEOMETRIC_PROCESSING></Data_Processing>
 <Dataset_Sources><Source_Information><Scene_Source>
  <GRID_REFERENCE>052270</GRID_REFERENCE><IMAGING_DATE>2003-04-14</IMAGING_DATE><IMAGING_TIME>10:44:36</IMAGING_TIME>
  <MISSION>SPOT</MISSION><MISSION_INDEX>5</MISSION_INDEX><INSTRUMENT>HRG</INSTRUMENT><INSTRUMENT_INDEX>1</INSTRUMENT_INDEX>
  <INCIDENCE_ANGLE>-12.4</INCIDENCE_ANGLE><VIEWING_ANGLE unit="deg">-11</VIEWING_ANGLE><SUN_AZIMUTH unit="deg">150.1</SUN_AZIMUTH><SUN_ELEVATION unit="deg">52.3</SUN_ELEVATION>
 </Scene_Source></Source_Information></Dataset_Sources>
 <Image_Interpretation>
  <Spectral_Band_Info><BAND_INDEX>1</BAND_INDEX><BAND_DESCRIPTION>XS1</BAND_DESCRIPTION><PHYSICAL_BIAS>1.5</PHYSICAL_BIAS><PHYSICAL_GAIN>2.0</PHYSICAL_GAIN><PHYSICAL_UNIT>equivalent radiance (W.m-2.Sr-1.um-1)</PHYSICAL_UNIT></Spectral_Band_Info>
  <Spectral_Band_Info><BAND_INDEX>2</BAND_INDEX><BAND_DESCRIPTION>XS2</BAND_DESCRIPTION><PHYSICAL_BIAS>0.25</PHYSICAL_BIAS><PHYSICAL_GAIN>0</PHYSICAL_GAIN><PHYSICAL_UNIT>equivalent radiance (W.m-2.Sr-1.um-1)</PHYSICAL_UNIT></Spectral_Band_Info>
  <Spectral_Band_Info><BAND_INDEX>3</BAND_INDEX><BAND_DESCRIPTION>XS3</BAND_DESCRIPTION><PHYSICAL_BIAS>0</PHYSICAL_BIAS><PHYSICAL_GAIN>1.25</PHYSICAL_GAIN><PHYSICAL_UNIT>equivalent radiance (W.m-2.Sr-1.um-1)</PHYSICAL_UNIT></Spectral_Band_Info>
  <Spectral_Band_Info><BAND_INDEX>4</BAND_INDEX><BAND_DESCRIPTION>SWIR</BAND_DESCRIPTION><PHYSICAL_BIAS>-1</PHYSICAL_BIAS><PHYSICAL_GAIN>4</PHYSICAL_GAIN><PHYSICAL_UNIT>mW</PHYSICAL_UNIT></Spectral_Band_Info>
 </Image_Interpretation>
 <Data_Strip><Ephemeris><SATELLITE_ALTITUDE>822000</SATELLITE_ALTITUDE><NADIR_LAT>41.2</NADIR_LAT><NADIR_LON>2.3</NADIR_LON></Ephemeris></Data_Strip>
</Dimap_Document>
)";

// Replaces only the first occurrence. A text that is not found is reported as a failure, since the
// test would otherwise go on with the unchanged document and check nothing.
std::string Substitueix(std::string text, const std::string &de, const std::string &a)
{
    const size_t p = text.find(de);
    EXPECT_NE(p, std::string::npos) << de;
    if (p != std::string::npos) text.replace(p, de.size(), a);
    return text;
}

// gdalinfo's metadata: "KEY=VALUE" lines of the dataset ("" prefix) and of each band ("b1:" ...).
struct InfoGdal {
    // These come from the "Size is" and "Band" lines; bandes ends as the number of the last band
    // listed, and stays 0 when GDAL could not open the document.
    int columnes = 0, files = 0, bandes = 0;
    std::map<std::string, std::string> claus;
};

// Reads the output line by line and remembers the band it is in. The line "PHYSICAL_GAIN=2.0"
// below "Band 1" is stored as "b1:PHYSICAL_GAIN", while a line before the first band keeps its
// plain key.
InfoGdal LlegeixGdalinfo(const std::string &cami)
{
    InfoGdal info;
    const std::string sortida = tvtest::CommandOutput("gdalinfo " + tvtest::QuoteForCommand(cami) + " 2>&1");
    std::string prefix;
    size_t p = 0;
    while (p < sortida.size()) {
        size_t f = sortida.find('\n', p);
        // The last line may lack its line feed; taking the end of the text instead lets the loop
        // finish.
        if (f == std::string::npos) f = sortida.size();
        std::string linia = sortida.substr(p, f - p);
        p = f + 1;
        int b = 0;
        if (sscanf(linia.c_str(), "Size is %d, %d", &info.columnes, &info.files) == 2) continue;
        if (sscanf(linia.c_str(), "Band %d ", &b) == 1) {
            info.bandes = b;
            // The prefix holds for every line until the next band starts.
            prefix = "b" + std::to_string(b) + ":";
            continue;
        }
        const size_t igual = linia.find('='), inici = linia.find_first_not_of(' ');
        // Lines without an equals sign and lines indented by more than 4 blanks are not taken as
        // metadata. The first equals sign ends the key, so a value may contain others.
        if (igual == std::string::npos || inici == std::string::npos || inici > 4) continue;
        info.claus[prefix + linia.substr(inici, igual - inici)] = linia.substr(igual + 1);
    }
    return info;
}

// Fixture of the DIMAP tests: a 4-band image in a folder of its own and one record, md, which each
// reading completes. The record belongs to the fixture and is released in TearDown, also when an
// ASSERT ends the test early.
class DIMAP : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        tvtest_tiff::SilenciaLibtiff();
        dir = tvtest::NewFolder("dimap");
        tif = dir + "/scene.tif";
        // The size and band count are those of Raster_Dimensions in the document, 60 by 40 by 4. A
        // document that differs from the image is refused.
        tvtest_tiff::EscriuImatgeBase(tif, {60, 40, 4, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
    }
    void TearDown() override { AlliberaMetadades(md); }
    // The TIFF's own record, its band descriptors set as a converted scene has them, or blank.
    void CreaRegistre(bool descriptors)
    {
        // Tests call this several times, so the previous record goes first. Pointers and
        // references taken from it are no longer valid after the call.
        AlliberaMetadades(md);
        md = nullptr;
        ASSERT_EQ(CreaDescripcioRasterDesDeTIFF(tvtest::W(tif).c_str(), &md), 0);
        for (uint32_t i = 0; i < 4; i++) {
            char *d = DonaBandaMD(md, i)->descripcio[0];
            // This choice decides how the bands come out. Filled descriptors are replaced by those
            // of the instrument's table and the bands are renamed, such as "1-G"; blank ones
            // receive the document's BAND_DESCRIPTION.
            if (descriptors) snprintf(d, MIDA_DESCRIPCIO_BANDA, "Banda %u", i + 1);
            else d[0] = 0;
        }
    }
    // Looks a band up by name and not by position, because reading the document can reorder the
    // bands. The loop ends when DonaBandaMD gives null for an index past the last band. An unknown
    // name is a failure and returns null.
    DESCRIPCIO_BANDA *Banda(const char *nom)
    {
        for (uint32_t i = 0; DonaBandaMD(md, i); i++)
            if (DonaBandaMD(md, i)->nom && strcmp(DonaBandaMD(md, i)->nom, nom) == 0) return DonaBandaMD(md, i);
        ADD_FAILURE() << "no band " << nom;
        return nullptr;
    }
    // The technical comments as a string, empty when the record has none, so that they can be
    // searched without a check for null.
    std::string Comentaris() const
    {
        const char *t = md->VisioGeneral.AspectesTecnics.comentari.text[0];
        return t ? t : "";
    }
    std::string dir, tif;
    METADADES_CAPA *md = nullptr;
    tvtest::ResWorkFolder res;
};

// GDAL reads the same document first, and its values are the expected ones wherever it gives them.
// Fixed texts serve for what the library makes itself, such as titles, descriptors and notes.
TEST_F(DIMAP, EscenaComLaLlegeixGDAL)
{
    tvtest::WriteFile(dir + "/scene.dim", kDocumentDIMAP);
    const InfoGdal gdal = LlegeixGdalinfo(dir + "/scene.dim");
    ASSERT_EQ(gdal.bandes, 4) << "gdalinfo did not read the DIMAP document";
    CreaRegistre(true);
    // The document is found beside the image by its name.
    EXPECT_EQ(CercaMetadadesDIMAP(md, tvtest::W(tif).c_str(), nullptr), 0);
    // The base document is complete and agrees with the image, so any box is an error; its text is
    // shown.
    for (const auto &caixa : tvtest::User().boxes) ADD_FAILURE() << caixa.text;

    // Size and bands as GDAL reads them.
    const DESCRIPCIO_BANDA *b0 = DonaBandaMD(md, 0);
    EXPECT_EQ(b0->columnes, gdal.columnes);
    EXPECT_EQ(b0->files, gdal.files);
    EXPECT_EQ(DonaNombreBandesCapa(md), uint32_t(gdal.bandes));
    // Reference system: the catalogue's name of the EPSG code GDAL gives.
    const std::string epsg = tvtest::CommandOutput("gdalsrsinfo -o epsg " + tvtest::QuoteForCommand(dir + "/scene.dim") + " 2>/dev/null");
    const size_t p = epsg.find("EPSG:");
    ASSERT_NE(p, std::string::npos) << "gdalsrsinfo gave no EPSG code";
    char id[80];
    snprintf(id, sizeof id, "EPSG:%d", atoi(epsg.c_str() + p + 5));
    // Rewrites the buffer in place with the catalogue's identifier, which is compared here and
    // again inside the scene centre and the instrument position.
    ConverteixAIdGeodes(id, sizeof id, nullptr, 0);
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, id);
    // The centre is given in degrees, minutes and seconds: 41.3875 is 41 degrees and 0.3875 * 60 =
    // 23.25 minutes, so 23 minutes and 15 seconds. \xB0 is the degree sign in the single-byte
    // character set of these texts.
    EXPECT_EQ(std::string(md->DescEspacial.CentreEscenaNominal),
              std::string("long:    2\xB0 30'  0'' lat:  41\xB0 23' 15'' (") + id + ")");

    // Platform and instrument.
    const INFO_PLATAFORMA_INSTRUMENT *pi = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    ASSERT_TRUE(pi);
    EXPECT_EQ(pi->PlatformShortName, gdal.claus.at("MISSION"));
    EXPECT_EQ(pi->PlatformSerialIdentifier, gdal.claus.at("MISSION_INDEX"));
    EXPECT_EQ(pi->InstrumentShortName, gdal.claus.at("INSTRUMENT"));
    EXPECT_STREQ(pi->MissionName, "SPOT-5");
    EXPECT_STREQ(pi->InstrumentFullName, "Haute R\xE9solution G\xE9om\xE9trique");
    // The grid reference "052270" is split into path 052 and row 270. The dataset name says 269,
    // so this also shows that the source's value wins.
    EXPECT_STREQ(pi->PathNumber, gdal.claus.at("GRID_REFERENCE").substr(0, 3).c_str());
    EXPECT_STREQ(pi->RowNumber, gdal.claus.at("GRID_REFERENCE").substr(3, 3).c_str());
    // The first angle is SCENE_ORIENTATION and the third is the incidence angle, with its sign.
    EXPECT_EQ(pi->InstrumentAttitude_deg[0], 11.5);
    EXPECT_EQ(pi->InstrumentAttitude_deg[2], atof(gdal.claus.at("INCIDENCE_ANGLE").c_str()));
    // The position comes from the ephemeris, longitude first: nadir 2.3 and 41.2, and an altitude
    // of 822000. It is not the scene centre, which is at 2.5 and 41.3875.
    EXPECT_EQ(pi->InstrumentPosition[0], 2.3);
    EXPECT_EQ(pi->InstrumentPosition[1], 41.2);
    EXPECT_EQ(pi->InstrumentPosition[2], 822000);
    EXPECT_STREQ(pi->SRHInstrumentPosition.HorizontalSystemIdentifier, id);

    // The imaging date GDAL reads is every band's content date (once, though the name gives it too).
    int any, mes, dia, hora, minut, segon;
    ASSERT_EQ(sscanf(gdal.claus.at("IMAGING_DATE").c_str(), "%d-%d-%d", &any, &mes, &dia), 3);
    ASSERT_EQ(sscanf(gdal.claus.at("IMAGING_TIME").c_str(), "%d:%d:%d", &hora, &minut, &segon), 3);
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const DESCRIPCIO_BANDA *b = DonaBandaMD(md, i);
        ASSERT_EQ(b->DescEspacial.nContentDate, 1);
        const DATA_HORA &d = b->DescEspacial.ContentDate[0].inici;
        EXPECT_EQ(d.any, any);
        EXPECT_EQ(d.mes, mes);
        EXPECT_EQ(d.dia, dia);
        EXPECT_EQ(d.hora, hora);
        EXPECT_EQ(d.minut, minut);
        EXPECT_EQ(d.segon, segon);
        // The special value called NODATA has index 0, and that becomes the NODATA of every band.
        EXPECT_EQ(b->HiHaNoData, 1);
        EXPECT_EQ(b->NoData, 0);
        EXPECT_STREQ(b->unitats, "DN");
    }
    // The orbit in the title is the one of GRID_REFERENCE, 052-270, and not the 052-269 of the
    // dataset name.
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Image SPOT-5 HRG  [14-04-2003 10:44:36 (UTC)]  [orbit:052-270]");
    // This bit is still clear when a reading ends early, as the test of the refused documents
    // checks.
    EXPECT_TRUE(md->identificacio.topicCategory.bits & (1u << 9));

    // Each band by its kind, its calibration against GDAL's gain and bias.
    struct {
        const char *nom, *descriptor;
        // Number of the band in GDAL's list, which gives the prefix of its keys.
        unsigned gdal;
        // The medium infrared band is 20 while the others are 10: it is the nominal resolution of
        // the instrument's band, not the cell of the file.
        double resolucio;
    } bandes[] = {{"1-G", "Band 1 [green 0.500-0.590 \xB5m]", 1, 10},
                  {"2-R", "Band 2 [red 0.610-0.680 \xB5m]", 2, 10},
                  {"3-IRp", "Band 3 [near infrared 0.780-0.890 \xB5m]", 3, 10},
                  {"4-IRm", "Band 4 [medium infrared 1.580-1.750 \xB5m]", 4, 20}};
    for (const auto &c : bandes) {
        SCOPED_TRACE(c.nom);
        const DESCRIPCIO_BANDA *b = Banda(c.nom);
        ASSERT_TRUE(b && b->radiometria);
        EXPECT_STREQ(b->descripcio[0], c.descriptor);
        EXPECT_EQ(b->resolucio, c.resolucio);
        EXPECT_EQ(b->resolucioY, c.resolucio);
        // Key prefix of the band in the parsed gdalinfo output, for example "b2:".
        const std::string k = "b" + std::to_string(c.gdal) + ":";
        const double guany = atof(gdal.claus.at(k + "PHYSICAL_GAIN").c_str()),
                     biaix = atof(gdal.claus.at(k + "PHYSICAL_BIAS").c_str());
        const RADIOMETRIA_BANDA &r = *b->radiometria;
        EXPECT_EQ(r.DN2L_OffsetCoefficient, biaix);
        EXPECT_EQ(r.CalibRadiom, 3);
        EXPECT_EQ(r.BitsPerValue, 8);
        // An 8-bit band has 256 levels, and NODATA takes one of them.
        EXPECT_EQ(r.ToneGradation, 255);
        // The factor is the inverse of the gain, so a gain of 0 has none. The factor and the
        // minimum that depends on it must be marked as not defined, and a note keeps the fact.
        if (guany == 0) {
            EXPECT_EQ(r.DN2L_ScaleFactorCoefficient, NO_DEFINIT_MD);
            EXPECT_EQ(r.MinL, NO_DEFINIT_MD);
        } else {
            // A radiance is bias + DN/gain. For band 3, with gain 1.25 and bias 0, the factor is
            // 0.8 and the range runs from 0.8 to 255 * 0.8 = 204.
            EXPECT_DOUBLE_EQ(r.DN2L_ScaleFactorCoefficient, 1 / guany);
            // NODATA 0: the lowest value is 1.
            EXPECT_DOUBLE_EQ(r.MinL, biaix + 1 / guany);
            EXPECT_DOUBLE_EQ(r.MaxL, biaix + 255 / guany);
        }
        // The long text of the document for radiance is rewritten in symbols; another unit, such
        // as the "mW" of band 4, passes as it stands.
        if (gdal.claus.at(k + "PHYSICAL_UNIT") == "mW")
            EXPECT_STREQ(r.unitatsL, "mW");
        else
            EXPECT_STREQ(r.unitatsL, "W/(m\xB2*sr*\xB5m)");
    }
    // The same range worked out by hand for band 1, with bias 1.5 and gain 2: 1.5 + 1/2 = 2 and
    // 1.5 + 255/2 = 129.
    EXPECT_DOUBLE_EQ(Banda("1-G")->radiometria->MinL, 2.0);
    EXPECT_DOUBLE_EQ(Banda("1-G")->radiometria->MaxL, 129.0);

    // Lineage: the production, extended by the processing levels, then this reading.
    ASSERT_GE(md->llinatge.nProcessos, 1u);
    // The production is the first process. The size is asserted above because the reference would
    // otherwise point outside the list.
    const PROCES_LLINATGE &prod = md->llinatge.Processos[0];
    EXPECT_STREQ(prod.history, "Software: Name=ABC. Version=1.0. PROCESSING_LEVEL= 1A. GEOMETRIC_PROCESSING= RAW.");
    EXPECT_STREQ(prod.purpose, "Production: PRODUCT_INFO=X. JOB_ID=7. PRODUCT_TYPE=SCENE.");
    EXPECT_EQ(prod.date.inici.any, 2003);
    EXPECT_EQ(prod.date.inici.mes, 6);
    // The .450000 seconds of the production date are cut to hundredths.
    EXPECT_EQ(prod.date.inici.centesimes, 45);
    ASSERT_EQ(prod.nOrganismes, 1u);
    EXPECT_EQ(std::string(prod.Organismes[0].OrganisationName), gdal.claus.at("DATASET_PRODUCER_NAME"));
    EXPECT_STREQ(prod.Organismes[0].PositionName, "PROCESSING_CENTER=TLS");
    EXPECT_EQ(prod.Organismes[0].role, 6);
    ASSERT_EQ(prod.Organismes[0].nRecursos, 1u);
    EXPECT_STREQ(prod.Organismes[0].Recursos[0].linkage, "http://www.spotimage.fr");
    EXPECT_EQ(prod.Organismes[0].Recursos[0].function, 2);

    // Facts without a field of their own.
    const std::string notes = Comentaris();
    // The note on GRID_REFERENCE052270 appears because the dataset name gives another row.
    // SATURATED has a note because it has no field, unlike NODATA. The last line records the gain
    // of 0 of band 2.
    for (const char *nota : {"Copyright CNES 2003\r\n", "Band Display Order: R: 3, G: 2, B: 1\r\n",
                             "Special_Value: SATURATED=255\r\n", "DATASET_NAME: GRID_REFERENCE052270\r\n",
                             "Source_Information:Scene_Source:VIEWING_ANGLE: -11 deg\r\n",
                             "Source_Information:Scene_Source:SUN_ELEVATION: 52.3 deg\r\n",
                             "Band 2-R: DN2L_ScaleFactorCoefficient=0\r\n"})
        EXPECT_NE(notes.find(nota), std::string::npos) << nota << "\nin\n" << notes;
}

// Changes two things together, blank descriptors and an instrument without a band table. The
// document is called "Metadata.dim" here, so it also tests that the search accepts this name and
// not only the image's own.
TEST_F(DIMAP, DescriptorsBuitsIInstrumentSenseTaula)
{
    // Blank descriptors take the document's text and keep their names; an HRS scene has no band table.
    tvtest::WriteFile(dir + "/Metadata.dim", Substitueix(kDocumentDIMAP, "<INSTRUMENT>HRG", "<INSTRUMENT>HRS"));
    CreaRegistre(false);
    EXPECT_EQ(CercaMetadadesDIMAP(md, tvtest::W(tif).c_str(), nullptr), 0);
    for (const auto &caixa : tvtest::User().boxes) ADD_FAILURE() << caixa.text;
    const char *textos[4] = {"XS1", "XS2", "XS3", "SWIR"};
    for (unsigned i = 0; i < 4; i++) {
        // The bands are found by "1" to "4", the names they had before the reading.
        const DESCRIPCIO_BANDA *b = Banda(std::to_string(i + 1).c_str());
        ASSERT_TRUE(b && b->radiometria);
        EXPECT_STREQ(b->descripcio[0], textos[i]);
        // Wavelengths come from the table of the instrument and not from the document, so without
        // a table they stay undefined.
        EXPECT_EQ(b->radiometria->MinimumWavelength, NO_DEFINIT_MD);
    }
    EXPECT_STREQ(md->VisioGeneral.AspectesTecnics.PlataformaInstrument->InstrumentShortName, "HRS");
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Image SPOT-5 HRS  [14-04-2003 10:44:36 (UTC)]  [orbit:052-270]");
}

// Every case changes one piece of a valid document, so the first box can only come from that
// change. Some changes end the reading with result 1; others are reported and the reading goes on
// to its end with result 0.
TEST_F(DIMAP, LecturesQueAcabenIElementsQueFalten)
{
    struct Cas {
        // The piece of the base document to replace and its replacement; an empty replacement
        // removes the element.
        const char *nom, *de, *a;
        int resultat;
        const char *caixa;  // the first box's text, in part
        bool acabada;       // the reading ended before the title
    } casos[] = {
        {"perfil", "SPOTSCENE_1A", "SPOTSCENE_2A", 1, "Perfil de metadades \"SPOTSCENE_2A\" no suportat", true},
        {"versio", "version=\"1.1\"", "version=\"2.0\"", 1, "Versi\xF3 del format de metadades \"2.0\" no suportat", true},
        {"columnes", "<NCOLS>60", "<NCOLS>61", 1, "Raster_Dimensions:NCOLS documentades (61) diferents a les reals (60).",
         true},
        {"bandes", "<NBANDS>4", "<NBANDS>x", 0, "Raster_Dimensions:NBANDS documentades (x) format incorrecte.", false},
        {"taules", ">EPSG</GEO_TABLES>", ">IGNF</GEO_TABLES>", 1, "GEO_TABLES \"IGNF\" no suportades", true},
        {"instal", "<Production_Facility><SOFTWARE_NAME>ABC</SOFTWARE_NAME><SOFTWARE_VERSION>1.0</SOFTWARE_VERSION>"
                   "<PROCESSING_CENTER>TLS</PROCESSING_CENTER></Production_Facility>", "", 0,
         "The element named \"Production:Production_Facility\" must exist.", false},
        {"orientacio", "<SCENE_ORIENTATION>11.5</SCENE_ORIENTATION>",
         "<SCENE_ORIENTATION>1</SCENE_ORIENTATION><SCENE_ORIENTATION>2</SCENE_ORIENTATION>", 0,
         "\"Dataset_Frame:SCENE_ORIENTATION\" ha d'existir i no pot estar repetit.", false},
        {"copyright", "</Dataset_Id>", "<COPYRIGHT>B</COPYRIGHT></Dataset_Id>", 0,
         "The element named \"Dataset_Id:COPYRIGHT\" cannot be repeated. Only the first ocurrence", false},
        {"especials", "<Special_Value><SPECIAL_VALUE_INDEX>255</SPECIAL_VALUE_INDEX><SPECIAL_VALUE_TEXT>SATURATED"
                      "</SPECIAL_VALUE_TEXT></Special_Value>", "", 0,
         "The element named \"Image_Display:Special_Value\" has to exist and to appear 2 times.", false},
        {"index", "<BAND_INDEX>3</BAND_INDEX>", "<BAND_INDEX>9</BAND_INDEX>", 0,
         "\"Image_Interpretation:Spectral_Band_Info:BAND_INDEX\" no es correspon a cap de les bandes", false},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string document = dir + "/" + c.nom + ".dim";
        tvtest::WriteFile(document, Substitueix(kDocumentDIMAP, c.de, c.a));
        // A new record for each case, since even a refused document may already have filled in
        // part of the last one.
        CreaRegistre(true);
        tvtest::ResetUser();
        EXPECT_EQ(OmpleMDDesDeXMLSpot(tvtest::W(document).c_str(), md), c.resultat);
        // Must stop the test when there is no box, because the next line reads the first one.
        ASSERT_FALSE(tvtest::User().boxes.empty());
        EXPECT_NE(tvtest::User().boxes[0].text.find(c.caixa), std::string::npos) << tvtest::User().boxes[0].text;
        // The title starts with "Image SPOT" only after a complete reading, so its absence shows
        // that the reading stopped before it.
        EXPECT_EQ(strstr(md->identificacio.DatasetTitle[0], "Image SPOT") == nullptr, c.acabada)
            << md->identificacio.DatasetTitle[0];
    }
    // A dimension that differs is also a technical comment; nothing after it was read.
    CreaRegistre(true);
    // One row more than the 40 of the image is enough for a refusal.
    tvtest::WriteFile(dir + "/files.dim", Substitueix(kDocumentDIMAP, "<NROWS>40", "<NROWS>41"));
    EXPECT_EQ(OmpleMDDesDeXMLSpot(tvtest::W(dir + "/files.dim").c_str(), md), 1);
    // Found at position 0: the comment is the first text of the record, with nothing from earlier
    // sections before it.
    EXPECT_EQ(Comentaris().find("Raster_Dimensions:NROWS documentades (41) diferents a les reals (40).\r\n"), 0u);
    // Both are set by later sections, so they prove that the reading stopped at the dimensions.
    EXPECT_EQ(md->VisioGeneral.AspectesTecnics.PlataformaInstrument, nullptr);
    EXPECT_EQ(md->identificacio.topicCategory.bits & (1u << 9), 0u);
    // No document and an unreadable one change nothing.
    CreaRegistre(true);
    tvtest::ResetUser();
    // The folder holds several documents by now, but none has this image's name or the general
    // metadata name. Finding none is normal and gives 0.
    EXPECT_EQ(CercaMetadadesDIMAP(md, tvtest::W(dir + "/sense.tif").c_str(), nullptr), 0);
    // In contrast to the search, a document asked for by its path must exist: the result is 1. A
    // null record gives 1 as well.
    EXPECT_EQ(OmpleMDDesDeXMLSpot(tvtest::W(dir + "/falta.dim").c_str(), md), 1);
    EXPECT_EQ(OmpleMDDesDeXMLSpot(tvtest::W(dir + "/files.dim").c_str(), nullptr), 1);
    EXPECT_EQ(md->VisioGeneral.AspectesTecnics.PlataformaInstrument, nullptr);
}

} // namespace

namespace {

// Variants of the document, each with what it must change in the record.
TEST_F(DIMAP, VariantsDelDocument)
{
    // Writes the variant, makes a new record and reads into it. Every call releases the record
    // before, so a reference such as s below holds only until the next call. All the variants here
    // must be read to the end, whatever boxes they raise.
    auto llegeix = [&](const std::string &document) {
        tvtest::WriteFile(dir + "/variant.dim", document);
        CreaRegistre(true);
        tvtest::ResetUser();
        EXPECT_EQ(OmpleMDDesDeXMLSpot(tvtest::W(dir + "/variant.dim").c_str(), md), 0);
    };
    // A SEGMENT name of 1985 (the tenths of a second after the seconds).
    llegeix(Substitueix(kDocumentDIMAP, "SCENE 5 052-269 03/04/14 10:44:36 2 I", "SEGMENT  4 xxxxxx85/02/03 04:05:06.7"));
    // IMAGING_DATE still says 2003, so a first date of 1985 shows that the date in the name is
    // stored first. The year 85 becomes 1985, and the tenths .7 become 70 hundredths.
    const DATA_HORA &s = DonaBandaMD(md, 0)->DescEspacial.ContentDate[0].inici;
    EXPECT_EQ(s.any, 1985);
    EXPECT_EQ(s.mes, 2);
    EXPECT_EQ(s.dia, 3);
    EXPECT_EQ(s.centesimes, 70);
    // The mission number is also taken from the name, 4, although MISSION_INDEX still says 5.
    EXPECT_STREQ(md->VisioGeneral.AspectesTecnics.PlataformaInstrument->MissionName, "SPOT-4");

    // Without NODATA the range runs from the bias; with NODATA 255 it stops one level below.
    const std::string sense_nodata = Substitueix(kDocumentDIMAP, "<SPECIAL_VALUE_TEXT>NODATA</SPECIAL_VALUE_TEXT>",
                                                 "<SPECIAL_VALUE_TEXT>BLACK</SPECIAL_VALUE_TEXT>");
    // Level 0 is now a real value, so the range starts at the bias: 1.5 + 0/2 = 1.5. All 256
    // levels count, and BLACK becomes a note like any other special value.
    llegeix(sense_nodata);
    EXPECT_DOUBLE_EQ(Banda("1-G")->radiometria->MinL, 1.5);
    EXPECT_DOUBLE_EQ(Banda("1-G")->radiometria->MaxL, 129.0);
    EXPECT_EQ(Banda("1-G")->radiometria->ToneGradation, 256);
    EXPECT_NE(Comentaris().find("Special_Value: BLACK=0\r\n"), std::string::npos) << Comentaris();
    llegeix(Substitueix(sense_nodata, "<SPECIAL_VALUE_TEXT>SATURATED</SPECIAL_VALUE_TEXT>",
                        "<SPECIAL_VALUE_TEXT>NODATA</SPECIAL_VALUE_TEXT>"));
    // With NODATA at 255 the highest real level is 254, which gives 1.5 + 254/2 = 128.5, and the
    // minimum is still the bias.
    EXPECT_DOUBLE_EQ(Banda("1-G")->radiometria->MinL, 1.5);
    EXPECT_DOUBLE_EQ(Banda("1-G")->radiometria->MaxL, 128.5);

    // A western scene centre.
    llegeix(Substitueix(Substitueix(kDocumentDIMAP, "<FRAME_LON>2.5", "<FRAME_LON>-3.5"), "<FRAME_LAT>41.3875",
                        "<FRAME_LAT>40.25"));
    // The minus sign goes on the degrees alone, so -3.5 is written as -3 degrees and 30 minutes.
    // The 39 characters compared end just before the identifier in brackets.
    EXPECT_EQ(std::string(md->DescEspacial.CentreEscenaNominal).substr(0, 39), "long:   -3\xB0 30'  0'' lat:  40\xB0 15'  0''");

    // No production: the processing levels are a process of their own.
    const size_t a = std::string(kDocumentDIMAP).find(" <Production>"), b = std::string(kDocumentDIMAP).find(" <Raster_Dimensions>");
    // Joins the text before the production section with the text from the raster dimensions on,
    // which leaves a document that is still well formed.
    llegeix(std::string(kDocumentDIMAP).substr(0, a) + std::string(kDocumentDIMAP).substr(b));
    ASSERT_GE(md->llinatge.nProcessos, 1u);
    EXPECT_STREQ(md->llinatge.Processos[0].history, "PROCESSING_LEVEL= 1A. GEOMETRIC_PROCESSING= RAW.");
    // No producer remains to be named, so the process carries only the processing levels.
    EXPECT_EQ(md->llinatge.Processos[0].nOrganismes, 0u);

    // A second source with another mission is a note and changes nothing; four sources are one too many.
    const std::string font = "<Source_Information><Scene_Source><IMAGING_DATE>2003-04-14</IMAGING_DATE>"
                             "<IMAGING_TIME>10:44:36</IMAGING_TIME><MISSION>OTHER</MISSION><MISSION_INDEX>5</MISSION_INDEX>"
                             "<INSTRUMENT>HRG</INSTRUMENT><INCIDENCE_ANGLE>1</INCIDENCE_ANGLE><SUN_AZIMUTH>1</SUN_AZIMUTH>"
                             "<SUN_ELEVATION>2</SUN_ELEVATION></Scene_Source></Source_Information>";
    // The added source comes after the original one, so it is number 2 in the notes.
    llegeix(Substitueix(kDocumentDIMAP, "</Dataset_Sources>", font + "</Dataset_Sources>"));
    EXPECT_NE(Comentaris().find("Dataset_Sources:Source_Information  (2): Scene_Source:MISSION: OTHER\r\n"),
              std::string::npos)
        << Comentaris();
    // With more than one source the notes carry the number of each, also for the first; with a
    // single source the same note has none.
    EXPECT_NE(Comentaris().find("Source_Information (1): Scene_Source:SUN_ELEVATION: 52.3 deg\r\n"), std::string::npos);
    EXPECT_STREQ(md->VisioGeneral.AspectesTecnics.PlataformaInstrument->PlatformShortName, "SPOT");
    // Three added to the original make four. The fourth is left out with one box, and the result
    // is still 0.
    llegeix(Substitueix(kDocumentDIMAP, "</Dataset_Sources>", font + font + font + "</Dataset_Sources>"));
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("only can appear 3 times. Only the first 3 ocurrences"), std::string::npos)
        << tvtest::User().boxes[0].text;
}

} // namespace

namespace {

// The chain a user runs: a 4-band GeoTIFF of 10 m cells with a SPOT 5 HRG "METADATA.DIM" beside it, its
// layer description made from the TIFF alone, then completed by the document found in its folder. GDAL's
// DIMAP driver, reading the same document and image, says which band is which.
TEST_F(DIMAP, GeoTIFFAmbMetadataDimComElLlegeixUnUsuari)
{
    // A folder of its own, so that METADATA.DIM is the only document there. The 60 by 40 image
    // covers 600 by 400, which gives cells of 10.
    const std::string carpeta = tvtest::NewFolder("dimap_cadena"), imatge = carpeta + "/imatge.tif";
    const std::string sortida = tvtest::CommandOutput("gdal_translate -q -a_srs EPSG:32631 -a_ullr 400000 4600400 400600 "
                                                      "4600000 " + tvtest::QuoteForCommand(tif) + " " +
                                                      tvtest::QuoteForCommand(imatge) + " 2>&1");
    ASSERT_GT(tvtest::ReadFile(imatge).size(), 8u) << "gdal_translate failed: " << sortida;
    // The document must name this image, because GDAL's driver opens the file in href.
    tvtest::WriteFile(carpeta + "/METADATA.DIM", Substitueix(kDocumentDIMAP, "href=\"scene.tif\"", "href=\"imatge.tif\""));
    const InfoGdal gdal = LlegeixGdalinfo(carpeta + "/METADATA.DIM");
    ASSERT_EQ(gdal.bandes, 4) << "gdalinfo did not read the DIMAP document";

    ASSERT_EQ(CreaDescripcioRasterDesDeTIFF(tvtest::W(imatge).c_str(), &md), 0);
    // Taken before the document is read: the fourth band has the 10 of the file's cell. Afterwards
    // it must have the 20 of the instrument's table.
    EXPECT_EQ(DonaBandaMD(md, 3)->resolucio, 10);
    EXPECT_EQ(CercaMetadadesDIMAP(md, tvtest::W(imatge).c_str(), nullptr), 0);
    for (const auto &caixa : tvtest::User().boxes) ADD_FAILURE() << caixa.text;
    // Each kind of the HRG table: its name, descriptor, wavelengths and nominal resolution.
    const struct {
        const char *text, *nom, *descriptor;
        double minim, maxim, resolucio;
    } tipus[] = {{"XS1", "1-G", "Band 1 [green 0.500-0.590 \xB5m]", 0.50, 0.59, 10},
                 {"XS2", "2-R", "Band 2 [red 0.610-0.680 \xB5m]", 0.61, 0.68, 10},
                 {"XS3", "3-IRp", "Band 3 [near infrared 0.780-0.890 \xB5m]", 0.78, 0.89, 10},
                 {"SWIR", "4-IRm", "Band 4 [medium infrared 1.580-1.750 \xB5m]", 1.58, 1.75, 20}};
    for (unsigned k = 1; k <= 4; k++) {
        SCOPED_TRACE(k);
        // The row of the table is chosen by GDAL's description of band k, so the test does not
        // assume an order of the bands.
        const std::string text = gdal.claus.at("b" + std::to_string(k) + ":BAND_DESCRIPTION");
        const auto *t = &tipus[0];
        while (t < tipus + 4 && text != t->text) t++;
        // t points past the table when no text matched; using it further would read outside the
        // array.
        ASSERT_LT(t, tipus + 4) << text;
        const DESCRIPCIO_BANDA *b = Banda(t->nom);
        ASSERT_TRUE(b && b->radiometria);
        EXPECT_STREQ(b->descripcio[0], t->descriptor);
        EXPECT_EQ(b->radiometria->MinimumWavelength, t->minim);
        EXPECT_EQ(b->radiometria->MaximumWavelength, t->maxim);
        EXPECT_STREQ(b->radiometria->unitatsWavelength, "\xB5m");
        EXPECT_EQ(b->resolucio, t->resolucio);
        EXPECT_EQ(b->resolucioY, t->resolucio);
    }
}

// Texts of the document that the record must not take as they stand.
TEST_F(DIMAP, DatesImpossiblesTitolsIAnglesComSPOTElsEscriu)
{
    // Like the reading helper of the variants test, but stricter: here any box is a failure, so
    // odd texts have to be handled in silence.
    auto llegeix = [&](const std::string &document) {
        tvtest::WriteFile(dir + "/textos.dim", document);
        CreaRegistre(true);
        tvtest::ResetUser();
        EXPECT_EQ(OmpleMDDesDeXMLSpot(tvtest::W(dir + "/textos.dim").c_str(), md), 0);
        for (const auto &caixa : tvtest::User().boxes) ADD_FAILURE() << caixa.text;
    };
    // A name and an imaging date that no calendar has store no date; the title has none either.
    llegeix(Substitueix(Substitueix(kDocumentDIMAP, "SCENE 5 052-269 03/04/14 10:44:36 2 I",
                                    "SCENE 9 999-999 99/99/99 99:99:99 9 9"),
                        "<IMAGING_DATE>2003-04-14", "<IMAGING_DATE>2003-13-45"));
    // The name has month 99 and the imaging date month 13, so neither source gives a date,
    // although the imaging time is still valid.
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(DonaBandaMD(md, i)->DescEspacial.nContentDate, 0) << i;
    EXPECT_EQ(md->DescEspacial.nContentDate, 0);
    // (The source's mission index and grid reference stand for the name's.)
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Image SPOT-5 HRG  [orbit:052-270]");
    // Seconds of one digit are written with two.
    llegeix(Substitueix(Substitueix(kDocumentDIMAP, "10:44:36 2 I", "10:55:01 2 I"), "<IMAGING_TIME>10:44:36",
                        "<IMAGING_TIME>10:55:01"));
    // The time was changed both in the name and in IMAGING_TIME, so the two still agree.
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Image SPOT-5 HRG  [14-04-2003 10:55:01 (UTC)]  [orbit:052-270]");
    // Without the sections that name the instrument, the title holds the record's text for it, not its key.
    const std::string d = kDocumentDIMAP;
    // Limits of the two sections to cut. The text from s0 to s1 holds all the sources, with the
    // instrument, the imaging date and the incidence angle.
    const size_t p0 = d.find(" <Production>"), p1 = d.find(" <Raster_Dimensions>"), s0 = d.find(" <Dataset_Sources>"),
                 s1 = d.find(" <Image_Interpretation>");
    tvtest::ResetUser();
    tvtest::WriteFile(dir + "/seccions.dim", d.substr(0, p0) + d.substr(p1, s0 - p1) + d.substr(s1));
    // The helper above is not used here, as it would count any box about the missing sections as a
    // failure.
    CreaRegistre(true);
    EXPECT_EQ(OmpleMDDesDeXMLSpot(tvtest::W(dir + "/seccions.dim").c_str(), md), 0);
    const std::string titol = md->identificacio.DatasetTitle[0];
    // "STB#" starts the key of a message in the tables; finding it would mean that the key was
    // copied without looking up its text.
    EXPECT_EQ(titol.find("STB#"), std::string::npos) << titol;
    EXPECT_EQ(titol.find("Image SPOT-5 "), 0u) << titol;
    // The side of the track before the incidence angle, as SPOT writes it: left negative, right positive.
    for (const auto &angle : {std::pair<const char *, double>{"L12.345", -12.345}, {"R3.5", 3.5}, {"-7.25", -7.25}}) {
        SCOPED_TRACE(angle.first);
        llegeix(Substitueix(kDocumentDIMAP, "<INCIDENCE_ANGLE>-12.4", std::string("<INCIDENCE_ANGLE>") + angle.first));
        // L12.345 becomes -12.345 and R3.5 becomes 3.5; an angle with no letter keeps its own
        // sign.
        EXPECT_EQ(md->VisioGeneral.AspectesTecnics.PlataformaInstrument->InstrumentAttitude_deg[2], angle.second);
        // The number alone no longer shows the text as written, so an angle with a letter is also
        // kept as a note. A plain number needs none.
        const bool amb_costat = angle.first[0] == 'L' || angle.first[0] == 'R';
        EXPECT_EQ(Comentaris().find(std::string("Scene_Source:INCIDENCE_ANGLE: ") + angle.first + "\r\n") != std::string::npos,
                  amb_costat)
            << Comentaris();
    }
}

// A METADATA.DIM that is cut short or is not XML: one box naming it, a failed result, and the layer as it
// was (its bands not put in SPOT order).
TEST_F(DIMAP, DocumentTallatONoXML)
{
    const std::string carpeta = tvtest::NewFolder("dimap_tallat"), imatge = carpeta + "/imatge.tif";
    // The image matches the complete document in size and bands, so the only reason to refuse the
    // document is its damaged text.
    tvtest_tiff::EscriuImatgeBase(imatge, {60, 40, 4, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
    // The first text begins as proper XML and breaks off with its elements open; the second is not
    // XML at all.
    for (const std::string &contingut : {std::string(kDocumentDIMAP).substr(0, 900), std::string("SCENE 5 052-269\n")}) {
        SCOPED_TRACE(contingut.size());
        tvtest::WriteFile(carpeta + "/METADATA.DIM", contingut);
        // The record of the previous turn goes first, so the checks on names and platform see only
        // what this reading does.
        AlliberaMetadades(md);
        md = nullptr;
        ASSERT_EQ(CreaDescripcioRasterDesDeTIFF(tvtest::W(imatge).c_str(), &md), 0);
        tvtest::ResetUser();
        // A document that is found but cannot be read gives 1, whereas a folder without any
        // document gives 0.
        EXPECT_EQ(CercaMetadadesDIMAP(md, tvtest::W(imatge).c_str(), nullptr), 1);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_NE(tvtest::User().boxes[0].text.find("cannot be read"), std::string::npos) << tvtest::User().boxes[0].text;
        EXPECT_NE(tvtest::User().boxes[0].text.find("METADATA.DIM"), std::string::npos) << tvtest::User().boxes[0].text;
        // The names are still "1" to "4"; a complete reading would have changed them to "1-G" and
        // the like.
        for (uint32_t i = 0; i < 4; i++) EXPECT_STREQ(DonaBandaMD(md, i)->nom, std::to_string(i + 1).c_str());
        EXPECT_EQ(md->VisioGeneral.AspectesTecnics.PlataformaInstrument, nullptr);
    }
}

} // namespace
