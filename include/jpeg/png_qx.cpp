// PNG files through libpng. libpng reports an error by jumping back to the point armed on its structure:
// each operation here arms it in a function that holds plain values only, so the jump skips no destructor,
// and the operation fails after the library's text was shown with the file name. The caller then ends the
// record on its one way out.
#include "jpeg/png_qx.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include <png.h>

#include "general/camins.h"
#include "general/fitxer.h"
#include "general/missatge.h"
#include "jpeg/infoimg.h"

struct LECTOR_PNG {
    FILE *fitxer; // the caller's
    png_structp png;
    png_infop info, info_final;
    png_bytepp files_previes; // the whole image of an interlaced file, or null
    png_uint_32 amplada, alcada;
    int profunditat, tipus_color, entrellacat; // as stored, before the transformations
    png_uint_32 fila_seguent;
    const char *nom;
    size_t bytes_fila;
};

struct ESCRIPTOR_PNG {
    FILE *fitxer;
    png_structp png;
    png_infop info;
    png_uint_32 amplada, alcada;
    int profunditat, tipus_color, entrellacat;
    const char *nom;
};

namespace {

const unsigned kNoPotObrirPngQx = 3, kErrorLectura = 19, kFormatIncorrectePngQx = 128, kMancaMemoriaPngQx = 264;
const unsigned kErrorLecturaNomPngQx = 905;  // "Error reading file \"%s\"."
// The largest ratio of zlib's output to its input: an interlaced image held whole is bounded by it.
const uint64_t kRaoMaximaDeflate = 1032;

void MostraErrorPNG(png_structp png, png_const_charp text)
{
    const char *nom = static_cast<const char *>(png_get_error_ptr(png));
    if (nom)
        MostraMissatgeError(FormataText("%s (%s)\n", text, nom).c_str());
    else
        MostraMissatgeError(text);
}

[[noreturn]] void SurtErrorPNG(png_structp png, png_const_charp text)
{
    MostraErrorPNG(png, text);
    png_longjmp(png, 1);
}

// Warnings (a bad ancillary chunk, a wrong CRC that libpng skips) let the image be read.
void SilenciaAvisPNG(png_structp, png_const_charp) {}

void AlliberaFilesPrevies(LECTOR_PNG *l)
{
    if (!l->files_previes) return;
    for (png_uint_32 i = 0; i < l->alcada; i++) png_free(l->png, l->files_previes[i]);
    png_free(l->png, l->files_previes);
    l->files_previes = nullptr;
}

void DestrueixLector(LECTOR_PNG *l)
{
    AlliberaFilesPrevies(l);
    png_destroy_read_struct(&l->png, &l->info, &l->info_final);
    free(l);
}

// Reading with the jump point armed: every step may leave through it.
int IniciaLecturaArmada(LECTOR_PNG *l)
{
    if (setjmp(png_jmpbuf(l->png))) return 1;
    png_init_io(l->png, l->fitxer);
    png_set_sig_bytes(l->png, 8);
    png_read_info(l->png, l->info);
    int compressio, filtre;
    png_get_IHDR(l->png, l->info, &l->amplada, &l->alcada, &l->profunditat, &l->tipus_color, &l->entrellacat,
                 &compressio, &filtre);
    png_set_strip_16(l->png);
    png_set_packing(l->png);
    png_set_expand(l->png);
    png_set_gray_to_rgb(l->png);
    png_set_filler(l->png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(l->png);
    png_read_update_info(l->png, l->info);
    l->bytes_fila = png_get_rowbytes(l->png, l->info);
    l->fila_seguent = 0;
    if (l->entrellacat == PNG_INTERLACE_NONE) return 0;
    // The whole image is held at once: its size, read from the header, is first checked against what the
    // file's compressed data can hold (at 32 bits a pixel from 1 bit a pixel as the worst expansion).
    const long inici = ftell(l->fitxer);
    if (inici < 0 || fseek(l->fitxer, 0, SEEK_END)) png_error(l->png, "Read Error");
    const long mida = ftell(l->fitxer);
    if (mida < 0 || fseek(l->fitxer, inici, SEEK_SET)) png_error(l->png, "Read Error");
    if (uint64_t(l->bytes_fila) * l->alcada > 32 * kRaoMaximaDeflate * (uint64_t(mida) + 1))
        png_error(l->png, "Image too large for its file");
    l->files_previes = static_cast<png_bytepp>(png_calloc(l->png, sizeof(png_bytep) * l->alcada));
    for (png_uint_32 i = 0; i < l->alcada; i++)
        l->files_previes[i] = static_cast<png_bytep>(png_malloc(l->png, l->bytes_fila));
    png_read_image(l->png, l->files_previes);
    return 0;
}

int LlegeixFilaArmada(LECTOR_PNG *l, unsigned char *fila)
{
    if (setjmp(png_jmpbuf(l->png))) return 1;
    png_read_row(l->png, fila, nullptr);
    return 0;
}

// Width and height from the header chunks of a reader bound to its stream.
int LlegeixCapcaleraArmada(LECTOR_PNG *l, INFO_IMATGE *c)
{
    if (setjmp(png_jmpbuf(l->png))) return 1;
    png_init_io(l->png, l->fitxer);
    png_set_sig_bytes(l->png, 8);
    png_read_info(l->png, l->info);
    c->amplada = int32_t(png_get_image_width(l->png, l->info));
    c->alcada = int32_t(png_get_image_height(l->png, l->info));
    c->components = 4; // rows are read as RGBA
    // Both calls give 0 without a pHYs chunk in metres.
    c->res_x = png_get_x_pixels_per_meter(l->png, l->info) * 0.0254;
    c->res_y = png_get_y_pixels_per_meter(l->png, l->info) * 0.0254;
    return 0;
}

int EscriuCapcaleraArmada(ESCRIPTOR_PNG *e, uint32_t amplada, uint32_t alcada)
{
    if (setjmp(png_jmpbuf(e->png))) return 1;
    png_init_io(e->png, e->fitxer);
    e->amplada = amplada;
    e->alcada = alcada;
    e->profunditat = 8;
    e->tipus_color = PNG_COLOR_TYPE_RGB_ALPHA;
    e->entrellacat = PNG_INTERLACE_NONE;
    png_set_IHDR(e->png, e->info, amplada, alcada, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char *>("Software");
    text.text = const_cast<char *>("Talvera");
    text.text_length = strlen(text.text);
    png_set_text(e->png, e->info, &text, 1);
    png_write_info(e->png, e->info);
    png_set_flush(e->png, 10);
    return 0;
}

int EscriuFilaArmada(ESCRIPTOR_PNG *e, const unsigned char *fila)
{
    if (setjmp(png_jmpbuf(e->png))) return 1;
    png_write_row(e->png, fila);
    return 0;
}

int AcabaEscripturaArmada(ESCRIPTOR_PNG *e)
{
    if (setjmp(png_jmpbuf(e->png))) return 1;
    png_write_end(e->png, e->info);
    // The stream stays the caller's: its buffered bytes must reach the file before success is told.
    if (fflush(e->fitxer) || ferror(e->fitxer)) png_error(e->png, "Write Error");
    return 0;
}

} // namespace

bool ComprovaSignaturaPNG(FILE *f, const char *nom)
{
    unsigned char signatura[8];
    if (!f || fread(signatura, 1, sizeof signatura, f) != sizeof signatura) {
        // A file too short for the signature (an empty one) is named, when the caller gave its name.
        if (nom) MostraMissatgeErrorId(kErrorLecturaNomPngQx, nom);
        else MostraMissatgeErrorId(kErrorLectura);
        return false;
    }
    if (png_sig_cmp(signatura, 0, sizeof signatura)) {
        MostraMissatgeErrorId(kFormatIncorrectePngQx, nom ? nom : ".png");
        return false;
    }
    return true;
}

LECTOR_PNG *ObreLecturaPNG(FILE *f, const char *nom)
{
    if (!ComprovaSignaturaPNG(f, nom)) return nullptr;
    LECTOR_PNG *l = static_cast<LECTOR_PNG *>(calloc(1, sizeof(LECTOR_PNG)));
    if (!l) {
        MostraMissatgeErrorId(kMancaMemoriaPngQx);
        return nullptr;
    }
    l->fitxer = f;
    l->nom = nom;
    l->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char *>(nom), SurtErrorPNG, SilenciaAvisPNG);
    if (l->png) l->info = png_create_info_struct(l->png);
    if (l->info) l->info_final = png_create_info_struct(l->png);
    if (!l->info_final) {
        png_destroy_read_struct(&l->png, &l->info, nullptr);
        free(l);
        MostraMissatgeErrorId(kMancaMemoriaPngQx);
        return nullptr;
    }
    return l;
}

int IniciaLecturaPNG(LECTOR_PNG *l)
{
    if (!l) return 1;
    if (IniciaLecturaArmada(l)) {
        AlliberaFilesPrevies(l);
        return 1;
    }
    return 0;
}

uint32_t DonaAmpladaPNG(const LECTOR_PNG *l) { return l ? l->amplada : 0; }
uint32_t DonaAlcadaPNG(const LECTOR_PNG *l) { return l ? l->alcada : 0; }

int LlegeixFilaPNG(LECTOR_PNG *l, unsigned char *fila)
{
    if (!l || !fila || !l->bytes_fila || l->fila_seguent >= l->alcada) return 1;
    if (l->files_previes)
        memcpy(fila, l->files_previes[l->fila_seguent], l->bytes_fila);
    else if (LlegeixFilaArmada(l, fila))
        return 1;
    l->fila_seguent++;
    return 0;
}

unsigned char *ReservaFilaPNG(LECTOR_PNG *l)
{
    if (!l || !l->bytes_fila) return nullptr;
    // png_malloc_warn answers null instead of jumping.
    unsigned char *fila = static_cast<unsigned char *>(png_malloc_warn(l->png, l->bytes_fila));
    if (!fila) MostraMissatgeErrorId(kMancaMemoriaPngQx);
    return fila;
}

void AlliberaFilaPNG(LECTOR_PNG *l, unsigned char *fila)
{
    if (l && fila) png_free(l->png, fila);
}

void AlliberaLecturaPNG(LECTOR_PNG *l)
{
    if (l) DestrueixLector(l);
}

void TancaLecturaPNG(LECTOR_PNG *l)
{
    if (!l) return;
    FILE *f = l->fitxer;
    DestrueixLector(l);
    if (f) fclose(f);
}

ESCRIPTOR_PNG *ObreEscripturaPNG(FILE *f, const char *nom)
{
    if (!f) return nullptr;
    ESCRIPTOR_PNG *e = static_cast<ESCRIPTOR_PNG *>(calloc(1, sizeof(ESCRIPTOR_PNG)));
    if (e) {
        e->fitxer = f;
        e->nom = nom;
        e->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, const_cast<char *>(nom), SurtErrorPNG,
                                         SilenciaAvisPNG);
        if (e->png) e->info = png_create_info_struct(e->png);
        if (!e->info) {
            png_destroy_write_struct(&e->png, nullptr);
            free(e);
            e = nullptr;
        }
    }
    if (!e) MostraMissatgeErrorId(kMancaMemoriaPngQx);
    return e;
}

int EscriuCapcaleraPNG(ESCRIPTOR_PNG *e, uint32_t amplada, uint32_t alcada)
{
    return e ? EscriuCapcaleraArmada(e, amplada, alcada) : 1;
}

int EscriuFilaPNG(ESCRIPTOR_PNG *e, const unsigned char *fila)
{
    return e && fila ? EscriuFilaArmada(e, fila) : 1;
}

int TancaEscripturaPNG(ESCRIPTOR_PNG *e)
{
    if (!e) return 1;
    int resultat = AcabaEscripturaArmada(e);
    png_destroy_write_struct(&e->png, &e->info);
    free(e);
    return resultat;
}

void AnullaEscripturaPNG(ESCRIPTOR_PNG *e)
{
    if (!e) return;
    png_destroy_write_struct(&e->png, &e->info);
    if (e->fitxer) fclose(e->fitxer);
    free(e);
}

int DonaInfoImatgePNG(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *components, double *res_x,
                      double *res_y)
{
    if (!nom) return 1;
    FILE *f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraMissatgeErrorId(kNoPotObrirPngQx, nom);
        return 1;
    }
    LECTOR_PNG *l = ObreLecturaPNG(f, nom);
    INFO_IMATGE c{};
    int resultat = l ? LlegeixCapcaleraArmada(l, &c) : 1;
    if (l) DestrueixLector(l);
    fclose(f);
    if (resultat) return 1;
    DonaInfoImatge(c, amplada, alcada, components, res_x, res_y);
    return 0;
}

int EsborraFitxerPNG(const char *nom)
{
    if (!nom) return 0;
    const std::string base = DonaNomSenseExtensio(nom);
    for (const char *sufix : {".png", "G.rel"}) {
        const std::string cami = base + sufix;
        if (AccesFitxer(cami.c_str(), 0) == 0) EsborraFitxer(cami.c_str());
    }
    return 0;
}
