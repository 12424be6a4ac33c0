// The import of Oracle Spatial layers through ODBC: 1,000,000 points and 100,000 polygons with a hole each,
// read through the tests' stand-in for Oracle's driver (Oracle's SQL texts answered by PostGIS through
// psqlODBC), against ogr2ogr reading the same PostGIS tables into shapefiles. Each side runs as a child
// process, so that its elapsed time (the server's work included for both) and its peak resident memory are
// its own. The PostgreSQL server runs on a Unix socket in a temporary folder (as the user nobody under
// root) and is stopped at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "compat/paths.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "metadata/qualitat_procesactual.h"
#include "sdo/sdotop.h"
#include "sdo/enllac_sdo.h"

#include "comparacio.h"
#include "inici_bench.h"

namespace {

namespace fs = std::filesystem;

// The counts go both into the SQL that fills the tables and into the comparison titles. The
// coordinates must stay inside the extents written to the dictionary: with 1,000,000 points, x
// ends at 400000 + 999 * 10.5 = 410489.5 and y at 4500000 + 1000 * 10.25 = 4510250, below the
// limits of 500000 and 4600000.
constexpr int kPuntsSDO = 1000000;
constexpr int kPoligonsSDO = 100000;

// Makes one shell word of any text. A quote inside closes the quoted part, adds an escaped quote
// and opens it again, so a'b becomes 'a'\''b'. The SQL passed with -c depends on this, being full
// of single quotes.
std::string CometesSDO(const std::string &s)
{
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// The pid in the name is read once, at the first call; a child forked after that inherits the same
// path instead of making one with its own pid.
const std::string &CarpetaSDO()
{
    static std::string c = [] {
        std::string d = fs::temp_directory_path().string() + "/bench_sdo_" + std::to_string(getpid());
        fs::create_directories(d);
        return d;
    }();
    return c;
}

// Gives the first match in glob's sorted order, or an empty text when nothing matches, which the
// caller takes as not installed.
std::string LlibreriaSDO(const char *patro)
{
    glob_t g{};
    std::string r;
    if (glob(patro, 0, nullptr, &g) == 0 && g.gl_pathc > 0) r = g.gl_pathv[0];
    globfree(&g);
    return r;
}

// PostgreSQL's initdb and pg_ctl refuse to run as root, hence the change of user there.
std::string ComandaPGSDO(const std::string &ordre) { return geteuid() == 0 ? "runuser -u nobody -- " + ordre : ordre; }

// Owns the server's folder and process. The one instance is static, so the destructor runs at a
// normal end and also after std::exit, and each member is set only once there is something to
// undo: an empty carpeta removes nothing, and en_marxa false stops nothing.
struct ServidorPGSDO {
    std::string carpeta, binaris;
    bool en_marxa = false;
    ~ServidorPGSDO()
    {
        // The stop waits for the server to end before its folder is deleted below. Immediate mode
        // skips the closing checkpoint, as the data is thrown away.
        if (en_marxa)
            std::system(ComandaPGSDO(binaris + "/pg_ctl -D " + CometesSDO(carpeta + "/dades") +
                                     " -m immediate -w stop >/dev/null 2>&1")
                            .c_str());
        if (!carpeta.empty()) std::system(("rm -rf " + CometesSDO(carpeta)).c_str());
    }
};

// The arguments go to the shell as they are, so callers quote them with CometesSDO. ON_ERROR_STOP
// makes psql end with a nonzero status at the first failing statement of a script, so true means
// that all of it ran.
bool PsqlSDO(const std::string &carpeta, const std::string &arguments)
{
    return std::system(("psql -X -q -v ON_ERROR_STOP=1 -h " + CometesSDO(carpeta) + " -U talvera -d sdo " + arguments +
                        " >/dev/null")
                           .c_str()) == 0;
}

// The server, a database "sdo" with Oracle's dictionary over PostGIS, and the two layers.
ServidorPGSDO &ServidorSDO()
{
    // Made at the first call and shared by later ones. A failed step that is checked ends the
    // process, so callers need no test of the result.
    static ServidorPGSDO s;
    static bool fet = false;
    if (fet) return s;
    fet = true;
    std::string pg_ctl = LlibreriaSDO("/usr/lib/postgresql/*/bin/pg_ctl");
    if (pg_ctl.empty()) {
        std::fprintf(stderr, "the PostgreSQL server (Debian package postgresql) is not installed\n");
        std::exit(1);
    }
    // Cuts the 7 characters of "/pg_ctl": /usr/lib/postgresql/15/bin/pg_ctl leaves
    // /usr/lib/postgresql/15/bin, where initdb is found too.
    s.binaris = pg_ctl.substr(0, pg_ctl.size() - 7);
    char *plantilla = tvbench::PlantillaTemporal("talvera-bsdo-XXXXXX");
    s.carpeta = mkdtemp(plantilla);
    std::string q = CometesSDO(s.carpeta);
    // mkdtemp makes the folder for its owner alone, so under root it must be handed to nobody
    // before initdb can write in it.
    if (geteuid() == 0) std::system(("chown nobody " + q).c_str());
    // With no listen address there is no TCP port; 5432 only forms part of the socket's name in
    // this folder, so another server on the machine does not clash. Durability is switched off
    // because the data is disposable.
    std::string opcions = "-k " + s.carpeta + " -c listen_addresses= -c fsync=off -c full_page_writes=off";
    // The start is tried only if initdb succeeded, and -w holds it until the server accepts
    // connections (300 s at most), so psql can be called straight after.
    bool ok = std::system(ComandaPGSDO(s.binaris + "/initdb -D " + q + "/dades -A trust -U talvera -E UTF8 --locale=C "
                                                     "--no-sync >/dev/null 2>&1")
                              .c_str()) == 0 &&
              std::system(ComandaPGSDO(s.binaris + "/pg_ctl -D " + q + "/dades -l " + q + "/servidor.log -w -t 300 -o " +
                                       CometesSDO(opcions) + " start >/dev/null 2>&1")
                              .c_str()) == 0;
    if (!ok) {
        std::fprintf(stderr, "the PostgreSQL server did not start\n");
        std::exit(1);
    }
    s.en_marxa = true;
    // Goes through the database postgres, since PsqlSDO connects to sdo, which does not exist yet.
    std::system(("psql -X -q -h " + q + " -U talvera -d postgres -c 'CREATE DATABASE sdo' >/dev/null").c_str());
    // A setting of the database applies to sessions opened from now on, so it reaches the later
    // psql calls and the driver's connections alike.
    std::system(("psql -X -q -h " + q + " -U talvera -d postgres -c " +
                 CometesSDO("ALTER DATABASE sdo SET search_path = \"GIS\", public") + " >/dev/null")
                    .c_str());
    // Must run before the layers are made: their SQL inserts into sdo_geom_metadata_table and uses
    // the type sdo_dim_element.
    std::string sql = std::string(TALVERA_SOURCE_DIR) + "/tests/sdo/oracle_pg/oracle_pg.sql";
    if (!PsqlSDO(s.carpeta, "-f " + CometesSDO(sql))) {
        std::fprintf(stderr, "PostGIS (Debian package postgresql-15-postgis-3) or the dictionary failed\n");
        std::exit(1);
    }
    // Integer division makes the rows of both grids. Polygon 501 has x = 400000 + 1 * 10 = 400010
    // and y = 4500000 + 1 * 10 = 4500010. Squares of side 9 stand 10 apart, so neighbours never
    // touch, and each has a hole of side 3, leaving an area of 81 - 9 = 72. The shell runs
    // counterclockwise and the hole clockwise.
    const std::string taules =
        "CREATE TABLE \"GIS\".\"PUNTS\" (\"ID\" integer PRIMARY KEY, \"NOM\" varchar(24), \"VALOR\" numeric(10,3), "
        "\"GEOM\" geometry);"
        "INSERT INTO \"GIS\".\"PUNTS\" SELECT i, 'Punt ' || (i % 5000), (i % 9973) / 8.0, "
        "ST_SetSRID(ST_MakePoint(400000 + (i % 1000) * 10.5, 4500000 + (i / 1000) * 10.25), 25831) "
        "FROM generate_series(1, " + std::to_string(kPuntsSDO) + ") i;"
        "INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'PUNTS', 'GEOM', ARRAY[ROW('X', 400000, 500000, 0.005)"
        "::sdo_dim_element, ROW('Y', 4500000, 4600000, 0.005)::sdo_dim_element], 25831);"
        "CREATE TABLE \"GIS\".\"POLIGONS\" (\"ID\" integer PRIMARY KEY, \"NOM\" varchar(24), \"GEOM\" geometry);"
        "INSERT INTO \"GIS\".\"POLIGONS\" SELECT i, 'Parcel\xC2\xB7la ' || i, ST_SetSRID(ST_MakePolygon("
        "ST_MakeLine(ARRAY[ST_MakePoint(x, y), ST_MakePoint(x + 9, y), ST_MakePoint(x + 9, y + 9), "
        "ST_MakePoint(x, y + 9), ST_MakePoint(x, y)]), ARRAY[ST_MakeLine(ARRAY[ST_MakePoint(x + 3, y + 3), "
        "ST_MakePoint(x + 3, y + 6), ST_MakePoint(x + 6, y + 6), ST_MakePoint(x + 6, y + 3), "
        "ST_MakePoint(x + 3, y + 3)])]), 25831) FROM (SELECT i, 400000 + (i % 500) * 10.0 AS x, "
        "4500000 + (i / 500) * 10.0 AS y FROM generate_series(1, " + std::to_string(kPoligonsSDO) + ") i) t;"
        "INSERT INTO sdo_geom_metadata_table VALUES ('GIS', 'POLIGONS', 'GEOM', ARRAY[ROW('X', 400000, 500000, 0.005)"
        "::sdo_dim_element, ROW('Y', 4500000, 4600000, 0.005)::sdo_dim_element], 25831);"
        "ANALYZE;";
    if (!PsqlSDO(s.carpeta, "-c " + CometesSDO(taules))) {
        std::fprintf(stderr, "the layers could not be made\n");
        std::exit(1);
    }
    return s;
}

// The stand-in driver in a private odbcinst.ini, a file DSN, and one REL per layer.
void PreparaODBCSDO()
{
    static bool fet = false;
    if (fet) return;
    fet = true;
    const std::string driver = TALVERA_DRIVER_ORACLE_PG;
    if (driver.empty()) {
        std::fprintf(stderr, "the PostgreSQL ODBC driver (Debian package odbc-postgresql) is not installed: the "
                             "stand-in for Oracle's driver was not built\n");
        std::exit(1);
    }
    const std::string &c = CarpetaSDO();
    // The unnamed streams are destroyed at the end of their statement, so each file is flushed and
    // closed before anything reads it.
    std::ofstream(c + "/odbcinst.ini") << "[Talvera Oracle]\nDriver=" << driver << "\nSetup=" << driver << "\n";
    std::ofstream(c + "/odbc.ini") << "";
    // These variables point unixODBC at the private files instead of the system's. They are set in
    // the parent before the fork, so the importing children inherit them.
    setenv("ODBCSYSINI", c.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (c + "/odbc.ini").c_str(), 1);
    std::ofstream(c + "/oracle.dsn") << "[ODBC]\nDRIVER=Talvera Oracle\nServername=" << ServidorSDO().carpeta
                                     << "\nPort=5432\nDatabase=sdo\nUsername=talvera\nUpdatableCursors=0\n";
    // The program's folder holds the reference-system catalogue as an installation has it (res/'s tables,
    // linked), so that the layer's SRID is looked up as it would be there.
    for (const auto &f : fs::directory_iterator(std::string(TALVERA_SOURCE_DIR) + "/res")) {
        std::string nom = f.path().filename().string();
        if (f.path().extension() == ".dbf" || nom == "M_ValPrj.ini") {
            // With an error code, a link that already exists or cannot be made does not throw.
            std::error_code e;
            fs::create_symlink(f.path(), c + "/" + nom, e);
        }
    }
    // The library owns the program's folder text and frees it at the end.
    free(DirectoriExecutable);
    DirectoriExecutable = strdup((compat::WindowsPath(c) + "\\").c_str());
    // BM_ImportaSDO builds the same names, folder, table and .rel, so both places must change
    // together.
    for (const char *taula : {"PUNTS", "POLIGONS"})
        std::ofstream(c + "/" + taula + ".rel")
            << "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\nVers=5\nSubVers=0\n[METADADES]\n"
               "hierarchyLevelName=##CapaFullDeGeoDatabase##\n[TAULA_PRINCIPAL]\nvia=ODBC_SDO\nNomFitxer="
            << c << "/oracle.dsn\nTaula=" << taula << "\n";
}

// Peak resident memory of each side's last child, in kB, and the own processor seconds of each of its
// children (the server's work left out).
std::map<std::string, long> g_pic_sdo;
// Filled in the parent from what wait4 reports, since whatever a child writes in its own copy of
// these maps is lost when it ends.
std::map<std::string, std::vector<double>> g_cpu_sdo;

// Takes a copy because it sorts. {4, 1, 2, 3} gives (2 + 3) / 2 = 2.5; an empty list gives 0,
// which the summary in main treats as not measured.
double MedianaSDO(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Runs the work in a child; its elapsed time is the iteration's.
template <typename F> void FillSDO(benchmark::State &state, const std::string &nom, F feina)
{
    for (auto _ : state) {
        auto inici = std::chrono::steady_clock::now();
        pid_t pid = fork();
        // _exit skips the static destructors; a plain exit would run ServidorPGSDO's in the child
        // and stop the server that the parent still needs.
        if (pid == 0) _exit(feina());
        int estat = 0;
        rusage u{};
        // wait4 also counts the descendants that the child has waited for, which is how ogr2ogr, a
        // process of its own under the child, gets into the figures. A child that was killed or
        // returned nonzero ends the runs of this benchmark.
        if (pid < 0 || wait4(pid, &estat, 0, &u) != pid || !WIFEXITED(estat) || WEXITSTATUS(estat) != 0) {
            state.SkipWithError((nom + " failed").c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - inici).count());
        g_pic_sdo[nom] = u.ru_maxrss;
        g_cpu_sdo[nom].push_back(double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                                 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec));
    }
}

void BM_ImportaSDO(benchmark::State &state)
{
    // Done before the loop, so that starting the server and filling the tables is not timed.
    PreparaODBCSDO();
    const bool poligons = state.range(0) != 0;
    const std::string taula = poligons ? "POLIGONS" : "PUNTS";
    FillSDO(state, taula + "/ours", [&]() {
        const std::string sortida = CarpetaSDO() + "/nostre_" + taula + (poligons ? ".pol" : ".pnt");
        CAPA_SDO capa;
        // Opened inside the child, so no connection is shared across the fork. The returned value
        // becomes the child's exit status, where nonzero means failure.
        if (ObreCapaSDO((CarpetaSDO() + "/" + taula + ".rel").c_str(), 0, &capa, 1)) return 1;
        CopiaCadenaAcotada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
        int r = poligons ? ImportaLiniesPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, 0, nullptr)
                         : ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, 0, nullptr);
        TancaCapaSDO(&capa);
        return r;
    });
}

void BM_ImportaSDOOgr2ogr(benchmark::State &state)
{
    // Called in the parent so that the server belongs to it; the call inside the child then only
    // reads the folder.
    ServidorSDO();
    const bool poligons = state.range(0) != 0;
    const std::string taula = poligons ? "POLIGONS" : "PUNTS";
    FillSDO(state, taula + "/ogr2ogr", [&]() {
        const std::string sortida = CarpetaSDO() + "/ogr_" + taula + ".shp";
        std::error_code ec;
        // ogr2ogr without -overwrite fails on a layer that is already there, so the files of the
        // previous iteration go first. The error code lets missing ones pass.
        for (const char *ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
            fs::remove(CarpetaSDO() + "/ogr_" + taula + ext, ec);
        std::string pg = "PG:host=" + ServidorSDO().carpeta + " user=talvera dbname=sdo";
        return tvbench::ExecutaParell({"ogr2ogr", "-f", "ESRI Shapefile", sortida, pg, "GIS." + taula}) ? 0 : 1;
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapesSDO, tvbench::kAmbMissatges)) return codi;
    EnregistraLlinatge = 0;
    if (!tvbench::HiHaParells({"ogr2ogr"}, "gdal-bin")) return 1;
    ServidorSDO();
    for (int64_t poligons : {int64_t(0), int64_t(1)}) {
        tvbench::Costat nostre{"ours", BM_ImportaSDO, {poligons}};
        tvbench::Costat ogr{"ogr2ogr to shapefile", BM_ImportaSDOOgr2ogr, {poligons}};
        // FillSDO sets the time of each iteration itself; the processor time of this process would
        // miss the children's work.
        nostre.temps_manual = ogr.temps_manual = true;
        tvbench::Compara(poligons ? "import of " + std::to_string(kPoligonsSDO) + " polygons with a hole"
                                  : "import of " + std::to_string(kPuntsSDO) + " points",
                         {nostre, ogr});
    }
    int r = tvbench::Executa(argc, argv, [](tvbench::ResumComparacions &) {
        for (const auto &p : g_pic_sdo)
            std::printf("%s: peak resident memory %ld kB, own processor time %.2f s (median of %zu)\n", p.first.c_str(),
                        p.second, MedianaSDO(g_cpu_sdo[p.first]), g_cpu_sdo[p.first].size());
        // The same ratio on own processor time, the server's share left out of both sides.
        for (const char *taula : {"PUNTS", "POLIGONS"}) {
            // The keys must match the names given to FillSDO. A side that did not run yields an
            // empty list and a median of 0, and its ratio is left out. With 6 s for ogr2ogr and 2
            // s for ours it prints 3.00, so above 1 ours used less.
            double nostre = MedianaSDO(g_cpu_sdo[std::string(taula) + "/ours"]);
            double ogr = MedianaSDO(g_cpu_sdo[std::string(taula) + "/ogr2ogr"]);
            if (nostre > 0 && ogr > 0) std::printf("%s: ratio on own processor time %.2f\n", taula, ogr / nostre);
        }
    });
    std::error_code ec;
    // Removes only the ODBC files and the outputs; the server's folder goes later, with the static
    // ServidorPGSDO.
    fs::remove_all(CarpetaSDO(), ec);
    FinalitzaStb();
    return r;
}
