// The fixture of the JPEG and GIF mosaic tests: the two layers, GIF and JPEG inputs written through our writers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "general/fitxer.h"
#include "jpeg/gif_qx.h"
#include "jpeg/jpeg_qx.h"
#include "metadata/bandesmd.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/mosaic2.h"
#include "rel/BDGneric.h"
#include "img_util.h"
#include "mosaic_util.h"

namespace mosaic_jpeg_gif_prova {

namespace fs = std::filesystem;

// Two layers of 4 x 3 cells 10 wide: a from (1000, 2000), b from (1020, 1990), so that b covers the right
// half of a one row lower and sticks out to the right and below. Values from the top row; 0 is no value.
inline const std::vector<double> kValorsA = {1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5};
inline const std::vector<double> kValorsB = {6, 0, 7, 1, 0, 2, 3, 0, 4, 5, 6, 7};

// Eight colours, entry 0 transparent.
inline const unsigned char kPaleta[3][8] = {{0, 255, 0, 0, 255, 0, 255, 128},
                                     {0, 0, 255, 0, 255, 255, 0, 128},
                                     {0, 0, 0, 255, 0, 255, 255, 128}};

inline std::string Q(const std::string &s) { return "'" + s + "'"; }

class MosaicJpegGif : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("mosaic_jpeg_gif");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string L(const std::string &nom) const { return dir + "/" + nom; }

    // The REL of a picture of 4 x 3 cells 10 wide from (x, y): one band, or three colour bands.
    void Documenta(const std::string &nom, uint32_t bandes, double x, double y)
    {
        const std::string cami = tvtest::W(L(nom));
        METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", bandes, cami.c_str(), 4, 3,
                                                 bandes == 1 ? 1 : 0, 1, nullptr);
        ASSERT_TRUE(md) << imgtest::Caixa();
        BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            bd->banda[i].DescEspacial.env = {x, x + 40, y, y + 30};
            bd->banda[i].AmpladaCella = bd->banda[i].AlcadaCella = 10;
        }
        ActualitzaMetadadesGlobalsDeBandes(md);
        ActualitzaExtensioGlobal(md);
        ASSERT_EQ(EscriuMetadades(cami.c_str(), md, 0), 0) << imgtest::Caixa();
        AlliberaMetadades(md);
    }

    // A GIF of 4 x 3 indices with the eight colours (entry 0 transparent), or with entries 1 to 7 in
    // reverse order and the indices reversed with them (the same colours through another table).
    void Gif(const std::string &nom, const std::vector<double> &valors, double x, double y, bool invertida)
    {
        unsigned char r[8], g[8], b[8];
        for (int i = 0; i < 8; i++) {
            const int k = invertida && i > 0 ? 8 - i : i;
            r[i] = kPaleta[0][k], g[i] = kPaleta[1][k], b[i] = kPaleta[2][k];
        }
        FILE *f = ObreFitxer(tvtest::W(L(nom)).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ESCRIPTOR_GIF *e = ObreEscripturaGIF(f, nom.c_str(), r, g, b, 8, 1, 0, 4, 3);
        ASSERT_NE(e, nullptr) << imgtest::Caixa();
        for (int fila = 0; fila < 3; fila++) {
            unsigned char index[4];
            for (int c = 0; c < 4; c++) {
                const int v = (int)valors[(size_t)fila * 4 + c];
                index[c] = (unsigned char)(invertida && v > 0 ? 8 - v : v);
            }
            unsigned char *plans[1] = {index};
            ASSERT_EQ(EscriuFilaGIF(e, plans), 0);
        }
        ASSERT_EQ(TancaEscripturaGIF(e), 0);
        fclose(f);
        Documenta(nom, 1, x, y);
    }

    // A JPEG of 4 x 3 pixels at quality 90: grey, or in colour (red the value, green and blue from it).
    void Jpeg(const std::string &nom, const std::vector<int> &grisos, double x, double y, bool color = false)
    {
        FILE *f = ObreFitxer(tvtest::W(L(nom)).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const int bandes = color ? 3 : 1;
        ESCRIPTOR_JPEG *e = ObreEscripturaJPEG(f, nom.c_str(), bandes, 90, 4, 3, 0, nullptr);
        ASSERT_NE(e, nullptr) << imgtest::Caixa();
        for (int fila = 0; fila < 3; fila++) {
            unsigned char r[4], g[4], b[4];
            for (int c = 0; c < 4; c++) {
                const int v = grisos[(size_t)fila * 4 + c];
                r[c] = (unsigned char)v, g[c] = (unsigned char)(255 - v), b[c] = (unsigned char)(v / 2 + 60);
            }
            unsigned char *plans[3] = {r, g, b};
            ASSERT_EQ(EscriuFilaJPEG(e, plans), 0);
        }
        ASSERT_EQ(TancaEscripturaJPEG(e), 0);
        fclose(f);
        Documenta(nom, (uint32_t)bandes, x, y);
    }

    // Runs a mosaic of the inputs into the output (its extension gives the kind).
    int Mosaic(const std::vector<std::string> &entrades, const std::string &sortida, int16_t qualitat = 0,
               bool escacs = false)
    {
        std::vector<mosaictest::Capa> capes;
        for (const std::string &e : entrades) capes.push_back({e, 0, 4, 3, 0, 0, 10, {}});
        mosaictest::Parametres par(dir, capes, sortida);
        par.extensio = sortida.substr(sortida.rfind('.'));
        par.p.extensio_sortida = par.extensio.data();
        par.p.qualitat_jpeg = qualitat;
        par.p.flags.transparencia_escacs = escacs;
        return FesMosaic(&par.p);
    }

    // What Pillow reads: "w h", then one line per pixel (the index for palette pictures, else r,g,b); with
    // paleta, the line of the first 24 palette components follows the size.
    std::vector<std::string> Pillow(const std::string &nom, bool paleta)
    {
        const std::string codi =
            paleta ? "im = Image.open(sys.argv[1]); print(im.size[0], im.size[1]); "
                     "print(','.join(str(v) for v in im.getpalette()[:24])); "
                     "[print(p) for p in im.getdata()]"
                   : "im = Image.open(sys.argv[1]).convert('RGB'); print(im.size[0], im.size[1]); "
                     "[print('%d,%d,%d' % p) for p in im.getdata()]";
        return tvtest::CommandOutputLines("/usr/bin/python3 -c \"import sys; from PIL import Image; " + codi +
                                          "\" " + Q(L(nom)) + " 2>&1");
    }

    // The cells of an ".img" mosaic of bytes.
    std::vector<int> CellesImg(const std::string &nom)
    {
        std::vector<int> v;
        for (unsigned char c : tvtest::ReadFile(L(nom))) v.push_back(c);
        return v;
    }

    // djpeg decodes our JPEG as cjpeg's JPEG of the expected pixels at that quality (and not as nothing).
    void MateixaDescodificacio(const std::string &nostre, int qualitat, const std::string &esperat)
    {
        const std::string a = tvtest::CommandOutput("djpeg -pnm " + Q(nostre) + " | md5sum");
        const std::string b = tvtest::CommandOutput("cjpeg -quality " + std::to_string(qualitat) + " " + Q(esperat) +
                                                    " | djpeg -pnm | md5sum");
        EXPECT_EQ(a, b) << nostre;
        EXPECT_NE(a.substr(0, 32), "d41d8cd98f00b204e9800998ecf8427e") << "empty decoding of " << nostre;
    }

    std::string dir;
    tvtest::ResWorkFolder res;
};

}  // namespace mosaic_jpeg_gif_prova
