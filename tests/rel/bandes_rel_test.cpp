// The band sections of raster RELs: tiny images made here with their own libraries (libjpeg, libpng,
// libtiff), RELs with one band, three bands in one file and three bands in three files read, written back
// and read again equal, the written texts pinned, and image sizes checked against tiffinfo and a Python
// reader of the headers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "rel/odbc_dbf.h"
#include "general/ini.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "rel/BDGneric_rel.h"
#include "rel/L_REL_qx.h"
#include "rel/e_rel_qx.h"
#include "metadata/mdraster.h"
#include "rel/tipusdada.h"
#include "jpeg_prova.h"
#include "relfix.h"
#include "ajuts_bandes_rel.h"

namespace bandes_rel_prova {
namespace {

void BandesFesPNG(const std::string &cami, int w, int h)
{
    FILE *f = fopen(cami.c_str(), "wb");
    ASSERT_TRUE(f);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> fila(size_t(w), 5);
    for (int i = 0; i < h; i++) png_write_row(png, fila.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

// Widths and heights by a peer: tiffinfo for TIFF files, one run of the Python header reader for the
// pictures.
std::vector<std::pair<long, long>> BandesMidesPeer(const std::vector<std::string> &camins)
{
    std::vector<std::pair<long, long>> mides(camins.size(), {-1, -1});
    std::string imatges;
    std::vector<size_t> index;
    for (size_t i = 0; i < camins.size(); i++) {
        const std::string &cami = camins[i];
        if (cami.substr(cami.rfind('.') + 1) != "tif") {
            imatges += " " + tvtest::QuoteForCommand(cami);
            index.push_back(i);
            continue;
        }
        std::string s = tvtest::CommandOutput("tiffinfo " + tvtest::QuoteForCommand(cami) + " 2>&1");
        size_t w = s.find("Image Width:"), h = s.find("Image Length:");
        EXPECT_NE(w, std::string::npos) << "tiffinfo failed: " << s;
        if (w != std::string::npos && h != std::string::npos)
            mides[i] = {atol(s.c_str() + w + 12), atol(s.c_str() + h + 13)};
    }
    if (index.empty()) return mides;
    std::string s = tvtest::CommandOutput("/usr/bin/python3 " + tvtest::QuoteForCommand(tvtest::Fixture("mides_imatge.py")) + imatges);
    const char *p = s.c_str();
    for (size_t i : index) {
        int llegits = 0;
        EXPECT_EQ(sscanf(p, "%ld %ld%n", &mides[i].first, &mides[i].second, &llegits), 2) << "python3 reader failed: " << s;
        p += llegits;
    }
    return mides;
}

TEST_F(BandesREL, RoundTripsOfOneAndThreeBands)
{
    for (const CasBandes &k : BandesCasos()) {
        SCOPED_TRACE(k.nom);
        relfix::Carpeta c(std::string("bandes_rel_") + k.rel);
        tvtest::FesJPEGProva(c.Linux() + "/foto.jpg", 4, 3, 1);
        BandesFesTIFF(c.Linux() + "/rgb.tif", 4, 3, 3);
        for (const char *p : {"r.png", "g.png", "b.png"}) BandesFesPNG(c.Linux() + "/" + p, 4, 3);
        std::string rel = c.Fitxer(k.rel, k.text);
        CapaBandes capa;
        uint32_t errors = 0;
        BD_GENERICA *bd = LlegeixBDGenericaDeREL(rel.c_str(), capa.md, &errors, 0);
        ASSERT_TRUE(bd) << tvtest::DarreraCaixa();
        EXPECT_EQ(errors, 0u);
        ASSERT_EQ(bd->nBandes, k.fitxers.size());
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            const DESCRIPCIO_BANDA &b = bd->banda[i];
            EXPECT_EQ(std::string(b.NomFitxer), c.Cami(k.fitxers[i]));
            EXPECT_EQ(b.canal, k.canals[i]);
            ASSERT_TRUE(b.TipusDada);
            EXPECT_EQ(b.TipusDada->codi, k.codi);
        }
        std::vector<std::string> camins;
        for (const std::string &f : k.fitxers) camins.push_back(c.Linux() + "/" + f);
        auto peer = BandesMidesPeer(camins);
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            EXPECT_EQ(bd->banda[i].columnes, peer[i].first);
            EXPECT_EQ(bd->banda[i].files, peer[i].second);
        }
        // Written into the same REL made anew: a layer's REL keeps its name.
        OblidaFitxerINI(rel.c_str());
        EXPECT_EQ(BandesEscriu(c, k.rel, bd, capa.md), k.escrit);
        const std::string &rel2 = rel;
        BD_GENERICA *bd2 = LlegeixBDGenericaDeREL(rel2.c_str(), capa.md, &errors, 0);
        ASSERT_TRUE(bd2) << tvtest::DarreraCaixa();
        EXPECT_EQ(ComparaBDGenerica(bd, bd2, 0), 0);
        AlliberaBDGenerica(bd);
        AlliberaBDGenerica(bd2);
        EXPECT_TRUE(tvtest::User().boxes.empty()) << tvtest::DarreraCaixa();
        OblidaFitxerINI(rel.c_str());
    }
}

// The metadata reader takes a picture raster's size from its band files' headers, not from the REL's keys.
TEST_F(BandesREL, RasterSizeFromTheImageHeader)
{
    relfix::Carpeta c("bandes_rel_capcalera");
    tvtest::FesJPEGProva(c.Linux() + "/foto.jpg", 5, 7, 3);
    // A REL that says 99 x 99.
    std::string foto = c.Cami("foto.jpg"), rel = c.Cami("fotoJ.rel");
    METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, foto.c_str(), 99, 99, 1, 11, nullptr);
    ASSERT_TRUE(md);
    ASSERT_EQ(EscriuMetadades(foto.c_str(), md, 0), 0) << tvtest::DarreraCaixa();
    AlliberaMetadades(md);
    md = nullptr;
    EscriuCadenaINI("OVERVIEW:ASPECTES_TECNICS", "columns", "99", rel.c_str());
    EscriuCadenaINI("OVERVIEW:ASPECTES_TECNICS", "rows", "99", rel.c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    EXPECT_EQ(LlegeixMetadades(rel.c_str(), &md, nullptr, 0), 0) << tvtest::DarreraCaixa();
    ASSERT_TRUE(md);
    auto peer = BandesMidesPeer({c.Linux() + "/foto.jpg"});
    EXPECT_EQ(md->VisioGeneral.AspectesTecnics.columns, peer[0].first);
    EXPECT_EQ(md->VisioGeneral.AspectesTecnics.rows, peer[0].second);
    AlliberaMetadades(md);
    OblidaFitxerINI(rel.c_str());
}

} // namespace
} // namespace bandes_rel_prova
