// JPEG and GIF mosaics: rasters and JPEGs pasted into a JPEG, GIFs into a GIF with the first input's
// colours, each checked against the same mosaic written as ".img" and decoded by Pillow, cjpeg and djpeg.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/palclrgb.h"
#include "general/fitxer.h"
#include "jpeg/gif_qx.h"
#include "jpeg/jpeg_qx.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/mosaic2.h"
#include "rel/BDGneric.h"
#include "img_util.h"
#include "mosaic_util.h"
#include "ajuts_mosaic_jpeg_gif.h"

namespace mosaic_jpeg_gif_prova {
namespace {

namespace fs = std::filesystem;

// The mosaic of b over a, 6 x 4 cells: b wins where it has a value, 0 where no input has one.
const std::vector<int> kMosaic = {1, 2, 3, 4, 0, 0,  //
                                  5, 6, 6, 1, 7, 1,  //
                                  2, 3, 4, 2, 3, 0,  //
                                  0, 0, 4, 5, 6, 7};

// GIFs pasted over one another: a later input shows through its transparent index only, the background is
// the transparent index, and the first input's colours lead the output's table. A later GIF whose table
// holds the same colours in another order is remapped to the first's indices. The indices equal the cells
// of the ".img" mosaic of the same values.
TEST_F(MosaicJpegGif, GIFMosaicKeepsTheFirstInputsColours)
{
    if (!imgtest::HiHaPillow()) return;
    mosaictest::Capa a = {"a.img", 1, 4, 3, 1000, 2000, 10, kValorsA};
    mosaictest::Capa b = {"b.img", 1, 4, 3, 1020, 1990, 10, kValorsB};
    mosaictest::Escriu(dir, a);
    mosaictest::Escriu(dir, b);
    ASSERT_EQ(Mosaic({"a.img", "b.img"}, "m.img"), 0) << testing::PrintToString(imgtest::Caixes());
    const std::vector<int> img = CellesImg("m.img");
    ASSERT_EQ(img, kMosaic);

    Gif("ga.gif", kValorsA, 1000, 2000, false);
    Gif("gb.gif", kValorsB, 1020, 1990, false);
    Gif("gc.gif", kValorsB, 1020, 1990, true);
    struct Cas {
        const char *segon;
        bool escacs;
    };
    for (const Cas &cas : {Cas{"gb.gif", false}, Cas{"gc.gif", false}, Cas{"gb.gif", true}}) {
        SCOPED_TRACE(std::string(cas.segon) + (cas.escacs ? " checkerboard" : ""));
        fs::remove(L("m.gif"));
        ASSERT_EQ(Mosaic({"ga.gif", cas.segon}, "m.gif", 0, cas.escacs), 0)
            << testing::PrintToString(imgtest::Caixes());
        const std::vector<std::string> llegit = Pillow("m.gif", true);
        ASSERT_EQ(llegit.size(), 2u + 24u) << testing::PrintToString(llegit);
        EXPECT_EQ(llegit[0], "6 4");
        EXPECT_EQ(llegit[1], "0,0,0,255,0,0,0,255,0,0,0,255,255,255,0,0,255,255,255,0,255,128,128,128");
        std::vector<int> index;
        for (size_t i = 2; i < llegit.size(); i++) index.push_back(atoi(llegit[i].c_str()));
        // With the checkerboard, cells whose row plus column is odd are transparent.
        std::vector<int> esperat = img;
        for (size_t i = 0; cas.escacs && i < esperat.size(); i++)
            if ((i / 6 + i % 6) % 2) esperat[i] = 0;
        EXPECT_EQ(index, esperat);
        EXPECT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                        "print(Image.open(sys.argv[1]).info.get('transparency'))\" " +
                                        Q(L("m.gif"))),
                  "0\n");
    }
}

// Rasters into a JPEG: each value as a grey (0, no value, white; a later raster lets earlier values show
// where it has none). Decoded, it differs from the ".img" mosaic by a few levels only, and it decodes
// exactly as cjpeg's JPEG of the same pixels at the same quality.
TEST_F(MosaicJpegGif, RastersIntoAJPEGAsGreys)
{
    if (!imgtest::HiHaPillow()) return;
    ASSERT_TRUE(imgtest::HiHaJpegTurbo());
    std::vector<double> va, vb;
    for (double v : kValorsA) va.push_back(v * 30);
    for (double v : kValorsB) vb.push_back(v * 30);
    mosaictest::Escriu(dir, {"a.img", 1, 4, 3, 1000, 2000, 10, va});
    mosaictest::Escriu(dir, {"b.img", 1, 4, 3, 1020, 1990, 10, vb});
    ASSERT_EQ(Mosaic({"a.img", "b.img"}, "m.img"), 0) << testing::PrintToString(imgtest::Caixes());
    ASSERT_EQ(Mosaic({"a.img", "b.img"}, "m.jpg", 90), 0) << testing::PrintToString(imgtest::Caixes());
    const std::vector<int> img = CellesImg("m.img");
    ASSERT_EQ(img.size(), 24u);
    std::string ppm = "P6\n6 4\n255\n";
    for (int v : img) ppm.append(3, (char)(v == 0 ? 255 : v));
    tvtest::WriteFile(L("esperat.ppm"), ppm);

    const std::vector<std::string> llegit = Pillow("m.jpg", false);
    ASSERT_EQ(llegit.size(), 25u) << testing::PrintToString(llegit);
    EXPECT_EQ(llegit[0], "6 4");
    int error = 0;
    for (size_t i = 0; i < img.size(); i++) {
        int r = 0, g = 0, b = 0;
        ASSERT_EQ(sscanf(llegit[i + 1].c_str(), "%d,%d,%d", &r, &g, &b), 3);
        const int esperat = img[i] == 0 ? 255 : img[i];
        for (int c : {r, g, b}) error = std::max(error, abs(c - esperat));
    }
    // Sharp edges between cells of 30 levels apart, at quality 90.
    EXPECT_LE(error, 12);
    MateixaDescodificacio(L("m.jpg"), 90, L("esperat.ppm"));
}

// Rasters through their palettes into a JPEG cut into 2 x 2 tiles: each value takes its palette entry's
// colour, and each tile decodes as cjpeg's JPEG of its part of the colours.
TEST_F(MosaicJpegGif, RastersThroughPalettesIntoJPEGTiles)
{
    ASSERT_TRUE(imgtest::HiHaJpegTurbo());
    mosaictest::Escriu(dir, {"a.img", 1, 4, 3, 1000, 2000, 10, kValorsA});
    mosaictest::Escriu(dir, {"b.img", 1, 4, 3, 1020, 1990, 10, kValorsB});
    PALETA pal{};
    pal.n_colors = 8;
    ASSERT_EQ(ReservaPaleta(&pal, PALETA_VALORS), 0);
    for (uint32_t i = 0; i < 8; i++) {
        pal.valors[i] = i;
        pal.r[i] = kPaleta[0][i], pal.g[i] = kPaleta[1][i], pal.b[i] = kPaleta[2][i];
    }
    const std::string nom_paleta = tvtest::W(L("p.dbf"));
    ASSERT_EQ(EscriuPaleta(nom_paleta.c_str(), &pal, PALETA_VALORS), 0) << imgtest::Caixa();
    AlliberaPaleta(&pal, PALETA_VALORS);

    std::vector<mosaictest::Capa> capes = {{"a.img", 0, 4, 3, 0, 0, 10, {}}, {"b.img", 0, 4, 3, 0, 0, 10, {}}};
    mosaictest::Parametres par(dir, capes, "m.jpg");
    par.extensio = ".jpg";
    par.p.extensio_sortida = par.extensio.data();
    par.p.qualitat_jpeg = 90;
    std::vector<char *> paletes = {const_cast<char *>(nom_paleta.c_str()), const_cast<char *>(nom_paleta.c_str())};
    par.p.paletes_entrades = paletes.data();
    std::vector<std::string> rajoles;
    for (int t = 0; t < 4; t++) rajoles.push_back(tvtest::W(L("t" + std::to_string(t) + ".jpg")));
    std::vector<char *> punters;
    for (std::string &r : rajoles) punters.push_back(r.data());
    par.p.n_rajoles_x = par.p.n_rajoles_y = 2;
    par.p.noms_rajoles = punters.data();
    ASSERT_EQ(FesMosaic(&par.p), 0) << testing::PrintToString(imgtest::Caixes());

    for (int q = 0; q < 2; q++)
        for (int i = 0; i < 2; i++) {
            SCOPED_TRACE(q * 2 + i);
            std::string ppm = "P6\n3 2\n255\n";
            for (int f = q * 2; f < q * 2 + 2; f++)
                for (int c = i * 3; c < i * 3 + 3; c++) {
                    const int v = kMosaic[(size_t)f * 6 + c];
                    for (int k = 0; k < 3; k++) ppm.push_back((char)(v == 0 ? 255 : kPaleta[k][v]));
                }
            tvtest::WriteFile(L("esperat.ppm"), ppm);
            const std::string rajola = L("t" + std::to_string(q * 2 + i) + ".jpg");
            MateixaDescodificacio(rajola, 90, L("esperat.ppm"));
        }
}

// JPEGs into a JPEG, grey ones into a grey JPEG and colour ones into a colour JPEG: a later JPEG covers an
// earlier one wholly; the gaps are white. The pixels are those djpeg decodes from the inputs, and the output
// decodes as cjpeg's JPEG of them.
TEST_F(MosaicJpegGif, JPEGsIntoAJPEGOfTheirKind)
{
    ASSERT_TRUE(imgtest::HiHaJpegTurbo());
    std::vector<int> ga, gb;
    for (double v : kValorsA) ga.push_back((int)v * 30);
    for (double v : kValorsB) gb.push_back((int)v * 30 + 10);
    for (const bool color : {false, true}) {
        SCOPED_TRACE(color);
        Jpeg("a.jpg", ga, 1000, 2000, color);
        Jpeg("b.jpg", gb, 1020, 1990, color);
        fs::remove(L("m.jpg"));
        ASSERT_EQ(Mosaic({"a.jpg", "b.jpg"}, "m.jpg", 85), 0) << testing::PrintToString(imgtest::Caixes());
        // The inputs as djpeg decodes them, b pasted over a.
        const size_t n = color ? 3 : 1;
        auto descodifica = [&](const std::string &nom) {
            const std::string pnm = tvtest::CommandOutput("djpeg -pnm " + Q(L(nom)));
            return pnm.substr(pnm.size() - 12 * n);
        };
        const std::string pa = descodifica("a.jpg"), pb = descodifica("b.jpg");
        std::string cel(24 * n, (char)255);
        for (int f = 0; f < 3; f++)
            for (size_t c = 0; c < 4 * n; c++) cel[(size_t)f * 6 * n + c] = pa[(size_t)f * 4 * n + c];
        for (int f = 0; f < 3; f++)
            for (size_t c = 0; c < 4 * n; c++) cel[(size_t)(f + 1) * 6 * n + 2 * n + c] = pb[(size_t)f * 4 * n + c];
        const std::string esperat = color ? "esperat.ppm" : "esperat.pgm";
        tvtest::WriteFile(L(esperat), std::string(color ? "P6" : "P5") + "\n6 4\n255\n" + cel);
        EXPECT_EQ(tvtest::CommandOutput("djpeg -pnm " + Q(L("m.jpg")) + " | head -c 2"), color ? "P6" : "P5");
        MateixaDescodificacio(L("m.jpg"), 85, L(esperat));
    }
}

}  // namespace
}  // namespace mosaic_jpeg_gif_prova
