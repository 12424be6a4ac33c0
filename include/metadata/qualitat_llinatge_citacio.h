// The software reference of a lineage process, in the least form the lineage needs until the citation
// record and its reader and writer exist: the keys of the section kept as they stand, so that a reference
// survives a read and a write. Only these five calls touch it; they switch to the citation module's own.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

struct CITACIO {
    char *claus;    // "key=value" texts, NUL after each, one more at the end; owned
    uint32_t llarg; // bytes in claus, the closing NULs included
};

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
