/*
 * Checks the table of data types and what is derived from it: lookups, bytes per row, NODATA read
 * from text, digits and text widths, and also the comparison of envelopes and points. Most tests
 * run a list of cases in a loop, with codes turned into table rows by Fila where a call needs a
 * row. Output variables start with marker values such as 99, so a refused call can be shown to
 * have left them alone. Message boxes pile up until ResetUser, which is why loops that check them
 * call it on each pass.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compat/paths.h"
#include "rel/comparacio.h"
#include "rel/tipusdada.h"
#include "testenv.h"
#include "../general/obre_taules.h"

namespace {

class TipusDada : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
    }
    static const TIPUS_DADA *Fila(int codi)
    {
        const TIPUS_DADA *f = nullptr;
        // EXPECT is used because the ASSERT macros cannot return from a function that gives back a
        // value. An unknown code fails the test and returns null.
        EXPECT_EQ(DonaTipusDada(&f, int8_t(codi)), 1) << codi;
        return f;
    }
    static size_t Caixes() { return tvtest::User().boxes.size(); }
};

TEST_F(TipusDada, LookupsByCodeAndNameFollowTheTableOrder)
{
    struct Cas {
        const char *nom;
        int codi;
    } casos[] = {{"bit", 0}, {"integer", 2}, {"real", 4}, {"double", 8}, {"byte-RLE", -1}, {"4 bits-RLE", -20},
                 {"string", 127}, {"double-TIFF", 85}, {"uinteger-JPEG2000", 52}};
    for (const Cas &c : casos) {
        const TIPUS_DADA *f = nullptr;
        ASSERT_EQ(DonaTipusDadaDeNom(&f, c.nom), 1) << c.nom;
        EXPECT_EQ(f->codi, c.codi) << c.nom;
    }
    // The pointer starts at a real row, not at null, so the check below tells a lookup that left
    // it alone from one that cleared it.
    const TIPUS_DADA *f = &TaulaTipusDada[0];
    EXPECT_EQ(DonaTipusDadaDeNom(&f, "Double"), 0); // case-sensitive
    EXPECT_EQ(DonaTipusDada(&f, 99), 0);
    EXPECT_EQ(f, &TaulaTipusDada[0]); // untouched on failure
    // The stored rows stay as files carry them.
    EXPECT_EQ(Fila(82)->mida_valor, 4);
    EXPECT_EQ(Fila(82)->mida_signe, 8);
    EXPECT_EQ(Fila(30)->mida_valor, 4);
    EXPECT_EQ(Fila(30)->mida_signe, 2);
    // Every row is found again by its code, except rows that repeat an earlier code's name.
    for (const TIPUS_DADA &t : TaulaTipusDada) EXPECT_EQ(Fila(t.codi), &t);
}

TEST_F(TipusDada, RunLengthAndBytesPerRow)
{
    for (int c : {-1, -2, -3, -4, -5, -8, -20}) EXPECT_EQ(EsTipusDadaRLE(int8_t(c)), 1) << c;
    for (int c : {0, 1, 8, 10, 20, 127}) EXPECT_EQ(EsTipusDadaRLE(int8_t(c)), 0) << c;

    struct Cas {
        int codi, columnes, resultat;
        uint32_t bytes;
    } casos[] = {{0, 10, 1, 2},   {0, 16, 1, 2},  {1, 7, 1, 7},   {2, 7, 1, 14},  {5, 7, 1, 14},
                 {3, 7, 1, 28},   {4, 7, 1, 28},  {8, 7, 1, 56},  {10, 7, 1, 0},  {127, 7, 1, 0},
                 {13, 7, 1, 0},   {-4, 7, 1, 0},  {20, 7, 0, 99}, {-20, 7, 0, 99}, {30, 7, 0, 99},
                 {40, 7, 0, 99},  {50, 7, 0, 99}, {8, 0x7FFFFFFF, 0, 99}};
    // Bits are rounded up to whole bytes, so 10 columns take 2. Result 1 with 0 bytes marks kinds
    // with no fixed row length, while result 0 leaves b at 99. In the last case 8 times 0x7FFFFFFF
    // does not fit in 32 bits and is refused.
    for (const Cas &c : casos) {
        uint32_t b = 99;
        EXPECT_EQ(DonaBytesPerFila(&b, int8_t(c.codi), c.columnes), c.resultat) << c.codi;
        EXPECT_EQ(b, c.bytes) << c.codi;
    }
    // A negative count is an internal error and gives no row length.
    uint32_t b = 99;
    EXPECT_EQ(DonaBytesPerFila(&b, 1, -5), 0);
    EXPECT_EQ(b, 99u);
    ASSERT_EQ(Caixes(), 1u);
    EXPECT_NE(tvtest::DarreraCaixa().find("415"), std::string::npos);
}

TEST_F(TipusDada, BitBandFileLengthChoosesTheLayout)
{
    std::string dir = tvtest::NewFolder("bits");
    struct Cas {
        int llarg, resultat, codi;
        uint32_t bytes;
    } casos[] = {{6, 1, 0, 2}, {4, 1, 10, 2}, {5, 0, 0, 99}};
    // With 10 columns and 3 rows, 6 bytes mean rows padded to 2 bytes each, which keeps code 0. A
    // length of 4 means 30 bits packed without a break, which is code 10. Five bytes fit neither
    // and are an error.
    for (const Cas &c : casos) {
        tvtest::WriteFile(dir + "/b.img", std::string(size_t(c.llarg), '\0'));
        std::string w = compat::WindowsPath(dir + "/b.img");
        // The row pointer is also an output, since the call may switch it to the row of code 10,
        // so it is set again on each pass.
        const TIPUS_DADA *f = Fila(0);
        uint32_t b = 99;
        tvtest::ResetUser();
        EXPECT_EQ(DonaBytesPerFilaBanda(&b, &f, 10, 3, w.c_str()), c.resultat) << c.llarg;
        EXPECT_EQ(f->codi, c.codi) << c.llarg;
        EXPECT_EQ(b, c.bytes) << c.llarg;
        if (c.resultat == 0) {
            EXPECT_EQ(tvtest::DarreraCaixa(), "Wrong file format found in bit");
        }
    }
    // A file that does not open is no error; 4-bit and plain kinds.
    const TIPUS_DADA *f = Fila(0);
    uint32_t b = 0;
    // With no file to measure, the padded layout stays, with its 2 bytes.
    EXPECT_EQ(DonaBytesPerFilaBanda(&b, &f, 10, 3, compat::WindowsPath(dir + "/cap.img").c_str()), 1);
    EXPECT_EQ(b, 2u);
    f = Fila(20);
    // Five columns of 4 bits are 20 bits, rounded up to 3 bytes. DonaBytesPerFila refuses codes 20
    // and 30, so their row lengths must come from this call. The path can be null because only the
    // bit kind needs the file.
    EXPECT_EQ(DonaBytesPerFilaBanda(&b, &f, 5, 3, nullptr), 1);
    EXPECT_EQ(b, 3u);
    f = Fila(30);
    EXPECT_EQ(DonaBytesPerFilaBanda(&b, &f, 5, 3, nullptr), 1);
    EXPECT_EQ(b, 20u);
    f = Fila(-2);
    EXPECT_EQ(DonaBytesPerFilaBanda(&b, &f, 5, 3, nullptr), 1);
    EXPECT_EQ(b, 0u);
    // Negative counts size nothing.
    tvtest::ResetUser();
    b = 7;
    // The row is still the run-length one, which gave 0 bytes just before, so the refusal comes
    // from the negative count alone.
    EXPECT_EQ(DonaBytesPerFilaBanda(&b, &f, -5, 3, nullptr), 0);
    EXPECT_EQ(b, 7u);
    EXPECT_NE(tvtest::DarreraCaixa().find("490"), std::string::npos);
}

TEST_F(TipusDada, NoDataIsReadWithinTheTypesRange)
{
    struct Cas {
        int codi;
        const char *text;
        int resultat;
        double valor;
        const char *text_desat;
        int definit;
    } casos[] = {
        // A value the type cannot hold gives no NODATA (clamped, it would mask real cells).
        {1, "300", 3, -1, nullptr, 0},
        {1, "-1", 3, -1, nullptr, 0},
        {5, "-9999", 3, -1, nullptr, 0},
        {2, "-40000", 3, -1, nullptr, 0},
        {3, "3e9", 3, -1, nullptr, 0},
        {1, "0.5", 3, -1, nullptr, 0},
        {4, "1e39", 3, -1, nullptr, 0},
        {1, "nan", 3, -1, nullptr, 0},
        {1, "255", 0, 255, "255", 1},
        {5, "65535", 0, 65535, "65535", 1},
        {2, "-32768", 0, -32768, "-32768", 1},
        // Not a number stays one on the real kinds.
        {4, "nan", 0, std::nan(""), "nan", 1},
        {8, "NaN", 0, std::nan(""), "NaN", 1},
        {8, "-1e300", 0, -1e300, "-1e300", 1},
        {13, "7", 0, 7, "7", 1},
        {1, "abc", 2, 255, "abc", 0},
        {30, "5", 1, 0, "5", 0},
        {127, "5", 1, 0, "5", 0},
    };
    // Result 0 is a NODATA accepted, 1 a type that is not handled, 2 a text that is not a number
    // and 3 a number the type cannot hold. Results 1 and 2 clear the flag but keep the text, and
    // only result 3 removes the text as well.
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        // The old text has to come from the heap, because the call replaces or removes it. What it
        // leaves behind belongs to the caller.
        char *text = strdup("old");
        double v = -1;
        uint8_t definit = 9;
        char def[MIDA_DEFINICIO_NODATA] = "x";
        EXPECT_EQ(NoDataDeText(Fila(c.codi), 1, c.text, "def", &definit, &text, &v, def), c.resultat) << c.text;
        // NaN never equals itself, so it needs a check of its own.
        if (std::isnan(c.valor)) {
            EXPECT_TRUE(std::isnan(v)) << c.codi << " " << c.text;
        } else {
            EXPECT_EQ(v, c.valor) << c.codi << " " << c.text;
        }
        EXPECT_EQ(definit, c.definit) << c.text;
        if (!c.text_desat) {
            // As with the flag clear: no text, no definition, the value untouched.
            EXPECT_EQ(text, nullptr);
            EXPECT_STREQ(def, "");
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text_desat);
        EXPECT_STREQ(def, "def");
        if (c.resultat == 1) {
            EXPECT_EQ(tvtest::DarreraCaixa(), "Case not foreseen.");
        }
        free(text);
    }
    // Without the flag the NODATA is removed and the value kept; a null text is result 2.
    char *text = strdup("5");
    double v = 3;
    uint8_t definit = 1;
    char def[MIDA_DEFINICIO_NODATA] = "x";
    EXPECT_EQ(NoDataDeText(Fila(1), 0, "9", nullptr, &definit, &text, &v, def), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(definit, 0);
    EXPECT_STREQ(def, "");
    definit = 1;
    // The earlier call left text null and the flag is set again by hand, so this shows that a null
    // input clears the flag by itself.
    EXPECT_EQ(NoDataDeText(Fila(1), 1, nullptr, nullptr, &definit, &text, &v, def), 2);
    EXPECT_EQ(definit, 0);
}

TEST_F(TipusDada, DigitsAndTextWidthsOfValues)
{
    struct Cas {
        int codi, xifres, retalla, amplada;
    } casos[] = {{4, 9, 0, 20},  {40, 9, 0, 0},  {44, 9, 0, 20}, {-4, 9, 0, 20}, {8, 17, 0, 40}, {50, 17, 0, 0},
                 {85, 17, 0, 40}, {3, 15, 1, 11}, {1, 15, 1, 3},  {0, 15, 1, 1},  {10, 15, 1, 1}, {55, 15, 1, 6},
                 {-2, 15, 1, 6}, {127, 15, 1, 0}, {20, 15, 1, 0}, {30, 15, 1, 0}};
    // The real kinds need 9 digits and the double ones 17 to be read back unchanged, and they are
    // not trimmed; the rest use 15 and are. Integer widths fit the longest value: 11 for
    // -2147483648, 6 for -32768, 3 for 255. A width of 0 means that none is defined for the kind.
    for (const Cas &c : casos) {
        int x = 0, r = 0;
        // Here 0 is success and 1 a failure, the opposite of DonaTipusDada.
        EXPECT_EQ(DonaXifresValorsTipusDada(int8_t(c.codi), &x, &r), 0);
        EXPECT_EQ(x, c.xifres) << c.codi;
        EXPECT_EQ(r, c.retalla) << c.codi;
        EXPECT_EQ(DonaAmpladaTextCodiTipusDada(int8_t(c.codi)), c.amplada) << c.codi;
    }
    int x;
    EXPECT_EQ(DonaXifresValorsTipusDada(1, &x, nullptr), 1);
}

TEST(Comparacio, EnvelopesAndPointsWithinToleranceAndUndefinedValues)
{
    const double I = VALOR_INDEFINIT, inf = HUGE_VAL;
    struct Cas {
        ENVOLUPANT a, b;
        int diferents;
    } casos[] = {
        {{1, 2, 3, 4}, {1 + 1e-15, 2, 3, 4}, 0},
        {{1, 2, 3, 4}, {1 + 1e-13, 2, 3, 4}, 1},
        {{I, I, I, I}, {-I, -I, -I, -I}, 0},
        {{I, I, I, I}, {inf, -inf, NAN, inf}, 0},
        {{0, 2, 3, 4}, {I, 2, 3, 4}, 1},
        {{0, 2, 3, 4}, {0, 2, 3, 4.0000001}, 1},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {{1e300, 0, 0, 0}, {1e300 * (1 + 1e-15), 0, 0, 0}, 0},
    };
    // The tolerance is relative: a factor of 1 + 1e-15 passes both at 1 and at 1e300, while 1e-13
    // at 1 does not. Undefined values of either sign, infinities and NaN all count as equal to
    // each other, but not to a real coordinate such as 0.
    for (const Cas &c : casos) {
        EXPECT_EQ(SonDiferentsEnvolupants(&c.a, &c.b), c.diferents) << c.a.MinX << " " << c.b.MinX;
        // The points take MinX and MaxY, where the differing cases differ, so one expected result
        // serves both functions.
        PUNT_2D p{c.a.MinX, c.a.MaxY}, q{c.b.MinX, c.b.MaxY};
        EXPECT_EQ(SonDiferentsPunts2D(&p, &q), c.diferents);
    }
    ENVOLUPANT e{0, 0, 0, 0};
    // Two nulls are equal, but a null differs from an envelope, even one of zeros.
    EXPECT_EQ(SonDiferentsEnvolupants(nullptr, nullptr), 0);
    EXPECT_EQ(SonDiferentsEnvolupants(&e, nullptr), 1);
    EXPECT_EQ(SonDiferentsPunts2D(nullptr, nullptr), 0);
}

} // namespace
