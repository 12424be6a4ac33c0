// The grid record, values at points, the resampling kernels and the resampling of a raster of rows. The
// expected values are worked by hand from the kernels' formulas (the bicubic weight is Keys' cubic
// convolution with a = -0.5); the comparison with GDAL's kernels is in remostreig_gdal_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/LibImg.h"
#include "raster/LibImg_remostreig.h"
#include "refsys/f_snyder.h"
#include "rel/BDGneric.h"
#include "metadata/catgoria.h"
#include "img_util.h"

namespace remostreig_prova {
namespace {

namespace fs = std::filesystem;

constexpr double kNoData = -2.9e301;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class T>
MALLA_RASTER Malla(const std::vector<T> &cel, int32_t columnes, int32_t files, const T *nodata = nullptr)
{
    MALLA_RASTER m;
    OmpleMallaRaster(&m, cel.data(), columnes, files, nodata ? 1 : 0, nodata, 1, 1, 0, 0, 0, 0, 0, 0);
    return m;
}

double A(FUNCIO_REMOSTREIG f, const MALLA_RASTER &m, double x, double y)
{
    const double p[2] = {x, y};
    return f(p, &m);
}

TEST(MallaRaster, ElFarcitDonaValorATotsElsCamps)
{
    MALLA_RASTER m;
    memset(&m, 0xA5, sizeof m);
    const uint8_t nd = 9;
    uint8_t cel[6] = {};
    OmpleMallaRaster(&m, cel, 3, 2, 1, &nd, 10, 20, 100, 200, REMOSTREIG_BICUBIC, 1, -5, 5);
    EXPECT_EQ(m.dades, cel);
    EXPECT_EQ(m.columnes, 3);
    EXPECT_EQ(m.files, 2);
    EXPECT_EQ(m.te_nodata, 1);
    EXPECT_EQ(m.nodata, &nd);
    EXPECT_EQ(m.cela_x, 10);
    EXPECT_EQ(m.cela_y, 20);
    EXPECT_EQ(m.MinX, 100);
    EXPECT_EQ(m.MinY, 200);
    // Nothing is left from before: the median fields start empty and the bounds hold the arguments.
    EXPECT_EQ(m.mediana_treball, nullptr);
    EXPECT_EQ(m.mediana_opcions, 0u);
    EXPECT_EQ(m.fora_rang, 0) << "only the bilinear method keeps the out-of-range mode";
    EXPECT_EQ(m.minim, -5);
    EXPECT_EQ(m.maxim, 5);
    OmpleMallaRaster(&m, cel, 3, 2, 1, &nd, 10, 20, 100, 200, REMOSTREIG_BILINEAL, 2, 0, 100);
    EXPECT_EQ(m.fora_rang, 2);
    EXPECT_EQ(m.maxim, 100);
}

TEST(MallaRaster, PuntsDelMapaAColumnaIFila)
{
    MALLA_RASTER m;
    OmpleMallaRaster(&m, nullptr, 4, 3, 0, nullptr, 10, 5, 100, 200, 0, 0, 0, 0);
    struct Cas {
        double x, y;
        int32_t fora;
        double col, fila;
    } casos[] = {
        {100, 207.5, 0, 0, 1.5},     // left edge: column 0
        {140, 207.5, 1, 4, 1.5},     // right edge: outside
        {120, 200, 1, 2, 3},         // bottom edge: outside, row = rows
        {120, 215, 0, 2, 0},         // top edge: row 0
        {98, 207.5, 1, -0.2, 1.5},   // -0.2 is outside although it truncates to 0
        {kNaN, 207.5, 1, kNaN, 1.5}, // NaN is outside
    };
    for (const Cas &c : casos) {
        double cf[2] = {-7, -7};
        const double p[2] = {c.x, c.y};
        EXPECT_EQ(CoordenadaAColumnaFila(cf, p, &m), c.fora) << c.x << " " << c.y;
        if (std::isnan(c.col)) {
            EXPECT_TRUE(std::isnan(cf[0]));
        } else {
            EXPECT_NEAR(cf[0], c.col, 1e-12);
        }
        EXPECT_NEAR(cf[1], c.fila, 1e-12);
    }
}

class ValorEnPunt : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("valor_punt");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(ValorEnPunt, LlegeixLaCelaDelFitxerOElValorPerDefecte)
{
    // Signed 16-bit cells, 3 columns by 2 rows, -9 the NODATA value; cells of 10 map units from (0, 0).
    const int16_t cel[6] = {1, 2, -9, 4, 5, 6};
    const std::string nom = dir + "/a.img";
    tvtest::WriteFile(nom, std::string((const char *)cel, sizeof cel));
    FILE *f = fopen(nom.c_str(), "rb");
    ASSERT_TRUE(f);
    auto valor = [&](double x, double y, uint8_t tipus_punt, uint8_t te_nodata) {
        const double p[2] = {x, y};
        return DonaValorRasterEnPunt(p, tipus_punt, 3, 2, te_nodata, -9, 10, 10, 0, 0, 2, 6, 2, f, 777);
    };
    EXPECT_EQ(valor(5, 15, 1, 1), 1);
    EXPECT_EQ(valor(29.9, 0.1, 1, 1), 6);
    EXPECT_EQ(valor(25, 15, 1, 1), 777) << "a NODATA cell gives the default";
    EXPECT_EQ(valor(25, 15, 1, 0), -9) << "without the NODATA flag the cell gives its value";
    EXPECT_EQ(valor(30, 5, 1, 1), 777) << "the right edge is outside";
    EXPECT_EQ(valor(1.5, 1.2, 0, 1), 5) << "a (column, row) point";
    EXPECT_EQ(valor(-0.2, 1.2, 0, 1), 777);
    fclose(f);
}

TEST(TriaFuncioRemostreig, TriaElNucliPerTipusMetodeIJoc)
{
    struct Cas {
        int32_t tipus, metode;
        uint32_t flags;
        FUNCIO_REMOSTREIG esperada; // null: no kernel
    } casos[] = {
        {255, 0, 0, InterpolaVeiProperByte},
        {13, 1, 1, InterpolaBilinealByteB},
        {-2, 2, 0, InterpolaBicubicInteger},
        {52, -1, 0, InterpolaMajoritariUInteger},
        {253, 2, 1, InterpolaBicubicLongB},
        {42, 1, 1, InterpolaBilinealRealB},
        {4, 2, 1, InterpolaBicubicRealB},
        {8, 1, 0, InterpolaBilinealDouble},
        {8, 1, 1, InterpolaBilinealDouble},
        {85, 2, 1, InterpolaBicubicDouble},
        {1, -2, 0, InterpolaMedianaByte},
        {0x101, 0, 0, InterpolaVeiProperByte}, // only the low byte counts
        {0, 0, 0, nullptr},
        {21, 0, 0, nullptr},
        {81, 0, 0, nullptr},
        {2, -2, 0, nullptr},
        {1, 3, 0, nullptr},
    };
    for (const Cas &c : casos) {
        FUNCIO_REMOSTREIG f = InterpolaMedianaByte;
        if (c.esperada) {
            f = nullptr;
            EXPECT_EQ(TriaFuncioRemostreig(&f, c.tipus, c.metode, c.flags), 0) << c.tipus << " " << c.metode;
            EXPECT_EQ(f, c.esperada) << c.tipus << " " << c.metode;
        } else {
            EXPECT_EQ(TriaFuncioRemostreig(&f, c.tipus, c.metode, c.flags), 1) << c.tipus << " " << c.metode;
            EXPECT_EQ(f, InterpolaMedianaByte) << "the out pointer stays as it was";
        }
    }
}

TEST(VeiProper, LlegeixLaCelaSotaElPunt)
{
    const std::vector<uint8_t> cel = {1, 2, 3, 4, 9};
    const uint8_t nd = 9;
    MALLA_RASTER m = Malla(cel, 5, 1, &nd);
    EXPECT_EQ(A(InterpolaVeiProperByte, m, 0.0, 0.5), 1);
    EXPECT_EQ(A(InterpolaVeiProperByte, m, 3.999, 0.5), 4);
    EXPECT_EQ(A(InterpolaVeiProperByte, m, 4.999, 0.5), kNoData) << "the NODATA cell";
    EXPECT_EQ(A(InterpolaVeiProperByte, m, 5.0, 0.5), kNoData);
    EXPECT_EQ(A(InterpolaVeiProperByte, m, -0.2, 0.5), kNoData);
    EXPECT_EQ(A(InterpolaVeiProperByte, m, kNaN, 0.5), kNoData);
    m.te_nodata = 0;
    EXPECT_EQ(A(InterpolaVeiProperByte, m, 4.5, 0.5), 9);

    // Double cells compare with NODATA by the single-precision tolerance: 1.000001 is NODATA 1.0.
    const std::vector<double> d = {1.000001, 1.0001, kNaN};
    const double ndd = 1.0;
    MALLA_RASTER md = Malla(d, 3, 1, &ndd);
    EXPECT_EQ(A(InterpolaVeiProperDouble, md, 0.5, 0.5), kNoData);
    EXPECT_EQ(A(InterpolaVeiProperDouble, md, 1.5, 0.5), 1.0001);
    EXPECT_EQ(A(InterpolaVeiProperDouble, md, 2.5, 0.5), kNoData) << "a NaN cell has no value";
    md.te_nodata = 0;
    EXPECT_EQ(A(InterpolaVeiProperDouble, md, 2.5, 0.5), kNoData) << "a NaN cell has no value";
}

TEST(Majoritari, ElValorDeMesPesALesCeles)
{
    // 3 over 7: the top row is nearer (weights about 3.67 against 2.32) at (0.8, 0.8); at (1.2, 1.2) the bottom.
    const std::vector<int16_t> cel = {3, 3, 7, 7};
    MALLA_RASTER m = Malla(cel, 2, 2);
    EXPECT_EQ(A(InterpolaMajoritariInteger, m, 0.8, 0.8), 3);
    EXPECT_EQ(A(InterpolaMajoritariInteger, m, 1.2, 1.2), 7);
    EXPECT_EQ(A(InterpolaMajoritariInteger, m, 1.5, 0.5), 3) << "a cell centre reads the cell";

    // The middle of 3, 7 / 7, 3: a tie of two alternates between the values from call to call.
    const std::vector<uint8_t> b = {3, 7, 7, 3};
    MALLA_RASTER mb = Malla(b, 2, 2);
    const double r1 = A(InterpolaMajoritariByte, mb, 1, 1), r2 = A(InterpolaMajoritariByte, mb, 1, 1);
    EXPECT_NE(r1, r2);
    EXPECT_TRUE((r1 == 3 && r2 == 7) || (r1 == 7 && r2 == 3));
    EXPECT_EQ(A(InterpolaMajoritariByte, mb, 1, 1), r1);
    EXPECT_EQ(A(InterpolaMajoritariByte, mb, 1, 1), r2);

    // Three NODATA cells among four: the fourth; four: no value.
    const std::vector<int32_t> l = {-1, -1, -1, 42};
    const int32_t nd = -1;
    MALLA_RASTER ml = Malla(l, 2, 2, &nd);
    EXPECT_EQ(A(InterpolaMajoritariLong, ml, 0.9, 0.9), 42);
    const std::vector<int32_t> l4 = {-1, -1, -1, -1};
    MALLA_RASTER ml4 = Malla(l4, 2, 2, &nd);
    EXPECT_EQ(A(InterpolaMajoritariLong, ml4, 0.9, 0.9), kNoData);

    // One column: the missing right-hand cells repeat the column and vote from one cell further right.
    const std::vector<float> f = {5, 6};
    MALLA_RASTER mf = Malla(f, 1, 2);
    EXPECT_EQ(A(InterpolaMajoritariReal, mf, 0.3, 0.9), 5);
    EXPECT_EQ(A(InterpolaMajoritariReal, mf, 0.3, 1.3), 6);
    // NaN cells have no value; a NaN point neither.
    const std::vector<double> d = {kNaN, 2, kNaN, kNaN};
    MALLA_RASTER md = Malla(d, 2, 2);
    EXPECT_EQ(A(InterpolaMajoritariDouble, md, 0.7, 0.7), 2);
    EXPECT_EQ(A(InterpolaMajoritariDouble, md, kNaN, 0.7), kNoData);
}

TEST(Mediana, LaMedianaDelBlocDeCeles)
{
    // 4 x 4 cells; W = H = 2.
    const std::vector<uint8_t> cel = {1, 9, 50, 51, 3, 4, 52, 60, 7, 7, 7, 7, 7, 7, 7, 7};
    MALLA_RASTER m = Malla(cel, 4, 4);
    double treball[16];
    m.cela_x = m.cela_y = 2;
    m.mediana_treball = treball;
    m.mediana_opcions = 2; // the lower middle value
    EXPECT_EQ(A(InterpolaMedianaByte, m, 1, 1), 3);
    m.mediana_opcions = 8; // the mean of the two middle values
    EXPECT_EQ(A(InterpolaMedianaByte, m, 1, 1), 3.5);
    EXPECT_EQ(A(InterpolaMedianaByte, m, 3, 1), 51.5);

    // W = 3 on 5 columns: the block of column 4 (columns 3 to 5) leaves the grid; W = 2 takes columns 2 and 3.
    const std::vector<uint8_t> f = {10, 20, 30, 40, 50};
    MALLA_RASTER m5 = Malla(f, 5, 1);
    m5.mediana_treball = treball;
    m5.mediana_opcions = 8;
    m5.cela_x = 3;
    m5.cela_y = 1;
    EXPECT_EQ(A(InterpolaMedianaByte, m5, 4.7, 0.5), kNoData);
    m5.cela_x = 2;
    EXPECT_EQ(A(InterpolaMedianaByte, m5, 4.7, 0.5), 35);
}

TEST(Bilineal, InterpolacioIExtrapolacioALesVores)
{
    // 10 and 20 in both rows; x = 0.25 on the row of the centres: fx = -0.25, 7.5.
    const std::vector<uint8_t> cel = {10, 20, 10, 20};
    MALLA_RASTER m = Malla(cel, 2, 2);
    EXPECT_EQ(A(InterpolaBilinealByte, m, 0.25, 0.5), 8);
    EXPECT_EQ(A(InterpolaBilinealByteB, m, 0.25, 0.5), 7.5);
    EXPECT_EQ(A(InterpolaBilinealByte, m, 1.5, 1.5), 20) << "a cell centre";
    // 2.5 and -2.5 round away from zero.
    const std::vector<int16_t> c2 = {0, 5, 0, 5};
    const std::vector<int16_t> c3 = {0, -5, 0, -5};
    EXPECT_EQ(A(InterpolaBilinealInteger, Malla(c2, 2, 2), 1.0, 1.0), 3);
    EXPECT_EQ(A(InterpolaBilinealInteger, Malla(c3, 2, 2), 1.0, 1.0), -3);

    // Results beyond 32 bits stay whole: 2e9 at the left centre and 2.1e9 to the right, extrapolated 1.4 cells.
    const std::vector<int32_t> l = {2000000000, 2100000000};
    MALLA_RASTER ml = Malla(l, 2, 1);
    EXPECT_EQ(A(InterpolaBilinealLong, ml, 1.9, 0.5), 2140000000);
    const std::vector<int32_t> l2 = {0, 2000000000};
    EXPECT_EQ(A(InterpolaBilinealLong, Malla(l2, 2, 1), 1.9, 0.5), 2800000000.0);
    EXPECT_EQ(A(InterpolaBilinealLong, Malla(l2, 2, 1), 0.1, 0.5), -800000000.0);
}

TEST(Bilineal, CantonadesNoDataIForaDeRang)
{
    const uint8_t nd = 0;
    // TL NODATA takes BL; TL and BL NODATA: TL takes TR and BL the new TL. Point (1, 1), fx = fy = 0.5.
    const std::vector<uint8_t> a = {0, 20, 40, 60}; // TL takes 40: (40 + 20 + 40 + 60) / 4
    EXPECT_EQ(A(InterpolaBilinealByteB, Malla(a, 2, 2, &nd), 1, 1), 40);
    const std::vector<uint8_t> b = {0, 20, 0, 60}; // TL = 20, BL = 20: (20 + 20 + 20 + 60) / 4
    EXPECT_EQ(A(InterpolaBilinealByteB, Malla(b, 2, 2, &nd), 1, 1), 30);
    const std::vector<uint8_t> c = {0, 0, 0, 60};
    EXPECT_EQ(A(InterpolaBilinealByte, Malla(c, 2, 2, &nd), 0.7, 0.3), 60);
    const std::vector<uint8_t> d = {0, 0, 0, 0};
    EXPECT_EQ(A(InterpolaBilinealByte, Malla(d, 2, 2, &nd), 0.7, 0.3), kNoData);

    // The real kernels: NODATA 1.0 against 1.000001, by the float rule in set A and the double rule in set B.
    const float ndf = 1.0f;
    const std::vector<float> r = {1.000001f, 3, 3, 3};
    EXPECT_EQ(A(InterpolaBilinealReal, Malla(r, 2, 2, &ndf), 1, 1), 3);
    EXPECT_NEAR(A(InterpolaBilinealRealB, Malla(r, 2, 2, &ndf), 1, 1), 2.5, 1e-6);
    // A NaN corner is replaced like a NODATA one, also without the flag.
    const std::vector<float> rn = {std::nanf(""), 3, 5, 3};
    EXPECT_EQ(A(InterpolaBilinealReal, Malla(rn, 2, 2), 1, 1), 4);

    // Out of range: 104 and -4 by extrapolation, then mode 1 (limits 0 and 100) and 2 (NODATA 255).
    const std::vector<int16_t> e = {0, 80, 0, 80};   // at x = 1.8: fx = 1.3, 80 * 1.3 = 104
    const std::vector<int16_t> f = {0, -20, 0, -20}; // at x = 1.7: fx = 1.2, -24
    const int16_t nd16 = 255;
    MALLA_RASTER me = Malla(e, 2, 2, &nd16), mf = Malla(f, 2, 2, &nd16);
    for (MALLA_RASTER *m : {&me, &mf}) {
        m->fora_rang = 1;
        m->minim = 0;
        m->maxim = 100;
    }
    EXPECT_EQ(A(InterpolaBilinealInteger, me, 1.8, 0.5), 100);
    EXPECT_EQ(A(InterpolaBilinealInteger, mf, 1.7, 0.5), 0);
    EXPECT_EQ(A(InterpolaBilinealIntegerB, me, 1.8, 0.5), 104);
    EXPECT_EQ(A(InterpolaBilinealIntegerB, mf, 1.7, 0.5), -24);
    me.fora_rang = mf.fora_rang = 2;
    EXPECT_EQ(A(InterpolaBilinealInteger, me, 1.8, 0.5), 255);
    EXPECT_EQ(A(InterpolaBilinealInteger, mf, 1.7, 0.5), 255);
    // The double kernel serves both sets and keeps the mode.
    const std::vector<double> g = {0, 80, 0, 80};
    MALLA_RASTER mg = Malla(g, 2, 2);
    mg.fora_rang = 1;
    mg.minim = 0;
    mg.maxim = 100;
    EXPECT_EQ(A(InterpolaBilinealDouble, mg, 1.8, 0.5), 100);
    // An infinite corner that leaves no number gives no value; one that leaves an infinity keeps it.
    const std::vector<double> h = {kInf, -kInf, 0, 0};
    EXPECT_EQ(A(InterpolaBilinealDouble, Malla(h, 2, 2), 1, 1), kNoData);
    const std::vector<double> i = {0, 1, 0, kInf};
    EXPECT_EQ(A(InterpolaBilinealDouble, Malla(i, 2, 2), 0.9, 0.9), kInf);
}

TEST(Bicubic, PesBicubic)
{
    const double t[][2] = {{0, 1}, {0.5, 0.5625}, {1, 0}, {1.5, -0.0625}, {2, 0}, {-0.5, 0.5625}, {2.5, 0}};
    for (auto &c : t) EXPECT_EQ(PesBicubic(c[0]), c[1]) << c[0];
    EXPECT_EQ(PesBicubic(kNaN), 0);
    for (double x : {0.0, 0.13, 0.5, 0.77}) {
        double s = PesBicubic(x + 1) + PesBicubic(x) + PesBicubic(1 - x) + PesBicubic(2 - x);
        EXPECT_NEAR(s, 1, 1e-12) << x;
    }
}

// A 4 x 4 grid whose every row is the same four values.
template <class T> std::vector<T> Files4(T a, T b, T c, T d)
{
    std::vector<T> v;
    for (int i = 0; i < 4; i++) v.insert(v.end(), {a, b, c, d});
    return v;
}

TEST(Bicubic, CelesEnteres)
{
    // Halfway between the centres of columns 1 and 2 (x = 2); every row is equal, so the vertical weights,
    // which add up to 1, leave the row's value.
    const std::vector<uint8_t> a = Files4<uint8_t>(0, 0, 0, 255);
    EXPECT_EQ(A(InterpolaBicubicByteB, Malla(a, 4, 4), 2, 2), -15.9375);
    EXPECT_EQ(A(InterpolaBicubicByte, Malla(a, 4, 4), 2, 2), 0);
    const std::vector<uint8_t> b = Files4<uint8_t>(0, 255, 255, 255);
    EXPECT_EQ(A(InterpolaBicubicByteB, Malla(b, 4, 4), 2, 2), 270.9375);
    EXPECT_EQ(A(InterpolaBicubicByte, Malla(b, 4, 4), 2, 2), 255);
    // 99.5 and -99.5 round away from zero: -0.0625 * 5 + 0.5625 * 89 * 2 - 0.0625 * 5 = 99.5.
    EXPECT_EQ(A(InterpolaBicubicIntegerB, Malla(Files4<int16_t>(5, 89, 89, 5), 4, 4), 2, 2), 99.5);
    EXPECT_EQ(A(InterpolaBicubicInteger, Malla(Files4<int16_t>(5, 89, 89, 5), 4, 4), 2, 2), 100);
    EXPECT_EQ(A(InterpolaBicubicInteger, Malla(Files4<int16_t>(-5, -89, -89, -5), 4, 4), 2, 2), -100);
    // Limits of the type in set A.
    EXPECT_EQ(A(InterpolaBicubicUInteger, Malla(Files4<uint16_t>(0, 65535, 65535, 65535), 4, 4), 2, 2), 65535);
    EXPECT_EQ(A(InterpolaBicubicLong, Malla(Files4<int32_t>(0, 2147483647, 2147483647, 2147483647), 4, 4), 2, 2),
              2147483647);
    EXPECT_EQ(A(InterpolaBicubicLongB, Malla(Files4<int32_t>(0, 2147483647, 2147483647, 2147483647), 4, 4), 2, 2),
              2147483647 * 1.0625);

    // Paths: x = 1.5 and below takes the cell under the point; above 1.5 up to columns - 1.5 the bicubic one.
    const std::vector<uint8_t> c = Files4<uint8_t>(10, 20, 30, 200);
    EXPECT_EQ(A(InterpolaBicubicByteB, Malla(c, 4, 4), 1.5, 2), 20);
    EXPECT_EQ(A(InterpolaBicubicByteB, Malla(c, 4, 4), 2.5, 2), 30) << "a centre on the bicubic path";
    EXPECT_NE(A(InterpolaBicubicByteB, Malla(c, 4, 4), 2.4, 2), 30);
    EXPECT_EQ(A(InterpolaBicubicByteB, Malla(c, 4, 4), 2.6, 2), 30) << "past columns - 1.5";
    EXPECT_EQ(A(InterpolaBicubicByteB, Malla(c, 4, 4), 3.2, 2), 200);
    const std::vector<uint8_t> tres = {10, 20, 30, 10, 20, 30, 10, 20, 30};
    EXPECT_EQ(A(InterpolaBicubicByteB, Malla(tres, 3, 3), 1.7, 1.2), 20) << "fewer than four columns";
}

TEST(Bicubic, CelesNoDataEnteres)
{
    // One NODATA byte among seven 10s, seven 11s and one 12: it becomes 10 (10.6 truncated). At the centre of
    // the NODATA cell (2.5, 2.5), on the bicubic path, the result is that cell: 10.
    std::vector<uint8_t> a = {10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 0, 11, 11, 11, 11, 12};
    const uint8_t nd = 0;
    EXPECT_EQ(A(InterpolaBicubicByteB, Malla(a, 4, 4, &nd), 2.5, 2.5), 10);
    const std::vector<uint8_t> buit(16, 0);
    for (FUNCIO_REMOSTREIG f : {InterpolaBicubicByte, InterpolaBicubicByteB})
        EXPECT_EQ(A(f, Malla(buit, 4, 4, &nd), 2, 2), kNoData);
    // Near the border a NODATA cell under the point: no value in set A, the stored value in set B.
    const uint8_t nd255 = 255;
    std::vector<uint8_t> b(16, 7);
    b[0] = 255;
    EXPECT_EQ(A(InterpolaBicubicByte, Malla(b, 4, 4, &nd255), 0.5, 0.5), kNoData);
    EXPECT_EQ(A(InterpolaBicubicByteB, Malla(b, 4, 4, &nd255), 0.5, 0.5), 255);
}

// The whole-row shortcut of the bicubic kernels of integer cells gives, cell by cell, what the kernel gives:
// on the grid's edges, outside it, in a band of rows offset from the grid's first, with a column that moves
// from one row to the next, and with NODATA (where it serves nothing).
template <class T> void ComparaFilaAmbNucli(FUNCIO_REMOSTREIG nucli, const std::vector<T> &cel, const T *nodata)
{
    const int32_t cols = 9, files = 7;
    MALLA_RASTER m = Malla(cel, cols, files, nodata);
    FilaBicubicaRemostreig fila;
    const int32_t n = 23;
    if (!fila.Prepara(nucli, &m, n)) {
        EXPECT_TRUE(nodata) << "the shortcut serves every integer kernel without NODATA";
        return;
    }
    EXPECT_FALSE(nodata) << "with NODATA the kernel fills empty cells itself";
    for (double desplacament : {0.0, 2.0})
        for (int r = 0; r < 12; r++) {
            std::vector<double> cf(2 * size_t(n)), valors(size_t(n), kNoData);
            std::vector<uint8_t> ok(static_cast<size_t>(n));
            const double y = -0.4 + r * 0.7 + desplacament;
            for (int c = 0; c < n; c++) {
                // Columns at steps of 0.43 from outside on the left to outside on the right; column 5 moves.
                cf[2 * size_t(c)] = c == 5 ? 0.9 + 0.3 * r : -0.6 + 0.43 * c;
                cf[2 * size_t(c) + 1] = y;
                ok[size_t(c)] = cf[2 * size_t(c)] >= 0 && cf[2 * size_t(c)] < cols;
            }
            fila.Calcula(&m, cf.data(), ok.data(), desplacament, valors.data());
            for (int c = 0; c < n; c++) {
                if (!ok[size_t(c)]) {
                    EXPECT_EQ(valors[size_t(c)], kNoData) << "a cell outside keeps what the row held";
                    continue;
                }
                const double esperat = A(nucli, m, cf[2 * size_t(c)], y - desplacament);
                EXPECT_EQ(valors[size_t(c)], esperat) << "row " << r << " column " << c << " offset " << desplacament;
            }
        }
}

TEST(Bicubic, LaFilaSencerFaElQueElNucli)
{
    std::vector<uint8_t> b(63);
    std::vector<int16_t> i(63);
    std::vector<uint16_t> u(63);
    std::vector<int32_t> l(63);
    for (size_t k = 0; k < 63; k++) {
        b[k] = uint8_t((k * 97) % 256);
        i[k] = int16_t(int(k * 7919 % 65536) - 32768);
        u[k] = uint16_t(k * 7919 % 65536);
        l[k] = int32_t(uint32_t(k) * 2654435761u);
    }
    for (FUNCIO_REMOSTREIG f : {InterpolaBicubicByte, InterpolaBicubicByteB}) {
        ComparaFilaAmbNucli<uint8_t>(f, b, nullptr);
        ComparaFilaAmbNucli<uint8_t>(f, b, &b[10]);
    }
    for (FUNCIO_REMOSTREIG f : {InterpolaBicubicInteger, InterpolaBicubicIntegerB}) ComparaFilaAmbNucli<int16_t>(f, i, nullptr);
    for (FUNCIO_REMOSTREIG f : {InterpolaBicubicUInteger, InterpolaBicubicUIntegerB}) ComparaFilaAmbNucli<uint16_t>(f, u, nullptr);
    for (FUNCIO_REMOSTREIG f : {InterpolaBicubicLong, InterpolaBicubicLongB}) ComparaFilaAmbNucli<int32_t>(f, l, nullptr);
    // Other kernels take no shortcut.
    MALLA_RASTER m = Malla(b, 9, 7);
    FilaBicubicaRemostreig fila;
    EXPECT_FALSE(fila.Prepara(InterpolaBilinealByte, &m, 4));
    EXPECT_FALSE(fila.Prepara(InterpolaBicubicReal, &m, 4));
}

TEST(Bicubic, CelesRealsIDoubles)
{
    // Overshoot beyond 5.3e37: set A gives the single-precision limit widened, set B the overshoot.
    const std::vector<float> a = Files4<float>(0, 3e38f, 3e38f, 3e38f);
    EXPECT_EQ(A(InterpolaBicubicReal, Malla(a, 4, 4), 2, 2), 5.300000002951899e37);
    EXPECT_NEAR(A(InterpolaBicubicRealB, Malla(a, 4, 4), 2, 2), 1.0625 * (double)3e38f, 1e25);
    // Below -2.9e301 a double result reads as no value.
    const std::vector<double> d = Files4<double>(0, -2.8e301, -2.8e301, -2.8e301);
    EXPECT_EQ(A(InterpolaBicubicDouble, Malla(d, 4, 4), 2, 2), kNoData);
    // A NODATA cell at the centre of the point becomes the mean of the valid ones (as a float for real cells).
    const float ndf = -1;
    std::vector<float> r2(16, 1.0f);
    r2[10] = -1;
    r2[0] = 2.0f;
    EXPECT_EQ(A(InterpolaBicubicReal, Malla(r2, 4, 4, &ndf), 2.5, 2.5), (double)(float)(16.0 / 15.0));
    std::vector<double> d2(16, 1.0);
    d2[10] = -1;
    d2[0] = 2.0;
    const double ndd = -1;
    EXPECT_EQ(A(InterpolaBicubicDouble, Malla(d2, 4, 4, &ndd), 2.5, 2.5), 16.0 / 15.0);
    // A NaN cell is a cell without value, replaced by the mean also without the flag.
    d2[10] = kNaN;
    EXPECT_EQ(A(InterpolaBicubicDouble, Malla(d2, 4, 4), 2.5, 2.5), 16.0 / 15.0);

    // 0.0 against NODATA -0.0: equal under both rules.
    const float menys_zero = -0.0f;
    const std::vector<float> z(16, 0.0f);
    EXPECT_EQ(A(InterpolaBicubicReal, Malla(z, 4, 4, &menys_zero), 2, 2), kNoData);
    EXPECT_EQ(A(InterpolaBicubicRealB, Malla(z, 4, 4, &menys_zero), 2, 2), kNoData);
    // NODATA 1.0 and the float nearest 1.000001: equal for set A, different for set B.
    std::vector<float> u(16, 1.000001f);
    const float u1 = 1.0f;
    EXPECT_EQ(A(InterpolaBicubicReal, Malla(u, 4, 4, &u1), 2, 2), kNoData);
    EXPECT_EQ(A(InterpolaBicubicRealB, Malla(u, 4, 4, &u1), 2, 2), (double)1.000001f);
    // One unit in the last place above NODATA 1.0 on a double grid: equal.
    std::vector<double> v(16, std::nextafter(1.0, 2.0));
    const double v1 = 1.0;
    EXPECT_EQ(A(InterpolaBicubicDouble, Malla(v, 4, 4, &v1), 2, 2), kNoData);
    // Near the border with NODATA NaN and a nearest cell of +infinity: the float rule tells them apart, the
    // double rule does not.
    std::vector<float> w(16, 3.0f);
    w[0] = std::numeric_limits<float>::infinity();
    const float fnan = std::nanf("");
    EXPECT_EQ(A(InterpolaBicubicReal, Malla(w, 4, 4, &fnan), 0.5, 0.5), kInf);
    std::vector<double> wd(16, 3.0);
    wd[0] = kInf;
    EXPECT_EQ(A(InterpolaBicubicDouble, Malla(wd, 4, 4, &kNaN), 0.5, 0.5), kNoData);
    EXPECT_EQ(A(InterpolaBicubicRealB, Malla(w, 4, 4, &fnan), 0.5, 0.5), kInf);
}

TEST(Bicubic, InfinitsDespresDelPasDeNoData)
{
    // An infinity under a weight of 0 stays out of the sum: the centre of a finite cell reads that cell.
    std::vector<double> d(16, 2.0);
    d[0] = kInf;
    EXPECT_EQ(A(InterpolaBicubicDouble, Malla(d, 4, 4), 2.5, 2.5), 2);
    // An infinity under a weight: the limits of the kernel (2.9e301 for doubles, 5.3e37 for real set A, none
    // for real set B); opposite infinities leave no number and give no value.
    d[5] = kInf;
    EXPECT_EQ(A(InterpolaBicubicDouble, Malla(d, 4, 4), 2.2, 2.2), 2.9e301);
    std::vector<float> f(16, 2.0f);
    f[5] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(A(InterpolaBicubicReal, Malla(f, 4, 4), 2.2, 2.2), 5.300000002951899e37);
    EXPECT_EQ(A(InterpolaBicubicRealB, Malla(f, 4, 4), 2.2, 2.2), kInf);
    f[6] = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(A(InterpolaBicubicReal, Malla(f, 4, 4), 2.2, 2.2), kNoData);
    EXPECT_EQ(A(InterpolaBicubicRealB, Malla(f, 4, 4), 2.2, 2.2), kNoData);
    d[6] = -kInf;
    EXPECT_EQ(A(InterpolaBicubicDouble, Malla(d, 4, 4), 2.2, 2.2), kNoData);
}

TEST(ConverteixDoubleATipusRaster, GuardaElValorEnElTipus)
{
    unsigned char b[8] = {};
    EXPECT_EQ(ConverteixDoubleATipusRaster(2, b, -3.7), 0);
    int16_t i;
    memcpy(&i, b, 2);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(ConverteixDoubleATipusRaster(4, b, 1.5), 0);
    float f;
    memcpy(&f, b, 4);
    EXPECT_EQ(f, 1.5f);
    memset(b, 0x77, sizeof b);
    EXPECT_EQ(ConverteixDoubleATipusRaster(0, b, 1), 1);
    EXPECT_EQ(b[0], 0x77) << "nothing is stored for the bit type";
}

class Remostreig : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("remostreig");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Escriu(const std::string &nom, const void *dades, size_t mida)
    {
        tvtest::WriteFile(dir + "/" + nom, std::string((const char *)dades, mida));
        return dir + "/" + nom;
    }
    std::string dir;
};

TEST_F(Remostreig, CarregaRasterAMemoriaFinestraITot)
{
    const uint16_t cel[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // 4 columns, 3 rows
    const std::string nom = Escriu("a.img", cel, sizeof cel);
    FILE *f = fopen(nom.c_str(), "rb");
    ASSERT_TRUE(f);
    uint16_t *w = (uint16_t *)CarregaRasterAMemoria(3, 4, 8, 5, 2, f, 1, 2, 1, 2);
    ASSERT_TRUE(w);
    EXPECT_EQ(std::vector<uint16_t>(w, w + 4), (std::vector<uint16_t>{6, 7, 10, 11}));
    free(w);
    uint16_t *t = (uint16_t *)CarregaRasterAMemoria(3, 4, 8, 5, 2, f, -1, 2, 1, 2);
    ASSERT_TRUE(t);
    EXPECT_EQ(std::vector<uint16_t>(t, t + 12), std::vector<uint16_t>(cel, cel + 12));
    free(t);
    fclose(f);

    // Bit rows: a window keeps the rows asked for, whole (two bytes per row of 12 columns).
    const uint8_t bits[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    const std::string nb = Escriu("bits.img", bits, 6);
    FILE *fb = fopen(nb.c_str(), "rb");
    ASSERT_TRUE(fb);
    uint8_t *wb = (uint8_t *)CarregaRasterAMemoria(3, 12, 2, 0, 0, fb, 1, 2, 0, 11);
    ASSERT_TRUE(wb);
    EXPECT_EQ(std::vector<uint8_t>(wb, wb + 4), (std::vector<uint8_t>{3, 4, 5, 6}));
    free(wb);
    fclose(fb);
}

TEST_F(Remostreig, MateixaMallaIVeiProperDonaLaFont)
{
    const int16_t cel[12] = {1, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -9};
    const std::string font = Escriu("f.img", cel, sizeof cel), sortida = dir + "/s.img";
    uint8_t te_nd = 0;
    double nd = 0;
    ASSERT_EQ(RemostrejaRaster(font.c_str(), 0, 40, 0, 30, 10, 10, 4, 3, 8, 2, 2, 1, -9, sortida.c_str(), 0, 40, 0, 30,
                               10, 10, 4, 3, 8, 2, &te_nd, &nd, nullptr, 1, 75, 0, 2),
              0);
    // The NODATA cell of the source gets the target's NODATA, chosen for the integer type.
    EXPECT_EQ(te_nd, 1);
    EXPECT_EQ(nd, -32768);
    std::string s = tvtest::ReadFile(sortida);
    ASSERT_EQ(s.size(), sizeof cel);
    int16_t out[12];
    memcpy(out, s.data(), sizeof out);
    for (int k = 0; k < 11; k++) EXPECT_EQ(out[k], cel[k]) << k;
    EXPECT_EQ(out[11], -32768);
}

TEST_F(Remostreig, LesFilesFontEsLlegeixenUnCopIEnUnaBanda)
{
    // 7 columns by 200 rows of bytes resampled to 3 x 150 bicubically: every source row is read once, and
    // only five rows of source values are held at any time.
    std::vector<uint8_t> cel(7 * 200);
    for (size_t k = 0; k < cel.size(); k++) cel[k] = (uint8_t)(k * 37 % 251);
    const std::string font = Escriu("b.img", cel.data(), cel.size()), sortida = dir + "/b_s.img";
    for (int32_t metode : {0, 1, 2, -1}) {
        uint8_t te_nd = 0;
        double nd = 0;
        ASSERT_EQ(RemostrejaRaster(font.c_str(), 0, 7, 0, 200, 1, 1, 7, 200, 7, 1, 1, 0, 0, sortida.c_str(), 0, 7, 0,
                                   200, 7.0 / 3, 200.0 / 150, 3, 150, 3, 1, &te_nd, &nd, nullptr, 1, 75, metode, 2),
                  0);
        US_FONT_REMOSTREIG us;
        DonaUsFontRemostreig(&us);
        EXPECT_LE(us.files_llegides, 200u) << metode;
        EXPECT_GE(us.files_llegides, 195u) << metode;
        EXPECT_EQ(us.bytes_maxims, 5u * 7) << metode;
        EXPECT_EQ(tvtest::ReadFile(sortida).size(), 450u);
    }
}

// An output that names the source, as written or through a link, is refused before anything is opened:
// the source stays whole.
TEST_F(Remostreig, UnaSortidaQueEsLaFontEsRebutja)
{
    const int16_t cel[12] = {1, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -9};
    const std::string font = Escriu("f.img", cel, sizeof cel);
    const std::string bytes((const char *)cel, sizeof cel);
    std::vector<std::string> sortides = {font, dir + "/./f.img"};
#ifndef _WIN32
    fs::create_symlink(font, dir + "/enllac.img");
    sortides.push_back(dir + "/enllac.img");
#endif
    for (const std::string &sortida : sortides) {
        SCOPED_TRACE(sortida);
        tvtest::ResetUser();
        uint8_t te_nd = 0;
        double nd = 0;
        EXPECT_EQ(RemostrejaRaster(font.c_str(), 0, 40, 0, 30, 10, 10, 4, 3, 8, 2, 2, 1, -9, sortida.c_str(), 0, 40, 0,
                                   30, 10, 10, 4, 3, 8, 2, &te_nd, &nd, nullptr, 1, 75, 0, 2),
                  1);
        EXPECT_NE(imgtest::Caixa().find("are the same file"), std::string::npos) << imgtest::Caixa();
        EXPECT_EQ(tvtest::ReadFile(font), bytes);
    }
}

// A resampling that fails on its source (rows cut short, a picture that is no picture) leaves the output
// that was there whole, and nothing beside it.
TEST_F(Remostreig, UnaFontMalmesaDeixaLaSortidaAnterior)
{
    const int16_t cel[12] = {1, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -9};
    struct Cas {
        const char *font, *sortida;
        std::string bytes;
    } casos[] = {
        {"curt.img", "curt_s.img", std::string((const char *)cel, 10)},
        {"fals.jpg", "fals_s.jpg", "not a JPEG picture at all"},
        {"fals.gif", "fals_s.gif", "GIF89a\x04"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.font);
        tvtest::ResetUser();
        const std::string font = Escriu(c.font, c.bytes.data(), c.bytes.size());
        const std::string sortida = Escriu(c.sortida, "old output", 10);
        uint8_t te_nd = 0;
        double nd = 0;
        EXPECT_EQ(RemostrejaRaster(font.c_str(), 0, 40, 0, 30, 10, 10, 4, 3, 8, 2, 2, 1, -9, sortida.c_str(), 0, 40, 0,
                                   30, 10, 10, 4, 3, 8, 2, &te_nd, &nd, nullptr, 1, 75, 0, 2),
                  1);
        EXPECT_EQ(tvtest::ReadFile(sortida), "old output");
        size_t n = 0;
        for (auto &e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(c.sortida, 0) == 0) n++;
        EXPECT_EQ(n, 1u);
    }
}

TEST_F(Remostreig, UnRasterDeBitsEsRebutja)
{
    const uint8_t cel[2] = {0xF0, 0x0F};
    const std::string font = Escriu("bits.img", cel, 2), sortida = dir + "/bits_s.img";
    uint8_t te_nd = 0;
    double nd = 0;
    EXPECT_EQ(RemostrejaRaster(font.c_str(), 0, 8, 0, 2, 1, 1, 8, 2, 1, 0, 0, 0, 0, sortida.c_str(), 0, 8, 0, 2, 1, 1,
                               8, 2, 1, 1, &te_nd, &nd, nullptr, 1, 75, 0, 2),
              1);
    EXPECT_EQ(imgtest::Caixa(), "Unknown compression method.");
}

TEST_F(Remostreig, ForaDeLaFontAmbUnaTransformacioIdentitat)
{
    // An empty chain copies points: the target reaches 2 cells past the source on the right, which are fill.
    const uint8_t cel[6] = {1, 2, 3, 4, 5, 6}; // 3 x 2
    const std::string font = Escriu("i.img", cel, 6), sortida = dir + "/i_s.img";
    TRANSFORMACIO_COORD t = {};
    for (uint32_t pas : {0u, 1u, 2u, 4u}) {
        uint8_t te_nd = 0;
        double nd = 0;
        ASSERT_EQ(RemostrejaRaster(font.c_str(), 0, 3, 0, 2, 1, 1, 3, 2, 3, 1, 1, 0, 0, sortida.c_str(), 1, 6, 0, 2, 1,
                                   1, 5, 2, 5, 1, &te_nd, &nd, &t, pas, 75, 0, 2),
                  0);
        EXPECT_EQ(te_nd, 1);
        EXPECT_EQ(nd, 255);
        EXPECT_EQ(tvtest::ReadFile(sortida), imgtest::Bytes({2, 3, 255, 255, 255, 5, 6, 255, 255, 255})) << pas;
    }
}

TEST_F(Remostreig, DesDeDocumentacioEscriuElNoDataTriat)
{
    // A 4 x 2 byte source with NODATA 7 ("7" in its record) onto a 2 x 1 target over the same extent.
    const uint8_t cel[8] = {1, 2, 3, 4, 5, 6, 8, 7};
    const std::string font = Escriu("d.img", cel, 8), sortida = dir + "/d_s.img";
    DOC_RASTER f = {}, d = {};
    for (DOC_RASTER *r : {&f, &d}) {
        r->MinX = 0;
        r->MaxX = 4;
        r->MinY = 0;
        r->MaxY = 2;
        r->CodiTipus = 1;
        r->BytesValor = 1;
    }
    f.columnes = f.BytesFila = 4;
    f.files = 2;
    f.AmpladaCella = 1;
    f.IndicadorNumeric = 1;
    strcpy(f.ValorIndicador, "7");
    d.columnes = d.BytesFila = 2;
    d.files = 1;
    d.AmpladaCella = 2;
    // The target cell centres fall on source cells (1, 1) and (3, 1): 6 and NODATA.
    ASSERT_EQ(RemostrejaRasterDesDeDoc(font.c_str(), &f, sortida.c_str(), &d, 0, 2), 0);
    EXPECT_EQ(tvtest::ReadFile(sortida), imgtest::Bytes({6, 255}));
    EXPECT_EQ(d.IndicadorNumeric, 1);
    EXPECT_STREQ(d.ValorIndicador, "255");
}

TEST_F(Remostreig, DesDeMetadadesEscriuElNoDataTriatALaBanda)
{
    // Band 1 of a two-band layer: a 4 x 2 source over (0..4, 0..2) onto band 0 of a 2 x 1 target over the same
    // extent. The target cell centres fall on source cells (1, 1) and (3, 1): 6 and the source's NODATA, which
    // becomes the NODATA chosen for the target's type (the defaults of the row values: 255, -32768, -5.3e37).
    struct Cas {
        int8_t tipus;
        std::vector<double> cel;
        double nodata;
        std::vector<double> esperat;
        double nodata_desti;
    } casos[] = {
        {1, {1, 2, 3, 4, 5, 6, 8, 7}, 7, {6, 255}, 255},
        {2, {1, 2, 3, 4, 5, 6, 8, -9}, -9, {6, -32768}, -32768},
        {4, {1.5, 2, 3, 4, 5, 6.25, 8, -1}, -1, {6.25, -5.300000002951899e+37}, -5.300000002951899e+37}, // the float 0xFE1F7DB7
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(int(c.tipus));
        const std::string font = dir + "/m.img", sortida = dir + "/m_s.img";
        FILE *f = fopen(font.c_str(), "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(EscriuFilaIMGDesDeDouble(f, c.cel.data(), 0, 8, c.tipus, 0), 0);
        fclose(f);
        METADADES_CAPA *mf = CreaMetadadesRaster(2, nullptr, "m", 2, tvtest::W(font).c_str(), 4, 2, 1, c.tipus, nullptr);
        METADADES_CAPA *md = CreaMetadadesRaster(2, nullptr, "m", 1, tvtest::W(sortida).c_str(), 2, 1, 1, c.tipus, nullptr);
        ASSERT_TRUE(mf && md);
        DESCRIPCIO_BANDA &bf = static_cast<BD_GENERICA *>(mf->taula.descriptor)->banda[1];
        bf.HiHaNoData = 1;
        bf.NoData = c.nodata;
        DESCRIPCIO_BANDA &bd = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
        bd.AmpladaCella = bd.AlcadaCella = 2;
        bd.DescEspacial.env = {0, 4, 0, 2};
        EXPECT_EQ(RemostrejaRasterDesDeMetadades(tvtest::W(font).c_str(), mf, 1, tvtest::W(sortida).c_str(), md, 0, 0, 2),
                  0)
            << imgtest::Caixa();
        FILE *s = fopen(sortida.c_str(), "rb");
        ASSERT_TRUE(s);
        double fila[2] = {};
        EXPECT_EQ(LlegeixFilaIMGADouble(0, s, nullptr, fila, 2, c.tipus, bd.BytesPerFila), 0);
        fclose(s);
        EXPECT_EQ(std::vector<double>(fila, fila + 2), c.esperat);
        EXPECT_EQ(bd.HiHaNoData, 1);
        EXPECT_EQ(bd.NoData, c.nodata_desti);
        // A band the layer does not have.
        tvtest::ResetUser();
        EXPECT_EQ(RemostrejaRasterDesDeMetadades(tvtest::W(font).c_str(), mf, 2, tvtest::W(sortida).c_str(), md, 0, 0, 2),
                  1);
        EXPECT_FALSE(imgtest::Caixa().empty());
        AlliberaMetadades(mf);
        AlliberaMetadades(md);
    }
}

} // namespace
} // namespace remostreig_prova
