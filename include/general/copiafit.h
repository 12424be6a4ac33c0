// Copying and moving file contents: byte ranges moved inside a file or a file held in memory, truncating
// and extending, appending, copying streams and files, whole files as texts, and local copies of files
// on network shares. Offsets and lengths are 32-bit: files are limited to 2 GiB.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include <windows.h>

struct FITXER_MEMORIA; // general/fitxmem.h


// Length of an open stream (its position kept); -1 when it cannot be measured.
int64_t DonaMidaFitxerObert(FILE *f);
// Length of a file; -2 not opened (message 3), -1 not measured (message 20).
int64_t DonaMidaFitxer(const char *nom_fitxer);
// 0 done, 1 out of memory, 2 read error, 3 write error.
int CopiaContingutFlux(FILE *origen, FILE *desti, const char *nom_origen, const char *nom_desti, int mostra);
// The whole file as a new heap text (NUL added), or null.
char *LlegeixFitxerSencer(const char *nom_fitxer, int mostra);
int EscriuCadenaAFitxer(const char *nom_fitxer, const char *text, int mostra);
// The bytes written into a new file beside the file and renamed over it (owner, mode and links kept): 0 done;
// 1 failed, the old file left whole and nothing else behind.
int EscriuFitxerAlCostat(const char *nom_fitxer, const char *bytes, size_t n);
// 1 done, 0 failed; the block goes to fm->bloc, its length (without the NUL) to *llargada.
int CarregaFitxerABlocGlobal(FILE *f, FITXER_MEMORIA *fm, uint32_t *llargada, int afegeix_nul);
void AlliberaBlocFitxerMemoria(FITXER_MEMORIA *fm);
// Mode 1 copies by itself. 0 done, 1 out of memory, 2 source unreadable, 3 destination not written,
// 4 copy command failed, 5 same file.
int CopiaFitxer(const char *origen, const char *desti, int mode);
// 0 done, 1 failed, 2 same file.
int CopiaFitxerAmbDates(const char *desti, const char *origen, int mostra);
// 0 not a network file, 1 local copy up to date, 2 local copy made, 3 neither readable, 4 failed.
int DonaCopiaLocalFitxerXarxa(char *nom_fitxer);

int CanviaMidaFitxer(FILE *f, int32_t nova_mida);
FILE *TallaFitxerFlux(FILE *f, int32_t nova_mida, const char *nom_fitxer);
int CanviaMidaFitxerNom(const char *nom_fitxer, int32_t nova_mida);
int CanviaMidaFitxerHandle(HANDLE h, int32_t nova_mida);
int PosicionaFitxerGran(FILE *f, int32_t desplacament, int origen);
int TallaFitxerMemoria(FITXER_MEMORIA *fm, uint32_t nova_mida);

// Moves the bytes [desde, desde + nombre) so that they start at a; 0 done, 1 error.
int DesplacaBlocFitxer(FILE *f, uint32_t a, uint32_t desde, uint32_t nombre, const char *nom_fitxer);
int DesplacaRestaFitxer(FILE *f, uint32_t a, uint32_t desde, const char *nom_fitxer);
int DesplacaBlocFitxerMemoria(FITXER_MEMORIA *fm, uint32_t a, uint32_t desde, uint32_t nombre,
                              const char *nom_fitxer);
int DesplacaRestaFitxerMemoria(FITXER_MEMORIA *fm, uint32_t a, uint32_t desde, const char *nom_fitxer);
int AfegeixFitxerAFitxer(FILE *desti, FILE *origen, const char *nom_desti, const char *nom_origen);

// An upper estimate of the length of a formatted text.
size_t EstimaLlargadaFormat(const char *format, va_list arguments);
size_t EstimaLlargadaFormatArguments(const char *format, ...);
