// GeoTIFF georeference and reference system, and the layer description of a TIFF without a REL, read
// through the metadata reader as the rest of the library asks for it: envelopes equal to gdalinfo's
// corner coordinates, reference systems to the EPSG code listgeo reads, bands, types and NODATA to what
// GDAL wrote; a world file beside a plain TIFF; the keys' defaults and units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <tiffio.h>

#include "testenv.h"
#include "jpeg/libtif.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "refsys/ids_sr.h"
#include "rel/BDGneric.h"
#include "rel/nomrel.h"
#include "rel/tipusdada.h"
#include "tiff/descripcio_tiff.h"
#include "tiff/georef_tiff.h"
#include "tiff_prova.h"
#include "../general/obre_taules.h"

namespace {

// Fixture of the tests on TIFFs without a DIMAP document. Each test works in its own folder below
// dir, so the world files and RELs that one test writes are not found beside the images of
// another.
class DescripcioTIFF : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The message tables are opened before any reading, since several tests look for message
        // texts. ResetUser then empties tvtest::User().boxes, where the boxes raised by the
        // library are collected for the tests to count.
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        tvtest_tiff::SilenciaLibtiff();
        dir = tvtest::NewFolder("descripcio_tiff");
    }
    std::string dir;
    tvtest::ResWorkFolder res;
};

// Makes the GeoTIFF of a case from the base image. The options go into the command as they stand,
// so one string can hold several; only the two paths are quoted. The returned text is what
// gdal_translate printed, not a status: callers decide success by the size of the file written.
std::string GdalTranslate(const std::string &opcions, const std::string &origen, const std::string &desti)
{
    std::string ordre = "gdal_translate -q -of GTiff " + opcions + " " + tvtest::QuoteForCommand(origen) + " " +
                        tvtest::QuoteForCommand(desti) + " 2>&1";
    return tvtest::CommandOutput(ordre);
}

// The four corner numbers of gdalinfo's "Upper Left" and "Lower Right" lines: min X, max Y, max X, min Y.
bool CantonsGdalinfo(const std::string &cami, double v[4])
{
    // The labels are searched with their exact spacing, but a blank in the sscanf format accepts
    // any run of blanks, so the padding gdalinfo puts before the numbers does not matter.
    std::string info = tvtest::CommandOutput("gdalinfo " + tvtest::QuoteForCommand(cami) + " 2>&1");
    size_t ul = info.find("Upper Left  ("), lr = info.find("Lower Right (");
    // Without corner lines, as when gdalinfo cannot open the file, v is left untouched and the
    // caller must stop.
    if (ul == std::string::npos || lr == std::string::npos) return false;
    return sscanf(info.c_str() + ul, "Upper Left  ( %lf, %lf)", &v[0], &v[1]) == 2 &&
           sscanf(info.c_str() + lr, "Lower Right ( %lf, %lf)", &v[2], &v[3]) == 2;
}

// The EPSG code of the file's system as gdalsrsinfo gives it, when listgeo lists the key; 0 otherwise.
int CodiEPSGPeers(const std::string &cami, const char *clau)
{
    // Two tools share the work: listgeo proves that the key is really stored in the file, and
    // gdalsrsinfo then gives the number. A system known to GDAL but not written under this key
    // therefore counts as 0.
    std::string s = tvtest::CommandOutput("listgeo " + tvtest::QuoteForCommand(cami) + " 2>&1");
    if (s.find(std::string(clau) + " (Short,1)") == std::string::npos) return 0;
    // Here the error output is dropped instead of merged, so that only the real answer is searched
    // for "EPSG:".
    std::string e = tvtest::CommandOutput("gdalsrsinfo -o epsg " + tvtest::QuoteForCommand(cami) + " 2>/dev/null");
    size_t p = e.find("EPSG:");
    // The 5 skips the letters of "EPSG:", and atoi stops at the first character that is not a
    // digit.
    return p == std::string::npos ? 0 : atoi(e.c_str() + p + 5);
}

// Each case is one gdal_translate of the same base. The expected values come from gdalinfo,
// listgeo and gdalsrsinfo run on the result, so the library is compared with other readers and not
// with the options of the table.
TEST_F(DescripcioTIFF, GeoTIFFComGdalinfoIListgeo)
{
    std::string base = dir + "/base.tif";
    tvtest_tiff::EscriuImatgeBase(base, {40, 30, 3, 16, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
    struct Cas {
        const char *nom, *opcions, *clau;
        int bandes;
        // Expected code of the band's data type: 55 for the unsigned 16-bit samples of the base,
        // 45 after -ot Float32 and 25 after -ot Int16.
        int8_t codi;
        const char *nodata; // GDAL's no-data text, or null
    } casos[] = {
        {"utm", "-a_srs EPSG:25831 -a_ullr 100 900 180 840", "ProjectedCSTypeGeoKey", 3, 55, nullptr},
        {"utm_punt", "-a_srs EPSG:25831 -a_ullr 99 901 179 841 -mo AREA_OR_POINT=Point", "ProjectedCSTypeGeoKey", 3, 55,
         nullptr},
        {"latlong", "-a_srs EPSG:4326 -a_ullr 1.5 42.5 3.5 41 -b 1 -a_nodata 7", "GeographicTypeGeoKey", 1, 55, "7"},
        {"real", "-ot Float32 -a_srs EPSG:25831 -a_ullr 400000 4600000 400400 4599700 -co TILED=YES -co COMPRESS=DEFLATE",
         "ProjectedCSTypeGeoKey", 3, 45, nullptr},
        {"big_s16", "-ot Int16 -a_srs EPSG:23031 -a_ullr 0 300 40 0 -co BIGTIFF=YES -b 2", "ProjectedCSTypeGeoKey", 1, 25,
         nullptr},
    };
    // The extents fit the 40 by 30 base: "utm" has cells of (180-100)/40 = 2, "latlong" of 2/40 =
    // 0.05 degrees, and "big_s16" has cells that are not square, 1 wide and 10 high. In "utm_punt"
    // the corner (99, 901) lies half a cell from the centre (100, 900) of the first pixel.
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        std::string cami = dir + "/" + c.nom + ".tif";
        std::string sortida = GdalTranslate(c.opcions, base, cami);
        // A classic TIFF header alone takes 8 bytes, so a longer file means that something was
        // written after it. The printed text of gdal_translate explains a failure.
        ASSERT_GT(tvtest::ReadFile(cami).size(), 8u) << "gdal_translate failed: " << sortida;
        double cantons[4];
        ASSERT_TRUE(CantonsGdalinfo(cami, cantons)) << "gdalinfo gave no corners";
        const int codi_epsg = CodiEPSGPeers(cami, c.clau);
        ASSERT_GT(codi_epsg, 0) << "listgeo or gdalsrsinfo gave no " << c.clau;
        char esperat[80];
        snprintf(esperat, sizeof esperat, "EPSG:%d", codi_epsg);
        // ConverteixAIdGeodes rewrites the buffer in place, from "EPSG:25831" to the catalogue's
        // identifier. When it returns false the record is expected to hold the bare number, such
        // as "25831".
        if (!ConverteixAIdGeodes(esperat, sizeof esperat, nullptr, 0)) snprintf(esperat, sizeof esperat, "%d", codi_epsg);

        // Cleared after the setup, so that the check for no boxes at the end of the turn speaks of
        // this reading alone.
        tvtest::ResetUser();
        METADADES_CAPA *md = nullptr;
        const std::string nom = tvtest::W(cami);
        ASSERT_EQ(LlegeixMetadades(nom.c_str(), &md, nullptr, 0), 0);
        ASSERT_TRUE(md);
        EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, esperat);
        // The descriptor is an untyped pointer whose real type depends on TipusBD, so the test
        // must stop here if the table is not a band table; the cast below would be meaningless.
        ASSERT_EQ(md->taula.TipusBD, BD_BANDES);
        const BD_GENERICA *bd = static_cast<const BD_GENERICA *>(md->taula.descriptor);
        ASSERT_EQ(bd->nBandes, uint32_t(c.bandes));
        // The envelope, size, type and NODATA are kept per band, so each one is compared with the
        // same four corners.
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            SCOPED_TRACE(i);
            const DESCRIPCIO_BANDA &b = bd->banda[i];
            const ENVOLUPANT &e = b.DescEspacial.env;
            EXPECT_NEAR(e.MinX, cantons[0], 1e-7);
            EXPECT_NEAR(e.MaxY, cantons[1], 1e-7);
            EXPECT_NEAR(e.MaxX, cantons[2], 1e-7);
            EXPECT_NEAR(e.MinY, cantons[3], 1e-7);
            EXPECT_EQ(b.columnes, 40);
            EXPECT_EQ(b.files, 30);
            ASSERT_TRUE(b.TipusDada);
            EXPECT_EQ(b.TipusDada->codi, c.codi);
            // Names "1", "2", "3" are required only of images with several bands; the name of a
            // single band is left unchecked.
            if (c.bandes > 1) {
                EXPECT_STREQ(b.nom, std::to_string(i + 1).c_str());
            }
            EXPECT_EQ(b.HiHaNoData, c.nodata ? 1 : 0);
            // NoData has a meaning only while HiHaNoData is 1, so its value is compared just for
            // the case that sets it.
            if (c.nodata) {
                EXPECT_EQ(b.NoData, atof(c.nodata));
            }
        }
        EXPECT_TRUE(tvtest::User().boxes.empty());
        // The caller owns the record. It has to be released before md is handed to the next call,
        // which stores another record in it.
        AlliberaMetadades(md);
        // The same record straight from the imagery layer.
        ASSERT_EQ(CreaDescripcioRasterDesDeTIFF(nom.c_str(), &md), 0);
        AlliberaMetadades(md);
    }
}

// Works on a directory filled in by hand, so each georeferencing rule is tested with chosen
// numbers and no image is needed. The path passed along serves to look for a world file beside it.
TEST_F(DescripcioTIFF, ReglaDeGeoreferenciaIClaus)
{
    DIRECTORI_TIFF d;
    IniciaDirectoriTIFF(&d);
    d.ImageWidth = 40, d.ImageLength = 30;
    // These flags declare that the scale and the tie point are present.
    d.FlagsGeoTIFF = GEOTIFF_CLAU_O_ESCALA | GEOTIFF_PUNT_LLIGAM;
    d.PixelScaleX = d.PixelScaleY = 2;
    d.TiePointX = 100, d.TiePointY = 900;
    ENVOLUPANT e;
    double cw, ch, px;
    // With the tie point on the outer corner of the first pixel, 40 columns of 2 give 100 + 80 =
    // 180 and 30 rows of 2 give 900 - 60 = 840.
    ASSERT_EQ(DonaGeoreferenciaTIFF("x.tif", &d, &e, &cw, &ch, &px), 0);
    EXPECT_EQ(e.MinX, 100);
    EXPECT_EQ(e.MaxX, 180);
    EXPECT_EQ(e.MinY, 840);
    EXPECT_EQ(e.MaxY, 900);
    EXPECT_EQ(px, 2);
    // GeoTIFF raster type 2 means that the tie point is the centre of the pixel. The whole
    // envelope moves half a cell, here 1, to the left and up: 100 becomes 99 and 900 becomes 901,
    // with the size unchanged.
    d.GTRasterType = 2;
    DonaGeoreferenciaTIFF("x.tif", &d, &e, &cw, &ch, &px);
    EXPECT_EQ(e.MinX, 99);
    EXPECT_EQ(e.MaxX, 179);
    EXPECT_EQ(e.MinY, 841);
    EXPECT_EQ(e.MaxY, 901);
    // A model transformation; a south-up one is not used.
    IniciaDirectoriTIFF(&d);
    // The directory was started again just before, so the tie point, the scale and the point
    // raster type of the previous case do not carry over.
    d.ImageWidth = d.ImageLength = 5;
    // The matrix is stored by rows: [0] and [5] are the cell sizes, and [3] and [7] the origin.
    // Five columns of 10 from 0 reach 50, and five rows of -10 from 1000 reach 950. The cell
    // height comes out positive.
    d.ModelTransformation[0] = 10, d.ModelTransformation[5] = -10, d.ModelTransformation[7] = 1000;
    EXPECT_EQ(AplicaGeoreferenciaTIFF("x.tif", &d, &e, &cw, &ch, nullptr, nullptr, nullptr), GEOREF_TIFF_TRANSFORMACIO);
    EXPECT_EQ(e.MinX, 0);
    EXPECT_EQ(e.MaxX, 50);
    EXPECT_EQ(e.MinY, 950);
    EXPECT_EQ(e.MaxY, 1000);
    EXPECT_EQ(cw, 10);
    EXPECT_EQ(ch, 10);
    // A positive [5] makes the rows run northwards. The result is then the plain pixel grid, with
    // cells of 1 and MaxX equal to the 5 columns.
    d.ModelTransformation[5] = 10;
    // No world file has this name, so there is no other georeference to fall back on.
    std::string sense = tvtest::W(dir + "/sense.tif");
    EXPECT_EQ(AplicaGeoreferenciaTIFF(sense.c_str(), &d, &e, &cw, &ch, nullptr, nullptr, nullptr), GEOREF_TIFF_PIXELS);
    EXPECT_EQ(e.MaxX, 5);
    EXPECT_EQ(cw, 1);
    // A world file beside the image.
    tvtest::WriteFile(dir + "/mon.tfw", "2\n0\n0\n-2\n101\n899\n");
    // The last two numbers of a world file are the centre of the first pixel, not its corner. With
    // cells of 2, the centre (101, 899) gives the corner (100, 900), and the 5 by 5 image ends at
    // 110 and 890. The directory still holds the south-up matrix, which does not stop the world
    // file from being used.
    std::string mon = tvtest::W(dir + "/mon.tif");
    EXPECT_EQ(AplicaGeoreferenciaTIFF(mon.c_str(), &d, &e, &cw, &ch, nullptr, nullptr, nullptr), GEOREF_TIFF_FITXER_MON);
    EXPECT_EQ(e.MinX, 100);
    EXPECT_EQ(e.MaxY, 900);
    EXPECT_EQ(e.MaxX, 110);
    EXPECT_EQ(e.MinY, 890);

    // Keys: on a record whose system is already set, only unknown units are filled in, by ProjLinearUnits.
    struct {
        uint16_t unitats;
        // Expected text of the units: a symbol for 9001 and 9002, the code with its "EPSG:" prefix
        // for 9003, and the bare number for 8000.
        const char *esperat;
    } unitats[] = {{9001, "m"}, {9002, "ft"}, {9003, "EPSG:9003"}, {8000, "8000"}};
    for (const auto &u : unitats) {
        SCOPED_TRACE(u.unitats);
        METADADES_CAPA *md = nullptr;
        std::string t = dir + "/u.tif";
        tvtest_tiff::EscriuImatgeBase(t, {4, 3, 1, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
        // A real TIFF is described first because the function under test completes an existing
        // record. Each turn takes a new one, so the units of one case cannot pass for those of the
        // next.
        ASSERT_EQ(CreaDescripcioRasterDesDeTIFF(tvtest::W(t).c_str(), &md), 0);
        IniciaDirectoriTIFF(&d);
        // This system differs from the identifier put into the record below. If the key replaced
        // the identifier, the last comparison of the turn would show it.
        d.ProjectedCSType = 25831;
        d.ProjLinearUnits = u.unitats;
        strcpy(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ED50");
        // An empty text is what marks the units as unknown; without it there would be nothing to
        // fill in.
        md->SRH.unitats[0] = 0;
        AssignaSRHDesDeEPSGTIFF(&d, md, 0);
        EXPECT_STREQ(md->SRH.unitats, u.esperat);
        EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, "UTM-31N-ED50");
        AlliberaMetadades(md);
    }
}

TEST_F(DescripcioTIFF, FitxerDeMonIFitxersQueNoEsLlegeixen)
{
    std::string cami = dir + "/pla.tif";
    tvtest_tiff::EscriuImatgeBase(cami, {20, 10, 1, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
    // The centre (431250.25, 4612345.75) with cells of 0.5 gives the corner (431250, 4612346).
    // With 20 columns and 10 rows the image ends at 431260 and 4612341.
    tvtest::WriteFile(dir + "/pla.tfw", "0.5\n0\n0\n-0.5\n431250.25\n4612345.75\n");
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(tvtest::W(cami).c_str(), &md, nullptr, 0), 0);
    // The reference points into the record, so it may be used only until the record is released
    // below.
    const DESCRIPCIO_BANDA &b = static_cast<const BD_GENERICA *>(md->taula.descriptor)->banda[0];
    double cantons[4];
    // gdalinfo finds the same world file beside the image, so both readers start from the same six
    // numbers.
    ASSERT_TRUE(CantonsGdalinfo(cami, cantons));
    EXPECT_NEAR(b.DescEspacial.env.MinX, cantons[0], 1e-7);
    EXPECT_NEAR(b.DescEspacial.env.MaxY, cantons[1], 1e-7);
    EXPECT_NEAR(b.DescEspacial.env.MaxX, cantons[2], 1e-7);
    EXPECT_NEAR(b.DescEspacial.env.MinY, cantons[3], 1e-7);
    EXPECT_EQ(b.AmpladaCella, 0.5);
    AlliberaMetadades(md);
    // A missing file: the open message only; a damaged one: the header error once.
    tvtest::ResetUser();
    // MD_ERROR is tested as a bit of the result, since other bits may come with it. A failed read
    // must also leave the pointer null, so that a caller has nothing to release.
    EXPECT_NE(LlegeixMetadades(tvtest::W(dir + "/falta.tif").c_str(), &md, nullptr, 0) & MD_ERROR, 0);
    EXPECT_EQ(md, nullptr);
    // Twenty bytes keep the 8-byte TIFF header and little more, so the file opens as a TIFF but
    // its directory cannot be read.
    tvtest::WriteFile(dir + "/danyat.tif", tvtest::ReadFile(cami).substr(0, 20));
    tvtest::ResetUser();
    EXPECT_EQ(CreaDescripcioRasterDesDeTIFF(tvtest::W(dir + "/danyat.tif").c_str(), &md), 1);
    EXPECT_EQ(md, nullptr);
    // The size is asserted because the next line reads the second box.
    ASSERT_EQ(tvtest::User().boxes.size(), 2u);
    EXPECT_NE(tvtest::User().boxes[1].text.find("Error in function ReadImageFileHeader= -20"), std::string::npos);
}

} // namespace

namespace {

// Builds the band table directly from a TIFF directory and compares it with the table of the full
// layer description of the same file, so the two ways cannot drift apart in their grids.
TEST_F(DescripcioTIFF, TaulaDeBandesDUnTIFF)
{
    std::string base = dir + "/base3.tif", cami = dir + "/nd.tif";
    tvtest_tiff::EscriuImatgeBase(base, {12, 8, 3, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
    // 120 over 12 columns and 80 over 8 rows give the cells of 10 checked below.
    std::string sortida = GdalTranslate("-a_nodata 0 -a_srs EPSG:25831 -a_ullr 0 80 120 0", base, cami);
    ASSERT_GT(tvtest::ReadFile(cami).size(), 8u) << "gdal_translate failed: " << sortida;
    // Adds tag 340, SMinSampleValue, with three values of 0, one per band. What tiffset prints is
    // dropped; the count of values read from the directory tells whether it worked.
    tvtest::CommandOutput("tiffset -s 340 3 0 0 0 " + tvtest::QuoteForCommand(cami) + " 2>&1");
    DIRECTORI_TIFF d{};
    const std::string nom = tvtest::W(cami);
    // Releases the directory on every way out of the test. An ASSERT that fails returns at once,
    // so a plain call at the end would be skipped.
    struct Allibera {
        DIRECTORI_TIFF *d;
        ~Allibera() { AlliberaDirectoriTIFF(d); }
    } allibera{&d};
    // libtiff writes the values of 8-bit samples as BYTE: the directory reads them.
    ASSERT_EQ(LlegeixDirectoriTIFF(nom.c_str(), &d, 1), 0);
    ASSERT_EQ(d.nSMinSampleValue, 3u) << "tiffset did not write SMinSampleValue";
    BD_GENERICA *bd = nullptr;
    ASSERT_EQ(CreaBandesDesDeTIFF(&bd, &d, nom.c_str(), nullptr), 0);
    ASSERT_EQ(bd->nBandes, 3u);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(CreaDescripcioRasterDesDeTIFF(nom.c_str(), &md), 0);
    const BD_GENERICA *capa = static_cast<const BD_GENERICA *>(md->taula.descriptor);
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const DESCRIPCIO_BANDA &b = bd->banda[i];
        EXPECT_STREQ(b.nom, std::to_string(i + 1).c_str());
        // The channel counts from 0 while the band name counts from 1: band "1" is channel 0.
        EXPECT_EQ(b.canal, i);
        EXPECT_STREQ(b.NomFitxer, nom.c_str());
        EXPECT_STREQ(b.unitats, "DN");
        ASSERT_TRUE(b.TipusDada);
        EXPECT_EQ(b.TipusDada->codi, 15);
        EXPECT_EQ(b.HiHaNoData, 1);
        EXPECT_EQ(b.NoData, 0);
        // The grid as the layer description has it.
        const ENVOLUPANT &e = b.DescEspacial.env, &f = capa->banda[i].DescEspacial.env;
        EXPECT_EQ(e.MinX, f.MinX);
        EXPECT_EQ(e.MaxX, f.MaxX);
        EXPECT_EQ(e.MinY, f.MinY);
        EXPECT_EQ(e.MaxY, f.MaxY);
        EXPECT_EQ(e.MaxX, 120);
        EXPECT_EQ(b.AmpladaCella, 10);
    }
    // A NODATA at the minimum moves band 0's minimum; the other bands keep theirs.
    EXPECT_EQ(bd->banda[0].estadistics.Minim, 1);
    EXPECT_EQ(bd->banda[1].estadistics.Minim, 0);
    EXPECT_EQ(bd->banda[2].estadistics.Minim, 0);
    // The two tables were made by separate calls and are released separately; the directory is
    // left to the guard above.
    AlliberaBDGenerica(bd);
    AlliberaMetadades(md);
    // Without a directory the call fails and also sets the pointer to null, so the table just
    // released is not left in bd.
    EXPECT_EQ(CreaBandesDesDeTIFF(&bd, nullptr, nom.c_str(), nullptr), 1);
    EXPECT_EQ(bd, nullptr);
}

} // namespace

namespace {

// Tie points that GDAL writes as ground-control points, as a DBF table; read back with dbfread.
TEST_F(DescripcioTIFF, PuntsDeControlEnUnaTaulaDBF)
{
    std::string base = dir + "/gcp_base.tif", cami = dir + "/gcp.tif";
    tvtest_tiff::EscriuImatgeBase(base, {20, 10, 1, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
    // Each -gcp gives column, row, X, Y and height. The three points have different coordinates
    // and heights, so a swapped field or record would show in the table read back.
    std::string sortida = GdalTranslate("-gcp 0 0 430000.25 4600000.5 12.5 -gcp 20 0 430200 4600000 0 "
                                        "-gcp 0 10 430000 4599900.125 3",
                                        base, cami);
    ASSERT_GT(tvtest::ReadFile(cami).size(), 8u) << "gdal_translate failed: " << sortida;
    DIRECTORI_TIFF d{};
    ASSERT_EQ(LlegeixDirectoriTIFF(tvtest::W(cami).c_str(), &d, 1), 0);
    ASSERT_EQ(d.nTiePoints, 3u);
    const std::string dbf = dir + "/gcp.dbf";
    // A file that is not a table already stands at the destination. The reading below succeeds
    // only if it is replaced as a whole and not appended to.
    tvtest::WriteFile(dbf, "an older table");
    tvtest::ResetUser();
    ASSERT_EQ(EscriuFitxerPuntsControl(&d, tvtest::W(dbf).c_str()), 0);
    // A successful writing raises exactly one box, which tells the user about the control points.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("georeferencing control points"), std::string::npos);
    // The table is read by an independent library. repr(float()) prints each number with all its
    // digits, so the text comparison is exact.
    std::string llegit = tvtest::CommandOutput(
        "/usr/bin/python3 -c \"import dbfread,sys\nfor r in dbfread.DBF(sys.argv[1]): "
        "print(' '.join(repr(float(r[k])) for k in ('LON','LAT','Z','COL','ROW','K','ROW_Y')))\" " +
        tvtest::QuoteForCommand(dbf) + " 2>&1");
    // ROW counts from the top and ROW_Y from the bottom of the 10-row image: row 0 gives 10 and
    // row 10 gives 0.
    EXPECT_EQ(llegit, "430000.25 4600000.5 12.5 0.0 0.0 0.0 10.0\n"
                      "430200.0 4600000.0 0.0 20.0 0.0 0.0 10.0\n"
                      "430000.0 4599900.125 3.0 0.0 10.0 0.0 0.0\n")
        << "dbfread";
    // One tie point writes nothing.
    d.nTiePoints = 1;
    tvtest::ResetUser();
    // Too few points is not a failure: the result is 0, with no box and no file content.
    EXPECT_EQ(EscriuFitxerPuntsControl(&d, tvtest::W(dir + "/cap.dbf").c_str()), 0);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_TRUE(tvtest::ReadFile(dir + "/cap.dbf").empty());
    // The real count goes back before the release, so that the directory is freed in the state in
    // which it was read.
    d.nTiePoints = 3;
    AlliberaDirectoriTIFF(&d);
}

} // namespace

namespace {

// exiftool's value of a tag (-n: numbers as they stand).
std::string Exiftool(const std::string &cami, const char *etiqueta)
{
    // With -s3 exiftool prints the value alone, without the tag name. Its errors are merged into
    // the text, so a failure shows up as a wrong value in the comparison.
    std::string s = tvtest::CommandOutput(std::string("exiftool -n -s3 -") + etiqueta + " " + tvtest::QuoteForCommand(cami) + " 2>&1");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Header texts, date, Exif and GPS tags written by exiftool, in the layer's record as exiftool reads them.
TEST_F(DescripcioTIFF, ExifIGPSComExiftool)
{
    // The coordinates are written as magnitudes, 41.39 and 2.17, with the hemisphere in separate
    // tags. The two cases between them use all four hemisphere letters.
    struct {
        const char *nom, *lat_ref, *lon_ref;
    } casos[] = {{"ne", "N", "E"}, {"sw", "S", "W"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nom);
        std::string cami = dir + "/" + c.nom + ".tif";
        tvtest_tiff::EscriuImatgeBase(cami, {12, 8, 1, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
        // The # after MeteringMode makes exiftool store the raw number 5. The image description
        // holds a line feed, which the record must turn into a blank: "Two lines".
        std::string ordre = "exiftool -q -overwrite_original -ExposureTime=1/250 -FNumber=2.8 -FocalLength=35 "
                            "-MeteringMode#=5 -ExifVersion=0230 -GPSVersionID=2.3.0.0 -GPSLatitude=41.39 "
                            "-GPSLatitudeRef=" + std::string(c.lat_ref) + " -GPSLongitude=2.17 -GPSLongitudeRef=" +
                            c.lon_ref + " -GPSAltitude=120.5 -GPSAltitudeRef=0 -Make=Canon \"-Model=EOS 5D\" "
                            "\"-ImageDescription=Two\nlines\" \"-ModifyDate=2011:05:17 12:30:45\" " +
                            tvtest::QuoteForCommand(cami) + " 2>&1";
        std::string sortida = tvtest::CommandOutput(ordre);
        // Reading one tag back shows that exiftool ran; otherwise the comparisons below would
        // blame the library.
        ASSERT_EQ(Exiftool(cami, "Make"), "Canon") << "exiftool failed: " << sortida;
        tvtest::ResetUser();
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(tvtest::W(cami).c_str(), &md, nullptr, 0), 0);
        const char *comentaris = md->VisioGeneral.AspectesTecnics.comentari.text[0];
        ASSERT_TRUE(comentaris);
        const std::string t = comentaris;
        // Each expected line includes its CR LF, so the search also proves that nothing follows
        // the value on that line.
        for (const char *linia : {"Image description = Two lines\r\n", "Make = Canon\r\n", "Model = EOS 5D\r\n",
                                  "EXIF version = 0230\r\n", "Exposure time = 1/250 s\r\n", "F-stop = f/2.8\r\n",
                                  "Metering mode: Matrix metering\r\n", "GPS Version = 2300\r\n"})
            EXPECT_NE(t.find(linia), std::string::npos) << linia << " in:\n" << t;
        EXPECT_EQ(std::stod(Exiftool(cami, "ExposureTime")), 1.0 / 250);
        const INFO_PLATAFORMA_INSTRUMENT *p = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
        ASSERT_TRUE(p);
        EXPECT_EQ(p->FocalLength_mm, std::stod(Exiftool(cami, "FocalLength")));
        EXPECT_NEAR(p->InstrumentPosition[0], std::stod(Exiftool(cami, "GPSLongitude")), 1e-9);
        EXPECT_NEAR(p->InstrumentPosition[1], std::stod(Exiftool(cami, "GPSLatitude")), 1e-9);
        EXPECT_NEAR(p->InstrumentPosition[2], std::stod(Exiftool(cami, "GPSAltitude")), 1e-9);
        EXPECT_STREQ(p->SRHInstrumentPosition.HorizontalSystemIdentifier, "lat/long-WGS84");
        EXPECT_EQ(p->font_InstrumentPosition.IdMissatge, 6514);
        // The date of the header as a period starting at it, in UTC with unknown hundredths.
        ASSERT_EQ(md->DescEspacial.nContentDate, 1);
        const DATA_HORA &h = md->DescEspacial.ContentDate[0].inici;
        EXPECT_EQ(h.any, 2011);
        EXPECT_EQ(h.mes, 5);
        EXPECT_EQ(h.dia, 17);
        EXPECT_EQ(h.hora, 12);
        EXPECT_EQ(h.minut, 30);
        EXPECT_EQ(h.segon, 45);
        EXPECT_EQ(h.tipus_hora, 2);
        // Real hundredths run from 0 to 99, so 100 cannot be mistaken for a measured value.
        EXPECT_EQ(h.centesimes, 100);
        EXPECT_TRUE(tvtest::User().boxes.empty());
        AlliberaMetadades(md);
    }
}

} // namespace

namespace {

// A TIFF's description written into its REL reads back as it was written, its band file the TIFF: one band
// and three, with and without a georeference.
TEST_F(DescripcioTIFF, DescripcioEscritaEsLlegeixIgual)
{
    std::string base = dir + "/rt_base.tif";
    tvtest_tiff::EscriuImatgeBase(base, {24, 16, 3, 8, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG});
    struct Cas {
        const char *nom, *opcions;
        uint32_t bandes;
    } casos[] = {{"rt_u1", "-b 1 -a_srs EPSG:25831 -a_ullr 1000 2600 1240 2440", 1},
                 {"rt_u1_nd", "-b 2 -a_nodata 3 -a_srs EPSG:25831 -a_ullr 0 160 240 0", 1},
                 {"rt_u3", "-a_srs EPSG:25831 -a_ullr 0 160 240 0", 3},
                 {"rt_pla", "-b 1", 1}};
    // The 24 by 16 base gets cells of 10 in the georeferenced cases, 240/24 and 160/16. "rt_pla"
    // has no georeference and tests the plain pixel grid.
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string cami = dir + "/" + c.nom + ".tif";
        std::string sortida = GdalTranslate(c.opcions, base, cami);
        ASSERT_GT(tvtest::ReadFile(cami).size(), 8u) << "gdal_translate failed: " << sortida;
        double cantons[4];
        ASSERT_TRUE(CantonsGdalinfo(cami, cantons)) << "gdalinfo gave no corners";
        const std::string nom = tvtest::W(cami);
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(CreaDescripcioRasterDesDeTIFF(nom.c_str(), &md), 0);
        ASSERT_EQ(DonaNombreBandesCapa(md), c.bandes);
        // Writes the REL that belongs to the TIFF. md is kept as the reference for both readings
        // that follow.
        ASSERT_EQ(EscriuMetadades(nom.c_str(), md, 0), 0);
        // Read through the TIFF and through the REL alone, as a program that opens the REL does.
        char sufix[8] = "";
        const char *nom_rel = DonaNomFitxerREL(nom.c_str(), sufix, 0);
        ASSERT_TRUE(nom_rel);
        // The name is copied into a string, so later calls cannot affect it through the returned
        // pointer.
        const std::string rel = nom_rel;
        for (const std::string &origen : {nom, rel}) {
            SCOPED_TRACE(origen);
            METADADES_CAPA *llegit = nullptr;
            tvtest::ResetUser();
            EXPECT_EQ(LlegeixMetadades(origen.c_str(), &llegit, nullptr, 0), 0);
            // Any box becomes a failure that shows its own text, which says more than a wrong
            // count would.
            for (const auto &caixa : tvtest::User().boxes) ADD_FAILURE() << caixa.text;
            ASSERT_TRUE(llegit);
            ASSERT_EQ(DonaNombreBandesCapa(llegit), c.bandes);
            for (uint32_t i = 0; i < c.bandes; i++) {
                SCOPED_TRACE(i);
                // a is the band as first described from the TIFF, and b the same band after the
                // trip through the REL.
                const DESCRIPCIO_BANDA *a = DonaBandaMD(md, i), *b = DonaBandaMD(llegit, i);
                EXPECT_STREQ(a->nom, b->nom);
                // The band's file is the TIFF itself, not the raster a REL names by default.
                ASSERT_TRUE(b->NomFitxer);
                EXPECT_STREQ(b->NomFitxer, nom.c_str());
                EXPECT_EQ(b->columnes, 24);
                EXPECT_EQ(b->files, 16);
                EXPECT_EQ(a->canal, b->canal);
                ASSERT_TRUE(a->TipusDada && b->TipusDada);
                EXPECT_EQ(a->TipusDada->codi, b->TipusDada->codi);
                EXPECT_EQ(a->HiHaNoData, b->HiHaNoData);
                EXPECT_NEAR(b->DescEspacial.env.MinX, cantons[0], 1e-7);
                EXPECT_NEAR(b->DescEspacial.env.MaxX, cantons[2], 1e-7);
                // Without a georeference gdalinfo counts rows downwards; the layer's plane grid upwards.
                EXPECT_NEAR(b->DescEspacial.env.MaxY, std::max(cantons[1], cantons[3]), 1e-7);
                EXPECT_NEAR(b->DescEspacial.env.MinY, std::min(cantons[1], cantons[3]), 1e-7);
            }
            EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, llegit->SRH.HorizontalSystemIdentifier);
            // The whole band table, the layer's own file included.
            ASSERT_TRUE(DonaBandesCapa(llegit)->NomFitxer);
            EXPECT_STREQ(DonaBandesCapa(llegit)->NomFitxer, nom.c_str());
            // 0 means that the tables are equal. This covers fields not compared one by one above.
            EXPECT_EQ(ComparaBDGenerica(DonaBandesCapa(md), DonaBandesCapa(llegit), 0), 0);
            AlliberaMetadades(llegit);
        }
        AlliberaMetadades(md);
    }
}

} // namespace
