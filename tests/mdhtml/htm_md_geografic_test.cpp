// The geographic bounds of a record: degrees through the record's system, their degrees, minutes and
// seconds texts (degree sign 0xB0), local and graphic systems, empty extents and the band forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "general/stb.h"
#include "mdhtml/htm_md.h"
#include "mdhtml/htm_md_extensio.h"
#include "mdhtml/htm_md_format.h"
#include "mdhtml/htm_md_valors.h"
#include "metadata/metadades.h"
#include "refsys/cataleg_sr.h"
#include "rel/BDGneric.h"
#include "testenv.h"
#include "valor_md.h"

namespace {

class GeograficMD : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        AlliberaTaulesCatalegSR();
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
        Sistema(SRH_CARTOGRAFIC, "lat/long-ETRS89", {-0.5, 3.25, 40.5, 42.875});
    }
    void TearDown() override
    {
        AlliberaMetadades(md);
        AlliberaTaulesCatalegSR();
    }
    // Replaces system and extent together. The extent is given as minimum X, maximum X, minimum Y,
    // maximum Y, so in degrees the longitudes come first.
    void Sistema(uint8_t tipus, const char *id, ENVOLUPANT env)
    {
        md->SRH.tipus = tipus;
        // The size limit cuts a longer identifier and keeps its terminator.
        snprintf(md->SRH.HorizontalSystemIdentifier, sizeof md->SRH.HorizontalSystemIdentifier, "%s", id);
        md->DescEspacial.env = env;
    }
    // Hangs n bands with the same extent from the record's table. The table must have no
    // descriptor yet, so a test that calls this twice releases the old one first. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void Bandes(uint32_t n, ENVOLUPANT env)
    {
        BD_GENERICA *g = CreaBDGenericaDeTaula(&md->taula);
        ASSERT_NE(g, nullptr);
        g->banda = CreaBandes(n);
        ASSERT_NE(g->banda, nullptr);
        g->nBandes = n;
        for (uint32_t i = 0; i < n; i++) g->banda[i].DescEspacial.env = env;
    }
    // As a member, it is built before SetUp and destroyed after TearDown, so it outlives both
    // releases of the catalogue tables.
    tvtest::ResWorkFolder res;
    METADADES_CAPA *md = nullptr;
};

} // namespace

TEST(GrausMinutsSegonsMD, TextsOfDegrees)
{
    const struct {
        double graus;
        // The space after \xB0 also ends the escape: a hexadecimal escape takes as many digits as
        // follow, so "\xB030" would be read as one larger number.
        const char *text;
    } casos[] = {
        {41.5, "41\xB0 30' 0''"},          {2.123456789, "2\xB0 7' 24.44444''"}, {-41.25, "-41\xB0 15' 0''"},
        {-0.5, "0\xB0 -30' 0''"},          {0, "0\xB0 0' 0''"},                  {-0.001, "0\xB0 0' -3.6''"},
        {41.49999999999999, "41\xB0 30' 0''"}, {0.3333333333333333, "0\xB0 20' 0''"},
        {42.875, "42\xB0 52' 30''"},
    };
    // The sign goes on the first part that is not zero: -41.25 gives -41 degrees 15 minutes, but
    // -0.5 gives 0 degrees -30 minutes, as a zero cannot show it. Rounding must carry upwards:
    // 41.49999999999999 is 41 degrees 30 minutes, where cutting the digits would give 29 minutes
    // and almost 60 seconds. In 42.875, 0.875 * 60 = 52.5 gives 52 minutes 30 seconds.
    for (const auto &c : casos) {
        char *t = GrausMinutsSegonsMD(c.graus);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t, c.text) << c.graus;
        // The text is allocated for the caller, who must free it.
        free(t);
    }
}

TEST_F(GeograficMD, BoundsOfALatLongRecord)
{
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinLon(md, IDIOMA_ANGLES)), "0\xB0 -30' 0''");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMaxLon(md, IDIOMA_ANGLES)), "3\xB0 15' 0''");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinLat(md, IDIOMA_ANGLES)), "40\xB0 30' 0''");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMaxLat(md, IDIOMA_ANGLES)), "42\xB0 52' 30''");
    // The box is computed again at every call, never multiplied twice.
    double a = DonaLongitudOest(md), b = DonaLongitudOest(md);
    EXPECT_NEAR(a, -0.5, 1e-12);
    // Exact equality is intended here, while the comparison with -0.5 leaves room for rounding.
    EXPECT_EQ(a, b);
    EXPECT_NEAR(DonaLatitudNord(md), 42.875, 1e-12);
}

TEST_F(GeograficMD, LocalAndGraphicSystemsHaveNoGeographicBox)
{
    for (uint8_t tipus : {uint8_t(SRH_LOCAL), uint8_t(SRH_SENSE_GEOREF)}) {
        // Both systems get an extent that would be valid in degrees, so only the type of system
        // can lead to "Not applicable".
        Sistema(tipus, tipus == SRH_LOCAL ? "plane" : "Grafic-Talvera", {-0.5, 3.25, 40.5, 42.875});
        EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinLon(md, IDIOMA_ANGLES)), "Not applicable");
        EXPECT_EQ(tvtest::PrenValorMD(DonaTextMaxLat(md, IDIOMA_ANGLES)), "Not applicable");
        // Without a geographic box the number is the missing value 2.9e301 and the envelope is
        // null; only the text forms say "Not applicable".
        EXPECT_EQ(DonaLongitudOest(md), 2.9e301);
        EXPECT_EQ(DonaEnvolupantGeografica(md), nullptr);
        // The table is emptied before the bands are created and again after the check, so the
        // second system does not find the bands of the first.
        AlliberaBD(&md->taula);
        Bandes(1, {0, 1, 40, 41});
        EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinLonBanda(md, 0, IDIOMA_ANGLES)), "Not applicable");
        AlliberaBD(&md->taula);
    }
}

TEST_F(GeograficMD, EmptyExtentsAndUnknownSystems)
{
    // An empty extent is an inverted box: its minimum is the missing value and its maximum the
    // same value negated.
    Sistema(SRH_CARTOGRAFIC, "lat/long-ETRS89", {2.9e301, -2.9e301, 2.9e301, -2.9e301});
    char *(*const textos[])(const METADADES_CAPA *, int) = {DonaTextMinLon, DonaTextMaxLon, DonaTextMinLat,
                                                            DonaTextMaxLat};
    for (auto f : textos) EXPECT_EQ(tvtest::PrenValorMD(f(md, IDIOMA_ANGLES)), "");
    EXPECT_EQ(DonaLatitudSud(md), 2.9e301);
    // The extent is good but the system is not in the catalogue. The texts are empty, not "Not
    // applicable", and no message box may appear.
    Sistema(SRH_CARTOGRAFIC, "Nowhere-Datum", {0, 1, 40, 41});
    for (auto f : textos) EXPECT_EQ(tvtest::PrenValorMD(f(md, IDIOMA_ANGLES)), "");
    EXPECT_EQ(tvtest::User().boxes.size(), 0u);
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinLon(nullptr, IDIOMA_ANGLES)), "");
}

TEST_F(GeograficMD, BandBounds)
{
    char *(*const bandes[])(const METADADES_CAPA *, uint32_t, int) = {DonaTextMinLonBanda, DonaTextMaxLonBanda,
                                                                      DonaTextMinLatBanda, DonaTextMaxLatBanda};
    // No descriptor: nothing; a DBF: "Not applicable".
    for (auto f : bandes) EXPECT_EQ(tvtest::PrenValorMD(f(md, 0, IDIOMA_ANGLES)), "");
    // Any address that is not null will do to make the table look open.
    int descriptor = 0;
    md->taula.TipusBD = BD_DBF;
    md->taula.descriptor = &descriptor;
    for (auto f : bandes) EXPECT_EQ(tvtest::PrenValorMD(f(md, 0, IDIOMA_ANGLES)), "Not applicable");
    // Drops the pointer to the local variable before the bands are created; left there, TearDown
    // would hand a stack address to the release of the record.
    md->taula = BD_TAULA{};
    Bandes(2, {1.5, 2.25, 41, 41.75});
    const char *esperats[] = {"1\xB0 30' 0''", "2\xB0 15' 0''", "41\xB0 0' 0''", "41\xB0 45' 0''"};
    // Two bands exist, so index 1 is the last valid one and index 2, one past it, gives empty text
    // instead of reading outside the array.
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(tvtest::PrenValorMD(bandes[i](md, 1, IDIOMA_ANGLES)), esperats[i]) << i;
        EXPECT_EQ(tvtest::PrenValorMD(bandes[i](md, 2, IDIOMA_ANGLES)), "") << i;
    }
    // Only the top of band 0 is spoiled, yet its minimum longitude becomes "Undefined": one
    // coordinate that is not a number invalidates the whole box.
    static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0].DescEspacial.env.MaxY = NAN;
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextMinLonBanda(md, 0, IDIOMA_ANGLES)), "Undefined");
}

TEST_F(GeograficMD, CentreOfTheExtent)
{
    Sistema(SRH_CARTOGRAFIC, "lat/long-ETRS89", {1, 2, 41, 42});
    // The centre is the mean of the limits: (1 + 2) / 2 = 1.5 and (41 + 42) / 2 = 41.5, both
    // written with 30 minutes.
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextCentreGeograficMD(md, 0, IDIOMA_ANGLES)), "long: 1\xB0 30' 0'' lat: 41\xB0 30' 0''");
    Sistema(SRH_LOCAL, "plane", {1, 2, 41, 42});
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextCentreGeograficMD(md, 0, IDIOMA_ANGLES)), "Not applicable");
    Sistema(SRH_CARTOGRAFIC, "lat/long-ETRS89", {2.9e301, -2.9e301, 2.9e301, -2.9e301});
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextCentreGeograficMD(md, 0, IDIOMA_ANGLES)), "");
    EXPECT_EQ(tvtest::PrenValorMD(DonaTextCentreGeograficMD(nullptr, 0, IDIOMA_ANGLES)), "");
}
