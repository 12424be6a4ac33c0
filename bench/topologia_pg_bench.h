// A noded network of lines (a grid layer of capa_poligons_bench.h, or the street grid of the line-adding
// bench) loaded into a PostGIS topology directly: its lines, their end nodes and the rings they close are
// known, so the topology's face, node and edge_data tables are filled with COPY, every edge's next_left_edge /
// next_right_edge found by turning around its end nodes and its faces by following those, instead of building
// the topology line by line with TopoGeo_AddLineString (34 s for 10,000 arcs, unfinished after 11 minutes for
// 100,000). A small topology can be checked with ValidateTopology once it is loaded.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "capa_poligons_bench.h"
#include "servidor_pg_bench.h"

namespace tvbench {

struct CarregaTopologiaPG {
    double segons = 0;     // the load, CreateTopology to the last index
    double segons_validacio = -1; // ValidateTopology, when it was run
};

// The topology of a noded network of lines (each a polyline from one node to another, meeting only at their
// ends, all of one connected network) as schema `topo` of database `base`, its work files in `carpeta`: edge
// k + 1 is line k, the nodes are the lines' distinct ends, and the faces are the rings traced by the next
// edges, those running counter-clockwise the bounded faces (in the order found) and the others the universe.
// With valida, ValidateTopology must find nothing wrong (the program ends otherwise, with what it found).
inline CarregaTopologiaPG CarregaTopologiaLiniesPG(const std::string &base, const std::string &topo,
                                                   const std::vector<std::vector<PUNT_2D>> &linies, const std::string &carpeta,
                                                   bool valida)
{
    CarregaTopologiaPG r;
    const auto t0 = std::chrono::steady_clock::now();
    const uint32_t n_arcs = uint32_t(linies.size());
    std::map<std::pair<double, double>, uint32_t> id_node;
    std::vector<PUNT_2D> nodes;
    std::vector<uint32_t> inici(n_arcs), fi(n_arcs);
    auto Node = [&](const PUNT_2D &p) {
        auto [it, nou] = id_node.emplace(std::pair{p.x, p.y}, uint32_t(nodes.size()));
        if (nou) nodes.push_back(p);
        return it->second;
    };
    for (uint32_t a = 0; a < n_arcs; a++) {
        inici[a] = Node(linies[a].front());
        fi[a] = Node(linies[a].back());
    }
    // Around each node, the edges leaving it by angle (counter-clockwise); an end is +(edge) leaving by its
    // start, -(edge) leaving by its end. The next edge around a face is the next end clockwise.
    struct Extrem {
        double angle;
        int64_t costat;
    };
    std::vector<std::vector<Extrem>> voltant(nodes.size());
    for (uint32_t a = 0; a < n_arcs; a++) {
        const std::vector<PUNT_2D> &v = linies[a];
        const size_t n = v.size();
        voltant[inici[a]].push_back({std::atan2(v[1].y - v[0].y, v[1].x - v[0].x), int64_t(a) + 1});
        voltant[fi[a]].push_back({std::atan2(v[n - 2].y - v[n - 1].y, v[n - 2].x - v[n - 1].x), -(int64_t(a) + 1)});
    }
    std::vector<int64_t> seg_esquerra(n_arcs), seg_dreta(n_arcs);
    for (std::vector<Extrem> &v : voltant) {
        std::sort(v.begin(), v.end(), [](const Extrem &x, const Extrem &y) { return x.angle < y.angle; });
        for (size_t k = 0; k < v.size(); k++) {
            const int64_t seguent = v[(k + v.size() - 1) % v.size()].costat;
            // Arriving at its end node an edge goes on around its left face; at its start node (walked
            // back), around its right face.
            if (v[k].costat < 0) seg_esquerra[size_t(-v[k].costat - 1)] = seguent;
            else seg_dreta[size_t(v[k].costat - 1)] = seguent;
        }
    }
    // The faces: each ring of edge sides (+a: edge a walked forward, its left face; -a: walked back, its
    // right face), its signed area telling a bounded face from the universe.
    std::vector<int64_t> esquerra(n_arcs, -1), dreta(n_arcs, -1);
    std::vector<std::array<double, 4>> mbr(1);
    for (uint32_t a0 = 0; a0 < n_arcs; a0++)
        for (int64_t s0 : {int64_t(a0) + 1, -(int64_t(a0) + 1)}) {
            if ((s0 > 0 ? esquerra : dreta)[size_t(std::llabs(s0) - 1)] >= 0) continue;
            double area = 0;
            std::array<double, 4> m{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
            std::vector<int64_t> anell;
            for (int64_t s = s0; anell.empty() || s != s0; s = s > 0 ? seg_esquerra[size_t(s - 1)] : seg_dreta[size_t(-s - 1)]) {
                anell.push_back(s);
                const std::vector<PUNT_2D> &v = linies[size_t(std::llabs(s) - 1)];
                for (size_t k = 1; k < v.size(); k++) {
                    const PUNT_2D &p = s > 0 ? v[k - 1] : v[v.size() - k], &q = s > 0 ? v[k] : v[v.size() - 1 - k];
                    area += p.x * q.y - q.x * p.y;
                    m = {std::min(m[0], q.x), std::min(m[1], q.y), std::max(m[2], q.x), std::max(m[3], q.y)};
                }
                if (anell.size() > 2 * size_t(n_arcs)) {
                    std::fprintf(stderr, "the network's next edges make no ring\n");
                    std::exit(1);
                }
            }
            const int64_t cara = area > 0 ? int64_t(mbr.size()) : 0;
            if (cara) mbr.push_back(m);
            for (int64_t s : anell) (s > 0 ? esquerra : dreta)[size_t(std::llabs(s) - 1)] = cara;
        }
    const std::string fc = carpeta + "/" + topo + "_cares.txt", fn = carpeta + "/" + topo + "_nodes.txt",
                      fe = carpeta + "/" + topo + "_arestes.txt";
    FILE *f = std::fopen(fc.c_str(), "wb");
    for (uint32_t p = 1; f && p < mbr.size(); p++) {
        const auto &m = mbr[p];
        std::fprintf(f, "%u\tPOLYGON((%.17g %.17g,%.17g %.17g,%.17g %.17g,%.17g %.17g,%.17g %.17g))\n", p, m[0], m[1], m[0], m[3], m[2],
                     m[3], m[2], m[1], m[0], m[1]);
    }
    if (f) std::fclose(f);
    f = std::fopen(fn.c_str(), "wb");
    for (size_t k = 0; f && k < nodes.size(); k++) std::fprintf(f, "%zu\tPOINT(%.17g %.17g)\n", k + 1, nodes[k].x, nodes[k].y);
    if (f) std::fclose(f);
    f = std::fopen(fe.c_str(), "wb");
    for (uint32_t a = 0; f && a < n_arcs; a++) {
        std::fprintf(f, "%u\t%u\t%u\t%lld\t%lld\t%lld\t%lld\t%lld\t%lld\tLINESTRING(", a + 1, inici[a] + 1, fi[a] + 1, (long long)seg_esquerra[a],
                     (long long)std::llabs(seg_esquerra[a]), (long long)seg_dreta[a], (long long)std::llabs(seg_dreta[a]),
                     (long long)esquerra[a], (long long)dreta[a]);
        for (size_t k = 0; k < linies[a].size(); k++) std::fprintf(f, "%s%.17g %.17g", k ? "," : "", linies[a][k].x, linies[a][k].y);
        std::fprintf(f, ")\n");
    }
    if (!f || std::fclose(f) != 0) {
        std::fprintf(stderr, "the topology's load files could not be written in %s\n", carpeta.c_str());
        std::exit(1);
    }
    const std::string sql = "SET client_min_messages = warning;\n"
                            "SELECT topology.CreateTopology('" + topo + "', 0, 0);\n"
                            "BEGIN;\n"
                            "\\copy " + topo + ".face (face_id, mbr) from " + CometesShell(fc) + "\n"
                            "\\copy " + topo + ".node (node_id, geom) from " + CometesShell(fn) + "\n"
                            "\\copy " + topo + ".edge_data (edge_id, start_node, end_node, next_left_edge, abs_next_left_edge, "
                            "next_right_edge, abs_next_right_edge, left_face, right_face, geom) from " + CometesShell(fe) + "\n"
                            "SELECT setval(pg_get_serial_sequence('" + topo + ".face', 'face_id'), (SELECT max(face_id) + 1 FROM " + topo + ".face), false);\n"
                            "SELECT setval(pg_get_serial_sequence('" + topo + ".node', 'node_id'), (SELECT max(node_id) + 1 FROM " + topo + ".node), false);\n"
                            "SELECT setval(pg_get_serial_sequence('" + topo + ".edge_data', 'edge_id'), (SELECT max(edge_id) + 1 FROM " + topo + ".edge_data), false);\n"
                            "COMMIT;\n"
                            "ANALYZE " + topo + ".face; ANALYZE " + topo + ".node; ANALYZE " + topo + ".edge_data;\n";
    ExecutaSQLBench(base, sql, carpeta + "/" + topo + "_carrega.sql");
    for (const std::string &x : {fc, fn, fe}) std::remove(x.c_str());
    r.segons = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (valida) {
        const auto t1 = std::chrono::steady_clock::now();
        const std::string errors = ExecutaSQLBench(base, "SET client_min_messages = warning; SELECT error || ' ' || id1 || ' ' || coalesce(id2::text, '') FROM topology.ValidateTopology('" + topo + "')",
                                                   carpeta + "/" + topo + "_valida.sql");
        r.segons_validacio = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        if (!errors.empty()) {
            std::fprintf(stderr, "ValidateTopology found the loaded topology %s unsound:\n%s\n", topo.c_str(), errors.c_str());
            std::exit(1);
        }
    }
    return r;
}

// The same for a grid layer of capa_poligons_bench.h (arc k is edge k + 1).
inline CarregaTopologiaPG CarregaTopologiaGraellaPG(const std::string &base, const std::string &topo, const capabench::Geometria &g,
                                                   const std::string &carpeta, bool valida)
{
    std::vector<std::vector<PUNT_2D>> linies(g.n_arcs);
    for (uint32_t a = 0; a < g.n_arcs; a++) linies[a].assign(g.vertexs.begin() + g.inici_arc[a], g.vertexs.begin() + g.inici_arc[a + 1]);
    return CarregaTopologiaLiniesPG(base, topo, linies, carpeta, valida);
}

} // namespace tvbench
