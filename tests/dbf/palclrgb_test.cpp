// Text palettes read and written in their three scales, and the lookups on a palette. Expected values are
// the literal lines and components that the three scales give (0 to 255, 0 to 63, 0 to 65535).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dbf/palclrgb.h"
#include "testenv.h"

namespace {

// Checks text palettes, the lookups on a palette, colour reduction and colour conversions against
// literal results. The file extension picks the scale of the text, while the flags pick 8 or 16
// bit components and the optional arrays in memory. Palettes filled by hand follow one order: set
// the entry count, reserve, fill, use, then release with the flags of the reservation. Message
// boxes are recorded by the test environment, so a test can also check whether a failure was
// reported.
class PaletesText : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        carpeta_ = tvtest::NewFolder("paletes");
    }
    std::string carpeta_;
};

TEST_F(PaletesText, ComponentsReadInEachScaleAndWidth)
{
    struct Cas {
        const char *nom, *linia;
        int flags;
        unsigned r, g, b;
    };
    // A .pal component of 63 becomes 63 * 4 = 252 in a byte and 63 * 1040 = 65520 in 16 bits, so
    // full intensity does not reach 255 or 65535. From .p25 to 16 bits the factor is 257: 128
    // gives 32896. The upper-case name shows that the case of the extension does not matter.
    const Cas casos[] = {
        {"a.pal", "7 63 0 32\n", 0, 252, 0, 128},
        {"a.pal", "7 63 0 32\n", PALETA_COLORS_16BITS, 65520, 0, 33280},
        {"a.p65", "0 65535 257 0\n", 0, 255, 1, 0},
        {"a.p65", "0 65535 257 0\n", PALETA_COLORS_16BITS, 65535, 257, 0},
        {"a.p25", "0 255 1 128\n", 0, 255, 1, 128},
        {"A.P25", "0 255 1 128\n", PALETA_COLORS_16BITS, 65535, 257, 32896},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(testing::Message() << c.nom << " " << c.flags);
        std::string cami = carpeta_ + "/" + c.nom;
        tvtest::WriteFile(cami, c.linia);
        PALETA p{};
        int flags = c.flags | PALETA_VALORS | PALETA_TEXTS;
        ASSERT_EQ(LlegeixPaleta(tvtest::W(cami).c_str(), &p, flags, 1), 0);
        ASSERT_EQ(p.n_colors, 1u);
        if (c.flags & PALETA_COLORS_16BITS) {
            EXPECT_EQ(p.r16[0], c.r);
            EXPECT_EQ(p.g16[0], c.g);
            EXPECT_EQ(p.b16[0], c.b);
        } else {
            EXPECT_EQ(p.r[0], c.r);
            EXPECT_EQ(p.g[0], c.g);
            EXPECT_EQ(p.b[0], c.b);
        }
        EXPECT_EQ(p.valors[0], 0.0); // entries are numbered by their order, whatever the index says
        EXPECT_STREQ(p.texts[0], "0");
        EXPECT_EQ(p.estat[0], 0);
        // With no NODATA entry the lookup gives the entry count, here 1, which is one past the
        // last valid index.
        EXPECT_EQ(DonaIndexNoDataPaleta(&p), 1u);
        AlliberaPaleta(&p, flags);
        EXPECT_EQ(p.n_colors, 0u);
        EXPECT_EQ(p.r, nullptr);
        EXPECT_EQ(p.valors, nullptr);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(PaletesText, ReadingStopsAt256EntriesAShortLineOrABadOne)
{
    struct Cas {
        int linies, curta;
        uint32_t esperat;
    };
    for (const Cas &c : {Cas{300, -1, 256}, Cas{20, 10, 10}, Cas{20, 0, 0}}) {
        std::string text;
        for (int i = 0; i < c.linies; i++) text += i == c.curta ? "\n" : std::to_string(i) + " 1 2 3\n";
        std::string cami = carpeta_ + "/l.p25";
        tvtest::WriteFile(cami, text);
        PALETA p{};
        ASSERT_EQ(LlegeixPaleta(tvtest::W(cami).c_str(), &p, 0, 1), 0);
        EXPECT_EQ(p.n_colors, c.esperat) << c.linies << " " << c.curta;
        AlliberaPaleta(&p, 0);
    }
    // The x spoils the second line, and the good third line is not taken up after it, so one entry
    // remains.
    tvtest::WriteFile(carpeta_ + "/m.pal", "0 1 2 3\n1 x 2 3\n2 1 2 3\n");
    PALETA p{};
    ASSERT_EQ(LlegeixPaleta(tvtest::W(carpeta_ + "/m.pal").c_str(), &p, 0, 1), 0);
    EXPECT_EQ(p.n_colors, 1u);
    AlliberaPaleta(&p, 0);
}

TEST_F(PaletesText, WrittenLinesInEachScale)
{
    PALETA p{};
    // The count must be set before the reservation, which takes the size of the arrays from it.
    p.n_colors = 2;
    ASSERT_EQ(ReservaPaleta(&p, 0), 0);
    p.r[0] = 255, p.g[0] = 128, p.b[0] = 3;
    p.r[1] = 1, p.g[1] = 2, p.b[1] = 250;
    p.estat[1] = ESTAT_PALETA_NODATA; // written like any other entry
    struct Cas {
        const char *nom, *text;
    };
    // Bytes are divided by 4 and truncated for .pal, so 250 gives 62 and 3 gives 0, and multiplied
    // by 257 for .p65, so 250 gives 64250. The index takes three places, each component five after
    // a blank, and lines end in CR LF.
    const Cas casos[] = {
        {"e.pal", "  0    63    32     0\r\n  1     0     0    62\r\n"},
        {"e.p25", "  0   255   128     3\r\n  1     1     2   250\r\n"},
        {"e.p65", "  0 65535 32896   771\r\n  1   257   514 64250\r\n"},
    };
    for (const Cas &c : casos) {
        std::string cami = carpeta_ + "/" + c.nom;
        // An old file of the name is replaced whole.
        tvtest::WriteFile(cami, std::string(500, 'x'));
        ASSERT_EQ(EscriuPaleta(tvtest::W(cami).c_str(), &p, 0), 0);
        EXPECT_EQ(tvtest::ReadFile(cami), c.text);
    }
    AlliberaPaleta(&p, 0);
    PALETA q{};
    q.n_colors = 1;
    ASSERT_EQ(ReservaPaleta(&q, PALETA_COLORS_16BITS), 0);
    // From 16 bits to .pal the step is 1040, truncated: 2 * 1040 + 1039 = 3119 still gives 2,
    // 65535 gives 63 and 256 gives 0.
    q.r16[0] = 65535, q.g16[0] = 1040 * 2 + 1039, q.b16[0] = 256;
    ASSERT_EQ(EscriuPaleta(tvtest::W(carpeta_ + "/s.pal").c_str(), &q, PALETA_COLORS_16BITS), 0);
    EXPECT_EQ(tvtest::ReadFile(carpeta_ + "/s.pal"), "  0    63     2     0\r\n");
    AlliberaPaleta(&q, PALETA_COLORS_16BITS);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

TEST_F(PaletesText, MissingFilesAndUnknownKinds)
{
    PALETA p{};
    EXPECT_EQ(LlegeixPaleta(tvtest::W(carpeta_ + "/falta.pal").c_str(), &p, 0, 0), 1);
    // The readability check reports even when the caller asks for silence.
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
    tvtest::ResetUser();
    tvtest::WriteFile(carpeta_ + "/x.txt", "0 1 2 3\n");
    EXPECT_EQ(LlegeixPaleta(tvtest::W(carpeta_ + "/x.txt").c_str(), &p, 0, 1), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Still not implemented.");
}

TEST_F(PaletesText, CountingEntriesOfAStream)
{
    std::string cami = carpeta_ + "/c.txt";
    // The index column may be anything, as the letters show, but a line needs its three
    // components: the last has two and is not counted.
    tvtest::WriteFile(cami, "a 1 2 3\nb 4 5 6\nc 7 8\n");
    FILE *f = fopen(cami.c_str(), "r");
    ASSERT_TRUE(f);
    EXPECT_EQ(CompteEntradesPaletaText(f), 2u);
    fclose(f);
}

TEST_F(PaletesText, ValueTable)
{
    PALETA p{};
    p.n_colors = 255;
    ASSERT_EQ(ReservaPaleta(&p, PALETA_VALORS), 0);
    // Values 1 to 255 need places 0 to 255, hence the size of 256. Place v holds entry v - 1, and
    // place 0 keeps -1 because no entry has the value 0.
    for (uint32_t i = 0; i < 255; i++) p.valors[i] = double(i + 1);
    int32_t *taula = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(CreaTaulaValorsPaleta(&p, &taula, &n), 0);
    EXPECT_EQ(n, 256u);
    EXPECT_EQ(taula[0], -1);
    EXPECT_EQ(taula[1], 0);
    EXPECT_EQ(taula[255], 254);
    free(taula);
    // A later entry of the same whole value wins; the NODATA entry and negative values have no place.
    p.valors[0] = 7.9, p.valors[1] = 7.2, p.valors[2] = -3, p.valors[3] = 1000;
    p.estat[3] = ESTAT_PALETA_NODATA;
    ASSERT_EQ(CreaTaulaValorsPaleta(&p, &taula, &n), 0);
    EXPECT_EQ(n, 256u);
    EXPECT_EQ(taula[7], 6); // entry 6 holds 7 itself, after entries 0 and 1
    EXPECT_EQ(DonaIndexNoDataPaleta(&p), 3u);
    free(taula);
    AlliberaPaleta(&p, PALETA_VALORS);
    PALETA buida{};
    EXPECT_EQ(CreaTaulaValorsPaleta(&buida, &taula, &n), 1);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// A 64-level cube holding the given number of colours (black and white among them), each counted by its
// place so that counts differ.
std::vector<uint64_t> Cub(int colors)
{
    std::vector<uint64_t> cub(64 * 64 * 64, 0);
    cub[0] = 5;
    cub.back() = 4;
    for (int k = 0, posats = 2; posats < colors; k++) {
        // The modulus leaves out the last cell, which is white, and k = 0 falls on black and is
        // skipped. As 97 shares no factor with 262143, the walk does not repeat a cell until it
        // has visited them all.
        size_t cella = size_t(k) * 97 % (cub.size() - 1);
        if (cella == 0 || cub[cella]) continue;
        // These counts are 10 or more, above the 5 of black and the 4 of white, so those two lead
        // a sorted list only when the reduction reserves them.
        cub[cella] = 10 + size_t(posats) % 1000;
        posats++;
    }
    return cub;
}

size_t NoBuides(const std::vector<uint64_t> &cub)
{
    size_t n = 0;
    for (uint64_t v : cub) n += v != 0;
    return n;
}

std::vector<std::string> g_progres;
void AnotaProgres(void *, const char *text)
{
    g_progres.push_back(text);
}

TEST_F(PaletesText, ColourReduction)
{
    // 2500 colours pass unreduced: black first, white second, then by count.
    std::vector<uint64_t> cub = Cub(2500);
    g_progres.clear();
    uint32_t n = 0;
    COLOR_LLISTA *l = RedueixColorsAPaleta(&n, cub.data(), 64, nullptr, AnotaProgres, 0);
    ASSERT_TRUE(l);
    EXPECT_EQ(n, 2500u);
    // Black's own count of 5 is replaced by a huge one, 4294964794 for 2500 colours, which puts it
    // first in the descending order.
    EXPECT_EQ(l[0].n, 4294967294ull - 2500); // 2^32 - 2 - c
    EXPECT_EQ(l[0].r + l[0].g + l[0].b, 0);
    EXPECT_EQ(l[1].n, 4294967293ull - 2500);
    EXPECT_EQ(l[1].r, 63);
    for (uint32_t i = 1; i < n; i++) EXPECT_GE(l[i - 1].n, l[i].n);
    ASSERT_EQ(g_progres.size(), 1u);
    EXPECT_EQ(g_progres[0], "2500 colors found. Sorting...                ");
    free(l);

    // One more: exactly one cell merges into another.
    cub = Cub(2501);
    g_progres.clear();
    l = RedueixColorsAPaleta(&n, cub.data(), 64, nullptr, AnotaProgres, 0);
    ASSERT_TRUE(l);
    EXPECT_EQ(n, 2500u);
    // The reduction works on the caller's cube itself and leaves the merged cell empty there, so
    // the cube is rebuilt before another run.
    EXPECT_EQ(NoBuides(cub), 2500u);
    EXPECT_EQ(l[0].n, 4294967294ull);
    EXPECT_EQ(l[1].n, 4294967293ull);
    ASSERT_EQ(g_progres.size(), 2u);
    EXPECT_EQ(g_progres[0], "2501 colors found. Reducing...               ");
    EXPECT_EQ(g_progres[1], "Sorting...                                  ");
    free(l);

    // Unreserved: black and white keep their counts, and are absent when empty.
    cub.assign(64 * 64 * 64, 0);
    // Cell 1 is one step of blue and cell 64 one step of green, so blue runs fastest in the cube.
    cub[1] = 3;
    cub[64] = 9;
    l = RedueixColorsAPaleta(&n, cub.data(), 64, nullptr, nullptr, REDUCCIO_SENSE_BLANC_I_NEGRE);
    ASSERT_TRUE(l);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(l[0].n, 9u);
    EXPECT_EQ(l[0].g, 1);
    EXPECT_EQ(l[1].n, 3u);
    EXPECT_EQ(l[1].b, 1);
    free(l);
}

TEST_F(PaletesText, NearestColours)
{
    const COLOR_LLISTA llista[] = {{10, 10, 10, 0}, {20, 20, 20, 0}, {12, 10, 10, 0}, {8, 10, 10, 0}};
    EXPECT_EQ(CercaColorMesProper(llista, 4, 0, 20, 20, 20), 1u); // tolerance 0: the exact colour
    EXPECT_EQ(CercaColorMesProper(llista, 4, 0, 11, 10, 10), 0u); // none exact: 0
    EXPECT_EQ(CercaColorMesProper(llista, 4, 1, 40, 40, 40), 0u); // none within 3
    EXPECT_EQ(CercaColorMesProper(llista, 4, 1, 11, 10, 10), 2u); // 0 and 2 at 1: the later one
    EXPECT_EQ(CercaColorMesProper(llista, 4, 5, 9, 10, 10), 3u);

    PALETA p{};
    p.n_colors = 4;
    ASSERT_EQ(ReservaPaleta(&p, PALETA_VALORS), 0);
    const double valors[] = {1, 5, 9, 12};
    const uint8_t r[] = {100, 0, 98, 101};
    for (int i = 0; i < 4; i++) p.valors[i] = valors[i], p.r[i] = r[i];
    p.estat[3] = ESTAT_PALETA_SENSE_COLOR; // nearest of all, but without a colour
    // The value 1 selects entry 0, with red 100. Entry 3 at 101 is passed over, so entry 2 at 98
    // is the nearest, and the answer is its value 9, not its index.
    EXPECT_EQ(CercaValorColorMesProper(&p, 1), 9.0);
    EXPECT_EQ(CercaValorColorMesProper(&p, 6.5), 9.0); // the entry of 5 holds 6.5
    AlliberaPaleta(&p, PALETA_VALORS);
}

TEST_F(PaletesText, IntensityHueSaturation)
{
    uint8_t h, s, i, r, g, b;
    ConverteixRGBAIHS8(255, 0, 0, &h, &s, &i);
    EXPECT_EQ(i, 85);
    EXPECT_EQ(s, 255);
    EXPECT_EQ(h, 171);
    ConverteixIHS8ARGB(h, s, i, &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 1);
    // Greys have no hue, so it is fixed at 0 along with the saturation, and the intensity is the
    // grey itself.
    for (int gris : {0, 77, 255}) {
        ConverteixRGBAIHS8(uint8_t(gris), uint8_t(gris), uint8_t(gris), &h, &s, &i);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(s, 0);
        EXPECT_EQ(i, gris);
    }
    double hd, sd, id;
    ConverteixRGBAIHS(10, 200, 30, &hd, &sd, &id);
    ConverteixIHSARGB(hd, sd, id, &r, &g, &b);
    // Limiting to a byte truncates: a sum a hair below a whole number gives the one below.
    EXPECT_NEAR(r, 10, 1);
    EXPECT_NEAR(g, 200, 1);
    EXPECT_NEAR(b, 30, 1);
}

} // namespace
