// The mosaic's parameter record: its starting state, and the vector mosaic's structuring options, which
// no raster option changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "raster/mosaic2.h"

namespace mosaic_parametres_prova {
namespace {

TEST(MosaicParametres, OpcionsDEstructuracio)
{
    struct Cas {
        OPCIONS_MOSAIC_VECTORIAL o;
        uint32_t paraula;
    };
    const Cas casos[] = {
        {{0, 0, 0, 0, 0, 0}, 64},
        {{0, 0, 1, 1, 1, 0}, 64},  // without opcions_triades the others do not count
        {{0, 1, 1, 1, 0, 0}, 0x48000},
        {{0, 1, 0, 1, 0, 0}, 0x50000},
        {{0, 1, 0, 0, 0, 0}, 0x60000},
        {{0, 1, 0, 0, 1, 0}, 0x20000},
        {{0, 1, 1, 0, 0, 1}, 0x1048000},
        {{0, 0, 0, 0, 0, 1}, 0x1000040},
    };
    for (const Cas &c : casos) EXPECT_EQ(DonaOpcionsEstructuracioMosaic(&c.o), c.paraula) << std::hex << c.paraula;
    OPCIONS_MOSAIC_VECTORIAL o = {};
    EXPECT_EQ(DonaMarcaEstructuracioMosaic(&o), 1);
    o.sense_marca_estructuracio = 1;
    EXPECT_EQ(DonaMarcaEstructuracioMosaic(&o), 0);
}

TEST(MosaicParametres, LesOpcionsRasterNoTocaLesVectorials)
{
    PARAMETRES_MOSAIC p;
    memset(&p, 0x5a, sizeof p);
    InicialitzaParametresMosaic(&p);
    EXPECT_EQ(p.nodata_sortida, -2.9e301);
    EXPECT_EQ(p.n_entrades, 0u);
    EXPECT_EQ(p.noms_entrades, nullptr);
    // Every raster option on: the vector mosaic still structures with its defaults.
    memset(&p.flags, 1, sizeof p.flags);
    EXPECT_EQ(DonaOpcionsEstructuracioMosaic(&p.opcions_vectorials), 64u);
    EXPECT_EQ(DonaMarcaEstructuracioMosaic(&p.opcions_vectorials), 1);
    // And the other way round.
    InicialitzaParametresMosaic(&p);
    memset(&p.opcions_vectorials, 1, sizeof p.opcions_vectorials);
    FLAGS_MOSAIC_RASTER buits = {};
    EXPECT_EQ(memcmp(&p.flags, &buits, sizeof buits), 0);
}

}  // namespace
}  // namespace mosaic_parametres_prova
