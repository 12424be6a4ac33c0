// Checking and repairing DBF files written by other programs: one small broken file per problem, each
// checked in both modes; the repaired tables are read back with dbfread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/f_dbf_repara.h"
#include "dbf_trencats.h"
#include "dbf_util.h"
#include "file_size_limit.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

class Repara : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("repara");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(Repara, EveryBrokenFileIsCheckedAndMended)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    for (const DbfTrencat &t : GeneraDbfTrencats()) {
        SCOPED_TRACE(t.nom);
        std::string cami = dir + "/" + t.nom + ".dbf";
        tvtest::WriteFile(cami, t.bytes);
        tvtest::ResetUser();
        EXPECT_EQ(ComprovaIReparaDBF(W(cami).c_str(), 0), t.comprova);
        EXPECT_EQ(tvtest::ReadFile(cami), t.bytes) << "the check alone changes nothing";
        EXPECT_EQ(ComprovaIReparaDBF(W(cami).c_str(), 1), t.repara) << DarreraCaixa();
        std::string ara = tvtest::ReadFile(cami);
        if (t.repara == 0 || (t.repara & DBF_NO_COMPROVADA)) {
            EXPECT_EQ(ara, t.bytes);
            continue;
        }
        // Mended once, the table is clean; a blank logical cell is reported every time.
        EXPECT_EQ(ComprovaIReparaDBF(W(cami).c_str(), 0), t.nom == "l_invalid" ? 0x0100u : 0u);
        auto cel = LiniesPython("import sys, dbfread\nt = dbfread.DBF(sys.argv[1], raw=True)\n"
                                "print(repr(next(iter(t))[sys.argv[2]].decode('latin-1')))",
                                {cami, t.camp});
        EXPECT_EQ(cel, std::vector<std::string>{"'" + t.cella + "'"});
    }
}

TEST_F(Repara, WhatTheRepairLeaves)
{
    auto trencats = GeneraDbfTrencats();
    auto troba = [&](const std::string &nom) {
        for (auto &t : trencats)
            if (t.nom == nom) return t;
        return DbfTrencat{};
    };
    // Exactly one byte, the mark 26, after the last record.
    std::string cami = dir + "/f.dbf";
    DbfTrencat f = troba("final");
    tvtest::WriteFile(cami, f.bytes);
    ASSERT_EQ(ComprovaIReparaDBF(W(cami).c_str(), 1), 0x0800u);
    EXPECT_EQ(tvtest::ReadFile(cami), f.bytes.substr(0, f.bytes.size() - 3) + "\x1a");
    // Shortened records: 18 bytes each, and 18 in the header.
    DbfTrencat r = troba("registre_llarg");
    tvtest::WriteFile(cami, r.bytes);
    ASSERT_EQ(ComprovaIReparaDBF(W(cami).c_str(), 1), 0x2000u);
    std::string ara = tvtest::ReadFile(cami);
    EXPECT_EQ((uint8_t)ara[10], 18);
    EXPECT_EQ(ara.size(), 65u + 2 * 18 + 1);
    EXPECT_EQ(ara.substr(65, 18), " abcdefghijklmnopq");
    EXPECT_EQ(ara.substr(83, 18), " rstuvwxyzabcdefgh");
    // A record length shorter than its fields: the corruption message, and the file as it was.
    DbfTrencat c = troba("registre_curt");
    tvtest::WriteFile(cami, c.bytes);
    tvtest::ResetUser();
    EXPECT_EQ(ComprovaIReparaDBF(W(cami).c_str(), 1), 0x4000u);
    EXPECT_TRUE(AlgunaCaixaConte("Record size in file")) << DarreraCaixa();
    EXPECT_EQ(tvtest::ReadFile(cami), c.bytes);
    // F fields become N.
    DbfTrencat ff = troba("camps_f");
    tvtest::WriteFile(cami, ff.bytes);
    ASSERT_EQ(ComprovaIReparaDBF(W(cami).c_str(), 1), 0x0400u);
    EXPECT_EQ(tvtest::ReadFile(cami)[32 + 11], 'N');
    // Truncated files and files that are no DBF are not checked, never crash, and are left alone.
    for (const std::string &bytes : {f.bytes.substr(0, f.bytes.size() - 4), std::string("no table"), std::string()}) {
        tvtest::WriteFile(cami, bytes);
        EXPECT_TRUE(ComprovaIReparaDBF(W(cami).c_str(), 1) & DBF_NO_COMPROVADA);
        EXPECT_EQ(tvtest::ReadFile(cami), bytes);
    }
    EXPECT_EQ(ComprovaIReparaDBF(W(dir + "/cap.dbf").c_str(), 0), (uint32_t)DBF_NO_COMPROVADA);
}

TEST_F(Repara, AFailedWriteLeavesTheTableAndItsRelAsTheyWere)
{
    std::vector<std::string> regs(3000, "3,5  ");
    std::string bytes = FesDBF({{"N", 'N', 5, 1}}, regs), rel = "[VERSIO]\r\nVers=4\r\n";
    tvtest::WriteFile(dir + "/t.dbf", bytes);
    tvtest::WriteFile(dir + "/t.rel", rel);
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(4096, [&] {
                  EXPECT_TRUE(ComprovaIReparaDBF(W(dir + "/t.dbf").c_str(), 1) & DBF_NO_COMPROVADA);
                  EXPECT_TRUE(AlgunaCaixaConte("t.dbf")) << DarreraCaixa();
              }),
              0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/t.dbf"), bytes);
    EXPECT_EQ(tvtest::ReadFile(dir + "/t.rel"), rel);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

} // namespace

TEST_F(Repara, WideNumbersAreNarrowedOnlyAsFarAsTheirValuesAllow)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    auto cella = [](const std::string &v) { return std::string(24 - v.size(), ' ') + v; };
    const struct {
        const char *nom;
        std::vector<std::string> valors;
        int amplada, decimals; // of the field after repair
    } casos[] = {
        // GDAL's reals: the integer parts take two of the decimals' places; blanks stay blank.
        {"grans", {"123456.250000000000000", "-12345.500000000000000", "45678901.125000000000000", ""}, 21, 12},
        {"petits", {"0.500000000000000", "-1.250000000000000"}, 21, 15},
        // One value needs all fifteen decimals and another six integer digits: no width 21 holds both.
        {"tots_dos", {"0.123456789012345", "123456.250000000000000"}, 24, 15},
        {"enorme", {"123456789012345678901234"}, 24, 15},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.nom);
        std::vector<std::string> registres;
        for (auto &v : c.valors) registres.push_back(cella(v));
        const std::string cami = dir + "/" + c.nom + ".dbf";
        tvtest::WriteFile(cami, FesDBF({{"V", 'N', 24, 15}}, registres));
        const std::string programa = "import sys, dbfread\n"
                                     "t = dbfread.DBF(sys.argv[1], load=True)\n"
                                     "print(t.fields[0].length, t.fields[0].decimal_count)\n"
                                     "for r in t: print(repr(r['V']))";
        auto abans = LiniesPython(programa, {cami});
        ASSERT_EQ(abans.size(), c.valors.size() + 1);
        tvtest::ResetUser();
        EXPECT_EQ(ComprovaIReparaDBF(W(cami).c_str(), 1), 0x1000u) << DarreraCaixa();
        auto despres = LiniesPython(programa, {cami});
        ASSERT_EQ(despres.size(), abans.size());
        EXPECT_EQ(despres[0], std::to_string(c.amplada) + " " + std::to_string(c.decimals));
        EXPECT_EQ(std::vector<std::string>(despres.begin() + 1, despres.end()),
                  std::vector<std::string>(abans.begin() + 1, abans.end()));
    }
}
