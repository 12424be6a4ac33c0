// Segment sets for the sweep-line crossing search: the bytes are read as lines of 2 to 5 vertices on a
// coarse grid (so that shared points, collinear overlaps, vertical runs and many segments through one point
// are common), some moved off the grid by less than the tolerance. When the sweep finishes, its rows must
// give the same segments as the pairwise search of the same lines (undirected, within the tolerance).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Every segment of a within tol of one of b.
bool Conte(const std::vector<SegmentF> &a, const std::vector<SegmentF> &b)
{
    const double tol = 4.0 * kPrecisio;
    for (const SegmentF &x : a) {
        bool trobat = false;
        for (const SegmentF &y : b)
            trobat = trobat || (std::hypot(x.a.x - y.a.x, x.a.y - y.a.y) < tol && std::hypot(x.b.x - y.b.x, x.b.y - y.b.y) < tol);
        if (!trobat) return false;
    }
    return true;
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
            // Grid of 16 x 16 with step 1; the top bit moves the point by 0.4 of the tolerance.
            const double d = (data[i] & 0x80) ? 0.4 * kPrecisio : 0.0;
            l.push_back({double(data[i] & 0x0f) + d, double(data[i + 1] & 0x0f) - d});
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
        if (!Conte(se, sp) || !Conte(sp, se)) {
            for (const auto &[nom, v] : {std::pair{"sweep", &se}, std::pair{"pairwise", &sp}})
                for (const SegmentF &q : *v) fprintf(stderr, "%s (%.6f %.6f)-(%.6f %.6f)\n", nom, q.a.x, q.a.y, q.b.x, q.b.y);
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
