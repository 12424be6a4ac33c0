// Picture sizes chosen by the file's extension.
#pragma once

#include <cstdint>

// 0 done, 1 failure; an extension other than jpg, jpeg, gif, png or bmp gives 1 silently and leaves the
// outputs untouched.
int DonaMidesImatge(const char *nom, int32_t *amplada, int32_t *alcada);
// Width over height; 1.0 when the size cannot be had.
double DonaProporcioImatge(const char *nom);
