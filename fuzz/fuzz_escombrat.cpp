// Segment sets for the sweep-line crossing search: the bytes are read as lines of 2 to 5 vertices on a
// coarse grid (so that shared points, collinear overlaps, vertical runs and many segments through one point
// are common), some moved off the grid by less or a little more than the tolerance. When the sweep
// finishes, its rows and those of the pairwise search of the same lines must cover the same ground (every
// point of either within four times the tolerance of the other), and each must be clean: no crossing and
// no vertex on a segment left clearly away from the segment's ends. Near the tolerance the two searches may
// choose different nodes (a square against a circle, a near-vertical segment taken as vertical), so the
// segments themselves are not matched one by one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "general/missatge.h"
#include "topo/llistapunts.h"
#include "topo/tessim2r.h"
#include "topo/tessimf.h"

namespace {

struct SegmentF {
    PUNT_2D a, b;
};

const float kPrecisio = 1e-3f;

bool ConstrueixContext(CONTEXT_TESSIM *c, const std::vector<std::vector<PUNT_2D>> &linies, uint32_t opcions)
{
    c->Opcions = TESSIM_ARCS | opcions;
    c->Tolerancies.Precisio = kPrecisio;
    if (InicialitzaMagatzemEnvBlocs(&c->EnvBlocs, 10) || InicialitzaLlistaPuntsOrdenada(&c->Punts)) return false;
    for (const auto &l : linies) {
        const uint32_t p = c->NArcs;
        if (InsereixArc(c, p)) return false;
        c->Arc[p].Vertex = c->NVertexs;
        c->Arc[p].Ordre = p;
        if (!ReservaVertexs(c, uint32_t(l.size()), l.data())) return false;
        c->Arc[p].NVertexs = uint32_t(l.size());
        if (CalculaEnvBlocsArc(c, p) == 2) return false;
    }
    return true;
}

std::vector<SegmentF> Segments(const CONTEXT_TESSIM &c)
{
    const double tol = 4.0 * kPrecisio;
    std::vector<SegmentF> s;
    for (uint32_t r = 0; r < c.NArcs; r++) {
        const PUNT_2D *v = VertexsArc(&c, &c.Arc[r]);
        for (uint32_t k = 0; k + 1 < c.Arc[r].NVertexs; k++) {
            SegmentF x{v[k], v[k + 1]};
            if (std::hypot(x.a.x - x.b.x, x.a.y - x.b.y) < tol) continue;
            if (x.b.x < x.a.x - tol || (std::fabs(x.b.x - x.a.x) <= tol && x.b.y < x.a.y)) std::swap(x.a, x.b);
            s.push_back(x);
        }
    }
    return s;
}

double DistanciaPuntSegment(const PUNT_2D &p, const SegmentF &s)
{
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, l2 = dx * dx + dy * dy;
    double u = l2 > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / l2 : 0.0;
    u = std::clamp(u, 0.0, 1.0);
    return std::hypot(p.x - (s.a.x + u * dx), p.y - (s.a.y + u * dy));
}

// Every point of the segments of a within tol of the segments of b (ends and eight points between them).
bool Conte(const std::vector<SegmentF> &a, const std::vector<SegmentF> &b)
{
    const double tol = 4.0 * kPrecisio;
    for (const SegmentF &x : a)
        for (int k = 0; k <= 8; k++) {
            const PUNT_2D p{x.a.x + (x.b.x - x.a.x) * k / 8.0, x.a.y + (x.b.y - x.a.y) * k / 8.0};
            bool trobat = false;
            for (const SegmentF &y : b) trobat = trobat || DistanciaPuntSegment(p, y) < tol;
            if (!trobat) return false;
        }
    return true;
}

// A result that is not clean: two of its segments crossing, or a vertex lying on a segment, clearly away
// (by twice the tolerance) from that segment's ends, at less than half the tolerance (inside the square
// and the circle of the tolerance alike, so that both searches must have made it a node). The message, or
// empty.
std::string NoEsNet(const CONTEXT_TESSIM &c)
{
    std::vector<SegmentF> s;
    for (uint32_t r = 0; r < c.NArcs; r++) {
        const PUNT_2D *v = VertexsArc(&c, &c.Arc[r]);
        for (uint32_t k = 0; k + 1 < c.Arc[r].NVertexs; k++) s.push_back({v[k], v[k + 1]});
    }
    const double t = kPrecisio;
    auto lluny = [&](const PUNT_2D &p, const SegmentF &y) {
        return std::hypot(p.x - y.a.x, p.y - y.a.y) > 2 * t && std::hypot(p.x - y.b.x, p.y - y.b.y) > 2 * t;
    };
    char m[200] = "";
    for (const SegmentF &x : s)
        for (const SegmentF &y : s) {
            for (const PUNT_2D &p : {x.a, x.b})
                if (lluny(p, y) && DistanciaPuntSegment(p, y) < 0.5 * t) {
                    snprintf(m, sizeof m, "vertex (%.6f %.6f) on (%.6f %.6f)-(%.6f %.6f)", p.x, p.y, y.a.x, y.a.y, y.b.x, y.b.y);
                    return m;
                }
            const double rx = x.b.x - x.a.x, ry = x.b.y - x.a.y, sx = y.b.x - y.a.x, sy = y.b.y - y.a.y;
            const double den = rx * sy - ry * sx;
            if (den == 0) continue;
            const double u = ((y.a.x - x.a.x) * sy - (y.a.y - x.a.y) * sx) / den;
            const double w = ((y.a.x - x.a.x) * ry - (y.a.y - x.a.y) * rx) / den;
            if (u <= 0 || u >= 1 || w <= 0 || w >= 1) continue;
            const PUNT_2D p{x.a.x + u * rx, x.a.y + u * ry};
            // Nearly parallel segments give a point from rounding alone: it must lie on both.
            if (lluny(p, x) && lluny(p, y) && DistanciaPuntSegment(p, x) < 0.5 * t && DistanciaPuntSegment(p, y) < 0.5 * t) {
                snprintf(m, sizeof m, "crossing at (%.6f %.6f) of (%.6f %.6f)-(%.6f %.6f) and (%.6f %.6f)-(%.6f %.6f)", p.x, p.y,
                         x.a.x, x.a.y, x.b.x, x.b.y, y.a.x, y.a.y, y.b.x, y.b.y);
                return m;
            }
        }
    return "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ModeMut = 1;
    if (size > 600) return 0;
    std::vector<std::vector<PUNT_2D>> linies;
    size_t i = 0;
    while (i < size && linies.size() < 40) {
        const int n = 2 + data[i++] % 4;
        std::vector<PUNT_2D> l;
        for (int k = 0; k < n && i + 1 < size; k++, i += 2) {
            // Grid of 16 x 16 with step 1; the top bit moves the point by 0.4 of the tolerance. The top
            // nibble of the second byte, when not 0, moves it further by 0.3 to 1.5 times the tolerance,
            // along X (bit 0x10 of the first byte), along Y (0x20) or along both (neither), backwards with
            // 0x40: the near-misses and near-contacts that the tolerance must decide.
            const double d = (data[i] & 0x80) ? 0.4 * kPrecisio : 0.0;
            double dx = 0, dy = 0;
            if (const int o = data[i + 1] >> 4) {
                const double m = (0.3 + 1.2 * (o - 1) / 14.0) * kPrecisio * ((data[i] & 0x40) ? -1.0 : 1.0);
                dx = (data[i] & 0x20) && !(data[i] & 0x10) ? 0.0 : m;
                dy = (data[i] & 0x10) && !(data[i] & 0x20) ? 0.0 : m;
            }
            l.push_back({double(data[i] & 0x0f) + d + dx, double(data[i + 1] & 0x0f) - d + dy});
        }
        if (l.size() >= 2) linies.push_back(l);
    }
    CONTEXT_TESSIM e{}, p{};
    if (!ConstrueixContext(&e, linies, TESSIM_ESCOMBRATGE) || !ConstrueixContext(&p, linies, TESSIM_PARELLES)) abort();
    double x = 0;
    const int r = EscombraInterseccions(&e, &x);
    uint8_t canvi = 0;
    // A sweep that could not vouch for its result (it failed, or snapped an X) leaves the work to the
    // pairwise search: only a finished, unsnapped sweep is compared.
    const bool ajustat = std::isfinite(x) && std::fabs(x) < 1e300;
    if (r == 0 && !ajustat) {
        // Both start from rows without degenerate stretches, as the sweep makes them first.
        if (TancaArcsDegenerats(&p) || CalculaInterseccionsParelles(&p, &canvi)) abort();
        const std::vector<SegmentF> se = Segments(e), sp = Segments(p);
        const std::string ne = NoEsNet(e), np = NoEsNet(p);
        if (!Conte(se, sp) || !Conte(sp, se) || !ne.empty() || !np.empty()) {
            for (const auto &[nom, v] : {std::pair{"sweep", &se}, std::pair{"pairwise", &sp}})
                for (const SegmentF &q : *v) fprintf(stderr, "%s (%.6f %.6f)-(%.6f %.6f)\n", nom, q.a.x, q.a.y, q.b.x, q.b.y);
            if (!ne.empty()) fprintf(stderr, "sweep not clean: %s\n", ne.c_str());
            if (!np.empty()) fprintf(stderr, "pairwise not clean: %s\n", np.c_str());
            abort();
        }
    } else if (r != 0 && r != 1) {
        fprintf(stderr, "sweep result %d\n", r);
        abort();
    }
    AlliberaContextTessim(&e);
    AlliberaContextTessim(&p);
    return 0;
}
