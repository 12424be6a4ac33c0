// The fixture of the vector tests: message tables, the script user, a scratch folder of the test's own,
// and the text of the boxes shown.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "testenv.h"
#include "vector/LibTop_nodes.h"

namespace vectest {

class Carpeta : public ::testing::Test {
protected:
    explicit Carpeta(const char *nom) : nom_(nom) {}
    void SetUp() override
    {
        tvtest::OpenMessageTables();
        tvtest::ResetUser();
        dir = tvtest::NewFolder(nom_);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Every box shown since the last reset, each text followed by ";".
    std::string Caixes()
    {
        std::string s;
        for (auto &b : tvtest::User().boxes) s += b.text + ";";
        return s;
    }
    std::string dir;

private:
    const char *nom_;
};

// The two ends of each arc given as {x0, y0, x1, y1}, numbered in order.
inline std::vector<EXTREM_ARC> ExtremsDeArcs(const std::vector<std::array<double, 4>> &arcs)
{
    std::vector<EXTREM_ARC> e(2 * arcs.size());
    for (uint32_t i = 0; i < arcs.size(); i++) {
        OmpleExtremArc(&e[2 * i], arcs[i][0], arcs[i][1], 0, i, 0);
        OmpleExtremArc(&e[2 * i + 1], arcs[i][2], arcs[i][3], 1, i, 0);
    }
    return e;
}

} // namespace vectest
