// Decoding of the strips and tiles of a TIFF: PackBits (32773), deflate (8 and 32946), and the undoing of
// predictors 2 (horizontal differencing) and 3 (floating point). The stream decoders read from a stream
// positioned at the start of a block, deflate through zlib; the block readers read one whole block of a
// directory, its offset and byte count checked against the file, and decode every row of it, deflate
// through the library's own inflater. An image read block after block keeps its file open in a
// LECTOR_BLOCS_TIFF, from ObreBlocsTIFF to TancaBlocsTIFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct DIRECTORI_TIFF;

struct PARAMETRES_PREDICTOR_TIFF {
    int16_t predictor;         // 1 none, 2 horizontal differencing, 3 floating point
    uint32_t mostres_fila;     // N: values in one row of the block
    uint32_t bytes_mostra;     // B: 1, 2, 4 or 8
    uint32_t mostres_pixel;    // S: distance, in samples, between a value and the one it is differenced with
    uint8_t *treball;          // a buffer of at least the block's decoded size, or null
    uint16_t ordre_bytes;      // the file's byte-order mark
};

// PackBits until the input count is reached or the output limit filled; never writes past the limit. 0.
int DescomprimeixPackBits(FILE *f, uint8_t *sortida, uint32_t n_entrada, uint32_t limit);
// PackBits to exactly `mida` bytes: 0 when exactly that much was produced, else message 486 and 1.
// `llegits`, when given, grows with each control byte, literal run and repeated byte read.
int DescomprimeixPackBitsExacte(FILE *f, uint8_t *sortida, uint32_t mida, uint32_t *llegits);
// Inflates `comprimit` bytes of the stream into exactly `esperat` bytes (0), undoing the predictor over
// the first row when parameters with predictor 2 or 3 are given. -1 zlib stream error, -3 bad data or a
// size mismatch, -4 out of memory.
int DescomprimeixDeflateTIFF(FILE *f, uint8_t *sortida, uint32_t esperat, uint32_t comprimit,
                             const PARAMETRES_PREDICTOR_TIFF *p);
// Copies `n` bytes of a row to the output undoing the predictor; 1 when the row was complete, 0 when the
// length ran out first.
int DesfesPredictorHoritzontal(uint8_t *sortida, const uint8_t *origen, uint32_t n, const PARAMETRES_PREDICTOR_TIFF *p);
void DesfesPredictorComaFlotant(const uint8_t *origen, uint8_t *sortida, uint32_t n, uint32_t s, uint32_t b,
                                uint16_t ordre);
void AcumulaDiferenciesBytes(uint8_t *buffer, uint32_t grups, uint32_t pas);

// When the reader cannot decode the cells of the directory (a compression other than none, deflate and
// PackBits; samples of other than 8, 16, 32 or 64 bits, or of mixed sizes), the one message that says so,
// naming `nom` and the compression or the sizes, and 1; else 0.
int AvisaCellesIllegiblesTIFF(const char *nom, const DIRECTORI_TIFF *d);
// The bytes of block `index` (a strip, or a tile of a tiled image) once decoded: rows x row bytes, as
// libtiff's TIFFReadEncodedStrip/Tile gives them. 0 for a block the directory does not have, a layout the
// reader does not decode (below 8 bits a sample), or a size its byte count could not hold.
size_t DonaMidaBlocTIFF(const DIRECTORI_TIFF *d, uint32_t index);
// Reads and decodes block `index` of the file `nom` into `sortida` (at least DonaMidaBlocTIFF bytes), the
// values in the platform's byte order. 0 done; otherwise a message naming the cause, and 1.
// The file is opened and closed for this one block.
int LlegeixBlocTIFF(const char *nom, const DIRECTORI_TIFF *d, uint32_t index, uint8_t *sortida, size_t mida);

// The file of an image open for reading its blocks, with the file's size taken at the opening.
struct LECTOR_BLOCS_TIFF;
// Opens the file `nom` for the blocks of directory `d` (read from that file; it must outlive the reader).
// Null after message 3 when the file cannot be opened or its size told.
LECTOR_BLOCS_TIFF *ObreBlocsTIFF(const char *nom, const DIRECTORI_TIFF *d);
// As LlegeixBlocTIFF, through the open file: every offset and byte count checked against the file's size,
// every read against the bytes it asked for.
int LlegeixBlocObertTIFF(LECTOR_BLOCS_TIFF *l, uint32_t index, uint8_t *sortida, size_t mida);
// Closes the file and frees the reader; null is ignored.
void TancaBlocsTIFF(LECTOR_BLOCS_TIFF *l);
