// Reference-system records: the dispatcher by projection name, parameter values from their texts, the
// rewriting of UTM as a transverse Mercator, the set-up failures with their messages, the parameter texts,
// the ellipsoid constants, and copying, comparing and releasing records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "sistema_prova.h"
#include "testenv.h"

using namespace tvprj;

namespace {

// Text of the most recent message box recorded by the test environment. With no box recorded it
// gives an empty string, because back() on an empty container is undefined; a comparison with an
// expected message then simply fails.
std::string DarreraCaixa()
{
    return tvtest::User().boxes.empty() ? std::string() : tvtest::User().boxes.back().text;
}

// Fixture for the cases that compare message texts. The plain FSnyder cases do not pass through
// it, so one that looks at the recorded boxes has to clear them itself, as
// DegenerateParametersFailWithoutMessage does.
class FSnyderCaixes : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps googletest from running the test body, so without message
        // tables a case stops here instead of failing later on every text it compares.
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
    }
};

// The value that the text "auto" yields for UTM's zone and hemisphere, and that the set-up and the
// rewriting replace by a choice made from the envelope of use. Unlike a NaN it equals itself, so
// EXPECT_EQ can check for it.
const double kMenysInfinit = -std::numeric_limits<double>::infinity();

} // namespace

TEST(FSnyder, DispatcherKnowsTheFifteenNamesIgnoringCase)
{
    // One row per projection: n is the number of parameters, primer the name at index 0, or null
    // where there are none, and defecte that first parameter's default value.
    struct Cas {
        const char *nom;
        int n;
        const char *primer;
        double defecte;
    } casos[] = {
        {"lat/long", 0, nullptr, 0},
        {"SINUSOIDAL", 1, "lambda_0", 0},
        {"Azimuthal_Equidistant", 4, "lambda_0", 0},
        {"lambert_azimuthal_equal_area", 4, "lambda_0", 0},
        {"Lambert_Conformal_Conic", 6, "lambda_0", 0},
        {"utm", 3, "c_tissot", 0.9996},
        {"Cylindrical_Equidistant", 2, "lambda_0", 0},
        {"Cylindrical_Equal_Area", 4, "lambda_0", 0},
        {"Goode_Homolosine", 1, "interrup", 1},
        {"Mercator", 4, "lambda_0", 0},
        {"Transverse_Mercator", 5, "lambda_0", 0},
        {"Albers_Equal_Area_Conic", 6, "lambda_0", 0},
        {"Oblique_Mercator", 6, "fi_0", 0},
        {"Geostationary", 1, "lambda_0", 0},
        {"Conic_Equidistant", 6, "lambda_0", 0},
    };
    for (const Cas &c : casos) {
        // Zero-initialised, so that the null Directa checked below means the dispatcher did not
        // set it, and a non-null Prepara means that it did.
        PROJECCIO p{};
        std::strcpy(p.Nom, c.nom);
        FUNCIO_N_PARAMETRES_PROJECCIO n = nullptr;
        FUNCIO_NOM_PARAMETRE_PROJECCIO nom = nullptr;
        ASSERT_EQ(AssignaFuncionsProjeccio(&p, &n, &nom), 0) << c.nom;
        EXPECT_NE(p.Prepara, nullptr);
        EXPECT_NE(p.TextParametres, nullptr);
        EXPECT_EQ(p.Directa, nullptr); // installed by the set-up, not by the dispatcher
        EXPECT_EQ(n(), c.n) << c.nom;
        // A value that is no default in the table: for lat/long, which has no index 0, it must
        // still be there after the call.
        double d = -1;
        const char *primer = nom(&d, 0);
        if (c.primer) {
            EXPECT_STREQ(primer, c.primer) << c.nom;
            EXPECT_EQ(d, c.defecte) << c.nom;
        } else {
            EXPECT_EQ(primer, nullptr);
            EXPECT_EQ(d, -1); // nothing written past the end
        }
        // Valid indexes run from 0 to n-1, so index n must give null. For utm, with 3 parameters,
        // index 3 is the first one refused.
        EXPECT_EQ(nom(&d, (uint32_t)c.n), nullptr);
    }
    PROJECCIO p{};
    std::strcpy(p.Nom, "Polyconic");
    FUNCIO_N_PARAMETRES_PROJECCIO n = nullptr;
    // An unknown name returns 1, and both the count function and Prepara are still null
    // afterwards. Null is passed here for the name function, which this failing path accepts.
    EXPECT_EQ(AssignaFuncionsProjeccio(&p, &n, nullptr), 1);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(p.Prepara, nullptr);
}

TEST(FSnyder, DefaultParameterLists)
{
    // With false as the last argument the system is built but not set up, so the values read back
    // are the defaults as listed, with angles in degrees (33 and 45).
    Sistema lcc("Lambert_Conformal_Conic", kGRS80_a, kGRS80_invf, {}, false);
    const char *noms[] = {"lambda_0", "fi_0", "fi_1", "fi_2", "fals_est", "fals_nord"};
    const double valors[] = {0, 0, 33, 45, 0, 0};
    ASSERT_EQ(lcc.sr->Projeccio.NParametres, 6u);
    for (int i = 0; i < 6; i++) {
        EXPECT_STREQ(lcc.sr->Projeccio.Parametres[i].Nom, noms[i]);
        EXPECT_EQ(lcc.sr->Projeccio.Parametres[i].Valor, valors[i]);
        // Parameters filled in by default carry -1 in Numero; the rewriting of UTM gives its new
        // list the same mark.
        EXPECT_EQ(lcc.sr->Projeccio.Parametres[i].Numero, -1);
    }
    Sistema omerc("Oblique_Mercator", kGRS80_a, kGRS80_invf, {}, false);
    EXPECT_STREQ(omerc.sr->Projeccio.Parametres[3].Nom, "k_0");
    EXPECT_STREQ(omerc.sr->Projeccio.Parametres[2].Nom, "azimuth_c");
    Sistema ce("Cylindrical_Equidistant", kEsfera_R, 0, {}, false);
    // This default is 90 and not 0, which is why the Cylindrical_Equidistant row of ParameterTexts
    // passes fi_1 explicitly to obtain "fi_1: 0.00".
    EXPECT_EQ(ce.Valor("fi_1"), 90);
}

TEST_F(FSnyderCaixes, ParameterValuesFromText)
{
    // resultat is 0 for an accepted text and 1 for a refused one, valor is what the output holds
    // afterwards, and caixa tells whether a message is shown. A refused zone or hemisphere of UTM
    // shows one; a text without a number for Mercator's lambda_0 fails silently.
    struct Cas {
        const char *projeccio, *parametre, *text;
        int resultat;
        double valor;
        bool caixa;
    } casos[] = {
        {"UTM", "hemisphere", "N", 0, 0.0, false},
        {"utm", "Hemisphere", "S", 0, 1.0, false},
        {"UTM", "hemisphere", "auto", 0, kMenysInfinit, false},
        {"UTM", "hemisphere", "X", 1, 7, true},
        {"UTM", "zone", "auto", 0, kMenysInfinit, false},
        {"UTM", "zone", "60", 0, 60, false},
        {"UTM", "zone", "31", 0, 31, false},
        {"UTM", "zone", "0", 1, 7, true},
        {"UTM", "zone", "61", 1, 7, true},
        {"UTM", "zone", "zona", 1, 7, true},
        {"UTM", "c_tissot", "0.9996", 0, 0.9996, false},
        {"Mercator", "zone", "0", 0, 0, false}, // only UTM's zone is ranged
        {"Mercator", "lambda_0", " -3.5e2", 0, -350, false},
        {"Mercator", "lambda_0", "+12.25xyz", 0, 12.25, false},
        {"Mercator", "lambda_0", "abc", 1, 7, false},
        {"Mercator", "lambda_0", "", 1, 7, false},
    };
    for (const Cas &c : casos) {
        // Cleared for each row, so that a box left by an earlier refusal is not taken for one of
        // this row.
        tvtest::ResetUser();
        // No accepted text in the table gives 7, so the refused rows that expect 7 show that the
        // output is left unwritten on failure.
        double v = 7;
        EXPECT_EQ(LlegeixValorParametreProjeccio(&v, c.text, c.projeccio, c.parametre), c.resultat) << c.text;
        EXPECT_EQ(v, c.valor) << c.text;
        EXPECT_EQ(!tvtest::User().boxes.empty(), c.caixa) << c.text;
        if (c.caixa) {
            // The message repeats the parameter's name as the caller passed it.
            EXPECT_EQ(DarreraCaixa(), std::string("Parameter '") + c.parametre + "' is incorrect.") << c.text;
        }
    }
}

// Expected zones follow the six-degree grid counted from -180: longitude 2 gives floor(182 / 6) +
// 1 = 31, and -178 gives floor(2 / 6) + 1 = 1. At 180 the same sum would give 61, so the row asks
// for 60, the last zone. A negative latitude gives hemisphere 1.
TEST(FSnyder, UTMAutomaticZoneAndHemisphere)
{
    struct Cas {
        double lon_centre, lat_centre;
        double zona, hemisferi;
    } casos[] = {{2, 41, 31, 0}, {-2, 41, 30, 0}, {5, 41, 31, 0}, {7, -10, 32, 1}, {180, 10, 60, 0}, {-178, -5, 1, 1}};
    for (const Cas &c : casos) {
        double lon = c.lon_centre * GRAUS_A_RADIANS, lat = c.lat_centre * GRAUS_A_RADIANS;
        // Minimum and maximum longitude, then latitude, in radians. The margin of 0.01 is about
        // 0.57 degrees, so the envelope around longitude 5 stays below 6, inside zone 31, while
        // the one around 180 reaches past the antimeridian.
        ENVOLUPANT env{lon - 0.01, lon + 0.01, lat - 0.01, lat + 0.01};
        Sistema s("UTM", kWGS84_a, kWGS84_invf, {{"zone", kMenysInfinit}, {"hemisphere", kMenysInfinit}}, true, &env);
        ASSERT_EQ(s.resultat_prepara, 0);
        // The set-up writes its choice back into the parameter list, so the automatic mark is no
        // longer there once the system is ready.
        EXPECT_EQ(s.Valor("zone"), c.zona) << c.lon_centre;
        EXPECT_EQ(s.Valor("hemisphere"), c.hemisferi) << c.lon_centre;
    }
    // Without an envelope of use (the empty one): zone 31 north.
    Sistema s("UTM", kWGS84_a, kWGS84_invf, {{"zone", kMenysInfinit}, {"hemisphere", kMenysInfinit}});
    EXPECT_EQ(s.Valor("zone"), 31);
    EXPECT_EQ(s.Valor("hemisphere"), 0);
    // Zone 31 has its central meridian at 31 * 6 - 183 = 3 degrees. On it, at the equator, the
    // northern hemisphere gives the false easting of 500000 and a northing of 0.
    PUNT_3D p = s.Directa(3, 0);
    EXPECT_NEAR(p.x, 500000, 1e-9);
    EXPECT_NEAR(p.y, 0, 1e-9);
}

TEST(FSnyder, UTMRewrittenAsTransverseMercator)
{
    // lambda0 is zone * 6 - 183: 31 gives 3, 30 gives -3 and 1 gives -177. The false northing is
    // 10000000 for hemisphere 1 and 0 for hemisphere 0.
    struct Cas {
        double zona, hemisferi, lambda0, fals_nord;
    } casos[] = {{31, 1, 3, 10000000}, {30, 0, -3, 0}, {1, 0, -177, 0}};
    for (const Cas &c : casos) {
        Sistema utm("UTM", kGRS80_a, kGRS80_invf, {{"zone", c.zona}, {"hemisphere", c.hemisferi}});
        // The same system left without set-up, because the rewriting works on the parameter list
        // while its angles are still in degrees. The other one, utm, is set up as UTM and serves
        // as the reference.
        Sistema tm("UTM", kGRS80_a, kGRS80_invf, {{"zone", c.zona}, {"hemisphere", c.hemisferi}}, false);
        ASSERT_EQ(SubstitueixUTMPerTransversaMercator(&tm.sr->Projeccio), 0);
        EXPECT_STREQ(tm.sr->Projeccio.Nom, "Transverse_Mercator");
        ASSERT_EQ(tm.sr->Projeccio.NParametres, 5u);
        const char *noms[] = {"lambda_0", "fi_0", "c_tissot", "fals_est", "fals_nord"};
        const double valors[] = {c.lambda0, 0, 0.9996, 500000, c.fals_nord};
        for (int i = 0; i < 5; i++) {
            EXPECT_STREQ(tm.sr->Projeccio.Parametres[i].Nom, noms[i]);
            EXPECT_EQ(tm.sr->Projeccio.Parametres[i].Valor, valors[i]) << noms[i];
            EXPECT_EQ(tm.sr->Projeccio.Parametres[i].Numero, -1);
        }
        // The set-up has to follow the rewriting and is called through the record's own pointer,
        // so it runs on the new name and the new five parameters.
        ASSERT_EQ(tm.sr->Projeccio.Prepara(tm.sr), 0);
        char text[MIDA_TEXT_PARAMETRES_PROJECCIO];
        tm.sr->Projeccio.TextParametres(tm.sr, text, sizeof text);
        // Seven decimals are the Transverse_Mercator format; UTM's own text ends after "0.9996".
        // Finding the longer form shows that the text function was exchanged along with the name.
        EXPECT_NE(std::string(text).find("c_tissot: 0.9996000"), std::string::npos) << text;
        // The two series agree within 0.11 m up to 3 degrees from the central meridian.
        double pitjor = 0;
        // The sweep covers 80 degrees of latitude within the zone's own hemisphere: -80 to 0 in
        // the south, 0 to 80 in the north. The steps of 0.25 and 2.5 are exact in binary, so the
        // end values are reached: 25 meridians by 33 parallels.
        double lat0 = c.hemisferi == 1 ? -80 : 0;
        for (double d = -3; d <= 3; d += 0.25)
            for (double lat = lat0; lat <= lat0 + 80; lat += 2.5) {
                PUNT_3D a = utm.Directa(c.lambda0 + d, lat), b = tm.Directa(c.lambda0 + d, lat);
                // Keeps the largest distance in the plane between the two results, in metres, so a
                // single comparison after the sweep covers the whole grid.
                pitjor = std::fmax(pitjor, std::hypot(a.x - b.x, a.y - b.y));
            }
        EXPECT_LT(pitjor, 0.11);
    }
}

TEST(FSnyder, UTMRewriteResolvesAutomaticValues)
{
    double lon = -2 * GRAUS_A_RADIANS, lat = -0.5 * GRAUS_A_RADIANS;
    // An envelope reduced to one point. Longitude -2 lies in zone 30, whose central meridian is
    // -3, and latitude -0.5 is south, hence the false northing of 10000000. No set-up has run, so
    // the rewriting resolves both automatic values itself.
    ENVOLUPANT env{lon, lon, lat, lat};
    Sistema tm("UTM", kGRS80_a, kGRS80_invf, {{"zone", kMenysInfinit}, {"hemisphere", kMenysInfinit}}, false, &env);
    ASSERT_EQ(SubstitueixUTMPerTransversaMercator(&tm.sr->Projeccio), 0);
    EXPECT_EQ(tm.Valor("lambda_0"), -3);
    EXPECT_EQ(tm.Valor("fals_nord"), 10000000);
}

TEST_F(FSnyderCaixes, ModelRefusedWithItsMessage)
{
    // An invf of 0 stands for the sphere. The first four projections are refused on an ellipsoid,
    // the other four on a sphere.
    struct Cas {
        const char *projeccio;
        double a, invf;
        const char *missatge;
    } casos[] = {
        {"Sinusoidal", kGRS80_a, kGRS80_invf, "has no been implemented in ellipsoidal model"},
        {"Goode_Homolosine", kGRS80_a, kGRS80_invf, "has no been implemented in ellipsoidal model"},
        {"Azimuthal_Equidistant", kGRS80_a, kGRS80_invf, "has no been implemented in ellipsoidal model"},
        {"Cylindrical_Equidistant", kGRS80_a, kGRS80_invf, "has no been implemented in ellipsoidal model"},
        {"Transverse_Mercator", kEsfera_R, 0, "has no been implemented in spherical model"},
        {"UTM", kEsfera_R, 0, "has no been implemented in spherical model"},
        {"Oblique_Mercator", kEsfera_R, 0, "has no been implemented in spherical model"},
        {"Geostationary", kEsfera_R, 0, "has no been implemented in spherical model"},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        Sistema s(c.projeccio, c.a, c.invf);
        EXPECT_EQ(s.resultat_prepara, 1) << c.projeccio;
        EXPECT_FALSE(s.Preparat()) << c.projeccio;
        // A refused set-up leaves no derived constants behind.
        EXPECT_EQ(s.sr->Projeccio.NDerivats, 0u);
        // The message joins the projection's name as the record holds it, the refused model and a
        // hint at the opposite one, which is why the ending is chosen by invf.
        EXPECT_EQ(DarreraCaixa(), std::string("Map projection ") + c.projeccio + " " + c.missatge +
                                      (c.invf == 0 ? ". Try in ellipsoidal model." : ". Try in spherical model."));
    }
    // A projection with a description is named by it.
    tvtest::ResetUser();
    // Built without set-up so that the description can be put in place before Prepara composes its
    // message. The text comes from strdup because the record owns it.
    Sistema s("Sinusoidal", kGRS80_a, kGRS80_invf, {}, false);
    s.sr->Projeccio.Descripcio = strdup("Sinusoidal de Sanson");
    EXPECT_EQ(s.sr->Projeccio.Prepara(s.sr), 1);
    EXPECT_NE(DarreraCaixa().find("Sinusoidal de Sanson"), std::string::npos);
}

TEST_F(FSnyderCaixes, EqualAreaLatitudeOfTrueScaleLimited)
{
    Sistema s("Cylindrical_Equal_Area", kEsfera_R, 0, {{"fi_1", 95}});
    // An out-of-range latitude is not a failure: the user is told, the limit is used instead and
    // the set-up goes on.
    EXPECT_EQ(s.resultat_prepara, 0);
    EXPECT_EQ(DarreraCaixa(), "Parameter 'fi_1' must range inside [-89,89]\nA default value will be used.: 89.000");
    // After the set-up the parameter is in radians: 89 * pi / 180 = 1.55334.... The limit keeps
    // the sign, so -90 becomes -89 in the second system.
    EXPECT_DOUBLE_EQ(s.Valor("fi_1"), 1.5533430342749532);
    tvtest::ResetUser();
    Sistema t("Cylindrical_Equal_Area", kGRS80_a, kGRS80_invf, {{"fi_1", -90}});
    EXPECT_EQ(t.resultat_prepara, 0);
    EXPECT_DOUBLE_EQ(t.Valor("fi_1"), -1.5533430342749532);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
}

TEST(FSnyder, DegenerateParametersFailWithoutMessage)
{
    // This case does not use the fixture, so boxes from earlier tests are dropped here. Nothing
    // clears them inside the loop, which lets the one check at the end cover every row.
    tvtest::ResetUser();
    // Most rows leave the cone constant at zero or undefined. Parallels of -30 and 30 cancel out,
    // as do Albers' defaults of 0 and 0, and equal parallels turn the two-parallel formula into 0
    // / 0.
    struct Cas {
        const char *projeccio;
        double a, invf;
        Valors valors;
    } casos[] = {
        {"Albers_Equal_Area_Conic", kGRS80_a, kGRS80_invf, {}}, // default parallels 0 and 0
        {"Albers_Equal_Area_Conic", kEsfera_R, 0, {}},
        {"Albers_Equal_Area_Conic", kGRS80_a, kGRS80_invf, {{"fi_1", 40}, {"fi_2", 40}}},
        {"Lambert_Conformal_Conic", kGRS80_a, kGRS80_invf, {{"fi_1", -90}}},
        {"Lambert_Conformal_Conic", kEsfera_R, 0, {{"fi_1", -30}, {"fi_2", 30}}},
        {"Conic_Equidistant", kEsfera_R, 0, {{"fi_1", 0}, {"fi_2", 0}}},
        {"Cylindrical_Equidistant", kEsfera_R, 0, {{"fi_1", 90.0000000001}}},
    };
    for (const Cas &c : casos) {
        Sistema s(c.projeccio, c.a, c.invf, c.valors);
        if (std::string(c.projeccio) == "Cylindrical_Equidistant") {
            // cos(pi/2) is not exactly 0 in double precision: the set-up succeeds.
            EXPECT_EQ(s.resultat_prepara, 0);
            continue;
        }
        EXPECT_EQ(s.resultat_prepara, 1) << c.projeccio;
        EXPECT_FALSE(s.Preparat()) << c.projeccio;
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST(FSnyder, ParameterTexts)
{
    // The texts are asked for after the set-up, yet the angles must appear in degrees. Decimals
    // and separators differ between projections, so each expected text is written out in full,
    // final line feed included.
    struct Cas {
        const char *projeccio;
        double a, invf;
        Valors valors;
        const char *text;
    } casos[] = {
        {"lat/long", kGRS80_a, kGRS80_invf, {}, ""},
        {"Transverse_Mercator", kGRS80_a, kGRS80_invf,
         {{"lambda_0", 3}, {"c_tissot", 0.9996}, {"fals_est", 500000}},
         "lambda_0: 3.000, fi_0: 0.000, c_tissot: 0.9996000\nfals est: 500000.00, fals nord: 0.00\n"},
        {"UTM", kGRS80_a, kGRS80_invf, {}, "c_tissot: 0.9996\n"},
        {"Mercator", kGRS80_a, kGRS80_invf, {{"lambda_0", -1.5}, {"fi_1", 30}},
         "lambda_0: -1.500 fi_1: 30.00\nfals est: 0.00, fals nord: 0.00\n"},
        {"Cylindrical_Equidistant", kEsfera_R, 0, {{"fi_1", 0}}, "lambda_0: 0.00\nfi_1: 0.00\n"},
        {"Lambert_Azimuthal_Equal_Area", kEsfera_R, 0, {{"fi_1", 52}, {"fals_est", 10}},
         "lambda_0: 0.000\nfi_1=52.000\nfals est: 10.00, fals nord: 0.00\n"},
        {"Albers_Equal_Area_Conic", kGRS80_a, kGRS80_invf, {{"fi_1", 20}, {"fi_2", 60}},
         "lambda_0: 0.000, fi_0: 0.000, fi_1: 20.000, fi_2: 60.000\nfals est: 0.00, fals nord: 0.00\n"},
        {"Oblique_Mercator", kGRS80_a, kGRS80_invf, {{"fi_0", 46}, {"azimuth_c", 30}, {"k_0", 1}},
         "fi_0: 46.000, lambda_c: 0.000, azimuth_c: 30.000, k_0: 1.000\nfals est: 0.00, fals nord: 0.00\n"},
        {"Geostationary", kGRS80_a, kGRS80_invf, {{"lambda_0", -75}}, "lambda_0: -75.000\n"},
        {"Sinusoidal", kEsfera_R, 0, {{"lambda_0", 10}}, "lambda_0: 10.00\n"},
        {"Goode_Homolosine", kEsfera_R, 0, {}, ""},
    };
    for (const Cas &c : casos) {
        Sistema s(c.projeccio, c.a, c.invf, c.valors);
        ASSERT_EQ(s.resultat_prepara, 0) << c.projeccio;
        char text[MIDA_TEXT_PARAMETRES_PROJECCIO];
        // The function returns the buffer it was given, so callers can use the call directly as a
        // text.
        EXPECT_EQ(s.sr->Projeccio.TextParametres(s.sr, text, sizeof text), text);
        EXPECT_STREQ(text, c.text) << c.projeccio;
    }
    // A short buffer is cut, never overrun.
    Sistema tm("Transverse_Mercator", kGRS80_a, kGRS80_invf, {{"fals_est", 1e300}});
    char curt[16];
    tm.sr->Projeccio.TextParametres(tm.sr, curt, sizeof curt);
    EXPECT_EQ(std::strlen(curt), 15u);
}

TEST(FSnyder, EllipsoidConstants)
{
    ELLIPSOIDE e{};
    e.a = kGRS80_a;
    e.InvAplanament = kGRS80_invf;
    CalculaConstantsEllipsoide(&e);
    // The minor semiaxis is a * (1 - 1 / invf): 6378137 * (1 - 1 / 298.257222101) =
    // 6356752.3141....
    EXPECT_NEAR(e.b, 6356752.314140347, 1e-8);
    EXPECT_NEAR(e.e2, 0.00669438002290, 1e-14);
    EXPECT_NEAR(e.e2prima, e.e2 / (1 - e.e2), 1e-18);
    EXPECT_DOUBLE_EQ(e.e8, e.e4 * e.e4);
    // An inverse flattening of 0 means a sphere, not a division by zero. The same record is used
    // again, so this also shows that the constants of the earlier ellipsoid are overwritten.
    e.InvAplanament = 0;
    CalculaConstantsEllipsoide(&e);
    EXPECT_EQ(e.b, e.a);
    EXPECT_EQ(e.e2, 0);
    // A 0 in b or invf means not given, and the function works out the missing one. From both
    // axes, invf = a / (a - b): 6378137 / 21384.686 = 298.257.... Equal axes keep invf at 0, the
    // mark of the sphere.
    struct Cas {
        double a, b, invf, b_esperat, invf_esperat;
    } casos[] = {
        {6378388, 0, 297, 6378388 - 6378388 / 297.0, 297},
        {6371000, 0, 0, 6371000, 0},
        {6378137, 6356752.314140347, 0, 6356752.314140347, 298.257222101},
        {100, 100, 0, 100, 0},
    };
    for (const Cas &c : casos) {
        double b = c.b, invf = c.invf;
        CompletaEixosEllipsoide(c.a, &b, &invf);
        EXPECT_NEAR(b, c.b_esperat, 1e-6);
        EXPECT_NEAR(invf, c.invf_esperat, 1e-6);
    }
}

namespace {

// A record as the catalogue would give it: texts, an alternative ellipsoid owned by the datum, official
// identifiers and keywords.
SISTEMA_REFERENCIA *SistemaComplet()
{
    Sistema s("Lambert_Conformal_Conic", kIntl_a, kIntl_invf, {{"lambda_0", 1.5}, {"fi_0", 41}});
    SISTEMA_REFERENCIA *sr = s.sr;
    s.sr = nullptr; // keep it
    std::strcpy(sr->IdGeodes, "LCC-ED50");
    std::strcpy(sr->IdGeoGrup, "ED50");
    sr->Descripcio = strdup("Lambert ED50");
    sr->CodificacioOriginal = strdup("EPSG:2062");
    sr->Projeccio.Descripcio = strdup("Conica conforme");
    sr->Projeccio.Parametres[0].Descripcio = strdup("Meridia central");
    sr->Projeccio.Parametres[0].NomISO = strdup("longitudeOfCentralMeridian");
    std::strcpy(sr->Datum.IdDatum, "ED50");
    sr->Datum.Descripcio = strdup("European Datum 1950");
    sr->Datum.Llocs = strdup("Europa");
    sr->Ellipsoide.Descripcio = strdup("Internacional 1924");
    // Allocated apart from the record, unlike the record's own Ellipsoide member, so that copying
    // and releasing have to deal with an ellipsoid that the datum owns.
    auto *grup = (ELLIPSOIDE *)calloc(1, sizeof(ELLIPSOIDE));
    grup->a = kGRS80_a;
    grup->InvAplanament = kGRS80_invf;
    CalculaConstantsEllipsoide(grup);
    grup->Font = strdup("IUGG");
    sr->Datum.Ellipsoide = grup;
    AssignaFuncionsDatum(&sr->Datum);
    sr->NIdsOficials = 2;
    sr->IdsOficials = (ID_OFICIAL_SR *)calloc(2, sizeof(ID_OFICIAL_SR));
    // Each entry gets its own strdup of the same description, since each is released separately.
    // The first entry has no note and the second has one, so the copy meets both a null and a
    // text.
    for (int i = 0; i < 2; i++) {
        std::strcpy(sr->IdsOficials[i].IdOficial, i ? "EPSG:2062-1" : "EPSG:2062");
        sr->IdsOficials[i].Resum.Descripcio = strdup("Lambert ED50");
        sr->IdsOficials[i].Nota = i ? strdup("variant") : nullptr;
    }
    sr->NParaulesClau = 1;
    sr->ParaulesClau = (PARAULA_CLAU_TESAURE *)calloc(1, sizeof(PARAULA_CLAU_TESAURE));
    std::strcpy(sr->ParaulesClau[0].keyword[0], "Spain");
    sr->ParaulesClau[0].keyword_id = 42;
    return sr;
}

} // namespace

TEST(FSnyder, CopyCompareRelease)
{
    SISTEMA_REFERENCIA *a = SistemaComplet();
    // The destination starts zeroed, with no stale pointers in it, and lies on the heap because
    // AlliberaSistemaReferencia takes the whole record at the end.
    auto *b = (SISTEMA_REFERENCIA *)calloc(1, sizeof(SISTEMA_REFERENCIA));
    ASSERT_EQ(CopiaSistemaReferencia(b, a), 0);
    EXPECT_EQ(SonDiferentsSistemesReferencia(a, b), 0);
    // Every owned member is the copy's own.
    EXPECT_NE(b->Descripcio, a->Descripcio);
    EXPECT_NE(b->CodificacioOriginal, a->CodificacioOriginal);
    EXPECT_NE(b->Projeccio.Parametres, a->Projeccio.Parametres);
    EXPECT_NE(b->Projeccio.Derivats, a->Projeccio.Derivats);
    EXPECT_NE(b->Datum.Ellipsoide, a->Datum.Ellipsoide);
    EXPECT_NE(b->IdsOficials[1].Nota, a->IdsOficials[1].Nota);
    // A copy is not set up again and projects as its source does.
    PUNT_3D in{0.05, 0.7, 0}, pa, pb;
    ASSERT_EQ(a->Projeccio.Directa(a, &pa, &in), 0);
    ASSERT_EQ(b->Projeccio.Directa(b, &pb, &in), 0);
    // Exact equality is meant: both records hold the same constants and run the same arithmetic.
    EXPECT_EQ(pa.x, pb.x);
    EXPECT_EQ(pa.y, pb.y);

    // Differences that count, and one that does not.
    std::strcpy(b->IdGeoGrup, "other");
    // The datum group's identifier takes no part in the comparison.
    EXPECT_EQ(SonDiferentsSistemesReferencia(a, b), 0);
    // Even a change of 1e-9 in a parameter makes the systems different. The value is then assigned
    // back from the source, since subtracting 1e-9 could leave a rounding error that still counts.
    b->Projeccio.Parametres[1].Valor += 1e-9;
    EXPECT_EQ(SonDiferentsSistemesReferencia(a, b), 1);
    b->Projeccio.Parametres[1].Valor = a->Projeccio.Parametres[1].Valor;
    // Adding and subtracting 1 is exact in double precision at this size, so the ellipsoid returns
    // to precisely its former value.
    b->Datum.Ellipsoide->a += 1;
    EXPECT_EQ(SonDiferentsSistemesReferencia(a, b), 1);
    b->Datum.Ellipsoide->a -= 1;
    std::strcpy(b->IdsOficials[0].IdOficial, "epsg:2062"); // the lists compare ignoring case
    EXPECT_EQ(SonDiferentsSistemesReferencia(a, b), 0);
    b->ParaulesClau[0].keyword_id = 43;
    EXPECT_EQ(SonDiferentsSistemesReferencia(a, b), 1);
    // Two null records are equal; a null against a real one is different.
    EXPECT_EQ(SonDiferentsSistemesReferencia(nullptr, nullptr), 0);
    EXPECT_EQ(SonDiferentsSistemesReferencia(a, nullptr), 1);

    // The copy released first leaves the source whole (the sanitizers watch the rest).
    AlliberaSistemaReferencia(b);
    EXPECT_STREQ(a->Datum.Ellipsoide->Font, "IUGG");
    EXPECT_STREQ(a->IdsOficials[1].Nota, "variant");
    AlliberaSistemaReferencia(a);
    AlliberaSistemaReferencia(nullptr);
}

TEST(FSnyder, CopyLinksTheDatumToItsOwnEllipsoid)
{
    Sistema s("Mercator", kGRS80_a, kGRS80_invf);
    // Here the datum points at the ellipsoid inside its own record. Were the pointer copied as it
    // stands, the copy would refer to the source's memory and dangle once the source is released.
    ASSERT_EQ(s.sr->Datum.Ellipsoide, &s.sr->Ellipsoide);
    SISTEMA_REFERENCIA c{};
    ASSERT_EQ(CopiaSistemaReferencia(&c, s.sr), 0);
    EXPECT_EQ(c.Datum.Ellipsoide, &c.Ellipsoide);
    // This record is a local variable, so its contents are emptied without freeing the record
    // itself.
    BuidaSistemaReferencia(&c);
}

TEST_F(FSnyderCaixes, ParameterListsReplacedAndRewriteRefused)
{
    Sistema s("Mercator", kGRS80_a, kGRS80_invf, {}, false);
    s.sr->Projeccio.Parametres[0].Descripcio = strdup("Meridia central");
    s.sr->Projeccio.Parametres[0].NomISO = strdup("longitudeOfNaturalOrigin");
    // Serves to obtain the parameter functions of lat/long, which are then applied to the Mercator
    // record.
    PROJECCIO ll{};
    std::strcpy(ll.Nom, "lat/long");
    FUNCIO_N_PARAMETRES_PROJECCIO n = nullptr;
    FUNCIO_NOM_PARAMETRE_PROJECCIO nom = nullptr;
    ASSERT_EQ(AssignaFuncionsProjeccio(&ll, &n, &nom), 0);
    // The old list and its texts go (the leak checker watches); lat/long has none.
    EXPECT_EQ(OmpleParametresProjeccioPerDefecte(&s.sr->Projeccio, n, nom), 0);
    EXPECT_EQ(s.sr->Projeccio.NParametres, 0u);
    EXPECT_EQ(s.sr->Projeccio.Parametres, nullptr);
    // A projection without UTM's three parameters cannot be rewritten: an internal error, nothing changed.
    std::strcpy(s.sr->Projeccio.Nom, "UTM");
    EXPECT_EQ(SubstitueixUTMPerTransversaMercator(&s.sr->Projeccio), 1);
    EXPECT_NE(DarreraCaixa().find("application 'f_snyder'"), std::string::npos) << DarreraCaixa();
    EXPECT_STREQ(s.sr->Projeccio.Nom, "UTM");
}
