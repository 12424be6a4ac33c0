// Least squares and fit measures: linear models y = b0 + b1 x1 + ... + bm xm fitted by the normal
// equations (plain or with a full weight matrix) or solved exactly from m + 1 samples, and the coefficient
// of determination and root mean square of the differences between two series.
#pragma once

#include <cstdint>

struct MATRIU;

// X: n x m, Y: n x 1, B: (m + 1) x 1 (row 0 the independent term). S, when given, receives in column 0
// the square roots of the diagonal of the inverted normal matrix for its first rows. 1 done, 0 failure.
// informar 0 silences the singular-matrix and negative-diagonal messages (the size messages always show).
int MinQuad(const MATRIU *x, const MATRIU *y, MATRIU *b, MATRIU *s, int informar);
// The same with a full n x n weight matrix.
int MinQuadP(const MATRIU *x, const MATRIU *w, const MATRIU *y, MATRIU *b, MATRIU *s);
// Exactly m + 1 samples: the model through them. 1 done, 0 failure.
int ResolAjustExacte(const MATRIU *x, const MATRIU *y, MATRIU *b);

// Codes: 0 done; 1 no values (R2 = 0); 2 observed values without variation (R2 = 0); 3 a negative weight
// and 5 weights summing to 0 (the weights are then ignored).
int CalculaR2(double *r2, uint32_t n, const double *model, const double *observats, const double *pesos);
// Codes: 0 done; 1 no values (rms = VALOR_INDEFINIT); 2 a negative weight and 4 weights summing to 0 (the
// weights are then ignored). Differences second - first; values equal within float tolerance differ by 0.
int CalculaRMS(double *rms, double *mitjana_diferencies, uint32_t n, const double *primers, const double *segons,
               const double *pesos);
