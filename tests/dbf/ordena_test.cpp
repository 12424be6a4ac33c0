// Sorting DBF tables and distinct values of a field, compared with sqlite3's ORDER BY and DISTINCT on the
// same rows, and number cells with the C library's strtod (through python3); sorted tables are read back
// with dbfread or byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_ordena.h"
#include "dbf/lect_dbf.h"
#include "dbf_util.h"
#include "sqlite_util.h"
#include "general/memoria.h"
#include "general/missatge.h"
#include "file_size_limit.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// ID (record number), NOM C 30, X N 7.2: ties in NOM, blanks, non-numbers and negatives in X. NOM is wide
// enough that sorting by NOM and X takes the path of wide keys, and by either alone that of narrow ones.
constexpr size_t kAmpladaNomOrdena = 30;
struct Dades {
    std::vector<std::string> nom, x;
};

Dades Genera(uint32_t n)
{
    Dades d;
    uint32_t s = 12345;
    auto g = [&]() { return (s = s * 1103515245u + 12345u) >> 8; };
    const char *noms[] = {"a", "ab", "b", "", "Z", "ba"};
    for (uint32_t i = 0; i < n; i++) {
        d.nom.push_back(noms[g() % 6]);
        uint32_t k = g() % 10;
        d.x.push_back(k == 0 ? "" : k == 1 ? "x" : std::to_string(((int)(g() % 2000) - 700) / 100.0).substr(0, 7));
    }
    return d;
}

std::string Registre(uint32_t i, const Dades &d)
{
    std::string id = std::to_string(i), x = d.x[i];
    return std::string(5 - id.size(), ' ') + id + d.nom[i] + std::string(kAmpladaNomOrdena - d.nom[i].size(), ' ') +
           std::string(7 - x.size(), ' ') + x;
}

std::vector<std::string> Sqlite(const Dades &d, const std::string &select)
{
    std::string sql = "CREATE TABLE t(ID INTEGER, NOM TEXT, X REAL, XT TEXT);\n";
    for (size_t i = 0; i < d.nom.size(); i++)
        sql += "INSERT INTO t VALUES(" + std::to_string(i) + "," + (d.nom[i].empty() ? "NULL" : "'" + d.nom[i] + "'") + "," +
               (d.x[i].empty() ? "NULL" : "'" + d.x[i] + "'") + ",'" + std::string(7 - d.x[i].size(), ' ') + d.x[i] + "');\n";
    return FilesSqlite(sql + select);
}

class Ordena : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("ordena");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Taula(const std::string &nom, const Dades &d)
    {
        std::vector<std::string> regs;
        for (uint32_t i = 0; i < d.nom.size(); i++) regs.push_back(Registre(i, d));
        std::string bytes = FesDBF({{"ID", 'N', 5}, {"NOM", 'C', (uint32_t)kAmpladaNomOrdena}, {"X", 'N', 7, 2}}, regs);
        tvtest::WriteFile(dir + "/" + nom, bytes);
        return bytes;
    }
    std::string dir;
};

// Numbers first by a flag (non-numbers, blanks: 0), the record number last as the sort is stable.
const char *kNum = "(typeof(X) IN ('real','integer'))";
const std::string kX = std::string("(CASE WHEN ") + kNum + " THEN X END)";

TEST_F(Ordena, RecordsComeInTheOrderOfSqlite)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    Dades d = Genera(300);
    struct Cas {
        std::vector<uint32_t> camps;
        std::vector<uint8_t> desc;
        int opcions;
        std::string order_by;
    } casos[] = {
        {{2}, {0}, 0, std::string(kNum) + ", " + kX + ", ID"},
        {{2}, {1}, 0, std::string(kNum) + ", " + kX + " DESC, ID"},
        {{1, 2}, {0, 1}, 0, std::string("IFNULL(NOM,''), ") + kNum + ", " + kX + " DESC, ID"},
        {{1}, {1}, 0, "IFNULL(NOM,'') DESC, ID"},
        // N as text: the right-justified cells in byte order.
        {{2}, {0}, ORDENA_DBF_N_COM_TEXT, "XT, ID"},
    };
    int k = 0;
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.order_by);
        std::string cami = dir + "/t" + std::to_string(k) + ".dbf", sortida = dir + "/s" + std::to_string(k++) + ".dbf";
        Taula("t" + std::to_string(k - 1) + ".dbf", d);
        // Into another file, then over the table itself.
        ASSERT_TRUE(OrdenaDBF(W(cami).c_str(), (uint32_t)c.camps.size(), c.camps.data(), c.desc.data(),
                              W(sortida).c_str(), c.opcions | ORDENA_DBF_COMPROVA, 0))
            << DarreraCaixa();
        ASSERT_TRUE(OrdenaDBF(W(cami).c_str(), (uint32_t)c.camps.size(), c.camps.data(), c.desc.data(), nullptr,
                              c.opcions, 0));
        std::vector<std::string> esperat = Sqlite(d, "SELECT ID FROM t ORDER BY " + c.order_by + ";");
        auto ids = LiniesPython("import sys, dbfread\nfor r in dbfread.DBF(sys.argv[1], raw=True): print(int(r['ID']))", {sortida});
        EXPECT_EQ(ids, esperat);
        EXPECT_EQ(tvtest::ReadFile(cami).substr(32), tvtest::ReadFile(sortida).substr(32));
    }
}

// Number cells as "%lf" reads them: what follows a number is ignored, exponents and fractions count, a sign
// alone or letters are no number. Non-numbers first in both directions, equal values in record order.
TEST_F(Ordena, NumberCellsAreReadWhole)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    const char *v[] = {"      12", "      -3", "  7abc  ", "     1e3", "  +4.5e1", "    12.5", "      -0", "        ",
                       "      +4", "       -", "99999999", "       7", "     abc", "       0"};
    std::vector<std::string> regs;
    for (int i = 0; i < 14; i++) regs.push_back((i < 10 ? " " : "") + std::to_string(i) + v[i]);
    tvtest::WriteFile(dir + "/n.dbf", FesDBF({{"ID", 'N', 2}, {"V", 'N', 8}}, regs));
    struct Cas {
        uint32_t camp;
        uint8_t desc;
        std::vector<std::string> ids;
    } casos[] = {
        {1, 0, {"7", "9", "12", "1", "6", "13", "8", "2", "11", "0", "5", "4", "3", "10"}},
        {1, 1, {"7", "9", "12", "10", "3", "4", "5", "0", "2", "11", "8", "6", "13", "1"}},
        {0, 1, {"13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.camp * 2 + c.desc);
        std::string sortida = dir + "/s.dbf";
        ASSERT_TRUE(OrdenaDBF(W(dir + "/n.dbf").c_str(), 1, &c.camp, &c.desc, W(sortida).c_str(), 0, 0)) << DarreraCaixa();
        EXPECT_EQ(LiniesPython("import sys, dbfread\nfor r in dbfread.DBF(sys.argv[1], raw=True): print(int(r['ID']))",
                               {sortida}),
                  c.ids);
    }
}

TEST_F(Ordena, RefusalsAndCancelLeaveTheTable)
{
    Dades d = Genera(3), uno = Genera(1);
    std::string bytes = Taula("t.dbf", d), un = Taula("u.dbf", uno);
    uint32_t camps[] = {1, 9};
    uint8_t desc[] = {0, 0};
    struct Cas {
        std::string taula;
        uint32_t n;
        const uint32_t *camps;
        const char *sortida;
        std::string missatge;
    } casos[] = {
        {"u.dbf", 1, camps, "", "There are no records to sort."},
        {"t.dbf", 0, camps, "", "The number of sorting criteria is wrong."},
        {"t.dbf", 2, camps, "", "Uncorrect field index."},
        {"t.dbf", 1, camps, "t.dbf", "cannot be equal."},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.missatge);
        tvtest::ResetUser();
        tvtest::User().QueueAnswer(IDOK);
        std::string s = *c.sortida ? W(dir + "/" + c.sortida) : "";
        EXPECT_FALSE(OrdenaDBF(W(dir + "/" + c.taula).c_str(), c.n, c.camps, desc, *c.sortida ? s.c_str() : nullptr,
                               ORDENA_DBF_COMPROVA, 0));
        EXPECT_TRUE(AlgunaCaixaConte(c.missatge)) << DarreraCaixa();
    }
    tvtest::ResetUser();
    tvtest::User().QueueAnswer(IDCANCEL);
    EXPECT_FALSE(OrdenaDBF(W(dir + "/t.dbf").c_str(), 1, camps, desc, nullptr, ORDENA_DBF_COMPROVA, 0));
    EXPECT_EQ(tvtest::ReadFile(dir + "/t.dbf"), bytes);
    EXPECT_EQ(tvtest::ReadFile(dir + "/u.dbf"), un);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(Ordena, ACountBeyondTheFileIsRefusedBeforeAnythingIsSized)
{
    // Three records on disk, 5,000,000 in the header: the key rows would be sized from the header.
    std::string bytes = Taula("t.dbf", Genera(3));
    bytes[4] = (char)0x40, bytes[5] = (char)0x4B, bytes[6] = (char)0x4C, bytes[7] = 0;
    tvtest::WriteFile(dir + "/t.dbf", bytes);
    uint32_t camps[] = {2};
    uint8_t desc[] = {0};
    tvtest::ResetUser();
    EXPECT_FALSE(OrdenaDBF(W(dir + "/t.dbf").c_str(), 1, camps, desc, W(dir + "/s.dbf").c_str(), 0, 0));
    EXPECT_TRUE(AlgunaCaixaConte("Wrong file format found in")) << DarreraCaixa();
    EXPECT_TRUE(AlgunaCaixaConte("t.dbf")) << DarreraCaixa();
    EXPECT_EQ(tvtest::ReadFile(dir + "/t.dbf"), bytes);
    EXPECT_FALSE(fs::exists(dir + "/s.dbf"));
}

// Few distinct keys among many records: NOM one of five words (and blanks), X skewed, most records sharing
// a few values, some no number.
Dades GeneraBiaixades(uint32_t n)
{
    Dades d;
    uint32_t s = 777;
    auto g = [&]() { return (s = s * 1103515245u + 12345u) >> 8; };
    const char *noms[] = {"Girona", "Lleida", "", "Tarragona", "Barcelona"};
    for (uint32_t i = 0; i < n; i++) {
        d.nom.push_back(noms[g() % 5]);
        const uint32_t u = g() % 1000;
        d.x.push_back(u < 20 ? "x" : std::to_string(((int)(1000 / (1 + u)) - 3) / 4.0).substr(0, 6));
    }
    return d;
}

TEST_F(Ordena, ManyEqualKeysComeInTheOrderOfSqlite)
{
    ASSERT_TRUE(HiHaDbfread()) << "python3-dbfread is missing";
    Dades d = GeneraBiaixades(1500);
    struct Cas {
        std::vector<uint32_t> camps;
        std::vector<uint8_t> desc;
        int opcions;
        std::string order_by;
    } casos[] = {
        {{2}, {0}, 0, std::string(kNum) + ", " + kX + ", ID"},
        {{2}, {1}, 0, std::string(kNum) + ", " + kX + " DESC, ID"},
        {{1}, {0}, 0, "IFNULL(NOM,''), ID"},
        {{1}, {1}, 0, "IFNULL(NOM,'') DESC, ID"},
        {{1, 2}, {1, 0}, 0, std::string("IFNULL(NOM,'') DESC, ") + kNum + ", " + kX + ", ID"},
        {{2}, {1}, ORDENA_DBF_N_COM_TEXT, "XT DESC, ID"},
    };
    int k = 0;
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.order_by);
        std::string nom = "t" + std::to_string(k) + ".dbf", sortida = dir + "/s" + std::to_string(k++) + ".dbf";
        Taula(nom, d);
        ASSERT_TRUE(OrdenaDBF(W(dir + "/" + nom).c_str(), (uint32_t)c.camps.size(), c.camps.data(), c.desc.data(),
                              W(sortida).c_str(), c.opcions, 0))
            << DarreraCaixa();
        std::vector<std::string> esperat = Sqlite(d, "SELECT ID FROM t ORDER BY " + c.order_by + ";");
        auto ids = LiniesPython("import sys, dbfread\nfor r in dbfread.DBF(sys.argv[1], raw=True): print(int(r['ID']))", {sortida});
        EXPECT_EQ(ids, esperat);
    }
}

// Records sharing few keys cost comparisons of their distinct keys only, not some per record: narrow and
// wide keys alike.
TEST_F(Ordena, FewDistinctKeysCostComparisonsOfThoseKeysOnly)
{
    const uint32_t n = 20000;
    Dades d = GeneraBiaixades(n);
    Taula("t.dbf", d);
    const std::vector<uint32_t> casos[] = {{1}, {2}, {1, 2}};
    for (const auto &camps : casos) {
        SCOPED_TRACE(camps.size());
        std::vector<uint8_t> desc(camps.size(), 0);
        const uint64_t abans = g_comparacions_ordena;
        ASSERT_TRUE(OrdenaDBF(W(dir + "/t.dbf").c_str(), (uint32_t)camps.size(), camps.data(), desc.data(),
                              W(dir + "/s.dbf").c_str(), 0, 0))
            << DarreraCaixa();
        // A comparison sort of the records takes some n log2 n = 285,000; the distinct keys (at most 5 words
        // times some 60 values) far fewer than one per record.
        EXPECT_LT(g_comparacions_ordena - abans, n / 4);
    }
}

TEST_F(Ordena, AFailedWriteLeavesTheTableAndItsRelAsTheyWere)
{
    std::string bytes = Taula("t.dbf", Genera(2000));
    ASSERT_GT(bytes.size(), 4096u * 4);
    std::string rel = "[VERSIO]\r\nVers=4\r\n";
    tvtest::WriteFile(dir + "/t.rel", rel);
    EXPECT_EQ(tvtest::RunUnderFileSizeLimit(4096, [&] {
                  uint32_t camps[] = {2};
                  uint8_t desc[] = {1};
                  EXPECT_FALSE(OrdenaDBF(W(dir + "/t.dbf").c_str(), 1, camps, desc, nullptr, 0, 0));
                  EXPECT_TRUE(AlgunaCaixaConte("t.dbf")) << DarreraCaixa();
              }),
              0);
    EXPECT_EQ(tvtest::ReadFile(dir + "/t.dbf"), bytes);
    EXPECT_EQ(tvtest::ReadFile(dir + "/t.rel"), rel);
    std::vector<std::string> noms;
    for (auto &e : fs::directory_iterator(dir)) noms.push_back(e.path().filename().string());
    std::sort(noms.begin(), noms.end());
    EXPECT_EQ(noms, (std::vector<std::string>{"t.dbf", "t.rel"}));
}

// The record order that the C library's strtod gives a field of a table (the IDs of its first field, one a
// line): cells that it reads no number from first, then by value (descending: by value backwards), equal
// values in record order. Arguments: the table, the field's index, 1 for descending.
const char *kOrdreStrtod =
    "import sys, ctypes\n"
    "libc = ctypes.CDLL(None)\n"
    "libc.strtod.restype = ctypes.c_double\n"
    "libc.strtod.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]\n"
    "d = open(sys.argv[1], 'rb').read()\n"
    "n, off, l = int.from_bytes(d[4:8], 'little'), int.from_bytes(d[8:10], 'little'), int.from_bytes(d[10:12], 'little')\n"
    "camps, p, a = [], 32, 1\n"
    "while d[p] != 13:\n"
    "    camps.append((a, d[p + 16])); a += d[p + 16]; p += 32\n"
    "def cella(r, c):\n"
    "    return d[off + r * l + camps[c][0]:off + r * l + camps[c][0] + camps[c][1]].split(bytes(1))[0]\n"
    "def clau(r):\n"
    "    b = ctypes.create_string_buffer(cella(r, int(sys.argv[2])).lstrip(b' '))\n"
    "    e = ctypes.c_void_p()\n"
    "    v = libc.strtod(b, ctypes.byref(e))\n"
    "    if e.value == ctypes.addressof(b): return (0, 0.0)\n"
    "    return (1, -v if sys.argv[3] == '1' else v)\n"
    "for r in sorted(range(n), key=clau): print(int(cella(r, 0)))\n";

// The IDs (first field) of a table's records in file order, read from its bytes.
std::vector<std::string> IdsDeLaTaula(const std::string &bytes)
{
    const uint32_t n = tvtest::ReadLE32(bytes, 4), off = tvtest::ReadLE16(bytes, 8), l = tvtest::ReadLE16(bytes, 10),
                   amplada = (uint8_t)bytes[32 + 16];
    std::vector<std::string> ids;
    for (uint32_t r = 0; r < n && off + (size_t)(r + 1) * l <= bytes.size(); r++)
        ids.push_back(std::to_string(std::stoll(bytes.substr(off + (size_t)r * l + 1, amplada))));
    return ids;
}

// Number cells in every form: plain decimals of up to 15 digits and longer ones, leading zeros, signs,
// a point first or last, exponents, hexadecimal, text after the number, no number. A field drawn from 40
// such cells (records grouped by their few keys) and one mostly of distinct decimals (records sorted one by
// one), both in the order that strtod reads them.
TEST_F(Ordena, NumberCellsSortAsStrtodReadsThem)
{
    const char *formes[] = {"12.5",     "00012.50", "+3.5",       "-0.00",     ".5",        "5.",
                            "-.25",     "1.2.3",    "12 34",      "0x1A",      "0x1p3",     "1e3",
                            "-2.5E-1",  "7abc",     "abc",        "",          "-",         "+",
                            ".",        "0",        "-0",         "123456789012345678",     "0.1234567890123456789",
                            "3.000000000000001",    "0.30000000000000004", "0.3", "1e400", "-1e400",
                            "4.9e-324", "999999999999999",        "-999999999999999",       "0.000000000000001",
                            "1.5e",     "2.5e+",    "  -7.125",   "-7.1250",   "100",       "99.99999999999999",
                            "0.29999999999999999",  "-3"};
    const uint32_t n = 400, kFormes = sizeof formes / sizeof formes[0];
    uint32_t s = 4242;
    auto g = [&]() { return (s = s * 1103515245u + 12345u) >> 8; };
    auto dreta = [](std::string t, size_t w) { return std::string(w - t.size(), ' ') + t; };
    std::vector<std::string> regs;
    for (uint32_t i = 0; i < n; i++) {
        std::string unic = g() % 4 == 0 ? formes[g() % kFormes]
                                         : std::to_string((int)(g() % 200000) - 100000) + "." + std::to_string(g() % 1000);
        regs.push_back(dreta(std::to_string(i), 5) + dreta(formes[g() % kFormes], 24) + dreta(unic, 24));
    }
    tvtest::WriteFile(dir + "/n.dbf", FesDBF({{"ID", 'N', 5}, {"POC", 'N', 24}, {"UNIC", 'N', 24}}, regs));
    for (uint32_t camp : {1u, 2u})
        for (uint8_t desc : {0, 1}) {
            SCOPED_TRACE(camp * 2 + desc);
            const std::string sortida = dir + "/s.dbf";
            ASSERT_TRUE(OrdenaDBF(W(dir + "/n.dbf").c_str(), 1, &camp, &desc, W(sortida).c_str(), 0, 0)) << DarreraCaixa();
            const auto esperat =
                LiniesPython(kOrdreStrtod, {dir + "/n.dbf", std::to_string(camp), std::to_string(desc)});
            ASSERT_EQ(esperat.size(), n) << (esperat.empty() ? "" : esperat[0]);
            EXPECT_EQ(IdsDeLaTaula(tvtest::ReadFile(sortida)), esperat);
        }
}

// A table of some megabytes: its output is gathered in several chunks, each from its own reading of the
// table, by a key of few values (grouped) and by one of distinct values (sorted one by one). Every record
// comes whole, in strtod's order.
TEST_F(Ordena, ATableOfManyChunksComesWholeInOrder)
{
    const uint32_t n = 16000; // of 272 bytes: some 4.3 megabytes
    std::vector<std::string> regs;
    for (uint32_t i = 0; i < n; i++) {
        char r[64];
        snprintf(r, sizeof r, "%6u%5u%9u", i, (i * 7919u) % 2000u, (i * 2654435761u) % 100000000u);
        regs.push_back(r + std::string(251, (char)('a' + i % 26)));
    }
    const std::string taula = FesDBF({{"ID", 'N', 6}, {"K", 'N', 5}, {"U", 'N', 9}, {"PAD", 'C', 251}}, regs);
    tvtest::WriteFile(dir + "/g.dbf", taula);
    const uint32_t off = tvtest::ReadLE16(taula, 8), l = tvtest::ReadLE16(taula, 10);
    for (uint32_t camp : {1u, 2u}) {
        SCOPED_TRACE(camp);
        const uint8_t desc = 0;
        ASSERT_TRUE(OrdenaDBF(W(dir + "/g.dbf").c_str(), 1, &camp, &desc, W(dir + "/s.dbf").c_str(), 0, 0))
            << DarreraCaixa();
        const auto esperat = LiniesPython(kOrdreStrtod, {dir + "/g.dbf", std::to_string(camp), "0"});
        ASSERT_EQ(esperat.size(), n) << (esperat.empty() ? "" : esperat[0]);
        const std::string sortida = tvtest::ReadFile(dir + "/s.dbf");
        ASSERT_EQ(sortida.size(), taula.size());
        EXPECT_EQ(sortida.substr(32, off - 32), taula.substr(32, off - 32));
        for (uint32_t r = 0; r < n; r++) {
            const uint32_t id = (uint32_t)std::stoul(esperat[r]);
            if (sortida.compare(off + (size_t)r * l, l, taula, off + (size_t)id * l, l) != 0) {
                ADD_FAILURE() << "record " << r << " of the output is not record " << id << " of the table";
                break;
            }
        }
    }
}

TEST_F(Ordena, DistinctValuesAreThoseOfSqlite)
{
    Dades d = Genera(200);
    d.x.push_back("2.9e301"); // a real value that must not be taken for a marker
    d.nom.push_back("\xff");
    Taula("t.dbf", d);
    BDXP *b = LlegeixCapcaleraBDXP(W(dir + "/t.dbf").c_str(), 0);
    ASSERT_NE(b, nullptr);
    FILE *f = fopen((dir + "/t.dbf").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    void *v = nullptr;
    uint32_t n = 0;
    uint8_t buit = 0;
    ASSERT_EQ(LlegeixValorsDiferentsCampFitxer(f, b->OffsetPrimerRegistre, b->BytesPerRegistre, b->nRegistres, 'N', 7,
                                               b->Camp[2].BytesAcumulats, &v, &n, &buit),
              1);
    std::vector<std::string> nostres;
    for (uint32_t k = 0; k < n; k++) nostres.push_back(FormataText("%.10g", ((double *)v)[k]));
    AlliberaMemoriaGlobal(v);
    EXPECT_EQ(buit, 1);
    std::vector<std::string> sqlite;
    for (auto &l : Sqlite(d, "SELECT DISTINCT printf('%.10g', X) FROM t WHERE " + std::string(kNum) + " ORDER BY X;"))
        sqlite.push_back(l);
    ASSERT_EQ(nostres.size(), sqlite.size());
    for (size_t k = 0; k < sqlite.size(); k++) EXPECT_EQ(nostres[k], sqlite[k]) << k;

    ASSERT_EQ(LlegeixValorsDiferentsCampFitxer(f, b->OffsetPrimerRegistre, b->BytesPerRegistre, b->nRegistres, 'C', 3,
                                               b->Camp[1].BytesAcumulats, &v, &n, &buit),
              1);
    nostres.clear();
    for (uint32_t k = 0; k < n; k++) nostres.push_back(((char **)v)[k]);
    AlliberaMatriu2DGlobal(v);
    EXPECT_EQ(buit, 1);
    std::vector<std::string> textos;
    for (auto &l : Sqlite(d, "SELECT DISTINCT substr(IFNULL(NOM,'') || '   ', 1, 3) s FROM t ORDER BY s;"))
        textos.push_back(l);
    textos.back() = "\xff  "; // sqlite3 prints the byte as it is
    EXPECT_EQ(nostres, textos);
    fclose(f);
    TancaIAlliberaBDXP(b);
}

} // namespace
