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

#include "../dbf/dbf_util.h"
#include "general/ordres.h"
#include "refsys/cataleg_sr.h"
#include "refsys/crea_sr.h"
#include "refsys/llistes_sr.h"
#include "refsys/transf_sr.h"
#include "sistema_prova.h"
#include "testenv.h"

using namespace tvprj;

namespace {

class TransfCataleg : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        AlliberaTaulesCatalegSR();
        anterior = DirectoriTreball;
        res = strdup(dbftest::W(tvtest::ResFolder()).c_str());
        DirectoriTreball = res;
    }
    void TearDown() override
    {
        AlliberaTaulesCatalegSR();
        DirectoriTreball = anterior;
        free(res);
    }
    char *anterior = nullptr, *res = nullptr;
};

// A PROJ step for one of a datum's parameter sets, as the loader turned it into radians and a factor.
std::string PasHelmert(FUNCIO_PAS_TRANSFORMACIO f, const double *p)
{
    char text[400];
    if (f == CopiaPuntPas) return "";
    if (f == AplicaTranslacio || f == AplicaTranslacioInversa) {
        std::snprintf(text, sizeof text, "+step +proj=helmert +x=%.10g +y=%.10g +z=%.10g ", p[DATUM_DX], p[DATUM_DY],
                      p[DATUM_DZ]);
        return text;
    }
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
    const ELLIPSOIDE *e = sr->Datum.Ellipsoide ? sr->Datum.Ellipsoide : &sr->Ellipsoide;
    char text[120];
    std::snprintf(text, sizeof text, "+proj=cart +a=%.4f +rf=%.12g ", e->a, e->InvAplanament);
    return text;
}

TEST_F(TransfCataleg, GeographicChainsBetweenDatumsMatchPROJ)
{
    struct Cas {
        const char *de, *a;
        double lon0, lon1, lat0, lat1;
    };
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
        EXPECT_GE(t->NPassosDirectes, 3u) << c.de << " " << c.a;
        std::string pipeline = "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step " + Cart(de) +
                               PasHelmert(de->Datum.CanviDirecte, de->Datum.Directe) +
                               PasHelmert(a->Datum.CanviInvers, a->Datum.Invers) + "+step +inv " + Cart(a) +
                               "+step +proj=unitconvert +xy_in=rad +xy_out=deg";
        Proj proj(pipeline);
        ASSERT_TRUE(proj.Valid()) << pipeline;
        double dmax = 0;
        for (double lon = c.lon0; lon <= c.lon1 + 1e-9; lon += (c.lon1 - c.lon0) / 10)
            for (double lat = c.lat0; lat <= c.lat1 + 1e-9; lat += (c.lat1 - c.lat0) / 10) {
                PUNT_3D p{lon, lat, 0};
                ASSERT_EQ(TransformaPunt(t, nullptr, &p, TRANSF_PUNT_DIRECTE), 0);
                PJ_COORD q = proj.Trans(PJ_FWD, proj_coord(lon, lat, 0, 0));
                dmax = std::fmax(dmax, std::hypot(p.x - q.xy.x, p.y - q.xy.y));
                // Back through the inverse chain, with the reverse parameter sets.
                ASSERT_EQ(TransformaPunt(t, nullptr, &p, 0), 0);
                EXPECT_NEAR(p.x, lon, 1e-6) << c.de << " " << lon << " " << lat;
                EXPECT_NEAR(p.y, lat, 1e-6) << c.de << " " << lon << " " << lat;
            }
        EXPECT_LE(dmax, 1e-10) << c.de << " to " << c.a << "\n" << pipeline;
        AlliberaTransformacio(t);
        AlliberaSistemaReferencia(de);
        AlliberaSistemaReferencia(a);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(TransfCataleg, CataloniaFramesTakeTheFixedStep)
{
    SISTEMA_REFERENCIA *ub = CreaSistemaReferencia("UTM-31N-UB/ICC", nullptr, nullptr, CREA_SR_MISSATGES);
    SISTEMA_REFERENCIA *etrs = CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, CREA_SR_MISSATGES);
    ASSERT_NE(ub, nullptr);
    ASSERT_NE(etrs, nullptr);
    TRANSFORMACIO_COORD *t = CreaTransformacio(ub, etrs, TRANSF_DIRECTA | TRANSF_INVERSA);
    ASSERT_NE(t, nullptr);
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
    for (const Cas &c : casos) {
        PUNT_3D p{c.x, c.y, 0};
        EXPECT_EQ(TransformaPunt(t, nullptr, &p, TRANSF_PUNT_DIRECTE), 0);
        EXPECT_NEAR(p.x, c.x_etrs, 1e-4) << c.x << " " << c.y;
        EXPECT_NEAR(p.y, c.y_etrs, 1e-4) << c.x << " " << c.y;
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
    const double lon = proj_todeg(c.lp.lam), lat = proj_todeg(c.lp.phi);
    proj_destroy(utm);
    proj_context_destroy(ctx);

    SRH_CAPA srh{};
    srh.tipus = SRH_CARTOGRAFIC;
    std::memset(srh.HorizontalSystemIdentifier, 'x', sizeof srh.HorizontalSystemIdentifier); // no end in the field
    std::memcpy(srh.HorizontalSystemIdentifier, "UTM-31N-ETRS89", 15);
    PUNT_3D p{430000, 4580000, 0}, g{};
    ASSERT_EQ(PuntAGeografiquesGraus(&p, &srh, &g, 0), 0);
    EXPECT_NEAR(g.x, lon, 1e-8);
    EXPECT_NEAR(g.y, lat, 1e-8);
    EXPECT_EQ(p.x, 430000); // the point given stays

    srh.SistemaReferencia = CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, 0);
    ASSERT_NE(srh.SistemaReferencia, nullptr);
    ASSERT_EQ(PuntAGeografiquesGraus(&p, &srh, nullptr, 0), 0); // in place, with the kept system
    EXPECT_NEAR(p.x, lon, 1e-8);
    EXPECT_NEAR(p.y, lat, 1e-8);
    EXPECT_STREQ(srh.SistemaReferencia->IdGeodes, "UTM-31N-ETRS89"); // kept, not released
    AlliberaSistemaReferencia(srh.SistemaReferencia);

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
    for (uint32_t i = 0; i < n; i++)
        if (LlegeixCampRegistreCatalegSR(v, sizeof v - 1, CATALEG_SR_GEODES, TAULA_CATALEG_SR_MESTRA, i, "NOMESORTID") &&
            v[0] && std::strchr("1OoSsTtYy", v[0]))
            nomes_sortida++;
    LLISTA_SISTEMES_REFERENCIA *l = CreaLlistaSistemesReferencia(LLISTA_SR_MESTRA, nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->n, n - nomes_sortida);
    for (uint32_t i = 0; i < l->n; i++) {
        EXPECT_EQ(l->Items[i].Flags, (uint32_t)RESUM_SR_MESTRA) << l->Items[i].IdGeodes;
        EXPECT_TRUE(l->Items[i].Descripcio && l->Items[i].Descripcio[0]) << l->Items[i].IdGeodes;
        EXPECT_TRUE(l->Items[i].Unitats[0]) << l->Items[i].IdGeodes;
    }
    EXPECT_EQ(DeixaNomesSistemesEnGraus(l), 0);
    EXPECT_GE(CercaEnLlistaSistemes(l, "lat/long-WGS84"), 0);
    EXPECT_EQ(CercaEnLlistaSistemes(l, "UTM-31N-ETRS89"), -1);
    AlliberaLlistaSistemesReferencia(l);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

} // namespace
