/*
 * Checks random draws and rounding helpers. The portable generators are compared draw by draw with
 * two reference generators built on the standard library's linear congruential engines, so a
 * change in seeding, shuffling or scaling shows up at the first differing value. A negative seed
 * restarts a portable generator, and the tests lean on this to replay a sequence. The rounding
 * helpers are checked first against a table of edge cases, then against the standard library on
 * random values, leaving out values so near a boundary that tolerance may change the answer.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "general/aleator.h"
#include "general/numeric.h"

namespace {

// The shuffled minimal standard generator written over the standard library's own Park-Miller engine
// (std::minstd_rand0: multiplier 16807, modulus 2^31 - 1), as the reference for the portable generator.
struct ReferenciaSimple {
    std::minstd_rand0 engine;
    uint32_t table[32];
    uint32_t shuffle;
    explicit ReferenciaSimple(uint32_t seed) : engine(seed)
    {
        // Forty draws warm the generator up: those for j = 39 to 32 are thrown away, and the other
        // 32 fill the table from slot 31 down to slot 0. The last draw therefore lands in table[0]
        // and becomes the first shuffle value.
        for (int j = 39; j >= 0; j--) {
            uint32_t v = uint32_t(engine());
            if (j < 32) table[j] = v;
        }
        shuffle = table[0];
    }
    float Next()
    {
        uint32_t v = uint32_t(engine());
        // The slot comes from the previous output, so it must be computed before shuffle is
        // replaced. 67108864 is 2^26, which maps outputs below 2^31 to slots 0 to 31; for instance
        // 2147483646 / 67108864 gives 31.
        int j = int(shuffle / 67108864u);
        shuffle = table[j];
        table[j] = v;
        float value = float((1.0 / 2147483647) * shuffle);
        // 2147483646 / 2147483647 rounds to 1.0 as a float. The cap keeps the result strictly
        // below 1.
        return value > 1.0 - 1.2e-7 ? float(1.0 - 1.2e-7) : value;
    }
};

// L'Ecuyer's combination over two standard linear congruential engines.
struct ReferenciaLEcuyer {
    std::linear_congruential_engine<uint64_t, 40014, 0, 2147483563> first;
    std::linear_congruential_engine<uint64_t, 40692, 0, 2147483399> second;
    int64_t table[32];
    int64_t shuffle;
    explicit ReferenciaLEcuyer(uint32_t seed) : first(seed), second(seed)
    {
        // The warm-up draws from the first engine alone; the second still stands at its seed when
        // Next is first called.
        for (int j = 39; j >= 0; j--) {
            int64_t v = int64_t(first());
            if (j < 32) table[j] = v;
        }
        shuffle = table[0];
    }
    int64_t Next()
    {
        int64_t s1 = int64_t(first());
        int64_t s2 = int64_t(second());
        // Outputs run from 1 to 2147483562, and 2147483562 / 67108862 gives 31, so the slot stays
        // inside the table.
        int j = int(shuffle / 67108862);
        shuffle = table[j] - s2;
        table[j] = s1;
        // The difference of the two streams can be zero or negative, hence the signed 64-bit type.
        // Adding 2147483562 brings it back to 1..2147483562, so a difference of 0 becomes
        // 2147483562 and the scaled value is never 0 or 1.
        if (shuffle < 1) shuffle += 2147483562;
        return shuffle;
    }
};

} // namespace

TEST(Aleator, RunTimeGenerator)
{
    EXPECT_EQ(Aleatori(0), 0);
    EXPECT_EQ(AleatoriEntre(2, 2), 2);
    char buffer[128];
    // Length 0 still writes the terminator, so the buffer needs room for one character more than
    // the length asked for.
    EXPECT_STREQ(TextAleatori(buffer, 0), "");
    TextAleatori(buffer, 100);
    EXPECT_EQ(strlen(buffer), 100u);
    // The cast matters because isdigit and isupper are undefined for negative char values.
    for (int i = 0; i < 100; i++) EXPECT_TRUE(isdigit((unsigned char)buffer[i]) || isupper((unsigned char)buffer[i]));
    for (int i = 0; i < 1000; i++) {
        int r = Aleatori(7);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 7);
        double d = AleatoriEntre(-1, 3);
        EXPECT_GE(d, -1);
        EXPECT_LE(d, 3);
    }
    int first = InicialitzaAleatori(0);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 2147483647);
    InicialitzaAleatoriRellotge();
}

TEST(Aleator, PortableGeneratorsMatchTheStandardEngines)
{
    // The negated start seeds the reference engines. 2147483646 is the largest state of the simple
    // engine, but it exceeds both moduli of the combined one, whose engines reduce it to 83 and
    // 247.
    for (int32_t start : {-1, -2, -12345, -2147483646}) {
        int32_t seed = start;
        ReferenciaSimple simple(uint32_t(-start));
        for (int i = 0; i < 1000; i++) ASSERT_EQ(AleatoriUniformeSimple(&seed), simple.Next()) << start << " " << i;

        seed = start;
        // The float and double forms run alternately, each with its own seed variable and its own
        // reference, so neither may disturb the sequence of the other.
        int32_t seed_double = start;
        ReferenciaLEcuyer a(uint32_t(-start)), b(uint32_t(-start));
        for (int i = 0; i < 1000; i++) {
            float expected = float((1.0 / 2147483563) * a.Next());
            ASSERT_EQ(AleatoriUniforme(&seed), expected > 1.0 - 1.2e-7 ? float(1.0 - 1.2e-7) : expected) << i;
            double d = AleatoriUniformeDoble(&seed_double);
            // Exact equality works because both sides multiply by the same rounded reciprocal.
            // Dividing by 2147483563 instead could differ in the last bit.
            ASSERT_EQ(d, (1.0 / 2147483563) * b.Next()) << i;
            ASSERT_GT(d, 0.0);
            ASSERT_LT(d, 1.0);
        }
    }
    // The same seed gives the same sequence on every run.
    int32_t s1 = -7, s2 = -7;
    std::vector<float> run1, run2;
    for (int i = 0; i < 50; i++) run1.push_back(AleatoriUniformeSimple(&s1));
    for (int i = 0; i < 50; i++) run2.push_back(AleatoriUniformeSimple(&s2));
    EXPECT_EQ(run1, run2);
}

TEST(Aleator, FirstCallWithAPositiveSeedActsAsSeedOne)
{
    // Needs the generator's state as at start: run in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program again for the child, so the generator has not
    // been called there before. The && operator evaluates left to right, so the first two draws
    // after seed -1 are compared with a and b in that order.
    EXPECT_EXIT(
        {
            int32_t positive = 5;
            float a = AleatoriUniformeSimple(&positive);
            float b = AleatoriUniformeSimple(&positive);
            int32_t one = -1;
            bool same = AleatoriUniformeSimple(&one) == a && AleatoriUniformeSimple(&one) == b;
            fprintf(stderr, same ? "same" : "different");
            exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "same");
}

TEST(Aleator, NormalValuesAndIntegers)
{
    int32_t seed = -3;
    double sum = 0, sum2 = 0;
    const int n = 40000;
    std::vector<float> first;
    for (int i = 0; i < n; i++) {
        float v = AleatoriNormal(&seed);
        if (i < 10) first.push_back(v);
        sum += v;
        sum2 += double(v) * v;
    }
    double mean = sum / n, variance = sum2 / n - mean * mean;
    // With 40000 draws the standard error of the mean is 1 / 200 = 0.005, so 0.03 allows six of
    // them. For the variance it is about 0.007, and 0.05 allows seven.
    EXPECT_NEAR(mean, 0.0, 0.03);
    EXPECT_NEAR(variance, 1.0, 0.05);
    // A negative seed restarts the sequence and forgets a kept value.
    seed = -3;
    for (int i = 0; i < 10; i++) EXPECT_EQ(AleatoriNormal(&seed), first[size_t(i)]);

    seed = -11;
    std::vector<int> seen(6);
    for (int i = 0; i < 3000; i++) {
        // The upper limit is included: 5 gives six possible values, 0 to 5.
        int r = AleatoriEnterFins(&seed, 5);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 5);
        seen[size_t(r)]++;
    }
    // An even spread gives 3000 / 6 = 500 hits per value, so 300 lies far below chance variation.
    for (int c : seen) EXPECT_GT(c, 300);
}

TEST(Aleator, RoundingCases)
{
    // All the rounding functions here share one signature, so a single table can drive them. The
    // same input may differ by tolerance: 2.9999999 rounds down to 3 with the float tolerance but
    // to 2 with the double one.
    struct Cas {
        double (*funcio)(double);
        double x, resultat;
    } casos[] = {
        {ArrodoneixMeitatsAvall, 2.5, 2},
        {ArrodoneixMeitatsAvall, -2.5, -3},
        {ArrodoneixMeitatsAvall, 2.6, 3},
        {ArrodoneixMeitatsAvall, -2.4, -2},
        {ArrodoneixReal, 2.4999999999999996, 3},
        {ArrodoneixReal, 2.4, 2},
        {ArrodoneixReal, -2.5, -3},
        {ArrodoneixAvallTolerant, 2.9999999999999996, 3},
        {ArrodoneixAvallTolerant, 2.999, 2},
        {ArrodoneixAvallTolerant, -1.0000000000000002, -1},
        {ArrodoneixAmuntTolerant, 3.0000000000000004, 3},
        {ArrodoneixAmuntTolerant, 3.001, 4},
        {ArrodoneixAvallTolerantFloat, 2.9999999, 3},
        {ArrodoneixAvallTolerant, 2.9999999, 2},
        {ArrodoneixAmuntTolerantFloat, 3.0000001, 3},
        {ArrodoneixAValorRodo, 0.0037, 0.0035},
        {ArrodoneixAValorRodo, 1234, 1250},
        {ArrodoneixAValorRodo, 95000, 100000},
        {ArrodoneixAValorRodo, 0, 0},
        {ArrodoneixAValorRodo, -5, -5},
        {ArrodoneixAValorRodo, 1000, 1000},
        {ArrodoneixAValorRodo, 0.7, 0.75},
    };
    for (const Cas &c : casos)
        EXPECT_TRUE(DoublesIguals(c.funcio(c.x), c.resultat)) << c.x << " -> " << c.funcio(c.x);
    EXPECT_EQ(ArrodoneixAEnter(2.5), 3);
    EXPECT_EQ(ArrodoneixAEnter(-2.5), -3);
    // Values outside the 32-bit range stick to its nearest end instead of wrapping.
    EXPECT_EQ(ArrodoneixAEnter(1e12), INT32_MAX);
    EXPECT_EQ(ArrodoneixAEnter(-1e12), INT32_MIN);
    // 0.125 is exact in binary, so this is a true tie, and it goes away from zero for both signs.
    EXPECT_DOUBLE_EQ(ArrodoneixADecimals(0.125, 2), 0.13);
    EXPECT_DOUBLE_EQ(ArrodoneixADecimals(-0.125, 2), -0.13);
    // Neither 0.3 nor 0.1 is exact in binary, and std::fmod would return nearly 0.1 here. The
    // tolerant form sees a whole multiple.
    EXPECT_EQ(ResidualTolerant(0.3, 0.1), 0);
    EXPECT_EQ(ResidualTolerant(1e-17, 1), 0);
    EXPECT_TRUE(DoublesIguals(ResidualTolerant(7.5, 2), 1.5));
    EXPECT_EQ(ResidualTolerantFloat(0.30000001, 0.1), 0);
}

TEST(Aleator, RoundingAgainstTheStandardLibrary)
{
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    for (int i = 0; i < 5000; i++) {
        double x = dist(rng);
        EXPECT_EQ(ArrodoneixAEnter(x), int32_t(std::lround(x))) << x;
        double fraction = x - std::floor(x);
        // Close to a whole number the tolerant functions may pick the neighbour that floor or ceil
        // would not, so those values are left out.
        if (fraction > 1e-6 && fraction < 1 - 1e-6) {
            EXPECT_EQ(ArrodoneixAvallTolerant(x), std::floor(x)) << x;
            EXPECT_EQ(ArrodoneixAmuntTolerant(x), std::ceil(x)) << x;
        }
        if (std::fabs(fraction - 0.5) > 1e-6) { EXPECT_EQ(ArrodoneixReal(x), std::round(x)) << x; }
        // Decimals: printf rounds the exact binary value; away from ties both agree.
        double scaled = x * 100;
        if (std::fabs(scaled - std::floor(scaled) - 0.5) > 1e-3) {
            char text[64];
            snprintf(text, sizeof text, "%.2f", x);
            EXPECT_TRUE(DoublesIguals(ArrodoneixADecimals(x, 2), strtod(text, nullptr))) << x;
        }
        // The divisor runs from 1.0 to 100.9 in steps of 0.1.
        double b = 1 + (rng() % 1000) / 10.0;
        double r = ResidualTolerant(x, b);
        double f = std::fmod(x, b);
        if (std::fabs(f) > 1e-9 && std::fabs(f - b) > 1e-9) { EXPECT_EQ(r, f) << x << " " << b; }
    }
}
