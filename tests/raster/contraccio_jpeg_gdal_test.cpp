// Contraction and expansion of JPEG layers compared with gdal_translate -outsize on the same JPEG: GDAL
// decodes the picture into a raw file at full size and resamples that, so both start from the same cells.
// The output is a JPEG again, which the writer's quantisation alters; so GDAL's cells are encoded by the
// same writer with the same quality and both pictures are compared decoded, cell by cell.
//
// Grey pictures of flat 8 x 8 tiles at quality 100 decode to their exact levels, so that every 3 x 3 block
// has a single most frequent value and the mode compares with GDAL's everywhere. The central value is GDAL's
// nearest for an odd factor; the mean of integer cells is rounded here (halves away from zero).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "jpeg/jpeg_qx.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "raster/LibImg_contraccio.h"
#include "rel/BDGneric.h"
#include "img_util.h"

namespace contraccio_jpeg_gdal_prova {
namespace {

namespace fs = std::filesystem;

class ContraccioJpegGdal : public ::testing::Test {
  protected:
    // Whole 3 x 3 blocks: the contraction drops no cell, and GDAL resamples the whole picture.
    static constexpr int W = 27, H = 21;

    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("contraccio_jpeg_gdal");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Wc(const std::string &nom) const { return tvtest::W(dir + "/" + nom); }

    // "<nom>.jpg" made by cjpeg from a picture of flat 8 x 8 tiles of random levels (three channels drawn
    // apart when colour), with a ramp across one tile row, when asked, so that the mean meets many values.
    void Font(const std::string &nom, int components, int qualitat, unsigned llavor, bool rampa)
    {
        std::mt19937 gen(llavor);
        std::uniform_int_distribution<int> nivell(0, 255);
        std::vector<int> rajola((size_t)((W + 7) / 8) * ((H + 7) / 8) * components);
        for (int &x : rajola) x = nivell(gen);
        if (!rampa) rajola[0] = 255, rajola[1] = 0;
        std::string pnm = components == 1 ? "P5\n" : "P6\n";
        pnm += std::to_string(W) + " " + std::to_string(H) + "\n255\n";
        for (int r = 0; r < H; r++)
            for (int c = 0; c < W; c++)
                for (int k = 0; k < components; k++) {
                    int v = rajola[((size_t)(r / 8) * ((W + 7) / 8) + (size_t)(c / 8)) * components + k];
                    if (rampa && r >= 8 && r < 16) v = (c * 9 + k * 40 + r) % 256;
                    pnm += (char)v;
                }
        tvtest::WriteFile(dir + "/" + nom + ".pnm", pnm);
        const std::string ordre = "cjpeg -quality " + std::to_string(qualitat) + " -outfile '" + dir + "/" + nom +
                                  ".jpg' '" + dir + "/" + nom + ".pnm' 2>&1";
        const std::string sortida = tvtest::CommandOutput(ordre);
        ASSERT_TRUE(fs::exists(dir + "/" + nom + ".jpg")) << ordre << "\n" << sortida;
        // GDAL's full-size decoding, which every resampling below starts from.
        tvtest::CommandOutput("gdal_translate -q -of ENVI -co INTERLEAVE=BSQ '" + dir + "/" + nom + ".jpg' '" + dir + "/" + nom +
                              "_ple.raw' 2>&1");
        ASSERT_TRUE(fs::exists(dir + "/" + nom + "_ple.raw"));
    }
    // GDAL's resampling of the decoded picture to w x h, band by band, as doubles.
    std::vector<double> Gdal(const std::string &nom, const char *metode, int w, int h)
    {
        fs::remove(dir + "/gdal.raw");
        const std::string ordre = std::string("gdal_translate -q -of ENVI -co INTERLEAVE=BSQ -ot Float64 -r ") + metode + " -outsize " +
                                  std::to_string(w) + " " + std::to_string(h) + " '" + dir + "/" + nom + "_ple.raw' '" +
                                  dir + "/gdal.raw' 2>&1";
        const std::string sortida = tvtest::CommandOutput(ordre);
        const std::string bytes = tvtest::ReadFile(dir + "/gdal.raw");
        std::vector<double> v(bytes.size() / 8);
        memcpy(v.data(), bytes.data(), v.size() * 8);
        EXPECT_FALSE(v.empty()) << ordre << "\n" << sortida;
        return v;
    }
    // Band-sequential doubles (rounded half away from zero) written as a JPEG by the same writer.
    void EscriuJPEG(const std::string &nom, const std::vector<double> &v, int components, int w, int h, int qualitat)
    {
        FILE *f = fopen((dir + "/" + nom).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ESCRIPTOR_JPEG *e = ObreEscripturaJPEG(f, nom.c_str(), components, (uint16_t)qualitat, w, h, 0, nullptr);
        ASSERT_NE(e, nullptr) << imgtest::Caixa();
        std::vector<unsigned char> plans((size_t)w * components);
        unsigned char *p[3] = {plans.data(), plans.data() + w, plans.data() + 2 * (size_t)w};
        for (int r = 0; r < h; r++) {
            for (int k = 0; k < components; k++)
                for (int c = 0; c < w; c++) p[k][c] = (unsigned char)std::round(v[((size_t)k * h + r) * w + c]);
            ASSERT_EQ(EscriuFilaJPEG(e, p), 0);
        }
        EXPECT_EQ(TancaEscripturaJPEG(e), 0);
        fclose(f);
    }
    // A JPEG decoded: its planes one after the other.
    std::vector<unsigned char> Descodifica(const std::string &nom, int *w, int *h, int *components)
    {
        FILE *f = fopen((dir + "/" + nom).c_str(), "rb");
        if (!f) return {};
        LECTOR_JPEG *l = ObreLecturaJPEG(f, nom.c_str());
        std::vector<unsigned char> v;
        if (l) {
            *w = DonaAmpladaLectorJPEG(l);
            *h = DonaNFilesLectorJPEG(l);
            *components = DonaComponentsLectorJPEG(l);
            unsigned char *m = LlegeixImatgeJPEGEnMemoria(f, nom.c_str(), l);
            if (m) v.assign(m, m + (size_t)*w * *h * *components);
            free(m);
            TancaLecturaJPEG(l);
        }
        fclose(f);
        return v;
    }
    // Ours, and GDAL's cells encoded alike, decoded and compared.
    void Compara(const std::string &font, int components, int32_t factor, char criteri, const char *metode)
    {
        SCOPED_TRACE(font + " " + std::to_string(factor) + " " + metode);
        const int w = factor >= 2 ? W * factor : W / -factor, h = factor >= 2 ? H * factor : H / -factor;
        ASSERT_EQ(RemostrejaCapaRaster(Wc(font + ".jpg").c_str(), Wc("nostra.jpg").c_str(), factor, criteri, 90, nullptr,
                                       0, CONTRACCIO_SENSE_PURESA, 4, 0),
                  0)
            << imgtest::Caixa();
        const std::vector<double> gdal = Gdal(font, metode, w, h);
        ASSERT_EQ(gdal.size(), (size_t)w * h * components);
        EscriuJPEG("gdal.jpg", gdal, components, w, h, 90);
        int wn = 0, hn = 0, cn = 0, wg = 0, hg = 0, cg = 0;
        const std::vector<unsigned char> nostra = Descodifica("nostra.jpg", &wn, &hn, &cn);
        const std::vector<unsigned char> esperada = Descodifica("gdal.jpg", &wg, &hg, &cg);
        EXPECT_EQ(wn, w);
        EXPECT_EQ(hn, h);
        EXPECT_EQ(cn, components);
        ASSERT_EQ(nostra.size(), esperada.size());
        size_t diferents = 0;
        for (size_t k = 0; k < nostra.size(); k++) diferents += nostra[k] != esperada[k];
        EXPECT_EQ(diferents, 0u);
    }

    std::string dir;
};

TEST_F(ContraccioJpegGdal, JPEGGrisComGdalTranslate)
{
    if (!imgtest::HiHaGdal({"gdal_translate"}) || !imgtest::HiHaJpegTurbo()) return;
    Font("gris", 1, 100, 66u, true);
    Compara("gris", 1, -3, 'm', "average");
    // Flat tiles only, one of them at 255 and one at 0: the picture's range leaves no byte free, so the mode
    // takes 256 for NODATA and loses no cell.
    Font("rajoles", 1, 100, 5u, false);
    Compara("rajoles", 1, -3, 'M', "mode");
}

TEST_F(ContraccioJpegGdal, JPEGColorComGdalTranslate)
{
    if (!imgtest::HiHaGdal({"gdal_translate"}) || !imgtest::HiHaJpegTurbo()) return;
    Font("color", 3, 85, 7u, true);
    // The mean is taken channel by channel, as GDAL's average band by band.
    Compara("color", 3, -3, 'm', "average");
    Compara("color", 3, 3, 'C', "nearest");
    // The new layer's documentation: three bands of the new grid, all in the new file.
    METADADES_CAPA *md = nullptr;
    ASSERT_FALSE(LlegeixMetadades(Wc("nostra.jpg").c_str(), &md, nullptr, 0) & MD_ERROR) << imgtest::Caixa();
    ASSERT_TRUE(md && md->taula.TipusBD == BD_BANDES);
    const BD_GENERICA *bd = static_cast<const BD_GENERICA *>(md->taula.descriptor);
    ASSERT_EQ(bd->nBandes, 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(bd->banda[i].columnes, W * 3);
        EXPECT_EQ(bd->banda[i].files, H * 3);
        const std::string fitxer = bd->banda[i].NomFitxer;
        EXPECT_EQ(fitxer.substr(fitxer.find_last_of("\\/") + 1), "nostra.jpg");
    }
    AlliberaMetadades(md);
}

}  // namespace
}  // namespace contraccio_jpeg_gdal_prova
