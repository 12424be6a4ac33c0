// Extents snapped to whole cells and aligned to a reference grid; the value ranges of the data types:
// fitting, linear maps, NODATA values and the type chosen for a range.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "img_util.h"
#include "raster/LibImg.h"

namespace {

// Checks the numeric helpers that fit extents to cells and values to raster data types. Most tests
// run a table of cases through one function or a small family, with SCOPED_TRACE naming the
// failing row, and then try special inputs apart. Many helpers edit their arguments in place and
// return 0 or 1, so the cases check both the result and what was written. Data types are plain
// numeric codes, and code 8 serves in several tests as the unsupported one.
class AmbitRangsImg : public ::testing::Test {
protected:
    void SetUp() override { imgtest::Prepara(); }
};

// The float nearest to 5.3e37, widened to double. The plain double literal would be a slightly
// different number, and the tests compare with exact equality.
const double kReal = (double)5.3e37f;

TEST_F(AmbitRangsImg, OneAxisSnapsByMode)
{
    // Modes 1 and 3 widen 0.3..9.7 to 0..10, mode 2 shrinks it to 1..9, and mode 0 keeps the
    // minimum and moves the maximum to 0.3 + 10 cells = 10.3. The 2.0000001 row shows a tolerance:
    // mode 2 takes it as 2, not 3, which gives 9 - 2 = 7 cells.
    struct Cas {
        double min, max, cela;
        int mode;
        double emin, emax;
        int32_t n;
    } casos[] = {
        {0.3, 9.7, 1, 1, 0, 10, 10},          {0.3, 9.7, 1, 2, 1, 9, 8},  {0.3, 9.7, 1, 3, 0, 10, 10},
        {2.0000001, 9.5, 1, 2, 2, 9, 7},      {0.3, 9.7, 1, 0, 0.3, 10.3, 10},
        {-7.5, -2.25, 0.5, 3, -7.5, -2, 11},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::to_string(c.min) + " mode " + std::to_string(c.mode));
        double mn = c.min, mx = c.max;
        int32_t n = -1;
        ASSERT_EQ(AjustaAmbitXAMidaDeCela(&mn, &mx, c.cela, &n, c.mode), 0);
        EXPECT_DOUBLE_EQ(mn, c.emin);
        EXPECT_DOUBLE_EQ(mx, c.emax);
        EXPECT_EQ(n, c.n);
    }
    // The y axis is anchored at the top.
    double mn = 0.3, mx = 9.7;
    int32_t n = 0;
    ASSERT_EQ(AjustaAmbitYAMidaDeCela(&mn, &mx, 1, &n, 0), 0);
    // The minimum comes from 9.7 - 10, whose rounding error is too large for EXPECT_DOUBLE_EQ.
    EXPECT_NEAR(mn, -0.3, 1e-12);
    EXPECT_DOUBLE_EQ(mx, 9.7);
    EXPECT_EQ(n, 10);
}

TEST_F(AmbitRangsImg, ARefusedCellSizeChangesNothing)
{
    double a = 0.3, b = 9.7, c = 1.2, d = 5.5;
    int32_t cols = -1, files = -1;
    EXPECT_EQ(AjustaAmbitAMidaDeCela(&a, &b, &c, &d, 0, 1, &cols, &files, 1), 1);
    EXPECT_EQ(cols, -1);
    EXPECT_EQ(files, -1);
    EXPECT_EQ(a, 0.3);
    EXPECT_EQ(c, 1.2);
    // With a valid width and a zero height the call still returns 1 and leaves the y side alone,
    // but the column count is already 10. A return of 1 therefore does not mean that all outputs
    // are untouched.
    EXPECT_EQ(AjustaAmbitAMidaDeCela(&a, &b, &c, &d, 1, 0, &cols, &files, 1), 1);
    EXPECT_EQ(files, -1);
    EXPECT_EQ(c, 1.2);
    EXPECT_EQ(cols, 10);
}

TEST_F(AmbitRangsImg, AlignmentToAReferenceGrid)
{
    // Edges fall whole cells away from the reference's minimum, 0.5, not from its maximum, 100. So
    // 3.2..7.1 becomes 2.5..7.5, 5 cells; a multiple of 4 raises that to 8 cells, ending at 10.5.
    // With flags 1 there are 4 cells, ending at 6.5, short of the original 7.1.
    struct Cas {
        uint32_t flags;
        int32_t multiple;
        double emin, emax;
        int32_t n;
    } casos[] = {{0, 0, 2.5, 7.5, 5}, {0, 4, 2.5, 10.5, 8}, {1, 0, 2.5, 6.5, 4}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.multiple));
        ENVOLUPANT e{3.2, 7.1, 3.2, 7.1}, ref{0.5, 100, 0.5, 100};
        int32_t cols = 0, files = 0;
        AjustaAmbitAReixaReferencia(&cols, &files, &e, &ref, 1, 1, c.multiple, c.flags);
        EXPECT_DOUBLE_EQ(e.MinX, c.emin);
        EXPECT_DOUBLE_EQ(e.MaxX, c.emax);
        EXPECT_EQ(cols, c.n);
        EXPECT_DOUBLE_EQ(e.MinY, c.emin);
        EXPECT_DOUBLE_EQ(e.MaxY, c.emax);
        EXPECT_EQ(files, c.n);
    }
    // An extent of no size, with no reference grid, still gets one cell: 4..4 becomes 4..5.
    ENVOLUPANT e{4, 4, 4, 4};
    int32_t cols = 0, files = 0;
    AjustaAmbitAReixaReferencia(&cols, &files, &e, nullptr, 1, 1, 0, 1);
    EXPECT_EQ(cols, 1);
    EXPECT_EQ(e.MaxX, 5);
}

TEST_F(AmbitRangsImg, FittingValuesIntoTypes)
{
    // "fit" rounds and clamps, so 300 becomes 255 in type 1. "free" also keeps off the value at
    // the end reserved for NODATA, so 255 becomes 254. "round" does not clamp: 256 is refused with
    // 1 and stays 256. In type 0 a fraction such as 0.2 fits as 1, and in type 4 the tiny 1e-40
    // becomes 0.
    struct Cas {
        const char *regla;
        int8_t tipus;
        double valor, esperat;
        int resultat;
    } casos[] = {
        {"fit", 1, 254.5, 255, 0},          {"fit", 2, -3.5, -4, 0},          {"fit", 1, 300, 255, 0},
        {"fit", 4, 1e-40, 0, 0},            {"fit", 0, 0.2, 1, 0},            {"fit", -5, -4, 0, 0},
        {"fit", 8, 3.3, 3.3, 1},            {"free", 1, 255, 254, 0},         {"free", 2, -32768, -32767, 0},
        {"free", 4, -1e38, -kReal + 9.999999999999999e29, 0},
        {"round", 1, 256, 256, 1},          {"round", 2, 7.5, 8, 0},          {"round", 0, 0.5, 1, 0},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.regla) + " " + std::to_string(c.tipus) + " " + std::to_string(c.valor));
        double v = c.valor;
        std::string r(c.regla);
        int res = r == "fit" ? AjustaValorARangTipus(&v, c.tipus)
                  : r == "free" ? AjustaValorARangTipusSenseNoData(&v, c.tipus)
                                : ArrodoneixValorSiCapEnTipus(&v, c.tipus);
        EXPECT_EQ(res, c.resultat);
        EXPECT_EQ(v, c.esperat);
    }
    // The whole table leaves a single message, from the type 8 row; the refusal of 256 by "round"
    // is silent.
    EXPECT_EQ(imgtest::Caixes(), std::vector<std::string>{"Unsupported raster file type."});
}

TEST_F(AmbitRangsImg, LinearMapsOntoTypes)
{
    double f = 0, d = 0;
    EXPECT_EQ(CalculaTransformacioLinealATipus(&f, &d, 1, 10, 20), 0);
    // The factor is 255 / (20 - 10) = 25.5 and the offset -10 x 25.5 = -255, so 20 maps to 510 -
    // 255 = 255.
    EXPECT_DOUBLE_EQ(f, 25.5);
    EXPECT_DOUBLE_EQ(d, -255);
    double v = 20;
    TransformaLinealValor(&v, f, d);
    EXPECT_DOUBLE_EQ(v, 255);
    // An empty range keeps the identity, for the long type too (no division by zero).
    for (int8_t t : {1, 2, 5, 3, -3}) {
        SCOPED_TRACE((int)t);
        // Starting values other than 1 and 0 prove that the call writes the identity itself.
        f = 0, d = 7;
        EXPECT_EQ(CalculaTransformacioLinealATipus(&f, &d, t, 10, 10), 1);
        EXPECT_EQ(f, 1);
        EXPECT_EQ(d, 0);
    }
    // The range is as wide as the whole signed 32-bit range, so the factor is 1 and only the
    // offset shifts 0 to -2147483648.
    EXPECT_EQ(CalculaTransformacioLinealATipus(&f, &d, 3, 0, 4294967295.0), 0);
    EXPECT_DOUBLE_EQ(f, 1);
    EXPECT_DOUBLE_EQ(d, -2147483648.0);
    // Empty ranges return 1 without a message, while an unsupported type returns 1 with one. This
    // check must stay before the type 8 call.
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(CalculaTransformacioLinealATipus(&f, &d, 8, 0, 1), 1);
    EXPECT_EQ(imgtest::Caixa(), "Unsupported raster file type.");
}

TEST_F(AmbitRangsImg, RangesAndNoDataOfTypes)
{
    // With reserva 1, a wanted NODATA at an end of the range takes that end away: 0 in type 1
    // leaves 1..255. One inside, such as 77, leaves the range whole. A value the type cannot hold
    // is replaced, as 40000 by -32768 in type 2.
    struct Cas {
        int8_t tipus;
        int reserva;
        double volgut, lo, hi, nodata;
    } casos[] = {
        {1, 0, 77, 0, 255, 77},        {1, 1, 77, 0, 255, 77},         {1, 1, 0, 1, 255, 0},
        {1, 1, 255, 0, 254, 255},      {2, 1, 40000, -32767, 32767, -32768}, {0, 1, 0, 1, 1, 0},
        {0, 1, 0.5, 0, 1, 0.5},        {5, 1, -1, 0, 65534, 65535},
        {4, 1, 1e38, -kReal + 5 * std::ldexp(1.0, -23) * kReal, kReal, -kReal},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::to_string(c.tipus) + " " + std::to_string(c.volgut));
        double lo, hi, n;
        ASSERT_EQ(DonaRangINoDataTipus(c.tipus, c.reserva, c.volgut, &lo, &hi, &n), 0);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
        EXPECT_EQ(n, c.nodata);
    }
    EXPECT_EQ(ValorDinsRangTipus(-5, 2), 1);
    EXPECT_EQ(ValorDinsRangTipus(-5, 5), 0);
    EXPECT_EQ(ValorDinsRangTipus(1e300, 8), 1);
    EXPECT_EQ(ValorONoDataTipus(255, 1), 255);
    EXPECT_EQ(ValorONoDataTipus(254, -1), 254);
    EXPECT_EQ(ValorONoDataTipus(-32768, 2), -32768);
    EXPECT_EQ(ValorONoDataTipus(0, 0), 0);
    EXPECT_EQ(ValorONoDataTipus(1, 0), 1);
    // Type 8 is the one case here that does not give the value back: 7 becomes -2.9e301.
    EXPECT_EQ(ValorONoDataTipus(7, 8), -2.9e301);
}

TEST_F(AmbitRangsImg, AvoidingNoData)
{
    // The value is clamped first and then moved off NODATA: 70000 in type -5 becomes 65535, then
    // 65534. In type 1 an inner NODATA such as 77 is left as it is, but in types 2 and 3 a 0 equal
    // to NODATA goes to the low end plus one. An input of -2.9e301 turns into the NODATA given.
    struct Cas {
        int8_t tipus;
        double valor, nodata, esperat;
    } casos[] = {
        {1, 255, 255, 254},     {1, -1, 255, 0},        {1, 0, 0, 1},          {1, 0, 255, 0},
        {1, 77, 77, 77},        {1, 300, 77, 255},      {1, 300, 0, 255},      {-5, 70000, 65535, 65534},
        {2, 40000, 32767, 32766}, {2, -40000, -32768, -32767}, {2, 0, 0, -32767}, {3, 0, 0, -2147483647.0},
        {2, -2.9e301, 9, 9},    {4, -2.9e301, 9, 9},    {4, 1e38, 9, kReal},  {0, 1, 1, 0},
        {0, 0.5, 0, 0.5},       {0, 3, 0, 1},           {8, 5, 5, 5},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::to_string(c.tipus) + " " + std::to_string(c.valor) + " " + std::to_string(c.nodata));
        EXPECT_EQ(AjustaValorEvitantNoData(c.valor, c.tipus, c.nodata), c.esperat);
    }
}

TEST_F(AmbitRangsImg, NoDataAndTypesChosenForARange)
{
    // A free end of the type's range becomes NODATA: 0..254 gives 255, and 1..255 gives 0. When
    // 0..255 fills type 1, the type widens to 2 with 32767, and a negative code stays negative, as
    // -1 to -2. Types 8 and -8 stay as they are and give -2.9e301, even for a range that contains
    // it.
    struct Cas {
        int8_t tipus;
        double minim, maxim, nodata;
        int8_t nou;
    } casos[] = {
        {1, 0, 254, 255, 1},       {1, 1, 255, 0, 1},           {1, 0, 255, 32767, 2},
        {-1, 0, 255, 32767, -2},   {-3, -2147483648.0, 2147483647.0, kReal, -4},
        {0, 0, 1, 255, 1},         {-4, -kReal, kReal, -2.9e301, -8}, {8, -3e301, 3e301, -2.9e301, 8},
        {-8, -3e301, 3e301, -2.9e301, 8}, {-8, 0, 1, -2.9e301, -8},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::to_string(c.tipus) + " " + std::to_string(c.minim) + " " + std::to_string(c.maxim));
        double n = 0;
        int8_t t = 0;
        EXPECT_EQ(TriaValorNoData(c.minim, c.maxim, c.tipus, &n, &t), c.nodata);
        EXPECT_EQ(n, c.nodata);
        EXPECT_EQ(t, c.nou);
    }
    double n255 = 255, n0 = 0;
    // NODATA counts in the choice: 0..1 fits type 0, but a NODATA of 255 moves it to -1. A
    // negative minimum turns -5 into -3, and decimals ask for -4. The last two rows go to -8,
    // since 1e38 exceeds kReal and 3e9 exceeds 2147483647.
    struct Tipus {
        double minim, maxim;
        int decimals;
        const double *nodata;
        int8_t esperat;
    } tipus[] = {{0, 1, 0, nullptr, 0},  {0, 1, 0, &n255, -1}, {0, 1, 0, &n0, 0},     {0, 40000, 0, nullptr, -5},
                 {-1, 40000, 0, nullptr, -3}, {0, 1, 2, nullptr, -4}, {0, 1e38, 2, nullptr, -8}, {0, 3e9, 0, nullptr, -8}};
    for (const Tipus &c : tipus)
        EXPECT_EQ(TriaTipusDadaRLEPerRang(c.minim, c.maxim, c.decimals, c.nodata), c.esperat) << c.maxim;
}

} // namespace
