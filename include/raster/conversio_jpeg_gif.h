// Rasters and pictures converted to JPEG and GIF: a byte band in memory seen through a palette to GIF; an
// ".img" band through a palette (or grey), three byte ".img" bands as red, green and blue, a BMP or a GIF
// to JPEG, one stream or in strips, documented by a REL of its own; an ".img" band or a GIF to GIF.
//
// Values reach palette indices by the band's linear map onto the palette (from the minimum and maximum of the band
// documentation), NODATA cells take the palette's NODATA entry (the last of value -1, else the last
// entry) and the others are kept off it. The output is written beside its name and put in place only when
// whole: a conversion that fails leaves no output and an old file whole.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// Flags of ConverteixJPEG (0x10 also of ConverteixRasterAGIF).
#define CONVERSIO_JPEG_OPTIMITZAT 0x01
#define CONVERSIO_JPEG_PROGRESSIU 0x02
#define CONVERSIO_JPEG_GRIS 0x04
#define CONVERSIO_JPEG_SENSE_DOCUMENTACIO 0x08
#define CONVERSIO_JPEG_FITXER_MON 0x10
#define CONVERSIO_JPEG_SENSE_AVIS_BANDES 0x40
#define CONVERSIO_JPEG_SENSE_LLINATGE 0x1000

// The band's bytes (rows from the top, columns bytes each) of band `banda` of the metadata as a GIF,
// transparent at the NODATA index when the band has NODATA. minim and maxim, when real, replace the band's.
// A name that is not a GIF's: message 416 and 0 with nothing written. 0 done, 1 after a message.
int ConverteixRasterAGIF(const char *nom_gif, const unsigned char *bytes, const char *nom_paleta, METADADES_CAPA *md,
                         uint32_t banda, double minim, double maxim, double factor_densitat,
                         const char *extensio_georef, uint32_t flags);

// The input by its extension ("img", "bmp", "gif") to a JPEG, or to a GIF when the output's extension is
// "gif". For an ".img" input the second name is the green band file when it is an ".img" (the third then
// the blue one), else a palette file. files_per_franja of 2 or more writes strips with their row index,
// after the content of copia_davant when given. 0 done, 1 after a message.
int ConverteixJPEG(const char *nom_sortida, const char *nom_entrada, const char *segon, const char *tercer, double minim,
                   double maxim, uint16_t qualitat, double factor_densitat, const char *extensio_georef,
                   int32_t files_per_franja, const char *copia_davant, uint32_t flags);
