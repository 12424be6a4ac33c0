// Converting a byte raster with a palette of 256 colours to an RGBA PNG (ConverteixRasterAPNG) and to an RGB
// JPEG of quality 75 (ConverteixJPEG), against GDAL translating the same rows with the same colour table
// (gdal_translate's work, timed in process through python3-gdal, bench/conversio_gdal.py). Both sides in
// processor time. 10,000 x 10,000 cells by default (TALVERA_BENCH_CONVERSIO_MIDA for another side).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "comparacio.h"
#include "compat/paths.h"
#include "dbf/palclrgb.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/conversio_jpeg_gif.h"
#include "raster/raster_png.h"
#include "rel/BDGneric.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

// The working folder as a Linux path. main sets it before Prepara and the benchmarks, which build
// their file names from it; it stays empty until then.
std::string g_carpeta;
// Side of the square raster in cells. main may replace it from the environment, and must do so
// before Prepara, since the file size, the metadata and the arguments of GDAL's script all follow
// from it.
int32_t g_mida = 10000;

// Our library is given paths in this converted form, while fopen and GDAL's script take the Linux
// path as it is.
std::string W(const std::string &p) { return compat::WindowsPath(p); }

// The raster (cells cycling over the 256 palette entries in blocks), its REL and its palette.
bool Prepara()
{
    const std::string img = g_carpeta + "/v.img";
    FILE *f = fopen(img.c_str(), "wb");
    if (!f) return false;
    // One row is filled and written at a time, so memory use grows with the side of the raster and
    // not with its area.
    std::vector<unsigned char> fila(static_cast<size_t>(g_mida));
    for (int32_t r = 0; r < g_mida; r++) {
        // The integer divisions give blocks 13 cells wide and 7 high: row 14, column 26 holds 2 +
        // 2 = 4. With 10,000 cells a side the sum reaches 1428 + 769 = 2197, so the remainder goes
        // through all 256 entries several times.
        for (int32_t c = 0; c < g_mida; c++) fila[size_t(c)] = (unsigned char)((r / 7 + c / 13) % 256);
        if (fwrite(fila.data(), 1, fila.size(), f) != fila.size()) {
            fclose(f);
            return false;
        }
    }
    // Buffered data may reach the disk only at the close, so a full disk can show up here after
    // every fwrite has succeeded.
    if (fclose(f)) return false;
    METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, W(img).c_str(), g_mida, g_mida, 1, 1, nullptr);
    if (!md) return false;
    BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
    DESCRIPCIO_BANDA &b = bd->banda[0];
    // The statistics are stated, not computed: 0 and 255 are the limits of the remainder written
    // above.
    b.estadistics.Minim = 0;
    b.estadistics.Maxim = 255;
    // Extent and cell size must agree with the dimensions: 10,000 cells of 10 give an extent from
    // 0 to 100,000 on both axes.
    b.DescEspacial.env = {0, 10.0 * g_mida, 0, 10.0 * g_mida};
    b.AmpladaCella = b.AlcadaCella = 10;
    // The result is kept so that the metadata can be released before it is tested, on success and
    // on failure alike.
    const int r = EscriuMetadades(W(img).c_str(), md, 0);
    AlliberaMetadades(md);
    if (r) return false;
    PALETA p{};
    // The number of colours goes in before the reservation, as ReservaPaleta receives no other
    // count than the one in the structure.
    p.n_colors = 256;
    if (ReservaPaleta(&p, PALETA_VALORS)) return false;
    for (uint32_t i = 0; i < 256; i++) {
        p.valors[i] = i;
        // 7 and 13 are odd, so multiplying by them modulo 256 permutes the values and no two
        // entries share a colour. Entry 100 gets red 700 % 256 = 188, green 1300 % 256 = 20 and
        // blue 155.
        p.r[i] = uint8_t((i * 7) % 256);
        p.g[i] = uint8_t((i * 13) % 256);
        p.b[i] = uint8_t(255 - i);
    }
    const int e = EscriuPaleta(W(g_carpeta + "/p.dbf").c_str(), &p, PALETA_VALORS);
    AlliberaPaleta(&p, PALETA_VALORS);
    return e == 0;
}

// Times one of the two conversions, chosen by png. The source and palette are the files Prepara
// wrote, and every iteration writes to the same output path.
void Nostre(benchmark::State &state, bool png)
{
    const std::string img = W(g_carpeta + "/v.img"), pal = W(g_carpeta + "/p.dbf");
    const std::string sortida = W(g_carpeta + (png ? "/ours.png" : "/ours.jpg"));
    for (auto _ : state) {
        const int r = png ? ConverteixRasterAPNG(sortida.c_str(), img.c_str(), pal.c_str(), nullptr, 2.9e301, 2.9e301,
                                                 nullptr, RASTER_PNG_SENSE_LLINATGE)
                          : ConverteixJPEG(sortida.c_str(), img.c_str(), pal.c_str(), nullptr, 2.9e301, 2.9e301, 75, 0,
                                           nullptr, 0, nullptr, CONVERSIO_JPEG_SENSE_LLINATGE);
        if (r) {
            state.SkipWithError("conversion failed");
            // After SkipWithError the function may return from inside the loop, so a failed
            // conversion is not repeated.
            return;
        }
    }
}

// GDAL runs in a Python script, not in this process. The command line gives it the format, the
// source, the destination and the two dimensions, which have to be passed because v.img holds
// nothing but cells.
void Gdal(benchmark::State &state, bool png)
{
    const std::string ordre = std::string("/usr/bin/python3 ") + TALVERA_SOURCE_DIR + "/bench/conversio_gdal.py " +
                              (png ? "png " : "jpeg ") + g_carpeta + "/v.img " + g_carpeta +
                              (png ? "/gdal.png " : "/gdal.jpg ") + std::to_string(g_mida) + " " +
                              std::to_string(g_mida);
    tvbench::TempsDeScriptPeer(state, ordre, "GDAL's side failed (python3-gdal)");
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    // DirectoriTreball keeps a pointer into this string, not a copy, so the string is static and
    // must not be changed afterwards.
    static std::string res = W(std::string(TALVERA_SOURCE_DIR) + "/res");
    DirectoriTreball = res.data();
    g_mida = (int32_t)tvbench::Entorn("TALVERA_BENCH_CONVERSIO_MIDA", 10000);
    // The peer is tested before the folder and the raster are made, so that a machine without it
    // stops at once with nothing to clean up.
    if (std::system("/usr/bin/python3 -c 'from osgeo import gdal' 2>/dev/null") != 0) {
        std::fprintf(stderr, "peer GDAL is missing (Debian package python3-gdal)\n");
        return 1;
    }
    char *plantilla = tvbench::PlantillaTemporal("bench_conversio_XXXXXX");
    // mkdtemp replaces the X's in the buffer itself, so plantilla holds the real folder name only
    // after this call.
    if (!mkdtemp(plantilla)) return 1;
    g_carpeta = plantilla;
    if (!Prepara()) {
        std::fprintf(stderr, "the raster could not be prepared in %s\n", plantilla);
        std::filesystem::remove_all(g_carpeta);
        return 1;
    }
    // The benchmarks run later, in Executa, when this loop is over; their lambdas therefore
    // capture png by value.
    for (bool png : {true, false}) {
        tvbench::ComparaCPU(png ? "palette raster to PNG" : "palette raster to JPEG",
                            {{"ours", [png](benchmark::State &s) { Nostre(s, png); }},
                             {"gdal", [png](benchmark::State &s) { Gdal(s, png); }, {}, true}});
    }
    int r = tvbench::Executa(argc, argv, [](tvbench::ResumComparacions &) {
        std::printf("%d x %d cells\n", g_mida, g_mida);
    });
    std::filesystem::remove_all(g_carpeta);
    return r;
}
