// Mosaics that would need colours turned into values or into another table are refused, and so is a grey
// picture after a colour one (or a raster after a grey JPEG): nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_mosaic_jpeg_gif.h"
#include "img_util.h"
#include "mosaic_util.h"

namespace mosaic_jpeg_gif_prova {
namespace {

namespace fs = std::filesystem;

// Mixtures that would need colours turned into values or into another table are refused, and so is a grey
// picture after a colour one (or a raster after a grey JPEG): nothing is written.
TEST_F(MosaicJpegGif, MixturesRefused)
{
    Gif("ga.gif", kValorsA, 1000, 2000, false);
    std::vector<int> ga;
    for (double v : kValorsA) ga.push_back((int)v * 30);
    Jpeg("a.jpg", ga, 1000, 2000);
    Jpeg("c.jpg", ga, 1000, 2000, true);
    mosaictest::Escriu(dir, {"b.img", 1, 4, 3, 1020, 1990, 10, kValorsB});
    struct Cas {
        std::vector<std::string> entrades;
        const char *sortida;
        std::string caixa;
    };
    const Cas casos[] = {
        {{"ga.gif"}, "m.jpg", "Still not implemented. --> " + tvtest::W(L("ga.gif"))},
        {{"a.jpg"}, "m.gif", "Still not implemented. --> " + tvtest::W(L("a.jpg"))},
        {{"b.img"}, "m.gif", "Still not implemented. --> " + tvtest::W(L("b.img"))},
        {{"a.jpg", "b.img"}, "m.jpg", "Mosaicking grey scale and color JPG's in a same file not allowed."},
        {{"c.jpg", "a.jpg"}, "m.jpg", "Mosaicking grey scale and color JPG's in a same file not allowed."},
        {{"b.img", "a.jpg"}, "m.jpg", "Mosaicking grey scale and color JPG's in a same file not allowed."},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.sortida);
        tvtest::ResetUser();
        EXPECT_EQ(Mosaic(cas.entrades, cas.sortida), 1);
        EXPECT_EQ(imgtest::Caixa(), cas.caixa);
        EXPECT_FALSE(fs::exists(L(cas.sortida)));
    }
}

}  // namespace
}  // namespace mosaic_jpeg_gif_prova
