// Importing a polygon shapefile of 200,000 polygons with holes and its DBF (the layer's .pol, .arc, .nod and
// their tables), and point shapefiles of 160,000 and 1,000,000 points (the layer's .pnt and its table),
// against ogr2ogr copying the same shapefile to a new shapefile (the same kind of work: every shape and
// record read, a binary vector file and its DBF written), and against shapelib's plain read of every shape
// and record. Processor time; ogr2ogr's start-up is taken off its runs. The points' time per point at both
// sizes shows that ours grows linearly.
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "comparacio.h"
#include "compat/paths.h"
#include "general/stb.h"
#include "metadata/qualitat_procesactual.h"
#include "vector/enllac_capes.h"
#include "vector/importshp.h"
#include "inici_bench.h"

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

// Square cells of a grid, each with a square hole and some vertices along its sides, or (punts) points on
// a grid; two text fields and a number.
void EscriuShapefile(const std::string &base, int n, bool punts)
{
    SHPHandle h = SHPCreate(base.c_str(), punts ? SHPT_POINT : SHPT_POLYGON);
    DBFHandle d = DBFCreate(base.c_str());
    DBFAddField(d, "NOM", FTString, 20, 0);
    DBFAddField(d, "CODI", FTInteger, 9, 0);
    DBFAddField(d, "VALOR", FTDouble, 12, 3);
    const int costat = punts ? 1000 : 500;
    std::vector<double> x, y;
    for (int i = 0; i < n; i++) {
        const double x0 = (i % costat) * 10.0 + 400000, y0 = (i / costat) * 10.0 + 4500000;
        SHPObject *o;
        if (punts) {
            o = SHPCreateSimpleObject(SHPT_POINT, 1, &x0, &y0, nullptr);
        } else {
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
            o = SHPCreateObject(SHPT_POLYGON, -1, 2, parts, nullptr, (int)x.size(), x.data(), y.data(), nullptr,
                                nullptr);
        }
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        DBFWriteStringAttribute(d, i, 0, ((punts ? "point " : "cell ") + std::to_string(i)).c_str());
        DBFWriteIntegerAttribute(d, i, 1, i);
        DBFWriteDoubleAttribute(d, i, 2, i * 0.5);
    }
    SHPClose(h);
    DBFClose(d);
}

// The base name (without ".shp") of a shapefile of `punts` points, or of the polygons for 0.
const std::string &Shapefile(int64_t punts = 0);

void BM_Importa_Nostre(benchmark::State &state)
{
    const std::string shp = compat::WindowsPath(Shapefile(state.range(0)));
    for (auto _ : state) {
        std::string sortida = compat::WindowsPath(Carpeta() + "/capa");
        PETICIO_IMPORTACIO_SHP p{};
        p.Escala = 1.0;
        p.NomShp = shp.c_str();
        p.NomSortida = sortida.data();
        if (ImportaShapefile(&p, 0, 0, nullptr) != 0) state.SkipWithError("import failed");
    }
}

const std::string &Shapefile(int64_t punts)
{
    if (punts > 0) {
        static std::map<int64_t, std::string> bases;
        std::string &b = bases[punts];
        if (b.empty()) {
            b = Carpeta() + "/points" + std::to_string(punts);
            EscriuShapefile(b, (int)punts, true);
        }
        return b;
    }
    static std::string base = [] {
        std::string b = Carpeta() + "/cells";
        EscriuShapefile(b, kPoligons, false);
        return b;
    }();
    return base;
}

double g_arrencada_ogr = 0;

void BM_Importa_Ogr2ogr(benchmark::State &state)
{
    const std::string copia = Carpeta() + "/copia.shp";
    const std::string font = Shapefile(state.range(0)) + ".shp";
    for (auto _ : state) {
        std::error_code ec;
        for (const char *ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
            fs::remove(Carpeta() + "/copia" + ext, ec);
        const double abans = tvbench::TempsCPU();
        if (!tvbench::ExecutaParell({"ogr2ogr", "-f", "ESRI Shapefile", copia, font}))
            state.SkipWithError("ogr2ogr failed");
        state.SetIterationTime(std::max(0.0, tvbench::TempsCPU() - abans - g_arrencada_ogr));
    }
}

void BM_Importa_Shapelib(benchmark::State &state)
{
    for (auto _ : state) {
        SHPHandle h = SHPOpen(Shapefile(state.range(0)).c_str(), "rb");
        DBFHandle d = DBFOpen((Shapefile(state.range(0)) + ".dbf").c_str(), "rb");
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
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, tvbench::kAmbMissatges)) return codi;
    EnregistraLlinatge = 0;
    if (!tvbench::HiHaParells({"ogr2ogr"}, "gdal-bin")) return 1;
    Shapefile();
    g_arrencada_ogr = tvbench::ArrencadaParell({"ogr2ogr", "--version"});
    for (int64_t punts : {int64_t(0), int64_t(160000), int64_t(1000000)}) {
        tvbench::Costat ogr{"ogr2ogr to shapefile", BM_Importa_Ogr2ogr, {punts}};
        ogr.temps_manual = true;
        tvbench::ComparaCPU(punts ? "import of " + std::to_string(punts) + " points"
                                  : "import of " + std::to_string(kPoligons) + " polygons with holes",
                            {{"ours", BM_Importa_Nostre, {punts}}, ogr, {"shapelib read", BM_Importa_Shapelib, {punts}}});
    }
    int r = tvbench::Executa(argc, argv, [](tvbench::ResumComparacions &resum) {
        const double petit = resum.Temps("import of 160000 points/ours"), gran = resum.Temps("import of 1000000 points/ours");
        std::printf("ours per point: %.3f us at 160,000, %.3f us at 1,000,000 (linear: the same)\n", petit / 160000 * 1e3,
                    gran / 1000000 * 1e3);
    });
    std::error_code ec;
    fs::remove_all(Carpeta(), ec);
    FinalitzaStb();
    return r;
}
