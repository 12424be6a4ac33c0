// Resolution levels of map-server layers: level files by decreasing resolution, the image format of an
// untiled pyramid, and the tile matrices a tiled pyramid fills, from pyramids written for each case with
// PNG tiles that Python's PIL draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "cataleg_res.h"
#include "cgi/qxs_qxn.h"
#include "rel/nomrel.h"
#include "testenv.h"

namespace {

class NivellsEntrada : public tvtest::CatalegRes {
  protected:
    void SetUp() override
    {
        tvtest::CatalegRes::SetUp();
        carpeta = tvtest::NewFolder("nivells_" + std::to_string(comptador++));
    }
    void TearDown() override
    {
        BuidaEntradaEstil(&e);
        tvtest::CatalegRes::TearDown();
    }
    // A tile of 256 x 256 pixels with its REL envelope: x0, y0 the lower left corner, of side costat.
    void Tessela(const std::string &relatiu, double x0, double y0, double costat)
    {
        const std::string f = carpeta + "/" + relatiu;
        ASSERT_EQ(tvtest::RunCommand("mkdir -p \"$(dirname " + f + ")\" && /usr/bin/python3 -c 'import sys; from PIL import "
                                     "Image; Image.new(\"RGB\", (256, 256)).save(sys.argv[1])' " + f),
                  0)
            << "python3-pil is missing";
        const std::string rel = DonaNomFitxerREL(tvtest::W(f).c_str(), nullptr, 0);
        ASSERT_FALSE(rel.empty());
        char text[256];
        snprintf(text, sizeof text, "[VERSIO]\nVersMetaDades=5\n[EXTENT]\nMinX=%.3f\nMaxX=%.3f\nMinY=%.3f\nMaxY=%.3f\n", x0,
                 x0 + costat, y0, y0 + costat);
        tvtest::WriteFile(tvtest::CommandOutputLines("printf '%s' " + tvtest::QuoteForCommand(rel) +
                                                     " | sed 's|^Z:||; s|\\\\|/|g'")[0],
                          text);
    }
    void Escriu(const std::string &nom, const std::string &text) { tvtest::WriteFile(carpeta + "/" + nom, text); }
    std::string W(const std::string &nom) const { return tvtest::W(carpeta + "/" + nom); }
    std::string carpeta;
    ENTRADA_ESTIL e{};
    static int comptador;
};
int NivellsEntrada::comptador = 0;

TEST_F(NivellsEntrada, UntiledLevelsAndFormat)
{
    Tessela("n/a.png", 0, 0, 100);
    Escriu("n100.lst", "n\\a.png\n");
    Escriu("n50.lst", "\n n\\a.png\n");
    Escriu("n25.lst", "n\\a.png\n");
    Escriu("capa.rel", "[GetMap]\nFitxer_100=n100.lst\nFitxer_25=n25.lst\nFitxer_50=n50.lst\n[GetMap:buit]\nTitle=x\n");
    char format[32] = "";
    ASSERT_EQ(LlegeixNivellsEntradaEstil("GetMap", "Fitxer_", &e, 0, nullptr, nullptr, 0, format, W("capa.rel").c_str()), 0);
    ASSERT_EQ(e.n_nivells, 3u);
    EXPECT_EQ(e.nivells[0].resolucio, 100);
    EXPECT_EQ(e.nivells[1].resolucio, 50);
    EXPECT_EQ(e.nivells[2].resolucio, 25);
    EXPECT_NE(std::string(e.nivells[1].fitxer).find("n50.lst"), std::string::npos);
    EXPECT_EQ(e.resolucio_minima, 25);
    EXPECT_EQ(e.resolucio_maxima, 100);
    EXPECT_STREQ(format, "image/png");
    EXPECT_EQ(e.index_joc, -1);
    BuidaEntradaEstil(&e);
    ASSERT_EQ(LlegeixNivellsEntradaEstil("GetMap:buit", "Fitxer_", &e, 0, nullptr, nullptr, 0, format, W("capa.rel").c_str()), 0);
    EXPECT_EQ(e.n_nivells, 0u);
    EXPECT_EQ(e.resolucio_minima, 0);
    EXPECT_EQ(e.resolucio_maxima, 900000000);
    BuidaEntradaEstil(&e);
    Escriu("tif.lst", "x.tif\n");
    Escriu("tif.rel", "[GetMap]\nFitxer_10=tif.lst\n");
    EXPECT_EQ(LlegeixNivellsEntradaEstil("GetMap", "Fitxer_", &e, 0, nullptr, nullptr, 0, format, W("tif.rel").c_str()), 1);
}

TEST_F(NivellsEntrada, TiledLevelsFillTheirMatrices)
{
    // Level 20: two by two tiles of 5120 m from (400000, 4690000); level 10: one tile of 2560 m.
    for (int c = 0; c < 2; c++)
        for (int f = 0; f < 2; f++) Tessela("t/0/" + std::to_string(c) + std::to_string(f) + ".png", 400000 + c * 5120.0, 4689760 + f * 5120.0, 5120);
    Tessela("t/1/00.png", 400000, 4697440, 2560);
    Escriu("t20.lst", "t\\0\\00.png\nt\\0\\01.png\nt\\0\\10.png\nt\\0\\11.png\n");
    Escriu("t10.lst", "t\\1\\00.png\n");
    Escriu("tessel.rel", "[GetMap]\nFitxer_20=t20.lst\nFitxer_10=t10.lst\n");
    JOC_MATRIUS_TESSELS joc{};
    strcpy(joc.identificador, "UTM31");
    strcpy(joc.crs, "EPSG:25831");
    joc.envolupant = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
    strcpy(e.joc_matrius, "utm31");
    ASSERT_EQ(LlegeixNivellsEntradaEstil("GetMap", "Fitxer_", &e, 1, &joc, nullptr, 0, nullptr, W("tessel.rel").c_str()), 0);
    EXPECT_EQ(e.index_joc, 0);
    ASSERT_EQ(joc.n_matrius, 2u);
    EXPECT_STREQ(joc.matrius[0].identificador, "0");
    EXPECT_STREQ(joc.matrius[1].identificador, "1");
    EXPECT_EQ(joc.matrius[0].amplada_tessela, 256u);
    // 20 m a pixel in metres: 20 x 1000 / 0.28.
    EXPECT_NEAR(joc.matrius[0].denominador_escala, 20 / 0.00028, 1e-6);
    EXPECT_NEAR(joc.matrius[1].denominador_escala, 10 / 0.00028, 1e-6);
    EXPECT_EQ(joc.matrius[0].amplada_matriu, 2u);
    EXPECT_EQ(joc.matrius[0].alcada_matriu, 2u);
    EXPECT_EQ(joc.matrius[1].amplada_matriu, 1u);
    EXPECT_EQ(joc.matrius[0].vora_esquerra, 400000);
    EXPECT_EQ(joc.matrius[0].vora_superior, 4700000);
    EXPECT_EQ(joc.envolupant.MinY, 4689760);
    // Another pyramid naming the same set with another folder for a level: refused.
    BuidaEntradaEstil(&e);
    Tessela("u/z/00.png", 400000, 4689760, 5120);
    Escriu("u20.lst", "u\\z\\00.png\n");
    Escriu("altra.rel", "[GetMap]\nFitxer_20=u20.lst\n");
    strcpy(e.joc_matrius, "UTM31");
    EXPECT_EQ(LlegeixNivellsEntradaEstil("GetMap", "Fitxer_", &e, 1, &joc, nullptr, 0, nullptr, W("altra.rel").c_str()), 1);
    // A set the configuration does not have.
    BuidaEntradaEstil(&e);
    strcpy(e.joc_matrius, "GM");
    EXPECT_EQ(LlegeixNivellsEntradaEstil("GetMap", "Fitxer_", &e, 1, &joc, nullptr, 0, nullptr, W("tessel.rel").c_str()), 1);
    AlliberaJocMatriusTessels(&joc);
}

} // namespace
