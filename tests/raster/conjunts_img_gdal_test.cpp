// Raw rasters imported as band files, against GDAL reading the same raw file through a header of its own
// (ESRI's, ENVI's, or its raw band description for framed rows): the cells of the band file (plain and
// packed), the minimum and maximum, and the row index of packed files as a separate Python reader finds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "raster/LibImg.h"
#include "img_util.h"

namespace conjunts_img_gdal_prova {
namespace {

namespace fs = std::filesystem;

class RawGDAL : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("raw_gdal");
        ASSERT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c 'from osgeo import gdal; import numpy' 2>&1"), "")
            << "python3-gdal and python3-numpy are needed to read the raw files with GDAL";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

std::vector<std::string> Linies(const std::string &text)
{
    std::vector<std::string> v;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) v.push_back(l);
    return v;
}

TEST_F(RawGDAL, CellsAndRangeAsGDALReadsThem)
{
    struct {
        int8_t tipus, desti;
        int32_t columnes, files;
        uint32_t capcalera, abans, despres;
        const char *driver;
    } casos[] = {
        {2, 2, 7, 5, 0, 0, 0, "EHdr"},   {5, 5, 6, 4, 12, 0, 0, "EHdr"}, {3, -3, 9, 3, 3, 0, 0, "EHdr"},
        {4, 4, 5, 6, 1, 0, 0, "EHdr"},   {8, -8, 4, 4, 16, 0, 0, "ENVI"}, {2, -2, 7, 5, 5, 2, 3, "VRT"},
        {4, -4, 3, 4, 0, 1, 0, "VRT"},   {8, 8, 5, 2, 2, 0, 6, "VRT"},
    };
    // One run of the peer writes and reads every case.
    std::string ordre = "/usr/bin/python3 '" + tvtest::Fixture("raw_ehdr.py") + "' '" + dir + "'";
    for (auto &c : casos)
        ordre += " " + std::to_string(c.tipus) + "," + std::to_string(c.columnes) + "," + std::to_string(c.files) + "," +
                 std::to_string(c.capcalera) + "," + std::to_string(c.abans) + "," + std::to_string(c.despres);
    const auto totes = Linies(tvtest::CommandOutput(ordre + " 2>&1"));
    size_t k = 0, i_cas = 0;
    for (auto &c : casos) {
        const std::string descripcio = std::to_string(c.tipus) + " -> " + std::to_string(c.desti) + " " +
                                       std::to_string(c.columnes) + "x" + std::to_string(c.files) + " " + c.driver;
        SCOPED_TRACE(descripcio);
        const std::string cas = dir + "/" + std::to_string(i_cas);
        ASSERT_LT(k, totes.size()) << "GDAL gave nothing for this case";
        ASSERT_EQ(totes[k], "case " + std::to_string(i_cas++)) << totes[k];
        ASSERT_LE(k + 3 + size_t(c.files), totes.size()) << totes.back();
        const std::vector<std::string> gdal(totes.begin() + long(k) + 1, totes.begin() + long(k) + 3 + c.files);
        k += 3 + size_t(c.files);
        ASSERT_EQ(gdal[0], std::string("driver ") + c.driver);

        double minim = 0, maxim = 0;
        int32_t *p = nullptr, *d = nullptr;
        const std::string img = cas + "/sortida.img";
        ASSERT_EQ(ConverteixRawAIMG(tvtest::W(cas + "/raw.bil").c_str(), tvtest::W(img).c_str(), &minim, &maxim,
                                    c.columnes, c.files, c.tipus, c.desti, 0, &p, &d, 0, 1, c.capcalera, c.abans,
                                    c.despres),
                  0)
            << imgtest::Caixa();
        free(p);
        free(d);
        double gmin = 0, gmax = 0;
        ASSERT_EQ(sscanf(gdal[1].c_str(), "minmax %lf %lf", &gmin, &gmax), 2) << gdal[1];
        EXPECT_EQ(minim, gmin);
        EXPECT_EQ(maxim, gmax);

        // The cells read back row by row, each row's start noted, against GDAL's numbers.
        FILE *f = fopen(img.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<double> fila(size_t(c.columnes));
        std::string inicis = "offsets";
        for (int32_t r = 0; r < c.files; r++) {
            inicis += " " + std::to_string(ftell(f));
            ASSERT_EQ(LlegeixFilaIMGADouble(0, f, nullptr, fila.data(), c.columnes, c.desti, 0), 0);
            std::istringstream esperat(gdal[2 + size_t(r)].substr(gdal[2 + size_t(r)].find(':') + 1));
            for (int32_t col = 0; col < c.columnes; col++) {
                std::string v;
                esperat >> v;
                EXPECT_EQ(fila[size_t(col)], strtod(v.c_str(), nullptr)) << "row " << r << " column " << col;
            }
        }
        fclose(f);
        // Packed rows are reached through the row index, which a separate reader finds where the rows start.
        if (c.desti < 0) {
            const auto index = imgtest::LiniesLector({"index", img});
            ASSERT_GE(index.size(), 2u) << (index.empty() ? "" : index[0]);
            EXPECT_EQ(index[0].find("kind 2 element"), index[0].find("kind")) << index[0];
            EXPECT_EQ(index[1], inicis);
        }
    }
}

} // namespace
} // namespace conjunts_img_gdal_prova
