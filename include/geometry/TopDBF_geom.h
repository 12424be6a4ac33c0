// The tolerant plane geometry of topology: whether two points are the same, whether a point lies on a
// segment, whether two segments cross, how far a point is from a segment, how two envelopes relate, and
// whether a line crosses itself or other lines. The point-on-segment, crossing and distance tests read two
// process-wide tolerances that a topology job sets first (a radius R and a coordinate tolerance T).
#pragma once

#include <cstdint>

#include "geometry/env.h"
#include "geometry/mesurpla.h"

// Sets R, T and their squares; they stay set for the whole process.
void EstableixToleranciesTopologia(double radi, double tolerancia);
double DonaRadiCapturaTopologia(void);
double DonaToleranciaCoordenadesTopologia(void);

// 1 when the two points are strictly closer than r, else 0.
int PuntsDinsTolerancia(double x1, double y1, double x2, double y2, double r);
int EsPuntDinsCercle(const PUNT_2D *p, const PUNT_2D *centre, const double *r);
// 1 when the squared distance is strictly below r2.
int PuntsDinsToleranciaQuadrat(const PUNT_2D *a, const PUNT_2D *b, const double *r2);
// The fixed squared radius that the readers of ASCII vector files and the selections pass above.
#define RADI_QUADRAT_PUNTS_FIX (1e-5 * 1e-5)
// Equal within 25 machine epsilons of the larger magnitude, on each axis.
int SonPuntsIguals(const PUNT_2D *a, const PUNT_2D *b);
// 1 b lies inside a, 3 a inside b, 2 they overlap, 0 apart or touching, all with the margin m.
int RelacioEntreEnvolupants(const ENVOLUPANT *a, const ENVOLUPANT *b, double m);
// 1 when p lies on a-b away from its ends (the foot written when asked), else 0.
int PuntSobreSegment(const PUNT_2D *p, const PUNT_2D *a, const PUNT_2D *b, PUNT_2D *peu);
// 1 when p1-p2 crosses p3-p4 away from all four ends (the crossing written when asked), else 0.
int InterseccioSegments(const PUNT_2D *p1, const PUNT_2D *p2, const PUNT_2D *p3, const PUNT_2D *p4, PUNT_2D *x);
int InterseccioSegmentsEnters(const PUNT_ENTER *p1, const PUNT_ENTER *p2, const PUNT_ENTER *p3, const PUNT_ENTER *p4,
                              PUNT_ENTER *x);
// Squared distance from p to a-b, 0 within T; quin: 1 the nearest is a, 2 it is b, 0 an interior point.
double DistanciaQuadratPuntSegment(const PUNT_2D *p, const PUNT_2D *a, const PUNT_2D *b, int16_t *quin,
                                   PUNT_2D *proper);

// In/out record of the two line checks: the caller zeroes it, fills the inputs and reads the outputs.
struct COMPROVACIO_LINIA {
    PUNT_2D *Vertexs;
    uint32_t NVertexs;
    ENVOLUPANTS_BLOCS *Blocs;
    PUNT_2D *VertexsAltres;
    uint32_t *NVertexsAltres;
    ENVOLUPANTS_BLOCS *BlocsAltres;
    uint32_t NAltres;
    uint8_t Opcions;
    uint8_t Resultat;
    uint32_t IVertex;
    uint32_t IAltra;
    uint32_t JVertex;
    PUNT_2D PuntContacte;
};

// Option bit: the first and last vertices may touch the other lines (codes 4 to 7 instead of defects).
#define COMPROVACIO_EXTREMS_PODEN_TOCAR 0x01

// Result codes of the line checks.
#define LINIA_SENSE_DEFECTES 0
#define LINIA_TANCADA 1
#define LINIA_INICI_A_FINAL_ALTRA 2
#define LINIA_FINAL_A_FINAL_ALTRA 3
#define LINIA_INICI_A_VERTEX_ALTRA 4
#define LINIA_FINAL_A_VERTEX_ALTRA 5
#define LINIA_INICI_SOBRE_ALTRA 6
#define LINIA_FINAL_SOBRE_ALTRA 7
#define LINIA_VERTEXS_COINCIDENTS 8
#define LINIA_VERTEX_SOBRE_SEGMENT 9
#define LINIA_SEGMENT_SOTA_VERTEX 10
#define LINIA_SEGMENTS_CREUATS 11

// Both always return 0; the answer is in Resultat and the indices. They leave the tolerances at (t, t).
int ComprovaAutoInterseccionsLinia(COMPROVACIO_LINIA *c, double t);
int ComprovaInterseccionsAmbLinies(COMPROVACIO_LINIA *c, double t);
