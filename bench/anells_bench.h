// Reading the rings of polygons against shapelib reading the same polygons from a shapefile
// (SHPReadObject), on three layers of about the same number of vertices: many small polygons (a grid of
// cells of four arcs each), few large ones (rings of one long arc each), and one polygon with a long outer
// ring and many holes. Ours walks the polygon file's arc lists through the arc file, reusing its buffers;
// the layer loader reads every polygon into shared blocks.
#pragma once

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "general/fitxer.h"
#include "geometry/elements_vector_bytes.h"
#include "vector/LibTop_anells.h"

#include "comparacio.h"

namespace anellsbench {

// Builds three polygon layers on disk, each both as arc, node, polygon and rel files and as a
// shapefile, and registers benchmarks that read their rings back. Graella and Cercles make arcs in
// memory and, for each polygon, a list of flagged arc indices; EscriuCapa turns both into the
// files and returns a Capa, which is what the readers work from. The layers are written before the
// benchmarks are registered, and the Capa objects must outlive Registra, since the registered
// functions keep pointers to them. Each reader opens its files inside the timed loop, so opening
// counts on every side.
struct Capa {
    std::string base;                          // base.arc, base.nod, base.pol, baseP.rel; base.shp
    uint32_t n_arcs = 0, n_poligons = 0;       // polygon 0 included
    uint64_t n_vertexs = 0;                    // ring vertices of the polygons other than 0
};

inline void PosaU32(std::string &s, uint32_t v)
{
    uint8_t b[4];
    libtop::PosaU32(b, v);
    s.append((const char *)b, 4);
}

inline void PosaF64(std::string &s, double d)
{
    uint8_t b[8];
    libtop::PosaF64(b, d);
    s.append((const char *)b, 8);
}

// Makes 48 bytes: a type of three letters, four characters of version and the byte 0x03 (8 in
// all), four doubles (32) and two 32-bit numbers (8). The offsets in EscriuCapa start from this
// 48, so both must change together.
inline std::string Capcalera(const char *tipus, uint32_t n)
{
    std::string s = std::string(tipus) + " 1.1";
    s += (char)0x03;
    for (int i = 0; i < 4; i++) PosaF64(s, 0);
    PosaU32(s, n);
    PosaU32(s, 0);
    return s;
}

inline void Escriu(const std::string &cami, const std::string &bytes)
{
    FILE *f = fopen(cami.c_str(), "wb");
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

// Writes the layer from its arcs and polygon lists (polygon 0 first), and the same polygons (1 on) as a
// polygon shapefile with the rings that the lists make.
inline Capa EscriuCapa(const std::string &base, const std::vector<std::vector<PUNT_2D>> &arcs,
                       const std::vector<std::vector<std::pair<uint8_t, uint32_t>>> &llistes)
{
    Capa c;
    c.base = base;
    c.n_arcs = (uint32_t)arcs.size();
    c.n_poligons = (uint32_t)llistes.size();
    std::string arc = Capcalera("ARC", c.n_arcs);
    // Vertices start after the header and one 56-byte record per arc. With 2 arcs of 5 vertices,
    // the first starts at 48 + 112 = 160 and the second at 160 + 80 = 240. The record keeps only
    // 32 bits of the offset, so the arc file must stay under 4 GiB.
    uint64_t offset = 48 + 56 * (uint64_t)c.n_arcs;
    for (const auto &v : arcs) {
        for (int i = 0; i < 4; i++) PosaF64(arc, 0);
        PosaU32(arc, (uint32_t)v.size());
        PosaU32(arc, (uint32_t)offset);
        PosaU32(arc, 0);
        PosaU32(arc, 0);
        PosaF64(arc, 0);
        offset += 16 * v.size();
    }
    for (const auto &v : arcs)
        for (const PUNT_2D &p : v) {
            PosaF64(arc, p.x);
            PosaF64(arc, p.y);
        }
    Escriu(base + ".arc", arc);
    Escriu(base + ".nod", Capcalera("NOD", 0));
    std::string pol = Capcalera("POL", c.n_poligons), llista;
    for (uint32_t k = 0; k < c.n_arcs; k++) {
        PosaU32(pol, 0xFFFFFFFF);
        PosaU32(pol, 0xFFFFFFFF);
    }
    // The lists follow the header, 8 bytes per arc and 64 per polygon. They are gathered in a
    // string of their own, so its size so far, added to inici, is where the next list will start.
    uint64_t inici = 48 + 8 * (uint64_t)c.n_arcs + 64 * (uint64_t)c.n_poligons;
    for (const auto &l : llistes) {
        uint32_t anells = 0;
        for (auto e : l) anells += (e.first & LLISTA_ARC_TANCA_ANELL) ? 1 : 0;
        for (int i = 0; i < 4; i++) PosaF64(pol, 0);
        PosaU32(pol, (uint32_t)l.size());
        PosaU32(pol, 0xFFFFFFFF);
        PosaU32(pol, anells);
        PosaU32(pol, (uint32_t)(inici + llista.size()));
        PosaF64(pol, 0);
        PosaF64(pol, 0);
        for (auto e : l) {
            llista += (char)e.first;
            PosaU32(llista, e.second);
        }
        // An entry takes 5 bytes and each list is filled up to a multiple of 8: four entries make
        // 20 bytes and get 4 zeros. The outer % 8 keeps a list that already fits from getting 8
        // more.
        llista.append((8 - llista.size() % 8) % 8, '\0');
    }
    Escriu(base + ".pol", pol + llista);
    std::string nom = base.substr(base.find_last_of('/') + 1);
    Escriu(base + "P.rel", "[VERSIO]\nVers=4\nSubVers=3\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=" + nom + ".arc\n");

    SHPHandle h = SHPCreate(base.c_str(), SHPT_POLYGON);
    std::vector<double> x, y;
    std::vector<int> parts;
    // Vertices are counted here as well, so n_vertexs stays 0 when the shapefile cannot be
    // created.
    for (size_t i = 1; h && i < llistes.size(); i++) {
        x.clear();
        y.clear();
        parts.clear();
        bool nou = true;
        for (auto [flags, a] : llistes[i]) {
            if (nou) parts.push_back((int)x.size());
            const auto &v = arcs[a];
            // An arc's last vertex is the first of the next arc in the ring, so it is dropped
            // except on the closing arc, where it repeats the ring's start. A cell of four arcs of
            // 5 vertices gives 4 + 4 + 4 + 5 = 17.
            size_t n = (flags & LLISTA_ARC_TANCA_ANELL) ? v.size() : v.size() - 1;
            for (size_t k = 0; k < n; k++) {
                const PUNT_2D &p = (flags & LLISTA_ARC_INVERTIT) ? v[v.size() - 1 - k] : v[k];
                x.push_back(p.x);
                y.push_back(p.y);
            }
            nou = (flags & LLISTA_ARC_TANCA_ANELL) != 0;
        }
        c.n_vertexs += x.size();
        SHPObject *o = SHPCreateObject(SHPT_POLYGON, -1, (int)parts.size(), parts.data(), nullptr, (int)x.size(),
                                       x.data(), y.data(), nullptr, nullptr);
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
    }
    if (h) SHPClose(h);
    return c;
}

// A grid of cols x rows cells; each cell's side is one arc of `trams` segments.
inline Capa Graella(const std::string &base, uint32_t cols, uint32_t files, uint32_t trams)
{
    std::vector<std::vector<PUNT_2D>> arcs;
    auto Arc = [&](double x0, double y0, double dx, double dy) {
        std::vector<PUNT_2D> v(trams + 1);
        // Multiplying before dividing makes the last vertex exactly the end point, so arcs that
        // meet at a corner have equal coordinates there. The number of segments must be at least
        // 1.
        for (uint32_t k = 0; k <= trams; k++) v[k] = {x0 + dx * k / trams, y0 + dy * k / trams};
        arcs.push_back(std::move(v));
        return (uint32_t)arcs.size() - 1;
    };
    // Horizontal arcs h(i, j) along y = j, vertical ones v(i, j) along x = i.
    std::vector<uint32_t> h((size_t)cols * (files + 1)), v((size_t)(cols + 1) * files);
    // Arc returns the index of the arc it adds, so the horizontal arcs come first. A grid of 500 x
    // 400 cells has 200,500 of them and 200,400 vertical ones.
    for (uint32_t j = 0; j <= files; j++)
        for (uint32_t i = 0; i < cols; i++) h[(size_t)j * cols + i] = Arc(i, j, 1, 0);
    for (uint32_t j = 0; j < files; j++)
        for (uint32_t i = 0; i <= cols; i++) v[(size_t)j * (cols + 1) + i] = Arc(i, j, 0, 1);
    std::vector<std::vector<std::pair<uint8_t, uint32_t>>> llistes(1);
    // Polygon 0: the grid's boundary, one hole walked clockwise.
    auto &p0 = llistes[0];
    for (uint32_t j = 0; j < files; j++) p0.push_back({0x00, v[(size_t)j * (cols + 1)]});
    for (uint32_t i = 0; i < cols; i++) p0.push_back({0x00, h[(size_t)files * cols + i]});
    for (uint32_t j = files; j-- > 0;) p0.push_back({0x04, v[(size_t)j * (cols + 1) + cols]});
    for (uint32_t i = cols; i-- > 0;) p0.push_back({0x04, h[i]});
    p0.back().first |= LLISTA_ARC_TANCA_ANELL;
    // Cells run counterclockwise: bottom and right sides as stored, top and left ones backwards
    // (bit 0x04). The last entry also has bit 0x02, which closes the ring. Bit 0x01 is set on the
    // entries of outer rings and left clear on those of holes.
    for (uint32_t j = 0; j < files; j++)
        for (uint32_t i = 0; i < cols; i++)
            llistes.push_back({{0x01, h[(size_t)j * cols + i]},
                               {0x01, v[(size_t)j * (cols + 1) + i + 1]},
                               {0x05, h[(size_t)(j + 1) * cols + i]},
                               {0x07, v[(size_t)j * (cols + 1) + i]}});
    return EscriuCapa(base, arcs, llistes);
}

// n separate polygons, each one closed arc of `vertexs` vertices on a circle; with `forats`, the first
// polygon also has that many small holes inside it.
inline Capa Cercles(const std::string &base, uint32_t n, uint32_t vertexs, uint32_t forats)
{
    std::vector<std::vector<PUNT_2D>> arcs;
    std::vector<std::vector<std::pair<uint8_t, uint32_t>>> llistes(1);
    for (uint32_t i = 0; i < n; i++) {
        std::vector<PUNT_2D> v(vertexs);
        for (uint32_t k = 0; k + 1 < vertexs; k++) {
            double a = 2 * M_PI * k / (vertexs - 1);
            v[k] = {1000.0 * i + 400 * std::cos(a), 400 * std::sin(a)};
        }
        // Copied, not computed, because rounding at the full angle could leave the ring slightly
        // open. There must be at least one vertex for this index to be valid.
        v[vertexs - 1] = v[0];
        arcs.push_back(std::move(v));
        // One arc serves two polygons: backwards, as a clockwise hole of polygon 0, and as stored,
        // as the outer ring of its own.
        llistes[0].push_back({0x06, i});
        llistes.push_back({{0x03, i}});
    }
    uint32_t costat = (uint32_t)std::ceil(std::sqrt((double)forats));
    for (uint32_t f = 0; f < forats; f++) {
        // Spreads the holes over a square from -200 to 200, well inside the radius of 400. For
        // 10,000 holes, costat is 100: they stand 4 apart with sides of 1, so they never touch.
        // Without holes costat is 0, but the loop does not run.
        double x = -200 + 400.0 * (f % costat) / costat, y = -200 + 400.0 * (f / costat) / costat, d = 100.0 / costat;
        arcs.push_back({{x, y}, {x, y + d}, {x + d, y + d}, {x + d, y}, {x, y}});
        uint32_t a = (uint32_t)arcs.size() - 1;
        // The square is stored clockwise, so it is a hole of polygon 1 as it stands and,
        // backwards, the outer ring of the polygon that fills it. Its 5 vertices thus count twice
        // in n_vertexs. Holes need n to be at least 1.
        llistes[1].push_back({0x02, a});
        llistes.push_back({{0x07, a}});
    }
    return EscriuCapa(base, arcs, llistes);
}

// Every polygon's rings, with ring flags (so holes are placed), reusing the buffers.
inline void LlegeixTots(benchmark::State &state, const Capa &c)
{
    for (auto _ : state) {
        FILE *fpol = ObreFitxer((c.base + ".pol").c_str(), "rb"), *farc = ObreFitxer((c.base + ".arc").c_str(), "rb");
        REGISTRE_ARC *arcs = farc ? LlegeixArcsVector(farc, c.n_arcs, nullptr, false) : nullptr;
        REGISTRE_POLIGON *pols = fpol ? LlegeixPoligonsVector(fpol, c.n_poligons, c.n_arcs, nullptr, false) : nullptr;
        if (!arcs || !pols) {
            state.SkipWithError("the layer could not be opened");
            break;
        }
        PUNT_2D *v = nullptr;
        uint32_t *nva = nullptr, n = 0, ext = 0;
        INDICADOR_ANELL *ind = nullptr;
        CAPACITAT_ANELLS cap{};
        double suma = 0;
        for (uint32_t i = 1; i < c.n_poligons; i++) {
            if (LlegeixAnellsPoligon(&v, &nva, &n, &ext, nullptr, &ind, nullptr, nullptr, nullptr, fpol, farc, arcs,
                                     nullptr, pols, i, false, 0, &cap) != 0) {
                state.SkipWithError("a polygon could not be read");
                // Leaves only the loop over polygons, so the buffers, records and files are still
                // released below.
                break;
            }
            suma += v[0].x + nva[0];
        }
        benchmark::DoNotOptimize(suma);
        AlliberaAnellsPoligon(&v, &nva, nullptr, &ind, nullptr, &n, nullptr, nullptr, &cap);
        free(arcs);
        free(pols);
        fclose(fpol);
        fclose(farc);
    }
    state.counters["vertices"] = (double)c.n_vertexs;
}

inline void LlegeixCapa(benchmark::State &state, const Capa &c)
{
    for (auto _ : state) {
        ANELLS_CAPA_POLIGONS capa;
        // Success is 1 here, whereas LlegeixAnellsPoligon returns 0 for it.
        if (LlegeixAnellsCapaPoligons((c.base + ".pol").c_str(), &capa, false) != 1) {
            state.SkipWithError("the layer could not be read");
            break;
        }
        benchmark::DoNotOptimize(capa.Vertexs);
        AlliberaAnellsCapaPoligons(&capa);
    }
}

inline void LlegeixShapelib(benchmark::State &state, const Capa &c)
{
    for (auto _ : state) {
        SHPHandle h = SHPOpen(c.base.c_str(), "rb");
        if (!h) {
            state.SkipWithError("shapelib could not open the shapefile");
            break;
        }
        int n = 0;
        SHPGetInfo(h, &n, nullptr, nullptr, nullptr);
        double suma = 0;
        for (int i = 0; i < n; i++) {
            SHPObject *o = SHPReadObject(h, i);
            if (o) suma += o->padfX[0] + o->nParts;
            SHPDestroyObject(o);
        }
        SHPClose(h);
        benchmark::DoNotOptimize(suma);
    }
}

// Writes the three layers into the folder and registers their comparisons.
inline void Registra(const std::string &carpeta)
{
    // Static because the benchmarks run after this function has returned. Pointers to the elements
    // are taken only once the three are in, as a push_back may move them.
    static std::vector<Capa> capes;
    const uint32_t p = (uint32_t)tvbench::Entorn("TALVERA_BENCH_POLIGONS", 200000);
    // Rounds up to whole rows: 200,000 polygons make 400 rows, and 200,001 would make 401. With
    // 400 rows the grid has 200,000 x 17 = 3,400,000 vertices, so each of the 20 circles below
    // gets 170,000.
    const uint32_t cols = 500, files = (p + cols - 1) / cols;
    capes.push_back(Graella(carpeta + "/graella", cols, files, 4));
    capes.push_back(Cercles(carpeta + "/cercles", 20, (uint32_t)(capes[0].n_vertexs / 20), 0));
    capes.push_back(Cercles(carpeta + "/forats", 1, (uint32_t)(capes[0].n_vertexs / 2), p / 20));
    const char *noms[3] = {"rings of many small polygons", "rings of few large polygons",
                           "rings of one polygon with many holes"};
    for (size_t k = 0; k < 3; k++) {
        const Capa *c = &capes[k];
        std::string nom = std::string(noms[k]) + " (" + std::to_string(c->n_poligons - 1) + " polygons, " +
                          std::to_string(c->n_vertexs) + " vertices)";
        tvbench::Compara(nom, {{"ours", [c](benchmark::State &s) { LlegeixTots(s, *c); }},
                               {"ours_layer", [c](benchmark::State &s) { LlegeixCapa(s, *c); }},
                               {"shapelib", [c](benchmark::State &s) { LlegeixShapelib(s, *c); }}});
    }
}

} // namespace anellsbench
