// Small TIFF files written with libtiff for the tests of the TIFF header readers, and their fixture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tiffio.h>

#include "testenv.h"
#include "../general/obre_taules.h"

namespace libtif_prova {

// Writes one-strip TIFF files and pairs each with the answers a header reader must give for it. A
// row of casos holds both the tag values that FesTIFF writes and the literal code and dpi to
// compare with the reader's answer. The ImatgesTIFF fixture supplies the folder for the files.
struct CasTIFF {
    const char *nom;
    uint16_t mostres, bits, format; // format 0: no SampleFormat tag
    uint16_t unitat;                // 0: no ResolutionUnit tag
    float res_x, res_y;
    int8_t codi;                    // the product's data-type code (literal)
    double dpi_x, dpi_y;            // literal
};

inline void FesTIFF(const std::string &cami, const CasTIFF &c, uint32_t w, uint32_t h)
{
    TIFF *t = TIFFOpen(cami.c_str(), "w");
    // A failed ASSERT leaves only this function, so a caller goes on without a file unless it
    // checks for a fatal failure.
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.mostres);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
    if (c.format) TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, c.format);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.mostres == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    // All h rows go in strip 0, which is why the one write below completes the image.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    if (c.unitat) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, c.unitat);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, c.res_x);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, c.res_y);
    }
    // Bits are rounded up to whole bytes: 2 x 2 RGB pixels of 8 bits take 2 * 2 * 3 * 1 = 12
    // bytes.
    std::vector<unsigned char> dades(size_t(w) * h * c.mostres * ((c.bits + 7) / 8), 3);
    TIFFWriteEncodedStrip(t, 0, dades.data(), tmsize_t(dades.size()));
    TIFFClose(t);
}

// Dots per centimetre are multiplied by 2.54, so 100 and 50 give 254 and 127; RESUNIT_NONE gives
// 0, like a file with no unit.
inline const CasTIFF casos[] = {
    {"u8.tif", 1, 8, SAMPLEFORMAT_UINT, RESUNIT_INCH, 300, 200, 15, 300, 200},
    {"u16.tif", 1, 16, SAMPLEFORMAT_UINT, RESUNIT_CENTIMETER, 100, 50, 55, 254, 127},
    {"u16_sense_format.tif", 1, 16, 0, RESUNIT_NONE, 100, 100, 55, 0, 0},
    {"s16.tif", 1, 16, SAMPLEFORMAT_INT, 0, 0, 0, 25, 0, 0},
    {"s32.tif", 1, 32, SAMPLEFORMAT_INT, 0, 0, 0, 35, 0, 0},
    {"f32.tif", 1, 32, SAMPLEFORMAT_IEEEFP, 0, 0, 0, 45, 0, 0},
    {"f64.tif", 1, 64, SAMPLEFORMAT_IEEEFP, 0, 0, 0, 85, 0, 0},
    // No code of their own size holds these: the smallest kind that holds every value.
    {"u32.tif", 1, 32, SAMPLEFORMAT_UINT, 0, 0, 0, 85, 0, 0},
    {"s8.tif", 1, 8, SAMPLEFORMAT_INT, 0, 0, 0, 25, 0, 0},
    {"rgb.tif", 3, 8, SAMPLEFORMAT_UINT, RESUNIT_INCH, 72, 72, 15, 72, 72},
};

class ImatgesTIFF : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtest::ObreTaulesMissatges();
        tvtest::ResetUser();
        dir = tvtest::NewFolder("tiff");
    }
    std::string dir;
};

} // namespace libtif_prova
