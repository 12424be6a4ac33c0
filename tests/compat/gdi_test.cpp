// Drawing into a window's memory bitmap: device-independent bitmaps with their palettes, brushes, pens and
// text, the display's capabilities, and a window saved as a BMP file and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "compat/gdi.h"
#include "compat/paths.h"
#include "testenv.h"
#include "bytes_le.h"

namespace {

// A DIB block: header, colour table, bits (bottom-up unless the height is negative).
struct Dib {
    std::vector<unsigned char> block;
    const BITMAPINFO *info() const { return (const BITMAPINFO *)block.data(); }
    const void *bits() const { return block.data() + bits_at; }
    // An offset and not a pointer, because it stays right when the struct is copied or the vector
    // reallocates.
    size_t bits_at = 0;
};

// Packs header, colour table and rows into one block. Rows are copied as given, so the caller pads
// each to a multiple of 4 bytes: three 8-bit pixels take 3 bytes and one of padding. An empty
// table writes biClrUsed as 0.
Dib MakeDib(int width, int height, int bpp, const std::vector<RGBQUAD> &table, const std::vector<unsigned char> &rows)
{
    Dib d;
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bpp);
    h.biCompression = BI_RGB;
    h.biClrUsed = DWORD(table.size());
    d.block.resize(sizeof h + table.size() * 4);
    memcpy(d.block.data(), &h, sizeof h);
    if (!table.empty()) memcpy(d.block.data() + sizeof h, table.data(), table.size() * 4);
    // Taken before the rows are added, when the block's size is exactly where the bits begin: 40
    // bytes of header and four colours give 56.
    d.bits_at = d.block.size();
    d.block.insert(d.block.end(), rows.begin(), rows.end());
    return d;
}

// What PaintProc draws, set by PaintWindow before the window is created. g_paint and g_palette are
// borrowed, so the bitmap and the palette have to live as long as WM_PAINT can still arrive.
const Dib *g_paint = nullptr;
UINT g_use = DIB_RGB_COLORS;
HPALETTE g_palette = nullptr;

// Draws g_paint unscaled at the top-left corner. The palette, if there is one, is selected and
// realized before the drawing and swapped out after it, so that its owner can delete it later.
LRESULT CALLBACK PaintProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        HPALETTE old = nullptr;
        if (g_palette) {
            old = SelectPalette(hdc, g_palette, FALSE);
            EXPECT_NE(old, nullptr);
            EXPECT_GT(RealizePalette(hdc), 0u);
        }
        const BITMAPINFOHEADER &h = g_paint->info()->bmiHeader;
        SetStretchBltMode(hdc, COLORONCOLOR);
        SetDIBitsToDevice(hdc, 0, 0, DWORD(h.biWidth), DWORD(std::abs(h.biHeight)), 0, 0, 0, UINT(std::abs(h.biHeight)),
                          g_paint->bits(), g_paint->info(), g_use);
        if (old) {
            EXPECT_EQ(SelectPalette(hdc, old, FALSE), g_palette);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// Publishes the bitmap through the globals, then opens a frameless 8 by 6 popup, so that client
// and window coordinates coincide. UpdateWindow sends WM_PAINT at once, so the pixels are there on
// return and a temporary bitmap lasts long enough for this paint.
HWND PaintWindow(const Dib &dib, UINT use = DIB_RGB_COLORS, HPALETTE pal = nullptr)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = PaintProc;
        wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
        wc.lpszClassName = "paint_test";
        RegisterClassA(&wc);
        registered = true;
    }
    g_paint = &dib;
    g_use = use;
    g_palette = pal;
    HWND w = CreateWindowExA(0, "paint_test", "", WS_POPUP | WS_VISIBLE, 0, 0, 8, 6, nullptr, nullptr, nullptr, nullptr);
    UpdateWindow(w);
    return w;
}

uint32_t U32Bmp(const std::string &s, size_t at)
{
    // Little-endian, lowest byte first: 36 00 00 00 gives 54. The unsigned char casts keep bytes
    // above 0x7F from spreading their sign into the higher bits. The caller makes sure that four
    // bytes exist at the offset.
    return uint32_t((unsigned char)s[at]) | uint32_t((unsigned char)s[at + 1]) << 8 |
           uint32_t((unsigned char)s[at + 2]) << 16 | uint32_t((unsigned char)s[at + 3]) << 24;
}

} // namespace

TEST(Drawing, DibsOfEveryDepthWithTheirColourTables)
{
    const RGBQUAD red{0, 0, 255, 0}, green{0, 255, 0, 0}, blue{255, 0, 0, 0}, white{255, 255, 255, 0};
    // Two rows of four pixels, bottom-up: the first row in the bits is the bottom one.
    struct Case {
        const char *name;
        int bpp;
        std::vector<RGBQUAD> table;
        // Rows are padded to 4 bytes, and within a byte the leftmost pixel is in the high bits: in
        // the 1-bit case 0x50 starts with 0101, which picks red, green, red, green from the table.
        std::vector<unsigned char> rows;
    } cases[] = {
        {"1 bit", 1, {red, green}, {0x50, 0, 0, 0, 0xA0, 0, 0, 0}},
        {"4 bits", 4, {red, green, blue, white}, {0x01, 0x23, 0, 0, 0x32, 0x10, 0, 0}},
        {"8 bits", 8, {red, green, blue, white}, {0, 1, 2, 3, 3, 2, 1, 0}},
        {"16 bits", 16, {}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F, 0xFF, 0x7F, 0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C}},
        {"24 bits", 24, {}, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
    };
    // Expected: top row (the second in the bits) and bottom row, as COLORREF.
    COLORREF R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255), W = RGB(255, 255, 255);
    const COLORREF expect[5][2][4] = {
        {{G, R, G, R}, {R, G, R, G}},
        {{W, B, G, R}, {R, G, B, W}},
        {{W, B, G, R}, {R, G, B, W}},
        {{W, B, G, R}, {R, G, B, W}},
        {{W, B, G, R}, {R, G, B, W}},
    };
    for (size_t c = 0; c < std::size(cases); c++) {
        Dib dib = MakeDib(4, 2, cases[c].bpp, cases[c].table, cases[c].rows);
        HWND w = PaintWindow(dib);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++)
                EXPECT_EQ(compat::gdi::WindowPixel(w, x, y), expect[c][y][x]) << cases[c].name << " " << x << "," << y;
        EXPECT_EQ(compat::gdi::WindowPixel(w, 5, 0), W) << "the class brush around the picture";
        DestroyWindow(w);
    }
}

TEST(Drawing, PaletteIndicesGoThroughTheSelectedPalette)
{
    struct {
        WORD version = 0x300, count = 3;
        PALETTEENTRY e[3] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    } lp;
    lp.version = 0x200;
    EXPECT_EQ(CreatePalette((LOGPALETTE *)&lp), nullptr);
    lp.version = 0x300;
    HPALETTE pal = CreatePalette((LOGPALETTE *)&lp);
    ASSERT_NE(pal, nullptr);
    PALETTEENTRY back[3];
    // Five entries are requested from index 1, but a palette of three has just two left there;
    // back[1] is therefore entry 2, with blue 90.
    EXPECT_EQ(GetPaletteEntries(pal, 1, 5, back), 2u);
    EXPECT_EQ(back[1].peBlue, 90);
    // An 8-bit DIB whose table holds palette indices (2, 0, 1).
    Dib dib = MakeDib(3, 1, 8, {}, {0, 1, 2, 0});
    // The header alone is reused. The table becomes 16-bit indices in place of 4-byte colours, so
    // biClrUsed, written as 0 for the empty table, is set to 3 by hand.
    std::vector<unsigned char> block(dib.block.begin(), dib.block.begin() + sizeof(BITMAPINFOHEADER));
    WORD indices[3] = {2, 0, 1};
    block.insert(block.end(), (unsigned char *)indices, (unsigned char *)indices + sizeof indices);
    ((BITMAPINFOHEADER *)block.data())->biClrUsed = 3;
    size_t bits_at = block.size();
    block.insert(block.end(), {0, 1, 2, 0});
    Dib pal_dib;
    pal_dib.block = block;
    pal_dib.bits_at = bits_at;
    HWND w = PaintWindow(pal_dib, DIB_PAL_COLORS, pal);
    // Two lookups: pixel 0 holds 0, slot 0 of the table holds 2, and palette entry 2 is (70, 80,
    // 90).
    EXPECT_EQ(compat::gdi::WindowPixel(w, 0, 0), RGB(70, 80, 90));
    EXPECT_EQ(compat::gdi::WindowPixel(w, 1, 0), RGB(10, 20, 30));
    EXPECT_EQ(compat::gdi::WindowPixel(w, 2, 0), RGB(40, 50, 60));
    EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(41, 49, 61)), 1u);
    DestroyWindow(w);
    DeleteObject(pal);
}

TEST(Drawing, StretchingBrushesPensAndText)
{
    Dib dib = MakeDib(2, 2, 24, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0});
    HWND w = PaintWindow(MakeDib(1, 1, 24, {}, {255, 255, 255, 0}));
    HDC hdc = GetDC(w);
    // Twice the size, top-down orientation kept: the top-left source pixel is the second row's first.
    EXPECT_EQ(StretchDIBits(hdc, 0, 0, 4, 4, 0, 0, 2, 2, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY), 2);
    // Each source pixel covers 2 by 2 pixels, so (0, 0) and (1, 1) are both the top-left blue, and
    // (3, 3) is the bottom-right green.
    EXPECT_EQ(GetPixel(hdc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(hdc, 1, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(hdc, 3, 3), RGB(0, 255, 0));
    // A system-colour brush, a rectangle with its pen and brush, a line without its last point.
    RECT r{0, 0, 8, 6};
    // A system colour passes for a brush as its index plus one, since index 0 would otherwise be a
    // null handle.
    FillRect(hdc, &r, (HBRUSH)(COLOR_BTNFACE + 1));
    EXPECT_EQ(GetPixel(hdc, 7, 5), GetSysColor(COLOR_BTNFACE));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
    HGDIOBJ old_brush = SelectObject(hdc, brush), old_pen = SelectObject(hdc, pen);
    // The right and bottom edges are exclusive: the border runs through 0 and 3, the fill covers 1
    // and 2, and (4, 4) keeps the background.
    Rectangle(hdc, 0, 0, 4, 4);
    EXPECT_EQ(GetPixel(hdc, 0, 0), RGB(200, 0, 0));
    EXPECT_EQ(GetPixel(hdc, 3, 3), RGB(200, 0, 0));
    EXPECT_EQ(GetPixel(hdc, 1, 1), RGB(0, 0, 200));
    EXPECT_EQ(GetPixel(hdc, 4, 4), GetSysColor(COLOR_BTNFACE));
    MoveToEx(hdc, 5, 0, nullptr);
    LineTo(hdc, 5, 3);
    EXPECT_EQ(GetPixel(hdc, 5, 2), RGB(200, 0, 0));
    EXPECT_EQ(GetPixel(hdc, 5, 3), GetSysColor(COLOR_BTNFACE));
    // Both are swapped out first, since GDI does not delete a pen or brush that is still selected
    // into a device context.
    SelectObject(hdc, old_brush);
    SelectObject(hdc, old_pen);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH))); // stock objects stay
    // Text: the runs are kept with their positions; the extent follows the glyph cell.
    TextOutA(hdc, 1, 2, "Talvera", 7);
    SIZE size;
    GetTextExtentPoint32A(hdc, "Talvera", 7, &size);
    EXPECT_GT(size.cx, 0);
    auto runs = compat::gdi::WindowTexts(w);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().text, "Talvera");
    EXPECT_EQ(runs.back().x, 1);
    RECT calc{0, 0, 1000, 0};
    // Measures without drawing: -1 means the text ends at its null, and the line break makes two
    // lines, so the height is twice that of one.
    EXPECT_EQ(DrawTextA(hdc, "a\nbb", -1, &calc, DT_CALCRECT), 2 * size.cy);
    ReleaseDC(w, hdc);
    DestroyWindow(w);
}

TEST(Drawing, MemoryBitmapsAndBlits)
{
    Dib dib = MakeDib(2, 1, 24, {}, {0, 0, 255, 255, 0, 0, 0, 0});
    HWND w = PaintWindow(MakeDib(1, 1, 24, {}, {255, 255, 255, 0}));
    HDC screen = GetDC(w);
    // CBM_INIT has the bits copied in at creation; without it the bitmap's contents would be
    // undefined.
    HBITMAP bm = CreateDIBitmap(screen, &dib.info()->bmiHeader, CBM_INIT, dib.bits(), dib.info(), DIB_RGB_COLORS);
    ASSERT_NE(bm, nullptr);
    BITMAP info;
    EXPECT_EQ(GetObjectA(bm, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmWidth, 2);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bm);
    EXPECT_TRUE(BitBlt(screen, 3, 3, 2, 1, mem, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(screen, 3, 3), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(screen, 4, 3), RGB(0, 0, 255));
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
    ReleaseDC(w, screen);
    DestroyWindow(w);
}

TEST(Drawing, DisplayCapabilities)
{
    // A reference to the shared display settings, with a copy kept beside it: the loop changes the
    // real ones, and they are put back before the last checks.
    auto &display = compat::gdi::Display();
    auto saved = display;
    struct Case {
        int bits, dpi;
        // NUMCOLORS is -1 for the 16-bit and 32-bit displays; the 8-bit one reports its palette's
        // 256 colours.
        int numcolors, sizepalette;
        bool palette;
    } cases[] = {{32, 96, -1, 0, false}, {16, 144, -1, 0, false}, {8, 96, 256, 256, true}};
    for (auto &c : cases) {
        display.bits_per_pixel = c.bits;
        display.dpi = c.dpi;
        HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
        ASSERT_NE(ic, nullptr);
        EXPECT_EQ(GetDeviceCaps(ic, BITSPIXEL), c.bits);
        EXPECT_EQ(GetDeviceCaps(ic, PLANES), 1);
        EXPECT_EQ(GetDeviceCaps(ic, NUMCOLORS), c.numcolors);
        EXPECT_EQ(GetDeviceCaps(ic, SIZEPALETTE), c.sizepalette);
        EXPECT_EQ((GetDeviceCaps(ic, RASTERCAPS) & RC_PALETTE) != 0, c.palette);
        EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSX), c.dpi);
        EXPECT_EQ(GetDeviceCaps(ic, HORZRES), display.width);
        DeleteDC(ic);
    }
    display = saved;
    EXPECT_EQ(CreateICA("WINSPOOL", "Printer", nullptr, nullptr), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), display.width);
}

TEST(Drawing, AWindowSavedAsABmpFileReadsBack)
{
    Dib dib = MakeDib(4, 2, 8, {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}}, {0, 1, 2, 3, 3, 2, 1, 0});
    HWND w = PaintWindow(dib);
    // The black child covers columns 5 and 6 of rows 2 and 3, clear of the 4 by 2 picture, so
    // black there can come from the child alone.
    HWND child = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_BLACKRECT, 5, 2, 2, 2, w, nullptr, nullptr, nullptr);
    UpdateWindow(child);
    std::string folder = tvtest::NewFolder("bmp");
    ASSERT_TRUE(compat::gdi::SaveWindowBitmap(w, folder + "/window.bmp"));
    std::string f = tvtest::ReadFile(folder + "/window.bmp");
    ASSERT_GE(f.size(), 54u);
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(U32Bmp(f, 2), f.size());
    uint32_t offset = U32Bmp(f, 10);
    int width = int(U32Bmp(f, 18)), height = int(U32Bmp(f, 22));
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 6);
    EXPECT_EQ(f[28], 24);
    // Rounds a row up to a multiple of 4 bytes: 8 pixels take 24, which stays 24, while 5 would
    // take 15 and round to 16.
    size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    // Every pixel of the file is the one the window shows, the child on top.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // Rows are stored bottom-up: window row 0 is file row 5, 120 bytes into the bits. Each
            // pixel is stored blue, green, red.
            size_t at = offset + size_t(height - 1 - y) * stride + size_t(x) * 3;
            COLORREF file = RGB((unsigned char)f[at + 2], (unsigned char)f[at + 1], (unsigned char)f[at]);
            EXPECT_EQ(file, compat::gdi::WindowPixel(w, x, y)) << x << "," << y;
        }
    // Fixed colours as well, because two equally blank images would pass the comparison above.
    EXPECT_EQ(compat::gdi::WindowPixel(w, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(compat::gdi::WindowPixel(w, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(compat::gdi::WindowPixel(w, 5, 2), RGB(0, 0, 0));
    EXPECT_EQ(compat::gdi::WindowPixel(w, 8, 0), CLR_INVALID);
    EXPECT_FALSE(compat::gdi::SaveWindowBitmap(w, folder + "/missing/dir/x.bmp"));
    DestroyWindow(w);
}

namespace {

// A BMP file: file header, an info header of the given size, then the rest (colour table and bits).
std::string Bmp(uint32_t mida_capcalera, int32_t amplada, int32_t alcada, uint16_t bits, uint32_t compressio,
                uint32_t colors, const std::string &resta, uint32_t offset = 0)
{
    // Lays the fields out at the offsets of a 40-byte info header whatever size mida_capcalera
    // claims, so a header can lie about its length. Nothing is checked, and the unset fields stay
    // zero.
    std::string s(14 + 40, '\0');
    s[0] = 'B';
    s[1] = 'M';
    tvtest::PutLE32(s, 14, mida_capcalera);
    tvtest::PutLE32(s, 18, uint32_t(amplada));
    tvtest::PutLE32(s, 22, uint32_t(alcada));
    tvtest::PutLE16(s, 26, 1);
    tvtest::PutLE16(s, 28, bits);
    tvtest::PutLE32(s, 30, compressio);
    tvtest::PutLE32(s, 46, colors);
    s += resta;
    // Written once the rest has been added, so the field holds the full length. A caller that cuts
    // the result with substr leaves the field at the uncut length.
    tvtest::PutLE32(s, 2, uint32_t(s.size()));
    tvtest::PutLE32(s, 10, offset ? offset : 54);
    return s;
}

} // namespace

TEST(Drawing, BmpFilesAreReadOnlyAsFarAsTheyGo)
{
    std::string folder = tvtest::NewFolder("bmp_llegits");
    std::string bgr(8, '\0');  // 2 x 1 pixels of 24 bits and padding: blue, then red
    bgr[0] = char(0xFF);
    bgr[5] = char(0xFF);
    // Each of the 256 entries is the same grey, then comes one pixel with index 0 and its padding.
    // The bits start at 54 + 1024 = 1078.
    std::string taula8 = std::string(256 * 4, '\x10') + std::string(4, '\0');
    // The failing files claim more than they hold or use numbers that do not fit: 1000 by 1000
    // pixels need 3,000,000 bytes where 8 are present, INT32_MIN has no positive counterpart in 32
    // bits, and 65,576 cut to 16 bits would look like a valid 40.
    struct Cas {
        const char *nom;
        std::string fitxer;
        bool carrega;
    } casos[] = {
        {"valid 24 bits", Bmp(40, 2, 1, 24, BI_RGB, 0, bgr), true},
        {"valid 8 bits", Bmp(40, 1, 1, 8, BI_RGB, 0, taula8, 54 + 256 * 4), true},
        {"26 bytes with a 40-byte header", Bmp(40, 2, 1, 24, BI_RGB, 0, "").substr(0, 26), false},
        {"colour table missing", Bmp(40, 1, 1, 8, BI_RGB, 0, std::string(4, '\0')), false},
        {"header of 65,576 bytes", Bmp(65576, 2, 1, 24, BI_RGB, 0, bgr), false},
        {"bit-field masks missing", Bmp(40, 1, 1, 32, BI_BITFIELDS, 0, ""), false},
        {"height of INT_MIN", Bmp(40, 1, INT32_MIN, 24, BI_RGB, 0, bgr), false},
        {"bits beyond the end", Bmp(40, 1000, 1000, 24, BI_RGB, 0, bgr), false},
        {"core header, table missing", Bmp(12, 1, 1, 8, 0, 0, "").substr(0, 30), false},
    };
    int n = 0;
    for (const Cas &c : casos) {
        std::string cami = folder + "/" + std::to_string(n++) + ".bmp";
        tvtest::WriteFile(cami, c.fitxer);
        HANDLE h = LoadImageA(nullptr, compat::WindowsPath(cami).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
        EXPECT_EQ(h != nullptr, c.carrega) << c.nom;
        if (!h) continue;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ vell = SelectObject(dc, h);
        // n was already raised when the name was made, so 1 means the first file.
        if (n == 1) {
            EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
            EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
        } else {
            EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x10, 0x10, 0x10));
        }
        SelectObject(dc, vell);
        DeleteDC(dc);
        DeleteObject(h);
    }
}
