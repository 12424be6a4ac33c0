// Crossing lists of rotated grids: for each row, where its scan line crosses the polygons' boundaries (the
// features turned into the grid's frame), each with its polygon's value, sorted, clipped to the grid's frame
// and measured from the row's first cell centre. A caller that builds a rotated raster walks the list.
#include "topogen/tirafila.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/missatge.h"
#include "metadata/catgoria.h"

namespace {

const unsigned kSenseMemoriaGirada = 264;

enum class ClasseAngle { general, diagonal, cavall, quart };

// The diagonal and `cavall` classes accept either sign of the angle, as they are tested on its
// absolute value. The quarter turn is recognised only as -pi/2. The class later decides which rows
// are skipped, where the scan line lies and how positions are measured.
ClasseAngle DonaClasseAngle(double a)
{
    const double fa = std::fabs(a);
    if (IgualsTirafila(fa, kPiTirafila / 4)) return ClasseAngle::diagonal;
    if (IgualsTirafila(fa, 0.4636476090008061) || IgualsTirafila(fa, 1.1071487177940904)) return ClasseAngle::cavall;
    if (IgualsTirafila(a, -kPiTirafila / 2)) return ClasseAngle::quart;
    return ClasseAngle::general;
}

// Gives -1 below the line, 1 above it and 0 on it within the tolerance. The walk relies on this
// one test throughout, so a vertex cannot be on the line for one edge and off it for the next.
int CostatGirada(double y, double Y) { return IgualsTirafila(y, Y) ? 0 : (y < Y ? -1 : 1); }

// Where the line Y meets the frame's edges: the smallest and largest X; `centres`, when given, gets the
// smallest meeting with the matching edges of that frame, for the edges of `marc` that Y meets.
void TallaMarcGirada(const PUNT_2D *marc, double Y, double *minim, double *maxim, const PUNT_2D *centres, double *s0)
{
    // The frame is given as 5 points, the last closing it. The limits are only narrowed or widened
    // here, so the caller must start them at opposite extremes.
    for (int k = 0; k < 4; k++) {
        const PUNT_2D &a = marc[k], &b = marc[k + 1];
        if (Y < std::min(a.y, b.y) || Y > std::max(a.y, b.y)) continue;
        // An edge lying along Y gives its midpoint, which avoids dividing by zero. The edge from
        // (0, 0) to (10, 20) with Y = 5 gives 0 + 10 * 5 / 20 = 2.5.
        const double x = a.y == b.y ? (a.x + b.x) / 2 : a.x + (b.x - a.x) * (Y - a.y) / (b.y - a.y);
        *minim = std::min(*minim, x);
        *maxim = std::max(*maxim, x);
        if (centres) {
            const PUNT_2D &p = centres[k], &q = centres[k + 1];
            const double xc = p.y == q.y ? (p.x + q.x) / 2 : p.x + (q.x - p.x) * (Y - p.y) / (q.y - p.y);
            *s0 = std::min(*s0, xc);
        }
    }
}

// The first entry whose position is not less than p.
uint32_t PrimeraNoMenorGirada(const TALL_VALOR *t, uint32_t n, double p)
{
    // The search uses the order of the sort, so the list must already be sorted with
    // `ComparaTallsValorTirafila`. Where positions tie, the value is compared with the no-data
    // mark.
    const TALL_VALOR clau = {p, NODATA_TIRAFILA};
    return (uint32_t)(std::lower_bound(t, t + n, clau,
                                       [](const TALL_VALOR &a, const TALL_VALOR &b) {
                                           return ComparaTallsValorTirafila(&a, &b) < 0;
                                       }) -
                      t);
}

}  // namespace

// Positions equal within the tolerance are ordered by value, so crossings of different polygons at
// one place come out in a repeatable order.
int ComparaTallsValorTirafila(const void *a, const void *b)
{
    const TALL_VALOR *p = (const TALL_VALOR *)a, *q = (const TALL_VALOR *)b;
    if (!IgualsTirafila(p->posicio, q->posicio)) return p->posicio < q->posicio ? -1 : 1;
    if (!IgualsTirafila(p->valor, q->valor)) return p->valor < q->valor ? -1 : 1;
    return 0;
}

// Refills `ct->talls` with the crossings of one feature. Returns 0 when done, even with no
// crossing, 1 when the feature has no geometry and 2 when a crossing could not be added.
int CalculaTallsPoligonFilaGiradaTirafila(CONTEXT_TIRAFILA *ct, ENTITAT_TIRAFILA *e, double Y)
{
    ct->n_talls = 0;
    ct->n_talls_esquerra = 0;
    if (!e->vertexs || e->n_anells == 0) return 1;
    const bool amb_z = (ct->flags & TIRAFILA_VALORS_Z) && e->z;
    size_t inici = 0;
    // The ring's start advances in the loop header so that an empty ring, skipped with `continue`,
    // still moves on correctly.
    for (uint32_t a = 0; a < e->n_anells; inici += (size_t)std::max(e->n_vertexs_anell[a], 0), a++) {
        const int32_t n = e->n_vertexs_anell[a];
        if (n <= 0) continue;
        const PUNT_2D *v = e->vertexs + inici;
        const double *z = amb_z ? e->z + inici : nullptr;
        auto Afegeix = [&](int32_t i) {
            const double p[2] = {v[i].x, v[i].y};
            return AfegeixTallTirafila(p, z ? &z[i] : nullptr, ct, 0);
        };
        // `esq` and `dre` start at vertex 0, which need not be on the line, so they are true
        // extremes only when the whole ring lies on it, the one case that uses them.
        int32_t sobre = 0, esq = 0, dre = 0;
        for (int32_t i = 0; i < n; i++)
            if (CostatGirada(v[i].y, Y) == 0) {
                sobre++;
                if (v[i].x < v[esq].x) esq = i;
                if (v[i].x > v[dre].x) dre = i;
            }
        if (sobre == n) return Afegeix(esq) || Afegeix(dre) ? 2 : 0;
        const bool tancat = n > 1 && v[0].x == v[n - 1].x && v[0].y == v[n - 1].y;
        // A run holding the first vertex of a closed ring starts among its last vertices.
        int32_t inici_anell = 0;
        if (tancat && CostatGirada(v[0].y, Y) == 0) {
            inici_anell = n - 1;
            while (inici_anell > 0 && CostatGirada(v[inici_anell - 1].y, Y) == 0) inici_anell--;
        }
        const int32_t m = tancat ? n - 1 : n;  // distinct vertices walked
        for (int32_t pas = 0; pas < m;) {
            const int32_t i = (inici_anell + pas) % m;
            if (CostatGirada(v[i].y, Y) == 0) {
                // A run of vertices along the line gives only its two ends: x = 2, 5, 9 adds 2 and
                // 9. A lone vertex adds one crossing.
                int32_t darrer = i, passos = 1;
                while (pas + passos < m && CostatGirada(v[(inici_anell + pas + passos) % m].y, Y) == 0) {
                    darrer = (inici_anell + pas + passos) % m;
                    passos++;
                }
                if (Afegeix(i) || (passos > 1 && Afegeix(darrer))) return 2;
                pas += passos;
                continue;
            }
            // An edge adds a crossing only when its ends are on strictly opposite sides. If one
            // end is on the line, the vertex branch above has it, and counting it here would
            // double it.
            const int32_t i1 = i + 1;
            if (i1 < n && CostatGirada(v[i1].y, Y) != 0 && CostatGirada(v[i1].y, Y) != CostatGirada(v[i].y, Y) &&
                AfegeixTallArestaTirafila(v, z, i, i1, Y, ct))
                return 2;
            pas++;
        }
        // An open ring that ends on the line: its last vertex crosses too.
        if (!tancat && n >= 2 && CostatGirada(v[n - 1].y, Y) == 0 && CostatGirada(v[n - 2].y, Y) != 0 && Afegeix(n - 1))
            return 2;
    }
    return 0;
}

int DonaTallsFilaGiradaTirafila(CONTEXT_TIRAFILA *ct, int32_t fila)
{
    ct->n_talls_valor = 0;
    const DOC_RASTER *d = ct->doc;
    const double c = d->AmpladaCella;
    const int32_t R = d->files, m = ct->marge;
    const ClasseAngle classe = DonaClasseAngle(ct->angle);
    double Y;
    if (classe == ClasseAngle::diagonal) {
        // With 100 rows and a margin of 3, rows 6 to 92 are worked. The line runs along the row's
        // lower edge: with 10-unit cells and MinY 0, row 6 is at 930, where the general case would
        // take the middle, 935.
        if (fila < 2 * m || fila >= R - 2 * m - 1) return 0;
        Y = d->MinY + (R - fila - 1) * c;
    } else if (classe == ClasseAngle::cavall) {
        if (fila < 3 * m || fila >= R - 3 * m - 1) return 0;
        Y = d->MinY + (R - fila + 1) * c - ct->pas_marc_girat;
    } else {
        if (fila < m || fila >= R - m) return 0;
        Y = d->MinY + (R - fila - 0.5) * c;
    }
    // The list is allocated by the first row that needs it and kept in the context for the
    // following ones.
    if (!ct->talls_valor) {
        ct->talls_valor = (TALL_VALOR *)calloc(1024, sizeof(TALL_VALOR));
        if (!ct->talls_valor) {
            MostraMissatgeErrorId(kSenseMemoriaGirada);
            return 1;
        }
        ct->capacitat_talls_valor = 1024;
    }
    for (uint32_t f = 0; f < NombreEntitatsFilaTirafila(ct); f++) {
        ENTITAT_TIRAFILA *e = EntitatFilaTirafila(ct, f);
        // The slack keeps features whose envelope only just touches the line, which rounding could
        // otherwise leave out.
        if (e->posicio == ENTITAT_RETIRADA_TIRAFILA || e->env.MinY > Y + 0.00001 || e->env.MaxY + 0.00001 < Y) continue;
        const int r = CalculaTallsPoligonFilaGiradaTirafila(ct, e, Y);
        if (r == 2) {
            MostraMissatgeErrorId(kSenseMemoriaGirada);
            return 1;
        }
        if (r != 0 || ct->n_talls == 0) continue;
        if (ct->n_talls_valor + ct->n_talls > ct->capacitat_talls_valor) {
            // Growing by the larger of the two amounts always makes room: 1020 entries of 1024 and
            // 300 new ones give a capacity of 1324 for 1320.
            const uint32_t nova = ct->capacitat_talls_valor + std::max<uint32_t>(256, ct->n_talls);
            TALL_VALOR *t = (TALL_VALOR *)realloc(ct->talls_valor, (size_t)nova * sizeof(TALL_VALOR));
            if (!t) {
                MostraMissatgeErrorId(kSenseMemoriaGirada);
                return 1;
            }
            memset(t + ct->capacitat_talls_valor, 0, (size_t)(nova - ct->capacitat_talls_valor) * sizeof(TALL_VALOR));
            ct->talls_valor = t;
            ct->capacitat_talls_valor = nova;
        }
        for (uint32_t k = 0; k < ct->n_talls; k++)
            ct->talls_valor[ct->n_talls_valor++] = {ct->talls[k].x,
                                                    (ct->flags & TIRAFILA_VALORS_Z) ? ct->talls[k].z : e->valor};
    }
    uint32_t n = ct->n_talls_valor;
    if (n == 0) return 0;
    TALL_VALOR *t = ct->talls_valor;
    double s0, s1, s2;
    if (classe == ClasseAngle::general) {
        qsort(t, n, sizeof(TALL_VALOR), ComparaTallsValorTirafila);
        // With MinX 0, a margin of 2 and 10-unit cells, the frame starts at 20 and the first
        // centre is 25, so a crossing at 45 ends up at 20, two cells on.
        s0 = d->MinX + m * c + c / 2;
        s1 = d->MinX + m * c;
        s2 = d->MaxX - m * c;
    } else if (classe == ClasseAngle::quart) {
        // The axis is mirrored here, which reverses the order, so sorting must come after. With
        // MaxX 100, no margin and 10-unit cells, 95 becomes 0 and 30 becomes 65. The positions are
        // already measured from the first centre, hence `s0` is 0.
        for (uint32_t k = 0; k < n; k++) t[k].posicio = (d->MaxX - m * c) - t[k].posicio - c / 2;
        qsort(t, n, sizeof(TALL_VALOR), ComparaTallsValorTirafila);
        s0 = 0;
        s1 = -c / 2;
        s2 = -c / 2 + (ct->marcs[1][2].x - ct->marcs[1][1].x);
    } else {
        s0 = 2.9e301;
        s1 = 2.9e301, s2 = -2.9e301;
        double w1 = 2.9e301, w2 = -2.9e301;
        TallaMarcGirada(ct->marcs[1], Y, &s1, &s2, ct->marcs[2], &s0);
        TallaMarcGirada(ct->marcs[0], Y, &w1, &w2, nullptr, nullptr);
        qsort(t, n, sizeof(TALL_VALOR), ComparaTallsValorTirafila);
        const uint32_t a = PrimeraNoMenorGirada(t, n, w1), b = PrimeraNoMenorGirada(t, n, w2);
        memmove(t, t + a, (size_t)(b - a) * sizeof(TALL_VALOR));
        n = b - a;
    }
    if (m != 0 && n > 0) {
        // Beyond the frame only the 8 crossings nearest to it stay.
        const uint32_t a = PrimeraNoMenorGirada(t, n, s1), b = PrimeraNoMenorGirada(t, n, s2);
        // With 45 crossings, the first inside at 12 and the first beyond at 40, entries 4 to 44
        // stay.
        const uint32_t desde = a > 8 ? a - 8 : 0, fins = std::min(n, b + 8);
        memmove(t, t + desde, (size_t)(fins - desde) * sizeof(TALL_VALOR));
        n = fins - desde;
    }
    // The shift comes last because the limits used for clipping are in the unshifted coordinates.
    for (uint32_t k = 0; k < n; k++) t[k].posicio -= s0;
    ct->n_talls_valor = n;
    return 0;
}
