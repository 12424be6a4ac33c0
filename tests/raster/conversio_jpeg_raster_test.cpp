// JPEG files decoded into ".img" bands: the cells against djpeg decoding the same file with the same
// settings (grey, colour, quantised to a palette without dithering, scaled), the rows and row index read by a
// separate Python reader, and the REL read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/palclrgb.h"
#include "general/ini.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "raster/conversio_jpeg_raster.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "img_util.h"

namespace conversio_jpeg_raster_prova {
namespace {

namespace fs = std::filesystem;

std::string Q(const std::string &s) { return "'" + s + "'"; }

class JPEGARaster : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("jpeg_raster");
        ASSERT_EQ(tvtest::CommandOutput("/usr/bin/python3 '" + tvtest::Fixture("conversio_imatges.py") + "' fes " +
                                        Q(dir) + " 2>&1"),
                  "");
        ASSERT_EQ(tvtest::CommandOutput("command -v djpeg >/dev/null && echo 1"), "1\n")
            << "djpeg (libjpeg-turbo-progs) is missing: the cells cannot be compared";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string L(const std::string &nom) const { return dir + "/" + nom; }
    std::string Wc(const std::string &nom) const { return tvtest::W(L(nom)); }

    // djpeg's samples (after the PNM header) of the file with the options.
    std::vector<int> Djpeg(const std::string &opcions, const std::string &jpeg, int *w, int *h, int *canals)
    {
        const std::string pnm = tvtest::CommandOutput("djpeg -pnm " + opcions + " " + Q(L(jpeg)));
        char tipus = 0;
        int maxim = 0, n = 0;
        if (sscanf(pnm.c_str(), "P%c %d %d %d%n", &tipus, w, h, &maxim, &n) != 4) return {};
        *canals = tipus == '6' ? 3 : 1;
        std::vector<int> v;
        for (size_t i = size_t(n) + 1; i < pnm.size(); i++) v.push_back((unsigned char)pnm[i]);
        return v;
    }
    // The cells of an RLE byte band as the Python reader decodes them, through its row index.
    std::vector<int> Celles(const std::string &img, int w, int h)
    {
        std::vector<int> v;
        for (auto &linia : imgtest::LiniesLector({"rows", L(img), "-1", std::to_string(w), std::to_string(h)})) {
            const size_t dos = linia.find(':');
            if (dos == std::string::npos) continue;
            std::istringstream s(linia.substr(dos + 1));
            for (int x; s >> x;) v.push_back(x);
        }
        return v;
    }
    std::string dir;
};

TEST_F(JPEGARaster, GreyBandAsDjpegDecodesIt)
{
    struct {
        const char *jpeg;
        int num, den;
        const char *djpeg;
    } casos[] = {{"rgb.jpg", 1, 1, "-grayscale"}, {"grey.jpg", 1, 1, ""}, {"rgb.jpg", 1, 2, "-grayscale -scale 1/2"}};
    for (auto &c : casos) {
        SCOPED_TRACE(std::string(c.jpeg) + " " + c.djpeg);
        ASSERT_EQ(ConverteixJPEGARaster(Wc(c.jpeg).c_str(), Wc("g.img").c_str(), nullptr, nullptr, 0, c.num, c.den,
                                        JPEG_RASTER_SENSE_LLINATGE),
                  0)
            << imgtest::Caixa();
        int w = 0, h = 0, canals = 0;
        const auto esperat = Djpeg(c.djpeg, c.jpeg, &w, &h, &canals);
        ASSERT_EQ(canals, 1);
        EXPECT_EQ(Celles("g.img", w, h), esperat);
        // The row index stands behind the rows.
        EXPECT_EQ(imgtest::LiniesLector({"index", L("g.img")})[0].rfind("block", 0), 0u);
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(Wc("g.img").c_str(), &md, nullptr, 0) & MD_ERROR, 0) << imgtest::Caixa();
        const BD_GENERICA *bd = static_cast<const BD_GENERICA *>(md->taula.descriptor);
        ASSERT_EQ(bd->nBandes, 1u);
        EXPECT_EQ(bd->banda[0].columnes, w);
        EXPECT_EQ(bd->banda[0].files, h);
        EXPECT_EQ(bd->banda[0].TipusDada->codi, -1);
        // 13 columns of the picture in 7 cells at half scale.
        EXPECT_DOUBLE_EQ(bd->banda[0].AmpladaCella, c.num == 1 && c.den == 2 ? 13.0 / 7.0 : 1.0);
        char paleta[64] = "unset";
        LlegeixCadenaINI("COLOR_TEXT", "Color_Paleta", "unset", paleta, sizeof paleta, Wc("gI.rel").c_str());
        EXPECT_STREQ(paleta, "");
        AlliberaMetadades(md);
    }
}

TEST_F(JPEGARaster, ThreeBandsAndAPaletteAsDjpegDecodes)
{
    ASSERT_EQ(ConverteixJPEGARaster(Wc("rgb.jpg").c_str(), Wc("r.img").c_str(), Wc("g.img").c_str(), Wc("b.img").c_str(),
                                    0, 1, 1, JPEG_RASTER_SENSE_LLINATGE),
              0)
        << imgtest::Caixa();
    int w = 0, h = 0, canals = 0;
    const auto rgb = Djpeg("", "rgb.jpg", &w, &h, &canals);
    ASSERT_EQ(canals, 3);
    const char *noms[3] = {"r.img", "g.img", "b.img"};
    for (int c = 0; c < 3; c++) {
        std::vector<int> esperat;
        for (size_t i = size_t(c); i < rgb.size(); i += 3) esperat.push_back(rgb[i]);
        EXPECT_EQ(Celles(noms[c], w, h), esperat) << noms[c];
    }
    // Eight colours, two passes, no dithering: djpeg's colours cell by cell through the palette written.
    ASSERT_EQ(ConverteixJPEGARaster(Wc("rgb.jpg").c_str(), Wc("q.img").c_str(), Wc("q.p25").c_str(), nullptr, 8, 1, 1,
                                    JPEG_RASTER_SENSE_LLINATGE),
              0)
        << imgtest::Caixa();
    const auto quantitzat = Djpeg("-colors 8 -dither none", "rgb.jpg", &w, &h, &canals);
    const auto index = Celles("q.img", w, h);
    PALETA p{};
    ASSERT_EQ(LlegeixPaleta(Wc("q.p25").c_str(), &p, PALETA_VALORS, 1), 0) << imgtest::Caixa();
    ASSERT_LE(p.n_colors, 8u);
    ASSERT_EQ(index.size() * 3, quantitzat.size());
    for (size_t i = 0; i < index.size(); i++) {
        ASSERT_LT(uint32_t(index[i]), p.n_colors);
        EXPECT_EQ((std::vector<int>{p.r[index[i]], p.g[index[i]], p.b[index[i]]}),
                  (std::vector<int>{quantitzat[3 * i], quantitzat[3 * i + 1], quantitzat[3 * i + 2]}))
            << i;
    }
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(Wc("q.img").c_str(), &md, nullptr, 0) & MD_ERROR, 0) << imgtest::Caixa();
    EXPECT_EQ(static_cast<const BD_GENERICA *>(md->taula.descriptor)->banda[0].estadistics.Maxim, p.n_colors - 1.0);
    char paleta[64] = "";
    LlegeixCadenaINI("COLOR_TEXT", "Color_Paleta", "", paleta, sizeof paleta, Wc("qI.rel").c_str());
    EXPECT_STREQ(paleta, "q.p25");
    AlliberaMetadades(md);
    AlliberaPaleta(&p, PALETA_VALORS);
}

TEST_F(JPEGARaster, RefusalsLeaveNoOutput)
{
    tvtest::ResetUser();
    EXPECT_EQ(ConverteixJPEGARaster(Wc("rgb.jpg").c_str(), Wc("q.img").c_str(), Wc("q.pal").c_str(), nullptr, 8, 1, 1, 0), 1);
    EXPECT_EQ(imgtest::Caixa(), "Parameter '4' is incorrect. Wrong file extension 'pal'.");
    tvtest::ResetUser();
    EXPECT_EQ(ConverteixJPEGARaster(Wc("rgb.jpg").c_str(), Wc("r.img").c_str(), Wc("g.img").c_str(), nullptr, 0, 1, 1, 0), 1);
    EXPECT_EQ(imgtest::Caixa(), "Wrong number of parameters in command line.");
    // A cut JPEG: the library's message names it, and no band is left.
    const std::string jpeg = tvtest::ReadFile(L("rgb.jpg"));
    tvtest::WriteFile(L("tallat.jpg"), jpeg.substr(0, 20));
    tvtest::ResetUser();
    EXPECT_EQ(ConverteixJPEGARaster(Wc("tallat.jpg").c_str(), Wc("t.img").c_str(), nullptr, nullptr, 0, 1, 1, 0), 1);
    EXPECT_NE(imgtest::Caixa().find("tallat.jpg"), std::string::npos) << imgtest::Caixa();
    for (auto &e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n.find(".img") == std::string::npos && n.find(".tmp") == std::string::npos) << n;
    }
}

} // namespace
} // namespace conversio_jpeg_raster_prova
