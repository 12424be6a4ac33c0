// What the tests of the envelope of a data file share: a folder of their own, RELs forgotten by the
// profile cache once written, and the comparison of an envelope with four literals.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "caixes.h"
#include "general/ini.h"
#include "geometry/env.h"
#include "vector/envfitxer.h"
#include "testenv.h"

namespace envtest {

inline constexpr double kInd = VALOR_INDEFINIT;

struct Env4 {
    double MinX, MaxX, MinY, MaxY;
};

inline void EsperaEnvolupant(const ENVOLUPANT &e, const Env4 &x, const std::string &cas)
{
    EXPECT_EQ(e.MinX, x.MinX) << cas;
    EXPECT_EQ(e.MaxX, x.MaxX) << cas;
    EXPECT_EQ(e.MinY, x.MinY) << cas;
    EXPECT_EQ(e.MaxY, x.MaxY) << cas;
}

inline constexpr char kV4[] = "[VERSIO]\r\nVersMetaDades=4\r\n";

class EnvolupantFitxer : public ::testing::Test {
protected:
    void SetUp() override
    {
        geotest::IniciaCaixes();
        dir = tvtest::NewFolder("envfitxer");
    }
    // A REL, forgotten by the profile cache so that each case reads what it wrote.
    void Rel(const std::string &nom, const std::string &text)
    {
        tvtest::WriteFile(dir + "/" + nom, text);
        OblidaFitxerINI(tvtest::W(dir + "/" + nom).c_str());
    }
    std::string P(const std::string &nom) const { return tvtest::W(dir + "/" + nom); }
    std::string dir;
};

} // namespace envtest
