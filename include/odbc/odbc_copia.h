// Copying an ODBC table, or the result of a SELECT, into a new table of the same or another data source:
// column types chosen from the target driver's own data types or a table per DBMS, and the rows inserted
// through bound parameters, all in one transaction of the target. The rows are read one by one as the
// source hands them over (memory stays one row whatever the table's size), and texts travel as UTF-16.
#pragma once

#include <cstdint>

#include "odbc/odbc_c.h"

// Called after every block of rows inserted, with the rows inserted so far (tests watch the memory there).
extern void (*GanxoCopiaODBC)(uint32_t files);
// target and source name a file DSN (".dsn") or a data file; the fourth text is a SELECT statement or a
// table name. 0 copied, 1 failure (nothing is left in the target).
int CopiaTaulaODBCANovaTaula(const char *desti, const char *nova_taula, const char *origen, const char *taula_o_sql);
// Index of the connection's data type of that name (ignoring case), or -1.
int32_t CercaTipusDadesPerNom(const CONNEXIO_ODBC *connexio, const char *nom);
// Index of the target's data type that best matches a source data type, or -1.
int32_t CercaTipusDadesEquivalent(const TIPUS_DADES_ODBC *origen, const CONNEXIO_ODBC *desti);
// The type name for a column in a DBMS without an equivalent data type of its own.
const char *DonaNomTipusSQLDeSGBD(const CAMP_ODBC *camp, const char *sgbd);
// A new text between single quotes with the quotes inside doubled; null for a null or blank text.
char *EncometaTextSQL(const char *text);
