// Fuzzes the TIFF block reader: every strip or tile of any file read through one open file gives a code,
// never a crash or a read outside the block's buffer; a block that both we
// and libtiff decode whole holds the same bytes for both.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "jpeg/libtif.h"
#include "tiff/blocs_tiff.h"

namespace {

// Enough blocks and bytes to reach every decoder's corners, few enough to keep an input quick.
constexpr uint32_t kBlocsMaxim = 64;
constexpr size_t kMidaMaxima = size_t(4) << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_blocs_tiff");
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    const std::string fitxer = carpetafuzz::g_carpeta + "/b.tif";
    carpetafuzz::EscriuFitxer(fitxer, (const char *)data, size);
    const std::string cami = compat::WindowsPath(fitxer);
    DIRECTORI_TIFF d{};
    if (LlegeixDirectoriTIFF(cami.c_str(), &d, 0) != 0) {
        AlliberaDirectoriTIFF(&d);
        return 0;
    }
    LECTOR_BLOCS_TIFF *l = ObreBlocsTIFF(cami.c_str(), &d);
    if (!l) abort(); // the file is there
    TIFF *t = TIFFOpen(fitxer.c_str(), "r");
    const uint32_t blocs = d.Tiled ? d.nTileOffsets : d.nStripOffsets;
    std::vector<uint8_t> nostre, seu;
    for (uint32_t i = 0; i < blocs && i < kBlocsMaxim; i++) {
        const size_t mida = DonaMidaBlocTIFF(&d, i);
        if (mida == 0 || mida > kMidaMaxima) continue;
        nostre.assign(mida, 0);
        if (LlegeixBlocObertTIFF(l, i, nostre.data(), nostre.size()) != 0) continue;
        if (!t || d.FillOrder == 2 || bool(TIFFIsTiled(t)) != bool(d.Tiled)) continue;
        const tmsize_t seva = TIFFIsTiled(t) ? TIFFTileSize(t) : TIFFStripSize(t);
        if (seva <= 0 || size_t(seva) < mida || size_t(seva) > kMidaMaxima) continue;
        seu.assign(size_t(seva), 0);
        const tmsize_t n = TIFFIsTiled(t) ? TIFFReadEncodedTile(t, i, seu.data(), seva)
                                          : TIFFReadEncodedStrip(t, i, seu.data(), seva);
        if (n == tmsize_t(mida) && memcmp(seu.data(), nostre.data(), mida) != 0) abort();
    }
    if (t) TIFFClose(t);
    TancaBlocsTIFF(l);
    AlliberaDirectoriTIFF(&d);
    return 0;
}
