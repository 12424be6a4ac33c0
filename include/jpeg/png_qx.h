// PNG files through libpng: a reader that delivers every image as rows of 8-bit RGBA whatever its colour
// type, depth or interlacing, a writer of 8-bit RGBA images with the "Software" text chunk, and the size,
// resolution and deletion of PNG files.
//
// Rows are width x 4 bytes: red, green, blue, alpha (255 opaque). The caller opens the stream; an operation
// that fails has shown its message (libpng's text with the file name for a library error) and the caller
// then ends the record with TancaLecturaPNG or AnullaEscripturaPNG, which also close the stream.
#pragma once

#include <cstdint>
#include <cstdio>

struct LECTOR_PNG;
struct ESCRIPTOR_PNG;

// Reads the 8 signature bytes at the stream's position: false after message 19 (short) or 128 (not a PNG).
bool ComprovaSignaturaPNG(FILE *f, const char *nom = nullptr);
// A reader of the stream after its signature was checked, or null after a message. The name, shown in
// messages, must outlive the reader.
LECTOR_PNG *ObreLecturaPNG(FILE *f, const char *nom = nullptr);
// Reads the header and prepares the RGBA rows; an interlaced image is read whole here. 0 done, 1 error.
int IniciaLecturaPNG(LECTOR_PNG *l);
uint32_t DonaAmpladaPNG(const LECTOR_PNG *l);
uint32_t DonaAlcadaPNG(const LECTOR_PNG *l);
// The next row, top to bottom, into fila (width x 4 bytes). 0 done, 1 error or no row left.
int LlegeixFilaPNG(LECTOR_PNG *l, unsigned char *fila);
// One row buffer of the reader's size from libpng's allocator, and its release.
unsigned char *ReservaFilaPNG(LECTOR_PNG *l);
void AlliberaFilaPNG(LECTOR_PNG *l, unsigned char *fila);
// Frees the reader after its rows were read; the caller closes the stream.
void AlliberaLecturaPNG(LECTOR_PNG *l);
// Frees the reader after a failure, or when no row is read, and closes the stream.
void TancaLecturaPNG(LECTOR_PNG *l);

// A writer on the stream, or null after message 264.
ESCRIPTOR_PNG *ObreEscripturaPNG(FILE *f, const char *nom = nullptr);
// Header of an 8-bit RGBA image, not interlaced, with the text chunk "Software" = "Talvera". 0 done, 1 error.
int EscriuCapcaleraPNG(ESCRIPTOR_PNG *e, uint32_t amplada, uint32_t alcada);
// The next row of width x 4 bytes; exactly height of them. 0 done, 1 error.
int EscriuFilaPNG(ESCRIPTOR_PNG *e, const unsigned char *fila);
// Writes the image's end and frees the writer; the caller closes the stream. 0 done, 1 error (the writer is
// freed all the same).
int TancaEscripturaPNG(ESCRIPTOR_PNG *e);
// Gives up a writer after a failure: frees it and closes the stream, leaving an incomplete file.
void AnullaEscripturaPNG(ESCRIPTOR_PNG *e);

// 0 done, 1 error. Every output may be null. Components is always 4 (rows are read as RGBA). Resolutions
// are the pixels-per-metre chunk in dots per inch, 0 without it or with another unit.
int DonaInfoImatgePNG(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *components, double *res_x,
                      double *res_y);
// Deletes the name without its extension plus ".png", and plus "G.rel"; always 0.
int EsborraFitxerPNG(const char *nom);
