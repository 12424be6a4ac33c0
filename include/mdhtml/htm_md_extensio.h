// The extent of a metadata record (and of each band of a raster) as document texts: numbers with the
// decimals that the magnitudes of the four bounds call for, with their units and the modal-data note, the
// GML corners, and the geographic bounds in degrees and in degrees, minutes and seconds (degree sign 0xB0).
// Every text getter gives a new text or CadenaBuidaMD (release both with AlliberaValorMD).
#pragma once

#include <cstdint>

struct METADADES_CAPA;
struct ENVOLUPANT;

// 0 for a value that is not finite or lies within 25 double epsilons (relative) of 2.9e301 or -2.9e301.
int EsValorDefinit(double valor);

int DonaDecimalsEnvolupant(double min_x, double max_x, double min_y, double max_y);
int DonaDecimalsCentresCella(double min_x, double max_x, double min_y, double max_y, double ample_cella,
                             double alt_cella);
int DonaDecimalsAmpleAlt(double min_x, double max_x, double min_y, double max_y, double *ample, double *alt);
int DonaDecimalsAmpleAltCentres(double min_x, double max_x, double min_y, double max_y, double ample_cella,
                                double alt_cella, double *ample, double *alt);

char *DonaTextMinX(const METADADES_CAPA *md, int llengua);
char *DonaTextMaxX(const METADADES_CAPA *md, int llengua);
char *DonaTextMinY(const METADADES_CAPA *md, int llengua);
char *DonaTextMaxY(const METADADES_CAPA *md, int llengua);
char *DonaTextMinXCentre(const METADADES_CAPA *md, int llengua, int amb_unitats);
char *DonaTextMaxXCentre(const METADADES_CAPA *md, int llengua, int amb_unitats);
char *DonaTextMinYCentre(const METADADES_CAPA *md, int llengua, int amb_unitats);
char *DonaTextMaxYCentre(const METADADES_CAPA *md, int llengua, int amb_unitats);
char *DonaTextMinXBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextMaxXBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextMinYBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextMaxYBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextMinXCentreBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextMaxXCentreBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextMinYCentreBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextMaxYCentreBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextAmpleX(const METADADES_CAPA *md, int llengua);
char *DonaTextAmpleY(const METADADES_CAPA *md, int llengua);
char *DonaTextAmpleXCentre(const METADADES_CAPA *md, int llengua);
char *DonaTextAmpleYCentre(const METADADES_CAPA *md, int llengua);
char *DonaTextAmpleXBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextAmpleYBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextAmpleXCentreBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextAmpleYCentreBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
// The pair of gml:lowerCorner (inferior 1) or gml:upperCorner, of the extreme bounds (extrem 1) or of the
// centres of the corner cells; latitude first when the X units are "deg".
char *DonaTextCantonadaGml(const METADADES_CAPA *md, int inferior, int extrem);

// The record's extent in geographic radians (MinX west, MaxX east, MinY south, MaxY north) in a box of
// this thread, recomputed at every call; null when the system is local or graphic, a bound is undefined or
// the transformation fails.
ENVOLUPANT *DonaEnvolupantGeografica(const METADADES_CAPA *md);
// Degrees, or 2.9e301 when there are none.
double DonaLongitudOest(const METADADES_CAPA *md);
double DonaLongitudEst(const METADADES_CAPA *md);
double DonaLatitudSud(const METADADES_CAPA *md);
double DonaLatitudNord(const METADADES_CAPA *md);
char *DonaTextMinLon(const METADADES_CAPA *md, int llengua);
char *DonaTextMaxLon(const METADADES_CAPA *md, int llengua);
char *DonaTextMinLat(const METADADES_CAPA *md, int llengua);
char *DonaTextMaxLat(const METADADES_CAPA *md, int llengua);
char *DonaTextMinLonBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextMaxLonBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextMinLatBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
char *DonaTextMaxLatBanda(const METADADES_CAPA *md, uint32_t banda, int llengua);
// A value in degrees as "D° M' S''" (degree sign 0xB0), in a new text; null without memory.
char *GrausMinutsSegonsMD(double graus);
