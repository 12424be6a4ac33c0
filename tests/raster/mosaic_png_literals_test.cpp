// Pictures and rasters are not mixed in one mosaic: a raster into a PNG, or a PNG into a raster, is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ajuts_mosaic_png.h"
#include "raster/mosaic2.h"
#include "img_util.h"
#include "mosaic_util.h"

namespace mosaic_png_prova {
namespace {

namespace fs = std::filesystem;

TEST_F(MosaicPng, ImatgesIRastersNoEsBarregen)
{
    Entrades();
    mosaictest::Capa c = {"c.img", 1, 3, 2, 1000, 2000, 10, {1, 2, 3, 4, 5, 6}};
    mosaictest::Escriu(dir, c);
    struct Cas {
        const char *nom;
        const char *extensio;
    };
    // A raster into a PNG mosaic, a PNG into an ".img" one.
    for (const Cas &cas : {Cas{"c.img", ".png"}, Cas{"a.png", ".img"}}) {
        SCOPED_TRACE(cas.nom);
        tvtest::ResetUser();
        std::vector<mosaictest::Capa> capes = {{cas.nom, 0, 3, 2, 1000, 2000, 10, {}}};
        mosaictest::Parametres par(dir, capes, std::string("m") + cas.extensio);
        par.extensio = cas.extensio;
        par.p.extensio_sortida = par.extensio.data();
        EXPECT_EQ(FesMosaic(&par.p), 1);
        EXPECT_EQ(imgtest::Caixa(), "Still not implemented. --> " + tvtest::W(dir + "/" + cas.nom));
        EXPECT_FALSE(fs::exists(dir + "/m" + cas.extensio));
    }
}

}  // namespace
}  // namespace mosaic_png_prova
