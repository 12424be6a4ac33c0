// Typed values in profile files: numbers, pairs and triples, rectangles and colours read with range checks
// (a bad value is reported with the value used instead), and written so that a value equal to its
// default can be left out of the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

// The program-wide value for "no colour"; written "(-1,-1,-1)".
#define COLOR_SENSE_COLOR 0x04FFFFFFu
#define COLOR_FLAG_PALETA 0x02000000u

// Writer flags.
#define INI_ESBORRA_SI_DEFECTE 1
#define INI_SENSE_MISSATGE 2
#define INI_NO_ESCRIU_BUIT 4
#define INI_CAMI_RELATIU 8

uint32_t LlegeixNaturalINI(const char *fitxer, const char *seccio, const char *clau, uint32_t per_defecte);
int32_t LlegeixEnterINI(const char *fitxer, const char *seccio, const char *clau, int32_t per_defecte);
int32_t LlegeixEnterRangINI(const char *fitxer, const char *seccio, const char *clau, int32_t minim, int32_t maxim,
                            int32_t per_defecte);
uint32_t LlegeixNaturalRangINI(const char *fitxer, const char *seccio, const char *clau, uint32_t minim,
                               uint32_t maxim, uint32_t per_defecte);
double LlegeixDoubleINI(const char *fitxer, const char *seccio, const char *clau, double per_defecte, int xifres);
float LlegeixFloatINI(const char *fitxer, const char *seccio, const char *clau, float per_defecte, int xifres);
double LlegeixDoubleRangINI(const char *fitxer, const char *seccio, const char *clau, double minim, double maxim,
                            double per_defecte, int xifres);
float LlegeixFloatRangINI(const char *fitxer, const char *seccio, const char *clau, float minim, float maxim,
                          float per_defecte, int xifres);
// Without messages: an empty or missing value gives the default, a text that is no number 0.
uint32_t LlegeixUnsignedINI(const char *seccio, const char *clau, uint32_t per_defecte, const char *fitxer);
int64_t LlegeixEnter64INI(const char *seccio, const char *clau, int64_t per_defecte, const char *fitxer);
uint64_t LlegeixUnsigned64INI(const char *seccio, const char *clau, uint64_t per_defecte, const char *fitxer);
// 0 all values read, 1 the third missing, 2 a problem.
int LlegeixParellDoublesINI(const char *fitxer, const char *seccio, const char *clau, double per_defecte,
                            double *primer, double *segon, double *tercer);
// The number of values read; a bad text leaves the rectangle as it was.
int LlegeixRectangleINI(const char *fitxer, const char *seccio, const char *clau, RECT *rectangle);
int LlegeixRectangleIntINI(const char *fitxer, const char *seccio, const char *clau, int32_t rectangle[4]);

int LlegeixColorINI(const char *seccio, const char *clau, COLORREF *color, const char *fitxer, int paleta);
int InterpretaColorRGB(const char *text, COLORREF *color, int paleta);
char *TextColorRGBINI(char *buffer, COLORREF color);
int EscriuColorINI(const char *seccio, const char *clau, COLORREF color, const char *fitxer);
char *DonaTextColorRGB(COLORREF color, int amb_parentesis);

// 0 done, 1 failed.
int EscriuEnterINI(const char *fitxer, const char *seccio, const char *clau, int32_t valor, int32_t per_defecte,
                   int flags);
int EscriuDoubleINI(const char *fitxer, const char *seccio, const char *clau, double valor, int xifres,
                    double per_defecte, int flags);
int EscriuFloatINI(const char *fitxer, const char *seccio, const char *clau, float valor, int xifres,
                   float per_defecte, int flags);
int EscriuCadenaINIAmbOpcions(const char *fitxer, const char *seccio, const char *clau, const char *valor,
                              const char *per_defecte, int flags);

int ExtreuClauDeLinia(char *sortida, const char *linia, size_t mida);
int ExtreuValorDeLinia(char *sortida, const char *linia, size_t mida);
// Removes the comment and blank lines at the start of a profile file. 0 done, 1 failed.
int TreuComentarisInicialsINI(const char *fitxer);
