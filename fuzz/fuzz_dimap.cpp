// Fuzzes the SPOT DIMAP reader: any document enriches a four-band record or is refused, never a crash; a
// reading leaves the record whole (its bands, their dates and radiometry) and releasable.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "metadata/bandesmd.h"
#include "metadata/mdraster.h"
#include "metadata/metadades.h"
#include "rel/BDGneric.h"
#include "tiff/dimap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_dimap");
    const std::string fitxer = carpetafuzz::g_carpeta + "/scene.dim";
    carpetafuzz::EscriuFitxer(fitxer, (const char *)data, size);
    METADADES_CAPA *md = CreaMetadadesRaster(1, "plane", "m", 4, "scene.img", 60, 40, 1, 1, "DN");
    if (!md) abort();
    for (uint32_t i = 0; i < 4; i++) DonaBandaMD(md, i)->descripcio[0][0] = 'b';
    const int r = OmpleMDDesDeXMLSpot(compat::WindowsPath(fitxer).c_str(), md);
    if (r != 0 && r != 1) abort();
    if (DonaNombreBandesCapa(md) != 4) abort();
    for (uint32_t i = 0; i < 4; i++) {
        const DESCRIPCIO_BANDA *b = DonaBandaMD(md, i);
        if (b->DescEspacial.nContentDate < 0 || (b->DescEspacial.nContentDate > 0 && !b->DescEspacial.ContentDate))
            abort();
    }
    AlliberaMetadades(md);
    return 0;
}
