// Rasterisation of a vector layer into a grid, a row at a time: what the raster mosaic's clip needs. A cell
// belongs to a polygon when its centre lies inside it (holes excluded), the rule of gdal_rasterize.
#pragma once

#include <cstdint>

#include "raster/funcions_rasteritzacio.h"

struct METADADES_CAPA;

// Polygon layers (".pol"); other kinds are not rasterised yet (message 508), and a name of no vector kind
// gives message 41. 0, 1 after a message.
int ObreRasteritzacio(DADES_RASTERITZACIO *d, const char *fitxer, METADADES_CAPA *md, uint32_t banda);
// Reads the polygons' rings. 0, 1 after a message.
int RasteritzaCapa(DADES_RASTERITZACIO *d);
// The grid's envelope becomes the union of the polygons' envelopes (no polygon: message 508). 0, 1.
int CalculaAmbitRasteritzacio(DADES_RASTERITZACIO *d);
// Row r of the grid set in the record (envelope, columns, rows, cell): 1 inside a polygon (the attribute
// valuation gives 1 as well), -2.9e301 elsewhere. 0, 1 after a message.
int RasteritzaFila(DADES_RASTERITZACIO *d, int32_t fila);
void AcabaRasteritzacio(DADES_RASTERITZACIO *d);
void AlliberaRasteritzacio(DADES_RASTERITZACIO *d);

// Hands these functions to the raster layer.
void EnllacaRasteritzacio(void);
