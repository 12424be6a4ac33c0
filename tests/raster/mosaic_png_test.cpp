// PNG mosaics: pixels blended by their alpha over what earlier inputs and the transparent white
// background left, the checkerboard transparency, and the outputs read back by Pillow.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "general/fitxer.h"
#include "jpeg/png_qx.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/mosaic2.h"
#include "rel/BDGneric.h"
#include "img_util.h"
#include "mosaic_util.h"
#include "ajuts_mosaic_png.h"

namespace mosaic_png_prova {
namespace {

namespace fs = std::filesystem;

TEST_F(MosaicPng, PixelsBarrejatsPerLaSevaAlfa)
{
    if (!imgtest::HiHaPillow()) return;
    Entrades();
    struct Cas {
        bool escacs;
        std::vector<std::string> esperat;
    };
    // Each channel, alpha too: min(out x (255 - a) + source x a, 65025) / 255, in integers; the background
    // is (255, 255, 255, 0). With the checkerboard, pixels whose row plus column is odd are that background.
    const Cas casos[] = {
        {false,
         {"4 2", "10,20,30,255", "120,75,54,191", "70,80,90,255", "5,6,7,255", "100,110,120,255", "9,9,9,255",
          "205,205,205,191", "132,133,133,64"}},
        {true,
         {"4 2", "10,20,30,255", "255,255,255,0", "70,80,90,255", "255,255,255,0", "255,255,255,0", "9,9,9,255",
          "255,255,255,0", "132,133,133,64"}},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.escacs);
        std::vector<mosaictest::Capa> capes = {{"a.png", 0, 3, 2, 1000, 2000, 10, {}},
                                               {"b.png", 0, 3, 2, 1010, 2000, 10, {}}};
        mosaictest::Parametres par(dir, capes, "m.png");
        par.extensio = ".png";
        par.p.extensio_sortida = par.extensio.data();
        par.p.flags.transparencia_escacs = cas.escacs;
        ASSERT_EQ(FesMosaic(&par.p), 0) << testing::PrintToString(imgtest::Caixes());
        EXPECT_EQ(Pillow("m.png"), cas.esperat);
    }
}

// Pictures without documentation of their own: each one after the first takes the first's, placed by the
// envelope the caller gives and sized by its picture; no documentation is merged or written. One that
// cannot be read stops the mosaic with the name.
TEST_F(MosaicPng, ImatgesSenseMetadadesPropies)
{
    if (!imgtest::HiHaPillow()) return;
    Entrades();
    fs::rename(dir + "/b.png", dir + "/c.png");
    fs::remove(dir + "/bG.rel");
    ASSERT_FALSE(fs::exists(dir + "/cG.rel"));
    std::vector<ENVOLUPANT> env = {{1000, 1030, 2000, 2020}, {1010, 1040, 2000, 2020}, {1010, 1040, 2000, 2020}};
    struct Cas {
        std::vector<std::string> entrades;
        int resultat;
        std::string caixa;
    };
    const Cas casos[] = {
        {{"a.png", "c.png"}, 0, ""},
        {{"a.png", "c.png", "falta.png"}, 1, "Cannot open " + tvtest::W(dir + "/falta.png") + " file."},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.entrades.size());
        tvtest::ResetUser();
        std::vector<mosaictest::Capa> capes;
        for (const std::string &e : cas.entrades) capes.push_back({e, 0, 3, 2, 0, 0, 10, {}});
        mosaictest::Parametres par(dir, capes, "m.png");
        par.extensio = ".png";
        par.p.extensio_sortida = par.extensio.data();
        par.p.env_entrades = env.data();
        par.p.flags.imatges_sense_metadades = 1;
        ASSERT_EQ(FesMosaic(&par.p), cas.resultat) << testing::PrintToString(imgtest::Caixes());
        EXPECT_EQ(imgtest::Caixa(), cas.caixa);
        EXPECT_FALSE(fs::exists(dir + "/mG.rel"));
        if (cas.resultat != 0) {
            EXPECT_FALSE(fs::exists(dir + "/m.png"));
            continue;
        }
        EXPECT_EQ(Pillow("m.png"), (std::vector<std::string>{"4 2", "10,20,30,255", "120,75,54,191", "70,80,90,255",
                                                               "5,6,7,255", "100,110,120,255", "9,9,9,255",
                                                               "205,205,205,191", "132,133,133,64"}));
        fs::remove(dir + "/m.png");
    }
}

}  // namespace
}  // namespace mosaic_png_prova
