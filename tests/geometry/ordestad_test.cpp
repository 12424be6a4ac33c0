/*
 * Exercises the order statistics (median, quartiles, percentile, deviation, extremes, mode,
 * Shannon index) on small hand-checked inputs, for numbers and for texts. The number tests go
 * through Calcula, which seeds the in/out result and hands back the value and the return code; the
 * text tests go through Text, which also releases the result. The code under test keeps state
 * between calls: the rule for even counts set by an earlier call and the global
 * MitjanaValorsCentrals. The order of the calls in the median tests is therefore part of what they
 * check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "geometry/ordestad.h"

namespace {

// Common shape of the number functions: count, values, in/out result, flags. They return 0 on
// success and 1 on failure.
typedef int (*FuncioOrdre)(uint32_t, double *, double *, uint32_t);

// The vector is taken by value, so a function that sorts in place only reorders this copy. The
// seed entrada matters: the percentile reads its fraction from it, the minimum and maximum start
// from it, and it shows whether a failing call wrote anything.
double Calcula(FuncioOrdre f, std::vector<double> v, uint32_t flags, int *res = nullptr, double entrada = 0)
{
    double out = entrada;
    int r = f(uint32_t(v.size()), v.data(), &out, flags);
    if (res) *res = r;
    return out;
}

// The callee allocates the result and the caller must release it with free. A result left null
// becomes "(null)", which keeps it apart from an empty text.
std::string Text(int (*f)(uint32_t, char **, char **), std::vector<std::string> textos, int *res = nullptr)
{
    std::vector<char *> p;
    for (auto &t : textos) p.push_back(t.data());
    char *out = nullptr;
    int r = f(uint32_t(p.size()), p.data(), &out);
    if (res) *res = r;
    std::string s = out ? out : "(null)";
    free(out);
    return s;
}

} // namespace

TEST(OrdreSeleccio, MedianEvenCountRules)
{
    EXPECT_EQ(Calcula(CalculaMediana, {5, 1, 3}, 0), 3);
    // With an odd count there is a single middle value, so no rule changes it.
    for (uint32_t f : {1u, 2u, 4u, 8u}) EXPECT_EQ(Calcula(CalculaMediana, {5, 1, 3}, f), 3) << f;
    EXPECT_EQ(Calcula(CalculaMediana, {4, 1, 3, 2}, ORDRE_INFERIOR), 2);
    EXPECT_EQ(Calcula(CalculaMediana, {4, 1, 3, 2}, ORDRE_SUPERIOR), 3);
    EXPECT_EQ(Calcula(CalculaMediana, {4, 1, 3, 2}, ORDRE_MITJANA), 2.5);
    EXPECT_EQ(Calcula(CalculaMediana, {4, 1, 3, 2}, ORDRE_INFERIOR | ORDRE_SUPERIOR), 2); // 2 wins
    // The state left by the last explicit rule decides without one.
    EXPECT_EQ(Calcula(CalculaMediana, {4, 1, 3, 2}, 0), 2);
    // From the lower state, alternation gives upper, lower, upper.
    Calcula(CalculaMediana, {1}, ORDRE_INFERIOR);
    EXPECT_EQ(Calcula(CalculaMediana, {4, 1, 3, 2}, ORDRE_ALTERNA), 3);
    EXPECT_EQ(Calcula(CalculaMediana, {4, 1, 3, 2}, ORDRE_ALTERNA), 2);
    EXPECT_EQ(Calcula(CalculaMediana, {4, 1, 3, 2}, ORDRE_ALTERNA), 3);
    // Odd counts never flip the state.
    Calcula(CalculaMediana, {1, 2, 3}, ORDRE_ALTERNA);
    // The third alternation left the upper rule in force, hence 3; a flip by the odd count would
    // give 2.
    EXPECT_EQ(Calcula(CalculaMediana, {4, 1, 3, 2}, 0), 3);
}

TEST(OrdreSeleccio, FailuresAndPositions)
{
    int r;
    // On empty input the result is not touched, so the seed 7 comes back.
    double out = Calcula(CalculaMediana, {}, ORDRE_INFERIOR, &r, 7);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(out, 7);
    // Once sorted, the middle value is 2.9e301, and that counts as a failure.
    Calcula(CalculaMediana, {1, 2.9e301, 2.9e301}, ORDRE_INFERIOR, &r);
    EXPECT_EQ(r, 1);
    Calcula(CalculaMediana, {1, NAN, INFINITY}, ORDRE_INFERIOR, &r);
    EXPECT_EQ(r, 1);

    struct Cas {
        double fraccio;
        uint32_t flags;
        double esperat;
        int res;
    } percentils[] = {
        {0.5, ORDRE_INFERIOR, 20, 0},  {0.9, ORDRE_SUPERIOR, 40, 0},      {1.0, ORDRE_INFERIOR, 2.9e301, 1},
        {0.0, ORDRE_INFERIOR, 10, 0},  {NAN, ORDRE_INFERIOR, 2.9e301, 1}, {1e300, ORDRE_INFERIOR, 2.9e301, 1},
        {-0.5, ORDRE_INFERIOR, 20, 0}, // the absolute value of the position
    };
    // The fraction goes in through the result variable and is overwritten. Over 10, 20, 30, 40 the
    // lower rule gives 20 for 0.5, while 1.0, 1e300 and NaN return 1 and leave 2.9e301.
    for (const Cas &c : percentils) {
        double v = Calcula(CalculaPercentil, {40, 10, 30, 20}, c.flags, &r, c.fraccio);
        EXPECT_EQ(v, c.esperat) << c.fraccio;
        EXPECT_EQ(r, c.res) << c.fraccio;
    }
    EXPECT_EQ(Calcula(CalculaPrimerQuartil, {3, 1, 2}, 0), 1);
    EXPECT_EQ(Calcula(CalculaTercerQuartil, {3, 1, 2}, 0), 3);
    // Sorted, the data are 1 to 8: the first quartile falls between 2 and 3, the mean being 2.5,
    // and the third between 6 and 7.
    EXPECT_EQ(Calcula(CalculaPrimerQuartil, {8, 6, 7, 5, 4, 3, 2, 1}, ORDRE_MITJANA), 2.5);
    EXPECT_EQ(Calcula(CalculaTercerQuartil, {8, 6, 7, 5, 4, 3, 2, 1}, ORDRE_INFERIOR), 6);
    // Two values: the third quartile's upper candidate lies beyond the data.
    Calcula(CalculaTercerQuartil, {1, 2}, ORDRE_SUPERIOR, &r);
    EXPECT_EQ(r, 1);
    // The mean rule needs no upper candidate: it succeeds with 2, the one inside the data.
    EXPECT_EQ(Calcula(CalculaTercerQuartil, {1, 2}, ORDRE_MITJANA, &r), 2);
    EXPECT_EQ(r, 0);
}

TEST(OrdreOrdenant, SortingFamily)
{
    // Nonzero averages the two central values, (2 + 3) / 2 = 2.5; zero makes successive calls
    // alternate between them.
    MitjanaValorsCentrals = 1;
    EXPECT_EQ(Calcula(MedianaOrdenant, {4, 1, 3, 2}, 0), 2.5);
    EXPECT_EQ(Calcula(MedianaOrdenant, {4, 1, 3, 3}, 0), 3); // equal candidates
    EXPECT_EQ(Calcula(PrimerQuartilOrdenant, {3, 1, 2}, 0), 1);
    EXPECT_EQ(Calcula(TercerQuartilOrdenant, {2, 1}, 0), 2); // upper beyond the data: the lower is taken
    MitjanaValorsCentrals = 0;
    double a = Calcula(MedianaOrdenant, {4, 1, 3, 2}, 0), b = Calcula(MedianaOrdenant, {4, 1, 3, 2}, 0);
    EXPECT_NE(a, b); // alternates
    // The starting side depends on state kept from earlier calls, so both orders are accepted.
    EXPECT_TRUE((a == 2 && b == 3) || (a == 3 && b == 2));
    int r;
    EXPECT_EQ(Calcula(PercentilOrdenant, {10, 20, 30, 40}, 0, &r, 1.0), 2.9e301);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Calcula(PercentilOrdenant, {10, 20, 30, 40}, 0, &r, 0.9), 40);
    EXPECT_EQ(r, 0);
    Calcula(MedianaOrdenant, {}, 0, &r);
    EXPECT_EQ(r, 1);
    // NaN in the data: sorted last, never a crash.
    EXPECT_EQ(Calcula(MedianaOrdenant, {NAN, 1, NAN, 2, 3}, 0), 3);
    std::vector<double> v = {4, 1, 3, 2};
    double out;
    // Called directly because Calcula would sort its own copy and hide the effect.
    MedianaOrdenant(4, v.data(), &out);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 4})); // the caller's array is sorted
}

TEST(OrdreDesviacio, AroundTheMedianExtremesAndRange)
{
    // The median is 3 and the deviations 2, 1, 0, 1, 97 add up to 101; 101 / 5 = 20.2.
    EXPECT_NEAR(Calcula(CalculaDesviacioAbsolutaMediana, {1, 2, 3, 4, 100}, 0), 20.2, 1e-12);
    int r;
    EXPECT_EQ(Calcula(CalculaDesviacioAbsolutaMediana, {}, 0, &r, 5), 5);
    EXPECT_EQ(r, 1);
    // Unlike empty input, a failing median overwrites the result with 0.
    EXPECT_EQ(Calcula(CalculaDesviacioAbsolutaMediana, {1, 2.9e301, 2.9e301}, 0, &r, 5), 0);
    EXPECT_EQ(r, 1);
    double v[] = {1, 2, 3}, out = 9;
    EXPECT_EQ(CalculaDesviacioAbsolutaAmbMediana(3, v, &out, 2, 0), 0);
    EXPECT_NEAR(out, 2.0 / 3, 1e-15);
    out = 9;
    EXPECT_EQ(CalculaDesviacioAbsolutaAmbMediana(3, v, &out, 2.9e301, 0), 1);
    EXPECT_EQ(out, 9);
    EXPECT_EQ(CalculaDesviacioAbsolutaAmbMediana(0, v, &out, 2, 0), 1);
    EXPECT_EQ(ValorAbsolut(-3.5), 3.5);

    EXPECT_EQ(Calcula(CalculaMinim, {3, 7, 5}, 0, nullptr, 2.9e301), 3);
    // The incoming value competes with the data: 1 is below 3, 5 and 7, so it stays.
    EXPECT_EQ(Calcula(CalculaMinim, {3, 7, 5}, 0, nullptr, 1), 1);
    EXPECT_EQ(Calcula(CalculaMaxim, {3, 7, 5}, 0, nullptr, -2.9e301), 7);
    EXPECT_EQ(Calcula(CalculaRang, {3, 7, 5}, 0), 4);
    // The integer flag counts both ends: 7 - 3 + 1 = 5.
    EXPECT_EQ(Calcula(CalculaRang, {3, 7, 5}, ORDRE_RESULTAT_ENTER), 5);
    EXPECT_EQ(Calcula(CalculaRang, {7, 3, 5}, 0), 4);
}

TEST(OrdreFrequencies, ModePercentAndShannon)
{
    // 1 and 2 both occur twice; the smaller wins the tie, with 2 of 5 values, 40 percent.
    EXPECT_EQ(Calcula(CalculaModa, {2, 1, 2, 1, 3}, 0), 1);
    EXPECT_EQ(Calcula(CalculaPercentModa, {2, 1, 2, 1, 3}, 0), 40);
    EXPECT_EQ(Calcula(CalculaModa, {5, 4, 3}, 0), 3); // all differ: the first
    EXPECT_EQ(Calcula(CalculaPercentModa, {5, 4, 3, 2}, 0), 25);
    // The logarithm is in base 2: two equally frequent values give 1, four give 2, a single one 0.
    EXPECT_EQ(Calcula(CalculaIndexShannon, {1, 2}, 0), 1);
    EXPECT_EQ(Calcula(CalculaIndexShannon, {7, 7, 7}, 0), 0);
    EXPECT_NEAR(Calcula(CalculaIndexShannon, {1, 2, 3, 4}, 0), 2, 1e-15);
    // Float tolerance groups neighbours for the percentage and the index, double tolerance for the mode.
    EXPECT_EQ(Calcula(CalculaPercentModa, {1, 1 + 1e-7, 5}, 0), 100.0 / 3 * 2);
    // Here 1 and 1 + 1e-7 stay apart, so 5 wins with two; grouped, they would tie with it.
    EXPECT_EQ(Calcula(CalculaModa, {1, 1 + 1e-7, 5, 5}, 0), 5);
    int r;
    Calcula(CalculaModa, {}, 0, &r);
    EXPECT_EQ(r, 1);
}

TEST(OrdreTexts, TextStatistics)
{
    EXPECT_EQ(Text(MinimText, {"beta", "Alpha", "gamma"}), "Alpha");
    EXPECT_EQ(Text(MaximText, {"beta", "Alpha", "gamma"}), "gamma");
    // Case is ignored when grouping, and either spelling may stand for the group.
    std::string moda = Text(ModaText, {"a", "A", "b"});
    EXPECT_TRUE(moda == "a" || moda == "A");
    std::string moda2 = Text(ModaText, {"x", "b", "c", "B"});
    EXPECT_TRUE(moda2 == "b" || moda2 == "B") << moda2;
    // Numeric results come back as text with six decimals: 2 of 3 is 66.666667.
    EXPECT_EQ(Text(PercentModaText, {"a", "A", "b"}), "66.666667");
    EXPECT_EQ(Text(IndexShannonText, {"a", "b"}), "1.000000");
    EXPECT_EQ(Text(MedianaText, {"c", "a", "b"}), "b");
    EXPECT_EQ(Text(PrimerQuartilText, {"c", "a", "b"}), "a");
    EXPECT_EQ(Text(TercerQuartilText, {"c", "a", "b"}), "c");
    EXPECT_EQ(Text(TextBuit, {"c"}), "");
    EXPECT_EQ(Text(TextBuit, {}), "");
    int r;
    EXPECT_EQ(Text(ModaText, {}, &r), "(null)");
    EXPECT_EQ(r, 1);
}
