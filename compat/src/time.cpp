// KERNEL32 time conversions and the time zone, over the C library's zone (TZ).
#include <climits>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include <windows.h>

namespace {

constexpr int64_t kEpochDifferenceTime = 11644473600LL; // seconds from 1601-01-01 to 1970-01-01
constexpr int64_t kTicks = 10000000LL;               // 100-nanosecond units in a second

// The high half is widened before the shift, which would otherwise push its bits out of 32. Values
// from 2^63 up come out negative, which FileTimeToSystemTime rejects.
int64_t ValueTime(const FILETIME &ft) { return int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime); }

FILETIME Make(int64_t v)
{
    FILETIME ft;
    ft.dwLowDateTime = DWORD(uint64_t(v) & 0xFFFFFFFFu);
    ft.dwHighDateTime = DWORD(uint64_t(v) >> 32);
    return ft;
}

// Division rounding down, where C++ rounds towards zero: -1 second over 86400 gives day -1, not
// day 0. Instants before 1970 depend on it.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int m, int y)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table unchecked; SystemTimeToFileTime tests the
    // month first.
    return m == 2 && Leap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before. For 1970-01-01, y becomes 1969, era 4 and yoe 369.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the March-based year: January is month 10 of it, so 1970-01-01 gives (153 * 10 + 2) /
    // 5 + 0 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. The example ends as 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of DaysFromCivil, through the same March-based years and 400-year eras; it also
// takes days before 1970.
void CivilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The leap days are taken out of the day count first, so that dividing by 365 cannot slip into
    // the next year near a year's end.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month from March as 0. Day 0 has doy 306, so mp is 1532 / 153 = 10, which gives d = 1 and m
    // = 1, and the year goes from 1969 up to 1970.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Seconds east of UTC in force at a UTC instant.
long OffsetAt(time_t t)
{
    struct tm tm;
    if (!localtime_r(&t, &tm)) return 0;
    return tm.tm_gmtoff;
}

// A file time moved by a number of seconds; false below the epoch of file times.
bool Shift(const FILETIME &in, long seconds, FILETIME *out)
{
    // The shift is made in 100-nanosecond units, so the fraction of a second survives it.
    int64_t r = ValueTime(in) + int64_t(seconds) * kTicks;
    if (r < 0) return false;
    *out = Make(r);
    return true;
}

// UTC to local time by the offset in force at the instant, and back: what the conversions of system times
// with the zone's own rules do.
bool ToLocalAt(const FILETIME &utc, FILETIME *local)
{
    return Shift(utc, OffsetAt(time_t(FloorDiv(ValueTime(utc), kTicks) - kEpochDifferenceTime)), local);
}

bool ToUtcAt(const FILETIME &local_time, FILETIME *utc)
{
    // The local time is first read as if it were UTC, only to get a trial offset. In a zone going
    // from +1 to +2 hours at 01:00 UTC, local 01:30 gives +2 at first, hence 23:30 UTC the day
    // before; the offset there is +1, and the result is 00:30 UTC.
    time_t local = time_t(FloorDiv(ValueTime(local_time), kTicks) - kEpochDifferenceTime);
    // The offset in force at the instant sought: two rounds settle a change of daylight time.
    return Shift(local_time, -OffsetAt(time_t(local - OffsetAt(local))), utc);
}

} // namespace

BOOL WINAPI FileTimeToSystemTime(const FILETIME *lpFileTime, LPSYSTEMTIME lpSystemTime)
{
    if (!lpFileTime || !lpSystemTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t v = ValueTime(*lpFileTime);
    if (v < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t secs = v / kTicks - kEpochDifferenceTime;
    // Rounded down, so that the second of the day stays within 0 to 86399 for dates before 1970
    // too.
    int64_t days = FloorDiv(secs, 86400);
    int64_t sod = secs - days * 86400;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    lpSystemTime->wYear = WORD(y);
    lpSystemTime->wMonth = WORD(m);
    lpSystemTime->wDay = WORD(d);
    // The 11 is 4 for Thursday plus 7, which keeps the sum positive when days % 7 is negative: day
    // -1 gives 10 % 7 = 3, a Wednesday.
    lpSystemTime->wDayOfWeek = WORD(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    lpSystemTime->wHour = WORD(sod / 3600);
    lpSystemTime->wMinute = WORD(sod / 60 % 60);
    lpSystemTime->wSecond = WORD(sod % 60);
    lpSystemTime->wMilliseconds = WORD(v % kTicks / 10000);
    return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, LPFILETIME lpFileTime)
{
    if (!lpSystemTime || !lpFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME &s = *lpSystemTime;
    // The order counts: the month is known to be valid before DaysInMonth uses it. wDayOfWeek is
    // neither checked nor used.
    if (s.wYear < 1601 || s.wYear > 30827 || s.wMonth < 1 || s.wMonth > 12 || s.wDay < 1 ||
        s.wDay > DaysInMonth(s.wMonth, s.wYear) || s.wHour > 23 || s.wMinute > 59 || s.wSecond > 59 ||
        s.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t secs = DaysFromCivil(s.wYear, s.wMonth, s.wDay) * 86400 + s.wHour * 3600 + s.wMinute * 60 + s.wSecond;
    *lpFileTime = Make((secs + kEpochDifferenceTime) * kTicks + int64_t(s.wMilliseconds) * 10000);
    return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME *lpFileTime, LPFILETIME lpLocalFileTime)
{
    // As Windows: by the offset in force now, daylight time included, whatever the season of the instant.
    if (!lpFileTime || !lpLocalFileTime || !Shift(*lpFileTime, OffsetAt(time(nullptr)), lpLocalFileTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME *lpLocalFileTime, LPFILETIME lpFileTime)
{
    // The same offset as FileTimeToLocalFileTime, so that one undoes the other.
    if (!lpLocalFileTime || !lpFileTime || !Shift(*lpLocalFileTime, -OffsetAt(time(nullptr)), lpFileTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

LONG WINAPI CompareFileTime(const FILETIME *lpFileTime1, const FILETIME *lpFileTime2)
{
    // Compared unsigned, so values with the top bit set rank as the largest and not as negative.
    uint64_t a = uint64_t(ValueTime(*lpFileTime1)), b = uint64_t(ValueTime(*lpFileTime2));
    return a < b ? -1 : (a > b ? 1 : 0);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    *lpSystemTimeAsFileTime = Make((int64_t(ts.tv_sec) + kEpochDifferenceTime) * kTicks + ts.tv_nsec / 100);
}

DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tzi)
{
    if (!tzi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    // The zeros also end the two names, since put copies at most 31 characters and writes no
    // terminator.
    memset(tzi, 0, sizeof *tzi);
    // localtime_r need not read TZ by itself, so the zone is loaded first.
    tzset();
    time_t now = time(nullptr);
    struct tm cur;
    localtime_r(&now, &cur);
    // The standard and daylight offsets of this year, from its two solstice months.
    long standard = cur.tm_isdst > 0 ? LONG_MIN : cur.tm_gmtoff;
    long daylight = cur.tm_isdst > 0 ? cur.tm_gmtoff : LONG_MIN;
    const char *std_name = cur.tm_isdst > 0 ? nullptr : cur.tm_zone;
    const char *dst_name = cur.tm_isdst > 0 ? cur.tm_zone : nullptr;
    for (int month : {0, 6}) {
        struct tm probe{};
        probe.tm_year = cur.tm_year;
        probe.tm_mon = month;
        probe.tm_mday = 15;
        probe.tm_hour = 12;
        // Lets mktime decide whether daylight time holds on the 15th of the month. January and
        // July cover both hemispheres.
        probe.tm_isdst = -1;
        time_t t = mktime(&probe);
        struct tm got;
        localtime_r(&t, &got);
        if (got.tm_isdst > 0 && daylight == LONG_MIN) {
            daylight = got.tm_gmtoff;
            dst_name = got.tm_zone;
        } else if (got.tm_isdst <= 0 && standard == LONG_MIN) {
            standard = got.tm_gmtoff;
            std_name = got.tm_zone;
        }
    }
    // Reached when now and both probes are in daylight time: the standard offset is then taken as
    // one hour less.
    if (standard == LONG_MIN) standard = daylight - 3600;
    // A bias is the minutes to add to local time to get UTC, hence the sign: an offset of 3600
    // seconds gives -60. With daylight time at 7200, DaylightBias is another -60, on top of Bias.
    tzi->Bias = LONG(-standard / 60);
    tzi->StandardBias = 0;
    tzi->DaylightBias = daylight == LONG_MIN ? 0 : LONG(-(daylight - standard) / 60);
    auto put = [](WCHAR *dest, const char *name) {
        for (int i = 0; name && name[i] && i < 31; i++) dest[i] = WCHAR((unsigned char)name[i]);
    };
    put(tzi->StandardName, std_name);
    put(tzi->DaylightName, dst_name);
    // As Windows: a zone that never changes to daylight time reports neither season.
    if (daylight == LONG_MIN) return TIME_ZONE_ID_UNKNOWN;
    return cur.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

BOOL WINAPI SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION *lpTimeZoneInformation,
                                            const SYSTEMTIME *lpUniversalTime, LPSYSTEMTIME lpLocalTime)
{
    // Only the C library's zone is supported, so a caller's own zone is refused. A null input time
    // is left to SystemTimeToFileTime, which sets the error itself.
    if (lpTimeZoneInformation || !lpLocalTime) {
        SetLastError(lpTimeZoneInformation ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FILETIME utc, local;
    if (!SystemTimeToFileTime(lpUniversalTime, &utc)) return FALSE;
    if (!ToLocalAt(utc, &local)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The detour through FILETIME lets the offset carry over days, months and years without any
    // calendar work here.
    return FileTimeToSystemTime(&local, lpLocalTime);
}

BOOL WINAPI TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION *lpTimeZoneInformation,
                                            const SYSTEMTIME *lpLocalTime, LPSYSTEMTIME lpUniversalTime)
{
    if (lpTimeZoneInformation || !lpUniversalTime) {
        SetLastError(lpTimeZoneInformation ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FILETIME local, utc;
    if (!SystemTimeToFileTime(lpLocalTime, &local)) return FALSE;
    if (!ToUtcAt(local, &utc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return FileTimeToSystemTime(&utc, lpUniversalTime);
}
