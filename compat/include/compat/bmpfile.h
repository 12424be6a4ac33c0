// The one reader of BMP files: where a file's parts lie, each checked against the file's own length before
// anything is allocated or copied. The platform layer's LoadImage and the installer's splash picture use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace compat {

struct BmpFile {
    size_t info_size = 0;   // the BITMAPINFO at offset 14: header, bit-field masks and colour table
    size_t bits_offset = 0; // the rows of pixels, bits_size bytes
    size_t bits_size = 0;
    int32_t width = 0, height = 0; // height > 0: bottom-up rows
    uint16_t bpp = 0;
    uint32_t compression = 0; // BI_RGB or BI_BITFIELDS
    uint32_t colours = 0;     // entries of the colour table (at most 256)
};

// A core (12-byte) or Windows (40 bytes and more) header, 1, 4, 8, 16, 24 or 32 bits per pixel, without
// run-length compression; false for anything else or anything that does not lie in the bytes.
bool ReadBmpFile(const uint8_t *data, size_t size, BmpFile *bmp);

} // namespace compat
