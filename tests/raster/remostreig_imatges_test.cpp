// Pictures resampled into a target grid: PNG, GIF and JPEG sources made by Pillow, resampled with an
// identity transformation onto a grid that reaches past them, and read back by Pillow: the cells inside
// keep the source's pixels, the cells outside get each kind's fill (transparent white, the GIF's last
// palette index or its transparent one, white).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "raster/LibImg_remostreig.h"
#include "refsys/f_snyder.h"
#include "img_util.h"
#include "ajuts_remostreig_imatges.h"

namespace remostreig_imatges_prova {
namespace {

namespace fs = std::filesystem;

bool HiHaPillow()
{
    static const bool hi_ha =
        tvtest::CommandOutput("/usr/bin/python3 -c 'import PIL; print(1)' 2>/dev/null") == "1\n";
    if (!hi_ha) ADD_FAILURE() << "python3-pil is missing: the pictures cannot be made nor read";
    return hi_ha;
}

std::string Python(const std::string &programa)
{
    return tvtest::CommandOutput("/usr/bin/python3 -c \"" + programa + "\" 2>&1");
}

TEST_F(RemostreigImatges, PNGAmbBlancTransparentForaDeLaFont)
{
    if (!HiHaPillow()) return;
    Python("from PIL import Image\nim = Image.new('RGBA', (4, 3))\n"
           "im.putdata([(10 * i, 20, 255 - i, 200) for i in range(12)])\nim.save('" + dir + "/a.png')");
    ASSERT_EQ(Remostreja(dir + "/a.png", dir + "/b.png", 0, 2), 0) << imgtest::Caixa();
    const std::string llegit = Python("from PIL import Image\nim = Image.open('" + dir + "/b.png')\n"
                                      "print(im.mode, im.size, ' '.join('%d,%d,%d,%d' % p for p in im.getdata()))");
    std::string esperat = "RGBA (6, 3)";
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 6; c++) {
            const int i = r * 4 + c + 1;
            esperat += c < 3 ? " " + std::to_string(10 * i) + ",20," + std::to_string(255 - i) + ",200" : " 255,255,255,0";
        }
    EXPECT_EQ(llegit, esperat + "\n");
}

TEST_F(RemostreigImatges, GIFAmbElDarrerIndexIElTauler)
{
    if (!HiHaPillow()) return;
    // A palette of four colours and no transparency: the fill is index 3.
    Python("from PIL import Image\nim = Image.new('P', (4, 3))\nim.putpalette([0,0,0, 255,0,0, 0,255,0, 0,0,255])\n"
           "im.putdata([i % 3 for i in range(12)])\nim.save('" + dir + "/a.gif', optimize=False)");
    const std::string llegeix = "from PIL import Image\nim = Image.open('" + dir +
                                "/b.gif')\nprint(im.size, ' '.join(str(p) for p in im.getdata()))";
    ASSERT_EQ(Remostreja(dir + "/a.gif", dir + "/b.gif", 0, 2), 0);
    std::string esperat = "(6, 3)";
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 6; c++) esperat += " " + std::to_string(c < 3 ? (r * 4 + c + 1) % 3 : 3);
    EXPECT_EQ(Python(llegeix), esperat + "\n");
    // The checkerboard veil: every cell whose column + row is odd is the fill index.
    ASSERT_EQ(Remostreja(dir + "/a.gif", dir + "/b.gif", 0, 3), 0);
    esperat = "(6, 3)";
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 6; c++) esperat += " " + std::to_string(c < 3 && (r + c) % 2 == 0 ? (r * 4 + c + 1) % 3 : 3);
    EXPECT_EQ(Python(llegeix), esperat + "\n");
}

TEST_F(RemostreigImatges, JPEGGrisAmbBlancForaDeLaFont)
{
    if (!HiHaPillow()) return;
    Python("from PIL import Image\nim = Image.new('L', (4, 3), 40)\nim.save('" + dir + "/a.jpg', quality=100)");
    ASSERT_EQ(Remostreja(dir + "/a.jpg", dir + "/b.jpg", 1, 2), 0);
    // Lossy both ways: a flat grey stays within a few levels, and white beside it.
    const std::string llegit = Python("from PIL import Image\nim = Image.open('" + dir + "/b.jpg')\n"
                                      "print(im.mode, im.size)\nprint(' '.join(str(p) for p in im.getdata()))");
    ASSERT_EQ(llegit.substr(0, llegit.find('\n')), "L (6, 3)");
    std::vector<int> px;
    for (size_t p = llegit.find('\n') + 1; p < llegit.size();) {
        size_t q = llegit.find_first_of(" \n", p);
        px.push_back(std::stoi(llegit.substr(p, q - p)));
        p = q + 1;
    }
    ASSERT_EQ(px.size(), 18u);
    for (int r = 0; r < 3; r++) {
        EXPECT_NEAR(px[(size_t)r * 6], 40, 12) << r;
        EXPECT_NEAR(px[(size_t)r * 6 + 5], 255, 12) << r;
    }
}

TEST_F(RemostreigImatges, UnValorNegatiuEsZeroINoDonaLaVolta)
{
    if (!HiHaPillow()) return;
    // Red 10 and 100 in two pixels; four target cells of half a pixel: bilinearly 10 - 90 / 4 = -12.5 in the
    // outer half of the first pixel (rounded to -13), which is 0 in the picture, not 243.
    Python("from PIL import Image\nim = Image.new('RGBA', (2, 1))\nim.putdata([(10, 0, 0, 255), (100, 0, 0, 255)])\n"
           "im.save('" + dir + "/v.png')");
    uint8_t te_nd = 0;
    double nd = 0;
    ASSERT_EQ(RemostrejaRaster((dir + "/v.png").c_str(), 0, 2, 0, 1, 1, 1, 2, 1, 0, 1, 1, 0, 0, (dir + "/w.png").c_str(),
                               0, 2, 0, 1, 0.5, 1, 4, 1, 0, 1, &te_nd, &nd, nullptr, 1, 75, 1, 2),
              0)
        << imgtest::Caixa();
    EXPECT_EQ(Python("from PIL import Image\nprint([p[0] for p in Image.open('" + dir + "/w.png').getdata()])"),
              "[0, 33, 78, 123]\n");
}

// Pictures whose header claims far more than the file or the memory budget can hold: refused with a message
// naming the file, before any plane is reserved for them. A 69-byte PNG claiming 100,000 x 100,000 pixels (40
// GB of planes) and 10,000 x 10,000 (within the budget, but no zlib stream of 57 bytes holds 12 MB of rows),
// and a JPEG of a few hundred bytes whose frame claims 60,000 x 60,000.
TEST_F(RemostreigImatges, UnaCapcaleraQueDemanaMesDelQueHiHaEsRefusada)
{
    if (!HiHaPillow()) return;
    const std::string png = "import struct, zlib\n"
                            "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
                            "def png(w, h, nom):\n"
                            "    s = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))\n"
                            "    s += chunk(b'IDAT', zlib.compress(bytes(200), 9)) + chunk(b'IEND', b'')\n"
                            "    open(nom, 'wb').write(s)\n"
                            "    print(len(s))\n";
    EXPECT_EQ(Python(png + "png(100000, 100000, '" + dir + "/gran.png')\npng(10000, 10000, '" + dir + "/mitja.png')"),
              "69\n69\n");
    // A baseline JPEG made by Pillow, its frame header rewritten to 60,000 x 60,000.
    Python("from PIL import Image\nimport io, struct\nb = io.BytesIO()\nImage.new('RGB', (16, 16), (9, 90, 200)).save(b, 'JPEG')\n"
           "s = bytearray(b.getvalue())\ni = s.index(b'\\xff\\xc0')\ns[i + 5:i + 9] = struct.pack('>HH', 60000, 60000)\n"
           "open('" + dir + "/gran.jpg', 'wb').write(bytes(s))");
    ASSERT_LT(fs::file_size(dir + "/gran.jpg"), 2000u);
    struct Cas {
        const char *font, *sortida;
        int32_t costat;
        const char *causa;
    } casos[] = {
        {"gran.png", "b.png", 100000, "too large"},
        {"mitja.png", "b.png", 10000, "corrupted"},
        {"gran.jpg", "b.jpg", 60000, "too large"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.font);
        imgtest::Prepara();
        uint8_t te_nd = 0;
        double nd = 0;
        const std::string font = dir + "/" + c.font;
        const double costat = c.costat;
        EXPECT_EQ(RemostrejaRaster(font.c_str(), 0, costat, 0, costat, 1, 1, c.costat, c.costat, 0, 1, 1, 0, 0,
                                   (dir + "/" + c.sortida).c_str(), 0, costat, 0, costat, costat / 8, costat / 8, 8, 8,
                                   0, 1, &te_nd, &nd, nullptr, 1, 75, 0, 2),
                  1);
        US_FONT_REMOSTREIG us{};
        DonaUsFontRemostreig(&us);
        EXPECT_EQ(us.bytes_maxims, 0u);
        const std::string caixa = imgtest::Caixa();
        EXPECT_NE(caixa.find(font), std::string::npos) << caixa;
        EXPECT_NE(caixa.find(c.causa), std::string::npos) << caixa;
    }
}

} // namespace
} // namespace remostreig_imatges_prova
