// Number and text formatting of the metadata documents: each number with the rule of its missing value,
// ISO dates, the standard's version, an address as one sentence and the names of roles and functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "general/datahora.h"
#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_format.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/qualitat_organisme.h"
#include "testenv.h"
#include "valor_md.h"

namespace {

} // namespace

// Two conventions for a missing integer meet here. The SiDefinit conversions treat the type's
// largest value as missing, and the short one still prints 0. The NoNul conversions treat 0 as
// missing and print 0xFFFF as an ordinary 65535. Swapping one for the other would turn a real zero
// into empty text.
TEST(FormatMD, IntegersAndTheirMissingValues)
{
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextEnterCurtSiDefinit(0)), "0");
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextEnterCurtSiDefinit(0xFFFF)), "");
    // One below the marker is an ordinary number, so the check must be an equality and not a
    // range.
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextEnterCurtSiDefinit(0xFFFE)), "65534");
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextEnterCurtNoNul(0)), "");
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextEnterCurtNoNul(0xFFFF)), "65535");
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextEnterLlargSiDefinit(0xFFFFFFFFu)), "");
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextEnterLlargSiDefinit(4294967294u)), "4294967294");
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextEnterLlargNoNul(0)), "");
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextEnterNoNul(0)), "");
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextEnterNoNul(7)), "7");
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextEnter(0)), "0");
    // The lowest 32-bit integer is written as a subtraction because 2147483648 does not fit an
    // int, so the plain literal would have a wider type.
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextEnterAmbSigne(-2147483647 - 1)), "-2147483648");
    // For a byte, 0 is the missing value and 255 is not, unlike the SiDefinit conversions, where
    // the maximum is the marker.
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextOctet(0)), "");
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextOctet(255)), "255");
    // The two byte buffers are independent.
    char *a = DonaTextOctet(12);
    // Both calls come before either text is read: with one shared buffer, a would read "34" by the
    // time it is compared.
    char *b = DonaTextOctet2(34);
    EXPECT_STREQ(a, "12");
    EXPECT_STREQ(b, "34");
}

TEST(FormatMD, RealsAndTheirMissingValues)
{
    // The limits matter more than the ordinary rows. 2.9e301 * (1 + 1e-15) is a few representable
    // steps above the marker and must still count as missing, so comparing for equality is not
    // enough. The float marker 5.3e37 needs a wider margin, as a float holds about seven digits: a
    // value smaller by one part in ten million is still missing.
    const struct {
        // The conversions that take a single double share this signature and so one table.
        // CopiaTextRealSiDefinit has a second argument and is checked after the loop.
        char *(*f)(double);
        // Fifteen significant digits turn 0.1 + 0.2 into "0.3". A plain %.15G would write 1e15 as
        // "1E+15", but the digits are expected in full there and the exponent starts at 1e16.
        // CopiaTextRealNoNul takes 1e-15 as zero and 1e-12 as a number.
        double v;
        // 2.005 gives "2.00" because the nearest double lies slightly below 2.005. Negative zero
        // keeps its sign in CopiaTextReal15 and CopiaTextReal2Decimals, but is empty in
        // CopiaTextRealNoNul.
        const char *esperat;
    } casos[] = {
        {CopiaTextReal15, 2.9e301, ""},
        {CopiaTextReal15, -2.9e301, ""},
        {CopiaTextReal15, 2.9e301 * (1 + 1e-15), ""},
        {CopiaTextReal15, 12.5, "12.5"},
        {CopiaTextReal15, 100, "100"},
        {CopiaTextReal15, NAN, ""},
        {CopiaTextReal15, -HUGE_VAL, ""},
        {CopiaTextReal15, -0.0, "-0"},
        {CopiaTextReal15, 1e-7, "1E-07"},
        {CopiaTextReal15, 1e15, "1000000000000000"},
        {CopiaTextReal15, 1e16, "1E+16"},
        {CopiaTextReal15, 0.1 + 0.2, "0.3"},
        {CopiaTextRealNoNul, 1e-15, ""},
        {CopiaTextRealNoNul, 1e-12, "1E-12"},
        {CopiaTextRealNoNul, -0.0, ""},
        {CopiaTextReal, NAN, "NAN"},
        {CopiaTextReal, 0, "0"},
        {CopiaTextReal2Decimals, 2.005, "2.00"},
        {CopiaTextReal2Decimals, -0.0, "-0.00"},
        {CopiaTextReal2Decimals, 1e15, "1000000000000000.00"},
        {CopiaTextReal2Decimals, NAN, ""},
        {CopiaTextRealPositiuFloat, 5.3e37, ""},
        {CopiaTextRealPositiuFloat, 5.3e37 * (1 - 1e-7), ""},
        {CopiaTextRealPositiuFloat, 6e37, ""},
        {CopiaTextRealPositiuFloat, 0, ""},
        {CopiaTextRealPositiuFloat, -1, ""},
        {CopiaTextRealPositiuFloat, NAN, ""},
        {CopiaTextRealPositiuFloat, 2.5, "2.5"},
    };
    for (const auto &c : casos) EXPECT_EQ(tvtest::PrenValorMD(c.f(c.v)), c.esperat) << c.v;
    // The second argument counts significant digits, not decimals: 3 gives "3.14", where three
    // decimals would give "3.142".
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextRealSiDefinit(3.14159265, 3)), "3.14");
    EXPECT_EQ(tvtest::PrenValorMD(CopiaTextRealSiDefinit(2.9e301, 3)), "");
    EXPECT_STREQ(DonaTextReal15(0.25), "0.25");
}

TEST(FormatMD, IsoDates)
{
    // A zeroed date has year 0, which means no date at all and gives empty text, as a null pointer
    // does. The second argument chooses the form with hyphens.
    DATA_HORA d{};
    EXPECT_EQ(tvtest::PrenValorMD(DonaDataISO(&d, 0)), "");
    EXPECT_EQ(tvtest::PrenValorMD(DonaDataISO(nullptr, 1)), "");
    d.any = 2019;
    // 99 marks an unknown month or day. The text still needs a complete date, so each is written
    // as 01 and a year alone becomes 20190101.
    d.mes = 99;
    d.dia = 99;
    EXPECT_EQ(tvtest::PrenValorMD(DonaDataISO(&d, 0)), "20190101");
    EXPECT_EQ(tvtest::PrenValorMD(DonaDataISO(&d, 1)), "2019-01-01");
    // The structure is filled step by step: the day is still 99 here, so July 2019 becomes
    // 2019-07-01 until the day is set to 4.
    d.mes = 7;
    EXPECT_EQ(tvtest::PrenValorMD(DonaDataISO(&d, 1)), "2019-07-01");
    d.dia = 4;
    EXPECT_EQ(tvtest::PrenValorMD(DonaDataISO(&d, 0)), "20190704");
}

TEST(FormatMD, StandardVersionWithoutItsFile)
{
    // With no file to read, the second argument decides the number: 4 gives 5.0 and 1 gives 1.0. A
    // null path is accepted like a path that does not exist.
    EXPECT_EQ(tvtest::PrenValorMD(DonaVersioEstandardMD("Z:\\no\\such\\file.rel", 4)), "5.0 (ISO 19115 FDIS)");
    EXPECT_EQ(tvtest::PrenValorMD(DonaVersioEstandardMD(nullptr, 1)), "1.0 (ISO 19115 FDIS)");
}

TEST(FormatMD, StandardVersionOfAFile)
{
    std::string carpeta = tvtest::NewFolder("versio_md");
    tvtest::WriteFile(carpeta + "/capa.rel", "[VERSIO]\r\nVersMetaDades=4\r\nSubVersMetaDades=3\r\n");
    // The argument is 4 again, but the file's own keys win: 4 and 3 give "4.3" instead of the 5.0
    // of the default.
    EXPECT_EQ(tvtest::PrenValorMD(DonaVersioEstandardMD(tvtest::W(carpeta + "/capa.rel").c_str(), 4)), "4.3 (ISO 19115 FDIS)");
}

TEST(FormatMD, AddressAsOneSentence)
{
    // A writable array, because deliveryPoint holds char pointers and a string literal cannot be
    // assigned to them.
    char carrer[] = "Main Street 1";
    char *punts[] = {carrer};
    const struct {
        bool carrer;
        // The separators depend on what follows. The street has a comma only when more text comes
        // after it and no full stop when alone. The postal code keeps its space even without a
        // city, hence "08193 .". Fields made of blanks or tabs count as empty.
        const char *postal, *ciutat, *area, *pais, *esperat;
    } casos[] = {
        {false, "08193", "Bellaterra", "", "", "08193 Bellaterra."},
        {true, "", "", "", "", "Main Street 1"},
        {false, "08193", "", "", "", "08193 ."},
        {true, "08193", "Bellaterra", "Barcelona", "Spain", "Main Street 1, 08193 Bellaterra. Barcelona. Spain."},
        {false, "", "", "", "Spain", "Spain."},
        {false, "  ", "", "\t", "", ""},
    };
    for (const auto &c : casos) {
        // A new zeroed organisation for each row keeps texts of the previous row out. It only
        // borrows punts, which lives on the stack, so it must not be given to a function that
        // frees its contents.
        DADES_ORGANISME o{};
        o.nDeliveryPoint = c.carrer ? 1 : 0;
        o.deliveryPoint = c.carrer ? punts : nullptr;
        strcpy(o.postalCode, c.postal);
        strcpy(o.city, c.ciutat);
        strcpy(o.administrativeArea, c.area);
        strcpy(o.country, c.pais);
        EXPECT_EQ(tvtest::PrenValorMD(DonaAdrecaCompleta(&o, 0)), c.esperat);
        // Only the row with every field filled passes this condition, which is why the expected
        // text can be fixed.
        if (c.carrer && c.area[0]) { // a delivery point past the count is left out
            EXPECT_EQ(tvtest::PrenValorMD(DonaAdrecaCompleta(&o, 1)), "08193 Bellaterra. Barcelona. Spain.");
        }
    }
}

TEST(FormatMD, RoleAndFunctionNames)
{
    // The translated names come from the message tables, so these must be open before the names
    // are asked for.
    ASSERT_TRUE(tvtest::OpenMessageTables());
    const struct {
        uint8_t rol;
        // Role 0 is a real role, "originator", so zero cannot be used to mean that no role was
        // set. 13 and 14 have no name and give empty text.
        const char *iso;
    } rols[] = {{0, "originator"}, {12, "resourceProvider"}, {13, ""}, {8, "pointOfContact"}, {14, ""}};
    for (const auto &c : rols) {
        DADES_ORGANISME o{};
        o.role = c.rol;
        EXPECT_EQ(tvtest::PrenValorMD(DonaNomISORolOrganisme(&o)), c.iso) << int(c.rol);
    }
    DADES_ORGANISME o{};
    o.role = 8;
    // The expected text is read from the same table, so this checks that role 8 leads to message
    // 6327 and not the wording of the message.
    EXPECT_EQ(tvtest::PrenValorMD(DonaNomRolOrganisme(&o, IDIOMA_ANGLES)), stb(0, 6327, IDIOMA_ANGLES));
    EXPECT_EQ(tvtest::PrenValorMD(DonaNomISORolOrganisme(nullptr)), "");
    RECURS_EN_LINIA r{};
    // Function 0 means none and gives empty text, unlike role 0 above.
    EXPECT_EQ(tvtest::PrenValorMD(DonaNomISOFuncioRecursEnLinia(&r)), "");
    r.function = 1;
    EXPECT_EQ(tvtest::PrenValorMD(DonaNomISOFuncioRecursEnLinia(&r)), "download");
    r.function = 5;
    EXPECT_EQ(tvtest::PrenValorMD(DonaNomISOFuncioRecursEnLinia(&r)), "search");
    EXPECT_EQ(tvtest::PrenValorMD(DonaNomFuncioRecursEnLinia(&r, IDIOMA_ANGLES)), stb(0, 6335, IDIOMA_ANGLES));
}

TEST(FormatMD, ContactDataSaysYes)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    DADES_ORGANISME o{};
    EXPECT_EQ(tvtest::PrenValorMD(DonaSiHiHaDadesContacte(&o, 0, IDIOMA_ANGLES, 0)), "");
    // One filled field is enough for "yes"; the organisation has no delivery point and no other
    // text.
    strcpy(o.city, "Bellaterra");
    EXPECT_EQ(tvtest::PrenValorMD(DonaSiHiHaDadesContacte(&o, 0, IDIOMA_ANGLES, 0)), "yes");
    // The city is still set, yet a second argument of 5 gives nothing, while 0 was accepted with
    // no delivery point.
    EXPECT_EQ(tvtest::PrenValorMD(DonaSiHiHaDadesContacte(&o, 5, IDIOMA_ANGLES, 0)), "");
    EXPECT_EQ(tvtest::PrenValorMD(DonaSiHiHaDadesContacte(nullptr, 0, IDIOMA_ANGLES, 0)), "");
}

// The buffers of the Dona* operations belong to each thread, so that two documents written at once do not
// overwrite each other's numbers.
TEST(FormatMD, BuffersBelongToEachThread)
{
    char *aqui = DonaTextReal15(1.5);
    char *alla = nullptr;
    std::thread fil([&] { alla = DonaTextReal15(2.5); });
    fil.join();
    // The thread has ended and its buffer with it, so alla may be compared as an address but its
    // text must not be read.
    EXPECT_NE(aqui, alla);
    EXPECT_STREQ(aqui, "1.5");
}
