// Reading every row of a 10,000 x 10,000 16-bit GeoTIFF (strips of 16 rows, deflate or PackBits; tiles of
// 256 x 256, deflate with horizontal differencing or uncompressed) with the program's own TIFF reader, the
// file open once for the image's blocks, against libtiff in the same process and GDAL (python3-gdal, which
// times only its own reads) on the same file. Processor time; the peak resident memory of the process is
// printed at the end. TALVERA_BENCH_TIFF_MIDA for another side; the files go under TMPDIR.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <tiffio.h>

#include "comparacio.h"
#include "jpeg/libtif.h"
#include "tiff/blocs_tiff.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

// Times one pass over the rows of the same four GeoTIFF layouts by three readers. main fills this
// folder and the side length first, has GDAL's script make one file per layout and gives each
// layout its three readers before calling Executa. The readers find their input through Fitxer, so
// the folder must exist until Executa returns. The two in-process readers add up the first byte of
// each image row, so both visit the same rows.
std::string g_carpeta;
int32_t g_mida = 10000;

std::string Fitxer(const char *disposicio) { return g_carpeta + "/" + disposicio + ".tif"; }

// Ours: blocks decoded one after another, rows handed out of each strip or row of tiles.
void LlegeixNostre(benchmark::State &state, const char *disposicio)
{
    const std::string nom = Fitxer(disposicio);
    for (auto _ : state) {
        DIRECTORI_TIFF d{};
        LECTOR_BLOCS_TIFF *l = nullptr;
        // The short circuit opens the block reader only once the directory has been read. Either
        // failure ends here with the directory released, and since d starts zeroed there is no
        // stray pointer in it.
        if (LlegeixDirectoriTIFF(nom.c_str(), &d, 1) != 0 || !(l = ObreBlocsTIFF(nom.c_str(), &d))) {
            state.SkipWithError("our directory read failed");
            AlliberaDirectoriTIFF(&d);
            return;
        }
        // Bytes in one image row at two per 16-bit cell: 10,000 cells give 20,000.
        const size_t fila = size_t(d.ImageWidth) * 2;
        std::vector<uint8_t> bloc, files;
        uint64_t suma = 0;
        if (!d.Tiled) {
            for (uint32_t s = 0; s < d.nStripOffsets; s++) {
                bloc.resize(DonaMidaBlocTIFF(&d, s));
                // An empty block counts as a failure, so the reader is not handed a buffer of no
                // bytes.
                if (bloc.empty() || LlegeixBlocObertTIFF(l, s, bloc.data(), bloc.size())) {
                    state.SkipWithError("our strip read failed");
                    // Leaves the strip loop only, so the reader and the directory are still
                    // released below.
                    break;
                }
                // r is a byte offset, and only whole rows count: a strip of 16 rows of 20,000
                // bytes holds 320,000, and r goes from 0 to 300,000.
                for (size_t r = 0; r + fila <= bloc.size(); r += fila) suma += bloc[r];
            }
        } else {
            // One row of tiles at a time: each tile's rows placed into the image rows it covers.
            files.resize(fila * d.TileLength);
            for (uint32_t ft = 0; ft < d.TilesDown; ft++) {
                for (uint32_t ct = 0; ct < d.TilesAcross; ct++) {
                    // Tiles are numbered along each row of tiles: with 40 across, row 2 and column
                    // 3 give tile 83.
                    const uint32_t t = ft * d.TilesAcross + ct;
                    bloc.resize(DonaMidaBlocTIFF(&d, t));
                    if (bloc.empty() || LlegeixBlocObertTIFF(l, t, bloc.data(), bloc.size())) {
                        state.SkipWithError("our tile read failed");
                        // The break leaves only the loop across; moving ft to the end stops the
                        // loop down as well.
                        ft = d.TilesDown;
                        break;
                    }
                    // Tiles at the right edge are padded past the image, and copying the padding
                    // would run into the next row. With 10,000 columns and tiles of 256, column 39
                    // starts at 9,984 and keeps 16 cells, 32 bytes.
                    const size_t ample = std::min<size_t>(d.TileWidth, d.ImageWidth - size_t(ct) * d.TileWidth) * 2;
                    for (uint32_t r = 0; r < d.TileLength; r++)
                        memcpy(&files[r * fila + size_t(ct) * d.TileWidth * 2], &bloc[size_t(r) * d.TileWidth * 2], ample);
                }
                // The bottom row of tiles is padded too: at 10,000 rows the last one starts at
                // 9,984, so 16 rows are summed, not 256.
                const uint32_t n = std::min(d.TileLength, d.ImageLength - ft * d.TileLength);
                for (uint32_t r = 0; r < n; r++) suma += files[r * fila];
            }
        }
        benchmark::DoNotOptimize(suma);
        // The reader was opened on d, so it is closed before d is released.
        TancaBlocsTIFF(l);
        AlliberaDirectoriTIFF(&d);
    }
}

void LlegeixLibtiff(benchmark::State &state, const char *disposicio)
{
    const std::string nom = Fitxer(disposicio);
    for (auto _ : state) {
        TIFF *t = TIFFOpen(nom.c_str(), "r");
        if (!t) {
            state.SkipWithError("libtiff open failed");
            return;
        }
        uint32_t w = 0, h = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        uint64_t suma = 0;
        if (!TIFFIsTiled(t)) {
            std::vector<uint8_t> fila((size_t)TIFFScanlineSize(t));
            for (uint32_t r = 0; r < h; r++) {
                // Rows are asked for in ascending order, which lets libtiff go on decoding within
                // a strip; stepping back would make it start the strip again.
                TIFFReadScanline(t, fila.data(), r, 0);
                suma += fila[0];
            }
        } else {
            uint32_t tw = 0, tl = 0;
            TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
            TIFFGetField(t, TIFFTAG_TILELENGTH, &tl);
            // The tile buffer has room for a full padded tile, while files holds one row of tiles
            // cut to the image's width.
            std::vector<uint8_t> tessel((size_t)TIFFTileSize(t)), files(size_t(w) * 2 * tl);
            for (uint32_t y = 0; y < h; y += tl) {
                for (uint32_t x = 0; x < w; x += tw) {
                    // libtiff finds the tile from the position of a cell inside it, here its top
                    // left corner.
                    TIFFReadTile(t, tessel.data(), x, y, 0, 0);
                    const size_t ample = std::min<size_t>(tw, w - x) * 2;
                    for (uint32_t r = 0; r < tl; r++) memcpy(&files[r * size_t(w) * 2 + size_t(x) * 2], &tessel[size_t(r) * tw * 2], ample);
                }
                // The second condition drops the padding rows under the image's last row.
                for (uint32_t r = 0; r < tl && y + r < h; r++) suma += files[r * size_t(w) * 2];
            }
        }
        benchmark::DoNotOptimize(suma);
        TIFFClose(t);
    }
}

// The reading happens in a Python process, so its memory stays out of the peak printed at the end.
void LlegeixGdal(benchmark::State &state, const char *disposicio)
{
    const std::string ordre = std::string("/usr/bin/python3 ") + TALVERA_SOURCE_DIR + "/bench/tiff_gdal.py read " +
                              Fitxer(disposicio);
    tvbench::TempsDeScriptPeer(state, ordre, "GDAL's side failed (python3-gdal and python3-numpy)");
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    TIFFSetWarningHandler(nullptr);
    g_mida = (int32_t)tvbench::Entorn("TALVERA_BENCH_TIFF_MIDA", 10000);
    // GDAL also writes the test files, so without it no side has input. Checked before the folder
    // is made, so this return leaves nothing behind.
    if (std::system("/usr/bin/python3 -c 'from osgeo import gdal; import numpy' 2>/dev/null") != 0) {
        std::fprintf(stderr, "peer GDAL is missing (Debian packages python3-gdal python3-numpy)\n");
        return 1;
    }
    char *plantilla = tvbench::PlantillaTemporal("bench_tiff_XXXXXX");
    // mkdtemp writes the final name over the X's in place, so the template must be a writable
    // buffer.
    if (!mkdtemp(plantilla)) return 1;
    g_carpeta = plantilla;
    for (const char *disposicio : {"striped-deflate", "striped-packbits", "tiled-deflate-predictor", "tiled-none"}) {
        const std::string ordre = std::string("/usr/bin/python3 ") + TALVERA_SOURCE_DIR + "/bench/tiff_gdal.py make " +
                                  Fitxer(disposicio) + " " + std::to_string(g_mida) + " " + disposicio;
        if (std::system(ordre.c_str()) != 0) {
            std::fprintf(stderr, "GDAL could not make the %s GeoTIFF\n", disposicio);
            // This return skips the removal at the end of main, so the folder goes here.
            std::filesystem::remove_all(g_carpeta);
            return 1;
        }
        // The lambdas copy the disposicio pointer, which stays valid after the loop because it
        // points to a string literal.
        tvbench::ComparaCPU(std::string("rows of a ") + disposicio + " GeoTIFF",
                            {{"ours", [disposicio](benchmark::State &s) { LlegeixNostre(s, disposicio); }},
                             {"libtiff", [disposicio](benchmark::State &s) { LlegeixLibtiff(s, disposicio); }},
                             {"gdal", [disposicio](benchmark::State &s) { LlegeixGdal(s, disposicio); }, {}, true}});
    }
    int r = tvbench::Executa(argc, argv, [](tvbench::ResumComparacions &) {
        rusage us{};
        // The peak is a high-water mark for the whole process: it cannot be split between our
        // reader and libtiff, and RUSAGE_SELF leaves out child processes.
        getrusage(RUSAGE_SELF, &us);
        std::printf("%d x %d cells; peak resident memory of this process (ours and libtiff): %ld KiB\n", g_mida,
                    g_mida, us.ru_maxrss);
    });
    std::filesystem::remove_all(g_carpeta);
    return r;
}
