// Map-series hierarchies: the table of partial multiseries of a Multiseries (the datasets it lists, joined
// to its main table by "ID_TEMA"), and the Series entry among a layer-sheet's aggregation entries.
#pragma once

#include <cstdint>

#include "metadata/metadades.h"

#define MIDA_ID_MULTISERIE_PARCIAL 255
#define MAX_NIVELLS_MULTISERIE_PARCIAL 12

struct MULTISERIE_PARCIAL {
    char identificador[MIDA_ID_MULTISERIE_PARCIAL];      // "ID_TEMA" + "_" + "ID_DATA"
    char MultiserieParcial[MIDA_ID_MULTISERIE_PARCIAL];  // "MS_PARCIAL"; empty when none or set aside
    uint16_t nNivells;                                   // "NIV_MS_PAR"; 0 when none or set aside
    char Fitxer[MIDA_CAMI_MD];                           // "FITXER", absolute
};

struct TAULA_MULTISERIES_PARCIALS {
    char FitxerTaula[MIDA_CAMI_MD];
    uint32_t n;
    MULTISERIE_PARCIAL *items;
};

// The table joined to [TAULA_PRINCIPAL] field "ID_TEMA" of a REL ("IndexsJoinTaula", "JoinTaula_" + name,
// [TAULA_ + name] "NomFitxer"), made absolute against the REL's folder; with `segueix_rel`, a table given
// by its REL is followed to that REL's main table. "" when none; a static text.
const char *DonaFitxerTaulaUnidaIdTema(const char *rel, int segueix_rel);
// The list of a Multiseries REL, items from the table's last record to its first; null when the REL is
// not a Multiseries or its table cannot be read (message 128 for a table without a required field, 264
// for memory).
TAULA_MULTISERIES_PARCIALS *LlegeixTaulaMultiseriesParcials(const char *rel);
void AlliberaTaulaMultiseriesParcials(TAULA_MULTISERIES_PARCIALS *t);
// The first aggregation entry of a layer-sheet that is a Series this sheet belongs to; -1 when none.
int DonaIndexSerieAgregada(const METADADES_CAPA *md);
