// ECW and JPEG 2000 images through the ECW library, bound from stand-ins built beside the tests: the loading
// and its refusals, views and raster descriptions, the conversion into IMG rasters compared cell by cell
// with GDAL's reading of the same JPEG 2000 files (made by opj_compress and by GDAL's JP2OpenJPEG driver),
// band statistics, and the failures the stand-ins inject.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testenv.h"
#include "compat/paths.h"
#include "general/temporal.h"
#include "jpeg/ecwsid.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "tiff/dllecw.h"
#include "tiff/ecw2img.h"
#include "tiff/vistaecw.h"
#include "../general/obre_taules.h"

namespace {

// The base folder is a macro fixed when the tests are built. An empty name gives that base folder
// with a trailing slash, which one test uses on purpose.
std::string DirStandin(const char *nom) { return std::string(TALVERA_STANDIN_DIR) + "/" + nom; }

class ImatgesECW : public ::testing::Test {
  protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("ecw");
        // A library left bound by an earlier test would go on being used whatever folder is named
        // next, so it is released before the new folder is set.
        AlliberaDLLECW();
        UsaStandin("ecw");
    }
    void TearDown() override
    {
        // The library and the folder are process-wide state, so both are put back here; otherwise
        // the next test to load an image library would look in this test's folder.
        AlliberaDLLECW();
        EstableixCarpetaDLLsImatges(nullptr);
    }
    // Releasing comes first because a change of folder has no effect while the library is bound,
    // as SegonaCridaNoCarregaRes checks.
    void UsaStandin(const char *nom)
    {
        AlliberaDLLECW();
        EstableixCarpetaDLLsImatges(tvtest::W(DirStandin(nom)).c_str());
    }
    std::string dir;
    tvtest::ResWorkFolder res;
};

// A smooth test picture as PGM (one band) or PPM (three), 8 or 16 bits.
void EscriuPNM(const std::string &cami, uint32_t w, uint32_t h, int bandes, int bits)
{
    // P5 is binary grey and P6 binary RGB, so only one or three bands make sense here. The maximum
    // value also sets the sample width: 255 means one byte per sample, 65535 means two.
    std::string s = (bandes == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n" +
                    (bits == 8 ? "255" : "65535") + "\n";
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            for (int b = 0; b < bandes; b++) {
                // The band offset of 50 makes the bands differ, so a swapped band shows up in the
                // comparisons. For x=3, y=2, b=1 the sum is 21 + 26 + 50 + 6 = 103. With 8 bits
                // the value wraps at 256.
                uint32_t v = (x * 7 + y * 13 + b * 50 + (x * y) % 17) % (bits == 8 ? 256u : 65536u);
                // The commas keep all three steps under the if. Multiplying by 251 makes the high
                // byte vary: 103 becomes 25853, written as 0x64 then 0xFD, high byte first as PNM
                // demands. Without it a 50 by 41 picture would stay below 880 and hardly touch the
                // high byte.
                if (bits == 16) v = (v * 251) % 65536, s += char(v >> 8), s += char(v & 0xFF);
                else s += char(v);
            }
    tvtest::WriteFile(cami, s);
}

// The JPEG 2000 file made by the tool named; empty when it failed.
std::string FesJP2(const std::string &pnm, const std::string &jp2, const std::string &eina,
                   const std::string &opcions_gdal = "")
{
    // Any tool name other than "opj" takes the GDAL branch, and opcions_gdal is ignored for opj.
    // Three resolutions are asked for because the pictures can be as small as 16 by 12, too small
    // for many halvings.
    std::string ordre = eina == "opj"
                            ? "opj_compress -n 3 -i " + tvtest::QuoteForCommand(pnm) + " -o " + tvtest::QuoteForCommand(jp2)
                            : "gdal_translate -q -of JP2OpenJPEG -co QUALITY=100 -co REVERSIBLE=YES " + opcions_gdal +
                                  " " + tvtest::QuoteForCommand(pnm) + " " + tvtest::QuoteForCommand(jp2);
    // Success is judged by the file being there, not by the exit status, so a file already at that
    // path would count as made. The callers avoid this by writing to new names in the test's own
    // folder.
    std::string sortida = tvtest::CommandOutput(ordre + " 2>&1");
    FILE *f = fopen(jp2.c_str(), "rb");
    // A tool that fails silently must still give a non-empty answer, since callers compare the
    // result with "" and print it when it differs.
    if (!f) return sortida.empty() ? "no file" : sortida;
    fclose(f);
    return "";
}

// GDAL's cells of every band, band after band.
std::string CellesGDAL(const std::string &jp2)
{
    // The ENVI format keeps the cells in a file without a header, and BSQ stores each band whole
    // before the next. Band b therefore starts at b times the bytes of one band, which the
    // conversion test relies on.
    std::string raw = jp2 + ".gdal.raw";
    tvtest::CommandOutput("gdal_translate -q -of ENVI -co INTERLEAVE=BSQ " + tvtest::QuoteForCommand(jp2) + " " +
                          tvtest::QuoteForCommand(raw) + " 2>&1");
    return tvtest::ReadFile(raw);
}

TEST_F(ImatgesECW, LlibreriaAbsentDiuOnCopiarLaISenseDescarregar)
{
    // The first three cases must end in the same general message. The last one must name the
    // function that could not be found, so the two kinds of failure stay distinguishable.
    struct Cas {
        const char *standin; // null: an empty folder
        const char *pretext; // what a box shows first
    } casos[] = {
        {nullptr, "The library NCSEcw4_RO.dll is missing or incomplete"},
        {"ecw_sol", "The library NCSEcw4_RO.dll is missing or incomplete"},
        {"ecw_sense_obertura", "The library NCSEcw4_RO.dll is missing or incomplete"},
        {"ecw_sense_lectura", "GetProcAddress(hLib, NCScbmReadViewLineBILEx):\n"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.standin ? c.standin : "buida");
        tvtest::ResetUser();
        std::string carpeta = c.standin ? DirStandin(c.standin) : tvtest::NewFolder("ecw_buida");
        // What matters here is the release of the library; the folder it sets is replaced by the
        // next line.
        UsaStandin("");
        EstableixCarpetaDLLsImatges(tvtest::W(carpeta).c_str());
        EXPECT_EQ(EnllacaFuncionsECW(), 1);
        EXPECT_EQ(FuncionsECW.hLib, nullptr);
        // A failed binding must leave no function pointer set, because a pointer into an unloaded
        // library would crash whoever tested it for null and then called it.
        EXPECT_EQ(FuncionsECW.NCScbmOpenFileView, nullptr);
        const auto &caixes = tvtest::User().boxes;
        ASSERT_EQ(caixes.size(), 1u);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test; the rest of the box may vary.
        EXPECT_EQ(caixes[0].text.rfind(c.pretext, 0), 0u) << caixes[0].text;
        if (!c.standin) {
            EXPECT_NE(caixes[0].text.find("Copy it into the folder " + tvtest::W(carpeta)), std::string::npos);
            // Nothing was fetched into the folder.
            EXPECT_EQ(tvtest::CommandOutput("ls -A " + tvtest::QuoteForCommand(carpeta)), "");
        }
        // Unloaded: the next use tries again.
        EXPECT_EQ(EnllacaFuncionsECW(), 1);
    }
}

// A file that exists but cannot be loaded is told apart from an absent one: the box gives the full
// path of the file instead of advising to copy it.
TEST_F(ImatgesECW, FitxerQueNoEsLlibreriaEsDiuAmbElSeuCami)
{
    std::string carpeta = tvtest::NewFolder("ecw_fals");
    tvtest::WriteFile(carpeta + "/NCSEcw4_RO.dll", "MZ not a library");
    EstableixCarpetaDLLsImatges(tvtest::W(carpeta).c_str());
    EXPECT_EQ(CarregaDLLECW(), 1);
    const auto &caixes = tvtest::User().boxes;
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].text.rfind("Cannot open " + tvtest::W(carpeta + "/NCSEcw4_RO.dll") + " file.\n", 0), 0u)
        << caixes[0].text;
}

TEST_F(ImatgesECW, SegonaCridaNoCarregaRes)
{
    ASSERT_EQ(EnllacaFuncionsECW(), 0);
    HMODULE h = FuncionsECW.hLib;
    ASSERT_NE(h, nullptr);
    ASSERT_NE(FuncionsECW.NCSGetErrorText, nullptr);
    // Another folder changes nothing while the library stays bound.
    EstableixCarpetaDLLsImatges(tvtest::W(tvtest::NewFolder("ecw_buida2")).c_str());
    EXPECT_EQ(EnllacaFuncionsECW(), 0);
    EXPECT_EQ(CarregaDLLECW(), 0);
    // The handle must be the very same one: a reload would leave any function pointer copied
    // earlier pointing at the old load.
    EXPECT_EQ(FuncionsECW.hLib, h);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(ImatgesECW, CodisDeTipusDeDades)
{
    // The units digit follows the extension without regard to case: 2 for the JPEG 2000 ones, 3
    // for sid, 4 for anything else, even an empty one. The tens digit follows the cell type, so
    // unsigned 16 bits in a j2c gives 52. Unsigned 32 bits and signed 8 bits share the tens digit
    // of unsigned 8 bits.
    struct Cas {
        int32_t tipus;
        const char *ext;
        int8_t codi;
    } casos[] = {{NCSCT_UINT8, "jp2", 12},  {NCSCT_UINT8, "SID", 13},   {NCSCT_UINT8, "ecw", 14},
                 {NCSCT_UINT16, "j2c", 52}, {NCSCT_INT16, "jpc", 22},   {NCSCT_INT32, "ecw", 34},
                 {NCSCT_IEEE4, "jp2", 42},  {NCSCT_IEEE4, "sid", 43},   {NCSCT_IEEE4, "", 44},
                 {NCSCT_IEEE8, "ecw", 84},  {NCSCT_UINT32, "ecw", 14},  {NCSCT_INT8, "JP2", 12}};
    for (const Cas &c : casos) EXPECT_EQ(DonaTipusDadaECW(c.tipus, c.ext), c.codi) << c.tipus << " " << c.ext;
}

TEST_F(ImatgesECW, MidesIEnvolupantComGDAL)
{
    std::string pnm = dir + "/g.pgm", jp2 = dir + "/g.jp2";
    EscriuPNM(pnm, 40, 30, 1, 8);
    // The corners span 400 by 300 metres over 40 by 30 cells, so each cell measures 10 metres.
    ASSERT_EQ(FesJP2(pnm, jp2, "gdal", "-a_srs EPSG:25831 -a_ullr 400000 4600000 400400 4599700"), "");
    // GDAL's corners, as the vendor library reads them from the georeference box: the origin is the centre of
    // the first cell.
    std::string info = tvtest::CommandOutput("gdalinfo " + tvtest::QuoteForCommand(jp2) + " 2>&1");
    ASSERT_NE(info.find("Upper Left  (  400000.000, 4600000.000)"), std::string::npos) << info;
    ASSERT_NE(info.find("Lower Right (  400400.000, 4599700.000)"), std::string::npos) << info;
    tvtest::WriteFile(jp2 + ".standin", "incx=10\nincy=-10\noriginx=400005\noriginy=4599995\nprojection=NUTM31\n"
                                        "datum=ETRS89\n");
    // Through the reader the lower layers call, which the test program's start-up hands over.
    int32_t w = 0, h = 0, n = 0;
    double env[4] = {};
    int r = DonaInfoImatgeECW(tvtest::W(jp2).c_str(), &w, &h, &n, env);
    int8_t tipus = DonaTipusDadaFitxerECW(tvtest::W(jp2).c_str());
    ASSERT_EQ(r, 0);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(n, 1);
    // The envelope comes as minimum X, maximum X, minimum Y, maximum Y. It must reach the outer
    // edges of the cells: 400005 - 5 = 400000, then 400000 + 40 * 10 = 400400, and 4600000 - 30 *
    // 10 = 4599700 downwards.
    EXPECT_DOUBLE_EQ(env[0], 400000);
    EXPECT_DOUBLE_EQ(env[1], 400400);
    EXPECT_DOUBLE_EQ(env[2], 4599700);
    EXPECT_DOUBLE_EQ(env[3], 4600000);
    EXPECT_EQ(tipus, 12);

    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(CreaDescripcioRasterDesDeECW(tvtest::W(jp2).c_str(), &md), 0);
    auto *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
    ASSERT_EQ(bd->nBandes, 1u);
    EXPECT_DOUBLE_EQ(bd->banda[0].AmpladaCella, 10);
    EXPECT_DOUBLE_EQ(bd->banda[0].DescEspacial.env.MinY, 4599700);
    // With no title in the image, the file name without folder or extension serves as the title.
    EXPECT_STREQ(md->identificacio.DatasetTitle[0], "g");
    AlliberaMetadades(md);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(ImatgesECW, SistemaDeReferenciaPelsNomsDeLaLlibreria)
{
    ASSERT_EQ(EnllacaFuncionsECW(), 0);
    // With a LOCAL projection, a name of six digits gives the UTM zone in its third and fourth
    // digits: 123045 gives 30 and 122945 gives 29. The seven digits of 1230456 do not qualify, so
    // that case falls back to UTM-31N-ETRS89, as unknown names do.
    struct Cas {
        const char *nom, *projeccio, *datum;
        uint8_t tipus;
        const char *id, *unitats;
    } casos[] = {
        // Unknown to the library, found in the table of names; the catalogue does not know it.
        {"a.jp2", "TMAMG48", "AGD66", 1, "EPSG:20248", "m"},
        {"a.jp2", "RAW", "RAW", 1, "", "m"},
        {"a.jp2", "epsg:999999", "RAW", 1, "EPSG:999999", "m"},
        {"123045.jp2", "LOCAL", "WGS84", 0, "UTM-30N-WGS84", ""},
        {"122945.jp2", "LOCAL", "WGS84", 0, "UTM-29N-WGS84", ""},
        {"1230456.jp2", "LOCAL", "WGS84", 0, "UTM-31N-ETRS89", ""},
        {"a.jp2", "UNKNOWN", "NOWHERE", 0, "UTM-31N-ETRS89", ""},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.nom) + " " + c.projeccio);
        // 9 is not among the expected results, so a call that forgot to set the type would be
        // noticed.
        uint8_t tipus = 9;
        char id[80], unitats[66] = "";
        DonaSistemaReferenciaECW(c.nom, c.projeccio, c.datum, 1, &tipus, id, sizeof id);
        // Units are asked for only when the type is 1. In the other cases the text stays empty,
        // which is what the table expects for them.
        if (tipus == 1) DonaUnitatsCellaECW(ECW_CELL_METRES, unitats);
        EXPECT_EQ(tipus, c.tipus);
        EXPECT_STREQ(id, c.id);
        EXPECT_STREQ(unitats, c.unitats);
    }
    char u[66];
    DonaUnitatsCellaECW(ECW_CELL_GRAUS, u);
    // The degree sign is a single byte here, as in Windows-1252, not the two bytes of UTF-8.
    EXPECT_STREQ(u, "\xB0");
    DonaUnitatsCellaECW(ECW_CELL_PEUS, u);
    EXPECT_STREQ(u, "ft");
    DonaUnitatsCellaECW(0, u);
    EXPECT_STREQ(u, "?");
}

TEST_F(ImatgesECW, ConversioAIMGCellaACellaComGDAL)
{
    ASSERT_EQ(EnllacaFuncionsECW(), 0);
    // Several sizes, such as 37 by 23 and 33 by 65, are not multiples of 4 or 8, so padding added
    // to rows would break the size check on the output.
    struct Cas {
        const char *eina;
        int bandes, bits;
        uint32_t w, h;
    } casos[] = {{"opj", 1, 8, 37, 23}, {"opj", 3, 8, 64, 48}, {"gdal", 1, 16, 50, 41}, {"gdal", 3, 8, 33, 65},
                 {"opj", 1, 16, 20, 20}};
    int k = 0;
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::string(c.eina) + " " + std::to_string(c.bandes) + "x" + std::to_string(c.bits));
        // The counter gives each case its own file names, since all the cases share one folder.
        std::string base = dir + "/c" + std::to_string(k++);
        std::string pnm = base + (c.bandes == 1 ? ".pgm" : ".ppm"), jp2 = base + ".jp2";
        EscriuPNM(pnm, c.w, c.h, c.bandes, c.bits);
        ASSERT_EQ(FesJP2(pnm, jp2, c.eina), "");
        const std::string gdal = CellesGDAL(jp2);
        // For the 16-bit case this is 50 * 41 * 2 = 4100 bytes in a band; for the 33 by 65 one it
        // is 2145 in a band and 6435 in the whole GDAL file.
        const size_t bytes = c.bits / 8, cella_banda = size_t(c.w) * c.h * bytes;
        ASSERT_EQ(gdal.size(), cella_banda * c.bandes);

        std::vector<std::string> sortides;
        std::vector<char *> noms;
        for (int b = 0; b < c.bandes; b++) {
            sortides.push_back(base + "_out" + std::to_string(b) + ".img");
            // The converter takes modifiable C strings with Windows paths, while the test reads
            // the results through the Linux paths kept in sortides. The copies stay the test's own
            // and are freed at the end of the case.
            noms.push_back(strdup(tvtest::W(sortides.back()).c_str()));
        }
        // A non-null array makes the converter use the names given; there must be one for each
        // band, because the IMG output is one file per band.
        char **p = noms.data();
        int32_t n = -1, tipus = 0;
        ASSERT_EQ(ConverteixECWAIMG(tvtest::W(jp2).c_str(), &p, 0, &n, 75, &tipus, nullptr), 0);
        EXPECT_EQ(n, c.bandes);
        EXPECT_EQ(tipus, c.bandes == 1 ? SORTIDA_ECW_IMG : SORTIDA_ECW_IMG_BANDES);
        for (int b = 0; b < c.bandes; b++) {
            std::string nostre = tvtest::ReadFile(sortides[b]);
            ASSERT_EQ(nostre.size(), cella_banda);
            // Comparing first and testing the bool keeps a failure from printing thousands of raw
            // bytes.
            EXPECT_TRUE(nostre == gdal.substr(b * cella_banda, cella_banda)) << "band " << b;
        }
        // The REL of the result describes it.
        METADADES_CAPA *md = nullptr;
        // Only the first band's file is named, yet the description must count all the bands, so
        // one REL covers the whole set of files.
        LlegeixMetadades(noms[0], &md, nullptr, 0);
        ASSERT_NE(md, nullptr);
        auto *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
        ASSERT_NE(bd, nullptr);
        EXPECT_EQ(bd->nBandes, uint32_t(c.bandes));
        EXPECT_EQ(bd->banda[0].columnes, int32_t(c.w));
        AlliberaMetadades(md);
        for (char *s : noms) free(s);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(ImatgesECW, NomsFetsAlTemporalAmbSufixosIREL)
{
    ASSERT_EQ(EnllacaFuncionsECW(), 0);
    std::string pnm = dir + "/rgb.ppm", jp2 = dir + "/rgb.jp2";
    EscriuPNM(pnm, 16, 12, 3, 8);
    ASSERT_EQ(FesJP2(pnm, jp2, "opj"), "");
    // A null array asks the converter to invent the names and allocate both the array and its
    // strings, which then belong to the caller.
    char **noms = nullptr;
    char *rel = nullptr;
    int32_t n = -1, tipus = 0;
    ASSERT_EQ(ConverteixECWAIMG(tvtest::W(jp2).c_str(), &noms, 0, &n, 75, &tipus, &rel), 0);
    ASSERT_NE(noms, nullptr);
    char temporal[MAX_PATH];
    DonaDirectoriTemporal(temporal);
    std::string t = temporal;
    // The temporary folder may come with or without its final backslash, and the comparison needs
    // exactly one.
    if (t.back() != '\\') t += '\\';
    EXPECT_EQ(std::string(noms[0]), t + "rgb_R.img");
    EXPECT_EQ(std::string(noms[1]), t + "rgb_G.img");
    EXPECT_EQ(std::string(noms[2]), t + "rgb_B.img");
    ASSERT_NE(rel, nullptr);
    // The REL takes its name from the first band's file, with "I.rel" in place of the extension:
    // rgb_R.img gives rgb_RI.rel.
    EXPECT_EQ(std::string(rel), t + "rgb_RI.rel");
    for (int i = 0; i < 3; i++) {
        // These files lie outside the test's own folder. Left there, they would make the next run
        // get other names, as the converter does not overwrite, and the comparisons above would
        // fail.
        remove(compat::LinuxPath(noms[i]).c_str());
        free(noms[i]);
    }
    remove(compat::LinuxPath(rel).c_str());
    free(noms);
    free(rel);
}

TEST_F(ImatgesECW, SortidaDAltraExtensioNoEscriuResIHoDiu)
{
    ASSERT_EQ(EnllacaFuncionsECW(), 0);
    std::string pnm = dir + "/g.pgm", jp2 = dir + "/g.jp2";
    EscriuPNM(pnm, 16, 12, 1, 8);
    ASSERT_EQ(FesJP2(pnm, jp2, "opj"), "");
    std::string tif = dir + "/sortida.tif";
    char *nom = strdup(tvtest::W(tif).c_str());
    char **p = &nom;
    int32_t n = -1, tipus = 0;
    EXPECT_EQ(ConverteixECWAIMG(tvtest::W(jp2).c_str(), &p, 0, &n, 75, &tipus, nullptr), 1);
    EXPECT_EQ(fopen(tif.c_str(), "rb"), nullptr);
    // The REL is checked too, since a refusal that came after the metadata was written would leave
    // one behind.
    EXPECT_EQ(fopen((dir + "/sortidaI.rel").c_str(), "rb"), nullptr);
    const auto &caixes = tvtest::User().boxes;
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].text, "The output " + tvtest::W(tif) + " is neither a JPEG nor an IMG file: nothing has been written from " +
                                  tvtest::W(jp2) + ".");
    free(nom);
}

TEST_F(ImatgesECW, SetzeBitsAJPEGRefusat)
{
    ASSERT_EQ(EnllacaFuncionsECW(), 0);
    std::string pnm = dir + "/g16.pgm", jp2 = dir + "/g16.jp2";
    EscriuPNM(pnm, 16, 12, 1, 16);
    ASSERT_EQ(FesJP2(pnm, jp2, "opj"), "");
    std::string jpg = dir + "/g16.jpg";
    char *nom = strdup(tvtest::W(jpg).c_str());
    char **p = &nom;
    int32_t n = -1;
    // The last two arguments, the kind of output and the REL name, are optional and may be null.
    EXPECT_EQ(ConverteixECWAIMG(tvtest::W(jp2).c_str(), &p, 0, &n, 75, nullptr, nullptr), 1);
    const auto &caixes = tvtest::User().boxes;
    ASSERT_EQ(caixes.size(), 1u);
    EXPECT_EQ(caixes[0].text, "Wrong file format found in " + tvtest::W(jp2) + " eType==1");
    EXPECT_EQ(fopen(jpg.c_str(), "rb"), nullptr);
    free(nom);
}

TEST_F(ImatgesECW, EstadistiquesComGDALIReduides)
{
    ASSERT_EQ(EnllacaFuncionsECW(), 0);
    std::string pnm = dir + "/rgb.ppm", jp2 = dir + "/rgb.jp2";
    EscriuPNM(pnm, 100, 80, 3, 8);
    ASSERT_EQ(FesJP2(pnm, jp2, "opj"), "");
    // GDAL's exact minimum and maximum of each band.
    std::string info = tvtest::CommandOutput("gdalinfo -mm " + tvtest::QuoteForCommand(jp2) + " 2>&1");
    std::vector<std::pair<double, double>> gdal;
    // Each search starts one character after the last match, so the pairs are gathered in band
    // order; the count of three is checked before any of them is used.
    for (size_t p = info.find("Computed Min/Max="); p != std::string::npos; p = info.find("Computed Min/Max=", p + 1)) {
        double a, b;
        ASSERT_EQ(sscanf(info.c_str() + p, "Computed Min/Max=%lf,%lf", &a, &b), 2);
        gdal.push_back({a, b});
    }
    ASSERT_EQ(gdal.size(), 3u) << info;
    VISTA_ECW *v = ObreVistaECW(tvtest::W(jp2).c_str());
    ASSERT_NE(v, nullptr);
    double *mn = nullptr, *mx = nullptr;
    // The function allocates both arrays, with one value per band, and the caller frees them. The
    // last argument of 0 reads the image at full size, so the result can equal GDAL's exact one.
    ASSERT_EQ(CalculaMinMaxBandesECW(v, &mn, &mx, nullptr, 0), 0);
    for (int b = 0; b < 3; b++) {
        EXPECT_EQ(mn[b], gdal[b].first);
        EXPECT_EQ(mx[b], gdal[b].second);
    }
    free(mn);
    free(mx);
    // At a quarter of the size, within the full range; a NODATA value at the minimum leaves it out.
    double a = 0, z = 0, nodata = gdal[1].first;
    ASSERT_EQ(CalculaMinMaxBandaECW(v, &a, &z, &nodata, 1, 4), 0);
    // The comparison is strict because the true minimum was passed as NODATA and must be skipped.
    // The maximum may only be equal or lower, as the reduced reading can miss the highest cell.
    EXPECT_GT(a, gdal[1].first);
    EXPECT_LE(z, gdal[1].second);
    TancaVistaECW(v);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(ImatgesECW, FallidesInjectadesEsDiuen)
{
    ASSERT_EQ(EnllacaFuncionsECW(), 0);
    std::string pnm = dir + "/g.pgm", jp2 = dir + "/g.jp2";
    EscriuPNM(pnm, 16, 12, 1, 8);
    ASSERT_EQ(FesJP2(pnm, jp2, "opj"), "");
    const std::string w = tvtest::W(jp2);
    {
        // Each failure has its own block, so this object is destroyed before the next failure is
        // set.
        tvtest::EnvVariable falla("STANDIN_ECW_FALLA", "obre");
        EXPECT_EQ(DonaInfoImatgeECWDeLlibreria(w.c_str(), nullptr, nullptr, nullptr, nullptr), 1);
        // On failure the answer is 14, although the jp2 extension would give 12. As 14 is also a
        // valid code, callers cannot recognise a failure by it; only the box tells. Both calls
        // open the file themselves, hence two boxes.
        EXPECT_EQ(DonaTipusDadaFitxerECWDeLlibreria(w.c_str()), 14);
        ASSERT_EQ(tvtest::User().boxes.size(), 2u);
        EXPECT_EQ(tvtest::User().boxes[0].text.rfind("Error 13 = stand-in error 13\nError reading compressed file. "
                                                     "NCScbmOpenFileView(szUrlPath=\"" + w + "\"", 0),
                  0u)
            << tvtest::User().boxes[0].text;
    }
    tvtest::ResetUser();
    {
        tvtest::EnvVariable falla("STANDIN_ECW_FALLA", "info");
        // Starting from a non-null dummy address proves that the failing call sets the pointer to
        // null instead of leaving it untouched.
        METADADES_CAPA *md = reinterpret_cast<METADADES_CAPA *>(1);
        EXPECT_EQ(CreaDescripcioRasterDesDeECW(w.c_str(), &md), 1);
        EXPECT_EQ(md, nullptr);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text,
                  "Error 20 = stand-in error 20\nError reading compressed file. " + w + " (NCScbmGetViewFileInfoEx)");
    }
    tvtest::ResetUser();
    {
        // A failed row: the call fails, says which row, and leaves no output behind; an output that was there
        // stays as it was.
        tvtest::EnvVariable falla("STANDIN_ECW_FALLA", "fila:5");
        std::string img = dir + "/fila.img", antic = dir + "/antic.img";
        tvtest::WriteFile(antic, "old");
        {
            char *nom_antic = strdup(tvtest::W(antic).c_str());
            char **pa = &nom_antic;
            int32_t na = -1;
            EXPECT_EQ(ConverteixECWAIMG(w.c_str(), &pa, 0, &na, 75, nullptr, nullptr), 1);
            EXPECT_EQ(tvtest::ReadFile(antic), "old");
            free(nom_antic);
            // The boxes of this first failed call are dropped so that the count below covers the
            // second call alone.
            tvtest::ResetUser();
            // The filters hide the source files g.* and the old output, so any name still listed
            // would be a partial or temporary file left by the failed conversion.
            EXPECT_EQ(tvtest::CommandOutput("ls -A " + tvtest::QuoteForCommand(dir) + " | grep -v '^g\\.' | grep -v antic.img"), "");
        }
        char *nom = strdup(tvtest::W(img).c_str());
        char **p = &nom;
        int32_t n = -1;
        EXPECT_EQ(ConverteixECWAIMG(w.c_str(), &p, 0, &n, 75, nullptr, nullptr), 1);
        EXPECT_EQ(fopen(img.c_str(), "rb"), nullptr);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text, "Error 2 = stand-in error 2\nError reading row 5.");
        free(nom);
    }
    tvtest::ResetUser();
    {
        // Here the opening works and the failure comes later, when the statistics are being read,
        // so the view still has to be closed by the test.
        tvtest::EnvVariable falla("STANDIN_ECW_FALLA", "vista75");
        VISTA_ECW *v = ObreVistaECW(w.c_str());
        ASSERT_NE(v, nullptr);
        double *mn = nullptr;
        // The call for all the bands reports this failure as 2 and leaves the array null, while
        // the one for a single band below returns 1; callers should test for non-zero.
        EXPECT_EQ(CalculaMinMaxBandesECW(v, &mn, nullptr, nullptr, 0), 2);
        EXPECT_EQ(mn, nullptr);
        double a, z;
        EXPECT_EQ(CalculaMinMaxBandaECW(v, &a, &z, nullptr, 0, 0), 1);
        TancaVistaECW(v);
    }
    tvtest::ResetUser();
    {
        // The library's 64-bit float cells are refused at opening.
        tvtest::WriteFile(jp2 + ".standin", "celltype=9\n");
        EXPECT_EQ(ObreVistaECW(w.c_str()), nullptr);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text, "Unsupported raster file type. " + w + " (eType==NCSCT_IEEE8)");
    }
}

TEST_F(ImatgesECW, URLECWPNoEsBuscaAlDisc)
{
    // The scheme is matched without regard to case but needs both slashes, and a null address is
    // simply not a URL.
    EXPECT_EQ(EsURLECWP("ECWP://servidor/imatge.ecw"), 1);
    EXPECT_EQ(EsURLECWP("ecwp:/x"), 0);
    EXPECT_EQ(EsURLECWP(nullptr), 0);
    ASSERT_EQ(EnllacaFuncionsECW(), 0);
    // The stand-in cannot open a stream: the library's answer, not a missing-file message.
    EXPECT_EQ(ObreVistaECW("ecwp://servidor/imatge.ecw"), nullptr);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text.rfind("Error 13 = ", 0), 0u);
}

} // namespace

namespace {

TEST_F(ImatgesECW, LectorDeMetadadesDescriuJP2ISIDSenseREL)
{
    std::string pnm = dir + "/m.ppm", jp2 = dir + "/m.jp2", sid = dir + "/m2.sid";
    EscriuPNM(pnm, 24, 16, 3, 8);
    ASSERT_EQ(FesJP2(pnm, jp2, "opj"), "");
    // The .sid file holds the same bytes as the JPEG 2000 one, so the 24 columns expected below
    // are those of the same picture.
    tvtest::WriteFile(sid, tvtest::ReadFile(jp2));
    // JPEG 2000 by the ECW library, MrSID by its own; both stand-ins sit in the folders named.
    METADADES_CAPA *md = nullptr;
    EXPECT_EQ(LlegeixMetadades(tvtest::W(jp2).c_str(), &md, nullptr, 0), 0);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(static_cast<BD_GENERICA *>(md->taula.descriptor)->nBandes, 3u);
    AlliberaMetadades(md);
    // The MrSID library is released before its folder is named, in case an earlier use left it
    // bound.
    AlliberaDLLMrSID();
    EstableixCarpetaDLLsImatges(tvtest::W(DirStandin("mrsid")).c_str());
    md = nullptr;
    EXPECT_EQ(LlegeixMetadades(tvtest::W(sid).c_str(), &md, nullptr, 0), 0);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0].columnes, 24);
    AlliberaMetadades(md);
    // The fixture's TearDown releases only the ECW library, so this one must be released here.
    AlliberaDLLMrSID();
    // The text after << is evaluated only when the check fails, so boxes[0] is never read from an
    // empty list.
    EXPECT_TRUE(tvtest::User().boxes.empty()) << tvtest::User().boxes[0].text;
}

} // namespace

namespace {

TEST_F(ImatgesECW, ConversioAJPEGLlegidaPerGDAL)
{
    ASSERT_EQ(EnllacaFuncionsECW(), 0);
    std::string pnm = dir + "/rgbj.ppm", jp2 = dir + "/rgbj.jp2", jpg = dir + "/rgbj.jpg";
    EscriuPNM(pnm, 40, 24, 3, 8);
    ASSERT_EQ(FesJP2(pnm, jp2, "opj"), "");
    char *nom = strdup(tvtest::W(jpg).c_str());
    // One name is enough for three bands, since a JPEG holds them together, unlike the IMG output
    // with its file per band.
    char **p = &nom;
    int32_t n = -1, tipus = 0;
    ASSERT_EQ(ConverteixECWAIMG(tvtest::W(jp2).c_str(), &p, 0, &n, 90, &tipus, nullptr), 0);
    EXPECT_EQ(tipus, SORTIDA_ECW_JPEG);
    std::string info = tvtest::CommandOutput("gdalinfo " + tvtest::QuoteForCommand(jpg) + " 2>&1");
    // Only the format, the size and the presence of a third band are checked; JPEG is lossy, so
    // the cells could not be compared exactly.
    EXPECT_NE(info.find("Driver: JPEG/JPEG JFIF"), std::string::npos) << info;
    EXPECT_NE(info.find("Size is 40, 24"), std::string::npos) << info;
    EXPECT_NE(info.find("Band 3 "), std::string::npos) << info;
    free(nom);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

} // namespace

namespace {

TEST_F(ImatgesECW, NomFetQueJaExisteixNoEsSobreescriu)
{
    ASSERT_EQ(EnllacaFuncionsECW(), 0);
    std::string pnm = dir + "/unic.pgm", jp2 = dir + "/unic.jp2";
    EscriuPNM(pnm, 16, 12, 1, 8);
    ASSERT_EQ(FesJP2(pnm, jp2, "opj"), "");
    char temporal[MAX_PATH];
    DonaDirectoriTemporal(temporal);
    const std::string existent = compat::LinuxPath(std::string(temporal) + "\\unic.img");
    // The short content serves as a marker: finding "old" again afterwards shows that the file was
    // neither replaced nor appended to.
    tvtest::WriteFile(existent, "old");
    char **noms = nullptr;
    char *rel = nullptr;
    int32_t n = -1;
    ASSERT_EQ(ConverteixECWAIMG(tvtest::W(jp2).c_str(), &noms, 0, &n, 75, nullptr, &rel), 0);
    const std::string nom = noms[0];
    EXPECT_NE(compat::LinuxPath(nom), existent);
    EXPECT_NE(nom.find("unic"), std::string::npos) << nom;
    EXPECT_EQ(nom.substr(nom.size() - 4), ".img");
    EXPECT_EQ(tvtest::ReadFile(existent), "old");
    // One band of 8 bits takes one byte per cell, so the new file must hold exactly 192 bytes.
    EXPECT_EQ(tvtest::ReadFile(compat::LinuxPath(nom)).size(), 16u * 12u);
    remove(compat::LinuxPath(nom).c_str());
    remove(compat::LinuxPath(rel).c_str());
    // If this file stayed in the shared temporary folder, later conversions of an image with the
    // same name would be pushed to another name.
    remove(existent.c_str());
    free(noms[0]);
    free(noms);
    free(rel);
}

} // namespace
