// The envelopes of the files of a list (a text file naming one data file per line) and the index file that
// keeps them beside the list, sorted by MinY with a running maximum of MaxY, so that a query window reads
// only the short run of entries that can meet it.
//
// Results: a new array of envelopes, the count, and the names as an array of pointers whose first element
// points to one block holding every name at a fixed stride. The caller frees the envelope array, the block
// (through the first pointer) and the pointer array.
#pragma once

#include <cstdint>

#include "geometry/env.h"

// The index file of a list: its name with the last character replaced by '{'. Null for a null or empty name
// or one already ending in '{'. The caller frees it.
char *DonaNomFitxerIndexEnv(const char *llista);

// From the index when it is current and valid, else the symbol extents of a point layer (".pnt"), else the
// index built anew (every listed file, whatever the query).
ENVOLUPANT *DonaEnvolupantsLlistaFitxers(const char *fitxer, char ***noms, uint32_t *n, const ENVOLUPANT *consulta,
                                         double amplada_cella, double alcada_cella);
// The entries whose envelopes can meet the query (all of them without a query), or null when the index is
// missing, stale or damaged.
ENVOLUPANT *LlegeixIndexEnv(const char *llista, char ***noms, uint32_t *n, const ENVOLUPANT *consulta);
// Computes every listed file's envelope, writes the index and returns the envelopes in list order.
ENVOLUPANT *ConstrueixIndexEnv(const char *llista, char ***noms, uint32_t *n);
// 0 built, 1 failed.
int ActualitzaIndexEnv(const char *llista);
// 0 the envelope of the whole list taken from a current index, 1 not usable.
int LlegeixEnvolupantIndexEnv(ENVOLUPANT *env, const char *llista);
// 0 done, 1 failure. Never writes an index.
int CalculaEnvolupantLlistaFitxers(ENVOLUPANT *env, const char *llista);
// The union of n envelopes (n at least 1).
void UneixVectorEnvolupants(ENVOLUPANT *env, const ENVOLUPANT *envs, uint32_t n);

// Counts the envelopes computed from data files' documentation by this module (to show that a current
// index spares them).
uint64_t DonaNombreEnvolupantsCalculatsLlista(void);
