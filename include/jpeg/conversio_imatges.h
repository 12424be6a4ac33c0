// What the picture conversions share: the colour handed to them, the 64 levels that colour histograms and
// nearest-colour tables count in, and the kind of a picture by its name's extension.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include "general/textcomu.h"

// Red in the lowest byte, then green, then blue; the fourth byte is not used.
typedef uint32_t COLOR_RGB;

inline uint8_t VermellRGB(COLOR_RGB c) { return uint8_t(c & 0xFF); }
inline uint8_t VerdRGB(COLOR_RGB c) { return uint8_t((c >> 8) & 0xFF); }
inline uint8_t BlauRGB(COLOR_RGB c) { return uint8_t((c >> 16) & 0xFF); }

// A component 0..255 as a level 0..63 (truncated), and a level back as a component (rounded).
constexpr double kFactorNivells64 = 63.0 / 255.0;
inline int ANivell64(uint8_t c) { return int(c * kFactorNivells64); }
inline uint8_t DeNivell64(int l) { return uint8_t(std::lround(l / kFactorNivells64)); }
// Cell of a level triple in a 64 x 64 x 64 table, red outermost.
inline uint32_t CellaNivells64(int r, int g, int b) { return (uint32_t(r) << 12) | (uint32_t(g) << 6) | uint32_t(b); }

// Kinds of picture by extension: "jpg" or "jpeg", "png", "gif", "bmp", "img" (any case).
enum TIPUS_IMATGE { IMATGE_ALTRE, IMATGE_JPEG, IMATGE_PNG, IMATGE_GIF, IMATGE_BMP, IMATGE_IMG };
// The extension after the last '.' of the last name of the path; longer than 8 characters, or none, is
// no known kind.
inline TIPUS_IMATGE DonaTipusImatge(const char *nom)
{
    const char *punt = nom ? strrchr(nom, '.') : nullptr;
    if (!punt || strpbrk(punt, "\\/") || strlen(punt + 1) > 8) return IMATGE_ALTRE;
    const char *ext = punt + 1;
    if (IgualsSenseMajuscules(ext, "jpg") || IgualsSenseMajuscules(ext, "jpeg")) return IMATGE_JPEG;
    if (IgualsSenseMajuscules(ext, "png")) return IMATGE_PNG;
    if (IgualsSenseMajuscules(ext, "gif")) return IMATGE_GIF;
    if (IgualsSenseMajuscules(ext, "bmp")) return IMATGE_BMP;
    if (IgualsSenseMajuscules(ext, "img")) return IMATGE_IMG;
    return IMATGE_ALTRE;
}
