// Language remapping of table descriptions: which language a description slot holds is given by the
// dataset's language table; these operations move every description of a table tree from one language
// table to another, mark a tree with a hierarchy level, and give the display text of a band.
#pragma once

#include <cstdint>

#include "dbf/CapcaDBF.h"
#include "metadata/metadades.h"
#include "rel/odbc_dbf.h"
#include "dbf/text4ll.h"
#include "rel/BDGneric.h"

#define MARCA_NIVELL_REASSIGNAT 7

void ReassignaLlenguesDescripcionsCamp(CAMP_BDXP *camp, const IDIOMES_METADADES *desti, const IDIOMES_METADADES *origen);
void ReassignaLlenguesDescripcionsBanda(DESCRIPCIO_BANDA *banda, const IDIOMES_METADADES *desti,
                                        const IDIOMES_METADADES *origen);
// 0 done, 1 out of memory (message 264).
int ReassignaLlenguesText4Llengues(TEXT_4_LLENGUES *texts, const IDIOMES_METADADES *desti, const IDIOMES_METADADES *origen);
// 0 done, 1 for a null handle or a failure.
int ReassignaLlenguesBD(BD_TAULA *bd, const IDIOMES_METADADES *desti, const IDIOMES_METADADES *origen);
void EstableixNivellJerarquicBD(BD_TAULA *bd, uint8_t marca);
const char *DonaTextBandaAmbFitxer(const DESCRIPCIO_BANDA *banda, int slot);
