// A test that reads metadata with the program's data folder (its language and reference-system tables) as
// the working folder, in a fresh folder of its own named after the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "general/ordres.h"
#include "refsys/cataleg_sr.h"
#include "cataleg_res.h"
#include "testenv.h"

class ProvaMetadadesRes : public tvtest::CatalegRes {
  protected:
    explicit ProvaMetadadesRes(const char *prefix) : prefix_(prefix) {}
    std::string carpeta, w;
    void SetUp() override
    {
        tvtest::CatalegRes::SetUp();
        carpeta = tvtest::NewFolder(prefix_ + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        w = tvtest::W(carpeta);
    }

  private:
    std::string prefix_;
};
