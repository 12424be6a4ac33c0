// The fixture of the tests of rasters exported as PNG: band files documented by a REL, palettes, the export.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/palclrgb.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/raster_png.h"
#include "rel/BDGneric.h"
#include "img_util.h"

namespace raster_png_prova {

namespace fs = std::filesystem;

inline constexpr double kIndefinit = 2.9e301;

struct Banda {
    std::string fitxer; // name in the folder
    std::string dades;  // the rows as stored
};

class RasterPNG : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("raster_png");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string L(const std::string &nom) const { return dir + "/" + nom; }
    std::string Wc(const std::string &nom) const { return tvtest::W(L(nom)); }

    // The band files, and one REL beside the first documenting each band (channel 0 of its file) with the
    // type, NODATA and range given.
    void Documenta(const std::vector<Banda> &bandes, int32_t columnes, int32_t files, int8_t codi, const double *nodata,
                   double minim, double maxim)
    {
        for (const Banda &b : bandes) tvtest::WriteFile(L(b.fitxer), b.dades);
        const std::string primer = Wc(bandes[0].fitxer);
        METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", uint32_t(bandes.size()), primer.c_str(),
                                                 columnes, files, 1, codi, nullptr);
        ASSERT_TRUE(md) << imgtest::Caixa();
        BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
        for (uint32_t i = 0; i < bd->nBandes; i++) {
            DESCRIPCIO_BANDA &b = bd->banda[i];
            free(b.NomFitxer);
            b.NomFitxer = strdup(Wc(bandes[i].fitxer).c_str());
            b.canal = 0;
            b.HiHaNoData = nodata != nullptr;
            if (nodata) {
                // The REL keeps NODATA as its text.
                b.NoData = *nodata;
                free(b.TextNoData);
                b.TextNoData = strdup(std::to_string(int(*nodata)).c_str());
            }
            b.estadistics.Minim = minim;
            b.estadistics.Maxim = maxim;
            // Cells 10 wide and high, the lower-left corner at (1000, 2000).
            b.DescEspacial.env = {1000, 1000 + 10.0 * columnes, 2000, 2000 + 10.0 * files};
            b.AmpladaCella = b.AlcadaCella = 10;
        }
        ASSERT_EQ(EscriuMetadades(primer.c_str(), md, 0), 0) << imgtest::Caixa();
        AlliberaMetadades(md);
    }

    // A DBF palette of the values and colours given.
    void Paleta(const std::string &nom, const std::vector<std::vector<int>> &entrades)
    {
        PALETA p{};
        p.n_colors = uint32_t(entrades.size());
        ASSERT_EQ(ReservaPaleta(&p, PALETA_VALORS), 0);
        for (uint32_t i = 0; i < p.n_colors; i++) {
            p.valors[i] = entrades[i][0];
            p.r[i] = uint8_t(entrades[i][1]);
            p.g[i] = uint8_t(entrades[i][2]);
            p.b[i] = uint8_t(entrades[i][3]);
        }
        EXPECT_EQ(EscriuPaleta(Wc(nom).c_str(), &p, PALETA_VALORS), 0) << imgtest::Caixa();
        AlliberaPaleta(&p, PALETA_VALORS);
    }

    int Exporta(const char *a, const char *b, const char *c, double minim = kIndefinit, double maxim = kIndefinit,
                const char *mon = nullptr)
    {
        auto w = [&](const char *n, std::string &s) { return n ? (s = Wc(n)).c_str() : nullptr; };
        std::string sa, sb, sc;
        return ConverteixRasterAPNG(Wc("sortida.png").c_str(), w(a, sa), w(b, sb), w(c, sc), minim, maxim, mon,
                                    RASTER_PNG_SENSE_LLINATGE);
    }

    // Every name in the folder, sorted.
    std::string Contingut() const
    {
        std::vector<std::string> noms;
        for (auto &e : fs::directory_iterator(dir)) noms.push_back(e.path().filename().string());
        std::sort(noms.begin(), noms.end());
        std::string s;
        for (auto &n : noms) s += n + " ";
        return s;
    }

    std::string dir;
};

inline std::string Reals(std::initializer_list<float> v)
{
    std::string s;
    for (float f : v) s.append(reinterpret_cast<const char *>(&f), sizeof f);
    return s;
}

} // namespace raster_png_prova
