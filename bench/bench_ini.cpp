// Reading profiles against GLib's key files on the same text: profiles of 100,000 and 1,000,000 sections
// (about 10 and 110 MB) and a REL of 1,000 sections, each read whole from disk and one key looked up, the
// two readers taking turns in every repetition. The ratio column is GLib's time over ours: above 1 we are
// faster.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <time.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "vector/enllac_capes.h"
#include "processos_bench.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

std::string Carpeta()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_ini_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

// A profile of n sections, each of the given keys with values of some length. With `repetides`, one
// section in that many appears a second time at the end with a key of its own, as profiles edited by hand
// and joined from pieces do: both readers merge the two.
std::string EscriuPerfil(const std::string &nom, int seccions, int claus, int repetides = 0)
{
    std::string cami = Carpeta() + "/" + nom;
    FILE *f = fopen(cami.c_str(), "wb");
    if (!f) abort();
    for (int s = 0; s < seccions; s++) {
        fprintf(f, "[SECCIO_%d]\r\n", s);
        for (int k = 0; k < claus; k++)
            fprintf(f, "Clau%d=Valor %d de la seccio %d, un text prou llarg\r\n", k, k, s);
        fputs("\r\n", f);
    }
    for (int s = 0; repetides > 0 && s < seccions; s += repetides)
        fprintf(f, "[SECCIO_%d]\r\nAfegida=Valor afegit a la seccio %d\r\n\r\n", s, s);
    fclose(f);
    return cami;
}

// Page faults of the process so far: memory asked of the system afresh costs one for every page touched.
long Faltes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// Processor time of this thread (user and system): on a machine whose other cores are busy, the time the
// thread waited for one is no part of either reader.
double Rellotge()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double Segons(double a) { return Rellotge() - a; }

void Compara(benchmark::State &state, const std::string &cami, int seccions)
{
    std::string w = compat::WindowsPath(cami);
    std::string seccio = "SECCIO_" + std::to_string(seccions / 2);
    double nostre = 0, glib = 0;
    size_t suma = 0;
    for (auto _ : state) {
        double t = Rellotge();
        char b[256];
        suma += LlegeixCadenaINI(seccio.c_str(), "Clau1", "", b, sizeof b, w.c_str());
        OblidaFitxerINI(w.c_str());
        nostre += Segons(t);

        t = Rellotge();
        GKeyFile *k = g_key_file_new();
        if (!g_key_file_load_from_file(k, cami.c_str(), G_KEY_FILE_NONE, nullptr)) abort();
        gchar *v = g_key_file_get_string(k, seccio.c_str(), "Clau1", nullptr);
        suma += v ? strlen(v) : 0;
        g_free(v);
        g_key_file_free(k);
        glib += Segons(t);
    }
    benchmark::DoNotOptimize(suma);
    double n = (double)state.iterations();
    state.counters["talvera_ms"] = 1000 * nostre / n;
    state.counters["glib_ms"] = 1000 * glib / n;
    state.counters["glib_over_ours"] = glib / nostre;
    state.counters["MB"] = (double)fs::file_size(cami) / 1e6;
}

void BM_Perfil100000Seccions(benchmark::State &state)
{
    static std::string cami = EscriuPerfil("gran.ini", 100000, 2);
    Compara(state, cami, 100000);
}

// A tenth of the sections: with a linear reader the time is a tenth too.
void BM_Perfil10000Seccions(benchmark::State &state)
{
    static std::string cami = EscriuPerfil("mitja.ini", 10000, 2);
    Compara(state, cami, 10000);
}

// A million sections: the reading stays linear up there.
void BM_Perfil1000000Seccions(benchmark::State &state)
{
    static std::string cami = EscriuPerfil("milio.ini", 1000000, 2);
    Compara(state, cami, 1000000);
}

// A million sections, one in a thousand of them repeated at the end.
void BM_Perfil1000000SeccionsRepetides(benchmark::State &state)
{
    static std::string cami = EscriuPerfil("milio_repetides.ini", 1000000, 2, 1000);
    Compara(state, cami, 1000000);
}

void BM_REL1000Seccions(benchmark::State &state)
{
    static std::string cami = EscriuPerfil("capa.rel", 1000, 3);
    Compara(state, cami, 1000);
}

// The two sizes read in turn within every repetition (and GLib's reader likewise), so that neither size
// finds the memory the other left warm or cold: the time of the large one over that of the one a tenth its
// size shows whether reading is linear (a ratio near 10). The counters keep the names of the first pair,
// 100,000 over 10,000 sections; the second pair is 1,000,000 over 100,000, one section in a thousand
// repeated.
void Alternats(benchmark::State &state, const std::string &gran, const std::string &mitja, int n_gran)
{
    const std::string camins[2] = {gran, mitja};
    const int seccions[2] = {n_gran, n_gran / 10};
    double nostre[2] = {0, 0}, glib[2] = {0, 0}, faltes[2] = {0, 0};
    size_t suma = 0;
    auto ronda = [&](int volta, bool compta) {
        for (int j = 0; j < 2; j++) {
            int i = (j + volta) % 2; // which size goes first changes every repetition
            std::string w = compat::WindowsPath(camins[i]), seccio = "SECCIO_" + std::to_string(seccions[i] / 2);
            long f0 = Faltes();
            double t = Rellotge();
            char b[256];
            suma += LlegeixCadenaINI(seccio.c_str(), "Clau1", "", b, sizeof b, w.c_str());
            OblidaFitxerINI(w.c_str());
            if (compta) nostre[i] += Segons(t), faltes[i] += double(Faltes() - f0);

            t = Rellotge();
            GKeyFile *k = g_key_file_new();
            if (!g_key_file_load_from_file(k, camins[i].c_str(), G_KEY_FILE_NONE, nullptr)) abort();
            gchar *v = g_key_file_get_string(k, seccio.c_str(), "Clau1", nullptr);
            suma += v ? strlen(v) : 0;
            g_free(v);
            g_key_file_free(k);
            if (compta) glib[i] += Segons(t);
        }
    };
    // One round untimed first: the repetitions show the steady cost, not the process's first touch of memory.
    ronda(1, false);
    int volta = 0;
    for (auto _ : state) ronda(volta++, true);
    benchmark::DoNotOptimize(suma);
    double n = (double)state.iterations();
    state.counters["talvera_100k_ms"] = 1000 * nostre[0] / n;
    state.counters["talvera_10k_ms"] = 1000 * nostre[1] / n;
    state.counters["talvera_100k_over_10k"] = nostre[0] / nostre[1];
    state.counters["talvera_100k_faults"] = faltes[0] / n;
    state.counters["talvera_10k_faults"] = faltes[1] / n;
    state.counters["glib_100k_ms"] = 1000 * glib[0] / n;
    state.counters["glib_10k_ms"] = 1000 * glib[1] / n;
    state.counters["glib_100k_over_10k"] = glib[0] / glib[1];
}

void BM_Perfils100000i10000Alternats(benchmark::State &state)
{
    static std::string gran = EscriuPerfil("gran.ini", 100000, 2), mitja = EscriuPerfil("mitja.ini", 10000, 2);
    Alternats(state, gran, mitja, 100000);
}

void BM_Perfils1000000i100000RepetidesAlternats(benchmark::State &state)
{
    static std::string gran = EscriuPerfil("milio_repetides.ini", 1000000, 2, 1000),
                       mitja = EscriuPerfil("cent_mil_repetides.ini", 100000, 2, 1000);
    Alternats(state, gran, mitja, 1000000);
}

// Many small RELs read key by key, as their metadata is: 1,000 files of 10 sections of 20 keys, every key
// read through the profile calls (each file then dropped) against GLib loading each file and reading every
// key. The cost of each key read beyond the lookup (checking the file, resolving its name) shows here.
void BM_1000RELsClauAClau(benchmark::State &state)
{
    const int fitxers = 1000, seccions = 10, claus = 20;
    static std::vector<std::string> camins = [] {
        std::vector<std::string> v;
        for (int i = 0; i < fitxers; i++) v.push_back(EscriuPerfil("meta" + std::to_string(i) + ".rel", seccions, claus));
        return v;
    }();
    std::vector<std::string> windows, noms_seccio, noms_clau;
    for (const std::string &c : camins) windows.push_back(compat::WindowsPath(c));
    for (int s = 0; s < seccions; s++) noms_seccio.push_back("SECCIO_" + std::to_string(s));
    for (int k = 0; k < claus; k++) noms_clau.push_back("Clau" + std::to_string(k));
    double nostre = 0, glib = 0;
    size_t suma = 0;
    for (auto _ : state) {
        double t = Rellotge();
        for (const std::string &w : windows) {
            for (const std::string &s : noms_seccio)
                for (const std::string &k : noms_clau) {
                    char b[256];
                    suma += LlegeixCadenaINI(s.c_str(), k.c_str(), "", b, sizeof b, w.c_str());
                }
            OblidaFitxerINI(w.c_str());
        }
        nostre += Segons(t);

        t = Rellotge();
        for (const std::string &c : camins) {
            GKeyFile *f = g_key_file_new();
            if (!g_key_file_load_from_file(f, c.c_str(), G_KEY_FILE_NONE, nullptr)) abort();
            for (const std::string &s : noms_seccio)
                for (const std::string &k : noms_clau) {
                    gchar *v = g_key_file_get_string(f, s.c_str(), k.c_str(), nullptr);
                    suma += v ? strlen(v) : 0;
                    g_free(v);
                }
            g_key_file_free(f);
        }
        glib += Segons(t);
    }
    benchmark::DoNotOptimize(suma);
    double n = (double)state.iterations();
    state.counters["talvera_ms"] = 1000 * nostre / n;
    state.counters["glib_ms"] = 1000 * glib / n;
    state.counters["glib_over_ours"] = glib / nostre;
    state.counters["us_per_key"] = 1e6 * nostre / n / (fitxers * seccions * claus);
}

BENCHMARK(BM_Perfil100000Seccions)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Perfil10000Seccions)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Perfils100000i10000Alternats)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Perfil1000000Seccions)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Perfil1000000SeccionsRepetides)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Perfils1000000i100000RepetidesAlternats)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_REL1000Seccions)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_1000RELsClauAClau)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AlliberaCacheINI();
    fs::remove_all(Carpeta());
    return 0;
}
