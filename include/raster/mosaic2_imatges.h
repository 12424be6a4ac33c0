// The picture rows of the raster mosaic (PNG inputs and outputs), through the picture libraries, which the
// Windows build does not have yet: there the mosaic refuses picture outputs as not implemented.
#pragma once

#include <cstdint>
#include <cstdio>

struct ENTRADA_MOSAIC;
struct SORTIDA_MOSAIC;

// The input's file opened and its reader made, ready for its first row; 1 after a message (nothing left open).
int ObreLectorImatgeMosaic(ENTRADA_MOSAIC *e, const char *fitxer);
// The next row into the input's first plane (RGBA). 1 after a message.
int LlegeixFilaImatgeMosaic(ENTRADA_MOSAIC *e);
// The reader freed and the file closed.
void TancaLectorImatgeMosaic(ENTRADA_MOSAIC *e);

// A writer on a file open for writing, with its header written. 1 after a message: the stream is closed.
int ObreEscriptorImatgeMosaic(SORTIDA_MOSAIC *s, FILE *f, const char *nom, int32_t amplada, int32_t alcada);
int EscriuFilaImatgeMosaic(SORTIDA_MOSAIC *s, const unsigned char *fila);
// The image ended and the writer freed (the caller closes the stream). 0, 1 after a message.
int TancaEscriptorImatgeMosaic(SORTIDA_MOSAIC *s);
// The writer given up after a failure; the stream is closed.
void AnullaEscriptorImatgeMosaic(SORTIDA_MOSAIC *s);
