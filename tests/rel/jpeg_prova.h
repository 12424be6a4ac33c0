// A tiny JPEG made with libjpeg for the band-file tests: every sample 90, grey or RGB.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

// Samples of 90 fill every row, so only size and components vary. The ASSERT leaves just this
// function, so a caller goes on without a file.
inline void FesJPEGProva(const std::string &cami, int w, int h, int components)
{
    FILE *f = fopen(cami.c_str(), "wb");
    ASSERT_TRUE(f);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, which must be set before this call.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> fila(size_t(w * components), 90);
    // Writing a row advances next_scanline, which ends the loop.
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = fila.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
}
