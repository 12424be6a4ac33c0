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

namespace mosaic_png_prova {
namespace {

namespace fs = std::filesystem;

struct Pixel {
    int r, g, b, a;
};

class MosaicPng : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("mosaic_png");
    }
    void TearDown() override { fs::remove_all(dir); }

    // A PNG of 3 x 2 pixels (top row first) and its REL: three colour bands, cells 10 wide, lower-left corner
    // at (x, 2000).
    void Png(const std::string &nom, double x, const std::vector<Pixel> &pixels)
    {
        const std::string cami = dir + "/" + nom;
        FILE *f = ObreFitxer(tvtest::W(cami).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ESCRIPTOR_PNG *e = ObreEscripturaPNG(f, nom.c_str());
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(EscriuCapcaleraPNG(e, 3, 2), 0);
        for (int r = 0; r < 2; r++) {
            unsigned char fila[12];
            for (int c = 0; c < 3; c++) {
                const Pixel &p = pixels[(size_t)r * 3 + c];
                fila[c * 4] = (unsigned char)p.r, fila[c * 4 + 1] = (unsigned char)p.g;
                fila[c * 4 + 2] = (unsigned char)p.b, fila[c * 4 + 3] = (unsigned char)p.a;
            }
            ASSERT_EQ(EscriuFilaPNG(e, fila), 0);
        }
        ASSERT_EQ(TancaEscripturaPNG(e), 0);
        fclose(f);
        METADADES_CAPA *md =
            CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 3, tvtest::W(cami).c_str(), 3, 2, 0, 1, nullptr);
        ASSERT_TRUE(md) << imgtest::Caixa();
        BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            bd->banda[i].DescEspacial.env = {x, x + 30, 2000, 2020};
            bd->banda[i].AmpladaCella = bd->banda[i].AlcadaCella = 10;
        }
        ActualitzaMetadadesGlobalsDeBandes(md);
        ActualitzaExtensioGlobal(md);
        ASSERT_EQ(EscriuMetadades(tvtest::W(cami).c_str(), md, 0), 0) << imgtest::Caixa();
        AlliberaMetadades(md);
    }
    // The pixels of a PNG as Pillow reads them, "r,g,b,a" each.
    std::vector<std::string> Pillow(const std::string &nom)
    {
        const std::string ordre = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                  "im = Image.open(sys.argv[1]).convert('RGBA'); "
                                  "print(im.size[0], im.size[1]); "
                                  "[print('%d,%d,%d,%d' % p) for p in im.getdata()]\" '" +
                                  dir + "/" + nom + "' 2>&1";
        std::vector<std::string> v;
        const std::string s = tvtest::CommandOutput(ordre);
        size_t p = 0;
        for (size_t q; (q = s.find('\n', p)) != std::string::npos; p = q + 1) v.push_back(s.substr(p, q - p));
        return v;
    }
    void Entrades()
    {
        Png("a.png", 1000, {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255},
                            {100, 110, 120, 255}, {130, 140, 150, 255}, {160, 170, 180, 255}});
        Png("b.png", 1010, {{200, 100, 50, 128}, {1, 2, 3, 0}, {5, 6, 7, 255},
                            {9, 9, 9, 255}, {250, 240, 230, 128}, {11, 12, 13, 128}});
    }

    std::string dir;
    tvtest::ResWorkFolder res;  // the product's tables where the documentation needs them
};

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
