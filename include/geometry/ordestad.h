// Order statistics: median, quartiles and percentiles (by selection, with the caller's rule for even
// counts, or by sorting, with one module flag), the mean absolute deviation around the median, extremes
// and range, the mode, the percentage of the mode and Shannon's index, for doubles and for texts. Every
// routine that selects or sorts reorders the caller's array. Numeric routines: 0 done, 1 failure.
#pragma once

#include <cstdint>

// Even-count rule of the selection family.
#define ORDRE_ALTERNA 1
#define ORDRE_INFERIOR 2
#define ORDRE_SUPERIOR 4
#define ORDRE_MITJANA 8
// Range: the integer-result bit adds 1.
#define ORDRE_RESULTAT_ENTER 4

// When set, the sorting family returns the mean of the two middle candidates of an even count.
extern uint8_t MitjanaValorsCentrals;

// Puts every alternation state back to its start, so that a set of values computed after it gets the same
// statistics whatever sets were computed before (one polygon's from another's).
void ReiniciaAlternanciesOrdre();

// Selection family: out receives the statistic; for the percentile out holds the fraction (0 to 1) on
// entry. Failure (1) when n is 0 or the position falls beyond the data (out then VALOR_INDEFINIT).
int CalculaPrimerQuartil(uint32_t n, double *valors, double *out, uint32_t flags);
int CalculaMediana(uint32_t n, double *valors, double *out, uint32_t flags);
int CalculaTercerQuartil(uint32_t n, double *valors, double *out, uint32_t flags);
int CalculaPercentil(uint32_t n, double *valors, double *out, uint32_t flags);

// Sorting family.
int PrimerQuartilOrdenant(uint32_t n, double *valors, double *out, uint32_t flags = 0);
int MedianaOrdenant(uint32_t n, double *valors, double *out, uint32_t flags = 0);
int TercerQuartilOrdenant(uint32_t n, double *valors, double *out, uint32_t flags = 0);
int PercentilOrdenant(uint32_t n, double *valors, double *out, uint32_t flags = 0);

int CalculaDesviacioAbsolutaMediana(uint32_t n, double *valors, double *out, uint32_t flags);
int CalculaDesviacioAbsolutaAmbMediana(uint32_t n, const double *valors, double *out, double mediana, uint32_t flags);
double ValorAbsolut(double x);

// Extremes: out is lowered (raised) to each smaller (larger) value; callers preset it.
int CalculaMinim(uint32_t n, double *valors, double *out, uint32_t flags = 0);
int CalculaMaxim(uint32_t n, double *valors, double *out, uint32_t flags = 0);
int CalculaRang(uint32_t n, double *valors, double *out, uint32_t flags);

// Frequencies over the sorted array.
int CalculaModa(uint32_t n, double *valors, double *out, uint32_t flags = 0);
int CalculaPercentModa(uint32_t n, double *valors, double *out, uint32_t flags = 0);
int CalculaIndexShannon(uint32_t n, double *valors, double *out, uint32_t flags = 0);

// Texts: the result is a new heap string (free); 1 and null when it cannot be allocated or n is 0.
int ModaText(uint32_t n, char **textos, char **out);
int PercentModaText(uint32_t n, char **textos, char **out);
int IndexShannonText(uint32_t n, char **textos, char **out);
int MinimText(uint32_t n, char **textos, char **out);
int MaximText(uint32_t n, char **textos, char **out);
int PrimerQuartilText(uint32_t n, char **textos, char **out);
int MedianaText(uint32_t n, char **textos, char **out);
int TercerQuartilText(uint32_t n, char **textos, char **out);
int TextBuit(uint32_t n, char **textos, char **out);
