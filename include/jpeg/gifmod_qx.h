// GIF reading and writing modules (GIF87a and GIF89a, LZW image data) that run inside the JPEG library's
// objects: the reader is a source in a compression object, the writer a destination in a decompression
// object. Bad data is reported through the object's error manager (errjpeg_qx.h).
#pragma once

#include <cstdint>

#include "jpeg/errjpeg_qx.h"

// Receivers may be null. With a colour-map receiver the module delivers palette indices (one component);
// without, R, G, B through the colour map. The caller sets input_file before start_input.
MODUL_LECTURA_IMATGE *jinit_read_gif_qx(j_compress_ptr cinfo, JSAMPARRAY *receptor_mapa, int32_t *receptor_nombre,
                                        int32_t *receptor_transparencia, uint8_t *receptor_index);

// Options of the writing module.
enum {
    GIF_QX_MIDES_FIXADES = 1, // the caller has set the output dimensions
    GIF_QX_89A_TRANSPARENT = 2, // GIF89a with a graphic control extension naming the transparent index
};
// The caller sets output_file before start_output. buffer: one row of the caller's, or null for the module's.
MODUL_ESCRIPTURA_IMATGE *jinit_write_gif_qx(j_decompress_ptr cinfo, int opcions, uint8_t index_transparent,
                                            JSAMPARRAY buffer);
