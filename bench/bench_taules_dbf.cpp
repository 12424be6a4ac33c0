// The DBF table tools on generated tables: sorting 1,000,000 records by one and by two keys against SQLite
// (the same rows loaded in memory, SELECT ... ORDER BY stepped through) and GNU sort over the same rows as
// text; the physical join of 1,000,000 x 100,000 records against SQLite's JOIN of the same tables in memory.
// Loading SQLite is not timed; our tools read and write real files.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "compat/ui.h"
#include "dbf/f_dbf_join.h"
#include "dbf/f_dbf_ordena.h"
#include "general/missatge.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMain = 1000000, kSegona = 100000;

std::string CarpetaTaules()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_taules_" + std::to_string(getpid());
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path().string() + "/bench_taules_" + std::to_string(getpid()), ec);
        });
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
        ModeMut = 1;
        return d;
    }();
    return c;
}

uint32_t Pseudo(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    return x ^ (x >> 16);
}

struct Camp {
    const char *nom;
    char tipus;
    uint32_t amplada;
};

// A classic DBF of the given fields, its cells from `cella(r, c)` (already of their width).
template <typename F> void EscriuTaula(const std::string &cami, const std::vector<Camp> &camps, uint32_t n, F cella)
{
    std::string h(32, '\0');
    h[0] = 3;
    h[1] = 124;
    h[2] = 1;
    h[3] = 1;
    uint32_t l = 1;
    for (auto &c : camps) l += c.amplada;
    uint32_t off = 32 * (uint32_t)camps.size() + 33;
    for (int i = 0; i < 4; i++) h[4 + i] = (char)((n >> (8 * i)) & 0xFF);
    h[8] = (char)(off & 0xFF);
    h[9] = (char)(off >> 8);
    h[10] = (char)(l & 0xFF);
    h[11] = (char)(l >> 8);
    h[29] = 0x58;
    for (auto &c : camps) {
        std::string d(32, '\0');
        memcpy(d.data(), c.nom, strlen(c.nom));
        d[11] = c.tipus;
        d[16] = (char)c.amplada;
        h += d;
    }
    h += '\r';
    FILE *f = fopen(cami.c_str(), "wb");
    fwrite(h.data(), 1, h.size(), f);
    std::string reg;
    for (uint32_t r = 0; r < n; r++) {
        reg = " ";
        for (size_t c = 0; c < camps.size(); c++) reg += cella(r, (int)c);
        fwrite(reg.data(), 1, reg.size(), f);
    }
    fputc(0x1A, f);
    fclose(f);
}

std::string Dreta(uint32_t v, int w)
{
    char b[32];
    snprintf(b, sizeof b, "%*u", w, v);
    return b;
}
std::string Nom(uint32_t r)
{
    static const char *p[] = {"Riu", "Serra", "Pla", "Coll", "Font", "Mas", "Torre", "Vall"};
    char b[32];
    snprintf(b, sizeof b, "%-12.12s", (std::string(p[Pseudo(r) % 8]) + std::to_string(Pseudo(r + 7) % 1000)).c_str());
    return b;
}

// Main table: ID N 9, K N 7 (a key of the second table), NOM C 12. Second table: K N 7, V C 10.
const std::string &Principal()
{
    static std::string cami = [] {
        std::string c = CarpetaTaules() + "/principal.dbf";
        EscriuTaula(c, {{"ID", 'N', 9}, {"K", 'N', 7}, {"NOM", 'C', 12}}, kMain, [](uint32_t r, int k) {
            return k == 0 ? Dreta(r, 9) : k == 1 ? Dreta(Pseudo(r) % kSegona, 7) : Nom(r);
        });
        return c;
    }();
    return cami;
}
const std::string &Segona()
{
    static std::string cami = [] {
        std::string c = CarpetaTaules() + "/segona.dbf";
        EscriuTaula(c, {{"K", 'N', 7}, {"V", 'C', 10}}, kSegona, [](uint32_t r, int k) {
            char b[16];
            snprintf(b, sizeof b, "v%-9u", r);
            return k == 0 ? Dreta((r * 7919u) % kSegona, 7) : std::string(b);
        });
        return c;
    }();
    return cami;
}

sqlite3 *BaseSqlite()
{
    static sqlite3 *db = [] {
        sqlite3 *d = nullptr;
        sqlite3_open(":memory:", &d);
        sqlite3_exec(d, "CREATE TABLE t1(ID INTEGER, K INTEGER, NOM TEXT); CREATE TABLE t2(K INTEGER, V TEXT); BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *s;
        sqlite3_prepare_v2(d, "INSERT INTO t1 VALUES(?,?,?)", -1, &s, nullptr);
        for (uint32_t r = 0; r < kMain; r++) {
            sqlite3_bind_int(s, 1, (int)r);
            sqlite3_bind_int(s, 2, (int)(Pseudo(r) % kSegona));
            std::string n = Nom(r);
            sqlite3_bind_text(s, 3, n.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_prepare_v2(d, "INSERT INTO t2 VALUES(?,?)", -1, &s, nullptr);
        for (uint32_t r = 0; r < kSegona; r++) {
            sqlite3_bind_int(s, 1, (int)((r * 7919u) % kSegona));
            std::string v = "v" + std::to_string(r);
            sqlite3_bind_text(s, 2, v.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(d, "COMMIT;", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

// Steps through every row of a query, reading every column.
void RecorreSqlite(benchmark::State &state, const char *sql)
{
    sqlite3 *db = BaseSqlite();
    for (auto _ : state) {
        sqlite3_stmt *s;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        uint64_t files = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); c++) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
            files++;
        }
        sqlite3_finalize(s);
        state.counters["rows"] = (double)files;
    }
}

void Ordena(benchmark::State &state, std::vector<uint32_t> camps)
{
    std::string sortida = CarpetaTaules() + "/ordenada.dbf";
    std::vector<uint8_t> desc(camps.size(), 0);
    std::string p = compat::WindowsPath(Principal()), s = compat::WindowsPath(sortida);
    for (auto _ : state)
        if (!OrdenaDBF(p.c_str(), (uint32_t)camps.size(), camps.data(), desc.data(), s.c_str(), 0, 0))
            state.SkipWithError("the sort failed");
}

void BM_Ordena1Clau_Talvera(benchmark::State &state) { Ordena(state, {1}); }
void BM_Ordena1Clau_SQLite(benchmark::State &state) { RecorreSqlite(state, "SELECT * FROM t1 ORDER BY K"); }
void BM_Ordena2Claus_Talvera(benchmark::State &state) { Ordena(state, {2, 1}); }
void BM_Ordena2Claus_SQLite(benchmark::State &state) { RecorreSqlite(state, "SELECT * FROM t1 ORDER BY NOM, K"); }

// GNU sort over the same rows as text ("ID|K|NOM" lines), in the C locale, one thread.
void SortGnu(benchmark::State &state, const char *claus)
{
    std::string text = CarpetaTaules() + "/files.txt";
    if (!fs::exists(text)) {
        FILE *f = fopen(text.c_str(), "w");
        for (uint32_t r = 0; r < kMain; r++) fprintf(f, "%u|%u|%s\n", r, Pseudo(r) % kSegona, Nom(r).c_str());
        fclose(f);
    }
    std::string ordre = std::string("LC_ALL=C sort --parallel=1 -s -t'|' ") + claus + " '" + text + "' -o '" +
                        CarpetaTaules() + "/files_ordenades.txt'";
    for (auto _ : state)
        if (std::system(ordre.c_str()) != 0) state.SkipWithError("GNU sort is missing or failed");
}
void BM_Ordena1Clau_GNUsort(benchmark::State &state) { SortGnu(state, "-k2,2n"); }
void BM_Ordena2Claus_GNUsort(benchmark::State &state) { SortGnu(state, "-k3,3 -k2,2n"); }

void BM_Join_Talvera(benchmark::State &state)
{
    std::string p = compat::WindowsPath(Principal()), s = compat::WindowsPath(Segona()),
                r = compat::WindowsPath(CarpetaTaules() + "/join.dbf");
    uint32_t k1 = 1, k2 = 0;
    CORRESPONDENCIA_CAMP mapa[] = {{0, 0}, {1, 1}, {2, 2}, {1, 3}};
    for (auto _ : state)
        if (!JoinFisicDBFIRP(p.c_str(), s.c_str(), r.c_str(), 1, &k1, &k2, 3, 1, mapa, JOIN_TOTES_LES_PARELLES, 0, 1, 0,
                             nullptr, 1))
            state.SkipWithError("the join failed");
}
void BM_Join_SQLite(benchmark::State &state)
{
    RecorreSqlite(state, "SELECT t1.ID, t1.K, t1.NOM, t2.V FROM t1 JOIN t2 ON t1.K = t2.K");
}

} // namespace

BENCHMARK(BM_Ordena1Clau_Talvera)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ordena1Clau_SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ordena1Clau_GNUsort)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ordena2Claus_Talvera)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ordena2Claus_SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ordena2Claus_GNUsort)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Join_Talvera)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Join_SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
