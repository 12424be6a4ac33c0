// The aggregation information of a REL ("IDENTIFICATION:AGGREGATION_INFO" numbered from 1): the datasets a
// layer or a Sheet belongs to, and the extent or place names that a Sheet takes from its polygon in the
// Cartographic Cut.
#pragma once

#include <cstdint>

#include "geometry/env.h"
#include "metadata/metadades.h"

// Reads the sections into a new array (the previous one is freed). nivell and nom_nivell are the record's
// level class and level-name row; with nomes_pertinents only entries whose belongs-to flag is set are kept.
// 0 done; 1 out of memory or a null output.
int LlegeixInfoAgregacio(uint32_t *n, AGGREGATION_INFO **entrades, const char *rel, int nivell, int nom_nivell,
                         int nomes_pertinents, int mostra);
// Writes the record's entries (but the one rebuilt from its Multiseries parent) and deletes the stale
// sections after them. 0 all written; 1 a write failed.
int EscriuInfoAgregacio(const METADADES_CAPA *md, const char *rel);

#define INFO_TALL_ENVOLUPANT 1
#define INFO_TALL_NOMS 2
#define MIDA_NOMS_TALL 1024
// From the Cut of the entries (association type 3, belongs-to flag set): the envelope of the Sheet's
// polygons (mode 1, sortida an ENVOLUPANT) or their names (mode 2, sortida at least MIDA_NOMS_TALL bytes).
// When found, *flag (if given) becomes 4.
void DonaInfoTallAgregat(uint32_t n, const AGGREGATION_INFO *entrades, int mode, void *sortida, uint8_t *flag);
// The envelope of the polygons of a Cut's ".pol" file whose entity code is codi; a static envelope or null.
const ENVOLUPANT *DonaEnvolupantIdentificadorGeograficTall(const char *fitxer_pol, const char *codi);
// Their "NOM_FULL" names joined by " - "; a static text or null.
const char *DonaNomsIdentificadorGeograficTall(const char *fitxer_pol, const char *codi);

// Copies of the graphic overviews (count and items) and of the keywords (the list, both keyword tables and
// the settings kept with them) of an identification part into new arrays of the target's; the target's
// previous arrays are not freed (they may be the source's, after a byte copy). 0; 1 after message 264,
// the target's part left empty.
int CopiaLlistaVistesGrafiques(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *origen);
int CopiaParaulesClauMetadades(IDENTIFICACIO_MD *desti, const IDENTIFICACIO_MD *origen);
