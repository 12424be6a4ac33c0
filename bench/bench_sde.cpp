// Describing and reading the attributes of a 1,000,000-row ArcSDE layer through the tests' stand-in for the
// vendor's client library (which keeps the layer in PostGIS), against ogrinfo -al -so (the description) and
// psql (the rows) on the same table; and importing that layer's 1,000,000 points and a layer of 100,000
// polygons (one in ten with a hole) against ogr2ogr from the same tables to shapefiles, with the peak memory
// of both. Both sides wait for the same server: the ratio measures our side of the interface (the stand-in's
// cursor and our conversion of every value into a DBF record) against PostgreSQL's own client, not the
// vendor's library, which cannot run here.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compat/paths.h"
#include "general/cadenes.h"
#include "general/memoria.h"
#include "general/stb.h"
#include "sde/sdetop.h"

#include "comparacio.h"
#include "servidor_pg_bench.h"
#include "inici_bench.h"
#include "vector/enllac_capes.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFilesSDE = 1000000;
constexpr int kPoligonsSDE = 100000;
const char kBaseSDE[] = "sde_bench";
// The server's socket folder: this program's own server, or the parent's in a child (--sol).
std::string g_servidor;

// The program's folder; a child (--sol) is given its parent's.
std::string g_carpeta_sol;

const std::string &CarpetaSDE()
{
    if (!g_carpeta_sol.empty()) return g_carpeta_sol;
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_sde_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

// The layer in its database, once: points with an identifier, a name, a value, a code and a date.
void PreparaSDE()
{
    static bool fet = false;
    if (fet) return;
    fet = true;
    tvbench::ServidorPGBench &s = tvbench::DonaServidorPGBench();
    std::string crea = "CREATE DATABASE " + std::string(kBaseSDE);
    std::system(tvbench::PsqlBench("postgres", "-c " + tvbench::CometesShell(crea) + " >/dev/null").c_str());
    if (std::system(tvbench::PsqlBench(kBaseSDE, "-v ON_ERROR_STOP=1 -f " + tvbench::CometesShell(TALVERA_SDE_PG_SQL) +
                                                     " >/dev/null")
                        .c_str()) != 0) {
        std::fprintf(stderr, "PostGIS (Debian package postgresql-15-postgis-3) is not installed\n");
        std::exit(1);
    }
    std::string sql = "CREATE TABLE capa (objectid integer PRIMARY KEY, nom varchar(24), valor numeric(12,3), "
                      "codi integer, alta date, shape geometry(Point, 25831));"
                      "INSERT INTO capa SELECT i, 'Lloc ' || (i % 5000), i * 0.001, i % 977, "
                      "date '2020-01-01' + (i % 3000), ST_SetSRID(ST_MakePoint(400000 + i % 1000, 4500000 + i / 1000), "
                      "25831) FROM generate_series(1, " +
                      std::to_string(kFilesSDE) +
                      ") AS i;"
                      "INSERT INTO sde.layers VALUES (1, 'capa', 'shape', 2, 25831);"
                      "CREATE TABLE parceles (objectid integer PRIMARY KEY, nom varchar(24), valor numeric(12,3),"
                      " shape geometry(Polygon, 25831));"
                      "INSERT INTO parceles SELECT i, 'Parcela ' || i, i * 0.5, ST_SetSRID(CASE WHEN i % 10 = 0"
                      " THEN ST_MakePolygon(ST_MakeLine(ARRAY[ST_MakePoint(x, y), ST_MakePoint(x + 8, y),"
                      " ST_MakePoint(x + 8, y + 8), ST_MakePoint(x, y + 8), ST_MakePoint(x, y)]), ARRAY[ST_MakeLine(ARRAY["
                      "ST_MakePoint(x + 2, y + 2), ST_MakePoint(x + 2, y + 4), ST_MakePoint(x + 4, y + 4), ST_MakePoint(x + 2,"
                      " y + 2)])]) ELSE ST_Buffer(ST_MakePoint(x + 4, y + 4), 4, 4) END, 25831) FROM (SELECT i, 400000 +"
                      " (i % 1000) * 10.0 AS x, 4500000 + (i / 1000) * 10.0 AS y FROM generate_series(1, " +
                      std::to_string(kPoligonsSDE) +
                      ") AS i) t;"
                      "INSERT INTO sde.layers VALUES (2, 'parceles', 'shape', 16, 25831)";
    if (std::system(tvbench::PsqlBench(kBaseSDE, "-v ON_ERROR_STOP=1 -c " + tvbench::CometesShell(sql) +
                                                     " -c 'VACUUM ANALYZE capa' -c 'VACUUM ANALYZE parceles' >/dev/null")
                        .c_str()) != 0) {
        std::fprintf(stderr, "the layer could not be made\n");
        std::exit(1);
    }
    // The program's folder holds the reference-system catalogue (linked from res/) and the stand-in as "sde.dll".
    for (const auto &f : fs::directory_iterator(std::string(TALVERA_SOURCE_DIR) + "/res")) {
        std::string nom = f.path().filename().string();
        if (f.path().extension() == ".dbf" || nom == "M_ValPrj.ini") {
            std::error_code e;
            fs::create_symlink(f.path(), CarpetaSDE() + "/" + nom, e);
        }
    }
    fs::copy_file(TALVERA_SDE_PG, CarpetaSDE() + "/sde.dll", fs::copy_options::overwrite_existing);
    // The library owns the program's folder text and frees it at the end.
    free(DirectoriExecutable);
    DirectoriExecutable = strdup((compat::WindowsPath(CarpetaSDE()) + "\\").c_str());
    g_servidor = s.carpeta;
}

void OmpleCapaSDE(CAPA_SDE *capa)
{
    IniciaCapaSDE(capa);
    CopiaCadenaAcotada(capa->Servidor, g_servidor.c_str(), sizeof capa->Servidor);
    strcpy(capa->Instancia, "5432");
    strcpy(capa->Database, kBaseSDE);
    strcpy(capa->Usuari, "talvera");
    strcpy(capa->Taula, "capa");
}

std::string PG() { return "PG:host=" + g_servidor + " dbname=" + kBaseSDE + " user=talvera"; }

// The description: kind, reference system, envelope, fields and the number of rows.
void BM_DescriuSDE(benchmark::State &state)
{
    PreparaSDE();
    for (auto _ : state) {
        CAPA_SDE capa;
        OmpleCapaSDE(&capa);
        char sr[80] = "";
        char **noms = nullptr;
        uint16_t n = 0;
        SE_STREAM stream = nullptr;
        int32_t files = -1;
        int executat = 0;
        if (ConnectaCapaSDE(&capa) || DescriuCapaSDE(&capa, nullptr, sr) != 0 || !DonaCampsCapaSDE(&capa, &noms, &n, nullptr) ||
            FnSDE.SE_stream_create(capa.Connexio, &stream) ||
            ConsultaRecompteSDE(&capa, nullptr, 0, nullptr, stream, nullptr, nullptr, nullptr, nullptr, 0, &files, &executat) != 1 ||
            files != kFilesSDE) {
            state.SkipWithError("the layer could not be described");
            return;
        }
        FnSDE.SE_stream_free(stream);
        AlliberaNomsCampsSDE(&noms, &n);
        TancaCapaSDE(&capa);
    }
}

void BM_OgrinfoSDE(benchmark::State &state)
{
    PreparaSDE();
    std::string ordre = "ogrinfo -ro -al -so " + tvbench::CometesShell(PG()) + " capa >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(ordre.c_str()) != 0) state.SkipWithError("ogrinfo (Debian package gdal-bin) failed");
}

// Every row: the attribute table's fields and the shape, each value written into a DBF record.
void BM_LlegeixSDE(benchmark::State &state)
{
    PreparaSDE();
    for (auto _ : state) {
        CAPA_SDE capa;
        OmpleCapaSDE(&capa);
        BDXP *taula = nullptr;
        int32_t *tipus = nullptr;
        SE_STREAM stream = nullptr;
        int executat = 0;
        int16_t forma = 0;
        if (ConnectaCapaSDE(&capa) || DescriuColumnesTaulaSDE(&capa, &taula, nullptr, &tipus, nullptr, 1) ||
            FnSDE.SE_stream_create(capa.Connexio, &stream) ||
            ConsultaRecompteSDE(&capa, taula, 0, &forma, stream, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &executat) != 1) {
            state.SkipWithError("the layer could not be read");
            return;
        }
        std::vector<char> registre(taula->BytesPerRegistre + 1), text(4096);
        std::vector<WCHAR> ample(4096);
        int64_t files = 0;
        while (FnSDE.SE_stream_fetch(stream) == 0) {
            for (uint32_t i = 0; i < taula->ncamps; i++)
                EscriuValorColumnaSDE(i, tipus[i], stream, (int16_t)(i + 1), taula, registre.data(), text.data(),
                                      ample.data(), 0);
            files++;
        }
        benchmark::DoNotOptimize(registre.data());
        if (files != kFilesSDE) state.SkipWithError("not every row was read");
        FnSDE.SE_stream_free(stream);
        AlliberaMemoriaGlobal(tipus);
        AlliberaBDXP(taula);
        TancaCapaSDE(&capa);
    }
}

void BM_PsqlSDE(benchmark::State &state)
{
    PreparaSDE();
    // The statement the stand-in sends for the same rows.
    std::string ordre = tvbench::PsqlBench(
        kBaseSDE, "-c " + tvbench::CometesShell("SELECT \"objectid\", \"nom\", \"valor\", \"codi\", \"alta\", "
                                                "ST_AsBinary(\"shape\") FROM \"capa\"") +
                      " >/dev/null");
    for (auto _ : state)
        if (std::system(ordre.c_str()) != 0) state.SkipWithError("psql failed");
}

// One import of a layer into the program's folder: the points of "capa" or the polygons of "parceles". 0 done.
int ImportaSDE(bool poligons)
{
    CAPA_SDE capa;
    OmpleCapaSDE(&capa);
    if (poligons) {
        strcpy(capa.Taula, "parceles");
        strcpy(capa.CampAssociacio, "objectid");
        capa.PredimensionaPol = capa.PredimensionaArc = 1;
    }
    std::string sortida = compat::WindowsPath(CarpetaSDE() + (poligons ? "/poligons.pol" : "/punts.pnt"));
    CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
    int r = ConnectaCapaSDE(&capa) || DescriuColumnesTaulaSDE(&capa, &capa.TaulaAtributs, nullptr, nullptr, nullptr, 1);
    if (!r)
        r = poligons ? ImportaLiniesPoligonsSDE(&capa, 0, 1, "plane", 0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr)
                     : ImportaPuntsSDE(&capa, 0, "plane", nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr);
    TancaCapaSDE(&capa);
    return r;
}

// The point import: the layer's 1,000,000 points with their attributes as a point file, its table and REL.
void BM_ImportaPuntsSDE(benchmark::State &state)
{
    PreparaSDE();
    for (auto _ : state)
        if (ImportaSDE(false)) {
            state.SkipWithError("the points could not be imported");
            return;
        }
}

// The polygon import: 100,000 polygons with their arcs, nodes, tables and RELs.
void BM_ImportaPoligonsSDE(benchmark::State &state)
{
    PreparaSDE();
    for (auto _ : state)
        if (ImportaSDE(true)) {
            state.SkipWithError("the polygons could not be imported");
            return;
        }
}

std::vector<std::string> OrdreOgr2ogr(const char *taula)
{
    return {"ogr2ogr", "-overwrite", "-f", "ESRI Shapefile", CarpetaSDE() + "/ogr_" + taula + ".shp", PG(), taula};
}

void Ogr2ogrSDE(benchmark::State &state, const char *taula)
{
    PreparaSDE();
    for (auto _ : state)
        if (!tvbench::ExecutaParell(OrdreOgr2ogr(taula))) state.SkipWithError("ogr2ogr (Debian package gdal-bin) failed");
}
void BM_Ogr2ogrPuntsSDE(benchmark::State &state) { Ogr2ogrSDE(state, "capa"); }
void BM_Ogr2ogrPoligonsSDE(benchmark::State &state) { Ogr2ogrSDE(state, "parceles"); }

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, tvbench::kAmbMissatges, "--sol")) return codi;
    // A child that imports once and ends, for the peak memory: --sol punts|poligons SERVER_FOLDER PROGRAM_FOLDER.
    if (argc == 5 && !strcmp(argv[1], "--sol")) {
        g_servidor = argv[3];
        g_carpeta_sol = argv[4];
        free(DirectoriExecutable);
        DirectoriExecutable = strdup((compat::WindowsPath(argv[4]) + "\\").c_str());
        int r = ImportaSDE(!strcmp(argv[2], "poligons"));
        TancaConnexionsSDE();
        return r ? 1 : 0;
    }
    if (!tvbench::HiHaParells({"ogr2ogr", "ogrinfo", "psql", "time"}, "gdal-bin, postgresql-client, time")) return 1;
    tvbench::Compara("describe a 1M-row layer", {{"ours", BM_DescriuSDE}, {"ogrinfo -al -so", BM_OgrinfoSDE}});
    tvbench::Compara("read the attributes of 1M rows", {{"ours", BM_LlegeixSDE}, {"psql client", BM_PsqlSDE}});
    tvbench::Compara("import 1M points", {{"ours", BM_ImportaPuntsSDE}, {"ogr2ogr to a shapefile", BM_Ogr2ogrPuntsSDE}});
    tvbench::Compara("import 100k polygons",
                     {{"ours", BM_ImportaPoligonsSDE}, {"ogr2ogr to a shapefile", BM_Ogr2ogrPoligonsSDE}});
    int r = tvbench::Executa(argc, argv, [](tvbench::ResumComparacions &) {
        std::printf("\nPeak memory of one import: largest resident set, MB (ours in a child of this program)\n");
        const std::string informe = CarpetaSDE() + "/memoria.txt", jo = tvbench::ProgramaPropi();
        for (const char *cas : {"punts", "poligons"}) {
            const double nostre = tvbench::PicMemoriaPrograma({jo, "--sol", cas, g_servidor, CarpetaSDE()}, informe);
            const double ogr = tvbench::PicMemoriaPrograma(OrdreOgr2ogr(strcmp(cas, "punts") ? "parceles" : "capa"), informe);
            std::printf("%-10s ours %8.1f   ogr2ogr %8.1f\n", cas, nostre, ogr);
        }
    });
    TancaConnexionsSDE();
    std::error_code e;
    fs::remove_all(CarpetaSDE(), e);
    return r;
}
