// Picture sizes by extension (one switch over the readers of each format), and whole-image alpha tests and
// a transparent picture of PNG.
#include "jpeg/midesimg.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

#include "general/fitxer.h"
#include "jpeg/jpeg_qx.h"
#include "jpeg/png_qx.h"

// The extension picks the reader whatever its case; the content is not looked at here, and the
// chosen reader's result is returned as it is.
int DonaMidesImatge(const char *nom, int32_t *amplada, int32_t *alcada)
{
    if (!nom) return 1;
    const char *punt = strrchr(nom, '.');
    // The last dot must lie in the file name itself: in "a.b/foto" it belongs to a folder, so
    // there is no extension.
    if (!punt || strpbrk(punt, "\\/") || strlen(punt + 1) > 8) return 1;
    const char *ext = punt + 1;
    if (!strcasecmp(ext, "jpg") || !strcasecmp(ext, "jpeg"))
        return DonaInfoImatgeJPEG(nom, amplada, alcada, nullptr, nullptr, nullptr);
    if (!strcasecmp(ext, "gif")) return DonaMidesGIF(nom, amplada, alcada);
    if (!strcasecmp(ext, "png")) return DonaInfoImatgePNG(nom, amplada, alcada, nullptr, nullptr, nullptr);
    if (!strcasecmp(ext, "bmp")) return DonaInfoImatgeBMP(nom, amplada, alcada, nullptr, nullptr);
    return 1;
}

double DonaProporcioImatge(const char *nom)
{
    int32_t amplada = 0, alcada = 0;
    // A height of 0 would make the division give infinity or NaN.
    if (DonaMidesImatge(nom, &amplada, &alcada) || alcada == 0) return 1.0;
    return double(amplada) / double(alcada);
}

bool EscriuPNGTransparent(const char *nom, uint32_t amplada, uint32_t alcada)
{
    if (!nom) return false;
    // Written beside its name and put in place when whole: a failure leaves an older picture as it was.
    char temporal[MAX_PATH + 32] = "";
    FILE *f = ObreFitxerAlCostat(nom, temporal, sizeof temporal);
    if (!f) return false;
    ESCRIPTOR_PNG *e = ObreEscripturaPNG(f, nom);
    if (!e) {
        fclose(f);
        EsborraFitxer(temporal);
        return false;
    }
    std::vector<unsigned char> fila;
    bool fet = !EscriuCapcaleraPNG(e, amplada, alcada);
    if (fet) {
        try {
            // Four zero bytes a pixel are black with alpha 0, and this one row serves for the
            // whole height.
            fila.assign(size_t(amplada) * 4, 0);
        } catch (const std::bad_alloc &) {
            fet = false;
        }
    }
    for (uint32_t i = 0; fet && i < alcada; i++) fet = !EscriuFilaPNG(e, fila.data());
    if (!fet) {
        AnullaEscripturaPNG(e); // closes the stream
        EsborraFitxer(temporal);
        return false;
    }
    // The record is freed here even on failure, but the stream stays open.
    fet = !TancaEscripturaPNG(e);
    // fclose comes first in the expression so that the stream is closed even when finishing the
    // PNG failed; an error on closing also counts, since buffered bytes may be lost.
    fet = !fclose(f) && fet;
    if (!fet || SubstitueixFitxer(nom, temporal)) {
        EsborraFitxer(temporal);
        return false;
    }
    return true;
}

namespace {

// Whether every pixel's alpha is `alfa`; an empty image answers `buida`.
bool TotsElsAlfaSon(const char *nom, unsigned char alfa, bool buida)
{
    if (!nom) return false;
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) return false;
    LECTOR_PNG *l = ObreLecturaPNG(f, nom);
    // Without a record the stream is still ours to close; from here on TancaLecturaPNG closes
    // both.
    if (!l) {
        fclose(f);
        return false;
    }
    if (IniciaLecturaPNG(l)) {
        TancaLecturaPNG(l);
        return false;
    }
    const uint32_t w = DonaAmpladaPNG(l), h = DonaAlcadaPNG(l);
    if (w == 0 || h == 0) {
        TancaLecturaPNG(l);
        return buida;
    }
    unsigned char *fila = ReservaFilaPNG(l);
    bool resposta = fila != nullptr;
    for (uint32_t y = 0; resposta && y < h; y++) {
        if (LlegeixFilaPNG(l, fila)) {
            resposta = false;
            break;
        }
        // Alpha is the fourth byte of each pixel (pixel 2 has it at byte 11). The first mismatch
        // ends both loops.
        for (uint32_t x = 0; x < w && resposta; x++) resposta = fila[4 * size_t(x) + 3] == alfa;
    }
    // The row goes back through the reader's own allocator, so it must be freed before the reader;
    // a null row is accepted. AlliberaLecturaPNG leaves the stream open, hence the fclose.
    AlliberaFilaPNG(l, fila);
    AlliberaLecturaPNG(l);
    fclose(f);
    return resposta;
}

} // namespace

bool EsPNGOpac(const char *nom)
{
    return TotsElsAlfaSon(nom, 255, false);
}

bool EsPNGTransparent(const char *nom)
{
    return TotsElsAlfaSon(nom, 0, true);
}
