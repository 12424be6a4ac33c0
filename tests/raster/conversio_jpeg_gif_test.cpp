// Rasters and pictures converted to JPEG and GIF: the GIF's indices, palette and transparency as Pillow reads
// them, and each JPEG decoded by djpeg against what cjpeg makes of the same pixels at the same quality.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/palclrgb.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/conversio_jpeg_gif.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "img_util.h"

namespace conversio_jpeg_gif_prova {
namespace {

namespace fs = std::filesystem;

constexpr double kIndefinit = 2.9e301;

std::string Q(const std::string &s) { return "'" + s + "'"; }

std::string Peer(const std::string &arguments)
{
    return tvtest::CommandOutput("/usr/bin/python3 '" + tvtest::Fixture("conversio_imatges.py") + "' " + arguments +
                                 " 2>&1");
}

bool HiHa(const char *ordre, const char *paquet)
{
    const bool hi_ha = tvtest::CommandOutput("{ " + std::string(ordre) + "; } >/dev/null 2>&1 && echo 1") == "1\n";
    if (!hi_ha) ADD_FAILURE() << paquet << " is missing: the output cannot be checked";
    return hi_ha;
}

std::vector<std::string> Linies(const std::string &text)
{
    std::vector<std::string> v;
    size_t p = 0;
    for (size_t q; (q = text.find('\n', p)) != std::string::npos; p = q + 1) v.push_back(text.substr(p, q - p));
    if (p < text.size()) v.push_back(text.substr(p));
    return v;
}

std::string Enters16(std::initializer_list<int> v)
{
    std::string s;
    for (int x : v) {
        s.push_back(char(x & 0xFF));
        s.push_back(char((x >> 8) & 0xFF));
    }
    return s;
}

class ConversioJPEGGIF : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("conversio_jpeg_gif");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string L(const std::string &nom) const { return dir + "/" + nom; }
    std::string Wc(const std::string &nom) const { return tvtest::W(L(nom)); }

    // Band files and one REL beside the first, each band channel 0 of its file.
    void Documenta(const std::vector<std::pair<std::string, std::string>> &bandes, int32_t columnes, int32_t files,
                   int8_t codi, const double *nodata, double minim, double maxim, int32_t files_darrera = -1)
    {
        for (auto &b : bandes) tvtest::WriteFile(L(b.first), b.second);
        const std::string primer = Wc(bandes[0].first);
        METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", uint32_t(bandes.size()), primer.c_str(),
                                                 columnes, files, 1, codi, nullptr);
        ASSERT_TRUE(md) << imgtest::Caixa();
        BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            DESCRIPCIO_BANDA &b = bd->banda[i];
            free(b.NomFitxer);
            b.NomFitxer = strdup(Wc(bandes[i].first).c_str());
            b.canal = 0;
            if (files_darrera >= 0 && i + 1 == bd->nBandes) b.files = files_darrera;
            b.HiHaNoData = nodata != nullptr;
            if (nodata) {
                b.NoData = *nodata;
                free(b.TextNoData);
                b.TextNoData = strdup(std::to_string(int(*nodata)).c_str());
            }
            b.estadistics.Minim = minim;
            b.estadistics.Maxim = maxim;
            b.DescEspacial.env = {1000, 1000 + 10.0 * columnes, 2000, 2000 + 10.0 * files};
            b.AmpladaCella = b.AlcadaCella = 10;
        }
        ASSERT_EQ(EscriuMetadades(primer.c_str(), md, 0), 0) << imgtest::Caixa();
        AlliberaMetadades(md);
    }

    void Paleta(const std::string &nom, const std::vector<std::vector<int>> &entrades)
    {
        PALETA p{};
        p.n_colors = uint32_t(entrades.size());
        ASSERT_EQ(ReservaPaleta(&p, PALETA_VALORS), 0);
        for (uint32_t i = 0; i < p.n_colors; i++) {
            p.valors[i] = entrades[i][0];
            p.r[i] = uint8_t(entrades[i][1]);
            p.g[i] = uint8_t(entrades[i][2]);
            p.b[i] = uint8_t(entrades[i][3]);
        }
        EXPECT_EQ(EscriuPaleta(Wc(nom).c_str(), &p, PALETA_VALORS), 0) << imgtest::Caixa();
        AlliberaPaleta(&p, PALETA_VALORS);
    }

    int Converteix(const std::string &sortida, const std::string &entrada, const char *segon = nullptr,
                   const char *tercer = nullptr, uint16_t qualitat = 80, uint32_t flags = CONVERSIO_JPEG_SENSE_LLINATGE,
                   int32_t franja = 0)
    {
        const std::string s2 = segon ? Wc(segon) : "", s3 = tercer ? Wc(tercer) : "";
        return ConverteixJPEG(Wc(sortida).c_str(), Wc(entrada).c_str(), segon ? s2.c_str() : nullptr,
                              tercer ? s3.c_str() : nullptr, kIndefinit, kIndefinit, qualitat, 0, nullptr, franja,
                              nullptr, flags);
    }

    // The pixels as a binary PPM (P6, or P5 for grey), for cjpeg.
    void PPM(const std::string &nom, int w, int h, const std::string &bytes, bool gris = false)
    {
        tvtest::WriteFile(L(nom), std::string(gris ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) +
                                      "\n255\n" + bytes);
    }

    // djpeg's decoding of our JPEG and of cjpeg's at the same quality (and options) from the same pixels.
    void MateixJPEG(const std::string &nostre, const std::string &font, const std::string &opcions)
    {
        ASSERT_TRUE(HiHa("cjpeg -version </dev/null; command -v djpeg", "libjpeg-turbo-progs"));
        const std::string a = tvtest::CommandOutput("djpeg -pnm " + Q(L(nostre)) + " | md5sum");
        const std::string b =
            tvtest::CommandOutput("cjpeg " + opcions + " " + Q(L(font)) + " | djpeg -pnm | md5sum");
        EXPECT_EQ(a, b) << nostre;
        EXPECT_NE(a.substr(0, 32), "d41d8cd98f00b204e9800998ecf8427e") << "empty decoding of " << nostre;
    }

    std::string dir;
};

// Indices equal to the values when they fit the palette; NODATA at the palette's NODATA entry, transparent.
TEST_F(ConversioJPEGGIF, ImgBandToGIFThroughItsPalette)
{
    std::vector<std::vector<int>> entrades;
    for (int i = 0; i < 255; i++) entrades.push_back({i, i, (i * 3) % 256, 255 - i});
    entrades.push_back({-1, 1, 2, 3}); // the NODATA entry
    Paleta("p.dbf", entrades);
    const double nodata = 7;
    Documenta({{"b.img", imgtest::Bytes({0, 1, 200, 7, 100, 254})}}, 3, 2, 1, &nodata, 0, 254);
    ASSERT_EQ(Converteix("s.gif", "b.img", "p.dbf"), 0) << imgtest::Caixa();
    // Without NODATA the same band is a GIF87a without transparency, its 7 an ordinary index.
    Documenta({{"c.img", imgtest::Bytes({0, 1, 200, 7, 100, 254})}}, 3, 2, 1, nullptr, 0, 254);
    ASSERT_EQ(Converteix("c.gif", "c.img", "p.dbf"), 0) << imgtest::Caixa();
    const auto llegit = Linies(Peer("indexs " + Q(L("s.gif")) + " 3 + indexs " + Q(L("c.gif")) + " 1"));
    ASSERT_EQ(llegit.size(), 6u) << llegit[0];
    EXPECT_EQ(llegit[0], "GIF89a 3 2 255");
    EXPECT_EQ(llegit[1], "0 1 200 255 100 254");
    EXPECT_EQ(llegit[2], "0,0,255 1,3,254 2,6,253");
    EXPECT_EQ(llegit[3], "GIF87a 3 2 None");
    EXPECT_EQ(llegit[4], "0 1 200 7 100 254");
}

// Values 0 to 1000 onto 256 entries: 256 / 1001 per unit, truncated; without a palette, 256 greys whose
// entry 255 is NODATA.
TEST_F(ConversioJPEGGIF, WideValuesScaledAndGreyPaletteKeepsNodataApart)
{
    std::vector<std::vector<int>> entrades;
    for (int i = 0; i < 256; i++) entrades.push_back({i, i, i, i});
    Paleta("p.dbf", entrades);
    Documenta({{"w.img", Enters16({0, 500, 1000, 4, 999, 3})}}, 3, 2, 2, nullptr, 0, 1000);
    ASSERT_EQ(Converteix("w.gif", "w.img", "p.dbf"), 0) << imgtest::Caixa();
    const double nodata = 0;
    Documenta({{"g.img", imgtest::Bytes({0, 1, 255, 254, 0, 9})}}, 3, 2, 1, &nodata, 1, 255);
    ASSERT_EQ(Converteix("g.gif", "g.img"), 0) << imgtest::Caixa();
    const auto llegit = Linies(Peer("indexs " + Q(L("w.gif")) + " 0 + indexs " + Q(L("g.gif")) + " 0"));
    ASSERT_EQ(llegit.size(), 6u) << llegit[0];
    // 500 x 256 / 1001 = 127.87, 1000 x 256 / 1001 = 255.74, 999 x 256 / 1001 = 255.49: the last usable entry
    // is 254, the palette's last being its NODATA entry.
    EXPECT_EQ(llegit[1], "0 127 254 1 254 0");
    EXPECT_EQ(llegit[3], "GIF89a 3 2 255");
    EXPECT_EQ(llegit[4], "255 1 254 254 255 9");
}

// A palette band, three byte bands, a BMP and a GIF, each as cjpeg writes the same pixels.
TEST_F(ConversioJPEGGIF, JPEGsAsCjpegWritesTheSamePixels)
{
    const int w = 24, h = 16;
    std::string valors, r, g, b, rgb, gris;
    std::vector<std::vector<int>> entrades;
    for (int i = 0; i < 16; i++) entrades.push_back({i, (i * 47) % 256, (i * 91 + 30) % 256, (i * 13 + 200) % 256});
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int v = (x / 3 + y / 2) % 16;
            valors.push_back(char(v));
            r.push_back(char(x * 10));
            g.push_back(char(y * 15));
            b.push_back(char((x * y) % 256));
        }
    Paleta("p.dbf", entrades);
    Documenta({{"v.img", valors}}, w, h, 1, nullptr, 0, 15);
    std::string colors;
    for (char v : valors)
        for (int c = 1; c <= 3; c++) colors.push_back(char(entrades[size_t(v)][size_t(c)]));
    for (size_t i = 0; i < r.size(); i++) rgb += std::string{r[i], g[i], b[i]};
    PPM("v.ppm", w, h, colors);
    PPM("rgb.ppm", w, h, rgb);

    ASSERT_EQ(Converteix("v.jpg", "v.img", "p.dbf", nullptr, 80), 0) << imgtest::Caixa();
    MateixJPEG("v.jpg", "v.ppm", "-quality 80");
    ASSERT_EQ(Converteix("vo.jpg", "v.img", "p.dbf", nullptr, 60,
                         CONVERSIO_JPEG_SENSE_LLINATGE | CONVERSIO_JPEG_OPTIMITZAT | CONVERSIO_JPEG_PROGRESSIU),
              0);
    MateixJPEG("vo.jpg", "v.ppm", "-quality 60 -optimize -progressive");
    EXPECT_EQ(tvtest::ReadFile(L("vo.jpg")),
              tvtest::CommandOutput("cjpeg -quality 60 -optimize -progressive " + Q(L("v.ppm"))));
    // Grey: the luminance the library takes of the colours.
    ASSERT_EQ(Converteix("vg.jpg", "v.img", "p.dbf", nullptr, 80, CONVERSIO_JPEG_SENSE_LLINATGE | CONVERSIO_JPEG_GRIS), 0);
    MateixJPEG("vg.jpg", "v.ppm", "-quality 80 -grayscale");

    Documenta({{"r.img", r}, {"g.img", g}, {"b.img", b}}, w, h, 1, nullptr, 0, 255);
    ASSERT_EQ(Converteix("rgb.jpg", "r.img", "g.img", "b.img", 90), 0) << imgtest::Caixa();
    MateixJPEG("rgb.jpg", "rgb.ppm", "-quality 90");

    // Pictures: the BMP and the GIF that Pillow makes of the same pixels.
    ASSERT_EQ(Peer("fes " + Q(dir)), "");
    ASSERT_EQ(Converteix("bmp.jpg", "colors.bmp", nullptr, nullptr, 75), 0) << imgtest::Caixa();
    MateixJPEG("bmp.jpg", "colors.bmp", "-quality 75");
    ASSERT_EQ(Converteix("gif.jpg", "trans.gif", nullptr, nullptr, 75), 0) << imgtest::Caixa();
    MateixJPEG("gif.jpg", "trans.gif", "-quality 75");
}

// The REL of the JPEG: three colour bands of the JPEG file, channels 0 to 2, with the quality.
TEST_F(ConversioJPEGGIF, JPEGDocumentedAsThreeColourBands)
{
    Documenta({{"r.img", std::string(6, '\x10')}, {"g.img", std::string(6, '\x20')}, {"b.img", std::string(6, '\x30')}},
              3, 2, 1, nullptr, 0, 255);
    ASSERT_EQ(Converteix("rgb.jpg", "r.img", "g.img", "b.img", 90), 0) << imgtest::Caixa();
    Documenta({{"u.img", std::string(6, '\x10')}}, 3, 2, 1, nullptr, 0, 255);
    ASSERT_EQ(Converteix("u.jpg", "u.img", nullptr, nullptr, 70), 0) << imgtest::Caixa();
    for (const char *nom : {"rgb.jpg", "u.jpg"}) {
        SCOPED_TRACE(nom);
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(Wc(nom).c_str(), &md, nullptr, 0) & MD_ERROR, 0) << imgtest::Caixa();
        ASSERT_TRUE(md);
        const BD_GENERICA *bd = static_cast<const BD_GENERICA *>(md->taula.descriptor);
        ASSERT_EQ(bd->nBandes, 3u);
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_EQ(std::string(bd->banda[i].NomFitxer), Wc(nom));
            EXPECT_EQ(bd->banda[i].canal, i);
            EXPECT_EQ(bd->banda[i].TipusDada->codi, 11);
        }
        EXPECT_EQ(md->VisioGeneral.AspectesTecnics.QualitatJPEG, std::string(nom) == "u.jpg" ? 70 : 90);
        AlliberaMetadades(md);
    }
    ASSERT_TRUE(HiHa("command -v gdalinfo", "gdal-bin"));
    EXPECT_NE(tvtest::CommandOutput("gdalinfo " + Q(L("rgb.jpg"))).find("Size is 3, 2"), std::string::npos);
}

// Refusals: bands of other sizes, a composition of wider values, a picture named as no GIF; nothing is
// written by any of them, and an old output stays whole.
TEST_F(ConversioJPEGGIF, RefusalsLeaveNoOutput)
{
    Documenta({{"r.img", std::string(6, 1)}, {"g.img", std::string(6, 2)}, {"b.img", std::string(4, 3)}}, 3, 2, 1,
              nullptr, 0, 255, 1);
    tvtest::WriteFile(L("vell.jpg"), "old");
    const std::vector<std::string> abans = [&] {
        std::vector<std::string> v;
        for (auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }();
    auto Fitxers = [&] {
        std::vector<std::string> v;
        for (auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    };
    tvtest::ResetUser();
    EXPECT_EQ(Converteix("vell.jpg", "r.img", "g.img", "b.img"), 1);
    // (The metadata reader may have warned of the band's cells first.)
    EXPECT_EQ(imgtest::Caixa(), "Number of columns or rows or geographical bounding box incoherent with the previous "
                                "file\n (" + Wc("r.img") + " <-> " + Wc("b.img") + "; REL4)");
    EXPECT_EQ(Fitxers(), abans);

    Documenta({{"r2.img", Enters16({1, 2, 3})}, {"g2.img", Enters16({1, 2, 3})}, {"b2.img", Enters16({1, 2, 3})}}, 3,
              1, 2, nullptr, 0, 255);
    tvtest::ResetUser();
    EXPECT_EQ(Converteix("vell.jpg", "r2.img", "g2.img", "b2.img"), 1);
    EXPECT_EQ(imgtest::Caixa(), "Each component of the RGB composite must be byte\n (" + Wc("r2.img") + ")");
    // A cut band: its row is not there to read.
    Documenta({{"t.img", std::string(4, 1)}}, 3, 2, 1, nullptr, 0, 255);
    tvtest::ResetUser();
    EXPECT_EQ(Converteix("vell.jpg", "t.img"), 1);
    EXPECT_EQ(imgtest::Caixa(), "Error reading " + Wc("t.img") + ". File corrupted?");
    EXPECT_EQ(tvtest::ReadFile(L("vell.jpg")), "old");
    for (auto &f : Fitxers()) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;

    // A band in memory named as a JPEG: nothing is written and the answer is no failure.
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(Wc("t.img").c_str(), &md, nullptr, 0) & MD_ERROR, 0);
    const unsigned char bytes[6] = {0, 1, 2, 3, 4, 5};
    tvtest::ResetUser();
    EXPECT_EQ(ConverteixRasterAGIF(Wc("m.jpg").c_str(), bytes, nullptr, md, 0, kIndefinit, kIndefinit, 0, nullptr, 0), 0);
    EXPECT_EQ(imgtest::Caixes(), std::vector<std::string>{"Not implemented for JPEG files"});
    EXPECT_FALSE(fs::exists(L("m.jpg")));
    // As a GIF: the bytes are the indices, 256 greys.
    EXPECT_EQ(ConverteixRasterAGIF(Wc("m.gif").c_str(), bytes, nullptr, md, 0, kIndefinit, kIndefinit, 0, nullptr, 0), 0);
    AlliberaMetadades(md);
    EXPECT_EQ(Peer("indexs " + Q(L("m.gif")) + " 2"), "GIF87a 3 2 None\n0 1 2 3 4 5\n0,0,0 1,1,1\n");
}

} // namespace
} // namespace conversio_jpeg_gif_prova
