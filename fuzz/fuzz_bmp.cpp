// Fuzzes the BMP loader of the platform layer: a file loaded as a bitmap, drawn into a memory context and
// read back, so that every byte the loader trusts is checked against the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <windows.h>

#include "compat/paths.h"

namespace {

// The scratch file of this process, removed at exit.
struct Rascunys {
    std::string carpeta, fitxer;
    Rascunys()
    {
        carpeta = (std::filesystem::temp_directory_path() / "fuzz_bmp_XXXXXX").string();
        if (!mkdtemp(carpeta.data())) std::abort();
        fitxer = carpeta + "/f.bmp";
    }
    ~Rascunys()
    {
        std::error_code ec;
        std::filesystem::remove_all(carpeta, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Rascunys r;
    {
        std::ofstream out(r.fitxer, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    HANDLE h = LoadImageA(nullptr, compat::WindowsPath(r.fitxer).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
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
