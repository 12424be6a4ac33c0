// A missing picture described as a layer fails with its message, and the linear map of a band onto 256
// classes.
#include <gtest/gtest.h>

#include <string>

#include "ajuts_imatges_md.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/imatges_md.h"
#include "rel/BDGneric.h"
#include "img_util.h"

namespace imatges_md_prova {
namespace {

namespace fs = std::filesystem;

TEST_F(ImatgesMD, AMissingPictureFailsWithItsMessage)
{
    METADADES_CAPA *md = nullptr;
    const std::string cami = tvtest::W(dir + "/no.png");
    EXPECT_EQ(CreaDescripcioRasterDesDePNG(cami.c_str(), &md), 1);
    EXPECT_EQ(md, nullptr);
    EXPECT_FALSE(imgtest::Caixa().empty());
}

TEST(BandaAClasses, RangesThatFitAndRangesThatAreMapped)
{
    imgtest::Prepara();
    struct Cas {
        int8_t codi;
        double minim, maxim;
        bool nodata;
        double valor_nodata;
        int esperat;
        double factor, desplacament;
    } casos[] = {
        {1, 0, 200, false, 0, 0, 1, 0},
        {2, -100, 100, false, 0, 1, 255.0 / 201, 100 * 255.0 / 201},
        // A NODATA value outside the range takes a class of its own.
        {1, 0, 255, true, 300, 1, 255.0 / 257, 0},
        {1, 0, 254, false, 0, 0, 1, 0},
        // Real values are always mapped, over their span.
        {4, 0, 200, false, 0, 1, 255.0 / 200, 0},
        {8, 0, 1, false, 0, 1, 255.0, 0},
        // A minimum above the maximum spans 1: the identity when the values are classes already, else mapped.
        {2, 10, 5, false, 0, 0, 1, 0},
        {2, -10, -20, false, 0, 1, 255.0, 2550},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(testing::Message() << int(c.codi) << " " << c.minim << " " << c.maxim);
        METADADES_CAPA *md = CreaMetadadesRaster(2, nullptr, nullptr, 1, nullptr, 10, 10, 1, c.codi, nullptr);
        ASSERT_NE(md, nullptr);
        DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
        b.estadistics.Minim = c.minim;
        b.estadistics.Maxim = c.maxim;
        b.HiHaNoData = c.nodata;
        b.NoData = c.valor_nodata;
        double f = 0, d = 0;
        EXPECT_EQ(CalculaTransformacioLinealBanda(&f, &d, md, 0, 255), c.esperat);
        EXPECT_DOUBLE_EQ(f, c.factor);
        EXPECT_DOUBLE_EQ(d, c.desplacament);
        AlliberaMetadades(md);
    }
}

} // namespace
} // namespace imatges_md_prova
