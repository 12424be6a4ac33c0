// Label points: a point inside each outer ring of a polygon, away from its boundary and outside its holes,
// found by horizontal scan lines across the rings.
#pragma once

#include <cstdint>

#include "geometry/env.h"

#define MODUL_ETIQUET2 "etiquet2"

// Placement rules: the first, the widest or the last inside interval of the scan line.
#define REGLA_ETIQUETA_PRIMER 1
#define REGLA_ETIQUETA_AMPLE 2
#define REGLA_ETIQUETA_DARRER 3

// Option of TrobaPuntInterior: a ring without crossings is skipped (answer 2) instead of an internal error.
#define ETIQUETA_SALTA_SENSE_TALLS 0x01

// One crossing of a scan line with a ring.
struct TALL_LINIA {
    double X;
    uint8_t costat;      // 1 when the neighbouring vertex off the line lies above it
    uint8_t sobre_linia; // 1 for an end of a run of ring vertices lying on the line
};

// The scan line Y in [baix, alt] that no vertex lies within tol_petita of. 0 chosen, 1 no line possible.
int TriaLiniaEscombrat(double *Y, double baix, double alt, const PUNT_2D *vertexs, uint64_t n_vertexs,
                       double tol_petita);
// The crossings of the line Y with closed rings, sorted and paired into inside intervals, into *talls (a
// malloc'd list that grows as needed; the caller frees it). The list, or null after message 486 or 264.
double *CalculaTallsLinia(double **talls, uint32_t *n_talls, double Y, const PUNT_2D *vertexs,
                          const uint32_t *n_vertexs_anell, uint32_t n_anells);
// The label of one outer ring (the first ring) with its holes. 0 found, 2 no crossing with the option
// ETIQUETA_SALTA_SENSE_TALLS, 1 failure (reported).
int TrobaPuntInterior(PUNT_2D *punt, const PUNT_2D *vertexs, const uint32_t *n_vertexs_anell, uint32_t n_anells,
                      double baix, double alt, double **talls, uint32_t *n_talls, float tolerancia,
                      float tol_petita, uint32_t poligon, int regla, uint8_t opcions);
// Frees the module's crossing entries.
void AlliberaTallsEtiquetes(void);

// Writes the point layer `punts` (.pnt, T.dbf, T.rel) holding one label point for each outer ring of each
// polygon of the layer `poligons`, and one far outside for polygon 0. With copia_atributs 1 each label
// takes copies of its polygon's records, else only its identifier. With a filter layer, a count and a list
// of its polygons, and both outputs given, *fora gets (global memory, the caller frees it) the numbers of
// the labels strictly inside none of those polygons and *n_fora their count. 0 done, 1 failure (reported).
int EtiquetaPoligons(const char *punts, const char *poligons, int copia_atributs, const char *capa_filtre,
                     int n_filtre, const uint32_t *poligons_filtre, uint32_t *n_fora, uint32_t **fora);
