// Header information of JPEG, GIF and BMP pictures. The JPEG library reports a bad stream through its
// error manager: ours jumps back to the one function that armed it, which holds nothing but plain
// values, so a corrupt or truncated file ends as an error code without leaking or unwinding C++ frames.
#include "jpeg/jpeg_qx.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>

#include "general/fitxer.h"
#include "general/missatge.h"
#include "general/nomfitx.h"
#include "jpeg/infoimg.h"

namespace {

struct ErrorJPEG {
    jpeg_error_mgr pub;
    jmp_buf salt;
};

[[noreturn]] void SurtErrorJPEG(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorJPEG *>(cinfo->err)->salt, 1);
}

void SilenciaMissatgeJPEG(j_common_ptr) {}

void MostraNoPotObrir(const char *nom)
{
    char text[1024];
    snprintf(text, sizeof text, "%s", FormataMissatge(3, nom).c_str());
    AfegeixAvisCamiLlarg(nom, text, sizeof text);
    MostraMissatgeError(text);
}

// Density unit 1 is dots per inch, 2 dots per centimetre; any other unit leaves the resolution unknown.
void ResolucioJPEG(const jpeg_decompress_struct *d, double *res_x, double *res_y)
{
    double factor = d->density_unit == 1 ? 1.0 : d->density_unit == 2 ? 2.54 : 0.0;
    if (res_x) *res_x = d->X_density * factor;
    if (res_y) *res_y = d->Y_density * factor;
}

// Only plain values live here: the jump back from the library skips no destructor.
int LlegeixCapcaleraJPEG(FILE *f, INFO_IMATGE *c)
{
    jpeg_decompress_struct d;
    ErrorJPEG err;
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = SurtErrorJPEG;
    err.pub.output_message = SilenciaMissatgeJPEG;
    if (setjmp(err.salt)) {
        jpeg_destroy_decompress(&d);
        return 1;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    c->amplada = int32_t(d.image_width);
    c->alcada = int32_t(d.image_height);
    c->components = d.num_components;
    ResolucioJPEG(&d, &c->res_x, &c->res_y);
    jpeg_destroy_decompress(&d);
    return 0;
}

int LlegeixGIF(GifFileType *gif, GifByteType *buffer, int n)
{
    return int(fread(buffer, 1, size_t(n), static_cast<FILE *>(gif->UserData)));
}

// The size of the first image of the file, as its descriptor gives it.
int MidesPrimeraImatgeGIF(FILE *f, int32_t *amplada, int32_t *alcada)
{
    int error = 0;
    GifFileType *gif = DGifOpen(f, LlegeixGIF, &error);
    if (!gif) return 1;
    int resultat = 1;
    for (;;) {
        GifRecordType tipus;
        if (DGifGetRecordType(gif, &tipus) == GIF_ERROR) break;
        if (tipus == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) break;
            *amplada = gif->Image.Width;
            *alcada = gif->Image.Height;
            resultat = 0;
            break;
        }
        if (tipus == EXTENSION_RECORD_TYPE) {
            int codi;
            GifByteType *bloc = nullptr;
            if (DGifGetExtension(gif, &codi, &bloc) == GIF_ERROR) break;
            while (bloc)
                if (DGifGetExtensionNext(gif, &bloc) == GIF_ERROR) goto fi;
            continue;
        }
        break; // the terminator before any image, or an unknown record
    }
fi:
    DGifCloseFile(gif, &error);
    return resultat;
}

uint32_t U32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t U16(const unsigned char *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

double ArrodoneixDPI(int32_t pixels_per_metre)
{
    double dpi = pixels_per_metre * 0.0254;
    return dpi < 0 ? -double(int64_t(-dpi + 0.5)) : double(int64_t(dpi + 0.5));
}

} // namespace

int DonaInfoImatgeJPEG(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *components, double *res_x,
                       double *res_y)
{
    if (!nom) return 1;
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraNoPotObrir(nom);
        return 1;
    }
    INFO_IMATGE c{};
    int resultat = LlegeixCapcaleraJPEG(f, &c);
    fclose(f);
    if (resultat) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    DonaInfoImatge(c, amplada, alcada, components, res_x, res_y);
    return 0;
}

int DonaInfoImatgeGIF(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *components, double *res_x,
                      double *res_y)
{
    if (!nom) return 1;
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, nom);
        return 1;
    }
    int32_t w = 0, h = 0;
    int resultat = MidesPrimeraImatgeGIF(f, &w, &h);
    fclose(f);
    if (resultat) {
        // A damaged GIF is reported and refused; it never ends the program.
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    DonaInfoImatge(INFO_IMATGE{w, h, 1, 0, 0}, amplada, alcada, components, res_x, res_y);
    return 0;
}

int DonaMidesGIF(const char *nom, int32_t *amplada, int32_t *alcada)
{
    if (!nom) return 1;
    const char *punt = strrchr(nom, '.');
    if (!punt || strpbrk(punt, "\\/") || strcasecmp(punt + 1, "gif")) {
        MostraMissatgeErrorId(128, nom);
        return 1;
    }
    return DonaInfoImatgeGIF(nom, amplada, alcada, nullptr, nullptr, nullptr);
}

int DonaInfoImatgeBMP(const char *nom, int32_t *amplada, int32_t *alcada, double *res_x, double *res_y)
{
    if (!nom) return 1;
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraMissatgeErrorId(3, nom);
        return 1;
    }
    unsigned char b[14 + 40];
    size_t llegits = fread(b, 1, sizeof b, f);
    fclose(f);
    if (llegits < 14) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    if (b[0] != 'B' || b[1] != 'M') {
        MostraMissatgeErrorId(128, nom);
        return 1;
    }
    uint32_t mida_capcalera = llegits >= 18 ? U32(b + 14) : 0;
    // Only the two header forms that the format defines, and only as far as the file holds them.
    if (!((mida_capcalera == 12 && llegits >= 26) || (mida_capcalera >= 40 && llegits >= 54))) {
        MostraMissatgeErrorId(20, nom);
        return 1;
    }
    const unsigned char *h = b + 14;
    INFO_IMATGE info{};
    if (mida_capcalera == 12) {
        info.amplada = U16(h + 4);
        info.alcada = U16(h + 6);
    } else {
        info.amplada = int32_t(U32(h + 4));
        info.alcada = int32_t(U32(h + 8));
        info.res_x = ArrodoneixDPI(int32_t(U32(h + 24)));
        info.res_y = ArrodoneixDPI(int32_t(U32(h + 28)));
    }
    DonaInfoImatge(info, amplada, alcada, nullptr, res_x, res_y);
    return 0;
}
