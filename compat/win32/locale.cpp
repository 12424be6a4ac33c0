// Per-thread locales for a Windows build: the run-time keeps a locale per thread once asked to, and a
// locale made by newlocale remembers its name so that uselocale can set it.
#include <map>
#include <mutex>
#include <string>

#include <windows.h>

#include "compat/cnumbers.h"

namespace compat {

namespace {

std::mutex g_mutex;
std::map<locale_t, std::string> &Names()
{
    static std::map<locale_t, std::string> names;
    return names;
}
thread_local locale_t t_current = LC_GLOBAL_LOCALE;

} // namespace

locale_t newlocale(int mask, const char *name, locale_t base)
{
    if (!name) return nullptr;
    locale_t l = _create_locale(mask, name);
    if (!l) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    Names()[l] = name;
    return l;
}

locale_t uselocale(locale_t locale)
{
    locale_t previous = t_current;
    if (!locale) return previous;
    if (locale == LC_GLOBAL_LOCALE) {
        _configthreadlocale(_DISABLE_PER_THREAD_LOCALE);
    } else {
        std::string name;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            auto it = Names().find(locale);
            if (it == Names().end()) return nullptr;
            name = it->second;
        }
        _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
        setlocale(LC_ALL, name.c_str());
    }
    t_current = locale;
    return previous;
}

float strtof_l(const char *text, char **end, locale_t locale)
{
    locale_t previous = uselocale(locale);
    float v = strtof(text, end);
    if (previous) uselocale(previous);
    return v;
}

} // namespace compat

// Numbers with the C conventions (compat/cnumbers.h), on the locales above.
namespace compat {

namespace {

locale_t LocaleC()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c;
}

} // namespace

double StrtodC(const char *text, char **end) { return _strtod_l(text, end, LocaleC()); }
float StrtofC(const char *text, char **end) { return strtof_l(text, end, LocaleC()); }

CNumbersScope::CNumbersScope() : previous_(LocaleC() ? (void *)uselocale(LocaleC()) : nullptr) {}
CNumbersScope::~CNumbersScope()
{
    if (previous_) uselocale((locale_t)previous_);
}

} // namespace compat
