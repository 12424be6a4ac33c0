// The package compressor: raw deflate streams (RFC 1951, no zlib or gzip framing) at levels 1 to 9, and
// the copier and CRC of stretches of files that package writers use beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qxz/qxz.h"

// Result codes of a compression into memory.
enum {
    DEFLAT_CORRECTE = 0,
    DEFLAT_NIVELL_INVALID = 1,  // level outside 1-9
    DEFLAT_SORTIDA_PLENA = 2    // the compressed stream does not fit the buffer
};

// Compresses a block held in memory into a buffer at a level of 1 to 9, reporting nothing. `escrits` gets
// the bytes of the compressed stream. Threads may compress at once: the state is per thread.
int ComprimeixMemoria(const uint8_t *font, size_t mida, uint8_t *desti, size_t capacitat, int nivell,
                      size_t *escrits);

// Compresses everything from the source's position to its end into the destination at its position, at a
// level of 1 to 9 (the expected size is only the progress total). Returns the compressed bytes written, or
// -1 (a bad level and write errors are reported). Afterwards the running CRC-32 (ActualitzaCRC32) is the
// CRC of every byte read. One compression, expansion or copy at a time: the buffers are module-level.
int32_t ComprimeixDeflate(FILE *font, FILE *desti, int nivell, int32_t mida_esperada, PROGRES_DESCOMPRESSIO *progres,
                          FUNCIO_PROGRES_QXZ funcio_progres);

// Copies up to n bytes from one stream to the other, in pieces of at most 32 KiB, folding them into a new
// running CRC-32 and reporting progress after each. Returns the bytes copied (fewer when the source ends
// first), or -1 when a write failed (reported once).
int32_t CopiaDadesAmbCRC(FILE *font, FILE *desti, int32_t n, PROGRES_DESCOMPRESSIO *progres,
                         FUNCIO_PROGRES_QXZ funcio_progres);

// The CRC-32 of the next n bytes of a stream (fewer when it ends first), with progress after each piece;
// it is also left as the running CRC-32.
uint32_t CalculaCRCFlux(FILE *flux, int32_t n, PROGRES_DESCOMPRESSIO *progres, FUNCIO_PROGRES_QXZ funcio_progres);
