// Numeric comparison: the tolerant equality of doubles that the whole system applies, comparison in
// units of the last place, minimum and maximum of every scalar type, and classification of floats and
// doubles. Two doubles are equal when they differ by at most 25 x DBL_EPSILON x the larger magnitude
// (FLT_EPSILON for float data); there is no absolute threshold, so only zero equals zero.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#define FACTOR_TOLERANCIA 25
// The largest float, standing for the infinities of float data.
#define INFINIT_FLOAT FLT_MAX
// Near-zero bounds of the comparison in units of the last place.
#define LIMIT_ZERO_ULP_FLOAT 0.0001f
#define LIMIT_ZERO_ULP_DOUBLE 1e-9

// Minimum and maximum: on a tie both return the second argument.
inline uint8_t MinimByte(uint8_t a, uint8_t b) { return a < b ? a : b; }
inline uint8_t MaximByte(uint8_t a, uint8_t b) { return a > b ? a : b; }
inline int16_t MinimShort(int16_t a, int16_t b) { return a < b ? a : b; }
inline int16_t MaximShort(int16_t a, int16_t b) { return a > b ? a : b; }
inline uint16_t MinimUShort(uint16_t a, uint16_t b) { return a < b ? a : b; }
inline uint16_t MaximUShort(uint16_t a, uint16_t b) { return a > b ? a : b; }
inline int32_t MinimInt(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t MaximInt(int32_t a, int32_t b) { return a > b ? a : b; }
inline uint32_t MinimUnsigned(uint32_t a, uint32_t b) { return a < b ? a : b; }
inline uint32_t MaximUnsigned(uint32_t a, uint32_t b) { return a > b ? a : b; }
inline const void *MaximPunter(const void *a, const void *b) { return (uintptr_t)a > (uintptr_t)b ? a : b; }
inline int64_t MinimInt64(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t MaximInt64(int64_t a, int64_t b) { return a > b ? a : b; }
inline uint64_t MinimUInt64(uint64_t a, uint64_t b) { return a < b ? a : b; }
inline uint64_t MaximUInt64(uint64_t a, uint64_t b) { return a > b ? a : b; }
inline float MinimFloat(float a, float b) { return a < b ? a : b; }
inline float MaximFloat(float a, float b) { return a > b ? a : b; }
inline double MinimDouble(double a, double b) { return a < b ? a : b; }
inline double MaximDouble(double a, double b) { return a > b ? a : b; }

// Tolerant equality, in line where it is needed.
// An infinity equals only itself: the relative tolerance would make it equal to every finite number.
inline bool DoublesIguals(double a, double b)
{
    if (a == b) return true;
    return std::fabs(a - b) <= MaximDouble(std::fabs(a), std::fabs(b)) * DBL_EPSILON * FACTOR_TOLERANCIA &&
           std::isfinite(a) && std::isfinite(b);
}
inline bool DoublesIgualsTolFloat(double a, double b)
{
    if (a == b) return true;
    return std::fabs(a - b) <= MaximDouble(std::fabs(a), std::fabs(b)) * FLT_EPSILON * FACTOR_TOLERANCIA &&
           std::isfinite(a) && std::isfinite(b);
}
inline int DifereixenDoublesSimple(double a, double b) { return DoublesIguals(a, b) ? 0 : 1; }
inline int DifereixenDoublesTolFloatSimple(double a, double b) { return DoublesIgualsTolFloat(a, b) ? 0 : 1; }

// 1 different, 0 equal, with the non-finite values decided first.
int DifereixenDoubles(double a, double b);
int DifereixenDoublesTolFloat(double a, double b);
int DifereixenDoublesRangFloat(double a, double b);

// Distance in units of the last place (n: the largest distance still equal), with a near-zero test.
int DifereixenFloatsULP(float a, float b, int n, float epsilon);
int DifereixenDoublesULP(double a, double b, int n, double epsilon);
int DifereixenFloatsAprox(float a, float b);
int DifereixenDoublesAprox(double a, double b);

// Classification from the bit patterns.
int EsInfinit(double x);
int EsInfinitFloat(float x);
int EsNaN(double x);
int EsNaNFloat(float x);
int NoEsFinit(const double *x);
int NoEsFinitFloat(const float *x);
// "nan" in any mix of cases; null gives 0.
int EsTextNaN(const char *text);
// -1, 0 or 1: 0 for +0 and -0, -1 when the sign bit is set.
int SigneDouble(double x);
int SigneFloat(float x);
