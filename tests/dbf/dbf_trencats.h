// A generator of small broken DBF files, one per problem that the check and repair finds, with what the
// check answers in each mode and the cells a repair leaves (literal values of the stored forms). The check
// and repair tests use them, and the fuzz corpus of the check starts from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbf_util.h"

namespace dbftest {

struct DbfTrencat {
    std::string nom, bytes;
    uint32_t comprova, repara;     // answers in check mode and in repair mode
    std::string camp, cella;       // a field and its first cell after repair ("" when nothing is said)
};

inline std::vector<DbfTrencat> GeneraDbfTrencats()
{
    auto u = [](const std::vector<CampCru> &c, const std::vector<std::string> &r) { return FesDBF(c, r); };
    std::vector<DbfTrencat> v = {
        {"net", u({{"C", 'C', 5}, {"N", 'N', 5, 1}, {"L", 'L', 1}, {"D", 'D', 8}}, {"abcde  3.5T20240131", "      -1.0F        "}),
         0, 0, "N", "  3.5"},
        {"c_nul", u({{"C", 'C', 5}}, {std::string("ab\0xy", 5)}), 0x0003, 0x0001, "C", "ab   "},
        {"c_control", u({{"C", 'C', 5}}, {"a\x07" "bcd"}), 0x0002, 0x0002, "C", "a bcd"},
        {"n_nul", u({{"N", 'N', 5}}, {std::string("12\0  ", 5)}), 0x002C, 0x0024, "N", "   12"},
        {"n_control", u({{"N", 'N', 5}}, {"\x01  12"}), 0x0048, 0x0008, "N", "   12"},
        {"n_coma", u({{"N", 'N', 5, 1}}, {"3,5  "}), 0x0030, 0x0030, "N", "  3.5"},
        {"n_no_numeric", u({{"N", 'N', 5}}, {"3x   "}), 0x0060, 0x0060, "N", "     "},
        {"l_numeric", u({{"L", 'L', 1}}, {"1", "0"}), 0x0080, 0x0080, "L", "T"},
        {"l_invalid", u({{"L", 'L', 1}}, {"?", " "}), 0x0100, 0x0100, "L", " "},
        {"d_invalida", u({{"D", 'D', 8}}, {"2024a131", "20240131", "        "}), 0x0200, 0x0200, "D", "        "},
        {"camps_f", u({{"F", 'F', 8, 2}}, {"  1.5   "}), 0x0400, 0x0400, "F", "    1.50"},
        {"final", u({{"C", 'C', 2}}, {"ab"}) + "xyz", 0x0800, 0x0800, "C", "ab"},
        {"n_ample", u({{"N", 'N', 24, 2}}, {std::string(19, ' ') + "12.50"}), 0x1000, 0x1000, "N",
         std::string(16, ' ') + "12.50"},
        {"registre_llarg", FesDBF({{"C", 'C', 17}}, {"abcdefghijklmnopq", "rstuvwxyzabcdefgh"}, 3, 0x58, -1, 20), 0x2000,
         0x2000, "C", "abcdefghijklmnopq"},
        {"registre_curt", FesDBF({{"C", 'C', 17}}, {"abcdefghijklmnopq", "rstuvwxyzabcdefgh"}, 3, 0x58, -1, 16), 0x4000,
         0x4000, "", ""},
    };
    return v;
}

} // namespace dbftest
