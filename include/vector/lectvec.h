// ASCII vector files (".vec", the IDRISI text vector format): feature headers ("identifier count"), vertex
// lines ("x y" or "x y z", z a number or "NODATA") and the end line "0 0". Reading and writing primitives,
// whether a layer is three-dimensional and how many features it has, and the whole-file queries and the
// index of point files.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>

#include "geometry/env.h"

// The no-Z value of a vertex.
#define Z_SENSE_VALOR_VEC (-1e300)
// Bit of LlegeixElementVec's flags: the features are lines (no minimum of 4 vertices, no closure test).
#define ELEMENT_VEC_LINIES 0x02

// Line lengths read: headers and vertex lines of the feature readers, and of the whole-file scans.
#define MAX_LINIA_CAPCALERA_VEC 275
#define MAX_LINIA_VERTEX_VEC 159
#define MAX_LINIA_SCAN_VEC 511

int EsVector3D(const char *path, bool report);
// The vertex count of a header line; 0 for the end line, an unusable line or a count that is not all digits
// (message 148). With cut the line is cut after the identifier and passed through the read hook.
uint32_t LlegeixCapcaleraElementVec(char *line, bool cut);
uint32_t LlegeixCapcaleraElementVecTolerant(char *line);
// 1 with the count, 0 when the line read is empty after its trailing blanks and tabs (or none was read).
int LlegeixLiniaCapcaleraVec(char *buffer, int size, uint32_t *count, FILE *f);
int LlegeixVertexVec(const char *line, double *x, double *y, double *z);

// Features into growable global-memory arrays; 0 done (or out of memory), 1 no header, 2 a refused
// feature. See the module for the filter.
int LlegeixElementVec(PUNT_2D **vertexs, double **z, uint32_t **parts, uint32_t *n_parts, uint32_t *cap_vertexs,
                      uint32_t *cap_parts, FILE *f, const char *filter, char *id_out, uint8_t flags);
// The parts of one feature, or of consecutive features of the same identifier; heap arrays. 1 done, 0 failure.
int LlegeixElementVecParts(FILE *f, char *id, int id_size, PUNT_2D **vertexs, uint32_t *cap_vertexs,
                           uint32_t **parts, uint32_t *cap_parts, uint32_t *n_parts, bool same_id);

// Vertex lines; the number of characters written.
int EscriuVertexVec(FILE *f, double x, double y, const double *z, int decimals, const char *end);
int EscriuVertexVecPunt(FILE *f, const PUNT_2D *p, const double *z, int decimals, const char *end);
int EscriuVertexVecXifres(FILE *f, double x, double y, const double *z, int digits_x, int digits_y, int digits_z,
                          const char *end);

// The features of a ".vec", ".pnt", ".nod", ".arc" or ".pol" (less the outer polygon); INT_MAX on failure.
int DonaNombreElementsVector(const char *path);
int EsborraFitxersVec(const char *path);
