// The raster mosaic on small layers whose cells are written out here: the dispatcher, inputs dropped with
// their messages, the pasting rules, the source-index raster, useless outputs deleted, and what a failure
// leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "general/fitxer.h"
#include "general/ini.h"
#include "raster/LibImg.h"
#include "raster/mosaic2.h"
#include "img_util.h"
#include "mosaic_util.h"

namespace mosaic_raster_prova {
namespace {

namespace fs = std::filesystem;
using mosaictest::Capa;

// The text with its first "%s" replaced by a and the second by b.
std::string FormataPrimer(std::string text, const std::string &a, const std::string &b)
{
    size_t p = text.find("%s");
    if (p != std::string::npos) {
        text.replace(p, 2, a);
        p = text.find("%s", p + a.size());
        if (p != std::string::npos) text.replace(p, 2, b);
    }
    return text;
}

class MosaicRaster : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("mosaic_raster");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<double> Cel(const std::string &nom, int8_t codi = 1)
    {
        return mosaictest::Valors(codi, tvtest::ReadFile(dir + "/" + nom));
    }
    std::vector<std::string> Fitxers()
    {
        std::vector<std::string> v;
        for (auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }

    std::string dir;
    tvtest::ResWorkFolder res;  // the product's tables (languages, units) where the documentation needs them
};

// Two byte layers of 3 x 2 cells 10 wide, the second one column to the right of the first, so that they
// share one column; NODATA 0.
std::vector<Capa> Parella()
{
    return {{"a.img", 1, 3, 2, 1000, 2000, 10, {1, 2, 3, 4, 5, 6}},
            {"b.img", 1, 3, 2, 1020, 2000, 10, {7, 0, 9, 10, 11, 12}}};
}

TEST_F(MosaicRaster, DespatxSegonsExtensio)
{
    const std::vector<Capa> capes = Parella();
    for (const Capa &c : capes) mosaictest::Escriu(dir, c);
    struct Cas {
        const char *extensio;
        int resultat;
        const char *caixa;  // the last box, "" none
    };
    const Cas casos[] = {
        {".IMG", 0, ""},
        {".xyz", 1, "Still not implemented."},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.extensio);
        tvtest::ResetUser();
        mosaictest::Parametres par(dir, capes, "m.img");
        par.extensio = cas.extensio;
        par.p.extensio_sortida = par.extensio.data();
        EXPECT_EQ(FesMosaic(&par.p), cas.resultat);
        EXPECT_EQ(imgtest::Caixa(), cas.caixa);
    }
    // The later input over the earlier one, except where it holds NODATA.
    EXPECT_EQ(Cel("m.IMG"), (std::vector<double>{1, 2, 7, 0, 9, 4, 5, 10, 11, 12}));
}

TEST_F(MosaicRaster, IndexDeFontsIMarge)
{
    const std::vector<Capa> capes = Parella();
    for (const Capa &c : capes) mosaictest::Escriu(dir, c);
    mosaictest::Parametres par(dir, capes, "m.img");
    std::string base = tvtest::W(dir + "/font");
    par.p.nom_base_index_font = base.data();
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    EXPECT_EQ(Cel("m.img"), (std::vector<double>{1, 2, 7, 0, 9, 4, 5, 10, 11, 12}));
    // 0-based inputs, -1 where none wrote (long-RLE rows).
    FILE *f = ObreFitxer(tvtest::W(dir + "/font1.img").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int32_t fila[5];
    const int32_t esperat[2][5] = {{0, 0, 1, -1, 1}, {0, 0, 1, 1, 1}};
    for (int r = 0; r < 2; r++) {
        ASSERT_EQ(LlegeixFilaIMG(f, fila, 5, -3, 0, 4, 0), 0) << "row " << r;
        EXPECT_EQ(std::vector<int32_t>(fila, fila + 5), std::vector<int32_t>(esperat[r], esperat[r] + 5)) << "row " << r;
    }
    fclose(f);
    EXPECT_TRUE(fs::exists(dir + "/fontI.rel"));
}

TEST_F(MosaicRaster, HistogramaDeLesCelesEscrites)
{
    const std::vector<Capa> capes = Parella();
    for (const Capa &c : capes) mosaictest::Escriu(dir, c);
    mosaictest::Parametres par(dir, capes, "m.img");
    par.p.flags.histograma = 1;
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    ASSERT_NE(par.p.histograma, nullptr);
    // The cells 1, 2, 7, 0 (NODATA), 9, 4, 5, 10, 11 and 12.
    std::vector<uint32_t> esperat(256, 0);
    for (int v : {1, 2, 7, 0, 9, 4, 5, 10, 11, 12}) esperat[(size_t)v]++;
    EXPECT_EQ(std::vector<uint32_t>(par.p.histograma, par.p.histograma + 256), esperat);
    EXPECT_EQ(par.p.total_histograma, 10u);
    free(par.p.histograma);
}

TEST_F(MosaicRaster, MargeTallaLesVoresDeCadaEntrada)
{
    // Two 4 x 4 layers side by side; a margin of 1 leaves their 2 x 2 centres.
    std::vector<Capa> capes = {{"a.img", 1, 4, 4, 1000, 2000, 10, {}}, {"b.img", 1, 4, 4, 1040, 2000, 10, {}}};
    for (int k = 0; k < 2; k++)
        for (int i = 0; i < 16; i++) capes[(size_t)k].cel.push_back(1 + i + 16 * k);
    for (const Capa &c : capes) mosaictest::Escriu(dir, c);
    mosaictest::Parametres par(dir, capes, "m.img");
    par.p.marge = 1;
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    const std::vector<double> esperat = {0, 0, 0, 0, 0,  0,  0,  0,  0, 6,  7,  0, 0, 22, 23, 0,
                                         0, 10, 11, 0, 0, 26, 27, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Cel("m.img"), esperat);
}

TEST_F(MosaicRaster, EntradesDescartadesAmbElSeuMissatge)
{
    struct Cas {
        const char *nom;
        Capa segona;
        const char *srh;
        const char *missatge;  // the start of the box shown
    };
    const std::string b = tvtest::W(dir + "/b.img");
    const Cas casos[] = {
        // 3 m off the grid of the first input, tolerance 0.01.
        {"desalineada", {"b.img", 1, 3, 2, 1023, 2000, 10, {7, 8, 9, 10, 11, 12}}, "plane",
         "File %s\nhas non coherent X coordinates with respect to the previous files.\n"
         "We suggest to repeat the execution with a tolerance greater than 3.000000.\n\n"
         "The program will continue but the LAYER %s\nis DISCARDED and its values will not appear in the "
         "resulting file.\n"},
        {"cela", {"b.img", 1, 3, 2, 1020, 2000, 20, {7, 8, 9, 10, 11, 12}}, "plane",
         "File %s has a pixel side (20.000000)\nincoherent with the previous ones (10.000000).\n"},
        {"srh", {"b.img", 1, 3, 2, 1020, 2000, 10, {7, 8, 9, 10, 11, 12}}, "other",
         "Reference system inconsistence (plane and other)\n between files %s\n and %s\n"},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.nom);
        tvtest::ResetUser();
        const std::vector<Capa> capes = {Parella()[0], cas.segona};
        mosaictest::Escriu(dir, capes[0]);
        mosaictest::Escriu(dir, capes[1], cas.srh);
        mosaictest::Parametres par(dir, capes, "m.img");
        par.p.mode_ambit = AMBIT_MOSAIC_DEMANAT;
        par.p.env_demanat = {1000, 1050, 2000, 2020};
        ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
        std::string esperat = cas.missatge;
        const std::string a = tvtest::W(dir + "/a.img");
        if (std::string(cas.nom) == "srh") esperat = FormataPrimer(esperat, a, b);
        else esperat = FormataPrimer(esperat, b, b);
        ASSERT_FALSE(imgtest::Caixes().empty());
        EXPECT_EQ(imgtest::Caixes()[0], esperat);
        // Only the first input's cells, NODATA elsewhere.
        EXPECT_EQ(Cel("m.img"), (std::vector<double>{1, 2, 3, 0, 0, 4, 5, 6, 0, 0}));
    }
}

TEST_F(MosaicRaster, CelaNoQuadradaPreguntaIRespectaLaResposta)
{
    const std::vector<Capa> capes = {Parella()[0], {"b.img", 1, 3, 2, 1020, 2000, 10, {7, 8, 9, 10, 11, 12}}};
    Capa b = capes[1];
    b.alcada_cela = 20;
    mosaictest::Escriu(dir, capes[0]);
    mosaictest::Escriu(dir, b);
    struct Cas {
        int resposta;
        int resultat;
    };
    for (const Cas &cas : {Cas{IDNO, 1}, Cas{IDYES, 0}}) {
        SCOPED_TRACE(cas.resposta);
        tvtest::ResetUser();
        tvtest::User().QueueAnswer(cas.resposta);
        mosaictest::Parametres par(dir, capes, "m.img");
        EXPECT_EQ(FesMosaic(&par.p), cas.resultat);
        const auto &caixes = tvtest::User().boxes;
        ASSERT_FALSE(caixes.empty());
        EXPECT_EQ(caixes[0].type & MB_TYPEMASK, (UINT)MB_YESNO);
        EXPECT_EQ(caixes[0].text.rfind("WARNING:\n\tPixel size from X: 10.000000\n\tPixel size from Y: 20.000000\n"
                                       "Continue?\n",
                                       0),
                  0u)
            << caixes[0].text;
        if (cas.resultat == 0) {
            // Without the dropped input: the first one's cells over the union of both envelopes.
            EXPECT_EQ(Cel("m.img"),
                      (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 4, 5, 6, 0, 0}));
        } else {
            EXPECT_FALSE(fs::exists(dir + "/m.img"));
        }
    }
}

TEST_F(MosaicRaster, SortidaQueNomenaUnaEntradaRefusada)
{
    const std::vector<Capa> capes = Parella();
    for (const Capa &c : capes) mosaictest::Escriu(dir, c);
    const std::string img = tvtest::ReadFile(dir + "/a.img"), rel = tvtest::ReadFile(dir + "/aI.rel");
    for (const char *sortida : {"a.img", "A.img"}) {
        SCOPED_TRACE(sortida);
        tvtest::ResetUser();
        mosaictest::Parametres par(dir, capes, sortida);
        EXPECT_EQ(FesMosaic(&par.p), 1);
        EXPECT_FALSE(imgtest::Caixa().empty());
        EXPECT_EQ(tvtest::ReadFile(dir + "/a.img"), img);
        EXPECT_EQ(tvtest::ReadFile(dir + "/aI.rel"), rel);
    }
    EXPECT_EQ(Fitxers(), (std::vector<std::string>{"a.img", "aI.rel", "b.img", "bI.rel"}));
}

TEST_F(MosaicRaster, FallidaDinsLaPassadaNoDeixaRes)
{
    std::vector<Capa> capes = Parella();
    for (const Capa &c : capes) mosaictest::Escriu(dir, c);
    // The second input's file lost its last row: its second row cannot be read.
    tvtest::WriteFile(dir + "/b.img", mosaictest::Bytes(1, {7, 0, 9}));
    tvtest::WriteFile(dir + "/m.img", "older");
    std::string base = tvtest::W(dir + "/font");
    mosaictest::Parametres par(dir, capes, "m.img");
    par.p.nom_base_index_font = base.data();
    EXPECT_EQ(FesMosaic(&par.p), 1);
    EXPECT_EQ(imgtest::Caixa(), "Error reading file \"" + tvtest::W(dir + "/b.img") + "\".");
    // What the output's name held is left whole, and no partial file remains.
    EXPECT_EQ(tvtest::ReadFile(dir + "/m.img"), "older");
    EXPECT_EQ(Fitxers(), (std::vector<std::string>{"a.img", "aI.rel", "b.img", "bI.rel", "m.img"}));
    EXPECT_EQ(par.p.sortides, nullptr);
}

TEST_F(MosaicRaster, SortidesInutilsEsborrades)
{
    struct Cas {
        const char *nom;
        Capa capa;
        bool nomes_nodata;
        const char *caixa;
    };
    const std::string m = tvtest::W(dir + "/m.img");
    const Cas casos[] = {
        {"nodata", {"a.img", 1, 2, 2, 1000, 2000, 10, {0, 0, 0, 0}}, true,
         "Result image %s does not have any value different from NoData.\nThe file will be deleted."},
        {"3.5", {"a.img", 4, 2, 2, 1000, 2000, 10, {3.5, 3.5, 3.5, 3.5}}, false,
         "Result image %s has all cell values equal to 3.5.\nThe file will be deleted."},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.nom);
        tvtest::ResetUser();
        mosaictest::Escriu(dir, cas.capa);
        tvtest::WriteFile(dir + "/m.img", "older");
        mosaictest::Parametres par(dir, {cas.capa}, "m.img");
        if (cas.nomes_nodata) par.p.flags.esborra_nomes_nodata = 1;
        else par.p.flags.esborra_un_sol_valor = 1;
        EXPECT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
        ASSERT_FALSE(imgtest::Caixes().empty());
        EXPECT_EQ(imgtest::Caixes()[0], FormataPrimer(cas.caixa, m, m));
        EXPECT_FALSE(fs::exists(dir + "/m.img"));
    }
}

TEST_F(MosaicRaster, SenseEntradesAlAmbitAvisaISurt)
{
    const std::vector<Capa> capes = Parella();
    for (const Capa &c : capes) mosaictest::Escriu(dir, c);
    mosaictest::Parametres par(dir, capes, "m.img");
    par.p.mode_ambit = AMBIT_MOSAIC_DEMANAT;
    // Touching the inputs' right edge only.
    par.p.env_demanat = {1050, 1100, 2000, 2020};
    par.p.flags.avisa_sense_entrades = 1;
    EXPECT_EQ(FesMosaic(&par.p), 0);
    EXPECT_EQ(imgtest::Caixa(), "All layers are out of the requested extent.\nCannot continue.");
    EXPECT_FALSE(fs::exists(dir + "/m.img"));
}

TEST_F(MosaicRaster, MultipleDeRajolaEstenElMaxim)
{
    // 10 x 7 cells raised to 12 x 8 by a tile multiple of 4.
    Capa c = {"a.img", 1, 10, 7, 1000, 2000, 10, std::vector<double>(70, 5)};
    mosaictest::Escriu(dir, c);
    mosaictest::Parametres par(dir, {c}, "m.img");
    par.p.multiple_rajola = 4;
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    METADADES_CAPA *md = nullptr;
    const DESCRIPCIO_BANDA *b = mosaictest::BandaREL(dir + "/m.img", &md);
    ASSERT_NE(b, nullptr) << imgtest::Caixa();
    EXPECT_EQ(b->columnes, 12);
    EXPECT_EQ(b->files, 8);
    EXPECT_EQ(b->DescEspacial.env.MinX, 1000);
    EXPECT_EQ(b->DescEspacial.env.MaxX, 1120);
    EXPECT_EQ(b->DescEspacial.env.MinY, 2000);
    EXPECT_EQ(b->DescEspacial.env.MaxY, 2080);
    AlliberaMetadades(md);
    EXPECT_EQ(Cel("m.img").size(), 96u);
}

TEST_F(MosaicRaster, MesDeSetzeEntradesReobertes)
{
    // 18 columns of three cells side by side: inputs 16 and 17 are closed after each row and reopened.
    std::vector<Capa> capes;
    std::vector<double> esperat(18 * 3);
    for (int k = 0; k < 18; k++) {
        Capa c = {"e" + std::to_string(k) + ".img", 1, 1, 3, 1000.0 + 10 * k, 2000, 10, {}};
        for (int r = 0; r < 3; r++) {
            c.cel.push_back(1 + k * 3 + r);
            esperat[(size_t)r * 18 + (size_t)k] = 1 + k * 3 + r;
        }
        mosaictest::Escriu(dir, c);
        capes.push_back(c);
    }
    mosaictest::Parametres par(dir, capes, "m.img");
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    EXPECT_EQ(Cel("m.img"), esperat);
}

TEST_F(MosaicRaster, PaletaDeLaPrimeraEntradaQueContribueix)
{
    const std::vector<Capa> capes = Parella();
    for (const Capa &c : capes) mosaictest::Escriu(dir, c);
    fs::create_directory(dir + "/sub");
    ASSERT_TRUE(EscriuCadenaINI("COLOR_TEXT", "Color_Paleta", "colors.p25", tvtest::W(dir + "/aI.rel").c_str()));
    EscriuCadenaINI(nullptr, nullptr, nullptr, tvtest::W(dir + "/aI.rel").c_str());
    mosaictest::Parametres par(dir, capes, "sub/m.img");
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    const std::string rel = tvtest::ReadFile(dir + "/sub/mI.rel");
    EXPECT_NE(rel.find("Paleta=..\\colors.p25"), std::string::npos) << rel;
}

}  // namespace
}  // namespace mosaic_raster_prova
