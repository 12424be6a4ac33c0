// Rasterisation of a vector layer into a grid, a row at a time: what the raster mosaic's clip needs, through
// the row machinery of topogen/tirafila.h. A cell
// belongs to a polygon when its centre lies inside it (holes excluded), the rule of gdal_rasterize. Lines are
// sampled at cell centres (a flat segment marks in each column the row whose band holds it at the column's
// centre, a steep one in each row the column holding it at the row's centre line) and every vertex marks its
// own cell; a point marks the cell that holds it. A row's band is [bottom, top) and a column's [left, right).
#pragma once

#include <cstdint>

#include "raster/funcions_rasteritzacio.h"

struct METADADES_CAPA;

// Point (".pnt"), node (".nod", at the ends of the arcs of the ".arc" beside it), arc (".arc"), polygon
// (".pol") and ASCII (".vec", of the object type of its ".dvc": message 160 for another) layers; a name of
// no vector kind gives message 41. 0, 1 after a message.
int ObreRasteritzacio(DADES_RASTERITZACIO *d, const char *fitxer, METADADES_CAPA *md, uint32_t banda);
// Reads the features: every one with the valuation 'q'; with 'r' and an attribute text, the selection keys
// of a profile section one "key=value" a line (LlegeixSeleccioDeText), only those whose records in the
// layer's table meet its conditions (message 8042 for a text without any, 7053 when none is met). 0, 1 after
// a message.
int RasteritzaCapa(DADES_RASTERITZACIO *d);
// The grid's envelope becomes the union of the features' envelopes (no feature: message 508). 0, 1.
int CalculaAmbitRasteritzacio(DADES_RASTERITZACIO *d);
// Row r of the grid set in the record (envelope, columns, rows, cell): where a feature lies 1, or with the
// valuation 'r' the number of its graphic identifier; -2.9e301 elsewhere. 0, 1 after a message.
int RasteritzaFila(DADES_RASTERITZACIO *d, int32_t fila);
void AcabaRasteritzacio(DADES_RASTERITZACIO *d);
void AlliberaRasteritzacio(DADES_RASTERITZACIO *d);

// Hands these functions to the raster layer.
void EnllacaRasteritzacio(void);
