// Whether two paths name one file, run alike on Linux (through the platform layer) and on Windows: names
// that differ only in form, a second link to the same file, and distinct files of one folder, which share
// the drive but nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <windows.h>

#include "compat/paths.h"
#include "general/datfitx.h"
#include "testenv.h"

namespace {

TEST(IdentitatFitxer, PathsComparedByTheFileTheyReach)
{
    tvtest::ResetUser();
    const std::string dir = tvtest::NewFolder("identitat");
    tvtest::WriteFile(dir + "/a.dat", "same bytes");
    tvtest::WriteFile(dir + "/b.dat", "same bytes");
    tvtest::WriteFile(dir + "/sub/c.dat", "x");
    std::error_code ec;
    std::filesystem::create_hard_link(dir + "/a.dat", dir + "/enllac.dat", ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::string w = compat::WindowsPath(dir);
    struct Cas {
        std::string a, b;
        int esperat;
    } casos[] = {
        {w + "\\a.dat", w + "\\b.dat", 0},
        {w + "\\a.dat", w + "\\sub\\c.dat", 0},
        {w + "\\a.dat", w + "\\sub", 0},
        {w + "\\a.dat", w + "\\absent.dat", 0},
        {w + "\\absent.dat", w + "\\altre.dat", 0},
        {w + "\\a.dat", w + "\\enllac.dat", 1},
        {w + "\\a.dat", w + "\\sub\\..\\A.DAT", 1},
        {w + "\\sub", w + "\\.\\sub\\", 1},
    };
    for (const Cas &c : casos) {
        EXPECT_EQ(EsMateixFitxer(c.a.c_str(), c.b.c_str(), 0, nullptr), c.esperat) << c.a << " | " << c.b;
        EXPECT_EQ(EsMateixFitxer(c.b.c_str(), c.a.c_str(), 0, nullptr), c.esperat) << c.b << " | " << c.a;
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// One path compared with many answers as the full comparison does, whether that path exists or not: the
// short way taken for a missing one never tells apart two spellings of one name.
TEST(IdentitatFitxer, ComparisonWithOnePathAgreesWithTheFullOne)
{
    tvtest::ResetUser();
    const std::string dir = tvtest::NewFolder("identitat_comparada");
    tvtest::WriteFile(dir + "/a.dat", "x");
    tvtest::WriteFile(dir + "/sub/c.dat", "x");
    std::error_code ec;
    std::filesystem::create_hard_link(dir + "/a.dat", dir + "/enllac.dat", ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::string w = compat::WindowsPath(dir);
    struct Cas {
        std::string fix, altre;
        bool esperat;
    } casos[] = {
        {w + "\\absent.zip", w + "\\a.dat", false},
        {w + "\\absent.zip", w + "\\ABSENT.ZIP", true},
        {w + "\\absent.zip", w + "/sub/../absent.zip", true},
        {w + "\\absent.zip", w + "\\sub\\absent.zip", false},
        {w + "\\sub\\absent.zip", w + "\\sub\\.\\absent.zip", true},
        {w + "\\absent.zip", w + "\\absent.zip\\", false},
        {w + "\\absent.zip", w + "\\absent.zip\\..\\absent.zip", true},
        {w + "\\absent", w + "\\sub\\..", false},
        {w + "\\a.dat", w + "\\enllac.dat", true},
        {w + "\\a.dat", w + "\\A.DAT", true},
        {w + "\\a.dat", w + "\\sub\\c.dat", false},
        {w + "\\sub", w + "\\.\\sub\\", true},
        {w + "\\absent~1.zip", w + "\\other.zip", false},
        {w + "\\sub\\absent.zip", w + "\\sub\\ABSENT.zip", true},
    };
    for (const Cas &c : casos) {
        const COMPARACIO_FITXER comparacio = IniciaComparacioFitxer(c.fix.c_str());
        EXPECT_EQ(EsMateixFitxerComparat(&comparacio, c.altre.c_str()), c.esperat) << c.fix << " | " << c.altre;
        EXPECT_EQ(EsMateixFitxer(c.altre.c_str(), c.fix.c_str(), 0, nullptr) == 1, c.esperat)
            << c.fix << " | " << c.altre;
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

} // namespace
