// MrSID and JPEG 2000 images through the MrSID library, bound from a stand-in built beside the tests that
// decodes JPEG 2000 with OpenJPEG: loading and its refusals, the image record and raster description, rows
// read through the block cache compared with GDAL's cells, the conversion, decode windows, bitmaps and point
// values, the metadata listing, and injected failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "testenv.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "tiff/dllecw.h"
#include "tiff/ecw2img.h"
#include "tiff/mrsid.h"
#include "../general/obre_taules.h"

namespace {

std::string DirStandinMrSID(const char *nom) { return std::string(TALVERA_STANDIN_DIR) + "/" + nom; }

class ImatgesMrSID : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("mrsid");
        // Release comes before the folder is set: a load with the library already in place keeps
        // the handle it has, so a new folder would otherwise have no effect.
        AlliberaDLLMrSID();
        EstableixCarpetaDLLsImatges(tvtest::W(DirStandinMrSID("mrsid")).c_str());
    }
    void TearDown() override
    {
        AlliberaDLLMrSID();
        EstableixCarpetaDLLsImatges(nullptr);
    }
    // A grey or colour picture made into JPEG 2000 by GDAL (lossless), with GDAL's cells band after band.
    std::string Fes(const std::string &nom, uint32_t w, uint32_t h, int bandes, const std::string &opcions = "")
    {
        // Only 3 makes a colour PPM; any other count writes a one-band PGM. More bands, or another
        // cell type, come from the gdal_translate options.
        std::string pnm = dir + "/" + nom + (bandes == 3 ? ".ppm" : ".pgm");
        std::string s = (bandes == 3 ? "P6\n" : "P5\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        // The pattern differs between neighbouring columns, rows and bands, so a shifted row or
        // swapped band shows up in a comparison. For example x=5, y=7, band 0 gives 25 + 77 + 0 +
        // (5 xor 7 = 2) = 104.
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++)
                for (int b = 0; b < (bandes == 3 ? 3 : 1); b++) s += char((x * 5 + y * 11 + b * 60 + (x ^ y)) % 256);
        tvtest::WriteFile(pnm, s);
        std::string jp2 = dir + "/" + nom + ".jp2";
        // Both creation options are needed for a reversible compression; with a lossy one, cells
        // could not be compared byte for byte.
        tvtest::CommandOutput("gdal_translate -q -of JP2OpenJPEG -co QUALITY=100 -co REVERSIBLE=YES " + opcions + " " +
                              tvtest::QuoteForCommand(pnm) + " " + tvtest::QuoteForCommand(jp2) + " 2>&1");
        // The expected cells are read back from the JPEG 2000 file, not from the PNM, so they
        // already include what the options did (scaling, type, repeated bands). ENVI with BSQ is
        // bare cells without a header: for bytes, band b, row f, column x is at b*w*h + f*w + x.
        std::string raw = jp2 + ".raw";
        tvtest::CommandOutput("gdal_translate -q -of ENVI -co INTERLEAVE=BSQ " + tvtest::QuoteForCommand(jp2) + " " +
                              tvtest::QuoteForCommand(raw) + " 2>&1");
        celles = tvtest::ReadFile(raw);
        return jp2;
    }
    // celles belongs to the last picture made: every call to Fes replaces it, so a test must
    // compare before making another.
    std::string dir, celles;
    tvtest::ResWorkFolder res;
};

TEST_F(ImatgesMrSID, LlibreriaAbsentOIncompleta)
{
    // A null standin means an empty folder, where there is no library to load. The second folder
    // has a library in which ltic_decode is not found. Only the start of each message is compared,
    // as the rest is left free.
    struct Cas {
        const char *standin;
        const char *pretext;
    } casos[] = {{nullptr, "The library lti_dsdk_9.0.dll is missing or incomplete"},
                 {"mrsid_sense_decode", "GetProcAddress(hinstLibSID, ltic_decode):\n"}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.standin ? c.standin : "buida");
        tvtest::ResetUser();
        std::string carpeta = c.standin ? DirStandinMrSID(c.standin) : tvtest::NewFolder("mrsid_buida");
        EstableixCarpetaDLLsImatges(tvtest::W(carpeta).c_str());
        EXPECT_EQ(CarregaDLLMrSID(), 1);
        // A refused load must leave no handle behind, because a handle that is set counts as a
        // library ready for use. The good load further down relies on this, as nothing is released
        // in between.
        EXPECT_EQ(FuncionsMrSID.hinstLibSID, nullptr);
        const auto &caixes = tvtest::User().boxes;
        ASSERT_EQ(caixes.size(), 1u);
        EXPECT_EQ(caixes[0].text.rfind(c.pretext, 0), 0u) << caixes[0].text;
    }
    EstableixCarpetaDLLsImatges(tvtest::W(DirStandinMrSID("mrsid")).c_str());
    ASSERT_EQ(CarregaDLLMrSID(), 0);
    HMODULE h = FuncionsMrSID.hinstLibSID;
    // Loading twice answers success and keeps the same handle, so callers may ask for the library
    // without checking first.
    EXPECT_EQ(CarregaDLLMrSID(), 0);
    EXPECT_EQ(FuncionsMrSID.hinstLibSID, h);
}

TEST_F(ImatgesMrSID, ExtensioDesconegudaINoLlegible)
{
    std::string jp2 = Fes("g", 20, 10, 1);
    std::string xyz = dir + "/g.xyz";
    tvtest::WriteFile(xyz, tvtest::ReadFile(jp2));
    EXPECT_EQ(ObreImatgeMrSID(tvtest::W(xyz).c_str(), IMATGE_MRSID_TRIA), nullptr);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Wrong file extension. The file cannot be opened. -> xyz");
    // Forced to JPEG 2000, the same file opens.
    IMATGE_MRSID *im = ObreImatgeMrSID(tvtest::W(xyz).c_str(), IMATGE_MRSID_JP2);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->tipus, IMATGE_MRSID_JP2);
    EXPECT_EQ(TancaImatgeMrSID(im), 0);
}

TEST_F(ImatgesMrSID, DescripcioSenseISenseGeoreferencia)
{
    std::string jp2 = Fes("g", 30, 20, 1);
    int32_t w = 0, h = 0, n = 0;
    double env[4];
    ASSERT_EQ(DonaInfoImatgeMrSIDDeLlibreria(tvtest::W(jp2).c_str(), 0, &w, &h, &n, env), 0);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(n, 1);
    // Without georeference the envelope is in cells, ordered MinX, MaxX, MinY, MaxY, with the
    // origin at the bottom left and cells of side 1.
    EXPECT_EQ(env[0], 0);
    EXPECT_EQ(env[1], 30);
    EXPECT_EQ(env[2], 0);
    EXPECT_EQ(env[3], 20);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(CreaDescripcioRasterDesDeMrSID(tvtest::W(jp2).c_str(), 0, &md), 0);
    auto *b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda;
    EXPECT_EQ(b[0].AmpladaCella, 1);
    EXPECT_EQ(b[0].AlcadaCella, 1);
    EXPECT_EQ(b[0].DescEspacial.env.MaxX, 30);
    AlliberaMetadades(md);

    // The library's georeference (as GDAL reads the same file), the reference system from the first usable
    // ProjectedCSTypeGeoKey record: a float one is passed over.
    std::string geo = Fes("geo", 40, 30, 1, "-a_srs EPSG:25831 -a_ullr 400000 4600000 400400 4599700");
    // geox and geoy are the centre of the top left cell, so the edges lie half a cell out: 400005
    // - 5 = 400000 and 4599995 + 5 = 4600000. With 40 by 30 cells of 10, the other edges are
    // 400400 and 4599700. Each meta line is name;type;value.
    tvtest::WriteFile(geo + ".standin", "geox=400005\ngeoy=4599995\nresx=10\nresy=-10\n"
                                        "meta=GEOTIFF_NUM::3072::ProjectedCSTypeGeoKey;9;1.5\n"
                                        "meta=GEOTIFF_NUM::3072::ProjectedCSTypeGeoKey;3;25831\n");
    ASSERT_EQ(CreaDescripcioRasterDesDeMrSID(tvtest::W(geo).c_str(), 0, &md), 0);
    b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda;
    EXPECT_DOUBLE_EQ(b[0].DescEspacial.env.MinX, 400000);
    EXPECT_DOUBLE_EQ(b[0].DescEspacial.env.MaxX, 400400);
    EXPECT_DOUBLE_EQ(b[0].DescEspacial.env.MinY, 4599700);
    EXPECT_DOUBLE_EQ(b[0].DescEspacial.env.MaxY, 4600000);
    EXPECT_DOUBLE_EQ(b[0].AmpladaCella, 10);
    EXPECT_EQ(md->SRH.tipus, 0);
    EXPECT_STRNE(md->SRH.HorizontalSystemIdentifier, "");
    // EPSG:1 is what the float record 1.5 would give if it were cut to an integer instead of being
    // passed over.
    EXPECT_EQ(std::string(md->SRH.HorizontalSystemIdentifier).find("EPSG:1"), std::string::npos);
    AlliberaMetadades(md);

    // A world file beside the image overrides it.
    tvtest::WriteFile(dir + "/geo.j2w", "2\n0\n0\n-2\n101\n199\n");
    ASSERT_EQ(CreaDescripcioRasterDesDeMrSID(tvtest::W(geo).c_str(), 0, &md), 0);
    b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda;
    EXPECT_DOUBLE_EQ(b[0].DescEspacial.env.MinX, 100);
    EXPECT_DOUBLE_EQ(b[0].AmpladaCella, 2);
    AlliberaMetadades(md);
    // The text after << is evaluated only when the check fails, and then there is at least one box
    // to index.
    EXPECT_TRUE(tvtest::User().boxes.empty()) << tvtest::User().boxes[0].text;
}

TEST_F(ImatgesMrSID, EspaisDeColor)
{
    // Five bands: a description with bands named by number.
    std::string cinc = Fes("cinc", 12, 8, 1, "-b 1 -b 1 -b 1 -b 1 -b 1");
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(CreaDescripcioRasterDesDeMrSID(tvtest::W(cinc).c_str(), 0, &md), 0);
    ASSERT_EQ(static_cast<BD_GENERICA *>(md->taula.descriptor)->nBandes, 5u);
    AlliberaMetadades(md);
    // A colour space the library may give but the description does not know.
    tvtest::WriteFile(cinc + ".standin", "colorspace=12\n");
    // The pointer starts as a value that is not null, so the null found afterwards proves that the
    // failing call wrote it.
    md = reinterpret_cast<METADADES_CAPA *>(1);
    EXPECT_EQ(CreaDescripcioRasterDesDeMrSID(tvtest::W(cinc).c_str(), 0, &md), 1);
    EXPECT_EQ(md, nullptr);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Wrong file format found in " + tvtest::W(cinc) + "Still not implemented.");
}

TEST_F(ImatgesMrSID, FilesPerLaCacheComLesDeGDAL)
{
    // 150 rows are not a multiple of 64, 128 or 7, so those cases end in a block that is only
    // partly filled: 150 = 2*64 + 22 = 128 + 22 = 21*7 + 3.
    const uint32_t w = 37, h = 150;
    std::string jp2 = Fes("files", w, h, 3);
    ASSERT_EQ(celles.size(), size_t(w) * h * 3);
    struct Cas {
        const char *standin; // the block size the image reports
        uint32_t per_bloc;   // given to the preparation
    } casos[] = {{"meta=IMAGE::COMPRESSION_BLOCK_SIZE;5;64\n", 0}, {"", 0}, {"", 1}, {"", 2}, {"", 7}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.standin) + std::to_string(c.per_bloc));
        // Written even when empty, so that the block size reported in the first case does not
        // carry over to the next ones.
        tvtest::WriteFile(jp2 + ".standin", c.standin);
        IMATGE_MRSID *im = ObreImatgeMrSID(tvtest::W(jp2).c_str(), 0);
        ASSERT_NE(im, nullptr);
        ASSERT_EQ(PreparaLecturaFilesMrSID(im, c.per_bloc), 0);
        // The size given to the preparation wins; with 0 the one the image reports is used, and
        // 128 when it reports none.
        EXPECT_EQ(im->FilesPerBloc, c.per_bloc ? c.per_bloc : *c.standin ? 64u : 128u);
        // One buffer per band, filled again by each row read, so a row must be compared before the
        // next one is asked for. The buffers are released apart from the image.
        void **files = ConstrueixFilesBandesMrSID(im);
        ASSERT_NE(files, nullptr);
        bool iguals = true;
        for (uint32_t f = 0; f < h && iguals; f++) {
            // No row number is passed: the image keeps its own position and each call moves it on
            // by one. That is why rows are read strictly in order and the call after the last one
            // fails instead of starting again.
            ASSERT_EQ(LlegeixFilaMrSID(im, files), 0);
            for (int b = 0; b < 3; b++)
                iguals = iguals && !memcmp(files[b], celles.data() + size_t(b) * w * h + size_t(f) * w, w);
        }
        EXPECT_TRUE(iguals);
        EXPECT_EQ(LlegeixFilaMrSID(im, files), 1); // past the last row
        AlliberaFilesBandes(files);
        TancaImatgeMrSID(im);
    }
}

TEST_F(ImatgesMrSID, ConversioGrisAmbNoDataIColor)
{
    const uint32_t w = 33, h = 21;
    // The scaling stretches 0..255 to -300..2000, which gives negative cells and two bytes per
    // cell, so a mistake in sign or width changes the extremes.
    std::string jp2 = Fes("gris16", w, h, 1, "-ot Int16 -scale 0 255 -300 2000");
    ASSERT_EQ(celles.size(), size_t(w) * h * 2);
    // GDAL's extremes without the NODATA value, which is one of the cells.
    int16_t nodata_cella;
    // The NODATA value is taken from the eighth cell of the first row, so it is sure to occur in
    // the image. memcpy is used because the bytes of a string need not be aligned for an int16_t.
    memcpy(&nodata_cella, celles.data() + 2 * 7, 2);
    double mn = 1e300, mx = -1e300;
    for (size_t i = 0; i < size_t(w) * h; i++) {
        int16_t v;
        memcpy(&v, celles.data() + 2 * i, 2);
        if (v == nodata_cella) continue;
        mn = std::min(mn, double(v));
        mx = std::max(mx, double(v));
    }
    IMATGE_MRSID *im = ObreImatgeMrSID(tvtest::W(jp2).c_str(), 0);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->TipusDada, LTI_DATATYPE_SINT16);
    std::string img = dir + "/gris16.img";
    double a = 0, z = 0, nodata = nodata_cella;
    int8_t codi = 0;
    // nodata goes in by its address and a, z and codi come back. A one-band image takes a single
    // output name, with null for the other two.
    ASSERT_EQ(ConverteixMrSIDAIMG(im, tvtest::W(img).c_str(), nullptr, nullptr, &a, &z, &nodata, &codi), 0);
    EXPECT_EQ(codi, -2);
    EXPECT_EQ(a, mn);
    EXPECT_EQ(z, mx);
    EXPECT_GT(tvtest::ReadFile(img).size(), 0u);
    TancaImatgeMrSID(im);

    std::string rgb = Fes("rgb", 20, 10, 3);
    im = ObreImatgeMrSID(tvtest::W(rgb).c_str(), 0);
    ASSERT_NE(im, nullptr);
    std::string r = dir + "/r.img", g = dir + "/g.img", b = dir + "/b.img";
    // A colour image needs three names, one file per band; the extremes, NODATA and type code may
    // all be null when they are not wanted.
    ASSERT_EQ(ConverteixMrSIDAIMG(im, tvtest::W(r).c_str(), tvtest::W(g).c_str(), tvtest::W(b).c_str(), nullptr, nullptr,
                                  nullptr, nullptr),
              0);
    EXPECT_GT(tvtest::ReadFile(b).size(), 0u);
    TancaImatgeMrSID(im);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(ImatgesMrSID, FallidesInjectadesEsDiuen)
{
    std::string jp2 = Fes("f", 20, 10, 1);
    IMATGE_MRSID *im = ObreImatgeMrSID(tvtest::W(jp2).c_str(), 0);
    ASSERT_NE(im, nullptr);
    {
        // A decoding that fails halfway through a conversion leaves no output.
        tvtest::EnvVariable falla("STANDIN_MRSID_FALLA", "decode:1");
        std::string img = dir + "/f.img";
        // With blocks of 4 rows, the first decoding serves rows 0 to 3 from the cache. The fifth
        // row needs a second decoding, which is the one "decode:1" makes fail.
        ASSERT_EQ(PreparaLecturaFilesMrSID(im, 4), 0);
        void **files = ConstrueixFilesBandesMrSID(im);
        for (int i = 0; i < 4; i++) ASSERT_EQ(LlegeixFilaMrSID(im, files), 0);
        EXPECT_EQ(LlegeixFilaMrSID(im, files), 1);
        AlliberaFilesBandes(files);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text, "Error reading file.");
    }
    tvtest::ResetUser();
    {
        // A failed conversion leaves an output that was there as it was, and nothing else.
        tvtest::EnvVariable falla("STANDIN_MRSID_FALLA", "decode");
        // The reads above moved the image's row position, so it is put back to the first row
        // before converting.
        im->SeguentFila = 0;
        std::string img = dir + "/f.img", antic = dir + "/antic.img";
        EXPECT_EQ(ConverteixMrSIDAIMG(im, tvtest::W(img).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(fopen(img.c_str(), "rb"), nullptr);
        tvtest::WriteFile(antic, "old");
        EXPECT_EQ(ConverteixMrSIDAIMG(im, tvtest::W(antic).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(tvtest::ReadFile(antic), "old");
    }
    tvtest::ResetUser();
    {
        tvtest::EnvVariable falla("STANDIN_MRSID_FALLA", "tanca");
        EXPECT_EQ(TancaImatgeMrSID(im), 1);
    }
    tvtest::EnvVariable falla("STANDIN_MRSID_FALLA", "obre");
    EXPECT_EQ(ObreImatgeMrSID(tvtest::W(jp2).c_str(), 0), nullptr);
    // The boxes were emptied before the failed close, so a count of one also shows that closing
    // answers 1 without any message; the box is from the failed open.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Wrong file format found in " + tvtest::W(jp2));
}

TEST_F(ImatgesMrSID, FinestresSobreLaPiramide)
{
    std::string jp2 = Fes("fin", 64, 32, 1);
    // Cells of 10 with the first centre at (1005, 1995) give edges at 1000 and 2000. The
    // magnification limits let the window choose reduced levels down to a quarter.
    tvtest::WriteFile(jp2 + ".standin", "geox=1005\ngeoy=1995\nresx=10\nresy=-10\nmagmin=0.25\nmagmax=1\n");
    IMATGE_MRSID *im = ObreImatgeMrSID(tvtest::W(jp2).c_str(), 0);
    ASSERT_NE(im, nullptr);
    const ENVOLUPANT tota = im->env; // 1000..1640 x 1680..2000
    ASSERT_DOUBLE_EQ(tota.MinX, 1000);
    ASSERT_DOUBLE_EQ(tota.MaxY, 2000);
    // The first three fields are what is asked for and the rest what must come back:
    // magnification, first column and row, size, and the envelope really covered. Asking for 64
    // columns of cells in 32 gives 0.5; a window starting at 1320 begins at column (1320 - 1000) /
    // 10 = 32.
    struct Cas {
        ENVOLUPANT env;
        uint32_t columnes, files;
        double m;
        uint32_t c0, f0, columnes_fora, files_fora;
        ENVOLUPANT env_fora;
    } casos[] = {
        {tota, 64, 32, 1, 0, 0, 64, 32, tota},
        {tota, 32, 16, 0.5, 0, 0, 32, 16, tota},
        // Ending at the right edge: the last column is the last one, not one past it.
        {{1320, 1640, 1680, 2000}, 32, 32, 1, 32, 0, 32, 32, {1320, 1640, 1680, 2000}},
        // Missing the image: no columns.
        {{2000, 2100, 1700, 1800}, 10, 10, 0, 0, 0, 0, 10, {2000, 2100, 1700, 1800}},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::to_string(c.env.MinX) + " " + std::to_string(c.columnes));
        // The envelope and the size are both input and output, so copies are passed. c0 and f0
        // start at 99 so that an expected 0 must have been written.
        ENVOLUPANT env = c.env;
        uint32_t columnes = c.columnes, files = c.files, c0 = 99, f0 = 99;
        double m = 0;
        ASSERT_EQ(CalculaFinestraMrSID(im, &m, &env, &columnes, &files, &c0, &f0), 0);
        EXPECT_EQ(columnes, c.columnes_fora);
        EXPECT_EQ(files, c.files_fora);
        // With no columns there is nothing to decode, so the magnification and the origin are not
        // looked at.
        if (!c.columnes_fora) continue;
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(c0, c.c0);
        EXPECT_EQ(f0, c.f0);
        EXPECT_DOUBLE_EQ(env.MinX, c.env_fora.MinX);
        EXPECT_DOUBLE_EQ(env.MaxX, c.env_fora.MaxX);
        EXPECT_DOUBLE_EQ(env.MinY, c.env_fora.MinY);
        EXPECT_DOUBLE_EQ(env.MaxY, c.env_fora.MaxY);
    }
    ENVOLUPANT plana{1000, 1000, 1700, 1800};
    uint32_t columnes = 4, files = 4, c0, f0;
    double m;
    // An envelope of zero width is an error, unlike one that misses the image, which answers 0
    // with no columns.
    EXPECT_EQ(CalculaFinestraMrSID(im, &m, &plana, &columnes, &files, &c0, &f0), 1);

    // The bitmap of the whole image at full size: bottom-up rows of GDAL's cells, grey palette.
    ENVOLUPANT env = tota;
    columnes = 64, files = 32;
    int flag = 7;
    auto *dib = static_cast<unsigned char *>(DonaDIBMrSID(im, &env, &columnes, &files, &flag, 0));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(flag, 0);
    BITMAPINFOHEADER cap;
    memcpy(&cap, dib, sizeof cap);
    EXPECT_EQ(cap.biWidth, 64);
    EXPECT_EQ(cap.biHeight, 32);
    EXPECT_EQ(cap.biBitCount, 8);
    // The palette follows the 40-byte header with 4 bytes per entry, blue first, so this is the
    // green of entry 200; in a grey palette it equals its index.
    EXPECT_EQ(dib[40 + 4 * 200 + 1], 200);
    bool iguals = true;
    for (uint32_t r = 0; r < 32; r++)
        iguals = iguals && !memcmp(dib + 1064 + size_t(31 - r) * 64, celles.data() + size_t(r) * 64, 64);
    EXPECT_TRUE(iguals);
    GlobalFree(dib);

    // Values at points: the cell under the point, as GDAL reads it; the top edge is outside.
    double *v = nullptr;
    // The point is (1053, 1926): column 53 / 10 = 5 and row 74 / 10 = 7, both rounded down, so
    // cell 7*64 + 5.
    ASSERT_EQ(DonaValorsPuntMrSID(im, 1000 + 10 * 5 + 3, 2000 - 10 * 7 - 4, &v), 1);
    // Without the unsigned cast, a cell above 127 would be read as negative where char is signed.
    EXPECT_EQ(v[0], double((unsigned char)celles[7 * 64 + 5]));
    GlobalFree(v);
    EXPECT_EQ(DonaValorsPuntMrSID(im, 1003, 2000, &v), 0);
    EXPECT_EQ(DonaValorsPuntMrSID(im, 999, 1900, &v), 0);
    TancaImatgeMrSID(im);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(ImatgesMrSID, LlistaDeMetadades)
{
    std::string jp2 = Fes("md", 8, 8, 1);
    // This text is released with free, whereas the bitmap and the point values go back through
    // GlobalFree.
    char *t = MetadadesMrSIDAHTML(tvtest::W(jp2).c_str(), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "MinMagnification (decimal 8 bytes) = 0.250000\nMaxMagnification (decimal 8 bytes) = 1.000000\n");
    free(t);
    // These records cover a text list, a type with no value, a negative integer and a list of
    // doubles. Values with several items are shown in braces, and the magnification limits still
    // close the listing.
    tvtest::WriteFile(jp2 + ".standin", "meta=IMAGE::TEXTS;11;alfa,beta\nmeta=BUIT;0\nmeta=N;4;-3\n"
                                        "meta=G;10;1.5,2\n");
    t = MetadadesMrSIDAHTML(tvtest::W(jp2).c_str(), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "IMAGE::TEXTS (ascii) = {alfa,beta}\nBUIT (Invalid type)N (signed integer 2 bytes) = -3\n"
                    "G (decimal 8 bytes) = {1.500000,2.000000}\n"
                    "MinMagnification (decimal 8 bytes) = 0.250000\nMaxMagnification (decimal 8 bytes) = 1.000000\n");
    free(t);
    t = MetadadesMrSIDAHTML(tvtest::W(jp2).c_str(), METADADES_MRSID_HTML);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t).rfind("<b>IMAGE::TEXTS</b> <font color=#000088>(ascii)</font><b> = </b>{alfa,beta}<br>", 0), 0u)
        << t;
    free(t);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

} // namespace
