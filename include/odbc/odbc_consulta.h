// Queries on an ODBC data source: the catalogue readers, statement execution and result descriptions,
// row fetching, and the everyday operations of the table layer (opening a table or a query, counting
// its records, reading the values of chosen fields).
#pragma once

#include <cstdint>
#include <string>

#include "odbc/odbc_c.h"

struct BD_TAULA;
struct LECTURA_CAMPS_BD;

// ---- Catalogue ----
BOOL LlegeixTaulesODBC(BDODBC *bd, uint16_t c, uint16_t s, int totes);
BOOL LlegeixCampsTaulaODBC(BDODBC *bd, uint16_t c, uint16_t s, uint16_t k);
int LlegeixTipusDadesODBC(BDODBC *bd, uint16_t c);
void AlliberaTipusDadesConnexioODBC(BDODBC *bd, uint16_t c);

// ---- Statements ----
// Set by a failed ExecutaConsultaODBC: 1 declined by the user, 2 error; DonaDarrerErrorConsultaODBC reads
// and resets it.
int DonaDarrerErrorConsultaODBC(void);
// While set, result column names are not made unique.
extern int NoComprovaNomsCampsRepetitsODBC;

SQLHSTMT ExecutaConsultaODBC(BDODBC *bd, uint32_t k, uint16_t i, uint16_t j, const char *sql, const char *taula,
                             uint8_t mantenir_si_falla, HBRUSH pinzell, COLORREF *color, LPARAM valor1,
                             LPARAM valor2);
int EsConsultaSELECT(const char *text);
char *DonaTipusSentenciaSQL(char *text);
uint32_t CercaTaulaCatalegDeSQL(const char *text, const BDODBC *bd, int prefix);
int AssignaTaulaCatalegAConsulta(BDODBC *bd, uint32_t entrada, uint16_t i, uint32_t k, char **nom);
int CopiaDescripcionsCampsODBC(BDODBC *bd, uint32_t k);
void LlegeixEtiquetesCampsODBC(SQLHSTMT sentencia, TAULA_ODBC *t);
uint32_t CalculaAmpladaVisualitzacioCampODBC(const CAMP_ODBC *camp);
int ExecutaSentenciaODBC(const BD_TAULA *bd, const char *sentencia);
int EsAutomatic(const char *text);

// Identifiers for SQL texts: every name goes between the connection's delimiters ("[" and "]" without
// one), the closing delimiter doubled inside, so that no name can end the identifier early and a reserved
// word or a name in mixed case stays the name it is. The in-place forms need room for the result in
// the buffer of mida bytes; null when it does not fit (the text is left as it was).
std::string DelimitaIdentificadorSQL(const char *nom, const CONNEXIO_ODBC *c);
char *DelimitaNomCampSQL(char *text, size_t mida, const CONNEXIO_ODBC *c);
char *DelimitaNomTaulaSQL(char *text, size_t mida, const CONNEXIO_ODBC *c);
// A text value as an SQL literal: between single quotes, inner quotes doubled.
std::string LiteralSQL(const std::string &valor);

// ---- Row fetching ----
int LlegeixBlocFilesODBC(SQLHSTMT s, TAULA_ODBC *t, char ***files, uint32_t n, uint16_t mode, SQLLEN offset,
                         uint32_t *n_llegides, uint16_t **estat_files, uint32_t *bytes_dades, uint8_t reutilitza,
                         size_t *mida_bloc);
// The wide text of a column in a fetched row, when the table fetches it so (see JocTextAmple); else null.
const SQLWCHAR *TextAmpleFilaODBC(const TAULA_ODBC *t, const char *fila, int32_t columna);
int LlegeixFilesODBC(SQLHSTMT s, TAULA_ODBC *t, char ***files, uint32_t n, uint16_t mode, SQLLEN offset,
                     uint32_t *n_llegides, uint16_t **estat_files, uint32_t *bytes_dades);
int LlegeixTotesFilesODBC(SQLHSTMT s, TAULA_ODBC *t, char ***files, uint32_t *n_llegides, uint32_t *bytes_dades,
                          uint8_t tolerant);
int LlegeixFilesODBCPerBlocs(SQLHSTMT s, TAULA_ODBC *t, char ***files, uint32_t total, uint32_t mida_bloc,
                             uint32_t *n_llegides, uint32_t *bytes_dades);
// Frees a row table made by the readers above (its block and the table).
void AlliberaFilesODBC(char **files);

// ---- Tables, counts and values ----
int ObreTaulaOConsultaODBC(BDODBC **bd, const char *dsn, const char *fitxer_dades, const char *taula,
                           const char *sql, uint32_t mida_bloc, uint8_t mantenir_si_falla, uint8_t sense_estat,
                           int64_t n_files);
int ObreTaulaODBC(BDODBC **bd, const char *dsn, const char *fitxer_dades, const char *taula, const char *sql,
                  uint32_t mida_bloc, uint8_t mantenir_si_falla, uint8_t sense_estat);
int ComptaRegistresConsultaODBC(BDODBC *bd, uint16_t i, uint32_t k);
// The row table is global memory (AlliberaMatriu2DGlobal); amplades has room for the fields read. Values go
// into the condition as literals: text between quotes, numbers only when they read as numbers.
int LlegeixValorsCampsODBC(BDODBC *bd, int32_t n, const uint32_t *camps, uint32_t camp_condicio,
                           uint8_t condicio, const char *valor, char ***files, uint32_t *n_registres,
                           int32_t *amplades, int flags);
int PreparaLecturaCampsODBC(BDODBC *bd, LECTURA_CAMPS_BD *l);
int32_t CercaCampEnLlistaODBC(const BDODBC *bd, const char *nom, const LECTURA_CAMPS_BD *l);
char *EncometaValorSQLSegonsTipus(char *valor, size_t mida, const BD_TAULA *bd, uint32_t q, uint32_t i);

// Flags of LlegeixValorsCampsODBC.
#define VALORS_ODBC_TREU_BLANCS 0x01
#define VALORS_ODBC_AMB_ZERO 0x02
#define VALORS_ODBC_DISTINCT 0x04

// ---- Values ----
// The text of column i of a result, in place, in its DBF form by the column's DBF type: a date as
// "YYYYMMDD", a logical as 'T', 'F' or '?', a number trimmed and normalised with the separators (freed of
// trailing decimal zeros when the column has no decimal digits) and right-aligned in the column's width; an
// empty number becomes blanks of that width. The buffer holds at least the column's width plus one. 1.
int ConverteixValorODBCaDBF(const TAULA_ODBC *t, int32_t i, int mode, const char *separador_decimal,
                            const char *separador_milers, char *valor);
