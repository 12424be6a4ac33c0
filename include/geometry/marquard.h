// Damped nonlinear least squares (Levenberg-Marquardt): each call of PasMarquardt makes one damped
// Gauss-Newton step. Arrays and matrices are indexed from 1 (element and row 0 unused). The fit's work
// state is process-wide: one fit at a time, from the call with alamda < 0 to the call with alamda = 0.
#pragma once

#include <cstdint>

// (out model value, x, parameters a1..ama and out derivatives as arrays from index 0, ma) -> 0 done.
typedef int (*FUNCIO_MODEL_MARQUARDT)(double *y, double x, const double *a, double *dyda, int32_t ma);

// 0 after a step (or the final call); 1 on failure (no memory, model failure, singular system).
int PasMarquardt(const double *x, const double *y, const double *sig, int32_t ndata, double *a, const int16_t *ia,
                 int32_t ma, double **covar, double **alpha, double *chisq, double *alamda,
                 FUNCIO_MODEL_MARQUARDT model);
// Curvature matrix alpha, gradient beta and chi-square at the parameters a. 0 done, 1 failure.
int CoeficientsMarquardt(const double *x, const double *y, const double *sig, int32_t ndata, const double *a,
                         const int16_t *ia, int32_t ma, double **alpha, double *beta, double *chisq,
                         FUNCIO_MODEL_MARQUARDT model);
// Spreads the mfit x mfit covariances into the full parameter order, fixed parameters with zeros.
int DesplegaCovariancies(double **covar, int32_t ma, const int16_t *ia, int32_t mfit);
