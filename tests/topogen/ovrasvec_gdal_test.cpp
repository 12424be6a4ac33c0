// Zonal statistics against numpy over gdal_rasterize masks of the same raster and the same polygons (read by
// GDAL from the shapefile our layer was imported from): count of cells with data, sum, mean, population
// deviation and variance, extremes and range for quantitative bands of every cell type, and mode, its
// percentage and Shannon's index for categorical ones; polygons with holes, smaller than a cell, partly and
// wholly outside the grid, over NODATA cells.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ovrasvec_ajuts.h"
#include "testenv.h"
#include "topogen/ovrasvec.h"

namespace ovrasvec_gdal_prova {
namespace {

namespace fs = std::filesystem;
using ovrasvectest::Anell;
using ovrasvectest::Poligon;
using ovrasvectest::Raster;

bool HiHaNumpyGdalZonal()
{
    static const bool hi_ha =
        tvtest::CommandOutput("/usr/bin/python3 -c 'import numpy; from osgeo import gdal, ogr; print(1)' 2>/dev/null") == "1\n";
    if (!hi_ha) ADD_FAILURE() << "python3-numpy and python3-gdal are missing: nothing to compare with";
    return hi_ha;
}

// numpy's statistics of the raster's cells where gdal_rasterize burns each feature of the shapefile (cell
// centres), NODATA cells left out: one line per feature, its class first.
const char kScriptZonal[] =
    "import sys, math, numpy\n"
    "from osgeo import gdal, ogr\n"
    "gdal.UseExceptions()\n"
    "gdal.PushErrorHandler('CPLQuietErrorHandler')\n"
    "r = gdal.Open(sys.argv[1]); b = r.GetRasterBand(1); a = b.ReadAsArray().astype('float64')\n"
    "nd = b.GetNoDataValue()\n"
    "src = ogr.Open(sys.argv[2]); lay = src.GetLayer(0)\n"
    "for f in lay:\n"
    "  m = gdal.GetDriverByName('MEM').Create('', r.RasterXSize, r.RasterYSize, 1, gdal.GDT_Byte)\n"
    "  m.SetGeoTransform(r.GetGeoTransform())\n"
    "  mem = ogr.GetDriverByName('Memory').CreateDataSource('m'); l = mem.CreateLayer('l')\n"
    "  g = ogr.Feature(l.GetLayerDefn()); g.SetGeometry(f.GetGeometryRef().Clone()); l.CreateFeature(g)\n"
    "  gdal.RasterizeLayer(m, [1], l, burn_values=[1])\n"
    "  k = m.ReadAsArray() == 1\n"
    "  if nd is not None: k = k & (a != nd)\n"
    "  v = a[k]\n"
    "  if v.size == 0:\n"
    "    print(f.GetField('CLASSE'), 0); continue\n"
    "  u, c = numpy.unique(v, return_counts=True)\n"
    "  p = c / v.size\n"
    "  print(f.GetField('CLASSE'), v.size, repr(v.sum()), repr(v.mean()), repr(v.std()), repr(v.var()), repr(v.min()),\n"
    "        repr(v.max()), repr(u[numpy.argmax(c)]), \n"
    "        '%.0f' % (100.0 * c.max() / v.size), '%.17g' % -(p * numpy.log2(p)).sum())\n";

struct Numpy {
    long n = 0;
    double suma, mitjana, desv, var, minim, maxim, moda, pcnt, shannon;
};

class ZonalGdal : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("ovrasvec_gdal");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::map<int, Numpy> Calcula()
    {
        tvtest::WriteFile(dir + "/zonal.py", kScriptZonal);
        std::map<int, Numpy> r;
        for (const std::string &l : tvtest::CommandOutputLines("/usr/bin/python3 '" + dir + "/zonal.py' '" + dir + "/r.img' '" +
                                                               dir + "/v.shp' 2>&1")) {
            std::istringstream s(l);
            int classe;
            Numpy x;
            if (!(s >> classe >> x.n)) {
                ADD_FAILURE() << l;
                continue;
            }
            if (x.n) s >> x.suma >> x.mitjana >> x.desv >> x.var >> x.minim >> x.maxim >> x.moda >> x.pcnt >> x.shannon;
            r[classe] = x;
        }
        return r;
    }
    std::string dir;
};

// Polygons in blocks of a 3 x 3 layout over a 30 x 24 grid, apart from each other: convex rings, one with a
// hole, one smaller than a cell, one across the grid's east edge and one beyond it.
std::vector<Poligon> PoligonsZonals(std::mt19937 &gen)
{
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Poligon> ps;
    int classe = 1;
    for (int bi = 0; bi < 3; bi++)
        for (int bj = 0; bj < 3; bj++) {
            const double cx = 5 + 10 * bj + u(gen) - 0.5, cy = 4 + 8 * bi + u(gen) - 0.5;
            const double rad = 2.2 + 1.3 * u(gen);
            Anell a;
            for (int i = 0; i < 9; i++) {
                const double t = 2 * M_PI * i / 9 + 0.3 * u(gen);
                a.push_back({cx + rad * std::cos(t), cy + 0.9 * rad * std::sin(t)});
            }
            a.push_back(a[0]);
            Poligon p{{a}, classe++};
            if (bi == 1 && bj == 1) p.anells.push_back(ovrasvectest::Rectangle(cx - 1.1, cy - 1.1, cx + 1.2, cy + 0.9));
            if (bi == 0 && bj == 2) {
                // Across the east edge.
                for (PUNT_2D &q : p.anells[0]) q.x += 4;
            }
            ps.push_back(p);
        }
    ps.push_back({{ovrasvectest::Rectangle(1.6, 22.6, 1.9, 22.9)}, classe++});  // no cell centre inside
    ps.push_back({{ovrasvectest::Rectangle(3.3, 21.3, 3.8, 21.8)}, classe++});  // one cell centre inside
    ps.push_back({{ovrasvectest::Rectangle(40, 30, 44, 33)}, classe++});        // beyond the grid
    return ps;
}

double Llegeix(const ovrasvectest::Fila &f, const char *camp)
{
    auto it = f.find(camp);
    EXPECT_TRUE(it != f.end()) << camp;
    return it == f.end() || it->second.empty() ? NAN : std::stod(it->second);
}

TEST_F(ZonalGdal, QuantitativaDeCadaTipusIgualANumpy)
{
    if (!HiHaNumpyGdalZonal()) return;
    std::mt19937 gen(21);
    std::uniform_real_distribution<double> u(0, 1);
    const std::vector<Poligon> ps = PoligonsZonals(gen);
    ovrasvectest::ImportaCapa(dir, "v", ps);
    for (int8_t codi : {1, 2, 3, 4, 5, 8}) {
        SCOPED_TRACE("type " + std::to_string(codi));
        const bool real = codi == 4 || codi == 8;
        Raster r;
        r.codi = codi, r.C = 30, r.R = 24, r.amb_nodata = true, r.nodata = 0;
        for (int i = 0; i < r.C * r.R; i++) {
            const double base = codi == 3 ? 70000 : codi == 5 ? 40000 : 1;
            r.cel.push_back(u(gen) < 0.08 ? 0 : base + (int)(200 * u(gen)) + (real ? 0.25 : 0));
        }
        ovrasvectest::EscriuRaster(dir, "r", r);
        fs::remove(dir + "/sP.dbf");
        tvtest::ResetUser();
        ASSERT_EQ(CalculaEstadistiquesZonalsFitxers(tvtest::W(dir + "/v.pol").c_str(), tvtest::W(dir + "/r.img").c_str(),
                                                    tvtest::W(dir + "/s.pol").c_str()),
                  0)
            << ovrasvectest::Caixa();
        auto nostres = ovrasvectest::LlegeixSortida(dir + "/sP.dbf");
        const std::map<int, Numpy> np = Calcula();
        ASSERT_EQ(np.size(), ps.size());
        for (const auto &[classe, x] : np) {
            SCOPED_TRACE("polygon of class " + std::to_string(classe));
            ASSERT_EQ(nostres.count(classe), 1u);
            const ovrasvectest::Fila &f = nostres[classe];
            if (x.n == 0) {
                EXPECT_EQ(f.at("NREG_DADES"), "");
                EXPECT_EQ(f.at("MITJANA"), "");
                continue;
            }
            EXPECT_EQ(Llegeix(f, "NREG_DADES"), x.n);
            EXPECT_NEAR(Llegeix(f, "SUMATORI"), x.suma, 1e-6 * std::max(1.0, std::fabs(x.suma)));
            EXPECT_NEAR(Llegeix(f, "MITJANA"), x.mitjana, 1e-6);
            EXPECT_NEAR(Llegeix(f, "DESV_EST"), x.desv, 1e-6);
            EXPECT_NEAR(Llegeix(f, "VARIANCIA"), x.var, 1e-6 * std::max(1.0, x.var));
            EXPECT_NEAR(Llegeix(f, "MIN"), x.minim, 1e-6);
            EXPECT_NEAR(Llegeix(f, "MAX"), x.maxim, 1e-6);
            // Whole-number bands count both ends of the range.
            EXPECT_NEAR(Llegeix(f, "RANG"), x.maxim - x.minim + (real ? 0 : 1), 1e-6);
        }
    }
}

TEST_F(ZonalGdal, CategoricaModaIShannonIgualsANumpy)
{
    if (!HiHaNumpyGdalZonal()) return;
    std::mt19937 gen(8);
    std::uniform_real_distribution<double> u(0, 1);
    const std::vector<Poligon> ps = PoligonsZonals(gen);
    ovrasvectest::ImportaCapa(dir, "v", ps);
    for (int8_t codi : {1, 2, 5}) {
        SCOPED_TRACE("type " + std::to_string(codi));
        Raster r;
        r.codi = codi, r.C = 30, r.R = 24, r.amb_nodata = true, r.nodata = 255, r.tractament = 1;
        // Few classes, so that modes are clear and ties rare; ties go to the smallest class, as numpy's argmax.
        for (int i = 0; i < r.C * r.R; i++) r.cel.push_back(u(gen) < 0.06 ? 255 : 1 + (int)(5 * u(gen) * u(gen)));
        ovrasvectest::EscriuRaster(dir, "r", r);
        fs::remove(dir + "/sP.dbf");
        tvtest::ResetUser();
        ASSERT_EQ(CalculaEstadistiquesZonalsFitxers(tvtest::W(dir + "/v.pol").c_str(), tvtest::W(dir + "/r.img").c_str(),
                                                    tvtest::W(dir + "/s.pol").c_str()),
                  0)
            << ovrasvectest::Caixa();
        auto nostres = ovrasvectest::LlegeixSortida(dir + "/sP.dbf");
        const std::map<int, Numpy> np = Calcula();
        ASSERT_EQ(np.size(), ps.size());
        for (const auto &[classe, x] : np) {
            SCOPED_TRACE("polygon of class " + std::to_string(classe));
            const ovrasvectest::Fila &f = nostres[classe];
            if (x.n == 0) {
                EXPECT_EQ(f.at("NREG_DADES"), "");
                EXPECT_EQ(f.at("MODA"), "");
                continue;
            }
            EXPECT_EQ(Llegeix(f, "NREG_DADES"), x.n);
            EXPECT_EQ(Llegeix(f, "MODA"), x.moda);
            // The percentage written as a whole number by printf's rule (a half to the even neighbour); the
            // index with the run's decimals.
            EXPECT_EQ(Llegeix(f, "PCNT_MODA"), x.pcnt);
            EXPECT_NEAR(Llegeix(f, "I_SHANNON"), x.shannon, 0.5e-4 + 1e-12);
            EXPECT_EQ(Llegeix(f, "MIN"), x.minim);
            EXPECT_EQ(Llegeix(f, "MAX"), x.maxim);
        }
    }
}

}  // namespace
}  // namespace ovrasvec_gdal_prova
