/*
 * Pins down the edges of the tolerant comparisons, the minimum and maximum functions and the tests
 * for infinity, NaN and sign. PassosULP steps through neighbouring values with std::nextafter,
 * which gives the last-place tests a reference independent of the code they check. Two result
 * conventions meet here: the functions named Iguals return true for equal, while the Difereixen
 * ones return 0 for equal and 1 for different.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "general/numeric.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Moves x by k representable values away from zero, in the precision of F: float arguments take
// float steps. Zero would step to the negative side, since x > 0 is false for it.
template <class F> F PassosULP(F x, int k)
{
    for (int i = 0; i < k; i++) x = std::nextafter(x, x > 0 ? F(INFINITY) : F(-INFINITY));
    return x;
}

} // namespace

TEST(Numeric, TolerantEquality)
{
    // The double tolerance is relative, 25 x 2^-52 or about 5.6e-15, so 4e-15 above 1.0 is equal
    // and 6e-15 is not. The float one is 25 x 2^-23, about 3e-6: 100.0002 is off by 2e-6 of its
    // size and passes, 100.0004 by 4e-6 and fails.
    struct Cas {
        double a, b;
        bool iguals, iguals_float;
    } casos[] = {
        {1.0, 1.0 + 4e-15, true, true},
        {1.0, 1.0 + 6e-15, false, true},
        {0.0, 1e-300, false, false}, // no absolute threshold: only zero equals zero
        {0.0, -0.0, true, true},
        {100.0, 100.0002, false, true},
        {100.0, 100.0004, false, false},
        {-5.0, 5.0, false, false},
        {kNaN, kNaN, false, false},
        {1e300, 1e300 * (1 + 1e-15), true, true},
        // An infinity is no neighbour of every finite number.
        {INFINITY, INFINITY, true, true},
        {INFINITY, 1.0, false, false},
        {-INFINITY, 1e308, false, false},
        {INFINITY, -INFINITY, false, false},
    };
    for (const Cas &c : casos) {
        EXPECT_EQ(DoublesIguals(c.a, c.b), c.iguals) << c.a << " " << c.b;
        // Swapping the arguments must not change the answer, whichever of the two the tolerance is
        // scaled by.
        EXPECT_EQ(DoublesIguals(c.b, c.a), c.iguals);
        EXPECT_EQ(DoublesIgualsTolFloat(c.a, c.b), c.iguals_float) << c.a << " " << c.b;
        EXPECT_EQ(DifereixenDoublesSimple(c.a, c.b), c.iguals ? 0 : 1);
        EXPECT_EQ(DifereixenDoublesTolFloatSimple(c.a, c.b), c.iguals_float ? 0 : 1);
    }
    // The tolerance at 1.0 is 25 x 2^-52: 25 units of the last place, not 26.
    EXPECT_TRUE(DoublesIguals(1.0, PassosULP(1.0, 25)));
    EXPECT_FALSE(DoublesIguals(1.0, PassosULP(1.0, 26)));
    EXPECT_TRUE(DoublesIgualsTolFloat(1.0, 1.0 + 25 * 0x1p-23));
    EXPECT_FALSE(DoublesIgualsTolFloat(1.0, 1.0 + 26 * 0x1p-23));
}

TEST(Numeric, NonFiniteValuesFirst)
{
    const double M = FLT_MAX;
    // Unlike DoublesIguals, these three treat two NaNs as the same value. The last column also
    // singles out FLT_MAX: M and M * (1 - 1e-9) are well within float tolerance, yet they count as
    // different, while 3.0 and 3.0 * (1 + 1e-7) do not.
    struct Cas {
        double a, b;
        int doubles, tol_float, rang_float;
    } casos[] = {
        {kInf, kInf, 0, 0, 0},
        {kInf, 5.0, 1, 1, 1},
        {-kInf, kInf, 1, 1, 1},
        {kNaN, kNaN, 0, 0, 0},
        {kNaN, 5.0, 1, 1, 1},
        {kNaN, kInf, 1, 1, 1},
        {-M, -M, 0, 0, 0},
        {M, 1.0, 1, 1, 1},
        {M, M * (1 - 1e-9), 1, 0, 1},
        {3.0, 3.0 * (1 + 1e-7), 1, 0, 0},
    };
    for (const Cas &c : casos) {
        EXPECT_EQ(DifereixenDoubles(c.a, c.b), c.doubles) << c.a << " " << c.b;
        EXPECT_EQ(DifereixenDoublesTolFloat(c.a, c.b), c.tol_float) << c.a << " " << c.b;
        EXPECT_EQ(DifereixenDoublesRangFloat(c.a, c.b), c.rang_float) << c.a << " " << c.b;
    }
}

TEST(Numeric, UnitsOfTheLastPlaceAgainstNextafter)
{
    EXPECT_EQ(DifereixenFloatsAprox(1e-6f, -2e-6f), 0); // both near zero
    EXPECT_EQ(DifereixenFloatsAprox(1e-6f, 1e-3f), 1);
    EXPECT_EQ(DifereixenFloatsAprox(1.0f, -1.0f), 1);
    EXPECT_EQ(DifereixenFloatsAprox(1.0f, PassosULP(1.0f, 25)), 0);
    EXPECT_EQ(DifereixenFloatsAprox(1.0f, PassosULP(1.0f, 26)), 1);
    // Two tiny values of opposite sign are equal here, although many representable numbers lie
    // between them: near zero an absolute threshold decides.
    EXPECT_EQ(DifereixenDoublesAprox(4e-15, -5e-15), 0);
    EXPECT_EQ(DifereixenDoublesAprox(kInf, kInf), 0);
    EXPECT_EQ(DifereixenDoublesAprox(kInf, -kInf), 1);
    EXPECT_EQ(DifereixenDoublesAprox(kNaN, 1.0), 1);
    // Random values stepped k places with nextafter: equal exactly when k <= n.
    std::mt19937 rng(17);
    // The exponent is drawn between -30 and 30, so the values cover some sixty powers of ten in
    // both signs. The fixed seed repeats the same sequence on each run.
    std::uniform_real_distribution<double> magnitude(-30, 30);
    for (int i = 0; i < 2000; i++) {
        double x = std::pow(10.0, magnitude(rng)) * (rng() % 2 ? 1 : -1);
        int n = int(rng() % 40), k = int(rng() % 60);
        // Values near zero are skipped because the threshold passed as the last argument could
        // call them equal whatever k is.
        if (std::fabs(x) > 1e-9) {
            EXPECT_EQ(DifereixenDoublesULP(x, PassosULP(x, k), n, DBL_EPSILON), k > n ? 1 : 0) << x;
        }
        float f = float(x);
        if (std::fabs(f) > 1e-4f && std::isfinite(f)) {
            EXPECT_EQ(DifereixenFloatsULP(f, PassosULP(f, k), n, FLT_EPSILON), k > n ? 1 : 0) << f;
        }
    }
}

TEST(Numeric, MinimumAndMaximumReturnTheSecondOnATie)
{
    EXPECT_EQ(MinimInt(3, 3), 3);
    // Read as a signed int, 4294967295 would be -1 and lose to 1, so this row shows that the order
    // is unsigned.
    EXPECT_EQ(MaximUnsigned(4294967295u, 1u), 4294967295u);
    EXPECT_EQ(MaximInt(-1, 1), 1);
    EXPECT_EQ(MinimInt(-1, 1), -1);
    // +0 and -0 tie: the second argument comes back, with its sign.
    EXPECT_TRUE(std::signbit(MinimDouble(0.0, -0.0)));
    // EXPECT_EQ could not tell the two zeros apart, since -0.0 == 0.0; only the sign bit shows
    // which argument came back.
    EXPECT_FALSE(std::signbit(MaximDouble(-0.0, 0.0)));
    EXPECT_TRUE(std::signbit(MaximFloat(0.0f, -0.0f)));
    EXPECT_EQ(MinimByte(200, 7), 7);
    EXPECT_EQ(MaximByte(200, 7), 200);
    EXPECT_EQ(MinimShort(-5, 4), -5);
    EXPECT_EQ(MaximShort(-5, 4), 4);
    EXPECT_EQ(MinimUShort(65535, 2), 2);
    EXPECT_EQ(MaximUShort(65535, 2), 65535);
    EXPECT_EQ(MinimUnsigned(4294967295u, 1u), 1u);
    EXPECT_EQ(MinimInt64(INT64_MIN, 0), INT64_MIN);
    EXPECT_EQ(MaximInt64(INT64_MIN, 0), 0);
    EXPECT_EQ(MinimUInt64(UINT64_MAX, 0), 0u);
    EXPECT_EQ(MaximUInt64(UINT64_MAX, 0), UINT64_MAX);
    EXPECT_EQ(MinimFloat(1.5f, -2.5f), -2.5f);
    // Both pointers belong to one array because the language defines the order of pointers only
    // within the same object.
    int a[2];
    EXPECT_EQ(MaximPunter(&a[0], &a[1]), &a[1]);
}

TEST(Numeric, Classification)
{
    const float fInf = std::numeric_limits<float>::infinity(), fNaN = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(EsInfinit(kInf), 1);
    EXPECT_EQ(EsInfinit(-kInf), 1);
    EXPECT_EQ(EsInfinit(kNaN), 0);
    EXPECT_EQ(EsInfinit(DBL_MAX), 0);
    EXPECT_EQ(EsNaN(kNaN), 1);
    EXPECT_EQ(EsNaN(-kNaN), 1);
    EXPECT_EQ(EsNaN(kInf), 0);
    EXPECT_EQ(EsInfinitFloat(-fInf), 1);
    EXPECT_EQ(EsInfinitFloat(FLT_MAX), 0);
    EXPECT_EQ(EsNaNFloat(fNaN), 1);
    EXPECT_EQ(EsNaNFloat(fInf), 0);
    // DBL_MIN / 2 is subnormal but finite. Converted to float it becomes zero, which is finite
    // too, so both loops share one list of answers.
    double values[] = {kInf, kNaN, 1.0, 0.0, DBL_MIN / 2};
    int not_finite[] = {1, 1, 0, 0, 0};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(NoEsFinit(&values[i]), not_finite[i]);
        float f = float(values[i]);
        EXPECT_EQ(NoEsFinitFloat(&f), not_finite[i]);
    }
    struct Cas {
        const char *text;
        // The whole text must be nan in any case: a trailing space or a missing letter refuses it,
        // and null gives 0.
        int nan;
    } casos[] = {{"NaN", 1}, {"nan", 1}, {"NAN", 1}, {"nan ", 0}, {"na", 0}, {"", 0}, {nullptr, 0}};
    for (const Cas &c : casos) EXPECT_EQ(EsTextNaN(c.text), c.nan);
    // The sign comes from comparing with zero, not from the sign bit, so both zeros give 0.
    EXPECT_EQ(SigneDouble(-0.0), 0);
    EXPECT_EQ(SigneDouble(0.0), 0);
    EXPECT_EQ(SigneDouble(-1e-300), -1);
    EXPECT_EQ(SigneDouble(-kInf), -1);
    EXPECT_EQ(SigneDouble(2.0), 1);
    EXPECT_EQ(SigneFloat(-0.0f), 0);
    EXPECT_EQ(SigneFloat(-1e-30f), -1);
    EXPECT_EQ(SigneFloat(3.0f), 1);
}
