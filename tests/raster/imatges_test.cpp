// Sizes, components and resolutions of JPEG, PNG, GIF and BMP pictures made here with their own
// libraries, compared with a separate reader of the headers (tests/fixtures/mides_imatge.py); damaged
// and truncated copies must end as a reported error, never as a crash or a wrong size.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <png.h>

#include "jpeg/jpeg_qx.h"
#include "jpeg/midesimg.h"
#include "jpeg/png_qx.h"
#include "jpeg_prova.h"
#include "ajuts_imatges.h"
#include "testenv.h"
#include "../general/obre_taules.h"

namespace imatges_prova {
namespace {

void FesPNG(const std::string &cami, int w, int h, int tipus_color, uint32_t ppm_x, uint32_t ppm_y)
{
    FILE *f = fopen(cami.c_str(), "wb");
    ASSERT_TRUE(f);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, tipus_color, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (ppm_x || ppm_y) png_set_pHYs(png, info, ppm_x, ppm_y, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    std::vector<png_byte> fila(size_t(w) * 4, 7);
    for (int i = 0; i < h; i++) png_write_row(png, fila.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

// A screen larger than its one image, with a graphic control extension before the image.
void FesGIF(const std::string &cami, int w, int h)
{
    int err = 0;
    GifFileType *g = EGifOpenFileName(cami.c_str(), false, &err);
    ASSERT_TRUE(g);
    GifColorType colors[2] = {{0, 0, 0}, {255, 255, 255}};
    ColorMapObject *mapa = GifMakeMapObject(2, colors);
    EGifSetGifVersion(g, true);
    EGifPutScreenDesc(g, w + 3, h + 2, 1, 0, mapa);
    GifByteType control[4] = {1, 0, 0, 0};
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, control);
    EGifPutImageDesc(g, 1, 1, w, h, false, nullptr);
    std::vector<GifPixelType> fila(size_t(w), 1);
    for (int i = 0; i < h; i++) EGifPutLine(g, fila.data(), w);
    EGifCloseFile(g, &err);
    GifFreeMapObject(mapa);
}

std::string LE(uint32_t v, int n)
{
    std::string s;
    for (int i = 0; i < n; i++) s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// 24-bit BMP, Windows (40-byte) or OS/2 (12-byte) information header.
void FesBMP(const std::string &cami, int w, int h, bool os2, uint32_t ppm_x, uint32_t ppm_y)
{
    uint32_t fila = uint32_t((w * 3 + 3) / 4 * 4);
    uint32_t capcalera = os2 ? 12 : 40;
    std::string s = "BM" + LE(14 + capcalera + fila * uint32_t(h), 4) + LE(0, 4) + LE(14 + capcalera, 4);
    if (os2) s += LE(12, 4) + LE(uint32_t(w), 2) + LE(uint32_t(h), 2) + LE(1, 2) + LE(24, 2);
    else
        s += LE(40, 4) + LE(uint32_t(w), 4) + LE(uint32_t(h), 4) + LE(1, 2) + LE(24, 2) + LE(0, 4) +
             LE(fila * uint32_t(h), 4) + LE(ppm_x, 4) + LE(ppm_y, 4) + LE(0, 4) + LE(0, 4);
    s += std::string(fila * uint32_t(h), '\x40');
    tvtest::WriteFile(cami, s);
}

// The outside reader's "WIDTH HEIGHT" (or "error") of each file, in one run: the interpreter's start is
// most of what it costs.
std::vector<std::string> MidesPython(const std::vector<std::string> &camins)
{
    std::string ordre = "/usr/bin/python3 " + tvtest::QuoteForCommand(tvtest::Fixture("mides_imatge.py"));
    for (const std::string &c : camins) ordre += " " + tvtest::QuoteForCommand(c);
    std::string sortida = tvtest::CommandOutput(ordre + " 2>&1");
    std::vector<std::string> linies;
    for (size_t i = 0, j; (j = sortida.find('\n', i)) != std::string::npos; i = j + 1)
        linies.push_back(sortida.substr(i, j - i));
    EXPECT_EQ(linies.size(), camins.size()) << "python3 reader failed: " << sortida;
    linies.resize(camins.size());
    return linies;
}

struct Cas {
    const char *nom;
    std::function<void(const std::string &)> fes;
    int32_t components;
    double res_x, res_y; // literals: 2835 pixels a metre is 72.009 dots per inch
};

int Llegeix(const std::string &cami, int32_t *w, int32_t *h, int32_t *c, double *rx, double *ry)
{
    std::string ext = cami.substr(cami.rfind('.') + 1);
    std::string nom = tvtest::W(cami);
    if (ext == "jpg" || ext == "jpeg") return DonaInfoImatgeJPEG(nom.c_str(), w, h, c, rx, ry);
    if (ext == "png") return DonaInfoImatgePNG(nom.c_str(), w, h, c, rx, ry);
    if (ext == "gif") return DonaInfoImatgeGIF(nom.c_str(), w, h, c, rx, ry);
    *c = 0;
    return DonaInfoImatgeBMP(nom.c_str(), w, h, rx, ry);
}

const std::vector<Cas> &Casos()
{
    static const std::vector<Cas> casos = {
        {"gris.jpg", [](const std::string &p) { FesJPEG(p, 5, 3, 1, 1, 300, 150); }, 1, 300, 150},
        {"color.jpeg", [](const std::string &p) { FesJPEG(p, 17, 9, 3, 2, 100, 40); }, 3, 254, 101.6},
        {"sense_densitat.jpg", [](const std::string &p) { FesJPEG(p, 1, 1, 3, 0, 1, 1); }, 3, 0, 0},
        {"rgba.png", [](const std::string &p) { FesPNG(p, 7, 4, PNG_COLOR_TYPE_RGBA, 2835, 2835); }, 4, 72.009,
         72.009},
        {"gris.png", [](const std::string &p) { FesPNG(p, 3, 11, PNG_COLOR_TYPE_GRAY, 0, 0); }, 4, 0, 0},
        {"imatge.gif", [](const std::string &p) { FesGIF(p, 6, 5); }, 1, 0, 0},
        {"windows.bmp", [](const std::string &p) { FesBMP(p, 5, 2, false, 2835, 3780); }, 0, 72, 96},
        {"os2.bmp", [](const std::string &p) { FesBMP(p, 9, 4, true, 0, 0); }, 0, 0, 0},
    };
    return casos;
}

TEST_F(Imatges, MidesComponentsIResolucionsComElLectorDeCapcaleres)
{
    std::vector<std::string> camins;
    for (const Cas &c : Casos()) {
        camins.push_back(dir + "/" + c.nom);
        c.fes(camins.back());
    }
    std::vector<std::string> peer = MidesPython(camins);
    for (size_t i = 0; i < camins.size(); i++) {
        const Cas &c = Casos()[i];
        const std::string &cami = camins[i];
        SCOPED_TRACE(c.nom);
        int32_t w = -1, h = -1, comp = -1;
        double rx = -1, ry = -1;
        ASSERT_EQ(Llegeix(cami, &w, &h, &comp, &rx, &ry), 0);
        EXPECT_EQ(std::to_string(w) + " " + std::to_string(h), peer[i]);
        if (comp) {
            EXPECT_EQ(comp, c.components);
        }
        EXPECT_NEAR(rx, c.res_x, 1e-9);
        EXPECT_NEAR(ry, c.res_y, 1e-9);
        // The same file through the choice by extension, and with every output left out.
        int32_t w2 = -1, h2 = -1;
        EXPECT_EQ(DonaMidesImatge(tvtest::W(cami).c_str(), &w2, &h2), 0);
        EXPECT_EQ(w2, w);
        EXPECT_EQ(h2, h);
        std::string nom = tvtest::W(cami);
        EXPECT_EQ(DonaMidesImatge(nom.c_str(), nullptr, nullptr), 0);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// Every cut of a file: either the reader still finds the whole header (and then gives the full size) or it
// answers 1 after a message. A file damaged inside its header is refused, or read as the outside reader
// reads it. The sanitizers watch the rest.
TEST_F(Imatges, FitxersTallatsODanyatsSonErrorsComunicats)
{
    std::vector<std::string> danyats, llegits;
    for (const Cas &c : Casos()) {
        SCOPED_TRACE(c.nom);
        std::string cami = dir + "/" + c.nom;
        c.fes(cami);
        std::string sencer = tvtest::ReadFile(cami);
        int32_t W = 0, H = 0, comp = 0;
        double rx = 0, ry = 0;
        ASSERT_EQ(Llegeix(cami, &W, &H, &comp, &rx, &ry), 0);
        std::string ext = cami.substr(cami.rfind('.'));
        std::vector<std::string> variants;
        for (size_t n = 0; n < sencer.size(); n += (n < 64 ? 1 : 7)) variants.push_back(sencer.substr(0, n));
        std::string danyat = sencer;
        for (size_t i = 2; i < std::min<size_t>(danyat.size(), 40); i++) danyat[i] = char(0xFF ^ danyat[i]);
        variants.push_back(danyat);
        for (size_t i = 0; i < variants.size(); i++) {
            bool es_danyat = i + 1 == variants.size();
            std::string tallat = dir + (es_danyat ? "/tallat_danyat_" + std::string(c.nom) : "/tallat" + ext);
            tvtest::WriteFile(tallat, variants[i]);
            tvtest::ResetUser();
            int32_t w = -1, h = -1;
            double x, y;
            int r = Llegeix(tallat, &w, &h, &comp, &x, &y);
            if (r == 0 && es_danyat) {
                danyats.push_back(tallat);
                llegits.push_back(std::to_string(w) + " " + std::to_string(h));
            } else if (r == 0) {
                EXPECT_EQ(w, W) << "length " << variants[i].size();
                EXPECT_EQ(h, H) << "length " << variants[i].size();
            } else {
                EXPECT_EQ(r, 1);
                // libpng's own failures answer 1 without a box; the others say which file.
                if (ext != ".png") {
                    ASSERT_FALSE(tvtest::User().boxes.empty()) << "length " << variants[i].size();
                    EXPECT_NE(tvtest::User().boxes.back().text.find("tallat"), std::string::npos);
                }
            }
        }
    }
    // Whatever a damaged header that was read says, it says it to the outside reader too.
    ASSERT_FALSE(danyats.empty());
    EXPECT_EQ(MidesPython(danyats), llegits);
}

} // namespace
} // namespace imatges_prova
