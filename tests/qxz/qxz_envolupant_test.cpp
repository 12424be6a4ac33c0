// The extent of a packaged map read from its view with only the map extracted; a map without a whole view
// needs its layers' envelopes, which this build says are not available; a package without a root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "geometry/env.h"
#include "qxz/empaqueta.h"
#include "qxz/qxz_envolupant.h"

#include "ajuts_extreu.h"
#include "testenv.h"

TEST(EnvolupantPaquet, ExtentOfAPackagedMapFromItsView)
{
    Taules();
    std::string f = tvtest::NewFolder("envolupant_paquet");
    tvtest::WriteFile(f + "/d/capa.img", Dades(3000, 5));
    tvtest::WriteFile(f + "/d/capa.doc", "file title  : Capa\r\n");
    struct Cas {
        const char *vista;
        int resultat;
        ENVOLUPANT esperat;
        bool no_disponible;
    } casos[] = {
        {"MinX=402000.5\r\nMaxX=410000\r\nMinY=4590000\r\nMaxY=4600000.25\r\n", 0, {402000.5, 410000, 4590000, 4600000.25}, false},
        // Without MaxX the view is not whole (its MinX goes too): the layers' envelopes are needed.
        {"MinX=402000.5\r\nMinY=4590000\r\nMaxY=4600000.25\r\n", 1, {VALOR_INDEFINIT, -VALOR_INDEFINIT, 4590000, 4600000.25}, true},
    };
    for (const Cas &c : casos) {
        tvtest::ResetUser();
        tvtest::WriteFile(f + "/d/mapa.qxm", std::string("[VISTA_GENERAL]\r\n") + c.vista + "[RASTER_1]\r\nFitxer=capa.img\r\n");
        std::string paquet = W(f + "/mapa.qxz");
        ASSERT_EQ(EmpaquetaConjuntDades(paquet.c_str(), W(f + "/d/mapa.qxm").c_str(), nullptr, 0, nullptr,
                                        UBICACIO_QXZ_CAMI, 6, "", EMPAQUETA_CONJUNT, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, 0, nullptr),
                  0);
        ENVOLUPANT e;
        EXPECT_EQ(DonaEnvolupantMapaQXZ(&e, paquet.c_str(), nullptr, nullptr, nullptr, nullptr), c.resultat) << c.vista;
        ENVOLUPANT s;
        EXPECT_EQ(DonaSistemaIEnvolupantQXZ(nullptr, &s, paquet.c_str(), nullptr, nullptr, nullptr, nullptr), c.resultat);
        for (const ENVOLUPANT *x : {&e, &s}) {
            EXPECT_EQ(x->MinX, c.esperat.MinX);
            EXPECT_EQ(x->MaxX, c.esperat.MaxX);
            EXPECT_EQ(x->MinY, c.esperat.MinY);
            EXPECT_EQ(x->MaxY, c.esperat.MaxY);
        }
        if (c.no_disponible) {
            ASSERT_EQ(tvtest::User().boxes.size(), 2u) << TextsCaixes();
            EXPECT_NE(TextsCaixes().find("CalculaEnvolupantRaster"), std::string::npos);
        } else {
            EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
        }
        // Nothing asked: nothing done.
        EXPECT_EQ(DonaSistemaIEnvolupantQXZ(nullptr, nullptr, paquet.c_str(), nullptr, nullptr, nullptr, nullptr), 0);
    }
    // A package whose entries have no root: no map to read.
    tvtest::ResetUser();
    std::string pla = W(f + "/pla.qxz"), patro = W(f + "/d");
    PATRO_EMPAQUETA_QXZ p{pla.c_str(), patro.c_str(), 0, nullptr, UBICACIO_QXZ_CAMI, 6, nullptr, 0, nullptr, nullptr};
    ASSERT_EQ(EmpaquetaPatroFitxers(&p), 0);
    ENVOLUPANT e;
    EXPECT_EQ(DonaEnvolupantMapaQXZ(&e, pla.c_str(), nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(e.MinX, VALOR_INDEFINIT);
    EXPECT_EQ(DonaSistemaIEnvolupantQXZ(nullptr, &e, pla.c_str(), nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << TextsCaixes();
}
