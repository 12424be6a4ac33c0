// The codes of the add-on message table that the GIF, BMP and colour-map modules raise through the library's
// error manager of jpeg/jpeg_error.h (ERROR_JPEG: a fatal error jumps back to the function that armed it),
// and the module interfaces of the image formats that run inside the library's objects.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "jpeg/jpeg_error.h"

// Codes of the add-on table: 1000 and 1031 have no text.
enum {
    JERR_QX_PRIMER = PRIMER_MISSATGE_JPEG_QX,
    JERR_BMP_COLORMAP = 1001,
    JERR_BMP_BADDEPTH,
    JERR_BMP_BADHEADER,
    JERR_BMP_BADPLANES,
    JERR_BMP_COLORSPACE,
    JERR_BMP_COMPRESSED,
    JERR_BMP_NOT,
    JTRC_BMP,
    JTRC_BMP_MAPPED,
    JTRC_BMP_OS2,
    JTRC_BMP_OS2_MAPPED,
    JERR_GIF_BUG,
    JERR_GIF_CODESIZE,
    JERR_GIF_COLORSPACE,
    JERR_GIF_IMAGENOTFOUND,
    JERR_GIF_NOT,
    JTRC_GIF,
    JTRC_GIF_BADVERSION,
    JTRC_GIF_EXTENSION,
    JTRC_GIF_NONSQUARE,
    JWRN_GIF_BADDATA,
    JWRN_GIF_CHAR,
    JWRN_GIF_ENDCODE,
    JWRN_GIF_NOMOREDATA,
    JERR_TGA_NOTCOMP,
    JERR_BAD_CMAP_FILE,
    JERR_TOO_MANY_COLORS,
    JERR_UNGETC_FAILED,
    JERR_UNKNOWN_FORMAT,
    JERR_UNSUPPORTED_FORMAT,
    JERR_QX_DARRER = DARRER_MISSATGE_JPEG_QX,
};

// Raising errors, warnings and traces of the add-on table from our modules (the library's own macros live
// in a header that is not installed).
[[noreturn]] void ErrorJPEGQX(j_common_ptr cinfo, int codi);
[[noreturn]] void ErrorJPEGQX1(j_common_ptr cinfo, int codi, int p1);
void AvisJPEGQX(j_common_ptr cinfo, int codi);
void AvisJPEGQX1(j_common_ptr cinfo, int codi, int p1);
void TracaJPEGQX(j_common_ptr cinfo, int nivell, int codi, int p1 = 0, int p2 = 0, int p3 = 0);
// The library's own fatal codes (premature end of file, write error, too many colours).
[[noreturn]] void ErrorJPEGLlibreria(j_common_ptr cinfo, int codi, int p1 = 0);

// Reading exactly n bytes or the library's premature-end error.
void LlegeixOFallaJPEG(j_common_ptr cinfo, FILE *f, void *buffer, size_t n);
// One byte or the premature-end error.
int LlegeixByteOFallaJPEG(j_common_ptr cinfo, FILE *f);

// The module interfaces of the image formats that run inside the library's objects: a source hands rows
// to a compression object, a destination takes rows from a decompression object.
struct MODUL_LECTURA_IMATGE {
    void (*start_input)(j_compress_ptr cinfo, MODUL_LECTURA_IMATGE *modul);
    JDIMENSION (*get_pixel_rows)(j_compress_ptr cinfo, MODUL_LECTURA_IMATGE *modul);
    void (*finish_input)(j_compress_ptr cinfo, MODUL_LECTURA_IMATGE *modul);
    FILE *input_file;
    JSAMPARRAY buffer;
    JDIMENSION buffer_height;
};

struct MODUL_ESCRIPTURA_IMATGE {
    void (*start_output)(j_decompress_ptr cinfo, MODUL_ESCRIPTURA_IMATGE *modul);
    void (*put_pixel_rows)(j_decompress_ptr cinfo, MODUL_ESCRIPTURA_IMATGE *modul, JDIMENSION rows);
    void (*finish_output)(j_decompress_ptr cinfo, MODUL_ESCRIPTURA_IMATGE *modul);
    FILE *output_file;
    JSAMPARRAY buffer;
    JDIMENSION buffer_height;
};

// A zeroed record of mida bytes for a reader or a writer over a module; null after the out-of-memory message.
void *ReservaObjecteModul(size_t mida);

// A reader over a reading module (a record with cinfo, jerr, modul and fallat), calloc'ed: its frame made
// for RGB input, the module made by inicia(cinfo) on the stream f, started, and its arrays realised. Null
// after a message (the module's or the error manager's), with nothing left allocated.
template <class L, class I> L *ObreLecturaModul(FILE *f, const char *nom, I inicia)
{
    // volatile: kept across the error manager's jump back.
    L *volatile l = static_cast<L *>(ReservaObjecteModul(sizeof(L)));
    if (!l) return nullptr;
    l->cinfo.err = IniciaErrorJPEG(&l->jerr, nom);
    if (setjmp(l->jerr.salt)) {
        jpeg_destroy_compress(&l->cinfo);
        free(l);
        return nullptr;
    }
    jpeg_create_compress(&l->cinfo);
    l->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&l->cinfo);
    l->modul = inicia(&l->cinfo, l);
    l->modul->input_file = f;
    (*l->modul->start_input)(&l->cinfo, l->modul);
    jpeg_default_colorspace(&l->cinfo);
    (*l->cinfo.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&l->cinfo));
    return l;
}

// The closing of a reader or a writer over a module (a record with cinfo, jerr, modul and fallat, calloc'ed):
// the module finished unless a fatal error was met, then its frame destroyed and the record freed, also when
// finishing fails. A writer gives 0 when the file was finished, 1 when not (or without a writer).
template <class L> void TancaLecturaModul(L *l)
{
    if (!l) return;
    if (!l->fallat && !setjmp(l->jerr.salt)) (*l->modul->finish_input)(&l->cinfo, l->modul);
    jpeg_destroy_compress(&l->cinfo);
    free(l);
}
template <class E> int TancaEscripturaModul(E *e)
{
    if (!e) return 1;
    volatile int resultat = 1;
    if (!e->fallat && !setjmp(e->jerr.salt)) {
        (*e->modul->finish_output)(&e->cinfo, e->modul);
        resultat = 0;
    }
    jpeg_destroy_decompress(&e->cinfo);
    free(e);
    return resultat;
}
