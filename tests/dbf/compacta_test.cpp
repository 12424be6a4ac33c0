// Packing a table and copying listed records, read back with dbfread and compared with what dbfread reads
// of the source (it leaves out deleted records, as packing does).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/f_dbf_compacta.h"
#include "dbf_util.h"
#include "file_size_limit.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// Builds small tables in memory, writes them to a folder made for the test, runs
// EliminaRegistresEsborratsDBF or CopiaRegistresDBF on them and checks the files that result.
// TaulaCompacta supplies the bytes, and this Python program prints the record count and then one
// line per record, so results compare as lists of lines. The failure tests compare raw bytes and
// the folder's contents instead, since a refused or failed call must leave the source as it was
// and no new file behind.
const char *kRegistresDbfread = "import sys, dbfread\nt = dbfread.DBF(sys.argv[1], raw=True)\nprint(len(t))\n"
                                "for r in t: print('|'.join(v.decode('latin-1') for v in r.values()))";

// A table of n records "Rk" and k, with the records of `esborrats` marked deleted.
std::string TaulaCompacta(uint32_t n, const std::vector<uint32_t> &esborrats)
{
    std::vector<std::string> regs;
    for (uint32_t i = 0; i < n; i++) {
        std::string id = std::to_string(i);
        // Gives 12 bytes, the text padded on the right and the number on the left: 12 becomes "R12
        // " and "    12". The index must have at most 5 digits, or the unsigned 5 - id.size()
        // wraps.
        regs.push_back("R" + id + std::string(5 - id.size(), ' ') + std::string(6 - id.size(), ' ') + id);
    }
    std::string bytes = FesDBF({{"NOM", 'C', 6}, {"N", 'N', 6}}, regs);
    // The flag is the first byte of a record. The header takes 32 + 2 * 32 + 1 = 97 bytes and a
    // record 1 + 6 + 6 = 13, so record 2 has its flag at 97 + 26 = 123.
    for (uint32_t r : esborrats) bytes[32 * 2 + 33 + r * 13] = '*';
    return bytes;
}

class Compacta : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("compacta");
        cami = dir + "/t.dbf";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir, cami;
};

TEST_F(Compacta, PackingKeepsTheLiveRecordsDbfreadReads)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    struct Cas {
        uint32_t n;
        std::vector<uint32_t> esborrats;
        uint32_t vius;
    } casos[] = {{4, {0, 2}, 2}, {4, {0, 1, 2, 3}, 0}, {300, {0, 7, 8, 9, 150, 299}, 294}, {3, {}, 3}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.n);
        std::string bytes = TaulaCompacta(c.n, c.esborrats);
        tvtest::WriteFile(cami, bytes);
        // Read before packing, while the deleted records are still in the file: dbfread skips them
        // in both the count and the lines, so the same output must come back afterwards.
        auto esperat = LiniesPython(kRegistresDbfread, {cami});
        // Dated a day back so that a rewrite would show in the time. The time is then read back
        // from the file, as the file system may store it rounded.
        fs::last_write_time(cami, fs::file_time_type::clock::now() - std::chrono::hours(24));
        auto data = fs::last_write_time(cami);
        ASSERT_EQ(EliminaRegistresEsborratsDBF(W(cami).c_str()), 0) << DarreraCaixa();
        EXPECT_EQ(LiniesPython(kRegistresDbfread, {cami}), esperat);
        std::string ara = tvtest::ReadFile(cami);
        // FesDBF adds no end mark, and the packed file must have none either: 294 live records
        // give 97 + 294 * 13 = 3919 bytes.
        EXPECT_EQ(ara.size(), c.esborrats.empty() ? bytes.size() : 97u + c.vius * 13);
        // The low half of the record count, least significant byte first: 294 is stored as 0x26,
        // 0x01.
        EXPECT_EQ((uint8_t)ara[4] | (uint8_t)ara[5] << 8, (int)c.vius);
        if (c.esborrats.empty()) {
            EXPECT_EQ(ara, bytes);
            EXPECT_EQ(fs::last_write_time(cami), data);
        }
    }
}

TEST_F(Compacta, ShortFilesAndRefusalsLeaveEverythingAsItWas)
{
    // A header that promises more records than the file holds: nothing is packed.
    std::string curt = TaulaCompacta(6, {1});
    // The 175 bytes become 155, which leaves 58 bytes of records: four whole ones and 6 bytes of
    // the fifth, while the header still says 6.
    curt.resize(curt.size() - 20);
    tvtest::WriteFile(cami, curt);
    tvtest::ResetUser();
    EXPECT_EQ(EliminaRegistresEsborratsDBF(W(cami).c_str()), 1);
    // A read failure, never reported as a failed write.
    EXPECT_TRUE(AlgunaCaixaConte("Error reading")) << DarreraCaixa();
    EXPECT_TRUE(AlgunaCaixaConte("t.dbf")) << DarreraCaixa();
    EXPECT_FALSE(AlgunaCaixaConte("Write error")) << DarreraCaixa();
    EXPECT_EQ(tvtest::ReadFile(cami), curt);
    std::string nou = dir + "/n.dbf";
    // Record 2 is whole in the short file and record 5 is missing from it. In the five-record
    // table written below, 5 is the first index out of range.
    uint32_t fora[] = {2, 5};
    tvtest::ResetUser();
    EXPECT_FALSE(CopiaRegistresDBF(W(cami).c_str(), W(nou).c_str(), 2, fora));
    EXPECT_TRUE(AlgunaCaixaConte("Error reading")) << DarreraCaixa();
    EXPECT_TRUE(AlgunaCaixaConte("t.dbf")) << DarreraCaixa();
    EXPECT_FALSE(AlgunaCaixaConte("Write error")) << DarreraCaixa();

    tvtest::WriteFile(cami, TaulaCompacta(5, {}));
    // A count of zero is the one case that answers true, yet it too shows a message and creates no
    // file.
    struct Cas {
        std::string desti;
        uint32_t n;
        const uint32_t *llista;
        bool resultat;
        std::string missatge;
    } casos[] = {
        {nou, 2, fora, false, "Wrong record index."},
        {cami, 1, fora, false, "cannot be equal."},
        {nou, 1, nullptr, false, "Invalid pointer."},
        {nou, 0, fora, true, "There are no records to search."},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.missatge);
        tvtest::ResetUser();
        EXPECT_EQ(CopiaRegistresDBF(W(cami).c_str(), W(c.desti).c_str(), c.n, c.llista), c.resultat);
        EXPECT_TRUE(AlgunaCaixaConte(c.missatge)) << DarreraCaixa();
    }
    // Only t.dbf remains, so none of the copies, including the one from the short file, left n.dbf
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Compacta, CopiedRecordsComeInTheOrderOfTheList)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    tvtest::WriteFile(cami, TaulaCompacta(7, {}));
    std::string nou = dir + "/n.dbf";
    tvtest::WriteFile(nou, "an older table");
    uint32_t llista[] = {5, 1, 5};
    ASSERT_TRUE(CopiaRegistresDBF(W(cami).c_str(), W(nou).c_str(), 3, llista)) << DarreraCaixa();
    auto font = LiniesPython(kRegistresDbfread, {cami});
    EXPECT_EQ(LiniesPython(kRegistresDbfread, {nou}), (std::vector<std::string>{"3", font[6], font[2], font[6]}));
}

TEST_F(Compacta, AFailedWriteLeavesTheTableAndItsRelAsTheyWere)
{
    // The table has 97 + 2000 * 13 = 26097 bytes and would still need 26058 once packed, far over
    // the 4096 limit. The copy of 400 records needs 5297, so it fails as well. The table itself is
    // written before the limit applies.
    std::string bytes = TaulaCompacta(2000, {3, 4, 1999}), rel = "[VERSIO]\r\nVers=4\r\n";
    tvtest::WriteFile(cami, bytes);
    tvtest::WriteFile(dir + "/t.rel", rel);
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(4096, [&] {
                  EXPECT_EQ(EliminaRegistresEsborratsDBF(W(dir + "/t.dbf").c_str()), 1);
                  EXPECT_TRUE(AlgunaCaixaConte("t.dbf")) << DarreraCaixa();
                  uint32_t llista[400];
                  for (uint32_t k = 0; k < 400; k++) llista[k] = k;
                  EXPECT_FALSE(CopiaRegistresDBF(W(dir + "/t.dbf").c_str(), W(dir + "/c.dbf").c_str(), 400, llista));
              }),
              0);
    EXPECT_EQ(tvtest::ReadFile(cami), bytes);
    EXPECT_EQ(tvtest::ReadFile(dir + "/t.rel"), rel);
    std::vector<std::string> noms;
    for (auto &e : fs::directory_iterator(dir)) noms.push_back(e.path().filename().string());
    // Directory order is unspecified, hence the sort. Neither c.dbf nor a temporary file may be
    // left.
    std::sort(noms.begin(), noms.end());
    EXPECT_EQ(noms, (std::vector<std::string>{"t.dbf", "t.rel"}));
}

} // namespace
