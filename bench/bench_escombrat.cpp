// Noding line sets with the sweep-line crossing search of arc-node building, against the pairwise search and
// GEOS's noder (GEOSNode) on the same lines. Two kinds of data:
// - a street grid with noise, cut into arcs of about ten segments between junctions shared exactly, crossed by
//   long diagonal lines that must be split wherever they cross (only a tenth of the segments cross anything);
//   sizes 100,000 and 1,000,000 segments (10,000 too, to show the growth);
// - random-walk lines whose heading drifts and which are reflected at the box's edge, in a box sized for
//   about 0.2 crossings per segment: 62,500 to 1,000,000 segments.
// Each is timed for the sweep alone and for the arc-node job's intersection phase (the search and the
// clean-up after it: near-approach snapping, duplicates, pseudo-nodes, the arc records), which is what a
// structuring run pays between reading and writing. The rows counters show the pieces of each side. Then the
// street grid digitised as one row per segment (every vertex a pseudo-node to join), and collinear overlaps:
// n pairs of overlapping lines on one line, the pairwise search against the sweep. And the overlay of two
// shifted square grids, each cell's sides a row of their own, through the pairwise search: the steps after the
// search (repeated two-vertex rows, free ends, pseudo-nodes) at their heaviest; and those steps alone on the
// rows a search leaves of that overlay, up to 1,600,000 rows, with their growth.
//
// Last, the arc-node job end to end as structuring runs it on a shapefile of the street grid and of the random
// walks (read with its table, the search its automatic choice makes, the clean-up, the arc and node files
// with their tables and documentation written), against GEOS's noder on the lines in memory and against a
// GEOS job that does the same reading and writing with shapelib around the noder.
//
// The pairwise search is quadratic: it runs at 10,000 and 100,000 segments only, and at 1,000,000 only when
// TALVERA_BENCH_PARELLES_1M=1 (minutes there).
#include <geos_c.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "comparacio.h"
#include "linies_geos_bench.h"
#include "compat/paths.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "geometry/mesurpla.h"
#include "topo/tessim2.h"
#include "topo/tessim2r.h"
#include "topo/tessimf.h"
#include "vector/enllac_capes.h"
#include "inici_bench.h"

namespace {

using Linia = std::vector<PUNT_2D>;

// About n segments: a grid of g x g streets of ten-segment arcs between junctions, the junctions shared
// exactly, the vertices between them moved by noise; plus diagonals holding a tenth of the segments.
std::vector<Linia> Xarxa(int64_t n)
{
    std::mt19937_64 gen{uint64_t(n)};
    std::uniform_real_distribution<double> soroll(-0.3, 0.3);
    const int64_t g = std::max<int64_t>(2, int64_t(std::sqrt(double(n) * 0.9 / 20.0)));
    const double pas = 10.0;
    std::vector<Linia> l;
    for (int dir = 0; dir < 2; dir++)
        for (int64_t i = 0; i <= g; i++)
            for (int64_t j = 0; j < g; j++) {
                Linia a;
                for (int k = 0; k <= 10; k++) {
                    const double u = (double(j) + k / 10.0) * pas, v = double(i) * pas;
                    const bool extrem = k == 0 || k == 10;
                    const double w = v + (extrem ? 0 : soroll(gen));
                    a.push_back(dir ? PUNT_2D{w, u} : PUNT_2D{u, w});
                }
                l.push_back(a);
            }
    // Diagonals from side to side, in pieces of 10 segments.
    const double costat = double(g) * pas;
    std::uniform_real_distribution<double> pos(0, costat);
    int64_t diagonals = std::max<int64_t>(1, n / 10 / 200);
    for (int64_t d = 0; d < diagonals; d++) {
        const PUNT_2D a{0, pos(gen)}, b{costat, pos(gen)};
        for (int p = 0; p < 20; p++) {
            Linia x;
            for (int k = 0; k <= 10; k++) {
                const double t = (p * 10 + k) / 200.0;
                x.push_back({a.x + t * (b.x - a.x) + 0.01 * soroll(gen), a.y + t * (b.y - a.y) + 0.01 * soroll(gen)});
            }
            l.push_back(x);
        }
    }
    return l;
}

// About n segments of unit length in lines of 100, each a random walk whose heading drifts a little at each
// step and which bounces off the box's edge; the box is sized for about 0.2 crossings per segment.
std::vector<Linia> Passeig(int64_t n)
{
    std::mt19937_64 gen{uint64_t(n) * 7 + 1};
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> gir(0, 0.15);
    const int per_linia = 100;
    const double costat = std::sqrt(double(n) * 1.6);
    std::vector<Linia> l;
    for (int64_t k = 0; k < n / per_linia; k++) {
        PUNT_2D p{u(gen) * costat, u(gen) * costat};
        double rumb = u(gen) * 2 * M_PI;
        Linia x{p};
        for (int i = 0; i < per_linia; i++) {
            rumb += gir(gen);
            p.x += std::cos(rumb);
            p.y += std::sin(rumb);
            // Reflected at the edge: the heading turns as a ray's would.
            if (p.x < 0 || p.x > costat) {
                p.x = p.x < 0 ? -p.x : 2 * costat - p.x;
                rumb = M_PI - rumb;
            }
            if (p.y < 0 || p.y > costat) {
                p.y = p.y < 0 ? -p.y : 2 * costat - p.y;
                rumb = -rumb;
            }
            x.push_back(p);
        }
        l.push_back(x);
    }
    return l;
}

// n pairs of collinear lines on one line, each pair overlapping by half a unit and every pair overlapping all
// the others: 2n rows whose 4n ends cut the line into 4n - 1 pieces, each shared by up to 2n rows.
std::vector<Linia> Solapats(int64_t n)
{
    std::vector<Linia> l;
    for (int64_t i = 0; i < n; i++) {
        l.push_back({{double(i), 0}, {double(i + n), 0}});
        l.push_back({{i + 0.5, 0}, {i + n + 0.5, 0}});
    }
    return l;
}

// The street grid digitised as one row per segment, as networks often come: every vertex between junctions
// is a pseudo-node that the clean-up joins.
std::vector<Linia> XarxaTrossejada(int64_t n)
{
    std::vector<Linia> l;
    for (const Linia &x : Xarxa(n))
        for (size_t i = 0; i + 1 < x.size(); i++) l.push_back({x[i], x[i + 1]});
    return l;
}

// The overlay of two layers of square cells, the second shifted by half a cell both ways, each cell's sides
// cut in `peces` two-vertex rows of their own (as polygons that are read one by one give them): about n rows,
// every inner piece twice, once each way, and the copy of the second layer moved by a little less than the
// precision, so that the repeats are equal only within it. With one piece a side, every row is cut where the
// other layer crosses it and the clean-up after the search is left a list of repeated two-vertex rows; with
// two, the rows are those that a crossing search leaves of that overlay, made directly (any size can be had).
std::vector<Linia> Quadricules(int64_t n, int peces)
{
    std::mt19937_64 gen{peces == 1 ? uint64_t(n) * 13 + 5 : uint64_t(n) * 17 + 3};
    std::uniform_real_distribution<double> soroll(-2e-6, 2e-6);
    const int64_t g = std::max<int64_t>(2, int64_t(std::sqrt(double(n) / (8.0 * peces))));
    const double pas = 1.0 / peces;
    const PUNT_2D cantons[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    std::vector<Linia> l;
    std::vector<PUNT_2D> v(4 * size_t(peces));
    for (int capa = 0; capa < 2; capa++) {
        const double d = capa ? 0.5 : 0.0;
        for (int64_t i = 0; i < g; i++)
            for (int64_t j = 0; j < g; j++) {
                const double x0 = double(i) + d, y0 = double(j) + d;
                for (int c = 0; c < 4; c++)
                    for (int k = 0; k < peces; k++)
                        v[size_t(c * peces + k)] = {x0 + cantons[c].x + k * pas * (cantons[c + 1].x - cantons[c].x),
                                                    y0 + cantons[c].y + k * pas * (cantons[c + 1].y - cantons[c].y)};
                if (capa)
                    for (PUNT_2D &p : v) {
                        p.x += soroll(gen);
                        p.y += soroll(gen);
                    }
                for (size_t k = 0; k < v.size(); k++) l.push_back({v[k], v[(k + 1) % v.size()]});
            }
    }
    return l;
}

// The overlay of two polygon layers of k x k unit cells, the second turned 7 degrees about their common
// corner, each cell's four sides a two-vertex row of its own (as a polygon layer read one polygon at a time
// gives them, every inner side twice): 8 k^2 rows, about n. The turned layer reaches farther left than the
// other one, so the first tenth of the X range holds its rows alone, which meet only at shared corners.
std::vector<Linia> QuadriculesGirades(int64_t n)
{
    const int64_t k = std::max<int64_t>(2, std::llround(std::sqrt(double(n) / 8.0)));
    const double angle = 7.0 * M_PI / 180.0, co = std::cos(angle), si = std::sin(angle);
    std::vector<Linia> l;
    l.reserve(size_t(8 * k * k));
    for (int capa = 0; capa < 2; capa++) {
        const auto punt = [&](int64_t i, int64_t j) {
            const double x = double(i), y = double(j);
            if (!capa) return PUNT_2D{x, y};
            return PUNT_2D{x * co - y * si, x * si + y * co};
        };
        for (int64_t i = 0; i < k; i++)
            for (int64_t j = 0; j < k; j++) {
                const PUNT_2D c[4] = {punt(i, j), punt(i + 1, j), punt(i + 1, j + 1), punt(i, j + 1)};
                for (int s = 0; s < 4; s++) l.push_back({c[s], c[(s + 1) % 4]});
            }
    }
    return l;
}

// One long line digitised as n one-segment rows, in their order along it: n - 1 pseudo-nodes in one chain,
// and 2n row ends for the end snapping, every inner one twice.
std::vector<Linia> Cadena(int64_t n)
{
    std::mt19937_64 gen{uint64_t(n) * 19 + 7};
    std::uniform_real_distribution<double> soroll(-0.3, 0.3);
    std::vector<Linia> l;
    PUNT_2D p{0, 0};
    for (int64_t i = 0; i < n; i++) {
        const PUNT_2D q{p.x + 1.0, soroll(gen)};
        l.push_back({p, q});
        p = q;
    }
    return l;
}

// The same chain with its rows in a random order: the row ends reach the point list anywhere along it.
std::vector<Linia> CadenaBarrejada(int64_t n)
{
    std::vector<Linia> l = Cadena(n);
    std::mt19937_64 gen{uint64_t(n) * 23 + 11};
    std::shuffle(l.begin(), l.end(), gen);
    return l;
}

// Set 0: the street grid; set 1: the random walks; set 2: collinear overlaps; set 3: the grid in segments;
// set 4: the overlay of two square grids; set 5: the rows a crossing search leaves of it; set 6: one long
// chain of one-segment rows; set 7: the same rows shuffled; set 8: the overlay of two polygon grids, one
// turned; set 9: the first of those grids alone (no crossing).
const std::vector<Linia> &Joc(int64_t joc, int64_t n)
{
    static std::map<std::pair<int64_t, int64_t>, std::vector<Linia>> x;
    const auto k = std::make_pair(joc, n);
    if (!x.count(k))
        x[k] = joc == 9   ? std::vector<Linia>(Joc(8, n).begin(), Joc(8, n).begin() + ptrdiff_t(Joc(8, n).size() / 2))
               : joc == 8 ? QuadriculesGirades(n)
               : joc == 7 ? CadenaBarrejada(n)
               : joc == 6 ? Cadena(n)
               : joc == 5 ? Quadricules(n, 2)
               : joc == 4 ? Quadricules(n, 1)
               : joc == 3 ? XarxaTrossejada(n)
               : joc == 2 ? Solapats(n)
               : joc      ? Passeig(n)
                          : Xarxa(n);
    return x[k];
}

void Carrega(CONTEXT_TESSIM *c, const std::vector<Linia> &l, uint32_t opcions)
{
    c->Opcions = TESSIM_ARCS | opcions;
    // TALVERA_BENCH_ESCOMBRAT_PRECISIO: another precision for the in-memory runs (the job's 1e-4, say).
    static const float precisio = [] {
        const char *v = std::getenv("TALVERA_BENCH_ESCOMBRAT_PRECISIO");
        return v ? float(std::strtod(v, nullptr)) : 1e-5f;
    }();
    c->Tolerancies.Precisio = precisio;
    if (InicialitzaMagatzemEnvBlocs(&c->EnvBlocs, uint32_t(l.size())) || InicialitzaLlistaPuntsOrdenada(&c->Punts)) std::abort();
    for (const Linia &x : l) {
        const uint32_t p = c->NArcs;
        if (InsereixArc(c, p)) std::abort();
        c->Arc[p].Vertex = c->NVertexs;
        c->Arc[p].Ordre = p;
        if (!ReservaVertexs(c, uint32_t(x.size()), x.data())) std::abort();
        c->Arc[p].NVertexs = uint32_t(x.size());
        if (CalculaEnvBlocsArc(c, p)) std::abort();
    }
}

void BM_Escombrat(benchmark::State &state)
{
    const std::vector<Linia> &l = Joc(state.range(1), state.range(0));
    for (auto _ : state) {
        CONTEXT_TESSIM c{};
        Carrega(&c, l, TESSIM_ESCOMBRATGE);
        double x = 0;
        if (EscombraInterseccions(&c, &x) != 0) {
            state.SkipWithError("the sweep did not finish");
            AlliberaContextTessim(&c);
            break;
        }
        state.counters["rows"] = c.NArcs;
        AlliberaContextTessim(&c);
    }
}

void BM_Parelles(benchmark::State &state)
{
    const std::vector<Linia> &l = Joc(state.range(1), state.range(0));
    for (auto _ : state) {
        CONTEXT_TESSIM c{};
        Carrega(&c, l, TESSIM_PARELLES);
        if (CalculaInterseccionsParelles(&c, nullptr)) std::abort();
        state.counters["rows"] = c.NArcs;
        AlliberaContextTessim(&c);
    }
}

// The intersection phase of the arc-node job with the search asked for by the options word, and the
// clean-up after it, with the arc records built in memory.
void FaseInterseccions(benchmark::State &state, uint32_t opcions)
{
    const std::vector<Linia> &l = Joc(state.range(1), state.range(0));
    for (auto _ : state) {
        CONTEXT_TESSIM c{};
        Carrega(&c, l, opcions);
        if (CalculaInterseccionsTessim(&c) != 0) {
            state.SkipWithError("the intersection phase failed");
            AlliberaContextTessim(&c);
            break;
        }
        state.counters["rows"] = c.NArcs;
        state.counters["sweep_failed"] = (c.Opcions & TESSIM_PARELLES) ? 1 : 0;
        AlliberaContextTessim(&c);
    }
}

// As a structuring run starts it: the sweep, falling back to the pairwise search where it cannot vouch for
// its result.
void BM_FaseInterseccions(benchmark::State &state) { FaseInterseccions(state, TESSIM_AUTOMATIC); }

// With the sweep asked for.
void BM_FaseEscombrat(benchmark::State &state) { FaseInterseccions(state, TESSIM_ESCOMBRATGE); }

// The intersection phase with the pairwise search chosen by the caller, and dangles shorter than the given
// length (in thousandths, range 2) taken out: the steps after the search at their heaviest on a grid overlay.
void BM_FaseParelles(benchmark::State &state)
{
    const std::vector<Linia> &l = Joc(state.range(1), state.range(0));
    for (auto _ : state) {
        CONTEXT_TESSIM c{};
        Carrega(&c, l, TESSIM_PARELLES);
        c.Tolerancies.Allargades = float(state.range(2)) / 1000.0f;
        if (CalculaInterseccionsTessim(&c) != 0) {
            state.SkipWithError("the intersection phase failed");
            AlliberaContextTessim(&c);
            break;
        }
        state.counters["rows"] = c.NArcs;
        AlliberaContextTessim(&c);
    }
}

// The steps after the crossing search alone, on the rows a search leaves of the grid overlay (set 5): the
// repeated two-vertex rows, the lengths, the short dangles and the pseudo-nodes joined. The list of the row
// ends that the search leaves for the joining is made untimed (by the end snapping, a step before the search).
void BM_NetejaQuadricules(benchmark::State &state)
{
    const std::vector<Linia> &l = Joc(5, state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CONTEXT_TESSIM c{};
        Carrega(&c, l, TESSIM_PARELLES);
        c.Tolerancies.Allargades = 0.3f;
        state.ResumeTiming();
        if (EliminaArcsDosVertexsDuplicats(&c)) std::abort();
        for (uint32_t r = 0; r < c.NArcs; r++)
            if (c.Arc[r].NVertexs) LongitudPolilinia(VertexsArc(&c, &c.Arc[r]), c.Arc[r].NVertexs, &c.Arc[r].Longitud);
        if (EliminaPenjantsCurts(&c)) std::abort();
        state.PauseTiming();
        AlliberaLlistaPuntsOrdenada(&c.Punts);
        if (InicialitzaLlistaPuntsOrdenada(&c.Punts) || AjustaExtremsArcs(&c)) std::abort();
        state.ResumeTiming();
        if (EliminaPseudonodes(&c)) std::abort();
        state.counters["rows"] = c.NArcs;
        state.PauseTiming();
        AlliberaContextTessim(&c);
        state.ResumeTiming();
    }
}

// The end snapping alone (range 1 = 0) or the joining at pseudo-nodes alone (1) on one long chain of
// one-segment rows (range 2: set 6 in order, 7 shuffled), the other steps untimed.
void BM_Cadena(benchmark::State &state)
{
    const std::vector<Linia> &l = Joc(state.range(2), state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CONTEXT_TESSIM c{};
        Carrega(&c, l, TESSIM_AUTOMATIC);
        const bool unio = state.range(1) != 0;
        if (unio && AjustaExtremsArcs(&c)) std::abort();
        state.ResumeTiming();
        if (unio ? EliminaPseudonodes(&c) : AjustaExtremsArcs(&c)) std::abort();
        state.PauseTiming();
        uint32_t files = 0;
        for (uint32_t r = 0; r < c.NArcs; r++) files += c.Arc[r].NVertexs ? 1 : 0;
        state.counters["rows"] = files;
        AlliberaContextTessim(&c);
        state.ResumeTiming();
    }
}

void BM_GEOS(benchmark::State &state)
{
    const std::vector<Linia> &l = Joc(state.range(1), state.range(0));
    GEOSContextHandle_t h = GEOS_init_r();
    for (auto _ : state) {
        GEOSGeometry *col = tvbench::MultiLiniaGEOS(h, l);
        GEOSGeometry *nodat = GEOSNode_r(h, col);
        if (!nodat) std::abort();
        state.counters["rows"] = GEOSGetNumGeometries_r(h, nodat);
        GEOSGeom_destroy_r(h, nodat);
        GEOSGeom_destroy_r(h, col);
    }
    GEOS_finish_r(h);
}

// The working folder of the end-to-end job: its shapefiles and results.
std::string &CarpetaFeina()
{
    static std::string c;
    if (c.empty()) {
        char *plantilla = tvbench::PlantillaTemporal("bench_escombrat_XXXXXX");
        if (!mkdtemp(plantilla)) std::abort();
        c = plantilla;
    }
    return c;
}

// The lines of a set as a line shapefile with a table of one identifier per line, made once per set.
std::string ShapefileJoc(int64_t joc, int64_t n)
{
    const std::string base = CarpetaFeina() + "/joc" + std::to_string(joc) + "_" + std::to_string(n);
    if (std::filesystem::exists(base + ".shp")) return base;
    SHPHandle h = SHPCreate(base.c_str(), SHPT_ARC);
    DBFHandle d = DBFCreate(base.c_str());
    if (!h || !d || DBFAddField(d, "ID", FTInteger, 9, 0) != 0) std::abort();
    std::vector<double> x, y;
    int i = 0;
    for (const Linia &l : Joc(joc, n)) {
        x.clear();
        y.clear();
        for (const PUNT_2D &p : l) {
            x.push_back(p.x);
            y.push_back(p.y);
        }
        SHPObject *o = SHPCreateSimpleObject(SHPT_ARC, int(x.size()), x.data(), y.data(), nullptr);
        if (!o || SHPWriteObject(h, -1, o) < 0 || !DBFWriteIntegerAttribute(d, i, 0, i + 1)) std::abort();
        SHPDestroyObject(o);
        i++;
    }
    SHPClose(h);
    DBFClose(d);
    return base;
}

// The job as structuring runs it with its defaults: the automatic search, the precision and the thinning at
// 1e-4, the input's table linked to the arcs; the arc and node files, tables and documentation written to
// the base name given. Gives the rows and whether the sweep gave way to the pairwise search.
bool FesFeina(int64_t joc, int64_t n, const std::string &sortida, uint32_t *files, bool *sense_escombrat)
{
    const std::string entrada = ShapefileJoc(joc, n) + ".shp";
    CONTEXT_TESSIM c{};
    c.Opcions = TESSIM_ARCS | TESSIM_AUTOMATIC;
    c.ReemplacaAmbit = 1;
    c.NomSortida = strdup(sortida.c_str());
    c.ExtensioSortida = ExtensioArcTessim;
    c.NEntrades = 1;
    c.Entrada = static_cast<ENTRADA_TESSIM *>(calloc(1, sizeof(ENTRADA_TESSIM)));
    bool ok = c.NomSortida && c.Entrada && InicialitzaEntradaTessim(&c.Entrada[0], entrada.c_str(), 1) == 0 &&
              ComprovaSistemaReferenciaEntrades(&c, 2, 0) == 0;
    c.Tolerancies.Precisio = c.Tolerancies.Pseudogeneralitzacio = 1e-4f;
    ok = ok && (c.FitxerSortida = ObreFitxer((sortida + ".arc").c_str(), "w+b")) != nullptr &&
         LlegeixEntradesTessim(&c, 1) == 0 && CalculaInterseccionsTessim(&c) == 0;
    // The writer lets the rows go: their count is taken first.
    if (files) *files = c.NArcs;
    if (sense_escombrat) *sense_escombrat = (c.Opcions & TESSIM_PARELLES) != 0;
    ok = ok && EscriuArcsNodesTessim(&c, 0) == 0;
    AlliberaContextTessim(&c);
    return ok;
}

void BM_Feina(benchmark::State &state)
{
    const std::string sortida = CarpetaFeina() + "/arcs_" + std::to_string(state.range(1)) + "_" + std::to_string(state.range(0));
    ShapefileJoc(state.range(1), state.range(0)); // made untimed
    for (auto _ : state) {
        uint32_t files = 0;
        bool sense = false;
        if (!FesFeina(state.range(1), state.range(0), sortida, &files, &sense)) {
            state.SkipWithError("the arc-node job failed");
            break;
        }
        state.counters["rows"] = files;
        state.counters["sweep_failed"] = sense ? 1 : 0;
    }
}

// The same job around GEOS's noder: the shapefile and its identifiers read with shapelib, the lines noded, the
// pieces written as a line shapefile with a table (GEOS's noder keeps no link from a piece to its lines, so
// the table holds the piece's number: less work than ours, which carries every line's record).
void BM_FeinaGEOS(benchmark::State &state)
{
    const std::string entrada = ShapefileJoc(state.range(1), state.range(0));
    const std::string sortida = CarpetaFeina() + "/geos_" + std::to_string(state.range(1)) + "_" + std::to_string(state.range(0));
    GEOSContextHandle_t g = GEOS_init_r();
    for (auto _ : state) {
        SHPHandle h = SHPOpen(entrada.c_str(), "rb");
        DBFHandle d = DBFOpen(entrada.c_str(), "rb");
        if (!h || !d) std::abort();
        int n = 0, tipus = 0;
        SHPGetInfo(h, &n, &tipus, nullptr, nullptr);
        std::vector<GEOSGeometry *> gs;
        std::vector<int> ids;
        for (int i = 0; i < n; i++) {
            SHPObject *o = SHPReadObject(h, i);
            if (!o) std::abort();
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(g, uint32_t(o->nVertices), 2);
            for (int k = 0; k < o->nVertices; k++) GEOSCoordSeq_setXY_r(g, s, uint32_t(k), o->padfX[k], o->padfY[k]);
            gs.push_back(GEOSGeom_createLineString_r(g, s));
            ids.push_back(DBFReadIntegerAttribute(d, i, 0));
            SHPDestroyObject(o);
        }
        SHPClose(h);
        DBFClose(d);
        GEOSGeometry *col = GEOSGeom_createCollection_r(g, GEOS_MULTILINESTRING, gs.data(), uint32_t(gs.size()));
        GEOSGeometry *nodat = GEOSNode_r(g, col);
        if (!nodat) std::abort();
        const int peces = GEOSGetNumGeometries_r(g, nodat);
        SHPHandle hs = SHPCreate(sortida.c_str(), SHPT_ARC);
        DBFHandle ds = DBFCreate(sortida.c_str());
        if (!hs || !ds || DBFAddField(ds, "ID", FTInteger, 9, 0) != 0) std::abort();
        std::vector<double> x, y;
        for (int i = 0; i < peces; i++) {
            const GEOSCoordSequence *s = GEOSGeom_getCoordSeq_r(g, GEOSGetGeometryN_r(g, nodat, i));
            unsigned m = 0;
            GEOSCoordSeq_getSize_r(g, s, &m);
            x.resize(m);
            y.resize(m);
            for (unsigned k = 0; k < m; k++) GEOSCoordSeq_getXY_r(g, s, k, &x[k], &y[k]);
            SHPObject *o = SHPCreateSimpleObject(SHPT_ARC, int(m), x.data(), y.data(), nullptr);
            if (!o || SHPWriteObject(hs, -1, o) < 0 || !DBFWriteIntegerAttribute(ds, i, 0, i + 1))
                std::abort();
            SHPDestroyObject(o);
        }
        SHPClose(hs);
        DBFClose(ds);
        state.counters["rows"] = peces;
        GEOSGeom_destroy_r(g, nodat);
        GEOSGeom_destroy_r(g, col);
    }
    GEOS_finish_r(g);
}

// The rows a search leaves, written to a file: per row its vertex count, order, links and Z width, then its
// vertices as raw doubles. Two builds that leave the same rows write the same bytes.
bool EscriuFiles(const CONTEXT_TESSIM &c, const std::string &nom)
{
    FILE *f = std::fopen(nom.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(&c.NArcs, sizeof c.NArcs, 1, f) == 1;
    for (uint32_t r = 0; r < c.NArcs && ok; r++) {
        const ARC_TESSIM &a = c.Arc[r];
        const uint32_t cap[4] = {a.NVertexs, a.Ordre, a.NEnllacos, uint32_t(a.NValorsZ)};
        ok = std::fwrite(cap, sizeof cap, 1, f) == 1 &&
             (!a.NVertexs || std::fwrite(VertexsArc(&c, &a), sizeof(PUNT_2D), a.NVertexs, f) == a.NVertexs);
    }
    return std::fclose(f) == 0 && ok;
}

// TALVERA_BENCH_ESCOMBRAT_VOLCA=folder: instead of timing, writes the rows of the sweep, of the arc-node
// phase and of the pairwise search for every set into the folder (to compare two builds byte for byte), then
// those of the arc-node phase with the pairwise search and with its automatic choice, short dangles taken out;
// and prints the pieces of the sweep beside GEOS's. Last, the files of the job end to end on the street grid,
// the random walks and the grid in segments (TALVERA_BENCH_ESCOMBRAT_VOLCA_FEINA=1 for those alone).
int VolcaFiles(const std::string &carpeta, int64_t maxim)
{
    const std::vector<std::pair<int64_t, int64_t>> jocs = {{0, 10000}, {0, 100000}, {0, 1000000}, {1, 62500},
                                                           {1, 100000}, {1, 250000}, {1, 1000000}, {3, 10000},
                                                           {3, 100000}, {2, 50}, {2, 100}, {2, 200}, {2, 400},
                                                           {4, 10000}, {4, 100000}, {6, 100000}, {7, 100000},
                                                           {7, 1000000}};
    const char *const noms[5] = {"_escombrat", "_fase", "_parelles", "_fase_parelles_penjants", "_fase_penjants"};
    int errors = 0;
    // TALVERA_BENCH_ESCOMBRAT_VOLCA_FEINA=1: the job's files alone.
    const bool nomes_feina = tvbench::Entorn("TALVERA_BENCH_ESCOMBRAT_VOLCA_FEINA", 0) != 0;
    for (auto [joc, n] : jocs) {
        if (n > maxim || nomes_feina) continue;
        const std::vector<Linia> &l = Joc(joc, n);
        // The pairwise search is quadratic: up to 100,000 segments.
        for (int fase = 0; fase < 5; fase++) {
            if ((fase == 2 || fase == 3) && n > 100000) continue;
            if ((fase < 2 || fase == 4) && joc == 2 && n != 400) continue;
            CONTEXT_TESSIM c{};
            // Kept in memory: the phase would otherwise hand its vertices to the writer.
            const uint32_t opcions[5] = {TESSIM_ESCOMBRATGE, TESSIM_AUTOMATIC | TESSIM_SENSE_ESCRIPTURA, TESSIM_PARELLES,
                                         TESSIM_PARELLES | TESSIM_SENSE_ESCRIPTURA,
                                         TESSIM_AUTOMATIC | TESSIM_SENSE_ESCRIPTURA};
            Carrega(&c, l, opcions[fase]);
            if (fase >= 3) c.Tolerancies.Allargades = 0.3f;
            double x = 0;
            const int r = fase == 0   ? EscombraInterseccions(&c, &x)
                          : fase == 2 ? CalculaInterseccionsParelles(&c, nullptr)
                                      : CalculaInterseccionsTessim(&c);
            const std::string nom = carpeta + "/joc" + std::to_string(joc) + "_" + std::to_string(n) + noms[fase] + ".bin";
            if (r != 0 || !c.Vertex || !EscriuFiles(c, nom)) {
                std::printf("%s: result %d\n", nom.c_str(), r);
                std::printf("%s: failed\n", nom.c_str());
                errors++;
            }
            // Rows joined at pseudo-nodes hold several of GEOS's pieces: the pieces compare as segments.
            uint32_t files = 0;
            size_t segments = 0;
            for (uint32_t i = 0; i < c.NArcs; i++) {
                files += c.Arc[i].NVertexs ? 1 : 0;
                segments += c.Arc[i].NVertexs ? c.Arc[i].NVertexs - 1 : 0;
            }
            std::printf("%s: %u rows, %zu segments", nom.c_str(), files, segments);
            // GEOS's noder on the collinear overlaps grows without bound: that set is checked against the
            // pairwise search in the tests instead.
            if (!fase && joc != 2) {
                GEOSContextHandle_t h = GEOS_init_r();
                GEOSGeometry *col = tvbench::MultiLiniaGEOS(h, l);
                GEOSGeometry *nodat = GEOSNode_r(h, col);
                const int peces = nodat ? GEOSGetNumGeometries_r(h, nodat) : -1;
                size_t segments_geos = 0;
                for (int i = 0; i < peces; i++) {
                    unsigned m = 0;
                    GEOSCoordSeq_getSize_r(h, GEOSGeom_getCoordSeq_r(h, GEOSGetGeometryN_r(h, nodat, i)), &m);
                    segments_geos += m ? m - 1 : 0;
                }
                // GEOS nodes exactly; ours snaps within the bench's 1e-5 precision, so two crossings closer
                // than that are one node and a vertex that near a segment splits it (at 1e-9 the counts of
                // every set here agree).
                std::printf("; GEOS %d pieces, %zu segments%s", peces, segments_geos,
                            segments_geos == segments ? "" : " (differs: snapped within the precision)");
                if (nodat) GEOSGeom_destroy_r(h, nodat);
                GEOSGeom_destroy_r(h, col);
                GEOS_finish_r(h);
            }
            std::printf("\n");
            AlliberaContextTessim(&c);
        }
    }
    // The job end to end: its arc, node, table and documentation files, written into the folder.
    const std::vector<std::pair<int64_t, int64_t>> feines = {{0, 10000}, {0, 100000}, {0, 1000000}, {1, 100000},
                                                             {1, 1000000}, {3, 10000}, {3, 100000}};
    for (auto [joc, n] : feines) {
        if (n > maxim) continue;
        const std::string nom = carpeta + "/feina_joc" + std::to_string(joc) + "_" + std::to_string(n);
        uint32_t files = 0;
        bool sense = false;
        const bool ok = FesFeina(joc, n, nom, &files, &sense);
        std::printf("%s: %s, %u rows%s\n", nom.c_str(), ok ? "written" : "failed", files, sense ? ", pairwise search" : "");
        errors += ok ? 0 : 1;
    }
    return errors ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (int codi; tvbench::Inicia(argc, argv, &codi, EnllacaCapes)) return codi;
    ModeMut = 1;
    std::string taules = compat::WindowsPath(std::string(TALVERA_SOURCE_DIR) + "/res/inst_qx10.exe");
    if (IniciaStb(taules.c_str(), 13) != 0) return 1;
    auto Compta = [](int64_t joc, int64_t n) {
        size_t segments = 0;
        for (const Linia &x : Joc(joc, n)) segments += x.size() - 1;
        std::printf("%s of %lld: %zu lines, %zu segments\n", joc ? "random walks" : "network", (long long)n,
                    Joc(joc, n).size(), segments);
    };
    // TALVERA_BENCH_ESCOMBRAT_MAX bounds the sizes (for a quick run or a profile).
    const int64_t maxim = tvbench::Entorn("TALVERA_BENCH_ESCOMBRAT_MAX", 1000000);
    if (const char *v = std::getenv("TALVERA_BENCH_ESCOMBRAT_VOLCA")) {
        const int r = VolcaFiles(v, maxim);
        std::error_code e;
        if (!CarpetaFeina().empty()) std::filesystem::remove_all(CarpetaFeina(), e);
        return r;
    }
    for (int64_t n : {10000, 100000}) {
        if (n > maxim) continue;
        Compta(0, n);
        tvbench::ComparaCPU("noding " + std::to_string(n) + " segments",
                            {{"ours sweep", BM_Escombrat, {n, 0}},
                             {"ours pairwise", BM_Parelles, {n, 0}},
                             {"GEOS", BM_GEOS, {n, 0}}},
                            1);
        tvbench::ComparaCPU("arc-node phase " + std::to_string(n) + " segments",
                            {{"ours", BM_FaseInterseccions, {n, 0}}, {"GEOS", BM_GEOS, {n, 0}}}, 1);
    }
    if (maxim >= 1000000) {
        Compta(0, 1000000);
        if (tvbench::Entorn("TALVERA_BENCH_PARELLES_1M", 0))
            tvbench::ComparaCPU("noding 1000000 segments", {{"ours sweep", BM_Escombrat, {1000000, 0}},
                                                             {"ours pairwise", BM_Parelles, {1000000, 0}},
                                                             {"GEOS", BM_GEOS, {1000000, 0}}},
                                1);
        else
            tvbench::ComparaCPU("noding 1000000 segments (no pairwise: quadratic)",
                                {{"ours sweep", BM_Escombrat, {1000000, 0}}, {"GEOS", BM_GEOS, {1000000, 0}}}, 1);
        tvbench::ComparaCPU("arc-node phase 1000000 segments",
                            {{"ours", BM_FaseInterseccions, {1000000, 0}}, {"GEOS", BM_GEOS, {1000000, 0}}}, 1);
    }
    for (int64_t n : {62500, 100000, 250000, 1000000}) {
        if (n > maxim) continue;
        Compta(1, n);
        tvbench::ComparaCPU("random walks " + std::to_string(n) + " segments",
                            {{"ours sweep", BM_Escombrat, {n, 1}}, {"GEOS", BM_GEOS, {n, 1}}}, 1);
        tvbench::ComparaCPU("random walks arc-node phase " + std::to_string(n),
                            {{"ours", BM_FaseInterseccions, {n, 1}}, {"GEOS", BM_GEOS, {n, 1}}}, 1);
    }
    // The grid in one row per segment: every vertex between junctions is a pseudo-node to join, so this is
    // the clean-up after the search at its heaviest. The snapping of the row ends before the search puts
    // every end into the sorted point list, which it keeps in blocks meanwhile (a flat array moved its tail
    // at each insertion: 0.6 of GEOS's speed at 100,000 segments).
    for (int64_t n : {10000, 100000}) {
        if (n > maxim) continue;
        tvbench::ComparaCPU("arc-node phase " + std::to_string(n) + " segments, one row each",
                            {{"ours", BM_FaseInterseccions, {n, 3}}, {"GEOS", BM_GEOS, {n, 3}}}, 1);
    }
    // The overlay of two square grids with the pairwise search, as a vector mosaic runs it: the rows it leaves are
    // two-vertex rows, most repeated. The steps after the search (repeats, free ends, pseudo-nodes) compared
    // every two-vertex row with every later one and looked for a row's free ends among all rows: two thirds of
    // the 100 s that the phase took at 100,000 rows; the pairwise search itself is nearly all of the rest.
    for (int64_t n : {10000, 100000}) {
        if (n > maxim) continue;
        tvbench::ComparaCPU("grid overlay arc-node phase " + std::to_string(n) + " rows, pairwise search",
                            {{"ours", BM_FaseParelles, {n, 4, 300}}, {"GEOS", BM_GEOS, {n, 4, 0}}}, 1);
    }
    // The overlay of two polygon grids, one turned 7 degrees, as structuring a polygon overlay reads it: the
    // arc-node phase with its automatic choice of search and the job end to end, against GEOS's noder. The
    // automatic mode once gave the sweep up on it (no contact in the first tenth of the X range, where the
    // turned grid's corner stands alone) and the pairwise search took 10 s at 100,000 rows.
    for (int64_t n : {39200, 100000, 200000}) {
        if (n > maxim) continue;
        tvbench::ComparaCPU("turned grid overlay arc-node phase " + std::to_string(n) + " rows",
                            {{"ours", BM_FaseInterseccions, {n, 8}}, {"GEOS", BM_GEOS, {n, 8}}}, 1);
        tvbench::ComparaCPU("turned grid overlay job end to end " + std::to_string(n) + " rows",
                            {{"ours", BM_Feina, {n, 8}}, {"GEOS noder", BM_GEOS, {n, 8}}, {"GEOS job", BM_FeinaGEOS, {n, 8}}},
                            1);
    }
    // One polygon grid alone, whose rows meet only at shared corners: no crossing to find, the sweep and the
    // pairwise search side by side (what the automatic mode's choice weighs).
    for (int64_t n : {100000, 200000}) {
        if (n > maxim) continue;
        tvbench::ComparaCPU("grid without crossings arc-node phase " + std::to_string(n) + " rows",
                            {{"ours automatic", BM_FaseInterseccions, {n, 9}},
                             {"ours sweep", BM_FaseEscombrat, {n, 9}},
                             {"ours pairwise", BM_FaseParelles, {n, 9, 0}},
                             {"GEOS", BM_GEOS, {n, 9}}},
                            1);
    }
    // The steps after the search alone on the rows a search leaves of the overlay, and their growth (they were
    // quadratic in the rows: 17 s at 100,000). GEOS's noder on the same rows is a reference only: it searches
    // them for crossings as well, and merges no repeats within a tolerance.
    const std::vector<int64_t> mides_neteja = {25000, 100000, 400000, 1600000};
    for (int64_t n : mides_neteja) {
        if (n > 4 * maxim) continue;
        tvbench::ComparaCPU("clean-up after the search, grid overlay " + std::to_string(n) + " rows",
                            {{"ours", BM_NetejaQuadricules, {n}}, {"GEOS", BM_GEOS, {n, 5}}}, 1);
    }
    // The pairwise search on collinear overlaps stays linear in the pieces (4n - 1 rows, as the sweep's);
    // the sweep is the reference. Then the growth of both: each of the 2n rows is cut into 2n pieces that
    // the rebuilding merges into 4n - 1 rows, so time linear in the pieces grows as n squared (an exponent of
    // 2 from one size to the next; a run cut again and again at every event grew as n^2.7, and the pairwise
    // search, while a split or a merge moved the tail of the row array, as n^2.6 to n^2.8).
    // The job end to end, from the shapefile to the arc and node files.
    for (int64_t joc : {0, 1})
        for (int64_t n : {100000, 1000000}) {
            if (n > maxim) continue;
            tvbench::ComparaCPU(std::string(joc ? "random walks" : "network") + " job end to end " + std::to_string(n),
                                {{"ours", BM_Feina, {n, joc}}, {"GEOS noder", BM_GEOS, {n, joc}}, {"GEOS job", BM_FeinaGEOS, {n, joc}}}, 1);
        }
    // The snapping of row ends and the joining at pseudo-nodes on one long chain of one-segment rows: both
    // must stay linear in the rows (a join copied the whole chain built so far, n^2 along one chain). GEOS's
    // noder on the same rows is a reference only (it joins nothing).
    const std::vector<int64_t> mides_cadena = {25000, 100000, 400000, 1600000};
    for (int64_t joc : {6, 7})
        for (int64_t n : mides_cadena) {
            if (n > 4 * maxim) continue;
            tvbench::ComparaCPU(std::string(joc == 6 ? "one chain of " : "one shuffled chain of ") + std::to_string(n) + " rows",
                                {{"end snapping", BM_Cadena, {n, 0, joc}},
                                 {"pseudo-nodes", BM_Cadena, {n, 1, joc}},
                                 {"GEOS", BM_GEOS, {n, joc}}},
                                1);
        }
    const std::vector<int64_t> parells = {50, 100, 200, 400, 800, 1600};
    for (int64_t n : parells)
        tvbench::ComparaCPU("collinear overlaps " + std::to_string(n) + " pairs",
                            {{"ours pairwise", BM_Parelles, {n, 2}}, {"ours sweep", BM_Escombrat, {n, 2}}}, 1);
    const int resultat = tvbench::Executa(argc, argv, [&parells, &mides_neteja, &mides_cadena](tvbench::ResumComparacions &r) {
        std::printf("\nOne chain of one-segment rows, in order and shuffled, growth: rows, ms, exponent of n from the size "
                    "before (1 is linear)\n");
        for (const char *cadena : {"one chain of ", "one shuffled chain of "})
        for (const char *pas : {"end snapping", "pseudo-nodes"}) {
            double ms_anterior = 0;
            int64_t n_anterior = 0;
            for (int64_t n : mides_cadena) {
                const double ms = r.Temps(cadena + std::to_string(n) + " rows/" + pas);
                if (ms <= 0) continue;
                std::printf("%-9s %-13s %8lld rows %10.1f ms", cadena[4] == 's' ? "shuffled" : "in order", pas, (long long)n, ms);
                if (ms_anterior > 0)
                    std::printf("   n^%.2f", std::log(ms / ms_anterior) / std::log(double(n) / double(n_anterior)));
                std::printf("\n");
                ms_anterior = ms;
                n_anterior = n;
            }
        }
        std::printf("\nClean-up after the search on the grid overlay, growth: rows, ms, exponent of n from the size "
                    "before (1 is linear)\n");
        double ms_anterior = 0;
        int64_t n_anterior = 0;
        for (int64_t n : mides_neteja) {
            const double ms = r.Temps("clean-up after the search, grid overlay " + std::to_string(n) + " rows/ours");
            if (ms <= 0) continue;
            std::printf("%8lld rows %10.1f ms", (long long)n, ms);
            if (ms_anterior > 0) std::printf("   n^%.2f", std::log(ms / ms_anterior) / std::log(double(n) / double(n_anterior)));
            std::printf("\n");
            ms_anterior = ms;
            n_anterior = n;
        }
        std::printf("\nCollinear overlaps, growth: pairs, rows left, ms, microseconds per piece cut (4n^2), "
                    "exponent of n from the size before\n");
        for (const char *costat : {"ours sweep", "ours pairwise"}) {
            double anterior = 0;
            int64_t n_anterior = 0;
            for (int64_t n : parells) {
                const std::string nom = "collinear overlaps " + std::to_string(n) + " pairs/" + costat;
                const double ms = r.Temps(nom);
                if (ms <= 0) continue;
                std::printf("%-14s %4lld pairs %6.0f rows %10.1f ms %8.3f us/piece", costat, (long long)n,
                            r.Comptador(nom, "rows"), ms, ms * 1000.0 / (4.0 * double(n) * double(n)));
                if (anterior > 0)
                    std::printf("   n^%.2f", std::log(ms / anterior) / std::log(double(n) / double(n_anterior)));
                std::printf("\n");
                anterior = ms;
                n_anterior = n;
            }
        }
    });
    std::error_code e;
    if (!CarpetaFeina().empty()) std::filesystem::remove_all(CarpetaFeina(), e);
    return resultat;
}
