// The node file of a large arc set, built from the arcs' ends (sorting and grouping the ends, streaming the
// node lists, the node table and REL), against shapelib writing and reading the same arcs as a line
// shapefile (SHPWriteObject, SHPReadObject): both sides go through every arc once. Then the rings of
// polygon layers against shapelib reading the same polygons (anells_bench.h), and a whole polygon layer
// with its topology written and read against a polygon shapefile (capa_poligons_bench.h).
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "general/stb.h"
#include "vector/LibTop_nodes.h"

#include "anells_bench.h"
#include "capa_poligons_bench.h"
#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

const uint32_t kArcsBench = (uint32_t)tvbench::Entorn("TALVERA_BENCH_ARCS", 1000000);

std::string CarpetaVector()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_vector_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

// Arcs between the points of a 1000 x 1000 grid, so that ends meet at nodes of several arcs.
const std::vector<EXTREM_ARC> &ExtremsBench()
{
    static std::vector<EXTREM_ARC> e = [] {
        std::vector<EXTREM_ARC> v(2 * (size_t)kArcsBench);
        uint64_t s = 40105;
        auto Punt = [&s]() {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            return double((s >> 33) % 1000);
        };
        for (uint32_t i = 0; i < kArcsBench; i++) {
            double x0 = Punt(), y0 = Punt(), x1 = Punt(), y1 = Punt();
            OmpleExtremArc(&v[2 * (size_t)i], x0, y0, 0, i, 0);
            OmpleExtremArc(&v[2 * (size_t)i + 1], x1, y1, 1, i, 0);
        }
        return v;
    }();
    return e;
}

void BM_NodesArcs_Talvera(benchmark::State &state)
{
    const std::vector<EXTREM_ARC> &origen = ExtremsBench();
    std::vector<REGISTRE_ARC> arcs(kArcsBench);
    std::string base = CarpetaVector() + "/xarxa";
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<EXTREM_ARC> e = origen;
        state.ResumeTiming();
        uint32_t m = 0;
        if (ConstrueixFitxerNodes(base.c_str(), arcs.data(), &m, e.data(), kArcsBench, nullptr, nullptr, nullptr,
                                  false, 0, 0, 0, 0, 0, 0, 0, true) != 0)
            state.SkipWithError("node building failed");
        benchmark::DoNotOptimize(m);
    }
}

void BM_NodesArcs_Shapelib(benchmark::State &state)
{
    const std::vector<EXTREM_ARC> &e = ExtremsBench();
    std::string base = CarpetaVector() + "/linies";
    for (auto _ : state) {
        SHPHandle h = SHPCreate(base.c_str(), SHPT_ARC);
        if (!h) {
            state.SkipWithError("shapelib could not create the shapefile");
            break;
        }
        for (uint32_t i = 0; i < kArcsBench; i++) {
            double x[2] = {e[2 * (size_t)i].X, e[2 * (size_t)i + 1].X}, y[2] = {e[2 * (size_t)i].Y, e[2 * (size_t)i + 1].Y};
            SHPObject *o = SHPCreateSimpleObject(SHPT_ARC, 2, x, y, nullptr);
            SHPWriteObject(h, -1, o);
            SHPDestroyObject(o);
        }
        SHPClose(h);
        h = SHPOpen(base.c_str(), "rb");
        double suma = 0;
        for (uint32_t i = 0; h && i < kArcsBench; i++) {
            SHPObject *o = SHPReadObject(h, (int)i);
            if (o) suma += o->padfX[0];
            SHPDestroyObject(o);
        }
        if (h) SHPClose(h);
        benchmark::DoNotOptimize(suma);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The node table's field descriptions come from the message tables.
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, tvbench::kAmbMissatges)) return codi;
    ExtremsBench();
    tvbench::Compara("node file of 1,000,000 arcs",
                     {{"ours", BM_NodesArcs_Talvera}, {"shapelib", BM_NodesArcs_Shapelib}});
    anellsbench::Registra(CarpetaVector());
    bool be = capabench::Registra(CarpetaVector());
    int r = tvbench::Executa(argc, argv, [&be](tvbench::ResumComparacions &resum) { be = capabench::Comprova(resum) && be; });
    std::error_code ec;
    fs::remove_all(CarpetaVector(), ec);
    FinalitzaStb();
    return be ? r : 1;
}
