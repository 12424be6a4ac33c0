// GDI32: device contexts and objects drawing into the windows' memory bitmaps; icons and cursors of USER32;
// the display settings; reading and saving what a window shows.
#include "user_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

#include "compat/bmpfile.h"
#include "compat/octets.h"
#include "compat/paths.h"

namespace compat::gdi {

// The settings live in a function-local static, built on the first call and shared by reference. A
// caller that writes through the reference changes what GetDeviceCaps reports from then on, as
// that function reads them afresh on each call.
DisplaySettings &Display()
{
    static DisplaySettings settings;
    return settings;
}

} // namespace compat::gdi

namespace compat::user {
namespace {

// The tag that says which fields of an Obj count. GetObj compares it on lookup, so a pen handle
// passed where a brush is wanted is treated like an unknown handle.
enum class ObjType { Brush, Pen, Font, Palette, Bitmap, Icon, DC };
// The kind decides where drawing lands: TargetGdi finds a surface for Window and Memory contexts,
// while Info and Screen contexts have none, so drawing through them changes no pixels.
enum class DCKind { Window, Memory, Info, Screen };

// One record serves brushes, pens, fonts, palettes, bitmaps, icons and contexts; only the fields
// for its type are used. A context refers to its selected objects by handle and not by pointer, so
// an object deleted while still selected is simply not found at the next drawing call.
struct Obj {
    ObjType type = ObjType::Brush;
    // Marks objects that DeleteObject reports as deleted but leaves in the table, so that handles
    // cached in g_stock and g_sys_brushes stay valid.
    bool stock = false;
    // Brushes and pens.
    COLORREF color = 0;
    // Holds a BS_ value for a brush and a PS_ value for a pen. The default 0 is the solid style in
    // both sets.
    UINT style = 0;
    int width = 1;
    // Fonts.
    LOGFONTA font{};
    // Palettes.
    std::vector<PALETTEENTRY> entries;
    // Bitmaps.
    Surface bits;
    // Icons and cursors.
    std::string name;
    // The nominal size of an icon, used by DrawIconEx when its caller gives no size of its own.
    int cx = 32, cy = 32;
    bool cursor = false;
    // Set for icons that g_shared_icons also refers to; DestroyIcon must leave these in the table.
    bool shared = false;
    // Device contexts.
    DCKind kind = DCKind::Screen;
    // The window a context was opened for, or null for memory, screen and information contexts
    // made without one.
    HWND hwnd = nullptr;
    // Handles of the selected objects. The bitmap stays null except in memory contexts, since
    // SelectObject refuses bitmaps for the other kinds.
    HGDIOBJ brush = nullptr, pen = nullptr, hfont = nullptr, bitmap = nullptr, palette = nullptr;
    // Kept as COLORREF and turned into pixels by Resolve when text is drawn, so a palette-relative
    // colour follows the palette selected at that moment.
    COLORREF text = 0, bk = 0xFFFFFF;
    int bkmode = OPAQUE;
    // Stored for SetStretchBltMode and GetStretchBltMode only; the copying in Blit does not
    // consult it.
    int stretch = BLACKONWHITE;
    UINT align = 0;
    // The current position, moved by MoveToEx and LineTo, and by DrawGlyphs when TA_UPDATECP is
    // set.
    POINT cur{0, 0};
};

// Never taken apart: a destructor run at exit cost the pages of its code in every program.
std::map<HANDLE, std::shared_ptr<Obj>> &g_objs = *new std::map<HANDLE, std::shared_ptr<Obj>>;
// The first handle value lies far above 31, because BrushColour takes brush values 1 to 31 for
// system colour numbers. The counter only grows, so the handle of a deleted object is not given to
// a later one.
uintptr_t g_next_obj = 0x4000000;
// Caches stock objects by their index, so that repeated GetStockObject calls return the same
// handle.
std::map<int, HGDIOBJ> &g_stock = *new std::map<int, HGDIOBJ>;
std::map<int, HBRUSH> &g_sys_brushes = *new std::map<int, HBRUSH>;
// Keyed by resource name with an "icon:" or "cursor:" prefix, since an icon and a cursor may carry
// the same name or number.
std::map<std::string, HICON> &g_shared_icons = *new std::map<std::string, HICON>;

// Puts the object in the table, which then keeps it alive until its handle is erased. Handles go
// up in steps of 0x10: 0x4000000, 0x4000010, 0x4000020.
HANDLE NewObj(std::shared_ptr<Obj> o)
{
    HANDLE h = (HANDLE)g_next_obj;
    g_next_obj += 0x10;
    g_objs[h] = std::move(o);
    return h;
}

// Returns a borrowed pointer that is good only until the handle is erased from g_objs. Adding
// other objects does not disturb it, because the map holds shared pointers. Unknown handles and
// handles of another type both give null.
Obj *GetObj(HANDLE h, ObjType type)
{
    auto it = g_objs.find(h);
    if (it == g_objs.end() || it->second->type != type) return nullptr;
    return it->second.get();
}

// A COLORREF holds red in its lowest byte, a surface pixel holds blue there, so red and blue
// change places. RGB(255, 128, 0) is 0x0080FF as a COLORREF and becomes the pixel 0xFF8000.
uint32_t ToPixel(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }
// The reverse of ToPixel; bits above the low 24 are dropped.
COLORREF FromPixel(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

// Builds the 20 colours of the default palette. Their order matters, because palette-relative
// colours name an entry by its position: entry 13, for example, is pure red.
std::vector<PALETTEENTRY> DefaultPaletteEntries()
{
    static const BYTE k[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                                  {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
                                  {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
                                  {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    std::vector<PALETTEENTRY> e;
    for (auto &c : k) e.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
    return e;
}

// Gives null for handles that are not contexts. The public functions below start with this check,
// and TargetGdi accepts the null.
Obj *DCOf(HDC hdc) { return GetObj((HANDLE)hdc, ObjType::DC); }

// Where a device context draws: a window's surface or a bitmap's; null for information contexts.
Surface *TargetGdi(Obj *dc)
{
    if (!dc) return nullptr;
    if (dc->kind == DCKind::Window) {
        // The window is looked up again on each call, so a context whose window is no longer known
        // has no target instead of a stale pointer.
        Window *w = Get(dc->hwnd);
        return w ? &w->surface : nullptr;
    }
    if (dc->kind == DCKind::Memory) {
        Obj *b = GetObj((HANDLE)dc->bitmap, ObjType::Bitmap);
        return b ? &b->bits : nullptr;
    }
    return nullptr;
}

// A colour as the device shows it (palette-relative colours resolved through the selected palette).
uint32_t Resolve(Obj *dc, COLORREF c)
{
    // A high byte of 1 marks a palette index in the low 16 bits. With the default palette
    // selected, 0x0100000D picks entry 13 and yields the pixel 0xFF0000. An index past the end, or
    // a missing palette, gives black.
    if ((c >> 24) == 0x01) {
        Obj *p = dc ? GetObj((HANDLE)dc->palette, ObjType::Palette) : nullptr;
        WORD i = WORD(c & 0xFFFF);
        if (p && i < p->entries.size()) return (uint32_t(p->entries[i].peRed) << 16) | (uint32_t(p->entries[i].peGreen) << 8) | p->entries[i].peBlue;
        return 0;
    }
    // Other high bytes are masked off, so a PALETTERGB value is drawn as its plain RGB part.
    return ToPixel(c & 0xFFFFFF);
}

// Text runs whose box lies inside a painted area are gone.
void ForgetTextsIn(Surface *s, int l, int t, int r, int b)
{
    auto &v = s->texts;
    // Only runs wholly inside the area are dropped; one that is partly covered stays in the list.
    // With l = 10 and r = 50, a run from x = 20 to 50 goes, and one from 20 to 51 stays.
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const compat::gdi::TextRun &run) {
                               int w = TextWidth(run.text);
                               return run.x >= l && run.y >= t && run.x + w <= r && run.y + kLineHeight <= b;
                           }),
            v.end());
}

// Fills the half-open area from (l, t) up to but not including (r, b). A null surface is accepted,
// so callers can pass the result of TargetGdi unchecked.
void FillArea(Surface *s, int l, int t, int r, int b, uint32_t colour)
{
    if (!s) return;
    // Clipping comes first, because the loop below writes into px without further bounds checks.
    l = std::max(l, 0), t = std::max(t, 0), r = std::min(r, s->w), b = std::min(b, s->h);
    for (int y = t; y < b; y++)
        for (int x = l; x < r; x++) s->px[size_t(y) * s->w + x] = colour;
    // An area that is empty after clipping painted nothing, so it must not remove any recorded
    // text.
    if (r > l && b > t) ForgetTextsIn(s, l, t, r, b);
}

// Sets one pixel and ignores points off the surface or a null surface. Outlines, glyphs and icons
// rely on this for their clipping. Recorded texts are left alone.
void Plot(Surface *s, int x, int y, uint32_t colour)
{
    if (s && x >= 0 && y >= 0 && x < s->w && y < s->h) s->px[size_t(y) * s->w + x] = colour;
}

// Turns a brush handle into a pixel colour. hollow is set both for a null brush and for a handle
// that is no brush; the returned 0 then means nothing, so callers must test hollow before they
// paint.
uint32_t BrushColour(Obj *dc, HBRUSH brush, bool *hollow)
{
    *hollow = false;
    uintptr_t v = (uintptr_t)brush;
    // Windows lets a system colour number plus one stand in for a brush handle. The value 6
    // therefore means GetSysColor(5), the window background.
    if (v > 0 && v <= 31) return ToPixel(GetSysColor(int(v - 1)));
    Obj *b = GetObj((HANDLE)brush, ObjType::Brush);
    if (!b || b->style == BS_NULL) {
        *hollow = true;
        return 0;
    }
    return Resolve(dc, b->color);
}

// Draws with the selected pen by Bresenham's method, in whole pixels. dc must not be null, as it
// is read for the pen before any check. A line whose ends coincide draws nothing.
void Line(Obj *dc, int x0, int y0, int x1, int y1)
{
    Surface *s = TargetGdi(dc);
    Obj *pen = GetObj((HANDLE)dc->pen, ObjType::Pen);
    if (!s || !pen || pen->style == PS_NULL) return;
    uint32_t c = Resolve(dc, pen->color);
    int w = std::max(pen->width, 1);
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // err weighs the steps already taken in x against those in y. From (0,0) to (3,1) it starts at
    // 3 - 1 = 2, and the points plotted are (0,0), (1,0) and (2,1).
    int err = dx + dy;
    int x = x0, y = y0;
    // The last point is not drawn, as on Windows.
    while (x != x1 || y != y1) {
        // A wide pen stamps a w by w square at each point. Width 3 covers x - 1 to x + 1, width 2
        // covers x - 1 to x.
        for (int i = 0; i < w; i++)
            for (int j = 0; j < w; j++) Plot(s, x - w / 2 + i, y - w / 2 + j, c);
        // e2 is taken once, before err changes, so that both tests judge the same state and a
        // diagonal step can move x and y together.
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
    }
}

// The character cell of the built-in glyphs: a plain box per visible character.
void DrawGlyphs(Obj *dc, int x, int y, const std::string &text, bool record)
{
    Surface *s = TargetGdi(dc);
    if (!s) return;
    int width = TextWidth(text);
    // With TA_UPDATECP the caller's coordinates are ignored and the text starts at the current
    // position. This must come before the alignment shifts below, which apply to that position
    // too.
    if (dc->align & TA_UPDATECP) x = dc->cur.x, y = dc->cur.y;
    // TA_CENTER includes the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM. The wider value
    // is therefore compared in full first, and a single bit is tested only afterwards.
    if ((dc->align & TA_CENTER) == TA_CENTER) x -= width / 2;
    else if (dc->align & TA_RIGHT) x -= width;
    // The 12 pixels match the ascent that GetTextMetricsA reports, so a program placing text by
    // its baseline gets the cell where it expects it.
    if ((dc->align & TA_BASELINE) == TA_BASELINE) y -= 12;
    else if (dc->align & TA_BOTTOM) y -= kLineHeight;
    // In opaque mode the whole cell row is painted before the glyphs, spaces included, so the text
    // replaces the pixels that were under it.
    if (dc->bkmode == OPAQUE) {
        uint32_t bk = Resolve(dc, dc->bk);
        for (int yy = y; yy < y + kLineHeight; yy++)
            for (int xx = x; xx < x + width; xx++) Plot(s, xx, yy, bk);
    }
    uint32_t fg = Resolve(dc, dc->text);
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char ch = (unsigned char)text[i];
        // Spaces and control characters draw no box but still take up a cell, because cx is
        // computed from the index i.
        if (ch <= ' ') continue;
        int cx = x + int(i) * kCharWidth;
        // The box spans columns 1 to 5 and rows 3 to 11 of the cell, which leaves a gap between
        // neighbouring characters.
        for (int yy = y + 3; yy <= y + 11; yy++) Plot(s, cx + 1, yy, fg), Plot(s, cx + 5, yy, fg);
        for (int xx = cx + 1; xx <= cx + 5; xx++) Plot(s, xx, y + 3, fg), Plot(s, xx, y + 11, fg);
    }
    // The run is stored with its position after alignment, that is, the upper left corner of its
    // cell. ForgetTextsIn compares that corner and Compose shifts it.
    if (record && !text.empty()) s->texts.push_back(compat::gdi::TextRun{x, y, text});
    if (dc->align & TA_UPDATECP) dc->cur.x = x + width;
}

// Reading device-independent bitmaps.
struct DibInfo {
    int width = 0, height = 0; // height > 0: bottom-up
    int bpp = 0;
    DWORD compression = BI_RGB;
    // Points into the caller's BITMAPINFO, so a DibInfo must not outlive the header it was parsed
    // from.
    const BYTE *table = nullptr;
    int table_entries = 0;
    // Bytes per colour table entry: 4 for the usual headers, 3 for the 12-byte core header.
    int entry_size = 4;
    DWORD masks[3] = {0, 0, 0};
    size_t stride = 0;
};

// Reads the header into d and returns false for formats DibPixel cannot decode, such as run-length
// compression. Callers must not use d after a false result, as it may be partly filled.
bool ParseDib(const BITMAPINFO *bmi, DibInfo *d)
{
    if (!bmi) return false;
    const BYTE *p = (const BYTE *)bmi;
    DWORD size;
    memcpy(&size, p, 4);
    // The core header has unsigned 16-bit sizes, so such a bitmap is always bottom-up. Its colour
    // table follows directly at byte 12.
    if (size == 12) {
        WORD w, h, bpp;
        memcpy(&w, p + 4, 2);
        memcpy(&h, p + 6, 2);
        memcpy(&bpp, p + 10, 2);
        d->width = w, d->height = h, d->bpp = bpp;
        d->entry_size = 3;
        d->table = p + 12;
        d->table_entries = bpp <= 8 ? 1 << bpp : 0;
    } else if (size >= 40) {
        const BITMAPINFOHEADER &h = bmi->bmiHeader;
        d->width = h.biWidth, d->height = h.biHeight, d->bpp = h.biBitCount;
        d->compression = h.biCompression;
        const BYTE *after = p + size;
        if (h.biCompression == BI_BITFIELDS) {
            // Headers of 52 bytes or more contain the three masks at offset 40. With the 40-byte
            // header they come after it, and the colour table is then moved 12 bytes further on.
            if (size >= 52) memcpy(d->masks, p + 40, 12);
            else memcpy(d->masks, after, 12), after += 12;
        }
        d->table = after;
        // A count of 0 means a full table for up to 8 bits per pixel, so 4 bits give 16 entries,
        // and no table above that. A stated count is capped at 256.
        d->table_entries = h.biClrUsed ? int(std::min<DWORD>(h.biClrUsed, 256)) : (h.biBitCount <= 8 ? 1 << h.biBitCount : 0);
    } else {
        return false;
    }
    // Height 0 and widths below 1 are refused here; a negative height passes, as it marks a
    // top-down bitmap.
    if (d->width <= 0 || d->height == 0) return false;
    if (d->bpp != 1 && d->bpp != 4 && d->bpp != 8 && d->bpp != 16 && d->bpp != 24 && d->bpp != 32) return false;
    if (d->compression != BI_RGB && d->compression != BI_BITFIELDS) return false;
    // Uncompressed 16-bit pixels carry no masks of their own; the standard layout is five bits
    // each for red, green and blue.
    if (d->compression == BI_RGB && d->bpp == 16) d->masks[0] = 0x7C00, d->masks[1] = 0x03E0, d->masks[2] = 0x001F;
    // Scan lines are padded to whole 32-bit words. Five pixels at 24 bits take 120 bits, and (120
    // + 31) / 32 = 4 words gives 16 bytes.
    d->stride = ((size_t(d->width) * size_t(d->bpp) + 31) / 32) * 4;
    return true;
}

// Takes the bits under the mask and stretches them to 0 to 255. Under mask 0x7C00 the field runs
// from 0 to 31, so 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131.
uint32_t FromMask(DWORD v, DWORD mask)
{
    // An empty mask has to leave here, because the search for its lowest set bit would not end.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    DWORD m = mask >> shift;
    DWORD x = (v & mask) >> shift;
    return uint32_t(m ? x * 255 / m : 0);
}

// Decodes pixel x of one scan line to 0xRRGGBB. d must come from a successful ParseDib, and the
// caller keeps x within the width; neither is checked again here.
uint32_t DibPixel(const DibInfo &d, const BYTE *row, int x, UINT use, Obj *dc)
{
    auto table_colour = [&](int i) -> uint32_t {
        // Pixel values beyond the colour table give black instead of reading past its end.
        if (i >= d.table_entries) return 0;
        // With DIB_PAL_COLORS the table holds 16-bit indices into the context's selected palette
        // and not colours, so entries are 2 bytes wide whatever entry_size says.
        if (use == DIB_PAL_COLORS) {
            WORD index;
            memcpy(&index, d.table + 2 * i, 2);
            return Resolve(dc, PALETTEINDEX(index));
        }
        const BYTE *e = d.table + size_t(i) * d.entry_size;
        return (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
    };
    switch (d.bpp) {
    // The leftmost pixel is the highest bit. Pixel 10 is in byte 1, shifted right by 7 - 2 = 5.
    case 1: return table_colour((row[x / 8] >> (7 - x % 8)) & 1);
    // Two pixels share a byte, the even one in the high half.
    case 4: return table_colour((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
    case 8: return table_colour(row[x]);
    case 16: {
        WORD v = WORD(row[2 * x] | (row[2 * x + 1] << 8));
        return (FromMask(v, d.masks[0]) << 16) | (FromMask(v, d.masks[1]) << 8) | FromMask(v, d.masks[2]);
    }
    // DIB bytes are stored blue, green, red.
    case 24: return (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
    default: {
        const BYTE *q = row + 4 * x;
        if (d.compression == BI_BITFIELDS) {
            DWORD v = octets::U32(q);
            return (FromMask(v, d.masks[0]) << 16) | (FromMask(v, d.masks[1]) << 8) | FromMask(v, d.masks[2]);
        }
        return (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
    }
    }
}

// Copies a rectangle of a DIB to a surface, scaling by nearest neighbour. (sx, sy) is the source corner in the
// DIB's own orientation: the lower left for bottom-up bitmaps, the upper left for top-down ones. Only the
// scan lines [first, first + lines) are present in bits.
int DrawDib(Obj *dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const void *bits,
            const BITMAPINFO *bmi, UINT use, UINT first, UINT lines)
{
    DibInfo d;
    if (!dc || !bits || !ParseDib(bmi, &d)) return 0;
    Surface *s = TargetGdi(dc);
    bool bottom_up = d.height > 0;
    int rows = std::abs(d.height);
    // A context without a surface reports the lines as handled, so a program drawing to the screen
    // or to an information context sees success.
    if (!s) return int(lines);
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return 0;
    const BYTE *base = (const BYTE *)bits;
    int out_w = std::abs(dw), out_h = std::abs(dh);
    for (int j = 0; j < out_h; j++) {
        // A negative extent mirrors the output: with dy = 100 and dh = -20 the rows run from 99
        // down to 80.
        int ty = dy + (dh > 0 ? j : -j - 1);
        if (ty < 0 || ty >= s->h) continue;
        // Nearest neighbour by integer division: two source rows on four output rows give 0, 0, 1,
        // 1. The product is formed in 64 bits so that large extents do not overflow.
        int src_j = int((long long)j * std::abs(sh) / out_h);
        if (sh < 0) src_j = std::abs(sh) - 1 - src_j;
        int line = bottom_up ? sy + std::abs(sh) - 1 - src_j : sy + src_j; // line counted from the DIB's origin
        if (line < 0 || line >= rows) continue;
        // Lines outside the band are skipped, so a caller may deliver an image in pieces over
        // several calls. bits starts at line first, which is why first is subtracted below.
        if (line < int(first) || line >= int(first + lines)) continue;
        const BYTE *row = base + size_t(line - first) * d.stride;
        for (int i = 0; i < out_w; i++) {
            int tx = dx + (dw > 0 ? i : -i - 1);
            if (tx < 0 || tx >= s->w) continue;
            int src_i = int((long long)i * std::abs(sw) / out_w);
            if (sw < 0) src_i = std::abs(sw) - 1 - src_i;
            int x = sx + src_i;
            if (x < 0 || x >= d.width) continue;
            s->px[size_t(ty) * s->w + tx] = DibPixel(d, row, x, use, dc);
        }
    }
    // The corner is normalised for negative extents, because ForgetTextsIn expects left and top to
    // be the smaller values.
    int l = std::min(dx, dx + dw), t = std::min(dy, dy + dh);
    ForgetTextsIn(s, l, t, l + out_w, t + out_h);
    return int(lines);
}

// Starts a context with the usual defaults taken from the stock objects. No bitmap is selected;
// CreateCompatibleDC adds one for memory contexts.
HDC NewDC(DCKind kind, HWND hwnd)
{
    auto o = std::make_shared<Obj>();
    o->type = ObjType::DC;
    o->kind = kind;
    o->hwnd = hwnd;
    o->brush = GetStockObject(WHITE_BRUSH);
    o->pen = GetStockObject(BLACK_PEN);
    o->hfont = GetStockObject(SYSTEM_FONT);
    o->palette = GetStockObject(DEFAULT_PALETTE);
    // A window's own font takes the place of the system font, so text drawn through its context
    // uses that font without a SelectObject.
    if (Window *w = Get(hwnd); w && w->font) o->hfont = w->font;
    return (HDC)NewObj(o);
}

HANDLE MakeIcon(const std::string &name, int cx, int cy, bool cursor, bool shared)
{
    auto o = std::make_shared<Obj>();
    o->type = ObjType::Icon;
    o->name = name;
    o->cx = cx;
    o->cy = cy;
    o->cursor = cursor;
    o->shared = shared;
    return NewObj(o);
}

// Gives numbered and named resources one textual form: MAKEINTRESOURCE(101) becomes "#101", a
// string is copied, and null becomes an empty string. The number test must come first, as such a
// value is not a readable pointer.
std::string ResourceName(LPCSTR name)
{
    if (!name) return "";
    return IS_INTRESOURCE(name) ? "#" + std::to_string((uintptr_t)name) : std::string(name);
}

} // namespace

// Makes a new context on each call, to be ended with CloseWindowDC. A null window gives a screen
// context, which has no surface to draw on.
HDC OpenWindowDC(HWND hwnd) { return NewDC(hwnd ? DCKind::Window : DCKind::Screen, hwnd); }

// Erases only window and screen contexts. A memory context passed here by mistake survives, since
// DeleteDC is what ends it.
void CloseWindowDC(HDC hdc)
{
    Obj *dc = DCOf(hdc);
    if (dc && (dc->kind == DCKind::Window || dc->kind == DCKind::Screen)) g_objs.erase((HANDLE)hdc);
}

// Turns the window's open contexts into information contexts: their handles remain valid, but
// drawing through them has no effect. hwnd must not be null, because memory contexts carry a null
// window too and would lose their bitmap as a target.
void ForgetWindowDCs(HWND hwnd)
{
    for (auto &kv : g_objs)
        if (kv.second->type == ObjType::DC && kv.second->hwnd == hwnd) kv.second->kind = DCKind::Info;
}

// Counts bytes, each one a fixed cell wide. Drawing, measuring and ForgetTextsIn share this width,
// so it must change for them together.
int TextWidth(const std::string &text) { return int(text.size()) * kCharWidth; }

void DrawTextRun(HDC hdc, int x, int y, const std::string &text)
{
    if (Obj *dc = DCOf(hdc)) DrawGlyphs(dc, x, y, text, true);
}

std::string IconName(HICON icon)
{
    Obj *o = GetObj((HANDLE)icon, ObjType::Icon);
    return o ? o->name : "";
}

// Builds a picture of a window and its visible descendants in out, with texts in the same
// coordinates. The window's own surface comes first and the children are laid over it in list
// order, so later ones cover earlier ones. Returns false, leaving out untouched, when the window
// is unknown.
bool Compose(HWND hwnd, Surface *out)
{
    Window *w = Get(hwnd);
    if (!w) return false;
    *out = w->surface;
    for (HWND c : w->children) {
        Window *cw = Get(c);
        if (!cw || !cw->Visible()) continue;
        Surface sub;
        if (!Compose(c, &sub)) continue;
        RECT nc = NonClient(cw->style, cw->exstyle);
        // The child's surface begins inside its frame, so the frame's thickness is added to its
        // position. A child at left 10 with a frame of 2 starts at 12, and its text at x = 3 ends
        // up at 15.
        int ox = cw->rect.left + nc.left, oy = cw->rect.top + nc.top;
        // The child's frame, when it has one, as a plain line.
        if (nc.left > 0) {
            for (int x = cw->rect.left; x < cw->rect.right; x++) {
                if (x < 0 || x >= out->w) continue;
                if (cw->rect.top >= 0 && cw->rect.top < out->h) out->px[size_t(cw->rect.top) * out->w + x] = 0x808080;
                if (cw->rect.bottom - 1 >= 0 && cw->rect.bottom - 1 < out->h)
                    out->px[size_t(cw->rect.bottom - 1) * out->w + x] = 0x808080;
            }
            for (int y = cw->rect.top; y < cw->rect.bottom; y++) {
                if (y < 0 || y >= out->h) continue;
                if (cw->rect.left >= 0 && cw->rect.left < out->w) out->px[size_t(y) * out->w + cw->rect.left] = 0x808080;
                if (cw->rect.right - 1 >= 0 && cw->rect.right - 1 < out->w)
                    out->px[size_t(y) * out->w + cw->rect.right - 1] = 0x808080;
            }
        }
        for (int y = 0; y < sub.h; y++) {
            int ty = oy + y;
            // Parts of a child beyond the parent's surface are cut off. As this happens at each
            // level, a grandchild is clipped by its own parent first.
            if (ty < 0 || ty >= out->h) continue;
            for (int x = 0; x < sub.w; x++) {
                int tx = ox + x;
                if (tx < 0 || tx >= out->w) continue;
                out->px[size_t(ty) * out->w + tx] = sub.px[size_t(y) * sub.w + x];
            }
        }
        // The runs are taken by value, so that shifting them leaves the list in sub as it was.
        for (auto run : sub.texts) {
            run.x += ox;
            run.y += oy;
            out->texts.push_back(run);
        }
    }
    return true;
}

} // namespace compat::user

namespace compat::gdi {

// Composes the whole window for a single pixel, so reading many pixels this way is slow. An
// unknown window or a point outside gives CLR_INVALID.
COLORREF WindowPixel(HWND window, int x, int y)
{
    compat::user::Surface s;
    if (!compat::user::Compose(window, &s) || x < 0 || y < 0 || x >= s.w || y >= s.h) return CLR_INVALID;
    return compat::user::FromPixel(s.px[size_t(y) * s.w + x]);
}

// Writes the composed window as an uncompressed 24-bit BMP, replacing an existing file. False
// means that the window is unknown, the file could not be opened, or the stream has reported an
// error.
bool SaveWindowBitmap(HWND window, const std::string &linux_path)
{
    compat::user::Surface s;
    if (!compat::user::Compose(window, &s)) return false;
    std::ofstream out(linux_path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // Rounds a row up to a multiple of 4 as the format demands: five pixels take 15 bytes, and (15
    // + 3) with the low two bits cleared is 16.
    size_t stride = (size_t(s.w) * 3 + 3) & ~size_t(3);
    uint32_t image = uint32_t(stride * size_t(s.h));
    // Numbers are written byte by byte, lowest first, so the file does not depend on the machine's
    // byte order or on structure padding.
    auto u16 = [&](uint16_t v) { out.put(char(v & 0xFF)).put(char(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)), u16(uint16_t(v >> 16)); };
    out.put('B').put('M');
    // The file size: 14 bytes of file header, 40 of info header, then the pixels. The pixel offset
    // written below is the same sum without the image, 54.
    u32(14 + 40 + image);
    u16(0), u16(0);
    u32(14 + 40);
    u32(40);
    u32(uint32_t(s.w));
    u32(uint32_t(s.h));
    u16(1), u16(24);
    u32(BI_RGB);
    u32(image);
    u32(3780), u32(3780); // 96 dots per inch
    u32(0), u32(0);
    // The row starts as zeros and the loop sets only the first three bytes per pixel, so the
    // padding at its end stays zero.
    std::vector<char> row(stride, 0);
    // The positive height in the header promises bottom-up rows, so the last row of the surface is
    // written first.
    for (int y = s.h - 1; y >= 0; y--) {
        for (int x = 0; x < s.w; x++) {
            uint32_t p = s.px[size_t(y) * s.w + x];
            row[3 * size_t(x)] = char(p & 0xFF);
            row[3 * size_t(x) + 1] = char((p >> 8) & 0xFF);
            row[3 * size_t(x) + 2] = char((p >> 16) & 0xFF);
        }
        out.write(row.data(), std::streamsize(stride));
    }
    return bool(out);
}

// Returns the texts still recorded for the window and its visible descendants, the window's own
// first, with positions relative to its surface. An unknown window gives an empty list.
std::vector<TextRun> WindowTexts(HWND window)
{
    compat::user::Surface s;
    if (!compat::user::Compose(window, &s)) return {};
    return s.texts;
}

} // namespace compat::gdi

using namespace compat::user;

// ---------------------------------------------------------------------------------------------------------
// Device contexts.

static bool IsDisplayName(LPCSTR name) { return name && strcasecmp(name, "DISPLAY") == 0; }

// Accepts "DISPLAY" in either argument, whatever its case, and refuses other devices. The context
// answers questions about the display but has no surface.
HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const void *)
{
    if (!IsDisplayName(driver) && !IsDisplayName(device)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return NewDC(DCKind::Screen, nullptr);
}

HDC WINAPI CreateICA(LPCSTR driver, LPCSTR device, LPCSTR, const void *)
{
    if (!IsDisplayName(driver) && !IsDisplayName(device)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return NewDC(DCKind::Info, nullptr);
}

// The argument is not used: bitmaps here have one pixel format, so a memory context suits any
// other context.
HDC WINAPI CreateCompatibleDC(HDC)
{
    HDC h = NewDC(DCKind::Memory, nullptr);
    Obj *dc = DCOf(h);
    auto b = std::make_shared<Obj>();
    b->type = ObjType::Bitmap;
    // The stock mark keeps DeleteObject from removing this bitmap and lets DeleteDC recognise it
    // as the context's own.
    b->stock = true; // the 1 by 1 bitmap every memory context starts with
    b->bits.Resize(1, 1);
    dc->bitmap = NewObj(b);
    return h;
}

// Ends a context of any kind. A bitmap of the caller's that is still selected is not destroyed, as
// it belongs to the caller.
BOOL WINAPI DeleteDC(HDC hdc)
{
    Obj *dc = DCOf(hdc);
    if (!dc) return FALSE;
    if (dc->kind == DCKind::Memory) {
        Obj *b = GetObj((HANDLE)dc->bitmap, ObjType::Bitmap);
        // This has to come before the context is erased, because dc points into the entry that
        // goes away below.
        if (b && b->stock) g_objs.erase((HANDLE)dc->bitmap);
    }
    g_objs.erase((HANDLE)hdc);
    return TRUE;
}

// Answers from the display settings, whatever the kind of context. A bad handle and an index not
// listed here both give 0.
int WINAPI GetDeviceCaps(HDC hdc, int index)
{
    if (!DCOf(hdc)) return 0;
    auto &d = compat::gdi::Display();
    int bits = d.bits_per_pixel;
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // The size in millimetres follows from pixels and dots per inch: 1024 pixels at 96 dpi are
    // 1024 * 25.4 / 96 = 270.9, rounded to 271.
    case HORZSIZE: return int(std::lround(d.width * 25.4 / d.dpi));
    case VERTSIZE: return int(std::lround(d.height * 25.4 / d.dpi));
    case HORZRES:
    case DESKTOPHORZRES: return d.width;
    case VERTRES:
    case DESKTOPVERTRES: return d.height;
    case BITSPIXEL: return bits;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case NUMFONTS: return 0;
    // At 8 bits or fewer the display counts as a palette device, here with 1 << 8 = 256 colours;
    // above that, -1 says there are too many to count. RASTERCAPS, SIZEPALETTE and NUMRESERVED
    // follow the same limit and should stay in step.
    case NUMCOLORS: return bits <= 8 ? 1 << bits : -1;
    case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHDIB | (bits <= 8 ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY: return d.dpi;
    case SIZEPALETTE: return bits <= 8 ? 1 << bits : 0;
    case NUMRESERVED: return bits <= 8 ? 20 : 0;
    case COLORRES: return bits <= 8 ? 18 : 24;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Objects.

HGDIOBJ WINAPI GetStockObject(int i)
{
    auto it = g_stock.find(i);
    if (it != g_stock.end()) return it->second;
    auto o = std::make_shared<Obj>();
    o->stock = true;
    switch (i) {
    case WHITE_BRUSH: o->type = ObjType::Brush, o->color = RGB(255, 255, 255); break;
    case LTGRAY_BRUSH: o->type = ObjType::Brush, o->color = RGB(192, 192, 192); break;
    case GRAY_BRUSH: o->type = ObjType::Brush, o->color = RGB(128, 128, 128); break;
    case DKGRAY_BRUSH: o->type = ObjType::Brush, o->color = RGB(64, 64, 64); break;
    case BLACK_BRUSH: o->type = ObjType::Brush, o->color = RGB(0, 0, 0); break;
    case NULL_BRUSH: o->type = ObjType::Brush, o->style = BS_NULL; break;
    case DC_BRUSH: o->type = ObjType::Brush, o->color = RGB(255, 255, 255); break;
    case WHITE_PEN: o->type = ObjType::Pen, o->color = RGB(255, 255, 255); break;
    case BLACK_PEN:
    case DC_PEN: o->type = ObjType::Pen, o->color = RGB(0, 0, 0); break;
    case NULL_PEN: o->type = ObjType::Pen, o->style = PS_NULL; break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT:
    case DEFAULT_GUI_FONT:
        o->type = ObjType::Font;
        o->font.lfHeight = -12;
        o->font.lfWeight = FW_NORMAL;
        strcpy(o->font.lfFaceName, (i == OEM_FIXED_FONT || i == ANSI_FIXED_FONT || i == SYSTEM_FIXED_FONT) ? "Courier New" : "MS Shell Dlg");
        break;
    case DEFAULT_PALETTE: o->type = ObjType::Palette, o->entries = DefaultPaletteEntries(); break;
    // An unknown index returns before NewObj, so neither the object table nor the cache gains an
    // entry.
    default: return nullptr;
    }
    HGDIOBJ h = NewObj(o);
    g_stock[i] = h;
    return h;
}

// Works like GetStockObject, per colour index. The colour is read once, when the index is first
// asked for.
HBRUSH WINAPI GetSysColorBrush(int index)
{
    auto it = g_sys_brushes.find(index);
    if (it != g_sys_brushes.end()) return it->second;
    auto o = std::make_shared<Obj>();
    o->type = ObjType::Brush;
    o->stock = true;
    o->color = GetSysColor(index);
    HBRUSH h = (HBRUSH)NewObj(o);
    g_sys_brushes[index] = h;
    return h;
}

// The object's own type picks the slot to replace. The old handle is returned so that the caller
// can select it back; null means failure. No ownership passes to the context.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h)
{
    Obj *dc = DCOf(hdc);
    auto it = g_objs.find(h);
    if (!dc || it == g_objs.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ old = nullptr;
    switch (it->second->type) {
    case ObjType::Brush: old = dc->brush, dc->brush = h; break;
    case ObjType::Pen: old = dc->pen, dc->pen = h; break;
    case ObjType::Font: old = dc->hfont, dc->hfont = h; break;
    case ObjType::Bitmap:
        // Only memory contexts draw into a bitmap; a window context always draws into its window's
        // surface.
        if (dc->kind != DCKind::Memory) return nullptr;
        old = dc->bitmap, dc->bitmap = h;
        break;
    // Palettes end up here as well, because they are selected with SelectPalette.
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
    return old;
}

// Contexts and icons are refused, as DeleteDC and DestroyIcon have their own rules for them. Stock
// objects report success but stay. The code does not check whether the object is still selected
// somewhere.
BOOL WINAPI DeleteObject(HGDIOBJ h)
{
    auto it = g_objs.find(h);
    if (it == g_objs.end() || it->second->type == ObjType::DC || it->second->type == ObjType::Icon) return FALSE;
    if (it->second->stock) return TRUE;
    g_objs.erase(it);
    return TRUE;
}

int WINAPI GetObjectA(HANDLE h, int size, LPVOID out)
{
    auto it = g_objs.find(h);
    if (it == g_objs.end()) return 0;
    Obj &o = *it->second;
    // Without a buffer this returns the size needed. Otherwise it copies at most size bytes, so a
    // short buffer gets the front part of the structure, and a negative size copies nothing and
    // returns 0.
    auto give = [&](const void *data, int n) {
        if (!out) return n;
        int m = std::min(n, size);
        memcpy(out, data, size_t(std::max(m, 0)));
        return std::max(m, 0);
    };
    switch (o.type) {
    case ObjType::Brush: {
        LOGBRUSH lb{o.style, o.color, 0};
        return give(&lb, sizeof lb);
    }
    case ObjType::Pen: {
        LOGPEN lp{o.style, POINT{o.width, 0}, o.color};
        return give(&lp, sizeof lp);
    }
    case ObjType::Font: return give(&o.font, sizeof o.font);
    case ObjType::Palette: {
        // For a palette Windows gives only the number of entries, as a 16-bit value; the colours
        // come from GetPaletteEntries.
        WORD n = WORD(o.entries.size());
        return give(&n, sizeof n);
    }
    case ObjType::Bitmap: {
        // Surfaces store 4 bytes per pixel, so a row is w * 4 bytes and the depth is 32 whatever
        // the display's depth. The bits pointer is null, as the pixels are not handed out.
        BITMAP bm{0, o.bits.w, o.bits.h, o.bits.w * 4, 1, 32, nullptr};
        return give(&bm, sizeof bm);
    }
    default: return 0;
    }
}

DWORD WINAPI GetObjectType(HGDIOBJ h)
{
    auto it = g_objs.find(h);
    if (it == g_objs.end()) return 0;
    switch (it->second->type) {
    case ObjType::Brush: return OBJ_BRUSH;
    case ObjType::Pen: return OBJ_PEN;
    case ObjType::Font: return OBJ_FONT;
    case ObjType::Palette: return OBJ_PAL;
    case ObjType::Bitmap: return OBJ_BITMAP;
    // Information and screen contexts count as ordinary ones; only memory contexts have a type of
    // their own.
    case ObjType::DC: return it->second->kind == DCKind::Memory ? OBJ_MEMDC : OBJ_DC;
    default: return 0;
    }
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type)
{
    Obj *dc = DCOf(hdc);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_BRUSH: return dc->brush;
    case OBJ_PEN: return dc->pen;
    case OBJ_FONT: return dc->hfont;
    case OBJ_PAL: return dc->palette;
    case OBJ_BITMAP: return dc->bitmap;
    default: return nullptr;
    }
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color)
{
    auto o = std::make_shared<Obj>();
    o->type = ObjType::Brush;
    o->color = color;
    return (HBRUSH)NewObj(o);
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH *lb)
{
    if (!lb) return nullptr;
    auto o = std::make_shared<Obj>();
    o->type = ObjType::Brush;
    o->color = lb->lbColor;
    // Hatched and patterned brushes become solid ones in lbColor, since filling knows only a
    // single colour or nothing.
    o->style = lb->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;
    return (HBRUSH)NewObj(o);
}

HPEN WINAPI CreatePen(int style, int width, COLORREF color)
{
    auto o = std::make_shared<Obj>();
    o->type = ObjType::Pen;
    o->style = UINT(style);
    // Windows uses width 0 for the thinnest line, one pixel, so smaller values are raised to 1.
    o->width = std::max(width, 1);
    o->color = color;
    return (HPEN)NewObj(o);
}

HPEN WINAPI CreatePenIndirect(const LOGPEN *lp)
{
    return lp ? CreatePen(int(lp->lopnStyle), int(lp->lopnWidth.x), lp->lopnColor) : nullptr;
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA *lf)
{
    if (!lf) return nullptr;
    auto o = std::make_shared<Obj>();
    o->type = ObjType::Font;
    o->font = *lf;
    // The caller's face name may fill the array without a terminator, and GetTextFaceA later reads
    // it as a C string, so the last byte is forced to zero.
    o->font.lfFaceName[LF_FACESIZE - 1] = 0;
    return (HFONT)NewObj(o);
}

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeout, DWORD charset, DWORD out_precision, DWORD clip_precision,
                         DWORD quality, DWORD pitch_family, LPCSTR face)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = BYTE(italic);
    lf.lfUnderline = BYTE(underline);
    lf.lfStrikeOut = BYTE(strikeout);
    lf.lfCharSet = BYTE(charset);
    lf.lfOutPrecision = BYTE(out_precision);
    lf.lfClipPrecision = BYTE(clip_precision);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitch_family);
    // The structure was zeroed and at most LF_FACESIZE - 1 characters are copied, so the name
    // stays terminated even when it is cut.
    if (face) strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

// The fonts of the display: a few TrueType faces every Windows has.
static int EnumerateFonts(HDC hdc, LPCSTR only, FONTENUMPROCA proc, LPARAM lp)
{
    static const struct {
        const char *face;
        BYTE family;
    } kFonts[] = {{"Arial", VARIABLE_PITCH | FF_SWISS},       {"Courier New", FIXED_PITCH | FF_MODERN},
                  {"Georgia", VARIABLE_PITCH | FF_ROMAN},     {"Microsoft Sans Serif", VARIABLE_PITCH | FF_SWISS},
                  {"Tahoma", VARIABLE_PITCH | FF_SWISS},      {"Times New Roman", VARIABLE_PITCH | FF_ROMAN},
                  {"Verdana", VARIABLE_PITCH | FF_SWISS}};
    if (!DCOf(hdc) || !proc) return 0;
    int last = 1;
    for (auto &f : kFonts) {
        if (only && strcasecmp(only, f.face) != 0) continue;
        LOGFONTA lf{};
        lf.lfHeight = -16;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = ANSI_CHARSET;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        lf.lfPitchAndFamily = f.family;
        strcpy(lf.lfFaceName, f.face);
        TEXTMETRICA tm{};
        tm.tmHeight = 16;
        tm.tmAscent = 13;
        tm.tmDescent = 3;
        tm.tmAveCharWidth = 7;
        tm.tmMaxCharWidth = 14;
        tm.tmWeight = FW_NORMAL;
        tm.tmFirstChar = 32;
        tm.tmLastChar = 255;
        tm.tmDefaultChar = 31;
        tm.tmBreakChar = 32;
        tm.tmPitchAndFamily = BYTE((f.family & 0xF0) | 0x06); // TrueType, vector
        tm.tmCharSet = ANSI_CHARSET;
        last = proc(&lf, &tm, TRUETYPE_FONTTYPE, lp);
        // A callback that returns 0 ends the enumeration, and that 0 is also the result.
        if (!last) break;
    }
    return last;
}

int WINAPI EnumFontsA(HDC hdc, LPCSTR face, FONTENUMPROCA proc, LPARAM lp) { return EnumerateFonts(hdc, face, proc, lp); }
int WINAPI EnumFontFamiliesA(HDC hdc, LPCSTR face, FONTENUMPROCA proc, LPARAM lp)
{
    return EnumerateFonts(hdc, face, proc, lp);
}

// ---------------------------------------------------------------------------------------------------------
// Palettes.

HPALETTE WINAPI CreatePalette(const LOGPALETTE *lp)
{
    // 0x300 is the version number that Windows requires in a LOGPALETTE.
    if (!lp || lp->palVersion != 0x300) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_shared<Obj>();
    o->type = ObjType::Palette;
    o->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return (HPALETTE)NewObj(o);
}

// Changes only how later palette-relative colours are resolved; pixels already drawn are stored as
// RGB and keep their colour. The last argument has no effect.
HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE pal, BOOL)
{
    Obj *dc = DCOf(hdc);
    if (!dc || !GetObj((HANDLE)pal, ObjType::Palette)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HPALETTE old = (HPALETTE)dc->palette;
    dc->palette = pal;
    return old;
}

// No hardware palette is involved. The count of entries is returned for a palette the program
// made, and 0 for the stock one, where nothing needs mapping.
UINT WINAPI RealizePalette(HDC hdc)
{
    Obj *dc = DCOf(hdc);
    if (!dc) return GDI_ERROR;
    Obj *p = GetObj((HANDLE)dc->palette, ObjType::Palette);
    return p && !p->stock ? UINT(p->entries.size()) : 0;
}

UINT WINAPI GetPaletteEntries(HPALETTE pal, UINT start, UINT count, LPPALETTEENTRY out)
{
    Obj *p = GetObj((HANDLE)pal, ObjType::Palette);
    if (!p) return 0;
    if (!out) return UINT(p->entries.size());
    UINT n = 0;
    // Stops at the end of the palette or at count, whichever comes first: with 20 entries, start
    // 18 and count 5 copy two. A start past the end copies none.
    for (UINT i = start; i < p->entries.size() && n < count; i++, n++) out[n] = p->entries[i];
    return n;
}

// The new entries apply to later drawing only, since Resolve reads the palette at the moment of
// use.
UINT WINAPI SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY *in)
{
    Obj *p = GetObj((HANDLE)pal, ObjType::Palette);
    if (!p || !in) return 0;
    UINT n = 0;
    for (UINT i = start; i < p->entries.size() && n < count; i++, n++) p->entries[i] = in[n];
    return n;
}

UINT WINAPI GetNearestPaletteIndex(HPALETTE pal, COLORREF c)
{
    Obj *p = GetObj((HANDLE)pal, ObjType::Palette);
    if (!p || p->entries.empty()) return CLR_INVALID;
    UINT best = 0;
    long best_d = -1;
    for (UINT i = 0; i < p->entries.size(); i++) {
        long dr = long(p->entries[i].peRed) - GetRValue(c), dg = long(p->entries[i].peGreen) - GetGValue(c),
             db = long(p->entries[i].peBlue) - GetBValue(c);
        long d = dr * dr + dg * dg + db * db;
        // Compares squared distances, with -1 meaning that no entry was seen yet. The strict
        // comparison lets the lower index win a tie. In the default palette RGB(250, 10, 10) is 25
        // + 100 + 100 = 225 away from entry 13, pure red, which is the closest.
        if (best_d < 0 || d < best_d) best = i, best_d = d;
    }
    return best;
}

// ---------------------------------------------------------------------------------------------------------
// Bitmaps.

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy)
{
    // Size 0 is allowed and gives an empty bitmap; negative sizes fail.
    if (!DCOf(hdc) || cx < 0 || cy < 0) return nullptr;
    auto o = std::make_shared<Obj>();
    o->type = ObjType::Bitmap;
    o->bits.Resize(cx, cy);
    std::fill(o->bits.px.begin(), o->bits.px.end(), 0);
    return (HBITMAP)NewObj(o);
}

// The size comes from header, the layout of the pixels from bmi. Without CBM_INIT, or when bmi
// cannot be parsed, the result is a black bitmap and not an error.
HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                              const BITMAPINFO *bmi, UINT use)
{
    if (!header) return nullptr;
    int w, h;
    if (header->biSize == 12) {
        auto *core = (const BITMAPCOREHEADER *)header;
        w = core->bcWidth, h = core->bcHeight;
    } else {
        w = header->biWidth, h = std::abs(header->biHeight);
    }
    if (w <= 0 || h <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_shared<Obj>();
    o->type = ObjType::Bitmap;
    o->bits.Resize(w, h);
    std::fill(o->bits.px.begin(), o->bits.px.end(), 0);
    HBITMAP hb = (HBITMAP)NewObj(o);
    if ((init & CBM_INIT) && bits && bmi) {
        // Draw the bits through a memory context holding the new bitmap.
        HDC mem = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(mem, hb);
        Obj *dc = DCOf(mem);
        // The source context's palette is borrowed so that DIB_PAL_COLORS tables resolve as they
        // would there. hdc may be null; the default palette then stays.
        if (Obj *src = DCOf(hdc)) dc->palette = src->palette;
        DibInfo d;
        if (ParseDib(bmi, &d)) DrawDib(dc, 0, 0, w, h, 0, 0, w, h, bits, bmi, use, 0, UINT(h));
        // The first bitmap must be selected back before DeleteDC, which removes only the context's
        // own bitmap. hb is then free of the context and passes to the caller.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    return hb;
}

// Draws at the original size, so source and target extents are the same. first and lines name the
// scan lines that bits holds, as DrawDib explains.
int WINAPI SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT first, UINT lines,
                             const void *bits, const BITMAPINFO *bmi, UINT use)
{
    Obj *dc = DCOf(hdc);
    if (!dc || !bits || !bmi) return 0;
    return DrawDib(dc, xd, yd, int(w), int(h), xs, ys, int(w), int(h), bits, bmi, use, first, lines);
}

int WINAPI StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void *bits,
                         const BITMAPINFO *bmi, UINT use, DWORD rop)
{
    Obj *dc = DCOf(hdc);
    if (!dc || !bmi) return 0;
    DibInfo d;
    if (!ParseDib(bmi, &d)) return 0;
    // These two codes ignore the source, so they are handled before bits is checked and work with
    // a null bits pointer. Other codes are drawn as a plain copy.
    if (rop == BLACKNESS || rop == WHITENESS) {
        int l = std::min(xd, xd + wd), t = std::min(yd, yd + hd);
        FillArea(TargetGdi(dc), l, t, l + std::abs(wd), t + std::abs(hd), rop == BLACKNESS ? 0 : 0xFFFFFF);
        return std::abs(hs);
    }
    if (!bits) return 0;
    DrawDib(dc, xd, yd, wd, hd, xs, ys, ws, hs, bits, bmi, use, 0, UINT(std::abs(d.height)));
    return std::abs(hs);
}

// The common path of BitBlt, StretchBlt and PatBlt. Codes that need no source are served first,
// which is why PatBlt may pass a null source.
static bool Blit(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop)
{
    Obj *d = DCOf(dst);
    if (!d) return false;
    Surface *t = TargetGdi(d);
    if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) {
        uint32_t c = rop == BLACKNESS ? 0 : 0xFFFFFF;
        if (rop == PATCOPY) {
            bool hollow;
            c = BrushColour(d, (HBRUSH)d->brush, &hollow);
            // Painting with a null brush succeeds and changes nothing.
            if (hollow) return true;
        }
        int l = std::min(x, x + w), tp = std::min(y, y + h);
        FillArea(t, l, tp, l + std::abs(w), tp + std::abs(h), c);
        return true;
    }
    Obj *s = DCOf(src);
    if (!s) return false;
    Surface *from = TargetGdi(s);
    // With no surface on either side, or an empty rectangle, there is nothing to copy, and the
    // call still counts as a success.
    if (!t || !from || w == 0 || h == 0 || ws == 0 || hs == 0) return true;
    // Source and target may be the same surface, as when a window scrolls its contents. Reading
    // from a copy keeps pixels already written from being read again, and it also preserves the
    // text runs that ForgetTextsIn removes further down.
    Surface copy = *from;
    for (int j = 0; j < std::abs(h); j++) {
        int ty = y + (h > 0 ? j : -j - 1);
        int sy = ys + int((long long)j * std::abs(hs) / std::abs(h));
        if (ty < 0 || ty >= t->h || sy < 0 || sy >= copy.h) continue;
        for (int i = 0; i < std::abs(w); i++) {
            int tx = x + (w > 0 ? i : -i - 1);
            int sx = xs + int((long long)i * std::abs(ws) / std::abs(w));
            if (tx < 0 || tx >= t->w || sx < 0 || sx >= copy.w) continue;
            uint32_t p = copy.px[size_t(sy) * copy.w + sx];
            uint32_t &q = t->px[size_t(ty) * t->w + tx];
            switch (rop) {
            case SRCPAINT: q |= p; break;
            case SRCAND: q &= p; break;
            case SRCINVERT: q ^= p; break;
            // The mask keeps the unused top byte of a pixel at zero after the inversion.
            case NOTSRCCOPY: q = ~p & 0xFFFFFF; break;
            default: q = p; break;
            }
        }
    }
    int l = std::min(x, x + w), tp = std::min(y, y + h);
    // The old texts under the target must go before the copied ones are added, or the new runs
    // would be removed with them.
    ForgetTextsIn(t, l, tp, l + std::abs(w), tp + std::abs(h));
    for (auto run : copy.texts)
        if (run.x >= xs && run.y >= ys && ws == w && hs == h) {
            // Texts move along only in an unscaled copy. Copying from (10, 20) to (100, 50) shifts
            // by (90, 30), so a run at (12, 30) lands at (102, 60).
            run.x += x - xs;
            run.y += y - ys;
            t->texts.push_back(run);
        }
    return true;
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop)
{
    return Blit(hdc, x, y, cx, cy, src, x1, y1, cx, cy, rop) ? TRUE : FALSE;
}

BOOL WINAPI StretchBlt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop)
{
    return Blit(hdc, x, y, w, h, src, xs, ys, ws, hs, rop) ? TRUE : FALSE;
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
    return Blit(hdc, x, y, w, h, nullptr, 0, 0, w, h, rop == DSTINVERT ? rop : (rop == PATINVERT ? PATCOPY : rop)) ? TRUE : FALSE;
}

int WINAPI SetStretchBltMode(HDC hdc, int mode)
{
    Obj *dc = DCOf(hdc);
    // 0 reports failure, as the valid modes begin at BLACKONWHITE, which is 1.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int old = dc->stretch;
    dc->stretch = mode;
    return old;
}

int WINAPI GetStretchBltMode(HDC hdc)
{
    Obj *dc = DCOf(hdc);
    return dc ? dc->stretch : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Drawing.

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF c)
{
    Obj *dc = DCOf(hdc);
    Surface *s = TargetGdi(dc);
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return CLR_INVALID;
    s->px[size_t(y) * s->w + x] = Resolve(dc, c);
    // Returns the colour actually stored, so a palette-relative argument comes back as plain RGB.
    return FromPixel(s->px[size_t(y) * s->w + x]);
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y)
{
    Surface *s = TargetGdi(DCOf(hdc));
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return CLR_INVALID;
    return FromPixel(s->px[size_t(y) * s->w + x]);
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT old)
{
    Obj *dc = DCOf(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->cur;
    dc->cur = POINT{x, y};
    return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y)
{
    Obj *dc = DCOf(hdc);
    if (!dc) return FALSE;
    // The end point itself is not drawn, but it becomes the current position. The next LineTo
    // starts with it, so joined segments draw the shared pixel once.
    Line(dc, dc->cur.x, dc->cur.y, x, y);
    dc->cur = POINT{x, y};
    return TRUE;
}

BOOL WINAPI Polyline(HDC hdc, const POINT *pts, int n)
{
    Obj *dc = DCOf(hdc);
    if (!dc || !pts || n < 2) return FALSE;
    // Segments share their ends as in LineTo, and the pixel at the very last point stays undrawn.
    // The current position is neither used nor changed.
    for (int i = 1; i < n; i++) Line(dc, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
    return TRUE;
}

BOOL WINAPI Rectangle(HDC hdc, int l, int t, int r, int b)
{
    Obj *dc = DCOf(hdc);
    if (!dc) return FALSE;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    bool hollow;
    uint32_t fill = BrushColour(dc, (HBRUSH)dc->brush, &hollow);
    Obj *pen = GetObj((HANDLE)dc->pen, ObjType::Pen);
    bool outline = pen && pen->style != PS_NULL;
    // The fill leaves one pixel on each side for the outline. Rectangle(10, 10, 20, 20) fills 11
    // to 18 and draws its outline at 10 and 19; without a pen the fill covers 10 to 19.
    int inset = outline ? 1 : 0;
    if (!hollow) FillArea(TargetGdi(dc), l + inset, t + inset, r - inset, b - inset, fill);
    if (outline) {
        // The four lines run round in one direction, each starting at the pixel the one before
        // left out, so the corners are closed.
        Line(dc, l, t, r - 1, t);
        Line(dc, r - 1, t, r - 1, b - 1);
        Line(dc, r - 1, b - 1, l, b - 1);
        Line(dc, l, b - 1, l, t);
    }
    return TRUE;
}

int WINAPI FillRect(HDC hdc, const RECT *rc, HBRUSH brush)
{
    Obj *dc = DCOf(hdc);
    if (!dc || !rc) return 0;
    bool hollow;
    uint32_t c = BrushColour(dc, brush, &hollow);
    // A null brush is valid and counts as success though nothing is painted; a handle that is no
    // brush returns 0.
    if (hollow) return (uintptr_t)brush && GetObj((HANDLE)brush, ObjType::Brush) ? 1 : 0;
    FillArea(TargetGdi(dc), rc->left, rc->top, rc->right, rc->bottom, c);
    return 1;
}

int WINAPI FrameRect(HDC hdc, const RECT *rc, HBRUSH brush)
{
    Obj *dc = DCOf(hdc);
    if (!dc || !rc) return 0;
    bool hollow;
    uint32_t c = BrushColour(dc, brush, &hollow);
    if (hollow) return 0;
    Surface *s = TargetGdi(dc);
    // right and bottom lie outside the rectangle, hence the - 1 for the far edges. The frame is
    // one pixel thick.
    for (int x = rc->left; x < rc->right; x++) Plot(s, x, rc->top, c), Plot(s, x, rc->bottom - 1, c);
    for (int y = rc->top; y < rc->bottom; y++) Plot(s, rc->left, y, c), Plot(s, rc->right - 1, y, c);
    return 1;
}

// Flipping the colour bits twice restores them, so a second call with the same rectangle undoes
// the first. Recorded texts stay, as the text is still there in inverted form.
BOOL WINAPI InvertRect(HDC hdc, const RECT *rc)
{
    Surface *s = TargetGdi(DCOf(hdc));
    if (!rc) return FALSE;
    if (!s) return TRUE;
    for (int y = std::max<int>(rc->top, 0); y < std::min<int>(rc->bottom, s->h); y++)
        for (int x = std::max<int>(rc->left, 0); x < std::min<int>(rc->right, s->w); x++)
            s->px[size_t(y) * s->w + x] ^= 0xFFFFFF;
    return TRUE;
}

BOOL WINAPI DrawFocusRect(HDC hdc, const RECT *rc)
{
    Surface *s = TargetGdi(DCOf(hdc));
    if (!rc) return FALSE;
    if (!s) return TRUE;
    // Every second pixel along the top and bottom edges is inverted, which makes a dotted line. A
    // second call with the same rectangle removes it again.
    for (int x = rc->left; x < rc->right; x += 2) {
        if (x >= 0 && x < s->w && rc->top >= 0 && rc->top < s->h) s->px[size_t(rc->top) * s->w + x] ^= 0xFFFFFF;
        if (x >= 0 && x < s->w && rc->bottom - 1 >= 0 && rc->bottom - 1 < s->h) s->px[size_t(rc->bottom - 1) * s->w + x] ^= 0xFFFFFF;
    }
    return TRUE;
}

BOOL WINAPI DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags)
{
    Obj *dc = DCOf(hdc);
    if (!dc || !rc) return FALSE;
    Surface *s = TargetGdi(dc);
    uint32_t light = ToPixel(GetSysColor(COLOR_BTNHIGHLIGHT)), dark = ToPixel(GetSysColor(COLOR_BTNSHADOW));
    bool raised = (edge & (BDR_RAISEDOUTER | BDR_RAISEDINNER)) != 0;
    // A raised edge is light at the top and left and dark at the bottom and right; a sunken one is
    // the other way round.
    uint32_t tl = raised ? light : dark, br = raised ? dark : light;
    if (flags & BF_TOP)
        for (int x = rc->left; x < rc->right; x++) Plot(s, x, rc->top, tl);
    if (flags & BF_LEFT)
        for (int y = rc->top; y < rc->bottom; y++) Plot(s, rc->left, y, tl);
    // Bottom and right are drawn after top and left, so the corners they share take the bottom and
    // right colour.
    if (flags & BF_BOTTOM)
        for (int x = rc->left; x < rc->right; x++) Plot(s, x, rc->bottom - 1, br);
    if (flags & BF_RIGHT)
        for (int y = rc->top; y < rc->bottom; y++) Plot(s, rc->right - 1, y, br);
    return TRUE;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF c)
{
    Obj *dc = DCOf(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->text;
    dc->text = c;
    return old;
}
COLORREF WINAPI GetTextColor(HDC hdc)
{
    Obj *dc = DCOf(hdc);
    return dc ? dc->text : CLR_INVALID;
}
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF c)
{
    Obj *dc = DCOf(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->bk;
    dc->bk = c;
    return old;
}
COLORREF WINAPI GetBkColor(HDC hdc)
{
    Obj *dc = DCOf(hdc);
    return dc ? dc->bk : CLR_INVALID;
}
int WINAPI SetBkMode(HDC hdc, int mode)
{
    Obj *dc = DCOf(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->bkmode;
    dc->bkmode = mode;
    return old;
}
int WINAPI GetBkMode(HDC hdc)
{
    Obj *dc = DCOf(hdc);
    return dc ? dc->bkmode : 0;
}
UINT WINAPI SetTextAlign(HDC hdc, UINT align)
{
    Obj *dc = DCOf(hdc);
    if (!dc) return GDI_ERROR;
    UINT old = dc->align;
    dc->align = align;
    return old;
}
UINT WINAPI GetTextAlign(HDC hdc)
{
    Obj *dc = DCOf(hdc);
    return dc ? dc->align : GDI_ERROR;
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int n)
{
    Obj *dc = DCOf(hdc);
    // A null text is accepted only with length 0. The length counts bytes and the text needs no
    // terminator.
    if (!dc || (!text && n > 0) || n < 0) return FALSE;
    DrawGlyphs(dc, x, y, std::string(text ? text : "", size_t(n)), true);
    return TRUE;
}

// Measures with the same fixed cell that DrawGlyphs uses; the selected font has no influence on
// the size.
BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, int n, LPSIZE size)
{
    if (!DCOf(hdc) || !size || n < 0 || (!text && n > 0)) return FALSE;
    size->cx = n * kCharWidth;
    size->cy = kLineHeight;
    return TRUE;
}

BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm)
{
    Obj *dc = DCOf(hdc);
    if (!dc || !tm) return FALSE;
    memset(tm, 0, sizeof *tm);
    tm->tmHeight = kLineHeight;
    tm->tmAscent = 12;
    tm->tmDescent = 3;
    tm->tmAveCharWidth = kCharWidth;
    tm->tmMaxCharWidth = kCharWidth;
    // Height and widths describe the built-in cell, while weight, italic and underline are passed
    // on from the selected font. If that font was deleted, plain values are used.
    Obj *f = GetObj((HANDLE)dc->hfont, ObjType::Font);
    tm->tmWeight = f ? f->font.lfWeight : FW_NORMAL;
    tm->tmItalic = f ? f->font.lfItalic : 0;
    tm->tmUnderlined = f ? f->font.lfUnderline : 0;
    tm->tmFirstChar = 32;
    tm->tmLastChar = 255;
    tm->tmDefaultChar = 31;
    tm->tmBreakChar = 32;
    tm->tmPitchAndFamily = 0x06 | FF_SWISS;
    tm->tmCharSet = ANSI_CHARSET;
    return TRUE;
}

int WINAPI GetTextFaceA(HDC hdc, int size, LPSTR name)
{
    Obj *dc = DCOf(hdc);
    if (!dc) return 0;
    Obj *f = GetObj((HANDLE)dc->hfont, ObjType::Font);
    std::string face = f ? f->font.lfFaceName : "MS Shell Dlg";
    if (!name) return int(face.size() + 1);
    if (size <= 0) return 0;
    // One byte is kept for the terminator, which the result also counts: "Tahoma" with size 5
    // gives "Taho" and returns 5.
    size_t n = std::min(face.size(), size_t(size - 1));
    memcpy(name, face.data(), n);
    name[n] = 0;
    return int(n + 1);
}

// Works in stages: prefixes, tabs, splitting into lines, measuring, and then either reporting the
// size or drawing. Returns the height of the text.
int WINAPI DrawTextA(HDC hdc, LPCSTR text, int n, LPRECT rc, UINT format)
{
    Obj *dc = DCOf(hdc);
    if (!dc || !text || !rc) return 0;
    std::string s = n < 0 ? std::string(text) : std::string(text, size_t(n));
    // Prefix marks go before tabs are expanded, so that tab columns count only characters that
    // will be seen.
    if (!(format & DT_NOPREFIX)) s = WithoutAmpersands(s);
    if (format & DT_EXPANDTABS) {
        std::string t;
        // A tab fills up to the next multiple of 8: after "ab" it adds 8 - 2 = 6 spaces, and at a
        // multiple of 8 it adds a full 8.
        for (char c : s) t += c == '\t' ? std::string(8 - t.size() % 8, ' ') : std::string(1, c);
        s = t;
    }
    // Lines: the text's own line ends, and breaks between words for DT_WORDBREAK.
    std::vector<std::string> lines;
    if (format & DT_SINGLELINE) {
        for (char &c : s)
            if (c == '\r' || c == '\n') c = ' ';
        lines.push_back(s);
    } else {
        std::string cur;
        // The loop runs one step past the end so that the last line is stored too. An empty text
        // therefore gives one empty line, and "a" followed by a line end gives two.
        for (size_t i = 0; i <= s.size(); i++) {
            if (i == s.size() || s[i] == '\n') {
                if (!cur.empty() && cur.back() == '\r') cur.pop_back();
                lines.push_back(cur);
                cur.clear();
            } else {
                cur += s[i];
            }
        }
        if (format & DT_WORDBREAK) {
            int width = std::max<int>(kCharWidth, rc->right - rc->left);
            // At least one character per line, even in a very narrow rectangle; with 0 the
            // wrapping loop below would not advance.
            size_t per_line = size_t(std::max(1, width / kCharWidth));
            std::vector<std::string> wrapped;
            for (auto &line : lines) {
                std::string rest = line;
                while (rest.size() > per_line) {
                    // The search includes position per_line itself, so a word that exactly fills
                    // the line is kept whole. With room for 10, "hello brave world" breaks at
                    // position 5, and the remaining "brave world" at 5 again, giving three lines.
                    size_t cut = rest.rfind(' ', per_line);
                    // A word longer than the line, or a space only at the very start, is cut at
                    // the full width, so each round makes rest shorter.
                    if (cut == std::string::npos || cut == 0) cut = per_line;
                    wrapped.push_back(rest.substr(0, cut));
                    rest = rest.substr(cut);
                    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
                }
                wrapped.push_back(rest);
            }
            lines = wrapped;
        }
    }
    int height = int(lines.size()) * kLineHeight;
    int widest = 0;
    for (auto &l : lines) widest = std::max(widest, TextWidth(l));
    // Only measures: right and bottom are set to fit the text, and nothing is drawn.
    if (format & DT_CALCRECT) {
        rc->right = rc->left + widest;
        rc->bottom = rc->top + height;
        return height;
    }
    int y = rc->top;
    if (format & DT_SINGLELINE) {
        // Vertical placement applies only to single-line text; several lines start at the top.
        if (format & DT_VCENTER) y = rc->top + (rc->bottom - rc->top - kLineHeight) / 2;
        else if (format & DT_BOTTOM) y = rc->bottom - kLineHeight;
    }
    // The positions are worked out here, so the context's own alignment is switched off meanwhile;
    // DrawGlyphs would otherwise shift the text a second time or move the current position. It is
    // restored after the loop.
    UINT saved = dc->align;
    dc->align = 0;
    for (auto &l : lines) {
        int x = rc->left;
        if (format & DT_CENTER) x = rc->left + (rc->right - rc->left - TextWidth(l)) / 2;
        else if (format & DT_RIGHT) x = rc->right - TextWidth(l);
        DrawGlyphs(dc, x, y, l, true);
        y += kLineHeight;
    }
    dc->align = saved;
    return height;
}

// ---------------------------------------------------------------------------------------------------------
// Icons and cursors: no resources are compiled in; a named icon is a handle that knows its name and size.

HICON WINAPI LoadIconA(HINSTANCE, LPCSTR name)
{
    if (!name) return nullptr;
    std::string key = "icon:" + ResourceName(name);
    auto it = g_shared_icons.find(key);
    if (it != g_shared_icons.end()) return it->second;
    HICON h = (HICON)MakeIcon(ResourceName(name), 32, 32, false, true);
    g_shared_icons[key] = h;
    return h;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR name)
{
    if (!name) return nullptr;
    std::string key = "cursor:" + ResourceName(name);
    auto it = g_shared_icons.find(key);
    if (it != g_shared_icons.end()) return (HCURSOR)it->second;
    HICON h = (HICON)MakeIcon(ResourceName(name), 32, 32, true, true);
    g_shared_icons[key] = h;
    return (HCURSOR)h;
}

static HCURSOR g_cursor = nullptr;
// Only remembers the handle and returns the one before it, which is null on the first call. The
// handle is not checked.
HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    return old;
}

BOOL WINAPI DestroyIcon(HICON icon)
{
    Obj *o = GetObj((HANDLE)icon, ObjType::Icon);
    if (!o) return FALSE;
    // A shared icon reports success but stays, because g_shared_icons would otherwise go on
    // handing out a dead handle.
    if (!o->shared) g_objs.erase((HANDLE)icon);
    return TRUE;
}

BOOL WINAPI DestroyCursor(HCURSOR cursor) { return DestroyIcon((HICON)cursor); }

HANDLE WINAPI LoadImageA(HINSTANCE inst, LPCSTR name, UINT type, int cx, int cy, UINT flags)
{
    if (!name) return nullptr;
    if (type == IMAGE_BITMAP) {
        if (!(flags & LR_LOADFROMFILE) || IS_INTRESOURCE(name)) {
            SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
            return nullptr;
        }
        std::ifstream in(compat::LinuxPath(name), std::ios::binary);
        std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        compat::BmpFile bmp;
        // The smallest valid file has a 14-byte file header and a 12-byte core header. A file that
        // cannot be opened reads as empty and so fails here as well.
        if (data.size() < 14 + 12 || data[0] != 'B' || data[1] != 'M') {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        if (!compat::ReadBmpFile(reinterpret_cast<const uint8_t *>(data.data()), data.size(), &bmp)) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        // The header is copied out to an aligned buffer, as the file's starts at offset 14.
        std::vector<uint32_t> header((bmp.info_size + 3) / 4);
        memcpy(header.data(), data.data() + 14, bmp.info_size);
        const auto *bmi = (const BITMAPINFO *)header.data();
        DibInfo d;
        // Checked before the bitmap is made, since CreateDIBitmap would return a black bitmap for
        // a format it cannot read and the caller would not notice.
        if (!ParseDib(bmi, &d)) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        const DWORD offset = DWORD(bmp.bits_offset);
        HDC screen = GetDC(nullptr);
        HBITMAP b = CreateDIBitmap(screen, &bmi->bmiHeader, CBM_INIT, data.data() + offset, bmi, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        return b;
    }
    if (type != IMAGE_ICON && type != IMAGE_CURSOR) return nullptr;
    if ((flags & LR_LOADFROMFILE) && !IS_INTRESOURCE(name)) {
        // The file only has to exist; its contents are not read, and the handle carries just the
        // name and the size.
        std::ifstream in(compat::LinuxPath(name), std::ios::binary);
        if (!in) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
    }
    // Shared loads go through the caches above and have their fixed size of 32 by 32, so cx and cy
    // do not matter for them.
    if (flags & LR_SHARED) return type == IMAGE_ICON ? (HANDLE)LoadIconA(inst, name) : (HANDLE)LoadCursorA(inst, name);
    int size = type == IMAGE_ICON && !(flags & LR_DEFAULTSIZE) && cx == 0 ? 32 : 32;
    // An unshared handle is new on each call and belongs to the caller, who ends it with
    // DestroyIcon or DestroyCursor.
    return MakeIcon(ResourceName(name), cx > 0 ? cx : size, cy > 0 ? cy : size, type == IMAGE_CURSOR, false);
}

BOOL WINAPI DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT)
{
    Obj *dc = DCOf(hdc);
    Obj *o = GetObj((HANDLE)icon, ObjType::Icon);
    if (!dc || !o) return FALSE;
    // A size of 0 or less means the icon's own size, which is how DrawIcon asks for it.
    int w = cx > 0 ? cx : o->cx, h = cy > 0 ? cy : o->cy;
    Surface *s = TargetGdi(dc);
    // A framed square with a diagonal: enough to see where an icon stands.
    for (int i = 0; i < w; i++) Plot(s, x + i, y, 0x000080), Plot(s, x + i, y + h - 1, 0x000080);
    // Plot ignores a null surface and points outside it, so a context without a target still
    // returns TRUE with nothing drawn.
    for (int j = 0; j < h; j++) Plot(s, x, y + j, 0x000080), Plot(s, x + w - 1, y + j, 0x000080);
    for (int i = 0; i < std::min(w, h); i++) Plot(s, x + i, y + i, 0x000080);
    return TRUE;
}

BOOL WINAPI DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
