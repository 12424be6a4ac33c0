// Palettes in the JPEG library's colour-map form (three rows, red, green and blue, of up to 256 entries)
// compared, and completed with built-in colours. Plain code: no picture library is needed.
#pragma once

#include <cstdint>

// 0 when equal (counts, transparency, transparent index and the first count colours), non-zero otherwise.
int ComparaPaletes(unsigned char **paleta_a, int32_t nombre_a, int32_t transparencia_a, uint8_t index_a,
                   unsigned char **paleta_b, int32_t nombre_b, int32_t transparencia_b, uint8_t index_b);

// A new palette of up to 256 entries: the given colours (at most 256 are taken), then the built-in colours
// that fit or that replace near-duplicates. *paleta gets three row pointers (one block, freed with free())
// whose rows are one block of 768 bytes (freed with free(paleta[0])). 0 done, 1 out of memory (message 264).
int CompletaPaletaAmbColorsPerDefecte(unsigned char ***paleta, int32_t *nombre, const unsigned char *r,
                                      const unsigned char *g, const unsigned char *b, int32_t n,
                                      int32_t transparencia, uint8_t index_transparent);
