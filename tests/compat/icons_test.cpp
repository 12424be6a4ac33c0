#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <windows.h>

#include "compat/paths.h"
#include "testenv.h"
#include "bytes_le.h"

namespace {

// An icon file with two images (16x16 and 32x32), each 8 bytes of image data.
std::string IconFile()
{
    std::string b;
    tvtest::PutLE16(b, 0, 0), tvtest::PutLE16(b, 2, 1), tvtest::PutLE16(b, 4, 2);
    for (uint32_t i = 0; i < 2; i++) {
        size_t e = 6 + 16 * i;
        b.resize(e + 16);
        b[e] = b[e + 1] = char(16 << i);
        tvtest::PutLE16(b, e + 4, 1), tvtest::PutLE16(b, e + 6, 32);
        tvtest::PutLE32(b, e + 8, 8), tvtest::PutLE32(b, e + 12, 38 + 8 * i);
    }
    b.resize(54, '\x55');
    return b;
}

constexpr uint32_t kHigh = 0x80000000u;
constexpr size_t kRes = 0x200;   // file offset of the resource tree
constexpr uint32_t kRva = 0x1000; // its relative address
constexpr size_t kGroupDir = 0x48;

// A 32-bit program with one section holding the resource tree: three RT_ICON images and two group icons,
// IDs 1 and 7, each with one language whose data is a group header of one image.
std::string Program()
{
    std::string b(kRes + 0xE0, '\0');
    b[0] = 'M', b[1] = 'Z';
    tvtest::PutLE32(b, 0x3C, 0x40);
    b[0x40] = 'P', b[0x41] = 'E';
    tvtest::PutLE16(b, 0x44, 0x14C), tvtest::PutLE16(b, 0x46, 1), tvtest::PutLE16(b, 0x54, 224);
    tvtest::PutLE16(b, 0x58, 0x10B), tvtest::PutLE32(b, 0x58 + 92, 16);
    tvtest::PutLE32(b, 0x58 + 96 + 16, kRva), tvtest::PutLE32(b, 0x58 + 96 + 20, 0xE0);
    size_t sec = 0x58 + 224;
    b.replace(sec, 5, ".rsrc");
    tvtest::PutLE32(b, sec + 8, 0xE0), tvtest::PutLE32(b, sec + 12, kRva), tvtest::PutLE32(b, sec + 16, 0xE0), tvtest::PutLE32(b, sec + 20, kRes);

    auto dir = [&](size_t at, uint32_t ids) { tvtest::PutLE16(b, kRes + at + 14, ids); };
    auto entry = [&](size_t dir_at, uint32_t i, uint32_t name, uint32_t target) {
        tvtest::PutLE32(b, kRes + dir_at + 16 + 8 * i, name);
        tvtest::PutLE32(b, kRes + dir_at + 16 + 8 * i + 4, target);
    };
    dir(0x00, 2);
    entry(0x00, 0, 3, kHigh | 0x20);
    entry(0x00, 1, 14, kHigh | kGroupDir);
    dir(0x20, 3);
    for (uint32_t i = 0; i < 3; i++) entry(0x20, i, i + 1, 0x98);
    dir(kGroupDir, 2);
    entry(kGroupDir, 0, 1, kHigh | 0x68);
    entry(kGroupDir, 1, 7, kHigh | 0x80);
    for (uint32_t g = 0; g < 2; g++) {
        size_t lang = 0x68 + 0x18 * g, data = 0x98 + 0x10 * g, group = 0xB8 + 0x14 * g;
        dir(lang, 1);
        entry(lang, 0, 0x409, uint32_t(data));
        tvtest::PutLE32(b, kRes + data, kRva + uint32_t(group)), tvtest::PutLE32(b, kRes + data + 4, 20);
        tvtest::PutLE16(b, kRes + group + 2, 1), tvtest::PutLE16(b, kRes + group + 4, 1);
        b[kRes + group + 6] = b[kRes + group + 7] = 32;
        tvtest::PutLE16(b, kRes + group + 10, 1), tvtest::PutLE16(b, kRes + group + 12, 32);
        tvtest::PutLE32(b, kRes + group + 14, 0x10), tvtest::PutLE16(b, kRes + group + 18, uint16_t(g + 1));
    }
    return b;
}

std::string Patched32(std::string b, size_t at, uint32_t v)
{
    tvtest::PutLE32(b, at, v);
    return b;
}

// The side of an icon as the layer draws it: the length of the top edge of its frame.
int DrawnSize(HICON icon)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 64, 64);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF background = GetPixel(dc, 63, 0);
    DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    int size = 0;
    while (size < 64 && GetPixel(dc, size, 0) != background) size++;
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return size;
}

struct Case {
    const char *name;
    std::optional<std::string> bytes; // none: the file does not exist
    UINT count;                       // index -1 without arrays
    int index;                        // then extraction of up to two icons from here
    bool large, small;                // which arrays are given
    UINT extracted;
};

TEST(IconsTest, CountsAndExtractsFromIconFilesAndPrograms)
{
    const std::string elf = std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(57, '\0');
    const Case cases[] = {
        {"icon file with two images is one icon", IconFile(), 1, 0, true, true, 1},
        {"program with two group icons", Program(), 2, 0, true, true, 2},
        {"negative index names the resource ID", Program(), 2, -7, false, true, 1},
        {"index past the last icon", Program(), 2, 2, true, true, 0},
        {"group that points back at its own directory", Patched32(Program(), kRes + kGroupDir + 20, kHigh | kGroupDir),
         2, 0, true, true, 0},
        {"group directory counting entries past the end", Patched32(Program(), kRes + kGroupDir + 12, 0xFFFF0000u), 0,
         0, true, true, 0},
        {"program cut inside its resource tree", Program().substr(0, kRes + 0x60), 0, 0, true, true, 0},
        {"ELF program", elf, 0, 0, true, true, 0},
        {"icon file whose image lies past the end", IconFile().substr(0, 50), 0, 0, true, true, 0},
        {"missing file", std::nullopt, 0, 0, true, true, 0},
    };
    const std::string folder = tvtest::NewFolder("icons");
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string linux_path = folder + "/Case" + std::to_string(n++) + ".bin";
        if (c.bytes) tvtest::WriteFile(linux_path, *c.bytes);
        // The product passes Windows paths; the lower-case form also checks the case-blind lookup.
        std::string path = compat::WindowsPath(linux_path);
        for (char &ch : path) ch = char(tolower((unsigned char)ch));

        EXPECT_EQ(ExtractIconExA(path.c_str(), -1, nullptr, nullptr, 0), c.count);
        HICON large[3] = {}, small[3] = {};
        UINT got = ExtractIconExA(path.c_str(), c.index, c.large ? large : nullptr, c.small ? small : nullptr, 2);
        EXPECT_EQ(got, c.extracted);
        for (UINT i = 0; i < 3; i++) {
            bool filled = i < got;
            EXPECT_EQ(large[i] != nullptr, filled && c.large) << i;
            EXPECT_EQ(small[i] != nullptr, filled && c.small) << i;
            if (large[i]) {
                EXPECT_EQ(DrawnSize(large[i]), GetSystemMetrics(SM_CXICON));
            }
            if (small[i]) {
                EXPECT_EQ(DrawnSize(small[i]), GetSystemMetrics(SM_CXSMICON));
            }
            // Each handle is the caller's own: destroyed once, then gone.
            for (HICON h : {large[i], small[i]}) {
                if (h) {
                    EXPECT_TRUE(DestroyIcon(h));
                    EXPECT_FALSE(DestroyIcon(h));
                }
            }
        }
    }
}

} // namespace
