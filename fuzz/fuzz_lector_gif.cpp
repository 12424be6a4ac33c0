// Fuzzes the GIF reader: a file opened, all its rows read as indices. Property: an image that reads whole
// is written again by our writer with the same table and reads back with the same indices and colours.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carpeta_fuzz.h"
#include "jpeg/gif_qx.h"

namespace {

bool LlegeixTot(const std::string &cami, std::vector<uint8_t> *indexs, std::vector<uint8_t> *mapa, int *w, int *h)
{
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) abort();
    LECTOR_GIF *l = ObreLecturaGIF(f, cami.c_str());
    bool be = l != nullptr;
    if (l) {
        *w = int(l->cinfo.image_width);
        *h = int(l->cinfo.image_height);
        mapa->assign(768, 0);
        for (int i = 0; i < 256 && l->mapa_colors; i++)
            for (int k = 0; k < 3; k++) (*mapa)[size_t(k * 256 + i)] = l->mapa_colors[k][i];
        // Sides come from the file: past a few million pixels only the first rows are read.
        int files = int64_t(*w) * *h > (1 << 22) ? 4 : *h;
        std::vector<uint8_t> fila(static_cast<size_t>(*w));
        uint8_t *plans[1] = {fila.data()};
        for (int y = 0; y < files && be; y++) {
            be = LlegeixFilaGIF(l, plans) == 0;
            indexs->insert(indexs->end(), fila.begin(), fila.end());
        }
        if (files != *h) be = false;
        TancaLecturaGIF(l);
    }
    fclose(f);
    return be;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (carpetafuzz::Prepara("fuzz_lector_gif")) setenv("JPEGMEM", "256M", 1);
    const std::string fitxer = carpetafuzz::g_carpeta + "/f.gif";
    carpetafuzz::EscriuFitxer(fitxer, (const char *)data, size);
    std::vector<uint8_t> indexs, mapa;
    int w = 0, h = 0;
    if (!LlegeixTot(fitxer, &indexs, &mapa, &w, &h)) return 0;

    const std::string copia = carpetafuzz::g_carpeta + "/copia.gif";
    FILE *f = fopen(copia.c_str(), "wb");
    if (!f) abort();
    ESCRIPTOR_GIF *e = ObreEscripturaGIF(f, copia.c_str(), mapa.data(), mapa.data() + 256, mapa.data() + 512, 256, 0, 0, w, h);
    if (!e) abort();
    for (int y = 0; y < h; y++) {
        uint8_t *plans[1] = {indexs.data() + size_t(y) * size_t(w)};
        if (EscriuFilaGIF(e, plans) != 0) abort();
    }
    if (TancaEscripturaGIF(e) != 0 || fclose(f) != 0) abort();
    std::vector<uint8_t> indexs2, mapa2;
    int w2 = 0, h2 = 0;
    if (!LlegeixTot(copia, &indexs2, &mapa2, &w2, &h2)) abort();
    if (w2 != w || h2 != h || indexs2 != indexs || mapa2 != mapa) abort();
    return 0;
}
