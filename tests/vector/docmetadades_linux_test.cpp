// Documentation headers made from a raster's metadata, checked with GDAL's IDRISI driver (gdalinfo on the
// ".rst"/".rdc" pair), read back into a record, and written all or none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ajuts_vector.h"
#include "metadata/bandesmd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "metadata/qualitat_procesactual.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "testenv.h"
#include "vector/docmetadades.h"

namespace {

class DocsDeMetadades : public vectest::Carpeta {
protected:
    DocsDeMetadades() : Carpeta("docs_de_metadades") { HistoriaProcesAfegida = true; }
    // Three byte bands of 4 x 2 cells of 10 m over (100, 140, 20, 40); band 0 has NODATA 255.
    METADADES_CAPA *Registre(const std::string &carpeta_banda1)
    {
        METADADES_CAPA *md = CreaMetadadesRaster(1, "", "m", 3, tvtest::W(dir + "/b0.rst").c_str(), 4, 2, 1, 1, "");
        if (!md) return nullptr;
        for (uint32_t i = 0; i < 3; i++) {
            DESCRIPCIO_BANDA *b = DonaBandaMD(md, i);
            const std::string f = (i == 1 ? carpeta_banda1 : dir) + "/b" + std::to_string(i) + ".rst";
            tvtest::WriteFile(dir + "/b" + std::to_string(i) + ".rst", std::string(8, char(i)));
            free(b->NomFitxer);
            b->NomFitxer = strdup(tvtest::W(f).c_str());
            b->DescEspacial.env = {100, 140, 20, 40};
            b->AmpladaCella = b->AlcadaCella = 10;
        }
        // GDAL takes a flag value as NODATA only with a definition other than "none".
        EstableixNoDataBandaDeValor(md, 0, 1, 255, "missing data");
        return md;
    }
    std::string Rel() const { return tvtest::W(dir + "/bI.rel"); }
    tvtest::ResWorkFolder res_;
};

TEST_F(DocsDeMetadades, HeadersReadByGdalAndBackIntoTheSameRecord)
{
    ASSERT_EQ(tvtest::CommandOutput("gdalinfo --version >/dev/null 2>&1 && echo si"), "si\n")
        << "gdalinfo (gdal-bin) is needed to check raster documentation files";
    METADADES_CAPA *md = Registre(dir);
    ASSERT_NE(md, nullptr) << Caixes();
    ASSERT_EQ(EscriuDocsDesDeMetadades(Rel().c_str(), md, nullptr, 0), 0) << Caixes();

    for (int i = 0; i < 3; i++) {
        const std::string rst = dir + "/b" + std::to_string(i) + ".rst";
        const std::string info = tvtest::CommandOutput("gdalinfo '" + rst + "' 2>&1");
        for (const char *t : {"Driver: RST/", "Size is 4, 2", "Origin = (100.000000000000000,40.000000000000000)",
                              "Pixel Size = (10.000000000000000,-10.000000000000000)", "Type=Byte"})
            EXPECT_NE(info.find(t), std::string::npos) << i << ": " << t << "\n" << info;
        EXPECT_EQ(info.find("NoData Value=255") != std::string::npos, i == 0) << info;
    }

    // Read back: the record has the same bands, grid, type and NODATA.
    DOC_RASTER docs[3];
    char noms[3][260];
    for (int i = 0; i < 3; i++) {
        snprintf(noms[i], sizeof noms[i], "%s", tvtest::W(dir + "/b" + std::to_string(i) + ".rst").c_str());
        DOC_RASTER *d = LlegeixDocRaster(noms[i], 0);
        ASSERT_NE(d, nullptr) << Caixes();
        docs[i] = *d;
        free(d);
    }
    METADADES_CAPA *r = CreaMetadadesDeDocRaster(docs, noms, 3, "\r\n", nullptr, 0);
    ASSERT_NE(r, nullptr) << Caixes();
    EXPECT_EQ(r->SRH.tipus, md->SRH.tipus);
    for (uint32_t i = 0; i < 3; i++) {
        const DESCRIPCIO_BANDA *a = DonaBandaMD(md, i), *b = DonaBandaMD(r, i);
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(b->NomFitxer, a->NomFitxer);
        EXPECT_EQ(b->columnes, a->columnes);
        EXPECT_EQ(b->files, a->files);
        EXPECT_EQ(b->DescEspacial.env.MinX, a->DescEspacial.env.MinX);
        EXPECT_EQ(b->DescEspacial.env.MaxX, a->DescEspacial.env.MaxX);
        EXPECT_EQ(b->DescEspacial.env.MinY, a->DescEspacial.env.MinY);
        EXPECT_EQ(b->DescEspacial.env.MaxY, a->DescEspacial.env.MaxY);
        EXPECT_EQ(b->AmpladaCella, a->AmpladaCella);
        ASSERT_NE(b->TipusDada, nullptr);
        EXPECT_EQ(b->TipusDada->codi, a->TipusDada->codi);
        EXPECT_EQ(b->HiHaNoData, a->HiHaNoData) << i;
        if (a->HiHaNoData) EXPECT_EQ(b->NoData, a->NoData);
    }
    for (DOC_RASTER &d : docs) {
        BuidaCategoriesDocRaster(&d);
        BuidaComentarisDocRaster(&d);
    }
    AlliberaMetadades(r);
    AlliberaMetadades(md);
}

TEST_F(DocsDeMetadades, AFailureAtABandLeavesTheEarlierHeadersAsTheyWere)
{
    METADADES_CAPA *md = Registre(dir);
    ASSERT_NE(md, nullptr);
    ASSERT_EQ(EscriuDocsDesDeMetadades(Rel().c_str(), md, nullptr, 0), 0) << Caixes();
    AlliberaMetadades(md);
    const std::string abans = tvtest::ReadFile(dir + "/b0.rdc");

    // The same record, but band 1 lies in a folder that does not exist and band 0 has a new extent.
    md = Registre(dir + "/no_such_folder");
    ASSERT_NE(md, nullptr);
    DonaBandaMD(md, 0)->DescEspacial.env = {0, 40, 0, 20};
    EXPECT_EQ(EscriuDocsDesDeMetadades(Rel().c_str(), md, nullptr, 0), ESCRIU_DOC_ERROR_ESCRIPTURA);
    EXPECT_EQ(tvtest::ReadFile(dir + "/b0.rdc"), abans);
    // Nothing provisional is left behind.
    int fitxers = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) fitxers += e.path().string().find("escrivint") != std::string::npos;
    EXPECT_EQ(fitxers, 0);
    AlliberaMetadades(md);
}

TEST_F(DocsDeMetadades, PolygonLayerHeaderAndShortRelName)
{
    METADADES_CAPA *md = CreaMetadades();
    ASSERT_NE(md, nullptr);
    snprintf(md->VisioGeneral.AspectesTecnics.ArcSource, sizeof md->VisioGeneral.AspectesTecnics.ArcSource, "%s",
             tvtest::W(dir + "/arcs/roads.arc").c_str());
    DOC_VECTOR *d = CreaDocVectorDesDeMetadades(md, tvtest::W(dir + "/roadsP.rel").c_str());
    ASSERT_NE(d, nullptr) << Caixes();
    EXPECT_STREQ(d->FontArcs, "arcs\\roads.arc");
    AlliberaDocVector(d);
    tvtest::ResetUser();
    EXPECT_EQ(CreaDocVectorDesDeMetadades(md, "P.rel"), nullptr);
    EXPECT_NE(Caixes().find("Invalid file name."), std::string::npos) << Caixes();
    AlliberaMetadades(md);
}

} // namespace
