// Dense linear algebra on row tables of doubles (an array of row pointers, such as MATRIU::Valors): LU
// decomposition with implicit partial pivoting and its substitution, Gauss-Jordan elimination with full
// pivoting, the singular value decomposition (Golub-Reinsch) and the eigenvalues of a symmetric matrix by
// cyclic Jacobi rotations, with wrappers over MATRIU records. Indices run from 0, except in
// ResolGaussJordan, which uses rows and positions 1 to n.
#pragma once

#include <cstdint>

struct MATRIU;

// 1 done; 0 singular (message 6714 with informar; a zero pivot is replaced by 1e-300 and the
// decomposition goes on) or no memory. parity: +1 or -1.
int DescomposicioLU(double **a, int32_t n, int32_t *index, double *paritat, int informar);
// b becomes the solution x of A x = b.
void SubstitucioLU(double *const *a, int32_t n, const int32_t *index, double *b);
// 0 done: a becomes its inverse and the m columns of b the solutions; 1 singular (message 6716) or no memory.
int ResolGaussJordan(double **a, int32_t n, double **b, int32_t m);
// A (m x n) becomes U; w the n singular values (not sorted), v the n x n matrix V. 1 done, 0 failure.
int DescomposicioValorsSingulars(double **a, int32_t m, int32_t n, double *w, double **v);
double Pitagores(double a, double b);
int MatriuDescomposicioValorsSingulars(const MATRIU *a, MATRIU *u, MATRIU *w, MATRIU *v);
// Symmetric n x n matrix: eigenvalues d, eigenvectors in the columns of v. The upper triangle of a is
// destroyed. 1 done, 0 no convergence (message 6715) or no memory.
int ValorsPropisJacobi(double **a, int32_t n, double *d, double **v, int32_t *n_rotacions);
// Decreasing order, the columns of v following their eigenvalues.
void OrdenaValorsPropis(double *d, double **v, int32_t n);
int MatriuValorsPropis(const MATRIU *a, MATRIU *d, MATRIU *v);
