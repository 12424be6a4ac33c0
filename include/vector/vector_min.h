// What the table engine needs of the vector files, in its least form: the header of the vector element
// files (".pnt", ".arc", ".nod", ".pol"), the index of a DBF table by graphic identifier, and lists of
// record buffers. The vector subsystem owns the full forms; this file stands in until they exist.
//
// Header on disk (48 bytes, little-endian): the type in three upper-case letters; the version as "%4s" of
// "major.minor" (bytes 3-6); a flag byte; the extent as four doubles; the element count (32 bits); four
// zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "general/fitxmem.h"
#include "geometry/env.h"

#define MIDA_CAPCALERA_VECTOR 48

struct CAPCALERA_VECTOR {
    char tipus[5];
    uint8_t VersioMajor;
    uint8_t VersioMinor;
    uint8_t flags;
    ENVOLUPANT envolupant;
    uint32_t nElements;
};

// 0 read (stream at offset 48); 1 extension absent or not a vector element file (no message); 2 first
// bytes unreadable (message 19) or another type (message 166); 3 version out of 1..99 "." 0..9 (message
// 167); 4 the rest of the header unreadable (no message).
int LlegeixCapcaleraVector(FILE *f, const char *extensio, CAPCALERA_VECTOR *capcalera);

// One entry per graphic identifier: the offset of its first record and its number of records (both 0
// for an identifier without records).
struct INDEX_ID_GRAFIC {
    uint32_t OffsetPrimerRegistre;
    uint32_t NRegistresId;
};

// The index of a table sorted by graphic identifier, from one pass over the identifier field, or null
// (messages 101, 264 or 324); freed by the caller with free.
INDEX_ID_GRAFIC *CreaIndexIdGrafic_DBF(FILE *f, uint32_t n_ids, uint32_t n_registres, uint32_t offset_primer,
                                      uint32_t bytes_registre, uint32_t offset_camp, uint32_t amplada);
INDEX_ID_GRAFIC *CreaIndexIdGrafic_DBFMemoria(FITXER_MEMORIA *fm, uint32_t n_ids, uint32_t n_registres,
                                             uint32_t offset_primer, uint32_t bytes_registre, uint32_t offset_camp,
                                             uint32_t amplada);
uint32_t DonaMaxRegistresPerIdGrafic(const INDEX_ID_GRAFIC *index, uint32_t n);

// n heap buffers of `mida` bytes (flag 1: filled with blanks), or null (n = 0, or message 264).
#define LLISTA_BUFFERS_EN_BLANC 1
char **CreaLlistaBuffers(uint32_t n, size_t mida, int flags);
// Frees the buffers and the array; sets the array to null and the count to 0.
void AlliberaLlistaBuffers(uint32_t *n, char ***llista);
