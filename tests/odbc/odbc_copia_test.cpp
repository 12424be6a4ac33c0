// Copying an ODBC table into a new table, within a data source and between the two test drivers: the new
// table's rows as the target's own client prints them, its column types as the target's catalogue tells,
// hostile names and values kept as data, and a copy that fails leaving nothing in the target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

#include "odbc/odbc_copia.h"
#include "odbc/odbc_consulta.h"
#include "odbc_util.h"

using namespace odbctest;

namespace {

struct BaseCopia {
    const char *driver;
    std::string dsn;
    std::function<std::string(const std::string &)> client;
    bool pg;
};

// "bad" holds a text in an INTEGER column, which SQLite keeps and PostgreSQL refuses.
const char kEsquemaCopia[] =
    "CREATE TABLE e(id INTEGER NOT NULL, nom VARCHAR(20), valor DOUBLE PRECISION, preu DECIMAL(10,2), dia DATE, "
    "ts TIMESTAMP);"
    "INSERT INTO e VALUES (1, 'alfa', 1.5, 12.25, '2020-01-02', '2020-01-02 10:11:12');"
    "INSERT INTO e VALUES (2, 'be''ta', 2.25, 3.5, '1899-12-30', '2021-12-31 00:00:00');"
    "INSERT INTO e VALUES (3, NULL, NULL, NULL, NULL, NULL);"
    "INSERT INTO e VALUES (4, '  ', -4, 0, '1999-02-28', '1999-02-28 23:59:59');"
    "INSERT INTO e VALUES (5, '', 5, 1, NULL, NULL);"
    "CREATE TABLE guarda(a INTEGER); INSERT INTO guarda VALUES (42);";

std::string ClientSQLiteCopia(const std::string &db, const std::string &sql)
{
    return tvtest::CommandOutput("sqlite3 " + tvtest::QuoteForCommand(db) + " " + tvtest::QuoteForCommand(sql + ";"));
}

BaseCopia BaseCopiaSQLite(bool amb_text_a_enter = false)
{
    std::string carpeta = tvtest::NewFolder("copia_sqlite");
    std::string db = carpeta + "/d.db";
    ClientSQLiteCopia(db, kEsquemaCopia);
    if (amb_text_a_enter) ClientSQLiteCopia(db, "CREATE TABLE bad(n INTEGER); INSERT INTO bad VALUES (1); INSERT INTO bad VALUES ('abc')");
    EscriuDSNSQLite(carpeta + "/d.dsn", db);
    return {kDriverSQLite, carpeta + "/d.dsn", [db](const std::string &sql) { return ClientSQLiteCopia(db, sql); },
            false};
}

BaseCopia BaseCopiaPG()
{
    static int n = 0;
    std::string db = "copia" + std::to_string(n++);
    PsqlPG("postgres", "CREATE DATABASE " + db);
    PsqlPG(db, kEsquemaCopia);
    std::string carpeta = tvtest::NewFolder("copia_pg");
    EscriuDSNPG(carpeta + "/d.dsn", db);
    return {kDriverPG, carpeta + "/d.dsn", [db](const std::string &sql) { return PsqlPG(db, sql); }, true};
}

std::vector<std::string> TallaCopia(const std::string &text, char separador)
{
    std::vector<std::string> r;
    size_t p = 0;
    for (size_t q; (q = text.find(separador, p)) != std::string::npos; p = q + 1) r.push_back(text.substr(p, q - p));
    if (p < text.size()) r.push_back(text.substr(p));
    return r;
}

// Rows equal field by field, numbers as numbers (one client prints 3, the other 3.0).
void ComparaFilesCopia(const std::string &a_text, const std::string &b_text)
{
    std::vector<std::string> a = TallaCopia(a_text, '\n'), b = TallaCopia(b_text, '\n');
    ASSERT_EQ(a.size(), b.size()) << a_text << "\n--\n" << b_text;
    for (size_t f = 0; f < a.size(); f++) {
        std::vector<std::string> x = TallaCopia(a[f], '|'), y = TallaCopia(b[f], '|');
        ASSERT_EQ(x.size(), y.size()) << a[f] << " / " << b[f];
        for (size_t i = 0; i < x.size(); i++) {
            char *fx = nullptr, *fy = nullptr;
            double vx = strtod(x[i].c_str(), &fx), vy = strtod(y[i].c_str(), &fy);
            if (!x[i].empty() && !y[i].empty() && !*fx && !*fy) {
                EXPECT_DOUBLE_EQ(vx, vy) << a[f] << " / " << b[f];
            }
            else EXPECT_EQ(x[i], y[i]) << a[f] << " / " << b[f];
        }
    }
}

// What each client prints for the rows of a table of the schema, in one common form.
std::string FilesCopia(const BaseCopia &b, const std::string &taula)
{
    // Delimited the standard way for both clients.
    std::string q = "\"";
    for (char c : taula) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    q += "\"";
    // Null apart from an empty or blank text, each copied as it is.
    const std::string nom = "CASE WHEN nom IS NULL THEN '<null>' ELSE '[' || nom || ']' END";
    if (b.pg)
        return b.client("SELECT id, " + nom + ", valor, preu, to_char(dia, 'YYYY-MM-DD'), to_char(ts, 'YYYY-MM-DD HH24:MI:SS') "
                        "FROM " + q + " ORDER BY id");
    return b.client("SELECT id, " + nom + ", valor, preu, date(dia), datetime(ts) FROM " + q + " ORDER BY id");
}

class CopiaODBC : public ::testing::Test {
protected:
    void SetUp() override { Prepara(); }
};

TEST(TextsCopiaODBC, TypeNamesByDbmsAndQuotedTexts)
{
    struct Cas {
        int16_t tipus;
        uint32_t mida;
        const char *access, *oracle, *altre;
    } casos[] = {
        {SQL_DECIMAL, 10, "NUMERIC", "DECIMAL", "DECIMAL"},
        {SQL_INTEGER, 10, "LONG", "INTEGER", "INTEGER"},
        {SQL_DOUBLE, 15, "DOUBLE", "DOUBLE PRECISION", "DOUBLE PRECISION"},
        {SQL_VARCHAR, 255, "VARCHAR", "VARCHAR", "VARCHAR"},
        {SQL_VARCHAR, 256, "LONGTEXT", "VARCHAR", "VARCHAR"},
        {SQL_LONGVARCHAR, 0, "LONGTEXT", "LONG VARCHAR ", "LONG VARCHAR "},
        {SQL_BIGINT, 19, "LONG", "NUMBER(19,0)", "BIGINT"},
        {SQL_TINYINT, 3, "BYTE", "NUMBER(3)", "TINYINT"},
        {SQL_BIT, 1, "BIT", "RAW(1)", "BIT"},
        {SQL_WVARCHAR, 300, "LONGTEXT", "NVARCHAR2", "VARWCHAR"},
        {SQL_WLONGVARCHAR, 0, "LONGTEXT", "NCLOB", "LONGWVARCHAR"},
        {SQL_GUID, 36, "uuid", "uuid", "uuid"},
    };
    for (const Cas &c : casos) {
        CAMP_ODBC camp{};
        char original[] = "uuid";
        camp.TipusOriginal = original;
        camp.TipusDadesSQL = c.tipus;
        camp.precisio = c.mida;
        EXPECT_STREQ(DonaNomTipusSQLDeSGBD(&camp, "ACCESS"), c.access) << c.tipus;
        EXPECT_STREQ(DonaNomTipusSQLDeSGBD(&camp, "excel"), c.access) << c.tipus;
        EXPECT_STREQ(DonaNomTipusSQLDeSGBD(&camp, "Oracle"), c.oracle) << c.tipus;
        EXPECT_STREQ(DonaNomTipusSQLDeSGBD(&camp, "PostgreSQL"), c.altre) << c.tipus;
    }
    struct Text {
        const char *text, *resultat;
    } textos[] = {{"it's", "'it''s'"}, {"'); DROP TABLE t; --", "'''); DROP TABLE t; --'"}, {"a", "'a'"}};
    for (const Text &t : textos) {
        char *r = EncometaTextSQL(t.text);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r, t.resultat);
        free(r);
    }
    EXPECT_EQ(EncometaTextSQL("   "), nullptr);
    EXPECT_EQ(EncometaTextSQL(nullptr), nullptr);
}

// Among the target's types of the source's SQL type: an exact match at once, else the first of the highest
// score; another SQL type after a candidate ends the walk.
TEST(TextsCopiaODBC, EquivalentDataType)
{
    char a[] = "A", b[] = "B", c[] = "C", d[] = "D";
    TIPUS_DADES_ODBC origen{};
    origen.TipusDades = SQL_VARCHAR;
    origen.MidaColumna = 100;
    origen.nullable = 1;
    origen.SensibleMajuscules = 1;
    origen.cercable = 3;
    origen.AtributSenseSigne = -1;
    origen.PrecisioIEscalaFixes = 0;
    origen.ValorUnicAutomatic = -1;
    origen.EscalaMinima = origen.EscalaMaxima = -1;
    TIPUS_DADES_ODBC llista[4] = {origen, origen, origen, origen};
    llista[0].NomTipus = a;
    llista[0].TipusDades = SQL_CHAR;
    llista[1].NomTipus = b;
    llista[1].MidaColumna = 50;  // 6 points short
    llista[2].NomTipus = c;
    llista[2].MidaColumna = 50;  // the same score, later
    llista[3].NomTipus = d;
    CONNEXIO_ODBC cn{};
    cn.TipusDades = llista;
    cn.NTipusDades = 4;
    EXPECT_EQ(CercaTipusDadesEquivalent(&origen, &cn), 3) << "the exact match";
    cn.NTipusDades = 3;
    EXPECT_EQ(CercaTipusDadesEquivalent(&origen, &cn), 1) << "the first of the best score";
    llista[2].TipusDades = SQL_INTEGER;
    llista[3].MidaColumna = 50;
    cn.NTipusDades = 4;
    EXPECT_EQ(CercaTipusDadesEquivalent(&origen, &cn), 1) << "another type after a candidate ends the walk";
    EXPECT_EQ(CercaTipusDadesPerNom(&cn, "c"), 2);
    EXPECT_EQ(CercaTipusDadesPerNom(&cn, "E"), -1);
    EXPECT_EQ(CercaTipusDadesEquivalent(nullptr, &cn), -1);
}

// Within each data source and across the two drivers: the new table holds the source's rows, a quote in
// a value and a hostile new name stay data, and the guard table is untouched.
TEST_F(CopiaODBC, RowsCopiedWithinAndAcrossDrivers)
{
    std::vector<BaseCopia> bases{BaseCopiaSQLite()};
    if (ServidorPGEnMarxa()) bases.push_back(BaseCopiaPG());
    const std::string nom = "nova \"t\"; DROP TABLE guarda; --";
    int n = 0;
    for (const BaseCopia &o : bases)
        for (const BaseCopia &d : bases) {
            SCOPED_TRACE(std::string(o.driver) + " -> " + d.driver);
            tvtest::ResetUser();
            std::string nova = nom + std::to_string(n++);
            ASSERT_EQ(CopiaTaulaODBCANovaTaula(tvtest::W(d.dsn).c_str(), nova.c_str(), tvtest::W(o.dsn).c_str(), "e"), 0);
            ComparaFilesCopia(FilesCopia(d, nova), FilesCopia(o, "e"));
            EXPECT_EQ(d.client("SELECT a FROM guarda"), "42\n");
            EXPECT_EQ(o.client("SELECT a FROM guarda"), "42\n");
        }
    // A SELECT as source, into PostgreSQL: the decimal column keeps its precision and scale, the column that
    // cannot be null stays so.
    if (bases.size() == 2) {
        const BaseCopia &pg = bases[1];
        ASSERT_EQ(CopiaTaulaODBCANovaTaula(tvtest::W(pg.dsn).c_str(), "sel", tvtest::W(pg.dsn).c_str(),
                                           "SELECT id, preu FROM e WHERE id < 3"),
                  0);
        EXPECT_EQ(pg.client("SELECT column_name, numeric_precision, numeric_scale, is_nullable FROM "
                            "information_schema.columns WHERE table_name = 'sel' ORDER BY ordinal_position"),
                  "id|32|0|NO\npreu|10|2|YES\n");
        EXPECT_EQ(pg.client("SELECT id, preu FROM sel ORDER BY id"), "1|12.25\n2|3.50\n");
    }
}

// Empty and blank texts are values: copied as they are, never made null, also into a column that cannot be
// null (where a null would refuse the row), within and across the drivers.
TEST_F(CopiaODBC, EmptyTextsStayEmpty)
{
    std::vector<BaseCopia> bases{BaseCopiaSQLite()};
    ASSERT_TRUE(ServidorPGEnMarxa());
    bases.push_back(BaseCopiaPG());
    for (const BaseCopia &b : bases)
        b.client("CREATE TABLE buits(id INTEGER, s VARCHAR(10) NOT NULL, n VARCHAR(10));"
                 "INSERT INTO buits VALUES (1, '', NULL); INSERT INTO buits VALUES (2, '  ', '');"
                 "INSERT INTO buits VALUES (3, 'a', ' ')");
    const std::string esperat = "1|[]|<null>\n2|[  ]|[]\n3|[a]|[ ]\n";
    int k = 0;
    for (const BaseCopia &o : bases)
        for (const BaseCopia &d : bases) {
            SCOPED_TRACE(std::string(o.driver) + " -> " + d.driver);
            tvtest::ResetUser();
            const std::string nova = "buits" + std::to_string(k++);
            ASSERT_EQ(CopiaTaulaODBCANovaTaula(tvtest::W(d.dsn).c_str(), nova.c_str(), tvtest::W(o.dsn).c_str(), "buits"), 0);
            EXPECT_EQ(d.client("SELECT id, '[' || s || ']', CASE WHEN n IS NULL THEN '<null>' ELSE '[' || n || ']' END FROM " +
                               nova + " ORDER BY id"),
                      esperat);
        }
}

// A name already in the target (in another case) stops the copy before anything is made; a row the target
// refuses leaves no table behind.
TEST_F(CopiaODBC, ExistingNameAndRefusedRowLeaveTheTargetAsItWas)
{
    BaseCopia s = BaseCopiaSQLite(true);
    std::vector<BaseCopia> destins{s};
    if (ServidorPGEnMarxa()) destins.push_back(BaseCopiaPG());
    for (const BaseCopia &d : destins) {
        SCOPED_TRACE(d.driver);
        tvtest::ResetUser();
        EXPECT_EQ(CopiaTaulaODBCANovaTaula(tvtest::W(d.dsn).c_str(), "GUARDA", tvtest::W(s.dsn).c_str(), "e"), 1);
        EXPECT_TRUE(AlgunaCaixaConte("Table 'GUARDA' already exists."));
        EXPECT_EQ(d.client("SELECT a FROM guarda"), "42\n");
    }
    if (destins.size() == 2) {
        const BaseCopia &pg = destins[1];
        tvtest::ResetUser();
        EXPECT_EQ(CopiaTaulaODBCANovaTaula(tvtest::W(pg.dsn).c_str(), "bad2", tvtest::W(s.dsn).c_str(), "bad"), 1);
        EXPECT_EQ(pg.client("SELECT count(*) FROM information_schema.tables WHERE table_name = 'bad2'"), "0\n");
        // The same table without the refused row copies: only that row failed the first copy.
        EXPECT_EQ(CopiaTaulaODBCANovaTaula(tvtest::W(pg.dsn).c_str(), "bad3", tvtest::W(s.dsn).c_str(),
                                           "SELECT n FROM bad WHERE n = 1"),
                  0);
        EXPECT_EQ(pg.client("SELECT n FROM bad3"), "1\n");
    }
}

// Texts whose characters take several bytes, or two UTF-16 units, in columns sized to their characters: each
// reaches the target whole, within and across the drivers, as both clients print them.
TEST_F(CopiaODBC, TextsCopiedWholeWhateverTheirCharacters)
{
    const char esquema[] = "CREATE TABLE u(id INTEGER, g VARCHAR(8), e VARCHAR(3));"
                           "INSERT INTO u VALUES (1, 'Ελληνικά', '\U0001F600a\U0001F600');"
                           "INSERT INTO u VALUES (2, 'café', '\U0001F600\U0001F600\U0001F600');";
    std::vector<BaseCopia> bases{BaseCopiaSQLite()};
    ASSERT_TRUE(ServidorPGEnMarxa());
    bases.push_back(BaseCopiaPG());
    for (const BaseCopia &b : bases) b.client(esquema);
    int n = 0;
    for (const BaseCopia &o : bases)
        for (const BaseCopia &d : bases) {
            SCOPED_TRACE(std::string(o.driver) + " -> " + d.driver);
            tvtest::ResetUser();
            std::string nova = "u" + std::to_string(n++);
            ASSERT_EQ(CopiaTaulaODBCANovaTaula(tvtest::W(d.dsn).c_str(), nova.c_str(), tvtest::W(o.dsn).c_str(), "u"), 0);
            EXPECT_EQ(d.client("SELECT id, g, e, length(g), length(e) FROM " + nova + " ORDER BY id"),
                      "1|Ελληνικά|\U0001F600a\U0001F600|8|3\n2|café|\U0001F600\U0001F600\U0001F600|4|3\n");
        }
}

// The heap while rows are copied: the rows are read as they are inserted, never gathered whole.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void) __attribute__((weak));
size_t BytesMemoriaCopia()
{
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}
size_t g_memoria_copia = 0;
uint32_t g_blocs_copia = 0;
void MesuraMemoriaCopia(uint32_t)
{
    g_memoria_copia = std::max(g_memoria_copia, BytesMemoriaCopia());
    g_blocs_copia++;
}

TEST_F(CopiaODBC, MemoryStaysBoundedWhateverTheSize)
{
    const int kFiles = 20000;
    ASSERT_TRUE(ServidorPGEnMarxa());
    std::vector<BaseCopia> bases{BaseCopiaSQLite(), BaseCopiaPG()};
    bases[0].client("CREATE TABLE gran(id INTEGER, t VARCHAR(1000)); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                    "SELECT x + 1 FROM c WHERE x < " + std::to_string(kFiles) +
                    ") INSERT INTO gran SELECT x, printf('%.1000c', 'x') FROM c");
    bases[1].client("CREATE TABLE gran(id int, t varchar(1000)); INSERT INTO gran SELECT x, repeat('x', 1000) FROM "
                    "generate_series(1, " + std::to_string(kFiles) + ") x");
    for (size_t k = 0; k < 2; k++) {
        const BaseCopia &o = bases[k], &d = bases[1 - k];
        SCOPED_TRACE(std::string(o.driver) + " -> " + d.driver);
        tvtest::ResetUser();
        size_t abans = BytesMemoriaCopia();
        g_memoria_copia = 0;
        g_blocs_copia = 0;
        GanxoCopiaODBC = MesuraMemoriaCopia;
        int r = CopiaTaulaODBCANovaTaula(tvtest::W(d.dsn).c_str(), "copia_gran", tvtest::W(o.dsn).c_str(), "gran");
        GanxoCopiaODBC = nullptr;
        ASSERT_EQ(r, 0);
        EXPECT_EQ(d.client("SELECT count(*), sum(length(t)) FROM copia_gran"),
                  std::to_string(kFiles) + "|" + std::to_string(kFiles * 1000) + "\n");
        EXPECT_EQ(g_blocs_copia, (uint32_t)kFiles / 1000);
        // Held whole, the rows take more than 20 MB; streamed, one row, the source driver's block of rows and
        // SQLite's page cache stay under 8 MB.
        EXPECT_LT(g_memoria_copia > abans ? g_memoria_copia - abans : 0, (size_t)8 << 20);
    }
}

} // namespace
