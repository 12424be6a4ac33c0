// GIF and BMP readers and writers against outside readers of the same files: Pillow (python3-pil) makes
// the fixtures and reads what we write, giflib's gif2rgb decodes our GIFs to RGB and giftext reports their
// transparency. Broken files end as a failure naming the file, and the process goes on to read good ones.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "jpeg/bmp_qx.h"
#include "jpeg/gif_qx.h"
#include "testenv.h"

namespace {

// An absolute path, because HiHaPillow hands it to access(), which does not search PATH, and the
// commands below start with it unchanged.
const char kPython[] = "/usr/bin/python3";

// Tests the interpreter first and then lets it import PIL, so a missing python3 and a missing
// library both give false. The exit status alone decides, hence the silenced output.
bool HiHaPillow()
{
    return access(kPython, X_OK) == 0 &&
           tvtest::RunCommand(std::string(kPython) + " -c 'import PIL' >/dev/null 2>&1") == 0;
}

// The shell's own "command -v" answers through its exit status without running the program. The
// name goes into the command unquoted, so it must be a plain word.
bool HiHaPrograma(const char *nom)
{
    return tvtest::RunCommand(std::string("command -v ") + nom + " >/dev/null 2>&1") == 0;
}

// The one script has two modes, chosen by its first argument: "fes" fills a folder with fixtures
// (FesFixtures) and "pixels" prints one picture (LlegeixAmbPillow).
std::string Script()
{
    return tvtest::Fixture("imatges_paleta_pillow.py");
}

// A function that returns a value cannot use ASSERT_EQ, so a failed script is recorded with
// EXPECT_EQ and the folder is returned all the same. The caller then fails again on the files it
// does not find there.
std::string FesFixtures(const char *nom)
{
    std::string carpeta = tvtest::NewFolder(nom);
    EXPECT_EQ(tvtest::RunCommand(std::string(kPython) + " " + Script() + " fes " + carpeta), 0);
    return carpeta;
}

// The fields stand in the order the script prints them. The strings of bytes are in hex, to be
// compared with Hex(), and transparent is a decimal index or "-" for none.
struct VistaPillow {
    int amplada = 0, alcada = 0;
    std::string indexs, rgb, paleta, transparent;
};

// The output is split at white space, so each field has to be one non-empty word; that is why "no
// transparency" is written "-". If the script prints nothing, the sizes stay 0 and the strings
// empty.
VistaPillow LlegeixAmbPillow(const std::string &cami)
{
    std::istringstream in(tvtest::CommandOutput(std::string(kPython) + " " + Script() + " pixels " + cami));
    VistaPillow v;
    in >> v.amplada >> v.alcada >> v.indexs >> v.rgb >> v.paleta >> v.transparent;
    return v;
}

// Two lower-case digits per byte, high half first: 10 becomes "0a". Comparisons with the script's
// output are of plain strings, so the case of the letters matters.
std::string Hex(const std::vector<uint8_t> &bytes)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

// obert stays false both when the file cannot be opened and when the reader refuses it. index has
// a meaning just when transparencia is not 0.
struct GifLlegit {
    bool obert = false;
    int amplada = 0, alcada = 0, colors = 0, transparencia = 0, index = 0;
    std::vector<uint8_t> indexs, paleta;
};

// Reads a whole GIF through our reader, from opening to closing. The stream is opened and closed
// here, after the reader has been closed; when the reader refuses the file there is only the
// stream to close.
GifLlegit LlegeixGif(const std::string &cami)
{
    GifLlegit r;
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) return r;
    LECTOR_GIF *l = ObreLecturaGIF(f, cami.c_str());
    if (l) {
        r.obert = true;
        r.amplada = int(l->cinfo.image_width);
        r.alcada = int(l->cinfo.image_height);
        r.colors = l->nombre_colors;
        r.transparencia = l->transparencia;
        r.index = l->index_transparent;
        // The reader holds the table as three planes; here it is interleaved as r0 g0 b0 r1 g1 b1,
        // the order of Pillow's table. Without a table the palette stays empty.
        for (int i = 0; i < l->nombre_colors && l->mapa_colors; i++)
            for (int k = 0; k < 3; k++) r.paleta.push_back(l->mapa_colors[k][i]);
        std::vector<uint8_t> fila(size_t(r.amplada));
        // One plane per row: the pixels come as palette indices, not as colours.
        uint8_t *plans[1] = {fila.data()};
        for (int y = 0; y < r.alcada; y++) {
            EXPECT_EQ(LlegeixFilaGIF(l, plans), 0) << cami << " row " << y;
            r.indexs.insert(r.indexs.end(), fila.begin(), fila.end());
        }
        TancaLecturaGIF(l);
    }
    fclose(f);
    return r;
}

struct BmpLlegit {
    bool obert = false;
    int amplada = 0, alcada = 0;
    std::vector<uint8_t> rgb;
};

// The BMP counterpart of LlegeixGif. The reader fills three separate planes for each row, which
// are woven into R, G, B triples to match Pillow's rgb field.
BmpLlegit LlegeixBmp(const std::string &cami)
{
    BmpLlegit r;
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) return r;
    LECTOR_BMP *l = ObreLecturaBMP(f, cami.c_str());
    if (l) {
        r.obert = true;
        r.amplada = int(l->cinfo.image_width);
        r.alcada = int(l->cinfo.image_height);
        std::vector<uint8_t> p0(size_t(r.amplada)), p1(p0), p2(p0);
        uint8_t *plans[3] = {p0.data(), p1.data(), p2.data()};
        for (int y = 0; y < r.alcada; y++) {
            EXPECT_EQ(LlegeixFilaBMP(l, plans), 0) << cami << " row " << y;
            for (int x = 0; x < r.amplada; x++) r.rgb.insert(r.rgb.end(), {p0[size_t(x)], p1[size_t(x)], p2[size_t(x)]});
        }
        TancaLecturaBMP(l);
    }
    fclose(f);
    return r;
}

// Writes a GIF of the given indices with our writer; false when any step fails.
bool EscriuGif(const std::string &cami, int w, int h, const std::vector<uint8_t> &indexs, const std::vector<uint8_t> &r,
               const std::vector<uint8_t> &g, const std::vector<uint8_t> &b, int transparencia, uint8_t index)
{
    // indexs must hold at least w * h values, since row y is copied from y * w up to (y + 1) * w:
    // with w = 5, row 1 is values 5 to 9.
    FILE *f = fopen(cami.c_str(), "wb");
    if (!f) return false;
    ESCRIPTOR_GIF *e = ObreEscripturaGIF(f, cami.c_str(), r.data(), g.data(), b.data(), int32_t(r.size()),
                                         transparencia, index, w, h);
    bool be = e != nullptr;
    for (int y = 0; be && y < h; y++) {
        std::vector<uint8_t> fila(indexs.begin() + y * w, indexs.begin() + (y + 1) * w);
        uint8_t *plans[1] = {fila.data()};
        be = EscriuFilaGIF(e, plans) == 0;
    }
    // The writer is closed even after a failed row, and before the stream it writes to. In the
    // return, fclose comes first in the condition so that the file is closed whatever be says.
    if (e && TancaEscripturaGIF(e) != 0) be = false;
    return fclose(f) == 0 && be;
}

// Repeatable pseudo-random bytes below modul, which must lie between 1 and 256. The same seed
// gives the same bytes on each run, so a failure can be reproduced.
std::vector<uint8_t> Aleatoris(size_t n, unsigned modul, unsigned llavor)
{
    std::vector<uint8_t> v(n);
    for (auto &x : v) {
        llavor = llavor * 1103515245u + 12345u;
        // The higher bits are taken because the low bits of such a generator repeat after short
        // periods. With seed 1 and modul 256, the state becomes 1103527590, shifted 16838, and the
        // first byte is 198.
        x = uint8_t((llavor >> 16) % modul);
    }
    return v;
}

class GifBmpPeers : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running. The message boxes are cleared so that
    // each test can count its own.
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        ASSERT_TRUE(HiHaPillow()) << "python3-pil is missing: Pillow makes the fixtures and reads our files";
    }
};

// Indices are compared, not just colours, so a reader that reordered the table would fail. The
// interlaced picture must come out in the same top-down order as Pillow's.
TEST_F(GifBmpPeers, GifsMadeByPillowReadAsPillowReadsThem)
{
    std::string carpeta = FesFixtures("gif_pillow");
    for (const char *nom : {"p16.gif", "entrellacada.gif", "p2.gif"}) {
        SCOPED_TRACE(nom);
        std::string cami = carpeta + "/" + nom;
        VistaPillow pillow = LlegeixAmbPillow(cami);
        GifLlegit nostre = LlegeixGif(cami);
        ASSERT_TRUE(nostre.obert);
        EXPECT_EQ(nostre.amplada, pillow.amplada);
        EXPECT_EQ(nostre.alcada, pillow.alcada);
        EXPECT_EQ(Hex(nostre.indexs), pillow.indexs);
        // Pillow gives the table as the file holds it.
        EXPECT_EQ(Hex(nostre.paleta), pillow.paleta.substr(0, nostre.paleta.size() * 2));
        EXPECT_EQ(nostre.transparencia ? std::to_string(nostre.index) : "-", pillow.transparent);
    }
    // The interlaced fixture is interlaced indeed, as giflib sees it.
    ASSERT_TRUE(HiHaPrograma("giftext")) << "giftext (giflib-tools) is missing";
    EXPECT_NE(tvtest::CommandOutput("giftext " + carpeta + "/entrellacada.gif").find("Image is Interlaced"), std::string::npos);
    // An empty list of boxes shows that the good files raised no warning either.
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// Each file is judged by four readers: Pillow for the indices and the transparent index, gif2rgb
// for the colours, giftext for the structure of the file, and our own reader for the round trip.
TEST_F(GifBmpPeers, GifsWeWriteReadAsPillowAndGiflibReadThem)
{
    ASSERT_TRUE(HiHaPrograma("gif2rgb")) << "gif2rgb (giflib-tools) is missing";
    ASSERT_TRUE(HiHaPrograma("giftext")) << "giftext (giflib-tools) is missing";
    std::string carpeta = tvtest::NewFolder("gif_nostre");
    struct Cas {
        const char *nom;
        int w, h;
        unsigned colors;
        int transparencia;
        uint8_t index;
    };
    // 256 colours over 300 x 200 fill the code table several times over; 2 and 3 colours start at code size 2.
    const Cas casos[] = {
        {"c256.gif", 300, 200, 256, 0, 0}, {"c16t.gif", 37, 23, 16, 1, 5}, {"c3.gif", 5, 4, 3, 0, 0},
        {"c2t.gif", 1, 1, 2, 1, 1},        {"pla.gif", 500, 300, 4, 0, 0},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        std::string cami = carpeta + "/" + c.nom;
        // The number of colours is the modulus, so every index has an entry in the table.
        std::vector<uint8_t> indexs = Aleatoris(size_t(c.w * c.h), c.colors, 17);
        if (std::string(c.nom) == "pla.gif") indexs.assign(indexs.size(), 2); // long runs: the longest codes
        // A different seed for each plane makes swapped colour planes show up in the comparison
        // with gif2rgb.
        std::vector<uint8_t> r = Aleatoris(c.colors, 256, 1), g = Aleatoris(c.colors, 256, 2), b = Aleatoris(c.colors, 256, 3);
        ASSERT_TRUE(EscriuGif(cami, c.w, c.h, indexs, r, g, b, c.transparencia, c.index));
        VistaPillow pillow = LlegeixAmbPillow(cami);
        EXPECT_EQ(pillow.amplada, c.w);
        EXPECT_EQ(pillow.alcada, c.h);
        EXPECT_EQ(pillow.indexs, Hex(indexs));
        EXPECT_EQ(pillow.transparent, c.transparencia ? std::to_string(c.index) : "-");
        // gif2rgb gives the colours of every pixel through the table we wrote.
        std::string rgb_cami = carpeta + "/" + c.nom + ".rgb";
        ASSERT_EQ(tvtest::RunCommand("gif2rgb -1 -o " + rgb_cami + " " + cami), 0);
        std::vector<uint8_t> esperat;
        // The expected bytes come from the planes given to the writer, not from the file, so a
        // wrong table in the file cannot hide.
        for (uint8_t i : indexs) esperat.insert(esperat.end(), {r[i], g[i], b[i]});
        const std::string decodificat = tvtest::ReadFile(rgb_cami);
        EXPECT_EQ(Hex(std::vector<uint8_t>(decodificat.begin(), decodificat.end())), Hex(esperat));
        std::string texte = tvtest::CommandOutput("giftext " + cami);
        EXPECT_NE(texte.find("GIF file terminated normally"), std::string::npos) << texte;
        if (c.transparencia)
            EXPECT_NE(texte.find("Transparent Index: " + std::to_string(c.index)), std::string::npos) << texte;
        else
            EXPECT_EQ(texte.find("Transparency on: yes"), std::string::npos) << texte;
        // And our own reader gives back what was written.
        GifLlegit nostre = LlegeixGif(cami);
        ASSERT_TRUE(nostre.obert);
        EXPECT_EQ(Hex(nostre.indexs), Hex(indexs));
        unlink(rgb_cami.c_str());
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(GifBmpPeers, BmpsReadAsPillowReadsThem)
{
    std::string carpeta = FesFixtures("bmp_pillow");
    // Windows 24 and 8 bits (Pillow's own), OS/2 8 and 24 bits (the 12-byte header, which Pillow reads).
    for (const char *nom : {"rgb24.bmp", "p8.bmp", "os2_8.bmp", "os2_24.bmp"}) {
        SCOPED_TRACE(nom);
        std::string cami = carpeta + "/" + nom;
        VistaPillow pillow = LlegeixAmbPillow(cami);
        BmpLlegit nostre = LlegeixBmp(cami);
        ASSERT_TRUE(nostre.obert);
        EXPECT_EQ(nostre.amplada, pillow.amplada);
        EXPECT_EQ(nostre.alcada, pillow.alcada);
        EXPECT_EQ(Hex(nostre.rgb), pillow.rgb);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(GifBmpPeers, BmpsWeWriteReadAsPillowReadsThem)
{
    std::string carpeta = tvtest::NewFolder("bmp_nostre");
    // These widths cover each possible padding: rows of 3, 6, 9, 12 and 39 bytes need 1, 2, 3, 0
    // and 1 more. For width 13 the file is 54 + 3 * 40 = 174 bytes.
    for (int w : {1, 2, 3, 4, 13}) {
        SCOPED_TRACE(w);
        const int h = 3;
        std::string cami = carpeta + "/w" + std::to_string(w) + ".bmp";
        std::vector<uint8_t> rgb = Aleatoris(size_t(w * h * 3), 256, unsigned(w));
        FILE *f = fopen(cami.c_str(), "wb");
        ASSERT_TRUE(f);
        ESCRIPTOR_BMP *e = ObreEscripturaBMP(f, cami.c_str(), w, h);
        ASSERT_TRUE(e);
        for (int y = 0; y < h; y++) {
            std::vector<uint8_t> p0, p1, p2;
            for (int x = 0; x < w; x++) {
                size_t i = size_t((y * w + x) * 3);
                p0.push_back(rgb[i]);
                p1.push_back(rgb[i + 1]);
                p2.push_back(rgb[i + 2]);
            }
            uint8_t *plans[3] = {p0.data(), p1.data(), p2.data()};
            EXPECT_EQ(EscriuFilaBMP(e, plans), 0);
        }
        EXPECT_EQ(TancaEscripturaBMP(e), 0);
        // The stream is closed before Pillow or the size check look at the file, as buffered bytes
        // would otherwise be missing from it.
        ASSERT_EQ(fclose(f), 0);
        VistaPillow pillow = LlegeixAmbPillow(cami);
        EXPECT_EQ(pillow.amplada, w);
        EXPECT_EQ(pillow.alcada, h);
        EXPECT_EQ(pillow.rgb, Hex(rgb));
        // 54 header bytes and rows padded to 4 bytes.
        EXPECT_EQ(tvtest::ReadFile(cami).size(), size_t(54 + h * ((w * 3 + 3) / 4 * 4)));
        EXPECT_EQ(Hex(LlegeixBmp(cami).rgb), Hex(rgb));
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// A file refused or broken is one message naming it; the next good file of the same process reads.
TEST_F(GifBmpPeers, BrokenFilesFailWithTheirNameAndTheProcessGoesOn)
{
    std::string carpeta = FesFixtures("trencats");
    std::string bo_gif = tvtest::ReadFile(carpeta + "/p16.gif");
    std::string bo_bmp = tvtest::ReadFile(carpeta + "/rgb24.bmp");
    // Pillow reads the RLE and 4-bit fixtures: they are sound files of forms we refuse.
    ASSERT_EQ(LlegeixAmbPillow(carpeta + "/rle8.bmp").amplada, 4);
    ASSERT_EQ(LlegeixAmbPillow(carpeta + "/bits4.bmp").amplada, 4);
    std::string gce = bo_gif;
    size_t p = gce.find("\x21\xF9");
    ASSERT_NE(p, std::string::npos);
    // The byte after the two that introduce a graphic control extension is its block size, which
    // the GIF format fixes at 4.
    gce[p + 2] = 5;
    tvtest::WriteFile(carpeta + "/gce5.gif", gce);
    // The signature and screen descriptor take 13 bytes, so 7 bytes of what follows remain.
    tvtest::WriteFile(carpeta + "/curt.gif", bo_gif.substr(0, 20));
    tvtest::WriteFile(carpeta + "/curt.bmp", bo_bmp.substr(0, 80));
    tvtest::WriteFile(carpeta + "/nobmp.bmp", "XX" + bo_bmp.substr(2));
    std::string gran = bo_bmp;
    // Bytes 18 and 19 are the low half of the width, stored low byte first: 0xEA60 is 60000.
    gran[18] = '\x60', gran[19] = '\xEA'; // a width of 60000 the file does not hold
    tvtest::WriteFile(carpeta + "/gran.bmp", gran);
    struct Cas {
        const char *nom;
        const char *text;
    };
    // The texts lack the file name, which the loop appends in brackets. Each of these files has to
    // be refused on opening, even those whose rows are cut short, since obert must be false.
    const Cas casos[] = {
        {"gce5.gif", "Not a GIF file"},
        {"curt.gif", "Premature end of input file"},
        {"rle8.bmp", "Sorry, compressed BMPs not yet supported"},
        {"bits4.bmp", "Only 8- and 24-bit BMP files are supported"},
        {"curt.bmp", "Premature end of input file"},
        {"nobmp.bmp", "Not a BMP file - does not start with BM"},
        {"gran.bmp", "Premature end of input file"},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        // Cleared for each case, so the count of one below belongs to this file alone.
        tvtest::ResetUser();
        std::string cami = carpeta + "/" + c.nom;
        bool gif = std::string(c.nom).find(".gif") != std::string::npos;
        if (gif)
            EXPECT_FALSE(LlegeixGif(cami).obert);
        else
            EXPECT_FALSE(LlegeixBmp(cami).obert);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text, std::string(c.text) + " (" + cami + ")\n");
        // The same process goes on with a good file.
        if (gif)
            EXPECT_EQ(Hex(LlegeixGif(carpeta + "/p16.gif").indexs), LlegeixAmbPillow(carpeta + "/p16.gif").indexs);
        else
            EXPECT_EQ(Hex(LlegeixBmp(carpeta + "/rgb24.bmp").rgb), LlegeixAmbPillow(carpeta + "/rgb24.bmp").rgb);
        // Still one box: reading the good file added none.
        EXPECT_EQ(tvtest::User().boxes.size(), 1u);
    }
}

// Image data that stops early gives the pixels decoded, then zeros, with one warning for the file.
TEST_F(GifBmpPeers, GifDataThatStopsEarlyEndsInZerosWithOneWarning)
{
    std::string carpeta = FesFixtures("gif_curt");
    std::string bo = tvtest::ReadFile(carpeta + "/p16.gif");
    VistaPillow pillow = LlegeixAmbPillow(carpeta + "/p16.gif");
    // Keep the first two sub-blocks of the image data, then an empty sub-block and the trailer.
    size_t p = 13 + ((uint8_t(bo[10]) & 0x80) ? 3u * (2u << (uint8_t(bo[10]) & 7)) : 0u);
    // p starts after the 13 fixed bytes and the global table, if there is one: size bits of 3 mean
    // 3 * (2 << 3) = 48 bytes, so p = 61. Each extension is then skipped: two bytes of introducer
    // and label, then sub-blocks, each led by its length, up to a length of 0.
    while (bo[p] == '!') {
        p += 2;
        while (uint8_t(bo[p])) p += 1 + uint8_t(bo[p]);
        p++;
    }
    ASSERT_EQ(bo[p], ',');
    // Ten bytes of image descriptor, comma included, and one byte of minimum code size. This holds
    // for an image without a local colour table.
    p += 10 + 1;
    // A sub-block takes its length byte plus its data: a length of 255 moves p on by 256.
    for (int k = 0; k < 2; k++) p += 1 + uint8_t(bo[p]);
    std::string tallat = bo.substr(0, p) + std::string(1, '\0') + ";";
    tvtest::WriteFile(carpeta + "/tallat.gif", tallat);
    GifLlegit nostre = LlegeixGif(carpeta + "/tallat.gif");
    ASSERT_TRUE(nostre.obert);
    std::string hex = Hex(nostre.indexs);
    // The cut picture must still have all its pixels, or the positions compared below would not
    // correspond.
    ASSERT_EQ(hex.size(), pillow.indexs.size());
    size_t iguals = 0;
    while (iguals < hex.size() && hex[iguals] == pillow.indexs[iguals]) iguals++;
    // These are hex digits, two per pixel: over 200 equal digits mean at least 100 right pixels
    // before the cut.
    EXPECT_GT(iguals, 200u);
    EXPECT_LT(iguals, hex.size());
    // The eight digits from the first difference, four pixels, are left unchecked; from there on
    // everything must be zero.
    EXPECT_EQ(hex.find_first_not_of('0', iguals + 8), std::string::npos) << hex.substr(iguals);
    // Reading goes on row by row after the data has ended, yet the warning must come once, not
    // once per row.
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_NE(tvtest::User().boxes[0].text.find("tallat.gif"), std::string::npos);
}

} // namespace
