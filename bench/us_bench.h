// A benchmark asked for "--help", or given an option that is not Google Benchmark's, prints its usage and
// ends with status 2 before it makes any data or starts any peer.
#pragma once

#include <cstdio>
#include <cstring>

namespace tvbench {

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
