// The DBF table tools on generated tables: sorting 1,000,000 records by one and by two keys against SQLite
// and GNU sort, by a skewed number key and by a text key of few words against SQLite, the physical join of 1,000,000 x 100,000 records against SQLite's JOIN of the same tables.
// Every side reads its input from a file and writes its result to a file, as our tools do: SQLite from a
// database file opened anew in each run (loading it is not timed) into a table of the same file, written
// without journal or syncs as ours are; GNU sort from the same rows as text ("ID|K|NOM" lines) into a text
// file, in the C locale, one thread. The sides take turns in every repetition, timed in processor time;
// GNU sort runs as a program, so the processor time of its start-up and exit (the median of its runs that
// only print the version) is taken off each run. The first sort in a fresh process, which a tool does, is
// measured apart: a child process per run, ours and SQLite's in turn. The summary gives ours' speed over
// each peer's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "compat/paths.h"
#include "compat/ui.h"
#include "dbf/f_dbf_join.h"
#include "dbf/f_dbf_ordena.h"
#include "general/missatge.h"

#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMain = 1000000, kSegona = 100000;

// The folder of a child run that does one sort (see UnaOrdenacio): its parent's, which removes it.
std::string g_carpeta_del_pare;

std::string CarpetaTaules()
{
    if (!g_carpeta_del_pare.empty()) return g_carpeta_del_pare;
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

// Skewed table: ID N 9, X N 10.2 (Zipf-like: half the records share a few dozen values, about 10,000 in all),
// T C 16 (one of 12 words).
const char *kParaules[] = {"Barcelona", "Girona", "Lleida", "Tarragona", "Andorra", "Perpinya",
                           "Valencia", "Palma", "Alacant", "Castello", "Eivissa", "Mao"};
std::string ValorBiaixat(uint32_t r)
{
    char b[32];
    snprintf(b, sizeof b, "%10.2f", (double)(10000 / (1 + Pseudo(r + 3) % 10000)) / 100.0 + (Pseudo(r) % 4) / 100.0);
    return b;
}
std::string Paraula(uint32_t r)
{
    char b[32];
    snprintf(b, sizeof b, "%-16s", kParaules[Pseudo(r + 11) % 12]);
    return b;
}
const std::string &Biaixada()
{
    static std::string cami = [] {
        std::string c = CarpetaTaules() + "/biaixada.dbf";
        EscriuTaula(c, {{"ID", 'N', 9}, {"X", 'N', 10}, {"T", 'C', 16}}, kMain, [](uint32_t r, int k) {
            return k == 0 ? Dreta(r, 9) : k == 1 ? ValorBiaixat(r) : Paraula(r);
        });
        return c;
    }();
    return cami;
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

std::string BaseSqliteCami()
{
    static std::string cami = [] {
        std::string c = CarpetaTaules() + "/taules.db";
        sqlite3 *d = nullptr;
        sqlite3_open(c.c_str(), &d);
        sqlite3_exec(d, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
                        "CREATE TABLE t1(ID INTEGER, K INTEGER, NOM TEXT); CREATE TABLE t2(K INTEGER, V TEXT); BEGIN;",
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
        sqlite3_exec(d, "CREATE TABLE t3(ID INTEGER, X REAL, T TEXT);", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(d, "INSERT INTO t3 VALUES(?,?,?)", -1, &s, nullptr);
        for (uint32_t r = 0; r < kMain; r++) {
            sqlite3_bind_int(s, 1, (int)r);
            sqlite3_bind_double(s, 2, strtod(ValorBiaixat(r).c_str(), nullptr));
            std::string t = Paraula(r);
            t.erase(t.find_last_not_of(' ') + 1);
            sqlite3_bind_text(s, 3, t.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(d, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(d);
        return c;
    }();
    return cami;
}

// Drops the result table of the run before (untimed by the callers).
void EsborraResultatSqlite(const std::string &cami)
{
    sqlite3 *db = nullptr;
    sqlite3_open(cami.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; DROP TABLE IF EXISTS resultat;", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
}

// Opens the database file, writes the query's rows into a new table of it and closes it; its error or "".
std::string ConsultaSqliteUnCop(const std::string &cami, const char *sql)
{
    const std::string crea = std::string("CREATE TABLE resultat AS ") + sql;
    sqlite3 *db = nullptr;
    sqlite3_open(cami.c_str(), &db);
    std::string error;
    if (sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, crea.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return error;
}

void ConsultaSqlite(benchmark::State &state, const char *sql)
{
    const std::string cami = BaseSqliteCami();
    for (auto _ : state) {
        state.PauseTiming();
        EsborraResultatSqlite(cami);
        state.ResumeTiming();
        const std::string error = ConsultaSqliteUnCop(cami, sql);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
}

bool OrdenaUnCop(const std::vector<uint32_t> &camps, const std::string &taula)
{
    std::vector<uint8_t> desc(camps.size(), 0);
    std::string p = compat::WindowsPath(taula), s = compat::WindowsPath(CarpetaTaules() + "/ordenada.dbf");
    return OrdenaDBF(p.c_str(), (uint32_t)camps.size(), camps.data(), desc.data(), s.c_str(), 0, 0);
}

void Ordena(benchmark::State &state, std::vector<uint32_t> camps, const std::string &taula = Principal())
{
    for (auto _ : state)
        if (!OrdenaUnCop(camps, taula)) state.SkipWithError("the sort failed");
}

// The first sort of a process costs more than the ones after it (memory met for the first time, tables and
// caches filled once), and a tool sorts once: each run here is a process of its own, this program again
// (UnaOrdenacio), timed by the processor time the child measures around its one sort or query.
struct OrdenacioSola {
    const char *nom;                     // its argument
    std::vector<uint32_t> camps;         // ours: the key fields
    const char *taula;                   // ours: the table's file in the folder
    const char *sql;                     // SQLite: the query
};
const std::vector<OrdenacioSola> &OrdenacionsSoles()
{
    static const std::vector<OrdenacioSola> o = {
        {"uniforme", {1}, "principal.dbf", "SELECT * FROM t1 ORDER BY K"},
        {"dues", {2, 1}, "principal.dbf", "SELECT * FROM t1 ORDER BY NOM, K"},
        {"biaixada", {1}, "biaixada.dbf", "SELECT * FROM t3 ORDER BY X"},
        {"vocabulari", {2}, "biaixada.dbf", "SELECT * FROM t3 ORDER BY T"},
    };
    return o;
}

// In the child: the one sort (side "ours") or query (side "SQLite") named, its processor time printed in
// seconds; the work before it (SQLite's result table of the run before dropped) is not timed.
int UnaOrdenacio(const std::string &costat, const std::string &nom)
{
    for (const OrdenacioSola &o : OrdenacionsSoles()) {
        if (nom != o.nom) continue;
        const std::string base = CarpetaTaules() + "/taules.db";
        if (costat == "SQLite") EsborraResultatSqlite(base);
        compat::ui::SetDriver(compat::ui::MakeDriver("auto"));
        ModeMut = 1;
        const double t = tvbench::TempsCPU();
        bool be;
        if (costat == "SQLite") be = ConsultaSqliteUnCop(base, o.sql).empty();
        else be = OrdenaUnCop(o.camps, CarpetaTaules() + "/" + o.taula);
        const double temps = tvbench::TempsCPU() - t;
        if (!be) return std::fprintf(stderr, "%s: the sort %s failed\n", costat.c_str(), nom.c_str()), 1;
        std::printf("%.6f\n", temps);
        return 0;
    }
    std::fprintf(stderr, "no sort named %s\n", nom.c_str());
    return 1;
}

// In the parent: each iteration a child that does the one sort; its time is the one it prints.
void OrdenacioEnProcesNou(benchmark::State &state, const char *costat, const char *nom)
{
    const std::string exe = tvbench::ProgramaPropi();
    if (exe.empty()) return state.SkipWithError("no path of this program");
    const std::string carpeta = CarpetaTaules();
    for (auto _ : state) {
        int tub[2];
        if (pipe(tub) != 0) return state.SkipWithError("no pipe");
        posix_spawn_file_actions_t accions;
        posix_spawn_file_actions_init(&accions);
        posix_spawn_file_actions_adddup2(&accions, tub[1], 1);
        posix_spawn_file_actions_addclose(&accions, tub[0]);
        const char *argv[] = {exe.c_str(), "--una-ordenacio", costat, nom, carpeta.c_str(), nullptr};
        pid_t pid;
        const int r = posix_spawn(&pid, exe.c_str(), &accions, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&accions);
        close(tub[1]);
        std::string sortida;
        char buf[256];
        ssize_t q;
        while (r == 0 && (q = read(tub[0], buf, sizeof buf)) > 0) sortida.append(buf, (size_t)q);
        close(tub[0]);
        int estat = 0;
        if (r != 0 || waitpid(pid, &estat, 0) != pid || !WIFEXITED(estat) || WEXITSTATUS(estat) != 0 ||
            sortida.empty())
            return state.SkipWithError("the child's sort failed");
        state.SetIterationTime(std::strtod(sortida.c_str(), nullptr));
    }
}

void BM_Ordena1Clau_Talvera(benchmark::State &state) { Ordena(state, {1}); }
void BM_Ordena1Clau_SQLite(benchmark::State &state) { ConsultaSqlite(state, "SELECT * FROM t1 ORDER BY K"); }
void BM_Ordena2Claus_Talvera(benchmark::State &state) { Ordena(state, {2, 1}); }
void BM_Ordena2Claus_SQLite(benchmark::State &state) { ConsultaSqlite(state, "SELECT * FROM t1 ORDER BY NOM, K"); }
void BM_OrdenaBiaixada_Talvera(benchmark::State &state) { Ordena(state, {1}, Biaixada()); }
void BM_OrdenaBiaixada_SQLite(benchmark::State &state) { ConsultaSqlite(state, "SELECT * FROM t3 ORDER BY X"); }
void BM_OrdenaVocabulari_Talvera(benchmark::State &state) { Ordena(state, {2}, Biaixada()); }
void BM_OrdenaVocabulari_SQLite(benchmark::State &state) { ConsultaSqlite(state, "SELECT * FROM t3 ORDER BY T"); }

const std::string &FilesText()
{
    static std::string text = [] {
        std::string t = CarpetaTaules() + "/files.txt";
        FILE *f = fopen(t.c_str(), "w");
        for (uint32_t r = 0; r < kMain; r++) fprintf(f, "%u|%u|%s\n", r, Pseudo(r) % kSegona, Nom(r).c_str());
        fclose(f);
        return t;
    }();
    return text;
}

const std::vector<std::string> kSortGnu = {"env", "LC_ALL=C", "sort"};
double g_arrencada_sort = 0;

void SortGnu(benchmark::State &state, std::vector<std::string> claus)
{
    std::vector<std::string> ordre = kSortGnu;
    ordre.insert(ordre.end(), {"--parallel=1", "-s", "-t|"});
    ordre.insert(ordre.end(), claus.begin(), claus.end());
    ordre.insert(ordre.end(), {FilesText(), "-o", CarpetaTaules() + "/files_ordenades.txt"});
    for (auto _ : state) {
        const double t = tvbench::TempsCPU();
        if (!tvbench::ExecutaParell(ordre)) state.SkipWithError("GNU sort failed");
        state.SetIterationTime(tvbench::TempsCPU() - t - g_arrencada_sort);
    }
}
void BM_Ordena1Clau_GNUsort(benchmark::State &state) { SortGnu(state, {"-k2,2n"}); }
void BM_Ordena2Claus_GNUsort(benchmark::State &state) { SortGnu(state, {"-k3,3", "-k2,2n"}); }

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
    ConsultaSqlite(state, "SELECT t1.ID, t1.K, t1.NOM, t2.V FROM t1 JOIN t2 ON t1.K = t2.K");
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, false, "--una-ordenacio")) return codi;
    if (argc == 5 && std::string(argv[1]) == "--una-ordenacio") {
        g_carpeta_del_pare = argv[4];
        return UnaOrdenacio(argv[2], argv[3]);
    }
    if (!tvbench::HiHaParells({"sort", "env"}, "coreutils")) return 1;
    Principal();
    Segona();
    Biaixada();
    BaseSqliteCami();
    FilesText();
    std::vector<std::string> versio = kSortGnu;
    versio.push_back("--version");
    g_arrencada_sort = tvbench::ArrencadaParell(versio);
    tvbench::ComparaCPU("sort by one key", {{"ours", BM_Ordena1Clau_Talvera},
                                            {"SQLite", BM_Ordena1Clau_SQLite},
                                            {"GNU sort", BM_Ordena1Clau_GNUsort, {}, true}});
    tvbench::ComparaCPU("sort by two keys", {{"ours", BM_Ordena2Claus_Talvera},
                                             {"SQLite", BM_Ordena2Claus_SQLite},
                                             {"GNU sort", BM_Ordena2Claus_GNUsort, {}, true}});
    tvbench::ComparaCPU("sort by a skewed number key",
                        {{"ours", BM_OrdenaBiaixada_Talvera}, {"SQLite", BM_OrdenaBiaixada_SQLite}});
    tvbench::ComparaCPU("sort by a text key of 12 words",
                        {{"ours", BM_OrdenaVocabulari_Talvera}, {"SQLite", BM_OrdenaVocabulari_SQLite}});
    tvbench::ComparaCPU("join", {{"ours", BM_Join_Talvera}, {"SQLite", BM_Join_SQLite}});
    for (const OrdenacioSola &o : OrdenacionsSoles())
        tvbench::ComparaCPU(std::string("first sort in a process, ") + o.nom,
                            {{"ours", [&o](benchmark::State &s) { OrdenacioEnProcesNou(s, "ours", o.nom); }, {}, true},
                             {"SQLite", [&o](benchmark::State &s) { OrdenacioEnProcesNou(s, "SQLite", o.nom); }, {}, true}});
    return tvbench::Executa(argc, argv, [](tvbench::ResumComparacions &) {
        std::printf("GNU sort's start-up taken off each of its runs: %.2f ms\n", 1000 * g_arrencada_sort);
    });
}
