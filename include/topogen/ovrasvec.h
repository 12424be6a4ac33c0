// Rasters read under vector layers: zonal statistics of one raster band per polygon or along each arc,
// written as new fields of a copy of the layer, and the reading of a raster's rows through the row machinery
// of topogen/tirafila.h in its reading modes.
#pragma once

#include <cstdint>

#include "topogen/tirafila.h"

struct METADADES_CAPA;
struct OPCIONS_ESTRUCTURACIO;

#define MODUL_OVRASVEC "..\\..\\..\\..\\..\\include\\topo\\ovrasvec"

// Operations of SuperposaRasterVector.
enum {
    SUPERPOSICIO_RASTER_VECTOR = 0,
    SUPERPOSICIO_ESTADISTIQUES_ZONALS = 1,
    SUPERPOSICIO_NO_IMPLEMENTADA = 2,
};

// One raster band with one vector layer.
struct PETICIO_SUPERPOSICIO {
    const char *sortida;
    const char *raster;
    const METADADES_CAPA *md_raster;
    uint32_t banda;
    const DOC_RASTER *graella;  // the band's grid
    const char *vector;
    const OPCIONS_ESTRUCTURACIO *opcions;
    int temporal_primer;        // the overlay's order switch
    int operacio;
    int32_t decimals;           // -1: by the raster's reference units
    int32_t opcio_mediana;      // 1, 2, 4 or 8
};

// The context holds the raster (base name in raster_existent, grid, metadata, band), the vector's name as
// its base name, the output base name, decimals and median option. 0 done, 1 failure after a message.
int CalculaEstadistiquesZonals(CONTEXT_TIRAFILA *ct);
// 0 done; 1 failure after a message (an operation that is not available is a failure too).
int SuperposaRasterVector(const PETICIO_SUPERPOSICIO *p);
int CalculaEstadistiquesZonalsFitxers(const char *vector, const char *raster, const char *sortida);
// The feature table's order (source position); the key points at a uint32_t.
int ComparaPosicioEntitat(const void *clau, const void *entitat);
// The (value, count) pairs as one list holding each value count times. 1 done (null or empty input: 1 with
// the outputs unset), 0 when the list cannot be had (or the counts do not add up within 32 bits).
int ExpandeixParellsValors(uint32_t n, const CATEGORIA_ZONAL *parells, uint32_t *total, double **llista);
void AlliberaValorsExpandits(double **llista);

// Runs the context's reading mode over every row of its open raster: the rasterisation's driver builds the
// feature table and installs the routines and the window of rows, each row is read, its NODATA cells made the
// internal no-data value, and handed to the row step; FinalitzaTirafila at the end. 0, 1 after a message.
int LlegeixFilesRasterTirafila(CONTEXT_TIRAFILA *ct);

// The raster value at each point of a point layer (".pnt"), or at each node of an arc-node set (".nod", whose
// nodes become the output's points), added as the field "ATR_RAS" to the output's copy of the points, or to
// the points themselves when the output is their own file; points of an ASCII ".vec" have no table to take it
// (message 508). The context holds the raster's grid, the reading rule (its interpolation flag) and the output
// decimals. 0 done, 1 failure after a message.
int ValorsRasterEnPunts(const char *sortida, const char *punts, const char *raster, CONTEXT_TIRAFILA *ct);
// The rasters (their metadata and bands, or null: read from each raster) vectorised together into one polygon
// layer with a field per raster, whose polygons are the areas of one combination of values; with options
// whose criteria select any, the small-polygon elimination pass follows. 0 done, 1 failure after a message.
int VectoritzaISuperposa(const char *sortida, const char *const *rasters, const METADADES_CAPA *const *md,
                         const uint32_t *bandes, uint32_t n, const OPCIONS_ESTRUCTURACIO *opcions);
// The vectorised rasters and the line layers structured into one topological layer (an ".arc" or ".pol"
// output); the rasters' polygons are listed first with temporal_primer, last otherwise. 0, 1 after a message.
int SuperposaRastersILinies(const char *sortida, const char *const *rasters, const METADADES_CAPA *const *md,
                            const uint32_t *bandes, uint32_t n_rasters, const char *const *vectors, uint32_t n_vectors,
                            const OPCIONS_ESTRUCTURACIO *opcions, int temporal_primer);
// The line layers structured with the vectorised rasters' polygons as their frame: an ".arc" output's arcs take
// the attributes of the raster polygons they lie in, a ".pol" output is those polygons with the lines'
// attributes and arcs of its own; another extension is message 11. 0, 1 after a message.
int SuperposaLiniesARasters(const char *sortida, const char *const *rasters, const METADADES_CAPA *const *md,
                            const uint32_t *bandes, uint32_t n_rasters, const char *const *vectors, uint32_t n_vectors,
                            const OPCIONS_ESTRUCTURACIO *opcions, int opcions_transferencia);
// A point output: the values at points of the one raster under the one point layer (several: message 508). A
// polygon output: the vectorised rasters' polygons with the attributes of the points they hold, with arcs of
// their own. Another extension is message 11. 0 done, 1 failure.
int SuperposaPuntsARasters(const char *sortida, const char *const *rasters, const METADADES_CAPA *const *md,
                           const uint32_t *bandes, CONTEXT_TIRAFILA *const *contextos, uint32_t n_rasters,
                           const char *const *vectors, uint32_t n_vectors, const OPCIONS_ESTRUCTURACIO *opcions);
