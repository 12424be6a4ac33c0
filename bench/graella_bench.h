// A grid of unit cells as an arc-node set written directly (every cell edge an arc, nodes where ends are
// equal), for the benchmarks whose inputs are large structured layers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vector/LibTop.h"

namespace graellabench {

using Linia = std::vector<PUNT_2D>;

// The edges of a k x k grid of unit cells: 2 k (k + 1) arcs.
inline std::vector<Linia> Graella(int k)
{
    // Each arc has two vertices and runs towards the larger coordinate, the horizontal ones first.
    // For k = 2 that is 3 rows of 2 and then 3 columns of 2, 12 arcs in all.
    std::vector<Linia> l;
    for (int j = 0; j <= k; j++)
        for (int i = 0; i < k; i++) l.push_back({{double(i), double(j)}, {double(i + 1), double(j)}});
    for (int i = 0; i <= k; i++)
        for (int j = 0; j < k; j++) l.push_back({{double(i), double(j)}, {double(i), double(j + 1)}});
    return l;
}

// The header goes out before the body because the conditions are evaluated left to right. A failed
// open, a nonzero result from the header writer or a short write aborts the program.
inline void EscriuFitxer(const std::string &nom, const CAPCALERA_VECTOR &c, const std::string &cos)
{
    FILE *f = fopen(nom.c_str(), "w+b");
    if (!f || EscriuCapcaleraVector(f, &c) || fwrite(cos.data(), 1, cos.size(), f) != cos.size()) std::abort();
    fclose(f);
}

// The arc-node set base (.arc, .nod, a plain A.rel): nodes where ends are equal.
inline void EscriuArcNod(const std::string &base, const std::vector<Linia> &linies)
{
    // Nodes are numbered from 0 in order of first appearance, and llistes[n] holds the arcs that
    // end at node n, in ascending order. Ends match only when both coordinates are exactly equal.
    std::map<std::pair<double, double>, uint32_t> punts;
    std::vector<std::vector<uint32_t>> llistes;
    auto Node = [&](const PUNT_2D &p) {
        // A point already present keeps its number. A new one takes the map's size before
        // insertion, which equals llistes.size(), so the next line adds its empty list.
        auto it = punts.emplace(std::make_pair(p.x, p.y), uint32_t(punts.size())).first;
        if (it->second == llistes.size()) llistes.emplace_back();
        return it->second;
    };
    const uint32_t n = uint32_t(linies.size());
    std::string cos(size_t(MIDA_REGISTRE_ARC) * n, '\0'), vertexs;
    // File position of the next arc's first vertex: the vertices follow the header and all n
    // records, and a two-vertex arc moves it on by 32 bytes.
    uint64_t offset = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n;
    ENVOLUPANT total{1e300, -1e300, 1e300, -1e300};
    for (uint32_t i = 0; i < n; i++) {
        const Linia &l = linies[i];
        REGISTRE_ARC a{};
        // Starts inverted so that the first vertex sets all four limits.
        a.envolupant = ENVOLUPANT{1e300, -1e300, 1e300, -1e300};
        for (size_t k = 0; k < l.size(); k++) {
            a.envolupant.MinX = std::min(a.envolupant.MinX, l[k].x);
            a.envolupant.MaxX = std::max(a.envolupant.MaxX, l[k].x);
            a.envolupant.MinY = std::min(a.envolupant.MinY, l[k].y);
            a.envolupant.MaxY = std::max(a.envolupant.MaxY, l[k].y);
            if (k) a.LONG_ARC += std::hypot(l[k].x - l[k - 1].x, l[k].y - l[k - 1].y);
        }
        total.MinX = std::min(total.MinX, a.envolupant.MinX);
        total.MaxX = std::max(total.MaxX, a.envolupant.MaxX);
        total.MinY = std::min(total.MinY, a.envolupant.MinY);
        total.MaxY = std::max(total.MaxY, a.envolupant.MaxY);
        a.N_VERTEXS = uint32_t(l.size());
        a.OffsetPrimerVertex = uint32_t(offset);
        offset += 16 * l.size();
        // Reading both ends requires every line to have at least one vertex.
        a.NODE_INI = Node(l.front());
        a.NODE_FI = Node(l.back());
        llistes[a.NODE_INI].push_back(i);
        // A closed line is listed once at its node.
        if (a.NODE_FI != a.NODE_INI) llistes[a.NODE_FI].push_back(i);
        CodificaRegistreArc(reinterpret_cast<uint8_t *>(&cos[size_t(i) * MIDA_REGISTRE_ARC]), &a);
        // Copies the points as raw memory, which relies on PUNT_2D being exactly two doubles, 16
        // bytes.
        vertexs.append(reinterpret_cast<const char *>(l.data()), 16 * l.size());
    }
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    memcpy(cap.tipus, "ARC", 4);
    cap.VersioMajor = 1;
    cap.VersioMinor = 1;
    cap.flags = VEC_ESTRUCTURAT | VEC_DECIDIT_ESTRUCTURA;
    cap.envolupant = total;
    cap.nElements = n;
    EscriuFitxer(base + ".arc", cap, cos + vertexs);
    const uint32_t m = uint32_t(llistes.size());
    std::string nodes(size_t(MIDA_REGISTRE_NODE) * m, '\0'), llista;
    const uint64_t off = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * m;
    for (uint32_t j = 0; j < m; j++) {
        REGISTRE_NODE rn{};
        rn.ARCS_A_NOD = uint16_t(llistes[j].size());
        // Three or more arcs give 0, two give 1 and one gives 3; in a 2 x 2 grid the corners get 1
        // and the other nodes 0.
        rn.TIPUS_NODE = uint8_t(llistes[j].size() >= 3 ? 0 : (llistes[j].size() == 2 ? 1 : 3));
        rn.OffsetLlistaArcs = uint32_t(off + llista.size());
        CodificaRegistreNode(reinterpret_cast<uint8_t *>(&nodes[size_t(j) * MIDA_REGISTRE_NODE]), &rn);
        llista.append(reinterpret_cast<const char *>(llistes[j].data()), 4 * llistes[j].size());
        // Pads each list to a multiple of 8 bytes: 3 arcs take 12 bytes and 4 of padding, while 4
        // arcs take 16 and none, thanks to the outer remainder.
        llista.append((8 - llista.size() % 8) % 8, '\0');
    }
    // The header is reused, so the nodes carry the arcs' version, flags and envelope.
    memcpy(cap.tipus, "NOD", 4);
    cap.nElements = m;
    EscriuFitxer(base + ".nod", cap, nodes + llista);
    FILE *r = fopen((base + "A.rel").c_str(), "wb");
    if (!r) std::abort();
    fprintf(r, "[VERSIO]\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\nFileIdentifier=x\n[EXTENT]\nMinX=%g\nMaxX=%g\n"
               "MinY=%g\nMaxY=%g\n[OVERVIEW:ASPECTES_TECNICS]\n",
            total.MinX, total.MaxX, total.MinY, total.MaxY);
    fclose(r);
}

} // namespace graellabench
