// The DBF engine against shapelib on one generated table of 1,000,000 records and 20 fields (text,
// numbers, dates, logicals): writing the table record by record, and opening it and reading every cell.
// The reading benchmarks report how much the resident memory grew during the read (rss_growth_MB): read
// record by record through a stream it must not grow with the record count. The sides take turns in every
// repetition; the summary gives ours' speed over shapelib's (above 1, ours is faster).
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "dbf/CapcaDBF.h"
#include "dbf/lect_dbf.h"
#include "general/fitxmem.h"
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

const CampBench kCamps[20] = {
    {"NOM", 'C', 30, 0},    {"CARRER", 'C', 40, 0}, {"MUNICIPI", 'C', 25, 0}, {"COMARCA", 'C', 20, 0},
    {"CODI", 'C', 10, 0},   {"TIPUS", 'C', 12, 0},  {"NOTA", 'C', 35, 0},     {"CLASSE", 'C', 8, 0},
    {"ID", 'N', 9, 0},      {"POBLACIO", 'N', 10, 0}, {"AREA", 'N', 15, 3},   {"ALTITUD", 'N', 8, 1},
    {"X", 'N', 12, 2},      {"Y", 'N', 12, 2},      {"ALTA", 'D', 8, 0},      {"BAIXA", 'D', 8, 0},
    {"REVISIO", 'D', 8, 0}, {"ACTIU", 'L', 1, 0},   {"PUBLIC", 'L', 1, 0},    {"VALIDAT", 'L', 1, 0},
};

std::string Carpeta()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_dbf_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

// The text of cell (r, c), the same for both writers.
void Valor(uint32_t r, int c, char *out, size_t mida)
{
    const CampBench &f = kCamps[c];
    switch (f.tipus) {
    case 'C': {
        static const char *paraules[] = {"Riu", "Serra", "Pla", "Coll", "Font", "Mas", "Torre", "Vall"};
        snprintf(out, mida, "%s %u %s", paraules[(r + c) % 8], r, paraules[(r * 7 + c) % 8]);
        out[f.amplada] = '\0';
        break;
    }
    case 'N':
        if (f.decimals)
            snprintf(out, mida, "%.*f", f.decimals, (double)(r % 100000) / 7.0 + c);
        else
            snprintf(out, mida, "%u", (r * 13 + (uint32_t)c) % 100000000u);
        break;
    case 'D': snprintf(out, mida, "%04u%02u%02u", 1950 + r % 70, 1 + r % 12, 1 + (r + (uint32_t)c) % 28); break;
    default: snprintf(out, mida, "%c", (r + (uint32_t)c) % 3 ? 'T' : 'F'); break;
    }
}

std::vector<std::vector<std::string>> &Valors()
{
    // The values of a block of records, formatted once: both writers get the same texts.
    static std::vector<std::vector<std::string>> v = [] {
        std::vector<std::vector<std::string>> t(1000, std::vector<std::string>(20));
        char buf[64];
        for (uint32_t r = 0; r < 1000; r++)
            for (int c = 0; c < 20; c++) {
                Valor(r, c, buf, sizeof buf);
                t[r][c] = buf;
            }
        return t;
    }();
    return v;
}

long RSSKB()
{
    long pagines = 0, residents = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    if (f) {
        if (fscanf(f, "%ld %ld", &pagines, &residents) != 2) residents = 0;
        fclose(f);
    }
    return residents * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string EscriuNostra(const std::string &linux_path)
{
    std::string cami = compat::WindowsPath(linux_path);
    BDXP *t = CreaBDXP(20);
    t->CharSet = 88;
    for (int c = 0; c < 20; c++)
        OmpleCampBDXP(&t->Camp[c], kCamps[c].nom, nullptr, kCamps[c].tipus, kCamps[c].amplada, kCamps[c].decimals, 1);
    if (CreaDBFDeBDXP(t, cami.c_str(), 1) != 1) abort();
    t->ModeAcces = MODE_ACCES_FLUX;
    strcpy(t->ModeLectura, "r+b");
    if (ObreFitxerBDXP(t, -1) != 0) abort();
    std::vector<char> registre(t->BytesPerRegistre);
    auto &valors = Valors();
    for (uint32_t r = 0; r < kRegistres; r++) {
        memset(registre.data(), ' ', registre.size());
        const auto &fila = valors[r % 1000];
        for (int c = 0; c < 20; c++) {
            const CAMP_BDXP *camp = &t->Camp[c];
            const std::string &v = fila[c];
            size_t l = v.size() < camp->BytesPerCamp ? v.size() : camp->BytesPerCamp;
            char *cella = registre.data() + camp->BytesAcumulats;
            if (camp->tipus == 'N')
                memcpy(cella + camp->BytesPerCamp - l, v.data(), l);
            else
                memcpy(cella, v.data(), l);
        }
        if (!EscriuRegistreBDXP(t, r, registre.data())) abort();
    }
    t->nRegistres = kRegistres;
    if (!DesaNRegistresBDXP(t)) abort();
    TancaFitxerBDXP(t, -1);
    AlliberaBDXP(t);
    return cami;
}

void EscriuShapelib(const std::string &linux_path, uint32_t registres = kRegistres)
{
    DBFHandle h = DBFCreateEx(linux_path.c_str(), "LDID/88");
    if (!h) abort();
    for (int c = 0; c < 20; c++) {
        DBFFieldType tipus = kCamps[c].tipus == 'C' ? FTString : kCamps[c].tipus == 'N' ? (kCamps[c].decimals ? FTDouble : FTInteger)
                             : kCamps[c].tipus == 'D' ? FTDate : FTLogical;
        if (DBFAddField(h, kCamps[c].nom, tipus, (int)kCamps[c].amplada, kCamps[c].decimals) < 0) abort();
    }
    // Numbers right-aligned as a DBF holds them (shapelib writes direct values as given).
    static std::vector<std::vector<std::string>> alineats = [] {
        std::vector<std::vector<std::string>> a = Valors();
        for (auto &fila : a)
            for (int c = 0; c < 20; c++)
                if (kCamps[c].tipus == 'N' && fila[c].size() < kCamps[c].amplada)
                    fila[c] = std::string(kCamps[c].amplada - fila[c].size(), ' ') + fila[c];
        return a;
    }();
    for (uint32_t r = 0; r < registres; r++) {
        const auto &fila = alineats[r % 1000];
        for (int c = 0; c < 20; c++)
            if (!DBFWriteAttributeDirectly(h, (int)r, c, (void *)fila[c].c_str())) abort();
    }
    DBFClose(h);
}

const std::string &TaulaDeLectura()
{
    static std::string cami = [] {
        std::string p = Carpeta() + "/lectura.dbf";
        EscriuShapelib(p);
        return p;
    }();
    return cami;
}

void BM_EscriuTalvera(benchmark::State &state)
{
    Valors();
    for (auto _ : state) EscriuNostra(Carpeta() + "/talvera.dbf");
    state.SetItemsProcessed(state.iterations() * kRegistres);
    fs::remove(Carpeta() + "/talvera.dbf");
}

void BM_EscriuShapelib(benchmark::State &state)
{
    Valors();
    for (auto _ : state) EscriuShapelib(Carpeta() + "/shapelib.dbf");
    state.SetItemsProcessed(state.iterations() * kRegistres);
    fs::remove(Carpeta() + "/shapelib.dbf");
}

// Record by record through a stream, each cell copied out with its terminator (and converted from the
// table's code page when it needs it).
void BM_LlegeixTalveraRegistres(benchmark::State &state)
{
    std::string cami = compat::WindowsPath(TaulaDeLectura());
    CanviaModeGestioMemoriaTaules((int)state.range(0));
    long creixement = 0;
    uint64_t suma = 0;
    for (auto _ : state) {
        long abans = RSSKB();
        BDXP *t = LlegeixCapcaleraBDXP(cami.c_str(), 0);
        if (!t) abort();
        strcpy(t->ModeLectura, "rb");
        if (ObreFitxerBDXP(t, -1) != 0) abort();
        std::vector<char> registre(t->BytesPerRegistre), cella(256);
        for (uint32_t r = 0; r < t->nRegistres; r++) {
            if (!LlegeixRegistreBDXP(t, r, registre.data())) abort();
            for (uint32_t c = 0; c < t->ncamps; c++) {
                const CAMP_BDXP *camp = &t->Camp[c];
                memcpy(cella.data(), registre.data() + camp->BytesAcumulats, camp->BytesPerCamp);
                cella[camp->BytesPerCamp] = '\0';
                suma += (unsigned char)cella[0];
            }
        }
        creixement = std::max(creixement, RSSKB() - abans);
        TancaFitxerBDXP(t, -1);
        AlliberaBDXP(t);
    }
    benchmark::DoNotOptimize(suma);
    CanviaModeGestioMemoriaTaules(1);
    state.SetItemsProcessed(state.iterations() * kRegistres * 20);
    state.counters["rss_growth_MB"] = creixement / 1024.0;
}

// Cell by cell with the engine's own cell reader (code-page conversion of text cells included).
void BM_LlegeixTalveraCelles(benchmark::State &state)
{
    std::string cami = compat::WindowsPath(TaulaDeLectura());
    CanviaModeGestioMemoriaTaules((int)state.range(0));
    long creixement = 0;
    uint64_t suma = 0;
    for (auto _ : state) {
        long abans = RSSKB();
        BDXP *t = LlegeixCapcaleraBDXP(cami.c_str(), 0);
        if (!t) abort();
        strcpy(t->ModeLectura, "rb");
        if (ObreFitxerBDXP(t, -1) != 0) abort();
        std::vector<char> cella(256, '\0');
        for (uint32_t r = 0; r < t->nRegistres; r++)
            for (uint32_t c = 0; c < t->ncamps; c++) {
                cella[t->Camp[c].BytesPerCamp] = '\0';
                if (!LlegeixCellaBDXP(t, c, r, cella.data())) abort();
                suma += (unsigned char)cella[0];
            }
        creixement = std::max(creixement, RSSKB() - abans);
        TancaFitxerBDXP(t, -1);
        AlliberaBDXP(t);
    }
    benchmark::DoNotOptimize(suma);
    CanviaModeGestioMemoriaTaules(1);
    state.SetItemsProcessed(state.iterations() * kRegistres * 20);
    state.counters["rss_growth_MB"] = creixement / 1024.0;
}

void BM_LlegeixShapelib(benchmark::State &state)
{
    const std::string &cami = TaulaDeLectura();
    long creixement = 0;
    uint64_t suma = 0;
    for (auto _ : state) {
        long abans = RSSKB();
        DBFHandle h = DBFOpen(cami.c_str(), "rb");
        if (!h) abort();
        int n = DBFGetRecordCount(h), camps = DBFGetFieldCount(h);
        for (int r = 0; r < n; r++)
            for (int c = 0; c < camps; c++) suma += (unsigned char)DBFReadStringAttribute(h, r, c)[0];
        creixement = std::max(creixement, RSSKB() - abans);
        DBFClose(h);
    }
    benchmark::DoNotOptimize(suma);
    state.SetItemsProcessed(state.iterations() * kRegistres * 20);
    state.counters["rss_growth_MB"] = creixement / 1024.0;
}

// Every record read in each access mode, the two modes taking turns in every repetition, on tables of
// 10,000 to 1,000,000 records. stream_over_memory is the stream's time over the memory mode's: at least 1
// means the memory mode (the default) is as fast as the stream or faster.
double LlegeixTot(const std::string &cami, int mode, uint64_t *suma)
{
    CanviaModeGestioMemoriaTaules(mode);
    auto inici = std::chrono::steady_clock::now();
    BDXP *t = LlegeixCapcaleraBDXP(cami.c_str(), 0);
    if (!t) abort();
    strcpy(t->ModeLectura, "rb");
    if (ObreFitxerBDXP(t, -1) != 0) abort();
    std::vector<char> registre(t->BytesPerRegistre);
    for (uint32_t r = 0; r < t->nRegistres; r++) {
        if (!LlegeixRegistreBDXP(t, r, registre.data())) abort();
        *suma += (unsigned char)registre[1];
    }
    TancaFitxerBDXP(t, -1);
    AlliberaBDXP(t);
    CanviaModeGestioMemoriaTaules(1);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count();
}

void BM_ModesAcces(benchmark::State &state)
{
    uint32_t n = (uint32_t)state.range(0);
    std::string linux_path = Carpeta() + "/modes_" + std::to_string(n) + ".dbf";
    if (!fs::exists(linux_path)) EscriuShapelib(linux_path, n);
    std::string cami = compat::WindowsPath(linux_path);
    double flux = 0, memoria = 0;
    long creixement = 0;
    uint64_t suma = 0;
    bool primer_flux = true;
    for (auto _ : state) {
        // The first of the two reads in a repetition pays for a colder cache: the order alternates.
        if (primer_flux) flux += LlegeixTot(cami, 0, &suma);
        long abans = RSSKB();
        memoria += LlegeixTot(cami, 1, &suma);
        creixement = std::max(creixement, RSSKB() - abans);
        if (!primer_flux) flux += LlegeixTot(cami, 0, &suma);
        primer_flux = !primer_flux;
    }
    benchmark::DoNotOptimize(suma);
    double k = (double)state.iterations();
    state.counters["stream_ms"] = 1000 * flux / k;
    state.counters["memory_ms"] = 1000 * memoria / k;
    state.counters["stream_over_memory"] = flux / memoria;
    state.counters["memory_rss_growth_MB"] = creixement / 1024.0;
    fs::remove(linux_path);
}

BENCHMARK(BM_ModesAcces)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    // The program's setting of the table memory-management mode, as the parameter file would hold it.
    static int mode_gestio = 1;
    ModeGestioMemoriaTaulesParametres = &mode_gestio;
    Valors();
    TaulaDeLectura();
    tvbench::Compara("write", {{"ours", BM_EscriuTalvera}, {"shapelib", BM_EscriuShapelib}});
    // Argument: the table memory-management mode (0 stream, 1 the whole file in memory).
    for (int64_t mode : {0, 1}) {
        const std::string m = mode ? ", memory" : ", stream";
        tvbench::Compara("read records" + m, {{"ours", BM_LlegeixTalveraRegistres, {mode}}, {"shapelib", BM_LlegeixShapelib}});
        tvbench::Compara("read cells" + m, {{"ours", BM_LlegeixTalveraCelles, {mode}}, {"shapelib", BM_LlegeixShapelib}});
    }
    int r = tvbench::Executa(argc, argv);
    fs::remove_all(Carpeta());
    return r;
}
