/*
 * Checks comparison, validation, arithmetic and conversion of SYSTEMTIME records, mostly by
 * turning the result back into text. One helper builds records without checking them, so
 * impossible dates can be fed in on purpose, and another prints them in full. Local times are
 * compared with what the operating system itself computes. On Linux, tests select a zone through
 * an object that lives as long as its scope; on Windows they run in the machine's own zone.
 */
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

#include "general/tempsis.h"
#include "obre_taules.h"
#include "testenv.h"
#ifndef _WIN32
#include "zona.h"
#endif

namespace {

// Fields are narrowed without any range check, and the day of the week stays 0 whatever the date,
// so a test that needs the real weekday has to get it elsewhere.
SYSTEMTIME T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    SYSTEMTIME t{};
    t.wYear = WORD(y);
    t.wMonth = WORD(mo);
    t.wDay = WORD(d);
    t.wHour = WORD(h);
    t.wMinute = WORD(mi);
    t.wSecond = WORD(s);
    t.wMilliseconds = WORD(ms);
    return t;
}

// Style 0 gives the full text, 23 characters and a terminator. It is copied into the string before
// buf goes out of scope.
std::string Text(const SYSTEMTIME &t)
{
    char buf[32];
    return SYSTEMTIME_a_CadenaAMD(&t, buf, 0);
}

TEST(SystemTimeRecords, CompareWithAndWithoutTolerance)
{
    // Three times one hour apart: a and b are equal within the tolerance in either order, while a
    // and c, two hours apart, are not.
    SYSTEMTIME a = T(2024, 3, 31, 1, 30), b = T(2024, 3, 31, 2, 30), c = T(2024, 3, 31, 3, 30);
    EXPECT_EQ(ComparaSYSTEMTIMEToleranciaHora(&a, &b), 0);
    EXPECT_EQ(ComparaSYSTEMTIMEToleranciaHora(&b, &a), 0);
    EXPECT_EQ(ComparaSYSTEMTIMEToleranciaHora(&a, &c), -1);
    EXPECT_EQ(ComparaSYSTEMTIME(&a, &b), -1);
    EXPECT_EQ(ComparaSYSTEMTIME(&c, &b), 1);
    SYSTEMTIME d = a;
    d.wDayOfWeek = 5;
    EXPECT_EQ(ComparaSYSTEMTIME(&a, &d), 0) << "the day of the week is ignored";
    // One millisecond is enough to decide the exact comparison.
    d.wMilliseconds = 1;
    EXPECT_EQ(ComparaSYSTEMTIME(&a, &d), -1);
    // 23:30 on 31 December plus one hour is 00:30 on 1 January, so the tolerance must carry
    // through day, month and year.
    SYSTEMTIME e = T(2023, 12, 31, 23, 30), f = T(2024, 1, 1, 0, 30);
    EXPECT_EQ(ComparaSYSTEMTIMEToleranciaHora(&e, &f), 0) << "the hour's advance crosses the year";
}

TEST(SystemTimeRecords, AdvanceOneHour)
{
    struct Cas {
        SYSTEMTIME de;
        const char *a;
    };
    // Covers the leap rules (2024 has a 29 February, 2023 does not, 2000 does as a multiple of
    // 400), a 30-day month, the year's end and an hour that carries nothing.
    const Cas casos[] = {{T(2024, 2, 28, 23), "2024-02-29 00:00:00.000"}, {T(2023, 2, 28, 23), "2023-03-01 00:00:00.000"},
                         {T(2000, 2, 29, 23), "2000-03-01 00:00:00.000"}, {T(2023, 1, 28, 23), "2023-01-29 00:00:00.000"},
                         {T(2023, 12, 31, 23), "2024-01-01 00:00:00.000"}, {T(2023, 4, 30, 23), "2023-05-01 00:00:00.000"},
                         {T(2023, 4, 30, 10), "2023-04-30 11:00:00.000"}};
    for (const auto &c : casos) {
        // The advance works in place, so each constant case is copied first.
        SYSTEMTIME t = c.de;
        AvancaUnaHoraSYSTEMTIME(&t);
        EXPECT_EQ(Text(t), c.a);
    }
}

TEST(SystemTimeRecords, Validate)
{
    tvtest::ResetUser();
    struct Cas {
        SYSTEMTIME t;
        int r;
    };
    // The result numbers the first bad field, 1 for the year to 7 for the milliseconds, with 0 for
    // a valid record. Month 0 and day 0 together give 2, so the month is judged before the day.
    const Cas casos[] = {{T(2023, 2, 29), 3}, {T(2023, 0, 0), 2}, {T(0, 1, 1), 1}, {T(2024, 2, 29), 0},
                         {T(2024, 1, 1, 24), 4}, {T(2024, 1, 1, 1, 60), 5}, {T(2024, 1, 1, 1, 1, 60), 6},
                         {T(2024, 1, 1, 1, 1, 1, 1000), 7}, {T(2024, 13, 1), 2}};
    // With 0 as second argument the check is silent; with 1, as below, it also shows a message
    // box.
    for (const auto &c : casos) EXPECT_EQ(ValidaSYSTEMTIME(&c.t, 0), c.r) << Text(c.t);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    SYSTEMTIME t = T(2023, 2, 29);
    ValidaSYSTEMTIME(&t, 1);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Invalid Day");
}

TEST(SystemTimeRecords, SecondsBetween)
{
    SYSTEMTIME a = T(2024, 1, 1), b = T(2023, 12, 31, 23, 59);
    // The result is second minus first: b lies one minute before a, hence -60.
    EXPECT_EQ(SegonsEntreSYSTEMTIME(&a, &b), -60);
    EXPECT_EQ(SegonsEntreSYSTEMTIME(&b, &a), 60);
    // 1.999 seconds later counts as 1.
    SYSTEMTIME c = T(2024, 1, 1, 0, 0, 1, 999);
    EXPECT_EQ(SegonsEntreSYSTEMTIME(&a, &c), 1) << "truncated toward zero";
    SYSTEMTIME dolent = T(2024, 13, 1);
    // The two extremes tell which argument was invalid: the minimum for the first, the maximum for
    // the second.
    EXPECT_EQ(SegonsEntreSYSTEMTIME(&dolent, &a), INT32_MIN);
    EXPECT_EQ(SegonsEntreSYSTEMTIME(&a, &dolent), INT32_MAX);
}

// The local time of a UTC instant as the system's zone has it, by a path of the system's own: on
// Windows its API with the zone's rules given explicitly, on Linux the C library in the zone of TZ.
bool LocalDelSistema(time_t t, SYSTEMTIME *utc, SYSTEMTIME *local)
{
    struct tm g {};
#ifdef _WIN32
    if (gmtime_s(&g, &t) != 0) return false;
    TM_a_SYSTEMTIME(utc, &g);
    utc->wMilliseconds = 0;
    TIME_ZONE_INFORMATION zona;
    if (GetTimeZoneInformation(&zona) == TIME_ZONE_ID_INVALID) return false;
    return SystemTimeToTzSpecificLocalTime(&zona, utc, local) != FALSE;
#else
    struct tm l {};
    if (!gmtime_r(&t, &g) || !localtime_r(&t, &l)) return false;
    TM_a_SYSTEMTIME(utc, &g);
    TM_a_SYSTEMTIME(local, &l);
    // struct tm has no fraction of a second, and the caller passes uninitialised records, so the
    // milliseconds are set explicitly.
    utc->wMilliseconds = local->wMilliseconds = 0;
    return true;
#endif
}

TEST(SystemTimeRecords, LocalAndUtcAsTheSystemZone)
{
#ifndef _WIN32
    // A zone with daylight time; a Windows process has the system's own zone, whatever TZ says.
    tvtest::ZonaHoraria zona(tvtest::kZonaEuropa);
#endif
    // Winter and summer instants, both sides of a change to daylight time, the epoch, a far year: each
    // takes the offset of its own season, whatever the season now.
    for (time_t t : {time_t(1700000000), time_t(1720000000), time_t(1711846800), time_t(1711846799), time_t(0),
                     time_t(4102444800)}) {
        // 1711846800 is 2024-03-31 01:00:00 UTC, when European clocks go forward, and 1711846799
        // the second before. In the European zone no instant here falls in the hour that repeats
        // in autumn, so the way back to UTC has a single answer.
        SYSTEMTIME utc, esperat, local, back;
        ASSERT_TRUE(LocalDelSistema(t, &utc, &esperat)) << t;
        EXPECT_EQ(utc.wMilliseconds, 0);
        ASSERT_TRUE(SYSTEMTIME_UTC_a_Local(&utc, &local));
        EXPECT_EQ(ComparaSYSTEMTIME(&local, &esperat), 0) << t << ": " << Text(local) << " for " << Text(esperat);
        EXPECT_EQ(local.wDayOfWeek, esperat.wDayOfWeek) << t;
        ASSERT_TRUE(SYSTEMTIME_Local_a_UTC(&local, &back));
        EXPECT_EQ(ComparaSYSTEMTIME(&back, &utc), 0) << t;
        // File times the same way, their fraction of a second kept.
        FILETIME fu, fe, fl, fb;
        ASSERT_TRUE(SystemTimeToFileTime(&utc, &fu));
        ASSERT_TRUE(SystemTimeToFileTime(&esperat, &fe));
        // Joins the two 32-bit halves into one count of 100-nanosecond units, so that file times
        // can be added to and compared.
        auto valor = [](const FILETIME &f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
        // 1234567 units are 0.1234567 s. A record holds whole milliseconds, so a conversion that
        // merely passed through one would keep 0.123 and fail here.
        uint64_t u = valor(fu) + 1234567;
        // The low half comes first in FILETIME; the cast to DWORD cuts off the upper bits.
        fu = FILETIME{DWORD(u), DWORD(u >> 32)};
        ASSERT_TRUE(FILETIME_UTC_a_Local(&fu, &fl));
        EXPECT_EQ(valor(fl), valor(fe) + 1234567) << t;
        ASSERT_TRUE(FILETIME_Local_a_UTC(&fl, &fb));
        EXPECT_EQ(valor(fb), u) << t;
    }
    // February 2024 has 29 days, so the conversion must refuse the 30th in both directions instead
    // of rolling over into March.
    SYSTEMTIME dolent = T(2024, 2, 30);
    SYSTEMTIME out;
    EXPECT_FALSE(SYSTEMTIME_UTC_a_Local(&dolent, &out));
    EXPECT_FALSE(SYSTEMTIME_Local_a_UTC(&dolent, &out));
    dolent = T(2024, 2, 3, 0, 0, 0, 1000);
    EXPECT_FALSE(SYSTEMTIME_UTC_a_Local(&dolent, &out)) << "milliseconds beyond 999";
}

#ifndef _WIN32
TEST(SystemTimeRecords, LocalTimeFollowsTheZoneOfTheProcess)
{
    // Only on Linux can a process change its own zone (TZ); the same instant then reads otherwise.
    SYSTEMTIME utc = T(2024, 7, 1, 12), local;
    struct Cas {
        const char *tz;
        int hora, minut;
    };
    // Noon UTC in July: two hours ahead in the European zone, four behind in New York, five and a
    // half ahead in India. The half hour shows that minutes are shifted too.
    const Cas casos[] = {{tvtest::kZonaEuropa, 14, 0}, {tvtest::kZonaNovaYork, 8, 0}, {tvtest::kZonaIndia, 17, 30}, {"UTC0", 12, 0}};
    for (const auto &c : casos) {
        // Declared inside the loop, so one case's zone object is gone before the next is made.
        tvtest::ZonaHoraria zona(c.tz);
        ASSERT_TRUE(SYSTEMTIME_UTC_a_Local(&utc, &local)) << c.tz;
        EXPECT_EQ(local.wHour, c.hora) << c.tz;
        EXPECT_EQ(local.wMinute, c.minut) << c.tz;
    }
}
#endif

TEST(SystemTimeRecords, CalendarTimes)
{
    SYSTEMTIME t = T(2024, 1, 15, 13, 45, 30);
    // 2024-01-15 13:45:34 in MS-DOS words: seconds field 17 means 34 seconds.
    uint16_t hora = uint16_t((13 << 11) | (45 << 5) | 17);
    // The year is counted from 1980 and sits above bit 9, the month above bit 5, the day in the
    // low five bits: 44, 1 and 15.
    uint16_t data = uint16_t(((2024 - 1980) << 9) | (1 << 5) | 15);
    // Both read as local time: 4 seconds apart in any zone.
    EXPECT_EQ(DataHoraDOS_a_TimeT(hora, data) - SYSTEMTIME_a_TimeT(&t), 4);
#ifndef _WIN32
    {
        tvtest::ZonaHoraria zona("UTC0");
        // With UTC as the local zone the results are fixed numbers, so an error common to both
        // conversions, which the difference above would hide, is caught.
        EXPECT_EQ(SYSTEMTIME_a_TimeT(&t), time_t(1705326330));
        EXPECT_EQ(DataHoraDOS_a_TimeT(hora, data), time_t(1705326334));
    }
    // Lives to the end of the test, so the July check below runs in a zone with daylight time.
    tvtest::ZonaHoraria estiu(tvtest::kZonaEuropa);
#endif
    SYSTEMTIME juliol = T(2024, 7, 1, 12);
    struct tm tm {};
    // tm_year counts from 1900 and tm_mon from 0: 124 and 6 are July 2024.
    tm.tm_year = 124;
    tm.tm_mon = 6;
    tm.tm_mday = 1;
    tm.tm_hour = 12;
    // Zero declares noon to be standard time although the European zone is on daylight time in
    // July. The conversion under test has to read the record in that same way to agree.
    tm.tm_isdst = 0;
    EXPECT_EQ(SYSTEMTIME_a_TimeT(&juliol), mktime(&tm)) << "read with the daylight flag cleared";
}

TEST(SystemTimeRecords, FixedColumnTexts)
{
    SYSTEMTIME t;
    // Any field the parser fails to write would stay at 65535 and show in the text.
    memset(&t, 0xFF, sizeof t);
    EXPECT_EQ(DataHoraODBC_a_SYSTEMTIME(&t, "2024-01-15", 0), 0);
    EXPECT_EQ(Text(t), "2024-01-15 00:00:00.000");
    EXPECT_EQ(t.wDayOfWeek, 0);
    // The return value is the milliseconds, so ".5" gives 500 and a text without a fraction gives
    // 0.
    EXPECT_EQ(DataHoraODBC_a_SYSTEMTIME(&t, "2024-01-15 13:45:30.5", 0), 500);
    EXPECT_EQ(t.wSecond, 30);
    EXPECT_EQ(DataHoraDMA_a_SYSTEMTIME("15-01-2024 13:45", &t, 0), 0);
    EXPECT_EQ(Text(t), "2024-01-15 13:45:00.000");
    // With 1 as last argument the date is also checked and its weekday filled in; -1 means it was
    // refused, as for 30 February below.
    EXPECT_NE(DataHoraODBC_a_SYSTEMTIME(&t, "2024-01-15 13:45", 1), -1);
    EXPECT_EQ(t.wDayOfWeek, 1) << "normalised: 15 January 2024 was a Monday";
    EXPECT_EQ(DataHoraODBC_a_SYSTEMTIME(&t, "2024-02-30", 1), -1);

    char out[32];
    // Seven milliseconds show the padding to three digits.
    SYSTEMTIME g = T(2024, 1, 15, 13, 45, 30, 7);
    struct Cas {
        int estil;
        const char *dma, *amd;
    };
    // Styles 5 to 8 shorten only the day-first text; the year-first function has short forms for 1
    // to 4 and falls back to the full text for the rest.
    const Cas casos[] = {{1, "15-01-2024 13:45:30", "2024-01-15 13:45:30"},
                         {2, "15-01-2024", "2024-01-15"},
                         {3, "13:45:30.007", "13:45:30.007"},
                         {4, "13:45:30", "13:45:30"},
                         {5, "15-01-2024 13:45", "2024-01-15 13:45:30.007"},
                         {6, "15-01-2024 13", "2024-01-15 13:45:30.007"},
                         {7, "01-2024", "2024-01-15 13:45:30.007"},
                         {8, "2024", "2024-01-15 13:45:30.007"},
                         {0, "15-01-2024 13:45:30.007", "2024-01-15 13:45:30.007"}};
    for (const auto &c : casos) {
        EXPECT_STREQ(SYSTEMTIME_a_CadenaDMA(&g, out, c.estil), c.dma) << c.estil;
        EXPECT_STREQ(SYSTEMTIME_a_CadenaAMD(&g, out, c.estil), c.amd) << c.estil;
    }
    // An all-zero record stands for no date and prints as an empty text, whatever the style tried
    // here.
    SYSTEMTIME zero{};
    EXPECT_STREQ(SYSTEMTIME_a_CadenaDMA(&zero, out, 7), "");
    EXPECT_STREQ(SYSTEMTIME_a_CadenaAMD(&zero, out, 1), "");
    strcpy(out, "2024-01-15 13:45:30.007");
    // Source and destination are the same buffer, so the text must be read completely before the
    // result is written.
    EXPECT_STREQ(FormataDataHoraODBC_a_DMA(out, out, 1), "15-01-2024 13:45:30");
    SYSTEMTIME enorme;
    memset(&enorme, 0xFF, sizeof enorme);
    // Room for exactly the 23 characters of a full text and its terminator, while each field now
    // holds 65535, more digits than its column has.
    char just[24];
    SYSTEMTIME_a_CadenaDMA(&enorme, just, 0);
    EXPECT_LT(strlen(just), sizeof just) << "out-of-range fields never overrun a 24-byte buffer";
}

TEST(SystemTimeRecords, IsoTexts)
{
    SYSTEMTIME t = T(2024, 1, 15, 13, 45, 30, 250);
    EXPECT_STREQ(SystemTime_a_CadenaISO8601(&t), "2024-01-15T13:45:30.250Z");
    SYSTEMTIME r{};
    // A weekday that does not match the date, to show that the parser leaves this field alone.
    r.wDayOfWeek = 4;
    // Returns how many fields were read: all seven here, three for the date alone below.
    EXPECT_EQ(CadenaISO8601_a_SYSTEMTIME(&r, "2024-01-15T13:45:30.250Z"), 7);
    EXPECT_EQ(ComparaSYSTEMTIME(&r, &t), 0);
    EXPECT_EQ(r.wDayOfWeek, 4);
    EXPECT_EQ(CadenaISO8601_a_SYSTEMTIME(&r, "2024-02-03"), 3);
}

TEST(SystemTimeRecords, FromDataHora)
{
    DATA_HORA d;
    // The last two digits are hundredths of a second: 25 becomes 250 milliseconds.
    Cadena_a_DataHora("20240115 13453025", &d, nullptr, nullptr, nullptr, 0, nullptr);
    SYSTEMTIME t;
    EXPECT_EQ(DataHora_a_SYSTEMTIME(&d, &t), 0);
    EXPECT_EQ(Text(t), "2024-01-15 13:45:30.250");
    // Month 99 and day 99 are not kept: the year survives and both become 0.
    Cadena_a_DataHora("20249999", &d, nullptr, nullptr, nullptr, 0, nullptr);
    DataHora_a_SYSTEMTIME(&d, &t);
    EXPECT_EQ(Text(t), "2024-00-00 00:00:00.000");
}

} // namespace
