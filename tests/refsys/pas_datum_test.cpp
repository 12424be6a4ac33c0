// The geodetic, geocentric, datum-shift and unit steps: against PROJ's cart and helmert operations
// (coordinate-frame convention) and against the cases that fix the conventions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sistema_prova.h"

using namespace tvprj;

namespace {

// A system that only carries an ellipsoid and a datum, as the datum steps read them.
struct SistemaDatum {
    // Fills a zeroed system in the order the steps need: ellipsoid constants first, then the shift
    // sets, and last AssignaFuncionsDatum, which chooses the routines from those values and may
    // convert the sets in place. A set that is not given stays all zeros.
    SistemaDatum(double a, double invf, const char *id_datum = "ED50", const double *directe = nullptr,
                 const double *invers = nullptr)
    {
        sr.Ellipsoide.a = a;
        sr.Ellipsoide.InvAplanament = invf;
        CalculaConstantsEllipsoide(&sr.Ellipsoide);
        // Points inside this same object: a copy of a SistemaDatum would still refer to the
        // ellipsoid of the original.
        sr.Datum.Ellipsoide = &sr.Ellipsoide;
        // Copies at most one byte less than the field, whose last byte is already zero, so the
        // text always ends.
        std::strncpy(sr.Datum.IdDatum, id_datum, sizeof sr.Datum.IdDatum - 1);
        if (directe) std::memcpy(sr.Datum.Directe, directe, sizeof sr.Datum.Directe);
        if (invers) std::memcpy(sr.Datum.Invers, invers, sizeof sr.Datum.Invers);
        AssignaFuncionsDatum(&sr.Datum);
    }
    SISTEMA_REFERENCIA sr{};
};

// Runs one step that must succeed. The output starts as NaN, so a coordinate the step does not
// write fails an EXPECT_NEAR or EXPECT_DOUBLE_EQ on it. Geodetic points carry longitude in x,
// latitude in y, both in radians, and height in z.
PUNT_3D Pas(FUNCIO_PAS_TRANSFORMACIO f, const SISTEMA_REFERENCIA *sr, PUNT_3D in)
{
    PUNT_3D out{NAN, NAN, NAN};
    EXPECT_EQ(f(sr, &out, &in), 0);
    return out;
}

// ED50 to WGS 84, a published set for Spain (metres, seconds of arc, ppm): X Y Z rx ry rz ds.
const double kED50Directe[7] = {-131.0320, -100.2510, -163.3540, -1.2438, -0.0195, -1.1436, -9.39};

} // namespace

TEST(PasDatum, GeodeticGeocentricAgainstPROJ)
{
    SistemaDatum s(kGRS80_a, kGRS80_invf);
    Proj cart("+proj=cart +ellps=GRS80");
    double pitjor_xyz = 0, pitjor_lat = 0, pitjor_h = 0;
    // Steps of 7.5 and 22.5 are exact in binary, so the loops do reach both poles and both ends of
    // the longitude range.
    for (double lat = -90; lat <= 90; lat += 7.5)
        for (double lon = -180; lon <= 180; lon += 22.5)
            for (double h : {-10000.0, 0.0, 1234.5, 100000.0}) {
                PUNT_3D g{lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, h};
                PUNT_3D xyz = Pas(GeodesiquesAGeocentriques, &s.sr, g);
                PJ_COORD r = cart.Trans(PJ_FWD, proj_coord(g.x, g.y, h, 0));
                // The sum of the three differences is never less than the distance between the
                // points, so its bound also bounds the distance.
                pitjor_xyz = std::fmax(pitjor_xyz, std::fabs(xyz.x - r.xyz.x) + std::fabs(xyz.y - r.xyz.y) +
                                                       std::fabs(xyz.z - r.xyz.z));
                // Goes back from our own geocentric point, not PROJ's, so this measures the round
                // trip.
                PUNT_3D torna = Pas(GeocentriquesAGeodesiques, &s.sr, xyz);
                pitjor_lat = std::fmax(pitjor_lat, std::fabs(torna.y - g.y));
                pitjor_h = std::fmax(pitjor_h, std::fabs(torna.z - h));
                // At a pole the longitude has no meaning, so it is not compared. Elsewhere the
                // difference is taken between angles, as -180 and 180 are the same meridian.
                if (std::fabs(lat) < 90) {
                    EXPECT_NEAR(DiferenciaLongitud(torna.x * RADIANS_A_GRAUS, lon), 0, 1e-12) << lat << " " << lon;
                }
            }
    EXPECT_LT(pitjor_xyz, 1e-6);
    // Bowring's closed formula: the stated bands for heights from -10 km to 100 km.
    EXPECT_LT(pitjor_lat, 1e-10);
    EXPECT_LT(pitjor_h, 1e-3);
}

TEST(PasDatum, PolesOfTheEllipsoid)
{
    SistemaDatum s(kGRS80_a, kGRS80_invf);
    double b = s.sr.Ellipsoide.b;
    struct Cas {
        double z, lat, h;
    } casos[] = {{b, MIG_PI_SR, 0}, {-b, -MIG_PI_SR, 0}, {b - 100, MIG_PI_SR, -100}};
    // On the axis the textbook height p / cos(lat) - N breaks down, since p and cos(lat) both
    // vanish; the height must be |z| - b, so z = b - 100 gives -100. Longitude is undefined here
    // and is not checked.
    for (const Cas &c : casos) {
        PUNT_3D g = Pas(GeocentriquesAGeodesiques, &s.sr, PUNT_3D{0, 0, c.z});
        EXPECT_DOUBLE_EQ(g.y, c.lat);
        EXPECT_NEAR(g.z, c.h, 1e-9);
    }
}

// Near the earth's centre (within e2 a, about 43 km of it) Bowring's denominator turns negative: the
// latitude must stay within +-90 degrees, as PROJ's cart gives it, and the height follow from it.
TEST(PasDatum, PointsNearTheCentreAgainstPROJ)
{
    SistemaDatum s(kGRS80_a, kGRS80_invf);
    Proj cart("+proj=cart +ellps=GRS80");
    ASSERT_TRUE(cart.Valid()) << "PROJ's cart operation is missing";
    struct Cas {
        // For {40000, 0, 0} the denominator is p - e2 a = 40000 - 42698 = -2698 and the numerator
        // is 0: an arctangent by quadrant would give a latitude of 180 degrees instead of 0. The
        // other points mix both signs of z, places near the axis and places near the equatorial
        // plane.
        double x, y, z;
    } casos[] = {{1000, 0, 1000},   {0, 20000, -5000}, {30000, 30000, 2},   {100, -200, -42000},
                 {-1, 0, 1},        {40000, 0, 0},     {5000, 5000, 40000}, {-42000, 1, -1}};
    for (const Cas &c : casos) {
        PUNT_3D g = Pas(GeocentriquesAGeodesiques, &s.sr, PUNT_3D{c.x, c.y, c.z});
        PJ_COORD r = cart.Trans(PJ_INV, proj_coord(c.x, c.y, c.z, 0));
        EXPECT_LE(std::fabs(g.y), MIG_PI_SR) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(g.y, r.lpz.phi, 1e-12) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(g.x, r.lpz.lam, 1e-12) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(g.z, r.lpz.z, 1e-6) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(PasDatum, SphereGeocentric)
{
    // An inverse flattening of 0 stands for a sphere and makes AssignaFuncionsDatum choose the
    // spherical pair of routines.
    SistemaDatum s(kEsfera_R, 0);
    EXPECT_EQ(s.sr.Datum.AGeocentriques, GeodesiquesAGeocentriquesEsfera);
    EXPECT_EQ(s.sr.Datum.DesDeGeocentriques, GeocentriquesAGeodesiquesEsfera);
    // The radius is written out and must agree with kEsfera_R.
    Proj cart("+proj=cart +R=6371000");
    for (double lat : {-90.0, -45.0, 0.0, 30.0, 89.0, 90.0})
        for (double h : {-500.0, 0.0, 8000.0}) {
            PUNT_3D g{0.3, lat * GRAUS_A_RADIANS, h};
            PUNT_3D xyz = Pas(GeodesiquesAGeocentriquesEsfera, &s.sr, g);
            PJ_COORD r = cart.Trans(PJ_FWD, proj_coord(g.x, g.y, h, 0));
            EXPECT_NEAR(xyz.x, r.xyz.x, 1e-6);
            EXPECT_NEAR(xyz.z, r.xyz.z, 1e-6);
            PUNT_3D torna = Pas(GeocentriquesAGeodesiquesEsfera, &s.sr, xyz);
            EXPECT_NEAR(torna.y, g.y, 1e-12) << lat;
            EXPECT_NEAR(torna.z, h, 1e-6) << lat;
        }
}

// The routine depends on the datum and its set: a plain copy for WGS 1984, a translation when the
// rotations and the scale are zero, and the seven-parameter similarity otherwise.
TEST(PasDatum, ShiftRoutineChoice)
{
    double zeros[7] = {0, 0, 0, 0, 0, 0, 0};
    double trans[7] = {-87, -98, -121, 0, 0, 0, 0};
    double escala[7] = {0, 0, 0, 0, 0, 0, 1};
    {
        // The name is recognised whatever its case, and it wins over the set: the parameters given
        // here are not zero, yet they are neither used nor converted.
        SistemaDatum s(kWGS84_a, kWGS84_invf, "wgs 1984", kED50Directe, kED50Directe);
        EXPECT_EQ(s.sr.Datum.CanviDirecte, CopiaPuntPas);
        EXPECT_EQ(s.sr.Datum.CanviInvers, CopiaPuntPas);
        EXPECT_EQ(s.sr.Datum.Directe[DATUM_OMEGA], kED50Directe[DATUM_OMEGA]); // left unconverted
    }
    {
        SistemaDatum s(kIntl_a, kIntl_invf, "ED50", trans, zeros);
        EXPECT_EQ(s.sr.Datum.CanviDirecte, AplicaTranslacio);
        // The inverse set is all zeros and still gets the translation step, not the copy.
        EXPECT_EQ(s.sr.Datum.CanviInvers, AplicaTranslacioInversa);
        PUNT_3D p = Pas(s.sr.Datum.CanviDirecte, &s.sr, PUNT_3D{4e6, 1e5, 4.7e6});
        EXPECT_DOUBLE_EQ(p.x, 4e6 - 87);
        EXPECT_DOUBLE_EQ(p.y, 1e5 - 98);
        EXPECT_DOUBLE_EQ(p.z, 4.7e6 - 121);
        EXPECT_EQ(s.sr.Datum.Directe[DATUM_ESCALA], 0); // zero scale stays as it was
    }
    {
        SistemaDatum s(kIntl_a, kIntl_invf, "X", escala, zeros);
        EXPECT_EQ(s.sr.Datum.CanviDirecte, AplicaHelmert7);
        // The scale arrives in parts per million and is stored as a multiplier: 1 becomes 1 +
        // 1e-6. This value alone is enough to call for the similarity.
        EXPECT_DOUBLE_EQ(s.sr.Datum.Directe[DATUM_ESCALA], 1.000001);
        PUNT_3D p = Pas(AplicaHelmert7, &s.sr, PUNT_3D{1e6, -2e6, 3e6});
        EXPECT_DOUBLE_EQ(p.x, 1e6 * 1.000001);
        EXPECT_DOUBLE_EQ(p.z, 3e6 * 1.000001);
    }
}

// Fixes the sign of the rotations. In the coordinate-frame sense x gains +wz y, so (0, 1, 0) goes
// to x = 0.0174533 + 10; the position-vector sense would give 10 - 0.0174533.
TEST(PasDatum, CoordinateFrameSense)
{
    double kappa[7] = {10, 20, 30, 0, 0, 3600, 0}; // one degree about Z
    SistemaDatum s(kIntl_a, kIntl_invf, "X", kappa, kappa);
    double wz = GRAUS_A_RADIANS;
    EXPECT_DOUBLE_EQ(s.sr.Datum.Directe[DATUM_KAPPA], wz);
    PUNT_3D p = Pas(AplicaHelmert7, &s.sr, PUNT_3D{0, 1, 0});
    EXPECT_DOUBLE_EQ(p.x, wz + 10);
    // Exactly 21: the rotation is the small-angle form, for a full one would multiply the 1 by the
    // cosine of one degree. A scale of 0 ppm leaves lengths alone.
    EXPECT_DOUBLE_EQ(p.y, 1 + 20);
    // The inverse step applies the Invers set in the same sense and does not undo Directe: with
    // the same set in both places it gives the same x.
    PUNT_3D q = Pas(AplicaHelmert7Invers, &s.sr, PUNT_3D{0, 1, 0});
    EXPECT_DOUBLE_EQ(q.x, wz + 10);
}

TEST(PasDatum, SimilarityAgainstPROJHelmert)
{
    SistemaDatum s(kIntl_a, kIntl_invf, "ED50", kED50Directe, kED50Directe);
    // AplicaHelmert7 is called directly below and needs the set already converted, which this
    // choice of routine confirms.
    ASSERT_EQ(s.sr.Datum.CanviDirecte, AplicaHelmert7);
    // These figures repeat kED50Directe, and so does the pipeline further down: a change to one
    // has to be made in all. Without +exact PROJ also uses the small-angle rotation.
    Proj helmert("+proj=helmert +x=-131.0320 +y=-100.2510 +z=-163.3540 +rx=-1.2438 +ry=-0.0195 +rz=-1.1436 "
                 "+s=-9.39 +convention=coordinate_frame");
    ASSERT_TRUE(helmert.Valid());
    for (double x : {-6.4e6, 0.0, 4.1e6})
        for (double y : {-3e6, 1.5e5, 6.3e6})
            for (double z : {-6.3e6, 0.0, 4.7e6}) {
                PUNT_3D p = Pas(AplicaHelmert7, &s.sr, PUNT_3D{x, y, z});
                PJ_COORD r = helmert.Trans(PJ_FWD, proj_coord(x, y, z, 0));
                EXPECT_NEAR(p.x, r.xyz.x, 1e-6);
                EXPECT_NEAR(p.y, r.xyz.y, 1e-6);
                EXPECT_NEAR(p.z, r.xyz.z, 1e-6);
            }
}

TEST(PasDatum, GeodeticShiftChainAgainstPROJ)
{
    // ED50 geodetic to WGS 84 geodetic: to geocentric on the International 1924 ellipsoid, the forward
    // similarity, from geocentric on WGS 84 (whose reverse shift is the identity and is left out).
    SistemaDatum ed50(kIntl_a, kIntl_invf, "ED50", kED50Directe, kED50Directe);
    SistemaDatum wgs84(kWGS84_a, kWGS84_invf, "WGS 1984");
    // Each step travels with the system it reads: the first two take the ellipsoid and the set of
    // ED50, the last the ellipsoid of WGS 84.
    const PAS_TRANSFORMACIO cadena[] = {{&ed50.sr, ed50.sr.Datum.AGeocentriques},
                                        {&ed50.sr, ed50.sr.Datum.CanviDirecte},
                                        {&wgs84.sr, wgs84.sr.Datum.DesDeGeocentriques}};
    Proj pipeline("+proj=pipeline +step +proj=cart +ellps=intl +step +proj=helmert +x=-131.0320 +y=-100.2510 "
                  "+z=-163.3540 +rx=-1.2438 +ry=-0.0195 +rz=-1.1436 +s=-9.39 +convention=coordinate_frame "
                  "+step +inv +proj=cart +ellps=WGS84");
    ASSERT_TRUE(pipeline.Valid());
    double pitjor = 0;
    for (double lat = 27; lat <= 44; lat += 0.85)
        for (double lon = -19; lon <= 5; lon += 1.3) {
            PUNT_3D p{lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 250}, q;
            for (const PAS_TRANSFORMACIO &pas : cadena) {
                ASSERT_EQ(pas.Funcio(pas.Context, &q, &p), 0);
                // The output of one step is the input of the next; after the loop p holds the
                // final point.
                p = q;
            }
            PJ_COORD r = pipeline.Trans(PJ_FWD, proj_coord(lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 250, 0));
            pitjor = std::fmax(pitjor, std::fmax(std::fabs(p.x - r.lpz.lam), std::fabs(p.y - r.lpz.phi)));
            EXPECT_NEAR(p.z, r.lpz.z, 1e-3);
        }
    EXPECT_LT(pitjor, 1e-11); // radians: well under a millimetre
}

TEST(PasDatum, FixedPlanarStepsUndoEachOther)
{
    double pitjor = 0;
    for (double x = 166000; x <= 834000; x += 33400)
        for (double y = 0; y <= 9300000; y += 465000) {
            PUNT_3D p{x, y, 12.5}, q, r;
            // These two steps read no system, so their context may be null. The height passes
            // through unchanged.
            ASSERT_EQ(TransformaUTM31NUBICCAETRS89(nullptr, &q, &p), 0);
            ASSERT_EQ(TransformaUTM31NETRS89AUBICC(nullptr, &r, &q), 0);
            EXPECT_EQ(q.z, 12.5);
            pitjor = std::fmax(pitjor, std::hypot(r.x - x, r.y - y));
        }
    EXPECT_LT(pitjor, 1e-4);
    // The first rotates and scales, then translates.
    PUNT_3D o{0, 0, 0}, q;
    // Rotation and scale leave the origin where it is, so what comes out is the bare translation;
    // had the translation been applied first, it would come out rotated and scaled.
    TransformaUTM31NUBICCAETRS89(nullptr, &q, &o);
    EXPECT_DOUBLE_EQ(q.x, -129.549);
    EXPECT_DOUBLE_EQ(q.y, -208.185);
}

TEST(PasDatum, UnitStepsScaleAllThreeCoordinates)
{
    SISTEMA_REFERENCIA sr{};
    // The factor is the size of one unit in metres: on the way in 1.5 km becomes 1500 m, and on
    // the way out the stored inverse, 0.001, undoes it.
    AssignaFactorUnitatsProjeccio(&sr.Projeccio, 1000.0);
    EXPECT_EQ(sr.Projeccio.UnitatsEntrada, EscalaAUnitatsProjeccio);
    EXPECT_EQ(sr.Projeccio.UnitatsSortida, EscalaDesDeUnitatsProjeccio);
    EXPECT_DOUBLE_EQ(sr.Projeccio.FactorUnitatsInvers, 0.001);
    PUNT_3D p = Pas(sr.Projeccio.UnitatsEntrada, &sr, PUNT_3D{1.5, -2, 0.25});
    EXPECT_DOUBLE_EQ(p.x, 1500);
    EXPECT_DOUBLE_EQ(p.y, -2000);
    EXPECT_DOUBLE_EQ(p.z, 250);
    PUNT_3D q = Pas(sr.Projeccio.UnitatsSortida, &sr, p);
    EXPECT_DOUBLE_EQ(q.z, 0.25);
    // A factor within 1e-7 of 1 is taken as exactly 1 and the step becomes a copy. The same system
    // is used again, so the kilometre routines and factor must be replaced.
    for (double f : {1.0, 1.0000001, 0.9999999}) {
        AssignaFactorUnitatsProjeccio(&sr.Projeccio, f);
        EXPECT_EQ(sr.Projeccio.UnitatsEntrada, CopiaPuntPas) << f;
        EXPECT_EQ(sr.Projeccio.FactorUnitats, 1) << f;
    }
}

// No step turns a NaN, an infinity or a latitude past a pole into a point: each says so and passes no point on.
TEST(PasDatum, PointsThatAreNoneAreRefusedByEveryStep)
{
    const double kDesplacament[7] = {-87, -98, -121, 0, 0, 0, 0};
    SistemaDatum s(kGRS80_a, kGRS80_invf, "ED50", kDesplacament, kDesplacament);
    // SistemaDatum leaves the projection zeroed. With factors of 1 the unit steps have valid
    // parameters, so a refusal can only come from the point.
    s.sr.Projeccio.FactorUnitats = s.sr.Projeccio.FactorUnitatsInvers = 1;
    // Each routine is called directly, whichever ones the datum chose; the step number in a
    // failure message is the position in this list.
    const FUNCIO_PAS_TRANSFORMACIO passos[] = {
        GeodesiquesAGeocentriques, GeocentriquesAGeodesiques, GeodesiquesAGeocentriquesEsfera,
        GeocentriquesAGeodesiquesEsfera, AplicaHelmert7, AplicaHelmert7Invers, AplicaTranslacio,
        AplicaTranslacioInversa, CopiaPuntPas, EscalaAUnitatsProjeccio, EscalaDesDeUnitatsProjeccio,
        TransformaUTM31NUBICCAETRS89, TransformaUTM31NETRS89AUBICC};
    const PUNT_3D cap[] = {{NAN, 0.5, 0}, {0.5, INFINITY, 0}, {-INFINITY, 0.5, 0}, {0.5, 0.5, NAN}};
    for (size_t i = 0; i < std::size(passos); i++)
        for (const PUNT_3D &p : cap) {
            // Starts with ordinary numbers, so the NaN values checked below must have been written
            // by the step itself.
            PUNT_3D out{1, 2, 3};
            EXPECT_EQ(passos[i](&s.sr, &out, &p), 1) << "step " << i << " (" << p.x << ", " << p.y << ", " << p.z << ")";
            EXPECT_TRUE(std::isnan(out.x) && std::isnan(out.y) && std::isnan(out.z)) << "step " << i;
        }
    // 95 degrees of latitude: geodetic steps only, where y is a latitude.
    for (FUNCIO_PAS_TRANSFORMACIO f : {GeodesiquesAGeocentriques, GeodesiquesAGeocentriquesEsfera})
        for (double lat : {95.0, -90.5}) {
            PUNT_3D p{0.2, lat * GRAUS_A_RADIANS, 0}, out{};
            EXPECT_EQ(f(&s.sr, &out, &p), 1) << lat;
        }
    // The poles themselves are points.
    for (double lat : {90.0, -90.0}) {
        PUNT_3D p{0.2, lat * GRAUS_A_RADIANS, 0}, out{};
        EXPECT_EQ(GeodesiquesAGeocentriques(&s.sr, &out, &p), 0) << lat;
    }
}
