// Resolving a two-level field access path for every record of a table of 1,000,000 records (main K -> second
// table of 100,000 records, its J -> third table of 10,000 records, its W) against SQLite's LEFT JOIN of the
// same three tables loaded in memory. Opening the layer and loading SQLite are not timed.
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
#include "dbf/CapcaDBF.h"
#include "rel/accescamp.h"
#include "rel/odbc_dbf.h"
#include "general/missatge.h"
#include "rel/L_REL_qx.h"
#include "vector/enllac_capes.h"
#include "processos_bench.h"
#include "inici_bench.h"
#include "metadata/taula_capa.h"

namespace {

namespace fs = std::filesystem;

// Times the same two-step join on both sides and reports how many rows come out and how many carry
// a value, so that the results can be compared as well as the times. The key functions are the
// single source of the data: Capa writes them into three DBF files and a rel file that links them,
// and BaseSqlite inserts them into three tables. Both keep their result in a static, so the first
// call does the slow building, ahead of the timed loop.
constexpr uint32_t kMain = 1000000, kSegona = 100000, kTercera = 10000;

std::string Carpeta()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_cami_" + std::to_string(getpid());
        fs::create_directories(d);
        // The handler works out the path again because atexit takes a plain function, which cannot
        // capture, and because the static string is destroyed before the handler runs. The error
        // code keeps a failed removal from throwing during exit.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path().string() + "/bench_cami_" + std::to_string(getpid()), ec);
        });
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
        ModeMut = 1;
        return d;
    }();
    return c;
}

// Mixes the bits of x with wrapping 32-bit arithmetic. It has no state, so the DBF tables and the
// SQLite ones get the same keys whatever the order in which they are built.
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

// The cell function must return exactly the declared width for each field: nothing checks it, and
// one character more or less would shift all the records after it. Names must fit in the 11 bytes
// before the type, and widths in one byte.
template <typename F> void EscriuTaula(const std::string &cami, const std::vector<Camp> &camps, uint32_t n, F cella)
{
    std::string h(32, '\0');
    h[0] = 3;
    h[1] = 124;
    h[2] = 1;
    h[3] = 1;
    uint32_t l = 1;
    for (auto &c : camps) l += c.amplada;
    // The main header of 32 bytes, 32 for each field and the closing carriage return: two fields
    // give 97, where the records start.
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
        // The leading blank marks the record as not deleted; it is the 1 that the record length l
        // starts from.
        reg = " ";
        for (size_t c = 0; c < camps.size(); c++) reg += cella(r, (int)c);
        fwrite(reg.data(), 1, reg.size(), f);
    }
    fputc(0x1A, f);
    fclose(f);
}

// Pads on the left but does not cut, so w must hold the longest number: keys of the second table
// reach 109,999, six digits in a field of 7.
std::string Dreta(uint32_t v, int w)
{
    char b[32];
    snprintf(b, sizeof b, "%*u", w, v);
    return b;
}
std::string Esquerra(const std::string &t, int w)
{
    char b[64];
    snprintf(b, sizeof b, "%-*.*s", w, w, t.c_str());
    return b;
}

// Key of main record r in the second table; a tenth of them match nothing (the LEFT JOIN keeps them).
uint32_t ClauSegona(uint32_t r) { return Pseudo(r) % (kSegona + kSegona / 10); }
// As 7919 shares no factor with 100,000, each key from 0 to 99,999 appears once, in scattered
// order: record 13 gets 102,947 % 100,000 = 2,947. The largest product, about 792 million, fits in
// 32 bits. The third table's keys are unique in the same way, with 337 and 10,000.
uint32_t ClauSegonaDe(uint32_t s) { return (s * 7919u) % kSegona; }
uint32_t ClauTercera(uint32_t s) { return Pseudo(s + 11) % kTercera; }
uint32_t ClauTerceraDe(uint32_t t) { return (t * 337u) % kTercera; }

// The layer principal.rel: ID N 9, K N 7 -> segona.dbf (K N 7, J N 6, V C 10) -> tercera.dbf (J N 6, W C 12).
std::string Capa()
{
    static std::string rel = [] {
        std::string d = Carpeta();
        EscriuTaula(d + "/principal.dbf", {{"ID", 'N', 9}, {"K", 'N', 7}}, kMain,
                    [](uint32_t r, int k) { return k == 0 ? Dreta(r, 9) : Dreta(ClauSegona(r), 7); });
        EscriuTaula(d + "/segona.dbf", {{"K", 'N', 7}, {"J", 'N', 6}, {"V", 'C', 10}}, kSegona, [](uint32_t s, int k) {
            return k == 0 ? Dreta(ClauSegonaDe(s), 7) : k == 1 ? Dreta(ClauTercera(s), 6) : Esquerra("v" + std::to_string(s), 10);
        });
        EscriuTaula(d + "/tercera.dbf", {{"J", 'N', 6}, {"W", 'C', 12}}, kTercera, [](uint32_t t, int k) {
            return k == 0 ? Dreta(ClauTerceraDe(t), 6) : Esquerra("w" + std::to_string(t), 12);
        });
        std::string r = d + "/principal.rel";
        FILE *f = fopen(r.c_str(), "w");
        fputs("[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n"
              "[TAULA_PRINCIPAL:K]\nIndexsJoinTaula=S\nJoinTaula_S=SEGONA\n"
              "[TAULA_SEGONA]\nNomFitxer=segona.dbf\nAssociatRel=K\nTipusRelacio=RELACIO_N_1_DICC\n"
              "[TAULA_SEGONA:J]\nIndexsJoinTaula=T\nJoinTaula_T=TERCERA\n"
              "[TAULA_TERCERA]\nNomFitxer=tercera.dbf\nAssociatRel=J\nTipusRelacio=RELACIO_N_1_DICC\n",
              f);
        fclose(f);
        return compat::WindowsPath(r);
    }();
    return rel;
}

void BM_CamiDosNivells_Talvera(benchmark::State &state)
{
    BD_TAULA bd;
    if (ObreTaulaDeCapa(Capa().c_str(), &bd, nullptr, 0) != 0) {
        state.SkipWithError("the layer does not open");
        return;
    }
    // One step per table, with fields counted from 0: K is field 1 of the main table, J of the
    // second and W of the third. The first two steps follow the field's join 0; the last has -1,
    // as the path ends there.
    PAS_ACCES_CAMP_BD4 passos[] = {{1, 0}, {1, 0}, {1, -1}};
    AccesACampBD4 acces{3, passos};
    uint64_t amb_valor = 0;
    for (auto _ : state) {
        RESOLUCIO_ACCES_CAMP_BD4 *r = ResolAccesACampBD4(&bd, &acces, 1, SENSE_CONDICIO_RESOLUCIO, nullptr, 1, 0);
        if (!r) {
            state.SkipWithError("the path does not resolve");
            break;
        }
        // Reset in each iteration, so the counter reports one resolution and not the sum of them
        // all.
        amb_valor = 0;
        for (uint32_t i = 0; i < r->n; i++) {
            benchmark::DoNotOptimize(r->entrada[i].valor);
            amb_valor += !r->entrada[i].SenseValor;
        }
        state.counters["rows"] = (double)r->n;
        AlliberaResolucioAccesACampBD4(&r);
    }
    state.counters["with_value"] = (double)amb_valor;
    AlliberaBD(&bd);
}

sqlite3 *BaseSqlite()
{
    static sqlite3 *db = [] {
        sqlite3 *d = nullptr;
        sqlite3_open(":memory:", &d);
        // The inserts share one transaction, which ends with the COMMIT after the third table.
        sqlite3_exec(d,
                     "CREATE TABLE t1(ID INTEGER, K INTEGER); CREATE TABLE t2(K INTEGER, J INTEGER, V TEXT);"
                     "CREATE TABLE t3(J INTEGER, W TEXT); BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *s;
        sqlite3_prepare_v2(d, "INSERT INTO t1 VALUES(?,?)", -1, &s, nullptr);
        for (uint32_t r = 0; r < kMain; r++) {
            sqlite3_bind_int(s, 1, (int)r);
            sqlite3_bind_int(s, 2, (int)ClauSegona(r));
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_prepare_v2(d, "INSERT INTO t2 VALUES(?,?,?)", -1, &s, nullptr);
        for (uint32_t r = 0; r < kSegona; r++) {
            sqlite3_bind_int(s, 1, (int)ClauSegonaDe(r));
            sqlite3_bind_int(s, 2, (int)ClauTercera(r));
            std::string v = "v" + std::to_string(r);
            // SQLITE_TRANSIENT makes SQLite copy the text, as v goes away at the end of each turn.
            sqlite3_bind_text(s, 3, v.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_prepare_v2(d, "INSERT INTO t3 VALUES(?,?)", -1, &s, nullptr);
        for (uint32_t r = 0; r < kTercera; r++) {
            sqlite3_bind_int(s, 1, (int)ClauTerceraDe(r));
            std::string w = "w" + std::to_string(r);
            sqlite3_bind_text(s, 2, w.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(d, "COMMIT;", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

// SQLite builds its automatic indexes of the joined keys within the timed query, as we read the tables
// within ours.
void BM_CamiDosNivells_SQLite(benchmark::State &state)
{
    sqlite3 *db = BaseSqlite();
    // Gives exactly one row per main record, because the joined keys are unique in t2 and t3; a
    // repeated key would multiply rows. Keys from 100,000 up find nothing, about one in eleven,
    // and their W is NULL.
    const char *sql = "SELECT t1.ID, t3.W FROM t1 LEFT JOIN t2 ON t1.K = t2.K LEFT JOIN t3 ON t2.J = t3.J";
    uint64_t amb_valor = 0;
    for (auto _ : state) {
        sqlite3_stmt *s;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        uint64_t files = 0;
        amb_valor = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(s, 1));
            amb_valor += sqlite3_column_type(s, 1) != SQLITE_NULL;
            files++;
        }
        sqlite3_finalize(s);
        state.counters["rows"] = (double)files;
    }
    state.counters["with_value"] = (double)amb_valor;
}

} // namespace

// The fixed count of iterations avoids the trial runs that would otherwise look for a suitable
// number.
BENCHMARK(BM_CamiDosNivells_Talvera)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CamiDosNivells_SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ::benchmark::Initialize(&argc, argv);
    // Must come after Initialize, which takes its own options out of argv; whatever is left is an
    // error.
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
