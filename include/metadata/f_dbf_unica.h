// A single DBF table made from a table and the tables linked to its fields, by physical joins field after
// field, documented in a REL that names the main table it came from.
#pragma once

#include <cstdint>

#include <windows.h>

#include "rel/accescamp.h"
#include "dbf/f_dbf_join.h"
#include "rel/odbc_dbf.h"

// Options.
#define TAULA_UNICA_MANTE_SENSE_PARELLA 0x01
#define TAULA_UNICA_TOTS_ELS_CAMPS 0x02
#define TAULA_UNICA_SELECCIO 0x04
#define TAULA_UNICA_DOCUMENTA 0x08
#define TAULA_UNICA_MANTE_BUIDA 0x10
#define TAULA_UNICA_TRUNCADA 0x20

#define MAX_CAMPS_TAULA_UNICA 13421772u

// 0 done, 1 failed (reported). With paths, only the linked tables they go through are joined and only the
// fields they reach stay; *ordre (when asked) is a new array giving, for each field of the result, the index
// of the caller's path that reaches it. With a progress dialog, the bar id_progres in it (range 0 to 100)
// goes from 0 to 100 as the joins are made, and the dialog's messages are dispatched meanwhile.
int FesTaulaUnica(BD_TAULA *bd, const AccesACampBD4 *acces, uint32_t n_acces, uint32_t **ordre, BD_TAULA *bd_sortida,
                  const char *cami_sortida, LLISTA_REGISTRES *llista, uint8_t *opcions, HWND progres, int id_progres);
// A new 260-byte text with [TAULA_PRINCIPAL] TaulaPrincipal of the REL beside the data file, or null after
// message 264. The caller frees it.
char *DonaTaulaPrincipalREL(const char *cami);
int ComparaOrdreAccesACampBD4(const AccesACampBD4 *a, const AccesACampBD4 *b);
int ComparaOrdrePunterAccesACampBD4(const void *a, const void *b);
int RestauraCursor(int resultat, HCURSOR cursor);
