// Dates, times and periods, and their texts.
#include "general/datahora.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/cadenes.h"
#include "general/codipag.h"
#include "general/datfitx.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nombtext.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "general/tempsis.h"

namespace {

// Mark of a longitude that has not been given. IniciaHoraDataHora stores it; LongitudValida and
// MinutsLongitud refuse it with either sign, so that no solar conversion starts from it.
constexpr double kNoDefinit = 2.9e301;

// Static result buffers: a returned pointer holds its text until the next call of the same
// function overwrites it, so a caller that needs it longer must copy it. The compact and the ISO
// zone texts have separate buffers and can be held together.
char g_text_actual[40];
char g_text_actual_zona[48];
char g_zona[16];
char g_zona_iso[16];
char g_iso_datahora[48];
char g_iso_data[24];
char g_dma[32];
char g_hora[32];

// Years 0 and 9999 both count as no date, as does a null pointer. The comparisons and the readable
// and ISO writers rely on this test, whereas DataHora_a_Cadena takes only null or year 0 as empty.
bool SenseData(const DATA_HORA *d) { return !d || d->any == 0 || d->any == 9999; }

bool LongitudValida(double l)
{
    if (std::isnan(l) || std::isinf(l)) return false;
    if (DoublesIguals(std::fabs(l), kNoDefinit)) return false;
    return l >= -180.0 && l <= 180.0;
}

// No date: year 0, month and day 99, no time; offset and longitude left as they are.
void BuidaData(DATA_HORA *d)
{
    d->any = 0;
    d->mes = 99;
    d->dia = 99;
    d->tipus_hora = TIPUS_HORA_CAP;
    d->hora = 99;
    d->minut = 99;
    d->segon = 99;
    d->centesimes = 100;
}

// The local date and time at one instant, with hundredths.
struct Ara {
    struct tm tm;
    int centesimes;
};

Ara DonaAra()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // Seconds and hundredths are cut from the same millisecond count, so that they belong to one
    // instant. The division truncates: a remainder of 257 ms gives 25 hundredths.
    time_t segons = time_t(ms / 1000);
    Ara a;
    localtime_s(&a.tm, &segons);
    a.centesimes = int(ms % 1000 / 10);
    return a;
}

// The date as the number yyyymmdd. tm_year counts from 1900 and tm_mon from 0, hence the
// corrections: 15 March 2024 gives 20240315.
int32_t DataEnter(const Ara &a) { return (a.tm.tm_year + 1900) * 10000 + (a.tm.tm_mon + 1) * 100 + a.tm.tm_mday; }
// The time as hhmmsscc: 14:30:25.50 gives 14302550. Morning hours lose their leading zero in the
// number (09:05 is 9050000), which is why the texts made from it are padded to eight digits; the
// parser counts its pairs from the right.
int32_t HoraCentesimesEnter(const Ara &a)
{
    return a.tm.tm_hour * 1000000 + a.tm.tm_min * 10000 + a.tm.tm_sec * 100 + a.centesimes;
}

// The offset in force now (minutes to add to local time to obtain UTC), or false when the system cannot
// tell its zone. A zone without daylight time reports neither season (UTC, India, Japan...): its bias
// holds all the same.
bool DesplacamentActual(int16_t *offset)
{
    TIME_ZONE_INFORMATION tz;
    DWORD r = GetTimeZoneInformation(&tz);
    // The seasonal bias is added to the base one: Bias -60 with DaylightBias -60 gives -120, which
    // ZonaText writes as +0200 or, in ISO form, +02:00.
    if (r == TIME_ZONE_ID_DAYLIGHT) *offset = int16_t(tz.Bias + tz.DaylightBias);
    else if (r == TIME_ZONE_ID_STANDARD || r == TIME_ZONE_ID_UNKNOWN) *offset = int16_t(tz.Bias + tz.StandardBias);
    else return false;
    return true;
}

// Leading decimal digits of a text as an unsigned number; false without any digit or beyond 32 bits.
bool LlegeixDigits(const char *text, uint32_t *out)
{
    uint64_t v = 0;
    int n = 0;
    // The limit is tested after each digit, so the 64-bit accumulator cannot overflow however long
    // the text is. Reading stops at the first character that is not a digit; callers check the
    // whole text with EsNombre first.
    for (const char *p = text; *p >= '0' && *p <= '9'; p++, n++) {
        v = v * 10 + uint64_t(*p - '0');
        if (v > 0xFFFFFFFFull) return false;
    }
    *out = uint32_t(v);
    return n > 0;
}

bool EsNombre(const char *text)
{
    // The classifier takes a writable pointer, so it is given a private copy and the caller's text
    // stays as it was.
    std::string copia = text;
    int c = ClassificaCadenaNumerica(copia.data(), nullptr);
    return c >= 1 && c <= 3;
}

// Appends what fits and keeps the NUL: with size 10 and len 7 only 2 characters of a longer text
// go in. len grows by what was really written, so calls can be chained and len returned as the
// final length.
void Afegeix(char *out, size_t size, size_t &len, const char *text)
{
    if (size == 0) return;
    size_t n = strlen(text);
    if (len + n > size - 1) n = len < size - 1 ? size - 1 - len : 0;
    memcpy(out + len, text, n);
    len += n;
    out[len] = 0;
}

} // namespace

// ---- Construction and calendar ----

DATA_HORA *IniciaDataHora(DATA_HORA *d)
{
    if (!d) return d;
    d->any = 0;
    d->mes = 99;
    d->dia = 99;
    // The time half is reset by the function that also serves on its own, so an unset time has one
    // definition. The parsers here start with this call, and the parts they do not reach keep
    // their unknown marks.
    return IniciaHoraDataHora(d);
}

// Resets the time and leaves year, month and day alone. The offset becomes 0 and the longitude
// undefined, so a longitude needed for solar time must be set after this call, not before.
DATA_HORA *IniciaHoraDataHora(DATA_HORA *d)
{
    if (!d) return d;
    d->tipus_hora = TIPUS_HORA_CAP;
    d->hora = 99;
    d->minut = 99;
    d->segon = 99;
    // Hundredths use 100 as their unknown mark because 99 is a real value for them; for hours,
    // minutes and seconds 99 is out of range and can serve.
    d->centesimes = 100;
    d->desplacament = 0;
    d->longitud = kNoDefinit;
    return d;
}

PERIODE *IniciaPeriode(PERIODE *p)
{
    if (!p) return p;
    IniciaDataHora(&p->inici);
    IniciaDataHora(&p->fi);
    // An unmarked period is written by LlistaPeriodes_a_Cadena even when it is asked to skip
    // marked ones.
    p->marca = 0;
    return p;
}

// Makes the record consistent: once a part is unknown, so are all the finer ones. Status 1 also
// wipes the year. The status comes back unchanged, so that the parsers can end with a single
// return of this call.
int NormalitzaDataHora(DATA_HORA *d, int status)
{
    if (!d) return status;
    if (status == 1) d->any = 0;
    // The tests must run from year down to hundredths, since each one sets the mark that the next
    // one looks for. A record with day 99 loses its time type here, then its hour and offset, and
    // so on down to hundredths 100.
    if (d->any == 0) d->mes = 99;
    if (d->mes == 99) d->dia = 99;
    if (d->dia == 99) d->tipus_hora = TIPUS_HORA_CAP;
    if (d->tipus_hora == TIPUS_HORA_CAP) {
        d->hora = 99;
        d->desplacament = 0;
    }
    if (d->hora == 99) d->minut = 99;
    if (d->minut == 99) d->segon = 99;
    if (d->segon == 99) d->centesimes = 100;
    return status;
}

// Gregorian rule: 2000 and 2024 give 29 for February, 1900 gives 28. The month is not checked; a
// value outside 1 to 12, the unknown mark 99 included, gives 31.
int DiesMes(int month, int year)
{
    if (month == 2) return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
    if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
    return 31;
}

// ---- The current date and time ----

time_t DonaTempsActual(void) { return time(nullptr); }

int DonaDataAvui(int *day, int *month, int *year)
{
    Ara a = DonaAra();
    if (day) *day = a.tm.tm_mday;
    if (month) *month = a.tm.tm_mon + 1;
    if (year) *year = a.tm.tm_year + 1900;
    return a.tm.tm_mday;
}

int32_t DonaDataAvuiEnter(void) { return DataEnter(DonaAra()); }

int32_t DonaHoraActualEnter(void)
{
    Ara a = DonaAra();
    return a.tm.tm_hour * 10000 + a.tm.tm_min * 100 + a.tm.tm_sec;
}

int32_t DonaHoraActualCentesimesEnter(void) { return HoraCentesimesEnter(DonaAra()); }

char *DonaTextDataHoraActual(void)
{
    // Date and time from one reading of the clock, so that midnight cannot split them.
    Ara a = DonaAra();
    snprintf(g_text_actual, sizeof g_text_actual, "%08ld %08ld", long(DataEnter(a)), long(HoraCentesimesEnter(a)));
    return g_text_actual;
}

char *DonaTextDataHoraActualAmbZona(void)
{
    // The zone is obtained before the clock is read, and without it the text stays empty.
    // DonaDataHoraActual takes that empty text as failure instead of reporting a time without
    // offset.
    int16_t offset;
    g_text_actual_zona[0] = 0;
    if (!DesplacamentActual(&offset)) return g_text_actual_zona;
    Ara a = DonaAra();
    snprintf(g_text_actual_zona, sizeof g_text_actual_zona, "%08ld %08ld%s", long(DataEnter(a)),
             long(HoraCentesimesEnter(a)), DesplacamentUTC_a_Cadena(offset));
    return g_text_actual_zona;
}

int DonaDataHoraActualLocal(DATA_HORA *d)
{
    if (!d) return 1;
    // The current time goes through its text and the common parser, so the record obeys the same
    // rules as one read from a file. Without a zone suffix the parser marks it TIPUS_HORA_LOCAL.
    return Cadena_a_DataHora(DonaTextDataHoraActual(), d, nullptr, nullptr, nullptr, 0, nullptr) == 0 ? 0 : 1;
}

int DonaDataHoraActual(DATA_HORA *d)
{
    if (!d) return 1;
    const char *text = DonaTextDataHoraActualAmbZona();
    if (!text[0]) return 1;
    // The suffix +hhmm or -hhmm in the text makes the parser set TIPUS_HORA_DESPLACAMENT and store
    // the offset in force now.
    return Cadena_a_DataHora(text, d, nullptr, nullptr, nullptr, 0, nullptr) == 0 ? 0 : 1;
}

// ---- Arithmetic and conversion ----

int SumaMinutsDataHora(int16_t minutes, DATA_HORA *d)
{
    if (!d) return 0;
    int m = minutes;
    // The parts all carry the sign of the total: -90 splits into -30 minutes, -1 hour and 0 days.
    // A 16-bit total is at most 546 hours, that is 22 days and some hours, so a sum crosses at
    // most one month boundary.
    int part_minut = m % 60;
    int part_hora = (m / 60) % 24;
    int part_dia = (m / 60) / 24;
    int hora_extra = 0, dia_extra = 0;
    // Without a known hour the hour step is skipped and no carry reaches the day; whole days in
    // the total are still added.
    bool amb_hora = d->tipus_hora != TIPUS_HORA_CAP && d->hora != 99;
    // Forward carry goes minute, hour, day, and each step needs the carry of the one before. 31
    // January 23:30 plus 90: minute 60 becomes 0 with carry, hour 25 becomes 1 with carry, day 32
    // becomes 1 and the month February.
    if (m > 0) {
        if (d->minut != 99) {
            int v = d->minut + part_minut;
            if (v > 59) {
                v %= 60;
                hora_extra = 1;
            }
            d->minut = uint8_t(v);
        }
        if (amb_hora) {
            int v = d->hora + part_hora + hora_extra;
            if (v > 23) {
                v %= 24;
                dia_extra = 1;
            }
            d->hora = uint8_t(v);
        }
        if (d->dia != 99 && d->mes != 99) {
            int v = d->dia + part_dia + dia_extra;
            // The length is taken from the month being left, before the month is advanced, because
            // it is that month's days that have to be subtracted.
            int llarg = DiesMes(d->mes, d->any);
            if (v > llarg) {
                v %= llarg;
                if (v == 0) v = llarg;
                if (++d->mes > 12) {
                    d->mes = 1;
                    d->any++;
                }
            }
            d->dia = uint8_t(v);
        }
    } else {
        // Borrowing works the same way downwards. 1 March 2024 00:30 minus 90: minute 0, hour -1
        // becomes 23 with a borrow, day 0 goes back to February and becomes 0 + 29 = 29.
        if (d->minut != 99) {
            int v = d->minut + part_minut;
            if (v < 0) {
                v += 60;
                hora_extra = -1;
            }
            d->minut = uint8_t(v);
        }
        if (amb_hora) {
            int v = d->hora + part_hora + hora_extra;
            if (v < 0) {
                v += 24;
                dia_extra = -1;
            }
            d->hora = uint8_t(v);
        }
        if (d->dia != 99 && d->mes != 99) {
            int v = d->dia + part_dia + dia_extra;
            if (v <= 0) {
                // The month, and in January the year, must step back before DiesMes is called: the
                // days to add are those of the month being entered.
                if (d->mes == 1) {
                    d->mes = 12;
                    d->any--;
                } else {
                    d->mes--;
                }
                v += DiesMes(d->mes, d->any);
            }
            d->dia = uint8_t(v);
        }
    }
    return 0;
}

int MinutsLongitud(double longitude, int16_t *minutes)
{
    // The earth turns 15 degrees an hour, so a degree is worth 4 minutes. Longitude 2.5 gives 10;
    // fractions are cut towards zero, and western (negative) longitudes give negative minutes.
    if (!minutes || std::isinf(longitude) || std::isnan(longitude) || DoublesIguals(std::fabs(longitude), kNoDefinit))
        return 1;
    *minutes = int16_t(std::trunc(longitude * 60.0 / 15.0));
    return 0;
}

int DataHora_a_UTC(const DATA_HORA *src, DATA_HORA *out)
{
    if (!src || !out) return 1;
    switch (src->tipus_hora) {
    case TIPUS_HORA_UTC: *out = *src; return 0;
    case TIPUS_HORA_DESPLACAMENT: {
        // An unknown offset cannot be undone.
        if (src->desplacament == DESPLACAMENT_UTC_DESCONEGUT) return 1;
        // The offset is saved first because src and out may be the same record, and clearing
        // out->desplacament would then lose it. Being the minutes from local time to UTC, it is
        // added with its own sign.
        int16_t despl = src->desplacament;
        *out = *src;
        out->tipus_hora = TIPUS_HORA_UTC;
        out->desplacament = 0;
        return SumaMinutsDataHora(despl, out);
    }
    case TIPUS_HORA_SOLAR: return HoraSolar_a_UTC(src, out);
    default: return 1;
    }
}

int HoraSolar_a_UTC(const DATA_HORA *src, DATA_HORA *out)
{
    if (!src || !out) return 1;
    if (src->tipus_hora == TIPUS_HORA_UTC) {
        *out = *src;
        return 0;
    }
    if (src->tipus_hora == TIPUS_HORA_DESPLACAMENT) return DataHora_a_UTC(src, out);
    int16_t minuts;
    // Solar time can only be undone with a longitude between -180 and 180 in the record itself;
    // otherwise the call fails and out is not written.
    if (src->tipus_hora != TIPUS_HORA_SOLAR || !LongitudValida(src->longitud) || MinutsLongitud(src->longitud, &minuts))
        return 1;
    *out = *src;
    out->tipus_hora = TIPUS_HORA_UTC;
    // Solar time runs ahead of UTC east of Greenwich, hence the minus sign: at 15 degrees east,
    // 12:00 solar is 11:00 UTC.
    return SumaMinutsDataHora(int16_t(-minuts), out);
}

int DataHora_a_HoraSolar(const DATA_HORA *src, DATA_HORA *out)
{
    if (!src || !out) return 1;
    if (src->tipus_hora == TIPUS_HORA_SOLAR) {
        *out = *src;
        return 0;
    }
    // Everything goes through UTC first. A plain local time is refused, since nothing in the
    // record tells how far it is from UTC.
    DATA_HORA utc;
    if (src->tipus_hora == TIPUS_HORA_DESPLACAMENT) {
        if (DataHora_a_UTC(src, &utc)) return 1;
    } else if (src->tipus_hora == TIPUS_HORA_UTC) {
        utc = *src;
    } else {
        return 1;
    }
    int16_t minuts;
    // The longitude comes from the source record, copied along with the rest into utc; a source
    // without one cannot be given solar time.
    if (!LongitudValida(utc.longitud) || MinutsLongitud(utc.longitud, &minuts)) return 1;
    *out = utc;
    out->tipus_hora = TIPUS_HORA_SOLAR;
    return SumaMinutsDataHora(minuts, out);
}

// ---- Comparison ----

namespace {

// Compares two parts where 'unknown' marks no value: 2 when both are unknown (stop comparing).
int ComparaPart(int a, int b, int unknown)
{
    if (a == unknown && b == unknown) return 2;
    // An unknown part sorts before a known one: a date with only year and month comes before one
    // in the same month with a day.
    if (a == unknown) return -1;
    if (b == unknown || b < a) return 1;
    if (a < b) return -1;
    return 0;
}

// Compares the fields as they stand, from year to hundredths. *iguals is set only for two real
// dates that agree; when neither has a date the result is 0 but *iguals stays false, so the
// callers do not clear anything. If just one has a date the result is -1, whichever side it is on.
int ComparaSenseZona(const DATA_HORA *a, const DATA_HORA *b, bool *iguals)
{
    *iguals = false;
    bool fa = SenseData(a), fb = SenseData(b);
    if (fa && fb) return 0;
    if (fa || fb) return -1;
    if (a->any != b->any) return a->any > b->any ? 1 : -1;
    int r;
    bool tipus_diferents = false;
    // The loop runs once; it exists so that break can mean "both unknown from here on, equal so
    // far" and jump to the final test, while return gives an order already decided.
    do {
        if ((r = ComparaPart(a->mes, b->mes, 99)) == 2) break;
        if (r) return r;
        if ((r = ComparaPart(a->dia, b->dia, 99)) == 2) break;
        if (r) return r;
        if (a->tipus_hora == TIPUS_HORA_CAP && b->tipus_hora == TIPUS_HORA_CAP) break;
        if (a->tipus_hora == TIPUS_HORA_CAP) return -1;
        if (b->tipus_hora == TIPUS_HORA_CAP) return 1;
        // Different time types do not end the comparison: the clock values are compared first and
        // decide if they differ. Only when they agree does the type difference give -1, so such
        // records are never reported equal.
        tipus_diferents = a->tipus_hora != b->tipus_hora;
        if ((r = ComparaPart(a->hora, b->hora, 99)) == 2) break;
        if (r) return r;
        if ((r = ComparaPart(a->minut, b->minut, 99)) == 2) break;
        if (r) return r;
        if ((r = ComparaPart(a->segon, b->segon, 99)) == 2) break;
        if (r) return r;
        if ((r = ComparaPart(a->centesimes, b->centesimes, 100)) == 2) break;
        if (r) return r;
    } while (false);
    if (tipus_diferents) return -1;
    *iguals = true;
    return 0;
}

} // namespace

int ComparaDataHoraMateixaZona(const DATA_HORA *a, DATA_HORA *b, int clear)
{
    bool iguals;
    int r = ComparaSenseZona(a, b, &iguals);
    // With clear set, b is blanked when it repeats a; the period reader uses this to turn an end
    // equal to the start into no end.
    if (iguals && clear && b) BuidaData(b);
    return r;
}

int ComparaDataHora(const DATA_HORA *a, DATA_HORA *b, int clear)
{
    if (!a || !b) return ComparaDataHoraMateixaZona(a, b, clear);
    // Conversions are done on copies, so the caller's records keep their own zones. If a
    // conversion fails, as with an unknown offset, the original fields are compared instead.
    DATA_HORA ta = *a, tb = *b, tmp;
    int ka = a->tipus_hora, kb = b->tipus_hora;
    if (ka == TIPUS_HORA_DESPLACAMENT && kb == TIPUS_HORA_UTC) {
        if (DataHora_a_UTC(a, &tmp) == 0) ta = tmp;
    } else if (ka == TIPUS_HORA_UTC && kb == TIPUS_HORA_DESPLACAMENT) {
        // Only offset and UTC times are brought together. 12:00 with +0200 and 10:00 with Z
        // compare equal; local and solar times are compared as written.
        if (DataHora_a_UTC(b, &tmp) == 0) tb = tmp;
    } else if (ka == TIPUS_HORA_DESPLACAMENT && kb == TIPUS_HORA_DESPLACAMENT && a->desplacament != b->desplacament) {
        if (DataHora_a_UTC(a, &tmp) == 0) ta = tmp;
        if (DataHora_a_UTC(b, &tmp) == 0) tb = tmp;
    }
    bool iguals;
    int r = ComparaSenseZona(&ta, &tb, &iguals);
    // The original b is blanked, not the converted copy, which is gone on return.
    if (iguals && clear) BuidaData(b);
    return r;
}

// Exact difference, field by field and without conversion: 12:00+0200 and 10:00Z differ here
// though ComparaDataHora calls them equal. The longitude is not looked at.
int DifereixenDataHora(const DATA_HORA *a, const DATA_HORA *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    return (a->any != b->any || a->mes != b->mes || a->dia != b->dia || a->tipus_hora != b->tipus_hora ||
            a->hora != b->hora || a->minut != b->minut || a->segon != b->segon || a->centesimes != b->centesimes ||
            a->desplacament != b->desplacament)
               ? 1
               : 0;
}

// 0 means equal and 1 different, the marks included; there is no order in the result.
int ComparaPeriodes(const PERIODE *a, const PERIODE *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    if (a->marca != b->marca) return 1;
    return (DifereixenDataHora(&a->inici, &b->inici) || DifereixenDataHora(&a->fi, &b->fi)) ? 1 : 0;
}

// Here 1 means equal, the reverse of ComparaPeriodes. The lists must match position by position,
// so the same periods in another order count as different.
int ComparaLlistesPeriodes(int32_t count_a, const PERIODE *a, int32_t count_b, const PERIODE *b)
{
    if (count_a != count_b) return 0;
    if (!a && !b) return 1;
    if (!a || !b) return count_a == 0 ? 1 : 0;
    for (int32_t i = 0; i < count_a; i++)
        if (ComparaPeriodes(&a[i], &b[i])) return 0;
    return 1;
}

// An instant is a period with no end, or with an end that ComparaDataHora finds equal to the
// start, zones considered. A null period counts as an instant too.
int EsPeriodeInstant(const PERIODE *p)
{
    if (!p) return 1;
    if (p->fi.any == 0 || p->fi.any == 9999) return 1;
    // ComparaDataHora takes its second record as writable, so the const start is passed as a copy.
    DATA_HORA inici = p->inici;
    return ComparaDataHora(&p->fi, &inici, 0) != 0 ? 0 : 1;
}

// ---- Period lists ----

int AfegeixPeriodeALlista(PERIODE **list, int32_t *count, const PERIODE *p)
{
    if (!list || !count) return 1;
    PERIODE buit;
    // A null period stands for an empty one. Two empty ones compare equal by their starts, so at
    // most one is added to a list.
    if (!p) p = IniciaPeriode(&buit);
    bool instant = EsPeriodeInstant(p);
    for (int32_t i = 0; *list && i < *count; i++) {
        const PERIODE &e = (*list)[i];
        // Two instants are duplicates when their starts compare equal, even if written in
        // different zones. Periods with a duration must match exactly, mark included. A duplicate
        // returns 0 without growing the list, so success does not mean that *count rose.
        if (instant) {
            DATA_HORA inici = p->inici;
            if (EsPeriodeInstant(&e) && ComparaDataHora(&e.inici, &inici, 0) == 0) return 0;
        } else if (!EsPeriodeInstant(&e) && ComparaPeriodes(&e, p) == 0) {
            return 0;
        }
    }
    // The list must be null or come from the malloc family. On failure realloc leaves the old
    // block alone and neither *list nor *count has been changed.
    PERIODE *nova = (PERIODE *)realloc(*list, size_t(*count + 1) * sizeof(PERIODE));
    if (!nova) return 1;
    nova[*count] = *p;
    *list = nova;
    (*count)++;
    return 0;
}

int AfegeixPeriodesALlista(PERIODE **list, int32_t *count, const PERIODE *periods, int32_t number)
{
    // Stops at the first failure; the periods added before it stay in the list, and *count
    // includes them.
    for (int32_t i = 0; i < number; i++)
        if (AfegeixPeriodeALlista(list, count, periods ? &periods[i] : nullptr)) return 1;
    return 0;
}

int CopiaLlistaPeriodes(PERIODE **out, int32_t *out_count, const PERIODE *src, int32_t number)
{
    *out = nullptr;
    *out_count = 0;
    if (!src || number <= 0) return 0;
    // The caller owns the copy and must free it. Whatever *out pointed to before has been replaced
    // without being freed. An empty source gives a null list, a count of 0 and success.
    PERIODE *copia = (PERIODE *)malloc(size_t(number) * sizeof(PERIODE));
    if (!copia) {
        MostraErrorMancaMemoria();
        return 1;
    }
    memcpy(copia, src, size_t(number) * sizeof(PERIODE));
    *out = copia;
    *out_count = number;
    return 0;
}

int DataHoraMitjanaPeriode(const PERIODE *p, DATA_HORA *out)
{
    if (!p || !out) return 1;
    const DATA_HORA &a = p->inici, &b = p->fi;
    // Both ends must fall on the same day, so a period without end fails here as well. The halving
    // below then works within one day and needs no calendar.
    if (a.any != b.any || a.mes != b.mes || a.dia != b.dia) return 1;
    // out is cleared before the ends are read further, so it must not be one of the ends of p.
    IniciaDataHora(out);
    if (SenseData(&a) || a.mes == 99 || a.dia == 99) return 0;
    out->any = a.any;
    out->mes = a.mes;
    out->dia = a.dia;
    // On this failure out already holds the day but no time; callers must go by the return value.
    if (a.tipus_hora != b.tipus_hora || a.desplacament != b.desplacament) return 1;
    if (a.tipus_hora == TIPUS_HORA_CAP) return 0;
    // Hundredths of the day, so that halving truncates as the parts do.
    auto centesimes_dia = [](const DATA_HORA &d) {
        long c = 0;
        if (d.hora != 99) c += long(d.hora) * 360000;
        if (d.minut != 99) c += long(d.minut) * 6000;
        if (d.segon != 99) c += long(d.segon) * 100;
        if (d.centesimes != 100) c += d.centesimes;
        return c;
    };
    // From 10:00:00.00 to 11:30:00.00: (3600000 + 4140000) / 2 = 3870000, which splits into 10
    // hours, 45 minutes and nothing left. Unknown parts count as 0 in the sum.
    long mig = (centesimes_dia(a) + centesimes_dia(b)) / 2;
    out->tipus_hora = a.tipus_hora;
    out->desplacament = a.desplacament;
    out->longitud = a.longitud;
    // A part is given only when both ends have it; otherwise it gets its unknown mark, though the
    // remainder is still taken so that the next parts come out right.
    out->hora = (a.hora != 99 && b.hora != 99) ? uint8_t(mig / 360000) : 99;
    mig %= 360000;
    out->minut = (a.minut != 99 && b.minut != 99) ? uint8_t(mig / 6000) : 99;
    mig %= 6000;
    out->segon = (a.segon != 99 && b.segon != 99) ? uint8_t(mig / 100) : 99;
    out->centesimes = (a.centesimes != 100 && b.centesimes != 100) ? uint8_t(mig % 100) : 100;
    return 0;
}

// ---- File times ----

int FILETIME_a_DataHora(const FILETIME *local_time, int time_kind, DATA_HORA *out)
{
    if (!out) return 1;
    IniciaDataHora(out);
    SYSTEMTIME st;
    if (!local_time || !FileTimeToSystemTime(local_time, &st)) {
        out->any = 0;
        return 1;
    }
    out->any = int16_t(st.wYear);
    out->mes = uint8_t(st.wMonth);
    out->dia = uint8_t(st.wDay);
    out->hora = uint8_t(st.wHour);
    out->minut = uint8_t(st.wMinute);
    out->segon = uint8_t(st.wSecond);
    out->centesimes = uint8_t(st.wMilliseconds / 10);
    out->tipus_hora = int8_t(time_kind);
    if (time_kind == TIPUS_HORA_DESPLACAMENT) {
        // The only offset at hand is the one in force now, so it is given only to times of today.
        // For any other day daylight time may have changed, and the time is kept as plain local.
        DATA_HORA ara;
        if (DonaDataHoraActual(&ara) == 0 && ara.any == out->any && ara.mes == out->mes && ara.dia == out->dia)
            out->desplacament = ara.desplacament;
        else out->tipus_hora = TIPUS_HORA_LOCAL;
    }
    // When only the date is wanted, the clock fields filled above are wiped to their unknown
    // marks.
    if (out->tipus_hora == TIPUS_HORA_CAP) NormalitzaDataHora(out, 0);
    return 0;
}

int FILETIMEs_a_Periode(const FILETIME *begin, const FILETIME *end, int time_kind, PERIODE *out)
{
    if (!out) return 1;
    IniciaPeriode(out);
    int r = FILETIME_a_DataHora(begin, time_kind, &out->inici);
    // A null end is not an error: fi keeps its empty state and the period is an instant.
    if (end && FILETIME_a_DataHora(end, time_kind, &out->fi)) r = 1;
    return r;
}

int DonaDatesLocalsFitxer(const char *path, FILETIME *creation, FILETIME *last_write)
{
    static char cami[260];
    if (!path || AccesFitxer(path, 0) != 0) return 1;
    CopiaCadenaAcotada(cami, path, sizeof cami);
    GanxoCami(cami);
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileA open a directory too. Sharing read and write
    // allows the dates to be read while another program has the file open.
    HANDLE h = CreateFileA(cami, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    FILETIME c, w;
    BOOL ok = GetFileTime(h, &c, nullptr, &w);
    CloseHandle(h);
    if (!ok) return 1;
    FILETIME local_c, local_w;
    // Both times are converted before either output is written, so a result of 1 leaves the
    // caller's variables untouched.
    if (!FILETIME_UTC_a_Local(&c, &local_c) || !FILETIME_UTC_a_Local(&w, &local_w)) return 1;
    if (creation) *creation = local_c;
    if (last_write) *last_write = local_w;
    // Told whenever the creation time was asked for, whether or not the last-write time was.
    if (creation && CompareFileTime(&local_c, &local_w) > 0) return -1;
    return 0;
}

int DonaPeriodeDatesFitxers(PERIODE *out, int32_t number, const char *names, int use_last_write)
{
    if (!out || number <= 0 || !names) return 1;
    IniciaPeriode(out);
    bool trobat = false;
    FILETIME primer{}, darrer{};
    for (int32_t i = 0; i < number; i++) {
        // The names are records of 260 bytes one after the other, not a list of pointers: name i
        // starts at byte i * 260.
        const char *nom = names + size_t(i) * 260;
        FILETIME t;
        // Only 1 is a failure. A result of -1 still brings the times, so those files take part;
        // unreadable ones are skipped.
        if (DonaDatesLocalsFitxer(nom, use_last_write ? nullptr : &t, use_last_write ? &t : nullptr) == 1) continue;
        if (!trobat) {
            primer = darrer = t;
            trobat = true;
            continue;
        }
        if (CompareFileTime(&t, &primer) < 0) primer = t;
        if (CompareFileTime(&t, &darrer) > 0) darrer = t;
    }
    // If the earliest and the latest time agree, as with a single file, the end is left null and
    // the result is an instant. With no readable file out stays empty and the function still
    // returns 0, so callers must look at the year.
    if (trobat) FILETIMEs_a_Periode(&primer, CompareFileTime(&primer, &darrer) == 0 ? nullptr : &darrer,
                                    TIPUS_HORA_DESPLACAMENT, out);
    return 0;
}

// ---- The compact form ----

int Cadena_a_DataHora(const char *text, DATA_HORA *out, const char *section, const char *key, const char *file,
                      int show, const uint8_t *solar_flags)
{
    if (!out) return 1;
    // Reads "yyyymmdd", optionally followed by blanks and "hhmmsscc" with a suffix: Z or U for
    // UTC, S for solar, +hhmm or -hhmm for an offset, nothing for local. Returns 0 when a year was
    // read, 1 for no date, 2 for lack of memory.
    IniciaDataHora(out);
    if (!text) return NormalitzaDataHora(out, 1);
    char *copia = strdup(text);
    if (!copia) {
        MostraErrorMancaMemoria();
        NormalitzaDataHora(out, 1);
        return 2;
    }
    // Frees the working copy on each of the many returns below. data and hora point into it, so
    // nothing kept in out may refer to them.
    struct Allibera {
        char *p;
        ~Allibera() { free(p); }
    } allibera{copia};

    char *data = TreuBlancsInicials(copia);
    if (EsCadenaBuida(data)) return NormalitzaDataHora(out, 1);
    char *hora = nullptr;
    // The text is cut in two at the first blank: the date stays in data and the rest, if any,
    // becomes the time.
    for (char *p = data; *p; p++)
        if (*p == ' ' || *p == '\t') {
            *p = 0;
            hora = TreuBlancsInicials(p + 1);
            break;
        }

    int resultat = 0;
    auto invalid = [&]() {
        if (show) {
            char buf[1024];
            // The message names the place only when section, key and file are all given; otherwise
            // a general text is used.
            if (section && key && file) {
                snprintf(buf, sizeof buf, stb(0, 398, 4), data, key, section, file);
            } else {
                snprintf(buf, sizeof buf, stb(0, 8042, 4), stb(1, 9101, 4));
            }
            MostraMissatgeError(buf);
        }
        // A refused text leaves nothing half read: parts already stored are wiped and the result
        // is 1.
        IniciaDataHora(out);
        return NormalitzaDataHora(out, 1);
    };

    bool negatiu = data[0] == '-';
    const char *xifres = negatiu ? data + 1 : data;
    uint32_t v;
    if (!EsNombre(xifres) || !LlegeixDigits(xifres, &v)) return invalid();
    // 20240315 gives year 2024, then 315 / 100 = month 3 and day 15. The minus sign was set aside,
    // so it applies to the year alone.
    uint32_t any = v / 10000;
    // A year that the record cannot hold is as wrong as the mark 9999.
    if (any == 9999 || any > 32767) return invalid();
    out->any = int16_t(negatiu ? -int32_t(any) : int32_t(any));
    int mes = int(v % 10000 / 100), dia = int(v % 100);
    // A month out of range is no error but means that only the year is known: 20240000 is read as
    // the year 2024 with result 0. The day gets the same treatment below, checked against the
    // length of its month.
    if (mes < 1 || mes > 12) {
        out->mes = 99;
        return NormalitzaDataHora(out, resultat);
    }
    out->mes = uint8_t(mes);
    if (dia == 0 || dia > DiesMes(mes, out->any)) {
        out->dia = 99;
        return NormalitzaDataHora(out, resultat);
    }
    out->dia = uint8_t(dia);
    out->desplacament = 0;
    if (!hora || EsCadenaBuida(hora)) return NormalitzaDataHora(out, resultat);

    TreuBlancsFinals(hora);
    size_t n = strlen(hora);
    char darrer = n ? hora[n - 1] : 0;
    int tipus;
    // The suffix is removed before the digits are checked, because EsNombre has to see a bare
    // number.
    if (darrer == 'Z' || darrer == 'U') {
        hora[n - 1] = 0;
        tipus = TIPUS_HORA_UTC;
    } else if (darrer == 'S') {
        // Callers that pass flags must have bit 0 set for solar times to be accepted, or the whole
        // text is refused, date included. A null pointer means no restriction.
        if (solar_flags && !(*solar_flags & 1)) return invalid();
        hora[n - 1] = 0;
        tipus = TIPUS_HORA_SOLAR;
    } else {
        // Whatever follows the sign is cut off. Only a well-formed offset of sign and four digits
        // changes the type; with any other the time is kept as local.
        char *signe = strchr(hora, '+');
        if (!signe) signe = strchr(hora, '-');
        tipus = TIPUS_HORA_LOCAL;
        if (signe) {
            int16_t despl;
            if (Cadena_a_DesplacamentUTC(signe, &despl) == 0) {
                tipus = TIPUS_HORA_DESPLACAMENT;
                out->desplacament = despl;
            }
            *signe = 0;
        }
    }
    uint32_t g;
    // A time that is not a number, or with an hour over 23 such as the 99999999 of an unset time,
    // leaves a valid date without time and result 0.
    if (!EsNombre(hora) || !LlegeixDigits(hora, &g)) {
        out->tipus_hora = TIPUS_HORA_CAP;
        return NormalitzaDataHora(out, resultat);
    }
    // The pairs are counted from the right, so the time needs all its digits: 14302550 is
    // 14:30:25.50, but 143025 would be read as 00:14:30.25.
    int h = int((g / 1000000) & 0xFF);
    if (h > 23) {
        out->hora = 99;
        out->tipus_hora = TIPUS_HORA_CAP;
        return NormalitzaDataHora(out, resultat);
    }
    out->hora = uint8_t(h);
    out->tipus_hora = int8_t(tipus);
    int mi = int(g % 1000000 / 10000);
    // 60 is accepted for minutes and for seconds; beyond that the part and the finer ones become
    // unknown while the hour is kept.
    if (mi > 60) {
        out->minut = 99;
        return NormalitzaDataHora(out, resultat);
    }
    out->minut = uint8_t(mi);
    int s = int(g % 10000 / 100);
    if (s > 60) {
        out->segon = 99;
        return NormalitzaDataHora(out, resultat);
    }
    out->segon = uint8_t(s);
    out->centesimes = uint8_t(g % 100);
    return NormalitzaDataHora(out, resultat);
}

int Cadena_a_DesplacamentUTC(const char *text, int16_t *offset)
{
    if (offset) *offset = 0;
    // Exactly five characters are asked for, normally a sign and four digits. A null offset is
    // allowed and just tests the text.
    if (!text || strlen(text) != 5) return 1;
    const char *p = (text[0] == '+' || text[0] == '-') ? text + 1 : text;
    for (const char *q = p; *q; q++)
        if (!isdigit((unsigned char)*q)) return 1;
    // The sign is inverted, as the record stores the minutes to add to reach UTC. "+0130" gives
    // 130, then 1 hour and 30 minutes, then -90; "-0530" gives -5 and -30, then 330, because
    // division and remainder both keep the sign.
    int n = atoi(text);
    int minuts = n % 100, hores = n / 100;
    int despl = -(hores * 60 + minuts);
    if (abs(minuts) > 59 || abs(hores) > 16 || abs(despl) > 960) return 1;
    if (offset) *offset = int16_t(despl);
    return 0;
}

namespace {

// The zone text of an offset; "" for the unknown mark and offsets beyond 16 hours.
char *ZonaText(char *buf, size_t size, int16_t offset, bool iso)
{
    buf[0] = 0;
    if (offset == DESPLACAMENT_UTC_DESCONEGUT || abs(offset) > 960) return buf;
    long m = labs(long(offset));
    // The stored sign is turned back: -90 is written as +0130 or +01:30, 330 as -0530, and 0 as
    // +0000.
    snprintf(buf, size, iso ? "%c%02ld:%02ld" : "%c%02ld%02ld", offset > 0 ? '-' : '+', m / 60, m % 60);
    return buf;
}

} // namespace

char *DesplacamentUTC_a_Cadena(int16_t offset) { return ZonaText(g_zona, sizeof g_zona, offset, false); }
char *DesplacamentUTC_a_CadenaISO(int16_t offset) { return ZonaText(g_zona_iso, sizeof g_zona_iso, offset, true); }

// Writes the form that Cadena_a_DataHora reads. Unknown parts go out as 99, which the parser takes
// back as unknown, and a missing date gives "". There is no size argument: out must have room for
// the date, the time and the zone, 22 characters plus NUL with a four-digit year.
int DataHora_a_Cadena(char *out, const DATA_HORA *d)
{
    if (!out) return 0;
    out[0] = 0;
    if (!d || d->any == 0) return 0;
    int n = sprintf(out, "%04d%02d%02d", d->any, d->mes, d->dia);
    if (d->tipus_hora != TIPUS_HORA_CAP) {
        // Unknown hundredths are written as 00, since 100 would take three digits and shift the
        // pairs; after reading back they are a plain 0.
        n += sprintf(out + n, " %02d%02d%02d%02d", d->hora, d->minut, d->segon, d->centesimes == 100 ? 0 : d->centesimes);
        if (d->tipus_hora == TIPUS_HORA_UTC) strcpy(out + n, "Z");
        else if (d->tipus_hora == TIPUS_HORA_SOLAR) strcpy(out + n, "S");
        else if (d->tipus_hora == TIPUS_HORA_DESPLACAMENT) {
            // An unknown offset gives no zone text, so such a time reads back as local.
            char zona[16];
            strcpy(out + n, ZonaText(zona, sizeof zona, d->desplacament, false));
        }
    }
    return 0;
}

// ---- Lists ----

namespace {

// Gives LlegeixLlista one way to blank an element of either type. The general form has no body, so
// a third element type needs its own specialization, and an overload of LlegeixElement too.
template <typename T> struct Llista {
    static void Buida(T *e);
};
template <> void Llista<DATA_HORA>::Buida(DATA_HORA *e)
{
    IniciaDataHora(e);
    BuidaData(e);
}
template <> void Llista<PERIODE>::Buida(PERIODE *e)
{
    IniciaPeriode(e);
    BuidaData(&e->inici);
    BuidaData(&e->fi);
}

// Reads one item into an element: true when it counts. 2 in *memoria ends everything.
bool LlegeixElement(DATA_HORA *e, char *item, const char *section, const char *key, const char *file,
                    const uint8_t *solar, int show, bool *memoria)
{
    int r = Cadena_a_DataHora(item, e, section, key, file, show, solar);
    if (r == 2) *memoria = true;
    return r == 0;
}

bool LlegeixElement(PERIODE *e, char *item, const char *section, const char *key, const char *file,
                    const uint8_t *solar, int show, bool *memoria)
{
    // An item is "start,end" or just a start. Without a comma the end is parsed from null, which
    // gives 1 and an empty record, not an error.
    IniciaPeriode(e);
    char *fi = strchr(item, ',');
    if (fi) *fi++ = 0;
    int ri = Cadena_a_DataHora(TreuBlancsExtrems(item), &e->inici, section, key, file, show, solar);
    int rf = Cadena_a_DataHora(fi ? TreuBlancsExtrems(fi) : nullptr, &e->fi, section, key, file, 1, solar);
    if (ri == 2 || rf == 2) {
        *memoria = true;
        return false;
    }
    // When both ends have a time but of different types, the end takes the type and offset of the
    // start and keeps its clock digits. This comes before the comparison, which would otherwise
    // never find them equal.
    if (e->inici.tipus_hora != TIPUS_HORA_CAP && e->fi.tipus_hora != TIPUS_HORA_CAP &&
        e->inici.tipus_hora != e->fi.tipus_hora) {
        e->fi.tipus_hora = e->inici.tipus_hora;
        e->fi.desplacament = e->inici.desplacament;
    }
    // The last argument blanks the end if it equals the start, leaving an instant. A result of 1
    // means that the start is the later one, and the ends are exchanged; a missing end gives -1
    // and no exchange.
    int c = ComparaDataHora(&e->inici, &e->fi, 1);
    if (c == 1) {
        DATA_HORA t = e->inici;
        e->inici = e->fi;
        e->fi = t;
    }
    // With only the end readable, as in ",20240315", it becomes the start, so that an accepted
    // period has a date in inici.
    if (ri != 0 && rf == 0) {
        e->inici = e->fi;
        IniciaDataHora(&e->fi);
        NormalitzaDataHora(&e->fi, 1);
    }
    return ri == 0 || rf == 0;
}

template <typename T>
T *LlegeixLlista(int32_t *count, int32_t capacity, T *array, const char *text, const char *section, const char *key,
                 const char *file, const uint8_t *solar, int show)
{
    if (!text || EsCadenaBuida(text)) return nullptr;
    char *copia = strdup(text);
    if (!copia) {
        if (show) MostraErrorMancaMemoria();
        return nullptr;
    }
    // One slot more than there are separators: "a;b;c" has 2 and needs 3. With the caller's array
    // its capacity is the limit and the items beyond it are ignored.
    int32_t n = ComptaCaracter(copia, ';');
    T *llista = array;
    int32_t cap = capacity;
    if (!array) {
        llista = (T *)calloc(size_t(n) + 1, sizeof(T));
        if (!llista) {
            free(copia);
            if (show) MostraErrorMancaMemoria();
            return nullptr;
        }
        cap = n + 1;
    }
    *count = 0;
    bool algun_falla = false, memoria = false;
    char *item = copia;
    while (item && *count < cap) {
        char *seguent = strchr(item, ';');
        if (seguent) *seguent++ = 0;
        TreuBlancsExtrems(item);
        // *count advances only for a good item, so a failed one is overwritten by the next. An
        // empty item, as after a final ';', fails without a message.
        if (LlegeixElement(&llista[*count], item, section, key, file, solar, show, &memoria)) (*count)++;
        else algun_falla = true;
        // Lack of memory drops the whole list, not just the item. Only a block allocated here is
        // freed; the caller's array remains the caller's.
        if (memoria) {
            free(copia);
            if (!array) free(llista);
            *count = 0;
            return nullptr;
        }
        item = seguent;
    }
    free(copia);
    if (array) {
        // The unused tail of the caller's array is blanked, so it can be walked to its full
        // capacity without meeting old or half-read elements.
        for (int32_t i = *count; i < capacity; i++) Llista<T>::Buida(&array[i]);
        return array;
    }
    // If every item was good the block already has the right size. Otherwise it is cut down to the
    // items kept, or freed and returned as null when there are none; a returned block belongs to
    // the caller.
    if (!algun_falla) return llista;
    if (*count == 0) {
        free(llista);
        return nullptr;
    }
    T *justa = (T *)realloc(llista, size_t(*count) * sizeof(T));
    if (!justa) {
        if (show) MostraErrorMancaMemoria();
        free(llista);
        *count = 0;
        return nullptr;
    }
    return justa;
}

} // namespace

DATA_HORA *Cadena_a_LlistaDatesHora(int32_t *count, int32_t capacity, DATA_HORA *array, const char *text,
                                    const char *section, const char *key, const char *file,
                                    const uint8_t *solar_flags, int show)
{
    if (!count) return nullptr;
    return LlegeixLlista(count, capacity, array, text, section, key, file, solar_flags, show);
}

PERIODE *Cadena_a_LlistaPeriodes(int32_t *count, int32_t capacity, PERIODE *array, const char *text,
                                 const char *section, const char *key, const char *file, const uint8_t *solar_flags,
                                 int show)
{
    if (!count) return nullptr;
    return LlegeixLlista(count, capacity, array, text, section, key, file, solar_flags, show);
}

int LlistaDatesHora_a_Cadena(char **text, int32_t count, const DATA_HORA *dates)
{
    if (!text) return 1;
    // *text must be null or a heap block, as the previous text is freed here. On failure it stays
    // null, and on success the caller owns the new one.
    free(*text);
    *text = nullptr;
    // 50 bytes an item: with a four-digit year a date takes at most 22 characters plus its ';'.
    // The same figure serves for periods, whose two dates, ',' and ';' make 46. A longer suffix in
    // DataHora_a_Cadena would call for a new figure.
    char *out = (char *)malloc(size_t(count > 0 ? count : 0) * 50 + 1);
    if (!out) {
        MostraErrorMancaMemoria();
        return 1;
    }
    size_t len = 0;
    out[0] = 0;
    for (int32_t i = 0; dates && i < count; i++) {
        if (dates[i].any == 0) continue;
        DataHora_a_Cadena(out + len, &dates[i]);
        len += strlen(out + len);
        if (i != count - 1) out[len++] = ';';
        out[len] = 0;
    }
    *text = out;
    return 0;
}

int LlistaPeriodes_a_Cadena(char **text, int32_t count, const PERIODE *periods, int skip_marked)
{
    if (!text) return 1;
    free(*text);
    *text = nullptr;
    char *out = (char *)malloc(size_t(count > 0 ? count : 0) * 50 + 1);
    if (!out) {
        MostraErrorMancaMemoria();
        return 1;
    }
    size_t len = 0;
    out[0] = 0;
    for (int32_t i = 0; periods && i < count; i++) {
        const PERIODE &p = periods[i];
        // Periods without a start are left out, and marked ones too when skip_marked is set;
        // neither leaves an empty item behind.
        if (p.inici.any == 0 || (skip_marked && p.marca)) continue;
        DataHora_a_Cadena(out + len, &p.inici);
        len += strlen(out + len);
        // An instant is written as its start alone, with no comma, which is how LlegeixElement
        // recognises it.
        if (p.fi.any != 0) {
            out[len++] = ',';
            DataHora_a_Cadena(out + len, &p.fi);
            len += strlen(out + len);
        }
        if (i != count - 1) out[len++] = ';';
        out[len] = 0;
    }
    *text = out;
    return 0;
}

// ---- ISO 8601 ----

char *DataHora_a_CadenaISO8601(const DATA_HORA *d)
{
    g_iso_datahora[0] = 0;
    if (SenseData(d)) return g_iso_datahora;
    int n;
    // The first unknown part decides the form, and from there on zeros are written, so the text
    // keeps its full length: a date without time ends in T00:00:00. Known hundredths become
    // thousandths, 25 giving .250.
    if (d->mes == 99) n = snprintf(g_iso_datahora, sizeof g_iso_datahora, "%04d-00-00T00:00:00", d->any);
    else if (d->dia == 99) n = snprintf(g_iso_datahora, sizeof g_iso_datahora, "%04d-%02d-00T00:00:00", d->any, d->mes);
    else if (d->tipus_hora == TIPUS_HORA_CAP || d->hora == 99)
        n = snprintf(g_iso_datahora, sizeof g_iso_datahora, "%04d-%02d-%02dT00:00:00", d->any, d->mes, d->dia);
    else if (d->minut == 99)
        n = snprintf(g_iso_datahora, sizeof g_iso_datahora, "%04d-%02d-%02dT%02d:00:00", d->any, d->mes, d->dia, d->hora);
    else if (d->segon == 99)
        n = snprintf(g_iso_datahora, sizeof g_iso_datahora, "%04d-%02d-%02dT%02d:%02d:00", d->any, d->mes, d->dia, d->hora, d->minut);
    else if (d->centesimes == 100)
        n = snprintf(g_iso_datahora, sizeof g_iso_datahora, "%04d-%02d-%02dT%02d:%02d:%02d", d->any, d->mes, d->dia, d->hora, d->minut,
                     d->segon);
    else
        n = snprintf(g_iso_datahora, sizeof g_iso_datahora, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d->any, d->mes, d->dia, d->hora,
                     d->minut, d->segon, d->centesimes * 10);
    // Local and solar times, and those with an unknown offset, get no suffix, so the text alone
    // does not tell them apart.
    if (d->tipus_hora == TIPUS_HORA_UTC) strcpy(g_iso_datahora + n, "Z");
    else if (d->tipus_hora == TIPUS_HORA_DESPLACAMENT && d->desplacament != DESPLACAMENT_UTC_DESCONEGUT) {
        char zona[16];
        strcpy(g_iso_datahora + n, ZonaText(zona, sizeof zona, d->desplacament, true));
    }
    return g_iso_datahora;
}

// Unlike the full form, this one stops at the last known part: "2024", "2024-03" or "2024-03-15".
// Without a date it is "".
char *Data_a_CadenaISO8601(const DATA_HORA *d)
{
    g_iso_data[0] = 0;
    if (SenseData(d)) return g_iso_data;
    if (d->mes == 99) snprintf(g_iso_data, sizeof g_iso_data, "%04d", d->any);
    else if (d->dia == 99) snprintf(g_iso_data, sizeof g_iso_data, "%04d-%02d", d->any, d->mes);
    else snprintf(g_iso_data, sizeof g_iso_data, "%04d-%02d-%02d", d->any, d->mes, d->dia);
    return g_iso_data;
}

int CadenaISO8601_a_DataHora(DATA_HORA *out, const char *text)
{
    if (!out) return 0;
    // The return value is 0 in every case; failure shows as year 0 in out.
    IniciaDataHora(out);
    if (!text) return 0;
    std::string t = text;
    // The first two hyphens separate year, month and the rest. A text that ends earlier gives a
    // record with only the parts found, the others unknown.
    size_t g1 = t.find('-');
    if (g1 == std::string::npos) {
        out->any = int16_t(atoi(t.c_str()));
        NormalitzaDataHora(out, 0);
        return 0;
    }
    out->any = int16_t(atoi(t.substr(0, g1).c_str()));
    size_t g2 = t.find('-', g1 + 1);
    if (g2 == std::string::npos) {
        out->mes = uint8_t(atoi(t.c_str() + g1 + 1));
        NormalitzaDataHora(out, 0);
        return 0;
    }
    out->mes = uint8_t(atoi(t.substr(g1 + 1, g2 - g1 - 1).c_str()));
    std::string resta = t.substr(g2 + 1);
    int tipus = TIPUS_HORA_LOCAL;
    // The zone is looked for only after the second hyphen, so the hyphens of the date cannot be
    // taken for the sign of an offset.
    size_t z = resta.find('Z');
    // A number of at most five digits after optional blanks and sign, as atoi reads it; -1 when it has more
    // digits or is negative, so that no overflow can happen.
    auto nombre_zona = [](const char *p) -> long {
        while (*p == ' ' || *p == '\t') p++;
        bool negatiu = *p == '-';
        if (*p == '+' || *p == '-') p++;
        long v = 0;
        for (int n = 0; isdigit((unsigned char)*p); p++, n++) {
            if (n == 5) return -1;
            v = v * 10 + (*p - '0');
        }
        return negatiu && v ? -1 : v;
    };
    bool zona_valida = true;
    auto zona = [&](size_t pos, int signe) {
        std::string zz = resta.substr(pos + 1);
        long h = nombre_zona(zz.c_str()), m = 0;
        size_t dos = zz.find(':');
        if (dos != std::string::npos) m = nombre_zona(zz.c_str() + dos + 1);
        // An offset the record cannot hold (or minutes past 59) is refused, never wrapped.
        long total = h * 60 + m;
        if (h < 0 || m < 0 || m > 59 || total > 32767) zona_valida = false;
        else out->desplacament = int16_t(signe * total);
        tipus = TIPUS_HORA_DESPLACAMENT;
        // The zone is cut from the text so that the time parts read later do not include it. The
        // caller passes -1 for '+' and 1 for '-': "+02:30" gives 150 and is stored as -150.
        resta.resize(pos);
    };
    if (z != std::string::npos) {
        tipus = TIPUS_HORA_UTC;
        resta.resize(z);
    } else if (size_t mes = resta.find('+'); mes != std::string::npos) {
        zona(mes, -1);
    } else if (size_t menys = resta.find('-'); menys != std::string::npos) {
        zona(menys, 1);
    }
    if (!zona_valida) {
        IniciaDataHora(out);
        return 0;
    }
    size_t tt = resta.find('T');
    // Without a 'T' there is only a date; the time type was left unset, so normalizing also clears
    // any offset read above.
    if (tt == std::string::npos) {
        out->dia = uint8_t(atoi(resta.c_str()));
        NormalitzaDataHora(out, 0);
        return 0;
    }
    out->dia = uint8_t(atoi(resta.substr(0, tt).c_str()));
    std::string h = resta.substr(tt + 1);
    out->tipus_hora = int8_t(tipus);
    size_t c1 = h.find(':');
    // Each number is read up to its separator, where atoi stops. Parts missing from the text keep
    // the unknown marks set at the start.
    out->hora = uint8_t(atoi(h.c_str()));
    if (c1 != std::string::npos) {
        std::string r1 = h.substr(c1 + 1);
        out->minut = uint8_t(atoi(r1.c_str()));
        size_t c2 = r1.find(':');
        if (c2 != std::string::npos) {
            std::string r2 = r1.substr(c2 + 1);
            out->segon = uint8_t(atoi(r2.c_str()));
            size_t punt = r2.find('.');
            if (punt != std::string::npos) {
                // The fraction as hundredths: its first two digits, a single digit counting as tens.
                const char *f = r2.c_str() + punt + 1;
                // ".5" gives 50 and ".257" gives 25: further digits are cut, not rounded.
                int c = 0;
                if (isdigit((unsigned char)f[0])) {
                    c = (f[0] - '0') * 10;
                    if (isdigit((unsigned char)f[1])) c += f[1] - '0';
                }
                out->centesimes = uint8_t(c);
            }
        }
    }
    if (out->tipus_hora != TIPUS_HORA_DESPLACAMENT) out->desplacament = 0;
    NormalitzaDataHora(out, 0);
    return 0;
}

// ---- Readable texts ----

int Data_a_CadenaDMA(const DATA_HORA *d, char *out, size_t size)
{
    g_dma[0] = 0;
    if (!SenseData(d)) {
        // Unknown parts are replaced by blanks, so with a four-digit year the text keeps its ten
        // columns: "  -03-2024" for a date without day.
        if (d->mes == 99) snprintf(g_dma, sizeof g_dma, "  -  -%04d", d->any);
        else if (d->dia == 99) snprintf(g_dma, sizeof g_dma, "  -%02d-%04d", d->mes, d->any);
        else snprintf(g_dma, sizeof g_dma, "%02d-%02d-%04d", d->dia, d->mes, d->any);
    }
    if (out && size > 0) CopiaCadenaAcotada(out, g_dma, size);
    // The length is that of the full text even if out was too small or null. An empty text returns
    // 1, not 0, so the result cannot be used to tell whether there was a date.
    return g_dma[0] ? int(strlen(g_dma)) : 1;
}

int Hora_a_Cadena(const DATA_HORA *d, char *out, size_t size)
{
    g_hora[0] = 0;
    // The text stops at the last known part, from "14" to "14:30:25.50". A date without time gives
    // "", and the return value follows the same convention as in Data_a_CadenaDMA.
    if (!SenseData(d) && d->tipus_hora != TIPUS_HORA_CAP && d->hora != 99) {
        if (d->minut == 99) snprintf(g_hora, sizeof g_hora, "%02d", d->hora);
        else if (d->segon == 99) snprintf(g_hora, sizeof g_hora, "%02d:%02d", d->hora, d->minut);
        else if (d->centesimes == 100) snprintf(g_hora, sizeof g_hora, "%02d:%02d:%02d", d->hora, d->minut, d->segon);
        else
            snprintf(g_hora, sizeof g_hora, "%02d:%02d:%02d.%02d", d->hora, d->minut, d->segon, d->centesimes);
    }
    if (out && size > 0) CopiaCadenaAcotada(out, g_hora, size);
    return g_hora[0] ? int(strlen(g_hora)) : 1;
}

namespace {

bool TeHora(const DATA_HORA &d) { return !SenseData(&d) && d.tipus_hora != TIPUS_HORA_CAP && d.hora != 99; }

// The remark in brackets that follows a time. An offset time uses the same word as a local one and
// adds the zone; a record without time type gives an empty text.
std::string NotaTipus(const DATA_HORA &d, int language)
{
    char buf[512];
    switch (d.tipus_hora) {
    case TIPUS_HORA_LOCAL: snprintf(buf, sizeof buf, " (%s)", stb(0, 9239, language)); break;
    case TIPUS_HORA_UTC: snprintf(buf, sizeof buf, " (%s)", stb(0, 9241, language)); break;
    case TIPUS_HORA_SOLAR: snprintf(buf, sizeof buf, " (%s)", stb(0, 9240, language)); break;
    case TIPUS_HORA_DESPLACAMENT: {
        char zona[16];
        snprintf(buf, sizeof buf, " (%s, %s)", stb(0, 9239, language), ZonaText(zona, sizeof zona, d.desplacament, true));
        break;
    }
    default: buf[0] = 0;
    }
    return buf;
}

} // namespace

int DataHora_a_CadenaLlegible(const DATA_HORA *d, int notes, char *out, size_t size)
{
    if (!out || size == 0) return 0;
    out[0] = 0;
    size_t len = 0;
    char part[32];
    Data_a_CadenaDMA(d, part, sizeof part);
    // This also catches a null d, for which the date text is empty; after it d can be used.
    if (EsCadenaBuida(part)) return 0;
    Afegeix(out, size, len, part);
    Afegeix(out, size, len, " ");
    Hora_a_Cadena(d, part, sizeof part);
    Afegeix(out, size, len, part);
    // The remark is added only when there is a time to explain. What does not fit in out is cut,
    // and the length returned is that of the text really there.
    if (part[0] && notes) Afegeix(out, size, len, NotaTipus(*d, 4).c_str());
    return int(len);
}

int Periode_a_CadenaLlegible(const PERIODE *p, int notes, char *out, size_t size, int language, int modal)
{
    if (!out || size == 0) return 0;
    out[0] = 0;
    if (!p) return 0;
    std::string t;
    char part[32];
    Data_a_CadenaDMA(&p->inici, part, sizeof part);
    if (EsCadenaBuida(part)) return 0;
    t = part;
    Hora_a_Cadena(&p->inici, part, sizeof part);
    if (part[0]) t += std::string(" ") + part;
    Data_a_CadenaDMA(&p->fi, part, sizeof part);
    if (!EsCadenaBuida(part)) {
        t += std::string(" , ") + part;
        Hora_a_Cadena(&p->fi, part, sizeof part);
        if (part[0]) t += std::string(" ") + part;
    }
    bool hi = TeHora(p->inici), hf = TeHora(p->fi);
    if (notes && (hi || hf)) {
        // One remark serves for the whole period and is taken from the start if it has a time,
        // otherwise from the end.
        const DATA_HORA &ref = hi ? p->inici : p->fi;
        if (ref.tipus_hora == TIPUS_HORA_DESPLACAMENT) {
            int16_t di = p->inici.desplacament, df = p->fi.desplacament;
            // Both zones are shown only when the two ends have known and different offsets, as
            // when daylight time changes in between; otherwise one is enough.
            bool dues = hi && hf && p->inici.tipus_hora == TIPUS_HORA_DESPLACAMENT &&
                        p->fi.tipus_hora == TIPUS_HORA_DESPLACAMENT && di != df &&
                        di != DESPLACAMENT_UTC_DESCONEGUT && df != DESPLACAMENT_UTC_DESCONEGUT;
            char buf[600], zi[16], zf[16];
            if (dues) {
                snprintf(buf, sizeof buf, " (%s, %s %s %s)", stb(0, 9239, language), ZonaText(zi, sizeof zi, di, true),
                         stb(1, 1024, language), ZonaText(zf, sizeof zf, df, true));
            } else {
                int16_t z = (hi && p->inici.tipus_hora == TIPUS_HORA_DESPLACAMENT) ? di : df;
                snprintf(buf, sizeof buf, " (%s, %s)", stb(0, 9239, language), ZonaText(zi, sizeof zi, z, true));
            }
            t += buf;
        } else {
            t += NotaTipus(ref, language);
        }
    }
    size_t len = 0;
    // The brackets need two dates and four more characters within size - 1: with size 32 a text of
    // up to 27 gets them. Deciding before writing avoids an opening bracket whose partner is cut
    // off.
    bool claudators = !SenseData(&p->inici) && !SenseData(&p->fi) && t.size() + 4 <= size - 1;
    if (claudators) t = "[ " + t + " ]";
    // The extra text is added after the brackets were decided, so it is the part that may be cut
    // when out is short.
    if (modal) {
        char buf[300];
        snprintf(buf, sizeof buf, " %s", stb(0, 1162, language));
        t += buf;
    }
    Afegeix(out, size, len, t.c_str());
    return int(len);
}

// ---- Other texts ----

int NormalitzaTextHora(char *text, int show)
{
    if (!text) return 0;
    // Rewrites an edited time in place as hhmmsscc: "14:30:25.50" becomes "14302550". Returns 1
    // when text holds that form and 0 when it was refused. An empty text becomes the mark of an
    // unset time, so the buffer must hold at least 9 bytes.
    if (EsCadenaBuida(text)) {
        strcpy(text, "99999999");
        return 1;
    }
    auto invalid = [&]() {
        if (show) {
            TreuBlancsFinals(text);
            char buf[600];
            snprintf(buf, sizeof buf, stb(0, 9085, 4), text);
            MostraMissatgeError(buf);
        }
        return 0;
    };
    auto separador = [](char c) { return c == ':' || c == '-' || c == '/' || c == '.' || c == ' '; };
    size_t n = strlen(text);
    // Separators are required at positions 2, 5 and 8, so a text that passes has at least 9
    // characters and the 8 digits with their NUL fit in its place.
    for (size_t pos : {2u, 5u, 8u})
        if (pos >= n || !separador(text[pos])) return invalid();
    // Each pair: its value, kBlancs for two blanks, -1 for anything else.
    constexpr int kBlancs = 1000;
    auto parell = [&](size_t i) {
        char a = i < n ? text[i] : 0, b = i + 1 < n ? text[i + 1] : 0;
        if (isdigit((unsigned char)a) && isdigit((unsigned char)b)) return (a - '0') * 10 + (b - '0');
        if (a == ' ' && b == ' ') return kBlancs;
        return -1;
    };
    int h = parell(0), m = parell(3), s = parell(6), c = parell(9);
    // With a blank hour the time is unset, whatever the other pairs say.
    if (h == kBlancs) {
        strcpy(text, "99999999");
        return 1;
    }
    if (h < 0) return invalid();
    // An hour over 23 is replaced by the unset mark and counts as handled: the result is 1, unlike
    // a malformed text, which gives 0. The message is made before the text is overwritten.
    if (h > 23) {
        if (show) {
            char copia[64];
            CopiaCadenaAcotada(copia, text, sizeof copia);
            TreuBlancsFinals(copia);
            char buf[600];
            snprintf(buf, sizeof buf, stb(0, 9085, 4), copia);
            MostraMissatgeError(buf);
        }
        strcpy(text, "99999999");
        return 1;
    }
    // The limit of 60 agrees with that of Cadena_a_DataHora. Blank pairs are allowed: "14:30:  .
    // " becomes "14309900", with unknown seconds and zero hundredths.
    if (m < 0 || (m != kBlancs && m > 60) || s < 0 || (s != kBlancs && s > 60) || c < 0) return invalid();
    if (m == kBlancs) m = 99;
    if (s == kBlancs) s = 99;
    if (c == kBlancs) c = 0;
    sprintf(text, "%02d%02d%02d%02d", h, m, s, c);
    return 1;
}

char *DataHoraCompilacio_a_Cadena(const char *build_date, const char *build_time, char *out)
{
    static const char *const kMesos[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!out) return out;
    out[0] = 0;
    // Expects the layout of __DATE__ and __TIME__, "Mmm dd yyyy" and "hh:mm:ss". Shorter texts, or
    // ones that begin with '?', give "".
    if (!build_date || !build_time || strlen(build_date) < 11 || strlen(build_time) < 5 || build_date[0] == '?' ||
        build_time[0] == '?')
        return out;
    int mes = 0;
    for (int i = 0; i < 12; i++)
        if (_strnicmp(build_date, kMesos[i], 3) == 0) mes = i + 1;
    if (!mes) return out;
    // __DATE__ pads the day with a blank, which becomes a zero here: "Mar  5 2024" and "14:30:25"
    // give "05-03-2024 14:30".
    char dia[3] = {build_date[4] == ' ' ? '0' : build_date[4], build_date[5], 0};
    char mm[3] = {char('0' + mes / 10), char('0' + mes % 10), 0};
    // The result is 16 characters and the NUL, so out must have at least 17 bytes.
    snprintf(out, 17, "%s-%s-%.4s %.2s:%.2s", dia, mm, build_date + 7, build_time, build_time + 3);
    return out;
}

char *DataFitxer_a_Cadena(const char *path, char *out)
{
    if (!out) return out;
    // out is emptied first, so a missing or unreadable file gives "". The text takes 16 characters
    // plus NUL with a four-digit year.
    out[0] = 0;
    SYSTEMTIME escriptura;
    if (!path || DonaDatesFitxer(path, nullptr, &escriptura, nullptr) != 0) return out;
    sprintf(out, "%02d-%02d-%02d %02d:%02d", escriptura.wDay, escriptura.wMonth, escriptura.wYear, escriptura.wHour,
            escriptura.wMinute);
    return out;
}

int FormataNombreSistema(const char *number, char *out, int size, const NUMBERFMTA *format)
{
    if (!number || !out || size <= 0) return 1;
    if (GetNumberFormatA(LOCALE_SYSTEM_DEFAULT, 0, number, format, out, size) != 0) return 0;
    // The error code must be read before any other system call can replace it.
    DWORD err = GetLastError();
    char sistema[512];
    std::string text;
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err, 0, sistema,
                       sizeof sistema, nullptr)) {
        GanxoANSIAIntern(sistema);
        text = std::string("Error GetNumberFormat(") + number + ")" + " : " + sistema + "\n";
    } else {
        text = std::string("Error GetNumberFormat(") + number + ")";
    }
    MostraMissatgeError(text.c_str());
    // On failure out receives the number unformatted, cut to size, so a caller that ignores the
    // result still has a text to show.
    CopiaCadenaAcotada(out, number, size_t(size));
    return 1;
}
