// Cell writers, record copy by field names and code tables; every table written is read back with dbfread
// and the code table's values compared with sqlite3's DISTINCT ... ORDER BY over the same rows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "dbf_util.h"
#include "sqlite_util.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// The raw cells of one field, one repr() per record, as dbfread reads them.
std::vector<std::string> CellesCampCella(const std::string &cami, const std::string &camp)
{
    // raw=True yields the stored bytes, latin-1 turns each byte into one character, and repr adds
    // quotes so that padding blanks stay visible. The field name is pasted into the Python source,
    // so it must not contain a quote.
    return LiniesPython("import sys, dbfread\nfor r in dbfread.DBF(sys.argv[1], raw=True): print(repr(r['" + camp +
                            "'].decode('latin-1')))",
                        {cami});
}

class Cella : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("cella");
        cami = dir + "/t.dbf";
        // Eight identical records of 6 + 8 + 1 + 4 = 19 characters, so a cell changed by a test
        // stands out against its neighbours.
        tvtest::WriteFile(cami, FesDBF({{"NOM", 'C', 6}, {"X", 'N', 8, 2}, {"L", 'L', 1}, {"Y", 'N', 4}},
                                       std::vector<std::string>(8, "abcdef    1.00T   7")));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir, cami;
};

// Text too long for a 'C' field is cut, while a number too wide is refused. With com_text 0 a
// number is rewritten with the field's decimals, so "3.14159" in N 8.2 gives "    3.14"; with
// com_text 1 its characters are kept, trimmed and right-aligned, giving " 3.14159". Text that is
// no number becomes blanks.
TEST_F(Cella, ValuesAreFormattedByTheFieldAndNumbersThatDoNotFitAreRefused)
{
    CAMP_BDXP c = {}, n = {}, y = {}, l = {};
    OmpleCampBDXP(&c, "NOM", nullptr, 'C', 6, 0, 1);
    OmpleCampBDXP(&n, "X", nullptr, 'N', 8, 2, 1);
    OmpleCampBDXP(&y, "Y", nullptr, 'N', 4, 0, 1);
    OmpleCampBDXP(&l, "L", nullptr, 'L', 1, 0, 1);
    struct Cas {
        const CAMP_BDXP *camp;
        const char *valor;
        uint8_t com_text;
        bool accepta;
        std::string cella;
    } casos[] = {
        {&c, "ab", 0, true, "ab    "},
        {&c, "abcdefgh", 0, true, "abcdef"},
        {&n, "3.14159", 0, true, "    3.14"},
        {&n, "abc", 0, true, "        "},
        {&n, "3.14159", 1, true, " 3.14159"},
        {&n, "-12345.5", 0, false, ""}, // "-12345.50" is 9 characters
        {&y, "123456", 0, false, ""},
        {&y, "12345", 1, false, ""},
        {&y, " 42 ", 1, true, "  42"},
        {&l, "", 0, true, " "},
    };
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.valor);
        char cella[16];
        // The 'Q' filling exposes a missing blank or terminator; 16 bytes hold the widest field
        // here, 8 characters, and its final null.
        memset(cella, 'Q', sizeof cella);
        bool accepta = FormataValorCella(cella, k.camp, k.valor, k.com_text);
        EXPECT_EQ(accepta, k.accepta);
        // After a refusal the content of the buffer is left unchecked, so callers should not count
        // on it.
        if (k.accepta) {
            EXPECT_EQ(std::string(cella), k.cella);
        }
    }
}

TEST_F(Cella, CellAndStagedWritesReachTheFile)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    BDXP *b = LlegeixCapcaleraBDXP(W(cami).c_str(), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(EscriuValorCella(b, 0, 0, "ab", 0), 1) << DarreraCaixa();
    EXPECT_EQ(EscriuValorCella(b, 1, 1, "3.14159", 0), 1);
    EXPECT_EQ(EscriuValorCella(b, 2, 2, "", 0), 1);
    // One value for several records: it is formatted once while preparing, then each write puts
    // the same cell in the record named by p.registre, here 5, 6 and 7.
    ESCRIPTURA_COLUMNA p = {b, 0, 5, "X", 0, ESCRIPTURA_COLUMNA_PREPARA_I_FORMATA};
    ASSERT_EQ(EscriuColumnaPerEtapes(&p), 1);
    p.mode = ESCRIPTURA_COLUMNA_ESCRIU;
    for (uint32_t r = 5; r <= 7; r++) {
        p.registre = r;
        EXPECT_EQ(EscriuColumnaPerEtapes(&p), 1);
    }
    p.mode = ESCRIPTURA_COLUMNA_ACABA;
    EXPECT_EQ(EscriuColumnaPerEtapes(&p), 1);
    // One value per record: nothing is formatted while preparing, and each later call formats and
    // writes its own value. The test never changes q.registre, yet "xy" is expected in record 4,
    // so the call itself moves on from record 3.
    ESCRIPTURA_COLUMNA q = {b, 0, 3, nullptr, 0, ESCRIPTURA_COLUMNA_PREPARA};
    ASSERT_EQ(EscriuColumnaPerEtapes(&q), 1);
    q.mode = ESCRIPTURA_COLUMNA_FORMATA_I_ESCRIU;
    q.valor = "abcdef";
    EXPECT_EQ(EscriuColumnaPerEtapes(&q), 1);
    q.valor = "xy";
    EXPECT_EQ(EscriuColumnaPerEtapes(&q), 1);
    q.mode = ESCRIPTURA_COLUMNA_ACABA;
    EXPECT_EQ(EscriuColumnaPerEtapes(&q), 1);
    // Record 0 comes from the single write, 3 and 4 from q, and 5 to 7 from p. Records 1 and 2
    // were not written in this field and keep their first text.
    EXPECT_EQ(CellesCampCella(cami, "NOM"), (std::vector<std::string>{"'ab    '", "'abcdef'", "'abcdef'", "'abcdef'",
                                                                    "'xy    '", "'X     '", "'X     '", "'X     '"}));
    EXPECT_EQ(CellesCampCella(cami, "X")[1], "'    3.14'");
    EXPECT_EQ(CellesCampCella(cami, "L")[2], "' '");

    // Refusals leave the file as it was: a field out of range, a number too wide, a file open read-only.
    std::string abans = tvtest::ReadFile(cami);
    tvtest::ResetUser();
    EXPECT_EQ(EscriuValorCella(b, 9, 0, "1", 0), 0);
    EXPECT_TRUE(AlgunaCaixaConte("Uncorrect field index.")) << DarreraCaixa();
    EXPECT_EQ(EscriuValorCella(b, 3, 0, "123456", 0), 0);
    EXPECT_TRUE(AlgunaCaixaConte("This field only admits 4 characters.")) << DarreraCaixa();
    // The table is reopened read-only, so the values below are valid and it is the write itself
    // that fails.
    strcpy(b->ModeLectura, "rb");
    ASSERT_EQ(ObreFitxerBDXP(b, -1), 0);
    tvtest::ResetUser();
    EXPECT_EQ(EscriuValorCella(b, 0, 0, "zz", 0), 0);
    EXPECT_TRUE(AlgunaCaixaConte("Write error.")) << DarreraCaixa();
    ESCRIPTURA_COLUMNA r = {b, 0, 0, "zz", 0, ESCRIPTURA_COLUMNA_PREPARA_I_FORMATA};
    // Preparing succeeds even on a read-only file, since it does not write; the failure appears at
    // the write stage. The finishing stage is still run after it.
    ASSERT_EQ(EscriuColumnaPerEtapes(&r), 1);
    r.mode = ESCRIPTURA_COLUMNA_ESCRIU;
    EXPECT_EQ(EscriuColumnaPerEtapes(&r), 0);
    r.mode = ESCRIPTURA_COLUMNA_ACABA;
    EscriuColumnaPerEtapes(&r);
    // Closing comes before the comparison so that anything still buffered would reach the file and
    // be noticed.
    TancaIAlliberaBDXP(b);
    EXPECT_EQ(tvtest::ReadFile(cami), abans);
}

// Fields are paired by name without regard to case, whatever their order, and converted to the
// destination's type and width. Z has no partner in the origin and must come out blank.
TEST_F(Cella, RecordCopyByFieldNames)
{
    BDXP *o = CreaBDXP(4), *d = CreaBDXP(5);
    ASSERT_TRUE(o && d);
    OmpleCampBDXP(&o->Camp[0], "NOM", nullptr, 'C', 5, 0, 1);
    OmpleCampBDXP(&o->Camp[1], "X", nullptr, 'N', 6, 1, 1);
    OmpleCampBDXP(&o->Camp[2], "Y", nullptr, 'N', 6, 0, 1);
    OmpleCampBDXP(&o->Camp[3], "D", nullptr, 'D', 8, 0, 1);
    OmpleCampBDXP(&d->Camp[0], "y", nullptr, 'N', 3, 0, 1);   // narrower: takes the number when it fits
    OmpleCampBDXP(&d->Camp[1], "nom", nullptr, 'N', 8, 2, 1); // C into N
    OmpleCampBDXP(&d->Camp[2], "X", nullptr, 'C', 4, 0, 1);   // N into C
    OmpleCampBDXP(&d->Camp[3], "D", nullptr, 'D', 8, 0, 1);
    OmpleCampBDXP(&d->Camp[4], "Z", nullptr, 'C', 2, 0, 1);
    // Called once all fields are filled, because the record sizes used below depend on their
    // widths. Both add up to 26 bytes: the deletion flag plus 25 characters.
    PreparaCapcaleraBDXP(o);
    PreparaCapcaleraBDXP(d);
    struct Cas {
        std::string origen, desti;
        int resultat;
    } casos[] = {
        {"     " "  12.5" "    42" "20240131", " 42" "    0.00" "12.5" "20240131" "  ", 1},
        {"     " "  12.5" "  4242" "20240131", "   " "    0.00" "12.5" "20240131" "  ", 0}, // 4242 is wider than 3
        {"3.25 " "  12.5" "    42" "        ", " 42" "    3.25" "12.5" "        " "  ", 1},
    };
    // A result of 0 does not mean the copy stopped: in the second case 4242 leaves "y" blank, but
    // the other fields are still converted. A blank NOM becomes 0.00 in the numeric "nom".
    for (const Cas &k : casos) {
        SCOPED_TRACE(k.origen);
        // The destination starts full of 'Q', so a byte the copy forgets, the deletion flag
        // included, fails the comparison.
        std::string ro = " " + k.origen, rd(d->BytesPerRegistre, 'Q');
        ASSERT_EQ(ro.size(), o->BytesPerRegistre);
        EXPECT_EQ(CopiaRegistrePerNomsCamps(d, rd.data(), o, ro.data()), k.resultat);
        EXPECT_EQ(rd, " " + k.desti);
    }
    AlliberaBDXP(o);
    AlliberaBDXP(d);
}

// Codes count up from 0 in the order of the sorted distinct values. The cell width of the code is
// checked apart: ten distinct letters give codes 0 to 9, yet the first is expected as ' 0', two
// characters wide.
TEST_F(Cella, CodeTablesNumberTheDistinctValuesOfSqlite)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    struct Cas {
        std::vector<std::string> valors;
        uint8_t com_text;
        std::string codi;
    } casos[] = {
        {{"C", "A", "B", "A", "C"}, 0, "'0'"},
        {{"j", "i", "h", "g", "f", "e", "d", "c", "b", "a", "a"}, 0, "' 0'"},
        {{"  3.5", "-2", "10", "3.50", "x"}, 0, "'0'"},
        {{"  3.5", "-2", "10", "3.50"}, 1, "'0'"},
    };
    int k = 0;
    for (const Cas &c : casos) {
        SCOPED_TRACE(k);
        bool num = c.valors[0] == "  3.5";
        std::vector<std::string> regs;
        // The column has no declared type, so SQLite keeps quoted cells as text and bare values as
        // numbers, and sorts them accordingly.
        std::string sql = "CREATE TABLE t(v);";
        for (auto &v : c.valors) {
            // Numeric texts are right-aligned in 5 characters; a longer one would make the
            // unsigned subtraction wrap.
            std::string cella = num ? std::string(5 - v.size(), ' ') + v : v;
            regs.push_back(cella);
            // As text, "  3.5" and " 3.50" are two values; as numbers they are one. The "x" is
            // left out of the numeric rows, so it must get no code.
            if (!num || c.com_text) sql += "INSERT INTO t VALUES('" + cella + "');";
            else if (v != "x") sql += "INSERT INTO t VALUES(" + v + ");";
        }
        // Both names carry the same number, as k is increased after its last use here.
        std::string origen = dir + "/o" + std::to_string(k) + ".dbf", codis = dir + "/c" + std::to_string(k++) + ".dbf";
        tvtest::WriteFile(origen, FesDBF({{"V", num ? 'N' : 'C', num ? 5u : 1u, (uint8_t)(num ? 1 : 0)}}, regs));
        ASSERT_EQ(CreaTaulaCodisValors(W(origen).c_str(), 0, W(codis).c_str(), c.com_text), 1) << DarreraCaixa();
        std::vector<std::string> esperat;
        int i = 0;
        // As numbers the third case gives -2.0, 3.5 and 10.0, printed as the 5.1 field stores
        // them. As text the fourth gives -2, 10, 3.5 and 3.50, ordered by characters, where a
        // leading blank sorts before a digit.
        for (auto &v : FilesSqlite(sql + (num && !c.com_text ? "SELECT DISTINCT printf('%5.1f', v) FROM t ORDER BY v;"
                                                               : "SELECT DISTINCT v FROM t ORDER BY v;")))
            esperat.push_back(std::to_string(i++) + " " + v);
        auto files = LiniesPython("import sys, dbfread\nfor r in dbfread.DBF(sys.argv[1], raw=True): "
                                  "print(int(r['CODI_N']), r['V'].decode('latin-1'))",
                                  {codis});
        EXPECT_EQ(files, esperat);
        EXPECT_EQ(CellesCampCella(codis, "CODI_N")[0], c.codi);
    }
    // No values: no code table; one table for both: refused.
    std::string buida = dir + "/b.dbf", codis = dir + "/cb.dbf";
    tvtest::WriteFile(buida, FesDBF({{"V", 'C', 1}}, {}));
    tvtest::ResetUser();
    // An empty table still returns 1, with a message and no file left behind, so success does not
    // guarantee that the code table exists.
    EXPECT_EQ(CreaTaulaCodisValors(W(buida).c_str(), 0, W(codis).c_str(), 0), 1);
    EXPECT_TRUE(AlgunaCaixaConte("Thesaurus have no record and will be deleted.")) << DarreraCaixa();
    EXPECT_FALSE(fs::exists(codis));
    EXPECT_EQ(CreaTaulaCodisValors(W(buida).c_str(), 0, W(buida).c_str(), 0), 0);
    EXPECT_TRUE(AlgunaCaixaConte("cannot be equal.")) << DarreraCaixa();
}

TEST_F(Cella, SuffixOfTheAttributeTable)
{
    struct Cas {
        const char *extensio, *sufix;
    } casos[] = {{".PNT", "T.dbf"}, {"pnt", "T.dbf"}, {"arc", "A.dbf"}, {".Nod", "N.dbf"},
                 {"pol", "P.dbf"},  {"vec", ""},      {"", ""}};
    // The extension is accepted with or without its dot and in either case; an unknown or empty
    // one gives an empty suffix.
    for (const Cas &c : casos) EXPECT_STREQ(DonaSufixDBFTopologia(c.extensio), c.sufix) << c.extensio;
    int32_t v[] = {1, 2, 3, 4};
    // The pointer names the element that receives the sum, and the count says how many before it
    // are added: 4 + 1 + 2 + 3 = 10. That many elements must exist before it.
    SumaAnteriors(&v[3], 3);
    EXPECT_EQ(v[3], 10);
}

} // namespace
