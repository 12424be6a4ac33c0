// What the tables below the REL layer ask of the table handle, whose accessors stand above them (they read
// ODBC and band tables too): the REL layer hands these functions over at start-up (EnllacaCapes,
// vector/enllac_capes.h). Until then a table has no associated tables and no handle of another kind:
// nothing is released, copied or compared through a handle, and a field path reads as none.
#pragma once

#include <cstdint>

struct BD_TAULA;
struct AccesACampBD4;

struct FUNCIONS_TAULA_BD {
    void (*AlliberaBD)(BD_TAULA *bd);
    int (*ComparaBD)(const BD_TAULA *a, const BD_TAULA *b, int flags);
    int (*CopiaTaulesAssociades)(BD_TAULA **desti, uint32_t *n_desti, const BD_TAULA *origen, uint32_t n_origen);
    char (*DonaTipusCampBD)(const BD_TAULA *bd, uint32_t q, uint32_t i);
    int (*Cadena_a_AccesACampBD4)(const BD_TAULA *bd, AccesACampBD4 *acces, const char *text, int estil, int avisa);
};

// The functions in use; each member is never null.
extern FUNCIONS_TAULA_BD FuncionsTaulaBD;
// Takes the non-null members of the record given; null restores the defaults.
void EstableixFuncionsTaulaBD(const FUNCIONS_TAULA_BD *funcions);
