// The physical join of two DBF tables, compared with sqlite3's JOIN and LEFT JOIN of the same rows; every
// result is read back with dbfread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_join.h"
#include "dbf_util.h"
#include "general/missatge.h"
#include "sqlite_util.h"
#include "file_size_limit.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// Table 1: ID N 5, K C 3, NOM C 4, X N 10 3. Table 2: K C 3, V N 6 2, nom C 4, X N 10 3.
struct FilesJoin {
    // Vectors of one table run in parallel: k1[i] and x1[i] are the unpadded cells of record i. ID
    // and NOM have no vector, since Escriu derives them from the index.
    std::vector<std::string> k1, x1, k2, x2, v2;
};

// The fixed seed makes the rows repeatable. Both tables draw from one sequence, so changing n1
// also changes the rows of table 2.
FilesJoin GeneraJoin(uint32_t n1, uint32_t n2)
{
    FilesJoin d;
    uint32_t s = 777;
    // The low bits of a generator modulo 2^32 have very short periods (the lowest one just
    // alternates), so they are dropped before the modulo 7.
    auto g = [&]() { return (s = s * 1103515245u + 12345u) >> 8; };
    // Keys that are easily confused: they differ by case, by length or by the side of the blank.
    // At width 3, "c " becomes "c  " and " c" becomes " c ", which must not match.
    const char *claus[] = {"a", "ab", "AB", "", "b", "c ", " c"};
    // "1" and "1.000" are one number in two spellings, while "x" and the empty cell are no number
    // at all. Both arrays have 7 entries, the divisor used below.
    const char *xs[] = {"1", "1.000", "-2.9e+301", "x", "", "2.5", "-0"};
    for (uint32_t i = 0; i < n1; i++) {
        d.k1.push_back(claus[g() % 7]);
        d.x1.push_back(xs[g() % 7]);
    }
    for (uint32_t i = 0; i < n2; i++) {
        d.k2.push_back(claus[g() % 7]);
        d.x2.push_back(xs[g() % 7]);
        // V has 6 characters with 2 decimals, so record 999 ("999.25") is the last one that fits.
        d.v2.push_back(std::to_string(i) + ".25");
    }
    return d;
}

// Both helpers need s.size() <= w. With a longer text the unsigned subtraction wraps to a huge
// count and the string constructor throws.
std::string Dreta(const std::string &s, size_t w) { return std::string(w - s.size(), ' ') + s; }
std::string Esquerra(const std::string &s, size_t w) { return s + std::string(w - s.size(), ' '); }

class Join : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("join");
    }
    void TearDown() override { fs::remove_all(dir); }
    // Writes the same rows twice, as DBF files and as an SQL script, so any change to a cell's
    // format must be made in both halves or the comparison stops meaning anything.
    void Escriu(const FilesJoin &d)
    {
        std::vector<std::string> r1, r2;
        for (size_t i = 0; i < d.k1.size(); i++)
            r1.push_back(Dreta(std::to_string(i), 5) + Esquerra(d.k1[i], 3) + Esquerra("n" + std::to_string(i % 10), 4) +
                         Dreta(d.x1[i], 10));
        for (size_t i = 0; i < d.k2.size(); i++)
            r2.push_back(Esquerra(d.k2[i], 3) + Dreta(d.v2[i], 6) + Esquerra("m" + std::to_string(i % 10), 4) +
                         Dreta(d.x2[i], 10));
        std::string b1 = FesDBF({{"ID", 'N', 5}, {"K", 'C', 3}, {"NOM", 'C', 4}, {"X", 'N', 10, 3}}, r1);
        // The header takes 32 + 4 * 32 + 1 = 161 bytes and a record 1 + 5 + 3 + 4 + 10 = 23, so
        // offset 207 is the mark of the record with ID 2. With fewer than three records that byte
        // would not belong to such a record.
        if (r1.size() > 2) b1[161 + 2 * 23] = '*'; // a deleted main record takes part with its mark
        tvtest::WriteFile(dir + "/t1.dbf", b1);
        tvtest::WriteFile(dir + "/t2.dbf",
                          FesDBF({{"K", 'C', 3}, {"V", 'N', 6, 2}, {"nom", 'C', 4}, {"X", 'N', 10, 3}}, r2));
        // The same rows for sqlite3: raw cells, and the numbers where a cell reads as one.
        std::string sql = "CREATE TABLE t1(rid, ID, K, NOM, X, XN); CREATE TABLE t2(rid, K, V, NOM, X, XN);";
        // The whole text has to be consumed by strtod: "1.000" gives 1, while "x" and "" give
        // NULL, which equals nothing in SQL. Seventeen significant digits bring a double back
        // unchanged.
        auto num = [](const std::string &x) {
            char *fi;
            double v = strtod(x.c_str(), &fi);
            return x.empty() || *fi ? std::string("NULL") : FormataText("%.17g", v);
        };
        // Text columns receive the padded cells, so that the lines sqlite3 prints can be compared
        // character by character with the raw cells of the DBF. rid keeps the record order for
        // ORDER BY.
        for (size_t i = 0; i < d.k1.size(); i++)
            sql += FormataText("INSERT INTO t1 VALUES(%zu,'%s','%s','%s','%s',%s);", i, Dreta(std::to_string(i), 5).c_str(),
                               Esquerra(d.k1[i], 3).c_str(), Esquerra("n" + std::to_string(i % 10), 4).c_str(),
                               Dreta(d.x1[i], 10).c_str(), num(d.x1[i]).c_str());
        for (size_t i = 0; i < d.k2.size(); i++)
            sql += FormataText("INSERT INTO t2 VALUES(%zu,'%s','%s','%s','%s',%s);", i, Esquerra(d.k2[i], 3).c_str(),
                               Dreta(d.v2[i], 6).c_str(), Esquerra("m" + std::to_string(i % 10), 4).c_str(),
                               Dreta(d.x2[i], 10).c_str(), num(d.x2[i]).c_str());
        files_sql = sql;
    }
    // Returns the field names as the first line and then one line per record that is not deleted.
    // raw=True keeps the blanks of each cell, so padding is compared too.
    std::vector<std::string> Resultat(const std::string &cami)
    {
        return LiniesPython("import sys, dbfread\nt = dbfread.DBF(sys.argv[1], raw=True)\nprint('|'.join(t.field_names))\n"
                            "for r in t: print('|'.join(v.decode('latin-1') for v in r.values()))",
                            {cami});
    }
    std::string dir, files_sql;
};

TEST_F(Join, ResultsAreThoseOfSqlite)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    FilesJoin d = GeneraJoin(120, 40);
    Escriu(d);
    // Result: ID, K, NOM from table 1; V and nom from table 2 (nom gets a name of its own), in map order.
    CORRESPONDENCIA_CAMP mapa[] = {{0, 0}, {1, 1}, {2, 4}, {1, 2}, {2, 3}};
    // A map entry is a source field and its position in the result; the first three belong to
    // table 1 and the last two to table 2. So {2, 4} sends NOM of table 1 to the last column.
    // IFNULL turns the missing side of a LEFT JOIN into blanks as wide as V (6) and nom (4).
    const std::string cols = "t1.ID, t1.K, IFNULL(t2.V, '      '), IFNULL(t2.NOM, '    '), t1.NOM";
    // The names clash although their case differs: nom comes first in the result and stays as it
    // is, and NOM, in the last position, becomes NOM2.
    const std::string cap = "ID|K|V|nom|NOM2";
    // clau1 and clau2 are zero-based field indexes, 1 and 0 for K, 3 and 3 for X. sense_parella
    // set to 1 keeps main records without a match, as LEFT JOIN does.
    struct Cas {
        uint32_t clau1, clau2;
        uint8_t tipus, sense_parella;
        std::string sql;
    } casos[] = {
        {1, 0, JOIN_TOTES_LES_PARELLES, 0, "SELECT " + cols + " FROM t1 JOIN t2 ON t1.K = t2.K ORDER BY t1.rid, t2.rid;"},
        {1, 0, JOIN_TOTES_LES_PARELLES, 1, "SELECT " + cols + " FROM t1 LEFT JOIN t2 ON t1.K = t2.K ORDER BY t1.rid, t2.rid;"},
        {1, 0, JOIN_UNA_PARELLA, 1,
         "SELECT " + cols + " FROM t1 LEFT JOIN t2 ON t2.rid = (SELECT MIN(rid) FROM t2 WHERE t2.K = t1.K) ORDER BY t1.rid;"},
        // Numeric keys: equal numbers match whatever their text; cells that are no number never match.
        {3, 3, JOIN_TOTES_LES_PARELLES, 1, "SELECT " + cols + " FROM t1 LEFT JOIN t2 ON t1.XN = t2.XN ORDER BY t1.rid, t2.rid;"},
    };
    int n = 0;
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.sql);
        std::string r = dir + "/r" + std::to_string(n++) + ".dbf";
        ASSERT_EQ(JoinFisicDBFIRP(W(dir + "/t1.dbf").c_str(), W(dir + "/t2.dbf").c_str(), W(r).c_str(), 1, &c.clau1,
                                  &c.clau2, 3, 2, mapa, c.tipus, c.sense_parella, 1, 0, nullptr, 1),
                  1)
            << DarreraCaixa();
        // dbfread leaves out deleted records: those of main record 2.
        std::vector<std::string> esperat = {cap};
        // ID is the first column, right-aligned in 5 characters, so this prefix picks out exactly
        // record 2 and not 12 or 20.
        for (auto &l : FilesSqlite(files_sql + c.sql))
            if (l.compare(0, 5, "    2") != 0) esperat.push_back(l);
        EXPECT_EQ(Resultat(r), esperat);
        // Each result record carries the deletion mark of its main record.
        std::string bytes = tvtest::ReadFile(r);
        // Header length and record length are little-endian 16-bit values at bytes 8 and 10 of a
        // DBF. The casts keep bytes above 127 from being sign-extended.
        uint32_t off = (uint8_t)bytes[8] | (uint8_t)bytes[9] << 8, l = (uint8_t)bytes[10] | (uint8_t)bytes[11] << 8;
        // The mark is the first byte of a record and ID follows it. The bound skips a tail shorter
        // than a record, such as an end-of-file byte.
        for (size_t p = off; p + l <= bytes.size(); p += l)
            EXPECT_EQ(bytes[p] == '*', bytes.substr(p + 1, 5) == "    2") << p;
    }
}

TEST_F(Join, KeyWidthsListsAndEmptyResults)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    tvtest::WriteFile(dir + "/a.dbf", FesDBF({{"K", 'C', 5}}, {"ABC  ", "ABCDE", "ab   "}));
    // The last character of each row is V, so the keys are "ABC", "AB ", "ABC" and "ABC".
    tvtest::WriteFile(dir + "/b.dbf", FesDBF({{"K", 'C', 3}, {"V", 'C', 1}}, {"ABC1", "AB 2", "ABC3", "ABC4"}));
    uint32_t k1 = 0, k2 = 0;
    CORRESPONDENCIA_CAMP mapa[] = {{0, 0}, {1, 1}};
    // Widths differ: only without validation. ABC and two blanks matches ABC; ABCDE and ab match nothing.
    LLISTA_REGISTRES llista = {0, 3, nullptr};
    // The fields of the list are capacity, count and array. The count must already be the number
    // of main records, 3, when the list is initialized; the join below then takes all of them in
    // order.
    ASSERT_EQ(InicialitzaLlistaRegistres(&llista), 1);
    ASSERT_EQ(JoinFisicDBFIRP(W(dir + "/a.dbf").c_str(), W(dir + "/b.dbf").c_str(), W(dir + "/r.dbf").c_str(), 1, &k1, &k2,
                              1, 1, mapa, JOIN_TOTES_LES_PARELLES, 1, 0, 0, &llista, 1),
              1)
        << DarreraCaixa();
    EXPECT_EQ(Resultat(dir + "/r.dbf"), (std::vector<std::string>{"K|V", "ABC  |1", "ABC  |3", "ABC  |4", "ABCDE| ", "ab   | "}));
    // On return the list holds the main record behind each result record: record 0 three times for
    // its three matches, then 1 and 2 once each as unmatched.
    EXPECT_EQ(std::vector<uint32_t>(llista.registres, llista.registres + llista.n), (std::vector<uint32_t>{0, 0, 0, 1, 2}));
    // Without the unmatched records, their entries leave the list with them: one entry per result record.
    BuidaLlistaRegistres(&llista);
    llista.n = 3;
    ASSERT_EQ(InicialitzaLlistaRegistres(&llista), 1);
    ASSERT_EQ(JoinFisicDBFIRP(W(dir + "/a.dbf").c_str(), W(dir + "/b.dbf").c_str(), W(dir + "/d.dbf").c_str(), 1, &k1, &k2,
                              1, 1, mapa, JOIN_TOTES_LES_PARELLES, 0, 0, 0, &llista, 1),
              1)
        << DarreraCaixa();
    EXPECT_EQ(Resultat(dir + "/d.dbf"), (std::vector<std::string>{"K|V", "ABC  |1", "ABC  |3", "ABC  |4"}));
    EXPECT_EQ(std::vector<uint32_t>(llista.registres, llista.registres + llista.n), (std::vector<uint32_t>{0, 0, 0}));
    // Restricted to main records 1 and 2: nothing matches, and without keep-empty no table remains.
    BuidaLlistaRegistres(&llista);
    llista.n = 3;
    ASSERT_EQ(InicialitzaLlistaRegistres(&llista), 1);
    llista.registres[0] = 1;
    llista.registres[1] = 2;
    llista.n = 2;
    tvtest::ResetUser();
    // An empty result is not a failure: the call returns 1 and reports it in a message. The result
    // path has no extension here, so both possible names are checked below.
    ASSERT_EQ(JoinFisicDBFIRP(W(dir + "/a.dbf").c_str(), W(dir + "/b.dbf").c_str(), W(dir + "/s").c_str(), 1, &k1, &k2, 1,
                              1, mapa, JOIN_TOTES_LES_PARELLES, 0, 0, 1, &llista, 0),
              1);
    EXPECT_TRUE(AlgunaCaixaConte("Output table has no records.")) << DarreraCaixa();
    EXPECT_FALSE(fs::exists(dir + "/s.dbf"));
    EXPECT_FALSE(fs::exists(dir + "/s"));
    EXPECT_EQ(llista.n, 0u);
    BuidaLlistaRegistres(&llista);

    // No key pairs: every record of table 2 matches.
    ASSERT_EQ(JoinFisicDBFIRP(W(dir + "/a.dbf").c_str(), W(dir + "/b.dbf").c_str(), W(dir + "/n.dbf").c_str(), 0, nullptr,
                              nullptr, 1, 1, mapa, JOIN_TOTES_LES_PARELLES, 0, 0, 0, nullptr, 1),
              1);
    // One line of field names plus 3 * 4 = 12 pairs.
    EXPECT_EQ(Resultat(dir + "/n.dbf").size(), 1u + 3 * 4);

    // A list that cannot grow is left whole.
    uint32_t un = 7;
    // A capacity of 4294967295 plus 1 wraps to 0 in 32 bits, so the call has to refuse. The array
    // is a local variable, which must never reach a reallocation.
    LLISTA_REGISTRES plena = {UINT32_MAX, 1, &un};
    tvtest::ResetUser();
    EXPECT_EQ(AmpliaLlistaRegistres(&plena, 1), 0);
    EXPECT_EQ(plena.n, 1u);
    EXPECT_EQ(plena.capacitat, UINT32_MAX);
    EXPECT_EQ(plena.registres, &un);
    EXPECT_TRUE(AlgunaCaixaConte("Out of memory")) << DarreraCaixa();
}

TEST_F(Join, RefusalsWriteNothing)
{
    FilesJoin d = GeneraJoin(5, 5);
    Escriu(d);
    tvtest::WriteFile(dir + "/r.dbf", "old result");
    // The cases below keep raw pointers into these strings, so they must be named variables that
    // outlive the loop; a temporary from W would be gone by then.
    std::string t1 = W(dir + "/t1.dbf"), t2 = W(dir + "/t2.dbf"), r = W(dir + "/r.dbf");
    uint32_t k1 = 1, k2 = 0, k9 = 9, kx = 3;
    // The join is called with one field from each table, so the valid result positions are 0 and
    // 1. repetit writes position 0 twice, fora asks for position 7, and origen reads field 8 of a
    // table that has 4.
    CORRESPONDENCIA_CAMP bo[] = {{0, 0}, {1, 1}}, repetit[] = {{0, 0}, {1, 0}}, fora[] = {{0, 0}, {1, 7}},
                         origen[] = {{0, 0}, {8, 1}};
    struct Cas {
        const char *a, *b, *res;
        const uint32_t *c1, *c2;
        const CORRESPONDENCIA_CAMP *mapa;
        uint8_t valida;
        std::string missatge;
    } casos[] = {
        {t1.c_str(), t1.c_str(), r.c_str(), &k1, &k2, bo, 1, "cannot be equal."},
        {t1.c_str(), t2.c_str(), t1.c_str(), &k1, &k2, bo, 1, "cannot be equal."},
        {t1.c_str(), t2.c_str(), r.c_str(), &k9, &k2, bo, 0, "Specified key field is wrong."},
        {t1.c_str(), t2.c_str(), r.c_str(), &k1, &kx, bo, 1, "Key fields involved in the join are NOT exactly equal."},
        // Destinations are checked with or without validation: they decide where fields are written.
        {t1.c_str(), t2.c_str(), r.c_str(), &k1, &k2, repetit, 0, "Some field involved in the join is wrong."},
        {t1.c_str(), t2.c_str(), r.c_str(), &k1, &k2, fora, 0, "Some field involved in the join is wrong."},
        {t1.c_str(), t2.c_str(), r.c_str(), &k1, &k2, origen, 0, "Some field involved in the join is wrong."},
        {t1.c_str(), t2.c_str(), r.c_str(), &k1, &k2, nullptr, 1, "Invalid pointer. (JoinFisicDBFIRP)."},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.missatge);
        tvtest::ResetUser();
        EXPECT_EQ(JoinFisicDBFIRP(c.a, c.b, c.res, 1, c.c1, c.c2,
                                  1, 1, c.mapa, JOIN_TOTES_LES_PARELLES, 1, c.valida, 0, nullptr, 1),
                  0);
        EXPECT_TRUE(AlgunaCaixaConte(c.missatge)) << DarreraCaixa();
        // The old text is not even a DBF, so any attempt to write the result would show.
        EXPECT_EQ(tvtest::ReadFile(dir + "/r.dbf"), "old result");
    }
    // t1.dbf, t2.dbf and r.dbf: no temporary file stays behind after a refusal.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST_F(Join, AFailedWriteLeavesTheOldResultAndItsRelAsTheyWere)
{
    // Unmatched records are kept, so the result has at least 3000 records of 1 + 5 + 3 + 6 = 15
    // bytes, far beyond the 4096 allowed. The inputs are written before the limit applies.
    Escriu(GeneraJoin(3000, 30));
    std::string antic = FesDBF({{"A", 'C', 1}}, {"x"}), rel = "[VERSIO]\r\nVers=4\r\n";
    tvtest::WriteFile(dir + "/r.dbf", antic);
    tvtest::WriteFile(dir + "/r.rel", rel);
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(4096, [&] {
                  uint32_t k1 = 1, k2 = 0;
                  CORRESPONDENCIA_CAMP mapa[] = {{0, 0}, {1, 1}, {1, 2}};
                  EXPECT_EQ(JoinFisicDBFIRP(W(dir + "/t1.dbf").c_str(), W(dir + "/t2.dbf").c_str(), W(dir + "/r.dbf").c_str(),
                                            1, &k1, &k2, 2, 1, mapa, JOIN_TOTES_LES_PARELLES, 1, 1, 0, nullptr, 1),
                            0);
                  EXPECT_TRUE(AlgunaCaixaConte("r.dbf")) << DarreraCaixa();
              }),
              0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/r.dbf"), antic);
    EXPECT_EQ(tvtest::ReadFile(dir + "/r.rel"), rel);
    std::vector<std::string> noms;
    for (auto &e : fs::directory_iterator(dir)) noms.push_back(e.path().filename().string());
    // Directory iteration has no defined order. The exact list also proves that no partial output
    // is left.
    std::sort(noms.begin(), noms.end());
    EXPECT_EQ(noms, (std::vector<std::string>{"r.dbf", "r.rel", "t1.dbf", "t2.dbf"}));
}

TEST_F(Join, NanKeysMatchNothingAsInSqlite)
{
    // sqlite3 stores a NaN as NULL, and NULL equals nothing: the join of these keys gives 2 rows.
    tvtest::WriteFile(dir + "/a.dbf", FesDBF({{"X", 'N', 6, 1}}, {"   nan", "   1.0", "   NaN", "  -nan"}));
    // The last character is V again, so "  1.00e" is the key "  1.00" with V "e". Comparing text
    // would pair "   nan" with records a and b, and would miss e for the key "   1.0".
    tvtest::WriteFile(dir + "/b.dbf", FesDBF({{"X", 'N', 6, 1}, {"V", 'C', 1}},
                                             {"   nana", "   nanb", "   1.0c", "   NANd", "  1.00e"}));
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    const auto sql = FilesSqlite("CREATE TABLE a(rid, x); CREATE TABLE b(rid, x, v);"
                                 "INSERT INTO a VALUES(0, 0.0/0.0), (1, 1.0), (2, 0.0/0.0), (3, 0.0/0.0);"
                                 "INSERT INTO b VALUES(0, 0.0/0.0, 'a'), (1, 0.0/0.0, 'b'), (2, 1.0, 'c'), (3, 0.0/0.0, 'd'),"
                                 "(4, 1.0, 'e');"
                                 "SELECT b.v FROM a JOIN b ON a.x = b.x ORDER BY a.rid, b.rid;");
    // Pins sqlite3's own answer, so that the expectation built from it cannot be empty or wrong
    // unnoticed.
    ASSERT_EQ(sql, (std::vector<std::string>{"c", "e"}));
    uint32_t k1 = 0, k2 = 0;
    CORRESPONDENCIA_CAMP mapa[] = {{0, 0}, {1, 1}};
    ASSERT_EQ(JoinFisicDBFIRP(W(dir + "/a.dbf").c_str(), W(dir + "/b.dbf").c_str(), W(dir + "/r.dbf").c_str(), 1, &k1, &k2,
                              1, 1, mapa, JOIN_TOTES_LES_PARELLES, 0, 1, 0, nullptr, 1),
              1)
        << DarreraCaixa();
    std::vector<std::string> esperat = {"X|V"};
    // X comes from the main table, so both lines show its spelling "   1.0", even the one matched
    // through "  1.00".
    for (auto &v : sql) esperat.push_back("   1.0|" + v);
    EXPECT_EQ(Resultat(dir + "/r.dbf"), esperat);
}

TEST_F(Join, ACountBeyondTheFileIsRefusedBeforeAnythingIsSized)
{
    // A 2-record table whose header claims 50,000,000 records: the key table would be sized from it.
    std::string b = FesDBF({{"K", 'C', 3}, {"V", 'C', 1}}, {"abc1", "abd2"});
    // Bytes 4 to 7 hold the record count, little-endian: 0x02FAF080 is 50,000,000.
    b[4] = (char)0x80, b[5] = (char)0xF0, b[6] = (char)0xFA, b[7] = (char)0x02;
    tvtest::WriteFile(dir + "/a.dbf", FesDBF({{"K", 'C', 3}}, {"abc"}));
    tvtest::WriteFile(dir + "/b.dbf", b);
    uint32_t k1 = 0, k2 = 0;
    // Both entries read field 0, because a.dbf has no other field and the tables trade places in
    // the second round.
    CORRESPONDENCIA_CAMP mapa[] = {{0, 0}, {0, 1}};
    for (int cas = 0; cas < 2; cas++) {
        SCOPED_TRACE(cas);
        tvtest::ResetUser();
        // The false count is tried first in the second table and then in the main one; the message
        // must name b.dbf both times.
        const std::string t1 = dir + (cas ? "/b.dbf" : "/a.dbf"), t2 = dir + (cas ? "/a.dbf" : "/b.dbf");
        EXPECT_EQ(JoinFisicDBFIRP(W(t1).c_str(), W(t2).c_str(), W(dir + "/r.dbf").c_str(), 1, &k1, &k2, 1, 1, mapa,
                                  JOIN_TOTES_LES_PARELLES, 1, 0, 0, nullptr, 1),
                  0);
        EXPECT_TRUE(AlgunaCaixaConte("Wrong file format found in")) << DarreraCaixa();
        EXPECT_TRUE(AlgunaCaixaConte("b.dbf")) << DarreraCaixa();
        EXPECT_FALSE(fs::exists(dir + "/r.dbf"));
    }
}

} // namespace
