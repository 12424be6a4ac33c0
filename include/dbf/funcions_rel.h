// What a table reads from its REL itself: the REL's version, and a field section's separators and its kind of
// variable. They read the REL through the profile cache and stand with the tables, which read the REL beside
// a DBF; the REL reader (rel/L_REL_qx.h) reads the same keys through them.
#pragma once

#include <cstdint>

#include "dbf/text4ll.h"

// Sections of a REL4 that name its main table.
#define SECCIO_TAULA_PRINCIPAL "TAULA_PRINCIPAL"
#define SECCIO_ATTRIBUTE_DATA "ATTRIBUTE_DATA"

// [VERSIO] "Vers": 1 without it, 0 when it is not a number, the largest value for one above 32 bits.
unsigned DonaVersREL(const char *rel);
// 1 when the REL is of version 4 or later (a missing file or key: 0, an old REL1).
int EsVersioREL4(const char *rel);

// The "-SEPARA-" key of each language slot, suffixed by sufixos[slot] (a null suffix: the slot is not in
// use). 0, or 1 out of memory (message 264); each text is a new heap block or null.
int LlegeixSeparadorsCampAmbSufixos(const char *seccio, const char *rel, const char *const sufixos[N_LLENGUES_TEXT],
                                    TEXT_4_LLENGUES *separadors);
// 1 valid, 0 invalid (the default is stored after the message).
int LlegeixTractamentVariable(const char *seccio, const char *clau, const char *rel, uint8_t per_defecte,
                              uint8_t *tractament);
void MostraErrorTractamentVariable(const char *clau, const char *rel);
