// The node layer's REL when a node file is built again into the same base name: the REL that the first
// build wrote is replaced without asking, as its own earlier write, and holds what the second build gave.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "general/ini.h"
#include "testenv.h"
#include "vector/LibTop_nodes.h"

namespace {

class NodesRel : public vectest::Carpeta {
protected:
    NodesRel() : Carpeta("nodes_rel") {}
};

TEST_F(NodesRel, BuildingTwiceIntoOneBaseAsksNothing)
{
    const std::string base = dir + "/dues";
    // The second build is of another arc set (one arc more), with another extent.
    struct Construccio {
        std::vector<std::array<double, 4>> arcs;
        uint32_t nodes;
    } construccions[] = {{{{0, 0, 10, 0}, {10, 0, 10, 10}}, 3}, {{{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 20, 30}}, 4}};
    for (const Construccio &c : construccions) {
        SCOPED_TRACE(c.nodes);
        tvtest::ResetUser();
        auto e = vectest::ExtremsDeArcs(c.arcs);
        std::vector<REGISTRE_ARC> arcs(c.arcs.size());
        uint32_t m = 0;
        int r = ConstrueixFitxerNodes(tvtest::W(base + ".arc").c_str(), arcs.data(), &m, e.data(),
                                      (uint32_t)c.arcs.size(), nullptr, nullptr, nullptr, true, 0.001f, 0, 0, 0, 0,
                                      0, 0, true);
        ASSERT_EQ(r,
                  0)
            << Caixes();
        EXPECT_EQ(m, c.nodes);
        EXPECT_EQ(Caixes(), "");
        EXPECT_TRUE(tvtest::User().boxes.empty());
    }
    // The REL on disk is the second build's: its extent reaches (20, 30), and so does the node table's.
    char valor[64];
    LlegeixCadenaINI("EXTENT", "MaxX", "", valor, sizeof valor, tvtest::W(base + "N.rel").c_str());
    EXPECT_STREQ(valor, "20");
    LlegeixCadenaINI("EXTENT", "MaxY", "", valor, sizeof valor, tvtest::W(base + "N.rel").c_str());
    EXPECT_STREQ(valor, "30");
    LlegeixCadenaINI("GEOMETRIA_I_TOPOLOGIA", "NomCampArcsANode", "", valor, sizeof valor, tvtest::W(base + "N.rel").c_str());
    EXPECT_STREQ(valor, "ARCS_A_NOD");
}

} // namespace
