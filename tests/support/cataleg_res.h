// A test that reads the product's own tables (reference systems, languages) with res/ as the working data
// folder; the reference-system catalogue is released before and after, so each test reads it anew.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "general/ordres.h"
#include "refsys/cataleg_sr.h"
#include "testenv.h"

namespace tvtest {

class CatalegRes : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenMessageTables());
        ResetUser();
        AlliberaTaulesCatalegSR();
        anterior = DirectoriTreball;
        res = strdup(W(ResFolder()).c_str());
        DirectoriTreball = res;
    }
    void TearDown() override
    {
        AlliberaTaulesCatalegSR();
        DirectoriTreball = anterior;
        free(res);
    }
    char *anterior = nullptr, *res = nullptr;
};

} // namespace tvtest
