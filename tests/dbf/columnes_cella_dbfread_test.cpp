// Display texts and percentage fields of column cells as dbfread (a Python program) reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ajuts_columnes_cella.h"

namespace {

// dbfread's values of one field, one line per record.
std::vector<std::string> ColumnaDbfread(const std::string &cami, const std::string &camp, const std::string &dir)
{
    static const char script[] = "import sys, dbfread\n"
                                 "for r in dbfread.DBF(sys.argv[1], load=True): print(r[sys.argv[2]])\n";
    // The script is written to the test's folder, run and removed at once. Standard error is
    // merged into the output, so a Python failure turns up among the returned lines and makes the
    // caller's comparison fail with its text visible.
    std::string py = dir + "/columna.py";
    tvtest::WriteFile(py, script);
    std::istringstream in(tvtest::CommandOutput("/usr/bin/python3 " + py + " '" + cami + "' " + camp + " 2>&1"));
    fs::remove(py);
    std::vector<std::string> linies;
    // A blank line is kept as an empty string, so the index in the result remains the record
    // number.
    for (std::string l; std::getline(in, l);) linies.push_back(l);
    return linies;
}

} // namespace

TEST_F(CellesColumna, DisplayTextsAgreeWithDbfread)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "python3 is missing: the outside DBF reader runs on it";
    // The three rows cover outer blanks and an all-blank text, a negative, a whole and a
    // fractional number, a leap day and a date before 1900.
    ASSERT_NE(Taula("t.dbf", {{"NOM", 'C', 8}, {"X", 'N', 7, 2}, {"DATA", 'D', 8}},
                    {std::string("  Ebre  ") + "  -1.50" + "19950305", std::string("Segre   ") + "    100" + "20240229",
                     std::string("        ") + "   0.25" + "18000101"}),
              nullptr);
    // dbfread's C texts lose only their trailing blanks; dates are shown day first.
    static const char script[] = "import sys, dbfread\n"
                                 "for r in dbfread.DBF(sys.argv[1], load=True):\n"
                                 "    print(r['NOM'].strip(), '%.17g' % r['X'], r['DATA'].strftime('%d-%m-%Y'), sep='|')\n";
    tvtest::WriteFile(dir + "/celles.py", script);
    std::istringstream in(tvtest::CommandOutput("/usr/bin/python3 " + dir + "/celles.py '" + cami + "' 2>&1"));
    std::vector<char> registre(t->BytesPerRegistre + 1);
    char text[32];
    for (uint32_t r = 0; r < t->nRegistres; r++) {
        std::string esperat;
        ASSERT_TRUE(std::getline(in, esperat)) << r;
        ASSERT_EQ(LlegeixRegistreBDXPObrint(t, r, registre.data()), 1);
        // Copied into a std::string straight away, because the same text buffer is passed again
        // for the next two fields.
        std::string nostre = DonaTextCellaBDXP(t, text, 0, registre.data(), nullptr, "", 0);
        // The cell's text is parsed and printed again with 17 significant digits, the form the
        // script uses, so "-1.50" and Python's -1.5 both become -1.5 and the comparison is between
        // values.
        nostre += "|" + std::string(FormataText("%.17g", strtod(DonaTextCellaBDXP(t, text, 1, registre.data(), nullptr, "", 0), nullptr)));
        nostre += "|" + std::string(DonaTextCellaBDXP(t, text, 2, registre.data(), nullptr, "", 0));
        EXPECT_EQ(nostre, esperat) << r;
    }
}

TEST_F(CellesColumna, PercentagesPerGraphicIdentifierAsDbfreadReadsThem)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "python3 is missing: the outside DBF reader runs on it";
    // Groups of consecutive records with one identifier: 1 1 1 | 2 2 | 3 | 1.
    std::vector<std::string> registres = {
        "  1  30    10     ", "  1  30    10     ", "  1  30    10     ", "  2   0     5     ",
        "  2  10    20     ", "  3 -10     5     ", "  1   8     2     ",
    };
    // Unadjusted, 10 of 30 gives 33.3 three times, 99.9 in all; adjusting puts the missing 0.1 on
    // the group's first record. A base of 0 or -10 gives 0.0, and 20 of 10 gives 100.0. The lone
    // record with base -10 goes from 0.0 to 100.0 when adjusted. The last record repeats
    // identifier 1 but forms its own group, so its 25.0 also becomes 100.0.
    struct Cas {
        int ajusta;
        std::vector<std::string> esperat;
    } casos[] = {
        {1, {"33.4", "33.3", "33.3", "0.0", "100.0", "100.0", "100.0"}},
        {0, {"33.3", "33.3", "33.3", "0.0", "100.0", "0.0", "25.0"}},
    };
    for (const Cas &c : casos) {
        // The table is made anew for each case, since the previous calculation filled in its PCT
        // column.
        ASSERT_NE(Taula("pct.dbf", {{"ID", 'N', 3}, {"BASE", 'N', 4}, {"PART", 'N', 6}, {"PCT", 'N', 5, 1}}, registres),
                  nullptr);
        // Field 0, ID, is the one whose changes mark where a group ends.
        t->IdGrafic = 0;
        // The calculation writes into the file in place and refuses other modes.
        strcpy(t->ModeLectura, "r+b");
        ASSERT_EQ(CalculaPercentatgesPerIdGrafic(t, 1, 2, 3, c.ajusta), 0) << DarreraCaixa();
        EXPECT_FALSE(EsFitxerBDXPObert(t));
        EXPECT_EQ(ColumnaDbfread(cami, "PCT", dir), c.esperat) << "adjust " << c.ajusta;
    }
    // The groups sum to 100 once adjusted: a two-record group whose rounded values overshoot.
    ASSERT_NE(Taula("pct.dbf", {{"ID", 'N', 3}, {"BASE", 'N', 4}, {"PART", 'N', 6}, {"PCT", 'N', 5, 0}},
                    {"  1   3     2     ", "  1   3     2     ", "  1   3     0     "}),
              nullptr);
    t->IdGrafic = 0;
    strcpy(t->ModeLectura, "r+b");
    ASSERT_EQ(CalculaPercentatgesPerIdGrafic(t, 1, 2, 3, 1), 0);
    // Here 2 of 3 rounds to 67 twice, a sum of 134; the first record absorbs the excess of 34 and
    // drops to 33.
    EXPECT_EQ(ColumnaDbfread(cami, "PCT", dir), (std::vector<std::string>{"33", "67", "0"}));
}
