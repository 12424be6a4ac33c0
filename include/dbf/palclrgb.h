// Palettes: the PALETA record, its allocation and release by flags, text palettes (".p25", ".pal",
// ".p65": one entry a line, the components in three scales), and the lookups built on a palette (the
// NODATA entry, a table from whole cell values to entries).
#pragma once

#include <cstdint>
#include <cstdio>

// Which arrays a palette holds; the same flags are passed again to release it.
enum {
    PALETA_VALORS = 1,
    PALETA_TEXTS = 2,
    PALETA_DESCRIPCIONS = 4,
    PALETA_COLORS_16BITS = 8,
};

// States of an entry.
enum { ESTAT_PALETA_ORDINARI = 0, ESTAT_PALETA_SENSE_COLOR = 1, ESTAT_PALETA_NODATA = 255 };

struct PALETA {
    uint32_t n_colors;
    double *valors; // PALETA_VALORS
    char **texts; // PALETA_TEXTS
    char **descripcions; // PALETA_DESCRIPCIONS
    uint8_t *r, *g, *b; // without PALETA_COLORS_16BITS
    uint16_t *r16, *g16, *b16; // with PALETA_COLORS_16BITS
    uint8_t *estat;
};

// Allocates n_colors zeroed entries of the arrays the flags ask for; the others are set to none. 0 done,
// 1 after message 264 (the arrays allocated before the failure stay in the record).
int ReservaPaleta(PALETA *paleta, int flags);
// Frees every array of the flags, each text and description, and sets the count to 0.
void AlliberaPaleta(PALETA *paleta, int flags);
// The kind comes from the extension ("p25", "pal", "p65"; "dbf" is a symbolisation table, read by the
// table layer). The record is allocated here; a failed read leaves it allocated as far as it got, to be
// released with AlliberaPaleta and the same flags. 0 done, 1 failure (messages only when asked, but the
// readability check of the path always reports).
int LlegeixPaleta(const char *path, PALETA *paleta, int flags, int mostra_missatges);
// Writes a new text palette of the kind of the extension, beside the old file and renamed over it. 0 done,
// 1 failure (shown).
int EscriuPaleta(const char *path, const PALETA *paleta, int flags);
// Consecutive entries from the stream's position that read as a text and three unsigned 16-bit numbers,
// at most 65536.
uint32_t CompteEntradesPaletaText(FILE *f);
// The first entry in state 255, or the count when there is none.
uint32_t DonaIndexNoDataPaleta(const PALETA *paleta);
// A table from whole cell values to entry indices (-1 for none), its length max(count, largest + 1). 0
// done, 1 for an empty palette (no message) or after message 264. Values below 0 or beyond a 32-bit index
// have no place in the table and are left out.
int CreaTaulaValorsPaleta(const PALETA *paleta, int32_t **taula, uint32_t *longitud);
