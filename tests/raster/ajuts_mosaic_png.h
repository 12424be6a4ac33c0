// The fixture of the PNG mosaic tests: PNG inputs written through our writer, with their RELs.
#pragma once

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
#include "rel/BDGneric.h"
#include "img_util.h"

namespace mosaic_png_prova {

namespace fs = std::filesystem;

// Builds small RGBA PNG inputs with georeferenced metadata beside them, and reads result pictures
// back through Pillow, a decoder independent of the writer used here. SetUp prepares the
// environment and makes the folder that the other methods build their paths on, and TearDown
// deletes it. Entrades calls Png twice to lay down two overlapping pictures. A test then compares
// the text lines from Pillow with the pixels it expects.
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
        // The pixels vector must hold at least 6 entries, since both rows of three are read
        // without a bounds check.
        const std::string cami = dir + "/" + nom;
        FILE *f = ObreFitxer(tvtest::W(cami).c_str(), "wb");
        // A failed ASSERT leaves only this helper, not the calling test, which goes on without the
        // file or its REL.
        ASSERT_NE(f, nullptr);
        ESCRIPTOR_PNG *e = ObreEscripturaPNG(f, nom.c_str());
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(EscriuCapcaleraPNG(e, 3, 2), 0);
        for (int r = 0; r < 2; r++) {
            unsigned char fila[12];
            for (int c = 0; c < 3; c++) {
                // Samples are interleaved as r, g, b, a: pixel 4 is row 1, column 1, and fills
                // bytes 4 to 7 of its row.
                const Pixel &p = pixels[(size_t)r * 3 + c];
                fila[c * 4] = (unsigned char)p.r, fila[c * 4 + 1] = (unsigned char)p.g;
                fila[c * 4 + 2] = (unsigned char)p.b, fila[c * 4 + 3] = (unsigned char)p.a;
            }
            ASSERT_EQ(EscriuFilaPNG(e, fila), 0);
        }
        ASSERT_EQ(TancaEscripturaPNG(e), 0);
        // The PNG has to be closed before the stream, because closing it still works on f, which
        // this method opened and owns.
        fclose(f);
        METADADES_CAPA *md =
            CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 3, tvtest::W(cami).c_str(), 3, 2, 0, 1, nullptr);
        ASSERT_TRUE(md) << imgtest::Caixa();
        BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
        // Each band gets the same extent, 3 x 10 wide and 2 x 10 high. The global metadata is
        // refreshed from the bands afterwards, so these values must be set before those calls.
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
        // The size is printed first, so element 0 of the result is "3 2" for such a picture and
        // the pixels start at element 1. Standard error is merged in, so a Python failure shows up
        // in the compared lines.
        const std::string ordre = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                  "im = Image.open(sys.argv[1]).convert('RGBA'); "
                                  "print(im.size[0], im.size[1]); "
                                  "[print('%d,%d,%d,%d' % p) for p in im.getdata()]\" '" +
                                  dir + "/" + nom + "' 2>&1";
        std::vector<std::string> v;
        const std::string s = tvtest::CommandOutput(ordre);
        size_t p = 0;
        // Only text ended by a newline becomes an element; a last piece without one is dropped.
        for (size_t q; (q = s.find('\n', p)) != std::string::npos; p = q + 1) v.push_back(s.substr(p, q - p));
        return v;
    }
    // a spans x 1000 to 1030 and b 1010 to 1040 over the same rows, so b's first two columns lie
    // on a's last two. There b has alpha 128 and 0 above, 255 and 128 below.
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

}  // namespace mosaic_png_prova
