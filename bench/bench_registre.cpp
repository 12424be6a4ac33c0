// Writing values to a registry hive of the Linux layer as the installer does (a key opened, one value set,
// the key closed), on a hive that already holds the keys of a machine with associations: with nothing else
// open (each value written at its key's close), and with the hive held open over the step and flushed at its
// end, as the installer's steps do now (many small values, written once). The peer is the least any writer
// must do: the same final hive text written once beside and renamed. Run with 400, 1,600 and 6,400 values:
// "us_per_value" of the held hive must stay flat as the count grows (cost in proportion to the work).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <windows.h>

#include "compat/paths.h"
#include "vector/enllac_capes.h"
#include "processos_bench.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

std::string CarpetaRegistre()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_registre_" + std::to_string(getpid());
        fs::create_directories(d);
        setenv("TALVERA_PREFIX", d.c_str(), 1);
        return d;
    }();
    return c;
}

bool EscriuValor(const std::string &cami, const std::string &nom, const std::string &dades)
{
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, cami.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG r = RegSetValueExA(h, nom.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(dades.c_str()),
                            DWORD(dades.size() + 1));
    RegCloseKey(h);
    return r == ERROR_SUCCESS;
}

// A hive of 1,000 associations (three keys and four values each), about 150 KB.
void HiveInicial()
{
    fs::remove(CarpetaRegistre() + "/registry/HKEY_CURRENT_USER.reg");
    for (int i = 0; i < 1000; i++) {
        std::string ext = "Software\\Classes\\.x" + std::to_string(i);
        std::string classe = "Software\\Classes\\Talvera.Tipus" + std::to_string(i);
        if (!EscriuValor(ext, "", "Talvera.Tipus" + std::to_string(i)) ||
            !EscriuValor(ext, "Content Type", "application/x-talvera-" + std::to_string(i)) ||
            !EscriuValor(classe + "\\DefaultIcon", "", "C:\\Talvera\\Talvera.exe,1") ||
            !EscriuValor(classe + "\\shell\\open\\command", "", "\"C:\\Talvera\\Talvera.exe\" \"%1\""))
            abort();
    }
}

// The same final hive text written once beside and renamed: the peer, in seconds.
double EscripturaUnica(benchmark::State &state)
{
    state.PauseTiming();
    std::string hive = CarpetaRegistre() + "/registry/HKEY_CURRENT_USER.reg";
    FILE *f = fopen(hive.c_str(), "rb");
    if (!f) abort();
    std::string text;
    char buf[65536];
    for (size_t r; (r = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, r);
    fclose(f);
    state.ResumeTiming();
    auto t = std::chrono::steady_clock::now();
    std::string temp = hive + ".pla";
    f = fopen(temp.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) abort();
    if (rename(temp.c_str(), (hive + ".copia").c_str()) != 0) abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void Resultats(benchmark::State &state, int n, double nostre, double pla)
{
    double it = double(state.iterations());
    state.counters["talvera_ms"] = 1000 * nostre / it;
    state.counters["once_ms"] = 1000 * pla / it;
    state.counters["us_per_value"] = 1e6 * nostre / it / n;
}

// Values of one installation step, each through a key of its own; `retingut`: the hive held open over the
// step and flushed at its end.
void EscriuPas(int n, bool retingut)
{
    HKEY hive = nullptr;
    if (retingut && RegOpenKeyExA(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &hive) != ERROR_SUCCESS) abort();
    for (int i = 0; i < n; i++)
        if (!EscriuValor("Software\\Talvera\\Installacio\\Fitxers" + std::to_string(i / 50), "Fitxer" + std::to_string(i),
                         "C:\\Talvera\\dades\\fitxer" + std::to_string(i) + ".dat"))
            abort();
    if (hive && (RegFlushKey(hive) != ERROR_SUCCESS || RegCloseKey(hive) != ERROR_SUCCESS)) abort();
}

void MesuraPas(benchmark::State &state, bool retingut)
{
    const int n = int(state.range(0));
    double nostre = 0, pla = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HiveInicial();
        state.ResumeTiming();
        auto t = std::chrono::steady_clock::now();
        EscriuPas(n, retingut);
        nostre += std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
        pla += EscripturaUnica(state);
    }
    Resultats(state, n, nostre, pla);
}

void BM_EscripturesRegistre(benchmark::State &state) { MesuraPas(state, false); }
void BM_EscripturesRegistreRetingut(benchmark::State &state) { MesuraPas(state, true); }

BENCHMARK(BM_EscripturesRegistre)->Arg(400)->Arg(1600)->Arg(6400)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EscripturesRegistreRetingut)->Arg(400)->Arg(1600)->Arg(6400)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    CarpetaRegistre();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(CarpetaRegistre());
    return 0;
}
