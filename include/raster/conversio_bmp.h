// Pictures (JPEG, GIF, PNG) written as 24-bit BMP files and back. The output is written beside its name and
// put in place only when whole: a conversion that fails leaves no output and an old file as it was.
#pragma once

#include "jpeg/conversio_imatges.h"

// The picture laid over the background colour (null: none) where it is transparent: a GIF's transparent
// index, a PNG's alpha below 25. The BMP name must end in "bmp". 0 done, 1 after a message.
int ConverteixImatgeABMP(const char *nom_bmp, const char *nom_imatge, const COLOR_RGB *fons);
// The BMP as JPEG (quality 75), GIF (a palette reduced from its colours) or PNG, chosen by the picture's
// extension; pixels of the transparent colour (null: none) become transparent in a GIF or PNG. 0 done, 1
// after a message.
int ConverteixBMPAImatge(const char *nom_imatge, const char *nom_bmp, const COLOR_RGB *transparent);
