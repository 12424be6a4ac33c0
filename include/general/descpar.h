// Parallel downloads: a list of URLs fetched at the same time, one worker thread per URL, waiting until
// all have finished. A callback, when given, runs in the worker as soon as its transfer ends, concurrently
// with the other workers' callbacks.
#pragma once

#include <cstdint>

#include <windows.h>

#include "general/internet.h"

struct FIL_DESCARREGA;
// The record, the response headers (GET kind; null otherwise; freed after the callback) and the result.
typedef void (*FUNCIO_FI_DESCARREGA)(FIL_DESCARREGA *fil, const char *capcaleres_resposta, int resultat);

struct FIL_DESCARREGA {
    char *fitxer; // the local file, or the caller's buffer for the cache file's name
    const char *url;
    const char *capcaleres; // request headers of the GET kind, or null
    uint32_t mida_buffer;   // cache kind
    FUNCIO_FI_DESCARREGA funcio;
    void *dades;
    uint32_t index; // of the URL in the caller's lists
    uint32_t flags_obertura;
    PETICIO_ESPERA *espera;
    uint32_t temps_espera;
    uint32_t flags;
    uint32_t temps_transcorregut; // milliseconds
};

// Each returns the sum of the workers' results (0 when every transfer succeeded; the first failure's result
// when the sum would be 0 or would not fit an int); 1 when the internet
// library does not load; 0 after message 264 when memory runs out. More than 64 URLs run 64 at a time.
int DescarregaURLsEnParalel(const char *const *urls, char *const *fitxers, uint32_t n, FUNCIO_FI_DESCARREGA funcio,
                            void *dades);
int DescarregaURLsACauEnParalel(const char *const *urls, char *const *buffers, uint32_t n, uint32_t mida_buffer,
                                FUNCIO_FI_DESCARREGA funcio, void *dades);
int PeticionsHTTPGetEnParalel(char *const *fitxers, const char *const *urls, uint32_t n, uint32_t flags_obertura,
                              PETICIO_ESPERA *espera, uint32_t temps_espera, FUNCIO_FI_DESCARREGA funcio, void *dades,
                              uint32_t flags);
