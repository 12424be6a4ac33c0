// Order statistics. The selection family finds single order statistics by in-place quickselect; the
// sorting family sorts the whole array. Both resolve an even count through a per-routine alternation
// state that lives for the whole process, until a caller starts it afresh.
#include "geometry/ordestad.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "general/cerca.h"
#include "general/numeric.h"
#include "general/textcomu.h"
#include "geometry/env.h"

// Computes order statistics, modes, ranges and Shannon indices of numbers, with counterparts for
// texts. DonaP and DonaK turn a statistic into a position, which Seleccio reaches by partial
// selection and Ordenant by a full sort; both reorder the caller's array. The mode and Shannon
// routines sort first because Tirades finds equal values only as neighbours. On an even count the
// result can depend on earlier calls through g_estat_ordestad; when this variable is not 0, the
// sorting family averages the two candidates instead.
uint8_t MitjanaValorsCentrals = 0;

namespace {

// Alternation states: 0 lower candidate, 1 upper candidate.
enum Estat { Q1_SEL, MED_SEL, Q3_SEL, PERC_SEL, Q1_ORD, MED_ORD, Q3_ORD, PERC_ORD, N_ESTATS };
// Each routine has its own entry, so a call for a median does not change which candidate the next
// quartile takes.
uint8_t g_estat_ordestad[N_ESTATS] = {};

enum class Posicio { PrimerQuartil, Mediana, TercerQuartil, Percentil };

// Position p of the statistic (64-bit, so that n + 1 cannot wrap); the lower candidate is k = p - 1.
uint64_t DonaP(Posicio qui, uint32_t n, double fraccio)
{
    uint64_t n1 = uint64_t(n) + 1;
    switch (qui) {
    case Posicio::PrimerQuartil:
        // With n = 10 this is 11 / 4 = 2, the second smallest value; the third quartile gives 33 /
        // 4 = 8, the eighth.
        return n1 / 4;
    case Posicio::Mediana:
        return n1 / 2;
    case Posicio::TercerQuartil:
        return 3 * n1 / 4;
    case Posicio::Percentil: {
        // The sign of the fraction is dropped. With n = 9 a fraction of 0.5 gives position 5, the
        // middle value.
        double x = std::fabs(double(n1) * fraccio);
        // A fraction that is not a number or lies far beyond 1 is a position beyond the data.
        if (!(x < 4294967296.0)) return n1;
        return uint64_t(x);
    }
    }
    return 0;
}

// Position 0, as for the first quartile of one or two values, falls back to the first value
// instead of wrapping round.
inline uint64_t DonaK(uint64_t p) { return p > 0 ? p - 1 : 0; }

inline double Selecciona(uint32_t n, double *v, uint64_t k)
{
    // A position outside the data gives VALOR_INDEFINIT, which Seleccio then reports as code 1.
    return k >= n ? VALOR_INDEFINIT : SeleccionaKEsim(n, v, uint32_t(k));
}

int Seleccio(uint32_t n, double *v, double *out, uint32_t flags, Estat e, Posicio qui)
{
    if (n == 0) return 1;
    uint8_t &estat = g_estat_ordestad[e];
    // A fixed order is set before the alternation below and stays in force for later calls that
    // pass no order flag.
    if (flags & ORDRE_INFERIOR)
        estat = 0;
    else if (flags & ORDRE_SUPERIOR)
        estat = 1;
    // For a percentile *out must hold the fraction on entry. The result overwrites it, so the
    // caller has to set it again before each call.
    uint64_t p = DonaP(qui, n, *out), k = DonaK(p);
    // At the last position there is no upper candidate, so the state goes back to the lower one.
    if (qui == Posicio::Percentil && p == n) estat = 0;
    if (n % 2) {
        *out = Selecciona(n, v, k);
    } else {
        // The state flips before it is used: from a fresh start, the alternating median of 1, 2,
        // 3, 4 is 3 on the first call and 2 on the next. A percentile without an upper candidate
        // does not flip.
        if ((flags & ORDRE_ALTERNA) && (qui != Posicio::Percentil || k + 1 < n)) estat = !estat;
        if (flags & ORDRE_MITJANA) {
            // The average uses both candidates whatever the state says, or the lower one alone
            // when it is the last value.
            double a = Selecciona(n, v, k);
            *out = k + 1 < n ? (a + Selecciona(n, v, k + 1)) * 0.5 : a;
        } else {
            *out = Selecciona(n, v, k + estat);
        }
    }
    // The result is checked after being stored, so on code 1 *out may hold an infinite, NaN or
    // undefined value.
    if (!std::isfinite(*out) || DoublesIguals(*out, VALOR_INDEFINIT) || DoublesIguals(*out, -VALOR_INDEFINIT)) return 1;
    return 0;
}

// Ascending with NaN last: a strict weak order even when the data holds NaN.
inline bool Abans(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

void Ordena(uint32_t n, double *v) { std::sort(v, v + n, Abans); }

int Ordenant(uint32_t n, double *v, double *out, Estat e, Posicio qui)
{
    if (n == 0) return 1;
    Ordena(n, v);
    uint64_t k = DonaK(DonaP(qui, n, *out));
    // Only a percentile can get here; the quartile and median positions always fall within the
    // data.
    if (k >= n) {
        // A position beyond the last value (fraction 1).
        *out = VALOR_INDEFINIT;
        return 1;
    }
    // With an odd count, no upper candidate or two equal candidates there is nothing to choose, so
    // the alternation state does not advance.
    if (n % 2 || k + 1 >= n || v[k] == v[k + 1]) {
        *out = v[k];
    } else if (MitjanaValorsCentrals) {
        *out = (v[k] + v[k + 1]) * 0.5;
    } else {
        // Flipped before use, so after a restart the first undecided call takes the upper
        // candidate.
        g_estat_ordestad[e] = !g_estat_ordestad[e];
        *out = v[k + g_estat_ordestad[e]];
    }
    return 0;
}

// Runs of equal neighbours in the sorted array: calls f(run length, last index of the run) per run.
template <class Igual, class F> void Tirades(uint32_t n, Igual igual, F f)
{
    // Needs n of at least 1, since n - 1 below would wrap; callers return early on 0.
    uint32_t c = 1;
    for (uint32_t i = 1; i < n; i++) {
        if (igual(i - 1, i)) {
            c++;
        } else {
            f(c, i - 1);
            c = 1;
        }
    }
    // The last run has no differing neighbour to end it and is reported here: 1, 1, 2 gives f(2,
    // 1) and then f(1, 2).
    f(c, n - 1);
}

// This is -1 / ln 2, which turns a sum of p ln p into an index in base 2 with a positive sign.
const double kInvLn2Negatiu = -1.4426950408889634;

// Texts.

int ComparaTexts(const void *a, const void *b) { return ComparaPunterCadenaSenseCas(a, b); }

// Only the pointers change places; the characters stay where they are.
void OrdenaTexts(uint32_t n, char **t) { qsort(t, n, sizeof *t, ComparaTexts); }

// The comparison expects pointers to array elements, as qsort passes them, hence the addresses of
// the parameters.
bool TextsIguals(const char *a, const char *b) { return ComparaPunterCadenaSenseCas(&a, &b) == 0; }

int FormataReal(double x, char **out)
{
    // Large enough for any double: the largest has 309 digits before the point, plus sign, point
    // and six decimals.
    char buf[400];
    snprintf(buf, sizeof buf, "%f", x);
    return CopiaTextNou(buf, out);
}

// The longest run of texts equal without regard to case: its length, and the last text of the first
// longest run.
uint32_t TiradaMesLlargaText(uint32_t n, char **t, char **moda)
{
    uint32_t b = 1;
    *moda = t[0];
    Tirades(
        n, [&](uint32_t i, uint32_t j) { return TextsIguals(t[i], t[j]); },
        [&](uint32_t c, uint32_t fi) {
            // The strict comparison keeps the first of several runs of equal length.
            if (c > b) {
                b = c;
                *moda = t[fi];
            }
        });
    return b;
}

int TextPerPosicio(uint32_t n, char **t, char **out, Posicio qui)
{
    *out = nullptr;
    if (n == 0) return 1;
    OrdenaTexts(n, t);
    // Texts cannot be averaged and do not alternate: an even count always takes the lower
    // candidate, the second of four for the median.
    uint64_t k = DonaK(DonaP(qui, n, 0));
    if (k >= n) k = n - 1;
    return CopiaTextNou(t[k], out);
}

} // namespace

void ReiniciaAlternanciesOrdre()
{
    // Clears the states of both families, so that a series of calls can be repeated with the same
    // results.
    for (uint8_t &e : g_estat_ordestad) e = 0;
}

int CalculaPrimerQuartil(uint32_t n, double *v, double *out, uint32_t flags)
{
    return Seleccio(n, v, out, flags, Q1_SEL, Posicio::PrimerQuartil);
}
int CalculaMediana(uint32_t n, double *v, double *out, uint32_t flags)
{
    return Seleccio(n, v, out, flags, MED_SEL, Posicio::Mediana);
}
int CalculaTercerQuartil(uint32_t n, double *v, double *out, uint32_t flags)
{
    return Seleccio(n, v, out, flags, Q3_SEL, Posicio::TercerQuartil);
}
int CalculaPercentil(uint32_t n, double *v, double *out, uint32_t flags)
{
    return Seleccio(n, v, out, flags, PERC_SEL, Posicio::Percentil);
}

// The flags are ignored throughout the sorting family.
int PrimerQuartilOrdenant(uint32_t n, double *v, double *out, uint32_t)
{
    return Ordenant(n, v, out, Q1_ORD, Posicio::PrimerQuartil);
}
int MedianaOrdenant(uint32_t n, double *v, double *out, uint32_t)
{
    return Ordenant(n, v, out, MED_ORD, Posicio::Mediana);
}
int TercerQuartilOrdenant(uint32_t n, double *v, double *out, uint32_t)
{
    return Ordenant(n, v, out, Q3_ORD, Posicio::TercerQuartil);
}
int PercentilOrdenant(uint32_t n, double *v, double *out, uint32_t)
{
    return Ordenant(n, v, out, PERC_ORD, Posicio::Percentil);
}

double ValorAbsolut(double x) { return std::fabs(x); }

int CalculaDesviacioAbsolutaMediana(uint32_t n, double *v, double *out, uint32_t flags)
{
    if (n == 0) return 1;
    *out = 0;
    double m;
    // The median call reorders v and may advance the median's alternation state; the sum below
    // does not depend on the order.
    if (CalculaMediana(n, v, &m, flags)) return 1;
    double s = 0;
    for (uint32_t i = 0; i < n; i++) s += std::fabs(m - v[i]);
    *out = s / n;
    return 0;
}

int CalculaDesviacioAbsolutaAmbMediana(uint32_t n, const double *v, double *out, double m, uint32_t)
{
    if (n == 0) return 1;
    // A median that is not finite or is marked undefined is refused before *out is touched.
    if (!std::isfinite(m) || DoublesIguals(m, VALOR_INDEFINIT) || DoublesIguals(m, -VALOR_INDEFINIT)) return 1;
    double s = 0;
    for (uint32_t i = 0; i < n; i++) s += std::fabs(m - v[i]);
    *out = s / n;
    return 0;
}

int CalculaMinim(uint32_t n, double *v, double *out, uint32_t)
{
    // *out must hold a starting value on entry and only ever decreases, so several blocks can be
    // chained. NaN compares false and is skipped.
    for (uint32_t i = 0; i < n; i++)
        if (v[i] < *out) *out = v[i];
    return 0;
}

int CalculaMaxim(uint32_t n, double *v, double *out, uint32_t)
{
    // As for the minimum, *out is also an input and stays unchanged when no value exceeds it.
    for (uint32_t i = 0; i < n; i++)
        if (v[i] > *out) *out = v[i];
    return 0;
}

int CalculaRang(uint32_t n, double *v, double *out, uint32_t flags)
{
    double minim = VALOR_INDEFINIT, maxim = -VALOR_INDEFINIT;
    if (n >= 1) {
        minim = maxim = v[0];
        for (uint32_t i = 1; i < n; i++) {
            if (v[i] < minim)
                minim = v[i];
            else if (v[i] > maxim)
                maxim = v[i];
        }
    }
    *out = maxim - minim + ((flags & ORDRE_RESULTAT_ENTER) ? 1 : 0);
    return 0;
}

int CalculaModa(uint32_t n, double *v, double *out, uint32_t)
{
    if (n == 0) return 1;
    Ordena(n, v);
    uint32_t b = 1;
    double moda = v[0];
    Tirades(
        n, [&](uint32_t i, uint32_t j) { return DoublesIguals(v[i], v[j]); },
        [&](uint32_t c, uint32_t fi) {
            // On a tie the smallest value wins, because its run comes first: 1, 1, 2, 2 gives 1.
            if (c > b) {
                b = c;
                moda = v[fi];
            }
        });
    *out = moda;
    return 0;
}

int CalculaPercentModa(uint32_t n, double *v, double *out, uint32_t)
{
    if (n == 0) return 1;
    Ordena(n, v);
    uint32_t b = 1;
    Tirades(
        n, [&](uint32_t i, uint32_t j) { return DoublesIgualsTolFloat(v[i], v[j]); },
        [&](uint32_t c, uint32_t) {
            if (c > b) b = c;
        });
    *out = (100.0 / n) * b;
    return 0;
}

int CalculaIndexShannon(uint32_t n, double *v, double *out, uint32_t)
{
    if (n == 0) return 1;
    Ordena(n, v);
    double s = 0;
    Tirades(
        n, [&](uint32_t i, uint32_t j) { return DoublesIgualsTolFloat(v[i], v[j]); },
        [&](uint32_t c, uint32_t) {
            // Share of this class in the total: four different values have p = 0.25 each and give
            // an index of 2.
            double p = double(c) / n;
            s += p * std::log(p);
        });
    // + 0.0: one class gives 0, not the -0 that would be written with its sign.
    *out = s * kInvLn2Negatiu + 0.0;
    return 0;
}

int ModaText(uint32_t n, char **t, char **out)
{
    *out = nullptr;
    if (n == 0) return 1;
    OrdenaTexts(n, t);
    char *moda;
    TiradaMesLlargaText(n, t, &moda);
    return CopiaTextNou(moda, out);
}

int PercentModaText(uint32_t n, char **t, char **out)
{
    *out = nullptr;
    if (n == 0) return 1;
    OrdenaTexts(n, t);
    char *moda;
    uint32_t b = TiradaMesLlargaText(n, t, &moda);
    // The percentage is returned as text with six decimals, such as "50.000000".
    return FormataReal(100.0 * b / n, out);
}

int IndexShannonText(uint32_t n, char **t, char **out)
{
    *out = nullptr;
    if (n == 0) return 1;
    OrdenaTexts(n, t);
    double s = 0;
    Tirades(
        n, [&](uint32_t i, uint32_t j) { return TextsIguals(t[i], t[j]); },
        [&](uint32_t c, uint32_t) {
            double p = double(c) / n;
            s += p * std::log(p);
        });
    return FormataReal(s * kInvLn2Negatiu, out);
}

int MinimText(uint32_t n, char **t, char **out)
{
    *out = nullptr;
    if (n == 0) return 1;
    // The order ignores case, so the first text here is the smallest without regard to capitals.
    OrdenaTexts(n, t);
    return CopiaTextNou(t[0], out);
}

int MaximText(uint32_t n, char **t, char **out)
{
    *out = nullptr;
    if (n == 0) return 1;
    OrdenaTexts(n, t);
    return CopiaTextNou(t[n - 1], out);
}

int PrimerQuartilText(uint32_t n, char **t, char **out) { return TextPerPosicio(n, t, out, Posicio::PrimerQuartil); }
int MedianaText(uint32_t n, char **t, char **out) { return TextPerPosicio(n, t, out, Posicio::Mediana); }
int TercerQuartilText(uint32_t n, char **t, char **out) { return TextPerPosicio(n, t, out, Posicio::TercerQuartil); }

// Ignores its input and gives an empty text, even for n = 0, where the other text routines return
// 1.
int TextBuit(uint32_t, char **, char **out) { return CopiaTextNou("", out); }
