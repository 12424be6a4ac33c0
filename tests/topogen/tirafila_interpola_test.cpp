// Values at points read with the bilinear and bicubic kernels through the window of rows around each row,
// against GDAL's warper sampling the same raster at the same points (a one-pixel target centred on each
// point); and the points those kernels leave unread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testenv.h"
#include "tirafila_ajuts.h"

namespace tirafila_interpola_prova {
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

// The points through the rows of the raster, the window moved down as a caller reading the file would.
std::vector<ENTITAT_TIRAFILA> LlegeixAmbFinestra(const Graella &g, const std::vector<double> &raster,
                                                 const std::vector<Entitat> &es, uint32_t flags, int32_t *h)
{
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.mode = MODE_TIRAFILA_VALOR_PUNTS;
    ct.tipus_capa = 3;
    ct.flags = flags;
    ct.doc = tirafilatest::FesDocTirafila(g);
    tirafilatest::CarregaEntitatsTirafila(ct, es);
    for (uint32_t i = 0; i < ct.n_entitats; i++) ct.entitats[i].valor = NODATA_TIRAFILA;
    std::vector<ENTITAT_TIRAFILA> r;
    EXPECT_EQ(InstallaRutinesTirafila(&ct), 0);
    EXPECT_EQ(PreparaFinestraTirafila(&ct), 0);
    *h = ct.semi_finestra;
    auto Fila = [&](int32_t f) { return f < g.R ? &raster[(size_t)f * g.C] : nullptr; };
    for (int32_t f = 0; f < ct.semi_finestra; f++) AvancaFinestraTirafila(&ct, Fila(f));
    for (int32_t f = 0; f < g.R; f++) {
        AvancaFinestraTirafila(&ct, Fila(f + ct.semi_finestra));
        EXPECT_EQ(ProcessaFilaTirafila(&ct, f), 0);
    }
    r.assign(ct.entitats, ct.entitats + ct.n_entitats);
    FinalitzaTirafila(&ct);
    EXPECT_EQ(ct.finestra, nullptr);
    AlliberaContextTirafila(&ct);
    return r;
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
        const std::vector<ENTITAT_TIRAFILA> r = LlegeixAmbFinestra(g, raster, es, c.flags, &h);
        EXPECT_EQ(h, c.h);
        for (size_t k = 0; k < es.size(); k++) {
            EXPECT_EQ(r[k].n_celles, 1) << "point " << k;
            EXPECT_NEAR(r[k].valor, std::stod(gdal[k]), 1e-9) << "point " << k;
        }
    }
    fs::remove_all(dir);
}

TEST(TirafilaInterpola, PointsBeyondTheWindowAreNotReadButByTheNearestCell)
{
    // A 4 x 3 grid of unit cells: a point on the west edge, one a hair west of it, one on the east edge, one
    // on the top edge of row 0 and one on the bottom edge of the grid.
    const Graella g{0, 0, 4, 3, 1, 8};
    const std::vector<double> raster = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<Entitat> es = {{{{{0, 1.5}}}, 0}, {{{{-1e-16, 1.5}}}, 0}, {{{{4, 1.5}}}, 0},
                                     {{{{0.5, 3}}}, 0},  {{{{2.5, 0}}}, 0}};
    struct Cas {
        uint32_t flags;
        std::vector<int32_t> llegits;
    } casos[] = {
        // The nearest cell reads a point a hair beyond the west edge as the nearest method allows; never the
        // east edge or the grid's bottom edge (the band of the last row does not hold it).
        {TIRAFILA_CENTRE, {1, 1, 0, 1, 0}},
        {TIRAFILA_MAJORIA, {1, 0, 0, 1, 0}},
        {TIRAFILA_TOTES_CELLES, {1, 0, 0, 1, 0}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.flags);
        int32_t h = 0;
        const std::vector<ENTITAT_TIRAFILA> r = LlegeixAmbFinestra(g, raster, es, c.flags, &h);
        for (size_t k = 0; k < es.size(); k++) EXPECT_EQ(r[k].n_celles, c.llegits[k]) << "point " << k;
    }
}

TEST(TirafilaInterpola, RefusedReadingRules)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    for (uint32_t flags : {0x80000u, 0x100000u}) {
        tvtest::ResetUser();
        CONTEXT_TIRAFILA ct;
        InicialitzaContextTirafila(&ct);
        ct.mode = MODE_TIRAFILA_VALOR_PUNTS;
        ct.flags = flags;
        ct.doc = tirafilatest::FesDocTirafila({0, 0, 4, 3, 1, 8});
        EXPECT_EQ(InstallaRutinesTirafila(&ct), 1);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text, "Still not implemented.");
        AlliberaContextTirafila(&ct);
    }
}

TEST(TirafilaInterpola, ValuesAtVertices)
{
    // A 4 x 3 grid of unit cells, 1 to 12 from the top row, cell (row 2, column 1) without data.
    const Graella g{0, 0, 4, 3, 1, 8};
    std::vector<double> raster = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    raster[9] = NODATA_TIRAFILA;
    const std::vector<PUNT_2D> anell = {{0.5, 2.5}, {3.5, 2.5}, {3.5, 0.5}, {1.5, 0.5}, {0.5, 2.5}};
    struct Cas {
        int32_t tipus_capa;
        uint32_t flags;
        std::vector<PUNT_2D> vertexs;
        std::vector<double> esperat;
        int32_t llegits;
    } casos[] = {
        // Nearest cell: the cell without data gives the missing Z; the closing vertex takes the first's value.
        {4, TIRAFILA_CENTRE, anell, {1, 4, 12, Z_SENSE_VALOR_TIRAFILA, 1}, 5},
        // Bilinear at cell centres: the cells' own values.
        {4, TIRAFILA_MAJORIA, {{1.5, 1.5}, {2.5, 1.5}, {1.5, 1.5}}, {6, 7, 6}, 3},
        // A line's vertex beyond the grid is not read and keeps the missing Z.
        {5, TIRAFILA_CENTRE, {{2.5, 1.5}, {9, 9}, {3.5, 0.5}}, {7, Z_SENSE_VALOR_TIRAFILA, 12}, 2},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.flags);
        CONTEXT_TIRAFILA ct;
        InicialitzaContextTirafila(&ct);
        ct.mode = MODE_TIRAFILA_VALOR_VERTEXS;
        ct.tipus_capa = c.tipus_capa;
        ct.flags = c.flags;
        ct.doc = tirafilatest::FesDocTirafila(g);
        tirafilatest::CarregaEntitatsTirafila(ct, {{{c.vertexs}, 0}});
        ASSERT_EQ(CreaValorsVertexsTirafila(&ct.entitats[0]), 0);
        ASSERT_EQ(InstallaRutinesTirafila(&ct), 0);
        ASSERT_EQ(PreparaFinestraTirafila(&ct), 0);
        auto Fila = [&](int32_t f) { return f < g.R ? &raster[(size_t)f * g.C] : nullptr; };
        for (int32_t f = 0; f < ct.semi_finestra; f++) AvancaFinestraTirafila(&ct, Fila(f));
        for (int32_t f = 0; f < g.R; f++) {
            AvancaFinestraTirafila(&ct, Fila(f + ct.semi_finestra));
            ASSERT_EQ(ProcessaFilaTirafila(&ct, f), 0);
        }
        const double *v = (const double *)ct.entitats[0].acumulador;
        for (size_t k = 0; k < c.esperat.size(); k++) EXPECT_EQ(v[k], c.esperat[k]) << "vertex " << k;
        EXPECT_EQ(ct.entitats[0].n_celles, c.llegits);
        AlliberaContextTirafila(&ct);
    }
}

}  // namespace
}  // namespace tirafila_interpola_prova
