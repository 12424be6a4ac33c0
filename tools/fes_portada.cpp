// Draws the installer's splash picture: a 533 by 295 pixel, 24-bit BMP of our own making (a sky over
// contoured hills with a graticule), written at build time into the installer's embedded package.
//
//   fes_portada OUTPUT.bmp
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "us_eina.h"

namespace {

// Composes the whole picture in memory and writes it in one go, so a wrong command line never
// touches the output. main appends the headers to a byte vector, then calls Pixel for every
// position and appends its colour as three bytes. Pixel turns the position into fractions of the
// width and height, takes the land's height from Relleu below the horizon, and mixes its colours
// with Barreja.
constexpr int kAmple = 533, kAlt = 295;

// Low byte first, as BMP stores its numbers; U32 relies on this by sending the low half before the
// high one.
void U16(std::vector<uint8_t> &v, uint32_t x) { v.push_back(uint8_t(x)), v.push_back(uint8_t(x >> 8)); }
void U32(std::vector<uint8_t> &v, uint32_t x) { U16(v, x & 0xFFFF), U16(v, x >> 16); }

struct Color {
    double r, g, b;
};

// t = 0 gives a and t = 1 gives b; t is not limited here, so callers keep it within 0 to 1.
Color Barreja(Color a, Color b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// The height of the land at a point: a few smooth hills.
double Relleu(double x, double y)
{
    return 0.55 * std::exp(-((x - 0.25) * (x - 0.25) + (y - 0.75) * (y - 0.75)) * 18) +
           0.45 * std::exp(-((x - 0.7) * (x - 0.7) + (y - 0.85) * (y - 0.85)) * 12) +
           0.25 * std::sin(x * 9.0) * 0.2 + 0.1 * y;
}

Color Pixel(int px, int py)
{
    double x = double(px) / kAmple, y = double(py) / kAlt; // y grows downwards
    double horitzo = 0.45 + 0.08 * std::sin(x * 6.0) + 0.05 * std::sin(x * 17.0 + 1.0);
    Color c;
    if (y < horitzo) {
        c = Barreja({40, 90, 160}, {200, 225, 245}, y / horitzo);
        // Scaling the vertical distance by kAlt / kAmple measures both axes in picture widths, so
        // the sun is round: 0.05 is about 27 pixels.
        double sol = std::hypot(x - 0.8, (y - 0.18) * kAlt / kAmple);
        if (sol < 0.05) c = Barreja({255, 240, 170}, c, sol / 0.05 * 0.3);
    } else {
        double h = Relleu(x, y);
        c = Barreja({70, 130, 60}, {190, 170, 110}, std::fmin(1.0, std::fmax(0.0, h)));
        double nivell = h * 12.0;
        // Twelve levels per unit of height: h = 0.5 gives 6.0 and is on a line, h = 0.52 gives
        // 6.24 and is not.
        if (std::fabs(nivell - std::round(nivell)) < 0.06) c = Barreja(c, {90, 60, 30}, 0.6); // contour lines
    }
    if (px % 60 == 0 || py % 60 == 0) c = Barreja(c, {255, 255, 255}, 0.25); // graticule
    // Comes last so that the frame covers the graticule lines at row and column 0.
    if (py < 4 || py >= kAlt - 4 || px < 4 || px >= kAmple - 4) c = {20, 40, 80};  // frame
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    const char us[] = "usage: fes_portada OUTPUT.bmp\n";
    if (einaus::DemanaUs(argc, argv, us, argc)) return 2;
    if (argc != 2) {
        std::fputs(us, stderr);
        return 2;
    }
    // BMP rows fill whole groups of 4 bytes: 533 * 3 = 1599 rounds up to 1600, so dades is 472000.
    const uint32_t fila = (kAmple * 3 + 3) / 4 * 4, dades = fila * kAlt;
    std::vector<uint8_t> v;
    v.push_back('B'), v.push_back('M');
    U32(v, 14 + 40 + dades);
    U32(v, 0);
    U32(v, 14 + 40);
    U32(v, 40);
    U32(v, kAmple);
    U32(v, kAlt);
    U16(v, 1);
    U16(v, 24);
    U32(v, 0);
    U32(v, dades);
    U32(v, 2835);
    U32(v, 2835);
    U32(v, 0);
    U32(v, 0);
    for (int y = kAlt - 1; y >= 0; y--) { // bottom-up rows
        size_t inici = v.size();
        for (int x = 0; x < kAmple; x++) {
            Color c = Pixel(x, y);
            auto canal = [](double d) { return uint8_t(d < 0 ? 0 : d > 255 ? 255 : std::lround(d)); };
            // BMP keeps each pixel as blue, green, red.
            v.push_back(canal(c.b)), v.push_back(canal(c.g)), v.push_back(canal(c.r));
        }
        while (v.size() - inici < fila) v.push_back(0);
    }
    FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(v.data(), 1, v.size(), f) != v.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "fes_portada: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
