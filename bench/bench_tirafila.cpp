// Rasterisation and values under points by the row machinery against GDAL on the same data:
//  - 100,000 polygons (TALVERA_BENCH_TIRAFILA_POLIGONS) of 12 vertices, one in each cell of a lattice over the
//    grid (radii of a fifth to under a half of the lattice's step, so that they do not overlap and make a
//    polygon layer), burnt by cell centre onto a 10,000 x 10,000 byte grid (TALVERA_BENCH_TIRAFILA_MIDA)
//    written to a raw file, against gdal_rasterize of the same polygons (GeoJSON) to a raw ENVI file;
//  - the values of that grid under 1,000,000 points (TALVERA_BENCH_TIRAFILA_PUNTS), read row by row with the
//    points sorted from the top down, against numpy indexing the same raw raster with the same points (a
//    gdallocationinfo run per point would take hours; the tests compare with it on fewer points).
// Ours twice: from a raw file of coordinates into the feature table ("rows"), and the product's way, through
// the driver from a polygon layer and a point layer imported from shapefiles of the same data ("layer"),
// attribute values read from the layer's table and geometry loaded by the row step. Every side runs as a
// program of its own and is timed in processor time with its start-up: ours is this program again (--sol).
// After the timings, the peak memory of each side under GNU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <shapefil.h>

#include "comparacio.h"
#include "compat/paths.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "metadata/catgoria.h"
#include "metadata/qualitat_procesactual.h"
#include "topogen/tirafila.h"
#include "vector/enllac_capes.h"
#include "vector/importshp.h"
#include "us_bench.h"

namespace {

std::string g_carpeta;
int32_t g_mida = 10000;
int64_t g_poligons = 100000, g_punts = 1000000;
const int kVertexs = 12;

std::string Fitxer(const char *nom) { return g_carpeta + "/" + nom; }

// A shapefile of the data imported as the layer "<nom>" of its kind; false after a failure.
bool ImportaBench(const char *nom)
{
    PETICIO_IMPORTACIO_SHP p{};
    p.Escala = 1.0;
    const std::string shp = compat::WindowsPath(Fitxer(nom));
    std::string sortida = shp;
    p.NomShp = shp.c_str();
    p.NomSortida = sortida.data();
    return ImportaShapefile(&p, 0, 0, nullptr) == 0;
}

// Polygons of 12 vertices, one in each cell of a lattice over the grid, radii of a fifth to under a half of
// its step, one value each (1..255); the points, sorted from the top down.
bool Prepara()
{
    std::mt19937_64 gen(88);
    std::uniform_real_distribution<double> u(0, 1);
    FILE *b = fopen(Fitxer("pol.bin").c_str(), "wb");
    FILE *j = fopen(Fitxer("pol.geojson").c_str(), "w");
    SHPHandle sh = SHPCreate(Fitxer("pol").c_str(), SHPT_POLYGON);
    DBFHandle db = DBFCreate(Fitxer("pol").c_str());
    if (!b || !j || !sh || !db) {
        if (b) fclose(b);
        if (j) fclose(j);
        if (sh) SHPClose(sh);
        if (db) DBFClose(db);
        return false;
    }
    DBFAddField(db, "V", FTInteger, 4, 0);
    const int64_t costat = (int64_t)std::ceil(std::sqrt((double)g_poligons));
    const double pas = (double)g_mida / costat;
    bool ok = fprintf(j, "{\"type\":\"FeatureCollection\",\"features\":[\n") > 0;
    for (int64_t k = 0; k < g_poligons && ok; k++) {
        const double cx = (k % costat + 0.5) * pas, cy = (k / costat + 0.5) * pas, r = pas * (0.2 + 0.25 * u(gen));
        double v[2 * (kVertexs + 1)];
        for (int i = 0; i < kVertexs; i++) {
            // Clockwise, as a shapefile's outer rings go.
            const double a = -2 * M_PI * i / kVertexs, rr = r * (0.6 + 0.4 * u(gen));
            v[2 * i] = cx + rr * std::cos(a);
            v[2 * i + 1] = cy + rr * std::sin(a);
        }
        v[2 * kVertexs] = v[0];
        v[2 * kVertexs + 1] = v[1];
        const double valor = 1 + (double)(k % 255);
        ok = fwrite(&valor, 8, 1, b) == 1 && fwrite(v, 8, 2 * (kVertexs + 1), b) == 2 * (kVertexs + 1);
        ok = ok && fprintf(j, "%s{\"type\":\"Feature\",\"properties\":{\"v\":%.0f},\"geometry\":{\"type\":\"Polygon\","
                              "\"coordinates\":[[",
                           k ? ",\n" : "", valor) > 0;
        for (int i = 0; i <= kVertexs && ok; i++) ok = fprintf(j, "%s[%.17g,%.17g]", i ? "," : "", v[2 * i], v[2 * i + 1]) > 0;
        ok = ok && fprintf(j, "]]}}") > 0;
        double x[kVertexs + 1], y[kVertexs + 1];
        for (int i = 0; i <= kVertexs; i++) x[i] = v[2 * i], y[i] = v[2 * i + 1];
        SHPObject *o = SHPCreateSimpleObject(SHPT_POLYGON, kVertexs + 1, x, y, nullptr);
        ok = ok && o && SHPWriteObject(sh, -1, o) >= 0 && DBFWriteIntegerAttribute(db, (int)k, 0, (int)valor);
        if (o) SHPDestroyObject(o);
    }
    ok = ok && fprintf(j, "\n]}\n") > 0;
    ok = (fclose(b) == 0) && ok;
    ok = (fclose(j) == 0) && ok;
    SHPClose(sh);
    DBFClose(db);
    // Points sorted from the top down, and the numpy script that reads the raster under them.
    std::vector<PUNT_2D> punts((size_t)g_punts);
    for (PUNT_2D &q : punts) q = {g_mida * u(gen), g_mida * u(gen)};
    std::sort(punts.begin(), punts.end(), [](const PUNT_2D &a, const PUNT_2D &c) { return a.y > c.y; });
    FILE *p = fopen(Fitxer("punts.bin").c_str(), "wb");
    if (!p) return false;
    ok = ok && fwrite(punts.data(), 16, punts.size(), p) == punts.size();
    ok = (fclose(p) == 0) && ok;
    SHPHandle sp = SHPCreate(Fitxer("punts").c_str(), SHPT_POINT);
    DBFHandle dp = DBFCreate(Fitxer("punts").c_str());
    if (!sp || !dp) {
        if (sp) SHPClose(sp);
        if (dp) DBFClose(dp);
        return false;
    }
    DBFAddField(dp, "N", FTInteger, 8, 0);
    for (size_t k = 0; k < punts.size() && ok; k++) {
        SHPObject *o = SHPCreateSimpleObject(SHPT_POINT, 1, &punts[k].x, &punts[k].y, nullptr);
        ok = o && SHPWriteObject(sp, -1, o) >= 0 && DBFWriteIntegerAttribute(dp, (int)k, 0, (int)k);
        if (o) SHPDestroyObject(o);
    }
    SHPClose(sp);
    DBFClose(dp);
    ok = ok && ImportaBench("pol") && ImportaBench("punts");
    FILE *s = fopen(Fitxer("punts.py").c_str(), "w");
    if (!s) return false;
    ok = ok && fprintf(s,
                       "import sys, numpy\n"
                       "n = int(sys.argv[3])\n"
                       "r = numpy.fromfile(sys.argv[1], dtype=numpy.uint8).reshape(n, n)\n"
                       "p = numpy.fromfile(sys.argv[2], dtype=numpy.float64).reshape(-1, 2)\n"
                       "c = numpy.floor(p[:, 0]).astype(numpy.int64); f = numpy.floor(n - p[:, 1]).astype(numpy.int64)\n"
                       "v = r[f, c].astype(numpy.float64)\n"
                       "print(int(v[v != 0].sum()))\n") > 0;
    ok = (fclose(s) == 0) && ok;
    return ok;
}

DOC_RASTER *Graella()
{
    DOC_RASTER *d = (DOC_RASTER *)calloc(1, sizeof(DOC_RASTER));
    if (!d) return nullptr;
    d->columnes = d->files = g_mida;
    d->MaxX = d->MaxY = g_mida;
    d->AmpladaCella = d->AlcadaCella = 1;
    d->CodiTipus = 1;
    return d;
}

// Every row of the grid burnt into a raw byte file, 0 where nothing was. 0, 1 failure.
int EscriuFilesBench(CONTEXT_TIRAFILA &ct, const char *nom)
{
    std::vector<double> fila((size_t)g_mida);
    std::vector<uint8_t> bytes((size_t)g_mida);
    ct.fila = fila.data();
    FILE *o = fopen(Fitxer(nom).c_str(), "wb");
    int r = o ? 0 : 1;
    for (int32_t f = 0; f < g_mida && r == 0; f++) {
        std::fill(fila.begin(), fila.end(), NODATA_TIRAFILA);
        if (ProcessaFilaTirafila(&ct, f)) r = 1;
        for (int32_t c = 0; c < g_mida; c++) bytes[(size_t)c] = EsNoDataTirafila(fila[(size_t)c]) ? 0 : (uint8_t)fila[(size_t)c];
        if (fwrite(bytes.data(), 1, bytes.size(), o) != bytes.size()) r = 1;
    }
    if (o && fclose(o) != 0) r = 1;
    ct.fila = nullptr;
    return r;
}

// The raster (ours, raw) read a row at a time under the points of the table; prints the sum read. 0, 1.
int LlegeixValorsBench(CONTEXT_TIRAFILA &ct)
{
    std::vector<double> fila((size_t)g_mida);
    std::vector<uint8_t> bytes((size_t)g_mida);
    ct.fila = fila.data();
    FILE *f = fopen(Fitxer("nostre.raw").c_str(), "rb");
    int r = f ? 0 : 1;
    for (int32_t q = 0; q < g_mida && r == 0; q++) {
        if (fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) r = 1;
        for (int32_t c = 0; c < g_mida; c++) fila[(size_t)c] = bytes[(size_t)c] ? bytes[(size_t)c] : NODATA_TIRAFILA;
        if (r == 0 && ProcessaFilaTirafila(&ct, q)) r = 1;
    }
    if (f) fclose(f);
    double suma = 0;
    for (uint32_t k = 0; k < ct.n_entitats; k++)
        if (ct.entitats[k].n_celles && !EsNoDataTirafila(ct.entitats[k].valor)) suma += ct.entitats[k].valor;
    if (r == 0) std::printf("%.0f\n", suma);
    ct.fila = nullptr;
    return r;
}

// Ours: the polygons read into the feature table, the grid burnt a row at a time into a raw byte file.
int NostrePoligons()
{
    FILE *b = fopen(Fitxer("pol.bin").c_str(), "rb");
    if (!b) return 1;
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.mode = MODE_TIRAFILA_POLIGONS;
    ct.tipus_capa = 0;
    ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE;
    ct.doc = Graella();
    ct.entitats = (ENTITAT_TIRAFILA *)calloc((size_t)g_poligons, sizeof(ENTITAT_TIRAFILA));
    int r = ct.doc && ct.entitats ? 0 : 1;
    for (int64_t k = 0; k < g_poligons && r == 0; k++) {
        ENTITAT_TIRAFILA &e = ct.entitats[k];
        ct.n_entitats++;
        e.vertexs = (PUNT_2D *)malloc((kVertexs + 1) * sizeof(PUNT_2D));
        e.n_vertexs_anell = (int32_t *)malloc(sizeof(int32_t));
        double v[2 * (kVertexs + 1)];
        if (!e.vertexs || !e.n_vertexs_anell || fread(&e.valor, 8, 1, b) != 1 ||
            fread(v, 8, 2 * (kVertexs + 1), b) != 2 * (kVertexs + 1)) {
            r = 1;
            break;
        }
        e.n_anells = 1;
        e.n_vertexs_anell[0] = kVertexs + 1;
        e.env = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
        for (int i = 0; i <= kVertexs; i++) {
            e.vertexs[i] = {v[2 * i], v[2 * i + 1]};
            e.env = {std::min(e.env.MinX, v[2 * i]), std::max(e.env.MaxX, v[2 * i]), std::min(e.env.MinY, v[2 * i + 1]),
                     std::max(e.env.MaxY, v[2 * i + 1])};
        }
        e.posicio = (uint32_t)k + 1;
    }
    fclose(b);
    if (r == 0 && InstallaRutinesTirafila(&ct)) r = 1;
    if (r == 0) r = EscriuFilesBench(ct, "nostre.raw");
    FinalitzaTirafila(&ct);
    AlliberaContextTirafila(&ct);
    return r;
}

// Ours: the raster read a row at a time under the points sorted from the top down; prints the sum read.
int NostrePunts()
{
    std::vector<PUNT_2D> p((size_t)g_punts);
    FILE *b = fopen(Fitxer("punts.bin").c_str(), "rb");
    if (!b) return 1;
    const bool llegit = fread(p.data(), 16, p.size(), b) == p.size();
    fclose(b);
    if (!llegit) return 1;
    std::sort(p.begin(), p.end(), [](const PUNT_2D &a, const PUNT_2D &c) { return a.y > c.y; });
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    ct.mode = MODE_TIRAFILA_VALOR_PUNTS;
    ct.tipus_capa = 3;
    ct.flags = TIRAFILA_CENTRE | TIRAFILA_PUNTS_ORDENATS;
    ct.doc = Graella();
    ct.entitats = (ENTITAT_TIRAFILA *)calloc(p.size(), sizeof(ENTITAT_TIRAFILA));
    // One block of vertices and ring sizes for all the points.
    std::vector<int32_t> u(p.size(), 1);
    int r = ct.doc && ct.entitats ? 0 : 1;
    for (size_t k = 0; k < p.size() && r == 0; k++) {
        ENTITAT_TIRAFILA &e = ct.entitats[k];
        e.vertexs = &p[k];
        e.n_vertexs_anell = &u[k];
        e.n_anells = 1;
        e.env = {p[k].x, p[k].x, p[k].y, p[k].y};
        e.posicio = (uint32_t)k + 1;
        e.valor = NODATA_TIRAFILA;
    }
    ct.n_entitats = (uint32_t)p.size();
    if (r == 0 && InstallaRutinesTirafila(&ct)) r = 1;
    if (r == 0) r = LlegeixValorsBench(ct);
    // The geometry belongs to the vectors above.
    for (uint32_t k = 0; k < ct.n_entitats; k++) ct.entitats[k].vertexs = nullptr, ct.entitats[k].n_vertexs_anell = nullptr;
    FinalitzaTirafila(&ct);
    AlliberaContextTirafila(&ct);
    return r;
}

// The grid of the driver's runs, as the caller sets it after the set-up.
void GraellaCapa(CONTEXT_TIRAFILA &ct)
{
    DOC_RASTER *d = ct.doc;
    strcpy(d->TipusDades, "byte");
    InterpretaTipusDadesDocRaster(d);
    d->columnes = d->files = g_mida;
    d->MinX = d->MinY = 0;
    d->MaxX = d->MaxY = g_mida;
    d->AmpladaCella = d->AlcadaCella = 1;
}

// Ours, the product's way: the polygon layer through the driver, values from its table's field V.
int CapaPoligons()
{
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    const std::string capa = compat::WindowsPath(Fitxer("pol.pol"));
    int r = IniciaContextTirafila(&ct, capa.c_str());
    if (r == 0) {
        GraellaCapa(ct);
        ct.flags = TIRAFILA_SOBREESCRIU | TIRAFILA_CENTRE;
        ct.cami_valor = "V";
        r = RasteritzaCapa(&ct);
    }
    if (r == 0) r = EscriuFilesBench(ct, "capa.raw");
    FinalitzaTirafila(&ct);
    AlliberaContextTirafila(&ct);
    return r;
}

// Ours, the product's way: values at the points of the point layer (sorted from the top down).
int CapaPunts()
{
    CONTEXT_TIRAFILA ct;
    InicialitzaContextTirafila(&ct);
    const std::string capa = compat::WindowsPath(Fitxer("punts.pnt"));
    int r = IniciaContextTirafila(&ct, capa.c_str());
    if (r == 0) {
        GraellaCapa(ct);
        ct.mode = MODE_TIRAFILA_VALOR_PUNTS;
        ct.flags = TIRAFILA_CENTRE | TIRAFILA_PUNTS_ORDENATS;
        r = RasteritzaCapa(&ct);
    }
    if (r == 0) r = LlegeixValorsBench(ct);
    FinalitzaTirafila(&ct);
    AlliberaContextTirafila(&ct);
    return r;
}

std::vector<std::string> OrdreNostre(const char *que)
{
    return {tvbench::ProgramaPropi(), "--sol", que, g_carpeta, std::to_string(g_mida), std::to_string(g_poligons),
            std::to_string(g_punts)};
}

std::vector<std::string> OrdreGdalRasterize()
{
    const std::string m = std::to_string(g_mida);
    return {"gdal_rasterize", "-q", "-a", "v", "-init", "0", "-ot", "Byte", "-of", "ENVI", "-te", "0", "0", m, m,
            "-ts", m, m, "--config", "GDAL_NUM_THREADS", "1", Fitxer("pol.geojson"), Fitxer("gdal.raw")};
}

std::vector<std::string> OrdreNumpy()
{
    return {"/usr/bin/python3", Fitxer("punts.py"), Fitxer("gdal.raw"), Fitxer("punts.bin"), std::to_string(g_mida)};
}

void Temps(benchmark::State &state, const std::vector<std::string> &ordre, const char *error)
{
    for (auto _ : state) {
        const double abans = tvbench::TempsCPU();
        if (!tvbench::ExecutaParell(ordre)) state.SkipWithError(error);
        state.SetIterationTime(tvbench::TempsCPU() - abans);
    }
}

// What a side prints (the sum of the values read under the points), its arguments quoted for the shell.
std::string Sortida(const std::vector<std::string> &ordre)
{
    std::string linia;
    for (const std::string &a : ordre) linia += "'" + a + "' ";
    FILE *p = popen(linia.c_str(), "r");
    if (!p) return "";
    char b[128] = {};
    const bool llegit = fgets(b, sizeof b, p) != nullptr;
    const int r = pclose(p);
    return llegit && r == 0 ? b : "";
}

double PicMemoria(const std::vector<std::string> &ordre)
{
    return tvbench::PicMemoriaPrograma(ordre, Fitxer("memoria.txt"));
}

// The layers, the program's message tables and its resources (the language tables the metadata reader
// looks codes up in); no lineage recorded. 0, 1 failure.
int IniciaBench()
{
    EnllacaCapes();
    static std::string res = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res");
    DirectoriTreball = res.data();
    const std::string taules = res + "\\inst_qx10.exe";
    if (IniciaStb(taules.c_str(), 13) != 0) return 1;
    EnregistraLlinatge = 0;
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (tvbench::DemanaUs(argc, argv, "--sol")) return 2;
    // A child that does one side's work once: --sol poligons|punts CARPETA MIDA POLIGONS PUNTS.
    if (argc == 7 && !strcmp(argv[1], "--sol")) {
        g_carpeta = argv[3];
        g_mida = atoi(argv[4]);
        g_poligons = atoll(argv[5]);
        g_punts = atoll(argv[6]);
        if (IniciaBench()) return 1;
        const int r = !strcmp(argv[2], "poligons")       ? NostrePoligons()
                      : !strcmp(argv[2], "capa_poligons") ? CapaPoligons()
                      : !strcmp(argv[2], "capa_punts")    ? CapaPunts()
                                                          : NostrePunts();
        FinalitzaStb();
        return r;
    }
    if (IniciaBench()) return 1;
    g_mida = (int32_t)tvbench::Entorn("TALVERA_BENCH_TIRAFILA_MIDA", 10000);
    g_poligons = tvbench::Entorn("TALVERA_BENCH_TIRAFILA_POLIGONS", 100000);
    g_punts = tvbench::Entorn("TALVERA_BENCH_TIRAFILA_PUNTS", 1000000);
    if (!tvbench::HiHaParells({"gdal_rasterize", "time", "python3", "cmp"}, "gdal-bin, time, python3-numpy")) return 1;
    char *plantilla = tvbench::PlantillaTemporal("bench_tirafila_XXXXXX");
    if (!mkdtemp(plantilla)) return 1;
    g_carpeta = plantilla;
    if (!Prepara() || !tvbench::ExecutaParell(OrdreNostre("poligons")) || !tvbench::ExecutaParell(OrdreGdalRasterize())) {
        std::fprintf(stderr, "the data could not be prepared in %s\n", plantilla);
        std::filesystem::remove_all(g_carpeta);
        return 1;
    }
    // Both sides burn the same cells.
    std::error_code ec;
    const auto n1 = std::filesystem::file_size(Fitxer("nostre.raw"), ec), n2 = std::filesystem::file_size(Fitxer("gdal.raw"), ec);
    if (ec || n1 != n2 || tvbench::ExecutaParell({"cmp", "-s", Fitxer("nostre.raw"), Fitxer("gdal.raw")}) == false)
        std::printf("note: the two grids differ (sizes %llu and %llu)\n", (unsigned long long)n1, (unsigned long long)n2);
    if (!tvbench::ExecutaParell(OrdreNostre("capa_poligons")) ||
        !tvbench::ExecutaParell({"cmp", "-s", Fitxer("capa.raw"), Fitxer("gdal.raw")}))
        std::printf("note: the grid rasterised from the layer differs from gdal_rasterize's\n");
    const std::string suma = Sortida(OrdreNostre("punts")), suma_numpy = Sortida(OrdreNumpy()),
                      suma_capa = Sortida(OrdreNostre("capa_punts"));
    if (suma.empty() || suma != suma_numpy || suma_capa != suma_numpy)
        std::printf("note: the values under the points differ (sums %s, %s from the layer, numpy %s)\n", suma.c_str(),
                    suma_capa.c_str(), suma_numpy.c_str());
    const std::string m = std::to_string(g_mida);
    tvbench::Costat nostre_p{"ours", [](benchmark::State &s) { Temps(s, OrdreNostre("poligons"), "rasterisation failed"); }};
    nostre_p.temps_manual = true;
    tvbench::Costat gdal_p{"gdal_rasterize", [](benchmark::State &s) { Temps(s, OrdreGdalRasterize(), "gdal_rasterize failed"); }};
    gdal_p.temps_manual = true;
    tvbench::Costat capa_p{"ours, layer", [](benchmark::State &s) { Temps(s, OrdreNostre("capa_poligons"), "rasterisation failed"); }};
    capa_p.temps_manual = true;
    tvbench::ComparaCPU(std::to_string(g_poligons) + " polygons on " + m + "^2", {nostre_p, capa_p, gdal_p});
    tvbench::Costat nostre_v{"ours", [](benchmark::State &s) { Temps(s, OrdreNostre("punts"), "values at points failed"); }};
    nostre_v.temps_manual = true;
    tvbench::Costat numpy_v{"numpy", [](benchmark::State &s) { Temps(s, OrdreNumpy(), "numpy failed"); }};
    numpy_v.temps_manual = true;
    tvbench::Costat capa_v{"ours, layer", [](benchmark::State &s) { Temps(s, OrdreNostre("capa_punts"), "values at points failed"); }};
    capa_v.temps_manual = true;
    tvbench::ComparaCPU("values under " + std::to_string(g_punts) + " points", {nostre_v, capa_v, numpy_v});
    int r = tvbench::Executa(argc, argv, [&](tvbench::ResumComparacions &) {
        std::printf("\nPeak memory: largest resident set, MB\n");
        std::printf("polygons: ours %8.1f   ours, layer %8.1f   gdal_rasterize %8.1f\n", PicMemoria(OrdreNostre("poligons")),
                    PicMemoria(OrdreNostre("capa_poligons")), PicMemoria(OrdreGdalRasterize()));
        std::printf("points:   ours %8.1f   ours, layer %8.1f   numpy %8.1f\n", PicMemoria(OrdreNostre("punts")),
                    PicMemoria(OrdreNostre("capa_punts")), PicMemoria(OrdreNumpy()));
    });
    std::filesystem::remove_all(g_carpeta);
    FinalitzaStb();
    return r;
}
