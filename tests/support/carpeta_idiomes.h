// The language tables are looked up in the working data folder: a test of them points that folder at a new
// one of its own, where it writes the tables it needs, and the tables are closed before and after.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../dbf/dbf_util.h"
#include "general/ordres.h"
#include "metadata/idiomes.h"
#include "testenv.h"

namespace tvtest {

class CarpetaIdiomes : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenMessageTables());
        ResetUser();
        TancaTaulesIdiomes();
        carpeta = NewFolder("idiomes");
        anterior = DirectoriTreball;
        treball = strdup(W(carpeta).c_str());
        DirectoriTreball = treball;
    }
    void TearDown() override
    {
        TancaTaulesIdiomes();
        DirectoriTreball = anterior;
        free(treball);
    }
    // A table of the folder, its records given as their bytes.
    void Taula(const char *nom, const std::vector<dbftest::CampCru> &camps, const std::vector<std::string> &files)
    {
        WriteFile(carpeta + "/" + nom, dbftest::FesDBF(camps, files));
    }
    std::string carpeta;
    char *anterior = nullptr, *treball = nullptr;
};

} // namespace tvtest
