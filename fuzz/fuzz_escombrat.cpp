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

#include "../tests/topo/net_escombrat.h"
#include "general/missatge.h"
#include "geometry/TopDBF_geom.h"
#include "topo/llistapunts.h"
#include "topo/tessim2r.h"
#include "topo/tessimf.h"

namespace {

using SegmentF = escombratnet::Segment;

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
            if (x.b.x < x.a.x - tol || (std::fabs(x.b.x - x.a.x) <= tol && x.b.y < x.a.y)) std::swap(x.a, x.b);
            s.push_back(x);
        }
    }
    return s;
}

// Every point of the segments of a within tol of the segments of b (ends and eight points between them).
// A stretch of a shorter than tol is not looked at (a point the other search may have closed), but every
// stretch of b, short ones too, covers: a node moved within the tolerance (an end taken to an event's X, a
// vertex taken as on a segment by the square and not by the circle) can leave a stretch just above tol on
// one side and just below it on the other, and a point is covered by whatever segment lies there.
bool Conte(const std::vector<SegmentF> &a, const std::vector<SegmentF> &b)
{
    const double tol = 4.0 * kPrecisio;
    for (const SegmentF &x : a) {
        if (std::hypot(x.a.x - x.b.x, x.a.y - x.b.y) < tol) continue;
        for (int k = 0; k <= 8; k++) {
            const PUNT_2D p{x.a.x + (x.b.x - x.a.x) * k / 8.0, x.a.y + (x.b.y - x.a.y) * k / 8.0};
            bool trobat = false;
            for (const SegmentF &y : b) trobat = trobat || escombratnet::DistanciaPuntSegment(p, y) < tol;
            if (!trobat) return false;
        }
    }
    return true;
}

// The rows of c checked clean: the message of the first fault, or empty.
std::string NoEsNet(const CONTEXT_TESSIM &c)
{
    std::vector<escombratnet::Segment> s;
    for (uint32_t r = 0; r < c.NArcs; r++) {
        const PUNT_2D *v = VertexsArc(&c, &c.Arc[r]);
        for (uint32_t k = 0; k + 1 < c.Arc[r].NVertexs; k++) s.push_back({v[k], v[k + 1]});
    }
    return escombratnet::NoEsNet(s, kPrecisio);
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
    // The pairwise search takes its lines as the input stage leaves them for it: consecutive vertices
    // closer than the tolerance kept once, and a line left with one vertex dropped. (The sweep does the
    // same itself while loading.)
    std::vector<std::vector<PUNT_2D>> filtrades;
    for (const auto &l : linies) {
        std::vector<PUNT_2D> f{l[0]};
        for (size_t k = 1; k < l.size(); k++)
            if (!PuntsDinsTolerancia(f.back().x, f.back().y, l[k].x, l[k].y, kPrecisio)) f.push_back(l[k]);
        if (f.size() >= 2) filtrades.push_back(f);
    }
    CONTEXT_TESSIM e{}, p{}, g{};
    if (!ConstrueixContext(&e, linies, TESSIM_ESCOMBRATGE) || !ConstrueixContext(&p, filtrades, TESSIM_PARELLES) ||
        !ConstrueixContext(&g, linies, TESSIM_ESCOMBRATGE))
        abort();
    double x = 0;
    // As the intersection phase runs it, the sweep may also give the rows up (2: a ring's end landing on its
    // start's event a tolerance or more away), leaving them as they were.
    const int rg = EscombraInterseccions(&g, &x);
    if (rg < 0 || rg > 2) {
        fprintf(stderr, "sweep result %d\n", rg);
        abort();
    }
    AlliberaContextTessim(&g);
    // The comparison looks at the sweep told to go on there, so that its own handling is fuzzed too.
    ESTAT_ESCOMBRAT esc;
    esc.AcceptaVertexsLlunyans = true;
    const int r = EscombraInterseccions(esc, &e, &x);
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
