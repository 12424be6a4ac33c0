// Device-independent bitmaps (DIBs) held in locked global memory, and their ".bmp" files: the information
// header (40 bytes, or longer; or the 12-byte OS/2 form), the colour table, then the rows stored bottom-up and
// padded to 4 bytes. New DIBs are allocated with the caller's global-memory flags, locked; the caller frees
// them with AlliberaDIB (or unlocks and frees their handle).
#pragma once

#include <cstdint>

#include <windows.h>

// Bytes of a stored row: 1, 4, 8 or 24 bits per pixel rounded up to 4 bytes; 0 for other bit counts.
uint32_t DonaAmpladaFilaDIB(int32_t amplada, int bits);
// ceil(width / 8) rounded up to an even number.
uint32_t DonaAmpladaFilaMonocrom(int32_t amplada);
// n rounded toward zero to a multiple of 8.
int32_t ArrodoneixAMultipleDe8(int32_t n);
// Colour-table entries of a header (OS/2 or Windows form).
uint32_t DonaNombreColorsDIB(const BITMAPINFOHEADER *capcalera);
// Bytes of the colour table: entries x 3 (OS/2) or x 4.
uint32_t DonaMidaPaletaDIB(const BITMAPINFOHEADER *capcalera);

// The DIB of a ".bmp" file, or null after the message.
BITMAPINFOHEADER *LlegeixBMPEnMemoria(const char *nom, UINT flags);
// A device bitmap made from the file's DIB, or null.
HBITMAP CreaBitmapDesDeBMP(HDC hdc, const char *nom, UINT flags);
// A header (with its colour table after it) and its bits as a ".bmp" file. 0 done, 1 after the message.
int EscriuBMP(const char *nom, const BITMAPINFOHEADER *capcalera, const void *bits);
// A whole DIB as a ".bmp" file; bytes_imatge is used when the header's image size is 0. 0 done, 1 failure.
int EscriuDIBComBMP(const char *nom, const BITMAPINFOHEADER *dib, uint64_t bytes_imatge);

// New 24-bit DIBs made from a Windows-form DIB, or null (after a message when the DIB cannot be done).
BITMAPINFOHEADER *ConverteixDIBA24Bits(const BITMAPINFOHEADER *dib, UINT flags);
// Columns x0 to x1 - 1 of the stored rows y0 to y1 - 1 of a 24-bit DIB.
BITMAPINFOHEADER *RetallaDIB(const BITMAPINFOHEADER *dib, UINT flags, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
// A 24-bit DIB enlarged k times in both directions.
BITMAPINFOHEADER *AmpliaDIB(const BITMAPINFOHEADER *dib, UINT flags, int32_t k);

// Unlocks and frees a DIB of these operations; null is allowed.
void AlliberaDIB(BITMAPINFOHEADER *dib);

// The pattern of a DIB repeated along the line from p1 to p2 (y downwards) and turned to its direction, as a
// new 24-bit DIB, or null. Options: bit 0 whole source coordinates, bits 2-3 nearest neighbour (else
// bilinear), bit 1 box of the whole turned image, bits 4-7 a repeat count, bits 8-9 a length factor (2: x2,
// 3: x2.5), bit 10 the box over the whole length.
BITMAPINFOHEADER *GiraDIB(const BITMAPINFOHEADER *dib, const POINT *p1, const POINT *p2, UINT flags, uint16_t opcions);
// Its steps: the pattern repeated to the line's length (the angle of the line, upwards, in *angle), the
// turn of a 24-bit DIB, and the bilinear value of one byte-triple at (x, y) of a stored image.
BITMAPINFOHEADER *EstiraDIBAlLlargDeLinia(const BITMAPINFOHEADER *dib, const POINT *p1, const POINT *p2, double *angle,
                                         UINT flags, uint16_t opcions);
BITMAPINFOHEADER *GiraDIBAngle(const BITMAPINFOHEADER *dib, double angle, UINT flags, uint16_t opcions);
void InterpolaPixelDIB(unsigned char *pixel, const unsigned char *bits, double x, double y, int32_t amplada,
                       int32_t alcada, uint32_t fila);
