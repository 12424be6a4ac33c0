// JPEG files decoded into ".img" bands: the cells against djpeg decoding the same file with the same
// settings (grey, colour, quantised to a palette without dithering, scaled), the rows and row index read by a
// separate Python reader, and the REL read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/palclrgb.h"
#include "jpeg/jpeg_qx.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "general/ini.h"
#include "metadata/llegeixmd.h"
#include "metadata/metadades.h"
#include "raster/conversio_jpeg_raster.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "img_util.h"

namespace conversio_jpeg_raster_prova {
namespace {

namespace fs = std::filesystem;

// Wraps a path in single quotes so the shell takes it as one word whatever spaces it holds; the
// string itself must not contain a single quote.
std::string Q(const std::string &s) { return "'" + s + "'"; }

// The helpers are public because FesFranges, a free function, calls Djpeg and L on the running
// test.
class JPEGARaster : public ::testing::Test {
  public:
    // The assertions here are fatal, so googletest skips the test body when the pictures or djpeg
    // are missing, instead of reporting a mismatch in the cells.
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("jpeg_raster");
        // The script makes the source pictures the tests take as given, rgb.jpg and grey.jpg among
        // them. It prints nothing when it succeeds, and with stderr merged in, a Python error
        // shows up in the failed comparison.
        ASSERT_EQ(tvtest::CommandOutput("/usr/bin/python3 '" + tvtest::Fixture("conversio_imatges.py") + "' fes " +
                                        Q(dir) + " 2>&1"),
                  "");
        ASSERT_EQ(tvtest::CommandOutput("command -v djpeg >/dev/null && echo 1"), "1\n")
            << "djpeg (libjpeg-turbo-progs) is missing: the cells cannot be compared";
    }
    // Also runs when SetUp has failed part of the way.
    void TearDown() override { fs::remove_all(dir); }
    std::string L(const std::string &nom) const { return dir + "/" + nom; }
    std::string Wc(const std::string &nom) const { return tvtest::W(L(nom)); }

    // djpeg's samples (after the PNM header) of the file with the options.
    std::vector<int> Djpeg(const std::string &opcions, const std::string &jpeg, int *w, int *h, int *canals)
    {
        // With -pnm djpeg writes P5 for one channel and P6 for three. Its stderr stays out of the
        // command, since any text mixed into the output would be taken for samples.
        const std::string pnm = tvtest::CommandOutput("djpeg -pnm " + opcions + " " + Q(L(jpeg)));
        char tipus = 0;
        int maxim = 0, n = 0;
        // %n is not counted among the 4 conversions; it stores how many characters the header
        // took. For "P6\n13 7\n255\n" that is 11, so the single newline after the maximum is at
        // index 11 and the samples begin at 12. On a bad header the result is empty and canals is
        // left as it was, which the callers' checks on canals or on the sizes then catch.
        if (sscanf(pnm.c_str(), "P%c %d %d %d%n", &tipus, w, h, &maxim, &n) != 4) return {};
        *canals = tipus == '6' ? 3 : 1;
        std::vector<int> v;
        // Without the cast, samples from 128 up would turn negative where char is signed.
        for (size_t i = size_t(n) + 1; i < pnm.size(); i++) v.push_back((unsigned char)pnm[i]);
        return v;
    }
    // The cells of an RLE byte band as the Python reader decodes them, through its row index.
    std::vector<int> Celles(const std::string &img, int w, int h)
    {
        std::vector<int> v;
        // The -1 is the data type code handed to the reader, the same code the tests expect in the
        // REL of the bands. The reader is also told the size, so w and h have to come from djpeg's
        // decoding first.
        for (auto &linia : imgtest::LiniesLector({"rows", L(img), "-1", std::to_string(w), std::to_string(h)})) {
            const size_t dos = linia.find(':');
            // A row line is a label, a colon and the cells. Lines without a colon carry no cells
            // and are dropped, so a reader error ends as a list that is too short to equal the
            // expected one.
            if (dos == std::string::npos) continue;
            std::istringstream s(linia.substr(dos + 1));
            for (int x; s >> x;) v.push_back(x);
        }
        return v;
    }
    std::string dir;
};

// Each case decodes to one band and compares it with djpeg's one-channel output, then checks that
// the REL agrees in size, type, cell and palette. The cases share g.img, so the later ones also
// write over an existing band.
TEST_F(JPEGARaster, GreyBandAsDjpegDecodesIt)
{
    // num/den is the scale given to the conversion and the last member the djpeg options that ask
    // for the same thing. The grey picture needs no option, as djpeg already writes it with one
    // channel.
    struct {
        const char *jpeg;
        int num, den;
        const char *djpeg;
    } casos[] = {{"rgb.jpg", 1, 1, "-grayscale"}, {"grey.jpg", 1, 1, ""}, {"rgb.jpg", 1, 2, "-grayscale -scale 1/2"}};
    for (auto &c : casos) {
        SCOPED_TRACE(std::string(c.jpeg) + " " + c.djpeg);
        ASSERT_EQ(ConverteixJPEGARaster(Wc(c.jpeg).c_str(), Wc("g.img").c_str(), nullptr, nullptr, 0, c.num, c.den,
                                        JPEG_RASTER_SENSE_LLINATGE),
                  0)
            << imgtest::Caixa();
        int w = 0, h = 0, canals = 0;
        const auto esperat = Djpeg(c.djpeg, c.jpeg, &w, &h, &canals);
        // Guards the comparison below: a failed djpeg leaves canals at 0, and its empty list could
        // otherwise match an equally empty band.
        ASSERT_EQ(canals, 1);
        EXPECT_EQ(Celles("g.img", w, h), esperat);
        // The row index stands behind the rows.
        EXPECT_EQ(imgtest::LiniesLector({"index", L("g.img")})[0].rfind("block", 0), 0u);
        METADADES_CAPA *md = nullptr;
        // Only the error bit is tested, so other bits in the answer do not fail the test.
        ASSERT_EQ(LlegeixMetadades(Wc("g.img").c_str(), &md, nullptr, 0) & MD_ERROR, 0) << imgtest::Caixa();
        const BD_GENERICA *bd = static_cast<const BD_GENERICA *>(md->taula.descriptor);
        ASSERT_EQ(bd->nBandes, 1u);
        EXPECT_EQ(bd->banda[0].columnes, w);
        EXPECT_EQ(bd->banda[0].files, h);
        EXPECT_EQ(bd->banda[0].TipusDada->codi, -1);
        // 13 columns of the picture in 7 cells at half scale.
        EXPECT_DOUBLE_EQ(bd->banda[0].AmpladaCella, c.num == 1 && c.den == 2 ? 13.0 / 7.0 : 1.0);
        // The default differs from the expected empty string, so that a key absent from the REL is
        // not mistaken for one present with no value.
        char paleta[64] = "unset";
        LlegeixCadenaINI("COLOR_TEXT", "Color_Paleta", "unset", paleta, sizeof paleta, Wc("gI.rel").c_str());
        EXPECT_STREQ(paleta, "");
        AlliberaMetadades(md);
    }
}

// The same function is driven in two ways: with 0 colours the three names are bands, while with 8
// colours the second name is the palette to write and there is no third.
TEST_F(JPEGARaster, ThreeBandsAndAPaletteAsDjpegDecodes)
{
    ASSERT_EQ(ConverteixJPEGARaster(Wc("rgb.jpg").c_str(), Wc("r.img").c_str(), Wc("g.img").c_str(), Wc("b.img").c_str(),
                                    0, 1, 1, JPEG_RASTER_SENSE_LLINATGE),
              0)
        << imgtest::Caixa();
    int w = 0, h = 0, canals = 0;
    const auto rgb = Djpeg("", "rgb.jpg", &w, &h, &canals);
    ASSERT_EQ(canals, 3);
    const char *noms[3] = {"r.img", "g.img", "b.img"};
    for (int c = 0; c < 3; c++) {
        std::vector<int> esperat;
        // djpeg interleaves the channels, so band c takes samples c, c + 3, c + 6 and so on.
        for (size_t i = size_t(c); i < rgb.size(); i += 3) esperat.push_back(rgb[i]);
        EXPECT_EQ(Celles(noms[c], w, h), esperat) << noms[c];
    }
    // Eight colours, two passes, no dithering: djpeg's colours cell by cell through the palette written.
    ASSERT_EQ(ConverteixJPEGARaster(Wc("rgb.jpg").c_str(), Wc("q.img").c_str(), Wc("q.p25").c_str(), nullptr, 8, 1, 1,
                                    JPEG_RASTER_SENSE_LLINATGE),
              0)
        << imgtest::Caixa();
    // The same reduction asked of djpeg, whose output holds the resulting colours and not palette
    // indices. That is why the comparison below goes through the palette, and the order of its
    // entries does not matter.
    const auto quantitzat = Djpeg("-colors 8 -dither none", "rgb.jpg", &w, &h, &canals);
    const auto index = Celles("q.img", w, h);
    PALETA p{};
    ASSERT_EQ(LlegeixPaleta(Wc("q.p25").c_str(), &p, PALETA_VALORS, 1), 0) << imgtest::Caixa();
    // The quantiser may settle on fewer colours than the 8 requested, so only the upper limit is
    // fixed.
    ASSERT_LE(p.n_colors, 8u);
    // One index stands for three samples of djpeg; this must hold before the loop reads quantitzat
    // at 3 * i + 2.
    ASSERT_EQ(index.size() * 3, quantitzat.size());
    for (size_t i = 0; i < index.size(); i++) {
        // The cast makes a negative index a huge number, so this one check covers both ends of the
        // range before the palette arrays are read.
        ASSERT_LT(uint32_t(index[i]), p.n_colors);
        EXPECT_EQ((std::vector<int>{p.r[index[i]], p.g[index[i]], p.b[index[i]]}),
                  (std::vector<int>{quantitzat[3 * i], quantitzat[3 * i + 1], quantitzat[3 * i + 2]}))
            << i;
    }
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(Wc("q.img").c_str(), &md, nullptr, 0) & MD_ERROR, 0) << imgtest::Caixa();
    // The band's maximum is the last index of the palette, not a count: 8 colours give 7.
    EXPECT_EQ(static_cast<const BD_GENERICA *>(md->taula.descriptor)->banda[0].estadistics.Maxim, p.n_colors - 1.0);
    char paleta[64] = "";
    // The palette was passed with its whole path, yet the REL is expected to hold only the file
    // name.
    LlegeixCadenaINI("COLOR_TEXT", "Color_Paleta", "", paleta, sizeof paleta, Wc("qI.rel").c_str());
    EXPECT_STREQ(paleta, "q.p25");
    AlliberaMetadades(md);
    AlliberaPaleta(&p, PALETA_VALORS);
}

// Three refusals in the same folder, followed by one sweep of it. The sweep relies on the
// fixture's own pictures having neither .img nor .tmp in their names.
TEST_F(JPEGARaster, RefusalsLeaveNoOutput)
{
    tvtest::ResetUser();
    // The 8 colours make the second name a palette, and its .pal extension is what gets refused.
    EXPECT_EQ(ConverteixJPEGARaster(Wc("rgb.jpg").c_str(), Wc("q.img").c_str(), Wc("q.pal").c_str(), nullptr, 8, 1, 1, 0), 1);
    EXPECT_EQ(imgtest::Caixa(), "Parameter '4' is incorrect. Wrong file extension 'pal'.");
    tvtest::ResetUser();
    // With no colours asked for, the names are bands, and two of them are neither the single band
    // nor the full set of three.
    EXPECT_EQ(ConverteixJPEGARaster(Wc("rgb.jpg").c_str(), Wc("r.img").c_str(), Wc("g.img").c_str(), nullptr, 0, 1, 1, 0), 1);
    EXPECT_EQ(imgtest::Caixa(), "Wrong number of parameters in command line.");
    // A cut JPEG: the library's message names it, and no band is left.
    const std::string jpeg = tvtest::ReadFile(L("rgb.jpg"));
    // Twenty bytes cannot hold even one quantisation table of 64 entries, so the decoding has to
    // fail before any row is produced.
    tvtest::WriteFile(L("tallat.jpg"), jpeg.substr(0, 20));
    tvtest::ResetUser();
    EXPECT_EQ(ConverteixJPEGARaster(Wc("tallat.jpg").c_str(), Wc("t.img").c_str(), nullptr, nullptr, 0, 1, 1, 0), 1);
    EXPECT_NE(imgtest::Caixa().find("tallat.jpg"), std::string::npos) << imgtest::Caixa();
    // Looks for temporary files as well as finished bands, since a failure halfway could leave
    // either.
    for (auto &e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n.find(".img") == std::string::npos && n.find(".tmp") == std::string::npos) << n;
    }
}

// A JPEG in strips of 3 rows (our writer) of the picture djpeg decodes from the source; what djpeg decodes of
// each strip, cut out of the file at the offsets of its row index by a separate reader, one after another.
std::vector<int> FesFranges(JPEGARaster &t, const std::string &origen, const std::string &desti, int *w, int *h,
                            int *canals)
{
    // These samples only feed the writer. The JPEG written from them loses detail again, so the
    // expected values are taken below from its own strips and not from px.
    const auto px = t.Djpeg("", origen, w, h, canals);
    FILE *f = fopen(t.L(desti).c_str(), "wb");
    if (!f) return {};
    ESCRIPTOR_JPEG *e = ObreEscripturaJPEG(f, desti.c_str(), *canals, 90, *w, *h, 3, nullptr);
    if (!e) {
        fclose(f);
        return {};
    }
    // The writer takes one pointer per channel, so each interleaved row is split into planes of w
    // samples laid end to end. For a grey picture only the first plane is filled.
    std::vector<unsigned char> plans(size_t(*w) * 3);
    unsigned char *p[3] = {plans.data(), plans.data() + *w, plans.data() + 2 * *w};
    for (int y = 0; y < *h; y++) {
        for (int x = 0; x < *w; x++)
            for (int c = 0; c < *canals; c++) p[c][x] = (unsigned char)px[size_t((y * *w + x) * *canals + c)];
        EscriuFilaJPEG(e, p);
    }
    // The writer works on f without owning it: it has to be finished while f is still open, and f
    // is then closed here, as it is when opening the writer fails.
    TancaEscripturaJPEG(e);
    fclose(f);
    const std::string parts = t.L("parts");
    fs::create_directories(parts);
    tvtest::CommandOutput("/usr/bin/python3 '" + tvtest::Fixture("imatges_peer.py") + "' strips " + Q(t.L(desti)) +
                          " " + Q(parts));
    std::vector<int> esperat;
    // Counts the last, shorter strip too: 7 rows give k = 0, 1 and 2, the third strip having a
    // single row. The size of each strip is not used; the caller checks the total instead.
    for (int k = 0; k * 3 < *h; k++) {
        int pw = 0, ph = 0, pc = 0;
        const auto franja = t.Djpeg("", "parts/" + std::to_string(k) + ".jpg", &pw, &ph, &pc);
        esperat.insert(esperat.end(), franja.begin(), franja.end());
    }
    // Clears the strips so that a later call in the same test cannot read those of an earlier
    // picture.
    fs::remove_all(parts);
    return esperat;
}

// Strips are compressed separately, so the expected cells are those of the strips decoded one by
// one and joined, for colour to three bands, grey to one and grey to three.
TEST_F(JPEGARaster, StripsAreDecodedWhole)
{
    // A null second name means a single output band.
    struct {
        const char *font, *sortides[3];
    } casos[] = {{"rgb.jpg", {"r.img", "g.img", "b.img"}}, {"grey.jpg", {"u.img", nullptr, nullptr}},
                 {"grey.jpg", {"r.img", "g.img", "b.img"}}};
    for (auto &c : casos) {
        SCOPED_TRACE(std::string(c.font) + " -> " + c.sortides[0]);
        int w = 0, h = 0, canals = 0;
        const auto esperat = FesFranges(*this, c.font, "franges.jpg", &w, &h, &canals);
        // A strip that was not cut out or not decoded shows here as missing samples; the 13 x 7
        // colour picture must give 13 * 7 * 3 = 273.
        ASSERT_EQ(esperat.size(), size_t(w * h * canals)) << "djpeg read " << esperat.size() << " samples";
        const int n = c.sortides[1] ? 3 : 1;
        // The strings returned by Wc are temporaries that last until the end of this whole
        // expression. Keeping their c_str() in variables before the call would leave dangling
        // pointers.
        ASSERT_EQ(ConverteixJPEGARaster(Wc("franges.jpg").c_str(), Wc(c.sortides[0]).c_str(),
                                        n == 3 ? Wc(c.sortides[1]).c_str() : nullptr,
                                        n == 3 ? Wc(c.sortides[2]).c_str() : nullptr, 0, 1, 1, JPEG_RASTER_SENSE_LLINATGE),
                  0)
            << imgtest::Caixa();
        for (int i = 0; i < n; i++) {
            std::vector<int> pla;
            // For colour, band i starts at sample i and steps by 3. For grey the start is 0 and
            // the step 1, so all three outputs are expected to repeat the one channel.
            for (size_t k = size_t(canals == 1 ? 0 : i); k < esperat.size(); k += size_t(canals)) pla.push_back(esperat[k]);
            EXPECT_EQ(Celles(c.sortides[i], w, h), pla) << c.sortides[i];
        }
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(LlegeixMetadades(Wc(c.sortides[0]).c_str(), &md, nullptr, 0) & MD_ERROR, 0) << imgtest::Caixa();
        const BD_GENERICA *bd = static_cast<const BD_GENERICA *>(md->taula.descriptor);
        EXPECT_EQ(bd->nBandes, uint32_t(n));
        EXPECT_EQ(bd->banda[0].files, h);
        AlliberaMetadades(md);
    }
    // One band of a colour picture in strips would need the library's own grey conversion.
    int w = 0, h = 0, canals = 0;
    // Called only for the file it writes; the strips' samples are not needed, as the conversion is
    // expected to refuse.
    FesFranges(*this, "rgb.jpg", "franges.jpg", &w, &h, &canals);
    tvtest::ResetUser();
    EXPECT_EQ(ConverteixJPEGARaster(Wc("franges.jpg").c_str(), Wc("x.img").c_str(), nullptr, nullptr, 0, 1, 1, 0), 1);
    EXPECT_EQ(imgtest::Caixa(), "Still not implemented.");
    EXPECT_FALSE(fs::exists(L("x.img")));
}

// Here the palette is an input: the flag makes the conversion map the pixels onto the given
// colours, where the earlier test had it choose and write them.
TEST_F(JPEGARaster, ExistingPaletteQuantisesAsDjpegWithItsMap)
{
    // Six colours as a text palette, and the same as the PPM colour map djpeg takes.
    const int colors[6][3] = {{10, 200, 30}, {0, 0, 0}, {255, 255, 255}, {200, 40, 90}, {33, 66, 99}, {250, 128, 3}};
    // Both files list the colours in the same order. The text palette has a line per entry, "0 10
    // 200 30" for the first, and the map is a PPM picture of 6 x 1 pixels with the same three
    // values as raw bytes.
    std::string p25, ppm = "P6\n6 1\n255\n";
    for (int i = 0; i < 6; i++) {
        p25 += std::to_string(i) + " " + std::to_string(colors[i][0]) + " " + std::to_string(colors[i][1]) + " " +
               std::to_string(colors[i][2]) + "\n";
        for (int c = 0; c < 3; c++) ppm.push_back(char(colors[i][c]));
    }
    tvtest::WriteFile(L("q.p25"), p25);
    tvtest::WriteFile(L("mapa.ppm"), ppm);
    ASSERT_EQ(ConverteixJPEGARaster(Wc("rgb.jpg").c_str(), Wc("q.img").c_str(), Wc("q.p25").c_str(), nullptr, 0, 1, 1,
                                    JPEG_RASTER_PALETA_EXISTENT | JPEG_RASTER_SENSE_LLINATGE),
              0)
        << imgtest::Caixa();
    int w = 0, h = 0, canals = 0;
    const auto djpeg = Djpeg("-map " + Q(L("mapa.ppm")) + " -dither none", "rgb.jpg", &w, &h, &canals);
    ASSERT_EQ(canals, 3);
    const auto index = Celles("q.img", w, h);
    ASSERT_EQ(index.size() * 3, djpeg.size());
    for (size_t i = 0; i < index.size(); i++) {
        // Has to come before the lookup, because index[i] is used directly as a subscript of the
        // six colours.
        ASSERT_TRUE(index[i] >= 0 && index[i] < 6) << index[i];
        EXPECT_EQ((std::vector<int>{colors[index[i]][0], colors[index[i]][1], colors[index[i]][2]}),
                  (std::vector<int>{djpeg[3 * i], djpeg[3 * i + 1], djpeg[3 * i + 2]}))
            << i;
    }
    // The palette given is not rewritten; the band ranges over its entries and names it.
    EXPECT_EQ(tvtest::ReadFile(L("q.p25")), p25);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(Wc("q.img").c_str(), &md, nullptr, 0) & MD_ERROR, 0) << imgtest::Caixa();
    // Six entries give a maximum of 5, whether or not the picture uses the last colour.
    EXPECT_EQ(static_cast<const BD_GENERICA *>(md->taula.descriptor)->banda[0].estadistics.Maxim, 5.0);
    AlliberaMetadades(md);
    char paleta[64] = "";
    LlegeixCadenaINI("COLOR_TEXT", "Color_Paleta", "", paleta, sizeof paleta, Wc("qI.rel").c_str());
    EXPECT_STREQ(paleta, "q.p25");
    // A table palette has no colour-map reader by name.
    tvtest::ResetUser();
    // No t.dbf is made by this test, so the message has to come from the kind of palette named and
    // not from its contents.
    EXPECT_EQ(ConverteixJPEGARaster(Wc("rgb.jpg").c_str(), Wc("t.img").c_str(), Wc("t.dbf").c_str(), nullptr, 0, 1, 1,
                                    JPEG_RASTER_PALETA_EXISTENT),
              1);
    EXPECT_EQ(imgtest::Caixa(), "Still not implemented.");
}

// The source has no REL here, so the position can only come from the world file. The conversion
// runs at half scale to show that the extent stays the same while the cells grow.
TEST_F(JPEGARaster, WorldFilePlacesANewDocumentation)
{
    // Cells of 10 from (1000, 3000): the extent gdalinfo gives the picture through the same world file.
    tvtest::WriteFile(L("rgb.jgw"), "10\n0\n0\n-10\n1005\n2995\n");
    // Prints MinX, MaxX, MinY and MaxY in that order. A world file gives the centre of the first
    // pixel, so 1005 and 2995 put the corner at 1000 and 3000, and 13 x 7 pixels of 10 reach 1130
    // and 2930.
    const std::string gdal = tvtest::CommandOutput(
        "gdalinfo -json " + Q(L("rgb.jpg")) +
        " | /usr/bin/python3 -c 'import json,sys; c=json.load(sys.stdin)[\"cornerCoordinates\"]; "
        "print(c[\"upperLeft\"][0], c[\"lowerRight\"][0], c[\"lowerRight\"][1], c[\"upperLeft\"][1])'");
    double ex[4] = {};
    // Fewer than four numbers means that gdalinfo or the script after it failed, and the text
    // shown tells what was printed.
    ASSERT_EQ(sscanf(gdal.c_str(), "%lf %lf %lf %lf", &ex[0], &ex[1], &ex[2], &ex[3]), 4) << "gdalinfo: " << gdal;
    // An older documentation of the output goes with its sections.
    tvtest::WriteFile(L("gI.rel"), "[VELL]\r\nclau=1\r\n");
    ASSERT_EQ(ConverteixJPEGARaster(Wc("rgb.jpg").c_str(), Wc("g.img").c_str(), nullptr, nullptr, 0, 1, 2,
                                    JPEG_RASTER_SENSE_LLINATGE),
              0)
        << imgtest::Caixa();
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(LlegeixMetadades(Wc("g.img").c_str(), &md, nullptr, 0) & MD_ERROR, 0) << imgtest::Caixa();
    const DESCRIPCIO_BANDA &b = static_cast<const BD_GENERICA *>(md->taula.descriptor)->banda[0];
    EXPECT_DOUBLE_EQ(b.DescEspacial.env.MinX, ex[0]);
    EXPECT_DOUBLE_EQ(b.DescEspacial.env.MaxX, ex[1]);
    EXPECT_DOUBLE_EQ(b.DescEspacial.env.MinY, ex[2]);
    EXPECT_DOUBLE_EQ(b.DescEspacial.env.MaxY, ex[3]);
    // 13 x 7 pixels in 7 x 4 cells.
    EXPECT_EQ(b.columnes, 7);
    // The cell is the extent divided by the rounded-up size, not twice the pixel: 130 / 7 is about
    // 18.57 across and 70 / 4 is 17.5 down.
    EXPECT_DOUBLE_EQ(b.AmpladaCella, (ex[1] - ex[0]) / 7);
    EXPECT_DOUBLE_EQ(b.AlcadaCella, (ex[3] - ex[2]) / 4);
    AlliberaMetadades(md);
    // Had the new REL been merged into the old one, clau would still read "1".
    char vell[8] = "";
    LlegeixCadenaINI("VELL", "clau", "", vell, sizeof vell, Wc("gI.rel").c_str());
    EXPECT_STREQ(vell, "");
}

// Writes a REL for each source picture first, then checks what the outputs inherit from it:
// descriptions and position, but with their own file names, data type and cell size.
TEST_F(JPEGARaster, InputDocumentationBecomesTheOutputs)
{
    // The colour picture documented as three bands of its channels, placed on cells of 10.
    METADADES_CAPA *md = CreaMetadadesRaster(2, nullptr, "m", 3, Wc("rgb.jpg").c_str(), 13, 7, 0, 11, nullptr);
    ASSERT_NE(md, nullptr);
    BD_GENERICA *bd = static_cast<BD_GENERICA *>(md->taula.descriptor);
    const char *descripcions[3] = {"vermell", "verd", "blau"};
    for (int i = 0; i < 3; i++) {
        snprintf(bd->banda[i].descripcio[0], sizeof bd->banda[i].descripcio[0], "%s", descripcions[i]);
        // The order is MinX, MaxX, MinY, MaxY. 13 columns and 7 rows of 10 make the spans of 130
        // and 70, and the expected cells below depend on the three figures agreeing.
        bd->banda[i].DescEspacial.env = {500, 630, 100, 170};
        bd->banda[i].AmpladaCella = bd->banda[i].AlcadaCella = 10;
    }
    ASSERT_EQ(EscriuMetadades(Wc("rgb.jpg").c_str(), md, 0), 0) << imgtest::Caixa();
    AlliberaMetadades(md);
    // The grey picture documented as one band.
    md = CreaMetadadesRaster(2, nullptr, "m", 1, Wc("grey.jpg").c_str(), 13, 7, 1, 11, nullptr);
    ASSERT_NE(md, nullptr);
    snprintf(static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0].descripcio[0], 360, "lluminositat");
    ASSERT_EQ(EscriuMetadades(Wc("grey.jpg").c_str(), md, 0), 0) << imgtest::Caixa();
    AlliberaMetadades(md);

    // Names left out of sortides are null, which marks the one-band case. Colour into one band
    // joins the three descriptions and adds [grey]; colour into three keeps each its own; grey
    // into three gets the names of the colours in place of lluminositat. The half-scale cells are
    // 130 / 7 and 70 / 4.
    struct {
        const char *font, *sortides[3];
        int num, den;
        const char *descripcions[3];
        double cela_x, cela_y;
    } casos[] = {
        {"rgb.jpg", {"g.img"}, 1, 2, {"vermell, verd, blau [grey]"}, 10 * 13.0 / 7, 10 * 7.0 / 4},
        {"rgb.jpg", {"r.img", "v.img", "b.img"}, 1, 1, {"vermell", "verd", "blau"}, 10, 10},
        {"grey.jpg", {"r1.img", "v1.img", "b1.img"}, 1, 1, {"Red [R]", "Green [G]", "Blue [B]"}, 1, 1},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(std::string(c.font) + " -> " + c.sortides[0]);
        const bool tres = c.sortides[1] != nullptr;
        ASSERT_EQ(ConverteixJPEGARaster(Wc(c.font).c_str(), Wc(c.sortides[0]).c_str(),
                                        tres ? Wc(c.sortides[1]).c_str() : nullptr,
                                        tres ? Wc(c.sortides[2]).c_str() : nullptr, 0, c.num, c.den,
                                        JPEG_RASTER_SENSE_LLINATGE),
                  0)
            << imgtest::Caixa();
        METADADES_CAPA *sortida = nullptr;
        ASSERT_EQ(LlegeixMetadades(Wc(c.sortides[0]).c_str(), &sortida, nullptr, 0) & MD_ERROR, 0) << imgtest::Caixa();
        const BD_GENERICA *b = static_cast<const BD_GENERICA *>(sortida->taula.descriptor);
        ASSERT_EQ(b->nBandes, tres ? 3u : 1u);
        for (uint32_t i = 0; i < b->nBandes; i++) {
            EXPECT_STREQ(b->banda[i].descripcio[0], c.descripcions[i]);
            const std::string fitxer = b->banda[i].NomFitxer;
            // Only the name after the last slash or backslash counts. With no separator, npos + 1
            // wraps to 0 and the whole string is compared.
            EXPECT_EQ(fitxer.substr(fitxer.find_last_of("\\/") + 1), c.sortides[i]);
            // The sources were documented with type 11; the outputs must carry the type of the
            // band written, not a copy of that.
            EXPECT_EQ(b->banda[i].TipusDada->codi, -1);
            // The grey picture was given no extent above, so only its cell size of 1 is checked.
            if (std::string(c.font) == "rgb.jpg") {
                EXPECT_DOUBLE_EQ(b->banda[i].DescEspacial.env.MinX, 500);
                EXPECT_DOUBLE_EQ(b->banda[i].DescEspacial.env.MaxY, 170);
            }
            EXPECT_DOUBLE_EQ(b->banda[i].AmpladaCella, c.cela_x);
            EXPECT_DOUBLE_EQ(b->banda[i].AlcadaCella, c.cela_y);
        }
        AlliberaMetadades(sortida);
    }
}

} // namespace
} // namespace conversio_jpeg_raster_prova
