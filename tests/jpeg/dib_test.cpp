// Device-independent bitmaps against Pillow reading the same ".bmp" files: 1-bit, 8-bit and run-length
// 8-bit pictures brought to 24 bits, crops and enlargements compared pixel by pixel; and the size question of
// a bitmap no block can hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "general/missatge.h"
#include "jpeg/dib_qx.h"
#include "testenv.h"
#include "ajuts_dib.h"

namespace dib_prova {
namespace {

namespace fs = std::filesystem;
const char kPython[] = "/usr/bin/python3";

bool HiHaPillow()
{
    static const bool hi_ha = tvtest::CommandOutput(std::string(kPython) + " -c 'import PIL; print(1)' 2>/dev/null") == "1\n";
    if (!hi_ha) ADD_FAILURE() << "Pillow (python3-pil) is missing: the bitmaps cannot be compared";
    return hi_ha;
}

std::string Pillow(const std::string &programa, const std::vector<std::string> &arguments)
{
    std::string ordre = std::string(kPython) + " -c \"" + programa + "\"";
    for (auto &a : arguments) ordre += " '" + a + "'";
    return tvtest::CommandOutput(ordre + " 2>&1");
}

// The picture as Pillow reads it: width, height, then the RGB bytes of the rows from the top, in hex.
std::string VistaPillow(const std::string &cami)
{
    return Pillow("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                  "print(im.size[0], im.size[1], im.tobytes().hex())",
                  {cami});
}

// The same of a 24-bit DIB of ours: its rows are stored from the bottom, B, G, R.
std::string Vista(const BITMAPINFOHEADER *dib)
{
    const uint32_t fila = DonaAmpladaFilaDIB(dib->biWidth, 24);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(dib) + dib->biSize;
    static const char d[] = "0123456789abcdef";
    std::string hex;
    for (int32_t y = dib->biHeight - 1; y >= 0; y--)
        for (int32_t x = 0; x < dib->biWidth; x++)
            for (int c = 2; c >= 0; c--) {
                const unsigned char b = p[size_t(y) * fila + 3 * size_t(x) + size_t(c)];
                hex += d[b >> 4];
                hex += d[b & 15];
            }
    return std::to_string(dib->biWidth) + " " + std::to_string(dib->biHeight) + " " + hex + "\n";
}

TEST_F(DIB, PalettePicturesBroughtTo24BitsAsPillowReadsThem)
{
    ASSERT_TRUE(HiHaPillow());
    // Widths whose rows need padding; 1-bit and 8-bit palettes, as Pillow writes them.
    const std::string fes =
        "import sys\nfrom PIL import Image\n"
        "d = sys.argv[1]\n"
        "im = Image.new('P', (5, 3)); im.putpalette([i % 256 for i in range(768)][::-1])\n"
        "im.putdata([0, 7, 255, 3, 9, 1, 2, 3, 4, 5, 200, 100, 50, 25, 12]); im.save(d + '/p8.bmp')\n"
        "b = Image.new('1', (13, 2)); b.putdata([255 * ((i * 7) % 3 == 0) for i in range(26)]); b.save(d + '/p1.bmp')\n"
        "print('ok')";
    ASSERT_EQ(Pillow(fes, {dir}), "ok\n");
    for (const char *nom : {"p8.bmp", "p1.bmp"}) {
        SCOPED_TRACE(nom);
        const std::string cami = dir + "/" + nom;
        BITMAPINFOHEADER *dib = LlegeixBMPEnMemoria(tvtest::W(cami).c_str(), GMEM_MOVEABLE);
        ASSERT_NE(dib, nullptr) << Caixa();
        BITMAPINFOHEADER *rgb = ConverteixDIBA24Bits(dib, GMEM_MOVEABLE);
        ASSERT_NE(rgb, nullptr) << Caixa();
        EXPECT_EQ(Vista(rgb), VistaPillow(cami));
        // Written back as a file, Pillow reads the same pixels.
        const std::string escrit = dir + "/24_" + nom;
        ASSERT_EQ(EscriuDIBComBMP(tvtest::W(escrit).c_str(), rgb, 0), 0) << Caixa();
        EXPECT_EQ(VistaPillow(escrit), VistaPillow(cami));
        AlliberaDIB(rgb);
        AlliberaDIB(dib);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << Caixa();
}

TEST_F(DIB, RunLength8BitRowsAsPillowReadsThem)
{
    ASSERT_TRUE(HiHaPillow());
    // Bottom row: a run of 2 of index 1, an absolute run of 3 (padded to an even length), end of line; top
    // row: a run of 5 of index 3, end of bitmap.
    const std::string paquets("\x02\x01\x00\x03\x00\x02\x01\x00\x00\x00\x05\x03\x00\x01", 14);
    const std::string cami = dir + "/rle.bmp";
    tvtest::WriteFile(cami, BMPRLE8(paquets));
    BITMAPINFOHEADER *dib = LlegeixBMPEnMemoria(tvtest::W(cami).c_str(), GMEM_MOVEABLE);
    ASSERT_NE(dib, nullptr) << Caixa();
    BITMAPINFOHEADER *rgb = ConverteixDIBA24Bits(dib, GMEM_MOVEABLE);
    ASSERT_NE(rgb, nullptr) << Caixa();
    EXPECT_EQ(Vista(rgb), VistaPillow(cami));
    AlliberaDIB(rgb);
    AlliberaDIB(dib);
}

TEST_F(DIB, CropsAndEnlargementsAsPillowMakesThem)
{
    ASSERT_TRUE(HiHaPillow());
    const std::string fes = "import sys\nfrom PIL import Image\n"
                            "im = Image.new('RGB', (7, 4)); im.putdata([(i * 9, 255 - i * 5, i * 3 % 256) for i in range(28)])\n"
                            "im.info['dpi'] = (72, 72); im.save(sys.argv[1] + '/a.bmp', dpi=(72, 72))\n"
                            "im.crop((2, 4 - 3, 6, 4 - 1)).save(sys.argv[1] + '/retall.bmp')\n"
                            "im.crop((1, 0, 7, 4)).save(sys.argv[1] + '/retall_vora.bmp')\n"
                            "im.resize((21, 12), Image.NEAREST).save(sys.argv[1] + '/ampli.bmp')\nprint('ok')";
    ASSERT_EQ(Pillow(fes, {dir}), "ok\n");
    BITMAPINFOHEADER *dib = LlegeixBMPEnMemoria(tvtest::W(dir + "/a.bmp").c_str(), GMEM_MOVEABLE);
    ASSERT_NE(dib, nullptr) << Caixa();
    // Stored rows 1 to 2 are the picture's rows 2 to 1 from the top.
    BITMAPINFOHEADER *r = RetallaDIB(dib, GMEM_MOVEABLE, 2, 6, 1, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Vista(r), VistaPillow(dir + "/retall.bmp"));
    AlliberaDIB(r);
    // The far ends are reduced to the picture.
    r = RetallaDIB(dib, GMEM_MOVEABLE, 1, 100, 0, 100);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Vista(r), VistaPillow(dir + "/retall_vora.bmp"));
    AlliberaDIB(r);
    // An origin before the picture, or an empty crop, makes nothing.
    EXPECT_EQ(RetallaDIB(dib, GMEM_MOVEABLE, -2, 3, 0, 2), nullptr);
    EXPECT_EQ(RetallaDIB(dib, GMEM_MOVEABLE, 0, 3, -1, 2), nullptr);
    EXPECT_EQ(RetallaDIB(dib, GMEM_MOVEABLE, 3, 3, 0, 2), nullptr);
    BITMAPINFOHEADER *a = AmpliaDIB(dib, GMEM_MOVEABLE, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Vista(a), VistaPillow(dir + "/ampli.bmp"));
    EXPECT_EQ(a->biXPelsPerMeter, dib->biXPelsPerMeter / 3);
    EXPECT_EQ(dib->biXPelsPerMeter, 2835); // 72 dots per inch as Pillow writes it
    EXPECT_EQ(AmpliaDIB(dib, GMEM_MOVEABLE, 0), nullptr);
    AlliberaDIB(a);
    AlliberaDIB(dib);
}

TEST_F(DIB, ADeviceBitmapThroughThePlatformLayer)
{
    ASSERT_TRUE(HiHaPillow());
    const std::string fes = "import sys\nfrom PIL import Image\n"
                            "im = Image.new('P', (6, 3)); im.putpalette([(i * 37) % 256 for i in range(768)])\n"
                            "im.putdata([i * 13 % 256 for i in range(18)]); im.save(sys.argv[1] + '/d.bmp')\n"
                            "print(' '.join('%d,%d,%d' % im.convert('RGB').getpixel((x, y)) for y in range(3) for x in range(6)))";
    const std::string esperat = Pillow(fes, {dir});
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP b = CreaBitmapDesDeBMP(dc, tvtest::W(dir + "/d.bmp").c_str(), GMEM_MOVEABLE);
    ASSERT_NE(b, nullptr) << Caixa();
    HGDIOBJ antic = SelectObject(dc, b);
    std::string llegit;
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 6; x++) {
            const COLORREF c = GetPixel(dc, x, y);
            llegit += (llegit.empty() ? "" : " ") + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
                      std::to_string(GetBValue(c));
        }
    EXPECT_EQ(llegit + "\n", esperat);
    SelectObject(dc, antic);
    DeleteObject(b);
    DeleteDC(dc);
    EXPECT_EQ(CreaBitmapDesDeBMP(dc, tvtest::W(dir + "/cap.bmp").c_str(), GMEM_MOVEABLE), nullptr);
}

// A BMP whose size no block can hold (a sparse file of 8 TiB): the size question is asked with the size, No
// gives up, and Yes measures again, finds the same size and ends with "Out of memory" instead of asking for
// ever; with the boxes silenced, where the question counts as Yes, the loop ends the same way. In a child
// whose allocator answers a refused block with null (AddressSanitizer's would end the process instead).
TEST(DIBMidaChild, DISABLED_TheSizeQuestionsRetryEnds)
{
    tvtest::OpenMessageTables();
    const std::string dir = tvtest::NewFolder("dib_mida");
    const std::string cami = dir + "/enorme.bmp";
    tvtest::WriteFile(cami, std::string("BM") + std::string(12, '\0'));
    const uintmax_t mida = uintmax_t(8) << 40;
    std::error_code error;
    fs::resize_file(cami, mida, error);
    ASSERT_FALSE(error) << "no sparse file of 8 TiB here: " << error.message();
    const std::string pregunta = "Not enough memory (" + std::to_string(mida - 14) + " bytes)\nIf the file size";
    struct {
        int resposta; // 0: silenced
        std::vector<std::string> caixes;
    } casos[] = {{IDNO, {pregunta}}, {IDYES, {pregunta, "Out of memory"}}, {0, {}}};
    for (auto &c : casos) {
        SCOPED_TRACE(c.resposta);
        tvtest::ResetUser();
        if (c.resposta) tvtest::User().QueueAnswer(c.resposta);
        ModeMut = c.resposta ? 0 : 1;
        EXPECT_EQ(LlegeixBMPEnMemoria(tvtest::W(cami).c_str(), GMEM_MOVEABLE), nullptr);
        ModeMut = 0;
        std::vector<std::string> caixes;
        for (auto &b : tvtest::User().boxes) caixes.push_back(b.text.substr(0, c.caixes.empty() ? 0 : pregunta.size()));
        if (c.resposta) {
            std::vector<std::string> esperat;
            for (auto &t : c.caixes) esperat.push_back(t.substr(0, pregunta.size()));
            EXPECT_EQ(caixes, esperat);
        }
    }
    fs::remove_all(dir);
}

TEST(DIBMida, TheSizeQuestionsRetryEnds)
{
    const char *abans = getenv("ASAN_OPTIONS");
    const std::string antic = abans ? abans : "";
    setenv("ASAN_OPTIONS", (antic + (antic.empty() ? "" : ":") + "allocator_may_return_null=1").c_str(), 1);
    const int r = tvtest::RunChildTest("DIBMidaChild.DISABLED_TheSizeQuestionsRetryEnds");
    if (abans)
        setenv("ASAN_OPTIONS", antic.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(r, 0);
}

} // namespace
} // namespace dib_prova
