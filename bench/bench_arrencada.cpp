// Start-up: a program of the suite that unpacks a package of one small file, against Info-ZIP's unzip doing
// the same, each run as a program from start to end (so start-up and exit count on both sides), the two
// interleaved, timed in processor time (user and system of the child). Prints the median of each side and
// unzip's time over ours (above 1: ours is faster), and the shared objects our program maps.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "compat/paths.h"
#include "general/stb.h"
#include "qxz/empaqueta.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"

#include "processos_bench.h"
#include "us_bench.h"

namespace fs = std::filesystem;

namespace {

// Processor seconds of one child run of `args`, or -1 when it fails.
double CPUFill(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_addopen(&accions, 1, "/dev/null", O_WRONLY, 0);
    const double abans = tvbench::TempsCPU();
    pid_t pid;
    int estat = 0;
    const bool be = posix_spawnp(&pid, argv[0], &accions, nullptr, argv.data(), environ) == 0 &&
                    waitpid(pid, &estat, 0) == pid && WIFEXITED(estat) && WEXITSTATUS(estat) == 0;
    posix_spawn_file_actions_destroy(&accions);
    return be ? tvbench::TempsCPU() - abans : -1;
}

double Mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Its two measured modes take their own arguments.
    const bool empaqueta = argc > 1 && std::strcmp(argv[1], "--empaqueta") == 0;
    if (!empaqueta && tvbench::DemanaUs(argc, argv, "--desempaqueta")) return 2;
    if (int codi; tvtest::AnswerBuildDateQuery(argc, argv, &codi)) return codi;
    // Packs the dataset of the map argv[3] into argv[2] through the library: the packing program that
    // bench_empaqueta runs against zip, start-up included on both sides.
    if (argc == 4 && empaqueta) {
        const std::string taules = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res/inst_qx10.exe");
        if (IniciaStb(taules.c_str(), 13) != 0) return 2;
        const bool be = EmpaquetaConjuntDades(compat::WindowsPath(argv[2]).c_str(), compat::WindowsPath(argv[3]).c_str(),
                                              nullptr, 0, nullptr, UBICACIO_QXZ_CAMI, 6, "", EMPAQUETA_CONJUNT, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, 0, nullptr) == 0;
        FinalitzaStb();
        return be ? 0 : 1;
    }
    // The program measured: unpacks argv[2] into argv[3] through the library (every member written).
    if (argc == 4 && std::strcmp(argv[1], "--desempaqueta") == 0) {
        DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(compat::WindowsPath(argv[3]).c_str(),
                                                  compat::WindowsPath(argv[2]).c_str(), 1, 0, nullptr, nullptr,
                                                  nullptr, nullptr, 0, nullptr);
        const bool be = d && d->n_entrades > 0 && d->n_membres_fallits == 0;
        AlliberaDirectoriQXZ(d);
        if (argc == 4 && std::getenv("TALVERA_BENCH_ARRENCADA_MAPES")) {
            std::ifstream maps("/proc/self/maps");
            std::vector<std::string> objectes;
            for (std::string l; std::getline(maps, l);) {
                size_t p = l.find('/');
                if (p != std::string::npos && l.find(".so", p) != std::string::npos) objectes.push_back(l.substr(p));
            }
            std::sort(objectes.begin(), objectes.end());
            objectes.erase(std::unique(objectes.begin(), objectes.end()), objectes.end());
            std::fprintf(stderr, "%zu shared objects mapped\n", objectes.size());
        }
        return be ? 0 : 1;
    }
    if (!tvbench::HiHaParells({"zip", "unzip"}, "zip and unzip")) return 1;
    const std::string exe = tvbench::ProgramaPropi();
    if (exe.empty()) return 1;
    const std::string carpeta = fs::temp_directory_path() / ("bench_arrencada_" + std::to_string(getpid()));
    fs::create_directories(carpeta + "/font");
    std::ofstream(carpeta + "/font/dades.txt") << std::string(2000, 'x') << "\n";
    if (!tvbench::ExecutaParell({"zip", "-q", "-6", carpeta + "/un.zip", "dades.txt"}, carpeta + "/font")) return 1;
    const long n = tvbench::Entorn("TALVERA_BENCH_ARRENCADA_N", 31);
    std::vector<double> nostre, seu;
    for (long i = 0; i < n; i++) {
        fs::remove_all(carpeta + "/a");
        fs::remove_all(carpeta + "/b");
        nostre.push_back(CPUFill({exe, "--desempaqueta", carpeta + "/un.zip", carpeta + "/a"}));
        seu.push_back(CPUFill({"unzip", "-q", "-o", carpeta + "/un.zip", "-d", carpeta + "/b"}));
        if (nostre.back() < 0 || seu.back() < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
    }
    setenv("TALVERA_BENCH_ARRENCADA_MAPES", "1", 1);
    fs::remove_all(carpeta + "/a");
    CPUFill({exe, "--desempaqueta", carpeta + "/un.zip", carpeta + "/a"});
    const double a = Mediana(nostre), b = Mediana(seu);
    std::printf("unpacking a package of one file as a program, median processor time of %ld runs each:\n"
                "  ours %.2f ms, unzip %.2f ms: ratio (unzip / ours) %.2f\n",
                n, 1000 * a, 1000 * b, a > 0 ? b / a : 0.0);
    fs::remove_all(carpeta);
    return 0;
}
