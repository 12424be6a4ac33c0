// Dates and times of the system (DATA_HORA) and periods of two of them (PERIODE): construction, the
// unknown-part cascade, the calendar, the current date and time, comparison, conversions between local
// time with an offset, UTC and local mean solar time, lists of periods, dates from file times; and their
// texts: the compact form kept in files, lists, ISO 8601, readable texts, typed times and build dates.
#pragma once

#include <cstdint>
#include <ctime>

#include <windows.h>

// Time kinds.
#define TIPUS_HORA_CAP 0
#define TIPUS_HORA_LOCAL 1
#define TIPUS_HORA_UTC 2
#define TIPUS_HORA_DESPLACAMENT 3
#define TIPUS_HORA_SOLAR 4

// The offset of a zone that is not known.
#define DESPLACAMENT_UTC_DESCONEGUT (-32768)

// A part without value holds 99 (month, day, hour, minute, second), 100 (hundredths) or 0 (year, time
// kind); an unknown part makes every finer part unknown.
struct DATA_HORA {
    int16_t any;            // negative before the common era; 0 no date (9999 counts as none too)
    uint8_t mes;            // 1-12
    uint8_t dia;            // 1 to the month's length
    int8_t tipus_hora;      // TIPUS_HORA_*
    uint8_t hora;           // 0-23
    uint8_t minut;          // 0-60
    uint8_t segon;          // 0-60
    uint8_t centesimes;     // 0-99
    int16_t desplacament;   // time kind 3: minutes to add to the local time to obtain UTC
    double longitud;        // time kind 4: degrees, east positive
};

// A period: its end has year 0 when it is a single date. The mark belongs to the owner.
struct PERIODE {
    DATA_HORA inici;
    DATA_HORA fi;
    uint8_t marca;
};

// Construction and calendar.
DATA_HORA *IniciaDataHora(DATA_HORA *d);
DATA_HORA *IniciaHoraDataHora(DATA_HORA *d);
PERIODE *IniciaPeriode(PERIODE *p);
int NormalitzaDataHora(DATA_HORA *d, int status);
int DiesMes(int month, int year);

// The current date and time (local time of the computer).
time_t DonaTempsActual(void);
int DonaDataAvui(int *day, int *month, int *year);
int32_t DonaDataAvuiEnter(void);
int32_t DonaHoraActualEnter(void);
int32_t DonaHoraActualCentesimesEnter(void);
char *DonaTextDataHoraActual(void);
char *DonaTextDataHoraActualAmbZona(void);
int DonaDataHoraActualLocal(DATA_HORA *d);
int DonaDataHoraActual(DATA_HORA *d);

// Arithmetic and conversion: 0 done, 1 not possible (the output is then left as it was).
int SumaMinutsDataHora(int16_t minutes, DATA_HORA *d);
int DataHora_a_UTC(const DATA_HORA *src, DATA_HORA *out);
int HoraSolar_a_UTC(const DATA_HORA *src, DATA_HORA *out);
int DataHora_a_HoraSolar(const DATA_HORA *src, DATA_HORA *out);
int MinutsLongitud(double longitude, int16_t *minutes);

// Comparison: -1, 0, 1 in time order; with the clear flag, equal dates leave b as no date.
int ComparaDataHoraMateixaZona(const DATA_HORA *a, DATA_HORA *b, int clear);
int ComparaDataHora(const DATA_HORA *a, DATA_HORA *b, int clear);
int DifereixenDataHora(const DATA_HORA *a, const DATA_HORA *b);
int ComparaPeriodes(const PERIODE *a, const PERIODE *b);
// 1 when the lists are equal.
int ComparaLlistesPeriodes(int32_t count_a, const PERIODE *a, int32_t count_b, const PERIODE *b);
int EsPeriodeInstant(const PERIODE *p);

// Period lists: heap arrays grown one element at a time, with a count kept by the owner.
int AfegeixPeriodeALlista(PERIODE **list, int32_t *count, const PERIODE *p);
int AfegeixPeriodesALlista(PERIODE **list, int32_t *count, const PERIODE *periods, int32_t number);
int CopiaLlistaPeriodes(PERIODE **out, int32_t *out_count, const PERIODE *src, int32_t number);
int DataHoraMitjanaPeriode(const PERIODE *p, DATA_HORA *out);

// File times.
int FILETIME_a_DataHora(const FILETIME *local_time, int time_kind, DATA_HORA *out);
int FILETIMEs_a_Periode(const FILETIME *begin, const FILETIME *end, int time_kind, PERIODE *out);
int DonaDatesLocalsFitxer(const char *path, FILETIME *creation, FILETIME *last_write);
// names: number file names in consecutive 260-byte slots.
int DonaPeriodeDatesFitxers(PERIODE *out, int32_t number, const char *names, int use_last_write);

// ---- Texts ----

// The compact form: 0 read, 1 blank or invalid (no date), 2 out of memory. solar_flags: bit 0 clear
// refuses solar time (null accepts it).
int Cadena_a_DataHora(const char *text, DATA_HORA *out, const char *section, const char *key, const char *file,
                      int show, const uint8_t *solar_flags);
int DataHora_a_Cadena(char *out, const DATA_HORA *d);
int Cadena_a_DesplacamentUTC(const char *text, int16_t *offset);
char *DesplacamentUTC_a_Cadena(int16_t offset);
char *DesplacamentUTC_a_CadenaISO(int16_t offset);

// Lists of dates and of periods in one text ("20240101,20240131;20240301").
DATA_HORA *Cadena_a_LlistaDatesHora(int32_t *count, int32_t capacity, DATA_HORA *array, const char *text,
                                    const char *section, const char *key, const char *file,
                                    const uint8_t *solar_flags, int show);
PERIODE *Cadena_a_LlistaPeriodes(int32_t *count, int32_t capacity, PERIODE *array, const char *text,
                                 const char *section, const char *key, const char *file, const uint8_t *solar_flags,
                                 int show);
int LlistaDatesHora_a_Cadena(char **text, int32_t count, const DATA_HORA *dates);
int LlistaPeriodes_a_Cadena(char **text, int32_t count, const PERIODE *periods, int skip_marked);

// ISO 8601.
char *DataHora_a_CadenaISO8601(const DATA_HORA *d);
char *Data_a_CadenaISO8601(const DATA_HORA *d);
int CadenaISO8601_a_DataHora(DATA_HORA *out, const char *text);

// Readable texts; the results are lengths.
int Data_a_CadenaDMA(const DATA_HORA *d, char *out, size_t size);
int Hora_a_Cadena(const DATA_HORA *d, char *out, size_t size);
int DataHora_a_CadenaLlegible(const DATA_HORA *d, int notes, char *out, size_t size);
int Periode_a_CadenaLlegible(const PERIODE *p, int notes, char *out, size_t size, int language, int modal);

// Other texts.
int NormalitzaTextHora(char *text, int show);
char *DataHoraCompilacio_a_Cadena(const char *build_date, const char *build_time, char *out);
char *DataFitxer_a_Cadena(const char *path, char *out);
int FormataNombreSistema(const char *number, char *out, int size, const NUMBERFMTA *format);
