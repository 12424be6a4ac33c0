// The fixture of the tests of pictures resampled into a target grid.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "raster/LibImg_remostreig.h"
#include "refsys/f_snyder.h"
#include "img_util.h"

namespace remostreig_imatges_prova {

namespace fs = std::filesystem;

class RemostreigImatges : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("remostreig_imatges");
    }
    void TearDown() override { fs::remove_all(dir); }
    // The source of 4 x 3 pixels over (0, 0)-(4, 3) onto 6 x 3 target cells from x = 1: two columns past it.
    int32_t Remostreja(const std::string &font, const std::string &sortida, int32_t metode, uint8_t opcions)
    {
        TRANSFORMACIO_COORD identitat = {};
        uint8_t te_nd = 0;
        double nd = 0;
        return RemostrejaRaster(font.c_str(), 0, 4, 0, 3, 1, 1, 4, 3, 0, 1, 1, 0, 0, sortida.c_str(), 1, 7, 0, 3, 1, 1,
                                6, 3, 0, 1, &te_nd, &nd, &identitat, 1, 95, metode, opcions);
    }
    std::string dir;
};

} // namespace remostreig_imatges_prova
