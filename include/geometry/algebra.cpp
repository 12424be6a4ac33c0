// Dense linear algebra kernels: Crout's LU with implicit scaling, Gauss-Jordan with full pivoting,
// Golub-Reinsch singular value decomposition and cyclic Jacobi eigenvalues. The kernels work in place on
// row tables and report their failures in the error box.
#include "geometry/algebra.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "geometry/matriu.h"

namespace {

// Limit per singular value: the count starts again for each one, so a large matrix may use many
// more steps in total.
const int kIteracionsSVD = 30;
// Limit for the whole matrix: one sweep visits every element above the diagonal once.
const int kEscombratsJacobi = 50;

// Shared by the SVD and Jacobi kernels; the number shown is the limit that was reached.
void MostraNoConvergencia(int iteracions) { MostraMissatgeErrorId(6715, iteracions); }

// Magnitude of a with the sign of b. A zero b counts as positive, so the Householder and shift
// formulas get a usable sign even when f is 0.
inline double AmbSigne(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

// Work vectors, reported with message 264 when they cannot be had.
template <class T> T *Vector(size_t n)
{
    // Zero elements still ask for one, so a null result means only that memory ran out. The zero
    // fill matters: ResolGaussJordan relies on usat starting at 0. The caller releases the block
    // with free.
    T *v = (T *)calloc(n ? n : 1, sizeof(T));
    if (!v) MostraErrorMancaMemoria();
    return v;
}

} // namespace

// Crout factorisation in place: U ends on and above the diagonal, L below it with its unit
// diagonal implied. Rows are really exchanged, so a holds the factors of a row permutation of the
// input. The determinant is paritat times the product of the diagonal. Returns 1 on success and 0
// when memory runs out or the matrix is singular; informar only governs the message about
// singularity.
int DescomposicioLU(double **a, int32_t n, int32_t *index, double *paritat, int informar)
{
    double *escala = Vector<double>(size_t(n > 0 ? n : 0));
    if (!escala) return 0;
    int resultat = 1;
    *paritat = 1.0;
    for (int32_t i = 0; i < n; i++) {
        double gran = 0;
        for (int32_t j = 0; j < n; j++)
            if (std::fabs(a[i][j]) > gran) gran = std::fabs(a[i][j]);
        // A row of zeros makes the matrix singular and has no scale to invert. The return comes
        // before a has been changed, but index is not filled either, so the result cannot go to
        // SubstitucioLU.
        if (gran == 0) {
            if (informar) MostraMissatgeError(stb(0, 6714, IDIOMA_ACTUAL));
            free(escala);
            return 0;
        }
        escala[i] = 1.0 / gran;
    }
    for (int32_t j = 0; j < n; j++) {
        // Elements above the diagonal come first, because the sums for the diagonal and below it
        // read them as a[k][j].
        for (int32_t i = 0; i < j; i++) {
            double suma = a[i][j];
            for (int32_t k = 0; k < i; k++) suma -= a[i][k] * a[k][j];
            a[i][j] = suma;
        }
        double gran = 0;
        int32_t imax = j;
        for (int32_t i = j; i < n; i++) {
            double suma = a[i][j];
            for (int32_t k = 0; k < j; k++) suma -= a[i][k] * a[k][j];
            a[i][j] = suma;
            // Each candidate is weighed against the largest element its row had at the start, so
            // multiplying an equation by a constant does not change which pivot is chosen. For
            // rows (1 2) and (3 4) the scales are 1/2 and 1/4, the merits in column 0 are 0.5 and
            // 0.75, and the second row is taken.
            double merit = escala[i] * std::fabs(suma);
            if (merit >= gran) {
                gran = merit;
                imax = i;
            }
        }
        if (j != imax) {
            // The whole row moves, including the multipliers of L already stored at its left, so
            // that L stays in step with the permuted rows.
            for (int32_t k = 0; k < n; k++) std::swap(a[imax][k], a[j][k]);
            *paritat = -*paritat;
            // Only one direction is copied: the scale of the row now at j is not read again, since
            // later columns look at rows below j.
            escala[imax] = escala[j];
        }
        // Records the exchange made at step j, not a finished permutation, so the exchanges must
        // be replayed in this order. The rows (1 2), (3 4) give index {1, 1}, the factors 3, 4,
        // 1/3, 2/3 and paritat -1, hence the determinant -1 * 3 * 2/3 = -2.
        index[j] = imax;
        if (a[j][j] == 0) {
            // A tiny pivot replaces the zero so that the remaining columns can still be processed
            // without dividing by zero; the result 0 tells the caller that the matrix was
            // singular. The message appears once, however many pivots are zero.
            a[j][j] = 1e-300;
            if (informar && resultat) MostraMissatgeError(stb(0, 6714, IDIOMA_ACTUAL));
            resultat = 0;
        }
        if (j != n - 1) {
            double inv = 1.0 / a[j][j];
            for (int32_t i = j + 1; i < n; i++) a[i][j] *= inv;
        }
    }
    free(escala);
    return resultat;
}

// Solves for one right-hand side with the factors and index left by DescomposicioLU, overwriting b
// with the solution. a and index are only read, so one factorisation serves many right-hand sides.
// With the factors 3, 4, 1/3, 2/3, index {1, 1} and b = (5, 11), the forward pass leaves (11, 4/3)
// and the backward pass gives (1, 2).
void SubstitucioLU(double *const *a, int32_t n, const int32_t *index, double *b)
{
    // First row with a nonzero partial result; -1 until one is found. The leading zeros of b
    // contribute nothing to the sums, which saves work when b is a unit vector, as when inverting.
    int32_t primer = -1;
    for (int32_t i = 0; i < n; i++) {
        int32_t ip = index[i];
        // Replays the row exchange of step i while the forward substitution advances; b[i] is
        // rewritten below once its sum is complete.
        double suma = b[ip];
        b[ip] = b[i];
        if (primer >= 0)
            for (int32_t j = primer; j < i; j++) suma -= a[i][j] * b[j];
        else if (suma != 0)
            primer = i;
        b[i] = suma;
    }
    for (int32_t i = n - 1; i >= 0; i--) {
        double suma = b[i];
        for (int32_t j = i + 1; j < n; j++) suma -= a[i][j] * b[j];
        b[i] = suma / a[i][i];
    }
}

// Here rows and columns count from 1, in both a and b, unlike the other kernels. On success a
// holds its inverse and the m columns of b hold the solutions. The result is also the reverse of
// the others: 0 is success and 1 is failure, and after a singular matrix a and b are left half
// reduced.
int ResolGaussJordan(double **a, int32_t n, double **b, int32_t m)
{
    if (n <= 0) return 0;
    int32_t *columna = Vector<int32_t>(size_t(n) + 1), *fila = Vector<int32_t>(size_t(n) + 1),
            *usat = Vector<int32_t>(size_t(n) + 1);
    auto allibera = [&]() {
        free(columna);
        free(fila);
        free(usat);
    };
    if (!columna || !fila || !usat) {
        allibera();
        return 1;
    }
    auto singular = [&]() {
        MostraMissatgeError(stb(0, 6716, IDIOMA_ACTUAL));
        allibera();
        return 1;
    };
    for (int32_t i = 1; i <= n; i++) {
        double gran = 0;
        int32_t irow = 0, icol = 0;
        for (int32_t j = 1; j <= n; j++) {
            if (usat[j] == 1) continue;
            for (int32_t k = 1; k <= n; k++) {
                if (usat[k] == 0) {
                    // Equality is accepted so that a remainder made up of zeros still yields a
                    // position; the zero pivot is then caught by the test on a[icol][icol].
                    if (std::fabs(a[j][k]) >= gran) {
                        gran = std::fabs(a[j][k]);
                        irow = j;
                        icol = k;
                    }
                } else if (usat[k] > 1)
                    return singular();
            }
        }
        // No comparable element left (NaN everywhere): nothing can serve as pivot.
        if (icol == 0) return singular();
        // Marks the column as reduced; after the exchange below, the row with the same number
        // holds its pivot, so one flag serves for both.
        ++usat[icol];
        if (irow != icol) {
            for (int32_t l = 1; l <= n; l++) std::swap(a[irow][l], a[icol][l]);
            for (int32_t l = 1; l <= m; l++) std::swap(b[irow][l], b[icol][l]);
        }
        // The pair is kept because exchanging rows leaves the columns of the inverse in another
        // order, which is undone at the end.
        fila[i] = irow;
        columna[i] = icol;
        if (a[icol][icol] == 0) return singular();
        double inv = 1.0 / a[icol][icol];
        // The pivot column is no longer needed and its place receives a column of the inverse: 1
        // here becomes 1/pivot after the scaling, and the 0 put in the other rows becomes
        // -f/pivot.
        a[icol][icol] = 1.0;
        for (int32_t l = 1; l <= n; l++) a[icol][l] *= inv;
        for (int32_t l = 1; l <= m; l++) b[icol][l] *= inv;
        for (int32_t ll = 1; ll <= n; ll++) {
            if (ll == icol) continue;
            double f = a[ll][icol];
            a[ll][icol] = 0;
            for (int32_t l = 1; l <= n; l++) a[ll][l] -= a[icol][l] * f;
            for (int32_t l = 1; l <= m; l++) b[ll][l] -= b[icol][l] * f;
        }
    }
    // Undoes the exchanges on the columns of the inverse, last one first, since they may overlap.
    // The solutions in b need no reordering because their rows were exchanged along with the
    // pivots.
    for (int32_t l = n; l >= 1; l--)
        if (fila[l] != columna[l])
            for (int32_t k = 1; k <= n; k++) std::swap(a[k][fila[l]], a[k][columna[l]]);
    allibera();
    return 0;
}

// Square root of a² + b² without squaring the large values, which could overflow or underflow. The
// larger magnitude is taken out and the ratio never exceeds 1: for 3 and 4, 4 * sqrt(1 + 0.75²) =
// 4 * 1.25 = 5.
double Pitagores(double a, double b)
{
    double aa = std::fabs(a), ab = std::fabs(b);
    if (aa > ab) return aa * std::sqrt(1.0 + (ab / aa) * (ab / aa));
    if (ab == 0) return 0;
    return ab * std::sqrt(1.0 + (aa / ab) * (aa / ab));
}

namespace {

// Householder reduction of a (m x n) to bidiagonal form: the diagonal in w, the superdiagonal in rv1 (rv1[0]
// is 0), the transformations left in a. The norm estimate that the diagonalisation's tests use.
double BidiagonalitzaHouseholder(double **a, int32_t m, int32_t n, double *w, double *rv1)
{
    double g = 0, escala = 0, anorm = 0, s, f, h;
    for (int32_t i = 0; i < n; i++) {
        const int32_t l = i + 1;
        // escala and g still hold the values from the row step of the previous turn, so the
        // superdiagonal element is stored one turn late; it must be read before the reset below.
        rv1[i] = escala * g;
        g = s = escala = 0;
        if (i < m) {
            for (int32_t k = i; k < m; k++) escala += std::fabs(a[k][i]);
            if (escala != 0) {
                for (int32_t k = i; k < m; k++) {
                    a[k][i] /= escala;
                    s += a[k][i] * a[k][i];
                }
                f = a[i][i];
                // g takes the sign opposite to f so that f - g adds magnitudes instead of
                // cancelling them. For a column (3, 4) the scale is 7, s is 25/49, g is -5/7 and
                // the diagonal becomes 7 * -5/7 = -5; negative values are turned round only once
                // the diagonalisation converges.
                g = -AmbSigne(std::sqrt(s), f);
                h = f * g - s;
                a[i][i] = f - g;
                for (int32_t j = l; j < n; j++) {
                    s = 0;
                    for (int32_t k = i; k < m; k++) s += a[k][i] * a[k][j];
                    f = s / h;
                    for (int32_t k = i; k < m; k++) a[k][j] += f * a[k][i];
                }
                for (int32_t k = i; k < m; k++) a[k][i] *= escala;
            }
        }
        w[i] = escala * g;
        g = s = escala = 0;
        if (i < m && i != n - 1) {
            for (int32_t k = l; k < n; k++) escala += std::fabs(a[i][k]);
            if (escala != 0) {
                for (int32_t k = l; k < n; k++) {
                    a[i][k] /= escala;
                    s += a[i][k] * a[i][k];
                }
                f = a[i][l];
                g = -AmbSigne(std::sqrt(s), f);
                h = f * g - s;
                a[i][l] = f - g;
                // The part of rv1 from l onwards is borrowed as work space; each of these elements
                // is overwritten with its definitive value when i reaches it.
                for (int32_t k = l; k < n; k++) rv1[k] = a[i][k] / h;
                for (int32_t j = l; j < m; j++) {
                    s = 0;
                    for (int32_t k = l; k < n; k++) s += a[j][k] * a[i][k];
                    for (int32_t k = l; k < n; k++) a[j][k] += s * rv1[k];
                }
                for (int32_t k = l; k < n; k++) a[i][k] *= escala;
            }
        }
        double estimacio = std::fabs(w[i]) + std::fabs(rv1[i]);
        if (estimacio > anorm) anorm = estimacio;
    }
    return anorm;
}

// The right-hand transformations accumulated into V.
void AcumulaTransformacionsDretes(double *const *a, int32_t n, double **v, const double *rv1)
{
    // g and l carry over from the previous turn of the descending loop, so for row i they are
    // rv1[i + 1] and i + 1. When g is 0 there was no reflection to apply and row i of a is not
    // read, which also covers the rows beyond m when m is less than n.
    double g = 0, s;
    int32_t l = n;
    for (int32_t i = n - 1; i >= 0; i--) {
        if (i < n - 1) {
            if (g != 0) {
                // Double division avoids a possible underflow.
                for (int32_t j = l; j < n; j++) v[j][i] = (a[i][j] / a[i][l]) / g;
                for (int32_t j = l; j < n; j++) {
                    s = 0;
                    for (int32_t k = l; k < n; k++) s += a[i][k] * v[k][j];
                    for (int32_t k = l; k < n; k++) v[k][j] += s * v[k][i];
                }
            }
            for (int32_t j = l; j < n; j++) v[i][j] = v[j][i] = 0;
        }
        v[i][i] = 1;
        g = rv1[i];
        l = i;
    }
}

// The left-hand transformations accumulated into A, which becomes U.
void AcumulaTransformacionsEsquerres(double **a, int32_t m, int32_t n, const double *w)
{
    double g, s, f;
    for (int32_t i = (m < n ? m : n) - 1; i >= 0; i--) {
        const int32_t l = i + 1;
        g = w[i];
        // Erases the row reflection vectors held above the diagonal, which is why V has to be
        // built before this function runs.
        for (int32_t j = l; j < n; j++) a[i][j] = 0;
        if (g != 0) {
            g = 1.0 / g;
            for (int32_t j = l; j < n; j++) {
                s = 0;
                for (int32_t k = l; k < m; k++) s += a[k][i] * a[k][j];
                f = (s / a[i][i]) * g;
                for (int32_t k = i; k < m; k++) a[k][j] += f * a[k][i];
            }
            for (int32_t j = i; j < m; j++) a[j][i] *= g;
        } else {
            // With a zero diagonal element the column is cleared, and the increment that follows
            // makes it a unit vector.
            for (int32_t j = i; j < m; j++) a[j][i] = 0;
        }
        ++a[i][i];
    }
}

// Cancels the superdiagonal elements rv1[l..k] where w[l - 1] is negligible, by Givens rotations on U's
// columns l - 1 and l..k.
void CancelaSuperdiagonal(double **a, int32_t m, double *w, double *rv1, int32_t l, int32_t k, double anorm)
{
    const int32_t nm = l - 1;
    double c = 0, s = 1, f, g, h, y, z;
    for (int32_t i = l; i <= k; i++) {
        f = s * rv1[i];
        rv1[i] = c * rv1[i];
        if (std::fabs(f) + anorm == anorm) break;
        g = w[i];
        h = Pitagores(f, g);
        w[i] = h;
        h = 1.0 / h;
        c = g * h;
        s = -f * h;
        for (int32_t j = 0; j < m; j++) {
            y = a[j][nm];
            z = a[j][i];
            a[j][nm] = y * c + z * s;
            a[j][i] = z * c - y * s;
        }
    }
}

// One QR step on the bidiagonal block l..k, shifted by the eigenvalue of its bottom 2 x 2 minor nearer
// its last diagonal element, its rotations applied to U and V.
void PasQRDesplacat(double **a, int32_t m, int32_t n, double *w, double **v, double *rv1, int32_t l, int32_t k)
{
    // Needs l below k, because the minor uses row k - 1; the caller has already dealt with a block
    // of one element.
    double z = w[k], x = w[l];
    const int32_t nm = k - 1;
    double y = w[nm], g = rv1[nm], h = rv1[k];
    double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
    g = Pitagores(f, 1.0);
    f = ((x - z) * (x + z) + h * ((y / (f + AmbSigne(g, f))) - h)) / x;
    double c = 1, s = 1;
    // Each turn applies a rotation to columns j and i of V and another to those of U, chasing the
    // element that spoils the bidiagonal form down and out of the block.
    for (int32_t j = l; j <= nm; j++) {
        int32_t i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = Pitagores(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int32_t jj = 0; jj < n; jj++) {
            x = v[jj][j];
            z = v[jj][i];
            v[jj][j] = x * c + z * s;
            v[jj][i] = z * c - x * s;
        }
        z = Pitagores(f, h);
        w[j] = z;
        // When z is 0 there is nothing to annihilate, so the previous c and s are kept, avoiding a
        // division by zero.
        if (z != 0) {
            z = 1.0 / z;
            c = f * z;
            s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int32_t jj = 0; jj < m; jj++) {
            y = a[jj][j];
            z = a[jj][i];
            a[jj][j] = y * c + z * s;
            a[jj][i] = z * c - y * s;
        }
    }
    // The first turn wrote its z into rv1[l], but the block has no superdiagonal element there;
    // clearing it keeps the block separate from the one above.
    rv1[l] = 0;
    rv1[k] = f;
    w[k] = x;
}

// Diagonalises the bidiagonal form, singular value after singular value from the last, each made
// non-negative. False when one needs more than kIteracionsSVD steps (reported).
bool DiagonalitzaBidiagonal(double **a, int32_t m, int32_t n, double *w, double **v, double *rv1, double anorm)
{
    for (int32_t k = n - 1; k >= 0; k--) {
        for (int its = 1; its <= kIteracionsSVD; its++) {
            // The block that ends at k: from l, after a negligible superdiagonal element or diagonal one.
            bool cancel = true;
            int32_t l;
            // Negligible means that adding the element to anorm does not alter anorm in double
            // precision, so the cut adapts to the size of the matrix.
            for (l = k; l >= 0; l--) {
                // rv1[0] is always 0: the test at l = 0 ends the search even when the norm is not finite.
                if (l == 0 || std::fabs(rv1[l]) + anorm == anorm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[l - 1]) + anorm == anorm) break;
            }
            if (cancel) CancelaSuperdiagonal(a, m, w, rv1, l, k, anorm);
            // A block of one element has converged. A negative value changes sign together with
            // its column of V, which leaves the product U W Vᵀ the same.
            if (l == k) {
                if (w[k] < 0) {
                    w[k] = -w[k];
                    for (int32_t j = 0; j < n; j++) v[j][k] = -v[j][k];
                }
                break;
            }
            // The last pass only checks for convergence, so one value receives at most 29 QR
            // steps.
            if (its == kIteracionsSVD) {
                MostraNoConvergencia(kIteracionsSVD);
                return false;
            }
            PasQRDesplacat(a, m, n, w, v, rv1, l, k);
        }
    }
    return true;
}

} // namespace

// Replaces a, m x n, by U, and fills w with n values and v with V itself, not its transpose, which
// needs n x n. The values are non-negative but come in no guaranteed order. Returns 1 on success,
// also for an empty matrix, whose outputs are left untouched, and 0 on lack of memory or
// convergence.
int DescomposicioValorsSingulars(double **a, int32_t m, int32_t n, double *w, double **v)
{
    if (n <= 0 || m <= 0) return 1;
    double *rv1 = Vector<double>(size_t(n));
    if (!rv1) return 0;
    const double anorm = BidiagonalitzaHouseholder(a, m, n, w, rv1);
    // V must be accumulated first: it reads the row reflections stored in a, and the left-hand
    // step clears them.
    AcumulaTransformacionsDretes(a, n, v, rv1);
    AcumulaTransformacionsEsquerres(a, m, n, w);
    const bool diagonal = DiagonalitzaBidiagonal(a, m, n, w, v, rv1, anorm);
    free(rv1);
    return diagonal ? 1 : 0;
}

// Works on a copy of a placed in U, so after a failure in the kernel U and V hold intermediate
// contents.
int MatriuDescomposicioValorsSingulars(const MATRIU *a, MATRIU *u, MATRIU *w, MATRIU *v)
{
    int32_t m = a->NFiles, n = a->NColumnes;
    // The kernel writes n singular vectors into V and works on m x n of U: refuse what cannot hold them.
    if (u->NFiles < m || u->NColumnes < n || v->NFiles < n || v->NColumnes < n) {
        MostraMissatgeError(stb(0, 6701, IDIOMA_ACTUAL));
        return 0;
    }
    for (int32_t i = 0; i < m; i++) memcpy(u->Valors[i], a->Valors[i], sizeof(double) * size_t(n));
    double *valors = Vector<double>(size_t(n > 0 ? n : 0));
    if (!valors) return 0;
    if (!DescomposicioValorsSingulars(u->Valors, m, n, valors, v->Valors)) {
        free(valors);
        return 0;
    }
    // Only the diagonal of W is written, as far as it fits; its other elements keep what the
    // caller had there.
    for (int32_t i = 0; i < u->NColumnes && i < n && i < w->NFiles && i < w->NColumnes; i++)
        w->Valors[i][i] = valors[i];
    free(valors);
    return 1;
}

// Takes a symmetric a and uses only its diagonal and upper triangle, which is destroyed; the lower
// triangle stays as it was. d receives the eigenvalues, unsorted, and the columns of v the
// matching eigenvectors. Returns 1 on success and 0 on lack of memory or convergence.
int ValorsPropisJacobi(double **a, int32_t n, double *d, double **v, int32_t *n_rotacions)
{
    double *b = Vector<double>(size_t(n > 0 ? n : 0)), *z = Vector<double>(size_t(n > 0 ? n : 0));
    if (!b || !z) {
        free(b);
        free(z);
        return 0;
    }
    for (int32_t p = 0; p < n; p++) {
        for (int32_t q = 0; q < n; q++) v[p][q] = 0;
        v[p][p] = 1;
        b[p] = d[p] = a[p][p];
        z[p] = 0;
    }
    *n_rotacions = 0;
    // Rotates a pair of elements, using tau = s / (1 + c) so that each new value is the old one
    // plus a small correction, which loses less precision than multiplying by c.
    auto gira = [](double **m, int32_t i, int32_t j, int32_t k, int32_t l, double s, double tau) {
        double g = m[i][j], h = m[k][l];
        m[i][j] = g - s * (h + g * tau);
        m[k][l] = h + s * (g - h * tau);
    };
    for (int escombrat = 1; escombrat <= kEscombratsJacobi; escombrat++) {
        double sm = 0;
        for (int32_t p = 0; p < n - 1; p++)
            for (int32_t q = p + 1; q < n; q++) sm += std::fabs(a[p][q]);
        // An exact zero is expected: rotated elements are set to 0, and from the fifth sweep so
        // are those too small to affect the diagonal.
        if (sm == 0) {
            free(b);
            free(z);
            return 1;
        }
        // The first three sweeps rotate only the larger elements, leaving the small ones for
        // later. With rows (2 1), (1 2), sm is 1 and the threshold 0.2 * 1 / 4 = 0.05, so the 1 is
        // rotated.
        double llindar = escombrat < 4 ? 0.2 * sm / (double(n) * double(n)) : 0.0;
        for (int32_t p = 0; p < n - 1; p++) {
            for (int32_t q = p + 1; q < n; q++) {
                double g = 100.0 * std::fabs(a[p][q]);
                if (escombrat > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) && std::fabs(d[q]) + g == std::fabs(d[q])) {
                    a[p][q] = 0;
                } else if (std::fabs(a[p][q]) > llindar) {
                    double h = d[q] - d[p], t;
                    // When the diagonal difference dwarfs the element, t is approximated by the
                    // quotient, so that theta, which would be huge, is never squared.
                    if (std::fabs(h) + g == std::fabs(h)) {
                        t = a[p][q] / h;
                    } else {
                        // t is the smaller root, at most 45 degrees of rotation. For rows (2 1),
                        // (1 2), theta is 0, t is 1 and the eigenvalues become 2 - 1 = 1 and 2 + 1
                        // = 3.
                        double theta = 0.5 * h / a[p][q];
                        t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                        if (theta < 0) t = -t;
                    }
                    double c = 1.0 / std::sqrt(1 + t * t), s = t * c, tau = s / (1.0 + c);
                    h = t * a[p][q];
                    z[p] -= h;
                    z[q] += h;
                    d[p] -= h;
                    d[q] += h;
                    a[p][q] = 0;
                    // Three ranges are needed so that each access stays above the diagonal: before
                    // p, between p and q, and after q.
                    for (int32_t j = 0; j < p; j++) gira(a, j, p, j, q, s, tau);
                    for (int32_t j = p + 1; j < q; j++) gira(a, p, j, j, q, s, tau);
                    for (int32_t j = q + 1; j < n; j++) gira(a, p, j, q, j, s, tau);
                    for (int32_t j = 0; j < n; j++) gira(v, j, p, j, q, s, tau);
                    ++*n_rotacions;
                }
            }
        }
        // d is rebuilt from the sum of the sweep's corrections instead of keeping the running
        // value, which limits the build-up of rounding errors.
        for (int32_t p = 0; p < n; p++) {
            b[p] += z[p];
            d[p] = b[p];
            z[p] = 0;
        }
    }
    free(b);
    free(z);
    MostraNoConvergencia(kEscombratsJacobi);
    return 0;
}

// Selection sort into descending order that moves each eigenvector column with its eigenvalue, so
// it exchanges columns at most n - 1 times. Among equal values the last one found is taken.
void OrdenaValorsPropis(double *d, double **v, int32_t n)
{
    for (int32_t i = 0; i < n - 1; i++) {
        int32_t k = i;
        double p = d[i];
        for (int32_t j = i + 1; j < n; j++)
            if (d[j] >= p) p = d[k = j];
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
            for (int32_t j = 0; j < n; j++) std::swap(v[j][i], v[j][k]);
        }
    }
}

// Symmetry is tested exactly, so a pair that differs only by rounding is refused; callers that
// compute a must make both halves equal. D receives the eigenvalues on its diagonal in descending
// order, as far as they fit, and its other elements are not touched.
int MatriuValorsPropis(const MATRIU *a, MATRIU *d, MATRIU *v)
{
    int32_t n = a->NFiles;
    bool simetrica = a->NFiles == a->NColumnes;
    for (int32_t i = 0; simetrica && i < n; i++)
        for (int32_t j = i + 1; j < n; j++)
            if (a->Valors[i][j] != a->Valors[j][i]) {
                simetrica = false;
                break;
            }
    if (!simetrica) {
        MostraMissatgeError(stb(0, 6713, IDIOMA_ACTUAL));
        return 0;
    }
    // V receives n eigenvectors: refuse a smaller one rather than write past it.
    if (v->NFiles < n || v->NColumnes < n) {
        MostraMissatgeError(stb(0, 6701, IDIOMA_ACTUAL));
        return 0;
    }
    // The Jacobi kernel destroys the matrix it works on, and a must stay intact.
    MATRIU *copia = CreaMatriuZero(n, n);
    if (!copia) return 0;
    for (int32_t i = 0; i < n; i++) memcpy(copia->Valors[i], a->Valors[i], sizeof(double) * size_t(n));
    double *valors = Vector<double>(size_t(n));
    if (!valors) {
        AlliberaMatriu(copia);
        return 0;
    }
    int32_t rotacions;
    int r = ValorsPropisJacobi(copia->Valors, n, valors, v->Valors, &rotacions);
    if (r) {
        OrdenaValorsPropis(valors, v->Valors, n);
        for (int32_t i = 0; i < d->NFiles && i < d->NColumnes && i < n; i++) d->Valors[i][i] = valors[i];
    }
    free(valors);
    AlliberaMatriu(copia);
    return r;
}
