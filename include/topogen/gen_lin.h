// Line generalisation, one line at a time: smoothing by a weighted moving average over a window of vertices
// (no vertex moving farther than a tolerance) and Douglas-Peucker simplification, combined by one options
// record; a preset for the boundary lines of vectorised rasters.
#pragma once

#include <cstdint>

#include "geometry/env.h"

// Bits of Opcions for the smoothing.
#define GENERALITZACIO_TANCADA 1         // closed lines wrap around
#define GENERALITZACIO_REDUEIX_EXTREMS 2 // the window shrinks at the ends of open lines
#define GENERALITZACIO_SUAVITZA_EXTREMS 4 // the two end vertices are smoothed too

// Kinds of weights.
#define PESOS_UNIFORMES 0
#define PESOS_CAMPANA 1
#define PESOS_ADAPTATIUS 2
#define PESOS_DONATS 3

struct OPCIONS_GENERALITZACIO {
    uint8_t AdmetLiniesCurtes;
    uint8_t Suavitza;
    double ToleranciaDesplacament;
    uint8_t SenseControlDesplacament;
    uint8_t Simplifica;
    double ToleranciaSimplificacio;
    uint32_t Opcions;
    uint32_t TipusPesos;
    double *Pesos; // MidaFinestra weights; overwritten per vertex with adaptive weights
    uint32_t MidaFinestra; // odd
};

double DistanciaManhattan(const PUNT_2D *a, const PUNT_2D *b);
// Fills n output points q from n input points p (different arrays). 0: nothing smoothed (fewer than 3 points,
// an option refused, or adaptive weights failed), q a copy of p; 1: smoothed, or copied for being shorter
// than the window. Sets the snap tolerances of the topology geometry (they stay set).
int SuavitzaPerFinestra(PUNT_2D *q, const PUNT_2D *p, uint32_t n, OPCIONS_GENERALITZACIO *o, double tolerancia);
// The weights of the window centred on vertex i (fi is i + h + 1): 0 written into o->Pesos; 1 they do not sum
// to 1 (message 7525); 2 the window has no length.
int CalculaPesosAdaptatius(const PUNT_2D *p, OPCIONS_GENERALITZACIO *o, uint32_t i, uint32_t fi);
// Keeps the vertices that Douglas-Peucker keeps, compacted to the front in order, and updates *n. The work
// array holds n + 1 indices, or null to allocate one. 1 done (2 points or fewer untouched); 0 no memory, the
// points untouched.
int SimplificaDouglasPeucker(PUNT_2D *p, uint32_t *n, uint32_t *treball, double tolerancia, double corda_minima);
// Point k becomes point index[k], k from 0 to n - 1; returns n.
uint32_t CompactaPuntsPerIndex(uint32_t n, PUNT_2D *p, const uint32_t *index);
// The per-line wrapper: sortida (and *n_sortida) the result, treball the smoothed line before simplification;
// index a work array of n + 1 indices or null.
void GeneralitzaLinia(PUNT_2D *sortida, uint32_t *n_sortida, PUNT_2D *treball, const PUNT_2D *entrada, uint32_t n,
                      uint32_t *index, OPCIONS_GENERALITZACIO *o);
// The preset for traced raster boundaries of cell size c: smoothed with fixed weights, then simplified. The
// count is in and out. Returns 1.
int GeneralitzaLiniaVectoritzada(PUNT_2D *sortida, const PUNT_2D *entrada, uint32_t *n, uint32_t *index, double c,
                                 int tancada);
