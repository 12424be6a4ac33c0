// Distinct values of one column of a 1,000,000-record DBF table (a text field with 5,000 distinct values and
// a numeric one with 100,000), read with the column reader and with shapelib's attribute readers followed by
// a sort and removal of repeats; and a table held in memory, sorted by one field and searched for keys,
// against shapelib reading the same key field into a sorted index. The sides take turns in every repetition;
// the summary gives ours' speed over shapelib's (above 1, ours is faster).
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_memoria.h"
#include "general/missatge.h"
#include "rel/f_dbf_columnes.h"

#include "comparacio.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

// The three constants tie the table to the checks: a benchmark fails unless it finds exactly
// kTextos, kNumeros or kClaus results. kTextos and kNumeros both divide kRegistres, so each
// distinct value occurs equally often: 200 records per text and 10 per number.
constexpr uint32_t kRegistres = 1000000;
constexpr uint32_t kTextos = 5000, kNumeros = 100000, kClaus = 1000;

std::string Carpeta()
{
    // The static initialiser runs once, so every caller gets the same folder. The process id in
    // the name keeps two simultaneous runs apart; main removes the folder at the end.
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_columnes_dbf_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

// Seven padded digits and the K make exactly 8 characters for any i below 10,000,000, which fills
// the CLAU field. The leading zeros make text order equal numeric order: 42 gives K0000042, which
// sorts before K0000100.
std::string Clau(uint32_t i)
{
    char b[16];
    snprintf(b, sizeof b, "K%07u", i);
    return b;
}

// Written once with shapelib: NOM C 20, VALOR N 12.2, CLAU C 8 (unique, in scrambled order).
const std::string &Taula()
{
    static std::string cami = [] {
        std::string p = Carpeta() + "/columnes.dbf";
        DBFHandle h = DBFCreate(p.c_str());
        DBFAddField(h, "NOM", FTString, 20, 0);
        DBFAddField(h, "VALOR", FTDouble, 12, 2);
        DBFAddField(h, "CLAU", FTString, 8, 0);
        char nom[32];
        for (uint32_t r = 0; r < kRegistres; r++) {
            // 7 has no common factor with 5,000, so k takes all 5,000 values in each block of
            // 5,000 records, in steps of 7 (0, 7, 14, ...) and not in sorted order. The product
            // reaches about 7,000,000 and fits in 32 bits.
            uint32_t k = (r * 7u) % kTextos;
            snprintf(nom, sizeof nom, "Lloc %u", k);
            DBFWriteStringAttribute(h, (int)r, 0, nom);
            // The product passes 32 bits (40503 x 999,999 is about 4.05e10), hence the 64-bit
            // operand. 40503 shares no factor with 100,000, so every remainder appears; divided by
            // 100 they run from 0.00 to 999.99 and stay distinct with the field's two decimals.
            DBFWriteDoubleAttribute(h, (int)r, 1, (double)(((uint64_t)r * 40503u) % kNumeros) / 100.0);
            // 7919 shares no factor with 1,000,000, so the remainders are a permutation of the
            // record numbers: each key occurs once. Record 1 gets K0007919 and record 200 gets
            // K0583800, as 1,583,800 wraps round.
            DBFWriteStringAttribute(h, (int)r, 2, Clau((uint32_t)(((uint64_t)r * 7919u) % kRegistres)).c_str());
        }
        DBFClose(h);
        return p;
    }();
    return cami;
}

// The benchmarks of our side call this before their timed loop, as main does not set the value in
// this program.
void Prepara() { ModeMut = 1; }

void BM_ValorsText_Talvera(benchmark::State &state)
{
    Prepara();
    // The path is converted before the loop, so that the loop times the reading alone. Taula()
    // also writes the table here if nobody asked for it before.
    std::string cami = compat::WindowsPath(Taula());
    for (auto _ : state) {
        BDXP *t = LlegeixCapcaleraBDXP(cami.c_str(), 0);
        char **textos = nullptr;
        double *doubles = nullptr;
        uint32_t n = 0;
        // The last argument chooses the field: 0 is NOM here, 1 is VALOR in the numeric benchmark.
        // The results wanted are the two value arrays and their count n; the other outputs are
        // passed as null.
        LlegeixColumnaBDXP(&textos, &doubles, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, t, -1, 0);
        // SkipWithError does not leave the iteration, so the two releases below still run.
        if (n != kTextos) state.SkipWithError("wrong distinct count");
        AlliberaValorsColumna(&textos, &doubles);
        AlliberaBDXP(t);
    }
}

void BM_ValorsText_Shapelib(benchmark::State &state)
{
    for (auto _ : state) {
        DBFHandle h = DBFOpen(Taula().c_str(), "rb");
        int n = DBFGetRecordCount(h);
        std::vector<std::string> v;
        v.reserve((size_t)n);
        // shapelib returns a pointer to a buffer of its own that later reads reuse, so the text
        // has to be copied into a string before the next record is read.
        for (int r = 0; r < n; r++) v.emplace_back(DBFReadStringAttribute(h, r, 0));
        // std::unique drops only neighbouring repeats, so the sort must come first: a, b, a would
        // otherwise keep both a's.
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        if (v.size() != kTextos) state.SkipWithError("wrong distinct count");
        DBFClose(h);
    }
}

void BM_ValorsNumerics_Talvera(benchmark::State &state)
{
    Prepara();
    std::string cami = compat::WindowsPath(Taula());
    for (auto _ : state) {
        BDXP *t = LlegeixCapcaleraBDXP(cami.c_str(), 0);
        char **textos = nullptr;
        double *doubles = nullptr;
        uint32_t n = 0;
        LlegeixColumnaBDXP(&textos, &doubles, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, t, -1, 1);
        if (n != kNumeros) state.SkipWithError("wrong distinct count");
        AlliberaValorsColumna(&textos, &doubles);
        AlliberaBDXP(t);
    }
}

void BM_ValorsNumerics_Shapelib(benchmark::State &state)
{
    for (auto _ : state) {
        DBFHandle h = DBFOpen(Taula().c_str(), "rb");
        int n = DBFGetRecordCount(h);
        std::vector<double> v;
        v.reserve((size_t)n);
        for (int r = 0; r < n; r++) v.push_back(DBFReadDoubleAttribute(h, r, 1));
        std::sort(v.begin(), v.end());
        // Exact comparison of doubles works here because repeated values come from identical text
        // in the file, which always converts to the same double.
        v.erase(std::unique(v.begin(), v.end()), v.end());
        if (v.size() != kNumeros) state.SkipWithError("wrong distinct count");
        DBFClose(h);
    }
}

void BM_TaulaEnMemoria_Talvera(benchmark::State &state)
{
    Prepara();
    std::string cami = compat::WindowsPath(Taula());
    for (auto _ : state) {
        // Each iteration loads, sorts, searches and releases a table of its own, so the time
        // includes the load and not just the searches.
        DBF_EN_MEMORIA m{};
        CarregaDBFEnMemoria(&m, cami.c_str(), 0);
        // The search below is made on the same field, number 2 (CLAU), by which the table is
        // sorted here; the two numbers have to change together.
        OrdenaDBFEnMemoriaPerCamp(&m, 2);
        uint32_t trobats = 0;
        // The largest key asked for is 999 x 997 = 996,003, below kRegistres, so every search must
        // succeed. A negative result counts as not found.
        for (uint32_t i = 0; i < kClaus; i++) trobats += CercaDBFEnMemoria(&m, 2, Clau(i * 997).c_str()) >= 0;
        if (trobats != kClaus) state.SkipWithError("keys not found");
        AlliberaDBFEnMemoria(&m);
    }
}

void BM_TaulaEnMemoria_Shapelib(benchmark::State &state)
{
    for (auto _ : state) {
        DBFHandle h = DBFOpen(Taula().c_str(), "rb");
        int n = DBFGetRecordCount(h);
        std::vector<std::pair<std::string, int>> index;
        index.reserve((size_t)n);
        // The record number goes with its key, so that an entry still leads to its record after
        // the sort.
        for (int r = 0; r < n; r++) index.emplace_back(DBFReadStringAttribute(h, r, 2), r);
        std::sort(index.begin(), index.end());
        uint32_t trobats = 0;
        for (uint32_t i = 0; i < kClaus; i++) {
            // Pairs compare by key and then by record. With -1, below any record number, the probe
            // sorts just before the entry of its key, so lower_bound lands on that entry; when the
            // key is absent it lands on the next one or the end, which the following line tests.
            auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(Clau(i * 997), -1));
            trobats += it != index.end() && it->first == Clau(i * 997);
        }
        if (trobats != kClaus) state.SkipWithError("keys not found");
        DBFClose(h);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // When Inicia returns true the program ends with the code it left in codi, before any folder
    // or table is made.
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    // Writing the table here keeps its cost out of whichever benchmark would otherwise ask for it
    // first.
    Taula();
    tvbench::Compara("distinct texts", {{"ours", BM_ValorsText_Talvera}, {"shapelib", BM_ValorsText_Shapelib}});
    tvbench::Compara("distinct numbers", {{"ours", BM_ValorsNumerics_Talvera}, {"shapelib", BM_ValorsNumerics_Shapelib}});
    tvbench::Compara("table in memory, keys", {{"ours", BM_TaulaEnMemoria_Talvera}, {"shapelib", BM_TaulaEnMemoria_Shapelib}});
    int r = tvbench::Executa(argc, argv);
    std::error_code ec;
    // The overload with an error code does not throw for a file system error, so a folder that
    // cannot be removed does not change the exit code.
    fs::remove_all(Carpeta(), ec);
    return r;
}
