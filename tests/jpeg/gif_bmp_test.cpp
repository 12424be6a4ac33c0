// GIF and BMP records and modules on small files whose bytes are written out here from the published
// formats: code sizes and colour tables written, transparency and missing tables read, header fields of
// BMP, colour-map files, and the palette matching of a GIF reader.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jpeg/bmp_qx.h"
#include "jpeg/bmpmod_qx.h"
#include "jpeg/gif_qx.h"
#include "testenv.h"

namespace {

class GifBmpBytes : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvtest::OpenMessageTables());
        tvtest::ResetUser();
        carpeta_ = tvtest::NewFolder("gif_bmp_bytes");
    }
    std::string carpeta_;
};

std::string EscriuGifDeUnColor(const std::string &cami, int colors, int transparencia, uint8_t index)
{
    std::vector<uint8_t> r(size_t(colors), 10), g(size_t(colors), 20), b(size_t(colors), 30);
    FILE *f = fopen(cami.c_str(), "wb");
    ESCRIPTOR_GIF *e = ObreEscripturaGIF(f, cami.c_str(), r.data(), g.data(), b.data(), colors, transparencia, index, 2, 1);
    EXPECT_TRUE(e);
    uint8_t fila[2] = {0, 1};
    uint8_t *plans[1] = {fila};
    EXPECT_EQ(EscriuFilaGIF(e, plans), 0);
    EXPECT_EQ(TancaEscripturaGIF(e), 0);
    fclose(f);
    return tvtest::ReadFile(cami);
}

// The screen flags carry b - 1 twice; the table has 2^b entries; the code size byte follows the descriptor.
TEST_F(GifBmpBytes, CodeSizeAndTableFollowTheColourCount)
{
    struct Cas {
        int colors, b, codi;
    };
    for (const Cas &c : {Cas{256, 8, 8}, Cas{2, 1, 2}, Cas{3, 2, 2}, Cas{17, 5, 5}}) {
        SCOPED_TRACE(c.colors);
        std::string bytes = EscriuGifDeUnColor(carpeta_ + "/c.gif", c.colors, 0, 0);
        EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
        EXPECT_EQ(uint8_t(bytes[10]), 0x80 | (c.b - 1) << 4 | (c.b - 1));
        size_t taula = 3u << c.b;
        EXPECT_EQ(bytes[13 + taula], ',');
        EXPECT_EQ(uint8_t(bytes[13 + taula + 10]), c.codi);
        // Entries past the colour count are black.
        if (c.colors == 3) {
            EXPECT_EQ(bytes.substr(13 + 9, 3), std::string(3, '\0'));
        }
    }
    std::string t = EscriuGifDeUnColor(carpeta_ + "/t.gif", 4, 1, 3);
    EXPECT_EQ(t.substr(0, 6), "GIF89a");
    EXPECT_EQ(t.substr(13 + 12, 8), std::string("\x21\xF9\x04\x01\x00\x00\x03\x00", 8));
}

// Header, screen of 2 x 1 without global table, a graphic control extension, an image with a local table
// of 2 colours, code size 2: clear (4), 1, 0, end (5) in 3-bit codes.
std::string GifMinim(bool global, uint8_t control, bool local = true)
{
    std::string s = "GIF89a";
    s += std::string("\x02\x00\x01\x00", 4);
    s += char(global ? 0x80 : 0x00);
    s += std::string("\x00\x00", 2);
    if (global) s += std::string("\xFF\x00\x00\x00\xFF\x00", 6);
    s += std::string("\x21\xF9\x04", 3);
    s += char(control);
    s += std::string("\x00\x00\x01\x00", 4);
    s += std::string(",\x00\x00\x00\x00\x02\x00\x01\x00", 9);
    s += char(local ? 0x80 : 0x00); // local table of 2
    if (local) s += std::string("\x01\x02\x03\x04\x05\x06", 6);
    s += '\x02';
    // codes 4, 1, 0, 5 at 3 bits, least significant first: 100 001 000 101 -> 0x0C, 0x0A
    s += std::string("\x02\x0C\x0A\x00;", 5);
    return s;
}

TEST_F(GifBmpBytes, TransparencyAndMissingGlobalTable)
{
    struct Cas {
        bool global;
        uint8_t control;
        int transparencia, colors;
    };
    for (const Cas &c : {Cas{true, 0x00, 0, 2}, Cas{true, 0x01, 1, 2}, Cas{false, 0x01, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.global << " " << int(c.control));
        std::string cami = carpeta_ + "/m.gif";
        tvtest::WriteFile(cami, GifMinim(c.global, c.control));
        FILE *f = fopen(cami.c_str(), "rb");
        LECTOR_GIF *l = ObreLecturaGIF(f, cami.c_str());
        ASSERT_TRUE(l);
        EXPECT_EQ(l->transparencia, c.transparencia);
        if (c.transparencia) {
            EXPECT_EQ(l->index_transparent, 1);
        }
        EXPECT_EQ(l->nombre_colors, c.colors);
        EXPECT_EQ(l->mapa_colors == nullptr, !c.global);
        uint8_t fila[2];
        uint8_t *plans[1] = {fila};
        ASSERT_EQ(LlegeixFilaGIF(l, plans), 0);
        EXPECT_EQ(fila[0], 1);
        EXPECT_EQ(fila[1], 0);
        EXPECT_EQ(LlegeixFilaGIF(l, plans), 1); // one row only
        TancaLecturaGIF(l);
        fclose(f);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// A palette mapped onto itself is the identity but for a repeated colour; a transparent entry follows the
// target's transparency.
TEST_F(GifBmpBytes, NearestColoursOfAReader)
{
    std::string cami = carpeta_ + "/m.gif";
    tvtest::WriteFile(cami, GifMinim(true, 0x01, false)); // global table red, green; transparent index 1
    FILE *f = fopen(cami.c_str(), "rb");
    LECTOR_GIF *l = ObreLecturaGIF(f, cami.c_str());
    ASSERT_TRUE(l);
    unsigned char r[4] = {0, 255, 0, 250}, g[4] = {0, 0, 255, 0}, b[4] = {0, 0, 0, 0};
    unsigned char *diana[3] = {r, g, b};
    ASSERT_EQ(AssignaColorsMesPropers(l, diana, 4, 1, 2), 0);
    EXPECT_EQ(l->taula_reassignacio[0], 1); // red: exact at 1
    EXPECT_EQ(l->taula_reassignacio[1], 2); // the transparent entry goes to the target's transparent index
    ASSERT_EQ(AssignaColorsMesPropers(l, diana, 4, 0, 0), 0);
    EXPECT_EQ(l->taula_reassignacio[1], 2); // by colour: green
    unsigned char r2[3] = {255, 255, 0}, g2[3] = {0, 0, 255}, b2[3] = {0, 0, 0};
    unsigned char *repetida[3] = {r2, g2, b2};
    ASSERT_EQ(AssignaColorsMesPropers(l, repetida, 3, 0, 0), 0);
    EXPECT_EQ(l->taula_reassignacio[0], 0); // the first of the two reds
    uint8_t fila[2];
    uint8_t *plans[1] = {fila};
    ASSERT_EQ(LlegeixFilaGIF(l, plans), 0);
    EXPECT_EQ(fila[0], 2); // index 1 (green) remapped to 2
    EXPECT_EQ(fila[1], 0);
    TancaLecturaGIF(l);
    fclose(f);
}

// An interlaced image is held whole: sides that the data left could never fill are refused before any
// memory is taken for them, while a small image cut short still reads (as zeros).
TEST_F(GifBmpBytes, InterlacedSidesBeyondTheDataAreRefused)
{
    std::string gif = GifMinim(true, 0, false);
    ASSERT_EQ(gif[27], ',');
    std::string gran = gif;
    gran.replace(32, 4, "\xFF\xFF\xFF\xFF");
    gran[36] = char(gran[36] | 0x40);
    std::string cami = carpeta_ + "/gran.gif";
    tvtest::WriteFile(cami, gran);
    FILE *f = fopen(cami.c_str(), "rb");
    EXPECT_EQ(ObreLecturaGIF(f, cami.c_str()), nullptr);
    fclose(f);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Premature end of input file (" + cami + ")\n");
    std::string petit = gif;
    petit.replace(32, 4, std::string("\x40\x00\x40\x00", 4)); // 64 x 64 from 2 codes: zeros after them
    petit[36] = char(petit[36] | 0x40);
    tvtest::WriteFile(cami, petit);
    f = fopen(cami.c_str(), "rb");
    LECTOR_GIF *l = ObreLecturaGIF(f, cami.c_str());
    ASSERT_TRUE(l);
    std::vector<uint8_t> fila(64);
    uint8_t *plans[1] = {fila.data()};
    EXPECT_EQ(LlegeixFilaGIF(l, plans), 0);
    EXPECT_EQ(fila[0], 1);
    TancaLecturaGIF(l);
    fclose(f);
}

TEST_F(GifBmpBytes, OversizedWritersAreRefusedByName)
{
    std::string cami = carpeta_ + "/gran.gif";
    FILE *f = fopen(cami.c_str(), "wb");
    uint8_t c[2] = {0, 255};
    EXPECT_EQ(ObreEscripturaGIF(f, cami.c_str(), c, c, c, 2, 0, 0, 70000, 1), nullptr);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Maximum supported image dimension is 65535 pixels (" + cami + ")\n");
    // An index the code size cannot carry stops the row with the module's error.
    ESCRIPTOR_GIF *e = ObreEscripturaGIF(f, cami.c_str(), c, c, c, 2, 0, 0, 2, 1);
    ASSERT_TRUE(e);
    uint8_t fila[2] = {0, 9};
    uint8_t *plans[1] = {fila};
    EXPECT_EQ(EscriuFilaGIF(e, plans), 1);
    EXPECT_EQ(TancaEscripturaGIF(e), 1);
    ASSERT_EQ(tvtest::User().boxes.size(), 2u);
    EXPECT_EQ(tvtest::User().boxes[1].text, "GIF output got confused (" + cami + ")\n");
    fclose(f);
}

std::string Dword(uint32_t v)
{
    return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}

std::string Word(unsigned v)
{
    return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)};
}

// A Windows BMP of 24 bits, 3 x 1 (rows of 12 bytes), with the given pixels per metre.
std::string Bmp24(int32_t ppm)
{
    std::string s = "BM" + Dword(54 + 12) + Dword(0) + Dword(54);
    s += Dword(40) + Dword(3) + Dword(1) + Word(1) + Word(24) + Dword(0) + Dword(12) + Dword(uint32_t(ppm)) +
         Dword(uint32_t(ppm)) + Dword(0) + Dword(0);
    s += std::string("\x03\x02\x01\x06\x05\x04\x09\x08\x07\x00\x00\x00", 12);
    return s;
}

TEST_F(GifBmpBytes, BmpDensityAndColourMapOfZeroEntries)
{
    std::string cami = carpeta_ + "/d.bmp";
    struct Cas {
        int32_t ppm;
        int unitat, densitat;
    };
    for (const Cas &c : {Cas{2834, 2, 28}, Cas{0, 1, 1}}) {
        tvtest::WriteFile(cami, Bmp24(c.ppm));
        FILE *f = fopen(cami.c_str(), "rb");
        LECTOR_BMP *l = ObreLecturaBMP(f, cami.c_str());
        ASSERT_TRUE(l);
        // Without pixels per metre the library's defaults stay (JFIF's 1:1 aspect).
        EXPECT_EQ(l->cinfo.density_unit, c.unitat == 2 ? 2 : 0);
        EXPECT_EQ(l->cinfo.X_density, c.densitat);
        uint8_t p0[3], p1[3], p2[3];
        uint8_t *plans[3] = {p0, p1, p2};
        ASSERT_EQ(LlegeixFilaBMP(l, plans), 0);
        EXPECT_EQ(p0[0], 1);
        EXPECT_EQ(p1[1], 5);
        EXPECT_EQ(p2[2], 9);
        TancaLecturaBMP(l);
        fclose(f);
    }
    // 8 bits, colours used 0: 256 entries of 4 bytes before the bits.
    std::string s = "BM" + Dword(54 + 1024 + 4) + Dword(0) + Dword(54 + 1024);
    s += Dword(40) + Dword(1) + Dword(1) + Word(1) + Word(8) + Dword(0) + Dword(4) + Dword(0) + Dword(0) + Dword(0) + Dword(0);
    for (int i = 0; i < 256; i++) s += std::string{char(i), char(255 - i), char(i / 2), 0};
    s += std::string("\xC8\x00\x00\x00", 4);
    tvtest::WriteFile(cami, s);
    FILE *f = fopen(cami.c_str(), "rb");
    LECTOR_BMP *l = ObreLecturaBMP(f, cami.c_str());
    ASSERT_TRUE(l);
    uint8_t r, g, b;
    uint8_t *plans[3] = {&r, &g, &b};
    ASSERT_EQ(LlegeixFilaBMP(l, plans), 0);
    EXPECT_EQ(r, 100);
    EXPECT_EQ(g, 55);
    EXPECT_EQ(b, 200);
    TancaLecturaBMP(l);
    fclose(f);
    EXPECT_TRUE(tvtest::User().boxes.empty());
}

// The writing module in both header forms, on a 2 x 2 image.
TEST_F(GifBmpBytes, BmpWriterHeaderForms)
{
    // The error jump stays inside one call: no loop state for it to keep.
    const auto prova = [this](bool os2) {
        std::string cami = carpeta_ + (os2 ? "/o.bmp" : "/w.bmp");
        // volatile: the error jump may come back after it is closed and cleared.
        FILE *volatile f = fopen(cami.c_str(), "wb");
        jpeg_decompress_struct d;
        ERROR_JPEG err;
        d.err = IniciaErrorJPEG(&err, cami.c_str());
        if (setjmp(err.salt)) {
            jpeg_destroy_decompress(&d);
            if (f) fclose(f);
            FAIL() << "the writing module failed";
        }
        jpeg_create_decompress(&d);
        d.output_width = 2;
        d.output_height = 2;
        d.out_color_space = JCS_RGB;
        d.quantize_colors = FALSE;
        d.density_unit = 2;
        d.X_density = 28;
        d.Y_density = 30;
        MODUL_ESCRIPTURA_IMATGE *m = jinit_write_bmp_qx(&d, os2, BMP_QX_MIDES_FIXADES);
        m->output_file = f;
        (*d.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&d));
        (*m->start_output)(&d, m);
        const uint8_t files[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
        // Row by row, without a loop counter that the error jump would have to keep.
        memcpy(m->buffer[0], files[0], 6);
        (*m->put_pixel_rows)(&d, m, 1);
        memcpy(m->buffer[0], files[1], 6);
        (*m->put_pixel_rows)(&d, m, 1);
        (*m->finish_output)(&d, m);
        jpeg_destroy_decompress(&d);
        fclose(f);
        f = nullptr;
        std::string b = tvtest::ReadFile(cami);
        std::string files_bmp = std::string("\x09\x08\x07\x0C\x0B\x0A\x00\x00", 8) + std::string("\x03\x02\x01\x06\x05\x04\x00\x00", 8);
        if (!os2) {
            ASSERT_EQ(b.size(), 70u);
            EXPECT_EQ(b.substr(0, 14), "BM" + Dword(70) + Dword(0) + Dword(54));
            EXPECT_EQ(b.substr(14, 40), Dword(40) + Dword(2) + Dword(2) + Word(1) + Word(24) + Dword(0) + Dword(0) +
                                            Dword(2800) + Dword(3000) + Dword(0) + Dword(0));
            EXPECT_EQ(b.substr(54), files_bmp);
        } else {
            ASSERT_EQ(b.size(), 42u);
            EXPECT_EQ(b.substr(0, 26), "BM" + Dword(42) + Dword(0) + Dword(26) + Dword(12) + Word(2) + Word(2) + Word(1) + Word(24));
            EXPECT_EQ(b.substr(26), files_bmp);
        }
    };
    for (bool os2 : {false, true}) prova(os2);
}

int LlegeixMapa(const std::string &cami, std::vector<std::string> *colors)
{
    FILE *f = fopen(cami.c_str(), "rb");
    jpeg_decompress_struct d;
    ERROR_JPEG err;
    d.err = IniciaErrorJPEG(&err, cami.c_str());
    if (setjmp(err.salt)) {
        jpeg_destroy_decompress(&d);
        fclose(f);
        return -1;
    }
    jpeg_create_decompress(&d);
    read_color_map_qx(&d, f, nullptr);
    int n = d.actual_number_of_colors;
    for (int i = 0; i < n; i++)
        colors->push_back(std::to_string(d.colormap[0][i]) + "," + std::to_string(d.colormap[1][i]) + "," +
                          std::to_string(d.colormap[2][i]));
    jpeg_destroy_decompress(&d);
    fclose(f);
    return n;
}

TEST_F(GifBmpBytes, ColourMapFiles)
{
    std::string text;
    for (int i = 0; i < 300; i++) text += std::to_string(i) + " " + std::to_string(i % 10) + " 20 30\n";
    tvtest::WriteFile(carpeta_ + "/deu.txt", text);
    std::vector<std::string> c;
    EXPECT_EQ(LlegeixMapa(carpeta_ + "/deu.txt", &c), 10);
    EXPECT_EQ(c[3], "3,20,30");
    std::string massa;
    for (int i = 0; i < 257; i++) massa += std::to_string(i) + " " + std::to_string(i % 256) + " " + std::to_string(i / 256) + " 0\n";
    tvtest::WriteFile(carpeta_ + "/massa.txt", massa);
    c.clear();
    EXPECT_EQ(LlegeixMapa(carpeta_ + "/massa.txt", &c), -1);
    ASSERT_EQ(tvtest::User().boxes.size(), 1u);
    EXPECT_EQ(tvtest::User().boxes[0].text, "Cannot quantize to more than 256 colors (" + carpeta_ + "/massa.txt)\n");
    // PPM in text with a comment, and in bytes; the GIF global table.
    tvtest::WriteFile(carpeta_ + "/p3.ppm", "P3\n# two\n2 1\n255\n1 2 3  1 2 3\n");
    c.clear();
    EXPECT_EQ(LlegeixMapa(carpeta_ + "/p3.ppm", &c), 1);
    EXPECT_EQ(c[0], "1,2,3");
    tvtest::WriteFile(carpeta_ + "/p6.ppm", std::string("P6 2 1 255\n\x05\x06\x07\x08\x09\x0A", 17));
    c.clear();
    EXPECT_EQ(LlegeixMapa(carpeta_ + "/p6.ppm", &c), 2);
    EXPECT_EQ(c[1], "8,9,10");
    tvtest::WriteFile(carpeta_ + "/g.gif", GifMinim(true, 0, false));
    c.clear();
    EXPECT_EQ(LlegeixMapa(carpeta_ + "/g.gif", &c), 2);
    EXPECT_EQ(c[1], "0,255,0");
    for (const char *dolent : {"P6 0 1 255\n", "P6 2 1 65535\n", "GIF89a\x01\x00", "x\n"}) {
        tvtest::ResetUser();
        tvtest::WriteFile(carpeta_ + "/dolent", dolent);
        EXPECT_EQ(LlegeixMapa(carpeta_ + "/dolent", &c), -1) << dolent;
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(tvtest::User().boxes[0].text, "Color map file is invalid or of unsupported format (" + carpeta_ + "/dolent)\n");
    }
}

} // namespace
