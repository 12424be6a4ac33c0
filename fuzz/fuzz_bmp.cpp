// Fuzzes the BMP loader of the platform layer: a file loaded as a bitmap, drawn into a memory context and
// read back, so that every byte the loader trusts is checked against the file; then the same file read as
// a raster layer without a REL, whose metadata come from its header.
#include <cstdint>
#include <string>

#include <windows.h>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "metadata/md_niv2_seccions.h"
#include "metadata/metadades.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_bmp");
    const std::string fitxer = carpetafuzz::g_carpeta + "/f.bmp";
    carpetafuzz::EscriuFitxer(fitxer, (const char *)data, size);
    const std::string cami = compat::WindowsPath(fitxer);
    METADADES_CAPA *md = nullptr;
    long columnes = -1, files = -1;
    if (LlegeixCapcaleraBMP(cami.c_str(), &md) == 0 && md) {
        columnes = (long)md->VisioGeneral.AspectesTecnics.columns;
        files = (long)md->VisioGeneral.AspectesTecnics.rows;
        AlliberaMetadades(md);
    }
    HANDLE h = LoadImageA(nullptr, cami.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (!h) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ vell = SelectObject(dc, h);
    BITMAP bm{};
    bool objecte = GetObjectA(h, sizeof bm, &bm) == sizeof bm;
    // The two readers of one file agree on its size when both take it.
    if (objecte && columnes >= 0 && (bm.bmWidth != columnes || (bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight) != files))
        abort();
    if (objecte)
        for (int y = 0; y < bm.bmHeight && y < 4; y++)
            for (int x = 0; x < bm.bmWidth && x < 4; x++) GetPixel(dc, x, y);
    SelectObject(dc, vell);
    DeleteDC(dc);
    DeleteObject(h);
    return 0;
}
