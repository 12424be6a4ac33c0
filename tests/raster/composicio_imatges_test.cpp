// Pictures and palette rasters composed into one picture, against numpy composing the same inputs as Pillow
// reads them: PNG pixel for pixel (blended by alpha), GIF colours (one palette of the inputs' palettes, or a
// palette reduced at 64 levels), and JPEG byte-equal after djpeg to what cjpeg makes of numpy's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/palclrgb.h"
#include "metadata/escriumd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "raster/composicio_imatges.h"
#include "rel/BDGneric.h"
#include "rel/tipusdada.h"
#include "img_util.h"

namespace composicio_prova {
namespace {

namespace fs = std::filesystem;

// Runs ConverteixRasterImatge on small inputs and checks its pictures against what a Python script
// composes from the same inputs. The fixture has the script fill a new folder with images, then
// adds a raster with its metadata and palette, which the script is told about as text. A test
// composes through Compon, builds the matching script command with Numpy, and compares the two
// sides as lines of text. The last test provokes refusals and checks the message, the old
// destination and the folder's contents.
std::string Q(const std::string &s) { return "'" + s + "'"; }

// Errors of Python are merged into the output, so a failing script shows up in the text being
// compared. Commands that are silent on success are checked against an empty string.
std::string Peer(const std::string &arguments)
{
    return tvtest::CommandOutput("/usr/bin/python3 '" + tvtest::Fixture("conversio_imatges.py") + "' " + arguments +
                                 " 2>&1");
}

// A last line without a newline is kept, and a final newline adds no empty entry: "a\nb" and
// "a\nb\n" both give two lines, and empty text gives none.
std::vector<std::string> Linies(const std::string &text)
{
    std::vector<std::string> v;
    size_t p = 0;
    for (size_t q; (q = text.find('\n', p)) != std::string::npos; p = q + 1) v.push_back(text.substr(p, q - p));
    if (p < text.size()) v.push_back(text.substr(p));
    return v;
}

const COLOR_RGB kFons = 0x206040; // R 0x40, G 0x60, B 0x20

class Composicio : public ::testing::Test {
  protected:
    void SetUp() override
    {
        imgtest::Prepara();
        dir = tvtest::NewFolder("composicio");
        // Here the error output is dropped, so a failed import leaves no "1" and the assertion
        // stops the test before its body runs.
        const bool hi_ha =
            tvtest::CommandOutput("/usr/bin/python3 -c 'import PIL, numpy; print(1)' 2>/dev/null") == "1\n";
        ASSERT_TRUE(hi_ha) << "python3-pil and python3-numpy are needed to compose the same pictures";
        ASSERT_EQ(Peer("fes " + Q(dir)), "");
        // A 13 x 7 raster: 5 has no palette entry, 2 is NODATA.
        std::string v;
        // Even rows start at 0 and odd rows at 3, so the values 0 to 5 all occur in each row. Cell
        // (2, 1) holds (2 + 3) % 6 = 5, for instance.
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 13; x++) v.push_back(char((x + 3 * y) % 6));
        tvtest::WriteFile(L("r.img"), v);
        METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, Wc("r.img").c_str(), 13, 7, 1, 1, nullptr);
        ASSERT_TRUE(md);
        DESCRIPCIO_BANDA &b = static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0];
        b.HiHaNoData = 1;
        b.NoData = 2;
        // The text is replaced through free and strdup because the metadata holds it as heap
        // memory. It must agree with the numeric NoData set above.
        free(b.TextNoData);
        b.TextNoData = strdup("2");
        // The envelope must match the size in cells: 130 / 10 = 13 columns and 70 / 10 = 7 rows.
        b.DescEspacial.env = {0, 130, 0, 70};
        b.AmpladaCella = b.AlcadaCella = 10;
        ASSERT_EQ(EscriuMetadades(Wc("r.img").c_str(), md, 0), 0) << imgtest::Caixa();
        AlliberaMetadades(md);
        PALETA p{};
        p.n_colors = 5;
        ASSERT_EQ(ReservaPaleta(&p, PALETA_VALORS), 0);
        // Each entry is value, red, green, blue. Value 2 has a colour although it is NODATA, so
        // painting it by mistake would give a visible 9,9,9.
        const int entrades[5][4] = {{0, 200, 10, 10}, {1, 10, 200, 10}, {2, 9, 9, 9}, {3, 250, 250, 0}, {4, 0, 90, 250}};
        for (int i = 0; i < 5; i++) {
            p.valors[i] = entrades[i][0];
            p.r[i] = uint8_t(entrades[i][1]);
            p.g[i] = uint8_t(entrades[i][2]);
            p.b[i] = uint8_t(entrades[i][3]);
        }
        ASSERT_EQ(EscriuPaleta(Wc("r.dbf").c_str(), &p, PALETA_VALORS), 0);
        AlliberaPaleta(&p, PALETA_VALORS);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string L(const std::string &nom) const { return dir + "/" + nom; }
    std::string Wc(const std::string &nom) const { return tvtest::W(L(nom)); }
    // The numpy side's name of an input.
    std::string Peer_(const std::string &nom) const
    {
        // The raster goes as path, columns, rows, NODATA and palette entries. These numbers repeat
        // those of SetUp, so a change in one place must be made in the other, or the two sides
        // compose different pictures.
        return nom == "r.img" ? Q("IMG:" + L("r.img") + ":13:7:2:0,200,10,10/1,10,200,10/2,9,9,9/3,250,250,0/4,0,90,250")
                              : Q(L(nom));
    }

    int Compon(const std::string &sortida, const std::vector<std::string> &entrades, const COLOR_RGB *fons,
               uint16_t qualitat = 85, int32_t amplada = -1, int32_t alcada = -1)
    {
        std::vector<std::string> noms, paletes;
        for (auto &e : entrades) {
            noms.push_back(Wc(e));
            paletes.push_back(e == "r.img" ? Wc("r.dbf") : "");
        }
        // The pointers are taken only once both string vectors are complete, since a later
        // push_back could move the strings and leave earlier pointers dangling.
        std::vector<const char *> pn, pp;
        for (size_t i = 0; i < noms.size(); i++) {
            pn.push_back(noms[i].c_str());
            pp.push_back(paletes[i].empty() ? nullptr : paletes[i].c_str());
        }
        return ConverteixRasterImatge(Wc(sortida).c_str(), amplada, alcada, pn.data(), pp.data(), nullptr, nullptr,
                                      uint32_t(entrades.size()), qualitat, fons);
    }
    // Only builds the command, without running it, so that several can be joined with " + " into
    // one run of the script. The background goes as decimal numbers, 64,96,32 for kFons, or as "-"
    // when there is none.
    std::string Numpy(const char *mode, const std::vector<std::string> &entrades, const COLOR_RGB *fons) const
    {
        std::string ordre = std::string("compon ") + mode + " " +
                            (fons ? std::to_string(VermellRGB(*fons)) + "," + std::to_string(VerdRGB(*fons)) + "," +
                                        std::to_string(BlauRGB(*fons))
                                  : "-");
        for (auto &e : entrades) ordre += " " + Peer_(e);
        return ordre;
    }
    std::string dir;
};

TEST_F(Composicio, PNGBlendedAsNumpyBlends)
{
    struct {
        std::vector<std::string> entrades;
        const COLOR_RGB *fons;
    } casos[] = {
        {{"rgb.jpg", "alpha.png"}, nullptr},
        {{"alpha.png", "trans.gif"}, nullptr},
        {{"r.img", "trans.gif", "alpha.png"}, &kFons},
        {{"alpha.png", "r.img"}, &kFons},
    };
    std::string peer, nostre;
    for (size_t i = 0; i < std::size(casos); i++) {
        const std::string sortida = "s" + std::to_string(i) + ".png";
        ASSERT_EQ(Compon(sortida, casos[i].entrades, casos[i].fons), 0) << imgtest::Caixa();
        peer += " + " + Numpy("rgba", casos[i].entrades, casos[i].fons);
        nostre += " + rgba " + Q(L(sortida));
    }
    // substr(3) drops the leading " + ". Each side is one run of the script that prints a line per
    // picture, so line i belongs to casos[i].
    const auto esperat = Linies(Peer(peer.substr(3))), llegit = Linies(Peer(nostre.substr(3)));
    ASSERT_EQ(esperat.size(), std::size(casos)) << esperat[0];
    // The line read back from the PNG starts with its mode, which the composed one lacks, so this
    // also requires the output to be RGBA.
    for (size_t i = 0; i < esperat.size(); i++) EXPECT_EQ(llegit[i], "RGBA " + esperat[i]) << i;
}

TEST_F(Composicio, GIFColoursAsNumpyLaysThem)
{
    // One palette of the inputs' (8 + 5 + the background), of a grey JPEG's ramp, and reduced ones when a PNG
    // or a colour JPEG leaves the count unbounded.
    struct {
        std::vector<std::string> entrades;
        const COLOR_RGB *fons;
        // "nivells" goes with the cases that include alpha.png, whose palette is reduced. The
        // others must keep their exact colours.
        const char *mode;
    } casos[] = {
        {{"trans.gif", "r.img"}, &kFons, "rgb"},
        {{"trans.gif", "r.img"}, nullptr, "rgb"},
        {{"grey.jpg"}, nullptr, "rgb"},
        {{"r.img", "alpha.png"}, &kFons, "nivells"},
        {{"trans.gif", "alpha.png"}, nullptr, "nivells"},
    };
    std::string peer, nostre;
    for (size_t i = 0; i < std::size(casos); i++) {
        const std::string sortida = "s" + std::to_string(i) + ".gif";
        ASSERT_EQ(Compon(sortida, casos[i].entrades, casos[i].fons), 0) << imgtest::Caixa();
        peer += " + " + Numpy(casos[i].mode, casos[i].entrades, casos[i].fons);
        nostre += " + rgb " + Q(L(sortida));
    }
    const auto esperat = Linies(Peer(peer.substr(3))), llegit = Linies(Peer(nostre.substr(3)));
    ASSERT_EQ(esperat.size(), std::size(casos)) << esperat[0];
    for (size_t i = 0; i < esperat.size(); i++) EXPECT_EQ(llegit[i], esperat[i]) << i;
}

TEST_F(Composicio, JPEGAsCjpegWritesNumpysPicture)
{
    const std::vector<std::string> entrades = {"trans.gif", "alpha.png", "r.img"};
    ASSERT_EQ(Compon("s.jpg", entrades, &kFons, 85), 0) << imgtest::Caixa();
    const std::string esperat = Peer(Numpy("rgb", entrades, &kFons));
    ASSERT_EQ(esperat.substr(0, 5), "13 7 ") << esperat;
    // The pixels start after the 5 characters of "13 7 ", and the length size - 6 leaves out those
    // and the final newline. The script writes them as the PPM that cjpeg reads, at the same
    // quality as Compon's.
    ASSERT_EQ(Peer("ppm " + Q(L("s.ppm")) + " 13 7 " + esperat.substr(5, esperat.size() - 6)), "");
    const std::string nostre = tvtest::CommandOutput("djpeg -pnm " + Q(L("s.jpg")) + " | md5sum");
    EXPECT_EQ(nostre, tvtest::CommandOutput("cjpeg -quality 85 " + Q(L("s.ppm")) + " | djpeg -pnm | md5sum"));
    // Without djpeg both pipes would hash empty input and agree, so the equality above would pass
    // with nothing compared.
    EXPECT_NE(nostre.substr(0, 32), "d41d8cd98f00b204e9800998ecf8427e") << "djpeg (libjpeg-turbo-progs) is missing";
}

TEST_F(Composicio, RefusalsLeaveNoOutput)
{
    tvtest::WriteFile(L("vell.png"), "old");
    // A picture of another size than the first.
    tvtest::WriteFile(L("petit.img"), std::string(6, 1));
    METADADES_CAPA *md = CreaMetadadesRaster(SRH_LOCAL, "plane", "m", 1, Wc("petit.img").c_str(), 3, 2, 1, 1, nullptr);
    ASSERT_TRUE(md);
    static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0].DescEspacial.env = {0, 30, 0, 20};
    static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0].AmpladaCella = 10;
    static_cast<BD_GENERICA *>(md->taula.descriptor)->banda[0].AlcadaCella = 10;
    ASSERT_EQ(EscriuMetadades(Wc("petit.img").c_str(), md, 0), 0);
    AlliberaMetadades(md);
    // Names are sorted because directory_iterator gives them in no fixed order, and two listings
    // are compared.
    const auto abans = [&] {
        std::vector<std::string> v;
        for (auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    };
    const auto llista = abans();
    const char *noms_petit[2] = {nullptr, nullptr};
    const std::string rgb = Wc("rgb.jpg"), petit = Wc("petit.img"), pal = Wc("r.dbf"), tif = Wc("foto.tif");
    noms_petit[0] = rgb.c_str();
    noms_petit[1] = petit.c_str();
    const char *paletes[2] = {nullptr, pal.c_str()};
    tvtest::ResetUser();
    // The first picture sets the size, so the message must name the second, which is 3 x 2.
    EXPECT_EQ(ConverteixRasterImatge(Wc("vell.png").c_str(), -1, -1, noms_petit, paletes, nullptr, nullptr, 2, 75, nullptr), 1);
    EXPECT_EQ(imgtest::Caixa(), "Number of columns or rows or geographical bounding box incoherent with the previous file (" +
                                    petit + ")");
    // Every input must have the size given.
    tvtest::ResetUser();
    // Only rgb.jpg is passed, and it has 7 rows where 8 are asked for.
    EXPECT_EQ(ConverteixRasterImatge(Wc("vell.png").c_str(), 13, 8, noms_petit, paletes, nullptr, nullptr, 1, 75, nullptr), 1);
    EXPECT_EQ(imgtest::Caixa(), "Number of columns or rows or geographical bounding box incoherent with the previous file (" +
                                    rgb + ")");
    // A raster of 16-bit values is not read as bytes.
    const TIPUS_DADA *enter = nullptr;
    DonaTipusDada(&enter, 2);
    ASSERT_TRUE(enter);
    const TIPUS_DADA *tipus[2] = {nullptr, enter};
    const int32_t nodata[2] = {-1, -1};
    tvtest::ResetUser();
    // The arrays are shifted by one so that petit.img is the only input. Its size is given
    // correctly, which leaves the data type as the reason for the refusal.
    EXPECT_EQ(ConverteixRasterImatge(Wc("vell.png").c_str(), 3, 2, noms_petit + 1, paletes + 1, nodata + 1, tipus + 1, 1,
                                     75, nullptr),
              1);
    EXPECT_EQ(imgtest::Caixa(), "Case not foreseen.\nCannot continue. (" + petit + ")");
    const char *tifs[1] = {tif.c_str()};
    tvtest::WriteFile(L("foto.tif"), "II*");
    tvtest::ResetUser();
    EXPECT_EQ(ConverteixRasterImatge(Wc("vell.png").c_str(), -1, -1, tifs, nullptr, nullptr, nullptr, 1, 75, nullptr), 1);
    EXPECT_EQ(imgtest::Caixa(), "Wrong file extension. The file cannot be opened. (" + tif + ")");
    tvtest::ResetUser();
    // With a count of zero the call fails without showing a message.
    EXPECT_EQ(ConverteixRasterImatge(Wc("vell.png").c_str(), -1, -1, tifs, nullptr, nullptr, nullptr, 0, 75, nullptr), 1);
    EXPECT_TRUE(tvtest::User().boxes.empty());
    EXPECT_EQ(tvtest::ReadFile(L("vell.png")), "old");
    auto despres = abans();
    // foto.tif was written after the first listing, so it is taken out before comparing. Any other
    // extra name would be something a refused call left behind.
    despres.erase(std::remove(despres.begin(), despres.end(), "foto.tif"), despres.end());
    EXPECT_EQ(despres, llista);
}

} // namespace
} // namespace composicio_prova
