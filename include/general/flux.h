// File-or-memory streams: one set of operations over either a system stream or a file held in memory,
// chosen by a flag that travels with the two.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

struct FITXER_MEMORIA; // general/fitxmem.h


struct FLUX_DADES {
    uint32_t es_memoria; // 1: fitxer_memoria; 0: fitxer
    FILE *fitxer;
    FITXER_MEMORIA *fitxer_memoria;
};

int PosicionaFitxerOMemoria(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, int32_t desplacament, int origen);
size_t LlegeixFitxerOMemoria(uint32_t es_memoria, void *buffer, size_t mida, size_t nombre, FILE *f,
                             FITXER_MEMORIA *fm);
size_t EscriuFitxerOMemoria(uint32_t es_memoria, const void *dades, size_t mida, size_t nombre, FILE *f,
                            FITXER_MEMORIA *fm);
int32_t DonaPosicioFitxerOMemoria(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm);
int EscriuFormatFitxerOMemoria(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm, const char *format, ...);
int EscriuCaracterFitxerOMemoria(uint32_t es_memoria, int c, FILE *f, FITXER_MEMORIA *fm);
int TancaFitxerOMemoria(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm);
void RebobinaFitxerOMemoria(uint32_t es_memoria, FILE *f, FITXER_MEMORIA *fm);
// Kind 1: a memory file; any other: a system stream. The record (zeroed movable global memory, released
// by its owner with AlliberaMemoriaGlobal) is returned even when nothing could be opened.
FLUX_DADES *ObreFluxDades(int tipus, const char *nom_fitxer, const char *mode);
