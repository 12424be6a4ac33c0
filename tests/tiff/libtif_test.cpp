// TIFF size, band count, scan resolution and data-type code, on small files written with libtiff and
// checked against tiffinfo; sizes beyond the type, as tiffinfo reads them, are refused naming the image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tiffio.h>

#include "testenv.h"
#include "ajuts_libtif.h"
#include "jpeg/ecwsid.h"
#include "jpeg/libtif.h"
#include "topogen/enllac_analisi.h"
#include "../general/obre_taules.h"

namespace libtif_prova {
namespace {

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

} // namespace
} // namespace libtif_prova
