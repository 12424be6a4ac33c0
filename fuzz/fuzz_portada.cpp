// The installer's splash-picture reader on outside bytes: the input is the file; a picture it accepts has its header,
// colour table and pixels inside the block, so reading them all and building the palette stays in bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <windows.h>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "instalad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_portada");
    carpetafuzz::EscriuFitxer(carpetafuzz::g_carpeta + "/p.bmp", (const char *)data, size);
    HGLOBAL h = LlegeixFitxerBMP(compat::WindowsPath(carpetafuzz::g_carpeta + "/p.bmp").c_str());
    if (!h) return 0;
    const BYTE *dib = static_cast<const BYTE *>(GlobalLock(h));
    size_t n = GlobalSize(h);
    const BYTE *bits = DonaBitsDIB(dib);
    size_t fila = (size_t(DonaAmpladaDIB(dib)) * DonaBitsPixelDIB(dib) + 31) / 32 * 4;
    size_t mida = fila * DonaAlcadaDIB(dib);
    if (bits < dib || size_t(bits - dib) + mida > n) abort(); // the reader promised the pixels fit
    unsigned suma = 0;
    for (size_t i = 0; i < mida; i++) suma += bits[i];
    std::vector<BYTE> buf(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    if (DonaBitsPixelDIB(dib) < 24) OmplePaletaDIB(dib, reinterpret_cast<LOGPALETTE *>(buf.data()));
    (void)suma;
    GlobalUnlock(h);
    GlobalUnlock(h);
    GlobalFree(h);
    return 0;
}
