// The two file streams of one package operation (a compression, a copy or an expansion) with its progress
// report and its single report of a write error: what the compressor and the inflater share about streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qxz/qxz.h"

struct FLUXOS_QXZ {
    FILE *font;
    FILE *desti;
    int32_t esperada;                  // the total reported to the progress callback
    PROGRES_DESCOMPRESSIO *progres;
    FUNCIO_PROGRES_QXZ funcio_progres; // never null once armed
    bool error_mostrat;                // message 90 goes out once per operation
};

// Sets the streams up for a new operation: no callback becomes one that does nothing; the error is re-armed.
void ArmaFluxosQXZ(FLUXOS_QXZ *f, FILE *font, FILE *desti, int32_t esperada, PROGRES_DESCOMPRESSIO *progres,
                   FUNCIO_PROGRES_QXZ funcio_progres);

// Writes every byte to the destination, repeating short writes. A write that stores nothing is reported once
// per operation (a full disk names the file being written and the bytes it needs: the expected size, or
// `escrits` before this piece plus the piece) and gives false.
bool EscriuTotFluxQXZ(FLUXOS_QXZ *f, const uint8_t *p, size_t n, int64_t escrits);
