// The fixture of the vector tests: message tables, the script user, a scratch folder of the test's own,
// and the text of the boxes shown.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testenv.h"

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

} // namespace vectest
