// Rasters exported as PNG on what needs no outside reader: the REL that documents the PNG as three colour
// bands, and exports that fail leaving no PNG behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ajuts_raster_png.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "img_util.h"

namespace raster_png_prova {
namespace {

namespace fs = std::filesystem;

TEST_F(RasterPNG, RelDocumentsThreeColourBandsOfThePng)
{
    const double nodata = 0;
    struct Cas {
        const char *nom;
        std::vector<Banda> bandes; // those documented in the first file's REL
        const char *a, *b, *c;
    } casos[] = {
        {"grey", {{"gris.img", imgtest::Bytes({1, 2})}}, "gris.img", nullptr, nullptr},
        // The green file has no band in the REL: the PNG's REL still gets three.
        {"composition, green undocumented", {{"r.img", imgtest::Bytes({1, 2})}, {"b.img", imgtest::Bytes({5, 6})}},
         "r.img", "g.img", "b.img"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::WriteFile(L("g.img"), imgtest::Bytes({3, 4}));
        Documenta(c.bandes, 2, 1, 1, &nodata, 0, 10);
        ASSERT_EQ(Exporta(c.a, c.b, c.c), 0) << imgtest::Caixa();
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(LlegeixMetadades(Wc("sortida.png").c_str(), &md, nullptr, 0) & MD_ERROR, 0) << imgtest::Caixa();
        ASSERT_TRUE(md);
        const BD_GENERICA *bd = static_cast<const BD_GENERICA *>(md->taula.descriptor);
        ASSERT_TRUE(bd);
        ASSERT_EQ(bd->nBandes, 3u);
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_STREQ(bd->banda[i].NomFitxer, Wc("sortida.png").c_str());
            EXPECT_EQ(bd->banda[i].canal, i);
            EXPECT_EQ(bd->banda[i].estadistics.Minim, 0.0);
            EXPECT_EQ(bd->banda[i].estadistics.Maxim, 255.0);
        }
        if (!c.b) {
            EXPECT_STREQ(bd->banda[0].descripcio[0], "Red [R]");
            EXPECT_STREQ(bd->banda[1].descripcio[0], "Green [G]");
            EXPECT_STREQ(bd->banda[2].descripcio[0], "Blue [B]");
            EXPECT_EQ(bd->banda[0].TipusDada->codi, 11);
        }
        AlliberaMetadades(md);
    }
}

TEST_F(RasterPNG, FailedExportLeavesNoPng)
{
    const double nodata = 0;
    Documenta({{"curt.img", imgtest::Bytes({1, 2, 3, 4, 5})}}, 3, 2, 1, &nodata, 0, 255);
    Documenta({{"real.img", Reals({1, 2})}}, 2, 1, 4, nullptr, 0, 10);
    struct Cas {
        const char *nom, *a, *b;
        const char *missatge; // part of the box shown
    } casos[] = {
        {"short last row", "curt.img", nullptr, "Error reading"},
        {"palette missing", "curt.img", "cap.dbf", "cap.dbf"},
        // Grey levels are bytes: a real band without palette is refused, not read past its row.
        {"real band in grey", "real.img", nullptr, "Cannot continue."},
        {"band without REL", "sense.img", nullptr, nullptr},
    };
    tvtest::WriteFile(L("sense.img"), imgtest::Bytes({1}));
    const std::string abans = Contingut();
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        imgtest::Prepara();
        EXPECT_EQ(Exporta(c.a, c.b, nullptr), 1);
        EXPECT_EQ(Contingut(), abans);
        if (c.missatge) {
            EXPECT_NE(imgtest::Caixa().find(c.missatge), std::string::npos) << imgtest::Caixa();
        }
    }
    // A PNG already there stays whole when the new one cannot be written.
    tvtest::WriteFile(L("sortida.png"), "antic");
    EXPECT_EQ(Exporta("curt.img", nullptr, nullptr), 1);
    EXPECT_EQ(tvtest::ReadFile(L("sortida.png")), "antic");
}

} // namespace
} // namespace raster_png_prova
