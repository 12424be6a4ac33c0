// Binary search in files of fixed-size records sorted by a key, on disk or held in memory, reading one
// key per probe and galloping from a hint (the index found last time) before halving.
#pragma once

#include <cstdint>
#include <cstdio>

struct FITXER_MEMORIA; // general/fitxmem.h


// (sought key, key read with a NUL after it) -> negative, 0 or positive as the sought key is smaller,
// equal or greater.
typedef int (*COMPARA_CLAU_FITXER)(const void *clau, const void *clau_llegida);

// Index of an equal record, else of the last smaller one; -1 when none is smaller.
int32_t CercaBinariaFitxerAmbPista(const void *clau, FILE *f, uint32_t offset_clau, int32_t n_registres,
                                   uint32_t mida_registre, uint32_t mida_clau, uint32_t capcalera,
                                   COMPARA_CLAU_FITXER compara, int32_t pista);
// Index of an equal record, or -1.
int32_t CercaBinariaExactaFitxer(const void *clau, FILE *f, uint32_t offset_clau, int32_t n_registres,
                                 uint32_t mida_registre, uint32_t mida_clau, uint32_t capcalera,
                                 COMPARA_CLAU_FITXER compara, int32_t pista);
// The first of the records equal to the key, and their number in *n_iguals; -1 and 0 when none.
int32_t CercaBinariaRegistresIgualsFitxer(const void *clau, FILE *f, uint32_t offset_clau, int32_t n_registres,
                                          uint32_t mida_registre, uint32_t mida_clau, uint32_t capcalera,
                                          COMPARA_CLAU_FITXER compara, int32_t pista, int32_t *n_iguals);

int32_t CercaBinariaFitxerMemoriaAmbPista(const void *clau, FITXER_MEMORIA *fm, uint32_t offset_clau,
                                          int32_t n_registres, uint32_t mida_registre, uint32_t mida_clau,
                                          uint32_t capcalera, COMPARA_CLAU_FITXER compara, int32_t pista);
int32_t CercaBinariaExactaFitxerMemoria(const void *clau, FITXER_MEMORIA *fm, uint32_t offset_clau,
                                        int32_t n_registres, uint32_t mida_registre, uint32_t mida_clau,
                                        uint32_t capcalera, COMPARA_CLAU_FITXER compara, int32_t pista);
int32_t CercaBinariaRegistresIgualsFitxerMemoria(const void *clau, FITXER_MEMORIA *fm, uint32_t offset_clau,
                                                 int32_t n_registres, uint32_t mida_registre, uint32_t mida_clau,
                                                 uint32_t capcalera, COMPARA_CLAU_FITXER compara, int32_t pista,
                                                 int32_t *n_iguals);
