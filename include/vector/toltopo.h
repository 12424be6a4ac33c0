// Topology geometry: the process-wide snap radius and coordinate tolerance of the topology code, and the
// point tests that use them.
#pragma once

#include "geometry/env.h"

// Sets the snap radius and the coordinate tolerance (and keeps their squares); they stay set.
void EstableixToleranciesTopologia(double radi_captura, double tolerancia_coordenades);
double DonaRadiCapturaTopologia(void);
double DonaToleranciaCoordenadesTopologia(void);
// 1 when the point lies on the segment within the coordinate tolerance and not within the snap radius of
// either end; the foot of the perpendicular is written when peu is not null. Else 0.
int PuntSobreSegment(const PUNT_2D *p, const PUNT_2D *a, const PUNT_2D *b, PUNT_2D *peu);
// 1 when (x1 - x2)^2 + (y1 - y2)^2 < r^2.
int PuntsDinsTolerancia(double x1, double y1, double x2, double y2, double r);
// 1 when the squared distance to the centre is strictly below the radius squared.
int EsPuntDinsCercle(const PUNT_2D *p, const PUNT_2D *centre, const double *radi);
