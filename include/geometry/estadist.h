// Statistics summaries: the summary kept per table field and raster band (counts, sums, extremes), and
// the population moments of arrays of doubles: sums, mean, variance, standard deviation, covariance and
// the covariance matrix, Pearson's correlation and the least-squares regression line of two variables.
// Undefined results are VALOR_INDEFINIT for correlations and -VALOR_INDEFINIT for slopes and intercepts.
#pragma once

#include <cstdint>

#include "geometry/env.h"

struct MATRIU;

struct RESUM_ESTADISTIC {
    uint64_t NValors;       // values covered, missing ones included; set by the owner before filling
    uint64_t NValorsValids; // values that are not the no-data value
    double Suma;
    double SumaQuadrats;
    double Minim;
    double Maxim;
};

// Summaries.
RESUM_ESTADISTIC *InicialitzaEstadistics(RESUM_ESTADISTIC *resum);
void OmpleEstadistics(RESUM_ESTADISTIC *resum, const double *valors);
void OmpleEstadisticsAmbNoData(RESUM_ESTADISTIC *resum, const double *valors, double nodata);
// 0 the same (NValors exact, sums and extremes within double tolerance; NValorsValids not compared), 1 different.
int SonDiferentsEstadistics(const RESUM_ESTADISTIC *a, const RESUM_ESTADISTIC *b);

// Moments of an array; flags have no effect (uniform shape of the statistic set's routines).
double SumaValors(uint32_t n, const double *valors);
double SumaQuadratsValors(uint32_t n, const double *valors);
int CalculaSumatori(uint32_t n, double *valors, double *out, uint32_t flags = 0);
int CalculaMitjana(uint32_t n, double *valors, double *out, uint32_t flags = 0);
int CalculaVariancia(uint32_t n, double *valors, double *out, uint32_t flags = 0);
int CalculaDesviacioEstandard(uint32_t n, double *valors, double *out, uint32_t flags = 0);
int CalculaVarianciaAmbMitjana(uint32_t n, const double *valors, double *out, double mitjana);
int CalculaCovariancia(uint32_t n, const double *x, const double *y, double *out, double mitjana_x, double mitjana_y);
// variables: one array of n values per variable; the count of variables is the row count of mitjanes,
// whose column 0 holds the means. The matrices must already have the right size.
int CalculaMatriuCovariancies(uint32_t n, double **variables, MATRIU *covariancies, const MATRIU *mitjanes);

// Two variables described by summaries of the same NValors.
double CoeficientCorrelacio(const RESUM_ESTADISTIC *rx, const double *x, const RESUM_ESTADISTIC *ry, const double *y);
// Changes the arrays (both members of an incomplete pair become missing) and the summaries' sums.
double CoeficientCorrelacioNoData(RESUM_ESTADISTIC *rx, double *x, RESUM_ESTADISTIC *ry, double *y, double nodata_x,
                                  double nodata_y);
double PendentRegressio(const RESUM_ESTADISTIC *rx, const double *x, const RESUM_ESTADISTIC *ry, const double *y);
double PendentRegressioNoData(RESUM_ESTADISTIC *rx, double *x, RESUM_ESTADISTIC *ry, double *y, double nodata_x,
                              double nodata_y);
double OrdenadaOrigenRegressio(const RESUM_ESTADISTIC *rx, const RESUM_ESTADISTIC *ry, double pendent);

// Single-value extractors: 0 when a value was copied, 1 otherwise.
int DonaValorUnic(uint32_t n, double *origen, double *out, uint32_t flags = 0);
int DonaCaracterUnic(uint32_t n, char *origen, char *out, uint32_t flags = 0);
int DonaPrimerValor(uint32_t n, double *origen, double *out, uint32_t flags = 0);
int DonaPrimerCaracter(uint32_t n, char *origen, char *out, uint32_t flags = 0);
