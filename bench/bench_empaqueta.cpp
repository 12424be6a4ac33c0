// Packing and unpacking a dataset of 2,000 files (a map naming rasters with their documentation, tables
// with their REL files) against Info-ZIP's zip and unzip on the same files at the same compression level
// (6, zlib's default, which zip packages are written at). The dataset is made at the start in a temporary
// folder: 100 MB in all by default, TALVERA_BENCH_EMPAQUETA_MB=1024 for the full 1 GB. Each repetition runs
// every side once, timed in processor time (user and system, the peers' counted as children's); the peers
// run as programs, so the processor time of their start-up and exit (the median of their runs that only
// print their version) is taken off each of their runs, as ours runs in the process already started. The
// summary gives each peer's time over ours (above 1: ours is faster) and the sizes.
// A second set of many small files, at 1,250 and 4,000 files (TALVERA_BENCH_EMPAQUETA_PETITS=n: at n/4 and
// n; 0 skips it; as many turns as the large set: their times, mostly the system's file creation, swing from
// turn to turn), shows the costs that grow with the count of files. There both sides run as programs, ours
// being bench_arrencada's packing and unpacking, and their start-up counts on both sides; the peak memory
// is each program's.
// The peak resident memory of our packing (the process's peak set back before it, its base printed apart)
// and of zip's is printed for each dataset, beside the read-ahead budget.
// TALVERA_BENCH_EMPAQUETA_DESA=folder keeps our packages there (to compare what two builds write).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/stb.h"
#include "qxz/empaqueta.h"
#include "qxz/extreu.h"
#include "qxz/qxz.h"

#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFitxers = 2000;
std::string g_carpeta, g_dades, g_mapa;
int64_t g_bytes = 0;
std::map<std::string, std::vector<double>> g_temps;
std::map<std::string, int64_t> g_mides;
std::map<std::string, double> g_arrencada; // processor seconds of a peer's start-up and exit, by side

using tvbench::ExecutaParell;

void Omple(std::vector<char> &b, size_t n, std::mt19937 &g, bool text)
{
    static const char *paraules[] = {"mapa", "capa ", "riu ", "punt ", "arc\r\n", "escala ", "municipi ", "12345 "};
    b.clear();
    while (b.size() < n) {
        if (text) {
            const char *p = paraules[g() % 8];
            b.insert(b.end(), p, p + std::strlen(p));
        } else {
            // Raster-like: runs of nearby values, compressible as real images are.
            uint8_t v = uint8_t(g());
            for (int k = 0; k < 64 && b.size() < n; k++) b.push_back(char(v + uint8_t(g() % 4)));
        }
    }
    b.resize(n);
}

void Escriu(const std::string &cami, const std::vector<char> &b)
{
    FILE *f = std::fopen(cami.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    g_bytes += int64_t(b.size());
}

// A table: a dBASE III header with one character field, then records of text.
void EscriuTaula(const std::string &cami, size_t mida, std::mt19937 &g)
{
    const uint16_t llarg_registre = 101;
    const uint32_t n = uint32_t(mida / llarg_registre) + 1;
    std::vector<char> b(65, 0);
    b[0] = 3;
    b[1] = 124, b[2] = 1, b[3] = 1;
    for (int i = 0; i < 4; i++) b[4 + i] = char(n >> (8 * i));
    b[8] = 65, b[9] = 0;
    b[10] = char(llarg_registre & 0xFF), b[11] = char(llarg_registre >> 8);
    std::memcpy(&b[32], "NOM", 3);
    b[32 + 11] = 'C';
    b[32 + 16] = 100;
    b[64] = 0x0D;
    std::vector<char> t;
    for (uint32_t r = 0; r < n; r++) {
        Omple(t, 100, g, true);
        b.push_back(' ');
        b.insert(b.end(), t.begin(), t.end());
    }
    b.push_back(0x1A);
    Escriu(cami, b);
}

// A map names its files as the program writes them, with backslashes.
std::string AlMapa(std::string nom)
{
    for (char &c : nom)
        if (c == '/') c = '\\';
    return nom;
}

void FesDades()
{
    char *plantilla = tvbench::PlantillaTemporal("talvera-bench-empaqueta-XXXXXX");
    if (!mkdtemp(plantilla)) {
        std::fprintf(stderr, "cannot make a folder %s\n", plantilla);
        std::exit(1);
    }
    g_carpeta = plantilla;
    setenv("TALVERA_PREFIX", (g_carpeta + "/prefix").c_str(), 1);
    setenv("TALVERA_UI", "auto", 1);
    fs::create_directories(g_carpeta + "/prefix/drive_c");
    g_dades = g_carpeta + "/dades";
    fs::create_directories(g_dades + "/rasters");
    fs::create_directories(g_dades + "/taules");
    const int64_t total = int64_t(std::atol(std::getenv("TALVERA_BENCH_EMPAQUETA_MB") ? std::getenv("TALVERA_BENCH_EMPAQUETA_MB") : "100")) << 20;
    // 500 rasters with their documentation, 499 tables with their REL files, the map and its legend page:
    // 2,000 files.
    const int n_rasters = 500, n_taules = 499;
    const size_t mida_raster = size_t(total * 7 / 10 / n_rasters), mida_taula = size_t(total * 3 / 10 / n_taules);
    std::mt19937 g(23);
    std::vector<char> b;
    std::string mapa = "[VERSIO]\r\nVers=4\r\nSubVers=0\r\n";
    for (int i = 0; i < n_rasters; i++) {
        char nom[32];
        std::snprintf(nom, sizeof nom, "rasters/r%04d", i);
        Omple(b, mida_raster, g, false);
        Escriu(g_dades + "/" + nom + ".img", b);
        std::string doc = "file title  : r" + std::to_string(i) + "\r\ndata type   : byte\r\ncolumns     : 100\r\n";
        Escriu(g_dades + "/" + nom + ".doc", std::vector<char>(doc.begin(), doc.end()));
        mapa += "[RASTER_" + std::to_string(i + 1) + "]\r\nFitxer=" + AlMapa(nom) + ".img\r\n";
    }
    for (int i = 0; i < n_taules; i++) {
        char nom[32];
        std::snprintf(nom, sizeof nom, "taules/t%04d", i);
        EscriuTaula(g_dades + "/" + nom + ".dbf", mida_taula, g);
        std::string rel = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[IDENTIFICATION]\r\nDatasetTitle=Taula " +
                          std::to_string(i) + "\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=" + std::string(nom + 7) + ".dbf\r\n";
        Escriu(g_dades + "/" + nom + ".rel", std::vector<char>(rel.begin(), rel.end()));
        mapa += "[VECTOR_" + std::to_string(i + 1) + "]\r\nFitxer=" + AlMapa(nom) + ".dbf\r\n";
        mapa += "[VECTOR_REL_" + std::to_string(i + 1) + "]\r\nFitxer=" + AlMapa(nom) + ".rel\r\n";
    }
    std::string htm = "<html><body><p>Llegenda</p></body></html>\r\n";
    Escriu(g_dades + "/llegenda.htm", std::vector<char>(htm.begin(), htm.end()));
    mapa += "[LLEGENDA]\r\nFitxer=llegenda.htm\r\n";
    g_mapa = g_dades + "/mapa.qxm";
    Escriu(g_mapa, std::vector<char>(mapa.begin(), mapa.end()));
}

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); 0 when absent.
long EstatMemoriaKB(const char *clau)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    long kb = 0;
    char linia[256];
    const size_t n = std::strlen(clau);
    while (f && std::fgets(linia, sizeof linia, f))
        if (std::strncmp(linia, clau, n) == 0 && linia[n] == ':') kb = std::atol(linia + n + 1);
    if (f) std::fclose(f);
    return kb;
}

// Peak resident memory of our packing (the process's peak set back to what it holds just before: its base)
// and of zip's, by dataset, in kilobytes: the largest of the turns.
struct PicMemoria {
    long base = 0, nostre = 0, zip = 0;
};
std::map<std::string, PicMemoria> g_pics;

// Sets the process's peak resident memory back to what it holds now; false when the system cannot.
bool ReiniciaPicMemoria()
{
    FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    bool be = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && be;
}

double Mediana(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

size_t g_membres_nostres = 0;

// One turn of every side on a dataset (its folder and map), named by `nom` in the working files: the times
// go to `temps`, our package's member count to *membres; gives the time of our packing.
// The suite's program that packs and unpacks (bench_arrencada, built beside this one), run as zip and unzip
// are, for the sets of small files: start-up counts on both sides there.
std::string g_programa;

// Regular files below a folder.
size_t CompteFitxers(const std::string &carpeta)
{
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(carpeta, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) n++;
    return n;
}

// The peak resident memory of a program run once, untimed, through time(1), in kilobytes; 0 when unknown.
// A child started from this process would count this process's own memory as its peak.
long PicPrograma(std::vector<std::string> args, const std::string &carpeta, const std::string &fitxer)
{
    if (access("/usr/bin/time", X_OK) != 0) return 0;
    args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", fitxer});
    long kb = 0;
    if (ExecutaParell(args, carpeta))
        if (FILE *f = std::fopen(fitxer.c_str(), "r")) {
            if (std::fscanf(f, "%ld", &kb) != 1) kb = 0;
            std::fclose(f);
        }
    fs::remove(fitxer);
    return kb;
}

double UnTorn(benchmark::State &state, const std::string &dades, const std::string &mapa, const std::string &nom,
              std::map<std::string, std::vector<double>> &temps, size_t *membres, bool programes = false)
{
    const std::string nostre = g_carpeta + "/" + nom + "nostre.zip", seu = g_carpeta + "/" + nom + "seu.zip";
    const std::string desti = g_carpeta + "/" + nom + "desti";
    auto mesura = [&](const char *costat, auto &&fes) {
        const double inici = tvbench::TempsCPU();
        bool be = fes();
        double t = tvbench::TempsCPU() - inici - (programes ? 0.0 : g_arrencada[costat]);
        if (!be) state.SkipWithError((std::string(costat) + " failed").c_str());
        temps[costat].push_back(t);
        return t;
    };
    fs::remove(nostre);
    fs::remove(seu);
    PicMemoria &pic = g_pics[nom];
    const bool pic_reiniciat = !programes && ReiniciaPicMemoria();
    const long base = EstatMemoriaKB("VmRSS");
    double t = mesura("pack: ours", [&]() {
        if (programes) return ExecutaParell({g_programa, "--empaqueta", nostre, mapa});
        return EmpaquetaConjuntDades(compat::WindowsPath(nostre).c_str(), compat::WindowsPath(mapa).c_str(), nullptr,
                                     0, nullptr, UBICACIO_QXZ_CAMI, 6, "", EMPAQUETA_CONJUNT, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, 0, nullptr) == 0;
    });
    if (programes && pic.nostre == 0) {
        const std::string altre = g_carpeta + "/" + nom + "pic_nostre.zip";
        pic.nostre = PicPrograma({g_programa, "--empaqueta", altre, mapa}, "", g_carpeta + "/" + nom + "pic_nostre.txt");
        fs::remove(altre);
    } else if (pic_reiniciat && EstatMemoriaKB("VmHWM") - base > pic.nostre - pic.base) {
        pic.base = base;
        pic.nostre = EstatMemoriaKB("VmHWM");
    }
    mesura("pack: zip -r -6", [&]() { return ExecutaParell({"zip", "-r", "-q", "-6", seu, "."}, dades); });
    // zip's peak, once, untimed, through time(1): a child started from this process would count this
    // process's own memory as its peak.
    if (pic.zip == 0) {
        const std::string altre = g_carpeta + "/" + nom + "pic.zip";
        pic.zip = PicPrograma({"zip", "-r", "-q", "-6", altre, "."}, dades, g_carpeta + "/" + nom + "pic.txt");
        fs::remove(altre);
    }
    std::error_code error;
    // TALVERA_BENCH_EMPAQUETA_DESA=folder keeps our last package of each dataset there, to compare builds.
    if (const char *desa = std::getenv("TALVERA_BENCH_EMPAQUETA_DESA"))
        fs::copy_file(nostre, std::string(desa) + "/" + nom + "nostre.zip", fs::copy_options::overwrite_existing, error);
    g_mides[nom + "ours"] = int64_t(fs::file_size(nostre, error));
    g_mides[nom + "zip"] = int64_t(fs::file_size(seu, error));
    fs::remove_all(desti);
    mesura("unpack: ours", [&]() {
        // The members written are counted after the timed run: unzip's side counts nothing.
        if (programes) return ExecutaParell({g_programa, "--desempaqueta", nostre, desti});
        DIRECTORI_QXZ *d = DescomprimeixFitxerQXZ(compat::WindowsPath(desti).c_str(),
                                                  compat::WindowsPath(nostre).c_str(), 1, 0, nullptr, nullptr, nullptr,
                                                  nullptr, 0, nullptr);
        *membres = d ? d->n_entrades : 0;
        AlliberaDirectoriQXZ(d);
        return d != nullptr;
    });
    if (programes) *membres = CompteFitxers(desti);
    fs::remove_all(desti);
    mesura("unpack: unzip", [&]() { return ExecutaParell({"unzip", "-q", "-o", seu, "-d", desti}); });
    fs::remove_all(desti);
    return t;
}

void BM_EmpaquetaIDesempaqueta(benchmark::State &state)
{
    for (auto _ : state) state.SetIterationTime(UnTorn(state, g_dades, g_mapa, "", g_temps, &g_membres_nostres));
    state.SetBytesProcessed(state.iterations() * g_bytes);
}

// Many small files: a map naming n/4 rasters with their documentation and n/4 tables with their REL files,
// so that the costs that grow with the count of files (the dataset list's lookups, dropping repeated
// members, finding each member on extraction) show apart from compression. Linear work keeps the time per
// file the same from 1,250 to 20,000 files. The documentation files are texts of 40 to 400 words.
struct Petits {
    std::string dades, mapa;
};
std::map<int, Petits> g_petits;
std::map<int, std::map<std::string, std::vector<double>>> g_temps_petits;

const Petits &DadesPetits(int n)
{
    auto it = g_petits.find(n);
    if (it != g_petits.end()) return it->second;
    Petits p;
    const int64_t bytes = g_bytes; // the summary's size is that of the large dataset
    p.dades = g_carpeta + "/petits" + std::to_string(n);
    fs::create_directories(p.dades + "/taules");
    std::mt19937 g(n);
    std::string mapa = "[VERSIO]\r\nVers=4\r\nSubVers=0\r\n";
    fs::create_directories(p.dades + "/rasters");
    std::vector<char> b;
    for (int i = 0; i < n / 4; i++) {
        char nom[32];
        std::snprintf(nom, sizeof nom, "rasters/p%05d", i);
        Omple(b, 300, g, false);
        Escriu(p.dades + "/" + nom + ".img", b);
        std::string doc = "file title  : p" + std::to_string(i) + "\r\ndata type   : byte\r\ncolumns     : 10\r\n";
        for (unsigned paraules = 40 + unsigned(g() % 361), k = 0; k < paraules; k++) {
            static const char *const mots[] = {"the", "raster", "of", "land", "cover", "classes", "was", "made",
                                               "from", "images", "in", "2019", "and", "checked", "on", "the",
                                               "ground", "with", "1250", "points", "forest", "crops", "water", "urban"};
            doc += mots[g() % (sizeof mots / sizeof *mots)];
            doc += k % 12 == 11 ? "\r\n" : " ";
        }
        Escriu(p.dades + "/" + nom + ".doc", std::vector<char>(doc.begin(), doc.end()));
        mapa += "[RASTER_" + std::to_string(i + 1) + "]\r\nFitxer=" + AlMapa(nom) + ".img\r\n";
    }
    for (int i = 0; i < n / 4; i++) {
        char nom[32];
        std::snprintf(nom, sizeof nom, "taules/p%05d", i);
        EscriuTaula(p.dades + "/" + nom + ".dbf", 300, g);
        std::string rel = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=" + std::string(nom + 7) +
                          ".dbf\r\n";
        Escriu(p.dades + "/" + nom + ".rel", std::vector<char>(rel.begin(), rel.end()));
        mapa += "[VECTOR_" + std::to_string(i + 1) + "]\r\nFitxer=" + AlMapa(nom) + ".dbf\r\n";
        mapa += "[VECTOR_REL_" + std::to_string(i + 1) + "]\r\nFitxer=" + AlMapa(nom) + ".rel\r\n";
    }
    p.mapa = p.dades + "/mapa.qxm";
    Escriu(p.mapa, std::vector<char>(mapa.begin(), mapa.end()));
    g_bytes = bytes;
    return g_petits[n] = p;
}

void BM_MoltsPetits(benchmark::State &state)
{
    const int n = int(state.range(0));
    const Petits &p = DadesPetits(n);
    for (auto _ : state) {
        size_t membres = 0;
        state.SetIterationTime(UnTorn(state, p.dades, p.mapa, "petits", g_temps_petits[n], &membres, true));
        // n/4 rasters and n/4 tables, two files each, and the map: a count not divisible by four has fewer.
        if (membres != size_t(n / 4) * 4 + 1) state.SkipWithError("our package lacks members");
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    if (!tvbench::HiHaParells({"zip", "unzip"}, "zip and unzip")) return 1;
    if (access((fs::path(tvbench::ProgramaPropi()).parent_path() / "bench_arrencada").c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_arrencada, the program run against zip and unzip, is not built beside this one\n");
        return 1;
    }
    FesDades();
    g_arrencada["pack: zip -r -6"] = tvbench::ArrencadaParell({"zip", "-v"});
    g_arrencada["unpack: unzip"] = tvbench::ArrencadaParell({"unzip", "-v"});
    std::string taules = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res/inst_qx10.exe");
    if (IniciaStb(taules.c_str(), 13) != 0) return 1;
    const int repeticions = int(std::atol(std::getenv("TALVERA_BENCH_REPETICIONS") ? std::getenv("TALVERA_BENCH_REPETICIONS") : "5"));
    benchmark::RegisterBenchmark("pack_and_unpack", BM_EmpaquetaIDesempaqueta)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(repeticions > 0 ? repeticions : 5)
        ->UseManualTime();
    const char *petits_text = std::getenv("TALVERA_BENCH_EMPAQUETA_PETITS");
    const int petits = petits_text ? int(std::atol(petits_text)) : 0;
    g_programa = fs::path(tvbench::ProgramaPropi()).parent_path() / "bench_arrencada";
    if (!petits_text || petits > 0)
        benchmark::RegisterBenchmark("many_small_files", BM_MoltsPetits)
            ->Arg(petits_text ? petits / 4 : 1250)
            ->Arg(petits_text ? petits : 4000)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(repeticions > 0 ? repeticions : 5)
            ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%d files, %.0f MB; members in ours: %zu (median processor time of %zu turns each; start-up taken "
                "off the peers: zip %.2f ms, unzip %.2f ms)\n",
                kFitxers, double(g_bytes) / 1048576.0, g_membres_nostres, g_temps["pack: ours"].size(),
                1000 * g_arrencada["pack: zip -r -6"], 1000 * g_arrencada["unpack: unzip"]);
    for (auto [nostre, parell] : {std::pair{"pack: ours", "pack: zip -r -6"}, {"unpack: ours", "unpack: unzip"}})
        std::printf("  %-14s %7.0f ms, %-16s %7.0f ms: speed ours / peer = %.2f (aim: at least 1)\n", nostre,
                    1000 * Mediana(g_temps[nostre]), parell, 1000 * Mediana(g_temps[parell]),
                    Mediana(g_temps[parell]) / Mediana(g_temps[nostre]));
    std::printf("  size: ours %.1f MB, zip %.1f MB: ours / zip = %.3f (aim: at most 1)\n", double(g_mides["ours"]) / 1048576.0,
                double(g_mides["zip"]) / 1048576.0, double(g_mides["ours"]) / double(g_mides["zip"]));
    auto ImprimeixPic = [](const std::string &nom) {
        const PicMemoria &p = g_pics[nom];
        std::string zip = p.zip > 0 ? std::to_string(p.zip / 1024) + "." + std::to_string(p.zip % 1024 * 10 / 1024) + " MB"
                                    : std::string("unknown (it takes /usr/bin/time, Debian package time)");
        if (p.nostre == 0) {
            std::printf("  peak memory: ours unknown (the peak cannot be reset here), zip %s\n", zip.c_str());
            return;
        }
        if (p.base == 0) { // our program's, as zip's
            std::printf("  peak memory: ours %.1f MB (the program), zip %s: ours / zip = %.2f (aim: at most 2)\n",
                        double(p.nostre) / 1024, zip.c_str(), p.zip > 0 ? double(p.nostre) / double(p.zip) : 0.0);
            return;
        }
        std::printf("  peak memory: ours %.1f MB (%.1f MB base + %.1f MB packing; read-ahead budget %.0f MB), "
                    "zip %s\n",
                    double(p.nostre) / 1024, double(p.base) / 1024, double(p.nostre - p.base) / 1024,
                    double(kPressupostAvancZipQXZ) / 1048576.0, zip.c_str());
    };
    ImprimeixPic("");
    for (auto &[n, temps] : g_temps_petits) {
        std::printf("\n%d small files (median of %zu turns):\n", n, temps["pack: ours"].size());
        for (const auto &[costat, t] : temps)
            std::printf("  %-16s %7.0f ms, %6.1f us a file\n", costat.c_str(), 1000 * Mediana(t), 1e6 * Mediana(t) / n);
        for (auto [nostre, parell] : {std::pair{"pack: ours", "pack: zip -r -6"}, {"unpack: ours", "unpack: unzip"}})
            std::printf("  %-14s / %-16s speed ours / peer = %.2f\n", nostre, parell,
                        Mediana(temps[parell]) / Mediana(temps[nostre]));
    }
    if (!g_temps_petits.empty()) ImprimeixPic("petits");
    FinalitzaStb();
    fs::remove_all(g_carpeta);
    return 0;
}
