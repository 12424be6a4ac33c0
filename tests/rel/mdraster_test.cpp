// The record of a raster without REL: band names, channels, grid and defaults; the layer values taken by
// majority over the bands; and such a record written to a REL and read back equal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "metadata/bandesmd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/BDGneric_rel.h"
#include "metadata/mdraster.h"
#include "rel/tipusdada.h"
#include "relfix.h"

namespace {

// Gives null unless the record exists and its table is a band table, so each caller asserts the
// result before reading bands. The pointer belongs to md: AlliberaMetadades is the only release
// the tests make for it.
const BD_GENERICA *BandesDeRecord(const METADADES_CAPA *md)
{
    return md && md->taula.TipusBD == BD_BANDES ? (const BD_GENERICA *)md->taula.descriptor : nullptr;
}

class MetadadesRaster : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
    }
};

TEST_F(MetadadesRaster, NamesAndChannelsOfTheBands)
{
    // The two lists hold the expected descriptor and nom of each band. They differ only for a
    // single unnumbered band, keyed BW but named B&W. Past R, G, B and K an unnumbered band takes
    // its one-based position, so the fifth is "5".
    struct Cas {
        uint32_t n;
        int numerades;
        std::vector<std::string> claus, noms;
    } casos[] = {
        {1, 0, {"BW"}, {"B&W"}},
        {1, 1, {"1"}, {"1"}},
        {3, 0, {"R", "G", "B"}, {"R", "G", "B"}},
        {5, 0, {"R", "G", "B", "K", "5"}, {"R", "G", "B", "K", "5"}},
        {3, 1, {"1", "2", "3"}, {"1", "2", "3"}},
    };
    relfix::Carpeta c("mdraster_noms");
    // One byte of content is no real JPEG, so the 100 by 50 grid checked below can only come from
    // the arguments.
    tvtest::WriteFile(c.Linux() + "/foto.jpg", "x");
    std::string fitxer = c.Cami("foto.jpg");
    for (const Cas &k : casos) {
        SCOPED_TRACE(std::to_string(k.n) + (k.numerades ? " numbered" : " colours"));
        METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, nullptr, "m", k.n, fitxer.c_str(), 100, 50, k.numerades, 1, nullptr);
        ASSERT_TRUE(md);
        const BD_GENERICA *bd = BandesDeRecord(md);
        ASSERT_TRUE(bd);
        // The count must match before the loop, which indexes both the bands and the expected
        // lists up to k.n.
        ASSERT_EQ(bd->nBandes, k.n);
        for (uint32_t i = 0; i < k.n; i++) {
            const DESCRIPCIO_BANDA &b = bd->banda[i];
            EXPECT_EQ(std::string(b.descriptor), k.claus[i]);
            EXPECT_EQ(std::string(b.nom), k.noms[i]);
            // Channels count from zero while numbered names count from one: band "1" has canal 0.
            EXPECT_EQ(b.canal, i);
            EXPECT_EQ(std::string(b.NomFitxer), fitxer);
            EXPECT_EQ(b.columnes, 100);
            EXPECT_EQ(b.files, 50);
            // With cells of side 1, 100 columns reach MaxX 100 and 50 rows reach MaxY 50.
            EXPECT_EQ(b.DescEspacial.env.MaxX, 100.0);
            EXPECT_EQ(b.DescEspacial.env.MaxY, 50.0);
            EXPECT_EQ(b.AmpladaCella, 1.0);
            EXPECT_STREQ(b.unitats, "DN");
            // A JPEG file gives its bands the JPEG byte type, whatever type was asked.
            ASSERT_TRUE(b.TipusDada);
            EXPECT_EQ(b.TipusDada->codi, 11);
        }
        EXPECT_EQ(md->VisioGeneral.objects, 'I');
        EXPECT_EQ(md->VisioGeneral.AspectesTecnics.columns, 100);
        EXPECT_EQ(md->VisioGeneral.AspectesTecnics.rows, 50);
        EXPECT_EQ(md->DescEspacial.env.MaxX, 100.0);
        // The title is the whole path less its extension, not just the file name.
        EXPECT_STREQ(md->identificacio.DatasetTitle[0], c.Cami("foto").c_str());
        EXPECT_NE(md->FileIdentifier[0], 0);
        EXPECT_NE(md->VisioGeneral.CreationDate.inici.any, 0);
        AlliberaMetadades(md);
    }
}

TEST_F(MetadadesRaster, WithoutDataFileOrUnits)
{
    METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, nullptr, nullptr, 2, nullptr, 10, 20, 1, 1, "K");
    ASSERT_TRUE(md);
    const BD_GENERICA *bd = BandesDeRecord(md);
    ASSERT_TRUE(bd);
    for (uint32_t i = 0; i < bd->nBandes; i++) {
        // A null pointer, not an empty text, so it cannot be turned into a std::string as the
        // previous test does.
        EXPECT_EQ(bd->banda[i].NomFitxer, nullptr);
        EXPECT_STREQ(bd->banda[i].unitats, "K");
    }
    EXPECT_EQ(md->FileIdentifier[0], 0);
    EXPECT_EQ(md->identificacio.DatasetTitle[0][0], 0);
    EXPECT_EQ(md->VisioGeneral.CreationDate.inici.any, 0);
    EXPECT_STREQ(md->SRH.unitats, "pixels");
    AlliberaMetadades(md);
}

// Written as a REL and read back with the same record: the same band table.
TEST_F(MetadadesRaster, WrittenAndReadBack)
{
    relfix::Carpeta c("mdraster_rel");
    // 15000 bytes: one per cell for three bands of 100 by 50.
    tvtest::WriteFile(c.Linux() + "/capa.img", std::string(100 * 50 * 3, '\1'));
    std::string fitxer = c.Cami("capa.img");
    METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, nullptr, "m", 3, fitxer.c_str(), 100, 50, 1, 1, nullptr);
    ASSERT_TRUE(md);
    std::string rel = c.Fitxer("capaI.rel", "");
    ASSERT_EQ(EscriuBDGenericaAREL((BD_GENERICA *)md->taula.descriptor, rel.c_str(), md, 0), 0) << tvtest::DarreraCaixa();
    // No section, key or value is named, so no entry is written; in the Windows profile functions
    // this form flushes the cached file, here before it is read back.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    uint32_t errors = 0;
    // The table read back is separate from the one md holds, so it has its own release below.
    BD_GENERICA *llegida = LlegeixBDGenericaDeREL(rel.c_str(), md, &errors, 0);
    ASSERT_TRUE(llegida) << tvtest::DarreraCaixa();
    EXPECT_EQ(ComparaBDGenerica(BandesDeRecord(md), llegida, 0), 0);
    AlliberaBDGenerica(llegida);
    AlliberaMetadades(md);
    OblidaFitxerINI(rel.c_str());
}

// The layer's values are those most bands share, the first of equally frequent ones; units come from
// quantitative continuous bands only.
TEST_F(MetadadesRaster, LayerValuesByMajority)
{
    // In the first row 20 occurs twice and beats the earlier 10; in the second all three differ,
    // so the first, 10, stays. That row expects empty units although band 0 has treatment 3, since
    // treatment 1 outnumbers it two to one.
    struct Cas {
        std::vector<double> resolucions;
        std::vector<uint8_t> tractaments;
        double resolucio;
        const char *unitats;
    } casos[] = {
        {{10, 20, 20}, {3, 3, 3}, 20, "u0"},
        {{10, 20, 30}, {3, 1, 1}, 10, ""},
        {{7}, {3}, 7, "u0"},
    };
    for (const Cas &k : casos) {
        // Both vectors of a row need the same length, as n comes from the resolutions alone.
        uint32_t n = uint32_t(k.resolucions.size());
        METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, nullptr, "m", n, nullptr, 10, 10, 1, 1, nullptr);
        ASSERT_TRUE(md);
        BD_GENERICA *bd = (BD_GENERICA *)md->taula.descriptor;
        for (uint32_t i = 0; i < n; i++) {
            bd->banda[i].resolucio = k.resolucions[i];
            bd->banda[i].TractamentVariable = k.tractaments[i];
            // Distinct units per band show which band the layer's units came from: "u0" is the
            // first.
            snprintf(bd->banda[i].unitats, sizeof bd->banda[i].unitats, "u%u", i);
        }
        // Has to follow the edits to all the bands, since it derives the layer's values from them.
        ActualitzaMetadadesGlobalsDeBandes(md);
        EXPECT_EQ(md->SRH.resolution, k.resolucio);
        EXPECT_STREQ(bd->unitats, k.unitats);
        AlliberaMetadades(md);
    }
}

} // namespace
