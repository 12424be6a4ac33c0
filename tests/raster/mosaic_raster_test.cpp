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
#include "general/cadenes.h"
#include "general/datahora.h"
#include "general/ini.h"
#include "dbf/qualitat_parametres.h"
#include "metadata/md_niv2_plataforma.h"
#include "metadata/metadades.h"
#include "refsys/f_snyder.h"
#include "metadata/qualitat_llinatge.h"
#include "metadata/qualitat_organisme.h"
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
    // The second search starts after the inserted a, so a "%s" inside a is not mistaken for the
    // second placeholder. A text with a single "%s" gets only a, and one with none comes back
    // unchanged.
    size_t p = text.find("%s");
    if (p != std::string::npos) {
        text.replace(p, 2, a);
        p = text.find("%s", p + a.size());
        if (p != std::string::npos) text.replace(p, 2, b);
    }
    return text;
}

// Gives each test a new folder, removed afterwards, and two ways to look at the result: the cells
// of one raster and the names of the files present.
class MosaicRaster : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("mosaic_raster");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Cells come back in file order, row by row from the top. The default code 1 reads them as
    // bytes, the cell type of nearly all the layers here.
    std::vector<double> Cel(const std::string &nom, int8_t codi = 1)
    {
        return mosaictest::Valors(codi, tvtest::ReadFile(dir + "/" + nom));
    }
    std::vector<std::string> Fitxers()
    {
        std::vector<std::string> v;
        for (auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        // Directory iteration has no fixed order; sorting lets the tests compare against a literal
        // list.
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
    // The first layer spans x 1000 to 1030 and the second 1020 to 1050, so their union has 5
    // columns. In the shared column 7 and 10 replace 3 and 6; the second layer's 0 falls in the
    // fourth column, where the first has nothing, so that cell stays NODATA. Merged rows: 1 2 7 0
    // 9 and 4 5 10 11 12.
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
    // The upper-case extension must be accepted like the lower-case one; an unknown one is refused
    // with a result of 1 and a message.
    const Cas casos[] = {
        {".IMG", 0, ""},
        {".xyz", 1, "Still not implemented."},
    };
    // The cells are read only after both runs, so the refused second run must also have left the
    // first run's mosaic in place.
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.extensio);
        tvtest::ResetUser();
        mosaictest::Parametres par(dir, capes, "m.img");
        par.extensio = cas.extensio;
        // The record holds a bare pointer into par.extensio, so the string is assigned first and
        // must stay unchanged until FesMosaic returns.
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
    // Kept in a local because the record only points to it. The index raster's names are built on
    // this base: font1.img for the cells and fontI.rel for the documentation.
    std::string base = tvtest::W(dir + "/font");
    par.p.nom_base_index_font = base.data();
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    EXPECT_EQ(Cel("m.img"), (std::vector<double>{1, 2, 7, 0, 9, 4, 5, 10, 11, 12}));
    // 0-based inputs, -1 where none wrote (long-RLE rows).
    FILE *f = ObreFitxer(tvtest::W(dir + "/font1.img").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int32_t fila[5];
    // In the first row the fourth cell is -1: only the second input covers it, and its value there
    // is NODATA, so no input wrote it. The third column belongs to input 1 in both rows, as the
    // later input wins the overlap.
    const int32_t esperat[2][5] = {{0, 0, 1, -1, 1}, {0, 0, 1, 1, 1}};
    for (int r = 0; r < 2; r++) {
        // No row number is passed, so each read goes on from where the last one left the file: the
        // rows must be read in order from the first.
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
    // A null histogram stops the test here, before 256 counters are read through the pointer.
    ASSERT_NE(par.p.histograma, nullptr);
    // The cells 1, 2, 7, 0 (NODATA), 9, 4, 5, 10, 11 and 12.
    std::vector<uint32_t> esperat(256, 0);
    // The ten values are all different, so each of their counters is 1 and the rest stay 0. NODATA
    // is counted too, which is why the total is 10 (5 x 2 cells) and not 9.
    for (int v : {1, 2, 7, 0, 9, 4, 5, 10, 11, 12}) esperat[(size_t)v]++;
    EXPECT_EQ(std::vector<uint32_t>(par.p.histograma, par.p.histograma + 256), esperat);
    EXPECT_EQ(par.p.total_histograma, 10u);
    // FesMosaic allocates the histogram and leaves it to the caller, who releases it with free.
    free(par.p.histograma);
}

TEST_F(MosaicRaster, MargeTallaLesVoresDeCadaEntrada)
{
    // Two 4 x 4 layers side by side; a margin of 1 leaves their 2 x 2 centres.
    std::vector<Capa> capes = {{"a.img", 1, 4, 4, 1000, 2000, 10, {}}, {"b.img", 1, 4, 4, 1040, 2000, 10, {}}};
    // The first layer holds 1 to 16 and the second 17 to 32, so a value tells both its layer and
    // its position.
    for (int k = 0; k < 2; k++)
        for (int i = 0; i < 16; i++) capes[(size_t)k].cel.push_back(1 + i + 16 * k);
    for (const Capa &c : capes) mosaictest::Escriu(dir, c);
    mosaictest::Parametres par(dir, capes, "m.img");
    par.p.marge = 1;
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    // The output keeps the full 8 x 4 extent; the margin only stops the border cells from being
    // pasted. Of the first layer rows 1 and 2, columns 1 and 2 remain (counted from 0), that is 6,
    // 7, 10 and 11; of the second the same places, 16 higher: 22, 23, 26 and 27.
    const std::vector<double> esperat = {0, 0, 0, 0, 0,  0,  0,  0,  0, 6,  7,  0, 0, 22, 23, 0,
                                         0, 10, 11, 0, 0, 26, 27, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Cel("m.img"), esperat);
}

TEST_F(MosaicRaster, EntradesDescartadesAmbElSeuMissatge)
{
    // The second layer of each case breaks one rule of coherence with the first: grid alignment,
    // cell side or reference system. srh is the reference system written for that second layer;
    // the first keeps the helper's default.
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
        // Boxes from the previous case must be gone, since the check below looks at the first box
        // shown.
        tvtest::ResetUser();
        const std::vector<Capa> capes = {Parella()[0], cas.segona};
        mosaictest::Escriu(dir, capes[0]);
        mosaictest::Escriu(dir, capes[1], cas.srh);
        mosaictest::Parametres par(dir, capes, "m.img");
        par.p.mode_ambit = AMBIT_MOSAIC_DEMANAT;
        // A fixed extent of 5 x 2 cells keeps the output's size independent of the discarded
        // layer, so its absence shows as NODATA in the last two columns.
        par.p.env_demanat = {1000, 1050, 2000, 2020};
        // A discarded input is not a failure: the mosaic goes on with the rest and returns 0.
        ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
        std::string esperat = cas.missatge;
        const std::string a = tvtest::W(dir + "/a.img");
        // The reference system message names both files, the earlier one first. The others speak
        // of the discarded file alone, once or twice, so b is given for both placeholders; where
        // there is only one, the second is ignored.
        if (std::string(cas.nom) == "srh") esperat = FormataPrimer(esperat, a, b);
        else esperat = FormataPrimer(esperat, b, b);
        ASSERT_FALSE(imgtest::Caixes().empty());
        // The first box must equal the text in full; any later boxes are not examined.
        EXPECT_EQ(imgtest::Caixes()[0], esperat);
        // Only the first input's cells, NODATA elsewhere.
        EXPECT_EQ(Cel("m.img"), (std::vector<double>{1, 2, 3, 0, 0, 4, 5, 6, 0, 0}));
    }
}

TEST_F(MosaicRaster, CelaNoQuadradaPreguntaIRespectaLaResposta)
{
    const std::vector<Capa> capes = {Parella()[0], {"b.img", 1, 3, 2, 1020, 2000, 10, {7, 8, 9, 10, 11, 12}}};
    Capa b = capes[1];
    // The 20 high cell is set on the copy that goes to disk, while capes, which only builds the
    // parameters, keeps the square cell. What triggers the question is therefore the documentation
    // written in the folder.
    b.alcada_cela = 20;
    mosaictest::Escriu(dir, capes[0]);
    mosaictest::Escriu(dir, b);
    struct Cas {
        int resposta;
        int resultat;
    };
    // The order matters: with the refusal first, no earlier run has made an m.img, so its absence
    // can be checked. Answering no stops the mosaic with 1; answering yes goes on without the
    // layer and returns 0.
    for (const Cas &cas : {Cas{IDNO, 1}, Cas{IDYES, 0}}) {
        SCOPED_TRACE(cas.resposta);
        tvtest::ResetUser();
        // Queued before the call, because the question comes up while FesMosaic is running.
        tvtest::User().QueueAnswer(cas.resposta);
        mosaictest::Parametres par(dir, capes, "m.img");
        EXPECT_EQ(FesMosaic(&par.p), cas.resultat);
        const auto &caixes = tvtest::User().boxes;
        ASSERT_FALSE(caixes.empty());
        // The mask leaves only the kind of buttons, so an icon or default-button bit in the type
        // does not affect the comparison.
        EXPECT_EQ(caixes[0].type & MB_TYPEMASK, (UINT)MB_YESNO);
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for a prefix; the box may say more after it.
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
    // Both the cells and the documentation of the input are kept, as writing the mosaic over it
    // would replace the two.
    const std::string img = tvtest::ReadFile(dir + "/a.img"), rel = tvtest::ReadFile(dir + "/aI.rel");
    // The second name differs from the input's only in case and must be refused as well.
    for (const char *sortida : {"a.img", "A.img"}) {
        SCOPED_TRACE(sortida);
        tvtest::ResetUser();
        mosaictest::Parametres par(dir, capes, sortida);
        EXPECT_EQ(FesMosaic(&par.p), 1);
        EXPECT_FALSE(imgtest::Caixa().empty());
        EXPECT_EQ(tvtest::ReadFile(dir + "/a.img"), img);
        EXPECT_EQ(tvtest::ReadFile(dir + "/aI.rel"), rel);
    }
    // With exactly the four input files left, neither refused run made an output, an index or a
    // temporary file.
    EXPECT_EQ(Fitxers(), (std::vector<std::string>{"a.img", "aI.rel", "b.img", "bI.rel"}));
}

TEST_F(MosaicRaster, FallidaDinsLaPassadaNoDeixaRes)
{
    std::vector<Capa> capes = Parella();
    for (const Capa &c : capes) mosaictest::Escriu(dir, c);
    // The second input's file lost its last row: its second row cannot be read.
    tvtest::WriteFile(dir + "/b.img", mosaictest::Bytes(1, {7, 0, 9}));
    tvtest::WriteFile(dir + "/m.img", "older");
    // Asking for the index raster too means that two outputs are under way when the read fails;
    // the file list below shows that neither font1.img nor fontI.rel stays behind.
    std::string base = tvtest::W(dir + "/font");
    mosaictest::Parametres par(dir, capes, "m.img");
    par.p.nom_base_index_font = base.data();
    EXPECT_EQ(FesMosaic(&par.p), 1);
    EXPECT_EQ(imgtest::Caixa(), "Error reading file \"" + tvtest::W(dir + "/b.img") + "\".");
    // What the output's name held is left whole, and no partial file remains.
    EXPECT_EQ(tvtest::ReadFile(dir + "/m.img"), "older");
    EXPECT_EQ(Fitxers(), (std::vector<std::string>{"a.img", "aI.rel", "b.img", "bI.rel", "m.img"}));
    // After the failure the record holds no list of outputs still waiting to be put in place.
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
    // One case per flag: a layer entirely of NODATA, and a layer of real numbers with the single
    // valid value 3.5, which the message must show as 3.5 without padding zeros.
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
        // Unlike after a failed read, the older file does not survive here: a mosaic judged
        // useless also leaves nothing under the output's name.
        tvtest::WriteFile(dir + "/m.img", "older");
        mosaictest::Parametres par(dir, {cas.capa}, "m.img");
        // Only the flag under test is turned on, so each message can be traced to its own rule.
        if (cas.nomes_nodata) par.p.flags.esborra_nomes_nodata = 1;
        else par.p.flags.esborra_un_sol_valor = 1;
        // Deleting a useless output counts as success, hence the 0 even though no m.img remains.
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
    // The result is 0 although nothing is written: a caller can tell this case from a finished
    // mosaic by the box, asked for with avisa_sense_entrades, or by the missing file.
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
    // Each dimension goes up to the next multiple of 4, 10 to 12 and 7 to 8. The minimum corner
    // stays put and the maxima grow: 1000 + 12 x 10 = 1120 and 2000 + 8 x 10 = 2080.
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
    // Released only after the last check on b, which was obtained together with this metadata.
    AlliberaMetadades(md);
    // The raster must have grown along with its documentation: 12 x 8 = 96 cells, of which 70 come
    // from the input.
    EXPECT_EQ(Cel("m.img").size(), 96u);
}

TEST_F(MosaicRaster, MesDeSetzeEntradesReobertes)
{
    // 18 columns of three cells side by side: inputs 16 and 17 are closed after each row and reopened.
    std::vector<Capa> capes;
    // Expected cells by rows of 18. Input k holds 1 + 3k, 2 + 3k and 3 + 3k from top to bottom, up
    // to 54 for the last one, so every cell is different and fits in a byte.
    std::vector<double> esperat(18 * 3);
    for (int k = 0; k < 18; k++) {
        Capa c = {"e" + std::to_string(k) + ".img", 1, 1, 3, 1000.0 + 10 * k, 2000, 10, {}};
        for (int r = 0; r < 3; r++) {
            c.cel.push_back(1 + k * 3 + r);
            // Row r, column k. An input that began again at its first row each time it was
            // reopened would repeat a value: column 16 would read 49, 49, 49 instead of 49, 50,
            // 51.
            esperat[(size_t)r * 18 + (size_t)k] = 1 + k * 3 + r;
        }
        mosaictest::Escriu(dir, c);
        capes.push_back(c);
    }
    mosaictest::Parametres par(dir, capes, "m.img");
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    EXPECT_EQ(Cel("m.img"), esperat);
}

TEST_F(MosaicRaster, FilesDamuntDelAmbitSaltades)
{
    // a: 2 x 4 cells from (1000, 2000); b: 2 x 3 cells from (1020, 2010); cell 10, NODATA 0. A requested
    // extent below their tops makes each skip the rows above it before its first pasted row.
    const std::vector<Capa> capes = {{"a.img", 1, 2, 4, 1000, 2000, 10, {1, 2, 3, 4, 5, 6, 7, 8}},
                                     {"b.img", 1, 2, 3, 1020, 2010, 10, {11, 12, 13, 14, 15, 16}}};
    // Both layers have their top at y 2040, so the number of rows to skip is the distance from
    // there to the top of the requested extent, divided by 10. The expected cells go in rows of
    // four: two of a, then two of b.
    struct Cas {
        const char *nom;
        ENVOLUPANT ambit;
        std::vector<double> esperat;
    };
    const Cas casos[] = {
        // a skips two rows, b two: b's last row beside a's third, nothing of b below.
        {"dues", {1000, 1040, 2000, 2020}, {5, 6, 15, 16, 7, 8, 0, 0}},
        // each skips one row.
        {"una", {1000, 1040, 2010, 2030}, {3, 4, 13, 14, 5, 6, 15, 16}},
        // a skips three rows and gives its last one; b, starting at that row's top, gives nothing.
        {"tres", {1000, 1040, 2000, 2010}, {7, 8, 0, 0}},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.nom);
        for (const Capa &c : capes) mosaictest::Escriu(dir, c);
        mosaictest::Parametres par(dir, capes, "m.img");
        par.p.mode_ambit = AMBIT_MOSAIC_DEMANAT;
        // The extent changes only in y; its 40 units in x always give the four columns of both
        // layers together.
        par.p.env_demanat = cas.ambit;
        ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
        EXPECT_EQ(Cel("m.img"), cas.esperat);
    }
}

TEST_F(MosaicRaster, MallaPerArrodonimentDelAmbitDemanat)
{
    // 6 x 4 cells 10 wide from (1000, 2000), 1 to 24 from the top row. The grid over a requested extent that
    // ends inside cells: its maximum taken out to the next cell, or, counted by rounding, to the nearest.
    std::vector<double> cel(24);
    // With six cells per row, the rows begin at 1, 7, 13 and 19, so the first cell of the result
    // shows how many rows were left out at the top.
    for (int i = 0; i < 24; i++) cel[(size_t)i] = i + 1;
    const Capa c = {"a.img", 1, 6, 4, 1000, 2000, 10, cel};
    struct Cas {
        const char *nom;
        ENVOLUPANT ambit;
        bool arrodoniment;
        int columnes, files;
        std::vector<double> esperat;
    };
    // 1044 lies 4.4 cells from the minimum and 2026 lies 2.6. Taken outwards that is 5 x 3;
    // rounded, 4 x 3. In the last case 4.6 and 2.4 round to 5 x 2. Rows are counted from the
    // minimum y, so the dropped ones are at the top: 3 rows start at 7, 2 rows at 13.
    const Cas casos[] = {
        {"enfora", {1000, 1044, 2000, 2026}, false, 5, 3, {7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 19, 20, 21, 22, 23}},
        {"4,4 i 2,6", {1000, 1044, 2000, 2026}, true, 4, 3, {7, 8, 9, 10, 13, 14, 15, 16, 19, 20, 21, 22}},
        {"4,6 i 2,4", {1000, 1046, 2000, 2024}, true, 5, 2, {13, 14, 15, 16, 17, 19, 20, 21, 22, 23}},
    };
    for (const Cas &cas : casos) {
        SCOPED_TRACE(cas.nom);
        mosaictest::Escriu(dir, c);
        mosaictest::Parametres par(dir, {c}, "m.img");
        par.p.mode_ambit = AMBIT_MOSAIC_DEMANAT;
        par.p.env_demanat = cas.ambit;
        par.p.flags.malla_per_arrodoniment = cas.arrodoniment;
        ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
        METADADES_CAPA *md = nullptr;
        const DESCRIPCIO_BANDA *b = mosaictest::BandaREL(dir + "/m.img", &md);
        ASSERT_NE(b, nullptr) << imgtest::Caixa();
        EXPECT_EQ(b->columnes, cas.columnes);
        EXPECT_EQ(b->files, cas.files);
        // The envelope written follows the whole cells of the grid, not the request: 5 columns end
        // at 1050 even though 1044 was asked for.
        EXPECT_EQ(b->DescEspacial.env.MaxX, 1000 + 10 * cas.columnes);
        EXPECT_EQ(b->DescEspacial.env.MaxY, 2000 + 10 * cas.files);
        AlliberaMetadades(md);
        EXPECT_EQ(Cel("m.img"), cas.esperat);
    }
}

TEST_F(MosaicRaster, PaletaDeLaPrimeraEntradaQueContribueix)
{
    const std::vector<Capa> capes = Parella();
    for (const Capa &c : capes) mosaictest::Escriu(dir, c);
    // The output goes one folder below the inputs, so a palette path copied unchanged from the
    // input's REL would no longer lead to the same place.
    fs::create_directory(dir + "/sub");
    ASSERT_TRUE(EscriuCadenaINI("COLOR_TEXT", "Color_Paleta", "colors.p25", tvtest::W(dir + "/aI.rel").c_str()));
    // With section, key and value all null there is nothing to store; in the Windows profile
    // functions this form flushes what is cached for the file, so that the palette is on disk
    // before the mosaic reads the REL.
    EscriuCadenaINI(nullptr, nullptr, nullptr, tvtest::W(dir + "/aI.rel").c_str());
    mosaictest::Parametres par(dir, capes, "sub/m.img");
    ASSERT_EQ(FesMosaic(&par.p), 0) << imgtest::Caixa();
    const std::string rel = tvtest::ReadFile(dir + "/sub/mI.rel");
    // The path is rewritten relative to the new REL, one level up. The palette file itself is
    // never created here, so only the reference is checked.
    EXPECT_NE(rel.find("Paleta=..\\colors.p25"), std::string::npos) << rel;
}

}  // namespace
}  // namespace mosaic_raster_prova

namespace mosaic_metadades_prova {
namespace {

namespace fs = std::filesystem;

// One input's documentation, as the inputs' RELs would give it.
struct DocEntrada {
    // geo ends up in the layer's geographic identifier, suplementaria in the technical comment and
    // historia in the single lineage process.
    const char *titol, *resum, *idioma, *organisme, *historia, *geo, *suplementaria;
    int16_t any;            // of its one update date
    int manteniment;        // maintenance code; -1 none
    const char *plataforma, *instrument;  // null: no platform record
};

// Builds in memory the metadata of a 3 x 2 raster with one band, filled in from d. The caller owns
// the result and releases it with AlliberaMetadades; null means that it could not be created.
METADADES_CAPA *Documentacio(const std::string &fitxer, const DocEntrada &d)
{
    METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, fitxer.c_str(), 3, 2, 1, 1, nullptr);
    if (!md) return nullptr;
    CopiaCadenaAcotada(md->identificacio.DatasetTitle[0], d.titol, sizeof md->identificacio.DatasetTitle[0]);
    // Texts and arrays held by pointer are given their own heap copies, never the literals of d,
    // because AlliberaMetadades later releases the whole structure.
    md->VisioGeneral.summary.text[0] = strdup(d.resum);
    md->identificacio.language = (IDIOMA_DADES *)calloc(1, sizeof(IDIOMA_DADES));
    // Each array allocated here is paired with its count, which is what tells readers how many
    // entries exist.
    md->identificacio.nLanguage = 1;
    CopiaCadenaAcotada(md->identificacio.language[0].codi, d.idioma, sizeof md->identificacio.language[0].codi);
    md->VisioGeneral.Organismes = (DADES_ORGANISME *)calloc(1, sizeof(DADES_ORGANISME));
    md->VisioGeneral.nOrganismes = 1;
    CopiaCadenaAcotada(md->VisioGeneral.Organismes[0].OrganisationName, d.organisme,
                       sizeof md->VisioGeneral.Organismes[0].OrganisationName);
    md->llinatge.Processos = (PROCES_LLINATGE *)calloc(1, sizeof(PROCES_LLINATGE));
    md->llinatge.nProcessos = 1;
    md->llinatge.Processos[0].history = strdup(d.historia);
    CopiaCadenaAcotada(md->DescEspacial.geographicIdentifier[0], d.geo, sizeof md->DescEspacial.geographicIdentifier[0]);
    md->VisioGeneral.AspectesTecnics.comentari.text[0] = strdup(d.suplementaria);
    PERIODE p;
    IniciaPeriode(&p);
    // Month and day are the same for all inputs, so two dates are duplicates exactly when their
    // years match.
    p.inici.any = d.any, p.inici.mes = 3, p.inici.dia = 4;
    md->VisioGeneral.ActualizationDate = (PERIODE *)malloc(sizeof(PERIODE));
    md->VisioGeneral.ActualizationDate[0] = p;
    md->VisioGeneral.nActualizationDate = 1;
    // With -1 no record is allocated, which is different from a record whose code is 0.
    if (d.manteniment >= 0) {
        md->VisioGeneral.Manteniment = (MANTENIMENT_CONTINGUT *)calloc(1, sizeof(MANTENIMENT_CONTINGUT));
        md->VisioGeneral.Manteniment->ContentMaintenanceCode = (uint8_t)d.manteniment;
    }
    // d.instrument is read only inside this branch, so an entry that names a platform must name an
    // instrument too.
    if (d.plataforma) {
        INFO_PLATAFORMA_INSTRUMENT *pi = CreaInfoPlataformaInstrument();
        CopiaCadenaAcotada(pi->PlatformFullName, d.plataforma, sizeof pi->PlatformFullName);
        CopiaCadenaAcotada(pi->InstrumentFullName, d.instrument, sizeof pi->InstrumentFullName);
        md->VisioGeneral.AspectesTecnics.PlataformaInstrument = pi;
    }
    return md;
}

// Runs the merge on metadata built in memory, without pasting any cells. p points into entrades
// and sortida, so neither may be resized or reassigned between setting those pointers and the last
// use of p.
class MosaicMetadades : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("mosaic_metadades");
    }
    void TearDown() override
    {
        // The test created the metadata of the inputs and of the output, so it releases both
        // itself.
        for (ENTRADA_MOSAIC &e : entrades) AlliberaMetadades(e.md);
        AlliberaMetadades(p.md_sortida);
        fs::remove_all(dir);
    }

    // The inputs' documentation merged into a new output's, as a mosaic does once its rows are written;
    // contribueix tells which inputs gave cells.
    void Fusiona(const std::vector<DocEntrada> &docs, const std::vector<bool> &contribueix)
    {
        InicialitzaParametresMosaic(&p);
        // The vector gets its final size before its address goes into p, and each entry starts
        // zeroed.
        entrades.assign(docs.size(), ENTRADA_MOSAIC{});
        for (size_t i = 0; i < docs.size(); i++) {
            entrades[i].md = Documentacio(tvtest::W(dir + "/e" + std::to_string(i) + ".img"), docs[i]);
            ASSERT_TRUE(entrades[i].md) << imgtest::Caixa();
            // Every input is marked as accepted; only the second bit separates those that gave
            // cells, which is what the merge has to look at.
            entrades[i].estat = ENTRADA_MOSAIC_ACCEPTADA | (contribueix[i] ? ENTRADA_MOSAIC_HI_CONTRIBUEIX : 0);
        }
        p.entrades = entrades.data();
        p.n_entrades = p.n_entrades_acceptades = (uint32_t)entrades.size();
        sortida = tvtest::W(dir + "/m.img");
        p.nom_sortida = sortida.data();
        // The output starts with plain metadata of the same shape, so titles, places and processes
        // found later come from the merge.
        p.md_sortida = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, sortida.c_str(), 3, 2, 1, 1, nullptr);
        ASSERT_TRUE(p.md_sortida) << imgtest::Caixa();
        ASSERT_EQ(FusionaMetadadesMosaic(&p), 0) << imgtest::Caixa();
        // Confirming comes after the merge, and the tests read p.md_sortida after both, so the
        // metadata must outlive the confirmation.
        ASSERT_EQ(ConfirmaSortidesMosaic(&p), 0) << imgtest::Caixa();
    }

    std::string dir, sortida;
    PARAMETRES_MOSAIC p{};
    std::vector<ENTRADA_MOSAIC> entrades;
    tvtest::ResWorkFolder res;
};

// A and C agree in date, maintenance, platform and instrument, and their places differ only in
// case. B differs from them in all of these but the platform, so whether B takes part decides what
// is kept.
const DocEntrada kDocA = {"Alpha", "Summary A", "cat", "Org A", "proc A", "Girona", "info A", 2001, 2, "Landsat 5", "TM"};
const DocEntrada kDocB = {"Beta", "Summary B", "spa", "Org B", "proc B", "Lleida", "info B", 2004, 3, "Landsat 5", "ETM+"};
const DocEntrada kDocC = {"Gamma", "Summary C", "eng", "Org C", "proc C", "girona", "info C", 2001, 2, "Landsat 5", "TM"};

// The layer takes its title, summary, languages and parties from the first input that gave cells; the
// supplemental texts, update dates, lineage processes and places of every contributing input, each date and
// place once (places without regard to case); maintenance and instrument only where every input agrees.
TEST_F(MosaicMetadades, CapaFusionadaDeLesEntradesQueContribueixen)
{
    Fusiona({kDocA, kDocB, kDocC}, {true, true, true});
    const METADADES_CAPA *md = p.md_sortida;
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Alpha");
    ASSERT_TRUE(md->VisioGeneral.summary.text[0]);
    EXPECT_STREQ(md->VisioGeneral.summary.text[0], "Summary A");
    ASSERT_EQ(md->identificacio.nLanguage, 1u);
    EXPECT_STREQ(md->identificacio.language[0].codi, "cat");
    ASSERT_EQ(md->VisioGeneral.nOrganismes, 1u);
    EXPECT_STREQ(md->VisioGeneral.Organismes[0].OrganisationName, "Org A");
    ASSERT_TRUE(md->VisioGeneral.AspectesTecnics.comentari.text[0]);
    EXPECT_STREQ(md->VisioGeneral.AspectesTecnics.comentari.text[0], "info A\r\ninfo B\r\ninfo C\r\n");
    // Three inputs but two dates: 2001 comes from both A and C and is kept once, in the place of
    // its first appearance.
    ASSERT_EQ(md->VisioGeneral.nActualizationDate, 2);
    EXPECT_EQ(md->VisioGeneral.ActualizationDate[0].inici.any, 2001);
    EXPECT_EQ(md->VisioGeneral.ActualizationDate[1].inici.any, 2004);
    // At least three, as the merge may add processes of its own; the inputs' processes must come
    // first and in input order.
    ASSERT_GE(md->llinatge.nProcessos, 3u);
    EXPECT_STREQ(md->llinatge.Processos[0].history, "proc A");
    EXPECT_STREQ(md->llinatge.Processos[1].history, "proc B");
    EXPECT_STREQ(md->llinatge.Processos[2].history, "proc C");
    EXPECT_STREQ(md->DescEspacial.geographicIdentifier[0], "Girona, Lleida");
    // The codes are 2, 3 and 2: one that disagrees is enough to drop the whole record.
    EXPECT_EQ(md->VisioGeneral.Manteniment, nullptr);
    // Platform and instrument are judged separately: all three say "Landsat 5", which stays, while
    // "TM" against "ETM+" leaves the instrument empty within the same record.
    const INFO_PLATAFORMA_INSTRUMENT *pi = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    ASSERT_TRUE(pi);
    EXPECT_STREQ(pi->PlatformFullName, "Landsat 5");
    EXPECT_STREQ(pi->InstrumentFullName, "");
}

// An input that gave no cell leaves no trace; inputs that agree keep their maintenance and instrument.
TEST_F(MosaicMetadades, EntradaSenseCelesNoDeixaRastre)
{
    // B comes first in the list but gave no cells, so "first" has to mean the first that
    // contributes: the title is A's. Without B's 3 and "ETM+", the maintenance code 2 and the
    // instrument "TM" survive.
    Fusiona({kDocB, kDocA, kDocC}, {false, true, true});
    const METADADES_CAPA *md = p.md_sortida;
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "Alpha");
    EXPECT_STREQ(md->VisioGeneral.Organismes[0].OrganisationName, "Org A");
    EXPECT_STREQ(md->VisioGeneral.AspectesTecnics.comentari.text[0], "info A\r\ninfo C\r\n");
    ASSERT_EQ(md->VisioGeneral.nActualizationDate, 1);
    EXPECT_EQ(md->VisioGeneral.ActualizationDate[0].inici.any, 2001);
    ASSERT_GE(md->llinatge.nProcessos, 2u);
    EXPECT_STREQ(md->llinatge.Processos[0].history, "proc A");
    EXPECT_STREQ(md->llinatge.Processos[1].history, "proc C");
    EXPECT_STREQ(md->DescEspacial.geographicIdentifier[0], "Girona");
    ASSERT_TRUE(md->VisioGeneral.Manteniment);
    EXPECT_EQ(md->VisioGeneral.Manteniment->ContentMaintenanceCode, 2);
    const INFO_PLATAFORMA_INSTRUMENT *pi = md->VisioGeneral.AspectesTecnics.PlataformaInstrument;
    ASSERT_TRUE(pi);
    EXPECT_STREQ(pi->InstrumentFullName, "TM");
}

// The light merge and the merge without lineage leave those parts as the output had them.
TEST_F(MosaicMetadades, FusioLleugeraISenseLlinatge)
{
    // titol and geo are the values expected in the output; an empty string means that the merge
    // left the field alone.
    struct Cas {
        bool lleugera, sense_llinatge;
        const char *titol, *geo;
    };
    // The light merge does not even take the title. The other one takes A's title but leaves out
    // places, lineage and platform.
    for (const Cas &cas : {Cas{true, false, "", ""}, Cas{false, true, "Alpha", ""}}) {
        SCOPED_TRACE(cas.lleugera);
        // Released before p is set up again, since a new md_sortida is about to replace this one;
        // the inputs' metadata likewise goes before the vector is refilled.
        AlliberaMetadades(p.md_sortida);
        InicialitzaParametresMosaic(&p);
        for (ENTRADA_MOSAIC &e : entrades) AlliberaMetadades(e.md);
        entrades.assign(2, ENTRADA_MOSAIC{});
        for (size_t i = 0; i < 2; i++) {
            // A and B both contribute and share a platform, so a full merge would give "Girona,
            // Lleida", two processes and "Landsat 5"; the empty results below come from the flags.
            entrades[i].md = Documentacio(tvtest::W(dir + "/e" + std::to_string(i) + ".img"), i ? kDocB : kDocA);
            entrades[i].estat = ENTRADA_MOSAIC_ACCEPTADA | ENTRADA_MOSAIC_HI_CONTRIBUEIX;
        }
        p.entrades = entrades.data();
        p.n_entrades = p.n_entrades_acceptades = 2;
        sortida = tvtest::W(dir + "/m.img");
        p.nom_sortida = sortida.data();
        p.flags.fusio_lleugera_metadades = cas.lleugera;
        p.flags.fusio_sense_radiometria_ni_llinatge = cas.sense_llinatge;
        p.md_sortida = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, sortida.c_str(), 3, 2, 1, 1, nullptr);
        ASSERT_EQ(FusionaMetadadesMosaic(&p), 0) << imgtest::Caixa();
        ASSERT_EQ(ConfirmaSortidesMosaic(&p), 0) << imgtest::Caixa();
        EXPECT_STREQ(p.md_sortida->identificacio.DatasetTitle[0], cas.titol);
        EXPECT_STREQ(p.md_sortida->DescEspacial.geographicIdentifier[0], cas.geo);
        EXPECT_EQ(p.md_sortida->llinatge.nProcessos, 0u);
        EXPECT_EQ(p.md_sortida->VisioGeneral.AspectesTecnics.PlataformaInstrument, nullptr);
    }
}


// Bands: the sun angles and the band dates of the first contributing input, the angles dropped when a
// later one differs, the dates of all; a colour JPEG made of rasters describes its three bands by the first
// band's description and the colour.
TEST_F(MosaicMetadades, BandesAnglesDatesITextsDeColor)
{
    // elevacio_c is the sun elevation of the third input; the other two have 45. The remaining
    // fields are the angles expected in every output band.
    struct Cas {
        double elevacio_c;
        double elevacio, azimut;
    };
    // When the third elevation is 30 the azimuth is dropped as well, although all the inputs say
    // 120: the two angles stand or fall together, and 2.9e301 takes the place of both.
    for (const Cas &cas : {Cas{45, 45, 120}, Cas{30, 2.9e301, 2.9e301}}) {
        SCOPED_TRACE(cas.elevacio_c);
        AlliberaMetadades(p.md_sortida);
        InicialitzaParametresMosaic(&p);
        for (ENTRADA_MOSAIC &e : entrades) AlliberaMetadades(e.md);
        entrades.assign(3, ENTRADA_MOSAIC{});
        for (size_t i = 0; i < 3; i++) {
            entrades[i].md = Documentacio(tvtest::W(dir + "/e" + std::to_string(i) + ".img"), kDocA);
            ASSERT_TRUE(entrades[i].md);
            entrades[i].estat = ENTRADA_MOSAIC_ACCEPTADA | ENTRADA_MOSAIC_HI_CONTRIBUEIX;
            DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(entrades[i].md->taula.descriptor)->banda[0];
            CopiaCadenaAcotada(b.descripcio[0], "Elevation", sizeof b.descripcio[0]);
            b.IluminationElevationAngle = i == 2 ? cas.elevacio_c : 45;
            b.IluminationAzimuthAngle = 120;
            PERIODE d;
            IniciaPeriode(&d);
            // The years 1990, 1991 and 1992 are all different, so none is dropped as a duplicate
            // and their order shows that of the inputs.
            d.inici.any = (int16_t)(1990 + i), d.inici.mes = 1, d.inici.dia = 1;
            b.DescEspacial.ContentDate = (PERIODE *)malloc(sizeof(PERIODE));
            b.DescEspacial.ContentDate[0] = d;
            b.DescEspacial.nContentDate = 1;
        }
        p.entrades = entrades.data();
        p.n_entrades = p.n_entrades_acceptades = 3;
        sortida = tvtest::W(dir + "/m.jpg");
        p.nom_sortida = sortida.data();
        // The colour format must be set before merging: it is what makes one input band describe
        // three output bands, told apart by the ending (R), (G) or (B).
        p.format_sortida = FORMAT_MOSAIC_JPEG_COLOR;
        p.md_sortida = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 3, sortida.c_str(), 3, 2, 0, 1, nullptr);
        ASSERT_TRUE(p.md_sortida);
        ASSERT_EQ(FusionaMetadadesMosaic(&p), 0) << imgtest::Caixa();
        ASSERT_EQ(ConfirmaSortidesMosaic(&p), 0) << imgtest::Caixa();
        const BD_GENERICA *bs = static_cast<const BD_GENERICA *>(p.md_sortida->taula.descriptor);
        ASSERT_EQ(bs->nBandes, 3u);
        const char *esperat[3] = {"Elevation (R)", "Elevation (G)", "Elevation (B)"};
        for (uint32_t k = 0; k < 3; k++) {
            EXPECT_STREQ(bs->banda[k].descripcio[0], esperat[k]);
            EXPECT_EQ(bs->banda[k].IluminationElevationAngle, cas.elevacio);
            EXPECT_EQ(bs->banda[k].IluminationAzimuthAngle, cas.azimut);
            // Each of the three bands carries the full list of dates, not one date per band.
            ASSERT_EQ(bs->banda[k].DescEspacial.nContentDate, 3);
            for (int32_t q = 0; q < 3; q++) EXPECT_EQ(bs->banda[k].DescEspacial.ContentDate[q].inici.any, 1990 + q);
        }
    }
}

// Keywords and topics from the first contributing input; a calibration kept only while every input has the
// same; quality measures merged measure by measure, the larger value kept.
TEST_F(MosaicMetadades, ParaulesClauTemesCalibracioIQualitat)
{
    // calibracio_c is the calibration of the third input, against 1 in the first two, so a merge
    // that compared only the first pair would miss the difference.
    struct Cas {
        uint8_t calibracio_c;
        bool calibracio_mantinguda;
    };
    for (const Cas &cas : {Cas{1, true}, Cas{2, false}}) {
        SCOPED_TRACE(cas.calibracio_c);
        AlliberaMetadades(p.md_sortida);
        InicialitzaParametresMosaic(&p);
        for (ENTRADA_MOSAIC &e : entrades) AlliberaMetadades(e.md);
        entrades.assign(3, ENTRADA_MOSAIC{});
        const char *paraules[3] = {"forest", "river", "coast"};
        // The largest value sits in the middle, so keeping simply the first or the last measure
        // would not give the expected 7.
        const char *qualitat[3] = {"5", "7", "6"};
        for (size_t i = 0; i < 3; i++) {
            METADADES_CAPA *md = Documentacio(tvtest::W(dir + "/e" + std::to_string(i) + ".img"), kDocA);
            ASSERT_TRUE(md);
            entrades[i].md = md;
            entrades[i].estat = ENTRADA_MOSAIC_ACCEPTADA | ENTRADA_MOSAIC_HI_CONTRIBUEIX;
            md->identificacio.ParaulesClau = (PARAULA_CLAU_TESAURE *)calloc(1, sizeof(PARAULA_CLAU_TESAURE));
            md->identificacio.nParaulesClau = md->identificacio.nMaxParaulesClau = 1;
            CopiaCadenaAcotada(md->identificacio.ParaulesClau[0].keyword[0], paraules[i],
                               sizeof md->identificacio.ParaulesClau[0].keyword[0]);
            // Inputs 0, 1 and 2 set bits 3, 4 and 5. Joining them would give 8 + 16 + 32 = 56,
            // while the first input alone gives 8, the value expected.
            md->identificacio.topicCategory.bits = 1u << (3 + i);
            DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
            b.radiometria = CreaRadiometriaBanda();
            ASSERT_TRUE(b.radiometria);
            b.radiometria->CalibRadiom = i == 2 ? cas.calibracio_c : 1;
            // All the inputs use the same three names for the measure, so the merge has one
            // measure to combine, and the same names find it again in the output.
            ASSERT_EQ(AfegeixMesuraQualitat(&b.qualitat, "Accuracy", "Positional", "RMSE", 'N', qualitat[i], "m", 1, 1,
                                            1),
                      0);
        }
        p.entrades = entrades.data();
        p.n_entrades = p.n_entrades_acceptades = 3;
        sortida = tvtest::W(dir + "/m.img");
        p.nom_sortida = sortida.data();
        p.md_sortida = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, sortida.c_str(), 3, 2, 1, 1, nullptr);
        ASSERT_TRUE(p.md_sortida);
        ASSERT_EQ(FusionaMetadadesMosaic(&p), 0) << imgtest::Caixa();
        ASSERT_EQ(ConfirmaSortidesMosaic(&p), 0) << imgtest::Caixa();
        const METADADES_CAPA *md = p.md_sortida;
        ASSERT_EQ(md->identificacio.nParaulesClau, 1u);
        EXPECT_STREQ(md->identificacio.ParaulesClau[0].keyword[0], "forest");
        EXPECT_EQ(md->identificacio.topicCategory.bits, 1u << 3);
        const DESCRIPCIO_BANDA &bo = static_cast<const BD_GENERICA *>(md->taula.descriptor)->banda[0];
        if (cas.calibracio_mantinguda) {
            ASSERT_TRUE(bo.radiometria);
            EXPECT_EQ(bo.radiometria->CalibRadiom, 1);
        } else {
            // On disagreement the whole radiometry record goes, not just its calibration field.
            EXPECT_EQ(bo.radiometria, nullptr);
        }
        // The quality measure is checked in both cases: losing the calibration must not affect it.
        EXPECT_STREQ(DonaValorMesuraQualitat(&bo.qualitat, "Accuracy", "Positional", "RMSE"), "7");
    }
}

}  // namespace
}  // namespace mosaic_metadades_prova
