// Values at points read with the bilinear and bicubic kernels through the window of rows around each row,
// against GDAL's warper sampling the same raster at the same points (a one-pixel target centred on each point).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testenv.h"
#include "tirafila_ajuts.h"

namespace tirafila_interpola_gdal_prova {
namespace {

namespace fs = std::filesystem;
using tirafilatest::Entitat;
using tirafilatest::Graella;

// Reads the raw doubles (rows from the top) as a GDAL raster with the grid's geotransform and prints, for each
// point, the value GDAL's warper gives a one-pixel target centred on it.
const char kScriptInterpola[] = R"(import sys, struct
from osgeo import gdal
gdal.UseExceptions()
minx, miny, C, R, c, alg = sys.argv[1:7]
minx, miny, c = float(minx), float(miny), float(c)
C, R = int(C), int(R)
ds = gdal.GetDriverByName('MEM').Create('', C, R, 1, gdal.GDT_Float64)
ds.SetGeoTransform((minx, c, 0, miny + R * c, 0, -c))
dades = open(sys.argv[7], 'rb').read()
ds.GetRasterBand(1).WriteRaster(0, 0, C, R, dades)
e = c * 1e-4
for linia in open(sys.argv[8]):
    x, y = map(float, linia.split())
    o = gdal.Warp('', ds, format='MEM', outputBounds=(x - e, y - e, x + e, y + e), width=1, height=1,
                  resampleAlg=alg)
    print(repr(struct.unpack('d', o.GetRasterBand(1).ReadRaster(0, 0, 1, 1, buf_type=gdal.GDT_Float64))[0]))
)";

bool HiHaGdalPythonInterpola()
{
    static const bool hi_ha =
        tvtest::CommandOutput("/usr/bin/python3 -c 'from osgeo import gdal; print(1)' 2>/dev/null") == "1\n";
    if (!hi_ha) ADD_FAILURE() << "python3-gdal is missing: nothing to compare with";
    return hi_ha;
}

TEST(TirafilaInterpola, BilinearAndBicubicEqualGdalWarper)
{
    if (!HiHaGdalPythonInterpola()) return;
    const std::string dir = tvtest::NewFolder("tirafila_interpola");
    const Graella g{300, 700, 20, 16, 5, 8};
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> raster((size_t)g.C * g.R);
    for (double &v : raster) v = -50 + 400 * u(gen);
    // Points two cells and a half within the edges, where every cell both kernels weigh lies inside: generic,
    // on cell centres, on cell edges and corners.
    std::vector<Entitat> es;
    std::string entrada;
    for (int k = 0; k < 60; k++) {
        PUNT_2D p = {g.MinX + 12.5 + (g.C * g.c - 25) * u(gen), g.MinY + 12.5 + (g.R * g.c - 25) * u(gen)};
        if (k % 5 == 0) p = {g.MinX + 2.5 + 5 * (2 + std::floor(15 * u(gen))), g.MinY + 2.5 + 5 * (2 + std::floor(11 * u(gen)))};
        if (k % 7 == 0) p = {g.MinX + 5 * (3 + std::floor(14 * u(gen))), g.MinY + 5 * (3 + std::floor(10 * u(gen)))};
        es.push_back({{{p}}, 0});
        char l[96];
        snprintf(l, sizeof l, "%.17g %.17g\n", p.x, p.y);
        entrada += l;
    }
    tvtest::WriteFile(dir + "/p.txt", entrada);
    tvtest::WriteFile(dir + "/r.bin", std::string((const char *)raster.data(), raster.size() * sizeof(double)));
    tvtest::WriteFile(dir + "/m.py", kScriptInterpola);
    struct Cas {
        uint32_t flags;
        const char *gdal;
        int32_t h;
    } casos[] = {{TIRAFILA_MAJORIA, "bilinear", 1}, {TIRAFILA_TOTES_CELLES, "cubic", 2}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.gdal);
        char ordre[1200];
        snprintf(ordre, sizeof ordre, "/usr/bin/python3 '%s' %.17g %.17g %d %d %.17g %s '%s' '%s' 2>&1",
                 (dir + "/m.py").c_str(), g.MinX, g.MinY, g.C, g.R, g.c, c.gdal, (dir + "/r.bin").c_str(),
                 (dir + "/p.txt").c_str());
        const std::vector<std::string> gdal = tvtest::CommandOutputLines(ordre);
        ASSERT_EQ(gdal.size(), es.size()) << (gdal.empty() ? "" : gdal[0]);
        int32_t h = -1;
        std::vector<ENTITAT_TIRAFILA> r;
        ASSERT_TRUE(tirafilatest::LlegeixPuntsAmbFinestraTirafila(g, raster, es, c.flags, &r, &h));
        EXPECT_EQ(h, c.h);
        for (size_t k = 0; k < es.size(); k++) {
            EXPECT_EQ(r[k].n_celles, 1) << "point " << k;
            EXPECT_NEAR(r[k].valor, std::stod(gdal[k]), 1e-9) << "point " << k;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tirafila_interpola_gdal_prova
