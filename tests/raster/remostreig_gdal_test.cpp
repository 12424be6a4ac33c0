// The resampling kernels and the resampler compared with gdalwarp cell by cell, on rasters of every data
// type with NODATA holes and edges, into a shifted, scaled and rotated grid. The source is the same file for
// both: rows of ".img" are raw little-endian values, which GDAL reads through a VRT raw band; GDAL's output
// comes back as a raw ENVI file.
//
// Where the kernels are defined otherwise than GDAL's, the comparison keeps to the cells both define alike,
// and the literal cases of remostreig_test.cpp cover the rest:
// - bilinear: GDAL renormalises the weights over the valid corners and never extrapolates; here NODATA
//   corners borrow a neighbour's value and the outer half of the edge cells is extrapolated. Compared where
//   the four corners lie inside the source and hold values.
// - bicubic: both are Keys' cubic convolution with a = -0.5, but GDAL falls back to bilinear when any of
//   the sixteen cells is missing, where here NODATA cells take the mean of the others and the border takes
//   the nearest cell. Compared where the sixteen cells lie inside and hold values.
// - majority against GDAL's mode: GDAL takes the most frequent value of the source cells under the target
//   cell, here the four nearest centres vote by inverse distance. On a grid twice as fine both give the cell
//   under the point when the four voters are distinct: compared there.
// - median: both take the median of the source block of each target cell; GDAL leaves NODATA cells out and
//   here they count, so the source has none. Blocks of 3 x 3 (an odd count).
// GDAL writes doubles here, unrounded: integer types agree within 0.5 (ours rounded to the nearest whole
// number), real within 1e-5 relative, double within 1e-9 relative; GDAL's mode keeps values in single
// precision, so double cells agree there within 1e-6 relative.
//
// A UTM raster reprojected into a geographic grid agrees with gdalwarp -s_srs -t_srs at the cell centres:
// nearest where the centre does not fall within 1 cm of a source cell's edge (our UTM series and PROJ's
// agree to millimetres), bilinear within what a centre moved by 1 cm changes of the value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "raster/LibImg.h"
#include "raster/LibImg_remostreig.h"
#include "refsys/cataleg_sr.h"
#include "refsys/crea_sr.h"
#include "refsys/f_snyder.h"
#include "refsys/transf_sr.h"
#include "img_util.h"

namespace remostreig_gdal_prova {
namespace {

namespace fs = std::filesystem;

constexpr double kNoData = -2.9e301;

struct Tipus {
    const char *gdal;
    uint8_t codi;
    int bytes;
    double nd_font, nd_desti, minim, maxim;
    bool enter;
};

// Every type's NODATA is 0 in the source (a random 0 is one more hole) and -99999 in GDAL's output, whose
// bands are doubles: one gdalwarp serves every type at once. The resampler's output takes the type's own.
const double kNoDataGdal = -99999;
const Tipus kTipus[] = {
    {"Byte", 1, 1, 0, 255, 30, 200, true},
    {"Int16", 2, 2, 0, -32768, -1000, 1000, true},
    {"UInt16", 5, 2, 0, 65535, 10000, 50000, true},
    {"Int32", 3, 4, 0, -2147483648.0, -1000000, 1000000, true},
    {"Float32", 4, 4, 0, kNoDataGdal, -1000, 1000, false},
    {"Float64", 8, 8, 0, kNoDataGdal, -1000, 1000, false},
};
const size_t kNTipus = sizeof kTipus / sizeof kTipus[0];

void Posa(const Tipus &t, unsigned char *p, double v)
{
    switch (t.codi) {
    case 1: *p = (uint8_t)v; break;
    case 2: { int16_t x = (int16_t)v; memcpy(p, &x, 2); break; }
    case 5: { uint16_t x = (uint16_t)v; memcpy(p, &x, 2); break; }
    case 3: { int32_t x = (int32_t)v; memcpy(p, &x, 4); break; }
    case 4: { float x = (float)v; memcpy(p, &x, 4); break; }
    default: memcpy(p, &v, 8);
    }
}

double Pren(const Tipus &t, const unsigned char *p)
{
    switch (t.codi) {
    case 1: return *p;
    case 2: { int16_t x; memcpy(&x, p, 2); return x; }
    case 5: { uint16_t x; memcpy(&x, p, 2); return x; }
    case 3: { int32_t x; memcpy(&x, p, 4); return x; }
    case 4: { float x; memcpy(&x, p, 4); return x; }
    default: { double x; memcpy(&x, p, 8); return x; }
    }
}


// The bands of a VRT over raw files of rows, one per type, with the source's geotransform.
std::string VRT(int w, int h, const std::vector<std::string> &fitxers)
{
    std::string v = "<VRTDataset rasterXSize=\"" + std::to_string(w) + "\" rasterYSize=\"" + std::to_string(h) +
                    "\">\n<GeoTransform>1000, 10, 0, 2000, 0, -10</GeoTransform>\n";
    for (size_t b = 0; b < kNTipus; b++) {
        const Tipus &t = kTipus[b];
        char banda[768];
        snprintf(banda, sizeof banda,
                 "<VRTRasterBand dataType=\"%s\" band=\"%zu\" subClass=\"VRTRawRasterBand\">\n"
                 "<NoDataValue>%.17g</NoDataValue>\n<SourceFilename relativeToVRT=\"1\">%s</SourceFilename>\n"
                 "<ImageOffset>0</ImageOffset><PixelOffset>%d</PixelOffset><LineOffset>%d</LineOffset>"
                 "<ByteOrder>LSB</ByteOrder>\n</VRTRasterBand>\n",
                 t.gdal, b + 1, t.nd_font, fitxers[b].c_str(), t.bytes, t.bytes * w);
        v += banda;
    }
    return v + "</VRTDataset>\n";
}

class RemostreigGdal : public ::testing::Test {
  protected:
    static constexpr int W = 40, H = 30;

    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("remostreig_gdal");
    }
    void TearDown() override { fs::remove_all(dir); }

    // For every type, random cells in its test range over w x h cells, with NODATA holes (a block of 3 x 2
    // cells and 1 cell in 15) when asked: written as rows of ".img" ("font_<type>.img") and as one VRT.
    void Fonts(unsigned llavor, bool forats, int w = W)
    {
        std::vector<std::string> noms;
        for (size_t b = 0; b < kNTipus; b++) {
            const Tipus &t = kTipus[b];
            std::mt19937 gen(llavor + (unsigned)b);
            std::uniform_real_distribution<double> u(t.minim, t.maxim);
            std::vector<double> v((size_t)w * H);
            for (int r = 0; r < H; r++)
                for (int c = 0; c < w; c++) {
                    double x = u(gen);
                    if (t.enter) x = std::round(x);
                    if (forats && ((r >= 10 && r < 12 && c >= 20 && c < 23) || gen() % 15 == 0)) x = t.nd_font;
                    v[(size_t)r * w + c] = x;
                }
            std::vector<unsigned char> bytes(v.size() * t.bytes);
            for (size_t k = 0; k < v.size(); k++) Posa(t, bytes.data() + k * t.bytes, v[k]);
            noms.push_back(std::string("font_") + t.gdal + ".img");
            tvtest::WriteFile(dir + "/" + noms.back(), std::string((const char *)bytes.data(), bytes.size()));
            cel[b] = v;
            raw[b] = bytes;
        }
        tvtest::WriteFile(dir + "/font.vrt", VRT(w, H, noms));
    }
    std::string Font(size_t b) const { return dir + "/font_" + kTipus[b].gdal + ".img"; }

    // gdalwarp of every band into a target grid of w x h cells of size s, its top-left corner at (x0, y0),
    // turned by graus degrees, written as doubles: the cells per band (NODATA as -99999). The target is a raw
    // ENVI file made beforehand, so that GDAL keeps its turned grid.
    std::vector<std::vector<double>> Gdal(const std::string &metode, int w, int h, double x0, double y0, double s,
                                          double graus)
    {
        char cap[512];
        snprintf(cap, sizeof cap,
                 "ENVI\nsamples = %d\nlines = %d\nbands = %zu\nheader offset = 0\nfile type = ENVI Standard\n"
                 "data type = 5\ninterleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, %.17g, %.17g, "
                 "%.17g, %.17g, units=Meters, rotation=%.17g}\ndata ignore value = %.17g\n",
                 w, h, kNTipus, x0, y0, s, s, graus, kNoDataGdal);
        fs::remove(dir + "/desti.raw.aux.xml");
        const size_t n = (size_t)w * h;
        tvtest::WriteFile(dir + "/desti.raw", std::string(n * kNTipus * 8, '\0'));
        tvtest::WriteFile(dir + "/desti.hdr", cap);
        const std::string ordre = "gdalwarp -q -r " + metode +
                                  " -et 0 -wo NUM_THREADS=1 -wo INIT_DEST=NO_DATA -wo UNIFIED_SRC_NODATA=NO '" + dir +
                                  "/font.vrt' '" + dir + "/desti.raw' 2>&1";
        const std::string sortida = tvtest::CommandOutput(ordre);
        const std::string bytes = tvtest::ReadFile(dir + "/desti.raw");
        EXPECT_EQ(bytes.size(), n * kNTipus * 8) << ordre << "\n" << sortida;
        std::vector<std::vector<double>> v(kNTipus, std::vector<double>(n, kNoDataGdal));
        if (bytes.size() != n * kNTipus * 8) return v;
        for (size_t b = 0; b < kNTipus; b++) memcpy(v[b].data(), bytes.data() + b * n * 8, n * 8);
        return v;
    }

    std::string dir;
    std::vector<double> cel[kNTipus];
    std::vector<unsigned char> raw[kNTipus];
};

bool Valida(const Tipus &t, const std::vector<double> &cel, int c, int r, int w, int h)
{
    if (c < 0 || r < 0 || c >= w || r >= h) return false;
    return cel[(size_t)r * w + c] != t.nd_font;
}

// Whether the kernel and GDAL define the cell alike (see the head of the file); px, py in source cells.
bool Comparable(int32_t metode, const Tipus &t, const std::vector<double> &cel, double px, double py, int w, int h)
{
    if (metode == 0) return true;
    const int c0 = (int)std::floor(px - 0.5), r0 = (int)std::floor(py - 0.5);
    const int d = metode == 1 ? 0 : 1;
    for (int r = r0 - d; r <= r0 + 1 + d; r++)
        for (int c = c0 - d; c <= c0 + 1 + d; c++)
            if (!Valida(t, cel, c, r, w, h)) return false;
    return true;
}

void Compara(const Tipus &t, const std::string &metode, const std::vector<double> &nostre,
             const std::vector<double> &gdal, const std::vector<bool> &comparable, size_t minim_comparades)
{
    size_t comparades = 0, diferents = 0;
    const double rel = t.codi == 4 ? 1e-5 : metode == "mode" ? 1e-6 : 1e-9;
    for (size_t k = 0; k < nostre.size(); k++) {
        if (!comparable[k]) continue;
        comparades++;
        const double a = nostre[k], b = gdal[k];
        bool iguals;
        if (a == kNoData || b == kNoDataGdal) iguals = a == kNoData && b == kNoDataGdal;
        else if (t.enter) iguals = std::fabs(a - b) <= 0.5 + 1e-9 * std::fmax(1, std::fabs(b));
        else iguals = std::fabs(a - b) <= rel * std::fmax(1, std::fabs(b));
        if (!iguals && ++diferents <= 5)
            ADD_FAILURE() << t.gdal << " " << metode << " cell " << k << ": ours " << a << ", GDAL " << b;
    }
    EXPECT_EQ(diferents, 0u) << t.gdal << " " << metode;
    EXPECT_GE(comparades, minim_comparades) << t.gdal << " " << metode << ": too few cells compared";
}

const struct {
    const char *gdal;
    int32_t metode;
    size_t minim; // cells compared at least, of the grids below
} kMetodes[] = {{"near", 0, 2900}, {"bilinear", 1, 500}, {"cubic", 2, 300}};

TEST_F(RemostreigGdal, NuclisEnUnaMallaGiradaIEscalada)
{
    if (!imgtest::HiHaGdal({"gdalwarp", "gdal_translate"})) return;
    // 70 x 55 target cells of 7 map units, turned 17 degrees, reaching past every edge of the source.
    const int w = 70, h = 55;
    const double a = 17 * M_PI / 180, s = 7;
    const double g[6] = {960, s * std::cos(a), s * std::sin(a), 2030, s * std::sin(a), -s * std::cos(a)};
    Fonts(7, true);
    for (const auto &me : kMetodes) {
        const std::vector<std::vector<double>> gdal = Gdal(me.gdal, w, h, 960, 2030, s, 17);
        for (size_t b = 0; b < kNTipus; b++) {
            const Tipus &t = kTipus[b];
            alignas(8) unsigned char nd[8];
            Posa(t, nd, t.nd_font);
            MALLA_RASTER m;
            OmpleMallaRaster(&m, raw[b].data(), W, H, 1, nd, 10, 10, 1000, 1700, me.metode, 0, 0, 0);
            FUNCIO_REMOSTREIG f;
            ASSERT_EQ(TriaFuncioRemostreig(&f, t.codi, me.metode, 0), 0);
            std::vector<double> nostre((size_t)w * h, kNoData);
            std::vector<bool> comparable((size_t)w * h);
            for (int j = 0; j < h; j++)
                for (int i = 0; i < w; i++) {
                    const double p[2] = {g[0] + (i + 0.5) * g[1] + (j + 0.5) * g[2],
                                         g[3] + (i + 0.5) * g[4] + (j + 0.5) * g[5]};
                    double cf[2];
                    const size_t k = (size_t)j * w + i;
                    if (CoordenadaAColumnaFila(cf, p, &m)) {
                        comparable[k] = me.metode == 0; // outside: fill in both
                        continue;
                    }
                    nostre[k] = f(cf, &m);
                    comparable[k] = Comparable(me.metode, t, cel[b], cf[0], cf[1], W, H);
                }
            Compara(t, me.gdal, nostre, gdal[b], comparable, me.minim);
        }
    }
}

TEST_F(RemostreigGdal, MajoritariIModaEnUnaMallaDuesVegadesMesFina)
{
    if (!imgtest::HiHaGdal({"gdalwarp", "gdal_translate"})) return;
    const int w = 2 * W, h = 2 * H;
    Fonts(11, true);
    const std::vector<std::vector<double>> gdal = Gdal("mode", w, h, 1000, 2000, 5, 0);
    for (size_t b = 0; b < kNTipus; b++) {
        const Tipus &t = kTipus[b];
        alignas(8) unsigned char nd[8];
        Posa(t, nd, t.nd_font);
        MALLA_RASTER m;
        OmpleMallaRaster(&m, raw[b].data(), W, H, 1, nd, 10, 10, 1000, 1700, -1, 0, 0, 0);
        FUNCIO_REMOSTREIG f;
        ASSERT_EQ(TriaFuncioRemostreig(&f, t.codi, -1, 0), 0);
        std::vector<double> nostre((size_t)w * h);
        std::vector<bool> comparable((size_t)w * h);
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                const double cf[2] = {(i + 0.5) / 2, (j + 0.5) / 2};
                const size_t k = (size_t)j * w + i;
                nostre[k] = f(cf, &m);
                // The four voters: the pair of centres around the point in each direction, kept in the grid.
                auto origen = [](double x, int n) {
                    int c = x - std::floor(x) > 0.5 ? (int)std::floor(x) : (int)std::floor(x) - 1;
                    return c < 0 ? 0 : c > n - 2 ? n - 2 : c;
                };
                const int c0 = origen(cf[0], W), r0 = origen(cf[1], H);
                double v[4];
                bool ok = true;
                for (int q = 0; q < 4; q++) {
                    ok = ok && Valida(t, cel[b], c0 + q % 2, r0 + q / 2, W, H);
                    v[q] = cel[b][(size_t)(r0 + q / 2) * W + c0 + q % 2];
                }
                for (int p = 0; p < 4 && ok; p++)
                    for (int q = p + 1; q < 4; q++) ok = ok && v[p] != v[q];
                comparable[k] = ok;
            }
        Compara(t, "mode", nostre, gdal[b], comparable, 2000);
    }
}

TEST_F(RemostreigGdal, RemostrejaRasterDesplacatIEscalat)
{
    if (!imgtest::HiHaGdal({"gdalwarp", "gdal_translate"})) return;
    // Through the resampler: a target shifted off the source's cells (an identity transformation, every
    // point exact), and a target over the same extent with cells of 6.25 (the linear map, through the band
    // of source rows). A node table of 4 x 4 cells over the identity gives the exact points' output.
    TRANSFORMACIO_COORD identitat = {};
    struct Cas {
        const char *nom;
        const TRANSFORMACIO_COORD *t;
        double MinX, MaxY, cela;
        int w, h;
    } casos[] = {
        {"shifted", &identitat, 983.3, 2011.1, 7, 62, 47},
        {"scaled", nullptr, 1000, 2000, 6.25, 64, 48},
    };
    Fonts(23, true);
    for (const Cas &c : casos) {
        for (const auto &me : kMetodes) {
            const std::vector<std::vector<double>> gdal = Gdal(me.gdal, c.w, c.h, c.MinX, c.MaxY, c.cela, 0);
            for (size_t b = 0; b < kNTipus; b++) {
                const Tipus &t = kTipus[b];
                SCOPED_TRACE(std::string(c.nom) + " " + t.gdal + " " + me.gdal);
                const std::string sortida = dir + "/sortida.img", nodes = dir + "/nodes.img";
                const std::string font = Font(b);
                auto remostreja = [&](const std::string &nom, uint32_t pas) {
                    uint8_t te_nd = 1;
                    double nd = t.nd_desti;
                    return RemostrejaRaster(font.c_str(), 1000, 1400, 1700, 2000, 10, 10, W, H, W * t.bytes, t.codi,
                                            (uint8_t)t.bytes, 1, t.nd_font, nom.c_str(), c.MinX,
                                            c.MinX + c.w * c.cela, c.MaxY - c.h * c.cela, c.MaxY, c.cela, c.cela, c.w,
                                            c.h, c.w * t.bytes, t.codi, &te_nd, &nd, c.t, pas, 75, me.metode, 2);
                };
                ASSERT_EQ(remostreja(sortida, 1), 0);
                const std::string bytes = tvtest::ReadFile(sortida);
                ASSERT_EQ(bytes.size(), (size_t)c.w * c.h * t.bytes);
                if (c.t) {
                    ASSERT_EQ(remostreja(nodes, 4), 0);
                    EXPECT_EQ(tvtest::ReadFile(nodes), bytes) << "the node table";
                }
                std::vector<double> nostre((size_t)c.w * c.h);
                std::vector<bool> comparable(nostre.size());
                for (int j = 0; j < c.h; j++)
                    for (int i = 0; i < c.w; i++) {
                        const size_t k = (size_t)j * c.w + i;
                        nostre[k] = Pren(t, (const unsigned char *)bytes.data() + k * t.bytes);
                        if (nostre[k] == t.nd_desti) nostre[k] = kNoData;
                        const double px = (c.MinX + (i + 0.5) * c.cela - 1000) / 10,
                                     py = (2000 - (c.MaxY - (j + 0.5) * c.cela)) / 10;
                        const bool dins = px >= 0 && px < W && py >= 0 && py < H;
                        comparable[k] = dins ? Comparable(me.metode, t, cel[b], px, py, W, H) : me.metode == 0;
                    }
                Compara(t, me.gdal, nostre, gdal[b], comparable, me.minim);
            }
        }
    }
}

TEST_F(RemostreigGdal, MedianaDeBlocsDeTresPerTres)
{
    if (!imgtest::HiHaGdal({"gdalwarp", "gdal_translate"})) return;
    // 39 x 30 byte cells without NODATA in blocks of 3 x 3: 13 x 10 target cells over the same extent.
    Fonts(5, false, 39);
    const std::string sortida = dir + "/mediana.img";
    uint8_t te_nd = 0;
    double nd = 0;
    ASSERT_EQ(RemostrejaRaster(Font(0).c_str(), 1000, 1390, 1700, 2000, 10, 10, 39, H, 39, 1, 1, 0, 0, sortida.c_str(),
                               1000, 1390, 1700, 2000, 30, 30, 13, 10, 13, 1, &te_nd, &nd, nullptr, 1, 75, -2, 2),
              0);
    const std::string bytes = tvtest::ReadFile(sortida);
    ASSERT_EQ(bytes.size(), 130u);
    std::vector<double> nostre(130);
    for (size_t k = 0; k < 130; k++) nostre[k] = (unsigned char)bytes[k];
    Compara(kTipus[0], "med", nostre, Gdal("med", 13, 10, 1000, 2000, 30, 0)[0], std::vector<bool>(130, true), 130);
}

TEST_F(RemostreigGdal, UTMAGeografiquesComGdalwarp)
{
    if (!imgtest::HiHaGdal({"gdalwarp", "gdal_translate"})) return;
    tvtest::ResWorkFolder res;
    SISTEMA_REFERENCIA *utm = CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, CREA_SR_MISSATGES);
    SISTEMA_REFERENCIA *geo = CreaSistemaReferencia("lat/long-ETRS89", nullptr, nullptr, CREA_SR_MISSATGES);
    ASSERT_NE(utm, nullptr);
    ASSERT_NE(geo, nullptr);
    TRANSFORMACIO_COORD *t = CreaTransformacio(utm, geo, TRANSF_DIRECTA | TRANSF_INVERSA);
    ASSERT_NE(t, nullptr);
    // The source: 40 x 30 cells of 1000 m from (400000, 4630000) down; the target: 0.008 degrees from
    // (1.75 E, 41.83 N), reaching past the source on every side.
    const double cela = 0.008, MinX = 1.75, MaxY = 41.83;
    const int w = 70, h = 45;
    Fonts(31, true);
    std::string vrt = tvtest::ReadFile(dir + "/font.vrt");
    vrt.replace(vrt.find("1000, 10, 0, 2000, 0, -10"), 25, "400000, 1000, 0, 4630000, 0, -1000");
    tvtest::WriteFile(dir + "/font.vrt", vrt);
    const struct {
        const char *gdal;
        int32_t metode;
    } metodes[] = {{"near", 0}, {"bilinear", 1}};
    for (const auto &me : metodes) {
        const std::string sortida_gdal = dir + "/geo.raw";
        char te[256];
        snprintf(te, sizeof te, "%.17g %.17g %.17g %.17g", MinX, MaxY - h * cela, MinX + w * cela, MaxY);
        const std::string ordre = "gdalwarp -q -overwrite -of ENVI -ot Float64 -dstnodata -99999 -r " +
                                  std::string(me.gdal) +
                                  " -et 0 -wo NUM_THREADS=1 -wo UNIFIED_SRC_NODATA=NO -s_srs EPSG:25831 -t_srs EPSG:4258 "
                                  "-te " + te + " -ts " + std::to_string(w) + " " + std::to_string(h) + " '" + dir +
                                  "/font.vrt' '" + sortida_gdal + "' 2>&1";
        const std::string missatges = tvtest::CommandOutput(ordre);
        const std::string bytes = tvtest::ReadFile(sortida_gdal);
        const size_t n = (size_t)w * h;
        ASSERT_EQ(bytes.size(), n * kNTipus * 8) << ordre << "\n" << missatges;
        for (size_t b = 0; b < kNTipus; b++) {
            const Tipus &tp = kTipus[b];
            SCOPED_TRACE(std::string(tp.gdal) + " " + me.gdal);
            std::vector<double> gdal(n);
            memcpy(gdal.data(), bytes.data() + b * n * 8, n * 8);
            const std::string sortida = dir + "/geo.img";
            uint8_t te_nd = 1;
            double nd = tp.nd_desti;
            ASSERT_EQ(RemostrejaRaster(Font(b).c_str(), 400000, 440000, 4600000, 4630000, 1000, 1000, W, H, W * tp.bytes,
                                       tp.codi, (uint8_t)tp.bytes, 1, tp.nd_font, sortida.c_str(), MinX, MinX + w * cela,
                                       MaxY - h * cela, MaxY, cela, cela, w, h, w * tp.bytes, tp.codi, &te_nd, &nd, t, 1,
                                       75, me.metode, 2),
                      0);
            const std::string nostres = tvtest::ReadFile(sortida);
            ASSERT_EQ(nostres.size(), n * tp.bytes);
            std::vector<double> nostre(n);
            std::vector<bool> comparable(n);
            size_t compara_valors = 0;
            for (int j = 0; j < h; j++)
                for (int i = 0; i < w; i++) {
                    const size_t k = (size_t)j * w + i;
                    nostre[k] = Pren(tp, (const unsigned char *)nostres.data() + k * tp.bytes);
                    if (nostre[k] == tp.nd_desti) nostre[k] = kNoData;
                    PUNT_3D p = {MinX + (i + 0.5) * cela, MaxY - (j + 0.5) * cela, 0};
                    ASSERT_EQ(TransformaPunt(t, nullptr, &p, 0), 0);
                    const double px = (p.x - 400000) / 1000, py = (4630000 - p.y) / 1000;
                    const double marge = 1e-5; // 1 cm in cells
                    auto prop_vora = [&](double v) { return std::fabs(v - std::round(v)) < marge; };
                    if (prop_vora(px) || prop_vora(py)) continue;
                    const bool dins = px >= 0 && px < W && py >= 0 && py < H;
                    comparable[k] = dins ? Comparable(me.metode, tp, cel[b], px, py, W, H) : me.metode == 0;
                    if (me.metode == 1 && comparable[k] && nostre[k] != kNoData) {
                        // A centre moved by 1 cm moves the value by at most the largest step between cells
                        // times 1e-5; the rounding of the integer types adds 0.5.
                        const double pas = tp.maxim - tp.minim;
                        if (std::fabs(nostre[k] - gdal[k]) > pas * 2e-5 + (tp.enter ? 0.5 : 0))
                            ADD_FAILURE() << "cell " << k << ": ours " << nostre[k] << ", GDAL " << gdal[k];
                        compara_valors++;
                        comparable[k] = false;
                    }
                }
            if (me.metode == 0) Compara(tp, me.gdal, nostre, gdal, comparable, 1500);
            else EXPECT_GE(compara_valors, 200u);
        }
    }
    AlliberaTransformacio(t);
    AlliberaSistemaReferencia(utm);
    AlliberaSistemaReferencia(geo);
    AlliberaTaulesCatalegSR();
}

} // namespace
} // namespace remostreig_gdal_prova
