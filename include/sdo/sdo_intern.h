// What the Oracle Spatial module's files share among themselves.
#pragma once

#include <cstdint>
#include <string>

#include "sdo/sdotop.h"

extern const char kModulSDO[];

// The dictionary's form of the REL's table and owner (Oracle's folding of undelimited names).
std::string NomDiccionariSDO(const char *nom);
std::string PropietariDiccionariSDO(const char *nom);

// The text of column col of row fila of query k (null when there is none).
const char *ValorFilaSDO(const BDODBC *bd, uint32_t k, uint32_t fila, int32_t col);
// Runs a text on the context's connection as its only query, fetching the first row (every row with
// totes). 0 done (*fila tells whether a row came, *valor holds its first column, trimmed); 1 failed.
int ConsultaSDO(CAPA_SDO *capa, const std::string &sql, bool totes, bool *fila, std::string *valor);
// The text in a new block of global memory. 0 done; 1 out of memory (message 264).
int TextGlobalSDO(const std::string &text, char **out);
// A number text as the connection writes it, made plain ("." for decimals, no thousands separator).
std::string NormalitzaNombreSDO(const CAPA_SDO *capa, const char *text);
// All four bounds defined: neither the undefined value nor its negative nor an infinity.
bool EsEnvolupantDefinitSDO(const ENVOLUPANT *env);
// EscriuMetadadesCapaSDO with the REL written for the data file escrit (a working file of the layer), the
// lineage naming NomFitxerSortida.
int EscriuMetadadesCapaSDOA(CAPA_SDO *capa, BDXP **sortida, int tipus, const char *fitxer_arcs, const char *escrit);
