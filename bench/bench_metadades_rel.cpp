// Reading the metadata of 10,000 layers from their RELs against a plain INI parse of the same files
// (GLib's key files): a raster layer with 8 bands and lineage and a vector layer with a joined table, in
// turns; once with a local reference system and once with one named from the catalogue (UTM-31N-ETRS89 or
// EPSG:25831, in turns), whose tables the reading then searches; those are read again named by their Linux
// paths, as a Linux program hands them. The plain parse reads one key of each file, and again every key of
// every group (its values looked up one by one, as a reader of the whole file does).
// The readers take turns on every file in every repetition and are timed in processor time;
// the summary gives ours' speed over the plain parse's, the plain parse's time over ours (above 1, ours is
// faster). Writing every 10th record back is
// timed too, with no peer. A second case reads one REL with 1,000 responsible parties against the same parse.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "vector/enllac_capes.h"
#include "glib_bench.h"
#include "processos_bench.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

const int kNRels = 10000;

std::string CarpetaMD()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_metadades_rel_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

const char kSistemaLocal[] = "HorizontalSystemDefinition=Local\r\nunitats=m\r\n";
// The catalogue system of layer i: by its own identifier, or by its EPSG code.
std::string SistemaCataleg(int i)
{
    return std::string("HorizontalSystemDefinition=Cartographic\r\nHorizontalSystemIdentifier=") +
           (i / 2 % 2 ? "EPSG:25831" : "UTM-31N-ETRS89") + "\r\n";
}

std::string TextRel(int i, bool raster, bool cataleg)
{
    std::string t = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n\r\n"
                    "[METADADES]\r\nFileIdentifier=capa_" + std::to_string(i) +
                    "\r\nMDIdiom=cat,eng\r\nlanguage=cat,eng\r\ncharacterSet=006\r\ndateStamp=20240301\r\n"
                    "nOrganismes=1\r\n\r\n[METADADES:ORGANISME_1]\r\nrole=010\r\nOrganisationName=Institut de prova\r\n"
                    "electronicMailAddress1=info@example.org\r\n\r\n"
                    "[IDENTIFICATION]\r\nDatasetTitle=Capa de prova " + std::to_string(i) +
                    "\r\nDatasetTitle_eng=Test layer\r\n\r\n[OVERVIEW]\r\nCreationDate=20240101\r\n\r\n"
                    "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\n" + (cataleg ? SistemaCataleg(i) : std::string(kSistemaLocal)) +
                    "resolution=5\r\n\r\n[EXTENT]\r\nMinX=400000\r\nMaxX=410000\r\nMinY=4600000\r\nMaxY=4610000\r\n\r\n";
    if (raster) {
        t += "[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=1000\r\nrows=1000\r\n\r\n";
        t += "[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1,2,3,4,5,6,7,8\r\n";
        for (int b = 1; b <= 8; b++) t += "NomCamp_" + std::to_string(b) + "=banda" + std::to_string(b) + "\r\n";
        for (int b = 1; b <= 8; b++)
            t += "\r\n[ATTRIBUTE_DATA:banda" + std::to_string(b) + "]\r\nNomFitxer=b" + std::to_string(b) +
                 ".img\r\ndescriptor=Banda " + std::to_string(b) + "\r\nmin=0\r\nmax=255\r\nunitats=DN\r\n";
        t += "\r\n[QUALITY:LINEAGE]\r\nprocesses=1,2\r\nsources=1\r\n";
        for (int p = 1; p <= 2; p++)
            t += "\r\n[QUALITY:LINEAGE:PROCESS" + std::to_string(p) + "]\r\npurpose=Correccio\r\ndate=20240101\r\n"
                 "NomFitxerExe=prog.exe\r\nlinia_comanda=prog a b c\r\n";
    } else {
        t += "[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=arcs" + std::to_string(i) + ".arc\r\n\r\n";
        t += "[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\nTipusRelacio=RELACIO_1_1\r\nIndexsJoinTaula=1\r\n"
             "JoinTaula_1=PROPIETARIS\r\nNomCamp_1=ID_GRAFIC\r\nNomCamp_2=NOM\r\n\r\n"
             "[TAULA_PROPIETARIS]\r\nNomFitxer=propietaris.dbf\r\n\r\n[TAULA_PRINCIPAL:NOM]\r\ndescriptor=Nom\r\n";
    }
    return t;
}

bool ArcsAbsents()
{
    const char *v = getenv("TALVERA_BENCH_ARCS_ABSENTS");
    return v && v[0] == '1';
}

void EscriuFitxerMD(const std::string &cami, const std::string &t)
{
    FILE *f = fopen(cami.c_str(), "wb");
    if (!f) abort();
    fwrite(t.data(), 1, t.size(), f);
    fclose(f);
}

// The RELs of each kind of reference system, in a folder of their own ("local" or "cataleg").
std::vector<std::string> &Rels(bool cataleg)
{
    static std::vector<std::string> conjunts[2];
    std::vector<std::string> &rels = conjunts[cataleg];
    if (rels.empty()) {
        const std::string carpeta = CarpetaMD() + (cataleg ? "/cataleg" : "/local");
        fs::create_directories(carpeta);
        for (int i = 0; i < kNRels; i++) {
            std::string cami = carpeta + "/capa" + std::to_string(i) + (i % 2 ? "I.rel" : "P.rel");
            EscriuFitxerMD(cami, TextRel(i, i % 2, cataleg));
            rels.push_back(cami);
            // A polygon layer's arcs are there, with the REL that holds the layer's reference system;
            // TALVERA_BENCH_ARCS_ABSENTS=1 leaves them out, so that each reading looks for a missing file.
            if (i % 2 == 0 && !ArcsAbsents()) {
                EscriuFitxerMD(carpeta + "/arcs" + std::to_string(i) + ".arc", "");
                EscriuFitxerMD(carpeta + "/arcs" + std::to_string(i) + "A.rel",
                               "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n\r\n"
                               "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\n" +
                                   (cataleg ? SistemaCataleg(i) : std::string(kSistemaLocal)) + "resolution=5\r\n");
            }
        }
    }
    return rels;
}

// The processor time of this thread (user and system): on a machine whose other cores are busy, the time
// this thread waited for one is no part of either reading.
// TALVERA_BENCH_SENSE_ESCRIPTURA=1 measures the reading alone (the writing takes most of a run).
bool SenseEscriptura()
{
    const char *v = getenv("TALVERA_BENCH_SENSE_ESCRIPTURA");
    return v && v[0] == '1';
}

// TALVERA_BENCH_COPIA_MODELS=<folder> writes the model read of every REL, untimed, into a copy of the REL in
// that folder ("local", "cataleg", or "cataleg_linux" read by Linux paths), so that two builds' models, or two
// namings', can be compared byte for byte.
const char *CarpetaCopies()
{
    const char *v = getenv("TALVERA_BENCH_COPIA_MODELS");
    return v && v[0] ? v : nullptr;
}

void CopiaModel(const std::string &rel, int cas, const METADADES_CAPA *md)
{
    const char *noms[] = {"/local", "/cataleg", "/cataleg_linux"};
    const std::string carpeta = std::string(CarpetaCopies()) + noms[cas];
    fs::create_directories(carpeta);
    const std::string copia = carpeta + rel.substr(rel.rfind('/'));
    fs::copy_file(rel, copia, fs::copy_options::overwrite_existing);
    if (EscriuMetadades(compat::WindowsPath(copia).c_str(), const_cast<METADADES_CAPA *>(md), 0x0080) != 0) abort();
}

double RellotgeMD()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double SegonsMD(double a) { return RellotgeMD() - a; }

// Processor seconds of each repetition, by side ([0] local systems, [1] catalogue systems, [2] these named by
// their Linux paths).
std::vector<double> g_nostre[3], g_pla[3], g_pla_tot[3], g_escriptura[3], g_org_nostre, g_org_pla;

double Mediana(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_Llegeix10000RELs(benchmark::State &state, int cas)
{
    const bool cataleg = cas > 0, linux = cas == 2;
    std::vector<std::string> &rels = Rels(cataleg);
    std::vector<std::string> w;
    std::vector<std::string> arcs, arcs_w;
    for (const std::string &r : rels) {
        w.push_back(linux ? r : compat::WindowsPath(r));
        std::string n = r.substr(r.rfind('/') + 5);
        arcs.push_back(r.substr(0, r.rfind('/')) + "/arcs" + n.substr(0, n.size() - 5) + "A.rel");
        arcs_w.push_back(linux ? arcs.back() : compat::WindowsPath(arcs.back()));
    }
    size_t suma = 0;
    for (auto _ : state) {
        double nostre = 0, pla = 0, pla_tot = 0, escriptura = 0;
        for (size_t i = 0; i < rels.size(); i++) {
            double t = RellotgeMD();
            METADADES_CAPA *md = nullptr;
            if (LlegeixMetadades(w[i].c_str(), &md, nullptr, LLEGEIX_MD_SENSE_TAULA) != 0) abort();
            suma += md->metadades.nOrganismes;
            OblidaFitxerINI(w[i].c_str());
            if (i % 2 == 0 && !ArcsAbsents()) OblidaFitxerINI(arcs_w[i].c_str());
            nostre += SegonsMD(t);
            if (CarpetaCopies()) CopiaModel(rels[i], cas, md);

            t = RellotgeMD();
            GKeyFile *k = g_key_file_new();
            if (!g_key_file_load_from_file(k, rels[i].c_str(), G_KEY_FILE_NONE, nullptr)) abort();
            gchar *v = g_key_file_get_string(k, "METADADES", "FileIdentifier", nullptr);
            suma += v ? strlen(v) : 0;
            g_free(v);
            g_key_file_free(k);
            // The plain reading of a polygon layer reads its arcs' REL too, as ours does.
            if (i % 2 == 0 && !ArcsAbsents()) {
                k = g_key_file_new();
                if (!g_key_file_load_from_file(k, arcs[i].c_str(), G_KEY_FILE_NONE, nullptr)) abort();
                g_key_file_free(k);
            }
            pla += SegonsMD(t);

            t = RellotgeMD();
            suma += tvbench::LlegeixTotGLib(rels[i].c_str());
            if (i % 2 == 0 && !ArcsAbsents()) suma += tvbench::LlegeixTotGLib(arcs[i].c_str());
            pla_tot += SegonsMD(t);

            if (i % 10 == 0 && !SenseEscriptura()) {
                t = RellotgeMD();
                if (EscriuMetadades(w[i].c_str(), md, 0x0080) != 0) abort();
                escriptura += SegonsMD(t);
            }
            AlliberaMetadades(md);
        }
        g_nostre[cas].push_back(nostre);
        g_pla[cas].push_back(pla);
        g_pla_tot[cas].push_back(pla_tot);
        g_escriptura[cas].push_back(escriptura);
    }
    benchmark::DoNotOptimize(suma);
    state.counters["ours_ms"] = 1000 * Mediana(g_nostre[cas]);
    state.counters["plain_ms"] = 1000 * Mediana(g_pla[cas]);
    state.counters["speed_ours_over_plain"] = Mediana(g_pla[cas]) / Mediana(g_nostre[cas]);
}

// One REL whose [METADADES] names 1,000 responsible parties, read whole, against GLib's parse of the same
// file: the parties are sorted once, so the reading grows linearly with them.
void BM_Llegeix1000Organismes(benchmark::State &state)
{
    const int n = 1000;
    std::string t = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n\r\n"
                    "[METADADES]\r\nFileIdentifier=organismes\r\nMDIdiom=cat\r\nlanguage=cat\r\ncharacterSet=006\r\n"
                    "nOrganismes=" + std::to_string(n) + "\r\n";
    for (int k = 1; k <= n; k++)
        t += "\r\n[METADADES:ORGANISME_" + std::to_string(k) + "]\r\nrole=" + (k % 2 ? "009" : "010") +
             "\r\nOrganisationName=Institut " + std::to_string(k % 37) + "\r\nIndividualName=Persona " +
             std::to_string(k) + "\r\nelectronicMailAddress1=p" + std::to_string(k) + "@example.org\r\n";
    // A raster layer's REL: a polygon layer's ("...P.rel") must name its arcs, which this one does not.
    std::string cami = CarpetaMD() + "/organismesI.rel";
    EscriuFitxerMD(cami, t);
    std::string w = compat::WindowsPath(cami);
    size_t suma = 0;
    for (auto _ : state) {
        double nostre = 0, pla = 0;
        double c = RellotgeMD();
        METADADES_CAPA *md = nullptr;
        const int r = LlegeixMetadades(w.c_str(), &md, nullptr, LLEGEIX_MD_SENSE_TAULA);
        if ((r & MD_ERROR) || !md || md->metadades.nOrganismes != (uint32_t)n) {
            std::fprintf(stderr, "reading %s: result %d, %u parties of %d\n", cami.c_str(), r,
                         md ? md->metadades.nOrganismes : 0u, n);
            abort();
        }
        suma += md->metadades.nOrganismes;
        AlliberaMetadades(md);
        OblidaFitxerINI(w.c_str());
        nostre += SegonsMD(c);

        c = RellotgeMD();
        GKeyFile *k = g_key_file_new();
        if (!g_key_file_load_from_file(k, cami.c_str(), G_KEY_FILE_NONE, nullptr)) abort();
        gsize ng = 0;
        gchar **grups = g_key_file_get_groups(k, &ng);
        suma += ng;
        g_strfreev(grups);
        g_key_file_free(k);
        pla += SegonsMD(c);
        g_org_nostre.push_back(nostre);
        g_org_pla.push_back(pla);
    }
    if (suma == 0) abort();
    benchmark::DoNotOptimize(suma);
    state.counters["ours_ms"] = 1000 * Mediana(g_org_nostre);
    state.counters["plain_ms"] = 1000 * Mediana(g_org_pla);
    state.counters["speed_ours_over_plain"] = Mediana(g_org_pla) / Mediana(g_org_nostre);
}

} // namespace

int main(int argc, char **argv)
{
    // As the programs that read metadata run: with the message tables (a layer names its language by one).
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, tvbench::kAmbMissatges)) return codi;
    ModeMut = 1;
    // The program's resources (the language tables among them) are where it finds them when installed.
    static std::string res = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res");
    DirectoriTreball = res.data();
    const char *r = std::getenv("TALVERA_BENCH_REPETICIONS");
    const int repeticions = r && std::atoi(r) > 0 ? std::atoi(r) : 5;
    benchmark::RegisterBenchmark("read 10,000 RELs, local system", BM_Llegeix10000RELs, 0)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(repeticions);
    benchmark::RegisterBenchmark("read 10,000 RELs, catalogue system", BM_Llegeix10000RELs, 1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(repeticions);
    benchmark::RegisterBenchmark("read 10,000 RELs, catalogue system, Linux paths", BM_Llegeix10000RELs, 2)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(repeticions);
    benchmark::RegisterBenchmark("read a REL of 1,000 parties", BM_Llegeix1000Organismes)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(repeticions);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nSummary: median processor ms per repetition of each side; ratio = ours' speed / the peer's = the "
                "peer's time / ours (above 1, ours is faster)\n");
    const char *noms[] = {"metadata of 10,000 RELs, local", "metadata of 10,000 RELs, catalogue",
                          "  the same, by Linux paths"};
    for (int cas = 0; cas < 3; cas++) {
        if (g_nostre[cas].empty()) continue;
        std::printf("%-40s ours %10.4g ms   GLib key files, one key %10.4g ms  ratio %6.2f   all keys %10.4g ms  "
                    "ratio %6.2f\n",
                    noms[cas], 1000 * Mediana(g_nostre[cas]), 1000 * Mediana(g_pla[cas]),
                    Mediana(g_pla[cas]) / Mediana(g_nostre[cas]), 1000 * Mediana(g_pla_tot[cas]),
                    Mediana(g_pla_tot[cas]) / Mediana(g_nostre[cas]));
        if (!SenseEscriptura())
            std::printf("%-40s ours %10.4g ms (no peer)\n", "  writing 1,000 of them back", 1000 * Mediana(g_escriptura[cas]));
    }
    std::printf("%-40s ours %10.4g ms   GLib key files %10.4g ms  ratio %6.2f\n", "a REL of 1,000 parties",
                1000 * Mediana(g_org_nostre), 1000 * Mediana(g_org_pla), Mediana(g_org_pla) / Mediana(g_org_nostre));
    AlliberaCacheINI();
    fs::remove_all(CarpetaMD());
    return 0;
}
