// Picture sizes chosen by the file's extension.
#pragma once

#include <cstdint>

// 0 done, 1 failure; an extension other than jpg, jpeg, gif, png or bmp gives 1 silently and leaves the
// outputs untouched.
int DonaMidesImatge(const char *nom, int32_t *amplada, int32_t *alcada);
// Width over height; 1.0 when the size cannot be had.
double DonaProporcioImatge(const char *nom);
// Writes a PNG of width x height pixels, all 0, 0, 0 with alpha 0, beside its name and put in place when
// whole. False, without a message, when it could not be written whole (an older file is then left as it was).
bool EscriuPNGTransparent(const char *nom, uint32_t amplada, uint32_t alcada);
// True when every pixel of the PNG has alpha 255 (EsPNGOpac) or 0 (EsPNGTransparent), as the RGBA reader
// gives it: an image without alpha and without tRNS is opaque. An unreadable file is neither.
bool EsPNGOpac(const char *nom);
bool EsPNGTransparent(const char *nom);
