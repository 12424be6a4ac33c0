// Dates of 'D' cells: the cell form "YYYYMMDD" (blanks for unknown parts, eight blanks for no date) and
// the display form "DD-MM-YYYY" that users see and type, with checks of typed dates and their short and
// partial forms.
#pragma once

#include <cstdint>

#include <windows.h>

#include "dbf/CapcaDBF.h"

char *DataDBFAText(char *text);
char *FormataCellaData(const BDXP *bd_xp, int32_t propietari, uint32_t camp, char *text);
SYSTEMTIME *DataDBFASystemTime(SYSTEMTIME *data, const char *text);
int DataACellaDBF(char *text, uint16_t dia, uint16_t mes, uint16_t any);
int ValidaTextData(char *text, int avisa);
int RebutjaTextData(const char *text, char *copia, uint16_t missatge);
