// The envelope of a list of 100,000 files (and of 1,000) through the list's envelope index, against finding
// it file by file: through each file's documentation (the REL, as every reader without the index must), and
// the plainest peer, reading the 48-byte header of each point file with fopen and fread. Also the whole
// index read back (every entry with its name). "ratio" is the index's time over each other side's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "geometry/env.h"
#include "vector/envllista.h"
#include "processos_bench.h"
#include "us_bench.h"

namespace {

namespace fs = std::filesystem;

double Segons(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

void Escriu(const std::string &cami, const std::string &text)
{
    FILE *f = fopen(cami.c_str(), "wb");
    if (!f) abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

struct Llista {
    std::string carpeta, llista;
    std::vector<std::string> fitxers;
};

// n point files of one point each, with a REL that states their extent, and a list naming them.
Llista Prepara(int n)
{
    Llista l;
    l.carpeta = fs::temp_directory_path().string() + "/bench_index_env_" + std::to_string(getpid()) + "_" +
                std::to_string(n);
    fs::create_directories(l.carpeta);
    std::string text;
    for (int i = 0; i < n; i++) {
        const double x = 400000.0 + 10.0 * (i % 1000), y = 4600000.0 + 10.0 * (i / 1000);
        std::string b(48, '\0');
        memcpy(&b[0], "PNT 1.1", 7);
        const double v[4] = {x, x, y, y};
        memcpy(&b[8], v, 32);
        const std::string nom = "p" + std::to_string(i);
        Escriu(l.carpeta + "/" + nom + ".pnt", b);
        char rel[256];
        snprintf(rel, sizeof rel, "[VERSIO]\r\nVersMetaDades=4\r\n[EXTENT]\r\nMinX=%.3f\r\nMaxX=%.3f\r\nMinY=%.3f\r\nMaxY=%.3f\r\n",
                 x, x, y, y);
        Escriu(l.carpeta + "/" + nom + "T.rel", rel);
        text += nom + ".pnt\r\n";
        l.fitxers.push_back(l.carpeta + "/" + nom + ".pnt");
    }
    l.llista = l.carpeta + "/llista.txt";
    Escriu(l.llista, text);
    return l;
}

void BM_EnvolupantLlista(benchmark::State &state)
{
    const int n = (int)state.range(0);
    Llista l = Prepara(n);
    const std::string llista = compat::WindowsPath(l.llista);
    // The same list under a name that has no index: computed file by file.
    const std::string sense = compat::WindowsPath(l.carpeta + "/copia.tx{");
    fs::copy_file(l.llista, l.carpeta + "/copia.tx{");
    if (ActualitzaIndexEnv(llista.c_str()) != 0) abort();

    double index = 0, tot = 0, rel = 0, capcaleres = 0;
    ENVOLUPANT e{}, f{};
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        if (CalculaEnvolupantLlistaFitxers(&e, llista.c_str()) != 0) abort();
        index += Segons(t);

        t = std::chrono::steady_clock::now();
        char **noms = nullptr;
        uint32_t k = 0;
        ENVOLUPANT *envs = LlegeixIndexEnv(llista.c_str(), &noms, &k, nullptr);
        if (!envs || k != (uint32_t)n) abort();
        free(envs);
        free(noms[0]);
        free(noms);
        tot += Segons(t);

        AlliberaCacheINI();
        t = std::chrono::steady_clock::now();
        if (CalculaEnvolupantLlistaFitxers(&f, sense.c_str()) != 0) abort();
        rel += Segons(t);
        AlliberaCacheINI();

        t = std::chrono::steady_clock::now();
        ENVOLUPANT g;
        InicialitzaEnvolupant(&g);
        for (const std::string &p : l.fitxers) {
            FILE *fp = fopen(p.c_str(), "rb");
            unsigned char b[48];
            if (!fp || fread(b, 1, 48, fp) != 48) abort();
            fclose(fp);
            ENVOLUPANT h;
            memcpy(&h, b + 8, 32);
            UneixEnvolupants(&g, &h);
        }
        capcaleres += Segons(t);
        benchmark::DoNotOptimize(g);
    }
    if (memcmp(&e, &f, sizeof e) != 0) abort();
    fs::remove_all(l.carpeta);
    const double it = (double)state.iterations();
    state.counters["index_ms"] = 1000 * index / it;
    state.counters["index_all_entries_ms"] = 1000 * tot / it;
    state.counters["rel_per_file_ms"] = 1000 * rel / it;
    state.counters["header_per_file_ms"] = 1000 * capcaleres / it;
    state.counters["ratio_rel"] = rel / index;
    state.counters["ratio_header"] = capcaleres / index;
    state.counters["ratio_all_entries_header"] = capcaleres / tot;
}

BENCHMARK(BM_EnvolupantLlista)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
// 200,000 small files are made for this one: a single pass.
BENCHMARK(BM_EnvolupantLlista)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (tvbench::DemanaUs(argc, argv)) return 2;
    if (int codi; tvtest::AnswerBuildDateQuery(argc, argv, &codi)) return codi;
    ModeMut = 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AlliberaCacheINI();
    return 0;
}
