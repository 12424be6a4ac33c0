// Unpacking a medium as the installer does it (its progress callback updating the unpacking dialog's texts
// and bars and pumping the dialog's messages, its overwrite callback) against the package library alone on
// the same packages, in one run. The packages (200 MB of package files, text and binary members) are made
// at the start in a temporary folder. The two take turns in every repetition; the summary gives the
// installer's speed over the library's; the aim is at least 0.80.
//
// A second medium holds many small files in few folders, as one zip and as one old package: the library
// unpacks both, unzip and minizip's miniunzip unpack the zip into the same kind of folder, the sides taking
// turns in every repetition. Every side is timed in processor time (user and system, the peers' counted
// as children's); the peers run as programs, so the processor time of their start-up and exit (the median
// of their runs that only print their version or usage) is taken off each of their runs, as ours runs in
// the process already started. The summary gives each peer's time over ours (above 1: ours is faster);
// the aim is at least unzip's speed.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "compat/target.h"
#include "general/stb.h"
#include "instalad.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"

#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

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
    char *plantilla = tvbench::PlantillaTemporal("talvera-bench-XXXXXX");
    if (!mkdtemp(plantilla)) {
        std::fprintf(stderr, "cannot make a folder %s\n", plantilla);
        std::exit(1);
    }
    g_carpeta = plantilla;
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

// The medium of small files: kFitxersPetits files of 200 bytes to 6 KB, half of them in one folder.
constexpr int kFitxersPetits = 8000;
std::string g_zip_petits, g_qxz_petits; // Linux paths
int64_t g_bytes_petits = 0;

void FesMediPetits()
{
    std::mt19937 g(11);
    std::vector<char> b;
    std::string fonts = g_carpeta + "/petits";
    DIRECTORI_QXZ *d = static_cast<DIRECTORI_QXZ *>(calloc(1, sizeof(DIRECTORI_QXZ)));
    d->versio_major = 1;
    d->capacitat = kFitxersPetits;
    d->entrades = static_cast<ENTRADA_QXZ *>(calloc(kFitxersPetits + 1, sizeof(ENTRADA_QXZ)));
    static const char *carpetes[] = {"dades", "dades", "simbols", "paletes"};
    for (int i = 0; i < kFitxersPetits; i++) {
        std::string nom = std::string(carpetes[i % 4]) + "/f" + std::to_string(i) + (i % 3 ? ".txt" : ".dat");
        Omple(b, 200 + g() % 6000, g, i % 3 != 0);
        fs::create_directories(fs::path(fonts + "/" + nom).parent_path());
        FILE *f = fopen((fonts + "/" + nom).c_str(), "wb");
        fwrite(b.data(), 1, b.size(), f);
        fclose(f);
        g_bytes_petits += int64_t(b.size());
        ENTRADA_QXZ &e = d->entrades[d->n_entrades++];
        e.cami_disc = strdup(compat::WindowsPath(fonts + "/" + nom).c_str());
        std::replace(nom.begin(), nom.end(), '/', '\\');
        e.cami_paquet = strdup(nom.c_str());
        e.tipus_ubicacio = UBICACIO_QXZ_CAMI;
    }
    g_zip_petits = g_carpeta + "/petits.zip";
    g_qxz_petits = g_carpeta + "/petits.qxz";
    for (const std::string &p : {g_zip_petits, g_qxz_petits})
        if (EscriuPaquet(compat::WindowsPath(p).c_str(), d, 6, nullptr, nullptr) != 0) {
            fprintf(stderr, "cannot write %s\n", p.c_str());
            exit(1);
        }
    AlliberaDirectoriQXZ(d);
    fs::remove_all(fonts);
}

double Mediana(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::map<std::string, std::vector<double>> g_temps_petits; // processor seconds per repetition, by side
std::map<std::string, double> g_arrencada;                  // processor seconds of a peer's start-up and exit
double g_consultes_per_fitxer = -1, g_llistats = -1;

// Every side unpacks the medium into an empty folder in turn, in each repetition.
void BM_FitxersPetits(benchmark::State &state)
{
    std::string desti = g_carpeta + "/desti_petits";
    auto mesura = [&](const char *costat, auto &&fes) {
        fs::remove_all(desti);
        fs::create_directories(desti);  // miniunzip goes into a folder that exists
        const double inici = tvbench::TempsCPU();
        bool be = fes();
        double t = tvbench::TempsCPU() - inici - g_arrencada[costat];
        if (!be) state.SkipWithError((std::string(costat) + " failed").c_str());
        g_temps_petits[costat].push_back(t);
        return t;
    };
    auto nostre = [&](const std::string &paquet) {
        return [&, paquet]() {
            compat::NameLookups abans = compat::CountedNameLookups();
            DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(compat::WindowsPath(desti).c_str(),
                                                      compat::WindowsPath(paquet).c_str(), 1, EXTREU_QXZ_REFUSA_FORA,
                                                      nullptr, nullptr, nullptr, nullptr, 0, nullptr);
            compat::NameLookups despres = compat::CountedNameLookups();
            g_consultes_per_fitxer = double(despres.lookups - abans.lookups) / kFitxersPetits;
            g_llistats = double(despres.listings - abans.listings);
            bool be = d && d->n_entrades == uint32_t(kFitxersPetits);
            for (uint32_t i = 0; be && i < d->n_entrades; i++) be = d->entrades[i].fitxer_de_treball == 1;
            AlliberaDirectoriQXZ(d);
            return be;
        };
    };
    for (auto _ : state) {
        double t = mesura("ours (zip)", nostre(g_zip_petits));
        mesura("ours (old package)", nostre(g_qxz_petits));
        mesura("unzip", [&]() { return tvbench::ExecutaParell({"unzip", "-q", "-o", g_zip_petits, "-d", desti}); });
        mesura("miniunzip", [&]() { return tvbench::ExecutaParell({"miniunzip", "-x", "-o", g_zip_petits, "-d", desti}); });
        state.SetIterationTime(t);
    }
    fs::remove_all(desti);
    state.SetBytesProcessed(state.iterations() * g_bytes_petits);
    state.counters["lookups_per_file"] = g_consultes_per_fitxer;
    state.counters["listings"] = g_llistats;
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

BENCHMARK(BM_FitxersPetits)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

void ResumFitxersPetits(tvbench::ResumComparacions &)
{
    if (g_temps_petits.empty()) return;
    std::printf("\n%d small files in 3 folders, %.0f MB (median processor time of %zu turns each; start-up taken off "
                "the peers: unzip %.2f ms, miniunzip %.2f ms):\n",
                kFitxersPetits, double(g_bytes_petits) / 1048576.0, g_temps_petits["unzip"].size(),
                1000 * g_arrencada["unzip"], 1000 * g_arrencada["miniunzip"]);
    for (const char *nostre : {"ours (zip)", "ours (old package)"})
        for (const char *parell : {"unzip", "miniunzip"})
            std::printf("  %-19s %7.0f ms, %-9s %7.0f ms: speed ours / peer = %.2f (aim vs unzip: at least 1)\n",
                        nostre, 1000 * Mediana(g_temps_petits[nostre]), parell, 1000 * Mediana(g_temps_petits[parell]),
                        Mediana(g_temps_petits[parell]) / Mediana(g_temps_petits[nostre]));
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    // The peers must be there: without them the comparison would say nothing.
    if (!tvbench::HiHaParells({"unzip", "miniunzip"}, "unzip and minizip")) return 1;
    FesMedi();
    FesMediPetits();
    g_arrencada["unzip"] = tvbench::ArrencadaParell({"unzip", "-v"});
    g_arrencada["miniunzip"] = tvbench::ArrencadaParell({"miniunzip"});
    std::string taules = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res/inst_qx10.exe");
    if (IniciaStb(taules.c_str(), 13) != 0) return 1;
    tvbench::ComparaCPU("medium of " + std::to_string(g_paquets.size()) + " packages, installer / library alone",
                     {{"installer", BM_Instalador}, {"library alone", BM_NomesBiblioteca}}, 3);
    tvbench::Executa(argc, argv, ResumFitxersPetits);
    FinalitzaStb();
    fs::remove_all(g_carpeta);
    return 0;
}
