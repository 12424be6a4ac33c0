// Fuzzes the PNG reader: the input is read as RGBA rows to its end; the size from the header alone must be
// the reader's, and the whole-image alpha tests must answer as the rows read say.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "jpeg/midesimg.h"
#include "jpeg/png_qx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_png");
    const std::string cami = carpetafuzz::g_carpeta + "/f.png";
    carpetafuzz::EscriuFitxer(cami, (const char *)data, size);
    const std::string nom = compat::WindowsPath(cami);
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) abort();
    LECTOR_PNG *l = ObreLecturaPNG(f, nom.c_str());
    if (!l) {
        fclose(f);
        return 0;
    }
    if (IniciaLecturaPNG(l)) {
        TancaLecturaPNG(l);
        return 0;
    }
    const uint32_t w = DonaAmpladaPNG(l), h = DonaAlcadaPNG(l);
    int32_t iw = -1, ih = -1, comp = -1;
    if (DonaInfoImatgePNG(nom.c_str(), &iw, &ih, &comp, nullptr, nullptr) != 0 || uint32_t(iw) != w ||
        uint32_t(ih) != h || comp != 4)
        abort();
    // Enough to reach every path; larger pictures only cost time.
    if (uint64_t(w) * h > (1u << 20)) {
        TancaLecturaPNG(l);
        return 0;
    }
    std::vector<unsigned char> fila(size_t(w) * 4);
    bool totes = true, opac = true, transparent = true;
    for (uint32_t y = 0; y < h && totes; y++) {
        totes = LlegeixFilaPNG(l, fila.data()) == 0;
        for (uint32_t x = 0; totes && x < w; x++) {
            opac &= fila[4 * size_t(x) + 3] == 255;
            transparent &= fila[4 * size_t(x) + 3] == 0;
        }
    }
    AlliberaLecturaPNG(l);
    fclose(f);
    if (EsPNGOpac(nom.c_str()) != (totes && opac)) abort();
    if (EsPNGTransparent(nom.c_str()) != (totes && transparent)) abort();
    return 0;
}
