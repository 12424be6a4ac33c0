// Transformations and lists on the catalogue shipped in res/: systems loaded from it are transformed as
// PROJ transforms them with the same datum parameters (coordinate_frame convention), the two UTM 31 frames
// of Catalonia take their fixed step, and the list of the master systems holds every system but the
// output-only ones, each described.
#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../dbf/dbf_util.h"
#include "general/ordres.h"
#include "refsys/cataleg_sr.h"
#include "refsys/crea_sr.h"
#include "refsys/ids_sr.h"
#include "refsys/llistes_sr.h"
#include "refsys/transf_sr.h"
#include "sistema_prova.h"
#include "cataleg_res.h"
#include "testenv.h"

using namespace tvprj;

namespace {

// Checks systems loaded from the catalogue by running points through this library and through PROJ
// and comparing the coordinates. Most tests create two systems, build a transformation between
// them and move points with TransformaPunt, which overwrites the point it is given. PasHelmert and
// Cart write PROJ steps from the very numbers the loader stored, so those comparisons measure the
// arithmetic and not the choice of parameters. The antimeridian test calls the projection
// functions one by one instead. Transformations are released before the systems they were made
// from.
class TransfCataleg : public tvtest::CatalegRes {};

// A PROJ step for one of a datum's parameter sets, as the loader turned it into radians and a factor.
std::string PasHelmert(FUNCIO_PAS_TRANSFORMACIO f, const double *p)
{
    char text[400];
    // A datum that only copies the point adds no step to the pipeline.
    if (f == CopiaPuntPas) return "";
    // Both translation functions are written with the signs as stored, so a reverse set has to
    // hold values that are already reversed.
    if (f == AplicaTranslacio || f == AplicaTranslacioInversa) {
        std::snprintf(text, sizeof text, "+step +proj=helmert +x=%.10g +y=%.10g +z=%.10g ", p[DATUM_DX], p[DATUM_DY],
                      p[DATUM_DZ]);
        return text;
    }
    // PROJ wants rotations in arc-seconds and scale in parts per million. A radian is about
    // 206264.8 arc-seconds, and a stored factor of 1.0000012 becomes 1.2. Each piece ends in a
    // blank so that the pieces can be joined as they are.
    const double segons = RADIANS_A_GRAUS * 3600;
    std::snprintf(text, sizeof text,
                  "+step +proj=helmert +x=%.10g +y=%.10g +z=%.10g +rx=%.12g +ry=%.12g +rz=%.12g +s=%.12g "
                  "+convention=coordinate_frame ",
                  p[DATUM_DX], p[DATUM_DY], p[DATUM_DZ], p[DATUM_OMEGA] * segons, p[DATUM_FI] * segons,
                  p[DATUM_KAPPA] * segons, (p[DATUM_ESCALA] - 1) * 1e6);
    return text;
}

std::string Cart(const SISTEMA_REFERENCIA *sr)
{
    // The datum's ellipsoid comes first; the system's own serves only when the datum has none.
    const ELLIPSOIDE *e = sr->Datum.Ellipsoide ? sr->Datum.Ellipsoide : &sr->Ellipsoide;
    char text[120];
    // No leading +step here: the caller puts "+step " before it, or "+step +inv " to go from
    // geocentric back to geographic.
    std::snprintf(text, sizeof text, "+proj=cart +a=%.4f +rf=%.12g ", e->a, e->InvAplanament);
    return text;
}

TEST_F(TransfCataleg, GeographicChainsBetweenDatumsMatchPROJ)
{
    struct Cas {
        const char *de, *a;
        double lon0, lon1, lat0, lat1;
    };
    // Each case gives a longitude range and a latitude range in degrees, sampled below at eleven
    // values each.
    const Cas casos[] = {
        {"lat/long-ED50", "lat/long-WGS84", -8, 20, 36, 60},
        {"lat/long-ED50", "lat/long-ETRS89", -8, 20, 36, 60},
        {"lat/long-WGS84", "lat/long-ED50", -8, 20, 36, 60},
        {"lat/long-OSGB36", "lat/long-ED50", -6, 2, 50, 58},
        {"lat/long-NAD27", "lat/long-NAD83", -120, -70, 25, 50},
    };
    for (const Cas &c : casos) {
        SISTEMA_REFERENCIA *de = CreaSistemaReferencia(c.de, nullptr, nullptr, CREA_SR_MISSATGES);
        SISTEMA_REFERENCIA *a = CreaSistemaReferencia(c.a, nullptr, nullptr, CREA_SR_MISSATGES);
        ASSERT_NE(de, nullptr) << c.de;
        ASSERT_NE(a, nullptr) << c.a;
        TRANSFORMACIO_COORD *t = CreaTransformacio(de, a, TRANSF_DIRECTA | TRANSF_INVERSA);
        ASSERT_NE(t, nullptr) << c.de << " " << c.a;
        // The change goes into geocentric coordinates, shifts, and comes out again. Fewer than
        // three steps would mean the datum change had been left out.
        EXPECT_GE(t->NPassosDirectes, 3u) << c.de << " " << c.a;
        // Degrees to radians, out to geocentric on the source ellipsoid, the source's direct set
        // to the common frame, the target's reverse set away from it, back to geographic on the
        // target ellipsoid, and radians to degrees.
        std::string pipeline = "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step " + Cart(de) +
                               PasHelmert(de->Datum.CanviDirecte, de->Datum.Directe) +
                               PasHelmert(a->Datum.CanviInvers, a->Datum.Invers) + "+step +inv " + Cart(a) +
                               "+step +proj=unitconvert +xy_in=rad +xy_out=deg";
        Proj proj(pipeline);
        ASSERT_TRUE(proj.Valid()) << pipeline;
        double dmax = 0;
        // The margin of 1e-9 keeps the last value when the added tenths round slightly above the
        // end: from -8 to 20 the step is 2.8, and 20 must still be visited.
        for (double lon = c.lon0; lon <= c.lon1 + 1e-9; lon += (c.lon1 - c.lon0) / 10)
            for (double lat = c.lat0; lat <= c.lat1 + 1e-9; lat += (c.lat1 - c.lat0) / 10) {
                PUNT_3D p{lon, lat, 0};
                ASSERT_EQ(TransformaPunt(t, nullptr, &p, TRANSF_PUNT_DIRECTE), 0);
                PJ_COORD q = proj.Trans(PJ_FWD, proj_coord(lon, lat, 0, 0));
                // Measured before the way back, because the next call overwrites p with the
                // returned point.
                dmax = std::fmax(dmax, std::hypot(p.x - q.xy.x, p.y - q.xy.y));
                // Back through the inverse chain, with the reverse parameter sets.
                ASSERT_EQ(TransformaPunt(t, nullptr, &p, 0), 0);
                // 1e-6 degrees is about 0.11 m on the ground, much looser than the forward limit,
                // since a reverse parameter set need not undo the direct one exactly.
                EXPECT_NEAR(p.x, lon, 1e-6) << c.de << " " << lon << " " << lat;
                EXPECT_NEAR(p.y, lat, 1e-6) << c.de << " " << lon << " " << lat;
            }
        // 1e-10 degrees is about 0.01 mm.
        EXPECT_LE(dmax, 1e-10) << c.de << " to " << c.a << "\n" << pipeline;
        AlliberaTransformacio(t);
        AlliberaSistemaReferencia(de);
        AlliberaSistemaReferencia(a);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// Every catalogue system whose EPSG area of use reaches or crosses the antimeridian, on points of that area
// on both sides of it: the forward gives PROJ's map point with result 0, and PROJ's map point comes back
// through the inverse and the geographic step after it with result 0, at its own longitude in (-180, 180].
TEST_F(TransfCataleg, SystemsAcrossTheAntimeridianMatchPROJ)
{
    // Declared before every PROJ object of the test, so it is destroyed after them; they must not
    // outlive their context.
    ContextProj context;
    PJ_CONTEXT *ctx = context.ctx;
    proj_log_level(ctx, PJ_LOG_NONE);
    ASSERT_NE(ObreTaulesCatalegSR(CATALEG_SR_GEODES), 1);
    const uint32_t n = DonaNRegistresCatalegSR(CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA);
    int sistemes = 0, creuen = 0;
    for (uint32_t i = 0; i < n; i++) {
        char id[64], codi[80];
        ASSERT_NE(LlegeixCampRegistreCatalegSR(id, sizeof id - 1, CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA, i,
                                               "ID_GEODES"),
                  nullptr);
        // The conversion rewrites its buffer with the EPSG code, so it works on a copy; id is
        // still needed to create the system.
        std::snprintf(codi, sizeof codi, "%s", id);
        if (!DonaCodiEPSGDeIdGeodes(codi, sizeof codi)) continue;
        ObjecteProj crs(proj_create(ctx, codi));
        ASSERT_NE(crs.pj, nullptr) << codi;
        double oest, sud, est, nord;
        if (!proj_get_area_of_use(ctx, crs.pj, &oest, &sud, &est, &nord, nullptr)) continue;
        // PROJ gives an area that crosses the antimeridian with its east limit smaller than its
        // west one. From 172 to -177, est becomes 183 below, and the longitudes in between can be
        // spaced evenly.
        const bool creua = est < oest;
        // Skips areas that stay clear of 180 on both sides. Those that only touch it are kept, and
        // count in sistemes but not in creuen.
        if (!creua && oest > -180 && est < 180) continue;
        if (est < oest) est += 360;
        sistemes++;
        creuen += creua;

        SISTEMA_REFERENCIA *sr = CreaSistemaReferencia(id, nullptr, nullptr, CREA_SR_MISSATGES);
        ASSERT_NE(sr, nullptr) << id;
        ASSERT_NE(sr->Projeccio.Directa, nullptr) << id;
        const bool projectat = proj_get_type(crs.pj) == PJ_TYPE_PROJECTED_CRS;
        // Starting from the system's own geodetic base keeps any datum change out of the
        // operation. The normalised form takes longitude before latitude and gives easting before
        // northing, whatever axis order EPSG defines. For a geographic system op and norm stay
        // null, which ObjecteProj accepts.
        ObjecteProj geo(proj_crs_get_geodetic_crs(ctx, crs.pj));
        ObjecteProj op(projectat ? proj_create_crs_to_crs_from_pj(ctx, geo.pj, crs.pj, nullptr, nullptr) : nullptr);
        ObjecteProj norm(projectat ? proj_normalize_for_visualization(ctx, op.pj) : nullptr);
        ASSERT_TRUE(!projectat || norm.pj) << codi;
        // The UTM routines' short series: 0.11 m at 3 degrees from the central meridian.
        const bool utm = std::strcmp(sr->Projeccio.Nom, "UTM") == 0;
        // On the ground 1e-7 degrees is about 11 mm and 3e-8 about 3 mm.
        const double tol_m = utm ? 0.12 : 1e-3, tol_graus = utm ? 1e-7 : 3e-8;
        // A plain geographic system on the same ellipsoid; its forward turns the radians from the
        // inverse projection into degrees.
        tvprj::Sistema geografic("lat/long", sr->Ellipsoide.a, sr->Ellipsoide.InvAplanament);
        std::vector<double> lons;
        for (int k = 0; k <= 16; k++) lons.push_back(oest + (est - oest) * k / 16);
        // Points just before, on and just after the antimeridian, which the even spacing may miss.
        // The comparison is strict because the ends are already in the list: an area ending at 180
        // gains only 179.999.
        for (double l : {179.999, 180.0, 180.001})
            if (l > oest && l < est) lons.push_back(l);
        double directa = 0, inversa = 0;
        // resultats adds up the result codes of every step and fora counts longitudes out of
        // range; both must end at 0.
        int resultats = 0, fora = 0;
        for (double l : lons)
            for (int k = 0; k <= 6; k++) {
                double lat = sud + (nord - sud) * k / 6;
                // Brings the longitude back to one turn: 183 becomes -177 and 180.001 becomes
                // -179.999. The result can be -180 itself, which the next line turns into 180, the
                // only form the range allows.
                double lon = std::remainder(l, 360.0);
                if (lon == -180) lon = 180;
                PUNT_3D in{lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 0}, mapa{}, nostre{};
                // Projection and output units are separate steps; only after the second can the
                // point be compared with PROJ's.
                resultats += sr->Projeccio.Directa(sr, &mapa, &in);
                resultats += sr->Projeccio.UnitatsSortida(sr, &nostre, &mapa);
                // A geographic system has no projection to run, so the expected map point is the
                // point in degrees itself.
                PJ_COORD q = projectat ? proj_trans(norm.pj, PJ_FWD, proj_coord(lon, lat, 0, 0))
                                       : proj_coord(lon, lat, 0, 0);
                ASSERT_TRUE(std::isfinite(q.xy.x) && std::isfinite(q.xy.y)) << id << " " << lon << " " << lat;
                double dd = std::hypot(nostre.x - q.xy.x, nostre.y - q.xy.y);
                // fmax ignores a NaN, so a failed point would vanish from the maximum; as infinity
                // it breaks the limit.
                directa = std::fmax(directa, std::isnan(dd) ? INFINITY : dd);
                // The way back starts from PROJ's map point and not from ours, so an error in the
                // forward can't be cancelled by the same error in the inverse.
                PUNT_3D m{q.xy.x, q.xy.y, 0}, u{}, g{}, graus{};
                resultats += sr->Projeccio.UnitatsEntrada(sr, &u, &m);
                resultats += sr->Projeccio.Inversa(sr, &g, &u);
                resultats += geografic.sr->Projeccio.Directa(geografic.sr, &graus, &g);
                // Written as a negation so that a NaN counts as outside.
                fora += !(graus.x > -180 && graus.x <= 180);
                // Here -180 and 180 count as the same longitude, because fora already checks the
                // range. The cosine reduces a longitude difference to its size on the ground at
                // that latitude.
                double dg = std::fmax(std::fabs(graus.y - lat),
                                      DiferenciaLongitud(graus.x, lon) * std::cos(lat * GRAUS_A_RADIANS));
                inversa = std::fmax(inversa, std::isnan(dg) ? INFINITY : dg);
            }
        std::printf("%-40s %-10s forward %.3g m, inverse %.3g deg, %d failed steps\n", id, codi, directa, inversa,
                    resultats);
        EXPECT_EQ(resultats, 0) << id << " " << codi << ": failed steps";
        EXPECT_EQ(fora, 0) << id << " " << codi << ": longitudes outside (-180, 180]";
        EXPECT_LE(directa, tol_m) << id << " " << codi;
        EXPECT_LE(inversa, tol_graus) << id << " " << codi;
        AlliberaSistemaReferencia(sr);
    }
    // Guards against a loop that skipped everything: there must be at least one system that
    // crosses the antimeridian and one that only reaches it.
    EXPECT_GT(creuen, 0);
    EXPECT_GT(sistemes, creuen);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// British National Grid to WGS 84 inside the grid's EPSG area of use, against PROJ with the transformation
// the catalogue's datum takes (OSGB36 to WGS 84 (6), EPSG:1314): PROJ's exact inverse projection, then that
// transformation. Our inverse undoes our forward series, which is within 7 mm of PROJ's exact projection at
// the edges of the area (the series stop at the sixth power of the longitude difference).
TEST_F(TransfCataleg, BritishNationalGridToWGS84MatchesPROJ)
{
    ContextProj context;
    PJ_CONTEXT *ctx = context.ctx;
    proj_log_level(ctx, PJ_LOG_NONE);
    SISTEMA_REFERENCIA *bng =
        CreaSistemaReferencia("British_National_Grid-OSGB36", nullptr, nullptr, CREA_SR_MISSATGES);
    SISTEMA_REFERENCIA *wgs = CreaSistemaReferencia("lat/long-WGS84", nullptr, nullptr, CREA_SR_MISSATGES);
    ASSERT_NE(bng, nullptr);
    ASSERT_NE(wgs, nullptr);
    char src[64] = "";
    LlegeixCampCatalegSR(src, sizeof src - 1, "SRC", bng->Datum.IdDatum, -1, CATALEG_SR_PARDTM, nullptr, nullptr, 1);
    // Finding the text at position 0 means SRC begins with it; the final blank rules out longer
    // codes that start with the same digits. With any other transformation in the catalogue, the
    // comparison below would be meaningless.
    ASSERT_EQ(std::string(src).rfind("EPSG:1314 ", 0), 0u) << src;
    TRANSFORMACIO_COORD *t = CreaTransformacio(bng, wgs, TRANSF_DIRECTA);
    ASSERT_NE(t, nullptr);

    ObjecteProj crs(proj_create(ctx, "EPSG:27700"));
    ASSERT_NE(crs.pj, nullptr);
    double oest, sud, est, nord;
    ASSERT_TRUE(proj_get_area_of_use(ctx, crs.pj, &oest, &sud, &est, &nord, nullptr));
    // Both systems share the OSGB36 datum, so this operation is the inverse projection alone.
    ObjecteProj conv(proj_create_crs_to_crs(ctx, "EPSG:27700", "EPSG:4277", nullptr));
    ASSERT_NE(conv.pj, nullptr);
    // Normalised to easting and northing in, longitude and latitude out, both in degrees. The
    // datum operation below gets the same order, so the two can be chained.
    ObjecteProj inversa(proj_normalize_for_visualization(ctx, conv.pj));
    ObjecteProj op(proj_create(ctx, "urn:ogc:def:coordinateOperation:EPSG::1314"));
    ASSERT_NE(op.pj, nullptr);
    ObjecteProj canvi(proj_normalize_for_visualization(ctx, op.pj));
    double pitjor = 0;
    for (int i = 0; i <= 12; i++)
        for (int j = 0; j <= 12; j++) {
            double lon = oest + (est - oest) * i / 12, lat = sud + (nord - sud) * j / 12;
            // The inverse of an inverse projection is the forward one: it gives the grid point for
            // this longitude and latitude. The next line takes the point back and then changes the
            // datum.
            PJ_COORD mapa = proj_trans(inversa.pj, PJ_INV, proj_coord(lon, lat, 0, 0));
            PJ_COORD q = proj_trans(canvi.pj, PJ_FWD, proj_trans(inversa.pj, PJ_FWD, mapa));
            PUNT_3D p{mapa.xy.x, mapa.xy.y, 0};
            ASSERT_EQ(TransformaPunt(t, nullptr, &p, TRANSF_PUNT_DIRECTE), 0) << lon << " " << lat;
            // A degree is taken as 111320 m, with longitude shortened by the cosine of the
            // latitude.
            double metres = std::hypot((p.x - q.lp.lam) * std::cos(lat * GRAUS_A_RADIANS), p.y - q.lp.phi) * 111320;
            pitjor = std::fmax(pitjor, metres);
        }
    std::printf("British National Grid to WGS 84: %.3g m from PROJ\n", pitjor);
    // 10 mm, which leaves room for the 7 mm of the series.
    EXPECT_LE(pitjor, 1e-2);
    AlliberaTransformacio(t);
    AlliberaSistemaReferencia(bng);
    AlliberaSistemaReferencia(wgs);
}

TEST_F(TransfCataleg, CataloniaFramesTakeTheFixedStep)
{
    SISTEMA_REFERENCIA *ub = CreaSistemaReferencia("UTM-31N-UB/ICC", nullptr, nullptr, CREA_SR_MISSATGES);
    SISTEMA_REFERENCIA *etrs = CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, CREA_SR_MISSATGES);
    ASSERT_NE(ub, nullptr);
    ASSERT_NE(etrs, nullptr);
    TRANSFORMACIO_COORD *t = CreaTransformacio(ub, etrs, TRANSF_DIRECTA | TRANSF_INVERSA);
    ASSERT_NE(t, nullptr);
    // Exactly one step, with the function itself checked: the usual route through both datums
    // would take more steps and give somewhat different coordinates.
    ASSERT_EQ(t->NPassosDirectes, 1u);
    EXPECT_EQ(t->PassosDirectes[0].Funcio, TransformaUTM31NUBICCAETRS89);
    ASSERT_EQ(t->NPassosInversos, 1u);
    EXPECT_EQ(t->PassosInversos[0].Funcio, TransformaUTM31NETRS89AUBICC);
    // Expected values from PROJ's 2-D Helmert, whose rotation turns the other way round:
    // cct -d 4 +proj=helmert +x=-129.549 +y=-208.185 +s=1.0000015504 +theta=1.56504
    // (the same rotation with the opposite sign puts the first point 256.7 m away instead of 225.0 m).
    struct Cas {
        double x, y, x_etrs, y_etrs;
    } casos[] = {{430000, 4580000, 429905.8686, 4579795.6531},
                 {260000, 4490000, 259904.9222, 4489796.8034},
                 {520000, 4750000, 519907.2980, 4749795.2337}};
    // First point by hand: 1.56504 arc-seconds is 7.5875e-6 rad. For x, 430000 + 34.751 from the
    // rotation + 0.667 from the scale - 129.549 = 429905.869. For y, 4580000 - 3.263 + 7.101 -
    // 208.185 = 4579795.653.
    for (const Cas &c : casos) {
        PUNT_3D p{c.x, c.y, 0};
        EXPECT_EQ(TransformaPunt(t, nullptr, &p, TRANSF_PUNT_DIRECTE), 0);
        EXPECT_NEAR(p.x, c.x_etrs, 1e-4) << c.x << " " << c.y;
        EXPECT_NEAR(p.y, c.y_etrs, 1e-4) << c.x << " " << c.y;
        // The way back starts from the expected values, rounded to four decimals, and not from the
        // point just computed, so each direction is checked by itself.
        PUNT_3D q{c.x_etrs, c.y_etrs, 0};
        EXPECT_EQ(TransformaPunt(t, nullptr, &q, 0), 0);
        EXPECT_NEAR(q.x, c.x, 2e-4) << c.x << " " << c.y;
        EXPECT_NEAR(q.y, c.y, 2e-4) << c.x << " " << c.y;
    }
    AlliberaTransformacio(t);
    AlliberaSistemaReferencia(ub);
    AlliberaSistemaReferencia(etrs);
}

// A layer's point in geographic degrees: through the system the record keeps, or one built from its
// identifier for the call; PROJ's inverse UTM of the same point agrees.
TEST_F(TransfCataleg, LayerPointToGeographicDegrees)
{
    PJ_CONTEXT *ctx = proj_context_create();
    PJ *utm = proj_create(ctx, "+proj=utm +zone=31 +ellps=GRS80");
    ASSERT_NE(utm, nullptr);
    PJ_COORD c = proj_trans(utm, PJ_INV, proj_coord(430000, 4580000, 0, 0));
    // Taken as plain degrees before the PROJ objects are destroyed; every comparison below uses
    // these two numbers.
    const double lon = proj_todeg(c.lp.lam), lat = proj_todeg(c.lp.phi);
    proj_destroy(utm);
    proj_context_destroy(ctx);

    SRH_CAPA srh{};
    srh.tipus = SRH_CARTOGRAFIC;
    std::memset(srh.HorizontalSystemIdentifier, 'x', sizeof srh.HorizontalSystemIdentifier); // no end in the field
    // Fifteen bytes are the fourteen characters and their terminator. The rest of the field keeps
    // its x's, so reading must stop at the terminator.
    std::memcpy(srh.HorizontalSystemIdentifier, "UTM-31N-ETRS89", 15);
    PUNT_3D p{430000, 4580000, 0}, g{};
    // The record has no system yet, so one is built from the identifier; the result goes to g.
    ASSERT_EQ(PuntAGeografiquesGraus(&p, &srh, &g, 0), 0);
    EXPECT_NEAR(g.x, lon, 1e-8);
    EXPECT_NEAR(g.y, lat, 1e-8);
    EXPECT_EQ(p.x, 430000); // the point given stays

    srh.SistemaReferencia = CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, 0);
    ASSERT_NE(srh.SistemaReferencia, nullptr);
    // Without an output point the result replaces p, which from here on holds degrees.
    ASSERT_EQ(PuntAGeografiquesGraus(&p, &srh, nullptr, 0), 0); // in place, with the kept system
    EXPECT_NEAR(p.x, lon, 1e-8);
    EXPECT_NEAR(p.y, lat, 1e-8);
    EXPECT_STREQ(srh.SistemaReferencia->IdGeodes, "UTM-31N-ETRS89"); // kept, not released
    AlliberaSistemaReferencia(srh.SistemaReferencia);

    // Four refusals, each answering 1: a local system even with a valid identifier, an identifier
    // the catalogue lacks, no point, and no record. The point must keep its value.
    SRH_CAPA local{};
    local.tipus = SRH_LOCAL;
    std::strcpy(local.HorizontalSystemIdentifier, "UTM-31N-ETRS89");
    SRH_CAPA desconegut{};
    std::strcpy(desconegut.HorizontalSystemIdentifier, "NO-HI-ES");
    PUNT_3D q{1, 2, 0};
    EXPECT_EQ(PuntAGeografiquesGraus(&q, &local, nullptr, 0), 1);
    EXPECT_EQ(PuntAGeografiquesGraus(&q, &desconegut, nullptr, 0), 1);
    EXPECT_EQ(PuntAGeografiquesGraus(nullptr, &srh, nullptr, 0), 1);
    EXPECT_EQ(PuntAGeografiquesGraus(&q, nullptr, nullptr, 0), 1);
    EXPECT_EQ(q.x, 1);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(TransfCataleg, ListOfTheMasterSystems)
{
    ASSERT_NE(ObreTaulesCatalegSR(CATALEG_SR_GEODES), 1);
    const uint32_t n = DonaNRegistresCatalegSR(CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA);
    uint32_t nomes_sortida = 0;
    char v[16];
    // Counts the output-only systems directly from the table, for comparison with the list. The
    // v[0] test is needed because strchr also finds the terminator, so an empty field would count
    // as true.
    for (uint32_t i = 0; i < n; i++)
        if (LlegeixCampRegistreCatalegSR(v, sizeof v - 1, CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA, i, "NOMESORTID") &&
            v[0] && std::strchr("1OoSsTtYy", v[0]))
            nomes_sortida++;
    LLISTA_SISTEMES_REFERENCIA *l = CreaLlistaSistemesReferencia(LLISTA_SR_MESTRA, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->n, n - nomes_sortida);
    for (uint32_t i = 0; i < l->n; i++) {
        // Equality and not a bit test: a system listed from the master table must carry no other
        // flag.
        EXPECT_EQ(l->Items[i].Flags, (uint32_t)RESUM_SR_MESTRA) << l->Items[i].IdGeodes;
        EXPECT_TRUE(l->Items[i].Descripcio && l->Items[i].Descripcio[0]) << l->Items[i].IdGeodes;
        EXPECT_TRUE(l->Items[i].Unitats[0]) << l->Items[i].IdGeodes;
    }
    // Filters the list in place, so the searches below see only systems in degrees. A search gives
    // the index, or -1 when the system is absent, as the UTM one must now be.
    EXPECT_EQ(DeixaNomesSistemesEnGraus(l), 0);
    EXPECT_GE(CercaEnLlistaSistemes(l, "lat/long-WGS84"), 0);
    EXPECT_EQ(CercaEnLlistaSistemes(l, "UTM-31N-ETRS89"), -1);
    AlliberaLlistaSistemesReferencia(l);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

} // namespace
