// The physical join of two DBF tables: a new table whose records join each record of a main table with
// the records of a second table that carry the same key values, with its fields chosen from both by a
// field map; and the record list that follows the result's records back to the main table.
#pragma once

#include <cstdint>

#include "dbf/CapcaDBF.h"

struct CORRESPONDENCIA_CAMP {
    uint32_t origen; // field index in its table
    int32_t desti;   // field index in the result
};

struct LLISTA_REGISTRES {
    uint32_t capacitat;
    uint32_t n;
    uint32_t *registres;
};

// Match kinds.
#define JOIN_TOTES_LES_PARELLES 1
#define JOIN_UNA_PARELLA 2

// 1 done, 0 failed (reported). The result is written beside its path and put in its place only when
// complete: a failed join leaves what was there as it was, and the caller's list as it was.
int JoinFisicDBFIRP(const char *cami1, const char *cami2, const char *cami_resultat, uint32_t n_claus,
                    const uint32_t *claus1, const uint32_t *claus2, uint32_t f1, uint32_t f2,
                    const CORRESPONDENCIA_CAMP *mapa, uint8_t tipus_parella, uint8_t manten_sense_parella,
                    uint8_t valida, uint8_t restringeix, LLISTA_REGISTRES *llista, uint8_t manten_buida);

// Two key records of the last join compared key by key (1, 0, -1); the record numbers take no part.
int ComparaClausJoin(const void *a, const void *b);
// 1 with the numbers 0 .. n - 1 (n set by the caller); 0 after message 264, the list empty.
int InicialitzaLlistaRegistres(LLISTA_REGISTRES *llista);
// 1 after the capacity grew; 0 after message 264, the list left as it was.
int AmpliaLlistaRegistres(LLISTA_REGISTRES *llista, uint32_t extra);
void BuidaLlistaRegistres(LLISTA_REGISTRES *llista);
void AlliberaTaulesJoin(BDXP *a, BDXP *b, BDXP *c, void *amplades, void *comparacions);
