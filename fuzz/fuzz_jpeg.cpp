// Fuzzes the JPEG reader: the input is opened as a JPEG file (one stream, or strips with their row index)
// and its rows are read in order, then a few again backwards, then whole into memory. A bad file must end as a
// failure; the rows of one file must be the same bytes however they are reached.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carpeta_fuzz.h"
#include "compat/paths.h"
#include "jpeg/jpeg_qx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    carpetafuzz::Prepara("fuzz_jpeg");
    const std::string cami = carpetafuzz::g_carpeta + "/f.jpg";
    carpetafuzz::EscriuFitxer(cami, (const char *)data, size);
    const std::string nom = compat::WindowsPath(cami);
    FILE *f = fopen(cami.c_str(), "rb");
    if (!f) abort();
    LECTOR_JPEG *l = ObreLecturaJPEG(f, nom.c_str());
    if (!l) {
        fclose(f);
        return 0;
    }
    const size_t w = size_t(DonaAmpladaLectorJPEG(l)), h = size_t(DonaNFilesLectorJPEG(l));
    const size_t c = size_t(DonaComponentsLectorJPEG(l));
    if (c != 1 && c != 3) abort();
    // Enough to reach every path; larger pictures only cost time.
    if (w * h <= (1u << 18)) {
        std::vector<unsigned char> endavant(w * h * c), enrere(w * h * c, 0);
        std::vector<bool> llegida(h, false);
        for (size_t y = 0; y < h; y++) {
            unsigned char *plans[3];
            for (size_t k = 0; k < 3; k++) plans[k] = endavant.data() + (k < c ? k : 0) * w * h + y * w;
            llegida[y] = LlegeixFilaJPEG(l, plans, int32_t(y)) == 0;
        }
        // A few rows backwards: each one restarts its stream and decodes the rows before it, so all of them
        // would cost the square of the height.
        for (size_t y : {h - 1, h / 2, h / 3, size_t(1), size_t(0)}) {
            if (y >= h) continue;
            unsigned char *plans[3];
            for (size_t k = 0; k < 3; k++) plans[k] = enrere.data() + (k < c ? k : 0) * w * h + y * w;
            if (LlegeixFilaJPEG(l, plans, int32_t(y)) == 0 && llegida[y])
                for (size_t k = 0; k < c; k++)
                    if (memcmp(plans[k], endavant.data() + k * w * h + y * w, w)) abort();
        }
        unsigned char *imatge = LlegeixImatgeJPEGEnMemoria(f, nom.c_str(), l);
        if (imatge) {
            for (size_t y = 0; y < h; y++)
                if (!llegida[y]) abort(); // a row read whole was refused alone
            if (memcmp(imatge, endavant.data(), w * h * c)) abort();
            free(imatge);
        }
    }
    TancaLecturaJPEG(l);
    fclose(f);
    int32_t ah = -1;
    if (DonaInfoImatgeJPEG(nom.c_str(), nullptr, &ah, nullptr, nullptr, nullptr) == 0 && size_t(ah) != h) abort();
    return 0;
}
