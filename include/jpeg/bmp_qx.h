// BMP files read and written row by row as three colour planes (R, G, B) over the BMP modules. No error of
// the file or of the library ends the process: the message, with the file name, is shown, and the call
// fails.
#pragma once

#include <cstdint>
#include <cstdio>

#include "jpeg/errjpeg_qx.h"

struct LECTOR_BMP {
    jpeg_compress_struct cinfo; // frame for the reading module; next_scanline counts the rows read
    ERROR_JPEG jerr;
    MODUL_LECTURA_IMATGE *modul;
    uint8_t fallat; // a fatal error was met: no further row is read
};

struct ESCRIPTOR_BMP {
    jpeg_decompress_struct cinfo; // frame for the writing module
    ERROR_JPEG jerr;
    MODUL_ESCRIPTURA_IMATGE *modul;
    uint8_t fallat;
};

// The header and colour map are read here; width and height are cinfo.image_width and image_height. Null
// after a message.
LECTOR_BMP *ObreLecturaBMP(FILE *f, const char *nom);
// The next row, from the top, as planes R, G, B of width bytes. 0 done, 1 error.
int LlegeixFilaBMP(LECTOR_BMP *lector, uint8_t **plans);
void TancaLecturaBMP(LECTOR_BMP *lector);

// A 24-bit BMP in Windows form. Null after a message.
ESCRIPTOR_BMP *ObreEscripturaBMP(FILE *f, const char *nom, int32_t amplada, int32_t alcada);
int EscriuFilaBMP(ESCRIPTOR_BMP *escriptor, uint8_t **plans);
// The whole file is written here; 0 done, 1 error (shown). The writer is freed in either case; the file
// stays open.
int TancaEscripturaBMP(ESCRIPTOR_BMP *escriptor);
