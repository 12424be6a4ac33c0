// Reading every row of a 1,000,000-row, 10-column table through the ODBC block fetching (SQLite's driver and
// PostgreSQL's), against the same rows read by the sqlite3 library directly and by the sqlite3 and psql
// command-line clients into /dev/null; and the export of the table into a DBF. The ODBC drivers are
// registered in a private odbcinst.ini; the PostgreSQL server runs on a Unix socket in a temporary folder
// (as the user nobody under root) and is stopped at the end. The resident-memory growth of the block reading
// is reported: it stays bounded by the block, whatever the number of rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "metadata/odbc_dbf_exporta.h"
#include "general/missatge.h"
#include "odbc/odbc_consulta.h"

#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "servidor_pg_bench.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000000;
constexpr uint32_t kFilesBloc = 1024;

std::string Cometes(const std::string &s)
{
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

const std::string &Carpeta()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_odbc_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

// The table: an integer key, three more integers, three doubles, two texts and a timestamp.
const char kCrea[] = "CREATE TABLE t(id INTEGER, a INTEGER, b INTEGER, c INTEGER, x DOUBLE PRECISION, "
                     "y DOUBLE PRECISION, z DOUBLE PRECISION, nom VARCHAR(24), codi VARCHAR(8), ts TIMESTAMP)";

const std::string &BaseSQLite()
{
    static std::string cami = [] {
        std::string p = Carpeta() + "/t.db";
        sqlite3 *db = nullptr;
        sqlite3_open(p.c_str(), &db);
        std::string sql = std::string(kCrea) +
                          ";WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " +
                          std::to_string(kFiles) +
                          ") INSERT INTO t SELECT i, i % 1000, i * 7 % 100003, -i, i / 8.0, i * 0.001, (i % 977) * 1.25, "
                          "'Lloc ' || (i % 5000), printf('K%06d', i % 999983), "
                          "datetime(1577836800 + i * 60, 'unixepoch') FROM s";
        sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return p;
    }();
    return cami;
}

std::string Llibreria(const char *patro) { return tvbench::PrimerFitxer(patro); }

// The server, with the table loaded once.
tvbench::ServidorPGBench &Servidor()
{
    static bool fet = false;
    tvbench::ServidorPGBench &s = tvbench::DonaServidorPGBench();
    if (fet) return s;
    fet = true;
    std::string q = Cometes(s.carpeta);
    std::string sql = std::string(kCrea) +
                      "; INSERT INTO t SELECT i, i % 1000, i * 7 % 100003, -i, i / 8.0, i * 0.001, (i % 977) * 1.25, "
                      "'Lloc ' || (i % 5000), 'K' || lpad((i % 999983)::text, 6, '0'), "
                      "timestamp '2020-01-01' + i * interval '1 minute' FROM generate_series(1, " +
                      std::to_string(kFiles) + ") AS i";
    std::system(("psql -X -q -h " + q + " -U talvera -d postgres -c " + Cometes(sql) + " >/dev/null").c_str());
    return s;
}

std::string Psql(const std::string &extra)
{
    return "psql -X -q -A -t -h " + Cometes(Servidor().carpeta) + " -U talvera -d postgres " + extra;
}

// The drivers in a private odbcinst.ini, and one file DSN per database.
void PreparaODBC()
{
    static bool fet = false;
    if (fet) return;
    fet = true;
    ModeMut = 1;
    std::string sqlite = Llibreria("/usr/lib/*/odbc/libsqlite3odbc.so"), pg = Llibreria("/usr/lib/*/odbc/psqlodbcw.so");
    if (sqlite.empty() || pg.empty()) {
        std::fprintf(stderr, "the ODBC drivers (Debian packages libsqliteodbc and odbc-postgresql) are not installed\n");
        std::exit(1);
    }
    std::ofstream(Carpeta() + "/odbcinst.ini") << "[Bench SQLite3]\nDriver=" << sqlite << "\n[Bench PostgreSQL]\nDriver="
                                               << pg << "\n";
    std::ofstream(Carpeta() + "/odbc.ini") << "";
    setenv("ODBCSYSINI", Carpeta().c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (Carpeta() + "/odbc.ini").c_str(), 1);
    std::ofstream(Carpeta() + "/sqlite.dsn") << "[ODBC]\nDRIVER=Bench SQLite3\nStepAPI=1\nDatabase=" << BaseSQLite() << "\n";
    std::ofstream(Carpeta() + "/pg.dsn") << "[ODBC]\nDRIVER=Bench PostgreSQL\nServername=" << Servidor().carpeta
                                         << "\nPort=5432\nDatabase=postgres\nUsername=talvera\nUseDeclareFetch=1\nFetch=1024\n";
}

long RSSKB()
{
    std::ifstream f("/proc/self/status");
    std::string l;
    while (std::getline(f, l))
        if (l.rfind("VmRSS:", 0) == 0) return std::atol(l.c_str() + 6);
    return 0;
}

// All rows of t through the block fetching; the bytes of text seen, and the largest memory growth.
void LlegeixODBC(benchmark::State &state, const char *dsn)
{
    PreparaODBC();
    std::string cami = compat::WindowsPath(Carpeta() + "/" + dsn);
    double creixement = 0;
    for (auto _ : state) {
        BDODBC *bd = nullptr;
        if (ObreConnexioODBC(&bd, cami.c_str(), nullptr, nullptr, nullptr, 0, nullptr)) {
            state.SkipWithError("no connection");
            return;
        }
        long inici = RSSKB(), maxim = inici;
        // One pass forward: the driver need not keep the rows for a scrollable cursor.
        SQLSetStmtAttr(bd->connexions[0].sentencies[0], SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_FORWARD_ONLY, 0);
        SQLHSTMT s = ExecutaConsultaODBC(bd, 0, 0, 0, "SELECT * FROM t", nullptr, 0, nullptr, nullptr, 0, 0);
        TAULA_ODBC *t = s ? bd->consultes[0].descripcio : nullptr;
        char **files = nullptr;
        size_t mida = 0;
        uint64_t files_llegides = 0, bytes = 0;
        for (uint32_t n = 0; t;) {
            if (!LlegeixBlocFilesODBC(s, t, &files, kFilesBloc, 99, 0, &n, nullptr, nullptr, 1, &mida) || n == 0) break;
            for (uint32_t f = 0; f < n; f++)
                for (int32_t i = 0; i < t->ncamps; i++) bytes += strlen(files[f] + t->camp[i].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles);
            files_llegides += n;
            maxim = std::max(maxim, RSSKB());
            if (n < kFilesBloc) break;
        }
        AlliberaFilesODBC(files);
        AlliberaBDODBC(bd);
        if (files_llegides != (uint64_t)kFiles) state.SkipWithError("not every row was read");
        creixement = std::max(creixement, (double)(maxim - inici) / 1024.0);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rss_growth_MB"] = creixement;
}

void BM_ODBCSQLite(benchmark::State &state) { LlegeixODBC(state, "sqlite.dsn"); }
void BM_ODBCPostgreSQL(benchmark::State &state) { LlegeixODBC(state, "pg.dsn"); }

// The SQLite driver on its own: the same row-wise text binding in blocks of the same size, with no layer of
// ours. What stays between this and the library below is the driver's (every cell copied and freed, its
// per-cell calls into the library), so it bounds the ratio of ours.
void BM_DriverSQLite(benchmark::State &state)
{
    PreparaODBC();
    const std::string connexio = "DRIVER=Bench SQLite3;StepAPI=1;Database=" + BaseSQLite();
    const int amplada[10] = {20, 20, 20, 20, 24, 24, 24, 24, 8, 19};
    size_t inici[10], fila = 0;
    for (int i = 0; i < 10; i++) {
        inici[i] = fila;
        fila += (size_t)amplada[i] + 1;
    }
    const size_t indicadors = (fila + sizeof(SQLLEN) - 1) / sizeof(SQLLEN) * sizeof(SQLLEN);
    fila = indicadors + 10 * sizeof(SQLLEN);
    std::vector<char> bloc(fila * kFilesBloc);
    for (auto _ : state) {
        SQLHENV e = nullptr;
        SQLHDBC c = nullptr;
        SQLHSTMT s = nullptr;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e);
        SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
        SQLAllocHandle(SQL_HANDLE_DBC, e, &c);
        if (!SQL_SUCCEEDED(SQLDriverConnect(c, nullptr, (SQLCHAR *)connexio.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                            SQL_DRIVER_NOPROMPT))) {
            state.SkipWithError("no connection");
            return;
        }
        SQLAllocHandle(SQL_HANDLE_STMT, c, &s);
        SQLSetStmtAttr(s, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_FORWARD_ONLY, 0);
        SQLSetStmtAttr(s, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_READ_ONLY, 0);
        SQLULEN llegides = 0;
        SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(uintptr_t)kFilesBloc, 0);
        SQLSetStmtAttr(s, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)fila, 0);
        SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &llegides, 0);
        SQLExecDirect(s, (SQLCHAR *)"SELECT * FROM t", SQL_NTS);
        for (int i = 0; i < 10; i++)
            SQLBindCol(s, (SQLUSMALLINT)(i + 1), SQL_C_CHAR, bloc.data() + inici[i], amplada[i] + 1,
                       (SQLLEN *)(bloc.data() + indicadors + i * sizeof(SQLLEN)));
        uint64_t files = 0, bytes = 0;
        while (SQL_SUCCEEDED(SQLFetchScroll(s, SQL_FETCH_NEXT, 0))) {
            for (SQLULEN f = 0; f < llegides; f++)
                for (int i = 0; i < 10; i++) bytes += strlen(bloc.data() + f * fila + inici[i]);
            files += llegides;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        SQLDisconnect(c);
        SQLFreeHandle(SQL_HANDLE_DBC, c);
        SQLFreeHandle(SQL_HANDLE_ENV, e);
        if (files != (uint64_t)kFiles) state.SkipWithError("not every row was read");
        benchmark::DoNotOptimize(bytes);
    }
}

// The sqlite3 library: every value of every row as text, the C type we bind, as fast as the library goes
// (one thread, so no locking on each call).
void BM_SQLiteDirecte(benchmark::State &state)
{
    PreparaODBC();
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(BaseSQLite().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &st, nullptr);
        uint64_t files = 0, bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < 10; i++) {
                const unsigned char *v = sqlite3_column_text(st, i);
                if (v) bytes += (uint64_t)sqlite3_column_bytes(st, i);
            }
            files++;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        if (files != (uint64_t)kFiles) state.SkipWithError("not every row was read");
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_ClientSQLite(benchmark::State &state)
{
    PreparaODBC();
    std::string ordre = "sqlite3 " + Cometes(BaseSQLite()) + " 'SELECT * FROM t' >/dev/null";
    for (auto _ : state)
        if (std::system(ordre.c_str()) != 0) state.SkipWithError("sqlite3 failed");
}

void BM_ClientPsql(benchmark::State &state)
{
    PreparaODBC();
    std::string ordre = Psql("-c 'SELECT * FROM t' >/dev/null");
    for (auto _ : state)
        if (std::system(ordre.c_str()) != 0) state.SkipWithError("psql failed");
}

// The export into a DBF, read back in blocks as above.
void BM_ExportaDBF(benchmark::State &state)
{
    PreparaODBC();
    std::string dsn = compat::WindowsPath(Carpeta() + "/sqlite.dsn"), dbf = compat::WindowsPath(Carpeta() + "/t.dbf");
    for (auto _ : state) {
        long inici = RSSKB();
        if (ExportaTaulaODBCaDBF(dbf.c_str(), nullptr, dsn.c_str(), nullptr, "t", nullptr, nullptr)) {
            state.SkipWithError("export failed");
            return;
        }
        state.counters["rss_growth_MB"] = (double)(RSSKB() - inici) / 1024.0;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    tvbench::Compara("read 1M rows, SQLite", {{"ours", BM_ODBCSQLite},
                                              {"sqlite3 library", BM_SQLiteDirecte},
                                              {"driver alone", BM_DriverSQLite},
                                              {"sqlite3 client", BM_ClientSQLite}});
    tvbench::Compara("read 1M rows, PostgreSQL", {{"ours", BM_ODBCPostgreSQL}, {"psql client", BM_ClientPsql}});
    tvbench::Compara("export 1M rows to DBF", {{"ours", BM_ExportaDBF}, {"sqlite3 library", BM_SQLiteDirecte}});
    int r = tvbench::Executa(argc, argv);
    std::error_code e;
    fs::remove_all(Carpeta(), e);
    return r;
}
