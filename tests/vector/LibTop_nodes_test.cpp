// Node building on small arc sets whose nodes are known by hand: node types and lists, the flag byte, the
// node table, the arcs' node numbers, and the arc sets whose ends do not pair up.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "general/fitxer.h"
#include "geometry/elements_vector_bytes.h"
#include "testenv.h"
#include "vector/LibTop_nodes.h"

namespace {

class NodesArcs : public vectest::Carpeta {
protected:
    NodesArcs() : Carpeta("nodes_arcs") {}
};


} // namespace

// Five arcs give ten ends but six nodes, because ends at the same point share one. The point (0,0)
// collects arcs 0, 1 and 2, (10,0) joins arcs 0 and 3, and the ring's two ends fall on (30,30).
// Node numbers count from 0 in the sorted order given below.
TEST_F(NodesArcs, TypesListsAndArcNodes)
{
    // Three arcs meeting at the origin, the second going on as a line to (20, 5), a ring on its own.
    auto e = vectest::ExtremsDeArcs({{0, 0, 10, 0}, {0, 0, 0, 10}, {-10, 0, 0, 0}, {10, 0, 20, 5}, {30, 30, 30, 30}});
    std::vector<REGISTRE_ARC> arcs(5);
    uint32_t m = 0;
    std::string base = dir + "/xarxa";
    // The path carries the .arc extension here and none in the next test. Both calls write
    // base.nod, so the extension is dropped before the output names are formed.
    ASSERT_EQ(ConstrueixFitxerNodes((base + ".arc").c_str(), arcs.data(), &m, e.data(), 5, nullptr, nullptr, nullptr,
                                    false, 0.001f, 0, 0, 0, 0, 0, 0, true),
              0)
        << Caixes();
    // Nodes in X then Y order: (-10,0) (0,0) (0,10) (10,0) (20,5) (30,30).
    ASSERT_EQ(m, 6u);
    std::string nod = tvtest::ReadFile(base + ".nod");
    // The header takes 48 bytes and the six node records 8 bytes each, so the lists start at 96.
    // Each list holds 4 bytes per arc, rounded up to a multiple of 8: one arc takes 8, two take 8,
    // three take 12 and are padded to 16. The file ends at 152.
    ASSERT_EQ(nod.size(), 48u + 6 * 8 + 8 + 16 + 8 + 8 + 8 + 8);
    EXPECT_EQ(nod.substr(0, 7), "NOD 1.1");
    EXPECT_EQ((uint8_t)nod[7], VEC_ESTRUCTURAT);
    // The element count sits at byte 40, after 8 bytes of type, version and flags and 32 bytes of
    // extent.
    EXPECT_EQ(libtop::U32((const uint8_t *)nod.data() + 40), 6u);
    struct NodeEsperat {
        uint16_t arcs;
        uint8_t tipus;
        uint32_t offset;
        std::vector<uint32_t> llista;
    } esperats[] = {{1, NODE_FINAL, 96, {2}}, {3, NODE_TIPIC, 104, {0, 1, 2}}, {1, NODE_FINAL, 120, {1}},
                    {2, NODE_LINIA, 128, {0, 3}}, {1, NODE_FINAL, 136, {3}}, {1, NODE_ANELL, 144, {4}}};
    const uint8_t *p = (const uint8_t *)nod.data();
    for (int j = 0; j < 6; j++) {
        const NodeEsperat &x = esperats[j];
        // A node record is a 16-bit arc count, a type byte, a zero byte and a 32-bit offset
        // measured from the start of the file.
        EXPECT_EQ(libtop::U16(p + 48 + 8 * j), x.arcs) << j;
        EXPECT_EQ(p[48 + 8 * j + 2], x.tipus) << j;
        EXPECT_EQ(p[48 + 8 * j + 3], 0) << j;
        EXPECT_EQ(libtop::U32(p + 48 + 8 * j + 4), x.offset) << j;
        for (size_t k = 0; k < x.llista.size(); k++) EXPECT_EQ(libtop::U32(p + x.offset + 4 * k), x.llista[k]) << j;
    }
    EXPECT_EQ(libtop::U32(p + 116), 0u); // the padding after three arcs
    // Indexed by arc. Arc 2 runs from (-10,0), node 0, to the origin, node 1; the ring, arc 4, has
    // node 5 at both ends.
    const uint32_t ini[] = {1, 1, 0, 3, 5}, fi[] = {3, 2, 1, 4, 5};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(arcs[i].NODE_INI, ini[i]) << i;
        EXPECT_EQ(arcs[i].NODE_FI, fi[i]) << i;
    }
    std::string dbf = tvtest::ReadFile(base + "N.dbf");
    ASSERT_GT(dbf.size(), 32u);
    // A dBASE header is 32 bytes long before its field descriptors and keeps the record count at
    // byte 4, which must equal the number of nodes.
    EXPECT_EQ(libtop::U32((const uint8_t *)dbf.data() + 4), 6u);
    EXPECT_NE(tvtest::ReadFile(base + "N.rel").find("Nodes of the arc file 'xarxa.arc'"), std::string::npos);
}

// With grouping off, coinciding ends stay apart: arc 1 starts where arc 0 finishes and still gets
// its own node 2. Even the two ends of the ring become nodes 4 and 5, both of type NODE_FINAL and
// not NODE_ANELL.
TEST_F(NodesArcs, WithoutGroupingEveryEndIsANode)
{
    auto e = vectest::ExtremsDeArcs({{0, 0, 10, 0}, {10, 0, 0, 0}, {5, 5, 5, 5}});
    std::vector<REGISTRE_ARC> arcs(3);
    uint32_t m = 0;
    std::string base = dir + "/solts";
    ASSERT_EQ(ConstrueixFitxerNodes(base.c_str(), arcs.data(), &m, e.data(), 3, nullptr, nullptr, nullptr, false, 0,
                                    0, 0, 0, 0, 0, 0, false),
              0)
        << Caixes();
    EXPECT_EQ(m, 6u);
    std::string nod = tvtest::ReadFile(base + ".nod");
    EXPECT_EQ((uint8_t)nod[7], 0);
    for (int j = 0; j < 6; j++) EXPECT_EQ((uint8_t)nod[48 + 8 * j + 2], NODE_FINAL) << j;
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(arcs[i].NODE_INI, 2 * i);
        EXPECT_EQ(arcs[i].NODE_FI, 2 * i + 1);
    }
}

TEST_F(NodesArcs, EndsThatDoNotPairUp)
{
    // Each set still has two ends per arc in total, so the count alone can't reveal the fault; the
    // ends must be checked arc by arc. In the first case arc 0 owns ends 0, 1 and 3 while arc 1
    // keeps only end 2.
    struct Cas {
        std::vector<EXTREM_ARC> extrems;
        const char *que;
    };
    std::vector<Cas> casos;
    auto e = vectest::ExtremsDeArcs({{0, 0, 1, 1}, {1, 1, 2, 2}, {2, 2, 3, 3}});
    e[3].arc = 0; // arc 1 loses an end to arc 0
    casos.push_back({e, "an arc with three ends"});
    e = vectest::ExtremsDeArcs({{0, 0, 1, 1}, {1, 1, 2, 2}});
    e[2].arc = 7; // an arc number past the set
    e[3].arc = 7;
    casos.push_back({e, "an arc number missing"});
    e = vectest::ExtremsDeArcs({{0, 0, 1, 1}});
    e[1].extrem = 0; // two initial ends
    casos.push_back({e, "two initial ends"});
    for (Cas &c : casos) {
        tvtest::ResetUser();
        uint32_t n = uint32_t(c.extrems.size() / 2), m = 0;
        // There is one record per arc, so arc number 7 in the second case is no valid index into
        // these two records.
        std::vector<REGISTRE_ARC> arcs(n);
        std::string base = dir + "/mal";
        EXPECT_EQ(ConstrueixFitxerNodes(base.c_str(), arcs.data(), &m, c.extrems.data(), n, nullptr, nullptr, nullptr,
                                        false, 0, 0, 0, 0, 0, 0, 0, true),
                  1)
            << c.que;
        // The three cases share one message. Only its fixed beginning is compared, up to where the
        // coordinates start.
        EXPECT_NE(Caixes().find("There is more than only one origin and final in an arc.\n   [("), std::string::npos)
            << c.que << Caixes();
    }
}

TEST(NodesTipus, TypeFromEndsAndArcs)
{
    // The inputs are the number of ends at the node and the number of distinct arcs they belong
    // to. Two ends of one arc close a ring, while three ends of two arcs are a ring with another
    // arc attached. The last two rows have more arcs than ends, which real ends can't produce;
    // they fix the results for such input.
    struct Cas {
        uint32_t e, d;
        int tipus;
    } casos[] = {{1, 1, NODE_FINAL}, {2, 1, NODE_ANELL}, {2, 2, NODE_LINIA}, {3, 2, NODE_TIPIC},
                 {3, 3, NODE_TIPIC}, {4, 2, NODE_TIPIC}, {1, 2, NODE_LINIA}, {2, 3, -1}};
    for (const Cas &c : casos) EXPECT_EQ(TipusNodeDeExtrems(c.e, c.d), c.tipus) << c.e << " " << c.d;
}
