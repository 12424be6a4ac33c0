// Adding lines one by one, noded against the layer, to an arc-node layer of n arcs: ours (each line an edit
// of the layer's files, made whole or not at all) against PostGIS topology's TopoGeo_AddLineString on the same
// lines, the same layer loaded into a topology first (straight into its tables, without syncing,
// topologia_pg_bench.h; the load time is printed). The layer is a street grid of two-segment arcs; each added
// line is a short random segment that crosses a few of them. Every side is timed as elapsed time, per run the
// whole series of lines: ours on a fresh copy of the layer (synced before the timing starts); PostGIS twice,
// in one psql run inside a transaction it rolls back with nothing synced (fsync and full_page_writes off), and
// as a user's edits are made, each line a transaction of its own committed from the client over a kept
// session and synced (fsync, full_page_writes and synchronous_commit on), as each of ours is made durable
// before it returns, on a fresh copy of the topology (CopyTopology, checkpointed before the timing starts).
//
// TALVERA_BENCH_AFEGEIX_LINIES sets the number of lines (100 by default; 10000 is the long series,
// which takes long for us at 100,000 arcs: each line rewrites the layer's files). The layers have 1,000,
// 10,000 and 100,000 arcs; TALVERA_BENCH_AFEGEIX_1M=1 adds the one of 1,000,000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "comparacio.h"
#include "compat/paths.h"
#include "general/fitxer.h"
#include "general/ini.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "metadata/docdvc.h"
#include "servidor_pg_bench.h"
#include "topologia_pg_bench.h"
#include "tessim_bench.h"
#include "topo/GiraArc.h"
#include "topo/tessim2.h"
#include "topo/tessim_directe.h"
#include "topo/tessimf.h"
#include "inici_bench.h"
#include "vector/enllac_capes.h"

namespace {

namespace fs = std::filesystem;
using Linia = std::vector<PUNT_2D>;

const std::string &CarpetaAfegeix()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_gira_afegeix_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

// About n arcs: the streets of a square grid, 10 units apart, each between two junctions with a jittered
// middle vertex.
std::vector<Linia> GraellaAfegeix(int64_t n)
{
    std::mt19937_64 g{uint64_t(n) * 7 + 1};
    std::uniform_real_distribution<double> soroll(-0.3, 0.3);
    const int64_t c = int64_t(std::sqrt(double(n) / 2)) + 1;
    std::vector<Linia> l;
    for (int64_t i = 0; i < c; i++)
        for (int64_t j = 0; j < c; j++)
            for (int dir = 0; dir < 2 && int64_t(l.size()) < n; dir++) {
                const double x = double(i) * 10, y = double(j) * 10, x1 = dir ? x + 10 : x, y1 = dir ? y : y + 10;
                l.push_back({{x, y}, {(x + x1) / 2 + soroll(g), (y + y1) / 2 + soroll(g)}, {x1, y1}});
            }
    return l;
}

// m short lines inside the grid, each crossing a few streets.
std::vector<Linia> LiniesAfegeix(int64_t n, int64_t m)
{
    std::mt19937_64 g{uint64_t(n) * 13 + uint64_t(m)};
    const double costat = double(int64_t(std::sqrt(double(n) / 2))) * 10;
    std::uniform_real_distribution<double> pos(0, costat), desp(-15, 15);
    std::vector<Linia> l;
    for (int64_t k = 0; k < m; k++) {
        const PUNT_2D a{pos(g) + 0.123, pos(g) + 0.456};
        l.push_back({a, {a.x + desp(g), a.y + desp(g)}});
    }
    return l;
}

// The grid as an arc-node layer (the arc-node job's direct stage over it), made once: its base name.
std::string CapaAfegeix(int64_t n)
{
    const std::string base = CarpetaAfegeix() + "/graella" + std::to_string(n);
    if (fs::exists(base + "_r.arc")) return base + "_r";
    FILE *f = fopen((base + ".vec").c_str(), "wb");
    int64_t k = 0;
    for (const Linia &x : GraellaAfegeix(n)) {
        std::fprintf(f, "%lld %zu\n", (long long)++k, x.size());
        for (const PUNT_2D &p : x) std::fprintf(f, "%.6f %.6f\n", p.x, p.y);
    }
    std::fprintf(f, "0 0\n");
    fclose(f);
    // Its documentation file: lines in a local plane system in metres, so that the layer gets its tables.
    DOC_VECTOR doc{};
    snprintf(doc.titol, sizeof doc.titol, "%s", "graella");
    snprintf(doc.TipusId, sizeof doc.TipusId, "%s", "real");
    doc.CodiTipusId = 4;
    doc.TipusFitxer = FITXER_DOC_ASCII;
    snprintf(doc.TipusObjecte, sizeof doc.TipusObjecte, "%s", "line");
    snprintf(doc.SistemaReferencia, sizeof doc.SistemaReferencia, "%s", "plane");
    snprintf(doc.UnitatsReferencia, sizeof doc.UnitatsReferencia, "%s", "m");
    doc.UnitatDistancia = 1;
    doc.MaxX = doc.MaxY = std::sqrt(double(n) / 2) * 10 + 10;
    snprintf(doc.ErrorPosicio, sizeof doc.ErrorPosicio, "%s", "unknown");
    snprintf(doc.resolucio, sizeof doc.resolucio, "%s", "unknown");
    const int r = EscriuDocVector(&doc, (base + ".vec").c_str(), ".vec");
    free(doc.comentaris);
    if (r != 0) std::abort();
    if (!tvbench::FeinaDirectaTessim(base + ".vec", base + "_r", 1e-5f, true)) std::abort();
    return base + "_r";
}

int64_t NombreLiniesAfegeix()
{
    return tvbench::Entorn("TALVERA_BENCH_AFEGEIX_LINIES", 100);
}

void BM_Afegeix_Nostre(benchmark::State &state)
{
    const int64_t n = state.range(0);
    const std::string model = CapaAfegeix(n);
    const std::vector<Linia> linies = LiniesAfegeix(n, NombreLiniesAfegeix());
    const std::string treball = CarpetaAfegeix() + "/treball";
    const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(treball);
        fs::create_directories(treball);
        const std::string nom = fs::path(model).filename().string();
        for (const auto &e : fs::directory_iterator(fs::path(model).parent_path()))
            if (e.path().filename().string().rfind(nom, 0) == 0) fs::copy_file(e.path(), treball + "/" + e.path().filename().string());
        const std::string arc = treball + "/" + nom + ".arc";
        // The copies on disk: the first line's sync would otherwise write them.
        for (const auto &e : fs::directory_iterator(treball)) {
            const int fd = open(e.path().c_str(), O_RDONLY);
            if (fd >= 0) {
                fsync(fd);
                close(fd);
            }
        }
        state.ResumeTiming();
        for (Linia l : linies)
            if (AfegeixArc(nullptr, arc.c_str(), l.data(), uint32_t(l.size()), nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, opcions)) {
                state.SkipWithError("adding a line failed");
                return;
            }
    }
    state.counters["lines"] = double(linies.size());
}

std::string WKT(const Linia &l)
{
    std::string s = "LINESTRING(";
    char b[64];
    for (size_t k = 0; k < l.size(); k++) {
        std::snprintf(b, sizeof b, "%s%.6f %.6f", k ? "," : "", l[k].x, l[k].y);
        s += b;
    }
    return s + ")";
}

std::map<int64_t, tvbench::CarregaTopologiaPG> g_carrega_afegeix; // each size's topology: its load and check

// The grid loaded into topology t<n> straight into its tables (its streets the edges, as ours reads them from
// the .vec: 6 decimals), checked with ValidateTopology up to 20,000 arcs, and the lines into table l<n>, once.
void PreparaPostGIS(int64_t n)
{
    if (g_carrega_afegeix.count(n)) return;
    const std::string d = CarpetaAfegeix() + "/pg" + std::to_string(n);
    {
        FILE *f = fopen((d + "_linies.txt").c_str(), "wb");
        for (const Linia &l : LiniesAfegeix(n, NombreLiniesAfegeix())) std::fprintf(f, "%s\n", WKT(l).c_str());
        fclose(f);
    }
    const std::string sql = "SET client_min_messages = warning;\n"
                            "CREATE EXTENSION IF NOT EXISTS postgis; CREATE EXTENSION IF NOT EXISTS postgis_topology;\n"
                            "CREATE TABLE l" + std::to_string(n) + "(w text);\n"
                            "\\copy l" + std::to_string(n) + " from '" + d + "_linies.txt'\n";
    tvbench::ExecutaSQLBench("postgres", sql, d + "_prepara.sql");
    std::vector<Linia> xarxa = GraellaAfegeix(n);
    char b[64];
    for (Linia &l : xarxa)
        for (PUNT_2D &p : l) {
            std::snprintf(b, sizeof b, "%.6f", p.x);
            p.x = std::strtod(b, nullptr);
            std::snprintf(b, sizeof b, "%.6f", p.y);
            p.y = std::strtod(b, nullptr);
        }
    g_carrega_afegeix[n] = tvbench::CarregaTopologiaLiniesPG("postgres", "t" + std::to_string(n), xarxa, CarpetaAfegeix(), n <= 20000);
}

const char kPostgisSenseSincronia[] = "PostGIS, in one psql run, no sync";
const char kPostgisSincronitzat[] = "PostGIS, committed and synced per edit";

// The session that sets the server's syncing and makes the synced edits, kept for the program.
tvbench::SessioPsqlBench &SessioAfegeix()
{
    static tvbench::SessioPsqlBench s("postgres");
    return s;
}

void BM_Afegeix_PostGIS(benchmark::State &state)
{
    const int64_t n = state.range(0);
    PreparaPostGIS(n);
    tvbench::PosaSincronitzacioPG(SessioAfegeix(), false);
    const std::string sql = "BEGIN; SELECT count(*) FROM (SELECT topology.TopoGeo_AddLineString('t" + std::to_string(n) +
                            "', ST_GeomFromText(w), 1e-5) FROM l" + std::to_string(n) + ") x; ROLLBACK;";
    const std::string ordre = tvbench::PsqlBench("postgres", "-v ON_ERROR_STOP=1 -c " + tvbench::CometesShell(sql)) + " >/dev/null";
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int r = std::system(ordre.c_str());
        const auto t1 = std::chrono::steady_clock::now();
        if (r != 0) {
            state.SkipWithError("TopoGeo_AddLineString failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["lines"] = double(NombreLiniesAfegeix());
}

// The server's log syncs per synced line, per size and run.
std::map<int64_t, std::vector<double>> g_syncs_afegeix;

// The same lines at the client, each a transaction committed from the client and synced, on a copy of the
// topology made for the run (d<n>, dropped after it).
void BM_Afegeix_PostGISSincronitzat(benchmark::State &state)
{
    const int64_t n = state.range(0);
    PreparaPostGIS(n);
    tvbench::SessioPsqlBench &s = SessioAfegeix();
    tvbench::PosaSincronitzacioPG(s, true);
    const std::string t = "t" + std::to_string(n), d = "d" + std::to_string(n);
    std::vector<std::string> ordres;
    for (const Linia &l : LiniesAfegeix(n, NombreLiniesAfegeix()))
        ordres.push_back("BEGIN; SELECT count(*) FROM topology.TopoGeo_AddLineString('" + d + "', ST_GeomFromText('" + WKT(l) +
                         "'), 1e-5); COMMIT;");
    for (auto _ : state) {
        s.Executa("SET client_min_messages = warning; SELECT topology.DropTopology('" + d + "') FROM topology.topology WHERE name = '" + d +
                  "'; SELECT topology.CopyTopology('" + t + "', '" + d + "'); ANALYZE " + d + ".face; ANALYZE " + d + ".node; ANALYZE " + d +
                  ".edge_data; CHECKPOINT;");
        const double syncs = tvbench::SincronitzacionsRegistrePG(s);
        const auto t0 = std::chrono::steady_clock::now();
        for (const std::string &o : ordres) s.Executa(o);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        g_syncs_afegeix[n].push_back((tvbench::SincronitzacionsRegistrePG(s) - syncs) / double(ordres.size()));
        s.Executa("SELECT topology.DropTopology('" + d + "');");
    }
    state.counters["lines"] = double(ordres.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, tvbench::kAmbMissatges)) return codi;
    // The product's reference-system tables are found in its res folder.
    static std::string res = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res");
    DirectoriTreball = res.data();
    std::vector<int64_t> mides = {1000, 10000, 100000};
    if (tvbench::Entorn("TALVERA_BENCH_AFEGEIX_1M", 0)) mides.push_back(1000000);
    for (int64_t n : mides) {
        // Loaded first, without syncing (a synced side turns syncing on).
        PreparaPostGIS(n);
        tvbench::Compara("adding " + std::to_string(NombreLiniesAfegeix()) + " lines to " + std::to_string(n) + " arcs",
                         {{"ours", BM_Afegeix_Nostre, {n}},
                          {kPostgisSenseSincronia, BM_Afegeix_PostGIS, {n}, true},
                          {kPostgisSincronitzat, BM_Afegeix_PostGISSincronitzat, {n}, true}},
                         1);
    }
    const int r = tvbench::Executa(argc, argv, [mides](tvbench::ResumComparacions &resum) {
        const double linies = double(NombreLiniesAfegeix());
        for (int64_t n : mides) {
            const std::string c = "adding " + std::to_string(NombreLiniesAfegeix()) + " lines to " + std::to_string(n) + " arcs/";
            const double nostre = resum.Temps(c + "ours");
            std::printf("%lld arcs, ms per line: ours %.3f", (long long)n, nostre / linies);
            for (const char *peer : {kPostgisSenseSincronia, kPostgisSincronitzat})
                std::printf(", %s %.3f (PostGIS / ours = %.3f)", peer, resum.Temps(c + peer) / linies,
                            nostre > 0 ? resum.Temps(c + peer) / nostre : 0.0);
            std::printf("\n");
            if (const auto y = g_syncs_afegeix.find(n); y != g_syncs_afegeix.end() && !y->second.empty()) {
                std::vector<double> v = y->second;
                std::sort(v.begin(), v.end());
                std::printf("%s, %lld arcs: the server synced its log %.1f times per line (pg_stat_wal)\n", kPostgisSincronitzat, (long long)n,
                            v[v.size() / 2]);
            }
        }
        for (const auto &[n, c] : g_carrega_afegeix) {
            std::printf("PostGIS topology of %lld arcs loaded in %.1f s", (long long)n, c.segons);
            if (c.segons_validacio >= 0) std::printf(" (ValidateTopology: sound, %.1f s)", c.segons_validacio);
            std::printf("\n");
        }
    });
    // The layers' REL files the edits left in the profile cache are written before their folder goes, not at exit.
    DesaTotsFitxersINI();
    std::error_code ec;
    fs::remove_all(CarpetaAfegeix(), ec);
    FinalitzaStb();
    return r;
}
