// The fixture of the tests of pictures described as raster layers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "img_util.h"

namespace imatges_md_prova {

namespace fs = std::filesystem;

class ImatgesMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("imatges_md");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

} // namespace imatges_md_prova
