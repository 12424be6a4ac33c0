// The picture rows of the raster mosaic (JPEG, GIF and PNG inputs and outputs), through the picture
// libraries.
#pragma once

#include <cstdint>
#include <cstdio>

struct ENTRADA_MOSAIC;
struct SORTIDA_MOSAIC;
struct PARAMETRES_MOSAIC;
struct ESCRIPTOR_GIF;

// The input's file opened and its reader made (by its kind), ready for its first row; 1 after a message
// (nothing left open). A GIF input whose colours differ from those of the GIF output being written (null:
// none) has its indices mapped to the nearest colours of the output.
int ObreLectorImatgeMosaic(ENTRADA_MOSAIC *e, const char *fitxer, const ESCRIPTOR_GIF *gif_sortida);
// The next row into the input's planes (JPEG: one or three planes; GIF: indices; PNG: RGBA). 1 after a message.
int LlegeixFilaImatgeMosaic(ENTRADA_MOSAIC *e);
// Rows skipped so that the next row read is row `fila` (JPEG inputs in strips reach it directly). 1 after a
// message.
int SaltaFilesImatgeMosaic(ENTRADA_MOSAIC *e, uint32_t fila);
// Bands of a JPEG input's reader (1 or 3); 0 when it has none.
int32_t DonaComponentsImatgeMosaic(const ENTRADA_MOSAIC *e);
// Rows per strip of a JPEG input written in strips; 0 otherwise.
int32_t DonaFilesFranjaImatgeMosaic(const ENTRADA_MOSAIC *e);
// The background index of a GIF mosaic from its first input's reader: the transparent index (result 1),
// else its last colour (result 0).
int DonaFonsGIFMosaic(const ENTRADA_MOSAIC *e, uint8_t *index);
// Width and height of a picture input of that kind; 1 when they cannot be had (no message).
int DonaMidesImatgeMosaic(int32_t tipus, const char *nom, int32_t *amplada, int32_t *alcada);
// The reader freed and the file closed.
void TancaLectorImatgeMosaic(ENTRADA_MOSAIC *e);

// A writer of the output format on a file open for writing, with its header written; a GIF output takes the
// colours of the first input, whose reader must be open. 1 after a message: the stream is closed.
int ObreEscriptorImatgeMosaic(PARAMETRES_MOSAIC *p, SORTIDA_MOSAIC *s, FILE *f, const char *nom, int32_t amplada,
                              int32_t alcada);
// One row: JPEG one or three planes, GIF one plane of indices, PNG one RGBA row.
int EscriuFilaImatgeMosaic(SORTIDA_MOSAIC *s, unsigned char **plans);
// The image ended and the writer freed (the caller closes the stream). 0, 1 after a message.
int TancaEscriptorImatgeMosaic(SORTIDA_MOSAIC *s);
// The writer given up after a failure; the stream is closed.
void AnullaEscriptorImatgeMosaic(SORTIDA_MOSAIC *s);
