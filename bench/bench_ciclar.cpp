// Polygon building against GEOS polygonize on the same arcs: grids of square cells whose every edge is an
// arc, of about 63,000, 250,000 and 1,000,000 arcs. Ours reads the arc-node set from its files, traces the
// rings, measures the polygons and writes the polygon file, its table and documentation file; GEOS
// polygonizes the same arcs already in memory as line strings. The summary gives ours' speed over GEOS's at
// each size; the time per arc of the sizes shows how each grows. The rebuild of the built layer (its old
// polygons mapped to the new ones, renumbered, their table made again) is compared with the same GEOS run.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "compat/paths.h"
#include "general/stb.h"
#include "topo/ciclarX.h"
#include "vector/LibTop.h"

#include "comparacio.h"
#include "graella_bench.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

GEOSContextHandle_t Geos()
{
    static GEOSContextHandle_t h = GEOS_init_r();
    return h;
}

std::string Carpeta()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_ciclar_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

using graellabench::EscriuArcNod;
using graellabench::Graella;
using graellabench::Linia;

struct Joc {
    std::string base;
    std::vector<GEOSGeometry *> linies;
};

std::map<int, Joc> &Jocs()
{
    static std::map<int, Joc> j;
    return j;
}

void Prepara(int k)
{
    Joc &j = Jocs()[k];
    const std::vector<Linia> l = Graella(k);
    j.base = Carpeta() + "/graella" + std::to_string(k);
    EscriuArcNod(j.base, l);
    for (const Linia &x : l) {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(Geos(), unsigned(x.size()), 2);
        for (size_t i = 0; i < x.size(); i++) GEOSCoordSeq_setXY_r(Geos(), s, unsigned(i), x[i].x, x[i].y);
        j.linies.push_back(GEOSGeom_createLineString_r(Geos(), s));
    }
}

void BM_Ciclar_Nostre(benchmark::State &state)
{
    const Joc &j = Jocs()[int(state.range(0))];
    const std::string arc = compat::WindowsPath(j.base + ".arc"), pol = compat::WindowsPath(j.base + "_pol");
    for (auto _ : state)
        if (ConstrueixPoligonsDesDArcs(pol.c_str(), arc.c_str(), 0) != 0) state.SkipWithError("polygon building failed");
    state.counters["arcs"] = double(j.linies.size());
}

// A rebuild of the polygon layer built from the grid: its old polygons mapped to the new ones, renumbered and
// their table made again from the old one.
void PreparaRefa(int k)
{
    const Joc &j = Jocs()[k];
    const std::string arc = compat::WindowsPath(j.base + ".arc"), pol = compat::WindowsPath(j.base + "_orig");
    if (ConstrueixPoligonsDesDArcs(pol.c_str(), arc.c_str(), 0) != 0) std::abort();
}

void BM_Refa_Nostre(benchmark::State &state)
{
    const Joc &j = Jocs()[int(state.range(0))];
    const std::string pol = compat::WindowsPath(j.base + "_orig.pol"), refet = compat::WindowsPath(j.base + "_refet.pol");
    for (auto _ : state)
        if (ReconstrueixPoligons(refet.c_str(), pol.c_str(), 0) != 0) state.SkipWithError("rebuild failed");
    state.counters["arcs"] = double(j.linies.size());
}

void BM_Ciclar_GEOS(benchmark::State &state)
{
    const Joc &j = Jocs()[int(state.range(0))];
    for (auto _ : state) {
        GEOSGeometry *r = GEOSPolygonize_r(Geos(), j.linies.data(), unsigned(j.linies.size()));
        if (!r) state.SkipWithError("GEOS polygonize failed");
        else GEOSGeom_destroy_r(Geos(), r);
    }
    state.counters["arcs"] = double(j.linies.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, tvbench::kAmbMissatges)) return codi;
    const int mida_maxima = int(tvbench::Entorn("TALVERA_BENCH_GRAELLA", 707)); // 1,001,112 arcs
    for (int k : {mida_maxima / 4, mida_maxima / 2, mida_maxima}) {
        Prepara(k);
        tvbench::ComparaCPU("polygons of " + std::to_string(2 * k * (k + 1)) + " arcs",
                            {{"ours", BM_Ciclar_Nostre, {k}}, {"GEOS", BM_Ciclar_GEOS, {k}}});
    }
    // The rebuild against GEOS polygonizing the same arcs, at the two smaller sizes.
    for (int k : {mida_maxima / 4, mida_maxima / 2}) {
        PreparaRefa(k);
        tvbench::ComparaCPU("rebuild of the polygons of " + std::to_string(2 * k * (k + 1)) + " arcs",
                            {{"ours", BM_Refa_Nostre, {k}}, {"GEOS", BM_Ciclar_GEOS, {k}}});
    }
    const int r = tvbench::Executa(argc, argv);
    for (auto &[k, j] : Jocs())
        for (GEOSGeometry *g : j.linies) GEOSGeom_destroy_r(Geos(), g);
    std::error_code ec;
    fs::remove_all(Carpeta(), ec);
    return r;
}
