// Arcs, circles and rotations: the angular step that keeps a chord within a tolerance of its arc and its
// sagitta, the angle between two directions, circular and elliptical arcs turned into points, parallel
// segments with cut ends, and 2 x 2 rotation matrices applied to points and envelopes. Angles are radians
// counterclockwise from the X axis; a null start angle means 0 and a null end angle 2 pi.
#pragma once

#include <cstdint>

#include "geometry/env.h"

// 1e-5 degree in radians: the smallest arc, and the margin of the densifiers.
#define EPSILON_ARC 1.7453292519943297e-7

double AnglePasArc(const double *tolerancia, const double *radi);
double FletxaPasArc(const double *pas, const double *radi);
// The angle from direction b->c to direction b->a, in [0, 2 pi).
double AngleEntreDireccions(const PUNT_2D *a, const PUNT_2D *b, const PUNT_2D *c);
double DiferenciaAngles(const PUNT_2D *a0, const PUNT_2D *a1, const PUNT_2D *centre, const PUNT_2D *p);

// The densifiers return a new array (free) and its count; 0 done, 1 when the array cannot be had.
int DensificaArcCercle(PUNT_2D **punts, uint32_t *n, const PUNT_2D *centre, const double *radi, const double *inici,
                       const double *fi, const double *tolerancia, const double *corda_maxima);
// sentit 1 counterclockwise, -1 clockwise; an arc through angle 0 is built in two parts.
int DensificaArcCercleOrientat(PUNT_2D **punts, uint32_t *n, const PUNT_2D *centre, const double *radi,
                               const double *inici, const double *fi, const double *tolerancia, int sentit);
int DensificaArcEllipse(PUNT_2D **punts, uint32_t *n, const PUNT_2D *centre, const double *semieix_a,
                        const double *semieix_b, const double *rotacio, const double *inici, const double *fi,
                        const double *tolerancia);

// Segments are x0, y0, x1, y1. costat not 0: to the left of the direction of travel.
int SegmentParalelAmbAngles(double *out, const double *segment, double distancia, double angle_inici, double angle_fi,
                            int costat);
int SegmentParalel(double *out, const double *segment, double distancia, int costat);

// m0 m1 m2 m3: x' = m0 x + m1 y, y' = m2 x + m3 y.
void MatriuRotacio2x2(double *m, double angle);
void AplicaMatriu2x2(PUNT_2D *p, const double *m);
void GiraEnvolupant(ENVOLUPANT *env, const double *m);
double AmpladaGirada(double longitud, const double *m);
