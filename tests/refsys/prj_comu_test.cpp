// The projection code's tolerance tests and shared helpers: auxiliary latitudes, meridian distance and the
// footpoint latitude, checked against closed forms and against GeographicLib's own series through PROJ.
#include <gtest/gtest.h>

#include <cmath>

#include "sistema_prova.h"

using namespace tvprj;

namespace {

ELLIPSOIDE Ellipsoide(double a, double invf)
{
    ELLIPSOIDE e{};
    e.a = a;
    e.InvAplanament = invf;
    CalculaConstantsEllipsoide(&e);
    return e;
}

// Exact authalic latitude from q (the series' target).
double AutalicaExacta(const ELLIPSOIDE &e, double phi)
{
    return std::asin(CalculaQAutalica(e, phi) / CalculaQAutalica(e, MIG_PI_SR));
}

// Exact conformal latitude.
double ConformeExacta(const ELLIPSOIDE &e, double phi)
{
    double es = e.e * std::sin(phi);
    return 2 * std::atan(std::tan(PI_SR / 4 + phi / 2) * std::pow((1 - es) / (1 + es), e.e / 2)) - MIG_PI_SR;
}

} // namespace

TEST(PrjComu, ToleranceTests)
{
    struct Cas {
        double a, b;
        bool tol_float, tol_double;
    } casos[] = {
        {0, 0, true, true},     {1e-300, 0, false, false}, {1, 1 + 1e-6, true, false},
        {1, 1 + 1e-5, false, false}, {1, 1 + 1e-15, true, true}, {-2, -2 * (1 + 5e-15), true, true},
    };
    for (const Cas &c : casos) {
        EXPECT_EQ(SonIgualsTolFloat(c.a, c.b), c.tol_float) << c.a << " " << c.b;
        EXPECT_EQ(SonIgualsTolDouble(c.a, c.b), c.tol_double) << c.a << " " << c.b;
    }
    EXPECT_TRUE(EsZeroTol(1e-6));
    EXPECT_TRUE(EsZeroTol(-2.9e-6));
    EXPECT_FALSE(EsZeroTol(1e-5));
    EXPECT_EQ(SigneUnitari(0.0), 1);
    EXPECT_EQ(SigneUnitari(-1e-300), -1);
}

TEST(PrjComu, SymmetricLimitSaysWhenItCut)
{
    struct Cas {
        double v, limit, esperat;
        bool tallat;
    } casos[] = {{0.5, 1, 0.5, false},          {1, 1, 1, false},           {-1, 1, -1, false},
                 {1.0000001, 1, 1, true},       {-7, 1, -1, true},          {INFINITY, MIG_PI_SR, MIG_PI_SR, true},
                 {-INFINITY, PI_SR, -PI_SR, true}, {-1.6, MIG_PI_SR, -MIG_PI_SR, true}};
    for (const Cas &c : casos) {
        double v = c.v;
        EXPECT_EQ(LimitaSimetric(v, c.limit), c.tallat) << c.v;
        EXPECT_EQ(v, c.esperat) << c.v;
    }
    double nan = NAN;
    EXPECT_FALSE(LimitaSimetric(nan, 1)) << "not a number is no value to bring in";
    EXPECT_TRUE(std::isnan(nan));
}

TEST(PrjComu, OneTurnOffKeepsBothMeridiansOfPi)
{
    struct Cas {
        double x, esperat;
    } casos[] = {{PI_SR, PI_SR},   {-PI_SR, -PI_SR},          {1, 1},
                 {3.5, 3.5 - 2 * PI_SR}, {-3.5, -3.5 + 2 * PI_SR}, {7, 7 - 2 * PI_SR}};
    for (const Cas &c : casos) EXPECT_DOUBLE_EQ(TreuUnaVolta(c.x), c.esperat) << c.x;
}

TEST(PrjComu, AdjustLongitudeOneStep)
{
    EXPECT_DOUBLE_EQ(AjustaLongitud(3.5), 3.5 - 2 * PI_SR);
    EXPECT_DOUBLE_EQ(AjustaLongitud(-PI_SR), PI_SR);
    EXPECT_DOUBLE_EQ(AjustaLongitud(10), 10 - 2 * PI_SR); // still above pi: one step only
    EXPECT_DOUBLE_EQ(AjustaLongitud(1), 1);
}

TEST(PrjComu, FactorsTAndM)
{
    ELLIPSOIDE e = Ellipsoide(kGRS80_a, kGRS80_invf);
    EXPECT_EQ(CalculaFactorT(e, -MIG_PI_SR), -VALOR_INDEFINIT);
    EXPECT_DOUBLE_EQ(CalculaFactorT(e, 0), 1);
    // Within about 0.14 degrees of the south pole sin phi equals -1 by the single-precision test: undefined.
    EXPECT_EQ(CalculaFactorT(e, -89.9 * GRAUS_A_RADIANS), -VALOR_INDEFINIT);
    // t(phi) t(-phi) = 1, and t is PROJ's tsfn.
    for (double g : {-80.0, -33.0, 0.5, 45.0, 89.9}) {
        double phi = g * GRAUS_A_RADIANS;
        if (g < 89) {
            EXPECT_NEAR(CalculaFactorT(e, phi) * CalculaFactorT(e, -phi), 1, 1e-14) << g;
        }
        double s = std::sin(phi);
        double tsfn = std::tan(0.5 * (MIG_PI_SR - phi)) / std::pow((1 - e.e * s) / (1 + e.e * s), 0.5 * e.e);
        EXPECT_NEAR(CalculaFactorT(e, phi), tsfn, 1e-15 * std::fmax(1, tsfn)) << g;
        EXPECT_NEAR(CalculaFactorM(e, phi), std::cos(phi) / std::sqrt(1 - e.e2 * s * s), 1e-16) << g;
    }
    EXPECT_DOUBLE_EQ(RadiCurvaturaPrimerVertical(e, 0), e.a);
}

TEST(PrjComu, AuxiliaryLatitudeSeriesReachTheirBands)
{
    // Series stopping at e6 (authalic) and e8 (conformal): their truncation errors on GRS 1980.
    ELLIPSOIDE e = Ellipsoide(kGRS80_a, kGRS80_invf);
    double pitjor_autalica = 0, pitjor_inversa = 0, pitjor_conforme = 0, pitjor_anada = 0;
    for (double g = -90; g <= 90; g += 0.5) {
        double phi = g * GRAUS_A_RADIANS;
        double beta = AutalicaExacta(e, phi);
        pitjor_autalica = std::fmax(pitjor_autalica, std::fabs(LatitudAutalicaDeGeodesica(e, phi) - beta));
        pitjor_inversa = std::fmax(pitjor_inversa, std::fabs(LatitudGeodesicaDeAutalica(e, beta) - phi));
        pitjor_conforme = std::fmax(pitjor_conforme, std::fabs(LatitudGeodesicaDeConforme(e, ConformeExacta(e, phi)) - phi));
        pitjor_anada = std::fmax(pitjor_anada,
                                 std::fabs(LatitudGeodesicaDeAutalica(e, LatitudAutalicaDeGeodesica(e, phi)) - phi));
    }
    EXPECT_LT(pitjor_autalica, 5e-10);
    EXPECT_LT(pitjor_inversa, 5e-10);
    EXPECT_LT(pitjor_conforme, 5e-12);
    EXPECT_LT(pitjor_anada, 1e-9); // the round trip the series promise on a flattening of 1/298
}

TEST(PrjComu, MeridianArcAndFootpoint)
{
    // The meridian distance against PROJ's (a transverse Mercator of scale 1 maps a point on its central
    // meridian to its meridian distance); the footpoint series back to the latitude.
    ELLIPSOIDE e = Ellipsoide(kGRS80_a, kGRS80_invf);
    Proj merid("+proj=tmerc +k_0=1 +ellps=GRS80");
    double e1[4];
    CalculaPotenciesE1(e, e1);
    double mu_factor = e.a * (1 - e.e2 / 4 - 3 * e.e4 / 64 - 5 * e.e6 / 256);
    for (double g : {-89.0, -45.0, 0.0, 10.0, 41.5, 60.0, 90.0}) {
        double phi = g * GRAUS_A_RADIANS;
        PJ_COORD r = merid.Trans(PJ_FWD, proj_coord(0, phi, 0, 0));
        EXPECT_NEAR(CalculaArcMeridia(e, phi), r.xy.y, 1e-3) << g; // the series stops at e6
        double mu = CalculaArcMeridia(e, phi) / mu_factor;
        EXPECT_NEAR(LatitudPeuDeMeridia(e1, mu), phi, 2e-10) << g; // its series stops at e1^4
    }
}

TEST(PrjComu, AuthalicQGuards)
{
    ELLIPSOIDE e = Ellipsoide(kGRS80_a, kGRS80_invf);
    double qp = CalculaQAutalica(e, MIG_PI_SR);
    EXPECT_NEAR(qp, 1 - (1 - e.e2) / (2 * e.e) * std::log((1 - e.e) / (1 + e.e)), 1e-15);
    EXPECT_NEAR(CalculaQAutalica(e, -MIG_PI_SR), -qp, 1e-15);
    EXPECT_EQ(CalculaQAutalica(e, 0), 0);
}
