// Statistics summaries and moments. Population statistics throughout (variances divide by n); nothing here
// allocates, reports or keeps state.
#include "geometry/estadist.h"

#include <cfloat>
#include <cmath>

#include "general/numeric.h"
#include "geometry/matriu.h"

namespace {

// Fills summaries (counts, sums, sums of squares, extremes) in one pass over an array, computes
// moments straight from arrays, and derives correlation and regression lines from two summaries
// plus their data. The caller sets NValors before a fill, and the fill comes before correlation or
// slope, which take their sums from the summaries. The no-data variants first make the two
// variables miss the same positions, changing arrays and summaries. The intercept reads only the
// summaries, so it goes after the slope. An undefined correlation is the positive marker, an
// undefined slope or intercept the negative one.
const double kIndefinit = VALOR_INDEFINIT;

// Missing: equal to the no-data value within float tolerance (the two-variable routines).
inline bool Falta(double v, double nodata) { return DoublesIgualsTolFloat(v, nodata); }

// Sum, sum of squares and valid count over the values that are not missing; extremes untouched.
void RecalculaSumes(RESUM_ESTADISTIC *r, const double *v, double nodata)
{
    // With every value missing this leaves sums of 0 and a valid count of 0, so callers must test
    // the count before dividing by it.
    double s = 0, s2 = 0;
    uint64_t valids = 0;
    for (uint64_t i = 0; i < r->NValors; i++) {
        if (Falta(v[i], nodata)) continue;
        s += v[i];
        s2 += v[i] * v[i];
        valids++;
    }
    r->Suma = s;
    r->SumaQuadrats = s2;
    r->NValorsValids = valids;
}

// The direct formula n Sxx - Sx^2 is trusted only while it keeps some seven digits of its terms: far from
// zero the difference of the two large terms is rounding noise, and for data of small magnitude an
// absolute threshold would call any spread negligible. Either case goes to the centred two-pass form.
inline bool TermeDirecteFiable(double d, double n, double sum_quadrats)
{
    // For 1, 2, 3 the terms are 42 and 36, so d = 6 is far above 42 * 1.2e-7 and the direct
    // formula stands. For 1e8 and 1e8 + 1 the true d is 1 while n Sxx is about 4e16, giving a
    // threshold near 4.8e9, so the centred form is used. A NaN d fails the comparisons and also
    // goes there.
    return d > 0 && d >= FLT_EPSILON * n * sum_quadrats;
}

// The centred sum of squares of data that varies only at the rounding level of its values (constant data
// whose mean is not exactly representable) counts as no spread.
inline bool SenseDispersio(double cxx, double n, double maxim_absolut)
{
    double soroll = FACTOR_TOLERANCIA * DBL_EPSILON * maxim_absolut;
    // Compares the mean squared deviation with the square of the noise. The negated comparison
    // makes a NaN count as no spread, and also data that is all zeros, where both sides are 0.
    return !(cxx > n * soroll * soroll);
}

} // namespace

// Leaves the extremes inverted, the minimum at the positive marker and the maximum at the negative
// one, so that any ordinary value replaces both. The sums hold the marker too, not 0, so they
// can't be accumulated into without being reset.
RESUM_ESTADISTIC *InicialitzaEstadistics(RESUM_ESTADISTIC *resum)
{
    resum->NValors = 0;
    resum->NValorsValids = 0;
    resum->Suma = kIndefinit;
    resum->SumaQuadrats = kIndefinit;
    resum->Minim = kIndefinit;
    resum->Maxim = -kIndefinit;
    return resum;
}

// NValors is an input here: it must hold the length of the array on entry. An empty array gives
// the initial undefined summary rather than zero sums.
void OmpleEstadistics(RESUM_ESTADISTIC *resum, const double *valors)
{
    resum->NValorsValids = resum->NValors;
    if (resum->NValors == 0) {
        InicialitzaEstadistics(resum);
        return;
    }
    resum->Minim = kIndefinit;
    resum->Maxim = -kIndefinit;
    resum->Suma = 0;
    resum->SumaQuadrats = 0;
    for (uint64_t i = 0; i < resum->NValors; i++) {
        double v = valors[i];
        // Two independent tests, not an else: the first value has to replace both markers. With 5,
        // 3 an else would lower the minimum twice and leave the maximum at its marker.
        if (resum->Minim > v) resum->Minim = v;
        if (resum->Maxim < v) resum->Maxim = v;
        resum->Suma += v;
        resum->SumaQuadrats += v * v;
    }
}

// As the plain fill, but skipped values count only in NValors. When all are missing the sums are 0
// and the extremes stay inverted, unlike the NValors = 0 case, where the sums are the marker.
void OmpleEstadisticsAmbNoData(RESUM_ESTADISTIC *resum, const double *valors, double nodata)
{
    if (resum->NValors == 0) {
        InicialitzaEstadistics(resum);
        return;
    }
    resum->Minim = kIndefinit;
    resum->Maxim = -kIndefinit;
    resum->Suma = 0;
    resum->SumaQuadrats = 0;
    resum->NValorsValids = 0;
    for (uint64_t i = 0; i < resum->NValors; i++) {
        double v = valors[i];
        if (DoublesIguals(v, nodata)) continue;
        if (resum->Minim > v) resum->Minim = v;
        if (resum->Maxim < v) resum->Maxim = v;
        resum->Suma += v;
        resum->SumaQuadrats += v * v;
        resum->NValorsValids++;
    }
}

// Two null summaries are equal; one null differs from any record. The real fields go through the
// tolerant comparison, so sums that differ only by rounding do not make a difference.
int SonDiferentsEstadistics(const RESUM_ESTADISTIC *a, const RESUM_ESTADISTIC *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    if (a->NValors != b->NValors) return 1;
    if (!DoublesIguals(a->Suma, b->Suma)) return 1;
    if (!DoublesIguals(a->SumaQuadrats, b->SumaQuadrats)) return 1;
    if (!DoublesIguals(a->Minim, b->Minim)) return 1;
    if (!DoublesIguals(a->Maxim, b->Maxim)) return 1;
    return 0;
}

double SumaValors(uint32_t n, const double *valors)
{
    double s = 0;
    for (uint32_t i = 0; i < n; i++) s += valors[i];
    return s;
}

double SumaQuadratsValors(uint32_t n, const double *valors)
{
    double s = 0;
    for (uint32_t i = 0; i < n; i++) s += valors[i] * valors[i];
    return s;
}

int CalculaSumatori(uint32_t n, double *valors, double *out, uint32_t)
{
    *out = SumaValors(n, valors);
    return 0;
}

// With no values it writes 0 and still returns 1, whereas the variance functions leave the output
// untouched.
int CalculaMitjana(uint32_t n, double *valors, double *out, uint32_t)
{
    if (n == 0) {
        *out = 0;
        return 1;
    }
    *out = SumaValors(n, valors) / n;
    return 0;
}

// Mean squared deviation about the value given, which is the variance only when that value is the
// mean. For 2, 4, 4, 4, 5, 5, 7, 9 and mean 5 the squares add up to 32, giving 32 / 8 = 4.
int CalculaVarianciaAmbMitjana(uint32_t n, const double *valors, double *out, double mitjana)
{
    if (n == 0) return 1;
    double s = 0;
    for (uint32_t i = 0; i < n; i++) s += (mitjana - valors[i]) * (mitjana - valors[i]);
    *out = s / n;
    return 0;
}

// Two passes, one for the mean and one for the deviations, which loses less precision than
// subtracting the squared mean from the mean square when values are far from zero.
int CalculaVariancia(uint32_t n, double *valors, double *out, uint32_t flags)
{
    if (n == 0) return 1;
    double m;
    CalculaMitjana(n, valors, &m, flags);
    return CalculaVarianciaAmbMitjana(n, valors, out, m);
}

int CalculaDesviacioEstandard(uint32_t n, double *valors, double *out, uint32_t flags)
{
    double var;
    if (CalculaVariancia(n, valors, &var, flags)) return 1;
    *out = std::sqrt(var);
    return 0;
}

int CalculaCovariancia(uint32_t n, const double *x, const double *y, double *out, double mitjana_x, double mitjana_y)
{
    if (n == 0) return 1;
    double s = 0;
    for (uint32_t i = 0; i < n; i++) s += (mitjana_x - x[i]) * (mitjana_y - y[i]);
    *out = s / n;
    return 0;
}

// The number of variables is the row count of mitjanes, a column of means in the order of
// variables; cov needs at least that many rows and columns.
int CalculaMatriuCovariancies(uint32_t n, double **variables, MATRIU *cov, const MATRIU *mitjanes)
{
    int32_t nv = mitjanes->NFiles;
    for (int32_t i = 0; i < nv; i++)
        for (int32_t j = i; j < nv; j++)
            CalculaCovariancia(n, variables[i], variables[j], &cov->Valors[i][j], mitjanes->Valors[i][0],
                               mitjanes->Valors[j][0]);
    // Covariance is symmetric, so only the diagonal and upper triangle were computed, and the
    // lower one is copied from them.
    for (int32_t i = 0; i < nv; i++)
        for (int32_t j = i + 1; j < nv; j++) cov->Valors[j][i] = cov->Valors[i][j];
    return 0;
}

// Both summaries must already cover exactly these arrays with nothing missing, since the sums are
// divided by NValors and not by the valid count.
double CoeficientCorrelacio(const RESUM_ESTADISTIC *rx, const double *x, const RESUM_ESTADISTIC *ry, const double *y)
{
    if (rx->NValors != ry->NValors || rx->NValors < 2) return kIndefinit;
    uint64_t n = rx->NValors;
    double nd = double(n);
    double sxy = 0;
    for (uint64_t i = 0; i < n; i++) sxy += x[i] * y[i];
    double dx = nd * rx->SumaQuadrats - rx->Suma * rx->Suma;
    double dy = nd * ry->SumaQuadrats - ry->Suma * ry->Suma;
    // One unreliable variable is enough to leave the direct formula. The roots are taken
    // separately because the product dx * dy could overflow or underflow where the product of the
    // roots does not.
    if (TermeDirecteFiable(dx, nd, rx->SumaQuadrats) && TermeDirecteFiable(dy, nd, ry->SumaQuadrats))
        return (nd * sxy - rx->Suma * ry->Suma) / (std::sqrt(dy) * std::sqrt(dx));

    // Possibly constant data: decided exactly, then the centred two-pass form.
    bool x_constant = true, y_constant = true;
    for (uint64_t i = 1; i < n && x_constant; i++)
        if (x[i] != x[0]) x_constant = false;
    // The order of the tests sets the result: a constant x gives 1 whatever y is, and 0 is
    // returned only when y is constant and x is not.
    if (x_constant) return 1;
    for (uint64_t i = 1; i < n && y_constant; i++)
        if (y[i] != y[0]) y_constant = false;
    if (y_constant) return 0;
    double mx = rx->Suma / nd, my = ry->Suma / nd, cxy = 0, cxx = 0, cyy = 0;
    for (uint64_t i = 0; i < n; i++) {
        cxy += (x[i] - mx) * (y[i] - my);
        cxx += (x[i] - mx) * (x[i] - mx);
        cyy += (y[i] - my) * (y[i] - my);
    }
    // Constant data was decided exactly above: only a product lost to underflow is undefined here.
    double p = cxx * cyy;
    if (!(p > 0)) return kIndefinit;
    return cxy / std::sqrt(p);
}

// Works on complete pairs only, and overwrites the caller's data: a value whose partner is missing
// is replaced by its own no-data value. The recalculated summaries keep their old extremes, which
// may belong to values now dropped.
double CoeficientCorrelacioNoData(RESUM_ESTADISTIC *rx, double *x, RESUM_ESTADISTIC *ry, double *y, double nodata_x,
                                  double nodata_y)
{
    if (rx->NValors != ry->NValors || rx->NValors < 2) return kIndefinit;
    uint64_t total = rx->NValors;
    if (!(rx->NValors == rx->NValorsValids && ry->NValors == ry->NValorsValids)) {
        // For x = 1, 9, 3 and y = 2, missing, 6, the 9 becomes missing; both counts end at 2 and
        // the sum of x at 4. Afterwards a test of x alone tells whether the pair is present.
        for (uint64_t i = 0; i < total; i++) {
            if (Falta(y[i], nodata_y))
                x[i] = nodata_x;
            else if (Falta(x[i], nodata_x))
                y[i] = nodata_y;
        }
        RecalculaSumes(rx, x, nodata_x);
        RecalculaSumes(ry, y, nodata_y);
    }
    if (rx->NValorsValids != ry->NValorsValids || rx->NValorsValids < 2) return kIndefinit;
    double nd = double(rx->NValorsValids);
    double sxy = 0;
    for (uint64_t i = 0; i < total; i++)
        if (!Falta(x[i], nodata_x)) sxy += x[i] * y[i];
    double dx = nd * rx->SumaQuadrats - rx->Suma * rx->Suma;
    double dy = nd * ry->SumaQuadrats - ry->Suma * ry->Suma;
    if (TermeDirecteFiable(dx, nd, rx->SumaQuadrats) && TermeDirecteFiable(dy, nd, ry->SumaQuadrats))
        return (nd * sxy - rx->Suma * ry->Suma) / (std::sqrt(dy) * std::sqrt(dx));

    // Constant data among the values present.
    auto constant = [total](const double *v, double nodata) {
        const double *darrer = nullptr;
        for (uint64_t i = 0; i < total; i++) {
            if (Falta(v[i], nodata)) continue;
            // Compared exactly with the previous value present, so equality carries along the
            // whole run. At least two values are present by now, so the result never rests on an
            // empty set.
            if (darrer && v[i] != *darrer) return false;
            darrer = &v[i];
        }
        return true;
    };
    if (constant(x, nodata_x)) return 1;
    if (constant(y, nodata_y)) return 0;
    double mx = rx->Suma / nd, my = ry->Suma / nd, cxy = 0, cxx = 0, cyy = 0;
    for (uint64_t i = 0; i < total; i++) {
        if (Falta(x[i], nodata_x)) continue;
        cxy += (x[i] - mx) * (y[i] - my);
        cxx += (x[i] - mx) * (x[i] - mx);
        cyy += (y[i] - my) * (y[i] - my);
    }
    // Constant data was decided exactly above: only a product lost to underflow is undefined here.
    double p = cxx * cyy;
    if (!(p > 0)) return kIndefinit;
    return cxy / std::sqrt(p);
}

// Least-squares slope of y on x, from centred sums about the means in the summaries. A single
// point has cxx = 0 and so gives the undefined slope, as does constant x, where the line would be
// vertical.
double PendentRegressio(const RESUM_ESTADISTIC *rx, const double *x, const RESUM_ESTADISTIC *ry, const double *y)
{
    if (rx->NValors != ry->NValors || rx->NValors == 0) return -kIndefinit;
    uint64_t n = rx->NValors;
    double mx = rx->Suma / double(n), my = ry->Suma / double(n), cxx = 0, cxy = 0, maxim = 0;
    for (uint64_t i = 0; i < n; i++) {
        cxx += (x[i] - mx) * (x[i] - mx);
        cxy += (x[i] - mx) * (y[i] - my);
        maxim = MaximDouble(maxim, std::fabs(x[i]));
    }
    if (SenseDispersio(cxx, double(n), maxim)) return -kIndefinit;
    return cxy / cxx;
}

double PendentRegressioNoData(RESUM_ESTADISTIC *rx, double *x, RESUM_ESTADISTIC *ry, double *y, double nodata_x,
                              double nodata_y)
{
    if (rx->NValors != ry->NValors || rx->NValors == 0) return -kIndefinit;
    uint64_t total = rx->NValors;
    if (!(rx->NValors == rx->NValorsValids && ry->NValors == ry->NValorsValids)) {
        for (uint64_t i = 0; i < total; i++) {
            // The second test sees what the first wrote: when y is missing, x has just become
            // missing as well, and y is rewritten with the exact no-data value.
            if (Falta(y[i], nodata_y)) x[i] = nodata_x;
            if (Falta(x[i], nodata_x)) y[i] = nodata_y;
        }
        RecalculaSumes(rx, x, nodata_x);
        RecalculaSumes(ry, y, nodata_y);
    }
    if (rx->NValorsValids == 0 || ry->NValorsValids == 0) return -kIndefinit;
    double mx = rx->Suma / double(rx->NValorsValids), my = ry->Suma / double(ry->NValorsValids), cxx = 0, cxy = 0,
           maxim = 0;
    for (uint64_t i = 0; i < total; i++) {
        if (Falta(x[i], nodata_x)) continue;
        cxx += (x[i] - mx) * (x[i] - mx);
        cxy += (x[i] - mx) * (y[i] - my);
        maxim = MaximDouble(maxim, std::fabs(x[i]));
    }
    if (SenseDispersio(cxx, double(rx->NValorsValids), maxim)) return -kIndefinit;
    return cxy / cxx;
}

// Mean of y minus slope times mean of x: means 2 and 5 with slope 2 give 1. Both means divide by
// the valid counts, so with missing data the summaries must be those the no-data slope has
// recalculated over complete pairs.
double OrdenadaOrigenRegressio(const RESUM_ESTADISTIC *rx, const RESUM_ESTADISTIC *ry, double pendent)
{
    if (rx->NValorsValids != ry->NValorsValids || rx->NValorsValids == 0) return -kIndefinit;
    // An undefined slope gives an undefined intercept, not a product with the marker.
    if (DoublesIguals(pendent, -kIndefinit) || !std::isfinite(pendent)) return -kIndefinit;
    return ry->Suma / double(ry->NValorsValids) - pendent * rx->Suma / double(rx->NValorsValids);
}

// Succeeds only for a group of exactly one value; otherwise it returns 1 and leaves the output as
// it was.
int DonaValorUnic(uint32_t n, double *origen, double *out, uint32_t)
{
    if (n != 1) return 1;
    *out = *origen;
    return 0;
}

int DonaCaracterUnic(uint32_t n, char *origen, char *out, uint32_t)
{
    if (n != 1) return 1;
    *out = *origen;
    return 0;
}

// Accepts a group of any size but zero and takes its first element, so the result depends on the
// order of the values.
int DonaPrimerValor(uint32_t n, double *origen, double *out, uint32_t)
{
    if (n == 0) return 1;
    *out = *origen;
    return 0;
}

int DonaPrimerCaracter(uint32_t n, char *origen, char *out, uint32_t)
{
    if (n == 0) return 1;
    *out = *origen;
    return 0;
}
