// Noding a real-like line network with the sweep-line crossing search of arc-node building, against the
// pairwise search and GEOS's noder (GEOSNode) on the same lines: a street grid with noise, cut into arcs of
// about ten segments between junctions, crossed by long diagonal lines that must be split wherever they
// cross. Sizes 100,000 and 1,000,000 segments (10,000 too, to show the growth).
//
// The pairwise search is quadratic: it runs at 10,000 and 100,000 segments only, and at 1,000,000 only when
// TALVERA_BENCH_PARELLES_1M=1 (minutes there).
#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "comparacio.h"
#include "compat/paths.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "topo/tessim2r.h"
#include "topo/tessimf.h"
#include "vector/enllac_capes.h"
#include "us_bench.h"

namespace {

using Linia = std::vector<PUNT_2D>;

// About n segments: a grid of g x g streets of ten-segment arcs between junctions, the junctions shared
// exactly, the vertices between them moved by noise; plus diagonals holding a tenth of the segments.
std::vector<Linia> Xarxa(int64_t n)
{
    std::mt19937_64 gen{uint64_t(n)};
    std::uniform_real_distribution<double> soroll(-0.3, 0.3);
    const int64_t g = std::max<int64_t>(2, int64_t(std::sqrt(double(n) * 0.9 / 20.0)));
    const double pas = 10.0;
    std::vector<Linia> l;
    for (int dir = 0; dir < 2; dir++)
        for (int64_t i = 0; i <= g; i++)
            for (int64_t j = 0; j < g; j++) {
                Linia a;
                for (int k = 0; k <= 10; k++) {
                    const double u = (double(j) + k / 10.0) * pas, v = double(i) * pas;
                    const bool extrem = k == 0 || k == 10;
                    const double w = v + (extrem ? 0 : soroll(gen));
                    a.push_back(dir ? PUNT_2D{w, u} : PUNT_2D{u, w});
                }
                l.push_back(a);
            }
    // Diagonals from side to side, in pieces of 10 segments.
    const double costat = double(g) * pas;
    std::uniform_real_distribution<double> pos(0, costat);
    int64_t diagonals = std::max<int64_t>(1, n / 10 / 200);
    for (int64_t d = 0; d < diagonals; d++) {
        const PUNT_2D a{0, pos(gen)}, b{costat, pos(gen)};
        for (int p = 0; p < 20; p++) {
            Linia x;
            for (int k = 0; k <= 10; k++) {
                const double t = (p * 10 + k) / 200.0;
                x.push_back({a.x + t * (b.x - a.x) + 0.01 * soroll(gen), a.y + t * (b.y - a.y) + 0.01 * soroll(gen)});
            }
            l.push_back(x);
        }
    }
    return l;
}

const std::vector<Linia> &XarxaDe(int64_t n)
{
    static std::map<int64_t, std::vector<Linia>> x;
    if (!x.count(n)) x[n] = Xarxa(n);
    return x[n];
}

void Carrega(CONTEXT_TESSIM *c, const std::vector<Linia> &l, uint32_t opcions)
{
    c->Opcions = TESSIM_ARCS | opcions;
    c->Tolerancies.Precisio = 1e-5f;
    if (InicialitzaMagatzemEnvBlocs(&c->EnvBlocs, uint32_t(l.size())) || InicialitzaLlistaPuntsOrdenada(&c->Punts)) std::abort();
    for (const Linia &x : l) {
        const uint32_t p = c->NArcs;
        if (InsereixArc(c, p)) std::abort();
        c->Arc[p].Vertex = c->NVertexs;
        c->Arc[p].Ordre = p;
        if (!ReservaVertexs(c, uint32_t(x.size()), x.data())) std::abort();
        c->Arc[p].NVertexs = uint32_t(x.size());
        if (CalculaEnvBlocsArc(c, p)) std::abort();
    }
}

void BM_Escombrat(benchmark::State &state)
{
    const std::vector<Linia> &l = XarxaDe(state.range(0));
    for (auto _ : state) {
        CONTEXT_TESSIM c{};
        Carrega(&c, l, TESSIM_ESCOMBRATGE);
        double x = 0;
        if (EscombraInterseccions(&c, &x) != 0) {
            state.SkipWithError("the sweep did not finish");
            AlliberaContextTessim(&c);
            break;
        }
        state.counters["rows"] = c.NArcs;
        AlliberaContextTessim(&c);
    }
}

void BM_Parelles(benchmark::State &state)
{
    const std::vector<Linia> &l = XarxaDe(state.range(0));
    for (auto _ : state) {
        CONTEXT_TESSIM c{};
        Carrega(&c, l, TESSIM_PARELLES);
        if (CalculaInterseccionsParelles(&c, nullptr)) std::abort();
        state.counters["rows"] = c.NArcs;
        AlliberaContextTessim(&c);
    }
}

void BM_GEOS(benchmark::State &state)
{
    const std::vector<Linia> &l = XarxaDe(state.range(0));
    GEOSContextHandle_t h = GEOS_init_r();
    for (auto _ : state) {
        std::vector<GEOSGeometry *> gs;
        gs.reserve(l.size());
        for (const Linia &x : l) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, uint32_t(x.size()), 2);
            for (uint32_t i = 0; i < x.size(); i++) GEOSCoordSeq_setXY_r(h, s, i, x[i].x, x[i].y);
            gs.push_back(GEOSGeom_createLineString_r(h, s));
        }
        GEOSGeometry *col = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, gs.data(), uint32_t(gs.size()));
        GEOSGeometry *nodat = GEOSNode_r(h, col);
        if (!nodat) std::abort();
        state.counters["rows"] = GEOSGetNumGeometries_r(h, nodat);
        GEOSGeom_destroy_r(h, nodat);
        GEOSGeom_destroy_r(h, col);
    }
    GEOS_finish_r(h);
}

} // namespace

int main(int argc, char **argv)
{
    if (tvbench::DemanaUs(argc, argv)) return 2;
    if (int codi; tvtest::AnswerBuildDateQuery(argc, argv, &codi)) return codi;
    EnllacaCapes();
    ModeMut = 1;
    std::string taules = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res/inst_qx10.exe");
    if (IniciaStb(taules.c_str(), 13) != 0) return 1;
    for (int64_t n : {10000, 100000}) {
        size_t segments = 0;
        for (const Linia &x : XarxaDe(n)) segments += x.size() - 1;
        std::printf("network of %lld: %zu lines, %zu segments\n", (long long)n, XarxaDe(n).size(), segments);
        tvbench::ComparaCPU("noding " + std::to_string(n) + " segments",
                            {{"ours sweep", BM_Escombrat, {n}}, {"ours pairwise", BM_Parelles, {n}}, {"GEOS", BM_GEOS, {n}}}, 1);
    }
    if (tvbench::Entorn("TALVERA_BENCH_PARELLES_1M", 0))
        tvbench::ComparaCPU("noding 1000000 segments", {{"ours sweep", BM_Escombrat, {1000000}},
                                                         {"ours pairwise", BM_Parelles, {1000000}},
                                                         {"GEOS", BM_GEOS, {1000000}}}, 1);
    else
        tvbench::ComparaCPU("noding 1000000 segments (no pairwise: quadratic)",
                            {{"ours sweep", BM_Escombrat, {1000000}}, {"GEOS", BM_GEOS, {1000000}}}, 1);
    return tvbench::Executa(argc, argv);
}
