// BMP files on outside bytes: every offset and size the headers give is checked against the file.
#include "compat/bmpfile.h"

#include <algorithm>

#include "compat/octets.h"

namespace compat {

namespace {

// Reads BMP headers and works out where the colour table and pixel rows lie, copying no pixels.
// ReadBmpFile first calls ReadBmpHeader, which decodes either header layout into plain fields; it
// then tests the format and the extents in 64-bit arithmetic. Both fill a local struct and assign
// the caller's as the last step, so a failed call leaves it untouched.
const uint32_t kRgb = 0, kBitfields = 3; // BI_RGB, BI_BITFIELDS

} // namespace

BmpHeaderStatus ReadBmpHeader(const uint8_t *data, size_t size, BmpHeader *header)
{
    if (!data || !header || size < 14) return BmpHeaderStatus::short_file;
    if (data[0] != 'B' || data[1] != 'M') return BmpHeaderStatus::not_bmp;
    const uint8_t *h = data + 14;
    const size_t room = size - 14;
    if (room < 4) return BmpHeaderStatus::truncated_header;
    BmpHeader b;
    b.header_size = octets::U32(h);
    b.bits_offset = octets::U32(data + 10);
    // The 12-byte header stores width, height and depth as unsigned 16-bit values, and its colour
    // entries take 3 bytes instead of 4.
    if (b.header_size == 12) {
        if (room < 12) return BmpHeaderStatus::truncated_header;
        b.core = true;
        b.width = octets::U16(h + 4);
        b.height = octets::U16(h + 6);
        b.bpp = octets::U16(h + 10);
    } else {
        // The fields read below reach byte 36, so 40 bytes must be present whatever size the
        // header claims.
        if (b.header_size < 40 || room < 40 || b.header_size > room) return BmpHeaderStatus::truncated_header;
        b.width = int32_t(octets::U32(h + 4));
        b.height = int32_t(octets::U32(h + 8));
        b.bpp = octets::U16(h + 14);
        b.compression = octets::U32(h + 16);
        b.x_pixels_per_metre = int32_t(octets::U32(h + 24));
        b.colours_used = octets::U32(h + 32);
    }
    *header = b;
    return BmpHeaderStatus::ok;
}

bool ReadBmpFile(const uint8_t *data, size_t size, BmpFile *bmp)
{
    if (!data || !bmp || size < 14 + 12) return false;
    BmpHeader hd;
    if (ReadBmpHeader(data, size, &hd) != BmpHeaderStatus::ok) return false;
    BmpFile b;
    const size_t room = size - 14;
    uint32_t header = hd.header_size;
    size_t entry = hd.core ? 3 : 4;
    b.width = hd.width;
    b.height = hd.height;
    b.bpp = hd.bpp;
    b.compression = hd.compression;
    if (hd.core)
        b.colours = b.bpp <= 8 ? uint32_t(1) << b.bpp : 0;
    else
        b.colours = hd.colours_used ? std::min<uint32_t>(hd.colours_used, 256) : (b.bpp <= 8 ? uint32_t(1) << b.bpp : 0);
    // A negative height is allowed here and turned into a row count below.
    if (b.width <= 0 || b.height == 0 || b.height == INT32_MIN) return false;
    if (b.bpp != 1 && b.bpp != 4 && b.bpp != 8 && b.bpp != 16 && b.bpp != 24 && b.bpp != 32) return false;
    if (b.compression != kRgb && b.compression != kBitfields) return false;
    uint64_t info = uint64_t(header) + uint64_t(b.colours) * entry;
    if (b.compression == kBitfields && header < 52) info += 12; // the masks follow a short header
    if (info > room) return false;
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, 16 bytes.
    uint64_t stride = (uint64_t(b.width) * b.bpp + 31) / 32 * 4;
    uint64_t rows = uint64_t(b.height < 0 ? -int64_t(b.height) : int64_t(b.height));
    uint64_t offset = hd.bits_offset;
    // The offset is tested first so that the subtraction can't wrap.
    if (offset >= size || stride * rows > uint64_t(size) - offset) return false;
    b.info_size = size_t(info);
    b.bits_offset = size_t(offset);
    b.bits_size = size_t(stride * rows);
    *bmp = b;
    return true;
}

} // namespace compat
