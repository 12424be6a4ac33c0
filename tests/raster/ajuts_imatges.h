// The fixture of the tests of picture sizes, and the JPEG files they make.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "jpeg_prova.h"
#include "testenv.h"
#include "../general/obre_taules.h"

namespace imatges_prova {

// Samples of 128, with the density given.
inline void FesJPEG(const std::string &cami, int w, int h, int components, int unitat, int dx, int dy)
{
    const tvtest::DensitatJPEG densitat{unitat, dx, dy};
    tvtest::FesJPEGProva(cami, w, h, components, 128, &densitat);
}

class Imatges : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("imatges");
    }
    std::string dir;
};

} // namespace imatges_prova
