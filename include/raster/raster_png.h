// A documented ".img" raster turned into a PNG picture with a REL of its own, so that the PNG serves as a
// three-band (red, green, blue) raster layer. Cells holding the band's NODATA become transparent pixels.
#pragma once

#include <cstdint>

// Flags of ConverteixRasterAPNG: the process is not recorded in the lineage of the new documentation.
#define RASTER_PNG_SENSE_LLINATGE 0x01

// Composition mode with three band files (red = primer, green = segon, blue = tercer); palette mode with a
// band and a palette file (segon, tercer null); grey mode with a band alone. minim and maxim, when real,
// replace the band's own range for the scaling of non-byte values; minim > maxim leaves them unscaled.
// extensio_georef, when given, writes a world file of that extension beside the PNG. 0 done; 1 after the
// message, with no PNG left behind by the failed export.
int ConverteixRasterAPNG(const char *nom_png, const char *primer, const char *segon, const char *tercer,
                         double minim, double maxim, const char *extensio_georef, uint32_t flags);
