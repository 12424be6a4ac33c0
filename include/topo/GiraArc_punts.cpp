// A sorted list of numbered points (X first, then Y, with the tolerant comparison of the topology), and the
// segment parameters of line insertion.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "general/cerca.h"
#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "topo/GiraArc.h"

namespace {

// The arguments are not interchangeable: the first is a bare PUNT_2D and the second a whole
// PUNT_NUMERAT, so this serves the search and could not sort the list.
int ComparaPuntNumerat(const void *clau, const void *element)
{
    return ComparaPunts(static_cast<const PUNT_2D *>(clau), &static_cast<const PUNT_NUMERAT *>(element)->punt);
}

// The tolerance is relative, about 5.6e-15 of the larger magnitude: some 2.2e-9 at an X of 400000.
bool XProperaPuntNumerat(double a, double b)
{
    return std::fabs(a - b) <= 25 * DBL_EPSILON * std::fmax(std::fabs(a), std::fabs(b));
}

} // namespace

// Returns 1 with the place found in *index and the stored coordinates in *p, or 0 with the place
// where p would be inserted. The list must be in the order of ComparaPunts.
int CercaPuntNumerat(PUNT_2D *p, const PUNT_NUMERAT *e, int32_t *index, uint32_t n)
{
    int32_t pista = 0;
    if (n > 1) {
        const double x0 = e[0].punt.x, x1 = e[n - 1].punt.x;
        const double tol = 25 * DBL_EPSILON * std::fmax(std::fabs(x0), std::fabs(x1));
        if (std::fabs(x1 - x0) > tol) {
            // The search starts from a hint interpolated on X: with 11 entries between 0 and 100,
            // an X of 42 gives h = 4.2 and place 4.
            const double h = (p->x - x0) / (x1 - x0) * double(n - 1);
            pista = !(h >= 0) || h >= double(n - 1) ? int32_t(n - 1) : int32_t(h);
        }
    }
    const int32_t i = n ? CercaBinariaAmbPista(p, e, n, sizeof *e, ComparaPuntNumerat, pista) : -1;
    if (i != -1 && ComparaPunts(&e[i].punt, p) == 0) {
        if (memcmp(&e[i].punt, p, sizeof *p) != 0) *p = e[i].punt;
        if (index) *index = i;
        return 1;
    }
    // Equal points under the tolerance may stand around the place found: the smallest number wins.
    int32_t millor = -1;
    // X is the first sort key, so each scan can stop at the first entry whose X is out of
    // tolerance.
    for (int32_t k = i + 1; k < int32_t(n) && XProperaPuntNumerat(e[k].punt.x, p->x); k++)
        if (ComparaPunts(&e[k].punt, p) == 0 && (millor < 0 || e[k].numero < e[millor].numero)) millor = k;
    for (int32_t k = i; k >= 0 && XProperaPuntNumerat(e[k].punt.x, p->x); k--)
        if (ComparaPunts(&e[k].punt, p) == 0 && (millor < 0 || e[k].numero < e[millor].numero)) millor = k;
    if (millor >= 0) {
        *p = e[millor].punt;
        if (index) *index = millor;
        return 1;
    }
    if (index) *index = i + 1;
    return 0;
}

// A point already listed gives back its existing number and nothing is inserted. The count n
// belongs to the caller, and on a failed allocation the old list stays valid.
uint32_t AfegeixPuntNumerat(const PUNT_2D *p, PUNT_NUMERAT **llista, uint32_t n, uint32_t numero)
{
    PUNT_2D q = *p;
    int32_t on = 0;
    if (CercaPuntNumerat(&q, *llista, &on, n)) return (*llista)[on].numero;
    PUNT_NUMERAT *nova = static_cast<PUNT_NUMERAT *>(realloc(*llista, sizeof(PUNT_NUMERAT) * (size_t(n) + 1)));
    if (!nova) {
        MostraMissatgeErrorId(264);
        return UINT32_MAX;
    }
    // With n = 5 and on = 2, three entries move up one place.
    memmove(&nova[on + 1], &nova[on], sizeof(PUNT_NUMERAT) * (n - uint32_t(on)));
    nova[on] = PUNT_NUMERAT{*p, numero};
    *llista = nova;
    return numero;
}

// Returns the place the entry had, or -1 after a message. Higher numbers drop by one to close the
// gap: 0 1 2 3 without 1 become 0 1 2.
int TreuPuntNumerat(const PUNT_2D *p, PUNT_NUMERAT **llista, uint32_t n)
{
    PUNT_2D q = *p;
    int32_t on = 0;
    if (!*llista || !CercaPuntNumerat(&q, *llista, &on, n)) {
        MostraMissatgeErrorId(486, long(__LINE__), MODUL_GIRAARC);
        return -1;
    }
    const uint32_t numero = (*llista)[on].numero;
    if (n == 1) {
        free(*llista);
        *llista = nullptr;
        return on;
    }
    memmove(&(*llista)[on], &(*llista)[on + 1], sizeof(PUNT_NUMERAT) * (n - uint32_t(on) - 1));
    for (uint32_t k = 0; k + 1 < n; k++)
        if ((*llista)[k].numero > numero) (*llista)[k].numero--;
    return on;
}

// An end of ab within 1e-4 of segment cd (1e-8 squared) gives exactly 0 or 1, a before b;
// otherwise m divides and must not be zero.
int ParametreTallSegments(PUNT_2D a, PUNT_2D b, PUNT_2D c, PUNT_2D d, double h, double l, double m, double *t)
{
    if (DistanciaQuadratPuntSegment(&a, &c, &d, nullptr, nullptr) <= 1e-8) *t = 0;
    else if (DistanciaQuadratPuntSegment(&b, &c, &d, nullptr, nullptr) <= 1e-8) *t = 1;
    else *t = ((c.y - a.y) * h + (a.x - c.x) * l) / m;
    return 0;
}

// When no end point settles it, s solves c.x + t*h = a.x + s*m, or the same equation in Y with l
// and o when m is too small to divide by.
int ParametreSobreSegment(PUNT_2D c, PUNT_2D d, PUNT_2D a, PUNT_2D b, double h, double l, double m, double o, double t,
                          double *s)
{
    if (PuntSobreSegment(&a, &c, &d, nullptr) == 1) *s = 0;
    else if (PuntSobreSegment(&b, &c, &d, nullptr) == 1) *s = 1;
    else if (SonPuntsIguals(&a, &c) || SonPuntsIguals(&a, &d)) *s = 0;
    else if (SonPuntsIguals(&b, &c) || SonPuntsIguals(&b, &d)) *s = 1;
    else if (std::fabs(m) > 0.00001) *s = (t * h + c.x - a.x) / m;
    else *s = (t * l + c.y - a.y) / o;
    return 0;
}
