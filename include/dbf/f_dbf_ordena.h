// Sorting a DBF table by key fields, and the distinct values of one field read from an open table.
#pragma once

#include <cstdint>
#include <cstdio>

struct FITXER_MEMORIA; // general/fitxmem.h


#define ORDENA_DBF_COMPROVA 0x02 // check the arguments and ask before overwriting
#define ORDENA_DBF_N_COM_TEXT 0x04 // N keys sorted as their cell texts

// True done; false failed (reported) or cancelled. The sorted table is written beside its destination and
// put in its place whole: a failure leaves the table and any earlier output as they were.
bool OrdenaDBF(const char *cami, uint32_t n_claus, const uint32_t *camps, const uint8_t *descendent,
               const char *sortida, int opcions, int mateix_fitxer);

// Key comparisons made by the sorts so far: the tests bound the cost of a sort by it.
extern uint64_t g_comparacions_ordena;

// 1 done (a null array with a count of 0 when nothing was read), 0 failed. Texts: a global array of
// pointers into one global block of rows (width + 1 bytes); numbers: a global array of doubles. *buit, when
// given, tells whether a blank text cell or a number cell that is no number was met.
int LlegeixValorsDiferentsCampFitxer(FILE *f, uint32_t offset_primer, uint32_t longitud_registre, uint32_t n_registres,
                                     char tipus, uint32_t amplada, uint32_t offset_camp, void **valors,
                                     uint32_t *n_valors, uint8_t *buit);
int LlegeixValorsDiferentsCampMemoria(FITXER_MEMORIA *fm, uint32_t offset_primer, uint32_t longitud_registre,
                                      uint32_t n_registres, char tipus, uint32_t amplada, uint32_t offset_camp,
                                      void **valors, uint32_t *n_valors, uint8_t *buit);
