// JPEG files as rasters of bytes, one band (grey) or three (red, green, blue), read and written row by row
// through libjpeg: one plain stream, or a file written in strips (independent streams of N rows each,
// followed by the "IMG 1.0" row index of their offsets). Also the sizes, components and scan resolutions
// of the picture files the system reads: JPEG, GIF (giflib) and BMP (its own headers).
//
// Rows cross these interfaces as planes: 1 pointer (grey) or 3 (red, green, blue) to byte rows of the
// image's width. The file streams are opened and closed by the caller. A library or format error shows its
// message with the file name and makes the operation fail; it never ends the process.
#pragma once

#include <cstdint>
#include <cstdio>

struct jpeg_decompress_struct;
struct LECTOR_JPEG;
struct ESCRIPTOR_JPEG;

// 0 done, 1 error (message shown). Every output may be null. Height is the whole image's, also for a file in
// strips. Resolutions are in dots per inch, 0 when the file does not say.
int DonaInfoImatgeJPEG(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *components, double *res_x,
                       double *res_y);
// 8 (one component), 24 (three) or 0 (an unknown colour space, or any error).
int DonaBitsPerPixelJPEG(const char *nom);
// 1 for grey; 3 for RGB, YCbCr, CMYK and YCCK (four-component streams are read as three bands); else 0.
int DonaComponentsJPEG(const jpeg_decompress_struct *d);
// 0 when the density is known (unit 1 dots per inch, unit 2 dots per centimetre), 1 otherwise with both 0.
int DonaResolucioJPEG(const jpeg_decompress_struct *d, double *res_x, double *res_y);

// A reader of the open file f (read from its start, or from the first strip), or null after a message. The
// name is shown in messages and must outlive the reader.
LECTOR_JPEG *ObreLecturaJPEG(FILE *f, const char *nom);
// Width, rows (of the whole image) and bands (1 or 3) of an open reader.
int32_t DonaAmpladaLectorJPEG(const LECTOR_JPEG *l);
int32_t DonaNFilesLectorJPEG(const LECTOR_JPEG *l);
int32_t DonaComponentsLectorJPEG(const LECTOR_JPEG *l);
// Rows per strip of the file read, 0 for one stream.
int32_t DonaFilesPerFranjaLectorJPEG(const LECTOR_JPEG *l);
// Row fila (0 on top; negative: the next one) into the planes. 0 done, 1 error. A row behind the current one,
// or in another strip, restarts the decoding; after an error the next read restarts it too.
int LlegeixFilaJPEG(LECTOR_JPEG *l, unsigned char **plans, int32_t fila);
// Ends the decoding (rows left unread are no error) and frees the reader; the file stays open.
void TancaLecturaJPEG(LECTOR_JPEG *l);
// The whole image as consecutive planes (grey; or all red rows, then green, then blue), malloc'd; null after
// a message. With a null reader it opens and closes its own on f.
unsigned char *LlegeixImatgeJPEGEnMemoria(FILE *f, const char *nom, LECTOR_JPEG *l);

// A writer of bands (1 or 3) planes of amplada bytes, n_files rows, into the open file f; rows per strip 0
// writes one stream. With strips, copia_davant (or null) names a file whose whole content goes first.
// Null after a message.
ESCRIPTOR_JPEG *ObreEscripturaJPEG(FILE *f, const char *nom, int bandes, uint16_t qualitat, int32_t amplada,
                                   int32_t n_files, int32_t files_per_franja, const char *copia_davant);
// Options of a writer of one stream (strips carry none of them): optimised Huffman tables, a progressive
// stream, and the density in dots per centimetre (0 and 0: none).
enum { JPEG_OPTIMITZAT = 1, JPEG_PROGRESSIU = 2 };
ESCRIPTOR_JPEG *ObreEscripturaJPEGAmbOpcions(FILE *f, const char *nom, int bandes, uint16_t qualitat, int32_t amplada,
                                             int32_t n_files, int32_t files_per_franja, const char *copia_davant,
                                             uint32_t opcions, uint16_t densitat_x, uint16_t densitat_y);
// The next row, in order, exactly n_files of them. 0 done, 1 error (message shown).
int EscriuFilaJPEG(ESCRIPTOR_JPEG *e, unsigned char **plans);
// Finishes the last stream, appends the row index when written in strips and frees the writer; the file
// stays open. 0 done, 1 when the file could not be completed (message shown).
int TancaEscripturaJPEG(ESCRIPTOR_JPEG *e);

// Deletes the file when it exists, then its documentation: the name without its extension and "J.rel". 0.
int EsborraFitxerJPEG(const char *nom);

// GIF carries no resolution: both are 0; components is always 1.
int DonaInfoImatgeGIF(const char *nom, int32_t *amplada, int32_t *alcada, int32_t *components, double *res_x,
                      double *res_y);
// Only for names whose extension is "gif" (message 128 otherwise).
int DonaMidesGIF(const char *nom, int32_t *amplada, int32_t *alcada);
// Resolutions from the pixels-per-metre fields, rounded to whole dots per inch; 0 for an OS/2 header.
int DonaInfoImatgeBMP(const char *nom, int32_t *amplada, int32_t *alcada, double *res_x, double *res_y);
