// Cell and record access of DBF tables: one cell, one record, a run of records, or every record at once
// into rows held in memory, read and written straight at the offset that the header gives (record r of a
// table starts at the header length + r x the record length; field i at the field's offset inside it).
// Texts of 'C' cells are converted from the table's code page after reading and to it before writing.
// The basic operations work on the table's open file; each "Obrint" twin opens it for the call when it is
// closed and closes it again.
#pragma once

#include <cstdint>
#include <functional>

#include "dbf/CapcaDBF.h"

// Cells.
int LlegeixCellaBDXP(BDXP *bd_xp, uint32_t camp, uint32_t registre, char *buffer);
int LlegeixCellaBDXPObrint(BDXP *bd_xp, uint32_t camp, uint32_t registre, char *buffer);
int EscriuCellaBDXP(BDXP *bd_xp, uint32_t camp, uint32_t registre, char *text, int avisa);
int EscriuCellaBDXPObrint(BDXP *bd_xp, uint32_t camp, uint32_t registre, char *text);
int LlegeixCellaBDXPText(BDXP *bd_xp, int32_t propietari, uint32_t camp, uint32_t registre, char *buffer);
char *LlegeixCellaDUnIdGrafic_DBF(char *buffer, BDXP *bd_xp, int32_t propietari, uint32_t camp, int32_t k,
                                  int64_t primer, uint32_t n);

// Records; a null buffer writes records of spaces.
int LlegeixRegistreBDXP(BDXP *bd_xp, uint32_t registre, void *buffer);
int LlegeixRegistreBDXPObrint(BDXP *bd_xp, uint32_t registre, void *buffer);
int EscriuRegistreBDXP(BDXP *bd_xp, uint32_t registre, const void *buffer);
int EscriuRegistreBDXPObrint(BDXP *bd_xp, uint32_t registre, const void *buffer);
int EscriuRegistresBDXP(BDXP *bd_xp, uint32_t primer, const void *buffer, uint32_t n);
int LlegeixRegistreAssociat(BDXP *bd_xp, uint32_t registre, int32_t camp, void *buffer);
int EscriuValorCampARegistre(BDXP *bd_xp, char *registre, const char *nom_camp, const char *text);

// Columns and whole tables. Options of LlegeixValorsCampsBDXP (bits).
#define VALORS_CAMPS_SEPARATS 1      // each cell followed by a NUL
#define VALORS_CAMPS_AMB_MARCA 2     // the record's flag byte first
#define VALORS_CAMPS_TREU_FINALS 4   // trailing blanks removed
#define VALORS_CAMPS_TREU_INICIALS 8 // leading blanks removed
int LlegeixValorsCampsBDXP(BDXP *bd_xp, int32_t n, const uint32_t *camps, char ***files, int opcions,
                           uint32_t *longitud_fila);
int LlegeixValorsCampsBDXP_Opcions(BDXP *bd_xp, int32_t n, const uint32_t *camps, char ***files, int separats,
                                   int amb_marca, int treu_finals, uint32_t *longitud_fila);
// The same rows handed in blocks to fet(rows, first record, count) instead of kept whole; fet answers false to
// stop. Memory stays that of one block whatever the table.
int RecorreValorsCampsBDXP(BDXP *bd_xp, int32_t n, const uint32_t *camps, int opcions,
                           const std::function<bool(char *const *files, uint32_t primer, uint32_t m)> &fet);
uint32_t *DonaOffsetsCampsBDXP(int opcions, const BDXP *bd_xp);
int32_t DonaLongitudMaximaTextCamp(BDXP *bd_xp, uint32_t camp);
int32_t DonaLongitudMaximaTextCampDBF(const char *nom_fitxer, uint32_t camp);
char NormalitzaValorLogic(char lletra, char per_defecte);
