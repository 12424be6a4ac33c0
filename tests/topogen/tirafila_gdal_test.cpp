// The row machinery against GDAL on generated features and grids: polygons by cell centre equal to
// gdal_rasterize cell for cell; lines marking every cell crossed equal to gdal_rasterize -at, points equal
// to gdal_rasterize; values at points equal to gdallocationinfo; values under polygons and arcs equal to numpy
// over the same raster masked by gdal_rasterize; crossing lists of a rotated grid equal to gdal_rasterize on
// a rotated geotransform. Where the tie rules differ from GDAL's, the literal cases of tirafila_test.cpp hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testenv.h"
#include "tirafila_ajuts.h"

namespace tirafila_gdal_prova {
namespace {

namespace fs = std::filesystem;
using tirafilatest::Entitat;
using tirafilatest::Graella;
using tirafilatest::Rectangle;

bool HiHaGdalTirafila()
{
    static const bool hi_ha = tvtest::CommandOutput("gdal_rasterize --version 2>/dev/null").rfind("GDAL", 0) == 0 &&
                              tvtest::CommandOutput("gdallocationinfo --version 2>/dev/null").rfind("GDAL", 0) == 0;
    if (!hi_ha) ADD_FAILURE() << "gdal_rasterize and gdallocationinfo (gdal-bin) are missing: nothing to compare with";
    return hi_ha;
}

bool HiHaNumpyTirafila()
{
    static const bool hi_ha =
        tvtest::CommandOutput("/usr/bin/python3 -c 'import numpy; from osgeo import gdal; print(1)' 2>/dev/null") == "1\n";
    if (!hi_ha) ADD_FAILURE() << "python3-numpy and python3-gdal are missing: nothing to compare with";
    return hi_ha;
}

class TirafilaGdal : public ::testing::Test {
  protected:
    void SetUp() override { dir = tvtest::NewFolder("tirafila_gdal"); }
    void TearDown() override { fs::remove_all(dir); }

    // gdal_rasterize of the features over the grid (attribute "v", 0 where nothing is burnt), rows from the top.
    std::vector<double> Gdal(const std::vector<Entitat> &es, const char *tipus, const Graella &g, const char *opcions = "")
    {
        tvtest::WriteFile(dir + "/f.geojson", tirafilatest::GeoJsonTirafila(es, tipus));
        fs::remove(dir + "/g.bin");
        char ordre[1400];
        snprintf(ordre, sizeof ordre,
                 "gdal_rasterize -q %s -a v -init 0 -ot Float64 -of ENVI -te %.17g %.17g %.17g %.17g -ts %d %d '%s' '%s' 2>&1",
                 opcions, g.MinX, g.MinY, g.MaxX(), g.MaxY(), g.C, g.R, (dir + "/f.geojson").c_str(),
                 (dir + "/g.bin").c_str());
        const std::string sortida = tvtest::CommandOutput(ordre);
        const std::string bytes = tvtest::ReadFile(dir + "/g.bin");
        std::vector<double> v(bytes.size() / 8);
        if (!v.empty()) memcpy(v.data(), bytes.data(), v.size() * 8);
        EXPECT_EQ(v.size(), (size_t)g.C * g.R) << ordre << "\n" << sortida;
        return v;
    }

    // The cells where two grids differ, for the failure message.
    static std::string Diferencies(const std::vector<double> &a, const std::vector<double> &b, int32_t C)
    {
        std::string s;
        for (size_t i = 0; i < a.size() && i < b.size(); i++)
            if (a[i] != b[i])
                s += "(" + std::to_string(i / (size_t)C) + "," + std::to_string(i % (size_t)C) + ") " +
                     std::to_string(a[i]) + " vs " + std::to_string(b[i]) + "\n";
        return s;
    }

    static std::vector<double> AmbZeros(std::vector<double> v)
    {
        for (double &x : v)
            if (EsNoDataTirafila(x)) x = 0;
        return v;
    }

    // A raster of the grid as a raw file with its ENVI header (rows from the top), in the grid's type.
    void EscriuRaster(const Graella &g, const std::vector<double> &valors, double nodata)
    {
        static const std::map<int, std::pair<int, int>> tipus = {{1, {1, 1}}, {2, {2, 2}}, {3, {3, 4}},
                                                                  {4, {4, 4}}, {5, {12, 2}}, {8, {5, 8}}};
        const auto [codi, mida] = tipus.at(g.codi_tipus);
        std::string bytes(valors.size() * (size_t)mida, '\0');
        for (size_t i = 0; i < valors.size(); i++) {
            char *p = &bytes[i * (size_t)mida];
            const double v = valors[i];
            switch (g.codi_tipus) {
            case 1: *(uint8_t *)p = (uint8_t)v; break;
            case 2: { const int16_t x = (int16_t)v; memcpy(p, &x, 2); break; }
            case 3: { const int32_t x = (int32_t)v; memcpy(p, &x, 4); break; }
            case 4: { const float x = (float)v; memcpy(p, &x, 4); break; }
            case 5: { const uint16_t x = (uint16_t)v; memcpy(p, &x, 2); break; }
            default: memcpy(p, &v, 8);
            }
        }
        tvtest::WriteFile(dir + "/r.bin", bytes);
        char h[512];
        snprintf(h, sizeof h,
                 "ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
                 "data type = %d\ninterleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, %.17g, %.17g, %.17g, "
                 "%.17g}\ndata ignore value = %.17g\n",
                 g.C, g.R, codi, g.MinX, g.MaxY(), g.c, g.c, nodata);
        tvtest::WriteFile(dir + "/r.hdr", h);
    }

    std::string dir;
};

// Polygons of every kind the fill must handle, generated and literal, on grids in metres and in degrees.
struct CasPoligons {
    const char *nom;
    Graella g;
    std::vector<Entitat> es;
};

std::vector<CasPoligons> CasosPoligons()
{
    std::vector<CasPoligons> casos;
    // A square with a square hole, and in the hole an island of another value.
    casos.push_back({"forat_i_illa",
                     {1000, 2000, 12, 10, 10, 4},
                     {{{Rectangle(1013, 2007, 1107, 2093), Rectangle(1031, 2024, 1079, 2073)}, 3},
                      {{Rectangle(1043, 2034, 1061, 2057)}, 5}}});
    // Polygons smaller than a cell: one holding a centre, one not.
    casos.push_back({"menors_que_una_cella",
                     {0, 0, 6, 6, 1, 4},
                     {{{Rectangle(1.3, 2.4, 1.7, 2.7)}, 2}, {{Rectangle(3.1, 3.1, 3.4, 3.3)}, 4}}});
    // Vertices on cell edges (not on centres) and a concave polygon.
    casos.push_back({"vertexs_a_les_vores",
                     {0, 0, 8, 8, 1, 4},
                     {{{{{1, 1}, {1, 7}, {4, 7}, {4, 3}, {6, 3}, {6, 7}, {7, 7}, {7, 1}, {1, 1}}}, 7}}});
    // Features partly or wholly outside the grid, and one covering whole rows.
    casos.push_back({"fora_i_creuant_la_graella",
                     {0, 0, 10, 10, 1, 4},
                     {{{Rectangle(-5.3, 2.2, 15.6, 3.7)}, 1},
                      {{Rectangle(20, 20, 30, 30)}, 2},
                      {{{{-3.2, 5.1}, {4.4, 9.6}, {12.3, 6.2}, {-3.2, 5.1}}}, 3}}});
    // A grid in degrees.
    casos.push_back({"graella_en_graus",
                     {2.05, 41.3, 20, 16, 0.0125, 4},
                     {{{{{2.061, 41.303}, {2.19, 41.49}, {2.29, 41.32}, {2.061, 41.303}},
                        {{2.15, 41.34}, {2.2, 41.36}, {2.17, 41.4}, {2.15, 41.34}}},
                       9}}});
    // Random polygons of many vertices, generic coordinates.
    std::mt19937 gen(88);
    std::uniform_real_distribution<double> u(0, 1);
    CasPoligons aleatoris{"aleatoris", {500, 300, 40, 30, 2.5, 4}, {}};
    for (int k = 0; k < 12; k++) {
        const double cx = 500 + 100 * u(gen), cy = 300 + 75 * u(gen), r = 3 + 20 * u(gen);
        const int n = 3 + (int)(12 * u(gen));
        std::vector<PUNT_2D> anell;
        for (int i = 0; i < n; i++) {
            const double a = 2 * M_PI * i / n, rr = r * (0.4 + 0.6 * u(gen));
            anell.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
        }
        anell.push_back(anell[0]);
        aleatoris.es.push_back({{anell}, (double)(k + 1)});
    }
    casos.push_back(aleatoris);
    return casos;
}

TEST_F(TirafilaGdal, PoligonsPerCentreIgualsAGdalRasterize)
{
    if (!HiHaGdalTirafila()) return;
    for (const CasPoligons &cas : CasosPoligons()) {
        SCOPED_TRACE(cas.nom);
        const std::vector<double> nostre =
            AmbZeros(tirafilatest::Rasteritza(cas.es, cas.g, MODE_TIRAFILA_POLIGONS, TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE));
        EXPECT_EQ(nostre, Gdal(cas.es, "Polygon", cas.g));
    }
}

TEST_F(TirafilaGdal, PoligonsPerMajoriaICentreContenenElsDelCentre)
{
    // The default rule adds cells mostly inside to those whose centre is inside: a superset of gdal_rasterize's.
    if (!HiHaGdalTirafila()) return;
    for (const CasPoligons &cas : CasosPoligons()) {
        SCOPED_TRACE(cas.nom);
        const std::vector<double> nostre =
            AmbZeros(tirafilatest::Rasteritza(cas.es, cas.g, MODE_TIRAFILA_POLIGONS, TIRAFILA_MAJORIA_CENTRE));
        const std::vector<double> gdal = Gdal(cas.es, "Polygon", cas.g);
        ASSERT_EQ(nostre.size(), gdal.size());
        for (size_t i = 0; i < gdal.size(); i++)
            if (gdal[i] != 0) {
                EXPECT_NE(nostre[i], 0) << "cell " << i;
            }
    }
}

TEST_F(TirafilaGdal, LiniesTotesLesCellesIgualsAGdalRasterizeAllTouched)
{
    if (!HiHaGdalTirafila()) return;
    std::mt19937 gen(8);
    std::uniform_real_distribution<double> u(0, 1);
    const Graella g{0, 0, 30, 20, 1, 4};
    std::vector<Entitat> es;
    for (int k = 0; k < 10; k++) {
        std::vector<PUNT_2D> l;
        const int n = 2 + (int)(4 * u(gen));
        for (int i = 0; i < n; i++) l.push_back({-2 + 34 * u(gen), -2 + 24 * u(gen)});
        es.push_back({{l}, (double)(k + 1)});
    }
    // Lines along a row and along a column, inside the cells.
    es.push_back({{{{2.3, 15.5}, {27.6, 15.5}}}, 20});
    es.push_back({{{{12.5, 1.2}, {12.5, 18.7}}}, 21});
    for (const Entitat &e : es) {
        const std::vector<Entitat> una = {e};
        SCOPED_TRACE(e.valor);
        const std::vector<double> nostre =
            AmbZeros(tirafilatest::Rasteritza(una, g, MODE_TIRAFILA_LINIES, TIRAFILA_SOBREESCRIU | TIRAFILA_TOTES_CELLES));
        const std::vector<double> gdal = Gdal(una, "LineString", g, "-at");
        EXPECT_EQ(nostre, gdal) << Diferencies(nostre, gdal, g.C);
    }
}

TEST_F(TirafilaGdal, LiniesAlLlargDeFilesIColumnesIgualsAGdalRasterize)
{
    // Along a row or a column, inside the cells, centre sampling and GDAL's walk mark the same cells.
    if (!HiHaGdalTirafila()) return;
    const Graella g{0, 0, 12, 9, 1, 4};
    const std::vector<Entitat> es = {{{{{1.2, 4.5}, {10.7, 4.5}}}, 1}, {{{{6.5, 0.3}, {6.5, 8.2}}}, 2}};
    for (const Entitat &e : es) {
        const std::vector<Entitat> una = {e};
        EXPECT_EQ(AmbZeros(tirafilatest::Rasteritza(una, g, MODE_TIRAFILA_LINIES, TIRAFILA_SOBREESCRIU)),
                  Gdal(una, "LineString", g));
    }
}

TEST_F(TirafilaGdal, PuntsIgualsAGdalRasterize)
{
    if (!HiHaGdalTirafila()) return;
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(0, 1);
    const Graella g{100, 50, 25, 15, 2, 4};
    std::vector<Entitat> es;
    for (int k = 0; k < 60; k++) es.push_back({{{{95 + 60 * u(gen), 45 + 40 * u(gen)}}}, (double)(k % 9 + 1)});
    EXPECT_EQ(AmbZeros(tirafilatest::Rasteritza(es, g, MODE_TIRAFILA_PUNTS, TIRAFILA_SOBREESCRIU)), Gdal(es, "Point", g));
}

TEST_F(TirafilaGdal, ValorsEnPuntsIgualsAGdallocationinfo)
{
    if (!HiHaGdalTirafila()) return;
    for (int8_t tipus : {1, 2, 3, 4, 5, 8}) {
        SCOPED_TRACE((int)tipus);
        const Graella g{300, 700, 17, 13, 5, tipus};
        std::mt19937 gen(tipus);
        std::uniform_int_distribution<int> val(1, 200);
        std::vector<double> raster((size_t)g.C * g.R);
        for (double &v : raster) v = val(gen) + (tipus == 4 || tipus == 8 ? 0.25 : 0);
        raster[5] = raster[40] = 0;  // NODATA cells
        EscriuRaster(g, raster, 0);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<PUNT_2D> ps;
        for (int k = 0; k < 80; k++) {
            // Generic points, points on cell edges and corners, a few outside.
            PUNT_2D p = {290 + 105 * u(gen), 690 + 85 * u(gen)};
            if (k % 5 == 0) p = {300 + 5 * std::floor(17 * u(gen)), 700 + 5 * std::floor(13 * u(gen)) + 2.5};
            if (k % 7 == 0) p = {300 + 5 * std::floor(17 * u(gen)), 700 + 5 * std::floor(13 * u(gen))};
            ps.push_back(p);
        }
        // Half the types read the points sorted from the top down, the row step passing those behind it.
        const bool ordenats = tipus % 2 == 1;
        if (ordenats) std::sort(ps.begin(), ps.end(), [](const PUNT_2D &a, const PUNT_2D &b) { return a.y > b.y; });
        std::vector<Entitat> es;
        std::string entrada;
        for (const PUNT_2D &p : ps) {
            es.push_back({{{p}}, 0});
            char l[96];
            snprintf(l, sizeof l, "%.17g %.17g\n", p.x, p.y);
            entrada += l;
        }
        tvtest::WriteFile(dir + "/punts.txt", entrada);
        const std::vector<std::string> gdal = tvtest::CommandOutputLines("gdallocationinfo -valonly -geoloc '" + dir +
                                                                         "/r.bin' < '" + dir + "/punts.txt' 2>/dev/null");
        ASSERT_EQ(gdal.size(), es.size());
        // The raster's rows run through the context as the caller reads them, NODATA cells as -2.9e301.
        CONTEXT_TIRAFILA ct;
        InicialitzaContextTirafila(&ct);
        ct.mode = MODE_TIRAFILA_VALOR_PUNTS;
        ct.tipus_capa = 3;
        ct.flags = TIRAFILA_CENTRE | (ordenats ? TIRAFILA_PUNTS_ORDENATS : 0);
        ct.doc = tirafilatest::FesDocTirafila(g);
        std::vector<double> fila(g.C);
        ct.fila = fila.data();
        tirafilatest::CarregaEntitatsTirafila(ct, es);
        for (uint32_t i = 0; i < ct.n_entitats; i++) ct.entitats[i].valor = NODATA_TIRAFILA;
        ASSERT_EQ(InstallaRutinesTirafila(&ct), 0);
        for (int32_t r = 0; r < g.R; r++) {
            for (int32_t j = 0; j < g.C; j++) {
                const double v = raster[(size_t)r * g.C + j];
                fila[j] = v == 0 ? NODATA_TIRAFILA : (tipus == 4 ? (double)(float)v : v);
            }
            ASSERT_EQ(ProcessaFilaTirafila(&ct, r), 0);
        }
        for (size_t k = 0; k < es.size(); k++) {
            const ENTITAT_TIRAFILA &e = ct.entitats[k];
            // gdallocationinfo answers nothing outside the raster and the NODATA value on NODATA cells.
            const std::string esperat = gdal[k].empty() ? "" : gdal[k];
            std::string nostre;
            if (e.n_celles > 0) {
                char b[64];
                snprintf(b, sizeof b, "%.17g", EsNoDataTirafila(e.valor) ? 0.0 : e.valor);
                nostre = b;
            }
            EXPECT_EQ(nostre.empty(), esperat.empty()) << "point " << k;
            if (!nostre.empty() && !esperat.empty()) {
                EXPECT_DOUBLE_EQ(std::stod(nostre), std::stod(esperat)) << "point " << k;
            }
        }
        FinalitzaTirafila(&ct);
        AlliberaContextTirafila(&ct);
    }
}

// numpy's per-feature values of the raster where gdal_rasterize burns the feature (cell centres for
// polygons; -at for arcs), NODATA cells left out: "sum count min max" per feature.
std::vector<std::string> NumpyZonal(const std::string &dir, const char *tipus_geom, const char *opcions)
{
    const std::string script =
        "import sys, numpy\n"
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
        "  gdal.RasterizeLayer(m, [1], l, burn_values=[1], options=sys.argv[3:])\n"
        "  k = (m.ReadAsArray() == 1) & (a != nd)\n"
        "  v = a[k]\n"
        "  print('%.17g %d %.17g %.17g' % (v.sum(), v.size, v.min() if v.size else 0, v.max() if v.size else 0))\n";
    tvtest::WriteFile(dir + "/zonal.py", script);
    tvtest::WriteFile(dir + "/z.geojson", "");
    (void)tipus_geom;
    return tvtest::CommandOutputLines("/usr/bin/python3 '" + dir + "/zonal.py' '" + dir + "/r.bin' '" + dir +
                                      "/f.geojson' " + opcions + " 2>&1");
}

TEST_F(TirafilaGdal, ValorsSotaPoligonsIArcsIgualsANumpy)
{
    if (!HiHaGdalTirafila() || !HiHaNumpyTirafila()) return;
    std::mt19937 gen(12);
    std::uniform_real_distribution<double> u(0, 1);
    for (int8_t tipus : {1, 2, 3, 4, 5, 8}) {
        for (const bool arcs : {false, true}) {
            SCOPED_TRACE(std::to_string(tipus) + (arcs ? " arcs" : " polygons"));
            const Graella g{0, 0, 24, 18, 1, tipus};
            std::vector<double> raster((size_t)g.C * g.R);
            for (double &v : raster) v = 1 + (int)(9 * u(gen)) + (tipus == 4 || tipus == 8 ? 0.5 : 0);
            for (int k = 0; k < 20; k++) raster[(size_t)(u(gen) * raster.size())] = 0;  // NODATA cells
            EscriuRaster(g, raster, 0);
            std::vector<Entitat> es;
            for (int k = 0; k < 6; k++) {
                const double cx = 3 + 18 * u(gen), cy = 3 + 12 * u(gen), r = 1.2 + 5 * u(gen);
                std::vector<PUNT_2D> p;
                if (arcs) {
                    // Along arcs the vertices move to their cells' centres: here they lie there already, and
                    // no segment passes through a cell corner (offsets not both odd), where touching is a tie;
                    // rising to the right, no two segments share a cell.
                    // A repeated first vertex: its cell is fed once.
                    int x = (int)(8 * u(gen)), y = (int)(6 * u(gen));
                    p.push_back({x + 0.5, y + 0.5});
                    p.push_back({x + 0.5, y + 0.5});
                    for (int i = 0; i < 3; i++) {
                        int dx, dy;
                        do {
                            dx = 1 + (int)(5 * u(gen));
                            dy = (int)(5 * u(gen));
                        } while ((dx % 2 != 0 && dy % 2 != 0) || x + dx >= g.C || y + dy >= g.R);
                        x += dx;
                        y += dy;
                        p.push_back({x + 0.5, y + 0.5});
                    }
                } else {
                    for (int i = 0; i < 7; i++) {
                        const double a = 2 * M_PI * i / 7 + 0.1;
                        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
                    }
                    p.push_back(p[0]);
                }
                es.push_back({{p}, (double)k});
            }
            tvtest::WriteFile(dir + "/f.geojson", tirafilatest::GeoJsonTirafila(es, arcs ? "LineString" : "Polygon"));
            const std::vector<std::string> numpy = NumpyZonal(dir, "", arcs ? "ALL_TOUCHED=TRUE" : "");
            ASSERT_EQ(numpy.size(), es.size()) << (numpy.empty() ? "" : numpy[0]);

            CONTEXT_TIRAFILA ct;
            InicialitzaContextTirafila(&ct);
            ct.mode = arcs ? MODE_TIRAFILA_ZONAL_ARCS : MODE_TIRAFILA_ZONAL_POLIGONS;
            ct.tipus_capa = arcs ? 1 : 0;
            // Arcs mark every cell they cross, as -at does.
            ct.flags = TIRAFILA_CENTRE | (arcs ? TIRAFILA_TOTES_CELLES : 0);
            ct.doc = tirafilatest::FesDocTirafila(g);
            std::vector<double> fila(g.C);
            ct.fila = fila.data();
            tirafilatest::CarregaEntitatsTirafila(ct, es);
            ASSERT_EQ(InstallaRutinesTirafila(&ct), 0);
            for (uint32_t i = 0; i < ct.n_entitats; i++) ASSERT_EQ(CreaAcumuladorZonalTirafila(&ct, &ct.entitats[i]), 0);
            for (int32_t r = 0; r < g.R; r++) {
                for (int32_t j = 0; j < g.C; j++) {
                    const double v = raster[(size_t)r * g.C + j];
                    fila[j] = v == 0 ? NODATA_TIRAFILA : v;
                }
                ASSERT_EQ(ProcessaFilaTirafila(&ct, r), 0);
            }
            const bool categoric = tipus == 1 || tipus == 2 || tipus == 5;
            for (size_t k = 0; k < es.size(); k++) {
                const ENTITAT_TIRAFILA &e = ct.entitats[k];
                double suma = 0, minim = 0, maxim = 0;
                long n = 0;
                auto Pren = [&](double v, long vegades) {
                    if (n == 0 || v < minim) minim = v;
                    if (n == 0 || v > maxim) maxim = v;
                    suma += v * (double)vegades;
                    n += vegades;
                };
                if (categoric) {
                    const CATEGORIA_ZONAL *t = (const CATEGORIA_ZONAL *)e.acumulador;
                    for (int32_t i = 0; i < e.n_celles; i++) Pren(t[i].valor, t[i].n);
                } else {
                    const double *l = (const double *)e.acumulador;
                    for (int32_t i = 0; i < e.n_celles; i++) Pren(l[i], 1);
                }
                std::istringstream s(numpy[k]);
                double ns, nmin, nmax;
                long nn;
                s >> ns >> nn >> nmin >> nmax;
                EXPECT_EQ(n, nn) << "feature " << k << ": " << numpy[k];
                EXPECT_NEAR(suma, ns, 1e-9) << "feature " << k;
                if (n) {
                    EXPECT_EQ(minim, nmin) << "feature " << k;
                    EXPECT_EQ(maxim, nmax) << "feature " << k;
                }
            }
            FinalitzaTirafila(&ct);
            AlliberaContextTirafila(&ct);
        }
    }
}

TEST_F(TirafilaGdal, LiniesAlsCentresIgualsAGdalRasterizeDeLaLiniaEntreCentres)
{
    // With flag 0x10000 a line is drawn between its vertices' cell centres: the same cells as gdal_rasterize
    // marks for the line drawn between those centres, also where an end lies on a row's or the grid's edge.
    if (!HiHaGdalTirafila()) return;
    const Graella g{0, 0, 20, 16, 1, 4};
    const struct {
        std::vector<PUNT_2D> linia, entre_centres;
    } casos[] = {
        {{{2.5, 3}, {2.5, 9}}, {{2.5, 2.5}, {2.5, 8.5}}},        // upper end on a row's edge
        {{{2.5, 9}, {2.5, 3}}, {{2.5, 8.5}, {2.5, 2.5}}},        // the same, reversed
        {{{4.5, 10.2}, {4.5, 16}}, {{4.5, 10.5}, {4.5, 15.5}}},  // ends on the grid's top edge
        {{{6.5, 0}, {6.5, 4}}, {{6.5, 0.5}, {6.5, 3.5}}},        // starts on the grid's bottom edge
        {{{1, 12.5}, {7, 12.5}}, {{1.5, 12.5}, {7.5, 12.5}}},    // ends on column edges (the column right of each)
        {{{10, 2}, {10, 14}}, {{10.5, 1.5}, {10.5, 13.5}}},      // on a column edge, ends on row edges
    };
    for (const auto &cas : casos) {
        const std::vector<Entitat> nostra = {{{cas.linia}, 1}}, gdal = {{{cas.entre_centres}, 1}};
        SCOPED_TRACE(cas.linia[0].x + cas.linia[0].y * 100 + cas.linia[1].y * 10000);
        const std::vector<double> a = AmbZeros(tirafilatest::Rasteritza(nostra, g, MODE_TIRAFILA_LINIES, TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE));
        const std::vector<double> b = Gdal(gdal, "LineString", g);
        EXPECT_EQ(a, b) << Diferencies(a, b, g.C);
    }
    // The first case by hand: rows 7 to 13 of column 2.
    const std::vector<double> v =
        AmbZeros(tirafilatest::Rasteritza({{{casos[0].linia}, 1}}, g, MODE_TIRAFILA_LINIES, TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE));
    std::vector<int> files;
    for (int r = 0; r < g.R; r++)
        if (v[(size_t)r * g.C + 2] != 0) files.push_back(r);
    EXPECT_EQ(files, (std::vector<int>{7, 8, 9, 10, 11, 12, 13}));
}

TEST_F(TirafilaGdal, ValorsAlLlargDArcsIgualsANumpySobreLaMascaraDeLaLinia)
{
    // Along arcs (mode 11, as the zonal tool runs it: snapped to centres) every cell of the arc's own line
    // mask gives its value once, the first vertex's cell included, whichever way the arc runs: numpy over
    // the raster where the same arc burnt by the line mode (mode 2) marks a cell.
    if (!HiHaNumpyTirafila()) return;
    const Graella g{0, 0, 24, 18, 1, 4};
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> raster((size_t)g.C * g.R);
    for (double &v : raster) v = 1 + (int)(9 * u(gen)) + 0.5;
    for (int k = 0; k < 25; k++) raster[(size_t)(u(gen) * raster.size())] = 0;  // NODATA cells
    std::vector<std::vector<PUNT_2D>> arcs = {
        {{0.5, 0.5}, {7.5, 0.5}},                               // eight cells along a row
        {{3.2, 4.7}, {9.9, 4.7}, {9.9, 11.1}},                  // a corner
        {{12.5, 3.5}, {16.5, 3.5}, {16.5, 7.5}, {12.5, 3.5}},   // closed: its first cell is its last
        {{20.5, 2.5}, {20.5, 2.5}, {22.5, 6.5}},                // a repeated first vertex
        {{1.5, 15.5}, {6.5, 12.5}, {1.5, 9.5}},                 // turning back on itself
    };
    for (int k = 0; k < 8; k++) {
        std::vector<PUNT_2D> l;
        const int n = 2 + (int)(4 * u(gen));
        for (int i = 0; i < n; i++) l.push_back({-1 + 26 * u(gen), -1 + 20 * u(gen)});
        arcs.push_back(l);
    }
    const size_t n_directes = arcs.size();
    for (size_t k = 0; k < n_directes; k++) arcs.push_back(std::vector<PUNT_2D>(arcs[k].rbegin(), arcs[k].rend()));
    std::vector<Entitat> es;
    for (size_t k = 0; k < arcs.size(); k++) es.push_back({{arcs[k]}, (double)k + 1});

    // The masks and the raster for numpy, one mask after another.
    std::string bytes_raster(raster.size() * 8, '\0'), bytes_mascares;
    memcpy(bytes_raster.data(), raster.data(), bytes_raster.size());
    for (const Entitat &e : es) {
        const std::vector<double> m = AmbZeros(tirafilatest::Rasteritza({e}, g, MODE_TIRAFILA_LINIES, TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE));
        std::string b(m.size(), '\0');
        for (size_t i = 0; i < m.size(); i++) b[i] = m[i] != 0 ? 1 : 0;
        bytes_mascares += b;
    }
    tvtest::WriteFile(dir + "/r.f64", bytes_raster);
    tvtest::WriteFile(dir + "/m.u8", bytes_mascares);
    tvtest::WriteFile(dir + "/arcs.py",
                      "import sys, numpy\n"
                      "a = numpy.fromfile(sys.argv[1], dtype='<f8')\n"
                      "m = numpy.fromfile(sys.argv[2], dtype='u1').reshape(-1, a.size)\n"
                      "for k in m:\n"
                      "  v = a[(k == 1) & (a != 0)]\n"
                      "  print('%.17g %d %.17g %.17g' % (v.sum(), v.size, v.min() if v.size else 0, v.max() if v.size else 0))\n");
    const std::vector<std::string> numpy = tvtest::CommandOutputLines("/usr/bin/python3 '" + dir + "/arcs.py' '" + dir +
                                                                      "/r.f64' '" + dir + "/m.u8' 2>&1");
    ASSERT_EQ(numpy.size(), es.size()) << (numpy.empty() ? "" : numpy[0]);

    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.mode = MODE_TIRAFILA_ZONAL_ARCS;
    ct.tipus_capa = 1;
    ct.flags = TIRAFILA_CENTRE | TIRAFILA_ZONAL_CONTINU;
    ct.doc = tirafilatest::FesDocTirafila(g);
    std::vector<double> fila(g.C);
    ct.fila = fila.data();
    tirafilatest::CarregaEntitatsTirafila(ct, es);
    ASSERT_EQ(InstallaRutinesTirafila(&ct), 0);
    for (uint32_t i = 0; i < ct.n_entitats; i++) ASSERT_EQ(CreaAcumuladorZonalTirafila(&ct, &ct.entitats[i]), 0);
    for (int32_t r = 0; r < g.R; r++) {
        for (int32_t j = 0; j < g.C; j++) {
            const double v = raster[(size_t)r * g.C + j];
            fila[j] = v == 0 ? NODATA_TIRAFILA : v;
        }
        ASSERT_EQ(ProcessaFilaTirafila(&ct, r), 0);
    }
    for (size_t k = 0; k < es.size(); k++) {
        const ENTITAT_TIRAFILA &e = ct.entitats[k];
        const double *l = (const double *)e.acumulador;
        double suma = 0, minim = 0, maxim = 0;
        for (int32_t i = 0; i < e.n_celles; i++) {
            suma += l[i];
            minim = i == 0 ? l[i] : std::min(minim, l[i]);
            maxim = i == 0 ? l[i] : std::max(maxim, l[i]);
        }
        std::istringstream s(numpy[k]);
        double ns, nmin, nmax;
        long nn;
        s >> ns >> nn >> nmin >> nmax;
        EXPECT_EQ(e.n_celles, nn) << "arc " << k << ": " << numpy[k];
        EXPECT_NEAR(suma, ns, 1e-9) << "arc " << k;
        if (nn) {
            EXPECT_EQ(minim, nmin) << "arc " << k;
            EXPECT_EQ(maxim, nmax) << "arc " << k;
        }
    }
    // Each arc feeds as many cells as its reversal.
    EXPECT_EQ(ct.entitats[0].n_celles, ct.entitats[n_directes].n_celles);
    FinalitzaTirafila(&ct);
    AlliberaContextTirafila(&ct);
}

TEST_F(TirafilaGdal, GraellaGiradaIgualAGdalRasterizeAmbGeotransformacioGirada)
{
    if (!HiHaGdalTirafila() || !HiHaNumpyTirafila()) return;
    const double a = 0.3, c = 2;
    const Graella g{0, 0, 30, 24, c, 4};
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(0, 1);
    // Polygons apart from each other, well inside the rotated grid, in map coordinates.
    std::vector<Entitat> es;
    for (int k = 0; k < 4; k++) {
        const double cx = 22 + 13 * (k % 2), cy = 16 + 13 * (k / 2), r = 2.5 + 3.5 * u(gen);
        std::vector<PUNT_2D> p;
        for (int i = 0; i < 6; i++) {
            const double t = 2 * M_PI * i / 6 + u(gen);
            p.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
        }
        p.push_back(p[0]);
        es.push_back({{p}, (double)(k + 1)});
    }
    // Mode 9 on the features turned into the grid's frame.
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.mode = MODE_TIRAFILA_GIRADA;
    ct.tipus_capa = 0;
    ct.angle = a;
    ct.doc = tirafilatest::FesDocTirafila(g);
    tirafilatest::CarregaEntitatsTirafila(ct, es);
    ASSERT_EQ(InstallaRutinesTirafila(&ct), 0);
    for (uint32_t i = 0; i < ct.n_entitats; i++) GiraEntitatTirafila(&ct, &ct.entitats[i]);
    const DOC_RASTER *d = ct.doc;
    ASSERT_EQ(d->columnes, g.C);
    ASSERT_EQ(d->files, g.R);
    // The grid the rows describe, back in map coordinates: its origin and its axes turned by -a.
    const double ox = std::cos(a) * d->MinX + std::sin(a) * (d->MinY + g.R * c);
    const double oy = -std::sin(a) * d->MinX + std::cos(a) * (d->MinY + g.R * c);
    std::vector<double> nostre;
    for (int32_t r = 0; r < g.R; r++) {
        ASSERT_EQ(ProcessaFilaTirafila(&ct, r), 0);
        // A cell is the value of the crossing before its centre when an odd number of crossings lie before it.
        for (int32_t j = 0; j < g.C; j++) {
            int n = 0;
            double v = 0;
            for (uint32_t k = 0; k < ct.n_talls_valor; k++)
                if (ct.talls_valor[k].posicio <= j * c) {
                    n++;
                    v = ct.talls_valor[k].valor;
                }
            nostre.push_back(n % 2 ? v : 0);
        }
    }
    FinalitzaTirafila(&ct);
    AlliberaContextTirafila(&ct);

    tvtest::WriteFile(dir + "/f.geojson", tirafilatest::GeoJsonTirafila(es, "Polygon"));
    char script[1400];
    snprintf(script, sizeof script,
             "import sys\nfrom osgeo import gdal, ogr\ngdal.UseExceptions()\n"
             "m = gdal.GetDriverByName('ENVI').Create(sys.argv[1], %d, %d, 1, gdal.GDT_Float64)\n"
             "m.SetGeoTransform([%.17g, %.17g, %.17g, %.17g, %.17g, %.17g])\n"
             "m.GetRasterBand(1).Fill(0)\n"
             "s = ogr.Open(sys.argv[2])\n"
             "gdal.RasterizeLayer(m, [1], s.GetLayer(0), options=['ATTRIBUTE=v'])\nm = None\n",
             g.C, g.R, ox, c * std::cos(a), -c * std::sin(a), oy, -c * std::sin(a), -c * std::cos(a));
    tvtest::WriteFile(dir + "/girada.py", script);
    const std::string sortida = tvtest::CommandOutput("/usr/bin/python3 '" + dir + "/girada.py' '" + dir + "/g.bin' '" +
                                                      dir + "/f.geojson' 2>&1");
    const std::string bytes = tvtest::ReadFile(dir + "/g.bin");
    std::vector<double> gdal(bytes.size() / 8);
    if (!gdal.empty()) memcpy(gdal.data(), bytes.data(), gdal.size() * 8);
    ASSERT_EQ(gdal.size(), nostre.size()) << sortida;
    EXPECT_EQ(nostre, gdal) << Diferencies(nostre, gdal, g.C);
}

}  // namespace
}  // namespace tirafila_gdal_prova
