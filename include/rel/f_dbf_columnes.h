// Columns of DBF tables: the distinct values of one column in ascending order (as texts, or as doubles for
// numeric fields) read straight from the file or through an access path, their conversion to texts for
// display; the search of a text in a column; the display text of a cell, which for a field linked to an
// associated file is made of the related record's fields; and the filling of a percentage field per group
// of records that share one graphic identifier.
//
// Texts of a column: a pointer array in global memory whose first entry addresses one block of count slots
// of width + 1 bytes; entry i addresses slot i. Doubles: one global block. After the repeats are removed the
// first distinct-count entries hold the distinct values in ascending order; the entries after them hold the
// repeats, texts with the first byte 0xFF and doubles set to the undefined value.
#pragma once

#include <cstdint>
#include <cstdio>

#include "dbf/CapcaDBF.h"
#include "rel/accescamp.h"

struct FITXER_MEMORIA; // general/fitxmem.h

struct BD_TAULA;

// Results of the column readers.
#define VALORS_COLUMNA_ERROR 0
#define VALORS_COLUMNA_TEXTOS 1
#define VALORS_COLUMNA_DOUBLES 2

// Flag of LlegeixValorsAccesACampBD4: the first row read is left out.
#define VALORS_ACCES_SENSE_PRIMERA_FILA 1
// Flag of ConverteixValorsColumnaAText: all the texts one after another in one block.
#define VALORS_TEXT_BLOC_UNIC 1

// Reads field camp of the table (taula -1) or sub-field camp of the file associated with field taula.
// Optional outputs (null when not wanted): unread count (numeric cells that are not numbers), width, type,
// decimals, label (MIDA_DESCRIPCIO_CAMP_BDXP bytes), file name (MAX_PATH bytes), code page. Returns
// VALORS_COLUMNA_TEXTOS or VALORS_COLUMNA_DOUBLES, or 0 with both outputs null after reporting.
int LlegeixColumnaBDXP(char ***textos, double **doubles, uint32_t *n_diferents, uint32_t *n_no_llegits,
                       uint32_t *amplada, char *tipus, uint8_t *decimals, char *etiqueta, char *nom_fitxer,
                       int *codi_pagina, BDXP *bd_xp, int32_t taula, uint32_t camp);
// The column of the field reached by the access path. max_decimals (numeric fields) is the largest number
// of digits after the point among the values read.
int LlegeixValorsAccesACampBD4(char ***textos, double **doubles, uint32_t *n_diferents, uint32_t *n_no_llegits,
                               uint32_t *amplada, int *max_decimals, const BD_TAULA *bd, const AccesACampBD4 *acces,
                               int flags);
// Sorts the values and moves the repeats after the distinct ones. n counts the text slots, or the records
// read for doubles (of which n - n_no_llegits are values).
void DonaValorsDiferents(char **textos, double *doubles, uint32_t *n_diferents, uint32_t n, uint32_t n_no_llegits,
                         char tipus, size_t mida_slot);
void AlliberaValorsColumna(char ***textos, double **doubles);
// Rows of width + 1 bytes in global memory (AlliberaMatriu2DGlobal), each value "%*.*f" cut to the width;
// with allibera the doubles are released. 0 done (no rows for n 0), 1 failed.
int ConverteixDoublesATextMatriu(char ***files, double **doubles, uint32_t n, uint32_t amplada, uint8_t decimals,
                                 int allibera);
// Each value as a heap text (AlliberaVectorCadenes), or with VALORS_TEXT_BLOC_UNIC all in one heap block
// (AlliberaVectorBlocUnic); texts lose their outer blanks. 0 done, 1 failed (the texts made so far kept
// and counted).
int ConverteixValorsColumnaAText(char ***sortida, uint32_t *n_sortida, char **textos, const double *doubles,
                                 uint32_t n, uint32_t amplada, uint8_t decimals, int flags);
int ComparaTextos(const void *a, const void *b);
int ComparaDoubles(const void *a, const void *b);

// The first record (from 0) whose cell equals the text, ignoring outer blanks and tabs, or -1. With a list
// every match is given in a heap array (the caller frees it) with its count.
int32_t CercaTextEnColumnaDBF(FILE *f, uint32_t n_registres, uint64_t offset_cella, uint32_t amplada,
                              uint32_t bytes_per_registre, const char *text, uint32_t *n_trobats, int32_t **llista);
int32_t CercaTextEnColumnaDBFMemoria(FITXER_MEMORIA *fm, uint32_t n_registres, uint64_t offset_cella,
                                     uint32_t amplada, uint32_t bytes_per_registre, const char *text,
                                     uint32_t *n_trobats, int32_t **llista);

// Flags of DonaTextCellaBDXP and DonaTextRegistreRelacionat.
#define TEXT_CELLA_NOMES_C 1 // of a related record only the C fields
#define TEXT_CELLA_BYTES_CELLA 2 // the bytes given are the cell, not the whole record

// The display text of a cell, or null (text "") when a related record is missing or cannot be read. text
// holds the field's width + 11 bytes or, for a field linked to an associated file, the associated record's
// length + (sub-fields) x (separator length + 2) + 1; registre_relacionat holds the associated record.
char *DonaTextCellaBDXP(BDXP *bd_xp, char *text, uint32_t camp, const char *bytes, char *registre_relacionat,
                        const char *separador, int flags);
// The related record's fields but the key, joined by the separator, and in clau the key's own text.
char *DonaTextRegistreRelacionat(BDXP *bd_xp, char *text, char *clau, uint32_t camp, int32_t registre,
                                 char *registre_relacionat, const char *separador, int flags);

// Fills the target field of every record with part / base x 100 (0 to 100, with the target's rounding);
// with ajusta each run of records with one graphic identifier is made to sum 100. 0 done, 1 failed.
int CalculaPercentatgesPerIdGrafic(BDXP *bd_xp, uint32_t camp_base, uint32_t camp_part, uint32_t camp_desti,
                                   int ajusta);
