// Sets the process's time zone (a POSIX TZ text, so that no zone database is needed) for one scope.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace tvtest {

class ZonaHoraria {
public:
    explicit ZonaHoraria(const char *tz)
    {
        const char *old = getenv("TZ");
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ZonaHoraria()
    {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// Central Europe, with daylight time from the last Sunday of March to the last Sunday of October.
constexpr const char *kZonaEuropa = "CET-1CEST,M3.5.0,M10.5.0/3";
// Eastern North America.
constexpr const char *kZonaNovaYork = "EST5EDT,M3.2.0,M11.1.0";
// India: no daylight time, half-hour offset.
constexpr const char *kZonaIndia = "IST-5:30";

} // namespace tvtest
