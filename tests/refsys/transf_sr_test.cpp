// Coordinate transformations: which steps a chain gets for each pair of systems and flags, the runner's
// buffers and failure count, envelopes, lengths between units, and whole chains against PROJ pipelines
// (the similarity in PROJ's coordinate_frame convention) on grids of points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "general/missatge.h"
#include "refsys/transf_sr.h"
#include "sistema_prova.h"

using namespace tvprj;

namespace {

// ED50 to the common frame (Spain), seconds of arc and parts per million as the catalogue holds them.
const double kED50[7] = {-131.0320, -100.2510, -163.3540, -1.2438, -0.0195, -1.1436, -9.39};
// The seven values of kED50 with each sign reversed. The two arrays fill Datum.Directe and
// Datum.Invers of the same systems, so a change to one needs the matching change in the other.
const double kED50Invers[7] = {131.0320, 100.2510, 163.3540, 1.2438, 0.0195, 1.1436, 9.39};
const double kZero[7] = {0, 0, 0, 0, 0, 0, 0};

// Used as a brace list, so the order of the fields matters to every system built below. A
// definition that stops at id_ellip gets a zero shift in both directions, metres and factor 1. The
// pointers are read while Crea runs, and directe and invers must each point at as many doubles as
// the datum's arrays hold.
struct Def {
    const char *id;
    const char *projeccio;
    double a, invf;
    tvprj::Valors valors;
    const char *id_datum;
    const char *id_grup;
    const char *id_ellip;
    const double *directe = kZero;
    const double *invers = kZero;
    const char *unitats = "m";
    // With "km" the factor is 1000: an easting of 431 in the requested unit is 431000 in the
    // projection's metres. The text and the factor are stored separately, so a definition must
    // give both in agreement.
    double factor = 1; // projection units per requested unit
};

// A hand-built system with identifiers, datum and units, as the catalogue loader leaves it.
std::unique_ptr<Sistema> Crea(const Def &d)
{
    auto s = std::make_unique<Sistema>(d.projeccio, d.a, d.invf, d.valors);
    SISTEMA_REFERENCIA *sr = s->sr;
    std::strncpy(sr->IdGeodes, d.id, sizeof sr->IdGeodes - 1);
    std::strncpy(sr->Datum.IdDatum, d.id_datum, sizeof sr->Datum.IdDatum - 1);
    std::strncpy(sr->Datum.IdGrup, d.id_grup, sizeof sr->Datum.IdGrup - 1);
    std::strncpy(sr->Ellipsoide.IdEllip, d.id_ellip, sizeof sr->Ellipsoide.IdEllip - 1);
    // The sizes come from the destination arrays, as a pointer in Def carries no length of its
    // own.
    std::memcpy(sr->Datum.Directe, d.directe, sizeof sr->Datum.Directe);
    std::memcpy(sr->Datum.Invers, d.invers, sizeof sr->Datum.Invers);
    // Runs once both parameter sets are in the record. The expected chains below have a
    // translation step for systems with zero parameters and a seven-parameter step for those with
    // the ED50 values, so the parameters must be there before the functions are assigned.
    AssignaFuncionsDatum(&sr->Datum);
    std::strncpy(sr->Projeccio.UnitatsDemanades, d.unitats, sizeof sr->Projeccio.UnitatsDemanades - 1);
    AssignaFactorUnitatsProjeccio(&sr->Projeccio, d.factor);
    return s;
}

// Each test gets a fresh fixture object, so the systems are rebuilt for every test and a change
// made in one cannot reach the next. They are released with the fixture, after the test body, so
// transformations that hold pointers into them must be released inside the body.
class Transformacions : public ::testing::Test {
  protected:
    // Googletest runs this before it constructs the first fixture object, so the global is already
    // 1 when the systems below are built.
    static void SetUpTestSuite() { ModeMut = 1; }
    static void TearDownTestSuite() { ModeMut = 0; }

    std::unique_ptr<Sistema> etrs = Crea({"UTM-31N-ETRS89", "UTM", kGRS80_a, kGRS80_invf, {{"zone", 31}}, "ETRS89",
                                          "ETRS89", "GRS 1980"});
    // The identifier differs from that of etrs in letter case alone, and the units differ too. The
    // chain between the two is nevertheless expected to be empty, so identifiers must match
    // whatever their case and units must not count.
    std::unique_ptr<Sistema> etrs_km = Crea({"utm-31n-etrs89", "UTM", kGRS80_a, kGRS80_invf, {{"zone", 31}},
                                             "ETRS89", "ETRS89", "GRS 1980", kZero, kZero, "km", 1000});
    std::unique_ptr<Sistema> etrs30 = Crea({"UTM-30N-ETRS89", "UTM", kGRS80_a, kGRS80_invf, {{"zone", 30}},
                                            "ETRS89", "ETRS89", "GRS 1980"});
    // The same datum group on another ellipsoid, and another datum of the group.
    std::unique_ptr<Sistema> etrs_wgsellip = Crea({"UTM-31N-ETRS89-WGS84ELL", "UTM", kWGS84_a, kWGS84_invf,
                                                   {{"zone", 31}}, "ETRS89", "ETRS89", "WGS 1984"});
    // Same group as etrs but another datum identifier: the pair counts as one datum when groups
    // are compared and as two when flag 8 asks for identifiers.
    std::unique_ptr<Sistema> regent = Crea({"UTM-31N-REGENT", "UTM", kGRS80_a, kGRS80_invf, {{"zone", 31}},
                                            "REGENT", "ETRS89", "GRS 1980"});
    std::unique_ptr<Sistema> ed50 = Crea({"UTM-31N-ED50", "UTM", kIntl_a, kIntl_invf, {{"zone", 31}}, "ED50", "ED50",
                                          "International 1924", kED50, kED50Invers});
    std::unique_ptr<Sistema> ed50_geo = Crea({"LatLong-ED50", "lat/long", kIntl_a, kIntl_invf, {}, "ED50", "ED50",
                                              "International 1924", kED50, kED50Invers, "deg"});
    std::unique_ptr<Sistema> wgs84_geo = Crea({"LatLong-WGS84", "lat/long", kWGS84_a, kWGS84_invf, {}, "WGS 1984",
                                               "WGS 1984", "WGS 1984", kZero, kZero, "deg"});
    std::unique_ptr<Sistema> wgs84_utm = Crea({"UTM-31N-WGS84", "UTM", kWGS84_a, kWGS84_invf, {{"zone", 31}},
                                               "WGS 1984", "WGS 1984", "WGS 1984"});
    // Equal to ed50 in everything but the identifier, so the fixed step expected for this system
    // can come from nothing else than its name.
    std::unique_ptr<Sistema> ubicc = Crea({"UTM-31N-UB/ICC", "UTM", kIntl_a, kIntl_invf, {{"zone", 31}}, "ED50",
                                           "ED50", "International 1924", kED50, kED50Invers});
    std::unique_ptr<Sistema> ubicc_km = Crea({"UTM-31N-UB/ICC", "UTM", kIntl_a, kIntl_invf, {{"zone", 31}}, "ED50",
                                              "ED50", "International 1924", kED50, kED50Invers, "km", 1000});
    std::unique_ptr<Sistema> lcc = Crea({"LCC-ETRS89", "Lambert_Conformal_Conic", kGRS80_a, kGRS80_invf,
                                         {{"lambda_0", 10}, {"fi_0", 52}, {"fi_1", 35}, {"fi_2", 65},
                                          {"fals_est", 4000000}, {"fals_nord", 2800000}},
                                         "ETRS89", "ETRS89", "GRS 1980"});
};

// One expected step: the routine and the system it receives as context. The same routine with the
// other system would use the wrong ellipsoid or datum parameters, so both halves are compared.
struct PasEsperat {
    const SISTEMA_REFERENCIA *context;
    FUNCIO_PAS_TRANSFORMACIO funcio;
};

// Evaluated when the count check fails, to show what the chain really held. An empty chain may
// come with a null pointer, as the loop then reads nothing.
std::string DescriuPassos(const PAS_TRANSFORMACIO *p, uint32_t n)
{
    std::string s;
    for (uint32_t i = 0; i < n; i++) s += std::string(i ? ", " : "") + p[i].Context->IdGeodes;
    return s;
}

// The ASSERT stops this helper before it indexes past the shorter list, but returns from the
// helper alone: the calling test goes on and still releases its chain.
void ComprovaCadena(const PAS_TRANSFORMACIO *p, uint32_t n, const std::vector<PasEsperat> &esperat, const char *nom)
{
    SCOPED_TRACE(nom);
    ASSERT_EQ(n, esperat.size()) << DescriuPassos(p, n);
    for (uint32_t i = 0; i < n; i++) {
        // Compares addresses, not contents: a step must point at the very record passed in, so a
        // system has to outlive the chains built from it.
        EXPECT_EQ(p[i].Context, esperat[i].context) << "step " << i;
        EXPECT_EQ(p[i].Funcio, esperat[i].funcio) << "step " << i;
    }
}

// The cases show what the flags select: 1 the forward chain, 2 the inverse one, 4 the half between
// the source and geodetic coordinates, 8 comparison of datums by identifier instead of by group.
// They are added together, so 1 | 4 is the forward geodetic half.
TEST_F(Transformacions, ChainsFollowTheSystemsAndFlags)
{
    const SISTEMA_REFERENCIA *E = etrs->sr, *K = etrs_km->sr, *E30 = etrs30->sr, *W = etrs_wgsellip->sr,
                             *R = regent->sr, *D = ed50->sr, *G = wgs84_geo->sr, *U = ubicc->sr, *UK = ubicc_km->sr;
    struct Cas {
        const char *nom;
        const SISTEMA_REFERENCIA *de, *a;
        uint32_t flags;
        std::vector<PasEsperat> passos;
    };
    // The projection routines are read from the systems' own records, so the chain must pick what
    // the record holds. A change of datum passes from the source's context to the target's in
    // geocentric coordinates. The ED50 shift keeps the ED50 system as context both ways: as source
    // it is applied, as target it is undone.
    const Cas casos[] = {
        {"same identifier in other units: nothing to do", K, E, 1, {}},
        {"geodetic half of a system in km", K, E, 1 | 4, {{K, EscalaAUnitatsProjeccio}, {K, K->Projeccio.Inversa}}},
        {"geodetic half of a system in metres", E, E, 1 | 4, {{E, E->Projeccio.Inversa}}},
        {"same datum and ellipsoid", E, E30, 1, {{E, E->Projeccio.Inversa}, {E30, E30->Projeccio.Directa}}},
        {"into km units", E30, K, 1,
         {{E30, E30->Projeccio.Inversa}, {K, K->Projeccio.Directa}, {K, EscalaDesDeUnitatsProjeccio}}},
        {"same group on another ellipsoid: geocentric, no shift", E, W, 1,
         {{E, E->Projeccio.Inversa},
          {E, GeodesiquesAGeocentriques},
          {W, GeocentriquesAGeodesiques},
          {W, W->Projeccio.Directa}}},
        {"another datum of the group, compared by group", E, R, 1,
         {{E, E->Projeccio.Inversa}, {R, R->Projeccio.Directa}}},
        {"another datum of the group, compared by identifier", E, R, 1 | 8,
         {{E, E->Projeccio.Inversa},
          {E, GeodesiquesAGeocentriques},
          {E, AplicaTranslacio},
          {R, AplicaTranslacioInversa},
          {R, GeocentriquesAGeodesiques},
          {R, R->Projeccio.Directa}}},
        {"ED50 to the common frame: its shift only", D, G, 1,
         {{D, D->Projeccio.Inversa},
          {D, GeodesiquesAGeocentriques},
          {D, AplicaHelmert7},
          {G, GeocentriquesAGeodesiques},
          {G, G->Projeccio.Directa}}},
        {"the common frame to ED50", G, D, 1,
         {{G, G->Projeccio.Inversa},
          {G, GeodesiquesAGeocentriques},
          {D, AplicaHelmert7Invers},
          {D, GeocentriquesAGeodesiques},
          {D, D->Projeccio.Directa}}},
        {"UB/ICC to ETRS89: the fixed step", U, E, 1, {{U, TransformaUTM31NUBICCAETRS89}}},
        {"ETRS89 to UB/ICC: the fixed step", E, U, 1, {{E, TransformaUTM31NETRS89AUBICC}}},
        {"UB/ICC in km: units, then the fixed step", UK, E, 1,
         {{UK, EscalaAUnitatsProjeccio}, {UK, TransformaUTM31NUBICCAETRS89}}},
    };
    for (const Cas &c : casos) {
        PAS_TRANSFORMACIO *p = nullptr;
        // Starts at a wrong count, so the empty chain passes only if the call itself writes 0.
        uint32_t n = 99;
        ASSERT_EQ(CreaCadenaTransformacio(&p, &n, c.de, c.a, c.flags), 0) << c.nom;
        if (c.passos.empty()) {
            EXPECT_EQ(p, nullptr) << c.nom;
        }
        ComprovaCadena(p, n, c.passos, c.nom);
        // The array belongs to the caller and is released with plain free. The contexts in it are
        // borrowed from the fixture and stay, and an empty chain gives free a null pointer, which
        // is allowed.
        free(p);
    }

    // Both chains of one transformation; with flag 4 the inverse chain starts from geodetic coordinates.
    TRANSFORMACIO_COORD *t = CreaTransformacio(K, nullptr, 1 | 2 | 4);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Desti, K);
    ComprovaCadena(t->PassosDirectes, t->NPassosDirectes, {{K, EscalaAUnitatsProjeccio}, {K, K->Projeccio.Inversa}},
                   "flags 1 + 4");
    // The forward steps undone in reverse order: project to metres first, then divide by 1000 to
    // reach kilometres.
    ComprovaCadena(t->PassosInversos, t->NPassosInversos,
                   {{K, K->Projeccio.Directa}, {K, EscalaDesDeUnitatsProjeccio}}, "flags 2 + 4");
    AlliberaTransformacio(t);
    t = CreaTransformacio(D, G, 2);
    ASSERT_NE(t, nullptr);
    // Flag 1 was not given, so the forward array must stay null and the transformation is still
    // valid.
    EXPECT_EQ(t->PassosDirectes, nullptr);
    ComprovaCadena(t->PassosInversos, t->NPassosInversos,
                   {{G, G->Projeccio.Inversa},
                    {G, GeodesiquesAGeocentriques},
                    {D, AplicaHelmert7Invers},
                    {D, GeocentriquesAGeodesiques},
                    {D, D->Projeccio.Directa}},
                   "inverse chain only");
    AlliberaTransformacio(t);
    AlliberaTransformacio(nullptr);
}

// Takes a copy of both records before building and compares afterwards, so a change that chain
// building made to a caller's system would show up as a difference.
TEST_F(Transformacions, BuildingChangesNeitherSystem)
{
    // The record is zeroed before the copy fills it, and the caller must release it with
    // AlliberaSistemaReferencia. EXPECT is used because ASSERT cannot stand in a lambda that
    // returns a value.
    auto copia = [](const SISTEMA_REFERENCIA *sr) {
        SISTEMA_REFERENCIA *c = (SISTEMA_REFERENCIA *)calloc(1, sizeof(SISTEMA_REFERENCIA));
        EXPECT_EQ(CopiaSistemaReferencia(c, sr), 0);
        return c;
    };
    // The two sources cover both ways of building towards ETRS89: the fixed step chosen by
    // identifier and the general route through the datum.
    for (auto *par : {&ubicc, &ed50}) {
        SISTEMA_REFERENCIA *a = copia((*par)->sr), *b = copia(etrs->sr);
        TRANSFORMACIO_COORD *t = CreaTransformacio((*par)->sr, etrs->sr, 1 | 2);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(SonDiferentsSistemesReferencia(a, (*par)->sr), 0);
        EXPECT_EQ(SonDiferentsSistemesReferencia(b, etrs->sr), 0);
        AlliberaTransformacio(t);
        AlliberaSistemaReferencia(a);
        AlliberaSistemaReferencia(b);
    }
}

TEST_F(Transformacions, AMissingRoutineRefusesTheTransformation)
{
    // A projection whose set-up failed (a sphere for UTM) has no routines: no chain that needs them.
    auto esfera = Crea({"UTM-31N-SPHERE", "UTM", kEsfera_R, 0, {{"zone", 31}}, "SPH", "SPH", "Sphere"});
    // Confirms the premise: if the set-up succeeded, the refusals below would no longer test a
    // missing routine.
    ASSERT_FALSE(esfera->Preparat());
    EXPECT_EQ(CreaTransformacio(esfera->sr, etrs->sr, 1), nullptr);
    EXPECT_EQ(CreaTransformacio(etrs->sr, esfera->sr, 1), nullptr);
    EXPECT_EQ(CreaTransformacio(etrs->sr, esfera->sr, 2), nullptr);
    // Both outputs start with values that are not valid results, so the null and the 0 checked
    // after the refusal must have been written by the call. The pointer must not be read or freed
    // before that.
    PAS_TRANSFORMACIO *p = (PAS_TRANSFORMACIO *)1;
    uint32_t n = 5;
    EXPECT_EQ(CreaCadenaTransformacio(&p, &n, etrs->sr, esfera->sr, 1), 2);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(n, 0u);
    // Only the chain asked for needs its routines: the geodetic half of the working system is built.
    TRANSFORMACIO_COORD *t = CreaTransformacio(etrs->sr, esfera->sr, 1 | 4);
    ASSERT_NE(t, nullptr);
    AlliberaTransformacio(t);
}

// Every way of calling the runner gives what running the steps by hand gives, for chains of 0 to 6 steps.
TEST_F(Transformacions, RunnerBuffersAndFailureCount)
{
    struct Cas {
        const SISTEMA_REFERENCIA *de, *a;
        uint32_t flags;
        PUNT_3D p;
    };
    // The step counts matter more than the places: a runner that alternates between buffers can go
    // wrong for odd or even counts, or when the chain is empty, so both parities and zero are
    // present.
    const Cas casos[] = {
        {etrs_km->sr, etrs->sr, 1, {431.0, 4582.0, 0}},                  // no steps
        {etrs->sr, etrs->sr, 1 | 4, {431000.0, 4582000.0, 0}},           // one step
        {etrs_km->sr, etrs->sr, 1 | 4, {431.0, 4582.0, 0}},              // two
        {etrs_km->sr, etrs30->sr, 1, {331.0, 4582.0, 0}},                // three, within zone 30's series' reach
        {ed50->sr, wgs84_geo->sr, 1, {431000.0, 4582000.0, 10}},         // five
        {etrs->sr, regent->sr, 1 | 8, {431000.0, 4582000.0, 0}},         // six
    };
    for (const Cas &c : casos) {
        TRANSFORMACIO_COORD *t = CreaTransformacio(c.de, c.a, c.flags | 2);
        ASSERT_NE(t, nullptr);
        PUNT_3D a = c.p, esperat;
        // Runs each step from one variable into another and then copies back, so no step writes
        // over the point it is still reading. With no steps, a remains the input point.
        for (uint32_t i = 0; i < t->NPassosDirectes; i++) {
            ASSERT_EQ(t->PassosDirectes[i].Funcio(t->PassosDirectes[i].Context, &esperat, &a), 0);
            a = esperat;
        }
        // The output starts as NaN, which equals nothing, so a coordinate the runner leaves
        // unwritten fails the comparison.
        PUNT_3D in = c.p, out{NAN, NAN, NAN};
        EXPECT_EQ(TransformaPunt(t, &out, &in, 1), 0);
        EXPECT_EQ(in.x, c.p.x);
        // Exact equality is right here: the same routines run in the same order on the same
        // doubles, so there is no rounding to allow for.
        EXPECT_EQ(out.x, a.x);
        EXPECT_EQ(out.y, a.y);
        EXPECT_EQ(out.z, a.z);
        // A null output means in place: the input point itself receives the result.
        EXPECT_EQ(TransformaPunt(t, nullptr, &in, 1), 0);
        EXPECT_EQ(in.x, a.x);
        EXPECT_EQ(in.y, a.y);
        EXPECT_EQ(in.z, a.z);
        AlliberaTransformacio(t);
    }

    // A northing beyond UTM's grid fails in the inverse projection (the pole, result 1), and the runner
    // counts it; a point inside counts nothing.
    TRANSFORMACIO_COORD *t = CreaTransformacio(etrs->sr, wgs84_geo->sr, 1);
    ASSERT_NE(t, nullptr);
    // The pole lies at about 9 998 000 m of northing on the central meridian (a quarter meridian
    // of some 10 002 000 m times 0.9996), so 10 500 000 is beyond it.
    PUNT_3D p{500000, 1.05e7, 0};
    EXPECT_EQ(TransformaPunt(t, nullptr, &p, 1), 1);
    // The latitude arrives in degrees, so the steps after the failing one still ran on the pole it
    // returned. The count reports the failure without stopping the chain.
    EXPECT_NEAR(p.y, 90, 1e-9);
    p = {500000, 4.5e6, 0};
    EXPECT_EQ(TransformaPunt(t, nullptr, &p, 1), 0);
    // No transformation: the point is copied.
    PUNT_3D q{NAN, NAN, NAN};
    EXPECT_EQ(TransformaPunt(nullptr, &q, &p, 1), 0);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
    AlliberaTransformacio(t);
}

// The chains against PROJ pipelines on grids of points, forward and back.
TEST_F(Transformacions, ChainsAgainstPROJ)
{
    struct Cas {
        const char *nom;
        const SISTEMA_REFERENCIA *de, *a;
        std::string pipeline;
        bool geo_de, geo_a;          // degrees on that side
        double lon0, lon1, lat0, lat1; // the grid, in degrees on the source's ellipsoid
        double tol_a;                // metres, or degrees on a geographic target
        double tol_tornada;          // the round trip, in the source's units
    };
    // Repeats kED50 as text, so the two must change together. The rotation signs belong to the
    // named convention: position_vector would need them reversed.
    const std::string helmert_ed50 = "+step +proj=helmert +x=-131.0320 +y=-100.2510 +z=-163.3540 +rx=-1.2438 "
                                     "+ry=-0.0195 +rz=-1.1436 +s=-9.39 +convention=coordinate_frame ";
    // This piece already opens the pipeline, so a case with a projected source, which has no
    // degrees to convert, must write +proj=pipeline itself. The spaces at the ends keep the joined
    // pieces apart.
    const std::string des_de_graus = "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad ";
    const std::string a_graus = "+step +proj=unitconvert +xy_in=rad +xy_out=deg";
    const Cas casos[] = {
        // The geodetic and geocentric steps and the similarity are PROJ's formulas: micrometres.
        {"ED50 to WGS 84, geographic", ed50_geo->sr, wgs84_geo->sr,
         des_de_graus + "+step +proj=cart +ellps=intl " + helmert_ed50 + "+step +inv +proj=cart +ellps=WGS84 " +
             a_graus,
         true, true, -9.5, 4.5, 36, 44, 1e-10, 1e-7},
        // UTM's short series on both ends, within a degree and a half of the central meridian: the
        // series differ from PROJ's by about a millimetre and a half there.
        {"ED50 UTM 31 to WGS 84 UTM 31", ed50->sr, wgs84_utm->sr,
         "+proj=pipeline +step +inv +proj=utm +zone=31 +ellps=intl +step +proj=cart +ellps=intl " + helmert_ed50 +
             "+step +inv +proj=cart +ellps=WGS84 +step +proj=utm +zone=31 +ellps=WGS84",
         false, false, 1.5, 4.5, 38, 43.5, 2e-3, 5e-3},
        // The Lambert conformal conic is PROJ's formula; ETRS89 to the common frame is a zero translation.
        {"ED50 geographic to ETRS89 LCC", ed50_geo->sr, lcc->sr,
         des_de_graus + "+step +proj=cart +ellps=intl " + helmert_ed50 +
             "+step +inv +proj=cart +ellps=GRS80 +step +proj=lcc +lat_0=52 +lon_0=10 +lat_1=35 +lat_2=65 "
             "+x_0=4000000 +y_0=2800000 +ellps=GRS80",
         true, false, -9.5, 4.5, 36, 44, 1e-6, 1e-7},
    };
    for (const Cas &c : casos) {
        Proj proj(c.pipeline);
        ASSERT_TRUE(proj.Valid()) << c.nom;
        TRANSFORMACIO_COORD *t = CreaTransformacio(c.de, c.a, 1 | 2);
        ASSERT_NE(t, nullptr) << c.nom;
        double dmax = 0, tmax = 0;
        // Twenty intervals give 21 values per axis, 441 points in all. The added 1e-9 keeps the
        // last row and column when the repeated additions land slightly above the limit.
        for (double lon = c.lon0; lon <= c.lon1 + 1e-9; lon += (c.lon1 - c.lon0) / 20)
            for (double lat = c.lat0; lat <= c.lat1 + 1e-9; lat += (c.lat1 - c.lat0) / 20) {
                PUNT_3D ent{lon, lat, 0};
                if (!c.geo_de) {
                    // For a projected source the grid degrees go through the source's own
                    // projection, which takes radians, to obtain the coordinates the chain
                    // expects.
                    PUNT_3D g{lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 0};
                    ASSERT_EQ(c.de->Projeccio.Directa(c.de, &ent, &g), 0);
                }
                PUNT_3D nostre;
                ASSERT_EQ(TransformaPunt(t, &nostre, &ent, 1), 0) << c.nom;
                // PROJ receives the same source coordinates as our chain, not the grid degrees, so
                // an error in projecting the grid shifts both alike and stays out of the
                // comparison.
                PJ_COORD r = proj.Trans(PJ_FWD, proj_coord(ent.x, ent.y, 0, 0));
                ASSERT_EQ(proj_errno(proj.pj), 0) << c.nom;
                // On a geographic target the distance is in degrees, with longitude and latitude
                // weighted alike: a tolerance of 1e-10 is about 0.01 mm along a meridian.
                double d = std::hypot(c.geo_a ? DiferenciaLongitud(nostre.x, r.xy.x) : nostre.x - r.xy.x,
                                      nostre.y - r.xy.y);
                dmax = std::max(dmax, d);
                EXPECT_LE(d, c.tol_a) << c.nom << " at " << lon << ", " << lat;
                PUNT_3D tornada;
                // Goes back from our own result, not from PROJ's, so it measures the two chains
                // against each other. The point keeps the height the change of datum gave it,
                // which the return needs.
                EXPECT_EQ(TransformaPunt(t, &tornada, &nostre, 0), 0);
                double dt = std::hypot(tornada.x - ent.x, tornada.y - ent.y);
                tmax = std::max(tmax, dt);
                EXPECT_LE(dt, c.tol_tornada) << c.nom << " back at " << lon << ", " << lat;
            }
        std::printf("%-34s against PROJ %.3g, round trip %.3g\n", c.nom, dmax, tmax);
        AlliberaTransformacio(t);
    }
}

TEST_F(Transformacions, FixedShortcutIsTheFixedStep)
{
    TRANSFORMACIO_COORD *t = CreaTransformacio(ubicc_km->sr, etrs->sr, 1 | 2);
    ASSERT_NE(t, nullptr);
    // The point in kilometres and what the scaling step should hand on: 431.5 times 1000 is
    // 431500. The height is scaled in the same way, though the checks below look at x and y alone.
    PUNT_3D p{431.5, 4582.25, 7}, esperat, in{431500, 4582250, 7000};
    // Called with a null context, so the step must go on working without one even though the chain
    // passes it a system.
    TransformaUTM31NUBICCAETRS89(nullptr, &esperat, &in);
    EXPECT_EQ(TransformaPunt(t, nullptr, &p, 1), 0);
    EXPECT_DOUBLE_EQ(p.x, esperat.x);
    EXPECT_DOUBLE_EQ(p.y, esperat.y);
    ComprovaCadena(t->PassosInversos, t->NPassosInversos,
                   {{etrs->sr, TransformaUTM31NETRS89AUBICC}, {ubicc_km->sr, EscalaDesDeUnitatsProjeccio}},
                   "ETRS89 to UB/ICC in km");
    // Back to UB/ICC: the fixed step, then km.
    EXPECT_EQ(TransformaPunt(t, nullptr, &p, 0), 0);
    // The tolerance is in kilometres: 1e-6 is one millimetre.
    EXPECT_NEAR(p.x, 431.5, 1e-6);
    EXPECT_NEAR(p.y, 4582.25, 1e-6);
    AlliberaTransformacio(t);
}

TEST_F(Transformacions, EnvelopeTakesSixteenBoundaryPoints)
{
    TRANSFORMACIO_COORD *t = CreaTransformacio(wgs84_geo->sr, lcc->sr, 1 | 2);
    ASSERT_NE(t, nullptr);
    // A wide band of longitudes into the conic: its parallels bend, so the middle of the southern side
    // reaches lower than the corners.
    ENVOLUPANT env{-30, 50, 30, 60};
    // Each side is cut in four: 80 degrees of longitude every 20 and 30 of latitude every 7.5.
    // Longitude 10 falls on the conic's central meridian, where the southern side reaches lowest.
    const double xs[5] = {-30, -10, 10, 30, 50}, ys[5] = {30, 37.5, 45, 52.5, 60};
    // Inverted infinite limits, so the first point sets all four sides and no starting value can
    // survive in the result.
    ENVOLUPANT esperat{INFINITY, -INFINITY, INFINITY, -INFINITY}, cantons = esperat;
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++) {
            // Skips the 9 inner points of the 25, which leaves the 16 on the boundary.
            if (i != 0 && i != 4 && j != 0 && j != 4) continue; // the boundary only
            PUNT_3D p{xs[i], ys[j], 0};
            TransformaPunt(t, nullptr, &p, 1);
            // Indexes 0 and 4 are the ends of each axis, so both remainders are 0 at the four
            // corners alone. Those points enter both envelopes, the others just the full one.
            ENVOLUPANT *e[2] = {&esperat, (i % 4 == 0 && j % 4 == 0) ? &cantons : nullptr};
            for (ENVOLUPANT *v : e)
                if (v) {
                    v->MinX = std::min(v->MinX, p.x), v->MaxX = std::max(v->MaxX, p.x);
                    v->MinY = std::min(v->MinY, p.y), v->MaxY = std::max(v->MaxY, p.y);
                }
        }
    EXPECT_EQ(TransformaEnvolupant(t, &env, 1), 0);
    EXPECT_DOUBLE_EQ(env.MinX, esperat.MinX);
    EXPECT_DOUBLE_EQ(env.MaxX, esperat.MaxX);
    EXPECT_DOUBLE_EQ(env.MinY, esperat.MinY);
    EXPECT_DOUBLE_EQ(env.MaxY, esperat.MaxY);
    // Shows that the sample tells the methods apart: an envelope made from the corners alone would
    // miss more than a kilometre in the south.
    EXPECT_LT(env.MinY, cantons.MinY - 1000);
    // The inverse chain brings it back around the original (wider, as the sides bend the other way).
    EXPECT_EQ(TransformaEnvolupant(t, &env, 0), 0);
    EXPECT_LE(env.MinX, -30 + 1e-6);
    EXPECT_GE(env.MaxX, 50 - 1e-6);
    EXPECT_LE(env.MinY, 30 + 1e-6);
    EXPECT_GE(env.MaxY, 60 - 1e-6);
    AlliberaTransformacio(t);

    // An empty chain copies the sixteen points: the envelope stays.
    t = CreaTransformacio(etrs_km->sr, etrs->sr, 1);
    ENVOLUPANT e2{1, 2, 3, 4};
    EXPECT_EQ(TransformaEnvolupant(t, &e2, 1), 0);
    EXPECT_EQ(e2.MinX, 1);
    EXPECT_EQ(e2.MaxX, 2);
    EXPECT_EQ(e2.MinY, 3);
    EXPECT_EQ(e2.MaxY, 4);
    AlliberaTransformacio(t);
}

TEST_F(Transformacions, EnvelopeToGeographicRadians)
{
    ENVOLUPANT env{400, 460, 4500, 4700};
    ASSERT_EQ(EnvolupantAGeografiques(etrs_km->sr, &env), 0);
    // The expected sides come from two opposite corners: the lower left gives both minima, the
    // upper right both maxima. West of the central meridian the north-west corner has a smaller
    // longitude than the south-west one, so a sixteen-point envelope would give another MinX.
    PUNT_3D a = etrs->Inversa(400000, 4500000), b = etrs->Inversa(460000, 4700000);
    EXPECT_NEAR(env.MinX * RADIANS_A_GRAUS, a.x, 1e-12);
    EXPECT_NEAR(env.MinY * RADIANS_A_GRAUS, a.y, 1e-12);
    EXPECT_NEAR(env.MaxX * RADIANS_A_GRAUS, b.x, 1e-12);
    EXPECT_NEAR(env.MaxY * RADIANS_A_GRAUS, b.y, 1e-12);

    auto esfera = Crea({"UTM-31N-SPHERE", "UTM", kEsfera_R, 0, {{"zone", 31}}, "SPH", "SPH", "Sphere"});
    ENVOLUPANT e2{1, 2, 3, 4};
    // On failure the result is 1 and the envelope keeps its old values, so a caller must test the
    // result before reading it as radians.
    EXPECT_EQ(EnvolupantAGeografiques(esfera->sr, &e2), 1);
    EXPECT_EQ(e2.MinX, 1);
    EXPECT_EQ(e2.MaxY, 4);
}

TEST_F(Transformacions, PointsByPartsTransformTheCountedPoints)
{
    // Without flag 4 this pair, equal by identifier, would give an empty chain. With it the points
    // become geodetic radians.
    TRANSFORMACIO_COORD *t = CreaTransformacio(etrs->sr, etrs_km->sr, 1 | 4);
    ASSERT_NE(t, nullptr);
    PUNT_2D punts[6] = {{431000, 4582000}, {432000, 4583000}, {433000, 4584000},
                        {434000, 4585000}, {435000, 4586000}, {436000, 4587000}};
    // Parts of 3 and 2 points lie one after the other in the array, so 5 of the 6 are counted. The
    // sixth must keep its coordinates, which catches a loop that runs too far.
    const uint32_t parts[2] = {3, 2};
    TransformaPuntsPerParts(t, punts, parts, 2);
    for (int i = 0; i < 5; i++) {
        PUNT_3D g = etrs->Inversa(431000 + 1000 * i, 4582000 + 1000 * i);
        EXPECT_NEAR(punts[i].x * RADIANS_A_GRAUS, g.x, 1e-12) << i;
        EXPECT_NEAR(punts[i].y * RADIANS_A_GRAUS, g.y, 1e-12) << i;
    }
    EXPECT_EQ(punts[5].x, 436000);
    EXPECT_EQ(punts[5].y, 4587000);
    AlliberaTransformacio(t);
}

TEST_F(Transformacions, LengthsBetweenUnits)
{
    auto desconegut = Crea({"UTM-31N-X", "UTM", kGRS80_a, kGRS80_invf, {{"zone", 31}}, "ETRS89", "ETRS89",
                            "GRS 1980", kZero, kZero, "?"});
    struct Cas {
        const SISTEMA_REFERENCIA *origen, *desti;
        // The one length is read twice: as origin units to get a_desti and as target units to get
        // a_origen. From metres to kilometres, 1500 becomes 1.5 one way and 1500000 the other.
        double longitud, a_desti, a_origen;
    };
    const Cas casos[] = {
        {etrs->sr, etrs_km->sr, 1500, 1.5, 1500000},
        {etrs_km->sr, etrs->sr, 2, 2000, 0.002},
        {etrs->sr, etrs30->sr, 7, 7, 7},
        {etrs->sr, desconegut->sr, 7, 7, 7}, // unknown units: as it is
    };
    for (const Cas &c : casos) {
        // Flag 4 ends the chain in geodetic coordinates, yet lengths must still be converted
        // between the units of the two systems, so the conversion cannot rest on the steps.
        TRANSFORMACIO_COORD *t = CreaTransformacio(c.origen, c.desti, 1 | 4);
        ASSERT_NE(t, nullptr);
        EXPECT_DOUBLE_EQ(ConverteixLongitudOrigenADesti(t, c.longitud), c.a_desti);
        EXPECT_DOUBLE_EQ(ConverteixLongitudDestiAOrigen(t, c.longitud), c.a_origen);
        AlliberaTransformacio(t);
    }
}

TEST_F(Transformacions, ReprojectionContextIsReleasedWhole)
{
    CONTEXT_REPROJECCIO c{};
    // The context takes ownership of its system, so it gets a heap copy. Handing it ed50->sr would
    // release a record that the fixture still owns.
    c.Sistema = (SISTEMA_REFERENCIA *)calloc(1, sizeof(SISTEMA_REFERENCIA));
    ASSERT_EQ(CopiaSistemaReferencia(c.Sistema, ed50->sr), 0);
    // The steps point into c.Sistema, so the transformation depends on the copy and both go
    // together. The target stays with the fixture and must survive the release.
    c.Transformacio = CreaTransformacio(c.Sistema, wgs84_geo->sr, 1 | 2);
    ASSERT_NE(c.Transformacio, nullptr);
    c.BufferPunts1 = GlobalAlloc(GMEM_MOVEABLE, 64);
    c.BufferPunts2 = GlobalAlloc(GMEM_MOVEABLE, 64);
    AlliberaContextReprojeccio(&c);
    // The fields must be null afterwards, not merely released: that is what lets the second call
    // find nothing left to free.
    EXPECT_EQ(c.Sistema, nullptr);
    EXPECT_EQ(c.Transformacio, nullptr);
    EXPECT_EQ(c.BufferPunts1, nullptr);
    EXPECT_EQ(c.BufferPunts2, nullptr);
    AlliberaContextReprojeccio(&c); // twice is harmless
    AlliberaContextReprojeccio(nullptr);
}

} // namespace
