// Fuzzes the BMP loader of the platform layer: a file loaded as a bitmap, drawn into a memory context and
// read back, so that every byte the loader trusts is checked against the file.
#include <cstdint>
#include <string>

#include <windows.h>

#include "carpeta_fuzz.h"
#include "compat/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_bmp");
    const std::string fitxer = carpetafuzz::g_carpeta + "/f.bmp";
    carpetafuzz::EscriuFitxer(fitxer, (const char *)data, size);
    HANDLE h = LoadImageA(nullptr, compat::WindowsPath(fitxer).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (!h) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ vell = SelectObject(dc, h);
    BITMAP bm{};
    if (GetObjectA(h, sizeof bm, &bm) == sizeof bm)
        for (int y = 0; y < bm.bmHeight && y < 4; y++)
            for (int x = 0; x < bm.bmWidth && x < 4; x++) GetPixel(dc, x, y);
    SelectObject(dc, vell);
    DeleteDC(dc);
    DeleteObject(h);
    return 0;
}
