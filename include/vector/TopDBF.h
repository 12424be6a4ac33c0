// The index of a DBF table by graphic identifier (the field that ties each element of a vector layer to
// its records), and lists of record buffers: arrays of equally sized heap buffers that hold copies of
// records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dbf/CapcaDBF.h"

struct FITXER_MEMORIA; // general/fitxmem.h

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
// The same index of an open table by its own graphic identifier field (IdGrafic, which must be one of its
// fields), read through its memory image when it has one, else through its file.
INDEX_ID_GRAFIC *CreaIndexIdGrafic_BDXP(BDXP *bd_xp, uint32_t n_ids);
uint32_t DonaMaxRegistresPerIdGrafic(const INDEX_ID_GRAFIC *index, uint32_t n);

// n heap buffers of `mida` bytes (flag 1: filled with blanks), or null (n = 0, or message 264).
#define LLISTA_BUFFERS_EN_BLANC 1
char **CreaLlistaBuffers(uint32_t n, size_t mida, int flags);
// Frees the buffers and the array; sets the array to null and the count to 0. An empty list keeps its array.
void AlliberaLlistaBuffers(uint32_t *n, char ***llista);
// Grows the list from n_vell to n_nou buffers. 0 done, 1 after message 264.
int AmpliaLlistaBuffers(char ***llista, uint32_t n_vell, uint32_t n_nou, size_t mida, int flags);
// Every buffer to the new size (the grown part zeroed in the second form). 0 done, 1 after message 264.
int ReassignaLlistaBuffers(char ***llista, uint32_t n, size_t mida_nova);
int ReassignaLlistaBuffersAmbZeros(char ***llista, uint32_t n, size_t mida_vella, size_t mida_nova);
// Widens one field of the records held in the buffers to a new width, blanks filling the gap where the
// field's alignment wants them; the table's description itself is left to the caller. 0 or 1.
int EixamplaCampLlistaBuffers(char ***llista, uint32_t n, const BDXP *bd_xp, uint32_t camp, uint32_t amplada_nova);
// A copy of the list. 0, or 1 (a null destination, or message 264).
int CopiaLlistaBuffers(char **origen, uint32_t n, char ***desti, uint32_t *n_copies, size_t mida);
// Every record of one graphic identifier, found by binary search in a table sorted by it, into the list
// (grown or made as needed). 0 (with *n_registres 0 when none), 1 on failure.
int LlegeixRegistresIdGraficBDXP(BDXP *bd_xp, uint32_t id, char ***llista, uint32_t *n_registres,
                                 uint32_t *capacitat);
