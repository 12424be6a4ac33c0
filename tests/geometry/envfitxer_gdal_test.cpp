// The envelope of an image and of an IDRISI raster against gdalinfo, on files that gdal_translate made:
// the image header gives the size when no REL does, and the old documentation gives GDAL's corners. And the
// symbol extents of a point layer whose symbols a field of its table names (table and images made by GDAL).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "ajuts_envfitxer.h"
#include "vector/envsimbols.h"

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

// A point file ("PNT 1.1") of the given points.
std::string FitxerPunts(const std::vector<std::pair<double, double>> &punts)
{
    std::string b(48, '\0');
    memcpy(&b[0], "PNT 1.1", 7);
    const uint32_t n = (uint32_t)punts.size();
    for (int i = 0; i < 4; i++) b[40 + i] = char(n >> (8 * i));
    for (const auto &p : punts)
        for (double v : {p.first, p.second}) {
            uint64_t u;
            memcpy(&u, &v, 8);
            for (int i = 0; i < 8; i++) b += char(u >> (8 * i));
        }
    return b;
}

// Each point's symbol named by a field: repeated point numbers give one rectangle, a number beyond the last
// point none, a symbol without readable metadata is skipped while the others still count, and a quoted name
// with blanks names a file of the table's folder.
TEST_F(EnvolupantFitxerGdal, SymbolsNamedByAFieldOfTheTable)
{
    ASSERT_EQ(tvtest::CommandOutput("ogr2ogr --version >/dev/null 2>&1 && gdal_translate --version >/dev/null 2>&1 && echo si"),
              "si\n")
        << "ogr2ogr and gdal_translate (gdal-bin) are needed to make the table and the symbols";
    std::string graella = "ncols 32\nnrows 16\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
    for (int f = 0; f < 16; f++) {
        for (int c = 0; c < 32; c++) graella += c ? " 1" : "1";
        graella += "\n";
    }
    tvtest::WriteFile(dir + "/s.asc", graella);
    tvtest::WriteFile(dir + "/t.asc", "ncols 8\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                                      "1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n");
    ASSERT_EQ(tvtest::RunCommand("cd '" + dir + "' && gdal_translate -q -ot Byte -of BMP s.asc s.bmp && "
                                 "gdal_translate -q -ot Byte -of BMP t.asc t.bmp && rm -f *.aux.xml"),
              0);
    double mida[2][2];
    for (int k = 0; k < 2; k++) {
        std::smatch m;
        const std::string info = tvtest::CommandOutput("gdalinfo '" + dir + (k ? "/t.bmp" : "/s.bmp") + "' 2>&1");
        ASSERT_TRUE(std::regex_search(info, m, std::regex("Size is (\\d+), (\\d+)"))) << info;
        mida[k][0] = std::stod(m[1]), mida[k][1] = std::stod(m[2]);
    }
    ASSERT_EQ(mida[0][0], 32);
    tvtest::WriteFile(dir + "/p.pnt", FitxerPunts({{100, 200}, {0, 0}, {50, 50}}));
    tvtest::WriteFile(dir + "/p.csv", "ID_GRAFIC,SIMBOL\n0,s.bmp\n0,t.bmp\n5,s.bmp\n1,none.bmp\n2,\" \"\"t.bmp\"\" \"\n");
    ASSERT_EQ(tvtest::RunCommand("cd '" + dir + "' && ogr2ogr -q -oo AUTODETECT_TYPE=YES -f 'ESRI Shapefile' p.dbf p.csv"), 0);
    Rel("pT.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=4\r\n"
                  "[TAULA_PRINCIPAL]\r\nNomFitxer=p.dbf\r\nIdGrafic=ID_GRAFIC\r\nTipusRelacio=RELACIO_1_1_DICC\r\n"
                  "[COLOR_TEXT]\r\nTipusSimbols_CampQueIndexaNomSimbol=SIMBOL\r\n");
    char **noms = nullptr;
    uint32_t n = 0;
    ENVOLUPANT *e = CalculaEnvolupantsSimbolsPunts(P("p.pnt").c_str(), &noms, &n, 2, 3);
    ASSERT_NE(e, nullptr) << geotest::DarreraCaixa();
    ASSERT_EQ(n, 2u);
    // Point 0 (100, 200) with s.bmp; point 2 (50, 50) with t.bmp; c x w / 2 and r x h / 2 on each side.
    envtest::EsperaEnvolupant(e[0], {100 - mida[0][0], 100 + mida[0][0], 200 - 1.5 * mida[0][1], 200 + 1.5 * mida[0][1]},
                              "point 0");
    envtest::EsperaEnvolupant(e[1], {50 - mida[1][0], 50 + mida[1][0], 50 - 1.5 * mida[1][1], 50 + 1.5 * mida[1][1]},
                              "point 2");
    EXPECT_EQ(std::string(noms[0]), P("s.bmp"));
    EXPECT_EQ(std::string(noms[1]), P("t.bmp"));
    free(e);
    free(noms[0]);
    free(noms);
}

} // namespace
