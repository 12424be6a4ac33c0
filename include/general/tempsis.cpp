// The system's time records.
#include "general/tempsis.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "general/cadenes.h"
#include "general/missatge.h"

namespace {

// Converts instants between SYSTEMTIME, FILETIME, time_t, DOS words, the program's own date record
// and texts, and compares and checks them. Texts in fixed columns are laid over a template of
// zeros by Sobreposa, cut into numbers by Camp and stored by Acaba; the date record takes the same
// path by way of its text. File times change zone through a SYSTEMTIME, with their fraction of a
// second set apart. Most conversions do not check ranges, so ValidaSYSTEMTIME, or normalise set to
// 1, is there for doubtful input.
char g_iso_tempsis[40];
// The longest text of a style and its terminator; fields out of range are cut, never written beyond.
constexpr size_t kMidaText = 24;

int ComparaTempsis(unsigned a, unsigned b) { return a > b ? 1 : (a < b ? -1 : 0); }

// Joins the halves by shifting, as a FILETIME need not have the alignment of a 64-bit integer.
int64_t Valor(const FILETIME &f) { return int64_t((uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime); }

// Lays a text over a template of columns (at most 23 characters) and reads the fields.
struct Camps {
    int any, mes, dia, hora, minut, segon, mil;
};

// llarg must be at most 7 to leave room for the terminator. A column that does not start with a
// number gives 0.
int Camp(const char *w, int inici, int llarg)
{
    char buf[8];
    memcpy(buf, w + inici, size_t(llarg));
    buf[llarg] = 0;
    return atoi(buf);
}

// w must hold 24 characters. What the text lacks comes from the template: "2024-03-05" gets
// midnight, and a fraction ".5" becomes ".500", 500 milliseconds. A null text leaves all zeros.
void Sobreposa(char *w, const char *plantilla, const char *text)
{
    strcpy(w, plantilla);
    size_t n = text ? strlen(text) : 0;
    if (n > 23) n = 23;
    if (n) memcpy(w, text, n);
}

// With normalise 1 the trip through a file time rejects impossible dates and fills in the day of
// the week: nonzero when done, -1 when refused, with the fields left as read. Otherwise nothing is
// checked and the result is the milliseconds.
int Acaba(SYSTEMTIME *out, const Camps &c, int normalise)
{
    out->wYear = WORD(c.any);
    out->wMonth = WORD(c.mes);
    out->wDay = WORD(c.dia);
    out->wHour = WORD(c.hora);
    out->wMinute = WORD(c.minut);
    out->wSecond = WORD(c.segon);
    out->wMilliseconds = WORD(c.mil);
    if (normalise == 1) {
        FILETIME ft;
        if (!SystemTimeToFileTime(out, &ft)) return -1;
        return FileTimeToSystemTime(&ft, out);
    }
    out->wDayOfWeek = 0;
    return c.mil;
}

// Shifts a file time by the offset that a conversion of its whole seconds finds.
BOOL DesplacaFILETIME(const FILETIME *in, FILETIME *out, BOOL (*converteix)(const SYSTEMTIME *, SYSTEMTIME *))
{
    if (!in || !out) return FALSE;
    const uint64_t tick = 10000000ULL; // 100 ns intervals in a second
    uint64_t v = uint64_t(Valor(*in));
    // A SYSTEMTIME stops at milliseconds, so the part below a second is kept aside and added back
    // after the conversion: 51234567 is split into 50000000 and 1234567, and no 100 ns interval is
    // lost.
    uint64_t whole = v / tick * tick;
    FILETIME f{DWORD(whole), DWORD(whole >> 32)}, g;
    SYSTEMTIME a, b;
    if (!FileTimeToSystemTime(&f, &a) || !converteix(&a, &b) || !SystemTimeToFileTime(&b, &g)) return FALSE;
    uint64_t r = uint64_t(Valor(g)) + (v - whole);
    out->dwLowDateTime = DWORD(r);
    out->dwHighDateTime = DWORD(r >> 32);
    return TRUE;
}

} // namespace

// Goes from year to milliseconds and stops at the first difference. The day of the week is not
// compared.
int ComparaSYSTEMTIME(const SYSTEMTIME *a, const SYSTEMTIME *b)
{
    int r;
    if ((r = ComparaTempsis(a->wYear, b->wYear))) return r;
    if ((r = ComparaTempsis(a->wMonth, b->wMonth))) return r;
    if ((r = ComparaTempsis(a->wDay, b->wDay))) return r;
    if ((r = ComparaTempsis(a->wHour, b->wHour))) return r;
    if ((r = ComparaTempsis(a->wMinute, b->wMinute))) return r;
    if ((r = ComparaTempsis(a->wSecond, b->wSecond))) return r;
    return ComparaTempsis(a->wMilliseconds, b->wMilliseconds);
}

// Two times exactly one hour apart, either way, count as equal: 10:00:00 and 11:00:00 give 0, but
// 10:00:00 and 11:00:01 give -1. It works on copies, leaving the arguments as they were.
int ComparaSYSTEMTIMEToleranciaHora(const SYSTEMTIME *a, const SYSTEMTIME *b)
{
    SYSTEMTIME ta = *a, tb = *b;
    AvancaUnaHoraSYSTEMTIME(&tb);
    if (ComparaSYSTEMTIME(a, &tb) == 0) return 0;
    AvancaUnaHoraSYSTEMTIME(&ta);
    if (ComparaSYSTEMTIME(&ta, b) == 0) return 0;
    return ComparaSYSTEMTIME(a, b);
}

// Carries by hand through day, month and year: 31-12-2023 23:15 becomes 01-01-2024 00:15. The day
// of the week is not updated.
void AvancaUnaHoraSYSTEMTIME(SYSTEMTIME *t)
{
    if (++t->wHour < 24) return;
    t->wHour = 0;
    if (++t->wDay <= DiesMes(t->wMonth, t->wYear)) return;
    t->wDay = 1;
    if (++t->wMonth <= 12) return;
    t->wMonth = 1;
    t->wYear++;
}

// Positive when b is the later, with the fraction dropped: 1.1 seconds give 1. An invalid a gives
// INT32_MIN and an invalid b INT32_MAX. The difference must fit 32 bits, about 68 years.
int32_t SegonsEntreSYSTEMTIME(const SYSTEMTIME *a, const SYSTEMTIME *b)
{
    FILETIME fa, fb;
    if (!SystemTimeToFileTime(a, &fa)) return INT32_MIN;
    if (!SystemTimeToFileTime(b, &fb)) return INT32_MAX;
    return int32_t((Valor(fb) - Valor(fa)) / 10000000LL);
}

int ValidaSYSTEMTIME(const SYSTEMTIME *t, int show)
{
    // Indexed by the result code, so the order must follow the tests below.
    static const char *const kTextos[] = {"", "Invalid Year", "Invalid Month", "Invalid Day", "Invalid Hour",
                                          "Invalid Minute", "Invalid Second", "Invalid Millisecond"};
    int r = 0;
    // The first field at fault decides the code. The month is tested before the day because
    // DiesMes needs a valid one.
    if (t->wYear == 0) r = 1;
    else if (t->wMonth == 0 || t->wMonth > 12) r = 2;
    else if (t->wDay == 0 || t->wDay > DiesMes(t->wMonth, t->wYear)) r = 3;
    else if (t->wHour > 23) r = 4;
    else if (t->wMinute > 59) r = 5;
    else if (t->wSecond > 59) r = 6;
    else if (t->wMilliseconds > 999) r = 7;
    if (r && show) MostraMissatgeError(kTextos[r]);
    return r;
}

// By the zone's rules for the instant converted: the file-time conversions of Windows apply the offset in
// force now, an hour wrong for instants of the other season. Both validate the record as file times do.
BOOL SYSTEMTIME_UTC_a_Local(const SYSTEMTIME *utc, SYSTEMTIME *out)
{
    return SystemTimeToTzSpecificLocalTime(nullptr, utc, out);
}

BOOL SYSTEMTIME_Local_a_UTC(const SYSTEMTIME *local, SYSTEMTIME *out)
{
    // The null zone stands for the one active in the system.
    return TzSpecificLocalTimeToSystemTime(nullptr, local, out);
}

BOOL FILETIME_UTC_a_Local(const FILETIME *utc, FILETIME *out)
{
    return DesplacaFILETIME(utc, out, SYSTEMTIME_UTC_a_Local);
}

BOOL FILETIME_Local_a_UTC(const FILETIME *local, FILETIME *out)
{
    return DesplacaFILETIME(local, out, SYSTEMTIME_Local_a_UTC);
}

// mktime reads the fields as local time, and tm_isdst 0 makes it take them as standard time in any
// season. Milliseconds are dropped.
time_t SYSTEMTIME_a_TimeT(const SYSTEMTIME *t)
{
    struct tm tm {};
    tm.tm_year = t->wYear - 1900;
    tm.tm_mon = t->wMonth - 1;
    tm.tm_mday = t->wDay;
    tm.tm_hour = t->wHour;
    tm.tm_min = t->wMinute;
    tm.tm_sec = t->wSecond;
    tm.tm_isdst = 0;
    return mktime(&tm);
}

// Undoes the offsets of struct tm: a tm_year of 124 and a tm_mon of 0 give January 2024.
SYSTEMTIME *TM_a_SYSTEMTIME(SYSTEMTIME *out, const struct tm *tm)
{
    out->wYear = WORD(tm->tm_year + 1900);
    out->wMonth = WORD(tm->tm_mon + 1);
    out->wDayOfWeek = WORD(tm->tm_wday);
    out->wDay = WORD(tm->tm_mday);
    out->wHour = WORD(tm->tm_hour);
    out->wMinute = WORD(tm->tm_min);
    out->wSecond = WORD(tm->tm_sec);
    // The broken-down time has no fraction of a second.
    out->wMilliseconds = 0;
    return out;
}

// DOS packs hour, minute and second in 5, 6 and 5 bits, with seconds in steps of two, and years
// from 1980, month and day in 7, 4 and 5. 0x6B4F is 13:26:30 and 0x5865 is 05-03-2024. As in
// SYSTEMTIME_a_TimeT, the time is taken as local standard time.
time_t DataHoraDOS_a_TimeT(uint16_t time_word, uint16_t date_word)
{
    struct tm tm {};
    tm.tm_sec = 2 * (time_word & 0x1F);
    tm.tm_min = (time_word >> 5) & 0x3F;
    tm.tm_hour = (time_word >> 11) & 0x1F;
    tm.tm_mday = date_word & 0x1F;
    tm.tm_mon = ((date_word >> 5) & 0x0F) - 1;
    tm.tm_year = 1980 + ((date_word >> 9) & 0x7F) - 1900;
    tm.tm_isdst = 0;
    return mktime(&tm);
}

// Returns 0 whatever the record holds; the fields are not checked and the day of the week is set
// to 0.
int DataHora_a_SYSTEMTIME(const DATA_HORA *d, SYSTEMTIME *out)
{
    char data[32], hora[32], text[64];
    Data_a_CadenaDMA(d, data, sizeof data);
    Hora_a_Cadena(d, hora, sizeof hora);
    snprintf(text, sizeof text, "%s %s", data, hora);
    DataHoraDMA_a_SYSTEMTIME(text, out, 0);
    return 0;
}

// The text lives in one static buffer, so the next call overwrites it. The final Z is written
// without any conversion: t must already be in UTC.
char *SystemTime_a_CadenaISO8601(const SYSTEMTIME *t)
{
    snprintf(g_iso_tempsis, sizeof g_iso_tempsis, "%04hu-%02hu-%02huT%02hu:%02hu:%02hu.%03huZ", t->wYear, t->wMonth, t->wDay, t->wHour,
             t->wMinute, t->wSecond, t->wMilliseconds);
    return g_iso_tempsis;
}

// Returns how many fields were read, 7 for a full text. Fields after the point where reading stops
// keep their old values, so out should be initialised when the text may be short.
int CadenaISO8601_a_SYSTEMTIME(SYSTEMTIME *out, const char *text)
{
    if (!out || !text) return 0;
    return sscanf(text, "%hu-%hu-%huT%hu:%hu:%hu.%hu", &out->wYear, &out->wMonth, &out->wDay, &out->wHour,
                  &out->wMinute, &out->wSecond, &out->wMilliseconds);
}

// Only the columns count, not the separators, so each field needs its full width with leading
// zeros. The result is that of Acaba.
int DataHoraODBC_a_SYSTEMTIME(SYSTEMTIME *out, const char *text, int normalise)
{
    char w[24];
    Sobreposa(w, "0000-00-00 00:00:00.000", text);
    Camps c{Camp(w, 0, 4), Camp(w, 5, 2), Camp(w, 8, 2), Camp(w, 11, 2), Camp(w, 14, 2), Camp(w, 17, 2), Camp(w, 20, 3)};
    return Acaba(out, c, normalise);
}

int DataHoraDMA_a_SYSTEMTIME(const char *text, SYSTEMTIME *out, int normalise)
{
    char w[24];
    Sobreposa(w, "00-00-0000 00:00:00.000", text);
    Camps c{Camp(w, 6, 4), Camp(w, 3, 2), Camp(w, 0, 2), Camp(w, 11, 2), Camp(w, 14, 2), Camp(w, 17, 2), Camp(w, 20, 3)};
    return Acaba(out, c, normalise);
}

// out must hold 24 characters. Year 0 stands for no date and gives an empty text, even in styles 3
// and 4, which show only the time.
char *SYSTEMTIME_a_CadenaDMA(const SYSTEMTIME *t, char *out, int style)
{
    if (!out) return out;
    out[0] = 0;
    if (t->wYear == 0) return out;
    char text[64];
    switch (style) {
    case 1: snprintf(text, sizeof text, "%02hu-%02hu-%04hu %02hu:%02hu:%02hu", t->wDay, t->wMonth, t->wYear, t->wHour, t->wMinute, t->wSecond); break;
    case 2: snprintf(text, sizeof text, "%02hu-%02hu-%04hu", t->wDay, t->wMonth, t->wYear); break;
    case 3: snprintf(text, sizeof text, "%02hu:%02hu:%02hu.%03hu", t->wHour, t->wMinute, t->wSecond, t->wMilliseconds); break;
    case 4: snprintf(text, sizeof text, "%02hu:%02hu:%02hu", t->wHour, t->wMinute, t->wSecond); break;
    case 5: snprintf(text, sizeof text, "%02hu-%02hu-%04hu %02hu:%02hu", t->wDay, t->wMonth, t->wYear, t->wHour, t->wMinute); break;
    case 6: snprintf(text, sizeof text, "%02hu-%02hu-%04hu %02hu", t->wDay, t->wMonth, t->wYear, t->wHour); break;
    case 7: snprintf(text, sizeof text, "%02hu-%04hu", t->wMonth, t->wYear); break;
    case 8: snprintf(text, sizeof text, "%04hu", t->wYear); break;
    default:
        snprintf(text, sizeof text, "%02hu-%02hu-%04hu %02hu:%02hu:%02hu.%03hu", t->wDay, t->wMonth, t->wYear, t->wHour, t->wMinute,
                t->wSecond, t->wMilliseconds);
    }
    // A field out of range can print up to five digits, so the text is built in a wider buffer and
    // cut to 23 characters here.
    CopiaCadenaAcotada(out, text, kMidaText);
    return out;
}

// Follows the rules of SYSTEMTIME_a_CadenaDMA with the year first; styles 5 to 8 have no case here
// and give the full text with milliseconds.
char *SYSTEMTIME_a_CadenaAMD(const SYSTEMTIME *t, char *out, int style)
{
    if (!out) return out;
    out[0] = 0;
    if (t->wYear == 0) return out;
    char text[64];
    switch (style) {
    case 1: snprintf(text, sizeof text, "%04hu-%02hu-%02hu %02hu:%02hu:%02hu", t->wYear, t->wMonth, t->wDay, t->wHour, t->wMinute, t->wSecond); break;
    case 2: snprintf(text, sizeof text, "%04hu-%02hu-%02hu", t->wYear, t->wMonth, t->wDay); break;
    case 3: snprintf(text, sizeof text, "%02hu:%02hu:%02hu.%03hu", t->wHour, t->wMinute, t->wSecond, t->wMilliseconds); break;
    case 4: snprintf(text, sizeof text, "%02hu:%02hu:%02hu", t->wHour, t->wMinute, t->wSecond); break;
    default:
        snprintf(text, sizeof text, "%04hu-%02hu-%02hu %02hu:%02hu:%02hu.%03hu", t->wYear, t->wMonth, t->wDay, t->wHour, t->wMinute,
                t->wSecond, t->wMilliseconds);
    }
    CopiaCadenaAcotada(out, text, kMidaText);
    return out;
}

// "2024-03-05 14:07:09" in style 5 gives "05-03-2024 14:07". A null text, or one whose year reads
// as 0, gives an empty one.
char *FormataDataHoraODBC_a_DMA(const char *text, char *out, int style)
{
    SYSTEMTIME t{};
    DataHoraODBC_a_SYSTEMTIME(&t, text, 0);
    return SYSTEMTIME_a_CadenaDMA(&t, out, style);
}
