// Arcs, circles and rotations.
#include "geometry/arcs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Turns circular and elliptical arcs into arrays of points, shifts segments sideways and rotates
// points and envelopes with 2 x 2 matrices. A densifier settles its angles, takes a step from
// AnglePasArc, raises it with PasUtil if it is too small and counts the steps with ComptaPassos;
// only then is the array allocated and filled. Counting and filling add the same step in the same
// way, so the two must change together. The output pointers are written only on success, and the
// caller frees the array.
const double kDosPi = 2 * M_PI;
const double kUnGrau = 0.017453292519943295;
const double kEps52 = 2.220446049250313e-16;
// An arc of more points than this cannot be had (about 2 GB of points).
const double kMaximPunts = 134217728.0;

bool VoltaSencera(double span) { return span > kDosPi - EPSILON_ARC && span < kDosPi + EPSILON_ARC; }

// A step that cannot advance the angle (the tolerance vanishing against the radius) would never end the
// walk: the smallest arc is the least step.
double PasUtil(double pas) { return pas >= EPSILON_ARC ? pas : EPSILON_ARC; }

// malloc(0) may return null, which the callers would take for a lack of memory, so an empty
// request still gets room for one point.
PUNT_2D *NouVector(uint64_t n) { return (PUNT_2D *)malloc(size_t(n ? n : 1) * sizeof(PUNT_2D)); }

// Counts the steps of a walk from a0 towards a1; false when the arc would be too large to be had.
bool ComptaPassos(double a0, double a1, double pas, int sentit, bool estricte, uint32_t *k)
{
    double span = std::fabs(a1 - a0);
    // The negated comparison also refuses a quotient that is NaN, which a plain >= would let
    // through.
    if (!(span / pas < kMaximPunts)) return false;
    uint32_t c = 0;
    double t = a0;
    if (sentit >= 0) {
        // From 0 to 1 with a step of 0.4, the angles 0, 0.4 and 0.8 pass the test and 1.2 ends it:
        // three steps, hence four points once the end is added.
        if (estricte)
            while (a1 - EPSILON_ARC > t) t += pas, c++;
        else
            while (a1 - EPSILON_ARC >= t) t += pas, c++;
    } else {
        while (a1 + EPSILON_ARC <= t) t -= pas, c++;
    }
    *k = c;
    return true;
}

// A circular arc walked from a0 towards a1 (no split at angle 0).
int ArcCercle(PUNT_2D **punts, uint32_t *n, const PUNT_2D *c, double r, double a0, double a1, double pas, int sentit)
{
    uint32_t k;
    if (!ComptaPassos(a0, a1, pas, sentit, false, &k)) return 1;
    // A walk of no steps still yields both ends.
    uint32_t total = k + 1 < 2 ? 2 : k + 1;
    PUNT_2D *p = NouVector(total);
    if (!p) return 1;
    double t = a0;
    for (uint32_t i = 0; i + 1 < total; i++) {
        p[i] = {c->x + r * std::cos(t), c->y + r * std::sin(t)};
        t += sentit >= 0 ? pas : -pas;
    }
    // The last point comes from a1 itself, not from the accumulated angle. A full turn copies p[0]
    // instead, so that the ring closes on identical coordinates, which cos and sin of 2 pi would
    // not ensure.
    p[total - 1] = VoltaSencera(std::fabs(a1 - a0)) ? p[0] : PUNT_2D{c->x + r * std::cos(a1), c->y + r * std::sin(a1)};
    *punts = p;
    *n = total;
    return 0;
}

} // namespace

// Solves the sagitta formula t = r (1 - cos(s / 2)) for the step s. With radius 1 and tolerance
// 0.5, acos(0.5) is 60 degrees and the step 120. A vanishing tolerance or radius falls back to one
// degree.
double AnglePasArc(const double *tolerancia, const double *radi)
{
    double t = *tolerancia, r = *radi;
    if (t < kEps52 || r < kEps52) return kUnGrau;
    // Past t = 2 r the argument of acos would drop below -1 and give NaN.
    if (t / r + EPSILON_ARC > 1) return kDosPi;
    return 2 * std::acos(1 - t / r);
}

// The inverse of AnglePasArc in its ordinary range: 120 degrees on radius 1 gives 1 - cos(60) =
// 0.5.
double FletxaPasArc(const double *pas, const double *radi)
{
    double r = *radi;
    if (r < kEps52) return r;
    double s = *pas < kEps52 ? kUnGrau : *pas;
    return (1 - std::cos(s * 0.5)) * r;
}

double AngleEntreDireccions(const PUNT_2D *a, const PUNT_2D *b, const PUNT_2D *c)
{
    double ac = std::atan2(c->y - b->y, c->x - b->x), aa = std::atan2(a->y - b->y, a->x - b->x);
    // Each atan2 lies in [-pi, pi], so a single turn of correction is enough: a at -170 degrees
    // and c at 170 give -340, which becomes 20.
    double d = aa - ac;
    if (d > kDosPi) d -= kDosPi;
    if (d < 0) d += kDosPi;
    return d;
}

double DiferenciaAngles(const PUNT_2D *a0, const PUNT_2D *a1, const PUNT_2D *centre, const PUNT_2D *p)
{
    // The result is not normalised, and its sign places p. With a0 at 0 and a1 at 90 degrees, p at
    // 30 gives 30 - 300 = -270 (inside the arc), and p at 120 gives 120 - 30 = 90 (outside).
    return AngleEntreDireccions(p, centre, a0) - AngleEntreDireccions(p, centre, a1);
}

int DensificaArcCercle(PUNT_2D **punts, uint32_t *n, const PUNT_2D *centre, const double *radi, const double *inici,
                       const double *fi, const double *tolerancia, const double *corda_maxima)
{
    double a0 = inici ? *inici : 0, a1 = fi ? *fi : kDosPi, r = *radi;
    // The walk is counterclockwise from the smaller angle whatever the order of the arguments;
    // DensificaArcCercleOrientat is the one that keeps a direction.
    if (a0 > a1) std::swap(a0, a1);
    if (a1 - a0 < EPSILON_ARC) a1 = a0 + EPSILON_ARC;
    double pas = AnglePasArc(tolerancia, radi);
    // Halves the step until its chord fits the limit. The lower bound ends the halving even for a
    // limit that no chord can meet.
    if (corda_maxima) {
        auto corda = [&](double s) {
            return std::hypot(r * std::cos(a0) - r * std::cos(a0 + s), r * std::sin(a0) - r * std::sin(a0 + s));
        };
        while (pas >= EPSILON_ARC && corda(pas) > *corda_maxima) pas *= 0.5;
    }
    return ArcCercle(punts, n, centre, r, a0, a1, PasUtil(pas), 1);
}

int DensificaArcCercleOrientat(PUNT_2D **punts, uint32_t *n, const PUNT_2D *centre, const double *radi,
                               const double *inici, const double *fi, const double *tolerancia, int sentit)
{
    double a0 = inici ? *inici : 0, a1 = fi ? *fi : kDosPi, r = *radi;
    if (std::fabs(a1 - a0) < EPSILON_ARC) a1 = a0 + EPSILON_ARC;
    double pas = PasUtil(AnglePasArc(tolerancia, radi));
    sentit = sentit < 0 ? -1 : 1;
    // Counterclockwise from 350 to 10 degrees becomes 350 to 360 and 0 to 10; clockwise from 10 to
    // 350 becomes 10 to 0 and 360 to 350.
    bool parteix = (sentit == 1 && a0 > a1) || (sentit == -1 && a0 < a1);
    if (!parteix) return ArcCercle(punts, n, centre, r, a0, a1, pas, sentit);
    // Through angle 0: two arcs, the end of the first repeated as the start of the second. Each part is
    // walked as it stands, never split again.
    double mig1 = sentit == 1 ? kDosPi : 0, mig2 = sentit == 1 ? 0 : kDosPi;
    PUNT_2D *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (ArcCercle(&p1, &n1, centre, r, a0, mig1, pas, sentit)) return 1;
    if (ArcCercle(&p2, &n2, centre, r, mig2, a1, pas, sentit)) {
        free(p1);
        return 1;
    }
    // The counts are added in 64 bits so that the sum cannot wrap before the size is computed.
    PUNT_2D *p = NouVector(uint64_t(n1) + n2);
    if (!p) {
        free(p1);
        free(p2);
        return 1;
    }
    memcpy(p, p1, n1 * sizeof(PUNT_2D));
    memcpy(p + n1, p2, n2 * sizeof(PUNT_2D));
    free(p1);
    free(p2);
    *punts = p;
    *n = n1 + n2;
    return 0;
}

int DensificaArcEllipse(PUNT_2D **punts, uint32_t *n, const PUNT_2D *c, const double *semieix_a,
                        const double *semieix_b, const double *rotacio, const double *inici, const double *fi,
                        const double *tolerancia)
{
    double a0 = inici ? *inici : 0, a1 = fi ? *fi : kDosPi;
    if (a0 > a1) std::swap(a0, a1);
    if (a1 - a0 < EPSILON_ARC) a1 = a0 + EPSILON_ARC;
    double rho = rotacio ? *rotacio : 0, major = *semieix_a, minor = *semieix_b;
    // The polar formula below needs the longer semiaxis first, so exchanging them is made up for
    // by a quarter turn.
    if (minor > major) {
        std::swap(major, minor);
        rho += M_PI / 2;
    }
    double pas = PasUtil(AnglePasArc(tolerancia, &major));
    // An angle of either sign that small is no rotation.
    bool sense_gir = std::fabs(rho) < EPSILON_ARC;
    if (major == 0) {
        PUNT_2D *p = NouVector(1);
        if (!p) return 1;
        p[0] = *c;
        *punts = p;
        *n = 1;
        return 0;
    }
    // A flat ellipse is reduced to the two ends of its major axis, and the start and end angles
    // are not used.
    if (minor == 0) {
        PUNT_2D *p = NouVector(2);
        if (!p) return 1;
        if (sense_gir) {
            p[0] = {c->x + major, c->y};
            p[1] = {c->x - major, c->y};
        } else {
            p[0] = {c->x + major * std::cos(rho), c->y + major * std::sin(rho)};
            p[1] = {c->x - major * std::cos(rho), c->y - major * std::sin(rho)};
        }
        *punts = p;
        *n = 2;
        return 0;
    }
    uint32_t k;
    if (!ComptaPassos(a0, a1, pas, 1, true, &k)) return 1;
    uint32_t total = k + 1;
    PUNT_2D *p = NouVector(total);
    if (!p) return 1;
    double e2 = 1 - minor * minor / (major * major), cr = std::cos(rho), sr = std::sin(rho);
    // Radius from the centre at polar angle t, counted from the major axis. With semiaxes 2 and 1,
    // e2 is 0.75: t = 0 gives 2 and t = 90 degrees gives 2 * sqrt(0.25) = 1.
    auto punt = [&](double t) {
        double ct = std::cos(t), r = major * std::sqrt((1 - e2) / (1 - e2 * ct * ct));
        double u = r * ct, v = r * std::sin(t);
        return sense_gir ? PUNT_2D{c->x + u, c->y + v} : PUNT_2D{c->x + u * cr - v * sr, c->y + u * sr + v * cr};
    };
    double t = a0;
    for (uint32_t i = 0; i + 1 < total; i++, t += pas) p[i] = punt(t);
    // The strict count can be zero for the smallest arc; the single point is then the end, and
    // p[0] has not been filled yet.
    p[total - 1] = total > 1 && VoltaSencera(a1 - a0) ? p[0] : punt(a1);
    *punts = p;
    *n = total;
    return 0;
}

int SegmentParalel(double *out, const double *s, double d, int costat)
{
    double dx = s[2] - s[0], dy = s[3] - s[1], l = std::hypot(dx, dy);
    if (!(l > 0)) {
        // A segment without length has no direction to be parallel to: it stays where it is.
        memmove(out, s, 4 * sizeof(double));
        return 0;
    }
    // The normal scaled to d. For (0,0)-(10,0), d = 2 and costat 1, ox is 0 and oy is 2, giving
    // (0,2)-(10,2). Since dx and dy are already read, out may be the same array as s.
    double ox = d * dy / l, oy = d * dx / l;
    if (costat) {
        out[0] = s[0] - ox;
        out[1] = s[1] + oy;
    } else {
        out[0] = s[0] + ox;
        out[1] = s[1] - oy;
    }
    out[2] = out[0] + dx;
    out[3] = out[1] + dy;
    return 0;
}

int SegmentParalelAmbAngles(double *out, const double *s, double d, double angle_inici, double angle_fi, int costat)
{
    double dx = s[2] - s[0], dy = s[3] - s[1], l = std::hypot(dx, dy);
    SegmentParalel(out, s, d, costat);
    if (!(l > 0)) return 0;
    // Each end is cut back along the segment by tan(angle) * d. With d = 2 and 45 degrees at both
    // ends, a length of 10 keeps 6; a length of 3 is less than the cuts, so the ends cross and 1
    // is returned, with out still written.
    double t0 = angle_inici != 0 ? std::tan(angle_inici) * d : 0, t1 = angle_fi != 0 ? std::tan(angle_fi) * d : 0;
    out[0] += dx / l * t0;
    out[1] += dy / l * t0;
    out[2] -= dx / l * t1;
    out[3] -= dy / l * t1;
    return t0 + t1 > l ? 1 : 0;
}

void MatriuRotacio2x2(double *m, double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    m[0] = c;
    m[1] = -s;
    m[2] = s;
    m[3] = c;
}

void AplicaMatriu2x2(PUNT_2D *p, const double *m)
{
    // Both results are computed before either is stored, because y needs the old x.
    double x = m[0] * p->x + m[1] * p->y, y = m[2] * p->x + m[3] * p->y;
    p->x = x;
    p->y = y;
}

void GiraEnvolupant(ENVOLUPANT *env, const double *m)
{
    // The corners are copied first because env is also the output. The new envelope encloses the
    // turned box, so turning it back does not in general restore the original.
    PUNT_2D c[4] = {{env->MinX, env->MinY}, {env->MinX, env->MaxY}, {env->MaxX, env->MinY}, {env->MaxX, env->MaxY}};
    for (PUNT_2D &p : c) AplicaMatriu2x2(&p, m);
    CalculaEnvolupantPunts(c, 4, env);
}

// With a matrix from MatriuRotacio2x2 this is longitud * (|sin| + |cos|), the side of the box
// around a turned square: 100 at 45 degrees gives about 141.4.
double AmpladaGirada(double longitud, const double *m) { return longitud * (std::fabs(m[2]) + std::fabs(m[3])); }
