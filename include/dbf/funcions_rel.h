// What a table asks of its REL, whose reader stands above the tables: the REL layer hands these functions
// over at start-up (EnllacaCapes, vector/enllac_capes.h). Until then the first table that asks its REL stops
// the program, naming the function that was not handed over (general/enllac.h).
#pragma once

#include <cstdint>

#include "dbf/text4ll.h"

// Sections of a REL4 that name its main table.
#define SECCIO_TAULA_PRINCIPAL "TAULA_PRINCIPAL"
#define SECCIO_ATTRIBUTE_DATA "ATTRIBUTE_DATA"

struct BD_TAULA;
struct METADADES_CAPA;

struct FUNCIONS_REL_TAULES {
    int (*EsVersioREL4)(const char *rel);
    int (*ObreTaulaDeCapa)(const char *cami, BD_TAULA *bd, const char *unitats, int flags);
    int (*LlegeixSeparadorsCampDeREL)(const char *seccio, const char *rel, const METADADES_CAPA *metadades,
                                      TEXT_4_LLENGUES *separadors, int flags);
    int (*LlegeixTractamentVariable)(const char *seccio, const char *clau, const char *rel, uint8_t per_defecte,
                                     uint8_t *tractament);
};

// The functions in use; each member is never null.
extern FUNCIONS_REL_TAULES FuncionsRELTaules;
// Takes the non-null members of the record given; null leaves every member unset (the state before start-up).
void EstableixFuncionsRELTaules(const FUNCIONS_REL_TAULES *funcions);
