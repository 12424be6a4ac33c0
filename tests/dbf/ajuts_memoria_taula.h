// What the tests of a table held in memory share: their table and the fixture that loads it.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_memoria.h"
#include "dbf_util.h"
#include "general/fitxmem.h"
#include "general/ordres.h"
#include "general/stb.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

const std::vector<CampCru> kCamps = {{"ID_LANG", 'C', 5}, {"NOM", 'C', 10}, {"ORDRE", 'N', 3}};
const std::vector<std::string> kRegistres = {
    "spa  Castella   1", "cat  Catala     2", "eng  English    3", "CAT  Majuscul  4", "catalCatalan   5",
};

class MemoriaTaula : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Prepara comes before any other helper, and the table is written to disk here without
        // being loaded: each test loads it into t itself.
        Prepara();
        dir = tvtest::NewFolder("memoria");
        cami = dir + "/language.dbf";
        tvtest::WriteFile(cami, FesDBF(kCamps, kRegistres));
    }
    void TearDown() override
    {
        // The table held in memory is released before its folder is deleted.
        AlliberaDBFEnMemoria(&t);
        ModeGestioMemoriaTaulesParametres = nullptr;
        // Owner permissions are added back first, because remove_all cannot empty a folder that
        // lacks write or search permission.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::string Cella(uint32_t camp, uint32_t posicio)
    {
        // Filled with 'x' so that the text ends only where DonaCellaDBFEnMemoria puts its
        // terminator; a zeroed buffer would hide a missing one.
        std::vector<char> text(64, 'x');
        EXPECT_EQ(DonaCellaDBFEnMemoria(&t, camp, posicio, text.data()), 0);
        return text.data();
    }
    // Starts zeroed because TearDown releases it even when a test stops before loading.
    DBF_EN_MEMORIA t{};
    std::string dir, cami;
};

} // namespace
