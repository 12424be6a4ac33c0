// A section that a writer clears and fills again in one pass: the write-back replaces the file without a
// question when nothing else changed it, and still asks when another process changed one of its keys or
// deleted the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "general/ini.h"
#include "testenv.h"

namespace {

class SeccioRefeta : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::OpenMessageTables();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("ini_refeta");
    }
    void TearDown() override { DesaTotsFitxersINI(); }
    std::string dir;
};

TEST_F(SeccioRefeta, ClearedAndRefilledOnlyAsksAboutOtherWriters)
{
    struct Cas {
        const char *nom;
        const char *altre; // what another process writes meanwhile, or null
        int caixes;
        const char *disc;
    } casos[] = {
        // A section made again goes after the others.
        {"no other writer", nullptr, 0, "[H]\r\nh=1\r\n\r\n[G]\r\nk=2\r\nn=3\r\n"},
        {"another writer changed a key of the section", "[G]\nk=9\nj=1\n[H]\nh=1\n", 1,
         "[H]\r\nh=1\r\n\r\n[G]\r\nk=2\r\nn=3\r\n"},
        {"another writer changed another section", "[G]\nk=1\nj=1\n[H]\nh=5\n", 0,
         "[H]\r\nh=5\r\n\r\n[G]\r\nk=2\r\nn=3\r\n"},
        // The file read was there: one deleted meanwhile is asked about, not silently made again.
        {"another program deleted the file", "", 1, "[H]\r\nh=1\r\n\r\n[G]\r\nk=2\r\nn=3\r\n"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::ResetUser();
        const std::string linux = dir + "/g.rel", f = tvtest::W(linux);
        tvtest::WriteFile(linux, "[G]\nk=1\nj=1\n[H]\nh=1\n");
        EXPECT_EQ(EscriuCadenaINI("G", nullptr, nullptr, f.c_str()), 1);
        EXPECT_EQ(EscriuCadenaINI("G", "k", "2", f.c_str()), 1);
        EXPECT_EQ(EscriuCadenaINI("G", "n", "3", f.c_str()), 1);
        if (c.altre) {
            if (*c.altre) tvtest::WriteFile(linux, c.altre);
            else ASSERT_TRUE(std::filesystem::remove(linux));
            tvtest::User().QueueAnswer(IDOK);
        }
        EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()), 0);
        EXPECT_EQ((int)tvtest::User().boxes.size(), c.caixes);
        if (c.caixes) {
            EXPECT_NE(tvtest::User().boxes[0].text.find("has been modified"), std::string::npos);
        }
        EXPECT_EQ(tvtest::ReadFile(linux), c.disc);
    }
}

} // namespace
