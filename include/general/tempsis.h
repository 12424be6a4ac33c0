// The system's time records: SYSTEMTIME (Windows), FILETIME, the run-time's calendar and broken-down time,
// and MS-DOS date and time words: comparison, validation, conversion and fixed-column texts.
#pragma once

#include <cstdint>
#include <ctime>

#include <windows.h>

#include "general/datahora.h"

int ComparaSYSTEMTIME(const SYSTEMTIME *a, const SYSTEMTIME *b);
// 0 also when the two lie exactly one hour apart.
int ComparaSYSTEMTIMEToleranciaHora(const SYSTEMTIME *a, const SYSTEMTIME *b);
void AvancaUnaHoraSYSTEMTIME(SYSTEMTIME *t);
int32_t SegonsEntreSYSTEMTIME(const SYSTEMTIME *a, const SYSTEMTIME *b);
// 0 valid; 1 year, 2 month, 3 day, 4 hour, 5 minute, 6 second, 7 millisecond.
int ValidaSYSTEMTIME(const SYSTEMTIME *t, int show);
BOOL SYSTEMTIME_UTC_a_Local(const SYSTEMTIME *utc, SYSTEMTIME *out);
BOOL SYSTEMTIME_Local_a_UTC(const SYSTEMTIME *local, SYSTEMTIME *out);
// The same for file times, to the 100 ns: by the offset in force at the instant, where the system's
// FileTimeToLocalFileTime and LocalFileTimeToFileTime apply today's.
BOOL FILETIME_UTC_a_Local(const FILETIME *utc, FILETIME *out);
BOOL FILETIME_Local_a_UTC(const FILETIME *local, FILETIME *out);
time_t SYSTEMTIME_a_TimeT(const SYSTEMTIME *t);
SYSTEMTIME *TM_a_SYSTEMTIME(SYSTEMTIME *out, const struct tm *tm);
time_t DataHoraDOS_a_TimeT(uint16_t time_word, uint16_t date_word);
int DataHora_a_SYSTEMTIME(const DATA_HORA *d, SYSTEMTIME *out);

char *SystemTime_a_CadenaISO8601(const SYSTEMTIME *t);
int CadenaISO8601_a_SYSTEMTIME(SYSTEMTIME *out, const char *text);
// Fixed columns "0000-00-00 00:00:00.000" (ODBC) and "00-00-0000 00:00:00.000" (day first).
int DataHoraODBC_a_SYSTEMTIME(SYSTEMTIME *out, const char *text, int normalise);
int DataHoraDMA_a_SYSTEMTIME(const char *text, SYSTEMTIME *out, int normalise);
char *SYSTEMTIME_a_CadenaDMA(const SYSTEMTIME *t, char *out, int style);
char *SYSTEMTIME_a_CadenaAMD(const SYSTEMTIME *t, char *out, int style);
char *FormataDataHoraODBC_a_DMA(const char *text, char *out, int style);
