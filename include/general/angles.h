// Angles in degrees, minutes and seconds: splitting decimal degrees, joining the parts, and reading the
// typed form (degrees with the mark 0xBA or 0xB0, minutes with "'", seconds with '"' or "''").
#pragma once

// The failed result of a reading.
#define GRAUS_NO_VALOR (-1e300)

// Flags of LlegeixGrausMinutsSegons.
#define GMS_ACCEPTA_DECIMAL 1
#define GMS_ACCEPTA_GMS 2
#define GMS_ACCEPTA_DOBLE_APOSTROF 4

// 0 done, 1 a negative part follows a non-zero one.
int GrausMinutsSegonsAGrausDecimals(double *out, const double *degrees, const double *minutes, const double *seconds);
// 0 done, 1 the minutes could not be rounded (message 267).
int GrausDecimalsAGrausMinutsSegons(double value, double *degrees, double *minutes, double *seconds);
// The value in decimal degrees, or GRAUS_NO_VALOR.
double LlegeixGrausMinutsSegons(const char *text, int flags);
