// Noding a real-like line network: the pairwise crossing search of arc-node building against GEOS's noder
// (GEOSNode) on the same lines. The network is a street grid with noise, cut into arcs between junctions of
// about ten segments each, crossed by a share of long diagonal lines that must be split wherever they cross.
//
// The pairwise search is quadratic by design (every pair of rows whose envelopes meet is looked at): it runs
// at 10,000 and 100,000 segments; at 1,000,000 only GEOS runs unless asked (the pairwise search takes minutes
// there), and the growth of each side shows in the times of the sizes they ran.
#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "comparacio.h"
#include "linies_geos_bench.h"
#include "tessim_bench.h"
#include "compat/paths.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "topo/tessim2.h"
#include "topo/tessim_directe.h"
#include "topo/tessimf.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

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

std::map<int64_t, std::vector<Linia>> &Xarxes()
{
    static std::map<int64_t, std::vector<Linia>> x;
    return x;
}

const std::vector<Linia> &XarxaDe(int64_t n)
{
    auto &x = Xarxes();
    if (!x.count(n)) x[n] = Xarxa(n);
    return x[n];
}

void BM_Noda_Nostre(benchmark::State &state)
{
    const std::vector<Linia> &l = XarxaDe(state.range(0));
    for (auto _ : state) {
        CONTEXT_TESSIM c{};
        c.Opcions = TESSIM_ARCS | TESSIM_PARELLES;
        c.Tolerancies.Precisio = 1e-5f;
        if (InicialitzaMagatzemEnvBlocs(&c.EnvBlocs, uint32_t(l.size())) || InicialitzaLlistaPuntsOrdenada(&c.Punts)) std::abort();
        for (const Linia &x : l) {
            const uint32_t p = c.NArcs;
            if (InsereixArc(&c, p)) std::abort();
            c.Arc[p].Vertex = c.NVertexs;
            if (!ReservaVertexs(&c, uint32_t(x.size()), x.data())) std::abort();
            c.Arc[p].NVertexs = uint32_t(x.size());
            if (CalculaEnvBlocsArc(&c, p)) std::abort();
        }
        if (CalculaInterseccionsParelles(&c, nullptr)) std::abort();
        benchmark::DoNotOptimize(c.NArcs);
        state.counters["rows"] = c.NArcs;
        AlliberaContextTessim(&c);
    }
}

void BM_Noda_GEOS(benchmark::State &state)
{
    const std::vector<Linia> &l = XarxaDe(state.range(0));
    GEOSContextHandle_t h = GEOS_init_r();
    for (auto _ : state) {
        GEOSGeometry *col = tvbench::MultiLiniaGEOS(h, l);
        GEOSGeometry *nodat = GEOSNode_r(h, col);
        if (!nodat) std::abort();
        state.counters["rows"] = GEOSGetNumGeometries_r(h, nodat);
        GEOSGeom_destroy_r(h, nodat);
        GEOSGeom_destroy_r(h, col);
    }
    GEOS_finish_r(h);
}

// ---- The direct input stage on a road-network-like ASCII layer ----

std::string Carpeta()
{
    static std::string c = [] {
        std::string d = std::filesystem::temp_directory_path().string() + "/bench_tessim_" + std::to_string(getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return c;
}

// n arcs of three vertices: streets of a grid between junctions, their middle vertex moved by noise.
std::string FitxerXarxa(int64_t n)
{
    const std::string base = Carpeta() + "/xarxa" + std::to_string(n);
    if (std::filesystem::exists(base + ".vec")) return base;
    FILE *f = fopen((base + ".vec").c_str(), "wb");
    std::mt19937_64 g{uint64_t(n)};
    std::uniform_real_distribution<double> soroll(-0.3, 0.3);
    const int64_t costat = int64_t(std::sqrt(double(n) / 2)) + 1;
    int64_t fets = 0;
    for (int64_t i = 0; i < costat && fets < n; i++)
        for (int64_t j = 0; j < costat && fets < n; j++)
            for (int dir = 0; dir < 2 && fets < n; dir++, fets++) {
                const double x = double(i) * 10, y = double(j) * 10;
                const double x1 = dir ? x + 10 : x, y1 = dir ? y : y + 10;
                std::fprintf(f, "%lld 3\n%.3f %.3f\n%.3f %.3f\n%.3f %.3f\n", (long long)fets, x, y, (x + x1) / 2 + soroll(g),
                             (y + y1) / 2 + soroll(g), x1, y1);
            }
    std::fprintf(f, "0 0\n");
    fclose(f);
    return base;
}

void BM_Directe(benchmark::State &state)
{
    const std::string base = FitxerXarxa(state.range(0));
    for (auto _ : state) {
        if (!tvbench::FeinaDirectaTessim(base + ".vec", base + "_r", 1e-3f)) {
            state.SkipWithError("the direct job failed");
            break;
        }
        state.counters["arcs"] = double(state.range(0));
    }
}

long PicMemoriaKB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, tvbench::kAmbMissatges)) return codi;
    // Memory per arc of the direct stage: the growth of the peak between sizes, each job run once here.
    if (tvbench::Entorn("TALVERA_BENCH_DIRECTE_MEMORIA", 0)) {
        long abans = PicMemoriaKB();
        int64_t n_abans = 0;
        for (int64_t n : {10000, 100000, 1000000}) {
            const std::string base = FitxerXarxa(n);
            if (!tvbench::FeinaDirectaTessim(base + ".vec", base + "_r", 1e-3f)) return 1;
            const long ara = PicMemoriaKB();
            std::printf("direct stage, %lld arcs: peak grew by %ld kB over %lld more arcs (%.0f bytes per arc)\n",
                        (long long)n, ara - abans, (long long)(n - n_abans), 1024.0 * double(ara - abans) / double(n - n_abans));
            abans = ara;
            n_abans = n;
        }
    }
    for (int64_t n : {10000, 100000, 1000000})
        tvbench::ComparaCPU("direct input stage, " + std::to_string(n) + " arcs", {{"ours", BM_Directe, {n}}}, 1);
    for (int64_t n : {10000, 100000}) {
        size_t segments = 0;
        for (const Linia &x : XarxaDe(n)) segments += x.size() - 1;
        std::printf("network of %lld: %zu lines, %zu segments\n", (long long)n, XarxaDe(n).size(), segments);
        tvbench::ComparaCPU("noding " + std::to_string(n) + " segments",
                            {{"ours pairwise", BM_Noda_Nostre, {n}}, {"GEOS", BM_Noda_GEOS, {n}}}, 1);
    }
    // TALVERA_BENCH_PARELLES_1M=1 runs the pairwise search at 1,000,000 segments too (minutes).
    if (tvbench::Entorn("TALVERA_BENCH_PARELLES_1M", 0))
        tvbench::ComparaCPU("noding 1000000 segments",
                            {{"ours pairwise", BM_Noda_Nostre, {1000000}}, {"GEOS", BM_Noda_GEOS, {1000000}}}, 1);
    else
        tvbench::ComparaCPU("noding 1000000 segments (GEOS only: the pairwise search is quadratic)",
                            {{"GEOS", BM_Noda_GEOS, {1000000}}}, 1);
    const int r = tvbench::Executa(argc, argv);
    std::error_code ec;
    std::filesystem::remove_all(Carpeta(), ec);
    FinalitzaStb();
    return r;
}
