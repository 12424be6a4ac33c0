// Cursors and concurrency of a connection's statements, the ODBC version of its driver, and the checks
// of the driver manager's and the driver's versions against the releases known to work.
#pragma once

#include <cstdint>

#include "odbc/odbc_c.h"

// Set while the unknown-cursor warning may be shown; cleared by "Do not inform again".
extern int AvisaCursorODBCDesconegut;

void EstableixBibliotecaCursorsODBC(BDODBC *bd, uint16_t i);
BOOL EstableixAtributsCursorODBC(SQLHDBC connexio, SQLHSTMT sentencia, CONNEXIO_ODBC *c);
uint32_t DonaVersioODBCDriver(CONNEXIO_ODBC *c);
BOOL DonaAtributsCursorODBC(SQLHDBC connexio, uint32_t *mascara, uint32_t versio, uint32_t tipus_cursor);
BOOL EstableixConcurrenciaODBC(SQLHSTMT sentencia, uint32_t mascara, uint32_t versio);
BOOL ComprovaVersionsODBC(SQLHDBC connexio);

// The cursor type that a driver's SQL_SCROLL_OPTIONS mask gives (0 forward only when none is known).
uint32_t TipusCursorDeOpcionsScroll(uint32_t opcions, bool *conegut);
// 1 when a driver of that file name and version may be used; *minima gets the table's version text, or
// null when the driver is not in the table.
int VersioDriverAcceptada(const char *fitxer, const char *versio, const char **minima);
