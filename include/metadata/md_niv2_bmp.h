// What the metadata takes from a BMP image's header.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

struct CAPCALERA_BMP {
    bool os2 = false;      // the 12-byte header form
    int32_t columnes = 0;
    int32_t files = 0;
    uint16_t bits = 0;     // bits per pixel
    uint32_t compressio = 0;
    int32_t bandes = 1;
    int8_t tipus = 0;      // data-type code of the raster ("bit" 0, "byte" 1, "4 bits" 20, RLE forms negative)
    uint8_t color = 1;     // 0 for the three bands of a 24-bit image
    double dpi = 0;        // scanning resolution from the horizontal density (Windows form only)
    uint8_t te_dpi = 0;
};

// Reads and checks the header: 0, or 1 after the message that says why (messages 3, 20, 141, 143, 145
// and 251; none for a null argument).
int DonaCapcaleraBMP(const char *fitxer, CAPCALERA_BMP *capcalera);
