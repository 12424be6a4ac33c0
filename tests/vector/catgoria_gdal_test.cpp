// Raster documentation against GDAL's IDRISI driver: gdalinfo reads the ".rdc" our writer wrote beside an
// ".rst", and our reader reads the ".rdc" that gdal_translate wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ajuts_vector.h"
#include "metadata/catgoria.h"
#include "testenv.h"

namespace {

// Writes a small byte raster with its documentation, has gdalinfo read it, converts it with
// gdal_translate and loads the converted documentation with our own reader. The two directions
// form one chain: b.rst is made from a.rst, so a failure in writing the first also upsets the
// second. Both halves look for the same values.
class DocRasterGdal : public vectest::Carpeta {
protected:
    DocRasterGdal() : Carpeta("docrastergdal") { HistoriaProcesAfegida = true; }
    tvtest::ResWorkFolder res_;
};

TEST_F(DocRasterGdal, BothWays)
{
    ASSERT_EQ(tvtest::CommandOutput("gdalinfo --version >/dev/null 2>&1 && echo si"), "si\n")
        << "gdalinfo (gdal-bin) is needed to check raster documentation files";
    // Zeroed, so the fields not set below start as 0 or null.
    DOC_RASTER *d = (DOC_RASTER *)calloc(1, sizeof(DOC_RASTER));
    AssignaTitolDocRaster(d, "land");
    strcpy(d->TipusDades, "byte");
    // Runs after the type text has been set, as it works from that text.
    InterpretaTipusDadesDocRaster(d);
    d->TipusFitxer = 1;
    d->columnes = 4;
    d->files = 2;
    d->BytesFila = 4;
    strcpy(d->SistemaReferencia, "plane");
    strcpy(d->UnitatsReferencia, "m");
    d->UnitatDistancia = 1;
    // The extent has to agree with the cells: 40 across 4 columns and 20 over 2 rows both give
    // cells of 10.
    d->MinX = 100, d->MaxX = 140, d->MinY = 20, d->MaxY = 40;
    d->AmpladaCella = d->AlcadaCella = 10;
    d->ValorMinim = 0, d->ValorMaxim = 7;
    strcpy(d->UnitatsValor, "classes");
    strcpy(d->ErrorValor, "unknown");
    strcpy(d->ValorIndicador, "none");
    strcpy(d->DefinicioIndicador, "none");
    AssignaCategoriaDocRaster(d, "water", 0, 0);
    AssignaCategoriaDocRaster(d, "forest", 1, 0);
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once. 4 columns by 2 rows of one byte make 8.
    tvtest::WriteFile(dir + "/a.rst", std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8));
    ASSERT_EQ(EscriuDocRaster(d, tvtest::W(dir + "/a.rst").c_str()), 0);
    std::string info = tvtest::CommandOutput("gdalinfo '" + dir + "/a.rst' 2>&1");
    // GDAL puts the origin at the top left corner, so it shows MinX and MaxY, with a negative cell
    // height because rows go down.
    for (const char *t : {"Driver: RST/", "Size is 4, 2", "Origin = (100.000000000000000,40.000000000000000)",
                          "Pixel Size = (10.000000000000000,-10.000000000000000)", "Type=Byte", "Unit Type: classes",
                          "0: water", "1: forest"})
        EXPECT_NE(info.find(t), std::string::npos) << t << "\n" << info;
    AlliberaDocRaster(d);

    ASSERT_EQ(tvtest::RunCommand("gdal_translate -q -of RST '" + dir + "/a.rst' '" + dir + "/b.rst'"), 0);
    DOC_RASTER *r = LlegeixDocRaster(tvtest::W(dir + "/b.rst").c_str(), 0);
    ASSERT_NE(r, nullptr) << Caixes();
    EXPECT_STREQ(r->TipusDades, "byte");
    EXPECT_EQ(r->columnes, 4);
    EXPECT_EQ(r->files, 2);
    EXPECT_EQ(r->MinX, 100);
    EXPECT_EQ(r->MaxY, 40);
    EXPECT_EQ(r->AmpladaCella, 10);
    EXPECT_EQ(r->ValorMaxim, 7);
    EXPECT_STREQ(r->UnitatsValor, "classes");
    // Stops the test here if the count is wrong, before categories[1] is read.
    ASSERT_EQ(r->nCategories, 2);
    EXPECT_STREQ(r->categories[1], "forest");
    AlliberaDocRaster(r);
}

} // namespace
