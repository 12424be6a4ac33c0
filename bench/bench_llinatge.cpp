// Reading and writing a generated lineage (n processes, 5n sources, every process with a party, texts, a
// date, a tolerance and its parameters) at n = 100, 1,000 and 10,000, against GLib's key files loading the
// same REL and fetching every key (the plain parse a reader cannot beat). The counters per process must
// stay flat as n grows: the cost is linear in the tree.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "../tests/support/llinatge_generat.h"
#include "compat/paths.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "metadata/qualitat.h"
#include "vector/enllac_capes.h"
#include "glib_bench.h"
#include "processos_bench.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

std::string CarpetaLlinatge()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_llinatge_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

double SegonsLlinatge(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

void BM_Llinatge(benchmark::State &state)
{
    const uint32_t n = (uint32_t)state.range(0);
    std::string linux_rel = CarpetaLlinatge() + "/generat" + std::to_string(n) + "P.rel";
    std::string rel = compat::WindowsPath(linux_rel);
    LLINATGE origen{};
    llinatge_generat::GeneraLlinatge(&origen, n, compat::WindowsPath(CarpetaLlinatge()));
    double escriptura = 0, lectura = 0, pla = 0;
    size_t suma = 0;
    for (auto _ : state) {
        FILE *f = fopen(linux_rel.c_str(), "wb");
        if (!f) abort();
        fputs("[VERSIO]\r\nVersMetaDades=5\r\n", f);
        fclose(f);
        OblidaFitxerINI(rel.c_str());

        auto t = std::chrono::steady_clock::now();
        if (EscriuLlinatge(&origen, rel.c_str(), nullptr, 0)) abort();
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str()); // written to the file
        escriptura += SegonsLlinatge(t);

        t = std::chrono::steady_clock::now();
        LLINATGE llegit{};
        LlegeixLlinatge(&llegit, rel.c_str(), nullptr, 0);
        OblidaFitxerINI(rel.c_str());
        lectura += SegonsLlinatge(t);
        if (ComparaLlinatge(&origen, &llegit, 0)) abort();
        AlliberaLlinatge(&llegit);

        t = std::chrono::steady_clock::now();
        suma += tvbench::LlegeixTotGLib(linux_rel.c_str());
        pla += SegonsLlinatge(t);
    }
    AlliberaLlinatge(&origen);
    benchmark::DoNotOptimize(suma);
    double it = (double)state.iterations();
    state.counters["write_ms"] = 1000 * escriptura / it;
    state.counters["read_ms"] = 1000 * lectura / it;
    state.counters["plain_ms"] = 1000 * pla / it;
    state.counters["read_ratio"] = lectura / pla;
    state.counters["write_us_per_process"] = 1e6 * escriptura / it / n;
    state.counters["read_us_per_process"] = 1e6 * lectura / it / n;
}

BENCHMARK(BM_Llinatge)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AlliberaCacheINI();
    fs::remove_all(CarpetaLlinatge());
    return 0;
}
