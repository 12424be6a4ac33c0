// The transfer's result put in the receptor's place: the former table and documentation stay whole until the
// new ones are in place, become backups when asked, and a failure leaves them as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "general/substfitx.h"
#include "testenv.h"
#include "topogen/vudeziv2.h"

namespace {

// An absent file yields the text "(none)" instead of a read error, so a comparison with expected
// contents also catches a file that has vanished, even from inside the hook.
std::string LlegeixSubst(const std::string &f)
{
    return std::filesystem::exists(f) ? tvtest::ReadFile(f) : std::string("(none)");
}

class SubstitucioTransferencia : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        dir = tvtest::NewFolder("substitucio_transferencia");
        tvtest::WriteFile(dir + "/capaP.dbf", "old table");
        tvtest::WriteFile(dir + "/capaP.rel", "[OLD]\nk=1\n");
        tvtest::WriteFile(dir + "/TMP1P.dbf", "new table");
        tvtest::WriteFile(dir + "/TMP1P.rel", "[NEW]\nk=2\n");
    }
    void TearDown() override
    {
        // The hook is global and outlives the test. Clearing it here also covers a test that an
        // ASSERT ended early.
        GanxoEscripturaConjunta = nullptr;
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

// The hook receives only a number, so the observer finds its folder and the string to fill in
// these globals. A null pointer means that nothing is recorded.
std::string *g_vist_abans_substitucio = nullptr;
std::string g_carpeta_substitucio;
void MiraAbansDeSubstituir(size_t posats)
{
    // Calls with other values of posats are ignored: only the state just before the replacement
    // matters.
    if (posats == kAbansDeSubstituir && g_vist_abans_substitucio)
        *g_vist_abans_substitucio = LlegeixSubst(g_carpeta_substitucio + "/capaP.dbf") + "|" +
                                    LlegeixSubst(g_carpeta_substitucio + "/capaP.rel");
}

} // namespace

TEST_F(SubstitucioTransferencia, WithBackupsTheFormerFilesStayWholeUntilTheNewAreInPlace)
{
    // A backup from an earlier run already holds the name, so the call has to replace it rather
    // than stop or keep it.
    tvtest::WriteFile(dir + "/capaP.bk1", "older backup");
    std::string abans;
    g_vist_abans_substitucio = &abans;
    g_carpeta_substitucio = dir;
    GanxoEscripturaConjunta = MiraAbansDeSubstituir;
    ASSERT_EQ(SubstitueixTaulaReceptorTransferencia((dir + "/TMP1").c_str(), (dir + "/capa").c_str(), "pol",
                                                    TRANSFERENCIA_COPIES_SEGURETAT),
              0);
    // The pointer refers to a local string and must not outlast it.
    g_vist_abans_substitucio = nullptr;
    // Had the hook not run at that moment, abans would still be empty and this would fail.
    EXPECT_EQ(abans, "old table|[OLD]\nk=1\n");
    EXPECT_EQ(LlegeixSubst(dir + "/capaP.dbf"), "new table");
    EXPECT_EQ(LlegeixSubst(dir + "/capaP.rel"), "[NEW]\nk=2\n");
    // The table goes to bk1 and the .rel file to bk2.
    EXPECT_EQ(LlegeixSubst(dir + "/capaP.bk1"), "old table");
    EXPECT_EQ(LlegeixSubst(dir + "/capaP.bk2"), "[OLD]\nk=1\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/TMP1P.dbf"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/TMP1P.rel"));
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(SubstitucioTransferencia, WithoutBackupsNoneIsMade)
{
    ASSERT_EQ(SubstitueixTaulaReceptorTransferencia((dir + "/TMP1").c_str(), (dir + "/capa").c_str(), "pol", 0), 0);
    EXPECT_EQ(LlegeixSubst(dir + "/capaP.dbf"), "new table");
    EXPECT_EQ(LlegeixSubst(dir + "/capaP.rel"), "[NEW]\nk=2\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/capaP.bk1"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/capaP.bk2"));
}

TEST_F(SubstitucioTransferencia, AMissingResultLeavesTheReceptorWhole)
{
    // Only the table goes; TMP1P.rel stays, so a replacement made file by file could leave the new
    // .rel beside the old table. The checks below cover both files.
    std::filesystem::remove(dir + "/TMP1P.dbf");
    EXPECT_EQ(SubstitueixTaulaReceptorTransferencia((dir + "/TMP1").c_str(), (dir + "/capa").c_str(), "pol",
                                                    TRANSFERENCIA_COPIES_SEGURETAT),
              1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("capaP.dbf"), std::string::npos);
    EXPECT_EQ(LlegeixSubst(dir + "/capaP.dbf"), "old table");
    EXPECT_EQ(LlegeixSubst(dir + "/capaP.rel"), "[OLD]\nk=1\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/capaP.bk1"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/capaP.bk2"));
}
