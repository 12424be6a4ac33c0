// The cases that fix each projection's behaviour at its edges: poles, antipodes, clamps, limits of the
// grid, points outside the domain, and the shared contract of every forward and inverse routine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sistema_prova.h"

using namespace tvprj;

namespace {

const double R = kEsfera_R;

struct Configuracio {
    const char *projeccio;
    double a, invf;
    Valors valors;
};

} // namespace

TEST(ProjeccionsCasos, EveryRoutineKeepsItsInputAndCopiesZ)
{
    const Configuracio configuracions[] = {
        {"lat/long", kGRS80_a, kGRS80_invf, {}},
        {"Sinusoidal", R, 0, {}},
        {"Azimuthal_Equidistant", R, 0, {{"fi_1", 40}, {"fals_est", 10}}},
        {"Lambert_Azimuthal_Equal_Area", kGRS80_a, kGRS80_invf, {{"fi_1", 52}, {"fals_est", 10}}},
        {"Lambert_Conformal_Conic", kGRS80_a, kGRS80_invf, {{"fals_est", 10}}},
        {"UTM", kGRS80_a, kGRS80_invf, {}},
        {"Cylindrical_Equidistant", R, 0, {{"fi_1", 10}}},
        {"Cylindrical_Equal_Area", kGRS80_a, kGRS80_invf, {{"fals_est", 10}}},
        {"Goode_Homolosine", R, 0, {}},
        {"Mercator", kGRS80_a, kGRS80_invf, {{"fals_est", 10}}},
        {"Transverse_Mercator", kGRS80_a, kGRS80_invf, {{"fals_est", 10}}},
        {"Albers_Equal_Area_Conic", kGRS80_a, kGRS80_invf, {{"fi_1", 20}, {"fi_2", 50}, {"fals_est", 10}}},
        {"Oblique_Mercator", kGRS80_a, kGRS80_invf, {{"fi_0", 5}, {"azimuth_c", 20}, {"k_0", 1}, {"fals_est", 10}}},
        {"Geostationary", kGRS80_a, kGRS80_invf, {}},
        {"Conic_Equidistant", kGRS80_a, kGRS80_invf, {{"fals_est", 10}}},
    };
    for (const Configuracio &c : configuracions) {
        Sistema s(c.projeccio, c.a, c.invf, c.valors);
        ASSERT_EQ(s.resultat_prepara, 0) << c.projeccio;
        const PUNT_3D in{0.05, 0.3, 123.25};
        PUNT_3D copia = in, out{0, 0, 0};
        s.sr->Projeccio.Directa(s.sr, &out, &in);
        EXPECT_EQ(std::memcmp(&in, &copia, sizeof in), 0) << c.projeccio;
        EXPECT_EQ(out.z, 123.25) << c.projeccio;
        const PUNT_3D mapa = out;
        PUNT_3D torna{0, 0, 0};
        EXPECT_EQ(s.sr->Projeccio.Inversa(s.sr, &torna, &mapa), 0) << c.projeccio;
        EXPECT_EQ(torna.z, 123.25) << c.projeccio;
        EXPECT_NEAR(torna.x, in.x, 1e-9) << c.projeccio;
        EXPECT_NEAR(torna.y, in.y, 1e-9) << c.projeccio;
    }
}

// A point that is none (a coordinate that is not finite, a latitude beyond a pole) is refused with result 1
// by every forward and every inverse, in both models; a pole that a forward maps gives a finite point.
TEST(ProjeccionsCasos, NonFiniteAndBeyondThePolesFail)
{
    const Configuracio configuracions[] = {
        {"lat/long", kGRS80_a, kGRS80_invf, {}},
        {"Sinusoidal", R, 0, {}},
        {"Azimuthal_Equidistant", R, 0, {{"fi_1", 40}}},
        {"Azimuthal_Equidistant", R, 0, {}},
        {"Lambert_Azimuthal_Equal_Area", kGRS80_a, kGRS80_invf, {{"fi_1", 52}}},
        {"Lambert_Azimuthal_Equal_Area", kGRS80_a, kGRS80_invf, {{"fi_1", -90}}},
        {"Lambert_Azimuthal_Equal_Area", R, 0, {{"fi_1", 0}}},
        {"Lambert_Azimuthal_Equal_Area", R, 0, {{"fi_1", 30}}},
        {"Lambert_Azimuthal_Equal_Area", R, 0, {}},
        {"Lambert_Conformal_Conic", kGRS80_a, kGRS80_invf, {}},
        {"Lambert_Conformal_Conic", kGRS80_a, kGRS80_invf, {{"fi_1", -45}, {"fi_2", -33}}},
        {"Lambert_Conformal_Conic", R, 0, {}},
        {"UTM", kGRS80_a, kGRS80_invf, {}},
        {"Cylindrical_Equidistant", R, 0, {{"fi_1", 10}}},
        {"Cylindrical_Equal_Area", kGRS80_a, kGRS80_invf, {}},
        {"Cylindrical_Equal_Area", R, 0, {}},
        {"Goode_Homolosine", R, 0, {}},
        {"Mercator", kGRS80_a, kGRS80_invf, {}},
        {"Mercator", R, 0, {}},
        {"Transverse_Mercator", kGRS80_a, kGRS80_invf, {}},
        {"Albers_Equal_Area_Conic", kGRS80_a, kGRS80_invf, {{"fi_1", 20}, {"fi_2", 50}}},
        {"Albers_Equal_Area_Conic", R, 0, {{"fi_1", 20}, {"fi_2", 50}}},
        {"Oblique_Mercator", kGRS80_a, kGRS80_invf, {{"fi_0", 5}, {"azimuth_c", 20}, {"k_0", 1}}},
        {"Oblique_Mercator", kGRS80_a, kGRS80_invf, {{"azimuth_c", 90}, {"k_0", 1}}},
        {"Geostationary", kGRS80_a, kGRS80_invf, {}},
        {"Conic_Equidistant", kGRS80_a, kGRS80_invf, {}},
        {"Conic_Equidistant", R, 0, {}},
    };
    const double inf = INFINITY, nan = NAN;
    const std::pair<double, double> geodesics[] = {{nan, 10}, {10, nan}, {inf, 10}, {-inf, 10}, {10, inf},
                                                   {10, -inf}, {10, 95}, {10, -95}, {10, 90.001}, {10, -90.001}};
    const std::pair<double, double> mapa[] = {{nan, 0}, {0, nan}, {inf, 0}, {-inf, 0}, {0, inf}, {0, -inf}};
    for (const Configuracio &c : configuracions) {
        Sistema s(c.projeccio, c.a, c.invf, c.valors);
        ASSERT_EQ(s.resultat_prepara, 0) << c.projeccio;
        for (const auto &p : geodesics) {
            int r = -1;
            s.Directa(p.first, p.second, &r);
            EXPECT_EQ(r, 1) << c.projeccio << " forward of " << p.first << " " << p.second;
        }
        for (const auto &p : mapa) {
            int r = -1;
            s.Inversa(p.first, p.second, &r);
            EXPECT_EQ(r, 1) << c.projeccio << " inverse of " << p.first << " " << p.second;
        }
        for (double lat : {90.0, -90.0})
            for (double lon : {0.0, 20.0}) {
                int r = -1;
                PUNT_3D m = s.Directa(lon, lat, &r);
                if (r == 0) {
                    EXPECT_TRUE(std::isfinite(m.x) && std::isfinite(m.y))
                        << c.projeccio << " at " << lon << " " << lat << ": " << m.x << " " << m.y;
                }
            }
    }
}

TEST(ProjeccionsCasos, Cylindrical)
{
    Sistema merc("Mercator", R, 0, {{"lambda_0", 20}});
    int r;
    PUNT_3D p = merc.Directa(21, 0, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(p.x, PI_SR * R / 180, 1e-9);
    EXPECT_EQ(p.y, 0);
    p = merc.Directa(21, 89.99999, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(p.y, PI_SR * R);

    Sistema merce("Mercator", kGRS80_a, kGRS80_invf, {{"fals_nord", 100}});
    p = merce.Directa(0, -90, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(p.y, -kGRS80_a * PI_SR); // the limit does not include the false northing

    Sistema cea("Cylindrical_Equal_Area", R, 0, {{"lambda_0", 0}});
    PUNT_3D q = cea.Directa(190, 10, &r);
    EXPECT_EQ(r, 0); // the same point as -170 degrees: nothing was clamped
    EXPECT_NEAR(q.x, cea.Directa(-170, 10).x, 1e-6);
    q = cea.Inversa(0, 2 * R, &r); // beyond the band of the map
    EXPECT_EQ(r, 1);
    EXPECT_DOUBLE_EQ(q.y, 90);

    Sistema ceae("Cylindrical_Equal_Area", kGRS80_a, kGRS80_invf, {{"fi_1", 30}});
    for (double lat : {0.0, 45.0, 80.0, 89.0}) {
        PUNT_3D m = ceae.Directa(5, lat);
        PUNT_3D g = ceae.Inversa(m.x, m.y, &r);
        EXPECT_EQ(r, 0);
        EXPECT_NEAR(g.y * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 1e-10) << lat;
    }
    q = ceae.Inversa(0, 1e8, &r);
    EXPECT_EQ(r, 1);
    EXPECT_DOUBLE_EQ(q.y, 90);
    q = ceae.Inversa(1e9, 0, &r); // beyond the width of the map
    EXPECT_EQ(r, 1);
    EXPECT_DOUBLE_EQ(q.x, 180);
    Sistema pacific("Cylindrical_Equal_Area", kGRS80_a, kGRS80_invf, {{"lambda_0", 170}});
    PUNT_3D m = pacific.Directa(-175, 10); // 15 degrees east of the central meridian, across the antimeridian
    EXPECT_GT(m.x, 0); // 15 degrees east of the central meridian, not 345 degrees west
    m = pacific.Directa(185, 10);
    q = pacific.Inversa(m.x, m.y, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(q.x, -175, 1e-9);

    Sistema plate("Cylindrical_Equidistant", R, 0, {{"fi_1", 0}});
    EXPECT_NEAR(plate.Directa(90, 0).x, R * PI_SR / 2, 1e-6);
    q = plate.Inversa(0, R * 2, &r); // beyond the pole: the formula's latitude, flagged
    EXPECT_EQ(r, 1);
    EXPECT_NEAR(q.y, 2 * RADIANS_A_GRAUS, 1e-9);
    Sistema per_defecte("Cylindrical_Equidistant", R, 0);
    EXPECT_EQ(per_defecte.resultat_prepara, 0); // cos(pi/2) is about 6.1e-17, not 0
    EXPECT_LT(std::fabs(per_defecte.Directa(170, 10).x), 1e-6);
}

TEST(ProjeccionsCasos, TransverseMercatorAndUTM)
{
    int r;
    Sistema utm_s("UTM", kGRS80_a, kGRS80_invf, {{"zone", 31}, {"hemisphere", 1}});
    Proj tmerc("+proj=utm +zone=31 +south +ellps=GRS80");
    double px, py;
    ASSERT_TRUE(tmerc.Directa(3, -1, &px, &py));
    PUNT_3D p = utm_s.Directa(3, -1, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(p.x, 500000, 1e-9);
    EXPECT_NEAR(p.y, py, 1e-3); // false northing minus k0 times the meridian distance
    EXPECT_LT(p.y, 10000000);

    Sistema utm("UTM", kWGS84_a, kWGS84_invf);
    double L = utm.sr->Projeccio.Derivats[11];
    PUNT_3D g = utm.Inversa(500000, L + 1, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g.x, 0);
    EXPECT_DOUBLE_EQ(g.y, 90);
    g = utm.Inversa(500000 + 2.1e7, 0, &r);
    EXPECT_EQ(r, 1);
    EXPECT_DOUBLE_EQ(g.x, 180);
    p = utm.Directa(50, 90, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(p.x, 500000);
    EXPECT_EQ(p.y, L);
    // Beyond 90 degrees from the central meridian the series mean nothing: result 1.
    utm.Directa(3 + 120, 10, &r);
    EXPECT_EQ(r, 1);
    // Across the antimeridian from the central meridian of zone 1 (-177): -179 and 181 are one point.
    Sistema zona1("UTM", kWGS84_a, kWGS84_invf, {{"zone", 1}});
    PUNT_3D a = zona1.Directa(-179, 20, &r), b = zona1.Directa(181, 20);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    PUNT_3D c = zona1.Directa(179, 20, &r);
    EXPECT_EQ(r, 0);
    g = zona1.Inversa(c.x, c.y, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(g.x, 179, 1e-5); // 4 degrees from the central meridian: beyond the series' 3

    Sistema tm("Transverse_Mercator", kGRS80_a, kGRS80_invf, {{"lambda_0", 3}, {"fi_0", 0}});
    PUNT_3D pol = tm.Directa(3, 90);
    g = tm.Inversa(pol.x, pol.y, &r);
    EXPECT_EQ(r, 0);
    EXPECT_DOUBLE_EQ(g.x, 3);
    EXPECT_DOUBLE_EQ(g.y, 90);
    pol = tm.Directa(3, -90);
    g = tm.Inversa(pol.x, pol.y, &r);
    EXPECT_DOUBLE_EQ(g.y, -90);
    tm.Inversa(0, pol.y * 1.1, &r); // beyond the south pole
    EXPECT_EQ(r, 1);
    tm.Directa(3 + 95, 0, &r);
    EXPECT_EQ(r, 1);
    tm.Inversa(500000 + 3e7, 0, &r); // far beyond the central meridian's half of the world
    EXPECT_EQ(r, 1);
    utm.Inversa(500000 + 1.9e7, 0, &r);
    EXPECT_EQ(r, 1);
}

TEST(ProjeccionsCasos, ObliqueMercator)
{
    Sistema equador("Oblique_Mercator", kGRS80_a, kGRS80_invf,
                    {{"azimuth_c", 90}, {"k_0", 1}, {"fals_est", 1000}, {"fals_nord", 2000}});
    EXPECT_NEAR(equador.sr->Projeccio.Derivats[3], MIG_PI_SR, 1e-15);
    PUNT_3D p = equador.Directa(1, 0);
    EXPECT_NEAR(p.x, kGRS80_a * PI_SR / 180 + 1000, 1e-6);
    EXPECT_NEAR(p.y, 2000, 1e-6);
    Sistema merc("Mercator", kGRS80_a, kGRS80_invf, {{"fals_est", 1000}, {"fals_nord", 2000}});
    PUNT_3D m = merc.Directa(12, 50);
    p = equador.Directa(12, 50);
    EXPECT_NEAR(p.x, m.x, 1e-6);
    EXPECT_NEAR(p.y, m.y, 1e-6);

    Sistema centre("Oblique_Mercator", kGRS80_a, kGRS80_invf, {{"fi_0", 46}, {"lambda_c", 8}, {"azimuth_c", 30}, {"k_0", 1}});
    p = centre.Directa(8, 46);
    EXPECT_GT(std::hypot(p.x, p.y), 1e6); // u is measured from the equator of the conformal sphere

    int r;
    Sistema k0("Oblique_Mercator", kGRS80_a, kGRS80_invf, {{"fi_0", 46}, {"fals_est", 7}, {"fals_nord", 9}});
    p = k0.Directa(20, 30, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 9);
    k0.Inversa(7, 9, &r); // with scale 0 no map point comes back
    EXPECT_EQ(r, 1);
}

TEST(ProjeccionsCasos, Conics)
{
    int r;
    Sistema lcce("Lambert_Conformal_Conic", kGRS80_a, kGRS80_invf);
    Sistema lccs("Lambert_Conformal_Conic", R, 0);
    // Beyond 33.75 degrees on the side away from the apex both models give the point of that parallel, as
    // PROJ projects it, and say so with result 1.
    Proj lccp("+proj=lcc +lat_1=33 +lat_2=45 +ellps=GRS80");
    double px, py;
    ASSERT_TRUE(lccp.Directa(10, -33.75, &px, &py));
    PUNT_3D a = lcce.Directa(10, -60, &r);
    EXPECT_EQ(r, 1);
    EXPECT_NEAR(a.x, px, 1e-6);
    EXPECT_NEAR(a.y, py, 1e-6);
    PUNT_3D b = lcce.Directa(10, -33.75, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(b.x, px, 1e-6);
    a = lccs.Directa(10, -60, &r);
    EXPECT_EQ(r, 1);
    b = lccs.Directa(10, -33.75, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    // The apex and a point south of it on the central meridian.
    double rho0 = lccs.sr->Projeccio.Derivats[2];
    PUNT_3D g = lccs.Inversa(0, rho0, &r);
    EXPECT_EQ(r, 0);
    EXPECT_DOUBLE_EQ(g.y, 90);
    a = lccs.Directa(0, -20);
    g = lccs.Inversa(a.x, a.y);
    EXPECT_NEAR(g.y, -20, 1e-9);
    // A cone with n < 0 on both sides of its central meridian, and its apex at the south pole.
    Sistema sud("Lambert_Conformal_Conic", kGRS80_a, kGRS80_invf, {{"fi_1", -45}, {"fi_2", -33}, {"lambda_0", 135}});
    for (double lon : {100.0, 170.0}) {
        a = sud.Directa(lon, -40);
        g = sud.Inversa(a.x, a.y);
        EXPECT_NEAR(g.x, lon, 1e-9);
    }
    Proj sudp("+proj=lcc +lat_1=-45 +lat_2=-33 +lon_0=135 +ellps=GRS80");
    ASSERT_TRUE(sudp.Directa(120, 33.75, &px, &py));
    a = sud.Directa(120, 70, &r);
    EXPECT_EQ(r, 1);
    EXPECT_NEAR(a.x, px, 1e-6);
    EXPECT_NEAR(a.y, py, 1e-6);
    a = sud.Directa(0, -90, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(a.x, 0, 1e-6);
    EXPECT_NEAR(a.y, sud.sr->Projeccio.Derivats[2], 1e-6);

    // The equidistant conic brings an inverse longitude beyond pi + 1e-8 back by one turn (the central
    // meridian off 0, so that the forward has no turn to take off).
    Sistema eqdc("Conic_Equidistant", kGRS80_a, kGRS80_invf, {{"lambda_0", 30}});
    // Every inverse longitude lies in (-pi, pi]: pi + 1e-9 as well.
    for (double excés : {2e-8, 1e-9}) {
        PUNT_3D in{PI_SR + excés, 0.7, 0}, mapa, torna;
        eqdc.sr->Projeccio.Directa(eqdc.sr, &mapa, &in);
        EXPECT_EQ(eqdc.sr->Projeccio.Inversa(eqdc.sr, &torna, &mapa), 0);
        EXPECT_NEAR(torna.x, -PI_SR + excés, 1e-12) << excés;
    }

    Sistema eqdcs("Conic_Equidistant", R, 0);
    PUNT_3D pol = eqdcs.Directa(0, 90);
    eqdcs.Inversa(pol.x, pol.y + 1e6, &r); // closer to the apex than the pole
    EXPECT_EQ(r, 1);
    pol = eqdc.Directa(0, 90);
    eqdc.Inversa(pol.x, pol.y + 1e6, &r);
    EXPECT_EQ(r, 1);
    eqdc.Inversa(pol.x, pol.y - 1, &r);
    EXPECT_EQ(r, 0);

    Sistema albers("Albers_Equal_Area_Conic", R, 0, {{"fi_1", 20}, {"fi_2", 50}});
    double arho0 = albers.sr->Projeccio.Derivats[2];
    albers.Inversa(100, arho0, &r);
    EXPECT_EQ(r, 1);
}

TEST(ProjeccionsCasos, Azimuthals)
{
    int r;
    Sistema nord("Azimuthal_Equidistant", R, 0, {{"fals_est", 100}, {"fals_nord", 200}});
    PUNT_3D p = nord.Directa(0, 90);
    EXPECT_NEAR(p.x, 100, 1e-9);
    EXPECT_NEAR(p.y, 200, 1e-9);
    p = nord.Directa(0, 0);
    EXPECT_NEAR(p.y, 200 - PI_SR * R / 2, 1e-6);
    PUNT_3D g = nord.Inversa(100 + 2e-6, 200);
    EXPECT_EQ(g.x, 0);
    EXPECT_DOUBLE_EQ(g.y, 90);

    Sistema obl("Azimuthal_Equidistant", R, 0, {{"lambda_0", 10}, {"fi_1", 40}});
    p = obl.Directa(10, 40, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(std::hypot(p.x, p.y), 0, 1e-6);
    p = obl.Directa(-170, -40, &r); // the antipode: half the circumference away, in whatever direction
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(std::hypot(p.x, p.y), PI_SR * R, 1e-3);
    p = obl.Directa(-170, -39.999, &r);
    EXPECT_NEAR(std::hypot(p.x, p.y), PI_SR * R - 0.001 * GRAUS_A_RADIANS * R, 1e-3);
    obl.Inversa(PI_SR * R * 1.01, 0, &r); // beyond the antipode
    EXPECT_EQ(r, 1);

    Sistema laea("Lambert_Azimuthal_Equal_Area", R, 0, {{"lambda_0", 10}, {"fi_1", 52}, {"fals_nord", 5}});
    p = laea.Directa(-170, -52, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 5 + 2 * R);
    g = laea.Inversa(0, 5 + 2 * R * (1 + 1e-7), &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g.x, 10);
    EXPECT_DOUBLE_EQ(g.y, 52);

    Sistema eq("Lambert_Azimuthal_Equal_Area", R, 0, {{"fi_1", 0}, {"fals_est", 3}});
    p = eq.Directa(90, 0);
    EXPECT_NEAR(p.x, R * std::sqrt(2.0) + 3, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);

    Sistema elli("Lambert_Azimuthal_Equal_Area", kGRS80_a, kGRS80_invf,
                 {{"lambda_0", 10}, {"fi_1", 52}, {"fals_est", 4321000}, {"fals_nord", 3210000}});
    p = elli.Directa(10, 52);
    EXPECT_NEAR(p.x, 4321000, 1e-6);
    EXPECT_NEAR(p.y, 3210000, 1e-6);
    // The centre itself comes back, and a point 120 degrees east comes back east, not folded west.
    g = elli.Inversa(4321000, 3210000, &r);
    EXPECT_EQ(r, 0);
    EXPECT_DOUBLE_EQ(g.x, 10);
    EXPECT_DOUBLE_EQ(g.y, 52);
    p = elli.Directa(130, 20);
    g = elli.Inversa(p.x, p.y, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(g.x, 130, 1e-6);
    EXPECT_NEAR(g.y, 20, 1e-6);
    elli.Inversa(4321000 + 2e7, 3210000, &r); // beyond the bounding circle
    EXPECT_EQ(r, 1);
}

TEST(ProjeccionsCasos, GeographicPseudocylindricalGeostationary)
{
    int r;
    Sistema ll("lat/long", kGRS80_a, kGRS80_invf);
    PUNT_3D in{PI_SR + 0.1, 0, 0}, out;
    EXPECT_EQ(ll.sr->Projeccio.Directa(ll.sr, &out, &in), 1);
    EXPECT_EQ(out.x, 180);
    in = {0, MIG_PI_SR + 0.1, 0};
    EXPECT_EQ(ll.sr->Projeccio.Directa(ll.sr, &out, &in), 1);
    EXPECT_EQ(out.y, 90);
    PUNT_3D g = ll.Inversa(180, 90, &r);
    EXPECT_EQ(r, 0);
    EXPECT_DOUBLE_EQ(g.x, 180);
    g = ll.Inversa(-181, -91, &r);
    EXPECT_EQ(r, 1);
    EXPECT_NEAR(g.x, 179, 1e-12); // a longitude past 180 degrees is the meridian one turn back
    EXPECT_DOUBLE_EQ(g.y, -90);

    Sistema sinu("Sinusoidal", R, 0, {{"lambda_0", 15}});
    g = sinu.Inversa(1234, R * MIG_PI_SR, &r);
    EXPECT_EQ(r, 0);
    EXPECT_DOUBLE_EQ(g.x, 15);
    EXPECT_DOUBLE_EQ(g.y, 90);
    g = sinu.Inversa(0, 2 * R * PI_SR, &r); // beyond the pole: the formula's latitude, flagged
    EXPECT_EQ(r, 1);
    EXPECT_DOUBLE_EQ(g.y, 360);
    sinu.Inversa(R * PI_SR * 0.9, R * 1.2, &r); // beyond the outline of the map
    EXPECT_EQ(r, 1);

    Sistema goode("Goode_Homolosine", R, 0);
    PUNT_3D p = goode.Directa(0, 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    // Lobes 1 and 3 meet at -40 degrees: each side uses its own central meridian.
    p = goode.Directa(-41, 10);
    EXPECT_NEAR(p.x, R * (59 * GRAUS_A_RADIANS) * std::cos(10 * GRAUS_A_RADIANS) - R * 100 * GRAUS_A_RADIANS, 1e-6);
    p = goode.Directa(-39, 10);
    EXPECT_NEAR(p.x, R * (-69 * GRAUS_A_RADIANS) * std::cos(10 * GRAUS_A_RADIANS) + R * 30 * GRAUS_A_RADIANS, 1e-6);
    p = goode.Directa(-50, 50);
    g = goode.Inversa(p.x, p.y, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(g.x, -50, 1e-9);
    EXPECT_NEAR(g.y, 50, 1e-9);
    goode.Inversa(-R * 0.5, -R * 0.1, &r); // the gap between lobes 5 and 8 holds no point
    (void)r;

    Sistema geos("Geostationary", kGRS80_a, kGRS80_invf);
    p = geos.Directa(0, 0, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 0, 1e-12);
    p = geos.Directa(10, 45, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(p.x, 1.19158, 1e-5);
    EXPECT_NEAR(p.y, 6.78372, 1e-5);
    g = geos.Inversa(p.x, p.y, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(g.x, 10, 1e-9);
    EXPECT_NEAR(g.y, 45, 1e-9);
    // Behind the limb: the angles of the line of sight, with result 1; they belong to the visible point.
    p = geos.Directa(90, 0, &r);
    EXPECT_EQ(r, 1);
    EXPECT_NEAR(p.x, 8.60190, 1e-5);
    g = geos.Inversa(p.x, p.y, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(g.x, 72.796, 1e-3);
    geos.Inversa(20, 0, &r); // the line of sight misses the earth
    EXPECT_EQ(r, 1);
}
