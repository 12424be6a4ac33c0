// Draws the pictures that the metadata templates ship with, at build time: the twelve 16 by 16 GIF pictures
// of the theme tree (blank spacers, tree lines and the icons of RELs, tables, fields and bands), and the
// 24 by 24 PNG pictures of the document sections ("pestanyes"), of the ISO topic categories
// ("topic_category") and of the INSPIRE themes ("IS"), each a coloured tile with a two-letter label.
//
//   fes_icones_md OUTPUT_FOLDER
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "us_eina.h"

namespace {

namespace fs = std::filesystem;

// Draws small pictures in memory, encodes them and writes them under the output folder. The theme
// tree's pictures are grids of palette indexes that GIF() encodes; the tiles are RGBA grids that
// FesTessel() paints from a label and a hue and PNG() encodes, with Tros() framing its chunks.
// main() walks the picture lists and passes the encoded bytes to Escriu(), which makes the folders
// it needs. A failed write is reported and the remaining pictures are still tried, but the exit
// status becomes 1.
bool Escriu(const fs::path &cami, const std::vector<uint8_t> &bytes)
{
    std::error_code ec;
    // The error is not looked at here: if the folder is missing, the fopen below fails and reports
    // it.
    fs::create_directories(cami.parent_path(), ec);
    FILE *f = std::fopen(cami.string().c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "fes_icones_md: cannot create %s\n", cami.string().c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands before "&& ok" so that the file is closed even after a short write, and its
    // result counts because buffered bytes may fail only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "fes_icones_md: cannot write %s\n", cami.string().c_str());
    return ok;
}

// ---- GIF pictures of the theme tree: 16 colours, colour 0 transparent ----

struct RGB {
    uint8_t r, g, b;
};
// Index 0 is declared transparent in GIF(), so its white does not show; index 11 is the same white
// but opaque, for the paper of tables and sheets. The table must keep 16 entries to match the
// header.
const RGB kPaleta[16] = {{255, 255, 255}, {0, 0, 0},       {128, 128, 128}, {64, 64, 64},
                         {40, 80, 170},   {150, 180, 230}, {40, 140, 60},   {200, 40, 40},
                         {230, 200, 40},  {240, 150, 40},  {20, 40, 100},   {255, 255, 255},
                         {170, 220, 170}, {220, 220, 220}, {100, 100, 200}, {180, 60, 160}};

struct Imatge16 {
    int ample, alt;
    std::vector<uint8_t> px; // colour indexes
    // Pixels go row by row and start at index 0, so whatever is not drawn stays transparent.
    Imatge16(int w, int h) : ample(w), alt(h), px(size_t(w * h), 0) {}
    void Posa(int x, int y, uint8_t c)
    {
        // Points outside the picture are dropped, since the index would otherwise land in another
        // row or outside px.
        if (x >= 0 && y >= 0 && x < ample && y < alt) px[size_t(y * ample + x)] = c;
    }
    // Both corners are included. Without a fill colour the inside is set to 0, which erases what
    // was drawn there before instead of leaving it.
    void Rectangle(int x0, int y0, int x1, int y1, uint8_t vora, int ple = -1)
    {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                Posa(x, y, (x == x0 || x == x1 || y == y0 || y == y1) ? vora : ple >= 0 ? uint8_t(ple) : 0);
    }
};

// Codes of 5 bits, a clear code before the table would need 6: plain to decode, and small enough here.
std::vector<uint8_t> GIF(const Imatge16 &im)
{
    std::vector<uint8_t> v = {'G', 'I', 'F', '8', '9', 'a'};
    auto u16 = [&](int x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); };
    u16(im.ample), u16(im.alt);
    // 0xF3 announces a global table whose low three bits, 3, mean 2^(3+1) = 16 colours.
    v.push_back(0xF3), v.push_back(0), v.push_back(0); // global table of 16 colours
    for (const RGB &c : kPaleta) v.push_back(c.r), v.push_back(c.g), v.push_back(c.b);
    v.insert(v.end(), {0x21, 0xF9, 4, 0x01, 0, 0, 0, 0}); // colour 0 transparent
    v.push_back(0x2C), u16(0), u16(0), u16(im.ample), u16(im.alt), v.push_back(0);
    v.push_back(4); // minimum code size
    std::vector<uint8_t> dades;
    uint32_t acumulat = 0;
    int bits = 0;
    // Codes are packed from the low bit up. At most 7 bits wait between calls, so 12 is the most
    // held at once: after codes 16 and 0 there are 10 bits, the byte 0x10 goes out and 2 remain.
    auto codi = [&](uint32_t c) {
        acumulat |= c << bits;
        bits += 5;
        while (bits >= 8) dades.push_back(uint8_t(acumulat)), acumulat >>= 8, bits -= 8;
    };
    // With 4-bit pixels the codes 0 to 15 are the colours themselves, 16 clears the decoder's
    // table and 17 ends the data.
    const uint32_t kNeteja = 16, kFi = 17;
    int des_de_neteja = 0;
    codi(kNeteja);
    for (uint8_t p : im.px) {
        // The decoder adds a table entry for each code after the first since a clear, from 18 up.
        // Twelve pixels take it to 28, short of the point where it would start reading 6-bit
        // codes.
        if (des_de_neteja == 12) codi(kNeteja), des_de_neteja = 0;
        codi(p);
        des_de_neteja++;
    }
    codi(kFi);
    if (bits > 0) dades.push_back(uint8_t(acumulat));
    // A sub-block's length is one byte, hence the cut at 255. A 16 by 16 picture makes 256 pixels
    // + 22 clears + 1 end = 279 codes, or 175 bytes, and fits in one.
    for (size_t i = 0; i < dades.size(); i += 255) {
        size_t n = std::min<size_t>(255, dades.size() - i);
        v.push_back(uint8_t(n));
        v.insert(v.end(), dades.begin() + long(i), dades.begin() + long(i + n));
    }
    // The empty sub-block ends the image data and 0x3B ends the file.
    v.push_back(0), v.push_back(0x3B);
    return v;
}

// A small table: a frame, a header row of the colour and grid lines.
Imatge16 Taula(uint8_t capcalera, int columna_marcada)
{
    Imatge16 im(16, 16);
    im.Rectangle(1, 2, 14, 13, 3, 11);
    for (int x = 2; x < 14; x++)
        for (int y = 3; y < 6; y++) im.Posa(x, y, capcalera);
    for (int y = 6; y < 13; y++)
        for (int x : {5, 9}) im.Posa(x, y, 2);
    for (int x = 2; x < 14; x++)
        for (int y : {8, 10}) im.Posa(x, y, 2);
    // The grid's vertical lines are at 5 and 9, so a mark starting at 6 fills 6 to 8, exactly one
    // column. It is painted last to cover the horizontal lines; a negative value marks none.
    if (columna_marcada >= 0)
        for (int y = 6; y < 13; y++)
            for (int x = columna_marcada; x < columna_marcada + 3; x++) im.Posa(x, y, capcalera);
    return im;
}

std::vector<std::pair<std::string, Imatge16>> IconesArbre()
{
    std::vector<std::pair<std::string, Imatge16>> v;
    v.emplace_back("blanc.gif", Imatge16(16, 16));
    v.emplace_back("blanc1p1.gif", Imatge16(1, 1));
    Imatge16 banda(16, 16);
    banda.Rectangle(2, 2, 13, 13, 3);
    for (int y = 3; y < 13; y++)
        for (int x = 3; x < 13; x++) banda.Posa(x, y, (x + y) % 4 < 2 ? 2 : 13);
    v.emplace_back("ico_banda.gif", banda);
    v.emplace_back("ico_camp_dbf.gif", Taula(4, 6));
    v.emplace_back("ico_camp_odbc.gif", Taula(6, 6));
    v.emplace_back("ico_dbf.gif", Taula(4, -1));
    Imatge16 multi(16, 16);
    // Painted from back to front: each rectangle covers part of the one before it.
    multi.Rectangle(6, 1, 14, 9, 10, 4);
    multi.Rectangle(4, 3, 12, 11, 3, 6);
    multi.Rectangle(1, 6, 9, 14, 1, 7);
    v.emplace_back("ico_multibanda.gif", multi);
    Imatge16 odbc(16, 16);
    for (int y = 2; y <= 13; y++)
        for (int x = 3; x <= 12; x++) odbc.Posa(x, y, (x == 3 || x == 12) ? 3 : 12);
    for (int x = 4; x <= 11; x++) odbc.Posa(x, 2, 3), odbc.Posa(x, 13, 3), odbc.Posa(x, 6, 6), odbc.Posa(x, 10, 6);
    v.emplace_back("ico_odbc.gif", odbc);
    Imatge16 rel(16, 16);
    rel.Rectangle(3, 1, 12, 14, 3, 11);
    // The diagonal from (12,1) to (10,3) and the upright at x = 10 draw the sheet's folded corner.
    for (int i = 0; i < 3; i++) rel.Posa(12 - i, 1 + i, 2), rel.Posa(10, 1 + i, 2);
    for (int y : {5, 7, 9, 11})
        for (int x = 5; x < 11; x++) rel.Posa(x, y, 4);
    v.emplace_back("ico_rel.gif", rel);
    Imatge16 bifurca(16, 16), canto(16, 16), vertical(16, 16);
    // The lines reach the picture's edges so that those of neighbouring cells join up; the corner
    // piece stops at row 7, with nothing below.
    for (int y = 0; y < 16; y++) bifurca.Posa(7, y, 2), vertical.Posa(7, y, 2);
    for (int y = 0; y <= 7; y++) canto.Posa(7, y, 2);
    for (int x = 7; x < 16; x++) bifurca.Posa(x, 7, 2), canto.Posa(x, 7, 2);
    v.emplace_back("l_bifurca.gif", bifurca);
    v.emplace_back("l_canto.gif", canto);
    v.emplace_back("l_vertical.gif", vertical);
    return v;
}

// ---- PNG tiles with a two-letter label ----

// Letters of 3 by 5 pixels, one row of three bits per line, the top row first.
const uint16_t kLletres[26] = {
    0x2BED, 0x6BAE, 0x3923, 0x6B6E, 0x79A7, 0x79A4, 0x396B, 0x5BED, 0x7497, 0x126A, 0x5BAD, 0x4927, 0x5FED,
    0x6B6D, 0x2B6A, 0x6BA4, 0x2B73, 0x6BAD, 0x388E, 0x7492, 0x5B6F, 0x5B6A, 0x5BFD, 0x5AAD, 0x5A92, 0x72A7};

struct Tessel {
    static constexpr int kMida = 24;
    // Indexed by row, then column. Zero filled, so unpainted pixels have alpha 0.
    uint8_t px[kMida][kMida][4] = {};
};

Tessel FesTessel(const std::string &etiqueta, double to)
{
    Tessel t;
    // The tile's colour from its hue; a darker frame; rounded corners left transparent.
    auto hsv = [](double h, double s, double v, uint8_t *c) {
        // i is the sixth of the colour wheel and f the position inside it. Hue 0 with the inner
        // values 0.55 and 0.85 gives 216, 97, 97.
        double r = 0, g = 0, b = 0, i = int(h * 6), f = h * 6 - i, p = v * (1 - s), q = v * (1 - f * s),
               u = v * (1 - (1 - f) * s);
        switch (int(i) % 6) {
        case 0: r = v, g = u, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = u; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = u, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
        c[0] = uint8_t(r * 255), c[1] = uint8_t(g * 255), c[2] = uint8_t(b * 255), c[3] = 255;
    };
    const int n = Tessel::kMida;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            // Three pixels of each 2 by 2 corner are left out; the fourth, such as (1,1), is
            // painted as frame below so that the outline stays joined.
            bool cantonada = (x < 2 || x > n - 3) && (y < 2 || y > n - 3) && !((x == 1 || x == n - 2) && (y == 1 || y == n - 2));
            if (cantonada) continue;
            bool vora = x == 0 || y == 0 || x == n - 1 || y == n - 1 || ((x == 1 || x == n - 2) && (y == 1 || y == n - 2));
            hsv(to, vora ? 0.8 : 0.55, vora ? 0.45 : 0.85, t.px[y][x]);
        }
    // The label in white, each letter pixel drawn 2 by 2.
    const int ample = int(etiqueta.size()) * 8 - 2, x0 = (n - ample) / 2, y0 = (n - 10) / 2;
    for (size_t k = 0; k < etiqueta.size(); k++) {
        char c = etiqueta[k];
        // Other characters have no drawing but still take up their 8 pixels.
        if (c < 'A' || c > 'Z') continue;
        // Bit 14 is the top left pixel and bit 0 the bottom right; row 1, column 2 is bit 14 - 3 -
        // 2 = 9.
        uint16_t bits = kLletres[c - 'A'];
        for (int fila = 0; fila < 5; fila++)
            for (int col = 0; col < 3; col++)
                if (bits >> (14 - fila * 3 - col) & 1)
                    for (int dy = 0; dy < 2; dy++)
                        for (int dx = 0; dx < 2; dx++) {
                            uint8_t *p = t.px[y0 + fila * 2 + dy][x0 + int(k) * 8 + col * 2 + dx];
                            p[0] = p[1] = p[2] = p[3] = 255;
                        }
    }
    return t;
}

// PNG stores its numbers high byte first, unlike the GIF ones above: 24 becomes 0, 0, 0, 24.
void U32BE(std::vector<uint8_t> &v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

void Tros(std::vector<uint8_t> &v, const char *tipus, const std::vector<uint8_t> &dades)
{
    U32BE(v, uint32_t(dades.size()));
    // The checksum covers the type and the data but not the length, so those two are joined first.
    // The type must have four characters.
    std::vector<uint8_t> t(tipus, tipus + 4);
    t.insert(t.end(), dades.begin(), dades.end());
    v.insert(v.end(), t.begin(), t.end());
    U32BE(v, uint32_t(crc32(0, t.data(), uInt(t.size()))));
}

std::vector<uint8_t> PNG(const Tessel &t)
{
    const int n = Tessel::kMida;
    std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> capcalera;
    U32BE(capcalera, n), U32BE(capcalera, n);
    capcalera.insert(capcalera.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA
    Tros(v, "IHDR", capcalera);
    std::vector<uint8_t> files;
    for (int y = 0; y < n; y++) {
        // Every row needs its own filter byte, which makes 24 * (1 + 96) = 2328 bytes before
        // compression.
        files.push_back(0); // no filter
        files.insert(files.end(), &t.px[y][0][0], &t.px[y][0][0] + n * 4);
    }
    // mida goes in as the room available and comes back as the length used, to which the buffer is
    // then cut.
    uLongf mida = compressBound(uLong(files.size()));
    std::vector<uint8_t> z(mida);
    if (compress2(z.data(), &mida, files.data(), uLong(files.size()), 9) != Z_OK) return {};
    z.resize(mida);
    Tros(v, "IDAT", z);
    Tros(v, "IEND", {});
    return v;
}

struct Rajola {
    const char *fitxer, *etiqueta;
};

// The position in the list sets a tile's hue, so adding or moving an entry recolours others in the
// same group.
const Rajola kSeccions[] = {{"metadata", "MD"},      {"identification", "ID"}, {"overview", "OV"},
                            {"refsystem", "RS"},     {"extent", "EX"},         {"attributedata", "AD"},
                            {"lineage", "LI"},       {"distribution", "DI"}};
const Rajola kCategories[] = {
    {"desconegut", "NA"}, {"farming", "FA"},   {"biota", "BI"},         {"boundaries", "BO"}, {"climate", "CL"},
    {"economy", "EC"},    {"elevation", "EL"}, {"environment", "EN"},   {"information", "IN"}, {"health", "HE"},
    {"imagery", "IM"},    {"military", "MI"},  {"waters", "WA"},        {"location", "LO"},   {"oceans", "OC"},
    {"cadastre", "CA"},   {"society", "SO"},   {"structure", "ST"},     {"transportation", "TR"},
    {"utilities", "UT"}};
// Each code serves as both file name and label.
const char *const kTemesINSPIRE[] = {"AD", "AU", "AF", "AM", "AC", "BR", "BU", "CP", "RS", "EL", "ER", "EF",
                                     "GG", "GN", "GE", "HB", "HH", "HY", "LC", "LU", "MF", "MR", "NZ", "OF",
                                     "OI", "PD", "PF", "PS", "SR", "SO", "SD", "SU", "TN", "US"};

} // namespace

int main(int argc, char **argv)
{
    const char us[] = "usage: fes_icones_md OUTPUT_FOLDER\n";
    if (einaus::DemanaUs(argc, argv, us, argc)) return 2;
    if (argc != 2) {
        std::fputs(us, stderr);
        return 2;
    }
    const fs::path sortida = argv[1];
    bool ok = true;
    // Escriu() stands before "&& ok" so that an earlier failure does not skip it.
    for (const auto &[nom, im] : IconesArbre()) ok = Escriu(sortida / nom, GIF(im)) && ok;
    const size_t ns = sizeof kSeccions / sizeof kSeccions[0], nc = sizeof kCategories / sizeof kCategories[0],
                 ni = sizeof kTemesINSPIRE / sizeof kTemesINSPIRE[0];
    // i / ns stays below 1, so the last hue does not come round to the first: the third of the 8
    // sections gets 0.25.
    for (size_t i = 0; i < ns; i++)
        ok = Escriu(sortida / "pestanyes" / (std::string(kSeccions[i].fitxer) + ".png"),
                    PNG(FesTessel(kSeccions[i].etiqueta, double(i) / ns))) && ok;
    for (size_t i = 0; i < nc; i++)
        ok = Escriu(sortida / "topic_category" / (std::string(kCategories[i].fitxer) + ".png"),
                    PNG(FesTessel(kCategories[i].etiqueta, double(i) / nc))) && ok;
    for (size_t i = 0; i < ni; i++)
        ok = Escriu(sortida / "IS" / (std::string(kTemesINSPIRE[i]) + ".png"),
                    PNG(FesTessel(kTemesINSPIRE[i], double(i) / ni))) && ok;
    return ok ? 0 : 1;
}
