// Copies onto a symbolic link to their own source: links are what they check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "general/copiafit.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

TEST(CopiaEnllac, NoCopyOntoALinkToItsSourceEmptiesIt)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    std::string dir = tvtest::NewFolder("copy_link");
    std::string font = dir + "/font.dat", enllac = dir + "/enllac.dat";
    tvtest::WriteFile(font, "the only copy");
    std::filesystem::create_symlink(font, enllac);
    // Refused as the same file, whatever the mode.
    struct Cas {
        int mode;
        int esperat;
    } casos[] = {{1, 5}, {0, 4}};
    for (const Cas &c : casos) {
        EXPECT_EQ(CopiaFitxer(tvtest::W(font).c_str(), tvtest::W(enllac).c_str(), c.mode), c.esperat) << c.mode;
        EXPECT_EQ(tvtest::ReadFile(font), "the only copy") << c.mode;
    }
    EXPECT_EQ(CopiaFitxerAmbDates(tvtest::W(enllac).c_str(), tvtest::W(font).c_str(), 0), 2);
    EXPECT_EQ(tvtest::ReadFile(font), "the only copy");
}

} // namespace
