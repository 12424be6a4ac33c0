// The files of a raster layer deleted as a set (with and without its REL, the image containers), and raw
// byte rasters imported with their black margins: the literal rows of the documented cases, tables given
// by the caller, framing bytes, a source shorter than its rows refused with the old destination whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/LibImg.h"
#include "rel/BDGneric.h"
#include "img_util.h"

namespace conjunts_img_prova {
namespace {

namespace fs = std::filesystem;

class ConjuntsIMG : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("conjunts_img");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string L(const std::string &nom) const { return dir + "/" + nom; }
    std::string Wc(const std::string &nom) const { return tvtest::W(L(nom)); }
    bool Hi(const std::string &nom) const { return fs::exists(L(nom)); }
    std::string dir;
};

TEST_F(ConjuntsIMG, RasterWithoutRELLosesItsImgAndDoc)
{
    tvtest::WriteFile(L("a.img"), "rows");
    tvtest::WriteFile(L("a.doc"), "old documentation");
    tvtest::WriteFile(L("b.img"), "rows");
    EXPECT_EQ(EsborraFitxerIMG(Wc("a.img").c_str()), 0);
    EXPECT_FALSE(Hi("a.img"));
    EXPECT_FALSE(Hi("a.doc"));
    EXPECT_TRUE(Hi("b.img"));
    // Nothing left to delete is no failure either.
    EXPECT_EQ(EsborraFitxerIMG(Wc("a.img").c_str()), 0);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << imgtest::Caixa();
}

TEST_F(ConjuntsIMG, ThreeBandRasterGoesThroughItsREL)
{
    // A REL of three band files r, g and b documenting the layer "capa".
    METADADES_CAPA *md = CreaMetadadesRaster(2, nullptr, "pixels", 3, Wc("r.img").c_str(), 4, 2, 0, 1, nullptr);
    ASSERT_NE(md, nullptr);
    BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
    const char *bandes[3] = {"r.img", "g.img", "b.img"};
    for (int i = 0; i < 3; i++) {
        free(bd->banda[i].NomFitxer);
        bd->banda[i].NomFitxer = strdup(Wc(bandes[i]).c_str());
        bd->banda[i].canal = 0;
        tvtest::WriteFile(L(bandes[i]), "12345678");
    }
    ASSERT_EQ(EscriuMetadades(Wc("r.img").c_str(), md, 0), 0) << imgtest::Caixa();
    AlliberaMetadades(md);
    ASSERT_TRUE(Hi("rI.rel"));
    tvtest::WriteFile(L("g.doc"), "old documentation");
    tvtest::WriteFile(L("altra.img"), "not of the layer");

    EXPECT_EQ(EsborraFitxerIMG(Wc("r.img").c_str()), 0) << imgtest::Caixa();
    for (const char *nom : {"r.img", "g.img", "b.img", "g.doc", "rI.rel"}) EXPECT_FALSE(Hi(nom)) << nom;
    EXPECT_TRUE(Hi("altra.img"));
}

TEST_F(ConjuntsIMG, UnreadableRELIsRefusedAndKeepsTheFiles)
{
    // A REL that is a folder cannot be read as metadata.
    fs::create_directories(L("cI.rel"));
    tvtest::WriteFile(L("c.img"), "rows");
    EXPECT_EQ(EsborraFitxerIMG(Wc("c.img").c_str()), 1);
    EXPECT_EQ(imgtest::Caixa(), "Cannot open metadata file.");
    EXPECT_TRUE(Hi("c.img"));
}

TEST_F(ConjuntsIMG, ImageContainersAndTheirRELs)
{
    struct {
        int (*esborra)(const char *);
        const char *imatge, *rel;
    } casos[] = {{EsborraFitxerJP2, "x.jp2", "x2.rel"},
                 {EsborraFitxerJ2C, "x.j2c", "xC.rel"},
                 {EsborraFitxerSID, "x.sid", "xS.rel"}};
    for (auto &c : casos) {
        SCOPED_TRACE(c.imatge);
        tvtest::WriteFile(L(c.imatge), "image");
        tvtest::WriteFile(L(c.rel), "[METADADES]\r\n");
        tvtest::WriteFile(L("x.img"), "another layer of that name");
        EXPECT_EQ(c.esborra(Wc(c.imatge).c_str()), 0);
        EXPECT_FALSE(Hi(c.imatge));
        EXPECT_FALSE(Hi(c.rel));
        EXPECT_TRUE(Hi("x.img"));
        EXPECT_EQ(c.esborra(Wc(c.imatge).c_str()), 0);
    }
}

std::string Fila(const std::vector<int> &v)
{
    std::string s;
    for (int x : v) s.push_back(char(x));
    return s;
}

TEST_F(ConjuntsIMG, RawByteRowsGetTheirMarginsAsNodata)
{
    // Rows of 6 bytes: the documented row, a row of zeros, a row without margins.
    tvtest::WriteFile(L("raw.bin"), Fila({0, 0, 7, 255, 9, 0}) + Fila({0, 0, 0, 0, 0, 0}) + Fila({3, 255, 5, 6, 7, 8}));
    double minim = 0, maxim = 0;
    int32_t *primeres = nullptr, *darreres = nullptr;
    ASSERT_EQ(ConverteixRawAIMG(Wc("raw.bin").c_str(), Wc("b.img").c_str(), &minim, &maxim, 6, 3, 1, 1, 0,
                                &primeres, &darreres, 0, 0, 0, 0, 0),
              0)
        << imgtest::Caixa();
    EXPECT_EQ(tvtest::ReadFile(L("b.img")), Fila({255, 255, 7, 254, 9, 255}) + Fila({255, 255, 255, 255, 255, 255}) +
                                                Fila({3, 254, 5, 6, 7, 8}));
    ASSERT_NE(primeres, nullptr);
    ASSERT_NE(darreres, nullptr);
    EXPECT_EQ(std::vector<int32_t>(primeres, primeres + 3), (std::vector<int32_t>{2, 6, 0}));
    EXPECT_EQ(std::vector<int32_t>(darreres, darreres + 3), (std::vector<int32_t>{4, 0, 5}));
    EXPECT_EQ(minim, 3);
    EXPECT_EQ(maxim, 254);
    free(primeres);
    free(darreres);
}

TEST_F(ConjuntsIMG, GivenTablesAreUsedAsTheyStand)
{
    // Framed rows: a 3-byte header, 1 byte before and 2 after each row of 4.
    tvtest::WriteFile(L("raw.bin"), "HDR" + Fila({9, 1, 2, 3, 4, 8, 8}) + Fila({9, 255, 6, 7, 255, 8, 8}));
    struct {
        std::vector<int32_t> primeres, darreres;
        std::string esperat;
    } casos[] = {
        // Rows without zeros still lose what lies outside the given columns.
        {{1, 0}, {2, 2}, Fila({255, 2, 3, 255}) + Fila({254, 6, 7, 255})},
        // Columns beyond the row stay within it.
        {{-3, 4}, {99, 99}, Fila({1, 2, 3, 4}) + Fila({255, 255, 255, 255})},
    };
    for (auto &c : casos) {
        double minim = 0, maxim = 0;
        int32_t *p = c.primeres.data(), *d = c.darreres.data();
        ASSERT_EQ(ConverteixRawAIMG(Wc("raw.bin").c_str(), Wc("t.img").c_str(), &minim, &maxim, 4, 2, 1, 1, 0, &p, &d,
                                    1, 0, 3, 1, 2),
                  0)
            << imgtest::Caixa();
        EXPECT_EQ(p, c.primeres.data());
        EXPECT_EQ(tvtest::ReadFile(L("t.img")), c.esperat);
    }
}

TEST_F(ConjuntsIMG, SourceShorterThanItsRowsIsRefusedAndTheOldFileKept)
{
    // Three rows of 4 integers promised, two and a half in the file.
    tvtest::WriteFile(L("raw.bin"), std::string(20, '\1'));
    tvtest::WriteFile(L("i.img"), "old band");
    struct {
        int32_t columnes, files;
        uint32_t capcalera, abans, despres;
    } casos[] = {{4, 3, 0, 0, 0}, {4, 2, 0, 5, 0}, {4, 2, 5, 0, 0}, {4, 1, 21, 0, 0}, {0x7fffffff, 0x7fffffff, 0, 0, 0}};
    for (auto &c : casos) {
        SCOPED_TRACE(std::to_string(c.columnes) + " x " + std::to_string(c.files));
        tvtest::ResetUser();
        double minim = 0, maxim = 0;
        int32_t *p = nullptr, *d = nullptr;
        EXPECT_EQ(ConverteixRawAIMG(Wc("raw.bin").c_str(), Wc("i.img").c_str(), &minim, &maxim, c.columnes, c.files, 2,
                                    2, 0, &p, &d, 0, 1, c.capcalera, c.abans, c.despres),
                  1);
        EXPECT_EQ(p, nullptr);
        EXPECT_NE(imgtest::Caixa().find("The file is incomplete or truncated."), std::string::npos) << imgtest::Caixa();
        EXPECT_EQ(tvtest::ReadFile(L("i.img")), "old band");
    }
    // Two rows framed by 2 bytes after each fit: the last row's trailing bytes are not needed.
    double minim = 0, maxim = 0;
    int32_t *p = nullptr, *d = nullptr;
    EXPECT_EQ(ConverteixRawAIMG(Wc("raw.bin").c_str(), Wc("i.img").c_str(), &minim, &maxim, 4, 2, 2, 2, 0, &p, &d, 0,
                                0, 0, 0, 2),
              0)
        << imgtest::Caixa();
    EXPECT_EQ(tvtest::ReadFile(L("i.img")).size(), 16u);
    free(p);
    free(d);
    // No file of the conversion is left beside the destination.
    int n = 0;
    for (auto &e : fs::directory_iterator(dir)) n += e.path().extension() == ".tmp";
    EXPECT_EQ(n, 0);
}

TEST_F(ConjuntsIMG, MissingArgumentsAndFiles)
{
    double minim = 0, maxim = 0;
    int32_t *p = nullptr, *d = nullptr;
    EXPECT_EQ(ConverteixRawAIMG(nullptr, Wc("o.img").c_str(), &minim, &maxim, 1, 1, 1, 1, 0, &p, &d, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(ConverteixRawAIMG(Wc("raw.bin").c_str(), Wc("o.img").c_str(), nullptr, &maxim, 1, 1, 1, 1, 0, &p, &d, 0,
                                0, 0, 0, 0),
              1);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(ConverteixRawAIMG(Wc("raw.bin").c_str(), Wc("o.img").c_str(), &minim, &maxim, 1, 1, 1, 1, 0, &p, &d, 0,
                                0, 0, 0, 0),
              1);
    EXPECT_NE(imgtest::Caixa().find("raw.bin"), std::string::npos) << imgtest::Caixa();
    EXPECT_FALSE(Hi("o.img"));
}

} // namespace
} // namespace conjunts_img_prova
