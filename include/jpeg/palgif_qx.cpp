// Comparing palettes and completing them with built-in colours: see palgif_qx.h.
#include "jpeg/palgif_qx.h"

#include <cstdlib>
#include <cstring>

#include "general/missatge.h"

namespace {

// Appended in this order; black is there twice.
const unsigned char kColorsPerDefecte[30][3] = {
    {0, 0, 255},     {0, 255, 255},   {0, 255, 0},     {255, 255, 0},   {255, 0, 0},     {255, 0, 255},
    {191, 191, 191}, {0, 128, 255},   {128, 0, 255},   {0, 255, 128},   {128, 255, 0},   {255, 128, 0},
    {255, 0, 128},   {128, 255, 255}, {128, 128, 255}, {128, 255, 128}, {255, 128, 255}, {255, 128, 128},
    {255, 255, 128}, {128, 128, 128}, {0, 0, 128},     {0, 128, 128},   {0, 128, 0},     {128, 128, 0},
    {128, 0, 0},     {128, 0, 128},   {64, 64, 64},    {0, 0, 0},       {255, 255, 255}, {0, 0, 0},
};

} // namespace

int ComparaPaletes(unsigned char **a, int32_t nombre_a, int32_t transparencia_a, uint8_t index_a, unsigned char **b,
                   int32_t nombre_b, int32_t transparencia_b, uint8_t index_b)
{
    // Only zero or non-zero has a meaning for the caller: the sign gives no consistent order, as
    // other differences return plain 1.
    if (nombre_a != nombre_b) return nombre_a - nombre_b;
    // The flags are compared as truth values, so 1 and 2 agree; the index counts only when both
    // palettes are transparent.
    if ((transparencia_a != 0) != (transparencia_b != 0)) return 1;
    if (transparencia_a && index_a != index_b) return int(index_a) - int(index_b);
    // A count above 256 compares just 256 entries a row, and one of 0 or less compares none,
    // leaving the rows untouched.
    size_t n = nombre_a < 0 ? 0 : nombre_a > 256 ? 256 : size_t(nombre_a);
    for (int k = 0; k < 3; k++)
        if (n && memcmp(a[k], b[k], n) != 0) return 1;
    return 0;
}

int CompletaPaletaAmbColorsPerDefecte(unsigned char ***paleta, int32_t *nombre, const unsigned char *r,
                                      const unsigned char *g, const unsigned char *b, int32_t n,
                                      int32_t transparencia, uint8_t t)
{
    auto **files = static_cast<unsigned char **>(malloc(3 * sizeof(unsigned char *)));
    auto *bloc = static_cast<unsigned char *>(calloc(768, 1));
    // On failure neither output is written; free accepts whichever pointer is null.
    if (!files || !bloc) {
        free(files);
        free(bloc);
        MostraMissatgeErrorId(264);
        return 1;
    }
    for (int k = 0; k < 3; k++) files[k] = bloc + 256 * k;
    // The rows hold 256 entries whatever count the caller gives.
    int donats = n < 0 ? 0 : n > 256 ? 256 : n;
    memcpy(files[0], r, size_t(donats));
    memcpy(files[1], g, size_t(donats));
    memcpy(files[2], b, size_t(donats));
    int compte = donats;
    int afegits = 0;
    // With 240 given colours, 16 are appended and the other 14 go to the pass below. Up to 226
    // given colours leave room for all 30, and that pass does nothing.
    while (afegits < 30 && compte < 256) {
        for (int k = 0; k < 3; k++) files[k][compte] = kColorsPerDefecte[afegits][k];
        compte++;
        afegits++;
    }
    // The transparent entry is neither compared nor overwritten, so its index stays valid.
    auto salta = [&](int i) { return transparencia && i == t; };
    int s = 3; // grows over this whole pass, never reset
    for (int c = afegits; c < 30; c++) {
        const unsigned char *nou = kColorsPerDefecte[c];
        bool proper = false;
        // A built-in colour is skipped when a given one shares the top 4 bits of each channel: 250
        // matches 255 (both 15), but 127 does not match 128 (7 and 8).
        for (int i = 0; i < donats && !proper; i++)
            if (!salta(i) && (files[0][i] >> 4) == (nou[0] >> 4) && (files[1][i] >> 4) == (nou[1] >> 4) &&
                (files[2][i] >> 4) == (nou[2] >> 4))
                proper = true;
        if (proper) continue;
        bool posat = false;
        // This pass runs only with a full palette and at least 227 given colours. At s = 7 just
        // one bit a channel is compared, 8 classes in all, so a pair is found by then.
        while (!posat && s < 8) {
            for (int j = 0; j < donats && !posat; j++) {
                if (salta(j)) continue;
                // The first of the pair is a given colour; the second may be given, appended or
                // placed earlier in this pass. At s = 3, 10 and 15 match (both 1) while 16 does
                // not (2).
                for (int k = j + 1; k < compte && !posat; k++) {
                    if (salta(k)) continue;
                    if ((files[0][j] >> s) == (files[0][k] >> s) && (files[1][j] >> s) == (files[1][k] >> s) &&
                        (files[2][j] >> s) == (files[2][k] >> s)) {
                        // The later entry of the pair gives up its place, so the count stays at
                        // 256 and the earlier one still stands for both.
                        for (int q = 0; q < 3; q++) files[q][k] = nou[q];
                        posat = true;
                    }
                }
            }
            if (!posat) s++;
        }
    }
    *paleta = files;
    *nombre = compte;
    return 0;
}
