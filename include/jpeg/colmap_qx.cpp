// Colour maps read from GIF, PPM and text files for a quantised decoding: see bmpmod_qx.h.
#include <cstdlib>
#include <cstring>

#include <jerror.h>

#include "general/missatge.h"
#include "jpeg/bmpmod_qx.h"

namespace {

// Adds a colour unless an equal one is in the map already; the 257th distinct one is refused.
void AfegeixColor(j_decompress_ptr cinfo, int r, int g, int b)
{
    // The map has one row per component, so colour i is the column mapa[0][i], mapa[1][i],
    // mapa[2][i].
    JSAMPARRAY mapa = cinfo->colormap;
    int n = cinfo->actual_number_of_colors;
    for (int i = 0; i < n; i++)
        if (mapa[0][i] == r && mapa[1][i] == g && mapa[2][i] == b) return;
    if (n >= 256) ErrorJPEGLlibreria(reinterpret_cast<j_common_ptr>(cinfo), JERR_QUANT_MANY_COLORS, 256);
    mapa[0][n] = JSAMPLE(r);
    mapa[1][n] = JSAMPLE(g);
    mapa[2][n] = JSAMPLE(b);
    cinfo->actual_number_of_colors = n + 1;
}

[[noreturn]] void MapaInvalid(j_decompress_ptr cinfo)
{
    ErrorJPEGQX(reinterpret_cast<j_common_ptr>(cinfo), JERR_BAD_CMAP_FILE);
}

// The caller has already consumed the 'G', so twelve more bytes complete the thirteen that come
// before the global colour table.
void LlegeixMapaGIF(j_decompress_ptr cinfo, FILE *f)
{
    uint8_t cap[13];
    cap[0] = 'G';
    if (fread(cap + 1, 1, 12, f) != 12) MapaInvalid(cinfo);
    if (cap[1] != 'I' || cap[2] != 'F' || !(cap[10] & 0x80)) MapaInvalid(cinfo);
    // The low three bits give the table size: 0 means 2 entries and 7 means 256, so a GIF table
    // cannot overflow the map.
    int n = 2 << (cap[10] & 7);
    for (int i = 0; i < n; i++) {
        uint8_t rgb[3];
        if (fread(rgb, 1, 3, f) != 3) MapaInvalid(cinfo);
        AfegeixColor(cinfo, rgb[0], rgb[1], rgb[2]);
    }
}

// A comment is read through its line break and that break is returned in its place, so
// LlegeixEnterPPM takes a comment for a blank.
int LlegeixCaracterPPM(j_decompress_ptr cinfo, FILE *f)
{
    int c = getc(f);
    if (c == '#')
        do
            c = getc(f);
        while (c != '\n' && c != EOF);
    if (c == EOF) MapaInvalid(cinfo);
    return c;
}

// A decimal number after blanks, tabs, line breaks and comments; the value saturates instead of wrapping.
unsigned LlegeixEnterPPM(j_decompress_ptr cinfo, FILE *f)
{
    int c;
    do
        c = LlegeixCaracterPPM(cinfo, f);
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    if (c < '0' || c > '9') MapaInvalid(cinfo);
    unsigned v = unsigned(c - '0');
    // With v below 100000000 one more digit gives at most 999999999, which fits; later digits are
    // consumed but not added. The character that ends the number is consumed too, so in a '6' file
    // the samples start right after the single blank that follows the maximum.
    while ((c = getc(f)) >= '0' && c <= '9')
        if (v < 100000000u) v = v * 10 + unsigned(c - '0');
    if (c == '#') ungetc(c, f);
    return v;
}

void LlegeixMapaPPM(j_decompress_ptr cinfo, FILE *f)
{
    int tipus = getc(f);
    if (tipus != '3' && tipus != '6') MapaInvalid(cinfo);
    unsigned amplada = LlegeixEnterPPM(cinfo, f);
    unsigned alcada = LlegeixEnterPPM(cinfo, f);
    unsigned maxim = LlegeixEnterPPM(cinfo, f);
    // Samples go into the map without rescaling, hence the single accepted maximum.
    if (amplada == 0 || alcada == 0 || maxim != 255) MapaInvalid(cinfo);
    // Sides read from the file bound nothing: a colour that is not there is an error at once.
    for (unsigned long long i = 0, n = (unsigned long long)amplada * alcada; i < n; i++) {
        int rgb[3];
        for (int k = 0; k < 3; k++) {
            if (tipus == '3')
                rgb[k] = int(LlegeixEnterPPM(cinfo, f));
            else {
                rgb[k] = getc(f);
                if (rgb[k] == EOF) MapaInvalid(cinfo);
            }
        }
        AfegeixColor(cinfo, rgb[0], rgb[1], rgb[2]);
    }
}

void LlegeixMapaText(j_decompress_ptr cinfo, FILE *f)
{
    // The character consumed to tell the format belongs to the first line.
    rewind(f);
    char linia[80];
    bool alguna = false;
    while (fgets(linia, sizeof linia, f)) {
        unsigned r, g, b;
        // The leading number is parsed but not counted, hence 3. The shortest valid line, "0 1 2
        // 3", has 7 characters. The first line that does not match ends the map, which is an error
        // only if no colour came before it.
        if (strlen(linia) < 7 || sscanf(linia, "%*u %u %u %u", &r, &g, &b) != 3) break;
        alguna = true;
        AfegeixColor(cinfo, int(r & 0xFF), int(g & 0xFF), int(b & 0xFF));
    }
    if (!alguna) MapaInvalid(cinfo);
}

} // namespace

void read_color_map_qx(j_decompress_ptr cinfo, FILE *f, const char *nom)
{
    j_common_ptr c = reinterpret_cast<j_common_ptr>(cinfo);
    // Three rows of 256 samples from the image pool, which the library releases with the image.
    // The count must be 0 before the first AfegeixColor, which searches and appends by it.
    cinfo->colormap = (*cinfo->mem->alloc_sarray)(c, JPOOL_IMAGE, 256, 3);
    cinfo->actual_number_of_colors = 0;
    if (!f) {
        (void)nom;
        MostraMissatgeErrorId(508);
        return;
    }
    int primer = getc(f);
    if (primer == 'G')
        LlegeixMapaGIF(cinfo, f);
    else if (primer == 'P')
        LlegeixMapaPPM(cinfo, f);
    else
        LlegeixMapaText(cinfo, f);
}
