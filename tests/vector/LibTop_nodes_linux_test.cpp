// Node files built from arc ends against the independent reader (tests/vector/vecdec.py): the script
// derives the nodes from the same ends, and decodes the node file, checking its lists' places and padding.
#include <gtest/gtest.h>

#include <cstdio>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "ajuts_vector.h"
#include "testenv.h"
#include "vector/LibTop_nodes.h"

namespace {

std::string ScriptNodes() { return std::string(TALVERA_SOURCE_DIR) + "/tests/vector/vecdec.py"; }

std::string Py(const std::string &args)
{
    std::string s = tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(ScriptNodes()) + " " + args + " 2>&1");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

class NodesPython : public vectest::Carpeta {
protected:
    NodesPython() : Carpeta("nodes_python") {}
    void SetUp() override
    {
        Carpeta::SetUp();
        ASSERT_EQ(tvtest::RunCommand("/usr/bin/python3 -c 'import struct, json' > /dev/null 2>&1"), 0) << "python3 is missing";
    }
    // Builds the nodes of the ends and checks them against the script's nodes of the same ends.
    void Comprova(std::vector<EXTREM_ARC> extrems, bool agrupa, const char *que)
    {
        std::string json = "[";
        for (size_t i = 0; i < extrems.size(); i++)
            json += (i ? "," : "") + FormatJson(extrems[i]);
        json += "]";
        tvtest::WriteFile(dir + "/extrems.json", json);
        std::string esperat = Py("nodes " + tvtest::QuoteForCommand(dir + "/extrems.json") + (agrupa ? " group" : ""));
        ASSERT_EQ(esperat.rfind("{\"nodes\"", 0), 0u) << esperat;
        // The nodes, then each arc's two nodes under the last key.
        size_t tall = esperat.rfind("}], \"arcs\": ");
        ASSERT_NE(tall, std::string::npos) << esperat;
        tall += 2;
        std::string nodes_esperats = esperat.substr(0, tall) + "}";

        uint32_t n = uint32_t(extrems.size() / 2), m = 0;
        std::vector<REGISTRE_ARC> arcs(n);
        std::string base = dir + "/capa";
        ASSERT_EQ(ConstrueixFitxerNodes(base.c_str(), arcs.data(), &m, extrems.data(), n, nullptr, nullptr, nullptr,
                                        false, 0.001f, 0, 0, 0, 0, 0, 0, agrupa),
                  0)
            << que << Caixes();
        std::string flags = agrupa ? "1" : "0";
        EXPECT_EQ(Py("match " + tvtest::QuoteForCommand(base + ".nod") + " " +
                     tvtest::QuoteForCommand(nodes_esperats.substr(0, nodes_esperats.size() - 1) +
                                             ", \"header\": {\"type\": \"NOD\", \"version\": \" 1.1\", \"flags\": " +
                                             flags + ", \"count\": " + std::to_string(m) + "}}")),
                  "match")
            << que;
        std::string arcs_json = "[";
        for (uint32_t i = 0; i < n; i++)
            arcs_json += (i ? ", [" : "[") + std::to_string(arcs[i].NODE_INI) + ", " + std::to_string(arcs[i].NODE_FI) + "]";
        EXPECT_EQ(esperat.substr(tall + 10, esperat.size() - tall - 11), arcs_json + "]") << que;
        for (uint32_t i = 0; i < n; i++) {
            ASSERT_EQ(extrems[2 * i].arc, i) << que;
            EXPECT_EQ(extrems[2 * i].extrem, 0) << que;
            EXPECT_EQ(extrems[2 * i + 1].extrem, 1) << que;
        }
    }
    static std::string FormatJson(const EXTREM_ARC &e)
    {
        char b[128];
        snprintf(b, sizeof b, "[%.17g,%.17g,%u,%u]", double(e.X), double(e.Y), unsigned(e.extrem), unsigned(e.arc));
        return b;
    }
};


} // namespace

TEST_F(NodesPython, HandMadeSetsMatchTheScript)
{
    // A star of three arcs, a line through a pseudo-node, a closed ring, a loose arc, and two ends that
    // differ in the last bit of X.
    std::vector<std::array<double, 4>> arcs = {
        {0, 0, 10, 0}, {0, 0, 0, 10}, {-10, 0, 0, 0}, {10, 0, 20, 5}, {30, 30, 30, 30}, {50, 50, 60, 60},
        {1, 1, 2, 2},  {1.0000000000000002, 1, 3, 3}};
    for (bool agrupa : {true, false}) Comprova(vectest::ExtremsDeArcs(arcs), agrupa, agrupa ? "grouped" : "one node per end");
}

TEST_F(NodesPython, GeneratedSetsMatchTheScript)
{
    std::mt19937 g(40105);
    for (uint32_t n : {10u, 1000u}) {
        // Ends on a small grid, so that many coincide.
        std::uniform_int_distribution<int> c(0, int(n / 3) + 2);
        std::vector<std::array<double, 4>> arcs(n);
        for (auto &a : arcs) a = {double(c(g)), double(c(g)), double(c(g)), double(c(g))};
        Comprova(vectest::ExtremsDeArcs(arcs), true, "generated");
    }
}
