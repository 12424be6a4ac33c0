// Installed ODBC drivers and data sources, the functions a driver offers, and connections to data files
// (a spreadsheet, a database file, a folder of tables) through a temporary file DSN.
#pragma once

#include <cstdint>

#include "odbc/odbc_c.h"

int LlegeixDriversODBC(BDODBC *bd, DRIVER_ODBC **drivers, int16_t *n);
BOOL LlegeixFontsDadesODBC(SQLHENV *entorn, char **out);
BOOL DonaFuncionsODBC(BDODBC *bd, uint16_t i, SQLUSMALLINT funcio, SQLUSMALLINT **out);
BOOL ConnectaFitxerDades(BDODBC *bd, const char *fitxer, const char *atributs = nullptr);
int ObreConnexioODBCFitxerDades(BDODBC **bd, const char *fitxer, const char *atributs = nullptr);
