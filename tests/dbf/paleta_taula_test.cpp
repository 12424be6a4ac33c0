// Palettes kept as symbolisation tables: tables built byte by byte are read into palettes, and the tables
// the palette writer makes are read back with dbfread (fields, widths and raw cells).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/palclrgb.h"
#include "dbf_util.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

class PaletaTaula : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("paleta_taula");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

// Field descriptions and raw records as dbfread reads them: one line "name type width decimals" per field,
// then one line per record of the raw cells in field order, each between bars.
std::vector<std::string> LecturaDbfread(const std::string &cami)
{
    return LiniesPython("import sys, dbfread\n"
                        "t = dbfread.DBF(sys.argv[1], raw=True)\n"
                        "for f in t.fields: print(f.name, f.type, f.length, f.decimal_count)\n"
                        "for r in t: print(''.join('|' + v.decode('latin-1') + '|' for v in r.values()))",
                        {cami});
}

TEST_F(PaletaTaula, ARecordPerEntryWithItsNoDataAndUndefinedColours)
{
    // Field order is free and the colour fields are found whatever their case; the key by its exact name.
    const std::string cami = dir + "/simb.dbf";
    tvtest::WriteFile(cami, FesDBF({{"DESCRIPCIO", 'C', 6}, {"b_color", 'N', 3}, {"CLAUSIMBOL", 'C', 8},
                                    {"R_Color", 'N', 3}, {"G_COLOR", 'N', 3}},
                                   {std::string("aigua ") + "255" + "      12" + " 10" + " 20",
                                    std::string("      ") + "  0" + "%NODATA%" + "  0" + "  0",
                                    std::string("bosc  ") + " -1" + "      30" + "  1" + "  2",
                                    std::string("camp  ") + "300" + "      40" + "  5" + " -1"}));
    struct Cas {
        int flags;
        unsigned r1, g1, b1;
    } casos[] = {{0, 10, 20, 255}, {PALETA_COLORS_16BITS, 2570, 5140, 65535}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.flags);
        PALETA p{};
        const int flags = c.flags | PALETA_VALORS | PALETA_TEXTS | PALETA_DESCRIPCIONS;
        ASSERT_EQ(LlegeixPaleta(W(cami).c_str(), &p, flags, 1), 0) << DarreraCaixa();
        ASSERT_EQ(p.n_colors, 4u);
        // Texts are kept as stored in the field width.
        EXPECT_STREQ(p.texts[0], "      12");
        EXPECT_STREQ(p.texts[1], "%NODATA%");
        EXPECT_STREQ(p.descripcions[0], "aigua ");
        EXPECT_EQ(p.valors[0], 12.0);
        EXPECT_EQ(p.valors[2], 30.0);
        if (c.flags) {
            EXPECT_EQ(p.r16[0], c.r1);
            EXPECT_EQ(p.g16[0], c.g1);
            EXPECT_EQ(p.b16[0], c.b1);
        } else {
            EXPECT_EQ(p.r[0], c.r1);
            EXPECT_EQ(p.g[0], c.g1);
            EXPECT_EQ(p.b[0], c.b1);
            EXPECT_EQ(p.r[2], 1);
            EXPECT_EQ(p.b[2], 0); // -1 leaves the component 0
            // A component beyond a byte is taken as the nearest byte, not wrapped round.
            EXPECT_EQ(p.b[3], 255);
            EXPECT_EQ(p.g[3], 0);
            EXPECT_EQ(p.b[1], 0);
        }
        EXPECT_EQ(p.estat[0], ESTAT_PALETA_ORDINARI);
        EXPECT_EQ(p.estat[1], ESTAT_PALETA_NODATA);
        EXPECT_EQ(p.estat[2], ESTAT_PALETA_SENSE_COLOR);
        EXPECT_EQ(p.estat[3], ESTAT_PALETA_SENSE_COLOR);
        EXPECT_EQ(DonaIndexNoDataPaleta(&p), 1u);
        AlliberaPaleta(&p, flags);
    }
    // A numeric key left blank is the NODATA entry too.
    const std::string numeric = dir + "/num.dbf";
    tvtest::WriteFile(numeric, FesDBF({{"CLAUSIMBOL", 'N', 3}, {"R_COLOR", 'N', 3}, {"G_COLOR", 'N', 3},
                                       {"B_COLOR", 'N', 3}},
                                      {"  7  1  2  3", "     4  5  6"}));
    PALETA p{};
    ASSERT_EQ(LlegeixPaleta(W(numeric).c_str(), &p, PALETA_VALORS, 1), 0);
    ASSERT_EQ(p.n_colors, 2u);
    EXPECT_EQ(p.valors[0], 7.0);
    EXPECT_EQ(p.valors[1], 0.0);
    EXPECT_EQ(p.estat[1], ESTAT_PALETA_NODATA);
    AlliberaPaleta(&p, PALETA_VALORS);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(PaletaTaula, WrittenTablesAsDbfreadReadsThem)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    struct Cas {
        const char *nom;
        int flags;
        std::vector<std::string> esperat;
    } casos[] = {
        // Numeric keys as wide as the range of the values, the NODATA entry blank; the colours one digit
        // wide would not hold the -1 of an undefined colour, so they take two.
        {"valors.dbf",
         PALETA_VALORS,
         {"CLAUSIMBOL N 4 0", "R_COLOR N 2 0", "G_COLOR N 2 0", "B_COLOR N 2 0", "|   5|| 1|| 2|| 3|", "|    || 0|| 0|| 0|",
          "|-120|| 0|| 9|| 0|", "|   7||-1||-1||-1|"}},
        // Text keys right-aligned; the NODATA mark widens the field beyond the longest text.
        {"texts.dbf",
         PALETA_TEXTS | PALETA_DESCRIPCIONS,
         {"CLAUSIMBOL C 8 0", "R_COLOR N 2 0", "G_COLOR N 2 0", "B_COLOR N 2 0", "DESCRIPCIO C 5 0",
          "|     abc|| 1|| 2|| 3||aigua|", "|%NODATA%|| 0|| 0|| 0||     |", "|      de|| 0|| 9|| 0||    x|",
          "|       f||-1||-1||-1||     |"}},
        // No key asked: the entry index.
        {"index.dbf",
         0,
         {"CLAUSIMBOL N 1 0", "R_COLOR N 2 0", "G_COLOR N 2 0", "B_COLOR N 2 0", "|0|| 1|| 2|| 3|", "| || 0|| 0|| 0|",
          "|2|| 0|| 9|| 0|", "|3||-1||-1||-1|"}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        PALETA p{};
        p.n_colors = 4;
        const int flags = PALETA_VALORS | PALETA_TEXTS | PALETA_DESCRIPCIONS;
        ASSERT_EQ(ReservaPaleta(&p, flags), 0);
        // The NODATA entry's value (1000) takes no place in the key's width.
        const double valors[] = {5, 1000, -120, 7};
        const char *texts[] = {"abc", "", "de", "f"};
        const char *descripcions[] = {"aigua", "", "x", ""};
        const uint8_t r[] = {1, 0, 0, 4}, g[] = {2, 0, 9, 4}, b[] = {3, 0, 0, 4};
        const uint8_t estat[] = {ESTAT_PALETA_ORDINARI, ESTAT_PALETA_NODATA, ESTAT_PALETA_ORDINARI,
                                 ESTAT_PALETA_SENSE_COLOR};
        for (int i = 0; i < 4; i++) {
            p.valors[i] = valors[i];
            p.texts[i] = strdup(texts[i]);
            p.descripcions[i] = strdup(descripcions[i]);
            p.r[i] = r[i];
            p.g[i] = g[i];
            p.b[i] = b[i];
            p.estat[i] = estat[i];
        }
        const std::string cami = dir + "/" + c.nom;
        ASSERT_EQ(EscriuPaleta(W(cami).c_str(), &p, c.flags), 0) << DarreraCaixa();
        EXPECT_EQ(LecturaDbfread(cami), c.esperat);
        AlliberaPaleta(&p, flags);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(PaletaTaula, AWiderTextKeyKeepsItsNoDataEntryWhenReadBack)
{
    PALETA p{};
    p.n_colors = 2;
    ASSERT_EQ(ReservaPaleta(&p, PALETA_TEXTS), 0);
    p.texts[0] = strdup("una clau llarga");
    p.texts[1] = strdup("");
    p.estat[1] = ESTAT_PALETA_NODATA;
    p.r[0] = 200;
    const std::string cami = dir + "/llarga.dbf";
    ASSERT_EQ(EscriuPaleta(W(cami).c_str(), &p, PALETA_TEXTS), 0);
    AlliberaPaleta(&p, PALETA_TEXTS);
    PALETA q{};
    ASSERT_EQ(LlegeixPaleta(W(cami).c_str(), &q, PALETA_TEXTS, 1), 0);
    ASSERT_EQ(q.n_colors, 2u);
    EXPECT_EQ(q.estat[0], ESTAT_PALETA_ORDINARI);
    EXPECT_EQ(q.estat[1], ESTAT_PALETA_NODATA);
    EXPECT_EQ(q.r[0], 200);
    EXPECT_STREQ(q.texts[0], "una clau llarga");
    AlliberaPaleta(&q, PALETA_TEXTS);
}

TEST_F(PaletaTaula, TablesThatCannotServeAsPalettes)
{
    const std::string sense_color = dir + "/sense.dbf";
    tvtest::WriteFile(sense_color, FesDBF({{"CLAUSIMBOL", 'N', 3}, {"R_COLOR", 'N', 3}, {"G_COLOR", 'N', 3}}, {"  1  2  3"}));
    const std::string buida = dir + "/buida.dbf";
    tvtest::WriteFile(buida, FesDBF({{"CLAUSIMBOL", 'N', 3}, {"R_COLOR", 'N', 3}, {"G_COLOR", 'N', 3}, {"B_COLOR", 'N', 3}}, {}));
    const std::string minuscules = dir + "/min.dbf";
    tvtest::WriteFile(minuscules, FesDBF({{"clausimbol", 'N', 3}, {"r_color", 'N', 3}, {"g_color", 'N', 3}, {"b_color", 'N', 3}},
                                         {"  1  2  3  4"}));
    const std::string camps_absents =
        "Wrong file format found in " + W(sense_color) +
        "\nTables of symbolization for color must have at least the following fields:\n\n* \"CLAUSIMBOL\" (key field to be "
        "linked) type 'C' or 'N'\n\n* \"R_COLOR\", \"G_COLOR\" and \"B_COLOR\" (intensities\n      Red,Green,Blue in the "
        "range [0,255]) type 'N'\n\n* \"DESCRIPCIO\" (description to be used in the legend) type 'C'\n      (optional)";
    struct Cas {
        std::string cami;
        int esperat;
        std::string caixa;
    } casos[] = {
        {"", 0, "File name is empty."},
        {"   ", 0, "File name is empty."},
        {dir + "/a.pal", 0, "Wrong file extension. The file cannot be opened."},
        {sense_color, 0, camps_absents},
        {buida, 0, "This table does not contain records."},
        {minuscules, 1, ""},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.cami);
        tvtest::ResetUser();
        const std::string cami = c.cami.empty() || c.cami == "   " ? c.cami : W(c.cami);
        EXPECT_EQ(ComprovaTaulaPaleta(cami.c_str(), 1), c.esperat);
        EXPECT_EQ(DarreraCaixa(), c.caixa);
        tvtest::ResetUser();
        EXPECT_EQ(ComprovaTaulaPaleta(cami.c_str(), 0), c.esperat);
        EXPECT_TRUE(tvtest::User().boxes.empty());
    }
    // The reader names the missing fields after a blank instead of a line break, and the key must have its exact name.
    tvtest::ResetUser();
    PALETA p{};
    EXPECT_EQ(LlegeixPaleta(W(sense_color).c_str(), &p, 0, 1), 1);
    std::string lectura = camps_absents;
    lectura[lectura.find('\n')] = ' ';
    EXPECT_EQ(DarreraCaixa(), lectura);
    AlliberaPaleta(&p, 0);
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixPaleta(W(minuscules).c_str(), &p, 0, 1), 1);
    EXPECT_NE(DarreraCaixa().find("Tables of symbolization for color"), std::string::npos);
    AlliberaPaleta(&p, 0);
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixPaleta(W(buida).c_str(), &p, 0, 1), 1);
    EXPECT_EQ(DarreraCaixa(), "This table does not contain records.");
    AlliberaPaleta(&p, 0);
}

} // namespace
