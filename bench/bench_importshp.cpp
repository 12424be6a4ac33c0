// Importing a polygon shapefile of 200,000 polygons with holes and its DBF (the layer's .pol, .arc, .nod and
// their tables) against ogr2ogr converting the same shapefile to GeoPackage, and against shapelib's plain
// read of every shape and record. Processor time; ogr2ogr's start-up is taken off its runs.
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "comparacio.h"
#include "compat/paths.h"
#include "general/stb.h"
#include "metadata/qualitat_procesactual.h"
#include "vector/enllac_capes.h"
#include "vector/importshp.h"
#include "us_bench.h"

namespace {

namespace fs = std::filesystem;

const int kPoligons = (int)tvbench::Entorn("TALVERA_BENCH_POLIGONS_SHP", 200000);

std::string Carpeta()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_importshp_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

// Square cells of a grid, each with a square hole and some vertices along its sides; two text fields and
// a number.
void EscriuShapefile(const std::string &base)
{
    SHPHandle h = SHPCreate(base.c_str(), SHPT_POLYGON);
    DBFHandle d = DBFCreate(base.c_str());
    DBFAddField(d, "NOM", FTString, 20, 0);
    DBFAddField(d, "CODI", FTInteger, 9, 0);
    DBFAddField(d, "VALOR", FTDouble, 12, 3);
    const int costat = 500;
    std::vector<double> x, y;
    for (int i = 0; i < kPoligons; i++) {
        const double x0 = (i % costat) * 10.0 + 400000, y0 = (i / costat) * 10.0 + 4500000;
        x.clear();
        y.clear();
        // Outer ring clockwise, 4 vertices per side.
        const double ex[] = {0, 0, 0, 0, 0, 2.5, 5, 7.5, 10, 10, 10, 10, 10, 7.5, 5, 2.5, 0};
        const double ey[] = {0, 2.5, 5, 7.5, 10, 10, 10, 10, 10, 7.5, 5, 2.5, 0, 0, 0, 0, 0};
        for (int k = 0; k < 17; k++) x.push_back(x0 + ex[k]), y.push_back(y0 + ey[k]);
        // Hole counter-clockwise.
        const double fx[] = {3, 7, 7, 3, 3}, fy[] = {3, 3, 7, 7, 3};
        for (int k = 0; k < 5; k++) x.push_back(x0 + fx[k]), y.push_back(y0 + fy[k]);
        const int parts[] = {0, 17};
        SHPObject *o = SHPCreateObject(SHPT_POLYGON, -1, 2, parts, nullptr, (int)x.size(), x.data(), y.data(), nullptr,
                                       nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        DBFWriteStringAttribute(d, i, 0, ("cell " + std::to_string(i)).c_str());
        DBFWriteIntegerAttribute(d, i, 1, i);
        DBFWriteDoubleAttribute(d, i, 2, i * 0.5);
    }
    SHPClose(h);
    DBFClose(d);
}

const std::string &Shapefile()
{
    static std::string base = [] {
        std::string b = Carpeta() + "/cells";
        EscriuShapefile(b);
        return b;
    }();
    return base;
}

void BM_Importa_Nostre(benchmark::State &state)
{
    const std::string shp = compat::WindowsPath(Shapefile());
    for (auto _ : state) {
        std::string sortida = compat::WindowsPath(Carpeta() + "/capa");
        PETICIO_IMPORTACIO_SHP p{};
        p.Escala = 1.0;
        p.NomShp = shp.c_str();
        p.NomSortida = sortida.data();
        if (ImportaShapefile(&p, 0, 0, nullptr) != 0) state.SkipWithError("import failed");
    }
}

double g_arrencada_ogr = 0;

void BM_Importa_Ogr2ogr(benchmark::State &state)
{
    const std::string gpkg = Carpeta() + "/cells.gpkg";
    for (auto _ : state) {
        std::error_code ec;
        fs::remove(gpkg, ec);
        const double abans = tvbench::TempsCPU();
        if (!tvbench::ExecutaParell({"ogr2ogr", "-f", "GPKG", gpkg, Shapefile() + ".shp"}))
            state.SkipWithError("ogr2ogr failed");
        state.SetIterationTime(std::max(0.0, tvbench::TempsCPU() - abans - g_arrencada_ogr));
    }
}

void BM_Importa_Shapelib(benchmark::State &state)
{
    for (auto _ : state) {
        SHPHandle h = SHPOpen(Shapefile().c_str(), "rb");
        DBFHandle d = DBFOpen((Shapefile() + ".dbf").c_str(), "rb");
        int n = 0, tipus = 0;
        SHPGetInfo(h, &n, &tipus, nullptr, nullptr);
        double suma = 0;
        for (int i = 0; i < n; i++) {
            SHPObject *o = SHPReadObject(h, i);
            suma += o->padfX[0];
            SHPDestroyObject(o);
            suma += DBFReadIntegerAttribute(d, i, 1);
            benchmark::DoNotOptimize(DBFReadStringAttribute(d, i, 0));
        }
        benchmark::DoNotOptimize(suma);
        SHPClose(h);
        DBFClose(d);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (tvbench::DemanaUs(argc, argv)) return 2;
    if (int codi; tvtest::AnswerBuildDateQuery(argc, argv, &codi)) return codi;
    EnllacaCapes();
    std::string taules = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res/inst_qx10.exe");
    if (IniciaStb(taules.c_str(), 13) != 0) return 1;
    EnregistraLlinatge = 0;
    if (!tvbench::HiHaParells({"ogr2ogr"}, "gdal-bin")) return 1;
    Shapefile();
    g_arrencada_ogr = tvbench::ArrencadaParell({"ogr2ogr", "--version"});
    tvbench::Costat ogr{"ogr2ogr", BM_Importa_Ogr2ogr};
    ogr.temps_manual = true;
    tvbench::ComparaCPU("import of " + std::to_string(kPoligons) + " polygons with holes",
                        {{"ours", BM_Importa_Nostre}, ogr, {"shapelib read", BM_Importa_Shapelib}});
    int r = tvbench::Executa(argc, argv);
    std::error_code ec;
    fs::remove_all(Carpeta(), ec);
    FinalitzaStb();
    return r;
}
