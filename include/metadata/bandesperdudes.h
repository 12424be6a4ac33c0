// Would writing a raster's REL lose bands that the REL on disk documents? The layer-documentation code asks
// it by this name; the metadata writer's check of the bands on disk answers.
#pragma once

#include <cstdint>

// rel: the REL on disk; tipus 1 with a METADADES_CAPA in dades, or 2 with an array of n band-file names.
// 0 go on (no such REL4, no band lost, or the user agreed when pregunta is set); 4 bands would be lost;
// 2 wrong arguments; 5 out of memory.
int ComprovaBandesPerdudesREL(const char *rel, int tipus, const void *dades, uint32_t n, int pregunta);
