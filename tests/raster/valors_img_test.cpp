// Row values: minimum and maximum of rows in the file's form, NODATA in a range, the substitutions between a
// band's NODATA and the internal value, and the NODATA chosen for a band that had none.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "img_util.h"
#include "metadata/bandesmd.h"
#include "metadata/catgoria.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/LibImg.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// The rows are arrays in memory, so the fixture only prepares the environment, whose message box
// text imgtest::Caixa() gives back to the tests that expect an error.
class ValorsImg : public ::testing::Test {
protected:
    void SetUp() override { imgtest::Prepara(); }
};

TEST_F(ValorsImg, MinimumAndMaximumOfARow)
{
    // The field columnes counts cells, not bytes. In the first RLE row, 7 9 is a run of seven 9s
    // and 0 5 announces five literal cells, 1 2 3 4 250: twelve cells, from 1 to 250. In the last
    // row two cells of 65535 and one of 3 are stored low byte first. A negative type is the RLE
    // form.
    struct Cas {
        const char *nom;
        int8_t tipus;
        int32_t columnes;
        std::string fila;
        bool amb_nodata;
        double nodata, minim, maxim;
    } casos[] = {
        {"byte with NODATA", 1, 3, imgtest::Bytes({0, 5, 255}), true, 255, 0, 5},
        {"byte without NODATA", 1, 3, imgtest::Bytes({0, 5, 255}), false, 0, 0, 255},
        // Cell 8 comes from the second byte; cells equal to NODATA 1 are skipped.
        {"bit", 0, 16, imgtest::Bytes({0x80, 0x01}), true, 1, 0, 0},
        {"byte-RLE run counted once", -1, 12, imgtest::Bytes({7, 9, 0, 5, 1, 2, 3, 4, 250}), false, 0, 1, 250},
        {"byte-RLE with NODATA", -1, 10, imgtest::Bytes({7, 255, 3, 4}), true,
         255, 4, 4},
        {"integer", 2, 2, imgtest::Bytes({0x00, 0x80, 0x05, 0x00}), false, 0, -32768, 5},
        {"uinteger-RLE", -5, 3, imgtest::Bytes({2, 0xFF, 0xFF, 1, 3, 0}), false, 0, 3, 65535},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        // The ends start crossed, the minimum very high and the maximum very low, so the first
        // cell that counts replaces both.
        double mn = 2.9e301, mx = -2.9e301;
        // A null pointer means that no value is NODATA; the same bytes 0, 5, 255 then give a
        // maximum of 255 instead of 5.
        ASSERT_EQ(CalculaMinMaxFilaIMG(c.tipus, c.columnes, c.fila.data(), &mn, &mx, c.amb_nodata ? &c.nodata : nullptr),
                  0);
        EXPECT_EQ(mn, c.minim);
        EXPECT_EQ(mx, c.maxim);
    }
    // A real cell within 25 × 2^-23 of NODATA is skipped, and a double one too (the scan's single rule).
    float r[2] = {1.0000001f, 3.0f};
    // The tolerance at 1 is about 0.00000298 and the first cell is only 0.0000001 away, so 3 is
    // the one cell left and becomes the minimum.
    double d[2] = {1.0000001, 3.0}, n = 1.0;
    for (auto [tipus, fila] : {std::pair<int8_t, const void *>{4, r}, {8, d}}) {
        double mn = 2.9e301, mx = -2.9e301;
        ASSERT_EQ(CalculaMinMaxFilaIMG(tipus, 2, fila, &mn, &mx, &n), 0);
        EXPECT_EQ(mn, 3.0) << (int)tipus;
    }
    // A row of doubles against a NODATA number: NaN cells count for neither end, infinities for both,
    // and a cell is skipped only within the tolerance of NODATA.
    const double nan = std::nan("");
    const double dobles[] = {nan, -7.5, 2.0000002, kInf, 2.0, 1.99999, -kInf, 0.0};
    for (double nd : {2.0, 0.0}) {
        double mn2 = 2.9e301, mx2 = -2.9e301;
        ASSERT_EQ(CalculaMinMaxFilaIMG(8, 8, dobles, &mn2, &mx2, &nd), 0);
        EXPECT_EQ(mn2, -kInf) << nd;
        EXPECT_EQ(mx2, kInf) << nd;
        // The same cells without the infinities, which took both ends and hid what happens to the
        // finite values. The ends are set again before the scan, as it starts from what they hold.
        const double sense_inf[] = {nan, -7.5, 2.0000002, 2.0, 1.99999, 0.0};
        mn2 = 2.9e301, mx2 = -2.9e301;
        ASSERT_EQ(CalculaMinMaxFilaIMG(8, 6, sense_inf, &mn2, &mx2, &nd), 0);
        EXPECT_EQ(mn2, -7.5);
        // Around 2 the tolerance is about 0.000006: 2.0000002 is skipped and 1.99999, which is
        // 0.00001 away, remains. Against 0 only the cell 0.0 is skipped, so 2.0000002 is the
        // maximum.
        EXPECT_EQ(mx2, nd == 2.0 ? 1.99999 : 2.0000002);
    }
    double mn = 0, mx = 0;
    // Type 12 has no case in the scan: the result is 1 and a message is raised, not a row read
    // under a wrong form.
    EXPECT_EQ(CalculaMinMaxFilaIMG(12, 1, d, &mn, &mx, nullptr), 1);
    EXPECT_EQ(imgtest::Caixa(), "Case not foreseen.");
}

TEST_F(ValorsImg, NoDataInsideARange)
{
    // The ends belong to the range, so 255 lies inside 0 to 255, while 300 and 9 fall outside
    // theirs.
    struct Cas {
        double lo, hi, n;
        int esperat;
    } casos[] = {{0, 255, 255, 1}, {0, 255, 300, 0}, {10, 20, 15, 1}, {10, 20, 10.000001, 1}, {10, 20, 9, 0}};
    for (const Cas &c : casos) EXPECT_EQ(NoDataDinsRang(c.lo, c.hi, &c.n), c.esperat) << c.n;
    // With no NODATA there is nothing that could lie in the range, and the answer is 0.
    EXPECT_EQ(NoDataDinsRang(0, 255, nullptr), 0);
}

TEST_F(ValorsImg, TolerantEquality)
{
    // Infinities of opposite sign count as equal, but an infinity does not equal a large finite
    // number.
    EXPECT_TRUE(SonIgualsFloatIMG(kInf, -kInf));
    EXPECT_FALSE(SonIgualsFloatIMG(kInf, 1e300));
    EXPECT_TRUE(SonIgualsFloatIMG(1.0, 1.0000001));
    // The tolerance is relative to the values, so next to zero there is no slack and even 1e-300
    // differs from 0.
    EXPECT_FALSE(SonIgualsFloatIMG(0.0, 1e-300));
    // The double rule puts NaN and infinity together as equal, keeps NaN apart from numbers, and
    // is strict enough to separate 1 from 1.0000001.
    EXPECT_TRUE(SonIgualsDoubleIMG(std::nan(""), kInf));
    EXPECT_FALSE(SonIgualsDoubleIMG(std::nan(""), 1.0));
    EXPECT_FALSE(SonIgualsDoubleIMG(1.0, 1.0000001));
    // Against a number, the branch-free form: 25 units of 2^-23 of the larger magnitude and no more.
    struct Cas {
        // The infinite cases matter because a tolerance scaled by an infinite magnitude would
        // itself be infinite and accept any number. The last case shows that the sign counts: -3
        // is not 3.
        double v, n;
        bool igual;
    } casos[] = {{1.0, 1.0000001, true},  {1.0, 1.00001, false}, {std::nan(""), 0.0, false}, {kInf, 1e300, false},
                 {-kInf, -1e300, false}, {0.0, 0.0, true},         {-2.9e301, -2.9e301, true}, {-2.9e301, 0.0, false},
                 {1e-300, 0.0, false},   {0.0, 1e-300, false},     {-3.0, 3.0, false}};
    for (const Cas &c : casos) EXPECT_EQ(SonIgualsFloatANombreIMG(c.v, c.n), c.igual) << c.v << " " << c.n;
}

// NODATA to the internal value takes the double rule for double bands, and the single rule for the others.
TEST_F(ValorsImg, NoDataBecomesTheInternalValue)
{
    struct Cas {
        int8_t tipus;
        double cella;
        bool substituida;
    } casos[] = {{4, 1.0000001, true}, {8, 1.0000001, false}, {-8, 1.0000001, false}, {2, 1.0000001, true},
                 {8, 1.0, true}};
    for (const Cas &c : casos) {
        SCOPED_TRACE((int)c.tipus);
        // The row holds doubles whatever the band's type; the type given to the call only selects
        // the rule of comparison. The 7 must come through untouched.
        double fila[2] = {c.cella, 7};
        ASSERT_EQ(SubstitueixNoDataFilaDeValor(2, 0, 1.0, c.tipus, fila), 0);
        EXPECT_EQ(fila[0], c.substituida ? NODATA_INTERN_IMG : c.cella);
        EXPECT_EQ(fila[1], 7);
    }
    double fila[1] = {1.0};
    // With 1 as the second argument, where the calls above pass 0, a cell equal to NODATA keeps
    // its value.
    SubstitueixNoDataFilaDeValor(1, 1, 1.0, 4, fila);
    EXPECT_EQ(fila[0], 1.0);
}

// A flag value text that holds no number is no NODATA value: no cell is taken for NODATA because it is 0.
TEST_F(ValorsImg, AnUnreadableFlagValueIsNoNoData)
{
    // The text counts only when IndicadorNumeric is set and the text reads as a number. With
    // "none", a plain conversion would yield 0 and wrongly take the first cell; blanks around
    // -32768 do no harm.
    struct Cas {
        const char *text;
        uint8_t definit;
        double esperat0;
    } casos[] = {{"0", 1, NODATA_INTERN_IMG}, {"none", 1, 0}, {"", 1, 0}, {"0", 0, 0}, {" -32768 ", 1, 0}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.text);
        DOC_RASTER doc{};
        doc.columnes = 2;
        doc.CodiTipus = 2;
        doc.IndicadorNumeric = c.definit;
        snprintf(doc.ValorIndicador, sizeof doc.ValorIndicador, "%s", c.text);
        // One cell for each value that could be matched: 0 reveals a text wrongly read as zero,
        // and -32768 is the target of the padded text.
        double fila[2] = {0, -32768};
        ASSERT_EQ(SubstitueixNoDataFilaDesDeText(&doc, fila), 0);
        EXPECT_EQ(fila[0], c.esperat0);
        EXPECT_EQ(fila[1], std::string(c.text) == " -32768 " ? NODATA_INTERN_IMG : -32768.0);
    }
}

TEST_F(ValorsImg, TheDocumentationRecordGetsTheDefaultNoData)
{
    // A readable value such as 17 is kept and gives 0; a missing or unreadable one is replaced by
    // the type's default and gives 1. For type 4 the expected cell is the default rounded to
    // float, which is not the same double as -5.3e37.
    struct Cas {
        int8_t tipus;
        const char *abans; // flag value before, null when none
        int resultat;
        const char *text;
        double cella;
    } casos[] = {{1, nullptr, 1, "255", 255},         {-2, nullptr, 1, "-32768", -32768},
                 {4, nullptr, 1, "-5.3e+37", (double)-5.3e37f},
                 {8, nullptr, 1, "-2.9e+301", -2.9e301}, {1, "17", 0, "17", 17},
                 {1, "n/a", 1, "255", 255}};
    for (const Cas &c : casos) {
        SCOPED_TRACE((int)c.tipus);
        DOC_RASTER doc{};
        doc.columnes = 2;
        doc.CodiTipus = c.tipus;
        if (c.abans) {
            doc.IndicadorNumeric = 1;
            snprintf(doc.ValorIndicador, sizeof doc.ValorIndicador, "%s", c.abans);
        }
        double fila[2] = {NODATA_INTERN_IMG, 3};
        EXPECT_EQ(AssignaNoDataFilaDocRaster(&doc, fila), c.resultat);
        EXPECT_STREQ(doc.ValorIndicador, c.text);
        EXPECT_EQ(doc.IndicadorNumeric, 1);
        if (c.resultat) { EXPECT_STREQ(doc.DefinicioIndicador, "NODATA"); }
        EXPECT_EQ(fila[0], c.cella);
        EXPECT_EQ(fila[1], 3);
    }
    // No cell holds the internal value, so no NODATA is needed and the record stays without one.
    DOC_RASTER doc{};
    doc.columnes = 1;
    double fila[1] = {4};
    EXPECT_EQ(AssignaNoDataFilaDocRaster(&doc, fila), 0);
    EXPECT_EQ(doc.IndicadorNumeric, 0);
}

TEST_F(ValorsImg, ACallersValueIsChosenOnce)
{
    // The caller keeps triat and nodata from row to row. The first row with an internal value
    // chooses 255 and returns 1; the next one reuses it and returns 0, yet its cell is still
    // replaced.
    uint8_t triat = 0;
    double nodata = 0;
    double fila[3] = {1, NODATA_INTERN_IMG, 2};
    EXPECT_EQ(AssignaNoDataFilaDeValor(3, &triat, &nodata, 1, fila), 1);
    EXPECT_EQ(triat, 1);
    EXPECT_EQ(nodata, 255);
    EXPECT_EQ(fila[1], 255);
    double fila2[1] = {NODATA_INTERN_IMG};
    EXPECT_EQ(AssignaNoDataFilaDeValor(1, &triat, &nodata, 1, fila2), 0);
    EXPECT_EQ(fila2[0], 255);
    // Fresh variables force a new choice, and type 7 has no default to choose from: the result is
    // 2, with a message.
    uint8_t t2 = 0;
    double n2 = 0, fila3[1] = {NODATA_INTERN_IMG};
    EXPECT_EQ(AssignaNoDataFilaDeValor(1, &t2, &n2, 7, fila3), 2);
    EXPECT_EQ(imgtest::Caixa(), "Case not foreseen.");
}

TEST_F(ValorsImg, ABandWithoutNoDataGetsItsTypesDefault)
{
    METADADES_CAPA *md = CreaMetadadesRaster(1, "plane", "m", 1, "b.img", 3, 1, 1, 1, nullptr);
    ASSERT_TRUE(md);
    // b points to the band inside md, so what the calls change is visible through it, and it is
    // valid only until AlliberaMetadades.
    DESCRIPCIO_BANDA *b = DonaBandaMD(md, 0);
    ASSERT_TRUE(b);
    ASSERT_FALSE(b->HiHaNoData);
    // A row with no internal value must not give the band a NODATA it has no use for.
    double sense[3] = {1, 2, 3};
    EXPECT_EQ(AssignaNoDataFila(md, 0, sense), 0);
    EXPECT_FALSE(b->HiHaNoData);
    double fila[3] = {1, NODATA_INTERN_IMG, 3};
    EXPECT_EQ(AssignaNoDataFila(md, 0, fila), 1);
    EXPECT_TRUE(b->HiHaNoData);
    EXPECT_EQ(b->NoData, 255);
    EXPECT_STREQ(b->DefinicioNoData, "NODATA");
    EXPECT_EQ(fila[1], 255);
    // The result tells whether the band was given a NODATA, not whether cells changed: this row
    // returns 0 although its first cell becomes 255.
    double fila2[2] = {NODATA_INTERN_IMG, 5};
    EXPECT_EQ(AssignaNoDataFila(md, 0, fila2), 0);
    EXPECT_EQ(fila2[0], 255);
    // And back: the band's NODATA becomes the internal value.
    double fila3[2] = {255, 5};
    EXPECT_EQ(SubstitueixNoDataFila(b, fila3), 0);
    EXPECT_EQ(fila3[0], NODATA_INTERN_IMG);
    EXPECT_EQ(fila3[1], 5);
    AlliberaMetadades(md);
}

} // namespace
