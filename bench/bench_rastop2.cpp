// Raster vectorisation against gdal_polygonize.py on the same classified raster: land-cover classes in large
// patches with wavy borders (blocks of about 250 x 250 cells, 12 classes), byte cells, on square grids of
// 2,500, 5,000 and 10,000 cells a side (TALVERA_BENCH_RASTOP2_MIDA for the largest). Ours is the whole driver
// (tracing, arc and node files and tables, polygons with their field, the rebuild), run as this program again
// (--sol); GDAL polygonizes the same bytes through a VRT into a shapefile, 8-connected as ours' rebuild joins.
// Both are timed in processor time with their start-up; the time per cell of the sizes shows the growth.
// After the timings, the peak memory of each side at the largest size under GNU time.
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

// Two kinds of raster, by the sign of the size given: large patches (positive), or many small ones (negative:
// blocks of 3 x 3 cells of 4 classes, about a hundred thousand polygons per thousand cells a side squared).
std::string Base(int mida) { return g_carpeta + "/r" + std::to_string(mida); }

uint8_t ClassePetita(int x, int y)
{
    uint32_t h = uint32_t(x / 3 + 7) * 73856093u ^ uint32_t(y / 3 + 11) * 19349663u;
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

bool Prepara(int clau)
{
    const std::string base = Base(clau);
    const int mida = clau < 0 ? -clau : clau;
    FILE *f = fopen((base + ".img").c_str(), "wb");
    if (!f) return false;
    std::vector<uint8_t> fila(static_cast<size_t>(mida));
    bool ok = true;
    for (int y = 0; y < mida && ok; y++) {
        for (int x = 0; x < mida; x++) fila[size_t(x)] = clau < 0 ? ClassePetita(x, y) : Classe(x, y);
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
int Nostre(int mida)
{
    const std::string base = Base(mida);
    const std::string sortida = compat::WindowsPath(base + "_v"), img = compat::WindowsPath(base + ".img");
    return VectoritzaRasterIMG(sortida.c_str(), img.c_str(), nullptr, 0, nullptr, 0) == 0 ? 0 : 1;
}

std::vector<std::string> OrdreNostre(int mida) { return {tvbench::ProgramaPropi(), "--sol", g_carpeta, std::to_string(mida)}; }

std::vector<std::string> OrdreGdal(int mida)
{
    const std::string base = Base(mida);
    return {"/usr/bin/python3", "/usr/bin/gdal_polygonize.py", "-q", "-8", "-overwrite", base + ".vrt", "-f", "ESRI Shapefile",
            base + "_gdal.shp", "p", "v"};
}

void Temps(benchmark::State &state, const std::vector<std::string> &ordre, const char *error)
{
    for (auto _ : state) {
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
    // A child that does ours' work once: --sol CARPETA MIDA.
    if (argc == 4 && !strcmp(argv[1], "--sol")) {
        if (Inicia() != 0) return 1;
        g_carpeta = argv[2];
        return Nostre(atoi(argv[3]));
    }
    if (!tvbench::HiHaParells({"gdal_polygonize.py", "time"}, "gdal-bin, python3-gdal, time")) return 1;
    if (Inicia() != 0) return 1;
    const int mida = int(tvbench::Entorn("TALVERA_BENCH_RASTOP2_MIDA", 10000));
    char *plantilla = tvbench::PlantillaTemporal("bench_rastop2_XXXXXX");
    if (!mkdtemp(plantilla)) return 1;
    g_carpeta = plantilla;
    // Large patches at three sizes; small patches at the two smaller.
    const std::vector<int> mides = {mida / 4, mida / 2, mida, -mida / 8, -mida / 4};
    auto Nom = [](int m) { return std::to_string(m < 0 ? -m : m) + "^2 cells" + (m < 0 ? ", small patches" : ""); };
    for (int m : mides) {
        if (!Prepara(m) || !tvbench::ExecutaParell(OrdreNostre(m))) {
            std::fprintf(stderr, "the data could not be prepared in %s\n", plantilla);
            std::filesystem::remove_all(g_carpeta);
            return 1;
        }
        // Both sides find the same polygons: GDAL's count, and ours without the outside (polygon 0).
        if ((m == mides.front() || m == -mida / 8) && tvbench::ExecutaParell(OrdreGdal(m))) {
            const uint32_t nostres = LlegeixNRegistresDBF(compat::WindowsPath(Base(m) + "_vP.dbf").c_str());
            const uint32_t seus = LlegeixNRegistresDBF(compat::WindowsPath(Base(m) + "_gdal.dbf").c_str());
            std::printf("%s: %u polygons, gdal_polygonize %u\n", Nom(m).c_str(), nostres - 1, seus);
        }
        tvbench::Costat nostre{"ours", [m](benchmark::State &s) { Temps(s, OrdreNostre(m), "vectorisation failed"); }};
        nostre.temps_manual = true;
        tvbench::Costat gdal{"gdal_polygonize", [m](benchmark::State &s) { Temps(s, OrdreGdal(m), "gdal_polygonize failed"); }};
        gdal.temps_manual = true;
        tvbench::ComparaCPU(Nom(m), {nostre, gdal});
    }
    const int r = tvbench::Executa(argc, argv, [&](tvbench::ResumComparacions &resum) {
        std::printf("\nGrowth: microseconds of processor time per thousand cells\n");
        for (int m : mides) {
            const std::string nom = Nom(m);
            const double cel = double(m) * m / 1000;
            std::printf("%-32s ours %8.3f   gdal_polygonize %8.3f\n", nom.c_str(), 1000 * resum.Temps(nom + "/ours") / cel,
                        1000 * resum.Temps(nom + "/gdal_polygonize") / cel);
        }
        std::printf("\nPeak memory at %d^2: largest resident set, MB\n", mida);
        std::printf("ours %8.1f   gdal_polygonize %8.1f\n",
                    tvbench::PicMemoriaPrograma(OrdreNostre(mida), g_carpeta + "/memoria.txt"),
                    tvbench::PicMemoriaPrograma(OrdreGdal(mida), g_carpeta + "/memoria.txt"));
    });
    std::filesystem::remove_all(g_carpeta);
    return r;
}
