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

// The information header as it stands, its size checked against the file: the first 14 bytes and the
// header's own 12 (core form) or 40 (Windows form; longer ones are read by their first 40) must lie in the
// bytes, and a Windows header no larger than what follows the file header.
struct BmpHeader {
    uint32_t header_size = 0;
    bool core = false; // the 12-byte OS/2 form
    int32_t width = 0, height = 0; // as stored: unsigned 16-bit in the core form, signed 32-bit otherwise
    uint16_t bpp = 0;
    uint32_t compression = 0;
    int32_t x_pixels_per_metre = 0;
    uint32_t colours_used = 0;
    uint32_t bits_offset = 0; // from the file header
};
enum class BmpHeaderStatus { ok, short_file, not_bmp, truncated_header };
BmpHeaderStatus ReadBmpHeader(const uint8_t *data, size_t size, BmpHeader *header);

// A core (12-byte) or Windows (40 bytes and more) header, 1, 4, 8, 16, 24 or 32 bits per pixel, without
// run-length compression; false for anything else or anything that does not lie in the bytes.
bool ReadBmpFile(const uint8_t *data, size_t size, BmpFile *bmp);

} // namespace compat
