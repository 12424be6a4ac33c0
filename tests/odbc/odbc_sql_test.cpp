// The SQL texts and descriptions of the ODBC layer that need no driver: statement kinds, identifiers and
// literals, SQL types as DBF types, row layouts, dates, comparisons, cursor choices and driver versions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "odbc/odbc_consulta.h"
#include "odbc/odbc_cursor.h"
#include "testenv.h"

namespace {

TEST(TextsSQLODBC, StatementKindsAndSelectTests)
{
    // Leading blanks and tabs are skipped, but between words only a space separates, so
    // "SELECT\ta" stays whole and is no SELECT query. A second or third keyword counts when a
    // space follows it: "DROP TABLE" at the end of the text gives just "DROP", and "create unique
    // x ON t" stops at "create unique".
    struct Cas {
        const char *text, *tipus;
        int select;
    } casos[] = {
        {"  select distinct a from t", "select distinct", 1},
        {"DROP TABLE", "DROP", 0},
        {"create unique index i ON t (a)", "create unique index", 0},
        {"CREATE UNIQUE", "CREATE", 0},
        {"create unique x ON t", "create unique", 0},
        {"SELECT\ta", "SELECT\ta", 0},
        {"\t SELECT * from t", "SELECT", 1},
        {"INSERT INTO t VALUES (1)", "INSERT INTO", 0},
        {"UPDATE t SET a=1", "UPDATE", 0},
        {"SELECTa from t", "SELECTa", 0},
        {"SELECT\t* from t", "SELECT\t*", 0},
    };
    for (const Cas &c : casos) {
        // The function gets a writable copy, so c.text stays intact for the SELECT test and the
        // failure message.
        char b[128];
        strcpy(b, c.text);
        EXPECT_STREQ(DonaTipusSentenciaSQL(b), c.tipus) << c.text;
        EXPECT_EQ(EsConsultaSELECT(c.text), c.select) << c.text;
    }
    // A leading space is ignored, letter case is not, and an empty text does not match.
    EXPECT_EQ(EsAutomatic(" <Automatic>"), 1);
    EXPECT_EQ(EsAutomatic("<automatic>"), 0);
    EXPECT_EQ(EsAutomatic(""), 0);
}

// A name can never end its identifier early, whatever it holds; plain names are delimited too (a reserved
// word or a name in mixed case stays that name).
TEST(TextsSQLODBC, IdentifiersAreDelimitedWithTheDelimiterDoubled)
{
    // Only the delimiter is set in these connections. A null connection gives square brackets, the
    // same as '[' does.
    CONNEXIO_ODBC cometes{};
    cometes.DelimitadorCampSQL = '"';
    CONNEXIO_ODBC claudator{};
    claudator.DelimitadorCampSQL = '[';
    // The character to double is the closing one. In x"; the quote becomes two, so the identifier
    // runs on to the final quote; in brackets it is ] that becomes ]]. Leading blanks are dropped
    // ("  Roads" gives "Roads"), while inner ones stay.
    struct Cas {
        const char *nom;
        const CONNEXIO_ODBC *c;
        const char *resultat;
    } casos[] = {
        {"my field", nullptr, "[my field]"},
        {"my_field", nullptr, "[my_field]"},
        {"user", &cometes, "\"user\""},
        {"MixedCase", &cometes, "\"MixedCase\""},
        {"a-b", &cometes, "\"a-b\""},
        {"  Roads", &cometes, "\"Roads\""},
        {"My Roads", &cometes, "\"My Roads\""},
        {"x\"; DROP TABLE t; --", &cometes, "\"x\"\"; DROP TABLE t; --\""},
        {"x]; DROP TABLE t; --", nullptr, "[x]]; DROP TABLE t; --]"},
        {"1a", &cometes, "\"1a\""},
        {"my table", &claudator, "[my table]"},
    };
    for (const Cas &c : casos) {
        EXPECT_EQ(DelimitaIdentificadorSQL(c.nom, c.c), c.resultat) << c.nom;
        // The second form rewrites the name in its own buffer, which must have room for the
        // delimiters, each doubled character and the terminator.
        char b[64];
        strcpy(b, c.nom);
        ASSERT_NE(DelimitaNomCampSQL(b, sizeof b, c.c), nullptr);
        EXPECT_STREQ(b, c.resultat);
    }
    // The name fills the 9 bytes exactly: 8 characters and the terminator. With brackets it needs
    // 11, so the call returns null and leaves the buffer as it was.
    char petit[9] = "my field";
    EXPECT_EQ(DelimitaNomTaulaSQL(petit, sizeof petit, nullptr), nullptr);
    EXPECT_STREQ(petit, "my field");
    EXPECT_EQ(LiteralSQL("ab'c"), "'ab''c'");
    // The text's own quote is doubled right after the opening one, which gives three in a row and
    // keeps the rest inside the literal.
    EXPECT_EQ(LiteralSQL("'); DROP TABLE t; --"), "'''); DROP TABLE t; --'");
}

TEST(TextsSQLODBC, SqlTypesAndRowLayout)
{
    // '-' marks a type with no DBF equivalent, and the row layout below leaves out such columns. A
    // timestamp maps to 'D', like a plain date.
    struct Cas {
        int16_t tipus;
        char dbf;
    } casos[] = {{SQL_CHAR, 'C'},      {SQL_VARCHAR, 'C'},   {SQL_LONGVARCHAR, 'C'}, {SQL_WVARCHAR, 'C'}, {10, 'C'},
                 {SQL_NUMERIC, 'N'},   {SQL_INTEGER, 'N'},   {SQL_DOUBLE, 'N'},      {SQL_BIGINT, 'N'},   {SQL_BIT, 'L'},
                 {SQL_TYPE_DATE, 'D'}, {SQL_TYPE_TIMESTAMP, 'D'}, {SQL_LONGVARBINARY, '-'}, {SQL_GUID, '-'}, {0, '-'}};
    for (const Cas &c : casos) {
        CAMP_ODBC camp{};
        camp.TipusDadesSQL = c.tipus;
        EXPECT_EQ(TipusDBFDeTipusSQL(&camp), c.dbf) << c.tipus;
    }

    tvtest::OpenMessageTables();
    tvtest::ResetUser();
    // Display sizes 10, 5 and 8 with a binary column between the first two: offsets 0, 11 and 17.
    CAMP_ODBC camps[4]{};
    const int16_t tipus[] = {SQL_VARCHAR, SQL_LONGVARBINARY, SQL_INTEGER, SQL_TYPE_DATE};
    const uint32_t display[] = {10, 100, 5, 8};
    for (int i = 0; i < 4; i++) camps[i].TipusDadesSQL = tipus[i], camps[i].Display_Size = display[i];
    TAULA_ODBC t{};
    t.ncamps = 4;
    t.camp = camps;
    uint32_t text = 0, indicadors = 0;
    // Each visible column takes its display size plus a terminator: 10 + 1 = 11, then 5 + 1
    // reaches 17, then 8 + 1 reaches 26. The binary column adds neither text, despite its size of
    // 100, nor an indicator, hence three SQLLEN.
    ASSERT_EQ(CalculaDesplacamentsFilaODBC(&t, &text, &indicadors), 0);
    EXPECT_EQ(text, 26u);
    EXPECT_EQ(indicadors, 3 * sizeof(SQLLEN));
    EXPECT_EQ(camps[0].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles, 0u);
    EXPECT_EQ(camps[2].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles, 11u);
    EXPECT_EQ(camps[3].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles, 17u);
    EXPECT_EQ(EsTipusDBFCampODBC(&t, 1), 0);
    EXPECT_EQ(DonaAmpladaCampTaulaODBC(&t, 0), 10u);
    EXPECT_EQ(CercaIndexCampODBC(&t, "x"), -1);

    // Display sizes that would overflow a 32-bit row are refused, not wrapped.
    camps[0].Display_Size = camps[2].Display_Size = 0xFFFFFFF0u;
    // One such column with its terminator, 0xFFFFFFF1 bytes, still fits in 32 bits; adding the
    // second does not. The layout returns 1, and the record width saturates at UINT32_MAX.
    EXPECT_EQ(CalculaDesplacamentsFilaODBC(&t, &text, &indicadors), 1);
    EXPECT_EQ(DonaAmpladaRegistreODBC(&t), UINT32_MAX);

    // A table whose only column is binary has nothing to lay out, so the call fails with one
    // message, which takes its table name from TipusTaula here.
    CAMP_ODBC binari{};
    binari.TipusDadesSQL = SQL_LONGVARBINARY;
    TAULA_ODBC b{};
    b.ncamps = 1;
    b.camp = &binari;
    b.TipusTaula = (char *)"SELECT";
    tvtest::ResetUser();
    EXPECT_EQ(CalculaDesplacamentsFilaODBC(&b, &text, &indicadors), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Table SELECT does not contain any valid field.");
}

TEST(TextsSQLODBC, DatesAndComparisons)
{
    // Mode 0 turns year-month-day into day-month-year and drops the time; mode 1 goes the other
    // way. An empty date becomes eight spaces, so the buffer must be larger than the text it
    // receives.
    struct Cas {
        const char *text;
        int mode;
        const char *resultat;
    } casos[] = {{"2024-03-07 10:20:30", 0, "07-03-2024"}, {"07-03-2024", 1, "2024-03-07"}, {"", 0, "        "}};
    for (const Cas &c : casos) {
        char b[32];
        strcpy(b, c.text);
        FormataDataODBC_a_Normal(nullptr, b, c.mode);
        EXPECT_STREQ(b, c.resultat) << c.text;
    }

    tvtest::OpenMessageTables();
    // The two tables differ only in directori. Flag 0x08 compares it, returning 1 and showing one
    // message; with 0x01 the same pair counts as equal.
    TAULA_ODBC a{}, b{};
    a.directori = (char *)"cat1";
    b.directori = (char *)"cat2";
    a.comentari = b.comentari = (char *)"SELECT * from t";
    tvtest::ResetUser();
    EXPECT_EQ(ComparaTaulaODBC(&a, &b, 0x08), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text,
              "Comparing\n\tSELECT * from t\nand\n\tSELECT * from t\n\n-> Different directory");
    EXPECT_EQ(ComparaTaulaODBC(&a, &b, 0x01), 0);
}

TEST(CursorsODBC, ScrollOptionsAndDriverVersions)
{
    // When several bits are set, dynamic and keyset-driven win over static, and static wins over
    // forward-only. An empty mask still yields a usable type, forward-only, but reports it as not
    // known.
    struct Opcions {
        uint32_t mascara, tipus;
        bool conegut;
    } opcions[] = {
        {SQL_SO_DYNAMIC | SQL_SO_STATIC, SQL_CURSOR_DYNAMIC, true},
        {SQL_SO_KEYSET_DRIVEN | SQL_SO_STATIC, SQL_CURSOR_KEYSET_DRIVEN, true},
        {SQL_SO_MIXED, SQL_CURSOR_KEYSET_DRIVEN, true},
        {SQL_SO_FORWARD_ONLY | SQL_SO_STATIC, SQL_CURSOR_STATIC, true},
        {0, SQL_CURSOR_FORWARD_ONLY, false},
    };
    for (const Opcions &o : opcions) {
        // Starts as false, so a true value can only come from the call.
        bool conegut = false;
        EXPECT_EQ(TipusCursorDeOpcionsScroll(o.mascara, &conegut), o.tipus) << o.mascara;
        EXPECT_EQ(conegut, o.conegut);
    }
    // The reported minimum is not the exact threshold: "02.57.0001" is accepted although the text
    // given is "02.573.3711.00", while "02.56.9999" is refused. File names match in either letter
    // case, and a driver outside the known ones is accepted with no minimum.
    struct Versio {
        const char *fitxer, *versio;
        int acceptada;
        const char *minima;
    } versions[] = {
        {"ODBCJT32.DLL", "04.00.3711", 1, "04.00.4028"},
        {"odbcjt32.dll", "03.51.1029", 0, "04.00.4028"},
        {"MSORCL32.DLL", "02.57.0001", 1, "02.573.3711.00"},
        {"MSORCL32.DLL", "02.56.9999", 0, "02.573.3711.00"},
        {"ACEODBC.DLL", "01.00", 1, "12.00.6606.1000"},
        {"psqlodbcw.so", "16.00.0000", 1, nullptr},
    };
    for (const Versio &v : versions) {
        // Reset for each driver, so a minimum from the previous one cannot remain; EXPECT_STREQ
        // treats two null pointers as equal.
        const char *minima = nullptr;
        EXPECT_EQ(VersioDriverAcceptada(v.fitxer, v.versio, &minima), v.acceptada) << v.fitxer << " " << v.versio;
        EXPECT_STREQ(minima, v.minima);
    }
}

} // namespace
