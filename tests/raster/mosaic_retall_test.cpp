// The rasterisation of polygon layers and the raster mosaic clipped by one, compared with gdal_rasterize on
// the shapefile the polygon layer was imported from (a cell is burnt when its centre lies inside, holes
// left out, in both).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <shapefil.h>

#include "raster/funcions_rasteritzacio.h"
#include "raster/mosaic2.h"
#include "topogen/rasteritzacio.h"
#include "vector/importshp.h"
#include "img_util.h"
#include "mosaic_util.h"

namespace mosaic_retall_prova {
namespace {

namespace fs = std::filesystem;
using mosaictest::Capa;

class Retall : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("mosaic_retall");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Two polygons off the cell centres: a square with a square hole, and a triangle; as a shapefile
    // "retall.shp" and as the polygon layer "retall.pol" imported from it.
    void Poligons()
    {
        const std::string shp = dir + "/retall";
        SHPHandle h = SHPCreate(shp.c_str(), SHPT_POLYGON);
        ASSERT_NE(h, nullptr);
        // Outer rings clockwise, the hole counter-clockwise.
        const double x1[] = {1013, 1013, 1067, 1067, 1013, 1031, 1049, 1049, 1031, 1031};
        const double y1[] = {2007, 2061, 2061, 2007, 2007, 2024, 2024, 2043, 2043, 2024};
        const int parts1[] = {0, 5};
        SHPObject *o = SHPCreateObject(SHPT_POLYGON, -1, 2, parts1, nullptr, 10, x1, y1, nullptr, nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        const double x2[] = {1072, 1081, 1098, 1072};
        const double y2[] = {2012, 2077, 2033, 2012};
        o = SHPCreateSimpleObject(SHPT_POLYGON, 4, x2, y2, nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        SHPClose(h);
        DBFHandle d = DBFCreate(shp.c_str());
        DBFAddField(d, "CLASSE", FTInteger, 4, 0);
        DBFWriteIntegerAttribute(d, 0, 0, 1);
        DBFWriteIntegerAttribute(d, 1, 0, 2);
        DBFClose(d);
        PETICIO_IMPORTACIO_SHP p{};
        p.Escala = 1.0;
        const std::string nom_shp = tvtest::W(shp);
        std::string sortida = tvtest::W(dir + "/retall");
        p.NomShp = nom_shp.c_str();
        p.NomSortida = sortida.data();
        ASSERT_EQ(ImportaShapefile(&p, 0, 0, nullptr), 0) << imgtest::Caixa();
        ASSERT_TRUE(fs::exists(dir + "/retall.pol"));
    }
    // gdal_rasterize of the shapefile over the window: 1 inside, 0 outside.
    std::vector<double> Gdal(double min_x, double min_y, double max_x, double max_y)
    {
        fs::remove(dir + "/gdal.raw");
        char ordre[1024];
        snprintf(ordre, sizeof ordre,
                 "gdal_rasterize -q -burn 1 -init 0 -ot Float64 -of ENVI -te %.17g %.17g %.17g %.17g -tr 10 10 '%s' "
                 "'%s' 2>&1",
                 min_x, min_y, max_x, max_y, (dir + "/retall.shp").c_str(), (dir + "/gdal.raw").c_str());
        const std::string sortida = tvtest::CommandOutput(ordre);
        const std::string bytes = tvtest::ReadFile(dir + "/gdal.raw");
        std::vector<double> v(bytes.size() / 8);
        memcpy(v.data(), bytes.data(), v.size() * 8);
        EXPECT_FALSE(v.empty()) << ordre << "\n" << sortida;
        return v;
    }

    std::string dir;
    tvtest::ResWorkFolder res;  // the product's tables where the documentation needs them
};

TEST_F(Retall, PoligonsRasteritzatsComGdalRasterize)
{
    if (!imgtest::HiHaGdal({"gdal_rasterize"})) return;
    Poligons();
    DADES_RASTERITZACIO d{};
    d.valoracio = 'q';
    ASSERT_EQ(ObreRasteritzacio(&d, tvtest::W(dir + "/retall.pol").c_str(), nullptr, 0), 0) << imgtest::Caixa();
    ASSERT_EQ(RasteritzaCapa(&d), 0) << imgtest::Caixa();
    ASSERT_EQ(CalculaAmbitRasteritzacio(&d), 0);
    EXPECT_EQ(d.env.MinX, 1013);
    EXPECT_EQ(d.env.MaxX, 1098);
    EXPECT_EQ(d.env.MinY, 2007);
    EXPECT_EQ(d.env.MaxY, 2077);
    // A grid wider than the polygons on every side.
    d.env = {990, 1110, 1990, 2090};
    d.columnes = 12;
    d.files = 10;
    d.cela = 10;
    const std::vector<double> gdal = Gdal(990, 1990, 1110, 2090);
    ASSERT_EQ(gdal.size(), 120u);
    for (int32_t r = 0; r < d.files; r++) {
        ASSERT_EQ(RasteritzaFila(&d, r), 0);
        for (int32_t i = 0; i < d.columnes; i++) {
            const double g = gdal[(size_t)r * 12 + (size_t)i];
            EXPECT_EQ(d.fila[i], g == 1 ? 1 : -2.9e301) << "cell " << r << "," << i;
        }
    }
    AcabaRasteritzacio(&d);
    AlliberaRasteritzacio(&d);
}

TEST_F(Retall, CapaQueNoEsVectorRefusada)
{
    DADES_RASTERITZACIO d{};
    EXPECT_EQ(ObreRasteritzacio(&d, "x.txt", nullptr, 0), 1);
    EXPECT_EQ(imgtest::Caixa(), "This program cannot consider 'x.txt' as a valid file name.");
}

TEST_F(Retall, MosaicRetallatPerPoligonsComGdalRasterize)
{
    if (!imgtest::HiHaGdal({"gdal_rasterize"})) return;
    Poligons();
    // One input of 7 everywhere over the polygons.
    Capa c = {"a.img", 1, 12, 10, 990, 1990, 10, std::vector<double>(120, 7)};
    mosaictest::Escriu(dir, c);
    mosaictest::Parametres par(dir, {c}, "m.img");
    std::string capa = tvtest::W(dir + "/retall.pol");
    par.p.mode_ambit = AMBIT_MOSAIC_RETALL;
    par.p.capa_retall = capa.data();
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    // The polygons' envelope snapped outward to the input's grid: 1010..1100 x 2000..2080.
    METADADES_CAPA *md = nullptr;
    const DESCRIPCIO_BANDA *b = mosaictest::BandaREL(dir + "/m.img", &md);
    ASSERT_NE(b, nullptr) << imgtest::Caixa();
    EXPECT_EQ(b->DescEspacial.env.MinX, 1010);
    EXPECT_EQ(b->DescEspacial.env.MaxX, 1100);
    EXPECT_EQ(b->DescEspacial.env.MinY, 2000);
    EXPECT_EQ(b->DescEspacial.env.MaxY, 2080);
    AlliberaMetadades(md);
    const std::vector<double> gdal = Gdal(1010, 2000, 1100, 2080);
    ASSERT_EQ(gdal.size(), 72u);
    std::vector<double> esperat;
    for (double g : gdal) esperat.push_back(g == 1 ? 7 : 0);
    EXPECT_EQ(mosaictest::Valors(1, tvtest::ReadFile(dir + "/m.img")), esperat);
}

TEST_F(Retall, RetallRasterRefusat)
{
    Capa c = {"a.img", 1, 2, 2, 1000, 2000, 10, {1, 2, 3, 4}};
    mosaictest::Escriu(dir, c);
    mosaictest::Parametres par(dir, {c}, "m.img");
    std::string capa = tvtest::W(dir + "/a.img");
    par.p.mode_ambit = AMBIT_MOSAIC_RETALL;
    par.p.capa_retall = capa.data();
    EXPECT_EQ(FesMosaic(&par.p), 1);
    EXPECT_EQ(imgtest::Caixa(), "Still not implemented. --> Raster!");
    EXPECT_FALSE(fs::exists(dir + "/m.img"));
}

}  // namespace
}  // namespace mosaic_retall_prova
