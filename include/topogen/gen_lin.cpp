// Line generalisation: smoothing over a window of vertices with a displacement check, and Douglas-Peucker
// simplification in one array of indices that holds both the kept vertices and the pending ends.
#include "topogen/gen_lin.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "general/missatge.h"
#include "general/nombtext.h"
#include "geometry/TopDBF_geom.h"

namespace {

// About 5.6e-15, a margin for rounding: absolute when a window is tested for having no length,
// relative to the larger of the total and 1 when the weights' sum is tested.
const double kEpsilonGenLin = 25 * DBL_EPSILON;

// The gap is taken per axis and strictly, so ends exactly tol apart count as open. Testing n > 1
// first keeps n = 0 from reading p[n - 1] and a lone point from closing on itself.
bool TancadaDins(const PUNT_2D *p, uint32_t n, double tol)
{
    return n > 1 && fabs(p[0].x - p[n - 1].x) < tol && fabs(p[0].y - p[n - 1].y) < tol;
}

void CopiaPuntsGenLin(PUNT_2D *q, const PUNT_2D *p, uint32_t n) { memcpy(q, p, sizeof(PUNT_2D) * n); }

// The displacement check: q stands when near enough to p or on the segment joining the neighbours (when
// they are given); else it goes back to p.
struct ControlDesplacament {
    bool actiu;
    double limit; // squared
    void Aplica(PUNT_2D *q, const PUNT_2D &p, const PUNT_2D *anterior, const PUNT_2D *seguent) const
    {
        if (!actiu) return;
        const double dx = q->x - p.x, dy = q->y - p.y;
        // With a tolerance of 2 the limit is 4, so a move of (1, 1), squared length 2, stands.
        // Without neighbours this distance alone decides.
        if (dx * dx + dy * dy < limit) return;
        if (anterior && seguent && PuntSobreSegment(q, anterior, seguent, nullptr)) return;
        *q = p;
    }
};

} // namespace

double DistanciaManhattan(const PUNT_2D *a, const PUNT_2D *b) { return fabs(a->x - b->x) + fabs(a->y - b->y); }

// Fills o->Pesos for the window centred on p[i], overwriting what it held, so it needs 2h + 1
// entries there and h vertices on each side of i. Returns 0 when the weights are ready, 1 after
// the message, 2 when the window has no length.
int CalculaPesosAdaptatius(const PUNT_2D *p, OPCIONS_GENERALITZACIO *o, uint32_t i, uint32_t fi)
{
    const uint32_t h = o->MidaFinestra / 2;
    (void)fi;
    double *w = o->Pesos;
    double c = 0, enrere = 0, endavant = 0;
    for (uint32_t k = 1; k <= h; k++) {
        enrere += DistanciaManhattan(&p[i - k + 1], &p[i - k]);
        endavant += DistanciaManhattan(&p[i + k - 1], &p[i + k]);
        // Each slot first holds the path length from the centre to its vertex, not a weight. With
        // h = 2 and unit steps the slots are 2, 1, centre, 1, 2 and c is 6.
        w[h - k] = enrere;
        w[h + k] = endavant;
        c += enrere + endavant;
    }
    const double d = 2 * c;
    if (fabs(d) <= kEpsilonGenLin) return 2;
    w[h] = 0.5;
    double suma = 0;
    for (uint32_t j = 0; j < o->MidaFinestra; j++)
        if (j != h) {
            w[j] = fabs((c - w[j]) / d);
            suma += w[j];
        }
    double total = w[h];
    for (uint32_t j = 0; j < o->MidaFinestra; j++)
        if (j != h) {
            // The centre keeps 0.5 and the others share the other 0.5, nearer vertices getting
            // more. In the unit-step case 4/12 and 5/12 add up to 1.5 over the four slots, and
            // dividing by 3 gives 0.111 and 0.139.
            w[j] /= 2 * suma;
            total += w[j];
        }
    if (fabs(total - 1) > kEpsilonGenLin * std::max(fabs(total), 1.0)) {
        char text[64];
        snprintf(text, sizeof text, "%lf", total);
        TreuZerosDecimalsFinals(text);
        MostraMissatgeErrorId(7525, "1", text);
        return 1;
    }
    return 0;
}

// q always receives n points and must not overlap p, since averages read input neighbours after q
// has been written. Returns 0 for fewer than 3 points, for adaptive weights with either end
// handling and for failed weights; a line too short for the window is copied but returns 1.
int SuavitzaPerFinestra(PUNT_2D *q, const PUNT_2D *p, uint32_t n, OPCIONS_GENERALITZACIO *o, double tolerancia)
{
    const uint32_t w = o->MidaFinestra, h = w / 2;
    const ControlDesplacament control{!o->SenseControlDesplacament,
                                      o->SenseControlDesplacament ? 0 : o->ToleranciaDesplacament * o->ToleranciaDesplacament};
    EstableixToleranciesTopologia(0.9 * o->ToleranciaDesplacament, tolerancia);
    if (n < 3) {
        CopiaPuntsGenLin(q, p, n);
        return 0;
    }
    if (n < (o->AdmetLiniesCurtes ? w - 1 : w) || w == 0 || !o->Pesos) {
        CopiaPuntsGenLin(q, p, n);
        return 1;
    }
    const double *W = o->Pesos;
    const bool adaptatius = o->TipusPesos == PESOS_ADAPTATIUS;
    if ((o->Opcions & GENERALITZACIO_TANCADA) && n >= w && TancadaDins(p, n, tolerancia)) {
        if (adaptatius) {
            MostraMissatgeErrorId(496);
            CopiaPuntsGenLin(q, p, n);
            return 0;
        }
        // Around the ring, its closing vertex left out.
        const int64_t m = n - 1;
        // The second modulo brings negative positions back into the ring: with m = 6, position -2
        // becomes 4.
        auto Anell = [m](int64_t k) { return uint32_t(((k % m) + m) % m); };
        auto SuavitzaAnell = [&](uint32_t i) {
            PUNT_2D s{0, 0};
            for (uint32_t j = 0; j < w; j++) {
                const PUNT_2D &x = p[Anell(int64_t(i) - h + j)];
                s.x += W[j] * x.x;
                s.y += W[j] * x.y;
            }
            q[i] = s;
            control.Aplica(&q[i], p[i], &p[Anell(int64_t(i) - 1)], &p[Anell(int64_t(i) + 1)]);
        };
        // These two loops cover only the vertices whose window crosses the closure; the common
        // loop below does the rest. With n = 7 and h = 2 they do 0, 1 and 5.
        for (uint32_t i = 0; i < h; i++) SuavitzaAnell(i);
        for (uint32_t i = n - h; i + 1 < n; i++) SuavitzaAnell(i);
    } else if (o->Opcions & GENERALITZACIO_REDUEIX_EXTREMS) {
        if (adaptatius) {
            MostraMissatgeErrorId(496);
            CopiaPuntsGenLin(q, p, n);
            return 0;
        }
        const bool extrems = o->Opcions & GENERALITZACIO_SUAVITZA_EXTREMS;
        q[0] = p[0];
        q[n - 1] = p[n - 1];
        auto SuavitzaTros = [&](uint32_t i) {
            PUNT_2D s{0, 0};
            double pes = 0;
            for (int64_t k = int64_t(i) - h; k <= int64_t(i) + h; k++) {
                // The window is cut at the line's end and the sum divided by the weights actually
                // used. With weights 0.06, 0.14, 0.6, 0.14, 0.06 and i = 1, the first is skipped
                // and pes is 0.94.
                if (k < 0 || k >= int64_t(n)) continue;
                const double wk = W[h + k - i];
                s.x += wk * p[k].x;
                s.y += wk * p[k].y;
                pes += wk;
            }
            if (pes != 0) q[i] = PUNT_2D{s.x / pes, s.y / pes};
            else q[i] = p[i];
            const bool extrem = i == 0 || i == n - 1;
            control.Aplica(&q[i], p[i], extrem ? nullptr : &p[i - 1], extrem ? nullptr : &p[i + 1]);
        };
        for (uint32_t i = extrems ? 0 : 1; i < h && i < n; i++) SuavitzaTros(i);
        for (uint32_t i = n > h ? n - h : 0; i < (extrems ? n : n - 1); i++) SuavitzaTros(i);
    } else {
        for (uint32_t i = 0; i < h && i < n; i++) q[i] = p[i];
        for (uint32_t i = n > h ? n - h : 0; i < n; i++) q[i] = p[i];
    }
    for (uint32_t i = h; i + h < n; i++) {
        if (adaptatius) {
            const int r = CalculaPesosAdaptatius(p, o, i, i + h + 1);
            // Failed weights undo the whole line, while a window without length (2) only leaves
            // its own vertex as it was.
            if (r == 1) {
                CopiaPuntsGenLin(q, p, n);
                return 0;
            }
            if (r == 2) {
                q[i] = p[i];
                continue;
            }
        }
        // The sum is not divided by the weights' total, so given weights must add up to 1 or the
        // vertex is scaled towards or away from the origin.
        PUNT_2D s{0, 0};
        for (uint32_t j = 0; j < w; j++) {
            s.x += W[j] * p[i - h + j].x;
            s.y += W[j] * p[i - h + j].y;
        }
        q[i] = s;
        control.Aplica(&q[i], p[i], &p[i - 1], &p[i + 1]);
    }
    // The ring loops stop before the closing vertex, so it is filled here, which also closes the
    // ring exactly.
    if ((o->Opcions & GENERALITZACIO_TANCADA) && n >= w && TancadaDins(p, n, tolerancia)) q[n - 1] = q[0];
    return 1;
}

uint32_t CompactaPuntsPerIndex(uint32_t n, PUNT_2D *p, const uint32_t *index)
{
    // Works in place because the indices increase, so index[k] >= k and no point is overwritten
    // before it is read.
    for (uint32_t k = 0; k < n; k++) p[k] = p[index[k]];
    return n;
}

// Simplifies p in place and updates *n_punts; both ends are kept. A caller's treball needs n + 1
// entries; when null, one is allocated, and 0 is returned only if that fails, with the line
// untouched.
int SimplificaDouglasPeucker(PUNT_2D *p, uint32_t *n_punts, uint32_t *treball, double tolerancia, double corda_minima)
{
    const uint32_t n = *n_punts;
    if (n <= 2) return 1;
    std::vector<uint32_t> propi;
    if (!treball) {
        try {
            propi.resize(size_t(n) + 1);
        } catch (...) {
            return 0;
        }
        treball = propi.data();
    }
    // Kept indices grow from the start, pending ends from the end down.
    uint32_t n_kept = 0, pila = n;
    treball[n_kept++] = 0;
    // With n = 5 and vertex 2 too far from chord 0-4, 2 is stacked above 4; once 0-2 and 2-4 pass,
    // the kept indices are 0, 2, 4.
    treball[pila] = n - 1;
    uint32_t a = 0;
    for (;;) {
        const uint32_t f = treball[pila];
        double maxim = 0;
        uint32_t lluny = a;
        if (f > a + 1) {
            const PUNT_2D &pa = p[a], &pf = p[f];
            const double L = hypot(pf.x - pa.x, pf.y - pa.y);
            for (uint32_t j = a + 1; j < f; j++) {
                // Distance to the chord as a segment, not as a line: a vertex beyond an end is as far as that
                // end, so the tolerance bounds how far the result lies from every vertex it drops.
                double d;
                // t is the position of the vertex's projection along the chord, 0 at pa and 1 at
                // pf. A chord no longer than corda_minima, as in a closed line, counts as the
                // point pa, which avoids dividing by a tiny L.
                const double t = L > corda_minima ? ((p[j].x - pa.x) * (pf.x - pa.x) + (p[j].y - pa.y) * (pf.y - pa.y)) / (L * L) : 0;
                if (L <= corda_minima || t <= 0) d = hypot(p[j].x - pa.x, p[j].y - pa.y);
                else if (t >= 1) d = hypot(p[j].x - pf.x, p[j].y - pf.y);
                else d = fabs((pf.y - pa.y) * p[j].x + (pa.x - pf.x) * p[j].y + (pf.x * pa.y - pa.x * pf.y)) / L;
                if (d > maxim) {
                    maxim = d;
                    lluny = j;
                }
            }
        }
        if (maxim > tolerancia) {
            // Keeps the stack of pending ends from growing down over the kept indices.
            if (pila == 0 || pila - 1 < n_kept) break;
            treball[--pila] = lluny;
            continue;
        }
        // The chord from a to f is accepted, dropping what lies between; f starts the next chord,
        // whose end is the next one on the stack.
        treball[n_kept++] = f;
        a = f;
        pila++;
        if (f == n - 1 || pila > n) break;
    }
    *n_punts = CompactaPuntsPerIndex(n_kept, p, treball);
    return 1;
}

// Smooths entrada into treball, then simplifies the copy in sortida. Both need room for n points,
// and treball must be separate from the other two. Short lines skip smoothing but can still be
// simplified.
void GeneralitzaLinia(PUNT_2D *sortida, uint32_t *n_sortida, PUNT_2D *treball, const PUNT_2D *entrada, uint32_t n,
                      uint32_t *index, OPCIONS_GENERALITZACIO *o)
{
    const bool curta = o->AdmetLiniesCurtes ? n < 3 : (n < 5 || (n == 5 && TancadaDins(entrada, n, 1e-5)));
    if (!o->Suavitza || curta) CopiaPuntsGenLin(treball, entrada, n);
    else {
        // The wrapper never applies the end handling: the driver's bits mean something else.
        const uint32_t opcions = o->Opcions;
        // With no bits set, the first and last h vertices are copied unchanged, even on a ring.
        // The caller's value is put back afterwards.
        o->Opcions = 0;
        if (!SuavitzaPerFinestra(treball, entrada, n, o, 1e-5)) CopiaPuntsGenLin(treball, entrada, n);
        o->Opcions = opcions;
    }
    CopiaPuntsGenLin(sortida, treball, n);
    *n_sortida = n;
    if (o->Simplifica) SimplificaDouglasPeucker(sortida, n_sortida, index, o->ToleranciaSimplificacio, 1e-5);
}

int GeneralitzaLiniaVectoritzada(PUNT_2D *sortida, const PUNT_2D *entrada, uint32_t *n, uint32_t *index, double c,
                                 int tancada)
{
    double pesos[5] = {0.06, 0.14, 0.6, 0.14, 0.06};
    OPCIONS_GENERALITZACIO o{};
    o.AdmetLiniesCurtes = 0;
    o.Suavitza = 1;
    // Both tolerances scale with c: for c = 10 a vertex may move about 7.07, half the diagonal of
    // a square of side 10, and simplification allows 3.5.
    o.ToleranciaDesplacament = c * 0.7071067811865476;
    o.SenseControlDesplacament = 0;
    o.Simplifica = 1;
    o.ToleranciaSimplificacio = c * 0.35;
    o.Opcions = tancada ? 3 : 2;
    o.TipusPesos = PESOS_DONATS;
    o.Pesos = pesos;
    o.MidaFinestra = 5;
    SuavitzaPerFinestra(sortida, entrada, *n, &o, 1e-5);
    // A closed line of at most 5 points is returned smoothed but not simplified, with *n
    // unchanged, so a small ring cannot lose its few corners.
    if (*n < 6 && TancadaDins(sortida, *n, 1e-5)) return 1;
    SimplificaDouglasPeucker(sortida, n, index, c * 0.35, 1e-5);
    return 1;
}
