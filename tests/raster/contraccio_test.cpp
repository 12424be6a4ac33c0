// Contraction and expansion of ".img" bands on small rasters whose results are written out by hand: the
// geometry, the central cell, the NODATA rules, the mode's ties and purity, the packed output with its row
// index, and the refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <cstdlib>
#include <cstring>

#include "general/fitxer.h"
#include "metadata/escriumd.h"
#include "metadata/llegeixmd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/LibImg.h"
#include "raster/LibImg_contraccio.h"
#include "rel/odbc_dbf.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "img_util.h"

namespace contraccio_prova {
namespace {

namespace fs = std::filesystem;

// Checks the resampling of one bare band file, with no documentation beside it. A test puts cells
// in font.img and describes them in banda, by FontByte or by hand for other cell types; Fes then
// resamples into desti.img and fills res, and Desti reads the written bytes back. The band must be
// set before Fes and must agree with the file, because the raw cells carry no header. Each test
// works in a new folder that TearDown removes.
class Contraccio : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("contraccio");
    }
    void TearDown() override { fs::remove_all(dir); }

    // A byte raster of columnes x files cells, row-major; NODATA 0.
    void FontByte(int32_t columnes, int32_t files, const std::vector<uint8_t> &cel)
    {
        ASSERT_EQ(cel.size(), (size_t)columnes * files);
        tvtest::WriteFile(dir + "/font.img", std::string(cel.begin(), cel.end()));
        // Columns, rows, cell type (1 is byte here, 2 integer, 255 byte-RLE), whether there is
        // NODATA, its value, and the range of values. The range is the widest a byte leaves beside
        // NODATA 0, so it holds for whatever cells a test passes.
        banda = {columnes, files, 1, 1, 0, 1, 255};
    }
    int Fes(int32_t factor, char criteri, uint32_t flags = 0, double puresa = CONTRACCIO_SENSE_PURESA)
    {
        // Cleared so that what an earlier call reported cannot satisfy the checks after this one;
        // several tests call Fes more than once.
        res = {};
        return ContreuExpandeixFitxerIMG(tvtest::W(dir + "/font.img").c_str(), &banda,
                                         tvtest::W(dir + "/desti.img").c_str(), factor, criteri, puresa, 4, flags,
                                         &res);
    }
    std::vector<int> Desti() const
    {
        const std::string b = tvtest::ReadFile(dir + "/desti.img");
        // The bytes pass through char, which is signed on many platforms, so expected cells must
        // stay below 128 to compare as written. The largest here is 65.
        return std::vector<int>(b.begin(), b.end());
    }

    std::string dir;
    BANDA_CONTRACCIO banda = {};
    RESULTAT_CONTRACCIO res = {};
};

}  // namespace

// Cell (r, c) of a 5 x 7 raster holds 10 r + c + 1.
inline std::vector<uint8_t> Rampa()
{
    // The tens give the row and the units the column plus one, so a result tells which source cell
    // it came from: 42 is row 4, column 1. Values run from 1 to 65 and never meet NODATA 0.
    std::vector<uint8_t> v;
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < 5; c++) v.push_back((uint8_t)(10 * r + c + 1));
    return v;
}

namespace {

TEST_F(Contraccio, GeometriaICelaCentral)
{
    FontByte(5, 7, Rampa());
    // Blocks of 2: the last column and row are dropped; the central cell is block row 1, column 0.
    ASSERT_EQ(Fes(-2, 'C'), 0) << imgtest::Caixa();
    EXPECT_EQ(res.columnes, 2);
    EXPECT_EQ(res.files, 3);
    // 5 / 2 = 2 columns and 7 / 2 = 3 rows. The last block covers rows 4 and 5 and columns 2 and
    // 3, and its cell at block row 1, column 0 is row 5, column 2: 53.
    EXPECT_EQ(Desti(), (std::vector<int>{11, 13, 31, 33, 51, 53}));
    // The range is that of the cells written: the source has 1 to 65 and the band declares 1 to
    // 255.
    EXPECT_EQ(res.minim, 11);
    EXPECT_EQ(res.maxim, 53);
    // Blocks of 3: block row 1, column 1.
    ASSERT_EQ(Fes(-3, 'C'), 0) << imgtest::Caixa();
    EXPECT_EQ(res.columnes, 1);
    EXPECT_EQ(res.files, 2);
    // Columns 3 and 4 and row 6 fill no whole block and are dropped. The centres are (1, 1) = 12
    // and (4, 1) = 42.
    EXPECT_EQ(Desti(), (std::vector<int>{12, 42}));
    // Blocks of 1 keep the grid; the mean gives back every cell.
    ASSERT_EQ(Fes(-1, 'm'), 0) << imgtest::Caixa();
    const std::vector<uint8_t> rampa = Rampa();
    EXPECT_EQ(Desti(), std::vector<int>(rampa.begin(), rampa.end()));
}

TEST_F(Contraccio, MajoriaDeNoData)
{
    struct Cas {
        std::vector<uint8_t> bloc;
        char criteri;
        uint32_t flags;
        int esperat;
    };
    // Without the majority flag NODATA cells are skipped and a single value is enough. With it,
    // NODATA must hold more than half of the block: three of four win, two of four do not, and the
    // mean is then taken over 4 and 9 alone. A block with no value at all gives NODATA even
    // without the flag.
    const Cas casos[] = {
        {{0, 0, 0, 9}, 'm', 0, 9},
        {{0, 0, 0, 9}, 'm', CONTRACCIO_MAJORIA_NODATA, 0},
        {{0, 0, 4, 9}, 'm', CONTRACCIO_MAJORIA_NODATA, 7},  // 6.5, halves away from zero
        {{0, 0, 4, 9}, 'X', CONTRACCIO_MAJORIA_NODATA, 9},
        {{0, 0, 4, 9}, 'i', 0, 4},
        {{0, 0, 0, 9}, 'd', CONTRACCIO_MAJORIA_NODATA, 0},
        {{0, 0, 0, 0}, 'i', 0, 0},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(1, c.criteri) + " flags " + std::to_string(c.flags) + " -> " +
                     std::to_string(c.esperat));
        FontByte(2, 2, c.bloc);
        ASSERT_EQ(Fes(-2, c.criteri, c.flags), 0) << imgtest::Caixa();
        EXPECT_EQ(Desti(), std::vector<int>{c.esperat});
    }
}

TEST_F(Contraccio, EmpatsDeLaModa)
{
    // Two blocks of nine different values: a tie of nine, settled by the cell's index, the smallest value or
    // NODATA. The same through the counting (byte) and the sorting (integer) paths.
    std::vector<uint8_t> cel(18);
    // The left block holds 1 to 9 and the right one 11 to 19, both rising in reading order.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 6; c++) cel[(size_t)r * 6 + c] = (uint8_t)(c < 3 ? 1 + r * 3 + c : 11 + r * 3 + c - 3);
    struct Cas {
        uint32_t flags;
        std::vector<int> esperat;
    };
    // By index, output cell 0 takes the first of its tied values, 1, and cell 1 the second of its
    // own, 12; taking the smallest gives 11 there instead. The NODATA case also needs
    // CONTRACCIO_MANTE_BUIDA, since a mode output with no value in it is otherwise deleted and
    // there would be nothing to read.
    const Cas casos[] = {
        {0, {1, 12}},
        {CONTRACCIO_EMPAT_MINIM, {1, 11}},
        {CONTRACCIO_EMPAT_NODATA | CONTRACCIO_MANTE_BUIDA, {0, 0}},
    };
    for (bool enter : {false, true}) {
        for (const Cas &c : casos) {
            SCOPED_TRACE(std::string(enter ? "integer" : "byte") + " flags " + std::to_string(c.flags));
            if (enter) {
                std::string b;
                // Two bytes per cell, low byte first. The braces matter: with parentheses the
                // string would be x copies of the zero byte instead of these two characters.
                for (uint8_t x : cel) b += std::string{(char)x, '\0'};
                tvtest::WriteFile(dir + "/font.img", b);
                banda = {6, 3, 2, 1, 0, 1, 19};
            } else {
                FontByte(6, 3, cel);
            }
            ASSERT_EQ(Fes(-3, 'M', c.flags), 0) << imgtest::Caixa();
            std::vector<int> v = Desti();
            if (enter) {
                ASSERT_EQ(v.size(), 4u);
                // Joins each pair of bytes, low one first, so that both cell types are compared
                // with the same expected values.
                v = {v[0] | v[1] << 8, v[2] | v[3] << 8};
            }
            EXPECT_EQ(v, c.esperat);
        }
    }
}

TEST_F(Contraccio, PuresaINoDataDeLaModa)
{
    struct Cas {
        std::vector<uint8_t> bloc;
        uint32_t flags;
        double puresa;
        int esperat;
    };
    const Cas casos[] = {
        // Purity 50 of 9 cells asks for round(4.5) = 5.
        {{7, 7, 7, 7, 1, 2, 3, 4, 5}, 0, 50, 0},
        {{7, 7, 7, 7, 7, 2, 3, 4, 5}, 0, 50, 7},
        // Five NODATA cells win over four sevens only under the majority rule.
        {{0, 0, 0, 0, 0, 7, 7, 7, 7}, CONTRACCIO_MAJORIA_NODATA | CONTRACCIO_MANTE_BUIDA, CONTRACCIO_SENSE_PURESA, 0},
        {{0, 0, 0, 0, 0, 7, 7, 7, 7}, 0, CONTRACCIO_SENSE_PURESA, 7},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::to_string(c.esperat) + " purity " + std::to_string(c.puresa));
        FontByte(3, 3, c.bloc);
        // The output is a single cell, so when NODATA is expected the whole picture is empty and
        // would be deleted before it could be compared.
        int flags = (int)c.flags | (c.esperat == 0 ? CONTRACCIO_MANTE_BUIDA : 0);
        ASSERT_EQ(Fes(-3, 'M', (uint32_t)flags, c.puresa), 0) << imgtest::Caixa();
        EXPECT_EQ(Desti(), std::vector<int>{c.esperat});
        // Counts the output cells that the mode left as NODATA, whether for lack of purity or by
        // majority.
        EXPECT_EQ(res.nodata_moda, c.esperat == 0 ? 1 : 0);
    }
}

TEST_F(Contraccio, ModaSenseCapValorEsborraLaSortida)
{
    FontByte(2, 2, {0, 0, 0, 0});
    // An earlier file under the destination's name shows that the deletion leaves neither the new
    // output nor the old one. The call still returns 0: an empty result is not an error.
    tvtest::WriteFile(dir + "/desti.img", "old");
    ASSERT_EQ(Fes(-2, 'M'), 0);
    EXPECT_EQ(imgtest::Caixa(), "The image has only one value (NODATA). The file will be deleted.");
    EXPECT_TRUE(res.esborrada);
    EXPECT_FALSE(fs::exists(dir + "/desti.img"));
    // Kept when asked, without any value.
    ASSERT_EQ(Fes(-2, 'M', CONTRACCIO_MANTE_BUIDA), 0);
    EXPECT_EQ(Desti(), std::vector<int>{0});
    // With no value found the minimum stays above the maximum, so a caller must not take these two
    // as a real range.
    EXPECT_EQ(res.minim, 2.9e301);
    EXPECT_EQ(res.maxim, -2.9e301);
}

TEST_F(Contraccio, Refusos)
{
    FontByte(5, 5, std::vector<uint8_t>(25, 3));
    tvtest::WriteFile(dir + "/desti.img", "old");
    // A block of 8 does not fit in 5 x 5 cells, so the output would have no cell.
    EXPECT_EQ(Fes(-8, 'm'), 1);
    EXPECT_EQ(imgtest::Caixa(), "Contraction factor cannot be higher than number of rows or number of colums");
    EXPECT_EQ(Fes(-2, 'Z'), 1);
    EXPECT_EQ(imgtest::Caixa(),
              "ContractionCriterion parameter unknown. Must be 'M', 'm', 'd', 'i', 'X' or 'C'.");
    // The destination names the source.
    EXPECT_EQ(ContreuExpandeixFitxerIMG(tvtest::W(dir + "/font.img").c_str(), &banda,
                                        tvtest::W(dir + "/./font.img").c_str(), -2, 'm', CONTRACCIO_SENSE_PURESA, 4, 0,
                                        &res),
              1);
    EXPECT_NE(imgtest::Caixa().find("are the same file"), std::string::npos) << imgtest::Caixa();
    EXPECT_EQ(tvtest::ReadFile(dir + "/font.img"), std::string(25, '\3'));
    // A source shorter than its band says fails reading, and the old destination stays whole.
    tvtest::WriteFile(dir + "/font.img", std::string(12, '\3'));
    // Twelve bytes hold two full rows of 5 and part of a third. The first row of blocks can be
    // read and the failure comes in the second, so the old destination survives only if it is not
    // overwritten as the rows are made.
    EXPECT_EQ(Fes(-2, 'm'), 1);
    EXPECT_EQ(tvtest::ReadFile(dir + "/desti.img"), "old");
    EXPECT_EQ(fs::directory_iterator(dir) != fs::directory_iterator(), true);
    int fitxers = 0;
    for (auto &e : fs::directory_iterator(dir)) fitxers += e.is_regular_file();
    // Just font.img and the old desti.img remain.
    EXPECT_EQ(fitxers, 2) << "a working file was left behind";
}

TEST_F(Contraccio, SortidaCompactadaAmbIndexDeFiles)
{
    // A byte-RLE source of 3 x 2 expanded by 2: four rows, consecutive pairs alike, with their row index.
    {
        FILE *f = ObreFitxer(tvtest::W(dir + "/font.img").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const uint8_t f0[] = {5, 5, 9}, f1[] = {1, 2, 3};
        // The row functions take byte-RLE as type -1, while the band and the result carry 255, the
        // same value seen as an unsigned byte.
        ASSERT_EQ(EscriuFilaIMG(f, f0, MODE_RLE_AMB_LITERALS, 3, -1, 0, 1), 0);
        ASSERT_EQ(EscriuFilaIMG(f, f1, MODE_RLE_AMB_LITERALS, 3, -1, 0, 1), 0);
        fclose(f);
    }
    banda = {3, 2, 255, 0, 0, 1, 9};
    // A packed source gives packed output with or without the flag.
    for (uint32_t flags : {0u, (uint32_t)CONTRACCIO_FORCA_RLE}) {
        ASSERT_EQ(Fes(2, 'C', flags), 0) << imgtest::Caixa();
        EXPECT_EQ(res.tipus, 255);
        EXPECT_EQ(res.minim, 1);
        EXPECT_EQ(res.maxim, 9);
        FILE *f = ObreFitxer(tvtest::W(dir + "/desti.img").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // The table of row offsets is allocated for the caller, who frees it.
        int32_t *desp = DonaTaulaDesplacamentsFilesIMG(f, 6, 4, -1, 0, 1);
        ASSERT_NE(desp, nullptr) << imgtest::Caixa();
        EXPECT_EQ(desp[0], 0);
        // Rows 0 and 1 repeat the same source row, so their packed lengths are equal.
        EXPECT_EQ(desp[1] - desp[0], desp[2] - desp[1]);
        EXPECT_GT(desp[3], desp[2]);
        free(desp);
        // Rows are read one after another from the current position, so reading must start again
        // at the first one, wherever the index left the file.
        fseek(f, 0, SEEK_SET);
        const double esperat[4][6] = {{5, 5, 5, 5, 9, 9}, {5, 5, 5, 5, 9, 9}, {1, 1, 2, 2, 3, 3}, {1, 1, 2, 2, 3, 3}};
        for (const auto &e : esperat) {
            double fila[6];
            ASSERT_EQ(LlegeixFilaIMGADouble(0, f, nullptr, fila, 6, -1, 0), 0);
            EXPECT_EQ(std::vector<double>(fila, fila + 6), std::vector<double>(e, e + 6));
        }
        fclose(f);
    }
    // A plain byte source asked for packed rows gives byte-RLE.
    FontByte(2, 2, {4, 4, 4, 6});
    ASSERT_EQ(Fes(-2, 'X', CONTRACCIO_FORCA_RLE), 0) << imgtest::Caixa();
    EXPECT_EQ(res.tipus, 255);
    FILE *f = ObreFitxer(tvtest::W(dir + "/desti.img").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    double v = 0;
    EXPECT_EQ(LlegeixFilaIMGADouble(0, f, nullptr, &v, 1, -1, 0), 0);
    EXPECT_EQ(v, 6);
    fclose(f);
}

}  // namespace
}  // namespace contraccio_prova

namespace contraccio_capa_prova {
namespace {

namespace fs = std::filesystem;

// Checks the resampling of a whole layer, cells and REL together. Font writes the source with its
// documentation, and Banda loads that of an output into md, which the fixture owns. The pointer
// Banda returns points inside md, so it lasts only until the next call of Banda or the end of the
// test.
class ContraccioCapa : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("contraccio_capa");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Wc(const std::string &nom) const { return tvtest::W(dir + "/" + nom); }

    // A byte band of 5 x 7 cells 10 wide and high, its lower-left corner at (1000, 2000), NODATA 0.
    void Font()
    {
        std::vector<uint8_t> v = contraccio_prova::Rampa();
        tvtest::WriteFile(dir + "/font.img", std::string(v.begin(), v.end()));
        METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, Wc("font.img").c_str(), 5, 7, 1, 1,
                                                 nullptr);
        ASSERT_TRUE(md) << imgtest::Caixa();
        // A reference into md: the changes below reach the REL because EscriuMetadades comes after
        // them and the release comes last.
        DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
        b.HiHaNoData = 1;
        b.NoData = 0;
        // The text belongs to the structure and is released with free, so its replacement must
        // come from malloc, as strdup's does.
        free(b.TextNoData);
        b.TextNoData = strdup("0");
        b.estadistics.Minim = 1;
        b.estadistics.Maxim = 65;
        // In the order MinX, MaxX, MinY, MaxY: 5 cells of 10 make 50 across and 7 make 70 upwards.
        // The extent, the cell size and the grid must agree.
        b.DescEspacial.env = {1000, 1050, 2000, 2070};
        b.AmpladaCella = b.AlcadaCella = 10;
        ASSERT_EQ(EscriuMetadades(Wc("font.img").c_str(), md, 0), 0) << imgtest::Caixa();
        AlliberaMetadades(md);
    }
    // The band of the output's REL.
    const DESCRIPCIO_BANDA *Banda(const std::string &nom)
    {
        AlliberaMetadades(md);
        md = nullptr;
        if (LlegeixMetadades(Wc(nom).c_str(), &md, nullptr, 0) & MD_ERROR) return nullptr;
        if (!md || md->taula.TipusBD != BD_BANDES) return nullptr;
        BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
        // A layer of several bands counts as a failure, since the tests expect a single one.
        return bd->nBandes == 1 ? &bd->banda[0] : nullptr;
    }
    ~ContraccioCapa() override { AlliberaMetadades(md); }

    std::string dir;
    METADADES_CAPA *md = nullptr;
};

TEST_F(ContraccioCapa, ContraccioDocumentaLaNovaCapa)
{
    Font();
    // Kept from before the call, to show below that documenting the output does not rewrite the
    // source's REL.
    const std::string rel_font = tvtest::ReadFile(dir + "/fontI.rel");
    ASSERT_EQ(RemostrejaCapaRaster(Wc("font.img").c_str(), Wc("desti.img").c_str(), -2, 'm', 75, nullptr, 0,
                                   CONTRACCIO_SENSE_PURESA, 4, 0),
              0)
        << imgtest::Caixa();
    const DESCRIPCIO_BANDA *b = Banda("desti.img");
    ASSERT_NE(b, nullptr) << imgtest::Caixa();
    EXPECT_EQ(b->columnes, 2);
    EXPECT_EQ(b->files, 3);
    EXPECT_EQ(b->DescEspacial.env.MinX, 1000);
    // Two columns of cells now 20 wide reach 1040. The top edge stays at 2070 and three rows of 20
    // go down to 2010, as the dropped row is the bottom one.
    EXPECT_EQ(b->DescEspacial.env.MaxX, 1040);
    EXPECT_EQ(b->DescEspacial.env.MinY, 2010);
    EXPECT_EQ(b->DescEspacial.env.MaxY, 2070);
    // Means of 1, 2, 11, 12 (6.5) and so on, halves away from zero.
    EXPECT_EQ(b->estadistics.Minim, 7);
    // The last block holds 43, 44, 53 and 54, whose mean 48.5 rounds to 49.
    EXPECT_EQ(b->estadistics.Maxim, 49);
    EXPECT_EQ(b->TipusDada->codi, 1);
    const std::string rel = tvtest::ReadFile(dir + "/destiI.rel");
    EXPECT_NE(rel.find("Contraction of file"), std::string::npos) << rel;
    EXPECT_NE(rel.find("Generalization Criterion: Mean (2x2)"), std::string::npos) << rel;
    // The source and its REL are left as they were.
    const std::vector<uint8_t> rampa = contraccio_prova::Rampa();
    EXPECT_EQ(tvtest::ReadFile(dir + "/font.img"), std::string(rampa.begin(), rampa.end()));
    EXPECT_EQ(tvtest::ReadFile(dir + "/fontI.rel"), rel_font);
}

TEST_F(ContraccioCapa, ExpansioIRLEDocumentades)
{
    Font();
    ASSERT_EQ(RemostrejaCapaRaster(Wc("font.img").c_str(), Wc("desti.img").c_str(), 2, 'C', 75, nullptr, 0,
                                   CONTRACCIO_SENSE_PURESA, 4, CONTRACCIO_FORCA_RLE),
              0)
        << imgtest::Caixa();
    const DESCRIPCIO_BANDA *b = Banda("desti.img");
    ASSERT_NE(b, nullptr) << imgtest::Caixa();
    EXPECT_EQ(b->columnes, 10);
    EXPECT_EQ(b->files, 14);
    // Expansion drops nothing: the extent stays as it was and the cells become 5 wide and high.
    EXPECT_EQ(b->DescEspacial.env.MaxX, 1050);
    EXPECT_EQ(b->DescEspacial.env.MinY, 2000);
    // Duplicating cells brings in no new value, so the range is the source's.
    EXPECT_EQ(b->estadistics.Minim, 1);
    EXPECT_EQ(b->estadistics.Maxim, 65);
    // Packing was asked for, so the REL must declare byte-RLE, or a reader would take the packed
    // rows for plain cells.
    EXPECT_EQ(b->TipusDada->codi, -1);
    EXPECT_NE(tvtest::ReadFile(dir + "/destiI.rel").find("Criterion: pixel duplication (2x2)"), std::string::npos);
}

TEST_F(ContraccioCapa, FontGifRefusada)
{
    // Only the signature, with no picture behind it: the answer is still the refusal of the format
    // and not a reading error.
    tvtest::WriteFile(dir + "/font.gif", "GIF89a");
    EXPECT_EQ(RemostrejaCapaRaster(Wc("font.gif").c_str(), Wc("desti.gif").c_str(), -2, 'm', 75, nullptr, 0,
                                   CONTRACCIO_SENSE_PURESA, 4, 0),
              1);
    EXPECT_EQ(imgtest::Caixa(), "Still not implemented.");
    EXPECT_FALSE(fs::exists(dir + "/desti.gif"));
}

}  // namespace
}  // namespace contraccio_capa_prova
