// Numbers with the C conventions, on the per-thread locales.
#include "compat/cnumbers.h"

#include <clocale>
#include <cstdlib>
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

} // namespace

double StrtodC(const char *text, char **end) { return strtod_l(text, end, LocaleC()); }
float StrtofC(const char *text, char **end) { return strtof_l(text, end, LocaleC()); }

CNumbersScope::CNumbersScope() : previous_(LocaleC() ? (void *)uselocale(LocaleC()) : nullptr) {}
CNumbersScope::~CNumbersScope()
{
    if (previous_) uselocale((locale_t)previous_);
}

} // namespace compat
