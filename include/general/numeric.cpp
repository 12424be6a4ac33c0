// Numeric comparison.
#include "general/numeric.h"

#include <cstring>

namespace {

// Classifies floats and doubles by their bit patterns and compares them with tolerance, with pairs
// of infinities or NaN decided apart from it. The Bits overloads copy a value into an unsigned
// integer of its own size, and the classification and sign tests are masks over that integer.
// Among the comparisons, where 1 means different, one group ends in the relative tolerance of the
// header and the other counts the representable values between two numbers.
uint64_t Bits(double x)
{
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

uint32_t Bits(float x)
{
    uint32_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

const uint64_t kExponentDouble = 0x7FF0000000000000ull, kMantissaDouble = 0x000FFFFFFFFFFFFFull;
const uint32_t kExponentFloat = 0x7F800000u, kMantissaFloat = 0x007FFFFFu;

// Infinities of opposite signs are different values: only equal infinities compare equal.
bool InfinitsIguals(double a, double b) { return EsInfinit(a) && EsInfinit(b) && Bits(a) == Bits(b); }

} // namespace

int EsInfinit(double x) { return (Bits(x) & ~(1ull << 63)) == kExponentDouble; }
int EsInfinitFloat(float x) { return (Bits(x) & ~(1u << 31)) == kExponentFloat; }
int EsNaN(double x) { return (Bits(x) & kExponentDouble) == kExponentDouble && (Bits(x) & kMantissaDouble) != 0; }
int EsNaNFloat(float x) { return (Bits(x) & kExponentFloat) == kExponentFloat && (Bits(x) & kMantissaFloat) != 0; }
int NoEsFinit(const double *x) { return (Bits(*x) & kExponentDouble) == kExponentDouble; }
int NoEsFinitFloat(const float *x) { return (Bits(*x) & kExponentFloat) == kExponentFloat; }

int EsTextNaN(const char *text)
{
    if (!text) return 0;
    return (text[0] == 'n' || text[0] == 'N') && (text[1] == 'a' || text[1] == 'A') &&
           (text[2] == 'n' || text[2] == 'N') && text[3] == '\0';
}

int SigneDouble(double x)
{
    uint64_t b = Bits(x);
    if ((b & ~(1ull << 63)) == 0) return 0;
    return (b >> 63) ? -1 : 1;
}

int SigneFloat(float x)
{
    uint32_t b = Bits(x);
    if ((b & ~(1u << 31)) == 0) return 0;
    return (b >> 31) ? -1 : 1;
}

// With a value that is not finite, two NaN are equal whatever their bits, as are two infinities of
// one sign; a NaN against a number gives 1.
int DifereixenDoubles(double a, double b)
{
    bool fa = !NoEsFinit(&a), fb = !NoEsFinit(&b);
    if (fa && fb) return DifereixenDoublesSimple(a, b);
    if ((EsNaN(a) && EsNaN(b)) || InfinitsIguals(a, b)) return 0;
    return 1;
}

int DifereixenDoublesTolFloat(double a, double b)
{
    bool ia = EsInfinit(a), ib = EsInfinit(b);
    if (ia || ib) return InfinitsIguals(a, b) ? 0 : 1;
    if (EsNaN(a) && EsNaN(b)) return 0;
    return DifereixenDoublesTolFloatSimple(a, b);
}

// FLT_MAX and its negative are matched exactly before the tolerance, which would otherwise take a
// double just below FLT_MAX as equal to it.
int DifereixenDoublesRangFloat(double a, double b)
{
    const double m = FLT_MAX;
    if ((a == -m && b == -m) || (a == m && b == m)) return 0;
    if (a == -m || a == m || b == -m || b == m) return 1;
    if (EsNaN(a) && EsNaN(b)) return 0;
    // A true infinity would pass the relative rule against any finite value.
    if (EsInfinit(a) || EsInfinit(b)) return InfinitsIguals(a, b) ? 0 : 1;
    return DifereixenDoublesTolFloatSimple(a, b);
}

namespace {

// Read as integers, the bits of neighbouring floats differ by 1: 1.0f is 0x3F800000 and the next
// float 0x3F800001, so their distance is 1. Near zero this count explodes, hence the earlier test:
// with n = 25 and FLT_EPSILON, magnitudes up to about 2.98e-6 are equal among themselves.
template <class F, class I, class U> int DifereixenULP(F a, F b, int n, F epsilon, F bound, U sign_bit)
{
    auto near_zero = [&](F x) { return -bound <= x && x <= bound && std::fabs(x) <= F(n) * epsilon; };
    // This precedes the sign test so that 1e-7f and -1e-7f come out equal.
    if (near_zero(a)) return near_zero(b) ? 0 : 1;
    if (near_zero(b)) return 1;
    if (std::isinf(a) || std::isinf(b)) return a == b ? 0 : 1;
    if (std::isnan(a) || std::isnan(b)) return 1;
    U ba, bb;
    memcpy(&ba, &a, sizeof ba);
    memcpy(&bb, &b, sizeof bb);
    if ((ba & sign_bit) != (bb & sign_bit)) return 1;
    // Ordered images: the magnitude bits, negated for negative values.
    I ia = I(ba & ~sign_bit), ib = I(bb & ~sign_bit);
    if (ba & sign_bit) ia = -ia;
    if (bb & sign_bit) ib = -ib;
    I d = ia > ib ? ia - ib : ib - ia;
    return d > I(n) ? 1 : 0;
}

} // namespace

int DifereixenFloatsULP(float a, float b, int n, float epsilon)
{
    return DifereixenULP<float, int64_t, uint32_t>(a, b, n, epsilon, LIMIT_ZERO_ULP_FLOAT, 1u << 31);
}

int DifereixenDoublesULP(double a, double b, int n, double epsilon)
{
    return DifereixenULP<double, int64_t, uint64_t>(a, b, n, epsilon, LIMIT_ZERO_ULP_DOUBLE, 1ull << 63);
}

int DifereixenFloatsAprox(float a, float b) { return DifereixenFloatsULP(a, b, FACTOR_TOLERANCIA, FLT_EPSILON); }
int DifereixenDoublesAprox(double a, double b) { return DifereixenDoublesULP(a, b, FACTOR_TOLERANCIA, DBL_EPSILON); }
