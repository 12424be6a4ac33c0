// The extent of a record as document texts: the decimals shared by the four bounds, units and the
// modal-data note, cell centres, widths, GML corners (latitude first in degrees), the band forms, undefined
// bounds, and numbers too long for any fixed buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_extensio.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "testenv.h"
#include "valor_md.h"

namespace {

// Starts each test with an extent in metres whose bounds need different numbers of decimals: one
// for 431.5, two for 458.25 and none for 433 and 460.
class ExtensioMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        md->DescEspacial.env = {431.5, 433, 458.25, 460};
        strcpy(md->SRH.unitats, "m");
    }
    void TearDown() override { AlliberaMetadades(md); }
    // A raster main table of n bands, each with the extent and cells given.
    void Bandes(uint32_t n, ENVOLUPANT env = {400, 500, 600, 700}, double cella = 20)
    {
        md->VisioGeneral.objects = 'I';
        BD_GENERICA *g = CreaBDGenericaDeTaula(&md->taula);
        // A failed ASSERT leaves only this helper and not the test that called it, though the test
        // is still marked as failed.
        ASSERT_NE(g, nullptr);
        g->banda = CreaBandes(n);
        ASSERT_NE(g->banda, nullptr);
        // The count is set only once the array is known to exist, so a failed allocation does not
        // leave a count without bands.
        g->nBandes = n;
        for (uint32_t i = 0; i < n; i++) {
            g->banda[i].DescEspacial.env = env;
            g->banda[i].AmpladaCella = g->banda[i].AlcadaCella = cella;
        }
    }
    METADADES_CAPA *md = nullptr;
};

} // namespace

TEST_F(ExtensioMD, BoundsShareTheDecimalsOfTheExtent)
{
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinX(md, IDIOMA_ANGLES)), "431.5 m");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMaxX(md, IDIOMA_ANGLES)), "433 m");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinY(md, IDIOMA_ANGLES)), "458.25 m");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMaxY(md, IDIOMA_ANGLES)), "460 m");
    // The third argument chooses the outer edges (1) or the cell centres (0), the second the lower
    // (1) or upper corner. Corners keep the shared decimals, two here because of 458.25, so 431.5
    // is written 431.50. The single bounds above drop trailing zeros.
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextCantonadaGml(md, 1, 1)), "431.50 458.25");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextCantonadaGml(md, 0, 1)), "433.00 460.00");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextAmpleX(md, IDIOMA_ANGLES)), "1.5 m");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextAmpleY(md, IDIOMA_ANGLES)), "1.75 m");
    // Without units the space before them must go too.
    strcpy(md->SRH.unitats, "");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinX(md, IDIOMA_ANGLES)), "431.5");
}

TEST_F(ExtensioMD, ModalNoteOnlyForSeveralBands)
{
    const struct {
        uint32_t bandes;
        const char *unitats, *esperat;
    } casos[] = {{3, "m", "431.5 m (modal data)"}, {1, "m", "431.5 m"}, {3, "", "431.5 (modal data)"}};
    for (const auto &c : casos) {
        // Releases the bands of the previous round before Bandes builds new ones in the same
        // table.
        AlliberaBD(&md->taula);
        Bandes(c.bandes);
        md->DescEspacial.env = {431.5, 433, 458.25, 460};
        strcpy(md->SRH.unitats, c.unitats);
        // The bands start at 400, so 431.5 shows that the bound comes from the record's extent.
        // The number of bands only decides whether the note is added.
        EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinX(md, IDIOMA_ANGLES)), c.esperat) << c.bandes;
    }
}

TEST_F(ExtensioMD, UndefinedBoundsGiveNothingAndLeaveTheOthers)
{
    // Values of this size mean "undefined" with either sign, as an extent that was never filled
    // has them.
    md->DescEspacial.env = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
    // With a valid cell size, the centre texts below can be empty only because of the bounds.
    md->VisioGeneral.AspectesTecnics.AmpladaCella = md->VisioGeneral.AspectesTecnics.AlcadaCella = 20;
    char *(*const principals[])(const METADADES_CAPA *, int) = {DonaTextMinX, DonaTextMaxX, DonaTextMinY,
                                                                 DonaTextMaxY, DonaTextAmpleX, DonaTextAmpleY,
                                                                 DonaTextAmpleXCentre, DonaTextAmpleYCentre};
    for (auto f : principals) EXPECT_EQ(tvtest::PrenValorMD(f(md, IDIOMA_ANGLES)), "");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinXCentre(md, IDIOMA_ANGLES, 1)), "");
    for (int inferior : {0, 1})
        for (int extrem : {0, 1}) EXPECT_EQ(tvtest::PrenValorMD(DonaTextCantonadaGml(md, inferior, extrem)), "");
    // Not-a-number in one bound empties that bound alone. Infinity is treated the same way further
    // down.
    md->DescEspacial.env = {NAN, 433, 458.25, 460};
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinX(md, IDIOMA_ANGLES)), "");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinY(md, IDIOMA_ANGLES)), "458.25 m");
    md->DescEspacial.env = {431.5, HUGE_VAL, 458.25, 460};
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMaxX(md, IDIOMA_ANGLES)), "");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinX(md, IDIOMA_ANGLES)), "431.5 m");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinX(nullptr, IDIOMA_ANGLES)), "");
}

TEST_F(ExtensioMD, DegreesPutLatitudeFirstInTheCorners)
{
    md->DescEspacial.env = {0.5, 3.25, 40.5, 42.875};
    // The units are compared without regard to case. The three decimals of 42.875 apply to all the
    // numbers, so 0.5 becomes 0.500.
    for (const char *unitats : {"deg", "DEG"}) {
        strcpy(md->SRH.unitats, unitats);
        EXPECT_EQ(tvtest::PrenValorMD(DonaTextCantonadaGml(md, 1, 1)), "40.500 0.500") << unitats;
        EXPECT_EQ(tvtest::PrenValorMD(DonaTextCantonadaGml(md, 0, 1)), "42.875 3.250") << unitats;
    }
}

TEST_F(ExtensioMD, CellCentresAndTheirWidths)
{
    Bandes(1);
    md->DescEspacial.env = {400, 500, 600, 700};
    auto &at = md->VisioGeneral.AspectesTecnics;
    // Centres lie half a cell inside the edges: 400 + 10 = 410 and 500 - 10 = 490. Their distance
    // is 80, one cell less than the full width of 100.
    at.AmpladaCella = at.AlcadaCella = 20;
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinXCentre(md, IDIOMA_ANGLES, 1)), "410 m");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMaxXCentre(md, IDIOMA_ANGLES, 1)), "490 m");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinYCentre(md, IDIOMA_ANGLES, 1)), "610 m");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMaxYCentre(md, IDIOMA_ANGLES, 1)), "690 m");
    // A last argument of 0 leaves the units out.
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinXCentre(md, IDIOMA_ANGLES, 0)), "410");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextAmpleXCentre(md, IDIOMA_ANGLES)), "80 m");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextCantonadaGml(md, 1, 0)), "410 610");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextCantonadaGml(md, 0, 0)), "490 690");
    // Half a cell is now 0.25, so the centre 400.25 needs two decimals although neither the bounds
    // nor the cell size do.
    at.AmpladaCella = at.AlcadaCella = 0.5;
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinXCentre(md, IDIOMA_ANGLES, 1)), "400.25 m");
    // A zero cell width removes the X centres and leaves the Y ones. The corner needs both
    // coordinates, so it becomes empty as a whole.
    at.AmpladaCella = 0;
    at.AlcadaCella = 20;
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinXCentre(md, IDIOMA_ANGLES, 1)), "");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMaxXCentre(md, IDIOMA_ANGLES, 1)), "");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinYCentre(md, IDIOMA_ANGLES, 1)), "610 m");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextCantonadaGml(md, 1, 0)), "");
    at.AmpladaCella = NAN;
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMaxXCentre(md, IDIOMA_ANGLES, 1)), "");
    at.AmpladaCella = at.AlcadaCella = 0;
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMaxYCentre(md, IDIOMA_ANGLES, 1)), "");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextCantonadaGml(md, 0, 0)), "");
}

TEST_F(ExtensioMD, BandKeysOnlyForABandTable)
{
    char *(*const banda[])(const METADADES_CAPA *, uint32_t, int) = {
        DonaTextMinXBanda,       DonaTextMaxYBanda,       DonaTextMinXCentreBanda, DonaTextMaxYCentreBanda,
        DonaTextAmpleXBanda,     DonaTextAmpleYBanda,     DonaTextAmpleXCentreBanda, DonaTextAmpleYCentreBanda};
    // No descriptor: nothing; a DBF main table: "Not applicable".
    for (auto f : banda) EXPECT_EQ(tvtest::PrenValorMD(f(md, 0, IDIOMA_ANGLES)), "");
    // Stands in for a table descriptor: the band keys reach their "Not applicable" answer with
    // nothing more than a non-null pointer and a table type without bands.
    int descriptor = 0;
    md->taula.TipusBD = BD_DBF;
    md->taula.descriptor = &descriptor;
    for (auto f : banda) EXPECT_EQ(tvtest::PrenValorMD(f(md, 0, IDIOMA_ANGLES)), "Not applicable");
    // Must be cleared before Bandes attaches a real descriptor and before the record is released,
    // because this one points to a local variable.
    md->taula.descriptor = nullptr;
    md->taula.TipusBD = BD_CAP;
    Bandes(2, {400, 500, 600, 700}, 20);
    const char *esperats[] = {"400 m", "700 m", "410 m", "690 m", "100 m", "100 m", "80 m", "80 m"};
    // Band 1 is the last of two and gives its values, while band 2 equals the count and gives an
    // empty text.
    for (size_t i = 0; i < std::size(banda); i++) {
        EXPECT_EQ(tvtest::PrenValorMD(banda[i](md, 1, IDIOMA_ANGLES)), esperats[i]) << i; // no modal note for a band
        EXPECT_EQ(tvtest::PrenValorMD(banda[i](md, 2, IDIOMA_ANGLES)), "") << i;
    }
}

TEST_F(ExtensioMD, DecimalsFollowSignificantDigits)
{
    // 0.00045 is written in exponential form at 15 digits (1 decimal of its mantissa), 0.0045 in fixed form.
    EXPECT_EQ(DonaDecimalsEnvolupant(431.5, 433, 0.00045, 460), 1);
    EXPECT_EQ(DonaDecimalsEnvolupant(431.5, 433, 0.0045, 460), 4);
    EXPECT_EQ(DonaDecimalsEnvolupant(2.9e301, -2.9e301, NAN, HUGE_VAL), 0);
    // With cell sizes of zero there are no centres, so the small bound asks for no decimals.
    EXPECT_EQ(DonaDecimalsCentresCella(0.00045, 1, 1, 1, 0, 0), 0);
    double ample = 0, alt = 0;
    // The upper Y bound is undefined, so the height comes back as the undefined value while the
    // width still sets the decimals. Either output pointer may be null, as the next call shows.
    EXPECT_EQ(DonaDecimalsAmpleAlt(1, 1.00045, 5, 2.9e301, &ample, &alt), 5);
    EXPECT_DOUBLE_EQ(alt, 2.9e301);
    EXPECT_EQ(DonaDecimalsAmpleAlt(1, 2, 5, 6, nullptr, nullptr), 0);
}

TEST_F(ExtensioMD, GraphicSystemsTakeTheYUnitsForY)
{
    // These units apply to Y only in the SRH_SENSE_GEOREF case. In the other two cases both axes
    // use the general units, and X does so in all three.
    strcpy(md->SRH.unitatsY, "px");
    const struct {
        uint8_t tipus;
        const char *y;
    } casos[] = {{SRH_SENSE_GEOREF, "458.25 px"}, {SRH_CARTOGRAFIC, "458.25 m"}, {SRH_LOCAL, "458.25 m"}};
    for (const auto &c : casos) {
        md->SRH.tipus = c.tipus;
        EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinX(md, IDIOMA_ANGLES)), "431.5 m");
        EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinY(md, IDIOMA_ANGLES)), c.y);
    }
}

// A bound near the largest doubles is written whole with its units and note, and so is a corner pair of two
// such numbers, longer than 512 characters.
TEST_F(ExtensioMD, HugeValuesAreWrittenWhole)
{
    Bandes(3);
    md->DescEspacial.env = {-1e300, 1e300, -1e300, 1e300};
    // Fills the field up to its last byte, which has to be zero already to end the text.
    memset(md->SRH.unitats, 'u', sizeof md->SRH.unitats - 1);
    std::string x = tvtest::PrenValorMD(DonaTextMinX(md, IDIOMA_ANGLES));
    // "%.0f" of -1e300 is its sign and 301 digits, the first of them "1000000000000000052".
    std::string unitats(sizeof md->SRH.unitats - 1, 'u');
    EXPECT_EQ(x.substr(0, 20), "-1000000000000000052");
    // Sign and digits take 302 characters, then come one space, the units and the note. Any cut on
    // the way would make the text shorter.
    EXPECT_EQ(x.size(), 302 + 1 + unitats.size() + strlen(" (modal data)"));
    EXPECT_EQ(x.substr(302), " " + unitats + " (modal data)");
    std::string cantonada = tvtest::PrenValorMD(DonaTextCantonadaGml(md, 0, 1));
    ASSERT_GT(cantonada.size(), 512u);
    // Both upper bounds are positive, so there is no sign: 301 + 1 + 301 = 603 characters.
    EXPECT_EQ(cantonada.size(), 301u + 1 + 301);
    EXPECT_EQ(cantonada.substr(301, 1), " ");
}
