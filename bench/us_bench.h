// A benchmark asked for "--help", or given an option that is not Google Benchmark's, prints its usage and
// ends with status 2 before it makes any data or starts any peer. And where every benchmark makes its
// temporary folders and files: in TMPDIR, as every program that honours it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <string>

namespace tvbench {

// A template for mkdtemp or mkstemp ("name_XXXXXX") in TMPDIR, or in /tmp when that is unset or empty: a
// writable text that lives as long as the program, used as the char array it replaces.
inline char *PlantillaTemporal(const char *nom)
{
    static std::mutex m;
    static std::list<std::string> plantilles;
    const char *t = std::getenv("TMPDIR");
    std::string carpeta = t && t[0] ? t : "/tmp";
    while (carpeta.size() > 1 && carpeta.back() == '/') carpeta.pop_back();
    std::lock_guard<std::mutex> l(m);
    plantilles.push_back(carpeta + (carpeta == "/" ? "" : "/") + nom);
    return plantilles.back().data();
}

// `mode`: the option by which the benchmark starts itself as the program it measures (as its first
// argument), or null.
inline bool DemanaUs(int argc, char **argv, const char *mode = nullptr)
{
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (i == 1 && mode && std::strcmp(a, mode) == 0) return false; // the measured program: its own arguments
        const bool opcio = a[0] == '-' && a[1] != 0;
        const bool de_benchmark = std::strncmp(a, "--benchmark_", 12) == 0 || std::strcmp(a, "--v") == 0 ||
                                  std::strncmp(a, "--v=", 4) == 0;
        if (opcio && !de_benchmark) {
            std::fprintf(stderr,
                         "usage: %s [--benchmark_filter=REGEX] [--benchmark_format=console|json|csv] "
                         "[--benchmark_out=FILE] [--benchmark_list_tests] [--benchmark_...]\n"
                         "(Google Benchmark's options; the TALVERA_BENCH_... variables are in BUILD.md)\n",
                         argc > 0 ? argv[0] : "bench");
            return true;
        }
    }
    return false;
}

} // namespace tvbench
