// The tolerant plane geometry of topology. Distances are compared squared, so that the quadratic loops of
// arc-node building take no square root; a point within a radius is strictly closer than it, and a
// coordinate difference within T lies in [-T, T].
#include "geometry/TopDBF_geom.h"

#include <cfloat>
#include <cmath>

namespace {

// Decides how points, segments and envelopes meet under a capture radius and a coordinate
// tolerance, and uses those tests to find the defects of a line against itself or against other
// lines. Radius and tolerance are shared state with their squares: EstableixToleranciesTopologia
// must set them before the segment functions are used, and both line checks overwrite them with
// their own t and don't restore them, so concurrent use with different values would mix. Each
// check walks pairs of segments, passes over blocks whose envelopes stay away from the current
// segment, and writes its finding into the caller's record; the return value is 0 in every case.
double g_radi = 0, g_radi2 = 0;
double g_tol = 0, g_tol2 = 0;

// About 5.55e-15. It serves as a relative tolerance in SonPuntsIguals and as an absolute limit on
// the determinant in InterseccioSegments.
const double kEpsilon25 = 25 * DBL_EPSILON;

inline double Dist2(const PUNT_2D *a, const PUNT_2D *b)
{
    double dx = a->x - b->x, dy = a->y - b->y;
    return dx * dx + dy * dy;
}

// Bounds are included, so equal coordinates pass even with a tolerance of 0.
inline bool DinsT(double d) { return -g_tol <= d && d <= g_tol; }
// Strict, so with a radius of 0 not even a point and itself are within it; DinsTQuadrat behaves
// the same with the tolerance.
inline bool DinsR(const PUNT_2D *a, const PUNT_2D *b) { return Dist2(a, b) < g_radi2; }
inline bool DinsTQuadrat(const PUNT_2D *a, const PUNT_2D *b) { return Dist2(a, b) < g_tol2; }

// Accepts the ends in either order and keeps MinX <= MaxX and MinY <= MaxY.
ENVOLUPANT EnvSegment(const PUNT_2D *a, const PUNT_2D *b)
{
    ENVOLUPANT e;
    e.MinX = a->x < b->x ? a->x : b->x;
    e.MaxX = a->x < b->x ? b->x : a->x;
    e.MinY = a->y < b->y ? a->y : b->y;
    e.MaxY = a->y < b->y ? b->y : a->y;
    return e;
}

} // namespace

// The squares are stored with the values and must change together with them, since the point tests
// read only the squares.
void EstableixToleranciesTopologia(double radi, double tolerancia)
{
    g_radi = radi;
    g_radi2 = radi * radi;
    g_tol = tolerancia;
    g_tol2 = tolerancia * tolerancia;
}

double DonaRadiCapturaTopologia(void) { return g_radi; }
double DonaToleranciaCoordenadesTopologia(void) { return g_tol; }

// Uses its own radius, not the shared one. The comparison is strict: (0,0) and (3,4) with r = 5
// compare 25 > 25 and give 0.
int PuntsDinsTolerancia(double x1, double y1, double x2, double y2, double r)
{
    double dx = x1 - x2, dy = y1 - y2;
    return r * r > dx * dx + dy * dy ? 1 : 0;
}

int EsPuntDinsCercle(const PUNT_2D *p, const PUNT_2D *centre, const double *r)
{
    return *r * *r > Dist2(p, centre) ? 1 : 0;
}

// Expects a radius that is already squared; passing the plain radius would give a wrong distance.
int PuntsDinsToleranciaQuadrat(const PUNT_2D *a, const PUNT_2D *b, const double *r2)
{
    return Dist2(a, b) < *r2 ? 1 : 0;
}

// Equality up to rounding, with a tolerance on each axis that grows with the larger coordinate:
// near 1e6 it is about 5.6e-9. When both coordinates are 0 the tolerance is 0 as well, and the
// included bounds still accept them. The shared tolerances play no part.
int SonPuntsIguals(const PUNT_2D *a, const PUNT_2D *b)
{
    double tx = std::fmax(std::fabs(a->x), std::fabs(b->x)) * kEpsilon25;
    double ty = std::fmax(std::fabs(a->y), std::fabs(b->y)) * kEpsilon25;
    double dx = a->x - b->x, dy = a->y - b->y;
    return (-tx <= dx && dx <= tx && -ty <= dy && dy <= ty) ? 1 : 0;
}

// Gives 1 when b lies inside a, 3 when a lies inside b, 2 when they overlap and 0 otherwise.
// Containment needs a clearance above m on all four sides, and overlap a depth above m. With a =
// 0..10 and b = 2..8 on both axes, m = 1 gives 1, but m = 3 fails 8 + 3 < 10 and gives 2.
int RelacioEntreEnvolupants(const ENVOLUPANT *a, const ENVOLUPANT *b, double m)
{
    if (b->MaxX + m < a->MaxX && b->MinX - m > a->MinX && b->MaxY + m < a->MaxY && b->MinY - m > a->MinY) return 1;
    if (a->MaxX + m < b->MaxX && a->MinX - m > b->MinX && a->MaxY + m < b->MaxY && a->MinY - m > b->MinY) return 3;
    // Must follow the containment tests, since an envelope inside another one usually overlaps it
    // too.
    if (b->MaxX - m > a->MinX && a->MaxX - m > b->MinX && b->MaxY - m > a->MinY && a->MaxY - m > b->MinY) return 2;
    return 0;
}

// Tells whether p touches the body of segment a-b, away from its ends, within the shared radius. A
// point within the radius of an end gives 0, because that contact is one of vertices and the line
// checks look for it separately. The foot is written through peu when that is not null, and is
// meaningful only when the result is 1.
int PuntSobreSegment(const PUNT_2D *p, const PUNT_2D *a, const PUNT_2D *b, PUNT_2D *peu)
{
    if (DinsR(p, a) || DinsR(p, b)) return 0;
    ENVOLUPANT e = EnvSegment(a, b);
    // A cheap rejection before the probe: a point outside the envelope widened by the radius can't
    // be close enough.
    if (!(e.MinX - g_radi < p->x && p->x < e.MaxX + g_radi && e.MinY - g_radi < p->y && p->y < e.MaxY + g_radi))
        return 0;
    if (DinsT(a->x - b->x)) {
        if (!(e.MinY < p->y && p->y < e.MaxY)) return 0;
        if (!peu) return 1;
        peu->y = p->y;
        peu->x = std::fabs(p->y - a->y) >= std::fabs(p->y - b->y) ? a->x : b->x;
        return (DinsR(peu, a) || DinsR(peu, b)) ? 0 : 1;
    }
    if (DinsT(a->y - b->y)) {
        if (!(e.MinX < p->x && p->x < e.MaxX)) return 0;
        if (!peu) return 1;
        peu->x = p->x;
        peu->y = std::fabs(p->x - a->x) >= std::fabs(p->x - b->x) ? a->y : b->y;
        return (DinsR(peu, a) || DinsR(peu, b)) ? 0 : 1;
    }
    // A probe through p perpendicular to a-b, long enough to reach the segment from anywhere near it.
    double k = std::fmax(1.0, std::fmax(e.MaxX - e.MinX, e.MaxY - e.MinY));
    // The offset is the segment's direction turned by 90 degrees and multiplied by k. For a =
    // (0,0), b = (10,10) and p = (6,5), k is 10 and the probe runs from (106,-95) to (-94,105). It
    // crosses the segment at (5.5,5.5), about 0.71 from p, so a radius of 1 accepts the point and
    // one of 0.5 doesn't.
    PUNT_2D s1{p->x - (a->y - b->y) * k, p->y - (b->x - a->x) * k};
    PUNT_2D s2{p->x + (a->y - b->y) * k, p->y + (b->x - a->x) * k};
    PUNT_2D x;
    if (!InterseccioSegments(a, b, &s1, &s2, &x)) return 0;
    // A foot near an end is refused for the same reason as a point near one.
    if (DinsR(&x, a) || DinsR(&x, b)) return 0;
    if (!EsPuntDinsCercle(p, &x, &g_radi)) return 0;
    if (peu) *peu = x;
    return 1;
}

// Finds a proper crossing, inside both segments. Ends that touch, parallel segments and crossings
// at an end give 0. x may be null when only the answer matters, and is left untouched when the
// result is 0.
int InterseccioSegments(const PUNT_2D *p1, const PUNT_2D *p2, const PUNT_2D *p3, const PUNT_2D *p4, PUNT_2D *x)
{
    // If any end of one segment is within the radius of an end of the other, the contact belongs
    // to the vertex tests and is not a crossing.
    if (DinsR(p1, p3) || DinsR(p1, p4) || DinsR(p2, p3) || DinsR(p2, p4)) return 0;
    // Ordering the ends by X lets the later range tests use plain comparisons, whichever way each
    // segment was drawn.
    const PUNT_2D *L1 = p1->x >= p2->x ? p2 : p1, *R1 = p1->x >= p2->x ? p1 : p2;
    const PUNT_2D *L2 = p3->x >= p4->x ? p4 : p3, *R2 = p3->x >= p4->x ? p3 : p4;
    double B1 = std::fmin(p1->y, p2->y), T1 = std::fmax(p1->y, p2->y);
    double B2 = std::fmin(p3->y, p4->y), T2 = std::fmax(p3->y, p4->y);
    bool vertical1 = DinsT(L1->x - R1->x), vertical2 = DinsT(L2->x - R2->x);
    PUNT_2D c;
    if (vertical1 || vertical2) {
        // Two near-vertical segments are treated as parallel.
        if (vertical1 && vertical2) return 0;
        // The crossing lies on the near-vertical segment's X, on the other segment's line.
        const PUNT_2D *Lv = vertical1 ? L1 : L2, *Rv = vertical1 ? R1 : R2;
        const PUNT_2D *Lo = vertical1 ? L2 : L1, *Ro = vertical1 ? R2 : R1;
        double Bv = vertical1 ? B1 : B2, Tv = vertical1 ? T1 : T2;
        c.x = Lv->x;
        // Being strictly between the two X values also guarantees that the division below has a
        // non-zero divisor.
        if (!(Lo->x < c.x && c.x < Ro->x)) return 0;
        // Measured from the other segment's left end: an intercept at the origin loses every digit that
        // coordinates far from it (1e7) share.
        c.y = Lo->y + (c.x - Lo->x) * ((Ro->y - Lo->y) / (Ro->x - Lo->x));
        if (!(Bv < c.y && c.y < Tv)) return 0;
        if (DinsR(&c, Lv) || DinsR(&c, Rv)) return 0;
        if (x) *x = c;
        return 1;
    }
    // Rejects segments whose envelopes are apart before the determinant is worked out.
    if (!(R1->x >= L2->x && R2->x >= L1->x && T1 >= B2 && T2 >= B1)) return 0;
    // The cross product of the two directions; it approaches 0 as the segments become parallel,
    // and the next line then stops before dividing by it.
    double den = (R2->y - L2->y) * (R1->x - L1->x) - (R2->x - L2->x) * (R1->y - L1->y);
    if (std::fabs(den) <= kEpsilon25) return 0;
    // The position along the first segment, 0 at L1 and 1 at R1. For (0,0)-(4,4) and (0,4)-(4,0),
    // den is -32 and the numerator -16, so u = 0.5 and the crossing is (2,2).
    double u = ((R2->x - L2->x) * (L1->y - L2->y) - (R2->y - L2->y) * (L1->x - L2->x)) / den;
    c.x = L1->x + u * (R1->x - L1->x);
    c.y = L1->y + u * (R1->y - L1->y);
    // Testing X alone is enough: neither segment is near-vertical here, so X fixes the position
    // along each of them.
    if (!(L1->x < c.x && c.x < R1->x && L2->x < c.x && c.x < R2->x)) return 0;
    // The distance from the crossing to the ends is judged by the tolerance, whereas the ends
    // themselves were compared using the radius.
    if (DinsTQuadrat(&c, p1) || DinsTQuadrat(&c, p2) || DinsTQuadrat(&c, p3) || DinsTQuadrat(&c, p4)) return 0;
    if (x) *x = c;
    return 1;
}

// Computes in doubles and keeps the whole part of the crossing, cutting toward zero: (2.7, -2.7)
// becomes (2, -2). The shared tolerances apply unchanged.
int InterseccioSegmentsEnters(const PUNT_ENTER *p1, const PUNT_ENTER *p2, const PUNT_ENTER *p3, const PUNT_ENTER *p4,
                              PUNT_ENTER *x)
{
    PUNT_2D d1{(double)p1->x, (double)p1->y}, d2{(double)p2->x, (double)p2->y};
    PUNT_2D d3{(double)p3->x, (double)p3->y}, d4{(double)p4->x, (double)p4->y}, c;
    if (!InterseccioSegments(&d1, &d2, &d3, &d4, &c)) return 0;
    // The crossing lies inside both segments' ranges, so it fits the integers.
    if (x) {
        x->x = (int32_t)std::trunc(c.x);
        x->y = (int32_t)std::trunc(c.y);
    }
    return 1;
}

// Returns the squared distance from p to the nearest point of a-b and gives that point in proper.
// quin is 1 for end a, 2 for end b and 0 for a point between them. Only the shared tolerance is
// used, not the radius, and both outputs may be null.
double DistanciaQuadratPuntSegment(const PUNT_2D *p, const PUNT_2D *a, const PUNT_2D *b, int16_t *quin,
                                   PUNT_2D *proper)
{
    int16_t q;
    PUNT_2D n;
    // Null outputs are pointed at locals, so the branches below can write without testing.
    if (!quin) quin = &q;
    if (!proper) proper = &n;
    if (DinsTQuadrat(a, p)) {
        *quin = 1;
        *proper = *a;
        return 0;
    }
    if (DinsTQuadrat(b, p)) {
        *quin = 2;
        *proper = *b;
        return 0;
    }
    ENVOLUPANT e = EnvSegment(a, b);
    if (DinsT(a->x - b->x)) {
        if (e.MinY - g_tol <= p->y && p->y <= e.MaxY + g_tol) {
            if (DinsT(a->x - p->x) || DinsT(b->x - p->x)) {
                // The point lies on the segment: an end when its foot is within T of one, else the foot.
                PUNT_2D f{a->x, p->y};
                if (DinsTQuadrat(&f, a)) {
                    *quin = 1;
                    *proper = *a;
                } else if (DinsTQuadrat(&f, b)) {
                    *quin = 2;
                    *proper = *b;
                } else {
                    *quin = 0;
                    *proper = f;
                }
                return 0;
            }
            // For a near-vertical segment only the difference in X counts, as the foot has the
            // height of p.
            double d = (a->x - p->x) * (a->x - p->x);
            // Close in height to an end, the nearest point becomes that end, while the distance
            // returned remains the horizontal one.
            if (DinsT(a->y - p->y)) {
                *quin = 1;
                *proper = *a;
            } else if (DinsT(b->y - p->y)) {
                *quin = 2;
                *proper = *b;
            } else {
                *quin = 0;
                *proper = PUNT_2D{a->x, p->y};
            }
            return d;
        }
    } else {
        // Coordinates are taken relative to p, which keeps the numbers small. On the line y = s·x
        // + c the point nearest the origin is (-s·c, c) / (s² + 1). For a = (0,0), b = (4,4) and p
        // = (3,1), s = 1 and c = 2, which gives the foot (2,2) and the squared distance 2. The
        // divisor ax - bx isn't 0, because near-vertical segments took the other branch.
        double ax = a->x - p->x, ay = a->y - p->y, bx = b->x - p->x, by = b->y - p->y;
        double s = (ay - by) / (ax - bx);
        double c = (by * ax - ay * bx) / (ax - bx);
        PUNT_2D f{p->x + (-s * c / (s * s + 1)), p->y + c / (s * s + 1)};
        // Bounds included: with no tolerance a foot on a horizontal segment has f.y == MinY == MaxY.
        if (e.MinX - g_tol <= f.x && f.x <= e.MaxX + g_tol && e.MinY - g_tol <= f.y && f.y <= e.MaxY + g_tol) {
            if (DinsTQuadrat(&f, a)) {
                *quin = 1;
                *proper = *a;
            } else if (DinsTQuadrat(&f, b)) {
                *quin = 2;
                *proper = *b;
            } else {
                *quin = 0;
                *proper = f;
            }
            // Measured to the foot itself, even where proper was set to an end close to it; a foot
            // within the tolerance counts as distance 0.
            return DinsTQuadrat(p, &f) ? 0 : Dist2(p, &f);
        }
    }
    // Reached when the foot falls outside the segment, so the nearest point is an end. Equal
    // distances choose a.
    double da = Dist2(a, p), db = Dist2(b, p);
    if (da > db) {
        *quin = 2;
        *proper = *b;
        return db;
    }
    *quin = 1;
    *proper = *a;
    return da;
}

// ---- The two line checks ----

namespace {

// What Salta compares blocks with: exactly one of env and punt is set, and Toca takes the point
// when env is null. t widens the comparison.
struct Referencia {
    const ENVOLUPANT *env; // an envelope, or
    const PUNT_2D *punt;   // a point
    double t;
};

// The comparisons are strict: envelopes that share only an edge, such as 0..10 and 10..20, meet
// only when t is above 0.
bool EsTroben(const ENVOLUPANT *e, const ENVOLUPANT *f, double t)
{
    return e->MaxX + t > f->MinX && f->MaxX + t > e->MinX && e->MaxY + t > f->MinY && f->MaxY + t > e->MinY;
}

bool PuntDins(const PUNT_2D *q, const ENVOLUPANT *f, double t)
{
    return f->MinX - t < q->x && q->x < f->MaxX + t && f->MinY - t < q->y && q->y < f->MaxY + t;
}

bool Toca(const Referencia &r, const ENVOLUPANT *f)
{
    return r.env ? EsTroben(r.env, f, r.t) : PuntDins(r.punt, f, r.t);
}

// The envelope of block k of a level, or null when the index does not hold it (then nothing is passed
// over). A level may point at the record's own whole envelope: its one block.
const ENVOLUPANT *EnvBloc(const ENVOLUPANTS_BLOCS *b, const ENVOLUPANT *nivell, uint32_t n_max, uint32_t k)
{
    if (!b || !nivell) return nullptr;
    // This level is a single envelope and not an array, so any k but 0 would read beyond it.
    if (nivell == &b->EnvTotal) return k == 0 ? nivell : nullptr;
    return k < n_max ? &nivell[k] : nullptr;
}

// The next segment to examine after passing over blocks that do not meet the reference; j itself when it
// must be examined. n_seg is the line's number of segments.
uint32_t Salta(const ENVOLUPANTS_BLOCS *b, uint32_t j, uint32_t n_seg, const Referencia &r)
{
    // The last segment of a block is returned as it is, so the walk always examines it and then
    // moves into the next block.
    if (!b || j % MIDA_BLOC_ENV_1 == MIDA_BLOC_ENV_1 - 1) return j;
    const ENVOLUPANT *e = EnvBloc(b, b->Env20, b->NMaxEnv20, j / MIDA_BLOC_ENV_1);
    if (!e || Toca(r, e)) return j;
    // The target is the block's last segment, not the next block's first: with a block size of 20,
    // j = 7 goes to 19. It can lie beyond the end of the line, so callers must test the index
    // before using it.
    uint32_t desti = (j / MIDA_BLOC_ENV_1) * MIDA_BLOC_ENV_1 + MIDA_BLOC_ENV_1 - 1;
    // The larger blocks are consulted only if the line goes on beyond this one; each larger level
    // is tried only after the smaller block was found apart.
    if (n_seg <= desti + 1) return desti;
    e = EnvBloc(b, b->Env400, b->NMaxEnv400, j / MIDA_BLOC_ENV_2);
    if (!e || Toca(r, e)) return desti;
    desti = (j / MIDA_BLOC_ENV_2) * MIDA_BLOC_ENV_2 + MIDA_BLOC_ENV_2 - 1;
    if (n_seg <= desti + 1) return desti;
    e = EnvBloc(b, b->Env8000, b->NMaxEnv8000, j / MIDA_BLOC_ENV_3);
    if (!e || Toca(r, e)) return desti;
    return (j / MIDA_BLOC_ENV_3) * MIDA_BLOC_ENV_3 + MIDA_BLOC_ENV_3 - 1;
}

// Replaces whatever was recorded before. With no point given, PuntContacte keeps its old content,
// so it is meaningful only for the codes recorded with a point.
void Anota(COMPROVACIO_LINIA *c, uint8_t codi, uint32_t i, uint32_t m, uint32_t j, const PUNT_2D *punt)
{
    c->Resultat = codi;
    c->IVertex = i;
    c->IAltra = m;
    c->JVertex = j;
    if (punt) c->PuntContacte = *punt;
}

// Takes the whole envelope from the index when there is one; otherwise it visits all n vertices.
ENVOLUPANT EnvLinia(const ENVOLUPANTS_BLOCS *b, const PUNT_2D *v, uint32_t n)
{
    ENVOLUPANT e;
    if (b) return b->EnvTotal;
    InicialitzaEnvolupant(&e);
    for (uint32_t k = 0; k < n; k++) AmpliaEnvolupantAmbPunt(&v[k], &e);
    return e;
}

} // namespace

// Compares each segment i with the segments after it and stops at the first defect. A closed line
// is recorded without stopping, so LINIA_TANCADA is the final result only when nothing else is
// found. Fewer than two vertices count as no defect.
int ComprovaAutoInterseccionsLinia(COMPROVACIO_LINIA *c, double t)
{
    c->Resultat = LINIA_SENSE_DEFECTES;
    EstableixToleranciesTopologia(t, t);
    const PUNT_2D *v = c->Vertexs;
    uint32_t n = c->NVertexs;
    if (n < 2) return 0;
    const uint32_t n_seg = n - 1;
    PUNT_2D punt;
    for (uint32_t i = 0; i + 1 < n; i++) {
        ENVOLUPANT ei = EnvSegment(&v[i], &v[i + 1]);
        Referencia ref{&ei, nullptr, t};
        uint32_t j = i + 1;
        for (; j + 1 < n; j++) {
            j = Salta(c->Blocs, j, n_seg, ref);
            if (j + 1 >= n) break;
            ENVOLUPANT ej = EnvSegment(&v[j], &v[j + 1]);
            if (!EsTroben(&ej, &ei, t)) continue;
            // Vertex i + 1 is the other end of segment i, so it is not compared here.
            if (j > i + 1 && PuntsDinsTolerancia(v[i].x, v[i].y, v[j].x, v[j].y, t)) {
                Anota(c, LINIA_VERTEXS_COINCIDENTS, i, 0, j, nullptr);
                return 0;
            }
            if (PuntSobreSegment(&v[i], &v[j], &v[j + 1], &punt)) {
                Anota(c, LINIA_VERTEX_SOBRE_SEGMENT, i, 0, j, &punt);
                return 0;
            }
            // The next segment shares vertex i + 1 with this one, so the remaining tests would
            // only find that joint.
            if (j == i + 1) continue;
            if (PuntSobreSegment(&v[j], &v[i], &v[i + 1], &punt)) {
                Anota(c, LINIA_SEGMENT_SOTA_VERTEX, i, 0, j, &punt);
                return 0;
            }
            // A crossing counts only if the far ends v[i + 1] and v[j + 1] are not on the other
            // segment. Such an end is left to the step that starts from that vertex, which can
            // name it as a vertex contact.
            if (InterseccioSegments(&v[i], &v[i + 1], &v[j], &v[j + 1], &punt) &&
                !PuntSobreSegment(&v[i + 1], &v[j], &v[j + 1], nullptr) &&
                !PuntSobreSegment(&v[j + 1], &v[i], &v[i + 1], nullptr)) {
                Anota(c, LINIA_SEGMENTS_CREUATS, i, 0, j, &punt);
                return 0;
            }
        }
        if (j != n - 1) continue; // the walk passed over the line's end: nothing there meets segment i
        // The last vertex starts no segment, so the inner loop never had it as v[j]; it is
        // compared with segment i here.
        if (PuntsDinsTolerancia(v[i].x, v[i].y, v[n - 1].x, v[n - 1].y, t)) {
            if (i == 0) {
                Anota(c, LINIA_TANCADA, 0, 0, n - 1, nullptr);
                continue;
            }
            Anota(c, LINIA_VERTEXS_COINCIDENTS, i, 0, n - 1, nullptr);
            return 0;
        }
        if (PuntSobreSegment(&v[n - 1], &v[i], &v[i + 1], &punt)) {
            Anota(c, LINIA_SEGMENT_SOTA_VERTEX, i, 0, n - 1, &punt);
            return 0;
        }
    }
    return 0;
}

// Compares the line with each of the NAltres lines. A defect ends the check at once, while a
// permitted contact of an end is recorded and the walk goes on, so a later contact or defect
// replaces it. With COMPROVACIO_EXTREMS_PODEN_TOCAR, an end of this line touching a vertex or
// segment of another is such a contact.
int ComprovaInterseccionsAmbLinies(COMPROVACIO_LINIA *c, double t)
{
    c->Resultat = LINIA_SENSE_DEFECTES;
    EstableixToleranciesTopologia(t, t);
    const PUNT_2D *v = c->Vertexs;
    uint32_t n = c->NVertexs;
    if (n < 2) return 0;
    const bool extrems = (c->Opcions & COMPROVACIO_EXTREMS_PODEN_TOCAR) != 0;
    ENVOLUPANT el = EnvLinia(c->Blocs, v, n);
    const PUNT_2D *w = c->VertexsAltres;
    PUNT_2D punt;
    // The vertices of the other lines are stored one after another, so w must advance by the count
    // of line m before m changes. Doing it in the loop header covers the lines passed over by
    // continue as well.
    for (uint32_t m = 0; m < c->NAltres; w += c->NVertexsAltres[m], m++) {
        uint32_t cm = c->NVertexsAltres[m];
        if (cm < 2) continue;
        const ENVOLUPANTS_BLOCS *bm = c->BlocsAltres ? &c->BlocsAltres[m] : nullptr;
        ENVOLUPANT em = EnvLinia(bm, w, cm);
        // Whole lines are discarded by envelope first, then single segments, then blocks within
        // the other line.
        if (!EsTroben(&el, &em, t)) continue;
        for (uint32_t i = 0; i + 1 < n; i++) {
            ENVOLUPANT ei = EnvSegment(&v[i], &v[i + 1]);
            if (!EsTroben(&ei, &em, t)) continue;
            Referencia ref{&ei, nullptr, t};
            uint32_t l = 0;
            for (; l + 1 < cm; l++) {
                l = Salta(bm, l, cm - 1, ref);
                if (l + 1 >= cm) break;
                ENVOLUPANT es = EnvSegment(&w[l], &w[l + 1]);
                if (!EsTroben(&es, &ei, t)) continue;
                // Two lines that begin at the same vertex are allowed without being recorded,
                // hence the exclusion of i = 0 with l = 0.
                if ((i > 0 || l > 0) && PuntsDinsTolerancia(v[i].x, v[i].y, w[l].x, w[l].y, t)) {
                    if (extrems && i == 0) {
                        Anota(c, LINIA_INICI_A_VERTEX_ALTRA, i, m, l, nullptr);
                        continue;
                    }
                    Anota(c, LINIA_VERTEXS_COINCIDENTS, i, m, l, nullptr);
                    return 0;
                }
                if (PuntSobreSegment(&v[i], &w[l], &w[l + 1], &punt)) {
                    if (extrems && i == 0) {
                        Anota(c, LINIA_INICI_SOBRE_ALTRA, i, m, l, &punt);
                        continue;
                    }
                    Anota(c, LINIA_VERTEX_SOBRE_SEGMENT, i, m, l, &punt);
                    return 0;
                }
                // The option has no effect here: a vertex of the other line on the body of this
                // one is always a defect.
                if (PuntSobreSegment(&w[l], &v[i], &v[i + 1], &punt)) {
                    Anota(c, LINIA_SEGMENT_SOTA_VERTEX, i, m, l, &punt);
                    return 0;
                }
                // As in the check of a line with itself, a far end lying on the other segment is
                // left to its own vertex test.
                if (InterseccioSegments(&v[i], &v[i + 1], &w[l], &w[l + 1], &punt) &&
                    !PuntSobreSegment(&v[i + 1], &w[l], &w[l + 1], nullptr) &&
                    !PuntSobreSegment(&w[l + 1], &v[i], &v[i + 1], nullptr)) {
                    Anota(c, LINIA_SEGMENTS_CREUATS, i, m, l, &punt);
                    return 0;
                }
            }
            if (l != cm - 1) continue;
            if (PuntsDinsTolerancia(v[i].x, v[i].y, w[cm - 1].x, w[cm - 1].y, t)) {
                // This line starting at the other's last vertex is recorded as a contact even
                // without the option.
                if (i == 0) {
                    Anota(c, LINIA_INICI_A_FINAL_ALTRA, i, m, cm - 1, nullptr);
                    continue;
                }
                Anota(c, LINIA_VERTEXS_COINCIDENTS, i, m, cm - 1, nullptr);
                return 0;
            }
            if (PuntSobreSegment(&w[cm - 1], &v[i], &v[i + 1], &punt)) {
                Anota(c, LINIA_SEGMENT_SOTA_VERTEX, i, m, cm - 1, &punt);
                return 0;
            }
        }
        // The last vertex against every segment of line m.
        const PUNT_2D *p = &v[n - 1];
        // The last vertex starts no segment and so was never v[i] above. It gets a walk of its
        // own, with a point as the reference instead of an envelope.
        Referencia ref{nullptr, p, t};
        uint32_t k = 0;
        for (; k + 1 < cm; k++) {
            k = Salta(bm, k, cm - 1, ref);
            if (k + 1 >= cm) break;
            ENVOLUPANT es = EnvSegment(&w[k], &w[k + 1]);
            if (!PuntDins(p, &es, t)) continue;
            // Vertex 0 is left out, so ending where the other line starts is not recorded.
            if (k > 0 && PuntsDinsTolerancia(p->x, p->y, w[k].x, w[k].y, t)) {
                Anota(c, LINIA_VERTEXS_COINCIDENTS, n - 1, m, k, nullptr);
                if (extrems) {
                    // Only the code changes; the positions just recorded stay valid for the
                    // permitted contact.
                    c->Resultat = LINIA_FINAL_A_VERTEX_ALTRA;
                    continue;
                }
                return 0;
            }
            if (PuntSobreSegment(p, &w[k], &w[k + 1], &punt)) {
                Anota(c, LINIA_VERTEX_SOBRE_SEGMENT, n - 1, m, k, &punt);
                if (extrems) {
                    c->Resultat = LINIA_FINAL_SOBRE_ALTRA;
                    continue;
                }
                return 0;
            }
        }
        // k equals cm - 1 only if the walk reached the other line's end without passing over it.
        // Two lines ending together are recorded, and the check goes on with the next line.
        if (k == cm - 1 && PuntsDinsTolerancia(p->x, p->y, w[cm - 1].x, w[cm - 1].y, t))
            Anota(c, LINIA_FINAL_A_FINAL_ALTRA, n - 1, m, cm - 1, nullptr);
    }
    return 0;
}
