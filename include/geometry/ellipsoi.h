// Ellipsoidal measures: the process-wide measuring ellipsoid that the reference-system code sets whenever
// it loads a system, geodesic lengths of polylines in geographic coordinates (a local formula for steps
// under 640 m, an inverse solution on the auxiliary sphere for the others) and ellipsoidal areas of rings
// through equal-area (authalic) coordinates. Coordinates are PUNT_2D with x = longitude and y = latitude
// in radians; lengths are in the units of the semi-major axis.
#pragma once

#include <cstdint>

#include "geometry/env.h"

struct ELLIPSOIDE_MESURA {
    double a, b, InvF, DosA, B2, A2MenysB2, E2, E4, E6, EPrima;
};

struct ELLIPSOIDE_AUTALIC {
    double UnMenysE2, E, InvDosE, A, MeitatA;
};

// Process-wide; zero until the first setting.
extern ELLIPSOIDE_MESURA EllipsoideMesura;
extern ELLIPSOIDE_AUTALIC EllipsoideAutalic;

// A sphere or no flattening sets the default ellipsoid (a = 6378388, 1/f = 297).
void EstableixEllipsoideMesura(const double *a, const double *b, const double *inv_f);
int EstableixEllipsoideAutalic(double a, double inv_f);
void CalculaQuadratsEllipsoide(const double *a, const double *b);
void CalculaExcentricitats(double inv_f, double *e2, double *e4, double *e6, double *e8, double *e_prima);
// Meridian arc from the equator to the latitude.
double ArcMeridia(const double *latitud);
double SemieixPerFactorW(double latitud);

// 0 for fewer than two points.
double LongitudGeodesica(const PUNT_2D *punts, uint32_t n);
// Inverse solution between two points, to round-off on any pair (the shorter way round); azimuth
// (radians from north, clockwise, in [0, 2pi)) when asked. limit: the least number of iterations allowed.
int LongitudGeodesicaLlarga(const PUNT_2D *p1, const PUNT_2D *p2, double *longitud, double *azimut, int limit);
double LongitudGeodesicaPerParts(const PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_parts);
double AngleCentralEsfera(double lon1, double lat1, double lon2, double lat2);

int CoordenadesAutaliques(double *x, double *y, double longitud, double latitud);
// Signed area of rings in authalic coordinates: clockwise (east, north) positive. A ring round a pole
// gives the smaller of the two regions it bounds, signed by its sense.
double SumaAreaAutalica(const PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_parts);
double AreaEllipsoidalPoligon(const PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_anells);
// The same, writing the authalic coordinates over the points.
double AreaEllipsoidalPoligonSobreescrivint(PUNT_2D *punts, const uint32_t *n_vertexs, uint32_t n_anells);
// (x2 - x1)(y1 + y2) of the authalic coordinates, the longitude step taken the shorter way: twice the
// segment's share of the signed area.
double TermeAreaEllipsoidalSegment(const PUNT_2D *p1, const PUNT_2D *p2);
