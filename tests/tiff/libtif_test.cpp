// TIFF size, band count, scan resolution and data-type code, on small files written with libtiff and
// checked against tiffinfo; damaged and truncated files, and the readers without their library (ECW,
// MrSID), must answer as unreadable with a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tiffio.h>

#include "testenv.h"
#include "jpeg/ecwsid.h"
#include "jpeg/libtif.h"
#include "topogen/enllac_analisi.h"
#include "../general/obre_taules.h"

namespace {

struct CasTIFF {
    const char *nom;
    uint16_t mostres, bits, format; // format 0: no SampleFormat tag
    uint16_t unitat;                // 0: no ResolutionUnit tag
    float res_x, res_y;
    int8_t codi;                    // the product's data-type code (literal)
    double dpi_x, dpi_y;            // literal
};

void FesTIFF(const std::string &cami, const CasTIFF &c, uint32_t w, uint32_t h)
{
    TIFF *t = TIFFOpen(cami.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.mostres);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
    if (c.format) TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, c.format);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.mostres == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    if (c.unitat) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, c.unitat);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, c.res_x);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, c.res_y);
    }
    std::vector<unsigned char> dades(size_t(w) * h * c.mostres * ((c.bits + 7) / 8), 3);
    TIFFWriteEncodedStrip(t, 0, dades.data(), tmsize_t(dades.size()));
    TIFFClose(t);
}

const CasTIFF casos[] = {
    {"u8.tif", 1, 8, SAMPLEFORMAT_UINT, RESUNIT_INCH, 300, 200, 15, 300, 200},
    {"u16.tif", 1, 16, SAMPLEFORMAT_UINT, RESUNIT_CENTIMETER, 100, 50, 55, 254, 127},
    {"u16_sense_format.tif", 1, 16, 0, RESUNIT_NONE, 100, 100, 55, 0, 0},
    {"s16.tif", 1, 16, SAMPLEFORMAT_INT, 0, 0, 0, 25, 0, 0},
    {"s32.tif", 1, 32, SAMPLEFORMAT_INT, 0, 0, 0, 35, 0, 0},
    {"f32.tif", 1, 32, SAMPLEFORMAT_IEEEFP, 0, 0, 0, 45, 0, 0},
    {"f64.tif", 1, 64, SAMPLEFORMAT_IEEEFP, 0, 0, 0, 85, 0, 0},
    // No code of their own size holds these: the smallest kind that holds every value.
    {"u32.tif", 1, 32, SAMPLEFORMAT_UINT, 0, 0, 0, 85, 0, 0},
    {"s8.tif", 1, 8, SAMPLEFORMAT_INT, 0, 0, 0, 25, 0, 0},
    {"rgb.tif", 3, 8, SAMPLEFORMAT_UINT, RESUNIT_INCH, 72, 72, 15, 72, 72},
};

// One number after a label of tiffinfo's listing ("Image Width: 5 Image Length: 3", "Samples/Pixel: 3").
long NombreTiffinfo(const std::string &sortida, const std::string &etiqueta)
{
    size_t p = sortida.find(etiqueta);
    if (p == std::string::npos) return -1;
    return strtol(sortida.c_str() + p + etiqueta.size(), nullptr, 10);
}

// A classic little-endian TIFF of one 8-bit band whose size is given as it stands in its directory (the
// strip claims every byte of it, of which the file holds a few): no writer makes a file this wide.
std::string TIFFAmbMida(uint32_t w, uint32_t h)
{
    std::string t("II*\0\x08\0\0\0", 8);
    auto u16 = [&](uint32_t v) { t += char(v & 0xFF), t += char(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const uint32_t dades = 8 + 2 + 8 * 12 + 4;
    const struct {
        uint16_t tag, tipus;
        uint32_t valor;
    } entrades[] = {{256, 4, w}, {257, 4, h}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}, {273, 4, dades}, {278, 4, h},
                    {279, 4, w}};
    u16(8);
    for (const auto &e : entrades) {
        u16(e.tag), u16(e.tipus), u32(1);
        if (e.tipus == 3) u16(e.valor), u16(0);
        else u32(e.valor);
    }
    u32(0);
    t += std::string(16, '\x05');
    return t;
}

class ImatgesTIFF : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("tiff");
    }
    std::string dir;
};

TEST_F(ImatgesTIFF, MidesBandesResolucioITipusComTiffinfo)
{
    uint32_t w = 5;
    for (const CasTIFF &c : casos) {
        SCOPED_TRACE(c.nom);
        std::string cami = dir + "/" + c.nom;
        FesTIFF(cami, c, w, 3);
        std::string info = tvtest::CommandOutput("tiffinfo " + tvtest::QuoteForCommand(cami) + " 2>&1");
        ASSERT_NE(info.find("Image Width:"), std::string::npos) << "tiffinfo failed: " << info;
        int32_t col = -1, fil = -1, bandes = -1;
        double rx = -1, ry = -1;
        std::string nom = tvtest::W(cami);
        ASSERT_EQ(DonaInfoImatgeTIFF(nom.c_str(), &col, &fil, &bandes, &rx, &ry, 1), 0);
        EXPECT_EQ(col, NombreTiffinfo(info, "Image Width:"));
        EXPECT_EQ(fil, NombreTiffinfo(info, "Image Length:"));
        EXPECT_EQ(bandes, NombreTiffinfo(info, "Samples/Pixel:"));
        EXPECT_NEAR(rx, c.dpi_x, 1e-4);
        EXPECT_NEAR(ry, c.dpi_y, 1e-4);
        EXPECT_EQ(DonaTipusDadaTIFF(nom.c_str(), 0, 1), c.codi);
        EXPECT_EQ(DonaTipusDadaTIFF(nom.c_str(), c.mostres, 1), 15); // past the last band
        EXPECT_EQ(DonaInfoImatgeTIFF(nom.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 1), 0);
        w++;
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(ImatgesTIFF, FitxersQueNoEsPodenLlegir)
{
    std::string bo = dir + "/bo.tif";
    FesTIFF(bo, casos[1], 4, 2);
    std::string sencer = tvtest::ReadFile(bo);
    // A missing file: the open message only, and "byte-TIFF".
    std::string falta = tvtest::W(dir + "/falta.tif");
    EXPECT_EQ(DonaTipusDadaTIFF(falta.c_str(), 0, 1), 15);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("falta.tif"), std::string::npos);
    EXPECT_EQ(DonaTipusDadaTIFF(nullptr, 0, 1), 15);
    // Every cut short of the directory, and a header that is not a TIFF's.
    std::vector<std::string> variants;
    for (size_t n = 0; n < 16; n++) variants.push_back(sencer.substr(0, n));
    variants.push_back(std::string("II*\0\xff\xff\xff\x7f", 8) + sencer.substr(8)); // directory past the end
    variants.push_back(std::string("XX") + sencer.substr(2));
    for (const std::string &v : variants) {
        SCOPED_TRACE(v.size());
        std::string cami = dir + "/danyat.tif";
        tvtest::WriteFile(cami, v);
        std::string nom = tvtest::W(cami);
        tvtest::ResetUser();
        int32_t col = -7;
        EXPECT_EQ(DonaInfoImatgeTIFF(nom.c_str(), &col, nullptr, nullptr, nullptr, nullptr, 0), 1);
        EXPECT_EQ(col, -7);
        EXPECT_TRUE(tvtest::User().boxes.empty()); // messages not asked for
        EXPECT_EQ(DonaTipusDadaTIFF(nom.c_str(), 0, 0), 15);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u); // the header error is shown whatever the flag says
        EXPECT_NE(tvtest::User().boxes[0].text.find("Error in function ReadImageFileHeader= "), std::string::npos);
    }
}

TEST_F(ImatgesTIFF, SizesBeyondTheTypeAreRefusedNamingTheImage)
{
    struct Cas {
        uint32_t w, h;
        bool llegible;
    } mides[] = {{0x80000000u, 1, false}, {0xFFFFFFFFu, 1, false}, {0x7FFFFFFFu, 1, true}};
    for (const Cas &m : mides) {
        SCOPED_TRACE(m.w);
        std::string cami = dir + "/gran.tif";
        tvtest::WriteFile(cami, TIFFAmbMida(m.w, m.h));
        // tiffinfo reads the sizes as they stand.
        std::string info = tvtest::CommandOutput("tiffinfo " + tvtest::QuoteForCommand(cami) + " 2>&1");
        ASSERT_NE(info.find("Image Width:"), std::string::npos) << "tiffinfo failed: " << info;
        EXPECT_NE(info.find("Image Width: " + std::to_string(m.w) + " Image Length: " + std::to_string(m.h)), std::string::npos)
            << info;
        tvtest::ResetUser();
        int32_t col = -7, fil = -7;
        std::string nom = tvtest::W(cami);
        EXPECT_EQ(DonaInfoImatgeTIFF(nom.c_str(), &col, &fil, nullptr, nullptr, nullptr, 1), m.llegible ? 0 : 1);
        if (m.llegible) {
            EXPECT_EQ(col, (int32_t)m.w);
            EXPECT_TRUE(tvtest::User().boxes.empty());
            continue;
        }
        EXPECT_EQ(col, -7);
        EXPECT_EQ(fil, -7);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        const std::string &text = tvtest::User().boxes[0].text;
        EXPECT_NE(text.find("gran.tif"), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(m.w) + " columns by " + std::to_string(m.h) + " rows"), std::string::npos) << text;
        // Silent when asked.
        tvtest::ResetUser();
        EXPECT_EQ(DonaInfoImatgeTIFF(nom.c_str(), &col, &fil, nullptr, nullptr, nullptr, 0), 1);
        EXPECT_TRUE(tvtest::User().boxes.empty());
    }
}

TEST_F(ImatgesTIFF, ECWIMrSIDSonIllegiblesAmbMissatge)
{
    std::string ecw = tvtest::W(dir + "/foto.ecw"), sid = tvtest::W(dir + "/foto.sid");
    int32_t w = -7;
    double env[4] = {1, 2, 3, 4};
    // The readers the test program hands over: without the ECW library in the program folder it is named
    // with the folder; a MrSID file that is not there is named first.
    EXPECT_EQ(DonaInfoImatgeECW(ecw.c_str(), &w, nullptr, nullptr, env), 1);
    EXPECT_EQ(DonaTipusDadaFitxerECW(ecw.c_str()), 14);
    EXPECT_EQ(DonaInfoImatgeMrSID(sid.c_str(), 0, &w, nullptr, nullptr, env), 1);
    EXPECT_EQ(DonaMidesMrSID(sid.c_str(), 0, &w, nullptr, nullptr), 1);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(env[0], 1);
    {
        const auto &caixes = tvtest::User().boxes;
        ASSERT_EQ(caixes.size(), 4u);
        EXPECT_EQ(caixes[0].text.rfind("The library NCSEcw4_RO.dll is missing or incomplete", 0), 0u) << caixes[0].text;
        EXPECT_EQ(caixes[3].text, "Cannot open " + sid + " file.");
    }
    // Without the readers, as a program that does not hand them over.
    tvtest::ResetUser();
    EstableixFuncionsECWMrSID(nullptr);
    EXPECT_EQ(DonaInfoImatgeECW(ecw.c_str(), &w, nullptr, nullptr, env), 1);
    EXPECT_EQ(DonaTipusDadaFitxerECW(ecw.c_str()), 14);
    EXPECT_EQ(DonaInfoImatgeMrSID(sid.c_str(), 0, &w, nullptr, nullptr, env), 1);
    EXPECT_EQ(DonaMidesMrSID(sid.c_str(), 0, &w, nullptr, nullptr), 1);
    EnllacaCapesAnalisi();
    const auto &caixes = tvtest::User().boxes;
    ASSERT_EQ(caixes.size(), 4u);
    EXPECT_EQ(caixes[0].text, "Cannot open NCSEcw4_RO.dll file.\nCannot open " + ecw + " file.");
    EXPECT_EQ(caixes[3].text, "Cannot open lti_dsdk_9.0.dll file.\nCannot open " + sid + " file.");
}

} // namespace
