// Comparing GIF palettes and completing them with the built-in colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "jpeg/palgif_qx.h"

namespace {

TEST(PaletesGif, ComparedByCountTransparencyAndColours)
{
    unsigned char r1[3] = {1, 2, 3}, g1[3] = {4, 5, 6}, b1[3] = {7, 8, 9};
    unsigned char r2[3] = {1, 2, 3}, g2[3] = {4, 5, 6}, b2[3] = {7, 8, 9};
    unsigned char *a[3] = {r1, g1, b1}, *b[3] = {r2, g2, b2};
    EXPECT_EQ(ComparaPaletes(a, 3, 1, 2, b, 3, 1, 2), 0);
    EXPECT_NE(ComparaPaletes(a, 3, 1, 2, b, 2, 1, 2), 0);
    EXPECT_NE(ComparaPaletes(a, 3, 1, 2, b, 3, 0, 2), 0);
    EXPECT_NE(ComparaPaletes(a, 3, 1, 2, b, 3, 1, 1), 0);
    EXPECT_EQ(ComparaPaletes(a, 3, 0, 2, b, 3, 0, 1), 0); // the index counts only with transparency
    b2[2] = 10;
    EXPECT_NE(ComparaPaletes(a, 3, 0, 0, b, 3, 0, 0), 0);
}

struct Completada {
    unsigned char **p = nullptr;
    int32_t n = 0;
    ~Completada()
    {
        if (p) {
            free(p[0]);
            free(p);
        }
    }
};

TEST(PaletesGif, CompletedWithBuiltInColours)
{
    // 200 distinct greys-to-blues: all 30 built-in colours follow, in their order.
    std::vector<unsigned char> r(256), g(256), b(256);
    for (int i = 0; i < 256; i++) {
        r[size_t(i)] = uint8_t(i % 16);
        g[size_t(i)] = uint8_t(i / 16);
        b[size_t(i)] = uint8_t(i);
    }
    Completada c;
    ASSERT_EQ(CompletaPaletaAmbColorsPerDefecte(&c.p, &c.n, r.data(), g.data(), b.data(), 200, 0, 0), 0);
    EXPECT_EQ(c.n, 230);
    EXPECT_EQ(c.p[0][200], 0);
    EXPECT_EQ(c.p[2][200], 255);
    EXPECT_EQ(c.p[0][206], 191);
    EXPECT_EQ(c.p[0][228], 255);
    EXPECT_EQ(c.p[1][228], 255);
    // 240 given: 16 appended; the rest replace later entries that equal an earlier one at 3 bits less.
    Completada d;
    ASSERT_EQ(CompletaPaletaAmbColorsPerDefecte(&d.p, &d.n, r.data(), g.data(), b.data(), 240, 0, 0), 0);
    EXPECT_EQ(d.n, 256);
    EXPECT_EQ(d.p[0][255], 128); // built-in 15: 128, 255, 128
    EXPECT_EQ(d.p[1][255], 255);
    // Entry 1 (1, 0, 1) equals entry 0 (0, 0, 0) at 3 bits less: built-in 16 (255, 128, 255) takes it.
    EXPECT_EQ(d.p[0][1], 255);
    EXPECT_EQ(d.p[1][1], 128);
    EXPECT_EQ(d.p[2][1], 255);
}

TEST(PaletesGif, ABuiltInColourBesideAGivenOneIsNotAdded)
{
    // 250 given colours, white-ish (250, 250, 250) among them: 6 built-in colours fit; white (entry 28)
    // would be the 29th, and shares the 16-level cell of (250, 250, 250).
    std::vector<unsigned char> r(250), g(250), b(250);
    for (int i = 0; i < 250; i++) {
        r[size_t(i)] = uint8_t(i), g[size_t(i)] = uint8_t(i), b[size_t(i)] = uint8_t(i);
    }
    Completada c;
    ASSERT_EQ(CompletaPaletaAmbColorsPerDefecte(&c.p, &c.n, r.data(), g.data(), b.data(), 250, 0, 0), 0);
    EXPECT_EQ(c.n, 256);
    int blancs = 0;
    for (int i = 0; i < c.n; i++)
        if (c.p[0][i] == 255 && c.p[1][i] == 255 && c.p[2][i] == 255) blancs++;
    EXPECT_EQ(blancs, 0);
    // More than 256 given colours take 256 and add none.
    std::vector<unsigned char> gran(300, 7);
    Completada d;
    ASSERT_EQ(CompletaPaletaAmbColorsPerDefecte(&d.p, &d.n, gran.data(), gran.data(), gran.data(), 300, 0, 0), 0);
    EXPECT_EQ(d.n, 256);
}

} // namespace
