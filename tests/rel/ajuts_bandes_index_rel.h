// The fixture of the tests of row indexes and of band tables that this program cannot read.
#pragma once

#include <gtest/gtest.h>

#include "testenv.h"

namespace bandes_index_prova {

class IndexBandes : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::OpenMessageTables();
        tvtest::ResetUser();
    }
};

} // namespace bandes_index_prova
