// Decoding every row of a 10,000 x 10,000 JPEG 2000 image (one byte band, lossless, tiles of 1024 x 1024, made
// by opj_compress here) through the ECW path (the view, the band statistics' row reading, the library bound
// by name: the tests' stand-in over OpenJPEG) against GDAL's JP2OpenJPEG driver reading the same file row by
// row in the same process. Both compute each band's minimum and maximum from the rows. Processor time.
// TALVERA_BENCH_ECW_MIDA for another side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gdal.h>

#include "comparacio.h"
#include "tiff/dllecw.h"
#include "tiff/ecw2img.h"
#include "tiff/vistaecw.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

std::string g_carpeta, g_jp2;
int32_t g_mida = 10000;

void LlegeixECW(benchmark::State &state)
{
    for (auto _ : state) {
        VISTA_ECW *v = ObreVistaECW(g_jp2.c_str());
        if (!v) {
            state.SkipWithError("the ECW view did not open");
            return;
        }
        double *mn = nullptr, *mx = nullptr;
        if (CalculaMinMaxBandesECW(v, &mn, &mx, nullptr, 0) != 0) state.SkipWithError("ECW rows failed");
        else benchmark::DoNotOptimize(mn[0] + mx[0]);
        free(mn);
        free(mx);
        TancaVistaECW(v);
    }
}

void LlegeixGDAL(benchmark::State &state)
{
    for (auto _ : state) {
        GDALDriverH jp2 = GDALGetDriverByName("JP2OpenJPEG");
        const char *drivers[] = {"JP2OpenJPEG", nullptr};
        GDALDatasetH d = jp2 ? GDALOpenEx(g_jp2.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr) : nullptr;
        if (!d) {
            state.SkipWithError("GDAL did not open the file with JP2OpenJPEG");
            return;
        }
        GDALRasterBandH b = GDALGetRasterBand(d, 1);
        const int w = GDALGetRasterXSize(d), h = GDALGetRasterYSize(d);
        std::vector<uint8_t> fila(static_cast<size_t>(w));
        int mn = 256, mx = -1;
        for (int y = 0; y < h; y++) {
            if (GDALRasterIO(b, GF_Read, 0, y, w, 1, fila.data(), w, 1, GDT_Byte, 0, 0) != CE_None) {
                state.SkipWithError("GDAL row failed");
                break;
            }
            for (uint8_t c : fila) mn = std::min(mn, int(c)), mx = std::max(mx, int(c));
        }
        benchmark::DoNotOptimize(mn + mx);
        GDALClose(d);
    }
}

// A smooth picture with some texture, so that the coder has work to do.
bool FesImatge(const std::string &pgm)
{
    FILE *f = fopen(pgm.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P5\n%d %d\n255\n", g_mida, g_mida);
    std::vector<uint8_t> fila(static_cast<size_t>(g_mida));
    for (int32_t y = 0; y < g_mida; y++) {
        for (int32_t x = 0; x < g_mida; x++) fila[size_t(x)] = uint8_t((x / 7 + y / 5 + ((x * 31 + y * 17) % 13)) & 0xFF);
        if (fwrite(fila.data(), 1, fila.size(), f) != fila.size()) {
            fclose(f);
            return false;
        }
    }
    return fclose(f) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    GDALAllRegister();
    if (!GDALGetDriverByName("JP2OpenJPEG")) {
        std::fprintf(stderr, "peer GDAL lacks its JP2OpenJPEG driver (Debian package libgdal-dev)\n");
        return 1;
    }
    g_mida = (int32_t)tvbench::Entorn("TALVERA_BENCH_ECW_MIDA", 10000);
    char *plantilla = tvbench::PlantillaTemporal("bench_ecw_XXXXXX");
    if (!mkdtemp(plantilla)) return 1;
    g_carpeta = plantilla;
    g_jp2 = g_carpeta + "/gran.jp2";
    const std::string pgm = g_carpeta + "/gran.pgm";
    const std::string ordre = "opj_compress -t 1024,1024 -n 5 -i " + pgm + " -o " + g_jp2 + " > /dev/null";
    if (!FesImatge(pgm) || std::system(ordre.c_str()) != 0) {
        std::fprintf(stderr, "opj_compress (Debian package libopenjp2-tools) could not make the JPEG 2000 file\n");
        std::filesystem::remove_all(g_carpeta);
        return 1;
    }
    std::filesystem::remove(pgm);
    EstableixCarpetaDLLsImatges((std::string(TALVERA_STANDIN_DIR) + "/ecw").c_str());
    if (EnllacaFuncionsECW()) {
        std::fprintf(stderr, "the stand-in ECW library was not found in %s/ecw\n", TALVERA_STANDIN_DIR);
        std::filesystem::remove_all(g_carpeta);
        return 1;
    }
    tvbench::ComparaCPU("rows of a tiled JPEG 2000", {{"ours", LlegeixECW}, {"gdal", LlegeixGDAL}});
    int r = tvbench::Executa(argc, argv, [](tvbench::ResumComparacions &) {
        std::printf("%d x %d cells, one byte band\n", g_mida, g_mida);
    });
    std::filesystem::remove_all(g_carpeta);
    return r;
}
