// Every projection, forward and inverse, against PROJ on grids over its domain and near its edges, poles
// and antimeridian. Where our formulas are PROJ's the agreement is about a micrometre; where ours are
// shorter series the band is stated per distance from the centre of the projection. Our inverse is also
// checked against our own forward.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sistema_prova.h"

using namespace tvprj;

namespace {

// A band of the domain: points whose distance in longitude from the case's centre is at most FinsGraus
// agree with PROJ within TolMetres forward and within TolGraus on our inverse of PROJ's map point.
struct Banda {
    double FinsGraus;
    double TolMetres;
    double TolGraus;
    double TolAnadaTornada = -1; // our inverse of our forward; -1: the case's own
};

struct Cas {
    const char *Nom;
    const char *Projeccio;
    double a, invf;
    std::vector<std::pair<const char *, double>> Parametres;
    std::string DefinicioProj;
    double LonCentre;             // degrees: longitudes are taken as LonCentre + d
    double DMin, DMax;            // range of d
    double LatMin, LatMax;
    std::vector<Banda> Bandes;    // by increasing FinsGraus
    double TolAnadaTornadaGraus;  // our inverse of our forward
    int Sortida = 0;              // 0 metres; 1 degrees (PROJ gives radians); 2 view angle (PROJ gives h x angle)
    double AlcadaGeos = 0;
};

struct Mesura {
    double Directa = 0, Inversa = 0, AnadaTornada = 0;
    int Punts = 0;
    double LonPitjor = 0, LatPitjor = 0; // where the forward differs most
};

// A grid with its edges: the two ends of each range, points just inside them, and a regular interior
// whose steps do not fall on round degrees (so that the lobe splits and the standard parallels are not hit
// exactly, where two formulas meet).
std::vector<double> Valors(double min, double max, int n)
{
    std::vector<double> v;
    double pas = (max - min) / n;
    for (int i = 0; i <= n; i++) v.push_back(min + i * pas);
    for (int i = 0; i < n; i++) v.push_back(min + (i + 0.371) * pas);
    v.push_back(min + 1e-7);
    v.push_back(max - 1e-7);
    return v;
}

// Within a thousandth of a degree (110 m) of a pole, formulas that go through q - qp, 1 - sin phi or the arc
// sine of a value near 1 keep half their digits, in PROJ as in ours: there the band is 0.2 m.
const double kCasquetPolar = 1e-3;
const double kTolPolarMetres = 0.2;
const double kTolPolarGraus = 2e-6;

// The error of an inverse as an angle on the sphere, in degrees: the longitude error counts by the cosine
// of the latitude (at a pole every longitude is the same point).
double ErrorAngular(const PUNT_3D &p, double lon, double lat)
{
    return std::max(std::fabs(p.y - lat), DiferenciaLongitud(p.x, lon) * std::cos(lat * GRAUS_A_RADIANS));
}

void Comprova(const Cas &c)
{
    Sistema s(c.Projeccio, c.a, c.invf, {}, false);
    for (const auto &p : c.Parametres) s.Posa(p.first, p.second);
    ASSERT_EQ(s.sr->Projeccio.Prepara(s.sr), 0) << c.Nom;
    Proj proj(c.DefinicioProj);
    ASSERT_TRUE(proj.Valid()) << c.DefinicioProj;

    std::vector<Mesura> mesures(c.Bandes.size());
    Mesura polar;
    for (double d : Valors(c.DMin, c.DMax, 37)) {
        for (double lat : Valors(c.LatMin, c.LatMax, 29)) {
            double lon = c.LonCentre + d;
            size_t b = 0;
            while (b + 1 < c.Bandes.size() && std::fabs(d) > c.Bandes[b].FinsGraus) b++;
            int r = -1;
            PUNT_3D nostre = s.Directa(lon, lat, &r);
            EXPECT_EQ(r, 0) << c.Nom << " forward result at " << lon << " " << lat;
            double px, py;
            ASSERT_TRUE(proj.Directa(lon, lat, &px, &py)) << c.Nom << " PROJ refused " << lon << " " << lat;
            if (c.Sortida == 1) px *= RADIANS_A_GRAUS, py *= RADIANS_A_GRAUS;
            if (c.Sortida == 2) px = px / c.AlcadaGeos * RADIANS_A_GRAUS, py = py / c.AlcadaGeos * RADIANS_A_GRAUS;
            Mesura &m = 90 - std::fabs(lat) < kCasquetPolar ? polar : mesures[b];
            m.Punts++;
            double dd = std::hypot(nostre.x - px, nostre.y - py);
            if (!(dd <= m.Directa)) {
                m.Directa = std::isnan(dd) ? INFINITY : dd;
                m.LonPitjor = lon;
                m.LatPitjor = lat;
            }
            // Our inverse of PROJ's map point, against the starting point.
            PUNT_3D inv = s.Inversa(px, py, &r);
            EXPECT_EQ(r, 0) << c.Nom << " inverse result at " << lon << " " << lat;
            double dg = ErrorAngular(inv, lon, lat);
            if (!(dg <= m.Inversa)) m.Inversa = std::isnan(dg) ? INFINITY : dg;
            PUNT_3D torna = s.Inversa(nostre.x, nostre.y);
            double dt = ErrorAngular(torna, lon, lat);
            if (!(dt <= m.AnadaTornada)) m.AnadaTornada = std::isnan(dt) ? INFINITY : dt;
        }
    }
    if (polar.Punts) {
        std::printf("%-34s polar cap: %5d points, forward %.3g m, inverse %.3g deg, round trip %.3g deg\n", c.Nom,
                    polar.Punts, polar.Directa, polar.Inversa, polar.AnadaTornada);
        double tol_m = std::max(c.Bandes.back().TolMetres, kTolPolarMetres);
        double tol_g = std::max(c.Bandes.back().TolGraus, kTolPolarGraus);
        EXPECT_LE(polar.Directa, tol_m) << c.Nom << " polar cap at " << polar.LonPitjor << " " << polar.LatPitjor;
        EXPECT_LE(polar.Inversa, tol_g) << c.Nom << " polar cap";
        EXPECT_LE(polar.AnadaTornada, std::max(c.TolAnadaTornadaGraus, kTolPolarGraus)) << c.Nom << " polar cap";
    }
    for (size_t b = 0; b < c.Bandes.size(); b++) {
        const Mesura &m = mesures[b];
        if (!m.Punts) continue;
        std::printf("%-34s |d| <= %6.2f: %5d points, forward %.3g m, inverse %.3g deg, round trip %.3g deg\n", c.Nom,
                    c.Bandes[b].FinsGraus, m.Punts, m.Directa, m.Inversa, m.AnadaTornada);
        EXPECT_LE(m.Directa, c.Bandes[b].TolMetres)
            << c.Nom << " band " << c.Bandes[b].FinsGraus << " at " << m.LonPitjor << " " << m.LatPitjor;
        EXPECT_LE(m.Inversa, c.Bandes[b].TolGraus) << c.Nom << " band " << c.Bandes[b].FinsGraus;
        double tol = c.Bandes[b].TolAnadaTornada >= 0 ? c.Bandes[b].TolAnadaTornada : c.TolAnadaTornadaGraus;
        EXPECT_LE(m.AnadaTornada, tol) << c.Nom << " band " << c.Bandes[b].FinsGraus;
    }
}

const double kUm = 1e-6;         // a micrometre
const double kUmGraus = 1e-11;   // about a micrometre on the ground, in degrees
const double kTot = 180;

std::string Esfera() { return " +R=" + std::to_string((long)kEsfera_R); }

} // namespace

TEST(ProjeccionsPROJ, CylindricalAndGeographic)
{
    const Cas casos[] = {
        {"lat/long", "lat/long", kGRS80_a, kGRS80_invf, {}, "+proj=longlat +ellps=GRS80", 0, -180, 180, -90, 90,
         {{kTot, 1e-12, 1e-12}}, 1e-12, 1},
        {"Mercator ellipsoid", "Mercator", kGRS80_a, kGRS80_invf,
         {{"lambda_0", 10}, {"fi_1", 30}, {"fals_est", 500000}, {"fals_nord", -100000}},
         "+proj=merc +lon_0=10 +lat_ts=30 +x_0=500000 +y_0=-100000 +ellps=GRS80", 10, -179.9999, 179.9999, -85, 85,
         {{kTot, kUm, 1e-9}}, 1e-9},
        {"Mercator sphere", "Mercator", kEsfera_R, 0, {{"lambda_0", -60}, {"fi_1", 0}},
         "+proj=merc +lon_0=-60" + Esfera(), -60, -179.9999, 179.9999, -85, 85, {{kTot, kUm, kUmGraus}}, 1e-12},
        {"Cylindrical equal-area ellipsoid", "Cylindrical_Equal_Area", kGRS80_a, kGRS80_invf,
         {{"lambda_0", -20}, {"fi_1", 30}, {"fals_est", 1000}, {"fals_nord", 2000}},
         "+proj=cea +lon_0=-20 +lat_ts=30 +x_0=1000 +y_0=2000 +ellps=GRS80", -20, -160, 160, -89.9, 89.9,
         {{kTot, kUm, 1e-10}}, 1e-10},
        {"Cylindrical equal-area sphere", "Cylindrical_Equal_Area", kEsfera_R, 0, {{"fi_1", 45}},
         "+proj=cea +lat_ts=45" + Esfera(), 0, -179.9999, 179.9999, -89.999, 89.999, {{kTot, kUm, 1e-9}}, 1e-9},
        {"Cylindrical equidistant", "Cylindrical_Equidistant", kEsfera_R, 0, {{"lambda_0", 15}, {"fi_1", 30}},
         "+proj=eqc +lon_0=15 +lat_ts=30" + Esfera(), 15, -179.9999, 179.9999, -90, 90, {{kTot, kUm, kUmGraus}}, 1e-12},
    };
    for (const Cas &c : casos) Comprova(c);
}

// A map whose central meridian lies near the antimeridian takes the points across it on the near side, as
// PROJ does: longitudes -179.9 to -150 on a central meridian of 150 degrees east.
TEST(ProjeccionsPROJ, AcrossTheAntimeridian)
{
    const Cas casos[] = {
        {"Mercator ellipsoid across", "Mercator", kGRS80_a, kGRS80_invf, {{"lambda_0", 150}},
         "+proj=merc +lon_0=150 +ellps=GRS80", 150, -329.9, -300, -80, 80, {{kTot, kUm, 1e-9}}, 1e-9},
        {"Mercator sphere across", "Mercator", kEsfera_R, 0, {{"lambda_0", 150}},
         "+proj=merc +lon_0=150" + Esfera(), 150, -329.9, -300, -80, 80, {{kTot, kUm, kUmGraus}}, 1e-12},
        {"Cylindrical equidistant across", "Cylindrical_Equidistant", kEsfera_R, 0, {{"lambda_0", 150}, {"fi_1", 30}},
         "+proj=eqc +lon_0=150 +lat_ts=30" + Esfera(), 150, -329.9, -300, -89, 89, {{kTot, kUm, kUmGraus}}, 1e-12},
        {"Sinusoidal across", "Sinusoidal", kEsfera_R, 0, {{"lambda_0", 150}}, "+proj=sinu +lon_0=150" + Esfera(),
         150, -329.9, -300, -89, 89, {{kTot, kUm, 1e-9}}, 1e-9},
        {"Albers across", "Albers_Equal_Area_Conic", kGRS80_a, kGRS80_invf,
         {{"lambda_0", -154}, {"fi_0", 50}, {"fi_1", 55}, {"fi_2", 65}},
         "+proj=aea +lat_1=55 +lat_2=65 +lat_0=50 +lon_0=-154 +ellps=GRS80", -154, 300, 333.9, 45, 70,
         {{kTot, kUm, 2e-8}}, 2e-8},
        {"Equidistant conic across", "Conic_Equidistant", kEsfera_R, 0, {{"lambda_0", 150}},
         "+proj=eqdc +lat_1=33 +lat_2=45 +lon_0=150" + Esfera(), 150, -329.9, -300, -60, 80, {{kTot, kUm, 1e-9}},
         1e-9},
    };
    for (const Cas &c : casos) Comprova(c);
}

TEST(ProjeccionsPROJ, PseudocylindricalAndGeostationary)
{
    const Cas casos[] = {
        {"Sinusoidal", "Sinusoidal", kEsfera_R, 0, {{"lambda_0", 10}}, "+proj=sinu +lon_0=10" + Esfera(), 10,
         -179.9999, 179.9999, -89.9999, 89.9999, {{kTot, kUm, 1e-9}}, 1e-9},
        {"Goode homolosine", "Goode_Homolosine", kEsfera_R, 0, {}, "+proj=igh" + Esfera(), 0, -179.999, 179.999,
         -89.99, 89.99, {{kTot, kUm, 1e-9}}, 1e-9},
        {"Geostationary", "Geostationary", kGRS80_a, kGRS80_invf, {{"lambda_0", -75}},
         "+proj=geos +h=35785863 +lon_0=-75 +ellps=GRS80", -75, -60, 60, -60, 60, {{kTot, 1e-11, 1e-9}}, 1e-9, 2,
         35785863.0},
    };
    for (const Cas &c : casos) Comprova(c);
}

TEST(ProjeccionsPROJ, TransverseMercatorSeries)
{
    const Cas casos[] = {
        // The series of the formulary: about 1 mm within 3 degrees of the central meridian, growing away from
        // it; the inverse undoes our forward, so that it is off from PROJ by the forward's error alone (a
        // metre is 9e-6 degrees). UTM's shorter series reach 0.11 m at 3 degrees.
        {"Transverse Mercator", "Transverse_Mercator", kGRS80_a, kGRS80_invf,
         {{"lambda_0", 3}, {"fi_0", 40}, {"c_tissot", 0.9996}, {"fals_est", 500000}, {"fals_nord", 1000}},
         "+proj=tmerc +lon_0=3 +lat_0=40 +k_0=0.9996 +x_0=500000 +y_0=1000 +ellps=GRS80", 3, -9, 9, -84, 84,
         {{3, 2e-3, 2e-8, 1e-9}, {6, 2e-2, 2e-7, 1e-9}, {9, 0.25, 2.5e-6, 1e-9}}, 1e-9},
        {"UTM zone 31 north", "UTM", kWGS84_a, kWGS84_invf, {{"zone", 31}, {"hemisphere", 0}},
         "+proj=utm +zone=31 +ellps=WGS84", 3, -3, 3, 0, 84, {{1, 1e-3, 1e-8, 1e-8}, {3, 0.12, 1e-7, 6e-6}}, 1e-7},
        {"UTM zone 31 south", "UTM", kWGS84_a, kWGS84_invf, {{"zone", 31}, {"hemisphere", 1}},
         "+proj=utm +zone=31 +south +ellps=WGS84", 3, -3, 3, -80, 0, {{1, 1e-3, 1e-8, 1e-8}, {3, 0.12, 1e-7, 6e-6}}, 1e-7},
        {"UTM zone 60 across the antimeridian", "UTM", kGRS80_a, kGRS80_invf, {{"zone", 60}},
         "+proj=utm +zone=60 +ellps=GRS80", 177, -3, 3, 0, 80, {{1, 1e-3, 1e-8, 1e-8}, {3, 0.12, 1e-7, 6e-6}}, 1e-7},
    };
    for (const Cas &c : casos) Comprova(c);
}

TEST(ProjeccionsPROJ, ObliqueMercator)
{
    const Cas casos[] = {
        {"Oblique Mercator", "Oblique_Mercator", kGRS80_a, kGRS80_invf,
         {{"fi_0", 46}, {"lambda_c", 8}, {"azimuth_c", 30}, {"k_0", 1}, {"fals_est", 600000}, {"fals_nord", 200000}},
         "+proj=omerc +lat_0=46 +lonc=8 +alpha=30 +gamma=30 +k_0=1 +no_uoff +x_0=600000 +y_0=200000 +ellps=GRS80", 8,
         -10, 10, 36, 56, {{kTot, kUm, 1e-9}}, 1e-9},
        {"Oblique Mercator south", "Oblique_Mercator", kGRS80_a, kGRS80_invf,
         {{"fi_0", -30}, {"lambda_c", 140}, {"azimuth_c", -60}, {"k_0", 0.9999}},
         "+proj=omerc +lat_0=-30 +lonc=140 +alpha=-60 +gamma=-60 +k_0=0.9999 +no_uoff +ellps=GRS80", 140, -15, 15, -45,
         -15, {{kTot, kUm, 1e-9}}, 1e-9},
    };
    for (const Cas &c : casos) Comprova(c);
}

TEST(ProjeccionsPROJ, Conics)
{
    const Cas casos[] = {
        {"Lambert conformal ellipsoid", "Lambert_Conformal_Conic", kGRS80_a, kGRS80_invf,
         {{"lambda_0", -96}, {"fi_0", 23}, {"fals_est", 1000000}, {"fals_nord", 500000}},
         "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=23 +lon_0=-96 +x_0=1000000 +y_0=500000 +ellps=GRS80", -96, -179.99,
         179.99, -33, 89.999, {{kTot, kUm, 1e-9}}, 1e-9},
        {"Lambert conformal sphere", "Lambert_Conformal_Conic", kEsfera_R, 0, {{"lambda_0", 10}, {"fi_0", 40}},
         "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=40 +lon_0=10" + Esfera(), 10, -179.99, 179.99, -33, 89.999,
         {{kTot, kUm, 1e-9}}, 1e-9},
        {"Lambert conformal south cone", "Lambert_Conformal_Conic", kGRS80_a, kGRS80_invf,
         {{"lambda_0", 135}, {"fi_0", -30}, {"fi_1", -45}, {"fi_2", -33}},
         "+proj=lcc +lat_1=-45 +lat_2=-33 +lat_0=-30 +lon_0=135 +ellps=GRS80", 135, -179.99, 179.99, -89.999, 33,
         {{kTot, kUm, 1e-9}}, 1e-9},
        // The inverse goes through the authalic-latitude series (to e6); the forward is exact.
        {"Albers ellipsoid", "Albers_Equal_Area_Conic", kGRS80_a, kGRS80_invf,
         {{"lambda_0", -96}, {"fi_0", 23}, {"fi_1", 29.5}, {"fi_2", 45.5}},
         "+proj=aea +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=-96 +ellps=GRS80", -96, -179.99, 179.99, -89.99, 89.99,
         {{kTot, kUm, 2e-8}}, 2e-8},
        {"Albers sphere", "Albers_Equal_Area_Conic", kEsfera_R, 0,
         {{"lambda_0", 10}, {"fi_0", 0}, {"fi_1", 30}, {"fi_2", 60}, {"fals_est", 100}},
         "+proj=aea +lat_1=30 +lat_2=60 +lat_0=0 +lon_0=10 +x_0=100" + Esfera(), 10, -179.99, 179.99, -89.99, 89.99,
         {{kTot, kUm, 1e-9}}, 1e-9},
        // The meridian arc series stops at e6: within 1 cm; the footpoint series on the way back.
        {"Equidistant conic ellipsoid", "Conic_Equidistant", kGRS80_a, kGRS80_invf,
         {{"lambda_0", 20}, {"fi_0", 30}, {"fals_nord", 300}},
         "+proj=eqdc +lat_1=33 +lat_2=45 +lat_0=30 +lon_0=20 +y_0=300 +ellps=GRS80", 20, -179.99, 179.99, -89.99,
         89.99, {{kTot, 1e-2, 5e-8}}, 1e-8},
        {"Equidistant conic sphere", "Conic_Equidistant", kEsfera_R, 0, {{"lambda_0", 20}},
         "+proj=eqdc +lat_1=33 +lat_2=45 +lon_0=20" + Esfera(), 20, -179.99, 179.99, -89.99, 89.99,
         {{kTot, kUm, 1e-9}}, 1e-9},
    };
    for (const Cas &c : casos) Comprova(c);
}

TEST(ProjeccionsPROJ, Azimuthals)
{
    const Cas casos[] = {
        // Next to the antipode PROJ's acos loses digits (ours goes through an arc tangent): 0.1 mm there.
        {"Azimuthal equidistant oblique", "Azimuthal_Equidistant", kEsfera_R, 0, {{"lambda_0", 10}, {"fi_1", 40}},
         "+proj=aeqd +lat_0=40 +lon_0=10" + Esfera(), 10, -179.9, 179.9, -89.9, 89.9, {{kTot, 1e-4, 1e-9}}, 1e-12},
        {"Azimuthal equidistant north", "Azimuthal_Equidistant", kEsfera_R, 0, {{"fals_est", 5}, {"fals_nord", 7}},
         "+proj=aeqd +lat_0=90 +x_0=5 +y_0=7" + Esfera(), 0, -180, 180, -89.9, 90, {{kTot, kUm, 1e-9}}, 1e-9},
        {"Azimuthal equidistant south", "Azimuthal_Equidistant", kEsfera_R, 0, {{"fi_1", -90}, {"lambda_0", 30}},
         "+proj=aeqd +lat_0=-90 +lon_0=30" + Esfera(), 30, -180, 180, -90, 89.9, {{kTot, kUm, 1e-9}}, 1e-9},
        {"Lambert azimuthal sphere oblique", "Lambert_Azimuthal_Equal_Area", kEsfera_R, 0,
         {{"lambda_0", 10}, {"fi_1", 52}}, "+proj=laea +lat_0=52 +lon_0=10" + Esfera(), 10, -179.9, 179.9, -30, 90,
         {{kTot, kUm, 1e-9}}, 1e-9},
        {"Lambert azimuthal sphere equatorial", "Lambert_Azimuthal_Equal_Area", kEsfera_R, 0,
         {{"lambda_0", -30}, {"fi_1", 0}}, "+proj=laea +lat_0=0 +lon_0=-30" + Esfera(), -30, -170, 170, -90, 90,
         {{kTot, kUm, 1e-9}}, 1e-9},
        {"Lambert azimuthal sphere north", "Lambert_Azimuthal_Equal_Area", kEsfera_R, 0, {},
         "+proj=laea +lat_0=90" + Esfera(), 0, -180, 180, -89.9, 90, {{kTot, kUm, 1e-9}}, 1e-9},
        {"Lambert azimuthal sphere south", "Lambert_Azimuthal_Equal_Area", kEsfera_R, 0, {{"fi_1", -90}},
         "+proj=laea +lat_0=-90" + Esfera(), 0, -180, 180, -90, 89.9, {{kTot, kUm, 1e-9}}, 1e-9},
        // The ellipsoid goes through the authalic-latitude series, which stop at e6: about 2 mm, 2e-8 degrees.
        {"Lambert azimuthal ellipsoid oblique", "Lambert_Azimuthal_Equal_Area", kGRS80_a, kGRS80_invf,
         {{"lambda_0", 10}, {"fi_1", 52}, {"fals_est", 4321000}, {"fals_nord", 3210000}},
         "+proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +ellps=GRS80", 10, -40, 40, 0, 90,
         {{kTot, 2e-3, 2e-8}}, 2e-8},
        {"Lambert azimuthal ellipsoid far side", "Lambert_Azimuthal_Equal_Area", kGRS80_a, kGRS80_invf,
         {{"lambda_0", 10}, {"fi_1", 52}}, "+proj=laea +lat_0=52 +lon_0=10 +ellps=GRS80", 10, -150, 150, -30, 89,
         {{kTot, 5e-3, 6e-8}}, 6e-8},
        {"Lambert azimuthal ellipsoid north", "Lambert_Azimuthal_Equal_Area", kGRS80_a, kGRS80_invf,
         {{"lambda_0", -45}}, "+proj=laea +lat_0=90 +lon_0=-45 +ellps=GRS80", -45, -180, 180, -80, 90,
         {{kTot, kUm, 2e-8}}, 2e-8},
        {"Lambert azimuthal ellipsoid south", "Lambert_Azimuthal_Equal_Area", kGRS80_a, kGRS80_invf, {{"fi_1", -90}},
         "+proj=laea +lat_0=-90 +ellps=GRS80", 0, -180, 180, -90, 80, {{kTot, kUm, 2e-8}}, 2e-8},
    };
    for (const Cas &c : casos) Comprova(c);
}

namespace {

// A map whose domain reaches across the antimeridian. Every point projects as PROJ projects it, with
// result 0, and PROJ's map point comes back with result 0 to its own longitude, given in (-180, 180].
struct CasAntimeridia {
    const char *Nom;
    const char *Projeccio;
    double a, invf;
    std::vector<std::pair<const char *, double>> Parametres;
    std::string DefinicioProj;
    double LonCentre, MigAmple; // degrees: longitudes from LonCentre - MigAmple to LonCentre + MigAmple
    double LatMin, LatMax;
    double TolMetres, TolGraus;
    int Sortida = 0; // as in Cas
    double AlcadaGeos = 0;
};

void ComprovaAntimeridia(const CasAntimeridia &c)
{
    Sistema s(c.Projeccio, c.a, c.invf, {}, false);
    for (const auto &p : c.Parametres) s.Posa(p.first, p.second);
    ASSERT_EQ(s.sr->Projeccio.Prepara(s.sr), 0) << c.Nom;
    Proj proj(c.DefinicioProj);
    ASSERT_TRUE(proj.Valid()) << c.DefinicioProj;
    double directa = 0, inversa = 0;
    int errors_directa = 0, errors_inversa = 0, fora_de_rang = 0, punts = 0;
    for (double d : Valors(-c.MigAmple, c.MigAmple, 24)) {
        for (double lat : Valors(c.LatMin, c.LatMax, 9)) {
            double lon = std::remainder(c.LonCentre + d, 360.0);
            if (lon == -180) lon = 180;
            int r = -1;
            PUNT_3D nostre = s.Directa(lon, lat, &r);
            errors_directa += r != 0;
            double px, py;
            ASSERT_TRUE(proj.Directa(lon, lat, &px, &py)) << c.Nom << " PROJ refused " << lon << " " << lat;
            if (c.Sortida == 1) px *= RADIANS_A_GRAUS, py *= RADIANS_A_GRAUS;
            if (c.Sortida == 2) px = px / c.AlcadaGeos * RADIANS_A_GRAUS, py = py / c.AlcadaGeos * RADIANS_A_GRAUS;
            double dd = std::hypot(nostre.x - px, nostre.y - py);
            directa = std::fmax(directa, std::isnan(dd) ? INFINITY : dd);
            PUNT_3D inv = s.Inversa(px, py, &r);
            errors_inversa += r != 0;
            fora_de_rang += !(inv.x > -180 && inv.x <= 180);
            double dg = ErrorAngular(inv, lon, lat);
            inversa = std::fmax(inversa, std::isnan(dg) ? INFINITY : dg);
            punts++;
        }
    }
    std::printf("%-40s %4d points, forward %.3g m, inverse %.3g deg\n", c.Nom, punts, directa, inversa);
    EXPECT_EQ(errors_directa, 0) << c.Nom << ": forwards with result 1";
    EXPECT_EQ(errors_inversa, 0) << c.Nom << ": inverses with result 1";
    EXPECT_EQ(fora_de_rang, 0) << c.Nom << ": inverse longitudes outside (-180, 180]";
    EXPECT_LE(directa, c.TolMetres) << c.Nom;
    EXPECT_LE(inversa, c.TolGraus) << c.Nom;
}

} // namespace

// Every projection and model on a map whose central meridian lies near 180 degrees.
TEST(ProjeccionsPROJ, EveryProjectionAcrossTheAntimeridian)
{
    const CasAntimeridia casos[] = {
        {"lat/long", "lat/long", kGRS80_a, kGRS80_invf, {}, "+proj=longlat +ellps=GRS80", 180, 30, -90, 90, 1e-12,
         1e-12, 1},
        {"Mercator ellipsoid", "Mercator", kGRS80_a, kGRS80_invf, {{"lambda_0", 170}, {"fi_1", 20}},
         "+proj=merc +lon_0=170 +lat_ts=20 +ellps=GRS80", 170, 60, -80, 80, kUm, 1e-9},
        {"Mercator sphere", "Mercator", kEsfera_R, 0, {{"lambda_0", -175}}, "+proj=merc +lon_0=-175" + Esfera(), -175,
         60, -80, 80, kUm, kUmGraus},
        {"Cylindrical equal-area ellipsoid", "Cylindrical_Equal_Area", kGRS80_a, kGRS80_invf,
         {{"lambda_0", 175}, {"fi_1", 30}, {"fals_est", 1000}},
         "+proj=cea +lon_0=175 +lat_ts=30 +x_0=1000 +ellps=GRS80", 175, 60, -85, 85, kUm, 1e-10},
        {"Cylindrical equal-area sphere", "Cylindrical_Equal_Area", kEsfera_R, 0, {{"lambda_0", -170}, {"fi_1", 45}},
         "+proj=cea +lon_0=-170 +lat_ts=45" + Esfera(), -170, 60, -85, 85, kUm, 1e-9},
        {"Cylindrical equidistant", "Cylindrical_Equidistant", kEsfera_R, 0, {{"lambda_0", 160}, {"fi_1", 30}},
         "+proj=eqc +lon_0=160 +lat_ts=30" + Esfera(), 160, 60, -85, 85, kUm, kUmGraus},
        {"Transverse Mercator", "Transverse_Mercator", kGRS80_a, kGRS80_invf,
         {{"lambda_0", 178}, {"c_tissot", 0.9996}, {"fals_est", 500000}},
         "+proj=tmerc +lon_0=178 +k_0=0.9996 +x_0=500000 +ellps=GRS80", 178, 3, -80, 80, 2e-3, 2e-8},
        {"UTM zone 60 north", "UTM", kWGS84_a, kWGS84_invf, {{"zone", 60}}, "+proj=utm +zone=60 +ellps=WGS84", 177,
         3, 0, 84, 0.12, 1e-7},
        {"UTM zone 1 south", "UTM", kWGS84_a, kWGS84_invf, {{"zone", 1}, {"hemisphere", 1}},
         "+proj=utm +zone=1 +south +ellps=WGS84", -177, 3, -80, 0, 0.12, 1e-7},
        {"Oblique Mercator", "Oblique_Mercator", kGRS80_a, kGRS80_invf,
         {{"fi_0", 50}, {"lambda_c", 178}, {"azimuth_c", 30}, {"k_0", 1}},
         "+proj=omerc +lat_0=50 +lonc=178 +alpha=30 +gamma=30 +k_0=1 +no_uoff +ellps=GRS80", 178, 12, 40, 60, kUm,
         1e-9},
        {"Lambert conformal ellipsoid north", "Lambert_Conformal_Conic", kGRS80_a, kGRS80_invf,
         {{"lambda_0", -176}, {"fi_0", 51}, {"fi_1", 51.5}, {"fi_2", 53.5}, {"fals_est", 1000000}},
         "+proj=lcc +lat_1=51.5 +lat_2=53.5 +lat_0=51 +lon_0=-176 +x_0=1000000 +ellps=GRS80", -176, 15, 45, 60, kUm,
         1e-9},
        {"Lambert conformal ellipsoid south", "Lambert_Conformal_Conic", kGRS80_a, kGRS80_invf,
         {{"lambda_0", 173}, {"fi_0", -41}, {"fi_1", -37.5}, {"fi_2", -44.5}, {"fals_est", 3000000},
          {"fals_nord", 7000000}},
         "+proj=lcc +lat_1=-37.5 +lat_2=-44.5 +lat_0=-41 +lon_0=173 +x_0=3000000 +y_0=7000000 +ellps=GRS80", 173, 15,
         -55, -30, kUm, 1e-9},
        {"Lambert conformal sphere", "Lambert_Conformal_Conic", kEsfera_R, 0, {{"lambda_0", 180}},
         "+proj=lcc +lat_1=33 +lat_2=45 +lon_0=180" + Esfera(), 180, 40, 20, 70, kUm, 1e-9},
        {"Albers ellipsoid", "Albers_Equal_Area_Conic", kGRS80_a, kGRS80_invf,
         {{"lambda_0", -154}, {"fi_0", 50}, {"fi_1", 55}, {"fi_2", 65}},
         "+proj=aea +lat_1=55 +lat_2=65 +lat_0=50 +lon_0=-154 +ellps=GRS80", -154, 40, 50, 72, kUm, 2e-8},
        {"Albers sphere", "Albers_Equal_Area_Conic", kEsfera_R, 0, {{"lambda_0", 175}, {"fi_1", 20}, {"fi_2", 50}},
         "+proj=aea +lat_1=20 +lat_2=50 +lon_0=175" + Esfera(), 175, 30, 10, 60, kUm, 1e-9},
        {"Equidistant conic ellipsoid", "Conic_Equidistant", kGRS80_a, kGRS80_invf, {{"lambda_0", 170}},
         "+proj=eqdc +lat_1=33 +lat_2=45 +lon_0=170 +ellps=GRS80", 170, 30, 20, 70, 1e-2, 5e-8},
        {"Equidistant conic sphere", "Conic_Equidistant", kEsfera_R, 0, {{"lambda_0", -175}},
         "+proj=eqdc +lat_1=33 +lat_2=45 +lon_0=-175" + Esfera(), -175, 30, 20, 70, kUm, 1e-9},
        {"Azimuthal equidistant oblique", "Azimuthal_Equidistant", kEsfera_R, 0, {{"lambda_0", 175}, {"fi_1", 40}},
         "+proj=aeqd +lat_0=40 +lon_0=175" + Esfera(), 175, 60, 10, 70, 1e-4, 1e-9},
        {"Azimuthal equidistant north", "Azimuthal_Equidistant", kEsfera_R, 0, {{"lambda_0", 180}},
         "+proj=aeqd +lat_0=90 +lon_0=180" + Esfera(), 180, 60, 30, 89, kUm, 1e-9},
        {"Lambert azimuthal sphere oblique", "Lambert_Azimuthal_Equal_Area", kEsfera_R, 0,
         {{"lambda_0", 170}, {"fi_1", 52}}, "+proj=laea +lat_0=52 +lon_0=170" + Esfera(), 170, 60, 10, 80, kUm, 1e-9},
        {"Lambert azimuthal sphere equatorial", "Lambert_Azimuthal_Equal_Area", kEsfera_R, 0,
         {{"lambda_0", 170}, {"fi_1", 0}}, "+proj=laea +lat_0=0 +lon_0=170" + Esfera(), 170, 60, -60, 60, kUm, 1e-9},
        {"Lambert azimuthal ellipsoid oblique", "Lambert_Azimuthal_Equal_Area", kGRS80_a, kGRS80_invf,
         {{"lambda_0", 178}, {"fi_1", -40}}, "+proj=laea +lat_0=-40 +lon_0=178 +ellps=GRS80", 178, 30, -60, -20, 2e-3,
         2e-8},
        {"Lambert azimuthal ellipsoid north", "Lambert_Azimuthal_Equal_Area", kGRS80_a, kGRS80_invf,
         {{"lambda_0", 180}}, "+proj=laea +lat_0=90 +lon_0=180 +ellps=GRS80", 180, 60, 50, 89, kUm, 2e-8},
        {"Sinusoidal", "Sinusoidal", kEsfera_R, 0, {{"lambda_0", 170}}, "+proj=sinu +lon_0=170" + Esfera(), 170, 60,
         -80, 80, kUm, 1e-9},
        {"Goode homolosine", "Goode_Homolosine", kEsfera_R, 0, {}, "+proj=igh" + Esfera(), 180, 25, -80, 80, kUm,
         1e-9},
        {"Geostationary", "Geostationary", kGRS80_a, kGRS80_invf, {{"lambda_0", 170}},
         "+proj=geos +h=35785863 +lon_0=170 +ellps=GRS80", 170, 60, -60, 60, 1e-11, 1e-9, 2, 35785863.0},
    };
    for (const CasAntimeridia &c : casos) ComprovaAntimeridia(c);

    // A geographic map point past 180 degrees is the point one turn back, as PROJ reads it.
    Sistema geo("lat/long", kGRS80_a, kGRS80_invf);
    Proj longlat("+proj=longlat +ellps=GRS80");
    for (double x : {190.0, -200.0, 530.0}) {
        int r = -1;
        PUNT_3D g = geo.Inversa(x, 10, &r);
        PJ_COORD q = longlat.Trans(PJ_INV, proj_coord(x * GRAUS_A_RADIANS, 10 * GRAUS_A_RADIANS, 0, 0));
        EXPECT_EQ(r, 0) << x;
        EXPECT_NEAR(g.x, q.lp.lam * RADIANS_A_GRAUS, 1e-9) << x;
        EXPECT_NEAR(g.y, 10, 1e-12) << x;
    }
}

// A longitude exactly on a split of the interrupted map belongs to the western lobe, as in PROJ: -40 degrees
// in the north, -100, -20 and 80 degrees in the south, in the sinusoidal and the homolographic bands.
TEST(ProjeccionsPROJ, GoodeSplitsAsPROJ)
{
    Sistema s("Goode_Homolosine", kEsfera_R, 0);
    Proj proj("+proj=igh" + Esfera());
    ASSERT_TRUE(proj.Valid());
    const std::pair<double, double> punts[] = {{-40, 10}, {-40, 60}, {-40, 0}, {-100, -10}, {-100, -60},
                                               {-20, -10}, {-20, -60}, {80, -10},  {80, -60}};
    for (const auto &p : punts) {
        int r = -1;
        PUNT_3D nostre = s.Directa(p.first, p.second, &r);
        EXPECT_EQ(r, 0) << p.first << " " << p.second;
        double px, py;
        ASSERT_TRUE(proj.Directa(p.first, p.second, &px, &py)) << p.first << " " << p.second;
        EXPECT_NEAR(nostre.x, px, kUm) << p.first << " " << p.second;
        EXPECT_NEAR(nostre.y, py, kUm) << p.first << " " << p.second;
        PUNT_3D g = s.Inversa(px, py, &r);
        EXPECT_EQ(r, 0) << p.first << " " << p.second;
        EXPECT_NEAR(g.x, p.first, 1e-9) << p.second;
        EXPECT_NEAR(g.y, p.second, 1e-9) << p.first;
    }
}

// Far from the central line, where B (lambda - lambda0) passes 90 degrees and the cosine of it vanishes,
// the forward stays on the projection: PROJ's inverse of our map point gives the point back.
TEST(ProjeccionsPROJ, ObliqueMercatorFarFromTheCentralLine)
{
    struct CasOmerc {
        const char *Nom;
        std::vector<std::pair<const char *, double>> Parametres;
        std::string DefinicioProj;
    };
    const CasOmerc casos[] = {
        {"centre 46N 8E", {{"fi_0", 46}, {"lambda_c", 8}, {"azimuth_c", 30}, {"k_0", 1}},
         "+proj=omerc +lat_0=46 +lonc=8 +alpha=30 +gamma=30 +k_0=1 +no_uoff +ellps=GRS80"},
        {"Michigan", {{"fi_0", 45.3091666666667}, {"lambda_c", -86}, {"azimuth_c", 337.25556}, {"k_0", 0.9996},
                      {"fals_est", 2546731.496}, {"fals_nord", -4354009.816}},
         "+proj=omerc +lat_0=45.3091666666667 +lonc=-86 +alpha=337.25556 +gamma=337.25556 +k_0=0.9996 "
         "+x_0=2546731.496 +y_0=-4354009.816 +no_uoff +ellps=GRS80"},
        {"Alaska zone 1", {{"fi_0", 57}, {"lambda_c", -133.666666666667}, {"azimuth_c", 323.130102361111},
                           {"k_0", 0.9999}, {"fals_est", 5000000}, {"fals_nord", -5000000}},
         "+proj=omerc +lat_0=57 +lonc=-133.666666666667 +alpha=323.130102361111 +gamma=323.130102361111 "
         "+k_0=0.9999 +x_0=5000000 +y_0=-5000000 +no_uoff +ellps=GRS80"},
    };
    for (const CasOmerc &c : casos) {
        Sistema s("Oblique_Mercator", kGRS80_a, kGRS80_invf, {}, false);
        for (const auto &p : c.Parametres) s.Posa(p.first, p.second);
        ASSERT_EQ(s.sr->Projeccio.Prepara(s.sr), 0) << c.Nom;
        Proj proj(c.DefinicioProj);
        ASSERT_TRUE(proj.Valid()) << c.DefinicioProj;
        // Our constants only place the points: B, and lambda0 where the central line crosses the equator of
        // the conformal sphere.
        const double B = s.sr->Projeccio.Derivats[1], lambda0 = s.sr->Projeccio.Derivats[4];
        double pitjor = 0;
        for (double costat : {-1.0, 1.0})
            for (double lat : {-30.0, 0.0, 20.0, 45.0, 70.0})
                for (int k = -50; k <= 50; k++) {
                    double lon = (lambda0 + costat * MIG_PI_SR / B + k * 1e-7) * RADIANS_A_GRAUS;
                    int r = -1;
                    PUNT_3D m = s.Directa(lon, lat, &r);
                    if (r != 0) continue; // beyond the map: refused, not misplaced
                    PJ_COORD g = proj.Trans(PJ_INV, proj_coord(m.x, m.y, 0, 0));
                    PUNT_3D torna{g.lp.lam * RADIANS_A_GRAUS, g.lp.phi * RADIANS_A_GRAUS, 0};
                    double e = ErrorAngular(torna, lon, lat);
                    pitjor = std::fmax(pitjor, std::isnan(e) ? INFINITY : e);
                }
        std::printf("%-40s far from the central line: %.3g deg\n", c.Nom, pitjor);
        EXPECT_LE(pitjor, 1e-9) << c.Nom;
    }
}

// The transverse Mercator series lose their accuracy away from the central meridian. Forward and inverse,
// a result of 0 is within half a metre of PROJ's exact projection, and a point flagged with result 1 is off
// by at least a quarter of a metre (the flag is not raised where the series still hold).
TEST(ProjeccionsPROJ, TransverseMercatorSeriesFlagTheirError)
{
    struct CasSerie {
        const char *Nom;
        const char *Projeccio;
        std::vector<std::pair<const char *, double>> Parametres;
    };
    const CasSerie casos[] = {
        {"Transverse Mercator", "Transverse_Mercator", {{"lambda_0", 3}, {"c_tissot", 0.9996}, {"fals_est", 500000}}},
        {"UTM", "UTM", {{"zone", 31}}},
    };
    Proj proj("+proj=utm +zone=31 +ellps=WGS84");
    ASSERT_TRUE(proj.Valid());
    for (const CasSerie &c : casos) {
        Sistema s(c.Projeccio, kWGS84_a, kWGS84_invf, {}, false);
        for (const auto &p : c.Parametres) s.Posa(p.first, p.second);
        ASSERT_EQ(s.sr->Projeccio.Prepara(s.sr), 0) << c.Nom;
        double directa_0 = 0, directa_1 = INFINITY, inversa_0 = 0, inversa_1 = INFINITY;
        for (double lat = -84; lat <= 84; lat += 4)
            for (double d = 0; d <= 40; d += 0.25) {
                double lon = 3 + d, px, py;
                ASSERT_TRUE(proj.Directa(lon, lat, &px, &py)) << lon << " " << lat;
                int r = -1;
                PUNT_3D m = s.Directa(lon, lat, &r);
                double e = std::hypot(m.x - px, m.y - py);
                if (r == 0) directa_0 = std::fmax(directa_0, std::isnan(e) ? INFINITY : e);
                else directa_1 = std::fmin(directa_1, e);
                PUNT_3D g = s.Inversa(px, py, &r);
                e = ErrorAngular(g, lon, lat) * GRAUS_A_RADIANS * kWGS84_a;
                if (r == 0) inversa_0 = std::fmax(inversa_0, std::isnan(e) ? INFINITY : e);
                else inversa_1 = std::fmin(inversa_1, std::isnan(e) ? INFINITY : e);
            }
        std::printf("%-20s result 0: forward within %.3g m, inverse %.3g m; result 1: off by %.3g m, %.3g m or more\n",
                    c.Nom, directa_0, inversa_0, directa_1, inversa_1);
        EXPECT_LE(directa_0, 0.5) << c.Nom;
        EXPECT_LE(inversa_0, 0.5) << c.Nom;
        EXPECT_GE(directa_1, 0.25) << c.Nom;
        EXPECT_GE(inversa_1, 0.25) << c.Nom;
    }
}
