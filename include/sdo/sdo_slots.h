// Query and statement slots of an Oracle Spatial layer's connection: several queries kept open at once on
// its first connection, each in a query slot with its statement in a statement slot (-1: none taken).
#pragma once

#include <cstdint>

#include "odbc/odbc_c.h"

// Runs a text as a new query at the end of both arrays, fetching its first n rows (every row when n is 0).
int ExecutaConsultaSDO(BDODBC *bd, const char *sql, int32_t *k, int32_t *j, uint32_t n);
int AlliberaDarreraConsultaSDO(BDODBC *bd, int32_t *k, int32_t j);
int TancaConsultaSDO(BDODBC *bd, int32_t *k, int32_t j);
int ReexecutaConsultaSDO(BDODBC *bd, const char *sql, int32_t *k, int32_t *j);
void CercaPosicionsLliuresSDO(const BDODBC *bd, int32_t *k, int32_t *j);
// Frees every statement of the first connection (the diagnostic shown for one that cannot be freed: 1).
int AlliberaSentenciesSDO(BDODBC *bd);
