// Helpers of the benchmarks that run programs: the environment's settings, processor time, and peer
// programs run as children. Apart from the comparisons (comparacio.h), so that a benchmark whose measured
// program is itself links no benchmark library.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// A bench that records a lineage is asked for its build date by being started again with
// "/DATA_COMPILACIO=FILE": it answers as every program of the suite does (its main's first line), or that
// child would run the whole bench again, and its own children too.
#include "../tests/support/data_compilacio.h"

extern char **environ;

namespace tvbench {

inline long Entorn(const char *nom, long per_defecte)
{
    const char *n = std::getenv(nom);
    long v = n ? std::atol(n) : 0;
    return v > 0 ? v : per_defecte;
}

// The full path of this program, for children that are this program again (argv[0] may be relative or a
// bare name found on the PATH, which a child started elsewhere would not find); "" when it cannot be read.
inline std::string ProgramaPropi()
{
    char exe[4096] = {};
    const ssize_t m = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return m > 0 ? std::string(exe, size_t(m)) : std::string();
}

// Processor time (user and system) of this process and of the children it has waited for, in seconds.
inline double TempsCPU()
{
    double t = 0;
    for (int qui : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(qui, &u);
        t += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    }
    return t;
}

// Runs a peer program to the end, found on the PATH, in `carpeta` when one is given (zip -r names members
// after its working folder), with its standard output thrown away; false when it cannot run or fails.
inline bool ExecutaParell(const std::vector<std::string> &args, const std::string &carpeta = "")
{
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_addopen(&accions, 1, "/dev/null", O_WRONLY, 0);
    if (!carpeta.empty()) posix_spawn_file_actions_addchdir_np(&accions, carpeta.c_str());
    pid_t pid;
    const int r = posix_spawnp(&pid, argv[0], &accions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&accions);
    int estat = 0;
    return r == 0 && waitpid(pid, &estat, 0) == pid && WIFEXITED(estat) && WEXITSTATUS(estat) == 0;
}

// The processor time a peer program spends starting and ending, to take off each timed run of it, so that
// it compares with ours run in the process: the median over `n` runs of `args` that do no work (its version
// or usage text), whatever their exit code.
inline double ArrencadaParell(const std::vector<std::string> &args, int n = 9)
{
    std::vector<double> t;
    for (int i = 0; i < n; i++) {
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t accions;
        posix_spawn_file_actions_init(&accions);
        posix_spawn_file_actions_addopen(&accions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&accions, 2, "/dev/null", O_WRONLY, 0);
        const double abans = TempsCPU();
        pid_t pid;
        int estat = 0;
        if (posix_spawnp(&pid, argv[0], &accions, nullptr, argv.data(), environ) == 0) waitpid(pid, &estat, 0);
        t.push_back(TempsCPU() - abans);
        posix_spawn_file_actions_destroy(&accions);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The largest resident set of a program, in MB, as GNU time reports it into `informe`: time starts it from its
// own small process (a child spawned straight from this one would count this one's memory from before its
// exec). -1 when it cannot run.
inline double PicMemoriaPrograma(const std::vector<std::string> &ordre, const std::string &informe)
{
    std::vector<std::string> args = {"time", "-f", "%M", "-o", informe};
    args.insert(args.end(), ordre.begin(), ordre.end());
    if (!ExecutaParell(args)) return -1;
    FILE *f = fopen(informe.c_str(), "r");
    if (!f) return -1;
    double kb = -1;
    if (fscanf(f, "%lf", &kb) != 1) kb = -1;
    fclose(f);
    return kb / 1024;
}

// True when every peer program is on the PATH; otherwise says which one is missing and which Debian packages
// bring them: without its peers a comparison says nothing.
inline bool HiHaParells(const std::vector<std::string> &parells, const char *paquets)
{
    const char *cami = std::getenv("PATH");
    for (const std::string &parell : parells) {
        bool trobat = false;
        std::string carpetes = cami ? cami : "";
        for (size_t i = 0; !trobat && i <= carpetes.size();) {
            size_t j = carpetes.find(':', i);
            if (j == std::string::npos) j = carpetes.size();
            const std::string carpeta = j > i ? carpetes.substr(i, j - i) : ".";
            trobat = access((carpeta + "/" + parell).c_str(), X_OK) == 0;
            i = j + 1;
        }
        if (!trobat) {
            std::fprintf(stderr, "peer %s is missing (Debian packages %s)\n", parell.c_str(), paquets);
            return false;
        }
    }
    return true;
}

} // namespace tvbench
