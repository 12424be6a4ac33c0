// Resampling a raster of 10,000 x 10,000 byte cells into a grid of 9,999 x 9,999 cells over the same extent
// with each kernel, against gdalwarp with one thread (its start-up taken off) on the same grids, both in
// processor time, both writing raw rows (GDAL an ENVI file). TALVERA_BENCH_REMOSTREIG_MIDA for another side.
//
// After the timings, the peak memory: each side resamples a raster of 20,000 x 20,000 cells
// (TALVERA_BENCH_REMOSTREIG_MEMORIA for another side, 0 leaves it out) in a process of its own under GNU
// time, and its largest resident set is reported beside the source's size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>


#include "comparacio.h"
#include "raster/LibImg.h"
#include "raster/LibImg_remostreig.h"
#include "us_bench.h"

namespace {

std::string g_carpeta;
int32_t g_mida = 10000;
double g_arrencada = 0;

std::string Nom(int32_t mida, const char *ext) { return g_carpeta + "/font" + std::to_string(mida) + ext; }

// A source of byte cells with a pattern of gradients and steps, and its VRT for GDAL.
bool EscriuFont(int32_t mida)
{
    FILE *f = fopen(Nom(mida, ".img").c_str(), "wb");
    if (!f) return false;
    std::vector<unsigned char> fila((size_t)mida);
    for (int32_t r = 0; r < mida; r++) {
        for (int32_t c = 0; c < mida; c++) fila[(size_t)c] = (unsigned char)((r / 3 + c / 5 + (r * c) % 7) & 0xFF);
        if (fwrite(fila.data(), 1, fila.size(), f) != fila.size()) {
            fclose(f);
            return false;
        }
    }
    fclose(f);
    FILE *v = fopen(Nom(mida, ".vrt").c_str(), "w");
    if (!v) return false;
    fprintf(v,
            "<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\">\n<GeoTransform>0, 1, 0, %d, 0, -1</GeoTransform>\n"
            "<VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
            "<SourceFilename relativeToVRT=\"1\">font%d.img</SourceFilename>\n"
            "<ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>%d</LineOffset>\n"
            "</VRTRasterBand>\n</VRTDataset>\n",
            mida, mida, mida, mida, mida);
    fclose(v);
    return true;
}

const char *MetodeGdal(int32_t metode)
{
    switch (metode) {
    case 0: return "near";
    case 1: return "bilinear";
    case 2: return "cubic";
    case -1: return "mode";
    default: return "med";
    }
}

// The target: one cell fewer per side over the same extent; for the median, blocks of 3 x 3 cells.
int32_t Desti(int32_t mida, int32_t metode) { return metode == -2 ? mida / 3 : mida - 1; }

int Nostre(int32_t mida, int32_t metode)
{
    const int32_t d = Desti(mida, metode);
    const double ext = metode == -2 ? 3.0 * d : mida;
    uint8_t te_nd = 0;
    double nd = 0;
    return RemostrejaRaster(Nom(mida, ".img").c_str(), 0, mida, 0, mida, 1, 1, mida, mida, mida, 1, 1, 0, 0,
                            (g_carpeta + "/nostre.img").c_str(), 0, ext, mida - ext, mida, ext / d, ext / d, d, d, d, 1,
                            &te_nd, &nd, nullptr, 1, 75, metode, 2);
}

std::vector<std::string> OrdreGdal(int32_t mida, int32_t metode)
{
    const int32_t d = Desti(mida, metode);
    const double ext = metode == -2 ? 3.0 * d : mida;
    char te[128];
    snprintf(te, sizeof te, "%.17g", mida - ext);
    return {"gdalwarp", "-q", "-overwrite", "-r", MetodeGdal(metode), "-wo", "NUM_THREADS=1", "-of", "ENVI",
            "-te", "0", te, std::to_string(ext), std::to_string(mida), "-ts", std::to_string(d), std::to_string(d),
            Nom(mida, ".vrt"), g_carpeta + "/gdal.raw"};
}

void BenchNostre(benchmark::State &state, int32_t metode)
{
    for (auto _ : state)
        if (Nostre(g_mida, metode)) state.SkipWithError("resampling failed");
}

void BenchGdal(benchmark::State &state, int32_t metode)
{
    for (auto _ : state) {
        const double abans = tvbench::TempsCPU();
        if (!tvbench::ExecutaParell(OrdreGdal(g_mida, metode))) state.SkipWithError("gdalwarp failed");
        state.SetIterationTime(tvbench::TempsCPU() - abans - g_arrencada);
    }
}

// The largest resident set of a program, in MB, as GNU time reports it: time starts it from its own small
// process (a child spawned straight from this one would count this one's memory from before its exec).
double PicMemoria(const std::vector<std::string> &ordre)
{
    return tvbench::PicMemoriaPrograma(ordre, g_carpeta + "/memoria.txt");
}

} // namespace

int main(int argc, char **argv)
{
    if (tvbench::DemanaUs(argc, argv, "--sol")) return 2;
    if (int codi; tvtest::AnswerBuildDateQuery(argc, argv, &codi)) return codi;
    // A child that resamples once and ends, for the peak memory: --sol CARPETA MIDA METODE.
    if (argc == 5 && !strcmp(argv[1], "--sol")) {
        g_carpeta = argv[2];
        return Nostre(atoi(argv[3]), atoi(argv[4])) ? 1 : 0;
    }
    if (!tvbench::HiHaParells({"gdalwarp", "time"}, "gdal-bin, time")) return 1;
    g_mida = (int32_t)tvbench::Entorn("TALVERA_BENCH_REMOSTREIG_MIDA", 10000);
    const int32_t mida_memoria = (int32_t)tvbench::Entorn("TALVERA_BENCH_REMOSTREIG_MEMORIA", 20000);
    g_carpeta = (std::filesystem::temp_directory_path() / ("bench_remostreig_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_carpeta);
    if (!EscriuFont(g_mida)) {
        std::fprintf(stderr, "cannot write the source raster in %s\n", g_carpeta.c_str());
        return 1;
    }
    g_arrencada = tvbench::ArrencadaParell({"gdalwarp", "--version"});
    for (int32_t metode : {0, 1, 2, -1, -2}) {
        const std::string n = std::string(MetodeGdal(metode)) + " " + std::to_string(g_mida);
        tvbench::Costat gdal{"gdalwarp", [metode](benchmark::State &s) { BenchGdal(s, metode); }};
        gdal.temps_manual = true;
        tvbench::ComparaCPU("resample " + n, {{"ours", [metode](benchmark::State &s) { BenchNostre(s, metode); }}, gdal});
    }
    const std::string jo = tvbench::ProgramaPropi();
    int r = tvbench::Executa(argc, argv, [&](tvbench::ResumComparacions &) {
        if (mida_memoria <= 0) return;
        std::filesystem::remove(g_carpeta + "/gdal.raw");
        std::filesystem::remove(g_carpeta + "/nostre.img");
        if (!EscriuFont(mida_memoria)) return;
        std::printf("\nPeak memory resampling %d x %d byte cells (source %.0f MB): largest resident set, MB\n",
                    mida_memoria, mida_memoria, (double)mida_memoria * mida_memoria / 1048576.0);
        for (int32_t metode : {0, 1, 2}) {
            const double nostre = PicMemoria({jo, "--sol", g_carpeta, std::to_string(mida_memoria), std::to_string(metode)});
            const double gdal = PicMemoria(OrdreGdal(mida_memoria, metode));
            std::printf("%-10s ours %8.1f   gdalwarp %8.1f\n", MetodeGdal(metode), nostre, gdal);
        }
    });
    std::filesystem::remove_all(g_carpeta);
    return r;
}
