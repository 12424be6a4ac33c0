// Zonal statistics of a raster band per polygon against numpy over a gdal_rasterize mask of the same raster:
// a polygon layer of 100,000 polygons (TALVERA_BENCH_ZONAL_POLIGONS; 12-gons of about 50 cells each, one per
// 10 x 10 block of a byte raster of 10 million cells), imported from a shapefile once, and its copy written
// with the statistics fields of a quantitative band (count, mean, deviation, variance, sum, extremes, range,
// quartiles, median). The peer reads the same raster and shapefile with GDAL, burns every polygon's class
// into one zone grid (gdal.RasterizeLayer, cell centres, as ours) and takes count, sum, squares, minimum and
// maximum per zone with numpy (bincount, reduceat over the zones sorted): the fastest numpy form, which writes
// no table and computes no median. A tenth of the polygons on a tenth of the cells gives the growth.
//
// This is the raster-vector overlay the library has: its overlay of vector layers with rasters goes through
// vectorising the raster; two polygon layers are overlaid by the structuring of layer lists, elsewhere.
// Both sides run as programs of their own and report the processor time of their work alone (reading,
// rasterising, statistics, writing): ours as this program again (--sol), after the start-up of its library
// (message tables, the installation's folder), the peer's script after Python's (its imports).
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "comparacio.h"
#include "compat/paths.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "rel/BDGneric.h"
#include "rel/srh_capa.h"
#include "topogen/enllac_analisi.h"
#include "topogen/ovrasvec.h"
#include "us_bench.h"
#include "vector/importshp.h"

namespace {

namespace fs = std::filesystem;

const int kCostatBloc = 10, kVertexsZonal = 12;

std::string Fitxer(const std::string &carpeta, const char *nom) { return carpeta + "/" + nom; }

// The layout of n polygons: blocks in rows of `columnes`.
void Mides(int64_t n, int *columnes, int *files)
{
    *columnes = (int)std::ceil(std::sqrt((double)n * 1.6));
    *files = (int)((n + *columnes - 1) / *columnes);
}

// The raster (byte, quantitative, 0 no data) with its REL and ENVI header, and the polygons as a shapefile
// imported as the layer "v.pol". False when a step failed.
bool Prepara(const std::string &carpeta, int64_t n)
{
    int cb, fb;
    Mides(n, &cb, &fb);
    const int C = cb * kCostatBloc, R = fb * kCostatBloc;
    std::mt19937_64 gen(31);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<uint8_t> cel((size_t)C * R);
    for (uint8_t &c : cel) c = u(gen) < 0.03 ? 0 : (uint8_t)(1 + 250 * u(gen));
    const std::string img = Fitxer(carpeta, "r.img");
    FILE *f = fopen(img.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(cel.data(), 1, cel.size(), f) == cel.size();
    ok = fclose(f) == 0 && ok;
    FILE *h = fopen(Fitxer(carpeta, "r.hdr").c_str(), "w");
    if (!h) return false;
    ok = fprintf(h, "ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
                    "data type = 1\ninterleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, 0, %d, 1, 1}\n"
                    "data ignore value = 0\n",
                 C, R, R) > 0 && ok;
    ok = fclose(h) == 0 && ok;
    METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, compat::WindowsPath(img).c_str(), C, R, 1, 1, nullptr);
    if (!md) return false;
    DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
    b.HiHaNoData = 1;
    b.NoData = 0;
    free(b.TextNoData);
    b.TextNoData = strdup("0");
    b.estadistics.Minim = 1;
    b.estadistics.Maxim = 250;
    b.DescEspacial.env = {0, (double)C, 0, (double)R};
    b.AmpladaCella = b.AlcadaCella = 1;
    ActualitzaMetadadesGlobalsDeBandes(md);
    ActualitzaExtensioGlobal(md);
    ok = EscriuMetadades(compat::WindowsPath(img).c_str(), md, 0) == 0 && ok;
    AlliberaMetadades(md);
    const std::string shp = Fitxer(carpeta, "v");
    SHPHandle s = SHPCreate(shp.c_str(), SHPT_POLYGON);
    DBFHandle d = DBFCreate(shp.c_str());
    if (!s || !d) return false;
    DBFAddField(d, "CLASSE", FTInteger, 9, 0);
    for (int64_t k = 0; k < n; k++) {
        const double cx = kCostatBloc * (k % cb) + 5 + 0.6 * (u(gen) - 0.5), cy = kCostatBloc * (k / cb) + 5 + 0.6 * (u(gen) - 0.5);
        double x[kVertexsZonal + 1], y[kVertexsZonal + 1];
        for (int i = 0; i < kVertexsZonal; i++) {
            // Clockwise, as shapefiles keep outer rings.
            const double a = -2 * M_PI * i / kVertexsZonal, r = 3.2 + 1.2 * u(gen);
            x[i] = cx + r * std::cos(a);
            y[i] = cy + r * std::sin(a);
        }
        x[kVertexsZonal] = x[0];
        y[kVertexsZonal] = y[0];
        SHPObject *o = SHPCreateSimpleObject(SHPT_POLYGON, kVertexsZonal + 1, x, y, nullptr);
        SHPWriteObject(s, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(d, (int)k, 0, (int)(k + 1));
    }
    SHPClose(s);
    DBFClose(d);
    PETICIO_IMPORTACIO_SHP p{};
    p.Escala = 1.0;
    const std::string nom_shp = compat::WindowsPath(shp);
    std::string sortida = nom_shp;
    p.NomShp = nom_shp.c_str();
    p.NomSortida = sortida.data();
    ok = ImportaShapefile(&p, 0, 0, nullptr) == 0 && ok;
    FILE *py = fopen(Fitxer(carpeta, "zonal.py").c_str(), "w");
    if (!py) return false;
    ok = fprintf(py,
                 "import sys, time, numpy\n"
                 "from osgeo import gdal, ogr\n"
                 "gdal.UseExceptions(); gdal.PushErrorHandler('CPLQuietErrorHandler')\n"
                 "t0 = time.process_time()\n"
                 "r = gdal.Open(sys.argv[1]); b = r.GetRasterBand(1); a = b.ReadAsArray()\n"
                 "src = ogr.Open(sys.argv[2]); lay = src.GetLayer(0)\n"
                 "m = gdal.GetDriverByName('MEM').Create('', r.RasterXSize, r.RasterYSize, 1, gdal.GDT_Int32)\n"
                 "m.SetGeoTransform(r.GetGeoTransform())\n"
                 "gdal.RasterizeLayer(m, [1], lay, options=['ATTRIBUTE=CLASSE'])\n"
                 "z = m.ReadAsArray().ravel(); v = a.ravel().astype(numpy.float64)\n"
                 "k = (z > 0) & (v != b.GetNoDataValue()); z = z[k]; v = v[k]\n"
                 "n = numpy.bincount(z); s = numpy.bincount(z, v); s2 = numpy.bincount(z, v * v)\n"
                 "o = numpy.argsort(z, kind='stable'); zs = z[o]; vs = v[o]\n"
                 "inici = numpy.flatnonzero(numpy.r_[True, zs[1:] != zs[:-1]])\n"
                 "mn = numpy.minimum.reduceat(vs, inici); mx = numpy.maximum.reduceat(vs, inici)\n"
                 "d = n > 0; mitjana = s[d] / n[d]; var = s2[d] / n[d] - mitjana * mitjana\n"
                 "t = time.process_time() - t0\n"
                 "print('%%.6f %%d %%.0f' %% (t, n.sum(), s.sum()))\n") > 0 && ok;
    ok = fclose(py) == 0 && ok;
    return ok;
}

// Processor time of this process (user and system), as Python's time.process_time.
double TempsProces()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Ours once: the statistics into a new "s.pol".
int Nostre(const std::string &carpeta)
{
    for (const char *e : {"s.pol", "sP.dbf", "sP.rel"}) fs::remove(Fitxer(carpeta, e));
    return CalculaEstadistiquesZonalsFitxers(compat::WindowsPath(Fitxer(carpeta, "v.pol")).c_str(),
                                             compat::WindowsPath(Fitxer(carpeta, "r.img")).c_str(),
                                             compat::WindowsPath(Fitxer(carpeta, "s.pol")).c_str());
}

// Cells counted and their sum over our output's records.
std::string SumaNostra(const std::string &carpeta)
{
    DBFHandle d = DBFOpen(Fitxer(carpeta, "sP.dbf").c_str(), "rb");
    if (!d) return "";
    const int cn = DBFGetFieldIndex(d, "NREG_DADES"), cs = DBFGetFieldIndex(d, "SUMATORI");
    long long n = 0;
    double s = 0;
    for (int i = 0; i < DBFGetRecordCount(d) && cn >= 0 && cs >= 0; i++) {
        n += DBFReadIntegerAttribute(d, i, cn);
        s += DBFReadDoubleAttribute(d, i, cs);
    }
    DBFClose(d);
    char b[64];
    snprintf(b, sizeof b, "%lld %.0f", n, s);
    return b;
}

std::vector<std::string> OrdreNostre(const std::string &carpeta) { return {tvbench::ProgramaPropi(), "--sol", carpeta}; }
std::string OrdreNumpy(const std::string &carpeta)
{
    return "/usr/bin/python3 '" + Fitxer(carpeta, "zonal.py") + "' '" + Fitxer(carpeta, "r.img") + "' '" + Fitxer(carpeta, "v.shp") + "'";
}

// Ours as the measured program: the statistics, then the processor time they took on a line of their own.
int NostreCronometrat(const std::string &carpeta)
{
    const double abans = TempsProces();
    const int r = Nostre(carpeta);
    if (r == 0) std::printf("%.6f\n", TempsProces() - abans);
    return r;
}

// A program's whole standard output, the command's exit status in *estat.
std::string Sortida(const std::string &ordre, int *estat)
{
    FILE *p = popen(ordre.c_str(), "r");
    std::string sortida;
    char b[512];
    size_t n;
    while (p && (n = fread(b, 1, sizeof b, p)) > 0) sortida.append(b, n);
    *estat = p ? pclose(p) : -1;
    return sortida;
}

// Ours' side: the time it reports of its work.
void TempsNostre(benchmark::State &state, const std::string &carpeta)
{
    std::string ordre;
    for (const std::string &a : OrdreNostre(carpeta)) ordre += "'" + a + "' ";
    for (auto _ : state) {
        int r = 0;
        std::string sortida = Sortida(ordre + "2>/dev/null", &r);
        // The time is the last line: what the library writes before it is no part of it.
        while (!sortida.empty() && sortida.back() == '\n') sortida.pop_back();
        const size_t linia = sortida.rfind('\n');
        double segons = -1;
        if (r != 0 || sscanf(sortida.c_str() + (linia == std::string::npos ? 0 : linia + 1), "%lf", &segons) != 1 || segons < 0) {
            state.SkipWithError("zonal statistics failed");
            return;
        }
        state.SetIterationTime(segons);
    }
}

// The peer's cells and sum, after its time on its one line (one line, written at once: a reader that stops
// after the time never cuts the peer's writing short).
std::string SumaNumpy(const std::string &carpeta)
{
    FILE *p = popen(OrdreNumpy(carpeta).c_str(), "r");
    if (!p) return "";
    char b[256] = {};
    const bool llegit = fgets(b, sizeof b, p) != nullptr;
    pclose(p);
    std::string s = llegit ? b : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const size_t espai = s.find(' ');
    return espai == std::string::npos ? "" : s.substr(espai + 1);
}

// The peer's side: its whole output read before it is waited for, the time its first word.
void TempsNumpy(benchmark::State &state, const std::string &carpeta)
{
    for (auto _ : state) {
        int r = 0;
        const std::string sortida = Sortida(OrdreNumpy(carpeta) + " 2>&1", &r);
        double segons = -1;
        if (r != 0 || sscanf(sortida.c_str(), "%lf", &segons) != 1 || segons < 0) {
            state.SkipWithError(("numpy failed: " + sortida.substr(0, 300)).c_str());
            return;
        }
        state.SetIterationTime(segons);
    }
}

void Inicia()
{
    EnllacaCapesAnalisi();
    const std::string taules = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res/inst_qx10.exe");
    IniciaStb(taules.c_str(), 13);
    // The program's resources (the language and reference-system tables among them) are where it finds them
    // when installed.
    static std::string res = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res");
    DirectoriTreball = res.data();
    EnregistraLlinatge = 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (tvbench::DemanaUs(argc, argv, "--sol")) return 2;
    if (int codi; tvtest::AnswerBuildDateQuery(argc, argv, &codi)) return codi;
    Inicia();
    if (argc == 3 && !strcmp(argv[1], "--sol")) return NostreCronometrat(argv[2]);
    const int64_t n = tvbench::Entorn("TALVERA_BENCH_ZONAL_POLIGONS", 100000);
    if (!tvbench::HiHaParells({"python3", "time"}, "python3-numpy, python3-gdal, time")) return 1;
    char *plantilla = tvbench::PlantillaTemporal("bench_zonal_XXXXXX");
    if (!mkdtemp(plantilla)) return 1;
    const std::string arrel = plantilla;
    std::vector<std::pair<int64_t, std::string>> mides;
    for (int64_t m : {n / 10, n}) {
        const std::string c = arrel + "/" + std::to_string(m);
        fs::create_directories(c);
        if (!Prepara(c, m) || Nostre(c) != 0) {
            std::fprintf(stderr, "the data could not be prepared in %s\n", c.c_str());
            fs::remove_all(arrel);
            return 1;
        }
        const std::string nostra = SumaNostra(c), numpy = SumaNumpy(c);
        if (nostra.empty() || nostra != numpy)
            std::printf("note: %lld polygons: cells and sum differ (ours %s, numpy %s)\n", (long long)m, nostra.c_str(), numpy.c_str());
        mides.push_back({m, c});
    }
    for (const auto &[m, c] : mides) {
        const std::string carpeta = c;
        tvbench::Costat nostre{"ours", [carpeta](benchmark::State &s) { TempsNostre(s, carpeta); }};
        nostre.temps_manual = true;
        tvbench::Costat numpy{"numpy+gdal_rasterize",
                              [carpeta](benchmark::State &s) { TempsNumpy(s, carpeta); }};
        numpy.temps_manual = true;
        tvbench::ComparaCPU("zonal statistics of " + std::to_string(m) + " polygons", {nostre, numpy});
    }
    int r = tvbench::Executa(argc, argv, [&](tvbench::ResumComparacions &resum) {
        const std::string petit = "zonal statistics of " + std::to_string(mides[0].first) + " polygons",
                          gran = "zonal statistics of " + std::to_string(mides[1].first) + " polygons";
        const double tn = resum.Temps(petit + "/ours"), gn = resum.Temps(gran + "/ours");
        const double tp = resum.Temps(petit + "/numpy+gdal_rasterize"), gp = resum.Temps(gran + "/numpy+gdal_rasterize");
        std::printf("\nGrowth from %lld to %lld polygons (10 times the work): ours x%.2f, numpy+gdal_rasterize x%.2f\n",
                    (long long)mides[0].first, (long long)mides[1].first, tn > 0 ? gn / tn : 0.0, tp > 0 ? gp / tp : 0.0);
        std::printf("Peak memory, largest resident set, MB: ours %.1f, numpy+gdal_rasterize %.1f\n",
                    tvbench::PicMemoriaPrograma(OrdreNostre(mides[1].second), Fitxer(arrel, "memoria.txt")),
                    tvbench::PicMemoriaPrograma({"/usr/bin/python3", Fitxer(mides[1].second, "zonal.py"),
                                                 Fitxer(mides[1].second, "r.img"), Fitxer(mides[1].second, "v.shp")},
                                                Fitxer(arrel, "memoria.txt")));
    });
    fs::remove_all(arrel);
    FinalitzaStb();
    return r;
}
