// Comparisons of ours against a peer in one benchmark program. Every repetition (5, or
// TALVERA_BENCH_REPETICIONS) runs each side of every comparison once, the sides of a comparison one right
// after the other, so that a slower or faster spell of the machine falls on all of them. The summary takes
// each side's median time and gives ours' speed over each peer's: the peer's time over ours, above 1 ours
// is faster.
#pragma once

#include <benchmark/benchmark.h>

#include "processos_bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tvbench {

struct Costat {
    std::string nom;                              // "ours" first, then each peer by name
    std::function<void(benchmark::State &)> cos;  // the timed work
    std::vector<int64_t> args = {};               // state.range(i) of the body
    bool temps_manual = false;                    // the body sets its own iteration times
};

struct Comparacio {
    std::string nom;
    std::vector<Costat> costats;
    int64_t iteracions; // per run
    bool cpu = false;   // processor time of the whole process instead of elapsed time
};

// A peer script's side: each iteration runs the command, which prints the processor seconds its own work
// took, and that time is the iteration's. A failed run stops the side with `error`.
inline void TempsDeScriptPeer(benchmark::State &state, const std::string &ordre, const char *error)
{
    for (auto _ : state) {
        FILE *p = popen(ordre.c_str(), "r");
        double segons = -1;
        if (p) {
            if (fscanf(p, "%lf", &segons) != 1) segons = -1;
            if (pclose(p) != 0) segons = -1;
        }
        if (segons < 0) {
            state.SkipWithError(error);
            return;
        }
        state.SetIterationTime(segons);
    }
}

inline std::vector<Comparacio> &Comparacions()
{
    static std::vector<Comparacio> c;
    return c;
}

// A comparison: its sides, ours first; each run does `iteracions` iterations of its side.
inline void Compara(const std::string &nom, std::vector<Costat> costats, int64_t iteracions = 1)
{
    Comparacions().push_back({nom, std::move(costats), iteracions});
}

// The same, timed in processor time (user and system, every thread of the process): on a machine whose
// other cores are busy, the time spent waiting for one is no part of either side. A side that sets its own
// times (a peer run as a child process) measures them with TempsCPU.
inline void ComparaCPU(const std::string &nom, std::vector<Costat> costats, int64_t iteracions = 1)
{
    Comparacions().push_back({nom, std::move(costats), iteracions, true});
}

class ResumComparacions : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            std::string nom = r.run_name.function_name;
            nom = nom.substr(0, nom.rfind('#'));
            temps_[nom].push_back(Cpu(nom) ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime());
            for (const auto &[clau, valor] : r.counters) comptadors_[nom + "|" + clau].push_back(valor.value);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nSummary: median ms per run of each side; ratio = ours' speed / the peer's = the peer's time / "
                    "ours (above 1, ours is faster)\n");
        for (const Comparacio &c : Comparacions()) {
            const double nostre = Mediana(temps_[c.nom + "/" + c.costats[0].nom]);
            std::printf("%-40s %s %10.4g ms%s", c.nom.c_str(), c.costats[0].nom.c_str(), nostre, c.cpu ? " (CPU)" : "");
            for (size_t i = 1; i < c.costats.size(); i++) {
                const double peer = Mediana(temps_[c.nom + "/" + c.costats[i].nom]);
                std::printf("   %s %10.4g ms  ratio %6.2f", c.costats[i].nom.c_str(), peer, nostre > 0 ? peer / nostre : 0.0);
            }
            std::printf("\n");
        }
        if (despres_) despres_(*this);
    }
    // The median of a counter over a side's runs ("comparison/side"), 0 when it has none.
    double Comptador(const std::string &costat, const std::string &clau) { return Mediana(comptadors_[costat + "|" + clau]); }
    double Temps(const std::string &costat) { return Mediana(temps_[costat]); }
    std::function<void(ResumComparacions &)> despres_;

  private:
    // Whether a side ("comparison/side") is read in processor time: a side that sets its own times gives them.
    static bool Cpu(const std::string &costat)
    {
        for (const Comparacio &c : Comparacions())
            for (const Costat &s : c.costats)
                if (costat == c.nom + "/" + s.nom) return c.cpu && !s.temps_manual;
        return false;
    }
    static double Mediana(std::vector<double> v)
    {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> temps_, comptadors_;
};

// Registers every run in the order they go, runs them and prints the summary; `despres` adds lines of its own.
inline int Executa(int argc, char **argv, std::function<void(ResumComparacions &)> despres = nullptr)
{
    const int repeticions = (int)Entorn("TALVERA_BENCH_REPETICIONS", 5);
    for (int k = 0; k < repeticions; k++)
        for (const Comparacio &c : Comparacions())
            for (const Costat &s : c.costats) {
                const std::string nom = c.nom + "/" + s.nom + "#" + std::to_string(k);
                auto *b = benchmark::RegisterBenchmark(nom.c_str(), s.cos)
                              ->Unit(benchmark::kMillisecond)
                              ->Iterations(c.iteracions);
                if (s.temps_manual) b->UseManualTime();
                else if (c.cpu) b->MeasureProcessCPUTime();
                else b->UseRealTime();
                if (!s.args.empty()) b->Args(s.args);
            }
    benchmark::Initialize(&argc, argv);
    ResumComparacions resum;
    resum.despres_ = std::move(despres);
    benchmark::RunSpecifiedBenchmarks(&resum);
    benchmark::Shutdown();
    return 0;
}

} // namespace tvbench
