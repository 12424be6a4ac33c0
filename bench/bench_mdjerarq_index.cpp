// Building the index of a Multiseries (its Layer-sheets, Sheets and Series tables, and the extent of every
// Sheet and the scale keys of every Series from their RELs) against the plain reading of the same inputs:
// shapelib reading every cell of the three tables and GLib's key files parsing every Sheet and Series REL.
// Then selecting the Layer-sheets for 1,000 views by scale and envelope, against a plain loop over the same
// envelopes. 10 Series; 100 and 1,000 Sheets, one Layer-sheet each. "ratio" is ours over the plain work.
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "general/ini.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "metadata/mdjerarq_serie.h"
#include "vector/enllac_capes.h"
#include "glib_bench.h"
#include "processos_bench.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

const int kNSeriesIx = 10;
const int kNVistesIx = 1000;

// The folder depends on the process and on n alone, so two live MultiserieIx of the same n would
// share it and the first one destroyed would delete the other's files. The benchmarks avoid this
// by holding one at a time.
std::string CarpetaIx(int n)
{
    std::string d = fs::temp_directory_path().string() + "/bench_mdjerarq_index_" + std::to_string(getpid()) + "_" +
                    std::to_string(n);
    fs::create_directories(d);
    return d;
}

// An empty text is valid and leaves a file of zero bytes, which is how the layer files are made.
void EscriuIx(const std::string &cami, const std::string &text)
{
    FILE *f = fopen(cami.c_str(), "wb");
    if (!f) abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// The outer vector holds the records, and each must have at least as many cells as there are
// fields, since the cells are indexed without a check. Every field is text of 24 characters; the
// longest value written, such as "capa999.pol", takes 11.
void TaulaIx(const std::string &cami, const std::vector<const char *> &camps, const std::vector<std::vector<std::string>> &files)
{
    DBFHandle h = DBFCreate(cami.c_str());
    if (!h) abort();
    for (const char *c : camps) DBFAddField(h, c, FTString, 24, 0);
    // Records go in ascending order because shapelib accepts a new record only right after the
    // last one.
    for (size_t r = 0; r < files.size(); r++)
        for (size_t c = 0; c < camps.size(); c++) DBFWriteStringAttribute(h, (int)r, (int)c, files[r][c].c_str());
    DBFClose(h);
}

const char *const kVersioIx = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n";

// The Multiseries of n Sheets in a row of 10 km squares, each with one Layer-sheet of Series i % 10.
struct MultiserieIx {
    // The object owns the folder: the constructor fills it and the destructor deletes it, so it
    // must outlive every reading of its files.
    std::string carpeta, rel;
    // These are the inputs of the plain reading: the three tables, and the RELs of the Series, the
    // Sheets and the Multiseries.
    std::vector<std::string> taules, rels;
    explicit MultiserieIx(int n) : carpeta(CarpetaIx(n))
    {
        std::vector<std::vector<std::string>> capes, fulls, temes;
        // Series s covers scales from 5,000 up to 50,000 * (s + 1), so Series 0 ends at 50,000 and
        // Series 9 at 500,000. Its code joins with an underscore the two values that its table row
        // holds in separate columns, as in T3_2020.
        for (int s = 0; s < kNSeriesIx; s++) {
            std::string f = "serie" + std::to_string(s) + ".rel";
            EscriuIx(carpeta + "/" + f, std::string(kVersioIx) + "[IDENTIFICATION]\r\ncode=T" + std::to_string(s) +
                                            "_2020\r\n[COLOR_TEXT]\r\nEscalaMinima=" + std::to_string(50000 * (s + 1)) +
                                            "\r\nEscalaMaxima=5000\r\n");
            temes.push_back({f, "T" + std::to_string(s), "2020"});
            rels.push_back(carpeta + "/" + f);
        }
        for (int i = 0; i < n; i++) {
            std::string id = std::to_string(i), f = "full" + id + ".rel";
            // The row wraps after 100 sheets: sheet 137 lies at x = 770000, y = 4610000, in the
            // second row.
            double x = 400000.0 + 10000.0 * (i % 100), y = 4600000.0 + 10000.0 * (i / 100);
            EscriuIx(carpeta + "/" + f, std::string(kVersioIx) + "[IDENTIFICATION]\r\ncode=F" + id + "_C\r\n[EXTENT]\r\nMinX=" +
                                            std::to_string(x) + "\r\nMaxX=" + std::to_string(x + 10000) + "\r\nMinY=" +
                                            std::to_string(y) + "\r\nMaxY=" + std::to_string(y + 10000) + "\r\n");
            fulls.push_back({f, "F" + id, "C"});
            rels.push_back(carpeta + "/" + f);
            std::string capa = "capa" + id + ".pol";
            EscriuIx(carpeta + "/" + capa, "");
            // The Layer-sheet's REL is written but not added to rels, so the plain reading does
            // not parse it.
            EscriuIx(carpeta + "/capa" + id + "P.rel", std::string(kVersioIx) + "[METADADES]\r\nFileIdentifier=capa" + id + "\r\n");
            // The last four values are the keys into the other two tables, and must match their
            // rows exactly. Layer-sheet 37 gets T7, 2020, F37 and C, which lead to serie7.rel and
            // full37.rel.
            capes.push_back({capa, "T" + std::to_string(i % kNSeriesIx), "2020", "F" + id, "C"});
        }
        TaulaIx(carpeta + "/ms.dbf", {"FITXER", "ID_TEMA", "ID_DATA", "ID_FULL", "ID_TALL"}, capes);
        TaulaIx(carpeta + "/fulls.dbf", {"FITXER", "ID_FULL", "ID_TALL"}, fulls);
        TaulaIx(carpeta + "/temes.dbf", {"FITXER", "ID_TEMA", "ID_DATA"}, temes);
        taules = {carpeta + "/ms.dbf", carpeta + "/fulls.dbf", carpeta + "/temes.dbf"};
        rel = carpeta + "/multi.rel";
        // The main table is ms.dbf; its ID_FULL column is joined to fulls.dbf and its ID_TEMA
        // column to temes.dbf through the sections named in the JoinTaula keys.
        EscriuIx(rel, std::string(kVersioIx) +
                          "[METADADES]\r\nFileIdentifier=multi\r\nhierarchyLevel=006\r\nhierarchyLevelName=##Multiserie##\r\n"
                          "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=UTM-31N-ETRS89\r\nunitats=m\r\n"
                          "[TAULA_PRINCIPAL]\r\nNomFitxer=ms.dbf\r\n"
                          "[TAULA_PRINCIPAL:ID_FULL]\r\nIndexsJoinTaula=F\r\nJoinTaula_F=FULLS\r\n[TAULA_FULLS]\r\nNomFitxer=fulls.dbf\r\n"
                          "[TAULA_PRINCIPAL:ID_TEMA]\r\nIndexsJoinTaula=T\r\nJoinTaula_T=TEMES\r\n[TAULA_TEMES]\r\nNomFitxer=temes.dbf\r\n");
        rels.push_back(rel);
    }
    ~MultiserieIx() { fs::remove_all(carpeta); }
};

double SegonsIx(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// Every cell of the three tables and every key of every REL: the plain work under the index.
size_t LecturaPlanaIx(const MultiserieIx &m)
{
    size_t suma = 0;
    for (const std::string &t : m.taules) {
        // Each table is opened again on every call, so no repetition profits from an earlier one's
        // handle.
        DBFHandle h = DBFOpen(t.c_str(), "rb");
        if (!h) abort();
        int nr = DBFGetRecordCount(h), nc = DBFGetFieldCount(h);
        // The string shapelib returns lives in a buffer of its own that a later read may reuse, so
        // it is measured at once and not kept.
        for (int r = 0; r < nr; r++)
            for (int c = 0; c < nc; c++) suma += strlen(DBFReadStringAttribute(h, r, c));
        DBFClose(h);
    }
    for (const std::string &r : m.rels) suma += tvbench::LlegeixTotGLib(r.c_str());
    return suma;
}

void BM_IndexMultiserie(benchmark::State &state)
{
    int n = (int)state.range(0);
    // The files are written here, before any clock starts.
    MultiserieIx m(n);
    std::string rel = compat::WindowsPath(m.rel);
    double nostre = 0, pla = 0;
    size_t suma = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        JERARQUIA_MULTISERIE h{};
        // The count must equal n, so an index that lost Layer-sheets stops the program instead of
        // being timed.
        if (LlegeixJerarquiaMultiserie(rel.c_str(), &h) != 1 || h.nCapesFull != (uint32_t)n) abort();
        suma += h.nFulls;
        BuidaJerarquiaMultiserie(&h);
        // Emptying the profile cache makes the next repetition load the RELs again. It is counted
        // in our time, like the release of the index.
        AlliberaCacheINI();
        nostre += SegonsIx(t);

        t = std::chrono::steady_clock::now();
        suma += LecturaPlanaIx(m);
        pla += SegonsIx(t);
    }
    benchmark::DoNotOptimize(suma);
    double it = (double)state.iterations();
    state.counters["ours_ms"] = 1000 * nostre / it;
    state.counters["plain_ms"] = 1000 * pla / it;
    state.counters["ratio"] = nostre / pla;
}

// Views of 30 km squares moving along the row of sheets at the scales of the Series' ranges.
void BM_SeleccioMultiserie(benchmark::State &state)
{
    int n = (int)state.range(0);
    MultiserieIx m(n);
    std::string rel = compat::WindowsPath(m.rel);
    JERARQUIA_MULTISERIE h{};
    // The index is built once and untimed, because only the selection is measured here; both loops
    // below then use the same h.
    if (LlegeixJerarquiaMultiserie(rel.c_str(), &h) != 1) abort();
    AlliberaCacheINI();
    double nostre = 0, pla = 0;
    size_t suma = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        for (int v = 0; v < kNVistesIx; v++) {
            // The column cycles through 100 positions and the row advances every 10 views. For n =
            // 100 the row is 0 or 1, and for n = 1,000 it is 0 to 10, so the last row of views
            // only touches the top edge of the sheets.
            double x = 400000.0 + 10000.0 * (v % 100), y = 4600000.0 + 10000.0 * ((v / 10) % (n / 100 + 1));
            // The order is MinX, MaxX, MinY, MaxY.
            ENVOLUPANT e = {x, x + 30000, y, y + 30000};
            uint32_t *index = nullptr, k = 0;
            // The scale runs from 25,000 to 500,000 in 20 steps, so the first step suits all ten
            // Series and the last only Series 9. A non-zero result is a failure.
            if (SeleccionaCapesFull(&h, &index, &k, 25000.0 * (1 + v % 20), &e, SELECCIO_CAPES_PER_ESCALA_I_ENVOLUPANT))
                abort();
            suma += k;
            // The caller owns the returned array and frees it for each view, within the timed
            // part; the pointer may still be null when nothing was allocated.
            if (index) AlliberaMemoriaGlobal(index);
        }
        nostre += SegonsIx(t);

        t = std::chrono::steady_clock::now();
        for (int v = 0; v < kNVistesIx; v++) {
            // These formulas must stay equal to those of the loop above, or the two sides would
            // answer different views.
            double x = 400000.0 + 10000.0 * (v % 100), y = 4600000.0 + 10000.0 * ((v / 10) % (n / 100 + 1));
            double escala = 25000.0 * (1 + v % 20);
            std::vector<uint32_t> tria;
            for (uint32_t i = 0; i < h.nCapesFull; i++) {
                const CAPA_FULL_JERARQUIA &c = h.CapesFull[i];
                // Sorting the two limits lets the test work whichever is larger. Here EscalaMinima
                // is: Series 0 has 50,000 and 5,000, which gives lo = 5,000 and hi = 50,000.
                double lo = c.EscalaMinima < c.EscalaMaxima ? c.EscalaMinima : c.EscalaMaxima;
                double hi = c.EscalaMinima < c.EscalaMaxima ? c.EscalaMaxima : c.EscalaMinima;
                // Edges count as overlap. With n = 1,000, view 37 starts at x = 770000, y =
                // 4630000 with scale 450,000: columns 36 to 40 and rows 2 to 6 touch it, but only
                // Series 8 and 9 reach that scale, leaving columns 38 and 39 and so 10
                // Layer-sheets.
                if (escala >= lo && escala <= hi && c.env.MinX <= x + 30000 && c.env.MaxX >= x && c.env.MinY <= y + 30000 &&
                    c.env.MaxY >= y)
                    tria.push_back(i);
            }
            suma += tria.size();
        }
        pla += SegonsIx(t);
    }
    BuidaJerarquiaMultiserie(&h);
    benchmark::DoNotOptimize(suma);
    double it = (double)state.iterations();
    // One repetition answers 1,000 views, so the milliseconds read equally as microseconds per
    // view.
    state.counters["ours_ms"] = 1000 * nostre / it;
    state.counters["plain_ms"] = 1000 * pla / it;
    state.counters["ratio"] = nostre / pla;
}

BENCHMARK(BM_IndexMultiserie)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeleccioMultiserie)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    // Being static, the string keeps its buffer alive while DirectoriTreball refers to it.
    static std::string res = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res");
    DirectoriTreball = res.data();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // No folder is left to remove at this point, as each MultiserieIx deleted its own when its
    // benchmark returned.
    AlliberaCacheINI();
    return 0;
}
