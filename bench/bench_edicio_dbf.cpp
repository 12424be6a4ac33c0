// Record and field edits of a DBF table of 1,000,000 records against the same edits in SQLite over the
// same data. SQLite keeps the records in its natural row order (the rowid, given in file order at load)
// wherever an edit can keep that order by itself: removing records anywhere, appending, blanking a range,
// removing or adding a field. Inserting records in the middle and moving a block renumber the records after
// them, which rowids cannot do: for those two the SQLite table carries the file order in an indexed
// position column, and the edit keeps the positions dense as the DBF does. Both sides commit the edit
// atomically without syncing to disk (a DBF edit writes a new file and renames it over the table; SQLite
// runs one transaction with its rollback journal and synchronous=OFF).
//
// Each run starts from a fresh copy of the table (copied while the timer is paused). The sides take turns
// in every repetition; the summary gives ours' speed over SQLite's (above 1, ours is faster), ours in the
// default memory mode, and the stream mode's time beside it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/f_dbf_registres_edicio.h"
#include "general/fitxmem.h"
#include "general/missatge.h"

#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRegistres = 1000000;
constexpr uint32_t kBloc = 1000; // records in each edited range

std::string Carpeta()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_edicio_dbf_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

void U16(std::string &s, size_t at, uint32_t v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)((v >> 8) & 0xFF);
}
void U32(std::string &s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) s[at + i] = (char)((v >> (8 * i)) & 0xFF);
}

struct Camp {
    const char *nom;
    char tipus;
    uint8_t amplada, decimals;
};
const Camp kCamps[] = {{"ID", 'N', 9, 0}, {"NOM", 'C', 30, 0}, {"VALOR", 'N', 12, 2}, {"DATA", 'D', 8, 0}, {"ACTIU", 'L', 1, 0}};
constexpr uint32_t kLongitud = 1 + 9 + 30 + 12 + 8 + 1;

void Valors(uint32_t r, char *nom, double *valor, char *data, char *actiu)
{
    static const char *paraules[] = {"Riu", "Serra", "Pla", "Coll", "Font", "Mas", "Torre", "Vall"};
    snprintf(nom, 31, "%s %u %s", paraules[r % 8], r, paraules[(r * 7) % 8]);
    *valor = (r % 100000) / 100.0;
    snprintf(data, 9, "%04u%02u%02u", 1990 + r % 30, 1 + r % 12, 1 + r % 28);
    *actiu = r % 3 ? 'T' : 'F';
}

// The master DBF, written byte by byte once.
const std::string &MestreDBF()
{
    static std::string cami = [] {
        std::string c = Carpeta() + "/mestre.dbf";
        std::string h(32, '\0');
        h[0] = 3;
        h[1] = 124;
        h[2] = 1;
        h[3] = 1;
        U32(h, 4, kRegistres);
        uint32_t n = sizeof kCamps / sizeof kCamps[0];
        U16(h, 8, 32 * n + 33);
        U16(h, 10, kLongitud);
        h[29] = 0x58;
        for (auto &f : kCamps) {
            std::string d(32, '\0');
            memcpy(d.data(), f.nom, strlen(f.nom));
            d[11] = f.tipus;
            d[16] = (char)f.amplada;
            d[17] = (char)f.decimals;
            h += d;
        }
        h += '\x0D';
        FILE *out = fopen(c.c_str(), "wb");
        fwrite(h.data(), 1, h.size(), out);
        std::vector<char> reg(kLongitud + 1);
        for (uint32_t r = 0; r < kRegistres; r++) {
            char nom[31], data[9], actiu;
            double valor;
            Valors(r, nom, &valor, data, &actiu);
            snprintf(reg.data(), reg.size(), " %9u%-30s%12.2f%s%c", r, nom, valor, data, actiu);
            fwrite(reg.data(), 1, kLongitud, out);
        }
        fclose(out);
        return c;
    }();
    return cami;
}

void Exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        fprintf(stderr, "SQLite: %s (%s)\n", error ? error : "?", sql);
        sqlite3_free(error);
        abort();
    }
}

// A master SQLite database of the same records: in their natural row order (record r has rowid r + 1), or
// with an indexed position column besides.
std::string FesMestreSQLite(bool posicions)
{
    std::string c = Carpeta() + (posicions ? "/mestre_pos.sqlite" : "/mestre.sqlite");
    sqlite3 *db;
    sqlite3_open(c.c_str(), &db);
    Exec(db, "PRAGMA synchronous=OFF");
    Exec(db, posicions ? "CREATE TABLE t(pos INTEGER NOT NULL, id INTEGER, nom TEXT, valor REAL, data TEXT, actiu TEXT)"
                       : "CREATE TABLE t(id INTEGER, nom TEXT, valor REAL, data TEXT, actiu TEXT)");
    Exec(db, "BEGIN");
    sqlite3_stmt *st;
    sqlite3_prepare_v2(db, posicions ? "INSERT INTO t VALUES(?,?,?,?,?,?)" : "INSERT INTO t(rowid, id, nom, valor, data, actiu) VALUES(?,?,?,?,?,?)",
                       -1, &st, nullptr);
    for (uint32_t r = 0; r < kRegistres; r++) {
        char nom[31], data[9], actiu;
        double valor;
        Valors(r, nom, &valor, data, &actiu);
        sqlite3_bind_int64(st, 1, posicions ? r : r + 1);
        sqlite3_bind_int64(st, 2, r);
        sqlite3_bind_text(st, 3, nom, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 4, valor);
        sqlite3_bind_text(st, 5, data, 8, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, &actiu, 1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Exec(db, "COMMIT");
    if (posicions) Exec(db, "CREATE INDEX t_pos ON t(pos)");
    sqlite3_close(db);
    return c;
}

const std::string &MestreSQLite()
{
    static std::string cami = FesMestreSQLite(false);
    return cami;
}

const std::string &MestreSQLitePosicions()
{
    static std::string cami = FesMestreSQLite(true);
    return cami;
}

std::string CopiaFresca(const std::string &mestre, const char *nom)
{
    std::string c = Carpeta() + "/" + nom;
    fs::copy_file(mestre, c, fs::copy_options::overwrite_existing);
    return c;
}

// ---- The DBF side ------------------------------------------------------------------------------------------

template <typename F> void EdicioDBF(benchmark::State &state, F edita)
{
    static int mode_gestio;
    mode_gestio = (int)state.range(0);
    ModeGestioMemoriaTaulesParametres = &mode_gestio;
    const std::string &mestre = MestreDBF();
    for (auto _ : state) {
        state.PauseTiming();
        std::string cami = compat::WindowsPath(CopiaFresca(mestre, "edicio.dbf"));
        state.ResumeTiming();
        if (!edita(cami.c_str())) state.SkipWithError("the edit failed");
    }
}

void BM_DBF_EsborraMig(benchmark::State &s)
{
    EdicioDBF(s, [](const char *c) { return EsborraRangRegistresFitxerDBF(c, kRegistres / 2, kRegistres / 2 + kBloc - 1, 1); });
}
void BM_DBF_EsborraFinal(benchmark::State &s)
{
    EdicioDBF(s, [](const char *c) { return EsborraRangRegistresFitxerDBF(c, kRegistres - kBloc, kRegistres - 1, 1); });
}
void BM_DBF_InsereixMig(benchmark::State &s)
{
    EdicioDBF(s, [](const char *c) { return InsereixRegistresFitxerDBF(c, kRegistres / 2, kBloc, 1, 1); });
}
void BM_DBF_AfegeixFinal(benchmark::State &s)
{
    EdicioDBF(s, [](const char *c) { return InsereixRegistresFitxerDBF(c, kRegistres - 1, kBloc, 1, 1); });
}
void BM_DBF_MouBloc(benchmark::State &s)
{
    EdicioDBF(s, [](const char *c) { return MouRegistresFitxerDBF(c, 100, kBloc, kRegistres - 100, 1); });
}
void BM_DBF_BuidaRang(benchmark::State &s)
{
    EdicioDBF(s, [](const char *c) { return BuidaRangRegistresFitxerDBF(c, kRegistres / 2, kRegistres / 2 + kBloc - 1, 1); });
}
void BM_DBF_EsborraCamp(benchmark::State &s)
{
    EdicioDBF(s, [](const char *c) { return EsborraRangCampsFitxerDBF(c, 2, 2, 1, 0); });
}
void BM_DBF_AfegeixCamp(benchmark::State &s)
{
    EdicioDBF(s, [](const char *c) {
        CAMP_BDXP camp;
        InicialitzaCampBDXP(&camp);
        OmpleCampBDXP(&camp, "NOU", nullptr, 'N', 6, 0, 1);
        bool be = CreaCamp(c, 1, DARRER_CAMP_DBF, &camp, 1, 1, 0, 0, 1);
        AlliberaExtresCampBDXP(&camp);
        return be;
    });
}

// ---- The SQLite side ---------------------------------------------------------------------------------------

template <typename F> void EdicioSQLite(benchmark::State &state, F edita, bool posicions = false)
{
    const std::string &mestre = posicions ? MestreSQLitePosicions() : MestreSQLite();
    for (auto _ : state) {
        state.PauseTiming();
        std::string cami = CopiaFresca(mestre, "edicio.sqlite");
        sqlite3 *db;
        sqlite3_open(cami.c_str(), &db);
        Exec(db, "PRAGMA synchronous=OFF");
        state.ResumeTiming();
        Exec(db, "BEGIN");
        edita(db);
        Exec(db, "COMMIT");
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

std::string Sql(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Sql(const char *format, ...)
{
    char b[512];
    va_list a;
    va_start(a, format);
    vsnprintf(b, sizeof b, format, a);
    va_end(a);
    return b;
}

void BM_SQLite_EsborraMig(benchmark::State &s)
{
    EdicioSQLite(s, [](sqlite3 *db) {
        uint32_t a = kRegistres / 2 + 1, b = a + kBloc - 1;
        Exec(db, Sql("DELETE FROM t WHERE rowid BETWEEN %u AND %u", a, b).c_str());
    });
}
void BM_SQLite_EsborraFinal(benchmark::State &s)
{
    EdicioSQLite(s, [](sqlite3 *db) { Exec(db, Sql("DELETE FROM t WHERE rowid > %u", kRegistres - kBloc).c_str()); });
}
void BM_SQLite_InsereixMig(benchmark::State &s)
{
    EdicioSQLite(s, [](sqlite3 *db) {
        uint32_t a = kRegistres / 2;
        Exec(db, Sql("UPDATE t SET pos = pos + %u WHERE pos > %u", kBloc, a).c_str());
        sqlite3_stmt *st;
        sqlite3_prepare_v2(db, "INSERT INTO t(pos) VALUES(?)", -1, &st, nullptr);
        for (uint32_t k = 1; k <= kBloc; k++) {
            sqlite3_bind_int64(st, 1, a + k);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }, true);
}
void BM_SQLite_AfegeixFinal(benchmark::State &s)
{
    EdicioSQLite(s, [](sqlite3 *db) {
        sqlite3_stmt *st;
        sqlite3_prepare_v2(db, "INSERT INTO t DEFAULT VALUES", -1, &st, nullptr);
        for (uint32_t k = 0; k < kBloc; k++) {
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    });
}
void BM_SQLite_MouBloc(benchmark::State &s)
{
    // Block 100..100+kBloc-1 after record kRegistres-100: the records between move down by kBloc.
    EdicioSQLite(s, [](sqlite3 *db) {
        uint32_t a = 100, b = 100 + kBloc - 1, despres = kRegistres - 100;
        Exec(db, Sql("UPDATE t SET pos = CASE WHEN pos BETWEEN %u AND %u THEN pos + %u ELSE pos - %u END "
                     "WHERE pos BETWEEN %u AND %u",
                     a, b, despres - b, kBloc, a, despres)
                     .c_str());
    }, true);
}
void BM_SQLite_BuidaRang(benchmark::State &s)
{
    EdicioSQLite(s, [](sqlite3 *db) {
        uint32_t a = kRegistres / 2 + 1, b = a + kBloc - 1;
        Exec(db, Sql("UPDATE t SET id = NULL, nom = NULL, valor = NULL, data = NULL, actiu = NULL WHERE rowid BETWEEN %u AND %u", a, b)
                     .c_str());
    });
}
void BM_SQLite_EsborraCamp(benchmark::State &s)
{
    EdicioSQLite(s, [](sqlite3 *db) { Exec(db, "ALTER TABLE t DROP COLUMN valor"); });
}
void BM_SQLite_AfegeixCamp(benchmark::State &s)
{
    EdicioSQLite(s, [](sqlite3 *db) { Exec(db, "ALTER TABLE t ADD COLUMN nou INTEGER"); });
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    MestreDBF();
    MestreSQLite();
    MestreSQLitePosicions();
    // The DBF argument: the table memory-management mode (1 the whole file in memory, the default; 0 stream).
    const struct {
        const char *nom;
        void (*dbf)(benchmark::State &);
        void (*sqlite)(benchmark::State &);
    } edicions[] = {
        {"remove 1,000 in the middle", BM_DBF_EsborraMig, BM_SQLite_EsborraMig},
        {"remove the last 1,000", BM_DBF_EsborraFinal, BM_SQLite_EsborraFinal},
        {"insert 1,000 in the middle", BM_DBF_InsereixMig, BM_SQLite_InsereixMig},
        {"append 1,000", BM_DBF_AfegeixFinal, BM_SQLite_AfegeixFinal},
        {"move a block of 1,000", BM_DBF_MouBloc, BM_SQLite_MouBloc},
        {"blank 1,000", BM_DBF_BuidaRang, BM_SQLite_BuidaRang},
        {"remove a field", BM_DBF_EsborraCamp, BM_SQLite_EsborraCamp},
        {"add a field", BM_DBF_AfegeixCamp, BM_SQLite_AfegeixCamp},
    };
    for (const auto &e : edicions)
        tvbench::Compara(e.nom, {{"ours", e.dbf, {1}}, {"SQLite", e.sqlite}, {"ours stream", e.dbf, {0}}});
    int r = tvbench::Executa(argc, argv);
    fs::remove_all(Carpeta());
    return r;
}
