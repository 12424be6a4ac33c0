// Rasters exported as PNG pictures with a REL of their own: the pixels, their transparency and the palette
// colours as Pillow reads them from the PNG, the REL that documents the PNG as three colour bands, and
// exports that fail leaving no PNG behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rel/odbc_dbf.h"
#include "dbf/palclrgb.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdraster.h"
#include "metadata/qualitat_llinatge.h"
#include "metadata/metadades.h"
#include "raster/raster_png.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "img_util.h"

namespace raster_png_prova {
namespace {

namespace fs = std::filesystem;

constexpr double kIndefinit = 2.9e301;

bool HiHaPillow()
{
    static const bool hi_ha =
        tvtest::CommandOutput("/usr/bin/python3 -c 'import PIL; print(1)' 2>/dev/null") == "1\n";
    if (!hi_ha) ADD_FAILURE() << "python3-pil is missing: the PNG cannot be read";
    return hi_ha;
}

// What Pillow reads of a PNG: its mode and size, then each pixel's red, green, blue and alpha.
std::string Pillow(const std::string &png)
{
    const std::string programa = "import sys\n"
                                 "from PIL import Image\n"
                                 "im = Image.open(sys.argv[1])\n"
                                 "print(im.mode, im.size[0], im.size[1])\n"
                                 "print(' '.join('%d,%d,%d,%d' % p for p in im.convert('RGBA').getdata()))\n";
    return tvtest::CommandOutput("/usr/bin/python3 -c \"" + programa + "\" '" + png + "' 2>&1");
}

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

TEST_F(RasterPNG, GreyCellsAndNodataAsPillowReadsThem)
{
    ASSERT_TRUE(HiHaPillow());
    const double nodata = 0;
    Documenta({{"gris.img", imgtest::Bytes({0, 7, 200, 255, 0, 1})}}, 3, 2, 1, &nodata, 0, 255);
    ASSERT_EQ(Exporta("gris.img", nullptr, nullptr), 0) << imgtest::Caixa();
    EXPECT_EQ(Pillow(L("sortida.png")),
              "RGBA 3 2\n255,255,255,0 7,7,7,255 200,200,200,255 255,255,255,255 255,255,255,0 1,1,1,255\n");
}

TEST_F(RasterPNG, CompositionComparesOnlyRedWithNodata)
{
    ASSERT_TRUE(HiHaPillow());
    const double nodata = 0;
    Documenta({{"r.img", imgtest::Bytes({0, 10, 20, 0})},
               {"g.img", imgtest::Bytes({50, 11, 21, 0})},
               {"b.img", imgtest::Bytes({60, 12, 22, 9})}},
              2, 2, 1, &nodata, 0, 255);
    ASSERT_EQ(Exporta("r.img", "g.img", "b.img"), 0) << imgtest::Caixa();
    EXPECT_EQ(Pillow(L("sortida.png")), "RGBA 2 2\n255,255,255,0 10,11,12,255 20,21,22,255 255,255,255,0\n");
}

TEST_F(RasterPNG, PaletteColoursAndCellsWithoutEntry)
{
    ASSERT_TRUE(HiHaPillow());
    const double nodata = 9;
    // 2 has no entry; 250 lies beyond every value of the palette; 9 is NODATA though the palette holds it.
    Documenta({{"p.img", imgtest::Bytes({1, 2, 3, 250, 9, 3})}}, 3, 2, 1, &nodata, 0, 255);
    Paleta("p.dbf", {{1, 10, 20, 30}, {3, 40, 50, 60}, {9, 70, 80, 90}});
    ASSERT_EQ(Exporta("p.img", "p.dbf", nullptr), 0) << imgtest::Caixa();
    EXPECT_EQ(Pillow(L("sortida.png")),
              "RGBA 3 2\n10,20,30,255 255,255,255,0 40,50,60,255 255,255,255,0 255,255,255,0 40,50,60,255\n");
}

std::string Reals(std::initializer_list<float> v)
{
    std::string s;
    for (float f : v) s.append(reinterpret_cast<const char *>(&f), sizeof f);
    return s;
}

TEST_F(RasterPNG, RealValuesScaledOntoPaletteClasses)
{
    ASSERT_TRUE(HiHaPillow());
    std::vector<std::vector<int>> entrades;
    for (int i = 0; i < 256; i++) entrades.push_back({i, i, 255 - i, 7});
    Paleta("p.dbf", entrades);
    struct Cas {
        const char *nom;
        double minim, maxim; // the arguments
        const char *esperat;
    } casos[] = {
        // The band's own range 0..1000: 256 / 1000 per unit; -5 below the range, 1200 beyond class 255.
        {"band range", kIndefinit, kIndefinit,
         "RGBA 3 2\n0,255,7,255 128,127,7,255 255,0,7,255 64,191,7,255 255,0,7,255 0,255,7,255\n"},
        // A range given as arguments replaces the band's: 0..500 is 256 / 500 per unit.
        {"argument range", 0, 500,
         "RGBA 3 2\n0,255,7,255 255,0,7,255 255,0,7,255 128,127,7,255 255,0,7,255 1,254,7,255\n"},
        // Minimum above maximum: the values themselves, truncated and clamped.
        {"unscaled", 1, 0,
         "RGBA 3 2\n0,255,7,255 255,0,7,255 255,0,7,255 250,5,7,255 255,0,7,255 3,252,7,255\n"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        Documenta({{"real.img", Reals({-5, 500, 999, 250, 1200, 3.7f})}}, 3, 2, 4, nullptr, 0, 1000);
        ASSERT_EQ(Exporta("real.img", "p.dbf", nullptr, c.minim, c.maxim), 0) << imgtest::Caixa();
        EXPECT_EQ(Pillow(L("sortida.png")), c.esperat);
    }
}

TEST_F(RasterPNG, RelDocumentsThreeColourBandsOfThePng)
{
    const double nodata = 0;
    struct Cas {
        const char *nom;
        std::vector<Banda> bandes; // those documented in the first file's REL
        const char *a, *b, *c;
    } casos[] = {
        {"grey", {{"gris.img", imgtest::Bytes({1, 2})}}, "gris.img", nullptr, nullptr},
        // The green file has no band in the REL: the PNG's REL still gets three.
        {"composition, green undocumented", {{"r.img", imgtest::Bytes({1, 2})}, {"b.img", imgtest::Bytes({5, 6})}},
         "r.img", "g.img", "b.img"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        tvtest::WriteFile(L("g.img"), imgtest::Bytes({3, 4}));
        Documenta(c.bandes, 2, 1, 1, &nodata, 0, 10);
        ASSERT_EQ(Exporta(c.a, c.b, c.c), 0) << imgtest::Caixa();
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(LlegeixMetadades(Wc("sortida.png").c_str(), &md, nullptr, 0) & MD_ERROR, 0) << imgtest::Caixa();
        ASSERT_TRUE(md);
        const BD_GENERICA *bd = static_cast<const BD_GENERICA *>(md->taula.descriptor);
        ASSERT_TRUE(bd);
        ASSERT_EQ(bd->nBandes, 3u);
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_STREQ(bd->banda[i].NomFitxer, Wc("sortida.png").c_str());
            EXPECT_EQ(bd->banda[i].canal, i);
            EXPECT_EQ(bd->banda[i].estadistics.Minim, 0.0);
            EXPECT_EQ(bd->banda[i].estadistics.Maxim, 255.0);
        }
        if (!c.b) {
            EXPECT_STREQ(bd->banda[0].descripcio[0], "Red [R]");
            EXPECT_STREQ(bd->banda[1].descripcio[0], "Green [G]");
            EXPECT_STREQ(bd->banda[2].descripcio[0], "Blue [B]");
            EXPECT_EQ(bd->banda[0].TipusDada->codi, 11);
        }
        AlliberaMetadades(md);
    }
}

TEST_F(RasterPNG, WorldFileAsGdalReadsItAndLineage)
{
    ASSERT_TRUE(tvtest::CommandOutput("/usr/bin/python3 -c 'from osgeo import gdal; print(1)' 2>/dev/null") == "1\n")
        << "python3-gdal is missing: the world file cannot be read";
    const double nodata = 0;
    Documenta({{"gris.img", imgtest::Bytes({1, 2, 3, 4, 5, 6})}}, 3, 2, 1, &nodata, 0, 10);
    for (uint32_t flags : {0u, uint32_t(RASTER_PNG_SENSE_LLINATGE)}) {
        SCOPED_TRACE(flags);
        ASSERT_EQ(ConverteixRasterAPNG(Wc("sortida.png").c_str(), Wc("gris.img").c_str(), nullptr, nullptr, kIndefinit,
                                       kIndefinit, "pgw", flags),
                  0)
            << imgtest::Caixa();
        EXPECT_EQ(tvtest::CommandOutput("/usr/bin/python3 -c \"import sys\nfrom osgeo import gdal\n"
                                        "print(gdal.Open(sys.argv[1]).GetGeoTransform())\" '" +
                                        L("sortida.png") + "' 2>&1"),
                  "(1000.0, 10.0, 0.0, 2020.0, 0.0, -10.0)\n");
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(LlegeixMetadades(Wc("sortida.png").c_str(), &md, nullptr, 0) & MD_ERROR, 0) << imgtest::Caixa();
        ASSERT_TRUE(md);
        EXPECT_EQ(md->llinatge.nProcessos, flags ? 0u : 1u);
        AlliberaMetadades(md);
        fs::remove(L("sortidaI.rel"));
        fs::remove(L("sortida.pgw"));
    }
    // A world file that cannot be written is a failure that names it.
    fs::create_directory(L("sortida.pgw"));
    imgtest::Prepara();
    EXPECT_EQ(ConverteixRasterAPNG(Wc("sortida.png").c_str(), Wc("gris.img").c_str(), nullptr, nullptr, kIndefinit,
                                   kIndefinit, "pgw", RASTER_PNG_SENSE_LLINATGE),
              1);
    EXPECT_EQ(imgtest::Caixa(), "Cannot create " + Wc("sortida.pgw") + " file.");
}

TEST_F(RasterPNG, FailedExportLeavesNoPng)
{
    const double nodata = 0;
    Documenta({{"curt.img", imgtest::Bytes({1, 2, 3, 4, 5})}}, 3, 2, 1, &nodata, 0, 255);
    Documenta({{"real.img", Reals({1, 2})}}, 2, 1, 4, nullptr, 0, 10);
    struct Cas {
        const char *nom, *a, *b;
        const char *missatge; // part of the box shown
    } casos[] = {
        {"short last row", "curt.img", nullptr, "Error reading"},
        {"palette missing", "curt.img", "cap.dbf", "cap.dbf"},
        // Grey levels are bytes: a real band without palette is refused, not read past its row.
        {"real band in grey", "real.img", nullptr, "Cannot continue."},
        {"band without REL", "sense.img", nullptr, nullptr},
    };
    tvtest::WriteFile(L("sense.img"), imgtest::Bytes({1}));
    const std::string abans = Contingut();
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        imgtest::Prepara();
        EXPECT_EQ(Exporta(c.a, c.b, nullptr), 1);
        EXPECT_EQ(Contingut(), abans);
        if (c.missatge) {
            EXPECT_NE(imgtest::Caixa().find(c.missatge), std::string::npos) << imgtest::Caixa();
        }
    }
    // A PNG already there stays whole when the new one cannot be written.
    tvtest::WriteFile(L("sortida.png"), "antic");
    EXPECT_EQ(Exporta("curt.img", nullptr, nullptr), 1);
    EXPECT_EQ(tvtest::ReadFile(L("sortida.png")), "antic");
}

} // namespace
} // namespace raster_png_prova
