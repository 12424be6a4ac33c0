// BMP reading and writing modules (Windows and OS/2 headers, 8 and 24 bits) that run inside the JPEG
// library's objects, and the reading of a colour-map file (GIF, PPM or text) into a decompression object's
// colour map. Bad data is reported through the object's error manager (errjpeg_qx.h).
#pragma once

#include "jpeg/errjpeg_qx.h"

// Rows are delivered from the top as R, G, B. The caller sets input_file before start_input.
MODUL_LECTURA_IMATGE *jinit_read_bmp_qx(j_compress_ptr cinfo);

// Option of the writing module: the caller has set the output dimensions.
enum { BMP_QX_MIDES_FIXADES = 1 };
// os2: the 12-byte header form instead of the 40-byte one. The whole file is written at finish_output.
MODUL_ESCRIPTURA_IMATGE *jinit_write_bmp_qx(j_decompress_ptr cinfo, bool os2, int opcions);

// Fills the object's colour map and actual colour count from an open file. A name instead of a file is
// not supported (message 508, the map stays empty).
void read_color_map_qx(j_decompress_ptr cinfo, FILE *f, const char *nom);
