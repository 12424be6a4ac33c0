// PNG header information. libpng reports a bad chunk by jumping back to the point armed on its read
// structure; that point lies in a function holding plain values only, so the jump skips no destructor
// and the structures are destroyed on the one way out.
#include "jpeg/png_qx.h"

#include <csetjmp>
#include <cstdio>

#include <png.h>

#include "general/fitxer.h"
#include "general/missatge.h"
#include "jpeg/infoimg.h"

namespace {

void SilenciaAvisPNG(png_structp, png_const_charp) {}

[[noreturn]] void SurtErrorPNG(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

int LlegeixCapcaleraPNG(FILE *f, INFO_IMATGE *c)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, SurtErrorPNG, SilenciaAvisPNG);
    if (!png) return 1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return 1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 1;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    c->amplada = int32_t(png_get_image_width(png, info));
    c->alcada = int32_t(png_get_image_height(png, info));
    c->components = 4; // rows are read as RGBA
    // Both calls give 0 without a pHYs chunk in metres.
    c->res_x = png_get_x_pixels_per_meter(png, info) * 0.0254;
    c->res_y = png_get_y_pixels_per_meter(png, info) * 0.0254;
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}

} // namespace

int DonaInfoImatgePNG(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *components, double *res_x,
                      double *res_y)
{
    if (!nom) return 1;
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, nom);
        return 1;
    }
    INFO_IMATGE c{};
    int resultat = LlegeixCapcaleraPNG(f, &c);
    fclose(f);
    if (resultat) return 1;
    DonaInfoImatge(c, amplada, alcada, components, res_x, res_y);
    return 0;
}
