// Polygon editing on polygon layers made from a generated grid network (the grid of capa_poligons_bench.h:
// square cells whose edges are split into arcs at pseudo-nodes), at about 1,000, 10,000, 100,000 and
// 1,000,000 arcs (about 200, 2,000, 20,000 and 200,000 polygons):
// a cell split along its diagonal (the diagonal added as an arc, then the polygon split along it) and the
// two pieces merged again (the merge, then the diagonal deleted); the split and the merge alone are also
// printed. The same edits in a PostGIS topology (the topology extension of postgresql-15-postgis-3, on the
// benchmarks' own server on a Unix socket) are ST_AddEdgeModFace and ST_RemEdgeModFace, timed twice: inside
// the server, all the edits in one call of a function (one transaction, nothing synced: fsync and
// full_page_writes off), and at the client as a user's edits are made, each split and each merge a
// transaction of its own committed from the client over a kept session and synced (fsync, full_page_writes
// and synchronous_commit on), as each of ours is made durable before it returns. They run on the same layers
// loaded (without syncing) once per size straight into the topology's tables (topologia_pg_bench.h; the load
// time is printed, and the topologies up to 20,000 arcs are checked with ValidateTopology); the 1,000,000-arc
// one (about a minute to load) is left out with TALVERA_BENCH_GIRA_PG_SENSE_1M=1. The per-edit times of every
// size and the ratios (PostGIS / ours) are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

#include "capa_poligons_bench.h"
#include "comparacio.h"
#include "servidor_pg_bench.h"
#include "topologia_pg_bench.h"
#include "inici_bench.h"
#include "compat/paths.h"
#include "general/fitxer.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "metadata/escriumd.h"
#include "metadata/metadades.h"
#include "topo/GiraArc.h"
#include "topo/GiraPol.h"
#include "topo/GiraPol_fusio.h"
#include "topo/ciclarX.h"
#include "vector/LibTop_topologia.h"
#include "vector/TopDBF_taules.h"
#include "vector/enllac_capes.h"

namespace {

namespace fs = std::filesystem;

// The layers: 14 x 14, 44 x 44, 140 x 140 and 443 x 443 cells.
capabench::CapesBench g_capes_pol("bench_gira_pol", {{14, 14}, {44, 44}, {140, 140}, {443, 443}});
const int kMidesPol = 4;
const int kEdicionsPol = 5;

const std::string &CarpetaPol() { return g_capes_pol.Carpeta(); }

const capabench::Geometria &CapaPol(int i) { return g_capes_pol.Capa(i); }

// The cell edited by edit k: spread over the layer, away from its border.
void CellaEditadaPol(const capabench::Geometria &g, int k, uint32_t *i, uint32_t *j)
{
    *i = 1 + (g.cols - 2) * uint32_t(k + 1) / (kEdicionsPol + 1);
    *j = 1 + (g.files - 2) * uint32_t(k + 1) / (kEdicionsPol + 1);
}

// Per-edit times of every repetition; the median is printed.
std::map<std::string, std::vector<double>> g_per_edicio_pol;

double MedianaEdicio(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int32_t CostatPol(const std::string &pol, uint32_t a, int costat)
{
    FILE *f = std::fopen(pol.c_str(), "rb");
    int32_t v = -1;
    if (f && std::fseek(f, long(MIDA_CAPCALERA_VECTOR + 8ull * a + 4ull * costat), SEEK_SET) == 0 && std::fread(&v, 4, 1, f) != 1) v = -1;
    if (f) std::fclose(f);
    return v;
}

void BM_ParteixUneixPol(benchmark::State &state)
{
    const capabench::Geometria &g = CapaPol((int)state.range(0));
    const std::string pol = g.base + ".pol", arc = g.base + ".arc";
    ESTRUCTURA_TOPOLOGICA e{};
    if (ObreILlegeixEstructuraTopologica(pol.c_str(), nullptr, arc.c_str(), nullptr, nullptr, &e)) {
        state.SkipWithError("the layer could not be read");
        return;
    }
    const uint8_t opcions[3] = {OPCIO0_INTERSECCIONS, OPCIO2_SENSE_DIARI, 0};
    const std::string n = std::to_string(g.n_arcs);
    for (auto _ : state) {
        double parteix = 0, uneix = 0, nomes_parteix = 0, nomes_uneix = 0;
        for (int k = 0; k < kEdicionsPol; k++) {
            uint32_t i, j;
            CellaEditadaPol(g, k, &i, &j);
            PUNT_2D d[2] = {{capabench::kX0 + capabench::kCostat * i, capabench::kY0 + capabench::kCostat * j},
                            {capabench::kX0 + capabench::kCostat * (i + 1), capabench::kY0 + capabench::kCostat * (j + 1)}};
            auto t0 = std::chrono::steady_clock::now();
            if (AfegeixArc(pol.c_str(), arc.c_str(), d, 2, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &e,
                           opcions) != 0) {
                state.SkipWithError("the diagonal could not be added");
                AlliberaEstructuraTopologica(&e);
                return;
            }
            const uint32_t a = e.NArcs - 1, per_cadena = 1;
            auto ta = std::chrono::steady_clock::now();
            if (ParteixPoligon(pol.c_str(), arc.c_str(), &a, &per_cadena, 1, nullptr, 0, nullptr, 9999, nullptr, &e, 0, 1) != 0) {
                state.SkipWithError("split failed");
                AlliberaEstructuraTopologica(&e);
                return;
            }
            auto t1 = std::chrono::steady_clock::now();
            const int32_t p = CostatPol(pol, a, 0), q = CostatPol(pol, a, 1);
            if (p <= 0 || q <= 0 ||
                UneixPoligons(pol.c_str(), arc.c_str(), uint32_t(p), uint32_t(q), nullptr, 9999, 9999, -1, nullptr, 0, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, &e, opcions) != UNEIX_POL_FET) {
                state.SkipWithError("merge failed");
                AlliberaEstructuraTopologica(&e);
                return;
            }
            auto tb = std::chrono::steady_clock::now();
            if (EsborraArc(pol.c_str(), arc.c_str(), a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &e, opcions) != ESBORRA_ARC_FET) {
                state.SkipWithError("the diagonal could not be deleted");
                AlliberaEstructuraTopologica(&e);
                return;
            }
            auto t2 = std::chrono::steady_clock::now();
            parteix += std::chrono::duration<double>(t1 - t0).count();
            nomes_parteix += std::chrono::duration<double>(t1 - ta).count();
            nomes_uneix += std::chrono::duration<double>(tb - t1).count();
            uneix += std::chrono::duration<double>(t2 - t1).count();
        }
        state.SetIterationTime(parteix + uneix);
        g_per_edicio_pol["ours split/" + n].push_back(parteix / kEdicionsPol * 1e3);
        g_per_edicio_pol["ours merge/" + n].push_back(uneix / kEdicionsPol * 1e3);
        g_per_edicio_pol["ours split (the polygon alone, without adding the arc)/" + n].push_back(nomes_parteix / kEdicionsPol * 1e3);
        g_per_edicio_pol["ours merge (the polygons alone, without deleting the arc)/" + n].push_back(nomes_uneix / kEdicionsPol * 1e3);
    }
    AlliberaEstructuraTopologica(&e);
}

// ---- PostGIS ----

std::string PsqlPol(const std::string &sql) { return tvbench::ExecutaSQLBench("topo", sql, CarpetaPol() + "/ordre.sql"); }

std::map<int, tvbench::CarregaTopologiaPG> g_carrega_pol; // each size's topology: its load and check
// Topologies up to this size are checked with ValidateTopology once loaded.
const uint32_t kArcsValidats = 20000;

// Layer i as a topology "t<i>": its arcs the edges, its cells the faces, loaded directly.
void PreparaPostgisPol(int i)
{
    static bool base = false;
    if (!base) {
        base = true;
        tvbench::CreaBaseBench("topo");
        PsqlPol("SET client_min_messages = warning; CREATE EXTENSION postgis; CREATE EXTENSION postgis_topology");
        PsqlPol("CREATE FUNCTION parteix_uneix(topo text, x0 double precision[], y0 double precision[], c double precision,\n"
                "                              OUT parteix double precision, OUT uneix double precision) LANGUAGE plpgsql AS $$\n"
                "DECLARE t0 timestamptz; t1 timestamptz; n1 integer; n2 integer; e integer; k integer;\n"
                "BEGIN\n"
                "  parteix := 0; uneix := 0;\n"
                "  FOR k IN 1 .. array_length(x0, 1) LOOP\n"
                "    EXECUTE format('SELECT node_id FROM %I.node WHERE ST_Equals(geom, ST_MakePoint($1, $2))', topo)\n"
                "      INTO n1 USING x0[k], y0[k];\n"
                "    EXECUTE format('SELECT node_id FROM %I.node WHERE ST_Equals(geom, ST_MakePoint($1, $2))', topo)\n"
                "      INTO n2 USING x0[k] + c, y0[k] + c;\n"
                "    t0 := clock_timestamp();\n"
                "    PERFORM topology.ST_AddEdgeModFace(topo, n1, n2,\n"
                "      ST_MakeLine(ST_MakePoint(x0[k], y0[k]), ST_MakePoint(x0[k] + c, y0[k] + c)));\n"
                "    t1 := clock_timestamp();\n"
                "    EXECUTE format('SELECT edge_id FROM %I.edge WHERE start_node = $1 AND end_node = $2', topo)\n"
                "      INTO e USING n1, n2;\n"
                "    PERFORM topology.ST_RemEdgeModFace(topo, e);\n"
                "    parteix := parteix + extract(epoch FROM t1 - t0);\n"
                "    uneix := uneix + extract(epoch FROM clock_timestamp() - t1);\n"
                "  END LOOP;\n"
                "END $$");
    }
    if (g_carrega_pol.count(i)) return;
    const capabench::Geometria &g = CapaPol(i);
    g_carrega_pol[i] = tvbench::CarregaTopologiaGraellaPG("topo", "t" + std::to_string(i), g, CarpetaPol(), g.n_arcs <= kArcsValidats);
}

const char kPostgisSenseSincronia[] = "PostGIS, in the server, no sync";
const char kPostgisSincronitzat[] = "PostGIS, committed and synced per edit";

// The session that sets the server's syncing and makes the synced edits, kept for the program.
tvbench::SessioPsqlBench &SessioPol()
{
    static tvbench::SessioPsqlBench s("topo");
    return s;
}

// The corners of the cells edited, as SQL numbers: the lower left ones and the upper right ones (the lower
// left plus the side, computed by the server as in the function).
void CantonsPol(const capabench::Geometria &g, std::vector<std::string> *x0, std::vector<std::string> *y0)
{
    char b[64];
    for (int k = 0; k < kEdicionsPol; k++) {
        uint32_t i, j;
        CellaEditadaPol(g, k, &i, &j);
        std::snprintf(b, sizeof b, "%.17g", capabench::kX0 + capabench::kCostat * i);
        x0->push_back(b);
        std::snprintf(b, sizeof b, "%.17g", capabench::kY0 + capabench::kCostat * j);
        y0->push_back(b);
    }
}

void BM_PostgisPol(benchmark::State &state)
{
    const int mida = (int)state.range(0);
    PreparaPostgisPol(mida);
    tvbench::PosaSincronitzacioPG(SessioPol(), false);
    const capabench::Geometria &g = CapaPol(mida);
    std::vector<std::string> x0, y0;
    CantonsPol(g, &x0, &y0);
    std::string xs = "ARRAY[", ys = "ARRAY[";
    for (int k = 0; k < kEdicionsPol; k++) {
        xs += (k ? "," : "") + x0[size_t(k)];
        ys += (k ? "," : "") + y0[size_t(k)];
    }
    xs += "]::double precision[]";
    ys += "]::double precision[]";
    const std::string n = std::to_string(g.n_arcs);
    for (auto _ : state) {
        const std::string r = PsqlPol("SELECT parteix, uneix FROM parteix_uneix('t" + std::to_string(mida) + "', " + xs + ", " + ys + ", " +
                                      std::to_string(capabench::kCostat) + ")");
        double parteix = -1, uneix = -1;
        if (std::sscanf(r.c_str(), "%lf|%lf", &parteix, &uneix) != 2) {
            state.SkipWithError("PostGIS edits failed");
            return;
        }
        state.SetIterationTime(parteix + uneix);
        g_per_edicio_pol[std::string(kPostgisSenseSincronia) + ": ST_AddEdgeModFace/" + n].push_back(parteix / kEdicionsPol * 1e3);
        g_per_edicio_pol[std::string(kPostgisSenseSincronia) + ": ST_RemEdgeModFace/" + n].push_back(uneix / kEdicionsPol * 1e3);
    }
}

// The server's log syncs per synced split and merge, per size and run.
std::map<uint32_t, std::vector<double>> g_syncs_pol;

// The same edits at the client: each split and each merge a transaction committed from the client and
// synced, timed from its BEGIN to its COMMIT answered. The corners' nodes are found before.
void BM_PostgisPolSincronitzat(benchmark::State &state)
{
    const int mida = (int)state.range(0);
    PreparaPostgisPol(mida);
    tvbench::SessioPsqlBench &s = SessioPol();
    tvbench::PosaSincronitzacioPG(s, true);
    const capabench::Geometria &g = CapaPol(mida);
    const std::string t = "t" + std::to_string(mida), n = std::to_string(g.n_arcs), c = std::to_string(capabench::kCostat);
    std::vector<std::string> x0, y0;
    CantonsPol(g, &x0, &y0);
    for (auto _ : state) {
        std::vector<std::string> ordres;
        for (size_t k = 0; k < x0.size(); k++) {
            const std::string node = "SELECT node_id FROM " + t + ".node WHERE ST_Equals(geom, ST_MakePoint(";
            const std::string n1 = s.Executa(node + x0[k] + ", " + y0[k] + "));"),
                              n2 = s.Executa(node + x0[k] + " + " + c + ", " + y0[k] + " + " + c + "));");
            if (n1.empty() || n2.empty()) {
                state.SkipWithError("the cells' corners were not found");
                return;
            }
            ordres.push_back("BEGIN; SELECT topology.ST_AddEdgeModFace('" + t + "', " + n1 + ", " + n2 + ", ST_MakeLine(ST_MakePoint(" + x0[k] +
                             ", " + y0[k] + "), ST_MakePoint(" + x0[k] + " + " + c + ", " + y0[k] + " + " + c + "))); COMMIT;");
        }
        const double syncs = tvbench::SincronitzacionsRegistrePG(s);
        double parteix = 0, uneix = 0;
        for (const std::string &o : ordres) {
            const auto t0 = std::chrono::steady_clock::now();
            const std::string e = s.Executa(o);
            const auto t1 = std::chrono::steady_clock::now();
            s.Executa("BEGIN; SELECT topology.ST_RemEdgeModFace('" + t + "', " + e + "); COMMIT;");
            parteix += std::chrono::duration<double>(t1 - t0).count();
            uneix += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        }
        state.SetIterationTime(parteix + uneix);
        g_syncs_pol[g.n_arcs].push_back((tvbench::SincronitzacionsRegistrePG(s) - syncs) / kEdicionsPol);
        g_per_edicio_pol[std::string(kPostgisSincronitzat) + ": ST_AddEdgeModFace/" + n].push_back(parteix / kEdicionsPol * 1e3);
        g_per_edicio_pol[std::string(kPostgisSincronitzat) + ": ST_RemEdgeModFace/" + n].push_back(uneix / kEdicionsPol * 1e3);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes, tvbench::kAmbMissatges)) return codi;
    // The product's tables (languages, reference systems) that building the layers reads are in its res folder.
    static std::string res = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res");
    DirectoriTreball = res.data();
    const bool pg_1m = tvbench::Entorn("TALVERA_BENCH_GIRA_PG_SENSE_1M", 0) == 0;
    for (int i = 0; i < kMidesPol; i++) {
        const capabench::Geometria &g = CapaPol(i);
        const bool amb_postgis = i < 3 || pg_1m;
        if (amb_postgis) PreparaPostgisPol(i);
        tvbench::Costat nostra{"ours", BM_ParteixUneixPol, {i}}, postgis{kPostgisSenseSincronia, BM_PostgisPol, {i}},
            sincronitzat{kPostgisSincronitzat, BM_PostgisPolSincronitzat, {i}};
        nostra.temps_manual = postgis.temps_manual = sincronitzat.temps_manual = true;
        const std::string nom = "split and merge of 5 cells, " + std::to_string(g.n_arcs) + " arcs (" +
                                std::to_string(g.n_poligons - 1) + " polygons)";
        if (amb_postgis)
            tvbench::Compara(nom, {nostra, postgis, sincronitzat});
        else
            tvbench::Compara(nom, {nostra});
    }
    int r = tvbench::Executa(argc, argv, [](tvbench::ResumComparacions &) {
        for (const auto &p : g_per_edicio_pol) std::printf("%s arcs: %.3f ms per edit (median)\n", p.first.c_str(), MedianaEdicio(p.second));
        for (int i = 0; i < kMidesPol; i++) {
            const std::string n = std::to_string(CapaPol(i).n_arcs);
            if (const auto y = g_syncs_pol.find(CapaPol(i).n_arcs); y != g_syncs_pol.end())
                std::printf("%s, %s arcs: the server synced its log %.1f times per split and merge (pg_stat_wal)\n", kPostgisSincronitzat,
                            n.c_str(), MedianaEdicio(y->second));
            for (const char *peer : {kPostgisSenseSincronia, kPostgisSincronitzat})
                for (const auto &[o, p] : {std::pair<std::string, std::string>{"ours split/", ": ST_AddEdgeModFace/"},
                                           {"ours merge/", ": ST_RemEdgeModFace/"}}) {
                    const auto a = g_per_edicio_pol.find(o + n), b = g_per_edicio_pol.find(peer + p + n);
                    if (a != g_per_edicio_pol.end() && b != g_per_edicio_pol.end())
                        std::printf("%s%s arcs: %s / ours = %.3f\n", o.c_str(), n.c_str(), peer, MedianaEdicio(b->second) / MedianaEdicio(a->second));
                }
        }
        for (const auto &[i, c] : g_carrega_pol) {
            std::printf("PostGIS topology of %u arcs loaded in %.1f s", CapaPol(i).n_arcs, c.segons);
            if (c.segons_validacio >= 0) std::printf(" (ValidateTopology: sound, %.1f s)", c.segons_validacio);
            std::printf("\n");
        }
    });
    g_capes_pol.Esborra();
    FinalitzaStb();
    return r;
}
