// Fuzzes the TIFF and BigTIFF directory reader: any file gives a code, never a crash or an allocation
// beyond its size; a directory read whole copies and compares equal to itself, its tables agree with their
// counts, and the bridges that read it answer without fault.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "jpeg/libtif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_directori_tiff");
    const std::string fitxer = carpetafuzz::g_carpeta + "/f.tif";
    carpetafuzz::EscriuFitxer(fitxer, (const char *)data, size);
    const std::string cami = compat::WindowsPath(fitxer);
    DIRECTORI_TIFF d{};
    int16_t r = LlegeixDirectoriTIFF(cami.c_str(), &d, 1);
    if (r == 0) {
        // Every table read lies in the file: its count of 32-bit values cannot exceed the file's bytes.
        const uint32_t comptes[] = {d.nStripOffsets, d.nStripByteCounts, d.nTileOffsets, d.nTileByteCounts,
                                    d.nBitsPerSample, d.nSampleFormat, d.nColors};
        for (uint32_t n : comptes)
            if (n > size) abort();
        for (uint16_t b = 0; b < d.SamplesPerPixel && b < 4; b++) {
            int8_t codi = DonaTipusDadaBandaTIFF(&d, b);
            if (codi % 10 != 5) abort();
        }
        DIRECTORI_TIFF e{};
        if (CopiaDirectoriTIFF(&e, &d) == 0 && ComparaDirectorisTIFF(&e, &d) != 0) {
            // NaN doubles are the only values unequal to themselves.
            bool nan = d.PixelScaleX != d.PixelScaleX || d.PixelScaleY != d.PixelScaleY;
            for (double m : d.ModelTransformation) nan |= m != m;
            for (uint32_t i = 0; i < d.nSMinSampleValue; i++) nan |= d.SMinSampleValue[i] != d.SMinSampleValue[i];
            for (uint32_t i = 0; i < d.nSMaxSampleValue; i++) nan |= d.SMaxSampleValue[i] != d.SMaxSampleValue[i];
            nan |= d.TiePointI != d.TiePointI || d.TiePointJ != d.TiePointJ || d.TiePointX != d.TiePointX ||
                   d.TiePointY != d.TiePointY;
            for (uint32_t i = 0; d.TiePoints && i < d.nTiePoints; i++) {
                const PUNT_LLIGAM_TIFF &p = d.TiePoints[i];
                nan |= p.I != p.I || p.J != p.J || p.K != p.K || p.X != p.X || p.Y != p.Y || p.Z != p.Z;
            }
            if (!nan) abort();
        }
        AlliberaDirectoriTIFF(&e);
    } else if (r > 0)
        abort();
    AlliberaDirectoriTIFF(&d);
    int32_t c, f, b;
    double rx, ry;
    if (DonaInfoImatgeTIFF(cami.c_str(), &c, &f, &b, &rx, &ry, 0) == 0 && (r != 0 || c < 0 || f < 0)) abort();
    DonaTipusDadaTIFF(cami.c_str(), 0, 0);
    return 0;
}
