// World files against GDAL: the extent and cell size that gdalinfo gives for an image and its world file
// are those our reader gives, and gdalinfo reads what our writer wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "metadata/fitxgeoref.h"
#include "testenv.h"

namespace {

// A 24-bit BMP of the given size (rows padded to four bytes), which GDAL reads with its world file.
std::string BMP(int amplada, int alcada)
{
    int fila = (amplada * 3 + 3) / 4 * 4;
    int mida = 54 + fila * alcada;
    std::string b(size_t(mida), '\0');
    auto u32 = [&](int pos, uint32_t v) {
        for (int i = 0; i < 4; i++) b[size_t(pos + i)] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    u32(2, uint32_t(mida));
    u32(10, 54);
    u32(14, 40);
    u32(18, uint32_t(amplada));
    u32(22, uint32_t(alcada));
    b[26] = 1;
    b[28] = 24;
    return b;
}

// The geotransform that gdalinfo reports: origin X, cell width, -, origin Y, -, -cell height.
bool GeoTransformGDAL(const std::string &imatge, double gt[6])
{
    std::string sortida = tvtest::CommandOutput("gdalinfo -json '" + imatge + "' 2>/dev/null");
    size_t p = sortida.find("\"geoTransform\"");
    if (p == std::string::npos) return false;
    p = sortida.find('[', p);
    if (p == std::string::npos) return false;
    const char *c = sortida.c_str() + p + 1;
    for (int i = 0; i < 6; i++) {
        char *final;
        gt[i] = strtod(c, &final);
        if (final == c) return false;
        c = final;
        while (*c == ',' || *c == ' ' || *c == '\n' || *c == '\r') c++;
    }
    return true;
}

TEST(FitxGeorefGDAL, SameGridAsGdalinfo)
{
    ASSERT_EQ(tvtest::CommandOutput("gdalinfo --version >/dev/null 2>&1 && echo si"), "si\n")
        << "gdalinfo (gdal-bin) is needed to check world files";
    struct Cas {
        const char *cas;
        int columnes, files;
        const char *georef;
    } casos[] = {
        {"projected", 100, 50, "2\n0\n0\n-3\n1001\n5998.5\n"},
        {"geographic, decimal comma", 36, 18, "10,0\n0\n0\n-10,0\n-175\n85\n"},
        {"fine grid", 7, 3, "0.000277777777778\n0\n0\n-0.000277777777778\n2.0001388888889\n41.9998611111111\n"},
    };
    int n = 0;
    for (const Cas &c : casos) {
        std::string dir = tvtest::NewFolder("gdal" + std::to_string(n++));
        std::string imatge = dir + "/i.bmp";
        tvtest::WriteFile(imatge, BMP(c.columnes, c.files));
        double gt[6];
        // GDAL has no decimal comma: it reads its own copy with points.
        std::string punts = c.georef;
        for (char &ch : punts)
            if (ch == ',') ch = '.';
        tvtest::WriteFile(dir + "/i.bpw", punts);
        ASSERT_TRUE(GeoTransformGDAL(imatge, gt)) << c.cas;
        tvtest::WriteFile(dir + "/i.bpw", c.georef);
        double x0, x1, y0, y1, dx, dy;
        ASSERT_NE(LlegeixFitxerGeoreferencia(tvtest::W(imatge).c_str(), c.columnes, c.files, &x0, &x1, &y0, &y1, &dx,
                                             &dy, nullptr),
                  nullptr)
            << c.cas;
        EXPECT_NEAR(x0, gt[0], 1e-9 * (1 + std::fabs(gt[0]))) << c.cas;
        EXPECT_NEAR(y1, gt[3], 1e-9 * (1 + std::fabs(gt[3]))) << c.cas;
        EXPECT_NEAR(dx, gt[1], 1e-12) << c.cas;
        EXPECT_NEAR(dy, -gt[5], 1e-12) << c.cas;
        EXPECT_NEAR(x1, gt[0] + c.columnes * gt[1], 1e-9 * (1 + std::fabs(x1))) << c.cas;
        EXPECT_NEAR(y0, gt[3] + c.files * gt[5], 1e-9 * (1 + std::fabs(y0))) << c.cas;

        // What we write, GDAL reads as the same grid.
        std::remove((dir + "/i.bpw").c_str());
        ASSERT_NE(EscriuFitxerGeoreferencia(tvtest::W(imatge).c_str(), "bpw", x0, y1, dx, dy), nullptr) << c.cas;
        double gt2[6];
        ASSERT_TRUE(GeoTransformGDAL(imatge, gt2)) << c.cas;
        for (int i = 0; i < 6; i++) EXPECT_NEAR(gt2[i], gt[i], 1e-9 * (1 + std::fabs(gt[i]))) << c.cas << " " << i;
    }
}

} // namespace
