// PNG rows of the raster mosaic through libpng (png_qx).
#include "raster/mosaic2_imatges.h"

#include <cstdlib>

#include "general/fitxer.h"
#include "general/missatge.h"
#include "jpeg/png_qx.h"
#include "raster/mosaic2.h"

namespace {

// Feeds the mosaic with PNG rows and writes its PNG output, one row per call. Opening stores the
// PNG object and its stream in the input or output record only once every step has worked, and the
// row functions report an error when that object is absent. Closing and giving up set the pointers
// they release to null.
const unsigned kNoObreMosaic2Imatges = 3;
const unsigned kFitxerMalmesMosaic2Imatges = 20;
const unsigned kErrorEscripturaMosaic2Imatges = 40;

}  // namespace

int ObreLectorImatgeMosaic(ENTRADA_MOSAIC *e, const char *fitxer)
{
    FILE *f = ObreFitxer(fitxer, "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoObreMosaic2Imatges, fitxer);
        return 1;
    }
    // Until a reader exists the stream is closed here; a failed start below leaves that to
    // TancaLecturaPNG.
    LECTOR_PNG *l = ObreLecturaPNG(f, e->nom);
    if (!l) {
        fclose(f);
        return 1;
    }
    if (IniciaLecturaPNG(l) != 0) {
        TancaLecturaPNG(l);  // closes the stream too
        return 1;
    }
    e->f_imatge = f;
    e->lector_png = l;
    return 0;
}

int LlegeixFilaImatgeMosaic(ENTRADA_MOSAIC *e)
{
    if (!e->lector_png || !e->plans || !e->plans[0] || LlegeixFilaPNG(e->lector_png, e->plans[0]) != 0) {
        MostraMissatgeErrorId(kFitxerMalmesMosaic2Imatges, e->nom);
        return 1;
    }
    return 0;
}

void TancaLectorImatgeMosaic(ENTRADA_MOSAIC *e)
{
    // The reader goes before the stream it was built on, and the null pointers make a second call
    // do nothing.
    if (e->lector_png) AlliberaLecturaPNG(e->lector_png);
    e->lector_png = nullptr;
    if (e->f_imatge) fclose(e->f_imatge);
    e->f_imatge = nullptr;
}

int ObreEscriptorImatgeMosaic(SORTIDA_MOSAIC *s, FILE *f, const char *nom, int32_t amplada, int32_t alcada)
{
    // The stream is taken over even on failure: both failing paths close it, so the caller must
    // not.
    ESCRIPTOR_PNG *e = ObreEscripturaPNG(f, nom);
    if (!e) {
        fclose(f);
        return 1;
    }
    if (EscriuCapcaleraPNG(e, (uint32_t)amplada, (uint32_t)alcada) != 0) {
        AnullaEscripturaPNG(e);  // closes the stream
        return 1;
    }
    s->escriptor_png = e;
    s->f_imatge = f;
    return 0;
}

int EscriuFilaImatgeMosaic(SORTIDA_MOSAIC *s, const unsigned char *fila)
{
    if (!s->escriptor_png || EscriuFilaPNG(s->escriptor_png, fila) != 0) {
        MostraMissatgeErrorId(kErrorEscripturaMosaic2Imatges, s->nom_final ? s->nom_final : "");
        return 1;
    }
    return 0;
}

int TancaEscriptorImatgeMosaic(SORTIDA_MOSAIC *s)
{
    if (!s->escriptor_png) return 0;
    const int r = TancaEscripturaPNG(s->escriptor_png);
    s->escriptor_png = nullptr;
    return r;
}

void AnullaEscriptorImatgeMosaic(SORTIDA_MOSAIC *s)
{
    // AnullaEscripturaPNG closes the stream itself, so fclose is only for a stream left without a
    // writer.
    if (s->escriptor_png) {
        AnullaEscripturaPNG(s->escriptor_png);
        s->escriptor_png = nullptr;
        s->f_imatge = nullptr;
    } else if (s->f_imatge) {
        fclose(s->f_imatge);
        s->f_imatge = nullptr;
    }
}
