// The JPEG and PNG codecs on what needs no outside reader: the row limit of a JPEG written whole, densities
// brought to dots per inch, files deleted with their RELs, and a PNG that cannot be written leaving the
// older file whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <jpeglib.h>

#include "ajuts_jpeg_png.h"
#include "jpeg/jpeg_qx.h"
#include "jpeg/midesimg.h"
#include "jpeg/png_qx.h"
#include "testenv.h"

// Named: the files of a test folder compile together as one unit.
namespace jpeg_png_prova {
namespace {

TEST_F(JpegPng, JPEGDeMesDe65499FilesNomesEnFranges)
{
    const std::string cami = dir + "/alt.jpg";
    EXPECT_EQ(EscriuJPEG(cami, 1, 2, 65500, 0), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(DarreraCaixa(), "The number of columns or rows in the image exceeds the maximum dimensions of this "
                              "format: ('65500', '*.jpg;*.jpeg')");
    tvtest::ResetUser();
    ASSERT_EQ(EscriuJPEG(cami, 1, 2, 65500, 1000), 0) << DarreraCaixa();
    int32_t h = 0;
    EXPECT_EQ(DonaInfoImatgeJPEG(tvtest::W(cami).c_str(), nullptr, &h, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(h, 65500);
}

TEST_F(JpegPng, JPEGResolucioIEsborrat)
{
    struct {
        UINT8 unitat;
        UINT16 x, y;
        int resultat;
        double rx, ry;
    } casos[] = {{2, 100, 100, 0, 254, 254}, {1, 300, 72, 0, 300, 72}, {0, 1, 1, 1, 0, 0}, {3, 5, 5, 1, 0, 0}};
    for (auto &c : casos) {
        jpeg_decompress_struct d{};
        d.density_unit = c.unitat;
        d.X_density = c.x;
        d.Y_density = c.y;
        double rx = -1, ry = -1;
        EXPECT_EQ(DonaResolucioJPEG(&d, &rx, &ry), c.resultat);
        EXPECT_DOUBLE_EQ(rx, c.rx);
        EXPECT_DOUBLE_EQ(ry, c.ry);
    }
    tvtest::ResetUser();
    EXPECT_EQ(DonaBitsPerPixelJPEG(tvtest::W(dir + "/falta.jpg").c_str()), 0);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(DarreraCaixa().find("falta.jpg"), std::string::npos);
    const std::string carpeta = tvtest::NewFolder("punt.dir");
    tvtest::WriteFile(carpeta + "/foto.jpg", "x");
    tvtest::WriteFile(carpeta + "/fotoJ.rel", "x");
    tvtest::WriteFile(carpeta + "/foto.png", "x");
    tvtest::WriteFile(carpeta + "/fotoG.rel", "x");
    EXPECT_EQ(EsborraFitxerJPEG(tvtest::W(carpeta + "/foto.jpg").c_str()), 0);
    EXPECT_EQ(EsborraFitxerPNG(tvtest::W(carpeta + "/foto.png").c_str()), 0);
    EXPECT_EQ(EsborraFitxerPNG(tvtest::W(carpeta + "/foto.png").c_str()), 0);
    for (const char *n : {"foto.jpg", "fotoJ.rel", "foto.png", "fotoG.rel"})
        EXPECT_FALSE(fopen((carpeta + "/" + n).c_str(), "rb")) << n;
}

TEST_F(JpegPng, FailedTransparentPNGLeavesTheOldFileWhole)
{
    // Sizes that libpng refuses: nothing is written over the older picture, and nothing is left beside it.
    const std::string cami = dir + "/vell.png";
    struct {
        uint32_t amplada, alcada;
    } casos[] = {{0, 2}, {3, 0}, {0x7fffffffu, 1}};
    for (auto &c : casos) {
        SCOPED_TRACE(std::to_string(c.amplada) + " x " + std::to_string(c.alcada));
        tvtest::WriteFile(cami, "the older picture");
        EXPECT_FALSE(EscriuPNGTransparent(tvtest::W(cami).c_str(), c.amplada, c.alcada));
        EXPECT_EQ(tvtest::ReadFile(cami), "the older picture");
        for (auto &e : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(e.path().extension(), ".png") << e.path();
    }
    // A whole one takes its place.
    ASSERT_TRUE(EscriuPNGTransparent(tvtest::W(cami).c_str(), 2, 1));
    EXPECT_EQ(tvtest::ReadFile(cami).substr(1, 3), "PNG");
}

} // namespace
} // namespace jpeg_png_prova
