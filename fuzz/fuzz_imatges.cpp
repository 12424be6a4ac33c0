// Fuzzes the picture header readers: the input is written as a JPEG, PNG, GIF, BMP and TIFF file in turn
// and each reader takes its size from it; a bad header must end as an error code. The readers must agree:
// the size by extension is the format reader's own, the proportion is that size's, and no size read as
// done is negative (a width beyond the type once read as -2147483648).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "jpeg/jpeg_qx.h"
#include "jpeg/midesimg.h"
#include "jpeg/png_qx.h"
#include "jpeg/libtif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_imatges");
    for (const char *ext : {"jpg", "png", "gif", "bmp", "tif"}) {
        std::string cami = carpetafuzz::g_carpeta + "/f." + ext;
        carpetafuzz::EscriuFitxer(cami, (const char *)data, size);
        std::string nom = compat::WindowsPath(cami);
        int32_t w = -1, h = -1, c, w2 = -1, h2 = -1;
        double x, y;
        const int r = DonaMidesImatge(nom.c_str(), &w, &h);
        int r2 = 1;
        switch (ext[0]) {
        case 'j': r2 = DonaInfoImatgeJPEG(nom.c_str(), &w2, &h2, &c, &x, &y); break;
        case 'p': r2 = DonaInfoImatgePNG(nom.c_str(), &w2, &h2, &c, &x, &y); break;
        case 'g': r2 = DonaInfoImatgeGIF(nom.c_str(), &w2, &h2, &c, &x, &y); break;
        case 'b': r2 = DonaInfoImatgeBMP(nom.c_str(), &w2, &h2, &x, &y); break;
        default:
            r2 = DonaInfoImatgeTIFF(nom.c_str(), &w2, &h2, &c, &x, &y, 1);
            DonaTipusDadaTIFF(nom.c_str(), 0, 1);
            if (r2 == 0 && c >= 0 && c < 65535 && DonaTipusDadaTIFF(nom.c_str(), uint16_t(c), 0) != 15) abort();
            break;
        }
        if (ext[0] != 't') {
            if ((r == 0) != (r2 == 0)) abort();
            if (r == 0 && (w != w2 || h != h2)) abort();
            if (r == 0 && h != 0 && DonaProporcioImatge(nom.c_str()) != double(w) / double(h)) abort();
        }
        // BMP keeps the sign of its height (rows stored top down); the others have none.
        if (r2 == 0 && ext[0] != 'b' && (w2 < 0 || h2 < 0)) abort();
    }
    return 0;
}
