// Raster mosaics compared cell by cell with GDAL on the same inputs, seen by GDAL as raw ENVI files (the
// ".img" rows with an ENVI header beside them): gdalbuildvrt with the inputs in the same order (the last
// one listed gives the cells where they overlap, and its NODATA cells let the earlier ones show, as here)
// and gdal_translate to doubles; gdalwarp of the inputs onto the grid where their types differ, which
// gdalbuildvrt refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "raster/mosaic2.h"
#include "img_util.h"
#include "mosaic_util.h"

namespace mosaic_gdal_prova {
namespace {

namespace fs = std::filesystem;
using mosaictest::Capa;

class MosaicGdal : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("mosaic_gdal");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Cells of 1 to 250 with one in eight 0 (NODATA) and, in the third input, a block of NODATA.
    std::vector<Capa> Capes(int8_t codi_segona, unsigned llavor, int8_t codi_altres = 2)
    {
        std::vector<Capa> capes = {
            {"a.img", codi_altres, 12, 9, 1000, 2000, 10, {}},  // 1000..1120 x 2000..2090
            {"b.img", codi_segona, 10, 8, 1070, 1980, 10, {}},  // over a's lower right, down to 1980
            {"c.img", codi_altres, 6, 5, 1200, 2000, 10, {}},   // apart, beyond a gap
            {"d.img", codi_altres, 5, 5, 1040, 1990, 10, {}},   // over a and b
        };
        std::mt19937 gen(llavor);
        std::uniform_int_distribution<int> valor(1, 250);
        for (size_t i = 0; i < capes.size(); i++) {
            Capa &c = capes[i];
            c.cel.resize((size_t)c.columnes * c.files);
            for (int r = 0; r < c.files; r++)
                for (int u = 0; u < c.columnes; u++) {
                    double v = valor(gen);
                    if (gen() % 8 == 0 || (i == 3 && r >= 1 && r < 3 && u >= 1 && u < 4)) v = 0;
                    c.cel[(size_t)r * c.columnes + u] = v;
                }
            mosaictest::Escriu(dir, c);
            Envi(c);
        }
        return capes;
    }
    void Envi(const Capa &c)
    {
        const int tipus = c.codi == 1 ? 1 : c.codi == 2 ? 2 : 4;
        char cap[512];
        snprintf(cap, sizeof cap,
                 "ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
                 "data type = %d\ninterleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, %.17g, %.17g, %.17g, "
                 "%.17g, units=Meters}\ndata ignore value = 0\n",
                 c.columnes, c.files, tipus, c.min_x, c.min_y + c.files * c.cela, c.cela, c.cela);
        tvtest::WriteFile(dir + "/" + c.nom.substr(0, c.nom.size() - 4) + ".hdr", cap);
    }
    // GDAL's mosaic over the window (MinX MinY MaxX MaxY), cell 10, as doubles with NODATA 0.
    std::vector<double> Gdal(const std::vector<Capa> &capes, bool warp, const char *finestra)
    {
        std::string fonts;
        for (const Capa &c : capes) fonts += " '" + dir + "/" + c.nom + "'";
        fs::remove(dir + "/gdal.raw");
        std::string ordre;
        if (warp) {
            ordre = "gdalwarp -q -of ENVI -ot Float64 -r near -srcnodata 0 -dstnodata 0 -tr 10 10 -te " +
                    std::string(finestra) + fonts + " '" + dir + "/gdal.raw' 2>&1";
        } else {
            ordre = "gdalbuildvrt -q -srcnodata 0 -vrtnodata 0 -tr 10 10 -te " + std::string(finestra) + " '" + dir +
                    "/m.vrt'" + fonts + " 2>&1 && gdal_translate -q -of ENVI -ot Float64 '" + dir + "/m.vrt' '" +
                    dir + "/gdal.raw' 2>&1";
        }
        const std::string sortida = tvtest::CommandOutput(ordre);
        const std::string bytes = tvtest::ReadFile(dir + "/gdal.raw");
        std::vector<double> v(bytes.size() / 8);
        memcpy(v.data(), bytes.data(), v.size() * 8);
        EXPECT_FALSE(v.empty()) << ordre << "\n" << sortida;
        return v;
    }

    std::string dir;
    tvtest::ResWorkFolder res;  // the product's tables (languages, units) where the documentation needs them
};

TEST_F(MosaicGdal, SolapamentsBuitsINoDataComGdal)
{
    if (!imgtest::HiHaGdal({"gdalbuildvrt", "gdal_translate", "gdalwarp"})) return;
    struct Cas {
        int8_t codi_segona;
        bool warp;
        int8_t codi_sortida;  // the widest input type
        int8_t codi_altres;
    };
    // Integer inputs (gdalbuildvrt), a byte input among integer ones (gdalwarp), and byte inputs only (a
    // byte mosaic, made in bytes).
    const Cas casos[] = {{2, false, 2, 2}, {1, true, 2, 2}, {1, false, 1, 1}};
    for (const Cas &cas : casos) {
        SCOPED_TRACE(std::to_string(cas.codi_segona) + " " + std::to_string(cas.codi_altres));
        const std::vector<Capa> capes =
            Capes(cas.codi_segona, 66u + (unsigned)cas.codi_segona + (cas.codi_altres == 2 ? 0u : 100u), cas.codi_altres);
        std::vector<std::string> abans;
        for (const Capa &c : capes) abans.push_back(tvtest::ReadFile(dir + "/" + c.nom));
        mosaictest::Parametres par(dir, capes, "m.img");
        ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
        // Union of the inputs: 1000..1260 x 1980..2090.
        const std::vector<double> gdal = Gdal(capes, cas.warp, "1000 1980 1260 2090");
        ASSERT_EQ(gdal.size(), 26u * 11u);
        const std::vector<double> nostra = mosaictest::Valors(cas.codi_sortida, tvtest::ReadFile(dir + "/m.img"));
        EXPECT_EQ(nostra, gdal);
        METADADES_CAPA *md = nullptr;
        const DESCRIPCIO_BANDA *b = mosaictest::BandaREL(dir + "/m.img", &md);
        ASSERT_NE(b, nullptr) << imgtest::Caixa();
        EXPECT_EQ(b->columnes, 26);
        EXPECT_EQ(b->files, 11);
        EXPECT_EQ(b->TipusDada->codi, cas.codi_sortida);
        EXPECT_EQ(b->DescEspacial.env.MinX, 1000);
        EXPECT_EQ(b->DescEspacial.env.MaxY, 2090);
        EXPECT_EQ(b->HiHaNoData, 1);
        EXPECT_EQ(b->NoData, 0);
        double mn = 1e9, mx = -1e9;
        for (double v : gdal)
            if (v != 0) mn = std::min(mn, v), mx = std::max(mx, v);
        EXPECT_EQ(b->estadistics.Minim, mn);
        EXPECT_EQ(b->estadistics.Maxim, mx);
        AlliberaMetadades(md);
        // The inputs are only read.
        for (size_t i = 0; i < capes.size(); i++) EXPECT_EQ(tvtest::ReadFile(dir + "/" + capes[i].nom), abans[i]);
        for (const Capa &c : capes) fs::remove(dir + "/" + c.nom);
    }
}

// Tiles whose real cells hold the value the mosaic's empty cells take (the first tile's NODATA, or the byte
// default 255 where no tile has one and a gap needs one): GDAL keeps them as data; here they become no data,
// and the run says how many, a number that GDAL's mosaic counts as the cells holding that value.
TEST_F(MosaicGdal, CellesAmbElValorNoDataSonDitesComLesCompteGdal)
{
    if (!imgtest::HiHaGdal({"gdalbuildvrt", "gdal_translate"})) return;
    struct Cas {
        const char *nom;
        bool amb_nodata;
        double nodata_a, nodata_b, nodata_sortida;
    } casos[] = {
        {"nodata_0_i_255", true, 0, 255, 0},  // b's real 0 cells take a's NODATA
        {"sense_nodata", false, 0, 0, 255},   // no NODATA anywhere, a gap: the byte default 255
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.nom);
        std::vector<Capa> capes = {
            {"a.img", 1, 12, 9, 1000, 2000, 10, {}},  // 1000..1120 x 2000..2090
            {"b.img", 1, 10, 8, 1150, 1980, 10, {}},  // apart, beyond a gap: 1150..1250 x 1980..2060
        };
        std::mt19937 gen(5);
        std::uniform_int_distribution<int> valor(0, 255);
        for (size_t i = 0; i < capes.size(); i++) {
            Capa &c = capes[i];
            c.nodata0 = cas.amb_nodata;
            c.nodata = i == 0 ? cas.nodata_a : cas.nodata_b;
            for (int k = 0; k < c.columnes * c.files; k++) {
                double v = valor(gen);
                // The tile's own NODATA only where it is meant as such (one cell in ten).
                if (cas.amb_nodata && v == c.nodata) v = 128;
                if (cas.amb_nodata && gen() % 10 == 0) v = c.nodata;
                // Real cells of the value the mosaic's empty cells will take.
                if (k % 9 == 4 && !(cas.amb_nodata && c.nodata == cas.nodata_sortida)) v = cas.nodata_sortida;
                c.cel.push_back(v);
            }
            mosaictest::Escriu(dir, c);
            char cap[512];
            snprintf(cap, sizeof cap,
                     "ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
                     "data type = 1\ninterleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, %.17g, %.17g, %.17g, "
                     "%.17g, units=Meters}\n%s",
                     c.columnes, c.files, c.min_x, c.min_y + c.files * c.cela, c.cela, c.cela,
                     cas.amb_nodata ? ("data ignore value = " + std::to_string((int)c.nodata) + "\n").c_str() : "");
            tvtest::WriteFile(dir + "/" + c.nom.substr(0, c.nom.size() - 4) + ".hdr", cap);
        }
        // GDAL's mosaic, each tile with its own NODATA; its band made 16-bit with the gaps -1 (this gdalbuildvrt
        // has no -ot), so that a gap and a cell of any byte stay apart.
        fs::remove(dir + "/gdal.raw");
        const std::string vrt = "gdalbuildvrt -q -vrtnodata 0 -tr 10 10 -te 1000 1980 1250 2090 '" + dir + "/m.vrt' '" + dir +
                                "/a.img' '" + dir + "/b.img' 2>&1";
        std::string sortida_gdal = tvtest::CommandOutput(vrt);
        std::string text = tvtest::ReadFile(dir + "/m.vrt");
        const std::string banda = "<VRTRasterBand dataType=\"Byte\"", nd = "<NoDataValue>0</NoDataValue>";
        ASSERT_NE(text.find(banda), std::string::npos) << text << sortida_gdal;
        ASSERT_NE(text.find(nd), std::string::npos) << text;
        text.replace(text.find(banda), banda.size(), "<VRTRasterBand dataType=\"Int16\"");
        text.replace(text.find(nd), nd.size(), "<NoDataValue>-1</NoDataValue>");
        tvtest::WriteFile(dir + "/m.vrt", text);
        const std::string ordre = "gdal_translate -q -of ENVI -ot Float64 '" + dir + "/m.vrt' '" + dir + "/gdal.raw' 2>&1";
        sortida_gdal += tvtest::CommandOutput(ordre);
        const std::string bytes = tvtest::ReadFile(dir + "/gdal.raw");
        std::vector<double> gdal(bytes.size() / 8);
        memcpy(gdal.data(), bytes.data(), gdal.size() * 8);
        ASSERT_EQ(gdal.size(), 25u * 11u) << ordre << "\n" << sortida_gdal;
        long perdudes = 0;
        for (double v : gdal) perdudes += v == cas.nodata_sortida;
        ASSERT_GT(perdudes, 0);  // the case shows the loss

        imgtest::Prepara();
        mosaictest::Parametres par(dir, capes, "m.img");
        ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
        METADADES_CAPA *md = nullptr;
        const DESCRIPCIO_BANDA *b = mosaictest::BandaREL(dir + "/m.img", &md);
        ASSERT_NE(b, nullptr) << imgtest::Caixa();
        EXPECT_EQ(b->HiHaNoData, 1);
        EXPECT_EQ(b->NoData, cas.nodata_sortida);
        AlliberaMetadades(md);
        // Every other cell as GDAL has it; the gaps and GDAL's cells of that value are the mosaic's NODATA.
        const std::vector<double> nostra = mosaictest::Valors(1, tvtest::ReadFile(dir + "/m.img"));
        ASSERT_EQ(nostra.size(), gdal.size());
        for (size_t i = 0; i < gdal.size(); i++)
            EXPECT_EQ(nostra[i], gdal[i] == -1 ? cas.nodata_sortida : gdal[i]) << i;
        const std::string esperat = std::to_string(perdudes) + " cells with data of the mosaic ";
        bool dit = false;
        for (const std::string &c : imgtest::Caixes())
            dit = dit || (c.rfind(esperat, 0) == 0 && c.find("hold its NODATA value " + std::to_string((int)cas.nodata_sortida) +
                                                              ": they count as no data.") != std::string::npos);
        EXPECT_TRUE(dit) << ::testing::PrintToString(imgtest::Caixes());
        for (const Capa &c : capes) fs::remove(dir + "/" + c.nom);
    }
}

TEST_F(MosaicGdal, RajolesRLEAmbIndexComGdal)
{
    if (!imgtest::HiHaGdal({"gdalbuildvrt", "gdal_translate", "gdalwarp"})) return;
    if (!imgtest::HiHaPython()) {
        ADD_FAILURE() << "python3 is missing: the rows cannot be read apart";
        return;
    }
    const std::vector<Capa> capes = Capes(2, 7u);
    mosaictest::Parametres par(dir, capes, "m.img");
    par.Rajoles(dir, 2, 2, "t");
    // 26 x 11 raised to 26 x 12 by the tile multiple, the extent grown at MaxY: four tiles of 13 x 6.
    par.p.multiple_rajola = 2;
    par.p.flags.sortida_rle = 1;
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    const std::vector<double> gdal = Gdal(capes, false, "1000 1980 1260 2100");
    ASSERT_EQ(gdal.size(), 26u * 12u);
    for (int q = 0; q < 2; q++)
        for (int i = 0; i < 2; i++) {
            const std::string tile = dir + "/t" + std::to_string(q * 2 + i) + ".img";
            SCOPED_TRACE(tile);
            const std::vector<std::string> linies = imgtest::LiniesLector({"rows", tile, "-2", "13", "6"});
            ASSERT_EQ(linies.size(), 7u);  // the rows and "end"
            EXPECT_EQ(linies[6].rfind("end ", 0), 0u);
            for (int r = 0; r < 6; r++) {
                std::string esperat;
                for (int u = 0; u < 13; u++)
                    esperat += " " + std::to_string((int)gdal[(size_t)(q * 6 + r) * 26 + (size_t)(i * 13 + u)]);
                const std::string &l = linies[(size_t)r];
                EXPECT_EQ(l.substr(l.find(':') + 1), esperat) << "row " << r;
            }
            EXPECT_EQ(imgtest::LiniesLector({"index", tile})[0].rfind("block", 0), 0u);
            METADADES_CAPA *md = nullptr;
            const DESCRIPCIO_BANDA *b = mosaictest::BandaREL(tile, &md);
            ASSERT_NE(b, nullptr) << imgtest::Caixa();
            EXPECT_EQ(b->columnes, 13);
            EXPECT_EQ(b->files, 6);
            EXPECT_EQ(b->TipusDada->codi, -2);
            EXPECT_DOUBLE_EQ(b->DescEspacial.env.MinX, 1000 + i * 130);
            EXPECT_DOUBLE_EQ(b->DescEspacial.env.MaxY, 2100 - q * 60);
            EXPECT_DOUBLE_EQ(b->DescEspacial.env.MinY, 2040 - q * 60);
            AlliberaMetadades(md);
        }
}

// Real tiles whose NODATA is NaN: a NaN cell is no data, so a later tile's NaN cells let the earlier tile's
// values show, as GDAL composes them.
TEST_F(MosaicGdal, NoDataNaNDeixaVeureLesAnteriorsComGdal)
{
    if (!imgtest::HiHaGdal({"gdalbuildvrt", "gdal_translate"})) return;
    std::vector<Capa> capes = {
        {"a.img", 4, 12, 9, 1000, 2000, 10, {}},  // 1000..1120 x 2000..2090
        {"b.img", 4, 10, 8, 1070, 1980, 10, {}},  // over a's lower right, down to 1980
    };
    std::mt19937 gen(19);
    std::uniform_real_distribution<double> valor(-50, 50);
    for (size_t i = 0; i < capes.size(); i++) {
        Capa &c = capes[i];
        c.nodata = std::nan("");
        c.cel.resize((size_t)c.columnes * c.files);
        for (int r = 0; r < c.files; r++)
            for (int u = 0; u < c.columnes; u++) {
                // One cell in five of each tile is NaN, and a block of the later one over the earlier.
                const bool buida = gen() % 5 == 0 || (i == 1 && r < 4 && u < 3);
                c.cel[(size_t)r * c.columnes + u] = buida ? std::nan("") : (float)valor(gen);
            }
        mosaictest::Escriu(dir, c);
        char cap[512];
        snprintf(cap, sizeof cap,
                 "ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
                 "data type = 4\ninterleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, %.17g, %.17g, %.17g, "
                 "%.17g, units=Meters}\ndata ignore value = nan\n",
                 c.columnes, c.files, c.min_x, c.min_y + c.files * c.cela, c.cela, c.cela);
        tvtest::WriteFile(dir + "/" + c.nom.substr(0, c.nom.size() - 4) + ".hdr", cap);
    }
    mosaictest::Parametres par(dir, capes, "m.img");
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    const std::string ordre = "gdalbuildvrt -q -srcnodata nan -vrtnodata nan -tr 10 10 -te 1000 1980 1170 2090 '" +
                              dir + "/m.vrt' '" + dir + "/a.img' '" + dir + "/b.img' 2>&1 && gdal_translate -q -of ENVI " +
                              "-ot Float32 '" + dir + "/m.vrt' '" + dir + "/gdal.raw' 2>&1";
    const std::string sortida = tvtest::CommandOutput(ordre);
    const std::vector<double> gdal = mosaictest::Valors(4, tvtest::ReadFile(dir + "/gdal.raw"));
    ASSERT_EQ(gdal.size(), 17u * 11u) << ordre << "\n" << sortida;
    const std::vector<double> nostra = mosaictest::Valors(4, tvtest::ReadFile(dir + "/m.img"));
    ASSERT_EQ(nostra.size(), gdal.size());
    METADADES_CAPA *md = nullptr;
    const DESCRIPCIO_BANDA *b = mosaictest::BandaREL(dir + "/m.img", &md);
    ASSERT_NE(b, nullptr) << imgtest::Caixa();
    ASSERT_EQ(b->HiHaNoData, 1);
    size_t diferents = 0, buides = 0;
    for (size_t k = 0; k < gdal.size(); k++) {
        // Our no-data cells hold the band's NODATA, which need not be NaN.
        const bool nostra_buida = std::isnan(nostra[k]) || (!std::isnan(b->NoData) && nostra[k] == (float)b->NoData);
        buides += std::isnan(gdal[k]);
        if (std::isnan(gdal[k]) ? !nostra_buida : nostra_buida || nostra[k] != gdal[k]) {
            diferents++;
            ADD_FAILURE() << "cell " << k % 17 << "," << k / 17 << ": " << nostra[k] << " GDAL " << gdal[k];
            if (diferents > 10) break;
        }
    }
    EXPECT_EQ(diferents, 0u);
    EXPECT_GT(buides, 0u);
    AlliberaMetadades(md);
}


// Byte tiles without NODATA (0 is a value): the rows the tiles cover whole keep no NODATA; the first row
// with a gap gives the band the byte's default, 255, which every gap then holds, as GDAL's mosaic with
// 255 for its empty cells.
TEST_F(MosaicGdal, BytesSenseNoDataComGdal)
{
    if (!imgtest::HiHaGdal({"gdalbuildvrt", "gdal_translate"})) return;
    std::vector<Capa> capes = {
        {"a.img", 1, 12, 11, 1000, 1980, 10, {}},  // 1000..1120 x 1980..2090
        {"b.img", 1, 10, 9, 1070, 2000, 10, {}},   // to 1170, over a's upper right: a gap below it
    };
    std::mt19937 gen(23);
    std::uniform_int_distribution<int> valor(0, 250);
    for (Capa &c : capes) {
        c.nodata0 = false;
        c.cel.resize((size_t)c.columnes * c.files);
        for (double &v : c.cel) v = valor(gen);
        mosaictest::Escriu(dir, c);
        char cap[512];
        snprintf(cap, sizeof cap,
                 "ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
                 "data type = 1\ninterleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, %.17g, %.17g, %.17g, "
                 "%.17g, units=Meters}\n",
                 c.columnes, c.files, c.min_x, c.min_y + c.files * c.cela, c.cela, c.cela);
        tvtest::WriteFile(dir + "/" + c.nom.substr(0, c.nom.size() - 4) + ".hdr", cap);
    }
    mosaictest::Parametres par(dir, capes, "m.img");
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    const std::string ordre = "gdalbuildvrt -q -vrtnodata 255 -tr 10 10 -te 1000 1980 1170 2090 '" + dir +
                              "/m.vrt' '" + dir + "/a.img' '" + dir + "/b.img' 2>&1 && gdal_translate -q -of ENVI " +
                              "-ot Byte '" + dir + "/m.vrt' '" + dir + "/gdal.raw' 2>&1";
    const std::string sortida = tvtest::CommandOutput(ordre);
    const std::vector<double> gdal = mosaictest::Valors(1, tvtest::ReadFile(dir + "/gdal.raw"));
    ASSERT_EQ(gdal.size(), 17u * 11u) << ordre << "\n" << sortida;
    EXPECT_EQ(mosaictest::Valors(1, tvtest::ReadFile(dir + "/m.img")), gdal);
    METADADES_CAPA *md = nullptr;
    const DESCRIPCIO_BANDA *b = mosaictest::BandaREL(dir + "/m.img", &md);
    ASSERT_NE(b, nullptr) << imgtest::Caixa();
    EXPECT_EQ(b->TipusDada->codi, 1);
    EXPECT_EQ(b->HiHaNoData, 1);
    EXPECT_EQ(b->NoData, 255);
    double mn = 1e9, mx = -1e9;
    for (double v : gdal)
        if (v != 255) mn = std::min(mn, v), mx = std::max(mx, v);
    EXPECT_EQ(b->estadistics.Minim, mn);
    EXPECT_EQ(b->estadistics.Maxim, mx);
    AlliberaMetadades(md);
}

}  // namespace
}  // namespace mosaic_gdal_prova
