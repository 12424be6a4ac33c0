// Topology editing on a polygon layer made from a generated grid network (the grid of capa_poligons_bench.h:
// square cells whose edges are split into arcs at pseudo-nodes): the reversal of an arc, and the split of an
// arc at the middle of its segment followed by the join of its two parts through the new pseudo-node. The
// same network is a PostGIS topology (the topology extension of postgresql-15-postgis-3, on a server of its
// own on a Unix socket), where ST_ModEdgeSplit and ST_ModEdgeHeal do the same split and heal of its edges,
// timed inside the server. The edits of ours run on layers of about 10,000 and about 1,000,000 arcs: each edit
// rewrites the part of the arc, node and polygon files behind the changed records (the files' tails move),
// so its cost grows with the layer; PostGIS's grows with its indexes. The per-edit times are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <glob.h>
#include <map>
#include <string>
#include <unistd.h>

#include "capa_poligons_bench.h"
#include "comparacio.h"
#include "us_bench.h"
#include "compat/paths.h"
#include "general/stb.h"
#include "general/fitxer.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "topo/GiraArc.h"
#include "topo/ciclarX.h"
#include "vector/TopDBF_taules.h"
#include "vector/enllac_capes.h"

namespace {

namespace fs = std::filesystem;

// The two layers: 50 x 40 cells (10,230 arcs) and 500 x 400 (1,002,300 arcs).
capabench::CapesBench g_capes_gira("bench_gira", {{50, 40}, {500, 400}});
const int kEdicionsGira = 20;

std::string CometesGira(const std::string &s)
{
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

const std::string &CarpetaGira() { return g_capes_gira.Carpeta(); }

const capabench::Geometria &CapaGira(int i) { return g_capes_gira.Capa(i); }

// The arcs edited: horizontal edges' first pieces, spread over the layer.
uint32_t ArcEditatGira(const capabench::Geometria &g, int k)
{
    uint32_t a = (uint32_t)((uint64_t)g.n_arcs / 2 / (kEdicionsGira + 1) * (k + 1));
    return a - a % 3;
}

std::map<std::string, double> g_per_edicio_gira;

void BM_InverteixGira(benchmark::State &state)
{
    const capabench::Geometria &g = CapaGira((int)state.range(0));
    const std::string pol = g.base + ".pol", arc = g.base + ".arc";
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < kEdicionsGira; k++)
            if (InverteixArc(pol.c_str(), arc.c_str(), ArcEditatGira(g, k), nullptr, nullptr, nullptr, nullptr) != 0) {
                state.SkipWithError("reversal failed");
                return;
            }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        g_per_edicio_gira["reverse/" + std::to_string(g.n_arcs)] = s / kEdicionsGira * 1e3;
    }
}

void BM_ParteixUneixGira(benchmark::State &state)
{
    const capabench::Geometria &g = CapaGira((int)state.range(0));
    const std::string pol = g.base + ".pol", arc = g.base + ".arc";
    const uint8_t opcions[3] = {0, 0, 0};
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < kEdicionsGira; k++) {
            const uint32_t a = ArcEditatGira(g, k);
            const PUNT_2D *v = &g.vertexs[g.inici_arc[a]];
            const PUNT_2D mig{(v[0].x + v[1].x) / 2, (v[0].y + v[1].y) / 2};
            if (ParteixArc(pol.c_str(), arc.c_str(), a, 0, &mig, nullptr, nullptr, 0, nullptr, -1, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr) != 0 ||
                UneixArcs(pol.c_str(), arc.c_str(), a, g.n_arcs, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, opcions) != UNIO_ARCS_FETA) {
                state.SkipWithError("split or join failed");
                return;
            }
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        g_per_edicio_gira["split and join/" + std::to_string(g.n_arcs)] = s / kEdicionsGira * 1e3;
    }
}

// ---- PostGIS ----

std::string LlibreriaGira(const char *patro)
{
    glob_t g{};
    std::string r;
    if (glob(patro, 0, nullptr, &g) == 0 && g.gl_pathc > 0) r = g.gl_pathv[g.gl_pathc - 1];
    globfree(&g);
    return r;
}

std::string ComandaPGGira(const std::string &ordre) { return geteuid() == 0 ? "runuser -u nobody -- " + ordre : ordre; }

struct ServidorGira {
    std::string carpeta, binaris;
    bool en_marxa = false;
    ~ServidorGira()
    {
        if (en_marxa)
            std::system(ComandaPGGira(binaris + "/pg_ctl -D " + CometesGira(carpeta + "/dades") +
                                      " -m immediate -w stop >/dev/null 2>&1")
                            .c_str());
        if (!carpeta.empty()) std::system(("rm -rf " + CometesGira(carpeta)).c_str());
    }
};

ServidorGira g_servidor_gira;

// psql's answer to the text, without the last line break.
std::string PsqlGira(const std::string &sql)
{
    // Through a file: a text of many rows passes what one argument may hold.
    const std::string fitxer = CarpetaGira() + "/ordre.sql";
    if (FILE *f = std::fopen(fitxer.c_str(), "wb")) {
        std::fwrite(sql.data(), 1, sql.size(), f);
        std::fclose(f);
    }
    std::string ordre = "psql -X -q -A -t -v ON_ERROR_STOP=1 -h " + CometesGira(g_servidor_gira.carpeta) +
                        " -U talvera -d topo -f " + CometesGira(fitxer) + " 2>&1";
    FILE *p = popen(ordre.c_str(), "r");
    std::string r;
    char b[4096];
    size_t n;
    while (p && (n = fread(b, 1, sizeof b, p)) > 0) r.append(b, n);
    if (!p || pclose(p) != 0) {
        std::fprintf(stderr, "psql failed: %s\n", r.c_str());
        std::exit(1);
    }
    while (!r.empty() && r.back() == '\n') r.pop_back();
    return r;
}

// The server, and the small layer's network as a topology "t" whose edges are its arcs.
void PreparaPostgisGira()
{
    static bool fet = false;
    if (fet) return;
    fet = true;
    ServidorGira &s = g_servidor_gira;
    std::string pg_ctl = LlibreriaGira("/usr/lib/postgresql/*/bin/pg_ctl");
    if (pg_ctl.empty()) {
        std::fprintf(stderr, "the PostgreSQL server (Debian package postgresql) is not installed\n");
        std::exit(1);
    }
    s.binaris = pg_ctl.substr(0, pg_ctl.size() - 7);
    char plantilla[] = "/tmp/talvera-bgira-XXXXXX";
    s.carpeta = mkdtemp(plantilla);
    std::string q = CometesGira(s.carpeta);
    if (geteuid() == 0) std::system(("chown nobody " + q).c_str());
    std::string opcions = "-k " + s.carpeta + " -c listen_addresses= -c fsync=off -c full_page_writes=off";
    bool ok = std::system(ComandaPGGira(s.binaris + "/initdb -D " + q + "/dades -A trust -U talvera -E UTF8 --locale=C "
                                                       "--no-sync >/dev/null 2>&1")
                              .c_str()) == 0 &&
              std::system(ComandaPGGira(s.binaris + "/pg_ctl -D " + q + "/dades -l " + q + "/servidor.log -w -t 300 -o " +
                                        CometesGira(opcions) + " start >/dev/null 2>&1")
                              .c_str()) == 0;
    if (!ok) {
        std::fprintf(stderr, "the PostgreSQL server did not start\n");
        std::exit(1);
    }
    s.en_marxa = true;
    std::system(("psql -X -q -h " + q + " -U talvera -d postgres -c 'CREATE DATABASE topo' >/dev/null").c_str());
    PsqlGira("SET client_min_messages = warning; CREATE EXTENSION postgis; CREATE EXTENSION postgis_topology");
    PsqlGira("SELECT topology.CreateTopology('t', 0, 0)");
    const capabench::Geometria &g = CapaGira(0);
    std::string valors;
    char b[160];
    for (uint32_t a = 0; a < g.n_arcs; a++) {
        const PUNT_2D *v = &g.vertexs[g.inici_arc[a]];
        std::snprintf(b, sizeof b, "%s(%u,'LINESTRING(%.17g %.17g,%.17g %.17g)')", a ? "," : "", a, v[0].x, v[0].y,
                      v[1].x, v[1].y);
        valors += b;
    }
    PsqlGira("CREATE TABLE arcs (a integer PRIMARY KEY, g geometry); INSERT INTO arcs VALUES " + valors);
    PsqlGira("SELECT count(*) FROM (SELECT topology.TopoGeo_AddLineString('t', g, 0) FROM arcs ORDER BY a) x");
    // The split and heal of the edges of the arcs that ours edits, timed inside the server.
    PsqlGira("CREATE FUNCTION parteix_cura(arcs_editats integer[]) RETURNS double precision LANGUAGE plpgsql AS $$\n"
             "DECLARE t0 timestamptz; e integer; n integer; nova integer; p geometry; k integer; s double precision := 0;\n"
             "BEGIN\n"
             "  FOREACH k IN ARRAY arcs_editats LOOP\n"
             "    SELECT edge_id, ST_LineInterpolatePoint(geom, 0.5) INTO e, p FROM t.edge, arcs\n"
             "      WHERE arcs.a = k AND ST_Equals(geom, arcs.g);\n"
             "    t0 := clock_timestamp();\n"
             "    n := topology.ST_ModEdgeSplit('t', e, p);\n"
             "    SELECT edge_id INTO nova FROM t.edge WHERE start_node = n;\n"
             "    PERFORM topology.ST_ModEdgeHeal('t', e, nova);\n"
             "    s := s + extract(epoch FROM clock_timestamp() - t0);\n"
             "  END LOOP;\n"
             "  RETURN s;\n"
             "END $$");
}

void BM_PostgisGira(benchmark::State &state)
{
    PreparaPostgisGira();
    const capabench::Geometria &g = CapaGira(0);
    std::string llista = "ARRAY[";
    for (int k = 0; k < kEdicionsGira; k++) llista += (k ? "," : "") + std::to_string(ArcEditatGira(g, k));
    llista += "]";
    for (auto _ : state) {
        double s = std::strtod(PsqlGira("SELECT parteix_cura(" + llista + ")").c_str(), nullptr);
        state.SetIterationTime(s);
        g_per_edicio_gira["PostGIS split and heal/" + std::to_string(g.n_arcs)] = s / kEdicionsGira * 1e3;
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
    CapaGira(0);
    CapaGira(1);
    PreparaPostgisGira();
    tvbench::Costat parteix{"ours", BM_ParteixUneixGira, {0}}, postgis{"PostGIS topology", BM_PostgisGira, {0}};
    parteix.temps_manual = postgis.temps_manual = true;
    tvbench::Compara("split and join of 20 arcs, 10,230 arcs", {parteix, postgis});
    tvbench::Costat gran{"ours", BM_ParteixUneixGira, {1}};
    gran.temps_manual = true;
    tvbench::Compara("split and join of 20 arcs, 1,002,300 arcs", {gran});
    tvbench::Costat inv0{"ours", BM_InverteixGira, {0}}, inv1{"ours", BM_InverteixGira, {1}};
    inv0.temps_manual = inv1.temps_manual = true;
    tvbench::Compara("reversal of 20 arcs, 10,230 arcs", {inv0});
    tvbench::Compara("reversal of 20 arcs, 1,002,300 arcs", {inv1});
    int r = tvbench::Executa(argc, argv, [](tvbench::ResumComparacions &) {
        for (const auto &p : g_per_edicio_gira) std::printf("%s arcs: %.3f ms per edit\n", p.first.c_str(), p.second);
    });
    g_capes_gira.Esborra();
    FinalitzaStb();
    return r;
}
