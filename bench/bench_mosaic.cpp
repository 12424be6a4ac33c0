// A raster mosaic of 10 x 10 tiles of 2,000 x 2,000 byte cells (TALVERA_BENCH_MOSAIC_RAJOLES tiles a side,
// TALVERA_BENCH_MOSAIC_MIDA cells a tile side) with overlaps of 50 cells and NODATA holes, into one ".img",
// against gdalbuildvrt + gdal_translate (to a raw ENVI file and its header, one thread) on the same tiles
// seen as ENVI files. Both sides run as programs of their own, as they would be used, and are timed in
// processor time with their start-up: ours is this program again (--sol), making the mosaic once.
//
// After the timings, the peak memory of each side, in a process of its own under GNU time.
// TALVERA_BENCH_MOSAIC_CONSERVA=1 keeps the folder of tiles and mosaics.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "comparacio.h"
#include "compat/paths.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/mosaic2.h"
#include "rel/BDGneric.h"
#include "topogen/enllac_analisi.h"
#include "inici_bench.h"

namespace {

std::string g_carpeta;
int32_t g_rajoles = 10, g_mida = 2000;
const int32_t kSolapa = 50;
std::vector<std::string> g_noms;  // Windows forms of the tiles

std::string W(const std::string &p) { return compat::WindowsPath(p); }
std::string Rajola(int32_t i, const char *ext) { return g_carpeta + "/t" + std::to_string(i) + ext; }

// Tile (q, i): its lower-left corner steps by the side less the overlap; cells of gradients, one in 97 0.
bool Prepara()
{
    std::vector<unsigned char> fila((size_t)g_mida);
    const int32_t pas = g_mida - kSolapa;
    for (int32_t q = 0; q < g_rajoles; q++)
        for (int32_t i = 0; i < g_rajoles; i++) {
            const int32_t k = q * g_rajoles + i;
            FILE *f = fopen(Rajola(k, ".img").c_str(), "wb");
            if (!f) return false;
            for (int32_t r = 0; r < g_mida; r++) {
                for (int32_t c = 0; c < g_mida; c++) {
                    const int v = (r / 7 + c / 11 + k * 13) % 255 + 1;
                    fila[(size_t)c] = (unsigned char)(((r * 31 + c) % 97 == 0) ? 0 : v);
                }
                if (fwrite(fila.data(), 1, fila.size(), f) != fila.size()) {
                    fclose(f);
                    return false;
                }
            }
            fclose(f);
            const double x = 1000.0 + (double)i * pas, y = 1000.0 + (double)(g_rajoles - 1 - q) * pas;
            METADADES_CAPA *md =
                CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, W(Rajola(k, ".img")).c_str(), g_mida, g_mida, 1, 1, nullptr);
            if (!md) return false;
            DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
            b.HiHaNoData = 1;
            b.NoData = 0;
            free(b.TextNoData);
            b.TextNoData = strdup("0");
            b.DescEspacial.env = {x, x + g_mida, y, y + g_mida};
            b.AmpladaCella = b.AlcadaCella = 1;
            ActualitzaMetadadesGlobalsDeBandes(md);
            ActualitzaExtensioGlobal(md);
            const int r = EscriuMetadades(W(Rajola(k, ".img")).c_str(), md, 0);
            AlliberaMetadades(md);
            if (r != 0) return false;
            FILE *h = fopen(Rajola(k, ".hdr").c_str(), "w");
            if (!h) return false;
            fprintf(h,
                    "ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
                    "data type = 1\ninterleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, %.17g, %.17g, 1, 1, "
                    "units=Meters}\ndata ignore value = 0\n",
                    g_mida, g_mida, x, y + g_mida);
            fclose(h);
            g_noms.push_back(W(Rajola(k, ".img")));
        }
    return true;
}

int Nostre()
{
    PARAMETRES_MOSAIC p;
    InicialitzaParametresMosaic(&p);
    std::vector<char *> noms;
    for (std::string &n : g_noms) noms.push_back(n.data());
    std::string sortida = W(g_carpeta + "/nostre.img"), ext = ".img";
    p.nom_sortida = sortida.data();
    p.extensio_sortida = ext.data();
    p.n_entrades = (uint32_t)noms.size();
    p.noms_entrades = noms.data();
    p.mode_ambit = AMBIT_MOSAIC_UNIO;
    p.tolerancia = 0.01;
    p.flags.sobreescriu_sense_preguntar = 1;
    return FesMosaic(&p);
}

std::vector<std::string> OrdreVrt()
{
    std::vector<std::string> o = {"gdalbuildvrt", "-q", "-overwrite", "-srcnodata", "0", "-vrtnodata", "0",
                                  g_carpeta + "/m.vrt"};
    for (int32_t k = 0; k < g_rajoles * g_rajoles; k++) o.push_back(Rajola(k, ".img"));
    return o;
}

std::vector<std::string> OrdreTranslate()
{
    return {"gdal_translate", "-q", "-of", "ENVI", "--config", "GDAL_NUM_THREADS", "1", g_carpeta + "/m.vrt",
            g_carpeta + "/gdal.raw"};
}

// Cells a side of the whole mosaic.
int64_t Costat() { return (int64_t)g_rajoles * (g_mida - kSolapa) + kSolapa; }

void BenchNostre(benchmark::State &state)
{
    const std::vector<std::string> ordre = {tvbench::ProgramaPropi(), "--sol", g_carpeta, std::to_string(g_rajoles),
                                            std::to_string(g_mida)};
    for (auto _ : state) {
        const double abans = tvbench::TempsCPU();
        if (!tvbench::ExecutaParell(ordre)) state.SkipWithError("mosaic failed");
        state.SetIterationTime(tvbench::TempsCPU() - abans);
    }
    std::error_code ec;
    const auto mida = std::filesystem::file_size(g_carpeta + "/nostre.img", ec);
    if (ec || (int64_t)mida != Costat() * Costat()) state.SkipWithError("the mosaic has not the size of the grid");
}

void BenchGdal(benchmark::State &state)
{
    for (auto _ : state) {
        const double abans = tvbench::TempsCPU();
        if (!tvbench::ExecutaParell(OrdreVrt()) || !tvbench::ExecutaParell(OrdreTranslate()))
            state.SkipWithError("gdalbuildvrt or gdal_translate failed");
        state.SetIterationTime(tvbench::TempsCPU() - abans);
    }
}

double PicMemoria(const std::vector<std::string> &ordre)
{
    return tvbench::PicMemoriaPrograma(ordre, g_carpeta + "/memoria.txt");
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapesAnalisi, false, "--sol")) return codi;
    ModeMut = 1;
    static std::string res = W(std::string(TALVERA_SOURCE_DIR) + "/res");
    DirectoriTreball = res.data();
    g_rajoles = (int32_t)tvbench::Entorn("TALVERA_BENCH_MOSAIC_RAJOLES", 10);
    g_mida = (int32_t)tvbench::Entorn("TALVERA_BENCH_MOSAIC_MIDA", 2000);
    // A child that makes the mosaic once and ends, for the peak memory: --sol CARPETA RAJOLES MIDA.
    const bool sol = argc == 5 && !strcmp(argv[1], "--sol");
    if (sol) {
        g_carpeta = argv[2];
        g_rajoles = atoi(argv[3]);
        g_mida = atoi(argv[4]);
        for (int32_t k = 0; k < g_rajoles * g_rajoles; k++) g_noms.push_back(W(Rajola(k, ".img")));
        return Nostre() ? 1 : 0;
    }
    if (!tvbench::HiHaParells({"gdalbuildvrt", "gdal_translate", "time"}, "gdal-bin, time")) return 1;
    char *plantilla = tvbench::PlantillaTemporal("bench_mosaic_XXXXXX");
    if (!mkdtemp(plantilla)) return 1;
    g_carpeta = plantilla;
    if (!Prepara()) {
        std::fprintf(stderr, "the tiles could not be prepared in %s\n", plantilla);
        std::filesystem::remove_all(g_carpeta);
        return 1;
    }
    tvbench::Costat gdal{"gdalbuildvrt+gdal_translate", [](benchmark::State &s) { BenchGdal(s); }};
    gdal.temps_manual = true;
    tvbench::Costat nostre{"ours", [](benchmark::State &s) { BenchNostre(s); }};
    nostre.temps_manual = true;
    tvbench::ComparaCPU("mosaic " + std::to_string(g_rajoles * g_rajoles) + " tiles of " + std::to_string(g_mida) + "^2",
                        {nostre, gdal});
    const std::string jo = tvbench::ProgramaPropi();
    int r = tvbench::Executa(argc, argv, [&](tvbench::ResumComparacions &) {
        const double lloc = (double)Costat();
        std::printf("\nPeak memory, mosaic of %.0f x %.0f byte cells: largest resident set, MB\n", lloc, lloc);
        const double nostre =
            PicMemoria({jo, "--sol", g_carpeta, std::to_string(g_rajoles), std::to_string(g_mida)});
        PicMemoria(OrdreVrt());
        const double gdal_mem = PicMemoria(OrdreTranslate());
        std::printf("ours %8.1f   gdal_translate %8.1f\n", nostre, gdal_mem);
    });
    // TALVERA_BENCH_MOSAIC_CONSERVA=1 keeps the tiles and both mosaics, to compare outputs or to profile a run
    // of --sol on them.
    if (tvbench::Entorn("TALVERA_BENCH_MOSAIC_CONSERVA", 0) == 1) std::printf("tiles and mosaics kept in %s\n", plantilla);
    else std::filesystem::remove_all(g_carpeta);
    return r;
}
