// BMP readers and writers over the BMP modules. Every public function arms the error manager's jump
// itself: after a fatal error the object is marked failed, later calls fail at once, and closing it still
// frees everything.
#include "jpeg/bmp_qx.h"

#include <cstdlib>
#include <cstring>

#include <jerror.h>

#include "jpeg/bmpmod_qx.h"

// The shared opener receives the function that builds the BMP module. The lambda drops its second
// argument because building the module needs only the compression frame.
LECTOR_BMP *ObreLecturaBMP(FILE *f, const char *nom)
{
    return ObreLecturaModul<LECTOR_BMP>(f, nom, [](j_compress_ptr cinfo, LECTOR_BMP *) { return jinit_read_bmp_qx(cinfo); });
}

int LlegeixFilaBMP(LECTOR_BMP *l, uint8_t **plans)
{
    // The height test comes before the module is called: with 2 rows, a third call returns 1
    // without asking for a row outside the image.
    if (l->fallat || l->cinfo.next_scanline >= l->cinfo.image_height) return 1;
    // The jump is armed on each call because a jump buffer is valid only while the function that
    // called setjmp is still running.
    if (setjmp(l->jerr.salt)) {
        l->fallat = 1;
        return 1;
    }
    // On the first call this pointer leads to the module's loader, which takes in the whole image;
    // afterwards it leads to the function that hands out one row.
    JDIMENSION n = (*l->modul->get_pixel_rows)(&l->cinfo, l->modul);
    l->cinfo.next_scanline += n;
    if (n != 1) return 1;
    // The module leaves interleaved R, G, B triples in its one-row buffer, whatever the file's
    // depth, and they are split here into the caller's planes.
    const JSAMPLE *fila = l->modul->buffer[0];
    for (JDIMENSION x = 0; x < l->cinfo.image_width; x++, fila += 3) {
        plans[0][x] = fila[0];
        plans[1][x] = fila[1];
        plans[2][x] = fila[2];
    }
    return 0;
}

void TancaLecturaBMP(LECTOR_BMP *l) { TancaLecturaModul(l); }

ESCRIPTOR_BMP *ObreEscripturaBMP(FILE *f, const char *nom, int32_t amplada, int32_t alcada)
{
    ESCRIPTOR_BMP *volatile e = static_cast<ESCRIPTOR_BMP *>(ReservaObjecteModul(sizeof(ESCRIPTOR_BMP)));
    if (!e) return nullptr;
    e->cinfo.err = IniciaErrorJPEG(&e->jerr, nom);
    // Armed before the library object is created, so that a fatal error in any step below lands
    // here, releases the library's memory and then the object.
    if (setjmp(e->jerr.salt)) {
        jpeg_destroy_decompress(&e->cinfo);
        free(e);
        return nullptr;
    }
    jpeg_create_decompress(&e->cinfo);
    e->cinfo.err->trace_level = 0;
    if (amplada <= 0 || alcada <= 0) ErrorJPEGLlibreria(reinterpret_cast<j_common_ptr>(&e->cinfo), JERR_EMPTY_IMAGE);
    // No JPEG is decoded: the frame is filled by hand with what the module would otherwise find
    // after decompression, so it must be complete before the module is built.
    e->cinfo.output_width = JDIMENSION(amplada);
    e->cinfo.output_height = JDIMENSION(alcada);
    e->cinfo.out_color_space = JCS_RGB;
    e->cinfo.data_precision = 8;
    e->cinfo.out_color_components = 3;
    e->cinfo.output_components = 3;
    e->cinfo.quantize_colors = FALSE;
    e->modul = jinit_write_bmp_qx(&e->cinfo, false, BMP_QX_MIDES_FIXADES);
    // The module has only requested its image array; it gets memory when the arrays are realized
    // below, which must happen before the first row is stored.
    e->modul->output_file = f;
    (*e->modul->start_output)(&e->cinfo, e->modul);
    (*e->cinfo.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&e->cinfo));
    return e;
}

int EscriuFilaBMP(ESCRIPTOR_BMP *e, uint8_t **plans)
{
    if (e->fallat) return 1;
    if (setjmp(e->jerr.salt)) {
        e->fallat = 1;
        return 1;
    }
    // The planes are interleaved as R, G, B; the module itself swaps them to the file's order and
    // pads the row.
    JSAMPLE *fila = e->modul->buffer[0];
    for (JDIMENSION x = 0; x < e->cinfo.output_width; x++) {
        *fila++ = plans[0][x];
        *fila++ = plans[1][x];
        *fila++ = plans[2][x];
    }
    (*e->modul->put_pixel_rows)(&e->cinfo, e->modul, 1);
    return 0;
}

int TancaEscripturaBMP(ESCRIPTOR_BMP *e) { return TancaEscripturaModul(e); }
