// GIF readers and writers over the GIF modules, and the nearest-colour remapping of a reader. Every public
// function arms the error manager's jump itself: after a fatal error the object is marked failed, later
// calls fail at once, and closing it still frees everything.
#include "jpeg/gif_qx.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include <jerror.h>

#include "jpeg/gifmod_qx.h"

namespace {

// Wraps the GIF modules in reader and writer records that hold a libjpeg object, its error manager
// and the module. A reader is opened, gives one row per LlegeixFilaGIF call and is closed; a
// writer follows the same order with EscriuFilaGIF. AssignaColorsMesPropers, called on an open
// reader, stores a table that translates the indices of the rows read afterwards. Modules, colour
// maps and that table come from the libjpeg pools, so they last until the record is closed.
constexpr int kMidaMaximaGIF = 65535; // sides are 16-bit in the file

} // namespace

LECTOR_GIF *ObreLecturaGIF(FILE *f, const char *nom)
{
    // The module receives the addresses of the record's own fields, and start_input, run inside
    // ObreLecturaModul, fills them before the reader is returned. Passing a colour-map receiver
    // also makes the module give indices instead of RGB triples.
    return ObreLecturaModul<LECTOR_GIF>(f, nom, [](j_compress_ptr cinfo, LECTOR_GIF *l) {
        return jinit_read_gif_qx(cinfo, &l->mapa_colors, &l->nombre_colors, &l->transparencia, &l->index_transparent);
    });
}

int LlegeixFilaGIF(LECTOR_GIF *l, uint8_t **plans)
{
    if (l->fallat || l->cinfo.next_scanline >= l->cinfo.image_height) return 1;
    // The jump must be armed again in each call: the one armed at opening belongs to a function
    // that has already returned.
    if (setjmp(l->jerr.salt)) {
        l->fallat = 1;
        return 1;
    }
    JDIMENSION n = (*l->modul->get_pixel_rows)(&l->cinfo, l->modul);
    // The module does not advance next_scanline itself; this count is what stops reading after the
    // last row.
    l->cinfo.next_scanline += n;
    if (n != 1) return 1;
    const JSAMPLE *fila = l->modul->buffer[0];
    const JSAMPLE *taula = l->taula_reassignacio;
    uint8_t *desti = plans[0];
    for (JDIMENSION x = 0; x < l->cinfo.image_width; x++) desti[x] = taula ? taula[fila[x]] : fila[x];
    return 0;
}

void TancaLecturaGIF(LECTOR_GIF *l) { TancaLecturaModul(l); }

ESCRIPTOR_GIF *ObreEscripturaGIF(FILE *f, const char *nom, const uint8_t *r, const uint8_t *g, const uint8_t *b,
                                 int32_t nombre_colors, int32_t transparencia, uint8_t index_transparent,
                                 int32_t amplada, int32_t alcada)
{
    ESCRIPTOR_GIF *volatile e = static_cast<ESCRIPTOR_GIF *>(ReservaObjecteModul(sizeof(ESCRIPTOR_GIF)));
    if (!e) return nullptr;
    e->cinfo.err = IniciaErrorJPEG(&e->jerr, nom);
    if (setjmp(e->jerr.salt)) {
        jpeg_destroy_decompress(&e->cinfo);
        free(e);
        return nullptr;
    }
    jpeg_create_decompress(&e->cinfo);
    e->cinfo.err->trace_level = 0;
    // The file keeps 16 bits per side: a larger image would be written with wrapped sides.
    if (amplada > kMidaMaximaGIF || alcada > kMidaMaximaGIF)
        ErrorJPEGLlibreria(reinterpret_cast<j_common_ptr>(&e->cinfo), JERR_IMAGE_TOO_BIG, kMidaMaximaGIF);
    // Refused before the cast to the unsigned JDIMENSION, where -1 would become a huge width. The
    // error jumps to the handler above, so the caller gets null.
    if (amplada <= 0 || alcada <= 0) ErrorJPEGLlibreria(reinterpret_cast<j_common_ptr>(&e->cinfo), JERR_EMPTY_IMAGE);
    e->cinfo.output_width = JDIMENSION(amplada);
    e->cinfo.output_height = JDIMENSION(alcada);
    e->cinfo.out_color_space = JCS_RGB;
    e->cinfo.data_precision = 8;
    // No decompression runs in this object: the writing module takes sizes, colour count and
    // palette from these fields, so they are set by hand before it is made.
    e->cinfo.actual_number_of_colors = nombre_colors;
    e->cinfo.desired_number_of_colors = nombre_colors;
    e->mapa_colors = (*e->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&e->cinfo), JPOOL_IMAGE, 256, 3);
    // The rows hold 256 entries: a larger count copies those, and the module refuses it by name.
    int copiats = nombre_colors < 0 ? 0 : nombre_colors > 256 ? 256 : nombre_colors;
    for (int k = 0; k < 3; k++) memset(e->mapa_colors[k], 0, 256);
    // With no colours to copy, r, g and b are not touched.
    if (copiats) {
        memcpy(e->mapa_colors[0], r, size_t(copiats));
        memcpy(e->mapa_colors[1], g, size_t(copiats));
        memcpy(e->mapa_colors[2], b, size_t(copiats));
    }
    e->cinfo.colormap = e->mapa_colors;
    e->cinfo.out_color_components = 3;
    e->cinfo.output_components = 1;
    e->nombre_colors = nombre_colors;
    e->transparencia = transparencia;
    e->index_transparent = index_transparent;
    // GIF_QX_MIDES_FIXADES keeps the module from calling jpeg_calc_output_dimensions, which
    // expects a JPEG header already read and would replace the sizes set above.
    e->modul = jinit_write_gif_qx(&e->cinfo, GIF_QX_MIDES_FIXADES | (transparencia ? GIF_QX_89A_TRANSPARENT : 0),
                                  index_transparent, nullptr);
    // Must be set before start_output, which writes the header at once.
    e->modul->output_file = f;
    (*e->modul->start_output)(&e->cinfo, e->modul);
    return e;
}

int EscriuFilaGIF(ESCRIPTOR_GIF *e, uint8_t **plans)
{
    if (e->fallat) return 1;
    if (setjmp(e->jerr.salt)) {
        e->fallat = 1;
        return 1;
    }
    // plans[0] must hold at least output_width indices.
    memcpy(e->modul->buffer[0], plans[0], e->cinfo.output_width);
    (*e->modul->put_pixel_rows)(&e->cinfo, e->modul, 1);
    return 0;
}

int TancaEscripturaGIF(ESCRIPTOR_GIF *e) { return TancaEscripturaModul(e); }

int EsborraFitxerGIF(const char *nom)
{
    std::string cami = nom;
    size_t barra = cami.find_last_of("\\/:");
    size_t punt = cami.rfind('.');
    // A dot counts as an extension only after the last separator: "C:\a.b\mapa" keeps its folder
    // and becomes "C:\a.b\mapa.gif".
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) cami.resize(punt);
    cami += ".gif";
    // The result is ignored, so a file that does not exist is no error.
    DeleteFileA(cami.c_str());
    return 0;
}

int AssignaColorsMesPropers(LECTOR_GIF *l, unsigned char **paleta, int32_t nombre, int32_t transparencia,
                            uint8_t index_transparent)
{
    if (setjmp(l->jerr.salt)) return 1;
    auto *taula = static_cast<JSAMPLE *>(
        (*l->cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&l->cinfo), JPOOL_IMAGE, 256));
    // Indices at or above the reader's colour count stay mapped to 0.
    memset(taula, 0, 256);
    // Counts come from files: no walk leaves the rows of 256.
    int n_lector = l->mapa_colors ? (l->nombre_colors > 256 ? 256 : l->nombre_colors) : 0;
    int n_desti = nombre < 0 ? 0 : nombre > 256 ? 256 : nombre;
    for (int i = 0; i < n_lector; i++) {
        // The transparent entry goes straight to the target's transparent index when both sides
        // have one; otherwise it is matched by its colour like the rest.
        if (l->transparencia && i == l->index_transparent && transparencia) {
            taula[i] = index_transparent;
            continue;
        }
        int ri = l->mapa_colors[0][i], gi = l->mapa_colors[1][i], bi = l->mapa_colors[2][i];
        // -1 means no candidate yet. If the target offers none, index stays 0.
        long millor = -1;
        int index = 0;
        for (int j = 0; j < n_desti; j++) {
            // An opaque colour must not land on the target's transparent index, even when the two
            // colours are equal.
            if (transparencia && j == index_transparent) continue;
            long dr = ri - paleta[0][j], dg = gi - paleta[1][j], db = bi - paleta[2][j];
            long d = dr * dr + dg * dg + db * db;
            // The strict comparison keeps the lowest index among equally near colours.
            if (millor < 0 || d < millor) {
                millor = d;
                index = j;
                if (d == 0) break;
            }
        }
        taula[i] = JSAMPLE(index);
    }
    // Stored last, so that a failed allocation leaves the previous table in use.
    l->taula_reassignacio = taula;
    return 0;
}
