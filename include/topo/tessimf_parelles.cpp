// The pairwise crossing search: every row against itself and every later row, segment by segment, so that
// every place where two rows meet becomes a node of both (crossings split both rows, a vertex on a segment
// is inserted into it, coinciding vertices are snapped together, and a stretch two rows share from a node is
// cut out of one of them). Every new node goes through the sorted point list.
//
// A row operation that runs out of memory (message 264 shown) ends the search with a failure: going on would
// leave crossings unsplit while the job reports success.
//
// The search walks the rows by position, as over a consecutive array, while they stay in their places in a
// linked order (topo/tessimf_ordre.h): an index held across a row operation is registered and moves as
// positions move; "x + 1", "x - 1" and "x < y" are Seg, Ant and Abans. The rows go back into order at the
// end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "topo/tessimf.h"
#include "topo/tessimf_ordre.h"
#include "vector/LibTop_topologia.h"

namespace {


// Results of the handlers beside 0 (nothing changed), 1 (rows split) and 2 (a row removed or merged).
constexpr int kSenseMemoria = -1;
// A split closed one of its pieces (a spike within the tolerance) and removed it: the rows after the split
// did not move as the handler would have them move, and the search puts its indices right (Cerca::Tancat).
constexpr int kPecaTancada = -2;
// How many times two nodes may be joined through the foot rule of Cerca::SobreSegment.
constexpr int kUnionsPerParell = 64;
// Rounds of the search again around moves, at most.
constexpr int kRondesMax = 1024;

// Results of a move.
enum Moviment { MOGUT = 0, PLEGAT_MOVENT = 1, ELIMINAT_TANCANT = 2, MOVIMENT_SENSE_MEMORIA = 3 };

struct Cerca {
    CONTEXT_TESSIM *c;
    double p;
    ORDRE_FILES_TESSIM *o;
    // Where a segment moved (a vertex snapped, or a point off the segment put into it): rows met there may
    // touch where they did not before, even rows already searched. Filled during a pass.
    std::vector<ENVOLUPANT> moguts;
    // On a repeated pass, only rows near these places are searched; empty on the first pass.
    std::vector<ENVOLUPANT> zones;
    // How many times two nodes were joined by the foot rule of SobreSegment.
    mutable std::map<std::pair<std::pair<double, double>, std::pair<double, double>>, int> unions;
    // How many such joins were made in all.
    mutable int64_t nunions = 0;

    uint32_t N(int64_t r) const { return c->Arc[r].NVertexs; }
    // The rows by position (see the top of the file).
    int64_t Seg(int64_t x) const { return SeguentFilaTessim(o, x); }
    int64_t Ant(int64_t x) const { return AnteriorFilaTessim(o, x); }
    bool Abans(int64_t x, int64_t y) const { return FilaAbansTessim(o, x, y); }
    static bool Fi(int64_t x) { return x == kFiFilesTessim; }
    PUNT_2D V(int64_t r, uint32_t k) const { return VertexsArc(c, &c->Arc[r])[k]; }
    bool Ig(const PUNT_2D &a, const PUNT_2D &b) const { return PuntsDinsTolerancia(a.x, a.y, b.x, b.y, p) != 0; }
    bool Prop(const ENVOLUPANT &a, const ENVOLUPANT &b) const
    {
        return b.MinX < a.MaxX + p && a.MinX < b.MaxX + p && b.MinY < a.MaxY + p && a.MinY < b.MaxY + p;
    }
    ENVOLUPANT EnvSegment(int64_t r, uint32_t s) const
    {
        const PUNT_2D a = V(r, s), b = V(r, s + 1);
        return ENVOLUPANT{std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
    }

    // The list point Q of x, and whether x must move onto it. 0, or kSenseMemoria.
    int Enganxa(const PUNT_2D &x, PUNT_2D *q, bool *moure)
    {
        uint32_t i = 0;
        PUNT_2D y = x;
        const int r = CercaOInsereixPuntAmbTolerancia(&y, &i, &c->Punts, c->Tolerancies.Precisio);
        if (r == PUNT_LLISTA_SENSE_MEMORIA) return kSenseMemoria;
        *q = c->Punts.Punt[i];
        *moure = r == PUNT_LLISTA_SUBSTITUEIX;
        return 0;
    }

    // The place of vertex k of row r with its two segments, and q. A shift far below the tolerance (the
    // rounding of a crossing point) cannot bring anything into contact and is not kept.
    void AnotaMogut(int64_t r, uint32_t k, const PUNT_2D &q, double despla)
    {
        if (!(despla > 1e-3 * p)) return;
        ENVOLUPANT e{q.x, q.x, q.y, q.y};
        for (uint32_t v = k > 0 ? k - 1 : 0; v <= k + 1 && v < N(r); v++) {
            const PUNT_2D x = V(r, v);
            e = {std::min(e.MinX, x.x), std::max(e.MaxX, x.x), std::min(e.MinY, x.y), std::max(e.MaxY, x.y)};
        }
        moguts.push_back(e);
    }
    bool PropDeZona(const ENVOLUPANT &e) const
    {
        if (zones.empty()) return true;
        for (const ENVOLUPANT &z : zones)
            if (Prop(e, z)) return true;
        return false;
    }
    // The first row from b on that row a is searched against (a point row, an emptied row, a row away from
    // a or from the zones are passed over), or the end: the walk that costs the pairwise search its
    // square, kept tight.
    int64_t PrimeraCandidata(int64_t a, int64_t b) const
    {
        const ARC_TESSIM *arcs = c->Arc;
        const ENVOLUPANT ea = arcs[a].EnvBlocs.EnvTotal;
        const uint8_t *salta = o->Salta.data();
        const int64_t *seguent = o->Seguent.data();
        while (!Fi(b)) {
            const ARC_TESSIM &fb = arcs[b];
            if (fb.NVertexs && Prop(ea, fb.EnvBlocs.EnvTotal) && PropDeZona(fb.EnvBlocs.EnvTotal)) return b;
            b = SeguentRapidFilaTessim(salta, seguent, b);
        }
        return b;
    }

    // Vertex k of row r onto q, then the closing of a spike it may have made; k follows the vertex.
    Moviment Mou(int64_t r, uint32_t *k, const PUNT_2D &q)
    {
        const PUNT_2D v = V(r, *k);
        AnotaMogut(r, *k, q, std::hypot(q.x - v.x, q.y - v.y));
        const int rr = ReemplacaVertexArc(c, uint32_t(r), k, &q);
        if (rr == 1) return PLEGAT_MOVENT;
        if (rr) return MOVIMENT_SENSE_MEMORIA;
        const int rt = TancaArcDegenerat(c, uint32_t(r), k);
        // Answer 2 is out of memory, not a removal.
        if (rt == 1) return ELIMINAT_TANCANT;
        if (rt == 2) return MOVIMENT_SENSE_MEMORIA;
        return MOGUT;
    }

    // x on segment a-b. Besides what PuntSobreSegment finds, a point within the tolerance of the segment
    // whose foot falls within the tolerance of an end, while the point itself lies farther from that end:
    // left out, it would stay a shallow contact next to the end, neither merged nor put into the segment.
    // The foot then meets that end, and the handlers join the point and the end there.
    // Asked always with a foot: without one, a near-vertical or near-horizontal segment takes a point
    // beside one of its ends as on it, while the decision for that point (made with its foot) does not, and
    // a crossing left for that point to settle would be left for good.
    bool SobreSegment(const PUNT_2D &x, const PUNT_2D &a, const PUNT_2D &b, PUNT_2D *peu) const
    {
        PUNT_2D f0;
        if (PuntSobreSegment(&x, &a, &b, &f0)) {
            if (peu) *peu = f0;
            return true;
        }
        if (Ig(x, a) || Ig(x, b)) return false;
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        if (!(l2 > 0)) return false;
        const double u = ((x.x - a.x) * dx + (x.y - a.y) * dy) / l2;
        if (!(u > 0 && u < 1)) return false;
        const PUNT_2D f{a.x + u * dx, a.y + u * dy};
        if (!Ig(x, f) || !(Ig(f, a) || Ig(f, b))) return false;
        // Two nodes of the list near each other's segments could be joined and parted again without end (a
        // join, then a split of a segment at the node left behind). Every row that meets at a node is
        // joined on its own, so a pair of nodes is joined this way a bounded number of times (far more than
        // the rows that meet at a node).
        const PUNT_2D &e = Ig(f, a) ? a : b;
        if (EsNode(x) && EsNode(e)) {
            // Nodes are list points, copied bit for bit: the pair is keyed by its coordinates, in one order.
            const bool abans = x.x < e.x || (x.x == e.x && x.y < e.y);
            const PUNT_2D &u = abans ? x : e, &v = abans ? e : x;
            int &vegades = unions[{{u.x, u.y}, {v.x, v.y}}];
            if (vegades >= kUnionsPerParell) return false;
            // Asked with a foot, the search acts on the answer.
            if (peu) {
                vegades++;
                nunions++;
            }
        }
        if (peu) *peu = f;
        return true;
    }
    // Whether x is a point of the list (a node).
    bool EsNode(const PUNT_2D &x) const
    {
        const PUNT_2D *p0 = c->Punts.Punt, *p1 = p0 + c->Punts.NPunts;
        const PUNT_2D *i =
            std::lower_bound(p0, p1, x, [](const PUNT_2D &u, const PUNT_2D &v) { return ComparaPunts(&u, &v) < 0; });
        return i != p1 && ComparaPunts(i, &x) == 0;
    }

    int Divideix(int64_t r, uint32_t k, const PUNT_2D *q)
    {
        // A point put into segment k off its line moves the segment.
        if (q && k + 1 < N(r)) {
            const PUNT_2D a = V(r, k), b = V(r, k + 1);
            const double l = std::hypot(b.x - a.x, b.y - a.y);
            if (l > 0) AnotaMogut(r, k, *q, std::fabs((b.x - a.x) * (q->y - a.y) - (b.y - a.y) * (q->x - a.x)) / l);
        }
        const int64_t abans = NArcsVius(c);
        RetenFilesTessim reten(o, {&r});
        const int res = DivideixArc(c, uint32_t(r), k, q);
        if (res != 1) return kSenseMemoria;
        if (int64_t(NArcsVius(c)) == abans + 1) return 1;
        tancada = {r, int64_t(NArcsVius(c)) - abans};
        return kPecaTancada;
    }
    // Where the last split that closed a piece took place, and how the rows after it moved.
    struct {
        int64_t fila, desplacament;
    } tancada{-1, 0};
    // An index held by the search, put right after such a split.
    void Tancat(int64_t &x) const
    {
        if (!Abans(tancada.fila, x)) return;
        for (int64_t d = tancada.desplacament; d < 0; d++) x = Ant(x);
        for (int64_t d = tancada.desplacament; d > 0; d--) x = Seg(x);
    }

    // The crossing of a-b and c-d where one of them is vertical within the tolerance, which the crossing
    // test takes as the vertical line through its left end: where that line passes through an end of the
    // other segment the test finds nothing, though the segments cross farther than the tolerance from every
    // end (left so, two rows crossing by a cluster of nodes a tolerance apart kept their crossing).
    bool CreuamentVora(const PUNT_2D &a, const PUNT_2D &b, const PUNT_2D &cc, const PUNT_2D &d, PUNT_2D *x) const
    {
        if (!(std::fabs(a.x - b.x) <= p) && !(std::fabs(cc.x - d.x) <= p)) return false;
        const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - cc.x, sy = d.y - cc.y;
        const double den = rx * sy - ry * sx;
        if (den == 0 || !std::isfinite(den)) return false;
        const double u = ((cc.x - a.x) * sy - (cc.y - a.y) * sx) / den;
        const double v = ((cc.x - a.x) * ry - (cc.y - a.y) * rx) / den;
        if (!(u > 0 && u < 1 && v > 0 && v < 1)) return false;
        const PUNT_2D y{a.x + u * rx, a.y + u * ry};
        if (Ig(y, a) || Ig(y, b) || Ig(y, cc) || Ig(y, d)) return false;
        *x = y;
        return true;
    }

    int FusionaTramsSuperposats(int64_t r, int64_t p_, int64_t q_, int64_t *eliminat);
    int TractaVertexsCoincidents(int64_t &a, uint32_t &s, int64_t &b, uint32_t &t);
    int TractaVertexSobreSegment(int64_t &a, uint32_t &s, int64_t &b, uint32_t &t, PUNT_2D peu);
    int TractaSegmentSobreVertex(int64_t &a, uint32_t &s, int64_t &b, uint32_t &t, PUNT_2D peu);
    int TractaCreuamentSegments(int64_t &a, uint32_t &s, int64_t &b, uint32_t &t, PUNT_2D x);
    int AcoblaVertexs(int64_t &a, uint32_t &s, int64_t &b, uint32_t &t, PUNT_2D x);
    int Decideix(int64_t &a, uint32_t s, int64_t &b, uint32_t t, bool coincidencia, bool altres);
    template <class F> int RecorreSegments(int64_t b, uint32_t t0, const ENVOLUPANT &e, F prova);
    int CercaPropia(int64_t &a);
    int CercaParella(int64_t &a, int64_t &b);
};

int Cerca::FusionaTramsSuperposats(int64_t r, int64_t p_, int64_t q_, int64_t *eliminat)
{
    *eliminat = -1;
    if (p_ < 0 && q_ < 0) return 0;
    int64_t d = -1;
    RetenFilesTessim reten(o, {&r, &p_, &q_, &d});
    PUNT_2D q;
    bool moure;
    if (q_ >= 0 && q_ != r) {
        uint32_t i = 1, j = 1;
        while (i < N(r) && j < N(q_) && Ig(V(r, i), V(q_, j))) i++, j++;
        if (i > 1) {
            i--, j--;
            if (Enganxa(V(r, i), &q, &moure)) return kSenseMemoria;
            if (moure) {
                const Moviment m = Mou(r, &i, q);
                if (m == MOVIMENT_SENSE_MEMORIA) return kSenseMemoria;
                if (m != MOGUT) return 1;
            }
            const PUNT_2D vq = V(q_, j);
            if (q.x != vq.x || q.y != vq.y) {
                const Moviment m = Mou(q_, &j, q);
                if (m == MOVIMENT_SENSE_MEMORIA) return kSenseMemoria;
                if (m != MOGUT) return 1;
            }
            // A move that closed a spike may have brought the vertex back onto the shared node: no stretch
            // is left to cut, and the rows are searched again as they now stand.
            if (i == 0 || j == 0) return 1;
            if (i != N(r) - 1) {
                if (const int dv = Divideix(r, i, nullptr); dv < 0) return dv;
                if (Abans(r, q_)) {
                    if (p_ >= 0) p_ = Seg(p_);
                    q_ = Seg(q_);
                }
            }
            if (j != N(q_) - 1)
                if (const int dv = Divideix(q_, j, nullptr); dv < 0) return dv;
            d = q_;
        }
    }
    if (d < 0 && p_ >= 0) {
        uint32_t i = 1, j = N(p_) - 1;
        bool bucle = false;
        while (i < N(r) && j > 0) {
            if (r == p_ && j - 1 == i) {
                if (Enganxa(V(r, i), &q, &moure)) return kSenseMemoria;
                if (moure) {
                    const Moviment m = Mou(r, &i, q);
                    if (m == MOVIMENT_SENSE_MEMORIA) return kSenseMemoria;
                    if (m != MOGUT) return 1;
                }
                if (j - 1 == 0 || j - 1 >= N(p_) - 1) return 0;
                if (const int dv = Divideix(p_, j - 1, nullptr); dv < 0) return dv;
                if (q_ >= 0 && Abans(p_, q_)) q_ = Seg(q_);
                d = Seg(p_);
                bucle = true;
                break;
            }
            if (!Ig(V(r, i), V(p_, j - 1))) break;
            i++, j--;
        }
        if (!bucle && i > 1) {
            i--;
            if (Enganxa(V(r, i), &q, &moure)) return kSenseMemoria;
            if (moure) {
                const Moviment m = Mou(r, &i, q);
                if (m == MOVIMENT_SENSE_MEMORIA) return kSenseMemoria;
                if (m != MOGUT) return 1;
            }
            const PUNT_2D vp = V(p_, j);
            if (q.x != vp.x || q.y != vp.y) {
                const Moviment m = Mou(p_, &j, q);
                if (m == MOVIMENT_SENSE_MEMORIA) return kSenseMemoria;
                if (m != MOGUT) return 1;
            }
            if (i == 0 || j + 1 >= N(p_)) return 1;
            if (j > 0) {
                if (const int dv = Divideix(p_, j, nullptr); dv < 0) return dv;
                if (q_ >= 0 && Abans(p_, q_)) q_ = Seg(q_);
                d = Seg(p_);
            } else d = p_;
            if (i != N(r) - 1) {
                if (const int dv = Divideix(r, i, nullptr); dv < 0) return dv;
                if (Abans(r, p_)) {
                    p_ = Seg(p_);
                    if (q_ >= 0) q_ = Seg(q_);
                    d = Seg(d);
                }
            }
        }
    }
    if (d < 0 || d == r) return 0;
    // The duplicate goes into R, with its links, side flags and heights.
    const bool invertit = !(N(r) >= 2 && N(d) >= 2 && Ig(V(r, 0), V(d, 0)) && Ig(V(r, 1), V(d, 1)));
    if (FusionaEnllacosArcs(c, uint32_t(r), uint32_t(d))) return kSenseMemoria;
    CopiaIndicadorsArc(c, uint32_t(r), uint32_t(d));
    if (c->Arc[d].NValorsZ > 0 && N(r) == N(d) && FusionaValorsZArcs(c, uint32_t(r), uint32_t(d), invertit))
        return kSenseMemoria;
    EliminaArc(c, uint32_t(d));
    c->NArcsEliminats++;
    *eliminat = d;
    return 1;
}

int Cerca::TractaVertexsCoincidents(int64_t &a, uint32_t &s, int64_t &b, uint32_t &t)
{
    int res = 0;
    const uint32_t na = N(a), nb = N(b);
    const bool s_darrer = s == na - 1;
    if (s > 0 && s < na - 1) {
        PUNT_2D q;
        bool moure;
        if (Enganxa(V(a, s), &q, &moure)) return kSenseMemoria;
        if (moure) {
            const Moviment m = Mou(a, &s, q);
            if (m == MOVIMENT_SENSE_MEMORIA) return kSenseMemoria;
            if (m != MOGUT) {
                if (Abans(b, a)) b = Ant(b);
                a = Ant(a);
                return 2;
            }
            // Within one row the move may have dropped vertices next to s, vertex t among them: t no longer
            // names the vertex it did, so the row is searched again as it now stands.
            if (a == b && N(a) != na) return 1;
            res = 1;
        }
        const PUNT_2D vb = V(b, t);
        if (q.x != vb.x || q.y != vb.y) {
            const Moviment m = Mou(b, &t, q);
            if (m == MOVIMENT_SENSE_MEMORIA) return kSenseMemoria;
            if (m == PLEGAT_MOVENT) {
                if (Abans(a, b)) a = Ant(a);
                b = Ant(b);
                return 2;
            }
            if (m == ELIMINAT_TANCANT) {
                b = Ant(b);
                return 2;
            }
            // Likewise for s.
            if (a == b && N(b) != nb) return 1;
            res = 1;
        }
    }
    const bool t_interior = t > 0 && t < N(b) - 1;
    const bool t_darrer = t == N(b) - 1;
    if (t_interior) {
        if (const int dv = Divideix(b, t, nullptr); dv < 0) return dv;
        res = 1;
    }
    const bool s_interior = s > 0 && s < N(a) - 1;
    if ((a != b || s != t) && s_interior) {
        if (const int dv = Divideix(a, s, nullptr); dv < 0) return dv;
        res = 1;
        if (Abans(a, b)) b = Seg(b);
    }
    if (s_darrer) return res;
    // Stretches shared from the node.
    const int64_t r = s > 0 ? Seg(a) : a;
    if (Fi(r) || Fi(b)) return res;
    int f = 0;
    int64_t d = -1;
    if (t == 0) {
        if (N(r) > 2 && N(b) > 2) f = FusionaTramsSuperposats(r, -1, b, &d);
    } else if (t_darrer && !t_interior) {
        if (N(r) > 2 && N(b) > 2) f = FusionaTramsSuperposats(r, b, -1, &d);
    } else if (!Fi(Seg(b)) && N(r) > 2 && N(b) > 2 && N(Seg(b)) > 2)
        f = FusionaTramsSuperposats(r, b, Seg(b), &d);
    if (f == kSenseMemoria || f == kPecaTancada) return f;
    if (f) {
        if (d >= 0 && Abans(d, a)) a = Ant(a);
        if (d >= 0 && Abans(d, b)) b = Ant(b);
        return 2;
    }
    return res;
}

// b.vt meets a.vs: it moves onto x (a.vs) and the two vertices are handled as coincident; a collapse of b
// steps a back, a removal of b steps b back.
int Cerca::AcoblaVertexs(int64_t &a, uint32_t &s, int64_t &b, uint32_t &t, PUNT_2D x)
{
    const Moviment m = Mou(b, &t, x);
    if (m == MOVIMENT_SENSE_MEMORIA) return kSenseMemoria;
    if (m == PLEGAT_MOVENT) {
        a = Ant(a);
        return 1;
    }
    if (m == ELIMINAT_TANCANT) {
        b = Ant(b);
        return 1;
    }
    return TractaVertexsCoincidents(a, s, b, t);
}

int Cerca::TractaVertexSobreSegment(int64_t &a, uint32_t &s, int64_t &b, uint32_t &t, PUNT_2D peu)
{
    PUNT_2D q;
    bool moure;
    if (Enganxa(V(a, s), &q, &moure)) return kSenseMemoria;
    if (moure) {
        const Moviment m = Mou(a, &s, q);
        if (m == MOVIMENT_SENSE_MEMORIA) return kSenseMemoria;
        if (m != MOGUT) {
            a = Ant(a);
            return 1;
        }
    }
    const PUNT_2D vs = V(a, s);
    if (t + 1 >= N(b)) return 1;
    const PUNT_2D bt = V(b, t), bt1 = V(b, t + 1);
    bool troba = (Ig(bt, peu) && Ig(bt, vs)) || (Ig(vs, peu) && Ig(bt, peu));
    if (!troba && ((Ig(bt1, peu) && Ig(bt1, vs)) || (Ig(vs, peu) && Ig(bt1, peu)))) {
        troba = true;
        t++;
    }
    if (!troba) {
        if (const int dv = Divideix(b, t, &vs); dv < 0) return dv;
        if (s > 0 && s < N(a) - 1) {
            if (const int dv = Divideix(a, s, nullptr); dv < 0) return dv;
            if (Abans(a, b)) b = Seg(b);
        }
        return 1;
    }
    return AcoblaVertexs(a, s, b, t, vs);
}

int Cerca::TractaSegmentSobreVertex(int64_t &a, uint32_t &s, int64_t &b, uint32_t &t, PUNT_2D peu)
{
    PUNT_2D q;
    bool moure;
    if (Enganxa(peu, &q, &moure)) return kSenseMemoria;
    const PUNT_2D bt = V(b, t);
    if (q.x != bt.x || q.y != bt.y) {
        const Moviment m = Mou(b, &t, q);
        if (m == MOVIMENT_SENSE_MEMORIA) return kSenseMemoria;
        if (m != MOGUT) return 1;
    }
    const PUNT_2D vb = V(b, t);
    bool coincideix = Ig(vb, V(a, s));
    if (!coincideix && s + 1 < N(a) && Ig(vb, V(a, s + 1))) {
        s++;
        coincideix = true;
    }
    if (!coincideix) {
        if (t > 0 && t < N(b) - 1)
            if (const int dv = Divideix(b, t, nullptr); dv < 0) return dv;
        if (s + 1 >= N(a)) return 1;
        if (const int dv = Divideix(a, s, &q); dv < 0) return dv;
        if (Abans(a, b)) b = Seg(b);
        return 1;
    }
    return AcoblaVertexs(a, s, b, t, V(a, s));
}

int Cerca::TractaCreuamentSegments(int64_t &a, uint32_t &s, int64_t &b, uint32_t &t, PUNT_2D x)
{
    PUNT_2D q;
    bool moure;
    if (Enganxa(x, &q, &moure)) return kSenseMemoria;
    // Rows crossing at a shallow angle run within the tolerance of each other far from the crossing: a third
    // row along both, searched before this node was made, may pass within the tolerance of it without a node
    // of its own near it (left so, it crossed their pieces a little way on). Rows near it are searched again.
    {
        const PUNT_2D as = V(a, s), as1 = V(a, s + 1), bt = V(b, t), bt1 = V(b, t + 1);
        const double ux = as1.x - as.x, uy = as1.y - as.y, vx = bt1.x - bt.x, vy = bt1.y - bt.y;
        if (std::fabs(ux * vy - uy * vx) < 0.5 * std::hypot(ux, uy) * std::hypot(vx, vy))
            moguts.push_back(ENVOLUPANT{q.x, q.x, q.y, q.y});
    }
    // b first, so that with a = b and s < t the index s stays valid.
    if (const int dv = Divideix(b, t, &q); dv < 0) return dv;
    if (const int dv = Divideix(a, s, &q); dv < 0) return dv;
    if (Abans(a, b)) b = Seg(b);
    return 1;
}

int Cerca::Decideix(int64_t &a, uint32_t s, int64_t &b, uint32_t t, bool coincidencia, bool altres)
{
    const PUNT_2D as = V(a, s), as1 = V(a, s + 1), bt = V(b, t), bt1 = V(b, t + 1);
    PUNT_2D peu;
    if (coincidencia && Ig(as, bt)) return TractaVertexsCoincidents(a, s, b, t);
    if (SobreSegment(as, bt, bt1, &peu)) return TractaVertexSobreSegment(a, s, b, t, peu);
    if (!altres) return 0;
    if (SobreSegment(bt, as, as1, &peu)) return TractaSegmentSobreVertex(a, s, b, t, peu);
    if ((InterseccioSegments(&as, &as1, &bt, &bt1, &peu) || CreuamentVora(as, as1, bt, bt1, &peu)) &&
        !SobreSegment(as1, bt, bt1, nullptr) && !SobreSegment(bt1, as, as1, nullptr))
        return TractaCreuamentSegments(a, s, b, t, peu);
    return 0;
}

// The segments t of b from t0 whose envelope comes near e, found through the block envelopes. A block whose
// envelope is away is skipped to its own last segment, which is tested on its own envelope.
template <class F>
int Cerca::RecorreSegments(int64_t b, uint32_t t0, const ENVOLUPANT &e, F prova)
{
    // A test that changed rows without saying so goes on at b's position, whichever row stands there.
    RetenFilesTessim reten(o, {&b});
    for (uint32_t t = t0; t + 1 < N(b);) {
        const ARC_TESSIM *fb = &c->Arc[b];
        if (t % 20 != 19 && !Prop(*EnvBlocArc(c, fb, 0, t / 20), e)) {
            if (Prop(*EnvBlocArc(c, fb, 1, t / 400), e)) t = t / 20 * 20 + 19;
            else if (Prop(*EnvBlocArc(c, fb, 2, t / 8000), e)) t = t / 400 * 400 + 399;
            else t = t / 8000 * 8000 + 7999;
            continue;
        }
        if (Prop(EnvSegment(b, t), e)) {
            const int r = prova(t);
            if (r) return r;
        }
        t++;
    }
    return 0;
}

int Cerca::CercaPropia(int64_t &a)
{
    for (uint32_t s = 0; s + 1 < N(a); s++) {
        const ENVOLUPANT e = EnvSegment(a, s);
        const int r = RecorreSegments(a, s + 1, e, [&](uint32_t t) {
            int64_t b = a;
            RetenFilesTessim reten(o, {&b});
            const bool adjacent = t == s + 1;
            return Decideix(a, s, b, t, !adjacent, !adjacent);
        });
        if (r) return r;
        // The last vertex against vertex s.
        uint32_t darrer = N(a) - 1, ss = s;
        const PUNT_2D l = V(a, darrer), vs = V(a, s), vs1 = V(a, s + 1);
        PUNT_2D peu;
        int64_t b = a;
        RetenFilesTessim reten(o, {&b});
        int res = 0;
        if (!Ig(l, vs)) {
            if (SobreSegment(l, vs, vs1, &peu)) res = TractaSegmentSobreVertex(a, ss, b, darrer, peu);
        } else if (s != darrer)
            res = TractaVertexsCoincidents(a, ss, b, darrer);
        if (res) return res;
    }
    return 0;
}

int Cerca::CercaParella(int64_t &a, int64_t &b)
{
    for (uint32_t s = 0; s + 1 < N(a); s++) {
        const ENVOLUPANT e = EnvSegment(a, s);
        if (!Prop(e, c->Arc[b].EnvBlocs.EnvTotal)) continue;
        const int r = RecorreSegments(b, 0, e, [&](uint32_t t) { return Decideix(a, s, b, t, !(s == 0 && t == 0), true); });
        if (r) return r;
        uint32_t darrer = N(b) - 1, ss = s;
        const PUNT_2D l = V(b, darrer), vs = V(a, s), vs1 = V(a, s + 1);
        PUNT_2D peu;
        int res = 0;
        if (!Ig(l, vs)) {
            if (SobreSegment(l, vs, vs1, &peu)) res = TractaSegmentSobreVertex(a, ss, b, darrer, peu);
        } else
            res = TractaVertexsCoincidents(a, ss, b, darrer);
        if (res) return res;
    }
    // a's last vertex against the segments of b.
    uint32_t darrer_a = N(a) - 1;
    const PUNT_2D p = V(a, darrer_a);
    const ENVOLUPANT e{p.x, p.x, p.y, p.y};
    return RecorreSegments(b, 0, e, [&](uint32_t t) {
        const PUNT_2D bt = V(b, t), bt1 = V(b, t + 1);
        PUNT_2D peu;
        uint32_t sa = darrer_a, tt = t;
        if (t == 0 || !Ig(p, bt)) {
            if (SobreSegment(p, bt, bt1, &peu)) return TractaVertexSobreSegment(a, sa, b, tt, peu);
            return 0;
        }
        return TractaVertexsCoincidents(a, sa, b, tt);
    });
}

// The ends of row a snapped through the list: 1 the row collapsed (the index holds the next row), 0 done,
// kSenseMemoria.
int EnganxaExtrems(Cerca &k, uint32_t a)
{
    for (int e = 0; e < 2; e++) {
        uint32_t v = e ? k.N(a) - 1 : 0;
        PUNT_2D q;
        bool moure;
        if (k.Enganxa(k.V(a, v), &q, &moure)) return kSenseMemoria;
        if (!moure) continue;
        // Rows searched against this one before may touch it where its end moved.
        const PUNT_2D x = k.V(a, v);
        k.AnotaMogut(a, v, q, std::hypot(q.x - x.x, q.y - x.y));
        const int r = ReemplacaVertexArc(k.c, a, &v, &q);
        if (r == 1) return 1;
        if (r) return kSenseMemoria;
    }
    return 0;
}

// One pass of the search over the rows (on a repeated pass, the rows near the places in k.zones). 0, 1 on
// failure.
int PassadaParelles(Cerca &k, uint8_t *canvi)
{
    CONTEXT_TESSIM *c = k.c;
    int64_t a = k.Seg(kAbansFilesTessim), b = kFiFilesTessim;
    RetenFilesTessim reten(k.o, {&a, &b});
    while (!k.Fi(a)) {
        // Between two rows nothing holds an offset into the pools: the gaps that splits leave are closed here,
        // and nothing but a and b holds a row's place: the rows are put back in order here.
        CompactaMagatzemsTessimSiCal(c);
        RenumeraSiCalOrdreFilesTessim(c);
        if (!k.N(a) || !k.PropDeZona(c->Arc[a].EnvBlocs.EnvTotal)) {
            a = k.Seg(a);
            continue;
        }
        const int re = EnganxaExtrems(k, uint32_t(a));
        if (re == kSenseMemoria) return 1;
        if (re == 1) {
            if (canvi) *canvi = 1;
            continue;
        }
        bool torna = false;
        for (;;) {
            const int r = k.CercaPropia(a);
            if (r == kSenseMemoria) return 1;
            if (!r) break;
            if (canvi) *canvi = 1;
            if (r == kPecaTancada) {
                // The row may now start or end where its closed piece met the rest: its ends are snapped
                // again before it is searched.
                k.Tancat(a);
                torna = true;
                break;
            }
            // A step back from row 0 takes row 0 again from its start.
            if (a < 0) {
                a = k.Seg(kAbansFilesTessim);
                torna = true;
                break;
            }
            if (k.Fi(a) || !k.N(a)) break;
        }
        if (torna) continue;
        if (k.Fi(a) || !k.N(a)) {
            a = k.Seg(a);
            continue;
        }
        for (b = k.Seg(a);;) {
            b = k.PrimeraCandidata(a, b);
            if (k.Fi(b)) break;
            // Two rows of one segment over the same two nodes are one piece: b goes into a now, as the
            // clean-up after the search would do, so that every later row meets the piece once and not
            // once per row that shares it (rows along one line would otherwise multiply with every overlap).
            if (k.N(a) == 2 && k.N(b) == 2) {
                const PUNT_2D a0 = k.V(a, 0), a1 = k.V(a, 1), b0 = k.V(b, 0), b1 = k.V(b, 1);
                const bool directe = k.Ig(b0, a0) && k.Ig(b1, a1);
                if (directe || (k.Ig(b1, a0) && k.Ig(b0, a1))) {
                    if (FusionaFilaRepetida(c, uint32_t(a), uint32_t(b), !directe)) return 1;
                    if (canvi) *canvi = 1;
                    continue;
                }
            }
            const int r = k.CercaParella(a, b);
            if (r == kSenseMemoria) return 1;
            if (!r) {
                b = k.Seg(b);
                continue;
            }
            if (canvi) *canvi = 1;
            CompactaMagatzemsTessimSiCal(c);
            if (r == kPecaTancada) {
                // As above; a later row that lost a piece has its ends snapped when it is taken as a.
                k.Tancat(a);
                torna = true;
                break;
            }
            if (a < 0) {
                a = k.Seg(kAbansFilesTessim);
                torna = true;
                break;
            }
            if (k.Fi(a) || !k.N(a)) break;
            if (!k.Abans(a, b)) b = k.Seg(a);
        }
        if (torna) continue;
        a = k.Seg(a);
    }
    return 0;
}

} // namespace

int CalculaInterseccionsParelles(CONTEXT_TESSIM *c, uint8_t *canvi)
{
    EstableixToleranciesTopologia(c->Tolerancies.Precisio, c->Tolerancies.Precisio);
    if (TancaArcsDegenerats(c)) return 1;
    ORDRE_FILES_TESSIM ordre;
    if (IniciaOrdreFilesTessim(c, &ordre)) return 1;
    // The rows back in order however the search ends.
    struct Acaba {
        CONTEXT_TESSIM *c;
        ~Acaba() { AcabaOrdreFilesTessim(c); }
    } acaba{c};
    Cerca k{c, c->Tolerancies.Precisio, &ordre, {}, {}, {}};
    if (PassadaParelles(k, canvi)) return 1;
    // Rows that a move brought near one another are searched again around the moves, including rows
    // searched before the move; a few rounds settle it (each round's moves are within the tolerance).
    // Nodes about a tolerance apart can hand rows back and forth through the foot rule, a round at a time:
    // a round that joined nodes so gives a few more, until that join's bound ends the cycle (stopped
    // early, the rows were left wherever the cycle stood, crossing one another).
    for (int ronda = 0, limit = 8; ronda < limit && ronda < kRondesMax && !k.moguts.empty(); ronda++) {
        const int64_t unions0 = k.nunions;
        k.zones.swap(k.moguts);
        k.moguts.clear();
        if (PassadaParelles(k, canvi)) return 1;
        if (k.nunions != unions0) limit = ronda + 1 + 8;
    }
    return 0;
}
