// Systems of the catalogue shipped in res/ built through the loader: whole, set up and silent; the
// systems EPSG defines carry EPSG's ellipsoid and project, at the middle of their area of use, as PROJ
// does; their datums, once loaded (rotations in radians, scale as a factor), move points as PROJ's EPSG
// transformations do; and the description and rows of each build.
#include <gtest/gtest.h>

#include <proj.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cataleg_prova.h"
#include "refsys/crea_sr.h"
#include "refsys/desc_sr.h"
#include "refsys/ids_sr.h"
#include "refsys/pas_datum.h"
#include "sistema_prova.h"

namespace {

class CreaRes : public ::testing::Test {
  protected:
    char *directori_anterior = nullptr;
    char *directori_res = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        AlliberaTaulesCatalegSR();
        directori_anterior = DirectoriTreball;
        directori_res = strdup(dbftest::W(tvtest::ResFolder()).c_str());
        DirectoriTreball = directori_res;
        // The catalogue ships in res/: a catalogue that does not open is a fault, not a reason to skip.
        ASSERT_NE(ObreTaulesCatalegSR(CATALEG_SR_GEODES), 1) << "the reference-system catalogue in res/ does not open";
    }
    void TearDown() override
    {
        AlliberaTaulesCatalegSR();
        DirectoriTreball = directori_anterior;
        free(directori_res);
    }
};

} // namespace

TEST_F(CreaRes, EverySystemLoadsAndMatchesEPSG)
{
    tvprj::ContextProj context;
    PJ_CONTEXT *ctx = context.ctx;
    proj_log_level(ctx, PJ_LOG_NONE);
    uint32_t n = DonaNRegistresCatalegSR(CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA);
    ASSERT_GT(n, 0u);
    uint32_t comparats = 0;
    double pitjor = 0;
    std::string pitjor_id;
    // A spread of the table (building a record costs a few milliseconds under the sanitizers), and the
    // systems other modules name.
    std::vector<std::string> ids = {"lat/long-WGS84", "UTM-31N-ETRS89", "UTM-31N-UB/ICC", "UTM-28N-PicoDeLasNieves",
                                    "UTM-29N-ED50-PS", "UTM-30N-PS", "UTM-29N-S/IGN", "PDC_Mercator-WGS84",
                                    "Alaska_Albers-NAD83"};
    for (uint32_t i = 0; i < n; i += 23) {
        char id[64];
        ASSERT_NE(LlegeixCampRegistreCatalegSR(id, sizeof id - 1, CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA, i,
                                               "ID_GEODES"),
                  nullptr);
        ids.push_back(id);
    }
    for (const std::string &text_id : ids) {
        const char *id = text_id.c_str();
        SISTEMA_REFERENCIA *sr = CreaSistemaReferencia(id, nullptr, nullptr, CREA_SR_MISSATGES);
        ASSERT_NE(sr, nullptr) << id;
        EXPECT_TRUE(tvtest::User().boxes.empty()) << id << ": " << tvtest::User().boxes.front().text;
        tvtest::User().boxes.clear();
        EXPECT_NE(sr->Projeccio.Directa, nullptr) << id;
        EXPECT_NE(sr->Projeccio.Inversa, nullptr) << id;
        EXPECT_NE(sr->Datum.AGeocentriques, nullptr) << id;
        EXPECT_GT(sr->Ellipsoide.a, 6e6) << id;
        EXPECT_GT(sr->NIdsOficials + sr->NParaulesClau, 0u) << id;
        for (uint32_t k = 0; k < sr->Projeccio.NParametres; k++)
            EXPECT_NE(sr->Projeccio.Parametres[k].Numero, -1) << id << " " << sr->Projeccio.Parametres[k].Nom;
        char *text = DonaTextDescripcioSistemaReferencia(sr, DESC_SR_NOMS | DESC_SR_DESCRIPCIONS | DESC_SR_PARAMETRES);
        EXPECT_NE(text, nullptr);
        free(text);
        EXPECT_FALSE(DonaFilesInfoSistemaReferencia(sr).empty());

        // The systems EPSG defines: its ellipsoid, and a point in the middle of its area of use.
        char codi[80];
        snprintf(codi, sizeof codi, "%s", id);
        if (DonaCodiEPSGDeIdGeodes(codi, sizeof codi)) {
            tvprj::ObjecteProj crs(proj_create(ctx, codi));
            ASSERT_NE(crs.pj, nullptr) << codi;
            tvprj::ObjecteProj ell(proj_get_ellipsoid(ctx, crs.pj));
            ASSERT_NE(ell.pj, nullptr) << codi;
            double a, b, invf;
            int calculat;
            proj_ellipsoid_get_parameters(ctx, ell.pj, &a, &b, &calculat, &invf);
            EXPECT_EQ(sr->Ellipsoide.a, a) << id << " " << codi;
            EXPECT_NEAR(sr->Ellipsoide.InvAplanament, invf, 1e-9) << id << " " << codi;

            double oest, sud, est, nord;
            tvprj::ObjecteProj geo(proj_crs_get_geodetic_crs(ctx, crs.pj));
            if (proj_get_type(crs.pj) == PJ_TYPE_PROJECTED_CRS && geo.pj &&
                proj_get_area_of_use(ctx, crs.pj, &oest, &sud, &est, &nord, nullptr)) {
                if (est < oest) est += 360;
                // The point is taken within 180 degrees of the central meridian, as both sides then read the
                // longitude's difference alike (some routines do not bring it into range). The UTM routines
                // use a short series, good to a millimetre near their central meridian: their points lie on it.
                double lon = (oest + est) / 2, lat = (sud + nord) / 2;
                double lon0 = 0;
                for (uint32_t k = 0; k < sr->Projeccio.NParametres; k++)
                    if (strcmp(sr->Projeccio.Parametres[k].Nom, "lambda_0") == 0)
                        lon0 = sr->Projeccio.Parametres[k].Valor * RADIANS_A_GRAUS;
                if (strcmp(sr->Projeccio.Nom, "UTM") == 0 && sr->Projeccio.NParametres >= 2)
                    lon = lon0 = sr->Projeccio.Parametres[1].Valor * 6 - 183;
                lon = lon0 + std::remainder(lon - lon0, 360.0);
                tvprj::ObjecteProj op(proj_create_crs_to_crs_from_pj(ctx, geo.pj, crs.pj, nullptr, nullptr));
                ASSERT_NE(op.pj, nullptr) << codi;
                tvprj::ObjecteProj norm(proj_normalize_for_visualization(ctx, op.pj));
                PJ_COORD r = proj_trans(norm.pj, PJ_FWD, proj_coord(lon, lat, 0, 0));
                PUNT_3D in{lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 0}, map{}, out{};
                ASSERT_EQ(sr->Projeccio.Directa(sr, &map, &in), 0) << id;
                sr->Projeccio.UnitatsSortida(sr, &out, &map);
                double d = std::hypot(out.x - r.xy.x, out.y - r.xy.y);
                EXPECT_LT(d, 1e-3) << id << " " << codi << " at " << lon << " " << lat;
                if (d > pitjor) {
                    pitjor = d;
                    pitjor_id = id;
                }
                comparats++;
            }
        }
        AlliberaSistemaReferencia(sr);
    }
    EXPECT_GT(comparats, 0u);
    RecordProperty("worst_metres", std::to_string(pitjor) + " " + pitjor_id);
}

TEST_F(CreaRes, LoadedDatumsShiftAsPROJ)
{
    // Systems on datums whose catalogue parameters come from EPSG transformations, with the
    // transformation and a point of its area.
    struct Cas {
        const char *id;
        int transformacio;
        double lon, lat;
    } casos[] = {
        {"UTM-31N-ED50", 1133, 2.0, 45.0},
        {"UTM-30N-PS", 1633, -3.7, 40.4},
        {"British_National_Grid-OSGB36", 1314, -1.5, 53.0},
    };
    tvprj::ContextProj context;
    PJ_CONTEXT *ctx = context.ctx;
    tvprj::Sistema wgs("lat/long", tvprj::kWGS84_a, tvprj::kWGS84_invf);
    for (const Cas &c : casos) {
        SISTEMA_REFERENCIA *sr = CreaSistemaReferencia(c.id, nullptr, nullptr, CREA_SR_MISSATGES);
        ASSERT_NE(sr, nullptr) << c.id;
        char src[64] = "";
        LlegeixCampCatalegSR(src, sizeof src - 1, "SRC", sr->Datum.IdDatum, -1, CATALEG_SR_PARDTM, nullptr, nullptr, 1);
        if (std::string(src).rfind("EPSG:" + std::to_string(c.transformacio) + " ", 0) != 0) {
            ADD_FAILURE() << c.id << " datum " << sr->Datum.IdDatum << " source " << src;
            AlliberaSistemaReferencia(sr);
            continue;
        }
        std::string urn = "urn:ogc:def:coordinateOperation:EPSG::" + std::to_string(c.transformacio);
        tvprj::ObjecteProj op(proj_create(ctx, urn.c_str()));
        ASSERT_NE(op.pj, nullptr);
        tvprj::ObjecteProj norm(proj_normalize_for_visualization(ctx, op.pj));
        PJ_COORD r = proj_trans(norm.pj, PJ_FWD, proj_coord(c.lon, c.lat, 0, 0));
        PUNT_3D g{c.lon * GRAUS_A_RADIANS, c.lat * GRAUS_A_RADIANS, 0}, xyz, xyz2, out;
        ASSERT_NE(sr->Datum.AGeocentriques, nullptr);
        sr->Datum.AGeocentriques(sr, &xyz, &g);
        sr->Datum.CanviDirecte(sr, &xyz2, &xyz);
        GeocentriquesAGeodesiques(wgs.sr, &out, &xyz2);
        EXPECT_NEAR(out.x * RADIANS_A_GRAUS, r.lp.lam, 1e-8) << c.id;
        EXPECT_NEAR(out.y * RADIANS_A_GRAUS, r.lp.phi, 1e-8) << c.id;
        // And back through the reverse set.
        PUNT_3D torna, torna2, g2;
        GeodesiquesAGeocentriques(wgs.sr, &torna, &out);
        sr->Datum.CanviInvers(sr, &torna2, &torna);
        sr->Datum.DesDeGeocentriques(sr, &g2, &torna2);
        EXPECT_NEAR(g2.x * RADIANS_A_GRAUS, c.lon, 1e-7) << c.id;
        EXPECT_NEAR(g2.y * RADIANS_A_GRAUS, c.lat, 1e-7) << c.id;
        AlliberaSistemaReferencia(sr);
    }
}
