// Generated arc sets of 10, 1,000 and 100,000 arcs written as an importer writes them (vertices behind the
// reserve, nodes built from the ends, records finished last) and read back as a topology: the records read
// equal those written, and the nodes are the distinct end points, each listing exactly the arcs that end
// there (counted here from the generated ends, the lists read from the node file's bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "geometry/elements_vector_bytes.h"
#include "testenv.h"
#include "vector/LibTop_estructurat.h"
#include "vector/LibTop_nodes.h"
#include "vector/LibTop_topologia.h"

namespace {

// Writes generated arcs to an arc file and a node file, reads the pair back as a topology and
// checks it against a table of arcs per lattice point worked out here from the generated ends.
// Vertices go out first, behind room kept for the header and the records. Building the nodes then
// gives the records in memory their node numbers, and only after that are the records written, so
// these steps cannot change places. The expected lists come from a counting sort over the ends.
class TopologiaGenerada : public vectest::Carpeta {
protected:
    TopologiaGenerada() : Carpeta("topologia_generada") {}
};

// n arcs between the points of a lattice of about n points, so that most nodes join several arcs; each arc
// has 0 to 2 inner vertices off the lattice and two different ends.
std::vector<std::vector<PUNT_2D>> ArcsGenerats(uint32_t n, uint32_t &costat)
{
    // The side is the smallest number from 3 up whose square reaches n: 10 gives 4, 1,000 gives 32
    // and 100,000 gives 317.
    costat = 3;
    while ((uint64_t)costat * costat < n) costat++;
    uint64_t s = 0x9E3779B97F4A7C15ull ^ n;
    // Steps a linear congruential generator modulo 2^64 and returns 0 to m - 1. The shift drops
    // the low bits, which repeat with short periods in such a generator. The seed depends on n
    // alone, so a failing arc number can be reproduced.
    auto Seguent = [&s](uint32_t m) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)((s >> 33) % m);
    };
    std::vector<std::vector<PUNT_2D>> arcs(n);
    for (auto &a : arcs) {
        // The side is at least 3, so there are nine or more points to draw from and the redraw
        // ends. An arc with equal ends would be counted twice at one point.
        PUNT_2D p0{(double)Seguent(costat), (double)Seguent(costat)}, p1 = p0;
        while (p1.x == p0.x && p1.y == p0.y) p1 = {(double)Seguent(costat), (double)Seguent(costat)};
        a.push_back(p0);
        // The bound is drawn once, so an arc has 2 to 4 vertices. The fractions .25 and .75 keep
        // inner vertices from falling on an end point.
        for (uint32_t k = Seguent(3); k > 0; k--) a.push_back({Seguent(costat) + 0.25, Seguent(costat) + 0.75});
        a.push_back(p1);
    }
    return arcs;
}

} // namespace

TEST_F(TopologiaGenerada, TopologyReadBackEqualsTheTopologyWritten)
{
    for (uint32_t n : {10u, 1000u, 100000u}) {
        SCOPED_TRACE(n);
        tvtest::ResetUser();
        uint32_t costat = 0;
        const std::vector<std::vector<PUNT_2D>> generats = ArcsGenerats(n, costat);
        const std::string base = dir + "/xarxa" + std::to_string(n);
        // Offset of the first vertex. Opening and completing the file must be given the same
        // value, or the records would not match the gap left for them.
        const int64_t reserva = MIDA_CAPCALERA_VECTOR + (int64_t)MIDA_REGISTRE_ARC * n;
        FILE *f = nullptr;
        ASSERT_EQ(ObreFitxerBinariNou(&f, tvtest::W(base + ".arc").c_str(), reserva), 1);
        std::vector<REGISTRE_ARC> arcs(n);
        std::vector<EXTREM_ARC> extrems(2 * (size_t)n);
        ENVOLUPANT env;
        InicialitzaEnvolupant(&env);
        for (uint32_t i = 0; i < n; i++) {
            const std::vector<PUNT_2D> &v = generats[i];
            REGISTRE_ARC &a = arcs[i];
            InicialitzaRegistreArc(&a);
            // Taken before the vertices are written, so that the record points at the first of
            // them.
            a.OffsetPrimerVertex = (uint32_t)ftell(f);
            a.N_VERTEXS = (uint32_t)v.size();
            ASSERT_EQ(EscriuVertexs(f, v.data(), a.N_VERTEXS), 1);
            for (size_t k = 0; k < v.size(); k++) {
                AmpliaEnvolupantAmbPunt(&v[k], &a.envolupant);
                // Vertex 0 closes no segment, so an arc of four vertices adds three lengths. The
                // sums kept in arcs are later compared exactly with those read.
                if (k) AcumulaLongitudIArea(nullptr, &a, &v[k - 1], &v[k], nullptr);
            }
            UneixEnvolupants(&env, &a.envolupant);
            OmpleExtremArc(&extrems[2 * (size_t)i], v.front().x, v.front().y, EXTREM_INICIAL, i, 0);
            OmpleExtremArc(&extrems[2 * (size_t)i + 1], v.back().x, v.back().y, EXTREM_FINAL, i, 0);
        }
        CAPCALERA_VECTOR cn;
        InicialitzaCapcaleraVector(&cn);
        cn.flags = VEC_DECIDIT_ESTRUCTURA;
        uint32_t m = 0;
        // Must run before the records are completed, because NODE_INI and NODE_FI travel to the
        // arc file in these same arcs. The number of nodes comes back in m.
        ASSERT_EQ(ConstrueixFitxerNodes(tvtest::W(base).c_str(), arcs.data(), &m, extrems.data(), n, &cn, nullptr,
                                        nullptr, false, 0, 0, 0, 0, 0, 0, 0, true),
                  0)
            << Caixes();
        ASSERT_EQ(CompletaFitxerArcs(f, arcs.data(), tvtest::W(base + ".arc").c_str(), nullptr, (uint32_t)reserva, n,
                                     VEC_DECIDIT_ESTRUCTURA | VEC_ESTRUCTURAT, &env, true),
                  1);
        // Closing flushes the buffered bytes; the file is opened again by name just below.
        ASSERT_EQ(fclose(f), 0);

        ESTRUCTURA_TOPOLOGICA t;
        ASSERT_EQ(ObreILlegeixEstructuraTopologica(nullptr, nullptr, tvtest::W(base + ".arc").c_str(), nullptr,
                                                   nullptr, &t),
                  0)
            << Caixes();
        ASSERT_EQ(t.NArcs, n);
        ASSERT_EQ(t.NNodes, m);
        const std::string bytes_arc = tvtest::ReadFile(base + ".arc"), bytes_nod = tvtest::ReadFile(base + ".nod");
        const uint8_t *pa = (const uint8_t *)bytes_arc.data(), *pn = (const uint8_t *)bytes_nod.data();

        // The arcs as written, their vertices where their records say; the lattice point of every node.
        auto Punt = [costat](const PUNT_2D &p) { return (uint64_t)p.y * costat + (uint64_t)p.x; };
        const uint64_t n_punts = (uint64_t)costat * costat;
        // UINT64_MAX marks a node no arc has named yet. Real point numbers stay below costat
        // squared: with a side of 4, point (2, 1) is number 6.
        std::vector<uint64_t> punt_node(m, UINT64_MAX);
        // Counts are stored one place to the right, so that the running sum turns them into start
        // positions. Counts 2, 0, 1 become 0, 2, 2, 3: point 0 owns places 0 and 1, point 1 none,
        // point 2 place 2.
        std::vector<uint32_t> inici(n_punts + 1, 0);
        for (uint32_t i = 0; i < n && !HasFailure(); i++) {
            const REGISTRE_ARC &r = t.Arcs[i], &w = arcs[i];
            EXPECT_EQ(r.N_VERTEXS, w.N_VERTEXS) << i;
            EXPECT_EQ(r.OffsetPrimerVertex, w.OffsetPrimerVertex) << i;
            EXPECT_EQ(r.NODE_INI, w.NODE_INI) << i;
            EXPECT_EQ(r.NODE_FI, w.NODE_FI) << i;
            EXPECT_EQ(r.LONG_ARC, w.LONG_ARC) << i;
            EXPECT_EQ(r.envolupant.MinX, w.envolupant.MinX) << i;
            EXPECT_EQ(r.envolupant.MaxY, w.envolupant.MaxY) << i;
            const std::vector<PUNT_2D> &v = generats[i];
            // Keeps the raw reads below inside the bytes of the file; a vertex takes two doubles
            // of 8 bytes.
            ASSERT_LE((uint64_t)r.OffsetPrimerVertex + 16 * v.size(), bytes_arc.size()) << i;
            for (size_t k = 0; k < v.size(); k++) {
                if (libtop::F64(pa + r.OffsetPrimerVertex + 16 * k) != v[k].x ||
                    libtop::F64(pa + r.OffsetPrimerVertex + 16 * k + 8) != v[k].y)
                    ADD_FAILURE() << "arc " << i << " vertex " << k;
            }
            const uint64_t ends[2] = {Punt(v.front()), Punt(v.back())};
            const uint32_t nodes[2] = {r.NODE_INI, r.NODE_FI};
            for (int e = 0; e < 2; e++) {
                inici[ends[e] + 1]++;
                ASSERT_LT(nodes[e], m) << i;
                // The first arc seen at a node fixes its point and later ones must agree. This
                // finds a node that joins two points; two nodes at one point show up in the node
                // count further down.
                if (punt_node[nodes[e]] == UINT64_MAX) punt_node[nodes[e]] = ends[e];
                EXPECT_EQ(punt_node[nodes[e]], ends[e]) << "node " << nodes[e] << " at two points";
            }
        }
        ASSERT_FALSE(HasFailure());
        // The arcs ending at each point, in arc order.
        for (uint64_t q = 0; q < n_punts; q++) inici[q + 1] += inici[q];
        // ple starts as a copy of the start positions and moves on as each list is filled. Arcs
        // are entered by rising number, so every list ends up sorted.
        std::vector<uint32_t> arcs_punt(2 * (size_t)n), ple(inici.begin(), inici.end() - 1);
        for (uint32_t i = 0; i < n; i++)
            for (const PUNT_2D *p : {&generats[i].front(), &generats[i].back()}) arcs_punt[ple[Punt(*p)]++] = i;
        // One node per distinct end point, each listing the arcs that end there.
        uint32_t punts_amb_extrems = 0;
        for (uint64_t q = 0; q < n_punts; q++) punts_amb_extrems += inici[q + 1] > inici[q] ? 1 : 0;
        EXPECT_EQ(m, punts_amb_extrems);
        std::vector<uint32_t> llegida;
        for (uint32_t node = 0; node < m && !HasFailure(); node++) {
            ASSERT_NE(punt_node[node], UINT64_MAX) << "node " << node << " ends no arc";
            const uint32_t *esperada = arcs_punt.data() + inici[punt_node[node]];
            const uint32_t k_esperats = inici[punt_node[node] + 1] - inici[punt_node[node]];
            const REGISTRE_NODE &nd = t.Nodes[node];
            ASSERT_EQ(nd.ARCS_A_NOD, k_esperats) << node;
            ASSERT_LE((uint64_t)nd.OffsetLlistaArcs + 4 * k_esperats, bytes_nod.size()) << node;
            llegida.clear();
            for (uint32_t k = 0; k < k_esperats; k++) llegida.push_back(libtop::U32(pn + nd.OffsetLlistaArcs + 4 * k));
            // The order of the arcs within a node is not part of this check, so the list read is
            // sorted to match the expected one.
            std::sort(llegida.begin(), llegida.end());
            EXPECT_TRUE(std::equal(llegida.begin(), llegida.end(), esperada)) << node;
        }
        AlliberaEstructuraTopologica(&t);
        EXPECT_EQ(Caixes(), "");
    }
}
