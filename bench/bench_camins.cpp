// Windows paths of files that do not exist, in a folder of 1,000 files and in one of 10: each run looks up
// 10,000 such names (in another case than any file there, as a product asks for REL files that are not
// there), against the kernel's own look-up of the same names as written (lstat), the least any case-blind
// look-up on Linux costs. Making the folders is not timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "comparacio.h"
#include "compat/paths.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCerques = 10000;

std::string CarpetaCamins()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_camins_" + std::to_string(getpid());
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path().string() + "/bench_camins_" + std::to_string(getpid()), ec);
        });
        return d;
    }();
    return c;
}

// A folder of n files "Full<i>.rel"; its Linux path.
std::string CarpetaDe(int n)
{
    std::string d = CarpetaCamins() + "/f" + std::to_string(n);
    if (!fs::exists(d)) {
        fs::create_directories(d);
        for (int i = 0; i < n; i++) {
            FILE *f = std::fopen((d + "/Full" + std::to_string(i) + ".rel").c_str(), "wb");
            if (!f) std::abort();
            std::fclose(f);
        }
    }
    return d;
}

// The missing names, as the product would write them and as Linux paths.
struct Noms {
    std::vector<std::string> windows, linux_paths;
};

const Noms &NomsDe(int n)
{
    static std::vector<std::pair<int, Noms>> fets;
    for (const auto &[k, noms] : fets)
        if (k == n) return noms;
    std::string d = CarpetaDe(n);
    std::string w = compat::WindowsPath(d);
    Noms noms;
    for (int i = 0; i < kCerques; i++) {
        std::string nom = "ABSENT" + std::to_string(i) + ".REL";
        noms.windows.push_back(w + "\\" + nom);
        noms.linux_paths.push_back(d + "/" + nom);
    }
    fets.push_back({n, std::move(noms)});
    return fets.back().second;
}

void Nostre(benchmark::State &state)
{
    const Noms &noms = NomsDe(int(state.range(0)));
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string &w : noms.windows) total += compat::LinuxPath(w).size();
        benchmark::DoNotOptimize(total);
    }
}

void Lstat(benchmark::State &state)
{
    const Noms &noms = NomsDe(int(state.range(0)));
    for (auto _ : state) {
        int absents = 0;
        struct stat st;
        for (const std::string &l : noms.linux_paths) absents += lstat(l.c_str(), &st) != 0;
        if (absents != kCerques) state.SkipWithError("a name that should be missing is there");
        benchmark::DoNotOptimize(absents);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    for (int n : {1000, 10})
        tvbench::Compara("missing_names_in_folder_of_" + std::to_string(n),
                         {{"ours", Nostre, {n}}, {"lstat", Lstat, {n}}});
    return tvbench::Executa(argc, argv);
}
