// Dense matrices of doubles: creation and release, text output, copy, transpose, trace, sum, difference,
// scaling, product, inverse and determinant through the LU decomposition, the correlation matrix of a
// covariance matrix and a listing of the strongest correlations. Operations return 1 when done and 0 when
// refused, after showing the reason in the error box; a refused operation leaves its destination alone.
#pragma once

#include <cstdint>
#include <cstdio>

struct MATRIU {
    double **Valors; // row table into one block: element (i, j) at Valors[i][j]
    int32_t NFiles;
    int32_t NColumnes;
};

// Null after message 264. The elements of CreaMatriu are undefined; those of CreaMatriuZero are 0.
MATRIU *CreaMatriu(int32_t files, int32_t columnes);
MATRIU *CreaMatriuZero(int32_t files, int32_t columnes);
void AlliberaMatriu(MATRIU *m);

// format: a printf format of one double (it contains '%'), or a number of significant digits (at most 17).
void EscriuMatriu(const MATRIU *m, FILE *flux, const char *format);
// The count (300 when 0) largest absolute values above the diagonal of a square matrix. 0 done, 1 refused.
int EscriuCorrelacionsMaximes(const MATRIU *m, FILE *flux, const char *format, uint32_t n);

int CopiaMatriu(const MATRIU *origen, MATRIU *desti);
int TransposaMatriu(const MATRIU *origen, MATRIU *desti);
double TracaMatriu(const MATRIU *m);
int SumaMatrius(const MATRIU *a, const MATRIU *b, MATRIU *c);
int RestaMatrius(const MATRIU *a, const MATRIU *b, MATRIU *c);
int MultiplicaMatriuPerEscalar(double factor, const MATRIU *a, MATRIU *c);
int MultiplicaMatrius(const MATRIU *a, const MATRIU *b, MATRIU *c);
int InverteixMatriu(const MATRIU *a, MATRIU *resultat);
// a is overwritten by its LU decomposition; messages of the decomposition only with informar.
int InverteixMatriuDestructiva(MATRIU *a, MATRIU *resultat, int informar);
// VALOR_INDEFINIT on failure; a value beyond +-VALOR_INDEFINIT becomes 1e299 with a message.
double DeterminantMatriu(const MATRIU *a, int informar);
// The same in extended precision without the range test; 1e4930 on failure.
long double DeterminantMatriuEstesa(const MATRIU *a, int informar);
double DeterminantMatriuDestructiu(MATRIU *a);
// 1 done, 2 done with undefined correlations (-9.99), 0 refused (*correlacions null).
int MatriuCorrelacioDeCovariancies(const MATRIU *covariancies, MATRIU **correlacions);
