// Pictures converted to and from BMP, against Pillow reading the sources and the outputs, djpeg decoding
// the JPEG that cjpeg makes of the same BMP, and pngcheck; and conversions that fail leaving no output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "raster/conversio_bmp.h"
#include "testenv.h"
#include "img_util.h"

namespace conversio_bmp_prova {
namespace {

namespace fs = std::filesystem;

std::string Peer(const std::string &arguments)
{
    return tvtest::CommandOutput("/usr/bin/python3 '" + tvtest::Fixture("conversio_imatges.py") + "' " + arguments +
                                 " 2>&1");
}

bool HiHa(const char *programa, const char *paquet)
{
    const bool hi_ha = tvtest::CommandOutput(std::string("command -v ") + programa + " >/dev/null && echo 1") == "1\n";
    if (!hi_ha) ADD_FAILURE() << programa << " (" << paquet << ") is missing: the output cannot be checked";
    return hi_ha;
}

std::string Q(const std::string &s) { return "'" + s + "'"; }

std::vector<std::string> Linies(const std::string &text)
{
    std::vector<std::string> v;
    size_t p = 0;
    for (size_t q; (q = text.find('\n', p)) != std::string::npos; p = q + 1) v.push_back(text.substr(p, q - p));
    if (p < text.size()) v.push_back(text.substr(p));
    return v;
}

class ConversioBMP : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tvtest::OpenMessageTables();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("conversio_bmp");
        ASSERT_TRUE(imgtest::HiHaPillow());
        ASSERT_EQ(Peer("fes " + Q(dir)), "");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string L(const std::string &nom) const { return dir + "/" + nom; }
    std::string Wc(const std::string &nom) const { return tvtest::W(L(nom)); }
    std::vector<std::string> Caixes() const
    {
        std::vector<std::string> v;
        for (auto &b : tvtest::User().boxes) v.push_back(b.text);
        return v;
    }
    std::vector<std::string> Fitxers() const
    {
        std::vector<std::string> v;
        for (auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string dir;
};

// Every picture kind, with and without a background colour, against the picture Pillow reads from the
// source laid over the same colour.
TEST_F(ConversioBMP, PicturesToBMPOverABackground)
{
    const COLOR_RGB blanc = 0xFFFFFF, violeta = 0x803010; // R 0x10, G 0x30, B 0x80
    struct {
        const char *font;
        const COLOR_RGB *fons;
        const char *fons_peer;
    } casos[] = {
        {"rgb.jpg", nullptr, "-"},        {"rgb.jpg", &blanc, "255,255,255"}, {"grey.jpg", &violeta, "16,48,128"},
        {"trans.gif", nullptr, "-"},      {"trans.gif", &violeta, "16,48,128"}, {"alpha.png", nullptr, "-"},
        {"alpha.png", &blanc, "255,255,255"},
    };
    std::string peer, nostre;
    for (size_t i = 0; i < std::size(casos); i++) {
        SCOPED_TRACE(std::string(casos[i].font) + " over " + casos[i].fons_peer);
        const std::string bmp = "sortida" + std::to_string(i) + ".bmp";
        tvtest::ResetUser();
        ASSERT_EQ(ConverteixImatgeABMP(Wc(bmp).c_str(), Wc(casos[i].font).c_str(), casos[i].fons), 0) << Caixes()[0];
        EXPECT_TRUE(tvtest::User().boxes.empty());
        peer += " + sobre_fons " + Q(L(casos[i].font)) + " " + casos[i].fons_peer;
        nostre += " + rgb " + Q(L(bmp));
    }
    const auto esperat = Linies(Peer(peer.substr(3))), llegit = Linies(Peer(nostre.substr(3)));
    ASSERT_EQ(esperat.size(), std::size(casos));
    for (size_t i = 0; i < std::size(casos); i++) EXPECT_EQ(llegit[i], esperat[i]) << casos[i].font << " " << casos[i].fons_peer;
    // The grey picture is grey in all three colours, as djpeg decodes it.
    ASSERT_TRUE(HiHa("djpeg", "libjpeg-turbo-progs"));
    ASSERT_EQ(ConverteixImatgeABMP(Wc("grey.bmp").c_str(), Wc("grey.jpg").c_str(), nullptr), 0);
    ASSERT_EQ(tvtest::CommandOutput("djpeg -rgb -pnm -outfile " + Q(L("grey.ppm")) + " " + Q(L("grey.jpg"))), "");
    const auto grisos = Linies(Peer("rgb " + Q(L("grey.bmp")) + " + rgb " + Q(L("grey.ppm"))));
    ASSERT_EQ(grisos.size(), 2u);
    EXPECT_EQ(grisos[0], grisos[1]);
}

// Alpha below 25 is transparent, 25 is not: over white the first shows white and the second its colour.
TEST_F(ConversioBMP, PNGAlphaThresholdOverWhite)
{
    const COLOR_RGB blanc = 0xFFFFFF;
    ASSERT_EQ(ConverteixImatgeABMP(Wc("a.bmp").c_str(), Wc("alpha.png").c_str(), &blanc), 0);
    const auto llegits = Linies(Peer("rgba " + Q(L("alpha.png")) + " + rgb " + Q(L("a.bmp"))));
    ASSERT_EQ(llegits.size(), 2u);
    const std::string &png = llegits[0], &bmp = llegits[1];
    // Pixel (1, 0) has alpha 24 and pixel (2, 0) alpha 25 (see the fixture); colours 40,0,0 and 80,0,0.
    ASSERT_EQ(png.substr(0, 13), "RGBA 13 7 000");
    EXPECT_EQ(bmp.substr(5, 18), "ffffffffffff500000");
}

TEST_F(ConversioBMP, BMPToPNGWithATransparentColour)
{
    ASSERT_TRUE(HiHa("pngcheck", "pngcheck"));
    const COLOR_RGB verd = 10 | 200 << 8 | 30 << 16;
    for (const COLOR_RGB *t : {&verd, static_cast<const COLOR_RGB *>(nullptr)}) {
        SCOPED_TRACE(t ? "transparent colour" : "none");
        ASSERT_EQ(ConverteixBMPAImatge(Wc("s.png").c_str(), Wc("colors.bmp").c_str(), t), 0);
        EXPECT_EQ(tvtest::CommandOutput("pngcheck -q " + Q(L("s.png")) + " >/dev/null && echo ok"), "ok\n");
        const auto llegits = Linies(Peer("rgba " + Q(L("s.png")) + " + rgb " + Q(L("colors.bmp"))));
        ASSERT_EQ(llegits.size(), 2u);
        const std::string &rgba = llegits[0], &rgb = llegits[1];
        ASSERT_EQ(rgba.substr(0, 10), "RGBA 13 7 ");
        const std::string px = rgb.substr(5), pxa = rgba.substr(10);
        ASSERT_EQ(pxa.size(), 13u * 7 * 8);
        int transparents = 0;
        for (size_t i = 0; i < 13 * 7; i++) {
            const std::string c = px.substr(6 * i, 6);
            EXPECT_EQ(pxa.substr(8 * i, 6), c) << i;
            const bool es_verd = c == "0ac81e";
            transparents += es_verd;
            EXPECT_EQ(pxa.substr(8 * i + 6, 2), t && es_verd ? "00" : "ff") << i;
        }
        EXPECT_GT(transparents, 0);
    }
}

// The JPEG is what cjpeg makes of the same BMP at quality 75, pixel for pixel after djpeg.
TEST_F(ConversioBMP, BMPToJPEGAtQuality75)
{
    ASSERT_TRUE(HiHa("cjpeg", "libjpeg-turbo-progs"));
    ASSERT_EQ(Peer("bmp " + Q(L("gran.bmp")) + " 40 24"), "");
    ASSERT_EQ(ConverteixBMPAImatge(Wc("s.JPG").c_str(), Wc("gran.bmp").c_str(), nullptr), 0);
    const std::string nostre = tvtest::CommandOutput("djpeg -pnm " + Q(L("s.JPG")) + " | md5sum");
    const std::string peer =
        tvtest::CommandOutput("cjpeg -quality 75 " + Q(L("gran.bmp")) + " | djpeg -pnm | md5sum");
    EXPECT_EQ(nostre, peer);
    const std::string q90 = tvtest::CommandOutput("cjpeg -quality 90 " + Q(L("gran.bmp")) + " | djpeg -pnm | md5sum");
    EXPECT_NE(nostre, q90);
}

// Mapped pixel by pixel (512 x 512, as many pixels as the level table has cells) and through the level
// table (513 x 512): every colour its own levels,
// and the transparent colour, and only it, transparent.
TEST_F(ConversioBMP, BMPToGIFReducedPalette)
{
    const COLOR_RGB verd = 10 | 200 << 8 | 30 << 16;
    const COLOR_RGB gris = 128 | 128 << 8 | 128 << 16; // no pixel has its levels: an entry of its own
    struct {
        int amplada, alcada;
        const COLOR_RGB *t;
        const char *peer;
    } casos[] = {{13, 7, nullptr, "-"}, {512, 512, &verd, "10,200,30"}, {513, 512, &verd, "10,200,30"},
                 {512, 512, &gris, "128,128,128"}, {513, 512, &gris, "128,128,128"}};
    std::string comprova;
    ASSERT_EQ(Peer("bmp " + Q(L("13.bmp")) + " 13 7 + bmp " + Q(L("512.bmp")) + " 512 512 + bmp " + Q(L("513.bmp")) +
                   " 513 512"),
              "");
    for (size_t i = 0; i < std::size(casos); i++) {
        const auto &c = casos[i];
        SCOPED_TRACE(std::to_string(c.amplada) + " " + c.peer);
        const std::string bmp = L(std::to_string(c.amplada) + ".bmp"), gif = "s" + std::to_string(i) + ".gif";
        ASSERT_EQ(ConverteixBMPAImatge(Wc(gif).c_str(), tvtest::W(bmp).c_str(), c.t), 0) << Caixes()[0];
        comprova += " + gif " + Q(L(gif)) + " " + Q(bmp) + " " + c.peer;
    }
    EXPECT_EQ(Peer(comprova.substr(3)), "ok\nok\nok\nok\nok\n");
}

// Refused names create nothing; a conversion that fails on the way leaves the old output whole and no
// working file beside it.
TEST_F(ConversioBMP, FailuresLeaveNoOutput)
{
    struct {
        const char *nom;
        bool cap_a_bmp;
        const char *missatge;
    } casos[] = {
        {"sortida.tif", true, "Wrong file extension. The file cannot be opened. ("},
        {"sortida.bmpx", false, "Wrong file extension. The file cannot be opened. ("},
    };
    const auto abans = Fitxers();
    for (auto &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        const int r = c.cap_a_bmp ? ConverteixImatgeABMP(Wc(c.nom).c_str(), Wc("rgb.jpg").c_str(), nullptr)
                                  : ConverteixBMPAImatge(Wc(c.nom).c_str(), Wc("colors.bmp").c_str(), nullptr);
        EXPECT_EQ(r, 1);
        ASSERT_EQ(Caixes().size(), 1u);
        EXPECT_EQ(Caixes()[0], std::string(c.missatge) + Wc(c.nom) + ")");
        EXPECT_EQ(Fitxers(), abans);
    }
    tvtest::ResetUser();
    EXPECT_EQ(ConverteixBMPAImatge(Wc("s.png").c_str(), Wc("colors.png").c_str(), nullptr), 1);
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Wrong file extension. The file cannot be opened. (" + Wc("colors.png") + ")"});

    // Cut sources: the row that cannot be read is named, and the old outputs stay as they were.
    const std::string bmp = tvtest::ReadFile(L("colors.bmp")), png = tvtest::ReadFile(L("alpha.png"));
    tvtest::WriteFile(L("tallat.bmp"), bmp.substr(0, bmp.size() - 40));
    tvtest::WriteFile(L("tallat.png"), png.substr(0, png.size() / 2));
    for (const char *sortida : {"vell.png", "vell.jpg", "vell.gif"}) {
        SCOPED_TRACE(sortida);
        tvtest::WriteFile(L(sortida), "old");
        tvtest::ResetUser();
        EXPECT_EQ(ConverteixBMPAImatge(Wc(sortida).c_str(), Wc("tallat.bmp").c_str(), nullptr), 1);
        ASSERT_FALSE(Caixes().empty());
        EXPECT_NE(Caixes()[0].find("tallat.bmp"), std::string::npos) << Caixes()[0];
        EXPECT_EQ(tvtest::ReadFile(L(sortida)), "old");
    }
    tvtest::WriteFile(L("vell.bmp"), "old");
    EXPECT_EQ(ConverteixImatgeABMP(Wc("vell.bmp").c_str(), Wc("tallat.png").c_str(), nullptr), 1);
    EXPECT_EQ(tvtest::ReadFile(L("vell.bmp")), "old");
    tvtest::ResetUser();
    EXPECT_EQ(ConverteixImatgeABMP(Wc("nou.bmp").c_str(), Wc("falta.gif").c_str(), nullptr), 1);
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Cannot open " + Wc("falta.gif") + " file."});
    auto finals = Fitxers();
    for (auto &f : finals) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
    EXPECT_FALSE(fs::exists(L("nou.bmp")));
}

} // namespace
} // namespace conversio_bmp_prova
