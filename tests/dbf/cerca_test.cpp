// Searching and replacing field values: the records found are compared with sqlite3's WHERE over the same
// rows, and the replaced tables, read back with dbfread, with Python's str.replace of the original values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/f_dbf_cerca.h"
#include "dbf_util.h"
#include "sqlite_util.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// NOM C 10, X N 6 2, L L 1, D D 8, T N 5.
const std::vector<std::string> kNomsCerca = {"abcab", "ABCAB", "", "xabx", "ab", "abcabcabab", "Zab", "", "cc", "aB"};
// These texts feed both X (six wide) and T (five wide), so an entry longer than five characters
// would not fit. The spellings of five ("5", "5.00", "5.0", "   5") should match one numeric
// search, while the empty entry and "x" are no numbers at all.
const std::vector<std::string> kXCerca = {"5", "5.00", "", "12", "4512", "123", "x", "-5", "5.0", "   5"};
// Both letter cases of the true letters T, S, Y and of the false letters F, N appear, plus a blank
// and "?", which belong to neither group.
const std::vector<std::string> kLCerca = {"T", "s", "Y", "y", "F", "n", " ", "?", "t", "N"};

// Builds the 30 bytes of record i as 10 + 6 + 1 + 8 + 5, in the field order given to FesDBF in
// SetUp. Text is padded on the right and numbers on the left, as the cells are stored.
std::string FilaCerca(size_t i)
{
    // The subtraction is unsigned, so a text wider than w would ask for an enormous string instead
    // of being cut.
    auto dreta = [](const std::string &s, size_t w) { return std::string(w - s.size(), ' ') + s; };
    std::string nom = kNomsCerca[i];
    return nom + std::string(10 - nom.size(), ' ') + dreta(kXCerca[i], 6) + kLCerca[i] + "20240131" + dreta(kXCerca[i], 5);
}

// Holds the same ten rows twice: as a DBF file at cami and as the SQL text files_sql, to which a
// test appends its own SELECT. The rid column is the 0-based record index, so sqlite's answer
// compares directly with the indices the search returns.
class Cerca : public ::testing::Test {
protected:
    // Also called by hand from the replacement test, which needs an unmodified table for each
    // case; all state is therefore assigned afresh here and nothing is appended to earlier
    // contents.
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("cerca");
        cami = dir + "/t.dbf";
        std::vector<std::string> regs;
        std::string sql = "CREATE TABLE t(rid, nom, x, xt, l);";
        for (size_t i = 0; i < kNomsCerca.size(); i++) {
            regs.push_back(FilaCerca(i));
            char *fi;
            double v = strtod(kXCerca[i].c_str(), &fi);
            // strtod gives 0 for an empty text with fi already at its end, so emptiness needs its
            // own check; "x" is caught by *fi. Both become NULL, which satisfies no comparison in
            // a WHERE.
            std::string num = kXCerca[i].empty() || *fi ? "NULL" : std::to_string(v);
            // nom and xt are stored with the padding of their cells, so a condition such as nom =
            // 'abcab     ' sees the same ten characters as the DBF search.
            sql += "INSERT INTO t VALUES(" + std::to_string(i) + ",'" + kNomsCerca[i] + std::string(10 - kNomsCerca[i].size(), ' ') +
                   "'," + num + ",'" + std::string(5 - kXCerca[i].size(), ' ') + kXCerca[i] + "','" + kLCerca[i] + "');";
        }
        tvtest::WriteFile(cami, FesDBF({{"NOM", 'C', 10}, {"X", 'N', 6, 2}, {"L", 'L', 1}, {"D", 'D', 8}, {"T", 'N', 5}}, regs));
        files_sql = sql;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir, cami, files_sql;
};

TEST_F(Cerca, RecordsFoundAreThoseOfSqlite)
{
    // The text in on is the WHERE equivalent of the call's arguments. For T with com_text, "12" is
    // sought as digits and matches 12, 4512 and 123; X without it compares values, so "5" finds
    // rows 0, 1, 8 and 9. With mode 1, case is ignored, and "Y" on the logical field covers the
    // whole group T, S, Y.
    struct Cas {
        uint32_t camp;
        std::string cercat;
        uint8_t com_text, mode;
        std::string on;
    } casos[] = {
        {0, "ab", 0, 0, "instr(nom, 'ab') > 0"},
        {0, "ab", 0, 1, "instr(lower(nom), 'ab') > 0"},
        {0, "abcab     ", 0, 0, "nom = 'abcab     '"},
        {0, "abcab     ", 0, 1, "lower(nom) = 'abcab     '"},
        {0, "", 0, 0, "nom = '          '"},
        {1, "5", 0, 0, "x = 5"},
        {4, "12", 1, 0, "instr(xt, '12') > 0"},
        {2, "Y", 0, 1, "upper(l) IN ('T', 'S', 'Y')"},
        {2, "n", 0, 1, "upper(l) IN ('F', 'N')"},
        {2, "", 0, 1, "l = ' '"},
        {3, "20240131", 0, 0, "1"},
        {3, "20240130", 0, 0, "0"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.on);
        // The starting 99 makes a search that finds nothing prove that it stores 0, as the
        // 20240130 case requires.
        uint32_t n = 99, *regs = nullptr;
        ASSERT_EQ(CercaValorCamp(W(cami).c_str(), c.camp, c.cercat.c_str(), &n, &regs, nullptr, nullptr, 0, c.com_text,
                                 c.mode, 1, 1),
                  1)
            << DarreraCaixa();
        std::vector<std::string> nostres;
        // The found indices are turned into text because the sqlite helper's rows are compared as
        // strings; the order matters too, hence ORDER BY rid in the query.
        for (uint32_t k = 0; k < n; k++) nostres.push_back(std::to_string(regs[k]));
        free(regs);
        EXPECT_EQ(nostres, FilesSqlite(files_sql + "SELECT rid FROM t WHERE " + c.on + " ORDER BY rid;"));
        EXPECT_EQ(DonaMissatgeCercaValorCamp(), std::to_string(n) + " records found.");
    }
}

TEST_F(Cerca, OccurrencesAndRefusals)
{
    uint32_t n = 0, *regs = nullptr, stride = 0;
    int32_t *oc = nullptr;
    ASSERT_EQ(CercaValorCamp(W(cami).c_str(), 0, "ab", &n, &regs, &oc, &stride, 1, 0, 0, 1, 0), 1);
    ASSERT_EQ(n, 5u);
    // The stride is in bytes and is set by the fullest record: 4 occurrences of 4 bytes plus 12
    // for the record index, the -1 that ends the positions and the value's length. That makes 28
    // bytes, or seven int32_t per entry.
    EXPECT_EQ(stride, 4u * 4 + 12); // "abcabcabab" holds four
    // Records 0, 3, 4, 5 and 6 contain "ab", so record 5 is the fourth entry and begins at 3 * 7.
    // Shorter entries still take seven slots, of which record 0 uses five.
    std::vector<int32_t> primer(oc, oc + 5), darrer(oc + 3 * 7, oc + 3 * 7 + 7);
    // Record 0, "abcab", has matches at 0 and 3, then the -1, then 5, its length without the
    // padding blanks.
    EXPECT_EQ(primer, (std::vector<int32_t>{0, 0, 3, -1, 5}));
    EXPECT_EQ(darrer, (std::vector<int32_t>{5, 0, 3, 6, 8, -1, 10}));
    free(regs);
    free(oc);
    // Cleared because the refusals below check that regs is null after a failed call; n keeps its
    // 5, so finding 0 there shows that the call reset it.
    regs = nullptr;
    oc = nullptr;
    // The third case asks for occurrences while passing null for both the list and its stride,
    // which is the contradiction its message reports. Field 9 lies beyond the table's five fields.
    struct Cas {
        uint32_t camp;
        const char *cercat;
        bool ocurrencies;
        std::string missatge;
    } casos[] = {
        {1, "", false, "Invalids characters for field of type 'N'\nUse the option that treats numbers as characters."},
        {9, "a", false, "The given field is wrong."},
        {0, "a", true, "Incompatible arguments"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.missatge);
        // Boxes from an earlier case must be dropped, or an old message could satisfy the check
        // below.
        tvtest::ResetUser();
        EXPECT_EQ(CercaValorCamp(W(cami).c_str(), c.camp, c.cercat, &n, &regs, nullptr, nullptr, c.ocurrencies, 0, 0, 1, 0), 0);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(regs, nullptr);
        EXPECT_TRUE(AlgunaCaixaConte(c.missatge)) << DarreraCaixa();
    }
    // A record holding more occurrences than an entry can: named, counted from 1.
    std::string llarga = dir + "/llarga.dbf";
    // The second record has 1017 matches of "a", one above the limit of 1016, and the first has
    // none. The record to blame thus has index 1 and is reported as 2.
    tvtest::WriteFile(llarga, FesDBF({{"C", 'C', 1017, 0}}, {std::string(1017, 'b'), std::string(1017, 'a')}, 0x90));
    tvtest::ResetUser();
    EXPECT_EQ(CercaValorCamp(W(llarga).c_str(), 0, "a", &n, &regs, &oc, &stride, 1, 0, 0, 1, 0), 0);
    EXPECT_TRUE(AlgunaCaixaConte("The maximum number of replacements per record is 1016")) << DarreraCaixa();
    EXPECT_TRUE(AlgunaCaixaConte("E.g., record: 2")) << DarreraCaixa();
}

TEST_F(Cerca, ReplacementsAreThoseOfPython)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    // The longest result decides the state. "abcabcabab" holds four matches in a ten-wide field:
    // "xyz" adds one character each and needs 14, "wxyz" needs 18, so both widen the field, while
    // "x" shortens the value to 6 and the width stays.
    struct Cas {
        std::string cercat, nou;
        uint8_t estat;
    } casos[] = {{"ab", "xyz", SUBSTITUCIO_CAMP_EIXAMPLAT}, {"ab", "x", SUBSTITUCIO_CAMP_IGUAL}, {"ab", "wxyz", SUBSTITUCIO_CAMP_EIXAMPLAT}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nou);
        SetUp();
        // The expected values are computed before the replacement, since the call rewrites the
        // very file they are read from. Trailing blanks go before the replace, so padding plays no
        // part in it.
        auto abans = LiniesPython("import sys, dbfread\nfor r in dbfread.DBF(sys.argv[1], raw=True): "
                                  "print(repr(r['NOM'].decode('latin-1').rstrip().replace(sys.argv[2], sys.argv[3])))",
                                  {cami, c.cercat, c.nou});
        uint32_t n = 0, *regs = nullptr, stride = 0;
        int32_t *oc = nullptr;
        ASSERT_EQ(CercaValorCamp(W(cami).c_str(), 0, c.cercat.c_str(), &n, &regs, &oc, &stride, 1, 0, 0, 1, 0), 1);
        // A value preset to 9 shows that the call really reports its outcome through the pointer.
        uint8_t estat = 9;
        EXPECT_EQ(SubstitueixValorCamp(W(cami).c_str(), 0, n, oc, stride, c.nou.c_str(), c.cercat.c_str(), 0, 0, 1, &estat), 1)
            << DarreraCaixa();
        EXPECT_EQ(estat, c.estat);
        EXPECT_TRUE(AlgunaCaixaConte("5 records replaced.")) << DarreraCaixa();
        free(regs);
        free(oc);
        auto ara = LiniesPython("import sys, dbfread\nfor r in dbfread.DBF(sys.argv[1], raw=True): "
                                "print(repr(r['NOM'].decode('latin-1').rstrip()))",
                                {cami});
        EXPECT_EQ(ara, abans);
    }
    // Whole values: an empty sought text, a date in stored form, a number too wide refused.
    uint32_t n = 0, *regs = nullptr, stride = 0;
    int32_t *oc = nullptr;
    // Every record holds this date, so the list has ten entries; the calls below pass a count of 2
    // and thereby touch only records 0 and 1.
    ASSERT_EQ(CercaValorCamp(W(cami).c_str(), 3, "20240131", &n, &regs, &oc, &stride, 1, 0, 0, 1, 0), 1);
    EXPECT_EQ(SubstitueixValorCamp(W(cami).c_str(), 3, 2, oc, stride, "20250228", "", 0, 0, 0, nullptr), 1) << DarreraCaixa();
    std::string abans = tvtest::ReadFile(cami);
    tvtest::ResetUser();
    // Month 13 makes this an impossible date.
    EXPECT_EQ(SubstitueixValorCamp(W(cami).c_str(), 3, 2, oc, stride, "20251331", "", 0, 0, 0, nullptr), 0);
    // Six digits against the five of field T.
    EXPECT_EQ(SubstitueixValorCamp(W(cami).c_str(), 4, 2, oc, stride, "123456", "", 0, 0, 0, nullptr), 0);
    EXPECT_TRUE(AlgunaCaixaConte("This field only admits 5 characters.")) << DarreraCaixa();
    // An empty new number blanks the cells, as an empty date does.
    tvtest::ResetUser();
    // The list came from a search in D, yet it serves for T: with an empty sought text the whole
    // cell is replaced, so what counts is which records the entries name.
    EXPECT_EQ(SubstitueixValorCamp(W(cami).c_str(), 4, 2, oc, stride, "", "", 0, 0, 0, nullptr), 1) << DarreraCaixa();
    auto t = LiniesPython("import sys, dbfread\nfor r in dbfread.DBF(sys.argv[1], raw=True): print(repr(r['T'].decode()))", {cami});
    ASSERT_GE(t.size(), 4u);
    // Records 0 and 1 were blanked and record 2 was empty from the start; record 3 still reads "
    // 12", which shows that the count of 2 was respected.
    EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 4),
              (std::vector<std::string>{"'     '", "'     '", "'     '", "'   12'"}));
    abans = tvtest::ReadFile(cami);
    // A width needed beyond 32 bits is refused, never wrapped round to a small one.
    std::vector<int32_t> enorme = {0, 0, -1, (int32_t)0xFFFFFF00u, 0, 0, 0};
    uint8_t estat = 9;
    // The forged entry claims one match in a value of 0xFFFFFF00 bytes. Replacing 2 characters by
    // 300 adds 298, and in 32 bits that sum would come out as 42, a width that looks perfectly
    // acceptable.
    EXPECT_EQ(SubstitueixValorCamp(W(cami).c_str(), 0, 1, enorme.data(), 28, std::string(300, 'q').c_str(), "ab", 0, 0, 0, &estat), 0);
    EXPECT_EQ(estat, SUBSTITUCIO_CAMP_NO_EIXAMPLAT);
    EXPECT_TRUE(AlgunaCaixaConte("Substring replace is higher than")) << DarreraCaixa();
    EXPECT_EQ(tvtest::ReadFile(cami), abans);
    tvtest::ResetUser();
    // With a count of zero the list may be null; the call succeeds and merely says so.
    EXPECT_EQ(SubstitueixValorCamp(W(cami).c_str(), 0, 0, nullptr, 28, "a", "b", 0, 0, 0, nullptr), 1);
    EXPECT_TRUE(AlgunaCaixaConte("Nothing to do.")) << DarreraCaixa();
    free(regs);
    free(oc);
    // Reading D at the end also shows that the refused calls and the edits of T left the two new
    // dates alone.
    auto d = LiniesPython("import sys, dbfread\nfor r in dbfread.DBF(sys.argv[1], raw=True): print(r['D'].decode())", {cami});
    EXPECT_EQ(std::vector<std::string>(d.begin(), d.begin() + 2), (std::vector<std::string>{"20250228", "20250228"}));
}

TEST_F(Cerca, ACellThatCannotBeReadIsAReadErrorAndNothingIsWritten)
{
    uint32_t n = 0, *regs = nullptr, stride = 0;
    int32_t *oc = nullptr;
    ASSERT_EQ(CercaValorCamp(W(cami).c_str(), 0, "ab", &n, &regs, &oc, &stride, 1, 0, 0, 1, 0), 1);
    // The table loses its last records after the search: the header and the first record stay.
    std::string bytes = tvtest::ReadFile(cami);
    // A DBF header stores its own length in bytes 8 and 9 and the record length in bytes 10 and
    // 11, low byte first. The casts to uint8_t stop bytes of 0x80 and above from being
    // sign-extended.
    const size_t capcalera = (uint8_t)bytes[8] | (size_t)(uint8_t)bytes[9] << 8;
    const size_t registre = (uint8_t)bytes[10] | (size_t)(uint8_t)bytes[11] << 8;
    // Entries for records 0, 3, 4, 5 and 6 are still in the list, so the first can be read and the
    // second already points past the end of the file.
    bytes.resize(capcalera + registre);
    tvtest::WriteFile(cami, bytes);
    tvtest::ResetUser();
    EXPECT_EQ(SubstitueixValorCamp(W(cami).c_str(), 0, n, oc, stride, "xy", "ab", 0, 0, 0, nullptr), 0);
    EXPECT_TRUE(AlgunaCaixaConte("Error reading")) << DarreraCaixa();
    EXPECT_FALSE(AlgunaCaixaConte("Write error")) << DarreraCaixa();
    EXPECT_EQ(tvtest::ReadFile(cami), bytes);
    // One directory entry means the table itself and no temporary file left behind by the failed
    // replacement.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    free(regs);
    free(oc);
}

} // namespace
