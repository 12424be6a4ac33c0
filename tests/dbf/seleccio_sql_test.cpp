// A selection written as an SQL condition (run on SQLite over the same data, which must select what the
// evaluation selects) and as a readable text.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "rel/f_dbf_seleccio.h"
#include "general/ini.h"
#include "general/memoria.h"
#include "rel/taulesassoc.h"
#include "seleccio_util.h"

using namespace dbftest;
using namespace seltest;
namespace fs = std::filesystem;

namespace {

// An SQLite database in memory with one table of the given columns; cells bound as values, blank ones as
// NULL, 'N' as numbers read as the engine reads them, 'D' as ISO dates.
class BaseSQLite {
public:
    // A ":memory:" database belongs to its own connection, so each object starts with no tables,
    // and whatever a statement did to one database cannot reach the next.
    BaseSQLite() { sqlite3_open(":memory:", &db_); }
    ~BaseSQLite() { sqlite3_close(db_); }
    // Delimits an SQL identifier by wrapping it in double quotes and doubling the quotes inside:
    // a"b becomes "a""b". This lets the tests create columns whose names are keywords, start with
    // a digit or contain quotes.
    static std::string Nom(const std::string &n)
    {
        std::string r = "\"";
        for (char c : n) r += c == '"' ? std::string("\"\"") : std::string(1, c);
        return r + "\"";
    }
    // Creates the table and inserts the rows in order, so that record k of the DBF table gets
    // rowid k+1; Selecciona relies on this. The two column vectors run in parallel, and a row must
    // have one cell per column, because values left unbound would keep those of the previous row.
    // A failed ASSERT leaves only this method, not the calling test.
    void Carrega(const std::string &taula, const std::vector<std::string> &columnes, const std::vector<char> &tipus,
                 const std::vector<std::vector<std::string>> &files)
    {
        // Both statements grow in the same loop and get their closing parenthesis only when used.
        // Columns ID and NOM of types N and C give ("ID" REAL,"NOM" TEXT and VALUES(?,?.
        std::string crea = "CREATE TABLE " + Nom(taula) + "(", ins = "INSERT INTO " + Nom(taula) + " VALUES(";
        for (size_t i = 0; i < columnes.size(); i++) {
            crea += (i ? "," : "") + Nom(columnes[i]) + (tipus[i] == 'N' ? " REAL" : " TEXT");
            ins += i ? ",?" : "?";
        }
        ASSERT_EQ(sqlite3_exec(db_, (crea + ")").c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        sqlite3_stmt *st;
        // Prepared once and run again for each row with new values. Binding keeps quotes in the
        // cells out of the SQL text, so the data arrive exactly as given.
        ASSERT_EQ(sqlite3_prepare_v2(db_, (ins + ")").c_str(), -1, &st, nullptr), SQLITE_OK);
        for (auto &f : files) {
            for (size_t i = 0; i < f.size(); i++) {
                std::string v = SenseFinals(f[i]);
                // The blank test comes first because strtod would turn a blank number into 0 and a
                // blank date has no digits to cut. A date 19950305 is bound as 1995-03-05, whose
                // text order is also date order. Parameters count from 1, hence i + 1, and
                // SQLITE_TRANSIENT makes SQLite copy the text, since the strings bound here die
                // before the insert runs.
                if (Blanc(v))
                    sqlite3_bind_null(st, (int)i + 1);
                else if (tipus[i] == 'N')
                    sqlite3_bind_double(st, (int)i + 1, strtod(v.c_str(), nullptr));
                else if (tipus[i] == 'D')
                    sqlite3_bind_text(st, (int)i + 1, (v.substr(0, 4) + "-" + v.substr(4, 2) + "-" + v.substr(6, 2)).c_str(), -1,
                                      SQLITE_TRANSIENT);
                else
                    sqlite3_bind_text(st, (int)i + 1, v.c_str(), -1, SQLITE_TRANSIENT);
            }
            ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(st);
        }
        // A connection with unfinalized statements is not closed by sqlite3_close, so the insert
        // is released as soon as the rows are in.
        sqlite3_finalize(st);
        // LIKE compares case as the evaluation does (and as most servers do).
        sqlite3_exec(db_, "PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr);
    }
    // The records (from 0) that the condition selects; the text of SQLite's error when it does not run.
    std::vector<int32_t> Selecciona(const std::string &taula, std::string condicio, std::string *error)
    {
        // The ODBC date escape becomes the date literal, as an ODBC driver does.
        for (size_t p; (p = condicio.find("{d '")) != std::string::npos;) {
            // Here p is at the brace and f at the closing quote. The text from p + 3 up to and
            // including f is kept and the rest resumes at f + 2, so {d '1995-03-05'} leaves
            // '1995-03-05'. The loop repeats because an interval of dates carries two escapes.
            size_t f = condicio.find("'}", p);
            condicio = condicio.substr(0, p) + condicio.substr(p + 3, f + 1 - (p + 3)) + condicio.substr(f + 2);
        }
        // An empty result can mean that nothing was selected or that the SQL did not compile, so
        // callers have to look at error as well.
        std::vector<int32_t> r;
        sqlite3_stmt *st;
        // Taking 1 from the rowid gives the record index from 0 used by the evaluation. The sort
        // matters because the tests compare the two lists element by element.
        std::string sql = "SELECT rowid-1 FROM " + Nom(taula) + " WHERE " + condicio + " ORDER BY rowid";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            *error = sqlite3_errmsg(db_) + std::string(": ") + sql;
            // After a failed prepare SQLite sets the statement to null, so there is nothing to
            // finalize on this path.
            return r;
        }
        while (sqlite3_step(st) == SQLITE_ROW) r.push_back(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
        // Clearing the text lets a caller compare it with "" even when the same string held an
        // earlier error.
        error->clear();
        return r;
    }
    // Counts the entries of the schema. Carrega creates a single table and no index, so 1 means
    // that the conditions run since then neither dropped nor created anything.
    int NTaules()
    {
        sqlite3_stmt *st;
        sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
        // A count(*) without grouping yields exactly one row, so a single step is enough.
        sqlite3_step(st);
        int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return n;
    }

private:
    sqlite3 *db_ = nullptr;
};

// Compares two readings of the same conditions: Text writes them with the converter and Avalua
// runs them on the DBF records. The text block lives in the fixture so that successive conversions
// in one test share it, as a caller that keeps its buffer would do.
class SQL : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("seleccio_sql");
    }
    void TearDown() override
    {
        // The block is still null if the test made no conversion that needed one.
        if (text) AlliberaMemoriaGlobal(text);
        AlliberaCacheINI();
        fs::remove_all(dir);
    }
    // The text of a selection in a form; "<null>" for a failure.
    std::string Text(SELECCIO_REGISTRES *s, BDXP *b, BD_TAULA *bd, unsigned flags, const char *nom = nullptr,
                     const char *qualificador = nullptr)
    {
        // The addresses of text and mida are passed because the converter may replace the block
        // and its size. The result is copied into a string, so a later conversion that overwrites
        // the block leaves it unchanged. An empty selection gives "", which stays distinct from
        // the "<null>" of a failure.
        char *r = ConverteixSeleccioASQL(&text, &mida, s, b, bd, nom, qualificador, flags);
        return r ? std::string(r) : std::string("<null>");
    }
    // Gives the record indexes that the evaluation selects, as the reference for the SQL. It
    // builds its own selection from the conditions and releases it, so callers may free theirs
    // before calling. Leaving out nexes and prior suits a single condition, which has no links.
    std::vector<int32_t> Avalua(BDXP *b, const std::vector<Cond> &conds, const std::vector<uint8_t> &nexes = {},
                                const std::vector<uint16_t> &prior = {})
    {
        SELECCIO_REGISTRES *s = Crea(conds, nexes, prior);
        uint32_t n = 0;
        int32_t *regs = nullptr;
        // EXPECT is used because the fatal ASSERT macros only compile in functions that return
        // void.
        EXPECT_EQ(AplicaSeleccioRegistres(b, nullptr, s, nullptr, &n, &regs), 0) << DarreraCaixa();
        // With no record selected n is 0 and the range is empty, even if regs is still null; free
        // accepts null too.
        std::vector<int32_t> r(regs, regs + n);
        free(regs);
        Allibera(s);
        return r;
    }
    std::string dir;
    // Starting from null and 0 makes the first conversion allocate the block; afterwards both
    // fields describe the block that the next conversion may reuse.
    char *text = nullptr;
    size_t mida = 0;
};

// Random selections written as SQL select on SQLite what the evaluation selects over the DBF table.
TEST_F(SQL, RandomSelectionsSelectOnSQLiteWhatTheEvaluationSelects)
{
    // The fixed seed makes a failure repeat with the same records and conditions. All the random
    // helpers draw from this one generator, so one more or one fewer draw changes everything
    // generated after it.
    std::mt19937 g(1412);
    std::vector<std::string> regs = RegistresAleatoris(g, 60);
    std::vector<std::vector<std::string>> cel = Cel(regs);
    tvtest::WriteFile(dir + "/t.dbf", FesDBF(CampsAleatoris(), regs));
    // The header is read twice: b serves the evaluation and the second one goes into bd, which the
    // converter uses for field names and types. They are released separately at the end.
    BDXP *b = LlegeixCapcaleraBDXP(W(dir + "/t.dbf").c_str(), 0);
    ASSERT_NE(b, nullptr);
    BD_TAULA bd;
    InicialitzaBD(&bd, BD_DBF, LlegeixCapcaleraBDXP(W(dir + "/t.dbf").c_str(), 0), 0);
    BaseSQLite base;
    // The generated SQL uses the field names of the DBF table, so the names and types given here
    // have to agree with those fields, in the order of the cells.
    base.Carrega("t", {"ID", "NOM", "POB", "DATA"}, {'N', 'C', 'N', 'D'}, cel);
    for (int prova = 0; prova < 300; prova++) {
        // From 1 to 6 conditions, and so from 0 to 5 links: each link joins a condition to the
        // next one.
        size_t n = 1 + g() % 6;
        std::vector<Cond> conds;
        for (size_t i = 0; i < n; i++) conds.push_back(CondicioAleatoria(g, true));
        std::vector<uint8_t> nexes;
        std::vector<uint16_t> prior;
        NexesAleatoris(g, n - 1, &nexes, &prior);
        SELECCIO_REGISTRES *s = Crea(conds, nexes, prior);
        std::string sql = Text(s, nullptr, &bd, SELECCIO_SQL_NOM_CAMP);
        Allibera(s);
        ASSERT_NE(sql, "<null>") << DarreraCaixa();
        std::string error;
        std::vector<int32_t> r = base.Selecciona("t", sql, &error);
        // Checked before the records, since SQL that does not compile returns an empty list, which
        // would agree with an evaluation that selects nothing.
        ASSERT_EQ(error, "");
        ASSERT_EQ(r, Avalua(b, conds, nexes, prior)) << sql;
    }
    AlliberaBDXP(b);
    AlliberaBD(&bd);
    // Converting and evaluating valid conditions must not show the user any message.
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
}

// Names and values from outside are written as SQL reads them literally, so the statement keeps its
// meaning: on SQLite it selects what the evaluation selects, and nothing else happens.
TEST_F(SQL, HostileValuesAndNamesKeepTheirMeaning)
{
    // Some cells exist to tell a literal character from a wildcard: if the underscore of a_b were
    // not escaped, the pattern would select axb as well. The cell a!b does the same for the escape
    // character, and the empty one covers NULL.
    std::vector<std::string> cel = {"x' OR '1'='1", "a", "'; DROP TABLE t; --", "50%", "5x0", "a_b", "axb", "a!b",
                                    "\"q\"", "", "]", "z"};
    std::vector<std::string> regs;
    // Each record is fixed width: 24 characters for NOM, padded with blanks, and 3 for POB. A cell
    // longer than 24 would make the unsigned subtraction wrap around.
    for (auto &c : cel) regs.push_back(c + std::string(24 - c.size(), ' ') + "  5");
    tvtest::WriteFile(dir + "/h.dbf", FesDBF({{"NOM", 'C', 24}, {"POB", 'N', 3}}, regs));
    BDXP *b = LlegeixCapcaleraBDXP(W(dir + "/h.dbf").c_str(), 0);
    ASSERT_NE(b, nullptr);
    BD_TAULA bd;
    InicialitzaBD(&bd, BD_DBF, LlegeixCapcaleraBDXP(W(dir + "/h.dbf").c_str(), 0), 0);
    // The DBF field is called NOM throughout; these names take its place in the SQL, and the
    // SQLite column is created under the same name. They cover keywords, a leading digit, a blank,
    // quotes, a bracket and lower case.
    const char *noms[] = {"NOM", "x\" OR 1=1 --", "a]b", "NULL", "1abc", "MY FIELD", "OR", "sel'ect", "nom"};
    const char *valors[] = {"x' OR '1'='1", "'; DROP TABLE t; --", "50%", "a_b", "a!b", "%", "_", "\"q\"", "]",
                            "a' OR 1=1 --", "z,a' OR 'b'<'c"};
    for (const char *nom : noms) {
        BaseSQLite base;
        std::vector<std::vector<std::string>> files;
        for (auto &c : cel) files.push_back({c, "5"});
        base.Carrega("t", {nom, "POB"}, {'C', 'N'}, files);
        // The operators are walked by number from EQ to NO_EQ_SUBCADENA, so the loop depends on
        // their order in the enumeration. The last value contains a comma to give INTERVAL two
        // bounds, z and the rest; the other values have no comma and select nothing with that
        // operator.
        for (const char *v : valors)
            for (uint8_t op = EQ; op <= NO_EQ_SUBCADENA; op++) {
                SELECCIO_REGISTRES *s = Crea({{0, op, v}});
                std::string sql = Text(s, nullptr, &bd, SELECCIO_SQL_NOM_CAMP, nom);
                Allibera(s);
                std::string error;
                std::vector<int32_t> r = base.Selecciona("t", sql, &error);
                // A failed EXPECT lets the remaining operators and values run, so one pass shows
                // all the combinations that differ.
                EXPECT_EQ(error, "") << nom << " " << v;
                EXPECT_EQ(r, Avalua(b, {{0, op, v}})) << sql;
            }
        EXPECT_EQ(base.NTaules(), 1);
    }
    // Numbers are written from the value read as a number, never from its text.
    BaseSQLite base;
    // POB is 5 in all twelve records, so a numeric condition selects either all or none of them.
    // The value "5 OR 1=1" is read as 5: with LT it must select none, whereas its text copied into
    // the SQL would select all.
    std::vector<std::vector<std::string>> files;
    for (auto &c : cel) files.push_back({c, "5"});
    base.Carrega("t", {"NOM", "POB"}, {'C', 'N'}, files);
    // The operators stop at INTERVAL because the substring ones cannot be written for a numeric
    // field; the converter reports them as errors.
    for (const char *v : {"5 OR 1=1", "4); DROP TABLE t; --", "1e999", "-1e999", "0x10", "nan", "5,x", "abc"})
        for (uint8_t op = EQ; op <= INTERVAL; op++) {
            SELECCIO_REGISTRES *s = Crea({{1, op, v}});
            std::string sql = Text(s, nullptr, &bd, SELECCIO_SQL_NOM_CAMP);
            Allibera(s);
            std::string error;
            EXPECT_EQ(base.Selecciona("t", sql, &error), Avalua(b, {{1, op, v}})) << sql;
            EXPECT_EQ(error, "");
        }
    EXPECT_EQ(base.NTaules(), 1);
    AlliberaBDXP(b);
    AlliberaBD(&bd);
}

// For a server that folds plain names to one letter case, every name is delimited as written, the qualifier
// as before.
TEST_F(SQL, TextsWithEveryNameDelimited)
{
    // The table has no records: the conversion takes what it needs from the fields, and nothing is
    // evaluated here.
    tvtest::WriteFile(dir + "/d.dbf", FesDBF({{"NOM", 'C', 6}, {"POB", 'N', 4}}, {}));
    BD_TAULA bd;
    InicialitzaBD(&bd, BD_DBF, LlegeixCapcaleraBDXP(W(dir + "/d.dbf").c_str(), 0), 0);
    // A null nom keeps the name of the field and a null qualificador writes no prefix. The blank
    // that ends each expected text is part of the output, so that a link can follow directly.
    const struct {
        Cond cond;
        const char *nom, *qualificador;
        const char *esperat;
    } casos[] = {
        {{0, EQ, "A'B"}, nullptr, nullptr, "\"NOM\"='A''B' "},
        {{0, EQ, "x"}, nullptr, "KK", "KK.\"NOM\"='x' "},
        {{1, INTERVAL, "1,9"}, nullptr, "KK", "(KK.\"POB\">=1 AND KK.\"POB\"<=9) "},
        {{0, NO_EQ, "x"}, "nom", nullptr, "(\"nom\"<>'x' OR \"nom\" is null) "},
        {{0, EQ, "x"}, "x\" OR 1=1 --", "KK", "KK.\"x\"\" OR 1=1 --\"='x' "},
    };
    for (const auto &c : casos) {
        SELECCIO_REGISTRES *s = Crea({c.cond});
        EXPECT_EQ(Text(s, nullptr, &bd, SELECCIO_SQL_NOM_CAMP | SELECCIO_SQL_NOM_DELIMITAT, c.nom, c.qualificador), c.esperat);
        Allibera(s);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
    AlliberaBD(&bd);
}

TEST_F(SQL, TextsOfConditions)
{
    tvtest::WriteFile(dir + "/c.dbf", FesDBF({{"NOM", 'C', 6}, {"POB", 'N', 4}, {"DATA", 'D', 8}, {"OK", 'L', 1}}, {}));
    BD_TAULA bd;
    InicialitzaBD(&bd, BD_DBF, LlegeixCapcaleraBDXP(W(dir + "/c.dbf").c_str(), 0), 0);
    const unsigned S = SELECCIO_SQL_NOM_CAMP;
    // For n conditions nexes and prior hold n - 1 entries. An entry of prior ranks its link, and
    // rank 0 is joined first: links OR, AND, OR with ranks 2, 0, 1 join conditions 1 and 2 first,
    // then add 3, and take 0 last, which gives POB=0 OR ((POB=1 AND POB=2 )OR POB=3 ).
    struct Cas {
        std::vector<Cond> conds;
        std::vector<uint8_t> nexes;
        std::vector<uint16_t> prior;
        const char *nom, *qualificador;
        const char *esperat;
    } casos[] = {
        {{{0, EQ, "A'B"}}, {}, {}, nullptr, nullptr, "NOM='A''B' "},
        {{{0, EQ, "  "}}, {}, {}, nullptr, nullptr, "NOM is null "},
        {{{0, NO_EQ, ""}}, {}, {}, nullptr, nullptr, "NOM is not null "},
        {{{0, NO_EQ, "x "}}, {}, {}, nullptr, nullptr, "(NOM<>'x' OR NOM is null) "},
        {{{1, LT, "5"}}, {}, {}, nullptr, nullptr, "POB<5 "},
        {{{1, EQ, "05.50"}}, {}, {}, nullptr, nullptr, "POB=5.5 "},
        {{{1, INTERVAL, "1,9"}}, {}, {}, nullptr, nullptr, "(POB>=1 AND POB<=9) "},
        {{{1, INTERVAL, "4"}}, {}, {}, nullptr, nullptr, "(POB>=4 AND POB<=4) "},
        {{{1, INTERVAL, "x"}}, {}, {}, nullptr, nullptr, "1=0 "},
        {{{1, LT, ""}}, {}, {}, nullptr, nullptr, "POB<2.9e+301 "},
        {{{1, LT, "5 OR 1=1"}}, {}, {}, nullptr, nullptr, "POB<5 "},
        {{{1, GT, "1e999"}}, {}, {}, nullptr, nullptr, "POB>9e999 "},
        {{{0, LT, "b"}}, {}, {}, nullptr, nullptr, "NOM<'b' "},
        {{{0, INTERVAL, "b,d"}}, {}, {}, nullptr, nullptr, "(NOM>='b' AND NOM<='d') "},
        {{{0, INTERVAL, ",d"}}, {}, {}, nullptr, nullptr, "(NOM<='d' OR NOM is null) "},
        {{{0, INTERVAL, "bd"}}, {}, {}, nullptr, nullptr, "1=0 "},
        {{{0, EQ_SUBCADENA, "riu"}}, {}, {}, nullptr, nullptr, "NOM LIKE '%riu%' "},
        {{{0, EQ_SUBCADENA, "50%"}}, {}, {}, nullptr, nullptr, "NOM LIKE '%50!%%' ESCAPE '!' "},
        {{{0, NO_EQ_SUBCADENA, "a_b"}}, {}, {}, nullptr, nullptr, "(NOM NOT LIKE '%a!_b%' ESCAPE '!' OR NOM is null) "},
        {{{0, EQ_SUBCADENA, ""}}, {}, {}, nullptr, nullptr, "1=1 "},
        {{{0, GT, ""}}, {}, {}, nullptr, nullptr, "NOM is not null "},
        {{{2, EQ, "19950305"}}, {}, {}, nullptr, nullptr, "DATA={d '1995-03-05'} "},
        {{{2, INTERVAL, "19950305,20000229"}}, {}, {}, nullptr, nullptr,
         "(DATA>={d '1995-03-05'} AND DATA<={d '2000-02-29'}) "},
        {{{3, EQ, "T"}}, {}, {}, nullptr, nullptr, "OK='T' "},
        {{{0, EQ, "x"}}, {}, {}, "MY FIELD", "KK", "KK.\"MY FIELD\"='x' "},
        {{{0, EQ, "x"}}, {}, {}, "x\" OR 1=1 --", nullptr, "\"x\"\" OR 1=1 --\"='x' "},
        {{{0, EQ, "x"}}, {}, {}, "NULL", " ", "\"NULL\"='x' "},
        {{{0, EQ, "x"}}, {}, {}, "Nom_2", "a.b", "\"a.b\".Nom_2='x' "},
        {{{1, EQ, "1"}, {1, EQ, "2"}, {1, EQ, "3"}}, {NEXE_OR, NEXE_OR}, {1, 0}, nullptr, nullptr,
         "POB=1 OR POB=2 OR POB=3 "},
        {{{1, EQ, "0"}, {1, EQ, "1"}, {1, EQ, "2"}, {1, EQ, "3"}}, {NEXE_OR, NEXE_AND, NEXE_OR}, {0, 2, 1}, nullptr,
         nullptr, "(POB=0 OR POB=1 )AND (POB=2 OR POB=3 )"},
        {{{1, EQ, "0"}, {1, EQ, "1"}, {1, EQ, "2"}}, {NEXE_AND, NEXE_OR}, {1, 0}, nullptr, nullptr,
         "POB=0 AND (POB=1 OR POB=2 )"},
        {{{1, EQ, "0"}, {1, EQ, "1"}, {1, EQ, "2"}, {1, EQ, "3"}}, {NEXE_OR, NEXE_OR, NEXE_AND}, {0, 1, 2}, nullptr,
         nullptr, "(POB=0 OR POB=1 OR POB=2 )AND POB=3 "},
        {{{1, EQ, "0"}, {1, EQ, "1"}, {1, EQ, "2"}, {1, EQ, "3"}}, {NEXE_OR, NEXE_AND, NEXE_OR}, {2, 0, 1}, nullptr,
         nullptr, "POB=0 OR ((POB=1 AND POB=2 )OR POB=3 )"},
    };
    // Parentheses around a group appear where it meets a different link: three conditions joined
    // by OR stay flat whatever their ranks, while the same group followed by AND is enclosed. A
    // condition that needs two comparisons brings its own, as NO_EQ does to accept blank cells
    // through "is null".
    for (const Cas &c : casos) {
        SELECCIO_REGISTRES *s = Crea(c.conds, c.nexes, c.prior);
        EXPECT_EQ(Text(s, nullptr, &bd, S, c.nom, c.qualificador), c.esperat);
        Allibera(s);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();

    // Conditions that cannot be written.
    struct Error {
        // Each fragment is looked for literally in the message boxes, so the numbers inside the
        // fragments must follow the messages. An incomplete date such as 1995 is refused here, and
        // one bad bound is enough to refuse a whole interval.
        Cond cond;
        const char *caixa;
    } errors[] = {
        {{2, EQ, "19950305' OR 1=1"}, "Invalid date format"},
        {{2, LT, "1995"}, "Invalid date format"},
        {{2, INTERVAL, "19950305,2000"}, "Invalid date format"},
        {{1, EQ_SUBCADENA, "5"}, "EQ_SUBCADENA (POB)"},
        {{0, EQ_SUBCADENA_MAJUSCULES, "x"}, "line 3499"},
        {{1, EQ_LLISTA, "1"}, "line 3499"},
    };
    for (const Error &e : errors) {
        // Messages from earlier cases are discarded, so the one found below belongs to this case.
        tvtest::ResetUser();
        SELECCIO_REGISTRES *s = Crea({e.cond});
        EXPECT_EQ(Text(s, nullptr, &bd, S), "<null>") << e.cond.valor;
        EXPECT_TRUE(AlgunaCaixaConte(e.caixa)) << DarreraCaixa();
        Allibera(s);
    }
    // Empty selections, a form without its table, tables that name no ODBC table.
    SELECCIO_REGISTRES *s = Crea({});
    // An empty selection, and a null one in the next check, are valid input: they give an empty
    // text and not a failure.
    EXPECT_EQ(Text(s, nullptr, &bd, S), "");
    EXPECT_EQ(Text(nullptr, nullptr, &bd, SELECCIO_TEXT_LLARG), "");
    Allibera(s);
    s = Crea({{0, EQ, "x"}});
    EXPECT_EQ(Text(s, nullptr, nullptr, S), "");
    tvtest::ResetUser();
    EXPECT_EQ(Text(s, nullptr, &bd, SELECCIO_SQL_TAULES_ODBC), "");
    EXPECT_EQ(DarreraCaixa(), "Cannot get table name.");
    // Starts at 7 so that the 0 expected afterwards shows that the function wrote the count
    // itself.
    uint32_t n = 7;
    char nom[64], *noms[] = {nom};
    EXPECT_EQ(DonaNomsTaulesODBCSeleccio(s, &bd, 1, &n, noms, 1), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(DonaNomsTaulesODBCSeleccio(s, nullptr, 1, &n, noms, 1), 1);
    // A condition without a value, a link of no kind, priorities out of order.
    free(s->condicio[0].valor);
    // Set to null after the free, so that releasing the selection later does not free the value
    // twice.
    s->condicio[0].valor = nullptr;
    tvtest::ResetUser();
    EXPECT_EQ(Text(s, nullptr, &bd, S), "<null>");
    EXPECT_TRUE(AlgunaCaixaConte("line 3101")) << DarreraCaixa();
    Allibera(s);
    // The second link has a kind that does not exist. The text stops before it, keeping the first
    // two conditions and dropping z, a message is shown, and the link in the selection stays as it
    // was.
    s = Crea({{0, EQ, "x"}, {0, EQ, "y"}, {0, EQ, "z"}}, {NEXE_AND, 5}, {0, 1});
    tvtest::ResetUser();
    EXPECT_EQ(Text(s, nullptr, &bd, S), "NOM='x' AND NOM='y' ");
    EXPECT_TRUE(AlgunaCaixaConte("line 4152")) << DarreraCaixa();
    EXPECT_EQ(s->nexe[1], 5);
    Allibera(s);
    // A single link must have rank 0; with rank 1 no link comes first, and the conversion fails.
    s = Crea({{0, EQ, "x"}, {0, EQ, "y"}}, {NEXE_AND}, {1});
    tvtest::ResetUser();
    EXPECT_EQ(Text(s, nullptr, &bd, S), "<null>");
    EXPECT_TRUE(AlgunaCaixaConte("Priority index 1 has not been assigned")) << DarreraCaixa();
    Allibera(s);
    AlliberaBD(&bd);
}

TEST_F(SQL, ReadableTexts)
{
    tvtest::WriteFile(dir + "/r.dbf", FesDBF({{"NOM", 'C', 6}, {"POB", 'N', 4}, {"DATA", 'D', 8}, {"OK", 'L', 1}}, {}));
    BDXP *b = LlegeixCapcaleraBDXP(W(dir + "/r.dbf").c_str(), 0);
    ASSERT_NE(b, nullptr);
    // With a description the readable texts name the field by it, while the other fields fall back
    // to their names. The apostrophe inside it also shows that the short form adds its quotes
    // without doubling it.
    strcpy(b->Camp[1].DescripcioCamp[0], "Nombre d'habitants");
    // The first three choose the form of the text; the HTML flag only modifies a form and fails
    // when given alone.
    const unsigned L = SELECCIO_TEXT_LLARG, C = SELECCIO_TEXT_CURT, P = SELECCIO_TEXT_MARCADORS, H = SELECCIO_TEXT_HTML;
    const char *font = "<font color=\"#FF3030\" face=\"Arial\" size=3>";
    // The expected text is a std::string because the HTML case is joined from pieces around font.
    struct Cas {
        std::vector<Cond> conds;
        std::vector<uint8_t> nexes;
        std::vector<uint16_t> prior;
        unsigned flags;
        const char *nom;
        std::string esperat;
    } casos[] = {
        {{{0, EQ, "riu"}}, {}, {}, L, nullptr, "NOM equal to riu"},
        {{{0, EQ, "riu"}}, {}, {}, L, "Capa", "Capa NOM equal to riu"},
        {{{0, EQ, "  "}}, {}, {}, L, nullptr, "NOM equal to \"  \""},
        {{{1, INTERVAL, "1,9"}}, {}, {}, L, nullptr, "Nombre d'habitants in the interval [1,9]"},
        {{{0, NO_EQ_SUBCADENA_SENSE_ACCENTS, "a"}}, {}, {}, L, nullptr, "NOM not containing approximately a"},
        {{{0, EQ, "a<b"}, {1, LT, "5"}}, {NEXE_AND}, {0}, L | H, nullptr,
         std::string("<b>NOM</b> equal to <b>a&lt;b</b>, ") + font + "and</font> <b>Nombre d'habitants</b> less than <b>5</b>"},
        {{{0, EQ_SUBCADENA, "riu"}}, {}, {}, C, nullptr, "NOM with \"riu\""},
        {{{1, LT, "5"}}, {}, {}, C | H, nullptr, "<b>'Nombre d'habitants'</b>&lt;5"},
        {{{1, INTERVAL, "1,9"}}, {}, {}, C, nullptr, "'Nombre d'habitants'=[1,9]"},
        {{{2, GT_EQ, "19950305"}}, {}, {}, C, nullptr, "DATA>=05-03-1995"},
        {{{2, INTERVAL, "19950305,20000229"}}, {}, {}, C, nullptr, "DATA=[05-03-1995,29-02-2000]"},
        {{{3, EQ, "T"}}, {}, {}, C, nullptr, "OK='T'"},
        {{{0, NO_EQ, ""}}, {}, {}, C, nullptr, "NOM=/=\"\""},
        {{{0, EQ, "a"}, {0, EQ, "b"}, {0, EQ, "c"}}, {NEXE_AND, NEXE_OR}, {1, 0}, P, nullptr, "{1} and ({2} or {3})"},
        {{{0, EQ, "a"}, {0, EQ, "b"}, {0, EQ, "c"}}, {NEXE_AND, NEXE_OR}, {0, 1}, P, nullptr, "({1} and {2}) or {3}"},
        {{{0, EQ, "a"}, {0, EQ, "b"}}, {NEXE_OR}, {0}, C, nullptr, "NOM=\"a\" or NOM=\"b\""},
    };
    // These texts take the table as a BDXP instead of through a handle. Dates come out day first,
    // 19950305 as 05-03-1995, and the HTML forms write < as &lt; in values and operators alike.
    // The marker form replaces conditions by their numbers from 1 and shows just the grouping.
    for (const Cas &c : casos) {
        SELECCIO_REGISTRES *s = Crea(c.conds, c.nexes, c.prior);
        EXPECT_EQ(Text(s, b, nullptr, c.flags, c.nom), c.esperat);
        Allibera(s);
    }
    // Without a table the field is an attribute; without a form nothing is written.
    SELECCIO_REGISTRES *s = Crea({{0, EQ, "x"}});
    EXPECT_EQ(Text(s, nullptr, nullptr, L), "Attribute equal to x");
    tvtest::ResetUser();
    EXPECT_EQ(Text(s, b, nullptr, H), "<null>");
    EXPECT_TRUE(AlgunaCaixaConte("Still not implemented.")) << DarreraCaixa();
    Allibera(s);
    // Operator 30 has no wording, so the whole text fails instead of leaving the operator out.
    s = Crea({{0, 30, "x"}});
    tvtest::ResetUser();
    EXPECT_EQ(Text(s, b, nullptr, L), "<null>");
    EXPECT_TRUE(AlgunaCaixaConte("line 3650")) << DarreraCaixa();
    Allibera(s);
    AlliberaBDXP(b);
}

// The caller's block is reused while it is big enough and grows to the exact length when it is not.
TEST_F(SQL, TheTextBlockGrowsToTheLengthNeeded)
{
    SELECCIO_REGISTRES *s = Crea({{0, EQ, "riu"}});
    EXPECT_EQ(Text(s, nullptr, nullptr, SELECCIO_TEXT_LLARG), "Attribute equal to riu");
    // The text has 22 characters, so the block is 23 bytes with the final zero.
    EXPECT_EQ(mida, strlen("Attribute equal to riu") + 1);
    char *abans = text;
    Allibera(s);
    s = Crea({{0, EQ, "a"}});
    EXPECT_EQ(Text(s, nullptr, nullptr, SELECCIO_TEXT_LLARG), "Attribute equal to a");
    // The new text needs 21 bytes and fits in the 23 available: the address and the recorded size
    // must both stay the same.
    EXPECT_EQ(text, abans);
    EXPECT_EQ(mida, strlen("Attribute equal to riu") + 1);
    Allibera(s);
    s = Crea({{0, EQ, "a much longer value"}});
    EXPECT_EQ(Text(s, nullptr, nullptr, SELECCIO_TEXT_LLARG), "Attribute equal to a much longer value");
    // This text has 38 characters and does not fit, so the block grows to 39 bytes. The address is
    // not compared, because growing may move it.
    EXPECT_EQ(mida, strlen("Attribute equal to a much longer value") + 1);
    Allibera(s);
    s = Crea({});
    EXPECT_EQ(Text(s, nullptr, nullptr, SELECCIO_TEXT_CURT), "");
    Allibera(s);
}

// A condition on a field of a linked table becomes a list of the main table's keys whose linked records
// satisfy it; on SQLite it selects what the evaluation over the handle selects.
TEST_F(SQL, ConditionsOnLinkedTablesBecomeListsOfKeys)
{
    // The key CODI has one decimal and its records are in the order 3, 1, 2. The expected key
    // lists follow this order, which is why 3 comes before 2 in them.
    tvtest::WriteFile(dir + "/comarques.dbf", FesDBF({{"CODI", 'N', 4, 1}, {"NOM", 'C', 8}, {"SUP", 'N', 5}},
                                                     {" 3.0Osona   1260", " 1.0Garraf   185", " 2.0Selva    995"}));
    // Columns 0 and 1 are ID and the other four COM. The keys cover a different spelling of a
    // number (2.0), one without a linked record (9), a blank one and a repeated one (1).
    std::vector<std::string> regs = {" 1   1", " 2 2.0", " 3   9", " 4    ", " 5   3", " 6   1"};
    tvtest::WriteFile(dir + "/municipis.dbf", FesDBF({{"ID", 'N', 2}, {"COM", 'N', 4}}, regs));
    BD_TAULA bd;
    InicialitzaBD(&bd, BD_DBF, LlegeixCapcaleraBDXP(W(dir + "/municipis.dbf").c_str(), 0), 0);
    BD_TAULA t;
    InicialitzaBD(&t, BD_DBF, LlegeixCapcaleraBDXP(W(dir + "/comarques.dbf").c_str(), 0), RELACIO_N_1_DICC);
    // Links field 0 of the second table, CODI, to field 1 of the main one, COM. bd has to be set
    // up before this call, because its field is taken from it.
    ASSERT_EQ(AfegeixTaulaAssociadaCamp(&t, 0, &DonaBDXPDeBD(&bd)->Camp[1], nullptr, nullptr), 0);
    BaseSQLite base;
    std::vector<std::vector<std::string>> files;
    for (auto &r : regs) files.push_back({r.substr(0, 2), r.substr(2)});
    base.Carrega("municipis", {"ID", "COM"}, {'N', 'N'}, files);
    struct Cas {
        int camp;
        uint8_t op;
        const char *valor;
        const char *sql;
    } casos[] = {
        {1, EQ, "Garraf", "COM=1 "},
        {2, GT, "900", "(COM=3 OR COM=2 )"},
        {1, NO_EQ, "Garraf", "(COM=3 OR COM=2 )"},
        {1, EQ, "Cap", "1=0 "},
        {1, EQ_SUBCADENA, "a", "(COM=3 OR COM=1 OR COM=2 )"},
    };
    for (const Cas &c : casos) {
        SELECCIO_REGISTRES *s = Crea({{c.camp, c.op, c.valor}});
        CONDICIO_SELECCIO *cond = &s->condicio[0];
        // The path that came with the condition is released before another one is put in its
        // place.
        AlliberaAccesACampBD4(&cond->acces);
        // These hold CONDICIO_PER_NOM instead of indexes, so the two steps set below are what
        // leads to the field.
        cond->taula = cond->camp = CONDICIO_PER_NOM;
        // Allocated with malloc because from here on the path belongs to the condition and goes
        // with the selection.
        cond->acces.pas = (PAS_ACCES_CAMP_BD4 *)malloc(2 * sizeof(PAS_ACCES_CAMP_BD4));
        cond->acces.n_passos = 2;
        // The first step goes through field 1, COM, to its first associated table; the second ends
        // at field camp of that table, with -1 for no further link.
        cond->acces.pas[0] = {1, 0};
        cond->acces.pas[1] = {(uint32_t)c.camp, -1};
        std::string sql = Text(s, nullptr, &bd, SELECCIO_SQL_NOM_CAMP);
        EXPECT_EQ(sql, c.sql);
        // Converting the condition alone must give the same text as the selection that holds only
        // it. The earlier result is already copied in sql, so reusing the block here does no harm.
        EXPECT_EQ(ConverteixCondicioEnllacadaASQL(&text, &mida, &bd, cond), 0);
        EXPECT_STREQ(text, c.sql);
        uint32_t n = 0;
        int32_t *r = nullptr;
        ASSERT_EQ(AplicaSeleccioRegistres(nullptr, &bd, s, nullptr, &n, &r), 0);
        std::string error;
        // For NO_EQ Garraf the keys are 3 and 2, which select records 4 and 1. The records with
        // key 9 or a blank key are left out, since they have no linked record that could satisfy
        // the condition.
        EXPECT_EQ(base.Selecciona("municipis", sql, &error), std::vector<int32_t>(r, r + n)) << sql;
        EXPECT_EQ(error, "");
        free(r);
        Allibera(s);
    }
    AlliberaBD(&bd);
}

} // namespace
