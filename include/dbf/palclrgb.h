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
// The kind comes from the extension ("p25", "pal", "p65", or "dbf" for a symbolisation table). The record is allocated here; a failed read leaves it allocated as far as it got, to be
// released with AlliberaPaleta and the same flags. 0 done, 1 failure (messages only when asked, but the
// readability check of the path always reports).
int LlegeixPaleta(const char *path, PALETA *paleta, int flags, int mostra_missatges);
// Writes a new palette file of the kind of the extension, beside the old file and renamed over it. 0 done,
// 1 failure (shown).
int EscriuPaleta(const char *path, const PALETA *paleta, int flags);
// 1 when the path names a readable DBF with records and the fields "CLAUSIMBOL", "R_COLOR", "G_COLOR" and
// "B_COLOR" (in any case), else 0 (the reason shown when asked).
int ComprovaTaulaPaleta(const char *path, int mostra_missatges);
// Consecutive entries from the stream's position that read as a text and three unsigned 16-bit numbers,
// at most 65536.
uint32_t CompteEntradesPaletaText(FILE *f);
// The first entry in state 255, or the count when there is none.
uint32_t DonaIndexNoDataPaleta(const PALETA *paleta);
// A table from whole cell values to entry indices (-1 for none), its length max(count, largest + 1). 0
// done, 1 for an empty palette (no message) or after message 264. Values below 0 or beyond a 32-bit index
// have no place in the table and are left out.
int CreaTaulaValorsPaleta(const PALETA *paleta, int32_t **taula, uint32_t *longitud);

// A colour of a colour list: levels of red, green and blue, and its pixel count. Lists are ordered by
// descending count.
struct COLOR_LLISTA {
    uint8_t r, g, b;
    uint64_t n;
};
// Progress of a colour reduction: the argument given, and the text to show.
typedef void (*FUNCIO_PROGRES_COLORS)(void *argument, const char *text);
// Flags of RedueixColorsAPaleta: black and white are not kept.
enum { REDUCCIO_SENSE_BLANC_I_NEGRE = 1 };

// Reduces the colours of an n x n x n cube of counts (n <= 255, red outermost) to at most 2500, plus
// black and white unless the flag says otherwise. The cube is merged in place. A new list freed with
// free(), or null (message 264, or 486 when the cube cannot be reduced).
COLOR_LLISTA *RedueixColorsAPaleta(uint32_t *n_colors, uint64_t *cub, int nivells, void *argument,
                                   FUNCIO_PROGRES_COLORS progres, int flags);
// A palette file as a colour list in its own order, the colours scaled to the levels. Null on failure.
COLOR_LLISTA *LlegeixPaletaComLlistaColors(uint32_t *n_colors, int32_t *index_nodata, int nivells, const char *path);
// The entry nearest to the colour by the sum of absolute level differences, among those within 3 x t;
// 0 when none is.
uint32_t CercaColorMesProper(const COLOR_LLISTA *llista, uint32_t n, int tolerancia, int r, int g, int b);
// The value of the entry, other than the one holding the value, whose colour is nearest to that entry's.
// The values must be in ascending order.
double CercaValorColorMesProper(const PALETA *paleta, double valor);

// RGB and intensity, hue and saturation, in doubles and in bytes. All return 0.
int ConverteixRGBAIHS(uint8_t r, uint8_t g, uint8_t b, double *h, double *s, double *i);
int ConverteixIHSARGB(double h, double s, double i, uint8_t *r, uint8_t *g, uint8_t *b);
int ConverteixRGBAIHS8(uint8_t r, uint8_t g, uint8_t b, uint8_t *h, uint8_t *s, uint8_t *i);
int ConverteixIHS8ARGB(uint8_t h, uint8_t s, uint8_t i, uint8_t *r, uint8_t *g, uint8_t *b);
