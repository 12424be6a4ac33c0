// Topology editing on a polygon layer made from a generated grid network (the grid of capa_poligons_bench.h:
// square cells whose edges are split into arcs at pseudo-nodes): the reversal of an arc, and the split of an
// arc at the middle of its segment followed by the join of its two parts through the new pseudo-node. The
// same network is a PostGIS topology (the topology extension of postgresql-15-postgis-3, on the benches'
// server on a Unix socket), where ST_ModEdgeSplit and ST_ModEdgeHeal do the same split and heal of its edges,
// timed inside the server. The edits of ours run on layers of about 10,000 and about 1,000,000 arcs: each edit
// rewrites the part of the arc, node and polygon files behind the changed records (the files' tails move),
// so its cost grows with the layer; PostGIS's grows with its indexes. The per-edit times are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "capa_poligons_bench.h"
#include "comparacio.h"
#include "servidor_pg_bench.h"
#include "inici_bench.h"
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

// psql's answer to the text, without the last line break.
std::string PsqlGira(const std::string &sql) { return tvbench::ExecutaSQLBench("topo", sql, CarpetaGira() + "/ordre.sql"); }

// The server, and the small layer's network as a topology "t" whose edges are its arcs.
void PreparaPostgisGira()
{
    static bool fet = false;
    if (fet) return;
    fet = true;
    tvbench::CreaBaseBench("topo");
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
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, tvbench::kAmbMissatges)) return codi;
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
