// Geographic texts of a record's extent: degrees, minutes and seconds of a point of the record's system
// (the projected case checked against PROJ's cs2cs on the same point), the system note, the refusals of
// systems that are not cartographic or not in the catalogue and of undefined extents, and the description
// of the extent that falls back to the text of its centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "general/ordres.h"
#include "general/stb.h"
#include "metadata/Fmetadata.h"
#include "refsys/cataleg_sr.h"
#include "cataleg_res.h"
#include "testenv.h"

namespace {

// The product's catalogue of res/ as the working data folder while the test runs.
class TextGeografic : public tvtest::CatalegRes {
  protected:
    void SetUp() override
    {
        // The base class goes first so that its folder is in place before the record is created. A
        // failed ASSERT here keeps the test body from running.
        tvtest::CatalegRes::SetUp();
        md = CreaMetadades();
        ASSERT_NE(md, nullptr);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the record goes while the catalogue folder is still in place.
        AlliberaMetadades(md);
        tvtest::CatalegRes::TearDown();
    }
    // Rewrites three parts of the same record, so one test can go through several systems. Extents
    // are given as minimum and maximum X, then minimum and maximum Y.
    void Sistema(uint8_t tipus, const char *id, ENVOLUPANT env)
    {
        md->SRH.tipus = tipus;
        snprintf(md->SRH.HorizontalSystemIdentifier, sizeof md->SRH.HorizontalSystemIdentifier, "%s", id);
        md->DescEspacial.env = env;
    }
    static std::string Pren(char *t)
    {
        // Takes ownership of the text. A null becomes "<null>" because a std::string cannot be
        // built from a null pointer.
        std::string r = t ? t : "<null>";
        free(t);
        return r;
    }
    char *anterior = nullptr, *res = nullptr;
    METADADES_CAPA *md = nullptr;
};

// Degrees from "D° M' S''".
double GrausDeText(const std::string &t)
{
    // Parts that sscanf does not reach stay 0. Minutes and seconds are added, so degrees must not
    // be negative: 2° 30' 15.5'' gives 2 + 0.5 + 0.0043056 = 2.5043056.
    double g = 0, m = 0, s = 0;
    sscanf(t.c_str(), "%lf\xB0 %lf' %lf''", &g, &m, &s);
    return g + m / 60 + s / 3600;
}

} // namespace

TEST_F(TextGeografic, GeographicSystemPointWithAndWithoutItsNote)
{
    Sistema(SRH_CARTOGRAFIC, "lat/long-ETRS89", {0, 5, 40, 43});
    // 2° 30' 15.5'' and 41° 23' 10''.
    PUNT_3D p{2 + 30 / 60.0 + 15.5 / 3600, 41 + 23 / 60.0 + 10 / 3600.0, 0};
    // Starts at -1 so that the 0 expected below proves the call wrote it.
    int error = -1;
    EXPECT_EQ(Pren(DonaTextLongLat(md, &p, 0, IDIOMA_ANGLES, &error)), "long: 2\xB0 30' 15.5'' lat: 41\xB0 23' 10''");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Pren(DonaTextLongLat(md, &p, 1, IDIOMA_ANGLES, &error)),
              "long: 2\xB0 30' 15.5'' lat: 41\xB0 23' 10'' (Reference System id.: lat/long-ETRS89)");
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(TextGeografic, ProjectedCentreAgreesWithCs2cs)
{
    Sistema(SRH_CARTOGRAFIC, "UTM-31N-ETRS89", {400000, 460000, 4560000, 4600000});
    // This point must stay the centre of the extent above: (400000 + 460000) / 2 = 430000 and
    // (4560000 + 4600000) / 2 = 4580000.
    std::string sortida = tvtest::CommandOutput(
        "echo 430000 4580000 | cs2cs -f %.12f +proj=utm +zone=31 +ellps=GRS80 +to +proj=longlat +ellps=GRS80 2>&1");
    double lon = 0, lat = 0;
    ASSERT_EQ(sscanf(sortida.c_str(), "%lf %lf", &lon, &lat), 2) << "cs2cs is missing (proj-bin): " << sortida;
    std::string t = Pren(DonaTextLongLatCentre(md, 0, IDIOMA_ANGLES));
    ASSERT_EQ(t.rfind("long: ", 0), 0u) << t;
    size_t l = t.find("'' lat: ");
    ASSERT_NE(l, std::string::npos) << t;
    // 6 is the length of "long: " and the + 2 keeps the '' that closes the longitude; the 8 below
    // is the length of "'' lat: ". A tolerance of 1e-9 degrees is about 0.1 mm on the ground.
    EXPECT_NEAR(GrausDeText(t.substr(6, l + 2 - 6)), lon, 1e-9) << t;
    EXPECT_NEAR(GrausDeText(t.substr(l + 8)), lat, 1e-9) << t;
    EXPECT_EQ(t.substr(t.size() - 2), "''");
}

TEST_F(TextGeografic, OnlyCataloguedCartographicSystemsWithADefinedExtent)
{
    // Each row has one reason to be refused, and in the last two a single bad bound is enough.
    struct Cas {
        const char *nom;
        uint8_t tipus;
        const char *id;
        ENVOLUPANT env;
    } casos[] = {
        {"local", SRH_LOCAL, "plane", {0, 5, 40, 43}},
        {"without georeference", SRH_SENSE_GEOREF, "", {0, 5, 40, 43}},
        {"not in the catalogue", SRH_CARTOGRAFIC, "Nowhere-Datum", {0, 5, 40, 43}},
        {"undefined extent", SRH_CARTOGRAFIC, "lat/long-ETRS89", {0, 5, 40, 2.9e301}},
        {"infinite extent", SRH_CARTOGRAFIC, "lat/long-ETRS89", {-HUGE_VAL, 5, 40, 43}},
    };
    PUNT_3D p{2, 41, 0};
    for (const Cas &c : casos) {
        Sistema(c.tipus, c.id, c.env);
        int error = 0;
        EXPECT_EQ(DonaTextLongLat(md, &p, 1, IDIOMA_ANGLES, &error), nullptr) << c.nom;
        EXPECT_EQ(error, 1) << c.nom;
    }
    int error = -1;
    // The record still holds the infinite extent of the last row, yet the error is 0: a missing
    // point gives no text without counting as a failure.
    EXPECT_EQ(DonaTextLongLat(md, nullptr, 0, IDIOMA_ANGLES, &error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(DonaTextLongLat(nullptr, &p, 0, IDIOMA_ANGLES, nullptr), nullptr);
}

TEST_F(TextGeografic, ExtentDescriptionFallsBackToTheCentre)
{
    Sistema(SRH_LOCAL, "plane", {0, 5, 40, 43});
    EXPECT_EQ(DonaDescripcioExtensio(md), nullptr);
    Sistema(SRH_CARTOGRAFIC, "lat/long-ETRS89", {2, 3, 41, 42});
    // The centre is (2 + 3) / 2 = 2.5 and (41 + 42) / 2 = 41.5 degrees.
    EXPECT_EQ(Pren(DonaDescripcioExtensio(md)), "long: 2\xB0 30' 0'' lat: 41\xB0 30' 0''");
    md->DescEspacial.DescripcioExtensio.text[0] = strdup("North of the river");
    EXPECT_EQ(Pren(DonaDescripcioExtensio(md)), "North of the river");
    // The identifier outranks the description, which outranks the centre; one of only spaces
    // counts as empty, as the last check shows.
    strcpy(md->DescEspacial.geographicIdentifier[0], "Catalunya");
    EXPECT_EQ(Pren(DonaDescripcioExtensio(md)), "Catalunya");
    strcpy(md->DescEspacial.geographicIdentifier[0], "  ");
    EXPECT_EQ(Pren(DonaDescripcioExtensio(md)), "North of the river");
}
