// The package inflater: expands raw deflate streams (RFC 1951, no zlib or gzip framing) while computing
// the CRC-32 of what it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qxz/qxz.h"

// Result codes of an expansion.
enum {
    INFLAT_CORRECTE = 0,         // done
    INFLAT_CODI_INVALID = 1,     // invalid codes or lengths, or a distance before the start of the data
    INFLAT_BLOC_INVALID = 2,     // invalid block type or over-subscribed code set
    INFLAT_SENSE_MEMORIA = 3,    // out of memory
    INFLAT_ENTRADA_CURTA = 4,    // the input ended before the last block
    INFLAT_SORTIDA_PLENA = 5,    // the output does not fit (expansion into memory only)
    INFLAT_ERROR_ESCRIPTURA = 6  // the output could not be written (already reported)
};

// Expands a raw deflate stream held in memory into a buffer of `capacitat` bytes, reporting nothing.
// `escrits` gets the bytes expanded and `consumits` (may be null) the input bytes the stream took. Bytes of
// the buffer past `escrits` may be overwritten. Uses no module state, so calls may overlap.
int InflaMemoria(const uint8_t *entrada, size_t mida_entrada, uint8_t *sortida, size_t capacitat,
                 size_t *escrits, size_t *consumits);

// Expands the deflate stream at the input's position into the output stream, or only checks it when the
// output is null. Returns the bytes expanded, or -1 after reporting the failure; after a success the running
// CRC-32 (ActualitzaCRC32) is the CRC of those bytes. The input may be read past the end of the stream.
// Written out, a stream that expands past mida_esperada bytes fails before writing them (negative: no
// bound but 2 GiB); a check alone takes mida_esperada as the progress total only.
// One expansion, compression or copy at a time: the buffers are module-level.
int32_t DescomprimeixDeflate(FILE *entrada, FILE *sortida, int32_t mida_esperada, PROGRES_DESCOMPRESSIO *progres,
                             FUNCIO_PROGRES_QXZ funcio_progres);
