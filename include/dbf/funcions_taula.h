// What the tables below the REL layer ask of the table handle, whose release, copy and comparison read ODBC
// and band tables too and stand in the REL layer: it hands these functions over at start-up (EnllacaCapes,
// vector/enllac_capes.h). Until then the first table that releases, copies or compares a field's associated
// tables stops the program, naming the function that was not handed over (general/enllac.h).
#pragma once

#include <cstdint>

struct BD_TAULA;

struct FUNCIONS_TAULA_BD {
    void (*AlliberaBD)(BD_TAULA *bd);
    int (*ComparaBD)(const BD_TAULA *a, const BD_TAULA *b, int flags);
    int (*CopiaTaulesAssociades)(BD_TAULA **desti, uint32_t *n_desti, const BD_TAULA *origen, uint32_t n_origen);
};

// The functions in use; each member is never null.
extern FUNCIONS_TAULA_BD FuncionsTaulaBD;
// Takes the non-null members of the record given; null leaves every member unset (the state before start-up).
void EstableixFuncionsTaulaBD(const FUNCIONS_TAULA_BD *funcions);
