// Writing and reading a raster of each data type, plain and packed (with its row index), row by row, against
// GDAL writing and reading the same cells as a GeoTIFF (uncompressed, and PackBits for the packed rows),
// through python3-gdal: the script times only GDAL's own work. Both sides in processor time, which a machine
// whose other cores are busy disturbs less than elapsed time. 10,000 × 10,000 cells by default
// (TALVERA_BENCH_RASTER_MIDA for another side).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "comparacio.h"
#include "raster/LibImg.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

// Cella adds r / 7 to c / 13 and takes it modulo 50, so the rows repeat after 7 × 50 = 350. Files
// builds only that many and the writer picks row r % kPeriode; changing the 7 or the 50 in Cella
// means changing this too.
const int kPeriode = 350;
std::string g_carpeta;
int32_t g_mida = 10000;

// Bytes per cell; the sign of the type only marks the packed variant, so -2 and 2 both give 2. Bit
// cells give 0, which callers must treat apart, as their row size cannot be cells times width.
int Amplada(int8_t t)
{
    switch (t < 0 ? -t : t) {
    case 0: return 0;
    case 1: return 1;
    case 2: case 5: return 2;
    case 8: return 8;
    default: return 4;
    }
}

// Values come in patches 7 rows high and 13 columns wide, which gives the packed types runs to
// shorten. The base value goes from 0 to 49 and is scaled to fit each type: bytes reach 245, type
// 2 spans -25 to 24, and type 5 reaches 49000, beyond a signed 16-bit cell.
double Cella(int8_t t, int32_t r, int32_t c)
{
    double v = (r / 7 + c / 13) % 50;
    switch (t < 0 ? -t : t) {
    case 0: return (int)v % 2;
    case 1: return v * 5;
    case 2: return v - 25;
    case 3: return v * 1000000 - 25000000;
    case 4: return v * 0.5;
    case 5: return v * 1000;
    default: return v * 0.25;
    }
}

// One period of rows as raw values of the type (bit rows packed from the lowest bit).
std::vector<std::vector<unsigned char>> Files(int8_t t)
{
    std::vector<std::vector<unsigned char>> files(kPeriode);
    int s = Amplada(t);
    for (int r = 0; r < kPeriode; r++) {
        auto &f = files[r];
        // The zero fill matters for bit rows, whose cells are only ORed in: cell 10 sets bit 2 of
        // byte 1. Their size is rounded up to whole bytes, so 10 cells take 2.
        f.assign(s ? (size_t)g_mida * s : (size_t)(g_mida + 7) / 8, 0);
        for (int32_t c = 0; c < g_mida; c++) {
            double v = Cella(t, r, c);
            unsigned char *p = f.data() + (size_t)c * s;
            switch (t < 0 ? -t : t) {
            case 0: if (v != 0) f[(size_t)c / 8] |= (unsigned char)(1u << (c % 8)); break;
            case 1: *p = (unsigned char)v; break;
            case 2: { int16_t x = (int16_t)v; memcpy(p, &x, 2); break; }
            case 3: { int32_t x = (int32_t)v; memcpy(p, &x, 4); break; }
            case 4: { float x = (float)v; memcpy(p, &x, 4); break; }
            case 5: { uint16_t x = (uint16_t)v; memcpy(p, &x, 2); break; }
            default: memcpy(p, &v, 8); break;
            }
        }
    }
    return files;
}

// Packed types are numbered from 100, so type -3 is t103 and type 3 is t3, and the two never share
// a file.
std::string Nom(int8_t t, const char *ext)
{
    return g_carpeta + "/t" + std::to_string(t < 0 ? 100 - t : t) + ext;
}

void EscriuNostre(benchmark::State &state, int8_t t)
{
    // Built before the timed loop, so that making up the cells does not count as writing.
    auto files = Files(t);
    uint32_t bpf = (uint32_t)(g_mida + 7) / 8;
    for (auto _ : state) {
        FILE *f = fopen(Nom(t, ".img").c_str(), "wb");
        if (!f) {
            state.SkipWithError("cannot create the raster");
            return;
        }
        std::vector<int32_t> desp;
        desp.reserve((size_t)g_mida + 1);
        for (int32_t r = 0; r < g_mida; r++) {
            // Packed rows vary in length, so each row's start is noted before it is written. With
            // the end offset added after the last row, the index has g_mida + 1 entries.
            if (t < 0) desp.push_back((int32_t)ftello(f));
            if (EscriuFilaIMG(f, files[(size_t)(r % kPeriode)].data(), 1, g_mida, t, bpf, (uint8_t)Amplada(t))) {
                state.SkipWithError("write failed");
                fclose(f);
                return;
            }
        }
        if (t < 0) {
            desp.push_back((int32_t)ftello(f));
            if (DesaIndexFilesIMG(0, f, nullptr, g_mida, 1, desp.data())) state.SkipWithError("index failed");
        }
        fclose(f);
    }
}

// Reads the file that EscriuNostre left for the same type, so the write run must come first.
void LlegeixNostre(benchmark::State &state, int8_t t)
{
    uint32_t bpf = (uint32_t)(g_mida + 7) / 8;
    int s = Amplada(t);
    std::vector<unsigned char> fila(s ? (size_t)g_mida * s : bpf);
    for (auto _ : state) {
        FILE *f = fopen(Nom(t, ".img").c_str(), "rb");
        if (!f) {
            state.SkipWithError("write the rasters first");
            return;
        }
        int32_t *taula = nullptr;
        if (t < 0) taula = DonaTaulaDesplacamentsFilesIMG(f, g_mida, g_mida, t, bpf, (uint8_t)s);
        uint64_t suma = 0;
        for (int32_t r = 0; r < g_mida; r++) {
            uint32_t l = taula && r + 1 < g_mida ? (uint32_t)(taula[r + 1] - taula[r]) : bpf;
            // A packed row's length is the gap between two neighbouring offsets. The last row, or
            // every row when there is no table, gets 0 instead.
            if (t < 0 && !(taula && r + 1 < g_mida)) l = 0;
            if (LlegeixFilaIMG(f, fila.data(), g_mida, t, l, (uint8_t)s, 0)) {
                state.SkipWithError("read failed");
                break;
            }
            // One byte of each row goes into a sum handed to DoNotOptimize, so the reads have a
            // used result. The modulo keeps the index inside rows with fewer bytes than the raster
            // has rows, such as bit rows.
            suma += fila[(size_t)r % fila.size()];
        }
        benchmark::DoNotOptimize(suma);
        free(taula);
        fclose(f);
    }
}

void Gdal(benchmark::State &state, int8_t t, const char *mode)
{
    std::string ordre = std::string("/usr/bin/python3 ") + TALVERA_SOURCE_DIR + "/bench/raster_gdal.py " + mode + " " +
                        Nom(t, ".tif") + " " + std::to_string(t) + " " + std::to_string(g_mida) + " " +
                        std::to_string(g_mida);
    tvbench::TempsDeScriptPeer(state, ordre, "GDAL's side failed (python3-gdal and python3-numpy)");
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    g_mida = (int32_t)tvbench::Entorn("TALVERA_BENCH_RASTER_MIDA", 10000);
    if (std::system("/usr/bin/python3 -c 'from osgeo import gdal; import numpy' 2>/dev/null") != 0) {
        std::fprintf(stderr, "peer GDAL is missing (Debian packages python3-gdal python3-numpy)\n");
        return 1;
    }
    char *plantilla = tvbench::PlantillaTemporal("bench_raster_XXXXXX");
    // mkdtemp fills in the template in place, so the folder's name is copied from it only
    // afterwards.
    if (!mkdtemp(plantilla)) return 1;
    g_carpeta = plantilla;
    const char *noms[] = {"bit", "byte", "integer", "long", "real", "uinteger", "", "", "double"};
    // Each type's write is registered before its read, which needs the file. The lambdas take t by
    // value because they run later, in Executa, when the loop variable is gone.
    for (int8_t t : {0, 1, 2, 3, 4, 5, 8, -1, -2, -3, -4, -5, -8}) {
        std::string n = std::string(noms[t < 0 ? -t : t]) + (t < 0 ? "-RLE" : "");
        tvbench::ComparaCPU("write " + n, {{"ours", [t](benchmark::State &s) { EscriuNostre(s, t); }},
                                        {"gdal", [t](benchmark::State &s) { Gdal(s, t, "write"); }, {}, true}});
        tvbench::ComparaCPU("read " + n, {{"ours", [t](benchmark::State &s) { LlegeixNostre(s, t); }},
                                       {"gdal", [t](benchmark::State &s) { Gdal(s, t, "read"); }, {}, true}});
    }
    int r = tvbench::Executa(argc, argv, [](tvbench::ResumComparacions &) {
        std::printf("%d x %d cells\n", g_mida, g_mida);
    });
    std::filesystem::remove_all(g_carpeta);
    return r;
}
