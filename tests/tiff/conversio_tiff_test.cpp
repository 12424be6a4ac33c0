// Helpers of the conversion of a TIFF: the type of a converted band, no-data values fitted to the type,
// the running minimum and maximum with float no-data replaced, TIFF extensions, the world file of a TIFF
// in another folder, and the band order of a SPOT scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "testenv.h"
#include "dbf/odbc_dbf.h"
#include "jpeg/libtif.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "refsys/ids_sr.h"
#include "rel/tipusdada.h"
#include "rel/BDGneric.h"
#include "tiff/conversio_tiff.h"
#include "metadata/catgoria.h"
#include "tiff/descripcio_tiff.h"
#include "tiff_prova.h"
#include "../general/obre_taules.h"

namespace {

// Each test starts with the message tables open, since some compare the English text of a box,
// with no boxes left over from an earlier test, and with a new folder for its files. The fixture
// owns no record or directory and has no TearDown, so a test that creates a METADADES_CAPA or
// fills a DIRECTORI_TIFF releases it itself.
class ConversioTIFF : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("conversio_tiff");
    }
    std::string dir;
};

// The code depends on the RLE flag, the bytes per sample and the sample format. An RLE type is the
// plain code negated: two unsigned bytes give 5 plain and -5 with RLE. A null format counts as
// unsigned, so two bytes without one also give 5, while the signed format gives 2.
TEST_F(ConversioTIFF, TipusDeLaBandaConvertida)
{
    // TIFF SampleFormat values: 1 unsigned integer, 2 signed integer, 3 floating point.
    const uint16_t u = 1, s = 2, f = 3;
    struct {
        int rle;
        uint32_t bytes;
        const uint16_t *format;
        int codi;
    } casos[] = {{0, 1, nullptr, 1},  {1, 1, &u, 255}, {0, 2, nullptr, 5}, {1, 2, &u, 251}, {0, 2, &s, 2},
                 {1, 2, &s, 254},     {0, 4, &f, 4},   {1, 4, &f, 252},    {0, 4, &s, 3},   {1, 4, nullptr, 253},
                 {0, 8, &u, 8},       {1, 8, &f, 248}};
    // The cast brings negative codes into 0-255, the form used in the table: -1 is seen as 255 and
    // -8 as 248.
    for (const auto &c : casos) EXPECT_EQ((uint8_t)DonaTipusIMGDeMostraTIFF(c.rle, c.bytes, c.format), c.codi) << c.bytes;
}

// Each row gives the file's text and a type code, then whether the value is accepted, the value,
// the text left in the directory and the type's default. The text is rewritten without trailing
// zeros even when its value is refused: "7.500" ends as "7.5".
TEST_F(ConversioTIFF, NoDataDelFitxerAjustatAlTipus)
{
    struct {
        const char *text;
        int8_t codi;
        int te;
        double valor;
        const char *text_final;
        double defecte;
    } casos[] = {// A value the type cannot hold is no file no-data (moved into range it would mark real cells).
                 {"-1", 15, 0, 0, "-1", 255},           {"-5", 55, 0, 0, "-5", 65535},
                 {"300", 1, 0, 0, "300", 255},          {"2.5", 15, 0, 0, "2.5", 255},
                 {"7", 15, 1, 7, "7", 255},             {"65535", 55, 1, 65535, "65535", 65535},
                 {"nan", 45, 0, 0, "nan", -5.3e37},     {"7.500", 10, 0, 0, "7.5", 1},
                 {"1.000", 10, 1, 1, "1", 1},           {"-9999", 25, 1, -9999, "-9999", 32767},
                 {"-9999.5", 45, 1, -9999.5, "-9999.5", -5.3e37}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.text);
        DIRECTORI_TIFF d;
        IniciaDirectoriTIFF(&d);
        // A heap copy, because the directory's text gets rewritten and the directory is released
        // at the end of each turn.
        d.GDALNoData = strdup(c.text);
        // Both start at -1 so that a 0 found afterwards proves that the call wrote it.
        int te = -1, segon = -1;
        double fitxer = 0, defecte = 0;
        char *text = nullptr;
        ASSERT_EQ(LlegeixNoDataTIFF(&d, c.codi, &te, &segon, &fitxer, &defecte, &text), 0);
        EXPECT_EQ(te, c.te);
        EXPECT_EQ(segon, 0);
        // A refused row has no value to compare; its 0 in the table only fills the column.
        if (c.te) {
            EXPECT_EQ(fitxer, c.valor);
        }
        EXPECT_STREQ(d.GDALNoData, c.text_final);
        // The default comes back whether or not the file's value is accepted: "7" as a byte gives
        // 7 and also 255. The comparison is at float precision.
        EXPECT_FLOAT_EQ(defecte, c.defecte);
        ASSERT_TRUE(text);
        // With 1 the directory ends up holding the same text as the variable; with 0 the variable
        // ends up null, so nothing is left here to free.
        GuardaNoDataTIFF(&d, 1, &text);
        EXPECT_STREQ(d.GDALNoData, text);
        GuardaNoDataTIFF(&d, 0, &text);
        EXPECT_EQ(text, nullptr);
        AlliberaDirectoriTIFF(&d);
    }
    DIRECTORI_TIFF d;
    IniciaDirectoriTIFF(&d);
    int te;
    double a, b;
    char *text = nullptr;
    tvtest::ResetUser();
    // An unknown type code returns 1 and shows one box. The null passed for the second flag is
    // accepted on this path.
    EXPECT_EQ(LlegeixNoDataTIFF(&d, 99, &te, nullptr, &a, &b, &text), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u) << tvtest::User().boxes[0].text;
    EXPECT_EQ(tvtest::User().boxes[0].text, "Incorrect value in NoData assignment");
}

// Band 0 is a 4-byte float and band 1 a 2-byte signed integer. Both share the arrays of extremes,
// each call touching the entry of its own band.
TEST_F(ConversioTIFF, MinimIMaximAmbNoData)
{
    DIRECTORI_TIFF d;
    IniciaDirectoriTIFF(&d);
    uint16_t formats[2] = {3, 2};
    d.SampleFormat = formats;
    d.nSampleFormat = 2;
    // The extremes start inverted, so the first valid value becomes both minimum and maximum.
    double minims[2] = {1e300, 1e300}, maxims[2] = {-1e300, -1e300};
    int substituit = 0;
    float v = NAN;
    // The file has no no-data value here, yet a NaN is still replaced by the default in the
    // caller's own variable, and it must not reach the extremes.
    ActualitzaMinMaxBandaTIFF(&d, 0, 4, 0, 0, &substituit, -5.3e37, &v, minims, maxims, 1);
    EXPECT_EQ(substituit, 1);
    EXPECT_FLOAT_EQ(v, -5.3e37f);
    EXPECT_EQ(minims[0], 1e300);
    // Cleared so that the next check cannot pass on the flag left by the NaN.
    substituit = 0;
    float w = 3.5f, nd = -9999.f;
    ActualitzaMinMaxBandaTIFF(&d, 0, 4, 1, -9999, &substituit, -5.3e37, &w, minims, maxims, 1);
    // -9999 is the file's no-data, so it raises the flag and stays out of the extremes; otherwise
    // the minimum would be -9999 instead of 3.5.
    ActualitzaMinMaxBandaTIFF(&d, 0, 4, 1, -9999, &substituit, -5.3e37, &nd, minims, maxims, 1);
    EXPECT_EQ(substituit, 1);
    EXPECT_EQ(minims[0], 3.5);
    EXPECT_EQ(maxims[0], 3.5);
    int16_t e[] = {-7, 32767, 12};
    // 32767 is the default no-data of the type and is skipped although the file declares none, so
    // the maximum is 12. Integers need no replacement flag, hence the null.
    for (int16_t &x : e) ActualitzaMinMaxBandaTIFF(&d, 1, 2, 0, 0, nullptr, 32767, &x, minims, maxims, 1);
    EXPECT_EQ(minims[1], -7);
    EXPECT_EQ(maxims[1], 12);
    // The formats array lives on the test's stack, so the directory lets go of it.
    d.SampleFormat = nullptr;
    d.nSampleFormat = 0;
}

TEST_F(ConversioTIFF, ExtensioTIFFitxerDeMonIBandesSPOT)
{
    struct {
        const char *nom, *esperat;
    } noms[] = {{"scene.tiff", "scene.tiff"}, {"a.TIF", "a.TIF"}, {"m.GeoTIFF", "m.GeoTIFF"}, {"a.img", "a.img.tif"},
                {"x", "x.tif"}};
    // A TIFF extension is recognised in upper or lower case and kept; after another one ".tif" is
    // added, not exchanged, so "a.img" becomes "a.img.tif".
    for (const auto &n : noms) {
        char t[64];
        strcpy(t, n.nom);
        EXPECT_STREQ(AfegeixExtensioTIF(t, sizeof t), n.esperat);
    }
    EXPECT_EQ(AfegeixExtensioTIF(nullptr, 8), nullptr);

    std::string imatge = dir + "/escena.tif";
    // 10 columns by 4 rows with three bands, which the SPOT exchange below needs.
    tvtest_tiff::EscriuImatgeBase(imatge, {10, 4, 3, 8, 1, 1});
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(CreaDescripcioRasterDesDeTIFF(tvtest::W(imatge).c_str(), &md), 0);
    // The world file lies in another folder, beside the TIFF's name placed there.
    std::string altra = tvtest::NewFolder("conversio_tiff_mon");
    // This must run before the world file is written: with none in that folder the call returns 1.
    EXPECT_EQ(CompletaRelRasterDesDeTIFF(md, tvtest::W(dir + "/escena").c_str(), tvtest::W(altra).c_str()), 1);
    // A world file places the centre of the upper left cell, so the edge is half a cell out: 102.5
    // - 2.5 = 100, and ten columns of 5 end at 150.
    tvtest::WriteFile(altra + "/escena.tfw", "5\n0\n0\n-5\n102.5\n997.5\n");
    ASSERT_EQ(CompletaRelRasterDesDeTIFF(md, tvtest::W(dir + "/escena").c_str(), tvtest::W(altra).c_str()), 0);
    BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
    EXPECT_EQ(bd->banda[0].DescEspacial.env.MinX, 100);
    EXPECT_EQ(bd->banda[0].DescEspacial.env.MaxX, 150);
    EXPECT_EQ(bd->banda[0].resolucio, 5);
    // SPOT: bands 1 and 3 exchange places, each position keeping its descriptor.
    bd->banda[0].descripcio[0][0] = 'X';
    // The X marks the first band's description. Finding it in the third position shows that name
    // and description travel with the band, while the descriptors "1" and "3" stay put.
    ReordenaBandesSPOT(md);
    EXPECT_STREQ(bd->banda[0].descriptor, "1");
    EXPECT_STREQ(bd->banda[2].descriptor, "3");
    EXPECT_STREQ(bd->banda[0].nom, "3");
    EXPECT_EQ(bd->banda[2].descripcio[0][0], 'X');
    AlliberaMetadades(md);
}

} // namespace

namespace {

// A GeoTIFF that gdal_translate makes of a base image written with libtiff, in UTM 31N ETRS89 over
// 1000-1200 by 1900-2000; empty when the tool failed (the failure noted in the test).
std::string GeoTIFFDeProva(const std::string &dir, const std::string &nom, const tvtest_tiff::ImatgeBase &b,
                           const std::string &opcions)
{
    // The base image stays on disk beside the GeoTIFF; RegistreAmbFontDeMetadades opens it by this
    // name.
    std::string base = dir + "/" + nom + "_base.tif", geo = dir + "/" + nom + ".tif";
    tvtest_tiff::EscriuImatgeBase(base, b);
    // The corners are given as left, top, right, bottom: a base of 20 by 10 cells gets cells of
    // 10. The tool's errors are captured for the failure message.
    std::string sortida = tvtest::CommandOutput("gdal_translate -q " + opcions + " -a_srs EPSG:25831 -a_ullr 1000 2000 1200 1900 " +
                                                tvtest::QuoteForCommand(base) + " " + tvtest::QuoteForCommand(geo) + " 2>&1");
    // A TIFF header alone takes 8 bytes, so a longer file is asked for. EXPECT is used because
    // ASSERT cannot leave a function that returns a value; the path is returned in either case.
    EXPECT_GT(tvtest::ReadFile(geo).size(), 8u) << "gdal_translate failed: " << sortida;
    return geo;
}

TEST_F(ConversioTIFF, RegistreDelRasterConvertit)
{
    tvtest::ResWorkFolder res;
    // A GeoTIFF of 16-bit signed values with a no-data text, described for an .img of its type.
    const std::string geo = GeoTIFFDeProva(dir, "geo", {20, 10, 1, 16, 2, 1}, "-a_nodata -9999");
    DIRECTORI_TIFF d{};
    ASSERT_EQ(LlegeixDirectoriTIFF(tvtest::W(geo).c_str(), &d, 1), 0);
    char titol[256] = "Relleu";
    // RLE and two bytes, with the signed format read from the file, give "integer-RLE". The
    // extremes -20 and 900 are passed in, and the statistics checked below repeat that minimum.
    METADADES_CAPA *md = CreaRelRasterTIFFPerTipus(&d, 1, 2, titol, -20, 900, tvtest::W(dir + "/geo.img").c_str(),
                                                   tvtest::W(geo).c_str(), nullptr, nullptr);
    ASSERT_TRUE(md);
    const DESCRIPCIO_BANDA &b = static_cast<const BD_GENERICA *>(md->taula.descriptor)->banda[0];
    ASSERT_TRUE(b.TipusDada);
    EXPECT_STREQ(b.TipusDada->nom, "integer-RLE");
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Relleu");
    EXPECT_EQ(b.DescEspacial.env.MinX, 1000);
    EXPECT_EQ(b.DescEspacial.env.MaxY, 2000);
    EXPECT_EQ(b.AmpladaCella, 10);
    EXPECT_EQ(b.resolucio, 10);
    EXPECT_EQ(b.estadistics.Minim, -20);
    EXPECT_EQ(b.HiHaNoData, 1);
    EXPECT_EQ(b.NoData, -9999);
    char esperat[80] = "EPSG:25831";
    // The expected identifier follows the catalogue: its own form when it holds the code, or else
    // the bare number.
    if (!ConverteixAIdGeodes(esperat, sizeof esperat, nullptr, 0)) strcpy(esperat, "25831");
    EXPECT_STREQ(md->SRH.HorizontalSystemIdentifier, esperat);
    AlliberaMetadades(md);
    // 8-byte integers: "double" plain, none with RLE.
    uint16_t u = 1;
    // The directory already read is reused with only its sample format changed to unsigned.
    d.SampleFormat[0] = u;
    EXPECT_EQ(CreaRelRasterTIFFPerTipus(&d, 1, 8, nullptr, 0, 1, "x.img", "x.tif", nullptr, nullptr), nullptr);
    md = CreaRelRasterTIFFPerTipus(&d, 0, 8, nullptr, 0, 1, tvtest::W(dir + "/x.img").c_str(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(md);
    EXPECT_STREQ(static_cast<const BD_GENERICA *>(md->taula.descriptor)->banda[0].TipusDada->nom, "double");
    AlliberaMetadades(md);
    // Even the refused RLE request returned null without showing a box.
    EXPECT_TRUE(tvtest::User().boxes.empty());
    AlliberaDirectoriTIFF(&d);
}

} // namespace

namespace {

// The default documentation header, written by the documentation writer and read back line by line.
TEST_F(ConversioTIFF, CapcaleraDeDocumentacioPerDefecte)
{
    DOC_RASTER doc{};
    doc.columnes = 40;
    doc.files = 30;
    strcpy(doc.TipusDades, "byte");
    doc.TipusFitxer = 1;
    // Columns and rows must be set before this call, as the default extent comes from them: X from
    // 0 to 40 and Y from 0 to 30.
    OmpleDocRasterPerDefecteTIFF(&doc);
    const std::string cami = dir + "/defecte.doc";
    ASSERT_EQ(EscriuDocRaster(&doc, tvtest::W(cami).c_str()), 0);
    const std::string t = tvtest::ReadFile(cami);
    // The labels are padded to twelve characters before the colon, so the search checks the layout
    // as well as the values.
    for (const char *linia : {"ref. system : plane", "ref. units  : pixels", "unit dist.  : 1", "min. X      : 0",
                              "max. X      : 40", "min. Y      : 0", "max. Y      : 30", "pos'n error : unknown",
                              "resolution  : 1", "value units : unknown", "value error : unknown",
                              "flag value  : none", "flag def'n  : none"})
        EXPECT_NE(t.find(linia), std::string::npos) << linia << " in:\n" << t;
    BuidaCategoriesDocRaster(&doc);
    BuidaComentarisDocRaster(&doc);
}

} // namespace

namespace {

// A metadata source (here a GeoTIFF, which the metadata reader describes) gives the converted raster its
// title and reference system.
TEST_F(ConversioTIFF, RegistreAmbFontDeMetadades)
{
    tvtest::ResWorkFolder res;
    const std::string geo = GeoTIFFDeProva(dir, "font", {20, 10, 1, 8, 1, 1}, ""), base = dir + "/font_base.tif";
    METADADES_CAPA *font = nullptr;
    const std::string nom_font = tvtest::W(geo);
    // Only the error bit counts; other bits in the result do not fail the test.
    ASSERT_EQ(LlegeixMetadades(nom_font.c_str(), &font, nullptr, 0) & MD_ERROR, 0);
    // Copied into strings because the source record is released on the next line.
    const std::string id = font->SRH.HorizontalSystemIdentifier, titol_font = font->identificacio.DatasetTitle[0];
    AlliberaMetadades(font);
    // "plane" is the default system, so with it the later comparison would not show that the
    // identifier came from the source.
    ASSERT_NE(id, "plane");

    DIRECTORI_TIFF d{};
    // The directory is that of the base image, not of the GeoTIFF to which gdal_translate assigned
    // the reference system.
    ASSERT_EQ(LlegeixDirectoriTIFF(tvtest::W(base).c_str(), &d, 1), 0);
    char titol[256] = "Un altre";
    METADADES_CAPA *md = CreaRelRasterDesDeTIFF(&d, "byte", titol, 0, 255, tvtest::W(dir + "/nou.img").c_str(),
                                                tvtest::W(base).c_str(), nullptr, nom_font.c_str());
    ASSERT_TRUE(md);
    // The title buffer is also an output: the caller's "Un altre" is replaced by "*", and the
    // record takes the source's title. It must therefore be a writable array.
    EXPECT_STREQ(titol, "*");
    EXPECT_EQ(md->identificacio.DatasetTitle[0], titol_font);
    EXPECT_EQ(md->SRH.HorizontalSystemIdentifier, id);
    AlliberaMetadades(md);
    AlliberaDirectoriTIFF(&d);
}

} // namespace
