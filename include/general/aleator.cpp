// Random numbers and rounding.
#include "general/aleator.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include <windows.h>

#include "general/numeric.h"

namespace {

// Feeds each seeding into the next, so that two calls within the same millisecond and with the
// same extra need not start the same sequence.
int DarrerValorInicialitzacio = 0;

const double kTolerancia = FACTOR_TOLERANCIA * DBL_EPSILON;
const double kToleranciaFloat = FACTOR_TOLERANCIA * double(FLT_EPSILON);

// The minimal standard generator of Park and Miller with a Bays-Durham shuffle table.
const int32_t kIA = 16807, kIM = 2147483647, kIQ = 127773, kIR = 2836;
const int kNTab = 32;
// Width of a table slot: 1 + 2147483646 / 32 = 67108864, so that dividing a value from 1 to
// 2147483646 gives an index from 0 to 31.
const int32_t kNDiv = 1 + (kIM - 1) / kNTab;
const double kEps = 1.2e-7, kRnmx = 1.0 - kEps;

int32_t BarrejaSimple = 0;
int32_t TaulaSimple[kNTab];

// Multiplies by 16807 modulo 2147483647 without leaving 32 bits, because kIA * kIQ + kIR is
// exactly kIM. A seed of 127773 gives k = 1, then -2836, then 2147480811 once kIM is added. Zero
// would stay zero for good, so callers start from at least 1.
inline void PasParkMiller(int32_t *seed)
{
    int32_t k = *seed / kIQ;
    *seed = kIA * (*seed - k * kIQ) - kIR * k;
    if (*seed < 0) *seed += kIM;
}

// L'Ecuyer's combination of two generators with a shuffle table; one state per caller family.
const int32_t kIM1 = 2147483563, kIM2 = 2147483399, kIA1 = 40014, kIA2 = 40692, kIQ1 = 53668, kIQ2 = 52774,
              kIR1 = 12211, kIR2 = 3791, kIMM1 = kIM1 - 1;
const int32_t kNDiv2 = 1 + kIMM1 / kNTab;

struct EstatLEcuyer {
    int32_t seed2 = 123456789;
    int32_t shuffle = 0;
    int32_t table[kNTab] = {};
};

EstatLEcuyer EstatUniforme, EstatUniformeDoble;

// One draw of the combined generator: the shuffle value, from 1 to 2147483562.
int32_t PasLEcuyer(EstatLEcuyer &s, int32_t *seed)
{
    // A seed of zero or less restarts the sequence: -5 starts from 5, and 0 from 1, since zero
    // would lock the generator.
    if (*seed <= 0) {
        *seed = -*seed < 1 ? 1 : -*seed;
        s.seed2 = *seed;
        // Forty steps in all: the first eight only warm the generator up, and the last 32 fill the
        // table from slot 31 down to 0.
        for (int j = kNTab + 7; j >= 0; j--) {
            int32_t k = *seed / kIQ1;
            *seed = kIA1 * (*seed - k * kIQ1) - k * kIR1;
            if (*seed < 0) *seed += kIM1;
            if (j < kNTab) s.table[j] = *seed;
        }
        s.shuffle = s.table[0];
    }
    int32_t k = *seed / kIQ1;
    *seed = kIA1 * (*seed - k * kIQ1) - k * kIR1;
    if (*seed < 0) *seed += kIM1;
    // The second generator advances by the same overflow-free split, with its own modulus.
    k = s.seed2 / kIQ2;
    s.seed2 = kIA2 * (s.seed2 - k * kIQ2) - k * kIR2;
    if (s.seed2 < 0) s.seed2 += kIM2;
    // The previous result picks the slot. Its entry less the second generator's value is the new
    // result, and the slot is refilled from the first generator. A difference below 1 gets kIMM1
    // added, which brings it back to the range from 1 to 2147483562.
    int j = s.shuffle / kNDiv2;
    s.shuffle = s.table[j] - s.seed2;
    s.table[j] = *seed;
    if (s.shuffle < 1) s.shuffle += kIMM1;
    return s.shuffle;
}

// The normal generator makes values in pairs; the second waits here for the next call, whichever
// caller makes it.
bool ValorGuardatNormal = false;
float ValorNormalGuardat = 0.0f;

} // namespace

// ---------------------------------------------------------------------------------------------------
// The run-time generator.

void InicialitzaAleatoriRellotge(void) { srand(unsigned(time(nullptr))); }

int InicialitzaAleatori(int extra)
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    // The minute and second are shifted to the high bits so that they don't overlap the
    // milliseconds. The sum is unsigned, so overflow merely wraps.
    uint32_t seed = uint32_t(GetCurrentProcessId()) + (uint32_t(now.wMinute) << 24) + (uint32_t(now.wSecond) << 16) +
                    now.wMilliseconds + uint32_t(extra) + uint32_t(DarrerValorInicialitzacio);
    srand(seed);
    srand(unsigned(Aleatori(2147483647)));
    DarrerValorInicialitzacio = Aleatori(2147483647);
    return DarrerValorInicialitzacio;
}

int Aleatori(int n)
{
    // The remainder by zero would be undefined, hence the early return.
    if (n == 0) return 0;
    return rand() % n;
}

double AleatoriEntre(double a, double b) { return a + Aleatori(2147483647) * (b - a) / 2147483646.0; }

char *TextAleatori(char *buffer, int n)
{
    int i = 0;
    for (; i < n; i++) {
        // Of the 56 outcomes, 0 to 29 give each digit three times and 30 to 55 give 'A' (65) to
        // 'Z' (90), so a digit is three times as likely as a letter. The buffer needs n + 1 bytes;
        // an n of zero or less gives an empty text.
        int r = Aleatori(56);
        buffer[i] = r < 30 ? char('0' + r % 10) : char(r + 35);
    }
    buffer[i > 0 ? i : 0] = '\0';
    return buffer;
}

// ---------------------------------------------------------------------------------------------------
// Portable generators.

float AleatoriUniformeSimple(int32_t *seed)
{
    // The table is also filled on the first call of the process, when a positive seed is replaced
    // by 1. Choosing another start takes a negative seed.
    if (*seed <= 0 || BarrejaSimple == 0) {
        *seed = -*seed < 1 ? 1 : -*seed;
        for (int j = kNTab + 7; j >= 0; j--) {
            PasParkMiller(seed);
            if (j < kNTab) TaulaSimple[j] = *seed;
        }
        BarrejaSimple = TaulaSimple[0];
    }
    PasParkMiller(seed);
    int j = BarrejaSimple / kNDiv;
    BarrejaSimple = TaulaSimple[j];
    TaulaSimple[j] = *seed;
    float value = float((1.0 / kIM) * BarrejaSimple);
    // The largest quotient would round to 1 as a float; the cap keeps the result below 1.
    return value > kRnmx ? float(kRnmx) : value;
}

float AleatoriUniforme(int32_t *seed)
{
    float value = float((1.0 / kIM1) * PasLEcuyer(EstatUniforme, seed));
    return value > kRnmx ? float(kRnmx) : value;
}

double AleatoriUniformeDoble(int32_t *seed)
{
    double value = (1.0 / kIM1) * PasLEcuyer(EstatUniformeDoble, seed);
    // The largest double under 1. AleatoriEnterFins relies on this bound, as a draw of 1 would
    // give it n + 1.
    const double below_one = 1.0 - DBL_EPSILON / 2;
    return value > below_one ? below_one : value;
}

float AleatoriNormal(int32_t *seed)
{
    // Drops the value left from the earlier sequence, so that a restart depends on the seed alone.
    if (*seed < 0) ValorGuardatNormal = false;
    if (ValorGuardatNormal) {
        ValorGuardatNormal = false;
        return ValorNormalGuardat;
    }
    float p, q, r;
    // Draws points in the square from -1 to 1 until one falls inside the unit circle. The centre
    // is refused too, because the logarithm and division below need r above zero. With p = q =
    // 0.5, r is 0.5, factor about 1.665 and both normal values about 0.833.
    do {
        p = 2.0f * AleatoriUniformeSimple(seed) - 1.0f;
        q = 2.0f * AleatoriUniformeSimple(seed) - 1.0f;
        r = p * p + q * q;
    } while (r >= 1.0f || r == 0.0f);
    float factor = std::sqrt(-2.0f * std::log(r) / r);
    ValorNormalGuardat = p * factor;
    ValorGuardatNormal = true;
    return q * factor;
}

// The sum is done in double so that the largest int doesn't overflow.
int AleatoriEnterFins(int32_t *seed, int n) { return int(std::floor(AleatoriUniformeDoble(seed) * (double(n) + 1))); }

// ---------------------------------------------------------------------------------------------------
// Rounding.

int32_t ArrodoneixAEnter(double x)
{
    double r = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
    // NaN and out-of-range values must be settled before the cast, whose result would be undefined
    // for them.
    if (std::isnan(r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return int32_t(r);
}

namespace {

// When the fraction cut off is within the tolerance of a whole unit, x counts as the integer
// above.
double Avall(double x, double tolerance)
{
    double f = std::floor(x);
    double d = x - f;
    return std::fabs(d - 1) <= tolerance * MaximDouble(d, 1) ? f + 1 : f;
}

// Mirror of Avall: 3.0000000000000004 has a ceiling of 4 but lies almost a full unit below it, so
// it gives 3.
double Amunt(double x, double tolerance)
{
    double c = std::ceil(x);
    double d = c - x;
    return std::fabs(d - 1) <= tolerance * MaximDouble(d, 1) ? c - 1 : c;
}

// A remainder close to zero or to b itself means that a is a multiple of b but for rounding error,
// and gives 0. Otherwise the sign is that of a, as in fmod; with b zero the NaN passes through.
double Residual(double a, double b, double tolerance)
{
    double c = std::fmod(a, b);
    if (std::fabs(c) <= tolerance) return 0;
    if (std::fabs(c - b) <= tolerance * MaximDouble(std::fabs(c), std::fabs(b))) return 0;
    return c;
}

} // namespace

double ArrodoneixAvallTolerant(double x) { return Avall(x, kTolerancia); }
double ArrodoneixAmuntTolerant(double x) { return Amunt(x, kTolerancia); }
double ArrodoneixAvallTolerantFloat(double x) { return Avall(x, kToleranciaFloat); }
double ArrodoneixAmuntTolerantFloat(double x) { return Amunt(x, kToleranciaFloat); }

double ArrodoneixReal(double x) { return x >= 0 ? ArrodoneixAvallTolerant(x + 0.5) : ArrodoneixAmuntTolerant(x - 0.5); }

double ArrodoneixADecimals(double x, int decimals)
{
    // Negative decimals round to the left of the point: 1234 with -2 becomes 12.34, then 12, then
    // 1200.
    double y = x * std::pow(10.0, decimals);
    double r = y >= 0 ? ArrodoneixAvallTolerant(y + 0.5) : ArrodoneixAmuntTolerant(y - 0.5);
    return r * std::pow(10.0, -decimals);
}

double ArrodoneixMeitatsEnfora(double x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

double ArrodoneixMeitatsAvall(double x)
{
    if (x < 0) return ArrodoneixAmuntTolerant(x - 0.5);
    double f = ArrodoneixAvallTolerant(x);
    // An exact half stays down: 2.5 gives 2, while 2.7 goes on to 3. Negative halves go down in
    // the line above, -2.5 giving -3.
    if (std::fabs(f + 0.5 - x) <= kTolerancia) return f;
    return ArrodoneixAvallTolerant(x + 0.5);
}

double ResidualTolerant(double a, double b) { return Residual(a, b, kTolerancia); }
double ResidualTolerantFloat(double a, double b) { return Residual(a, b, kToleranciaFloat); }

double ArrodoneixAValorRodo(double x)
{
    // Written as a negation so that NaN is returned unchanged along with zero, negatives and tiny
    // values, which have no usable logarithm.
    if (!(x >= 1e-20) || std::isinf(x)) return x;
    // Scales x to three whole digits: 0.0347 has e = -4 and m = 347, which falls under 375 and
    // gives 350, hence 0.035.
    double e = std::floor(std::log10(x)) - 2;
    double p = std::pow(10.0, e);
    double m = x / p;
    static const struct {
        double below, value;
    } kGraons[] = {{112, 100}, {137, 125}, {165, 150}, {187, 175}, {212, 200}, {275, 250}, {325, 300},
                   {375, 350}, {450, 400}, {550, 500}, {675, 600}, {775, 750}, {900, 800}};
    double value = 1000;
    // The first limit above m wins, so the steps must stay in ascending order. From 900 up none
    // matches and 1000 stands.
    for (const auto &g : kGraons)
        if (m < g.below) {
            value = g.value;
            break;
        }
    return value * p;
}
