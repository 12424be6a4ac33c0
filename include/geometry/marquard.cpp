// Damped nonlinear least squares by the Levenberg-Marquardt method, with the linear solves of the
// Gauss-Jordan kernel.
#include "geometry/marquard.h"

#include <cstdlib>
#include <utility>

#include "general/cadenes.h"
#include "geometry/algebra.h"

namespace {

// The work state of the fit in progress.
struct ESTAT_MARQUARDT {
    // These arrays have ma + 1 positions and are used from 1. atry holds the trial parameters,
    // beta the gradient vector at the accepted ones, and da first the step, then the trial's own
    // beta.
    double *atry = nullptr, *beta = nullptr, *da = nullptr;
    double **oneda = nullptr; // mfit + 1 rows of 2 positions, 1-based
    // Owns the storage that the row pointers in oneda point into, so the rows are not freed one by
    // one.
    double *bloc_oneda = nullptr;
    int32_t mfit = 0;
    double ochisq = 0;
};
// There is a single shared state, so two fits cannot be interleaved: starting a second one
// discards the first.
ESTAT_MARQUARDT g_estat_marquard;

void AlliberaEstat()
{
    free(g_estat_marquard.atry);
    free(g_estat_marquard.beta);
    free(g_estat_marquard.da);
    free(g_estat_marquard.oneda);
    free(g_estat_marquard.bloc_oneda);
    // Resetting to null pointers makes a repeated release harmless and lets PasMarquardt
    // recognise, by atry, that no fit is in progress.
    g_estat_marquard = ESTAT_MARQUARDT();
}

int32_t CompteAjustats(const int16_t *ia, int32_t ma)
{
    int32_t n = 0;
    for (int32_t j = 1; j <= ma; j++)
        if (ia[j]) n++;
    return n;
}

bool PreparaEstat(int32_t ma, int32_t mfit)
{
    // A fit abandoned without its final call leaves its arrays: a new start releases them first.
    AlliberaEstat();
    size_t n = size_t(ma) + 1;
    g_estat_marquard.atry = (double *)calloc(n, sizeof(double));
    g_estat_marquard.beta = (double *)calloc(n, sizeof(double));
    g_estat_marquard.da = (double *)calloc(n, sizeof(double));
    g_estat_marquard.oneda = (double **)calloc(size_t(mfit) + 1, sizeof(double *));
    g_estat_marquard.bloc_oneda = (double *)calloc((size_t(mfit) + 1) * 2, sizeof(double));
    if (!g_estat_marquard.atry || !g_estat_marquard.beta || !g_estat_marquard.da || !g_estat_marquard.oneda || !g_estat_marquard.bloc_oneda) {
        AlliberaEstat();
        MostraErrorMancaMemoria();
        return false;
    }
    for (int32_t i = 0; i <= mfit; i++) g_estat_marquard.oneda[i] = g_estat_marquard.bloc_oneda + 2 * size_t(i);
    g_estat_marquard.mfit = mfit;
    return true;
}

} // namespace

// Accumulates the fitted parameters' curvature matrix alpha, the vector beta and chi-square over
// the data, all 1-based. After a failure the outputs may be partly filled.
int CoeficientsMarquardt(const double *x, const double *y, const double *sig, int32_t ndata, const double *a,
                         const int16_t *ia, int32_t ma, double **alpha, double *beta, double *chisq,
                         FUNCIO_MODEL_MARQUARDT model)
{
    double *dyda = (double *)calloc(size_t(ma) + 1, sizeof(double));
    if (!dyda) {
        MostraErrorMancaMemoria();
        return 1;
    }
    int32_t mfit = CompteAjustats(ia, ma);
    for (int32_t j = 1; j <= mfit; j++) {
        for (int32_t k = 1; k <= j; k++) alpha[j][k] = 0;
        beta[j] = 0;
    }
    *chisq = 0;
    for (int32_t i = 1; i <= ndata; i++) {
        double ymod;
        // The model receives 0-based arrays, hence the + 1 on both pointers.
        if (model(&ymod, x[i], a + 1, dyda + 1, ma)) {
            free(dyda);
            return 1;
        }
        double sig2i = 1.0 / (sig[i] * sig[i]), dy = y[i] - ymod;
        for (int32_t j = 0, l = 1; l <= ma; l++) {
            if (!ia[l]) continue;
            double wt = dyda[l] * sig2i;
            j++;
            // Fixed parameters are squeezed out: with ia = 1, 0, 1, parameter 3 fills row 2,
            // columns 1 and 2. Only the lower triangle is summed here.
            for (int32_t k = 0, m = 1; m <= l; m++)
                if (ia[m]) alpha[j][++k] += wt * dyda[m];
            beta[j] += dy * wt;
        }
        *chisq += dy * dy * sig2i;
    }
    for (int32_t j = 2; j <= mfit; j++)
        for (int32_t k = 1; k < j; k++) alpha[k][j] = alpha[j][k];
    free(dyda);
    return 0;
}

int DesplegaCovariancies(double **covar, int32_t ma, const int16_t *ia, int32_t mfit)
{
    for (int32_t i = mfit + 1; i <= ma; i++)
        for (int32_t j = 1; j <= i; j++) covar[i][j] = covar[j][i] = 0;
    int32_t k = mfit;
    // Moves the packed rows and columns out to their parameters' positions. Going downwards, k
    // never exceeds j, so each swap brings back zeros and no packed entry still to be moved is
    // overwritten. With ia = 1, 0, 1, index 2 goes to 3 and 1 stays.
    for (int32_t j = ma; j >= 1; j--) {
        if (!ia[j]) continue;
        for (int32_t i = 1; i <= ma; i++) std::swap(covar[i][k], covar[i][j]);
        for (int32_t i = 1; i <= ma; i++) std::swap(covar[k][i], covar[j][i]);
        k--;
    }
    return 0;
}

// A negative alamda starts a fit and also makes its first step, a positive one tries another step,
// and zero finishes, leaving the covariances in covar and releasing the state. ia and ma must stay
// the same throughout, since mfit is counted only at the start. Any failure once started releases
// the state, so the fit must be started anew.
int PasMarquardt(const double *x, const double *y, const double *sig, int32_t ndata, double *a, const int16_t *ia,
                 int32_t ma, double **covar, double **alpha, double *chisq, double *alamda,
                 FUNCIO_MODEL_MARQUARDT model)
{
    ESTAT_MARQUARDT &e = g_estat_marquard;
    if (*alamda < 0) {
        if (!PreparaEstat(ma, CompteAjustats(ia, ma))) return 1;
        *alamda = 0.001;
        if (CoeficientsMarquardt(x, y, sig, ndata, a, ia, ma, alpha, e.beta, chisq, model)) {
            AlliberaEstat();
            return 1;
        }
        e.ochisq = *chisq;
        for (int32_t j = 1; j <= ma; j++) e.atry[j] = a[j];
    }
    // A step asked for without a start has no state to work on.
    if (!e.atry) return 1;
    const int32_t mfit = e.mfit;
    for (int32_t j = 1; j <= mfit; j++) {
        for (int32_t k = 1; k <= mfit; k++) covar[j][k] = alpha[j][k];
        // Only the diagonal is damped: with alamda 0.001, a 4 becomes 4.004. With zero the matrix
        // is plain alpha, whose inverse gives the covariances.
        covar[j][j] = alpha[j][j] * (1.0 + *alamda);
        e.oneda[j][1] = e.beta[j];
    }
    if (ResolGaussJordan(covar, mfit, e.oneda, 1)) {
        AlliberaEstat();
        return 1;
    }
    for (int32_t j = 1; j <= mfit; j++) e.da[j] = e.oneda[j][1];
    if (*alamda == 0) {
        DesplegaCovariancies(covar, ma, ia, mfit);
        AlliberaEstat();
        return 0;
    }
    for (int32_t j = 0, l = 1; l <= ma; l++)
        if (ia[l]) e.atry[l] = a[l] + e.da[++j];
    // covar and da have served their purpose by now and are reused for the trial's alpha and beta,
    // so the accepted ones survive a rejected step.
    if (CoeficientsMarquardt(x, y, sig, ndata, e.atry, ia, ma, covar, e.da, chisq, model)) {
        AlliberaEstat();
        return 1;
    }
    // An improvement cuts the damping, 0.001 to 0.0001, and adopts the trial. Otherwise, also for
    // an equal or NaN chi-square, it grows to 0.01 and a, alpha and beta stay as they were.
    if (*chisq < e.ochisq) {
        *alamda *= 0.1;
        e.ochisq = *chisq;
        for (int32_t j = 1; j <= mfit; j++) {
            for (int32_t k = 1; k <= mfit; k++) alpha[j][k] = covar[j][k];
            e.beta[j] = e.da[j];
        }
        for (int32_t l = 1; l <= ma; l++) a[l] = e.atry[l];
    } else {
        *alamda *= 10.0;
        *chisq = e.ochisq;
    }
    return 0;
}
