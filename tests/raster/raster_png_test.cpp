// Rasters exported as PNG pictures with a REL of their own: the pixels, their transparency and the palette
// colours as Pillow reads them from the PNG, and the world file as GDAL reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rel/odbc_dbf.h"
#include "dbf/palclrgb.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdraster.h"
#include "metadata/qualitat_llinatge.h"
#include "metadata/metadades.h"
#include "raster/raster_png.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "img_util.h"
#include "ajuts_raster_png.h"

namespace raster_png_prova {
namespace {

namespace fs = std::filesystem;

bool HiHaPillow()
{
    static const bool hi_ha =
        tvtest::CommandOutput("/usr/bin/python3 -c 'import PIL; print(1)' 2>/dev/null") == "1\n";
    if (!hi_ha) ADD_FAILURE() << "python3-pil is missing: the PNG cannot be read";
    return hi_ha;
}

// What Pillow reads of a PNG: its mode and size, then each pixel's red, green, blue and alpha.
std::string Pillow(const std::string &png)
{
    const std::string programa = "import sys\n"
                                 "from PIL import Image\n"
                                 "im = Image.open(sys.argv[1])\n"
                                 "print(im.mode, im.size[0], im.size[1])\n"
                                 "print(' '.join('%d,%d,%d,%d' % p for p in im.convert('RGBA').getdata()))\n";
    return tvtest::CommandOutput("/usr/bin/python3 -c \"" + programa + "\" '" + png + "' 2>&1");
}

TEST_F(RasterPNG, GreyCellsAndNodataAsPillowReadsThem)
{
    ASSERT_TRUE(HiHaPillow());
    const double nodata = 0;
    Documenta({{"gris.img", imgtest::Bytes({0, 7, 200, 255, 0, 1})}}, 3, 2, 1, &nodata, 0, 255);
    ASSERT_EQ(Exporta("gris.img", nullptr, nullptr), 0) << imgtest::Caixa();
    EXPECT_EQ(Pillow(L("sortida.png")),
              "RGBA 3 2\n255,255,255,0 7,7,7,255 200,200,200,255 255,255,255,255 255,255,255,0 1,1,1,255\n");
}

TEST_F(RasterPNG, CompositionComparesOnlyRedWithNodata)
{
    ASSERT_TRUE(HiHaPillow());
    const double nodata = 0;
    Documenta({{"r.img", imgtest::Bytes({0, 10, 20, 0})},
               {"g.img", imgtest::Bytes({50, 11, 21, 0})},
               {"b.img", imgtest::Bytes({60, 12, 22, 9})}},
              2, 2, 1, &nodata, 0, 255);
    ASSERT_EQ(Exporta("r.img", "g.img", "b.img"), 0) << imgtest::Caixa();
    EXPECT_EQ(Pillow(L("sortida.png")), "RGBA 2 2\n255,255,255,0 10,11,12,255 20,21,22,255 255,255,255,0\n");
}

TEST_F(RasterPNG, PaletteColoursAndCellsWithoutEntry)
{
    ASSERT_TRUE(HiHaPillow());
    const double nodata = 9;
    // 2 has no entry; 250 lies beyond every value of the palette; 9 is NODATA though the palette holds it.
    Documenta({{"p.img", imgtest::Bytes({1, 2, 3, 250, 9, 3})}}, 3, 2, 1, &nodata, 0, 255);
    Paleta("p.dbf", {{1, 10, 20, 30}, {3, 40, 50, 60}, {9, 70, 80, 90}});
    ASSERT_EQ(Exporta("p.img", "p.dbf", nullptr), 0) << imgtest::Caixa();
    EXPECT_EQ(Pillow(L("sortida.png")),
              "RGBA 3 2\n10,20,30,255 255,255,255,0 40,50,60,255 255,255,255,0 255,255,255,0 40,50,60,255\n");
}

TEST_F(RasterPNG, RealValuesScaledOntoPaletteClasses)
{
    ASSERT_TRUE(HiHaPillow());
    std::vector<std::vector<int>> entrades;
    for (int i = 0; i < 256; i++) entrades.push_back({i, i, 255 - i, 7});
    Paleta("p.dbf", entrades);
    struct Cas {
        const char *nom;
        double minim, maxim; // the arguments
        const char *esperat;
    } casos[] = {
        // The band's own range 0..1000: 256 / 1000 per unit; -5 below the range, 1200 beyond class 255.
        {"band range", kIndefinit, kIndefinit,
         "RGBA 3 2\n0,255,7,255 128,127,7,255 255,0,7,255 64,191,7,255 255,0,7,255 0,255,7,255\n"},
        // A range given as arguments replaces the band's: 0..500 is 256 / 500 per unit.
        {"argument range", 0, 500,
         "RGBA 3 2\n0,255,7,255 255,0,7,255 255,0,7,255 128,127,7,255 255,0,7,255 1,254,7,255\n"},
        // Minimum above maximum: the values themselves, truncated and clamped.
        {"unscaled", 1, 0,
         "RGBA 3 2\n0,255,7,255 255,0,7,255 255,0,7,255 250,5,7,255 255,0,7,255 3,252,7,255\n"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        Documenta({{"real.img", Reals({-5, 500, 999, 250, 1200, 3.7f})}}, 3, 2, 4, nullptr, 0, 1000);
        ASSERT_EQ(Exporta("real.img", "p.dbf", nullptr, c.minim, c.maxim), 0) << imgtest::Caixa();
        EXPECT_EQ(Pillow(L("sortida.png")), c.esperat);
    }
}

TEST_F(RasterPNG, WorldFileAsGdalReadsItAndLineage)
{
    ASSERT_TRUE(tvtest::CommandOutput("/usr/bin/python3 -c 'from osgeo import gdal; print(1)' 2>/dev/null") == "1\n")
        << "python3-gdal is missing: the world file cannot be read";
    const double nodata = 0;
    Documenta({{"gris.img", imgtest::Bytes({1, 2, 3, 4, 5, 6})}}, 3, 2, 1, &nodata, 0, 10);
    for (uint32_t flags : {0u, uint32_t(RASTER_PNG_SENSE_LLINATGE)}) {
        SCOPED_TRACE(flags);
        ASSERT_EQ(ConverteixRasterAPNG(Wc("sortida.png").c_str(), Wc("gris.img").c_str(), nullptr, nullptr, kIndefinit,
                                       kIndefinit, "pgw", flags),
                  0)
            << imgtest::Caixa();
        EXPECT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c \"import sys\nfrom osgeo import gdal\n"
                                        "print(gdal.Open(sys.argv[1]).GetGeoTransform())\" '" +
                                        L("sortida.png") + "' 2>&1"),
                  "(1000.0, 10.0, 0.0, 2020.0, 0.0, -10.0)\n");
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(LlegeixMetadades(Wc("sortida.png").c_str(), &md, nullptr, 0) & MD_ERROR, 0) << imgtest::Caixa();
        ASSERT_TRUE(md);
        EXPECT_EQ(md->llinatge.nProcessos, flags ? 0u : 1u);
        AlliberaMetadades(md);
        fs::remove(L("sortidaI.rel"));
        fs::remove(L("sortida.pgw"));
    }
    // A world file that cannot be written is a failure that names it.
    fs::create_directory(L("sortida.pgw"));
    imgtest::Prepara();
    EXPECT_EQ(ConverteixRasterAPNG(Wc("sortida.png").c_str(), Wc("gris.img").c_str(), nullptr, nullptr, kIndefinit,
                                   kIndefinit, "pgw", RASTER_PNG_SENSE_LLINATGE),
              1);
    EXPECT_EQ(imgtest::Caixa(), "Cannot create " + Wc("sortida.pgw") + " file.");
}

} // namespace
} // namespace raster_png_prova
