// What the field type tests share: the fixture, the table of width and decimal changes with their
// expected results, and an extended table of 300 fields.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_camps_edicio.h"
#include "dbf/f_dbf_tipus.h"
#include "edicio_camps_util.h"
#include "general/ini.h"

using namespace dbftest;
using namespace edtest;
namespace fs = std::filesystem;

// The fixture is one class for every file that uses it (gtest keeps one fixture per suite), so it stands
// outside the unnamed namespace.
class EdicioTipus : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("edicio_tipus");
        cami = dir + "/t.dbf";
    }
    void TearDown() override
    {
        OblidaFitxerINI(W(dir + "/t.rel").c_str());
        fs::remove_all(dir);
    }
    // A table of one field and its cells.
    void Taula(const CampCru &camp, const std::vector<std::string> &cells)
    {
        tvtest::WriteFile(cami, FesDBF({camp}, cells) + "\x1A");
    }
    std::vector<std::string> Cells() { return Llegeix(cami).registres; }
    std::string dir, cami;
};

namespace {


// An expected field, kept as plain texts so that tables of cases stay trivially built.
struct CampEsperat {
    const char *nom;
    char tipus;
    uint32_t amplada;
    uint8_t decimals;
    CampLlegit Llegit() const { return CampLlegit{nom, tipus, amplada, decimals}; }
};

struct CasAmplada {
    const char *nom;
    CampCru camp;
    std::vector<std::string> cells;
    uint32_t amplada;
    uint8_t decimals;
    int mode;
    std::vector<int> respostes;
    CampEsperat esperat;
    std::vector<std::string> esperades;
    const char *caixa; // a box that must be shown, or ""
};


inline std::vector<CasAmplada> CasosAmplada()
{
    return {
        {"a wider number gets blanks in front", {"N", 'N', 5}, {"  123", "12345", "     "}, 8, 0, 0, {},
         {"N", 'N', 8, 0}, {"     123", "   12345", "        "}, ""},
        {"a narrower number keeps its right-aligned text or is cut", {"N", 'N', 8}, {"     123", "12345678", "   12345"}, 5, 0, 0, {},
         {"N", 'N', 5, 0}, {"  123", "12345", "12345"}, ""},
        {"fewer decimals rewritten", {"N", 'N', 8, 2}, {"   12.75", "        ", "    abc ", "   -0.25"}, 8, 0, 1, {},
         {"N", 'N', 8, 0}, {"      13", "        ", "        ", "      -0"}, ""},
        {"fewer decimals keeping the texts", {"N", 'N', 8, 2}, {"   12.75"}, 8, 0, 0, {}, {"N", 'N', 8, 0}, {"   12.75"}, ""},
        {"the question answered yes rewrites", {"N", 'N', 8, 2}, {"   12.75"}, 8, 1, 3, {IDYES}, {"N", 'N', 8, 1}, {"    12.8"},
         "reformat them"},
        {"the question answered no keeps the texts", {"N", 'N', 8, 2}, {"   12.75"}, 8, 1, 3, {IDNO}, {"N", 'N', 8, 1},
         {"   12.75"}, "reformat them"},
        {"a number that no longer fits becomes blanks", {"N", 'N', 8, 1}, {"123456.7", "     1.5"}, 5, 0, 1, {},
         {"N", 'N', 5, 0}, {"     ", "    2"}, "could not be written properly"},
        {"fewer decimals where the width asks for it", {"N", 'N', 8, 2}, {"12345.67"}, 7, 3, 1, {}, {"N", 'N', 7, 3},
         {"12345.7"}, "less decimal places"},
        {"a narrower text is cut", {"NOM", 'C', 10}, {"Bernat    ", "Anna      "}, 4, 0, 0, {}, {"NOM", 'C', 4, 0},
         {"Bern", "Anna"}, ""},
        {"a wider text is padded", {"NOM", 'C', 4}, {"Bern"}, 9, 0, 0, {}, {"NOM", 'C', 9, 0}, {"Bern     "}, ""},
        {"dates become their display form", {"D", 'C', 8}, {"19990102", "        "}, 10, 0, 4, {}, {"D", 'C', 10, 0},
         {"02-01-1999", "          "}, ""},
    };
}

// Runs one width case on the fixture's table, answering its questions: the descriptor follows the file.
inline void FesCasAmplada(const CasAmplada &cas, const std::string &cami)
{
    tvtest::ResetUser();
    for (int r : cas.respostes) tvtest::User().QueueAnswer(r);
    BDXP *t = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(CanviaAmpladaIDecimalsCamp(t, 0, cas.amplada, cas.decimals, 1, cas.mode), 0);
    EXPECT_EQ(t->Camp[0].BytesPerCamp, cas.amplada);
    EXPECT_EQ(t->BytesPerRegistre, cas.amplada + 1);
    AlliberaBDXP(t);
}

// 300 fields: a 'C' field of 500 bytes holding at most 100, a long name, then numeric fields.
inline std::string TaulaEstesa(std::vector<std::string> *registres)
{
    std::vector<CampCru> camps = {{"TEXT", 'C', 500}, {"NOM", 'C', 6, 0, "Nom de la persona"}};
    for (int i = 2; i < 300; i++) camps.push_back({"N" + std::to_string(i), 'N', 1});
    registres->clear();
    for (int r = 0; r < 3; r++) {
        std::string reg = std::string(100, (char)('a' + r)) + std::string(400, ' ') + "nom" + std::to_string(r) + "  ";
        for (int i = 2; i < 300; i++) reg += (char)('0' + (i + r) % 10);
        registres->push_back(reg);
    }
    return FesDBF(camps, *registres, 0x90) + "\x1A";
}

} // namespace
