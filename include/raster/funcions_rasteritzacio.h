// What the raster mosaic asks of the rasterisation of a vector layer, which belongs to spatial analysis
// above this layer: its start-up call (EnllacaCapesAnalisi, topogen/enllac_analisi.h) hands these
// functions over. Until then no vector layer can be rasterised: opening one says "not implemented".
#pragma once

#include <cstdint>

#include "geometry/env.h"

struct METADADES_CAPA;

#define MIDA_ATRIBUT_RASTERITZACIO 2601

// The rasterisation of one vector layer into a grid, a row at a time. The caller clears it, sets the
// valuation, and after CalculaAmbitRasteritzacio may set the grid; the rasteriser owns `fila` and `intern`.
struct DADES_RASTERITZACIO {
    char valoracio;         // 'q' every feature 1, 'r' from the attribute
    int16_t llarg_atribut;  // 0: none
    char atribut[MIDA_ATRIBUT_RASTERITZACIO];
    ENVOLUPANT env;         // the grid: its envelope, columns, rows and square cell
    int32_t columnes;
    int32_t files;
    double cela;
    double *fila;           // the last row rasterised: one double per column, -2.9e301 where no feature lies
    void *intern;
};

struct FUNCIONS_RASTERITZACIO {
    // Prepares the rasterisation of a point, node, arc, polygon or IDRISI vector layer: 0, 1 after a message.
    int (*ObreRasteritzacio)(DADES_RASTERITZACIO *d, const char *fitxer, METADADES_CAPA *md, uint32_t banda);
    // Loads the features: 0, 1 after a message.
    int (*RasteritzaCapa)(DADES_RASTERITZACIO *d);
    // The grid's envelope becomes the union of the features' envelopes: 0, 1 after a message.
    int (*CalculaAmbitRasteritzacio)(DADES_RASTERITZACIO *d);
    // Row r (0 at the top) of the grid into `fila`: 0, 1 after a message.
    int (*RasteritzaFila)(DADES_RASTERITZACIO *d, int32_t fila);
    void (*AcabaRasteritzacio)(DADES_RASTERITZACIO *d);
    // Frees `fila` and `intern`.
    void (*AlliberaRasteritzacio)(DADES_RASTERITZACIO *d);
};

// The functions in use; each member is never null.
extern FUNCIONS_RASTERITZACIO FuncionsRasteritzacio;
// Takes the non-null members of the record given; null restores the defaults.
void EstableixFuncionsRasteritzacio(const FUNCIONS_RASTERITZACIO *funcions);
