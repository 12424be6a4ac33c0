// The software reference of a lineage process: a citation held through a pointer, null when the process has
// none, so that a process without one costs nothing and an absent section stays absent on writing.
#pragma once

#include "metadata/qualitat_citacio.h"

struct METADADES_CAPA;

// 0 read (no section gives a null *c); 1 out of memory (message 264).
int LlegeixReferenciaProgramari(CITACIO **c, const char *seccio, const char *rel, const METADADES_CAPA *md,
                                int flags);
// The section is cleared first; null writes nothing. 0, or 1 when the write failed.
int EscriuReferenciaProgramari(const CITACIO *c, const char *seccio, const char *rel, const METADADES_CAPA *md,
                               int flags);
// 0, or 1 after message 264 (*desti then null).
int CopiaReferenciaProgramari(CITACIO **desti, const CITACIO *origen);
// 0 equal; two nulls are equal, one null differs.
int ComparaReferenciaProgramari(const CITACIO *a, const CITACIO *b, int flags);
void AlliberaReferenciaProgramari(CITACIO **c);
