// Pictures described as raster layers without a REL, against GDAL reading the same pictures and their world
// files (size, bands and the extent of the grid), and Pillow's resolution.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "metadata/llegeixmd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/imatges_md.h"
#include "rel/BDGneric.h"
#include "img_util.h"
#include "ajuts_imatges_md.h"

namespace imatges_md_prova {
namespace {

namespace fs = std::filesystem;

bool HiHaGdalIPillow()
{
    static const bool hi_ha =
        tvtest::CommandOutput("/usr/bin/python3 -c 'import PIL; from osgeo import gdal; print(1)' 2>/dev/null") == "1\n";
    if (!hi_ha) ADD_FAILURE() << "python3-gdal or python3-pil is missing: the pictures cannot be compared";
    return hi_ha;
}

// Makes the picture with Pillow and prints what GDAL reads of it: columns, rows, bands and the extent.
std::string FesIGdal(const std::string &cami, const std::string &mode, int w, int h)
{
    const std::string programa =
        "import sys\n"
        "from PIL import Image\n"
        "from osgeo import gdal\n"
        "p, mode, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])\n"
        "im = Image.new(mode, (w, h), 7)\n"
        "im.save(p, dpi=(300, 150)) if p.endswith('.jpg') else im.save(p)\n"
        "d = gdal.Open(p)\n"
        "g = d.GetGeoTransform()\n"
        "v = (g[0], g[0] + g[1] * w, g[3] + g[5] * h, g[3])\n"
        "print(d.RasterXSize, d.RasterYSize, d.RasterCount, ' '.join('%.15g' % x for x in v))\n";
    return tvtest::CommandOutput("/usr/bin/python3 -c \"" + programa + "\" '" + cami + "' " + mode + " " +
                                 std::to_string(w) + " " + std::to_string(h) + " 2>/dev/null");
}

std::string Llegit(const METADADES_CAPA *md)
{
    const BD_GENERICA *bd = static_cast<const BD_GENERICA *>(md->taula.descriptor);
    const DESCRIPCIO_BANDA &b = bd->banda[0];
    const ENVOLUPANT &e = b.DescEspacial.env;
    char s[256];
    snprintf(s, sizeof s, "%d %d %u %.15g %.15g %.15g %.15g\n", b.columnes, b.files, bd->nBandes, e.MinX, e.MaxX, e.MinY,
             e.MaxY);
    return s;
}

TEST_F(ImatgesMD, PicturesAsGdalReadsThemWithTheirWorldFiles)
{
    ASSERT_TRUE(HiHaGdalIPillow());
    struct Cas {
        const char *nom, *mode, *mon; // picture, Pillow mode, world file (none when null)
        int (*crea)(const char *, METADADES_CAPA **);
        const char *banda0;
    } casos[] = {
        {"rgb.jpg", "RGB", "rgb.jgw", CreaDescripcioRasterDesDeJPEG, "R"},
        {"gris.jpg", "L", nullptr, CreaDescripcioRasterDesDeJPEG, "BW"},
        {"a.png", "RGB", "a.pgw", CreaDescripcioRasterDesDePNG, "R"},
        {"p.gif", "P", "p.gfw", CreaDescripcioRasterDesDeGIF, "COLOR"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string cami = dir + "/" + c.nom;
        // Cells 2 wide and 3 high; the upper-left cell centred on (400001, 4600000).
        if (c.mon) tvtest::WriteFile(dir + "/" + c.mon, "2\n0\n0\n-3\n400001\n4600000\n");
        const std::string gdal = FesIGdal(cami, c.mode, 13, 5);
        ASSERT_FALSE(gdal.empty());
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(c.crea(tvtest::W(cami).c_str(), &md), 0) << imgtest::Caixa();
        ASSERT_NE(md, nullptr);
        std::string esperat = gdal;
        // GDAL gives the grid of a picture without world file rows downwards from 0; ours is 0 to rows upwards.
        if (!c.mon) esperat = "13 5 1 0 13 0 5\n";
        EXPECT_EQ(Llegit(md), esperat);
        const BD_GENERICA *bd = static_cast<const BD_GENERICA *>(md->taula.descriptor);
        EXPECT_STREQ(bd->banda[0].descriptor, c.banda0);
        for (uint32_t i = 1; i < bd->nBandes; i++) {
            EXPECT_EQ(bd->banda[i].DescEspacial.env.MinX, bd->banda[0].DescEspacial.env.MinX);
            EXPECT_EQ(bd->banda[i].AlcadaCella, bd->banda[0].AlcadaCella);
        }
        if (c.mon) {
            EXPECT_EQ(bd->banda[0].AmpladaCella, 2.0);
            EXPECT_EQ(bd->banda[0].AlcadaCella, 3.0);
        }
        if (std::string(c.nom) == "rgb.jpg") {
            // Pillow's density.
            EXPECT_EQ(bd->banda[0].ResolucioEscanneigX, 300.0);
            EXPECT_EQ(bd->banda[2].ResolucioEscanneigY, 150.0);
        }
        AlliberaMetadades(md);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << imgtest::Caixa();
}

TEST_F(ImatgesMD, TheMetadataReaderDescribesPicturesWithoutREL)
{
    // The metadata reader stands below the picture modules: it reaches them through what the start-up call
    // handed over, and gives what GDAL reads of the same pictures.
    ASSERT_TRUE(HiHaGdalIPillow());
    struct Cas {
        const char *nom, *mode, *mon, *banda0;
        uint32_t bandes;
    } casos[] = {
        {"rgb.jpg", "RGB", "rgb.jgw", "R", 3},
        {"a.png", "RGBA", nullptr, "R", 3},
        {"p.gif", "P", "p.gfw", "COLOR", 1},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string cami = dir + "/" + c.nom;
        if (c.mon) tvtest::WriteFile(dir + "/" + c.mon, "2\n0\n0\n-3\n400001\n4600000\n");
        const std::string gdal = FesIGdal(cami, c.mode, 13, 5);
        ASSERT_FALSE(gdal.empty());
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(LlegeixMetadades(tvtest::W(cami).c_str(), &md, nullptr, 0), 0) << imgtest::Caixa();
        ASSERT_NE(md, nullptr);
        const BD_GENERICA *bd = static_cast<const BD_GENERICA *>(md->taula.descriptor);
        ASSERT_NE(bd, nullptr);
        EXPECT_EQ(bd->nBandes, c.bandes);
        EXPECT_STREQ(bd->banda[0].descriptor, c.banda0);
        // GDAL counts the PNG's alpha as a band of its own; the grid is the same.
        const std::string llegit = Llegit(md);
        if (c.mon)
            EXPECT_EQ(llegit.substr(0, 5) + llegit.substr(llegit.find(' ', 6)), gdal.substr(0, 5) + gdal.substr(gdal.find(' ', 6)));
        else
            EXPECT_EQ(llegit, "13 5 " + std::to_string(c.bandes) + " 0 13 0 5\n");
        AlliberaMetadades(md);
    }
    // A picture that is not there fails with the picture module's own message.
    tvtest::ResetUser();
    METADADES_CAPA *md = nullptr;
    EXPECT_NE(LlegeixMetadades(tvtest::W(dir + "/no.png").c_str(), &md, nullptr, 0) & MD_ERROR, 0);
    AlliberaMetadades(md);
    EXPECT_EQ(imgtest::Caixa().find("Still not implemented"), std::string::npos) << imgtest::Caixa();
    EXPECT_FALSE(imgtest::Caixa().empty());
}

} // namespace
} // namespace imatges_md_prova
