// Least squares by the normal equations and fit measures.
#include "geometry/minquad.h"

#include <cmath>

#include "general/missatge.h"
#include "general/numeric.h"
#include "general/stb.h"
#include "geometry/env.h"
#include "geometry/matriu.h"

namespace {

// Fits linear models by least squares and measures how closely two series agree. The fits check
// the shapes, build a design matrix with a leading column of ones, and chain transposes, products
// and an inverse, returning 0 at the first step that fails. The two measures check any weights
// first and go on unweighted if these are unusable, reporting that through their return code.
void MissatgeMinquad(uint16_t id) { MostraMissatgeError(stb(0, id, IDIOMA_ACTUAL)); }

// The matrices of one fit, released on every return.
struct TREBALL {
    // Slots start null and AlliberaMatriu accepts null, so a fit that stops early releases just
    // what it had created.
    MATRIU *m[6] = {};
    ~TREBALL()
    {
        for (MATRIU *x : m) AlliberaMatriu(x);
    }
};

bool ComprovaMides(const MATRIU *x, const MATRIU *y, const MATRIU *b)
{
    if (x->NFiles != y->NFiles) {
        MissatgeMinquad(6707);
        return false;
    }
    // The extra row holds the independent term: three columns in x need a b of 4 x 1.
    if (b->NFiles != x->NColumnes + 1) {
        MissatgeMinquad(6708);
        return false;
    }
    if (b->NColumnes != 1) {
        MissatgeMinquad(6709);
        return false;
    }
    return true;
}

// n x (m + 1): column 0 all 1.0, then a copy of X.
MATRIU *Disseny(const MATRIU *x)
{
    MATRIU *a = CreaMatriuZero(x->NFiles, x->NColumnes + 1);
    if (!a) return nullptr;
    for (int32_t i = 0; i < x->NFiles; i++) {
        a->Valors[i][0] = 1.0;
        for (int32_t j = 0; j < x->NColumnes; j++) a->Valors[i][j + 1] = x->Valors[i][j];
    }
    return a;
}

// Square roots of the inverse's diagonal into column 0 of S, for S's rows (at most the unknowns).
bool Desviacions(const MATRIU *inv, MATRIU *s, bool informar, const char *text)
{
    if (!s) return true;
    for (int32_t i = 0; i < s->NFiles && i < inv->NFiles; i++) {
        double d = inv->Valors[i][i];
        // Written as a negation so that NaN is refused along with negative values. Rows of s
        // already filled before the refusal keep their new values.
        if (!(d >= 0)) {
            if (informar) MostraMissatgeError(text);
            return false;
        }
        s->Valors[i][0] = std::sqrt(d);
    }
    return true;
}

// Weights summed in order up to the first that is negative or not comparable; the code of the case.
int ComprovaPesos(uint32_t n, const double *pesos, double *suma, int codi_negatiu, int codi_zero, const char *nom)
{
    double s = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (!(pesos[i] >= 0)) {
            MostraMissatgeError(FormataText("Weights cannot be negative [%s()]. They will be ignored.", nom).c_str());
            return codi_negatiu;
        }
        s += pesos[i];
    }
    // No negative weight gets this far, so a sum of 0 means that no observation counts. The
    // caller's suma is written only on success.
    if (s == 0) {
        MostraMissatgeError(
            FormataText("The sum of all weights cannot be 0 [%s()]. Weights will be ignored.", nom).c_str());
        return codi_zero;
    }
    *suma = s;
    return 0;
}

} // namespace

int MinQuad(const MATRIU *x, const MATRIU *y, MATRIU *b, MATRIU *s, int informar)
{
    if (!ComprovaMides(x, y, b)) return 0;
    int32_t n = x->NFiles, m1 = x->NColumnes + 1;
    // With fewer samples than unknowns the normal matrix is singular: two columns in x mean three
    // unknowns and at least three samples.
    if (n < m1) {
        MissatgeMinquad(6711);
        return 0;
    }
    TREBALL t;
    // The names are references to the slots of t, so each matrix belongs to t as soon as it is
    // assigned.
    MATRIU *&a = t.m[0], *&at = t.m[1], *&normal = t.m[2], *&inv = t.m[3], *&c = t.m[4];
    if (!(a = Disseny(x))) return 0;
    if (!(at = CreaMatriu(m1, n)) || !TransposaMatriu(a, at)) return 0;
    if (!(normal = CreaMatriu(m1, m1)) || !MultiplicaMatrius(at, a, normal)) return 0;
    // The inversion overwrites normal with its factors; nothing may read it after this step.
    if (!(inv = CreaMatriu(m1, m1)) || !InverteixMatriuDestructiva(normal, inv, informar)) return 0;
    if (!Desviacions(inv, s, informar, "Negative value in MinQuad()")) return 0;
    if (!(c = CreaMatriu(m1, n)) || !MultiplicaMatrius(inv, at, c)) return 0;
    // b is written last, so an earlier failure leaves it untouched, although s may already be
    // filled.
    if (!MultiplicaMatrius(c, y, b)) return 0;
    return 1;
}

int MinQuadP(const MATRIU *x, const MATRIU *w, const MATRIU *y, MATRIU *b, MATRIU *s)
{
    if (!ComprovaMides(x, y, b)) return 0;
    int32_t n = x->NFiles, m1 = x->NColumnes + 1;
    if (n < m1) {
        MissatgeMinquad(6711);
        return 0;
    }
    if (w->NFiles != w->NColumnes) {
        MissatgeMinquad(6703);
        return 0;
    }
    if (w->NFiles != n) {
        MissatgeMinquad(6712);
        return 0;
    }
    TREBALL t;
    MATRIU *&a = t.m[0], *&at = t.m[1], *&atw = t.m[2], *&normal = t.m[3], *&inv = t.m[4], *&atwy = t.m[5];
    if (!(a = Disseny(x))) return 0;
    if (!(at = CreaMatriu(m1, n)) || !TransposaMatriu(a, at)) return 0;
    // The product of at and w is kept because both the normal matrix and the right-hand side use
    // it.
    if (!(atw = CreaMatriu(m1, n)) || !MultiplicaMatrius(at, w, atw)) return 0;
    if (!(normal = CreaMatriu(m1, m1)) || !MultiplicaMatrius(atw, a, normal)) return 0;
    if (!(inv = CreaMatriu(m1, m1)) || !InverteixMatriuDestructiva(normal, inv, 1)) return 0;
    if (!Desviacions(inv, s, true, "Negative value in MinQuadP()")) return 0;
    // Multiplying by y first leaves a single column, so the inverse never has to multiply an m1 x
    // n matrix.
    if (!(atwy = CreaMatriu(m1, y->NColumnes)) || !MultiplicaMatrius(atw, y, atwy)) return 0;
    if (!MultiplicaMatrius(inv, atwy, b)) return 0;
    return 1;
}

int ResolAjustExacte(const MATRIU *x, const MATRIU *y, MATRIU *b)
{
    if (!ComprovaMides(x, y, b)) return 0;
    int32_t m1 = x->NColumnes + 1;
    if (x->NFiles != m1) {
        MissatgeMinquad(6710);
        return 0;
    }
    TREBALL t;
    MATRIU *&a = t.m[0], *&inv = t.m[1];
    if (!(a = Disseny(x))) return 0;
    // With as many samples as unknowns the design matrix is square and is inverted directly,
    // without normal equations.
    if (!(inv = CreaMatriu(m1, m1)) || !InverteixMatriuDestructiva(a, inv, 1)) return 0;
    return MultiplicaMatrius(inv, y, b) ? 1 : 0;
}

int CalculaR2(double *r2, uint32_t n, const double *model, const double *obs, const double *pesos)
{
    if (n == 0) {
        *r2 = 0;
        return 1;
    }
    int codi = 0;
    double suma_pesos = 0, mitjana;
    if (pesos) {
        codi = ComprovaPesos(n, pesos, &suma_pesos, 3, 5, "CalculaR2");
        if (codi) pesos = nullptr;
    }
    double s = 0;
    for (uint32_t i = 0; i < n; i++) s += pesos ? pesos[i] * obs[i] : obs[i];
    mitjana = pesos ? s / suma_pesos : s / n;
    double total = 0, residu = 0;
    for (uint32_t i = 0; i < n; i++) {
        double w = pesos ? pesos[i] : 1.0;
        // Observations 1, 2, 3 against model 1, 2, 4 have mean 2, total 2 and residual 1, so R2 is
        // 0.5.
        total += w * (obs[i] - mitjana) * (obs[i] - mitjana);
        residu += w * (obs[i] - model[i]) * (obs[i] - model[i]);
    }
    // Without variation the division below is impossible. Code 2 then replaces any weight code
    // found earlier.
    if (total == 0) {
        *r2 = 0;
        return 2;
    }
    *r2 = 1 - residu / total;
    return codi;
}

int CalculaRMS(double *rms, double *mitjana_dif, uint32_t n, const double *a, const double *b, const double *pesos)
{
    if (n == 0) {
        *rms = VALOR_INDEFINIT;
        return 1;
    }
    int codi = 0;
    double suma_pesos = 0;
    if (pesos) {
        codi = ComprovaPesos(n, pesos, &suma_pesos, 2, 4, "CalculaRMS");
        if (codi) pesos = nullptr;
    }
    *mitjana_dif = 0;
    double s = 0, s2 = 0;
    for (uint32_t i = 0; i < n; i++) {
        // Rounding noise between nearly equal values counts as exactly 0 and adds nothing to
        // either sum.
        double d = DoublesIgualsTolFloat(a[i], b[i]) ? 0 : b[i] - a[i], w = pesos ? pesos[i] : 1.0;
        s += w * d;
        s2 += w * d * d;
    }
    double divisor = pesos ? suma_pesos : double(n);
    *mitjana_dif = s / divisor;
    *rms = std::sqrt(s2 / divisor);
    return codi;
}
