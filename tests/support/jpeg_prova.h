// Small JPEG pictures made with libjpeg itself for the tests that read them: every sample of one value, grey
// or RGB, with the density that libjpeg writes by default or one given. libjpeg's headers are Linux-only
// in the tests: so are the files that include this one.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace tvtest {

// The JFIF density: unit 0 (none, an aspect ratio), 1 (dots per inch) or 2 (dots per centimetre).
struct DensitatJPEG {
    int unitat, dx, dy;
};

inline void FesJPEGProva(const std::string &cami, int w, int h, int components, int mostra = 90,
                         const DensitatJPEG *densitat = nullptr)
{
    FILE *f = fopen(cami.c_str(), "wb");
    ASSERT_TRUE(f) << cami;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    if (densitat) {
        c.density_unit = UINT8(densitat->unitat);
        c.X_density = UINT16(densitat->dx);
        c.Y_density = UINT16(densitat->dy);
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> fila(size_t(w * components), JSAMPLE(mostra));
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = fila.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
}

} // namespace tvtest
