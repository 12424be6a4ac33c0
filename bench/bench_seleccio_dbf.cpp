// A selection of three conditions applied to a DBF table of 1,000,000 records, against the same query on
// SQLite over the same data loaded in a table without index (a full scan), in a database file and in
// memory. The SQL is the selection's own SQL form. The sides take turns in every repetition; the summary
// gives ours' speed over SQLite's (above 1, ours is faster).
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
#include "dbf/CapcaDBF.h"
#include "rel/f_dbf_seleccio.h"
#include "rel/odbc_dbf.h"
#include "general/fitxmem.h"
#include "general/memoria.h"
#include "general/missatge.h"

#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRegistres = 1000000;

struct CampBench {
    const char *nom;
    char tipus;
    uint32_t amplada;
    uint8_t decimals;
};

const CampBench kCamps[] = {
    {"ID", 'N', 9, 0}, {"NOM", 'C', 24, 0}, {"POB", 'N', 10, 2}, {"ALTA", 'D', 8, 0}, {"CLASSE", 'C', 8, 0},
};
constexpr int kNCamps = sizeof kCamps / sizeof kCamps[0];

std::string Carpeta()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_seleccio_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

// The text of cell (r, c), left-aligned for texts and right-aligned for numbers; empty for a blank cell.
std::string Valor(uint32_t r, int c)
{
    static const char *paraules[] = {"Riu", "Serra", "Pla", "Coll", "Font", "Mas", "Torre", "Vall", "Bosc"};
    static const char *classes[] = {"A", "B", "C", "D", "E"};
    char b[64];
    switch (c) {
    case 0: snprintf(b, sizeof b, "%u", r + 1); break;
    case 1: snprintf(b, sizeof b, "%s %u %s", paraules[(r * 7) % 9], r % 1000, paraules[(r * 13 + 3) % 9]); break;
    case 2:
        if (r % 17 == 0) return ""; // some blank cells
        snprintf(b, sizeof b, "%.2f", (double)((r * 2654435761u) % 100000u) / 100.0);
        break;
    case 3: snprintf(b, sizeof b, "%04u%02u%02u", 1950 + r % 70, 1 + r % 12, 1 + r % 28); break;
    default: snprintf(b, sizeof b, "%s", classes[(r * 31) % 5]); break;
    }
    return b;
}

void PosaU16(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)((v >> 8) & 0xFF);
}
void PosaU32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)((v >> (8 * i)) & 0xFF);
}

// The table written byte by byte, once per run.
const std::string &FitxerDBF()
{
    static std::string cami = [] {
        std::string f = Carpeta() + "/municipis.dbf";
        FILE *fp = fopen(f.c_str(), "wb");
        uint32_t longitud = 1;
        for (auto &c : kCamps) longitud += c.amplada;
        uint32_t capcalera = 32 * kNCamps + 33;
        unsigned char h[32] = {0};
        h[0] = 3;
        h[1] = 126;
        h[2] = 12;
        h[3] = 14;
        PosaU32(h + 4, kRegistres);
        PosaU16(h + 8, capcalera);
        PosaU16(h + 10, longitud);
        h[29] = 0x58;
        fwrite(h, 1, 32, fp);
        for (auto &c : kCamps) {
            unsigned char d[32] = {0};
            memcpy(d, c.nom, strlen(c.nom));
            d[11] = (unsigned char)c.tipus;
            d[16] = (unsigned char)c.amplada;
            d[17] = c.decimals;
            fwrite(d, 1, 32, fp);
        }
        fputc(0x0D, fp);
        std::string reg;
        for (uint32_t r = 0; r < kRegistres; r++) {
            reg.assign(1, ' ');
            for (int c = 0; c < kNCamps; c++) {
                std::string v = Valor(r, c);
                std::string cella(kCamps[c].amplada, ' ');
                if (kCamps[c].tipus == 'N')
                    cella.replace(kCamps[c].amplada - v.size(), v.size(), v);
                else
                    cella.replace(0, v.size(), v);
                reg += cella;
            }
            fwrite(reg.data(), 1, reg.size(), fp);
        }
        fclose(fp);
        return f;
    }();
    return cami;
}

// POB > 500 AND (NOM contains "Riu" OR CLASSE = "A"), the OR first.
SELECCIO_REGISTRES *Seleccio()
{
    SELECCIO_REGISTRES *s = (SELECCIO_REGISTRES *)calloc(1, sizeof(SELECCIO_REGISTRES));
    struct {
        int camp;
        uint8_t op;
        const char *valor;
    } conds[] = {{2, GT, "500"}, {1, EQ_SUBCADENA, "Riu"}, {4, EQ, "A"}};
    for (int i = 0; i < 3; i++) {
        CONDICIO_SELECCIO *c = &s->condicio[i];
        c->taula = TAULA_CONDICIO_PRINCIPAL;
        c->camp = conds[i].camp;
        c->operador = conds[i].op;
        c->valor = strdup(conds[i].valor);
        c->acces.n_passos = 1;
        c->acces.pas = (PAS_ACCES_CAMP_BD4 *)malloc(sizeof(PAS_ACCES_CAMP_BD4));
        c->acces.pas[0] = {(uint32_t)conds[i].camp, -1};
    }
    s->nexe[0] = NEXE_AND;
    s->nexe[1] = NEXE_OR;
    s->prioritat[0] = 1;
    s->prioritat[1] = 0;
    s->estat = 0;
    return s;
}

struct Taula {
    BDXP *b = nullptr;
    SELECCIO_REGISTRES *s = nullptr;
    Taula()
    {
        b = LlegeixCapcaleraBDXP(compat::WindowsPath(FitxerDBF()).c_str(), 0);
        s = Seleccio();
    }
    ~Taula()
    {
        BuidaSeleccioRegistres(s, 1);
        free(s);
        AlliberaBDXP(b);
    }
    // With amb_nombre the number selected is asked for too: each condition then lists its records and the
    // lists are merged.
    uint32_t Aplica(bool amb_nombre = false)
    {
        uint32_t n = 0, seleccionats;
        int32_t *regs = nullptr;
        if (AplicaSeleccioRegistres(b, nullptr, s, amb_nombre ? &seleccionats : nullptr, &n, &regs) != 0) abort();
        free(regs);
        return n;
    }
};

// The selection's SQL form, made once over a handle of the same table.
std::string CondicioSQL()
{
    static std::string sql = [] {
        BD_TAULA bd;
        InicialitzaBD(&bd, BD_DBF, LlegeixCapcaleraBDXP(compat::WindowsPath(FitxerDBF()).c_str(), 0), 0);
        SELECCIO_REGISTRES *s = Seleccio();
        char *text = nullptr;
        size_t mida = 0;
        if (!ConverteixSeleccioASQL(&text, &mida, s, nullptr, &bd, nullptr, nullptr, SELECCIO_SQL_NOM_CAMP)) abort();
        std::string r = text;
        AlliberaMemoriaGlobal(text);
        BuidaSeleccioRegistres(s, 1);
        free(s);
        AlliberaBD(&bd);
        return r;
    }();
    return sql;
}

// The same records in SQLite: numbers as REAL (blank cells NULL), texts without trailing blanks.
sqlite3 *BaseSQLite(bool memoria)
{
    std::string f = Carpeta() + "/municipis.sqlite";
    if (!memoria && fs::exists(f)) {
        sqlite3 *db;
        sqlite3_open(f.c_str(), &db);
        return db;
    }
    sqlite3 *db;
    sqlite3_open(memoria ? ":memory:" : f.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA case_sensitive_like=ON;"
                     "CREATE TABLE municipis(ID REAL, NOM TEXT, POB REAL, ALTA TEXT, CLASSE TEXT); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *st;
    sqlite3_prepare_v2(db, "INSERT INTO municipis VALUES(?,?,?,?,?)", -1, &st, nullptr);
    for (uint32_t r = 0; r < kRegistres; r++) {
        for (int c = 0; c < kNCamps; c++) {
            std::string v = Valor(r, c);
            if (v.empty())
                sqlite3_bind_null(st, c + 1);
            else if (kCamps[c].tipus == 'N')
                sqlite3_bind_double(st, c + 1, strtod(v.c_str(), nullptr));
            else if (kCamps[c].tipus == 'D')
                sqlite3_bind_text(st, c + 1, (v.substr(0, 4) + "-" + v.substr(4, 2) + "-" + v.substr(6, 2)).c_str(), -1,
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_text(st, c + 1, v.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

uint32_t ConsultaSQLite(sqlite3 *db)
{
    static std::string sql = "SELECT rowid-1 FROM municipis WHERE " + CondicioSQL();
    sqlite3_exec(db, "PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr);
    sqlite3_stmt *st;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) abort();
    std::vector<int32_t> regs;
    while (sqlite3_step(st) == SQLITE_ROW) regs.push_back(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    return (uint32_t)regs.size();
}

int g_mode_gestio = 0;

void BM_AplicaSeleccio(benchmark::State &state)
{
    g_mode_gestio = (int)state.range(0);
    Taula t;
    uint32_t n = 0;
    for (auto _ : state) n = t.Aplica();
    state.counters["selected"] = n;
}

void BM_AplicaSeleccioAmbNombre(benchmark::State &state)
{
    g_mode_gestio = 0;
    Taula t;
    uint32_t n = 0;
    for (auto _ : state) n = t.Aplica(true);
    state.counters["selected"] = n;
}

// The databases are made once: a run only queries.
void BM_SQLiteRecorregut(benchmark::State &state)
{
    static sqlite3 *bases[2] = {BaseSQLite(false), BaseSQLite(true)};
    sqlite3 *db = bases[state.range(0) == 1];
    uint32_t n = 0;
    for (auto _ : state) n = ConsultaSQLite(db);
    state.counters["selected"] = n;
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    ModeGestioMemoriaTaulesParametres = &g_mode_gestio;
    {
        // The table and the database file are made before any run, and both select the same records.
        Taula t;
        sqlite3 *db = BaseSQLite(false);
        const uint32_t nostres = t.Aplica(), seves = ConsultaSQLite(db);
        sqlite3_close(db);
        if (nostres != seves) {
            fprintf(stderr, "different selections: %u and %u\n", nostres, seves);
            return 1;
        }
    }
    // Ours' argument: the table memory-management mode (0 stream, 1 the whole file in memory); SQLite's: 0 a
    // database file, 1 a database in memory.
    tvbench::Compara("selection, table file",
                     {{"ours", BM_AplicaSeleccio, {0}}, {"SQLite", BM_SQLiteRecorregut, {0}},
                      {"ours with count", BM_AplicaSeleccioAmbNombre}}, 3);
    tvbench::Compara("selection, table in memory",
                     {{"ours", BM_AplicaSeleccio, {1}}, {"SQLite", BM_SQLiteRecorregut, {1}}}, 3);
    int r = tvbench::Executa(argc, argv);
    fs::remove_all(Carpeta());
    return r;
}
