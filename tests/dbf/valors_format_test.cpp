// Values checked and formatted into DBF cells, cells moved between layouts, and unique values of a column.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_valors.h"
#include "dbf/lect_dbf.h"
#include "dbf_util.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// Checks how values become DBF cells, using field descriptors built in memory by Camp. Text is
// first checked and formatted in place, then cells are converted from one descriptor to another
// and values are written straight into a record. The last test needs a real table on disk, because
// a value is unique only against the column's stored rows. Descriptors given to the format and
// conversion loops are released at the end of each case.
CAMP_BDXP Camp(char tipus, uint32_t amplada, uint8_t decimals = 0, uint32_t offset = 1)
{
    CAMP_BDXP c;
    InicialitzaCampBDXP(&c);
    c.tipus = tipus;
    c.BytesPerCamp = amplada;
    c.decimals = decimals;
    // Where the cell starts in the record. The default of 1 skips the deletion mark that fills
    // byte 0 of a DBF record.
    c.BytesAcumulats = offset;
    return c;
}

TEST(FormatValors, CheckAndFormatByTypeAndStyle)
{
    Prepara();
    struct Cas {
        char tipus;
        uint32_t amplada;
        std::string text;
        // Style 0 pads to the field's width, text to the left and numbers to the right, and leaves
        // blanks when it refuses a C, N, L or D value. Styles 1 and 3 add no padding: "1 234.5"
        // gives "  1234.5" in style 0 and "1234.5" in style 3.
        int estil;
        // 1 when the value is accepted, 0 when it is refused; in this table a refusal comes with a
        // message and an acceptance with none.
        int resultat;
        // Dates are read day first, so "01-02-2024" becomes "20240201". A refused text may still
        // change: "abcdefg" in style 3 is cut to "abcde".
        std::string esperat;
        std::string missatge; // a part of the message; "" none
    } casos[] = {
        {'C', 5, "ab", 0, 1, "ab   ", ""},
        {'C', 5, "  ab  ", 0, 1, "ab   ", ""},
        {'C', 5, "abcdefg", 0, 0, "     ", "This field only admits 5 characters.   "},
        {'C', 5, "abcdefg", 3, 0, "abcde", "   (Number of characters: 7)"},
        {'C', 5, "abcdefg", 100, 0, "     ", "should have a width of 7 characters."},
        {'C', 5, "ab\r\n", 1, 1, "ab", ""},
        {'N', 8, "1 234,5", 0, 0, "        ", "Invalids characters for field of type 'N'"},
        {'N', 8, "1 234.5", 0, 1, "  1234.5", ""},
        {'N', 8, "1 234.5", 3, 1, "1234.5", ""},
        {'N', 8, "12abc", 3, 0, "12abc", "Invalids characters for field of type 'N'"},
        {'N', 8, "", 1, 0, "", "Invalids characters for field of type 'N'"},
        {'L', 1, "y", 0, 1, "Y", ""},
        {'L', 1, "X", 0, 0, " ", "Invalids characters for field of type 'L'"},
        {'L', 1, "", 0, 1, " ", ""},
        {'D', 8, "   01-02-2024", 0, 1, "20240201", ""},
        {'D', 8, "    1-2-2024", 0, 0, "        ", "This field only admits 10 characters."},
        {'M', 10, "abc", 0, 0, "abc", "This program does not support this type of field. (M)"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(1, c.tipus) + " '" + c.text + "' style " + std::to_string(c.estil));
        CAMP_BDXP camp = Camp(c.tipus, c.amplada);
        // Formatting happens in this buffer and can lengthen the text, as "ab" grows to 5
        // characters, so it needs room for the padded cell and not just for the input.
        char text[64];
        strcpy(text, c.text.c_str());
        char missatge[MIDA_MISSATGE_FORMAT_VALOR] = "";
        EXPECT_EQ(ComprovaIFormataValorCamp(text, &camp, missatge, c.estil, 1), c.resultat);
        EXPECT_EQ(std::string(text), c.esperat);
        if (c.missatge.empty()) {
            EXPECT_STREQ(missatge, "");
        } else {
            EXPECT_NE(std::string(missatge).find(c.missatge), std::string::npos) << missatge;
        }
        AlliberaExtresCampBDXP(&camp);
    }
}

TEST(FormatValors, CellsMoveBetweenLayoutsAndNumbersThatDoNotFitAreRefused)
{
    struct Cas {
        CAMP_BDXP desti, origen;
        std::string cella;
        // 0 when the cell is written, 2 when the value does not fit or is not a number. "1234" is
        // refused by a cell of width 6 with 2 decimals because "1234.00" takes 7 characters.
        int resultat;
        // Numbers pass through a double: 12345678901234567 is above 2^53, where only even integers
        // exist, so it comes back ending in 568.
        std::string esperat; // the destination cell
    } casos[] = {
        {Camp('C', 6), Camp('N', 10, 3), "    12.500", 0, "12.500"},
        {Camp('N', 12, 2), Camp('N', 10, 3), "          ", 0, "            "},
        {Camp('C', 8), Camp('C', 4), std::string("ab\0\0", 4), 0, "ab      "},
        {Camp('N', 8, 2), Camp('C', 6), "3.14159", 0, "    3.14"},
        // Whole numbers between numeric cells, as "%*.*f" prints them back.
        {Camp('N', 6), Camp('N', 4), "  42", 0, "    42"},
        {Camp('N', 8, 2), Camp('N', 5), "  -17", 0, "  -17.00"},
        {Camp('N', 6), Camp('N', 6), "42    ", 0, "    42"},
        {Camp('N', 6), Camp('N', 5), "  007", 0, "     7"},
        {Camp('N', 3), Camp('N', 3), "123", 0, "123"},
        {Camp('N', 18), Camp('N', 17), "12345678901234567", 0, " 12345678901234568"},
        // Wider than the destination: refused, the cell as it was.
        {Camp('N', 4, 1), Camp('N', 10, 3), "  1234.500", 2, "xxxx"},
        {Camp('N', 3), Camp('N', 6), "  1234", 2, "xxx"},
        {Camp('N', 6, 2), Camp('N', 4), "1234", 2, "xxxxxx"},
        {Camp('C', 4), Camp('N', 10, 3), "    12.500", 2, "xxxx"},
        {Camp('N', 4), Camp('C', 6), "abc   ", 2, "xxxx"},
    };
    for (Cas &c : casos) {
        SCOPED_TRACE(c.cella);
        std::string origen = " " + c.cella;
        // Brings the cell to exactly its field's width: "3.14159" in a field of 6 is cut to
        // "3.1415", which still gives 3.14.
        origen.resize(1 + c.origen.BytesPerCamp, ' ');
        // The x filling shows both that a written cell is covered to its last byte and that a
        // refused one is left alone.
        std::string desti = " " + std::string(c.desti.BytesPerCamp, 'x');
        EXPECT_EQ(ConverteixValorCamp(desti.data(), &c.desti, origen.data(), &c.origen), c.resultat);
        EXPECT_EQ(desti.substr(1), c.esperat);
        AlliberaExtresCampBDXP(&c.desti);
        AlliberaExtresCampBDXP(&c.origen);
    }
    CAMP_BDXP n = Camp('N', 8, 2), t = Camp('C', 5);
    std::string r = " xxxxxxxx";
    EXPECT_EQ(EscriuValorARegistre(r.data(), &n, 3.14159), 0);
    EXPECT_EQ(r, "     3.14");
    // With 2 decimals this is "123456.00", 9 characters for a cell of 8.
    EXPECT_EQ(EscriuValorARegistre(r.data(), &n, 123456.0), 2);
    EXPECT_EQ(r, "     3.14") << "a number wider than its cell is not cut";
    EXPECT_EQ(EscriuValorARegistre(r.data(), &t, "abc"), 0);
    // Both descriptors start at byte 1, so the 5 bytes of "abc  " cover the blanks and the 3, and
    // ".14" remains from the number.
    EXPECT_EQ(r, " abc  .14");
}

TEST(FormatValors, AUniqueValueTakesADigitOrARandomText)
{
    Prepara();
    std::string dir = tvtest::NewFolder("unic");
    std::string cami = dir + "/u.dbf";
    // "anna" collides with "ANNA" because case is ignored, and "anna1" is taken too, so the first
    // free suffix is 2.
    tvtest::WriteFile(cami, FesDBF({{"NOM", 'C', 6}}, {"ANNA  ", "anna1 ", "PERE  "}));
    BDXP *b = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(b, nullptr);
    struct Cas {
        std::string candidat;
        uint8_t opcions;
        int resultat;
        std::string esperat; // "?" random of the same length
    } casos[] = {
        {"JOAN", VALOR_UNIC_SUFIX, 1, "JOAN"},
        {"anna", VALOR_UNIC_SUFIX, 2, "anna2"},
        {"anna", 0, 0, "anna"},
        {"PERE", VALOR_UNIC_ENSAMPLA, 3, "?"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.candidat);
        // Passed by the address of its pointer, since "anna2" does not fit in the 5 bytes copied
        // for "anna"; what must be freed is whatever t points to after the call.
        char *t = strdup(c.candidat.c_str());
        PETICIO_VALOR_UNIC p{b, 0, &t, c.opcions};
        EXPECT_EQ(FesValorUnicCamp(&p), c.resultat);
        // A random text cannot be foretold, so its length and its difference from the candidate
        // are what can be checked.
        if (c.esperat == "?") {
            EXPECT_EQ(strlen(t), c.candidat.size());
            EXPECT_NE(std::string(t), c.candidat);
        } else {
            EXPECT_EQ(std::string(t), c.esperat);
        }
        free(t);
    }
    TancaIAlliberaBDXP(b);
    fs::remove_all(dir);
}

} // namespace
