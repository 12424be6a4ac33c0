// The search table of one field and the three searches over it (exact values, logical values with their
// synonyms, substrings), with the substring tests and the release of what a search holds.
#pragma once

#include <cstdint>

#include "dbf/CapcaDBF.h"

// One entry per record: a value slot (a double, or the field's characters and a NUL) and the record
// number (unsigned 32-bit) at the given offset.
typedef char TAULA_CERCA;

// Comparison of Buscar_Camp_Caracter_LITERAL ("numeric" argument).
#define CERCA_COMPARA_TEXT 0
#define CERCA_COMPARA_NUMERO 1
#define CERCA_COMPARA_DATA 2 // the eight stored characters of a date

// Stride of the occurrence entries of the exact and logical searches.
#define STRIDE_OCURRENCIES_EXACTES 28

// Results of the three searches.
#define CERCA_CAMP_FETA (-1)
#define CERCA_CAMP_FALLIDA (-2)

// 0 built, 1 failed (reported). The table's file is left open ("rb") for the caller. A numeric table marks
// a cell that holds no number by a NaN, which no sought number equals.
int LlegeixTaulaCercaCamp(TAULA_CERCA **taula, BDXP *bd_xp, uint32_t camp, uint32_t mida_entrada,
                          uint32_t offset_registre, uint8_t numeric);

// -1 done, -2 failed (reported). The record numbers come in the order of the sorted table.
int Buscar_Camp_Caracter_LITERAL(TAULA_CERCA *taula, const char *cercat, BDXP *bd_xp, uint32_t mida_entrada,
                                 uint32_t offset_registre, uint32_t *n, uint32_t **registres,
                                 uint8_t sense_majuscules, uint8_t numeric, int32_t **ocurrencies, uint32_t *stride,
                                 uint8_t vol_ocurrencies);
int Buscar_Camp_Logic_NOLITERAL(TAULA_CERCA *taula, const char *cercat, BDXP *bd_xp, uint32_t mida_entrada,
                                uint32_t offset_registre, uint32_t *n, uint32_t **registres, int32_t **ocurrencies,
                                uint32_t *stride, uint8_t vol_ocurrencies);
// -1 done, -2 failed, or the capacity (*n given in) when a record holds more occurrences: *n is then that
// record's position in the table and no array is returned.
int Buscar_Camp_Caracter_SUBCADENES(TAULA_CERCA *taula, const char *cercat, BDXP *bd_xp, uint32_t mida_entrada,
                                    uint32_t offset_registre, uint32_t *n, uint32_t **registres,
                                    uint8_t sense_majuscules, int32_t **ocurrencies, uint32_t *stride,
                                    uint8_t vol_ocurrencies);
// The occurrences of the sought text in one entry's value, as the substring search counts them.
uint32_t ComptaOcurrenciesEntradaCerca(const TAULA_CERCA *entrada, const char *cercat, const BDXP *bd_xp,
                                       uint8_t sense_majuscules);

// 0 when the value contains the sought text, else 1. The second lower-cases the value in place first.
int ComparaConteSubcadena(const char *valor, const char *cercat);
int ComparaConteSubcadenaMinuscules(char *valor, const char *cercat);

// Closes and frees the table and frees the two buffers; any may be null.
void AlliberaCercaCamp(BDXP *bd_xp, TAULA_CERCA *taula, void *cercat);
