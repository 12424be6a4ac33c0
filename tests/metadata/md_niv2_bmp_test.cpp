// BMP headers into raster metadata, on the small files that tests/fixtures/bmp/fes_bmp.py writes with
// Python's struct: core and Windows forms, run-length forms, and files whose sizes lie.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "metadata/llegeixmd.h"
#include "metadata/md_niv2_bmp.h"
#include "metadata/md_niv2_seccions.h"
#include "metadata/metadades.h"
#include "testenv.h"

namespace {

// Runs BMP headers through two readers and checks what each hands back: DonaCapcaleraBMP fills a
// plain header structure, and LlegeixCapcaleraBMP builds a metadata record. The tests walk tables
// of cases, where a row names a fixture file and the values expected from it, and FitxerBMP turns
// that name into the path the readers take. Message tables are opened first, and the recorded
// message boxes are cleared before a file is read, so the boxes counted belong to that file alone.
std::string FitxerBMP(const char *nom) { return tvtest::W(tvtest::Fixture(std::string("bmp/") + nom)); }

TEST(CapcaleraBMP, DataTypesAndRefusalsByHeader)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    struct Cas {
        const char *fitxer;
        // 0 for an accepted header, 1 for a refused one; both readers must return the same value.
        int resultat;
        // Compared only for accepted files. A negative tipus marks run-length data: the plain
        // 8-bit file gives 1 and the RLE8 one -1, the plain 4-bit file 20 and the RLE4 one -20.
        int bandes, tipus, color;
        const char *missatge; // the box's text, or null for none
        UINT icona;
    } casos[] = {
        {"os2_1.bmp", 0, 1, 0, 1, nullptr, 0},
        {"os2_4.bmp", 0, 1, 20, 1, nullptr, 0},
        {"os2_8.bmp", 0, 1, 1, 1, nullptr, 0},
        {"os2_24.bmp", 1, 0, 0, 0,
         "OS/2 24-bit BMP files not supported.\nTo convert it to a Windows 24-bit BMP file load it with Paint and save it.",
         MB_ICONEXCLAMATION},
        {"os2_16.bmp", 1, 0, 0, 0, "Unsupported raster file type.", MB_ICONEXCLAMATION},
        {"win_1.bmp", 0, 1, 0, 1, nullptr, 0},
        {"win_8_rle8.bmp", 0, 1, -1, 1, nullptr, 0},
        {"win_4_rle4.bmp", 0, 1, -20, 1, nullptr, 0},
        {"win_24_rle.bmp", 0, 1, -20, 1, nullptr, 0},
        {"win_24.bmp", 0, 3, 1, 0, nullptr, 0},
        {"v4_8.bmp", 0, 1, 1, 1, nullptr, 0},
        {"v5_24.bmp", 0, 3, 1, 0, nullptr, 0},
        {"win_16.bmp", 1, 0, 0, 0, "Unsupported raster file type.", MB_ICONEXCLAMATION},
        {"win_bitfields.bmp", 1, 0, 0, 0, "Unsupported value of the BMP header field biCompression -> 3",
         MB_ICONINFORMATION},
        {"no_bm.bmp", 1, 0, 0, 0, "Not a BMP image", MB_ICONEXCLAMATION},
        // Sizes the file cannot hold and headers it does not hold whole.
        {"curt.bmp", 1, 0, 0, 0, "Error reading", MB_ICONEXCLAMATION},
        {"capcalera_tallada.bmp", 1, 0, 0, 0, "Error reading", MB_ICONEXCLAMATION},
        {"capcalera_gegant.bmp", 1, 0, 0, 0, "Error reading", MB_ICONEXCLAMATION},
        {"enorme.bmp", 1, 0, 0, 0, "Error reading", MB_ICONEXCLAMATION},
        {"enorme_rle.bmp", 1, 0, 0, 0, "Error reading", MB_ICONEXCLAMATION},
        {"alcada_negativa.bmp", 1, 0, 0, 0, "Unsupported raster file type.", MB_ICONEXCLAMATION},
        {"amplada_negativa.bmp", 1, 0, 0, 0, "Unsupported raster file type.", MB_ICONEXCLAMATION},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.fitxer);
        tvtest::ResetUser();
        // Has no initial value, so its fields are read only in the branch for accepted files.
        CAPCALERA_BMP h;
        EXPECT_EQ(DonaCapcaleraBMP(FitxerBMP(c.fitxer).c_str(), &h), c.resultat);
        const auto &caixes = tvtest::User().boxes;
        if (!c.missatge) {
            EXPECT_EQ(caixes.size(), 0u);
            EXPECT_EQ(h.bandes, c.bandes);
            EXPECT_EQ(h.tipus, c.tipus);
            EXPECT_EQ(h.color, c.color);
        } else {
            // Fatal, because the next lines index the first box.
            ASSERT_EQ(caixes.size(), 1u);
            // rfind with position 0 matches only at the start, so a row may give just the
            // beginning of a text, as "Error reading" does.
            EXPECT_EQ(caixes[0].text.rfind(c.missatge, 0), 0u) << caixes[0].text;
            EXPECT_EQ(caixes[0].type & MB_ICONMASK, c.icona);
        }
        // Starts null so that the check below can tell a record that was handed over from one that
        // was not: refused files must leave it null.
        METADADES_CAPA *md = nullptr;
        tvtest::ResetUser();
        EXPECT_EQ(LlegeixCapcaleraBMP(FitxerBMP(c.fitxer).c_str(), &md), c.resultat);
        EXPECT_EQ(md != nullptr, c.resultat == 0);
        AlliberaMetadades(md);
    }
}

TEST(CapcaleraBMP, RecordTakesSizeResolutionAndPixelGrid)
{
    ASSERT_TRUE(tvtest::OpenMessageTables());
    struct Cas {
        const char *fitxer;
        int columnes, files;
        // Compared exactly, so the record must hold rounded values: 3780 x 0.0254 is 96.012 and is
        // expected as 96, 2835 x 0.0254 is 72.009 and is expected as 72.
        double dpi;
    } casos[] = {
        // 3780 pixels per metre horizontally, 5000 vertically: 96 dots per inch both ways.
        {"win_24.bmp", 5, 3, 96},
        // 2835 pixels per metre: 72 dots per inch.
        {"v5_24.bmp", 5, 3, 72},
        // The core form gives no resolution.
        {"os2_8.bmp", 8, 4, 0},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.fitxer);
        tvtest::ResetUser();
        METADADES_CAPA *md = nullptr;
        // The general reader is called here, not the BMP one, so the test also covers the way from
        // a .bmp path to the BMP code.
        ASSERT_EQ(LlegeixMetadades(FitxerBMP(c.fitxer).c_str(), &md, nullptr, 0), 0);
        ASSERT_NE(md, nullptr);
        EXPECT_EQ(md->VisioGeneral.objects, 'I');
        const ASPECTES_TECNICS &at = md->VisioGeneral.AspectesTecnics;
        EXPECT_EQ(at.columns, c.columnes);
        EXPECT_EQ(at.rows, c.files);
        EXPECT_EQ(at.ResolucioEscanneig_DPI, c.dpi);
        EXPECT_EQ(at.ResolucioEscanneig_Y_DPI, c.dpi);
        // Without georeferencing the envelope counts pixels from 0: the 5 by 3 image spans 0 to 5
        // in X and 0 to 3 in Y.
        const ENVOLUPANT &e = md->DescEspacial.env;
        EXPECT_EQ(e.MinX, 0.0);
        EXPECT_EQ(e.MaxX, c.columnes);
        EXPECT_EQ(e.MinY, 0.0);
        EXPECT_EQ(e.MaxY, c.files);
        EXPECT_EQ(tvtest::User().boxes.size(), 0u);
        AlliberaMetadades(md);
    }
}

} // namespace
