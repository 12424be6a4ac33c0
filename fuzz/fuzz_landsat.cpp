// Fuzzes the Landsat header readers: any MTL or NLAPS text lists its band files within the list's bound and
// documents two bands of a record, or is refused, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "tiff/landsat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_landsat");
    const std::string fitxer = carpetafuzz::g_carpeta + "/scene_MTL.txt";
    carpetafuzz::EscriuFitxer(fitxer, (const char *)data, size);
    const std::string cami = compat::WindowsPath(fitxer);
    const std::string banda = compat::WindowsPath(carpetafuzz::g_carpeta + "/LC08_L1TP_01_T1_B4.tif");
    INFO_ESCENA_LANDSAT escena{};
    FITXER_BANDA_LANDSAT *f = LlegeixFitxersBandaMTL(banda.c_str(), cami.c_str(), &escena);
    if (f && escena.nFitxers > MAX_FITXERS_BANDA_LANDSAT) abort();
    AlliberaFitxersBandaMTL(f, escena.nFitxers);
    METADADES_CAPA *md = CreaMetadadesRaster(1, "plane", "m", 2, "scene.img", 8, 6, 1, 1, "DN");
    if (!md) abort();
    char curt[20];
    for (uint32_t i = 0; i < 2; i++) {
        const int r = LlegeixCapcaleraMTL(banda.c_str(), cami.c_str(), md, nullptr, i, 1, "B", &escena, 1, curt, 1);
        if (r != 0 && r != 1) abort();
    }
    for (int modus = 0; modus < 2; modus++) {
        const int r = LlegeixCapcaleraNLAPS(banda.c_str(), cami.c_str(), md, 0, modus, "B", 0, curt);
        if (r != 0 && r != 1) abort();
    }
    AlliberaMetadades(md);
    return 0;
}
