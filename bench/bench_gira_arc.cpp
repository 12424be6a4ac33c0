// Topology editing on a polygon layer made from a generated grid network (the grid of capa_poligons_bench.h:
// square cells whose edges are split into arcs at pseudo-nodes): the reversal of an arc, and the split of an
// arc at the middle of its segment followed by the join of its two parts through the new pseudo-node. The
// same network is a PostGIS topology (the topology extension of postgresql-15-postgis-3, on the benches'
// server on a Unix socket), where ST_ModEdgeSplit and ST_ModEdgeHeal do the same split and heal of its edges,
// timed twice: inside the server, all the edits in one call of a function (one transaction, nothing synced:
// fsync and full_page_writes off), and at the client as a user's edits are made, each split and each heal a
// transaction of its own committed from the client over a kept session and synced (fsync, full_page_writes
// and synchronous_commit on), as each of ours is made durable before it returns. The edits run on layers of
// about 1,000, 10,000, 100,000 and 1,000,000 arcs, ours and PostGIS side by side: the topologies are loaded
// (without syncing) once per size straight into their tables from the layer's own arcs, nodes and cells
// (topologia_pg_bench.h; the load time is printed, and those up to 20,000 arcs are checked with
// ValidateTopology); the 1,000,000-arc one (about a minute to load) is left out with
// TALVERA_BENCH_GIRA_PG_SENSE_1M=1. The per-edit times and the ratios (PostGIS / ours) are printed, and, per
// size, the bytes of each of the layer's files that one split and one join overwrite, cut or append (read
// from the rollback journal each keeps: the original bytes of what it overwrites or cuts).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "capa_poligons_bench.h"
#include "comparacio.h"
#include "servidor_pg_bench.h"
#include "topologia_pg_bench.h"
#include "inici_bench.h"
#include "compat/paths.h"
#include "general/ordres.h"
#include "general/stb.h"
#include "general/diarirev.h"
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

const char kPostgisSenseSincronia[] = "PostGIS, in the server, no sync";
const char kPostgisSincronitzat[] = "PostGIS, committed and synced per edit";

// The session that sets the server's syncing and makes the synced edits, kept for the program.
tvbench::SessioPsqlBench &SessioGira()
{
    static tvbench::SessioPsqlBench s("topo");
    return s;
}

void BM_PostgisGira(benchmark::State &state)
{
    const int i = (int)state.range(0);
    PreparaPostgisGira(i);
    tvbench::PosaSincronitzacioPG(SessioGira(), false);
    const capabench::Geometria &g = CapaGira(i);
    std::string llista = "ARRAY[";
    for (int k = 0; k < kEdicionsGira; k++) llista += (k ? "," : "") + std::to_string(ArcEditatGira(g, k));
    llista += "]";
    for (auto _ : state) {
        double s = std::strtod(PsqlGira("SELECT parteix_cura('t" + std::to_string(i) + "', " + llista + ")").c_str(), nullptr);
        state.SetIterationTime(s);
        g_per_edicio_gira[std::string(kPostgisSenseSincronia) + ": split and heal/" + std::to_string(g.n_arcs)].push_back(s / kEdicionsGira * 1e3);
    }
}

// The server's log syncs per synced pair, per size and run.
std::map<uint32_t, std::vector<double>> g_syncs_gira;

// The same split and heal at the client: each a transaction committed from the client and synced, the pair
// timed from the split's BEGIN to the heal's COMMIT answered. The points (the middle of each edge, as the
// function inside the server takes them) are read before.
void BM_PostgisGiraSincronitzat(benchmark::State &state)
{
    const int i = (int)state.range(0);
    PreparaPostgisGira(i);
    tvbench::SessioPsqlBench &s = SessioGira();
    tvbench::PosaSincronitzacioPG(s, true);
    const capabench::Geometria &g = CapaGira(i);
    const std::string t = "t" + std::to_string(i);
    std::string llista;
    for (int k = 0; k < kEdicionsGira; k++) llista += (k ? "," : "") + std::to_string(ArcEditatGira(g, k) + 1);
    for (auto _ : state) {
        // edge|x|y, in the order of the edits.
        const std::string punts = s.Executa("SELECT edge_id || '|' || ST_X(p) || '|' || ST_Y(p) FROM (SELECT edge_id, "
                                            "ST_LineInterpolatePoint(geom, 0.5) AS p FROM " + t + ".edge WHERE edge_id IN (" + llista +
                                            ")) x ORDER BY array_position(ARRAY[" + llista + "], edge_id);");
        std::vector<std::string> ordres;
        for (size_t a = 0; a < punts.size();) {
            size_t b = punts.find('\n', a);
            if (b == std::string::npos) b = punts.size();
            const std::string fila = punts.substr(a, b - a);
            const size_t p1 = fila.find('|'), p2 = fila.rfind('|');
            ordres.push_back("BEGIN; SELECT topology.ST_ModEdgeSplit('" + t + "', " + fila.substr(0, p1) + ", ST_MakePoint(" +
                             fila.substr(p1 + 1, p2 - p1 - 1) + ", " + fila.substr(p2 + 1) + ")); COMMIT;");
            a = b + 1;
        }
        if (ordres.size() != size_t(kEdicionsGira)) {
            state.SkipWithError("the edges to split were not found");
            return;
        }
        const double syncs = tvbench::SincronitzacionsRegistrePG(s);
        double total = 0;
        for (int k = 0; k < kEdicionsGira; k++) {
            const uint32_t e = ArcEditatGira(g, k) + 1;
            const auto t0 = std::chrono::steady_clock::now();
            const std::string node = s.Executa(ordres[size_t(k)]);
            s.Executa("BEGIN; SELECT topology.ST_ModEdgeHeal('" + t + "', " + std::to_string(e) + ", (SELECT edge_id FROM " + t +
                      ".edge WHERE start_node = " + node + ")); COMMIT;");
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        state.SetIterationTime(total);
        g_syncs_gira[g.n_arcs].push_back((tvbench::SincronitzacionsRegistrePG(s) - syncs) / kEdicionsGira);
        g_per_edicio_gira[std::string(kPostgisSincronitzat) + ": split and heal/" + std::to_string(g.n_arcs)].push_back(total / kEdicionsGira * 1e3);
    }
}

// ---- What our edit rewrites ----

// Per file of the layer, what one edit wrote: the bytes of the original file it overwrote or cut (the
// journal's ranges), and those it appended past the original end.
struct EscritFitxer {
    uint64_t mida_abans = 0, mida_despres = 0, reescrits = 0, afegits = 0;
};
struct EscritEdicio {
    std::map<std::string, EscritFitxer> fitxers; // by the name's part after the layer's base name
    uint64_t diari = 0;                         // the journal's own bytes, written and synced
};

std::string g_diari_mesurat, g_base_mesurada;
EscritEdicio *g_edicio_mesurada = nullptr;

uint64_t U64Diari(const uint8_t *p, int n)
{
    uint64_t v = 0;
    for (int k = n - 1; k >= 0; k--) v = v << 8 | p[k];
    return v;
}

// At the commit, the journal whole on disk: its records read ('F' a file and its original length, 'R' the
// original bytes of a range).
void MesuraDiariGira(size_t registres)
{
    if (registres != kDiariReversioConfirma || !g_edicio_mesurada) return;
    std::vector<uint8_t> b;
    if (FILE *f = std::fopen(g_diari_mesurat.c_str(), "rb")) {
        uint8_t tros[65536];
        size_t n;
        while ((n = std::fread(tros, 1, sizeof tros, f)) > 0) b.insert(b.end(), tros, tros + n);
        std::fclose(f);
    }
    g_edicio_mesurada->diari = b.size();
    const std::string carpeta = g_diari_mesurat.substr(0, g_diari_mesurat.rfind('/') + 1);
    const std::string base = g_base_mesurada.substr(g_base_mesurada.rfind('/') + 1);
    std::map<uint64_t, std::string> noms;
    for (size_t p = 32; p + 28 <= b.size();) {
        const uint8_t tipus = b[p];
        const uint64_t index = U64Diari(&b[p + 4], 4), a = U64Diari(&b[p + 8], 8), n = U64Diari(&b[p + 20], 4);
        if (p + 28 + n > b.size()) break;
        if (tipus == 'F') {
            std::string nom(reinterpret_cast<const char *>(&b[p + 24]), size_t(n));
            const size_t barra = nom.find_last_of("/\\");
            const std::string cami = barra == std::string::npos ? carpeta + nom : nom;
            if (barra != std::string::npos) nom = nom.substr(barra + 1);
            if (nom.rfind(base, 0) == 0) nom = nom.substr(base.size());
            noms[index] = nom;
            EscritFitxer &e = g_edicio_mesurada->fitxers[nom];
            struct stat st {};
            e.mida_abans = a == UINT64_MAX ? 0 : a;
            e.mida_despres = stat(cami.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
            e.afegits = e.mida_despres > e.mida_abans ? e.mida_despres - e.mida_abans : 0;
        } else if (tipus == 'R' && noms.count(index))
            g_edicio_mesurada->fitxers[noms[index]].reescrits += n;
        p += 28 + size_t(n);
    }
}

// What one split and one join of layer i write, per file (measured before the timed runs, on the middle one
// of the arcs the runs edit).
std::map<int, std::pair<EscritEdicio, EscritEdicio>> g_escrit_gira;

void MesuraEscritGira(int i)
{
    const capabench::Geometria &g = CapaGira(i);
    const std::string pol = g.base + ".pol", arc = g.base + ".arc";
    const uint8_t opcions[3] = {0, 0, 0};
    const uint32_t a = ArcEditatGira(g, kEdicionsGira / 2);
    const PUNT_2D *v = &g.vertexs[g.inici_arc[a]];
    const PUNT_2D mig{(v[0].x + v[1].x) / 2, (v[0].y + v[1].y) / 2};
    auto &[parteix, uneix] = g_escrit_gira[i];
    g_diari_mesurat = NomDiariReversio(arc.c_str());
    g_base_mesurada = g.base;
    GanxoDiariReversio = MesuraDiariGira;
    g_edicio_mesurada = &parteix;
    const bool ok = ParteixArc(pol.c_str(), arc.c_str(), a, 0, &mig, nullptr, nullptr, 0, nullptr, -1, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr) == 0;
    g_edicio_mesurada = &uneix;
    const bool ok2 = ok && UneixArcs(pol.c_str(), arc.c_str(), a, g.n_arcs, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, opcions) == UNIO_ARCS_FETA;
    GanxoDiariReversio = nullptr;
    g_edicio_mesurada = nullptr;
    if (!ok2) {
        std::fprintf(stderr, "the measured split and join of layer %s failed\n", g.base.c_str());
        std::exit(1);
    }
}

std::string Bytes(uint64_t n)
{
    char b[32];
    if (n >= 1000000) std::snprintf(b, sizeof b, "%.1f MB", double(n) / 1e6);
    else if (n >= 10000) std::snprintf(b, sizeof b, "%.1f kB", double(n) / 1e3);
    else std::snprintf(b, sizeof b, "%llu B", (unsigned long long)n);
    return b;
}

void ImprimeixEscritGira()
{
    std::printf("\nWhat one split and one join write in each of the layer's files: the file's size; the bytes of it each "
                "overwrites or cuts (its journal keeps their original bytes) + the bytes it appends past the old end\n");
    for (const auto &[i, e] : g_escrit_gira) {
        const auto &[parteix, uneix] = e;
        std::printf("%u arcs (arc %u split and joined):\n", CapaGira(i).n_arcs, ArcEditatGira(CapaGira(i), kEdicionsGira / 2));
        std::map<std::string, int> noms;
        for (const auto &x : parteix.fitxers) noms[x.first] = 0;
        for (const auto &x : uneix.fitxers) noms[x.first] = 0;
        uint64_t total = 0;
        for (const auto &[nom, _] : noms) {
            const auto p = parteix.fitxers.find(nom), u = uneix.fitxers.find(nom);
            const EscritFitxer z{};
            const EscritFitxer &fp = p != parteix.fitxers.end() ? p->second : z, &fu = u != uneix.fitxers.end() ? u->second : z;
            const uint64_t mida = p != parteix.fitxers.end() ? fp.mida_abans : fu.mida_abans;
            std::printf("  %-8s %10s   split %10s + %10s   join %10s + %10s\n", nom.c_str(), Bytes(mida).c_str(), Bytes(fp.reescrits).c_str(),
                        Bytes(fp.afegits).c_str(), Bytes(fu.reescrits).c_str(), Bytes(fu.afegits).c_str());
            total += fp.reescrits + fp.afegits + fu.reescrits + fu.afegits;
        }
        std::printf("  all files: %s written by the pair; the journal: %s (split) + %s (join), written and synced before\n",
                    Bytes(total).c_str(), Bytes(parteix.diari).c_str(), Bytes(uneix.diari).c_str());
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
    for (int i = 0; i < kMidesGira; i++) {
        const capabench::Geometria &g = CapaGira(i);
        const bool amb_postgis = i < 3 || pg_1m;
        if (amb_postgis) PreparaPostgisGira(i);
        const std::string n = std::to_string(g.n_arcs);
        MesuraEscritGira(i);
        tvbench::Costat parteix{"ours", BM_ParteixUneixGira, {i}}, postgis{kPostgisSenseSincronia, BM_PostgisGira, {i}},
            sincronitzat{kPostgisSincronitzat, BM_PostgisGiraSincronitzat, {i}};
        parteix.temps_manual = postgis.temps_manual = sincronitzat.temps_manual = true;
        if (amb_postgis)
            tvbench::Compara("split and join of 20 arcs, " + n + " arcs", {parteix, postgis, sincronitzat});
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
            const auto o = g_per_edicio_gira.find("split and join/" + n);
            if (const auto y = g_syncs_gira.find(CapaGira(i).n_arcs); y != g_syncs_gira.end())
                std::printf("%s, %s arcs: the server synced its log %.1f times per split and heal (pg_stat_wal)\n", kPostgisSincronitzat,
                            n.c_str(), MedianaEdicio(y->second));
            for (const char *peer : {kPostgisSenseSincronia, kPostgisSincronitzat}) {
                const auto p = g_per_edicio_gira.find(std::string(peer) + ": split and heal/" + n);
                if (o != g_per_edicio_gira.end() && p != g_per_edicio_gira.end())
                    std::printf("split and join, %s arcs: %s / ours = %.3f\n", n.c_str(), peer, MedianaEdicio(p->second) / MedianaEdicio(o->second));
            }
        }
        for (const auto &[i, c] : g_carrega_gira) {
            std::printf("PostGIS topology of %u arcs loaded in %.1f s", CapaGira(i).n_arcs, c.segons);
            if (c.segons_validacio >= 0) std::printf(" (ValidateTopology: sound, %.1f s)", c.segons_validacio);
            std::printf("\n");
        }
        ImprimeixEscritGira();
    });
    g_capes_gira.Esborra();
    FinalitzaStb();
    return r;
}
