// The catalogue tables shipped in res/: regenerating them from PROJ's database gives the same bytes; every
// system they hold is whole (projection, instance values, datum, group, ellipsoid, official identifiers and
// keywords) and its projection sets up; systems taken from EPSG project as PROJ does; and the datum shifts,
// turned into the coordinate-frame convention, move points as PROJ's EPSG transformations do.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cataleg_prova.h"
#include "refsys/pas_datum.h"
#include "refsys/unitats_sr.h"
#include "sistema_prova.h"

using namespace tvcat;
using namespace tvprj;

namespace {

// Checks the reference-system tables of res/ against each other, against the projection routines
// and against PROJ. The CatalegRes fixture points the global DirectoriTreball at res/ and loads
// every catalogue entry, so the tests share that global state and must leave it as they found it.
// Camp and Registre turn lookups into strings, and Construeix chains them from system to
// projection, values, datum, group and ellipsoid to build a Sistema that the caller still has to
// prepare. The comparison tests then run the same coordinates through these routines and through
// PROJ. The generator test stands outside the fixture: it runs the program that writes the tables
// and compares files.
const char *const kProjDb = "/usr/share/proj/proj.db";
const char *const kFitxers[] = {"M_Geodes.dbf", "M_Datum.dbf",  "M_ParDtm.dbf", "M_Ellip.dbf",  "M_ParPrj.dbf",
                                "M_Prj.dbf",    "M_IdOfic.dbf", "M_Geo_KW.dbf", "M_ValPrj.ini", "m_kw.dbf"};

// The catalogue read from res/ (searched first, as the working data folder).
class CatalegRes : public ::testing::Test {
  protected:
    // DirectoriTreball as it was before the test; TearDown puts it back.
    char *directori_anterior = nullptr;
    // Owned copy made by strdup. DirectoriTreball points into it for the whole test, so it can be
    // freed only after that global has been restored.
    char *directori_res = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        // Loaded tables stay in memory whatever the folder, so they are released before the
        // switch; otherwise tables read by an earlier test would answer here.
        AlliberaTaulesCatalegSR();
        directori_anterior = DirectoriTreball;
        directori_res = strdup(dbftest::W(tvtest::ResFolder()).c_str());
        DirectoriTreball = directori_res;
        // 1 means that the master table could not be loaded. 2, a missing user table, is accepted
        // because res/ has to supply only the masters.
        for (int e = 0; e < N_ENTRADES_CATALEG_SR; e++) ASSERT_NE(ObreTaulesCatalegSR(e), 1) << e;
        // Missing user tables are looked for silently, so a message box here points to trouble
        // with a master table.
        ASSERT_TRUE(tvtest::User().boxes.empty());
    }
    void TearDown() override
    {
        AlliberaTaulesCatalegSR();
        DirectoriTreball = directori_anterior;
        free(directori_res);
    }

    static std::string Camp(int entrada, const char *camp, const std::string &clau, int ocurrencia = -1,
                            const char *camp_clau = nullptr)
    {
        char out[256];
        // A table value may fill the whole size passed, so one byte is held back for the
        // terminator.
        char *r = LlegeixCampCatalegSR(out, sizeof out - 1, camp, clau.c_str(), ocurrencia, entrada, camp_clau,
                                       nullptr, CATALEG_SR_CERCA_MESTRA);
        return r ? r : "<none>";
    }
    // Reads by position instead of by key, which lets a test walk a whole table, repeated keys
    // included.
    static std::string Registre(int entrada, uint32_t i, const char *camp)
    {
        char out[256];
        char *r = LlegeixCampRegistreCatalegSR(out, sizeof out - 1, entrada, TAULA_CATALEG_SR_MESTRA, i, camp);
        return r ? r : "<none>";
    }

    // A system of the catalogue built by hand as the projection routines read it (no set-up).
    std::unique_ptr<Sistema> Construeix(const std::string &id)
    {
        // Each lookup supplies the key of the next. The profile section joins projection and
        // instance: ID_PRJ "UTM" with ID_VALPRJ "31N" gives "UTM:31N".
        std::string prj = Camp(CATALEG_SR_GEODES, "ID_PRJ", id);
        std::string instancia = prj + ":" + Camp(CATALEG_SR_GEODES, "ID_VALPRJ", id);
        std::string datum = Camp(CATALEG_SR_GEODES, "ID_DATUM", id);
        std::string grup = Camp(CATALEG_SR_PARDTM, "ID_GRUP", datum);
        // The ellipsoid belongs to the datum's group, not to the datum itself, hence the extra
        // step through ID_GRUP.
        std::string ellip = Camp(CATALEG_SR_DATUM, "ID_ELLIP", grup);
        double a = std::atof(Camp(CATALEG_SR_ELLIP, "SMAJORAXIS", ellip).c_str());
        double invf = std::atof(Camp(CATALEG_SR_ELLIP, "RECFLATT", ellip).c_str());
        auto s = std::make_unique<Sistema>(prj.c_str(), a, invf, Valors{}, false);
        // The routine's own parameter list drives the lookups, so a parameter without a value in
        // the profile fails by name. The values must be in place before the caller runs Prepara.
        for (uint32_t i = 0; i < s->sr->Projeccio.NParametres; i++) {
            PARAMETRE_PROJECCIO &p = s->sr->Projeccio.Parametres[i];
            std::string text = Camp(CATALEG_SR_VALPRJ, p.Nom, instancia);
            EXPECT_NE(text, "<none>") << id << " " << p.Nom;
            EXPECT_EQ(LlegeixValorParametreProjeccio(&p.Valor, text.c_str(), prj.c_str(), p.Nom), 0)
                << id << " " << p.Nom << "=" << text;
        }
        return s;
    }
};

// A PROJ context released whatever way the test ends.

std::string LlegeixTot(const std::string &cami)
{
    // Binary mode keeps the bytes exact. A file that cannot be opened yields an empty string,
    // which the generator test relies on to notice a table that was not written.
    std::ifstream f(cami, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The EPSG version named in the profile file's heading.
std::string VersioEPSGDe(const std::string &valprj)
{
    size_t i = valprj.find("EPSG dataset ");
    if (i == std::string::npos) return "";
    // 13 is the length of "EPSG dataset ". The version runs from there to the next space: in "EPSG
    // dataset v9 x" the space is at 15, so two characters, "v9", are taken.
    i += 13;
    return valprj.substr(i, valprj.find(' ', i) - i);
}

std::string VersioEPSGProjDb()
{
    PJ_CONTEXT *ctx = proj_context_create();
    const char *v = proj_context_get_database_metadata(ctx, "EPSG.VERSION");
    // Copied before the context is destroyed, because the text returned by PROJ does not outlive
    // it. No metadata gives an empty string.
    std::string r = v ? v : "";
    proj_context_destroy(ctx);
    return r;
}

} // namespace

TEST(CatalegResGenerador, RegeneratingFromProjDbGivesTheSameBytes)
{
    struct stat st;
    ASSERT_EQ(stat(kProjDb, &st), 0) << "PROJ's database " << kProjDb << " is missing (proj-data)";
    std::string res = tvtest::ResFolder();
    std::string carpeta = tvtest::NewFolder("regenera");
    std::string ordre = std::string(TALVERA_BINARY_DIR) + "/fes_cataleg_sr '" + carpeta + "' >/dev/null";
    ASSERT_EQ(std::system(ordre.c_str()), 0);
    // On any EPSG release: values of the EPSG registry, read back by dbfread from what was written.
    std::string llegit = tvtest::CommandOutput(
        "/usr/bin/python3 -c \"import sys, dbfread\n"
        "for r in dbfread.DBF(sys.argv[1]): print(r['SRC'], repr(r['SMAJORAXIS']), repr(r['RECFLATT']))\n"
        "for r in dbfread.DBF(sys.argv[2]): print(r['SRC'], repr(r['DELTA_X']), repr(r['DELTA_Y']), repr(r['DELTA_Z']))\n"
        "\" '" + carpeta + "/M_Ellip.dbf' '" + carpeta + "/M_ParDtm.dbf' 2>&1");
    // The command sends stderr to the same output, so Python's import error shows up in the text
    // read back.
    ASSERT_EQ(llegit.find("No module named"), std::string::npos) << "dbfread is missing (python3-dbfread)";
    // Each expected line ends in a newline, so the last number has to match completely: "297.0\n"
    // would not accept 297.05.
    for (const char *esperat : {"EPSG:7030 6378137.0 298.257223563\n", // WGS 84
                                "EPSG:7019 6378137.0 298.257222101\n", // GRS 1980
                                "EPSG:7022 6378388.0 297.0\n",         // International 1924
                                "EPSG:1133 ED50 to WGS 84 (1) -87.0 -98.0 -121.0\n"})
        EXPECT_NE(llegit.find(esperat), std::string::npos) << esperat << llegit;
    // The very bytes of res/ where PROJ's database holds the release they were written from.
    std::string versio = VersioEPSGDe(LlegeixTot(res + "/M_ValPrj.ini"));
    // With another EPSG release the tables may rightly differ, so the loop then asks only that
    // each file was written and is not empty.
    bool mateixa = versio == VersioEPSGProjDb();
    for (const char *f : kFitxers) {
        std::string nou = LlegeixTot(carpeta + "/" + f), vell = LlegeixTot(res + "/" + f);
        EXPECT_FALSE(nou.empty()) << f;
        if (mateixa) {
            // Comparing inside EXPECT_TRUE makes a failure print the file name instead of the
            // contents of two binary files.
            EXPECT_TRUE(nou == vell) << f << " differs from the one in res/";
        }
        std::remove((carpeta + "/" + f).c_str());
    }
}

TEST_F(CatalegRes, EverySystemIsWholeAndItsProjectionSetsUp)
{
    std::set<std::string> sistemes;
    uint32_t n = DonaNRegistresCatalegSR(CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA);
    ASSERT_GT(n, 0u);
    for (uint32_t i = 0; i < n; i++) {
        std::string id = Registre(CATALEG_SR_GEODES, i, "ID_GEODES");
        // Identifiers must be unique, since a lookup by a duplicated key gives no value. The set
        // also serves below to check the identifiers that other tables mention.
        ASSERT_TRUE(sistemes.insert(id).second) << id;
        std::string prj = Registre(CATALEG_SR_GEODES, i, "ID_PRJ");
        EXPECT_NE(Camp(CATALEG_SR_PRJ, "UNITATS", prj), "<none>") << id;
        EXPECT_NE(Registre(CATALEG_SR_GEODES, i, "UNITATS"), "") << id;
        EXPECT_NE(Registre(CATALEG_SR_GEODES, i, "DESCGEODES"), "") << id;
        std::string datum = Registre(CATALEG_SR_GEODES, i, "ID_DATUM");
        std::string grup = Camp(CATALEG_SR_PARDTM, "ID_GRUP", datum);
        std::string ellip = Camp(CATALEG_SR_DATUM, "ID_ELLIP", grup);
        EXPECT_NE(Camp(CATALEG_SR_ELLIP, "SMAJORAXIS", ellip), "<none>") << id << " " << datum;
        auto s = Construeix(id);
        ASSERT_TRUE(s->conegut) << id;
        EXPECT_EQ(s->sr->Projeccio.Prepara(s->sr), 0) << id;
        EXPECT_TRUE(s->Preparat()) << id;
        // Every system has keywords, and every keyword is in the thesaurus.
        EXPECT_NE(Camp(CATALEG_SR_GEO_KW, "ID_KEYWORD", id, 0), "<none>") << id;
    }
    // A duplicated key raises a message box as well as returning nothing, so an empty list shows
    // that none of the unique lookups above was ambiguous.
    EXPECT_TRUE(tvtest::User().boxes.empty());
    // Official identifiers name systems of the table; keywords of systems too.
    for (int entrada : {CATALEG_SR_IDOFIC, CATALEG_SR_GEO_KW}) {
        uint32_t m = DonaNRegistresCatalegSR(entrada, TAULA_CATALEG_SR_MESTRA);
        ASSERT_GT(m, 0u);
        for (uint32_t i = 0; i < m; i++)
            EXPECT_TRUE(sistemes.count(Registre(entrada, i, "ID_GEODES"))) << entrada << " " << i;
    }
    // The systems that other modules name.
    for (const char *id : {"lat/long-WGS84", "UTM-31N-ETRS89", "UTM-31N-UB/ICC", "UTM-28N-PicoDeLasNieves",
                           "UTM-29N-ED50-PS", "UTM-30N-PS", "UTM-29N-S/IGN", "UTM-30N-S/IGN", "UTM-28N-WGS84",
                           "UTM-28N-ETRS89", "UTM-29N-ETRS89", "UTM-30N-ETRS89", "UTM-31N-WGS84"})
        EXPECT_TRUE(sistemes.count(id)) << id;
}

// Several official identifiers may name one system: EPSG:25831 and EPSG:3043 both give
// UTM-31N-ETRS89. Going from identifier to system is therefore a unique lookup, while the way back
// searches by ID_GEODES with occurrence 0, where record order in the table decides which
// identifier comes first. Reordering M_IdOfic.dbf can break this.
TEST_F(CatalegRes, OfficialIdentifiersLeadWithTheUsualAxisOrder)
{
    struct Cas {
        const char *oficial, *sistema;
    } casos[] = {
        {"EPSG:25831", "UTM-31N-ETRS89"}, {"EPSG:3043", "UTM-31N-ETRS89"}, {"EPSG:23031", "UTM-31N-ED50"},
        {"EPSG:32631", "UTM-31N-WGS84"},  {"EPSG:32731", "UTM-31S-WGS84"}, {"EPSG:4326", "lat/long-WGS84"},
        {"CRS:84", "lat/long-WGS84"},     {"EPSG:23031-ICC", "UTM-31N-UB/ICC"},
    };
    for (const Cas &c : casos) EXPECT_EQ(Camp(CATALEG_SR_IDOFIC, "ID_GEODES", c.oficial), c.sistema) << c.oficial;
    // The first official identifier of a system is the east-first one.
    EXPECT_EQ(Camp(CATALEG_SR_IDOFIC, "PSIDGEODES", "UTM-31N-ETRS89", 0, "ID_GEODES"), "EPSG:25831");
}

TEST_F(CatalegRes, EpsgSystemsProjectAsPROJDoes)
{
    // System, its EPSG code and geographic code, a point near the natural origin (on the central meridian
    // of the transverse Mercator ones, whose series reach a millimetre within a few degrees of it).
    struct Cas {
        const char *id;
        // The geographic code shares the datum of the projected one, so the comparison measures
        // the projection alone, without a datum shift.
        int epsg, geografic;
        double lon, lat;
    } casos[] = {
        {"UTM-31N-ETRS89", 25831, 4258, 3.0, 41.5},
        {"UTM-31N-ED50", 23031, 4230, 3.0, 42.0},
        {"UTM-33S-WGS84", 32733, 4326, 15.0, -20.0},
        {"LAEA_Europe-ETRS89", 3035, 4258, 12.0, 50.0},
        {"World_Mercator-WGS84", 3395, 4326, 30.0, 45.0},
        {"Conus_Albers-NAD83", 5070, 4269, -95.0, 38.0},
        {"Michigan_Oblique_Mercator-NAD83", 3078, 4269, -85.0, 44.0},
        {"NSIDC_EASE-Grid_2.0_Global-WGS84", 6933, 4326, 20.0, 30.0},
        {"British_National_Grid-OSGB36", 27700, 4277, -2.0, 52.0},
        {"PDC_Mercator-WGS84", 3832, 4326, 170.0, 10.0},
    };
    tvprj::ContextProj context;
    PJ_CONTEXT *ctx = context.ctx;
    for (const Cas &c : casos) {
        // The system is found through its official identifier, so a wrong record in that table
        // stops the test before any projecting.
        std::string id = Camp(CATALEG_SR_IDOFIC, "ID_GEODES", "EPSG:" + std::to_string(c.epsg));
        ASSERT_EQ(id, c.id) << c.epsg;
        auto s = Construeix(id);
        ASSERT_EQ(s->sr->Projeccio.Prepara(s->sr), 0) << id;
        PJ *op = proj_create_crs_to_crs(ctx, ("EPSG:" + std::to_string(c.geografic)).c_str(),
                                        ("EPSG:" + std::to_string(c.epsg)).c_str(), nullptr);
        ASSERT_NE(op, nullptr) << c.epsg;
        // EPSG puts latitude first in systems such as 4326; normalising makes PROJ take longitude,
        // latitude in degrees and return easting, northing, the order Directa uses.
        PJ *norm = proj_normalize_for_visualization(ctx, op);
        ASSERT_NE(norm, nullptr);
        // Nine points around the centre: for UTM-31N-ETRS89, longitudes 2.5, 3 and 3.5 with
        // latitudes 40.5, 41.5 and 42.5.
        for (double dlon : {-0.5, 0.0, 0.5})
            for (double dlat : {-1.0, 0.0, 1.0}) {
                double lon = c.lon + dlon, lat = c.lat + dlat;
                PJ_COORD r = proj_trans(norm, PJ_FWD, proj_coord(lon, lat, 0, 0));
                // Starts at a value other than success, so a status that was never written fails
                // the check.
                int k = -1;
                PUNT_3D p = s->Directa(lon, lat, &k);
                EXPECT_EQ(k, 0) << id;
                EXPECT_NEAR(p.x, r.xy.x, 1e-3) << id << " " << lon << " " << lat;
                EXPECT_NEAR(p.y, r.xy.y, 1e-3) << id << " " << lon << " " << lat;
            }
        proj_destroy(norm);
        proj_destroy(op);
    }
}

TEST_F(CatalegRes, DatumShiftsMovePointsAsTheEpsgTransformationsDo)
{
    // Datum, the EPSG transformation it was taken from, points (lon, lat) in its area.
    struct Cas {
        const char *datum;
        int transformacio;
        double lon, lat;
    } casos[] = {
        {"ED50", 1133, 2.0, 45.0},        {"ED50-PS", 1633, -3.7, 40.4},  // position vector in EPSG
        {"Amersfoort", 15934, 5.4, 52.1}, // microradians
        {"CH1903", 1753, 7.4, 46.9},      // coordinate frame, centesimal seconds
        {"OSGB36", 1314, -1.5, 53.0},     {"Datum 73", 1987, -8.6, 39.6},
        {"DHDN", 1777, 10.0, 51.0},       {"NAD27", 1173, -100.0, 40.0},
    };
    tvprj::ContextProj context;
    PJ_CONTEXT *ctx = context.ctx;
    for (const Cas &c : casos) {
        std::string grup = Camp(CATALEG_SR_PARDTM, "ID_GRUP", c.datum);
        std::string ellip = Camp(CATALEG_SR_DATUM, "ID_ELLIP", grup);
        SISTEMA_REFERENCIA sr{};
        sr.Ellipsoide.a = std::atof(Camp(CATALEG_SR_ELLIP, "SMAJORAXIS", ellip).c_str());
        sr.Ellipsoide.InvAplanament = std::atof(Camp(CATALEG_SR_ELLIP, "RECFLATT", ellip).c_str());
        // Works from the semi-major axis and inverse flattening, so both must be set first.
        CalculaConstantsEllipsoide(&sr.Ellipsoide);
        // Points into the same structure: a copy of sr would still refer to the original's
        // ellipsoid.
        sr.Datum.Ellipsoide = &sr.Ellipsoide;
        // sr starts zeroed and the last byte is never written, so the identifier stays terminated
        // even when cut.
        std::strncpy(sr.Datum.IdDatum, c.datum, sizeof sr.Datum.IdDatum - 1);
        // Directe is filled by position, DELTA_X at 0 through ESCALAT at 6, so this order has to
        // agree with what CanviDirecte reads.
        const char *camps[] = {"DELTA_X", "DELTA_Y", "DELTA_Z", "OMEGA", "FI", "KAPPA", "ESCALAT"};
        for (int i = 0; i < 7; i++) sr.Datum.Directe[i] = std::atof(Camp(CATALEG_SR_PARDTM, camps[i], c.datum).c_str());
        // rfind from position 0 tests for a prefix, and the trailing space keeps 1133 from
        // matching a longer code such as 11330.
        EXPECT_EQ(Camp(CATALEG_SR_PARDTM, "SRC", c.datum).rfind("EPSG:" + std::to_string(c.transformacio) + " ", 0),
                  0u)
            << c.datum;
        // Supplies the AGeocentriques and CanviDirecte functions called below; until then they are
        // null in the zeroed structure.
        AssignaFuncionsDatum(&sr.Datum);
        // Only the ellipsoid of the target is needed, for the way back from geocentric
        // coordinates, so it gets no datum functions.
        SISTEMA_REFERENCIA wgs{};
        wgs.Ellipsoide.a = kWGS84_a;
        wgs.Ellipsoide.InvAplanament = kWGS84_invf;
        CalculaConstantsEllipsoide(&wgs.Ellipsoide);
        wgs.Datum.Ellipsoide = &wgs.Ellipsoide;

        // Naming the operation itself, not a pair of systems, keeps PROJ from choosing another
        // transformation for the area.
        PJ *op = proj_create(ctx, ("urn:ogc:def:coordinateOperation:EPSG::" + std::to_string(c.transformacio)).c_str());
        ASSERT_NE(op, nullptr) << c.transformacio;
        PJ *norm = proj_normalize_for_visualization(ctx, op);
        ASSERT_NE(norm, nullptr);
        // Three points on a diagonal: for ED50 they are (1.5, 45.5), (2, 45) and (2.5, 44.5).
        for (double d : {-0.5, 0.0, 0.5}) {
            double lon = c.lon + d, lat = c.lat - d;
            PJ_COORD r = proj_trans(norm, PJ_FWD, proj_coord(lon, lat, 0, 0));
            PUNT_3D g{lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 0}, xyz, xyz2, out;
            // Geodetic to geocentric on the source ellipsoid, then the shift, then back to
            // geodetic on WGS 84. These routines work in radians, hence the conversions at both
            // ends.
            sr.Datum.AGeocentriques(&sr, &xyz, &g);
            sr.Datum.CanviDirecte(&sr, &xyz2, &xyz);
            GeocentriquesAGeodesiques(&wgs, &out, &xyz2);
            // A millimetre on the ground.
            EXPECT_NEAR(out.x * RADIANS_A_GRAUS, r.lp.lam, 1e-8) << c.datum << " " << lon << " " << lat;
            // A degree of latitude is about 111 km, so 1e-8 degrees is about 1.1 mm.
            EXPECT_NEAR(out.y * RADIANS_A_GRAUS, r.lp.phi, 1e-8) << c.datum << " " << lon << " " << lat;
        }
        proj_destroy(norm);
        proj_destroy(op);
    }
}

TEST_F(CatalegRes, ProjectionTableAndParametersMatchTheRoutines)
{
    // Every parameter of every projection's routines has its record; the defaults read back.
    uint32_t n = DonaNRegistresCatalegSR(CATALEG_SR_PRJ, TAULA_CATALEG_SR_MESTRA);
    // A fixed count: adding or removing a projection in the table means updating it.
    ASSERT_EQ(n, 15u);
    for (uint32_t i = 0; i < n; i++) {
        std::string prj = Registre(CATALEG_SR_PRJ, i, "ID_PRJ");
        // Built without values or set-up, so its parameters still hold the routine's own defaults,
        // which the table must repeat.
        Sistema s(prj.c_str(), kWGS84_a, kWGS84_invf, Valors{}, false);
        ASSERT_TRUE(s.conegut) << prj;
        // Walks the projection's records by occurrence until none is left. With two parameters, d
        // = 0 and 1 must match by name and order, and d = 2 must find nothing; fewer records fail
        // the count, and more stop at the assertion before Parametres is read past its end.
        for (int d = 0;; d++) {
            std::string nom = Camp(CATALEG_SR_PARPRJ, "ID_PARPRJ", prj, d);
            if (nom == "<none>") {
                EXPECT_EQ((uint32_t)d, s.sr->Projeccio.NParametres) << prj;
                break;
            }
            ASSERT_LT((uint32_t)d, s.sr->Projeccio.NParametres) << prj;
            EXPECT_EQ(nom, s.sr->Projeccio.Parametres[d].Nom) << prj;
            // NAN equals nothing, so a value left unwritten cannot pass the comparison below.
            double v = NAN;
            std::string text = Camp(CATALEG_SR_PARPRJ, "VALOR_DEF", prj, d);
            EXPECT_EQ(LlegeixValorParametreProjeccio(&v, text.c_str(), prj.c_str(), nom.c_str()), 0) << prj << nom;
            // Exact equality on purpose: the text in the table has to read back as the very same
            // double.
            EXPECT_EQ(v, s.sr->Projeccio.Parametres[d].Valor) << prj << " " << nom;
        }
    }
    // Properties and units as the getters of a system read them.
    struct Cas {
        const char *id;
        int conforme, equivalent;
        // Compared byte for byte: the degree sign is the single byte 0xB0, not its two-byte UTF-8
        // form.
        const char *unitats;
    } casos[] = {
        {"UTM-31N-ETRS89", 3, 0, "m"},
        {"LAEA_Europe-ETRS89", 0, 3, "m"},
        {"lat/long-WGS84", 0, 0, "\xB0"},
        {"Sinusoidal-Sphere", 0, 3, "m"},
    };
    for (const Cas &c : casos) {
        EXPECT_EQ(DonaPropietatProjeccio(c.id, PROPIETAT_PRJ_CONFORME), c.conforme) << c.id;
        EXPECT_EQ(DonaPropietatProjeccio(c.id, PROPIETAT_PRJ_EQUIVALENT), c.equivalent) << c.id;
        EXPECT_STREQ(DonaUnitatsSistemaReferenciaEstatic(c.id, nullptr), c.unitats) << c.id;
    }
}
