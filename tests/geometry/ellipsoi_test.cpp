// Ellipsoidal measures, compared with GeographicLib (exact geodesics to round-off) on the same ellipsoid.
#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/PolygonArea.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geometry/ellipsoi.h"

namespace {

const double kGrau = M_PI / 180;

PUNT_2D G(double lon, double lat) { return {lon * kGrau, lat * kGrau}; }

void Estableix(double a, double inv_f)
{
    EstableixEllipsoideMesura(&a, nullptr, &inv_f);
    EstableixEllipsoideAutalic(a, inv_f);
}

// The error the method allows. Steps of less than about 1e-4 radian of longitude and of arc (640 m): the
// local formula (the parallel arc at the end latitude plus the meridian arc difference), which errs by up to
// about 0.17 dl^2 of the length, dl the longitude step in radians; bound 0.2 dl^2 plus 1e-10 of the length
// and a micrometre (the meridian arc series). Any other step: the inverse solution, exact to round-off,
// bound 1e-11 of the length plus 10 nm. The distance that decides is estimated, so steps within 5 % of the limit may take either way.
double ErrorPermes(const PUNT_2D &a, const PUNT_2D &b, double longitud)
{
    double dl = std::fabs(a.x - b.x);
    if (dl >= 1.05e-4 || longitud >= 1.05e-4 * EllipsoideMesura.a) return 1e-11 * longitud + 1e-8;
    return (0.2 * dl * dl + 1e-10) * longitud + 1e-6;
}

double Referencia(const GeographicLib::Geodesic &g, const PUNT_2D &p, const PUNT_2D &q, double *azi = nullptr)
{
    double s12, azi1, azi2;
    g.Inverse(p.y / kGrau, p.x / kGrau, q.y / kGrau, q.x / kGrau, s12, azi1, azi2);
    if (azi) *azi = azi1;
    return s12;
}

} // namespace

TEST(EllipsoideMesura, SettersAndDefaultEllipsoid)
{
    double a = 6378137, inv_f = 298.257223563;
    EstableixEllipsoideMesura(&a, nullptr, &inv_f);
    EXPECT_EQ(EllipsoideMesura.a, a);
    EXPECT_DOUBLE_EQ(EllipsoideMesura.b, a - a / inv_f);
    EXPECT_EQ(EllipsoideMesura.DosA, 2 * a);
    EXPECT_NEAR(EllipsoideMesura.E2, 0.00669437999014, 1e-14);
    EXPECT_NEAR(EllipsoideMesura.EPrima, std::sqrt(0.00673949674228), 1e-12);
    double b = 6356752.314245;
    EstableixEllipsoideMesura(&a, &b, nullptr);
    EXPECT_NEAR(EllipsoideMesura.InvF, inv_f, 1e-6);
    // A sphere, or nothing: the default ellipsoid.
    for (int cas = 0; cas < 3; cas++) {
        double r = 6371000, zero = 0;
        if (cas == 0) EstableixEllipsoideMesura(&r, &r, nullptr);
        if (cas == 1) EstableixEllipsoideMesura(&r, nullptr, nullptr);
        if (cas == 2) EstableixEllipsoideMesura(&r, nullptr, &zero);
        EXPECT_EQ(EllipsoideMesura.a, 6378388.0);
        EXPECT_EQ(EllipsoideMesura.InvF, 297);
        EXPECT_EQ(EllipsoideMesura.b, 6378388.0 - 6378388.0 / 297);
        EXPECT_EQ(EllipsoideMesura.DosA, 2 * 6378388.0);
    }
    double e2, e4, e6, e8 = -1, ep = -1;
    CalculaExcentricitats(0, &e2, &e4, &e6, &e8, &ep);
    EXPECT_EQ(e2 + e4 + e6 + e8 + ep, 0);
    CalculaExcentricitats(297, &e2, &e4, &e6, &e8, nullptr);
    EXPECT_EQ(e8, e4 * e4);
    EXPECT_EQ(EstableixEllipsoideAutalic(6378388.0, 0), 0);
    EXPECT_EQ(EllipsoideAutalic.A, 6378388.0);
    EXPECT_NEAR(EllipsoideAutalic.UnMenysE2, 1 - (2.0 / 297 - 1.0 / 297 / 297), 1e-16);
}

TEST(EllipsoideMesura, MeridianArcAndItsMemo)
{
    Estableix(6378137, 298.257223563);
    GeographicLib::Geodesic g(6378137, 1 / 298.257223563);
    for (double lat : {0.0, 10.0, 41.5, 60.0, 89.9, -45.0}) {
        double phi = lat * kGrau;
        EXPECT_NEAR(ArcMeridia(&phi), Referencia(g, G(0, 0), G(0, lat)) * (lat < 0 ? -1 : 1), 1e-3) << lat;
    }
    // A change of ellipsoid does not reuse the arc of the old one.
    double phi = 40 * kGrau, abans = ArcMeridia(&phi);
    Estableix(6378388, 297);
    EXPECT_NE(ArcMeridia(&phi), abans);
    EXPECT_NEAR(SemieixPerFactorW(phi), 6378388 * std::sqrt(1 - EllipsoideMesura.E2 * std::pow(std::sin(phi), 2)),
                1e-6);
}

TEST(LongitudGeodesica, SpecCasesAndDegenerateLines)
{
    Estableix(6378388, 297);
    GeographicLib::Geodesic g(6378388, 1.0 / 297);
    PUNT_2D equador[] = {G(0, 0), G(0.05, 0)};
    EXPECT_NEAR(LongitudGeodesica(equador, 2), 6378388 * 0.05 * kGrau, 1e-6);
    EXPECT_EQ(LongitudGeodesica(equador, 1), 0);
    EXPECT_EQ(LongitudGeodesica(equador, 0), 0);
    PUNT_2D repetits[] = {G(0, 0), G(0, 0), G(0.05, 0), G(0.05, 0), G(0.05, 0)};
    EXPECT_EQ(LongitudGeodesica(repetits, 5), LongitudGeodesica(equador, 2));

    // One long step (longitude difference above 0.11 radian): the inverse solution.
    PUNT_2D llarg[] = {G(2, 41), G(10, 45)};
    double ref = Referencia(g, llarg[0], llarg[1]);
    EXPECT_NEAR(LongitudGeodesica(llarg, 2), ref, ErrorPermes(llarg[0], llarg[1], ref));
    double l, azimut, ref_azimut;
    EXPECT_EQ(LongitudGeodesicaLlarga(&llarg[0], &llarg[1], &l, &azimut, 16), 0);
    Referencia(g, llarg[0], llarg[1], &ref_azimut);
    EXPECT_NEAR(azimut / kGrau, ref_azimut, 1e-6);

    // Across the equator, along the equator (the equatorial azimuth from Clairaut's relation), and across
    // the antimeridian however the longitudes are written.
    struct Cas {
        PUNT_2D a, b;
    } casos[] = {
        {G(0, 10), G(179, -10)},   {G(0, 0), G(40, 0)},         {G(-20, 0), G(30, 5)},  {G(179, 0), G(-179, 0)},
        {G(179, 10), G(-179, 12)}, {G(-170, -60), G(170, -62)}, {G(0, 0), G(0.02, 60)}, {G(5, 20), G(5, -30)},
    };
    for (const Cas &c : casos) {
        PUNT_2D p[] = {c.a, c.b};
        double ref = Referencia(g, c.a, c.b);
        EXPECT_NEAR(LongitudGeodesica(p, 2), ref, ErrorPermes(c.a, c.b, ref)) << c.a.x / kGrau << "," << c.a.y / kGrau;
    }
    // Along the equator the result is a times the longitude difference (the equatorial geodesic).
    PUNT_2D eq[] = {G(0, 0), G(40, 0)};
    EXPECT_NEAR(LongitudGeodesica(eq, 2), 6378388 * 40 * kGrau, 1);
    // A step along a meridian to the pole keeps its meridian arc.
    PUNT_2D pol[] = {G(10, 89.9), G(10.01, 90)};
    double ref_pol = Referencia(g, pol[0], pol[1]);
    EXPECT_NEAR(LongitudGeodesica(pol, 2), ref_pol, ErrorPermes(pol[0], pol[1], ref_pol));
    EXPECT_GT(LongitudGeodesica(pol, 2), 10000);
    PUNT_2D parts[] = {G(0, 0), G(0.05, 0), G(1, 1), G(1, 1.05)};
    uint32_t n[] = {2, 2};
    EXPECT_NEAR(LongitudGeodesicaPerParts(parts, n, 2), LongitudGeodesica(parts, 2) + LongitudGeodesica(parts + 2, 2),
                1e-9);
    EXPECT_NEAR(AngleCentralEsfera(0, 0, M_PI / 2, 0), M_PI / 2, 1e-15);
    EXPECT_EQ(AngleCentralEsfera(1, 0.5, 1, 0.5), 0);
}

// Long steps solved to round-off, however the two points lie: nearly antipodal pairs (on the equator the
// geodesic leaves it beyond (1 - f) pi of longitude), antipodal ones, lines of continental length, and
// lines of a millimetre across 180 degrees or at a pole. Stated bound: 1e-11 of the length plus 10 nm (the
// rounding of longitudes near 180 degrees in radians), azimuths within 1e-9 degree (none for exactly
// antipodal points, where every meridian is shortest).
TEST(LongitudGeodesica, LongStepsAgreeWithGeographicLibEverywhere)
{
    Estableix(6378137, 298.257223563);
    GeographicLib::Geodesic g(6378137, 1 / 298.257223563);
    const double mm = 1e-3 / 6378137 / kGrau; // a millimetre of longitude on the equator, in degrees
    struct Cas {
        PUNT_2D a, b;
        bool azimut;
    } casos[] = {
        {G(0, 0), G(179.5, 0), true},          {G(0, 0), G(179.3, 0), true},
        {G(0, 0), G(180, 0), false},           {G(10, 30), G(-170, -30), false},
        {G(0, 0.5), G(179.7, -0.55), true},    {G(30, 20), G(-150.2, -20.1), true},
        {G(0, 10), G(179.9, -9.8), true},      {G(-5, -40), G(174.8, 39.9), true},
        {G(2, 41), G(-74, 40.7), true},        {G(151.2, -33.9), G(-0.1, 51.5), true},
        {G(0, 0), G(90, 45), true},            {G(-120, 60), G(100, 70), true},
        {G(180 - mm / 2, 0), G(-180 + mm / 2, 0), true}, {G(0, 90 - 1e-10), G(90, 90 - 1e-10), true},
        {G(0, 90), G(120, 90), false},         {G(45, -89), G(-135, -89.5), true},
    };
    for (const Cas &c : casos) {
        double ref_azimut, ref = Referencia(g, c.a, c.b, &ref_azimut);
        double l = -1, azimut = -1;
        EXPECT_EQ(LongitudGeodesicaLlarga(&c.a, &c.b, &l, &azimut, 16), 0);
        const double fita = 1e-11 * ref + 1e-8;
        EXPECT_NEAR(l, ref, fita) << c.a.x / kGrau << "," << c.a.y / kGrau << " " << c.b.x / kGrau << "," << c.b.y / kGrau;
        if (c.azimut) {
            EXPECT_NEAR(std::remainder(azimut / kGrau - ref_azimut, 360), 0, 1e-9)
                << c.a.x / kGrau << "," << c.a.y / kGrau << " " << c.b.x / kGrau << "," << c.b.y / kGrau;
        }
        PUNT_2D linia[] = {c.a, c.b};
        if (std::fabs(c.a.x - c.b.x) >= 0.11) {
            EXPECT_NEAR(LongitudGeodesica(linia, 2), ref, fita);
        }
    }
}

// Random steps of every length against exact geodesics, within the error the method allows.
TEST(LongitudGeodesica, RandomStepsAgainstGeographicLib)
{
    Estableix(6378137, 298.257223563);
    GeographicLib::Geodesic g(6378137, 1 / 298.257223563);
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> lon(-180, 180), lat(-85, 85), u(-1, 1);
    for (int k = 0; k < 3000; k++) {
        // Longitude drawn before latitude: two draws in one call's arguments come in the compiler's order.
        const double x0 = lon(rng);
        PUNT_2D a = G(x0, lat(rng)), b;
        if (k % 3 == 0) {
            const double x1 = lon(rng);
            b = G(x1, lat(rng) * 0.9);
            // Every third long step nearly antipodal.
            if (k % 9 == 0) b = {a.x + M_PI + 0.02 * u(rng), -a.y + 0.02 * u(rng)};
        } else {
            double passa = k % 3 == 1 ? 0.1 : 0.005;
            b = {a.x + passa * u(rng), a.y + passa * u(rng)};
        }
        PUNT_2D p[] = {a, b};
        double ref = Referencia(g, a, b);
        EXPECT_NEAR(LongitudGeodesica(p, 2), ref, ErrorPermes(a, b, ref)) << k;
    }
}

// Nearly antipodal pairs, where the solution starts from the astroid, and regional pairs, where the last
// Newton step is taken without following the geodesic again: lengths and starting azimuths against
// GeographicLib on two ellipsoids, with pairs next to the cut along the equator's antipodal stretch
// (within a few thousandths of a degree of the equator), where the geodesic leaves nearly along a meridian.
TEST(LongitudGeodesicaLlarga, NearlyAntipodalAndRegionalPairsAgainstGeographicLib)
{
    const struct {
        double a, inv_f;
    } ellipsoides[] = {{6378137, 298.257223563}, {6378388, 297}};
    for (const auto &el : ellipsoides) {
        Estableix(el.a, el.inv_f);
        GeographicLib::Geodesic g(el.a, 1 / el.inv_f);
        std::mt19937 rng(83);
        std::uniform_real_distribution<double> lon(-180, 180), lat(-80, 80), u(-1, 1);
        for (int k = 0; k < 3000; k++) {
            const double x = lon(rng); // before the latitude's draw, in every compiler's order
            const PUNT_2D a = G(x, k % 5 == 4 ? 0.003 * u(rng) : lat(rng));
            PUNT_2D b;
            if (k % 3 == 0) // regional, up to about 900 km
                b = {a.x + 0.14 * u(rng), std::clamp(a.y + 0.14 * u(rng), -1.5, 1.5)};
            else if (k % 3 == 1) // within about 1 degree of the antipode
                b = {a.x + M_PI + 0.02 * u(rng), -a.y + 0.02 * u(rng)};
            else // within a hundredth of a degree of it
                b = {a.x + M_PI + 2e-4 * u(rng), -a.y + 2e-4 * u(rng)};
            double ref_azimut, ref = Referencia(g, a, b, &ref_azimut);
            double l = -1, azimut = -1;
            ASSERT_EQ(LongitudGeodesicaLlarga(&a, &b, &l, &azimut, 16), 0);
            EXPECT_NEAR(l, ref, 1e-11 * ref + 1e-8) << el.inv_f << " " << k;
            EXPECT_NEAR(std::remainder(azimut / kGrau - ref_azimut, 360), 0, 1e-9) << el.inv_f << " " << k;
        }
    }
}

// Steps close in longitude but far apart in latitude, and steps of regional length: the short formula is
// only as good as its bound when the step is short in distance, not in longitude alone. Each step within
// the bound above, whichever way it is measured.
TEST(LongitudGeodesica, StepsFarInLatitudeStayWithinTheBound)
{
    for (int el = 0; el < 2; el++) {
        const double a = el ? 6378388 : 6378137, inv_f = el ? 297 : 298.257223563;
        Estableix(a, inv_f);
        GeographicLib::Geodesic g(a, 1 / inv_f);
        struct Cas {
            PUNT_2D a, b;
        } casos[] = {
            {G(0, 0), G(5.7, 57.3)},    {G(10, -60), G(10.5, 60)},  {G(2, 41), G(2.1, 43)},
            {G(2, 41), G(3, 38)},       {G(-3, 40), G(3, 43)},      {G(120, -30), G(121, -33.5)},
            {G(0, 80), G(6, 85)},       {G(45, -10), G(46, -14)},   {G(3, 42), G(3.01, 41)},
            {G(-70, 10), G(-64, 12)},   {G(5, 0), G(5.001, 89.9)},  {G(20, -89), G(26, -80)},
        };
        for (const Cas &c : casos) {
            PUNT_2D p[] = {c.a, c.b};
            double ref = Referencia(g, c.a, c.b);
            EXPECT_NEAR(LongitudGeodesica(p, 2), ref, ErrorPermes(c.a, c.b, ref))
                << a << ": " << c.a.x / kGrau << "," << c.a.y / kGrau << " " << c.b.x / kGrau << "," << c.b.y / kGrau;
        }
        // Random steps of up to 0.11 radian of longitude and up to a radian of latitude, and a polyline of
        // such steps measured whole.
        std::mt19937 rng(77 + el);
        std::uniform_real_distribution<double> lon(-180, 180), lat(-80, 80), u(-1, 1);
        std::vector<PUNT_2D> linia;
        double total = 0, fita = 0;
        for (int k = 0; k < 2000; k++) {
            const double x = lon(rng); // before the latitude's draw, in every compiler's order
            PUNT_2D p = G(x, lat(rng));
            PUNT_2D q = {p.x + 0.1 * u(rng), std::clamp(p.y + u(rng), -89.9 * kGrau, 89.9 * kGrau)};
            PUNT_2D pq[] = {p, q};
            double ref = Referencia(g, p, q);
            EXPECT_NEAR(LongitudGeodesica(pq, 2), ref, ErrorPermes(p, q, ref)) << k;
            if (k < 200) {
                if (linia.empty()) linia.push_back(p);
                PUNT_2D r = {linia.back().x + 0.1 * u(rng), std::clamp(linia.back().y + 0.5 * u(rng), -1.4, 1.4)};
                double s = Referencia(g, linia.back(), r);
                total += s;
                fita += ErrorPermes(linia.back(), r, s);
                linia.push_back(r);
            }
        }
        EXPECT_NEAR(LongitudGeodesica(linia.data(), uint32_t(linia.size())), total, fita);
    }
}

// Steps from every latitude in every direction and of every length, from a centimetre to 2000 km (the
// endpoints from GeographicLib's direct solution): each within the bound above of GeographicLib's inverse
// length. Among them the steps along a parallel near a pole, 6 degrees of longitude at 80 degrees (116 km),
// that a local formula measured 200 m long.
TEST(LongitudGeodesica, GridOfLatitudesAzimuthsAndDistancesAgainstGeographicLib)
{
    for (int el = 0; el < 2; el++) {
        const double a = el ? 6378388 : 6378137, inv_f = el ? 297 : 298.257223563;
        Estableix(a, inv_f);
        GeographicLib::Geodesic g(a, 1 / inv_f);
        const double latituds[] = {-89.9, -80, -60, -45, -30, -10, -0.001, 0, 0.001, 0.1, 1, 10, 30, 45, 60, 75, 80, 85, 89, 89.9};
        const double azimuts[] = {0, 10, 30, 45, 60, 80, 89, 90, 91, 120, 150, 170, 180, 200, 270, 300, 350};
        const double distancies[] = {0.01, 1, 100, 600, 700, 1000, 1e4, 5e4, 1.16e5, 2e5, 7e5, 2e6};
        for (double lat : latituds)
            for (double azi : azimuts)
                for (double s : distancies) {
                    double lat2, lon2;
                    g.Direct(lat, 3.0, azi, s, lat2, lon2);
                    PUNT_2D p[] = {G(3.0, lat), G(lon2, lat2)};
                    const double ref = Referencia(g, p[0], p[1]);
                    EXPECT_NEAR(LongitudGeodesica(p, 2), ref, ErrorPermes(p[0], p[1], ref))
                        << a << ": " << lat << " " << azi << " " << s;
                }
        // Along the parallel of 80 degrees, 6 degrees of longitude, and its polyline of 60 steps of 0.1 degree.
        PUNT_2D pas[] = {G(0, 80), G(6, 80)};
        const double ref = Referencia(g, pas[0], pas[1]);
        EXPECT_NEAR(LongitudGeodesica(pas, 2), ref, 1e-11 * ref + 1e-8);
        std::vector<PUNT_2D> linia;
        double total = 0;
        for (int i = 0; i <= 60; i++) {
            linia.push_back(G(0.1 * i, 80));
            if (i > 0) total += Referencia(g, linia[i - 1], linia[i]);
        }
        EXPECT_NEAR(LongitudGeodesica(linia.data(), uint32_t(linia.size())), total, 1e-10 * total);
    }
}

// Areas: the ring's edges are straight lines of the equal-area cylindrical projection, not geodesics, so
// the comparison uses rings densified to steps of 0.01 degree, where the two edge kinds part by far less
// than the stated bound of 1e-6 relative. Signs: clockwise positive here, counterclockwise in GeographicLib.
TEST(AreaEllipsoidal, RingsAgainstGeographicLib)
{
    Estableix(6378137, 298.257223563);
    GeographicLib::Geodesic g(6378137, 1 / 298.257223563);
    struct Cas {
        double lon0, lat0, dlon, dlat;
    } casos[] = {{0, 0, 1, 1}, {2, 41, 0.5, 0.3}, {-70, -50, 2, 1}, {100, 80, 3, 2}, {179.5, 10, 1, 1}};
    for (const Cas &c : casos) {
        // Counterclockwise rectangle, densified.
        std::vector<PUNT_2D> anell;
        GeographicLib::PolygonArea ref(g);
        double cantons[5][2] = {{c.lon0, c.lat0},
                                {c.lon0 + c.dlon, c.lat0},
                                {c.lon0 + c.dlon, c.lat0 + c.dlat},
                                {c.lon0, c.lat0 + c.dlat},
                                {c.lon0, c.lat0}};
        for (int k = 0; k < 4; k++) {
            int passos = int(
                std::max(std::fabs(cantons[k + 1][0] - cantons[k][0]), std::fabs(cantons[k + 1][1] - cantons[k][1])) /
                0.01);
            for (int s = 0; s < passos; s++) {
                double t = double(s) / passos;
                double lo = cantons[k][0] + t * (cantons[k + 1][0] - cantons[k][0]);
                double la = cantons[k][1] + t * (cantons[k + 1][1] - cantons[k][1]);
                anell.push_back(G(lo, la));
                ref.AddPoint(la, lo);
            }
        }
        anell.push_back(anell[0]);
        double perimetre, area_ref;
        ref.Compute(false, true, perimetre, area_ref);
        uint32_t n = uint32_t(anell.size());
        double area = AreaEllipsoidalPoligon(anell.data(), &n, 1);
        EXPECT_NEAR(-area, area_ref, 1e-6 * std::fabs(area_ref)) << c.lon0 << "," << c.lat0;
        // Reversed: the same magnitude, positive.
        std::vector<PUNT_2D> invers(anell.rbegin(), anell.rend());
        EXPECT_NEAR(AreaEllipsoidalPoligon(invers.data(), &n, 1), -area, 1e-6 * std::fabs(area));
        // The overwriting form gives the same and leaves authalic coordinates.
        std::vector<PUNT_2D> copia = anell;
        EXPECT_EQ(AreaEllipsoidalPoligonSobreescrivint(copia.data(), &n, 1), area);
        double x, y;
        CoordenadesAutaliques(&x, &y, anell[3].x, anell[3].y);
        EXPECT_EQ(copia[3].x, x);
        EXPECT_EQ(copia[3].y, y);
        double dos = 0;
        for (uint32_t k = 0; k + 1 < n; k++) dos += TermeAreaEllipsoidalSegment(&anell[k], &anell[k + 1]);
        EXPECT_NEAR(dos * 0.5, area, 1e-9 * std::fabs(area));
    }
    // A hole given in the opposite sense subtracts.
    std::vector<PUNT_2D> p = {G(0, 0),     G(0, 2),     G(2, 2),     G(2, 0),     G(0, 0),
                              G(0.5, 0.5), G(1.5, 0.5), G(1.5, 1.5), G(0.5, 1.5), G(0.5, 0.5)};
    uint32_t n2[] = {5, 5};
    EXPECT_NEAR(AreaEllipsoidalPoligon(p.data(), n2, 2),
                AreaEllipsoidalPoligon(p.data(), n2, 1) + AreaEllipsoidalPoligon(p.data() + 5, n2 + 1, 1), 1e-3);
    EXPECT_LT(AreaEllipsoidalPoligon(p.data() + 5, n2 + 1, 1), 0);
    uint32_t zero = 0;
    EXPECT_EQ(AreaEllipsoidalPoligon(p.data(), &zero, 1), 0);
    EXPECT_EQ(AreaEllipsoidalPoligon(p.data(), n2, 0), 0);
}

// Rings written with longitudes in (-180, 180]: a cell across 180 degrees and rings round either pole in
// both senses. Edges densified to 0.01 degree as above; stated bound 1e-6 of the area. GeographicLib
// gives the region on the left of a ring, signed, in (-A/2, A/2] of the whole ellipsoid's area A; ours
// is the same region with the opposite sign.
TEST(AreaEllipsoidal, RingsAcross180AndRoundThePolesAgainstGeographicLib)
{
    Estableix(6378137, 298.257223563);
    GeographicLib::Geodesic g(6378137, 1 / 298.257223563);
    struct Cas {
        const char *nom;
        std::vector<std::array<double, 2>> cantons; // lon, lat; each step the shorter way round
    } casos[] = {
        {"cell across 180", {{179.5, 10}, {-179.5, 10}, {-179.5, 11}, {179.5, 11}, {179.5, 10}}},
        {"wide cell across 180", {{170, -45}, {-160, -45}, {-160, -30}, {170, -30}, {170, -45}}},
        {"north pole, eastwards", {{0, 80}, {90, 80}, {180, 80}, {-90, 80}, {0, 80}}},
        {"north pole, westwards", {{0, 80}, {-90, 80}, {180, 80}, {90, 80}, {0, 80}}},
        {"south pole, eastwards", {{-30, -75}, {60, -75}, {150, -75}, {-120, -75}, {-30, -75}}},
        {"south pole, westwards", {{-30, -75}, {-120, -75}, {150, -75}, {60, -75}, {-30, -75}}},
        {"pole ring with a bay", {{0, 70}, {90, 70}, {120, 85}, {180, 70}, {-90, 70}, {0, 70}}},
    };
    for (const Cas &c : casos) {
        std::vector<PUNT_2D> anell;
        GeographicLib::PolygonArea ref(g);
        for (size_t k = 0; k + 1 < c.cantons.size(); k++) {
            double lo0 = c.cantons[k][0], la0 = c.cantons[k][1];
            double dlo = std::remainder(c.cantons[k + 1][0] - lo0, 360.0), dla = c.cantons[k + 1][1] - la0;
            int passos = int(std::max(std::fabs(dlo), std::fabs(dla)) / 0.01);
            for (int p = 0; p < passos; p++) {
                double t = double(p) / passos;
                double lo = std::remainder(lo0 + t * dlo, 360.0), la = la0 + t * dla;
                anell.push_back(G(lo, la));
                ref.AddPoint(la, lo);
            }
        }
        anell.push_back(anell[0]);
        double perimetre, area_ref;
        ref.Compute(false, true, perimetre, area_ref);
        uint32_t n = uint32_t(anell.size());
        double area = AreaEllipsoidalPoligon(anell.data(), &n, 1);
        EXPECT_NEAR(-area, area_ref, 1e-6 * std::fabs(area_ref)) << c.nom;
        double dos = 0;
        for (uint32_t k = 0; k + 1 < n; k++) dos += TermeAreaEllipsoidalSegment(&anell[k], &anell[k + 1]);
        if (std::string(c.nom).find("pole") == std::string::npos) {
            EXPECT_NEAR(dos * 0.5, area, 1e-9 * std::fabs(area)) << c.nom;
        }
    }
}

TEST(LongitudGeodesica, NonFiniteCoordinatesEndWithoutHanging)
{
    Estableix(6378137, 298.257223563);
    PUNT_2D p[] = {G(0, 0), {NAN, 0.5}, G(50, 10), {INFINITY, 0}};
    double l = LongitudGeodesica(p, 4);
    EXPECT_FALSE(std::isfinite(l));
    double s, az;
    EXPECT_EQ(LongitudGeodesicaLlarga(&p[0], &p[1], &s, &az, 16), 0);
    uint32_t n = 4;
    EXPECT_FALSE(std::isfinite(AreaEllipsoidalPoligon(p, &n, 1)));
}
