// Per-thread locales for a Windows build: the run-time keeps a locale per thread once asked to, and a
// locale made by newlocale remembers its name so that uselocale can set it.
#include <map>
#include <mutex>
#include <string>

#include <windows.h>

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
