// The extent and reference system of a packaged map or layer: a map's view read with only the map
// extracted; a map without a whole view takes the union of its layers' envelopes; a packaged layer its
// documentation's, a polygon layer's reference system from its arcs' documentation; nothing is left in the
// temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "geometry/env.h"
#include "qxz/empaqueta.h"
#include "qxz/qxz_envolupant.h"

#include "ajuts_extreu.h"
#include "testenv.h"

namespace {

const double kIndPaquet = VALOR_INDEFINIT;

void EsperaEnvPaquet(const ENVOLUPANT &e, const ENVOLUPANT &x, const std::string &cas)
{
    EXPECT_EQ(e.MinX, x.MinX) << cas;
    EXPECT_EQ(e.MaxX, x.MaxX) << cas;
    EXPECT_EQ(e.MinY, x.MinY) << cas;
    EXPECT_EQ(e.MaxY, x.MaxY) << cas;
}

std::string RelEnvPaquet(const std::string &extent, const std::string &altres = "")
{
    return "[VERSIO]\r\nVersMetaDades=4\r\n[EXTENT]\r\n" + extent + altres;
}

// An empty table of one character field: the main table a vector layer's documentation leads to.
std::string TaulaBuida()
{
    std::string h(32, '\0');
    h[0] = 3, h[1] = 124, h[2] = 1, h[3] = 1;
    h[8] = 65, h[10] = 5;
    std::string camp(32, '\0');
    camp.replace(0, 2, "ID");
    camp[11] = 'C', camp[16] = 4;
    return h + camp + "\r\x1a";
}

Membre MembreEnv(const std::string &nom, const std::string &dades, uint8_t arrel = 0)
{
    Membre m{nom, dades};
    m.arrel = arrel;
    return m;
}

// A temporary folder of the test's own, so that what the routines leave there can be seen.
class EnvolupantPaquet : public ::testing::Test {
protected:
    EnvolupantPaquet()
        : f(tvtest::NewFolder("envolupant_paquet")), temporal(tvtest::NewFolder("envolupant_paquet_tmp")),
          tmpdir_("TMPDIR", temporal.c_str())
    {
        Taules();
        tvtest::ResetUser();
    }
    void TearDown() override { EXPECT_TRUE(Fitxers(temporal).empty()) << Fitxers(temporal).front(); }
    std::string f, temporal;

private:
    tvtest::EnvVariable tmpdir_;
};

TEST_F(EnvolupantPaquet, ExtentOfAPackagedMapFromItsView)
{
    tvtest::WriteFile(f + "/d/capa.img", Dades(3000, 5));
    tvtest::WriteFile(f + "/d/capa.doc", "file title  : Capa\r\n");
    tvtest::WriteFile(f + "/d/mapa.qxm", "[VISTA_GENERAL]\r\nMinX=402000.5\r\nMaxX=410000\r\nMinY=4590000\r\n"
                                         "MaxY=4600000.25\r\n[RASTER_1]\r\nFitxer=capa.img\r\n");
    std::string paquet = W(f + "/mapa.qxz");
    ASSERT_EQ(EmpaquetaConjuntDades(paquet.c_str(), W(f + "/d/mapa.qxm").c_str(), nullptr, 0, nullptr,
                                    UBICACIO_QXZ_CAMI, 6, "", EMPAQUETA_CONJUNT, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, 0, nullptr),
              0);
    const ENVOLUPANT esperat{402000.5, 410000, 4590000, 4600000.25};
    ENVOLUPANT e;
    EXPECT_EQ(DonaEnvolupantMapaQXZ(&e, paquet.c_str(), nullptr, nullptr, nullptr, nullptr), 0);
    EsperaEnvPaquet(e, esperat, "DonaEnvolupantMapaQXZ");
    EXPECT_EQ(DonaSistemaIEnvolupantQXZ(nullptr, &e, paquet.c_str(), nullptr, nullptr, nullptr, nullptr), 0);
    EsperaEnvPaquet(e, esperat, "DonaSistemaIEnvolupantQXZ");
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
    // Nothing asked: nothing done.
    EXPECT_EQ(DonaSistemaIEnvolupantQXZ(nullptr, nullptr, paquet.c_str(), nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(EnvolupantPaquet, MapWithoutViewTakesTheUnionOfItsLayers)
{
    struct Cas {
        const char *nom, *vista, *rgb;
        ENVOLUPANT esperat;
        bool missatge_451;
    } casos[] = {
        {"unio", "", "", {50, 300, -7, 20}, false},
        // What the view gives stays when no layer goes past it.
        {"vista", "MinY=-100\r\nMaxY=-50\r\n", "", {50, 300, -100, 20}, false},
        // A raster and an RGB raster in one map: message 451 and the RGB raster is left out.
        {"rgb", "", "[RASTER_RGB_1]\r\nFitxerR=g.img\r\n", {50, 300, -7, 20}, true},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string paquet =
            CreaPaquet(f + "/" + c.nom,
                       {MembreEnv("d/mapa.qxm",
                          std::string("[VISTA_GENERAL]\r\n") + c.vista +
                              "[RASTER_1]\r\nFitxer=r.img\r\n" + c.rgb +
                              "[VECTOR_1]\r\nFitxer=v1.pnt\r\n[VECTOR_2]\r\nFitxer=sub\\v2.pnt\r\n",
                          1),
                        MembreEnv("d/r.img", Dades(100, 1)), MembreEnv("d/rI.rel", RelEnvPaquet("MinX=100\r\nMaxX=200\r\nMinY=10\r\nMaxY=20\r\n")),
                        MembreEnv("d/g.img", Dades(100, 2)), MembreEnv("d/gI.rel", RelEnvPaquet("MinX=-9e6\r\nMaxX=9e6\r\nMinY=-9e6\r\nMaxY=9e6\r\n")),
                        MembreEnv("d/v1.pnt", Dades(100, 3)), MembreEnv("d/v1T.dbf", TaulaBuida()), MembreEnv("d/v1T.rel", RelEnvPaquet("MinX=50\r\nMaxX=150\r\nMinY=5\r\nMaxY=15\r\n")),
                        MembreEnv("d/sub/v2.pnt", Dades(100, 4)), MembreEnv("d/sub/v2T.dbf", TaulaBuida()),
                        // A bound its documentation leaves open widens nothing.
                        MembreEnv("d/sub/v2T.rel", RelEnvPaquet("MinXGlobal=120\r\nMinX=1\r\nMaxX=300\r\nMinY=-7\r\n"))});
        ENVOLUPANT e;
        EXPECT_EQ(DonaEnvolupantMapaQXZ(&e, W(paquet).c_str(), nullptr, nullptr, nullptr, nullptr), 0) << TextsCaixes();
        EsperaEnvPaquet(e, c.esperat, c.nom);
        if (c.missatge_451) {
            ASSERT_EQ(tvtest::User().boxes.size(), 1u) << TextsCaixes();
            EXPECT_NE(TextsCaixes().find("[RASTER_RGB_1]"), std::string::npos) << TextsCaixes();
            EXPECT_NE(TextsCaixes().find("[RASTER_1]"), std::string::npos) << TextsCaixes();
            EXPECT_NE(TextsCaixes().find(".qxm"), std::string::npos) << TextsCaixes();
        } else {
            EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
        }
        EXPECT_TRUE(Fitxers(temporal).empty()) << c.nom << ": " << Fitxers(temporal).front();
    }
}

TEST_F(EnvolupantPaquet, ReferenceSystemAndExtentOfAPackagedLayer)
{
    const std::string srs = "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=UTM-31N-ETRS89\r\n";
    // A member whose path on disk is its name, whatever the extraction mode.
    auto MembreIntacte = [&](const std::string &nom, uint8_t arrel) {
        Membre m = MembreEnv(nom, RelEnvPaquet("MinX=1\r\n", srs), arrel);
        m.tipus = UBICACIO_QXZ_INTACTE;
        return m;
    };
    struct Cas {
        const char *nom;
        std::vector<Membre> membres;
        int resultat;
        const char *id;
        ENVOLUPANT esperat;
    } casos[] = {
        // A polygon layer without a system of its own: its arcs' documentation gives it.
        {"poligons",
         {MembreEnv("c/p.pol", Dades(50, 1), 1),
          MembreEnv("c/pP.rel", RelEnvPaquet("MinX=1\r\nMaxX=2\r\nMinY=3\r\nMaxY=4\r\n", "[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=arcs\\a.arc\r\n")),
          MembreEnv("c/arcs/a.arc", Dades(50, 2)), MembreEnv("c/arcs/aA.rel", RelEnvPaquet("MinX=0\r\nMaxX=9\r\n", srs))},
         0, "UTM-31N-ETRS89", {1, 2, 3, 4}},
        // A raster layer with its system and extent in its own documentation.
        {"raster",
         {MembreEnv("r/x.img", Dades(50, 3), 1), MembreEnv("r/xI.rel", RelEnvPaquet("MinX=10\r\nMaxX=20\r\nMinY=30\r\nMaxY=40\r\n", srs))},
         0, "UTM-31N-ETRS89", {10, 20, 30, 40}},
        // A layer whose documentation names a parent file that holds the system.
        {"pare",
         {MembreEnv("v/l.arc", Dades(50, 4), 1),
          MembreEnv("v/lA.rel", RelEnvPaquet("MinX=5\r\nMaxX=6\r\nMinY=7\r\nMaxY=8\r\n", "[METADADES]\r\nparentIdentifierFile1=serie.rel\r\n")),
          MembreEnv("v/serie.rel", "[VERSIO]\r\nVersMetaDades=4\r\n" + srs)},
         0, "UTM-31N-ETRS89", {5, 6, 7, 8}},
        // A map without a view: its first vector layer.
        {"mapa",
         {MembreEnv("m/mapa.qxm", "[VECTOR_1]\r\nFitxer=v.arc\r\n[RASTER_1]\r\nFitxer=r.img\r\n", 1), MembreEnv("m/v.arc", Dades(50, 5)),
          MembreEnv("m/vA.rel", RelEnvPaquet("MinX=-1\r\nMaxX=1\r\nMinY=-2\r\nMaxY=2\r\n", srs)), MembreEnv("m/r.img", Dades(50, 6))},
         0, "UTM-31N-ETRS89", {-1, 1, -2, 2}},
        // No root entry.
        {"sense_arrel", {MembreEnv("c/p.pol", Dades(50, 1)), MembreEnv("c/pP.rel", RelEnvPaquet("MinX=1\r\n", srs))}, 1, "", {kIndPaquet, -kIndPaquet, kIndPaquet, -kIndPaquet}},
        // Members kept where their names put them, outside the temporary folder: nothing is written there.
        {"fora",
         {MembreIntacte(W(f + "/fora/l.pol"), 1), MembreIntacte(W(f + "/fora/lP.rel"), 0)}, 1, "",
         {kIndPaquet, -kIndPaquet, kIndPaquet, -kIndPaquet}},
        // The layer's documentation is not in the package.
        {"sense_rel", {MembreEnv("c/p.pol", Dades(50, 1), 1)}, 1, "", {kIndPaquet, -kIndPaquet, kIndPaquet, -kIndPaquet}},
    };
    tvtest::WriteFile(f + "/fora/lP.rel", "the user's own file");
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        std::string paquet = W(CreaPaquet(f + "/" + c.nom, c.membres));
        char id[80] = "x";
        ENVOLUPANT e;
        EXPECT_EQ(DonaSistemaIEnvolupantQXZ(id, &e, paquet.c_str(), nullptr, nullptr, nullptr, nullptr), c.resultat)
            << c.nom << "\n" << TextsCaixes();
        EXPECT_STREQ(id, c.id) << c.nom;
        EsperaEnvPaquet(e, c.esperat, c.nom);
        EXPECT_TRUE(Fitxers(temporal).empty()) << c.nom << ": " << Fitxers(temporal).front();
        EXPECT_EQ(tvtest::ReadFile(f + "/fora/lP.rel"), "the user's own file") << c.nom;
    }
    // A package without a root has no map either.
    ENVOLUPANT e;
    std::string pla = W(CreaPaquet(f + "/pla", {MembreEnv("d/mapa.qxm", "[VISTA_GENERAL]\r\nMinX=1\r\n")}));
    EXPECT_EQ(DonaEnvolupantMapaQXZ(&e, pla.c_str(), nullptr, nullptr, nullptr, nullptr), 1);
    EsperaEnvPaquet(e, {kIndPaquet, -kIndPaquet, kIndPaquet, -kIndPaquet}, "no root");
}

} // namespace
