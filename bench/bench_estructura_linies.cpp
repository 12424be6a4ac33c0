// Structuring a road-like network into polygons with attributes: our structuring of line layers (arc-node
// building, polygons of the faces, a label point per face and the transfer of a district layer's records to
// the faces) against GEOS's noder, polygonize and an STRtree join of each face's interior point with the
// districts, on the same lines. The network is a grid of streets between shared junctions, their middle
// vertices moved by noise, crossed by long diagonal roads that must be cut wherever they cross; the district
// layer is a 4 x 4 grid of squares over it.
//
// A second comparison structures a network of its own seed (so that no test's data is timed) into arcs and
// nodes with a tolerance of 1e-4, which turns on the near-approach snapping, against GEOS's noder on the
// same lines, at about 62,000 and 250,000 segments.
//
// TALVERA_BENCH_ESTRUCTURA_1M=1 runs the 1,000,000-segment size too (minutes on our side);
// TALVERA_BENCH_ESTRUCTURA_POLIGONS=0 leaves the polygon structuring out (for a profile of the other).
// TALVERA_BENCH_ESTRUCTURA_VOLCA=folder: instead of timing, writes the arcs and nodes that the job with
// tolerances makes of road networks, random walks and jittered grids there, to compare two builds byte for byte,
// with each job's processor time; TALVERA_BENCH_ESTRUCTURA_PASSEIG=n writes only a dense random walk of n steps
// (its clusters of near nodes), to see how the snapping grows.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "comparacio.h"
#include "linies_geos_bench.h"
#include "compat/paths.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "metadata/docdvc.h"
#include "tessim_bench.h"
#include "topo/ciclarX.h"
#include "topogen/enllac_analisi.h"
#include "topogen/estructura_linies.h"
#include "topogen/estructuracio.h"
#include "topo/tessim2.h"
#include "inici_bench.h"

namespace {

using LiniaBench = std::vector<PUNT_2D>;

std::string CarpetaEstructura()
{
    static std::string c = [] {
        std::string d = std::filesystem::temp_directory_path().string() + "/bench_estructura_" + std::to_string(getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return c;
}

// About n segments: streets of 4 segments between junctions of a g x g grid, and diagonals of 4-segment
// pieces holding about a tenth of the segments.
std::vector<LiniaBench> XarxaEstructura(int64_t n, double *costat, uint64_t llavor = 1)
{
    std::mt19937_64 gen{uint64_t(n) * 7 + llavor};
    std::uniform_real_distribution<double> soroll(-1.5, 1.5);
    const int64_t g = std::max<int64_t>(2, int64_t(std::sqrt(double(n) * 0.9 / 8.0)));
    const double pas = 10.0;
    std::vector<LiniaBench> l;
    for (int dir = 0; dir < 2; dir++)
        for (int64_t i = 0; i <= g; i++)
            for (int64_t j = 0; j < g; j++) {
                LiniaBench a;
                for (int k = 0; k <= 4; k++) {
                    const double u = (double(j) + k / 4.0) * pas, v = double(i) * pas + (k == 0 || k == 4 ? 0 : soroll(gen));
                    a.push_back(dir ? PUNT_2D{v, u} : PUNT_2D{u, v});
                }
                l.push_back(a);
            }
    *costat = double(g) * pas;
    std::uniform_real_distribution<double> pos(0.5, *costat - 0.5);
    const int64_t diagonals = std::max<int64_t>(1, n / 10 / 400);
    for (int64_t d = 0; d < diagonals; d++) {
        const PUNT_2D a{0.37, pos(gen)}, b{*costat - 0.41, pos(gen)};
        for (int p = 0; p < 100; p++) {
            LiniaBench x;
            for (int k = 0; k <= 4; k++) {
                const double t = (p * 4 + k) / 400.0;
                x.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
            }
            l.push_back(x);
        }
    }
    return l;
}

void EscriuVecEstructura(const std::string &base, const std::vector<LiniaBench> &l, double costat)
{
    FILE *f = fopen((base + ".vec").c_str(), "wb");
    for (size_t i = 0; i < l.size(); i++) {
        std::fprintf(f, "%zu %zu\n", i + 1, l[i].size());
        for (const PUNT_2D &p : l[i]) std::fprintf(f, "%.6f %.6f\n", p.x, p.y);
    }
    std::fprintf(f, "0 0\n");
    fclose(f);
    DOC_VECTOR doc{};
    snprintf(doc.titol, sizeof doc.titol, "%s", "xarxa");
    snprintf(doc.TipusId, sizeof doc.TipusId, "%s", "real");
    doc.CodiTipusId = 4;
    doc.TipusFitxer = FITXER_DOC_ASCII;
    snprintf(doc.TipusObjecte, sizeof doc.TipusObjecte, "%s", "line");
    snprintf(doc.SistemaReferencia, sizeof doc.SistemaReferencia, "%s", "plane");
    snprintf(doc.UnitatsReferencia, sizeof doc.UnitatsReferencia, "%s", "m");
    doc.UnitatDistancia = 1;
    doc.MinX = doc.MinY = -1;
    doc.MaxX = doc.MaxY = costat + 1;
    snprintf(doc.ErrorPosicio, sizeof doc.ErrorPosicio, "%s", "unknown");
    snprintf(doc.resolucio, sizeof doc.resolucio, "%s", "unknown");
    if (EscriuDocVector(&doc, (base + ".vec").c_str(), ".vec") != 0) std::abort();
    free(doc.comentaris);
}

struct JocEstructura {
    std::vector<LiniaBench> linies;
    std::vector<LiniaBench> districtes;
    std::string vec, districtes_pol;
    size_t segments = 0;
};

const JocEstructura &JocDe(int64_t n)
{
    static std::map<int64_t, JocEstructura> jocs;
    auto it = jocs.find(n);
    if (it != jocs.end()) return it->second;
    JocEstructura &j = jocs[n];
    double costat = 0;
    j.linies = XarxaEstructura(n, &costat);
    for (const auto &x : j.linies) j.segments += x.size() - 1;
    const std::string base = CarpetaEstructura() + "/xarxa" + std::to_string(n);
    EscriuVecEstructura(base, j.linies, costat);
    j.vec = base + ".vec";
    // Districts: a 4 x 4 grid of squares a little larger than the network, as a polygon layer.
    const double m = -0.5, c = (costat + 1) / 4;
    std::vector<LiniaBench> vores;
    for (int i = 0; i <= 4; i++) {
        vores.push_back({{m, m + i * c}, {m + 4 * c, m + i * c}});
        vores.push_back({{m + i * c, m}, {m + i * c, m + 4 * c}});
    }
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++) {
            const double x = m + i * c, y = m + k * c;
            j.districtes.push_back({{x, y}, {x + c, y}, {x + c, y + c}, {x, y + c}, {x, y}});
        }
    const std::string db = CarpetaEstructura() + "/districtes" + std::to_string(n);
    EscriuVecEstructura(db, vores, costat);
    if (!tvbench::FeinaDirectaTessim(db + ".vec", db + "_a", 1e-5f, true)) std::abort();
    j.districtes_pol = db + ".pol";
    if (ConstrueixPoligonsDesDArcs(j.districtes_pol.c_str(), (db + "_a.arc").c_str(), 0)) std::abort();
    return j;
}

void BM_EstructuraNostra(benchmark::State &state)
{
    const JocEstructura &j = JocDe(state.range(0));
    const std::string sortida = CarpetaEstructura() + "/cares" + std::to_string(state.range(0)) + ".pol";
    const char *entrades[] = {j.vec.c_str(), j.districtes_pol.c_str()};
    for (auto _ : state) {
        if (EstructuraCapesDeLinies(sortida.c_str(), entrades, 2, nullptr, 0) != 0) {
            state.SkipWithError("structuring failed");
            break;
        }
    }
    state.counters["segments"] = double(j.segments);
}

GEOSGeometry *LiniaGeosEstructura(GEOSContextHandle_t h, const LiniaBench &x)
{
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, uint32_t(x.size()), 2);
    for (uint32_t i = 0; i < x.size(); i++) GEOSCoordSeq_setXY_r(h, s, i, x[i].x, x[i].y);
    return GEOSGeom_createLineString_r(h, s);
}

void BM_EstructuraGEOS(benchmark::State &state)
{
    const JocEstructura &j = JocDe(state.range(0));
    GEOSContextHandle_t h = GEOS_init_r();
    for (auto _ : state) {
        // The same work: the lines and the districts' outlines noded, their faces, each face's district.
        std::vector<GEOSGeometry *> gs;
        for (const auto &x : j.linies) gs.push_back(LiniaGeosEstructura(h, x));
        for (const auto &x : j.districtes) gs.push_back(LiniaGeosEstructura(h, x));
        GEOSGeometry *col = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, gs.data(), uint32_t(gs.size()));
        GEOSGeometry *nodat = GEOSNode_r(h, col);
        std::vector<const GEOSGeometry *> peces;
        for (int i = 0; i < GEOSGetNumGeometries_r(h, nodat); i++) peces.push_back(GEOSGetGeometryN_r(h, nodat, i));
        GEOSGeometry *cares = GEOSPolygonize_r(h, peces.data(), uint32_t(peces.size()));
        std::vector<GEOSGeometry *> districtes;
        GEOSSTRtree *arbre = GEOSSTRtree_create_r(h, 10);
        for (const auto &x : j.districtes) {
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, uint32_t(x.size()), 2);
            for (uint32_t i = 0; i < x.size(); i++) GEOSCoordSeq_setXY_r(h, s, i, x[i].x, x[i].y);
            districtes.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0));
            GEOSSTRtree_insert_r(h, arbre, districtes.back(), districtes.back());
        }
        struct Cerca {
            GEOSContextHandle_t h;
            const GEOSGeometry *punt;
            int trobats;
        };
        int64_t amb_districte = 0;
        for (int i = 0; i < GEOSGetNumGeometries_r(h, cares); i++) {
            GEOSGeometry *punt = GEOSPointOnSurface_r(h, GEOSGetGeometryN_r(h, cares, i));
            Cerca c{h, punt, 0};
            GEOSSTRtree_query_r(
                h, arbre, punt,
                [](void *item, void *u) {
                    Cerca *c = static_cast<Cerca *>(u);
                    if (GEOSContains_r(c->h, static_cast<GEOSGeometry *>(item), c->punt) == 1) c->trobats++;
                },
                &c);
            amb_districte += c.trobats > 0;
            GEOSGeom_destroy_r(h, punt);
        }
        benchmark::DoNotOptimize(amb_districte);
        state.counters["faces"] = GEOSGetNumGeometries_r(h, cares);
        GEOSSTRtree_destroy_r(h, arbre);
        for (GEOSGeometry *d : districtes) GEOSGeom_destroy_r(h, d);
        GEOSGeom_destroy_r(h, cares);
        GEOSGeom_destroy_r(h, nodat);
        GEOSGeom_destroy_r(h, col);
    }
    GEOS_finish_r(h);
    state.counters["segments"] = double(j.segments);
}

// ---- Arcs and nodes with a tolerance ----

struct JocTolerancia {
    std::vector<LiniaBench> linies;
    std::string vec;
    size_t segments = 0;
};

const JocTolerancia &JocToleranciaDe(int64_t n)
{
    static std::map<int64_t, JocTolerancia> jocs;
    auto it = jocs.find(n);
    if (it != jocs.end()) return it->second;
    JocTolerancia &j = jocs[n];
    double costat = 0;
    j.linies = XarxaEstructura(n, &costat, 0x5eed);
    for (const auto &x : j.linies) j.segments += x.size() - 1;
    const std::string base = CarpetaEstructura() + "/xarxa_tol" + std::to_string(n);
    EscriuVecEstructura(base, j.linies, costat);
    j.vec = base + ".vec";
    return j;
}

constexpr float kToleranciaBench = 1e-4f;

void BM_ToleranciaNostra(benchmark::State &state)
{
    const JocTolerancia &j = JocToleranciaDe(state.range(0));
    const std::string sortida = CarpetaEstructura() + "/arcs_tol" + std::to_string(state.range(0)) + ".arc";
    const char *entrades[] = {j.vec.c_str()};
    for (auto _ : state) {
        if (EstructuraCapesVectorials(sortida.c_str(), entrades, 1, nullptr, nullptr, nullptr, 0, 0, kToleranciaBench) != 0) {
            state.SkipWithError("structuring failed");
            break;
        }
    }
    state.counters["segments"] = double(j.segments);
}

void BM_ToleranciaGEOS(benchmark::State &state)
{
    const JocTolerancia &j = JocToleranciaDe(state.range(0));
    GEOSContextHandle_t h = GEOS_init_r();
    for (auto _ : state) {
        GEOSGeometry *col = tvbench::MultiLiniaGEOS(h, j.linies);
        GEOSGeometry *nodat = GEOSNode_r(h, col);
        state.counters["pieces"] = GEOSGetNumGeometries_r(h, nodat);
        GEOSGeom_destroy_r(h, nodat);
        GEOSGeom_destroy_r(h, col);
    }
    GEOS_finish_r(h);
    state.counters["segments"] = double(j.segments);
}

// ---- Outputs to compare two builds ----

// A random walk of n steps that turns back on itself often, with sharp turns: its near approaches leave
// clusters of nodes closer than the tolerances.
std::vector<LiniaBench> PasseigVolca(int n, uint64_t llavor, double pas)
{
    std::mt19937_64 gen{llavor};
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<LiniaBench> l;
    PUNT_2D p{0, 0};
    LiniaBench x{p};
    for (int i = 0; i < n; i++) {
        p.x += pas * u(gen), p.y += pas * u(gen);
        x.push_back(p);
        if (x.size() >= 6) {
            l.push_back(x);
            x = {p};
        }
    }
    if (x.size() >= 2) l.push_back(x);
    return l;
}

// A k x k grid of two-vertex rows, each end moved by up to `soroll`, so that ends fall short, past and beside.
std::vector<LiniaBench> GraellaVolca(int k, uint64_t llavor, double soroll)
{
    std::mt19937_64 gen{llavor};
    std::uniform_real_distribution<double> u(-soroll, soroll);
    std::vector<LiniaBench> l;
    for (int i = 0; i <= k; i++)
        for (int j = 0; j < k; j++) {
            l.push_back({{j + u(gen), i + u(gen)}, {j + 1 + u(gen), i + u(gen)}});
            l.push_back({{i + u(gen), j + u(gen)}, {i + u(gen), j + 1 + u(gen)}});
        }
    return l;
}

// The job's arc and node files of each set, under `carpeta`: 0, or 1 when a job failed.
int VolcaTolerancies(const std::string &carpeta)
{
    std::filesystem::create_directories(carpeta);
    int errors = 0;
    auto Feina = [&](const std::string &nom, const std::vector<LiniaBench> &l, const TOLERANCIES_TOPOLOGIA &t) {
        double mx = 0;
        for (const auto &x : l)
            for (const PUNT_2D &p : x) mx = std::max({mx, std::fabs(p.x), std::fabs(p.y)});
        const std::string e = CarpetaEstructura() + "/volca_" + nom;
        EscriuVecEstructura(e, l, mx);
        const std::clock_t t0 = std::clock();
        const int r = FesArcNode({e + ".vec"}, nullptr, carpeta + "/" + nom, TESSIM_ARCS | TESSIM_AUTOMATIC, t, 0);
        std::printf("%s: %s, %.0f ms\n", nom.c_str(), r ? "failed" : "done", 1000.0 * double(std::clock() - t0) / CLOCKS_PER_SEC);
        errors += r != 0;
    };
    auto Totes = [](float v) {
        TOLERANCIES_TOPOLOGIA t{};
        t.Precisio = t.Pseudogeneralitzacio = t.SnapArcs = t.Escurcades = t.SnapNodes = t.Allargades = v;
        return t;
    };
    TOLERANCIES_TOPOLOGIA grups{};
    grups.Precisio = 1e-4f, grups.SnapArcs = 0.02f, grups.Escurcades = 0.05f, grups.SnapNodes = 0.03f;
    if (const long n = tvbench::Entorn("TALVERA_BENCH_ESTRUCTURA_PASSEIG", 0)) {
        Feina("passeig_" + std::to_string(n), PasseigVolca(int(n), 0xabc + 15, 0.1), grups);
        return errors ? 1 : 0;
    }
    for (uint64_t s = 0; s < 8; s++) {
        double costat = 0;
        const auto l = XarxaEstructura(int64_t(4000 + 7000 * s), &costat, 0xc0de + s);
        Feina("xarxa" + std::to_string(s), l, Totes(s < 4 ? 1e-4f : 0.05f * float(s - 3)));
    }
    for (uint64_t s = 0; s < 22; s++)
        Feina("passeig" + std::to_string(s), PasseigVolca(int(300 + 100 * s), 0xabc + s, s % 2 ? 0.3 : 1.0),
              s % 3 == 0 ? grups : Totes(s % 3 == 1 ? 1e-4f : 0.01f));
    for (uint64_t s = 0; s < 30; s++)
        Feina("graella" + std::to_string(s), GraellaVolca(int(10 + 3 * s), 0x9e1 + s, 0.002 + 0.004 * double(s % 5)),
              s % 2 ? grups : Totes(0.005f * float(1 + s % 4)));
    return errors ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapesAnalisi, tvbench::kAmbMissatges)) return codi;
    // The reference-system tables of the product are found in its resource folder, as the program's own.
    std::string res = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res");
    DirectoriTreball = res.data();
    if (const char *v = std::getenv("TALVERA_BENCH_ESTRUCTURA_VOLCA")) {
        const int r = VolcaTolerancies(v);
        std::error_code ec;
        std::filesystem::remove_all(CarpetaEstructura(), ec);
        FinalitzaStb();
        return r;
    }
    std::vector<int64_t> mides = {10000, 100000};
    if (tvbench::Entorn("TALVERA_BENCH_ESTRUCTURA_1M", 0)) mides.push_back(1000000);
    if (const char *p = std::getenv("TALVERA_BENCH_ESTRUCTURA_POLIGONS"); p && std::string(p) == "0") mides.clear();
    for (int64_t n : mides) {
        std::printf("network of about %lld segments: %zu segments in %zu lines\n", (long long)n, JocDe(n).segments,
                    JocDe(n).linies.size());
        tvbench::ComparaCPU("structuring " + std::to_string(n) + " segments into polygons with attributes",
                            {{"ours", BM_EstructuraNostra, {n}}, {"GEOS node+polygonize+STRtree", BM_EstructuraGEOS, {n}}},
                            1);
    }
    for (int64_t n : {int64_t(62500), int64_t(250000)}) {
        std::printf("network of about %lld segments with a tolerance: %zu segments in %zu lines\n", (long long)n,
                    JocToleranciaDe(n).segments, JocToleranciaDe(n).linies.size());
        tvbench::ComparaCPU("arcs and nodes of " + std::to_string(n) + " segments, tolerance 1e-4",
                            {{"ours", BM_ToleranciaNostra, {n}}, {"GEOS node", BM_ToleranciaGEOS, {n}}}, 1);
    }
    const int r = tvbench::Executa(argc, argv);
    std::error_code ec;
    std::filesystem::remove_all(CarpetaEstructura(), ec);
    FinalitzaStb();
    return r;
}
