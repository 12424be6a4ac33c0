// The JPEG and PNG readers and writers against the libraries' own tools and Pillow on the same files:
// djpeg and Pillow for JPEG (baseline, progressive, grey, CMYK and YCCK), pngtopnm and Pillow for PNG of
// every colour type and depth, Python's struct for the row index of strips and the chunks of the PNG
// written. A library or format error is a failure with a message naming the file, and the process goes on
// to read the next file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "jpeg/jpeg_qx.h"
#include "jpeg/midesimg.h"
#include "jpeg/png_qx.h"
#include "testenv.h"
#include "ajuts_jpeg_png.h"
#include "../general/obre_taules.h"

// Named: the files of a test folder compile together as one unit.
namespace jpeg_png_prova {
namespace {

const char kPython[] = "/usr/bin/python3";

std::string Q(const std::string &s)
{
    return tvtest::QuoteForCommand(s);
}

bool HiHa(const char *eina, const std::string &prova, const std::string &esperat)
{
    bool hi_ha = tvtest::CommandOutput(prova + " 2>/dev/null") == esperat;
    if (!hi_ha) ADD_FAILURE() << eina << " is missing: the pictures cannot be compared";
    return hi_ha;
}

bool HiHaPillow()
{
    static const bool hi_ha = HiHa("Pillow (python3-pil)", std::string(kPython) + " -c 'import PIL; print(1)'", "1\n");
    return hi_ha;
}
bool HiHaDjpeg()
{
    static const bool hi_ha = HiHa("djpeg (libjpeg-turbo-progs)", "command -v djpeg >/dev/null && echo 1", "1\n");
    return hi_ha;
}
bool HiHaPngtopnm()
{
    static const bool hi_ha = HiHa("pngtopnm (netpbm)", "command -v pngtopnm >/dev/null && echo 1", "1\n");
    return hi_ha;
}

std::string Peer(const std::string &args)
{
    return tvtest::CommandOutput(std::string(kPython) + " " + Q(tvtest::Fixture("imatges_peer.py")) + " " + args);
}

std::vector<std::string> Linies(const std::string &s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

std::string Hex(const std::vector<unsigned char> &b)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// A netpbm picture as samples of 8 bits (16-bit samples keep their high byte, as an 8-bit reader must).
struct Pnm {
    int w = 0, h = 0, canals = 0;
    std::vector<unsigned char> mostres;
};

Pnm LlegeixPnm(const std::string &b)
{
    Pnm p;
    size_t i = 2;
    auto nombre = [&]() {
        while (i < b.size() && (isspace((unsigned char)b[i]) || b[i] == '#')) {
            if (b[i] == '#')
                while (i < b.size() && b[i] != '\n') i++;
            else
                i++;
        }
        int v = 0;
        while (i < b.size() && isdigit((unsigned char)b[i])) v = v * 10 + (b[i++] - '0');
        return v;
    };
    if (b.size() < 3 || b[0] != 'P') return p;
    char tipus = b[1];
    p.w = nombre();
    p.h = nombre();
    int maxim = tipus == '4' ? 1 : nombre();
    i++; // the one white space before the raster
    p.canals = tipus == '6' ? 3 : 1;
    size_t n = size_t(p.w) * size_t(p.h) * size_t(p.canals);
    if (tipus == '4') {
        size_t per_fila = (size_t(p.w) + 7) / 8;
        for (int y = 0; y < p.h; y++)
            for (int x = 0; x < p.w; x++) {
                size_t k = i + size_t(y) * per_fila + size_t(x) / 8;
                bool negre = k < b.size() && (((unsigned char)b[k] >> (7 - x % 8)) & 1);
                p.mostres.push_back(negre ? 0 : 255);
            }
        return p;
    }
    // Samples of fewer bits come with their own maximum (3 for 2 bits): brought to 0..255 as PNG's own
    // scaling does (each value times 255 over the maximum, exact for 1, 2 and 4 bits).
    for (size_t k = 0; k < n; k++) {
        size_t j = i + (maxim > 255 ? 2 * k : k);
        unsigned v = j < b.size() ? (unsigned char)b[j] : 0;
        p.mostres.push_back(maxim > 0 && maxim < 255 ? (unsigned char)(v * 255 / unsigned(maxim)) : (unsigned char)v);
    }
    return p;
}

Pnm Eina(const std::string &ordre)
{
    return LlegeixPnm(tvtest::CommandOutput(ordre + " 2>/dev/null"));
}

// A JPEG read whole through our reader, interleaved as the peers give it (1 or 3 samples a pixel).
struct Llegida {
    int32_t w = 0, h = 0, components = 0;
    std::vector<unsigned char> mostres;
};

Llegida LlegeixJPEG(const std::string &cami, const std::vector<int32_t> &ordre = {})
{
    Llegida r;
    std::string nom = tvtest::W(cami);
    FILE *f = fopen(cami.c_str(), "rb");
    EXPECT_TRUE(f) << cami;
    if (!f) return r;
    LECTOR_JPEG *l = ObreLecturaJPEG(f, nom.c_str());
    EXPECT_TRUE(l) << cami;
    if (!l) {
        fclose(f);
        return r;
    }
    r.w = DonaAmpladaLectorJPEG(l);
    r.h = DonaNFilesLectorJPEG(l);
    r.components = DonaComponentsLectorJPEG(l);
    r.mostres.assign(size_t(r.w) * size_t(r.h) * size_t(r.components), 0);
    std::vector<int32_t> files = ordre;
    if (files.empty())
        for (int32_t y = 0; y < r.h; y++) files.push_back(y);
    std::vector<unsigned char> p(size_t(r.w) * 3);
    for (int32_t y : files) {
        unsigned char *plans[3] = {p.data(), p.data() + r.w, p.data() + 2 * r.w};
        EXPECT_EQ(LlegeixFilaJPEG(l, plans, y), 0) << cami << " row " << y;
        for (int32_t x = 0; x < r.w; x++)
            for (int32_t c = 0; c < r.components; c++)
                r.mostres[(size_t(y) * size_t(r.w) + size_t(x)) * size_t(r.components) + size_t(c)] =
                    plans[c][x];
    }
    TancaLecturaJPEG(l);
    fclose(f);
    return r;
}

// A YCCK stream, which only libjpeg itself writes here (Pillow stores CMYK as it stands).
void FesJPEGYCCK(const std::string &cami, int w, int h)
{
    FILE *f = fopen(cami.c_str(), "wb");
    ASSERT_TRUE(f);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_YCCK);
    jpeg_set_quality(&c, 92, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> fila(size_t(w) * 4);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            for (int k = 0; k < 4; k++) fila[size_t(x * 4 + k)] = JSAMPLE((x * 13 + y * 7 + k * 60) & 0xFF);
        JSAMPROW r = fila.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
}

// ---- JPEG ----

TEST_F(JpegPng, JPEGLlegitComDjpegIPillow)
{
    ASSERT_TRUE(HiHaPillow() && HiHaDjpeg());
    Peer("make_jpegs " + Q(dir));
    FesJPEGYCCK(dir + "/ycck.jpg", 29, 18);
    struct Cas {
        const char *nom;
        int components;
        bool pillow; // Pillow brings CMYK to RGB by a rule of its own: djpeg alone is the peer there
    } casos[] = {{"rgb.jpg", 3, true},   {"prog.jpg", 3, true},  {"s444.jpg", 3, true},
                 {"grey.jpg", 1, true},  {"cmyk.jpg", 3, false}, {"ycck.jpg", 3, false}};
    // One start of Python for the colour files and one for the grey.
    std::string rgb, gris;
    for (const Cas &c : casos)
        if (c.pillow) (c.components == 1 ? gris : rgb) += " " + Q(dir + "/" + c.nom);
    auto pil_rgb = Linies(Peer("pixels RGB" + rgb)), pil_gris = Linies(Peer("pixels L" + gris));
    size_t k_rgb = 0, k_gris = 0;
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string cami = dir + "/" + c.nom;
        Pnm dj = Eina("djpeg -pnm " + Q(cami));
        Llegida nostra = LlegeixJPEG(cami);
        ASSERT_EQ(nostra.components, c.components);
        ASSERT_EQ(dj.canals, c.components);
        EXPECT_EQ(nostra.w, dj.w);
        EXPECT_EQ(nostra.h, dj.h);
        EXPECT_TRUE(nostra.mostres == dj.mostres) << "differs from djpeg";
        if (c.pillow) {
            auto &pil = c.components == 1 ? pil_gris : pil_rgb;
            size_t &k = c.components == 1 ? k_gris : k_rgb;
            ASSERT_LT(k, pil.size()) << "Pillow gave fewer pictures than asked";
            EXPECT_EQ(pil[k++], std::to_string(nostra.w) + " " + std::to_string(nostra.h) + " " + Hex(nostra.mostres));
        }
        // Rows out of order, backwards and repeated restart the stream and give the same bytes.
        std::vector<int32_t> ordre;
        for (int32_t y = nostra.h - 1; y >= 0; y -= 2) ordre.push_back(y);
        for (int32_t y = 0; y < nostra.h; y++) ordre.push_back(y);
        EXPECT_TRUE(LlegeixJPEG(cami, ordre).mostres == nostra.mostres);
        int32_t w = 0, h = 0, comp = 0;
        EXPECT_EQ(DonaInfoImatgeJPEG(tvtest::W(cami).c_str(), &w, &h, &comp, nullptr, nullptr), 0);
        EXPECT_EQ(comp, c.components);
        EXPECT_EQ(DonaBitsPerPixelJPEG(tvtest::W(cami).c_str()), c.components * 8);
        // The whole image in memory as consecutive planes.
        FILE *f = fopen(cami.c_str(), "rb");
        ASSERT_TRUE(f);
        std::string nom = tvtest::W(cami);
        unsigned char *m = LlegeixImatgeJPEGEnMemoria(f, nom.c_str(), nullptr);
        fclose(f);
        ASSERT_TRUE(m);
        bool igual = true;
        for (size_t p = 0; p < size_t(w) * size_t(h); p++)
            for (int k = 0; k < c.components; k++)
                igual &= m[size_t(k) * size_t(w) * size_t(h) + p] == dj.mostres[p * size_t(c.components) + size_t(k)];
        EXPECT_TRUE(igual) << "planes in memory differ from djpeg";
        free(m);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
}

// Files the library refuses, each followed by a good file in the same process: the refusal is a failure
// with the library's message naming the file.
TEST_F(JpegPng, JPEGCorrupteEsUnErrorINoAcabaElProces)
{
    ASSERT_TRUE(HiHaPillow() && HiHaDjpeg());
    Peer("make_jpegs " + Q(dir));
    const std::string bo = tvtest::ReadFile(dir + "/rgb.jpg");
    size_t sof = bo.find("\xFF\xC0", 2);
    ASSERT_NE(sof, std::string::npos);
    struct Cas {
        const char *nom;
        std::function<std::string()> bytes;
    } casos[] = {
        {"no_jpeg.jpg", [] { return std::string("this is no JPEG file at all"); }},
        {"tallat.jpg", [&] { return bo.substr(0, 30); }},
        {"precisio.jpg", [&] { std::string s = bo; s[sof + 4] = 12; return s; }},
        {"components.jpg", [&] { std::string s = bo; s[sof + 9] = 0; return s; }},
        {"mostreig.jpg", [&] { std::string s = bo; s[sof + 11] = 0; return s; }},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string cami = dir + "/" + c.nom;
        tvtest::WriteFile(cami, c.bytes());
        ASSERT_NE(tvtest::CommandOutput("djpeg -pnm " + Q(cami) + " >/dev/null 2>&1; echo $?"), "0\n")
            << "djpeg reads it: not a corrupt case";
        tvtest::ResetUser();
        int32_t w = -1;
        EXPECT_EQ(DonaInfoImatgeJPEG(tvtest::W(cami).c_str(), &w, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(w, -1);
        ASSERT_FALSE(tvtest::User().boxes.empty());
        EXPECT_NE(DarreraCaixa().find(c.nom), std::string::npos) << DarreraCaixa();
        EXPECT_EQ(DonaBitsPerPixelJPEG(tvtest::W(cami).c_str()), 0);
        tvtest::ResetUser();
        Llegida l = LlegeixJPEG(dir + "/rgb.jpg");
        EXPECT_EQ(l.w, 37);
        EXPECT_TRUE(l.mostres == Eina("djpeg -pnm " + Q(dir + "/rgb.jpg")).mostres);
        EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
    }
}

TEST_F(JpegPng, JPEGEscritLlegitComDjpeg)
{
    ASSERT_TRUE(HiHaDjpeg());
    for (int bandes : {1, 3}) {
        SCOPED_TRACE(bandes);
        const std::string cami = dir + "/escrit" + std::to_string(bandes) + ".jpg";
        ASSERT_EQ(EscriuJPEG(cami, bandes, 45, 31, 0), 0) << DarreraCaixa();
        Pnm dj = Eina("djpeg -pnm " + Q(cami));
        EXPECT_EQ(dj.canals, bandes);
        Llegida nostra = LlegeixJPEG(cami);
        EXPECT_EQ(nostra.components, bandes);
        EXPECT_TRUE(nostra.mostres == dj.mostres);
        // No density is written: the library's default JFIF header, unit 0.
        double rx = -1, ry = -1;
        EXPECT_EQ(DonaInfoImatgeJPEG(tvtest::W(cami).c_str(), nullptr, nullptr, nullptr, &rx, &ry), 0);
        EXPECT_EQ(rx, 0.0);
        EXPECT_EQ(ry, 0.0);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
}

// Strips: every strip a stream of its own that djpeg reads, the index as Python's struct reads it, and the
// reader's rows in any order those of the strips one after another.
TEST_F(JpegPng, JPEGEnFrangesAmbIndex)
{
    ASSERT_TRUE(HiHaDjpeg());
    const std::string davant = dir + "/davant.bin";
    tvtest::WriteFile(davant, std::string(300, 'x'));
    struct Cas {
        int32_t files, per_franja;
        const char *davant;
        const char *index; // rows, rows per group, marker, element size as the writer must lay them out
    } casos[] = {{100, 16, nullptr, "100 16 2"}, {100, 16, "davant", "100 16 2"},
                 {7, 10, nullptr, "7 10 2"},     {5, 1, nullptr, "0 0 0"},
                 {48, 16, nullptr, "48 16 2"}};
    for (const Cas &c : casos) {
        SCOPED_TRACE(std::to_string(c.files) + "/" + std::to_string(c.per_franja) + (c.davant ? " ahead" : ""));
        const std::string cami = dir + "/franges.jpg", parts = tvtest::NewFolder("franges_parts");
        ASSERT_EQ(EscriuJPEG(cami, 3, 21, c.files, c.per_franja, c.davant ? davant.c_str() : nullptr), 0)
            << DarreraCaixa();
        auto index = Linies(Peer("strips " + Q(cami) + " " + Q(parts)));
        ASSERT_EQ(index.size(), 1u);
        EXPECT_EQ(index[0].rfind(c.index, 0), 0u) << index[0];
        if (c.davant) {
            EXPECT_EQ(tvtest::ReadFile(cami).substr(0, 300), std::string(300, 'x'));
        }
        std::vector<unsigned char> esperat;
        int32_t n_franges = (c.files + c.per_franja - 1) / c.per_franja;
        for (int32_t k = 0; k < n_franges; k++) {
            Pnm p = Eina("djpeg -pnm " + Q(parts + "/" + std::to_string(k) + ".jpg"));
            EXPECT_EQ(p.h, std::min(c.per_franja, c.files - k * c.per_franja)) << "strip " << k;
            esperat.insert(esperat.end(), p.mostres.begin(), p.mostres.end());
        }
        std::vector<int32_t> ordre;
        for (int32_t y = 0; y < c.files; y += 3) ordre.push_back(y);
        for (int32_t y = c.files - 1; y >= 0; y -= 3) ordre.push_back(y);
        for (int32_t y = 0; y < c.files; y++) ordre.push_back(y);
        Llegida l = LlegeixJPEG(cami, ordre);
        EXPECT_EQ(l.h, c.files);
        EXPECT_TRUE(l.mostres == esperat);
        int32_t h = 0;
        EXPECT_EQ(DonaInfoImatgeJPEG(tvtest::W(cami).c_str(), nullptr, &h, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(h, c.files);
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
}

// Indexes that do not fit their file: rows per strip 0 or below, more strips than the table holds,
// offsets beyond the file, and strips of another width than the first. Each is one refusal naming the file,
// never a division by zero, a read beyond the table or a row written beyond the caller's planes.
TEST_F(JpegPng, JPEGAmbIndexQueNoLligaEsRebutjat)
{
    ASSERT_TRUE(HiHaPillow());
    Peer("make_jpegs " + Q(dir));
    const std::string estret = tvtest::ReadFile(dir + "/grey.jpg");
    ASSERT_EQ(EscriuJPEG(dir + "/ample.jpg", 1, 60, 5, 0), 0);
    const std::string ample = tvtest::ReadFile(dir + "/ample.jpg");
    auto le = [](int32_t v) {
        std::string s;
        for (int i = 0; i < 4; i++) s += char((uint32_t(v) >> (8 * i)) & 0xFF);
        return s;
    };
    // A file of streams followed by one kind-2 block of 4-byte offsets and its trailer.
    auto amb_index = [&](const std::string &dades, int32_t files, int32_t grup, std::vector<int32_t> despl) {
        std::string s = dades;
        int32_t bloc = int32_t(s.size());
        s += std::string("IMG 1.0", 8) + le(2) + le(4) + le(files) + le(grup) + le(0) + le(grup > 1 ? 2 : 0);
        for (int32_t d : despl) s += le(d);
        s += std::string(16, '\0') + std::string("IMG 1.0", 8) + le(bloc) + le(0);
        return s;
    };
    const int32_t n = int32_t(estret.size());
    struct Cas {
        const char *nom;
        std::string bytes;
        int fila; // the row whose reading must fail, or -1 when the open must fail
    } casos[] = {
        {"grup_zero.jpg", amb_index(estret, 23, 0, {0}), -1},
        {"grup_negatiu.jpg", amb_index(estret, 23, -5, {0}), -1},
        {"massa_franges.jpg", amb_index(estret, 1000, 10, {0, 0}), -1},
        {"fora.jpg", amb_index(estret, 23, 23, {n + 500}), -1},
        {"files_negatives.jpg", amb_index(estret, -23, 23, {0}), -1},
        {"mes_ampla.jpg", amb_index(estret + ample, 28, 23, {0, n}), 25},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string cami = dir + "/" + c.nom;
        tvtest::WriteFile(cami, c.bytes);
        tvtest::ResetUser();
        FILE *f = fopen(cami.c_str(), "rb");
        ASSERT_TRUE(f);
        std::string nom = tvtest::W(cami);
        LECTOR_JPEG *l = ObreLecturaJPEG(f, nom.c_str());
        if (c.fila < 0) {
            EXPECT_FALSE(l);
        } else {
            ASSERT_TRUE(l) << DarreraCaixa();
            std::vector<unsigned char> p(3 * size_t(DonaAmpladaLectorJPEG(l)));
            unsigned char *plans[3] = {p.data(), p.data(), p.data()};
            EXPECT_EQ(LlegeixFilaJPEG(l, plans, 3), 0);
            EXPECT_EQ(LlegeixFilaJPEG(l, plans, c.fila), 1);
            // The reader restarts for a row of the good strip.
            EXPECT_EQ(LlegeixFilaJPEG(l, plans, 0), 0);
            TancaLecturaJPEG(l);
        }
        fclose(f);
        ASSERT_FALSE(tvtest::User().boxes.empty());
        EXPECT_NE(DarreraCaixa().find(c.nom), std::string::npos) << DarreraCaixa();
    }
}

// ---- PNG ----

struct CasPNG {
    const char *nom;
    int profunditat, tipus;
    bool entrellacat, trns;
};

// Samples of any depth packed as PNG stores them, from a pattern; a palette of 2^depth entries.
void FesPNG(const std::string &cami, const CasPNG &c, int w, int h)
{
    FILE *f = fopen(cami.c_str(), "wb");
    ASSERT_TRUE(f);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), c.profunditat, c.tipus,
                 c.entrellacat ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const int maxim = (1 << c.profunditat) - 1;
    if (c.tipus == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> pal;
        for (int i = 0; i <= maxim; i++)
            pal.push_back(png_color{png_byte(i * 37), png_byte(255 - i * 11), png_byte(i * 91)});
        png_set_PLTE(png, info, pal.data(), int(pal.size()));
        if (c.trns) {
            png_byte alfa[3] = {0, 128, 200};
            png_set_tRNS(png, info, alfa, 3, nullptr);
        }
    } else if (c.trns) {
        png_color_16 t{};
        t.gray = png_uint_16(maxim / 3);
        t.red = 30;
        t.green = 60;
        t.blue = 90;
        png_set_tRNS(png, info, nullptr, 0, &t);
    }
    png_write_info(png, info);
    const int canals = png_get_channels(png, info);
    std::vector<png_byte> fila(png_get_rowbytes(png, info));
    std::vector<png_bytep> files;
    std::vector<std::vector<png_byte>> totes;
    for (int y = 0; y < h; y++) {
        std::fill(fila.begin(), fila.end(), 0);
        for (int x = 0; x < w; x++)
            for (int k = 0; k < canals; k++) {
                int v = (x * (7 + 2 * k) + y * (3 + k) + k * 50) % (maxim + 1);
                if (c.trns && x == 2 && y == 1) v = c.tipus == PNG_COLOR_TYPE_RGB ? 30 * (k + 1) : maxim / 3;
                size_t bit = size_t(x * canals + k) * size_t(c.profunditat);
                if (c.profunditat == 16) {
                    fila[bit / 8] = png_byte(v >> 8);
                    fila[bit / 8 + 1] = png_byte(v);
                } else if (c.profunditat == 8) {
                    fila[bit / 8] = png_byte(v);
                } else {
                    fila[bit / 8] |= png_byte(v << (8 - c.profunditat - bit % 8));
                }
            }
        totes.push_back(fila);
    }
    for (auto &t : totes) files.push_back(t.data());
    png_write_image(png, files.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

std::vector<unsigned char> LlegeixPNGNostre(const std::string &cami, uint32_t *w, uint32_t *h)
{
    std::vector<unsigned char> r;
    std::string nom = tvtest::W(cami);
    FILE *f = fopen(cami.c_str(), "rb");
    EXPECT_TRUE(f);
    LECTOR_PNG *l = ObreLecturaPNG(f, nom.c_str());
    EXPECT_TRUE(l);
    if (!l) {
        fclose(f);
        return r;
    }
    if (IniciaLecturaPNG(l)) {
        ADD_FAILURE() << "IniciaLecturaPNG failed";
        TancaLecturaPNG(l);
        return r;
    }
    *w = DonaAmpladaPNG(l);
    *h = DonaAlcadaPNG(l);
    unsigned char *fila = ReservaFilaPNG(l);
    for (uint32_t y = 0; y < *h; y++) {
        EXPECT_EQ(LlegeixFilaPNG(l, fila), 0);
        r.insert(r.end(), fila, fila + size_t(*w) * 4);
    }
    AlliberaFilaPNG(l, fila);
    AlliberaLecturaPNG(l);
    fclose(f);
    return r;
}

TEST_F(JpegPng, PNGLlegitComPngtopnmIPillow)
{
    ASSERT_TRUE(HiHaPngtopnm() && HiHaPillow());
    // Where a peer is known to drop a tRNS chunk (pngtopnm an RGB one, Pillow that of grey below 8 bits),
    // its colours are still compared and the alpha only with the other peer. Pillow keeps 16-bit grey as
    // integers of its own, so pngtopnm alone judges those.
    struct Cas {
        CasPNG png;
        bool alfa_pngtopnm, pillow, alfa_pillow;
    } casos[] = {
        {{"gris1.png", 1, PNG_COLOR_TYPE_GRAY, false, false}, true, true, true},
        {{"gris2.png", 2, PNG_COLOR_TYPE_GRAY, false, false}, true, true, true},
        {{"gris4.png", 4, PNG_COLOR_TYPE_GRAY, false, true}, true, true, false},
        {{"gris8.png", 8, PNG_COLOR_TYPE_GRAY, false, true}, true, true, true},
        {{"gris16.png", 16, PNG_COLOR_TYPE_GRAY, false, false}, true, false, false},
        {{"paleta1.png", 1, PNG_COLOR_TYPE_PALETTE, false, false}, true, true, true},
        {{"paleta4.png", 4, PNG_COLOR_TYPE_PALETTE, false, true}, true, true, true},
        {{"paleta8.png", 8, PNG_COLOR_TYPE_PALETTE, true, true}, true, true, true},
        {{"gris_alfa.png", 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, false}, true, true, true},
        {{"gris_alfa16.png", 16, PNG_COLOR_TYPE_GRAY_ALPHA, false, false}, true, false, false},
        {{"rgb.png", 8, PNG_COLOR_TYPE_RGB, false, true}, false, true, true},
        {{"rgb16.png", 16, PNG_COLOR_TYPE_RGB, false, false}, true, true, true},
        {{"rgba.png", 8, PNG_COLOR_TYPE_RGBA, false, false}, true, true, true},
        {{"rgba16.png", 16, PNG_COLOR_TYPE_RGBA, true, false}, true, true, true},
        {{"entrellacat.png", 8, PNG_COLOR_TYPE_RGB, true, false}, true, true, true},
    };
    std::string pillow_fitxers;
    for (const Cas &c : casos) {
        FesPNG(dir + "/" + c.png.nom, c.png, 13, 9);
        if (c.pillow) pillow_fitxers += " " + Q(dir + "/" + c.png.nom);
    }
    // One start of Python for every file.
    auto pil = Linies(Peer("pixels RGBA" + pillow_fitxers));
    size_t k_pil = 0;
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.png.nom);
        const std::string cami = dir + "/" + c.png.nom;
        uint32_t w = 0, h = 0;
        std::vector<unsigned char> nostra = LlegeixPNGNostre(cami, &w, &h);
        ASSERT_EQ(nostra.size(), size_t(13 * 9 * 4));
        // pngtopnm's colours (or greys) and its alpha plane; 16-bit samples by their high byte.
        Pnm color = Eina("pngtopnm " + Q(cami)), alfa = Eina("pngtopnm -alpha " + Q(cami));
        ASSERT_EQ(color.w, 13);
        ASSERT_EQ(alfa.w, 13);
        std::vector<unsigned char> peer;
        for (size_t p = 0; p < 13 * 9; p++) {
            for (int k = 0; k < 3; k++)
                peer.push_back(color.mostres[p * size_t(color.canals) + size_t(color.canals == 3 ? k : 0)]);
            peer.push_back(c.alfa_pngtopnm ? alfa.mostres[p] : nostra[p * 4 + 3]);
        }
        EXPECT_EQ(Hex(nostra), Hex(peer)) << "differs from pngtopnm";
        if (!c.pillow) continue;
        ASSERT_LT(k_pil, pil.size()) << "Pillow gave fewer pictures than asked";
        std::string esperat = pil[k_pil++];
        if (!c.alfa_pillow)
            for (size_t p = 0; p < 13 * 9; p++) esperat.replace(5 + 8 * p + 6, 2, Hex({nostra[4 * p + 3]}));
        EXPECT_EQ(esperat, "13 9 " + Hex(nostra)) << "differs from Pillow";
    }
    EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
}

TEST_F(JpegPng, PNGEscritLlegitPerPillowAmbElSeuTextSoftware)
{
    ASSERT_TRUE(HiHaPillow());
    const std::string cami = dir + "/escrit.png";
    const uint32_t w = 17, h = 23; // more rows than the flush distance, and not a multiple of it
    std::vector<unsigned char> imatge;
    for (uint32_t i = 0; i < w * h * 4; i++) imatge.push_back((unsigned char)(i * 29 + i / 7));
    FILE *f = fopen(cami.c_str(), "wb");
    ASSERT_TRUE(f);
    std::string nom = tvtest::W(cami);
    ESCRIPTOR_PNG *e = ObreEscripturaPNG(f, nom.c_str());
    ASSERT_TRUE(e);
    ASSERT_EQ(EscriuCapcaleraPNG(e, w, h), 0);
    for (uint32_t y = 0; y < h; y++) ASSERT_EQ(EscriuFilaPNG(e, imatge.data() + size_t(y) * w * 4), 0);
    ASSERT_EQ(TancaEscripturaPNG(e), 0);
    fclose(f);
    auto pil = Linies(Peer("pixels RGBA " + Q(cami)));
    ASSERT_EQ(pil.size(), 1u);
    EXPECT_EQ(pil[0], "17 23 " + Hex(imatge));
    auto trossos = Linies(Peer("chunks " + Q(cami)));
    ASSERT_GE(trossos.size(), 4u);
    EXPECT_EQ(trossos[0], "IHDR 17 23 8 6 0 0 0");
    EXPECT_EQ(std::count(trossos.begin(), trossos.end(), "tEXt Software=Talvera"), 1);
    auto text = std::find(trossos.begin(), trossos.end(), "tEXt Software=Talvera");
    auto idat = std::find(trossos.begin(), trossos.end(), "IDAT");
    EXPECT_LT(text, idat);
    EXPECT_EQ(trossos.back(), "IEND");
    uint32_t rw = 0, rh = 0;
    EXPECT_EQ(Hex(LlegeixPNGNostre(cami, &rw, &rh)), Hex(imatge));
}

// A damaged file after which a good one is read in the same process; the damage is named with the file.
TEST_F(JpegPng, PNGCorrupteEsUnErrorINoAcabaElProces)
{
    ASSERT_TRUE(HiHaPngtopnm());
    const std::string bo = dir + "/bo.png";
    FesPNG(bo, {"bo.png", 8, PNG_COLOR_TYPE_RGB, false, false}, 13, 9);
    const std::string sencer = tvtest::ReadFile(bo);
    const std::string entrellacat = dir + "/entrellacat.png";
    FesPNG(entrellacat, {"e.png", 8, PNG_COLOR_TYPE_RGB, true, false}, 13, 9);
    // An interlaced image that claims 100000 x 100000 pixels in a file of a few hundred bytes.
    std::string enorme = tvtest::ReadFile(entrellacat);
    {
        const unsigned char mida[8] = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0};
        memcpy(&enorme[16], mida, 8);
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(&enorme[12]), 17));
        for (int i = 0; i < 4; i++) enorme[29 + i] = char(crc >> (24 - 8 * i));
    }
    struct Cas {
        const char *nom;
        std::string bytes;
        bool capcalera; // the damage is met already in the header chunks
    } casos[] = {
        {"crc.png", sencer.substr(0, 20) + char(~sencer[20]) + sencer.substr(21), true},
        {"tallat.png", sencer.substr(0, sencer.size() / 2), false},
        {"dades.png", sencer.substr(0, sencer.size() - 30) + std::string(18, '\x55') + sencer.substr(sencer.size() - 12), false},
        {"enorme.png", enorme, false},
    };
    for (const Cas &c : casos) {
        SCOPED_TRACE(c.nom);
        const std::string cami = dir + "/" + c.nom;
        tvtest::WriteFile(cami, c.bytes);
        // pngtopnm would try to hold the whole picture that the last one claims.
        if (c.bytes != enorme) {
            ASSERT_NE(tvtest::CommandOutput("pngtopnm " + Q(cami) + " >/dev/null 2>&1; echo $?"), "0\n")
                << "pngtopnm reads it: not a corrupt case";
        }
        tvtest::ResetUser();
        std::string nom = tvtest::W(cami);
        FILE *f = fopen(cami.c_str(), "rb");
        ASSERT_TRUE(f);
        LECTOR_PNG *l = ObreLecturaPNG(f, nom.c_str());
        ASSERT_TRUE(l);
        int r = IniciaLecturaPNG(l);
        EXPECT_EQ(r != 0, c.capcalera || c.bytes == enorme);
        if (!r) {
            std::vector<unsigned char> fila(size_t(DonaAmpladaPNG(l)) * 4);
            uint32_t y = 0;
            while (y < DonaAlcadaPNG(l) && !LlegeixFilaPNG(l, fila.data())) y++;
            EXPECT_LT(y, DonaAlcadaPNG(l));
        }
        TancaLecturaPNG(l); // closes f
        ASSERT_FALSE(tvtest::User().boxes.empty());
        EXPECT_NE(DarreraCaixa().find(c.nom), std::string::npos) << DarreraCaixa();
        tvtest::ResetUser();
        uint32_t w = 0, h = 0;
        EXPECT_EQ(LlegeixPNGNostre(bo, &w, &h).size(), size_t(13 * 9 * 4));
        EXPECT_TRUE(tvtest::User().boxes.empty()) << DarreraCaixa();
    }
    // The signature: fewer than 8 bytes (none at all too) is a read error naming the file, 8 other bytes a
    // wrong format.
    struct {
        std::string bytes;
        const char *text;
    } signatures[] = {{"\x89PNG", "Error reading file \"sig.png\"."},
                      {"", "Error reading file \"sig.png\"."},
                      {"GIF89a..", "Wrong file format found in"}};
    for (auto &s : signatures) {
        tvtest::WriteFile(dir + "/sig.png", s.bytes);
        tvtest::ResetUser();
        FILE *f = fopen((dir + "/sig.png").c_str(), "rb");
        EXPECT_FALSE(ObreLecturaPNG(f, "sig.png"));
        fclose(f);
        ASSERT_EQ(tvtest::User().boxes.size(), 1u);
        EXPECT_EQ(DarreraCaixa().rfind(s.text, 0), 0u) << DarreraCaixa();
    }
}

TEST_F(JpegPng, PNGTransparentIOpac)
{
    ASSERT_TRUE(HiHaPillow());
    const std::string transparent = dir + "/transparent.png";
    ASSERT_TRUE(EscriuPNGTransparent(tvtest::W(transparent).c_str(), 3, 2));
    auto pil = Linies(Peer("pixels RGBA " + Q(transparent)));
    ASSERT_EQ(pil.size(), 1u);
    EXPECT_EQ(pil[0], "3 2 " + std::string(48, '0'));
    // One pixel off the rule is enough to answer no.
    auto rgba = [&](const char *nom, unsigned char alfa, unsigned char diferent) {
        const std::string cami = dir + "/" + nom;
        FILE *f = fopen(cami.c_str(), "wb");
        ESCRIPTOR_PNG *e = ObreEscripturaPNG(f, nom);
        EscriuCapcaleraPNG(e, 4, 3);
        for (int y = 0; y < 3; y++) {
            unsigned char fila[16] = {};
            for (int x = 0; x < 4; x++) fila[4 * x + 3] = y == 1 && x == 2 ? diferent : alfa;
            EscriuFilaPNG(e, fila);
        }
        TancaEscripturaPNG(e);
        fclose(f);
        return tvtest::W(cami);
    };
    const std::string rgb = dir + "/rgb.png";
    FesPNG(rgb, {"rgb.png", 8, PNG_COLOR_TYPE_RGB, false, false}, 5, 4);
    const std::string paleta = dir + "/paleta.png";
    FesPNG(paleta, {"paleta.png", 8, PNG_COLOR_TYPE_PALETTE, false, true}, 5, 4);
    struct {
        std::string nom;
        bool opac, transparent;
    } casos[] = {
        {tvtest::W(transparent), false, true},
        {rgba("opac.png", 255, 255), true, false},
        {rgba("gairebe_opac.png", 255, 254), false, false},
        {rgba("gairebe_transparent.png", 0, 1), false, false},
        {tvtest::W(rgb), true, false},
        {tvtest::W(paleta), false, false},
        {tvtest::W(dir + "/falta.png"), false, false},
    };
    for (auto &c : casos) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(EsPNGOpac(c.nom.c_str()), c.opac);
        EXPECT_EQ(EsPNGTransparent(c.nom.c_str()), c.transparent);
    }
}

} // namespace
} // namespace jpeg_png_prova
