// Topology editing on a polygon layer made from a generated grid network (the grid of capa_poligons_bench.h:
// square cells whose edges are split into arcs at pseudo-nodes): the reversal of an arc, and the split of an
// arc at the middle of its segment followed by the join of its two parts through the new pseudo-node. The
// same network is a PostGIS topology (the topology extension of postgresql-15-postgis-3, on the benches'
// server on a Unix socket), where ST_ModEdgeSplit and ST_ModEdgeHeal do the same split and heal of its edges,
// timed inside the server. The edits run on layers of about 1,000, 10,000, 100,000 and 1,000,000 arcs, ours
// and PostGIS side by side: the topologies are loaded once per size straight into their tables from the
// layer's own arcs, nodes and cells (topologia_pg_bench.h; the load time is printed, and those up to 20,000
// arcs are checked with ValidateTopology); the 1,000,000-arc one (about a minute to load) is left out with
// TALVERA_BENCH_GIRA_PG_SENSE_1M=1. The per-edit times and the ratios (PostGIS / ours) are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "capa_poligons_bench.h"
#include "comparacio.h"
#include "servidor_pg_bench.h"
#include "topologia_pg_bench.h"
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

// The layers: 16 x 12 cells (about 1,000 arcs), 50 x 40 (10,230), 160 x 125 (about 100,000) and 500 x 400
// (1,002,300).
capabench::CapesBench g_capes_gira("bench_gira", {{16, 12}, {50, 40}, {160, 125}, {500, 400}});
const int kMidesGira = 4;
const int kEdicionsGira = 20;

const std::string &CarpetaGira() { return g_capes_gira.Carpeta(); }

const capabench::Geometria &CapaGira(int i) { return g_capes_gira.Capa(i); }

// The arcs edited: horizontal edges' first pieces, spread over the layer.
uint32_t ArcEditatGira(const capabench::Geometria &g, int k)
{
    uint32_t a = (uint32_t)((uint64_t)g.n_arcs / 2 / (kEdicionsGira + 1) * (k + 1));
    return a - a % 3;
}

// Per-edit times of every repetition; the median is printed.
std::map<std::string, std::vector<double>> g_per_edicio_gira;

double MedianaEdicio(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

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
        g_per_edicio_gira["reverse/" + std::to_string(g.n_arcs)].push_back(s / kEdicionsGira * 1e3);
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
        g_per_edicio_gira["split and join/" + std::to_string(g.n_arcs)].push_back(s / kEdicionsGira * 1e3);
    }
}

// ---- PostGIS ----

// psql's answer to the text, without the last line break.
std::string PsqlGira(const std::string &sql) { return tvbench::ExecutaSQLBench("topo", sql, CarpetaGira() + "/ordre.sql"); }

std::map<int, tvbench::CarregaTopologiaPG> g_carrega_gira; // each size's topology: its load and check
// Topologies up to this size are checked with ValidateTopology once loaded.
const uint32_t kArcsValidats = 20000;

// The server, and layer i's network as a topology "t<i>" whose edges are its arcs (arc k edge k + 1), loaded
// directly.
void PreparaPostgisGira(int i)
{
    static bool base = false;
    if (!base) {
        base = true;
        tvbench::CreaBaseBench("topo");
        PsqlGira("SET client_min_messages = warning; CREATE EXTENSION postgis; CREATE EXTENSION postgis_topology");
        // The split and heal of the edges of the arcs that ours edits, timed inside the server.
        PsqlGira("CREATE FUNCTION parteix_cura(topo text, arcs_editats integer[]) RETURNS double precision LANGUAGE plpgsql AS $$\n"
                 "DECLARE t0 timestamptz; e integer; n integer; nova integer; p geometry; k integer; s double precision := 0;\n"
                 "BEGIN\n"
                 "  FOREACH k IN ARRAY arcs_editats LOOP\n"
                 "    e := k + 1;\n"
                 "    EXECUTE format('SELECT ST_LineInterpolatePoint(geom, 0.5) FROM %I.edge WHERE edge_id = $1', topo) INTO p USING e;\n"
                 "    t0 := clock_timestamp();\n"
                 "    n := topology.ST_ModEdgeSplit(topo, e, p);\n"
                 "    EXECUTE format('SELECT edge_id FROM %I.edge WHERE start_node = $1', topo) INTO nova USING n;\n"
                 "    PERFORM topology.ST_ModEdgeHeal(topo, e, nova);\n"
                 "    s := s + extract(epoch FROM clock_timestamp() - t0);\n"
                 "  END LOOP;\n"
                 "  RETURN s;\n"
                 "END $$");
    }
    if (g_carrega_gira.count(i)) return;
    const capabench::Geometria &g = CapaGira(i);
    g_carrega_gira[i] = tvbench::CarregaTopologiaGraellaPG("topo", "t" + std::to_string(i), g, CarpetaGira(), g.n_arcs <= kArcsValidats);
}

void BM_PostgisGira(benchmark::State &state)
{
    const int i = (int)state.range(0);
    PreparaPostgisGira(i);
    const capabench::Geometria &g = CapaGira(i);
    std::string llista = "ARRAY[";
    for (int k = 0; k < kEdicionsGira; k++) llista += (k ? "," : "") + std::to_string(ArcEditatGira(g, k));
    llista += "]";
    for (auto _ : state) {
        double s = std::strtod(PsqlGira("SELECT parteix_cura('t" + std::to_string(i) + "', " + llista + ")").c_str(), nullptr);
        state.SetIterationTime(s);
        g_per_edicio_gira["PostGIS split and heal/" + std::to_string(g.n_arcs)].push_back(s / kEdicionsGira * 1e3);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, tvbench::kAmbMissatges)) return codi;
    const bool pg_1m = tvbench::Entorn("TALVERA_BENCH_GIRA_PG_SENSE_1M", 0) == 0;
    for (int i = 0; i < kMidesGira; i++) {
        const capabench::Geometria &g = CapaGira(i);
        const bool amb_postgis = i < 3 || pg_1m;
        if (amb_postgis) PreparaPostgisGira(i);
        const std::string n = std::to_string(g.n_arcs);
        tvbench::Costat parteix{"ours", BM_ParteixUneixGira, {i}}, postgis{"PostGIS topology", BM_PostgisGira, {i}};
        parteix.temps_manual = postgis.temps_manual = true;
        if (amb_postgis)
            tvbench::Compara("split and join of 20 arcs, " + n + " arcs", {parteix, postgis});
        else
            tvbench::Compara("split and join of 20 arcs, " + n + " arcs", {parteix});
    }
    for (int i = 0; i < kMidesGira; i++) {
        tvbench::Costat inv{"ours", BM_InverteixGira, {i}};
        inv.temps_manual = true;
        tvbench::Compara("reversal of 20 arcs, " + std::to_string(CapaGira(i).n_arcs) + " arcs", {inv});
    }
    int r = tvbench::Executa(argc, argv, [](tvbench::ResumComparacions &) {
        for (const auto &p : g_per_edicio_gira) std::printf("%s arcs: %.3f ms per edit (median)\n", p.first.c_str(), MedianaEdicio(p.second));
        for (int i = 0; i < kMidesGira; i++) {
            const std::string n = std::to_string(CapaGira(i).n_arcs);
            const auto o = g_per_edicio_gira.find("split and join/" + n), p = g_per_edicio_gira.find("PostGIS split and heal/" + n);
            if (o != g_per_edicio_gira.end() && p != g_per_edicio_gira.end())
                std::printf("split and join, %s arcs: PostGIS / ours = %.3f\n", n.c_str(), MedianaEdicio(p->second) / MedianaEdicio(o->second));
        }
        for (const auto &[i, c] : g_carrega_gira) {
            std::printf("PostGIS topology of %u arcs loaded in %.1f s", CapaGira(i).n_arcs, c.segons);
            if (c.segons_validacio >= 0) std::printf(" (ValidateTopology: sound, %.1f s)", c.segons_validacio);
            std::printf("\n");
        }
    });
    g_capes_gira.Esborra();
    FinalitzaStb();
    return r;
}
