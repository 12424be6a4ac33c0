/*
 * Exercises number-to-text and text-to-number conversions in two ways: tables of inputs with exact
 * expected texts, and random values compared with what printf and strtod give. The generators have
 * fixed seeds, so a failing value comes back on the next run. Where two texts may differ in form
 * but not in value, both are read back under "C" rules and the doubles are compared; elsewhere the
 * match is byte for byte. The printf references are made with the process's own locale, so these
 * comparisons need a decimal point in force. Three things outlive a call and matter to the order
 * of steps: the current language, the count of reduced decimals, and the locale with its LOCPATH
 * variable.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "general/nombtext.h"
#include "general/stb.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

const double kInfinit = std::numeric_limits<double>::infinity();
const double kNoNombre = std::numeric_limits<double>::quiet_NaN();

// Returns the text for x at n significant digits and, on each call, also checks that the reported
// length is the length of the text, so every test going through here covers the return value too.
std::string Xifres(int n, double x)
{
    char buffer[64];
    int length = RealACadenaXifresSignificatives(buffer, n, x);
    EXPECT_EQ(length, int(strlen(buffer)));
    return buffer;
}

// Runs an in-place edit on a private copy, since the routines under test write into their argument
// and a literal can't be written to. What op returns is dropped: only the buffer's content counts.
// The text must be shorter than 128 bytes, as strcpy does not check.
template <typename F> std::string EnBufferNombres(const std::string &text, F op)
{
    char buffer[128];
    strcpy(buffer, text.c_str());
    op(buffer);
    return buffer;
}

// Reads a number under the "C" rules whatever the process's locale: the reference for the values written.
double LlegeixC(const std::string &text)
{
    // Made on the first call and kept for the whole process; strtod_l takes it as an argument, so
    // the process's own locale is neither consulted nor changed.
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return strtod_l(text.c_str(), nullptr, c);
}

// Puts the process in a locale whose decimal separator is a comma, built into the test's prefix;
// false when the system cannot make one.
bool PosaLocaleAmbComa()
{
    std::string folder = tvtest::NewFolder("locale");
    std::string command = "localedef -i ca_ES -f UTF-8 '" + folder + "/ca_ES.UTF-8' >/dev/null 2>&1";
    // A failed command ends the attempt only when LOCPATH was not set beforehand; otherwise the
    // two checks below decide.
    if (std::system(command.c_str()) != 0 && !std::getenv("LOCPATH")) return false;
    // Has to come before setlocale, which looks for the locale's files in this folder.
    setenv("LOCPATH", folder.c_str(), 1);
    if (!setlocale(LC_ALL, "ca_ES.UTF-8")) return false;
    // A locale that loads but writes a point would make the caller's checks pass without proving
    // anything.
    return strcmp(localeconv()->decimal_point, ",") == 0;
}

} // namespace

TEST(NombText, SignificantDigits)
{
    // For n digits the fixed form runs from about 10^-(18-n) to 10^n, and outside it the exponent
    // form is used: with n = 2, 1e-16 stays fixed and 1e-17 becomes "1.0E-17". 1234.567 at 5
    // digits has four before the point, so one decimal is left: "1234.6". Above 17, n counts as
    // 17; at zero or below the text is "0.0" even for 5. An infinity loses its sign.
    struct Cas {
        int n;
        double x;
        const char *text;
    } casos[] = {
        {5, 1234.567, "1234.6"},  {3, 123456, "1.23E+05"}, {3, 0.001234567, "0.00123"}, {3, 1000, "1000"},
        {3, 0, "0.000"},          {0, 5, "0.0"},           {-2, 5, "0.0"},            {3, -kInfinit, "INF"},
        {3, kNoNombre, "NAN"},         {3, 999.99, "1000"},     {1, 0.5, "0.5"},           {17, 0.1, "0.10000000000000001"},
        {25, 2.0, "2.0000000000000000"}, {2, -0.000456, "-0.00046"}, {3, 1e-20, "1.00E-20"},
        // The digits of a REL's values: whole numbers, rounding at the last digit, the ends of the fixed range.
        {15, 5, "5.00000000000000"}, {15, 400000, "400000.000000000"}, {6, -0.000123456789, "-0.000123457"},
        {4, 9999.5, "10000"}, {4, 9995, "9995"}, {4, 9995.5, "9996"}, {2, 1e-16, "0.00000000000000010"},
        {2, 1e-17, "1.0E-17"}, {15, 2.9e301, "2.90000000000000E+301"}, {17, 1e17, "100000000000000000"},
    };
    for (const Cas &c : casos) EXPECT_EQ(Xifres(c.n, c.x), c.text) << c.n << " " << c.x;
    char buffer[32];
    EXPECT_EQ(RealFloatACadenaXifresSignificatives(buffer, 4, 3.14159f), 5);
    EXPECT_STREQ(buffer, "3.142");
    // Twelve digits are asked for and nine are written: a float's text stops at nine significant
    // digits, as a double's stops at 17.
    RealFloatACadenaXifresSignificatives(buffer, 12, 1.0f / 3);
    EXPECT_STREQ(buffer, "0.333333343");
    RealFloatACadenaXifresSignificatives(buffer, 3, 1.5e12f);
    EXPECT_STREQ(buffer, "1.50E+12");
    EXPECT_STREQ(RealSimpleACadena(buffer, kNoNombre), "NAN");
    EXPECT_STREQ(RealSimpleACadena(buffer, 2.0 / 3), "0.666666667");

    // Against printf's own rounding: the value written is the value rounded to n significant digits.
    std::mt19937 rng(41);
    // Powers from 10^-25 to 10^25 reach both the fixed form and the exponent form on either side
    // of it.
    std::uniform_real_distribution<double> exponent(-25, 25);
    for (int i = 0; i < 3000; i++) {
        double x = std::pow(10.0, exponent(rng)) * (rng() % 2 ? 1 : -1);
        int n = 1 + int(rng() % 17);
        char reference[64];
        // One digit stands before the point in the E form, so n significant digits take n - 1
        // decimals.
        snprintf(reference, sizeof reference, "%.*E", n - 1, x);
        std::string mine = Xifres(n, x);
        // Values are compared, not texts: 1234.6 and 1.2346E+03 are the same result in two forms.
        EXPECT_EQ(LlegeixC(mine), LlegeixC(reference)) << mine << " vs " << reference;
    }
}

// A whole number of at most n digits is printf's "%.*f" at the decimals that make n significant digits, byte
// for byte; a longer one is rounded to n digits as any other number is.
TEST(NombText, WholeNumbersArePaddedToTheSignificantDigits)
{
    std::mt19937_64 rng(71);
    std::vector<double> valors = {1, -1, 5, 9, 10, 255, -256, 1000, 400000, 4610000, -4600000, 1e15, 1e16 - 2,
                                  9007199254740992.0, 12345678901234568.0, 99999999999999984.0, 1e17, 2e17};
    for (int i = 0; i < 3000; i++) {
        // Picks a digit count from 1 to 17 first and then a number below that power of ten, so
        // short numbers turn up as often as long ones. A plain random 64-bit number would nearly
        // always be long.
        uint64_t limit = 1;
        for (int d = 1 + int(rng() % 17); d > 0; d--) limit *= 10;
        valors.push_back(double(rng() % limit) * (rng() % 2 ? 1 : -1));
    }
    for (double x : valors) {
        // The random numbers can include zero, which follows another rule: it gets n decimals
        // ("0.000" at 3), where the formula below would give n - 1.
        if (x == 0) continue;
        char enter[64];
        // The absolute value keeps the minus sign out of the digit count: -256 has three digits.
        snprintf(enter, sizeof enter, "%.0f", std::fabs(x));
        const int nx = int(strlen(enter));
        for (int n = 1; n <= 17; n++) {
            char reference[64];
            // With 255 and n = 5, nx is 3 and two decimals fill up the digits: "255.00". When the
            // number has more digits than n, the result may be fixed or in exponent form (1000 and
            // 400000 at n = 3), so only the value can be compared.
            if (nx <= n) {
                snprintf(reference, sizeof reference, "%.*f", n - nx, x);
                ASSERT_EQ(Xifres(n, x), reference) << n << " " << x;
            } else {
                snprintf(reference, sizeof reference, "%.*E", n - 1, x);
                EXPECT_EQ(LlegeixC(Xifres(n, x)), LlegeixC(reference)) << n << " " << x;
            }
        }
        // Any request above 17 digits has to give the 17-digit text.
        EXPECT_EQ(Xifres(25, x), Xifres(17, x)) << x;
    }
}

// Outside the fixed range and at zero the text is printf's "%.*E" and "%.*f" byte for byte: undefined
// values, huge and tiny ones, subnormals and both zeros, at every number of digits.
TEST(NombText, SignificantDigitsOutsideTheFixedRangeArePrintfs)
{
    std::mt19937_64 rng(47);
    // The lower end goes below the smallest normal double, about 2.2E-308, so subnormals are drawn
    // as well.
    std::uniform_real_distribution<double> exponent(-320, 308);
    std::vector<double> valors = {1e300,  -1e300, 2.9e301, 1e-17, 1e18,  1.7976931348623157e308, 4.9e-324,
                                  -2.2250738585072014e-308, 123456789012345678.0, 9.9999999999999999e17, 1e-19};
    for (int i = 0; i < 4000; i++)
        valors.push_back(std::pow(10.0, exponent(rng)) * (rng() % 2 ? 1 : -1) * (1 + double(rng() % 1000) / 999));
    // Random bit patterns give full-length mantissas and exponents over the whole range. Patterns
    // that are infinite or not a number are left out, because their texts are not printf's: minus
    // infinity is "INF" here.
    for (int i = 0; i < 2000; i++) {
        uint64_t bits = rng();
        double x;
        memcpy(&x, &bits, sizeof x);
        if (std::isfinite(x)) valors.push_back(x);
    }
    // Counts the comparisons really made, so that the test can't pass by skipping nearly
    // everything.
    int comparats = 0;
    for (double x : valors)
        for (int n = 1; n <= 17; n++) {
            double a = std::fabs(x);
            // Leaves out the fixed range, with a margin of 0.1% at each end because values next to
            // the limits may fall on either side once rounded. For n = 3 the values skipped go
            // from 9.99E-16 to 1001.
            if (a >= std::pow(10.0, -(18 - n)) * 0.999 && a <= std::pow(10.0, n) * 1.001) continue;
            char reference[64];
            snprintf(reference, sizeof reference, "%.*E", n - 1, x);
            ASSERT_EQ(Xifres(n, x), reference) << n << " " << x;
            comparats++;
        }
    EXPECT_GT(comparats, 50000);
    // Zero takes n as its number of decimals and has no limit of 17: 25 and 40 are written in
    // full. Negative zero keeps its sign.
    for (int n : {1, 2, 6, 15, 17, 25, 40})
        for (double zero : {0.0, -0.0}) {
            char reference[64];
            snprintf(reference, sizeof reference, "%.*f", n, zero);
            EXPECT_EQ(Xifres(n, zero), reference) << n;
        }
}

// Zero-padded integers and numbered key names are what printf writes.
TEST(NombText, PaddedIntegersAndKeyNamesArePrintfs)
{
    char buffer[48], reference[48];
    std::mt19937_64 rng(53);
    // The fixed values sit where the number of digits changes and at both ends of the type;
    // INT64_MIN has no positive counterpart in 64 bits.
    std::vector<int64_t> valors = {0, 1, -1, 9, -9, 10, 99, -99, 100, 999, -999, 1000, INT64_MIN, INT64_MAX};
    // The random shift spreads the values over all magnitudes, and keeps the sign since it is
    // applied to a signed number.
    for (int i = 0; i < 3000; i++) valors.push_back(int64_t(rng()) >> (rng() % 64));
    for (int64_t v : valors)
        for (int width : {0, 1, 2, 3, 4, 7, 20, 25}) {
            // The width includes the minus sign: -9 at width 4 is "-009". A number longer than the
            // width is written whole.
            snprintf(reference, sizeof reference, "%0*lld", width, (long long)v);
            EXPECT_EQ(Enter64ACadena(buffer, width, v), int(strlen(reference)));
            EXPECT_STREQ(buffer, reference) << v << " " << width;
            // The same 64 bits read as unsigned: -1 becomes 18446744073709551615, which tries the
            // upper half of the range.
            snprintf(reference, sizeof reference, "%0*llu", width, (unsigned long long)v);
            EXPECT_EQ(EnterSenseSigne64ACadena(buffer, width, uint64_t(v)), int(strlen(reference)));
            EXPECT_STREQ(buffer, reference) << v << " " << width;
        }
    for (uint32_t n : {0u, 1u, 9u, 10u, 12u, 100u, 65535u, 4294967295u})
        for (const char *sufix : {"", "_cat", "_eng"}) {
            snprintf(reference, sizeof reference, "%s%s%u", "comment", sufix, n);
            EXPECT_EQ(TextAmbNumero("comment", sufix, n), reference);
        }
    // A null suffix counts as an empty one.
    EXPECT_EQ(TextAmbNumero("keyword", nullptr, 3), "keyword3");
}

// Record fields appended one after another are what printf's "%*u" and "%*.*f" write, whole numbers (the
// shortcut) and any other value alike.
TEST(NombText, RecordFieldsArePrintfs)
{
    // Large because 1e300 in "%f" form has 301 digits before the point, and decimals come on top.
    char reference[600];
    std::mt19937_64 rng(71);
    std::vector<uint64_t> enters = {0, 1, 9, 10, 4294967295u, UINT64_MAX};
    for (int i = 0; i < 500; i++) enters.push_back(rng() >> (rng() % 64));
    for (uint64_t v : enters)
        for (int amplada : {0, 1, 5, 10, 21}) {
            // The text starts with a letter to show that the field is added after what was there
            // and does not replace it.
            std::string t = "x";
            AfegeixEnterAmplada(&t, amplada, v);
            snprintf(reference, sizeof reference, "x%*llu", amplada, (unsigned long long)v);
            EXPECT_EQ(t, reference) << v << " " << amplada;
        }
    // Besides whole numbers near 2^53, where doubles stop holding every integer, the list has
    // cases where a shortcut for whole numbers could differ: negative zero, which printf writes
    // with its sign, and values too big for 64 bits.
    std::vector<double> reals = {0.0, -0.0, 1, -1, 12345, -12345, 0.5, -0.5, 2.675, 1e-9, 9007199254740991.0,
                                 9007199254740992.0, -9007199254740994.0, 1e22, 1e300, kInfinit, -kInfinit,
                                 std::nan("")};
    for (int i = 0; i < 500; i++) {
        const double v = double(int64_t(rng()) >> (rng() % 64));
        reals.push_back(v);
        // Dividing by 8 is exact in binary, so this yields true halfway cases, such as 0.25 at one
        // decimal; dividing by 1000 mostly gives values that binary can't hold exactly.
        reals.push_back(v / 8);
        reals.push_back(v / 1000);
    }
    for (double v : reals)
        for (int amplada : {0, 3, 10, 24})
            for (int decimals : {0, 1, 3, 9}) {
                std::string t = "y";
                AfegeixRealAmplada(&t, amplada, decimals, v);
                snprintf(reference, sizeof reference, "y%*.*f", amplada, decimals, v);
                EXPECT_EQ(t, reference) << v << " " << amplada << " " << decimals;
            }
}

// The plain decimals it reads are strtod's values to the bit; what strtod reads differently is left to it.
TEST(NombText, PlainDecimalsReadAsStrtod)
{
    // False is the answer to each form left to strtod: a leading blank or plus, no digit before
    // the point, hexadecimal, overflow, underflow, and texts with no number.
    double v = 0;
    for (const char *t : {" 1", "+1", ".5", "-.5", "0x10", "-0x1p3", "1e400", "-1e-400", "inf", "nan", "", "-", "abc"})
        EXPECT_FALSE(LlegeixDecimalSimple(t, &v)) << t;
    std::mt19937_64 rng(61);
    for (int i = 0; i < 5000; i++) {
        uint64_t bits = rng();
        double x;
        memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x)) continue;
        char b[64];
        snprintf(b, sizeof b, i % 2 ? "%.*E" : "%.*f", int(rng() % 20), x);
        // Large values in "%f" form don't fit in b and are cut at 63 characters. That does no
        // harm, since the reference is read from the same cut text and not taken from x.
        const double esperat = LlegeixC(b);
        // Declining is accepted only when the value is zero or infinite; a routine that declined
        // ordinary decimals would fail here.
        if (!LlegeixDecimalSimple(b, &v)) {
            EXPECT_TRUE(esperat == 0 || std::isinf(esperat)) << b;
            continue;
        }
        // Compares the bits, because == would take 0.0 and -0.0 as equal.
        EXPECT_EQ(memcmp(&v, &esperat, sizeof v), 0) << b;
    }
}

TEST(NombText, DecimalsAndWidths)
{
    char buffer[64];
    struct Cas {
        int decimals;
        double x;
        const char *text;
    } casos[] = {{2, 3.14159, "3.14"}, {2, 0, "0.00"}, {2, 2e17, "2.00E+17"}, {3, 1e-18, "1.000E-18"},
                 {1, kNoNombre, "NAN"},     {1, -kInfinit, "INF"}, {0, 2.5e3, "2500"}};
    for (const Cas &c : casos) {
        EXPECT_EQ(RealACadenaDecimals(buffer, c.decimals, c.x), int(strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
    RealFloatACadenaDecimals(buffer, 1, 2e9f);
    EXPECT_STREQ(buffer, "2.0E+09");

    // The decimals asked for are a maximum: they are dropped until the number fits. 1234.5678 with
    // three decimals needs 8 characters, so in 6 it becomes "1234.6" and reduits is 1. 9.96 in 3
    // rounds to "10.0" at one decimal, still too long, and ends as " 10". 1e20 falls back to an
    // exponent if that fits. When nothing fits, the text is empty, the length is -1 and reduits is
    // 0.
    struct CasAmplada {
        int width, decimals;
        double x;
        const char *text;
        int length, reduits;
    } amplades[] = {
        {6, 3, 3.14159, " 3.142", 6, 0},
        {6, 3, 1234.5678, "1234.6", 6, 1},
        {4, 2, 123456, "", -1, 0},
        {2, 1, kNoNombre, "", -1, 0},
        {3, 1, kNoNombre, "NAN", 3, 0},
        {3, 1, kInfinit, "INF", 3, 0},
        // Rounding carries into a new digit: more decimals go, and the field is never overrun.
        {3, 2, 9.96, " 10", 3, 1},
        {4, 2, 99.996, " 100", 4, 1},
        {6, 2, 1e20, " 1E+20", 6, 1},
        {4, 2, 1e20, "", -1, 0},
    };
    for (const CasAmplada &c : amplades) {
        // Exactly the width plus the terminator, so the routine gets no spare room.
        std::vector<char> out(size_t(c.width) + 1);
        // This global is an extra result of the call. It starts at 7, a value no case expects, to
        // show that every call sets it, the failed ones included.
        DecimalsReduits = 7;
        EXPECT_EQ(RealACadenaAmplada(out.data(), c.width, c.decimals, c.x), c.length) << c.x;
        EXPECT_STREQ(out.data(), c.text) << c.x;
        EXPECT_EQ(DecimalsReduits, c.reduits) << c.x;
    }
    char out[8];
    EXPECT_EQ(RealFloatACadenaAmplada(out, 7, 2, 2.5f), 7);
    EXPECT_STREQ(out, "   2.50");

    EXPECT_STREQ(FormatAmbAmplada("%s", 12), "%12s");
    // A negative width leaves a star in the format, so the width is then passed as an argument to
    // printf.
    EXPECT_STREQ(FormatAmbAmplada("%s", -1), "%*s");
    EXPECT_STREQ(FormatAmbAmplada("%.2f", 8), "%8.2f");
}

TEST(NombText, SixtyFourBitIntegersAgainstPrintf)
{
    char buffer[40];
    struct Cas {
        int64_t v;
        int width;
        const char *text;
    } casos[] = {{-12345678901234, 0, "-12345678901234"}, {-5000000000, 0, "-5000000000"},
                 {4294967296, 0, "4294967296"},        {-42, 6, "-00042"},
                 {INT64_MIN, 0, "-9223372036854775808"}, {0, 3, "000"}};
    for (const Cas &c : casos) {
        EXPECT_EQ(Enter64ACadena(buffer, c.width, c.v), int(strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
    // Fourteen digits in a width of 20 get six zeros in front.
    EXPECT_EQ(EnterSenseSigne64ACadena(buffer, 20, 12345678901234ull), 20);
    EXPECT_STREQ(buffer, "00000012345678901234");
    EnterSenseSigne64ACadena(buffer, 0, UINT64_MAX);
    EXPECT_STREQ(buffer, "18446744073709551615");
    std::mt19937_64 rng(43);
    for (int i = 0; i < 1000; i++) {
        int64_t v = int64_t(rng()) >> (rng() % 60);
        // The comma operator makes the call fill the buffer before the string is built from it.
        EXPECT_EQ(std::string((Enter64ACadena(buffer, 0, v), buffer)), std::to_string(v));
    }
}

TEST(NombText, TidyingAndPadding)
{
    // Only zeros that end the decimals go, and the point goes with them when no decimal is left.
    // An exponent stays behind the shortened mantissa ("1.2500E+03" gives "1.25E+03"), and the
    // zeros of "100" stay because they belong to the integer part.
    struct Cas {
        const char *in, *out;
    } zeros[] = {{"12.500", "12.5"}, {"12.000", "12"}, {".000", "0"}, {"1.2500E+03", "1.25E+03"},
                 {"100", "100"},     {"1.5e-30", "1.5e-30"}, {"1.50e7", "1.5e7"}, {"0.0", "0"}};
    for (const Cas &c : zeros) EXPECT_EQ(EnBufferNombres(c.in, TreuZerosDecimalsFinals), c.out) << c.in;
    EXPECT_EQ(TreuZerosDecimalsFinals(nullptr), nullptr);

    // Zeros are added up to 17 significant digits, not counting leading zeros: "-0.00012" has two,
    // so it gets fifteen more. Blanks in front and text after the number are dropped, while a text
    // that holds no number comes back as it was.
    Cas completa[] = {{"1.5", "1.5000000000000000"},
                      {"123", "123.00000000000000"},
                      {"-0.00012", "-0.00012000000000000000"},
                      {"2.5E+10", "2.5000000000000000E+10"},
                      {"abc", "abc"},
                      {"12.5 m", "12.500000000000000"},
                      {"  7", "7.0000000000000000"},
                      {"", ""}};
    for (const Cas &c : completa) {
        char out[41];
        EXPECT_STREQ(CompletaZerosPrecisioDouble(out, sizeof out, c.in), c.out) << c.in;
    }
    char out[21];
    EXPECT_STREQ(CompletaZerosPrecisioFloat(out, sizeof out, "1.5"), "1.50000000");
    // With a size of zero there is no room even for the terminator, and the answer is null.
    EXPECT_EQ(CompletaZerosPrecisioDouble(out, 0, "1.5"), nullptr);
    char small[6];
    // Six bytes hold five characters and the terminator: the padding is cut to fit.
    EXPECT_STREQ(CompletaZerosPrecisioDouble(small, sizeof small, "1.5"), "1.500");
    EXPECT_STREQ(DonaNumeroCompletatPrecisioDouble("0.25"), "0.25000000000000000");
    EXPECT_STREQ(DonaNumeroCompletatPrecisioFloat("-2"), "-2.00000000");
}

TEST(NombText, DecimalTextsWithoutZerosKeepEveryIntegerDigit)
{
    // Python's "%f" of the same doubles, without the decimal zeros that end them: the largest magnitudes
    // write over 300 digits before the point, none of which may be cut.
    struct Cas {
        double v;
        std::string text;
    } casos[] = {{123.25, "123.25"},
                 {-0.5, "-0.5"},
                 {2.0, "2"},
                 {1e300, "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160"},
                 {-1.7976931348623157e308, "-179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368"}};
    for (const Cas &c : casos) EXPECT_EQ(TextDecimalSenseZeros(c.v), c.text) << c.v;
}

TEST(NombText, Classification)
{
    // The classes expected are 0 for text that is no number, 1 for a whole number within 16 signed
    // bits, 2 for a larger one, 3 for a real and 4 for empty or blank text. The limit shows in
    // -32768 (class 1) against 32768 (class 2). Decimals are -1 for blank text and for an exponent
    // without a point, as in "1E5". A decimal comma is turned into a point inside the caller's
    // buffer, which the last field checks.
    struct Cas {
        const char *in;
        int classe, decimals;
        const char *despres;
    } casos[] = {
        {"", 4, -1, ""},          {"   ", 4, -1, "   "},      {"12", 1, 0, "12"},     {"40000", 2, 0, "40000"},
        {"-3,25", 3, 2, "-3.25"}, {"1E5", 3, -1, "1E5"},      {"1.5D-3", 3, 1, "1.5D-3"},
        {" 12 ", 1, 0, " 12 "},   {"1 2", 0, 0, "1 2"},       {"12a", 0, 0, "12a"},   {"1.2.3", 0, 0, "1.2.3"},
        {"\t12", 0, 0, "\t12"},   {"+", 1, 0, "+"},           {".", 3, 0, "."},       {"-32768", 1, 0, "-32768"},
        {"32768", 2, 0, "32768"}, {"1-2", 0, 0, "1-2"},       {"1e+5e", 0, 0, "1e+5e"},
        {"99999999999999999999", 2, 0, "99999999999999999999"},
    };
    for (const Cas &c : casos) {
        char buffer[64];
        strcpy(buffer, c.in);
        // Starts at a value no case expects, so a path that forgot to set it, even for rejected
        // text, would show.
        int decimals = 99;
        EXPECT_EQ(ClassificaCadenaNumerica(buffer, &decimals), c.classe) << '"' << c.in << '"';
        EXPECT_EQ(decimals, c.decimals) << '"' << c.in << '"';
        EXPECT_STREQ(buffer, c.despres);
    }
    EXPECT_EQ(DonaNombreDecimals("3.1415"), 4);
    EXPECT_EQ(DonaNombreDecimals("3"), 0);
    EXPECT_EQ(DonaNombreDecimals(nullptr), 0);
    EXPECT_EQ(DonaNombreDecimals("1.25E3"), 2);
    EXPECT_EQ(EsCadenaDeDigits("0123"), 1);
    // An empty text passes, as it has no character that is not a digit; callers that need a number
    // must check for emptiness themselves.
    EXPECT_EQ(EsCadenaDeDigits(""), 1);
    EXPECT_EQ(EsCadenaDeDigits("12a"), 0);
    // This byte is negative where char is signed, and must still be handled and refused.
    EXPECT_EQ(EsCadenaDeDigits("\xB2"), 0);
}

TEST(NombText, Separators)
{
    struct Cas {
        const char *in, *decimal, *milers, *out;
    } normalitza[] = {
        {"1.234.567,89", ",", ".", "1234567.89"},
        {"1.234", ",", ".", "1.234"},
        {"1,5", ".", nullptr, "1,5"},
        {"1 234,5", ",", " ", "1234.5"},
        {"12.34,5", ",", ".", "12.34.5"}, // not at a thousands place: left
        {"7,25", ",", nullptr, "7.25"},
    };
    for (const Cas &c : normalitza) {
        char buffer[64];
        strcpy(buffer, c.in);
        EXPECT_STREQ(NormalitzaSeparadorDecimal(buffer, c.decimal, c.milers), c.out) << c.in;
    }
    struct CasRegla {
        // Rule 1 takes a lone comma as a thousands separator and rule 2 as the decimal one:
        // "1,234" gives "1234", "1,5" gives "1.5". When both signs appear, the last one is the
        // decimal whatever the rule, so " 1,234.5" under rule 2 is " 1234.5". Text that is no
        // number is left alone.
        const char *in;
        int regla;
        const char *out;
    } regles[] = {
        {"1,234", 1, "1234"},         {"1,5", 2, "1.5"},           {"-1,5", 2, "-1.5"},
        {"1.5", 1, "1.5"},            {"1.5", 2, "1.5"},           {"1,234.5", 1, "1234.5"},
        {"1.234,5", 2, "1234.5"},     {" 1,234.5", 2, " 1234.5"},  {"1,234,567.5", 1, "1234567.5"},
        {"1.234.567,5", 2, "1234567.5"}, {"1,234,567", 1, "1234567"}, {"abc,5", 2, "abc,5"},
    };
    for (const CasRegla &c : regles) {
        char buffer[64];
        strcpy(buffer, c.in);
        EXPECT_STREQ(ConverteixSeparadorsSegonsIdioma(buffer, c.regla), c.out) << c.in << " rule " << c.regla;
    }
    // Without a decimal separator the current language chooses the rule.
    tvtest::ObreTaulesMissatges();
    char buffer[32] = "1,5";
    // The language is shared by the whole process, so it is put back at the end. The checks in
    // between are EXPECT ones, which don't leave the function on failure, so the restoring line is
    // reached.
    int language = TaulesStb.IdiomaActual;
    TaulesStb.IdiomaActual = IDIOMA_ANGLES;
    EXPECT_STREQ(NormalitzaSeparadorDecimal(buffer, nullptr, nullptr), "15");
    strcpy(buffer, "1,5");
    TaulesStb.IdiomaActual = IDIOMA_CATALA;
    EXPECT_STREQ(NormalitzaSeparadorDecimal(buffer, nullptr, nullptr), "1.5");
    TaulesStb.IdiomaActual = language;

    // The separator fields are unused here. A blank or tab goes only when it can part thousands:
    // "1234 567" keeps its blank because four digits precede it, "- 12" because none do. Of two
    // blanks in a row one stays, and "1 23 4" loses just the first.
    Cas espais[] = {{"1 234 567", nullptr, nullptr, "1234567"}, {"-1 234", nullptr, nullptr, "-1234"},
                    {"12 34", nullptr, nullptr, "1234"},       {"1234 567", nullptr, nullptr, "1234 567"},
                    {"- 12", nullptr, nullptr, "- 12"},        {"  1 234.5", nullptr, nullptr, "  1234.5"},
                    {"1  234", nullptr, nullptr, "1 234"},     {"1 23 4", nullptr, nullptr, "123 4"},
                    {"1\t234", nullptr, nullptr, "1234"}};
    for (const Cas &c : espais) EXPECT_EQ(EnBufferNombres(c.in, TreuSeparadorsMilersEspai), c.out) << c.in;
}

TEST(NombText, SlicesOfLongerTexts)
{
    const char *text = "long:  12.5\xB0 30' 7''";
    const char *degree = strchr(text, '\xB0');
    // The end of the slice comes first and its start second; the end itself is not read. Here the
    // slice is "  12.5", whose leading blanks are skipped.
    EXPECT_EQ(ConverteixTrosCadenaAReal(degree, text + 5), 12.5);
    const char *quote = strchr(text, '\'');
    EXPECT_EQ(ConverteixTrosCadenaAEnter(quote, degree + 1), 30);
    // An empty slice gives zero, not an error.
    EXPECT_EQ(ConverteixTrosCadenaAReal(text, text), 0.0);
    std::string big(60, '1');
    // At most 40 and 11 bytes are read.
    EXPECT_EQ(ConverteixTrosCadenaAReal(big.c_str() + big.size(), big.c_str()), LlegeixC(std::string(40, '1')));
    // Eleven ones are above the 32-bit range, so the result stops at the largest int instead of
    // wrapping round.
    EXPECT_EQ(ConverteixTrosCadenaAEnter(big.c_str() + big.size(), big.c_str()), INT32_MAX);
    std::string minus = "-2147483648999";
    // The 11 bytes read are exactly "-2147483648"; the 999 after them is never seen.
    EXPECT_EQ(ConverteixTrosCadenaAEnter(minus.c_str() + minus.size(), minus.c_str()), INT32_MIN);

    double d = 0;
    EXPECT_EQ(LlegeixFormatTrosCadena("3.75xyz", "%lf", &d, 4), 1);
    EXPECT_EQ(d, 3.75);
    int i = 0;
    // The last argument limits the bytes read, so "%d" sees only "123" of "12345". The result is
    // the number of fields read, as with sscanf.
    EXPECT_EQ(LlegeixFormatTrosCadena("12345", "%d", &i, 3), 1);
    EXPECT_EQ(i, 123);
    // Forty-seven bytes, with the number at the very end: a short fixed copy of the slice would
    // lose it.
    std::string long_text = std::string(45, ' ') + "77";
    EXPECT_EQ(LlegeixFormatTrosCadena(long_text.c_str(), "%d", &i, long_text.size()), 1);
    EXPECT_EQ(i, 77);
}

TEST(NombText, NothingDependsOnTheLocale)
{
    // LOCPATH goes back as it was: left set, later locales of the process would come from the test's folder
    // (and glibc keeps a copy of it for every newlocale).
    struct RestauraLocpath {
        bool hi_era = std::getenv("LOCPATH") != nullptr;
        std::string abans = hi_era ? std::getenv("LOCPATH") : "";
        // Being a destructor, it also runs when the test is skipped half-way, after LOCPATH has
        // already been changed. For that the object has to be declared before the call that sets
        // the locale.
        ~RestauraLocpath()
        {
            setlocale(LC_ALL, "C");
            if (hi_era) setenv("LOCPATH", abans.c_str(), 1);
            else unsetenv("LOCPATH");
        }
    } restaura;
    if (!PosaLocaleAmbComa()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char buffer[64];
    RealACadenaXifresSignificatives(buffer, 5, 1234.567);
    EXPECT_STREQ(buffer, "1234.6");
    RealACadenaDecimals(buffer, 2, 3.14159);
    EXPECT_STREQ(buffer, "3.14");
    RealACadenaAmplada(buffer, 6, 3, 3.14159);
    EXPECT_STREQ(buffer, " 3.142");
    EXPECT_STREQ(DonaNumeroCompletatPrecisioDouble("1.5"), "1.5000000000000000");
    double d = 0;
    EXPECT_EQ(LlegeixFormatTrosCadena("2.5", "%lf", &d, 3), 1);
    EXPECT_EQ(d, 2.5);
    // The buffer still holds " 3.142" from the fixed-width call above; reading stops at the point
    // if the process's decimal comma is followed.
    EXPECT_EQ(ConverteixTrosCadenaAReal(buffer + strlen(buffer), buffer), 3.142);
    setlocale(LC_ALL, "C");
}
