// Filling a field over a range of records, read back with dbfread.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_omple.h"
#include "dbf/lect_dbf.h"
#include "dbf_util.h"
#include "general/memoria.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// Every test works on six equal records, and reads the results back from the file by a path apart
// from the fill itself: dbfread, or the engine's column reader on Windows.
class Omple : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("omple");
        cami = dir + "/t.dbf";
        // Each record is cut by the widths 4, 5, 8 and 1: "abcd", "  9.9", "19990101" and "T".
        tvtest::WriteFile(cami, FesDBF({{"NOM", 'C', 4}, {"X", 'N', 5, 1}, {"D", 'D', 8}, {"L", 'L', 1}},
                                       std::vector<std::string>(6, "abcd  9.919990101T")));
    }
    void TearDown() override { fs::remove_all(dir); }
    // One line per record: the raw cells of the field, as dbfread reads them.
    std::vector<std::string> Cells(const std::string &camp)
    {
#ifdef _WIN32
        // No python3 beside the Windows build: the engine's own column reader.
        std::vector<std::string> v;
        BDXP *b = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
        uint32_t i = 0, longitud;
        while (b && i < b->ncamps && camp != b->Camp[i].NomCamp) i++;
        char **files = nullptr;
        // If no field has the name, i stops at the field count and the result stays empty, so the
        // comparison in the test fails instead of reading a wrong column.
        if (b && i < b->ncamps && LlegeixValorsCampsBDXP_Opcions(b, 1, &i, &files, 1, 0, 0, &longitud))
            for (uint32_t r = 0; r < b->nRegistres; r++) v.push_back("'" + std::string(files[r]) + "'");
        if (files) AlliberaMatriu2DGlobal(files);
        if (b) TancaIAlliberaBDXP(b);
        return v;
#else
        // Raw mode keeps the cells' padding, and repr puts quotes round them, so blanks at either
        // end survive and can be compared.
        return LiniesPython("import sys, dbfread\nfor r in dbfread.DBF(sys.argv[1], raw=True): print(repr(r['" + camp +
                                "'].decode('latin-1')))",
                            {cami});
#endif
    }
    std::string dir, cami;
};

TEST_F(Omple, ValuesAndSeriesOverARange)
{
#ifndef _WIN32
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
#endif
    std::string q = "'";
    // Adds the quotes that Cells puts round each value.
    auto tots = [&](std::vector<std::string> v) {
        for (auto &s : v) s = q + s + q;
        return v;
    };
    // Starts with an arbitrary value, so that a call that does not set it is noticed.
    uint8_t flag = 9;
    // The value has six characters and the field four, so the field is widened. Records 0 and 1,
    // outside the range 2 to 5, keep their text but gain two blanks: "abcd  ".
    ASSERT_TRUE(AssignaValorCampRegistresFitxer(W(cami).c_str(), 0, "abcdef", 2, 5, &flag)) << DarreraCaixa();
    EXPECT_EQ(flag, VALOR_CAMP_ENSAMPLAT);
    EXPECT_EQ(Cells("NOM"), tots({"abcd  ", "abcd  ", "abcdef", "abcdef", "abcdef", "abcdef"}));
    ASSERT_TRUE(AssignaValorCampRegistresFitxer(W(cami).c_str(), 1, " ", 0, 0, nullptr));
    // A last record of -1 means up to the end, so 5 to -1 touches only record 5. The text is set
    // to the right as given, without adding the field's decimal: "   12".
    ASSERT_TRUE(AssignaValorCampRegistresFitxer(W(cami).c_str(), 1, "12", 5, -1, nullptr));
    EXPECT_EQ(Cells("X"), tots({"     ", "  9.9", "  9.9", "  9.9", "  9.9", "   12"}));
    ASSERT_TRUE(AssignaValorCampRegistresFitxer(W(cami).c_str(), 2, "20240131", 1, 1, nullptr)) << DarreraCaixa();
    // The lower-case letter is stored as "N".
    ASSERT_TRUE(AssignaValorCampRegistresFitxer(W(cami).c_str(), 3, "n", 0, 1, nullptr));
    EXPECT_EQ(Cells("D")[1], "'20240131'");
    EXPECT_EQ(Cells("L"), tots({"N", "N", "T", "T", "T", "T"}));
    // Record k of the range gets 1 + 0.5 * k, written with the field's one decimal: 1.0, 1.5, 2.0
    // and 2.5. Records 4 and 5 keep what the earlier calls left.
    ASSERT_TRUE(OmpleCampSerieNumericaFitxer(W(cami).c_str(), 1, 1, 0.5, 0, 3));
    EXPECT_EQ(Cells("X"), tots({"  1.0", "  1.5", "  2.0", "  2.5", "  9.9", "   12"}));

    // Refusals write nothing and say why.
    std::string abans = tvtest::ReadFile(cami);
    struct Cas {
        std::function<bool()> fes;
        std::string missatge;
    } casos[] = {
        {[&] { return AssignaValorCampRegistresFitxer(W(cami).c_str(), 1, "12x", 0, -1, nullptr); }, "Invalids characters for field of type 'N'"},
        {[&] { return AssignaValorCampRegistresFitxer(W(cami).c_str(), 2, "20241331", 0, -1, nullptr); }, ""},
        {[&] { return AssignaValorCampRegistresFitxer(W(cami).c_str(), 1, "1", 3, 2, nullptr); }, "Wrong record index."},
        {[&] { return AssignaValorCampRegistresFitxer(W(cami).c_str(), 7, "1", 0, 2, nullptr); }, "The given field is wrong."},
        {[&] { return OmpleCampSerieNumericaFitxer(W(cami).c_str(), 1, 1, 1000, 0, 3); }, "The maximum autoincrease"},
        // A series whose last value fits but an earlier one does not: nothing is cut.
        {[&] { return OmpleCampSerieNumericaFitxer(W(cami).c_str(), 1, -1000, 500, 0, 3); }, "The maximum autoincrease"},
        {[&] { return OmpleCampSerieNumericaFitxer(W(cami).c_str(), 0, 1, 1, 0, 3); }, "<< Field type C not supported >>"},
    };
    // With steps of 1000 the fourth value is 3001.0, six characters for a field of five. The
    // series from -1000 ends in 500.0, which fits, but begins with -1000.0, which does not, so
    // checking the last value alone is not enough. The date is refused for its month 13; having no
    // text to match, it only has to show some box.
    for (auto &c : casos) {
        SCOPED_TRACE(c.missatge);
        tvtest::ResetUser();
        EXPECT_FALSE(c.fes());
        EXPECT_FALSE(tvtest::User().boxes.empty());
        if (!c.missatge.empty()) {
            EXPECT_TRUE(AlgunaCaixaConte(c.missatge)) << DarreraCaixa();
        }
        EXPECT_EQ(tvtest::ReadFile(cami), abans);
    }
    // The table must be the only entry in the folder: neither the fills that succeeded, the
    // widening one included, nor the refused ones may leave a working file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

} // namespace
