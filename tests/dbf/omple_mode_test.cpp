// The series fill on an open table handle: a file it opened itself is closed again with the open mode put
// back; a file that the caller had open stays open, on the table as it now is.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_omple.h"
#include "dbf_util.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// Each test starts from a new table of two records and a descriptor b read from it, with the file
// not yet opened by the test. Tests may call TearDown and SetUp themselves to start again from the
// same state.
class OmpleMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("omple_mode");
        cami = dir + "/m.dbf";
        tvtest::WriteFile(cami, FesDBF({{"NOM", 'C', 2}, {"X", 'N', 3}}, {"ab  7", "cd  8"}));
        b = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        ASSERT_NE(b, nullptr) << DarreraCaixa();
    }
    void TearDown() override
    {
        if (b) TancaIAlliberaBDXP(b);
        // TearDown can run more than once in a test, and the pointer must not be released twice if
        // the SetUp in between fails.
        b = nullptr;
        fs::remove_all(dir);
    }
    // The X cells as the file holds them (byte offsets of the fixture: header 97, records of 6).
    std::string CellesX()
    {
        std::string s = tvtest::ReadFile(cami);
        // The header takes 32 + 2 * 32 + 1 = 97 bytes and a record 1 + 2 + 3 = 6, so X lies at
        // bytes 100 and 106. A file shorter than 97 + 12 = 109 gives an empty text, as substr
        // would throw past the end.
        return s.size() < 109 ? std::string() : s.substr(97 + 3, 3) + "|" + s.substr(103 + 3, 3);
    }
    std::string dir, cami;
    BDXP *b = nullptr;
};

TEST_F(OmpleMode, AFileOpenedHereIsClosedWithItsModeBack)
{
    struct Cas {
        std::string nom;
        uint32_t camp;
        int resultat;
        std::string celles, missatge;
    } casos[] = {
        {"series written", 1, 1, "  1|  2", ""},
        {"refused field type", 0, 0, "  7|  8", "<< Field type C not supported >>"},
        {"wrong field", 5, 0, "  7|  8", "The given field is wrong."},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        // Rebuilds the table, since the first case rewrites the cells that the others expect to be
        // 7 and 8.
        TearDown();
        SetUp();
        // A fill needs to write, so it cannot work in "rb" mode; starting from it makes visible
        // whether the mode was put back, on refusals too.
        strcpy(b->ModeLectura, "rb");
        b->ModeAcces = MODE_ACCES_MEMORIA;
        EXPECT_EQ(OmpleCampSerieNumerica(b, c.camp, 1, 1, 0, -1), c.resultat);
        EXPECT_FALSE(EsFitxerBDXPObert(b));
        EXPECT_STREQ(b->ModeLectura, "rb");
        // The access mode does not return to the memory one set above: after the file is opened
        // and closed it is the stream mode.
        EXPECT_EQ(b->ModeAcces, (uint32_t)MODE_ACCES_FLUX);
        EXPECT_EQ(CellesX(), c.celles);
        if (!c.missatge.empty()) {
            EXPECT_TRUE(AlgunaCaixaConte(c.missatge)) << DarreraCaixa();
        }
    }
    // The undo itself: nothing when the caller had opened the file.
    TearDown();
    SetUp();
    strcpy(b->ModeLectura, "rb");
    ASSERT_EQ(ObreFitxerBDXP(b, -1), 0);
    // The first argument says whether the file was opened by the fill. With 0 the call leaves both
    // file and mode alone; with 1, below, it closes the file and copies the given mode.
    TancaIRestauraModeBDXP(0, b, "wb");
    EXPECT_TRUE(EsFitxerBDXPObert(b));
    EXPECT_STREQ(b->ModeLectura, "rb");
    TancaIRestauraModeBDXP(1, b, "wb");
    EXPECT_FALSE(EsFitxerBDXPObert(b));
    EXPECT_STREQ(b->ModeLectura, "wb");
}

TEST_F(OmpleMode, AFileTheCallerOpenedStaysOpenOnTheNewCells)
{
    strcpy(b->ModeLectura, "rb");
    b->ModeAcces = MODE_ACCES_FLUX;
    ASSERT_EQ(ObreFitxerBDXP(b, -1), 0);
    ASSERT_EQ(OmpleCampSerieNumerica(b, 1, 4, 2, 0, -1), 1) << DarreraCaixa();
    ASSERT_TRUE(EsFitxerBDXPObert(b));
    EXPECT_STREQ(b->ModeLectura, "rb");
    ASSERT_NE(b->pfBD, nullptr);
    char cella[4] = "";
    // Reads through the caller's own handle rather than by path, at byte 97 + 3 = 100, to show
    // that it sees the new cells. The series starts at 4 in steps of 2, hence 4 and 6.
    ASSERT_EQ(fseek(b->pfBD, 97 + 3, SEEK_SET), 0);
    ASSERT_EQ(fread(cella, 1, 3, b->pfBD), 3u);
    EXPECT_STREQ(cella, "  4");
    EXPECT_EQ(CellesX(), "  4|  6");
}

TEST_F(OmpleMode, AFileThatCannotBeOpenedLeavesTheModeAsItWas)
{
    strcpy(b->ModeLectura, "rb");
    b->ModeAcces = MODE_ACCES_MEMORIA;
    // The descriptor was read while the file existed, so it is still valid and the failure comes
    // only on opening.
    fs::remove(cami);
    EXPECT_EQ(OmpleCampSerieNumerica(b, 1, 1, 1, 0, -1), 0);
    EXPECT_TRUE(AlgunaCaixaConte("Cannot write on file")) << DarreraCaixa();
    EXPECT_FALSE(EsFitxerBDXPObert(b));
    EXPECT_STREQ(b->ModeLectura, "rb");
    EXPECT_EQ(b->ModeAcces, (uint32_t)MODE_ACCES_MEMORIA);
    // The failed fill must not create the file, which opening it in a "w" mode would do.
    EXPECT_FALSE(fs::exists(cami));
}

} // namespace
