// Raster vectorisation against gdal_polygonize.py (4-connected, NODATA left out) on generated classified
// rasters: patches, holes, diagonal touches, one-cell polygons and NODATA; the same polygon count, values and
// sorted areas, every polygon valid for GEOS and the layer's topology sound for the independent validator.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rastop2_ajuts.h"
#include "testenv.h"
#include "topogen/rastop2.h"
#include "topo/ciclarX.h"

namespace {

// NODATA cells joined to the raster's frame through NODATA cells (4-connected), by a flood fill.
int NoDataDeFora(const rastop2test::Raster &r)
{
    std::vector<char> fora(r.cel.size(), 0);
    std::vector<std::pair<int, int>> pila;
    for (int y = 0; y < r.R; y++)
        for (int x = 0; x < r.C; x++)
            if ((x == 0 || y == 0 || x == r.C - 1 || y == r.R - 1) && r.cel[size_t(y) * r.C + x] == 0) pila.push_back({x, y});
    int n = 0;
    while (!pila.empty()) {
        auto [x, y] = pila.back();
        pila.pop_back();
        if (x < 0 || y < 0 || x >= r.C || y >= r.R) continue;
        const size_t i = size_t(y) * r.C + x;
        if (fora[i] || r.cel[i] != 0) continue;
        fora[i] = 1;
        n++;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                if ((dx || dy) && (!dx || !dy)) pila.push_back({x + dx, y + dy});
    }
    return n;
}

class VectoritzacioGdal : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("vectoritzacio_gdal");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Caixes()
    {
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + ";";
        return s;
    }
    // Vectorises the raster twice and compares each result with GDAL's: as the driver ends by default (the
    // polygon rebuild, which joins the faces of one value that meet at a node: gdal_polygonize.py -8), and
    // with an elimination record that selects nothing (no rebuild: the traced faces, gdal_polygonize.py's
    // 4-connected polygons). sense_pessics: no corner where two cells of one value meet only diagonally.
    void Compara(const std::string &nom, const rastop2test::Raster &r, bool sense_pessics = false)
    {
        const std::string base = dir + "/" + nom;
        rastop2test::EscriuRaster(base, r);
        size_t amb_dades = 0;
        for (int c : r.cel) amb_dades += c != 0;
        for (const bool connexio8 : {true, false}) {
            SCOPED_TRACE(nom + (connexio8 ? " rebuilt, 8-connected" : " traced faces, 4-connected"));
            const std::string sortida = base + (connexio8 ? "_v8" : "_v4");
            OPCIONS_ESTRUCTURACIO cap{};
            tvtest::ResetUser();
            ASSERT_EQ(VectoritzaRasterIMG(tvtest::W(sortida).c_str(), tvtest::W(base + ".img").c_str(), nullptr, 0,
                                          connexio8 ? nullptr : &cap, 0),
                      0)
                << Caixes();
            std::string errors;
            const rastop2test::Peces gdal = rastop2test::PecesGdal(dir, base + ".vrt", connexio8, &errors);
            const rastop2test::Peces nostres = rastop2test::PecesNostres(dir, sortida, "", &errors);
            EXPECT_EQ(errors, "");
            ASSERT_FALSE(gdal.empty());
            EXPECT_EQ(nostres.size(), gdal.size());
            EXPECT_EQ(nostres, gdal);
            EXPECT_EQ(rastop2test::ErrorsTopologia(sortida), "");
            double area = 0;
            EXPECT_EQ(rastop2test::ValidesaGeos(sortida, true, &area), "");
            if (sense_pessics) {
                EXPECT_EQ(rastop2test::ValidesaGeos(sortida, false, &area), "");
            }
            // The traced faces cover every cell but the NODATA ones joined to the frame, which are outside (enclosed
            // NODATA cells are polygons without a value); the rebuild leaves NODATA as holes, as GDAL does.
            const double esperada = connexio8 ? double(amb_dades) : double(r.C * r.R - NoDataDeFora(r));
            EXPECT_NEAR(area, esperada * r.cela * r.cela, 1e-6);
            long long suma = 0;
            for (auto &p : nostres) suma += p.second;
            EXPECT_EQ(suma, llround(double(amb_dades) * r.cela * r.cela * 1000));
        }
    }
    std::string dir;
    tvtest::ResWorkFolder res; // the product's own tables
};

TEST_F(VectoritzacioGdal, PatchesHolesDiagonalTouchesSingleCellsAndNodataAsGdal)
{
    if (!rastop2test::HiHaGdalPolygonize()) return;
    using rastop2test::Raster;
    // Hand-drawn: a ring of 2 with a hole holding an island of 3, diagonal touches of 4 (which stay apart),
    // one-cell polygons, a NODATA hole inside a patch and NODATA on the border.
    Raster a;
    a.C = 10;
    a.R = 8;
    a.cel = {1, 1, 1, 1, 1, 1, 4, 1, 4, 0,
             1, 2, 2, 2, 2, 1, 1, 4, 1, 0,
             1, 2, 5, 5, 2, 1, 4, 1, 4, 1,
             1, 2, 5, 3, 2, 1, 1, 1, 1, 1,
             1, 2, 2, 2, 2, 1, 6, 6, 6, 1,
             1, 1, 1, 1, 1, 1, 6, 0, 6, 1,
             7, 1, 7, 1, 7, 1, 6, 6, 6, 1,
             0, 7, 0, 7, 0, 1, 1, 1, 1, 8};
    Compara("dibuixat", a);
    // A whole raster of one value: one ring against the frame.
    Raster b;
    b.C = 5;
    b.R = 3;
    b.cel.assign(15, 9);
    Compara("un_valor", b, true);
    // A chessboard: every cell its own polygon, every inner corner a node of four arcs.
    Raster c;
    c.C = 6;
    c.R = 5;
    for (int y = 0; y < c.R; y++)
        for (int x = 0; x < c.C; x++) c.cel.push_back((x + y) % 2 ? 1 : 2);
    Compara("escacs", c);
    // One column and one row.
    Raster d;
    d.C = 1;
    d.R = 6;
    d.cel = {1, 1, 2, 0, 2, 2};
    Compara("columna", d, true);
    Raster e;
    e.C = 7;
    e.R = 1;
    e.cel = {3, 0, 3, 3, 4, 0, 0};
    Compara("fila", e, true);
}

TEST_F(VectoritzacioGdal, GeneratedLandCoverAsGdal)
{
    if (!rastop2test::HiHaGdalPolygonize()) return;
    const struct {
        int C, R;
        uint32_t llavor;
        int classes, bloc;
    } casos[] = {{40, 30, 7, 4, 5}, {63, 41, 11, 6, 3}, {25, 60, 3, 2, 4}, {50, 50, 99, 9, 7}};
    for (const auto &k : casos) {
        rastop2test::Raster r = rastop2test::RasterAleatori(k.C, k.R, k.llavor, k.classes, k.bloc);
        Compara("aleatori_" + std::to_string(k.llavor), r);
    }
}

TEST_F(VectoritzacioGdal, IntegerCellsWithNegativeValuesAndNodataAsGdal)
{
    if (!rastop2test::HiHaGdalPolygonize()) return;
    rastop2test::Raster r = rastop2test::RasterAleatori(33, 27, 5, 5, 4);
    r.codi = 2;
    for (int &v : r.cel)
        if (v) v = v * 1000 - 3500; // -2500 .. 1500 (0 stays NODATA)
    r.nodata_valor = 0;
    Compara("enters", r);
}

} // namespace
