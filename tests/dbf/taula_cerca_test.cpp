// The search table of a field and the three searches over it: text tests of Python's `in` and lower(),
// logical synonyms, numbers, case and accented letters of a table stored in code page 850.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/CapcaDBF.h"
#include "dbf/f_dbf_cella.h"
#include "dbf/f_dbf_cerca.h"
#include "dbf/f_dbf_cerca_taula.h"
#include "dbf_util.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// NOM C 6, L L 1, X N 8 2; stored in code page 850 (language driver 0x02).
// "\x90T\x90" is "ÉTÉ" and "\x82t\x82" is "été" in 850 (Python: 'ÉTÉ'.encode('cp850')).
const std::vector<std::string> kRutinesNom = {"abcab ", "ABCAB ", "      ", "\x90T\x90   ", "\x82t\x82   ", "ab    "};
// The three lists run in parallel: position i in each belongs to record i, and the expected record
// numbers below refer to these positions.
const std::vector<std::string> kRutinesL = {"T", "s", " ", "y", "F", "?"};
// Records 0 and 5 write the same number differently, records 1 and 2 hold no number, and record 3
// holds a huge but real one that must not be taken for a missing value.
const std::vector<std::string> kRutinesX = {"    5.00", "       x", "        ", " 2.9e301", "  -5.00", "       5"};

// Gives each test a new file of six records, opened as b. A test calls Carrega to build the search
// table of one field, then passes taula and slot to the routine it checks. A later Carrega
// replaces the table, and TearDown releases the last one with the handle.
class CercaRutines : public ::testing::Test {
protected:
    void SetUp() override
    {
        Prepara();
        dir = tvtest::NewFolder("cerca_rutines");
        cami = dir + "/r.dbf";
        std::vector<std::string> regs;
        for (size_t i = 0; i < kRutinesNom.size(); i++) regs.push_back(kRutinesNom[i] + kRutinesL[i] + kRutinesX[i]);
        tvtest::WriteFile(cami, FesDBF({{"NOM", 'C', 6}, {"L", 'L', 1}, {"X", 'N', 8, 2}}, regs, 3, 0x02));
        b = LlegeixBDXPAmbREL(W(cami).c_str());
        // A failure here skips the test body, but TearDown still runs, then with a null handle.
        ASSERT_NE(b, nullptr) << DarreraCaixa();
    }
    void TearDown() override
    {
        // Handle and table are released before their folder is deleted.
        AlliberaCercaCamp(b, taula, nullptr);
        fs::remove_all(dir);
    }
    // The search table of a field: text slots of width + 1, or doubles.
    void Carrega(uint32_t camp, bool numeric)
    {
        // The null first argument leaves b open, since the new table is read from it.
        AlliberaCercaCamp(nullptr, taula, nullptr);
        // If the load below fails, TearDown must not find the pointer just released.
        taula = nullptr;
        // An entry is the slot followed by a 4-byte record number, so it takes slot + 4 bytes: 11
        // for NOM (6 + 1 + 4) and 12 for a double.
        slot = numeric ? 8 : b->Camp[camp].BytesPerCamp + 1;
        // A fatal assertion in a helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(LlegeixTaulaCercaCamp(&taula, b, camp, slot + 4, slot, numeric ? 1 : 0), 0) << DarreraCaixa();
    }
    // Takes over regs and frees it, so the array cannot be read after this call. The numbers are
    // sorted so that the order of the matches does not matter.
    std::vector<uint32_t> Ordenats(uint32_t n, uint32_t *regs)
    {
        std::vector<uint32_t> v(regs, regs + n);
        free(regs);
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string dir, cami;
    BDXP *b = nullptr;
    TAULA_CERCA *taula = nullptr;
    uint32_t slot = 0;
};

TEST(CercaRutinesText, ContainsAsPythonIn)
{
    // Expected: Python's `sought in value` and `sought in value.lower()` (value in code page 1252).
    struct Cas {
        std::string valor, cercat;
        // 0 means contained and 1 not contained, as in strcmp: "ca" is in "abcab" and gives 0.
        int conte, conte_minuscules;
        std::string minuscules;
    } casos[] = {
        {"abcab", "ca", 0, 0, "abcab"},
        {"ABCAB", "ab", 1, 0, "abcab"},
        {"xyz", "", 0, 0, "xyz"},
        {"xyz", "xyzz", 1, 1, "xyz"},
        {"\xC9T\xC9", "\xE9t\xE9", 1, 0, "\xE9t\xE9"}, // 'ÉTÉ'.lower() == 'été'
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.valor + " / " + c.cercat);
        EXPECT_EQ(ComparaConteSubcadena(c.valor.c_str(), c.cercat.c_str()), c.conte);
        std::string v = c.valor;
        // The value is lowered in place, hence the copy, while the sought text is taken as given
        // and must already be in lower case.
        EXPECT_EQ(ComparaConteSubcadenaMinuscules(v.data(), c.cercat.c_str()), c.conte_minuscules);
        EXPECT_EQ(v, c.minuscules);
    }
}

TEST_F(CercaRutines, SearchTableHoldsCellsAndRecordNumbers)
{
    Carrega(0, false);
    for (uint32_t r = 0; r < kRutinesNom.size(); r++) {
        const char *e = taula + (size_t)r * (slot + 4);
        // The table keeps the bytes of the file, with trailing blanks and in code page 850; the
        // sought texts of the tests below are in 1252.
        EXPECT_EQ(std::string(e), kRutinesNom[r]);
        uint32_t num;
        // With 11-byte entries the number is often not aligned for a uint32_t, so it is copied out
        // instead of read through a pointer.
        memcpy(&num, e + slot, 4);
        EXPECT_EQ(num, r);
    }
    Carrega(2, true);
    const double esperats[] = {5, NAN, NAN, 2.9e301, -5, 5};
    for (uint32_t r = 0; r < 6; r++) {
        double v;
        memcpy(&v, taula + (size_t)r * 12, 8);
        SCOPED_TRACE(r);
        // NaN is not equal even to itself, so EXPECT_EQ could not check it.
        if (std::isnan(esperats[r])) {
            EXPECT_TRUE(std::isnan(v));
        } else {
            EXPECT_EQ(v, esperats[r]);
        }
    }
}

TEST_F(CercaRutines, ExactTextAndNumbers)
{
    struct Cas {
        uint32_t camp;
        // A text must be padded to the width of the field: record 5 holds "ab    ", and "ab" does
        // not find it.
        std::string cercat; // text slot, or a number
        uint8_t sense_majuscules, numeric;
        std::vector<uint32_t> trobats;
    } casos[] = {
        {0, "abcab ", 0, CERCA_COMPARA_TEXT, {0}},
        {0, "abcab ", 1, CERCA_COMPARA_TEXT, {0, 1}},
        {0, "      ", 0, CERCA_COMPARA_TEXT, {2}},
        {0, "ab", 0, CERCA_COMPARA_TEXT, {}},                     // whole values only
        {0, "\xE9t\xE9   ", 1, CERCA_COMPARA_TEXT, {3, 4}},       // "été" in 1252, either case
        {0, "\xC9T\xC9   ", 0, CERCA_COMPARA_TEXT, {3}},          // "ÉTÉ" in 1252, this case only
        {2, "5", 0, CERCA_COMPARA_NUMERO, {0, 5}},
        {2, "-5", 0, CERCA_COMPARA_NUMERO, {4}},
        {2, "2.9e301", 0, CERCA_COMPARA_NUMERO, {3}},             // the cells that hold no number are not it
        {2, "7", 0, CERCA_COMPARA_NUMERO, {}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.cercat);
        Carrega(c.camp, c.numeric == CERCA_COMPARA_NUMERO);
        std::string buscat = c.cercat;
        if (c.numeric == CERCA_COMPARA_NUMERO) {
            double v = strtod(c.cercat.c_str(), nullptr);
            // For a numeric search the routine receives the 8 bytes of a double, not its digits.
            buscat.assign((const char *)&v, 8);
        }
        // The count starts at a wrong value, so the cases without matches also prove that the
        // routine sets it to 0.
        uint32_t n = 99, *regs = nullptr, stride = 0;
        int32_t *oc = nullptr;
        ASSERT_EQ(Buscar_Camp_Caracter_LITERAL(taula, buscat.data(), b, slot + 4, slot, &n, &regs, c.sense_majuscules,
                                               c.numeric, &oc, &stride, 1),
                  CERCA_CAMP_FETA);
        // 28 bytes are seven int32_t values, the step used to walk oc below.
        EXPECT_EQ(stride, 28u);
        for (uint32_t k = 0; k < n; k++) {
            // A whole-value match has one occurrence, at offset 0, and -1 closes the list.
            EXPECT_EQ(oc[k * 7 + 1], 0);
            EXPECT_EQ(oc[k * 7 + 2], -1);
        }
        free(oc);
        EXPECT_EQ(Ordenats(n, regs), c.trobats);
    }
}

TEST_F(CercaRutines, LogicalSynonyms)
{
    struct Cas {
        std::string cercat;
        std::vector<uint32_t> trobats;
    } casos[] = {{"y", {0, 1, 3}}, {"S", {0, 1, 3}}, {"n", {4}}, {"?", {5}}, {"", {2}}, {"Q", {}}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.cercat);
        Carrega(1, false);
        uint32_t n = 99, *regs = nullptr;
        // The occurrences may be left out with null pointers because the last argument is 0.
        ASSERT_EQ(Buscar_Camp_Logic_NOLITERAL(taula, c.cercat.c_str(), b, slot + 4, slot, &n, &regs, nullptr, nullptr, 0),
                  CERCA_CAMP_FETA);
        EXPECT_EQ(Ordenats(n, regs), c.trobats);
    }
}

TEST_F(CercaRutines, SubstringsAndCapacity)
{
    struct Cas {
        std::string cercat;
        uint8_t sense_majuscules;
        uint32_t capacitat;
        int resultat;
        // The last number is where the final occurrence ends: "ab" at 0 and 3 in "abcab" gives 3 +
        // 2 = 5.
        std::vector<std::vector<int32_t>> entrades; // record, offsets, -1, length
    } casos[] = {
        {"ab", 0, 2, CERCA_CAMP_FETA, {{0, 0, 3, -1, 5}, {5, 0, -1, 2}}},
        {"ab", 1, 2, CERCA_CAMP_FETA, {{0, 0, 3, -1, 5}, {1, 0, 3, -1, 5}, {5, 0, -1, 2}}},
        {"\xE9", 1, 2, CERCA_CAMP_FETA, {{3, 0, 2, -1, 3}, {4, 0, 2, -1, 3}}}, // "é" in 1252
        {"ab", 1, 1, 1, {}}, // the first record holds two: its position comes back
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.cercat);
        Carrega(0, false);
        // On entry n is the number of occurrences there is room for in each record; on return it
        // is the number of records found.
        uint32_t n = c.capacitat, *regs = nullptr, stride = 0;
        int32_t *oc = nullptr;
        ASSERT_EQ(Buscar_Camp_Caracter_SUBCADENES(taula, c.cercat.c_str(), b, slot + 4, slot, &n, &regs, c.sense_majuscules,
                                                  &oc, &stride, 1),
                  c.resultat);
        // Room for 2 gives 20 bytes, or five values: the record, two offsets, -1 and the end. This
        // holds also when the room falls short.
        EXPECT_EQ(stride, 4 * c.capacitat + 12);
        // A result of 0 or more means too little room. Nothing is handed over then, so there is
        // nothing to free.
        if (c.resultat >= 0) {
            EXPECT_EQ(n, 0u); // the position of the record that holds more
            EXPECT_EQ(regs, nullptr);
            EXPECT_EQ(oc, nullptr);
            continue;
        }
        // Fatal, because the loop indexes regs and oc by this count.
        ASSERT_EQ(n, c.entrades.size());
        for (uint32_t k = 0; k < n; k++) {
            EXPECT_EQ(regs[k], (uint32_t)c.entrades[k][0]);
            // Only the values in use are compared: record 5 has one occurrence and fills four of
            // the five places.
            std::vector<int32_t> e(oc + k * (stride / 4), oc + k * (stride / 4) + c.entrades[k].size());
            EXPECT_EQ(e, c.entrades[k]);
        }
        free(regs);
        free(oc);
    }
}

TEST_F(CercaRutines, OccurrencesWithoutTheirStrideAreRefused)
{
    Carrega(0, false);
    uint32_t n = 2, *regs = nullptr;
    // The three calls run while this array is initialised, in the order written, and share n and
    // regs. Each asks for occurrences with its last argument but gives nowhere to put them.
    struct Cas {
        std::string rutina;
        int resultat;
    } casos[] = {
        {"Buscar_Camp_Caracter_LITERAL",
         Buscar_Camp_Caracter_LITERAL(taula, "ab    ", b, slot + 4, slot, &n, &regs, 0, 0, nullptr, nullptr, 1)},
        {"Buscar_Camp_Logic_NOLITERAL", Buscar_Camp_Logic_NOLITERAL(taula, "T", b, slot + 4, slot, &n, &regs, nullptr, nullptr, 1)},
        {"Buscar_Camp_Caracter_SUBCADENES",
         Buscar_Camp_Caracter_SUBCADENES(taula, "ab", b, slot + 4, slot, &n, &regs, 0, nullptr, nullptr, 1)},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.rutina);
        EXPECT_EQ(c.resultat, CERCA_CAMP_FALLIDA);
        EXPECT_TRUE(AlgunaCaixaConte("Incompatible arguments at " + c.rutina + "()")) << DarreraCaixa();
    }
    EXPECT_EQ(regs, nullptr);
    // The count was 2 before the calls, so the refusal must have cleared it.
    EXPECT_EQ(n, 0u);
    // Releasing nothing at all must be accepted.
    AlliberaCercaCamp(nullptr, nullptr, nullptr);
}

TEST_F(CercaRutines, PublicSearchRetriesWithoutConvertingTwice)
{
    // Three occurrences of "é" (0x82 in 850) in one value: the search runs again with room for them and
    // must still find it. Offsets as Python's re.finditer('é', 'éaéaé') gives them.
    std::string t = dir + "/accents.dbf";
    // The literals are split because "a" is a hexadecimal digit and would otherwise be read as
    // part of the \x82 escape.
    tvtest::WriteFile(t, FesDBF({{"NOM", 'C', 8}}, {"\x82" "a\x82" "a\x82   ", "aaa     "}, 3, 0x02));
    uint32_t n = 0, *regs = nullptr, stride = 0;
    int32_t *oc = nullptr;
    ASSERT_EQ(CercaValorCamp(W(t).c_str(), 0, "\xE9", &n, &regs, &oc, &stride, 1, 0, 0, 1, 0), 1) << DarreraCaixa();
    ASSERT_EQ(n, 1u);
    // The stride shows that the final run had room for four occurrences, one more than the value
    // holds.
    EXPECT_EQ(stride, 4u * 4 + 12);
    // The record, the offsets 0, 2 and 4, the -1, and the end of the last occurrence, 4 + 1 = 5.
    EXPECT_EQ(std::vector<int32_t>(oc, oc + 6), (std::vector<int32_t>{0, 0, 2, 4, -1, 5}));
    free(regs);
    free(oc);
}

} // namespace
