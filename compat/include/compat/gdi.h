// What the layer's display looks like, and what a window shows. Every window paints into a memory bitmap;
// tests read its pixels and the texts drawn into it, and the layer can save a window as a BMP file.
#pragma once

#include <string>
#include <vector>

#include "../win/types.h"

namespace compat::gdi {

// The display the program runs on. The defaults are a true-colour 1920 by 1080 screen at 96 dots per
// inch; a test may change them before it asks (GetDeviceCaps, GetSystemMetrics).
struct DisplaySettings {
    int bits_per_pixel = 32;
    int width = 1920;
    int height = 1080;
    int dpi = 96;
};
DisplaySettings &Display();

// The colour of a pixel of a window's client area as last painted, with its visible child windows on top;
// CLR_INVALID outside the window or for a handle that is not a window.
COLORREF WindowPixel(HWND window, int x, int y);
// The client area of a window, with its visible children, as a 24-bit BMP file (a Linux path). False when
// the file cannot be written or the handle is not a window.
bool SaveWindowBitmap(HWND window, const std::string &linux_path);

// The texts drawn into a window (TextOutA, DrawTextA, and the controls' own painting), in drawing order,
// at their positions in the window's client area. Glyphs are drawn as plain boxes; these runs say what
// was written.
struct TextRun {
    int x = 0, y = 0;
    std::string text;
};
std::vector<TextRun> WindowTexts(HWND window);

} // namespace compat::gdi
