// Raster vectorisation against gdal_polygonize.py on the same classified raster: land-cover classes in large
// patches with wavy borders (blocks of about 250 x 250 cells, 12 classes), byte cells, on square grids of
// 2,500, 5,000 and 10,000 cells a side (TALVERA_BENCH_RASTOP2_MIDA for the largest); then many small patches:
// square blocks of 3 x 3 cells of 4 classes at an eighth and a quarter of that side, and of 10 x 10 cells at
// half of it. Ours is the whole driver (tracing, arc and node files and tables, polygons with their field, the
// rebuild), run as this program again (--sol); GDAL polygonizes the same bytes through a VRT into a
// shapefile, 8-connected as ours' rebuild joins. Both are timed in processor time with their start-up; the
// time per cell of the sizes shows the growth. After the timings, the peak memory of each side at the largest
// size and on the 10 x 10 blocks, under GNU time.
// The rasters are made in a new folder under TMPDIR, removed at the end; TALVERA_BENCH_RASTOP2_CARPETA=folder
// makes them there instead (when missing) and keeps them, for a profiler run of "--sol folder side block".
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "dbf/CapcaDBF.h"
#include "general/missatge.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/metadades_capa.h"
#include "rel/srh_capa.h"
#include "topogen/enllac_analisi.h"
#include "topogen/rastop2.h"
#include "vector/enllac_capes.h"

#include "comparacio.h"
#include "us_bench.h"

namespace {

std::string g_carpeta;

// A raster of the bench: its side, and the side of its square blocks of one class out of 4 (0: large patches
// instead). Blocks of 3 give about a hundred thousand polygons per thousand cells a side squared.
struct Cas {
    int mida, bloc;
};

std::string Base(const Cas &c) { return g_carpeta + "/r" + std::to_string(c.mida) + "_" + std::to_string(c.bloc); }

uint8_t ClassePetita(int x, int y, int bloc)
{
    uint32_t h = uint32_t(x / bloc + 7) * 73856093u ^ uint32_t(y / bloc + 11) * 19349663u;
    h *= 2654435761u;
    return uint8_t(1 + (h >> 16) % 4);
}

uint8_t Classe(int x, int y)
{
    const double xx = x + 40 * std::sin(y / 37.0) + 15 * std::sin(y / 7.3), yy = y + 40 * std::sin(x / 53.0) + 15 * std::sin(x / 9.1);
    uint32_t h = uint32_t(int(std::floor(xx / 250)) + 1000) * 73856093u ^ uint32_t(int(std::floor(yy / 250)) + 1000) * 19349663u;
    h *= 2654435761u;
    return uint8_t(1 + (h >> 16) % 12);
}

bool Prepara(const Cas &cas)
{
    const std::string base = Base(cas);
    const int mida = cas.mida;
    // A kept folder already holds it.
    if (std::filesystem::exists(base + ".vrt") && std::filesystem::exists(base + "I.rel")) return true;
    FILE *f = fopen((base + ".img").c_str(), "wb");
    if (!f) return false;
    std::vector<uint8_t> fila(static_cast<size_t>(mida));
    bool ok = true;
    for (int y = 0; y < mida && ok; y++) {
        for (int x = 0; x < mida; x++) fila[size_t(x)] = cas.bloc ? ClassePetita(x, y, cas.bloc) : Classe(x, y);
        ok = fwrite(fila.data(), 1, fila.size(), f) == fila.size();
    }
    ok = (fclose(f) == 0) && ok;
    const std::string img = compat::WindowsPath(base + ".img");
    METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, img.c_str(), mida, mida, 1, 1, nullptr);
    if (!md) return false;
    DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
    b.DescEspacial.env = {0, double(mida), 0, double(mida)};
    b.AmpladaCella = b.AlcadaCella = 1;
    ActualitzaMetadadesGlobalsDeBandes(md);
    ActualitzaExtensioGlobal(md);
    ok = ok && EscriuMetadades(img.c_str(), md, 0) == 0;
    AlliberaMetadades(md);
    FILE *v = fopen((base + ".vrt").c_str(), "w");
    if (!v) return false;
    ok = ok && fprintf(v,
                       "<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\"><GeoTransform>0, 1, 0, %d, 0, -1</GeoTransform>"
                       "<VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\"><SourceFilename "
                       "relativeToVRT=\"0\">%s.img</SourceFilename><ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset>"
                       "<LineOffset>%d</LineOffset></VRTRasterBand></VRTDataset>\n",
                       mida, mida, mida, base.c_str(), mida) > 0;
    ok = (fclose(v) == 0) && ok;
    return ok;
}

// Ours, once: the raster vectorised into a polygon layer.
int Nostre(const Cas &cas)
{
    const std::string base = Base(cas);
    const std::string sortida = compat::WindowsPath(base + "_v"), img = compat::WindowsPath(base + ".img");
    return VectoritzaRasterIMG(sortida.c_str(), img.c_str(), nullptr, 0, nullptr, 0) == 0 ? 0 : 1;
}

std::vector<std::string> OrdreNostre(const Cas &c)
{
    return {tvbench::ProgramaPropi(), "--sol", g_carpeta, std::to_string(c.mida), std::to_string(c.bloc)};
}

std::vector<std::string> OrdreGdal(const Cas &cas)
{
    const std::string base = Base(cas);
    // The layer is named as its file: under another name GDAL writes a second shapefile into the working folder.
    const std::string capa = std::filesystem::path(base).filename().string() + "_gdal";
    return {"/usr/bin/python3", "/usr/bin/gdal_polygonize.py", "-q", "-8", "-overwrite", base + ".vrt", "-f", "ESRI Shapefile",
            base + "_gdal.shp", capa, "v"};
}

// gdal_polygonize adds its polygons to a shapefile that is already there (-overwrite does not replace it), so
// each of its runs starts without one, outside the time.
void TreuSortidaGdal(const Cas &cas)
{
    for (const char *ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) std::filesystem::remove(Base(cas) + "_gdal" + ext);
}

void Temps(benchmark::State &state, const std::vector<std::string> &ordre, const char *error, const Cas *gdal = nullptr)
{
    for (auto _ : state) {
        if (gdal) TreuSortidaGdal(*gdal);
        const double abans = tvbench::TempsCPU();
        if (!tvbench::ExecutaParell(ordre)) state.SkipWithError(error);
        state.SetIterationTime(tvbench::TempsCPU() - abans);
    }
}

int Inicia()
{
    EnllacaCapes();
    ModeMut = 1;
    static std::string res = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res");
    DirectoriTreball = res.data();
    EnllacaCapesAnalisi();
    const std::string taules = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res/inst_qx10.exe");
    return IniciaStb(taules.c_str(), 13);
}

} // namespace

int main(int argc, char **argv)
{
    if (tvbench::DemanaUs(argc, argv, "--sol")) return 2;
    if (int codi; tvtest::AnswerBuildDateQuery(argc, argv, &codi)) return codi;
    // A child that does ours' work once: --sol CARPETA MIDA BLOC.
    if (argc == 5 && !strcmp(argv[1], "--sol")) {
        if (Inicia() != 0) return 1;
        g_carpeta = argv[2];
        return Nostre(Cas{atoi(argv[3]), atoi(argv[4])});
    }
    if (!tvbench::HiHaParells({"gdal_polygonize.py", "time"}, "gdal-bin, python3-gdal, time")) return 1;
    if (Inicia() != 0) return 1;
    const int mida = int(tvbench::Entorn("TALVERA_BENCH_RASTOP2_MIDA", 10000));
    const char *guardada = std::getenv("TALVERA_BENCH_RASTOP2_CARPETA");
    if (guardada && *guardada) {
        g_carpeta = guardada;
        std::filesystem::create_directories(g_carpeta);
    } else {
        char *plantilla = tvbench::PlantillaTemporal("bench_rastop2_XXXXXX");
        if (!mkdtemp(plantilla)) return 1;
        g_carpeta = plantilla;
    }
    auto Acaba = [&](int r) {
        if (!guardada || !*guardada) std::filesystem::remove_all(g_carpeta);
        return r;
    };
    // Large patches at three sizes; small patches of 3 x 3 cells at the two smaller, of 10 x 10 at the middle.
    const Cas blocs10{mida / 2, 10};
    const std::vector<Cas> casos = {{mida / 4, 0}, {mida / 2, 0}, {mida, 0}, {mida / 8, 3}, {mida / 4, 3}, blocs10};
    auto Nom = [](const Cas &c) {
        return std::to_string(c.mida) + "^2 cells" +
               (c.bloc ? ", blocks of " + std::to_string(c.bloc) + "^2" : std::string());
    };
    for (const Cas &c : casos) {
        if (!Prepara(c) || !tvbench::ExecutaParell(OrdreNostre(c))) {
            std::fprintf(stderr, "the data could not be prepared in %s\n", g_carpeta.c_str());
            return Acaba(1);
        }
        // Both sides find the same polygons: GDAL's count, and ours without the outside (polygon 0).
        TreuSortidaGdal(c);
        if ((&c == &casos.front() || c.bloc) && tvbench::ExecutaParell(OrdreGdal(c))) {
            const uint32_t nostres = LlegeixNRegistresDBF(compat::WindowsPath(Base(c) + "_vP.dbf").c_str());
            const uint32_t seus = LlegeixNRegistresDBF(compat::WindowsPath(Base(c) + "_gdal.dbf").c_str());
            std::printf("%s: %u polygons, gdal_polygonize %u\n", Nom(c).c_str(), nostres - 1, seus);
        }
        tvbench::Costat nostre{"ours", [c](benchmark::State &s) { Temps(s, OrdreNostre(c), "vectorisation failed"); }};
        nostre.temps_manual = true;
        tvbench::Costat gdal{"gdal_polygonize", [c](benchmark::State &s) { Temps(s, OrdreGdal(c), "gdal_polygonize failed", &c); }};
        gdal.temps_manual = true;
        tvbench::ComparaCPU(Nom(c), {nostre, gdal});
    }
    const int r = tvbench::Executa(argc, argv, [&](tvbench::ResumComparacions &resum) {
        std::printf("\nGrowth: microseconds of processor time per thousand cells\n");
        for (const Cas &c : casos) {
            const std::string nom = Nom(c);
            const double cel = double(c.mida) * c.mida / 1000;
            std::printf("%-32s ours %8.3f   gdal_polygonize %8.3f\n", nom.c_str(), 1000 * resum.Temps(nom + "/ours") / cel,
                        1000 * resum.Temps(nom + "/gdal_polygonize") / cel);
        }
        std::printf("\nPeak memory: largest resident set, MB\n");
        for (const Cas &c : {casos[2], blocs10}) {
            const double nostre = tvbench::PicMemoriaPrograma(OrdreNostre(c), g_carpeta + "/memoria.txt");
            TreuSortidaGdal(c);
            std::printf("%-32s ours %8.1f   gdal_polygonize %8.1f\n", Nom(c).c_str(), nostre,
                        tvbench::PicMemoriaPrograma(OrdreGdal(c), g_carpeta + "/memoria.txt"));
        }
    });
    return Acaba(r);
}
