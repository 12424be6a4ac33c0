// Contraction and expansion of ".img" bands compared with gdal_translate -outsize (gdalwarp -ts for the
// maximum, minimum and median, which gdal_translate lacks) cell by cell, on rasters of
// every supported type with NODATA holes. GDAL reads the same rows through a VRT raw band, copies them as
// doubles and resamples those into a raw ENVI file of doubles.
//
// Where the criteria are defined otherwise than GDAL's resamplings, the comparison keeps to what both define
// alike: the central value is GDAL's nearest only for an odd factor (for an even one GDAL takes the lower
// right of the four middle cells, here the lower left); the mean, median, maximum and minimum of integer
// types are rounded here, so GDAL's doubles are rounded before comparing; the median is compared where the
// valid count is odd (the middle value of an even count is an option here); the mode where the block has
// a single most frequent value (ties are settled by rules of their own here).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "raster/LibImg.h"
#include "raster/LibImg_contraccio.h"
#include "img_util.h"

namespace contraccio_gdal_prova {
namespace {

namespace fs = std::filesystem;

struct Tipus {
    const char *gdal;
    uint8_t codi;
    int bytes;
    double minim, maxim;
};

// NODATA is 0 in every type; a random 0 is one more hole.
const Tipus kTipus[] = {
    {"Byte", 1, 1, 30, 200},          {"Int16", 2, 2, -1000, 1000}, {"UInt16", 5, 2, 10000, 50000},
    {"Int32", 3, 4, -1000000, 1000000}, {"Float32", 4, 4, -1000, 1000},
};

void Posa(const Tipus &t, unsigned char *p, double v)
{
    switch (t.codi) {
    case 1: *p = (uint8_t)v; break;
    case 2: { int16_t x = (int16_t)v; memcpy(p, &x, 2); break; }
    case 5: { uint16_t x = (uint16_t)v; memcpy(p, &x, 2); break; }
    case 3: { int32_t x = (int32_t)v; memcpy(p, &x, 4); break; }
    default: { float x = (float)v; memcpy(p, &x, 4); break; }
    }
}

double Pren(const Tipus &t, const unsigned char *p)
{
    switch (t.codi) {
    case 1: return *p;
    case 2: { int16_t x; memcpy(&x, p, 2); return x; }
    case 5: { uint16_t x; memcpy(&x, p, 2); return x; }
    case 3: { int32_t x; memcpy(&x, p, 4); return x; }
    default: { float x; memcpy(&x, p, 4); return x; }
    }
}

bool HiHaGdal()
{
    static const bool hi_ha = tvtest::CommandOutput("gdal_translate --version 2>/dev/null").rfind("GDAL", 0) == 0;
    if (!hi_ha) ADD_FAILURE() << "gdal_translate (gdal-bin) is missing: nothing to compare with";
    return hi_ha;
}

class ContraccioGdal : public ::testing::Test {
  protected:
    static constexpr int W = 23, H = 17;

    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("contraccio_gdal");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Random cells of the type's range (whole numbers but for Float32), or of seven levels of it so that the
    // mode has winners, with a block of NODATA and one cell in 12.
    std::vector<double> Font(const Tipus &t, unsigned llavor, bool nivells = false)
    {
        std::mt19937 gen(llavor);
        std::uniform_real_distribution<double> u(t.minim, t.maxim);
        std::uniform_int_distribution<int> nivell(0, 6);
        std::vector<double> v((size_t)W * H);
        for (int r = 0; r < H; r++)
            for (int c = 0; c < W; c++) {
                double x = nivells ? t.minim + (t.maxim - t.minim) * nivell(gen) / 6.0 : u(gen);
                if (t.codi != 4) x = std::round(x);
                if ((r >= 3 && r < 6 && c >= 6 && c < 9) || gen() % 12 == 0) x = 0;
                v[(size_t)r * W + c] = x;
            }
        std::string bytes(v.size() * (size_t)t.bytes, '\0');
        for (size_t k = 0; k < v.size(); k++) Posa(t, (unsigned char *)bytes.data() + k * (size_t)t.bytes, v[k]);
        tvtest::WriteFile(dir + "/font.img", bytes);
        char vrt[1024];
        snprintf(vrt, sizeof vrt,
                 "<VRTDataset rasterXSize=\"%d\" rasterYSize=\"%d\">\n"
                 "<GeoTransform>1000, 10, 0, 2000, 0, -10</GeoTransform>\n"
                 "<VRTRasterBand dataType=\"%s\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
                 "<NoDataValue>0</NoDataValue>\n<SourceFilename relativeToVRT=\"1\">font.img</SourceFilename>\n"
                 "<ImageOffset>0</ImageOffset><PixelOffset>%d</PixelOffset><LineOffset>%d</LineOffset>"
                 "<ByteOrder>LSB</ByteOrder>\n</VRTRasterBand>\n</VRTDataset>\n",
                 W, H, t.gdal, t.bytes, t.bytes * W);
        tvtest::WriteFile(dir + "/font.vrt", vrt);
        // GDAL resamples in the source's type and rounds its own way: it works on a copy in doubles.
        fs::remove(dir + "/font64.raw");
        const std::string ordre = "gdal_translate -q -of ENVI -ot Float64 '" + dir + "/font.vrt' '" + dir +
                                  "/font64.raw' 2>&1";
        const std::string sortida = tvtest::CommandOutput(ordre);
        EXPECT_EQ(fs::file_size(dir + "/font64.raw"), v.size() * 8) << ordre << "\n" << sortida;
        return v;
    }

    // gdal_translate -outsize (gdalwarp -ts) of the source's first (columnes x files) cells with the resampling, as
    // doubles (NODATA 0): the cells a contraction drops are left out of GDAL's window.
    std::vector<double> Gdal(const std::string &metode, int w, int h, int columnes = W, int files = H)
    {
        fs::remove(dir + "/gdal.raw");
        // gdal_translate has no maximum, minimum or median: gdalwarp over the same window gives them.
        char ventana[160];
        snprintf(ventana, sizeof ventana, " -te 1000 %d %d 2000 -ts %d %d ", 2000 - 10 * files, 1000 + 10 * columnes,
                 w, h);
        const bool warp = metode == "max" || metode == "min" || metode == "med";
        const std::string ordre =
            warp ? "gdalwarp -q -of ENVI -ot Float64 -r " + metode + ventana + "'" + dir + "/font64.raw' '" + dir +
                       "/gdal.raw' 2>&1"
                 : "gdal_translate -q -of ENVI -ot Float64 -r " + metode + " -srcwin 0 0 " + std::to_string(columnes) +
                       " " + std::to_string(files) + " -outsize " + std::to_string(w) + " " + std::to_string(h) +
                       " '" + dir + "/font64.raw' '" + dir + "/gdal.raw' 2>&1";
        const std::string sortida = tvtest::CommandOutput(ordre);
        const std::string bytes = tvtest::ReadFile(dir + "/gdal.raw");
        const size_t n = (size_t)w * h;
        EXPECT_EQ(bytes.size(), n * 8) << ordre << "\n" << sortida;
        std::vector<double> v(n, NAN);
        if (bytes.size() == n * 8) memcpy(v.data(), bytes.data(), n * 8);
        return v;
    }

    // Ours, read back as the type's raw cells.
    std::vector<double> Nostra(const Tipus &t, int32_t factor, char criteri, RESULTAT_CONTRACCIO *res)
    {
        BANDA_CONTRACCIO b = {W, H, t.codi, 1, 0, t.minim, t.maxim};
        EXPECT_EQ(ContreuExpandeixFitxerIMG(tvtest::W(dir + "/font.img").c_str(), &b,
                                            tvtest::W(dir + "/nostra.img").c_str(), factor, criteri,
                                            CONTRACCIO_SENSE_PURESA, 4, 0, res),
                  0)
            << imgtest::Caixa();
        const std::string bytes = tvtest::ReadFile(dir + "/nostra.img");
        const size_t n = (size_t)res->columnes * (size_t)res->files;
        EXPECT_EQ(bytes.size(), n * (size_t)t.bytes);
        std::vector<double> v(n, NAN);
        if (bytes.size() == n * (size_t)t.bytes)
            for (size_t k = 0; k < n; k++) v[k] = Pren(t, (const unsigned char *)bytes.data() + k * (size_t)t.bytes);
        return v;
    }

    std::string dir;
};

// The valid cells of block (r, u) of side h.
std::vector<double> Bloc(const std::vector<double> &v, int w, int h, int r, int u)
{
    std::vector<double> b;
    for (int i = 0; i < h; i++)
        for (int j = 0; j < h; j++) {
            double x = v[(size_t)(r * h + i) * w + (size_t)(u * h + j)];
            if (x != 0) b.push_back(x);
        }
    return b;
}

TEST_F(ContraccioGdal, CriterisDeContraccioComGdalTranslate)
{
    if (!HiHaGdal()) return;
    struct Cas {
        char criteri;
        const char *metode;
    };
    const Cas casos[] = {{'C', "nearest"}, {'m', "average"}, {'X', "max"}, {'i', "min"}, {'d', "med"}, {'M', "mode"}};
    const int h = 3;
    for (const Tipus &t : kTipus) {
        for (const Cas &cas : casos) {
            SCOPED_TRACE(std::string(t.gdal) + " " + cas.criteri);
            const std::vector<double> font = Font(t, 66u + t.codi, cas.criteri == 'M');
            RESULTAT_CONTRACCIO res = {};
            const std::vector<double> nostra = Nostra(t, -h, cas.criteri, &res);
            ASSERT_EQ(res.columnes, W / h);
            ASSERT_EQ(res.files, H / h);
            const std::vector<double> gdal = Gdal(cas.metode, res.columnes, res.files, res.columnes * h, res.files * h);
            int comparades = 0;
            for (int r = 0; r < res.files; r++)
                for (int u = 0; u < res.columnes; u++) {
                    const size_t k = (size_t)r * res.columnes + u;
                    const std::vector<double> b = Bloc(font, W, h, r, u);
                    if (cas.criteri == 'd' && b.size() % 2 == 0 && !b.empty()) continue;
                    if (cas.criteri == 'M') {
                        std::map<double, int> comptes;
                        for (double x : b) comptes[x]++;
                        int millor = 0, n_millors = 0;
                        for (auto &[x, c] : comptes) {
                            if (c > millor) millor = c, n_millors = 0;
                            if (c == millor) n_millors++;
                        }
                        if (n_millors > 1) continue;
                    }
                    double g = gdal[k];
                    if (t.codi != 4 && cas.criteri != 'C') g = std::round(g);
                    if (t.codi == 4)
                        EXPECT_NEAR(nostra[k], g, 1e-5 * std::max(1.0, std::fabs(g))) << "cell " << r << "," << u;
                    else
                        EXPECT_EQ(nostra[k], g) << "cell " << r << "," << u;
                    comparades++;
                }
            EXPECT_GT(comparades, res.columnes * res.files / 3);
        }
    }
}

TEST_F(ContraccioGdal, ExpansioComGdalTranslateVeiProper)
{
    if (!HiHaGdal()) return;
    for (const Tipus &t : kTipus) {
        Font(t, 7u + t.codi);
        for (int32_t b : {2, 3}) {
            SCOPED_TRACE(std::string(t.gdal) + " x" + std::to_string(b));
            RESULTAT_CONTRACCIO res = {};
            const std::vector<double> nostra = Nostra(t, b, 'C', &res);
            ASSERT_EQ(res.columnes, W * b);
            ASSERT_EQ(res.files, H * b);
            EXPECT_EQ(res.minim, t.minim);
            EXPECT_EQ(res.maxim, t.maxim);
            const std::vector<double> gdal = Gdal("nearest", res.columnes, res.files);
            EXPECT_EQ(nostra, gdal);
        }
    }
}

}  // namespace
}  // namespace contraccio_gdal_prova
