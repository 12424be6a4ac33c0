// Numbers with the C conventions, on the per-thread locales.
#include "compat/cnumbers.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#ifdef _WIN32
#include "compat/win32.h" // the per-thread locales of the Windows run-time, under the POSIX names
#endif

namespace compat {

namespace {

locale_t LocaleC()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c;
}

#ifdef _WIN32
// The old msvcrt reads no "inf" or "nan"; the C library of Linux and the current Windows run-time do, so a
// file reads the same on both.
bool InfONan(const char *text, char **end, double *v)
{
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    bool negatiu = *p == '-';
    if (*p == '+' || *p == '-') p++;
    if (_strnicmp(p, "inf", 3) == 0) {
        p += _strnicmp(p, "infinity", 8) == 0 ? 8 : 3;
        *v = negatiu ? -HUGE_VAL : HUGE_VAL;
    } else if (_strnicmp(p, "nan", 3) == 0) {
        p += 3;
        *v = negatiu ? -NAN : NAN;
    } else {
        return false;
    }
    if (end) *end = const_cast<char *>(p);
    return true;
}
#endif

} // namespace

double StrtodC(const char *text, char **end)
{
#ifdef _WIN32
    double v;
    if (InfONan(text, end, &v)) return v;
#endif
    return strtod_l(text, end, LocaleC());
}

float StrtofC(const char *text, char **end)
{
#ifdef _WIN32
    double v;
    if (InfONan(text, end, &v)) return float(v);
#endif
    return strtof_l(text, end, LocaleC());
}

CNumbersScope::CNumbersScope() : previous_(LocaleC() ? (void *)uselocale(LocaleC()) : nullptr) {}
CNumbersScope::~CNumbersScope()
{
    if (previous_) uselocale((locale_t)previous_);
}

} // namespace compat
