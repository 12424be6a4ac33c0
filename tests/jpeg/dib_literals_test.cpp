// Device-independent bitmaps against the literal values of the published format: the sizes of rows and colour
// tables, corrupt run-length bitmaps refused, and patterns stretched and turned along a line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ajuts_dib.h"
#include "jpeg/dib_qx.h"
#include "testenv.h"

namespace dib_prova {
namespace {

namespace fs = std::filesystem;

TEST(DIBMides, RowsAndColourTablesOfThePublishedFormat)
{
    EXPECT_EQ(DonaAmpladaFilaDIB(1, 24), 4u);
    EXPECT_EQ(DonaAmpladaFilaDIB(3, 24), 12u);
    EXPECT_EQ(DonaAmpladaFilaDIB(5, 1), 4u);
    EXPECT_EQ(DonaAmpladaFilaDIB(33, 1), 8u);
    EXPECT_EQ(DonaAmpladaFilaDIB(5, 8), 8u);
    EXPECT_EQ(DonaAmpladaFilaDIB(5, 4), 4u);
    EXPECT_EQ(DonaAmpladaFilaDIB(5, 16), 0u);
    EXPECT_EQ(DonaAmpladaFilaMonocrom(9), 2u);
    EXPECT_EQ(DonaAmpladaFilaMonocrom(17), 4u);
    EXPECT_EQ(ArrodoneixAMultipleDe8(15), 8);
    BITMAPINFOHEADER c{};
    c.biSize = 40;
    c.biBitCount = 8;
    EXPECT_EQ(DonaNombreColorsDIB(&c), 256u);
    EXPECT_EQ(DonaMidaPaletaDIB(&c), 1024u);
    c.biClrUsed = 16;
    EXPECT_EQ(DonaNombreColorsDIB(&c), 16u);
    c.biBitCount = 24;
    c.biClrUsed = 0;
    EXPECT_EQ(DonaNombreColorsDIB(&c), 0u);
    BITMAPCOREHEADER os2{12, 4, 4, 1, 4};
    EXPECT_EQ(DonaNombreColorsDIB(reinterpret_cast<BITMAPINFOHEADER *>(&os2)), 16u);
    EXPECT_EQ(DonaMidaPaletaDIB(reinterpret_cast<BITMAPINFOHEADER *>(&os2)), 48u);
}

TEST_F(DIB, CorruptBitmapsAreRefusedNotOverrun)
{
    struct Cas {
        const char *nom;
        std::string fitxer;
    } casos[] = {
        // A run of 9 into a row of 5.
        {"run.bmp", BMPRLE8(std::string("\x09\x01\x00\x01", 4))},
        // An absolute run of 7 into a row of 5.
        {"absolut.bmp", BMPRLE8(std::string("\x00\x07\x01\x02\x03\x04\x05\x06\x07\x00\x00\x01", 12))},
        // Packets that end before the rows do.
        {"curt.bmp", BMPRLE8(std::string("\x02\x01", 2))},
        // Colours used far beyond the block.
        {"colors.bmp", BMPRLE8(std::string("\x05\x01\x00\x00\x05\x02\x00\x01", 8), 0x7fffffff)},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        const std::string cami = dir + "/" + c.nom;
        tvtest::WriteFile(cami, c.fitxer);
        BITMAPINFOHEADER *dib = LlegeixBMPEnMemoria(tvtest::W(cami).c_str(), GMEM_MOVEABLE);
        ASSERT_NE(dib, nullptr) << Caixa();
        EXPECT_EQ(ConverteixDIBA24Bits(dib, GMEM_MOVEABLE), nullptr);
        EXPECT_EQ(Caixa(), "Unsupported raster file type.");
        AlliberaDIB(dib);
    }
    // Not a BMP.
    tvtest::ResetUser();
    tvtest::WriteFile(dir + "/no.bmp", "GIF89a and more bytes");
    EXPECT_EQ(LlegeixBMPEnMemoria(tvtest::W(dir + "/no.bmp").c_str(), GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(Caixa(), "Not a BMP image");
}

// A 24-bit DIB of w x h whose pixel (x, stored row y) is (x, y, 7).
BITMAPINFOHEADER *Patro(int32_t w, int32_t h)
{
    const uint32_t fila = DonaAmpladaFilaDIB(w, 24);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + size_t(fila) * size_t(h));
    auto *d = static_cast<BITMAPINFOHEADER *>(GlobalLock(g));
    d->biSize = 40;
    d->biWidth = w;
    d->biHeight = h;
    d->biPlanes = 1;
    d->biBitCount = 24;
    d->biSizeImage = fila * uint32_t(h);
    unsigned char *p = reinterpret_cast<unsigned char *>(d) + 40;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            p[size_t(y) * fila + 3 * size_t(x)] = uint8_t(x);
            p[size_t(y) * fila + 3 * size_t(x) + 1] = uint8_t(y);
            p[size_t(y) * fila + 3 * size_t(x) + 2] = 7;
        }
    return d;
}

const unsigned char *Pixel(const BITMAPINFOHEADER *d, int32_t x, int32_t y)
{
    return reinterpret_cast<const unsigned char *>(d) + 40 + size_t(y) * DonaAmpladaFilaDIB(d->biWidth, 24) + 3 * size_t(x);
}

TEST_F(DIB, PatternsAlongALine)
{
    BITMAPINFOHEADER *p = Patro(3, 2);
    // A horizontal line twice the pattern's width: the pattern twice side by side, unturned.
    POINT a{5, 9}, b{11, 9};
    double angle = 1;
    BITMAPINFOHEADER *e = EstiraDIBAlLlargDeLinia(p, &a, &b, &angle, GMEM_MOVEABLE, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(angle, 0.0);
    ASSERT_EQ(e->biWidth, 6);
    ASSERT_EQ(e->biHeight, 2);
    for (int32_t y = 0; y < 2; y++)
        for (int32_t x = 0; x < 6; x++) {
            EXPECT_EQ(Pixel(e, x, y)[0], x % 3);
            EXPECT_EQ(Pixel(e, x, y)[1], y);
        }
    AlliberaDIB(e);
    // Coinciding points: one copy, angle 0; a length factor of 2.5 on a line of 2 gives 5 columns.
    e = EstiraDIBAlLlargDeLinia(p, &a, &a, &angle, GMEM_MOVEABLE, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->biWidth, 3);
    EXPECT_EQ(angle, 0.0);
    AlliberaDIB(e);
    POINT c{7, 9};
    e = EstiraDIBAlLlargDeLinia(p, &a, &c, &angle, GMEM_MOVEABLE, 0x300);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->biWidth, 5);
    AlliberaDIB(e);
    // Upwards (y grows downwards) by one pattern length (repeat count 1): a quarter turn, nearest samples,
    // box of the whole image: stored row j, column i of the result is the pattern's column j of stored row 1 - i.
    POINT baix{0, 10}, dalt{0, 0};
    BITMAPINFOHEADER *g = GiraDIB(p, &baix, &dalt, GMEM_MOVEABLE, 0x10 | 0x2 | 0x4);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->biWidth, 2);
    ASSERT_EQ(g->biHeight, 3);
    for (int32_t j = 0; j < 3; j++)
        for (int32_t i = 0; i < 2; i++) {
            SCOPED_TRACE(testing::Message() << i << " " << j);
            EXPECT_EQ(Pixel(g, i, j)[0], j);
            EXPECT_EQ(Pixel(g, i, j)[1], 1 - i);
            EXPECT_EQ(Pixel(g, i, j)[2], 7);
        }
    AlliberaDIB(g);
    // Bilinear at the centre of a pixel gives the pixel; no points, no result.
    unsigned char v[3];
    InterpolaPixelDIB(v, reinterpret_cast<unsigned char *>(p) + 40, 1.5, 0.5, 3, 2, DonaAmpladaFilaDIB(3, 24));
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(GiraDIB(p, nullptr, &dalt, GMEM_MOVEABLE, 0), nullptr);
    AlliberaDIB(p);
}

} // namespace
} // namespace dib_prova
