// Fuzzes the BMP reader of the image pipeline: a file opened and all its rows read as R, G, B planes.
// Property: an image that reads whole is written again by our writer and reads back with the same colours.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "carpeta_fuzz.h"
#include "jpeg/bmp_qx.h"

namespace {

bool LlegeixTot(const std::string &cami, std::vector<uint8_t> *rgb, int *w, int *h)
{
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) abort();
    LECTOR_BMP *l = ObreLecturaBMP(f, cami.c_str());
    bool be = l != nullptr;
    if (l) {
        *w = int(l->cinfo.image_width);
        *h = int(l->cinfo.image_height);
        std::vector<uint8_t> p0(static_cast<size_t>(*w)), p1(p0), p2(p0);
        uint8_t *plans[3] = {p0.data(), p1.data(), p2.data()};
        for (int y = 0; y < *h && be; y++) {
            be = LlegeixFilaBMP(l, plans) == 0;
            rgb->insert(rgb->end(), p0.begin(), p0.end());
            rgb->insert(rgb->end(), p1.begin(), p1.end());
            rgb->insert(rgb->end(), p2.begin(), p2.end());
        }
        TancaLecturaBMP(l);
    }
    fclose(f);
    return be;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_lector_bmp");
    const std::string fitxer = carpetafuzz::g_carpeta + "/f.bmp";
    carpetafuzz::EscriuFitxer(fitxer, (const char *)data, size);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!LlegeixTot(fitxer, &rgb, &w, &h)) return 0;

    const std::string copia = carpetafuzz::g_carpeta + "/copia.bmp";
    FILE *f = fopen(copia.c_str(), "wb");
    if (!f) abort();
    ESCRIPTOR_BMP *e = ObreEscripturaBMP(f, copia.c_str(), w, h);
    if (!e) abort();
    for (int y = 0; y < h; y++) {
        uint8_t *fila = rgb.data() + size_t(y) * size_t(w) * 3;
        uint8_t *plans[3] = {fila, fila + w, fila + 2 * w};
        if (EscriuFilaBMP(e, plans) != 0) abort();
    }
    if (TancaEscripturaBMP(e) != 0 || fclose(f) != 0) abort();
    std::vector<uint8_t> rgb2;
    int w2 = 0, h2 = 0;
    if (!LlegeixTot(copia, &rgb2, &w2, &h2)) abort();
    if (w2 != w || h2 != h || rgb2 != rgb) abort();
    return 0;
}
