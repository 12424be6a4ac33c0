/*
 * Checks the conversion between decimal degrees and degrees, minutes and seconds, in both
 * directions and from typed text. The sign rule ties the parts together: a negative angle carries
 * its minus on the first part that is not zero, which is how the splitter writes it and what the
 * joiner demands. Random angles are split and joined again to show that the two agree. The text
 * reader is checked for its accepted forms, its flags and the message boxes it raises.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <random>

#include "general/angles.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

TEST(GrausMinutsSegonsAGrausDecimals, SignOnTheFirstPartNotZero)
{
    struct Cas {
        double d, m, s;
        int resultat;
        double esperat;
    };
    // Minus 36 seconds alone is -36 / 3600 = -0.01. A minus after a non-zero part, as in 10 and
    // -1, gives result 1 and no angle to compare.
    const Cas casos[] = {{-10, 30, 0, 0, -10.5}, {0, -30, 0, 0, -0.5},  {0, 0, -36, 0, -0.01},
                         {10, -1, 0, 1, 0},      {10, 1, -1, 1, 0},     {0, -30, -1, 1, 0},
                         {41, 23, 12.5, 0, 41.38680555555556}, {0, 30, 36, 0, 0.51}};
    for (const auto &c : casos) {
        double out = 0;
        EXPECT_EQ(GrausMinutsSegonsAGrausDecimals(&out, &c.d, &c.m, &c.s), c.resultat) << c.d << " " << c.m;
        if (c.resultat == 0) {
            EXPECT_NEAR(out, c.esperat, 1e-12) << c.d << " " << c.m << " " << c.s;
        }
    }
}

TEST(GrausDecimalsAGrausMinutsSegons, SplitsWithCarry)
{
    struct Cas {
        double v, d, m, s;
    };
    // 10.9999999999999 would split into 10, 59 and almost 60 seconds; the carry turns that into
    // 11, 0, 0. For -0.5 the degrees are 0, so the minutes take the sign.
    const Cas casos[] = {{-0.5, 0, -30, 0}, {10.9999999999999, 11, 0, 0}, {1e-17, 0, 0, 0},
                         {-10.5, -10, 30, 0}, {41.386805555555556, 41, 23, 12.5}, {-0.01, 0, 0, -36}};
    for (const auto &c : casos) {
        double d, m, s;
        ASSERT_EQ(GrausDecimalsAGrausMinutsSegons(c.v, &d, &m, &s), 0) << c.v;
        EXPECT_DOUBLE_EQ(d, c.d) << c.v;
        EXPECT_DOUBLE_EQ(m, c.m) << c.v;
        // Seconds are the angle times 3600, which magnifies its rounding error, so the tolerance
        // is wider.
        EXPECT_NEAR(s, c.s, 1e-6) << c.v;
    }
}

TEST(Angles, SplitAndJoinAgree)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> valor(-180.0, 180.0);
    for (int i = 0; i < 2000; i++) {
        double v = valor(rng), d, m, s, torna;
        ASSERT_EQ(GrausDecimalsAGrausMinutsSegons(v, &d, &m, &s), 0);
        EXPECT_LT(std::fabs(m), 60.0);
        EXPECT_LT(std::fabs(s), 60.0);
        // The join succeeds here only if the split left at most one minus, on the first non-zero
        // part.
        ASSERT_EQ(GrausMinutsSegonsAGrausDecimals(&torna, &d, &m, &s), 0) << v;
        EXPECT_NEAR(torna, v, 1e-9) << v;
    }
}

TEST(LlegeixGrausMinutsSegons, TypedForms)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    // The literal is broken after \xBA because a hex escape would swallow the digits that follow
    // it. Both \xBA and \xB0 are taken as the degree mark.
    EXPECT_NEAR(LlegeixGrausMinutsSegons("41\xBA" "23'12.5\"", GMS_ACCEPTA_GMS), 41.386805555555556, 1e-12);
    EXPECT_NEAR(LlegeixGrausMinutsSegons("41\xB0" "23'", GMS_ACCEPTA_GMS), 41.38333333333333, 1e-12);
    EXPECT_NEAR(LlegeixGrausMinutsSegons("-2\xBA" "30'", GMS_ACCEPTA_GMS), -2.5, 1e-12);
    EXPECT_NEAR(LlegeixGrausMinutsSegons("41\xBA", GMS_ACCEPTA_GMS), 41.0, 1e-12);
    EXPECT_EQ(LlegeixGrausMinutsSegons("41\xBA" "23'12.5\"", GMS_ACCEPTA_DECIMAL), GRAUS_NO_VALOR);
    EXPECT_NEAR(LlegeixGrausMinutsSegons("41.5", GMS_ACCEPTA_DECIMAL), 41.5, 1e-15);
    EXPECT_EQ(LlegeixGrausMinutsSegons("41.5", GMS_ACCEPTA_GMS), GRAUS_NO_VALOR);
    EXPECT_EQ(LlegeixGrausMinutsSegons("abc", GMS_ACCEPTA_DECIMAL), GRAUS_NO_VALOR);
    EXPECT_EQ(LlegeixGrausMinutsSegons("41\xBA" "23'12''", GMS_ACCEPTA_GMS), GRAUS_NO_VALOR);
    EXPECT_NEAR(LlegeixGrausMinutsSegons("41\xBA" "23'12''", GMS_ACCEPTA_GMS | GMS_ACCEPTA_DOBLE_APOSTROF),
                41.38666666666666, 1e-12);
    EXPECT_EQ(LlegeixGrausMinutsSegons("x\xBA" "23'", GMS_ACCEPTA_GMS), GRAUS_NO_VALOR);
    EXPECT_EQ(LlegeixGrausMinutsSegons("10\xBA-5'", GMS_ACCEPTA_GMS), GRAUS_NO_VALOR);
    // The refusals so far are silent; the decimal comma and the missing minutes below also show a
    // box.
    EXPECT_TRUE(tvtest::User().boxes.empty());

    EXPECT_EQ(LlegeixGrausMinutsSegons("41\xBA" "23,5'", GMS_ACCEPTA_GMS), GRAUS_NO_VALOR);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Decimal separator must be a point '.'");
    EXPECT_EQ(LlegeixGrausMinutsSegons("41\xBA" "12\"", GMS_ACCEPTA_GMS), GRAUS_NO_VALOR);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Coordinate format error. Correct format: 'x\xBA y' z\"'.");
    EXPECT_EQ(LlegeixGrausMinutsSegons(nullptr, 7), GRAUS_NO_VALOR);
}

} // namespace
