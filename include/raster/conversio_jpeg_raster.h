// JPEG files decoded into ".img" rasters documented by a REL of their own (one grey band, one band of
// palette indices with its palette file, or three band files for red, green and blue), or into a BMP or a
// GIF.
#pragma once

#include <cstdint>

// Flags of ConverteixJPEGARaster.
#define JPEG_RASTER_GRIS 0x004
#define JPEG_RASTER_PALETA_EXISTENT 0x100
#define JPEG_RASTER_SENSE_SUAVITZAT 0x200
#define JPEG_RASTER_UNA_PASSADA 0x400
#define JPEG_RASTER_SENSE_LLINATGE 0x1000

// The output's extension chooses ".img", ".bmp" or ".gif". For ".img", the second name is a palette to
// write (".p25", ".dbf"; the band then holds palette indices of at most n_colors colours, 256 when 0), or the
// green band file (".img", the third name being the blue one); without it the band is grey. The picture is
// scaled by numerador / denominador as the JPEG library scales. With JPEG_RASTER_PALETA_EXISTENT the ".p25"
// given is the quantiser's colour map and stays as it is. A JPEG in strips is read whole, at full size, into
// one grey band or three bands (colour quantisation and grey conversion of strips are refused as not
// implemented). The input's REL, when it has one, becomes the output's; otherwise the input's world file
// places the new one. Band files are RLE bytes with their row index. Every file is written beside its name
// and put in place when the whole conversion is done. 0 done, 1 after a message.
int ConverteixJPEGARaster(const char *nom_jpeg, const char *nom_sortida, const char *segon, const char *tercer,
                          int32_t n_colors, int32_t numerador, int32_t denominador, uint32_t flags);
