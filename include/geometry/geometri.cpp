// Plane geometry. The point-in-polygon test counts crossings of the horizontal ray from the point towards
// increasing X; vertices within the tolerance of the ray's line are grouped into runs that count as one
// crossing or none, and the block-envelope index lets it skip up to 8000 segments with one comparison.
#include "geometry/geometri.h"

#include <cmath>
#include <cstdlib>

#include <windows.h>

#include "general/cadenes.h"
#include "general/cerca.h"
#include "general/memoria.h"
#include "general/numeric.h"
#include "general/unitats.h"
#include "geometry/TopDBF_geom.h"

namespace {

const double kEpsilonAngle = 1.7453292519943297e-7; // 1e-5 degree in radians
const double kEpsTolGeometri = 25 * 2.220446049250313e-16;

// Near zero in the sense of the angle rule: inside [-1e-9, 1e-9] and of magnitude at most 25 x 2^-52.
inline bool QuasiZero(double x) { return x >= -1e-9 && x <= 1e-9 && std::fabs(x) <= kEpsTolGeometri; }

struct RAIG {
    PUNT_2D p;
    double tol;
    bool SobreLinia(const PUNT_2D &v) const
    {
        double d = v.y - p.y;
        return -tol <= d && d <= tol;
    }
    // P on the span of a run from vertex a to vertex b.
    bool SobreTram(const PUNT_2D &a, const PUNT_2D &b) const
    {
        return (b.x - tol <= p.x && p.x <= a.x + tol) || (a.x - tol <= p.x && p.x <= b.x + tol);
    }
    bool BlocIrrellevant(const ENVOLUPANT &e) const
    {
        return p.y + tol < e.MinY || p.y - tol > e.MaxY || p.x - tol > e.MaxX;
    }
};

// Knuth's two-sum: s + e == a + b exactly.
inline void DuesSumes(double a, double b, double &s, double &e)
{
    s = a + b;
    double bv = s - a, av = s - bv;
    e = (a - av) + (b - bv);
}

// Sign of (b - a) x (p - a): 1 when p lies to the left of a->b, -1 to the right, 0 on its line, exact for
// every finite input short of overflow. A floating-point filter decides almost every case (Shewchuk's
// bound); otherwise the determinant is summed without error from its six products split by the fused
// multiply-add, as a nonoverlapping expansion whose largest component carries the sign.
int SignOrientacio(const PUNT_2D &a, const PUNT_2D &b, const PUNT_2D &p)
{
    const double esquerra = (b.x - a.x) * (p.y - a.y), dreta = (b.y - a.y) * (p.x - a.x);
    const double det = esquerra - dreta;
    const double fita = (3.0 + 16.0 * 0x1p-53) * 0x1p-53 * (std::fabs(esquerra) + std::fabs(dreta));
    if (det > fita) return 1;
    if (-det > fita) return -1;
    // det = bx py - bx ay - ax py + ax by - by px + ay px (the ax ay terms cancel).
    const double factors[6][2] = {{b.x, p.y}, {-b.x, a.y}, {-a.x, p.y}, {a.x, b.y}, {-b.y, p.x}, {a.y, p.x}};
    double expansio[12];
    int n = 0;
    for (const auto &f : factors) {
        double producte = f[0] * f[1];
        double terms[2] = {std::fma(f[0], f[1], -producte), producte};
        for (double q : terms) {
            // Grow the expansion by q: components stay nonoverlapping, in increasing magnitude.
            for (int i = 0; i < n; i++) {
                double s, e;
                DuesSumes(q, expansio[i], s, e);
                expansio[i] = e;
                q = s;
            }
            expansio[n++] = q;
        }
    }
    for (int i = n - 1; i >= 0; i--)
        if (expansio[i] != 0) return expansio[i] > 0 ? 1 : -1;
    return 0;
}

} // namespace

int PuntDinsPoligon(const PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_anells, const PUNT_2D *pp,
                    const ENVOLUPANTS_BLOCS *blocs, double tol)
{
    if (std::isnan(pp->x) || std::isnan(pp->y) || std::isnan(tol)) return ERROR_PUNT_POLIGON;
    const RAIG r{*pp, tol};
    const PUNT_2D &P = *pp;
    if (blocs) {
        const ENVOLUPANT &e = blocs->EnvTotal;
        // Closed bounds: a point on the envelope's side may lie on the polygon's boundary.
        if (!(e.MinX - tol <= P.x && P.x <= e.MaxX + tol && e.MinY - tol <= P.y && P.y <= e.MaxY + tol)) return 0;
    }
    int paritat = 0;
    uint32_t o20 = 0, o400 = 0, o8000 = 0;
    const PUNT_2D *v = punts;
    for (uint32_t anell = 0; anell < n_anells; v += n_vertexs[anell], anell++) {
        const uint32_t n = n_vertexs[anell];
        if (n == 0) continue;
        uint32_t inici, fi;
        if (r.SobreLinia(v[0])) {
            // The run through the ring's start: v[j] .. v[n - 1], v[0] .. v[i].
            uint32_t j = n;
            while (r.SobreLinia(v[j - 1])) {
                if (--j == 0) return 2;
            }
            uint32_t i = 0;
            while (i + 1 < n && r.SobreLinia(v[i + 1])) i++;
            // A ring not closed on its first vertex has no part of the run at its end.
            const PUNT_2D &vj = j == n ? v[0] : v[j];
            if (r.SobreTram(vj, v[i])) return 2;
            if (i + 1 < n && (v[j - 1].y > vj.y) == (v[i].y > v[i + 1].y) && P.x <= vj.x && P.x <= v[i].x) paritat ^= 1;
            inici = i;
            fi = j == n ? n - 1 : j;
        } else {
            inici = 0;
            fi = n - 1;
        }
        // The level-20 block last found to matter: its other segments need no second look.
        uint32_t bloc_util = UINT32_MAX;
        for (uint32_t l = inici; l < fi; l++) {
            if (blocs && l / 20 != bloc_util) {
                if (!r.BlocIrrellevant(blocs->Env20[l / 20 + o20])) {
                    bloc_util = l / 20;
                } else {
                    if (r.BlocIrrellevant(blocs->Env400[l / 400 + o400])) {
                        if (r.BlocIrrellevant(blocs->Env8000[l / 8000 + o8000]))
                            l += 7999 - l % 8000;
                        else
                            l += 399 - l % 400;
                    } else {
                        l += 19 - l % 20;
                    }
                    continue;
                }
            }
            // Most segments lie wholly above or below the ray's line, neither end on it: nothing to count.
            const double da = v[l].y - P.y, db = v[l + 1].y - P.y;
            if ((da > tol && db > tol) || (da < -tol && db < -tol)) continue;
            if (l != inici && r.SobreLinia(v[l])) {
                // A run inside the walk; the segment that leaves it is not tested again.
                uint32_t s = l;
                while (l + 1 < fi && r.SobreLinia(v[l + 1])) l++;
                if (r.SobreTram(v[s], v[l])) return 2;
                if ((v[s - 1].y > v[s].y) == (v[l].y > v[l + 1].y) && P.x <= v[s].x && P.x <= v[l].x) paritat ^= 1;
                continue;
            }
            const PUNT_2D &A = v[l], &B = v[l + 1];
            if (r.SobreLinia(B) || r.SobreLinia(A)) continue;
            if ((A.y > P.y && B.y > P.y) || (A.y < P.y && B.y < P.y)) continue;
            if (A.x - tol > P.x && B.x - tol >= P.x) {
                paritat ^= 1;
                continue;
            }
            if (A.x + tol < P.x && B.x + tol <= P.x) continue;
            if (tol == 0) {
                // A and B lie strictly on either side of the line: the side of P against the upward edge
                // decides, exactly (the divisions below would round a boundary point off its edge).
                const int costat = A.y < B.y ? SignOrientacio(A, B, P) : SignOrientacio(B, A, P);
                if (costat == 0) return 2;
                if (costat > 0) paritat ^= 1;
                continue;
            }
            double y_at = DoublesIguals(A.x, B.x) ? (A.y + B.y) * 0.5 : A.y + (B.y - A.y) / (B.x - A.x) * (P.x - A.x);
            if (std::fabs(A.y - B.y) < std::fabs(A.x - B.x) && -tol <= y_at - P.y && y_at - P.y <= tol) return 2;
            double x_at = DoublesIguals(A.y, B.y) ? (A.x + B.x) * 0.5 : A.x + (B.x - A.x) / (B.y - A.y) * (P.y - A.y);
            if (-tol <= x_at - P.x && x_at - P.x <= tol) return 2;
            if (x_at >= P.x) paritat ^= 1;
        }
        o20 += (n + 19) / 20;
        o400 += (n + 399) / 400;
        o8000 += (n + 7999) / 8000;
    }
    return paritat;
}

int PuntDinsEllipse(const PUNT_2D *p, const PUNT_2D *c, double a, double b, const double *rotacio, double tol)
{
    double rho = rotacio ? *rotacio : 0, major = a, minor = b;
    if (b > a) {
        major = b;
        minor = a;
        rho += M_PI / 2;
    }
    // An angle of either sign that small is no rotation; a negative rotation is a rotation all the same.
    bool sense_gir = std::fabs(rho) < kEpsilonAngle;
    if (major == 0) return EsPuntDinsCercle(p, c, &tol) ? 2 : 0;
    if (minor == 0) {
        PUNT_2D e1, e2;
        if (sense_gir) {
            e1 = {c->x + major, c->y};
            e2 = {c->x - major, c->y};
        } else {
            e1 = {c->x + major * std::cos(rho), c->y + major * std::sin(rho)};
            e2 = {c->x - major * std::cos(rho), c->y - major * std::sin(rho)};
        }
        if (EsPuntDinsCercle(p, &e1, &tol) || EsPuntDinsCercle(p, &e2, &tol)) return 2;
        EstableixToleranciesTopologia(tol, tol);
        return PuntSobreSegment(p, &e1, &e2, nullptr) ? 2 : 0;
    }
    double semi_y = sense_gir ? minor : major;
    if (p->x - tol > c->x + major || p->x + tol < c->x - major || p->y - tol > c->y + semi_y ||
        p->y + tol < c->y - semi_y)
        return 0;
    double f = std::sqrt(major * major - minor * minor);
    PUNT_2D f1, f2;
    if (sense_gir) {
        f1 = {c->x + f, c->y};
        f2 = {c->x - f, c->y};
    } else {
        f1 = {c->x + f * std::cos(rho), c->y + f * std::sin(rho)};
        f2 = {c->x - f * std::cos(rho), c->y - f * std::sin(rho)};
    }
    double d = std::hypot(p->x - f1.x, p->y - f1.y) + std::hypot(p->x - f2.x, p->y - f2.y) - 2 * major;
    if (d > tol) return 0;
    if (d < -tol) return 1;
    return 2;
}

int EsAnellAntihorari(const PUNT_2D *v, uint32_t n, const char *unitats)
{
    // Three vertices at least are needed to have neighbours around the top one.
    if (n < 3) return 0;
    const float tol = (unitats && FactorConversioUnitatsEsU(unitats, "\xB0")) ? 8.997940382504015e-11f : 1e-5f;
    uint32_t k = 0;
    for (uint32_t i = 1; i < n; i++)
        if (v[k].y < v[i].y || (v[k].y - v[i].y <= tol && v[k].x < v[i].x)) k = i;
    const PUNT_2D *seguent, *anterior;
    if (k == 0) {
        seguent = &v[1];
        anterior = PuntsDinsTolerancia(v[n - 1].x, v[n - 1].y, v[0].x, v[0].y, tol) ? &v[n - 2] : &v[n - 1];
    } else if (k == n - 1) {
        seguent = &v[0];
        anterior = &v[n - 2];
    } else {
        seguent = &v[k + 1];
        anterior = &v[k - 1];
    }
    double c = (anterior->x - v[k].x) * (seguent->y - v[k].y) - (anterior->y - v[k].y) * (seguent->x - v[k].x);
    if (-tol <= c && c <= tol) return 0;
    return c < 0 ? 1 : 0;
}

int DistanciaPuntRecta(const PUNT_2D *a, const PUNT_2D *b, const PUNT_2D *p, double *distancia, double *angle,
                       PUNT_2D *peu)
{
    if (DoublesIguals(a->x, b->x) && DoublesIguals(a->y, b->y)) {
        *distancia = std::hypot(a->x - p->x, a->y - p->y);
        if (angle) *angle = QuasiZero(a->x - p->x) ? M_PI / 2 : std::atan2(a->y - p->y, a->x - p->x);
        return 1;
    }
    double dx = b->x - a->x, dy = b->y - a->y;
    double t = -((a->x - p->x) * dx + (a->y - p->y) * dy) / (dx * dx + dy * dy);
    PUNT_2D f{a->x + t * dx, a->y + t * dy};
    if (peu) *peu = f;
    if (angle) *angle = QuasiZero(f.x - p->x) ? M_PI / 2 : std::atan2(f.y - p->y, f.x - p->x);
    *distancia = std::hypot(f.x - p->x, f.y - p->y);
    return 0;
}

int CentreMitjanaPunts(const PUNT_2D *punts, uint32_t n, PUNT_2D *out)
{
    out->x = out->y = 0;
    if (n == 0) return 1;
    double sx = 0, sy = 0;
    for (uint32_t i = 0; i < n; i++) {
        sx += punts[i].x;
        sy += punts[i].y;
    }
    out->x = sx / n;
    out->y = sy / n;
    return 0;
}

int CentreEnvolupantPunts(const PUNT_2D *punts, uint32_t n, PUNT_2D *out)
{
    if (n == 0) {
        out->x = out->y = 0;
        return 1;
    }
    double min_x = punts[0].x, max_x = min_x, min_y = punts[0].y, max_y = min_y;
    for (uint32_t i = 1; i < n; i++) {
        if (punts[i].x < min_x)
            min_x = punts[i].x;
        else if (punts[i].x > max_x)
            max_x = punts[i].x;
        if (punts[i].y < min_y)
            min_y = punts[i].y;
        else if (punts[i].y > max_y)
            max_y = punts[i].y;
    }
    out->x = min_x + (max_x - min_x) * 0.5;
    out->y = min_y + (max_y - min_y) * 0.5;
    return 0;
}

int PuntMigLinia(const PUNT_2D *punts, uint32_t n, PUNT_2D *out)
{
    if (n == 0) {
        out->x = out->y = 0;
        return 1;
    }
    if (n == 1) {
        *out = punts[0];
        return 0;
    }
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size_t(n) * sizeof(double));
    double *l = h ? (double *)GlobalLock(h) : nullptr;
    if (!l) {
        if (h) GlobalFree(h);
        MostraErrorMancaMemoria();
        return 1;
    }
    for (uint32_t i = 1; i < n; i++)
        l[i] = l[i - 1] + std::hypot(punts[i].x - punts[i - 1].x, punts[i].y - punts[i - 1].y);
    double meitat = l[n - 1] * 0.5;
    if (!(l[n - 1] > 0)) {
        *out = punts[0];
    } else {
        int32_t k = CercaBinariaAmbPista(&meitat, l, n, sizeof(double), ComparaDouble, int32_t(n / 2));
        if (k < 0) k = 0;
        uint32_t ku = uint32_t(k);
        // Repeated vertices give equal lengths: step to the segment that really holds the middle.
        while (ku + 1 < n - 1 && l[ku + 1] <= meitat) ku++;
        while (ku > 0 && l[ku] > meitat) ku--;
        if (ku >= n - 1) {
            *out = punts[n - 1];
        } else {
            double tram = l[ku + 1] - l[ku];
            double t = tram > 0 ? (meitat - l[ku]) / tram : 0;
            out->x = punts[ku].x + t * (punts[ku + 1].x - punts[ku].x);
            out->y = punts[ku].y + t * (punts[ku + 1].y - punts[ku].y);
        }
    }
    AlliberaMemoriaGlobal(l);
    return 0;
}

int ComparaDoublesAscendent(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    if (x > y) return 1;
    if (x == y) return 0;
    return -1;
}
