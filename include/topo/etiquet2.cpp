// Label points of polygons by horizontal scan lines.
#include "topo/etiquet2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "general/missatge.h"
#include "general/numeric.h"

namespace {

// The module's crossing entries, kept between scans until AlliberaTallsEtiquetes; the capacity of the
// crossing list handed back goes with it.
TALL_LINIA *EntradesTallEtiq = nullptr;
uint32_t CapacitatEntradesEtiq = 0;
double *LlistaTallsEtiq = nullptr;
uint32_t CapacitatLlistaEtiq = 0;

int ErrorInternEtiquet2(long linia)
{
    MostraMissatgeErrorId(486, linia, MODUL_ETIQUET2);
    return 1;
}

// Room for one more entry in a list that starts at 100 and grows by 50.
template <typename T> bool AmpliaLlistaEtiq(T **llista, uint32_t *capacitat, uint32_t n)
{
    if (n < *capacitat) return true;
    const uint32_t nova = *capacitat ? *capacitat + 50 : 100;
    T *p = static_cast<T *>(realloc(*llista, sizeof(T) * nova));
    if (!p) {
        MostraMissatgeErrorId(264);
        return false;
    }
    *llista = p;
    *capacitat = nova;
    return true;
}

bool AfegeixEntradaEtiq(uint32_t *n, double x, uint8_t costat, uint8_t sobre)
{
    if (!AmpliaLlistaEtiq(&EntradesTallEtiq, &CapacitatEntradesEtiq, *n)) return false;
    EntradesTallEtiq[(*n)++] = TALL_LINIA{x, costat, sobre};
    return true;
}

} // namespace

// Tries the middle of the range and, while a vertex is too close, lifts the lower end so that the
// middle creeps upwards. For the range 0 to 10, a vertex at 5 and tol_petita 0.001, baix becomes
// 0.01 and the next line, 5.005, is accepted. *Y is written even when the answer is 1.
int TriaLiniaEscombrat(double *Y, double baix, double alt, const PUNT_2D *vertexs, uint64_t n_vertexs,
                       double tol_petita)
{
    for (;;) {
        *Y = (baix + alt) / 2;
        if (alt - baix < tol_petita) return 1;
        bool a_prop = false;
        for (uint64_t i = 0; i < n_vertexs && !a_prop; i++) a_prop = std::fabs(vertexs[i].y - *Y) <= tol_petita;
        if (!a_prop) return 0;
        baix += std::max(tol_petita, 0.001 * (alt - baix));
        if (alt < baix) return 1;
    }
}

// Walks each ring from vertex to vertex and does not join the last to the first, so a ring must
// repeat its first vertex at the end. On failure *n_talls is 0 and *talls still belongs to the
// caller.
double *CalculaTallsLinia(double **talls, uint32_t *n_talls, double Y, const PUNT_2D *vertexs,
                          const uint32_t *n_vertexs_anell, uint32_t n_anells)
{
    *n_talls = 0;
    if (*talls != LlistaTallsEtiq) CapacitatLlistaEtiq = 0; // a list of the caller's own: grown from scratch
    uint32_t n = 0;
    const PUNT_2D *v = vertexs;
    for (uint32_t k = 0; k < n_anells; v += n_vertexs_anell[k], k++) {
        const uint32_t nv = n_vertexs_anell[k];
        auto Sobre = [&](uint32_t i) { return DoublesIguals(v[i].y, Y); };
        uint32_t i = 0;
        while (i < nv) {
            if (Sobre(i)) {
                // A run of vertices on the line: its two ends, each with the side of its neighbour off it.
                uint32_t j = i;
                while (j + 1 < nv && Sobre(j + 1)) j++;
                // A run that starts the ring has no neighbour before it, and one that ends the
                // ring has none after it. Each gives a single entry, and the two together make the
                // pair for a run that contains the closing vertex.
                if (i > 0 && !AfegeixEntradaEtiq(&n, v[i].x, v[i - 1].y > Y ? 1 : 0, 1)) return nullptr;
                if (j + 1 >= nv) break;
                if (!AfegeixEntradaEtiq(&n, v[j].x, v[j + 1].y > Y ? 1 : 0, 1)) return nullptr;
                i = j + 1;
                continue;
            }
            if (i + 1 < nv && !Sobre(i + 1) && (v[i].y > Y) != (v[i + 1].y > Y)) {
                const PUNT_2D &a = v[i], &b = v[i + 1];
                // Ends at nearly equal heights would make the divisor almost zero, so the middle
                // of the segment is taken instead.
                const double x = DoublesIguals(a.y, b.y) ? (a.x + b.x) / 2 : a.x + (Y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (!AfegeixEntradaEtiq(&n, x, 0, 0)) return nullptr;
            }
            i++;
        }
    }
    // After sorting by X the two ends of a run are expected side by side; the pass below gives up
    // when an end has no partner.
    std::sort(EntradesTallEtiq, EntradesTallEtiq + n, [](const TALL_LINIA &a, const TALL_LINIA &b) { return a.X < b.X; });

    LlistaTallsEtiq = *talls;
    uint32_t m = 0;
    // The pointer is published after each growth, because realloc may move the list and the caller
    // must be able to free it even if a later step fails.
    auto Afegeix = [&](double x) {
        if (!AmpliaLlistaEtiq(&LlistaTallsEtiq, &CapacitatLlistaEtiq, m)) return false;
        LlistaTallsEtiq[m++] = x;
        *talls = LlistaTallsEtiq;
        return true;
    };
    bool dins = false;
    for (uint32_t i = 0; i < n; i++) {
        const TALL_LINIA &t = EntradesTallEtiq[i];
        if (!t.sobre_linia) {
            if (!Afegeix(t.X)) return nullptr;
            dins = !dins;
            continue;
        }
        if (i + 1 >= n || !EntradesTallEtiq[i + 1].sobre_linia) {
            ErrorInternEtiquet2(__LINE__);
            return nullptr;
        }
        const TALL_LINIA &u = EntradesTallEtiq[++i];
        // Sides that differ mean a real crossing, and the run itself is left out of the inside
        // interval. For a run from 2 to 5, an interval being entered starts at 5 and one being
        // left ends at 2. Equal sides met from outside add nothing.
        if (t.costat != u.costat) {
            // The boundary crosses the line along the run.
            if (!Afegeix(dins ? t.X : u.X)) return nullptr;
            dins = !dins;
        } else if (dins) {
            // It only touches the line: the inside interval is interrupted there.
            if (!Afegeix(t.X) || !Afegeix(u.X)) return nullptr;
        }
    }
    if (m % 2) {
        ErrorInternEtiquet2(__LINE__);
        return nullptr;
    }
    *n_talls = m;
    if (!*talls && !Afegeix(0)) return nullptr; // never null on success, even without crossings
    return *talls;
}

// Each pass picks a line, cuts the rings and places the point in an inside interval chosen by
// regla. If half the interval's width is below tol_petita, the search goes on above that line: in
// a range 0 to 8 it tries 4, 6 and then 7, unless a vertex is in the way.
int TrobaPuntInterior(PUNT_2D *punt, const PUNT_2D *vertexs, const uint32_t *n_vertexs_anell, uint32_t n_anells,
                      double baix, double alt, double **talls, uint32_t *n_talls, float tolerancia,
                      float tol_petita, uint32_t poligon, int regla, uint8_t opcions)
{
    const PUNT_2D *v = vertexs;
    const uint32_t *nv = n_vertexs_anell;
    uint32_t na = n_anells;
    uint64_t total = 0;
    for (uint32_t k = 0; k < na; k++) total += nv[k];
    const double tol = tolerancia, petita = tol_petita;
    double h = 0;
    *punt = PUNT_2D{0, 0};
    for (;;) {
        double Y;
        if (TriaLiniaEscombrat(&Y, baix, alt, v, total, petita)) {
            std::string text = FormataMissatge(7301, poligon) + "\n" + FormataMissatge(7302, punt->x, punt->y);
            if (h < petita) text += "\n" + FormataText("%s: %f", FormataMissatge(7303).c_str(), h);
            MostraMissatgeError(text.c_str());
            return 1;
        }
        if (!CalculaTallsLinia(talls, n_talls, Y, v, nv, na)) return 1;
        if (*n_talls == 0 && na > 1) {
            // The scan over the whole group met nothing: the ring with the most vertices alone.
            const PUNT_2D *w = vertexs;
            uint32_t millor = 0;
            const PUNT_2D *vm = vertexs;
            for (uint32_t k = 0; k < na; w += nv[k], k++)
                if (nv[k] > nv[millor]) {
                    millor = k;
                    vm = w;
                }
            v = vm;
            total = nv[millor];
            nv = &nv[millor];
            na = 1;
            // The limits are rebuilt from this ring's own vertices, dropping any rise of baix made
            // for the group. With na at 1 this fallback cannot run twice.
            baix = 2.9e301;
            alt = -2.9e301;
            for (uint64_t i = 0; i < total; i++) {
                baix = std::min(baix, v[i].y);
                alt = std::max(alt, v[i].y);
            }
            continue;
        }
        if (*n_talls == 0) {
            if (opcions & ETIQUETA_SALTA_SENSE_TALLS) return 2;
            return ErrorInternEtiquet2(__LINE__);
        }
        const double *c = *talls;
        const uint32_t n = *n_talls;
        double x;
        switch (regla) {
        case REGLA_ETIQUETA_PRIMER:
            x = (c[0] + c[1]) / 2;
            // h keeps half the interval's width even when x is pulled to tol from the left edge:
            // for 10 to 14, h is 2 while x ends just past 10. The test after the switch therefore
            // measures the interval, not the final distance.
            h = x - c[0];
            if (h > tol) x = c[0] + tol;
            break;
        case REGLA_ETIQUETA_AMPLE: {
            uint32_t millor = 0;
            // For crossings 0, 3, 5, 12 the second interval wins and gives x 8.5 and h 3.5; on a
            // tie the earlier one stays.
            for (uint32_t i = 2; i + 1 < n; i += 2)
                if (c[i + 1] - c[i] > c[millor + 1] - c[millor]) millor = i;
            x = (c[millor] + c[millor + 1]) / 2;
            h = x - c[millor];
            break;
        }
        case REGLA_ETIQUETA_DARRER:
            x = (c[n - 2] + c[n - 1]) / 2;
            h = c[n - 1] - x;
            if (h > tol) x = c[n - 1] - tol;
            break;
        default:
            return ErrorInternEtiquet2(__LINE__);
        }
        *punt = PUNT_2D{x, Y};
        if (h >= petita) return 0;
        baix = Y;
    }
}

void AlliberaTallsEtiquetes(void)
{
    // The crossing list handed out through *talls is not freed here, as it belongs to the caller.
    free(EntradesTallEtiq);
    EntradesTallEtiq = nullptr;
    CapacitatEntradesEtiq = 0;
}
