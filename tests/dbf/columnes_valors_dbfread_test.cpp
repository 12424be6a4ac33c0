// A column's distinct values as dbfread (a Python program) finds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ajuts_columnes_valors.h"

namespace {

// dbfread's distinct values of a field, in the order and form our reader gives them: texts as the hex of
// their Windows-1252 bytes, numbers as "%.17g"; for numbers a first line "U n" with the blank cells.
std::vector<std::string> DiferentsDbfread(const std::string &cami, const std::string &camp, const std::string &codificacio,
                                          const std::string &dir)
{
    // Texts are sorted after encoding to cp1252, so the order is that of the bytes and not of
    // Unicode or a locale, and hex keeps accented letters out of the pipe's encoding. Numbers go
    // through float and a set, so "12.50" and "12.5" count once; a blank cell is None and is
    // tallied in the "U" line.
    static const char script[] =
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], encoding=sys.argv[3], load=True)\n"
        "f = [x for x in t.fields if x.name == sys.argv[2]][0]\n"
        "v = [r[sys.argv[2]] for r in t.records]\n"
        "if f.type == 'N':\n"
        "    print('U', sum(1 for x in v if x is None))\n"
        "    for x in sorted(set(float(x) for x in v if x is not None)): print('%.17g' % x)\n"
        "else:\n"
        "    for x in sorted(set(x.encode('cp1252') for x in v)): print(x.hex())\n";
    std::string py = dir + "/diferents.py";
    tvtest::WriteFile(py, script);
    // The encoding is passed explicitly, so dbfread does not have to derive it from the table's
    // header. Errors join the output and would show up in the comparison.
    std::istringstream in(tvtest::CommandOutput("/usr/bin/python3 " + py + " '" + cami + "' " + camp + " " + codificacio + " 2>&1"));
    fs::remove(py);
    std::vector<std::string> linies;
    for (std::string l; std::getline(in, l);) linies.push_back(l);
    return linies;
}

} // namespace

TEST_F(ValorsColumna, DistinctValuesAreThoseDbfreadFindsInEitherCodePage)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "python3 is missing: the outside DBF reader runs on it";
    // The same places are written in two code pages, each named once as the header byte and once
    // as dbfread's encoding. The results must agree because both sides end up in Windows-1252.
    struct Cas {
        uint8_t codi_pagina;
        const char *codificacio;
    } casos[] = {{0x58, "cp1252"}, {0x02, "cp850"}};
    // Cells in the file's own bytes: \xe9 is e acute in Windows-1252, \x82 in code page 850.
    for (const Cas &c : casos) {
        bool oem = c.codi_pagina == 0x02;
        std::string e_agut = oem ? "\x82" : "\xe9";
        // Ten bytes of name and nine of number per row. "Lleida" repeats and "lleida" differs from
        // it by case, the leading blanks of "  Tarrega" belong to the value, one row is blank in
        // both fields, and the numbers stand at different places in the cell, one of them as 1e3.
        std::vector<std::string> registres = {
            "Lleida    " + std::string("    12.50"), "Girona    " + std::string("     3   "),
            "Caf" + e_agut + "      " + "   -0.25 ",  "Lleida    " + std::string("    12.5 "),
            "          " + std::string("         "),  "  Tarrega " + std::string("  1e3    "),
            "lleida    " + std::string("    12.50"),
        };
        ASSERT_NE(Taula("pobles.dbf", {{"NOM", 'C', 10}, {"VALOR", 'N', 9, 2}}, registres, c.codi_pagina), nullptr);

        ASSERT_EQ(LlegeixColumnaBDXP(&textos, &doubles, &n_dif, &n_no, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, t, -1, 0),
                  VALORS_COLUMNA_TEXTOS);
        // A text column leaves the other output null; the return value tells the caller which of
        // the two arrays to read.
        EXPECT_EQ(doubles, nullptr);
        std::vector<std::string> nostres;
        for (uint32_t i = 0; i < n_dif; i++) nostres.push_back(Hex(textos[i]));
        EXPECT_EQ(nostres, DiferentsDbfread(cami, "NOM", c.codificacio, dir)) << c.codificacio;
        // In byte order the empty text comes first and "  Tarrega" second, so the accented name is
        // at index 2. In the second case its byte was \x82 in the file and must now be \xe9.
        EXPECT_EQ(std::string(textos[2]), "Caf\xe9") << "converted to the program's code page";
        // Both arrays are released before the next call, which stores new pointers in the same
        // fixture members.
        AlliberaValorsColumna(&textos, &doubles);

        ASSERT_EQ(LlegeixColumnaBDXP(&textos, &doubles, &n_dif, &n_no, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, t, -1, 1),
                  VALORS_COLUMNA_DOUBLES);
        EXPECT_EQ(textos, nullptr);
        std::vector<std::string> esperat = DiferentsDbfread(cami, "VALOR", c.codificacio, dir);
        ASSERT_FALSE(esperat.empty());
        // The unread cells are counted apart and do not appear among the values: one blank number
        // here, against the four values -0.25, 3, 12.5 and 1000.
        EXPECT_EQ("U " + std::to_string(n_no), esperat[0]);
        std::vector<std::string> nums;
        // Seventeen significant digits identify a double exactly, so equal texts here mean equal
        // numbers.
        for (uint32_t i = 0; i < n_dif; i++) nums.push_back(FormataText("%.17g", doubles[i]));
        EXPECT_EQ(nums, std::vector<std::string>(esperat.begin() + 1, esperat.end())) << c.codificacio;
        AlliberaValorsColumna(&textos, &doubles);
    }
}
