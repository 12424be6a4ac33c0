// Opening a layer whose REL joins three tables of 100,000 records each and reading every joined cell,
// against SQLite's join of the same tables (the same data loaded in a database file, each joined table keyed
// by its key field, one SELECT with three JOINs, every column read as text); and reading the three tables
// alone against SQLite reading them whole. The layer's main table holds, for each record, the keys of its
// records in the three tables (in a shuffled order); each joined table has a key field and four value
// fields. The sides take turns in every repetition; the summary gives ours' speed over SQLite's (above 1,
// ours is faster).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "dbf/lect_dbf.h"
#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "rel/L_REL_qx.h"

#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"
#include "metadata/taula_capa.h"

namespace {

const uint32_t kRegistres = 100000;
std::string g_dir;

struct CampDBF {
    const char *nom;
    char tipus;
    uint8_t amplada;
};

void EscriuDBF(const std::string &cami, const std::vector<CampDBF> &camps, uint32_t n,
               const std::function<std::string(uint32_t, size_t)> &cella)
{
    std::string h(32, '\0');
    h[0] = 3;
    h[1] = 126;
    h[2] = 12;
    h[3] = 14;
    for (int i = 0; i < 4; i++) h[4 + i] = char((n >> (8 * i)) & 0xFF);
    unsigned llarg = 1;
    for (const CampDBF &c : camps) llarg += c.amplada;
    unsigned cap = 32 * unsigned(camps.size()) + 33;
    h[8] = char(cap & 0xFF);
    h[9] = char(cap >> 8);
    h[10] = char(llarg & 0xFF);
    h[11] = char(llarg >> 8);
    h[29] = 0x58;
    std::string s = h;
    for (const CampDBF &c : camps) {
        std::string d(32, '\0');
        memcpy(&d[0], c.nom, strlen(c.nom));
        d[11] = c.tipus;
        d[16] = char(c.amplada);
        s += d;
    }
    s += '\r';
    s.reserve(s.size() + size_t(n) * llarg + 1);
    for (uint32_t r = 0; r < n; r++) {
        s += ' ';
        for (size_t k = 0; k < camps.size(); k++) {
            std::string v = cella(r, k);
            v.resize(camps[k].amplada, ' ');
            s += v;
        }
    }
    s += '\x1a';
    FILE *f = fopen(cami.c_str(), "wb");
    fwrite(s.data(), 1, s.size(), f);
    fclose(f);
}

// The same table in the SQLite database: numbers as numbers, texts and dates as texts, the key as primary key
// when one is named.
void CarregaSQLite(sqlite3 *db, const std::string &taula, const std::vector<CampDBF> &camps, uint32_t n,
                   const std::function<std::string(uint32_t, size_t)> &cella, const char *clau)
{
    std::string crea = "CREATE TABLE " + taula + " (", insereix = "INSERT INTO " + taula + " VALUES (";
    for (size_t k = 0; k < camps.size(); k++) {
        crea += std::string(k ? ", " : "") + camps[k].nom + (camps[k].tipus == 'N' ? " NUMERIC" : " TEXT");
        if (clau && std::strcmp(clau, camps[k].nom) == 0) crea += " PRIMARY KEY";
        insereix += k ? ", ?" : "?";
    }
    crea += ")";
    insereix += ")";
    if (sqlite3_exec(db, crea.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) abort();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, insereix.c_str(), -1, &st, nullptr) != SQLITE_OK) abort();
    for (uint32_t r = 0; r < n; r++) {
        for (size_t k = 0; k < camps.size(); k++) {
            std::string v = cella(r, k);
            if (camps[k].tipus == 'N') sqlite3_bind_double(st, int(k) + 1, std::strtod(v.c_str(), nullptr));
            else sqlite3_bind_text(st, int(k) + 1, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(st) != SQLITE_DONE) abort();
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

std::string Clau(uint32_t k)
{
    char b[16];
    snprintf(b, sizeof b, "K%u", unsigned(k));
    return b;
}

void PreparaDades()
{
    if (!g_dir.empty()) return;
    char *tmpl = tvbench::PlantillaTemporal("bench_rel_XXXXXX");
    if (!mkdtemp(tmpl)) abort();
    g_dir = tmpl;
    ModeMut = 1;
    std::mt19937 g(7);
    std::vector<uint32_t> ordre[3];
    for (auto &o : ordre) {
        o.resize(kRegistres);
        for (uint32_t i = 0; i < kRegistres; i++) o[i] = i;
        std::shuffle(o.begin(), o.end(), g);
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open((g_dir + "/capa.sqlite").c_str(), &db) != SQLITE_OK) abort();
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    const std::vector<CampDBF> camps_capa = {{"ID_GRAFIC", 'N', 6}, {"K1", 'C', 8}, {"K2", 'C', 8}, {"K3", 'C', 8}};
    auto capa = [&](uint32_t r, size_t k) { return k == 0 ? std::to_string(r + 1) : Clau(ordre[k - 1][r]); };
    EscriuDBF(g_dir + "/capaA.dbf", camps_capa, kRegistres, capa);
    CarregaSQLite(db, "capa", camps_capa, kRegistres, capa, nullptr);
    const std::vector<CampDBF> camps_taula = {
        {"K", 'C', 8}, {"NOM", 'C', 30}, {"CLASSE", 'C', 12}, {"VALOR", 'N', 12}, {"DATA", 'D', 8}};
    for (int t = 1; t <= 3; t++) {
        auto taula = [&](uint32_t r, size_t k) -> std::string {
            switch (k) {
            case 0: return Clau(r);
            case 1: return "Nom del registre " + std::to_string(r * 7 + unsigned(t));
            case 2: return "classe " + std::to_string(r % 97);
            case 3: return std::to_string(r * 13 % 100003) + ".25";
            default: return "2026" + std::to_string(10 + r % 3) + std::to_string(10 + r % 18);
            }
        };
        EscriuDBF(g_dir + "/t" + std::to_string(t) + ".dbf", camps_taula, kRegistres, taula);
        CarregaSQLite(db, "t" + std::to_string(t), camps_taula, kRegistres, taula, "K");
    }
    if (sqlite3_exec(db, "COMMIT; ANALYZE", nullptr, nullptr, nullptr) != SQLITE_OK) abort();
    sqlite3_close(db);
    std::string rel = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n";
    for (int t = 1; t <= 3; t++) {
        std::string n = std::to_string(t);
        rel += "[TAULA_PRINCIPAL:K" + n + "]\r\nIndexsJoinTaula=J\r\nJoinTaula_J=T" + n + "\r\n[TAULA_T" + n +
               "]\r\nNomFitxer=t" + n + ".dbf\r\nAssociatRel=K\r\nTipusRelacio=RELACIO_N_1_DICC\r\n";
    }
    FILE *f = fopen((g_dir + "/capaA.rel").c_str(), "wb");
    fwrite(rel.data(), 1, rel.size(), f);
    fclose(f);
    FILE *a = fopen((g_dir + "/capa.arc").c_str(), "wb");
    fclose(a);
}

struct Neteja {
    ~Neteja()
    {
        if (!g_dir.empty()) std::filesystem::remove_all(g_dir);
    }
} g_neteja;

[[noreturn]] void Falla(const char *on)
{
    std::fprintf(stderr, "bench_rel_joins: failed at %s\n", on);
    std::exit(1);
}

// One cell as a text.
inline void Cella(BDXP *b, uint32_t c, uint32_t r, char *cella) { LlegeixCellaBDXP(b, c, r, cella); }

uint64_t Empaqueta(const char *cella)
{
    uint64_t v = 0;
    memcpy(&v, cella, strnlen(cella, 8));
    return v;
}

// Every cell of every record of a table; the number of bytes seen.
size_t LlegeixTotes(BDXP *b)
{
    char cella[64];
    size_t n = 0;
    for (uint32_t r = 0; r < b->nRegistres; r++)
        for (uint32_t c = 0; c < b->ncamps; c++) {
            Cella(b, c, r, cella);
            n += strlen(cella);
        }
    return n;
}

void BM_TresDBFSoles(benchmark::State &state)
{
    PreparaDades();
    for (auto _ : state) {
        size_t n = 0;
        // The three tables open at once, as the joined layer has them.
        BDXP *b[3];
        for (int t = 0; t < 3; t++) {
            std::string cami = compat::WindowsPath(g_dir + "/t" + std::to_string(t + 1) + ".dbf");
            b[t] = LlegeixCapcaleraBDXP(cami.c_str(), 0);
            if (!b[t] || ObreFitxerBDXP(b[t], -1) != 0) Falla("open table");
        }
        for (int t = 0; t < 3; t++) n += LlegeixTotes(b[t]);
        for (int t = 0; t < 3; t++) TancaIAlliberaBDXP(b[t]);
        state.counters["bytes"] = double(n);
        benchmark::DoNotOptimize(n);
    }
}

void BM_CapaAmbTresJoins(benchmark::State &state)
{
    PreparaDades();
    std::string rel = compat::WindowsPath(g_dir + "/capaA.rel");
    for (auto _ : state) {
        BD_TAULA bd;
        if (ObreTaulaDeCapa(rel.c_str(), &bd, nullptr, 0) != 0) Falla("open");
        BDXP *capa = DonaBDXPDeBD(&bd);
        if (ObreFitxerBDXP(capa, -1) != 0) Falla("open main");
        size_t n = 0;
        char cella[64];
        for (uint32_t k = 1; k <= 3; k++) {
            BDXP *t = DonaBDXPDeBD(DonaTaulaAssociadaCampBD(&bd, k, 0));
            if (!t || ObreFitxerBDXP(t, -1) != 0) Falla("open joined");
            // The sorted key list of the joined table, by its relational field (keys of up to 8 bytes
            // packed into one number), searched by halving as the table handle's key lists are.
            if (t->Camp[t->CampRelacional].BytesPerCamp > 8) Falla("key width");
            std::vector<std::pair<uint64_t, uint32_t>> claus(t->nRegistres);
            for (uint32_t r = 0; r < t->nRegistres; r++) {
                Cella(t, t->CampRelacional, r, cella);
                claus[r] = {Empaqueta(cella), r};
            }
            std::sort(claus.begin(), claus.end());
            // Each record of the layer reaches its joined record and reads its cells.
            for (uint32_t r = 0; r < capa->nRegistres; r++) {
                Cella(capa, k, r, cella);
                uint64_t clau = Empaqueta(cella);
                auto it = std::lower_bound(claus.begin(), claus.end(), std::make_pair(clau, uint32_t(0)));
                if (it == claus.end() || it->first != clau) Falla(cella);
                for (uint32_t c = 0; c < t->ncamps; c++) {
                    Cella(t, c, it->second, cella);
                    n += strlen(cella);
                }
            }
        }
        state.counters["bytes"] = double(n);
        benchmark::DoNotOptimize(n);
        AlliberaBD(&bd);
        AlliberaCacheINI();
    }
}

// Opening the layer alone: the REL, the four headers and the joins.
void BM_ObreCapa(benchmark::State &state)
{
    PreparaDades();
    std::string rel = compat::WindowsPath(g_dir + "/capaA.rel");
    for (auto _ : state) {
        BD_TAULA bd;
        if (ObreTaulaDeCapa(rel.c_str(), &bd, nullptr, 0) != 0) Falla("open");
        AlliberaBD(&bd);
        AlliberaCacheINI();
    }
}

// Every column of every row of a query, as text; the number of bytes seen.
size_t LlegeixConsulta(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) Falla(sqlite3_errmsg(db));
    size_t n = 0;
    const int columnes = sqlite3_column_count(st);
    int r;
    while ((r = sqlite3_step(st)) == SQLITE_ROW)
        for (int c = 0; c < columnes; c++) {
            const unsigned char *t = sqlite3_column_text(st, c);
            n += t ? std::strlen(reinterpret_cast<const char *>(t)) : 0;
        }
    if (r != SQLITE_DONE) Falla(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return n;
}

void ConsultaSQLite(benchmark::State &state, const std::vector<const char *> &consultes)
{
    PreparaDades();
    for (auto _ : state) {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2((g_dir + "/capa.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            Falla("sqlite open");
        size_t n = 0;
        for (const char *sql : consultes) n += LlegeixConsulta(db, sql);
        sqlite3_close(db);
        state.counters["bytes"] = double(n);
        benchmark::DoNotOptimize(n);
    }
}

void BM_SQLiteJoin(benchmark::State &state)
{
    // The layer's keys and every column of its three joined records, as the layer's read gives them.
    ConsultaSQLite(state, {"SELECT a.K1, a.K2, a.K3, t1.*, t2.*, t3.* FROM capa a JOIN t1 ON t1.K = a.K1 "
                           "JOIN t2 ON t2.K = a.K2 JOIN t3 ON t3.K = a.K3"});
}

void BM_SQLiteTresTaules(benchmark::State &state)
{
    ConsultaSQLite(state, {"SELECT * FROM t1", "SELECT * FROM t2", "SELECT * FROM t3"});
}

// Opening the layer alone (no peer: the REL, the four headers and the joins), for the record.
BENCHMARK(BM_ObreCapa)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    PreparaDades();
    tvbench::Compara("layer with three joins", {{"ours", BM_CapaAmbTresJoins}, {"SQLite", BM_SQLiteJoin}});
    tvbench::Compara("three tables alone", {{"ours", BM_TresDBFSoles}, {"SQLite", BM_SQLiteTresTaules}});
    return tvbench::Executa(argc, argv);
}
