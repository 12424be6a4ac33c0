// The envelope of an image and of an IDRISI raster against gdalinfo, on files that gdal_translate made:
// the image header gives the size when no REL does, and the old documentation gives GDAL's corners.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "ajuts_envfitxer.h"

namespace {

using EnvolupantFitxerGdal = envtest::EnvolupantFitxer;

TEST_F(EnvolupantFitxerGdal, ImageRoadFillsTheSizeFromTheHeader)
{
    ASSERT_EQ(tvtest::CommandOutput("gdal_translate --version >/dev/null 2>&1 && echo si"), "si\n")
        << "gdal_translate (gdal-bin) is needed to make the images of this test";
    tvtest::WriteFile(dir + "/g.asc", "ncols 7\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                                      "1 2 3 4 5 6 7\n1 2 3 4 5 6 7\n1 2 3 4 5 6 7\n");
    for (const char *f : {"PNG g.png", "JPEG g.jpg", "GTiff g.tif"}) {
        std::string s = f;
        std::string format = s.substr(0, s.find(' ')), nom = s.substr(s.find(' ') + 1);
        ASSERT_EQ(tvtest::RunCommand("cd '" + dir + "' && gdal_translate -q -ot Byte -of " + format + " g.asc " + nom +
                                     " && rm -f " + nom + ".aux.xml"),
                  0)
            << nom;
    }
    // A JPEG, a PNG and a TIFF without REL: 0 to the width and 0 to the height that gdalinfo reads.
    for (const char *nom : {"g.jpg", "g.png", "g.tif"}) {
        std::string info = tvtest::CommandOutput("gdalinfo '" + dir + "/" + nom + "' 2>&1");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(info, m, std::regex("Size is (\\d+), (\\d+)"))) << info;
        ENVOLUPANT e;
        EXPECT_EQ(CalculaEnvolupantRaster(&e, P(nom).c_str()), 0) << nom;
        envtest::EsperaEnvolupant(e, {0, std::stod(m[1]), 0, std::stod(m[2])}, nom);
    }
    EXPECT_TRUE(geotest::Caixes().empty()) << geotest::DarreraCaixa();

    // A PNG whose REL gives MinX and MaxX but no MaxY nor rows: the header gives both maxima.
    Rel("gG.rel", "[EXTENT]\r\nMinX=-3\r\nMaxX=500\r\n");
    ENVOLUPANT e;
    EXPECT_EQ(CalculaEnvolupantRaster(&e, P("g.png").c_str()), 0);
    envtest::EsperaEnvolupant(e, {-3, 7, 0, 3}, "gG.rel");
    // A complete REL: the header is not read.
    Rel("gG.rel", "[EXTENT]\r\nMaxX=500\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nrows=40\r\n");
    EXPECT_EQ(CalculaEnvolupantRaster(&e, P("g.png").c_str()), 0);
    envtest::EsperaEnvolupant(e, {0, 500, 0, 40}, "complete REL");

    // A JPEG with neither REL nor a readable header: the maxima stay undefined, still result 0.
    tvtest::WriteFile(dir + "/trencat.jpg", "not a picture");
    EXPECT_EQ(CalculaEnvolupantRaster(&e, P("trencat.jpg").c_str()), 0);
    envtest::EsperaEnvolupant(e, {0, envtest::kInd, 0, envtest::kInd}, "trencat.jpg");
}

TEST_F(EnvolupantFitxerGdal, OldRasterDocumentationAgreesWithGdal)
{
    ASSERT_EQ(tvtest::CommandOutput("gdal_translate --version >/dev/null 2>&1 && echo si"), "si\n")
        << "gdal_translate (gdal-bin) is needed to make the raster of this test";
    tvtest::WriteFile(dir + "/i.asc", "ncols 4\nnrows 2\nxllcorner 402000\nyllcorner 4590000\ncellsize 25\n"
                                      "1 2 3 4\n5 6 7 8\n");
    ASSERT_EQ(tvtest::RunCommand("cd '" + dir + "' && gdal_translate -q -ot Byte -of RST i.asc i.rst"), 0);
    std::string info = tvtest::CommandOutput("gdalinfo '" + dir + "/i.rst' 2>&1");
    std::smatch ul, lr;
    const std::string num = "\\s*([-0-9.]+),\\s*([-0-9.]+)\\)";
    ASSERT_TRUE(std::regex_search(info, ul, std::regex("Upper Left\\s*\\(" + num))) << info;
    ASSERT_TRUE(std::regex_search(info, lr, std::regex("Lower Right\\s*\\(" + num))) << info;
    // The old documentation of an ".img" is the IDRISI header without its "file format" line.
    std::string rdc = tvtest::ReadFile(dir + "/i.rdc");
    rdc = rdc.substr(rdc.find('\n') + 1);
    tvtest::WriteFile(dir + "/i.doc", rdc);
    ENVOLUPANT e;
    EXPECT_EQ(CalculaEnvolupantRaster(&e, P("i.img").c_str()), 0) << geotest::DarreraCaixa();
    envtest::EsperaEnvolupant(e, {std::stod(ul[1]), std::stod(lr[1]), std::stod(lr[2]), std::stod(ul[2])}, info);
}

} // namespace
