// World files: reading with its defaults and refusals, the extension chosen for each image kind, writing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "metadata/fitxgeoref.h"
#include "testenv.h"

namespace {

struct Llegit {
    const char *nom;
    double min_x, max_x, min_y, max_y, dx, dy;
    int geo;
};

Llegit Llegeix(const std::string &imatge, int columnes, int files)
{
    Llegit l{};
    l.nom = LlegeixFitxerGeoreferencia(tvtest::W(imatge).c_str(), columnes, files, &l.min_x, &l.max_x, &l.min_y,
                                       &l.max_y, &l.dx, &l.dy, &l.geo);
    return l;
}

TEST(FitxGeoref, ReadCases)
{
    struct Cas {
        const char *cas;
        const char *imatge;    // image name in a fresh folder
        const char *georef;    // world-file name beside it
        const char *contingut;
        int columnes, files;
        bool llegit;
        double min_x, max_x, min_y, max_y, dx, dy;
        int geo;
    } casos[] = {
        {"plain", "a.png", "a.PGW", "2\n0\n0\n-3\n1001\n5998.5\n", 100, 50, true, 1000, 1200, 5850, 6000, 2, 3, 0},
        {"decimal comma, text after the number", "a.jpg", "a.JGW", "2,5 cell\n0\n0\n-2,5\n1,25\n41,25\n", 4, 4, true,
         0, 10, 32.5, 42.5, 2.5, 2.5, 1},
        {"second extension of a TIFF", "t.tif", "t.TIFW", "1\n0\n0\n-1\n0.5\n9.5\n", 10, 10, true, 0, 10, 0, 10, 1, 1,
         1},
        {"no columns or rows keep their defaults", "z.bmp", "z.BPW", "2\n0\n0\n-3\n1001\n5998.5\n", 0, 0, true, 1000,
         0, 0, 6000, 2, 3, 0},
        {"zero cell width", "b.png", "b.PGW", "0\n0\n0\n-3\n1001\n5998.5\n", 10, 10, false, 0, 0, 0, 0, 0, 0, 0},
        {"positive cell height", "c.png", "c.PGW", "2\n0\n0\n3\n1001\n5998.5\n", 10, 10, false, 0, 0, 0, 0, 0, 0, 0},
        {"missing line", "d.png", "d.PGW", "2\n0\n0\n-3\n1001\n", 10, 10, false, 0, 0, 0, 0, 0, 0, 0},
        {"a TIFF as world file", "e.tif", "e.TFW", "II*\n", 10, 10, false, 0, 0, 0, 0, 0, 0, 0},
        {"a PNG never looks for TIFW", "f.png", "f.TIFW", "1\n0\n0\n-1\n0\n0\n", 10, 10, false, 0, 0, 0, 0, 0, 0, 0},
        {"no world file for this kind", "g.xyz", "g.XYW", "1\n0\n0\n-1\n0\n0\n", 10, 10, false, 0, 0, 0, 0, 0, 0, 0},
    };
    int n = 0;
    for (const Cas &c : casos) {
        std::string dir = tvtest::NewFolder("georef" + std::to_string(n++));
        tvtest::WriteFile(dir + "/" + c.georef, c.contingut);
        Llegit l = Llegeix(dir + "/" + c.imatge, c.columnes, c.files);
        EXPECT_EQ(l.nom != nullptr, c.llegit) << c.cas;
        if (!c.llegit) continue;
        EXPECT_DOUBLE_EQ(l.min_x, c.min_x) << c.cas;
        EXPECT_DOUBLE_EQ(l.max_x, c.max_x) << c.cas;
        EXPECT_DOUBLE_EQ(l.min_y, c.min_y) << c.cas;
        EXPECT_DOUBLE_EQ(l.max_y, c.max_y) << c.cas;
        EXPECT_DOUBLE_EQ(l.dx, c.dx) << c.cas;
        EXPECT_DOUBLE_EQ(l.dy, c.dy) << c.cas;
        EXPECT_EQ(l.geo, c.geo) << c.cas;
    }
    // Without a world file the outputs hold the image grid.
    Llegit l = Llegeix(tvtest::NewFolder("georef_cap") + "/h.png", 7, 5);
    EXPECT_EQ(l.nom, nullptr);
    EXPECT_EQ(l.max_x, 7);
    EXPECT_EQ(l.max_y, 5);
    EXPECT_EQ(l.dx, 1);
}

TEST(FitxGeoref, WriteAndReadBack)
{
    std::string dir = tvtest::NewFolder("georef_escriu");
    // A GIF has no world file of its own, unless one is asked for.
    EXPECT_EQ(EscriuFitxerGeoreferencia(tvtest::W(dir + "/m.gif").c_str(), nullptr, 0, 10, 1, 1), nullptr);
    const char *nom = EscriuFitxerGeoreferencia(tvtest::W(dir + "/m.gif").c_str(), "GFW", 0, 10, 1, 1);
    ASSERT_NE(nom, nullptr);
    EXPECT_EQ(std::string(nom).substr(std::string(nom).size() - 5), "m.GFW");

    nom = EscriuFitxerGeoreferencia(tvtest::W(dir + "/o.tif").c_str(), nullptr, 431250.125, 4612345.75, 0.5, 0.25);
    ASSERT_NE(nom, nullptr);
    EXPECT_EQ(tvtest::ReadFile(dir + "/o.TFW"),
              // Each number right-aligned in 35 characters with 15 decimals.
              "                  0.500000000000000\r\n"
              "                  0.000000000000000\r\n"
              "                  0.000000000000000\r\n"
              "                 -0.250000000000000\r\n"
              "             431250.375000000000000\r\n"
              "            4612345.625000000000000\r\n");
    Llegit l = Llegeix(dir + "/o.tif", 2000, 1000);
    ASSERT_NE(l.nom, nullptr);
    EXPECT_DOUBLE_EQ(l.min_x, 431250.125);
    EXPECT_DOUBLE_EQ(l.max_y, 4612345.75);
    EXPECT_DOUBLE_EQ(l.max_x, 431250.125 + 1000);
    EXPECT_DOUBLE_EQ(l.min_y, 4612345.75 - 250);
    // Writing again replaces the file whole.
    ASSERT_NE(EscriuFitxerGeoreferencia(tvtest::W(dir + "/o.tif").c_str(), ".TFW", 0, 0, 1, 1), nullptr);
    EXPECT_EQ(Llegeix(dir + "/o.tif", 1, 1).max_y, 0);
}

} // namespace
