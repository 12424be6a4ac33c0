// Applying a record selection to a table, and writing a selection as an SQL condition or as a text for the
// user.
//
// Evaluation: the links are applied in priority order, each joining its two neighbouring groups of
// conditions by union (OR) or intersection (AND). Each condition lists the records it accepts and the lists
// are merged; over a DBF table, when the count of tests passed is not asked for, each record is decided at
// once through the same grouping instead, in one reading of the table. The result is the records that
// satisfy the selection, distinct and ascending (a single condition keeps its records in table order).
//
// SQL: the body of a WHERE clause that selects, over the same data, what the evaluation selects. Outside
// values are written as quoted literals or as numbers made here, and names as plain identifiers or quoted
// ones, so that no value or name can change what the statement does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dbf/f_dbf.h"

struct BD_TAULA;

int ComparaNumRegistres(const void *a, const void *b);

// Each condition's field name as a path through the table's tree of related tables: 0 done, 1 a name that
// names no field (reported).
int ResolNomsCampsSeleccio(SELECCIO_REGISTRES *seleccio, const BD_TAULA *bd);

// Exactly one of bd_xp and bd is given. 0 done (*registres allocated with malloc, owned by the caller, null
// when nothing is selected), 1 failed (reported; nothing returned).
int AplicaSeleccioRegistres(BDXP *bd_xp, BD_TAULA *bd, SELECCIO_REGISTRES *seleccio, uint32_t *n_seleccionats,
                            uint32_t *n_registres, int32_t **registres);
// SeleccionaRegistresDeFitxer, which opens the table itself: metadata/taula_capa.h.
// The graphic identifiers (or the values of the relational field) of n records, or of records 0..n-1 when
// registres is null: negatives and repeats of the previous one skipped, the walk ended by one above id_maxim.
int DonaIdGraficsSeleccio(uint32_t *n_ids, int32_t **ids, BDXP *bd_xp, int32_t id_maxim, uint32_t n,
                          const int32_t *registres);
int DonaValorsCampRelacionalSeleccio(uint32_t *n_ids, int32_t **ids, BDXP *bd_xp, int32_t id_maxim, uint32_t n,
                                     const int32_t *registres);

// Forms of ConverteixSeleccioASQL (bits).
#define SELECCIO_TEXT_LLARG 0x01
#define SELECCIO_TEXT_MARCADORS 0x02
#define SELECCIO_TEXT_CURT 0x04
#define SELECCIO_TEXT_HTML 0x08
#define SELECCIO_SQL_TAULES_ODBC 0x10
#define SELECCIO_SQL_NOM_CAMP 0x20
#define SELECCIO_SQL_NOM_DELIMITAT 0x40 // with 0x20: every field name delimited, its letter case kept

// The text in the caller's movable global block *text of *mida bytes (allocated or grown here); null on
// failure (reported).
char *ConverteixSeleccioASQL(char **text, size_t *mida, SELECCIO_REGISTRES *seleccio, BDXP *bd_xp, BD_TAULA *bd,
                             const char *nom, const char *qualificador, unsigned flags);
// A condition on a field of a linked table as an OR list of the main table's keys. 0 done, 1 failed.
int ConverteixCondicioEnllacadaASQL(char **text, size_t *mida, BD_TAULA *bd, CONDICIO_SELECCIO *condicio);
// The ODBC tables that the conditions reach, without repeats. 1 when an argument is null, else 0.
int DonaNomsTaulesODBCSeleccio(SELECCIO_REGISTRES *seleccio, BD_TAULA *bd, uint32_t maxim, uint32_t *n,
                               char **noms, int delimita);

