/*
 * Checks typed reading and writing of profile keys: integers, reals, number lists, rectangles,
 * colours and line pieces. Each test gets a small profile written afresh by the fixture, calls the
 * typed functions on it, and compares the value returned, the output variables and the message
 * boxes recorded by the test environment. The box count tells a silent fallback to the default
 * from a reported one, and it accumulates until ResetUser is called. Writers are checked by
 * reading the key back through the same profile functions.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compat/cnumbers.h"
#include "compat/paths.h"
#include "general/ini.h"
#include "general/initip.h"
#include "general/nombtext.h"
#include "obre_taules.h"
#include "testenv.h"

namespace {

// Shared set-up: dir is the folder in the form the test file helpers take, and f is the same
// folder's t.ini as a Windows path, the form given to the profile functions. Both are renewed
// before each test, so a key changed by one test is back for the next.
class Tipus : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("typed");
        f = compat::WindowsPath(dir + "/t.ini");
        // Key names in [D] do not tell how many numbers they hold: pair holds one, triple two and
        // four three, so the list readers meet lines that are too short and too long.
        tvtest::WriteFile(dir + "/t.ini",
                          "[N]\nzero=0\nabc=abc\nsix=6\nbig=4000000000\nneg=-7\nempty=\n"
                          "[D]\nx=1.5\nbad=x1\npair=1.5\ntriple=1,2\nfour=1,2,3\nrect=0,0,100,-1\nrect2=1,2,3,4\n"
                          "pal=(255,0,0)\nnone= (-1,-1,-1)\nshort=(1,2)\nbig64=-9000000000\nu64=18000000000000000000\n");
    }
    // Writes stay in memory until flushed, so what a test left pending is written out here rather
    // than carried along.
    void TearDown() override { DesaTotsFitxersINI(); }
    // Counts the boxes since the last ResetUser, so a test that does not reset must expect running
    // totals.
    size_t Caixes() { return tvtest::User().boxes.size(); }
    std::string Disc() { return tvtest::ReadFile(dir + "/t.ini"); }
    std::string dir, f;
};

} // namespace

TEST_F(Tipus, IntegersWithRanges)
{
    // A missing key gives the default silently, while a key with an empty, non-numeric or
    // out-of-range value gives it with a box. For zero=0 the range [1,10] excludes 0, so 5 comes
    // back and the box quotes the range.
    struct Cas {
        const char *clau;
        int32_t resultat;
        size_t caixes;
        const char *text;
    } casos[] = {
        {"zero", 5, 1, "[1,10]"}, {"abc", 5, 1, "is wrong"}, {"missing", 5, 0, ""}, {"six", 6, 0, ""}, {"empty", 5, 1, "is wrong"},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        EXPECT_EQ(LlegeixEnterRangINI(f.c_str(), "N", c.clau, 1, 10, 5), c.resultat) << c.clau;
        ASSERT_EQ(Caixes(), c.caixes) << c.clau;
        if (c.caixes) {
            EXPECT_NE(tvtest::DarreraCaixa().find(c.text), std::string::npos) << tvtest::DarreraCaixa();
            EXPECT_NE(tvtest::DarreraCaixa().find("A value = 5"), std::string::npos);
        }
    }
    tvtest::ResetUser();
    EXPECT_EQ(LlegeixEnterINI(f.c_str(), "N", "neg", 3), -7);
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so this passes only if the
    // value is read as unsigned.
    EXPECT_EQ(LlegeixNaturalINI(f.c_str(), "N", "big", 3), 4000000000u);
    EXPECT_EQ(LlegeixNaturalRangINI(f.c_str(), "N", "six", 0, 5, 2), 2u);
    EXPECT_NE(tvtest::DarreraCaixa().find("[N]"), std::string::npos);
    EXPECT_NE(tvtest::DarreraCaixa().find("[0,5]"), std::string::npos);
    EXPECT_EQ(LlegeixNaturalRangINI(f.c_str(), "N", "abc", 0, 5, 2), 2u);
    EXPECT_NE(tvtest::DarreraCaixa().find("A value = 2 will"), std::string::npos);

    tvtest::ResetUser();
    // This reader has other rules than the ranged ones: text that is no number gives 0 instead of
    // the default 9, an empty value counts as missing, and no box appears.
    EXPECT_EQ(LlegeixUnsignedINI("N", "abc", 9, f.c_str()), 0u);
    EXPECT_EQ(LlegeixUnsignedINI("N", "missing", 9, f.c_str()), 9u);
    EXPECT_EQ(LlegeixUnsignedINI("N", "empty", 9, f.c_str()), 9u);
    EXPECT_EQ(LlegeixUnsignedINI("N", "six", 9, f.c_str()), 6u);
    EXPECT_EQ(LlegeixEnter64INI("D", "big64", 1, f.c_str()), -9000000000LL);
    // 18000000000000000000 is above the signed 64-bit maximum, about 9.22e18, but still fits in
    // unsigned 64 bits.
    EXPECT_EQ(LlegeixUnsigned64INI("D", "u64", 1, f.c_str()), 18000000000000000000ULL);
    EXPECT_EQ(LlegeixEnter64INI("D", "missing", 77, f.c_str()), 77);
    EXPECT_EQ(Caixes(), 0u);
}

TEST_F(Tipus, Reals)
{
    EXPECT_DOUBLE_EQ(LlegeixDoubleINI(f.c_str(), "D", "x", 2.0, 6), 1.5);
    EXPECT_DOUBLE_EQ(LlegeixDoubleINI(f.c_str(), "D", "missing", 0.1, 15), 0.1);
    EXPECT_EQ(Caixes(), 0u);
    EXPECT_DOUBLE_EQ(LlegeixDoubleINI(f.c_str(), "D", "bad", 2.0, 6), 2.0);
    EXPECT_EQ(Caixes(), 1u);
    // The file holds 1.5, below the minimum of 2.0, so the default 2.5 is returned and the box
    // count goes from 1 to 2.
    EXPECT_DOUBLE_EQ(LlegeixDoubleRangINI(f.c_str(), "D", "x", 2.0, 3.0, 2.5, 6), 2.5);
    EXPECT_EQ(Caixes(), 2u);
    EXPECT_NE(tvtest::DarreraCaixa().find("[2.000000,3.000000]"), std::string::npos);
    EXPECT_FLOAT_EQ(LlegeixFloatINI(f.c_str(), "D", "x", 2.0f, 6), 1.5f);
    EXPECT_FLOAT_EQ(LlegeixFloatRangINI(f.c_str(), "D", "x", 1.0f, 2.0f, 1.25f, 6), 1.5f);
    // A missing key reads as its default written with the digits asked for; a key there with no value
    // is no number.
    EXPECT_DOUBLE_EQ(LlegeixDoubleINI(f.c_str(), "D", "missing", 2.71828, 3), 2.72);
    EXPECT_FLOAT_EQ(LlegeixFloatINI(f.c_str(), "D", "missing", 2.71828f, 3), 2.72f);
    EXPECT_EQ(Caixes(), 2u);
    EXPECT_DOUBLE_EQ(LlegeixDoubleINI(f.c_str(), "N", "empty", 2.5, 6), 2.5);
    EXPECT_EQ(Caixes(), 3u);
}

// Every real a file may hold reads as the C library's strtod reads it: blanks, signs, points, exponents,
// hexadecimal, words, subnormals and values out of range.
TEST_F(Tipus, RealsReadAsStrtod)
{
    std::vector<std::string> textos = {"1.5", "-0", "0", "+2.25", " 3", "\t-4.5e3", ".5", "-.25", "5.", "1e", "1e+",
                                       "2E-3", "0x1A", "0X1p3", "-0x10", "10x", "inf", "-Infinity", "nan", "1e400",
                                       "-1e400", "1e-400", "4.9e-324", "2.2250738585072011e-308", "123456789012345678901234",
                                       "0.1000000000000000055511151231257827", "7,5", "1.5abc", "00012", "-", "--1", "e5"};
    // The fixed seed makes each run try the same 2000 texts, so a failure can be repeated.
    std::mt19937_64 rng(59);
    for (int i = 0; i < 2000; i++) {
        // Random bits taken as a double spread over all exponents, and can also give subnormals,
        // infinities and NaN, which a uniform distribution of values would hardly reach.
        uint64_t bits = rng();
        double x;
        memcpy(&x, &bits, sizeof x);
        char b[64];
        // Between 1 and 20 significant digits are printed. 17 are enough to identify a double, so
        // both rounded texts and texts with surplus digits are tried.
        snprintf(b, sizeof b, "%.*g", int(1 + rng() % 20), x);
        textos.push_back(b);
    }
    std::string ini = "[R]\n";
    for (size_t i = 0; i < textos.size(); i++) ini += "k" + std::to_string(i) + "=" + textos[i] + "\n";
    tvtest::WriteFile(dir + "/r.ini", ini);
    const std::string r = compat::WindowsPath(dir + "/r.ini");
    for (size_t i = 0; i < textos.size(); i++) {
        const std::string clau = "k" + std::to_string(i);
        char valor[128];
        // The reference value is computed from the text as the profile returns it, not from
        // textos[i], so any change made in reading the line affects both sides alike.
        LlegeixCadenaINI("R", clau.c_str(), "", valor, sizeof valor, r.c_str());
        const char *completat = DonaNumeroCompletatPrecisioDouble(valor);
        char *fi = nullptr;
        // The platform's strtod in the C conventions (on Windows the run-time's, which reads no hexadecimal,
        // with the words inf and nan read by the platform layer).
        const double esperat = compat::StrtodC(completat, &fi);
        const double llegit = LlegeixDoubleINI(r.c_str(), "R", clau.c_str(), 12345.0, 6);
        // An end pointer still at the start means strtod found no number, and then the default
        // 12345.0 is due. NaN is tested apart because it never equals itself. The rest is compared
        // by bits, which tells -0 from 0 and shows an error in the last digit.
        if (fi == completat) EXPECT_EQ(llegit, 12345.0) << textos[i];
        else if (std::isnan(esperat)) EXPECT_TRUE(std::isnan(llegit)) << textos[i];
        else EXPECT_EQ(memcmp(&llegit, &esperat, sizeof llegit), 0) << textos[i] << " " << llegit << " " << esperat;
    }
}

TEST_F(Tipus, PairsAndTriples)
{
    double a = 0, b = 0, c = 0;
    // The result is 0 when the count fits or the key is missing, 1 when only the third number is
    // lacking, and 2 when the second is lacking, a number is surplus or the text is wrong. Numbers
    // not found take the default 9: 1.5 alone gives 1.5 and 9 with no box, while 1,2,3 read as a
    // pair keeps 1 and 2 but raises one.
    struct Cas {
        const char *clau;
        bool tres;
        int resultat;
        double a, b, c;
        size_t caixes;
    } casos[] = {
        {"pair", false, 2, 1.5, 9, 0, 0},   {"triple", false, 0, 1, 2, 0, 0}, {"four", false, 2, 1, 2, 0, 1},
        {"triple", true, 1, 1, 2, 9, 0},    {"four", true, 0, 1, 2, 3, 0},    {"missing", true, 0, 9, 9, 9, 0},
        {"bad", false, 2, 9, 9, 0, 1},
    };
    for (const Cas &k : casos) {
        tvtest::ResetUser();
        // -1 is neither the default nor a value in the table, so an output left unwritten shows
        // up.
        a = b = c = -1;
        // A null third pointer asks for a pair, and a non-null one for a triple.
        EXPECT_EQ(LlegeixParellDoublesINI(f.c_str(), "D", k.clau, 9.0, &a, &b, k.tres ? &c : nullptr), k.resultat) << k.clau;
        EXPECT_DOUBLE_EQ(a, k.a) << k.clau;
        EXPECT_DOUBLE_EQ(b, k.b) << k.clau;
        if (k.tres) {
            EXPECT_DOUBLE_EQ(c, k.c) << k.clau;
        }
        EXPECT_EQ(Caixes(), k.caixes) << k.clau;
    }
}

TEST_F(Tipus, Rectangles)
{
    RECT r = {5, 6, 7, 8};
    LlegeixRectangleINI(f.c_str(), "D", "rect", &r);
    EXPECT_EQ(Caixes(), 1u);
    EXPECT_NE(tvtest::DarreraCaixa().find("5,6,7,8"), std::string::npos);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom, 8);
    EXPECT_EQ(LlegeixRectangleINI(f.c_str(), "D", "rect2", &r), 4);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.bottom, 4);
    int32_t q[4] = {9, 9, 9, 9};
    // A missing key counts as success, with 4 returned and the incoming values kept, whereas text
    // that is no rectangle returns 0.
    EXPECT_EQ(LlegeixRectangleIntINI(f.c_str(), "D", "missing", q), 4);
    EXPECT_EQ(q[0], 9);
    EXPECT_EQ(LlegeixRectangleIntINI(f.c_str(), "N", "abc", q), 0);
}

TEST_F(Tipus, Colours)
{
    COLORREF c = 0x123456;
    EXPECT_EQ(LlegeixColorINI("D", "none", &c, f.c_str(), 0), 0);
    EXPECT_EQ(c, COLOR_SENSE_COLOR);
    EXPECT_EQ(LlegeixColorINI("D", "pal", &c, f.c_str(), 1), 0);
    // Red is the low byte of a COLORREF, so (255,0,0) gives 0xFF. The last argument 1 adds 0x02 in
    // the top byte, the Windows mark of a palette colour.
    EXPECT_EQ(c, 0x020000FFu);
    c = 0x00ABCDEF;
    // Two components are not enough: the call returns 1 and leaves the colour as it was.
    EXPECT_EQ(LlegeixColorINI("D", "short", &c, f.c_str(), 0), 1);
    EXPECT_EQ(c, 0x00ABCDEFu);
    // A missing key keeps the colour, "no colour" included.
    c = COLOR_SENSE_COLOR;
    EXPECT_EQ(LlegeixColorINI("D", "missing", &c, f.c_str(), 0), 0);
    EXPECT_EQ(c, COLOR_SENSE_COLOR);

    char b[32];
    EXPECT_STREQ(TextColorRGBINI(b, COLOR_SENSE_COLOR), "(-1,-1,-1)");
    EXPECT_STREQ(TextColorRGBINI(b, 0xFFFFFFFF), "(-1,-1,-1)");
    // The top byte 0x02 is not written, and the rest goes out from the low byte up: 1, 2, 3.
    EXPECT_STREQ(TextColorRGBINI(b, 0x02030201), "(1,2,3)");
    EXPECT_STREQ(DonaTextColorRGB(0x00FF0080, 0), "128,0,255");
    EXPECT_STREQ(DonaTextColorRGB(0x00FF0080, 1), "(128,0,255)");
    EXPECT_EQ(InterpretaColorRGB("1,2,3", &c, 0), 0);
    EXPECT_EQ(c, 0x030201u);
    EXPECT_EQ(EscriuColorINI("C", "c", COLOR_SENSE_COLOR, f.c_str()), 0);
    char v[32];
    LlegeixCadenaINI("C", "c", "", v, sizeof v, f.c_str());
    EXPECT_STREQ(v, "(-1,-1,-1)");
}

TEST_F(Tipus, WritersLeaveOutDefaults)
{
    char v[64];
    // 0.1 + 0.2 is not exactly 0.3 in binary, but with 15 digits both are written 0.3. The value
    // therefore counts as the default and the existing key is removed.
    EXPECT_EQ(EscriuDoubleINI(f.c_str(), "D", "x", 0.1 + 0.2, 15, 0.3, INI_ESBORRA_SI_DEFECTE), 0);
    EXPECT_EQ(HiHaClauINI("D", "x", f.c_str()), 0);
    EXPECT_EQ(EscriuDoubleINI(f.c_str(), "W", "d", 2.5, 6, 0.0, 0), 0);
    LlegeixCadenaINI("W", "d", "", v, sizeof v, f.c_str());
    EXPECT_STREQ(v, "2.5");
    EXPECT_EQ(EscriuFloatINI(f.c_str(), "W", "f", 0.25f, 6, 1.0f, 0), 0);
    LlegeixCadenaINI("W", "f", "", v, sizeof v, f.c_str());
    EXPECT_STREQ(v, "0.25");
    EXPECT_EQ(EscriuEnterINI(f.c_str(), "W", "i", -42, 0, 0), 0);
    EXPECT_EQ(LlegeixEnterINI(f.c_str(), "W", "i", 0), -42);
    EXPECT_EQ(EscriuEnterINI(f.c_str(), "W", "i", 7, 7, INI_ESBORRA_SI_DEFECTE), 0);
    EXPECT_EQ(HiHaClauINI("W", "i", f.c_str()), 0);

    // With this option a value of blanks is not written, yet the call succeeds and the key keeps
    // its 6.
    EXPECT_EQ(EscriuCadenaINIAmbOpcions(f.c_str(), "N", "six", "  ", nullptr, INI_NO_ESCRIU_BUIT), 0);
    EXPECT_EQ(LlegeixEnterINI(f.c_str(), "N", "six", 0), 6);
    EXPECT_EQ(EscriuCadenaINIAmbOpcions(f.c_str(), "N", "six", "d", "d", INI_ESBORRA_SI_DEFECTE), 0);
    EXPECT_EQ(HiHaClauINI("N", "six", f.c_str()), 0);
    // A null value does not delete the key here: it is created.
    EXPECT_EQ(EscriuCadenaINIAmbOpcions(f.c_str(), "N", "null", nullptr, nullptr, 0), 0);
    EXPECT_EQ(HiHaClauINI("N", "null", f.c_str()), 1);
    std::string dins = compat::WindowsPath(dir + "/data/a.img");
    // The path lies under the profile's own folder, so only the part below that folder is stored.
    EXPECT_EQ(EscriuCadenaINIAmbOpcions(f.c_str(), "N", "rel", dins.c_str(), nullptr, INI_CAMI_RELATIU), 0);
    LlegeixCadenaINI("N", "rel", "", v, sizeof v, f.c_str());
    EXPECT_STREQ(v, "data\\a.img");
    EXPECT_EQ(Caixes(), 0u);

    // A write that fails is reported unless asked not to.
    std::string sense = compat::WindowsPath(dir + "/bad.ini");
    // The section header is not closed, so the file is refused and both writes below return 1.
    tvtest::WriteFile(dir + "/bad.ini", "[S\n");
    tvtest::ResetUser();
    EXPECT_EQ(EscriuEnterINI(sense.c_str(), "S", "k", 1, 0, INI_SENSE_MISSATGE), 1);
    EXPECT_EQ(Caixes(), 1u); // only the format error of the file itself
    EXPECT_EQ(EscriuEnterINI(sense.c_str(), "S", "k", 1, 0, 0), 1);
    EXPECT_NE(tvtest::DarreraCaixa().find("Write error"), std::string::npos);
}

TEST_F(Tipus, LineHelpersAndLeadingComments)
{
    char b[16];
    EXPECT_EQ(ExtreuClauDeLinia(b, "key=value", sizeof b), 3);
    EXPECT_STREQ(b, "key");
    EXPECT_EQ(ExtreuClauDeLinia(b, "novalue", sizeof b), -1);
    // A size of 6 leaves room for 5 characters and the terminator. The result is the length
    // copied, not the position of the equals sign.
    EXPECT_EQ(ExtreuClauDeLinia(b, "averyveryverylongkey=1", 6), 5);
    EXPECT_STREQ(b, "avery");
    // Here the result is 3, where the equals sign stands, although the value has 5 characters.
    EXPECT_EQ(ExtreuValorDeLinia(b, "key=value", sizeof b), 3);
    EXPECT_STREQ(b, "value");
    // Without an equals sign the buffer is emptied, so the earlier value does not remain in it.
    EXPECT_EQ(ExtreuValorDeLinia(b, "key", sizeof b), -1);
    EXPECT_STREQ(b, "");

    std::string cami = compat::WindowsPath(dir + "/c.ini");
    tvtest::WriteFile(dir + "/c.ini", "; one\r\n\r\n;two\r\n[S]\r\nk=v\r\n");
    EXPECT_EQ(EscriuCadenaINI("S", "k", "w", cami.c_str()), 1); // flushed first
    EXPECT_EQ(TreuComentarisInicialsINI(cami.c_str()), 0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/c.ini"), "[S]\r\nk=w\r\n");
    EXPECT_EQ(TreuComentarisInicialsINI(compat::WindowsPath(dir + "/missing.ini").c_str()), 1);
}
