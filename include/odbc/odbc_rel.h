// ODBC tables named by a REL: opened from a section's connection file and Taula value, or built from the
// connection and column keys of a table described in the REL.
#pragma once

#include <cstdint>

#include "odbc/odbc_c.h"

struct BD_TAULA;

BDODBC *ObreBDODBCDeREL(const char *fitxer, const char *taula, const char *rel, const char *seccio, uint8_t descrita);
int ObreTaulaODBCDeREL(BD_TAULA *bd, const char *seccio, const char *rel, const char *sql);
// 1 when a REL's query text is one SELECT that reads only: no second statement, no SELECT INTO.
int EsConsultaRELNomesLectura(const char *text);
