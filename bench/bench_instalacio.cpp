// Unpacking a medium as the installer does it (its progress callback updating the unpacking dialog's texts
// and bars and pumping the dialog's messages, its overwrite callback) against the package library alone on
// the same packages, in one run. The packages (200 MB of package files, text and binary members) are made
// at the start in a temporary folder. The summary gives installer / library; the aim is at least 0.80.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

#include "compat/dialogs.h"
#include "compat/paths.h"
#include "general/stb.h"
#include "instalad.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"

namespace fs = std::filesystem;

namespace {

std::string g_carpeta;             // Linux folder of the run
std::vector<std::string> g_paquets; // Windows paths
int64_t g_bytes_membres = 0;
int64_t g_crides_progres = 0;

void Omple(std::vector<char> &b, size_t n, std::mt19937 &g, bool text)
{
    static const char *paraules[] = {"mapa", "capa ", "riu ", "punt ", "arc\r\n", "escala ", "municipi ", "12345 "};
    b.clear();
    while (b.size() < n) {
        if (text) {
            const char *p = paraules[g() % 8];
            b.insert(b.end(), p, p + strlen(p));
        } else {
            uint32_t v = g();
            b.insert(b.end(), reinterpret_cast<char *>(&v), reinterpret_cast<char *>(&v) + 4);
        }
    }
    b.resize(n);
}

// Packages of about 50 MB each until the medium holds 200 MB.
void FesMedi()
{
    char plantilla[] = "/tmp/talvera-bench-XXXXXX";
    g_carpeta = mkdtemp(plantilla);
    setenv("TALVERA_PREFIX", (g_carpeta + "/prefix").c_str(), 1);
    setenv("TALVERA_UI", "auto", 1);
    fs::create_directories(g_carpeta + "/prefix/drive_c");
    std::mt19937 g(7);
    std::vector<char> b;
    int64_t total = 0;
    for (int p = 0; total < 200LL * 1024 * 1024; p++) {
        std::string paquet = compat::WindowsPath(g_carpeta + "/paquet" + std::to_string(p) + ".qxz");
        FILE *f = ObreFitxerQXZ(paquet.c_str(), "wb");
        DIRECTORI_QXZ *d = static_cast<DIRECTORI_QXZ *>(calloc(1, sizeof(DIRECTORI_QXZ)));
        d->versio_major = 1;
        d->capacitat = 8;
        d->entrades = static_cast<ENTRADA_QXZ *>(calloc(9, sizeof(ENTRADA_QXZ)));
        fseek(f, 16, SEEK_SET);
        for (int m = 0; m < 8; m++) {
            Omple(b, 6 * 1024 * 1024 + size_t(m) * 4096, g, m % 2 == 0);
            std::string membre = g_carpeta + "/membre.bin";
            FILE *mf = fopen(membre.c_str(), "wb");
            fwrite(b.data(), 1, b.size(), mf);
            fclose(mf);
            ENTRADA_QXZ &e = d->entrades[d->n_entrades++];
            e.cami_disc = strdup(compat::WindowsPath(membre).c_str());
            char nom[64];
            snprintf(nom, sizeof nom, "dades\\p%d_m%d.%s", p, m, m % 2 ? "img" : "txt");
            e.cami_paquet = strdup(nom);
            e.tipus_ubicacio = UBICACIO_QXZ_CAMI;
            LlegeixDataIAtributsEntradaQXZ(&e);
            AfegeixFitxerQXZ(&e, f, 1, nullptr, nullptr);
            g_bytes_membres += int64_t(b.size());
        }
        EscriuDirectoriQXZ(f, d);
        fclose(f);
        AlliberaDirectoriQXZ(d);
        total += int64_t(fs::file_size(compat::LinuxPath(paquet)));
        g_paquets.push_back(paquet);
    }
    fs::remove(g_carpeta + "/membre.bin");
}

std::string Desti() { return compat::WindowsPath(g_carpeta + "/desti"); }

void BuidaDesti() { fs::remove_all(g_carpeta + "/desti"); }

INT_PTR CALLBACK ProcBuit(HWND, UINT missatge, WPARAM, LPARAM) { return missatge == WM_INITDIALOG; }

void BM_NomesBiblioteca(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        BuidaDesti();
        state.ResumeTiming();
        for (const std::string &p : g_paquets) {
            DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(Desti().c_str(), p.c_str(), 1, EXTREU_QXZ_REFUSA_FORA, nullptr,
                                                      nullptr, nullptr, nullptr, 0, nullptr);
            if (!d) state.SkipWithError("extraction failed");
            AlliberaDirectoriQXZ(d);
        }
    }
    state.SetBytesProcessed(state.iterations() * g_bytes_membres);
}

// The installer's own callbacks on a live unpacking dialog, as its command 724 calls the library.
int64_t g_progres_fet = 0;
void ComptaProgres(const char *nom, int32_t fet, int32_t mida, PROGRES_DESCOMPRESSIO *p)
{
    g_crides_progres++;
    MostraProgresDescompressio(nom, fet, mida, p);
}

void BM_Instalador(benchmark::State &state)
{
    EstatInstalador.Win32Complet = 1;
    HWND dialeg = CreateDialogParamA(nullptr, "DialegDescomprimintFitxersEx", nullptr, ProcBuit, 0);
    for (auto _ : state) {
        state.PauseTiming();
        BuidaDesti();
        PROGRES_DESCOMPRESSIO &p = ProgresDescompressio;
        p = PROGRES_DESCOMPRESSIO{};
        p.hDialeg = dialeg;
        p.hBarraTotal = GetDlgItem(dialeg, 723);
        p.hTextTotal = GetDlgItem(dialeg, 722);
        p.hBarraFitxer = GetDlgItem(dialeg, 729);
        p.hTextFitxer = GetDlgItem(dialeg, 728);
        p.hNomFitxer = GetDlgItem(dialeg, 727);
        p.total = int32_t(g_bytes_membres);
        state.ResumeTiming();
        for (const std::string &pq : g_paquets) {
            DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(Desti().c_str(), pq.c_str(), 1, EXTREU_QXZ_REFUSA_FORA, &p,
                                                      ComptaProgres, dialeg, PreguntaSobreescriure, 0, nullptr);
            if (!d) state.SkipWithError("extraction failed");
            AlliberaDirectoriQXZ(d);
        }
        g_progres_fet = p.fet;
    }
    DestroyWindow(dialeg);
    state.SetBytesProcessed(state.iterations() * g_bytes_membres);
    state.counters["progress_calls"] = double(g_crides_progres) / double(state.iterations());
    state.counters["progress_reached"] = double(g_progres_fet) / double(g_bytes_membres);
}

BENCHMARK(BM_NomesBiblioteca)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Instalador)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

class Resum : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) temps_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        double biblioteca = temps_["BM_NomesBiblioteca/iterations:3/real_time"];
        double instalador = temps_["BM_Instalador/iterations:3/real_time"];
        if (biblioteca > 0 && instalador > 0)
            std::printf("\nmedium of %zu packages, %.0f MB of members: installer speed / library speed = %.2f "
                        "(aim: at least 0.80)\n",
                        g_paquets.size(), double(g_bytes_membres) / 1048576.0, biblioteca / instalador);
    }

private:
    std::map<std::string, double> temps_;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    FesMedi();
    std::string taules = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res/inst_qx10.exe");
    if (IniciaStb(taules.c_str(), 13) != 0) return 1;
    Resum resum;
    benchmark::RunSpecifiedBenchmarks(&resum);
    FinalitzaStb();
    fs::remove_all(g_carpeta);
    return 0;
}
