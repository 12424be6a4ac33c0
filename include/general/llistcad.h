// Lists of texts, above all of file names: an array of text pointers with a count kept by the caller, in
// two forms. Separate strings: every element is its own heap text. Compact: all texts lie one after another
// in one heap block that element 0 points at (the caller also keeps the block's allocated size).
#pragma once

#include <cstdint>

typedef void (*PROGRES_LLISTA_FITXERS)(void *argument1, void *argument2, const char *text);

// List files: one entry per line, made absolute against the list file's folder.
char **LlegeixLiniesFitxer(const char *nom_fitxer, uint32_t *n);
char **LlegeixLlistaNomsFitxers(const char *nom_fitxer, uint32_t *n, uint32_t *mida_bloc);
char *LlegeixPrimeraLiniaFitxer(const char *nom_fitxer);
// 0 done, 1 failed.
int EscriuLlistaNomsFitxers(const char *nom_fitxer, char **noms, uint32_t n, int absoluts);

char **CreaLlistaCadenesCompacta(const char *text, uint32_t *n, uint32_t *mida_bloc);
int AfegeixALlistaCadenesCompacta(const char *text, char ***llista, uint32_t *n, uint32_t *mida_bloc);
int AfegeixCadenaALlista(const char *text, char ***llista, uint32_t *n);
int AfegeixCadenesALlista(char **texts, uint32_t n_texts, char ***llista, uint32_t *n);
// 0 removed, 1 nothing removed.
int TreuFitxerDeLlista(const char *nom_fitxer, char ***llista, uint32_t *n);
// The earlier index of the first pair naming the same file, or -1.
int CercaFitxerRepetitLlista(char **llista, uint32_t n);
void AlliberaLlistaCadenesSeparades(char **llista, uint32_t n);
void AlliberaLlistaCadenesCompacta(char **llista);

// The absolute paths of the files matching a pattern (a folder stands for all its files), optionally
// in every sub-folder too. 0 done, 1 out of memory.
int AfegeixFitxersALlista(char ***llista, uint32_t *n, const char *patro, int recursiu);
int AfegeixFitxersALlistaCompacta(char ***llista, uint32_t *n, uint32_t *mida_bloc, const char *patro, int recursiu,
                                  void *argument1, void *argument2, PROGRES_LLISTA_FITXERS progres);
