// Symbolisation tables (DBF palettes), reached through LlegeixPaleta and EscriuPaleta.
#pragma once

#include "dbf/palclrgb.h"

// The record is allocated here, one entry a record. 0 done, 1 failure.
int LlegeixPaletaTaula(const char *path, PALETA *paleta, int flags, int mostra_missatges);
// A new table beside the old file, renamed over it. 0 done, 1 failure (shown).
int EscriuPaletaTaula(const char *path, const PALETA *paleta, int flags);
