// The reference system and the extent of the root of an old package (a map or a layer), found by
// extracting only what is needed into the temporary folder and removing it again, and the extraction of
// one entry of an old package with its file references pointed where the other entries are placed.
#pragma once

#include <cstdio>

#include "qxz/qxz.h"

struct ENVOLUPANT;

// Extracts the entry and, when it was written by this call, rewrites its references with the names of the
// directory's entries: 0, or 1 after message 264. The directory stays the caller's.
int DescomprimeixMapaQXZ(FILE *paquet, DIRECTORI_QXZ *directori, ENTRADA_QXZ *entrada, PROGRES_DESCOMPRESSIO *progres,
                         FUNCIO_PROGRES_QXZ funcio_progres, void *context_sobreescriu,
                         FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu, intptr_t dada_reubicacio,
                         FUNCIO_TRIA_DIRECTORI_QXZ funcio_tria_directori);
// The order of two entries by their paths in the package, case ignored.
int ComparaCamiPaquetEntrades(const ENTRADA_QXZ *a, const ENTRADA_QXZ *b);
// The extent of the map at the root of an old package: 0 with the envelope, 1 failure.
int DonaEnvolupantMapaQXZ(ENVOLUPANT *envolupant, const char *paquet, PROGRES_DESCOMPRESSIO *progres,
                          FUNCIO_PROGRES_QXZ funcio_progres, void *context_sobreescriu,
                          FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu);
// The reference-system identifier (80 characters, or null) and the extent (or null) of the root of an old
// package: 0 found (or nothing asked), 1 not found or failure.
int DonaSistemaIEnvolupantQXZ(char *identificador, ENVOLUPANT *envolupant, const char *paquet,
                              PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres,
                              void *context_sobreescriu, FUNCIO_SOBREESCRIU_QXZ funcio_sobreescriu);
