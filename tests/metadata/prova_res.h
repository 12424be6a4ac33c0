// A test that reads metadata with the program's data folder (its language and reference-system tables) as
// the working folder, in a fresh folder of its own named after the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/ordres.h"
#include "refsys/cataleg_sr.h"
#include "testenv.h"

class ProvaMetadadesRes : public ::testing::Test {
  protected:
    explicit ProvaMetadadesRes(const char *prefix) : prefix_(prefix) {}
    char *directori_anterior = nullptr;
    char *directori_res = nullptr;
    std::string carpeta, w;
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        AlliberaTaulesCatalegSR();
        directori_anterior = DirectoriTreball;
        directori_res = strdup(tvtest::W(tvtest::ResFolder()).c_str());
        DirectoriTreball = directori_res;
        carpeta = tvtest::NewFolder(prefix_ + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        w = tvtest::W(carpeta);
    }
    void TearDown() override
    {
        AlliberaTaulesCatalegSR();
        DirectoriTreball = directori_anterior;
        free(directori_res);
    }

  private:
    std::string prefix_;
};
