// Contraction and expansion of ".img" bands compared with gdal_translate -outsize (gdalwarp -ts for the
// maximum, minimum and median, which gdal_translate lacks) cell by cell, on rasters of
// every supported type with NODATA holes. GDAL reads the same cells as doubles from a raw ENVI file and
// writes doubles into another.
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
const size_t kNTipus = sizeof kTipus / sizeof kTipus[0];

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

class ContraccioGdal : public ::testing::Test {
  protected:
    static constexpr int W = 23, H = 17;

    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("contraccio_gdal");
    }
    void TearDown() override { fs::remove_all(dir); }

    // For every type, cells of seven levels of its range (whole numbers but for Float32; few levels give the
    // mode winners), with a block of NODATA and one cell in 12: rows of ".img" per type ("font_<type>.img"),
    // and the same cells as doubles in one raw ENVI file of a band per type for GDAL ("font64.raw"), which
    // would otherwise resample in each type and round its own way.
    void Fonts(unsigned llavor)
    {
        std::string dobles;
        for (size_t i = 0; i < kNTipus; i++) {
            const Tipus &t = kTipus[i];
            std::mt19937 gen(llavor + (unsigned)i);
            std::uniform_int_distribution<int> nivell(0, 6);
            std::vector<double> &v = cel[i];
            v.assign((size_t)W * H, 0);
            std::string bytes(v.size() * (size_t)t.bytes, '\0');
            for (int r = 0; r < H; r++)
                for (int c = 0; c < W; c++) {
                    double x = t.minim + (t.maxim - t.minim) * nivell(gen) / 6.0;
                    if (t.codi != 4) x = std::round(x);
                    if ((r >= 3 && r < 6 && c >= 6 && c < 9) || gen() % 12 == 0) x = 0;
                    unsigned char *p = (unsigned char *)bytes.data() + ((size_t)r * W + c) * (size_t)t.bytes;
                    Posa(t, p, x);
                    v[(size_t)r * W + c] = Pren(t, p);
                }
            tvtest::WriteFile(Font(i), bytes);
            dobles.append((const char *)v.data(), v.size() * 8);
        }
        tvtest::WriteFile(dir + "/font64.raw", dobles);
        char cap[512];
        snprintf(cap, sizeof cap,
                 "ENVI\nsamples = %d\nlines = %d\nbands = %zu\nheader offset = 0\nfile type = ENVI Standard\n"
                 "data type = 5\ninterleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, 1000, 2000, 10, 10, "
                 "units=Meters}\ndata ignore value = 0\n",
                 W, H, kNTipus);
        tvtest::WriteFile(dir + "/font64.hdr", cap);
    }
    std::string Font(size_t i) const { return dir + "/font_" + kTipus[i].gdal + ".img"; }

    // gdal_translate -outsize (gdalwarp -ts) of the first (columnes x files) cells of every band with the
    // resampling, as doubles (NODATA 0): the cells a contraction drops are left out of GDAL's window.
    std::vector<std::vector<double>> Gdal(const std::string &metode, int w, int h, int columnes = W, int files = H)
    {
        fs::remove(dir + "/gdal.raw");
        // gdal_translate has no maximum, minimum or median: gdalwarp over the same window gives them.
        char finestra[160];
        snprintf(finestra, sizeof finestra, " -te 1000 %d %d 2000 -ts %d %d ", 2000 - 10 * files,
                 1000 + 10 * columnes, w, h);
        const bool warp = metode == "max" || metode == "min" || metode == "med";
        const std::string ordre =
            warp ? "gdalwarp -q -of ENVI -ot Float64 -r " + metode + finestra + "'" + dir + "/font64.raw' '" + dir +
                       "/gdal.raw' 2>&1"
                 : "gdal_translate -q -of ENVI -ot Float64 -r " + metode + " -srcwin 0 0 " + std::to_string(columnes) +
                       " " + std::to_string(files) + " -outsize " + std::to_string(w) + " " + std::to_string(h) +
                       " '" + dir + "/font64.raw' '" + dir + "/gdal.raw' 2>&1";
        const std::string sortida = tvtest::CommandOutput(ordre);
        const std::string bytes = tvtest::ReadFile(dir + "/gdal.raw");
        const size_t n = (size_t)w * h;
        EXPECT_EQ(bytes.size(), n * kNTipus * 8) << ordre << "\n" << sortida;
        std::vector<std::vector<double>> v(kNTipus, std::vector<double>(n, NAN));
        if (bytes.size() == n * kNTipus * 8)
            for (size_t i = 0; i < kNTipus; i++) memcpy(v[i].data(), bytes.data() + i * n * 8, n * 8);
        return v;
    }

    // Ours of type i, read back as the type's raw cells.
    std::vector<double> Nostra(size_t i, int32_t factor, char criteri, RESULTAT_CONTRACCIO *res)
    {
        const Tipus &t = kTipus[i];
        BANDA_CONTRACCIO b = {W, H, t.codi, 1, 0, t.minim, t.maxim};
        EXPECT_EQ(ContreuExpandeixFitxerIMG(tvtest::W(Font(i)).c_str(), &b, tvtest::W(dir + "/nostra.img").c_str(),
                                            factor, criteri, CONTRACCIO_SENSE_PURESA, 4, 0, res),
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
    std::vector<double> cel[kNTipus];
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
    if (!imgtest::HiHaGdal({"gdal_translate"})) return;
    struct Cas {
        char criteri;
        const char *metode;
    };
    const Cas casos[] = {{'C', "nearest"}, {'m', "average"}, {'X', "max"}, {'i', "min"}, {'d', "med"}, {'M', "mode"}};
    const int h = 3;
    Fonts(66u);
    for (const Cas &cas : casos) {
        const int tc = W / h, tr = H / h;
        const std::vector<std::vector<double>> gdal = Gdal(cas.metode, tc, tr, tc * h, tr * h);
        for (size_t i = 0; i < kNTipus; i++) {
            const Tipus &t = kTipus[i];
            SCOPED_TRACE(std::string(t.gdal) + " " + cas.criteri);
            RESULTAT_CONTRACCIO res = {};
            const std::vector<double> nostra = Nostra(i, -h, cas.criteri, &res);
            ASSERT_EQ(res.columnes, tc);
            ASSERT_EQ(res.files, tr);
            int comparades = 0;
            for (int r = 0; r < tr; r++)
                for (int u = 0; u < tc; u++) {
                    const size_t k = (size_t)r * tc + u;
                    const std::vector<double> b = Bloc(cel[i], W, h, r, u);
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
                    double g = gdal[i][k];
                    if (t.codi != 4 && cas.criteri != 'C') g = std::round(g);
                    if (t.codi == 4)
                        EXPECT_NEAR(nostra[k], g, 1e-5 * std::max(1.0, std::fabs(g))) << "cell " << r << "," << u;
                    else
                        EXPECT_EQ(nostra[k], g) << "cell " << r << "," << u;
                    comparades++;
                }
            EXPECT_GT(comparades, tc * tr / 3);
        }
    }
}

TEST_F(ContraccioGdal, ExpansioComGdalTranslateVeiProper)
{
    if (!imgtest::HiHaGdal({"gdal_translate"})) return;
    Fonts(7u);
    for (int32_t b : {2, 3}) {
        const std::vector<std::vector<double>> gdal = Gdal("nearest", W * b, H * b);
        for (size_t i = 0; i < kNTipus; i++) {
            const Tipus &t = kTipus[i];
            SCOPED_TRACE(std::string(t.gdal) + " x" + std::to_string(b));
            RESULTAT_CONTRACCIO res = {};
            const std::vector<double> nostra = Nostra(i, b, 'C', &res);
            ASSERT_EQ(res.columnes, W * b);
            ASSERT_EQ(res.files, H * b);
            EXPECT_EQ(res.minim, t.minim);
            EXPECT_EQ(res.maxim, t.maxim);
            EXPECT_EQ(nostra, gdal[i]);
        }
    }
}

}  // namespace
}  // namespace contraccio_gdal_prova
