// GIF files read and written row by row as palette indices, and the palette operations used when the rows
// of one GIF are written into another. A palette is the JPEG library's colour-map form: three rows (red,
// green, blue) of up to 256 entries. No error of the file or of the library ends the process: the message,
// with the file name, is shown, and the call fails.
#pragma once

#include <cstdint>
#include <cstdio>

#include "jpeg/errjpeg_qx.h"
#include "jpeg/palgif_qx.h"

struct LECTOR_GIF {
    jpeg_compress_struct cinfo; // frame in which the reading module runs; next_scanline counts the rows read
    ERROR_JPEG jerr;
    MODUL_LECTURA_IMATGE *modul;
    JSAMPARRAY mapa_colors; // the file's colour table (null without a global one)
    JSAMPLE *taula_reassignacio; // 256 entries, or null
    int32_t nombre_colors; // size of the global colour table, 0 without one
    int32_t transparencia;
    uint8_t index_transparent;
    uint8_t fallat; // a fatal error was met: no further row is read
};

struct ESCRIPTOR_GIF {
    jpeg_decompress_struct cinfo; // frame in which the writing module runs
    ERROR_JPEG jerr;
    MODUL_ESCRIPTURA_IMATGE *modul;
    JSAMPARRAY mapa_colors; // three rows of 256
    int32_t nombre_colors;
    int32_t transparencia;
    uint8_t index_transparent;
    uint8_t fallat;
};

// The header up to the image is read here: colour map, count, transparency, width and height are known.
// Null after a message (out of memory, or the file's error with its name).
LECTOR_GIF *ObreLecturaGIF(FILE *f, const char *nom);
// The next row as width indices into plane 0, through the remapping table when set. 0 done, 1 error.
int LlegeixFilaGIF(LECTOR_GIF *lector, uint8_t **plans);
// The file stays open.
void TancaLecturaGIF(LECTOR_GIF *lector);

// Writes everything up to the image data: GIF89a with the transparency extension when the flag is set,
// else GIF87a. Null after a message.
ESCRIPTOR_GIF *ObreEscripturaGIF(FILE *f, const char *nom, const uint8_t *r, const uint8_t *g, const uint8_t *b,
                                 int32_t nombre_colors, int32_t transparencia, uint8_t index_transparent,
                                 int32_t amplada, int32_t alcada);
// 0 done, 1 error (shown): an index the colour table cannot carry, or a write error.
int EscriuFilaGIF(ESCRIPTOR_GIF *escriptor, uint8_t **plans);
// Ends the image data and writes the trailer; 0 done, 1 error (shown). The file stays open; the writer is
// freed in either case.
int TancaEscripturaGIF(ESCRIPTOR_GIF *escriptor);

// Deletes the file named as the given name without its extension followed by ".gif". Always 0.
int EsborraFitxerGIF(const char *nom);

// Builds the reader's remapping table: each of its colours goes to the nearest target colour. Always 0
// (1 when the table cannot be had, after the library's message).
int AssignaColorsMesPropers(LECTOR_GIF *lector, unsigned char **paleta, int32_t nombre, int32_t transparencia,
                            uint8_t index_transparent);
