// ODBC tables as DBF tables: the export of an ODBC table or query into a new DBF file with the report of
// what could not be carried over, the conversion of an ODBC table handle into a DBF one, and the value
// normalisation that both use.
#pragma once

#include <cstdint>

#include "dbf/CapcaDBF.h"
#include "odbc/odbc_c.h"

struct BD_TAULA;

// What an export could not carry over as it was. Every text is a heap copy owned by the report.
struct INFORME_EXPORTACIO_ODBC {
    uint32_t NCamps;      // fields of the DBF written
    char **NomsODBC;      // per DBF field, the column it came from (in the program's code page)
    char **NomsDBF;       // per DBF field, its name in the DBF
    char **NomsFont;      // per DBF field, the column's own name, each character the code page cannot hold
                          // written as its code point ("<U+0395>"); the other lists name columns so too
    uint32_t NNoExportats; // columns whose SQL type has no DBF type
    char **NoExportats;
    uint32_t NDataHora;   // date columns holding a time of day in some row
    char **DataHora;
    uint32_t NMassaLlargs; // columns holding a value longer than a text field keeps: cut
    char **MassaLlargs;
    uint32_t NNoTipus;    // numeric or date columns holding a value their DBF type cannot hold: written as text
    char **NoTipus;
    uint32_t NNoRepresentables; // columns holding characters the table's code page cannot hold
    char **NoRepresentables;
    int32_t *ColumnesODBC; // per DBF field, the index of the column it came from
};

// Called by the export, for tests: 1 once the first reading is over (its cursor still open), 2 before the
// rows are written (read again only when some value was longer than its first buffer).
extern void (*GanxoExportacioODBC)(int moment);

// Frees the texts and sets the counts to 0; null does nothing.
void AlliberaInformeExportacio(INFORME_EXPORTACIO_ODBC *informe);

// Sides of a value.
#define COSTAT_DBF 1
#define COSTAT_ODBC 3

// Rewrites a value text in place for a field of a BDXP (side 1) or of an ODBC description (side 3); the
// text needs room for the field's width. Always 1.
int NormalitzaValorPerDBF(const void *taula, uint32_t camp, int costat, const char *separador_decimal,
                          const char *separador_milers, char *valor);
// Side 1: a DBF date cell as day-month-year; other sides: an ODBC date-time as day-month-year in the style
// given. The text needs 24 bytes.
char *FormataDataSegonsCostat(int costat, char *text, int estil);

// Writes the fetched rows of a query into a new DBF (written beside and renamed). 1 done, 0 failure.
int EscriuConsultaODBCaDBF(CONSULTA_SQL *consulta, const char *cami_dbf, BDXP **bd_xp,
                           INFORME_EXPORTACIO_ODBC *informe, const char *separador_decimal,
                           const char *separador_milers);
// Exports a table or a SELECT statement of a file DSN or a data file. 0 done, 1 failure.
int ExportaTaulaODBCaDBF(const char *cami_dbf, INFORME_EXPORTACIO_ODBC *informe, const char *dsn,
                         const char *fitxer_dades, const char *taula, const char *sql, BDXP **bd_xp);
// Exports and shows what was not carried over. The source is a ".dsn" file or a data file; the text a
// SELECT statement or a table name. 0 done, 1 failure.
int InformaExportacioODBCaDBF(const char *cami_dbf, const char *font, const char *taula_o_sql);
// Turns an ODBC table handle into a DBF handle over the exported file. 0 done, 1 failure or not ODBC.
int ConverteixBDODBCaDBF(const char *cami_dbf, BD_TAULA *bd);
// Fills a DBF field from an ODBC field: part 0x01 the definition (name, type, width, decimals), part 0x02
// the documentation. 0 done, 1 failure.
int OmpleCampBDXPDeCampODBC(CAMP_BDXP *dbf, const CAMP_ODBC *odbc, int parts);
