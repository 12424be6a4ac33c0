// Fuzzes the picture header readers: the input is written as a JPEG, PNG, GIF, BMP and TIFF file in turn
// and each reader takes its size from it; a bad header must end as an error code.
#include <cstdint>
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
        int32_t w, h, c;
        double x, y;
        DonaMidesImatge(nom.c_str(), &w, &h);
        if (ext[0] == 'j') DonaInfoImatgeJPEG(nom.c_str(), &w, &h, &c, &x, &y);
        if (ext[0] == 'p') DonaInfoImatgePNG(nom.c_str(), &w, &h, &c, &x, &y);
        if (ext[0] == 't') {
            DonaInfoImatgeTIFF(nom.c_str(), &w, &h, &c, &x, &y, 1);
            DonaTipusDadaTIFF(nom.c_str(), 0, 1);
        }
    }
    return 0;
}
